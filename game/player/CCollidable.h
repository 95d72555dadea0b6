// CCollidable: a vehicle's oriented collision box in the vehicle frame (y up): a position, three
// Euler angles (radians) and extents, from which it derives on demand its unit axes, a bounding
// box, an enclosing radius, four footprint corners (contact points, at the height of the
// position), the previous corners and four floor-probe points. Changes only set dirty bits;
// ComputeCollisionBody brings the derived fields up to date, so a query on an unchanged body
// costs one flag test. Lives inside a rigid body (PhysicObject); main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "game/player/CCollisionResult.h"

#include <cstdint>

class CCollidable
{
public:
    // Dirty bits of m_flags.
    static constexpr std::uint32_t DIRTY_BOX = 0x01;      // bounding box and radius
    static constexpr std::uint32_t DIRTY_CONTACTS = 0x02; // contact points
    static constexpr std::uint32_t DIRTY_MOVED = 0x04;    // box and contact points
    static constexpr std::uint32_t DIRTY_ROTATED = 0x08;  // axes, box and contact points
    static constexpr std::uint32_t DIRTY_SNAP_PREVIOUS = 0x10; // previous corners take the new ones

    CCollidable();
    virtual ~CCollidable() = default;

    // Recomputes what m_flags asks for, then clears it.
    void ComputeCollisionBody();
    // Index (0 to 3) of the contact point nearest to p; the lower index on equal distances.
    // Reads the contact points as they are (no recomputation).
    int GetClosestContactPoint(const vantry::core::vector3df& p) const;

    std::uint32_t m_flags = 0xFFFF;
    vantry::core::aabbox3df m_box;
    float m_radius = 0.0f;
    float m_front = 0.0f;
    float m_back = 0.0f;
    float m_sidePos = 0.0f;
    float m_sideNeg = 0.0f;
    float m_height = 0.0f;
    float m_probeFront = 0.0f;
    float m_probeBack = 0.0f;
    float m_probeSidePos = 0.0f;
    float m_probeSideNeg = 0.0f;
    vantry::core::vector3df m_position;
    vantry::core::vector3df m_rotation;
    vantry::core::vector3df m_displacement;
    vantry::core::vector3df m_forward;
    vantry::core::vector3df m_side;
    vantry::core::vector3df m_up;
    vantry::core::vector3df m_contactPoints[4];
    vantry::core::vector3df m_prevContactPoints[4];
    vantry::core::vector3df m_floorPoints[4];
    int m_floorSurface[4] = {0, 0, 0, 0};
    vantry::core::vector3df m_floorVector[4];
    CCollisionResult m_lookAheadHit;

private:
    void ComputeAxes();
    void ComputeBox();
    void ComputeContactPoints();
};
