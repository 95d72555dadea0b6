// The grunt: its brain and body, its jet pack and jet sound, and the jump points it leaps onto.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/core/vantryMath.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/render/CEffectsManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "platform/Rand.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/BossTestSupport.h"
#include "tests/game/ai/GruntTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/navfile/lib/NavWriter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

using vantry::core::vector3df;

// The grunt: the hold-position flag, the jump distances (both ends accepted) and directions, a
// friend in the line of fire, death in the air and with a grenade in hand, "fly_spawn" without
// its second waypoint, the threat's decay, side hops onto the mesh, mounted guns named by object
// id, the level's step, roll and landing sounds on animation keys, and the corpse hidden once
// its death effect has run.

TEST(Grunt, HoldingPositionItShootsWhenItSeesAndOtherwiseWaits)
{
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.config.m_holdFacing = true;
    g.Init();
    ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    g.grunt->CheckNext(false);
    EXPECT_EQ(g.State("Attack"), g.grunt->GetCurrentState());
    EXPECT_EQ(1000, g.grunt->GetAttackCooldown());
    // Cooling down: no new attack; out of sight it waits in "AttackIdle".
    g.grunt->CheckNext(false);
    EXPECT_EQ(g.State("Attack"), g.grunt->GetCurrentState());
    player->SetPosition(vector3df(0, -1500, 0));
    g.awareness->Update(50);
    ASSERT_FALSE(g.awareness->IsSeen());
    g.grunt->CheckNext(false);
    EXPECT_EQ(g.State("AttackIdle"), g.grunt->GetCurrentState());
    EXPECT_EQ(vector3df(0, 0, 0), g.object.GetPosition());
}

TEST(Grunt, JumpsAcceptBothEndsOfTheDistanceAndPickTheirDirection)
{
    CLevel level;
    auto player = MakeActor(1, 0, 2000, 0, 1);
    level.SetPlayer(player.get());
    const struct
    {
        vector3df to;
        bool accepted;
        const char* start;
    } jumps[] = {
        {{0, 199.9f, 0}, false, nullptr}, {{0, 200, 0}, true, "JumpF"}, {{0, 600, 0}, true, "JumpF"},
        {{0, 600.1f, 0}, false, nullptr}, {{0, -400, 0}, true, "JumpB"}, {{-400, 0, 0}, true, "JumpL"},
        {{400, 0, 0}, true, "JumpR"},
    };
    for (const auto& j : jumps) {
        SGrunt g;
        g.Init();
        EXPECT_EQ(j.accepted, g.grunt->CanJump(j.to, nullptr, true)) << j.to.X << "," << j.to.Y;
        if (!j.accepted)
            continue;
        EXPECT_EQ(g.State(j.start), g.grunt->GetJumpStart()) << j.start;
        EXPECT_EQ(g.State(j.start), g.grunt->GetCurrentState()) << j.start;
        EXPECT_EQ(j.to, g.grunt->GetDesiredPosition());
        EXPECT_FLOAT_EQ(1000.0f, g.grunt->GetFreeMoveSpeed());
    }
}

TEST(Grunt, AFriendInTheLineOfFireBlocksIt)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 1000, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.Init();
    ai->RegisterEnemy(&g.object);
    EXPECT_TRUE(g.grunt->HasLineOfFireWithTargetFrom(player.get(), vector3df(0, 0, 0), true));
    auto friendInWay = MakeActor(71, 0, 500, 0, 2, 40.0f);
    friendInWay->m_bodyHeight = 180.0f;
    ai->RegisterEnemy(friendInWay.get());
    EXPECT_FALSE(g.grunt->HasLineOfFireWithTargetFrom(player.get(), vector3df(0, 0, 0), true));
    // Beside the line it is no obstacle.
    friendInWay->SetPosition(vector3df(200, 500, 0));
    EXPECT_TRUE(g.grunt->HasLineOfFireWithTargetFrom(player.get(), vector3df(0, 0, 0), true));
    EXPECT_FALSE(g.grunt->HasLineOfFireWithTargetFrom(nullptr, vector3df(0, 0, 0), true));
}

// A record that fixes the cover wait at one value keeps the grunt down that long, not a frame,
// the first time and each time it waits again.
TEST(Grunt, ARecordThatFixesTheCoverWaitKeepsItDownThatLong)
{
    {
        CLevel level;
        auto player = MakeActor(1, 0, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.record.m_coverWaitMin = g.record.m_coverWaitMax = 700;
        g.Init();
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen());
        ASSERT_TRUE(g.grunt->DoDuckToCover());
        EXPECT_EQ(700, g.grunt->GetCoverWaitDuration());
        g.states->SetState(g.State("WaitCover")); // the duck's clip is over
        g.grunt->Update(650);
        EXPECT_EQ(g.State("WaitCover"), g.grunt->GetCurrentState());
        g.grunt->Update(100);
        EXPECT_EQ(g.State("FromLowCover"), g.grunt->GetCurrentState());
        level.SetPlayer(nullptr);
    }
    // With every ticket taken it recharges in cover, and the wait it starts again is the
    // record's too, not one that is over at once.
    {
        CLevel level;
        auto player = MakeActor(1, 0, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        auto other = MakeActor(71, 500, 0, 0, 2, 30.0f);
        level.GetAIController()->SetEnemyActive(other.get());
        SGrunt g;
        g.record.m_coverWaitMin = g.record.m_coverWaitMax = 700;
        g.Init();
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen());
        ASSERT_TRUE(g.grunt->DoDuckToCover());
        g.states->SetState(g.State("WaitCover"));
        g.grunt->Update(700);
        EXPECT_EQ(g.State("Recharge"), g.grunt->GetCurrentState());
        EXPECT_EQ(700, g.grunt->GetCoverWaitDuration());
        level.SetPlayer(nullptr);
    }
}

// A grunt waiting in low cover with the player in sight comes out when its wait is over and a
// ticket is free; with every ticket taken, or while another enemy holds the melee slot, it
// recharges in cover instead and waits again.
TEST(Grunt, InCoverItComesOutOnlyWhenATicketIsFreeAndNoOneFightsHandToHand)
{
    struct SCase { const char* what; bool ticketTaken; bool meleeHeld; const char* after; };
    static const SCase cases[] = {
        {"a ticket free", false, false, "FromLowCover"},
        {"every ticket taken", true, false, "Recharge"},
        {"an enemy fighting hand to hand", false, true, "Recharge"},
    };
    for (const SCase& c : cases) {
        CLevel level;
        CAIController* ai = level.GetAIController();
        auto player = MakeActor(1, 0, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.Init();
        auto other = MakeActor(71, 500, 0, 0, 2, 30.0f);
        if (c.ticketTaken)
            ai->SetEnemyActive(other.get());
        if (c.meleeHeld)
            ai->SetMeleeEnemy(other.get());
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen()) << c.what;
        ASSERT_TRUE(g.grunt->DoDuckToCover());
        ASSERT_EQ(g.State("ToLowCover"), g.grunt->GetCurrentState()) << c.what;
        g.states->SetState(g.State("WaitCover")); // the duck's clip is over
        g.grunt->Update(400);                     // the wait lasts 500 to 900 ms
        EXPECT_EQ(g.State("WaitCover"), g.grunt->GetCurrentState()) << c.what;
        g.grunt->Update(600);
        EXPECT_EQ(g.State(c.after), g.grunt->GetCurrentState()) << c.what;
        ai->SetMeleeEnemy(nullptr);
        level.SetPlayer(nullptr);
    }
}

TEST(Grunt, DeathInTheAirAndWithAGrenadeInHand)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{40, "grenade", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{40, -1, 1, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());

    // Mid-jump: "DeadAir".
    {
        SGrunt g;
        g.Init();
        ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 1000.0f;
        g.object.ReceiveDamage(shot, true);
        ASSERT_TRUE(g.object.IsDead());
        if (g.grunt->GetDeathState() < 0)
            g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_EQ(g.State("DeadAir"), g.grunt->GetDeathState());
        EXPECT_EQ(g.State("DeadAir"), g.grunt->GetCurrentState());
    }
    // A grenade taken for a throw: death frees the AI's grenade marker.
    {
        SGrunt g;
        g.config.m_grenades = 2;
        g.Init();
        ASSERT_TRUE(g.grunt->DoGrenadeAttack());
        EXPECT_EQ(1, g.grunt->GetGrenadesLeft());
        ASSERT_NE(nullptr, g.grunt->GetHeldGrenade());
        EXPECT_TRUE(ai->IsGrenadeActive(g.grunt->GetHeldGrenade()));
        EXPECT_EQ(g.State("ThrowGrenade"), g.grunt->GetCurrentState());
        // A second grenade waits for the first.
        EXPECT_FALSE(g.grunt->DoGrenadeAttack());
        g.object.OnEvent(CGameObject::EVENT_DIED, nullptr);
        EXPECT_EQ(nullptr, g.grunt->GetHeldGrenade());
        EXPECT_FALSE(ai->IsGrenadeActive());
    }
    level.DestroyPools();
}

// Killed by a blast, on the ground or mid-jump, the grunt turns against the blast's flight (the
// direction the explosion event carries), whatever the explosion's place in the level; a blast
// without a flight direction, or a shot, leaves it facing as it stood.
TEST(Grunt, ABlastThatKillsItTurnsItAgainstTheBlastsFlight)
{
    struct SCase { vector3df flight; float facingX, facingY; bool midJump; bool shot; };
    static const SCase Cases[] = {
        {vector3df(0, 1, 0), 0.0f, -1.0f, false, false},   // a rocket flying +y: it faces back along -y
        {vector3df(1, 0, 0), -1.0f, 0.0f, false, false},   // flying +x: it faces -x
        {vector3df(0, 0, 0), 0.0f, 1.0f, false, false},    // no flight: it keeps facing +y
        {vector3df(0, 1, 0), 0.0f, -1.0f, true, false},    // in the air as on the ground
        {vector3df(1, 0, 0), -1.0f, 0.0f, true, false},
        {vector3df(0, 0, 0), 0.0f, 1.0f, true, false},
        {vector3df(1, 0, 0), 0.0f, 1.0f, true, true},      // a shot with a flight: it keeps facing +y
    };
    for (const SCase& c : Cases) {
        CLevel level;
        // Far from the origin, so that the explosion's centre is no direction at all.
        SGrunt g(vector3df(3000, 500, 0));
        CComponentTargetable bodyRecord;
        bodyRecord.m_targetable = true;
        bodyRecord.m_flag2 = true;
        CContainerCapsule body;
        body.m_radius = 40.0f;
        body.m_position[2] = 90.0f;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        bodyRecord.m_bodies = {body};
        auto* targetable = new CTargetableComponent(&g.object);
        targetable->SetTemplate(&bodyRecord);
        g.object.AddComponent(targetable);
        targetable->Load(nullptr);
        g.Init();
        targetable->Init();
        targetable->OnObjActivate();
        targetable->Update(0);
        if (c.midJump) {
            ASSERT_TRUE(g.grunt->CanJump(vector3df(3000, 900, 0), nullptr, true));
            ASSERT_NE(g.State("Idle"), g.grunt->GetCurrentState());
        }

        if (c.shot) {
            CDamage hit;
            hit.m_type = DAMAGE_SHOT;
            hit.m_amount = 1000.0f;
            hit.m_impactDirection = c.flight;
            g.object.ReceiveDamage(hit, true);
            ASSERT_TRUE(g.object.IsDead());
            if (g.grunt->GetDeathState() < 0)
                g.object.OnEvent(CGameObject::EVENT_DIED, &hit);
        } else {
            EvGrenadeExplode blast;
            blast.m_centre = vector3df(3000, 460, 60);
            blast.m_damage = 1000.0f;
            blast.m_radius = 300.0f;
            blast.m_damageType = DAMAGE_EXPLOSION;
            blast.m_direction = c.flight;
            targetable->onEvent(&blast, nullptr);
            ASSERT_TRUE(g.object.IsDead());
        }
        EXPECT_EQ(c.midJump, g.grunt->GetDeathState() == g.State("DeadAir")) << c.midJump;
        const float yaw = g.object.GetRotation().Z * vantry::core::DEGTORAD;
        EXPECT_NEAR(c.facingX, -std::sin(yaw), 1e-4f) << c.flight.X << "," << c.flight.Y << " " << c.midJump << c.shot;
        EXPECT_NEAR(c.facingY, std::cos(yaw), 1e-4f) << c.flight.X << "," << c.flight.Y << " " << c.midJump << c.shot;
    }
}

// A grunt dies at a speed of its own (85 % to 114 %); taken again from its pool it is set up
// anew (ReInit) and plays at the normal speed, also before anything activates it again, and an
// activation sets the normal speed as well.
TEST(Grunt, SetUpAnewAfterItsDeathItPlaysAtTheNormalSpeed)
{
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    level.SetPlayer(player.get());
    platform::SRand(7);
    SGrunt g;
    g.Init();
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    ASSERT_NE(1.0f, g.states->m_speedFactor) << "pick another seed: the death drew the normal speed";
    g.grunt->ReInit();
    EXPECT_EQ(1.0f, g.states->m_speedFactor);
    // Activated again, it plays at the normal speed too.
    g.states->m_speedFactor = 0.9f;
    g.grunt->OnObjActivate();
    EXPECT_EQ(1.0f, g.states->m_speedFactor);
}

TEST(Grunt, FlySpawnNeedsBothWaypointsAndThreatFallsByFivePerSecond)
{
    CLevel level;
    auto* wp = new CWayPointObject(nullptr);
    wp->m_id = 5;
    wp->m_position[1] = 500.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    SGrunt g;
    g.Init();
    const int before = g.grunt->GetCurrentState();
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr},
                  {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    EXPECT_FALSE(g.grunt->IsSecondLegPending());
    EXPECT_EQ(before, g.grunt->GetCurrentState());
    fly.values[1].number = 5;
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    EXPECT_TRUE(g.grunt->IsSecondLegPending());
    EXPECT_EQ(g.State("JumpF"), g.grunt->GetCurrentState());
    EXPECT_FLOAT_EQ(800.0f, g.grunt->GetFreeMoveSpeed());

    SGrunt h;
    h.Init();
    CDamage scratch;
    scratch.m_amount = 1.0f;
    h.object.OnEvent(CHealthComponent::EVENT_HURT, &scratch);
    EXPECT_FLOAT_EQ(1.0f, h.grunt->GetThreat());
    h.grunt->Update(99);
    EXPECT_GT(h.grunt->GetThreat(), 0.5f);
    h.grunt->Update(1);
    EXPECT_NEAR(0.5f, h.grunt->GetThreat(), 1e-6f);
    h.grunt->Update(1000);
    EXPECT_EQ(0.0f, h.grunt->GetThreat());
}

// The end of a hurt says which state it came in; in a flight that no second leg is part of, it
// also says the flight resumes.
TEST(Grunt, AHurtEndSaysItsStateAndAResumedFlight)
{
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 100.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g;
    g.Init();
    auto enter = [&g](const char* state) {
        IC_Event_Script_Event set;
        set.name = "set_state";
        set.values = {{SScriptEventValue::Text, 0, state}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &set);
    };
    auto hurtEnd = [&g]() {
        vantry::test::CCapturingLogger logged;
        g.object.OnEvent(CHealthComponent::EVENT_HURT_END, nullptr);
        return logged.text();
    };
    enter("Walk");
    g.motion->StartFreeMove(vector3df(0, 400, 0));
    std::string out = hurtEnd();
    EXPECT_NE(std::string::npos, out.find("Hurt end state " + std::to_string(g.State("Walk")) + " ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Hurt end resume flight ")) << out;
    // Hurt on its walk, it does not walk on where it was going: it stops and decides again.
    EXPECT_EQ(CMotionComponent::MODE_NONE, g.motion->GetMode());
    EXPECT_NE(g.State("Walk"), g.grunt->GetCurrentState());

    // A fly-in over two waypoints: hurt on its first leg, on its second, then on a flight after both.
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}, {SScriptEventValue::Integer, 0, nullptr},
                  {SScriptEventValue::Integer, 600, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    enter("FlyF");
    g.motion->StopMotion();  // the hurt stopped the flight
    out = hurtEnd();
    EXPECT_NE(std::string::npos, out.find("Hurt end state " + std::to_string(g.State("FlyF")) + " ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Hurt end resume flight ")) << "a second leg waits: " << out;
    // The flight goes on towards the first waypoint at the first leg's speed.
    EXPECT_NE(CMotionComponent::MODE_NONE, g.motion->GetMode());
    EXPECT_EQ(vector3df(0, 500, 0), g.motion->GetDestination());
    EXPECT_FLOAT_EQ(800.0f, g.motion->GetSpeed());
    g.object.OnEvent(4, nullptr);  // the first leg's motion ends: the second leg starts
    g.grunt->Update(50);
    ASSERT_FALSE(g.grunt->IsSecondLegPending());
    ASSERT_EQ(g.State("FlyF"), g.grunt->GetCurrentState());
    out = hurtEnd();
    EXPECT_EQ(std::string::npos, out.find("Hurt end resume flight ")) << "on its second leg: " << out;
    EXPECT_EQ(vector3df(0, 600, 0), g.motion->GetDestination());
    EXPECT_FLOAT_EQ(600.0f, g.motion->GetSpeed());
    g.object.OnEvent(4, nullptr);  // the second leg ends: it lands
    g.grunt->Update(50);
    enter("FlyF");
    out = hurtEnd();
    EXPECT_NE(std::string::npos, out.find("Hurt end resume flight ")) << out;
}

// Without animations a hop carries the grunt nowhere: every case here is a refusal, which is
// what keeps a grunt from hopping off its mesh or off its post.
TEST(Grunt, SideHopsOnlyOntoTheMeshWithoutAPost)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 2000, 0, 1);
    level.SetPlayer(player.get());
    std::unique_ptr<CZone> zone = StripZone();
    auto* post = new CWayPointObject(nullptr);
    post->m_id = 9;
    post->m_zone = zone.get();
    level.GetZonesManager()->AddWayPoint(post);
    const struct
    {
        const char* what;
        vector3df at;
        bool post;
        bool hops;
    } cases[] = {
        {"a hop of length 0 goes nowhere", {500, 50, 0}, false, false},
        {"off the mesh by 50", {500, 150, 0}, false, false},
        {"holding a post", {500, 50, 0}, true, false},
    };
    for (const auto& c : cases) {
        SGrunt g(c.at);
        g.object.m_zone = zone.get();
        g.Init();
        if (c.post) {
            IC_Event_Script_Event defend;
            defend.name = "defense";
            defend.values = {{SScriptEventValue::Integer, 9, nullptr}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defend);
            ASSERT_EQ(CGruntAIComponent::MODE_DEFEND, g.grunt->GetMode()) << c.what;
        }
        EXPECT_EQ(c.hops, g.grunt->DoJumpAvoid()) << c.what;
        EXPECT_NE(CMotionComponent::MODE_CHAOTIC, g.motion->GetMode()) << c.what;
    }
    // Without hop states there is no hop.
    SGrunt bare(vector3df(500, 50, 0));
    bare.statesRecord.m_states.resize(bare.statesRecord.m_states.size() - 2);
    bare.object.m_zone = zone.get();
    bare.Init();
    EXPECT_FALSE(bare.grunt->TestJumpAvoid(1));
    EXPECT_FALSE(bare.grunt->TestJumpAvoid(2));
    EXPECT_FALSE(bare.grunt->TestJumpAvoid(3));
}

TEST(Grunt, MansAGunNamedByIdAndGetsOffWhenTheTargetLeavesItsRange)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto player = MakeActor(1, 0, 1000, -90, 1);
    player->m_bodyHeight = 100.0f;
    level.SetPlayer(player.get());
    // A gun at the origin facing +y, turning 60 degrees each way.
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    CGameObject gunObject(110);
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    zone->AddObject(&gunObject);
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame

    SGrunt g(vector3df(0, -50, 0));
    g.Init();
    IC_Event_Script_Event e;
    auto send = [&](const char* key, std::vector<SScriptEventValue> values) {
        e.name = key;
        e.values = std::move(values);
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    };
    // A gun in a zone that sleeps is not taken.
    ASSERT_EQ(&gunObject, level.FindObjectInRooms(110));
    send("use_machinegun_from_car", {{SScriptEventValue::Integer, 110, nullptr}});
    EXPECT_EQ(nullptr, g.grunt->GetMachineGun());
    EXPECT_EQ(nullptr, gun->GetUser());
    zone->m_activeCount = 1;
    // Ids that name no gun, and text where the id belongs, change nothing.
    send("use_machinegun_from_car", {{SScriptEventValue::Integer, 999, nullptr}});
    send("use_machinegun_from_car", {{SScriptEventValue::Text, 0, "110"}});
    send("use_machinegun", {});
    EXPECT_EQ(nullptr, g.grunt->GetMachineGun());
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    // A gun without a seat node is not walked to.
    send("use_machinegun", {{SScriptEventValue::Integer, 110, nullptr}});
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());

    // From a car: on the gun for good, whatever the target does.
    send("use_machinegun_from_car", {{SScriptEventValue::Integer, 110, nullptr}});
    EXPECT_EQ(&gunObject, g.grunt->GetMachineGun());
    EXPECT_FALSE(g.grunt->IsOnGun());
    EXPECT_EQ(g.State("MachineGunFire"), g.grunt->GetCurrentState());
    EXPECT_EQ(&g.object, gun->GetUser());
    EXPECT_EQ(&gunObject, g.object.m_usedObject) << "the grunt uses the gun";
    // An order towards a gun it cannot take (an id of no gun, a gun without a seat) leaves the
    // grunt on the gun it has, and that gun in its hands.
    send("use_machinegun", {{SScriptEventValue::Integer, 999, nullptr}});
    send("use_machinegun", {{SScriptEventValue::Integer, 110, nullptr}});
    EXPECT_EQ(&gunObject, g.grunt->GetMachineGun());
    EXPECT_EQ(&g.object, gun->GetUser());
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    player->SetPosition(vector3df(0, -1000, -90));
    g.grunt->Update(50);
    EXPECT_EQ(&gunObject, g.grunt->GetMachineGun());
    send("leave_machinegun", {});
    EXPECT_EQ(nullptr, g.grunt->GetMachineGun());
    EXPECT_FALSE(gun->IsInUse());
    EXPECT_EQ(nullptr, g.object.m_usedObject);

    // Manned on arrival: the target behind the gun sends the grunt off it.
    player->SetPosition(vector3df(0, 1000, -90));
    send("use_machinegun_from_car", {{SScriptEventValue::Integer, 110, nullptr}});
    g.grunt->UseMachineGun(true);
    ASSERT_TRUE(g.grunt->IsOnGun());
    g.grunt->Update(50);
    EXPECT_TRUE(g.grunt->IsOnGun());
    player->SetPosition(vector3df(0, -1000, -90));
    g.grunt->Update(50);
    EXPECT_FALSE(g.grunt->IsOnGun());
    EXPECT_EQ(nullptr, g.grunt->GetMachineGun());
    EXPECT_FALSE(gun->IsInUse());
    EXPECT_EQ(nullptr, g.object.m_usedObject);
    EXPECT_NE(g.State("MachineGunFire"), g.grunt->GetCurrentState());
    zone->RemoveObject(&gunObject);
}

// Sent to a gun by "use_machinegun", the grunt runs to the gun's seat and mans the gun when it
// arrives there.
TEST(Grunt, SentToAGunItRunsToTheSeatAndMansTheGunOnArrival)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(1)));
    auto player = MakeActor(1, 0, 1000, -90, 1);
    player->m_bodyHeight = 100.0f;
    level.SetPlayer(player.get());
    CComponentMachineGunAI gunRecord;
    gunRecord.m_yawSpeed = 60.0f;
    gunRecord.m_pitchMin = -10.0f;
    gunRecord.m_pitchMax = 30.0f;
    gunRecord.m_node3 = "seat";
    CGameObject gunObject(110);
    auto* gunRoot = new vantry::scene::CEmptySceneNode(91);
    auto* seat = new vantry::scene::CEmptySceneNode(92);
    seat->setName("seat");
    seat->setPosition(vector3df(0, -60, 0));
    gunRoot->addChild(seat);
    seat->drop();
    gunObject.SetSceneNode(gunRoot);
    auto* gun = new CMachineGunAIComponent(&gunObject);
    gun->SetTemplate(&gunRecord);
    gunObject.AddComponent(gun);
    gun->Load(nullptr);
    gun->Init();
    ASSERT_EQ(seat, gun->GetSeatNode());
    gunRoot->updateAbsolutePosition(true);  // as the scene's frame leaves it
    zone->AddObject(&gunObject);
    zone->UpdateAddRemoveLists();
    zone->m_activeCount = 1;

    SGrunt g(vector3df(0, -500, 0));
    auto* body = new vantry::scene::CEmptySceneNode(93);
    g.object.SetSceneNode(body);
    g.Init();
    IC_Event_Script_Event e;
    e.name = "use_machinegun";
    e.values = {{SScriptEventValue::Integer, 110, nullptr}};
    // Called off on its way, the grunt is free again.
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    ASSERT_EQ(CGruntAIComponent::MODE_TO_GUN, g.grunt->GetMode());
    IC_Event_Script_Event leave;
    leave.name = "leave_machinegun";
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &leave);
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());

    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    ASSERT_EQ(CGruntAIComponent::MODE_TO_GUN, g.grunt->GetMode());
    EXPECT_EQ(vector3df(0, -60, 0), g.grunt->GetDesiredPosition()) << "the seat";
    EXPECT_FALSE(g.grunt->IsOnGun());
    g.object.SetPosition(vector3df(0, -60, 0));
    g.object.SetRotation(vector3df(0, 0, 30));
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    EXPECT_TRUE(g.grunt->IsOnGun());
    EXPECT_EQ(&g.object, gun->GetUser());
    EXPECT_EQ(g.State("MachineGunFire"), g.grunt->GetCurrentState());
    // Its body sits in the seat: carried by the gun, exactly at the seat and turned with it.
    EXPECT_EQ(seat, body->getParent());
    EXPECT_EQ(vector3df(0, 0, 0), body->getPosition());
    EXPECT_EQ(vantry::core::quaternion(), body->getRotation());

    // The gun turns a quarter round with the grunt on it; off the gun, the grunt stands and
    // faces where the seat took it.
    gunRoot->setPosition(vector3df(200, 0, 0));
    gunRoot->setRotation(vantry::core::quaternion(0.0f, 0.0f, 90.0f * vantry::core::DEGTORAD));
    gunRoot->updateAbsolutePosition(true);
    seat->updateAbsolutePosition(true);
    const vector3df seatAt = seat->getAbsolutePosition();
    ASSERT_GT(seatAt.getDistanceFrom(vector3df(0, -60, 0)), 100.0f);
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &leave);
    EXPECT_FALSE(g.grunt->IsOnGun());
    EXPECT_LT(g.object.GetPosition().getDistanceFrom(seatAt), 0.01f);
    const float seatYaw = std::fmod(seat->getAbsoluteTransformation().getRotationDegrees().Z + 360.0f, 360.0f);
    ASSERT_GT(std::fabs(seatYaw - 30.0f), 45.0f);
    EXPECT_NEAR(seatYaw, g.object.GetRotation().Z, 0.01f);
    body->remove();
    g.object.SetSceneNode(nullptr);
    body->drop();
    zone->RemoveObject(&gunObject);
    gunObject.SetSceneNode(nullptr);
    gunRoot->drop();
    level.SetPlayer(nullptr);
}

TEST(Grunt, AnimationKeysPlayTheLevelsSoundsAndAnEmptyListNone)
{
    CLevel level;
    SGrunt g;
    g.Init();
    auto key = [&](int code, int value) {
        CStatesSetComponent::SGameEvent e;
        e.code = code;
        e.value = value;
        g.object.OnEvent(7, &e);
    };
    // No lists at all: nothing is picked, the last step stays.
    key(34, 1);
    key(40, 0);
    key(41, 0);
    EXPECT_EQ(-1, g.grunt->GetLastStepSound());

    int tokens[6] = {};
    CLevel::StepsSounds sounds;
    sounds.m_runSteps = {&tokens[0], &tokens[1]};
    sounds.m_walkSteps = {&tokens[2]};
    sounds.m_rolls = {&tokens[3]};
    sounds.m_lands = {&tokens[4]};
    sounds.m_jumps = {&tokens[5]};
    level.m_stepsSounds = {sounds};
    // Two running steps alternate: never the last one twice.
    int last = -1;
    for (int i = 0; i < 6; ++i) {
        key(34, 1);
        ASSERT_NE(last, g.grunt->GetLastStepSound()) << "step " << i;
        last = g.grunt->GetLastStepSound();
        ASSERT_TRUE(last == 0 || last == 1);
    }
    // Set up anew, the grunt remembers no step.
    g.grunt->ReInit();
    EXPECT_EQ(-1, g.grunt->GetLastStepSound());
    int step = -1;
    const struct
    {
        int key, argument;
        SoundId expected;
    } keys[] = {
        {34, 0, &tokens[2]}, {40, 0, &tokens[3]}, {41, 0, &tokens[4]}, {41, 1, &tokens[5]}, {42, 0, nullptr},
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.expected, CAIController::PlayAnimationKeySound(k.key, k.argument, vector3df(), &step))
            << k.key << " " << k.argument;
    EXPECT_EQ(-1, CAIController::PickSoundIndex(0, -1));
}

TEST(Grunt, AggroLinesNeverRepeatTheLastOne)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    int tokens[3] = {};
    const SoundId lines[3] = {&tokens[0], &tokens[1], &tokens[2]};
    EXPECT_EQ(-1, ai->PickAggroSound(lines, 0));
    ai->m_lastAggroSound = lines[1];
    for (int i = 0; i < 30; ++i)
        EXPECT_NE(1, ai->PickAggroSound(lines, 3)) << "draw " << i;
    ai->m_lastAggroSound = lines[0];
    EXPECT_EQ(0, ai->PickAggroSound(lines, 1));  // the only line is played again
    // No sound manager: nothing plays, nothing is remembered.
    EXPECT_FALSE(ai->PlayAggroSound({lines[2]}, vector3df()));
    EXPECT_EQ(lines[0], ai->m_lastAggroSound);
}

TEST(Grunt, ACorpseIsHiddenOnceItsDeathEffectHasRun)
{
    CLevel level;
    SGrunt g;
    g.Init();
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    ASSERT_FALSE(g.health->IsIdle());
    // A corpse left enabled (its death effect ran without disabling it) is hidden; the dead
    // grunt decides nothing more.
    g.health->SetDeathState();
    ASSERT_TRUE(g.health->IsCorpse());
    ASSERT_TRUE(g.health->IsDeathEffectFinished());
    g.object.Enable(true);
    g.object.SetVisible(true);
    const int state = g.grunt->GetCurrentState();
    g.grunt->Update(50);
    EXPECT_FALSE(g.object.IsVisible());
    EXPECT_EQ(state, g.grunt->GetCurrentState());
    // Disabled, it is left as it is.
    g.object.Enable(false);
    g.object.SetVisible(true);
    g.grunt->Update(50);
    EXPECT_TRUE(g.object.IsVisible());
}

TEST(Grunt, TheObjectManagerHandsTheGruntAndTheCommanderTheirConfigurations)
{
    CLevel level;
    auto gruntConfig = std::make_shared<CComponentGruntAI_Config>();
    gruntConfig->m_holdFacing = true;
    gruntConfig->m_grenades = 3;
    auto commanderConfig = std::make_shared<CComponentAlienCommanderAI_Config>();
    commanderConfig->m_noPauseMoves = true;
    // 50, 51: configuration per placed object; 52, 53: in the library.
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {50, "grunt", {}, {{21, true, nullptr}, {22, false, nullptr}}},
        {51, "commander", {}, {{23, true, nullptr}, {24, false, nullptr}}},
        {52, "grunt_lib", {}, {{21, true, nullptr}, {22, true, gruntConfig}}},
        {53, "commander_lib", {}, {{23, true, nullptr}, {24, true, commanderConfig}}},
        {54, "no_grunt", {}, {{0, false, nullptr}, {22, false, nullptr}}},
    });
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);

    CComponentGruntAI_Config placedGrunt;
    placedGrunt.m_canJump = true;
    placedGrunt.m_grenades = 7;
    std::vector<unsigned char> instance = golfile::WriteInstance({{22, &placedGrunt}});
    CMemoryStream gruntStream(instance.data(), static_cast<unsigned int>(instance.size()), false);
    std::unique_ptr<CGameObject> grunt(manager.CreateObject(50, &gruntStream, nullptr));
    ASSERT_NE(nullptr, grunt);
    auto* g = dynamic_cast<CGruntAIComponent*>(grunt->GetComponent(CGruntAIComponent::TYPE));
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->GetConfig().m_canJump);
    EXPECT_EQ(7, g->GetConfig().m_grenades);
    EXPECT_EQ(instance.size(), gruntStream.m_position);

    CComponentAlienCommanderAI_Config placedCommander;
    placedCommander.m_startInvisible = true;
    instance = golfile::WriteInstance({{24, &placedCommander}});
    CMemoryStream commanderStream(instance.data(), static_cast<unsigned int>(instance.size()), false);
    std::unique_ptr<CGameObject> commander(manager.CreateObject(51, &commanderStream, nullptr));
    ASSERT_NE(nullptr, commander);
    auto* c = dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE));
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->IsStartCloaked());
    EXPECT_FALSE(c->HasNoEvasion());
    EXPECT_EQ(instance.size(), commanderStream.m_position);

    std::unique_ptr<CGameObject> libraryGrunt(manager.CreateObjectFromLibrary(52, nullptr));
    ASSERT_NE(nullptr, libraryGrunt);
    g = dynamic_cast<CGruntAIComponent*>(libraryGrunt->GetComponent(CGruntAIComponent::TYPE));
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->GetConfig().m_holdFacing);
    EXPECT_EQ(3, g->GetConfig().m_grenades);
    std::unique_ptr<CGameObject> libraryCommander(manager.CreateObjectFromLibrary(53, nullptr));
    ASSERT_NE(nullptr, libraryCommander);
    c = dynamic_cast<CAlienCommanderAIComponent*>(libraryCommander->GetComponent(CAlienCommanderAIComponent::TYPE));
    ASSERT_NE(nullptr, c);
    EXPECT_FALSE(c->IsStartCloaked());
    EXPECT_TRUE(c->HasNoEvasion());

    // Without a grunt the record's six bytes are skipped.
    CComponentBase base;
    base.m_id = 901;
    instance = golfile::WriteInstance({{0, &base}, {22, &placedGrunt}});
    CMemoryStream skipStream(instance.data(), static_cast<unsigned int>(instance.size()), false);
    std::unique_ptr<CGameObject> plain(manager.CreateObject(54, &skipStream, nullptr));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(901, plain->GetID());
    EXPECT_EQ(instance.size(), skipStream.m_position);
    // A configuration cut short drops the object.
    instance = golfile::WriteInstance({{22, &placedGrunt}});
    instance.resize(3);
    CMemoryStream shortStream(instance.data(), static_cast<unsigned int>(instance.size()), false);
    std::unique_ptr<CGameObject> cut(manager.CreateObject(50, &shortStream, nullptr));
    EXPECT_EQ(nullptr, cut);
}

// The grunt's death clip times the corpse: key 18 with argument 2 makes it (the key is heard
// whether the grunt is dead yet or not); argument 1 (the death effect) without a targetable
// body changes nothing.
TEST(Grunt, KeyEighteenOfTheDeathClipMakesTheCorpse)
{
    CLevel level;
    SGrunt g;
    g.Init();
    ASSERT_FALSE(g.health->IsCorpse());
    CStatesSetComponent::SGameEvent key;
    key.code = 18;
    key.value = 1;
    g.object.OnEvent(7, &key);
    EXPECT_FALSE(g.health->IsCorpse());
    key.value = 2;
    g.object.OnEvent(7, &key);
    EXPECT_TRUE(g.health->IsCorpse());
}

// A death clip without that key makes the corpse when it ends; the end of a clip the grunt
// plays alive makes none.
TEST(Grunt, TheEndOfItsDeathClipMakesTheCorpse)
{
    CLevel level;
    const std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 1000}};
    SGrunt g(vector3df(0, 0, 0), &clips);  // with an animation: the health leaves the corpse to it
    CContainerState die = GruntState("Die", 31);
    die.m_filterMask = 1;
    g.statesRecord.m_states.push_back(die);
    g.Init();
    const int slot = 0;
    g.object.OnEvent(15, &slot);
    EXPECT_FALSE(g.health->IsCorpse()) << "alive";
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 500.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    ASSERT_EQ(g.State("Die"), g.grunt->GetCurrentState());
    ASSERT_FALSE(g.health->IsCorpse());
    g.object.OnEvent(15, &slot);
    EXPECT_TRUE(g.health->IsCorpse());
}

// Its landing clip carries the grunt by the clip's own root motion (it steps out of the
// landing), the flight before it does not: the flight is the motion component's.
TEST(Grunt, ItsLandingClipMovesItByItsOwnRootMotion)
{
    CLevel level;
    const std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 1000}, {"fly", 1000, 2000}, {"land", 2000, 3000}};
    SGrunt g(vector3df(0, 0, 0), &clips);
    for (CContainerState& state : g.statesRecord.m_states) {
        const std::string name = state.m_name;
        if (name == "FlyF" || name == "LandF") {
            CContainerStateAnimation clip;
            clip.m_animationName = name == "FlyF" ? "fly" : "land";
            clip.m_speed = 1.0f;
            state.m_animations.push_back(clip);
        }
    }
    g.Init();
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), nullptr, true));
    g.states->SetStateOnSlot(0, g.State("FlyF"), 2, false);
    EXPECT_FALSE(g.animation->HasCurrentAnimationMotionUpdate());
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    ASSERT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    EXPECT_TRUE(g.animation->HasCurrentAnimationMotionUpdate());
}

// A hurt that finds the grunt idle starts a decision at once (the hurt alerts it to its target
// behind it; holding its position, it shoots); mid-action it only turns the grunt to where its
// target stands now, and the action goes on.
TEST(Grunt, AHurtStartsADecisionWhenIdleAndMidActionTurnsItToItsTarget)
{
    // A grunt not enabled raises no alert of its own: the hurt alone makes it decide (its target
    // unseen, it waits for a shot).
    struct SCase { const char* before; bool enabled; const char* after; };
    static const SCase Cases[] = {
        {"Idle", true, "Attack"},
        {"Idle", false, "AttackIdle"},
        {"Run", true, "Run"},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(testing::Message() << c.before << (c.enabled ? "" : ", not enabled"));
        CLevel level;
        auto player = MakeActor(1, 0, -900, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.config.m_holdFacing = true;  // a decision that sees its target shoots
        g.Init();
        g.object.Enable(c.enabled);
        g.states->SetStateOnSlot(0, g.State(c.before), 2, true);
        ASSERT_FALSE(g.awareness->IsSeen());
        ASSERT_GT(g.object.m_axisY.Y, 0.99f);  // its back to the player
        g.object.OnEvent(CHealthComponent::EVENT_HURT, nullptr);
        EXPECT_EQ(g.State(c.after), g.grunt->GetCurrentState());
        if (std::string(c.before) == "Run") {
            EXPECT_EQ(vector3df(0, -900, 0), g.awareness->GetLastPerceivedPosition());
            EXPECT_LT(g.object.m_axisY.Y, -0.99f) << "turned to the player";
        }
        level.SetPlayer(nullptr);
    }
}

// The grunt's jet pack on a model written by the model-file writer: the fly nodes the record
// names are found under the grunt's model (missing names skipped), the jet flames hidden on a
// renderer without their shader; the folded pack hides while the jets burn (jump, fly-in,
// death) and shows again on landing without a post; the first fly node tilts to the ground
// behind the grunt, and a dead grunt takes that tilt as its pitch.
namespace {

namespace mf = ov::modelfile;

mf::SNodeDesc GruntModelNode(const char* name)
{
    mf::SNodeDesc n;
    n.id = name;
    n.name = name;
    return n;
}

// The grunt's model: a body with the folded pack (two parts), the two jet flames, the pistol's
// two muzzles and the hand that holds a grenade.
mf::SModelDesc GruntModel()
{
    mf::SModelDesc d;
    mf::SNodeDesc body = GruntModelNode("body");
    body.children = {GruntModelNode("pack"),    GruntModelNode("pack_top"), GruntModelNode("jet_L"),
                     GruntModelNode("jet_R"),   GruntModelNode("muzzle_r"), GruntModelNode("muzzle_l"),
                     GruntModelNode("hand")};
    d.nodes = {body};
    return d;
}

class GruntJetPack : public ov::test::CModelFolderTest
{
protected:
    GruntJetPack() : CModelFolderTest("grunt_jet_pack") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
        ASSERT_TRUE(mf::WriteBytes("grunt.bdae", mf::WriteModelFile(GruntModel())));
        vantry::collada::CColladaDatabase db("grunt.bdae");
        model = db.constructScene(g_device->getVideoDriver());
        ASSERT_NE(nullptr, model);
    }
    void TearDown() override
    {
        if (model != nullptr)
            model->drop();
        g_device->drop();
        g_device = nullptr;
        CModelFolderTest::TearDown();
    }
    // The grunt wearing the model, its record naming two fly nodes and one the model lacks.
    void Dress(SGrunt& g)
    {
        g.record.m_flyNodes.resize(3);
        g.record.m_flyNodes[0].m_name = "pack";
        g.record.m_flyNodes[1].m_name = "no_such_node";
        g.record.m_flyNodes[2].m_name = "pack_top";
        g.object.SetSceneNode(model);
        g.Init();
        g.object.OnObjActivate();
    }
    vantry::scene::ISceneNode* Node(const char* name) const { return model->getSceneNodeFromName(name); }
    bool PackShown() const { return Node("pack")->isVisible() && Node("pack_top")->isVisible(); }
    bool PackHidden() const { return !Node("pack")->isVisible() && !Node("pack_top")->isVisible(); }

    vantry::scene::ISceneNode* model = nullptr;
};

// A floor of 4000 x 4000 at height z around the origin.
navfile::SCollisionRecord JetPackFloor(float z)
{
    navfile::SCollisionRecord r;
    r.AddQuad(vector3df(-2000, -2000, z), vector3df(2000, -2000, z), vector3df(2000, 2000, z),
              vector3df(-2000, 2000, z), vector3df(0, 0, 1));
    return r;
}

// The centres of the explosions raised on the bus.
struct SExplosionCatcher : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        centres.push_back(static_cast<const EvGrenadeExplode*>(e)->m_centre);
    }
    std::vector<vector3df> centres;
};

vector3df JetPackEuler(const vantry::core::quaternion& q)
{
    vector3df e;
    q.toEulerDegree(e);
    for (float* a : {&e.X, &e.Y, &e.Z})
        if (*a > 180.0f)
            *a -= 360.0f;
    return e;
}

} // namespace

TEST_F(GruntJetPack, FlyNodesComeFromTheModelAndHideWhileTheJetsBurn)
{
    CLevel level;
    auto player = MakeActor(1, 0, 2000, 0, 1);
    level.SetPlayer(player.get());
    SGrunt g;
    Dress(g);
    ASSERT_EQ(2u, g.grunt->GetFlyNodes().size()) << "a name the model lacks is skipped";
    EXPECT_EQ(Node("pack"), g.grunt->GetFlyNodes()[0]);
    EXPECT_FALSE(Node("jet_L")->isVisible()) << "the null renderer has no jet shader";
    EXPECT_FALSE(Node("jet_R")->isVisible());
    EXPECT_TRUE(PackShown());

    // A jump burns the jets; the flight ends in a landing without a post, which folds the pack.
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), nullptr, true));
    EXPECT_TRUE(PackHidden());
    const int flight = g.State("FlyF");
    ASSERT_GE(flight, 0);
    g.states->SetStateOnSlot(0, flight, 2, false);
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    EXPECT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    EXPECT_TRUE(PackShown());

    // Flown in by a script: hidden again; dead: hidden for good.
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 300.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    ASSERT_EQ(g.State("JumpF"), g.grunt->GetCurrentState());
    EXPECT_TRUE(PackHidden());
    g.grunt->SetFlyNodes(true);
    CDamage shot;
    shot.m_amount = 500.0f;
    g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_TRUE(PackHidden());
    // Set up anew (taken again from its pool), it shows its pack again.
    g.grunt->ReInit();
    EXPECT_TRUE(PackShown());

    // Deactivated, the grunt forgets the model's nodes.
    g.object.OnObjDeactivate();
    EXPECT_TRUE(g.grunt->GetFlyNodes().empty());
    g.object.SetSceneNode(nullptr);
}

// The muzzles and the hand are the model's nodes the record names, found when the grunt is
// activated (a name the model lacks finds none), and forgotten when it is deactivated.
TEST_F(GruntJetPack, MuzzlesAndHandComeFromTheModelAtActivation)
{
    CLevel level;
    for (const char* second : {"no_such_node", "muzzle_l"}) {
        SCOPED_TRACE(second);
        SGrunt g;
        g.record.m_rightFireNode = "muzzle_r";
        g.record.m_leftFireNode = second;
        g.record.m_grenadeNode = "hand";
        Dress(g);
        EXPECT_EQ(Node("muzzle_r"), g.grunt->GetMuzzleNode(true));
        if (std::string(second) == "muzzle_l") {
            ASSERT_NE(nullptr, Node(second));
        }
        EXPECT_EQ(Node(second), g.grunt->GetMuzzleNode(false));  // null for the name the model lacks
        EXPECT_EQ(Node("hand"), g.grunt->GetHandNode());
        g.object.OnObjDeactivate();
        EXPECT_EQ(nullptr, g.grunt->GetMuzzleNode(true));
        EXPECT_EQ(nullptr, g.grunt->GetMuzzleNode(false));
        EXPECT_EQ(nullptr, g.grunt->GetHandNode());
        g.object.SetSceneNode(nullptr);
    }
}

// The grunt's arms in a level: its grenade (40), the grenade's explosion effect (41) and its
// pistol's bullet (42), one of each in the level's pools, the grenade with a scene node of its
// own; the explosions raised on the bus are caught.
namespace {

struct SGruntArms
{
    SGruntArms()
    {
        bus.attach(EV_GRENADE_EXPLODE, &catcher);
        bus.UpdateEvents(0);
        grenadeRecord->m_fuseTime = 2000;
        grenadeRecord->m_damage = 50.0f;
        grenadeRecord->m_damageRadius = 300;
        grenadeRecord->m_explosionEffectId = 41;
        bytes = golfile::WriteLibrary({{40, "grenade", {}, {{0, true, nullptr}, {28, true, grenadeRecord}}},
                                       {41, "flash", {}, {{0, true, nullptr}}},
                                       {42, "bullet", {}, {{0, true, nullptr}, {30, true, nullptr}}}});
        manager.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        pools.m_pools = {{40, -1, 1, 0}, {41, -1, 1, 0}, {42, -1, 1, 0}};
        level.Create(&pools, manager.get());
        for (int id : {40, 41, 42})
            level.RequestElementById(id);
        level.InitPools(0, level.GetPoolsCount());
        grenade = level.GetPoolForTemplateID(40)->Slot(0);
        flash = level.GetPoolForTemplateID(41)->Slot(0);
        bullet = level.GetPoolForTemplateID(42)->Slot(0);
        if (grenade != nullptr)
            grenade->SetSceneNode(grenadeNode);
    }
    ~SGruntArms()
    {
        grenadeNode->remove();
        if (grenade != nullptr)
            grenade->SetSceneNode(nullptr);
        grenadeNode->drop();
        level.SetPlayer(nullptr);
        level.DestroyPools();
    }
    GlobalEventManager bus;
    SExplosionCatcher catcher;
    std::shared_ptr<CComponentGrenade> grenadeRecord = std::make_shared<CComponentGrenade>();
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool pools;
    CLevel level;
    vantry::scene::ISceneNode* grenadeNode = new vantry::scene::CEmptySceneNode(-1);
    CGameObject* grenade = nullptr;
    CGameObject* flash = nullptr;
    CGameObject* bullet = nullptr;
};

} // namespace

// Killed while it holds a grenade for its throw, the grunt sets the grenade off where it holds
// it: in its hand, or, for a model without the hand node, at the top of its body where its throw
// would have started. The explosion's effect stands where the blast goes off, not at the level's
// origin where the held grenade's object was left.
TEST_F(GruntJetPack, AGrenadeSetOffByItsDeathExplodesWhereItIsHeld)
{
    vantry::scene::CSceneManager* const previousScene = g_sceneManager;
    g_sceneManager = g_device->getSceneManager();
    for (const bool withHand : {true, false}) {
        SCOPED_TRACE(withHand ? "in the hand" : "without a hand node");
        SGruntArms arms;
        ASSERT_NE(nullptr, arms.grenade);
        ASSERT_NE(nullptr, arms.flash);
        auto player = MakeActor(1, 3000, 1300, 0, 1);
        player->m_bodyHeight = 180.0f;
        arms.level.SetPlayer(player.get());

        SGrunt g(vector3df(3000, 500, 0));
        g.config.m_grenades = 1;
        g.record.m_grenadeNode = withHand ? "hand" : "no_such_hand";
        Node("hand")->setPosition(vector3df(25, 10, 120));
        Dress(g);
        g.object.SetPosition(vector3df(3000, 500, 0));
        ASSERT_TRUE(g.grunt->DoGrenadeAttack());
        ASSERT_EQ(arms.grenade, g.grunt->GetHeldGrenade());
        vector3df held = g.object.GetPosition() + vector3df(0, 0, g.object.GetHeight());
        if (withHand) {
            ASSERT_EQ(Node("hand"), arms.grenadeNode->getParent());
            FastNodeUpdate(Node("hand"));
            held = Node("hand")->getAbsolutePosition();
        } else {
            ASSERT_GT(g.object.GetHeight(), 0.0f);
        }
        ASSERT_GT(held.getDistanceFrom(vector3df(0, 0, 0)), 1000.0f);

        g.object.OnEvent(CGameObject::EVENT_DIED, nullptr);
        arms.bus.UpdateEvents(0);
        ASSERT_EQ(1u, arms.catcher.centres.size());
        EXPECT_LT(arms.catcher.centres[0].getDistanceFrom(held), 0.01f) << "the blast goes off where it is held";
        EXPECT_LT(arms.grenade->GetPosition().getDistanceFrom(held), 0.01f);
        EXPECT_LT(arms.flash->GetPosition().getDistanceFrom(held), 0.01f) << "the explosion shows where the blast is";
        EXPECT_NE(Node("hand"), arms.grenadeNode->getParent()) << "the corpse's hand keeps no grenade";
        g.object.SetSceneNode(nullptr);
    }
    g_sceneManager = previousScene;
}

// Its pistol's shots leave from the muzzle the animation key names, and its grenade from the hand
// that holds it; a muzzle the model lacks gives the eyes instead.
TEST_F(GruntJetPack, ItShootsFromTheMuzzlesAndThrowsFromTheHand)
{
    vantry::scene::CSceneManager* const previousScene = g_sceneManager;
    g_sceneManager = g_device->getSceneManager();
    {
        SGruntArms arms;
        ASSERT_NE(nullptr, arms.grenade);
        ASSERT_NE(nullptr, arms.bullet);
        auto* bullet = dynamic_cast<CProjectileComponent*>(arms.bullet->GetComponent(CProjectileComponent::TYPE));
        ASSERT_NE(nullptr, bullet);
        auto player = MakeActor(1, 3000, 1300, 0, 1);
        player->m_bodyHeight = 180.0f;
        arms.level.SetPlayer(player.get());

        SGrunt g(vector3df(3000, 500, 0));
        g.config.m_grenades = 1;
        g.record.m_grenadeNode = "hand";
        g.record.m_rightFireNode = "muzzle_r";
        g.record.m_leftFireNode = "no_such_node";
        g.record.m_projectileTemplate = 42;
        Node("hand")->setPosition(vector3df(25, 10, 120));
        Node("muzzle_r")->setPosition(vector3df(-20, 60, 140));
        Dress(g);
        g.object.SetPosition(vector3df(3000, 500, 0));
        ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
        auto key = [&](int code) {
            CStatesSetComponent::SGameEvent e;
            e.code = code;
            e.value = 0;
            g.object.OnEvent(7, &e);
        };
        FastNodeUpdate(Node("muzzle_r"));
        const vector3df muzzle = Node("muzzle_r")->getAbsolutePosition();
        ASSERT_GT(muzzle.getDistanceFrom(vector3df(3000, 500, 144)), 50.0f);
        key(1);  // muzzle A
        ASSERT_EQ(1, g.grunt->GetShotsFired());
        EXPECT_LT(bullet->GetPosition().getDistanceFrom(muzzle), 0.01f) << "from the muzzle";
        key(2);  // muzzle B: the model lacks it; the pool grows for the second bullet
        ASSERT_EQ(2, g.grunt->GetShotsFired());
        CGmObjPool* bullets = arms.level.GetPoolForTemplateID(42);
        int fromEyes = 0;
        for (unsigned i = 0; i < bullets->Used(); ++i) {
            auto* b = dynamic_cast<CProjectileComponent*>(bullets->Slot(i)->GetComponent(CProjectileComponent::TYPE));
            if (b != nullptr && b->GetPosition().getDistanceFrom(vector3df(3000, 500, 144)) < 0.01f)
                ++fromEyes;
        }
        EXPECT_EQ(1, fromEyes) << "from the eyes";

        ASSERT_TRUE(g.grunt->DoGrenadeAttack());
        FastNodeUpdate(Node("hand"));
        const vector3df hand = Node("hand")->getAbsolutePosition();
        key(8);
        EXPECT_EQ(nullptr, g.grunt->GetHeldGrenade());
        EXPECT_LT(arms.grenade->GetPosition().getDistanceFrom(hand), 0.01f) << "from the hand";
        g.object.SetSceneNode(nullptr);
    }
    g_sceneManager = previousScene;
}

TEST_F(GruntJetPack, TheFirstFlyNodeTiltsToTheGroundBehindTheGrunt)
{
    // The probe starts one body height (180) behind and above the grunt's feet and reaches
    // down to their level; the angle is negative while the ground it meets lies at or above
    // the feet less 10.
    const struct
    {
        const char* what;
        bool floor;
        float z;
        float degrees;  // expected pitch of the first fly node
    } cases[] = {
        {"level ground", true, 1.0f, -std::atan(11.0f / 180.0f) * vantry::core::RADTODEG},
        {"a step up behind", true, 50.0f, -std::atan(60.0f / 180.0f) * vantry::core::RADTODEG},
        {"ground below the probe's reach", true, -30.0f, 0.0f},
        {"no ground", false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCollisionWorld world;
        auto player = MakeActor(1, 0, 2000, 0, 1);
        world.level.SetPlayer(player.get());
        if (c.floor)
            world.Add(JetPackFloor(c.z), 5);
        SGrunt g;
        Dress(g);
        // The node's own yaw of 30 degrees is kept.
        vantry::core::quaternion start;
        start.set(vector3df(0.0f, 0.0f, 30.0f) * vantry::core::DEGTORAD);
        Node("pack")->setRotation(start);
        g.grunt->AssertPitchOnMove();
        const vector3df e = JetPackEuler(Node("pack")->getRotation());
        EXPECT_NEAR(c.degrees, e.X, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, e.Y, 1e-3f) << c.what;
        EXPECT_NEAR(30.0f, e.Z, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, JetPackEuler(Node("pack_top")->getRotation()).X, 1e-4f) << "only the first node tilts";

        // Dead on that ground, the body takes the angle as its pitch and keeps its yaw.
        CDamage shot;
        shot.m_amount = 500.0f;
        g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_NEAR(c.degrees, g.object.GetRotation().X, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, g.object.GetRotation().Z, 1e-3f) << c.what;
        g.object.SetSceneNode(nullptr);
    }
}

// The states in which the grunt moves on its legs or its jets (a run, a take-off, a landing, a
// shuffle) tilt its first fly node to the ground behind it at each update.
TEST_F(GruntJetPack, EachStateThatMovesItTiltsTheFirstFlyNodeAtEachUpdate)
{
    const float level = -std::atan(11.0f / 180.0f) * vantry::core::RADTODEG;  // ground at z 1
    for (const char* state : {"Run", "JumpF", "LandF", "NullStrafe"}) {
        SCOPED_TRACE(state);
        SCollisionWorld world;
        auto player = MakeActor(1, 0, 2000, 0, 1);
        world.level.SetPlayer(player.get());
        world.Add(JetPackFloor(1.0f), 5);
        for (int id : {5, 6}) {
            auto* wp = new CWayPointObject(nullptr);
            wp->m_id = id;
            wp->m_position[1] = 500.0f * static_cast<float>(id);
            world.level.GetZonesManager()->AddWayPoint(wp);
        }
        SGrunt g;
        Dress(g);
        // A fly-in makes the forward take-off and landing the grunt's current jump states.
        IC_Event_Script_Event fly;
        fly.name = "fly_spawn";
        fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
        IC_Event_Script_Event e;
        e.name = "set_state";
        e.values = {{SScriptEventValue::Text, 0, state}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
        ASSERT_EQ(g.State(state), g.grunt->GetCurrentState());
        Node("pack")->setRotation(vantry::core::quaternion());
        g.grunt->Update(50);
        EXPECT_NEAR(level, JetPackEuler(Node("pack")->getRotation()).X, 1e-3f);
        g.object.SetSceneNode(nullptr);
    }
}

// The grunt's jet sound over the real sound engine: it starts where a fly-in takes off and then
// follows the grunt through the flight, so that the roar comes from where the grunt is.
namespace {

class GruntJetSound : public soundtest::SoundManagerTest
{
protected:
    // Where the only emitter stands (the jet sound is the only sound the grunt plays here).
    vector3df JetAt()
    {
        auvo::EmitterHandle all[8];
        vector3df at(-1.0f, -1.0f, -1.0f);
        if (engine->GetAllEmitters(all, 8) == 1)
            engine->Get3DEmitterPosition(all[0], at.X, at.Y, at.Z);
        return at;
    }
};

} // namespace

TEST_F(GruntJetSound, TheJetSoundFollowsTheGruntThroughItsFlight)
{
    Start({soundtest::Effect("jet.wav", 1000), soundtest::Effect("land.wav", 1000)});
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 500.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g(vector3df(10.0f, 20.0f, 0.0f));
    g.record.m_jetSound = "jet.wav";
    g.record.m_landingSound = "land.wav";
    g.Init();

    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr},
                  {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    EXPECT_EQ(vector3df(10.0f, 20.0f, 0.0f), JetAt());

    // The take-off is over: the grunt flies, and the sound goes with it frame by frame.
    IC_Event_Script_Event flight;
    flight.name = "set_state";
    flight.values = {{SScriptEventValue::Text, 0, "FlyF"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &flight);
    ASSERT_EQ(g.State("FlyF"), g.grunt->GetCurrentState());
    for (const vector3df& at : {vector3df(10.0f, 120.0f, 80.0f), vector3df(10.0f, 260.0f, 150.0f)}) {
        g.object.SetPosition(at);
        g.grunt->Update(50);
        EXPECT_EQ(at, JetAt());
    }

    // Landed, the jet falls silent and the landing sounds instead.
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId jet = sounds->GetSoundIdFromName("jet.wav");
    const SoundId landing = sounds->GetSoundIdFromName("land.wav");
    ASSERT_TRUE(sounds->IsPlaying(jet));
    ASSERT_FALSE(sounds->IsPlaying(landing));
    IC_Event_Script_Event land;
    land.name = "set_state";
    land.values = {{SScriptEventValue::Text, 0, "LandF"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &land);
    ASSERT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    g.grunt->Update(50);
    EXPECT_FALSE(sounds->IsPlaying(jet));
    EXPECT_TRUE(sounds->IsPlaying(landing));
}

// A grunt that goes away in its flight (its object destroyed) takes its jet's roar with it.
TEST_F(GruntJetSound, AGruntDestroyedInItsFlightLeavesNoJetRoaring)
{
    Start({soundtest::Effect("jet.wav", 1000)});
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 500.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId jet = sounds->GetSoundIdFromName("jet.wav");
    {
        SGrunt g;
        g.record.m_jetSound = "jet.wav";
        g.Init();
        IC_Event_Script_Event fly;
        fly.name = "fly_spawn";
        fly.values = {{SScriptEventValue::Integer, 5, nullptr},
                      {SScriptEventValue::Integer, 6, nullptr},
                      {SScriptEventValue::Integer, 800, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
        ASSERT_TRUE(sounds->IsPlaying(jet));
    }
    EXPECT_FALSE(sounds->IsPlaying(jet));
}

// Each shot the grunt fires sounds one of its record's fire sounds.
TEST_F(GruntJetSound, ItsShotSoundsItsFireSound)
{
    Start({soundtest::Effect("fire.wav", 1000)});
    {
        SGruntArms arms;
        auto player = MakeActor(1, 0, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        arms.level.SetPlayer(player.get());
        SGrunt g;
        g.record.m_projectileTemplate = 42;
        g.record.m_fireSounds.resize(1);
        g.record.m_fireSounds[0].m_name = "fire.wav";
        g.Init();
        ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
        AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
        const SoundId fire = sounds->GetSoundIdFromName("fire.wav");
        ASSERT_NE(nullptr, fire);
        ASSERT_FALSE(sounds->IsPlaying(fire));
        CStatesSetComponent::SGameEvent key;
        key.code = 1;  // a shot from muzzle A
        key.value = 0;
        g.object.OnEvent(7, &key);
        ASSERT_EQ(1, g.grunt->GetShotsFired());
        EXPECT_TRUE(sounds->IsPlaying(fire));
    }
}

// The zone's jump points (waypoints with the fourth flag) and the enemies that leap onto them:
// the zone hands out at most two free points that its mesh cannot walk to, nearest first by
// horizontal distance, and takes them until they are given back; a grunt leaps onto one of
// them and holds it as its post until it jumps off or dies; the boss leaps between the jump
// points of its own zone.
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

// A jump point a script makes a grunt's post ("defense", or the landing point of "fly_spawn") is
// taken in its zone as one leapt onto: no other grunt leaps onto it while it is held, and its
// death gives it back. A point another grunt already holds stays that grunt's when the one sent
// there by a command dies, and a commanded grunt keeps its post taken when the grunt that leapt
// there first dies.
TEST(GruntJumpPoints, APostTakenByACommandIsKeptFromOtherJumpersAndOnlyItsTakerGivesItBack)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 2000, 0, 1);
    level.SetPlayer(player.get());
    CZone* zone = level.GetZonesManager()->AddZone(StripZone());
    CWayPointObject* ledge = AddJumpWayPoint(*zone, 25, 1300, 400, 0);
    AddJumpWayPoint(*zone, 26, 1000, 1500, 0, false);  // where a fly-in takes off
    CDamage shot;
    shot.m_amount = 500.0f;
    auto command = [](SGrunt& g, const char* name, std::vector<int> ids) {
        IC_Event_Script_Event e;
        e.name = name;
        for (int id : ids)
            e.values.push_back({SScriptEventValue::Integer, id, nullptr});
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    };
    auto jumper = [zone](SGrunt& g) {
        g.record.m_idleChance = 100;  // every draw below it goes for a jump point
        g.object.m_zone = zone;
        g.Init();
    };

    // Defended, the ledge is offered to no jumper; the defender's death gives it back.
    {
        SGrunt defender(vector3df(1000, 80, 0));
        defender.object.m_zone = zone;
        defender.Init();
        command(defender, "defense", {25});
        ASSERT_EQ(ledge, defender.grunt->GetPost());
        EXPECT_TRUE(JumpPointTaken(*zone, ledge));
        // It runs to the mesh's point nearest the ledge, the strip's edge: the ledge is off it.
        EXPECT_NEAR(1300.0f, defender.grunt->GetDesiredPosition().X, 1.0f);
        EXPECT_NEAR(100.0f, defender.grunt->GetDesiredPosition().Y, 1.0f);
        SGrunt other(vector3df(1000, 50, 0));
        jumper(other);
        EXPECT_FALSE(other.grunt->DoJump()) << "the defended ledge is not offered";
        EXPECT_EQ(nullptr, other.grunt->GetPost());
        defender.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_FALSE(JumpPointTaken(*zone, ledge));
    }
    // Flown in onto the ledge: the same.
    {
        SGrunt flier(vector3df(1000, 80, 0));
        flier.object.m_zone = zone;
        flier.Init();
        command(flier, "fly_spawn", {26, 25, 1000, 0, 1000, 0});
        ASSERT_EQ(ledge, flier.grunt->GetPost());
        EXPECT_TRUE(JumpPointTaken(*zone, ledge));
        flier.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_FALSE(JumpPointTaken(*zone, ledge));
    }
    // A grunt leapt onto the ledge; another sent to defend it and killed there leaves it taken.
    SGrunt holder(vector3df(1000, 50, 0));
    jumper(holder);
    ASSERT_TRUE(holder.grunt->DoJump());
    ASSERT_EQ(ledge, holder.grunt->GetPost());
    {
        SGrunt defender(vector3df(1000, 80, 0));
        defender.object.m_zone = zone;
        defender.Init();
        command(defender, "defense", {25});
        ASSERT_EQ(ledge, defender.grunt->GetPost());
        defender.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_TRUE(JumpPointTaken(*zone, ledge)) << "the grunt that leapt onto it still holds it";
    }
    holder.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_FALSE(JumpPointTaken(*zone, ledge));

    // The other way round: the grunt that leapt onto it dies while one sent to defend it holds
    // it. The ledge stays taken, offered to no jumper, until the defender gives it up.
    SGrunt leaper(vector3df(1000, 50, 0));
    jumper(leaper);
    ASSERT_TRUE(leaper.grunt->DoJump());
    ASSERT_EQ(ledge, leaper.grunt->GetPost());
    SGrunt defender(vector3df(1000, 80, 0));
    defender.object.m_zone = zone;
    defender.Init();
    command(defender, "defense", {25});
    ASSERT_EQ(ledge, defender.grunt->GetPost());
    leaper.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_EQ(ledge, defender.grunt->GetPost());
    EXPECT_TRUE(JumpPointTaken(*zone, ledge)) << "the defender still holds it";
    SGrunt third(vector3df(1000, 60, 0));
    jumper(third);
    EXPECT_FALSE(third.grunt->DoJump()) << "the defended ledge is not offered";
    EXPECT_EQ(nullptr, third.grunt->GetPost());
    defender.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_FALSE(JumpPointTaken(*zone, ledge)) << "the defender's death gives it back";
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

// Guarding a post, a grunt whose record fixes its jump at one distance leaps that far ahead
// along the mesh, not onto the spot it stands on (which is no jump at all).
TEST(GruntJumpPoints, ARecordThatFixesTheJumpDistanceLeapsThatFar)
{
    CLevel level;
    auto player = MakeActor(1, 1500, 50, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    CZone* zone = level.GetZonesManager()->AddZone(StripZone());
    AddJumpWayPoint(*zone, 24, 500, 50, 0, false);
    SGrunt g(vector3df(500, 50, 0));
    g.object.m_axisY = vector3df(1, 0, 0);
    g.object.m_zone = zone;
    g.record.m_jumpMinDistance = g.record.m_jumpMaxDistance = 400;
    g.record.m_jumpChance = 100;
    g.config.m_canJump = true;
    g.Init();
    IC_Event_Script_Event defend;
    defend.name = "defense";
    defend.values = {{SScriptEventValue::Integer, 24, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defend);
    ASSERT_NE(nullptr, g.grunt->GetPost());
    ASSERT_TRUE(g.grunt->DoJump());
    EXPECT_EQ(g.State("JumpF"), g.grunt->GetCurrentState());
    EXPECT_NEAR(900.0f, g.grunt->GetDesiredPosition().X, 1.0f);
    EXPECT_NEAR(50.0f, g.grunt->GetDesiredPosition().Y, 1.0f);
    level.SetPlayer(nullptr);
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

// A grunt stands in its idle state from the start, also when its states set begins with another
// state: the idle state is resolved before it is entered.
TEST(Grunt, ItStartsInItsIdleStateWhereverTheStatesSetBegins)
{
    CLevel level;
    SGrunt g;
    // "AttackIdle" first: the states set begins there.
    std::swap(g.statesRecord.m_states[0], g.statesRecord.m_states[1]);
    g.Init();
    ASSERT_EQ(1, g.State("Idle"));
    EXPECT_EQ(g.State("Idle"), g.grunt->GetCurrentState());
}

// A patrol walks the waypoint chain: each arrival walks on to the next waypoint, and the end of
// the chain leaves the grunt free where the last waypoint stands.
TEST(Grunt, APatrolWalksTheChainFromWaypointToWaypointAndEndsFree)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    ASSERT_NE(nullptr, zone->GetNavMesh());
    CWayPointObject* previous = nullptr;
    for (int i = 1; i <= 3; ++i) {
        auto* wp = new CWayPointObject(zone.get());
        wp->m_id = i;
        wp->m_position[0] = 300.0f * static_cast<float>(i);
        wp->m_position[1] = 50.0f;
        if (previous != nullptr)
            previous->m_next = wp;
        previous = wp;
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.Init();
    g.motion->SetSpeed(1000.0f);
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(CGruntAIComponent::MODE_PATROL, g.grunt->GetMode());
    EXPECT_EQ(g.State("Walk"), g.grunt->GetCurrentState());

    // Where the grunt is heading, each time it sets off again.
    std::vector<float> legs = {g.grunt->GetDesiredPosition().X};
    for (int i = 0; i < 200 && g.grunt->GetMode() == CGruntAIComponent::MODE_PATROL; ++i) {
        g.motion->Update(50);
        g.grunt->Update(50);
        if (g.grunt->GetDesiredPosition().X != legs.back()) {
            legs.push_back(g.grunt->GetDesiredPosition().X);
            EXPECT_EQ(g.State("Walk"), g.grunt->GetCurrentState()) << "each leg is walked";
        }
    }
    EXPECT_EQ((std::vector<float>{300.0f, 600.0f, 900.0f}), legs);
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    EXPECT_NEAR(900.0f, g.object.GetPosition().X, 1.0f);
    EXPECT_NEAR(50.0f, g.object.GetPosition().Y, 1.0f);
}

// Alerted while idle, or back on its feet after a hurt, the grunt keeps its zone awake: the
// fight goes on when the player leaves the zone.
TEST(Grunt, AlertedOrAfterAHurtItKeepsItsZoneAwake)
{
    for (bool alert : {true, false}) {
        SCOPED_TRACE(alert ? "alert" : "hurt end");
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto player = MakeActor(1, 100, 1900, 0, 1);
        level.SetPlayer(player.get());
        SGrunt g(vector3df(100, 50, 0));
        g.object.m_zone = zone.get();
        g.Init();
        ASSERT_FALSE(zone->IsActive());
        if (alert) {
            g.awareness->Alert(true, false, player.get());
            EXPECT_NE(g.State("Idle"), g.grunt->GetCurrentState());
        } else {
            g.object.OnEvent(CHealthComponent::EVENT_HURT_END, nullptr);
        }
        EXPECT_TRUE(zone->IsActive());
        g.object.KeepCrtZoneActive(false);
        g.object.m_zone = nullptr;
        level.SetPlayer(nullptr);
    }
}

// An order's way is looked for into the zone of its waypoint: a run, a defence point or the
// next waypoint of a patrol in a zone that the grunt's own zone has no way into is not walked
// to across the grunt's own ground (here both zones have the same ground, so a way found in the
// wrong zone would be taken).
TEST(Grunt, AnOrderIsFollowedIntoItsWaypointsZoneOrNotAtAll)
{
    struct SCase
    {
        const char* order;
        bool otherZone;
        bool runs;
    };
    const SCase cases[] = {
        {"run", false, true}, {"run", true, false}, {"defense", false, true}, {"defense", true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << (c.otherZone ? " into another zone" : ""));
        CLevel level;
        std::unique_ptr<CZone> own = StripZone();
        std::unique_ptr<CZone> other(new CZone(2));
        other->SetNavMesh(StripNavMesh());
        auto* wp = new CWayPointObject(c.otherZone ? other.get() : own.get());
        wp->m_id = 1;
        wp->m_position[0] = 900.0f;
        wp->m_position[1] = 50.0f;
        level.GetZonesManager()->AddWayPoint(wp);
        SGrunt g(vector3df(100, 50, 0));
        g.object.m_zone = own.get();
        g.Init();
        IC_Event_Script_Event order;
        order.name = c.order;
        order.values = {{SScriptEventValue::Integer, 1, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &order);
        if (std::string(c.order) == "defense")
            g.grunt->Update(50);  // a defence point is run to from the idle update
        EXPECT_EQ(c.runs, g.grunt->GetCurrentState() == g.State("Run"));
        g.object.m_zone = nullptr;
    }

    // A patrol whose second waypoint lies in the other zone ends its walk at the first.
    CLevel level;
    std::unique_ptr<CZone> own = StripZone();
    std::unique_ptr<CZone> other(new CZone(2));
    other->SetNavMesh(StripNavMesh());
    auto* first = new CWayPointObject(own.get());
    first->m_id = 1;
    first->m_position[0] = 300.0f;
    first->m_position[1] = 50.0f;
    auto* second = new CWayPointObject(other.get());
    second->m_id = 2;
    second->m_position[0] = 600.0f;
    second->m_position[1] = 50.0f;
    first->m_next = second;
    level.GetZonesManager()->AddWayPoint(first);
    level.GetZonesManager()->AddWayPoint(second);
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = own.get();
    g.Init();
    g.motion->SetSpeed(1000.0f);
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(g.State("Walk"), g.grunt->GetCurrentState());
    vantry::test::CCapturingLogger logged;
    for (int i = 0; i < 100; ++i) {
        g.motion->Update(50);
        g.grunt->Update(50);
    }
    EXPECT_NEAR(300.0f, g.object.GetPosition().X, 1.0f);
    EXPECT_NE(std::string::npos, logged.text().find("can't patrol to 2")) << logged.text();
    g.object.m_zone = nullptr;
}

// Sent to a mounted gun, the grunt looks for its way into the gun's zone: from a zone with no
// way into it, it stays and is free again.
TEST(Grunt, SentToAGunItLooksForItsWayIntoTheGunsZone)
{
    for (bool otherZone : {false, true}) {
        SCOPED_TRACE(otherZone ? "from another zone" : "from the gun's zone");
        CLevel level;
        std::unique_ptr<CZone> gunZoneOwned(new CZone(1));
        gunZoneOwned->SetNavMesh(StripNavMesh());
        CZone* gunZone = level.GetZonesManager()->AddZone(std::move(gunZoneOwned));
        gunZone->m_activeCount = 1;
        std::unique_ptr<CZone> own(new CZone(2));
        own->SetNavMesh(StripNavMesh());
        CComponentMachineGunAI gunRecord;
        gunRecord.m_yawSpeed = 60.0f;
        gunRecord.m_node3 = "seat";
        CGameObject gunObject(110);
        auto* gunRoot = new vantry::scene::CEmptySceneNode(91);
        auto* seat = new vantry::scene::CEmptySceneNode(92);
        seat->setName("seat");
        seat->setPosition(vector3df(0, -60, 0));
        gunRoot->addChild(seat);
        seat->drop();
        gunRoot->setPosition(vector3df(900, 110, 0));
        gunObject.SetSceneNode(gunRoot);
        auto* gun = new CMachineGunAIComponent(&gunObject);
        gun->SetTemplate(&gunRecord);
        gunObject.AddComponent(gun);
        gun->Load(nullptr);
        gun->Init();
        gunRoot->updateAbsolutePosition(true);
        gunZone->AddObject(&gunObject);
        gunZone->UpdateAddRemoveLists();
        gunObject.m_zone = gunZone;

        SGrunt g(vector3df(100, 50, 0));
        g.object.m_zone = otherZone ? own.get() : gunZone;
        g.Init();
        IC_Event_Script_Event e;
        e.name = "use_machinegun";
        e.values = {{SScriptEventValue::Integer, 110, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
        ASSERT_EQ(CGruntAIComponent::MODE_TO_GUN, g.grunt->GetMode());
        ASSERT_EQ(vector3df(900, 50, 0), g.grunt->GetDesiredPosition());
        g.grunt->Update(50);
        EXPECT_EQ(!otherZone, g.grunt->GetCurrentState() == g.State("Run"));
        EXPECT_EQ(otherZone ? CGruntAIComponent::MODE_FREE : CGruntAIComponent::MODE_TO_GUN, g.grunt->GetMode());
        g.object.m_zone = nullptr;
        gunObject.m_zone = nullptr;
        gunZone->RemoveObject(&gunObject);
        gunObject.SetSceneNode(nullptr);
        gunRoot->drop();
    }
}

// An alert ends a patrol: the grunt is free again, and its next arrival leads to a decision, not
// to the next waypoint of the chain.
TEST(Grunt, AnAlertEndsAPatrol)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto* wp = new CWayPointObject(zone.get());
    wp->m_id = 1;
    wp->m_position[0] = 900.0f;
    wp->m_position[1] = 50.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    auto player = MakeActor(1, 100, 1900, 0, 1);
    level.SetPlayer(player.get());
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.Init();
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(CGruntAIComponent::MODE_PATROL, g.grunt->GetMode());
    g.awareness->Alert(true, false, player.get());
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    g.object.m_zone = nullptr;
    level.SetPlayer(nullptr);
}

// A running grunt keeps running while the place where it knows its target lies is ahead of it
// (within about 73 degrees of its facing); with that place behind it, it stops and decides
// again rather than run on with its back (or its side) to the target. Within its run stop
// distance of where it runs to, it stops and decides too, the target ahead or not - unless it
// runs to hold a defence point (or to a gun), where it runs on to the point.
TEST(Grunt, ARunningGruntStopsWithItsTargetBehindOrItsGoalWithinTheStopDistance)
{
    struct SCase { const char* what; float targetX, targetY; int stopDistance; bool defends; bool runs; };
    static const SCase Cases[] = {
        {"target ahead", 1900.0f, 50.0f, 100, false, true},
        {"target behind", -400.0f, 50.0f, 100, false, false},
        {"target to the side", 100.0f, 1000.0f, 100, false, false},
        {"target ahead, within the stop distance", 1900.0f, 50.0f, 1500, false, false},
        {"defending, within the stop distance", 1900.0f, 50.0f, 1500, true, true},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto* wp = new CWayPointObject(zone.get());
        wp->m_id = 1;
        wp->m_position[0] = 1500.0f;
        wp->m_position[1] = 50.0f;
        level.GetZonesManager()->AddWayPoint(wp);
        SGrunt g(vector3df(100, 50, 0));
        g.object.m_zone = zone.get();
        g.record.m_runStopDistance = c.stopDistance;
        g.Init();
        g.motion->SetSpeed(1000.0f);
        g.awareness->SetLastPerceivedPosition(vector3df(c.targetX, c.targetY, 0), zone.get());
        if (c.defends) {
            IC_Event_Script_Event defense;
            defense.name = "defense";
            defense.values = {{SScriptEventValue::Integer, 1, nullptr}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defense);
            ASSERT_EQ(CGruntAIComponent::MODE_DEFEND, g.grunt->GetMode());
        }
        IC_Event_Script_Event run;
        run.name = "run";
        run.values = {{SScriptEventValue::Integer, 1, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &run);
        ASSERT_EQ(g.State("Run"), g.grunt->GetCurrentState());
        g.motion->Update(50);  // sets off facing the waypoint, +x
        g.grunt->Update(50);
        if (c.runs) {
            EXPECT_EQ(g.State("Run"), g.grunt->GetCurrentState());
            EXPECT_NE(CMotionComponent::MODE_NONE, g.motion->GetMode());
        } else {
            EXPECT_NE(g.State("Run"), g.grunt->GetCurrentState());
            EXPECT_EQ(CMotionComponent::MODE_NONE, g.motion->GetMode());
        }
    }
}

// Free of any order (mode 0), a grunt that arrives where it ran to decides again at once.
TEST(Grunt, FreeOfOrdersItDecidesAgainWhereItsRunEnds)
{
    CLevel level;
    SGrunt g;
    g.Init();
    IC_Event_Script_Event run;
    run.name = "set_state";
    run.values = {{SScriptEventValue::Text, 0, "Run"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &run);
    ASSERT_EQ(g.State("Run"), g.grunt->GetCurrentState());
    ASSERT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    EXPECT_NE(g.State("Run"), g.grunt->GetCurrentState());
}

// In its sideways shuffle ("NullStrafe", entered here by the script's "set_state") a grunt
// shuffles on while its legs move, and decides again once they have stopped.
TEST(Grunt, AShuffleLastsWhileTheLegsMove)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    SGrunt g(vector3df(100, 50, 0));
    g.statesRecord.m_states.push_back(GruntState("NullStrafe"));
    g.object.m_zone = zone.get();
    g.Init();
    ASSERT_GE(g.State("NullStrafe"), 0);
    IC_Event_Script_Event shuffle;
    shuffle.name = "set_state";
    shuffle.values = {{SScriptEventValue::Text, 0, "NullStrafe"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &shuffle);
    ASSERT_EQ(g.State("NullStrafe"), g.grunt->GetCurrentState());
    g.motion->SetSpeed(100.0f);
    g.motion->StartFreeMove(vector3df(400, 50, 0));
    g.grunt->Update(50);
    EXPECT_EQ(g.State("NullStrafe"), g.grunt->GetCurrentState());
    g.motion->StopMotion();
    g.grunt->Update(50);
    EXPECT_NE(g.State("NullStrafe"), g.grunt->GetCurrentState());
}

// A fly-in flies its first leg at the first speed, its second leg at the second speed from
// where the first ended, and lands where the second waypoint stands, showing its fly nodes.
TEST(Grunt, AFlyInFliesBothLegsAtTheirSpeedsAndLandsOnTheSecondWaypoint)
{
    CLevel level;
    const vector3df points[2] = {vector3df(0, 400, 200), vector3df(300, 400, 0)};
    for (int i = 0; i < 2; ++i) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = 5 + i;
        wp->m_position[0] = points[i].X;
        wp->m_position[1] = points[i].Y;
        wp->m_position[2] = points[i].Z;
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g;
    g.Init();
    g.object.SetOrientation(vector3df(1, 0, 0), vector3df(0, 0, 1));  // its side to the first waypoint
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}, {SScriptEventValue::Integer, 0, nullptr},
                  {SScriptEventValue::Integer, 400, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    ASSERT_EQ(g.State("JumpF"), g.grunt->GetCurrentState());
    EXPECT_GT(g.object.m_axisY.Y, 0.99f) << "it takes off facing the first waypoint";

    // The take-off clip ends (its end is told while it still plays), and the states set goes
    // on to the flight that follows it.
    const int slot = 0;
    g.object.OnEvent(15, &slot);
    g.grunt->Update(50);
    g.states->SetStateOnSlot(0, g.State("FlyF"), 2, false);
    EXPECT_FLOAT_EQ(800.0f, g.motion->GetSpeed());

    std::vector<vector3df> legEnds;
    for (int i = 0; i < 200 && g.grunt->GetCurrentState() == g.State("FlyF"); ++i) {
        g.motion->Update(50);
        const bool pending = g.grunt->IsSecondLegPending();
        g.grunt->Update(50);
        if (pending && !g.grunt->IsSecondLegPending()) {
            legEnds.push_back(g.object.GetPosition());
            EXPECT_FLOAT_EQ(400.0f, g.motion->GetSpeed());
            EXPECT_EQ(points[1], g.grunt->GetDesiredPosition());
        }
    }
    ASSERT_EQ(1u, legEnds.size());
    EXPECT_NEAR(0.0f, legEnds[0].getDistanceFrom(points[0]), 1.0f);
    EXPECT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    EXPECT_NEAR(0.0f, g.object.GetPosition().getDistanceFrom(points[1]), 1.0f);
}

// "defense" announces itself with the aggro line whether or not its waypoint is found.
namespace {

class GruntAggro : public soundtest::SoundManagerTest
{
};

} // namespace

TEST_F(GruntAggro, DefenseTowardAnUnknownWaypointStillPlaysTheAggroLine)
{
    Start({soundtest::Effect("aggro.wav", 1000)});
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    level.SetPlayer(player.get());
    SGrunt g;
    g.record.m_aggroSounds = {"aggro.wav"};
    g.Init();
    ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
    IC_Event_Script_Event defense;
    defense.name = "defense";
    defense.values = {{SScriptEventValue::Integer, 99, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defense);
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    EXPECT_EQ(nullptr, g.grunt->GetPost());
    EXPECT_EQ(AuvoSoundManager::Singleton->GetSoundIdFromName("aggro.wav"),
              level.GetAIController()->m_lastAggroSound);
    auvo::EmitterHandle all[4];
    EXPECT_EQ(1, engine->GetAllEmitters(all, 4));
}

// Alerted while idle, an enabled grunt decides and says its aggro line; one not enabled does
// neither.
TEST_F(GruntAggro, AlertedWhileIdleItDecidesAndPlaysTheAggroLineUnlessNotEnabled)
{
    Start({soundtest::Effect("aggro.wav", 1000)});
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "not enabled");
        CLevel level;
        auto player = MakeActor(1, 0, 800, 0, 1);
        level.SetPlayer(player.get());
        SGrunt g;
        g.record.m_aggroSounds = {"aggro.wav"};
        g.Init();
        g.object.Enable(enabled);
        ASSERT_EQ(g.State("Idle"), g.grunt->GetCurrentState());
        g.awareness->Alert(true, false, player.get());
        const SoundId line = AuvoSoundManager::Singleton->GetSoundIdFromName("aggro.wav");
        EXPECT_EQ(enabled ? line : nullptr, level.GetAIController()->m_lastAggroSound);
        EXPECT_EQ(enabled, g.grunt->GetCurrentState() != g.State("Idle"));
        level.SetPlayer(nullptr);
    }
}

// The roll and landing keys of its clips play the level's roll and landing sounds where the
// grunt stands.
TEST_F(GruntAggro, ItsRollAndLandingKeysPlayTheLevelsSounds)
{
    Start({soundtest::Effect("roll.wav", 1000), soundtest::Effect("land.wav", 1000)});
    CLevel level;
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId roll = sounds->GetSoundIdFromName("roll.wav");
    const SoundId land = sounds->GetSoundIdFromName("land.wav");
    ASSERT_NE(nullptr, roll);
    ASSERT_NE(nullptr, land);
    CLevel::StepsSounds steps;
    steps.m_rolls = {roll};
    steps.m_lands = {land};
    level.m_stepsSounds = {steps};
    SGrunt g;
    g.Init();
    for (const auto& k : {std::make_pair(40, roll), std::make_pair(41, land)}) {
        ASSERT_FALSE(sounds->IsPlaying(k.second)) << k.first;
        CStatesSetComponent::SGameEvent e;
        e.code = k.first;
        e.value = 0;
        g.object.OnEvent(7, &e);
        EXPECT_TRUE(sounds->IsPlaying(k.second)) << k.first;
    }
}

// An order to run or to fly in comes with an aggro line; a patrol is no such order. The line is
// for the player only: a grunt after another target says nothing.
TEST_F(GruntAggro, RunAndFlyInOrdersPlayTheAggroLineAPatrolNone)
{
    Start({soundtest::Effect("aggro.wav", 1000)});
    struct SCase { const char* command; std::vector<int> ids; bool atPlayer; bool aggro; };
    const SCase cases[] = {
        {"run", {5}, true, true},
        {"fly_spawn", {5, 6, 800, 0, 800, 0}, true, true},
        {"patrol", {5}, true, false},
        {"run", {5}, false, false},
    };
    for (const SCase& c : cases) {
        CLevel level;
        for (int id : {5, 6}) {
            auto* wp = new CWayPointObject(nullptr);
            wp->m_id = id;
            wp->m_position[1] = 500.0f * static_cast<float>(id);
            level.GetZonesManager()->AddWayPoint(wp);
        }
        auto player = MakeActor(1, 0, 800, 0, 1);
        level.SetPlayer(player.get());
        SGrunt g;
        g.record.m_aggroSounds = {"aggro.wav"};
        g.Init();
        ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
        auto other = MakeActor(2, 0, -800, 0, 1);
        if (!c.atPlayer)
            g.awareness->SetTrackedTarget(other.get());
        IC_Event_Script_Event e;
        e.name = c.command;
        for (int id : c.ids)
            e.values.push_back({SScriptEventValue::Integer, id, nullptr});
        {
            vantry::test::CCapturingLogger quiet;  // the waypoints lie on no mesh: no run starts
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
        }
        const SoundId aggro = AuvoSoundManager::Singleton->GetSoundIdFromName("aggro.wav");
        EXPECT_EQ(c.aggro, level.GetAIController()->m_lastAggroSound == aggro) << c.command << c.atPlayer;
        level.SetPlayer(nullptr);
        // No line of the list may play while another does: the next order starts in silence.
        AuvoSoundManager::Singleton->StopAllSounds();
        Run(2);
    }
}

// A defence point in a zone without a navigation mesh gives no place to hold: the grunt takes
// neither the point nor its zone and stays free, and the order still comes with its aggro line.
TEST_F(GruntAggro, DefenseOfAPointWithoutAMeshTakesNoPostButPlaysTheAggroLine)
{
    Start({soundtest::Effect("aggro.wav", 1000)});
    CLevel level;
    CZone* bare = level.GetZonesManager()->AddZone(std::unique_ptr<CZone>(new CZone(2)));
    ASSERT_EQ(nullptr, bare->GetNavMesh());
    auto* point = new CWayPointObject(bare);
    point->m_id = 7;
    point->m_position[0] = 400.0f;
    level.GetZonesManager()->AddWayPoint(point);
    auto player = MakeActor(1, 0, 800, 0, 1);
    level.SetPlayer(player.get());
    SGrunt g;
    g.record.m_aggroSounds = {"aggro.wav"};
    g.Init();
    const vector3df desired = g.grunt->GetDesiredPosition();
    IC_Event_Script_Event defense;
    defense.name = "defense";
    defense.values = {{SScriptEventValue::Integer, 7, nullptr}};
    std::string said;
    {
        vantry::test::CCapturingLogger logged;
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defense);
        said = logged.text();
    }
    EXPECT_NE(std::string::npos, said.find("Grunt 70 Command defense Zone 2 needs nav mesh")) << said;
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    EXPECT_EQ(nullptr, g.grunt->GetPost());
    EXPECT_EQ(desired, g.grunt->GetDesiredPosition());
    EXPECT_EQ(AuvoSoundManager::Singleton->GetSoundIdFromName("aggro.wav"),
              level.GetAIController()->m_lastAggroSound);
    level.SetPlayer(nullptr);
}

namespace {

// Hears what a health component tells its hurt listeners.
struct SGruntHurtSpy : IComponent
{
    explicit SGruntHurtSpy(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return 127; }  // a listener needs a type of its own
    void OnEvent(int id, const void* data) override
    {
        if (id == CHealthComponent::EVENT_HURT && data != nullptr)
            hurts.push_back(*static_cast<const CDamage*>(data));
    }
    std::vector<CDamage> hurts;
};

} // namespace

// Key 13 of a melee clip strikes the grunt's target with the record's melee damage (its
// eleventh field) as a heavy melee blow from no one.
TEST(Grunt, ItsMeleeKeyStrikesALivingTargetWithTheRecordsMeleeDamage)
{
    CLevel level;
    auto player = MakeActor(1, 0, 100, 0, 1);
    player->m_bodyHeight = 180.0f;
    auto* health = new CHealthComponent(player.get());
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player->AddComponent(health);
    auto* spy = new SGruntHurtSpy(player.get());
    player->AddComponent(spy);
    health->AddHurtListener(spy);
    level.SetPlayer(player.get());
    SGrunt g;
    g.record.m_meleeDamage = 25;
    g.record.m_value12 = 7;  // unread
    g.Init();
    ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
    CStatesSetComponent::SGameEvent key;
    key.code = 13;
    g.object.OnEvent(7, &key);
    EXPECT_FLOAT_EQ(75.0f, health->GetHealth());
    ASSERT_EQ(1u, spy->hurts.size());
    EXPECT_EQ(DAMAGE_MELEE_HEAVY, spy->hurts[0].m_type);
    EXPECT_EQ(nullptr, spy->hurts[0].m_attacker);
    EXPECT_EQ(CDamage::REACTION_RANDOM, spy->hurts[0].m_reactionIndex);
    EXPECT_EQ(1, spy->hurts[0].m_interrupts);
    level.SetPlayer(nullptr);
}

// In its flight a grunt that sees its target and whose attack cool-down has run out fires from
// the air (the in-air fire state of the jump's direction) and starts the cool-down again; while
// the cool-down runs it flies on.
TEST(Grunt, InItsFlightItFiresFromTheAirOncePerCoolDown)
{
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.statesRecord.m_states.push_back(GruntState("FireAirF", 9, 3));
    g.Init();
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));
    auto enter = [&](const char* name) {
        IC_Event_Script_Event e;
        e.name = "set_state";
        e.values = {{SScriptEventValue::Text, 0, name}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
        ASSERT_EQ(g.State(name), g.grunt->GetCurrentState());
    };
    enter("FlyF");
    for (int i = 0; i < 3 && g.grunt->GetCurrentState() == g.State("FlyF"); ++i)
        g.grunt->Update(50);
    EXPECT_EQ(g.State("FireAirF"), g.grunt->GetCurrentState());
    EXPECT_EQ(1000, g.grunt->GetAttackCooldown());
    // Hurt while it fires from the air, it flies on once the hurt is over.
    g.motion->StopMotion();
    g.object.OnEvent(CHealthComponent::EVENT_HURT_END, nullptr);
    EXPECT_NE(CMotionComponent::MODE_NONE, g.motion->GetMode());
    EXPECT_EQ(g.State("FireAirF"), g.grunt->GetCurrentState());
    enter("FlyF");
    for (int i = 0; i < 3; ++i)
        g.grunt->Update(50);
    EXPECT_EQ(g.State("FlyF"), g.grunt->GetCurrentState());
    level.SetPlayer(nullptr);
}

// A fly-in keeps the in-air fire of the grunt's last jump; set up anew (the level restarted),
// the grunt has made no jump, and its fly-in fires nothing from the air.
TEST(Grunt, SetUpAnewItsFlyInFiresNotFromTheAirOfAnEarlierJump)
{
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 300.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    for (bool setUpAnew : {false, true}) {
        SCOPED_TRACE(setUpAnew ? "set up anew" : "as it is");
        SGrunt g;
        g.statesRecord.m_states.push_back(GruntState("FireAirF", 9, 3));
        g.Init();
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen());
        ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));
        if (setUpAnew)
            g.grunt->ReInit();
        IC_Event_Script_Event fly;
        fly.name = "fly_spawn";
        fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr},
                      {SScriptEventValue::Integer, 800, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
        g.states->SetStateOnSlot(0, g.State("FlyF"), 2, false);
        for (int i = 0; i < 3; ++i)
            g.grunt->Update(50);
        EXPECT_EQ(g.State(setUpAnew ? "FlyF" : "FireAirF"), g.grunt->GetCurrentState());
    }
    level.SetPlayer(nullptr);
}

// A checkpoint keeps whether the grunt is dead; a dead one read back is hidden, a living one
// stays shown.
TEST(Grunt, ACheckpointHidesAGruntThatWasDead)
{
    for (bool dead : {false, true}) {
        CLevel level;
        SGrunt g;
        g.Init();
        if (dead)
            g.health->SetHealth(0.0f);
        ASSERT_EQ(dead, g.object.IsDead());
        CMemoryStream save(16);
        g.grunt->SaveSave(&save);
        SGrunt h;
        h.Init();
        ASSERT_TRUE(h.object.IsVisible());
        CMemoryStream load(save.m_buffer, 1, false);
        h.grunt->SaveLoad(&load);
        EXPECT_EQ(!dead, h.object.IsVisible()) << dead;
    }
}

// Activated alive and enabled, a grunt joins the AI controller's enemies; deactivated it leaves
// them; a disabled one, or a dead one activated again, does not join.
TEST(Grunt, ActivationJoinsTheEnemiesAndDeactivationLeavesThem)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    SGrunt g;
    g.Init();
    g.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_TRUE(ai->IsEnemyRegistered(&g.object));
    g.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(&g.object));
    // A disabled grunt is no enemy yet.
    g.object.Enable(false);
    g.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(&g.object)) << "disabled";
    g.object.Enable(true);
    g.health->SetHealth(0.0f);
    ASSERT_TRUE(g.object.IsDead());
    g.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(&g.object));
}

// The end of an attack or of a grenade throw gives the grunt's attack ticket back (here it
// then stands in "AttackIdle": it holds its facing); a landing with its target in sight opens
// fire at once and takes a ticket.
TEST(Grunt, AnAttackOrAThrowThatEndsGivesTheTicketBackAndALandingInSightTakesOne)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.config.m_holdFacing = true;
    g.Init();
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    auto enterAndEnd = [&](const char* name) {
        IC_Event_Script_Event e;
        e.name = "set_state";
        e.values = {{SScriptEventValue::Text, 0, name}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
        ASSERT_EQ(g.State(name), g.grunt->GetCurrentState());
        const int slot = 0;
        g.object.OnEvent(15, &slot);
        g.grunt->Update(50);
    };
    for (const char* state : {"Attack", "ThrowGrenade"}) {
        ai->SetEnemyActive(&g.object);
        enterAndEnd(state);
        EXPECT_FALSE(ai->IsEnemyActive(&g.object)) << state;
        EXPECT_EQ(g.State("AttackIdle"), g.grunt->GetCurrentState()) << state;
    }
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));  // LandF is its landing
    enterAndEnd("LandF");
    EXPECT_EQ(g.State("Attack"), g.grunt->GetCurrentState());
    EXPECT_TRUE(ai->IsEnemyActive(&g.object));

    // A second landing while that attack's cool-down still runs: no shot, but the grunt lands
    // turned to the target it sees, whichever way it flew in.
    enterAndEnd("Attack");
    g.object.SetOrientation(vector3df(1, 0, 0), vector3df(0, 0, 1));
    enterAndEnd("LandF");
    EXPECT_NE(g.State("Attack"), g.grunt->GetCurrentState());
    EXPECT_GT(g.object.m_axisY.Y, 0.99f) << "faces the target after landing";

    // The pause after an attack ends with a decision: here, the cool-down over, the next shot.
    for (int i = 0; i < 30; ++i)
        g.grunt->Update(50);
    enterAndEnd("AttackIdle");
    EXPECT_EQ(g.State("Attack"), g.grunt->GetCurrentState());

    // A landing with its target out of sight ends in a decision too.
    g.awareness->SetTrackedTarget(nullptr);
    enterAndEnd("LandF");
    EXPECT_NE(g.State("LandF"), g.grunt->GetCurrentState()) << "it stood on its landing";
    level.SetPlayer(nullptr);
}

// Dead, the grunt gives back all it held: it leaves the controller's enemies, its attack ticket
// and the melee slot go to the other enemies, the alert goes out, its motion stops where it is, and its zone may fall asleep again.
TEST(Grunt, ItsDeathGivesBackTheTicketTheMeleeSlotTheMotionAndTheZone)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 1000, 900, 0, 1);
    level.SetPlayer(player.get());
    std::unique_ptr<CZone> zone = StripZone();
    SGrunt g(vector3df(1000, 50, 0));
    CContainerState die = GruntState("Die", 31);
    die.m_filterMask = 1;
    g.statesRecord.m_states.push_back(die);
    g.object.m_zone = zone.get();
    g.Init();
    ai->RegisterEnemy(&g.object);
    ASSERT_EQ(1, ai->GetEnemyCount());
    ai->SetEnemyActive(&g.object);
    ai->SetMeleeEnemy(&g.object);
    g.object.KeepCrtZoneActive(true);
    ASSERT_TRUE(zone->IsActive());
    ASSERT_FALSE(g.awareness->IsAlerted());
    g.motion->StartFreeMove(vector3df(1000, 450, 0));  // on its way somewhere
    ASSERT_NE(CMotionComponent::MODE_NONE, g.motion->GetMode());

    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 500.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    ASSERT_EQ(g.State("Die"), g.grunt->GetDeathState());
    EXPECT_FALSE(ai->IsEnemyActive(&g.object)) << "the ticket";
    EXPECT_FALSE(ai->IsMeleeEnemy()) << "the melee slot";
    EXPECT_EQ(0, ai->GetEnemyCount()) << "no longer one of the controller's enemies";
    EXPECT_TRUE(g.awareness->IsAlerted()) << "the alert";
    EXPECT_EQ(CMotionComponent::MODE_NONE, g.motion->GetMode()) << "the motion";
    EXPECT_FALSE(zone->IsActive()) << "the zone";
    g.object.m_zone = nullptr;
    level.SetPlayer(nullptr);
}

// Defending a point, the grunt takes low cover when it arrives there and when an attack ends.
TEST(Grunt, DefendingItTakesCoverOnArrivalAndAfterEachAttack)
{
    struct SCase { bool defend; bool arrival; const char* after; };  // one row per road to cover
    static const SCase Cases[] = {
        {true, true, "ToLowCover"},
        {true, false, "ToLowCover"},
    };
    for (const SCase& c : Cases) {
        CLevel level;
        auto player = MakeActor(1, 1000, 900, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        CZone* zone = level.GetZonesManager()->AddZone(StripZone());
        AddJumpWayPoint(*zone, 24, 1500, 50, 0, false);
        SGrunt g(vector3df(1000, 50, 0));
        g.object.m_zone = zone;
        g.Init();
        if (c.defend) {
            IC_Event_Script_Event defend;
            defend.name = "defense";
            defend.values = {{SScriptEventValue::Integer, 24, nullptr}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defend);
            ASSERT_EQ(CGruntAIComponent::MODE_DEFEND, g.grunt->GetMode());
        }
        const int slot = 0;
        if (c.arrival) {
            g.states->SetStateOnSlot(0, g.State("Run"), 2, true);
            g.object.OnEvent(4, nullptr);  // the motion component: arrived
        } else {
            g.states->SetStateOnSlot(0, g.State("Attack"), 2, true);
            g.object.OnEvent(15, &slot);
        }
        g.grunt->Update(50);
        EXPECT_EQ(g.State(c.after), g.grunt->GetCurrentState()) << c.defend << c.arrival;
        g.object.m_zone = nullptr;
        level.SetPlayer(nullptr);
    }
}

// Attacking, waiting between attacks, flying or landing, the grunt turns each frame to the target
// it sees; other states (here a walk) leave its facing to their motion. Idle, a target it sees
// raises the alert.
TEST(Grunt, AttackingItFacesTheTargetItSeesAndIdleItRaisesTheAlert)
{
    struct SCase { const char* state; bool turns; };
    static const SCase Cases[] = {
        {"Attack", true}, {"AttackIdle", true}, {"Walk", false}, {"FlyF", true}, {"LandF", true}};
    for (const SCase& c : Cases) {
        CLevel level;
        auto player = MakeActor(1, 800, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.Init();
        if (std::string(c.state) == "FlyF" || std::string(c.state) == "LandF") {
            // A fly-in (straight ahead, along +y) makes them the grunt's flight and landing.
            for (int id : {5, 6}) {
                auto* wp = new CWayPointObject(nullptr);
                wp->m_id = id;
                wp->m_position[1] = 500.0f * static_cast<float>(id);
                level.GetZonesManager()->AddWayPoint(wp);
            }
            IC_Event_Script_Event fly;
            fly.name = "fly_spawn";
            fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
        }
        g.states->SetStateOnSlot(0, g.State(c.state), 2, true);
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen()) << c.state;
        g.grunt->Update(50);
        const float yaw = g.object.GetRotation().Z * vantry::core::DEGTORAD;
        const float half = std::sqrt(0.5f);
        EXPECT_NEAR(c.turns ? half : 0.0f, -std::sin(yaw), 1e-3f) << c.state;
        EXPECT_NEAR(c.turns ? half : 1.0f, std::cos(yaw), 1e-3f) << c.state;
        level.SetPlayer(nullptr);
    }
    // Idle: the target in sight alerts the grunt, which then decides.
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.Init();
    ASSERT_EQ(g.State("Idle"), g.grunt->GetCurrentState());
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    ASSERT_FALSE(g.awareness->IsAlerted());
    g.grunt->Update(50);
    EXPECT_TRUE(g.awareness->IsAlerted());
    EXPECT_NE(g.State("Idle"), g.grunt->GetCurrentState());
    level.SetPlayer(nullptr);
}

// Idle, a grunt is alerted by a target it only hears; on patrol (walking, not idle) by a target
// it sees, and the alert ends the patrol.
TEST(Grunt, HeardWhileIdleOrSeenOnPatrolItsTargetAlertsIt)
{
    {
        CLevel level;
        auto player = MakeActor(1, 0, -200, 0, 1);  // behind it, within its hearing
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.Init();
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsHeard());
        ASSERT_FALSE(g.awareness->IsSeen());
        g.grunt->Update(50);
        EXPECT_TRUE(g.awareness->IsAlerted()) << "heard while idle";
        level.SetPlayer(nullptr);
    }
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    zone->m_activeCount = 1;  // a sleeping zone's grunt perceives nothing
    auto* wp = new CWayPointObject(zone.get());
    wp->m_id = 1;
    wp->m_position[0] = 900.0f;
    wp->m_position[1] = 50.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.Init();
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(CGruntAIComponent::MODE_PATROL, g.grunt->GetMode());
    ASSERT_EQ(g.State("Walk"), g.grunt->GetCurrentState());
    g.object.SetRotation(vector3df(0, 0, 270));  // facing +x, down the strip
    auto player = MakeActor(1, 1000, 50, 0, 1);  // ahead of it, in sight
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    g.awareness->SetTrackedTarget(player.get());
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    g.grunt->Update(50);
    EXPECT_TRUE(g.awareness->IsAlerted()) << "seen on patrol";
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    level.SetPlayer(nullptr);
}

// The grunt times its own death effect: the death notice shows none, and key 18 of its death
// clip with argument 1 shows it in place of the body.
TEST(Grunt, ItsDeathClipStartsTheDeathEffectNotTheDeathNotice)
{
    effectsfile::SSystem glow;
    glow.sysMinLifeTime = glow.sysMaxLifeTime = 300;
    glow.emitter.minParticlesPerSecond = glow.emitter.maxParticlesPerSecond = 0;
    const effectsfile::Bytes effectBytes = effectsfile::WriteEffectsFile({{"smoke", {glow}}});
    CEffectsManager effects;
    ASSERT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));
    auto smoke = std::make_shared<CComponentBuiltinEffect>();
    smoke->m_effectName = "smoke";
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{9302, "smoke", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, smoke}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{9302, -1, 1, 0}};
    CLevel level;
    level.Create(&pools, &manager);
    level.RequestElementById(9302);
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* pool = level.GetPoolForTemplateID(9302);
    ASSERT_NE(nullptr, pool);

    SGrunt g(vector3df(300, 200, 0));
    CComponentTargetable bodyRecord;
    bodyRecord.m_targetable = true;
    bodyRecord.m_deathEffect = "smoke";
    auto* targetable = new CTargetableComponent(&g.object);
    targetable->SetTemplate(&bodyRecord);
    g.object.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    g.Init();
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    EXPECT_EQ(0u, pool->Used()) << "no effect at the death notice";
    CStatesSetComponent::SGameEvent key;
    key.code = 18;
    key.value = 1;
    g.object.OnEvent(7, &key);
    ASSERT_EQ(1u, pool->Used());
    EXPECT_EQ(vector3df(300, 200, 0), pool->Slot(0)->GetPosition());
    EXPECT_FALSE(g.object.IsVisible()) << "the effect stands in for the body";
    level.ResetPools();
}

namespace {

class GruntDeath : public soundtest::SoundManagerTest
{
};

} // namespace

// Killed in the air, the grunt plays its death-in-air sound and falls in "DeadAir", whatever
// killed it; on the ground it plays no such sound and takes the first death state its damage
// allows, a blast's (damage type 10) or any other's, at a speed of its own.
TEST_F(GruntDeath, InTheAirItCriesOutAndFallsOnTheGroundItsDeathFollowsTheDamage)
{
    Start({soundtest::Effect("air_death.wav", 1000)});
    struct SCase { bool midJump; int type; const char* state; };
    static const SCase Cases[] = {
        {false, DAMAGE_SHOT, "DieShot"},
        {false, DAMAGE_EXPLOSION, "DieBlast"},
        {true, DAMAGE_SHOT, "DeadAir"},
        {true, DAMAGE_EXPLOSION, "DeadAir"},
    };
    for (const SCase& c : Cases) {
        CLevel level;
        auto player = MakeActor(1, 0, 2000, 0, 1);
        level.SetPlayer(player.get());
        SGrunt g;
        g.record.m_deathInAirSound = "air_death.wav";
        // The shot's death first: the blast's filter would take it too, if its mask held the
        // blast's bit.
        CContainerState shotDeath = GruntState("DieShot", 31);
        shotDeath.m_filterMask = 1;
        CContainerState blastDeath = GruntState("DieBlast", 31);
        blastDeath.m_filterMask = 4;
        g.statesRecord.m_states.push_back(shotDeath);
        g.statesRecord.m_states.push_back(blastDeath);
        g.Init();
        if (c.midJump) {
            ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), nullptr, true));
        }
        auvo::EmitterHandle all[8];
        const int before = engine->GetAllEmitters(all, 8);
        CDamage hit;
        hit.m_type = c.type;
        hit.m_amount = 1000.0f;
        g.object.OnEvent(CGameObject::EVENT_DIED, &hit);
        EXPECT_EQ(g.State(c.state), g.grunt->GetDeathState()) << c.state << " " << c.type;
        EXPECT_EQ(g.State(c.state), g.grunt->GetCurrentState()) << c.state << " " << c.type;
        EXPECT_EQ(c.midJump ? 1 : 0, engine->GetAllEmitters(all, 8) - before) << c.state << " " << c.type;
        if (!c.midJump) {
            // 85 hundredths is 85 x 0.01f, a hair below the literal 0.85f.
            EXPECT_GE(g.states->m_speedFactor, 0.85f - 1e-6f) << c.state;
            EXPECT_LE(g.states->m_speedFactor, 1.14f + 1e-6f) << c.state;
        }
        level.SetPlayer(nullptr);
    }
}

// The grunt hears its states set itself: the keys of a clip it plays (here the melee key of its
// attack) and the end of a state (the attack's, which gives its ticket back) come from the states
// set's own update, not from the object's event dispatch.
TEST(Grunt, ItsStatesSetTellsItOfItsClipsKeysAndOfEachStatesEnd)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 100, 0, 1);
    player->m_bodyHeight = 180.0f;
    auto* health = new CHealthComponent(player.get());
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    player->AddComponent(health);
    level.SetPlayer(player.get());
    const std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 1000}, {"strike", 1000, 1500}};
    SGrunt g(vector3df(0, 0, 0), &clips);
    g.record.m_meleeDamage = 25;
    g.config.m_holdFacing = true;
    // "Attack" plays its clip once; the clip strikes at 100 ms.
    CContainerStateAnimation strike;
    strike.m_animationName = "strike";
    strike.m_speed = 1.0f;
    CContainerTracks_GameEvent track;
    CContainerTrackEvent melee;
    melee.m_start = 100;
    melee.m_end = 101;
    melee.m_code = 13;
    track.m_events = {melee};
    strike.m_gameEventTracks.push_back(track);
    for (CContainerState& s : g.statesRecord.m_states)
        if (s.m_name == "Attack") {
            s.m_loop = false;
            s.m_playCount = 1;
            s.m_animations = {strike};
        }
    g.Init();
    IC_Event_Script_Event e;
    e.name = "set_state";
    e.values = {{SScriptEventValue::Text, 0, "Attack"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    ASSERT_EQ(g.State("Attack"), g.grunt->GetCurrentState());
    ai->SetEnemyActive(&g.object);
    for (int f = 0; f < 4; ++f)
        g.object.Update(50);
    EXPECT_FLOAT_EQ(75.0f, health->GetHealth()) << "the clip's key strikes once";
    EXPECT_TRUE(ai->IsEnemyActive(&g.object)) << "the attack still runs";
    for (int f = 0; f < 10 && ai->IsEnemyActive(&g.object); ++f)
        g.object.Update(50);
    EXPECT_FALSE(ai->IsEnemyActive(&g.object)) << "its end gives the ticket back";
    EXPECT_NE(g.State("Attack"), g.grunt->GetCurrentState());
    level.SetPlayer(nullptr);
}

// Loaded, the grunt asks the level to hold its shots and its grenades.
TEST(Grunt, LoadingItAsksTheLevelToHoldItsShotsAndItsGrenades)
{
    CLevel level;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{9401, "pistol shot", {}, {{0, true, nullptr}}}, {9402, "grenade", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{9401, -1, 1, 0}, {9402, -1, 1, 0}};
    level.Create(&pools, &manager);
    SGrunt g;
    g.record.m_projectileTemplate = 9401;
    g.record.m_grenadeTemplate = 9402;
    ASSERT_EQ(0, level.GetRequestCount(0));
    ASSERT_EQ(0, level.GetRequestCount(1));
    g.grunt->Load(nullptr);
    EXPECT_EQ(1, level.GetRequestCount(0)) << "its shots";
    EXPECT_EQ(1, level.GetRequestCount(1)) << "its grenades";
    level.DestroyPools();
}

// Reset and set up anew in the middle of a patrol and a fly-in (taken back to its pool), the
// grunt is free again: no post, no mode, no second leg to fly, and a motion or state end noted
// before the set-up is not acted on afterwards.
TEST(Grunt, SetUpAnewMidOrderItForgetsTheOrder)
{
    CLevel level;
    for (int id : {5, 6}) {
        auto* w = new CWayPointObject(nullptr);
        w->m_id = id;
        w->m_position[1] = 500.0f * static_cast<float>(id - 4);
        w->m_pointFlags[3] = id == 6;  // the landing point is a post
        level.GetZonesManager()->AddWayPoint(w);
    }
    SGrunt g;
    g.Init();
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 5, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(CGruntAIComponent::MODE_PATROL, g.grunt->GetMode());
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    ASSERT_TRUE(g.grunt->IsSecondLegPending());
    ASSERT_NE(nullptr, g.grunt->GetPost());
    const int jumpStart = g.grunt->GetCurrentState();
    ASSERT_EQ(g.State("JumpF"), jumpStart);
    g.object.OnEvent(4, nullptr);  // its motion ended
    const int slot = 0;
    g.object.OnEvent(15, &slot);  // and its state
    g.grunt->ResetComponent();  // back to its pool
    EXPECT_EQ(nullptr, g.grunt->GetPost());
    g.grunt->ReInit();
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    EXPECT_FALSE(g.grunt->IsSecondLegPending());
    g.grunt->Update(50);
    EXPECT_EQ(jumpStart, g.grunt->GetCurrentState()) << "nothing ended since the set-up";
}

// While its hurt clip plays the grunt decides nothing: the end of its attack or of its run that
// comes meanwhile waits, and the hurt clip keeps playing; once the clip is over the next frame
// answers it.
TEST(Grunt, WhileItsHurtClipPlaysItDecidesNothing)
{
    struct SCase { const char* state; int event; const char* after; };
    static const SCase Cases[] = {
        {"Attack", 15, "AttackIdle"},  // the attack state's end
        {"Run", 4, "AttackIdle"},      // the run's arrival
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.state);
        CLevel level;
        auto player = MakeActor(1, 0, -900, 0, 1);  // behind it, unseen
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        const std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 1000}, {"hurt", 1000, 2000}};
        SGrunt g(vector3df(0, 0, 0), &clips);
        CComponentHealth healthRecord;
        healthRecord.m_maxHealth = 100.0f;
        CContainerAnimation hurtClip;
        hurtClip.m_name = "hurt";
        hurtClip.m_speed = 1.0f;
        healthRecord.m_hurtAnimations = {hurtClip};
        g.health->SetTemplate(&healthRecord);
        g.health->Load(nullptr);
        g.config.m_holdFacing = true;  // unseen, a decision waits for a shot
        g.Init();
        g.health->Init();
        g.object.Enable(true);
        g.states->SetStateOnSlot(0, g.State(c.state), 2, true);
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 10.0f;
        g.object.ReceiveDamage(shot, false);
        ASSERT_EQ(CHealthComponent::STATE_HURT, g.health->GetState());
        const int hurt = g.animation->GetAnimnationIdFromName("hurt");
        ASSERT_EQ(hurt, g.animation->GetCurrentAnimationID(0));
        ASSERT_EQ(g.State(c.state), g.grunt->GetCurrentState());
        const int slot = 0;
        g.object.OnEvent(c.event, &slot);
        for (int i = 0; i < 3; ++i)
            g.grunt->Update(50);
        EXPECT_EQ(g.State(c.state), g.grunt->GetCurrentState()) << "decided while hurt";
        EXPECT_EQ(hurt, g.animation->GetCurrentAnimationID(0));
        g.animation->Update(1000);  // the hurt clip runs out
        ASSERT_TRUE(g.health->IsIdle());
        g.grunt->Update(50);
        EXPECT_EQ(g.State(c.after), g.grunt->GetCurrentState());
        level.SetPlayer(nullptr);
    }
}

// A landing whose shot cannot go (the cool-down of an earlier shot still runs, or a friend
// stands in the line of fire) ends in a decision: the grunt does not stand on its landing.
TEST(Grunt, ALandingWhoseShotCannotGoDecidesAgain)
{
    for (bool friendInWay : {false, true}) {
        SCOPED_TRACE(friendInWay ? "a friend in the line of fire" : "the cool-down runs");
        CLevel level;
        CAIController* ai = level.GetAIController();
        auto player = MakeActor(1, 0, 800, 0, 1);
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.Init();
        ai->RegisterEnemy(&g.object);
        auto other = MakeActor(71, 0, 600, 0, 2, 40.0f);
        other->m_bodyHeight = 180.0f;
        if (friendInWay)
            ai->RegisterEnemy(other.get());
        g.awareness->Update(50);
        ASSERT_TRUE(g.awareness->IsSeen());
        ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));  // LandF is its landing
        const int slot = 0;
        if (!friendInWay) {
            g.states->SetStateOnSlot(0, g.State("LandF"), 2, true);
            g.object.OnEvent(15, &slot);
            g.grunt->Update(50);
            ASSERT_EQ(g.State("Attack"), g.grunt->GetCurrentState()) << "the first landing shoots";
        }
        g.states->SetStateOnSlot(0, g.State("LandF"), 2, true);
        g.object.OnEvent(15, &slot);
        g.grunt->Update(50);
        EXPECT_NE(g.State("LandF"), g.grunt->GetCurrentState()) << "it stood on its landing";
        EXPECT_NE(g.State("Attack"), g.grunt->GetCurrentState());
        if (friendInWay)
            ai->UnregisterEnemy(other.get());
        ai->UnregisterEnemy(&g.object);
        level.SetPlayer(nullptr);
    }
}

// Set up anew in the middle of a flight (the level restarted), the grunt's jet falls silent,
// and a later landing plays no landing sound: no jet ran before it.
TEST_F(GruntJetSound, SetUpAnewMidFlightItsNextLandingIsSilent)
{
    Start({soundtest::Effect("jet.wav", 1000), soundtest::Effect("land.wav", 1000)});
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 500.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g;
    g.record.m_jetSound = "jet.wav";
    g.record.m_landingSound = "land.wav";
    g.Init();
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const SoundId jet = sounds->GetSoundIdFromName("jet.wav");
    const SoundId landing = sounds->GetSoundIdFromName("land.wav");
    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr},
                  {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    ASSERT_TRUE(sounds->IsPlaying(jet));
    g.grunt->ReInit();
    EXPECT_FALSE(sounds->IsPlaying(jet));
    IC_Event_Script_Event land;
    land.name = "set_state";
    land.values = {{SScriptEventValue::Text, 0, "LandF"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &land);
    ASSERT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    g.grunt->Update(50);
    EXPECT_FALSE(sounds->IsPlaying(landing));
}

// Running, the grunt stops once its target lies more than about 72 degrees off its heading
// (cos 0.3), not only once it is behind; nearer the heading it runs on.
TEST(Grunt, ARunningGruntStopsWithItsTargetWellToItsSide)
{
    struct SCase { const char* what; float degrees; bool runs; };
    static const SCase Cases[] = {
        {"80 degrees off", 80.0f, false},
        {"60 degrees off", 60.0f, true},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CLevel level;
        std::unique_ptr<CZone> zone = StripZone();
        auto* wp = new CWayPointObject(zone.get());
        wp->m_id = 1;
        wp->m_position[0] = 1500.0f;
        wp->m_position[1] = 50.0f;
        level.GetZonesManager()->AddWayPoint(wp);
        SGrunt g(vector3df(100, 50, 0));
        g.object.m_zone = zone.get();
        g.record.m_runStopDistance = 100;
        g.Init();
        g.motion->SetSpeed(1000.0f);
        const float a = c.degrees * vantry::core::DEGTORAD;
        g.awareness->SetLastPerceivedPosition(vector3df(100 + 600 * std::cos(a), 50 + 600 * std::sin(a), 0), zone.get());
        IC_Event_Script_Event run;
        run.name = "run";
        run.values = {{SScriptEventValue::Integer, 1, nullptr}};
        g.object.OnEvent(CGameObject::EVENT_SCRIPT, &run);
        ASSERT_EQ(g.State("Run"), g.grunt->GetCurrentState());
        g.motion->Update(50);  // sets off facing the waypoint, +x
        ASSERT_GT(g.object.m_axisY.X, 0.99f);
        g.grunt->Update(50);
        EXPECT_EQ(c.runs, g.State("Run") == g.grunt->GetCurrentState());
        EXPECT_EQ(c.runs, CMotionComponent::MODE_NONE != g.motion->GetMode());
    }
}

// Attacking or waiting between attacks, a grunt whose target is out of sight keeps its facing:
// it does not turn to where it last knew the target to be (here behind it and to the side).
TEST(Grunt, AttackingItKeepsItsFacingWhileItsTargetIsOutOfSight)
{
    for (const char* state : {"Attack", "AttackIdle"}) {
        SCOPED_TRACE(state);
        CLevel level;
        auto player = MakeActor(1, 800, -800, 0, 1);  // behind it and to the side, unseen
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        SGrunt g;
        g.Init();
        g.states->SetStateOnSlot(0, g.State(state), 2, true);
        g.awareness->Update(50);
        ASSERT_FALSE(g.awareness->IsSeen());
        g.awareness->SetLastPerceivedPosition(player->GetPosition(), nullptr);
        g.grunt->Update(50);
        EXPECT_GT(g.object.m_axisY.Y, 0.99f) << "turned to a target it does not see";
        level.SetPlayer(nullptr);
    }
}

// A grunt whose states set has a "Melee" state fights a target that comes close hand to hand:
// idle, it sees the target at arm's length, raises the alert and strikes.
TEST(Grunt, ATargetAtArmsLengthIsFoughtHandToHand)
{
    CLevel level;
    auto player = MakeActor(1, 0, 100, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.statesRecord.m_states.push_back(GruntState("Melee"));
    g.senses.m_closeDistance = 200.0f;
    g.Init();
    g.awareness->Update(50);
    ASSERT_TRUE(g.awareness->IsSeen());
    ASSERT_TRUE(g.awareness->IsClose());
    g.grunt->Update(50);
    EXPECT_EQ(g.State("Melee"), g.grunt->GetCurrentState());
    level.SetPlayer(nullptr);
}

// Killed while it fires from the air (its in-air fire state) the grunt dies as in the air:
// "DeadAir", not a death on the ground.
TEST(Grunt, KilledFiringFromTheAirItDiesInTheAir)
{
    CLevel level;
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt g;
    g.statesRecord.m_states.push_back(GruntState("FireAirF", 9, 3));
    CContainerState die = GruntState("Die", 31);
    g.statesRecord.m_states.push_back(die);
    g.Init();
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), player.get(), true));
    g.states->SetStateOnSlot(0, g.State("FireAirF"), 2, true);
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    g.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(g.object.IsDead());
    EXPECT_EQ(g.State("DeadAir"), g.grunt->GetDeathState());
    EXPECT_EQ(g.State("DeadAir"), g.grunt->GetCurrentState());
    level.SetPlayer(nullptr);
}

// A grunt holding a post lands with its pack still hidden: only a landing without a post shows
// the folded pack again (the next jump leaves from the post).
TEST_F(GruntJetPack, OnAPostItLandsWithItsPackStillHidden)
{
    CLevel level;
    auto player = MakeActor(1, 1000, 2000, 0, 1);
    level.SetPlayer(player.get());
    CZone* zone = level.GetZonesManager()->AddZone(StripZone());
    CWayPointObject* guard = AddJumpWayPoint(*zone, 24, 1500, 50, 0, false);
    SGrunt g(vector3df(1000, 50, 0));
    g.object.m_zone = zone;
    Dress(g);
    IC_Event_Script_Event defend;
    defend.name = "defense";
    defend.values = {{SScriptEventValue::Integer, 24, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defend);
    ASSERT_EQ(guard, g.grunt->GetPost());
    ASSERT_TRUE(g.grunt->CanJump(vector3df(1000, 450, 0), nullptr, true));
    ASSERT_TRUE(PackHidden());
    g.states->SetStateOnSlot(0, g.State("FlyF"), 2, false);
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    ASSERT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    EXPECT_TRUE(PackHidden());
    g.object.SetSceneNode(nullptr);
    level.SetPlayer(nullptr);
}

// Defending a point, a grunt runs on to it though it is already within the run's stop distance:
// the end of its motion, not that distance, makes it decide there (a grunt free of orders stops
// at the stop distance instead).
TEST(Grunt, DefendingItRunsOnToItsPointWithinTheStopDistance)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto* wp = new CWayPointObject(zone.get());
    wp->m_id = 1;
    wp->m_position[0] = 108.0f;  // 8 units ahead of it
    wp->m_position[1] = 50.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.record.m_runStopDistance = 100;
    g.Init();
    g.motion->SetSpeed(10.0f);
    IC_Event_Script_Event defense;
    defense.name = "defense";
    defense.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &defense);
    ASSERT_EQ(CGruntAIComponent::MODE_DEFEND, g.grunt->GetMode());
    g.grunt->Update(50);  // idle, it sets off to its point
    ASSERT_EQ(g.State("Run"), g.grunt->GetCurrentState());
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        g.motion->Update(50);
        g.grunt->Update(50);
        ASSERT_LT(g.object.GetPosition().getDistanceFrom(g.grunt->GetDesiredPosition()), 100.0f);
        EXPECT_EQ(g.State("Run"), g.grunt->GetCurrentState());
        EXPECT_NE(CMotionComponent::MODE_NONE, g.motion->GetMode());
    }
    g.object.m_zone = nullptr;
}

// A grunt whose object has no health component never becomes a corpse: told of its death (in
// the game only a health component sends it), it is hidden at once.
TEST(Grunt, WithoutAHealthComponentItIsHiddenAtItsDeath)
{
    CLevel level;
    SGrunt g;
    CContainerState die = GruntState("Die", 31);
    die.m_filterMask = 1;
    g.statesRecord.m_states.push_back(die);
    g.object.RemoveComponent(g.health);
    g.Init();
    g.object.SetVisible(true);
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    ASSERT_EQ(g.State("Die"), g.grunt->GetCurrentState());
    EXPECT_FALSE(g.object.IsVisible());
}

// Given back to its pool and set up anew, a grunt forgets the zone of its last order: its next
// run forward is weighed on the mesh of the zone it stands in, not on that of a zone it was once
// sent to (here one without a mesh, where no run could be found).
TEST(Grunt, BackFromItsPoolItsRunsForgetTheZoneOfItsLastOrder)
{
    CLevel level;
    auto player = MakeActor(1, 1100, 50, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    std::unique_ptr<CZone> zone = StripZone();  // x 0..2000, y 0..100
    std::unique_ptr<CZone> elsewhere(new CZone(2));  // no mesh
    auto* wp = new CWayPointObject(elsewhere.get());
    wp->m_id = 9;
    wp->m_position[0] = 5000.0f;
    wp->m_zone = elsewhere.get();
    level.GetZonesManager()->AddWayPoint(wp);
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.object.SetRotation(vector3df(0, 0, -90));  // facing +x, along the strip
    g.Init();
    ASSERT_GT(g.object.m_axisY.X, 0.99f);
    IC_Event_Script_Event run;
    run.name = "run";
    run.values = {{SScriptEventValue::Integer, 9, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &run);  // cannot be run: there is no mesh there
    ASSERT_NE(g.State("Run"), g.grunt->GetCurrentState());
    g.grunt->ResetComponent();  // back to its pool
    g.grunt->ReInit();
    ASSERT_EQ(player.get(), g.awareness->GetTrackedTarget());
    EXPECT_TRUE(g.grunt->DoRun());
    EXPECT_EQ(g.State("Run"), g.grunt->GetCurrentState());
    g.object.m_zone = nullptr;
    level.SetPlayer(nullptr);
}

// A dying grunt gives back the hand-to-hand slot before its death alert wakes the others: a grunt
// the alert wakes, its target in sight, finds the slot free and attacks at once (with no grenades
// its attack is the pistol).
TEST(Grunt, ItsDeathFreesTheHandToHandSlotBeforeItsAlertWakesTheOthers)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    SGrunt dying(vector3df(300, 0, 0));
    CContainerState die = GruntState("Die", 31);
    die.m_filterMask = 1;
    dying.statesRecord.m_states.push_back(die);
    SGrunt woken(vector3df(-300, 0, 0));
    dying.Init();
    woken.Init();
    ai->RegisterEnemy(&dying.object);
    ai->RegisterEnemy(&woken.object);
    ai->SetMeleeEnemy(&dying.object);
    ASSERT_FALSE(woken.awareness->IsAlerted());
    ASSERT_EQ(woken.State("Idle"), woken.grunt->GetCurrentState());
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 1000.0f;
    dying.object.ReceiveDamage(shot, true);
    ASSERT_TRUE(dying.object.IsDead());
    ASSERT_TRUE(woken.awareness->IsAlerted());
    EXPECT_FALSE(ai->IsMeleeEnemy());
    EXPECT_EQ(woken.State("Attack"), woken.grunt->GetCurrentState());
    EXPECT_TRUE(ai->IsEnemyActive(&woken.object)) << "it took a ticket";
    level.SetPlayer(nullptr);
}
