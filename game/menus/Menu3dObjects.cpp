// The 3D menu objects: the background model, the camera, the props and the slot dummies of
// the carousel (their declarations are in MenuObjects.h).
#include "game/menus/MenuObjects.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/ColladaPaths.h"
#include "engine/core/os.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/render/CColladaLODSceneNode.h"

#include <cstdio>

using vantry::core::matrix4;
using vantry::core::vector3df;
using vantry::scene::ICameraSceneNode;
using vantry::scene::ISceneNode;

namespace {

// May return null while no scene manager exists, so each caller here tests the result before using
// it.
vantry::scene::CSceneManager* Scene()
{
    return g_sceneManager;
}

// The first camera of a menu model. Its up vector follows its node's own orientation from then
// on (the file's up axis only holds for a camera that is not rolled), as the level's driven
// cameras do.
ICameraSceneNode* ModelCamera(const ISceneNode* root)
{
    // The cast gives null for a model without a camera, and the second cast below passes that null
    // through. The result is borrowed from the model: no reference is taken here, so a caller that
    // holds it on its own account must grab it.
    ICameraSceneNode* camera =
        dynamic_cast<ICameraSceneNode*>(GetColladaCameraFromVisualScene(root, nullptr));
    if (CCustomCameraSceneNode* custom = dynamic_cast<CCustomCameraSceneNode*>(camera))
        custom->m_bFixedUpVector = false;
    return camera;
}

void Place(ISceneNode* node, const SMenuObjectBase& record, int id)
{
    node->setID(id);
    node->setPosition(vector3df(record.position[0], record.position[1], record.position[2]));
    node->setRotation(record.GetRotation());
    node->setScale(vector3df(record.scale[0], record.scale[1], record.scale[2]));
}

} // namespace

// Records ------------------------------------------------------------------------------------

void SMenuObjectBase::LoadBase(CMemoryStream* s, int& id)
{
    // The order of these reads is the record's layout: id, position, rotation, scale, then one
    // byte for visible. Errors are not tested here; the objects' Load methods ask HasError once
    // their whole record has been read.
    id = s->ReadInt();
    for (float& v : position)
        v = s->ReadFloat();
    for (float& v : rotation)
        v = s->ReadFloat();
    for (float& v : scale)
        v = s->ReadFloat();
    visible = s->ReadChar() != 0;
}

void SMenuObjectBase::LoadMesh(CMemoryStream* s)
{
    s->Read(model);
    // Six bytes follow the model name and are dropped. They must still be consumed, or every later
    // field of the record would be read from the wrong place.
    for (int i = 0; i < 6; ++i)
        s->ReadChar();
}

matrix4 SMenuObjectBase::GetTransform() const
{
    matrix4 m;
    m.setRotationDegrees(vector3df(rotation[0], rotation[1], rotation[2]));
    m.setTranslation(vector3df(position[0], position[1], position[2]));
    matrix4 s;
    s.setScale(vector3df(scale[0], scale[1], scale[2]));
    // The scale is the right-hand factor, so it acts on the model first and does not stretch the
    // translation.
    return m * s;
}

vantry::core::quaternion SMenuObjectBase::GetRotation() const
{
    // Goes through the same matrix call as GetTransform, so both read the three angles in the same
    // axis order.
    matrix4 m;
    m.setRotationDegrees(vector3df(rotation[0], rotation[1], rotation[2]));
    vantry::core::quaternion q(m);
    const float lengthSq = q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W;
    if (lengthSq != 1.0f)
        q.normalize();
    return q;
}

// Model nodes --------------------------------------------------------------------------------

ISceneNode* BuildMenuModel(const SMenuObjectBase& record, int id)
{
    // Returns a root that is placed but not yet in the scene; the caller owns its reference and
    // gives it up through ReleaseMenuNode. An empty model name is an ordinary case and returns
    // null without a log line, which is why it is tested before the folder check.
    vantry::scene::CSceneManager* scene = Scene();
    if (!scene || record.model.empty())
        return nullptr;
    // The name comes from the menu data: it must stay inside the data folder.
    if (vantry::collada::JoinInsideDataFolder(".", record.model.c_str()).empty()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "menus: model name \"%s\" leaves the data folder",
                                  record.model.c_str());
        return nullptr;
    }
    vantry::collada::CRootSceneNode* root = vantry::collada::CColladaDatabase::constructScene(
        scene->getVideoDriver(), record.model.c_str(), CCustomColladaFactory::GetInstance());
    if (!root)
        return nullptr;
    if (CColladaRootLODSceneNode* lod = dynamic_cast<CColladaRootLODSceneNode*>(root))
        lod->initLods();
    Place(root, record, id);
    return root;
}

void AttachMenuNode(ISceneNode* node, bool attach)
{
    if (!node || !Scene())
        return;
    if (attach) {
        // A node that already has a parent stays where it is, so attaching twice does not add it
        // twice.
        if (!node->getParent())
            Scene()->getRootSceneNode()->addChild(node);
    } else {
        // Only the parent lets go here. The menu object's own reference keeps the node alive for
        // the next attach.
        node->remove();
    }
}

void ReleaseMenuNode(ISceneNode*& node)
{
    if (!node)
        return;
    // Unlink first, then drop: after the drop the node may be gone. The pointer is taken by
    // reference so that the owner's copy becomes null and a second call does nothing.
    node->remove();
    node->drop();
    node = nullptr;
}

// Dummies ------------------------------------------------------------------------------------

CMenuScreenDummy::~CMenuScreenDummy()
{
    ReleaseMenuNode(m_node);
}

void CMenuScreenDummy::Load(CMemoryStream* s)
{
    CTemplateMenuScreenDummy::Load(s, m_id);
    // After a failed read the record may be half filled, so no model is built and GetTransform
    // falls back to the record.
    if (!s->HasError())
        m_node = BuildMenuModel(*this, m_id);
}

matrix4 CMenuScreenDummy::GetTransform() const
{
    return m_node ? m_node->getRelativeTransformation() : SMenuObjectBase::GetTransform();
}

// Background ---------------------------------------------------------------------------------

CMenuBackground3d::~CMenuBackground3d()
{
    ReleaseMenuNode(m_node);
}

void CMenuBackground3d::Load(CMemoryStream* s)
{
    CTemplateMenuBackground3d::Load(s, m_id);
    if (s->HasError())
        return;
    m_node = BuildMenuModel(*this, m_id);
    // Borrowed from the model, so it is valid only as long as m_node is.
    m_camera = m_node ? ModelCamera(m_node) : nullptr;
}

void CMenuBackground3d::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    AttachMenuNode(m_node, enabled);
    IMenuObject::SetEnabled(enabled);
}

// 3D objects ---------------------------------------------------------------------------------

CMenuObject3d::~CMenuObject3d()
{
    ReleaseMenuNode(m_node);
}

void CMenuObject3d::Load(CMemoryStream* s)
{
    CTemplateMenuObject3d::Load(s, m_id);
    if (s->HasError())
        return;
    m_node = BuildMenuModel(*this, m_id);
    // The clip named in the record goes to the first animator only; a model without an animator or
    // timeline is left as it was built.
    if (!m_node || m_node->getAnimators().empty())
        return;
    vantry::scene::ISceneNodeAnimator* animator = m_node->getAnimators().front();
    vantry::scene::ITimelineController* timeline = animator ? animator->getTimelineCtrl() : nullptr;
    if (timeline)
        timeline->setClip(timeline->getClipIndex(m_clip.c_str()));
}

void CMenuObject3d::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    AttachMenuNode(m_node, enabled);
    if (enabled && m_usesMenuCamera && m_node) {
        // Drawn alone by the menu manager with the menu camera, never by the scene's pass.
        m_node->setVisible(false);
        // Both settings are made again at each enabling, and disabling does not undo them.
        SetColladaNodeCulling(vantry::scene::EAC_OFF, m_node);
    }
    IMenuObject::SetEnabled(enabled);
}

void CMenuObject3d::FitToSmallScreen()
{
    if (!m_node)
        return;
    // Computed from the record and not from the node's current state, so repeated calls give the
    // same result. A record at (10, 2, 8) with x scale 2 ends at (5, 2, 2) with x scale 1.3; the y
    // scale is a constant whatever the record holds.
    m_node->setRotation(vantry::core::quaternion(0, 0, 0, 1));
    m_node->setPosition(vector3df(position[0] - 5.0f, position[1], position[2] - 6.0f));
    m_node->setScale(vector3df(scale[0] * 0.65f, 0.00065f, scale[2] * 0.65f));
}

// Camera -------------------------------------------------------------------------------------

CMenuCamera::~CMenuCamera()
{
    // The scene must stop using this camera before its references go.
    if (m_camera && Scene() && Scene()->getActiveCamera() == m_camera)
        Scene()->setActiveCamera(nullptr);
    if (m_camera) {
        if (!m_root)
            m_camera->remove(); // a camera of its own hangs under the scene's root
        // Balances one reference in both cases: the grab in Load for a model's camera, or the one
        // made by new.
        m_camera->drop();
    }
    m_camera = nullptr;
    ReleaseMenuNode(m_root);
}

void CMenuCamera::Load(CMemoryStream* s)
{
    CTemplateMenuCamera::Load(s, m_id);
    vantry::scene::CSceneManager* scene = Scene();
    if (s->HasError() || !scene)
        return;
    // A copy of the base part, so that the camera model's name can be swapped in while this
    // object's own model name stays unchanged.
    SMenuObjectBase modelRecord = *this;
    modelRecord.model = m_cameraModel;
    m_root = BuildMenuModel(modelRecord, m_id);
    if (m_root) {
        // Unlike the other menu models, this one enters the scene at load and not at SetEnabled.
        AttachMenuNode(m_root, true);
        m_camera = ModelCamera(m_root);
        if (m_camera)
            m_camera->grab();
        // Also taken when the model has no camera: m_camera then stays null, and SetEnabled and
        // MakeOrthographic leave the scene's camera alone.
        return;
    }
    // Without a model: looking from the position along the rotated y axis, z up.
    vantry::scene::CCameraSceneNode* camera = new vantry::scene::CCameraSceneNode(
        -1, vector3df(0, 0, 0), vector3df(0, 0, 100), false);
    scene->getRootSceneNode()->addChild(camera);
    m_camera = camera; // the reference made by new
    const vector3df at(position[0], position[1], position[2]);
    matrix4 r;
    r.setRotationDegrees(vector3df(rotation[0], rotation[1], rotation[2]));
    camera->setID(m_id);
    camera->setPosition(at);
    camera->setUpVector(vector3df(0, 0, 1));
    // Elements 4 to 6 are the rotated y axis. With no rotation they are (0, 1, 0), so the target
    // lies one unit along y from the position.
    camera->setTarget(at + vector3df(r[4], r[5], r[6]));
    const float w = float(g_ScreenW > 0 ? g_ScreenW : 1);
    const float h = float(g_ScreenH > 0 ? g_ScreenH : 1);
    // The last factor turns degrees into radians. On a 960 x 640 screen the angle is 640 * 108 /
    // 960 = 72 degrees, about 1.257 radians.
    camera->setFOV(h * 108.0f / w * 0.017453292f);
    camera->setAspectRatio(w / h);
}

void CMenuCamera::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Disabling clears the active camera whichever it is, so when switching cameras disable the
    // old one before enabling the new one.
    if (Scene() && m_camera)
        Scene()->setActiveCamera(enabled ? m_camera : nullptr);
    IMenuObject::SetEnabled(enabled);
}

void CMenuCamera::MakeOrthographic(int width, int height)
{
    // The sizes are divisors below, so zero or negative ones leave the camera as it is.
    if (!m_camera || width <= 0 || height <= 0)
        return;
    m_camera->setUpVector(vector3df(0, 0, 1));
    m_camera->setPosition(vector3df(0, 0, 0));
    m_camera->setTarget(vector3df(0, 1, 0));
    matrix4 p;
    // Only five elements are set afterwards; the rest must be zero.
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0f;
    // Maps a width centred on zero to -1..1: with width 480, x = 240 gives 240 * 2 / 480 = 1. The
    // height works the same way.
    p[0] = 2.0f / float(width);
    p[5] = 2.0f / float(height);
    // Together with p[14] this maps depth -100..100 to 0..1: -100 * 0.005 + 0.5 = 0 and 100 *
    // 0.005 + 0.5 = 1.
    p[10] = 0.005f;
    p[14] = 0.5f;
    p[15] = 1.0f;
    m_camera->setProjectionMatrix(p, true);
}
