#include "game/weapons/CCollisionBody.h"

#include "engine/scene/ISceneNode.h"
#include "game/objects/CGameObject.h"

using vantry::core::CMatrix4;
using vantry::core::vector3df;

CMatrix4<float> CCollisionBody::WorldOf(CGameObject* owner) const
{
    if (m_parentNode != nullptr)
        return m_parentNode->getAbsoluteTransformation();
    CMatrix4<float> world;
    if (owner != nullptr) {
        world.setRotationDegrees(owner->GetRotation());
        world.setTranslation(owner->GetPosition());
    }
    return world;
}

bool CCollisionBody::CheckCollisionWithFrustum(const vector3df* normals, const float* distances, int planes) const
{
    const vector3df centre = GetCenter();
    const float reach = GetRadius() + GetHeight() * 0.5f;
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
    m_transform.makeIdentity();
    m_transform.setRotationDegrees(rotationDegrees);
    m_transform.setTranslation(offset);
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
