#include "game/level/CZonePortal.h"

#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"

bool CZonePortal::IsCrossedBy(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    const float a = m_normal.dotProduct(from) - m_distance;
    const float b = m_normal.dotProduct(to) - m_distance;
    // A point on the plane counts as lying on its negative side, so a step crosses only when
    // its ends lie on different sides: an object that touches the plane and goes back keeps
    // its zone, and one resting on the plane does not flip zones every frame.
    if ((a > 0.0f) == (b > 0.0f))
        return false;
    const float t = a / (a - b);
    const vantry::core::vector3df hit = from + (to - from) * t;
    return m_box.isPointInside(hit);
}

void CZonePortal::InitCrossing(const CZonesManager& zones)
{
    m_centre = (m_corners[0] + m_corners[1] + m_corners[2] + m_corners[3]) / 4.0f;
    const CWayPointObject* first = zones.FindWayPoint(m_wayPointIds[0]);
    const CWayPointObject* second = zones.FindWayPoint(m_wayPointIds[1]);
    if (first && second) {
        m_crossStart.set(first->m_position[0], first->m_position[1], first->m_position[2]);
        m_crossEnd.set(second->m_position[0], second->m_position[1], second->m_position[2]);
    } else {
        m_crossStart = m_corners[2];
        m_crossEnd = m_corners[3];
    }
}
