// Collision primitives: the capsule (every point within `radius` of the segment a-b) and the
// sphere, with the segment helpers hit tests rest on, their view-frustum tests and the hit
// point drawn toward a body's core. Plain values; users fill the fields. Pure functions apart
// from g_BodyCoreSizeCoef. Main thread only.
#pragma once

#include "engine/core/line3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace scene {
struct SViewFrustum;
} // namespace scene
} // namespace vantry

// Fraction of a hit body's radius that forms its core, toward which hit points are drawn
// (0.2 at start; the weapon manager sets it from the difficulty's aim coefficient).
extern float g_BodyCoreSizeCoef;

// Squared distance from c to the segment a-b.
float SqDistPointSegment(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                         const vantry::core::vector3df& c);
// The closest point d of the segment a-b to c, and its parameter t in [0, 1].
void ClosestPointPointSegment(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                              const vantry::core::vector3df& c, float& t, vantry::core::vector3df& d);
// Squared distance between the segments p1-q1 and p2-q2; c1 = p1 + s(q1 - p1) and
// c2 = p2 + t(q2 - p2) are the closest points.
float ClosestPointSegmentSegment(const vantry::core::vector3df& p1, const vantry::core::vector3df& q1,
                                 const vantry::core::vector3df& p2, const vantry::core::vector3df& q2,
                                 float& s, float& t, vantry::core::vector3df& c1, vantry::core::vector3df& c2);

struct Sphere
{
    vantry::core::vector3df centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;

    // False as soon as the sphere lies wholly outside one plane (n.centre + D - radius > 0);
    // `point` is the centre.
    bool TestFrustumIntersection(const vantry::scene::SViewFrustum& frustum, vantry::core::vector3df& point) const;
};

struct Capsule
{
    vantry::core::vector3df a{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df b{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;

    // Squared segment distance <= (radius + other.radius)^2.
    bool TestCapsuleIntersection(const Capsule& other) const;
    bool TestCapsuleIntersection(const Capsule& other, vantry::core::vector3df& closest) const;
    // Squared distance from the centre to the segment < (radius + sphere.radius)^2.
    bool TestSphereIntersection(const Sphere& sphere) const;
    bool TestSphereIntersection(const Sphere& sphere, vantry::core::vector3df& closest) const;
    // The same tests for a shot path (this) against a hit body, with the point where the hit
    // lands: c1 on this segment, pulled toward the body's core (a sphere of the body's radius
    // times g_BodyCoreSizeCoef at its centre, or at the capsule's midpoint) unless already
    // inside it.
    bool TestCapsuleIntersection(const Capsule& other, vantry::core::vector3df& c1,
                                 vantry::core::vector3df& hit) const;
    bool TestSphereIntersection(const Sphere& sphere, vantry::core::vector3df& c1,
                                vantry::core::vector3df& hit) const;
    // Squared distance between this segment and p-q <= radius^2.
    bool TestSegmentIntersection(const vantry::core::vector3df& p, const vantry::core::vector3df& q) const;
    // False as soon as both ends lie outside one plane by more than the radius; `point` is
    // the midpoint of a and b.
    bool TestFrustumIntersection(const vantry::scene::SViewFrustum& frustum, vantry::core::vector3df& point) const;
};

// A circle (or an ellipse: `radius` along one axis, `radius2` along the other when drawn).
class Circle
{
public:
    static const float DRAW_SEGMENT_ANGLE_SIZE; // pi / 20

    // The normal is made unit length unless it is zero.
    Circle(const vantry::core::vector3df& centre, const vantry::core::vector3df& normal, float radius,
           float radius2);

    // Distance from the segment to the circle of `radius` (radius2 unused); `nearest` is the
    // circle's point nearest to the segment. 0 when the segment lies in the plane and reaches
    // inside the circle.
    float GetDistanceTo(const vantry::core::line3df& segment, vantry::core::vector3df& nearest) const;
    // Debug drawing in white through the scene manager's driver: an arc of `angle` radians
    // from the reference direction, closed to the centre unless it is a full turn. Nothing
    // without a driver.
    void Draw(const vantry::core::vector3df& direction, float angle) const;

    vantry::core::vector3df centre{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df normal{0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
    float radius2 = 0.0f;

private:
    vantry::core::vector3df PointAt(const vantry::core::vector3df& u, const vantry::core::vector3df& v,
                                    float theta) const;
};
