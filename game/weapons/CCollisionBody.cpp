#include "game/weapons/CCollisionBody.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/objects/CGameObject.h"

using vantry::core::CMatrix4;
using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// The matrix that turns a point as the quaternion product q * v does (its rows, in the engine's
// element order, are the images of the three axes), moved by the translation.
CMatrix4<float> TurnedBy(const quaternion& q, const vector3df& translation)
{
    const vector3df x = q * vector3df(1.0f, 0.0f, 0.0f);
    const vector3df y = q * vector3df(0.0f, 1.0f, 0.0f);
    const vector3df z = q * vector3df(0.0f, 0.0f, 1.0f);
    CMatrix4<float> m;
    m[0] = x.X;
    m[1] = x.Y;
    m[2] = x.Z;
    m[4] = y.X;
    m[5] = y.Y;
    m[6] = y.Z;
    m[8] = z.X;
    m[9] = z.Y;
    m[10] = z.Z;
    m.setTranslation(translation);
    return m;
}

} // namespace

CMatrix4<float> CCollisionBody::WorldOf(CGameObject* owner) const
{
    if (m_parentNode != nullptr)
        return m_parentNode->getAbsoluteTransformation();
    if (owner == nullptr)
        return CMatrix4<float>();
    // The object's own turn: its scene node's rotation when it has a node (the one the model is
    // drawn with), else the quaternion of its rotation angles.
    quaternion turn;
    owner->GetQuaternionRotation(turn);
    return TurnedBy(turn, owner->GetPosition());
}

bool CCollisionBody::CheckCollisionWithFrustum(const vector3df* normals, const float* distances, int planes) const
{
    const vector3df centre = GetCenter();
    const float reach = GetRadius() + WorldHalfLength();
    for (int i = 0; i < planes; ++i) {
        if (normals[i].dotProduct(centre) + distances[i] > reach)
            return false;
    }
    return true;
}

void CCollisionBodySphere::Update(CGameObject* owner)
{
    const CMatrix4<float> world = WorldOf(owner);
    world.transformVect(m_sphere.centre, m_offset);
}

bool CCollisionBodySphere::CheckCollisionWithRay(const vector3df& from, const vector3df& to) const
{
    return SqDistPointSegment(from, to, m_sphere.centre) <= m_sphere.radius * m_sphere.radius;
}

void CCollisionBodyCapsule::SetTransform(const vector3df& offset, const vector3df& rotationDegrees)
{
    // The record's angles make a quaternion from Euler angles, and the segment is turned by the
    // quaternion product, the engine's rotation of a vector by a quaternion: a positive angle
    // about +z turns +x towards -y, the opposite of a rotation matrix built from the same angles.
    quaternion turn(rotationDegrees.X * 0.017453292f, rotationDegrees.Y * 0.017453292f,
                    rotationDegrees.Z * 0.017453292f);
    // Normalised every time, not only when its squared length is off 1: a quaternion of unit
    // length comes back the same up to the last bit of rounding, so the result is one either way.
    turn.normalize();
    m_transform = TurnedBy(turn, offset);
}

void CCollisionBodyCapsule::Update(CGameObject* owner)
{
    const CMatrix4<float> world = WorldOf(owner) * m_transform;
    world.transformVect(m_capsule.a, m_localA);
    world.transformVect(m_capsule.b, m_localB);
}

bool CCollisionBodyCapsule::CheckCollisionWithRay(const vector3df& from, const vector3df& to) const
{
    return m_capsule.TestSegmentIntersection(from, to);
}

bool CCollisionBodySphere::CheckCollisionWithRay(const Capsule& shot, vector3df& c1, vector3df& hit) const
{
    return shot.TestSphereIntersection(m_sphere, c1, hit);
}

bool CCollisionBodySphere::CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum,
                                                     vector3df& point) const
{
    return m_sphere.TestFrustumIntersection(frustum, point);
}

bool CCollisionBodyCapsule::CheckCollisionWithRay(const Capsule& shot, vector3df& c1, vector3df& hit) const
{
    if (!shot.TestCapsuleIntersection(m_capsule, c1, hit))
        return false;
    if (m_axisOffset != 0.0f) {
        // The capsule's own axis as the record turned it: the end points' rotation is held in
        // the transform, not in the local end points.
        vector3df axis;
        m_transform.rotateVect(axis, m_localB - m_localA);
        axis.normalize();
        hit += axis * m_axisOffset;
    }
    return true;
}

bool CCollisionBodyCapsule::CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum,
                                                      vector3df& point) const
{
    return m_capsule.TestFrustumIntersection(frustum, point);
}
