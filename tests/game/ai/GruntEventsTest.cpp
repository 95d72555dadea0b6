// The grunt's answers to its events: a death with a grenade in hand sets the grenade off, a death
// in the air plays the death-in-air sound, an alert ends a patrol, and a grunt set up anew in
// the middle of a flight silences its jet.
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/IEvent.h"
#include "game/app/IEventRecv.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/GruntTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/golfile/lib/GolWriter.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

struct SBlastSpy : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvGrenadeExplode::TYPE)
            sources.push_back(static_cast<const EvGrenadeExplode*>(e)->m_source);
    }
    std::vector<const CGameObject*> sources;
};

} // namespace

// A grunt killed with a grenade in its hand (taken for a throw not yet made) sets that grenade
// off where it is: the blast names the grenade, and the grenade goes back to its pool.
TEST(GruntEvents, DyingWithAGrenadeInHandSetsItOff)
{
    GlobalEventManager bus;
    SBlastSpy spy;
    bus.attach(EvGrenadeExplode::TYPE, &spy);
    bus.UpdateEvents(0);
    CLevel level;
    auto grenadeRecord = std::make_shared<CComponentGrenade>();
    grenadeRecord->m_damage = 50.0f;
    grenadeRecord->m_damageRadius = 300;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{40, "grenade", {}, {{0, true, nullptr}, {28, true, grenadeRecord}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{40, -1, 1, 0}};
    level.Create(&pools, &manager);
    auto player = MakeActor(1, 0, 800, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    {
        SGrunt g;
        g.config.m_grenades = 1;
        g.Init();
        level.InitPools(0, level.GetPoolsCount());
        CGmObjPool* grenades = level.GetPoolForTemplateID(40);
        ASSERT_NE(nullptr, grenades);
        ASSERT_TRUE(g.grunt->DoGrenadeAttack());
        const CGameObject* held = g.grunt->GetHeldGrenade();
        ASSERT_NE(nullptr, held);
        ASSERT_EQ(1u, grenades->Used());
        ASSERT_TRUE(spy.sources.empty());

        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 1000.0f;
        g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_EQ(std::vector<const CGameObject*>{held}, spy.sources);
        EXPECT_EQ(0u, grenades->Used());
        EXPECT_EQ(nullptr, g.grunt->GetHeldGrenade());
    }
    level.SetPlayer(nullptr);
    level.DestroyPools();
    bus.withdraw(EvGrenadeExplode::TYPE, &spy);
}

namespace {

class GruntSounds : public soundtest::SoundManagerTest
{
};

} // namespace

// Killed in the air (in any of its jump states) the grunt cries out with its death-in-air sound
// and falls in "DeadAir"; killed on the ground it plays no such sound.
TEST_F(GruntSounds, OnlyADeathInTheAirPlaysTheDeathInAirSound)
{
    Start({soundtest::Effect("fall.wav", 1000)});
    CLevel level;
    const SoundId fall = AuvoSoundManager::Singleton->GetSoundIdFromName("fall.wav");
    ASSERT_NE(nullptr, fall);
    for (int id : {5, 6}) {
        auto* w = new CWayPointObject(nullptr);
        w->m_id = id;
        w->m_position[1] = 500.0f * static_cast<float>(id - 4);
        level.GetZonesManager()->AddWayPoint(w);
    }
    const struct
    {
        const char* state;
        bool inAir;
    } cases[] = {{"Idle", false}, {"JumpF", true}, {"FlyF", true}, {"LandF", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        AuvoSoundManager::Singleton->StopAllSounds();
        SGrunt g;
        g.record.m_deathInAirSound = "fall.wav";
        g.Init();
        if (c.inAir) {
            // The jump states of a forward jump, as a fly-in chooses them.
            IC_Event_Script_Event fly;
            fly.name = "fly_spawn";
            fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
            IC_Event_Script_Event set;
            set.name = "set_state";
            set.values = {{SScriptEventValue::Text, 0, c.state}};
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &set);
        }
        ASSERT_EQ(g.State(c.state), g.grunt->GetCurrentState());
        EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(fall));
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 1000.0f;
        g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_EQ(c.inAir, AuvoSoundManager::Singleton->IsPlaying(fall));
        EXPECT_EQ(c.inAir, g.grunt->GetCurrentState() == g.State("DeadAir"));
    }
}

// An alert ends a patrol: the grunt no longer walks on along the chain when it arrives, whatever
// state it was in when the alert came.
TEST(GruntEvents, AnAlertEndsAPatrol)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    ASSERT_NE(nullptr, zone->GetNavMesh());
    auto* first = new CWayPointObject(zone.get());
    first->m_id = 1;
    first->m_position[0] = 300.0f;
    first->m_position[1] = 50.0f;
    auto* second = new CWayPointObject(zone.get());
    second->m_id = 2;
    second->m_position[0] = 600.0f;
    second->m_position[1] = 50.0f;
    first->m_next = second;
    level.GetZonesManager()->AddWayPoint(first);
    level.GetZonesManager()->AddWayPoint(second);
    SGrunt g(vector3df(100, 50, 0));
    g.object.m_zone = zone.get();
    g.Init();
    IC_Event_Script_Event patrol;
    patrol.name = "patrol";
    patrol.values = {{SScriptEventValue::Integer, 1, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &patrol);
    ASSERT_EQ(CGruntAIComponent::MODE_PATROL, g.grunt->GetMode());
    ASSERT_EQ(g.State("Walk"), g.grunt->GetCurrentState());

    SAwarenessAlert alert;
    alert.position = vector3df(100, 1000, 0);
    g.object.OnEvent(18, &alert);
    EXPECT_EQ(CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
    EXPECT_EQ(g.State("Walk"), g.grunt->GetCurrentState()) << "walking, not idle: the alert decides nothing";
    g.object.OnEvent(4, nullptr);  // arrived at the first waypoint
    g.grunt->Update(50);
    EXPECT_NE(600.0f, g.grunt->GetDesiredPosition().X) << "it does not walk on to the second";
}

namespace {

// A grunt with a jet sound in a level that holds the two waypoints of a fly-in (5, then 6).
struct SJetFlight
{
    SJetFlight()
    {
        for (int id : {5, 6}) {
            auto* w = new CWayPointObject(nullptr);
            w->m_id = id;
            w->m_position[1] = 500.0f * static_cast<float>(id - 4);
            level.GetZonesManager()->AddWayPoint(w);
        }
        g.record.m_jetSound = "jet.wav";
        g.Init();
        jet = AuvoSoundManager::Singleton->GetSoundIdFromName("jet.wav");
        fly.name = "fly_spawn";
        fly.values = {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 6, nullptr}};
    }
    void FlyIn() { g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly); }

    CLevel level;
    SGrunt g;
    SoundId jet{};
    IC_Event_Script_Event fly;
};

} // namespace

// Set up anew in the middle of a fly-in (the level restarted), the grunt stops the jet it had
// started, rather than forget it while it plays; the next fly-in starts the jet again.
TEST_F(GruntSounds, SetUpAnewInItsFlightItsJetFallsSilent)
{
    Start({soundtest::Effect("jet.wav", 8000, 60000)});
    SJetFlight f;
    SGrunt& g = f.g;
    const SoundId jet = f.jet;
    ASSERT_NE(nullptr, jet);
    f.FlyIn();
    ASSERT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet));

    g.object.ReInit(nullptr);
    EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the jet outlived the flight";
    f.FlyIn();
    EXPECT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the next take-off roars again";
}

// Deactivated in its flight (its zone put to sleep), a grunt's jet falls silent with it.
TEST_F(GruntSounds, DeactivatedInItsFlightItsJetFallsSilent)
{
    Start({soundtest::Effect("jet.wav", 8000, 60000)});
    SJetFlight f;
    SGrunt& g = f.g;
    g.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    ASSERT_TRUE(g.object.IsActive());
    const SoundId jet = f.jet;
    ASSERT_NE(nullptr, jet);
    f.FlyIn();
    ASSERT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet));

    g.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    ASSERT_FALSE(g.object.IsActive());
    EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the jet outlived its grunt's activity";
}

// Killed in its flight, a grunt's jet falls silent with it.
TEST_F(GruntSounds, KilledInItsFlightItsJetFallsSilent)
{
    Start({soundtest::Effect("jet.wav", 8000, 60000)});
    SJetFlight f;
    SGrunt& g = f.g;
    const SoundId jet = f.jet;
    ASSERT_NE(nullptr, jet);
    f.FlyIn();
    ASSERT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet));
    CDamage shot;
    shot.m_amount = 500.0f;
    g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_FALSE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the jet outlived its grunt";
}

// A fly-in starts the jet when it is not playing: a second fly-in during the first flight, once
// the jet's clip has run out, starts it again; while it still plays, no second jet joins it.
TEST_F(GruntSounds, AFlyInStartsTheJetWhenItIsNotPlaying)
{
    Start({soundtest::Effect("jet.wav", 1000, 1024)});  // one fragment of output long
    SJetFlight f;
    const SoundId jet = f.jet;
    ASSERT_NE(nullptr, jet);
    f.FlyIn();
    ASSERT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet));
    f.FlyIn();
    auvo::EmitterHandle all[8];
    EXPECT_EQ(1, engine->GetAllEmitters(all, 8)) << "a jet that plays is not started twice";

    Run(6);
    ASSERT_FALSE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the clip has run out";
    f.FlyIn();
    EXPECT_TRUE(AuvoSoundManager::Singleton->IsPlaying(jet)) << "the second fly-in flies in silence";
}

// Script commands that cannot be carried out say why and leave the grunt's state as it was (a
// grunt with no zone and no mesh cannot walk or run). Its mode stays free, but for a patrol to a
// waypoint it cannot walk to: the order is taken (mode 3) though the walk does not start.
TEST(GruntEvents, ScriptCommandsThatCannotBeCarriedOutSayWhy)
{
    CLevel level;
    auto* w = new CWayPointObject(nullptr);
    w->m_id = 5;
    w->m_position[1] = 500.0f;
    level.GetZonesManager()->AddWayPoint(w);
    const struct
    {
        const char* name;
        std::vector<SScriptEventValue> values;
        const char* said;
    } cases[] = {
        {"set_state", {{SScriptEventValue::Text, 0, "NoSuchState"}}, " Unknown State NoSuchState "},
        {"patrol", {{SScriptEventValue::Integer, 999, nullptr}}, "Grunt 70 can't find patrol wp 999 "},
        {"patrol", {{SScriptEventValue::Integer, 5, nullptr}}, "Grunt 70 can't patrol to 5 "},
        {"run", {{SScriptEventValue::Integer, 5, nullptr}}, "Grunt 70 can't run to 5 "},
        {"defense", {{SScriptEventValue::Integer, 999, nullptr}}, "Grunt 70 Command defense cannot find waypoint "},
        {"fly_spawn",
         {{SScriptEventValue::Integer, 5, nullptr}, {SScriptEventValue::Integer, 999, nullptr}},
         " GRUNT AI : wp not found on fly_spawn command wp1 5 , wp2 999 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        SGrunt g;
        g.Init();
        const int state = g.grunt->GetCurrentState();
        IC_Event_Script_Event command;
        command.name = c.name;
        command.values = c.values;
        std::string said;
        {
            vantry::test::CCapturingLogger logged;
            g.object.OnEvent(CGameObject::EVENT_SCRIPT, &command);
            said = logged.text();
        }
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_EQ(state, g.grunt->GetCurrentState());
        const bool patrolTaken = std::string(c.name) == "patrol" && c.values[0].number == 5;
        EXPECT_EQ(patrolTaken ? CGruntAIComponent::MODE_PATROL : CGruntAIComponent::MODE_FREE, g.grunt->GetMode());
        EXPECT_FALSE(g.grunt->IsSecondLegPending());
    }
}
