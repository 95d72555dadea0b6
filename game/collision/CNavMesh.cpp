/*
 * Loads a triangle mesh from a level record and finds where points lie on it. Create either fills
 * the arrays with checked indices or clears them, and the searches rely on this, since they index
 * the arrays without checks of their own. Both GetCell searches rest on FirstFailingEdge, which
 * tells whether a point is within a cell and, if not, names an edge that it lies beyond. The full
 * search tries every cell, while the walk crosses that edge to the neighbour. The projection and
 * closest-point queries are thin layers over the full search.
 */
#include "game/collision/CNavMesh.h"

#include "engine/core/os.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMeshSceneNode.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

vector3df Unit(vector3df v)
{
    v.normalize();
    return v;
}

// The point of the segment s-e nearest to p: projected on its unit direction, clamped.
vector3df NearestOnSegment(const vector3df& s, const vector3df& e, const vector3df& p)
{
    const vector3df d = e - s;
    const float length = d.getLength();
    const float t = (p - s).dotProduct(Unit(d));
    if (t <= 0.0f)
        return s;
    if (t >= length)
        return e;
    return s + Unit(d) * t;
}

std::uint64_t BytesLeft(const CMemoryStream& stream)
{
    // A position at or past the end gives 0; a plain subtraction could go below zero and turn into
    // a huge unsigned count.
    return stream.m_position < static_cast<vantry::u32>(stream.m_size) ? stream.m_size - stream.m_position : 0;
}

} // namespace

CNavMesh::CNavMesh()
{
    m_debugNode = new CNavMeshSceneNode(0);
    m_debugNode->setVisible(false);
}

CNavMesh::~CNavMesh()
{
    // drop gives up the mesh's own reference and may destroy the node, so remove has to come
    // first.
    m_debugNode->remove();
    m_debugNode->drop();
}

void CNavMesh::SetVisible(bool visible)
{
    m_debugNode->setVisible(visible);
}

void CNavMesh::Clear()
{
    // Zero counts are what make an empty mesh harmless to ask: the full search runs no loop and
    // returns -1, the walk refuses every start cell, and GetNextStep answers 3. The object id, up
    // direction and plane keep their values.
    m_cellCount = m_vertexCount = 0;
    m_vertices.clear();
    m_cellVertices.clear();
    m_neighbours.clear();
    m_vertexCells.clear();
    m_rowSize = 0;
    m_table.clear();
}

bool CNavMesh::Create(CMemoryStream* stream)
{
    Clear();
    if (stream == nullptr)
        return false;
    m_objectId = stream->ReadInt();
    for (int i = 0; i < 9; ++i)
        stream->ReadFloat(); // position, rotation and scale of the base block
    stream->ReadChar();      // visible
    const int cells = stream->ReadShort();
    const int vertices = stream->ReadShort();
    stream->Read(m_up);
    vector3df planePoint;
    stream->Read(planePoint);
    stream->Read(m_second);
    m_plane = vantry::core::plane3df(m_up, -m_up.dotProduct(planePoint));
    // Two bits per target cell, four targets to a byte, rounded up: 5 cells need 2 bytes per row.
    // The count is a signed short, so a row is at most 8192 bytes and fits m_rowSize.
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(cells < 0 ? 0 : cells) + 3) / 4;
    // Every count is checked against the bytes left before it sizes anything.
    const bool countsFit = !stream->HasError() && cells >= 0 && vertices >= 0 &&
                           static_cast<std::uint64_t>(vertices) * 14 + static_cast<std::uint64_t>(cells) * 12 +
                                   static_cast<std::uint64_t>(cells) * rowSize <=
                               BytesLeft(*stream);
    // The check adds up the least the record can hold: 14 bytes per vertex (12 for the position, 2
    // for the length of its cell list), 12 per cell (three vertex indices and three neighbours of
    // 2 bytes) and the table. For 6 vertices and 5 cells that is 84 + 60 + 10 = 154 bytes.
    // Negative counts are refused before the casts to unsigned would make them huge.
    if (countsFit) {
        m_cellCount = cells;
        m_vertexCount = vertices;
        m_vertices.resize(static_cast<std::size_t>(vertices));
        for (vector3df& v : m_vertices)
            stream->Read(v);
        m_vertexCells.resize(static_cast<std::size_t>(vertices));
        for (std::vector<std::uint16_t>& list : m_vertexCells) {
            unsigned short count = 0;
            stream->Read(count);
            // The lengths of these lists are not part of the sum above, so each is checked before
            // it sizes its list. After the break the later arrays are still sized, by counts
            // already checked, and the error flag then rejects the record.
            if (static_cast<std::uint64_t>(count) * 2 > BytesLeft(*stream)) {
                stream->SetError();
                break;
            }
            list.resize(count);
            for (std::uint16_t& c : list)
                stream->Read(c);
        }
        m_cellVertices.resize(static_cast<std::size_t>(3 * cells));
        for (std::uint16_t& v : m_cellVertices)
            stream->Read(v);
        m_neighbours.resize(static_cast<std::size_t>(3 * cells));
        for (std::uint16_t& n : m_neighbours)
            stream->Read(n);
        m_rowSize = static_cast<std::uint16_t>(rowSize);
        m_table.resize(static_cast<std::size_t>(cells) * rowSize);
        if (!m_table.empty())
            stream->ReadData(m_table.data(), static_cast<int>(m_table.size()));
    }
    // Validate runs only on a record read without error. The error flag is set here also when just
    // the indices are wrong, so the caller's stream shows the failure as well.
    if (!countsFit || stream->HasError() || !Validate()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Navigation mesh %d: the record is cut short or inconsistent; the zone has no mesh",
                                  m_objectId);
        stream->SetError();
        Clear();
        return false;
    }
    return true;
}

// Vertex indices below V, vertex cells and neighbours below N (or bit 15 set on a border).
bool CNavMesh::Validate() const
{
    // Vertex and the walk in GetCell use these values directly as indices. A cell count from a
    // signed short stays below 0x8000, so bit 15 can mark a border without clashing with a real
    // id.
    for (std::uint16_t v : m_cellVertices)
        if (v >= m_vertexCount)
            return false;
    for (std::uint16_t n : m_neighbours)
        if (!(n & 0x8000) && n >= m_cellCount)
            return false;
    for (const std::vector<std::uint16_t>& list : m_vertexCells)
        for (std::uint16_t c : list)
            if (c >= m_cellCount)
                return false;
    return true;
}

int CNavMesh::GetNextStep(int from, int to) const
{
    if (from < 0 || to < 0 || from >= m_cellCount || to >= m_cellCount)
        return 3;
    // With 10 cells a row is 3 bytes: from 2 to 7 reads byte 2 * 3 + 1 = 7 and shifts by 2 * 3 =
    // 6, taking its top two bits.
    const std::size_t byte = static_cast<std::size_t>(from) * m_rowSize + static_cast<std::size_t>(to / 4);
    return (m_table[byte] >> (2 * (to % 4))) & 3;
}

const vector3df& CNavMesh::Vertex(int cell, int k) const
{
    return m_vertices[m_cellVertices[static_cast<std::size_t>(3 * cell + k)]];
}

int CNavMesh::FirstFailingEdge(int cell, const vector3df& point) const
{
    const vector3df& p = Vertex(cell, 0);
    const vector3df& q = Vertex(cell, 1);
    const vector3df& r = Vertex(cell, 2);
    // Edge k: the plane through `through` spanned by `direction` and the up direction,
    // tested against the opposite vertex.
    const vector3df* through[3] = {&q, &r, &p};
    const vector3df directions[3] = {r - q, p - r, q - p};
    const vector3df* opposite[3] = {&p, &q, &r};
    for (int k = 0; k < 3; ++k) {
        // The normal is at right angles to the up direction, so the point's height along it has no
        // influence. Comparing with the opposite vertex makes the test independent of the
        // triangle's winding. With up (0,1,0) and vertices (0,0,0), (4,0,0) and (0,0,4), the point
        // (3,0,3) gives sp = 1.41 and so = -2.83 for edge 0, so 0 is returned.
        const vector3df n = Unit(m_up.crossProduct(directions[k]));
        const float d = -n.dotProduct(*through[k]);
        const float sp = n.dotProduct(point) + d;
        const float so = n.dotProduct(*opposite[k]) + d;
        // Zero counts as inside on either side, so a point on a shared edge belongs to both cells.
        if (!((sp >= 0.0f && so >= 0.0f) || (sp <= 0.0f && so <= 0.0f)))
            return k;
    }
    return -1;
}

short CNavMesh::GetCell(const vector3df& point, vector3df& out, bool closest) const
{
    float best = FLT_MAX;
    short result = -1;
    for (int c = m_cellCount - 1; c >= 0; --c) {
        const vector3df& p = Vertex(c, 0);
        const vector3df n = Unit((Vertex(c, 2) - p).crossProduct(Vertex(c, 1) - p));
        const float d = -n.dotProduct(p);
        // The share of the up direction along the normal. Dividing the signed plane distance by it
        // gives the way to go along up: a distance of 1.6 with un = 0.8 moves the point down by 2.
        // Flipping the normal flips both signs, so winding does not matter here either.
        const float un = m_up.dotProduct(n);
        const int failing = FirstFailingEdge(c, point);
        if (!closest) {
            // The exact search ranks cells by distance to their plane, so among floors above one
            // another the nearest wins.
            const float dist = std::fabs(n.dotProduct(point) + d);
            if (dist < best && failing < 0) {
                result = static_cast<short>(c);
                best = dist;
                if (un != 0.0f)
                    out = point + m_up * (-(n.dotProduct(point) + d) / un);
            }
            continue;
        }
        vector3df candidate;
        if (failing < 0) {
            // A cell whose plane holds the up direction has no point along it: take the
            // orthogonal projection instead.
            candidate = un != 0.0f ? point + m_up * (-(n.dotProduct(point) + d) / un)
                                   : point - n * (n.dotProduct(point) + d);
        } else {
            // Edge k joins the two vertices other than k: edge 0 runs from 1 to 2, edge 1 from 2
            // to 0, edge 2 from 0 to 1.
            const int a = failing == 0 ? 1 : (failing == 1 ? 2 : 0);
            const int b = failing == 0 ? 2 : (failing == 1 ? 0 : 1);
            candidate = NearestOnSegment(Vertex(c, a), Vertex(c, b), point);
        }
        const float dist = (point - candidate).getLengthSQ();
        if (dist < best) {
            best = dist;
            result = static_cast<short>(c);
            out = candidate;
        }
    }
    return result;
}

short CNavMesh::GetCell(const vector3df& point, vector3df& out, bool closest, short start) const
{
    // An invalid start is not replaced by a full search; the caller gets -1 and out stays
    // untouched, even with closest set.
    if (start < 0 || start >= m_cellCount)
        return -1;
    int c = start;
    // A walk longer than the mesh has cells goes round in circles: take the full search.
    for (int steps = 0; steps <= m_cellCount; ++steps) {
        const int k = FirstFailingEdge(c, point);
        if (k < 0) {
            const vector3df& p = Vertex(c, 0);
            const vector3df n = Unit((Vertex(c, 2) - p).crossProduct(Vertex(c, 1) - p));
            // The point moves along the cell's own normal here, not along the up direction as in
            // the full search; on a slope the two land on different points.
            out = point - n * (n.dotProduct(point) - n.dotProduct(p));
            return static_cast<short>(c);
        }
        const std::uint16_t next = m_neighbours[static_cast<std::size_t>(3 * c + k)];
        if (next & 0x8000) {
            if (!closest)
                return -1;
            const int a = k == 0 ? 1 : (k == 1 ? 2 : 0);
            const int b = k == 0 ? 2 : (k == 1 ? 0 : 1);
            out = NearestOnSegment(Vertex(c, a), Vertex(c, b), point);
            return static_cast<short>(c);
        }
        c = next;
    }
    return GetCell(point, out, closest);
}

short CNavMesh::GetCellSlow(const vector3df& point, vector3df& out) const
{
    return GetCell(point, out, true);
}

bool CNavMesh::ProjectPointOnMesh(const vector3df& point, vector3df& out) const
{
    // -1 has bit 15 set, so the result is false when no cell's prism holds the point; out then
    // keeps its old value.
    return !(GetCell(point, out, false) & 0x8000);
}

short CNavMesh::GetClosestPointOnMesh(const vector3df& point, vector3df& out, short /*start*/) const
{
    // Searches every cell whatever start is given, so -1 is as good as a real id, unlike in the
    // walk. The cost grows with the cell count on each call.
    return GetCell(point, out, true);
}

vector3df CNavMesh::GetClosestPointOnMesh(const vector3df& point) const
{
    // This is also the answer for a mesh without cells, so a caller cannot tell that case from a
    // real point at the origin.
    vector3df out(0.0f, 0.0f, 0.0f);
    GetCell(point, out, true);
    return out;
}

vector3df CNavMesh::GetClosestPointOnMeshSlow(const vector3df& point) const
{
    vector3df out(0.0f, 0.0f, 0.0f);
    GetCellSlow(point, out);
    return out;
}

unsigned short CNavMesh::FindClosestVertex(const vector3df& point) const
{
    unsigned short best = 0;
    float bestDistance = FLT_MAX;
    for (int v = m_vertexCount - 1; v >= 0; --v) {
        const float d = (m_vertices[static_cast<std::size_t>(v)] - point).getLengthSQ();
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<unsigned short>(v);
        }
    }
    return best;
}

void CNavMesh::GetIndices(std::vector<unsigned short>& out) const
{
    // Three indices per cell, counted from this mesh's vertex 0. They are not shifted for vertices
    // already in a caller's list, so appending several meshes to one pair of lists needs an offset
    // added by the caller.
    out.insert(out.end(), m_cellVertices.begin(), m_cellVertices.end());
}

void CNavMesh::GetVertices(std::vector<vector3df>& out) const
{
    out.insert(out.end(), m_vertices.begin(), m_vertices.end());
}
