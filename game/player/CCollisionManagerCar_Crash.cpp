// The crash-mesh test: a tumbling car's full box, tilted by all three of its angles, against
// every wall and floor triangle around it, pushed out along each triangle's normal in 3D.
#include "game/player/CCollisionManagerCar.h"

#include <algorithm>
#include <cmath>

using vantry::core::aabbox3df;
using vantry::core::matrix4;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

// The comparisons include equality, so the box of a flat, axis-aligned triangle, which has no
// thickness, can still overlap.
bool CrashBoxesOverlap(const aabbox3df& a, const aabbox3df& b)
{
    return a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.Y <= b.MaxEdge.Y &&
           a.MaxEdge.Y >= b.MinEdge.Y && a.MinEdge.Z <= b.MaxEdge.Z && a.MaxEdge.Z >= b.MinEdge.Z;
}

} // namespace

bool CCollisionManagerCar::UpdateCrashCollisions(CCollidable& body, CCollisionResult& result, bool /*unused*/)
{
    body.ComputeCollisionBody();
    const aabbox3df box = body.m_box;
    int wallCount = 0;
    int floorCount = 0;
    // Both gathers use the box at entry, so the wall pushes below do not change which floor
    // triangles are tested.
    GetWallCollisionTriangles(m_wallTriangles, WALL_CAPACITY, wallCount, box, nullptr);
    GetFloorCollisionTriangles(m_floorSections, FLOOR_CAPACITY, floorCount, box, nullptr);
    triangle3df floors[FLOOR_CAPACITY];
    // The count may exceed what was copied, so it is clamped before it indexes the arrays.
    const int floorsUsed = std::min(floorCount, FLOOR_CAPACITY);
    for (int i = 0; i < floorsUsed; ++i)
        floors[i] = m_floorSections[i].m_triangle;
    const bool walls = TestMesh(m_wallTriangles, std::min(wallCount, WALL_CAPACITY), body, result, true);
    // The floors are tested from the position the walls left. This call starts its own result, so
    // when both meshes are hit, the floor's point and normal replace the wall's.
    const bool ground = TestMesh(floors, floorsUsed, body, result, true);
    return walls || ground;
}

bool CCollisionManagerCar::TestMesh(const triangle3df* triangles, int count, CCollidable& body,
                                    CCollisionResult& result, bool apply)
{
    body.ComputeCollisionBody();
    // The frame of the body at entry; it stays for the whole array, also after pushes.
    const vector3df origin = body.m_position;
    matrix4 R;
    R.setRotationRadians(-body.m_rotation);
    matrix4 Rinv;
    R.getInverse(Rinv);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const triangle3df& t = triangles[i];
        triangle3df local;
        // rotateVect turns without translating, so the origin is subtracted first; on the way back
        // it is added after the turn.
        R.rotateVect(local.pointA, t.pointA - origin);
        R.rotateVect(local.pointB, t.pointB - origin);
        R.rotateVect(local.pointC, t.pointC - origin);
        vector3df contact, push;
        if (!CheckAxisAlignedBoxWithTriangle3D(body, local, contact, push))
            continue;
        vector3df back;
        Rinv.rotateVect(back, contact);
        back += origin;
        // Left unnormalised: its length is twice the triangle's area, so large triangles weigh
        // more in the summed normal.
        const vector3df normal = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
        if (!any) {
            result.m_point = back;
            result.m_normal = normal;
        } else {
            // A running average in which the latest contact counts for half: contacts at 0, 4 and
            // 8 give 2, then 5.
            result.m_point = (result.m_point + back) * 0.5f;
            result.m_normal += normal;
        }
        vector3df turned;
        Rinv.rotateVect(turned, push);
        // Because the frame stays fixed, each push is measured from the entry position and they
        // add up. Without apply the result is still filled but the body stays put.
        if (apply) {
            body.m_flags |= CCollidable::DIRTY_MOVED;
            body.m_position += turned;
            body.ComputeCollisionBody();
        }
        any = true;
    }
    return any;
}

bool CCollisionManagerCar::CheckAxisAlignedBoxWithTriangle3D(const CCollidable& body, const triangle3df& t,
                                                             vector3df& contact, vector3df& push)
{
    const float h = body.m_height;
    // The box stands on the body's origin, with y from 0 to the height. repair() swaps any pair of
    // edges that came out reversed.
    aabbox3df box(-body.m_sidePos, 0.0f, -body.m_back, body.m_sideNeg, h, body.m_front);
    box.repair();
    aabbox3df tbox(t.pointA);
    tbox.addInternalPoint(t.pointB);
    tbox.addInternalPoint(t.pointC);
    if (!CrashBoxesOverlap(tbox, box))
        return false;
    contact.set(0.0f, 0.0f, 0.0f);
    push.set(0.0f, 0.0f, 0.0f);
    const vector3df big = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
    vector3df n = big;
    if (n.getLengthSQ() != 0.0f)
        n.normalize();
    const float sp = body.m_sidePos, sn = body.m_sideNeg, bk = body.m_back, fr = body.m_front;
    // The four space diagonals, each from a rear corner to the opposite front corner. A triangle
    // counts as hit where one of them crosses it.
    const vector3df starts[4] = {vector3df(-sp, 0, -bk), vector3df(sn, 0, -bk), vector3df(-sp, h, -bk),
                                 vector3df(sn, h, -bk)};
    const vector3df ends[4] = {vector3df(sn, h, fr), vector3df(-sp, h, fr), vector3df(sn, 0, fr),
                               vector3df(-sp, 0, fr)};
    bool hit = false;
    for (int i = 0; i < 4; ++i) {
        vector3df q;
        if (!SegmentMeetsTriangle(t, n, starts[i], ends[i], q))
            continue;
        // Picks the end behind the face and measures how far it must travel along n to reach the
        // plane. For a floor at y = 10 facing up and a diagonal rising from y = 0, the start is
        // behind and the push is 10 upwards.
        const vector3df& e = (q - starts[i]).dotProduct(big) > 0.0f ? starts[i] : ends[i];
        const vector3df p = n * (q - e).dotProduct(n);
        // The longest push wins. An end exactly on the plane gives a zero push, so the call can
        // report a hit with contact and push both still zero.
        if (p.getLengthSQ() > push.getLengthSQ()) {
            push = p;
            contact = q;
        }
        hit = true;
    }
    return hit;
}
