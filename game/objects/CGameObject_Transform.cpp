// CGameObject: position, rotation and scale, mirrored onto the scene node; the node from the
// mesh record.
#include "game/objects/CGameObject.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"

#include <cmath>
#include <cstdio>

using vantry::core::CMatrix4;
using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// SetRotationInternal, SetRotation, UpdateRotation and InitSceneNode all turn angles into a
// rotation through this matrix, which keeps the object's axes and the node's quaternion in
// agreement.
CMatrix4<float> RotationMatrix(const vector3df& degrees)
{
    CMatrix4<float> m;
    m.setRotationDegrees(degrees);
    return m;
}

// The rows of a rotation matrix, in the engine's element order.
void AxesFromMatrix(const CMatrix4<float>& m, vector3df& x, vector3df& y, vector3df& z)
{
    // Elements 3, 7 and 11 end their rows of four and are no part of the axes.
    x.set(m[0], m[1], m[2]);
    y.set(m[4], m[5], m[6]);
    z.set(m[8], m[9], m[10]);
}

// An angle brought into (-180, 180].
float Signed180(float a)
{
    // One correction each way is enough for inputs from -360 to 540. For example, -90 becomes 270
    // and then -90 again, while -180 becomes 180 and stays there.
    if (a < 0.0f)
        a += 360.0f;
    if (a > 180.0f)
        a -= 360.0f;
    return a;
}

} // namespace

vantry::scene::ISceneNode* CGameObject::SceneRoot()
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->GetSceneManager() == nullptr)
        return nullptr;
    return level->GetSceneManager()->getRootSceneNode();
}

// Moves the object without touching its scene node and changes the zone when the step crosses into
// another one. The point is passed by value, so m_oldPosition itself may be given to step back: a
// reference would see it overwritten by the first assignment.
void CGameObject::SetPositionInternal(vector3df p)
{
    m_oldPosition = m_position;
    m_position = p;
    if (m_zone == nullptr)
        return;
    // Needs both ends of the step, so the old position is saved before the new one is stored.
    if (CZone* next = m_zone->CheckChangedZone(m_oldPosition, m_position)) {
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Object %d passed in zone %d", m_id, next->m_id);
        ChangeZone(next);
    }
}

void CGameObject::SetPosition(vector3df p)
{
    SetPositionInternal(p);
    if (m_sceneNode != nullptr)
        m_sceneNode->setPosition(p);
}

// The three axes are derived from the angles and have to change with them; the scene node is left
// as it is.
void CGameObject::SetRotationInternal(const vector3df& degrees)
{
    m_rotation = degrees;
    AxesFromMatrix(RotationMatrix(degrees), m_axisX, m_axisY, m_axisZ);
}

void CGameObject::SetRotation(const vector3df& degrees)
{
    SetRotationInternal(degrees);
    if (m_sceneNode != nullptr)
        m_sceneNode->setRotation(quaternion(RotationMatrix(degrees)));
}

// Brings the axes and the node into line with m_rotation after one of its angles was changed in
// place.
void CGameObject::UpdateRotation()
{
    const quaternion q(RotationMatrix(m_rotation));
    SetDirectionsFromQauternion(q);
    if (m_sceneNode != nullptr)
        m_sceneNode->setRotation(q);
}

// Like the other two turns, adds degrees without wrapping: 350 plus 20 is kept as 370, which gives
// the same matrix as 10.
void CGameObject::RotatePitch(float a)
{
    m_rotation.X += a;
    UpdateRotation();
}

void CGameObject::RotateRoll(float a)
{
    m_rotation.Y += a;
    UpdateRotation();
}

void CGameObject::RotateYaw(float a)
{
    m_rotation.Z += a;
    UpdateRotation();
}

// Takes a rotation as a quaternion and works the angles and axes back out of it. The angles may
// differ from those once given to SetRotation and still describe the same rotation.
void CGameObject::SetRotationQauternion(const quaternion& q)
{
    // The matrix whose quaternion is q (the quaternion of a matrix is the conjugate of the
    // quaternion's own matrix, see quaternion.h).
    const CMatrix4<float> t = q.getMatrix();
    CMatrix4<float> m;
    // Swaps rows and columns. For a rotation matrix that is the inverse, and so the matrix of the
    // conjugate.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = t[c * 4 + r];
    }
    // Rounding can push the element slightly past 1 or -1, where asin would give a NaN that
    // spreads to all three angles.
    const double y = -std::asin(std::fmax(-1.0, std::fmin(1.0, double(m[2]))));
    const double k = std::cos(y);
    double x = 0.0;
    double z = 0.0;
    // With y at 90 or -90 degrees, x and z turn about the same line and only their combination can
    // be found. The other branch then leaves x at 0 and puts the whole turn into z. An m[2] of -1,
    // for instance, gives y = 90 and a cosine close to 0.
    if (std::fabs(k) > 1e-8) {
        x = std::atan2(double(m[6]) / k, double(m[10]) / k);
        z = std::atan2(double(m[1]) / k, double(m[0]) / k);
    } else {
        z = std::atan2(-double(m[4]), double(m[5]));
    }
    const double toDegrees = 180.0 / 3.14159265358979323846;
    m_rotation.set(Signed180(float(x * toDegrees)), Signed180(float(y * toDegrees)),
                   Signed180(float(z * toDegrees)));
    // The axes come straight from the matrix and the node gets q itself, so neither picks up
    // rounding from the angles.
    AxesFromMatrix(m, m_axisX, m_axisY, m_axisZ);
    if (m_sceneNode != nullptr)
        m_sceneNode->setRotation(q);
}

void CGameObject::SetDirectionsFromQauternion(const quaternion& q)
{
    m_axisX = q * vector3df(1.0f, 0.0f, 0.0f);
    m_axisY = q * vector3df(0.0f, 1.0f, 0.0f);
    m_axisZ = q * vector3df(0.0f, 0.0f, 1.0f);
}

// Turns the object so that its y axis points along the direction. A zero direction keeps the
// present y axis.
void CGameObject::SetOrientation(const vector3df& direction, const vector3df& up)
{
    if (direction.getLengthSQ() > 0.0f) {
        m_axisY = direction;
        m_axisY.normalize();
    }
    // The order of the factors decides the handedness: direction (0, 1, 0) with up (0, 0, 1) gives
    // x = (1, 0, 0) and then z = (0, 0, 1), the unrotated axes.
    m_axisX = m_axisY.crossProduct(up);
    m_axisZ = m_axisX.crossProduct(m_axisY);
    CMatrix4<float> m;
    m[0] = m_axisX.X; m[1] = m_axisX.Y; m[2] = m_axisX.Z;
    m[4] = m_axisY.X; m[5] = m_axisY.Y; m[6] = m_axisY.Z;
    m[8] = m_axisZ.X; m[9] = m_axisZ.Y; m[10] = m_axisZ.Z;
    m_rotation = m.getRotationDegrees();
    if (m_sceneNode != nullptr)
        m_sceneNode->setRotation(quaternion(m));
}

// Replaces the whole rotation, so an earlier turn about the up axis is not kept. A zero normal has
// no direction and changes nothing.
void CGameObject::SetUpOntoNormal(const vector3df& normal)
{
    if (normal.getLengthSQ() == 0.0f)
        return;
    // rotationFromTo builds its turn in the matrix convention, the conjugate of the one the
    // object's rotation uses (quaternion.h): its turn from the normal to the up axis is the
    // object's turn from the up axis to the normal.
    quaternion onFace;
    onFace.rotationFromTo(normal, vector3df(0.0f, 0.0f, 1.0f));
    SetRotationQauternion(onFace);
}

// The node's own rotation takes precedence; the stored angles serve only while there is no node.
void CGameObject::GetQuaternionRotation(quaternion& q) const
{
    if (m_sceneNode != nullptr)
        q = m_sceneNode->getRotation();
    else
        q = quaternion(RotationMatrix(m_rotation));
}

void CGameObject::SetScale(const vector3df& s)
{
    if (m_sceneNode != nullptr)
        m_sceneNode->setScale(s);
}

// Only the position is added here. Without a node the box is just the point where the object
// stands.
vantry::core::aabbox3df CGameObject::GetBoundingBox() const
{
    if (m_sceneNode == nullptr)
        return vantry::core::aabbox3df(m_position);
    vantry::core::aabbox3df box = m_sceneNode->getBoundingBox();
    box.MinEdge += m_position;
    box.MaxEdge += m_position;
    return box;
}

// Hands the object's placement and id to another node. The former node is neither removed nor
// dropped here; that is up to the caller.
void CGameObject::SetNode(vantry::scene::ISceneNode* node)
{
    if (node != nullptr) {
        node->setPosition(m_position);
        quaternion q;
        // Must run before m_sceneNode changes: it still reads the old node, so the new one takes
        // over that rotation.
        GetQuaternionRotation(q);
        node->setRotation(q);
        node->setScale(m_scale);
        node->setID(m_id);
    }
    m_sceneNode = node;
}

// Takes over a mesh record and builds the scene node it describes, unless the object is drawn by
// batches, needs GLES2 that is not there, or uses the mesh pool.
void CGameObject::InitComponentMesh(CComponentMesh* record, bool owned)
{
    // The old record is deleted only if it was owned and is not the one being passed in again.
    if (m_meshRecord != record && m_ownsMeshRecord)
        delete m_meshRecord;
    m_meshRecord = record;
    m_ownsMeshRecord = owned && record != nullptr;
    if (record == nullptr)
        return;
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr && level->GetBatchSegs(m_id) != nullptr) {
        m_batchSegments = level->GetBatchSegs(m_id);
        m_batched = true;
        return;  // drawn by the zone's batches
    }
    if (record->m_fileName.empty())
        return;
    if (record->m_requiresGLES2 && !ObjectScenesHaveGLES2()) {
        m_neverEnable = true;
        return;
    }
    // A pooled object keeps just the index into the level's pool and gets no scene node here.
    if (record->m_useMeshPool) {
        if (level != nullptr)
            m_meshPoolIndex = level->InitMeshPool(record->m_fileName.c_str());
        return;
    }
    vantry::scene::ISceneNode* root = ConstructObjectScene(record->m_fileName.c_str());
    if (root == nullptr)
        return;
    // Done only after the new scene was built, so a file that fails to load leaves the old node in
    // place.
    if (m_sceneNode != nullptr) {
        m_sceneNode->remove();
        m_sceneNode->drop();
    }
    InitSceneNode(root, record->m_scrollTexture, record->m_fadeIn, record->m_fadeOut,
                  record->m_renderToTexture);
}

void CGameObject::SetID(int id)
{
    m_id = id;
    if (m_sceneNode != nullptr)
        m_sceneNode->setID(id);
}

void CGameObject::InitSceneNode(vantry::scene::ISceneNode* node, bool scroll, bool fadeIn, bool fadeOut,
                                bool renderToTexture)
{
    m_sceneNode = node;
    if (node == nullptr)
        return;
    node->removeAnimators();
    node->setID(m_id);
    node->setPosition(m_position);
    node->setScale(m_scale);
    node->setRotation(quaternion(RotationMatrix(m_rotation)));
    // Must be set before InitMaterials, which reads it. The bits are 1 for scrolling, 2 for fading
    // in, 4 for fading out and 8 for render-to-texture; fading in wins if both are asked for.
    // Scrolling with fading in gives 3.
    m_materialFlags = scroll ? 1 : 0;
    if (fadeIn)
        m_materialFlags |= 2;
    else if (fadeOut)
        m_materialFlags |= 4;
    InitMaterials(node);
    // Comes after InitMaterials, which may have put clones into the meshes, so that the clones get
    // the render target as well.
    if (renderToTexture) {
        m_materialFlags |= 8;
        BindParamsFromRTT(node);
    }
}

// Names that match no node are passed over. The list holds plain pointers into the current scene
// and is added to, not replaced, by each call.
void CGameObject::SetIgnoredNodes(const std::vector<std::string>& names)
{
    if (m_sceneNode == nullptr)
        return;
    for (const std::string& name : names) {
        if (vantry::scene::ISceneNode* node = GetRecordNode(m_sceneNode, name))
            m_ignoredNodes.push_back(node);
    }
}

void CGameObject::ShowIgnoredNodes(bool visible)
{
    for (vantry::scene::ISceneNode* node : m_ignoredNodes)
        node->setVisible(visible);
}
