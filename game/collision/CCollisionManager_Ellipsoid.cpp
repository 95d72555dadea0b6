// Swept-ellipsoid collide and slide. Everything is computed in ellipsoid space, where each
// coordinate is divided by the matching radius and the actor becomes the unit sphere;
// positions handed in and out are the ellipsoid's lowest point (its feet), +z up.
#include "game/collision/CCollisionManager.h"

#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using vantry::core::aabbox3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

// This is a length in ellipsoid space: the gap kept in front of a contact, and also the shortest
// slide still worth another sweep.
const float kVeryClose = 0.05f;
const int kMaxSweeps = 5;

vector3df Unit(vector3df v)
{
    v.normalize();
    return v;
}

vector3df Mul(const vector3df& a, const vector3df& b)
{
    return vector3df(a.X * b.X, a.Y * b.Y, a.Z * b.Z);
}

vector3df Div(const vector3df& a, const vector3df& b)
{
    return vector3df(a.X / b.X, a.Y / b.Y, a.Z / b.Z);
}

// Works in both directions: the inverse radii take a world triangle into ellipsoid space, the
// radii bring it back.
triangle3df Scaled(const triangle3df& t, const vector3df& s)
{
    return triangle3df(Mul(t.pointA, s), Mul(t.pointB, s), Mul(t.pointC, s));
}

vector3df FaceNormal(const triangle3df& t)
{
    // The order of the factors decides which side is the front. For A (0, 0, 0), B (1, 0, 0), C
    // (0, 1, 0) the normal is (0, 0, -1). The ray query uses the same order, so both agree on
    // front faces.
    return Unit((t.pointC - t.pointA).crossProduct(t.pointB - t.pointA));
}

bool SignBit(float v)
{
    return std::signbit(v);
}

// The point lies inside the triangle when the sign bits of x and y are clear and that of z
// is set (a negative zero counts as negative).
bool PointInTriangle(const vector3df& point, const triangle3df& t)
{
    const vector3df e1 = t.pointB - t.pointA;
    const vector3df e2 = t.pointC - t.pointA;
    // Only dot products with the two edges are used, so any offset of the point along the normal
    // drops out and it need not lie exactly on the plane.
    const vector3df v = point - t.pointA;
    const float p11 = e1.dotProduct(e1);
    const float p12 = e1.dotProduct(e2);
    const float p22 = e2.dotProduct(e2);
    const float d = v.dotProduct(e1);
    const float e = v.dotProduct(e2);
    const float x = d * p22 - e * p12;
    const float y = e * p11 - d * p12;
    // With A (0, 0, 0), B (4, 0, 0), C (0, 4, 0) and the point (1, 1, 0), x and y are 64 and z is
    // 128 - 256 = -128, so it is inside. At (2, 2, 0), on the edge BC, z is 0 and the point counts
    // as outside; the edge test picks up such contacts.
    const float z = x + y - (p11 * p22 - p12 * p12);
    return !SignBit(x) && !SignBit(y) && SignBit(z);
}

// A root of qa r^2 + qb r + qc strictly inside (0, limit): the smaller first. When |qa| is at
// most `tiny` the equation is solved as linear, so a move (nearly) parallel to an edge gives
// no infinite or undefined roots.
bool LowestRoot(float qa, float qb, float qc, float limit, float tiny, float& root)
{
    if (std::fabs(qa) <= tiny) {
        if (qb == 0.0f)
            return false;
        const float r = -qc / qb;
        if (r > 0.0f && r < limit) {
            root = r;
            return true;
        }
        return false;
    }
    const float det = qb * qb - 4.0f * qa * qc;
    // A negative discriminant means the path never comes within reach; the negated comparison
    // sends a NaN the same way.
    if (!(det >= 0.0f))
        return false;
    const float s = std::sqrt(det);
    float r1 = (-qb - s) / (2.0f * qa);
    float r2 = (-qb + s) / (2.0f * qa);
    // A negative qa, as the edge equation gives, reverses the order. For -1, 1, -0.21 the formulas
    // yield 0.7 and then 0.3, and the swap puts 0.3 first.
    if (r1 > r2)
        std::swap(r1, r2);
    if (r1 > 0.0f && r1 < limit) {
        root = r1;
        return true;
    }
    if (r2 > 0.0f && r2 < limit) {
        root = r2;
        return true;
    }
    return false;
}

} // namespace

bool CCollisionManager::CollideEllipsoidWithWorld(const vector3df& start, const vector3df& end, const vector3df& radii,
                                                  vector3df& outPosition, vector3df& outGroundNormal, bool& noGround,
                                                  bool gravity)
{
    m_sweeps = 0;
    // The comparison is exact, so even a tiny move goes through the full sweep.
    const bool still = start.X == end.X && start.Y == end.Y && start.Z == end.Z;
    if (still) {
        outPosition = end;
        noGround = false;
        if (!gravity)
            return true;
    }
    // All three radii must be nonzero, as this and the later Div calls divide by them.
    const vector3df inverseRadii(1.0f / radii.X, 1.0f / radii.Y, 1.0f / radii.Z);
    const vector3df move = end - start;
    const float length = move.getLength();

    // One gathering for both passes.
    const vector3df centre = start + move / 2.0f + vector3df(0.0f, 0.0f, radii.Z);
    // The box is centred on the middle of the path and reaches well past both ends. For a move of
    // 10 with a radius of 30 it extends 48 each way, where the path along its own axis needs 5 +
    // 30 = 35.
    const vector3df half(1.8f * length + radii.X, 1.8f * length + radii.Y, 1.8f * length + radii.Z);
    TransformCollisionTriangles(inverseRadii, aabbox3df(centre - half, centre + half));

    m_packet.foundCollision = false;
    m_packet.nearestDistance = FLT_MAX;
    m_packet.velocity = Div(move, radii);
    m_packet.normalizedVelocity = Unit(m_packet.velocity);
    // The sweep works with the centre of the sphere, so the feet are raised by one vertical
    // radius, which is exactly 1 after the division.
    m_packet.basePoint = Div(start + vector3df(0.0f, 0.0f, radii.Z), radii);
    m_packet.contactCount = 0;
    m_hitTriangles.clear();
    m_lastNormalValid = false;
    m_sweeps = 0;
    const vector3df startBase = m_packet.basePoint;

    if (!still) {
        CollideWithWorld(0);
        if (!m_hitTriangles.empty()) {
            // The last entry is the nearest contact of the last sweep that touched something. It
            // is scaled back to world space before the normal is taken, because unequal radii tilt
            // normals. This has to happen before GravityPass, which clears the list.
            m_lastNormal = FaceNormal(Scaled(m_hitTriangles.back(), radii));
            m_lastNormalValid = true;
            if ((m_packet.finalPosition - startBase).getLength() < 0.01f)
                SupportCorrection(radii, startBase);
        }
    } else {
        // GravityPass starts from finalPosition, which is otherwise only set by the sweep.
        m_packet.finalPosition = m_packet.basePoint;
    }

    if (gravity)
        GravityPass(radii, outGroundNormal);

    outPosition = Mul(m_packet.finalPosition, radii) - vector3df(0.0f, 0.0f, radii.Z);
    // GravityPass resets the count, so with gravity this tells only whether the drop met
    // something; without gravity it speaks of the move.
    noGround = m_packet.contactCount == 0;
    return true;
}

// A sphere that barely moved but sits sunk into the triangles it hit is lifted until its
// lowest point reaches their planes, by at most 20 world units in all.
void CCollisionManager::SupportCorrection(const vector3df& radii, const vector3df& /*startBase*/)
{
    const float budget = 20.0f / radii.Z;
    float total = 0.0f;
    const vector3df down(0.0f, 0.0f, -1.0f);
    for (const triangle3df& t : m_hitTriangles) {
        // Read again for each triangle, since an earlier one may already have shifted the
        // position.
        const vector3df p = m_packet.finalPosition;
        const vector3df q = p - vector3df(0.0f, 0.0f, 1.0f);
        const vector3df n = FaceNormal(t);
        // A vertical plane is never met by going straight down, and dividing by this value would
        // fail.
        const float nd = n.dotProduct(down);
        if (std::fabs(nd) <= 1e-6f)
            continue;
        const float dP = n.dotProduct(p) - n.dotProduct(t.pointA);
        const float dQ = n.dotProduct(q) - n.dotProduct(t.pointA);
        // This is where the vertical line through the centre crosses the plane; the three edge
        // tests that follow check that it falls within the triangle.
        const vector3df x = p + down * (-dP / nd);
        const bool inside = (t.pointB - t.pointA).crossProduct(x - t.pointA).dotProduct(
                                (t.pointB - t.pointA).crossProduct(t.pointC - t.pointA)) >= 0.0f &&
                            (t.pointC - t.pointB).crossProduct(x - t.pointB).dotProduct(
                                (t.pointC - t.pointB).crossProduct(t.pointA - t.pointB)) >= 0.0f &&
                            (t.pointA - t.pointC).crossProduct(x - t.pointC).dotProduct(
                                (t.pointA - t.pointC).crossProduct(t.pointB - t.pointC)) >= 0.0f;
        // The crossing must lie within one radius of both the centre and the lowest point, so
        // planes far above or below are left out.
        if (!inside || (x - p).getLengthSQ() > 1.0f || (x - q).getLengthSQ() > 1.0f)
            continue;
        // Opposite signs mean the plane runs between the centre and the lowest point. With the
        // centre 0.9 above a floor, dP is 0.9 and dQ is -0.1; c becomes -0.1 and subtracting it
        // raises the sphere by 0.1, so that it just rests on the floor.
        if (!(dP * dQ < 0.0f) || !(total < budget))
            continue;
        const float c = budget - dQ <= dQ ? budget - dQ : dQ;
        total += c;
        m_packet.finalPosition.Z -= c;
    }
}

void CCollisionManager::GravityPass(const vector3df& radii, vector3df& outGroundNormal)
{
    // A step of 16 ms gives 16 * -9.8 * 0.02 = -3.136 world units of drop; it is divided by the
    // vertical radius below.
    const float g = static_cast<float>(FrameStep()) * -9.8f * 0.02f;
    m_packet.foundCollision = false;
    m_packet.contactCount = 0;
    m_packet.nearestDistance = FLT_MAX;
    // The drop begins where the move ended, so finalPosition must be set before this pass. The
    // triangles gathered for the move are used again.
    m_packet.basePoint = m_packet.finalPosition;
    m_packet.velocity = vector3df(0.0f, 0.0f, g / radii.Z);
    m_packet.normalizedVelocity = Unit(m_packet.velocity);
    m_hitTriangles.clear();
    CollideWithWorld(0);
    vector3df best(0.0f, 0.0f, 0.0f);
    bool first = true;
    for (const triangle3df& t : m_hitTriangles) {
        const vector3df n = FaceNormal(Scaled(t, radii));
        // The flag is needed because a first normal that points downward would lose against the
        // initial zero vector.
        if (first || n.Z > best.Z)
            best = n;
        first = false;
    }
    if (m_hitTriangles.empty() || (best.X == 0.0f && best.Y == 0.0f && best.Z == 0.0f))
        best = vector3df(0.0f, 0.0f, 1.0f);
    outGroundNormal = best;
}

void CCollisionManager::TransformCollisionTriangles(const vector3df& inverseRadii, const aabbox3df& box)
{
    // The selection box is in world space while the stored triangles are in ellipsoid space, so
    // the list fits only the radii it was gathered with.
    m_gathered.clear();
    for (const std::unique_ptr<CCollisionZone>& zone : m_zones) {
        if (!zone->IsActive())
            continue;
        for (CCollisionComponent* component : zone->m_components) {
            if (!component->IsCollisionEnabled())
                continue;
            component->SelectColTris(box, m_candidates);
            for (int index : m_candidates)
                m_gathered.push_back(
                    Scaled(component->m_worldTriangles[static_cast<std::size_t>(index)], inverseRadii));
        }
    }
    CLevel::s_iDebugInfoCollTris = static_cast<int>(m_gathered.size());
}

void CCollisionManager::CollideWithWorld(int depth)
{
    SPacket& k = m_packet;
    // Sweeps run at depths 0 to 4. After that the sphere stays at the point it has reached and the
    // rest of the motion is dropped, which bounds the recursion in tight corners.
    if (depth >= kMaxSweeps) {
        k.finalPosition = k.basePoint;
        return;
    }
    ++m_sweeps;
    CollideWithTriangles();
    if (!k.foundCollision) {
        k.finalPosition = k.basePoint + k.velocity;
        return;
    }
    const vector3df destination = k.basePoint + k.velocity;
    vector3df newBase = k.basePoint;
    vector3df slidingNormal;
    // The sphere stops 0.05 short of the contact, and the contact point is pulled back by the same
    // amount so that their offset, and with it the sliding normal, stays true. From closer than
    // that the sphere does not advance at all in this sweep.
    if (k.nearestDistance >= kVeryClose) {
        newBase = k.basePoint + k.normalizedVelocity * (k.nearestDistance - kVeryClose);
        k.intersectionPoint -= k.normalizedVelocity * kVeryClose;
        slidingNormal = Unit(newBase - k.intersectionPoint);
    } else if (s_changeSlidingPlane) {
        slidingNormal = FaceNormal(k.collidedTriangle);
    } else {
        slidingNormal = Unit(newBase - k.intersectionPoint);
    }
    // Removes the part of the remaining motion that goes into the sliding plane. With base (0, 0,
    // 3), velocity (3, 0, -4) and a floor at z 0, newBase is (1.47, 0, 1.04) and the shifted
    // contact (1.47, 0, 0.04). The destination (3, 0, -1) moves up to (3, 0, 0.04), which leaves
    // (1.53, 0, 0) to slide.
    const float along = (destination - k.intersectionPoint).dotProduct(slidingNormal);
    const vector3df newDestination = destination - slidingNormal * along;
    const vector3df newVelocity = newDestination - k.intersectionPoint;
    if (newVelocity.getLength() < kVeryClose) {
        k.finalPosition = newBase;
        return;
    }
    k.basePoint = newBase;
    k.velocity = newVelocity;
    k.normalizedVelocity = Unit(newVelocity);
    // Both values must be reset before the next sweep, or the old, nearer contact would hide the
    // new ones. The contact count and m_hitTriangles are kept, as they cover the whole pass.
    k.foundCollision = false;
    k.nearestDistance = FLT_MAX;
    CollideWithWorld(depth + 1);
}

void CCollisionManager::CollideWithTriangles()
{
    SPacket& k = m_packet;
    const vector3df& base = k.basePoint;
    const vector3df& velocity = k.velocity;
    const float velocitySQ = velocity.getLengthSQ();
    for (const triangle3df& tri : m_gathered) {
        const vector3df n = FaceNormal(tri);
        // Only triangles facing the motion count. The small threshold also drops those the sphere
        // slides along, so the plane just slid onto does not stop the next sweep.
        if (!(n.dotProduct(k.normalizedVelocity) <= -0.005f))
            continue;
        const float sd = n.dotProduct(base) - n.dotProduct(tri.pointA);
        const float nv = n.dotProduct(velocity);
        float t0 = 0.0f;
        float t = 1.0f;
        bool embedded = false;
        if (std::fabs(nv) <= 1e-6f) {
            // The sphere hardly moves relative to the plane, so no touch times can be computed. If
            // it does not reach the plane the triangle is done, otherwise only vertices and edges
            // are tested.
            if (std::fabs(sd) >= 1.0f)
                continue;
            embedded = true;
        } else {
            // These are the times at which the centre is one radius from the plane on either side.
            // For sd 3 and nv -4 they are 1 and 0.5; after the swap the sphere first touches at
            // 0.5, with its centre at 3 - 2 = 1.
            t0 = (-1.0f - sd) / nv;
            float t1 = (1.0f - sd) / nv;
            if (t0 > t1)
                std::swap(t0, t1);
            if (t0 > 1.0f || t1 < 0.0f)
                continue;
            // A sphere already cutting the plane has a negative first time; it counts as touching
            // at once.
            t0 = std::min(1.0f, std::max(0.0f, t0));
        }
        bool found = false;
        vector3df contact;
        if (!embedded) {
            // The sphere's point nearest the plane, taken at the time of first touch. If it lies
            // within the triangle nothing on the triangle can be met earlier, so vertices and
            // edges are skipped.
            const vector3df planePoint = base - n + velocity * t0;
            if (PointInTriangle(planePoint, tri)) {
                found = true;
                t = t0;
                contact = planePoint;
            }
        }
        if (!found) {
            // Vertices: the first that gives a root ends the vertex sweep.
            for (const vector3df* p : {&tri.pointA, &tri.pointB, &tri.pointC}) {
                const float qb = 2.0f * velocity.dotProduct(base - *p);
                // The root is the time when the distance from centre to vertex equals the radius
                // 1. A vertex 3 ahead with a velocity of 4 gives 0.5.
                const float qc = (*p - base).getLengthSQ() - 1.0f;
                float root = 0.0f;
                if (velocitySQ > 0.0f && LowestRoot(velocitySQ, qb, qc, 1.0f, 0.0f, root)) {
                    t = root;
                    found = true;
                    contact = *p;
                    break;
                }
            }
            // Edges: a later edge can only improve on an earlier contact.
            const vector3df* ends[3][2] = {{&tri.pointA, &tri.pointB}, {&tri.pointB, &tri.pointC},
                                           {&tri.pointC, &tri.pointA}};
            for (const auto& edge : ends) {
                const vector3df e = *edge[1] - *edge[0];
                const vector3df w = *edge[0] - base;
                const float ee = e.getLengthSQ();
                // An edge without length would cause a division by zero below; its endpoints have
                // been tested as vertices.
                if (ee == 0.0f)
                    continue;
                const float ev = e.dotProduct(velocity);
                const float ew = e.dotProduct(w);
                const float qa = ee * -velocitySQ + ev * ev;
                const float qb = ee * 2.0f * velocity.dotProduct(w) - 2.0f * ev * ew;
                const float qc = ee * (1.0f - w.getLengthSQ()) + ew * ew;
                float root = 0.0f;
                // Passing t as the limit accepts only roots earlier than the contact found so far,
                // or than the end of the move if there is none.
                if (LowestRoot(qa, qb, qc, t, 1e-6f * ee * velocitySQ, root)) {
                    // The root holds for the endless line, so f tells where on the edge the
                    // contact lies. For an edge from (0, 0, 0) to (0, 4, 0), base (-3, 1, 0) and
                    // velocity (4, 0, 0), the root is 0.5 and f is 4 / 16 = 0.25, which gives the
                    // contact (0, 1, 0).
                    const float f = (ev * root - ew) / ee;
                    if (f >= 0.0f && f <= 1.0f) {
                        t = root;
                        found = true;
                        contact = *edge[0] + e * f;
                    }
                }
            }
        }
        if (!found)
            continue;
        const float distance = t * velocity.getLength();
        // Only a contact nearer than the best so far is recorded, so the count and m_hitTriangles
        // hold the successive improvements and not every triangle touched. On a tie the earlier
        // triangle stays.
        if (!k.foundCollision || distance < k.nearestDistance) {
            k.nearestDistance = distance;
            k.intersectionPoint = contact;
            k.foundCollision = true;
            k.collidedTriangle = tri;
            ++k.contactCount;
            m_hitTriangles.push_back(tri);
        }
    }
}
