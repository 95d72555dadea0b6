// Move paths inside one zone: the cell sequence is read from the next-step table, the edges it
// crosses (restrictions) become points by corner placement in vertical planes, and the
// smoothed variant samples a Hermite curve through the corners back onto the mesh.
#include "game/collision/CNavMesh.h"

#include "engine/core/os.h"

#include <cmath>
#include <cstdio>

using vantry::core::line3df;
using vantry::core::vector3df;

namespace {

// The vertical plane through a and b: normal normalise(U x (b - a)), distance -(n . a).
struct SVerticalPlane
{
    // The normal is perpendicular to both up and b - a, so the plane stands upright and contains
    // both points. When a and b coincide or differ along up alone, the product is zero and gives
    // no direction.
    SVerticalPlane(const vector3df& up, const vector3df& a, const vector3df& b) : n(up.crossProduct(b - a))
    {
        n.normalize();
        d = -n.dotProduct(a);
    }
    float Distance(const vector3df& p) const { return std::fabs(n.dotProduct(p) + d); }

    vector3df n;
    float d = 0.0f;
};

// Where the line meets the plane and how: parallel, beyond Q, beyond P, or on the line.
enum class ECrossing { Parallel, BeyondQ, BeyondP, Within };

// Finds where the infinite line meets the plane, then compares squared distances to tell whether
// that point lies on the segment. With P at 0 and Q at 10, a hit at 12 gives dP 144, dQ 4 and l
// 100, so BeyondQ; a hit at 7 gives 49, 9 and 100, so Within. After Parallel, x has not been set
// and must not be read.
ECrossing Cross(const SVerticalPlane& plane, const line3df& line, vector3df& x)
{
    const vector3df& p = line.start;
    const vector3df& q = line.end;
    const float nd = plane.n.dotProduct(p - q);
    if (nd == 0.0f)
        return ECrossing::Parallel;
    // The direction used is p - q, so t is 0 at P and -1 at Q.
    const float t = -(plane.n.dotProduct(p) + plane.d) / nd;
    x = p + (p - q) * t;
    const float dP = (x - p).getLengthSQ();
    const float dQ = (x - q).getLengthSQ();
    const float l = (p - q).getLengthSQ();
    if (dP > dQ && l < dP)
        return ECrossing::BeyondQ;
    if (dP < dQ && l < dQ)
        return ECrossing::BeyondP;
    return ECrossing::Within;
}

} // namespace

// Follows the table cell by cell and appends the edge crossed at each step: a route over cells 4,
// 7 and 9 gives two edges. The list is not cleared, and on false it may hold the edges of the part
// already walked. Equal cells give true and add nothing.
bool CNavMesh::GetPathRestrictions(short from, short to, std::vector<line3df>& out) const
{
    if (from < 0 || to < 0 || from >= m_cellCount || to >= m_cellCount)
        return false;
    if (from == to)
        return true;
    int cur = from;
    int prev = from;
    // A valid table reaches `to` in fewer steps than there are cells; more means a cycle.
    for (int steps = 0; steps < m_cellCount; ++steps) {
        const int e = GetNextStep(cur, to);
        if (e == 3)
            return false;
        // Edge e lies opposite corner e and joins the other two: 0 gives corners 1 and 2, 1 gives
        // 0 and 2, 2 gives 0 and 1.
        const int a = e == 0 ? 1 : 0;
        const int b = e == 2 ? 1 : 2;
        out.push_back(line3df(Vertex(cur, a), Vertex(cur, b)));
        const std::uint16_t next = m_neighbours[static_cast<std::size_t>(3 * cur + e)];
        // Catches a step straight back. As prev starts equal to from, the first step also catches
        // a cell listed as its own neighbour; longer cycles are left to the step limit.
        if (next == prev) {
            vantry::os::Printer::logf(" Going back problem!!!");
            return false;
        }
        if (next & 0x8000) // the table leads across a border: bad data
            return false;
        if (next == to)
            return true;
        prev = cur;
        cur = next;
    }
    return false;
}

// True when the upright plane through a and b meets the restrictions in [first, last) between
// their ends. A parallel edge lying exactly in the plane passes too, and so does an empty range.
bool CNavMesh::ConstructStraightPath(const vector3df& a, const vector3df& b, const std::vector<line3df>& lines,
                                     unsigned first, unsigned last) const
{
    const SVerticalPlane plane(m_up, a, b);
    for (unsigned i = first; i < last && i < lines.size(); ++i) {
        vector3df x;
        switch (Cross(plane, lines[i], x)) {
        case ECrossing::Parallel:
            if (plane.Distance(lines[i].getMiddle()) > 0.0f)
                return false;
            break;
        case ECrossing::BeyondQ:
            if (plane.Distance(lines[i].end) > 0.0f)
                return false;
            break;
        case ECrossing::BeyondP:
            if (plane.Distance(lines[i].start) > 0.0f)
                return false;
            break;
        case ECrossing::Within:
            break;
        }
    }
    return true;
}

// Corner placement without recursion (restriction lists can be as long as the mesh has
// cells): a stack of ranges to place and corners to emit, taken in path order.
void CNavMesh::Construct(const vector3df& a, const vector3df& b, const std::vector<line3df>& lines, unsigned first,
                         unsigned last, std::vector<vector3df>& out, bool crossings) const
{
    struct SWork
    {
        vector3df a, b;
        unsigned first, last;
        bool emitOnly; // emit a (a corner) and nothing else
    };
    std::vector<SWork> work{{a, b, first, last, false}};
    while (!work.empty()) {
        const SWork w = work.back();
        work.pop_back();
        if (w.emitOnly) {
            out.push_back(w.a);
            continue;
        }
        const unsigned end = std::min<unsigned>(w.last, static_cast<unsigned>(lines.size()));
        if (end <= w.first)
            continue;
        const SVerticalPlane plane(m_up, w.a, w.b);
        // Only a distance above 0 makes a corner, so an edge lying in the plane does not, and the
        // earliest restriction wins a tie.
        float best = 0.0f;
        int cornerIndex = -1;
        vector3df corner(0.0f, 0.0f, 0.0f);
        for (unsigned i = w.first; i < end; ++i) {
            vector3df x;
            const ECrossing kind = Cross(plane, lines[i], x);
            const vector3df* offending = kind == ECrossing::Parallel ? nullptr
                                         : kind == ECrossing::BeyondQ ? &lines[i].end
                                         : kind == ECrossing::BeyondP ? &lines[i].start
                                                                      : nullptr;
            const vector3df middle = lines[i].getMiddle();
            if (kind == ECrossing::Parallel)
                offending = &middle;
            if (offending == nullptr)
                continue;
            const float distance = plane.Distance(*offending);
            if (distance > best) {
                best = distance;
                cornerIndex = static_cast<int>(i);
                corner = *offending;
            }
        }
        // Nothing is in the way, so the run from w.a to w.b is straight. Its two ends are not
        // emitted here: BuildPath adds the outer ones, and emitOnly items add the corners.
        if (cornerIndex < 0) {
            if (crossings) {
                for (unsigned i = w.first; i < end; ++i) {
                    vector3df x;
                    if (Cross(plane, lines[i], x) != ECrossing::Parallel)
                        out.push_back(x);
                }
            }
            continue;
        }
        const unsigned c = static_cast<unsigned>(cornerIndex);
        // The last push is popped first, so the parts go on back to front: after the corner, the
        // corner itself, before the corner. Restriction c is in neither part because the corner
        // lies on it, which also makes the ranges shrink until the stack is empty. For the range
        // [0, 5) with c = 2 the parts are [0, 2) and [3, 5).
        work.push_back({corner, w.b, c + 1, end, false});
        work.push_back({corner, corner, 0, 0, true});
        work.push_back({w.a, corner, w.first, c, false});
    }
}

void CNavMesh::ConstructPath(const vector3df& a, const vector3df& b, const std::vector<line3df>& lines,
                             unsigned first, unsigned last, std::vector<vector3df>& out) const
{
    Construct(a, b, lines, first, last, out, true);
}

void CNavMesh::ConstructMinPath(const vector3df& a, const vector3df& b, const std::vector<line3df>& lines,
                                unsigned first, unsigned last, std::vector<vector3df>& out) const
{
    Construct(a, b, lines, first, last, out, false);
}

// The start is looked up with the flag set whatever the caller wants; the end uses closestEnd.
// Path building goes on with pa and pb, the points GetCell returns, instead of a and b.
void CNavMesh::Place(const vector3df& a, const vector3df& b, bool closestEnd, short& ca, short& cb, vector3df& pa,
                     vector3df& pb) const
{
    ca = GetCell(a, pa, true);
    cb = GetCell(b, pb, closestEnd);
}

bool CNavMesh::HasMovePath(const vector3df& a, const vector3df& b) const
{
    short ca = -1, cb = -1;
    vector3df pa, pb;
    Place(a, b, false, ca, cb, pa, pb);
    // Bit 15 marks a result that is no cell of this mesh; the initial -1 has it set as well.
    if ((ca & 0x8000) || (cb & 0x8000))
        return false;
    std::vector<line3df> restrictions;
    return GetPathRestrictions(ca, cb, restrictions);
}

bool CNavMesh::HasStraightMovePath(const vector3df& a, const vector3df& b, bool closestEnd) const
{
    short ca = -1, cb = -1;
    vector3df pa, pb;
    Place(a, b, closestEnd, ca, cb, pa, pb);
    if ((ca & 0x8000) || (cb & 0x8000))
        return false;
    // A triangle is convex, so a straight line between two points of one cell cannot leave it.
    if (ca == cb)
        return true;
    std::vector<line3df> restrictions;
    if (!GetPathRestrictions(ca, cb, restrictions))
        return false;
    return ConstructStraightPath(pa, pb, restrictions, 0, static_cast<unsigned>(restrictions.size()));
}

// Writes to out only once both cells and the restrictions are known, so a failure leaves it
// untouched. Points are appended without clearing, which lets CNavPath::Set join the legs of
// several zones in one list.
bool CNavMesh::BuildPath(const vector3df& a, const vector3df& b, std::vector<vector3df>& out, bool closestEnd,
                         bool crossings) const
{
    short ca = -1, cb = -1;
    vector3df pa, pb;
    Place(a, b, closestEnd, ca, cb, pa, pb);
    if ((ca & 0x8000) || (cb & 0x8000))
        return false;
    std::vector<line3df> restrictions;
    if (!GetPathRestrictions(ca, cb, restrictions))
        return false;
    out.push_back(pa);
    const unsigned last = static_cast<unsigned>(restrictions.size());
    if (crossings)
        ConstructPath(pa, pb, restrictions, 0, last, out);
    else
        ConstructMinPath(pa, pb, restrictions, 0, last, out);
    out.push_back(pb);
    return true;
}

bool CNavMesh::GetMovePath(const vector3df& a, const vector3df& b, std::vector<vector3df>& out, bool closestEnd) const
{
    return BuildPath(a, b, out, closestEnd, true);
}

bool CNavMesh::GetMinMovePath(const vector3df& a, const vector3df& b, std::vector<vector3df>& out,
                              bool closestEnd) const
{
    return BuildPath(a, b, out, closestEnd, false);
}

bool CNavMesh::GetRoundMovePath(const vector3df& a, const vector3df& b, std::vector<vector3df>& out, bool closestEnd,
                                const vector3df& direction, float samplesPerUnit, float tension) const
{
    std::vector<vector3df> corners;
    if (!BuildPath(a, b, corners, closestEnd, false))
        return false;
    ConstructRoundPath(corners, out, direction, samplesPerUnit, tension);
    return true;
}

// Turns each pair of successive corners into one cubic Hermite segment. Two segments use the same
// tangent at the corner they share, so the curve passes through it without a kink.
void CNavMesh::ConstructRoundPath(const std::vector<vector3df>& in, std::vector<vector3df>& out,
                                  const vector3df& direction, float samplesPerUnit, float tension) const
{
    const std::size_t n = in.size();
    if (n < 2) { // nothing to smooth: the points as they are
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    std::vector<vector3df> tangents(n, vector3df(0.0f, 0.0f, 0.0f));
    // With evenly spaced corners an inner tangent spans two segments; the factor 2 gives the first
    // tangent the same size when direction has unit length. The last tangent stays zero.
    tangents[0] = direction * (tension * 2.0f * (in[1] - in[0]).getLength());
    for (std::size_t i = 1; i + 1 < n; ++i)
        tangents[i] = (in[i + 1] - in[i - 1]) * tension;
    vector3df q;
    short cell = GetCell(in[0], q, true);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        out.push_back(in[i]);
        // Sample counts come from data-sized distances: at most 65,536 per segment.
        const float wanted = (in[i] - in[i + 1]).getLength() * samplesPerUnit;
        // This counts intervals: a length of 5 at 2 samples per unit gives 10 steps and 9 points
        // between the corners, while 0 or 1 step gives none. NaN fails both comparisons and
        // becomes 0, so the cast to int stays defined.
        const int steps = wanted >= 0.0f && wanted < 65536.0f ? static_cast<int>(wanted) : (wanted >= 65536.0f ? 65536 : 0);
        for (int k = 1; k < steps; ++k) {
            const float s = static_cast<float>(k) / static_cast<float>(steps);
            const float s2 = s * s;
            const float s3 = s2 * s;
            // The weights of the two corners add up to 1; at s = 0.5 they are 0.5 each, and the
            // tangents weigh 0.125 and -0.125.
            const vector3df sample = in[i] * (2.0f * s3 - 3.0f * s2 + 1.0f) + in[i + 1] * (-2.0f * s3 + 3.0f * s2) +
                                     tangents[i] * (s3 - 2.0f * s2 + s) + tangents[i + 1] * (s3 - s2);
            // The first try passes on the cell of the previous sample. If the result has bit 15
            // set, the lookup is repeated with the flag set and without that cell.
            cell = GetCell(sample, q, false, cell);
            if (cell & 0x8000)
                cell = GetCell(sample, q, true);
            out.push_back(q);
        }
    }
    // The loop emits the start of each segment, so the final point is still due. It goes through
    // GetCell, while the earlier corners were pushed as they came.
    GetCell(in[n - 1], q, true, cell);
    out.push_back(q);
}
