/*
 * Hit tests between capsules, spheres and segments are reduced to the closest distance between two
 * segments or between a point and a segment, and the squared result is compared with a squared sum
 * of radii. The overloads that also give a hit point run the plain test first, then pull the
 * shot's closest point toward the body's core. Frustum tests work plane by plane instead. Circle
 * stands apart: it measures its distance to a segment with its own helper and draws itself as
 * straight chords.
 */
#include "game/collision/Capsule.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"

#include <algorithm>
#include <cmath>

using vantry::core::vector3df;

namespace {

float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Compared with squared lengths, so a segment shorter than about 0.032 units is treated as a
// point.
const float kPointSegment = 0.001f;

} // namespace

float SqDistPointSegment(const vector3df& a, const vector3df& b, const vector3df& c)
{
    const vector3df ab = b - a;
    const vector3df ac = c - a;
    const float e = ac.dotProduct(ab);
    // A zero-length segment also leaves here, since e is then 0; past both end tests f must be
    // positive, so the division below is defined.
    if (e <= 0.0f)
        return ac.dotProduct(ac);
    const float f = ab.dotProduct(ab);
    if (e >= f)
        return (c - b).dotProduct(c - b);
    // Pythagoras without a root: for a = (0,0,0), b = (4,0,0), c = (1,3,0), e is 4 and f is 16,
    // giving 10 - 16/16 = 9.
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

// Finds s for the infinite lines, clamps it, derives t from it, and solves s again if t had to be
// clamped. Segments of near-zero length are split off first, because their squared length is a
// divisor in the general case.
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
            // Parallel segments have no single closest pair, so s starts at 0 and t follows from
            // it.
            s = denominator != 0.0f ? Clamp01((b * f - g * e) / denominator) : 0.0f;
            // This is t scaled by e, so the range check comes before the division.
            const float tn = b * s + f;
            if (tn < 0.0f) {
                t = 0.0f;
                // The first s belonged to an unclamped t and must be redone for the end p2. With
                // p1 = (0,0,0), q1 = (4,0,0), p2 = (1,1,0), q2 = (2,2,0), s is first 0 and tn is
                // -2; here s becomes 4/16 = 0.25, and the squared distance is 1.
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
    // Touching counts as a hit here, while the sphere tests use a strict comparison: at a squared
    // distance of 4 with both radii 1, two capsules hit but a capsule and a sphere do not.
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
    // The closest point is written on a miss too.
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

// --- Hit points on a body's core, frustum tests, circles ---

float g_BodyCoreSizeCoef = 0.2f;

namespace {

// The point where a hit on a body of radius `bodyRadius` around `core` lands, seen from the
// shot's closest point c1: c1 itself when it lies inside the core, else the core's surface
// toward c1 (the core's centre when c1 is the centre).
vector3df PointOnCore(const vector3df& core, float bodyRadius, const vector3df& c1)
{
    // A body of radius 2 with the coefficient at 0.2 has a core of radius 0.4, so a shot passing 3
    // units from the centre lands 0.4 from it.
    const float k = bodyRadius * g_BodyCoreSizeCoef;
    const vector3df d = c1 - core;
    if (k * k > d.dotProduct(d))
        return c1;
    vector3df direction = d;
    direction.normalize();
    return core + direction * k;
}

} // namespace

bool Capsule::TestCapsuleIntersection(const Capsule& other, vector3df& c1, vector3df& hit) const
{
    const bool result = TestCapsuleIntersection(other, c1);
    // The hit point is computed even when the test fails, so it means something only if the result
    // is true. The core sits at the capsule's midpoint, so a hit near one end is still drawn
    // toward the middle.
    hit = PointOnCore((other.a + other.b) * 0.5f, other.radius, c1);
    return result;
}

bool Capsule::TestSphereIntersection(const Sphere& sphere, vector3df& c1, vector3df& hit) const
{
    const bool result = TestSphereIntersection(sphere, c1);
    hit = PointOnCore(sphere.centre, sphere.radius, c1);
    return result;
}

bool Sphere::TestFrustumIntersection(const vantry::scene::SViewFrustum& frustum, vector3df& point) const
{
    for (const vantry::core::plane3df& plane : frustum.Planes) {
        // Plane normals point out of the frustum, so a positive distance is outside. A sphere
        // beyond a corner can still pass, as no single plane excludes it.
        if (plane.Normal.dotProduct(centre) + plane.D - radius > 0.0f)
            return false;
    }
    point = centre;
    return true;
}

bool Capsule::TestFrustumIntersection(const vantry::scene::SViewFrustum& frustum, vector3df& point) const
{
    for (const vantry::core::plane3df& plane : frustum.Planes) {
        // Both ends must be outside the same plane, which puts the whole segment outside it; ends
        // outside two different planes do not reject the capsule.
        if (plane.Normal.dotProduct(a) + plane.D - radius > 0.0f &&
            plane.Normal.dotProduct(b) + plane.D - radius > 0.0f)
            return false;
    }
    point = (a + b) * 0.5f;
    return true;
}

const float Circle::DRAW_SEGMENT_ANGLE_SIZE = 0.15707964f;

Circle::Circle(const vector3df& c, const vector3df& n, float r, float r2)
    : centre(c), normal(n), radius(r), radius2(r2)
{
    // GetDistanceTo compares a dot product with this normal against 0.99, so code that changes the
    // public field later must keep it unit length.
    normal.normalize();
}

namespace {

// The point of the segment s-e nearest to p, by projection on its unit direction.
vector3df NearestOnSegment(const vector3df& s, const vector3df& e, const vector3df& p)
{
    const float length = (e - s).getLength();
    vector3df u = e - s;
    u.normalize();
    // Here t is a length along the segment, not a fraction of it.
    const float t = (p - s).dotProduct(u);
    if (t < 0.0f)
        return s;
    if (t > length)
        return e;
    return s + u * t;
}

} // namespace

float Circle::GetDistanceTo(const vantry::core::line3df& segment, vector3df& nearest) const
{
    const vector3df& s = segment.start;
    const vector3df& e = segment.end;
    vector3df p = (e - centre).crossProduct(s - centre);
    p.normalize();
    // The plane through the centre and the segment is tilted more than about 8 degrees from the
    // circle's plane. The two planes meet in a line along q, and the two points where the circle
    // crosses that line are the only candidates.
    if (std::fabs(p.dotProduct(normal)) <= 0.99f) {
        vector3df q = p.crossProduct(normal);
        q.normalize();
        const vector3df x1 = centre + q * radius;
        const vector3df x2 = centre - q * radius;
        const vector3df y1 = NearestOnSegment(s, e, x1);
        const vector3df y2 = NearestOnSegment(s, e, x2);
        const float d1 = (x1 - y1).getLengthSQ();
        const float d2 = (x2 - y2).getLengthSQ();
        if (d1 < d2) {
            nearest = x1;
            return std::sqrt(d1);
        }
        nearest = x2;
        return std::sqrt(d2);
    }
    const vector3df y = NearestOnSegment(s, e, centre);
    const float dist = (y - centre).getLength();
    // The planes nearly coincide and the segment reaches inside. Stepping back toward the start by
    // half a chord finds the rim when y is the foot of the perpendicular: radius 5 and distance 3
    // give a step of 4.
    if (radius > dist) {
        vector3df back = s - e;
        back.normalize();
        nearest = y + back * std::sqrt(radius * radius - dist * dist);
        return 0.0f;
    }
    vector3df out = y - centre;
    out.normalize();
    nearest = centre + out * radius;
    return dist - radius;
}

vector3df Circle::PointAt(const vector3df& u, const vector3df& v, float theta) const
{
    return centre + v * (radius * std::cos(theta)) + u * (radius2 * std::sin(theta));
}

void Circle::Draw(const vector3df& direction, float angle) const
{
    vantry::video::IVideoDriver* driver = g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr)
        return;
    // v is the reference direction flattened into the circle's plane and u is perpendicular to it,
    // so the direction must not be parallel to the normal.
    vector3df u = normal.crossProduct(direction);
    u.normalize();
    vector3df v = u.crossProduct(normal);
    v.normalize();
    const vantry::video::SColor white(255, 255, 255, 255);
    const int n = static_cast<int>(angle / DRAW_SEGMENT_ANGLE_SIZE);
    // This is an exact comparison, so a full turn must be passed as this same float value or the
    // two closing lines are drawn.
    const bool fullTurn = angle == 2.0f * 3.14159265f;
    vector3df previous = PointAt(u, v, angle);
    if (!fullTurn)
        driver->draw3DLine(previous, centre, white);
    for (int i = n; i >= 0; --i) {
        // Dividing by n + 1 keeps each chord within the step size: an angle of 1.0 gives n = 6 and
        // seven chords of about 0.143. The walk runs from the far end of the arc back to 0.
        const vector3df point = PointAt(u, v, static_cast<float>(i) * angle / static_cast<float>(n + 1));
        driver->draw3DLine(previous, point, white);
        previous = point;
    }
    // After the loop, previous is the point at angle 0, so this draws the second side of the
    // wedge.
    if (!fullTurn)
        driver->draw3DLine(previous, centre, white);
}
