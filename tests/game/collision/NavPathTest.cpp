// Paths across zones over portals, the path's indices, and curve paths.
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavCurvePath.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

using vantry::core::vector3df;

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
