// The NPC body: attack bands drawn from the record's chances, the attack table's fallback,
// the gait chosen by the angle between path and target, cover taken under fire, the grenade
// marker freed by death and re-init, the attack lock, script keys and the checkpoint byte.
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/weapons/CDamage.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using vantry::core::vector3df;

using namespace npctest;

TEST(NPCBody, AttackBandsFollowTheRecordsChances)
{
    CLevel level;
    auto target = MakeActor(1, 400, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("Attack"), NPCState("AttackSweep"), NPCState("AttackHeavy"),
            NPCState("AttackDrones")});
    s.record.m_sweepChance = 20;
    s.record.m_heavyChance = 10;
    s.record.m_droneChance = 10;
    s.record.m_rangedAttackChance = 50;
    s.record.m_droneTemplate = 7;
    s.record.m_maxDrones = 1;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    for (auto t : {CNPCComponent::T_DRONE, CNPCComponent::T_HEAVY, CNPCComponent::T_SWEEP})
        s.npc->SetTimer(t, -1);

    struct Case { int r; const char* state; };
    const Case cases[] = {{0, "AttackSweep"},  {19, "AttackSweep"},  {20, "AttackHeavy"}, {29, "AttackHeavy"},
                          {30, "AttackDrones"}, {39, "AttackDrones"}, {40, "Attack"},      {49, "Attack"},
                          {50, nullptr},        {99, nullptr}};
    for (const Case& c : cases) {
        SeedForDraw(c.r);
        EXPECT_EQ(c.state != nullptr, s.npc->ChooseAttack()) << c.r;
        EXPECT_EQ(c.state != nullptr ? s.State(c.state) : -1, s.npc->GetChosenAttackState()) << c.r;
    }

    // A special attack whose timer runs falls through to the regular test below 50.
    s.npc->SetTimer(CNPCComponent::T_HEAVY, 1000);
    SeedForDraw(25);
    EXPECT_TRUE(s.npc->ChooseAttack());
    EXPECT_EQ(s.State("Attack"), s.npc->GetChosenAttackState());
    // Once the drone limit is reached drones are no longer chosen.
    SeedForDraw(35);
    s.npc->SetTimer(CNPCComponent::T_HEAVY, -1);
    s.record.m_maxDrones = 0;
    EXPECT_TRUE(s.npc->ChooseAttack());
    EXPECT_EQ(s.State("Attack"), s.npc->GetChosenAttackState());
}

TEST(NPCBody, AttackTableFallsBackToTheWeaponKindsAttack)
{
    CLevel level;
    SNPC s({NPCState("Attack"), NPCState("Attack_PG"), NPCState("AttackHeavy"), NPCState("AttackSniper")});
    CContainerAttack_ heavy;
    heavy.m_state = "AttackHeavy";
    heavy.m_weight = 30.9f;  // truncated to 30
    CContainerAttack_ broken;
    broken.m_state = "Attack";
    broken.m_weight = std::nanf("");  // a chance that is not a number counts as 0
    s.record.m_attacks = {heavy, broken};
    s.config.m_weaponKind = 4;
    s.Init();
    ASSERT_EQ(2u, s.npc->GetAttackTable().size());
    EXPECT_EQ(30, s.npc->GetAttackTable()[0].chance);
    EXPECT_EQ(0, s.npc->GetAttackTable()[1].chance);
    SeedForDraw(29);
    EXPECT_EQ(s.State("AttackHeavy"), s.npc->GetStateAttackRange());
    SeedForDraw(30);
    EXPECT_EQ(s.State("Attack_PG"), s.npc->GetStateAttackRange());
    // Without "AttackSniperSearch" the sniper search uses the sniper shot.
    EXPECT_EQ(s.State("AttackSniper"), s.npc->GetStates().attackSniperSearch);
}

TEST(NPCBody, GaitFollowsTheAngleBetweenPathAndTarget)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("RunBack"), NPCState("StrafeLeft"),
            NPCState("StrafeRight"), NPCState("StrafeLeftFast"), NPCState("AttackIdle"), NPCState("RunCoverFast")});
    s.record.m_motionStateDistance = 5000.0f;  // never "far"
    s.Init();
    s.npc->SetCurrentTarget(target.get());

    struct Case { float degrees; float length; const char* state; int code; };
    const Case cases[] = {
        {0.0f, 500.0f, "Run", CNPCComponent::DIR_FORWARD},
        {60.0f, 500.0f, "Run", CNPCComponent::DIR_FORWARD},
        {67.0f, 500.0f, "Run", CNPCComponent::DIR_FORWARD},
        {68.0f, 500.0f, "StrafeLeftFast", CNPCComponent::DIR_LEFT},
        {70.0f, 500.0f, "StrafeLeftFast", CNPCComponent::DIR_LEFT},
        {70.0f, 150.0f, "StrafeLeft", CNPCComponent::DIR_LEFT},     // near the next point: the slow strafe
        {-70.0f, 500.0f, "StrafeRight", CNPCComponent::DIR_RIGHT},  // no fast state: the slow one
        {120.0f, 500.0f, "RunBack", CNPCComponent::DIR_BACKWARD},
        {180.0f, 500.0f, "RunBack", CNPCComponent::DIR_BACKWARD},
    };
    for (const Case& c : cases) {
        const float a = c.degrees * 0.017453292f;
        s.motion->StartFreeMove(vector3df(std::cos(a) * c.length, std::sin(a) * c.length, 0.0f));
        s.npc->FindAndSetBestMotionState(1.0f);
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.degrees;
        EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.degrees;
    }

    // Far from the target the NPC runs for cover without facing it.
    s.record.m_motionStateDistance = 100.0f;
    s.motion->StartFreeMove(vector3df(0, 500, 0));
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(s.State("RunCoverFast"), s.Slot0());
}

TEST(NPCBody, UnderFireTakesTheNearestSafeCover)
{
    // A strip x 0..2000; the player at x 0, the soldier at x 1500. A wall at x 900 hides the
    // cover at x 1000 from the player; the cover at x 700 stands in the open.
    SCollisionWorld w;
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(900, -200, 0), vector3df(900, 300, 0), vector3df(900, 300, 300),
                 vector3df(900, -200, 300), vector3df(-1, 0, 0));
    wall.AddQuad(vector3df(900, 300, 0), vector3df(900, -200, 0), vector3df(900, -200, 300),
                 vector3df(900, 300, 300), vector3df(1, 0, 0));
    w.Add(wall, 5);
    std::unique_ptr<CNavMesh> mesh = StripNavMesh();
    ASSERT_TRUE(mesh != nullptr);
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));

    auto player = MakeActor(1, 0, 50, 0, 1);
    player->m_bodyHeight = 180.0f;
    w.level.SetPlayer(player.get());
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(1500, 50, 0), true);
    s.object.m_zone = &zone;
    s.Init();
    s.npc->SetCurrentTarget(player.get());
    CAwarenessComponent::CTarget* threat = s.awareness->GetTarget(player.get());
    if (threat == nullptr)
        threat = s.awareness->AddTarget(player.get());
    ASSERT_NE(nullptr, threat);  // every entry in use is a threat

    CGameObject crate(30);
    crate.m_zone = &zone;
    CCoverPoint open(&crate), hidden(&crate), taken(&crate);
    open.m_position = vector3df(700, 50, 0);
    hidden.m_position = vector3df(1000, 50, 0);
    taken.m_position = vector3df(1100, 50, 0);
    CGameObject other(31);
    taken.m_reserver = &other;  // hidden too, but another soldier holds it
    static std::vector<CCoverPoint*> covers;
    covers = {&open, &taken, &hidden};
    CNPCComponent::SetCoverSource([](CZone*) { return &covers; });

    EXPECT_FALSE(s.npc->CheckPositionIsSafe(open.m_position, 1));
    EXPECT_TRUE(s.npc->CheckPositionIsSafe(hidden.m_position, 1));
    // From behind the wall there is no line of fire. Advancing, the soldier takes the hidden
    // cover: nearer the target, and the soldier 500 units from its line to the target.
    EXPECT_FALSE(s.npc->HasLineOfFireWithTargetFrom(player.get(), s.object.GetPosition(), 0, true));
    EXPECT_TRUE(s.npc->ChooseCover(true, nullptr));
    EXPECT_EQ(&hidden, s.npc->GetReservedCover());
    s.npc->LeaveCurrentCover();
    EXPECT_EQ(nullptr, hidden.m_reserver);

    // Waiting for a ticket under fire: the soldier hides once its motion timer has run out.
    s.motion->SetSpeed(1000.0f);
    s.npc->Update(50);
    s.npc->HideFromThreats();
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    EXPECT_EQ(&hidden, s.npc->GetReservedCover());
    EXPECT_EQ(&s.object, hidden.m_reserver);
    for (int i = 0; i < 40 && !s.npc->IsInCover(); ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_TRUE(s.npc->IsInCover());
    EXPECT_NEAR(1000.0f, s.object.GetPosition().X, 1.0f);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());

    // Death gives the cover back.
    s.object.OnEvent(12, nullptr);
    EXPECT_EQ(nullptr, hidden.m_reserver);
    EXPECT_EQ(&other, taken.m_reserver);
    CNPCComponent::SetCoverSource(nullptr);
}

TEST(NPCBody, DeathAndReInitGiveTheGrenadeMarkerBack)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    for (int path = 0; path < 2; ++path) {
        SNPC s({NPCState("Idle")});
        s.Init();
        CGameObject grenade(40);
        s.npc->PrepareGrenade(&grenade);
        ASSERT_TRUE(ai->IsGrenadeActive(&grenade));
        if (path == 0)
            s.object.OnEvent(12, nullptr);
        else
            s.npc->ReInit();
        EXPECT_FALSE(ai->IsGrenadeActive()) << path;
        EXPECT_EQ(nullptr, s.npc->GetPreparedGrenade()) << path;
    }
}

TEST(NPCBody, AnimationKey22LocksAttacksForTwoUpdates)
{
    CLevel level;
    auto target = MakeActor(1, 50, 0, 0, 1);
    SNPC s({NPCState("Idle")});
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_NE(nullptr, SeenEntry(s.awareness, target.get()));
    ASSERT_TRUE(s.npc->CanAttack(true));  // a melee soldier with its target in reach
    const CStatesSetComponent::SGameEvent key{22, 0};
    s.npc->OnEvent(7, &key);
    bool results[3];
    for (bool& r : results) {
        s.npc->Update(50);
        r = s.npc->CanAttack(true);
    }
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_TRUE(results[2]);
}

TEST(NPCBody, MeleeReachNeedsTheHalfConeAndTheDistance)
{
    CLevel level;
    SNPC s({NPCState("Idle")});
    s.record.m_meleeAngle = 60.0f;  // compared with sin(30 deg) = 0.5
    s.Init();
    struct Case { float x, y; bool inReach; };
    // The soldier faces +y; reach = 320 (scale 1) from a point 15 units ahead.
    const Case cases[] = {{0, 300, true},   {0, 340, false},  {200, 200, true},
                          {150, 80, false},  // near, but outside the half cone
                          {0, -100, false}};
    for (const Case& c : cases) {
        auto target = MakeActor(2, c.x, c.y, 0, 1);
        CAwarenessComponent::CTarget* entry = SeenEntry(s.awareness, target.get());
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.inReach, s.npc->IsTargetInMelee(target.get())) << c.x << "," << c.y;
        entry->flags = 0;  // the entry is free again
    }
    auto unseen = MakeActor(3, 0, 100, 0, 1);
    EXPECT_FALSE(s.npc->IsTargetInMelee(unseen.get()));
}

TEST(NPCBody, ScriptKeysAndTheCheckpointByte)
{
    CLevel level;
    SNPC s({NPCState("Idle"), NPCState("Wave")});
    s.Init();
    IC_Event_Script_Event e;
    e.name = "set_state";
    SScriptEventValue name;
    name.kind = SScriptEventValue::Text;
    name.text = "Nope";
    e.values = {name};
    s.npc->OnScriptEvent(e);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    name.text = "Wave";
    e.values = {name};
    s.npc->OnScriptEvent(e);
    EXPECT_EQ(CNPCComponent::MOTION_SCRIPTED, s.npc->GetMotion());
    EXPECT_EQ(s.State("Wave"), s.Slot0());
    // A number where a waypoint id is expected that names nothing is ignored.
    e.name = "run";
    e.values = {SScriptEventValue()};
    s.npc->OnScriptEvent(e);
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());

    // The empty list of step sounds plays nothing.
    EXPECT_EQ(-1, CNPCComponent::PickStepSound(0, -1));
    EXPECT_EQ(1, CNPCComponent::PickStepSound(2, 0));  // never the last one twice
    EXPECT_EQ(0, CNPCComponent::PickStepSound(1, 0));

    CMemoryStream save(16);
    s.object.SetDead(true);
    s.npc->SaveSave(&save);
    SNPC restored({NPCState("Idle")});
    restored.Init();
    CMemoryStream load(save.m_buffer, 1, false);
    restored.npc->SaveLoad(&load);
    EXPECT_EQ(3, restored.npc->GetDyingStage());
    EXPECT_FALSE(restored.object.IsVisible());
    CMemoryStream empty(save.m_buffer, 0, false);
    SNPC untouched({NPCState("Idle")});
    untouched.Init();
    untouched.npc->SaveLoad(&empty);
    EXPECT_EQ(0, untouched.npc->GetDyingStage());
}

namespace {

// A strip x 0..2000 with waypoints 1 -> 2 -> 3 at x 300, 600, 900 and a free one, 4, at x 1500.
struct SNPCWaypointArena
{
    SNPCWaypointArena()
    {
        std::unique_ptr<CNavMesh> mesh = StripNavMesh();
        zone.SetNavMesh(std::move(mesh));
        CWayPointObject* previous = nullptr;
        for (int i = 1; i <= 4; ++i) {
            auto* wp = new CWayPointObject(&zone);
            wp->m_id = i;
            wp->m_position[0] = i == 4 ? 1500.0f : 300.0f * float(i);
            wp->m_position[1] = 50.0f;
            if (previous != nullptr && i <= 3)
                previous->m_next = wp;
            previous = wp;
            level.GetZonesManager()->AddWayPoint(wp);
        }
    }
    void Send(CNPCComponent* npc, const char* key, std::vector<int> numbers)
    {
        IC_Event_Script_Event e;
        e.name = key;
        for (int n : numbers) {
            SScriptEventValue v;
            v.number = n;
            e.values.push_back(v);
        }
        npc->OnScriptEvent(e);
    }
    CLevel level;
    CZone zone{1};
};

} // namespace

TEST(NPCBody, RunAndPatrolFollowTheWaypointChain)
{
    struct Case { const char* key; std::vector<int> values; float endX; };
    const Case cases[] = {
        {"run", {1, 1}, 900.0f},   // follows the chain to its last waypoint
        {"run", {1}, 300.0f},      // without the follow flag: the first waypoint only
        {"run", {2, 0x100}, 600.0f},  // only the low byte of the flag counts
        {"patrol", {1}, 900.0f},
    };
    for (const Case& c : cases) {
        SNPCWaypointArena arena;
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("Patrol"), NPCState("AttackIdle")},
               vector3df(100, 50, 0));
        s.object.m_zone = &arena.zone;
        s.Init();
        s.motion->SetSpeed(1000.0f);
        s.npc->Update(50);  // the motion timer runs out
        arena.Send(s.npc, c.key, c.values);
        EXPECT_NE(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << c.key;
        s.npc->TryToAchiveGoal();
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.key;
        for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(c.endX, s.object.GetPosition().X, 1.0f) << c.key << " " << c.values.size();
        EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << c.key;
        EXPECT_TRUE(s.npc->IsMotionDone());
    }
}

TEST(NPCBody, FlySpawnFliesBothLegsAndLands)
{
    SNPCWaypointArena arena;
    SNPC s({NPCState("Idle"), NPCState("Fly"), NPCState("FlyEnd"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    arena.Send(s.npc, "fly_spawn", {2, 77, 1000, 0, 500, 0});  // waypoint 77 is missing
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    arena.Send(s.npc, "fly_spawn", {2, 4, 1000, 0, 500, 0});
    ASSERT_EQ(CNPCComponent::MOTION_FLY_SPAWN, s.npc->GetMotion());
    s.npc->Update(50);
    EXPECT_EQ(s.State("Fly"), s.Slot0());
    EXPECT_FLOAT_EQ(1000.0f, s.motion->GetSpeed());
    for (int i = 0; i < 200 && s.npc->GetMotion() == CNPCComponent::MOTION_FLY_SPAWN; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_NEAR(1500.0f, s.object.GetPosition().X, 1.0f);
    EXPECT_FLOAT_EQ(500.0f, s.motion->GetSpeed());
    EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    s.npc->Update(50);
    EXPECT_EQ(s.State("FlyEnd"), s.Slot0());
}

TEST(NPCBody, AFallEndsInTheLandingRollOrStandingWithoutALandState)
{
    for (const bool withLand : {true, false}) {
        SNPCWaypointArena arena;
        std::vector<CContainerState> states = {NPCState("Idle"), NPCState("AttackIdle"), NPCState("Fall", 21, 3)};
        if (withLand)
            states.push_back(NPCState("Land", 23, 3));
        SNPC s(states, vector3df(300, 50, 400));
        s.object.m_zone = &arena.zone;
        s.Init();
        arena.Send(s.npc, "fall", {1, 2000});
        ASSERT_EQ(CNPCComponent::MOTION_FALL_TO_GOAL, s.npc->GetMotion()) << withLand;
        for (int i = 0; i < 100 && s.npc->GetMotion() == CNPCComponent::MOTION_FALL_TO_GOAL; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(0.0f, s.object.GetPosition().Z, 1.0f) << withLand;
        EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << withLand;
        if (!withLand) {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_TRUE(s.npc->IsMotionDone());
            continue;
        }
        // The landing plays as a forward roll and ends standing, the motion timer left expired.
        ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
        EXPECT_EQ(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode());
        EXPECT_EQ(-1, s.npc->GetPendingRollBack());
        s.npc->Update(50);
        EXPECT_EQ(s.State("Land"), s.Slot0());
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->Update(50);
        EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_MOTION), 0);
        EXPECT_EQ(s.State("AttackIdle"), s.states->GetCurrentStateIdxOnSlot(0));
    }
}

TEST(NPCBody, StrafeKeepsTheFacingAndApproachFollowsTheTargetToTheRange)
{
    // Strafe: the side of the facing the goal lies on picks the state; the walk ends standing.
    const struct
    {
        vector3df from, goal;
        const char* state;
        int code;
    } strafes[] = {
        {{300, 20, 0}, {900, 80, 0}, "StrafeRight", CNPCComponent::DIR_RIGHT},
        {{300, 80, 0}, {900, 20, 0}, "StrafeLeft", CNPCComponent::DIR_LEFT},
    };
    for (const auto& c : strafes) {
        SNPCWaypointArena arena;
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")}, c.from);
        s.object.m_zone = &arena.zone;
        s.Init();
        s.motion->SetSpeed(1000.0f);
        // No behaviour starts a strafe: the goal is set as a search point would set it.
        s.npc->SearchTarget(c.goal, &arena.zone);
        s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
        s.npc->Update(50);
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.state;
        EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.state;
        for (int i = 0; i < 100 && s.npc->GetMotion() == CNPCComponent::MOTION_STRAFE; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(900.0f, s.object.GetPosition().X, 1.0f) << c.state;
        EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.state;
    }

    // Approach: the NPC walks at its target, follows it when it has moved, and stops within
    // its preferred range with the motion timer restarted.
    SNPCWaypointArena arena;
    auto target = MakeActor(1, 1200, 50, 0, 1);
    target->m_zone = &arena.zone;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.npc->SetPreferredRange(300.0f);
    // Slow enough that the approach timer (1000-2000 ms) runs out on the way.
    s.motion->SetSpeed(500.0f);
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH));
    int frames = 0;
    for (; frames < 200 && s.npc->GetMotion() == CNPCComponent::MOTION_APPROACH; ++frames) {
        if (frames == 4)
            target->SetPosition(vector3df(1800, 50, 0));
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsMotionDone());
    const float d = s.object.GetPosition().getDistanceFrom(target->GetPosition());
    EXPECT_LE(d, 300.0f);
    EXPECT_GT(d, 200.0f);  // stopped at the range, not on the target
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_MOTION), 0);
}

TEST(NPCBody, AKilledNPCPlaysItsDeathOnTheFloorThenTheHealthComponentEndsIt)
{
    struct Case
    {
        int32_t damageType;
        const char* death;
    };
    const Case cases[] = {{DAMAGE_SHOT, "Death"}, {DAMAGE_EXPLOSION, "DeathBlast"}};
    for (const Case& c : cases) {
        CLevel level;
        SNPCWaypointArena arena;
        std::vector<CContainerState> states = {NPCState("Idle"), NPCState("AttackIdle"), NPCState("Death", 31),
                                               NPCState("DeathBlast", 31)};
        states[2].m_filterMask = 1;  // the normal death
        states[3].m_filterMask = 4;  // the death an explosion plays
        SNPC s(states, vector3df(300, 50, 0), true, true);
        s.object.m_zone = &arena.zone;
        // An animated body: the health component leaves the end of the death to the body.
        s.object.AddComponent(new CAnimationComponent(&s.object));
        s.Init();
        // The health component tells the body: nothing else sends it the death.
        CDamage kill;
        kill.m_amount = 1000.0f;
        kill.m_type = c.damageType;
        s.object.ReceiveDamage(kill, false);
        ASSERT_TRUE(s.object.IsDead()) << c.death;
        ASSERT_EQ(1, s.npc->GetDyingStage()) << c.death;
        EXPECT_EQ(s.State(c.death), s.Slot0());
        // Lifted off the floor, the body is kept on the mesh while the death plays, and stays.
        s.object.SetPosition(vector3df(300, 50, 40));
        for (int i = 0; i < 40; ++i)
            s.npc->Update(50);
        EXPECT_EQ(1, s.npc->GetDyingStage()) << c.death;
        EXPECT_NEAR(0.0f, s.object.GetPosition().Z, 1e-3f) << c.death;
        EXPECT_TRUE(s.object.IsVisible()) << c.death;
        // Once another state has replaced the death, the health component's death effect
        // ends the body (without a death material: at once).
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->Update(50);
        EXPECT_EQ(3, s.npc->GetDyingStage()) << c.death;
        EXPECT_FALSE(s.object.IsVisible()) << c.death;
    }
}

TEST(NPCBody, DefenseTakesTheUsableCoversOfTheObjectAsItsOwn)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(7)));
    zone->SetNavMesh(StripNavMesh());
    CGameObject crate(40), other(41), mate(31);
    crate.m_zone = zone;
    zone->AddObject(&crate);
    zone->UpdateAddRemoveLists();
    CCoverPoint free(&crate), taken(&crate), broken(&crate), elsewhere(&other);
    free.m_position = vector3df(700, 50, 0);
    taken.m_position = vector3df(800, 50, 0);
    taken.m_reserver = &mate;
    broken.m_valid = false;
    elsewhere.m_position = vector3df(600, 50, 0);
    static std::vector<CCoverPoint*> covers;
    covers = {&elsewhere, &free, &taken, &broken};
    CNPCComponent::SetCoverSource([](CZone*) { return &covers; });

    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(100, 50, 0), true);
    s.object.m_zone = zone;
    s.Init();
    auto defense = [&s](int id) {
        IC_Event_Script_Event e;
        e.name = "defense";
        SScriptEventValue v;
        v.number = id;
        e.values.push_back(v);
        s.npc->OnScriptEvent(e);
    };
    defense(999);  // no such object: ignored
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
    defense(40);
    EXPECT_EQ(CNPCComponent::GOAL_DEFEND, s.npc->GetGoalKind());
    const std::vector<CCoverPoint*> expected = {&free, &taken};
    EXPECT_EQ(expected, s.npc->GetDefendedCovers());
    EXPECT_EQ(&s.object, free.m_reserver);   // free: now the defender's
    EXPECT_EQ(&mate, taken.m_reserver);      // another's mark stays
    EXPECT_EQ(nullptr, elsewhere.m_reserver);

    // Death gives the marks back.
    s.object.OnEvent(12, nullptr);
    EXPECT_EQ(nullptr, free.m_reserver);
    EXPECT_EQ(&mate, taken.m_reserver);
    CNPCComponent::SetCoverSource(nullptr);
    zone->ForgetObject(&crate);
}

TEST(NPCBody, TimersCountOnlyWhileTheirStateHolds)
{
    CLevel level;
    SNPC s({NPCState("Idle")});
    s.Init();
    for (auto t : {CNPCComponent::T_MOTION, CNPCComponent::T_IN_COVER, CNPCComponent::T_GRENADE})
        s.npc->SetTimer(t, 1000);
    s.npc->Update(100);
    EXPECT_EQ(900, s.npc->GetTimer(CNPCComponent::T_MOTION));     // standing: counts
    EXPECT_EQ(1000, s.npc->GetTimer(CNPCComponent::T_IN_COVER));  // not in cover: kept
    EXPECT_EQ(900, s.npc->GetTimer(CNPCComponent::T_GRENADE));    // always counts
}

TEST(NPCBody, LineOfFireStepsComeFromTheRecordWithinBounds)
{
    CLevel level;
    struct Case { int32_t n; int steps; };
    const Case cases[] = {{-5, 1}, {0, 1}, {1, 3}, {4, 9}, {180, 361}, {2000000000, 361}};
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle")});
        s.record.m_lineOfFireSteps = c.n;
        s.Init();
        EXPECT_EQ(c.steps, s.npc->GetLOFNoAngleSteps()) << c.n;
        s.npc->ReInit();
        EXPECT_EQ(c.steps, s.npc->GetLOFNoAngleSteps()) << c.n;
    }
}

TEST(NPCBody, DeathPlaysItsStateThenHidesTheOwner)
{
    CLevel level;
    CContainerState death = NPCState("DieBack", 31);
    death.m_filterMask = 1 | 4;
    CContainerState other = NPCState("DieBlast", 31);
    other.m_filterMask = 4;
    SNPC s({NPCState("Idle"), other, death});
    s.Init();
    s.object.OnEvent(12, nullptr);
    EXPECT_EQ(1, s.npc->GetDyingStage());
    EXPECT_EQ(s.State("DieBack"), s.Slot0());  // the first death state with flag 1
    s.npc->Update(50);
    EXPECT_EQ(1, s.npc->GetDyingStage());  // still dying
    s.states->SetStateOnSlot(0, "Idle", 2, true);
    s.npc->Update(50);
    EXPECT_EQ(3, s.npc->GetDyingStage());
    EXPECT_FALSE(s.object.IsVisible());
    s.object.OnEvent(12, nullptr);  // a second death changes nothing
    EXPECT_EQ(3, s.npc->GetDyingStage());

    SNPC plain({NPCState("Idle")});  // no death state: straight to the death effect
    plain.Init();
    plain.object.OnEvent(12, nullptr);
    EXPECT_EQ(2, plain.npc->GetDyingStage());
}

TEST(NPCBody, FiresOnTheMoveOnlyWhenFacingTheTarget)
{
    CLevel level;
    struct Case { float x; bool keepInSight; int goal; bool canAttack; };
    const Case cases[] = {
        {0.0f, true, CNPCComponent::GOAL_NONE, true},      // straight ahead, keeping it in sight
        {150.0f, true, CNPCComponent::GOAL_NONE, true},    // 8.5 degrees off
        {200.0f, true, CNPCComponent::GOAL_NONE, false},   // 11.3 degrees off
        {0.0f, false, CNPCComponent::GOAL_NONE, false},    // moving without looking
        {0.0f, false, CNPCComponent::GOAL_PATROL, true},   // patrolling, facing it
    };
    for (const Case& c : cases) {
        auto target = MakeActor(1, c.x, 1000, 0, 1);
        SNPC s({NPCState("Idle")});
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION);
        s.npc->SetGoalKind(c.goal);
        if (c.keepInSight)
            s.npc->NeedReposition();  // hurt while moving: a tactical soldier keeps its target in sight
        EXPECT_EQ(c.keepInSight, s.npc->IsKeepingTargetInSight()) << c.x;
        EXPECT_EQ(c.canAttack, s.npc->CanAttack(true)) << c.x << " " << c.goal;
    }
}

TEST(NPCBody, LineOfFireSearchMovesWithinThePreferredRange)
{
    SNPCWaypointArena arena;
    auto target = MakeActor(1, 100, 50, 0, 1);
    target->m_zone = &arena.zone;
    struct Case { float npcX; float preferred; float goalX; };
    const Case cases[] = {
        {1600.0f, 1000.0f, 1050.0f},  // beyond the range: 0.95 of it
        {400.0f, 1000.0f, 400.0f},    // within the range: its own distance (already there: refused)
        {150.0f, 50.0f, 230.0f},      // too close: the two radii and 100 units (0 + 30 + 100) from x 100
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(c.npcX, 50, 0), true);
        s.object.m_zone = &arena.zone;
        s.record.m_preferredRange = c.preferred;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        const bool moved = s.npc->ChooseLineOfFire(true);
        EXPECT_EQ(c.goalX != c.npcX, moved) << c.npcX;
        if (moved) {
            EXPECT_NEAR(c.goalX, s.npc->GetGoalPosition().X, 0.5f) << c.npcX;
            EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
            EXPECT_TRUE(s.npc->IsKeepingTargetInSight());  // tactical
        }
    }
}

TEST(NPCBody, EachTimerRestartsWithinItsOwnRange)
{
    CLevel level;
    SNPC s({NPCState("Idle")});
    s.record.m_teleportDelayMin = 200;
    s.record.m_teleportDelayMax = 400;
    s.record.m_droneDelayMin = 7000;
    s.record.m_droneDelayMax = 9000;
    s.record.m_heavyDelayMin = 2500;
    s.record.m_heavyDelayMax = 2600;
    s.record.m_stompDelayMin = 1500.9f; // truncated to 1500
    s.record.m_stompDelayMax = 1800.7f; // truncated to 1800
    s.Init();
    using Reset = void (CNPCComponent::*)();
    const struct
    {
        const char* name;
        Reset reset;
        CNPCComponent::ETimer timer;
        int low, high;
    } timers[] = {
        {"approach", &CNPCComponent::ResetTimer_ApproachTarget, CNPCComponent::T_APPROACH, 1000, 2000},
        {"eval cover", &CNPCComponent::ResetTimer_EvalCover, CNPCComponent::T_EVAL_COVER, 1000, 1500},
        {"in cover", &CNPCComponent::ResetTimer_InCover, CNPCComponent::T_IN_COVER, 4000, 8000},
        {"in cover min", &CNPCComponent::ResetTimer_InCoverMin, CNPCComponent::T_IN_COVER_MIN, 550, 1000},
        {"motion", &CNPCComponent::ResetTimer_Motion, CNPCComponent::T_MOTION, 1000, 1500},
        {"lof in hide", &CNPCComponent::ResetTimer_MotionChooseLOFInHide, CNPCComponent::T_LOF_IN_HIDE, 1000, 1500},
        {"roll", &CNPCComponent::ResetTimer_MotionRollLeftRight, CNPCComponent::T_ROLL, 1000, 3000},
        {"move in position", &CNPCComponent::ResetTimer_MoveInPosition, CNPCComponent::T_MOVE_IN_POSITION, 1000, 2000},
        {"reposition", &CNPCComponent::ResetTimer_RepositionInClose, CNPCComponent::T_REPOSITION_IN_CLOSE, 3000, 5000},
        {"grenade", &CNPCComponent::ResetTimer_ThrowGrenade, CNPCComponent::T_GRENADE, 5000, 10000},
        {"guns", &CNPCComponent::ResetTimer_CheckMachineGuns, CNPCComponent::T_CHECK_GUNS, 5000, 10000},
        {"target at gun", &CNPCComponent::ResetTimer_CheckTargetAtMachineGun, CNPCComponent::T_CHECK_TARGET_AT_GUN, 500, 1000},
        {"run in melee", &CNPCComponent::ResetTimer_RunInMelee, CNPCComponent::T_RUN_IN_MELEE, 3000, 6000},
        {"melee position", &CNPCComponent::ResetTimer_CheckMeleePostion, CNPCComponent::T_CHECK_MELEE, 1000, 1000},
        {"teleport", &CNPCComponent::ResetTimer_BeforeTeleport, CNPCComponent::T_BEFORE_TELEPORT, 200, 400},
        {"drone", &CNPCComponent::ResetTimer_DroneAttack, CNPCComponent::T_DRONE, 7000, 9000},
        {"heavy", &CNPCComponent::ResetTimer_HeavyAttack, CNPCComponent::T_HEAVY, 2500, 2600},
        {"sweep", &CNPCComponent::ResetTimer_SweepAttack, CNPCComponent::T_SWEEP, 7000, 9000},
        {"stomp", &CNPCComponent::ResetTimer_StompAttack, CNPCComponent::T_STOMP, 1500, 1800},
    };
    for (const auto& t : timers) {
        for (std::uint32_t seed : {1u, 77u, 4242u, 99999u}) {
            g_nRandomSeed = seed;
            const int expected = random(t.low, t.high);
            g_nRandomSeed = seed;
            (s.npc->*t.reset)();
            const int got = s.npc->GetTimer(t.timer);
            EXPECT_EQ(expected, got) << t.name << " seed " << seed;
            if (t.low < t.high) {
                EXPECT_GE(got, t.low) << t.name;
                EXPECT_LT(got, t.high) << t.name;
            } else {
                EXPECT_EQ(0, got) << t.name; // an empty range draws 0
            }
        }
    }

    // Keeping the target in sight lasts 3000 ms of updates, whatever the flag.
    s.npc->SetKeepTargetInSight(true);
    EXPECT_TRUE(s.npc->IsKeepingTargetInSight());
    EXPECT_EQ(3000, s.npc->GetKeepInSightTimer());
    s.npc->Update(50);
    EXPECT_EQ(2950, s.npc->GetKeepInSightTimer());
    s.npc->SetKeepTargetInSight(false);
    EXPECT_FALSE(s.npc->IsKeepingTargetInSight());
    EXPECT_EQ(3000, s.npc->GetKeepInSightTimer());
}

TEST(NPCBody, LocomotionStatesAndCheckingNeedATargetAndLegs)
{
    CLevel level;
    struct Case
    {
        bool nearForward, run;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        std::vector<CContainerState> list{NPCState("Idle")};
        if (c.nearForward)
            list.push_back(NPCState("Walk", 3, 3));
        if (c.run)
            list.push_back(NPCState("Run"));
        SNPC s(list);
        s.Init();
        const int nearIdx = c.nearForward ? s.State("Walk") : -1;
        const int runIdx = c.run ? s.State("Run") : -1;
        const std::string row = std::string(c.nearForward ? "near" : "-") + "/" + (c.run ? "run" : "-");
        EXPECT_EQ(nearIdx, s.npc->GetMovementState(1)) << row;
        EXPECT_EQ(runIdx, s.npc->GetMovementState(2)) << row;
        EXPECT_EQ(-1, s.npc->GetMovementState(0)) << row;
        EXPECT_EQ(-1, s.npc->GetMovementState(3)) << row;
        EXPECT_EQ(c.nearForward ? nearIdx : runIdx, s.npc->GetAMovementState()) << row;
    }

    SNPC s({NPCState("Idle"), NPCState("GetDown", 6)});
    s.Init();
    CGameObject target(41);
    EXPECT_FALSE(s.npc->CanCheck()); // no target
    s.npc->SetCurrentTarget(&target);
    EXPECT_TRUE(s.npc->CanCheck());
    s.npc->GetDown();
    s.npc->Update(50); // the get-down state starts on slot 0
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);
    s.npc->Update(50); // and has ended: crouched
    ASSERT_TRUE(s.npc->IsCrouched());
    EXPECT_FALSE(s.npc->CanCheck()); // crouched
    EXPECT_FALSE(s.npc->TryToFlank());

    SNPC still({NPCState("Idle")});
    still.config.m_immobile = true;
    still.Init();
    still.npc->SetCurrentTarget(&target);
    EXPECT_FALSE(still.npc->CanCheck()); // immobile
}
