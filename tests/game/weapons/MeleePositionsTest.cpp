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

#include <array>
#include <cmath>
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

// Floor pieces, each a rectangle {x0, y0, x1, y1} of two cells at the height heights[i] (z 0
// where none is given), none sharing an edge with another: one can walk within a piece, never
// from one to another.
std::unique_ptr<CNavMesh> PiecesNavMesh(const std::vector<std::array<float, 4>>& pieces,
                                        const std::vector<float>& heights = {})
{
    navfile::SNavMesh mesh;
    mesh.objectId = 1001;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::array<float, 4>& r = pieces[i];
        const float z = i < heights.size() ? heights[i] : 0.0f;
        const std::uint16_t a = static_cast<std::uint16_t>(mesh.vertices.size());
        mesh.vertices.push_back(vector3df(r[0], r[1], z));
        mesh.vertices.push_back(vector3df(r[2], r[1], z));
        mesh.vertices.push_back(vector3df(r[2], r[3], z));
        mesh.vertices.push_back(vector3df(r[0], r[3], z));
        mesh.cells.push_back({a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 2)});
        mesh.cells.push_back({a, static_cast<std::uint16_t>(a + 2), static_cast<std::uint16_t>(a + 3)});
    }
    navfile::BuildNavMesh(mesh);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(mesh);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> built(new CNavMesh());
    if (!built->Create(&stream))
        built.reset();
    return built;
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
    // An angle a hair short of a full turn rounds to 360: the place of +y, not one past the ring.
    {"a hair left of +y of 8", 150.0f, ZONE_WITH_MESH, {-1e-4f, 1000, 0}, -1, 0.0f, 8, 0, false},
    {"from +x of 6", 75.0f, ZONE_WITH_MESH, {1000, 0, 0}, -1, 0.0f, 6, 1, false},
    {"from high above +y of 8", 150.0f, ZONE_WITH_MESH, {0, 1000, 3000}, -1, 0.0f, 8, 0, false},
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
    // Away from the origin, at it and just beside it: a ring is laid out at the first request
    // wherever the target stands.
    for (const vector3df& at : {vector3df(500.0f, 300.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f), vector3df(4.0f, -3.0f, 0.0f)})
    for (const SMeleeCase& c : MeleeCases) {
        SCOPED_TRACE(::testing::Message() << "target at " << at.X << ", " << at.Y);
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

        // Every place at radius + 300 around the target, place 0 towards +y, and each next one a
        // further 360 / places degrees clockwise seen from above (towards +x first).
        const float r = c.radius + 300.0f;
        const vector3df first = targetable->GetMeleePosition(0) - at;
        EXPECT_NEAR(0.0f, first.X, 0.01f) << c.what;
        EXPECT_NEAR(r, first.Y, 0.01f) << c.what;
        for (int i = 0; i < c.places; ++i) {
            const vector3df place = targetable->GetMeleePosition(i) - at;
            EXPECT_NEAR(r, place.getLength(), 0.05f) << c.what << ", place " << i;
            const double turn = 2.0 * 3.141592653589793 * i / c.places;
            EXPECT_NEAR(r * std::sin(turn), place.X, 0.05f) << c.what << ", place " << i;
            EXPECT_NEAR(r * std::cos(turn), place.Y, 0.05f) << c.what << ", place " << i;
        }

        target.SetPosition(at + vector3df(c.moveX, 0, 0));
        targetable->IsMeleePositionValid(0);
        EXPECT_NEAR(at.X + (c.newRing ? c.moveX : 0.0f), targetable->GetMeleePosition(0).X, 0.001f) << c.what;
    }
}

// A place whose point on the mesh cannot be walked to in a straight line from the target loses
// its validity and keeps the point it had; a ring with no place reachable is laid out again at
// the next request, wherever the target stands.
TEST(MeleePositions, UnreachablePlacesAreSkippedAndARingWithoutOneIsLaidOutAgain)
{
    CLevel level;
    CZone zone(1);
    // A floor up to y 200 and, across a gap, another from y 300.
    zone.SetNavMesh(PiecesNavMesh({{-1000, -1000, 1000, 200}, {-1000, 300, 1000, 1000}}));
    ASSERT_NE(nullptr, zone.GetNavMesh());
    CGameObject target(1);
    target.SetPosition(vector3df(0, -100, 0));
    target.m_bodyRadius = 30.0f;  // four places, 330 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    // Place 0, at y 230, comes to the near edge of the floor the target stands on.
    ASSERT_TRUE(targetable->IsMeleePositionValid(0));
    EXPECT_NEAR(200.0f, targetable->GetMeleePosition(0).Y, 0.01f);

    // 100 further on, place 0 at y 330 lies on the floor across the gap.
    target.SetPosition(vector3df(0, 0, 0));
    EXPECT_FALSE(targetable->IsMeleePositionValid(0));
    EXPECT_NEAR(200.0f, targetable->GetMeleePosition(0).Y, 0.01f) << "an unreachable place keeps its point";
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(targetable->IsMeleePositionValid(i)) << i;
    EXPECT_EQ(3, targetable->GetBestMeleePositionFrom(vector3df(0, 1000, 0))) << "from +y: the place before it";
    EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions()) << "an unreachable place still counts as free";

    // On a patch of its own, every place lies on other floors: none is offered. Once the floor
    // joins up (here: the zone's mesh is another), the next request lays the ring out again,
    // though the target has not moved: a ring without a reachable place is not kept.
    target.SetPosition(vector3df(100, 0, 0));
    zone.SetNavMesh(PiecesNavMesh({{80, -20, 120, 20},
                                   {-100, 300, 300, 500},
                                   {-100, -500, 300, -300},
                                   {400, -200, 600, 200},
                                   {-400, -200, -200, 200}}));
    EXPECT_EQ(-1, targetable->GetBestMeleePositionFrom(vector3df(100, 1000, 0)));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(targetable->IsMeleePositionValid(i)) << i;
    zone.SetNavMesh(PiecesNavMesh({{-1000, -1000, 1000, 1000}}));
    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(vector3df(100, 1000, 0)));
    EXPECT_NEAR(330.0f, targetable->GetMeleePosition(0).Y, 0.01f);
}

// A place another enemy stands on is not safe: the attacker is offered the next one, as the
// running level's AI controller judges it.
TEST(MeleePositions, APlaceAnotherEnemyStandsOnIsPassedOver)
{
    CLevel level;
    CLevel::InstallCombatHooks(true);
    CZone zone(1);
    zone.SetNavMesh(PiecesNavMesh({{-2000, -2000, 2000, 2000}}));
    CGameObject target(1);
    target.SetPosition(vector3df(500, 300, 0));
    target.m_bodyRadius = 150.0f;  // eight places, 450 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    const vector3df fromX = target.GetPosition() + vector3df(1000, 0, 0);
    ASSERT_EQ(2, targetable->GetBestMeleePositionFrom(fromX));

    CGameObject other(2);
    other.m_bodyRadius = 40.0f;
    other.SetPosition(targetable->GetMeleePosition(2));
    ASSERT_NE(nullptr, level.GetAIController());
    level.GetAIController()->RegisterEnemy(&other);
    EXPECT_EQ(1, targetable->GetBestMeleePositionFrom(fromX)) << "place 2 is taken by a body: the one before it";
    other.SetPosition(targetable->GetMeleePosition(1));
    EXPECT_EQ(2, targetable->GetBestMeleePositionFrom(fromX));
    level.GetAIController()->UnregisterEnemy(&other);
    CLevel::InstallCombatHooks(false);
}

// A target started over (its ReInit, at a level's restart or when a pool hands it out again)
// lets go of every place its attackers held and lays its ring out afresh where it stands at the
// next request, though it moved less than 10 units since the last one.
TEST(MeleePositions, ARestartFreesEveryPlaceAndLaysTheRingOutAgain)
{
    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(PiecesNavMesh({{-2000, -2000, 2000, 2000}}));
    const vector3df at(500.0f, 300.0f, 0.0f);
    CGameObject target(1);
    target.SetPosition(at);
    target.m_bodyRadius = 150.0f;  // eight places, 450 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    const vector3df fromX = at + vector3df(1000, 0, 0);
    ASSERT_EQ(2, targetable->GetBestMeleePositionFrom(fromX));
    targetable->UseMeleePosition(2, true);
    targetable->UseMeleePosition(1, true);
    ASSERT_EQ(6, targetable->GetNoOfFreeMeleePositions());
    ASSERT_EQ(3, targetable->GetBestMeleePositionFrom(fromX)) << "2 and the one before it held: the one after it";

    target.SetPosition(at + vector3df(5, 0, 0));
    targetable->ReInit();
    EXPECT_EQ(8, targetable->GetNoOfFreeMeleePositions()) << "every place free again";
    EXPECT_EQ(2, targetable->GetBestMeleePositionFrom(fromX));
    EXPECT_NEAR(at.X + 5.0f, targetable->GetMeleePosition(0).X, 0.001f) << "the ring laid out where the target stands";
}

// A target started over near the world's origin (ReInit at a level's restart or from its pool,
// or a second Init) offers its places again at the next request: its ring counts as not laid
// out, though the target stands within 10 units of the centre the restart cleared.
TEST(MeleePositions, ATargetRestartedNearTheOriginOffersItsPlacesAgain)
{
    for (const bool reInit : {true, false}) {
        SCOPED_TRACE(reInit ? "ReInit" : "Init again");
        CLevel level;
        CZone zone(1);
        std::unique_ptr<CNavMesh> mesh = FloorNavMesh();
        ASSERT_NE(nullptr, mesh);
        zone.SetNavMesh(std::move(mesh));
        CGameObject target(1);
        target.SetPosition(vector3df(500.0f, 300.0f, 0.0f));
        target.m_bodyRadius = 150.0f;  // eight places, 450 around
        target.m_bodyHeight = 180.0f;
        target.m_zone = &zone;
        auto* targetable = new CTargetableComponent(&target);
        target.AddComponent(targetable);
        targetable->Init();
        ASSERT_EQ(2, targetable->GetBestMeleePositionFrom(vector3df(1500.0f, 300.0f, 0.0f)));

        const vector3df at(4.0f, -3.0f, 0.0f);
        target.SetPosition(at);
        if (reInit)
            targetable->ReInit();
        else
            targetable->Init();
        EXPECT_EQ(2, targetable->GetBestMeleePositionFrom(at + vector3df(1000.0f, 0.0f, 0.0f)));
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(targetable->IsMeleePositionValid(i)) << "place " << i;
        EXPECT_NEAR(at.X, targetable->GetMeleePosition(0).X, 0.001f) << "the ring laid out where the target stands";
    }
}

// A layout that found no reachable place does not count: a target back within 10 units of where
// its last good ring was laid out has that ring laid out again, rather than holding the ring of
// unreachable places it left behind.
TEST(MeleePositions, AfterAFailedLayoutATargetBackNearItsLastGoodCentreIsLaidOutAgain)
{
    CLevel level;
    CZone zone(1);
    // A floor left of x -500; an island at (500, 0) whose ring points all lie on other pieces.
    zone.SetNavMesh(PiecesNavMesh({{-2000, -2000, -500, 2000},
                                   {480, -20, 520, 20},
                                   {400, 300, 600, 400},
                                   {800, -100, 900, 100},
                                   {400, -400, 600, -300},
                                   {100, -100, 200, 100}}));
    ASSERT_NE(nullptr, zone.GetNavMesh());
    const vector3df good(-1200.0f, 0.0f, 0.0f);
    CGameObject target(1);
    target.SetPosition(good);
    target.m_bodyRadius = 30.0f;  // four places, 330 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());
    ASSERT_EQ(0, targetable->GetBestMeleePositionFrom(good + vector3df(0, 1000, 0)));

    target.SetPosition(vector3df(500.0f, 0.0f, 0.0f));
    ASSERT_EQ(-1, targetable->GetBestMeleePositionFrom(vector3df(500.0f, 1000.0f, 0.0f))) << "on the island";

    const vector3df back = good + vector3df(3.0f, 0.0f, 0.0f);
    target.SetPosition(back);
    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(back + vector3df(0, 1000, 0)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(targetable->IsMeleePositionValid(i)) << "place " << i;
    EXPECT_NEAR(back.X, targetable->GetMeleePosition(0).X, 0.001f) << "laid out where the target stands now";
}

// Around a ring of eight the search turns to the places before and after the preferred one, past
// the last place on to the first, and stops short of the place opposite; a place given back is
// free again. A step up lays the ring out again, and a target out of its zone offers nothing.
TEST(MeleePositions, TheSearchWrapsPastTheLastPlaceAndStopsShortOfTheOppositeOne)
{
    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(FloorNavMesh());
    ASSERT_NE(nullptr, zone.GetNavMesh());
    CGameObject target(1);
    target.m_bodyRadius = 150.0f;
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(8, targetable->GetMeleePositionCount());

    const vector3df leftOfY(-1, 1000, 0);  // prefers place 7
    targetable->UseMeleePosition(7, true);
    targetable->UseMeleePosition(6, true);
    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(leftOfY)) << "past the last place to the first";
    targetable->UseMeleePosition(7, false);
    targetable->UseMeleePosition(6, false);
    EXPECT_EQ(8, targetable->GetNoOfFreeMeleePositions());

    const vector3df alongY(0, 1000, 0);  // prefers place 0, opposite place 4
    for (int i = 0; i < 8; ++i)
        targetable->UseMeleePosition(i, i != 4);
    EXPECT_EQ(-1, targetable->GetBestMeleePositionFrom(alongY)) << "the opposite place is never offered";
    targetable->UseMeleePosition(3, false);
    EXPECT_EQ(3, targetable->GetBestMeleePositionFrom(alongY));

    // A step of 10 up (a lift) lays the ring out again, though the target moved only 5 along x.
    ASSERT_NEAR(0.0f, targetable->GetMeleePosition(0).X, 0.001f);
    target.SetPosition(vector3df(5, 0, 10));
    ASSERT_TRUE(targetable->IsMeleePositionValid(0));
    EXPECT_NEAR(5.0f, targetable->GetMeleePosition(0).X, 0.001f);

    // Out of its zone, the target offers nothing, whatever its ring said before.
    target.m_zone = nullptr;
    EXPECT_FALSE(targetable->IsMeleePositionValid(3));
    EXPECT_EQ(-1, targetable->GetBestMeleePositionFrom(alongY));
}

// The ring stays while the target is within 10 units of where it was laid out along every axis,
// either way, and is laid out again at a step of 10 along any one of them. A sidestep of 5 on
// another axis shows the new ring where the step itself would not move place 0 (up and down: the
// places lie on the floor whatever the target's height).
TEST(MeleePositions, TheRingStaysWithinTenUnitsAlongEveryAxisEitherWay)
{
    struct SStep
    {
        const char* what;
        vector3df move;
        bool newRing;
    };
    const SStep steps[] = {
        {"9.99 along +x", {9.99f, 5, 0}, false},  {"10 along +x", {10, 5, 0}, true},
        {"9.99 along -x", {-9.99f, 5, 0}, false}, {"10 along -x", {-10, 5, 0}, true},
        {"9.99 along +y", {5, 9.99f, 0}, false},  {"10 along +y", {5, 10, 0}, true},
        {"9.99 along -y", {5, -9.99f, 0}, false}, {"10 along -y", {5, -10, 0}, true},
        {"9.99 up", {5, 0, 9.99f}, false},        {"10 up", {5, 0, 10}, true},
        {"9.99 down", {5, 0, -9.99f}, false},     {"10 down", {5, 0, -10}, true},
    };
    CLevel level;
    const vector3df at(500.0f, 300.0f, 0.0f);
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.what);
        CZone zone(1);
        zone.SetNavMesh(FloorNavMesh());
        ASSERT_NE(nullptr, zone.GetNavMesh());
        CGameObject target(1);
        target.SetPosition(at);
        target.m_bodyRadius = 150.0f;  // eight places, 450 around
        target.m_bodyHeight = 180.0f;
        target.m_zone = &zone;
        auto* targetable = new CTargetableComponent(&target);
        target.AddComponent(targetable);
        targetable->Init();
        ASSERT_TRUE(targetable->IsMeleePositionValid(0));

        target.SetPosition(at + s.move);
        ASSERT_TRUE(targetable->IsMeleePositionValid(0));
        const vector3df centre = s.newRing ? at + s.move : at;
        EXPECT_NEAR(centre.X, targetable->GetMeleePosition(0).X, 0.001f);
        EXPECT_NEAR(centre.Y + 450.0f, targetable->GetMeleePosition(0).Y, 0.001f);
    }
}

// The places are looked for at the target's own height: for a target in the air (a jump) the
// nearest floor to a place may be a balcony above the ground it took off from, and a place
// there cannot be walked to from below, so it is not offered until the target is down again.
TEST(MeleePositions, ATargetInTheAirLooksForItsPlacesAtItsOwnHeight)
{
    CLevel level;
    CZone zone(1);
    // Ground at z 0 and, over it towards +y, a balcony at z 300 that does not join it.
    zone.SetNavMesh(PiecesNavMesh({{-1000, -1000, 1000, 1000}, {-200, 250, 200, 600}}, {0.0f, 300.0f}));
    ASSERT_NE(nullptr, zone.GetNavMesh());
    CGameObject target(1);
    target.SetPosition(vector3df(0, 0, 200));
    target.m_bodyRadius = 30.0f;  // four places, 330 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    // 200 up, place 0 (towards +y, under the balcony) is nearer the balcony than the ground.
    EXPECT_FALSE(targetable->IsMeleePositionValid(0));
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(targetable->IsMeleePositionValid(i)) << i;
        EXPECT_NEAR(0.0f, targetable->GetMeleePosition(i).Z, 0.001f) << i;
    }
    EXPECT_EQ(3, targetable->GetBestMeleePositionFrom(vector3df(0, 1000, 0))) << "from +y: the place before it";

    // Landed, every place lies on the ground around it.
    target.SetPosition(vector3df(0, 0, 0));
    ASSERT_TRUE(targetable->IsMeleePositionValid(0));
    EXPECT_NEAR(330.0f, targetable->GetMeleePosition(0).Y, 0.001f);
    EXPECT_NEAR(0.0f, targetable->GetMeleePosition(0).Z, 0.001f);
    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(vector3df(0, 1000, 0)));
}

// An attacker a vanishing distance off the target's centre along y still gets the place on its
// side: normalising so short an offset gives a y a little beyond 1 (here 1.0000026), which the
// angle is taken of. On the centre itself (no offset at all) the direction stays zero, an angle
// of 90: the place a quarter round.
TEST(MeleePositions, AnAttackerOnTheTargetsCentreIsStillOfferedAPlace)
{
    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(FloorNavMesh());
    ASSERT_NE(nullptr, zone.GetNavMesh());
    CGameObject target(1);
    target.m_bodyRadius = 150.0f;  // eight places
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(8, targetable->GetMeleePositionCount());

    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(vector3df(0, 1e-20f, 0))) << "just off towards +y";
    EXPECT_EQ(4, targetable->GetBestMeleePositionFrom(vector3df(0, -1e-20f, 0))) << "just off towards -y";
    EXPECT_EQ(2, targetable->GetBestMeleePositionFrom(vector3df(0, 0, 0))) << "on the centre";
}

// An index outside the ring (below 0, or past a ring that a later Init made smaller) is a place
// that is not there: not valid, at the zero position, and holding or giving it back changes
// nothing. The smaller ring keeps the larger one's storage, so a read past its end would find
// the old places, laid out and valid.
TEST(MeleePositions, AnIndexOutsideTheRingIsAPlaceThatIsNotThere)
{
    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(FloorNavMesh());
    ASSERT_NE(nullptr, zone.GetNavMesh());
    CGameObject target(1);
    target.SetPosition(vector3df(500.0f, 300.0f, 0.0f));
    target.m_bodyRadius = 400.0f;  // sixteen places
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(16, targetable->GetMeleePositionCount());
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(targetable->IsMeleePositionValid(i)) << i;

    target.m_bodyRadius = 30.0f;  // four places
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());
    for (const int index : {-1, 4, 5, 15, 16}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(targetable->IsMeleePositionValid(index));
        const vector3df& at = targetable->GetMeleePosition(index);
        EXPECT_EQ(0.0f, at.X);
        EXPECT_EQ(0.0f, at.Y);
        EXPECT_EQ(0.0f, at.Z);
        targetable->UseMeleePosition(index, true);
        EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
        targetable->UseMeleePosition(index, false);
        EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(targetable->IsMeleePositionValid(i)) << i;
    EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(vector3df(500.0f, 1300.0f, 0.0f)));
}

// A place taken to a slanting edge of the floor lies on it, though rounding can leave the point a
// hair outside the edge's cell: it is offered all the same. Here the floor's far edge runs from
// (-1000, 600) to (1000, 1000), and place 0 of each target below comes to it.
TEST(MeleePositions, APlaceOnASlantingEdgeOfTheFloorIsOffered)
{
    navfile::SNavMesh floor;
    floor.objectId = 1001;
    floor.vertices = {vector3df(-1000, -1000, 0), vector3df(1000, -1000, 0), vector3df(1000, 1000, 0),
                      vector3df(-1000, 600, 0)};
    floor.cells.push_back({0, 1, 2});
    floor.cells.push_back({0, 2, 3});
    navfile::BuildNavMesh(floor);
    const std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(floor);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));

    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));
    for (const vector3df& at : {vector3df(-800, 310, 0), vector3df(-800, 440, 0), vector3df(-800, 500, 0)}) {
        SCOPED_TRACE(::testing::Message() << "target at " << at.X << ", " << at.Y);
        CGameObject target(1);
        target.SetPosition(at);
        target.m_bodyRadius = 30.0f;  // four places, 330 around
        target.m_bodyHeight = 180.0f;
        target.m_zone = &zone;
        auto* targetable = new CTargetableComponent(&target);
        target.AddComponent(targetable);
        targetable->Init();
        ASSERT_EQ(4, targetable->GetMeleePositionCount());

        ASSERT_TRUE(targetable->IsMeleePositionValid(0));
        const vector3df& place = targetable->GetMeleePosition(0);
        EXPECT_NEAR(600.0f + (place.X + 1000.0f) * 0.2f, place.Y, 0.01f) << "on the edge";
        EXPECT_LT(at.Y + 100.0f, place.Y);
        EXPECT_EQ(0, targetable->GetBestMeleePositionFrom(at + vector3df(0, 1000, 0)));
    }
}

// A target standing off the mesh starts its straight-path test from its nearest point on the
// mesh, in the cell that point lies in. Here a floor (the wide triangle) and a narrow walkway not
// joined to it (a sliver pointing up at the floor's edge, lying over it) meet at (0, 0), the point
// of the mesh nearest the target at (0, 100). Seen from the target itself, the floor's nearest
// point comes out farther (the floor's cell first finds the target beyond its short slanting
// side, whose nearest point is the corner at (-100, 0)), so the target's own cell would be the
// walkway's; from (0, 0), which lies on both, it is the floor's. So the places on the floor are
// offered (+x, -x, and +y, which comes to (0, 0) itself) and the one down the walkway (-y) is not.
TEST(MeleePositions, ATargetOffTheMeshStartsFromItsNearestPointOnIt)
{
    navfile::SNavMesh pieces;
    pieces.objectId = 1001;
    pieces.vertices = {vector3df(0, 0, 0), vector3df(-20, -400, 0), vector3df(20, -400, 0),
                       vector3df(500, 0, 0), vector3df(-100, 0, 0), vector3df(-300, -150, 0)};
    pieces.cells.push_back({0, 1, 2});  // the walkway
    pieces.cells.push_back({3, 4, 5});  // the floor, its short slanting side (-100, 0)-(-300, -150) first
    navfile::BuildNavMesh(pieces);
    const std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(pieces);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    ASSERT_FALSE(mesh->HasStraightMovePath(vector3df(0, -300, 0), vector3df(300, -10, 0), true)) << "not joined";

    CLevel level;
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));
    CGameObject target(1);
    target.SetPosition(vector3df(0, 100, 0));
    target.m_bodyRadius = 30.0f;  // four places, 330 around
    target.m_bodyHeight = 180.0f;
    target.m_zone = &zone;
    auto* targetable = new CTargetableComponent(&target);
    target.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    const bool onTheFloor[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(onTheFloor[i], targetable->IsMeleePositionValid(i)) << "place " << i;
    EXPECT_NEAR(0.0f, targetable->GetMeleePosition(0).Y, 0.001f) << "place 0 where the two meet";
    EXPECT_EQ(1, targetable->GetBestMeleePositionFrom(vector3df(0, -900, 0))) << "from -y: the place before it";
}
