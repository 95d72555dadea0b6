/*
 * Draws a model mesh buffer by buffer. At registration each buffer that has a material is prepared
 * and, if the answer allows it, queued in a pass with its index packed into the render data. The
 * scene manager hands that value back to render(), which unpacks it, prepares the buffer if that
 * is still to be done, draws it and releases it. The mesh owns buffers, materials and box, so the
 * getters here forward to it and give empty answers without one.
 */
#include "engine/collada/CColladaMeshSceneNode.h"

#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/MeshNodeDrawing.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"

#include <cstdio>

namespace vantry {
namespace video {
extern bool bug_anim_init;
} // namespace video
namespace collada {

namespace {

// Returned by reference when there is no mesh, so it has to outlive the call.
const core::aabbox3df EmptyBox(core::vector3df(0, 0, 0));

} // namespace

CMeshSceneNode::CMeshSceneNode(const intrusive_ptr<IMesh>& mesh, const SNode* node, s32 id,
                               const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale)
    : scene::IMeshSceneNode(id, position, rotation, scale), Node(node), Mesh(mesh)
{
    setAutomaticCulling(scene::E_CULLING_TYPE(2));
}

CMeshSceneNode::~CMeshSceneNode() { Mesh.reset(); }

// Queues the buffer once in the solid or transparent pass, depending on whether its material
// blends, and a second time as a shadow caster when the node has that flag. Both registrations
// carry the same render data, so render() treats them alike.
void CMeshSceneNode::registerBuffer(u32 i, const intrusive_ptr<video::CMaterial>& material)
{
    const scene::E_SCENE_NODE_RENDER_PASS pass =
        scene::blendsInPass(material) ? scene::ESNRP_TRANSPARENT : scene::ESNRP_SOLID;
    SceneManager->registerNodeForRendering(this, material, renderDataOf(i), pass, nullptr,
                                           scene::ESNRP_NODE_LAYER);
    if (Flags & EF_SHADOW_CASTER)
        SceneManager->registerNodeForRendering(this, material, renderDataOf(i),
                                               scene::ESNRP_SHADOW_CASTER, nullptr,
                                               scene::ESNRP_NODE_LAYER);
}

bool CMeshSceneNode::onRegisterSceneNode()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return true;
    const u32 count = Mesh->getMeshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        if (!Mesh->getMeshBuffer(i))
            continue;
        const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        // A buffer without a material has nothing to be drawn with.
        if (!material)
            continue;
        // Nothing to prepare and success are the two answers that queue the buffer; with another
        // answer it is left out of this registration.
        const u32 answer = Mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver, i);
        if (answer == EPBR_NOTHING_TO_PREPARE || answer == video::EDAR_SUCCESS)
            registerBuffer(i, material);
        else if (answer == video::EDAR_SOURCE)
            (void)Mesh->getBoundingBox();
    }
    return true;
}

void CMeshSceneNode::onAnimate(u32 timeMs)
{
    // A hidden node skips its own animation and that of the mesh, so the mesh keeps its last pose.
    if (!(Flags & EF_VISIBLE))
        return;
    scene::IMeshSceneNode::onAnimate(timeMs);
    if (Mesh)
        Mesh->onAnimate(timeMs);
}

void CMeshSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    // The transform is set before the render data is tested, because a call with null render data
    // asks for the transform alone.
    Mesh->setTransform(driver, AbsoluteTransformation);
    if (!renderData)
        return;
    // Render data 1 means buffer 0. Null has been turned away above; it would wrap round to index
    // 4,294,967,295.
    const u32 i = bufferOf(renderData);
    const intrusive_ptr<scene::CMeshBuffer> buffer = Mesh->getMeshBuffer(i);
    const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
    if (!buffer || !material)
        return;
    // A buffer already marked as prepared is not prepared a second time. The test against 32 keeps
    // the index within the span of PreparedBuffers.
    const u32 answer = i < 32 && Mesh->PreparedBuffers.test(i)
                           ? EPBR_NOTHING_TO_PREPARE
                           : Mesh->onPrepareBufferForRendering(EPBS_RENDER, driver, i);
    if (video::bug_anim_init)
        os::Printer::log("segment 4 ok");
    scene::drawWithMeshMaterial(*driver, *Mesh, i, material, *buffer);
    // The process buffer is given back only after the draw that reads it.
    if (answer & video::EDAR_SUCCESS)
        Mesh->releaseProcessBuffer(driver, i);
}

int CMeshSceneNode::getRenderVertexCount(void* renderData) const
{
    const intrusive_ptr<scene::CMeshBuffer> buffer =
        Mesh && renderData ? Mesh->getMeshBuffer(bufferOf(renderData)) : nullptr;
    // Null render data, a missing buffer and a buffer without streams count as 0 vertices.
    return buffer && buffer->VertexStreams ? int(buffer->VertexStreams->getVertexCount()) : 0;
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const
{
    return Mesh ? Mesh->getBoundingBox() : EmptyBox;
}

const char* CMeshSceneNode::getUID() const
{
    // The record is read through the file that holds it (it may be another than the mesh's).
    if (const res::File* f = Node ? res::File::owning(Node) : nullptr)
        if (const char* id = f->str(Node->id))
            return id;
    return Mesh ? Mesh->getObjectId() : "";
}

intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(unsigned int index) const
{
    return Mesh ? Mesh->getMaterial(index) : nullptr;
}

u32 CMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

void CMeshSceneNode::setMesh(const intrusive_ptr<scene::IMesh>&) {}

intrusive_ptr<scene::IMesh> CMeshSceneNode::getMesh() { return Mesh; }

} // namespace collada
} // namespace vantry
