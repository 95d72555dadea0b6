// The NPC: its body, rolls and cover steps, skills, weapon, and the static NPC.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/DeathCause.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/TargetDummy.h"
#include "tools/arenafile/lib/ArenaLoader.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/navfile/lib/NavWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using namespace npctest;
using npctest::NPCState;
using npctest::SNPC;

// The NPC body: attack bands drawn from the record's chances, the attack table's fallback,
// the gait chosen by the angle between path and target, cover taken under fire, the grenade
// marker freed by death and re-init, the attack lock, script keys and the checkpoint byte.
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
            NPCState("StrafeRight"), NPCState("StrafeLeftFast"), NPCState("AttackIdle"), NPCState("RunCoverFast"),
            NPCState("RunCover")});
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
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
    s.record.m_runWithoutFacingDistance = 100.0f;
    s.motion->StartFreeMove(vector3df(0, 500, 0));
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(s.State("RunCoverFast"), s.Slot0());
    // Within the record's cover distance of the target (1000 of 2000) that run is the slower one.
    s.record.m_coverDistance = 2000.0f;
    s.motion->StartFreeMove(vector3df(0, -500, 0));
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(s.State("RunCover"), s.Slot0());
}

// Choosing a gait first hands the facing back from the last run's animation, also for a soldier
// without legs to choose one for: approaching, it may then shoot at a target straight ahead
// again, where the run's hold on its facing kept it from doing so.
TEST(NPCBody, TheGaitChoiceHandsBackTheFacingAlsoWithoutLegs)
{
    CLevel level;
    auto target = MakeActor(1, 0, 1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s({NPCState("Idle"), NPCState("RunCover"), NPCState("RunCoverFast"), NPCState("AttackIdle")});
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH));
    s.npc->SetBestMotionStateCover();  // the run's animation owns the facing
    ASSERT_FALSE(s.npc->CanAttackInMotion());
    s.object.m_motion = nullptr;  // no legs
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_TRUE(s.npc->CanAttackInMotion());
    s.object.m_motion = s.motion;
}

// A walking soldier whose states set has no gait for the way it goes (here no strafe) keeps
// facing its target with its legs: its idle attack is played where nothing plays yet, and a
// tactical soldier asks for its upper body to be turned towards the target this frame.
TEST(NPCBody, WithoutAGaitForItsWayTheSoldierTakesItsAttackPoseAndTurnsItsTorso)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")});
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.states->DisableStateSlot(0);  // nothing plays
    ASSERT_EQ(-1, s.Slot0());
    // The path goes off at 90 degrees to the target: a strafe to the left, which it lacks.
    s.motion->StartFreeMove(vector3df(0, 500, 0));
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(CNPCComponent::DIR_LEFT, s.npc->GetDirectionCode());
    EXPECT_EQ(s.State("AttackIdle"), s.Slot0());
    EXPECT_TRUE(s.npc->IsTorsoRequested());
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

// On its way to a cover, the soldier judges the cover again when its judgement timer runs out:
// a cover the threat has come to see is given up for another safe one, or, with none left, the
// run ends where the soldier stands.
TEST(NPCBody, OnItsWayACoverThatBecameExposedIsTradedForAnotherOrTheRunEnds)
{
    for (bool otherFree : {true, false}) {
        SCOPED_TRACE(otherFree ? "another cover is free" : "none is free");
        // The strip and wall of the test above: the wall at x 900 stands between the covers at
        // x 700 and x 1000.
        SCollisionWorld w;
        navfile::SCollisionRecord wall;
        wall.AddQuad(vector3df(900, -200, 0), vector3df(900, 300, 0), vector3df(900, 300, 300),
                     vector3df(900, -200, 300), vector3df(-1, 0, 0));
        wall.AddQuad(vector3df(900, 300, 0), vector3df(900, -200, 0), vector3df(900, -200, 300),
                     vector3df(900, 300, 300), vector3df(1, 0, 0));
        w.Add(wall, 5);
        CZone zone(1);
        zone.SetNavMesh(StripNavMesh());
        auto player = MakeActor(1, 0, 50, 0, 1);
        player->m_bodyHeight = 180.0f;
        w.level.SetPlayer(player.get());
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(1500, 50, 0), true);
        s.object.m_zone = &zone;
        s.Init();
        s.npc->SetCurrentTarget(player.get());
        ASSERT_NE(nullptr, SeenEntry(s.awareness, player.get()));
        CGameObject crate(30);
        crate.m_zone = &zone;
        CGameObject other(31);
        CCoverPoint west(&crate), east(&crate);
        west.m_position = vector3df(700, 50, 0);
        east.m_position = vector3df(1000, 50, 0);
        if (!otherFree)
            west.m_reserver = &other;
        static std::vector<CCoverPoint*> covers;
        covers = {&west, &east};
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });

        // From the player at x 0 the east cover is hidden: the soldier runs for it.
        s.motion->SetSpeed(1000.0f);
        s.npc->Update(50);
        s.npc->HideFromThreats();
        ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
        ASSERT_EQ(&east, s.npc->GetReservedCover());
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
        s.motion->Update(50);
        s.npc->Update(50);
        ASSERT_LT(s.object.GetPosition().X, 1500.0f);
        ASSERT_GT(s.object.GetPosition().X, 1000.0f);
        // The player comes round to x 2500: the east cover is open to it, the west one hidden.
        player->SetPosition(vector3df(2500, 50, 0));
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
        s.motion->Update(50);
        s.npc->Update(50);
        if (otherFree) {
            EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
            EXPECT_EQ(&west, s.npc->GetReservedCover());
            EXPECT_EQ(&s.object, west.m_reserver);
            EXPECT_EQ(nullptr, east.m_reserver);
            EXPECT_NEAR(700.0f, s.npc->GetMotionDestination().X, 1.0f);
        } else {
            // The run ends; the exposed cover is given up by the next defensive update.
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_FALSE(s.npc->IsInCover());
            EXPECT_EQ(&other, west.m_reserver);
            s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
            s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
            s.npc->HideFromThreats();
            EXPECT_EQ(nullptr, s.npc->GetReservedCover());
            EXPECT_EQ(nullptr, east.m_reserver);
        }
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// A soldier with a brain perceives its target through its target list, which sets the heard
// flag only. Behind a tall cover, or crouched behind a low one, with its target perceived and
// its motion timer run out, it holds the cover and turns to the target instead of rolling out
// or running to a firing position. Once the target is chosen again and nothing has been perceived
// since, it no longer holds the cover for it.
TEST(NPCBody, InCoverWithItsTargetPerceivedItHoldsTheCoverFacingIt)
{
    struct Case
    {
        const char* what;
        int coverFlags;
    };
    const Case cases[] = {{"tall cover", 0}, {"low cover, crouched", CCoverPoint::FLAG_LOW}};
    for (const Case& c : cases) {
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
        zone.RegisterActive();
        auto player = MakeActor(1, 0, 50, 0, 1);
        player->m_bodyHeight = 180.0f;
        player->m_zone = &zone;
        w.level.SetPlayer(player.get());
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("GetDown", 6)},
               vector3df(1500, 50, 0), true);
        s.senses.m_hearingDistance = 5000.0f;
        s.record.m_lineOfFireChance = 100;  // beyond its range it would always look for a line of fire
        s.object.m_zone = &zone;
        s.Init();
        s.npc->SetCurrentTarget(player.get());
        CGameObject crate(30);
        crate.m_zone = &zone;
        CCoverPoint hidden(&crate);
        hidden.m_position = vector3df(1000, 50, 0);
        hidden.m_flags = c.coverFlags;
        static std::vector<CCoverPoint*> covers;
        covers = {&hidden};
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });

        s.motion->SetSpeed(1000.0f);
        s.awareness->Update(50);
        s.npc->Update(50);
        s.npc->HideFromThreats();
        for (int i = 0; i < 40 && !s.npc->IsInCover(); ++i) {
            s.awareness->Update(50);
            s.motion->Update(50);
            s.npc->Update(50);
        }
        ASSERT_TRUE(s.npc->IsInCover()) << c.what;
        if (c.coverFlags & CCoverPoint::FLAG_LOW) {
            // Standing behind a low cover it first gets down.
            EXPECT_TRUE(s.npc->HideFromThreats()) << c.what;
            s.npc->Update(50);  // the get-down state starts on slot 0
            s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);
            s.npc->Update(50);  // and has ended
            ASSERT_TRUE(s.npc->IsCrouched()) << c.what;
        }
        for (int i = 0; i < 100 && s.npc->GetTimer(CNPCComponent::T_MOTION) >= 0; ++i) {
            s.awareness->Update(50);
            s.npc->Update(50);
        }
        ASSERT_LT(s.npc->GetTimer(CNPCComponent::T_MOTION), 0) << c.what;
        ASSERT_TRUE(s.awareness->IsHeard()) << c.what;
        ASSERT_FALSE(s.awareness->IsSeen()) << c.what;  // a target list never sets it

        s.object.SetRotation(vector3df(0.0f, 0.0f, -90.0f));  // facing +x, away from the player
        EXPECT_TRUE(s.npc->HideFromThreats()) << c.what;
        EXPECT_TRUE(s.npc->IsInCover()) << c.what;
        EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(&hidden, s.npc->GetReservedCover()) << c.what;
        const float yaw = s.object.GetRotation().Z * 0.017453292f;
        EXPECT_NEAR(-1.0f, -std::sin(yaw), 1e-3f) << c.what;  // faces -x, the player
        EXPECT_NEAR(0.0f, std::cos(yaw), 1e-3f) << c.what;

        // Choosing the target again clears the flag: nothing perceived since, so the cover is not
        // held for it. Crouched it stays down without a move; behind the tall cover, the target
        // beyond its range, it runs out to a firing position.
        s.npc->SetCurrentTarget(player.get());
        ASSERT_FALSE(s.awareness->IsHeard()) << c.what;
        EXPECT_FALSE(s.npc->HideFromThreats()) << c.what;
        if (c.coverFlags & CCoverPoint::FLAG_LOW) {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
            EXPECT_TRUE(s.npc->IsCrouched()) << c.what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
        }
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// Which cover a soldier at the origin takes from a target 1000 units along x (D² = 1e6) when
// no cover advances on the target and nothing threatens (every cover is safe): never one at its
// own x and y, the nearest safe one only when it lies nearer than D/sqrt(2), and none at all
// while the target stands more than 600 units above or below it.
TEST(NPCBody, ChoosingACoverSkipsItsOwnSpotAFarFallbackAndATargetOnAnotherFloor)
{
    struct Case
    {
        const char* what;
        std::vector<vector3df> covers;
        float targetZ;
        int expected;  // index into covers, -1 for none
    };
    const Case cases[] = {
        {"a cover at its own x and y is never taken", {{0, 0, 50}, {-300, 0, 0}}, 0.0f, 1},
        {"nor one exactly where it stands", {{0, 0, 0}}, 0.0f, -1},
        {"a fallback nearer than D/sqrt(2) is taken", {{-700, 0, 0}}, 0.0f, 0},
        {"a fallback beyond D/sqrt(2) is not", {{-710, 0, 0}}, 0.0f, -1},
        {"on the way but not 500 units off its line: a fallback", {{300, 0, 0}}, 0.0f, 0},
        {"a target 600 units higher still counts", {{-300, 0, 0}}, 600.0f, 0},
        {"a target higher by more than 600 gives no cover", {{-300, 0, 0}}, 601.0f, -1},
        {"nor lower by more than 600", {{-300, 0, 0}}, -601.0f, -1},
    };
    CLevel level;  // no player: the soldier's awareness holds no threat
    for (const Case& c : cases) {
        auto target = MakeActor(1, 1000, 0, c.targetZ, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CGameObject crate(30);
        std::vector<std::unique_ptr<CCoverPoint>> points;
        static std::vector<CCoverPoint*> covers;
        covers.clear();
        for (const vector3df& at : c.covers) {
            points.emplace_back(new CCoverPoint(&crate));
            points.back()->m_position = at;
            covers.push_back(points.back().get());
            ASSERT_TRUE(s.npc->CheckPositionIsSafe(at, 1)) << c.what;
        }
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        const CCoverPoint* expected = c.expected >= 0 ? points[c.expected].get() : nullptr;
        EXPECT_EQ(expected != nullptr, s.npc->ChooseCover(false, nullptr)) << c.what;
        EXPECT_EQ(expected, s.npc->GetReservedCover()) << c.what;
        if (expected != nullptr) {
            EXPECT_EQ(&s.object, expected->m_reserver) << c.what;
        }
        // Only an advancing cover is taken when the soldier may only advance.
        s.npc->LeaveCurrentCover();
        EXPECT_FALSE(s.npc->ChooseCover(true, nullptr)) << c.what;
        CNPCComponent::SetCoverSource(nullptr);
    }
    // The cover it has just left is passed over: the next one is taken instead.
    {
        auto target = MakeActor(1, 1000, 0, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CGameObject crate(30);
        CCoverPoint nearer(&crate), farther(&crate);
        nearer.m_position = vector3df(-300, 0, 0);
        farther.m_position = vector3df(-500, 0, 0);
        static std::vector<CCoverPoint*> two;
        two = {&nearer, &farther};
        CNPCComponent::SetCoverSource([](CZone*) { return &two; });
        ASSERT_TRUE(s.npc->ChooseCover(false, nullptr));
        EXPECT_EQ(&nearer, s.npc->GetReservedCover());
        s.npc->LeaveCurrentCover();
        s.npc->SetPreviousCover(&nearer);
        ASSERT_TRUE(s.npc->ChooseCover(false, nullptr));
        EXPECT_EQ(&farther, s.npc->GetReservedCover());
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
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
        if (std::string(c.key) == "patrol") {
            // A patrol walks its round in the patrol state, also for a tactical soldier.
            s.npc->Update(50);  // sets off
            EXPECT_EQ(s.State("Patrol"), s.Slot0());
            EXPECT_EQ(CNPCComponent::ACTION_PATROL, s.npc->GetAction());
        }
        for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(c.endX, s.object.GetPosition().X, 1.0f) << c.key << " " << c.values.size();
        EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << c.key;
        EXPECT_TRUE(s.npc->IsMotionDone());
    }
}

// A run to a waypoint whose legs stopped short of it (more than 200 away) sets off again rather
// than end there; a run to a plain place ends where the legs stop.
TEST(NPCBody, ARunStoppedShortOfItsWaypointSetsOffAgain)
{
    SNPCWaypointArena arena;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.motion->SetSpeed(1000.0f);
    s.npc->Update(50);  // the motion timer runs out
    arena.Send(s.npc, "run", {3});  // waypoint 3, at x 900
    s.npc->TryToAchiveGoal();
    s.npc->Update(50);  // sets off
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    s.motion->StopMotion();  // stopped about 800 short
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode()) << "it did not set off again";
    EXPECT_EQ(CNPCComponent::GOAL_RUN, s.npc->GetGoalKind());

    // A run to a place (no waypoint) ends where the legs stop, and the run is over.
    SNPC p({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    p.object.m_zone = &arena.zone;
    p.Init();
    p.npc->SetGoalKind(CNPCComponent::GOAL_RUN);
    p.npc->SearchTarget(vector3df(900, 50, 0), &arena.zone);
    p.npc->Update(50);  // sets off
    ASSERT_NE(CMotionComponent::MODE_NONE, p.motion->GetMode());
    p.motion->StopMotion();
    p.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, p.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::GOAL_NONE, p.npc->GetGoalKind());
}

// A walk to a goal ends facing the current target: the legs faced along the way, the soldier turns
// to its target where it stops.
TEST(NPCBody, AWalkToAGoalEndsFacingTheTarget)
{
    SNPCWaypointArena arena;
    auto target = MakeActor(1, 300, 1050, 0, 1);  // straight beyond the goal, off the strip
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.motion->SetSpeed(1000.0f);
    s.npc->SetCurrentTarget(target.get());
    s.npc->SearchTarget(vector3df(300, 50, 0), &arena.zone);
    for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
        if (i == 1) {
            const float yaw = s.object.GetRotation().Z * 0.017453292f;
            ASSERT_NEAR(1.0f, -std::sin(yaw), 1e-3f) << "on the way it faces along its path, +x";
        }
    }
    EXPECT_NEAR(300.0f, s.object.GetPosition().X, 1.0f);
    const float yaw = s.object.GetRotation().Z * 0.017453292f;
    EXPECT_NEAR(0.0f, -std::sin(yaw), 1e-3f);
    EXPECT_NEAR(1.0f, std::cos(yaw), 1e-3f);

    // A run to a cover ends the same way, in cover, facing the target.
    CGameObject wall(40);
    wall.m_zone = &arena.zone;
    CCoverPoint cover(&wall);
    cover.m_position = vector3df(500, 50, 0);
    static std::vector<CCoverPoint*> covers;
    covers = {&cover};
    CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
    SNPC r({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("RunCoverFast")},
           vector3df(300, 50, 0), true);
    r.object.m_zone = &arena.zone;
    // Running for cover, the soldier stops facing its target from 0.4 of this distance on (800):
    // the target, about 1315 away, is far for that run.
    r.record.m_runWithoutFacingDistance = 2000.0f;
    r.Init();
    r.motion->SetSpeed(1000.0f);
    target->SetPosition(vector3df(500, 1350, 0));
    r.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(r.npc->SetMotion(CNPCComponent::MOTION_TAKE_COVER));
    r.npc->Update(50);  // sets off
    EXPECT_EQ(r.State("RunCoverFast"), r.Slot0());
    for (int i = 0; i < 100 && !r.npc->IsInCover(); ++i) {
        r.npc->Update(50);
        r.motion->Update(50);
    }
    r.npc->Update(50);
    ASSERT_TRUE(r.npc->IsInCover());
    EXPECT_NEAR(500.0f, r.object.GetPosition().X, 1.0f);
    const float coverYaw = r.object.GetRotation().Z * 0.017453292f;
    EXPECT_NEAR(0.0f, -std::sin(coverYaw), 1e-3f);
    EXPECT_NEAR(1.0f, std::cos(coverYaw), 1e-3f);
    CNPCComponent::SetCoverSource(nullptr);
}

// A run along its chain takes a new snapshot of its target at every waypoint it sets off from;
// a patrol keeps the one taken when it started.
TEST(NPCBody, ARunSnapsItsTargetAnewAtEachLegAndAPatrolDoesNot)
{
    struct Case { const char* key; std::vector<int> values; bool renewed; };
    const Case cases[] = {{"run", {1, 1}, true}, {"patrol", {1}, false}};
    for (const Case& c : cases) {
        SNPCWaypointArena arena;
        auto target = MakeActor(9, 100, 1500, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("Patrol"), NPCState("AttackIdle")},
               vector3df(100, 50, 0));
        s.object.m_zone = &arena.zone;
        s.Init();
        s.motion->SetSpeed(1000.0f);
        s.npc->Update(50);
        s.npc->SetCurrentTarget(target.get());
        arena.Send(s.npc, c.key, c.values);
        s.npc->TryToAchiveGoal();
        s.motion->Update(50);
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.key;
        EXPECT_EQ(vector3df(100, 1500, 0), s.npc->GetTargetSnapshot()) << c.key;
        // The target moves while the NPC is on its first leg.
        target->SetPosition(vector3df(700, 1500, 0));
        for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(900.0f, s.object.GetPosition().X, 1.0f) << c.key;
        EXPECT_EQ(c.renewed ? vector3df(700, 1500, 0) : vector3df(100, 1500, 0), s.npc->GetTargetSnapshot()) << c.key;
    }
}

// On the last stretch of a run that keeps its target in sight, a soldier rolls forward once the
// next point lies between one roll length and 200 more ahead; the roll holds the level's
// shared roll timer for 500 ms, and a timer that another roll holds keeps the soldier running.
TEST(NPCBody, TheLastStretchOfARunTowardsTheTargetIsRolledWhenTheSharedTimerAllows)
{
    for (const int heldBefore : {-1, 300}) {
        SNPCWaypointArena arena;
        auto target = MakeActor(9, 1900, 50, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("RollForward", 24, 3)},
               vector3df(100, 50, 0));
        s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
        s.object.m_zone = &arena.zone;
        s.Init();
        s.npc->SetRollDistances(0.0f, 0.0f, 60.0f);
        s.motion->SetSpeed(1000.0f);
        s.npc->Update(50);
        s.npc->SetCurrentTarget(target.get());
        arena.Send(s.npc, "run", {3});
        s.npc->TryToAchiveGoal();
        s.motion->Update(50);
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << heldBefore;
        s.npc->NeedReposition();  // hurt on the way: it keeps its target in sight
        ASSERT_TRUE(s.npc->IsKeepingTargetInSight()) << heldBefore;
        CNPCComponent::SetGlobalRollTimer(heldBefore);

        float rolledAt = -1.0f;
        for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
            if (rolledAt < 0.0f && s.Slot0() == s.State("RollForward")) {
                rolledAt = s.object.GetPosition().X;
                EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer());
                EXPECT_EQ(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode());
                EXPECT_FALSE(s.npc->CanChangeDestinationInMotion());
            }
        }
        if (heldBefore < 0) {
            // 900 is the goal: the roll starts once less than 60 + 200 of the path is left, with
            // the next point more than 60 ahead.
            EXPECT_GE(rolledAt, 900.0f - 260.0f);
            EXPECT_LE(rolledAt, 900.0f - 60.0f);
        } else {
            EXPECT_EQ(-1.0f, rolledAt);
            EXPECT_EQ(heldBefore, CNPCComponent::GetGlobalRollTimer());
        }
        EXPECT_NEAR(900.0f, s.object.GetPosition().X, 1.0f) << heldBefore;
        CNPCComponent::ResetGlobalRollTimers();
    }
}

// Whether a goal may take the soldier elsewhere now: standing once the motion timer has run
// out, or in a motion other than a roll, a move to its goal, a fall, a transition or a leap;
// never while the forward roll plays.
TEST(NPCBody, AGoalMayRedirectOnlyAStandingOrFreeMotion)
{
    const struct
    {
        int motion, timer;
        bool may;
    } cases[] = {
        {CNPCComponent::MOTION_STAND, -1, true},          {CNPCComponent::MOTION_STAND, 500, false},
        {CNPCComponent::MOTION_STRAFE, 500, true},        {CNPCComponent::MOTION_ROLL, -1, false},
        {CNPCComponent::MOTION_TAKE_COVER, -1, true},     {CNPCComponent::MOTION_APPROACH, -1, true},
        {CNPCComponent::MOTION_MOVE_IN_POSITION, -1, false}, {CNPCComponent::MOTION_FALL_TO_GOAL, -1, false},
        {CNPCComponent::MOTION_TRANSITION, -1, false},    {CNPCComponent::MOTION_JUMP_ATTACK, -1, false},
        {CNPCComponent::MOTION_STOMP_ATTACK, -1, false},  {CNPCComponent::MOTION_FLY_SPAWN, -1, true},
        {CNPCComponent::MOTION_SCRIPTED, -1, true},
    };
    for (const auto& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("RollForward", 24, 3)});
        s.Init();
        s.npc->SetMotion(c.motion);
        s.npc->SetTimer(CNPCComponent::T_MOTION, c.timer);
        EXPECT_EQ(c.may, s.npc->CanChangeDestinationInMotion()) << c.motion << " " << c.timer;
        s.states->SetStateOnSlot(0, s.State("RollForward"), 2, true);
        EXPECT_FALSE(s.npc->CanChangeDestinationInMotion()) << c.motion << ": rolling forward";
    }
}

// A destination no path leads to (here a room the soldier's room has no portal to): a run there
// is dropped and the soldier stands; a move there while walking stops the legs.
TEST(NPCBody, AnUnreachableDestinationDropsARunAndStopsTheLegs)
{
    SNPCWaypointArena arena;
    std::unique_ptr<CZone> cutOff = StripZone();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.npc->SetGoalKind(CNPCComponent::GOAL_RUN);
    s.npc->SearchTarget(vector3df(1000, 50, 0), cutOff.get());
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());

    s.npc->SearchTarget(vector3df(1000, 50, 0), &arena.zone);
    s.npc->Update(50);
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_FALSE(s.npc->MoveTo(vector3df(1000, 50, 0), cutOff.get(), false, 1.0f));
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
}

// A hovering soldier tests its path from the mesh point under it into the destination's zone when
// one is given, as any soldier does: a destination in a zone its own does not lead to is refused.
TEST(NPCBody, AHoveringSoldiersPathTestTakesTheDestinationsZone)
{
    SNPCWaypointArena arena;
    std::unique_ptr<CZone> cutOff = StripZone();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 60));
    s.object.m_zone = &arena.zone;
    s.record.m_hovers = true;
    s.Init();
    EXPECT_FALSE(s.npc->MoveTo(vector3df(1000, 50, 0), cutOff.get(), false, 1.0f));
    EXPECT_TRUE(s.npc->MoveTo(vector3df(1000, 50, 0), &arena.zone, false, 1.0f));
}

// The motion machine's own bookkeeping: a motion other than a roll cancels a pending roll back
// into cover; stopping leaves the destination where the soldier stands; without a run or a near
// forward state a walk takes the record's speed; a patrol walks in action 4; a goal the brain
// sends on drops the keep-target-in-sight flag; a gunner at its gun is not sent on.
TEST(NPCBody, TheMotionMachinesBookkeeping)
{
    SNPCWaypointArena arena;
    SNPC s({NPCState("Idle"), NPCState("Patrol"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.record.m_moveSpeed = 333;
    s.Init();

    s.npc->SetMotion(CNPCComponent::MOTION_ROLL);
    s.npc->SetPendingRollBack(1);
    s.npc->SetMotion(CNPCComponent::MOTION_ROLL);  // the same motion: nothing
    EXPECT_EQ(1, s.npc->GetPendingRollBack());
    s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION);
    EXPECT_EQ(-1, s.npc->GetPendingRollBack());

    s.npc->StopMotion();
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(s.object.GetPosition(), s.npc->GetMotionDestination());

    s.motion->SetSpeed(1.0f);
    EXPECT_TRUE(s.npc->SetMovementState(false));
    EXPECT_FLOAT_EQ(333.0f, s.motion->GetSpeed());

    s.npc->SetMotionStatePatrol();
    EXPECT_EQ(CNPCComponent::ACTION_PATROL, s.npc->GetAction());
    EXPECT_EQ(s.State("Patrol"), s.Slot0());

    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    s.npc->SetGoalKind(CNPCComponent::GOAL_RUN);
    s.npc->SetKeepTargetInSight(true);
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->TryToAchiveGoal();
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_FALSE(s.npc->IsKeepingTargetInSight());

    s.npc->StopMotion();
    s.npc->SetGoalKind(CNPCComponent::GOAL_MACHINE_GUN);
    s.npc->SetAction(CNPCComponent::ACTION_MACHINE_GUN);
    s.npc->TryToAchiveGoal();
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::ACTION_MACHINE_GUN, s.npc->GetAction());
    EXPECT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind());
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
    s.object.SetRotation(vector3df(0, 0, 90));  // facing -x
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
    s.npc->Update(50);
    EXPECT_NEAR(1.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f) << "it flies facing its first waypoint";
    EXPECT_EQ(s.State("Fly"), s.Slot0());
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_FLOAT_EQ(1000.0f, s.motion->GetSpeed());
    // Turned away on the way, it turns to the second leg's end as that leg starts.
    for (int i = 0; i < 200 && s.motion->GetSpeed() == 1000.0f; ++i) {
        s.motion->Update(50);
        s.object.SetRotation(vector3df(0, 0, 90));  // facing -x
        s.npc->Update(50);
    }
    ASSERT_FLOAT_EQ(500.0f, s.motion->GetSpeed());
    EXPECT_NEAR(1.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f) << "it flies facing its second leg";
    for (int i = 0; i < 200 && s.npc->GetMotion() == CNPCComponent::MOTION_FLY_SPAWN; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_NEAR(1500.0f, s.object.GetPosition().X, 1.0f);
    EXPECT_FLOAT_EQ(500.0f, s.motion->GetSpeed());
    EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    // Landed: its legs were stopped where it stands, and it holds its weapon ready.
    EXPECT_EQ(s.object.GetPosition(), s.npc->GetMotionDestination());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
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
        s.record.m_fallAcceleration = 1000.0f;  // per second
        s.Init();
        arena.Send(s.npc, "fall", {1, 2000});
        ASSERT_EQ(CNPCComponent::MOTION_FALL_TO_GOAL, s.npc->GetMotion()) << withLand;
        s.npc->SetTimer(CNPCComponent::T_MOTION, 1000);  // a stand's wait the landing ends
        s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
        // It falls at the key's speed, faster by the record's acceleration at every update, in
        // its fall state with its action taken off.
        s.npc->Update(50);
        EXPECT_FLOAT_EQ(2050.0f, s.motion->GetSpeed()) << withLand;
        EXPECT_EQ(s.State("Fall"), s.Slot0()) << withLand;
        EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << withLand;
        s.npc->Update(50);
        EXPECT_FLOAT_EQ(2100.0f, s.motion->GetSpeed()) << withLand;
        for (int i = 0; i < 100 && s.npc->GetMotion() == CNPCComponent::MOTION_FALL_TO_GOAL; ++i) {
            s.motion->Update(50);
            s.npc->Update(50);
        }
        EXPECT_NEAR(0.0f, s.object.GetPosition().Z, 1.0f) << withLand;
        EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << withLand;
        if (!withLand) {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_TRUE(s.npc->IsMotionDone());
            EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_MOTION), 0);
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

    // Within the range where a squad mate stands, it looks for a firing position instead.
    for (const bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "crowded" : "alone");
        SNPCWaypointArena near;
        auto other = MakeActor(1, 1200, 50, 0, 1);
        other->m_zone = &near.zone;
        SNPC n({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(950, 50, 0));
        n.object.m_zone = &near.zone;
        n.record.m_lineOfFireSteps = 3;
        n.record.m_lineOfFireAngleStep = 30.0f;
        n.Init();
        n.npc->SetPreferredRange(300.0f);
        n.npc->SetCurrentTarget(other.get());
        auto mate = MakeActor(33, 950, 50, 0, 2, 30.0f);
        if (crowded)
            near.level.GetAIController()->RegisterEnemy(mate.get());
        ASSERT_TRUE(n.npc->SetMotion(CNPCComponent::MOTION_APPROACH));
        n.npc->Update(50);
        EXPECT_EQ(crowded ? CNPCComponent::MOTION_MOVE_IN_POSITION : CNPCComponent::MOTION_STAND, n.npc->GetMotion());
        if (crowded)
            near.level.GetAIController()->UnregisterEnemy(mate.get());
    }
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

    // Standing with a target, at the end of each reposition period the defender runs to a
    // cover of its own (the free one; the taken one is another's).
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
    s.npc->SetPreviousCover(&elsewhere);  // one it left before: forgotten as it sets off
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    EXPECT_EQ(&free, s.npc->GetReservedCover());
    EXPECT_EQ(nullptr, s.npc->GetPreviousCover());
    // Leaving one of its defended covers, the defender keeps its mark on it: no one else takes it.
    // Its waits in cover start afresh for the next one.
    s.npc->SetTimer(CNPCComponent::T_IN_COVER, -1);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    s.npc->LeaveCurrentCover();
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_IN_COVER), 4000);
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_IN_COVER_MIN), 550);
    EXPECT_EQ(nullptr, s.npc->GetReservedCover());
    EXPECT_EQ(&s.object, free.m_reserver);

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

// A death hides the body's ignored nodes and plays at a random pace. The next life (the
// zones initialise every object again at a restart) shows those nodes again, and a dying body
// whose zone sleeps and wakes moves at the normal pace again.
TEST(NPCBody, ANewLifeShowsWhatTheDeathHidAndAWokenBodyMovesAtTheNormalPace)
{
    CLevel level;
    CContainerState death = NPCState("Death", 31);
    death.m_filterMask = 1;
    SNPC s({NPCState("Idle"), death});
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* strap = new vantry::scene::CEmptySceneNode(2);
    strap->setName("strap");
    root->addChild(strap);
    strap->drop();
    s.object.SetSceneNode(root);
    s.object.SetIgnoredNodes({"strap"});
    ASSERT_EQ(1u, s.object.GetIgnoredNodes().size());
    s.Init();
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_EQ(1.0f, s.states->m_speedFactor);

    g_nRandomSeed = 3;  // a pace other than 1.0
    s.object.OnEvent(12, nullptr);
    ASSERT_EQ(1, s.npc->GetDyingStage());
    ASSERT_NE(1.0f, s.states->m_speedFactor);
    EXPECT_FALSE(strap->isVisible());
    s.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_EQ(1.0f, s.states->m_speedFactor) << "the woken body kept the pace of its death";

    s.npc->Init();  // the next life
    EXPECT_EQ(0, s.npc->GetDyingStage());
    EXPECT_TRUE(strap->isVisible()) << "the new life kept the nodes the death hid";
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
        s.object.SetRotation(vector3df(0.0f, 0.0f, -90.0f));  // facing +x
        s.npc->SetTimer(CNPCComponent::T_MOTION, 1000);
        const bool moved = s.npc->ChooseLineOfFire(true);
        EXPECT_EQ(c.goalX != c.npcX, moved) << c.npcX;
        // Found or not, the search turns it to its target and ends the wait of its stand.
        const float yaw = s.object.GetRotation().Z * 0.017453292f;
        EXPECT_NEAR(c.npcX > 100.0f ? -1.0f : 1.0f, -std::sin(yaw), 1e-3f) << c.npcX;
        EXPECT_EQ(-1, s.npc->GetTimer(CNPCComponent::T_MOTION)) << c.npcX;
        if (moved) {
            EXPECT_NEAR(c.goalX, s.npc->GetGoalPosition().X, 0.5f) << c.npcX;
            EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
            EXPECT_TRUE(s.npc->IsKeepingTargetInSight());  // tactical
        }
    }
}

// A record that fixes a delay at one value (the lower end equal to the upper) gets that value,
// not the nothing an empty draw gives.
TEST(NPCBody, ARecordThatFixesADelayGetsThatDelay)
{
    CLevel level;
    SNPC s({NPCState("Idle")});
    s.record.m_teleportDelayMin = s.record.m_teleportDelayMax = 300;
    s.record.m_droneDelayMin = s.record.m_droneDelayMax = 8000;
    s.record.m_heavyDelayMin = s.record.m_heavyDelayMax = 2500;
    s.record.m_stompDelayMin = s.record.m_stompDelayMax = 1600.4f;
    s.Init();
    using Reset = void (CNPCComponent::*)();
    const struct
    {
        const char* name;
        Reset reset;
        CNPCComponent::ETimer timer;
        int expected;
    } timers[] = {
        {"teleport", &CNPCComponent::ResetTimer_BeforeTeleport, CNPCComponent::T_BEFORE_TELEPORT, 300},
        {"drone", &CNPCComponent::ResetTimer_DroneAttack, CNPCComponent::T_DRONE, 8000},
        {"heavy", &CNPCComponent::ResetTimer_HeavyAttack, CNPCComponent::T_HEAVY, 2500},
        {"sweep", &CNPCComponent::ResetTimer_SweepAttack, CNPCComponent::T_SWEEP, 8000},
        {"stomp", &CNPCComponent::ResetTimer_StompAttack, CNPCComponent::T_STOMP, 1600},
    };
    for (const auto& t : timers) {
        (s.npc->*t.reset)();
        EXPECT_EQ(t.expected, s.npc->GetTimer(t.timer)) << t.name;
    }
}

// The firing-position search: a candidate on another floor than a target of a side (600 units
// of height apart) is passed over; a target taller than 500 is aimed at its chest when that
// line is clear, a shorter one always at its head; a soldier running for cover keeps running
// (action 0), any other takes its idle attack.
TEST(NPCBody, TheFiringPositionSearchKeepsToTheTargetsFloorAndChoosesItsAim)
{
    SNPCWaypointArena arena;
    const struct
    {
        const char* what;
        float targetZ, height;
        int team;
        const char* running;  // the slot-0 state when the search starts, or null
        bool moved, high;
        int action;
    } cases[] = {
        {"a short target: the head", 0, 180, 1, nullptr, true, true, CNPCComponent::ACTION_ATTACK_IDLE},
        {"a tall target: the chest", 0, 600, 1, nullptr, true, false, CNPCComponent::ACTION_ATTACK_IDLE},
        {"a target 700 above the mesh", 700, 180, 1, nullptr, false, false, CNPCComponent::ACTION_NONE},
        {"the same, of no side", 700, 180, 0, nullptr, true, true, CNPCComponent::ACTION_ATTACK_IDLE},
        {"running for cover", 0, 180, 1, "RunCoverFast", true, true, CNPCComponent::ACTION_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = MakeActor(1, 100, 50, c.targetZ, c.team);
        target->m_zone = &arena.zone;
        target->m_bodyHeight = c.height;
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("RunCoverFast")},
               vector3df(1600, 50, 0), true);
        s.object.m_zone = &arena.zone;
        s.record.m_preferredRange = 1000.0f;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        if (c.running != nullptr)
            s.states->SetStateOnSlot(0, s.State(c.running), 2, true);
        EXPECT_EQ(c.moved, s.npc->ChooseLineOfFire(true));
        EXPECT_EQ(c.action, s.npc->GetAction());
        if (!c.moved)
            continue;
        EXPECT_EQ(c.high, s.npc->IsAimingHigh());
        EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
        if (c.action == CNPCComponent::ACTION_ATTACK_IDLE) {
            EXPECT_EQ(s.State("AttackIdle"), s.npc->GetCurrentActionState());
        }
    }
    // A crouched soldier does not look for one.
    auto target = MakeActor(1, 100, 50, 0, 1);
    target->m_zone = &arena.zone;
    target->m_bodyHeight = 180.0f;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("GetDown", 6)},
           vector3df(1600, 50, 0), true);
    s.object.m_zone = &arena.zone;
    s.record.m_preferredRange = 1000.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
    s.npc->GetDown();
    s.npc->Update(50);
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);  // the get-down has played
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsCrouched());
    EXPECT_FALSE(s.npc->ChooseLineOfFire(true));
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
}

// On the way to its goal: a run that keeps its target in sight lets it go once the 3000 ms of
// the flag are over (another goal keeps it), and a ranged soldier looks for a better firing
// position every move-in-position period and sets off for it at once.
TEST(NPCBody, OnTheWayARunLetsItsTargetGoAndARangedSoldierLooksForAFiringPosition)
{
    for (const int goal : {int(CNPCComponent::GOAL_RUN), int(CNPCComponent::GOAL_NONE)}) {
        SCOPED_TRACE(goal);
        SNPCWaypointArena arena;
        auto target = MakeActor(1, 100, 50, 0, 1);
        target->m_zone = &arena.zone;
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("RunCoverFast")},
               vector3df(1900, 50, 0));
        s.object.m_zone = &arena.zone;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetGoalKind(goal);
        s.npc->SearchTarget(vector3df(1000, 50, 0), &arena.zone);
        s.npc->Update(50);
        ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
        s.npc->SetKeepTargetInSight(true);
        s.npc->Update(3050);  // the flag's 3000 ms are over at the end of this update
        EXPECT_TRUE(s.npc->IsKeepingTargetInSight());
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
        EXPECT_EQ(goal != CNPCComponent::GOAL_RUN, s.npc->IsKeepingTargetInSight());
    }

    SNPCWaypointArena arena;
    auto target = MakeActor(1, 100, 50, 0, 1);
    target->m_zone = &arena.zone;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(1900, 50, 0), true);
    s.object.m_zone = &arena.zone;
    s.record.m_preferredRange = 1000.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    const vector3df first(1600, 50, 0);
    s.npc->SearchTarget(first, &arena.zone);
    s.npc->Update(50);
    ASSERT_EQ(first, s.npc->GetMotionDestination());
    s.npc->SetTimer(CNPCComponent::T_MOVE_IN_POSITION, -1);
    s.npc->Update(50);  // the period is over: a firing position 950 from the target
    EXPECT_NEAR(1050.0f, s.npc->GetGoalPosition().X, 0.5f);
    s.npc->Update(50);  // and the walk turns to it
    EXPECT_EQ(s.npc->GetGoalPosition(), s.npc->GetMotionDestination());
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
}

// Hurt, a soldier that is not tactical looks for another firing position only once it has
// stood less than 800 ms of its motion timer; a tactical one at any time.
TEST(NPCBody, AHurtSoldierThatIsNotTacticalRepositionsOnlyNearTheEndOfItsStand)
{
    const struct
    {
        bool tactical;
        int timer;
        bool moves;
    } cases[] = {{false, 900, false}, {false, 800, false}, {false, 799, true}, {false, 700, true}, {true, 900, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tactical) + " " + std::to_string(c.timer));
        SNPCWaypointArena arena;
        auto target = MakeActor(1, 100, 50, 0, 1);
        target->m_zone = &arena.zone;
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(1600, 50, 0), true);
        s.object.m_zone = &arena.zone;
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        s.record.m_preferredRange = 1000.0f;
        s.record.m_repositionChance = 100;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, c.timer);
        s.npc->SetTimer(CNPCComponent::T_ROLL, 1000);  // no roll now
        s.npc->NeedReposition();
        EXPECT_EQ(c.moves ? CNPCComponent::MOTION_MOVE_IN_POSITION : CNPCComponent::MOTION_STAND, s.npc->GetMotion());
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

    CContainerState crouchIdle = NPCState("CrouchIdle", 11);
    crouchIdle.m_filterKeyA = 1;
    SNPC s({NPCState("Idle"), NPCState("GetDown", 6), crouchIdle});
    s.Init();
    CGameObject target(41);
    EXPECT_FALSE(s.npc->CanCheck()); // no target
    s.npc->SetCurrentTarget(&target);
    EXPECT_TRUE(s.npc->CanCheck());
    s.npc->GetDown();
    s.npc->Update(50); // the get-down state starts on slot 0
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);
    s.npc->Update(50); // and has ended: crouched, the crouched idle on the action slot
    ASSERT_TRUE(s.npc->IsCrouched());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    EXPECT_EQ(s.State("CrouchIdle"), s.npc->GetCurrentActionState());
    EXPECT_FALSE(s.npc->CanCheck()); // crouched
    EXPECT_FALSE(s.npc->TryToFlank());

    SNPC still({NPCState("Idle")});
    still.config.m_immobile = true;
    still.Init();
    still.npc->SetCurrentTarget(&target);
    EXPECT_FALSE(still.npc->CanCheck()); // immobile
    // An immobile (tactical) soldier still turns to its target, and its upper body with it.
    target.SetPosition(vector3df(1000, 0, 0));
    still.npc->Update(50);
    EXPECT_NEAR(1.0f, -std::sin(still.object.GetRotation().Z * 0.017453292f), 1e-3f);
    EXPECT_TRUE(still.npc->IsTorsoRequested());
}

// A crouched soldier sent on (a run or a patrol) gets up first: the get-up state plays as a
// transition, at whose end it stands with its idle attack; the next try sets off.
TEST(NPCBody, ACrouchedSoldierSentOnGetsUpFirst)
{
    for (const int goal : {int(CNPCComponent::GOAL_RUN), int(CNPCComponent::GOAL_PATROL)}) {
        SCOPED_TRACE(goal);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("GetDown", 6),
                NPCState("GetUp", 5)});
        s.Init();
        s.npc->GetDown();
        s.npc->Update(50);
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);
        s.npc->Update(50);
        ASSERT_TRUE(s.npc->IsCrouched());
        ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());

        s.npc->SetGoalKind(goal);
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->TryToAchiveGoal();
        EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
        s.npc->Update(50);
        EXPECT_EQ(s.State("GetUp"), s.Slot0());
        EXPECT_TRUE(s.npc->IsCrouched()) << "up before the state has played";
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);  // the state has played
        s.npc->Update(50);
        EXPECT_FALSE(s.npc->IsCrouched());
        EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
        EXPECT_EQ(s.State("AttackIdle"), s.npc->GetCurrentActionState());
        EXPECT_EQ(goal, s.npc->GetGoalKind());

        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->TryToAchiveGoal();
        EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    }
}

// The NPC body's rolls and cover steps: the side roll's angle and its landing on the mesh, the
// level-wide roll timer, the steps out of a tall cover and the ways back into it, the vault's
// 55 degree cone, the torso's pitch and yaw shares, and team-mates in the line of fire.
namespace {

std::vector<CContainerState> RollStates()
{
    return {NPCState("Idle"),          NPCState("AttackIdle"),      NPCState("RollL", 24, 1),
            NPCState("RollR", 24, 2),  NPCState("PeekL", 26, 1),    NPCState("PeekR", 26, 2),
            NPCState("BackInL", 27, 1), NPCState("BackInR", 27, 2), NPCState("Vault", 22, 3)};
}

} // namespace

TEST(NPCRolls, SideRollAngleTurnsFartherForShortRolls)
{
    const struct
    {
        float length, distance, degrees;
    } cases[] = {
        {100.0f, 1000.0f, 84.26083f},  // arccos(0.1)
        {100.0f, 500.0f, 78.46304f},   // arccos(0.2)
        {100.0f, 250.1f, 66.43127f},   // just below 0.4 of the distance
        {100.0f, 250.0f, 90.0f},       // 0.4 of it: straight aside
        {100.0f, 200.0f, 90.0f},       // twice the roll: straight aside too
        {100.0f, 0.0f, 90.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.degrees, CNPCComponent::SideRollAngle(c.length, c.distance), 1e-3f)
            << c.length << " of " << c.distance;
}

TEST(NPCRolls, ASideRollLandsOnTheMeshAndHoldsEveryOtherRollFor500ms)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    CNPCComponent::ResetGlobalRollTimers();
    SNPC s(RollStates(), vector3df(500, 0, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    s.npc->SetCurrentTarget(target.get());
    // A roll leaves the cover the soldier held; a roll refused keeps it.
    CGameObject wall(40);
    CCoverPoint held(&wall);
    held.m_position = vector3df(500, 0, 0);
    s.npc->ReserveCover(&held);
    // To the right the strip ends at y 0: the roll would land 10 units away.
    EXPECT_FALSE(s.npc->CheckRightRoll());
    EXPECT_EQ(&held, s.npc->GetReservedCover());
    EXPECT_TRUE(s.npc->CheckLeftRoll());
    EXPECT_EQ(nullptr, s.npc->GetReservedCover());
    EXPECT_EQ(nullptr, held.m_reserver);
    EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_EQ(s.State("RollL"), s.npc->GetRollState());
    // The roll goes off at arccos(100 / 1000) to the left of the target's direction (+x), the
    // body turned a quarter turn right of that way: it rolls sideways, facing nearly the target.
    auto facing = [&s]() {
        const float yaw = s.object.GetRotation().Z * 0.017453292f;
        return vector3df(-std::sin(yaw), std::cos(yaw), 0.0f);
    };
    EXPECT_NEAR(0.995f, facing().X, 1e-3f);
    EXPECT_NEAR(-0.1f, facing().Y, 1e-3f);
    EXPECT_EQ(CNPCComponent::DIR_LEFT, s.npc->GetDirectionCode());
    EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer());

    // A second soldier waits until the shared timer has run out.
    SNPC other(RollStates(), vector3df(700, 0, 0), true);
    other.object.m_zone = zone.get();
    other.Init();
    other.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    other.npc->SetCurrentTarget(target.get());
    EXPECT_FALSE(other.npc->CheckLeftRoll());
    CNPCComponent::UpdateRollTimers(500);
    EXPECT_TRUE(other.npc->CheckLeftRoll());

    // The roll plays on slot 0 from its first update, which already keeps the body on the
    // mesh: pushed 5 units off its edge, it is put back on it.
    s.object.SetPosition(vector3df(500, -5, 0));
    s.npc->Update(50);
    EXPECT_EQ(s.State("RollL"), s.Slot0());
    EXPECT_NEAR(0.0f, s.object.GetPosition().Y, 1e-3f);
    EXPECT_NEAR(500.0f, s.object.GetPosition().X, 1e-3f);
    // Off the edge and 50 above the mesh (more than 0.6 of its radius of 30): left where it is.
    s.object.SetPosition(vector3df(500, -5, 50));
    s.npc->Update(50);
    EXPECT_EQ(vector3df(500, -5, 50), s.object.GetPosition());
    // It ends standing, in the idle attack state, and stands a while before its next move (the
    // motion timer starts again; only a landing roll leaves it expired).
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_GT(s.npc->GetTimer(CNPCComponent::T_MOTION), 0);
    EXPECT_NEAR(1.0f, facing().X, 1e-3f) << "the roll ends facing the target";

    // Refusals: no target of a team, no state, crouched, a landing more than 200 below.
    CNPCComponent::ResetGlobalRollTimers();
    target->m_team = 0;
    EXPECT_FALSE(other.npc->CheckLeftRoll());
    target->m_team = 1;
    for (const float z : {300.0f, 150.0f}) {
        SNPC ledge(RollStates(), vector3df(500, 0, z), true);
        ledge.object.m_zone = zone.get();
        ledge.Init();
        ledge.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        ledge.npc->SetCurrentTarget(target.get());
        EXPECT_EQ(z < 200.0f, ledge.npc->CheckLeftRoll()) << z;
        CNPCComponent::ResetGlobalRollTimers();
    }
    SNPC bare({NPCState("Idle")}, vector3df(500, 0, 0), true);
    bare.object.m_zone = zone.get();
    bare.Init();
    bare.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    bare.npc->SetCurrentTarget(target.get());
    EXPECT_FALSE(bare.npc->CheckLeftRoll());
    CNPCComponent::ResetGlobalRollTimers();
}

TEST(NPCRolls, StepsOutOfATallCoverAndTheWayBackIn)
{
    CLevel level;
    CNPCComponent::ResetGlobalRollTimers();
    // A tall cover facing +y; the soldier stands on it.
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    struct SRow
    {
        const char* what;
        vector3df target;
        const char* outA;  // r > 49 (or any r when the target is in front)
        int codeA;
        const char* outB;  // r <= 49
        int codeB;
        bool front;
    };
    const SRow rows[] = {
        {"front, left", {-500, 500, 0}, "RollL", 1, "RollL", 1, true},
        {"front, right", {500, 500, 0}, "RollR", 1, "RollR", 1, true},
        {"behind, left", {-500, -500, 0}, "PeekL", 1, "RollR", 2, false},
        {"behind, right", {500, -500, 0}, "PeekR", 1, "RollL", 1, false},
    };
    // Back in, by the state stepped out with and the front flag.
    auto backFor = [](const std::string& out, bool front) -> std::string {
        if (out == "RollR")
            return front ? "RollR" : "RollL";
        if (out == "RollL")
            return front ? "RollL" : "RollR";
        return out == "PeekL" ? "BackInL" : "BackInR";
    };
    for (const SRow& row : rows) {
        bool sawA = false, sawB = false;
        for (unsigned seed = 1; seed < 40 && !(sawA && sawB); ++seed) {
            auto target = MakeActor(1, row.target.X, row.target.Y, row.target.Z, 1);
            SNPC s(RollStates(), vector3df(0, 0, 0), true);
            s.Init();
            s.npc->SetCurrentTarget(target.get());
            s.npc->ReserveCover(&cover);
            s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
            CNPCComponent::ResetGlobalRollTimers();
            g_nRandomSeed = seed;
            EXPECT_FALSE(s.npc->CanExitCoverForAttack(false)) << row.what;
            const int out = s.npc->GetCoverRollState();
            const bool isA = out == s.State(row.outA);
            ASSERT_TRUE(isA || out == s.State(row.outB)) << row.what;
            sawA |= isA;
            sawB |= !isA;
            EXPECT_EQ(isA ? row.codeA : row.codeB, s.npc->GetDirectionCode()) << row.what;
            EXPECT_EQ(row.front, s.npc->GetCoverRollFront()) << row.what;
            EXPECT_EQ(1, s.npc->GetPendingRollBack()) << row.what;
            EXPECT_EQ(&cover, s.npc->GetReservedCover()) << row.what;  // kept while out
            EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer()) << row.what;
            // The step out ends; the way back depends on how it went out.
            s.npc->StopMotion();
            s.npc->GoBackToReservedCover();
            const std::string back = backFor(isA ? row.outA : row.outB, row.front);
            EXPECT_EQ(s.State(back.c_str()), s.npc->GetRollState()) << row.what << " back " << back;
            EXPECT_EQ(-1, s.npc->GetCoverRollState()) << row.what;
            EXPECT_EQ(0, s.npc->GetPendingRollBack()) << row.what;
            s.npc->LeaveCurrentCover();
        }
        EXPECT_TRUE(sawA && (sawB || row.front)) << row.what;
    }
    // The shared roll timer, the in-cover minimum and a missing target hold the soldier in.
    auto target = MakeActor(1, -500, 500, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->ReserveCover(&cover);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, 100);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::SetGlobalRollTimer(0);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    EXPECT_EQ(-1, s.npc->GetCoverRollState());
    s.npc->LeaveCurrentCover();

    // Without its back-in states a soldier that peeked out still turns the way back (away
    // from the cover's face, where it looked while out) and runs in instead of rolling.
    std::vector<CContainerState> noBackIn;
    for (const CContainerState& st : RollStates())
        if (st.m_type != 27)
            noBackIn.push_back(st);
    auto behind = MakeActor(1, -500, -500, 0, 1);
    bool peeked = false;
    for (unsigned seed = 1; seed < 40 && !peeked; ++seed) {
        SNPC p(noBackIn, vector3df(0, 0, 0), true);
        p.Init();
        p.npc->SetCurrentTarget(behind.get());
        p.npc->ReserveCover(&cover);
        p.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
        CNPCComponent::ResetGlobalRollTimers();
        g_nRandomSeed = seed;
        p.npc->CanExitCoverForAttack(false);
        if (p.npc->GetCoverRollState() != p.State("PeekL")) {
            p.npc->LeaveCurrentCover();
            continue;
        }
        peeked = true;
        p.npc->StopMotion();
        p.npc->GoBackToReservedCover();
        const float yaw = p.object.GetRotation().Z * 0.017453292f;
        EXPECT_NEAR(0.0f, -std::sin(yaw), 1e-3f);  // faces -y, the way back behind the cover
        EXPECT_NEAR(-1.0f, std::cos(yaw), 1e-3f);
        EXPECT_NE(CNPCComponent::MOTION_ROLL, p.npc->GetMotion());
        EXPECT_EQ(1, p.npc->GetPendingRollBack());  // no roll back was started
        p.npc->LeaveCurrentCover();
    }
    EXPECT_TRUE(peeked);
    CNPCComponent::ResetGlobalRollTimers();
}

// Back from a step out, the soldier is in its cover only where it stands on it: within 0.1 on
// the floor, and up to a fifth of its height (180 here) above or below it.
TEST(NPCRolls, BackInCoverOnlyWhenStandingOnIt)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    const struct
    {
        vector3df landing;  // where the way back ends, the cover at the origin
        bool inCover;
    } cases[] = {
        {{0, 0, 0}, true},      {{0.08f, -0.08f, 0}, true}, {{0.3f, 0, 0}, false}, {{0, 20, 0}, false},
        {{0, 0, 30}, true},     {{0, 0, -35}, true},        {{0, 0, 40}, false},
    };
    for (const auto& c : cases) {
        auto target = MakeActor(1, -500, -500, 0, 1);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
        CNPCComponent::ResetGlobalRollTimers();
        g_nRandomSeed = 1;
        s.npc->CanExitCoverForAttack(false);  // steps out
        ASSERT_EQ(1, s.npc->GetPendingRollBack());
        ASSERT_FALSE(s.npc->IsInCover());
        s.npc->StopMotion();
        s.npc->GoBackToReservedCover();
        ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
        s.npc->Update(50);  // the way back plays
        s.object.SetPosition(c.landing);
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);  // the cover is not judged again yet
        s.npc->Update(50);  // and has ended
        EXPECT_EQ(c.inCover, s.npc->IsInCover()) << c.landing.X << ", " << c.landing.Y << ", " << c.landing.Z;
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

namespace {

// Puts the soldier into its cover the way the game does: it steps out of the reserved cover,
// rolls back, and its roll ends standing on the cover. The cover's judgement waits.
void RollIntoCover(SNPC& s, CCoverPoint& cover)
{
    s.npc->ReserveCover(&cover);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::ResetGlobalRollTimers();
    g_nRandomSeed = 1;
    s.npc->CanExitCoverForAttack(false);
    s.npc->StopMotion();
    s.npc->GoBackToReservedCover();
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
    s.npc->Update(50);  // the way back plays
    s.object.SetPosition(cover.m_position);
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);  // and ends on the cover
}

} // namespace

// In its cover, a standing soldier's motion end judges the cover again once the judgement's
// timer has run out: it stays while its time in cover lasts and the cover hides it from every
// threat; otherwise it leaves, over the cover when it may be vaulted towards the target, else
// to take another cover, and gives the cover up. A crouched soldier stays down behind it.
TEST(NPCRolls, InCoverTheMotionsEndLeavesAStaleOrExposedCover)
{
    CLevel level;  // no walls: a threat with an entry sees every spot
    const struct
    {
        const char* what;
        int inCoverTimer;
        bool threatened;
        int flags;
        bool crouched;
        int motion;  // after the judgement; -1: still in cover
        int evalTimer = -1;  // the wait for the next judgement
    } cases[] = {
        {"in time, hidden", 1000, false, 0, false, -1},
        {"time over, not judged yet", -1, false, 0, false, -1, 1000},
        {"time over, vaultable", -1, false, CCoverPoint::FLAG_VAULT, false, CNPCComponent::MOTION_ROLL},
        {"time over", -1, false, 0, false, CNPCComponent::MOTION_TAKE_COVER},
        {"in time but exposed", 1000, true, 0, false, CNPCComponent::MOTION_TAKE_COVER},
        {"time over, crouched", -1, false, 0, true, -1},
    };
    for (const auto& c : cases) {
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);  // the target lies beyond it, at -y
        cover.m_flags = c.flags;
        auto target = MakeActor(1, 0, -1000, 0, 1);
        std::vector<CContainerState> states = RollStates();
        states.push_back(NPCState("GetDown", 6));
        SNPC s(states, vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        RollIntoCover(s, cover);
        ASSERT_TRUE(s.npc->IsInCover()) << c.what;
        if (c.crouched) {
            s.npc->GetDown();
            s.npc->Update(50);
            s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
            s.npc->Update(50);
            ASSERT_TRUE(s.npc->IsCrouched()) << c.what;
        }
        if (c.threatened) {
            ASSERT_NE(nullptr, SeenEntry(s.awareness, target.get())) << c.what;
        }
        s.npc->SetTimer(CNPCComponent::T_IN_COVER, c.inCoverTimer);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, c.evalTimer);
        s.npc->Update(50);
        // The cover is judged again only after the judgement's next wait, whatever it decided.
        EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_EVAL_COVER), 0) << c.what;
        if (c.motion < 0) {
            EXPECT_TRUE(s.npc->IsInCover()) << c.what;
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(&cover, s.npc->GetReservedCover()) << c.what;
            EXPECT_EQ(&s.object, cover.m_reserver) << c.what;
        } else {
            EXPECT_FALSE(s.npc->IsInCover()) << c.what;
            EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(nullptr, s.npc->GetReservedCover()) << c.what;
            EXPECT_EQ(nullptr, cover.m_reserver) << c.what;
            EXPECT_EQ(&cover, s.npc->GetPreviousCover()) << c.what << ": the next choice may take it again";
            if (c.motion == CNPCComponent::MOTION_ROLL) {
                EXPECT_EQ(s.State("Vault"), s.npc->GetRollState()) << c.what;
            }
        }
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of its cover after a step out, the soldier's defensive update rolls it back while the
// cover still hides it; a cover that has become exposed is given up, and the soldier stays
// out in the open, ready to fire.
TEST(NPCRolls, OutOfItsCoverItRollsBackWhileTheCoverHidesItAndGivesAnExposedOneUp)
{
    CLevel level;
    for (bool exposed : {false, true}) {
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);
        auto target = MakeActor(1, 0, -1000, 0, 1);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
        CNPCComponent::ResetGlobalRollTimers();
        g_nRandomSeed = 1;
        s.npc->CanExitCoverForAttack(false);  // steps out
        const int out = s.npc->GetCoverRollState();
        ASSERT_GE(out, 0);
        // The step out plays and ends beside the cover.
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
        s.npc->Update(50);
        s.object.SetPosition(vector3df(-120, 0, 0));
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        ASSERT_FALSE(s.npc->IsInCover());
        ASSERT_EQ(&cover, s.npc->GetReservedCover());
        if (exposed) {
            ASSERT_NE(nullptr, SeenEntry(s.awareness, target.get()));
        }
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);  // no new cover is sought now
        const bool busy = s.npc->HideFromThreats();
        if (!exposed) {
            EXPECT_TRUE(busy);
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
            const int back = out == s.State("PeekR") ? s.State("BackInR") : s.State("RollR");
            EXPECT_EQ(back, s.npc->GetRollState());
            EXPECT_EQ(0, s.npc->GetPendingRollBack());
            EXPECT_EQ(&cover, s.npc->GetReservedCover());
        } else {
            EXPECT_FALSE(busy);
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_EQ(nullptr, s.npc->GetReservedCover());
            EXPECT_EQ(nullptr, cover.m_reserver);
            EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
        }
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A soldier that holds a cover it is not in, with no step out to undo (its run there was cut
// short), walks back to it when its defensive update finds the cover still hides it, and is in
// it when it arrives.
TEST(NPCRolls, AHeldCoverThatStillHidesItIsWalkedBackTo)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 0, 50, 0, 1);
    target->m_zone = zone.get();
    CGameObject crate(40);
    crate.m_zone = zone.get();
    CCoverPoint cover(&crate);
    cover.m_position = vector3df(1000, 50, 0);
    SNPC s(RollStates(), vector3df(1500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->ReserveCover(&cover);
    ASSERT_EQ(-1, s.npc->GetPendingRollBack());
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    EXPECT_TRUE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    EXPECT_NEAR(1000.0f, s.npc->GetMotionDestination().X, 0.5f);
    EXPECT_EQ(&cover, s.npc->GetReservedCover());
    s.motion->SetSpeed(1000.0f);
    for (int i = 0; i < 40 && !s.npc->IsInCover(); ++i) {
        s.motion->Update(50);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
        s.npc->Update(50);
    }
    EXPECT_TRUE(s.npc->IsInCover());
    EXPECT_NEAR(1000.0f, s.object.GetPosition().X, 1.0f);
    s.npc->LeaveCurrentCover();
}

// A ranged soldier standing within its preferred range of the target repositions at the end of
// a motion, once its reposition timer has run out: a side roll by the record's roll chance
// when its roll timer has run out, else a new firing position by the record's line-of-fire
// chance. Beyond the range, while the reposition timer runs, or while a teleporter waits for
// its next teleport, it stays where it is.
TEST(NPCRolls, StandingWithinRangeTheMotionsEndRollsAsideOrSeeksANewFiringPosition)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    const struct
    {
        const char* what;
        float preferred;
        int rollChance, lofChance;
        int rollTimer, repositionTimer;
        bool teleporter;
        int motion;
    } cases[] = {
        {"rolls", 2000, 100, 0, -1, -1, false, CNPCComponent::MOTION_ROLL},
        {"rolls before seeking", 2000, 100, 100, -1, -1, false, CNPCComponent::MOTION_ROLL},
        {"seeks a firing position", 2000, 0, 100, -1, -1, false, CNPCComponent::MOTION_MOVE_IN_POSITION},
        {"roll timer runs: seeks", 2000, 100, 100, 1000, -1, false, CNPCComponent::MOTION_MOVE_IN_POSITION},
        {"no chance", 2000, 0, 0, -1, -1, false, CNPCComponent::MOTION_STAND},
        {"beyond the range", 500, 100, 100, -1, -1, false, CNPCComponent::MOTION_STAND},
        {"reposition timer runs", 2000, 100, 100, -1, 1000, false, CNPCComponent::MOTION_STAND},
        {"a teleporter waits", 2000, 100, 100, -1, -1, true, CNPCComponent::MOTION_STAND},
    };
    for (const auto& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        SNPC s(RollStates(), vector3df(500, 0, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = c.preferred;
        s.record.m_rollChance = c.rollChance;
        s.record.m_lineOfFireChance = c.lofChance;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;  // the new position: three radii nearer the target
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.brain->MutableRecord()->m_useTeleport = c.teleporter;
        s.Init();
        s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_ROLL, c.rollTimer);
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, c.repositionTimer);
        s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, 1000);
        s.npc->Update(50);  // standing: the motion is done at once
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        EXPECT_FALSE(s.npc->IsTeleporting()) << c.what;
        if (c.repositionTimer < 0) {  // the wait for the next such choice starts again
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE), 0) << c.what;
        }
        if (c.repositionTimer < 0 && c.rollTimer < 0 && !c.teleporter && c.preferred >= 1000.0f) {
            // Within the range the roll's wait starts again, whether it rolled or not.
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_ROLL), 0) << c.what;
        }
        if (c.motion == CNPCComponent::MOTION_ROLL) {
            EXPECT_EQ(s.State("RollL"), s.npc->GetRollState()) << c.what;  // the right roll leaves the strip
        } else if (c.motion == CNPCComponent::MOTION_MOVE_IN_POSITION) {
            EXPECT_NEAR(590.0f, s.npc->GetGoalPosition().X, 0.5f) << c.what;
        }
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of cover, the brain's defensive update sends a ranged soldier beyond its preferred range
// to a firing position within it (by its line-of-fire chance, once the hiding timer has run
// out) and rolls one within the range aside (by its roll chance, once its roll timer has run
// out). Hurt, the soldier repositions by its reposition chance: a roll when one is drawn, else
// a firing position.
TEST(NPCRolls, HidingOrHurtTheSoldierRollsAsideOrSeeksAFiringPositionByItsChances)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    enum ECall { HIDE, HURT };
    const struct
    {
        const char* what;
        ECall call;
        float preferred;
        int rollChance, lofChance, repositionChance;
        int rollTimer, lofTimer;
        int motion;
        float goalX;
    } cases[] = {
        {"hiding beyond the range", HIDE, 500, 100, 100, 0, -1, -1, CNPCComponent::MOTION_MOVE_IN_POSITION, 1115.0f},
        {"hiding beyond, timer runs", HIDE, 500, 100, 100, 0, -1, 1000, CNPCComponent::MOTION_STAND, 0.0f},
        {"hiding beyond, no chance", HIDE, 500, 100, 0, 0, -1, -1, CNPCComponent::MOTION_STAND, 0.0f},
        {"hiding within the range", HIDE, 2000, 100, 100, 0, -1, -1, CNPCComponent::MOTION_ROLL, 0.0f},
        {"hiding within, roll timer runs", HIDE, 2000, 100, 100, 0, 1000, -1, CNPCComponent::MOTION_STAND, 0.0f},
        {"hiding within, no roll chance", HIDE, 2000, 0, 100, 0, -1, -1, CNPCComponent::MOTION_STAND, 0.0f},
        {"hurt, rolls", HURT, 2000, 100, 0, 100, -1, -1, CNPCComponent::MOTION_ROLL, 0.0f},
        {"hurt, no roll drawn", HURT, 2000, 0, 0, 100, -1, -1, CNPCComponent::MOTION_MOVE_IN_POSITION, 590.0f},
        {"hurt, roll timer runs", HURT, 2000, 100, 0, 100, 1000, -1, CNPCComponent::MOTION_MOVE_IN_POSITION, 590.0f},
        {"hurt, no reposition drawn", HURT, 2000, 100, 100, -1, -1, -1, CNPCComponent::MOTION_STAND, 0.0f},
    };
    for (const auto& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        SNPC s(RollStates(), vector3df(500, 0, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = c.preferred;
        s.record.m_rollChance = c.rollChance;
        s.record.m_lineOfFireChance = c.lofChance;
        s.record.m_repositionChance = c.repositionChance;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;  // the new position: three radii nearer the target
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);  // no cover is sought now
        s.npc->SetTimer(CNPCComponent::T_ROLL, c.rollTimer);
        s.npc->SetTimer(CNPCComponent::T_LOF_IN_HIDE, c.lofTimer);
        if (c.call == HIDE) {
            EXPECT_FALSE(s.npc->HideFromThreats()) << c.what;
            EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction()) << c.what;
        } else {
            s.npc->NeedReposition();
        }
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        if (c.call == HIDE && c.preferred >= 1000.0f && c.rollTimer < 0) {
            // Within the range the roll's wait starts again, whether it rolled or not.
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_ROLL), 0) << c.what;
        }
        if (c.call == HIDE && c.preferred < 1000.0f && c.lofTimer < 0) {
            // Beyond the range the wait for the next look starts again, whether it looked or not.
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_LOF_IN_HIDE), 0) << c.what;
        }
        if (c.motion == CNPCComponent::MOTION_ROLL) {
            EXPECT_EQ(s.State("RollL"), s.npc->GetRollState()) << c.what;
        } else if (c.motion == CNPCComponent::MOTION_MOVE_IN_POSITION) {
            EXPECT_NEAR(c.goalX, s.npc->GetGoalPosition().X, 0.5f) << c.what;
        }
    }
    CNPCComponent::ResetGlobalRollTimers();
}

TEST(NPCRolls, VaultsOnlyOverAVaultableCoverTowardsTheTarget)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);  // the target side is -y
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    const struct
    {
        const char* what;
        float degreesFromBeyond;
        bool vaults;
    } cases[] = {{"straight beyond", 0.0f, true}, {"50 degrees aside", 50.0f, true}, {"60 degrees aside", 60.0f, false},
                 {"on the near side", 180.0f, false}};
    for (const auto& c : cases) {
        const float a = c.degreesFromBeyond * 0.017453292f;
        auto target = MakeActor(1, 1000.0f * std::sin(a), -1000.0f * std::cos(a), 0, 1);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        s.npc->SetPendingRollBack(1);  // as after a step out of the cover
        EXPECT_EQ(c.vaults, s.npc->CheckJumpOverCover()) << c.what;
        if (c.vaults) {
            EXPECT_EQ(-1, s.npc->GetPendingRollBack()) << c.what << ": a vault leaves no roll back into the cover";
            EXPECT_EQ(s.State("Vault"), s.npc->GetRollState()) << c.what;
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what;
            // It vaults straight over the cover, against its normal, wherever the target stands.
            const float yaw = s.object.GetRotation().Z * 0.017453292f;
            EXPECT_NEAR(0.0f, -std::sin(yaw), 1e-3f) << c.what;
            EXPECT_NEAR(-1.0f, std::cos(yaw), 1e-3f) << c.what;
        }
        s.npc->LeaveCurrentCover();
    }
    // A cover that may not be vaulted, a soldier without a target (it vaults: the way over the
    // cover needs none), and one without the state.
    auto target = MakeActor(1, 0, -1000, 0, 1);
    cover.m_flags = CCoverPoint::FLAG_LOW;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->ReserveCover(&cover);
    EXPECT_FALSE(s.npc->CheckJumpOverCover());
    s.npc->LeaveCurrentCover();
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    s.npc->SetCurrentTarget(nullptr);
    s.npc->ReserveCover(&cover);
    EXPECT_TRUE(s.npc->CheckJumpOverCover());
    EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_EQ(s.State("Vault"), s.npc->GetRollState());
    s.npc->LeaveCurrentCover();
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    SNPC bare({NPCState("Idle")}, vector3df(0, 0, 0), true);
    bare.Init();
    bare.npc->SetCurrentTarget(target.get());
    bare.npc->ReserveCover(&cover);
    EXPECT_FALSE(bare.npc->CheckJumpOverCover());
    bare.npc->LeaveCurrentCover();
}

TEST(NPCRolls, TorsoPitchAndYawShares)
{
    const vector3df own(0, 0, 0), eye(0, 0, 180), facing(0, 1, 0), right(1, 0, 0);
    const struct
    {
        const char* what;
        vector3df aim;
        float pitch, yaw;
    } cases[] = {
        {"straight above", {0, 0, 1000}, -90.0f, 30.0f},  // no horizontal direction: yaw held
        {"level ahead", {0, 1000, 180}, 0.0f, 0.0f},
        {"below ahead", {0, 180, 0}, 45.0f, 0.0f},
        {"behind", {0, -1000, 180}, 0.0f, 30.0f},
        {"behind to the left", {-1000, -1000, 180}, 0.0f, -30.0f},
        {"20 degrees right", {364, 1000, 180}, 0.0f, 20.0f},
    };
    for (const auto& c : cases) {
        const CNPCComponent::STorsoAngles a = CNPCComponent::ComputeTorsoAngles(eye, facing, right, own,
                                                                                vector3df(c.aim.X, c.aim.Y, 0), c.aim);
        EXPECT_NEAR(c.pitch, a.pitch, 0.01f) << c.what;
        EXPECT_NEAR(c.yaw, a.yaw, 0.05f) << c.what;
    }
    // Above: 0.4 of the pitch on the spine, 0.2 on each bone above it.
    const CNPCComponent::STorsoAngles up = CNPCComponent::ComputeTorsoAngles(eye, facing, right, own, own, vector3df(0, 0, 1000));
    EXPECT_NEAR(-36.0f, 0.4f * up.pitch, 1e-3f);
    EXPECT_NEAR(-18.0f, 0.2f * up.pitch, 1e-3f);

    // A standing tactical soldier asks for the turn every frame and measures it.
    CLevel level;
    auto target = MakeActor(1, 0, -1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->Update(50);
    EXPECT_TRUE(s.npc->IsTorsoRequested());
    EXPECT_NEAR(30.0f, std::fabs(s.npc->GetLastTorsoAngles().yaw), 1e-3f);
    // One that does not ask for it (no tactics, no sniper rifle) leaves its torso alone.
    SNPC plain(RollStates(), vector3df(0, 0, 0), true);
    plain.brain->MutableRecord()->m_isTactical = false;
    plain.Init();
    plain.npc->SetCurrentTarget(target.get());
    plain.npc->Update(50);
    EXPECT_FALSE(plain.npc->IsTorsoRequested());
    EXPECT_EQ(0.0f, plain.npc->GetLastTorsoAngles().yaw);
    EXPECT_EQ(0.0f, plain.npc->GetLastTorsoAngles().pitch);
}

// The yaw turns the body towards where the target stands, not towards its aim point: a target
// leaning sideways (its up direction tilted) straight ahead of the soldier needs no yaw, though
// its chest, where the shot goes, lies off to the side of its feet.
TEST(NPCRolls, TheTorsoYawFollowsTheTargetsPlaceNotItsLeaningChest)
{
    CLevel level;
    auto target = MakeActor(7, 0, 1000, 0, 1);
    target->m_bodyHeight = 400.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    // An enemy of another team leans by 45 degrees towards +x.
    target->m_team = 3;
    target->m_axisZ = vector3df(0.70710678f, 0.0f, 0.70710678f);
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTorsoRequested());
    EXPECT_NEAR(0.0f, s.npc->GetLastTorsoAngles().yaw, 1e-3f);
}

namespace {

// a (x) b, the Hamilton product, written out here so that the bones' order of products is
// checked against it and not against the engine's own product.
vantry::core::quaternion Hamilton(const vantry::core::quaternion& a, const vantry::core::quaternion& b)
{
    return vantry::core::quaternion(a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,
                                     a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
                                     a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W,
                                     a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z);
}

vantry::core::quaternion Conjugate(const vantry::core::quaternion& q)
{
    return vantry::core::quaternion(-q.X, -q.Y, -q.Z, q.W);
}

// S (x) F (x) q (x) F^-1: q turns the bone in the frame F.
vantry::core::quaternion TurnedIn(const vantry::core::quaternion& s, const vantry::core::quaternion& frame,
                                  const vantry::core::quaternion& q)
{
    return Hamilton(Hamilton(Hamilton(s, frame), q), Conjugate(frame));
}

// The same rotation (q and -q are one), within a small tolerance.
bool SameRotation(const vantry::core::quaternion& a, const vantry::core::quaternion& b)
{
    return std::fabs(std::fabs(a.dotProduct(b)) - 1.0f) < 1e-4f;
}

} // namespace

// The turn towards the target goes down the bones in order: the spine takes 0.4 of the pitch and
// the yaw in the root bone's frame; the upper spine, the neck and then both clavicles each take
// 0.2 of the pitch in the frame of the bones above them, as those were just turned.
TEST(NPCRolls, TheTorsoTurnGoesDownTheBonesEachInTheFrameOfTheTurnedBonesAbove)
{
    using vantry::core::quaternion;
    // The bones are found by name whatever the letter case the model file gives them.
    const char* spellings[2][6] = {
        {"Bip01", "Bip01_Spine", "Bip01_Spine1", "Bip01_Neck", "Bip01_L_Clavicle", "Bip01_R_Clavicle"},
        {"BIP01", "bip01_spine", "BIP01_SPINE1", "bip01_NECK", "Bip01_l_clavicle", "BIP01_R_CLAVICLE"}};
    for (const auto& names : spellings) {
        CLevel level;
        auto target = MakeActor(1, 400, 1000, 900, 1);
        target->m_bodyHeight = 180.0f;
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        const quaternion before[] = {quaternion(0.3f, 0.2f, 0.5f),  quaternion(0.1f, 0.0f, 0.2f),
                                     quaternion(0.05f, 0.1f, 0.0f), quaternion(0.0f, 0.2f, 0.1f),
                                     quaternion(0.3f, 0.0f, 0.0f),  quaternion(0.0f, 0.0f, 0.4f)};
        auto* root = new vantry::scene::CEmptySceneNode(1);
        vantry::scene::ISceneNode* bones[6] = {};
        vantry::scene::ISceneNode* parent = root;
        for (int i = 0; i < 6; ++i) {
            auto* bone = new vantry::scene::CEmptySceneNode(10 + i);
            bone->setName(names[i]);
            bone->setRotation(before[i]);
            // The clavicles hang side by side under the neck.
            (i == 5 ? bones[3] : parent)->addChild(bone);
            bone->drop();
            bones[i] = bone;
            parent = bone;
        }
        s.object.SetSceneNode(root);
        s.npc->SetCurrentTarget(target.get());
        s.npc->Update(50);
        ASSERT_TRUE(s.npc->IsTorsoRequested());
        const CNPCComponent::STorsoAngles a = s.npc->GetLastTorsoAngles();
        ASSERT_GT(std::fabs(a.pitch), 1.0f);
        ASSERT_GT(std::fabs(a.yaw), 1.0f);

        const float rad = 0.017453292f;
        const quaternion q1(0.4f * a.pitch * rad, 0.0f, a.yaw * rad);
        const quaternion q2(0.2f * a.pitch * rad, 0.0f, 0.0f);
        const quaternion spine = TurnedIn(before[1], before[0], q1);
        const quaternion frame1 = Hamilton(spine, before[0]);
        const quaternion spine1 = TurnedIn(before[2], frame1, q2);
        const quaternion frame2 = Hamilton(spine1, frame1);
        const quaternion neck = TurnedIn(before[3], frame2, q2);
        const quaternion frame3 = Hamilton(neck, frame2);
        const quaternion expected[] = {before[0], spine, spine1, neck, TurnedIn(before[4], frame3, q2),
                                       TurnedIn(before[5], frame3, q2)};
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(SameRotation(expected[i], bones[i]->getRotation())) << names[i];
        s.object.SetSceneNode(nullptr);
        root->drop();
    }
}

// The line-of-fire test turns the target's own collision off while it casts, so the body aimed
// at does not hide itself, and gives it back as it was; any other wall blocks.
TEST(NPCRolls, TheTargetsOwnBodyDoesNotHideItAndKeepsItsSwitch)
{
    SCollisionWorld w;
    // The target's own body: a wall across the line at y -50, in front of its chest.
    navfile::SCollisionRecord body;
    body.AddQuad(vector3df(-200, -50, -100), vector3df(200, -50, -100), vector3df(200, -50, 400),
                 vector3df(-200, -50, 400), vector3df(0, -1, 0));
    CCollisionComponent* own = w.Add(body, 30);
    CGameObject* target = w.objects.back().get();
    target->m_team = 1;
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, -1000, 0), true);
    s.Init();
    for (const bool enabled : {true, false}) {
        own->Enable(enabled);
        EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target, vector3df(0, -1000, 0), 0, false)) << enabled;
        EXPECT_EQ(enabled, own->IsEnabled()) << "the target's collision switch was not given back";
    }
    own->Enable(true);
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(-200, -500, -100), vector3df(200, -500, -100), vector3df(200, -500, 400),
                 vector3df(-200, -500, 400), vector3df(0, -1, 0));
    w.Add(wall, 31);
    EXPECT_FALSE(s.npc->HasLineOfFireWithTargetFrom(target, vector3df(0, -1000, 0), 0, false));
    EXPECT_TRUE(own->IsEnabled());
}

// Exposure counts only the awareness entries in use (flag value 1): a freed entry that still
// names its old object is no threat. A step out of a tall cover restarts its minimum wait even
// when the soldier is busy and does not step out.
TEST(NPCRolls, OnlyEntriesInUseThreatenAndAStepOutRestartsItsWait)
{
    CLevel level;  // no walls: a threat sees every spot
    auto threat = MakeActor(1, 0, 1000, 0, 1);
    threat->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    CAwarenessComponent::CTarget* entry = s.awareness->AddTarget(threat.get());
    ASSERT_NE(nullptr, entry);
    EXPECT_FALSE(s.npc->CheckPositionIsSafe(vector3df(0, 0, 0), 1));
    entry->flags = 0;  // freed, its object still named
    EXPECT_TRUE(s.npc->CheckPositionIsSafe(vector3df(0, 0, 0), 1));

    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    s.npc->ReserveCover(&cover);
    s.npc->SetCurrentTarget(threat.get());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::ResetGlobalRollTimers();
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_IN_COVER_MIN), 550);
    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    s.npc->LeaveCurrentCover();
}

// The player's side is aimed at straight up from its feet, whatever way its body leans; anyone
// else along its own up direction. A low wall between hides a leaning target's aim point of the
// other team, not the player's.
TEST(NPCRolls, ThePlayersSideIsAimedAtStraightUpFromItsFeet)
{
    for (const int team : {1, 2}) {
        SCOPED_TRACE(team);
        SCollisionWorld w;
        navfile::SCollisionRecord low;
        low.AddQuad(vector3df(-200, 500, -100), vector3df(200, 500, -100), vector3df(200, 500, 120),
                    vector3df(-200, 500, 120), vector3df(0, -1, 0));
        w.Add(low, 30);
        auto target = MakeActor(1, 0, 1000, 0, team);
        target->m_bodyHeight = 180.0f;
        target->SetRotation(vector3df(90, 0, 0));  // lying: its own up lies along y
        ASSERT_LT(std::fabs(target->m_axisZ.Z), 0.1f);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        EXPECT_EQ(team == 1, s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    }
}

TEST(NPCRolls, ATeamMateInTheWayBlocksTheLineOfFire)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto target = MakeActor(1, 0, 1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    ai->RegisterEnemy(&s.object);
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    auto mate = MakeActor(21, 0, 500, 0, 2, 40.0f);
    mate->m_bodyHeight = 180.0f;
    ai->RegisterEnemy(mate.get());
    EXPECT_FALSE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    // Beside the line, or of another team, it is no obstacle.
    mate->SetPosition(vector3df(200, 500, 0));
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    mate->SetPosition(vector3df(0, 500, 0));
    mate->m_team = 3;
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    // Aimed at itself, a team-mate is not an obstacle in its own way.
    mate->m_team = 2;
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(mate.get(), vector3df(0, 0, 0), 0, false));
    ai->UnregisterEnemy(mate.get());
    ai->UnregisterEnemy(&s.object);
}

// In metre units a soldier's eye over a 1.2 m cover is the head it measures each frame: the
// centre of the first body shots hit, else its head bone (its name in either letter case, as
// model files write it); a soldier that does not turn its torso (neither tactical nor a sniper)
// keeps its body's height. Crouched, the eye is 0.6 of it.
TEST(NPCRolls, TheEyeOverACoverIsTheHeadMeasuredEachFrame)
{
    const struct
    {
        const char* what;
        float height;                 // the body's height
        std::vector<float> bodies;    // centres of the hit bodies over the feet, in order
        float bone;                   // the head bone over the feet, 0: none
        bool tactical;
        bool standingSees, crouchedSees;
        const char* boneName = "Bip01_Head";
    } cases[] = {
        {"chest first: 1.6 sees over, crouched 0.96 does not", 1.8f, {1.6f, 0.9f}, 0.0f, true, true, false},
        {"hips first in a tall body: 0.9 does not", 2.5f, {0.9f, 1.6f}, 0.0f, true, false, false},
        {"no body: the head bone at 1.5", 1.8f, {}, 1.5f, true, true, false},
        {"the bone without a targetable body: 2.1 sees over crouched too", 1.0f, {}, 2.1f, true, true, true},
        {"the bone named in small letters", 1.0f, {}, 2.1f, true, true, true, "bip01_head"},
        {"the bone named in capitals", 1.0f, {}, 2.1f, true, true, true, "BIP01_HEAD"},
        {"not turning: the body's 1.8", 1.8f, {0.9f}, 0.0f, false, true, false},
    };
    for (const auto& c : cases) {
        // The soldier at the origin, a wall 1.2 high a metre ahead of it, the player 10 ahead.
        SCollisionWorld w;
        navfile::SCollisionRecord wall;
        wall.AddQuad(vector3df(-2, 1, 0), vector3df(2, 1, 0), vector3df(2, 1, 1.2f), vector3df(-2, 1, 1.2f),
                     vector3df(0, -1, 0));
        wall.AddQuad(vector3df(2, 1, 0), vector3df(-2, 1, 0), vector3df(-2, 1, 1.2f), vector3df(2, 1, 1.2f),
                     vector3df(0, 1, 0));
        w.Add(wall, 5);
        auto player = MakeActor(1, 0, 10, 0, 1);
        player->m_bodyHeight = 1.8f;

        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.object.m_bodyHeight = c.height;
        s.object.m_bodyRadius = 0.4f;
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        CComponentTargetable bodies;
        bodies.m_targetable = true;
        for (float centre : c.bodies) {
            CContainerCapsule b;
            b.m_radius = 0.4f;
            b.m_position[2] = centre;
            b.m_damageFactor = 1.0f;
            bodies.m_bodies.push_back(b);
        }
        if (!c.bodies.empty()) {
            auto* targetable = new CTargetableComponent(&s.object);
            targetable->SetTemplate(&bodies);
            s.object.AddComponent(targetable);
            targetable->Load(nullptr);
            targetable->Init();
            targetable->OnObjActivate();
            targetable->Update(0);
        }
        if (c.bone > 0.0f) {
            auto* root = new vantry::scene::CEmptySceneNode(1);
            auto* head = new vantry::scene::CEmptySceneNode(2);
            head->setName(c.boneName);
            head->setPosition(vector3df(0, 0, c.bone));
            root->addChild(head);
            head->drop();
            root->updateAbsolutePosition(true);
            s.object.SetSceneNode(root);  // the object drops it
        }
        s.Init();
        s.npc->SetCurrentTarget(player.get());
        s.npc->Update(50);
        EXPECT_EQ(c.standingSees, s.npc->HasLineOfFireWithTargetFrom(player.get(), vector3df(0, 0, 0), 0, false))
            << c.what;
        EXPECT_EQ(c.crouchedSees, s.npc->HasLineOfFireWithTargetFrom(player.get(), vector3df(0, 0, 0), 1, false))
            << c.what;
    }
}

TEST(NPCRolls, CoverComesFromTheZonesOwnList)
{
    CLevel level;
    CZone zone(1);
    CGameObject crate(40);
    CCoverPoint point(&crate);
    CCoverPoint* cover = &point;
    cover->m_position = vector3df(800, 1000, 0);
    zone.GetCoverObjects().push_back(cover);
    auto target = MakeActor(1, 0, 2000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.object.m_zone = &zone;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    // Nearer the target and well off the line of fire: an advancing cover, taken.
    EXPECT_TRUE(s.npc->ChooseCover(false, nullptr));
    EXPECT_EQ(cover, s.npc->GetReservedCover());
    EXPECT_EQ(&s.object, cover->m_reserver);
    s.npc->LeaveCurrentCover();
    EXPECT_EQ(nullptr, cover->m_reserver);
}

TEST(NPCRolls, ALevelLoadClearsTheRollTimerTheLastLevelLeftRunning)
{
    // A roll in the last level's final frames: its 500 ms would hold back this level's first.
    CNPCComponent::SetGlobalRollTimer(500);
    const arenafile::SArena arena = arenafile::WriteArena();
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    EXPECT_LT(CNPCComponent::GetGlobalRollTimer(), 0);
}

// The NPC body's skills beyond shooting: the grenade thrown near the target, the stomp's
// shock wave and its distance band, the kamikaze, drones launched from the level pool, and the teleport
// timeline with its waypoint choice.
namespace {

CContainerState SpecialState(const char* name)
{
    return npctest::NPCState(name);
}

struct SExplosions : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvGrenadeExplode::TYPE)
            list.push_back(*static_cast<const EvGrenadeExplode*>(e));
    }
    std::vector<EvGrenadeExplode> list;
};

// The body's soldier with health, the stomp's three states and an untouched (melee) brain.
struct SSpecialNPC : npctest::SNPC
{
    explicit SSpecialNPC(const vector3df& position = vector3df(0, 0, 0))
        : SNPC({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("FlyStartStomp"),
                SpecialState("FlyStomp"), SpecialState("FlyEndStomp")},
               position, false, true)
    {
        *brain->MutableRecord() = CComponentAI();
    }
};

} // namespace

TEST(NPCSpecial, GrenadeLandsWithinItsSpreadAroundTheTarget)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SSpecialNPC s;
    s.config.m_grenades = 300;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    // Thrown from the top of the body (z 180) towards x 1000: sideways is y, scaled by the
    // horizontal part of the unit throw direction; up is z.
    const float dx = vector3df(1000, 0, -180).normalize().X;
    std::vector<std::unique_ptr<CGameObject>> grenades;
    int minSide = 1000, maxSide = -1000, minUp = 1000, maxUp = -1000;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        grenades.push_back(std::make_unique<CGameObject>(40));
        s.npc->PrepareGrenade(grenades.back().get());
        g_nRandomSeed = seed;
        const int side = random(200) - 100;
        const int up = random(100) - 50;
        g_nRandomSeed = seed;
        s.npc->ThrowGrenade();
        ASSERT_EQ(300 - int(seed), s.npc->GetGrenadesLeft());
        EXPECT_EQ(nullptr, s.npc->GetPreparedGrenade());
        EXPECT_GT(s.npc->GetTimer(CNPCComponent::T_GRENADE), 0) << "a throw starts the wait for the next";
        s.npc->SetTimer(CNPCComponent::T_GRENADE, -1);
        const vector3df aim = s.npc->GetLastGrenadeAim();
        EXPECT_FLOAT_EQ(1000.0f, aim.X) << seed;
        EXPECT_FLOAT_EQ(float(side) * dx, aim.Y) << seed;
        EXPECT_FLOAT_EQ(float(up), aim.Z) << seed;
        minSide = std::min(minSide, side);
        maxSide = std::max(maxSide, side);
        minUp = std::min(minUp, int(aim.Z));
        maxUp = std::max(maxUp, int(aim.Z));
    }
    EXPECT_GE(minSide, -100);
    EXPECT_LE(maxSide, 99);
    EXPECT_GE(minUp, -50);
    EXPECT_LE(maxUp, 49);
    EXPECT_LT(minSide, -80);
    EXPECT_GT(maxSide, 80);

    // None left, or nothing prepared: nothing is thrown.
    s.npc->PrepareGrenade(grenades.front().get());
    s.npc->ThrowGrenade();
    EXPECT_EQ(0, s.npc->GetGrenadesLeft());
    EXPECT_EQ(grenades.front().get(), s.npc->GetPreparedGrenade());
    s.npc->ReInit();
}

namespace {

// Keeps the values of the "jump" script event its object receives: the throw a grenade is sent on.
class CJumpRecorder : public IComponent
{
public:
    explicit CJumpRecorder(CGameObject* owner) : IComponent(120, owner) {}
    void OnEvent(int id, const void* data) override
    {
        const auto* e = static_cast<const IC_Event_Script_Event*>(data);
        if (id != CGameObject::EVENT_SCRIPT || e == nullptr || e->name != "jump")
            return;
        values.clear();
        for (const SScriptEventValue& v : e->values)
            values.push_back(v.number);
    }
    std::vector<int> values;
};

} // namespace

// The grenade itself is sent from the throwing hand to the offset aim, not at the target.
TEST(NPCSpecial, TheThrownGrenadeFliesToTheOffsetAim)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SSpecialNPC s;
    s.config.m_grenades = 1;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CComponentGrenade record;
    record.m_fuseTime = 100;
    record.m_explosionEffectId = -1;
    CGameObject thrown(40);
    auto* grenade = new CGrenadeComponent(&thrown);
    grenade->SetTemplate(&record);
    thrown.AddComponent(grenade);
    grenade->Load(nullptr);
    grenade->Init();
    auto* jumps = new CJumpRecorder(&thrown);
    thrown.AddComponent(jumps);
    thrown.AddListener(jumps);
    s.npc->PrepareGrenade(&thrown);
    g_nRandomSeed = 11;
    const int side = random(200) - 100;
    const int up = random(100) - 50;
    ASSERT_NE(0, side);
    ASSERT_NE(0, up);
    g_nRandomSeed = 11;
    s.npc->ThrowGrenade();
    // From the top of the body (z 180); sideways is y, scaled by the throw's horizontal part.
    const float dx = vector3df(1000, 0, -180).normalize().X;
    const std::vector<int> expected = {0, 0, 180, 1000, int(float(side) * dx), up};
    EXPECT_EQ(expected, jumps->values);
}

// The grenade made ready waits in the throwing hand: its node hangs on the record's throw
// node at the hand's origin, so the wind-up shows it in the hand rather than at the world's origin.
TEST(NPCSpecial, APreparedGrenadeHangsInTheThrowingHand)
{
    CLevel level;
    SSpecialNPC s;
    s.record.m_grenadeNode = "hand";
    auto* body = new vantry::scene::CEmptySceneNode(1);  // the objects own their nodes
    auto* hand = new vantry::scene::CEmptySceneNode(2);
    hand->setName("hand");
    hand->setPosition(vector3df(20, 0, 150));
    body->addChild(hand);
    hand->drop();
    s.object.SetSceneNode(body);
    s.config.m_grenades = 1;
    s.Init();
    CGameObject grenade(40);
    auto* shell = new vantry::scene::CEmptySceneNode(3);
    grenade.SetSceneNode(shell);
    grenade.SetPosition(vector3df(500, 500, 500));
    s.npc->PrepareGrenade(&grenade);
    EXPECT_EQ(hand, shell->getParent());
    EXPECT_EQ(vector3df(0, 0, 0), shell->getPosition());
    body->updateAbsolutePosition(true);
    EXPECT_EQ(vector3df(20, 0, 150), shell->getAbsolutePosition());
    s.npc->ReInit();
}

// A grenade is taken from the level's pool only within the record's distance band (both ends
// included), with grenades left, the grenade timer run out, a pool id given and no grenade of
// the level's enemies in flight; the one taken is the controller's grenade in flight.
TEST(NPCSpecial, AGrenadeIsTakenOnlyWithinItsBandAndWhenNoneIsInFlight)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{40, "grenade", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{40, -1, 2, 0}};
    level.Create(&pools, &manager);
    const struct
    {
        const char* what;
        float distance;
        int grenades, timer, poolId;
        bool inFlight, taken;
    } cases[] = {
        {"nearer than the band", 199, 1, -1, 40, false, false},
        {"at its near end", 200, 1, -1, 40, false, true},
        {"at its far end", 900, 1, -1, 40, false, true},
        {"beyond the band", 901, 1, -1, 40, false, false},
        {"none left", 500, 0, -1, 40, false, false},
        {"the timer running", 500, 1, 300, 40, false, false},
        {"the timer just at 0", 500, 1, 0, 40, false, true},
        {"no pool id", 500, 1, -1, -1, false, false},
        {"another grenade in flight", 500, 1, -1, 40, true, false},
    };
    CGameObject other(41);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = MakeActor(1, 100 + c.distance, 0, 0, 1);
        SSpecialNPC s(vector3df(100, 0, 0));
        s.record.m_grenadeTemplate = c.poolId;
        s.record.m_grenadeMinDistance = 200.0f;
        s.record.m_grenadeMaxDistance = 900.0f;
        s.config.m_grenades = c.grenades;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_GRENADE, c.timer);
        if (c.inFlight)
            ai->SetGrenadeActive(&other);
        EXPECT_EQ(c.taken, s.npc->CanThrowGrenade());
        EXPECT_EQ(c.taken, s.npc->GetPreparedGrenade() != nullptr);
        if (c.taken) {
            EXPECT_TRUE(ai->IsGrenadeActive(s.npc->GetPreparedGrenade()));
        }
        s.npc->ReInit();
        ai->UnsetGrenadeActive(&other);
    }
}

TEST(NPCSpecial, StompAndKamikazeExplodeAtTheOwner)
{
    GlobalEventManager bus;
    SExplosions recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    CLevel level;
    SSpecialNPC s(vector3df(10, 20, 30));
    s.record.m_stompDamage = 55.0f;
    s.record.m_stompRadius = 250.0f;
    s.record.m_detonateDamage = 90;
    s.record.m_detonateRadius = 400;
    s.Init();

    CStatesSetComponent::SGameEvent key15{15, 0};
    s.object.OnEvent(7, &key15);
    bus.UpdateEvents(0);  // raised for the next delivery
    ASSERT_EQ(1u, recv.list.size());
    EXPECT_EQ(vector3df(10, 20, 30), recv.list[0].m_centre);
    EXPECT_FLOAT_EQ(55.0f, recv.list[0].m_damage);
    EXPECT_FLOAT_EQ(250.0f, recv.list[0].m_radius);
    EXPECT_EQ(&s.object, recv.list[0].m_source);
    // No weapon and no player of a match; damage type 1, the blast that shakes a hit player's view.
    EXPECT_EQ(-1, recv.list[0].m_weaponId);
    EXPECT_EQ(-1, recv.list[0].m_playerIndex);
    EXPECT_EQ(1, recv.list[0].m_damageType);
    EXPECT_EQ(-1, recv.list[0].m_flashDuration);
    EXPECT_FALSE(s.object.IsDead());

    s.object.m_templateId = 77;  // the kamikaze's library kind
    s.npc->Detonate();
    bus.UpdateEvents(0);
    ASSERT_EQ(2u, recv.list.size());
    EXPECT_FLOAT_EQ(90.0f, recv.list[1].m_damage);
    EXPECT_FLOAT_EQ(400.0f, recv.list[1].m_radius);
    EXPECT_EQ(nullptr, recv.list[1].m_source);
    // The kamikaze's own kind where the weapon would be; no damage type.
    EXPECT_EQ(77, recv.list[1].m_weaponId);
    EXPECT_EQ(-1, recv.list[1].m_playerIndex);
    EXPECT_EQ(-1, recv.list[1].m_damageType);
    EXPECT_EQ(-1, recv.list[1].m_flashDuration);
    EXPECT_TRUE(s.object.IsDead());
}

// The stomp's shock wave lands around the stomper: its own side (the stomper at the centre, where
// the wave is strongest, and a squad mate beside it) is spared, the other side takes the falloff
// at its distance and, killed, is told it died by a soldier.
TEST(NPCSpecial, AStompHurtsTheOtherSideAndSparesTheStomperAndItsSquad)
{
    GlobalEventManager bus;
    CLevel level;
    CZone zone{4};
    zone.RegisterActive();
    SSpecialNPC s(vector3df(0, 0, 0));
    s.record.m_stompDamage = 60.0f;
    s.record.m_stompRadius = 300.0f;
    s.Init();
    CComponentTargetable bodyRecord;  // one capsule of radius 30 at the stomper's feet
    CContainerCapsule body;
    body.m_radius = 30.0f;
    body.m_damageFactor = 1.0f;
    body.m_flag = true;
    bodyRecord.m_targetable = true;
    bodyRecord.m_flag2 = true;
    bodyRecord.m_bodies = {body};
    auto* targetable = new CTargetableComponent(&s.object);
    targetable->SetTemplate(&bodyRecord);
    s.object.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    targetable->OnObjActivate();
    targetable->Update(0);
    testsupport::STargetDummy mate(60, vector3df(100, 0, 0), 30.0f);
    testsupport::STargetDummy enemy(61, vector3df(-150, 0, 0), 30.0f);
    mate.object.m_team = 2;
    enemy.object.m_team = 1;
    for (CGameObject* o : {&s.object, &mate.object, &enemy.object})
        o->SetZone(&zone);
    for (int i = 0; i < 2; ++i) {
        zone.Update(0);
        bus.UpdateEvents(0);
    }
    ASSERT_EQ(2, s.object.m_team);

    CStatesSetComponent::SGameEvent key15{15, 0};
    s.object.OnEvent(7, &key15);
    bus.UpdateEvents(0);
    EXPECT_FLOAT_EQ(100.0f, s.health->GetHealth()) << "stomper";
    EXPECT_FLOAT_EQ(100.0f, mate.health->GetHealth()) << "squad mate";
    EXPECT_FLOAT_EQ(100.0f - 60.0f * 0.5f, enemy.health->GetHealth()) << "other side";
    // The wave's damage record names the stomper: a body of the other side it kills died by a
    // soldier, not of a cause unknown.
    enemy.health->SetHealth(10.0f);
    s.object.OnEvent(7, &key15);
    EXPECT_FALSE(enemy.object.IsDead()) << "the wave is queued for the bus's next delivery";
    bus.UpdateEvents(0);
    ASSERT_TRUE(enemy.object.IsDead());
    EXPECT_EQ(DEATH_CAUSE_SOLDIER, enemy.health->GetDeathCause());
    EXPECT_FLOAT_EQ(100.0f, mate.health->GetHealth()) << "squad mate";
    for (CGameObject* o : {&s.object, &mate.object, &enemy.object})
        o->SetZone(nullptr);
}

TEST(NPCSpecial, StompDistancesAreInclusiveAndNeedTheAbilityStatesAndTimer)
{
    CLevel level;
    struct SCase
    {
        const char* what;
        float distance;
        bool stomp;  // brain ability
        int timer;
        bool expected;
    };
    const SCase cases[] = {
        {"at the minimum", 300.0f, true, -1, true},
        {"at the maximum", 800.0f, true, -1, true},
        {"inside", 500.0f, true, -1, true},
        {"too near", 299.0f, true, -1, false},
        {"too far", 801.0f, true, -1, false},
        {"without the ability", 500.0f, false, -1, false},
        {"timer running", 500.0f, true, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = MakeActor(1, c.distance, 0, 0, 1);
        SSpecialNPC s;
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = c.stomp;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, c.timer);
        EXPECT_EQ(c.expected, s.npc->CanStomp(false));
    }
    // Without any one of its three states an NPC never stomps.
    for (const char* missing : {"FlyStartStomp", "FlyStomp", "FlyEndStomp"}) {
        SCOPED_TRACE(missing);
        auto target = MakeActor(1, 500, 0, 0, 1);
        SSpecialNPC s;
        auto& states = s.statesRecord.m_states;
        for (auto it = states.begin(); it != states.end(); ++it) {
            if (it->m_name == missing) {
                states.erase(it);
                break;
            }
        }
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        EXPECT_FALSE(s.npc->CanStomp(false));
    }
}

// The stomp's goal is the free melee place beside the target; a soldier already standing on it
// (within 10 units of it on every axis) has nowhere to leap to and does not stomp, and gives the
// place back. One 170 short of the place leaps to it.
TEST(NPCSpecial, NoStompToAMeleePlaceTheSoldierAlreadyStandsOn)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    // The target at the far end of the strip; its melee places lie 330 around it, the one
    // facing the soldiers at x 1170.
    CGameObject player(1);
    player.SetPosition(vector3df(1500, 50, 0));
    player.m_team = 1;
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 180.0f;
    player.m_zone = zone.get();
    auto* health = new CHealthComponent(&player);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player.AddComponent(health);
    auto* targetable = new CTargetableComponent(&player);
    player.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());
    struct SCase
    {
        const char* what;
        float x;
        bool expected;
    };
    const SCase cases[] = {
        {"on the place", 1170.0f, false},
        {"9 short of it", 1161.0f, false},
        {"170 short of it", 1000.0f, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SSpecialNPC s(vector3df(c.x, 50, 0));
        s.object.m_zone = zone.get();
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(&player);
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        EXPECT_EQ(c.expected, s.npc->CanStomp(false));
        if (c.expected) {
            EXPECT_GE(s.npc->GetMeleePosition(), 0);
            EXPECT_NEAR(1170.0f, s.npc->GetGoalPosition().X, 1e-3f);
        } else {
            EXPECT_EQ(-1, s.npc->GetMeleePosition());
        }
        s.npc->ReleaseMeleePosition(true);
    }
}

// A stomper standing 500 from its target, out of a blow's reach and within its stomp band,
// chooses the stomp as one on the move does, and its attack starts the stomp's leap.
TEST(NPCSpecial, AStandingStomperChoosesTheStompToo)
{
    CLevel level;
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "standing");
        auto target = MakeActor(1, 500, 0, 0, 1);
        SSpecialNPC s;
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        if (moving)
            s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION);
        ASSERT_EQ(moving, s.npc->GetMotion() != CNPCComponent::MOTION_STAND);
        ASSERT_TRUE(s.npc->ChooseAttack());
        EXPECT_EQ(s.State("FlyStomp"), s.npc->GetChosenAttackState());
        EXPECT_TRUE(s.npc->IsChoosenAttackWithMotionCombined());
        s.npc->Attack();
        EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    }
}

// A soldier with the jump attack, standing more than half a leap and less than a leap from its
// target, leaps at it: the attack it chooses starts the leap (motion 10), which plays its clip,
// faces the target, sends the legs along the line to the landing point with the jump's direction
// code, keeps the body on the mesh while the clip plays, and ends standing ready to fire.
TEST(NPCSpecial, AJumpAttackLeapsAlongTheMeshTowardsTheTargetAndEndsStanding)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_zone = zone.get();
    SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("AttackMeleeFromJump")}, vector3df(500, 50, 0),
           false, true);
    *s.brain->MutableRecord() = CComponentAI();
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetJumpAttackDistance(600.0f);
    s.npc->SetCurrentTarget(target.get());

    // Out of the band (at most half a leap away, or a leap or more) it does not leap.
    for (const float x : {800.0f, 1100.0f}) {
        target->SetPosition(vector3df(x, 50, 0));
        EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(false)) << x;
    }
    target->SetPosition(vector3df(1000, 50, 0));
    // A target in a zone without a mesh, or in none, is judged on the owner's mesh, where the
    // leap lands.
    CZone bare(9);
    for (CZone* targetZone : {&bare, static_cast<CZone*>(nullptr)}) {
        target->m_zone = targetZone;
        EXPECT_TRUE(s.npc->CanAttackMeleeFromJump(false)) << (targetZone != nullptr);
    }
    target->m_zone = zone.get();
    ASSERT_TRUE(s.npc->ChooseAttack());
    EXPECT_EQ(s.State("AttackMeleeFromJump"), s.npc->GetChosenAttackState());
    s.npc->Attack();
    ASSERT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion());

    s.npc->Update(50);
    EXPECT_EQ(s.State("AttackMeleeFromJump"), s.Slot0());
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_EQ(CMotionComponent::MODE_CHAOTIC, s.motion->GetMode());
    EXPECT_EQ(CNPCComponent::DIR_JUMP, s.motion->GetFlags());
    EXPECT_NEAR(1.0f, s.npc->GetJumpDirection().X, 1e-4f);
    EXPECT_NEAR(0.0f, s.npc->GetJumpDirection().Y, 1e-4f);
    EXPECT_NEAR(1.0f, s.object.m_axisY.X, 1e-4f) << "it faces its target";

    // The leap carries the body; each update puts it back on the mesh.
    s.object.SetPosition(vector3df(700, 50, 60));
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion());
    EXPECT_NEAR(0.0f, s.object.GetPosition().Z, 1.0f);
    EXPECT_NEAR(700.0f, s.object.GetPosition().X, 1.0f);

    // The clip ends: the soldier stands, its weapon ready.
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsMotionDone());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
}

// A jump attack needs a straight run on the mesh to the target: round the corner of an L-shaped
// corridor there is none, along one arm there is. With its check asked for, a team-mate standing
// in the line of fire refuses the leap as well.
TEST(NPCSpecial, AJumpAttackNeedsAStraightPathAndWhenAskedALineOfFire)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    navfile::SNavMesh l = navfile::SampleLCorridor();
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(l);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));
    auto target = MakeActor(1, 250, 290, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("AttackMeleeFromJump")}, vector3df(250, 10, 0),
           false, true);
    *s.brain->MutableRecord() = CComponentAI();
    s.object.m_zone = &zone;
    s.Init();
    s.npc->SetJumpAttackDistance(500.0f);
    s.npc->SetCurrentTarget(target.get());

    // Along the arm: a straight run and a clear line.
    EXPECT_TRUE(s.npc->CanAttackMeleeFromJump(false));
    EXPECT_TRUE(s.npc->CanAttackMeleeFromJump(true));
    // Round the corner (325 away, within the band): no straight run, whatever the line of fire.
    s.object.SetPosition(vector3df(20, 50, 0));
    EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(false));
    EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(true));
    // Back on the arm with a team-mate between: the path holds, the line of fire does not.
    s.object.SetPosition(vector3df(250, 10, 0));
    ai->RegisterEnemy(&s.object);
    auto mate = MakeActor(21, 250, 150, 0, s.object.m_team, 40.0f);
    mate->m_bodyHeight = 180.0f;
    ai->RegisterEnemy(mate.get());
    EXPECT_TRUE(s.npc->CanAttackMeleeFromJump(false));
    EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(true));
    ai->UnregisterEnemy(mate.get());
    ai->UnregisterEnemy(&s.object);
}

// A leap that lands in the player pushes the player out along the leaper's facing by the
// overlap of their bodies and moves the leaper back by as much; a target that is not the
// player is not pushed.
TEST(NPCSpecial, ALeapIntoThePlayerPushesItOutAndTheLeaperBack)
{
    for (bool isPlayer : {true, false}) {
        SCOPED_TRACE(isPlayer ? "the player" : "another target");
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1000, 50, 0, 1, 30.0f);
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        auto player = MakeActor(2, 100, 50, 0, 1, 30.0f);
        level.SetPlayer(isPlayer ? target.get() : player.get());
        SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("AttackMeleeFromJump")},
               vector3df(500, 50, 0), false, true);
        *s.brain->MutableRecord() = CComponentAI();
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetJumpAttackDistance(600.0f);
        s.npc->SetCurrentTarget(target.get());
        ASSERT_TRUE(s.npc->ChooseAttack());
        s.npc->Attack();
        ASSERT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion());
        s.npc->Update(50);  // the leap starts, facing +x
        // It comes down 40 units from the target's centre: the bodies (30 + 30) overlap by 20.
        s.object.SetPosition(vector3df(960, 50, 0));
        s.npc->Update(50);
        EXPECT_NEAR(isPlayer ? 1020.0f : 1000.0f, target->GetPosition().X, 1e-3f);
        EXPECT_NEAR(isPlayer ? 940.0f : 960.0f, s.object.GetPosition().X, 1e-3f);
        EXPECT_NEAR(50.0f, s.object.GetPosition().Y, 1e-3f);
    }
}

// The stomp's leap sends the legs to the goal it chose: the motion's destination is the
// landing point, not the spot where the take-off transition stopped the legs.
TEST(NPCSpecial, TheStompsLeapIsWhereTheLegsAreSent)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(400, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_stompMinDistance = 300.0f;
    s.record.m_stompMaxDistance = 800.0f;
    s.record.m_moveSpeed = 100;
    s.record.m_stompRiseCap = 60.0f;    // the leap rises while its lift is below 60,
    s.record.m_stompRiseRate = 1000.0f;  // by 1000 a second
    s.record.m_stompDelayMin = 1000.0f;
    s.record.m_stompDelayMax = 2000.0f;
    s.Init();
    s.brain->MutableRecord()->m_hasStomp = true;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
    const vector3df goal(900, 50, 0);
    s.npc->SearchTarget(goal, zone.get());
    ASSERT_TRUE(s.npc->ChooseAttack());
    ASSERT_EQ(s.State("FlyStomp"), s.npc->GetChosenAttackState());
    s.npc->Attack();
    ASSERT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    s.npc->Update(50);  // the take-off plays
    ASSERT_EQ(s.State("FlyStartStomp"), s.Slot0());
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);  // the take-off has ended: the leap
    ASSERT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
    EXPECT_EQ(s.State("FlyStomp"), s.Slot0());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_EQ(goal, s.npc->GetMotionDestination());
    EXPECT_FLOAT_EQ(100.0f, s.motion->GetSpeed());
    s.motion->Update(50);  // 50 ms of the leap: 5 units on, 50 up
    EXPECT_NEAR(405.0f, s.object.GetPosition().X, 0.01f);
    EXPECT_NEAR(50.0f, s.object.GetPosition().Z, 0.01f) << "the leap does not rise by the record's rate";
    // 300 updates into the leap the stomper aims again: it sets off for its goal anew, at the
    // record's speed.
    s.record.m_moveSpeed = 700;
    s.motion->SetSpeed(1.0f);
    for (int i = 0; i < 299; ++i)
        s.npc->Update(50);
    EXPECT_FLOAT_EQ(1.0f, s.motion->GetSpeed()) << "aimed again before its time";
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
    EXPECT_FLOAT_EQ(700.0f, s.motion->GetSpeed());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_EQ(goal, s.npc->GetMotionDestination());
    // Landed: the landing state plays, at whose end the stomp waits its timer again.
    s.motion->StopMotion();
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    s.npc->Update(50);
    EXPECT_EQ(s.State("FlyEndStomp"), s.Slot0());
    s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    EXPECT_EQ(s.npc->GetStateAttackIdleRange(), s.npc->GetCurrentActionState()) << "the weapon held ready";
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_STOMP), 1000 - 50);
}

// The stomp gives back the place beside the target it held and takes the best one from where it
// stands now as its goal.
TEST(NPCSpecial, AStompAimsAtTheBestPlaceFromWhereTheStomperStandsNow)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    CGameObject player(1);
    player.SetPosition(vector3df(1000, 50, 0));
    player.m_team = 1;
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 180.0f;
    player.m_zone = zone.get();
    auto* targetable = new CTargetableComponent(&player);
    player.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());
    SSpecialNPC s(vector3df(400, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_stompMinDistance = 300.0f;
    s.record.m_stompMaxDistance = 800.0f;
    s.Init();
    s.brain->MutableRecord()->m_hasStomp = true;
    s.npc->SetCurrentTarget(&player);
    s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
    ASSERT_TRUE(s.npc->CheckMeleePosition());
    const int before = s.npc->GetMeleePosition();
    s.object.SetPosition(vector3df(1600, 50, 0));  // now on the target's other side
    const int best = targetable->GetBestMeleePositionFrom(s.object.GetPosition());
    ASSERT_NE(before, best);
    ASSERT_TRUE(s.npc->CanStomp(true));
    EXPECT_EQ(best, s.npc->GetMeleePosition());
    EXPECT_EQ(targetable->GetMeleePosition(best), s.npc->GetGoalPosition());
    EXPECT_EQ(3, targetable->GetNoOfFreeMeleePositions());
}

// A leap whose goal no path leads to (the goal lies in a room the stomper's room has no portal
// to) is not made: the stomper stands, without the landing.
TEST(NPCSpecial, AStompToAnUnreachableGoalEndsStanding)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone(), cutOff = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(400, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_stompMinDistance = 300.0f;
    s.record.m_stompMaxDistance = 800.0f;
    s.Init();
    s.brain->MutableRecord()->m_hasStomp = true;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
    s.npc->SearchTarget(vector3df(900, 50, 0), cutOff.get());
    ASSERT_TRUE(s.npc->ChooseAttack());
    s.npc->Attack();
    s.npc->Update(50);  // the take-off plays
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);  // the take-off has ended: the leap
    ASSERT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
}

TEST(NPCSpecial, DronesComeFromThePoolWithTheirOwnInstanceId)
{
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{700, "drone", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{700, -1, 2, 0}};
    level.Create(&pools, &manager);
    SSpecialNPC s(vector3df(100, 0, 0));
    s.record.m_droneTemplate = 700;
    s.Init();
    for (int i = 0; i < 2; ++i) {
        CStatesSetComponent::SGameEvent key17{17, 0};
        s.object.OnEvent(7, &key17);
        CGameObject* drone = s.npc->GetActiveDrone();
        ASSERT_NE(nullptr, drone) << i;
        EXPECT_EQ(CNPCComponent::DRONE_INSTANCE_ID, drone->GetID());
        EXPECT_EQ(55555555, drone->GetID());
        EXPECT_EQ(i + 1, s.npc->GetDronesLaunched());
        EXPECT_EQ(vector3df(100, 0, 180), drone->GetPosition());  // the top of the body
        EXPECT_TRUE(drone->IsEnabled());
    }
    // A template the pools do not hold launches nothing.
    s.record.m_droneTemplate = 701;
    s.npc->DoDroneAttack();
    EXPECT_EQ(nullptr, s.npc->GetActiveDrone());
    EXPECT_EQ(2, s.npc->GetDronesLaunched());
    level.DestroyPools();
}

// A pooled drone starts at its template's position, far from the soldier; launched from the
// soldier's body, its last position and its wall probe start there, not at the template's place,
// and the template (shared by every drone of the pool) keeps its position.
TEST(NPCSpecial, ALaunchedDroneStartsItsWallProbeAtTheLaunchPoint)
{
    CLevel level;
    auto base = std::make_shared<CComponentBase>();
    base->m_position[0] = 5000.0f;
    base->m_position[1] = 3000.0f;
    base->m_visible = true;
    auto droneRecord = std::make_shared<CComponentDroneAI>();
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{700, "drone", {}, {{0, true, base}, {CDroneAIComponent::TYPE, true, droneRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{700, -1, 1, 0}};
    level.Create(&pools, &manager);
    SSpecialNPC s(vector3df(100, 0, 0));
    s.record.m_droneTemplate = 700;
    s.Init();
    CStatesSetComponent::SGameEvent key17{17, 0};
    s.object.OnEvent(7, &key17);
    CGameObject* drone = s.npc->GetActiveDrone();
    ASSERT_NE(nullptr, drone);
    auto* ai = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE));
    ASSERT_NE(nullptr, ai);
    const vector3df hand(100, 0, 180);  // the top of the body
    EXPECT_EQ(hand, drone->GetPosition());
    EXPECT_EQ(hand, drone->m_oldPosition);
    EXPECT_EQ(hand, ai->GetAvoidanceReference());
    ASSERT_NE(nullptr, drone->m_baseRecord);
    EXPECT_FALSE(drone->m_ownsBaseRecord);
    EXPECT_EQ(5000.0f, drone->m_baseRecord->m_position[0]);
    EXPECT_EQ(3000.0f, drone->m_baseRecord->m_position[1]);
    level.DestroyPools();
}

TEST(NPCSpecial, TeleportFadesOutJumpsToAMarkedWaypointAndFadesIn)
{
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    // Waypoint 1 is not marked, 2 is disabled, 3 lies inside the soldier, 4 is the one.
    const struct
    {
        int id;
        float x;
        bool marked;
        bool enabled;
    } points[] = {{1, 300, false, true}, {2, 400, true, false}, {3, 1005, true, true}, {4, 600, true, true}};
    for (const auto& p : points) {
        auto* w = new CWayPointObject(&zone);
        w->m_id = p.id;
        w->m_position[0] = p.x;
        w->m_pointFlags[4] = p.marked;
        w->m_enabled = p.enabled;
        zone.AddWayPoint(w);
    }
    SSpecialNPC s(vector3df(1000, 0, 0));
    s.record.m_teleportDelayMin = 5000;
    s.record.m_teleportDelayMax = 5001;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTeleportMaterial(1);

    // The before-teleport timer starts at 0: the first try only reports success.
    EXPECT_EQ(0, s.npc->GetTimer(CNPCComponent::T_BEFORE_TELEPORT));
    EXPECT_TRUE(s.npc->TryToTeleport());
    EXPECT_FALSE(s.npc->IsTeleporting());
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    ASSERT_TRUE(s.npc->IsTeleporting());
    ASSERT_NE(nullptr, s.npc->GetTeleportWaypoint());
    EXPECT_EQ(4, s.npc->GetTeleportWaypoint()->m_id);
    EXPECT_EQ(5000, s.npc->GetTimer(CNPCComponent::T_BEFORE_TELEPORT));

    // (elapsed ms, blend factor, fading out, x): 1500 ms out, the jump, 1500 ms in.
    const struct
    {
        int elapsed;
        float blend;
        bool fadingOut;
        float x;
    } timeline[] = {
        {500, 0.1f, true, 1000.0f},  {1000, -0.1f, true, 1000.0f}, {1500, -0.3f, true, 1000.0f},
        {2000, -0.3f, false, 600.0f}, {2500, -0.1f, false, 600.0f}, {3000, 0.1f, false, 600.0f},
        {3500, 0.3f, false, 600.0f},
    };
    for (const auto& row : timeline) {
        s.npc->UpdateTeleport(500);
        EXPECT_NEAR(row.blend, s.npc->GetTeleportBlend(), 1e-5f) << row.elapsed;
        EXPECT_EQ(row.fadingOut, s.npc->IsTeleportFadingOut()) << row.elapsed;
        EXPECT_FLOAT_EQ(row.x, s.object.GetPosition().X) << row.elapsed;
        EXPECT_TRUE(s.npc->IsTeleporting()) << row.elapsed;
    }
    s.npc->UpdateTeleport(500);
    EXPECT_FALSE(s.npc->IsTeleporting());

    // No marked, enabled waypoint away from the soldier: no teleport.
    zone.m_wayPoints.pop_back();
    s.object.SetPosition(vector3df(1000, 0, 0));
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    EXPECT_FALSE(s.npc->TryToTeleport());
}

// A teleport keeps its waypoint apart from the goal's: a soldier that teleports while a run
// along a waypoint chain is under way goes on along that chain afterwards, not along the links
// of the waypoint it teleported to.
TEST(NPCSpecial, ATeleportLeavesTheRunItInterruptsOnItsOwnChain)
{
    SNPCWaypointArena arena;
    auto* point = new CWayPointObject(&arena.zone);  // linked on to waypoint 4, at x 1500
    point->m_id = 7;
    point->m_position[0] = 200.0f;
    point->m_position[1] = 50.0f;
    point->m_pointFlags[4] = true;
    point->m_enabled = true;
    point->m_next = arena.level.GetZonesManager()->FindWayPoint(4);
    arena.zone.AddWayPoint(point);
    auto target = MakeActor(9, 100, 1500, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &arena.zone;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.motion->SetSpeed(1000.0f);
    s.npc->Update(50);
    s.npc->SetCurrentTarget(target.get());
    arena.Send(s.npc, "run", {1, 1});
    ASSERT_EQ(CNPCComponent::GOAL_RUN, s.npc->GetGoalKind());

    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    ASSERT_EQ(point, s.npc->GetTeleportWaypoint());
    for (int i = 0; i < 100 && s.npc->IsTeleporting(); ++i)
        s.npc->Update(50);
    ASSERT_FALSE(s.npc->IsTeleporting());
    EXPECT_FLOAT_EQ(200.0f, s.object.GetPosition().X);

    s.npc->TryToAchiveGoal();
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_NEAR(900.0f, s.object.GetPosition().X, 1.0f);
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
}

// A teleporting soldier whose target dies meanwhile lets the dead target go before the
// teleport's update: it does not turn to face the body.
TEST(NPCSpecial, ATeleportUnderWayDoesNotTurnToADeadTarget)
{
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    auto* w = new CWayPointObject(&zone);
    w->m_id = 4;
    w->m_position[0] = 600.0f;
    w->m_pointFlags[4] = true;
    w->m_enabled = true;
    zone.AddWayPoint(w);
    SSpecialNPC s(vector3df(1000, 0, 0));
    s.record.m_teleportDelayMin = 5000;
    s.record.m_teleportDelayMax = 5001;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTeleportMaterial(1);
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    s.object.SetRotation(vector3df(0, 0, 0));  // facing +y
    s.npc->Update(50);
    const float facing = s.object.GetRotation().Z;  // towards the target, along -x
    EXPECT_NEAR(-1.0f, -std::sin(facing * 0.017453292f), 1e-3f) << "a teleport under way faces its target";
    // The target dies and its body lies off to the side.
    target->SetPosition(vector3df(1000, 900, 0));
    target->SetDead(true);
    s.npc->Update(50);
    EXPECT_EQ(nullptr, s.npc->GetCurrentTarget());
    EXPECT_TRUE(s.npc->IsTeleporting());
    EXPECT_FLOAT_EQ(facing, s.object.GetRotation().Z) << "the soldier turned to its dead target";
}

// A hurt soldier whose brain teleports takes the teleport to another firing point; it does
// not walk there.
TEST(NPCSpecial, AHurtTeleporterTeleports)
{
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    auto* w = new CWayPointObject(&zone);
    w->m_id = 4;
    w->m_position[0] = 600;
    w->m_pointFlags[4] = true;
    zone.AddWayPoint(w);
    SSpecialNPC s(vector3df(1000, 0, 0));
    s.brain->MutableRecord()->m_hasRangeAttack = true;
    s.brain->MutableRecord()->m_useTeleport = true;
    s.record.m_repositionChance = 100;
    s.Init();
    s.brain->Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    CDamage shot;
    shot.m_amount = 5.0f;
    shot.m_type = DAMAGE_SHOT;
    shot.m_attacker = target.get();
    s.object.ReceiveDamage(shot, false);
    ASSERT_GT(s.health->GetHealth(), 0.0f);
    EXPECT_TRUE(s.npc->IsTeleporting());
    ASSERT_NE(nullptr, s.npc->GetTeleportWaypoint());
    EXPECT_EQ(4, s.npc->GetTeleportWaypoint()->m_id);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
}

TEST(NPCSpecial, AGunFromACarIsKeptAndAMannedGunIsLeftWhenTheTargetIsOutOfItsRange)
{
    CLevel level;
    auto target = MakeActor(1, 0, 1000, -90, 1);
    target->m_bodyHeight = 100.0f;
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    for (bool fromCar : {true, false}) {
        SCOPED_TRACE(fromCar ? "from a car" : "may leave");
        CGameObject gunObject(130);
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        SSpecialNPC s;
        s.statesRecord.m_states.push_back(SpecialState("AttackMachineGun"));
        s.statesRecord.m_states.push_back(SpecialState("ExitMachineGun"));
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        // The awareness knows the target as seen.
        CAwarenessComponent::CTarget* entry = s.awareness->GetTarget(target.get());
        if (entry == nullptr)
            entry = s.awareness->AddTarget(target.get());
        ASSERT_NE(nullptr, entry);
        entry->flags |= CAwarenessComponent::TARGET_IN_USE | CAwarenessComponent::TARGET_SEEN;
        if (fromCar) {
            s.npc->UseMachineGunFromCar(&gunObject);
        } else {
            s.npc->UseMachineGunFromCar(&gunObject);
            s.npc->UseMachineGun(true);
        }
        ASSERT_TRUE(s.npc->IsUsingMachineGun());
        EXPECT_EQ(&s.object, gun->GetUser());
        EXPECT_TRUE(gun->IsInUse());
        EXPECT_EQ(&gunObject, s.object.m_usedObject);
        EXPECT_EQ(!fromCar, s.npc->MayLeaveMachineGun());
        // In range: kept either way.
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        EXPECT_TRUE(s.npc->IsUsingMachineGun());
        // The target is checked at a pace: a check made waits 500-1000 ms for the next one, so a
        // target that has just gone behind the gun is not noticed at the next update.
        s.npc->SetTimer(CNPCComponent::T_CHECK_TARGET_AT_GUN, -1);
        s.npc->Update(10);
        target->SetPosition(vector3df(0, -1000, -90));
        s.npc->Update(10);
        EXPECT_TRUE(s.npc->IsUsingMachineGun());
        // Behind the gun: only an NPC that may leave gets up, within 500-1000 ms.
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        EXPECT_EQ(fromCar, s.npc->IsUsingMachineGun());
        EXPECT_EQ(fromCar, gun->IsInUse());
        EXPECT_EQ(fromCar ? &gunObject : nullptr, s.object.m_usedObject);
        target->SetPosition(vector3df(0, 1000, -90));
    }
    // In the gun's range but perceived no more (seen nor heard): an NPC that may leave gets up
    // too, one put on the gun from a car stays.
    for (bool fromCar : {true, false}) {
        SCOPED_TRACE(fromCar ? "from a car, target unperceived" : "may leave, target unperceived");
        CGameObject gunObject(130);
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        SSpecialNPC s;
        s.statesRecord.m_states.push_back(SpecialState("AttackMachineGun"));
        s.statesRecord.m_states.push_back(SpecialState("ExitMachineGun"));
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CAwarenessComponent::CTarget* entry = npctest::SeenEntry(s.awareness, target.get());
        ASSERT_NE(nullptr, entry);
        s.npc->UseMachineGunFromCar(&gunObject);
        if (!fromCar)
            s.npc->UseMachineGun(true);
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        ASSERT_TRUE(s.npc->IsUsingMachineGun());
        entry->flags &= ~unsigned(CAwarenessComponent::TARGET_SEEN | CAwarenessComponent::TARGET_HEARD);
        for (int i = 0; i < 3; ++i)
            s.npc->Update(600);
        EXPECT_EQ(fromCar, s.npc->IsUsingMachineGun());
        EXPECT_EQ(fromCar, gun->IsInUse());
    }
    // Objects without a gun are ignored.
    SSpecialNPC s;
    s.Init();
    CGameObject notAGun(131);
    s.npc->UseMachineGunFromCar(&notAGun);
    s.npc->UseMachineGunFromCar(nullptr);
    EXPECT_FALSE(s.npc->IsUsingMachineGun());
}

TEST(NPCSpecial, FindsTheNearestFreeGunOfItsZoneThatCoversTheTarget)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto target = MakeActor(1, 0, 1000, -90, 1);
    target->m_bodyHeight = 100.0f;
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    // Three guns facing +y: near (x 100), far (x -300), and one beyond the search radius.
    struct SGunObject
    {
        SGunObject(int id, float x, CZone* zone, CComponentMachineGunAI* record) : object(id)
        {
            object.SetPosition(vector3df(x, 0, 0));
            object.m_zone = zone;
            gun = new CMachineGunAIComponent(&object);
            gun->SetTemplate(record);
            object.AddComponent(gun);
            gun->Load(nullptr);
            gun->Init();
        }
        CGameObject object;
        CMachineGunAIComponent* gun = nullptr;
    };
    SGunObject far(141, -300, zone, &gunRecord), near(140, 100, zone, &gunRecord), beyond(142, 900, zone, &gunRecord);
    ASSERT_EQ(3u, zone->GetMachineGuns().size());

    auto npcAt = [&](float x) {
        std::unique_ptr<npctest::SNPC> s(new npctest::SNPC(
            {SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("EnterMachineGun"),
             SpecialState("ExitMachineGun"), SpecialState("AttackMachineGun")},
            vector3df(x, 0, 0), true));
        s->object.m_zone = zone;
        s->record.m_interactiveDistance = 500.0f;
        s->config.m_canUseMachineGuns = true;
        s->Init();
        s->npc->SetCurrentTarget(target.get());
        s->npc->SetTimer(CNPCComponent::T_CHECK_GUNS, -1);
        return s;
    };
    auto a = npcAt(0);
    EXPECT_TRUE(a->npc->CheckInteractiveObjects());
    EXPECT_EQ(&near.object, a->npc->GetMachineGun());
    EXPECT_TRUE(near.gun->IsReserved());
    EXPECT_GE(a->npc->GetTimer(CNPCComponent::T_CHECK_GUNS), 0);  // the next search waits
    EXPECT_FALSE(a->npc->CheckInteractiveObjects());

    // A second soldier gets the other gun in reach; a third finds none.
    auto b = npcAt(0);
    EXPECT_TRUE(b->npc->CheckInteractiveObjects());
    EXPECT_EQ(&far.object, b->npc->GetMachineGun());
    auto c = npcAt(0);
    EXPECT_FALSE(c->npc->CheckInteractiveObjects());

    // A target behind every gun: no gun is taken. Without the states or the flag: no search.
    auto d = npcAt(800);
    target->SetPosition(vector3df(0, -1000, -90));
    EXPECT_FALSE(d->npc->CheckInteractiveObjects());
    EXPECT_EQ(nullptr, d->npc->GetMachineGun());
    target->SetPosition(vector3df(0, 1000, -90));
    auto e = npcAt(800);
    e->config.m_canUseMachineGuns = false;
    e->npc->LoadConfig(&e->config);
    EXPECT_FALSE(e->npc->CheckInteractiveObjects());
    EXPECT_FALSE(beyond.gun->IsReserved());

    // The nearest free gun switched off ends the search: no gun is taken; switched on, it is.
    beyond.object.Enable(false);
    auto g = npcAt(800);
    EXPECT_FALSE(g->npc->CheckInteractiveObjects());
    EXPECT_FALSE(beyond.gun->IsReserved());
    beyond.object.Enable(true);
    g->npc->SetTimer(CNPCComponent::T_CHECK_GUNS, -1);
    EXPECT_TRUE(g->npc->CheckInteractiveObjects());
    EXPECT_EQ(&beyond.object, g->npc->GetMachineGun());

    // A gun taken out of the zone leaves its list.
    zone->RemoveObject(&beyond.object);
    zone->UpdateAddRemoveLists();  // it leaves at the zone's next update
    EXPECT_EQ(2u, zone->GetMachineGuns().size());
    zone->RemoveObject(&near.object);
    zone->RemoveObject(&far.object);
}

TEST(NPCSpecial, AShotOnTheWayToAMountedGunKeepsTheOrderAndTheGunItsOwn)
{
    // A soldier sent to a gun (as the script's "use_machinegun" does) that stops to shoot at the
    // target it has just picked: the order and the gun's reservation outlast the attack, and the
    // brain's next try walks on to the gun's seat, where the order used to be dropped with the
    // gun left reserved for nobody (or, kept, walked to wherever the fight had left the goal).
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto target = MakeActor(1, 0, 1000, -90, 1);
    CComponentMachineGunAI gunRecord;
    CGameObject gunObject(140);
    gunObject.SetPosition(vector3df(300, 0, 0));
    gunObject.m_zone = zone;
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    npctest::SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("Attack"),
                     SpecialState("EnterMachineGun"), SpecialState("ExitMachineGun"), SpecialState("AttackMachineGun")},
                    vector3df(0, 0, 0), true);
    s.object.m_zone = zone;
    s.config.m_canUseMachineGuns = true;
    s.Init();
    s.npc->SetCurrentTarget(target.get());

    s.npc->GoToMachineGun(&gunObject);
    ASSERT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind());
    ASSERT_TRUE(gun->IsReserved());
    // The fight moves its goal elsewhere (a search here), and it stops to shoot.
    s.npc->SearchTarget(vector3df(-500, -500, 0), zone);
    s.npc->Attack();
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction());
    EXPECT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind());
    EXPECT_EQ(&gunObject, s.npc->GetMachineGun());
    EXPECT_TRUE(gun->IsReserved());
    EXPECT_EQ(&s.object, gun->GetUser());

    // Its stand over, the brain's try takes the walk to the gun up again.
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->TryToAchiveGoal();
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(gunObject.GetPosition(), s.npc->GetGoalPosition());  // no seat node, no mesh: the gun's place
    zone->RemoveObject(&gunObject);
}

// Sent to a gun, a soldier walks to its seat and, standing on it with the gun switched on,
// takes its seat through "EnterMachineGun", after which it mans the gun.
TEST(NPCSpecial, ASoldierSentToAGunWalksToItsSeatAndTakesIt)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    zone->SetNavMesh(StripNavMesh());
    auto target = MakeActor(1, 1000, 1000, -90, 1);
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    CGameObject gunObject(140);
    gunObject.SetPosition(vector3df(1000, 50, 0));
    gunObject.m_zone = zone;
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    npctest::SNPC s({SpecialState("Idle"), SpecialState("Run"), SpecialState("AttackIdle"),
                     SpecialState("EnterMachineGun"), SpecialState("ExitMachineGun"),
                     SpecialState("AttackMachineGun")},
                    vector3df(100, 50, 0), true);
    s.object.m_zone = zone;
    s.config.m_canUseMachineGuns = true;
    s.record.m_preferredRange = 800.0f;
    s.Init();
    s.motion->SetSpeed(2000.0f);
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);  // its stand is over
    s.npc->GoToMachineGun(&gunObject);
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    // A ranged soldier on its way looks for a better firing position now and then; on its way to
    // a gun it does not: the gun is where it will fire from.
    s.npc->Update(50);  // sets off
    s.npc->SetTimer(CNPCComponent::T_MOVE_IN_POSITION, -1);
    for (int i = 0; i < 100 && s.npc->GetMotion() == CNPCComponent::MOTION_MOVE_IN_POSITION; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    ASSERT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    EXPECT_EQ(vector3df(1000, 50, 0), s.object.GetPosition());
    s.npc->Update(50);
    EXPECT_EQ(s.State("EnterMachineGun"), s.Slot0());
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);  // the state has played
    s.npc->Update(50);
    EXPECT_TRUE(s.npc->IsUsingMachineGun());
    EXPECT_EQ(&s.object, gun->GetUser());
    s.object.m_usedObject = nullptr;
    zone->RemoveObject(&gunObject);
}

// A melee NPC without a goal that has lost its target still takes its attack pose in the
// brain's defensive update; with a goal it keeps its action.
TEST(NPCSkills, AMeleeNPCWithoutAGoalTakesItsAttackPoseAlsoWithoutATarget)
{
    CLevel level;
    for (bool goal : {false, true}) {
        npctest::SNPC s({npctest::NPCState("Idle"), npctest::NPCState("AttackIdle")});
        s.Init();
        ASSERT_EQ(nullptr, s.npc->GetCurrentTarget());
        ASSERT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
        if (goal)
            s.npc->SetGoalKind(CNPCComponent::GOAL_RUN);
        EXPECT_FALSE(s.npc->HideFromThreats()) << goal;
        EXPECT_EQ(goal ? CNPCComponent::ACTION_NONE : CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction()) << goal;
    }
}

TEST(NPCSkills, AMeleeNPCWalksToAFreePlaceBesideItsTargetAndItsBlowsHurt)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    // The target: body 180 x 30 at the far end of the strip, with health and melee places
    // (four, 330 units around it).
    CGameObject player(1);
    player.SetPosition(vector3df(1500, 50, 0));
    player.m_team = 1;
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 180.0f;
    player.m_zone = zone.get();
    auto* health = new CHealthComponent(&player);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player.AddComponent(health);
    auto* targetable = new CTargetableComponent(&player);
    player.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    npctest::SNPC s({npctest::NPCState("Idle"), npctest::NPCState("Run"), npctest::NPCState("AttackIdle"),
                     npctest::NPCState("AttackMelee")},
                    vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeDamage = 25.0f;
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.motion->SetSpeed(2000.0f);
    s.npc->SetCurrentTarget(&player);
    npctest::SeenEntry(s.awareness, &player);
    ASSERT_FALSE(s.npc->IsTargetInMelee(&player));

    // Out of reach, the brain's defensive update sends it to the place on its side (once the
    // run-in-melee timer that starts at 0 has run out).
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::GOAL_REACH_MELEE, s.npc->GetGoalKind());
    EXPECT_GE(s.npc->GetMeleePosition(), 0);
    for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsTargetInMelee(&player));
    EXPECT_LT(s.object.GetPosition().getDistanceFrom(player.GetPosition()), 400.0f);

    EXPECT_EQ(3, targetable->GetNoOfFreeMeleePositions());

    // Animation keys 12 and 13: a light and a heavy blow of the record's melee damage.
    for (const int key : {12, 13}) {
        const float before = health->GetHealth();
        CStatesSetComponent::SGameEvent blow;
        blow.code = key;
        s.object.OnEvent(7, &blow);
        EXPECT_FLOAT_EQ(before - 25.0f, health->GetHealth()) << key;
    }
    // Out of reach the blow misses.
    player.SetPosition(vector3df(1900, 50, 0));
    const float before = health->GetHealth();
    CStatesSetComponent::SGameEvent blow;
    blow.code = 12;
    s.object.OnEvent(7, &blow);
    EXPECT_FLOAT_EQ(before, health->GetHealth());

    // Another target (here none): the place beside this one is free again for others.
    s.npc->SetCurrentTarget(nullptr);
    EXPECT_EQ(-1, s.npc->GetMeleePosition());
    EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
}

// A melee soldier on its way to the place beside its target follows the place when the target
// moves; when the new place cannot be reached (the target went into a room no path leads to),
// it stops, gives the place back and drops the goal.
TEST(NPCSkills, AMeleePlaceThatCannotBeReachedAnyMoreEndsTheWalk)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone(), cutOff = StripZone();
    CGameObject player(1);
    player.SetPosition(vector3df(1500, 50, 0));
    player.m_team = 1;
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 180.0f;
    player.m_zone = zone.get();
    auto* health = new CHealthComponent(&player);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player.AddComponent(health);
    auto* targetable = new CTargetableComponent(&player);
    player.AddComponent(targetable);
    targetable->Init();
    ASSERT_EQ(4, targetable->GetMeleePositionCount());

    npctest::SNPC s({npctest::NPCState("Idle"), npctest::NPCState("Run"), npctest::NPCState("AttackIdle"),
                     npctest::NPCState("AttackMelee")},
                    vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.motion->SetSpeed(200.0f);
    s.npc->SetCurrentTarget(&player);
    npctest::SeenEntry(s.awareness, &player);
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    ASSERT_EQ(CNPCComponent::GOAL_REACH_MELEE, s.npc->GetGoalKind());
    for (int i = 0; i < 2; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    ASSERT_EQ(3, targetable->GetNoOfFreeMeleePositions());

    player.m_zone = cutOff.get();
    player.SetPosition(vector3df(1000, 50, 0));
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
    EXPECT_EQ(-1, s.npc->GetMeleePosition());
    EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
}

TEST(NPCSpecial, AKamikazeRunsAtItsTargetAndBlowsUpOnTheWayInReach)
{
    GlobalEventManager bus;
    SExplosions recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeAngle = 90.0f;
    s.record.m_detonateDamage = 90;
    s.record.m_detonateRadius = 400;
    s.Init();
    s.brain->MutableRecord()->m_hasKamikaze = true;
    s.motion->SetSpeed(1000.0f);
    s.npc->SetCurrentTarget(target.get());
    npctest::SeenEntry(s.awareness, target.get());
    // Out of reach, the brain's defensive update sends it at the target itself.
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(target->GetPosition(), s.npc->GetGoalPosition());
    // The target steps back: on its way the kamikaze turns to where it stands now.
    for (int i = 0; i < 2; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    target->SetPosition(vector3df(1300, 50, 0));
    s.motion->Update(50);
    s.npc->Update(50);
    s.npc->Update(50);
    EXPECT_EQ(vector3df(1300, 50, 0), s.npc->GetGoalPosition());
    EXPECT_EQ(vector3df(1300, 50, 0), s.npc->GetMotionDestination());
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    int frames = 0;
    for (; frames < 100 && !s.object.IsDead(); ++frames) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_TRUE(s.object.IsDead()) << "it never blew up";
    // In reach (320 units and the target's radius), well short of the target.
    EXPECT_LT(s.object.GetPosition().X, 1300.0f - 150.0f);
    bus.UpdateEvents(0);
    ASSERT_EQ(1u, recv.list.size());
    EXPECT_FLOAT_EQ(90.0f, recv.list[0].m_damage);
}

// A hovering kamikaze sets off at the height it floats above the mesh and sinks by its hover
// speed (1000 u/s: 50 units a 50 ms update) towards 0.8 of its target's height, the chest,
// never lower; its moves keep it that high above the mesh. A hovering soldier that is no
// kamikaze keeps its height.
TEST(NPCSpecial, AHoveringKamikazeSinksTowardsItsTargetsChestAsItComes)
{
    for (bool kamikaze : {true, false}) {
        SCOPED_TRACE(kamikaze ? "kamikaze" : "hovering soldier");
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
        target->m_bodyHeight = 180.0f;  // the chest: 144
        target->m_zone = zone.get();
        SSpecialNPC s(vector3df(100, 50, 200));
        s.object.m_zone = zone.get();
        s.record.m_hovers = true;
        s.record.m_moveSpeed = 1000;
        s.record.m_meleeAngle = 90.0f;
        s.Init();
        s.brain->MutableRecord()->m_hasKamikaze = kamikaze;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SearchTarget(target->GetPosition(), zone.get());
        // Where its moves put it: on the mesh, raised by the hover height.
        auto heightAfterAMove = [&s]() {
            vector3df p = s.object.GetPosition();
            p.Z = 0.0f;
            s.object.SetPosition(p);
            s.npc->OnEvent(5, nullptr);
            return s.object.GetPosition().Z;
        };
        const float expected[] = {150.0f, 144.0f, 144.0f};
        for (float z : expected) {
            s.npc->Update(50);  // the first update sets off: 200 above the mesh
            ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
            EXPECT_FLOAT_EQ(kamikaze ? z : 200.0f, heightAfterAMove());
        }
    }
}

// The kamikaze's check follows the end of a motion too: one that stands, its walk over, blows up
// at its update once its target is in reach. One that floats below its target's chest is not
// lifted to it.
TEST(NPCSpecial, AStandingKamikazeBlowsUpInReachAndOneBelowTheChestIsNotLifted)
{
    {
        GlobalEventManager bus;
        SExplosions recv;
        bus.attach(EvGrenadeExplode::TYPE, &recv);
        bus.UpdateEvents(0);
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 100, 250, 0, 1, 30.0f);  // straight ahead (+y), in reach
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        SSpecialNPC s(vector3df(100, 50, 0));
        s.object.m_zone = zone.get();
        s.record.m_meleeAngle = 90.0f;
        s.record.m_detonateDamage = 90;
        s.record.m_detonateRadius = 400;
        s.Init();
        s.brain->MutableRecord()->m_hasKamikaze = true;
        s.npc->SetCurrentTarget(target.get());
        npctest::SeenEntry(s.awareness, target.get());
        ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        s.npc->Update(50);
        EXPECT_TRUE(s.object.IsDead());
        bus.UpdateEvents(0);
        EXPECT_EQ(1u, recv.list.size());
    }
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
    target->m_bodyHeight = 180.0f;  // the chest: 144
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(100, 50, 100));
    s.object.m_zone = zone.get();
    s.record.m_hovers = true;
    s.record.m_moveSpeed = 1000;
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.brain->MutableRecord()->m_hasKamikaze = true;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SearchTarget(target->GetPosition(), zone.get());
    for (int i = 0; i < 3; ++i) {
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
        vector3df p = s.object.GetPosition();
        p.Z = 0.0f;
        s.object.SetPosition(p);
        s.npc->OnEvent(5, nullptr);  // a move: raised by the hover height
        EXPECT_FLOAT_EQ(100.0f, s.object.GetPosition().Z);
    }
}

// A hovering soldier that sets off keeps the height above the mesh it has when it sets off,
// measured anew at each start (here lifted after its set-up), not the one it was placed with.
TEST(NPCSpecial, AHoveringSoldierSetsOffAtTheHeightItHasThen)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
    target->m_zone = zone.get();
    SSpecialNPC s(vector3df(100, 50, 200));
    s.object.m_zone = zone.get();
    s.record.m_hovers = true;
    s.record.m_moveSpeed = 1000;
    s.Init();
    s.object.SetPosition(vector3df(100, 50, 260));
    s.npc->SetCurrentTarget(target.get());
    s.npc->SearchTarget(target->GetPosition(), zone.get());
    s.npc->Update(50);  // sets off
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    s.object.SetPosition(vector3df(200, 50, 0));
    s.npc->OnEvent(5, nullptr);  // a move: raised by the hover height
    EXPECT_FLOAT_EQ(260.0f, s.object.GetPosition().Z);
}

// The static NPC: headings and the turn across 180, staying idle on a target only heard, the
// shell's sweep that pushes what stands in its way and spares what stands aside, and the
// sweep box that only grows.
namespace {

CContainerState StaticState(const char* name, int type)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    return s;
}

// A static NPC at the origin facing +y, hearing 300 and seeing 1000 in a cone of 90.
struct SStatic
{
    SStatic()
    {
        statesRecord.m_states = {StaticState("Idle", 2), StaticState("Attack", 9), StaticState("Close", 12),
                                 StaticState("Opening", 5), StaticState("Death", 31)};
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        senses.m_sightAngle = senses.m_alertSightAngle = 90.0f;
        senses.m_sightDistance = senses.m_alertSightDistance = 1000.0f;
        senses.m_hearingDistance = 300.0f;
        awareness = new CAwarenessComponent(&object);
        awareness->SetTemplate(&senses);
        object.AddComponent(awareness);
        awareness->Load(nullptr);
        record.m_contactDamage = 30.0f;
        npc = new CNPCStaticComponent(&object);
        npc->SetTemplate(&record);
        object.AddComponent(npc);
        npc->Load(nullptr);
        states->Init();
        awareness->Init();
        npc->Init();
    }
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CComponentNPCStatic record;
    CGameObject object{95};
    CStatesSetComponent* states = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CNPCStaticComponent* npc = nullptr;
};

// -180 and 180 are one heading.
float StaticSameHalfTurn(float a)
{
    return a == -180.0f ? 180.0f : a;
}

} // namespace

TEST(NPCStatic, HeadingsAndTheTurnAcross180)
{
    const struct
    {
        float dx, dy, heading;
    } headings[] = {{0, 1, 0.0f}, {-1, 0, 90.0f}, {1, 0, -90.0f}, {0, -1, 180.0f}};
    for (const auto& h : headings)
        EXPECT_NEAR(h.heading, StaticSameHalfTurn(CNPCStaticComponent::HeadingOf(h.dx, h.dy)), 1e-4f) << h.dx << "," << h.dy;
    const struct
    {
        float from, to, step, expected;
    } turns[] = {
        {170.0f, -170.0f, 30.0f, -170.0f},  // 20 degrees through 180
        {170.0f, -170.0f, 10.0f, 180.0f},   // half way: at 180, not back through 0
        {-170.0f, 170.0f, 5.0f, -175.0f},
        {0.0f, 90.0f, 25.0f, 25.0f},
    };
    for (const auto& t : turns)
        EXPECT_NEAR(t.expected, StaticSameHalfTurn(CNPCStaticComponent::TurnHeading(t.from, t.to, t.step)), 1e-4f)
            << t.from << "->" << t.to << " by " << t.step;
}

TEST(NPCStatic, HeardButNotSeenItStaysIdleAndDoesNotTurn)
{
    CLevel level;
    auto player = MakeActor(1, 200, -100, 0, 1);  // behind and to the side, within hearing
    level.SetPlayer(player.get());
    SStatic s;
    const int idle = s.states->GetStateIdx(2);
    s.states->SetStateOnSlot(0, idle, 2, false);
    s.awareness->Update(50);
    ASSERT_TRUE(s.awareness->IsHeard());
    ASSERT_FALSE(s.awareness->IsSeen());
    const float before = s.npc->GetHeading();
    s.npc->Update(50);
    EXPECT_EQ(idle, s.states->GetCurrentStateIdxOnSlot(0));
    EXPECT_EQ(before, s.npc->GetHeading());
    // Seen ahead: the attack, and a turn towards it at 500 degrees a second.
    player->SetPosition(vector3df(-300, 500, 0));
    s.awareness->Update(50);
    ASSERT_TRUE(s.awareness->IsSeen());
    s.npc->Update(20);
    EXPECT_EQ(s.states->GetStateIdx(9), s.states->GetCurrentStateIdxOnSlot(0));
    EXPECT_NEAR(10.0f, s.npc->GetHeading(), 1e-3f);
}

TEST(NPCStatic, TheSweepPushesWhatIsAheadAndSparesWhatIsAside)
{
    CLevel level;
    SStatic s;
    // The rear node moved 40 units along +x; the sweep box covers the space before it.
    s.npc->SetRearPositions(vector3df(0, 0, 0), vector3df(40, 0, 0));
    s.npc->GrowSweepBox(vantry::core::aabbox3df(-50, -200, 0, 300, 200, 200));
    const struct
    {
        const char* what;
        vector3df at;
        bool moved;
    } objects[] = {
        {"straight ahead (dot 1)", {140, 0, 0}, true},
        {"at 45 degrees (dot 0.71)", {140, 100, 0}, false},
        {"behind the node (dot -1)", {-30, 0, 0}, true},
        {"outside the sweep box", {1000, 0, 0}, false},
    };
    for (const auto& o : objects) {
        auto object = MakeActor(50, o.at.X, o.at.Y, o.at.Z, 1, 20.0f);
        object->m_bodyHeight = 100.0f;
        object->ResetOldPosition();
        auto* health = new CHealthComponent(object.get());
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        object->AddComponent(health);
        EXPECT_FALSE(s.npc->TestObjectHit(object.get())) << o.what;  // pushed or spared: no hit
        EXPECT_EQ(o.moved, !(object->GetPosition() == o.at)) << o.what;
        if (o.moved) {
            EXPECT_NEAR(o.at.X + 40.0f, object->GetPosition().X, 1.0f) << o.what;
        }
        EXPECT_FLOAT_EQ(100.0f, health->GetHealth()) << o.what;
    }
    // The box only grows.
    s.npc->GrowSweepBox(vantry::core::aabbox3df(0, 0, 0, 1, 1, 1));
    EXPECT_FLOAT_EQ(-200.0f, s.npc->GetSweepBox().MinEdge.Y);
    EXPECT_FLOAT_EQ(300.0f, s.npc->GetSweepBox().MaxEdge.X);
}

// The NPC weapon: lock time from the aim factor, the growing spread, sweeps, the laser's
// approach and lock, sound reach and flat directions.
namespace {

// Projectiles made by the test; every launch recorded.
class CTestWeapon : public CNPCWeaponComponent
{
public:
    using CNPCWeaponComponent::CNPCWeaponComponent;
    struct SLaunch { vector3df from, to; };
    std::vector<SLaunch> launches;
    std::vector<std::unique_ptr<CGameObject>> made;
    int sounds = 0;

protected:
    CGameObject* TakeProjectile(int) override
    {
        made.push_back(MakeActor(-1, 0, 0, 0, 0));
        return made.back().get();
    }
    void LaunchProjectile(CGameObject* p, const vector3df& from, const vector3df& to, CGameObject* shooter,
                          CGameObject* targetObject) override
    {
        CNPCWeaponComponent::LaunchProjectile(p, from, to, shooter, targetObject);
        launches.push_back({from, to});
    }
    bool PlayFireSound(const vector3df& position, bool unlessPlaying) override
    {
        sounds += CNPCWeaponComponent::PlayFireSound(position, unlessPlaying) ? 1 : 0;
        return false;
    }
};

struct SWeaponFixture
{
    SWeaponFixture()
    {
        weapon = new CTestWeapon(&owner);
        owner.AddComponent(weapon);
        weapon->Load(nullptr);
        CComponentNPCWeapon* r = weapon->MutableRecord();
        r->m_projectileTemplate = 1;
        r->m_range = 1000;
        r->m_muzzleTemplate = -1;
        hand = new vantry::scene::CEmptySceneNode(1);
        hand->updateAbsolutePosition(false);
        weapon->SetAttachNode(hand);
    }
    ~SWeaponFixture() { hand->drop(); }
    CGameObject owner{1};
    CTestWeapon* weapon = nullptr;
    vantry::scene::CEmptySceneNode* hand = nullptr;
};

float HorizontalAngleOf(const vector3df& v)
{
    return float(std::atan2(double(v.Y), double(v.X)) * 180.0 / 3.14159265358979);
}

} // namespace

TEST(NPCWeapon, LockTimeFromTheAimFactor)
{
    struct SCase { float factor; int lockTime; };
    const SCase cases[] = {
        {4.0f, 750}, {2.0f, 500}, {1.0f, 0},
        {0.0f, 0},   // would divide by zero: locks at once
        {0.5f, 0},   // below 1 the lock time would be negative: locks at once
        {-3.0f, 0},
    };
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_laserTrackDivisor = c.factor;
        f.weapon->Init();
        EXPECT_EQ(c.lockTime, f.weapon->GetLockTime()) << c.factor;
    }
}

TEST(NPCWeapon, SpreadGrowsByItsStepUpToTheLimit)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_spreadIncrease = 1.0f;
    f.weapon->MutableRecord()->m_maxSpread = 3.0f;
    f.weapon->Init();
    g_nRandomSeed = 5;
    const float expected[] = {1.0f, 2.0f, 3.0f, 3.0f, 3.0f};
    for (float spread : expected) {
        f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
        EXPECT_EQ(spread, f.weapon->GetSpread());
        // Each angle lies within the spread: the aim leaves the straight line by at most it.
        const vector3df shot = f.weapon->launches.back().to - f.weapon->launches.back().from;
        const float off = std::fabs(HorizontalAngleOf(shot) - 90.0f);
        EXPECT_LE(off, spread + 1e-3f);
    }
    EXPECT_EQ(5u, f.weapon->launches.size());
}

TEST(NPCWeapon, SweepsFanOutAroundTheDirection)
{
    struct SCase { int count; float arc; std::vector<float> angles; };
    const SCase cases[] = {
        {1, 40.0f, {90.0f}},                  // one projectile flies straight
        {3, 30.0f, {80.0f, 90.0f, 100.0f}},   // -10, 0, 10 about the direction (+y)
    };
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_sweepProjectiles = c.count;
        f.weapon->MutableRecord()->m_maxSpread = c.arc;
        f.weapon->Init();
        f.weapon->FireSweep(vector3df(0, 0, 0), vector3df(0, 500, 0), nullptr, 0, vector3df(), nullptr);
        ASSERT_EQ(c.angles.size(), f.weapon->launches.size()) << c.count;
        for (std::size_t i = 0; i < c.angles.size(); ++i)
            EXPECT_NEAR(c.angles[i], HorizontalAngleOf(f.weapon->launches[i].to), 1e-3f) << c.count << " #" << i;
        EXPECT_EQ(0.0f, f.weapon->GetSpread());
    }
}

TEST(NPCWeapon, NoFireWithoutAMuzzleOrAPoolAndSilentWithoutSounds)
{
    SWeaponFixture f;
    f.weapon->Init();
    EXPECT_EQ(0, f.weapon->GetFireSoundCount());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    EXPECT_EQ(0, f.weapon->sounds);
    f.weapon->SetAttachNode(nullptr);
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    f.weapon->SetAttachNode(f.hand);
    f.weapon->MutableRecord()->m_projectileTemplate = -1;
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
}

namespace {

// A weapon whose pool hands out one projectile of the weapons' kind (a bullet of 30 units a
// second).
class CShotWeapon : public CNPCWeaponComponent
{
public:
    using CNPCWeaponComponent::CNPCWeaponComponent;
    CShotWeapon* Arm()
    {
        record.m_speed = 30;
        record.m_bullet = true;
        record.m_damage = 4.0f;
        projectile = new CProjectileComponent(&shot);
        projectile->SetTemplate(&record);
        shot.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        return this;
    }
    CComponentProjectile record;
    CGameObject shot{40};
    CProjectileComponent* projectile = nullptr;

protected:
    CGameObject* TakeProjectile(int) override { return &shot; }
};

} // namespace

// A shot from the pool is not only placed at the muzzle facing the aim: its projectile flies
// there, an ordinary shot of the shooter over the weapon's range.
TEST(NPCWeapon, ShotsFlyFromTheMuzzleTowardsTheAim)
{
    GlobalEventManager bus;
    CGameObject owner{1};
    CGameObject shooter{2};
    auto* weapon = new CShotWeapon(&owner);
    owner.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->MutableRecord()->m_projectileTemplate = 1;
    weapon->MutableRecord()->m_range = 40;
    weapon->MutableRecord()->m_muzzleTemplate = -1;
    weapon->Arm();
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
    hand->setPosition(vector3df(1, 2, 1.3f));
    hand->updateAbsolutePosition(false);
    weapon->SetAttachNode(hand);
    weapon->Init();
    weapon->Fire(vector3df(1, 12, 1.3f), &shooter, 0, vector3df(), nullptr);
    ASSERT_TRUE(weapon->projectile->IsInFlight());
    EXPECT_EQ(&shooter, weapon->projectile->GetAttacker());
    EXPECT_EQ(DAMAGE_SHOT, weapon->projectile->GetDamageType());
    EXPECT_NEAR(0.0f, weapon->projectile->GetDirection().X, 1e-5f);
    EXPECT_NEAR(1.0f, weapon->projectile->GetDirection().Y, 1e-5f);
    weapon->projectile->Update(0);
    weapon->projectile->Update(100);  // 3 units along +y from the hand
    EXPECT_NEAR(5.0f, weapon->projectile->GetPosition().Y, 1e-3f);
    EXPECT_NEAR(1.0f, weapon->projectile->GetPosition().X, 1e-3f);
    hand->drop();
}

// A homing rocket fired at a target object locks on the target's first body and turns
// towards it; fired straight ahead past a target off to the side, it bends to that side.
TEST(NPCWeapon, AHomingShotLocksOnItsTargetsFirstBody)
{
    GlobalEventManager bus;
    CLevel level;
    CGameObject owner{1};
    CGameObject shooter{2};
    CGameObject target{3};
    CComponentTargetable targetRecord;
    targetRecord.m_targetable = true;
    targetRecord.m_lockable = true;
    CContainerCapsule body;
    body.m_radius = 20.0f;
    body.m_damageFactor = 1.0f;
    targetRecord.m_bodies = {body};
    target.SetPosition(vector3df(300, 1000, 0));
    auto* targetable = new CTargetableComponent(&target);
    targetable->SetTemplate(&targetRecord);
    target.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    targetable->OnObjActivate();
    targetable->Update(0);
    ASSERT_FALSE(targetable->GetBodies().empty());

    CGameObject homingOwner{4};
    for (const bool homing : {false, true}) {
        CGameObject& carrier = homing ? homingOwner : owner;
        auto* weapon = new CShotWeapon(&carrier);
        carrier.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->MutableRecord()->m_projectileTemplate = 1;
        weapon->MutableRecord()->m_range = 5000;
        weapon->MutableRecord()->m_muzzleTemplate = -1;
        weapon->Arm();
        weapon->record.m_bullet = false;
        weapon->record.m_homingRate = homing ? 2.0f : 0.0f;
        vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
        hand->updateAbsolutePosition(false);
        weapon->SetAttachNode(hand);
        weapon->Init();
        weapon->Fire(vector3df(0, 1000, 0), &shooter, 0, vector3df(), &target);
        ASSERT_TRUE(weapon->projectile->IsInFlight());
        for (int i = 0; i < 5; ++i)
            weapon->projectile->Update(50);
        if (homing)
            EXPECT_GT(weapon->projectile->GetDirection().X, 0.1f) << "the homing shot did not turn to its target";
        else
            EXPECT_NEAR(0.0f, weapon->projectile->GetDirection().X, 1e-5f);
        hand->drop();
    }
}

// A prepared shot charges on the hand; once fired its node leaves the hand, so that it flies
// where its projectile goes instead of following the hand with its flight as an offset.
TEST(NPCWeapon, AFiredShotLeavesTheHandItChargedOn)
{
    GlobalEventManager bus;
    CGameObject owner{1};
    CGameObject shooter{2};
    auto* weapon = new CShotWeapon(&owner);
    owner.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->MutableRecord()->m_projectileTemplate = 1;
    weapon->MutableRecord()->m_range = 400;
    weapon->MutableRecord()->m_muzzleTemplate = -1;
    weapon->Arm();
    weapon->shot.SetSceneNode(new vantry::scene::CEmptySceneNode(7));
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
    hand->setPosition(vector3df(1, 2, 1.3f));
    hand->updateAbsolutePosition(false);
    weapon->SetAttachNode(hand);
    weapon->Init();
    weapon->SpawnFire();
    ASSERT_EQ(hand, weapon->shot.GetSceneNode()->getParent());
    weapon->Fire(vector3df(1, 12, 1.3f), &shooter, 0, vector3df(), nullptr);
    EXPECT_TRUE(weapon->projectile->IsInFlight());
    EXPECT_NE(hand, weapon->shot.GetSceneNode()->getParent());
    hand->drop();
}

TEST(NPCWeapon, ReadyProjectileIsSpentByTheFirstShot)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_persistentShot = true;
    f.weapon->Init();
    EXPECT_TRUE(f.weapon->CanFire());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_FALSE(f.weapon->CanFire());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    f.weapon->Init();  // a new one; the old pool elements are handed back, never deleted here
    EXPECT_TRUE(f.weapon->CanFire());
}

TEST(NPCWeapon, SoundsCarryAtLeastFiveThousandUnits)
{
    struct SCase { int range; float distance; };
    const SCase cases[] = {{3000, 5000.0f}, {5000, 5000.0f}, {8000, 8000.0f}};
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_range = c.range;
        EXPECT_EQ(c.distance, f.weapon->GetSoundDistance()) << c.range;
    }
}

TEST(NPCWeapon, LaserSlidesTowardsTheTargetAndLocksAfterTheLockTime)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_hasLaser = true;
    f.weapon->MutableRecord()->m_laserTrackDivisor = 2.0f;  // half the way each update, lock after 500 ms
    f.weapon->Init();
    f.owner.OnObjActivate();  // the beam is made on the hand
    ASSERT_NE(nullptr, f.weapon->GetLaserNode());
    const vector3df target(0, 800, 0);
    f.weapon->SetTarget(&target, vector3df(0, 0, 10));
    f.weapon->UpdateState(true);  // the first step: half the way
    EXPECT_EQ(vector3df(0, 400, 0), f.weapon->GetLaserEnd());
    f.weapon->Update(250);
    EXPECT_EQ(vector3df(0, 600, 0), f.weapon->GetLaserEnd());
    EXPECT_FALSE(f.weapon->IsLocked());
    f.weapon->Update(250);
    f.weapon->Update(250);  // 500 ms on the clock: locked on target + offset
    EXPECT_TRUE(f.weapon->IsLocked());
    EXPECT_EQ(vector3df(0, 800, 10), f.weapon->GetLaserEnd());
}

// A sniper's laser, on the NPC's road: the weapon object made from the library hangs its beam
// on the hand when the NPC is activated; the attack switches it on, it slides, locks on the
// target's chest once the lock time has run, and it goes out when the attack ends. The beam
// is drawn from the hand to that point.
namespace {

// A soldier holding a laser rifle in its right hand (20 units aside, 120 up), the rifle a
// template of the level's library set as `tune` says, and the player 800 units ahead as its
// target. Its Init (the test's to call) makes the rifle object, which waits for the activation.
struct SLaserRifleSoldier
{
    // With a shot template the rifle fires shots of it (the level's pool, which the test makes).
    SLaserRifleSoldier(int rifleTemplate, const std::function<void(CComponentNPCWeapon&)>& tune, int shotTemplate = -1)
    {
        auto rifle = std::static_pointer_cast<CComponentNPCWeapon>(golfile::MakeRecord(CNPCWeaponComponent::TYPE));
        rifle->m_projectileTemplate = shotTemplate;
        rifle->m_muzzleTemplate = -1;
        rifle->m_range = 4000;
        rifle->m_hasLaser = true;
        tune(*rifle);
        std::vector<golfile::STemplate> templates = {{rifleTemplate, "laser rifle", {}, {{CNPCWeaponComponent::TYPE, true, rifle}}}};
        if (shotTemplate >= 0) {
            auto shot = std::make_shared<CComponentProjectile>();
            shot->m_speed = 100;
            shot->m_bullet = true;
            templates.push_back({shotTemplate, "shot", {}, {{0, true, nullptr}, {CProjectileComponent::TYPE, true, shot}}});
        }
        const std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        hand->setName("hand_R");
        hand->setPosition(vector3df(20, 0, 120));
        root->addChild(hand);
        hand->drop();
        s.object.SetSceneNode(root);
        s.record.m_weaponTemplate = rifleTemplate;
        s.record.m_rightWeaponNode = "hand_R";
        s.config.m_weaponKind = 1;
    }

    CLevel level;
    std::unique_ptr<CGameObject> player = MakeActor(1, 0, 800, 0, 1);
    SNPC s{{NPCState("idle")}};
    vantry::scene::CEmptySceneNode* root = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(2);
};

} // namespace

TEST(NPCWeapon, ALaserRiflesBeamShowsOnTheHandWhileTheAttackAimsAndLocks)
{
    SLaserRifleSoldier f(710, [](CComponentNPCWeapon& rifle) {
        rifle.m_laserTrackDivisor = 4.0f;  // a quarter of the way each update, locked after 750 ms
        rifle.m_laserMinDistance = 100.0f;
    });
    SNPC& s = f.s;
    vantry::scene::CEmptySceneNode* const root = f.root;
    vantry::scene::CEmptySceneNode* const hand = f.hand;
    CGameObject* const player = f.player.get();
    root->updateAbsolutePosition(true);
    s.Init();
    CGameObject* weaponObject = s.npc->GetRightWeapon();
    ASSERT_NE(nullptr, weaponObject);
    auto* weapon = static_cast<CNPCWeaponComponent*>(weaponObject->GetComponent(CNPCWeaponComponent::TYPE));
    ASSERT_NE(nullptr, weapon);

    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
    CLaserRaySceneNode* beam = weapon->GetLaserNode();
    ASSERT_NE(nullptr, beam) << "no beam was made for the laser rifle";
    EXPECT_EQ(hand, beam->getParent());
    EXPECT_FALSE(beam->isVisible());

    s.npc->SetCurrentTarget(player);
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    EXPECT_TRUE(beam->isVisible()) << "the attack did not switch the beam on";
    EXPECT_FALSE(weapon->IsLocked());
    for (int i = 0; i < 4; ++i)
        weaponObject->Update(250);
    EXPECT_TRUE(weapon->IsLocked());
    EXPECT_TRUE(beam->isVisible());
    // Drawn to the chest (0.8 of the height) from the hand, within the beam's small wander.
    root->updateAbsolutePosition(true);  // what the scene's frame does before drawing
    beam->UpdateGeometry(vector3df(0, 0, 1000));
    const vector3df end = beam->GetEnd();
    EXPECT_NEAR(0.0f - 20.0f, end.X, 2.5f);
    EXPECT_NEAR(800.0f, end.Y, 2.5f);
    EXPECT_NEAR(144.0f - 120.0f, end.Z, 5.5f);

    // The target comes nearer than the near distance: hidden while it stays there.
    player->SetPosition(vector3df(20, 30, 60));
    weaponObject->Update(50);
    EXPECT_FALSE(beam->isVisible());
    player->SetPosition(vector3df(0, 800, 0));
    weaponObject->Update(50);
    EXPECT_TRUE(beam->isVisible());

    s.npc->SetAction(CNPCComponent::ACTION_NONE);  // the attack ends
    EXPECT_FALSE(beam->isVisible()) << "the beam outlived the attack";
    weaponObject->Update(50);
    EXPECT_FALSE(beam->isVisible());

    // Letting the target go lets the lock go: the weapon keeps nothing of the old target.
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    for (int i = 0; i < 4; ++i)
        weaponObject->Update(250);
    ASSERT_TRUE(weapon->IsLocked());
    s.npc->SetCurrentTarget(nullptr);
    EXPECT_FALSE(weapon->IsLocked()) << "the weapon held on to the target let go";
}

// A modelled laser rifle in the hand of a soldier that walks: the beam's tests start from the
// muzzle where the walk has put it this frame, before the scene has drawn and brought the
// hand up to date. Walking up to its target it puts the beam out once the muzzle is nearer
// than the near distance, and walking away it shows the beam again, in the same frame.
TEST(NPCWeapon, AWalkingSoldiersBeamStartsFromWhereItsMuzzleIsNow)
{
    SLaserRifleSoldier f(711, [](CComponentNPCWeapon& rifle) {
        rifle.m_muzzleNode = "muzzle";
        rifle.m_laserTrackDivisor = 1.0f;  // locked at once
        rifle.m_laserMinDistance = 200.0f;
    });
    SNPC& s = f.s;
    vantry::scene::CEmptySceneNode* const root = f.root;
    vantry::scene::CEmptySceneNode* const hand = f.hand;
    CGameObject* const player = f.player.get();
    s.Init();
    CGameObject* weaponObject = s.npc->GetRightWeapon();
    ASSERT_NE(nullptr, weaponObject);
    // The rifle's model, its muzzle 50 units out along it.
    auto* model = new vantry::scene::CEmptySceneNode(10);
    auto* muzzle = new vantry::scene::CEmptySceneNode(11);
    muzzle->setName("muzzle");
    muzzle->setPosition(vector3df(0, 50, 0));
    model->addChild(muzzle);
    muzzle->drop();
    weaponObject->SetSceneNode(model);
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
    ASSERT_EQ(hand, model->getParent());
    auto* weapon = static_cast<CNPCWeaponComponent*>(weaponObject->GetComponent(CNPCWeaponComponent::TYPE));
    CLaserRaySceneNode* beam = weapon->GetLaserNode();
    ASSERT_NE(nullptr, beam);
    EXPECT_EQ(muzzle, beam->getParent());
    root->updateAbsolutePosition(true);  // what the scene's frame does

    s.npc->SetCurrentTarget(player);
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    weaponObject->Update(50);  // the NPC's weapon update of this frame
    ASSERT_TRUE(beam->isVisible()) << "the muzzle at (20, 50, 120) is far from the target";

    s.object.SetPosition(vector3df(0, 750, 0));  // the soldier walks up; the scene has not drawn since
    weaponObject->Update(50);
    EXPECT_FALSE(beam->isVisible()) << "the beam's near test started from last frame's muzzle";
    EXPECT_EQ(vector3df(20, 800, 120), muzzle->getAbsolutePosition());

    s.object.SetPosition(vector3df(0, 0, 0));  // and back
    weaponObject->Update(50);
    EXPECT_TRUE(beam->isVisible());
    EXPECT_EQ(vector3df(20, 50, 120), muzzle->getAbsolutePosition());
    s.npc->SetAction(CNPCComponent::ACTION_NONE);
}

// A locked beam sends the hand's shot at where the target stands now, also once the beam is off:
// an attack on the move puts the beam out (every motion but standing does) and keeps the lock. A
// rifle without a beam shoots at the attack's aim point, where the target stood.
TEST(NPCWeapon, ALockedRifleShootsAtTheTargetsLivePositionAlsoWithItsBeamOff)
{
    for (const bool laser : {true, false}) {
        const int ShotTemplate = 731;
        SLaserRifleSoldier f(730, [laser](CComponentNPCWeapon& rifle) {
            rifle.m_laserTrackDivisor = 1.0f;
            rifle.m_hasLaser = laser;
        }, ShotTemplate);
        CComponentLevelPool pools;
        pools.m_pools = {{ShotTemplate, -1, 4, 0}};
        f.level.Create(&pools, f.level.GetObjectManager());
        f.level.RequestElementById(ShotTemplate);
        f.level.InitPools(0, f.level.GetPoolsCount());
        CGmObjPool* shots = f.level.GetPoolForTemplateID(ShotTemplate);
        ASSERT_NE(nullptr, shots);
        SNPC& s = f.s;
        s.Init();
        CGameObject* weaponObject = s.npc->GetRightWeapon();
        ASSERT_NE(nullptr, weaponObject);
        auto* weapon = static_cast<CNPCWeaponComponent*>(weaponObject->GetComponent(CNPCWeaponComponent::TYPE));
        ASSERT_NE(nullptr, weapon);
        s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        f.root->updateAbsolutePosition(true);
        auto key = [&](int code, int value) {
            CStatesSetComponent::SGameEvent e;
            e.code = code;
            e.value = value;
            s.object.OnEvent(7, &e);
        };
        s.npc->SetCurrentTarget(f.player.get());
        s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
        key(42, 0);  // the attack's aim point: where the player stands, 800 ahead
        weaponObject->Update(50);
        ASSERT_EQ(laser, weapon->IsLocked());
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION));
        ASSERT_FALSE(weapon->IsLaserOn());
        ASSERT_EQ(laser, weapon->IsLocked());
        f.player->SetPosition(vector3df(800, 800, 0));  // the player steps aside
        key(2, 0);  // the right hand's shot
        ASSERT_EQ(1u, shots->Used());
        auto* shot = dynamic_cast<CProjectileComponent*>(shots->Slot(0)->GetComponent(CProjectileComponent::TYPE));
        ASSERT_NE(nullptr, shot);
        if (laser) {
            // From the hand (20, 0, 120) to the player's chest (800, 800, 108): along (1, 1, 0) nearly.
            EXPECT_GT(shot->GetDirection().X, 0.6f) << "the shot went where the attack began";
            EXPECT_GT(shot->GetDirection().Y, 0.6f);
        } else {
            // To the aim point's chest (0, 800, 108): straight ahead.
            EXPECT_LT(std::fabs(shot->GetDirection().X), 0.1f);
            EXPECT_GT(shot->GetDirection().Y, 0.9f);
        }
        s.npc->SetAction(CNPCComponent::ACTION_NONE);
        f.level.DestroyPools();
    }
}

// The first shot of a modelled weapon, which hangs in the hand, measures the soldier's eye
// height from it when nothing measured it yet (later shots keep it); a weapon without a model
// leaves the body's.
TEST(NPCWeapon, AModelledWeaponsFirstShotMeasuresTheEyeHeightAtTheHand)
{
    for (const bool modelled : {true, false}) {
        SLaserRifleSoldier f(712, [](CComponentNPCWeapon&) {});
        f.s.Init();
        CGameObject* weaponObject = f.s.npc->GetRightWeapon();
        ASSERT_NE(nullptr, weaponObject);
        if (modelled)
            weaponObject->SetSceneNode(new vantry::scene::CEmptySceneNode(10));
        f.s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        f.root->updateAbsolutePosition(true);
        f.s.npc->SetCurrentTarget(f.player.get());
        const float before = f.s.npc->GetLocalHeight();
        f.s.npc->FireWithWeaponRight(0, vector3df(0, 1, 0));
        EXPECT_EQ(modelled ? 120.0f : before, f.s.npc->GetLocalHeight()) << modelled;
        // Measured once: a later shot from a hand held higher leaves the height as it was.
        f.hand->setPosition(vector3df(20, 0, 150));
        f.root->updateAbsolutePosition(true);
        f.s.npc->FireWithWeaponRight(0, vector3df(0, 1, 0));
        EXPECT_EQ(modelled ? 120.0f : before, f.s.npc->GetLocalHeight()) << modelled;
    }
}

// The weapons on the NPC's road: activation hangs a weapon that has a model of its own in the
// hand named for it (drawn there, firing from its model's muzzle), gives a weapon without one
// the hand to fire from, and hangs the sweep weapon on the left hand, so that a flat sweep
// leaves the soldier's side towards its front; deactivation takes every weapon off its hand
// again, and the next activation hangs them back.
TEST(NPCWeapon, ActivationHangsEachWeaponOnItsHandAndDeactivationTakesThemOff)
{
    GlobalEventManager bus;
    CLevel level;
    const int RifleTemplate = 720, LauncherTemplate = 721, ShotTemplate = 722;
    auto rifle = std::static_pointer_cast<CComponentNPCWeapon>(golfile::MakeRecord(CNPCWeaponComponent::TYPE));
    rifle->m_projectileTemplate = ShotTemplate;
    rifle->m_muzzleTemplate = -1;
    rifle->m_range = 1000;
    rifle->m_muzzleNode = "muzzle";
    auto launcher = std::static_pointer_cast<CComponentNPCWeapon>(golfile::MakeRecord(CNPCWeaponComponent::TYPE));
    launcher->m_projectileTemplate = ShotTemplate;
    launcher->m_muzzleTemplate = -1;
    launcher->m_range = 1000;
    launcher->m_sweepProjectiles = 1;
    auto shot = std::make_shared<CComponentProjectile>();
    shot->m_speed = 100;
    shot->m_bullet = true;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{RifleTemplate, "rifle", {}, {{CNPCWeaponComponent::TYPE, true, rifle}}},
         {LauncherTemplate, "launcher", {}, {{CNPCWeaponComponent::TYPE, true, launcher}}},
         {ShotTemplate, "shot", {}, {{0, true, nullptr}, {CProjectileComponent::TYPE, true, shot}}}});
    level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    CComponentLevelPool pools;
    pools.m_pools = {{ShotTemplate, -1, 4, 0}};
    level.Create(&pools, level.GetObjectManager());
    level.RequestElementById(ShotTemplate);
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* shots = level.GetPoolForTemplateID(ShotTemplate);
    ASSERT_NE(nullptr, shots);
    auto player = MakeActor(1, 1000, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());

    const vector3df at(1000, 0, 0);
    SNPC s({NPCState("idle")}, at);
    auto* root = new vantry::scene::CEmptySceneNode(1);
    root->setPosition(at);
    vantry::scene::ISceneNode* hands[2] = {};
    const struct { const char* name; float x; } handSpots[] = {{"hand_R", 20.0f}, {"hand_L", -20.0f}};
    for (int i = 0; i < 2; ++i) {
        auto* hand = new vantry::scene::CEmptySceneNode(2 + i);
        hand->setName(handSpots[i].name);
        hand->setPosition(vector3df(handSpots[i].x, 0, 120));
        root->addChild(hand);
        hand->drop();
        hands[i] = hand;
    }
    s.object.SetSceneNode(root);
    s.record.m_weaponTemplate = RifleTemplate;
    s.record.m_rocketLauncherTemplate = LauncherTemplate;
    s.record.m_rightWeaponNode = "hand_R";
    s.record.m_leftWeaponNode = "hand_L";
    s.config.m_weaponKind = 1;
    s.Init();
    ASSERT_NE(nullptr, s.npc->GetRightWeapon());
    ASSERT_NE(nullptr, s.npc->GetLeftWeapon());
    ASSERT_NE(nullptr, s.npc->GetSweepWeapon());
    // The right rifle has a model, its muzzle 50 units out along it; the left one has none.
    auto* model = new vantry::scene::CEmptySceneNode(10);
    auto* muzzle = new vantry::scene::CEmptySceneNode(11);
    muzzle->setName("muzzle");
    muzzle->setPosition(vector3df(0, 50, 0));
    model->addChild(muzzle);
    muzzle->drop();
    s.npc->GetRightWeapon()->SetSceneNode(model);
    s.npc->SetCurrentTarget(player.get());

    auto lastShotFrom = [&]() {
        return shots->Used() > 0 ? shots->Slot(shots->Used() - 1)->GetPosition() : vector3df(-1, -1, -1);
    };
    auto key = [&](int code, int value) {
        CStatesSetComponent::SGameEvent e;
        e.code = code;
        e.value = value;
        s.object.OnEvent(7, &e);
    };
    for (int round = 0; round < 2; ++round) {
        s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
        EXPECT_EQ(hands[0], s.npc->GetRightHandNode()) << round;
        EXPECT_EQ(hands[1], s.npc->GetLeftHandNode()) << round;
        ASSERT_EQ(hands[0], model->getParent()) << round << ": the modelled rifle is not in the right hand";
        root->updateAbsolutePosition(true);  // what the scene's frame does
        model->updateAbsolutePosition(true);  // (the model stays out of the tree without its hand)

        key(2, 0);  // the right rifle: from its muzzle in the right hand
        ASSERT_EQ(1u + 3u * unsigned(round), shots->Used()) << round;
        EXPECT_EQ(vector3df(1020, 50, 120), lastShotFrom()) << round;
        key(1, 0);  // the left rifle: from the left hand
        ASSERT_EQ(2u + 3u * unsigned(round), shots->Used()) << round;
        EXPECT_EQ(vector3df(980, 0, 120), lastShotFrom()) << round;
        // The flat sweep starts above and before the soldier and flies away from the left hand
        // that carries the launcher: ahead (+y), a little to the right.
        key(16, 1);
        ASSERT_EQ(3u + 3u * unsigned(round), shots->Used()) << round;
        auto* sweepShot = dynamic_cast<CProjectileComponent*>(
            shots->Slot(shots->Used() - 1)->GetComponent(CProjectileComponent::TYPE));
        ASSERT_NE(nullptr, sweepShot);
        EXPECT_GT(sweepShot->GetDirection().Y, 0.95f) << round << ": the sweep did not leave from the left hand";
        EXPECT_GT(sweepShot->GetDirection().X, 0.0f) << round;

        s.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);  // its zone sleeps
        EXPECT_EQ(nullptr, s.npc->GetRightHandNode()) << round;
        EXPECT_EQ(nullptr, s.npc->GetLeftHandNode()) << round;
        EXPECT_EQ(nullptr, model->getParent()) << round << ": the rifle stayed in the sleeping soldier's hand";
        key(1, 0);  // the left rifle has no hand to fire from
        EXPECT_EQ(3u + 3u * unsigned(round), shots->Used()) << round;
    }
    level.DestroyPools();
}

// A soldier's sounds over the real sound manager (the stepped engine).
class NPCSounds : public soundtest::SoundManagerTest
{
};

// The aggro line of a soldier: said when it picks the player as its target, never the line the
// level's enemies said last, and not while one of its lines still plays; a target that is not
// the player, or the player kept as the target, says nothing.
TEST_F(NPCSounds, ASoldierTurningToThePlayerSaysALineNotTheLastOneAndNotOverItsOwn)
{
    Start({soundtest::Effect("npc_alert.wav", 1000, 2048), soundtest::Effect("npc_shout.wav", 2000, 2048)});
    const SoundId lines[2] = {manager->GetSoundIdFromName("npc_alert.wav"),
                              manager->GetSoundIdFromName("npc_shout.wav")};
    ASSERT_NE(nullptr, lines[0]);
    ASSERT_NE(nullptr, lines[1]);
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 800, 0, 1);
    auto other = MakeActor(2, 0, -800, 0, 1);  // of the player's side, but not the player
    level.SetPlayer(player.get());
    SNPC s({NPCState("Idle")});
    s.record.m_aggroSounds = {"npc_alert.wav", "npc_shout.wav"};
    s.Init();
    auto playing = [&]() { return manager->IsPlaying(lines[0]) || manager->IsPlaying(lines[1]); };

    s.npc->SetCurrentTarget(other.get());
    EXPECT_FALSE(playing()) << "a target that is not the player";
    EXPECT_EQ(nullptr, ai->m_lastAggroSound);

    s.npc->SetCurrentTarget(player.get());
    ASSERT_TRUE(playing());
    const SoundId first = ai->m_lastAggroSound;
    ASSERT_TRUE(first == lines[0] || first == lines[1]);
    EXPECT_TRUE(manager->IsPlaying(first));

    // Back and forth while the line plays: no second line over it.
    s.npc->SetCurrentTarget(other.get());
    s.npc->SetCurrentTarget(player.get());
    EXPECT_EQ(first, ai->m_lastAggroSound);
    EXPECT_FALSE(manager->IsPlaying(first == lines[0] ? lines[1] : lines[0]));

    Run(8);  // the line is over
    ASSERT_FALSE(playing());
    s.npc->SetCurrentTarget(player.get());  // the player kept: nothing new
    EXPECT_FALSE(playing());
    s.npc->SetCurrentTarget(other.get());
    s.npc->SetCurrentTarget(player.get());
    EXPECT_NE(first, ai->m_lastAggroSound) << "the last line said again";
    EXPECT_TRUE(manager->IsPlaying(ai->m_lastAggroSound));
}

// Manning a gun hangs the soldier's body on the gun's seat, crouched, its own weapons put away;
// leaving it (its target gone behind the gun) puts the body back under its room where the seat
// held it, turned as the seat was, shows its weapons and plays "ExitMachineGun", at whose end
// it stands with its idle attack.
TEST(NPCSpecial, LeavingAGunPutsTheSoldierWhereTheSeatHeldItAndGivesItsWeaponsBack)
{
    SLaserRifleSoldier f(750, [](CComponentNPCWeapon& rifle) { rifle.m_hasLaser = false; });
    SNPC& s = f.s;
    for (const char* name : {"Idle", "AttackIdle", "ExitMachineGun", "AttackMachineGun"})
        s.statesRecord.m_states.push_back(NPCState(name));
    CZone room(1);
    auto* roomNode = new vantry::scene::CEmptySceneNode(90);
    room.m_sceneNode = roomNode;
    roomNode->addChild(f.root);
    s.object.m_zone = &room;
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    gunRecord.m_node3 = "seat";
    CGameObject gunObject(150);
    auto* gunRoot = new vantry::scene::CEmptySceneNode(91);
    auto* seat = new vantry::scene::CEmptySceneNode(92);
    seat->setName("seat");
    seat->setPosition(vector3df(0, -60, 0));
    vantry::core::quaternion turned;
    turned.set(0.0f, 0.0f, 90.0f * 0.017453292f);
    seat->setRotation(turned);
    gunRoot->addChild(seat);
    seat->drop();
    gunObject.SetSceneNode(gunRoot);
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    ASSERT_EQ(seat, gun->GetSeatNode());
    s.Init();
    CGameObject* rifle = s.npc->GetRightWeapon();
    ASSERT_NE(nullptr, rifle);
    s.npc->SetCurrentTarget(f.player.get());
    ASSERT_NE(nullptr, npctest::SeenEntry(s.awareness, f.player.get()));

    // The body starts away from the origin and turned, so that hanging it on the seat must put
    // it at the seat and unturned rather than keep its place in the room as an offset.
    f.root->setPosition(vector3df(40, 25, 0));
    vantry::core::quaternion bodyTurn;
    bodyTurn.set(0.0f, 0.0f, 30.0f * 0.017453292f);
    f.root->setRotation(bodyTurn);
    s.npc->SetGoalKind(CNPCComponent::GOAL_MACHINE_GUN);  // as after the walk to the gun
    s.npc->UseMachineGunFromCar(&gunObject);
    s.npc->UseMachineGun(true);
    ASSERT_TRUE(s.npc->IsUsingMachineGun());
    EXPECT_EQ(seat, f.root->getParent());
    EXPECT_EQ(vector3df(0, 0, 0), f.root->getPosition());
    EXPECT_EQ(vantry::core::quaternion(), f.root->getRotation());
    EXPECT_TRUE(s.npc->IsCrouched());
    EXPECT_FALSE(rifle->IsEnabled()) << "its own weapon stays out while it mans the gun";
    gunRoot->updateAbsolutePosition(true);  // what the scene's frame does

    f.player->SetPosition(vector3df(0, -1000, 0));  // behind the gun
    for (int i = 0; i < 3 && s.npc->IsUsingMachineGun(); ++i)
        s.npc->Update(600);
    ASSERT_FALSE(s.npc->IsUsingMachineGun());
    EXPECT_FALSE(gun->IsInUse());
    EXPECT_EQ(roomNode, f.root->getParent()) << "the body stayed on the seat";
    EXPECT_NEAR(0.0f, s.object.GetPosition().getDistanceFrom(vector3df(0, -60, 0)), 1e-3f);
    // Turned as the seat was: its absolute turn, each angle within [0, 360).
    vector3df seatTurn = seat->getAbsoluteTransformation().getRotationDegrees();
    seatTurn.Z = std::fmod(seatTurn.Z + 360.0f, 360.0f);
    ASSERT_GT(std::fabs(seatTurn.Z), 1.0f);
    EXPECT_NEAR(seatTurn.Z, s.object.GetRotation().Z, 1e-2f);
    EXPECT_TRUE(rifle->IsEnabled());
    EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    EXPECT_EQ(s.State("ExitMachineGun"), s.Slot0());
    // The gun goal is over: left set, the soldier would never look for a gun again.
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
    EXPECT_EQ(nullptr, s.npc->GetMachineGun()) << "the gun left is forgotten";

    s.states->SetStateOnSlot(0, s.State("Idle"), 2, true);  // the state has played
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->IsCrouched());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    EXPECT_EQ(s.State("AttackIdle"), s.npc->GetCurrentActionState());
    s.object.m_zone = nullptr;
    roomNode->removeChild(f.root);
    roomNode->drop();
}

// The teleport's sound: said once as the soldier fades out and once more as it fades in, not at
// every update of the fades.
TEST_F(NPCSounds, TheTeleportSoundIsPlayedOncePerFade)
{
    Start({soundtest::Effect("npc_teleport.wav", 1000, 48000)});
    CLevel level;
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    auto* w = new CWayPointObject(&zone);
    w->m_id = 4;
    w->m_position[0] = 600;
    w->m_pointFlags[4] = true;
    w->m_enabled = true;
    zone.AddWayPoint(w);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(1000, 0, 0));
    s.record.m_teleportSound = "npc_teleport.wav";
    s.record.m_teleportDelayMin = 5000;
    s.record.m_teleportDelayMax = 5001;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTeleportMaterial(1);
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    auvo::EmitterHandle all[8];
    for (int i = 0; i < 5; ++i)
        s.npc->Update(50);
    EXPECT_TRUE(s.npc->IsTeleportFadingOut());
    ASSERT_EQ(1, engine->GetAllEmitters(all, 8)) << "fading out";
    auvo::Auvo3DEmitterParameters placed;
    engine->Get3DEmitterParameters(all[0], placed);
    EXPECT_EQ(5000.0f, placed.maximumDistance) << "heard up to 5000 away";
    for (int i = 0; i < 30 && s.npc->IsTeleportFadingOut(); ++i)
        s.npc->Update(50);
    ASSERT_FALSE(s.npc->IsTeleportFadingOut());
    for (int i = 0; i < 5; ++i)
        s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTeleporting());
    EXPECT_EQ(2, engine->GetAllEmitters(all, 8)) << "fading in";
    // A new teleport started while the fade-in runs (to a second marked waypoint: the soldier
    // stands on the first) says it again as it fades out.
    auto* second = new CWayPointObject(&zone);
    second->m_id = 5;
    second->m_position[0] = -600;
    second->m_pointFlags[4] = true;
    second->m_enabled = true;
    zone.AddWayPoint(second);
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    ASSERT_TRUE(s.npc->TryToTeleport());
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTeleportFadingOut());
    EXPECT_EQ(3, engine->GetAllEmitters(all, 8)) << "fading out again";
}

// The animation's fire keys: key 0 fires the right hand's weapon, then the left one's; key 21
// loads a shot into each hand, the right one first; a dead soldier's keys fire nothing.
TEST(NPCWeapon, KeyZeroFiresBothHandsRightFirstAndADeadSoldierNone)
{
    const int ShotTemplate = 741;
    SLaserRifleSoldier f(740, [](CComponentNPCWeapon& rifle) { rifle.m_hasLaser = false; }, ShotTemplate);
    CComponentLevelPool pools;
    pools.m_pools = {{ShotTemplate, -1, 8, 0}};
    f.level.Create(&pools, f.level.GetObjectManager());
    f.level.RequestElementById(ShotTemplate);
    f.level.InitPools(0, f.level.GetPoolsCount());
    CGmObjPool* shots = f.level.GetPoolForTemplateID(ShotTemplate);
    ASSERT_NE(nullptr, shots);
    auto* left = new vantry::scene::CEmptySceneNode(3);
    left->setName("hand_L");
    left->setPosition(vector3df(-20, 0, 120));
    f.root->addChild(left);
    left->drop();
    SNPC& s = f.s;
    s.record.m_leftWeaponNode = "hand_L";
    s.Init();
    ASSERT_NE(nullptr, s.npc->GetRightWeapon());
    ASSERT_NE(nullptr, s.npc->GetLeftWeapon());
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    f.root->updateAbsolutePosition(true);
    auto key = [&](int code) {
        CStatesSetComponent::SGameEvent e;
        e.code = code;
        e.value = 0;
        s.object.OnEvent(7, &e);
    };
    s.npc->SetCurrentTarget(f.player.get());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    key(42);  // the attack's aim point
    key(0);
    ASSERT_EQ(2u, shots->Used());
    EXPECT_EQ(vector3df(20, 0, 120), shots->Slot(0)->GetPosition()) << "the right hand fires first";
    EXPECT_EQ(vector3df(-20, 0, 120), shots->Slot(1)->GetPosition());
    // Aimed at the chest: 0.6 of the player's height of 180 above its feet at (0, 800, 0).
    auto* first = dynamic_cast<CProjectileComponent*>(shots->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, first);
    const vector3df chest = vector3df(-20, 800, 108 - 120).normalize();
    EXPECT_NEAR(chest.Z, first->GetDirection().Z, 1e-3f);
    EXPECT_NEAR(chest.Y, first->GetDirection().Y, 1e-3f);
    key(21);
    ASSERT_EQ(4u, shots->Used());
    // The loaded shots leave with the next shot of each hand: the right hand took the first.
    key(2);
    key(1);
    ASSERT_EQ(4u, shots->Used());
    EXPECT_EQ(vector3df(20, 0, 120), shots->Slot(2)->GetPosition()) << "the right hand is loaded first";
    EXPECT_EQ(vector3df(-20, 0, 120), shots->Slot(3)->GetPosition());
    // Without a target no shot is loaded.
    s.npc->SetCurrentTarget(nullptr);
    key(21);
    EXPECT_EQ(4u, shots->Used()) << "a shot was loaded with no target";
    s.npc->SetCurrentTarget(f.player.get());
    s.npc->SetAction(CNPCComponent::ACTION_NONE);

    s.object.SetDead(true);
    key(0);
    key(21);
    EXPECT_EQ(4u, shots->Used()) << "a dead soldier fired";
    f.level.DestroyPools();
}

// A soldier that took a firing position by its high line (the one asked first for a target under
// 500 tall) aims at the top of its target: the shot and the sweep go to the head, not to the chest.
TEST(NPCWeapon, AFiringPositionTakenByTheHighLineAimsTheShotsAtTheHead)
{
    const int ShotTemplate = 751;
    SLaserRifleSoldier f(750, [](CComponentNPCWeapon& rifle) {
        rifle.m_hasLaser = false;
        rifle.m_sweepProjectiles = 1;  // one shot, straight at the aim
        rifle.m_maxSpread = 0.0f;
    }, ShotTemplate);
    CComponentLevelPool pools;
    pools.m_pools = {{ShotTemplate, -1, 4, 0}};
    f.level.Create(&pools, f.level.GetObjectManager());
    f.level.RequestElementById(ShotTemplate);
    f.level.InitPools(0, f.level.GetPoolsCount());
    CGmObjPool* shots = f.level.GetPoolForTemplateID(ShotTemplate);
    ASSERT_NE(nullptr, shots);
    std::unique_ptr<CZone> zone = StripZone();
    SNPC& s = f.s;
    s.object.m_zone = zone.get();
    s.record.m_rocketLauncherTemplate = 750;  // the sweep weapon is the same rifle
    s.Init();
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    f.root->updateAbsolutePosition(true);
    auto key = [&](int code) {
        CStatesSetComponent::SGameEvent e;
        e.code = code;
        e.value = 0;
        s.object.OnEvent(7, &e);
    };
    s.npc->SetCurrentTarget(f.player.get());  // at (0, 800, 0), 180 tall
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    key(42);  // the attack's aim point
    key(2);   // the right hand's shot, from (20, 0, 120)
    ASSERT_EQ(1u, shots->Used());
    auto* shot = dynamic_cast<CProjectileComponent*>(shots->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, shot);
    const vector3df head = vector3df(-20, 800, 180 - 120).normalize();
    EXPECT_NEAR(head.Z, shot->GetDirection().Z, 1e-3f);
    EXPECT_NEAR(head.Y, shot->GetDirection().Y, 1e-3f);
    // The sweep too, from 150 up and 150 ahead.
    key(16);
    ASSERT_EQ(2u, shots->Used());
    auto* swept = dynamic_cast<CProjectileComponent*>(shots->Slot(1)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, swept);
    const vector3df sweptHead = vector3df(0, 800 - 150, 180 - 150).normalize();
    EXPECT_NEAR(sweptHead.Z, swept->GetDirection().Z, 1e-3f);
    EXPECT_NEAR(sweptHead.Y, swept->GetDirection().Y, 1e-3f);
    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    f.level.DestroyPools();
    s.object.m_zone = nullptr;  // the strip goes before the soldier
}

// The sweep weapon (the rocket launcher's object, hung on no hand) fires its fan from above and
// ahead of the soldier, 150 up and 150 along its facing, at the target's chest, and never from a
// dead soldier. Hiding and showing the weapons (keys 10 and 11) touch both hands, never the sweep
// weapon.
TEST(NPCWeapon, TheSweepFiresFromAboveAndAheadAndHidingTheWeaponsLeavesIt)
{
    const int ShotTemplate = 761;
    SLaserRifleSoldier f(760, [](CComponentNPCWeapon& rifle) {
        rifle.m_hasLaser = false;
        rifle.m_sweepProjectiles = 1;  // one shot, straight at the aim
        rifle.m_maxSpread = 0.0f;
    }, ShotTemplate);
    CComponentLevelPool pools;
    pools.m_pools = {{ShotTemplate, -1, 8, 0}};
    f.level.Create(&pools, f.level.GetObjectManager());
    f.level.RequestElementById(ShotTemplate);
    f.level.InitPools(0, f.level.GetPoolsCount());
    CGmObjPool* shots = f.level.GetPoolForTemplateID(ShotTemplate);
    ASSERT_NE(nullptr, shots);
    SNPC& s = f.s;
    s.record.m_rocketLauncherTemplate = 760;  // the sweep weapon is the same rifle
    s.record.m_leftWeaponNode = "hand_L";
    s.Init();
    CGameObject* sweep = s.npc->GetSweepWeapon();
    ASSERT_NE(nullptr, sweep);
    ASSERT_NE(nullptr, s.npc->GetLeftWeapon());
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    f.root->updateAbsolutePosition(true);
    auto key = [&](int code) {
        CStatesSetComponent::SGameEvent e;
        e.code = code;
        e.value = 0;
        s.object.OnEvent(7, &e);
    };
    s.npc->SetCurrentTarget(f.player.get());  // at (0, 800, 0), 180 tall

    // The soldier stands at the origin facing +y.
    key(16);
    ASSERT_EQ(1u, shots->Used());
    EXPECT_EQ(vector3df(0, 150, 150), shots->Slot(0)->GetPosition());
    auto* shot = dynamic_cast<CProjectileComponent*>(shots->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, shot);
    const vector3df chest = vector3df(0, 800 - 150, 108 - 150).normalize();
    EXPECT_NEAR(chest.Y, shot->GetDirection().Y, 1e-3f);
    EXPECT_NEAR(chest.Z, shot->GetDirection().Z, 1e-3f);

    const bool sweepEnabled = sweep->IsEnabled();
    key(10);
    EXPECT_FALSE(s.npc->GetRightWeapon()->IsEnabled());
    EXPECT_FALSE(s.npc->GetLeftWeapon()->IsEnabled());
    EXPECT_EQ(sweepEnabled, sweep->IsEnabled()) << "hiding the weapons touched the sweep weapon";
    key(11);
    EXPECT_TRUE(s.npc->GetRightWeapon()->IsEnabled());
    EXPECT_TRUE(s.npc->GetLeftWeapon()->IsEnabled());
    EXPECT_EQ(sweepEnabled, sweep->IsEnabled()) << "showing the weapons touched the sweep weapon";
    // A dead soldier's sweep key fires nothing.
    s.object.SetDead(true);
    key(16);
    EXPECT_EQ(1u, shots->Used()) << "a dead soldier swept";
    f.level.DestroyPools();
}

TEST(NPCWeapon, FlatDirections)
{
    struct SCase { vector3df from, to, out; };
    const SCase cases[] = {
        {vector3df(0, 0, 0), vector3df(0, 0, 50), vector3df(-1, 0, 0)},  // same spot horizontally
        {vector3df(0, 0, 0), vector3df(10, 0, 99), vector3df(1, 0, 0)},
        {vector3df(5, 5, 0), vector3df(5, 50, -3), vector3df(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        vector3df out;
        CNPCWeaponComponent::GetDirectionNoPitch(c.from, c.to, out);
        EXPECT_NEAR(c.out.X, out.X, 1e-6f);
        EXPECT_NEAR(c.out.Y, out.Y, 1e-6f);
        EXPECT_EQ(0.0f, out.Z);
    }
}

// The stomp's leap parts the stomper from the player it comes down on, whoever its target is:
// every update of the leap pushes a player it overlaps on its floor out along the stomper's
// facing, moves the stomper back by as much onto its mesh, turns it to its target and traces the
// push. A small body just below its feet (near, but their heights do not overlap) is not pushed.
TEST(NPCSpecial, AStompPushesAPlayerItComesDownOnOnItsFloorOnly)
{
    for (const float playerZ : {0.0f, -40.0f}) {
        SCOPED_TRACE(playerZ);
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1000, 50, 0, 1, 30.0f);
        target->m_zone = zone.get();
        auto player = MakeActor(2, 700, 50, playerZ + 5.0f, 1, 30.0f);
        player->m_bodyHeight = playerZ == 0.0f ? 180.0f : 10.0f;
        level.SetPlayer(player.get());
        SSpecialNPC s(vector3df(400, 50, 0));
        s.object.m_zone = zone.get();
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.record.m_moveSpeed = 100;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        s.npc->SearchTarget(vector3df(900, 50, 0), zone.get());
        ASSERT_TRUE(s.npc->ChooseAttack());
        s.npc->Attack();
        s.npc->Update(50);  // the take-off plays
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->Update(50);  // the take-off has ended
        s.npc->Update(50);  // the leap
        ASSERT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
        // In the air 40 from the player (the bodies overlap by 20), above the mesh, facing +y.
        s.object.SetPosition(vector3df(660, 50, 5));
        s.motion->LookInDirection(vector3df(0, 1, 0));
        vantry::test::SInstalledLogger log;
        s.npc->Update(50);
        if (playerZ == 0.0f) {
            EXPECT_NEAR(700.0f, player->GetPosition().X, 1e-3f);
            EXPECT_NEAR(70.0f, player->GetPosition().Y, 1e-3f) << "pushed along the stomper's facing";
            EXPECT_NEAR(660.0f, s.object.GetPosition().X, 1e-3f);
            EXPECT_NEAR(30.0f, s.object.GetPosition().Y, 1e-3f) << "the stomper moves back";
            EXPECT_NEAR(0.0f, s.object.GetPosition().Z, 1e-3f) << "onto its mesh";
            EXPECT_NEAR(1.0f, s.object.m_axisY.X, 0.05f) << "it turns to its target";
            EXPECT_NE(log.Logger.Lines.end(),
                      std::find(log.Logger.Lines.begin(), log.Logger.Lines.end(), std::string("Push: 20.000000")));
        } else {
            EXPECT_EQ(vector3df(700, 50, playerZ + 5.0f), player->GetPosition());
            EXPECT_EQ(vector3df(660, 50, 5), s.object.GetPosition());
            EXPECT_TRUE(log.Logger.Lines.empty());
        }
    }
}

// The stomp and the place beside its target: choosing the stomp drops the keep-in-sight of a
// walk; the landing gives the place back for others but keeps its index (the stomper lands
// there); a leap that no path leads to gives the place back and forgets it. A leap aimed anew
// at a goal it cannot reach stops the legs where they are.
TEST(NPCSpecial, AStompGivesItsMeleePlaceBackWhenItLandsOrCannotLeap)
{
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "landed" : "no path");
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone(), cutOff = StripZone();
        CGameObject player(1);
        player.SetPosition(vector3df(1000, 50, 0));
        player.m_team = 1;
        player.m_bodyRadius = 30.0f;
        player.m_bodyHeight = 180.0f;
        player.m_zone = reachable ? zone.get() : cutOff.get();
        auto* targetable = new CTargetableComponent(&player);
        player.AddComponent(targetable);
        targetable->Init();
        SSpecialNPC s(vector3df(400, 50, 0));
        s.object.m_zone = zone.get();
        s.record.m_stompMinDistance = 300.0f;
        s.record.m_stompMaxDistance = 800.0f;
        s.record.m_moveSpeed = 100;
        s.Init();
        s.brain->MutableRecord()->m_hasStomp = true;
        s.npc->SetCurrentTarget(&player);
        s.npc->SetTimer(CNPCComponent::T_STOMP, -1);
        s.npc->SetKeepTargetInSight(true);
        ASSERT_TRUE(s.npc->ChooseAttack());
        EXPECT_FALSE(s.npc->IsKeepingTargetInSight());
        const int place = s.npc->GetMeleePosition();
        ASSERT_GE(place, 0);
        EXPECT_EQ(3, targetable->GetNoOfFreeMeleePositions());
        s.npc->Attack();
        s.npc->Update(50);  // the take-off plays
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
        s.npc->Update(50);  // the take-off has ended
        s.npc->Update(50);  // the leap, or none
        if (reachable) {
            ASSERT_EQ(CNPCComponent::MOTION_STOMP_ATTACK, s.npc->GetMotion());
            s.motion->StopMotion();  // landed
            s.npc->Update(50);
            EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
            EXPECT_EQ(place, s.npc->GetMeleePosition());
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_EQ(-1, s.npc->GetMeleePosition());
        }
        EXPECT_EQ(4, targetable->GetNoOfFreeMeleePositions());
    }
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone(), cutOff = StripZone();
    SSpecialNPC s(vector3df(400, 50, 0));
    s.object.m_zone = zone.get();
    s.Init();
    ASSERT_TRUE(s.npc->StompTo(vector3df(900, 50, 0), zone.get()));
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_FALSE(s.npc->StompTo(vector3df(900, 50, 0), cutOff.get()));
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
}

// The jump attack's take-off: it turns to its target (also when something turned it since the
// attack was chosen), aims at a landing point on its own mesh (a target beside the strip is
// leapt at along the strip's edge) and sends its legs that way. Animation key 19 makes it trace
// a change of direction on the next three updates. Choosing the leap makes the target's place
// the goal; without the leap's state there is none, and without a straight run (traced) neither.
TEST(NPCSpecial, AJumpAttackTakesOffTowardsItsLandingPointOnTheMesh)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 900, 450, 0, 1);  // beyond the strip's edge (y 0..100)
    target->m_zone = zone.get();
    SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("AttackMeleeFromJump")}, vector3df(500, 50, 0),
           false, true);
    *s.brain->MutableRecord() = CComponentAI();
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetJumpAttackDistance(600.0f);
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->ChooseAttack());
    EXPECT_EQ(vector3df(900, 450, 0), s.npc->GetGoalPosition());
    s.npc->Attack();
    s.motion->LookInDirection(vector3df(0, -1, 0));
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion());
    EXPECT_NEAR(std::sqrt(0.5f), s.object.m_axisY.X, 1e-3f) << "it faces its target";
    EXPECT_NEAR(std::sqrt(0.5f), s.object.m_axisY.Y, 1e-3f);
    // The leap's end, 600 towards the target, lies beyond the edge: it lands at (924.3, 100).
    const vector3df way = vector3df(424.26f, 50.0f, 0.0f).normalize();
    EXPECT_NEAR(way.X, s.npc->GetJumpDirection().X, 1e-3f);
    EXPECT_NEAR(way.Y, s.npc->GetJumpDirection().Y, 1e-3f);
    const float rootMotion[2] = {0.0f, 10.0f};  // the clip carries the body 10 on
    s.motion->OnEvent(CMotionComponent::EVENT_ROOT_MOTION, rootMotion);
    EXPECT_NEAR(way.X, s.motion->GetDirection().X, 1e-3f) << "the legs go the leap's way";
    EXPECT_NEAR(way.Y, s.motion->GetDirection().Y, 1e-3f);
    {
        vantry::test::SInstalledLogger log;
        s.npc->Update(50);
        EXPECT_TRUE(log.Logger.Lines.empty()) << "no change of direction before key 19";
        CStatesSetComponent::SGameEvent key;
        key.code = 19;
        key.value = 0;
        s.npc->OnEvent(7, &key);
        for (int i = 0; i < 4; ++i)
            s.npc->Update(50);
        EXPECT_EQ(std::vector<std::string>(3, "20 Change Direction !!"), log.Logger.Lines);
    }
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());

    SNPC without({SpecialState("Idle"), SpecialState("AttackIdle")}, vector3df(500, 50, 0), false, true);
    without.object.m_zone = zone.get();
    without.Init();
    without.npc->SetJumpAttackDistance(600.0f);
    without.npc->SetCurrentTarget(target.get());
    EXPECT_FALSE(without.npc->CanAttackMeleeFromJump(false)) << "no leap without its state";

    // Round the corner of an L-shaped corridor there is no straight run: the refusal is traced.
    navfile::SNavMesh l = navfile::SampleLCorridor();
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(l);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone corridor(2);
    corridor.SetNavMesh(std::move(mesh));
    target->SetPosition(vector3df(250, 290, 0));
    target->m_zone = &corridor;
    s.object.m_zone = &corridor;
    s.object.SetPosition(vector3df(20, 50, 0));
    s.npc->SetJumpAttackDistance(500.0f);
    vantry::test::SInstalledLogger log;
    EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(false));
    EXPECT_EQ(std::vector<std::string>{"Did not find straight line to jump "}, log.Logger.Lines);
    // The corridor goes before the bodies do: they leave the strip's zone, which outlives them.
    target->m_zone = zone.get();
    s.object.m_zone = zone.get();
}

// A throwing key that comes after the soldier died throws nothing: the grenade stays in the hand
// and the count stays.
TEST(NPCSpecial, ADeadHandThrowsNoGrenade)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SNPC s({SpecialState("Idle"), SpecialState("AttackIdle")});
    s.config.m_grenades = 3;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CGameObject grenade(40);
    s.npc->PrepareGrenade(&grenade);
    s.object.SetDead(true);
    s.npc->ThrowGrenade();
    EXPECT_EQ(3, s.npc->GetGrenadesLeft());
    EXPECT_EQ(&grenade, s.npc->GetPreparedGrenade());
    s.npc->ReInit();
}

// The kamikaze's blast is centred on its model's node, where the body is drawn, and the blast
// kills it with a plain blow (type 0, no attacker): its ordinary death plays, not the death of
// a body thrown by an explosion.
TEST(NPCSpecial, AKamikazeBlowsUpAtItsModelAndDiesAPlainDeath)
{
    GlobalEventManager bus;
    SExplosions recv;
    bus.attach(EvGrenadeExplode::TYPE, &recv);
    bus.UpdateEvents(0);
    CLevel level;
    CContainerState death = NPCState("Death", 31);
    death.m_filterMask = 1;
    CContainerState blown = NPCState("DeathBlown", 31);
    blown.m_filterMask = 4;
    SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), death, blown}, vector3df(10, 20, 30), false, true);
    auto* root = new vantry::scene::CEmptySceneNode(1);
    s.object.SetSceneNode(root);
    s.Init();
    root->setPosition(vector3df(15, 25, 130));
    root->updateAbsolutePosition(false);
    s.npc->Detonate();
    bus.UpdateEvents(0);
    ASSERT_EQ(1u, recv.list.size());
    EXPECT_EQ(vector3df(15, 25, 130), recv.list[0].m_centre);
    EXPECT_TRUE(s.object.IsDead());
    EXPECT_EQ(s.State("Death"), s.Slot0());
}

// The teleport's destination is a marked waypoint that no other soldier stands on and from which
// a standing soldier has a line of fire to the target's head: a squad mate low between (150
// high) leaves that line over its head. Among the good ones the draw picks. The body's ignored
// nodes are hidden for the teleport and shown again at its end.
TEST(NPCSpecial, ATeleportGoesToASafeWaypointWithALineOfFireAndHidesTheIgnoredNodes)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    std::vector<CWayPointObject*> points;
    for (const float x : {600.0f, 800.0f, 900.0f}) {
        auto* w = new CWayPointObject(&zone);
        w->m_id = static_cast<int>(points.size()) + 1;
        w->m_position[0] = x;
        w->m_pointFlags[4] = true;
        w->m_enabled = true;
        zone.AddWayPoint(w);
        points.push_back(w);
    }
    SSpecialNPC s(vector3df(1000, 0, 0));
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* strap = new vantry::scene::CEmptySceneNode(2);
    strap->setName("strap");
    root->addChild(strap);
    strap->drop();
    s.object.SetSceneNode(root);
    s.object.SetIgnoredNodes({"strap"});
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ai->RegisterEnemy(&s.object);
    auto mate = MakeActor(21, 300, 0, 0, s.object.m_team, 20.0f);
    mate->m_bodyHeight = 150.0f;
    ai->RegisterEnemy(mate.get());
    auto sentry = MakeActor(22, 900, 0, 0, 3, 20.0f);  // stands on waypoint 3
    sentry->m_bodyHeight = 180.0f;
    ai->RegisterEnemy(sentry.get());
    auto drawing = [](int want) {
        for (unsigned seed = 1;; ++seed) {
            g_nRandomSeed = seed;
            if (random(2) == want) {
                g_nRandomSeed = seed;
                return;
            }
        }
    };
    for (const int pick : {0, 1}) {
        SCOPED_TRACE(pick);
        s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
        drawing(pick);
        ASSERT_TRUE(s.npc->TryToTeleport());
        ASSERT_TRUE(s.npc->IsTeleporting());
        EXPECT_TRUE(s.npc->HideFromThreats()) << "while it teleports the brain leaves it alone";
        EXPECT_EQ(points[static_cast<size_t>(pick)], s.npc->GetTeleportWaypoint());
        EXPECT_FALSE(strap->isVisible());
        for (int i = 0; i < 10 && s.npc->IsTeleporting(); ++i)
            s.npc->UpdateTeleport(500);
        ASSERT_FALSE(s.npc->IsTeleporting());
        EXPECT_FLOAT_EQ(points[static_cast<size_t>(pick)]->m_position[0], s.object.GetPosition().X);
        EXPECT_TRUE(strap->isVisible());
        s.object.SetPosition(vector3df(1000, 0, 0));
    }
    // A ranged soldier that takes no covers hides by teleporting, out of the brain's hiding step.
    s.brain->MutableRecord()->m_hasRangeAttack = true;
    s.brain->MutableRecord()->m_useCoversForAttack = false;
    s.brain->MutableRecord()->m_useTeleport = true;
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    drawing(0);
    EXPECT_TRUE(s.npc->HideFromThreats());
    EXPECT_TRUE(s.npc->IsTeleporting()) << "hiding did not teleport";
    for (int i = 0; i < 10 && s.npc->IsTeleporting(); ++i)
        s.npc->UpdateTeleport(500);
    s.object.SetPosition(vector3df(1000, 0, 0));
    // Only the waypoint the sentry stands on is left: no teleport.
    points[0]->m_enabled = points[1]->m_enabled = false;
    s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
    EXPECT_FALSE(s.npc->TryToTeleport());
    ai->UnregisterEnemy(sentry.get());
    ai->UnregisterEnemy(mate.get());
    ai->UnregisterEnemy(&s.object);
}

// ---------------------------------------------------------------- leaving and keeping a cover

// A soldier that must leave a vaultable cover vaults out of it also when it has lost its target:
// the vault goes over the cover, against its normal, and needs no target to aim at.
TEST(NPCRolls, WithoutATargetTheMotionsEndStillVaultsOutOfAStaleVaultableCover)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    auto target = MakeActor(1, 0, -1000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    s.npc->SetCurrentTarget(nullptr);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER, -1);
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_EQ(s.State("Vault"), s.npc->GetRollState());
    EXPECT_EQ(nullptr, s.npc->GetReservedCover());
    EXPECT_EQ(&cover, s.npc->GetPreviousCover());
    const float yaw = s.object.GetRotation().Z * 0.017453292f;
    EXPECT_NEAR(-1.0f, std::cos(yaw), 1e-3f) << "over the cover, against its normal";
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// A step out of a tall cover to shoot takes the soldier out of it: it no longer counts as in
// cover (so the cover's judgement and the crouch behind a low cover stop) until a roll ends on
// the cover again.
TEST(NPCRolls, AStepOutOfTheCoverLeavesItUntilTheWayBackEndsOnIt)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    auto target = MakeActor(1, 0, -1000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::ResetGlobalRollTimers();
    g_nRandomSeed = 1;
    s.npc->CanExitCoverForAttack(false);
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_FALSE(s.npc->IsInCover());
    EXPECT_EQ(&cover, s.npc->GetReservedCover()) << "the cover stays its own for the way back";
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of its reserved cover, the hiding step heads back to it only when no move has just ended
// (the motion timer has run out) or when the soldier stepped out of that cover to shoot; a
// soldier whose move has just ended elsewhere stays and keeps the cover reserved.
TEST(NPCRolls, OutOfItsCoverTheHidingStepHeadsBackOnlyAfterTheMotionWaitOrAStepOut)
{
    CLevel level;
    const struct
    {
        const char* what;
        int motionTimer;
        bool steppedOut;
        bool headsBack;
    } cases[] = {
        {"move just ended, no step out", 1000, false, false},
        {"motion wait over", -1, false, true},
        {"move just ended after a step out", 1000, true, true},
    };
    for (const auto& c : cases) {
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);
        cover.m_position = vector3df(-300, 0, 0);
        auto target = MakeActor(1, 0, -1000, 0, 1);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        if (c.steppedOut) {
            s.object.SetPosition(cover.m_position);
            s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
            CNPCComponent::ResetGlobalRollTimers();
            g_nRandomSeed = 1;
            s.npc->CanExitCoverForAttack(false);
            ASSERT_GE(s.npc->GetCoverRollState(), 0) << c.what;
            s.npc->StopMotion();
            s.npc->SetMotion(CNPCComponent::MOTION_STAND);
            s.object.SetPosition(vector3df(0, 0, 0));
        }
        CNPCComponent::ResetGlobalRollTimers();
        s.npc->SetTimer(CNPCComponent::T_MOTION, c.motionTimer);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
        s.npc->SetTimer(CNPCComponent::T_ROLL, 1000);
        ASSERT_FALSE(s.npc->IsInCover()) << c.what;
        EXPECT_EQ(c.headsBack, s.npc->HideFromThreats()) << c.what;
        EXPECT_EQ(&cover, s.npc->GetReservedCover()) << c.what;
        if (c.steppedOut) {
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what << ": rolls back in";
        }
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of cover, a ranged soldier that does not use covers but teleports hides by teleporting to a
// firing waypoint; one that uses covers looks for a cover instead.
TEST(NPCSpecial, OutOfCoverATeleporterWithoutCoversHidesByTeleporting)
{
    for (const bool usesCovers : {false, true}) {
        SCOPED_TRACE(usesCovers);
        CLevel level;
        CZone zone(3);
        auto target = MakeActor(1, 0, 0, 0, 1);
        target->m_bodyHeight = 180.0f;
        target->m_zone = &zone;
        auto* w = new CWayPointObject(&zone);
        w->m_id = 1;
        w->m_position[0] = 600.0f;
        w->m_pointFlags[4] = true;
        w->m_enabled = true;
        zone.AddWayPoint(w);
        SSpecialNPC s(vector3df(1000, 0, 0));
        s.brain->MutableRecord()->m_hasRangeAttack = true;
        s.brain->MutableRecord()->m_useTeleport = true;
        s.brain->MutableRecord()->m_useCoversForAttack = usesCovers;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
        s.npc->SetTimer(CNPCComponent::T_MOTION, 1000);
        EXPECT_EQ(!usesCovers, s.npc->HideFromThreats());
        EXPECT_EQ(!usesCovers, s.npc->IsTeleporting());
        if (!usesCovers) {
            EXPECT_EQ(w, s.npc->GetTeleportWaypoint());
        }
    }
}

// Hurt, a melee soldier at rest ends its wait between runs to a melee place: its next hiding step
// looks for a place beside its target at once.
TEST(NPCSpecial, HurtAMeleeSoldierAtRestLooksForAMeleePlaceAtOnce)
{
    CLevel level;
    auto target = MakeActor(1, 500, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0));
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_RUN_IN_MELEE, 100000);
    s.npc->NeedReposition();
    EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_RUN_IN_MELEE), 0);
    s.npc->HideFromThreats();
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_RUN_IN_MELEE), 0) << "the melee place search ran and restarted its wait";
    EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_RUN_IN_MELEE), 100000);
}

// A soldier that leaves its cover to take another and finds none stands where it is, and the
// cover it left may be chosen again (it is no longer passed over as the one just left).
TEST(NPCRolls, FindingNoOtherCoverTheSoldierMayTakeTheOneItLeftAgain)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    auto target = MakeActor(1, 0, -1000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER, -1);
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
    s.npc->Update(50);  // the cover's time is over: off to another
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    ASSERT_EQ(&cover, s.npc->GetPreviousCover());
    s.npc->Update(50);  // no other cover
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(nullptr, s.npc->GetPreviousCover());
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// Near its target, the hiding step's side roll is tried (and its wait restarted) only by a free
// standing soldier: a crouched one or one in the middle of an attack keeps the roll's wait run
// out, so it may roll as soon as it stands or its attack ends.
TEST(NPCRolls, NearTheTargetOnlyAFreeStandingSoldierUsesUpItsRollWait)
{
    CLevel level;
    const struct
    {
        const char* what;
        bool crouched;
        bool attacking;
        bool rollWaitRestarted;
    } cases[] = {
        {"standing, free", false, false, true},
        {"crouched", true, false, false},
        {"attacking", false, true, false},
    };
    for (const auto& c : cases) {
        auto target = MakeActor(1, 500, 0, 0, 1);
        std::vector<CContainerState> states = RollStates();
        states.push_back(NPCState("GetDown", 6));
        SNPC s(states, vector3df(0, 0, 0), true);
        s.brain->MutableRecord()->m_useCoversForAttack = false;
        s.record.m_preferredRange = 1000.0f;
        s.record.m_rollChance = 0;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
        if (c.crouched) {
            s.npc->GetDown();
            s.npc->Update(50);
            s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
            s.npc->Update(50);
            ASSERT_TRUE(s.npc->IsCrouched()) << c.what;
        }
        if (c.attacking)
            s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        EXPECT_FALSE(s.npc->HideFromThreats()) << c.what;
        EXPECT_EQ(c.rollWaitRestarted, s.npc->GetTimer(CNPCComponent::T_ROLL) >= 0) << c.what;
    }
}

// A soldier that went down behind a low cover and then ran crouched into a tall one stands up
// when it steps out of that cover to shoot.
TEST(NPCRolls, ARollEndsStandingAlsoWhenItStartedCrouched)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    auto target = MakeActor(1, 0, -1000, 0, 1);
    std::vector<CContainerState> states = RollStates();
    states.push_back(NPCState("GetDown", 6));
    SNPC s(states, vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
    s.npc->GetDown();
    s.npc->Update(50);
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsCrouched());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::ResetGlobalRollTimers();
    g_nRandomSeed = 1;
    s.npc->CanExitCoverForAttack(false);
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
    s.npc->Update(50);  // the step out plays
    s.object.SetPosition(vector3df(-120, 0, 0));
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);  // and ends
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_FALSE(s.npc->IsCrouched());
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// A soldier that attacks from its cover does not judge the cover again at a motion's end: it
// keeps a cover whose time is over until its attack ends, and the judgement stays due.
TEST(NPCRolls, AnAttackingSoldierKeepsItsCoverAtAMotionsEnd)
{
    CLevel level;
    for (const bool attacking : {false, true}) {
        SCOPED_TRACE(attacking ? "attacking" : "free");
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);  // the target lies beyond it, at -y
        auto target = MakeActor(1, 0, -1000, 0, 1);
        std::vector<CContainerState> states = RollStates();
        states.push_back(NPCState("Attack"));
        SNPC s(states, vector3df(0, 0, 0), true);
        s.record.m_rangedAttackChance = 100;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        RollIntoCover(s, cover);
        ASSERT_TRUE(s.npc->IsInCover());
        if (attacking) {
            ASSERT_TRUE(s.npc->ChooseAttack());
            s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
        }
        s.npc->SetTimer(CNPCComponent::T_IN_COVER, -1);  // its time in cover is over
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
        s.npc->Update(50);
        if (attacking) {
            EXPECT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction());
            EXPECT_TRUE(s.npc->IsInCover());
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_EQ(&cover, s.npc->GetReservedCover());
            EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_EVAL_COVER), 0);
        } else {
            EXPECT_FALSE(s.npc->IsInCover());
            EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
        }
        s.npc->SetAction(CNPCComponent::ACTION_NONE);
        s.npc->LeaveCurrentCover();
    }
}

// A defender that sets off for one of its covers at a motion's end has already chosen it: the
// next frame runs on towards it and does not search again, so a cover list that has emptied in
// between does not stop it.
TEST(NPCBody, ADefenderSettingOffForItsCoverDoesNotSearchAgain)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(7)));
    zone->SetNavMesh(StripNavMesh());
    CGameObject crate(40);
    crate.m_zone = zone;
    zone->AddObject(&crate);
    zone->UpdateAddRemoveLists();
    CCoverPoint free(&crate);
    free.m_position = vector3df(700, 50, 0);
    static std::vector<CCoverPoint*> covers;
    covers = {&free};
    CNPCComponent::SetCoverSource([](CZone*) { return &covers; });

    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run")}, vector3df(100, 50, 0), true);
    s.object.m_zone = zone;
    s.Init();
    IC_Event_Script_Event e;
    e.name = "defense";
    SScriptEventValue v;
    v.number = 40;
    e.values.push_back(v);
    s.npc->OnScriptEvent(e);
    ASSERT_EQ(CNPCComponent::GOAL_DEFEND, s.npc->GetGoalKind());
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone;
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    ASSERT_EQ(&free, s.npc->GetReservedCover());

    covers.clear();  // no cover is offered any more
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    EXPECT_EQ(&free, s.npc->GetReservedCover());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode()) << "it runs on";

    s.object.OnEvent(12, nullptr);
    CNPCComponent::SetCoverSource(nullptr);
    zone->ForgetObject(&crate);
}

// A run along a chain whose next leg cannot be walked (its waypoint lies in a zone without a
// walking mesh) ends at the waypoint reached, and the run is over: the brain does not send the
// soldier after the unreachable waypoint again.
TEST(NPCBody, ARunWhoseNextLegCannotBeWalkedEndsAtTheWaypointReached)
{
    SNPCWaypointArena arena;
    CZone noMesh{2};
    arena.level.GetZonesManager()->FindWayPoint(2)->m_zone = &noMesh;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(100, 50, 0));
    s.object.m_zone = &arena.zone;
    s.Init();
    s.motion->SetSpeed(1000.0f);
    s.npc->Update(50);  // the motion timer runs out
    arena.Send(s.npc, "run", {1, 1});  // the chain 1 -> 2 -> 3
    s.npc->TryToAchiveGoal();
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    for (int i = 0; i < 100 && s.npc->GetMotion() != CNPCComponent::MOTION_STAND; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_NEAR(300.0f, s.object.GetPosition().X, 1.0f);
    EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind());
    EXPECT_TRUE(s.npc->IsMotionDone());
}

// A kamikaze in reach of its target blows up at its update, unless its motion end sets off a
// dodge: the dodge has begun, and it does not blow up in that same update.
TEST(NPCSpecial, AKamikazeWhoseMotionEndStartsADodgeDoesNotBlowUpInThatUpdate)
{
    for (const bool dodges : {false, true}) {
        SCOPED_TRACE(dodges ? "dodges" : "no dodge");
        GlobalEventManager bus;
        SExplosions recv;
        bus.attach(EvGrenadeExplode::TYPE, &recv);
        bus.UpdateEvents(0);
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();  // y 0..100
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1000, 250, 0, 1, 30.0f);  // straight ahead (+y), in reach
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               vector3df(1000, 50, 0), true, true);
        s.object.m_zone = zone.get();
        s.record.m_meleeAngle = 90.0f;
        s.record.m_detonateDamage = 90;
        s.record.m_detonateRadius = 400;
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rollChance = dodges ? 100 : 0;
        s.record.m_lineOfFireChance = 0;
        s.Init();
        s.brain->MutableRecord()->m_hasKamikaze = true;
        s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        npctest::SeenEntry(s.awareness, target.get());
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        s.npc->Update(50);
        EXPECT_EQ(dodges ? CNPCComponent::MOTION_ROLL : CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        EXPECT_EQ(!dodges, s.object.IsDead());
        bus.UpdateEvents(0);
        EXPECT_EQ(dodges ? 0u : 1u, recv.list.size());
        CNPCComponent::ResetGlobalRollTimers();
    }
}

// A move in position sets off keeping its target in sight when it was sent so: a tactical
// soldier off to a firing position faces its target by its gait as it goes, while one sent on a
// run (which keeps nothing in sight) runs for it, the run's animation owning the facing.
TEST(NPCBody, AMoveInPositionSetsOffFacingItsTargetOnlyWhenSentToKeepItInSight)
{
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "a run" : "a firing position");
        SNPCWaypointArena arena;
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = &arena.zone;
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("NearForward", 3, 3), NPCState("Run"),
                NPCState("RunCover"), NPCState("RunCoverFast")},
               vector3df(500, 50, 0), true);
        s.object.m_zone = &arena.zone;
        s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
        s.record.m_preferredRange = 2000.0f;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        if (run) {
            s.npc->Update(50);  // the motion timer runs out
            arena.Send(s.npc, "run", {4});  // waypoint 4, at x 1500
            s.npc->TryToAchiveGoal();
        } else {
            ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
        }
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
        s.npc->Update(50);  // sets off
        ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
        if (run) {
            EXPECT_TRUE(s.Slot0() == s.State("RunCover") || s.Slot0() == s.State("RunCoverFast"));
            EXPECT_TRUE(s.npc->AnimationOwnsFacing());
        } else {
            EXPECT_NE(s.State("RunCover"), s.Slot0());
            EXPECT_NE(s.State("RunCoverFast"), s.Slot0());
            EXPECT_FALSE(s.npc->AnimationOwnsFacing());
        }
    }
}

// Hurt on a run, a tactical soldier keeps its target in sight for 3000 ms and may fire as it
// runs; once that time is over it stops its attack and runs on.
TEST(NPCBody, OnARunTheTimeToKeepTheTargetInSightEndsTheAttack)
{
    SNPCWaypointArena arena;
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_zone = &arena.zone;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Attack"), NPCState("Run"), NPCState("RunCover"),
            NPCState("RunCoverFast")},
           vector3df(100, 50, 0), true);
    s.object.m_zone = &arena.zone;
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.record.m_rangedAttackChance = 100;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->Update(50);  // the motion timer runs out
    arena.Send(s.npc, "run", {4});  // waypoint 4, at x 1500
    s.npc->TryToAchiveGoal();
    s.npc->Update(50);  // sets off
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    s.npc->NeedReposition();  // hurt on the way
    ASSERT_TRUE(s.npc->IsKeepingTargetInSight());
    ASSERT_TRUE(s.npc->ChooseAttack());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    for (auto t : {CNPCComponent::T_MOVE_IN_POSITION, CNPCComponent::T_CHECK_MELEE})
        s.npc->SetTimer(t, 100000);
    s.npc->Update(2900);
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction());
    s.npc->Update(200);  // the 3000 ms run out at the end of this update
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->IsKeepingTargetInSight());
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
}

// A tactical kamikaze that turns on its way after its moving target runs at it for cover, the
// run's animation owning the facing, and no longer keeps the target in sight (a firing position
// chosen on the way had it keep it): the next updates run on the same way.
TEST(NPCSpecial, AKamikazeTurningAfterItsTargetRunsAtItWithoutFacingIt)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCover"), NPCState("RunCoverFast")},
           vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.Init();
    s.brain->MutableRecord()->m_hasKamikaze = true;
    s.npc->SetCurrentTarget(target.get());
    npctest::SeenEntry(s.awareness, target.get());
    ASSERT_TRUE(s.npc->CheckMeleePositionToAttack(false));
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    s.npc->Update(50);
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    s.npc->SetKeepTargetInSight(true);  // as a firing position chosen on the way does
    s.npc->SetTimer(CNPCComponent::T_MOVE_IN_POSITION, 100000);
    target->SetPosition(vector3df(1300, 50, 0));
    s.npc->SetTimer(CNPCComponent::T_CHECK_MELEE, -1);
    s.npc->Update(50);
    EXPECT_EQ(vector3df(1300, 50, 0), s.npc->GetMotionDestination());
    EXPECT_FALSE(s.npc->IsKeepingTargetInSight());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(s.Slot0() == s.State("RunCover") || s.Slot0() == s.State("RunCoverFast")) << i;
        EXPECT_TRUE(s.npc->AnimationOwnsFacing()) << i;
        s.npc->Update(50);
    }
}

// With an action layer of its own, a soldier that starts to fall takes its upper body to the
// idle attack state, whatever it played there before (here an attack).
TEST(NPCBody, AFallingSoldierWithAnActionLayerHoldsItsWeaponIdle)
{
    SNPCWaypointArena arena;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Attack"), NPCState("Fall", 21, 3)},
           vector3df(300, 50, 400));
    s.object.m_zone = &arena.zone;
    CComponentAnimated animationRecord;
    animationRecord.m_mixLayers = true;
    auto* animation = new CAnimationComponent(&s.object);
    s.object.AddComponent(animation);
    animation->Load(animationRecord);
    animation->SetClips({});
    s.record.m_fallAcceleration = 1000.0f;
    s.Init();
    ASSERT_TRUE(animation->HasMixer());
    s.states->SetStateOnSlot(1, s.State("Attack"), 1, false);
    arena.Send(s.npc, "fall", {1, 2000});
    ASSERT_EQ(CNPCComponent::MOTION_FALL_TO_GOAL, s.npc->GetMotion());
    s.npc->Update(50);
    EXPECT_EQ(s.State("Fall"), s.Slot0());
    EXPECT_EQ(s.State("AttackIdle"), s.states->GetCurrentStateIdxOnSlot(1));
}

// With an action layer of its own, a tactical soldier going to a firing position with its target
// in sight plays the idle attack state on that layer at every update, from the start again while
// it plays it already (its play count and its sounds start afresh), and leaves another state
// (here an attack) playing there.
TEST(NPCBody, GoingToAFiringPositionTheActionLayerReplaysTheIdleAttackState)
{
    SNPCWaypointArena arena;
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = &arena.zone;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Attack"), NPCState("Run"), NPCState("RunCover"),
            NPCState("RunCoverFast")},
           vector3df(500, 50, 0), true);
    s.object.m_zone = &arena.zone;
    CComponentAnimated animationRecord;
    animationRecord.m_mixLayers = true;
    auto* animation = new CAnimationComponent(&s.object);
    s.object.AddComponent(animation);
    animation->Load(animationRecord);
    animation->SetClips({});
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.record.m_preferredRange = 2000.0f;
    s.record.m_lineOfFireOffsetScale = 1.0f;
    CContainerPattern nearer;
    nearer.m_factor = -1.0f;
    s.record.m_lineOfFirePatterns.push_back(nearer);
    s.Init();
    ASSERT_TRUE(animation->HasMixer());
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    ASSERT_TRUE(s.npc->IsKeepingTargetInSight());
    for (auto t : {CNPCComponent::T_MOVE_IN_POSITION, CNPCComponent::T_CHECK_MELEE})
        s.npc->SetTimer(t, 100000);
    s.npc->Update(50);  // sets off
    ASSERT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    // The idle attack state plays on the action layer, entered from another one.
    s.states->SetStateOnSlot(1, s.State("Attack"), 1, false);
    s.states->SetStateOnSlot(1, s.State("AttackIdle"), 1, false);
    ASSERT_EQ(s.State("Attack"), s.states->GetOldStateIdxOnSlot(1));
    s.npc->Update(50);
    EXPECT_EQ(s.State("AttackIdle"), s.states->GetCurrentStateIdxOnSlot(1));
    EXPECT_EQ(s.State("AttackIdle"), s.states->GetOldStateIdxOnSlot(1)) << "played from the start again";
    // Another state on the layer plays on.
    s.states->SetStateOnSlot(1, s.State("Attack"), 1, false);
    s.npc->Update(50);
    EXPECT_EQ(s.State("Attack"), s.states->GetCurrentStateIdxOnSlot(1));
}

// The turn of the neck and of the clavicles is taken in the frame of the upper spine and of the
// neck as those were just turned: with upper bones turned well away from the spine, a frame that
// skipped one of them would turn the neck or the clavicles about another axis.
TEST(NPCRolls, TheNeckAndClaviclesTurnInTheFrameOfTheTurnedUpperSpineAndNeck)
{
    using vantry::core::quaternion;
    const char* names[6] = {"Bip01", "Bip01_Spine", "Bip01_Spine1", "Bip01_Neck", "Bip01_L_Clavicle", "Bip01_R_Clavicle"};
    CLevel level;
    auto target = MakeActor(1, 400, 1000, 900, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    const quaternion before[] = {quaternion(0.3f, 0.2f, 0.5f), quaternion(0.1f, 0.0f, 0.2f),
                                 quaternion(0.0f, 1.2f, 0.4f), quaternion(0.0f, 0.3f, 1.3f),
                                 quaternion(0.3f, 0.0f, 0.0f), quaternion(0.0f, 0.0f, 0.4f)};
    auto* root = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::ISceneNode* bones[6] = {};
    vantry::scene::ISceneNode* parent = root;
    for (int i = 0; i < 6; ++i) {
        auto* bone = new vantry::scene::CEmptySceneNode(10 + i);
        bone->setName(names[i]);
        bone->setRotation(before[i]);
        (i == 5 ? bones[3] : parent)->addChild(bone);
        bone->drop();
        bones[i] = bone;
        parent = bone;
    }
    s.object.SetSceneNode(root);
    s.npc->SetCurrentTarget(target.get());
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTorsoRequested());
    const CNPCComponent::STorsoAngles a = s.npc->GetLastTorsoAngles();
    ASSERT_GT(std::fabs(a.pitch), 1.0f);
    const float rad = 0.017453292f;
    const quaternion q1(0.4f * a.pitch * rad, 0.0f, a.yaw * rad);
    const quaternion q2(0.2f * a.pitch * rad, 0.0f, 0.0f);
    const quaternion frame1 = Hamilton(TurnedIn(before[1], before[0], q1), before[0]);
    const quaternion frame2 = Hamilton(TurnedIn(before[2], frame1, q2), frame1);
    const quaternion neck = TurnedIn(before[3], frame2, q2);
    const quaternion frame3 = Hamilton(neck, frame2);
    // The angle between the expected and the found turn, in radians; a skipped frame is off by
    // several degrees here.
    auto off = [](const quaternion& x, const quaternion& y) {
        return 2.0f * std::acos(std::min(1.0f, std::fabs(x.dotProduct(y))));
    };
    EXPECT_LT(off(neck, bones[3]->getRotation()), 0.002f) << "neck";
    EXPECT_LT(off(TurnedIn(before[4], frame3, q2), bones[4]->getRotation()), 0.002f) << "left clavicle";
    EXPECT_LT(off(TurnedIn(before[5], frame3, q2), bones[5]->getRotation()), 0.002f) << "right clavicle";
    s.object.SetSceneNode(nullptr);
    root->drop();
}

// A soldier that took its firing position by the high line follows the target's head with its
// weapon too, not its chest: the brain gives the target again each update, and the locked beam
// then ends at the full height.
TEST(NPCWeapon, AimingHighTheWeaponTracksTheHead)
{
    SLaserRifleSoldier f(712, [](CComponentNPCWeapon& rifle) {
        rifle.m_laserTrackDivisor = 1.0f;  // locked at once
        rifle.m_laserMinDistance = 100.0f;
    });
    std::unique_ptr<CZone> zone = StripZone();
    SNPC& s = f.s;
    s.object.m_zone = zone.get();
    s.Init();
    s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    f.root->updateAbsolutePosition(true);
    CGameObject* weaponObject = s.npc->GetRightWeapon();
    ASSERT_NE(nullptr, weaponObject);
    auto* weapon = static_cast<CNPCWeaponComponent*>(weaponObject->GetComponent(CNPCWeaponComponent::TYPE));
    ASSERT_NE(nullptr, weapon);
    CLaserRaySceneNode* beam = weapon->GetLaserNode();
    ASSERT_NE(nullptr, beam);
    s.npc->SetCurrentTarget(f.player.get());  // at (0, 800, 0), 180 tall
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    ASSERT_TRUE(s.npc->IsAimingHigh());
    s.npc->SetCurrentTarget(f.player.get());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    weaponObject->Update(250);
    ASSERT_TRUE(weapon->IsLocked());
    f.root->updateAbsolutePosition(true);
    beam->UpdateGeometry(vector3df(0, 0, 1000));
    EXPECT_NEAR(180.0f - 120.0f, beam->GetEnd().Z, 5.5f) << "the head, from the hand";
    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    s.object.m_zone = nullptr;  // the strip goes before the soldier
}

// Attacking from its cover, the soldier's motion end leaves the cover unjudged, though its time
// in cover is over: the cover is judged once the attack has ended.
TEST(NPCRolls, WhileAttackingFromItsCoverTheMotionsEndDoesNotJudgeTheCover)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    auto target = MakeActor(1, 0, -1000, 0, 1);
    std::vector<CContainerState> states = RollStates();
    states.push_back(NPCState("GetDown", 6));
    states.push_back(NPCState("Attack"));
    SNPC s(states, vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER, -1);
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
    s.record.m_rangedAttackChance = 100;
    SeedForDraw(0);
    ASSERT_TRUE(s.npc->ChooseAttack());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction());
    EXPECT_TRUE(s.npc->IsInCover());
    EXPECT_EQ(&cover, s.npc->GetReservedCover());
    EXPECT_LT(s.npc->GetTimer(CNPCComponent::T_EVAL_COVER), 0) << "judged during the attack";
    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->IsInCover()) << "judged once the attack ended";
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// A leap whose attack state was never chosen, or whose target is gone before its first update,
// ends at once, standing and done; a leap that starts puts the action away while it plays.
TEST(NPCSpecial, AJumpAttackWithoutItsStateOrTargetEndsAtOnce)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 900, 50, 0, 1);
    target->m_zone = zone.get();
    for (const char* what : {"no state chosen", "target gone", "leaps"}) {
        SNPC s({SpecialState("Idle"), SpecialState("AttackIdle"), SpecialState("AttackMeleeFromJump")},
               vector3df(500, 50, 0), false, true);
        *s.brain->MutableRecord() = CComponentAI();
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetJumpAttackDistance(600.0f);
        s.npc->SetCurrentTarget(target.get());
        const bool chosen = std::strcmp(what, "no state chosen") != 0;
        if (chosen) {
            ASSERT_TRUE(s.npc->ChooseAttack()) << what;
            s.npc->Attack();
        } else {
            ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_JUMP_ATTACK)) << what;
        }
        s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
        if (std::strcmp(what, "target gone") == 0)
            s.npc->SetCurrentTarget(nullptr);
        const vector3df way = s.npc->GetJumpDirection();
        s.npc->Update(50);
        if (std::strcmp(what, "leaps") == 0) {
            EXPECT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion()) << what;
            EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << what;
            EXPECT_TRUE(s.npc->IsMotionDone()) << what;
            EXPECT_EQ(way, s.npc->GetJumpDirection()) << what << ": no leap was aimed";
        }
    }
}

// A side roll is not made by a crouched soldier, nor onto a spot another soldier of the level
// stands on: the soldier stays where it is. A target in no zone leaves the roll to the soldier's
// own mesh.
TEST(NPCRolls, NoSideRollCrouchedOrOntoAnotherSoldier)
{
    GlobalEventManager bus;
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100
    CComponentAIController controllerRecord;
    CAIController controller(&controllerRecord);
    // The left roll of 100 from (500, 0) towards a target at (1500, 0) lands near (510, 100).
    auto other = MakeActor(9, 510, 100, 0, 2, 30.0f);
    struct Case { const char* what; bool crouched; bool blocked; bool rolls; bool targetInAZone = true; };
    const Case cases[] = {
        {"standing, free", false, false, true},
        {"target in no zone: the soldier's own mesh serves", false, false, true, false},
        {"crouched", true, false, false},
        {"another soldier at the landing", false, true, false},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, 0, 0, 1);
        if (c.targetInAZone)
            target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2),
                NPCState("GetDown", 6)},
               vector3df(500, 0, 0), true);
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        if (c.blocked)
            controller.RegisterEnemy(other.get());
        if (c.crouched) {
            s.npc->GetDown();
            s.npc->Update(50);
            s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
            s.npc->Update(50);
            ASSERT_TRUE(s.npc->IsCrouched()) << c.what;
            CNPCComponent::ResetGlobalRollTimers();
        }
        EXPECT_EQ(c.rolls, s.npc->CheckLeftRoll()) << c.what;
        EXPECT_EQ(c.rolls ? CNPCComponent::MOTION_ROLL : CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
        if (c.blocked)
            controller.UnregisterEnemy(other.get());
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Stepping out of its cover to attack, the soldier is no longer in it: the cover stays reserved
// for the way back, but the motion's end does not judge a cover the soldier is out of.
TEST(NPCRolls, AStepOutOfCoverLeavesTheCoverReservedButTheSoldierOutOfIt)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    auto target = MakeActor(1, -100, -1000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    CNPCComponent::SetGlobalRollTimer(-1);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_FALSE(s.npc->IsInCover());
    EXPECT_EQ(&cover, s.npc->GetReservedCover());
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

// A vault over the cover after the roll back into it goes forward, over the cover towards the
// target, not to the side the roll went.
TEST(NPCRolls, AVaultAfterTheRollBackIntoCoverGoesForward)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);  // the target lies beyond it, at -y
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    auto target = MakeActor(1, 0, -1000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    RollIntoCover(s, cover);
    ASSERT_TRUE(s.npc->IsInCover());
    ASSERT_NE(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode()) << "the roll back went to a side";
    ASSERT_TRUE(s.npc->CheckJumpOverCover());
    EXPECT_EQ(s.State("Vault"), s.npc->GetRollState());
    EXPECT_EQ(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode());
    EXPECT_NEAR(-1.0f, s.object.m_axisY.Y, 1e-3f) << "it faces over the cover";
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}
