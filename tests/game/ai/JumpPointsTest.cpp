// The zone's jump points (waypoints with the fourth flag) and the enemies that leap onto them:
// the zone hands out at most two free points that its mesh cannot walk to, nearest first by
// horizontal distance, and takes them until they are given back; a grunt leaps onto one of
// them and holds it as its post until it jumps off or dies; the boss leaps between the jump
// points of its own zone.
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CWayPointObject.h"
#include "game/weapons/CDamage.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/GruntTestSupport.h"
#include "game/level/CZonesManager.h"
#include "tests/game/ai/BossTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using vantry::core::vector3df;

namespace {

// A waypoint of the zone; `jump` sets its fourth flag.
CWayPointObject* AddJumpWayPoint(CZone& zone, int id, float x, float y, float z, bool jump = true, bool enabled = true)
{
    auto* w = new CWayPointObject(&zone);
    w->m_id = id;
    w->m_position[0] = x;
    w->m_position[1] = y;
    w->m_position[2] = z;
    w->m_pointFlags[3] = jump;
    zone.AddWayPoint(w);
    w->m_enabled = enabled;
    return w;
}

std::string JumpPointIds(const std::vector<CWayPointObject*>& points)
{
    std::string s;
    for (const CWayPointObject* w : points)
        s += std::to_string(w->m_id) + " ";
    return s;
}

bool JumpPointTaken(CZone& zone, const CWayPointObject* w)
{
    for (const CZone::TWayPoint& p : zone.GetJumpPoints())
        if (p.waypoint == w)
            return p.taken;
    return false;
}

} // namespace

TEST(ZoneJumpPoints, TwoNearestFreePointsThatCannotBeWalkedToAreTaken)
{
    // The strip's mesh runs x 0..2000, y 0..100; the query stands at (1000, 50).
    std::unique_ptr<CZone> zone = StripZone();
    const vector3df from(1000, 50, 0);
    AddJumpWayPoint(*zone, 1, 1100, 50, 0);              // on the mesh: walked to, never offered
    AddJumpWayPoint(*zone, 2, 1000, 450, 900);           // 400 away horizontally, high above
    AddJumpWayPoint(*zone, 3, 1000, 350, 0, true, false); // disabled
    AddJumpWayPoint(*zone, 4, 1000, 600, 0);             // 550
    AddJumpWayPoint(*zone, 5, 1000, 300, 0, false);      // a plain waypoint: not a jump point
    AddJumpWayPoint(*zone, 6, 1000, 750, 0);             // 700: beyond the reach of 600
    AddJumpWayPoint(*zone, 7, 1000, 250, 0);             // 200, the nearest
    ASSERT_EQ(6u, zone->GetJumpPoints().size()) << "every waypoint with the fourth flag";

    std::vector<CWayPointObject*> out;
    EXPECT_TRUE(zone->GetClosestJumpPoint(from, out, nullptr, 600.0f * 600.0f));
    EXPECT_EQ("7 2 ", JumpPointIds(out));
    EXPECT_EQ(1, zone->GetJumpPoints().front().waypoint->m_id) << "the list keeps the sorted order";
    EXPECT_EQ(7, zone->GetJumpPoints()[1].waypoint->m_id);

    // Both are taken: only 4 is left within reach; a single point answers false but stays taken.
    out.clear();
    EXPECT_FALSE(zone->GetClosestJumpPoint(from, out, nullptr, 600.0f * 600.0f));
    EXPECT_EQ("4 ", JumpPointIds(out));
    EXPECT_TRUE(JumpPointTaken(*zone, zone->GetWayPoint(4)));

    // Given back, a point is offered again, but never the excluded one; the bound is strict.
    zone->ResetJumpPoint(zone->GetWayPoint(7));
    zone->ResetJumpPoint(zone->GetWayPoint(2));
    zone->ResetJumpPoint(nullptr);
    out.clear();
    EXPECT_FALSE(zone->GetClosestJumpPoint(from, out, zone->GetWayPoint(7), 400.0f * 400.0f));
    EXPECT_EQ("", JumpPointIds(out)) << "2 lies exactly at the bound";
    EXPECT_FALSE(zone->GetClosestJumpPoint(from, out, zone->GetWayPoint(7), 401.0f * 401.0f));
    EXPECT_EQ("2 ", JumpPointIds(out));

    // The count of two is on the whole of `out`, which is not emptied first.
    out.assign(1, zone->GetWayPoint(5));
    EXPECT_TRUE(zone->GetClosestJumpPoint(from, out, nullptr, 600.0f * 600.0f));
    EXPECT_EQ("5 7 ", JumpPointIds(out));

    // A respawn's reset frees them all.
    zone->Reset();
    for (const CZone::TWayPoint& p : zone->GetJumpPoints())
        EXPECT_FALSE(p.taken) << p.waypoint->m_id;
}

TEST(ZoneJumpPoints, AZoneWithoutAMeshOffersNone)
{
    CZone zone(2);
    AddJumpWayPoint(zone, 1, 0, 500, 0);
    AddJumpWayPoint(zone, 2, 0, 600, 0);
    std::vector<CWayPointObject*> out;
    EXPECT_FALSE(zone.GetClosestJumpPoint(vector3df(0, 0, 0), out, nullptr, 1e9f));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(JumpPointTaken(zone, zone.GetWayPoint(1)));
}

TEST(GruntJumpPoints, LeapsOntoOneOfTheTwoOfferedAndHoldsItUntilItDiesOrGuardsAnotherPoint)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 2000, 0, 1);
    level.SetPlayer(player.get());
    // The zones manager holds the zone, so that scripts find its waypoints.
    CZone* zone = level.GetZonesManager()->AddZone(StripZone());
    // Two ledges off the strip within the grunt's jumps of 200..600, one beyond them.
    CWayPointObject* left = AddJumpWayPoint(*zone, 21, 700, 400, 0);
    CWayPointObject* right = AddJumpWayPoint(*zone, 22, 1300, 400, 0);
    CWayPointObject* far = AddJumpWayPoint(*zone, 23, 1000, 1000, 0);

    SGrunt g(vector3df(1000, 50, 0));
    g.record.m_idleChance = 100;  // every draw below it goes for a jump point
    g.object.m_zone = zone;
    g.Init();
    ASSERT_TRUE(g.grunt->DoJump());
    CWayPointObject* post = g.grunt->GetPost();
    ASSERT_TRUE(post == left || post == right);
    CWayPointObject* other = post == left ? right : left;
    EXPECT_TRUE(JumpPointTaken(*zone, post));
    EXPECT_FALSE(JumpPointTaken(*zone, other)) << "the point not chosen goes back at once";
    EXPECT_FALSE(JumpPointTaken(*zone, far));
    EXPECT_EQ(g.grunt->GetJumpStart(), g.grunt->GetCurrentState());
    EXPECT_EQ(vector3df(post->m_position[0], post->m_position[1], post->m_position[2]),
              g.grunt->GetDesiredPosition());

    // A second jumper is offered only the other point.
    SGrunt second(vector3df(1000, 60, 0));
    second.record.m_idleChance = 100;
    second.object.m_zone = zone;
    second.Init();
    ASSERT_TRUE(second.grunt->DoJump());
    EXPECT_EQ(other, second.grunt->GetPost());

    CDamage shot;
    shot.m_amount = 500.0f;
    g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_EQ(nullptr, g.grunt->GetPost());
    EXPECT_FALSE(JumpPointTaken(*zone, post)) << "a dead grunt gives its post back";
    EXPECT_TRUE(JumpPointTaken(*zone, other));

    // Sent to defend another point, the second grunt gives its jump point back too.
    CWayPointObject* guard = AddJumpWayPoint(*zone, 24, 1500, 50, 0, false);
    IC_Event_Script_Event defend;
    defend.name = "defense";
    defend.values = {{SScriptEventValue::Integer, 24, nullptr}};
    second.object.OnEvent(CGameObject::EVENT_SCRIPT, &defend);
    ASSERT_EQ(guard, second.grunt->GetPost());
    EXPECT_FALSE(JumpPointTaken(*zone, other));
}

TEST(GruntJumpPoints, NoJumpWhenNoPointIsWithinAJump)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 2000, 0, 1);
    level.SetPlayer(player.get());
    std::unique_ptr<CZone> zone = StripZone();
    // 150 is nearer than the shortest jump (200): offered by the zone, refused by the grunt,
    // and given back.
    CWayPointObject* close = AddJumpWayPoint(*zone, 31, 1000, 200, 0);
    SGrunt g(vector3df(1000, 50, 0));
    g.record.m_idleChance = 100;
    g.object.m_zone = zone.get();
    g.Init();
    EXPECT_FALSE(g.grunt->DoJump());
    EXPECT_EQ(nullptr, g.grunt->GetPost());
    EXPECT_FALSE(JumpPointTaken(*zone, close));
}

TEST(BossJumpPoints, TheBossReadsTheJumpPointsOfItsOwnZone)
{
    Boss::SetJumpPointSource(nullptr);
    CZone zone(3);
    CWayPointObject* point = AddJumpWayPoint(zone, 41, 0, 800, 300);
    AddJumpWayPoint(zone, 42, 0, 900, 0, false);
    std::vector<Boss::TJumpPoint>* points = Boss::JumpPoints(&zone);
    ASSERT_NE(nullptr, points);
    ASSERT_EQ(1u, points->size());
    EXPECT_EQ(point, points->front().waypoint);
    EXPECT_EQ(nullptr, Boss::JumpPoints(nullptr));
}
