/*
 * Sorts a mesh node into the scene manager's render passes by the materials of its buffers, and
 * draws single buffers with a given material.
 */
#include "engine/scene/MeshNodeDrawing.h"

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMesh.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace scene {

bool blendsInPass(const intrusive_ptr<video::CMaterial>& material)
{
    return material && video::isTransparent(*material);
}

void registerMeshPasses(CSceneManager& manager, ISceneNode* node, const IMesh& mesh, bool caster)
{
    bool solid = false, transparent = false;
    const u32 count = mesh.getMeshBufferCount();
    // Stops once both kinds are found, so the node is filed at most once in each pass however many
    // buffers it has. Two opaque materials and a blending one give one solid and one transparent
    // entry; a mesh without buffers gets neither, but may still cast.
    for (u32 i = 0; i < count && !(solid && transparent); ++i) {
        if (blendsInPass(mesh.getMaterial(i)))
            transparent = true;
        else
            solid = true;
    }
    if (solid)
        manager.registerNodeForRendering(node, nullptr, nullptr, ESNRP_SOLID, nullptr,
                                         ESNRP_NODE_LAYER);
    if (transparent)
        manager.registerNodeForRendering(node, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr,
                                         ESNRP_NODE_LAYER);
    if (caster)
        manager.registerNodeForRendering(node, nullptr, nullptr, ESNRP_SHADOW_CASTER, nullptr,
                                         ESNRP_NODE_LAYER);
}

// material must not be null and may differ from the mesh's own material i. Its technique is read
// once, so the driver and the attribute map use the same index.
void drawWithMeshMaterial(video::IVideoDriver& driver, const IMesh& materials, u32 i,
                          const intrusive_ptr<video::CMaterial>& material, CMeshBuffer& buffer)
{
    const u8 technique = material->getTechnique();
    intrusive_ptr<video::CMaterialVertexAttributeMap> map = materials.getMaterialVertexAttributeMap(i);
    // The maps follow their renderer's passes: those of another renderer do not fit.
    if (map && map->getMaterialRenderer() != material->getMaterialRenderer())
        map.reset();
    driver.setMaterial(material, technique, map ? map->getTechniqueMaps(technique) : nullptr);
    // The temporary pointer takes a reference and drops it again, so buffer must already be held
    // by a counted pointer.
    driver.draw(buffer.getVertexStreams(), buffer.getPrimitiveStream(), buffer.getBindingSlot(),
                intrusive_ptr<const CMeshBuffer>(&buffer));
}

} // namespace scene
} // namespace vantry
