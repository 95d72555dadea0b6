/*
 * Loads a model and draws its mesh nodes around the active camera. The node queues itself for the
 * sky pass and passes animation time on to the model root, which is not its child. On render it
 * gathers the mesh nodes into a member list, sorts them by rendering layer and draws each with a
 * shifted world matrix. That list is filled and emptied within one render call, so it keeps no
 * node pointers between frames. Without a model there is nothing to animate, gather or draw.
 */
#include "game/render/CCustomSkyBoxSceneNode.h"

#include "engine/core/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/render/CColladaLODSceneNode.h"
#include "game/render/GameNodeTypes.h"

#include <algorithm>

using namespace vantry;

namespace {

// The preparation set of a mesh has one bit per buffer: buffers past it are not drawn.
const u32 MaxSkyBuffers = 32;

// Gives null when neither source has a driver, and the file constructor then loads nothing.
video::IVideoDriver* deviceDriver()
{
    if (g_device && g_device->getVideoDriver())
        return g_device->getVideoDriver();
    return g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
}

} // namespace

bool SkyboxNodeEntry::operator<(const SkyboxNodeEntry& other) const
{
    return Node->getRenderingLayer() < other.Node->getRenderingLayer();
}

// The delegated constructor runs first with a null root, so each early return below leaves a
// complete node. The root from constructScene is stored without a grab: the reference it comes
// with is the one the destructor drops.
CCustomSkyBoxSceneNode::CCustomSkyBoxSceneNode(const char* fileName, s32 id)
    : CCustomSkyBoxSceneNode(static_cast<collada::CRootSceneNode*>(nullptr), id)
{
    video::IVideoDriver* driver = deviceDriver();
    if (!fileName || !driver)
        return;
    CCustomColladaFactory* factory = CCustomColladaFactory::GetInstance();
    m_root = collada::CColladaDatabase::constructScene(driver, fileName, factory);
    if (!m_root)
        return;
    if (auto* lod = dynamic_cast<CColladaRootLODSceneNode*>(m_root))
        lod->initLods();
    // The model's animation loops for as long as the level runs; the root holds it alone.
    collada::CColladaDatabase database(fileName, factory);
    scene::ISceneNodeAnimator* animator = database.isValid() ? database.constructAnimator() : nullptr;
    if (animator) {
        if (scene::ITimelineController* timeline = animator->getTimelineCtrl())
            timeline->setLoop(true);
        // Clears the animators the root already carries, so that the looping one alone drives the
        // model.
        m_root->removeAnimators();
        m_root->addAnimator(animator);
        animator->drop();
    }
}

// Takes its own reference, so the caller still has to drop the one it holds.
CCustomSkyBoxSceneNode::CCustomSkyBoxSceneNode(collada::CRootSceneNode* root, s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_root(root)
{
    // The sky is never culled.
    setAutomaticCulling(scene::EAC_OFF);
    if (m_root)
        m_root->grab();
}

CCustomSkyBoxSceneNode::~CCustomSkyBoxSceneNode()
{
    if (m_root) {
        // Detaching comes before the drop: this node's reference keeps the root alive until
        // remove() has finished.
        m_root->remove();
        m_root->drop();
    }
}

scene::E_SCENE_NODE_TYPE CCustomSkyBoxSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::SKY_BOX);
}

scene::ISceneNode* CCustomSkyBoxSceneNode::clone(scene::ISceneNode*, scene::CSceneManager*)
{
    return nullptr;
}

const core::aabbox3df& CCustomSkyBoxSceneNode::getBoundingBox() const
{
    return m_root ? m_root->getBoundingBox() : m_emptyBox;
}

bool CCustomSkyBoxSceneNode::onRegisterSceneNode()
{
    if (isVisible() && SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(1),
                                               scene::ESNRP_SKY_BOX, nullptr, 2147483647);
    return ISceneNode::onRegisterSceneNode();
}

// The base version is not called, so animators attached to the sky node itself are not run from
// here; only the model receives the time.
void CCustomSkyBoxSceneNode::onAnimate(u32 timeMs)
{
    if (m_root)
        m_root->onAnimate(timeMs);
}

// Walks the subtree depth first and appends to m_skyMeshes without clearing it, which is left to
// render.
void CCustomSkyBoxSceneNode::collectSkyboxNodes(scene::ISceneNode* node)
{
    if (!node)
        return;
    if (node->getType() == collada::ESNT_DAE_MESH)
        m_skyMeshes.push_back(SkyboxNodeEntry{node});
    for (scene::ISceneNode& child : node->getChildren())
        collectSkyboxNodes(&child);
}

void CCustomSkyBoxSceneNode::render(void*)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;
    collectSkyboxNodes(m_root);
    // With the depth test off, a later mesh covers an earlier one, so this order decides what is
    // seen. std::sort does not keep the order of equal layers: meshes that must overlap in a fixed
    // way need different layers.
    std::sort(m_skyMeshes.begin(), m_skyMeshes.end());
    const core::vector3df eye = camera->getAbsolutePosition();
    for (const SkyboxNodeEntry& entry : m_skyMeshes)
        drawEntry(entry, eye);
    // Without this the next frame would append the same nodes again and draw each of them twice.
    m_skyMeshes.clear();
}

// Uses SceneManager unchecked, because render has already found both it and its driver.
void CCustomSkyBoxSceneNode::drawEntry(const SkyboxNodeEntry& entry, const core::vector3df& eye)
{
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(entry.Node);
    const intrusive_ptr<scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (!mesh)
        return;
    auto* prepared = dynamic_cast<collada::IMesh*>(mesh.get());
    core::CMatrix4<f32> world = entry.Node->getAbsoluteTransformation();
    // Elements 12 to 14 hold the translation. Adding the eye keeps the mesh's own offset: a mesh
    // at (0, 0, 5) with the eye at (10, 0, 2) is drawn at (10, 0, 7).
    world[12] += eye.X;
    world[13] += eye.Y;
    world[14] += eye.Z;
    // The elements were written directly, so a matrix that was flagged as identity must lose the
    // flag or the shift could be ignored.
    world.setIdentityFlag(false);
    driver->setTransform(video::ETS_WORLD, world);
    const u32 count = std::min(mesh->getMeshBufferCount(), MaxSkyBuffers);
    for (u32 j = 0; j < count; ++j) {
        const intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(j);
        // A buffer whose bit is already set is not prepared again. The answer is kept because it
        // decides, after the draw, whether a process buffer has to be released.
        const u32 answer = prepared && !prepared->PreparedBuffers.test(j)
                               ? prepared->onPrepareBufferForRendering(collada::EPBS_RENDER, driver, j)
                               : collada::EPBR_NOTHING_TO_PREPARE;
        const intrusive_ptr<video::CMaterial> material = mesh->getMaterial(j);
        // A buffer without a material has nothing to draw it with.
        if (material && buffer) {
            const u8 technique = material->getTechnique();
            const intrusive_ptr<video::CMaterialVertexAttributeMap> map = mesh->getMaterialVertexAttributeMap(j);
            driver->setMaterial(material, technique, map ? map->getTechniqueMaps(technique) : nullptr);
            // Saved and restored around each draw, so that the disabled test does not leak into
            // later passes.
            const bool depthTest = driver->getDepthTestEnable();
            driver->setDepthTestEnable(false);
            driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), buffer->getBindingSlot(),
                         intrusive_ptr<const scene::CMeshBuffer>(buffer));
            driver->setDepthTestEnable(depthTest);
        }
        // A mesh that took a process buffer for this draw (a skinned sky) gets it back, drawn or
        // not: otherwise every frame would keep one more of the shared scratch area.
        if (answer & video::EDAR_SUCCESS)
            prepared->releaseProcessBuffer(driver, j);
    }
}
