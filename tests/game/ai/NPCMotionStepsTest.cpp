// The NPC body's motion steps: the gait a move starts with and the one chosen while it runs (near
// and far, strafes, the forward roll over the last stretch), when a goal sends the soldier off, and
// how a walk to a mounted gun ends.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using vantry::core::vector3df;
using namespace npctest;

// Near the target (within the record's near distance) the walk forwards or backwards is the near
// gait; the fast strafe needs a moving body with 200 or more to the next point; a path turned more
// than 67.5 degrees away from the target is walked backwards.
TEST(NPCBody, TheGaitNearTheTargetAndTheFastStrafesNeedTheirConditions)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunBack"),
            NPCState("NearForward", 3, 3), NPCState("NearBackward", 3, 4), NPCState("StrafeRight"),
            NPCState("StrafeRightFast"), NPCState("StrafeLeft"), NPCState("RunCoverFast")});
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.Init();
    s.npc->SetCurrentTarget(target.get());

    struct Case { float nearDistance; float degrees; float length; const char* state; int code; };
    const Case cases[] = {
        {1500.0f, 0.0f, 500.0f, "NearForward", CNPCComponent::DIR_FORWARD},
        {1500.0f, 180.0f, 500.0f, "NearBackward", CNPCComponent::DIR_BACKWARD},
        {500.0f, 0.0f, 500.0f, "Run", CNPCComponent::DIR_FORWARD},
        {500.0f, 180.0f, 500.0f, "RunBack", CNPCComponent::DIR_BACKWARD},
        {500.0f, 170.0f, 500.0f, "RunBack", CNPCComponent::DIR_BACKWARD},  // plays on: the legs are told again
        {500.0f, 112.0f, 500.0f, "StrafeLeft", CNPCComponent::DIR_LEFT},  // 112: still a strafe
        {500.0f, 114.0f, 500.0f, "RunBack", CNPCComponent::DIR_BACKWARD},  // past 112.5: backwards
        {500.0f, -70.0f, 500.0f, "StrafeRightFast", CNPCComponent::DIR_RIGHT},
        {500.0f, -70.0f, 199.0f, "StrafeRight", CNPCComponent::DIR_RIGHT},  // under 200 to go: slow
        {500.0f, -70.0f, 200.0f, "StrafeRightFast", CNPCComponent::DIR_RIGHT},
    };
    for (const Case& c : cases) {
        s.record.m_nearDistance = c.nearDistance;
        const float a = c.degrees * 0.017453292f;
        s.motion->StartFreeMove(vector3df(std::cos(a) * c.length, std::sin(a) * c.length, 0.0f));
        s.npc->FindAndSetBestMotionState(1.0f);
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.degrees << " " << c.length;
        EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.degrees << " " << c.length;
        // The legs are told the way they now walk.
        EXPECT_EQ(c.code, s.motion->GetFlags()) << c.degrees << " " << c.length;
    }
    // A body that stands does not take the fast strafe.
    s.motion->StartFreeMove(vector3df(std::cos(-1.2217305f) * 500.0f, std::sin(-1.2217305f) * 500.0f, 0.0f));
    s.motion->StopMotion();
    s.states->DisableStateSlot(0);
    s.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(s.State("StrafeRight"), s.Slot0());
}

// The forward roll over the last stretch of a path needs the roll state, the level's shared roll
// timer below zero, the next point more than one roll length and less than 200 more ahead, the
// forward gait told to the legs, and no attack under way. It takes the action off, holds the shared
// timer for 500 ms, tells the legs the forward way and, while it plays, keeps slot 0 and the
// facing whatever way the path turns. No roll either while the soldier leaps or stomps.
TEST(NPCBody, TheForwardRollNeedsItsWindowTheSharedTimerAndTheForwardGait)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    const int fwd = CMotionComponent::FLAG_FORWARD;
    struct Case {
        const char* what; float length; int timer; int flags; int action; bool rolls;
        int motion = CNPCComponent::MOTION_STAND;
    };
    const Case cases[] = {
        {"in the window", 150.0f, -1, fwd, CNPCComponent::ACTION_ATTACK_IDLE, true},
        {"forward and a side told", 150.0f, -1, fwd | CMotionComponent::FLAG_LEFT, CNPCComponent::ACTION_NONE, true},
        {"jumping at the target", 150.0f, -1, fwd, CNPCComponent::ACTION_NONE, false, CNPCComponent::MOTION_JUMP_ATTACK},
        {"stomping", 150.0f, -1, fwd, CNPCComponent::ACTION_NONE, false, CNPCComponent::MOTION_STOMP_ATTACK},
        {"just under 200 beyond the roll", 259.0f, -1, fwd, CNPCComponent::ACTION_NONE, true},
        {"one roll length ahead", 60.0f, -1, fwd, CNPCComponent::ACTION_NONE, false},
        {"200 beyond the roll", 260.0f, -1, fwd, CNPCComponent::ACTION_NONE, false},
        {"shared timer at 0", 150.0f, 0, fwd, CNPCComponent::ACTION_NONE, false},
        {"no forward gait told", 150.0f, -1, CMotionComponent::FLAG_LEFT, CNPCComponent::ACTION_NONE, false},
        {"attacking", 150.0f, -1, fwd, CNPCComponent::ACTION_ATTACK, false},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("StrafeLeft"),
                NPCState("RollForward", 24, 3)});
        s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
        s.Init();
        s.npc->SetRollDistances(0.0f, 0.0f, 60.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetAction(c.action);
        if (c.motion != CNPCComponent::MOTION_STAND) {
            ASSERT_TRUE(s.npc->SetMotion(c.motion)) << c.what;
        }
        CNPCComponent::SetGlobalRollTimer(c.timer);
        s.motion->StartFreeMove(vector3df(c.length, 0.0f, 0.0f));
        s.motion->AssertMotionEnabled(c.flags);
        s.npc->FindAndSetBestMotionState(1.0f);
        EXPECT_EQ(c.rolls, s.Slot0() == s.State("RollForward")) << c.what;
        EXPECT_EQ(c.rolls ? 500 : c.timer, CNPCComponent::GetGlobalRollTimer()) << c.what;
        if (c.rolls) {
            EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << c.what;
            EXPECT_EQ(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode()) << c.what;
            EXPECT_EQ(CMotionComponent::FLAG_FORWARD, s.motion->GetFlags()) << c.what << ": the legs are told the roll";
            // The path turns sideways under the roll: the roll keeps slot 0 and the forward code.
            CNPCComponent::SetGlobalRollTimer(-1);
            s.motion->StartFreeMove(vector3df(0.0f, 500.0f, 0.0f));
            s.npc->FindAndSetBestMotionState(1.0f);
            EXPECT_EQ(s.State("RollForward"), s.Slot0()) << c.what;
            EXPECT_EQ(CNPCComponent::DIR_FORWARD, s.npc->GetDirectionCode()) << c.what;
            EXPECT_EQ(-1, CNPCComponent::GetGlobalRollTimer()) << c.what;
            EXPECT_TRUE(s.npc->AnimationOwnsFacing()) << c.what << ": the roll owns the facing";
        }
        CNPCComponent::ResetGlobalRollTimers();
    }
}

// A goal is walked to only from a standing or free motion: a run needs the motion timer run out
// (when standing) and no attack under way, a patrol the same freedom, and a defender, a faller, a
// melee runner or a soldier without a goal is not sent off here. Setting off takes the action off,
// plays the idle state and drops the keep-in-sight flag. A dead soldier's goal is dropped.
TEST(NPCBody, TryToAchiveGoalSetsOffOnlyForARunOrAPatrolThatMayGo)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    struct Case { const char* what; int goal; int motion; int motionTimer; int action; bool goes; };
    const Case cases[] = {
        {"run, standing, timer out", CNPCComponent::GOAL_RUN, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_ATTACK_IDLE, true},
        {"run, standing, timer running", CNPCComponent::GOAL_RUN, CNPCComponent::MOTION_STAND, 500, CNPCComponent::ACTION_NONE, false},
        {"run, strafing", CNPCComponent::GOAL_RUN, CNPCComponent::MOTION_STRAFE, 500, CNPCComponent::ACTION_NONE, true},
        {"run, strafing while attacking", CNPCComponent::GOAL_RUN, CNPCComponent::MOTION_STRAFE, -1, CNPCComponent::ACTION_ATTACK, false},
        {"patrol, standing, timer out", CNPCComponent::GOAL_PATROL, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_NONE, true},
        {"patrol, standing, timer running", CNPCComponent::GOAL_PATROL, CNPCComponent::MOTION_STAND, 500, CNPCComponent::ACTION_NONE, false},
        {"defence", CNPCComponent::GOAL_DEFEND, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_NONE, false},
        {"fall", CNPCComponent::GOAL_FALL, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_NONE, false},
        {"melee place", CNPCComponent::GOAL_REACH_MELEE, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_NONE, false},
        {"no goal", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, CNPCComponent::ACTION_NONE, false},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")});
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetGoalKind(c.goal);
        if (c.motion != CNPCComponent::MOTION_STAND) {
            ASSERT_TRUE(s.npc->SetMotion(c.motion)) << c.what;
        }
        s.npc->SetTimer(CNPCComponent::T_MOTION, c.motionTimer);
        s.npc->SetAction(c.action);
        s.npc->SetKeepTargetInSight(true);
        s.states->SetStateOnSlot(0, s.State("AttackIdle"), 2, false);
        s.npc->TryToAchiveGoal();
        EXPECT_EQ(c.goes ? CNPCComponent::MOTION_MOVE_IN_POSITION : c.motion, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(c.goal, s.npc->GetGoalKind()) << c.what;
        if (c.goes) {
            EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << c.what;
            EXPECT_EQ(s.State("Idle"), s.Slot0()) << c.what;
            EXPECT_FALSE(s.npc->IsKeepingTargetInSight()) << c.what;
        }
    }
    // A dead soldier drops its goal and goes nowhere.
    SNPC dead({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")});
    dead.Init();
    dead.npc->SetGoalKind(CNPCComponent::GOAL_RUN);
    dead.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    dead.object.SetDead(true);
    dead.npc->TryToAchiveGoal();
    EXPECT_EQ(CNPCComponent::GOAL_NONE, dead.npc->GetGoalKind());
    EXPECT_EQ(CNPCComponent::MOTION_STAND, dead.npc->GetMotion());
}

// The gait a move starts with: a patrol walks its patrol (the animation leaves the facing to the
// legs); a soldier without tactics runs (the run's animation owns the facing); a tactical one runs
// for cover when it need not face its target, or chooses by the angle to the target, where "far"
// is the record's distance scaled by the move's range factor.
TEST(NPCBody, AMoveStartsWithTheGaitOfItsGoalAndTactics)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    struct Case { const char* what; bool tactical; int goal; bool faceTarget; float rangeFactor; const char* state; bool owns; };
    const Case cases[] = {
        {"patrol", true, CNPCComponent::GOAL_PATROL, true, 1.0f, "Patrol", false},
        {"no tactics", false, CNPCComponent::GOAL_NONE, true, 1.0f, "Run", true},
        {"not facing the target", true, CNPCComponent::GOAL_NONE, false, 1.0f, "RunCoverFast", true},
        {"facing the target", true, CNPCComponent::GOAL_NONE, true, 1.0f, "Run", false},
        {"facing, far by the range factor", true, CNPCComponent::GOAL_NONE, true, 0.1f, "RunCoverFast", true},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("NearForward", 3, 3), NPCState("Run"),
                NPCState("RunCover"), NPCState("RunCoverFast"), NPCState("Patrol")},
               vector3df(500, 0, 0));
        s.object.m_zone = zone.get();
        s.record.m_runWithoutFacingDistance = 5000.0f;  // 500 with the factor 0.1: the target is far
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetGoalKind(c.goal);
        if (c.goal != CNPCComponent::GOAL_PATROL)
            s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
        ASSERT_TRUE(s.npc->MoveTo(vector3df(900, 0, 0), nullptr, c.faceTarget, c.rangeFactor)) << c.what;
        EXPECT_EQ(vector3df(900, 0, 0), s.npc->GetMotionDestination()) << c.what;
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.what;
        EXPECT_EQ(c.owns, s.npc->AnimationOwnsFacing()) << c.what;
        EXPECT_EQ(CMotionComponent::FLAG_FORWARD, s.motion->GetFlags()) << c.what;
        if (c.goal == CNPCComponent::GOAL_PATROL) {
            EXPECT_EQ(CNPCComponent::ACTION_PATROL, s.npc->GetAction()) << c.what;
        } else if (std::strcmp(c.state, "RunCoverFast") == 0) {
            EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << c.what;
        }
    }
}

// At the end of its walk to a gun a soldier takes the seat only when it stands on the goal (within
// 0.1 on the floor, a fifth of its height up or down) and the gun is switched on: it is put exactly
// on the goal, its action is taken off and "EnterMachineGun" follows. Off the goal, or at a gun
// switched off, the walk ends as any other walk ends.
TEST(NPCSpecial, AtTheEndOfItsWalkASoldierTakesTheSeatOnlyOnItAndAtAGunSwitchedOn)
{
    struct Case { const char* what; vector3df offset; bool enabled; bool takes; };
    const Case cases[] = {
        {"on the goal", vector3df(0.05f, 0.0f, 30.0f), true, true},
        {"half a unit off", vector3df(0.5f, 0.0f, 0.0f), true, false},
        {"gun switched off", vector3df(0.0f, 0.0f, 0.0f), false, false},
    };
    for (const Case& c : cases) {
        CLevel level;
        CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
        zone->SetNavMesh(StripNavMesh());
        auto target = MakeActor(1, 1000, 1000, -90, 1);
        CComponentMachineGunAI gunRecord;
        CGameObject gunObject(140);
        gunObject.SetPosition(vector3df(1000, 50, 0));
        gunObject.m_zone = zone;
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"),
                         NPCState("EnterMachineGun"), NPCState("ExitMachineGun"),
                         NPCState("AttackMachineGun")},
                        vector3df(100, 50, 0), true);
        s.object.m_zone = zone;
        s.config.m_canUseMachineGuns = true;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->GoToMachineGun(&gunObject);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
        s.npc->Update(50);  // sets off
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
        const vector3df goal = s.npc->GetGoalPosition();
        // The walk has ended near the seat.
        s.motion->StopMotion();
        s.object.SetPosition(goal + c.offset);
        s.npc->SetAction(c.takes ? CNPCComponent::ACTION_ATTACK_IDLE : CNPCComponent::ACTION_NONE);
        gunObject.Enable(c.enabled);
        s.npc->Update(50);
        if (c.takes) {
            EXPECT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(goal, s.object.GetPosition()) << c.what;
            EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction()) << c.what;
            s.npc->Update(50);
            EXPECT_EQ(s.State("EnterMachineGun"), s.Slot0()) << c.what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(goal + c.offset, s.object.GetPosition()) << c.what;
            // It stands ready to fire, facing its target.
            EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction()) << c.what;
            EXPECT_EQ(s.State("AttackIdle"), s.Slot0()) << c.what;
        }
        s.object.m_usedObject = nullptr;
        zone->RemoveObject(&gunObject);
    }
}

// Hurt on its way to a melee place a soldier keeps going as it was; hurt on another walk, a
// tactical one keeps its target in sight for the next 3000 ms.
TEST(NPCBody, HurtOnAWalkTheSoldierKeepsItsTargetInSightUnlessBoundForAMeleePlace)
{
    CLevel level;
    for (const int goal : {CNPCComponent::GOAL_REACH_MELEE, CNPCComponent::GOAL_NONE}) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")});
        s.Init();
        s.npc->SetGoalKind(goal);
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION)) << goal;
        s.npc->NeedReposition();
        EXPECT_EQ(goal == CNPCComponent::GOAL_NONE, s.npc->IsKeepingTargetInSight()) << goal;
        EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << goal;
    }
}

// On its way to a melee place, a melee soldier whose target comes into its reach stops where it
// is and takes its attack pose, rather than walk on to the place.
TEST(NPCSkills, OnItsWayToAMeleePlaceASoldierStopsOnceItsTargetIsInReach)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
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

    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("AttackMelee")}, vector3df(100, 50, 0));
    s.object.m_zone = zone.get();
    s.record.m_meleeAngle = 90.0f;
    s.Init();
    s.motion->SetSpeed(200.0f);
    s.npc->SetCurrentTarget(&player);
    SeenEntry(s.awareness, &player);
    s.npc->Update(50);
    EXPECT_FALSE(s.npc->HideFromThreats());
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    ASSERT_EQ(CNPCComponent::GOAL_REACH_MELEE, s.npc->GetGoalKind());
    for (int i = 0; i < 2; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    ASSERT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    // The target steps in front of it, well short of the melee place.
    player.SetPosition(s.object.GetPosition() + vector3df(150, 0, 0));
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    s.npc->Update(50);  // the stand's first update stops the legs
    const vector3df stoppedAt = s.object.GetPosition();
    s.motion->Update(50);
    EXPECT_EQ(stoppedAt, s.object.GetPosition());
}

// A wall across x = 500, 150 high, facing both ways: it hides a crouched eye (0.6 of 180) and a
// chest, not a standing eye or a head at 180.
static void AddLowWall(SCollisionWorld& w)
{
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(500, -200, 0), vector3df(500, 300, 0), vector3df(500, 300, 150),
                 vector3df(500, -200, 150), vector3df(-1, 0, 0));
    wall.AddQuad(vector3df(500, 300, 0), vector3df(500, -200, 0), vector3df(500, -200, 150),
                 vector3df(500, 300, 150), vector3df(1, 0, 0));
    w.Add(wall, 5);
}

// The line of fire from a spot runs from the eye (the body's height above the spot, 0.6 of it
// crouched) to the target's chest (0.6 of its height) or, aiming high, its head: a low wall
// between them blocks the chest but not the head, and the crouched eye sees over it to neither.
TEST(NPCCover, TheLineOfFireRunsFromTheEyeToTheChestOrTheHead)
{
    struct Case { const char* what; bool wall; int mode; bool high; bool clear; };
    const Case cases[] = {
        {"chest, no wall", false, 0, false, true},
        {"chest behind a low wall", true, 0, false, false},
        {"head over a low wall", true, 0, true, true},
        {"crouched, head behind a low wall", true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCollisionWorld w;
        if (c.wall)
            AddLowWall(w);
        auto target = MakeActor(1, 1000, 0, 0, 1);
        target->m_bodyHeight = 180.0f;
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0));
        s.Init();
        EXPECT_EQ(c.clear, s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), c.mode, c.high))
            << c.what;
    }
}

// A spot is safe when every threat the soldier is aware of (an entry flagged 1) has a wall between
// its head and the soldier's eye at the spot: a low wall hides the crouched eye, not the standing
// one; an entry not flagged as a threat does not count.
TEST(NPCCover, ASpotIsSafeWhenAWallHidesTheEyeThereFromEveryThreatsHead)
{
    struct Case { const char* what; bool wall; int mode; bool threat; bool safe; };
    const Case cases[] = {
        {"in the open", false, 0, true, false},
        {"standing behind a low wall", true, 0, true, false},
        {"crouched behind a low wall", true, 1, true, true},
        {"in the open, no threat", false, 0, false, true},
    };
    for (const Case& c : cases) {
        SCollisionWorld w;
        if (c.wall)
            AddLowWall(w);
        auto enemy = MakeActor(1, 1000, 0, 0, 1);
        enemy->m_bodyHeight = 180.0f;  // its head at 180, level with the standing eye
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0));
        s.Init();
        CAwarenessComponent::CTarget* entry = s.awareness->AddTarget(enemy.get());
        ASSERT_NE(nullptr, entry) << c.what;
        entry->flags = c.threat ? (entry->flags | 1u) : (entry->flags & ~1u);
        EXPECT_EQ(c.safe, s.npc->CheckPositionIsSafe(vector3df(0, 0, 0), c.mode)) << c.what;
    }
}

// A cover that advances on the target (nearer to it than the soldier, and 500 or more off the
// segment from the cover to the target, measured from the soldier)
// is taken at once when safe, the nearest such first (the list is sorted by distance), passing
// over covers that are switched off or not valid; a cover farther from the target than the
// soldier is no advancing one, and one nearer but close to the line only a fallback.
TEST(NPCBody, TheNearestSafeUsableCoverThatAdvancesOnTheTargetIsTaken)
{
    struct SCover { vector3df at; bool enabled; bool valid; };
    const SCover advancing{{100, 600, 0}, true, true};
    const SCover fallback{{100, 100, 0}, true, true};        // on the way, near the line
    const SCover behind{{-50, 560, 0}, true, true};          // off the line but not nearer the target
    const SCover fartherAdvancing{{600, 900, 0}, true, true};
    const SCover switchedOff{{100, 560, 0}, false, true};
    const SCover notValid{{100, 560, 0}, true, false};
    struct Case { const char* what; std::vector<SCover> covers; bool advanceOnly; bool threat; int expected; };
    const Case cases[] = {
        {"the advancing cover before a nearer fallback", {fallback, advancing}, false, false, 1},
        {"only advancing: the advancing cover", {fallback, advancing}, true, false, 1},
        {"only advancing, none advances", {fallback}, true, false, -1},
        {"a cover not nearer the target is passed over", {behind, advancing}, false, false, 1},
        {"the nearer of two advancing covers", {fartherAdvancing, advancing}, false, false, 1},
        {"a switched-off cover is passed over", {switchedOff, advancing}, false, false, 1},
        {"a cover that is not valid is passed over", {notValid, advancing}, false, false, 1},
        {"an exposed advancing cover is not taken", {advancing}, false, true, -1},
    };
    CLevel level;  // no walls
    for (const Case& c : cases) {
        auto target = MakeActor(1, 2000, 0, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        if (c.threat) {  // the target sees every spot
            CAwarenessComponent::CTarget* entry = s.awareness->AddTarget(target.get());
            ASSERT_NE(nullptr, entry) << c.what;
            entry->flags |= 1u;
        }
        CGameObject crate(30);
        std::vector<std::unique_ptr<CCoverPoint>> points;
        static std::vector<CCoverPoint*> covers;
        covers.clear();
        for (const SCover& cover : c.covers) {
            points.emplace_back(new CCoverPoint(&crate));
            points.back()->m_position = cover.at;
            points.back()->m_enabled = cover.enabled;
            points.back()->m_valid = cover.valid;
            covers.push_back(points.back().get());
        }
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        const CCoverPoint* expected = c.expected >= 0 ? points[static_cast<size_t>(c.expected)].get() : nullptr;
        EXPECT_EQ(expected != nullptr, s.npc->ChooseCover(c.advanceOnly, nullptr)) << c.what;
        EXPECT_EQ(expected, s.npc->GetReservedCover()) << c.what;
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// With no angle steps the soldier tries one spot, on its own side of the target: at its distance
// from the target, moved by the record's jitter (here three body radii nearer), but never nearer
// than the two bodies' radii and 100 more. A spot from which a wall hides the target is not taken,
// and an immobile soldier does not look for one.
TEST(NPCCover, WithoutAngleStepsTheLineOfFireIsSoughtAtOneSpotOnTheSoldiersSide)
{
    struct Case { const char* what; float ownX; bool wall; bool immobile; float goalX; };  // goalX < 0: none
    const Case cases[] = {
        {"at its distance, three radii nearer", 500.0f, false, false, 590.0f},
        {"close in: no nearer than the least distance", 1400.0f, false, false, 1370.0f},
        {"a wall hides the target from the spot", 500.0f, true, false, -1.0f},
        {"immobile", 500.0f, false, true, -1.0f},
    };
    for (const Case& c : cases) {
        SCollisionWorld w;
        if (c.wall) {  // x 1000, 1000 high
            navfile::SCollisionRecord wall;
            wall.AddQuad(vector3df(1000, -200, 0), vector3df(1000, 300, 0), vector3df(1000, 300, 1000),
                         vector3df(1000, -200, 1000), vector3df(-1, 0, 0));
            wall.AddQuad(vector3df(1000, 300, 0), vector3df(1000, -200, 0), vector3df(1000, -200, 1000),
                         vector3df(1000, 300, 1000), vector3df(1, 0, 0));
            w.Add(wall, 5);
        }
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 0, 0, 1);
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(c.ownX, 0, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = 2000.0f;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.config.m_immobile = c.immobile;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        ASSERT_EQ(1, s.npc->GetLOFNoAngleSteps()) << c.what;
        EXPECT_EQ(c.goalX >= 0.0f, s.npc->ChooseLineOfFire(true)) << c.what;
        if (c.goalX >= 0.0f) {
            EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
            EXPECT_NEAR(c.goalX, s.npc->GetGoalPosition().X, 0.5f) << c.what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
        }
    }
}

// The torso is turned only in updates that ask for it: a standing tactical soldier asks at every
// update, one playing a transition does not, and an earlier update's request does not carry over.
// The turn faces where the target stands (its height does not count in the yaw) and pitches from
// the eye to the target's chest, 0.6 of its height.
TEST(NPCBody, TheTorsoTurnsOnlyInUpdatesThatAskAndPitchesFromTheEyeToTheChest)
{
    CLevel level;
    auto target = MakeActor(1, 0, 1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("GetUp", 5)});
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTorsoRequested());
    // Eye at 180, chest at 108, 1000 ahead: the chest lies below the eye.
    EXPECT_NEAR(std::atan2(72.0f, 1000.0f) * 57.29578f, s.npc->GetLastTorsoAngles().pitch, 0.01f);
    EXPECT_NEAR(0.0f, s.npc->GetLastTorsoAngles().yaw, 0.01f);
    // On a ledge 500 up the target still stands straight ahead; the chest is now above the eye.
    target->SetPosition(vector3df(0, 1000, 500));
    s.npc->Update(50);
    EXPECT_NEAR(0.0f, s.npc->GetLastTorsoAngles().yaw, 0.01f);
    EXPECT_NEAR(-std::atan2(428.0f, 1000.0f) * 57.29578f, s.npc->GetLastTorsoAngles().pitch, 0.01f);
    // Getting up, it does not ask.
    s.npc->GetUp();
    s.npc->Update(50);
    ASSERT_EQ(s.State("GetUp"), s.Slot0());
    EXPECT_FALSE(s.npc->IsTorsoRequested());
}

// Hurt while standing, a ranged soldier repositions when its draw is at most the record's
// reposition chance, and not while it attacks. The brain's defensive update reports a soldier in
// a motion as busy.
TEST(NPCCover, HurtStandingASoldierRepositionsByItsChanceButNotWhileAttacking)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    struct Case { const char* what; int action; int draw; int chance; int motion; };
    const Case cases[] = {
        {"a draw equal to the chance", CNPCComponent::ACTION_NONE, 50, 50, CNPCComponent::MOTION_MOVE_IN_POSITION},
        {"a draw above the chance", CNPCComponent::ACTION_NONE, 51, 50, CNPCComponent::MOTION_STAND},
        {"attacking", CNPCComponent::ACTION_ATTACK, 0, 100, CNPCComponent::MOTION_STAND},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 0, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rollChance = 0;
        s.record.m_repositionChance = c.chance;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, 1000);
        s.npc->SetAction(c.action);
        SeedForDraw(c.draw);
        s.npc->NeedReposition();
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        if (c.motion == CNPCComponent::MOTION_MOVE_IN_POSITION) {
            EXPECT_TRUE(s.npc->HideFromThreats()) << c.what << ": on its way it is busy";
        }
    }
}

// Standing (motion 0) stops the legs at its first update and, crouched, leaves the torso alone; a
// search for the target lowers the weapon and walks; an immobile soldier refuses every motion.
TEST(NPCBody, StandingStopsTheLegsASearchWalksAndAnImmobileSoldierStays)
{
    CLevel level;
    auto target = MakeActor(1, 0, 1000, 0, 1);
    {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("GetDown", 6), NPCState("Crouch", 11, -1)});
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.motion->StartFreeMove(vector3df(500, 0, 0));
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_STRAFE));
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_STAND));
        s.npc->Update(50);
        EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
        EXPECT_TRUE(s.npc->IsTorsoRequested());
        // Crouched, the standing soldier does not turn its torso.
        s.npc->GetDown();
        s.npc->Update(50);
        s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);  // the get-down has played
        s.npc->Update(50);
        ASSERT_TRUE(s.npc->IsCrouched());
        EXPECT_TRUE(s.npc->IsMotionDone());
        s.npc->Update(50);
        EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        EXPECT_FALSE(s.npc->IsTorsoRequested());
        // Sent to search, it lowers its weapon and walks.
        s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
        s.npc->SearchTarget(vector3df(0, 500, 0), nullptr);
        EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
        EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    }
    // A transition without its state ends at once, done.
    {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")});
        s.Init();
        s.npc->GetUp();  // no get-up state
        ASSERT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
        s.npc->Update(50);
        EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
        EXPECT_TRUE(s.npc->IsMotionDone());
    }
    SNPC still({NPCState("Idle"), NPCState("AttackIdle")});
    still.config.m_immobile = true;
    still.Init();
    EXPECT_FALSE(still.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION));
    EXPECT_EQ(CNPCComponent::MOTION_STAND, still.npc->GetMotion());
}

// A side roll goes its own roll's length (the left roll the left length, the right roll the right
// one) to the side of the line to the target, and is made only when the mesh there takes most of
// it; made, it clears a pending roll back into cover and holds the level's shared roll timer. An
// immobile soldier does not roll.
TEST(NPCRolls, ASideRollGoesItsOwnLengthAndOnlyWhereTheMeshTakesIt)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100
    struct Case { const char* what; float y; bool left; float leftLength, rightLength; bool immobile; bool rolls; };
    const Case cases[] = {
        {"left from the lower edge", 0.0f, true, 100.0f, 300.0f, false, true},
        {"right from the upper edge", 100.0f, false, 300.0f, 100.0f, false, true},
        {"left from the upper edge leaves the strip", 100.0f, true, 100.0f, 100.0f, false, false},
        {"immobile", 0.0f, true, 100.0f, 100.0f, true, false},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, c.y, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               vector3df(500, c.y, 0), true);
        s.object.m_zone = zone.get();
        s.config.m_immobile = c.immobile;
        s.Init();
        s.npc->SetRollDistances(c.leftLength, c.rightLength, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetPendingRollBack(1);
        const bool rolled = c.left ? s.npc->CheckLeftRoll() : s.npc->CheckRightRoll();
        EXPECT_EQ(c.rolls, rolled) << c.what;
        if (c.rolls) {
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(s.State(c.left ? "RollL" : "RollR"), s.npc->GetRollState()) << c.what;
            EXPECT_EQ(c.left ? CNPCComponent::DIR_LEFT : CNPCComponent::DIR_RIGHT, s.npc->GetDirectionCode()) << c.what;
            EXPECT_EQ(0, s.npc->GetPendingRollBack()) << c.what;
            EXPECT_EQ(-1, s.npc->GetCoverRollState()) << c.what;
            EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer()) << c.what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
        }
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Asked for its line of fire, a jump attack judges it from the crouched eye the leap starts from:
// a low wall just in front hides the target from there though the standing eye sees over it. An
// immobile soldier does not leap.
TEST(NPCSpecial, AJumpAttacksLineOfFireIsJudgedFromTheCrouchedEye)
{
    SCollisionWorld w;
    navfile::SCollisionRecord wall;  // x 550, 150 high
    wall.AddQuad(vector3df(550, -200, 0), vector3df(550, 300, 0), vector3df(550, 300, 150),
                 vector3df(550, -200, 150), vector3df(-1, 0, 0));
    wall.AddQuad(vector3df(550, 300, 0), vector3df(550, -200, 0), vector3df(550, -200, 150),
                 vector3df(550, 300, 150), vector3df(1, 0, 0));
    w.Add(wall, 5);
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    for (const bool immobile : {false, true}) {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("AttackMeleeFromJump")}, vector3df(500, 50, 0));
        s.object.m_zone = zone.get();
        s.config.m_immobile = immobile;
        s.Init();
        s.npc->SetJumpAttackDistance(600.0f);
        s.npc->SetCurrentTarget(target.get());
        EXPECT_EQ(!immobile, s.npc->CanAttackMeleeFromJump(false)) << immobile;
        EXPECT_FALSE(s.npc->CanAttackMeleeFromJump(true)) << immobile;
        // The standing eye does see the target.
        EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), s.object.GetPosition(), 0, false));
    }
}

// A step out of a tall cover is chosen by the side and the front the target lies on, turns the
// soldier along the cover's normal or against it, and waits for the in-cover minimum: with the
// target in front to the left it rolls left along the normal; behind, by a draw of at most 49, it
// rolls right against the normal (code 2), by a higher draw it peeks out left along the normal.
TEST(NPCRolls, AStepOutOfCoverTurnsAlongOrAgainstTheNormalAndWaitsForTheMinimum)
{
    CLevel level;
    struct Case { const char* what; vector3df target; int minTimer; int draw; const char* state; int code; float lookY; };
    const Case cases[] = {
        {"in front, to the left", vector3df(-100, 1000, 0), -1, 0, "RollL", CNPCComponent::DIR_LEFT, 1.0f},
        {"behind, a low draw", vector3df(-100, -1000, 0), -1, 10, "RollR", CNPCComponent::DIR_RIGHT, -1.0f},
        {"behind, a draw over 49: a peek", vector3df(-100, -1000, 0), -1, 60, "PeekL", CNPCComponent::DIR_LEFT, 1.0f},
        {"the minimum time in cover runs", vector3df(-100, 1000, 0), 100, 0, nullptr, 0, 0.0f},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        CNPCComponent::SetGlobalRollTimer(-1);
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);
        auto target = MakeActor(1, c.target.X, c.target.Y, c.target.Z, 1);
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2),
                NPCState("PeekL", 26, 1), NPCState("PeekR", 26, 2)});
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        s.object.SetRotation(vector3df(0, 0, 90));  // facing -x
        s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, c.minTimer);
        // The step's draw follows the restart of the in-cover minimum (550 to 1000 ms).
        for (unsigned seed = 1;; ++seed) {
            g_nRandomSeed = seed;
            (void)random(550, 1000);
            if (random(100) == c.draw) {
                g_nRandomSeed = seed;
                break;
            }
        }
        EXPECT_FALSE(s.npc->CanExitCoverForAttack(false)) << c.what;
        if (c.state == nullptr) {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(-1, CNPCComponent::GetGlobalRollTimer()) << c.what;
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what;
            EXPECT_EQ(s.State(c.state), s.npc->GetRollState()) << c.what;
            EXPECT_EQ(s.State(c.state), s.npc->GetCoverRollState()) << c.what;
            EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.what;
            EXPECT_EQ(1, s.npc->GetPendingRollBack()) << c.what;
            EXPECT_NEAR(c.lookY, s.object.m_axisY.Y, 1e-3f) << c.what;
            EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer()) << c.what;
            EXPECT_EQ(&cover, s.npc->GetReservedCover()) << c.what << ": the cover stays reserved";
        }
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// The way back into the cover follows the step out: a roll out in front is rolled back the same
// way along the normal, a roll out behind the other way against it, a peek comes back in on its
// side against the normal; each holds the shared roll timer and clears the pending roll back.
TEST(NPCRolls, TheWayBackIntoCoverFollowsTheStepOut)
{
    CLevel level;
    struct Case { const char* what; vector3df target; int draw; const char* back; int code; float lookY; };
    const Case cases[] = {
        {"rolled out left in front", vector3df(-100, 1000, 0), 0, "RollL", CNPCComponent::DIR_LEFT, 1.0f},
        {"rolled out right in front", vector3df(100, 1000, 0), 0, "RollR", CNPCComponent::DIR_RIGHT, 1.0f},
        {"rolled out right behind", vector3df(-100, -1000, 0), 10, "RollL", CNPCComponent::DIR_LEFT, -1.0f},
        {"rolled out left behind", vector3df(100, -1000, 0), 10, "RollR", CNPCComponent::DIR_RIGHT, -1.0f},
        {"peeked out left", vector3df(-100, -1000, 0), 60, "BackInL", CNPCComponent::DIR_LEFT, -1.0f},
        {"peeked out right", vector3df(100, -1000, 0), 60, "BackInR", CNPCComponent::DIR_RIGHT, -1.0f},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        CNPCComponent::SetGlobalRollTimer(-1);
        CGameObject wall(40);
        CCoverPoint cover(&wall);
        cover.m_direction = vector3df(0, 1, 0);
        auto target = MakeActor(1, c.target.X, c.target.Y, c.target.Z, 1);
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2),
                NPCState("PeekL", 26, 1), NPCState("PeekR", 26, 2), NPCState("BackInL", 27, 1),
                NPCState("BackInR", 27, 2)});
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
        for (unsigned seed = 1;; ++seed) {  // the step's draw follows the in-cover minimum's restart
            g_nRandomSeed = seed;
            (void)random(550, 1000);
            if (random(100) == c.draw) {
                g_nRandomSeed = seed;
                break;
            }
        }
        s.npc->CanExitCoverForAttack(false);
        ASSERT_EQ(1, s.npc->GetPendingRollBack()) << c.what;
        s.npc->StopMotion();  // the step out has played
        CNPCComponent::SetGlobalRollTimer(-1);
        s.object.SetRotation(vector3df(0, 0, 90));  // facing -x
        s.npc->GoBackToReservedCover();
        EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(s.State(c.back), s.npc->GetRollState()) << c.what;
        EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.what;
        EXPECT_NEAR(c.lookY, s.object.m_axisY.Y, 1e-3f) << c.what;
        EXPECT_EQ(0, s.npc->GetPendingRollBack()) << c.what;
        EXPECT_EQ(-1, s.npc->GetCoverRollState()) << c.what;
        EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer()) << c.what;
        s.npc->LeaveCurrentCover();
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A roll plays with the action taken off and the legs sent along it; when its state has played the
// soldier stands, its legs stopped, ready to fire, the motion done. A roll without a state ends at
// once, done.
TEST(NPCRolls, ARollPlaysWithTheActionOffAndEndsStandingReadyAndDone)
{
    CLevel level;
    CNPCComponent::ResetGlobalRollTimers();
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
           vector3df(500, 0, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
    ASSERT_TRUE(s.npc->CheckLeftRoll());
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::ACTION_NONE, s.npc->GetAction());
    EXPECT_EQ(s.State("RollL"), s.Slot0());
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);  // the roll has played
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsMotionDone());
    EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
    EXPECT_EQ(s.State("AttackIdle"), s.Slot0());
    CNPCComponent::ResetGlobalRollTimers();

    SNPC bare({NPCState("Idle"), NPCState("AttackIdle")});
    bare.Init();
    ASSERT_TRUE(bare.npc->SetMotion(CNPCComponent::MOTION_ROLL));  // no roll state chosen
    bare.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, bare.npc->GetMotion());
    EXPECT_TRUE(bare.npc->IsMotionDone());
}

// The gun search runs only for a soldier that stands without a goal or runs to a melee place, and
// only once its timer has run out; a gun in use is passed over. A gun found becomes the goal and
// the soldier sets off for it. The nearest free gun switched off ends the search: the soldier does
// not walk past it to a farther one, but waits for the next search. A soldier without the clip to
// take a gun's seat does not look for one, and a gun whose seat another soldier stands on is
// passed over.
TEST(NPCSpecial, TheGunSearchRunsOnlyForAFreeSoldierOnItsTimer)
{
    struct Case { const char* what; int goal; int motion; int timer; bool inUse; bool takes; bool nearerOff = false;
                  bool noEnterClip = false; bool seatTaken = false; };
    const Case cases[] = {
        {"standing without a goal", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, false, true},
        {"walking without a goal", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_MOVE_IN_POSITION, -1, false, false},
        {"running to a melee place", CNPCComponent::GOAL_REACH_MELEE, CNPCComponent::MOTION_MOVE_IN_POSITION, -1, false, true},
        {"its timer runs", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, 500, false, false},
        {"the gun is in use", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, true, false},
        {"a nearer gun is switched off", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, false, false, true},
        {"no clip to take the seat", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, false, false, false, true},
        {"another soldier on the seat", CNPCComponent::GOAL_NONE, CNPCComponent::MOTION_STAND, -1, false, false, false, false,
         true},
    };
    for (const Case& c : cases) {
        CLevel level;
        CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
        auto target = MakeActor(1, 0, 1000, -90, 1);
        target->m_bodyHeight = 100.0f;
        CComponentMachineGunAI gunRecord;
        gunRecord.m_yawSpeed = 60.0f;
        gunRecord.m_pitchMin = -10.0f;
        gunRecord.m_pitchMax = 30.0f;
        CGameObject gunObject(140);
        gunObject.SetPosition(vector3df(100, 0, 0));
        gunObject.m_zone = zone;
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        CGameObject nearObject(141);
        nearObject.SetPosition(vector3df(50, 0, 0));
        nearObject.m_zone = zone;
        if (c.nearerOff) {
            auto* nearGun = new CMachineGunAIComponent(&nearObject);
            nearGun->SetTemplate(&gunRecord);
            nearObject.AddComponent(nearGun);
            nearGun->Load(nullptr);
            nearGun->Init();
            nearObject.Enable(false);
        }
        CGameObject user(99);
        if (c.inUse)
            gun->ActivateBy(&user);
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState(c.noEnterClip ? "Unused" : "EnterMachineGun"),
                NPCState("ExitMachineGun"), NPCState("AttackMachineGun")},
               vector3df(0, 0, 0), true);
        s.object.m_zone = zone;
        s.record.m_interactiveDistance = 500.0f;
        std::unique_ptr<CGameObject> mate;
        if (c.seatTaken) {  // the gun has no seat node: its seat is where it stands
            mate = MakeActor(21, 100, 0, 0, s.object.m_team, 20.0f);
            level.GetAIController()->RegisterEnemy(&s.object);
            level.GetAIController()->RegisterEnemy(mate.get());
        }
        s.config.m_canUseMachineGuns = true;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetGoalKind(c.goal);
        if (c.motion != CNPCComponent::MOTION_STAND) {
            ASSERT_TRUE(s.npc->SetMotion(c.motion)) << c.what;
        }
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_CHECK_GUNS, c.timer);
        EXPECT_EQ(c.takes, s.npc->CheckInteractiveObjects()) << c.what;
        if (c.takes) {
            EXPECT_EQ(&gunObject, s.npc->GetMachineGun()) << c.what;
            EXPECT_EQ(CNPCComponent::GOAL_MACHINE_GUN, s.npc->GetGoalKind()) << c.what;
            EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
            EXPECT_TRUE(gun->IsReserved()) << c.what;
            EXPECT_NEAR(100.0f, s.npc->GetGoalPosition().X, 1.0f) << c.what << ": walks to the gun";
        } else {
            EXPECT_EQ(nullptr, s.npc->GetMachineGun()) << c.what;
        }
        if (mate != nullptr) {
            level.GetAIController()->UnregisterEnemy(mate.get());
            level.GetAIController()->UnregisterEnemy(&s.object);
        }
        if (c.inUse)
            gun->Deactivate();
        s.object.m_usedObject = nullptr;
        user.m_usedObject = nullptr;
        zone->RemoveObject(&gunObject);
        if (c.nearerOff)
            zone->RemoveObject(&nearObject);
    }
}

// When the gait of one distance is missing the other one serves: a far walk forward without "Run"
// takes the near forward state, a near walk backward without a near backward state "RunBack", a
// far walk backward without "RunBack" the near backward state. A body without a way of travel
// (never moved) is neither ahead of nor beside its target: the gait is left as it is.
TEST(NPCBody, AMissingGaitIsStoodInForByTheOtherAndNoWayOfTravelKeepsTheGait)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    struct Case { const char* what; const char* state; float nearDistance; float degrees; int code; };
    const Case cases[] = {
        {"far forward, no Run", "NearForward", 500.0f, 0.0f, CNPCComponent::DIR_FORWARD},
        {"near forward, no near forward", "Run", 1500.0f, 0.0f, CNPCComponent::DIR_FORWARD},
        {"near backward, no near backward", "RunBack", 1500.0f, 180.0f, CNPCComponent::DIR_BACKWARD},
        {"far backward, no RunBack", "NearBackward", 500.0f, 180.0f, CNPCComponent::DIR_BACKWARD},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), std::strcmp(c.state, "NearForward") == 0 ? NPCState("NearForward", 3, 3)
                                                          : std::strcmp(c.state, "NearBackward") == 0 ? NPCState("NearBackward", 3, 4)
                                                                                                      : NPCState(c.state)});
        s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far" in the running-for-cover sense
        s.record.m_nearDistance = c.nearDistance;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        const float a = c.degrees * 0.017453292f;
        s.motion->StartFreeMove(vector3df(std::cos(a) * 500.0f, std::sin(a) * 500.0f, 0.0f));
        s.npc->FindAndSetBestMotionState(1.0f);
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.what;
        EXPECT_EQ(c.code, s.npc->GetDirectionCode()) << c.what;
    }
    SNPC still({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("StrafeLeft"),
                NPCState("StrafeRight")});
    still.record.m_runWithoutFacingDistance = 5000.0f;
    still.Init();
    still.npc->SetCurrentTarget(target.get());
    const int before = still.Slot0();
    still.npc->FindAndSetBestMotionState(1.0f);
    EXPECT_EQ(before, still.Slot0());
    EXPECT_NE(still.State("StrafeLeft"), still.Slot0());
    EXPECT_EQ(0, still.npc->GetDirectionCode());
}

// Far from its target a soldier runs for cover without facing it, but not while it attacks or
// leaps at its target: then the gait still follows the angle to the target.
TEST(NPCBody, AnAttackOrALeapKeepsTheGaitByTheAngleAlsoWhenFar)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    struct Case { const char* what; int action; int motion; const char* state; };
    const Case cases[] = {
        {"free", CNPCComponent::ACTION_NONE, CNPCComponent::MOTION_STAND, "RunCoverFast"},
        {"attacking", CNPCComponent::ACTION_ATTACK, CNPCComponent::MOTION_STAND, "Run"},
        {"jumping at the target", CNPCComponent::ACTION_NONE, CNPCComponent::MOTION_JUMP_ATTACK, "Run"},
        {"stomping", CNPCComponent::ACTION_NONE, CNPCComponent::MOTION_STOMP_ATTACK, "Run"},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCoverFast")});
        s.record.m_runWithoutFacingDistance = 100.0f;  // the target, 1000 away, is far
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetAction(c.action);
        if (c.motion != CNPCComponent::MOTION_STAND) {
            ASSERT_TRUE(s.npc->SetMotion(c.motion)) << c.what;
        }
        s.motion->StartFreeMove(vector3df(500.0f, 0.0f, 0.0f));
        s.npc->FindAndSetBestMotionState(1.0f);
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.what;
    }
}

// With an action layer of its own (an animation that mixes two layers), standing and stopping put
// the legs' slot away, and a run for cover that plays on puts the action's slot away while the
// soldier does nothing else.
TEST(NPCBody, WithAnActionLayerOfItsOwnStandingPutsTheLegsSlotAway)
{
    CLevel level;
    auto target = MakeActor(1, 1000, 0, 0, 1);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCoverFast")});
    CComponentAnimated animationRecord;
    animationRecord.m_mixLayers = true;
    auto* animation = new CAnimationComponent(&s.object);
    s.object.AddComponent(animation);
    animation->Load(animationRecord);
    animation->SetClips({});
    s.Init();
    ASSERT_TRUE(animation->HasMixer());
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION));
    s.states->SetStateOnSlot(0, s.State("Run"), 2, false);
    ASSERT_EQ(s.State("Run"), s.Slot0());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_STAND));
    EXPECT_EQ(-1, s.Slot0()) << "standing";

    s.states->SetStateOnSlot(0, s.State("Run"), 2, false);
    ASSERT_EQ(s.State("Run"), s.Slot0());
    s.npc->StopMotion();
    EXPECT_EQ(-1, s.Slot0()) << "stopping";

    s.npc->SetAction(CNPCComponent::ACTION_NONE);
    s.states->SetStateOnSlot(0, s.State("RunCoverFast"), 2, false);
    s.states->SetStateOnSlot(1, s.State("AttackIdle"), 1, false);
    ASSERT_EQ(s.State("AttackIdle"), s.states->GetCurrentStateIdxOnSlot(1));
    s.npc->SetBestMotionStateCover();
    EXPECT_EQ(s.State("RunCoverFast"), s.Slot0());
    EXPECT_EQ(-1, s.states->GetCurrentStateIdxOnSlot(1)) << "the cover run plays on";
}

// At a motion's end a ranged soldier within range of its target may dodge: the draw that gives the
// chance also picks the side tried first, the right one above 49, the left one otherwise.
TEST(NPCRolls, AtAMotionsEndTheSameDrawPicksTheSideTriedFirst)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100
    for (int r : {70, 30}) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               vector3df(1000, 50, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rollChance = 100;
        s.record.m_lineOfFireChance = 0;
        s.Init();
        s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        SeedForDraw(r);
        s.npc->Update(50);
        EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << r;
        EXPECT_EQ(s.State(r > 49 ? "RollR" : "RollL"), s.npc->GetRollState()) << r;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A soldier that took its firing position by the high line (aiming high) pitches its torso to the
// target's head, not to its chest: with the eye at the head's height the pitch is level.
TEST(NPCBody, AimingHighTheTorsoPitchesToTheHead)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 50, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_runWithoutFacingDistance = 5000.0f;  // never "far"
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    ASSERT_TRUE(s.npc->IsAimingHigh());
    s.npc->Update(50);
    ASSERT_TRUE(s.npc->IsTorsoRequested());
    EXPECT_NEAR(0.0f, s.npc->GetLastTorsoAngles().pitch, 0.01f);
}

// ---------------------------------------------------------------- choosing a cover and a firing spot

// A defender keeps to the covers of what it defends: asked for a cover that advances on the target,
// it still falls back on one of them, also on one farther than half the way to the target, and takes
// it without leaving the cover it is in (its in-cover wait runs on). Another soldier takes neither.
TEST(NPCCover, ADefenderFallsBackOnItsOwnCoversWhereAnotherSoldierFindsNone)
{
    const vector3df nearFallback(100, 100, 0);   // on the way to the target, near the line
    const vector3df farFallback(-1500, 0, 0);    // behind the soldier, more than half the way off
    struct Case { const char* what; vector3df at; bool advanceOnly; bool defender; bool taken; };
    const Case cases[] = {
        {"defender asked to advance, near fallback", nearFallback, true, true, true},
        {"soldier asked to advance, near fallback", nearFallback, true, false, false},
        {"defender, far fallback", farFallback, false, true, true},
        {"soldier, far fallback", farFallback, false, false, false},
    };
    CLevel level;  // no walls
    for (const Case& c : cases) {
        auto target = MakeActor(1, 2000, 0, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CGameObject crate(30);
        CCoverPoint cover(&crate);
        cover.m_position = c.at;
        static std::vector<CCoverPoint*> covers;
        covers.assign(1, &cover);
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        if (c.defender)
            s.npc->Defend(&crate);
        s.npc->SetTimer(CNPCComponent::T_IN_COVER, 777777);
        EXPECT_EQ(c.taken, s.npc->ChooseCover(c.advanceOnly, nullptr)) << c.what;
        EXPECT_EQ(c.taken ? &cover : nullptr, s.npc->GetReservedCover()) << c.what;
        if (c.defender) {
            EXPECT_EQ(&s.object, cover.m_reserver) << c.what << ": still marked as defended";
            EXPECT_EQ(777777, s.npc->GetTimer(CNPCComponent::T_IN_COVER)) << c.what;
        }
        s.npc->ReleaseDefendedCovers();
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// A soldier whose own zone lists no cover looks for one in its target's zone too (here a cover by
// the wall between the zones, on the soldier's side), and sets off to it.
TEST(NPCCover, WithNoCoverInItsZoneTheSoldierLooksInItsTargetsZone)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    static CZone* targetZone = nullptr;
    CZone beyond(2);
    targetZone = &beyond;
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = &beyond;
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CGameObject crate(30);
    crate.m_zone = zone.get();
    CCoverPoint cover(&crate);
    cover.m_position = vector3df(900, 50, 0);
    static std::vector<CCoverPoint*> covers, none;
    covers.assign(1, &cover);
    none.clear();
    CNPCComponent::SetCoverSource([](CZone* z) { return z == targetZone ? &covers : &none; });
    EXPECT_TRUE(s.npc->CheckTakeCover(false));
    EXPECT_EQ(&cover, s.npc->GetReservedCover());
    EXPECT_EQ(cover.m_position, s.npc->GetMotionDestination());
    s.npc->LeaveCurrentCover();
    CNPCComponent::SetCoverSource(nullptr);
}

// Setting off for a firing spot gives the cover up: it is free for others and the soldier is no
// longer in it.
TEST(NPCCover, SettingOffForAFiringSpotGivesTheCoverUp)
{
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 0, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_preferredRange = 2000.0f;
    s.record.m_lineOfFireOffsetScale = 1.0f;
    CContainerPattern nearer;
    nearer.m_factor = -1.0f;
    s.record.m_lineOfFirePatterns.push_back(nearer);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CGameObject crate(30);
    CCoverPoint cover(&crate);
    cover.m_position = vector3df(500, 0, 0);
    s.npc->ReserveCover(&cover);
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_EQ(nullptr, s.npc->GetReservedCover());
    EXPECT_EQ(nullptr, cover.m_reserver);
    EXPECT_FALSE(s.npc->IsInCover());
}

// The firing spots around the target are tried in a shuffled order, so soldiers (and one soldier
// from one search to the next) do not all run to the spot straight on their own side.
TEST(NPCCover, FiringSpotsAreTriedInAShuffledOrder)
{
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1000, 50, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = zone.get();
    std::vector<float> spots;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(200, 50, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = 2000.0f;
        s.record.m_lineOfFireSteps = 4;
        s.record.m_lineOfFireAngleStep = 40.0f;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        g_nRandomSeed = seed;
        ASSERT_TRUE(s.npc->ChooseLineOfFire(true)) << seed;
        spots.push_back(s.npc->GetGoalPosition().X);
    }
    std::sort(spots.begin(), spots.end());
    EXPECT_GT(spots.back() - spots.front(), 100.0f) << "every search chose the same spot";
}

// On its way to a cover the soldier judges the cover again when the judgement's wait runs out: an
// exposed cover ends the run (no other cover here), but not while a forward roll plays; a cover
// taken away from it on the way (a new defence, say) stops it where it is, and it waits before
// its next move.
TEST(NPCCover, OnTheWayToACoverItIsJudgedAgainExceptInAForwardRoll)
{
    struct Case { const char* what; bool exposed; const char* slot0; bool takenAway; int motion; bool judged; };
    const Case cases[] = {
        {"exposed, running", true, "Run", false, CNPCComponent::MOTION_STAND, true},
        {"exposed, rolling forward", true, "RollForward", false, CNPCComponent::MOTION_TAKE_COVER, false},
        {"hidden, running", false, "Run", false, CNPCComponent::MOTION_TAKE_COVER, true},
        {"taken away, running", false, "Run", true, CNPCComponent::MOTION_STAND, true},
    };
    for (const Case& c : cases) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("RollForward", 24, 3)},
               vector3df(500, 50, 0), true);
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CGameObject crate(30);
        crate.m_zone = zone.get();
        CCoverPoint cover(&crate);
        cover.m_position = vector3df(900, 50, 0);
        static std::vector<CCoverPoint*> covers;
        covers.assign(1, &cover);
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
        s.npc->HideFromThreats();  // sets off for the cover
        ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion()) << c.what;
        ASSERT_EQ(&cover, s.npc->GetReservedCover()) << c.what;
        if (c.exposed) {
            CAwarenessComponent::CTarget* entry = s.awareness->AddTarget(target.get());
            ASSERT_NE(nullptr, entry) << c.what;
            entry->flags |= 1u;
        }
        if (c.takenAway)
            s.npc->LeaveCurrentCover();
        s.states->SetStateOnSlot(0, s.State(c.slot0), 2, false);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->Update(50);
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(c.judged, s.npc->GetTimer(CNPCComponent::T_EVAL_COVER) >= 0) << c.what;
        if (c.takenAway) {
            EXPECT_EQ(CMotionComponent::MODE_NONE, s.motion->GetMode()) << c.what << ": stopped";
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_MOTION), 0) << c.what << ": waits before its next move";
        }
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// Walking back to its reserved cover, a tactical soldier judges the target near or far by the
// full distance it may run without facing it: a target at 1000 is near (under 2000) and the
// soldier runs facing it, not with the fast cover run.
TEST(NPCCover, TheWalkBackToTheCoverJudgesTheTargetByTheFullRunDistance)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("NearForward", 3, 3), NPCState("Run"),
            NPCState("RunCover"), NPCState("RunCoverFast")},
           vector3df(500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_runWithoutFacingDistance = 2000.0f;  // 800 by the cover take's factor 0.4: far
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CGameObject crate(30);
    crate.m_zone = zone.get();
    CCoverPoint cover(&crate);
    cover.m_position = vector3df(900, 50, 0);
    s.npc->ReserveCover(&cover);
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 1000);
    EXPECT_TRUE(s.npc->HideFromThreats());
    EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    EXPECT_EQ(cover.m_position, s.npc->GetMotionDestination());
    EXPECT_EQ(s.State("Run"), s.Slot0());
    s.npc->LeaveCurrentCover();
}

namespace {

// A zone over the strip x0..x1, y 0..100 at z 0.
std::unique_ptr<CZone> StripPartZone(int id, float x0, float x1)
{
    navfile::SNavMesh strip = navfile::SampleStrip(x0, x1, 4);
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    EXPECT_TRUE(mesh->Create(&stream));
    std::unique_ptr<CZone> zone(new CZone(id));
    zone->SetNavMesh(std::move(mesh));
    return zone;
}

// Two rooms side by side along the strip, x 0..1000 and 1000..2000, joined by a doorway at
// x 1000 (y 10..90) that each room knows.
struct STwoRooms
{
    STwoRooms()
    {
        door.m_zoneA = near.get();
        door.m_zoneB = next.get();
        door.m_crossStart = vector3df(1000, 10, 0);
        door.m_crossEnd = vector3df(1000, 90, 0);
        near->AddPortal(&door);
        next->AddPortal(&door);
    }
    STwoRooms(const STwoRooms&) = delete;
    STwoRooms& operator=(const STwoRooms&) = delete;

    std::unique_ptr<CZone> near = StripPartZone(1, 0.0f, 1000.0f);
    std::unique_ptr<CZone> next = StripPartZone(2, 1000.0f, 2000.0f);
    CZonePortal door{9};
};

} // namespace

// A cover whose object stands in the next room is run to over that room's mesh, through the
// doorway, not to the nearest point of the soldier's own room.
TEST(NPCCover, ACoverInTheNextRoomIsRunToThroughTheDoorway)
{
    CLevel level;
    STwoRooms rooms;
    auto target = MakeActor(1, 1800, 50, 0, 1);
    target->m_zone = rooms.next.get();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = rooms.near.get();
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    CGameObject crate(30);
    crate.m_zone = rooms.next.get();
    CCoverPoint cover(&crate);
    cover.m_position = vector3df(1300, 50, 0);
    static std::vector<CCoverPoint*> covers;
    covers.assign(1, &cover);
    CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
    ASSERT_TRUE(s.npc->CheckTakeCover(false));
    EXPECT_EQ(&cover, s.npc->GetReservedCover());
    EXPECT_GT(s.motion->GetPathLength(), 750.0f) << "the path ends at the cover, 800 away";
    s.npc->LeaveCurrentCover();
    CNPCComponent::SetCoverSource(nullptr);
}

// At a motion's end a soldier that attacks (its action is the attack) neither dodges nor looks
// for a firing position unless its brain is tactical; a tactical one still looks for a firing
// position but does not dodge while it attacks. A free soldier dodges by its chance.
TEST(NPCRolls, AtAMotionsEndAnAttackingSoldierDodgesNotAndRepositionsOnlyWhenTactical)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100
    struct Case { const char* what; bool tactical; bool attacking; int motion; };
    const Case cases[] = {
        {"free, not tactical: a dodge", false, false, CNPCComponent::MOTION_ROLL},
        {"attacking, not tactical: stays", false, true, CNPCComponent::MOTION_STAND},
        {"attacking, tactical: a firing position, no dodge", true, true, CNPCComponent::MOTION_MOVE_IN_POSITION},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("Attack"), NPCState("RollL", 24, 1),
                NPCState("RollR", 24, 2)},
               vector3df(1000, 50, 0), true);
        s.object.m_zone = zone.get();
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rangedAttackChance = 100;
        s.record.m_rollChance = 100;
        s.record.m_lineOfFireChance = 100;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        if (c.attacking) {
            ASSERT_TRUE(s.npc->ChooseAttack()) << c.what;
            s.npc->SetAction(CNPCComponent::ACTION_ATTACK);
        }
        s.npc->Update(50);
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        if (c.motion == CNPCComponent::MOTION_STAND) {
            EXPECT_EQ(CNPCComponent::ACTION_ATTACK, s.npc->GetAction()) << c.what << ": the attack plays on";
        }
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Taking the seat of a mounted gun, the soldier turns to face the gun, whichever way it faced
// (here its target) as its walk ended.
TEST(NPCSpecial, TakingTheSeatOfAGunTheSoldierFacesTheGun)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    zone->SetNavMesh(StripNavMesh());
    auto target = MakeActor(1, 1000, 1000, -90, 1);
    CComponentMachineGunAI gunRecord;
    CGameObject gunObject(140);
    gunObject.SetPosition(vector3df(1000, 300, 0));  // beside the strip: the seat is its nearest point on it
    gunObject.m_zone = zone;
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("EnterMachineGun"),
            NPCState("ExitMachineGun"), NPCState("AttackMachineGun")},
           vector3df(100, 50, 0), true);
    s.object.m_zone = zone;
    s.config.m_canUseMachineGuns = true;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->GoToMachineGun(&gunObject);
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    s.npc->Update(50);  // sets off
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, 100000);
    const vector3df goal = s.npc->GetGoalPosition();
    s.motion->StopMotion();  // the walk has ended on the seat
    s.object.SetPosition(goal);
    const vector3df toGun = gunObject.GetPosition() - goal;
    target->SetPosition(goal + vector3df(-toGun.Y, toGun.X, 0.0f));  // at a right angle to the gun
    s.motion->LookAt(gunObject.GetPosition());
    const vector3df towardsTheGun = s.object.GetRotation();
    s.motion->LookAt(target->GetPosition());
    ASSERT_GT(std::fabs(towardsTheGun.Z - s.object.GetRotation().Z), 10.0f) << "the gun and the target lie apart";
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_TRANSITION, s.npc->GetMotion());
    EXPECT_NEAR(towardsTheGun.Z, s.object.GetRotation().Z, 0.01f);
    s.object.m_usedObject = nullptr;
    zone->RemoveObject(&gunObject);
}

// A run for cover is the near one up to the record's cover distance from the target, that
// distance included, and the fast one beyond it.
TEST(NPCBody, TheCoverRunIsTheNearOneUpToTheCoverDistanceIncluded)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    struct Case { float targetX; const char* state; };
    const Case cases[] = {{800.0f, "RunCover"}, {800.5f, "RunCoverFast"}};
    for (const Case& c : cases) {
        auto target = MakeActor(1, c.targetX, 0, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCover"), NPCState("RunCoverFast")},
               vector3df(500, 0, 0));
        s.object.m_zone = zone.get();
        s.record.m_coverDistance = 300.0f;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        ASSERT_TRUE(s.npc->MoveTo(vector3df(900, 0, 0), nullptr, false, 1.0f)) << c.targetX;
        EXPECT_EQ(s.State(c.state), s.Slot0()) << c.targetX;
    }
}

// At a motion's end within range of its target a soldier busy with an attack repositions only
// when it is tactical, and never dodges while busy: a tactical one seeks its firing position, a
// plain one stands.
TEST(NPCCover, AtAMotionsEndABusySoldierRepositionsOnlyWhenTacticalAndNeverRolls)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    struct Case { const char* what; bool tactical; int action; int rollChance; int lofChance; int motion; };
    const Case cases[] = {
        {"plain, attacking", false, CNPCComponent::ACTION_ATTACK, 0, 100, CNPCComponent::MOTION_STAND},
        {"tactical, attacking", true, CNPCComponent::ACTION_ATTACK, 0, 100, CNPCComponent::MOTION_MOVE_IN_POSITION},
        {"tactical, attacking, may roll", true, CNPCComponent::ACTION_ATTACK, 100, 0, CNPCComponent::MOTION_STAND},
        {"plain, idle, may roll", false, CNPCComponent::ACTION_NONE, 100, 0, CNPCComponent::MOTION_ROLL},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("Attack"), NPCState("RollL", 24, 1),
                NPCState("RollR", 24, 2)},
               vector3df(500, 50, 0), true);
        s.object.m_zone = zone.get();
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rollChance = c.rollChance;
        s.record.m_lineOfFireChance = c.lofChance;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        if (c.action == CNPCComponent::ACTION_ATTACK) {
            s.record.m_rangedAttackChance = 100;
            SeedForDraw(0);
            ASSERT_TRUE(s.npc->ChooseAttack()) << c.what;
        }
        s.npc->SetAction(c.action);
        SeedForDraw(10);
        s.npc->Update(50);
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of cover, the brain's hiding step looks for a cover only when the cover judgement's wait is
// over, and restarts the wait when it looks: a soldier that judged a moment ago stays put.
TEST(NPCCover, OutOfCoverTheHidingStepSeeksACoverOnlyWhenTheJudgementsWaitIsOver)
{
    CLevel level;  // no walls
    for (const int evalTimer : {-1, 1000}) {
        auto target = MakeActor(1, 2000, 0, 0, 1);
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.brain->MutableRecord()->m_hasRangeAttack = true;
        s.brain->MutableRecord()->m_useCoversForAttack = true;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        CGameObject crate(30);
        CCoverPoint advancing(&crate);
        advancing.m_position = vector3df(100, 600, 0);
        static std::vector<CCoverPoint*> covers;
        covers = {&advancing};
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, evalTimer);
        EXPECT_FALSE(s.npc->HideFromThreats()) << evalTimer;
        if (evalTimer < 0) {
            EXPECT_EQ(&advancing, s.npc->GetReservedCover()) << "the cover is taken";
            EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_EVAL_COVER), 0) << "the wait restarts";
        } else {
            EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
            EXPECT_EQ(nullptr, s.npc->GetReservedCover());
        }
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// Out of cover and beyond its range, the brain's hiding step sends the soldier to a firing
// position, but not while a motion's wait runs and not when it is crouched.
TEST(NPCCover, BeyondItsRangeTheHidingStepSeeksAFiringPositionUnlessWaitingOrCrouched)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    struct Case { const char* what; int motionTimer; bool crouched; int motion; };
    const Case cases[] = {
        {"free", -1, false, CNPCComponent::MOTION_MOVE_IN_POSITION},
        {"a motion's wait runs", 1000, false, CNPCComponent::MOTION_STAND},
        {"crouched", -1, true, CNPCComponent::MOTION_STAND},
    };
    for (const Case& c : cases) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("GetDown", 6)},
               vector3df(500, 50, 0), true);
        s.object.m_zone = zone.get();
        s.brain->MutableRecord()->m_hasRangeAttack = true;
        s.brain->MutableRecord()->m_useCoversForAttack = false;
        s.brain->MutableRecord()->m_useTeleport = false;
        s.record.m_preferredRange = 500.0f;
        s.record.m_lineOfFireChance = 100;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        if (c.crouched) {
            s.npc->GetDown();
            s.npc->Update(50);
            s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
            s.npc->Update(50);
            ASSERT_TRUE(s.npc->IsCrouched()) << c.what;
            ASSERT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
        }
        s.npc->SetTimer(CNPCComponent::T_MOTION, c.motionTimer);
        s.npc->SetTimer(CNPCComponent::T_LOF_IN_HIDE, -1);
        EXPECT_FALSE(s.npc->HideFromThreats()) << c.what;
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
    }
}

// ---------------------------------------------------------------- the take-cover run
//
// A soldier out of cover on a strip of floor, its target 1000 ahead and one cover between them:
// the brain's hiding step sends it to the cover, and its own updates (legs, then soldier) run it
// there. Several later tests of this block start from the same set-up.
namespace {

struct STakeCoverRun
{
    explicit STakeCoverRun(const vector3df& coverAt, const std::vector<CContainerState>& more = {})
        : zone(StripZone()), target(MakeActor(1, 1500, 50, 0, 1)), crate(30), cover(&crate),
          s(States(more), vector3df(500, 50, 0), true)
    {
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        s.object.m_zone = zone.get();
        crate.m_zone = zone.get();
        cover.m_position = coverAt;
        covers().assign(1, &cover);
        CNPCComponent::SetCoverSource([](CZone*) { return &covers(); });
    }
    ~STakeCoverRun()
    {
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
    static std::vector<CContainerState> States(const std::vector<CContainerState>& more)
    {
        std::vector<CContainerState> list = {NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"),
                                             NPCState("RunCover"), NPCState("RunCoverFast")};
        list.insert(list.end(), more.begin(), more.end());
        return list;
    }
    static std::vector<CCoverPoint*>& covers()
    {
        static std::vector<CCoverPoint*> list;
        return list;
    }
    // The hiding step with the cover judgement's wait over sends the soldier off.
    void SetOff()
    {
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
        s.npc->HideFromThreats();
    }
    // Legs and soldier updated in turn until the run is over (or 400 updates).
    void RunToItsEnd()
    {
        for (int i = 0; i < 400 && s.npc->GetMotion() == CNPCComponent::MOTION_TAKE_COVER; ++i) {
            s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
            s.motion->SetSpeed(1000.0f);  // the test's clips carry no speed of their own
            s.motion->Update(50);
            s.npc->Update(50);
        }
    }

    CLevel level;
    std::unique_ptr<CZone> zone;
    std::unique_ptr<CGameObject> target;
    CGameObject crate;
    CCoverPoint cover;
    SNPC s;
};

} // namespace

// Running for a cover the soldier judges its target near or far by 0.4 of the distance it may
// run without facing it: a target 1000 away is far (beyond 800 of 2000), so it runs for the cover
// with the cover run, without facing the target, from the first step and all the way.
TEST(NPCTakeCover, ARunForACoverTreatsATargetBeyondTwoFifthsOfTheRunDistanceAsFar)
{
    STakeCoverRun run(vector3df(900, 50, 0));
    run.s.record.m_runWithoutFacingDistance = 2000.0f;
    run.SetOff();
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, run.s.npc->GetMotion());
    const int coverRun = run.s.Slot0();
    EXPECT_TRUE(coverRun == run.s.State("RunCover") || coverRun == run.s.State("RunCoverFast"))
        << "sets off with " << coverRun;
    run.s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
    for (int i = 0; i < 3; ++i) {
        run.s.motion->Update(50);
        run.s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, run.s.npc->GetMotion()) << i;
        EXPECT_NE(run.s.State("Run"), run.s.Slot0()) << "turns to face the target on the way, update " << i;
    }
}

// The run ends when the legs stop: standing on the cover (within a fifth of its height) the
// soldier is in cover and faces its target; stopped short of it (the cover lies off the walkable
// floor) it is not in cover. Either way it stands, the motion is done and it waits before its
// next move.
TEST(NPCTakeCover, TheRunEndsInCoverOnlyOnTheCoverAndWaitsBeforeTheNextMove)
{
    struct Case { const char* what; vector3df cover; bool inCover; };
    const Case cases[] = {
        {"on the cover", vector3df(900, 50, 0), true},
        {"stopped short of a cover off the floor", vector3df(900, 250, 0), false},
    };
    for (const Case& c : cases) {
        STakeCoverRun run(c.cover);
        run.SetOff();
        ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, run.s.npc->GetMotion()) << c.what;
        ASSERT_EQ(&run.cover, run.s.npc->GetReservedCover()) << c.what;
        run.RunToItsEnd();
        EXPECT_EQ(CNPCComponent::MOTION_STAND, run.s.npc->GetMotion()) << c.what;
        EXPECT_TRUE(run.s.npc->IsMotionDone()) << c.what;
        EXPECT_NEAR(900.0f, run.s.object.GetPosition().X, 40.0f) << c.what;
        EXPECT_EQ(c.inCover, run.s.npc->IsInCover()) << c.what;
        EXPECT_GE(run.s.npc->GetTimer(CNPCComponent::T_MOTION), 0) << c.what << ": waits before its next move";
    }
}

// On the way the cover is judged again only when the judgement's wait is over: a cover that has
// become exposed while the wait still runs does not stop the run.
TEST(NPCTakeCover, AnExposedCoverIsNotJudgedOnTheWayBeforeTheJudgementsWaitIsOver)
{
    struct Case { const char* what; int evalTimer; int motion; };
    const Case cases[] = {
        {"wait over", -1, CNPCComponent::MOTION_STAND},
        {"wait running", 1000, CNPCComponent::MOTION_TAKE_COVER},
    };
    for (const Case& c : cases) {
        STakeCoverRun run(vector3df(900, 50, 0));
        run.SetOff();
        ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, run.s.npc->GetMotion()) << c.what;
        CAwarenessComponent::CTarget* entry = run.s.awareness->AddTarget(run.target.get());
        ASSERT_NE(nullptr, entry) << c.what;
        entry->flags |= 1u;  // the target sees every spot: the cover is exposed
        run.s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, c.evalTimer);
        run.s.motion->Update(50);
        run.s.npc->Update(50);
        EXPECT_EQ(c.motion, run.s.npc->GetMotion()) << c.what;
    }
}

// ---------------------------------------------------------------- setting off for a firing spot

// Setting off for a firing spot while it runs for a cover (either cover run) or rolls forward, the
// soldier puts its attack pose away; otherwise it takes the attack pose, and a tactical soldier
// also holds its weapon in the idle attack state while it walks.
TEST(NPCCover, SettingOffForAFiringSpotTheAttackPoseFollowsTheRunItInterrupts)
{
    struct Case { const char* what; const char* slot0; bool tactical; int action; bool idleAttackState; };
    const Case cases[] = {
        {"fast cover run", "RunCoverFast", true, CNPCComponent::ACTION_NONE, false},
        {"cover run", "RunCover", true, CNPCComponent::ACTION_NONE, false},
        {"forward roll", "RollForward", true, CNPCComponent::ACTION_NONE, false},
        {"plain run, tactical", "Run", true, CNPCComponent::ACTION_ATTACK_IDLE, true},
        {"plain run, not tactical", "Run", false, CNPCComponent::ACTION_ATTACK_IDLE, false},
    };
    for (const Case& c : cases) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_bodyHeight = 180.0f;
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("RunCover"), NPCState("RunCoverFast"),
                NPCState("RollForward", 24, 3), NPCState("AttackIdle")},
               vector3df(500, 50, 0), true);
        s.object.m_zone = zone.get();
        s.brain->MutableRecord()->m_isTactical = c.tactical;
        s.record.m_preferredRange = 2000.0f;
        s.record.m_lineOfFireOffsetScale = 1.0f;
        CContainerPattern nearer;
        nearer.m_factor = -1.0f;
        s.record.m_lineOfFirePatterns.push_back(nearer);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
        s.states->SetStateOnSlot(0, s.State(c.slot0), 2, false);
        ASSERT_EQ(s.State(c.slot0), s.Slot0()) << c.what;
        const int before = s.npc->GetCurrentActionState();
        ASSERT_TRUE(s.npc->ChooseLineOfFire(true)) << c.what;
        EXPECT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(c.action, s.npc->GetAction()) << c.what;
        if (c.idleAttackState) {
            EXPECT_EQ(s.npc->GetStateAttackIdleRange(), s.npc->GetCurrentActionState()) << c.what;
        } else if (c.action == CNPCComponent::ACTION_ATTACK_IDLE) {
            EXPECT_EQ(before, s.npc->GetCurrentActionState()) << c.what;
        }
    }
}

// A firing spot in the target's room, beyond a doorway, is walked to over that room's floor and
// through the doorway, not to the nearest point of the soldier's own room.
TEST(NPCCover, AFiringSpotInTheTargetsRoomIsWalkedToThroughTheDoorway)
{
    CLevel level;
    STwoRooms rooms;
    auto target = MakeActor(1, 1800, 50, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = rooms.next.get();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = rooms.near.get();
    s.record.m_preferredRange = 500.0f;  // the spot: 475 short of the target, at x 1325
    s.record.m_lineOfFireOffsetScale = 0.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->ChooseLineOfFire(true));
    ASSERT_NEAR(1325.0f, s.npc->GetGoalPosition().X, 1.0f);
    s.npc->Update(50);  // the walk starts
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_GT(s.motion->GetPathLength(), 775.0f) << "the path ends at the spot, 825 away";
}

// Hurt on its way to a firing spot, only a tactical soldier keeps its target in sight.
TEST(NPCBody, HurtOnTheWayToAFiringSpotOnlyATacticalSoldierKeepsItsTargetInSight)
{
    CLevel level;
    for (const bool tactical : {true, false}) {
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.brain->MutableRecord()->m_isTactical = tactical;
        s.Init();
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_MOVE_IN_POSITION)) << tactical;
        s.npc->SetKeepTargetInSight(!tactical);
        s.npc->NeedReposition();
        EXPECT_EQ(tactical, s.npc->IsKeepingTargetInSight()) << tactical;
    }
}

// Hurt and free to reposition, the soldier restarts the side-roll wait when it has run out,
// whether or not it rolls now: the next hurt moment does not roll at once again.
TEST(NPCRolls, AHurtSoldierRestartsTheSideRollWaitWhenItHasRunOut)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_repositionChance = 100;
    s.record.m_rollChance = 0;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
    s.npc->NeedReposition();
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_ROLL), 0);
}

// At a motion's end a defender whose reposition wait is over runs for a cover of what it defends,
// but only when it can move and its brain uses covers for its attack.
TEST(NPCTakeCover, ADefenderRunsForItsDefendedCoverOnlyWhenMobileAndUsingCovers)
{
    struct Case { const char* what; bool usesCovers; bool immobile; int motion; };
    const Case cases[] = {
        {"mobile, uses covers", true, false, CNPCComponent::MOTION_TAKE_COVER},
        {"uses no covers", false, false, CNPCComponent::MOTION_STAND},
        {"immobile", true, true, CNPCComponent::MOTION_STAND},
    };
    for (const Case& c : cases) {
        STakeCoverRun run(vector3df(900, 50, 0));
        SNPC& s = run.s;
        s.brain->MutableRecord()->m_useCoversForAttack = c.usesCovers;
        s.config.m_immobile = c.immobile;
        s.record.m_rollChance = 0;
        s.record.m_lineOfFireChance = 0;
        s.Init();
        s.npc->SetCurrentTarget(run.target.get());
        s.npc->Defend(&run.crate);
        ASSERT_EQ(1u, s.npc->GetDefendedCovers().size()) << c.what;
        s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
        s.npc->Update(50);
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
        EXPECT_EQ(c.motion == CNPCComponent::MOTION_TAKE_COVER ? &run.cover : nullptr, s.npc->GetReservedCover())
            << c.what;
        s.npc->ReleaseDefendedCovers();
    }
}

// The brain's hiding step leaves an attack alone: within range out of cover the soldier does not
// roll aside while it attacks, and standing behind a low cover it does not get down while it
// attacks (it gets down when it only holds its attack pose).
TEST(NPCCover, TheHidingStepNeitherRollsAsideNorGetsDownDuringAnAttack)
{
    struct Case { const char* what; bool inLowCover; int action; bool busy; int motion; };
    const Case cases[] = {
        {"out of cover, attack pose: rolls", false, CNPCComponent::ACTION_ATTACK_IDLE, false, CNPCComponent::MOTION_ROLL},
        {"out of cover, attacking: stays", false, CNPCComponent::ACTION_ATTACK, false, CNPCComponent::MOTION_STAND},
        {"low cover, attack pose: gets down", true, CNPCComponent::ACTION_ATTACK_IDLE, true, CNPCComponent::MOTION_TRANSITION},
        {"low cover, attacking: stays up", true, CNPCComponent::ACTION_ATTACK, false, CNPCComponent::MOTION_STAND},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        STakeCoverRun run(vector3df(900, 50, 0), {NPCState("RollL", 24, 1), NPCState("RollR", 24, 2), NPCState("GetDown", 6)});
        run.cover.m_flags |= CCoverPoint::FLAG_LOW;
        SNPC& s = run.s;
        s.record.m_preferredRange = 2000.0f;
        s.record.m_rollChance = 0;  // no roll at the run's end
        s.record.m_lineOfFireChance = 0;
        if (c.inLowCover) {
            run.SetOff();
            run.RunToItsEnd();
            ASSERT_TRUE(s.npc->IsInCover()) << c.what;
        } else {
            s.Init();
            s.npc->SetCurrentTarget(run.target.get());
        }
        s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
        s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
        s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);  // no cover is sought now
        s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
        s.npc->SetAction(c.action);
        s.record.m_rollChance = 100;
        EXPECT_EQ(c.busy, s.npc->HideFromThreats()) << c.what;
        EXPECT_EQ(c.motion, s.npc->GetMotion()) << c.what;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A kamikaze on its run follows its target when the target has moved 10 or more along any axis
// since the run was aimed (here sideways, across the run), and keeps its run for a smaller step.
TEST(NPCSpecial, AKamikazeReaimsItsRunWhenItsTargetStepsTenOrMoreAside)
{
    struct Case { const char* what; float stepY; bool follows; };
    const Case cases[] = {
        {"20 aside", 20.0f, true},
        {"5 aside", 5.0f, false},
    };
    for (const Case& c : cases) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1, 30.0f);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCover"), NPCState("RunCoverFast")},
               vector3df(100, 50, 0));
        s.object.m_zone = zone.get();
        s.Init();
        s.brain->MutableRecord()->m_hasKamikaze = true;
        s.npc->SetCurrentTarget(target.get());
        SeenEntry(s.awareness, target.get());
        ASSERT_TRUE(s.npc->CheckMeleePositionToAttack(false)) << c.what;
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion()) << c.what;
        ASSERT_EQ(vector3df(1500, 50, 0), s.npc->GetMotionDestination()) << c.what;
        s.npc->SetTimer(CNPCComponent::T_MOVE_IN_POSITION, 100000);
        target->SetPosition(vector3df(1500, 50 + c.stepY, 0));
        s.npc->SetTimer(CNPCComponent::T_CHECK_MELEE, -1);
        s.npc->Update(50);
        EXPECT_EQ(c.follows ? target->GetPosition() : vector3df(1500, 50, 0), s.npc->GetMotionDestination()) << c.what;
    }
}

// Hurt, or hiding out of cover, within range and with the chances drawn, the soldier rolls aside,
// trying first the side its last draw picks: the right one above 49, the left one otherwise.
TEST(NPCRolls, HurtOrHidingTheSoldiersLastDrawPicksTheSideTriedFirst)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100: both sides free
    for (const bool hurt : {true, false}) {
        SCOPED_TRACE(hurt ? "hurt" : "hiding");
        int seen[2] = {0, 0};
        for (unsigned seed = 1; seed <= 12; ++seed) {
            CNPCComponent::ResetGlobalRollTimers();
            auto target = MakeActor(1, 1500, 50, 0, 1);
            target->m_zone = zone.get();
            SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
                   vector3df(1000, 50, 0), true);
            s.object.m_zone = zone.get();
            s.record.m_preferredRange = 2000.0f;
            s.record.m_repositionChance = 100;
            s.record.m_rollChance = 100;
            s.Init();
            s.npc->SetRollDistances(40.0f, 40.0f, 0.0f);
            s.npc->SetCurrentTarget(target.get());
            s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
            s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);  // hiding: no cover is sought now
            g_nRandomSeed = seed;  // the draws the soldier will make, played ahead:
            random(100);                              // the reposition chance, or hiding the roll chance,
            s.npc->ResetTimer_MotionRollLeftRight();  // the roll wait's restart,
            if (hurt)
                random(100);                          // hurt, the roll chance,
            const bool right = random(100) > 49;      // the side
            s.npc->SetTimer(CNPCComponent::T_ROLL, -1);
            g_nRandomSeed = seed;
            if (hurt)
                s.npc->NeedReposition();
            else
                s.npc->HideFromThreats();
            ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << seed;
            EXPECT_EQ(s.State(right ? "RollR" : "RollL"), s.npc->GetRollState()) << seed;
            ++seen[right ? 1 : 0];
        }
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[1], 0);
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// Out of cover, waiting before its next move, the soldier's hiding step turns it to face its
// target.
TEST(NPCCover, OutOfCoverTheHidingStepFacesTheTarget)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);  // along +x; the soldier faces +y
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_MOTION, 1000);
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
    ASSERT_NEAR(0.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f);
    EXPECT_FALSE(s.npc->HideFromThreats());
    const float yaw = s.object.GetRotation().Z * 0.017453292f;
    EXPECT_NEAR(1.0f, -std::sin(yaw), 1e-3f);
}

// A transition the soldier has no clip for ends at once where it began: told to get down without
// a get-down clip, it stays standing and done, its attack pose untouched.
TEST(NPCBody, ATransitionWithoutItsClipEndsAtOnceAndChangesNothing)
{
    CLevel level;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetAction(CNPCComponent::ACTION_ATTACK_IDLE);
    s.npc->GetDown();
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsMotionDone());
    EXPECT_FALSE(s.npc->IsCrouched());
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK_IDLE, s.npc->GetAction());
}

// A teleport lands only where the soldier will have a line of fire to its target: a marked
// waypoint behind a wall from the target is never drawn.
TEST(NPCSpecial, ATeleportNeverLandsBehindAWallFromItsTarget)
{
    SCollisionWorld w;
    navfile::SCollisionRecord wall;  // across x = 300, 1000 high
    wall.AddQuad(vector3df(300, -200, 0), vector3df(300, 200, 0), vector3df(300, 200, 1000),
                 vector3df(300, -200, 1000), vector3df(-1, 0, 0));
    wall.AddQuad(vector3df(300, 200, 0), vector3df(300, -200, 0), vector3df(300, -200, 1000),
                 vector3df(300, 200, 1000), vector3df(1, 0, 0));
    w.Add(wall, 5);
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    CWayPointObject* points[2] = {};
    for (const float x : {600.0f, -600.0f}) {  // behind the wall, and in the open
        auto* p = new CWayPointObject(&zone);
        p->m_id = x > 0.0f ? 1 : 2;
        p->m_position[0] = x;
        p->m_pointFlags[4] = true;
        p->m_enabled = true;
        zone.AddWayPoint(p);
        points[x > 0.0f ? 0 : 1] = p;
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 1000, 0));
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
        g_nRandomSeed = seed;
        ASSERT_TRUE(s.npc->TryToTeleport()) << seed;
        EXPECT_EQ(points[1], s.npc->GetTeleportWaypoint()) << seed;
    }
}

// A melee soldier on a goal of its own (here defending) that finds no melee place to walk to faces
// its target where it stands.
TEST(NPCSkills, AMeleeDefenderWithNoMeleePlaceFacesItsTarget)
{
    CLevel level;
    auto target = MakeActor(1, 1500, 50, 0, 1);  // along +x; the soldier faces +y
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(500, 50, 0));  // no floor: no place
    s.Init();
    CGameObject post(30);
    s.npc->Defend(&post);
    ASSERT_EQ(CNPCComponent::GOAL_DEFEND, s.npc->GetGoalKind());
    s.npc->SetCurrentTarget(target.get());
    ASSERT_NEAR(0.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f);
    EXPECT_FALSE(s.npc->HideFromThreats());
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_NEAR(1.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f);
}

// A strafe turns the soldier to face its target as it sets off for its goal.
TEST(NPCBody, AStrafeSetsOffFacingItsTarget)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 20, 0, 1);  // along +x; the soldier faces +y
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")},
           vector3df(300, 20, 0));
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_NEAR(0.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f);
    s.npc->SearchTarget(vector3df(300, 80, 0), zone.get());
    s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STRAFE, s.npc->GetMotion());
    EXPECT_NEAR(1.0f, -std::sin(s.object.GetRotation().Z * 0.017453292f), 1e-3f);
    EXPECT_EQ(vector3df(300, 80, 0), s.npc->GetMotionDestination());
}

// Approaching a target beyond its firing range, a tactical soldier picks its gait by the target
// (far off: the cover run, not facing it); a plain one just runs.
TEST(NPCBody, OnAnApproachOnlyATacticalSoldierPicksItsGaitByTheTarget)
{
    for (const bool tactical : {true, false}) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("RunCover"), NPCState("RunCoverFast")},
               vector3df(300, 50, 0), true);
        s.object.m_zone = zone.get();
        s.brain->MutableRecord()->m_isTactical = tactical;
        s.record.m_preferredRange = 500.0f;
        s.record.m_runWithoutFacingDistance = 100.0f;  // the target is far
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH)) << tactical;
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_APPROACH, s.npc->GetMotion()) << tactical;
        const bool coverRun = s.Slot0() == s.State("RunCover") || s.Slot0() == s.State("RunCoverFast");
        EXPECT_EQ(tactical, coverRun) << tactical;
        if (!tactical) {
            EXPECT_EQ(s.State("Run"), s.Slot0());
        }
    }
}

// On an approach the soldier re-aims at a target that has moved only when the approach's wait has
// run out, and then waits again.
TEST(NPCBody, AnApproachFollowsAMovedTargetOnlyAtTheEndOfItsWait)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run")}, vector3df(300, 50, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_preferredRange = 500.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH));
    s.npc->SetTimer(CNPCComponent::T_APPROACH, 1000);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_APPROACH, s.npc->GetMotion());
    ASSERT_EQ(vector3df(1500, 50, 0), s.npc->GetMotionDestination());
    target->SetPosition(vector3df(1400, 50, 0));
    s.npc->Update(50);
    EXPECT_EQ(vector3df(1500, 50, 0), s.npc->GetMotionDestination()) << "waiting";
    s.npc->SetTimer(CNPCComponent::T_APPROACH, -1);
    s.npc->Update(50);
    EXPECT_EQ(vector3df(1400, 50, 0), s.npc->GetMotionDestination()) << "the wait is over";
    EXPECT_GE(s.npc->GetTimer(CNPCComponent::T_APPROACH), 0) << "and starts again";
}

// A strafe picks its side by where the goal lies from the soldier's facing (right when
// m.x * right.y - right.x * m.y < 0, m the way to the goal), plays that side's clip and tells
// the legs the side it walks.
TEST(NPCBody, AStrafeTellsTheLegsTheSideItWalks)
{
    struct Case { float fromY; float toY; };
    const Case cases[] = {{20.0f, 80.0f}, {80.0f, 20.0f}};
    for (const Case& c : cases) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")},
               vector3df(300, c.fromY, 0));
        s.object.m_zone = zone.get();
        s.Init();
        const vector3df right = s.object.m_axisX;
        ASSERT_GT(std::fabs(right.X), 0.5f);  // facing +y: the goals lie on either side
        const float side = (c.toY - c.fromY) > 0.0f ? -right.X : right.X;  // m = (0, +-1)
        const bool toRight = side < 0.0f;
        s.npc->SearchTarget(vector3df(300, c.toY, 0), zone.get());
        s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
        s.npc->Update(50);
        ASSERT_EQ(CNPCComponent::MOTION_STRAFE, s.npc->GetMotion()) << c.toY;
        EXPECT_EQ(s.State(toRight ? "StrafeRight" : "StrafeLeft"), s.Slot0()) << c.toY;
        const int code = toRight ? CNPCComponent::DIR_RIGHT : CNPCComponent::DIR_LEFT;
        EXPECT_EQ(code, s.npc->GetDirectionCode()) << c.toY;
        EXPECT_EQ(code, s.motion->GetFlags()) << c.toY << " right " << right.X << "," << right.Y;
    }
}

// On an approach the soldier keeps walking while it is at least its preferred range from the
// target (exactly at the range included) and its legs still move; nearer, or once the legs have
// stopped, it stands and the motion is done.
TEST(NPCBody, AnApproachGoesOnOnlyWhileTheLegsMoveAndTheTargetIsAtLeastTheRangeAway)
{
    struct Case { float range; bool legsStopped; bool goesOn; };
    const Case cases[] = {
        {1199.0f, false, true},
        {1200.0f, false, true},  // exactly the range: still approaching
        {1201.0f, false, false},
        {500.0f, true, false},  // far, but the walk has stopped short
    };
    for (const Case& c : cases) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run")}, vector3df(300, 50, 0), true);
        s.object.m_zone = zone.get();
        s.record.m_preferredRange = c.range;
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH)) << c.range;
        s.npc->SetTimer(CNPCComponent::T_APPROACH, 1000);
        if (c.legsStopped) {
            s.npc->Update(50);
            ASSERT_EQ(CNPCComponent::MOTION_APPROACH, s.npc->GetMotion());
            s.motion->StopMotion();
        }
        ASSERT_EQ(vector3df(300, 50, 0), s.object.GetPosition());
        s.npc->Update(50);
        EXPECT_EQ(c.goesOn ? CNPCComponent::MOTION_APPROACH : CNPCComponent::MOTION_STAND, s.npc->GetMotion())
            << c.range << " " << c.legsStopped;
        EXPECT_EQ(!c.goesOn, s.npc->IsMotionDone()) << c.range << " " << c.legsStopped;
    }
}

// An approach judges "the target moved" against where the target stood when this approach set
// off, not where an earlier move saw it: a target that steps back to where it stood during an
// earlier strafe is followed there.
TEST(NPCBody, AnApproachJudgesTheTargetsMoveFromItsOwnStart)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 50, 0, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Run"), NPCState("StrafeLeft"),
            NPCState("StrafeRight")},
           vector3df(300, 20, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_preferredRange = 500.0f;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->SearchTarget(vector3df(300, 80, 0), zone.get());
    s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STRAFE, s.npc->GetMotion());
    target->SetPosition(vector3df(1400, 50, 0));
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_APPROACH));
    s.npc->SetTimer(CNPCComponent::T_APPROACH, 1000);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_APPROACH, s.npc->GetMotion());
    ASSERT_EQ(vector3df(1400, 50, 0), s.npc->GetMotionDestination());
    target->SetPosition(vector3df(1500, 50, 0));  // back where the strafe saw it
    s.npc->SetTimer(CNPCComponent::T_APPROACH, -1);
    s.npc->Update(50);
    EXPECT_EQ(vector3df(1500, 50, 0), s.npc->GetMotionDestination());
}

// A strafe to a goal in the next room walks over that room's floor through the doorway, not to
// the nearest point of the soldier's own room.
TEST(NPCBody, AStrafeToAGoalInTheNextRoomGoesThroughTheDoorway)
{
    CLevel level;
    STwoRooms rooms;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")},
           vector3df(500, 50, 0));
    s.object.m_zone = rooms.near.get();
    s.Init();
    s.npc->SearchTarget(vector3df(1500, 50, 0), rooms.next.get());
    s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STRAFE, s.npc->GetMotion());
    EXPECT_GT(s.motion->GetPathLength(), 900.0f) << "the path ends at the goal, 1000 away";
}

// Put on a mounted gun (here from a car), the soldier holds the gun's attack clip on its action
// slot from that moment on, through its next updates.
TEST(NPCSpecial, OnAMountedGunTheSoldierPlaysTheGunAttackAtOnce)
{
    CLevel level;
    CComponentMachineGunAI gunRecord;
    CGameObject gunObject(150);
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("EnterMachineGun"), NPCState("ExitMachineGun"),
            NPCState("AttackMachineGun")},
           vector3df(0, 0, 0), true);
    s.Init();
    s.npc->UseMachineGunFromCar(&gunObject);
    ASSERT_EQ(CNPCComponent::ACTION_MACHINE_GUN, s.npc->GetAction());
    EXPECT_EQ(s.State("AttackMachineGun"), s.npc->GetCurrentActionState()) << "on the seat";
    s.npc->Update(50);
    EXPECT_EQ(s.State("AttackMachineGun"), s.npc->GetCurrentActionState()) << "at the next update";
    s.object.m_usedObject = nullptr;
}

// The walk to a mounted gun is planned in the gun's room, whatever room the soldier's previous
// goal lay in: after a search in the next room, a gun in its own room is walked to directly.
TEST(NPCSpecial, TheWalkToAGunIsPlannedInTheGunsRoom)
{
    CLevel level;
    STwoRooms rooms;
    CComponentMachineGunAI gunRecord;
    CGameObject gunObject(150);
    gunObject.SetPosition(vector3df(200, 50, 0));
    gunObject.m_zone = rooms.near.get();
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle"), NPCState("EnterMachineGun"),
            NPCState("ExitMachineGun"), NPCState("AttackMachineGun")},
           vector3df(500, 50, 0), true);
    s.object.m_zone = rooms.near.get();
    s.config.m_canUseMachineGuns = true;
    s.Init();
    s.npc->SearchTarget(vector3df(1500, 50, 0), rooms.next.get());
    s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
    s.npc->GoToMachineGun(&gunObject);
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    s.npc->Update(50);  // sets off
    ASSERT_EQ(CNPCComponent::MOTION_MOVE_IN_POSITION, s.npc->GetMotion());
    EXPECT_NEAR(300.0f, s.motion->GetPathLength(), 1.0f) << "straight to the seat at x 200";
}

// A leap at a target that is not the player leaves the player alone, even where the leaper comes
// down in the player's body too: only a leap at the player pushes it out.
TEST(NPCSpecial, ALeapAtAnotherTargetDoesNotPushThePlayerItLandsIn)
{
    for (const bool atThePlayer : {true, false}) {
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto other = MakeActor(1, 1000, 50, 0, 1, 30.0f);
        other->m_bodyHeight = 180.0f;
        other->m_zone = zone.get();
        auto player = MakeActor(2, 1000, 50, 0, 1, 30.0f);  // on the same spot
        player->m_bodyHeight = 180.0f;
        player->m_zone = zone.get();
        level.SetPlayer(player.get());
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("AttackMeleeFromJump")}, vector3df(500, 50, 0),
               false, true);
        *s.brain->MutableRecord() = CComponentAI();
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetJumpAttackDistance(600.0f);
        s.npc->SetCurrentTarget(atThePlayer ? player.get() : other.get());
        ASSERT_TRUE(s.npc->ChooseAttack()) << atThePlayer;
        s.npc->Attack();
        ASSERT_EQ(CNPCComponent::MOTION_JUMP_ATTACK, s.npc->GetMotion()) << atThePlayer;
        s.npc->Update(50);  // the leap starts, facing +x
        s.object.SetPosition(vector3df(960, 50, 0));  // down in both bodies: overlap 20
        s.npc->Update(50);
        EXPECT_NEAR(atThePlayer ? 1020.0f : 1000.0f, player->GetPosition().X, 1e-3f) << atThePlayer;
        EXPECT_NEAR(atThePlayer ? 940.0f : 960.0f, s.object.GetPosition().X, 1e-3f) << atThePlayer;
    }
}

// Only a side roll is held on the floor's mesh: a vault over a cover goes its own way, also where
// that leaves the mesh (over the cover), and is not pulled back onto the mesh's edge.
TEST(NPCRolls, AVaultIsNotHeldOnTheFloorAsASideRollIs)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();  // y 0..100
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_position = vector3df(500, 50, 0);
    cover.m_direction = vector3df(0, -1, 0);  // the vault goes towards +y, off the strip
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Vault", 22, 3), NPCState("RollL", 24, 1),
            NPCState("RollR", 24, 2)},
           vector3df(500, 50, 0));
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->ReserveCover(&cover);
    ASSERT_TRUE(s.npc->CheckJumpOverCover());
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    s.npc->Update(50);  // the vault starts
    ASSERT_EQ(s.State("Vault"), s.Slot0());
    s.object.SetPosition(vector3df(500, 130, 0));  // over the cover, beyond the mesh's edge
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_NEAR(130.0f, s.object.GetPosition().Y, 1e-3f);
    s.npc->LeaveCurrentCover();
}

// A drone is launched from the soldier's throwing hand, the record's throw node of its model,
// not from the top of its body.
TEST(NPCSpecial, ADroneIsLaunchedFromTheThrowingHand)
{
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{700, "drone", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{700, -1, 1, 0}};
    level.Create(&pools, &manager);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0), false, true);
    s.record.m_droneTemplate = 700;
    s.record.m_grenadeNode = "hand";
    auto* body = new vantry::scene::CEmptySceneNode(1);  // the objects own their nodes
    auto* hand = new vantry::scene::CEmptySceneNode(2);
    hand->setName("hand");
    hand->setPosition(vector3df(20, 0, 150));
    body->addChild(hand);
    hand->drop();
    s.object.SetSceneNode(body);
    s.Init();
    body->updateAbsolutePosition(true);
    const vector3df at = hand->getAbsolutePosition();
    ASSERT_NE(vector3df(0, 0, 180), at) << "the hand is not the top of the body";
    s.npc->DoDroneAttack();
    CGameObject* drone = s.npc->GetActiveDrone();
    ASSERT_NE(nullptr, drone);
    EXPECT_EQ(at, drone->GetPosition());
    level.DestroyPools();
}

// A melee soldier waiting to walk to its melee place hurries when where it stands is exposed
// (another of the level's enemies stands in its body): its wait is halved. Where it stands free,
// the wait runs on as it was.
TEST(NPCSkills, AnExposedMeleeSoldierHurriesToItsMeleePlace)
{
    for (const bool exposed : {true, false}) {
        CLevel level;
        auto target = MakeActor(1, 1500, 50, 0, 1);
        auto mate = MakeActor(9, exposed ? 510.0f : 1000.0f, 50, 0, 2, 30.0f);
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(500, 50, 0));
        s.Init();
        level.GetAIController()->RegisterEnemy(mate.get());
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_RUN_IN_MELEE, 1000);
        EXPECT_FALSE(s.npc->HideFromThreats()) << exposed;
        EXPECT_EQ(exposed ? 500 : 1000, s.npc->GetTimer(CNPCComponent::T_RUN_IN_MELEE)) << exposed;
        level.GetAIController()->UnregisterEnemy(mate.get());
    }
}

// A side roll needs a straight way over the floor to where it lands: in an L-shaped corridor a
// roll whose landing lies round the corner, on the other arm, is not made; the same roll up along
// the arm is.
TEST(NPCRolls, ASideRollIsNotMadeRoundACorner)
{
    CLevel level;
    navfile::SNavMesh l = navfile::SampleLCorridor();  // x 0..300, y 0..100; and x 200..300, y 100..300
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(l);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));
    struct Case { const char* what; vector3df from; vector3df towardsTarget; bool rolls; };
    const Case cases[] = {
        // The left roll (244 long, at a right angle to the target) lands near (240, 250).
        {"round the corner", vector3df(100, 50, 0), vector3df(0.819f, -0.573f, 0.0f), false},
        {"up along the arm", vector3df(250, 50, 0), vector3df(1.0f, 0.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, c.from.X + 300.0f * c.towardsTarget.X, c.from.Y + 300.0f * c.towardsTarget.Y, 0, 1);
        target->m_zone = &zone;
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               c.from, true);
        s.object.m_zone = &zone;
        s.Init();
        s.npc->SetRollDistances(244.0f, 244.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        EXPECT_EQ(c.rolls, s.npc->CheckLeftRoll()) << c.what;
        EXPECT_EQ(c.rolls ? CNPCComponent::MOTION_ROLL : CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.what;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A defender in one of its covers that runs for another and is stopped short of it is in no cover
// any more: it does not go on as if it still stood behind the cover it left.
TEST(NPCTakeCover, ADefenderStoppedShortOfItsNextCoverIsInNoCover)
{
    STakeCoverRun run(vector3df(700, 50, 0));  // the first cover
    CCoverPoint other(&run.crate);
    other.m_position = vector3df(300, 50, 0);  // the next one, back from there
    STakeCoverRun::covers().push_back(&other);
    SNPC& s = run.s;
    s.record.m_rollChance = 0;
    s.record.m_lineOfFireChance = 0;
    s.Init();
    s.npc->SetCurrentTarget(run.target.get());
    s.npc->Defend(&run.crate);
    ASSERT_EQ(2u, s.npc->GetDefendedCovers().size());
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    ASSERT_EQ(&run.cover, s.npc->GetReservedCover());
    run.RunToItsEnd();
    ASSERT_TRUE(s.npc->IsInCover()) << "on the first cover";
    s.npc->SetTimer(CNPCComponent::T_REPOSITION_IN_CLOSE, -1);
    s.npc->Update(50);  // off for the next cover
    ASSERT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion());
    ASSERT_EQ(&other, s.npc->GetReservedCover());
    s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, 100000);
    s.motion->StopMotion();  // stopped short, 400 from it
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_FALSE(s.npc->IsInCover());
    s.npc->LeaveCurrentCover();  // before the next cover goes
    s.npc->ReleaseDefendedCovers();
    STakeCoverRun::covers().pop_back();
}
