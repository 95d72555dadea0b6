// CNavPath: a path of points an agent walks one after another, possibly through several
// zones. Set chooses the chain of open portals (a depth-first search over the zone graph,
// cheapest sum of squared leg lengths; bounded, see GetZonesPath), then asks each zone's
// navigation mesh for the move path to the next portal and finally to the destination. The
// agent consumes points with GetNextPoint; the path keeps the index of the point being walked
// to and of the point the current leg started from. Owned by car AI and NPC motion.
// Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <vector>

class CZone;
class CZonePortal;

class CNavPath
{
public:
    // Portal sequences tried by one zone search at most: a level with many portals cannot make
    // the search run for ever (zones are few, so real levels stay far below it).
    static constexpr int MAX_SEARCH_STEPS = 100000;

    CNavPath() = default;
    virtual ~CNavPath() = default;

    // Advances both indices; the point at the new current index, or false (out untouched)
    // past the end.
    virtual bool GetNextPoint(vantry::core::vector3df& out);

    int GetCrtPathIndex() const { return m_current; }
    void SetCrtPathIndex(int index);
    // The point the agent last passed (the leg start). Out of range (index 0, an empty path):
    // the first point, or the origin for an empty path.
    const vantry::core::vector3df& GetCrtPoint() const;
    bool IsCrtLastPoint() const;
    // The first and last point; the origin for an empty path.
    const vantry::core::vector3df& GetStart() const;
    const vantry::core::vector3df& GetDestination() const;
    float GetLength() const;
    float GetRemainingLength() const;
    void AddPoint(const vantry::core::vector3df& point) { m_points.push_back(point); }
    void ClearPath();
    const std::vector<vantry::core::vector3df>& GetPoints() const { return m_points; }

    // The portal chain from one zone to another and its cost (the largest float when none).
    static float GetZonesPath(CZone* fromZone, const vantry::core::vector3df& fromPos, CZone* toZone,
                              const vantry::core::vector3df& toPos, std::vector<CZonePortal*>& chain);
    static float GetZonesPath(CZone* fromZone, const vantry::core::vector3df& fromPos, CZone* toZone,
                              const vantry::core::vector3df& toPos, std::vector<CZonePortal*>& visited,
                              std::vector<CZonePortal*>& chain);
    // Rebuilds the path; an empty path and false on any failure.
    bool Set(CZone* fromZone, const vantry::core::vector3df& fromPos, CZone* toZone,
             const vantry::core::vector3df& toPos, bool closestEnd);

    // A portal that paths may cross: both flags set.
    static bool IsOpen(const CZonePortal* portal);
    // The portal's zone on the far side from `zone`.
    static CZone* FarSide(const CZonePortal* portal, const CZone* zone);

protected:
    std::vector<vantry::core::vector3df> m_points;
    int m_current = 0;
    int m_legStart = 0;

private:
    static float Search(CZone* fromZone, const vantry::core::vector3df& fromPos, CZone* toZone,
                        const vantry::core::vector3df& toPos, std::vector<CZonePortal*>& visited,
                        std::vector<CZonePortal*>& chain, int& budget);
};
