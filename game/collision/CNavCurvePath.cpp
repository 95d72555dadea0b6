/*
 * Hands out a chain of corner points as a smooth curve, one point per call. The Set with a
 * direction restarts the curve state and calls the other Set, which fills the parallel lists
 * m_points and m_zones. GetNextPoint then works through them segment by segment, keeping its place
 * in m_current and m_t. Update rebuilds the lists in mid-walk and either keeps the segment under
 * way or starts a new curve at the last point given out.
 */
#include "game/collision/CNavCurvePath.h"

#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"

#include <algorithm>
#include <cfloat>

using vantry::core::vector3df;

namespace {

// The point of the segment s-e nearest to p: projected on its unit direction, clamped.
vector3df NearestOnSegment(const vector3df& s, const vector3df& e, const vector3df& p)
{
    // The length is taken before normalize, so t and length are both distances: on a segment 10
    // long, t = 12 gives e and t = -1 gives s.
    vector3df u = e - s;
    const float length = u.getLength();
    u.normalize();
    const float t = (p - s).dotProduct(u);
    if (t <= 0.0f)
        return s;
    if (t >= length)
        return e;
    return s + u * t;
}

} // namespace

CNavCurvePath::CNavCurvePath(float sampleDensity, float tangentScale)
    : m_sampleDensity(sampleDensity), m_tangentScale(tangentScale)
{
}

bool CNavCurvePath::Set(const vector3df& direction, CZone* fromZone, const vector3df& fromPos, CZone* toZone,
                        const vector3df& toPos, bool closestEnd)
{
    m_current = 0;
    // With m_t at 1 no segment is under way, so the next GetNextPoint moves m_current to 1 and
    // sets up the first segment. A left-over m_step is not negative and cannot bring the sum below
    // 1.
    m_t = 1.0f;
    m_lastStep = direction;
    m_startDirection = direction;
    m_currentZone = fromZone;
    m_closestEnd = closestEnd;
    m_previousPoint = fromPos;
    return Set(fromZone, fromPos, toZone, toPos, closestEnd);
}

bool CNavCurvePath::AppendLeg(CZone* zone, const vector3df& from, const vector3df& to, bool closestEnd)
{
    CNavMesh* mesh = zone ? zone->GetNavMesh() : nullptr;
    if (mesh == nullptr || !mesh->GetMinMovePath(from, to, m_points, closestEnd))
        return false;
    // The path was appended, so only the new entries get this zone: with 3 points before and 4
    // added, entries 3 to 6 are filled. GetNextPoint needs both lists equally long.
    m_zones.resize(m_points.size(), zone);
    return true;
}

bool CNavCurvePath::Set(CZone* fromZone, const vector3df& fromPos, CZone* toZone, const vector3df& toPos,
                        bool closestEnd)
{
    m_points.clear();
    m_zones.clear();
    const bool built = WalkChain(
        fromZone, fromPos, toZone, toPos, closestEnd,
        [](const CZonePortal& portal, const vector3df& point) {
            return NearestOnSegment(portal.m_crossStart, portal.m_crossEnd, point);
        },
        [this](CZone* zone, const vector3df& from, const vector3df& to, bool closest) {
            return AppendLeg(zone, from, to, closest);
        });
    if (!built) {
        // Legs added before the failure go too, so no half path is left to walk.
        m_points.clear();
        m_zones.clear();
    }
    return built;
}

bool CNavCurvePath::GetNextPoint(vector3df& out)
{
    m_t += m_step;
    if (m_t < 1.0f) {
        const float s = m_t;
        const float s2 = s * s;
        const float s3 = s2 * s;
        // Hermite weights: at s = 0 they are 1, 0, 0, 0 and give m_p0; at s = 0.5 they are 0.5,
        // 0.5, 0.125 and -0.125.
        const vector3df q = m_p0 * (2.0f * s3 - 3.0f * s2 + 1.0f) + m_p1 * (-2.0f * s3 + 3.0f * s2) +
                            m_t0 * (s3 - 2.0f * s2 + s) + m_t1 * (s3 - s2);
        CNavMesh* mesh = m_currentZone ? m_currentZone->GetNavMesh() : nullptr;
        // The plain curve point goes in first, because the mesh search writes out only when it
        // finds a cell.
        out = q;
        if (mesh)
            m_cellHint = mesh->GetClosestPointOnMesh(q, out, m_cellHint);
    } else {
        ++m_current;
        const int i = m_current;
        if (i < 1 || static_cast<std::size_t>(i) >= m_points.size()) {
            return false; // the index stays advanced
        } else if (m_zones[static_cast<std::size_t>(i)] != m_currentZone) {
            // The piece between two zones is not curved. This call gives the corner before it and
            // leaves m_t at 1 or above, so the next call goes on to the segment starting at
            // m_points[i]. The hint is reset because cell ids belong to one mesh.
            m_currentZone = m_zones[static_cast<std::size_t>(i)];
            m_cellHint = -1;
            out = m_points[static_cast<std::size_t>(i - 1)];
        } else {
            const std::size_t k = static_cast<std::size_t>(i);
            m_t = 0.0f;
            m_p0 = m_points[k - 1];
            m_p1 = m_points[k];
            m_t0 = i == 1 ? m_startDirection * (m_tangentScale * 2.0f * (m_points[1] - m_points[0]).getLength()) : m_t1;
            // With a scale of 0.5 and corners at x = 0, 4 and 10, the tangent at 4 is (10 - 0) *
            // 0.5 = 5. The next segment takes it over as m_t0, which keeps the curve from kinking
            // at the corner.
            m_t1 = k + 1 < m_points.size() ? (m_points[k + 1] - m_p0) * m_tangentScale : vector3df(0.0f, 0.0f, 0.0f);
            const float length = (m_p0 - m_p1).getLength();
            // At most 65,536 samples per segment: a step so small that adding it leaves the
            // curve parameter unchanged (or a zero step from an infinite product) never ends.
            const float samples = std::min(length * m_sampleDensity, 65536.0f);
            // A segment 4 long at density 2 gets 8 samples, a step of 0.125. Zero length or
            // density gives step 1, so the next call moves to the next corner.
            m_step = length > 0.0f && m_sampleDensity > 0.0f ? 1.0f / samples : 1.0f;
            out = m_points[k - 1];
        }
    }
    m_lastStep = out - m_previousPoint;
    m_previousPoint = out;
    return true;
}

bool CNavCurvePath::Update(CZone* toZone, const vector3df& toPos)
{
    const int index = m_current;
    const std::size_t count = m_points.size();
    // A copy, since Set clears m_points. It becomes the first corner of the segment under way, so
    // an unchanged route yields that segment again as points 0 and 1.
    vector3df start = m_previousPoint;
    if (count > 0)
        start = index <= 0 ? m_points[0] : (static_cast<std::size_t>(index) > count ? m_points.back()
                                                                                      : m_points[static_cast<std::size_t>(index - 1)]);
    const bool hasNext = index >= 0 && static_cast<std::size_t>(index) + 1 < count;
    const vector3df next = hasNext ? m_points[static_cast<std::size_t>(index) + 1] : vector3df(0.0f, 0.0f, 0.0f);
    // On failure the lists are empty, but m_p0 to m_t1 remain: GetNextPoint finishes a segment
    // under way and then returns false.
    if (!Set(m_currentZone, start, toZone, toPos, m_closestEnd))
        return false;
    const std::vector<vector3df>& p = m_points;
    // m_t1 was derived from the corner after the segment, so that corner, or its absence, must
    // match along with both ends. Only then do m_t and the tangents still hold.
    if (m_t < 1.0f && p.size() >= 2 && p[0] == m_p0 && p[1] == m_p1 && (p.size() > 2) == hasNext &&
        (!hasNext || p[2] == next)) {
        vector3df direction = m_t0;
        direction.normalize();
        m_startDirection = direction;
        m_current = 1;
        return true;
    }
    vector3df step = m_lastStep;
    step.normalize();
    return Set(step, m_currentZone, m_previousPoint, toZone, toPos, m_closestEnd);
}
