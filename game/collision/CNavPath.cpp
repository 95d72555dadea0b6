/*
 * Plans a route across zones and keeps it as one list of points with a walking position. Set runs
 * the portal search first, then has the mesh of each zone on the chain append its leg to m_points,
 * and empties the path again if a leg fails. Afterwards m_current names the point being walked to
 * and m_legStart the one behind it. Both start at 0, so the first GetNextPoint hands out point 1,
 * point 0 being where the agent already stands.
 */
#include "game/collision/CNavPath.h"

#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using vantry::core::vector3df;

namespace {

const vector3df kOrigin(0.0f, 0.0f, 0.0f);

// Segment lengths in double precision, summed in float.
float SegmentLength(const vector3df& a, const vector3df& b)
{
    return static_cast<float>(std::sqrt(static_cast<double>((a - b).getLengthSQ())));
}

} // namespace

bool CNavPath::GetNextPoint(vector3df& out)
{
    // Both indices move even when the call returns false. With three points, two calls give points
    // 1 and 2; the third fails and leaves the leg start on the last point.
    m_legStart = m_current;
    ++m_current;
    if (m_current >= 0 && static_cast<std::size_t>(m_current) < m_points.size()) {
        out = m_points[static_cast<std::size_t>(m_current)];
        return true;
    }
    return false;
}

void CNavPath::SetCrtPathIndex(int index)
{
    m_current = index;
    // Index 0 makes the leg start -1, which GetCrtPoint answers with the first point.
    m_legStart = index - 1;
}

const vector3df& CNavPath::GetCrtPoint() const
{
    if (m_points.empty())
        return kOrigin;
    if (m_legStart < 0 || static_cast<std::size_t>(m_legStart) >= m_points.size())
        return m_points.front();
    return m_points[static_cast<std::size_t>(m_legStart)];
}

bool CNavPath::IsCrtLastPoint() const
{
    // The comparison is unsigned: for an empty path size - 1 wraps to the largest value, so index
    // 0 gives false. With three points it is true from index 2 on.
    return static_cast<std::uint32_t>(m_current) >= static_cast<std::uint32_t>(m_points.size()) - 1u;
}

const vector3df& CNavPath::GetStart() const
{
    return m_points.empty() ? kOrigin : m_points.front();
}

const vector3df& CNavPath::GetDestination() const
{
    return m_points.empty() ? kOrigin : m_points.back();
}

float CNavPath::GetLength() const
{
    float length = 0.0f;
    for (std::size_t i = 1; i < m_points.size(); ++i)
        length += SegmentLength(m_points[i - 1], m_points[i]);
    return length;
}

// Counts from the point being walked to, so the leg in progress is left out: with four points and
// index 1 it adds legs 1-2 and 2-3.
float CNavPath::GetRemainingLength() const
{
    const int count = static_cast<int>(m_points.size());
    if (m_current >= count - 1 || m_current < 0)
        return 0.0f;
    float length = 0.0f;
    for (int i = m_current + 1; i < count; ++i)
        length += SegmentLength(m_points[static_cast<std::size_t>(i - 1)], m_points[static_cast<std::size_t>(i)]);
    return length;
}

void CNavPath::ClearPath()
{
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::vector<vector3df>().swap(m_points);
    m_current = 0;
    m_legStart = 0;
}

bool CNavPath::IsOpen(const CZonePortal* portal)
{
    return portal && portal->m_enabled && portal->m_secondFlag;
}

CZone* CNavPath::FarSide(const CZonePortal* portal, const CZone* zone)
{
    return portal->m_zoneA != zone ? portal->m_zoneA : portal->m_zoneB;
}

float CNavPath::GetZonesPath(CZone* fromZone, const vector3df& fromPos, CZone* toZone, const vector3df& toPos,
                             std::vector<CZonePortal*>& chain)
{
    std::vector<CZonePortal*> visited;
    return GetZonesPath(fromZone, fromPos, toZone, toPos, visited, chain);
}

float CNavPath::GetZonesPath(CZone* fromZone, const vector3df& fromPos, CZone* toZone, const vector3df& toPos,
                             std::vector<CZonePortal*>& visited, std::vector<CZonePortal*>& chain)
{
    int budget = MAX_SEARCH_STEPS;
    return Search(fromZone, fromPos, toZone, toPos, visited, chain, budget);
}

// Depth-first over every portal sequence that crosses no portal twice; each portal tried
// costs one step of the budget, and an exhausted budget keeps the best chain found so far.
float CNavPath::Search(CZone* fromZone, const vector3df& fromPos, CZone* toZone, const vector3df& toPos,
                       std::vector<CZonePortal*>& visited, std::vector<CZonePortal*>& chain, int& budget)
{
    // The last leg, from the last portal's centre to the destination. Costs are squared lengths,
    // so legs of 3 and 4 cost 25 while a single leg of 6 costs 36: several short legs can beat a
    // shorter route with one long leg.
    if (fromZone == toZone) {
        chain.clear();
        return (fromPos - toPos).getLengthSQ();
    }
    float best = FLT_MAX;
    if (fromZone == nullptr)
        return best;
    for (CZonePortal* portal : fromZone->m_portals) {
        if (!IsOpen(portal) || std::find(visited.begin(), visited.end(), portal) != visited.end())
            continue;
        if (budget <= 0)
            break;
        --budget;
        // The portal is barred only while the search is below it; the pop at the end of the pass
        // lets other sequences use it again.
        visited.push_back(portal);
        CZone* next = portal->m_zoneA != fromZone ? portal->m_zoneA : portal->m_zoneB;
        std::vector<CZonePortal*> sub;
        float cost = Search(next, portal->GetCentre(), toZone, toPos, visited, sub, budget);
        // FLT_MAX means no route, and Set compares against it exactly, so nothing is added to it.
        if (cost != FLT_MAX)
            cost += (fromPos - portal->GetCentre()).getLengthSQ();
        if (cost < best) {
            best = cost;
            chain.clear();
            chain.push_back(portal);
            chain.insert(chain.end(), sub.begin(), sub.end());
        }
        visited.pop_back();
    }
    return best;
}

bool CNavPath::Set(CZone* fromZone, const vector3df& fromPos, CZone* toZone, const vector3df& toPos, bool closestEnd)
{
    ClearPath();
    std::vector<CZonePortal*> chain;
    if (GetZonesPath(fromZone, fromPos, toZone, toPos, chain) == FLT_MAX)
        return false;
    vector3df point = fromPos;
    CZone* zone = fromZone;
    for (CZonePortal* portal : chain) {
        const vector3df target = (portal->m_crossStart + portal->m_crossEnd) / 2.0f;
        CNavMesh* mesh = zone ? zone->GetNavMesh() : nullptr;
        // GetMovePath appends, so the legs line up in m_points in walking order. Portal targets
        // ask for the closest end whatever the caller chose for the destination. A failure here
        // must also remove the legs already added.
        if (mesh == nullptr || !mesh->GetMovePath(point, target, m_points, true)) {
            ClearPath();
            return false;
        }
        zone = FarSide(portal, zone);
        point = target;
    }
    CNavMesh* mesh = zone ? zone->GetNavMesh() : nullptr;
    if (mesh && mesh->GetMovePath(point, toPos, m_points, closestEnd))
        return true;
    ClearPath();
    return false;
}
