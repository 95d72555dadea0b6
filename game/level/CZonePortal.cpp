#include "game/level/CZonePortal.h"

bool CZonePortal::IsCrossedBy(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    const float a = m_normal.dotProduct(from) - m_distance;
    const float b = m_normal.dotProduct(to) - m_distance;
    // Both strictly on one side: no crossing. Starting on the plane counts as not crossing
    // again, so an object resting on a portal does not flip zones every frame.
    if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f) || a == 0.0f)
        return false;
    const float t = a / (a - b);
    const vantry::core::vector3df hit = from + (to - from) * t;
    return m_box.isPointInside(hit);
}
