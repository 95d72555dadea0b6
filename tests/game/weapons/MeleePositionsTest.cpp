// The melee places a target offers its attackers: how many its size gives, which one an attacker
// is offered from where it stands, when the ring is laid out again, and what a target outside a
// zone or on ground without a navigation mesh offers.
#include "game/ai/CAIController.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CTargetableComponent.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using vantry::core::vector3df;

namespace {

// Open floor x and y -2000..2000 at z 0: two cells, every place on it reachable in a line.
std::unique_ptr<CNavMesh> FloorNavMesh()
{
    navfile::SNavMesh floor = navfile::SampleStrip(-2000.0f, 2000.0f, 1);
    for (std::size_t i = 0; i < floor.vertices.size(); ++i)
        floor.vertices[i].Y = i % 2 == 0 ? -2000.0f : 2000.0f;
    navfile::BuildNavMesh(floor);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(floor);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(&stream))
        mesh.reset();
    return mesh;
}

enum EGround { NO_ZONE, ZONE_WITHOUT_MESH, ZONE_WITH_MESH };

struct SMeleeCase
{
    const char* what;
    float radius;        // the target's body radius
    EGround ground;
    vector3df attacker;  // where the attacker stands, from the target
    int taken;           // a place an attacker holds already, or -1
    float moveX;         // how far the target then walks along x
    int places;          // places the target offers
    int best;            // the place offered to the attacker
    bool newRing;        // the walk lays the ring out again
};

const SMeleeCase MeleeCases[] = {
    // Places by the target's size.
    {"no body", 0.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 0, -1, false},
    {"radius 49.9", 49.9f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 4, 0, false},
    {"radius 50", 50.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 6, 0, false},
    {"radius 99.9", 99.9f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 6, 0, false},
    {"radius 100", 100.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 8, 0, false},
    {"radius 399", 399.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 8, 0, false},
    {"radius 400", 400.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 0.0f, 16, 0, false},
    // The place on the attacker's side: clockwise from +y, in steps of 360 / places degrees.
    {"from +x of 8", 150.0f, ZONE_WITH_MESH, {1000, 0, 0}, -1, 0.0f, 8, 2, false},
    {"from -y of 8", 150.0f, ZONE_WITH_MESH, {0, -1000, 0}, -1, 0.0f, 8, 4, false},
    {"from -x of 8", 150.0f, ZONE_WITH_MESH, {-1000, 0, 0}, -1, 0.0f, 8, 6, false},
    {"just left of +y of 8", 150.0f, ZONE_WITH_MESH, {-1, 1000, 0}, -1, 0.0f, 8, 7, false},
    {"from +x of 6", 75.0f, ZONE_WITH_MESH, {1000, 0, 0}, -1, 0.0f, 6, 1, false},
    // A held place: the one before it, then the one after it.
    {"+x held", 150.0f, ZONE_WITH_MESH, {1000, 0, 0}, 2, 0.0f, 8, 1, false},
    {"+y held", 150.0f, ZONE_WITH_MESH, {0, 1000, 0}, 0, 0.0f, 8, 7, false},
    // The ring stays while the target is within 10 units of where it was laid out.
    {"walks 9", 75.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 9.0f, 6, 0, false},
    {"walks 9.99", 75.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 9.99f, 6, 0, false},
    {"walks 10", 75.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, 10.0f, 6, 0, true},
    {"walks back 10", 75.0f, ZONE_WITH_MESH, {0, 1000, 0}, -1, -10.0f, 6, 0, true},
    // Without a zone or a navigation mesh nothing is offered, whatever the size.
    {"outside any zone", 75.0f, NO_ZONE, {0, 1000, 0}, -1, 0.0f, 6, -1, false},
    {"zone without mesh", 75.0f, ZONE_WITHOUT_MESH, {0, 1000, 0}, -1, 0.0f, 6, -1, false},
};

} // namespace

TEST(MeleePositions, PlacesBySizeTheAttackersSideHeldPlacesTheTenUnitStepAndNoGround)
{
    CLevel level;
    // Away from the origin, where a ring counts as laid out before the first request.
    const vector3df at(500.0f, 300.0f, 0.0f);
    for (const SMeleeCase& c : MeleeCases) {
        CZone zone(1);
        if (c.ground == ZONE_WITH_MESH) {
            std::unique_ptr<CNavMesh> mesh = FloorNavMesh();
            ASSERT_NE(nullptr, mesh);
            zone.SetNavMesh(std::move(mesh));
        }
        CGameObject target(1);
        target.SetPosition(at);
        target.m_bodyRadius = c.radius;
        target.m_bodyHeight = 180.0f;
        target.m_zone = c.ground == NO_ZONE ? nullptr : &zone;
        auto* targetable = new CTargetableComponent(&target);
        target.AddComponent(targetable);
        targetable->Init();

        ASSERT_EQ(c.places, targetable->GetMeleePositionCount()) << c.what;
        if (c.taken >= 0)
            targetable->UseMeleePosition(c.taken, true);
        EXPECT_EQ(c.places - (c.taken >= 0 ? 1 : 0), targetable->GetNoOfFreeMeleePositions()) << c.what;
        EXPECT_EQ(c.best, targetable->GetBestMeleePositionFrom(at + c.attacker)) << c.what;
        const bool offers = c.ground == ZONE_WITH_MESH && c.places > 0;
        for (int i = 0; i < c.places; ++i) {
            // A held place is still a reachable one.
            EXPECT_EQ(offers, targetable->IsMeleePositionValid(i)) << c.what << ", place " << i;
        }
        if (!offers)
            continue;

        // Every place at radius + 300 around the target, place 0 towards +y.
        const float r = c.radius + 300.0f;
        const vector3df first = targetable->GetMeleePosition(0) - at;
        EXPECT_NEAR(0.0f, first.X, 0.01f) << c.what;
        EXPECT_NEAR(r, first.Y, 0.01f) << c.what;
        for (int i = 0; i < c.places; ++i)
            EXPECT_NEAR(r, (targetable->GetMeleePosition(i) - at).getLength(), 0.05f) << c.what << ", place " << i;

        target.SetPosition(at + vector3df(c.moveX, 0, 0));
        targetable->IsMeleePositionValid(0);
        EXPECT_NEAR(at.X + (c.newRing ? c.moveX : 0.0f), targetable->GetMeleePosition(0).X, 0.001f) << c.what;
    }
}

namespace {

struct SRect
{
    float x0, y0, x1, y1;
};

// A mesh of rectangles on z 0 that share no vertex: no path leads from one to another.
std::unique_ptr<CNavMesh> PiecesNavMesh(const std::vector<SRect>& rects)
{
    navfile::SNavMesh pieces;
    for (const SRect& r : rects) {
        const auto a = static_cast<std::uint16_t>(pieces.vertices.size());
        pieces.vertices.push_back(vector3df(r.x0, r.y0, 0));
        pieces.vertices.push_back(vector3df(r.x1, r.y0, 0));
        pieces.vertices.push_back(vector3df(r.x1, r.y1, 0));
        pieces.vertices.push_back(vector3df(r.x0, r.y1, 0));
        pieces.cells.push_back({a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 2)});
        pieces.cells.push_back({a, static_cast<std::uint16_t>(a + 2), static_cast<std::uint16_t>(a + 3)});
    }
    navfile::BuildNavMesh(pieces);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(pieces);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(&stream))
        mesh.reset();
    return mesh;
}

// A target of radius 75 (six places, 375 from its centre) standing in a zone.
struct SMeleeTarget
{
    explicit SMeleeTarget(const vector3df& at, std::unique_ptr<CNavMesh> mesh)
    {
        zone.SetNavMesh(std::move(mesh));
        target.SetPosition(at);
        target.m_bodyRadius = 75.0f;
        target.m_bodyHeight = 180.0f;
        target.m_zone = &zone;
        targetable = new CTargetableComponent(&target);
        target.AddComponent(targetable);
        targetable->Init();
    }

    CZone zone{1};
    CGameObject target{1};
    CTargetableComponent* targetable = nullptr;
};

} // namespace

// A place the target cannot walk to in a straight line when the ring is laid out again loses its
// validity and keeps where it was; the reachable ones follow the target. A ring without a single
// reachable place is not kept: the next request lays it out anew, wherever the target stands.
TEST(MeleePositions, AnUnreachablePlaceIsDroppedAndARingWithoutOneIsLaidOutAgain)
{
    CLevel level;
    const vector3df at(500.0f, 300.0f, 0.0f);
    {
        SMeleeTarget t(at, FloorNavMesh());
        ASSERT_EQ(0, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
        const vector3df before0 = t.targetable->GetMeleePosition(0);
        // A gap at y 400..500 now parts the target's ground from the ground behind it (+y):
        // places 0, 1 and 5 lie beyond it.
        t.zone.SetNavMesh(PiecesNavMesh({{-2000, -2000, 2000, 400}, {-2000, 500, 2000, 2000}}));
        t.target.SetPosition(at + vector3df(10, 0, 0));
        for (const int i : {0, 1, 5}) {
            EXPECT_FALSE(t.targetable->IsMeleePositionValid(i)) << i;
        }
        EXPECT_EQ(before0, t.targetable->GetMeleePosition(0)) << "where it was";
        for (const int i : {2, 3, 4}) {
            EXPECT_TRUE(t.targetable->IsMeleePositionValid(i)) << i;
        }
        EXPECT_NEAR(at.X + 10.0f, t.targetable->GetMeleePosition(3).X, 0.01f) << "it follows the target";
        EXPECT_EQ(4, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)))
            << "the nearest reachable one to the attacker's side";
    }
    {
        // The target stands on an island in a hole of the ground around it: nothing reachable.
        SMeleeTarget t(at, PiecesNavMesh({{480, 280, 520, 320},
                                          {-2000, -2000, 400, 2000},
                                          {600, -2000, 2000, 2000},
                                          {400, -2000, 600, 200},
                                          {400, 400, 600, 2000}}));
        EXPECT_EQ(-1, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
        for (int i = 0; i < 6; ++i) {
            EXPECT_FALSE(t.targetable->IsMeleePositionValid(i)) << i;
        }
        // Open ground again: though the target has not moved, the ring is laid out at once.
        t.zone.SetNavMesh(FloorNavMesh());
        EXPECT_EQ(0, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
        EXPECT_NEAR(at.Y + 375.0f, t.targetable->GetMeleePosition(0).Y, 0.01f);
    }
}

// A place where another enemy's body stands is not offered: the next one round the ring is.
TEST(MeleePositions, APlaceAnotherEnemyStandsOnIsSkipped)
{
    CLevel level;
    CLevel::InstallCombatHooks(true);
    const vector3df at(500.0f, 300.0f, 0.0f);
    SMeleeTarget t(at, FloorNavMesh());
    CGameObject blocker(2);
    blocker.m_bodyRadius = 30.0f;
    blocker.SetPosition(at + vector3df(0, 375, 0));  // on place 0
    level.GetAIController()->RegisterEnemy(&blocker);
    EXPECT_EQ(5, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
    EXPECT_TRUE(t.targetable->IsMeleePositionValid(0)) << "reachable still, only not safe";
    level.GetAIController()->UnregisterEnemy(&blocker);
    EXPECT_EQ(0, t.targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
    CLevel::InstallCombatHooks(false);
}
