/*
 * Assembles a capsule from loaded models and resizes it purely through the scale and position of
 * its parts. Init loads the parts, attaches them and then applies the default measures through the
 * two setters. The node holds its own reference to each part besides the tree's, and gives it up
 * in the destructor or at the next Init.
 */
#include "game/render/CCapsuleSceneNode.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/render/CColladaLODSceneNode.h"
#include "game/render/GameNodeTypes.h"

using namespace vantry;

namespace {

scene::ISceneNode* instantiate(video::IVideoDriver* driver, const char* file)
{
    collada::CRootSceneNode* root =
        collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
    // The levels of detail can be completed only once the whole model is built; a failed load
    // gives null here and is returned as null.
    if (CColladaRootLODSceneNode* lod = dynamic_cast<CColladaRootLODSceneNode*>(root))
        lod->initLods();
    return root;
}

void release(scene::ISceneNode*& part)
{
    if (!part)
        return;
    // Detach first: the reference still held keeps the part alive until the drop.
    part->remove();
    part->drop();
    part = nullptr;
}

} // namespace

CCapsuleSceneNode::CCapsuleSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

CCapsuleSceneNode::~CCapsuleSceneNode()
{
    release(m_topCap);
    release(m_bottomCap);
    release(m_body);
}

scene::E_SCENE_NODE_TYPE CCapsuleSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::CAPSULE_SHAPE);
}

void CCapsuleSceneNode::Init()
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    // Another Init replaces the parts of the last one.
    release(m_topCap);
    release(m_bottomCap);
    release(m_body);
    // A node not yet in a tree has no manager of its own and borrows the global one.
    scene::CSceneManager* manager = SceneManager ? SceneManager : g_sceneManager;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (driver) {
        m_topCap = instantiate(driver, "SemiSphere.bdae");
        m_bottomCap = instantiate(driver, "SemiSphere.bdae");
        m_body = instantiate(driver, "Cylinder.bdae");
    }
    addChild(m_topCap);
    addChild(m_bottomCap);
    addChild(m_body);
    // Half a turn about x points the bulge down to -z.
    if (m_bottomCap)
        m_bottomCap->setRotation(core::quaternion(3.14159265f, 0.0f, 0.0f));
    SetHeight(10);
    SetRadius(10);
}

void CCapsuleSceneNode::SetHeight(f32 height)
{
    m_height = height;
    if (m_body) {
        const core::vector3df s = m_body->getScale();
        // Only z changes here and only x and y in SetRadius, so the setters work in either order.
        // Height 30 gives scale 3 and caps at +15 and -15.
        m_body->setScale(core::vector3df(s.X, s.Y, height / 10));
    }
    if (m_topCap)
        m_topCap->setPosition(core::vector3df(0, 0, height * 0.5f));
    if (m_bottomCap)
        m_bottomCap->setPosition(core::vector3df(0, 0, height * -0.5f));
}

void CCapsuleSceneNode::SetRadius(f32 radius)
{
    m_radius = radius;
    const f32 r = radius / 10;
    if (m_body)
        m_body->setScale(core::vector3df(r, r, m_body->getScale().Z));
    // Caps scale evenly to stay round, so they add a radius at each end: height 30 with radius 5
    // measures 40 overall.
    for (scene::ISceneNode* cap : {m_topCap, m_bottomCap})
        if (cap)
            cap->setScale(core::vector3df(r, r, r));
}
