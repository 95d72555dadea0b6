// CNavCurvePath: a navigation path handed out as a smooth curve: between two corner points of
// the minimal move paths (joined across portals) it gives samples of a cubic Hermite segment,
// about `sampleDensity` per unit of length (at most 65,536 per segment), each put on the current zone's mesh. It can be
// re-planned toward a moving target without a jump while the segment under way stays the
// same. Used by the fire-trail enemy. Main thread only.
#pragma once

#include "game/collision/CNavPath.h"

class CNavCurvePath : public CNavPath
{
public:
    CNavCurvePath(float sampleDensity, float tangentScale);
    ~CNavCurvePath() override = default;

    bool GetNextPoint(vantry::core::vector3df& out) override;
    // Starts a new curve leaving fromPos in `direction`.
    bool Set(const vantry::core::vector3df& direction, CZone* fromZone, const vantry::core::vector3df& fromPos,
             CZone* toZone, const vantry::core::vector3df& toPos, bool closestEnd);
    // Rebuilds only the points and their zones; the curve under way is left alone.
    bool Set(CZone* fromZone, const vantry::core::vector3df& fromPos, CZone* toZone,
             const vantry::core::vector3df& toPos, bool closestEnd);
    // Re-plans toward a new destination; false (an empty path) when no path is found.
    bool Update(CZone* toZone, const vantry::core::vector3df& toPos);

    const std::vector<CZone*>& GetZones() const { return m_zones; }
    float GetT() const { return m_t; }
    float GetStep() const { return m_step; }

private:
    bool AppendLeg(CZone* zone, const vantry::core::vector3df& from, const vantry::core::vector3df& to, bool closestEnd);

    float m_sampleDensity = 0.0f;
    float m_tangentScale = 0.0f;
    bool m_closestEnd = false;
    std::vector<CZone*> m_zones;
    vantry::core::vector3df m_startDirection{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_previousPoint{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_lastStep{0.0f, 0.0f, 0.0f};
    float m_t = 1.0f;
    float m_step = 0.0f;
    CZone* m_currentZone = nullptr;
    vantry::core::vector3df m_p0{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_p1{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_t0{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_t1{0.0f, 0.0f, 0.0f};
    short m_cellHint = -1;
};
