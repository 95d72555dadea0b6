// Collision primitives: the capsule (every point within `radius` of the segment a-b) and the
// sphere, with the segment helpers hit tests rest on. Plain values; users fill the fields.
#pragma once

#include "engine/core/vector3d.h"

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
    // Squared distance between this segment and p-q <= radius^2.
    bool TestSegmentIntersection(const vantry::core::vector3df& p, const vantry::core::vector3df& q) const;
};
