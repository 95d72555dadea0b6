// Writers of the collision and navigation data the game reads from object and level streams:
// the collision record (component type 9) with its triangles, and the navigation-mesh record
// (level record types 59 and 1001) with its neighbours, vertex cells and next-step table,
// which BuildNavMesh derives from the cells (the table by a breadth-first search from every
// target cell). Big-endian, as the game reads them. Shared by the navfile tool, the tests, the
// fuzz seeds, the benchmarks and the navigation picture.
#pragma once

#include "engine/core/vector3d.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace navfile {

using vantry::core::vector3df;

struct SCollisionTriangle
{
    vector3df a{0.0f, 0.0f, 0.0f};
    vector3df b{0.0f, 0.0f, 0.0f};
    vector3df c{0.0f, 0.0f, 0.0f};
    std::int8_t tag = 0;
};

struct SCollisionRecord
{
    bool explodeMines = false;
    bool isStatic = true;
    bool enabledAtStart = true;
    bool unusedFlag = false;
    bool transparent = false;
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> links; // node name, key (tag)
    std::vector<SCollisionTriangle> triangles;

    // Appends the triangle a, b, c ordered so that it faces `facing` (its face normal,
    // (c - a) x (b - a), points to that side).
    void AddTriangle(const vector3df& a, const vector3df& b, const vector3df& c, const vector3df& facing,
                     std::int8_t tag = 0);
    // Two triangles of the quad p0 p1 p2 p3 (in order round its rim), facing `facing`.
    void AddQuad(const vector3df& p0, const vector3df& p1, const vector3df& p2, const vector3df& p3,
                 const vector3df& facing, std::int8_t tag = 0);
};

// The record's bytes: five flag bytes, the name, the node list, the triangle count and the
// triangles (nine floats and the tag byte each).
std::vector<std::uint8_t> WriteCollisionRecord(const SCollisionRecord& record);

struct SNavMesh
{
    std::int32_t objectId = 0;
    vector3df up{0.0f, 0.0f, 1.0f};
    vector3df planePoint{0.0f, 0.0f, 0.0f};
    vector3df second{0.0f, 0.0f, 0.0f};
    std::vector<vector3df> vertices;
    std::vector<std::array<std::uint16_t, 3>> cells;
    // Filled by BuildNavMesh (or by hand for bad-data fixtures).
    std::vector<std::array<std::uint16_t, 3>> neighbours; // 0xFFFF across a border edge
    std::vector<std::vector<std::uint16_t>> vertexCells;
    std::vector<std::uint8_t> table; // cells x RowSize() bytes

    int RowSize() const { return (static_cast<int>(cells.size()) + 3) / 4; }
    // The 2-bit entry: the edge of `from` by which a path to `to` leaves it, 3 for none.
    int Entry(int from, int to) const;
    void SetEntry(int from, int to, int edge);
};

// Neighbours across shared edges (edge k of a cell is the one opposite its vertex k), the
// cells of each vertex, and the next-step table: for every target the breadth-first distances
// over the neighbours; a cell's entry is its first edge (0, 1, 2) leading one step closer.
void BuildNavMesh(SNavMesh& mesh);
// The record body that follows the record type (id, base block, counts, vectors, arrays).
std::vector<std::uint8_t> WriteNavMeshRecord(const SNavMesh& mesh);

// --- Sample data ---

// A walled room 1000 x 800 (x 0..1000, y 0..800, floor at z 0, walls 300 high facing in)
// with a platform 100 high over x 0..300 whose edge is a ledge, and a ramp rising along +y
// beside it. `ledge` false leaves the platform and ramp out.
SCollisionRecord SampleRoom(bool ledge = true);
// An L-shaped corridor mesh on z = 0: an arm along +x (x 0..300, y 0..100) and an arm along
// +y (x 200..300, y 0..300). The inner corner is vertex (200, 100).
SNavMesh SampleLCorridor();
// A strip of `cells` cells (a row of quads split in two) from x0 to x1, y 0..100, z = 0.
SNavMesh SampleStrip(float x0, float x1, int quads);

} // namespace navfile
