// World components: light, teleport, run-script timers and handler names, damage emitter.
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CLightComponent.h"
#include "game/objects/CRunScriptComponent.h"
#include "game/objects/CShapeNodeComponents.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CTeleportComponent.h"
#include "game/objects/CTriggerComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CCustomLightSceneNode.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Usable objects through real Lua: the interactive component (one-shot, reusable and minigame
// objects, the modelled button's touches, the minigame result over the zone's bus, its
// checkpoint block) and spawn points (record 108 typed by hand, the level's start point, the
// enabled flag, the spawn handler).
namespace {

// Handlers add to counters: enter 1, exit 10, win 100, lose 1000; Count() returns and clears.
const char* const kScript =
    "count = 0\n"
    "function Obj7_OnEnter() count = count + 1 end\n"
    "function Obj7_OnExit() count = count + 10 end\n"
    "function Obj7_OnMinigameWin() count = count + 100 end\n"
    "function Obj7_OnMinigameLose() count = count + 1000 end\n"
    "function Count() local v = count count = 0 return v end\n";

int Count()
{
    return CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr);
}

struct SMinigameStarts
{
    static int objectId;
    static std::string map;
    static bool Start(int id, const char* m)
    {
        objectId = id;
        map = m;
        return true;
    }
};
int SMinigameStarts::objectId = -1;
std::string SMinigameStarts::map;

struct Interactive : ::testing::Test
{
    Interactive()
    {
        record.m_componentEnabled = true;
        record.m_script = kScript;
        record.m_minigameMap = "boards/b1.txt";
        level.SetPlayer(&player);
        CInteractiveComponent::s_startMinigame = &SMinigameStarts::Start;
        SMinigameStarts::objectId = -1;
    }
    ~Interactive() override { CInteractiveComponent::s_startMinigame = nullptr; }

    // Object 7 in the zone, with a model of three button nodes when `modelled`.
    CInteractiveComponent* Make(bool modelled)
    {
        if (modelled) {
            record.m_buttonNodeName = "button";
            record.m_pressedNodeName = "pressed";
            record.m_usedNodeName = "used";
            auto* root = new vantry::scene::CEmptySceneNode(-1);
            for (const char* name : {"button", "pressed", "used"}) {
                auto* n = new vantry::scene::CEmptySceneNode(-1);
                n->setName(name);
                root->addChild(n);
                n->drop();
            }
            object->SetSceneNode(root);  // the object takes the reference
        }
        auto* c = new CInteractiveComponent(object.get());
        c->SetTemplate(&record);
        object->AddComponent(c);
        EXPECT_TRUE(c->Load(nullptr));
        object->SetZone(&zone);
        c->Init();
        object->UpdateEvents(0);
        zone.UpdateEvents(0);
        return c;
    }

    CLevel level;
    CZone zone{1};
    CGameObject player{1};
    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(7);
    CComponentInteractive record;
};

} // namespace

TEST_F(Interactive, OneShotAndReusableObjects)
{
    struct SCase { bool reusable; int secondUse; bool shownAfterUse; };
    static const SCase cases[] = {{false, 0, false}, {true, 1, true}};
    for (const SCase& c : cases) {
        record.m_reusable = c.reusable;
        object = std::make_unique<CGameObject>(7);
        CInteractiveComponent* i = Make(false);
        EXPECT_TRUE(i->IsEnabled());
        i->ShowInteractInterface(true);
        EXPECT_TRUE(level.IsInteractButtonShown()) << c.reusable;
        i->ShowInteractInterface(false);
        object->OnEvent(25, nullptr);  // the player uses it
        EXPECT_EQ(1, Count()) << c.reusable;
        object->OnEvent(26, nullptr);  // and stops using it
        EXPECT_EQ(10, Count()) << c.reusable;
        object->OnEvent(25, nullptr);
        EXPECT_EQ(c.secondUse, Count()) << c.reusable;
        i->ShowInteractInterface(true);
        EXPECT_EQ(c.shownAfterUse, level.IsInteractButtonShown()) << c.reusable;
        EXPECT_EQ(c.reusable, i->IsUsable());
    }
}

// Power-ups the player uses in the level count toward the collector's achievement, earned at
// the end of the level once 28 were taken.
TEST_F(Interactive, TwentyEightPowerUpsTakenEarnTheirAchievementAtTheLevelsEnd)
{
    const int CollectorRow = 7;
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (int taken : {27, 28}) {
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        std::vector<std::unique_ptr<CGameObject>> powerUps;
        for (int i = 0; i < taken; ++i) {
            powerUps.push_back(std::make_unique<CGameObject>(100 + i, CInteractiveComponent::POWER_UP_TEMPLATE));
            auto* c = new CInteractiveComponent(powerUps.back().get());
            c->SetTemplate(&record);
            powerUps.back()->AddComponent(c);
            ASSERT_TRUE(c->Load(nullptr));
            c->Init();
            powerUps.back()->OnEvent(25, nullptr);  // the player uses it
        }
        EXPECT_EQ(taken, trophy.m_nPowerUpTaken);
        trophy.CheckEndLevelTrophy();
        EXPECT_EQ(taken >= 28, trophy.m_achievements[CollectorRow].done != 0) << taken;
    }
    CGameTrophy::Singleton = previous;
}

TEST_F(Interactive, MinigameResultForThisObjectOnly)
{
    record.m_minigame = true;
    CInteractiveComponent* i = Make(false);
    i->Activate();
    EXPECT_EQ(7, SMinigameStarts::objectId);
    EXPECT_EQ("boards/b1.txt", SMinigameStarts::map);
    EXPECT_EQ(1, Count());
    EXPECT_TRUE(i->IsUsable());  // a minigame object stays usable until it is won

    zone.raiseAsync(EvMinigame(true, 8));  // another object's game
    EXPECT_EQ(0, Count());
    zone.raiseAsync(EvMinigame(false, 7));
    EXPECT_EQ(1000, Count());
    EXPECT_TRUE(i->IsMinigameOpen());
    zone.raiseAsync(EvMinigame(true, 7));
    EXPECT_EQ(100, Count());
    EXPECT_FALSE(i->IsMinigameOpen());
    zone.raiseAsync(EvMinigame(true, 7));  // won already: the handler does not run again
    EXPECT_EQ(0, Count());

    // While the player is dead a minigame object does nothing at all.
    SMinigameStarts::objectId = -1;
    player.SetDead(true);
    i->Activate();
    EXPECT_EQ(-1, SMinigameStarts::objectId);
    EXPECT_EQ(0, Count());
}

TEST_F(Interactive, ModelledButtonTakesAPressAndAReleaseOnItself)
{
    CInteractiveComponent* i = Make(true);
    ASSERT_NE(nullptr, i->GetButtonNode());
    ASSERT_NE(nullptr, i->GetPressedNode());
    ASSERT_NE(nullptr, i->GetUsedNode());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());  // hidden until the player stands there
    i->ShowInteractInterface(true);
    EXPECT_TRUE(i->GetButtonNode()->isVisible());
    EXPECT_FALSE(level.IsInteractButtonShown());

    // Pressed on the button, released elsewhere: the button comes back, nothing happens.
    i->ProcessPickedTouch(i->GetButtonNode(), true, 3);
    EXPECT_EQ(3, i->GetTouchId());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
    EXPECT_TRUE(i->GetPressedNode()->isVisible());
    i->ProcessPickedTouch(i->GetPressedNode(), false, 4);  // another finger's release
    EXPECT_EQ(3, i->GetTouchId());
    i->ProcessPickedTouch(nullptr, false, 3);
    EXPECT_EQ(-1, i->GetTouchId());
    EXPECT_TRUE(i->GetButtonNode()->isVisible());
    EXPECT_EQ(0, Count());

    // A press outside the button does nothing; press and release on it use the object.
    i->ProcessPickedTouch(i->GetUsedNode(), true, 5);
    EXPECT_EQ(-1, i->GetTouchId());
    i->ProcessPickedTouch(i->GetButtonNode(), true, 5);
    i->ProcessPickedTouch(i->GetPressedNode(), false, 5);
    EXPECT_EQ(1, Count());
    EXPECT_TRUE(i->GetUsedNode()->isVisible());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
    // Used up: no button any more.
    i->ShowInteractInterface(true);
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
}

TEST_F(Interactive, CheckpointKeepsUseAndMinigameFlags)
{
    record.m_minigame = true;
    CInteractiveComponent* i = Make(false);
    zone.raiseAsync(EvMinigame(true, 7));
    CMemoryStream saved(64);
    i->SaveSave(&saved);
    SBytes expected;
    expected.i32(-1).b8(true).b8(false);  // no states-set, usable, minigame won
    ASSERT_EQ(expected.size(), saved.m_position);
    EXPECT_EQ(0, std::memcmp(expected.m_bytes.data(), saved.m_buffer, expected.size()));

    object = std::make_unique<CGameObject>(7);
    CInteractiveComponent* again = Make(false);
    EXPECT_TRUE(again->IsMinigameOpen());
    CMemoryStream in(expected.m_bytes.data(), static_cast<unsigned int>(expected.size()), false);
    again->SaveLoad(&in);
    EXPECT_FALSE(again->IsMinigameOpen());
    EXPECT_TRUE(again->IsUsable());
}

namespace {

// Record 108 typed from its table: base record, three flags, the chunk, six ids.
SBytes SpawnPointRecord(int id, bool levelStart, bool enabled, const std::string& script)
{
    SBytes b;
    b.i32(id).f32(1).f32(2).f32(3).f32(0).f32(0).f32(90).f32(1).f32(1).f32(1).b8(true);
    b.b8(levelStart).b8(false).b8(enabled).str(script);
    b.i32(11).i32(12).i32(13).i32(14).i32(15).i32(2);
    return b;
}

std::unique_ptr<CSpawnPointObject> MakeSpawnPoint(const SBytes& bytes)
{
    auto sp = std::make_unique<CSpawnPointObject>();
    CMemoryStream stream(bytes.m_bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_TRUE(sp->Create(&stream));
    EXPECT_EQ(bytes.size(), stream.m_position);
    return sp;
}

} // namespace

TEST(SpawnPoints, RecordStartPointEnabledFlagAndHandler)
{
    CSpawnPointObject::startPointSet = true;
    CLevel level;  // a new level chooses its own start point
    EXPECT_FALSE(CSpawnPointObject::startPointSet);
    CZone zone(1);
    auto first = MakeSpawnPoint(SpawnPointRecord(
        40, false, false, "spawned = 0 function Obj40_Default() spawned = spawned + 1 end "
                          "function Spawned() return spawned end"));
    auto second = MakeSpawnPoint(SpawnPointRecord(41, true, true, ""));
    EXPECT_EQ(40, first->GetID());
    EXPECT_EQ(108, first->GetTemplateID());
    EXPECT_EQ(vantry::core::vector3df(1, 2, 3), first->GetPosition());
    EXPECT_FALSE(first->IsLevelStartPoint());
    EXPECT_TRUE(second->IsLevelStartPoint());
    EXPECT_EQ(11, first->GetCarID());
    EXPECT_EQ(12, first->GetCarWPID());
    EXPECT_EQ(13, first->GetMachineGunID());
    EXPECT_EQ(14, first->GetBikeID());
    EXPECT_EQ(15, first->GetMechID());
    EXPECT_EQ(2, first->GetTeamID());

    // Through the base class, as the zone initialises its objects.
    static_cast<CGameObject*>(first.get())->Init(&zone);
    second->Init(&zone);
    EXPECT_TRUE(first->IsStartPoint());
    EXPECT_FALSE(second->IsStartPoint());
    EXPECT_EQ(40, level.GetStartSpawnPointId());
    EXPECT_EQ(40, level.GetCurrentSpawnPointId());
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_TRUE(second->IsEnabled());
    first->ReInit(&zone);
    EXPECT_FALSE(first->IsEnabled());

    first->SpawnedHere();
    second->SpawnedHere();  // no handler: nothing runs
    EXPECT_EQ(1, CLuaScriptManager::Singleton->CallFunction("Spawned", 0, nullptr));
}

TEST(SpawnPoints, ShortRecordIsRefused)
{
    CLevel level;
    SBytes b = SpawnPointRecord(40, false, true, "x = 1");
    b.m_bytes.resize(b.size() - 3);
    CSpawnPointObject sp;
    CMemoryStream stream(b.m_bytes.data(), static_cast<unsigned int>(b.size()), false);
    EXPECT_FALSE(sp.Create(&stream));
}

// Light props and effect objects: the breakable component's bodies and drift, and the effect
// component's particle systems from an effects library written by our writer (ending systems
// hand a pooled object back, skipped loading, the checkpoint flag).
namespace {

CContainerCapsule_ Body(float length, float radius, vector3df offset, const char* node = "",
                        vector3df rotation = vector3df(0, 0, 0))
{
    CContainerCapsule_ b;
    b.m_length = length;
    b.m_radius = radius;
    b.m_offset[0] = offset.X;
    b.m_offset[1] = offset.Y;
    b.m_offset[2] = offset.Z;
    b.m_rotation[0] = rotation.X;
    b.m_rotation[1] = rotation.Y;
    b.m_rotation[2] = rotation.Z;
    b.m_nodeName = node;
    return b;
}

void ExpectNear(const vector3df& expected, const vector3df& got, const char* what)
{
    EXPECT_NEAR(expected.X, got.X, 1e-4f) << what;
    EXPECT_NEAR(expected.Y, got.Y, 1e-4f) << what;
    EXPECT_NEAR(expected.Z, got.Z, 1e-4f) << what;
}

} // namespace

TEST(Breakable, BodiesOnTheObjectAndOnNamedNodes)
{
    CComponentBreakable record;
    record.m_bodies = {
        Body(0.0f, 1.5f, vector3df(0, 0, 2)),                               // sphere on the object
        Body(4.0f, 0.5f, vector3df(1, 0, 0), "", vector3df(90, 0, 0)),     // capsule, turned
        Body(2.0f, 0.25f, vector3df(0, 0, 0), "lid"),                       // capsule on a node
        Body(2.0f, 0.25f, vector3df(0, 0, 0), "missing"),                   // a name not found
    };
    CGameObject crate(3);
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* lid = new vantry::scene::CEmptySceneNode(-1);
    lid->setName("lid");
    lid->setPosition(vector3df(0, 0, 10));
    root->addChild(lid);
    lid->drop();
    crate.SetSceneNode(root);  // the object takes the reference
    crate.SetPosition(vector3df(100, 0, 0));
    root->setPosition(vector3df(100, 0, 0));
    auto* breakable = new CBreakableComponent(&crate);
    breakable->SetTemplate(&record);
    crate.AddComponent(breakable);
    ASSERT_TRUE(breakable->Load(nullptr));
    EXPECT_TRUE(crate.IsBreakable());
    breakable->Enable(false);
    breakable->Init();
    EXPECT_TRUE(breakable->IsEnabled());
    const auto& bodies = breakable->GetBodies();
    ASSERT_EQ(4u, bodies.size());

    EXPECT_EQ(CCollisionBody::SPHERE, bodies[0]->GetType());
    ExpectNear(vector3df(100, 0, 2), bodies[0]->GetCenter(), "sphere at its offset");
    EXPECT_EQ(1.5f, bodies[0]->GetRadius());
    // A capsule on the object runs from the origin along z, then is turned and moved.
    auto* turned = static_cast<CCollisionBodyCapsule*>(bodies[1]);
    EXPECT_EQ(CCollisionBody::CAPSULE, turned->GetType());
    EXPECT_NEAR(4.0f, turned->GetHeight(), 1e-4f);
    ExpectNear(vector3df(101, 0, 0), turned->GetCapsule().a, "turned capsule start");
    EXPECT_NEAR(0.0f, turned->GetCapsule().b.Z, 1e-4f);  // 90 degrees about x: off the z axis
    // On a node: centred on it.
    auto* onLid = static_cast<CCollisionBodyCapsule*>(bodies[2]);
    EXPECT_EQ(lid, onLid->GetParentNode());
    ExpectNear(vector3df(100, 0, 9), onLid->GetCapsule().a, "lid capsule start");
    ExpectNear(vector3df(100, 0, 11), onLid->GetCapsule().b, "lid capsule end");
    // A name that is not found: no parent, a zero-length segment.
    auto* lost = static_cast<CCollisionBodyCapsule*>(bodies[3]);
    EXPECT_EQ(nullptr, lost->GetParentNode());
    EXPECT_EQ(0.0f, lost->GetHeight());
    EXPECT_TRUE(bodies[0]->CheckCollisionWithRay(vector3df(90, 0, 2), vector3df(110, 0, 2)));
    EXPECT_FALSE(bodies[0]->CheckCollisionWithRay(vector3df(90, 0, 5), vector3df(110, 0, 5)));

    // A second Init builds nothing more; ReInit keeps the bodies and centres the lost capsule.
    breakable->Init();
    EXPECT_EQ(4u, breakable->GetBodies().size());
    record.m_bodies[3].m_radius = 0.75f;
    breakable->ReInit();
    EXPECT_EQ(4u, breakable->GetBodies().size());
    EXPECT_EQ(0.75f, lost->GetRadius());
    EXPECT_EQ(vector3df(0, 0, -1), lost->GetLocalA());
    EXPECT_EQ(vector3df(0, 0, 1), lost->GetLocalB());
}

// A restart re-initialises every object: a breakable's capsules get their segments again, and
// each stays where its record turned and moved it, on the object or on its node, so the bodies
// keep covering the parts of the crate that the player's movement tests.
TEST(Breakable, ARestartKeepsEachCapsuleWhereItsRecordPlacedIt)
{
    CComponentBreakable record;
    record.m_bodies = {
        Body(4.0f, 0.5f, vector3df(1, 0, 0), "", vector3df(90, 0, 0)),       // on the object
        Body(2.0f, 0.25f, vector3df(0, 3, 0), "lid", vector3df(0, 90, 0)),   // on a node
    };
    CGameObject crate(3);
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* lid = new vantry::scene::CEmptySceneNode(-1);
    lid->setName("lid");
    lid->setPosition(vector3df(0, 0, 10));
    root->addChild(lid);
    lid->drop();
    crate.SetSceneNode(root);
    crate.SetPosition(vector3df(100, 0, 0));
    root->setPosition(vector3df(100, 0, 0));
    auto* breakable = new CBreakableComponent(&crate);
    breakable->SetTemplate(&record);
    crate.AddComponent(breakable);
    ASSERT_TRUE(breakable->Load(nullptr));
    breakable->Init();
    const auto& bodies = breakable->GetBodies();
    ASSERT_EQ(2u, bodies.size());
    auto* onObject = static_cast<CCollisionBodyCapsule*>(bodies[0]);
    auto* onLid = static_cast<CCollisionBodyCapsule*>(bodies[1]);
    // Turned a quarter about x, the segment from the origin along z lies along +y; moved by x 1.
    ExpectNear(vector3df(101, 0, 0), onObject->GetCapsule().a, "object capsule start");
    ExpectNear(vector3df(101, 4, 0), onObject->GetCapsule().b, "object capsule end");
    // Turned a quarter about y, the centred segment lies along x; moved by y 3 on the lid.
    ExpectNear(vector3df(101, 3, 10), onLid->GetCapsule().a, "lid capsule start");
    ExpectNear(vector3df(99, 3, 10), onLid->GetCapsule().b, "lid capsule end");

    crate.ReInit(nullptr);
    breakable->Update(0);
    ExpectNear(vector3df(101, 0, 0), onObject->GetCapsule().a, "object capsule start after the restart");
    ExpectNear(vector3df(101, 4, 0), onObject->GetCapsule().b, "object capsule end after the restart");
    ExpectNear(vector3df(101, 3, 10), onLid->GetCapsule().a, "lid capsule start after the restart");
    ExpectNear(vector3df(99, 3, 10), onLid->GetCapsule().b, "lid capsule end after the restart");
}

TEST(Breakable, KnockedObjectDriftsUntilReset)
{
    CComponentBreakable record;
    record.m_bodies = {Body(0.0f, 1.0f, vector3df(0, 0, 0))};
    CGameObject barrel(4);
    auto* breakable = new CBreakableComponent(&barrel);
    breakable->SetTemplate(&record);
    barrel.AddComponent(breakable);
    ASSERT_TRUE(breakable->Load(nullptr));
    breakable->Init();
    breakable->m_velocity = vector3df(1, 0, 0);  // what the player writes
    breakable->Update(33);
    EXPECT_EQ(vector3df(33, 0, 0), barrel.GetPosition());
    ExpectNear(vector3df(33, 0, 0), breakable->GetBodies()[0]->GetCenter(), "body follows");
    breakable->Update(33);
    EXPECT_EQ(vector3df(66, 0, 0), barrel.GetPosition());
    breakable->ResetComponent();
    breakable->Update(33);
    EXPECT_EQ(vector3df(66, 0, 0), barrel.GetPosition());
}

namespace {

// A pool that records the objects handed back.
struct SPool : CGmObjPool
{
    void FreeElement(CGameObject* object) override { ++returned; (void)object; }
    int returned = 0;
};

// "burst": one system that lives 300 ms and emits nothing; "mixed": that one and one that
// never ends.
effectsfile::Bytes EffectsLibrary()
{
    effectsfile::SSystem ending;
    ending.sysMinLifeTime = ending.sysMaxLifeTime = 300;
    ending.emitter.minParticlesPerSecond = ending.emitter.maxParticlesPerSecond = 0;
    effectsfile::SSystem forever = ending;
    forever.sysMinLifeTime = forever.sysMaxLifeTime = -1;
    return effectsfile::WriteEffectsFile({{"burst", {ending}}, {"mixed", {ending, forever}}});
}

struct Effects : ::testing::Test
{
    Effects()
    {
        const effectsfile::Bytes bytes = EffectsLibrary();
        EXPECT_EQ(0, library.Deserialize(bytes.data(), bytes.size()));
        object->m_pool = &pool;
        object->m_inUse = true;
    }

    CEffectComponent* Make(const char* name, bool autoStart, bool skipLoad = false)
    {
        record.m_effectName = name;
        record.m_autoStart = autoStart;
        record.m_skipLoad = skipLoad;
        auto* e = new CEffectComponent(object.get());
        e->SetTemplate(&record);
        object->AddComponent(e);
        EXPECT_TRUE(e->Load(nullptr));
        e->Init();
        return e;
    }

    // Runs every system for `ms` after a first step.
    static void Run(CEffectComponent* e, unsigned int ms)
    {
        for (CFpsParticleSystemSceneNode* s : e->GetSystems()) {
            s->onAnimate(1);
            s->onAnimate(1 + ms);
        }
    }

    CEffectsManager library;
    SPool pool;
    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(5);
    CComponentBuiltinEffect record;
};

} // namespace

TEST_F(Effects, EndedSystemsHandTheObjectBackAndOneRunningKeepsIt)
{
    struct SCase { const char* effect; std::size_t systems; int returned; };
    static const SCase cases[] = {{"burst", 1, 1}, {"mixed", 2, 0}};
    for (const SCase& c : cases) {
        object = std::make_unique<CGameObject>(5);
        object->m_pool = &pool;
        object->m_inUse = true;
        pool.returned = 0;
        CEffectComponent* e = Make(c.effect, true);
        ASSERT_EQ(c.systems, e->GetSystems().size()) << c.effect;
        ASSERT_NE(nullptr, object->GetSceneNode()) << "an empty node carries the systems";
        EXPECT_EQ(object->GetSceneNode(), e->GetSystems()[0]->getParent());
        EXPECT_TRUE(e->GetSystems()[0]->isVisible());
        e->Update(33);
        EXPECT_EQ(0, pool.returned) << c.effect;
        Run(e, 400);
        e->Update(33);
        EXPECT_EQ(c.returned, pool.returned) << c.effect;
    }
}

TEST_F(Effects, MissingOrSkippedEffectHasNoSystems)
{
    vantry::test::CCapturingLogger logged;
    CEffectComponent* missing = Make("smoke", true);
    EXPECT_NE(std::string::npos,
              logged.text().find("CEffectComponent cannot load effect 'smoke'!!!"));
    EXPECT_TRUE(missing->GetSystems().empty());
    EXPECT_FALSE(missing->IsAlive());
    missing->Update(33);
    EXPECT_EQ(1, pool.returned);  // invalidated on its first update

    object = std::make_unique<CGameObject>(6);
    CEffectComponent* skipped = Make("burst", true, true);
    EXPECT_TRUE(skipped->GetSystems().empty());
    EXPECT_EQ(nullptr, object->GetSceneNode());
}

TEST_F(Effects, CheckpointRestartsARunningEffectOnlyOnAnEnabledObject)
{
    CEffectComponent* e = Make("burst", false);
    ASSERT_EQ(1u, e->GetSystems().size());
    EXPECT_FALSE(e->GetSystems()[0]->isVisible());  // not started by itself
    CMemoryStream running(8);
    e->SaveSave(&running);
    e->SetVisible(true);
    Run(e, 400);  // ends
    CMemoryStream ended(8);
    e->SaveSave(&ended);
    EXPECT_EQ(1, running.m_buffer[0]);
    EXPECT_EQ(0, ended.m_buffer[0]);

    struct SCase { CMemoryStream* save; bool enabled; bool visible; bool alive; };
    // Saved running but loaded on a disabled object, saved ended, then saved running.
    const SCase cases[] = {{&running, false, false, false}, {&ended, true, false, false}, {&running, true, true, true}};
    for (const SCase& c : cases) {
        object->Enable(c.enabled);
        c.save->m_position = 0;
        e->SaveLoad(c.save);
        EXPECT_EQ(c.visible, e->GetSystems()[0]->isVisible()) << c.enabled;
        EXPECT_EQ(c.alive, e->IsAlive()) << c.enabled;
    }
}

TEST_F(Effects, ARenamedEffectIsBuiltByTheNextFirstInit)
{
    CEffectComponent* e = Make("burst", true);
    ASSERT_EQ(1u, e->GetSystems().size());
    e->SetEffectName("mixed");
    e->Init();
    EXPECT_EQ(1u, e->GetSystems().size()) << "an initialised effect keeps its systems";
    e->ClearInitializedMark();
    e->Init();
    EXPECT_EQ("mixed", e->GetEffectName());
    EXPECT_EQ(2u, e->GetSystems().size()) << "the renamed effect replaces the old systems";

    e->SetEffectName(nullptr);
    EXPECT_EQ("", e->GetEffectName());
}

// The trigger component running real Lua handlers: enter, exit, staying in or out, crossing a
// thin volume within one frame, run counts, the cylinder volume and the box test itself.
namespace {

// Handlers append one digit each to `log`: 1 enter, 2 exit, 3 while in, 4 while out.
const char* const kTriggerScript =
    "log = 0\n"
    "function Obj500_OnEnter() log = log * 10 + 1 end\n"
    "function Obj500_OnExit() log = log * 10 + 2 end\n"
    "function Obj500_WhileIn() log = log * 10 + 3 end\n"
    "function Obj500_WhileOut() log = log * 10 + 4 end\n"
    "function Log() local v = log log = 0 return v end\n";

struct Triggers : ::testing::Test
{
    Triggers()
    {
        level.SetPlayer(&player);
        player.SetPosition(vector3df(-10, 0, 0));
        player.ResetOldPosition();
        record.m_objectId = 500;
        record.m_position[0] = record.m_position[1] = record.m_position[2] = 0.0f;
        record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
        record.m_startEnabled = true;
        record.m_script = kTriggerScript;
        record.m_targetId = -1;
    }

    // A trigger object with a box (width, depth, height) or a cylinder (radius, height).
    std::unique_ptr<CGameObject> MakeTrigger(bool box, float a, float b, float c = 0.0f)
    {
        std::unique_ptr<CGameObject> o(new CGameObject());
        if (box) {
            auto* shape = new CBoxNodeComponent(o.get());
            shape->m_record.m_size[0] = a;
            shape->m_record.m_size[1] = b;
            shape->m_record.m_size[2] = c;
            o->AddComponent(shape);
        } else {
            auto* shape = new CCylinderNodeComponent(o.get());
            shape->m_record.m_radius = a;
            shape->m_record.m_height = b;
            o->AddComponent(shape);
        }
        trigger = new CTriggerComponent(o.get());
        trigger->SetTemplate(&record);
        o->AddComponent(trigger);
        EXPECT_TRUE(trigger->Load(nullptr));
        o->Init(nullptr);
        return o;
    }

    int Step(const vector3df& to)
    {
        player.SetPosition(to);
        trigger->Update(33);
        const int log = CLuaScriptManager::Singleton->CallFunction("Log", 0, nullptr);
        player.ResetOldPosition();
        return log;
    }

    CLevel level;
    CGameObject player{1};
    CComponentTrigger record;
    CTriggerComponent* trigger = nullptr;
};

} // namespace

TEST_F(Triggers, EnterStayExitAndCrossingInOneFrame)
{
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(500, o->GetID());
    ASSERT_NE(nullptr, trigger->GetShape());
    EXPECT_EQ(4, Step(vector3df(-10, 0, 0)));   // outside, standing still
    EXPECT_EQ(1, Step(vector3df(0, 0, 1)));     // in
    EXPECT_EQ(3, Step(vector3df(0.5f, 0, 1)));  // staying in
    EXPECT_EQ(2, Step(vector3df(5, 0, 1)));     // out
    EXPECT_EQ(12, Step(vector3df(-5, 0, 1)));   // through the box within one frame
    EXPECT_EQ(4, Step(vector3df(-5, 0, 50)));   // past it, above
}

TEST_F(Triggers, RunCountDisablesTheObjectAtItsLastRun)
{
    record.m_runCount = 2;
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(4, Step(vector3df(-10, 0, 0)));
    EXPECT_TRUE(o->IsEnabled());
    EXPECT_EQ(1, Step(vector3df(0, 0, 1)));
    EXPECT_FALSE(o->IsEnabled());
    EXPECT_EQ(0, trigger->GetRunsLeft());
    trigger->ResetRunCount();
    EXPECT_EQ(2, trigger->GetRunsLeft());
}

TEST_F(Triggers, MissingHandlersUseNoRunAndCylinderVolumes)
{
    record.m_script = "log = 0 function Obj500_OnEnter() log = log * 10 + 1 end\n"
                      "function Log() local v = log log = 0 return v end";
    record.m_runCount = 1;
    auto o = MakeTrigger(false, 3.0f, 4.0f);
    EXPECT_EQ(0, Step(vector3df(10, 0, 0)));   // no while-out handler: nothing, no run used
    EXPECT_TRUE(o->IsEnabled());
    EXPECT_EQ(0, Step(vector3df(0, 3.5f, 5)));  // above the top
    EXPECT_EQ(1, Step(vector3df(0, 2.9f, 1)));  // inside the radius
    EXPECT_FALSE(o->IsEnabled());
}

TEST_F(Triggers, AScriptThatIsNotLuaLeavesTheTriggerInert)
{
    record.m_script = "this is not Lua";
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    trigger->Update(33);
    player.SetPosition(vector3df(0, 0, 1));
    trigger->Update(33);  // no handler exists
    EXPECT_TRUE(o->IsEnabled());
}

TEST(TriggerShapes, BoxSlabTestOnSegments)
{
    const CTriggerShapeAABB box(vector3df(0, 0, 0), vector3df(1, 1, 1));
    struct SCase
    {
        vector3df a, b;
        bool hit;
    };
    const SCase cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},   // a point inside
        {{2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, false},         // a point outside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},         // through along x
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, false},              // beside it, not moving along y
        {{-1, -1, 0.5f}, {0.5f, 0.5f, 0.5f}, true},        // ending inside
        {{2, 2, 0.5f}, {3, 0, 0.5f}, false},               // diagonal past the corner
        {{1, 1, 1}, {2, 2, 2}, true},                      // touching the corner
    };
    for (const SCase& c : cases) {
        Capsule capsule;
        capsule.a = c.a;
        capsule.b = c.b;
        capsule.radius = 5.0f;  // ignored by the box
        EXPECT_EQ(c.hit, box.IntersectWith(capsule)) << c.a.X << "," << c.a.Y << " -> " << c.b.X << "," << c.b.Y;
    }
}

// The sound emitter component over the real sound manager in stepped mode: the player's range
// (d² <= r² counts as inside), leaving and returning, death and deactivation, and paralysis
// only for its own object and only when the record asks for it.
namespace {

class SoundEmitter : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        Start({soundtest::Effect("hum.wav", 1000)});
        level.SetPlayer(&player);
        record.m_sounds = {"hum.wav"};
        record.m_range = 10.0f;
        record.m_loop = true;
        record.m_pauseOnParalyze = true;
        emitterObject.SetPosition(vector3df(10, 0, 0));
        emitter = new CSoundEmitterComponent(&emitterObject);
        emitter->SetTemplate(&record);
        emitterObject.AddComponent(emitter);
        ASSERT_TRUE(emitter->Load(nullptr));
        emitter->Init();
        bus.UpdateEvents(0);  // the paralysis subscriptions
    }
    void TearDown() override
    {
        emitterObject.ResetObject();
        soundtest::SoundManagerTest::TearDown();
    }

    // The player steps to x; one update of the component and one of the sound engine.
    void Step(float x)
    {
        player.SetPosition(vector3df(x, 0, 0));
        emitter->Update(33);
        Run(1);
    }
    bool Playing() { return emitter->HasEmitter() && EmitterPlays(emitter->GetEmitterHandle()); }

    GlobalEventManager bus;
    CLevel level;
    CGameObject player{1};
    CGameObject emitterObject{2};
    CComponentSoundEmitter record;
    CSoundEmitterComponent* emitter = nullptr;
};

} // namespace

TEST_F(SoundEmitter, StartsInRangeStopsOutsideAndStartsAfreshOnReturn)
{
    ASSERT_NE(nullptr, emitter->m_soundId);
    Step(-1.0f);  // 11 away
    EXPECT_LT(emitter->m_soundEmitterId, 0);
    Step(0.0f);  // exactly at the range
    EXPECT_TRUE(Playing());
    EXPECT_FALSE(emitter->m_canStart);
    const long long first = emitter->GetEmitterHandle();
    Step(-0.01f);
    EXPECT_LT(emitter->m_soundEmitterId, 0);
    EXPECT_FALSE(EmitterPlays(first));
    EXPECT_TRUE(emitter->m_canStart);
    Step(5.0f);
    EXPECT_TRUE(Playing());
}

TEST_F(SoundEmitter, DeathAndDeactivationStopItUntilTheObjectIsActivatedAgain)
{
    struct SCase { const char* what; bool death; };
    for (const SCase& c : {SCase{"death", true}, SCase{"deactivation", false}}) {
        Step(5.0f);
        const long long running = emitter->GetEmitterHandle();
        ASSERT_TRUE(Playing()) << c.what;
        if (c.death)
            emitterObject.OnEvent(CGameObject::EVENT_DIED, nullptr);
        else
            emitter->OnObjDeactivate();
        Run(1);
        EXPECT_FALSE(EmitterPlays(running)) << c.what;
        Step(5.0f);  // in range, but not allowed to start
        EXPECT_LT(emitter->m_soundEmitterId, 0) << c.what;
        emitter->OnObjActivate();
        Step(5.0f);
        EXPECT_TRUE(Playing()) << c.what;
        Step(50.0f);  // leaves: ready for the next case
    }
}

TEST_F(SoundEmitter, ParalysisPausesOnlyItsOwnObjectsSoundWhenTheRecordAsks)
{
    Step(5.0f);
    const long long id = emitter->GetEmitterHandle();
    ASSERT_TRUE(Playing());
    bus.raiseAsync(EvParalyze(3));  // another object
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));
    bus.raiseAsync(EvParalyze(2));
    Run(1);
    EXPECT_FALSE(EmitterPlays(id));
    bus.raiseAsync(EvUnParalyze(2));
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));

    record.m_pauseOnParalyze = false;
    bus.raiseAsync(EvParalyze(2));
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));
}

struct SHandleCase
{
    long long handle;
    int32_t low;
    int32_t high;
};
static const SHandleCase HandleCases[] = {
    {-1, -1, -1},                                  // the engine's "no emitter"
    {0, 0, 0},
    {7, 7, 0},
    {0x0000000500000007LL, 7, 5},
    {0x0000000180000000LL, INT32_MIN, 1},          // low word with its top bit set
    {0x7FFFFFFFFFFFFFFFLL, -1, INT32_MAX},
    {static_cast<long long>(0x8000000000000001ULL), 1, INT32_MIN},
};

TEST(SoundEmitterHandle, SplitsIntoTwoWordsAndJoinsBack)
{
    for (const SHandleCase& c : HandleCases) {
        int32_t low = 0, high = 0;
        CSoundEmitterComponent::SplitHandle(c.handle, low, high);
        EXPECT_EQ(c.low, low) << c.handle;
        EXPECT_EQ(c.high, high) << c.handle;
        EXPECT_EQ(c.handle, CSoundEmitterComponent::JoinHandle(low, high)) << c.handle;
    }
}
