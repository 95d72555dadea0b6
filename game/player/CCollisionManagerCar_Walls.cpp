// Vehicle wall tests: the look-ahead segment (TestWallRay), the footprint of a body against the
// walls around it in the body's yaw frame (TestWallHybrid), and the unused last-move tests.
// A stored triangle (a, b, c) faces the side of N = (c - a) x (b - a).
#include "game/player/CCollisionManagerCar.h"

#include <algorithm>
#include <cmath>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::matrix4;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

// The length is twice the triangle's area. Callers use this raw vector for signs and sums, and
// normalise it where they need distances.
vector3df WallFaceNormal(const triangle3df& t)
{
    return (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
}

vector3df WallNormalised(vector3df v)
{
    if (v.getLengthSQ() != 0.0f)
        v.normalize();
    return v;
}

// Touching boxes overlap, which lets through the box of an axis-aligned wall that has no
// thickness.
bool WallBoxesOverlap(const aabbox3df& a, const aabbox3df& b)
{
    return a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.Y <= b.MaxEdge.Y &&
           a.MaxEdge.Y >= b.MinEdge.Y && a.MinEdge.Z <= b.MaxEdge.Z && a.MaxEdge.Z >= b.MinEdge.Z;
}

aabbox3df WallTriangleBox(const triangle3df& t)
{
    aabbox3df box(t.pointA);
    box.addInternalPoint(t.pointB);
    box.addInternalPoint(t.pointC);
    return box;
}

} // namespace

bool CCollisionManagerCar::SegmentMeetsTriangle(const triangle3df& t, const vector3df& n, const vector3df& start,
                                                const vector3df& end, vector3df& q)
{
    const vector3df d = end - start;
    const float nd = n.dotProduct(d);
    // nd is the segment's travel along the normal. It is 0 for a parallel segment, for one of no
    // length and for a degenerate triangle with a zero normal, so this also guards the division
    // below.
    if (std::fabs(nd) <= 1e-6f)
        return false;
    // The fraction of the segment at which the plane is met: from x = 0 to 10 with the plane at x
    // = 4, s is 0.4. It is not clamped here, and q is written even if a later check fails.
    const float s = (n.dotProduct(t.pointA) - n.dotProduct(start)) / nd;
    q = start + d * s;
    if (!t.isPointInside(q))
        return false;
    const float lengthSQ = d.getLengthSQ();
    // A point on the line but past one end is farther from the other end than the segment is long.
    // With length 10 and s = 1.2, q is 12 from the start, and 144 > 100 refuses it.
    return (q - start).getLengthSQ() <= lengthSQ && (q - end).getLengthSQ() <= lengthSQ;
}

bool CCollisionManagerCar::TestWallRay(const line3df& segment, CCollisionResult& result)
{
    int count = 0;
    GetWallCollisionTriangles(m_wallTriangles, WALL_CAPACITY, count, segment, nullptr);
    const int n = std::min(count, WALL_CAPACITY);
    // The first front-facing hit in the order the world returned the triangles is taken, not the
    // nearest one. On a miss the result is left as it was.
    for (int i = 0; i < n; ++i) {
        const triangle3df& t = m_wallTriangles[i];
        const vector3df big = WallFaceNormal(t);
        const vector3df unit = WallNormalised(big);
        vector3df q;
        if (!SegmentMeetsTriangle(t, unit, segment.start, segment.end, q))
            continue;
        if ((q - segment.start).dotProduct(big) > 0.0f)
            continue;  // reached from behind
        result.m_point = q;
        result.m_normal = unit;
        // How far the segment's end has gone past the plane. For a wall at x = 4 facing -x and an
        // end at x = 10, k is 6 and the correction is -6 in x, which brings the end back to the
        // wall. The vertical part is dropped.
        const float k = (q - segment.end).dotProduct(unit);
        result.m_correction.set(unit.X * k, 0.0f, unit.Z * k);
        return true;
    }
    return false;
}

bool CCollisionManagerCar::TestWallRay(const vector3df& start, const vector3df& end, vector3df& point,
                                       vector3df& normal)
{
    int count = 0;
    GetWallCollisionTriangles(m_wallTriangles, WALL_CAPACITY, count, line3df(start, end), nullptr);
    const int n = std::min(count, WALL_CAPACITY);
    bool hit = false;
    float bestSQ = 0.0f;
    for (int i = 0; i < n; ++i) {
        const triangle3df& t = m_wallTriangles[i];
        const vector3df big = WallFaceNormal(t);
        vector3df q;
        if (!SegmentMeetsTriangle(t, WallNormalised(big), start, end, q))
            continue;
        const float dSQ = (q - start).getLengthSQ();
        // Unlike the other overload this keeps the hit nearest to the start, accepts faces from
        // either side and returns the normal unnormalised. The outputs are untouched when nothing
        // is hit.
        if (!hit || dSQ < bestSQ) {
            hit = true;
            bestSQ = dSQ;
            point = q;
            normal = big;
        }
    }
    return hit;
}

// The triangle must already be in the body's yaw frame, because the box is built around the origin
// along the axes. If the boxes miss, contact and push are not written.
bool CCollisionManagerCar::CheckAxisAlignedBoxWithTriangle(const CCollidable& body, const triangle3df& t,
                                                           vector3df& contact, vector3df& push)
{
    const float h = body.m_height;
    aabbox3df box(-body.m_sidePos, 0.0f, -body.m_back, body.m_sideNeg, h, body.m_front);
    box.repair();
    if (!WallBoxesOverlap(WallTriangleBox(t), box))
        return false;
    contact.set(0.0f, 0.0f, 0.0f);
    push.set(0.0f, 0.0f, 0.0f);
    const vector3df big = WallFaceNormal(t);
    const vector3df n = WallNormalised(big);
    // The two diagonals of the footprint at half the body's height, so a triangle that does not
    // reach that height there is no hit.
    const vector3df starts[2] = {vector3df(-body.m_sidePos, h / 2, -body.m_back),
                                 vector3df(body.m_sideNeg, h / 2, -body.m_back)};
    const vector3df ends[2] = {vector3df(body.m_sideNeg, h / 2, body.m_front),
                               vector3df(-body.m_sidePos, h / 2, body.m_front)};
    bool hit = false;
    for (int i = 0; i < 2; ++i) {
        vector3df q;
        if (!SegmentMeetsTriangle(t, n, starts[i], ends[i], q))
            continue;
        hit = true;
        // The end behind the face is the one to bring back to the plane; k is its distance along
        // n.
        const vector3df& e = (q - starts[i]).dotProduct(big) > 0.0f ? starts[i] : ends[i];
        const float k = (q - e).dotProduct(n);
        // The push is flattened before the lengths are compared, so a sloping wall counts by its
        // horizontal part and cannot lift the body.
        const vector3df p(n.X * k, 0.0f, n.Z * k);
        if (p.getLengthSQ() > push.getLengthSQ()) {
            push = p;
            contact = q;
        }
    }
    return hit;
}

bool CCollisionManagerCar::TestWallHybrid(CCollidable& body, CCollisionResult& result, bool /*unused*/)
{
    body.ComputeCollisionBody();
    // The body's yaw frame: translate by -position, then turn by -yaw.
    matrix4 R;
    R.setRotationRadians(vector3df(0.0f, -body.m_rotation.Y, 0.0f));
    matrix4 Rinv;
    R.getInverse(Rinv);
    int count = 0;
    // The triangles are gathered once, for the box at entry; the pushes in the loop do not fetch
    // new ones.
    GetWallCollisionTriangles(m_wallTriangles, WALL_CAPACITY, count, body.m_box, nullptr);
    const int n = std::min(count, WALL_CAPACITY);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const triangle3df& world = m_wallTriangles[i];
        // A face the body stands behind and moves away from is the far side of a wall the body
        // has run into (a thin wall whose two faces its box reaches in one step): pushed out
        // along that face's normal, the body would go on through the wall. The near face
        // pushes it back.
        const vector3df facing = WallFaceNormal(world);
        // Both conditions must hold. A body with no displacement skips nothing, since the first
        // product is then 0.
        if (facing.dotProduct(body.m_displacement) > 0.0f && facing.dotProduct(body.m_position - world.pointA) < 0.0f)
            continue;
        triangle3df local;
        // The position is read afresh for each triangle, so a later one sees what depth the
        // earlier pushes left. Two triangles of the same flat wall therefore do not each add the
        // full push.
        R.rotateVect(local.pointA, world.pointA - body.m_position);
        R.rotateVect(local.pointB, world.pointB - body.m_position);
        R.rotateVect(local.pointC, world.pointC - body.m_position);
        vector3df contact, push;
        if (!CheckAxisAlignedBoxWithTriangle(body, local, contact, push))
            continue;
        // Back to the vehicle frame: undo the turn, then the translation.
        vector3df back;
        Rinv.rotateVect(back, contact);
        back += body.m_position;
        if (!any) {
            result.m_point = back;
            result.m_normal = WallFaceNormal(world);
        } else {
            // The point is a running average weighted towards the latest contact, and the normal
            // is a sum weighted by area, not a unit vector.
            result.m_point = (result.m_point + back) * 0.5f;
            result.m_normal += WallFaceNormal(world);
        }
        any = true;
        body.m_flags |= CCollidable::DIRTY_MOVED;
        vector3df turned;
        Rinv.rotateVect(turned, push);
        // The push has no height and the turn is about y, so the body keeps its height. The body
        // is moved on every hit; a caller that wants just a trial must save and restore the
        // position, as CollideCars does.
        body.m_position += turned;
        body.ComputeCollisionBody();
    }
    return any;
}

bool CCollisionManagerCar::TestWallWithBox(CCollidable& body, CCollisionResult& result, bool apply)
{
    body.ComputeCollisionBody();
    // With no horizontal displacement u is zero, start and end coincide, and SegmentMeetsTriangle
    // refuses the segment.
    const vector3df u = WallNormalised(vector3df(body.m_displacement.X, 0.0f, body.m_displacement.Z));
    const vector3df& p = body.m_position;
    const float h = body.m_height;
    const float r = body.m_radius;
    // The segment runs at half height from where the body stood before its displacement to one
    // radius ahead of where it is now, so a wall crossed during the step is met too.
    const vector3df start(p.X - body.m_displacement.X, p.Y + h / 2, p.Z - body.m_displacement.Z);
    const vector3df end(p.X + r * u.X, p.Y + h / 2, p.Z + r * u.Z);
    if (!TestWallRay(start, end, result.m_point, result.m_normal))
        return false;
    if (apply) {
        const float s = (result.m_point - start).getLength();
        body.m_displacement.set(0.0f, 0.0f, 0.0f);
        body.m_flags |= CCollidable::DIRTY_MOVED | CCollidable::DIRTY_SNAP_PREVIOUS;
        body.m_position -= u * (r - s);
    }
    return true;
}

bool CCollisionManagerCar::TestWallWithRadius(CCollidable& body, CCollisionResult& result, bool apply)
{
    // No separate test is needed, as TestWallWithBox already takes its reach from the radius.
    return TestWallWithBox(body, result, apply);
}
