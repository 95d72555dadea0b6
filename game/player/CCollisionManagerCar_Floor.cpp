// Vehicle floor probes: a vertical segment through each probe point, moved to the height where
// the vertical line meets the floor triangle the collision world finds along it.
#include "game/player/CCollisionManagerCar.h"

#include "game/player/CCarPhysicsComponent.h"

#include <algorithm>
#include <cmath>

using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

bool CCollisionManagerCar::TestFloorRay(vector3df& p, float above, float below, bool setHeight,
                                        TriangleSection* section, bool highest)
{
    const vector3df start(p.X, std::min(p.Y + above, m_maxHeight), p.Z);
    const vector3df end(p.X, std::max(p.Y - below, m_minHeight), p.Z);
    int count = 0;
    GetFloorCollisionTriangles(m_floorSections, FLOOR_CAPACITY, count, line3df(start, end), nullptr);
    if (!setHeight)
        return count > 0;
    if (count == 0) {
        p.Y = end.Y;
        return false;
    }
    float best = highest ? end.Y : start.Y;
    const TriangleSection* chosen = nullptr;
    const int n = std::min(count, FLOOR_CAPACITY);
    for (int i = 0; i < n; ++i) {
        // The face normal (c - a) x (b - a), normalised unless the triangle is degenerate.
        const triangle3df& t = m_floorSections[i].m_triangle;
        vector3df normal = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
        if (normal.getLengthSQ() != 0.0f)
            normal.normalize();
        vector3df q;
        if (!SegmentMeetsTriangle(t, normal, start, end, q))
            continue;
        if (highest ? q.Y > best : q.Y < best) {
            best = q.Y;
            chosen = &m_floorSections[i];
        }
    }
    if (section != nullptr && chosen != nullptr)
        *section = *chosen;
    p.Y = best;
    return count > 0;
}

bool CCollisionManagerCar::TestFloorWithContactPoints(CCollidable& body, bool setHeights, bool far, bool lowest)
{
    body.ComputeCollisionBody();
    // A near search looks five metres over the probes and a hundred under them, in the
    // level's unit: in a level in metres, five hundred units over would find the top of any
    // wall the car stands against.
    const float metre = CCarPhysicsComponent::LevelUnitsPerMetre();
    const float above = far ? 100000.0f : 5.0f * metre;
    const float below = far ? 100000.0f : 100.0f * metre;
    const bool set = setHeights || far;
    TriangleSection shared;
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        vector3df probe = body.m_floorPoints[i];
        const bool hit = TestFloorRay(probe, above, below, set, &shared, !lowest);
        found = hit || found;
        body.m_floorSurface[i] = shared.m_surface;
        body.m_floorVector[i] = shared.m_vector;
        // A far search (placing a car on the ground) that meets no floor leaves the point
        // where it was: a car placed while its zone's floor is not in the world yet would
        // otherwise be put at the bottom of the world and never find the floor again.
        if (set && (hit || !far))
            body.m_floorPoints[i].Y = probe.Y;
    }
    return found;
}

bool CCollisionManagerCar::TestFloorWithRadius(CCollidable& body, bool setHeight)
{
    body.ComputeCollisionBody();
    return TestFloorRay(body.m_position, body.m_radius, body.m_radius, setHeight, nullptr, true);
}
