// CZonePortal: the opening through which two zones touch. Scripts open and close portals
// (sight and paths pass only open ones). Geometrically a portal is a rectangle in a plane: a
// moving object whose step crosses the plane inside the rectangle passes from one of its zones
// into the other. Owned by the zones manager.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"

class CZone;
class CZonesManager;

class CZonePortal
{
public:
    explicit CZonePortal(int id = 0) : m_id(id) {}

    // The zone on the other side of the portal seen from `from`, or null when the portal does
    // not join `from`.
    CZone* GetOtherZone(const CZone* from) const
    {
        return from == m_zoneA ? m_zoneB : (from == m_zoneB ? m_zoneA : nullptr);
    }
    // True when the segment's ends lie on different sides of the portal's plane (a point on the
    // plane counts as the negative side) and it crosses the plane inside the portal's box.
    bool IsCrossedBy(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;

    // The crossing segment paths aim through: from the waypoint named first to the one named
    // second, or from the third corner to the fourth when either waypoint is missing. Also
    // sets the centre (the mean of the corners).
    void InitCrossing(const CZonesManager& zones);
    const vantry::core::vector3df& GetCentre() const { return m_centre; }

    int m_id = 0;
    bool m_enabled = true;
    // The record's flag after its two zone ids; paths cross only portals with both flags set.
    bool m_secondFlag = true;
    vantry::core::vector3df m_corners[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                                            {0.0f, 0.0f, 0.0f}};
    vantry::core::vector3df m_centre{0.0f, 0.0f, 0.0f};
    int m_wayPointIds[2] = {-1, -1};
    vantry::core::vector3df m_crossStart{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_crossEnd{0.0f, 0.0f, 0.0f};
    CZone* m_zoneA = nullptr;
    CZone* m_zoneB = nullptr;
    // The plane: points p with m_normal . p == m_distance.
    vantry::core::vector3df m_normal{0.0f, 1.0f, 0.0f};
    float m_distance = 0.0f;
    // The rectangle's bounds (slightly thick across the plane).
    vantry::core::aabbox3df m_box{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
