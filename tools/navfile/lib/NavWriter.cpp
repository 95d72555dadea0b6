/*
 * Turns collision and navigation data held in memory into the byte records the game loads, and
 * makes small sample data for both. A collision record gathers triangles, each turned to face a
 * given side, and is then written in one pass. A navigation mesh starts as vertices and cells
 * only; BuildNavMesh must run after these are final and before writing, because the neighbours,
 * vertex cells and step table all come from them. The sample meshes do this themselves, so they
 * are ready to write.
 */
#include "tools/navfile/lib/NavWriter.h"

#include "game/app/CMemoryStream.h"
#include "game/objects/SceneRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <deque>

namespace navfile {

namespace {

// Copies the bytes out, so the result outlives the writer's local stream.
std::vector<std::uint8_t> BytesOf(const CMemoryStream& stream)
{
    return std::vector<std::uint8_t>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

} // namespace

void SCollisionRecord::AddTriangle(const vector3df& a, const vector3df& b, const vector3df& c,
                                   const vector3df& facing, std::int8_t tag)
{
    SCollisionTriangle t{a, b, c, tag};
    // The floor's first triangle has c - a = (1000, 800, 0) and b - a = (1000, 0, 0), so the cross
    // product's z is -800000. Against an up facing that is negative, and b and c swap. A zero
    // result, from a flat triangle or a facing in its plane, keeps the given order.
    if ((c - a).crossProduct(b - a).dotProduct(facing) < 0.0f)
        std::swap(t.b, t.c);
    triangles.push_back(t);
}

void SCollisionRecord::AddQuad(const vector3df& p0, const vector3df& p1, const vector3df& p2, const vector3df& p3,
                               const vector3df& facing, std::int8_t tag)
{
    // Both triangles share the diagonal p0 p2, so the corners must go round the rim, in either
    // direction.
    AddTriangle(p0, p1, p2, facing, tag);
    AddTriangle(p0, p2, p3, facing, tag);
}

std::vector<std::uint8_t> WriteCollisionRecord(const SCollisionRecord& record)
{
    CComponentCollision fields;
    fields.m_explodeMines = record.explodeMines;
    fields.m_static = record.isStatic;
    fields.m_enabled = record.enabledAtStart;
    fields.m_flag4 = record.unusedFlag;
    fields.m_transparent = record.transparent;
    fields.m_name = record.name;
    for (const auto& link : record.links) {
        CContainerCollisionLink l;
        l.m_nodeName = link.first;
        l.m_key = link.second;
        fields.m_links.push_back(l);
    }
    // Set before Fields runs, since the count is written there; the triangles follow it by hand.
    fields.m_triangleCount = static_cast<std::int32_t>(record.triangles.size());
    CMemoryStream stream(256);
    CRecordWriter writer(stream);
    fields.Fields(writer);
    for (const SCollisionTriangle& t : record.triangles) {
        stream.Write(t.a);
        stream.Write(t.b);
        stream.Write(t.c);
        stream.WriteChar(static_cast<char>(t.tag));
    }
    return BytesOf(stream);
}

int SNavMesh::Entry(int from, int to) const
{
    // Each row starts on a whole byte and holds four targets per byte, lowest bits first. With 6
    // cells a row is 2 bytes, so from 4 to 5 is byte 9, bits 2 and 3.
    const std::size_t byte = static_cast<std::size_t>(from * RowSize() + to / 4);
    // A byte past the table, as when it is still empty, reads as 3, no path.
    return byte < table.size() ? (table[byte] >> (2 * (to % 4))) & 3 : 3;
}

void SNavMesh::SetEntry(int from, int to, int edge)
{
    const std::size_t byte = static_cast<std::size_t>(from * RowSize() + to / 4);
    const int shift = 2 * (to % 4);
    // Clears the old two bits first and masks the new ones, so the other three entries in the byte
    // stay as they were. The table must already have its full size.
    table[byte] = static_cast<std::uint8_t>((table[byte] & ~(3 << shift)) | ((edge & 3) << shift));
}

namespace {

// The two vertices of edge k (the edge opposite vertex k).
std::pair<std::uint16_t, std::uint16_t> EdgeOf(const std::array<std::uint16_t, 3>& cell, int k)
{
    const std::uint16_t a = cell[static_cast<std::size_t>(k == 0 ? 1 : 0)];
    const std::uint16_t b = cell[static_cast<std::size_t>(k == 2 ? 1 : 2)];
    // Smaller index first, so two cells that run along a shared edge in opposite directions still
    // compare equal.
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

void BuildNeighbours(SNavMesh& mesh)
{
    const std::size_t n = mesh.cells.size();
    mesh.neighbours.assign(n, {0xFFFF, 0xFFFF, 0xFFFF});
    for (std::size_t c = 0; c < n; ++c) {
        for (int k = 0; k < 3; ++k) {
            // 0xFFFF also means "not found yet": the first match ends the search, so the
            // lowest-numbered cell sharing the edge wins. Comparing cells pairwise makes the time
            // grow with the square of their number.
            for (std::size_t o = 0; o < n && mesh.neighbours[c][static_cast<std::size_t>(k)] == 0xFFFF; ++o) {
                if (o == c)
                    continue;
                for (int j = 0; j < 3; ++j) {
                    if (EdgeOf(mesh.cells[c], k) == EdgeOf(mesh.cells[o], j)) {
                        mesh.neighbours[c][static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(o);
                        break;
                    }
                }
            }
        }
    }
}

void BuildTable(SNavMesh& mesh)
{
    const int n = static_cast<int>(mesh.cells.size());
    // 0xFF sets every entry to 3, so unreachable targets and a cell's entry to itself need no
    // writing.
    mesh.table.assign(static_cast<std::size_t>(n * mesh.RowSize()), 0xFF);
    std::vector<int> distance(static_cast<std::size_t>(n));
    for (int to = 0; to < n; ++to) {
        std::fill(distance.begin(), distance.end(), -1);
        std::deque<int> open{to};
        distance[static_cast<std::size_t>(to)] = 0;
        while (!open.empty()) {
            const int c = open.front();
            open.pop_front();
            for (std::uint16_t next : mesh.neighbours[static_cast<std::size_t>(c)]) {
                // The high bit marks a border and must be tested before the value is used as an
                // index, so cell numbers have to stay below 0x8000. A cell already given a
                // distance has its shortest one.
                if (next & 0x8000 || distance[next] >= 0)
                    continue;
                distance[next] = distance[static_cast<std::size_t>(c)] + 1;
                open.push_back(next);
            }
        }
        for (int from = 0; from < n; ++from) {
            const int d = distance[static_cast<std::size_t>(from)];
            if (from == to || d < 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t next = mesh.neighbours[static_cast<std::size_t>(from)][static_cast<std::size_t>(k)];
                // Here d is at least 1, so an unreached cell's -1 cannot match. In the L corridor,
                // cell 1 is 4 steps from cell 5: the entries 2, 0, 0, 1 lead through cells 0, 3
                // and 4.
                if (!(next & 0x8000) && distance[next] == d - 1) {
                    mesh.SetEntry(from, to, k);
                    break;
                }
            }
        }
    }
}

} // namespace

void BuildNavMesh(SNavMesh& mesh)
{
    // The table search walks the neighbours, so they come first.
    BuildNeighbours(mesh);
    mesh.vertexCells.assign(mesh.vertices.size(), {});
    for (std::size_t c = 0; c < mesh.cells.size(); ++c) {
        for (std::uint16_t v : mesh.cells[c]) {
            if (v < mesh.vertexCells.size())
                mesh.vertexCells[v].push_back(static_cast<std::uint16_t>(c));
        }
    }
    BuildTable(mesh);
}

std::vector<std::uint8_t> WriteNavMeshRecord(const SNavMesh& mesh)
{
    CMemoryStream stream(256);
    stream.WriteInt(mesh.objectId);
    for (int i = 0; i < 9; ++i)
        stream.WriteFloat(i >= 6 ? 1.0f : 0.0f); // position, rotation, scale
    stream.WriteChar(1);                         // visible
    stream.WriteShort(static_cast<short>(mesh.cells.size()));
    stream.WriteShort(static_cast<short>(mesh.vertices.size()));
    stream.Write(mesh.up);
    stream.Write(mesh.planePoint);
    stream.Write(mesh.second);
    for (const vector3df& v : mesh.vertices)
        stream.Write(v);
    // Goes by vertices, not by vertexCells, so a vertex without a list still gets a count of 0 and
    // the later arrays keep their place.
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const std::vector<std::uint16_t> none;
        const std::vector<std::uint16_t>& cells = v < mesh.vertexCells.size() ? mesh.vertexCells[v] : none;
        stream.Write(static_cast<unsigned short>(cells.size()));
        for (std::uint16_t c : cells)
            stream.Write(static_cast<unsigned short>(c));
    }
    for (const auto& cell : mesh.cells)
        for (std::uint16_t v : cell)
            stream.Write(static_cast<unsigned short>(v));
    for (const auto& cell : mesh.neighbours)
        for (std::uint16_t v : cell)
            stream.Write(static_cast<unsigned short>(v));
    // No size is written; it follows from the cell count.
    if (!mesh.table.empty())
        stream.WriteData(mesh.table.data(), static_cast<int>(mesh.table.size()));
    return BytesOf(stream);
}

// --- Sample data ---

SCollisionRecord SampleRoom(bool ledge)
{
    SCollisionRecord room;
    room.name = "room";
    const float w = 1000.0f, d = 800.0f, h = 300.0f;
    const vector3df up(0, 0, 1);
    room.AddQuad(vector3df(0, 0, 0), vector3df(w, 0, 0), vector3df(w, d, 0), vector3df(0, d, 0), up);
    room.AddQuad(vector3df(0, 0, 0), vector3df(w, 0, 0), vector3df(w, 0, h), vector3df(0, 0, h), vector3df(0, 1, 0));
    room.AddQuad(vector3df(0, d, 0), vector3df(w, d, 0), vector3df(w, d, h), vector3df(0, d, h), vector3df(0, -1, 0));
    room.AddQuad(vector3df(0, 0, 0), vector3df(0, d, 0), vector3df(0, d, h), vector3df(0, 0, h), vector3df(1, 0, 0));
    room.AddQuad(vector3df(w, 0, 0), vector3df(w, d, 0), vector3df(w, d, h), vector3df(w, 0, h), vector3df(-1, 0, 0));
    // Four more quads raise the triangles from 10 to 18. The platform's sides at x 0 and y 0 lie
    // against the walls and get no faces.
    if (ledge) {
        // Platform top and its front face (the ledge), x 0..300, y 0..400.
        room.AddQuad(vector3df(0, 0, 100), vector3df(300, 0, 100), vector3df(300, 400, 100),
                     vector3df(0, 400, 100), up);
        room.AddQuad(vector3df(300, 0, 0), vector3df(300, 400, 0), vector3df(300, 400, 100),
                     vector3df(300, 0, 100), vector3df(1, 0, 0));
        room.AddQuad(vector3df(0, 400, 0), vector3df(300, 400, 0), vector3df(300, 400, 100),
                     vector3df(0, 400, 100), vector3df(0, 1, 0));
        // A ramp rising along +y from the floor to z 100 over y 400..700, beside the platform
        // at x 600..800.
        room.AddQuad(vector3df(600, 400, 0), vector3df(800, 400, 0), vector3df(800, 700, 100),
                     vector3df(600, 700, 100), vector3df(0, -1, 3));
    }
    return room;
}

SNavMesh SampleLCorridor()
{
    SNavMesh mesh;
    mesh.objectId = 59;
    // Cells must share vertices by index, as neighbours are matched by index, not position.
    mesh.vertices = {vector3df(0, 0, 0),     vector3df(200, 0, 0),   vector3df(300, 0, 0),
                     vector3df(0, 100, 0),   vector3df(200, 100, 0), vector3df(300, 100, 0),
                     vector3df(200, 300, 0), vector3df(300, 300, 0)};
    mesh.cells = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {4, 5, 7}, {4, 7, 6}};
    BuildNavMesh(mesh);
    return mesh;
}

SNavMesh SampleStrip(float x0, float x1, int quads)
{
    SNavMesh mesh;
    mesh.objectId = 1001;
    // Needs at least one quad; each gives two cells.
    const float step = (x1 - x0) / static_cast<float>(quads);
    for (int i = 0; i <= quads; ++i) {
        mesh.vertices.push_back(vector3df(x0 + step * static_cast<float>(i), 0, 0));
        mesh.vertices.push_back(vector3df(x0 + step * static_cast<float>(i), 100, 0));
    }
    for (int i = 0; i < quads; ++i) {
        // Column i holds vertices 2i (y 0) and 2i + 1 (y 100). Quad 1 has a = 2 and gives cells 2
        // 4 5 and 2 5 3, joined along the diagonal 2 5.
        const std::uint16_t a = static_cast<std::uint16_t>(2 * i);
        mesh.cells.push_back({a, static_cast<std::uint16_t>(a + 2), static_cast<std::uint16_t>(a + 3)});
        mesh.cells.push_back({a, static_cast<std::uint16_t>(a + 3), static_cast<std::uint16_t>(a + 1)});
    }
    BuildNavMesh(mesh);
    return mesh;
}

} // namespace navfile
