#include "game/collision/Capsule.h"

#include <algorithm>

using vantry::core::vector3df;

namespace {

float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

const float kPointSegment = 0.001f;

} // namespace

float SqDistPointSegment(const vector3df& a, const vector3df& b, const vector3df& c)
{
    const vector3df ab = b - a;
    const vector3df ac = c - a;
    const float e = ac.dotProduct(ab);
    if (e <= 0.0f)
        return ac.dotProduct(ac);
    const float f = ab.dotProduct(ab);
    if (e >= f)
        return (c - b).dotProduct(c - b);
    return ac.dotProduct(ac) - e * e / f;
}

void ClosestPointPointSegment(const vector3df& a, const vector3df& b, const vector3df& c, float& t, vector3df& d)
{
    const vector3df ab = b - a;
    t = (c - a).dotProduct(ab);
    if (t <= 0.0f) {
        t = 0.0f;
        d = a;
        return;
    }
    const float length = ab.dotProduct(ab);
    if (t >= length) {
        t = 1.0f;
        d = b;
        return;
    }
    t /= length;
    d = a + ab * t;
}

float ClosestPointSegmentSegment(const vector3df& p1, const vector3df& q1, const vector3df& p2, const vector3df& q2,
                                 float& s, float& t, vector3df& c1, vector3df& c2)
{
    const vector3df d1 = q1 - p1;
    const vector3df d2 = q2 - p2;
    const vector3df r = p1 - p2;
    const float a = d1.dotProduct(d1);
    const float e = d2.dotProduct(d2);
    const float f = d2.dotProduct(r);
    if (a <= kPointSegment && e <= kPointSegment) {
        s = t = 0.0f;
    } else if (a <= kPointSegment) {
        s = 0.0f;
        t = Clamp01(f / e);
    } else {
        const float g = d1.dotProduct(r);
        if (e <= kPointSegment) {
            t = 0.0f;
            s = Clamp01(-g / a);
        } else {
            const float b = d1.dotProduct(d2);
            const float denominator = a * e - b * b;
            s = denominator != 0.0f ? Clamp01((b * f - g * e) / denominator) : 0.0f;
            const float tn = b * s + f;
            if (tn < 0.0f) {
                t = 0.0f;
                s = Clamp01(-g / a);
            } else if (tn > e) {
                t = 1.0f;
                s = Clamp01((b - g) / a);
            } else {
                t = tn / e;
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).dotProduct(c1 - c2);
}

bool Capsule::TestCapsuleIntersection(const Capsule& other) const
{
    vector3df c1;
    return TestCapsuleIntersection(other, c1);
}

bool Capsule::TestCapsuleIntersection(const Capsule& other, vector3df& closest) const
{
    float s = 0.0f;
    float t = 0.0f;
    vector3df c2;
    const float d = ClosestPointSegmentSegment(a, b, other.a, other.b, s, t, closest, c2);
    const float r = radius + other.radius;
    return d <= r * r;
}

bool Capsule::TestSphereIntersection(const Sphere& sphere) const
{
    const float r = radius + sphere.radius;
    return SqDistPointSegment(a, b, sphere.centre) < r * r;
}

bool Capsule::TestSphereIntersection(const Sphere& sphere, vector3df& closest) const
{
    float t = 0.0f;
    ClosestPointPointSegment(a, b, sphere.centre, t, closest);
    const float r = radius + sphere.radius;
    return (closest - sphere.centre).dotProduct(closest - sphere.centre) < r * r;
}

bool Capsule::TestSegmentIntersection(const vector3df& p, const vector3df& q) const
{
    float s = 0.0f;
    float t = 0.0f;
    vector3df c1;
    vector3df c2;
    return ClosestPointSegmentSegment(a, b, p, q, s, t, c1, c2) <= radius * radius;
}
