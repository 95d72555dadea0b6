// World components: light, teleport, run-script timers and handler names, damage emitter.
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CLightComponent.h"
#include "game/objects/CRunScriptComponent.h"
#include "game/objects/CTeleportComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CCustomLightSceneNode.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tools/golfile/lib/GolWriter.h"
#include "game/app/CMemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

using vantry::core::vector3df;

namespace {

// A record written to a stream, as a level file holds it.
struct SBytesStream
{
    explicit SBytesStream(CComponentRunScript& record) : bytes(golfile::WriteRecord(17, &record)),
        stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false) {}
    std::vector<unsigned char> bytes;
    CMemoryStream stream;
};

} // namespace

TEST(WorldComponents, LightTakesTheRecordsColourAndKeepsItsNode)
{
    CComponentLight record;
    record.m_color[0] = 255;
    record.m_color[1] = 128;
    record.m_color[2] = 0;
    record.m_color[3] = 255;
    record.m_range1 = 30.0f;
    record.m_range2 = 80.0f;
    CGameObject o(1);
    auto* light = new CLightComponent(&o);
    light->SetTemplate(&record);
    o.AddComponent(light);
    ASSERT_TRUE(light->Load(nullptr));
    CCustomLightSceneNode* node = light->GetLightNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(node, o.GetSceneNode());  // the object had no node
    EXPECT_FLOAT_EQ(128.0f / 255.0f, node->getLight()->DiffuseColor.g);
    EXPECT_EQ(20000, node->getRenderingLayer());
    light->Init();
    // The node takes the two ranges as attenuation (a, b, 0) and the radius sqrt(2 b).
    EXPECT_EQ(30.0f, node->getLight()->Attenuation.X);
    EXPECT_EQ(80.0f, node->getLight()->Attenuation.Y);
    EXPECT_FLOAT_EQ(std::sqrt(160.0f), node->getLight()->Radius);
    ASSERT_TRUE(light->Load(nullptr));
    EXPECT_EQ(node, light->GetLightNode());
}

TEST(WorldComponents, TeleportFiresInsideItsRangeAndRearmsOutside)
{
    CLevel level;
    CZone* start = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CZone* there = level.GetZonesManager()->AddZone(std::make_unique<CZone>(2));
    CGameObject player(1);
    player.AddComponent(new PlayerComponent(&player));
    level.SetPlayer(&player);
    player.SetZone(start);
    CGameObject pad(2), destination(3);
    pad.SetZone(start);
    destination.SetZone(there);
    level.GetZonesManager()->UpdateAddRemoveLists();  // listed, as at the end of the level's load
    destination.SetPosition(vector3df(1000, 50, 0));
    destination.SetRotation(vector3df(0, 0, 90));  // forward (y axis) turned to -x
    CComponentTeleport record;
    record.m_range = 100;
    record.m_targetId = 3;
    auto* teleport = new CTeleportComponent(&pad);
    teleport->SetTemplate(&record);
    pad.AddComponent(teleport);
    teleport->Load(nullptr);
    teleport->Init();
    ASSERT_EQ(&destination, teleport->GetTarget());

    player.SetPosition(vector3df(100, 0, 0));  // exactly at the range: nothing
    teleport->Update(33);
    EXPECT_EQ(vector3df(100, 0, 0), player.GetPosition());
    player.SetPosition(vector3df(99, 0, 0));
    teleport->Update(33);
    // 250 units back along the destination's forward axis, in x and z only.
    const vector3df& f = destination.m_axisY;
    EXPECT_NEAR(1000 - 250 * f.X, player.GetPosition().X, 1e-3f);
    EXPECT_EQ(50.0f, player.GetPosition().Y);  // the destination's y, no offset along y
    EXPECT_NEAR(-250 * f.Z, player.GetPosition().Z, 1e-3f);
    EXPECT_NEAR(270.0f, player.GetRotation().Z, 1e-4f);
    EXPECT_EQ(there, player.GetZone());
    EXPECT_EQ(1, static_cast<PlayerComponent*>(player.GetComponent(32))->m_teleportCount);
    // Back on the pad: fires only after leaving its range.
    player.SetPosition(vector3df(10, 0, 0));
    teleport->Update(33);
    EXPECT_EQ(vector3df(10, 0, 0), player.GetPosition());
    player.SetPosition(vector3df(500, 0, 0));
    teleport->Update(33);
    player.SetPosition(vector3df(10, 0, 0));
    teleport->Update(33);
    EXPECT_NE(vector3df(10, 0, 0), player.GetPosition());

    record.m_targetId = 404;  // names no object: the teleport does nothing
    teleport->ReInit();
    EXPECT_EQ(nullptr, teleport->GetTarget());
}

TEST(WorldComponents, RunScriptNamesAndTimer)
{
    CLevel level;
    CComponentRunScript record;
    record.m_script = "ticks = 0 dead = 0 placed = 0\n"
                      "function Templ5000_OnTimer() ticks = ticks + 1 end\n"
                      "function Templ5000_OnDead(id) dead = id end\n"
                      "function Obj77_OnDead(id) placed = id end\n"
                      "function Ticks() return ticks end function Dead() return dead end\n"
                      "function Placed() return placed end";
    record.m_timerPeriod = 1000;
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    {
        CGameObject o(-1, 5000);
        auto* run = new CRunScriptComponent(&o);
        run->SetTemplate(&record);
        o.AddComponent(run);
        run->Load(nullptr);
        run->Init();
        std::vector<int> ticksAfter;
        for (int update = 1; update <= 62; ++update) {
            o.Update(33);
            ticksAfter.push_back(lua->CallFunction("Ticks", 0, nullptr));
        }
        EXPECT_EQ(1, ticksAfter[0]);    // the first update
        EXPECT_EQ(1, ticksAfter[30]);   // not yet at update 31 ...
        EXPECT_EQ(2, ticksAfter[31]);   // ... once 1000 ms have passed: the 31st after the first
        o.m_id = 9;
        o.OnEvent(CGameObject::EVENT_DIED, nullptr);
        EXPECT_EQ(9, lua->CallFunction("Dead", 0, nullptr));
    }
    // A placed object with its own record uses its object id.
    CComponentRunScript placedRecord = record;
    placedRecord.m_timerPeriod = 0;
    CGameObject placed(77, 5000);
    auto* run = new CRunScriptComponent(&placed);
    placed.AddComponent(run);
    SBytesStream bytes(placedRecord);
    run->Load(&bytes.stream);
    run->Init();
    placed.OnEvent(CGameObject::EVENT_DIED, nullptr);
    EXPECT_EQ(77, lua->CallFunction("Placed", 0, nullptr));
    placed.Update(33);
    EXPECT_EQ(0, lua->CallFunction("Ticks", 0, nullptr));  // the load ran the chunk again; no timer
}

TEST(WorldComponents, DamageEmitterQueuesDamagePerFrame)
{
    GlobalEventManager global;
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            events.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<EvGrenadeExplode> events;
    } catcher;
    global.attach(EvGrenadeExplode::TYPE, &catcher);
    global.UpdateEvents(0);
    CComponentDamageEmitter record;
    record.m_damagePerSecond = 100;
    record.m_radius = 40;
    record.m_duration = 100;
    record.m_eventSign = true;
    CGameObject o(6);
    o.SetPosition(vector3df(1, 2, 3));
    auto* emitter = new CDamageEmitterComponent(&o);
    emitter->SetTemplate(&record);
    o.AddComponent(emitter);
    emitter->Load(nullptr);
    emitter->Init();
    o.Update(33);
    global.UpdateEvents(0);
    EXPECT_TRUE(catcher.events.empty());
    IC_Event_Script_Event activate;
    activate.name = "ACTIVATE";
    o.OnEvent(CGameObject::EVENT_SCRIPT, &activate);
    for (int i = 0; i < 5; ++i)
        o.Update(33);
    global.UpdateEvents(0);
    ASSERT_EQ(3u, catcher.events.size());  // 100 ms: 67, 34, 1 left, then below 0
    const EvGrenadeExplode& e = catcher.events[0];
    EXPECT_FLOAT_EQ(3.3f, e.m_damage);
    EXPECT_EQ(40.0f, e.m_radius);
    EXPECT_EQ(vector3df(1, 2, 3), e.m_centre);
    EXPECT_EQ(&o, e.m_attacker);
    EXPECT_EQ(nullptr, e.m_source);
    EXPECT_EQ(1, e.m_damageType);
    EXPECT_EQ(-1, e.m_weaponId);
    // Duration 0: ends on the first update without an event.
    record.m_duration = 0;
    o.OnEvent(CGameObject::EVENT_SCRIPT, &activate);
    o.Update(33);
    global.UpdateEvents(0);
    EXPECT_EQ(3u, catcher.events.size());
    EXPECT_FALSE(emitter->m_active);
}

// Periods and durations come from records: any int32. Three updates of 33 ms each.
TEST(WorldComponents, TimersAtTheEndsOfTheInt32Range)
{
    struct STimerCase
    {
        int32_t value;
        int timerRuns;      // run-script handler runs with this period
        int damageEvents;   // damage emitter events with this duration
    };
    const STimerCase cases[] = {
        {50, 2, 1},                    // runs at once and after 66 ms; emits once (17 left)
        {-1, 3, 0},                    // negative: every update; nothing
        {INT32_MIN, 3, 0},
        {INT32_MAX, 1, 3},
    };
    CLevel level;
    GlobalEventManager global;
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent*, const EventManager*) override { ++events; }
        int events = 0;
    } catcher;
    global.attach(EvGrenadeExplode::TYPE, &catcher);
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    for (const STimerCase& c : cases) {
        CComponentRunScript script;
        script.m_script = "runs = 0 function Templ5100_OnTimer() runs = runs + 1 end function Runs() return runs end";
        script.m_timerPeriod = c.value;
        CComponentDamageEmitter damage;
        damage.m_damagePerSecond = 10;
        damage.m_duration = c.value;
        CGameObject o(-1, 5100);
        auto* run = new CRunScriptComponent(&o);
        run->SetTemplate(&script);
        o.AddComponent(run);
        run->Load(nullptr);
        run->Init();
        auto* emitter = new CDamageEmitterComponent(&o);
        emitter->SetTemplate(&damage);
        o.AddComponent(emitter);
        emitter->Load(nullptr);
        emitter->Init();
        IC_Event_Script_Event activate;
        activate.name = "activate";
        o.OnEvent(CGameObject::EVENT_SCRIPT, &activate);
        catcher.events = 0;
        for (int i = 0; i < 3; ++i)
            o.Update(33);
        global.UpdateEvents(0);
        EXPECT_EQ(c.timerRuns, lua->CallFunction("Runs", 0, nullptr)) << c.value;
        EXPECT_EQ(c.damageEvents, catcher.events) << c.value;
    }
}

TEST(WorldComponents, RunScriptHearsTheHealthComponentOnlyWithADeathHandler)
{
    struct SCase
    {
        const char* what;
        int templateId;
        int listeners;
        int deaths;
    };
    const SCase cases[] = {
        {"with a death handler", 6000, 1, 1},
        {"without one", 6001, 0, 0},
    };
    CLevel level;
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    ASSERT_NE(nullptr, lua);
    CComponentRunScript record;
    record.m_script = "deaths = 0\n"
                      "function Templ6000_OnDead(id) deaths = deaths + 1 end\n"
                      "function Deaths() return deaths end";
    for (const SCase& c : cases) {
        CGameObject o(-1, c.templateId);
        auto* health = new CHealthComponent(&o);
        health->SetMaxHealth(10.0f);
        health->ResetComponent();
        o.AddComponent(health);
        auto* run = new CRunScriptComponent(&o);
        run->SetTemplate(&record);
        o.AddComponent(run);
        run->Load(nullptr);
        run->Init();
        run->ReInit();  // a second initialisation registers it once
        EXPECT_EQ(c.listeners, health->GetDeadListenerCount()) << c.what;
        o.SetHealth(0.0f);
        EXPECT_EQ(c.deaths, lua->CallFunction("Deaths", 0, nullptr)) << c.what;
    }
}
