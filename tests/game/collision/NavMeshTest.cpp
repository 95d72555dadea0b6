// Navigation meshes read from records our writer makes (and one typed by hand): searches, the
// cell walk, the next-step table's bit packing, refused records and the move paths.
#include "engine/core/InitSteps.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavCurvePath.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/support/GLTestContext.h"
#include "tools/navdemo/NavScene.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>

using vantry::core::line3df;
using vantry::core::vector3df;

namespace {

std::unique_ptr<CNavMesh> Load(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr)
{
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    std::vector<std::uint8_t> copy = bytes.empty() ? std::vector<std::uint8_t>(1, 0) : bytes;
    CMemoryStream stream(copy.data(), static_cast<unsigned int>(bytes.size()), false);
    const bool read = mesh->Create(&stream);
    if (ok)
        *ok = read;
    return mesh;
}

std::unique_ptr<CNavMesh> Load(const navfile::SNavMesh& mesh)
{
    return Load(navfile::WriteNavMeshRecord(mesh));
}

// Two cells: the square 0..100 split along its diagonal; cell 0 (0, 1, 2), cell 1 (0, 2, 3).
SBytes TwoCellRecord()
{
    SBytes b;
    b.i32(77);
    for (int i = 0; i < 9; ++i)
        b.f32(0.0f);
    b.u8(1);
    b.i16(2).i16(4);                       // N, V
    b.f32(0).f32(0).f32(1);                // up
    b.f32(0).f32(0).f32(0);                // plane point
    b.f32(0).f32(0).f32(0);                // second vector
    const float vertices[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (const auto& v : vertices)
        b.f32(v[0]).f32(v[1]).f32(0);
    b.i16(2).i16(0).i16(1).i16(1).i16(0).i16(2).i16(0).i16(1).i16(1).i16(1); // vertex cells
    b.i16(0).i16(1).i16(2).i16(0).i16(2).i16(3);                               // cell vertices
    // Cell 0: edge 1 (P-R, the diagonal) borders cell 1; cell 1: edge 2 (P-Q) borders cell 0.
    b.i16(0xFFFF).i16(1).i16(0xFFFF).i16(0xFFFF).i16(0xFFFF).i16(0);
    b.u8(0x07); // row 0: to itself 3 (bits 0-1), to cell 1 by edge 1 (bits 2-3)
    b.u8(0x0E); // row 1: to cell 0 by edge 2 (bits 0-1), to itself 3 (bits 2-3)
    return b;
}

} // namespace

TEST(NavMesh, ReadsTheRecordTypedByHand)
{
    const SBytes b = TwoCellRecord();
    bool ok = false;
    std::unique_ptr<CNavMesh> mesh = Load(b.m_bytes, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(77, mesh->GetObjectId());
    EXPECT_EQ(2, mesh->GetCellCount());
    EXPECT_EQ(4, mesh->GetVertexCount());
    EXPECT_EQ(1, mesh->GetNextStep(0, 1));
    EXPECT_EQ(2, mesh->GetNextStep(1, 0));
    vector3df out;
    EXPECT_EQ(0, mesh->GetCell(vector3df(80, 20, 50), out, false));
    EXPECT_EQ(vector3df(80, 20, 0), out);
    EXPECT_EQ(1, mesh->GetCell(vector3df(20, 80, -5), out, false));
    // On the shared diagonal both prisms hold the point: the higher id wins a tie.
    EXPECT_EQ(1, mesh->GetCell(vector3df(50, 50, 0), out, false));
    std::vector<line3df> restrictions;
    ASSERT_TRUE(mesh->GetPathRestrictions(0, 1, restrictions));
    ASSERT_EQ(1u, restrictions.size());
    EXPECT_EQ(line3df(vector3df(0, 0, 0), vector3df(100, 100, 0)), restrictions[0]); // edge 1: vertex 0 to 2
}

TEST(NavMesh, TableEntriesPackFourToAByte)
{
    // A strip of 6 cells has rows of 2 bytes; target cell 5 sits in byte 1, bits 2 and 3.
    navfile::SNavMesh strip = navfile::SampleStrip(0, 300, 3);
    ASSERT_EQ(6u, strip.cells.size());
    ASSERT_EQ(2, strip.RowSize());
    std::unique_ptr<CNavMesh> mesh = Load(strip);
    for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 6; ++to)
            if (from != to) {
                EXPECT_EQ(strip.Entry(from, to), mesh->GetNextStep(from, to)) << from << " -> " << to;
                EXPECT_NE(3, mesh->GetNextStep(from, to));
            }
    EXPECT_EQ((strip.table[2 * 0 + 1] >> 2) & 3, mesh->GetNextStep(0, 5));
    EXPECT_EQ(1, navfile::SampleStrip(0, 100, 2).RowSize()); // 4 cells: one byte a row
}

TEST(NavMesh, SearchesAndTheCellWalk)
{
    std::unique_ptr<CNavMesh> mesh = Load(navfile::SampleLCorridor());
    vector3df out(-1, -1, -1);
    // Far outside: no exact cell, the closest is on the border nearest to it.
    EXPECT_EQ(-1, mesh->GetCell(vector3df(100, 250, 40), out, false));
    EXPECT_EQ(vector3df(-1, -1, -1), out);
    EXPECT_FALSE(mesh->ProjectPointOnMesh(vector3df(100, 250, 0), out));
    const short closest = mesh->GetCell(vector3df(150, 250, 0), out, true);
    EXPECT_GE(closest, 4);
    EXPECT_NEAR(0.0f, (out - vector3df(200, 250, 0)).getLength(), 1e-3f);
    EXPECT_EQ(mesh->GetClosestPointOnMesh(vector3df(150, 250, 0)), mesh->GetClosestPointOnMeshSlow(vector3df(150, 250, 0)));
    // The walk from cell 0 to a point over the far arm.
    EXPECT_EQ(mesh->GetCell(vector3df(260, 280, 5), out, false), mesh->GetCell(vector3df(260, 280, 5), out, false, 0));
    EXPECT_NEAR(0.0f, out.Z, 1e-4f);
    // Walking out across a border: -1 exact, the border point in closest mode.
    EXPECT_EQ(-1, mesh->GetCell(vector3df(50, -40, 0), out, false, 0));
    EXPECT_EQ(0, mesh->GetCell(vector3df(50, -40, 0), out, true, 0));
    EXPECT_EQ(vector3df(50, 0, 0), out);
    EXPECT_EQ(-1, mesh->GetCell(vector3df(0, 0, 0), out, true, -1));
    EXPECT_EQ(7, mesh->FindClosestVertex(vector3df(290, 290, 0)));
    std::vector<unsigned short> indices;
    mesh->GetIndices(indices);
    EXPECT_EQ(18u, indices.size());

    CNavMesh empty;
    out = vector3df(3, 3, 3);
    EXPECT_EQ(-1, empty.GetCell(vector3df(0, 0, 0), out, true));
    EXPECT_EQ(vector3df(3, 3, 3), out);
    EXPECT_EQ(vector3df(0, 0, 0), empty.GetClosestPointOnMesh(vector3df(5, 5, 5)));
}

TEST(NavMesh, BadRecordsAreRefusedAndBadTablesEndTheirWalks)
{
    const navfile::SNavMesh good = navfile::SampleLCorridor();
    struct SBad
    {
        const char* what;
        void (*spoil)(navfile::SNavMesh&);
    };
    const SBad cases[] = {
        {"vertex index past V", [](navfile::SNavMesh& m) { m.cells[2][1] = 8; }},
        {"neighbour past N without bit 15", [](navfile::SNavMesh& m) { m.neighbours[1][0] = 6; }},
        {"vertex cell past N", [](navfile::SNavMesh& m) { m.vertexCells[0].push_back(40); }},
        {"short table", [](navfile::SNavMesh& m) { m.table.pop_back(); }},
    };
    for (const SBad& c : cases) {
        navfile::SNavMesh bad = good;
        c.spoil(bad);
        bool ok = true;
        std::unique_ptr<CNavMesh> mesh = Load(navfile::WriteNavMeshRecord(bad), &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(0, mesh->GetCellCount()) << c.what;
    }
    std::vector<std::uint8_t> negative = navfile::WriteNavMeshRecord(good);
    negative[41] = 0xFF; // cell count -> negative
    bool ok = true;
    Load(negative, &ok);
    EXPECT_FALSE(ok);

    // A table that sends cell 0 to cell 1 and cell 1 back: the walk reports the step back.
    navfile::SNavMesh loop = navfile::SampleStrip(0, 300, 3);
    loop.SetEntry(1, 5, 2); // cell 1's edge 2 leads back to cell 0
    loop.SetEntry(0, 5, 1);
    std::unique_ptr<CNavMesh> mesh = Load(loop);
    std::vector<line3df> restrictions;
    EXPECT_FALSE(mesh->GetPathRestrictions(0, 5, restrictions));
    // A longer cycle (0 -> 1 -> 2 -> 1 ...) also ends: at most N steps.
    navfile::SNavMesh cycle = navfile::SampleStrip(0, 300, 3);
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 3; ++k)
            if (cycle.neighbours[c][k] != 0xFFFF && cycle.neighbours[c][k] != 5)
                cycle.SetEntry(c, 5, k);
    mesh = Load(cycle);
    restrictions.clear();
    mesh->GetPathRestrictions(0, 5, restrictions);
    EXPECT_LE(restrictions.size(), 6u);
}

TEST(NavMesh, AnLCorridorsMinimalPathTurnsAtItsInnerCorner)
{
    std::unique_ptr<CNavMesh> mesh = Load(navfile::SampleLCorridor());
    const vector3df a(50, 50, 10);
    const vector3df b(250, 250, 10);
    std::vector<vector3df> minimal{vector3df(9, 9, 9)}; // paths append
    ASSERT_TRUE(mesh->GetMinMovePath(a, b, minimal, false));
    ASSERT_EQ(4u, minimal.size());
    EXPECT_EQ(vector3df(50, 50, 0), minimal[1]);
    EXPECT_EQ(vector3df(200, 100, 0), minimal[2]); // the inner corner
    EXPECT_EQ(vector3df(250, 250, 0), minimal[3]);
    EXPECT_FALSE(mesh->HasStraightMovePath(a, b, false));
    EXPECT_TRUE(mesh->HasStraightMovePath(vector3df(20, 50, 0), vector3df(280, 50, 0), false));
    EXPECT_TRUE(mesh->HasMovePath(a, b));

    std::vector<vector3df> full;
    ASSERT_TRUE(mesh->GetMovePath(a, b, full, false));
    EXPECT_GT(full.size(), minimal.size() - 1); // plus the crossings of each straight leg
    EXPECT_NE(full.end(), std::find(full.begin(), full.end(), vector3df(200, 100, 0)));
    for (std::size_t i = 1; i < full.size(); ++i) // every point on the corridor
        EXPECT_TRUE(mesh->ProjectPointOnMesh(full[i] + vector3df(0, 0, 1), full[i])) << i;

    // Off the mesh without closestEnd: fails and leaves the output alone.
    std::vector<vector3df> untouched{vector3df(1, 2, 3)};
    EXPECT_FALSE(mesh->GetMinMovePath(a, vector3df(100, 250, 0), untouched, false));
    EXPECT_EQ(1u, untouched.size());
    EXPECT_TRUE(mesh->GetMinMovePath(a, vector3df(100, 250, 0), untouched, true));

    // Same cell: just the two placed points.
    std::vector<vector3df> same;
    ASSERT_TRUE(mesh->GetMovePath(vector3df(50, 10, 0), vector3df(100, 10, 0), same, false));
    EXPECT_EQ(2u, same.size());

    // Smoothed: the corners are kept, samples lie on the mesh, the end is placed.
    std::vector<vector3df> round;
    ASSERT_TRUE(mesh->GetRoundMovePath(a, b, round, false, vector3df(1, 0, 0), 0.1f, 0.5f));
    EXPECT_GT(round.size(), 10u);
    EXPECT_EQ(vector3df(50, 50, 0), round.front());
    EXPECT_EQ(vector3df(250, 250, 0), round.back());
    for (const vector3df& p : round)
        EXPECT_NEAR(0.0f, p.Z, 1e-3f);
}

TEST(NavMesh, AnUnreachableCellHasNoPath)
{
    // Two strips in one mesh, not joined: the table holds 3 between them.
    navfile::SNavMesh two = navfile::SampleStrip(0, 100, 1);
    two.vertices.push_back(vector3df(500, 0, 0));
    two.vertices.push_back(vector3df(600, 0, 0));
    two.vertices.push_back(vector3df(600, 100, 0));
    two.cells.push_back({4, 5, 6});
    navfile::BuildNavMesh(two);
    EXPECT_EQ(3, two.Entry(0, 2));
    std::unique_ptr<CNavMesh> mesh = Load(two);
    std::vector<vector3df> out;
    EXPECT_FALSE(mesh->HasMovePath(vector3df(10, 10, 0), vector3df(590, 10, 0)));
    EXPECT_FALSE(mesh->GetMovePath(vector3df(10, 10, 0), vector3df(590, 10, 0), out, false));
    EXPECT_TRUE(out.empty());
}

// Paths across zones over portals, the path's indices, and curve paths.

namespace {

// Three zones in a row along x, each a strip 300 long with its own mesh (loaded through the
// level's record step): A 0..300, B 300..600, C 600..900. Portal AB at x 300; two portals
// from B to C at x 600: BC (centre y 50) and BC2 (centre y 90, crossing y 80..100).
struct SThreeZones : ::testing::Test
{
    SThreeZones()
    {
        CZonesManager* zm = level.GetZonesManager();
        for (int i = 0; i < 3; ++i) {
            zones[i] = zm->AddZone(std::make_unique<CZone>(i + 1));
            std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(
                navfile::SampleStrip(300.0f * static_cast<float>(i), 300.0f * static_cast<float>(i + 1), 3));
            CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
            EXPECT_TRUE(level.LoadNavMeshRecord(&stream, zones[i]));
        }
        ab = Portal(1, 0, 1, 300, 0, 100);
        bc = Portal(2, 1, 2, 600, 0, 100);
        bc2 = Portal(3, 1, 2, 600, 80, 100);
    }

    CZonePortal* Portal(int id, int a, int b, float x, float y0, float y1)
    {
        CZonePortal* p = level.GetZonesManager()->AddPortal(std::make_unique<CZonePortal>(id));
        p->m_zoneA = zones[a];
        p->m_zoneB = zones[b];
        p->m_corners[0] = vector3df(x, y0, 100);
        p->m_corners[1] = vector3df(x, y1, 100);
        p->m_corners[2] = vector3df(x, y0, 0);
        p->m_corners[3] = vector3df(x, y1, 0);
        p->InitCrossing(*level.GetZonesManager()); // no waypoints: corners 3 and 4
        zones[a]->AddPortal(p);
        zones[b]->AddPortal(p);
        return p;
    }

    CLevel level;
    CZone* zones[3] = {nullptr, nullptr, nullptr};
    CZonePortal* ab = nullptr;
    CZonePortal* bc = nullptr;
    CZonePortal* bc2 = nullptr;
};

bool Holds(const std::vector<vector3df>& points, const vector3df& p)
{
    return std::count(points.begin(), points.end(), p) > 0;
}

} // namespace

TEST_F(SThreeZones, APathCrossesTheOpenPortalsInOrder)
{
    std::vector<CZonePortal*> chain;
    const vector3df from(50, 50, 0), to(850, 50, 0);
    EXPECT_NE(FLT_MAX, CNavPath::GetZonesPath(zones[0], from, zones[2], to, chain));
    EXPECT_EQ((std::vector<CZonePortal*>{ab, bc}), chain);

    CNavPath path;
    ASSERT_TRUE(path.Set(zones[0], from, zones[2], to, false));
    const std::vector<vector3df>& p = path.GetPoints();
    EXPECT_EQ(from, p.front());
    EXPECT_EQ(to, p.back());
    // Each leg stores its own ends: the junctions appear twice, once per zone's mesh.
    EXPECT_EQ(2, std::count(p.begin(), p.end(), vector3df(300, 50, 0)));
    EXPECT_EQ(2, std::count(p.begin(), p.end(), vector3df(600, 50, 0)));
    EXPECT_EQ(0, path.GetCrtPathIndex());
    vector3df next;
    ASSERT_TRUE(path.GetNextPoint(next));
    EXPECT_EQ(p[1], next);
    EXPECT_FLOAT_EQ(800.0f, path.GetLength());

    // The cheaper portal closed by a script: the other one is taken.
    bc->m_enabled = false;
    ASSERT_TRUE(path.Set(zones[0], from, zones[2], to, false));
    EXPECT_TRUE(Holds(path.GetPoints(), vector3df(600, 90, 0)));
    EXPECT_FALSE(Holds(path.GetPoints(), vector3df(600, 50, 0)));
    // Both closed (or the second flag cleared): no way, and an empty path.
    bc2->m_secondFlag = false;
    EXPECT_FALSE(path.Set(zones[0], from, zones[2], to, false));
    EXPECT_TRUE(path.GetPoints().empty());
    EXPECT_EQ(FLT_MAX, CNavPath::GetZonesPath(zones[0], from, zones[2], to, chain));
}

TEST_F(SThreeZones, AnAgentFollowsAPathAcrossTwoZones)
{
    CNavPath path;
    const vector3df from(40, 20, 0), to(560, 80, 0);
    ASSERT_TRUE(path.Set(zones[0], from, zones[1], to, false));
    vector3df agent = path.GetStart();
    CZone* zone = zones[0];
    int crossings = 0;
    vector3df next;
    while (path.GetNextPoint(next)) {
        // Each step stays on the mesh of the zone it is in; passing x 300 changes the zone.
        CZone* reached = next.X > 300.0f ? zones[1] : (next.X < 300.0f ? zones[0] : zone);
        crossings += reached != zone ? 1 : 0;
        zone = reached;
        vector3df onMesh;
        EXPECT_TRUE(zone->GetNavMesh()->ProjectPointOnMesh(next + vector3df(0, 0, 5), onMesh));
        EXPECT_LE((next - agent).getLength(), 530.0f);
        agent = next;
        EXPECT_EQ(next, path.GetPoints()[static_cast<std::size_t>(path.GetCrtPathIndex())]);
    }
    EXPECT_EQ(to, agent);
    EXPECT_EQ(1, crossings);
    EXPECT_TRUE(path.IsCrtLastPoint());
}

TEST_F(SThreeZones, AZoneWithoutAMeshFailsThePathAndTheSameZoneNeedsNoPortal)
{
    CNavPath path;
    ASSERT_TRUE(path.Set(zones[1], vector3df(350, 50, 0), zones[1], vector3df(550, 50, 0), false));
    // One leg: the placed ends and, between them, where the straight line crosses each edge.
    EXPECT_EQ(vector3df(350, 50, 0), path.GetPoints().front());
    EXPECT_EQ(vector3df(550, 50, 0), path.GetPoints().back());
    for (const vector3df& p : path.GetPoints())
        EXPECT_NEAR(50.0f, p.Y, 1e-3f);
    zones[1]->SetNavMesh(nullptr);
    EXPECT_FALSE(path.Set(zones[0], vector3df(50, 50, 0), zones[2], vector3df(850, 50, 0), false));
    EXPECT_TRUE(path.GetPoints().empty());
}

TEST(NavPath, IndicesAndLengthsOfAHandMadePath)
{
    CNavPath path;
    vector3df out(7, 7, 7);
    EXPECT_FALSE(path.IsCrtLastPoint()); // current 0 against count - 1 taken unsigned
    EXPECT_EQ(vector3df(0, 0, 0), path.GetCrtPoint()); // an empty path reads no point -1
    EXPECT_FALSE(path.GetNextPoint(out));
    EXPECT_EQ(vector3df(7, 7, 7), out);
    path.ClearPath();
    for (int i = 0; i < 6; ++i)
        path.AddPoint(vector3df(10.0f * static_cast<float>(i), 0, 0));
    EXPECT_FLOAT_EQ(50.0f, path.GetLength());
    EXPECT_FLOAT_EQ(path.GetLength(), path.GetRemainingLength());
    path.SetCrtPathIndex(0);
    EXPECT_EQ(vector3df(0, 0, 0), path.GetCrtPoint()); // index -1: the first point
    path.SetCrtPathIndex(3);
    EXPECT_EQ(vector3df(20, 0, 0), path.GetCrtPoint());
    EXPECT_FLOAT_EQ(20.0f, path.GetRemainingLength());
    ASSERT_TRUE(path.GetNextPoint(out));
    EXPECT_EQ(vector3df(40, 0, 0), out);
    path.SetCrtPathIndex(5);
    EXPECT_TRUE(path.IsCrtLastPoint());
    EXPECT_FALSE(path.GetNextPoint(out));
    EXPECT_EQ(6, path.GetCrtPathIndex()); // advanced all the same
}

TEST_F(SThreeZones, ACurvePathSamplesItsSegmentsOnTheMesh)
{
    CNavCurvePath curve(0.02f, 0.5f);
    ASSERT_TRUE(curve.Set(vector3df(1, 0, 0), zones[0], vector3df(50, 50, 0), zones[0], vector3df(150, 50, 0), false));
    EXPECT_EQ(std::vector<CZone*>(2, zones[0]), curve.GetZones());
    vector3df out;
    ASSERT_TRUE(curve.GetNextPoint(out));
    EXPECT_EQ(vector3df(50, 50, 0), out); // point 0 first
    EXPECT_FLOAT_EQ(0.5f, curve.GetStep());
    ASSERT_TRUE(curve.GetNextPoint(out));
    // Hermite at s 0.5 with T0 = 0.5 * 2 * 100 * (1, 0, 0) and T1 = 0: 100 + 0.125 * 100.
    EXPECT_NEAR(112.5f, out.X, 1e-3f);
    EXPECT_NEAR(50.0f, out.Y, 1e-3f);
    EXPECT_FALSE(curve.GetNextPoint(out)); // no point 2: point 1 is never handed out

    // Across the zones: the zone change hands out the junction, then goes on.
    ASSERT_TRUE(curve.Set(vector3df(1, 0, 0), zones[0], vector3df(50, 50, 0), zones[2], vector3df(850, 50, 0), false));
    int handedOut = 0;
    while (curve.GetNextPoint(out) && handedOut < 1000) {
        ++handedOut;
        EXPECT_NEAR(0.0f, out.Z, 1e-3f);
    }
    EXPECT_GT(handedOut, 10);
    EXPECT_LT(handedOut, 1000);
}

TEST_F(SThreeZones, ACurveSegmentEndsWithinItsSampleCapWhateverTheDensity)
{
    // A product of length and density past what a float step can count (or infinite) used
    // to give a step that leaves the curve parameter unchanged: the segment never ended.
    for (const float density : {1e30f, FLT_MAX}) {
        SCOPED_TRACE(density);
        CNavCurvePath curve(density, 0.5f);
        ASSERT_TRUE(
            curve.Set(vector3df(1, 0, 0), zones[0], vector3df(50, 50, 0), zones[0], vector3df(150, 50, 0), false));
        vector3df out;
        ASSERT_TRUE(curve.GetNextPoint(out));
        EXPECT_FLOAT_EQ(1.0f / 65536.0f, curve.GetStep());
        int handedOut = 1;
        while (curve.GetNextPoint(out) && handedOut < 70000)
            ++handedOut;
        EXPECT_EQ(65536, handedOut);
    }
}

TEST_F(SThreeZones, AnUpdateThatKeepsTheSegmentKeepsTheCurve)
{
    CNavCurvePath curve(0.02f, 0.5f);
    ASSERT_TRUE(curve.Set(vector3df(1, 0, 0), zones[0], vector3df(50, 50, 0), zones[0], vector3df(250, 50, 0), false));
    vector3df out;
    curve.GetNextPoint(out);
    curve.GetNextPoint(out);
    const float t = curve.GetT();
    ASSERT_LT(t, 1.0f);
    // The same destination: the segment under way is unchanged.
    ASSERT_TRUE(curve.Update(zones[0], vector3df(250, 50, 0)));
    EXPECT_EQ(t, curve.GetT());
    // Another route: the curve restarts at the last point handed out.
    const vector3df last = out;
    ASSERT_TRUE(curve.Update(zones[0], vector3df(250, 90, 0)));
    ASSERT_TRUE(curve.GetNextPoint(out));
    EXPECT_EQ(last, out);
}

// The navigation picture (ovnavdemo, docs/images/navigation.png): the room's collision
// triangles, the floor's navigation mesh and a path drawn by the debug nodes on Mesa, checked
// at its probe pixels; and what the debug nodes register.

using testsupport::GLTestContext;

namespace {

class GLNavPictureTest : public testsupport::GLTest
{
};

TEST_F(GLNavPictureTest, GLRoomMeshAndPathFromTheDebugNodes)
{
    vantry::init();
    ASSERT_TRUE(GLTestContext::Recreate());
    vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(new vantry::video::COpenGLES2Driver(nullptr),
                                                                   false);
    ASSERT_TRUE(driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false));
    {
        navdemo::CNavScene scene(driver.get());
        ASSERT_TRUE(scene.build());
        // The path bends at the platform's corner.
        EXPECT_NE(scene.Path.end(), std::find(scene.Path.begin(), scene.Path.end(), vantry::core::vector3df(300, 400, 6)));
        EXPECT_EQ(scene.Path.size(), scene.PathNode->GetIndexCount());
        EXPECT_EQ(12u, scene.Mesh->GetDebugNode()->GetIndexCount());
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        ASSERT_TRUE(picture);
        EXPECT_EQ("", navdemo::FailedProbes(picture, 30, navdemo::PathProbeX, navdemo::PathProbeY));

        // Without the entity debug flag the path is not drawn; hiding the mesh hides its cells.
        CLevel::s_bDebugEntities = false;
        CLevel::s_bDebugNavMesh = false;
        scene.Mesh->SetVisible(CLevel::s_bDebugNavMesh);
        scene.draw();
        picture = scene.screenshot();
        EXPECT_EQ("navigation mesh cell, path",
                  navdemo::FailedProbes(picture, 30, navdemo::PathProbeX, navdemo::PathProbeY, 1));
    }
    driver.reset();
}

} // namespace
