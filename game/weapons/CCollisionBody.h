// CCollisionBody: the simple collision bodies of light objects and targets, a sphere or a
// capsule placed in the space of a parent scene node (a named bone of the model) or of the
// owning object when it has none. Update recomputes the world placement each frame; the
// player's movement and the weapons test against it. Main thread only.
//
// A body also carries what combat needs: a damage factor (above 1 marks a critical spot such as
// a head), the aim-assist flag (the assist turns only to flagged bodies), and the shot test that
// tells where a swept shot meets the body's core.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"
#include "game/collision/Capsule.h"

class CGameObject;

namespace vantry {
namespace scene {
class ISceneNode;
struct SViewFrustum;
} // namespace scene
} // namespace vantry

class CCollisionBody
{
public:
    enum EType { SPHERE = 0, CAPSULE = 1 };

    CCollisionBody() = default;
    virtual ~CCollisionBody() = default;
    CCollisionBody(const CCollisionBody&) = delete;
    CCollisionBody& operator=(const CCollisionBody&) = delete;

    // Recomputes the world placement from the parent node's absolute transformation, or from
    // the owner's position and rotation when there is no parent node (null owner: local
    // placement is world placement).
    virtual void Update(CGameObject* owner) = 0;
    virtual int GetType() const = 0;
    virtual vantry::core::vector3df GetCenter() const = 0;
    virtual float GetRadius() const = 0;
    // A sphere's radius; a capsule's local segment length (|local B - local A|), before any
    // scale of the node it follows.
    virtual float GetHeight() const = 0;
    // Whether the segment from-to passes within the body.
    virtual bool CheckCollisionWithRay(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const = 0;
    // Whether the body's bounding sphere lies at least partly inside the planes (normals point
    // out of the volume, plane: n.p + d = 0).
    bool CheckCollisionWithFrustum(const vantry::core::vector3df* normals, const float* distances, int planes) const;
    // Whether the swept shot touches the body: c1 is the point of the shot's segment closest to
    // the body, hit the point on the body's core (moved along a capsule's axis by its offset).
    virtual bool CheckCollisionWithRay(const Capsule& shot, vantry::core::vector3df& c1,
                                       vantry::core::vector3df& hit) const = 0;
    // The view-frustum test of lock-on; point is the body's test point (its centre).
    virtual bool CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum,
                                           vantry::core::vector3df& point) const = 0;
    float GetDamageFactor() const { return m_damageFactor; }
    void SetDamageFactor(float factor) { m_damageFactor = factor; }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }
    // Not owned; null detaches.
    virtual void SetParentNode(vantry::scene::ISceneNode* node) { m_parentNode = node; }
    vantry::scene::ISceneNode* GetParentNode() const { return m_parentNode; }

protected:
    // Half the length of the world segment the body is drawn around (0 for a sphere).
    virtual float WorldHalfLength() const { return 0.0f; }
    // The transformation from the body's local space to the world.
    vantry::core::CMatrix4<float> WorldOf(CGameObject* owner) const;

    vantry::scene::ISceneNode* m_parentNode = nullptr;
    float m_damageFactor = 1.0f;
    bool m_flag = false;
};

class CCollisionBodySphere final : public CCollisionBody
{
public:
    explicit CCollisionBodySphere(float radius) { m_sphere.radius = radius; }
    void Update(CGameObject* owner) override;
    int GetType() const override { return SPHERE; }
    vantry::core::vector3df GetCenter() const override { return m_sphere.centre; }
    float GetRadius() const override { return m_sphere.radius; }
    float GetHeight() const override { return m_sphere.radius; }
    bool CheckCollisionWithRay(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const override;
    bool CheckCollisionWithRay(const Capsule& shot, vantry::core::vector3df& c1,
                               vantry::core::vector3df& hit) const override;
    bool CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum,
                                   vantry::core::vector3df& point) const override;
    using CCollisionBody::CheckCollisionWithFrustum;
    void SetPosition(const vantry::core::vector3df& offset) { m_offset = offset; }
    const vantry::core::vector3df& GetOffset() const { return m_offset; }
    void SetRadius(float radius) { m_sphere.radius = radius; }
    const Sphere& GetSphere() const { return m_sphere; }

private:
    vantry::core::vector3df m_offset{0.0f, 0.0f, 0.0f};
    Sphere m_sphere;
};

class CCollisionBodyCapsule final : public CCollisionBody
{
public:
    explicit CCollisionBodyCapsule(float radius) { m_capsule.radius = radius; }
    void Update(CGameObject* owner) override;
    int GetType() const override { return CAPSULE; }
    vantry::core::vector3df GetCenter() const override { return (m_capsule.a + m_capsule.b) * 0.5f; }
    float GetRadius() const override { return m_capsule.radius; }
    float GetHeight() const override { return (m_localB - m_localA).getLength(); }
    bool CheckCollisionWithRay(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const override;
    bool CheckCollisionWithRay(const Capsule& shot, vantry::core::vector3df& c1,
                               vantry::core::vector3df& hit) const override;
    bool CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum,
                                   vantry::core::vector3df& point) const override;
    using CCollisionBody::CheckCollisionWithFrustum;
    const vantry::core::vector3df& GetPointA() const { return m_capsule.a; }
    const vantry::core::vector3df& GetPointB() const { return m_capsule.b; }
    // World units along the local axis (B - A) by which a hit point on the core is moved.
    float GetAxisOffset() const { return m_axisOffset; }
    void SetAxisOffset(float offset) { m_axisOffset = offset; }
    // The local segment's ends (both at the origin after construction).
    void SetSegment(const vantry::core::vector3df& a, const vantry::core::vector3df& b)
    {
        m_localA = a;
        m_localB = b;
    }
    // Places the local segment: turned by the quaternion made from the angles (degrees, Euler
    // angles as quaternion::set takes them) through the quaternion product, then moved. The turn
    // and the move are kept apart from the segment and applied to it at each Update, rather than
    // folded into the local end points once: a breakable object's ReInit sets its capsules'
    // segments again without placing them, and folded in, every turned or moved capsule would
    // fall back to the object's origin, unturned, at each restart, away from the part of the
    // object it stands for. Callers that set the segment and then place it (the targetable
    // component, a breakable's Init) get the same world segment either way; GetLocalA and
    // GetLocalB answer the segment as set, unplaced.
    void SetTransform(const vantry::core::vector3df& offset, const vantry::core::vector3df& rotationDegrees);
    void SetRadius(float radius) { m_capsule.radius = radius; }
    const vantry::core::vector3df& GetLocalA() const { return m_localA; }
    const vantry::core::vector3df& GetLocalB() const { return m_localB; }
    const Capsule& GetCapsule() const { return m_capsule; }

protected:
    float WorldHalfLength() const override { return (m_capsule.b - m_capsule.a).getLength() * 0.5f; }

private:
    vantry::core::vector3df m_localA{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_localB{0.0f, 0.0f, 0.0f};
    vantry::core::CMatrix4<float> m_transform;
    Capsule m_capsule;
    float m_axisOffset = 0.0f;
};
