/*
 * Ties one mesh to the scene graph: registration files the node for the passes its mesh needs, and
 * the manager then calls render in those passes, where each buffer is drawn or skipped by whether
 * its material blends. Both steps need a scene manager and do nothing without one. The mesh
 * pointer may be null, and the methods here check it before use. Saving writes the name under
 * which the mesh cache knows the mesh, and loading compares that name with the stored one to
 * decide whether another mesh must be fetched.
 */
#include "engine/scene/CMeshSceneNode.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/MeshNodeDrawing.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"

#include <string>

namespace vantry {
namespace scene {

namespace {

// Lives at namespace scope because getBoundingBox returns a reference, which must stay valid after
// the call.
const core::aabbox3df EmptyBox(core::vector3df(0, 0, 0));

} // namespace

void IMeshSceneNode::setNodeHierarchyAsShadowCaster(bool caster)
{
    // onRegisterSceneNode reads this flag, so a change shows from the next registration on.
    setFlag(EF_SHADOW_CASTER, caster);
    ISceneNode::setNodeHierarchyAsShadowCaster(caster);
}

CMeshSceneNode::CMeshSceneNode(const intrusive_ptr<IMesh>& mesh, s32 id,
                               const core::vector3df& position, const core::quaternion& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), Mesh(mesh)
{
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

CMeshSceneNode::~CMeshSceneNode() { Mesh.reset(); }

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const
{
    return Mesh ? Mesh->getBoundingBox() : EmptyBox;
}

u32 CMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(unsigned int index) const
{
    // The count check keeps an index past the last buffer from reaching the mesh; the caller gets
    // null instead.
    if (!Mesh || index >= Mesh->getMeshBufferCount())
        return nullptr;
    return Mesh->getMaterial(index);
}

bool CMeshSceneNode::onRegisterSceneNode()
{
    if (!Mesh || !SceneManager)
        return true;
    registerMeshPasses(*SceneManager, this, *Mesh, (Flags & EF_SHADOW_CASTER) != 0);
    return true;
}

void CMeshSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    const bool compiling = SceneManager->isCompiling();
    const u32 count = Mesh->getMeshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        const intrusive_ptr<CMeshBuffer> buffer = Mesh->getMeshBuffer(i);
        if (!buffer)
            continue;
        const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        // A blending buffer waits for the transparent pass and the others are drawn in the passes
        // that are not transparent. While the manager compiles, both kinds go out in one call. The
        // material may still be null here, so blendsInPass has to accept null.
        if (!compiling && blendsInPass(material) != transparentPass)
            continue;
        // A buffer without a material has nothing to draw it with.
        if (!material)
            continue;
        drawWithMeshMaterial(*driver, *Mesh, i, material, *buffer);
    }
}

const char* CMeshSceneNode::meshFileName() const
{
    if (!Mesh || !SceneManager || !SceneManager->getMeshCache())
        return "";
    // Null from the cache becomes an empty string, since deserializeAttributes builds a
    // std::string from the result and that must not be given null.
    const char* name = SceneManager->getMeshCache()->getMeshFilename(intrusive_ptr<const IMesh>(Mesh));
    return name ? name : "";
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    IMeshSceneNode::serializeAttributes(out, options);
    if (out)
        out->addString("Mesh", meshFileName(), false);
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // As a std::string, the comparisons below compare text and not pointers. An equal name leaves
    // the present mesh in place without a reload.
    const std::string current = meshFileName();
    const core::stringc name = in->getString("Mesh");
    if (!name.empty() && name.c_str() != current && !io::archive::isConfinedRelativePath(name.c_str())) {
        // Scene files name meshes inside the data folder only.
        os::Printer::log("Mesh name leaves the data folder, mesh not loaded", name.c_str(),
                         ELL_WARNING);
    } else if (!name.empty() && name.c_str() != current && SceneManager) {
        // The mesh is replaced only when both the load and the frame lookup succeed; otherwise the
        // node keeps the one it has.
        if (intrusive_ptr<IAnimatedMesh> animated = SceneManager->getMesh(name.c_str()))
            if (intrusive_ptr<IMesh> frame = animated->getMesh(0, 255, -1, -1))
                setMesh(frame);
    }
    IMeshSceneNode::deserializeAttributes(in, options);
}

ISceneNode* CMeshSceneNode::clone()
{
    CMeshSceneNode* copy =
        new CMeshSceneNode(Mesh ? Mesh->clone() : nullptr, ID, Position, Rotation, Scale);
    // The constructor received just the mesh, id and transform; the remaining node state is taken
    // over here.
    copy->cloneMembers(this);
    return copy;
}

} // namespace scene
} // namespace vantry
