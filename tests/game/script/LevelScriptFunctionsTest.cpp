// The bridge's argument rules and the control, level and environment functions, called from
// real scripts on a level with zones, objects and an AI controller.
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/player/PlayerComponent.h"
#include "engine/scene/CCameraSceneNode.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "ScriptFixture.h"

#include "game/ai/CAIController.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/level/ILevelInterface.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/script/ScriptBridge.h"

#include <string>
#include <vector>

namespace {

// Hands its first argument back through each conversion (the integer as its decimal text).
int Probe(lua_State* L)
{
    // All four conversions read argument 1, so one call shows how each of them treats the same Lua
    // value. The four results are pushed in the order the calling script assigns them: i, n, b, t.
    const int i = ScriptArgInt(L, 1);
    const float n = ScriptArgNumber(L, 1);
    const bool b = ScriptArgBool(L, 1);
    const std::string t = ScriptArgText(L, 1);
    // The integer travels as text so that every digit survives. Numbers turned into text here keep
    // about seven digits, as 1.677722e+07 in the table below shows, and 2147483647 could not be
    // compared exactly that way.
    lua_pushstring(L, std::to_string(i).c_str());
    lua_pushnumber(L, n);
    lua_pushboolean(L, b);
    lua_pushstring(L, t.c_str());
    // Lua takes this many values from the top of the stack as results, so the count must match the
    // four pushes above.
    return 4;
}

// The expected results are all text because the test reads the Lua globals back as text and
// compares strings.
struct SConversionCase
{
    const char* argument;  // Lua expression; empty for no argument
    const char* asInt;
    const char* asNumber;
    const char* asBool;
    const char* asText;
};
// Integers drop the fraction toward zero (-3.9 gives -3), stop at the int limits (1e30 gives
// 2147483647), and NaN gives the lowest int. Only nil, false and a missing argument are false, so
// 0 and {} are true. Booleans and tables have no text and read as an empty string. 16777217 is
// 2^24 + 1, which a float cannot hold, so it comes back as 16777216.
const SConversionCase ConversionCases[] = {
    {"3.9", "3", "3.9", "true", "3.9"},
    {"-3.9", "-3", "-3.9", "true", "-3.9"},
    {"'12'", "12", "12", "true", "12"},
    {"' 7.5 '", "7", "7.5", "true", " 7.5 "},
    {"'abc'", "0", "0", "true", "abc"},
    {"nil", "0", "0", "false", ""},
    {"", "0", "0", "false", ""},
    {"false", "0", "0", "false", ""},
    {"true", "0", "0", "true", ""},
    {"0", "0", "0", "true", "0"},
    {"{}", "0", "0", "true", ""},
    {"16777217", "16777216", "1.677722e+07", "true", "1.677722e+07"},
    {"1e30", "2147483647", "1e+30", "true", "1e+30"},
    {"-1e30", "-2147483648", "-1e+30", "true", "-1e+30"},
    {"0/0", "-2147483648", "nan", "true", "nan"},
};

TEST_F(ScriptFixture, ArgumentConversions)
{
    // The chunks below call Probe as a global, so it has to be registered before the first of them
    // runs.
    manager.RegisterCFunction("Probe", &Probe);
    for (const SConversionCase& c : ConversionCases) {
        // An empty argument makes the call Probe(), which tests a missing argument rather than
        // nil. NaN may print with or without a sign, so both forms are folded to "nan" before
        // comparing. gsub also returns a match count; in "n, b = ..." it is cut off because the
        // call is not last in the list, otherwise b would receive it.
        ASSERT_EQ(0, Run(std::string("i, n, b, t = Probe(") + c.argument + ")\n"
                         "n, b = tostring(n):gsub('^%-?nan$', 'nan'), tostring(b)\n"
                         "t = t:gsub('^%-?nan$', 'nan')"))
            << c.argument;
        EXPECT_EQ(c.asInt, Text("i")) << c.argument;
        EXPECT_EQ(c.asNumber, Text("n")) << c.argument;
        EXPECT_EQ(c.asBool, Text("b")) << c.argument;
        EXPECT_EQ(c.asText, Text("t")) << c.argument;
    }
}

TEST_F(ScriptFixture, EveryControlLevelAndEnvironmentNameIsAFunction)
{
    int count = 0;
    const SScriptFunction* functions = GetLevelScriptFunctions(&count);
    // An assertion, because the loop below indexes Names by this count and a larger one would read
    // past the array. A new script function needs this number and the list changed together, at
    // the same position.
    ASSERT_EQ(37, count);
    static const char* const Names[] = {
        "Wait", "WaitForEvent", "WaitForEnemiesDead", "WaitForMultipleEvents", "SendEvent", "SetState",
        "EndLevel", "StartEndLevelEffect", "SaveGame", "LoadLevelSections", "SetLevelObjective",
        "StartTimer", "StartBulletTime", "StartFadeIn", "StartFadeOut", "StopPostEffects",
        "GetTextFromStringName", "AchievementDoneByTitle", "AchievementFailByTitle", "SetSkybox",
        "SetFogColor", "SetFogDistance", "ResetFog", "SetLODLevelDist", "SetZFar", "SetZNear",
        "SetTerrainType", "EnablePortal", "DisablePortal", "SetSensitivity", "ResetSensitivity",
        "SetControlSensitivity", "GetControlSensitivity", "GetNoEnemies", "GetNoOldAliens",
        "GetNoTurrets", "IsLowDevice"};
    for (int i = 0; i < count; ++i)
        EXPECT_STREQ(Names[i], functions[i].name);
    // The loop above checks only the table of functions. This one checks that each name really
    // reached the fixture's Lua state as a C function, and pops each value so the Lua stack does
    // not grow.
    for (const char* name : Names) {
        PushGlobal(name);
        EXPECT_EQ(LUA_TFUNCTION, lua_type(L(), -1)) << name;
        EXPECT_TRUE(lua_iscfunction(L(), -1)) << name;
        lua_pop(L(), 1);
    }
}

// A level with an active zone holding objects 5 (a spawner), 6 (with states) and 8, an
// inactive zone holding object 20, portal 3, and an AI controller.
struct LevelScripts : ScriptFixture
{
    LevelScripts()
    {
        CZonesManager* zm = level.GetZonesManager();
        active = zm->AddZone(std::make_unique<CZone>(1));
        // Set by hand to make zone 1 active. Zone 2 is left as created, which is what lets the
        // tests tell lookups in active zones from lookups in all zones.
        active->m_activeCount = 1;
        CZone* idle = zm->AddZone(std::make_unique<CZone>(2));
        active->AddObject(&spawner);
        active->AddObject(&stateful);
        active->AddObject(&receiver);
        idle->AddObject(&distant);
        zm->UpdateAddRemoveLists();  // listed, as after the level's next frame
        // The component is moved into its object, so the pointer kept here is only borrowed. The
        // same holds for the other components, the zones and the portal.
        spawnManager = static_cast<CSpawnManager*>(spawner.AddComponent(std::make_unique<CSpawnManager>(&spawner)));
        states = static_cast<CStatesSetComponent*>(
            stateful.AddComponent(std::make_unique<CStatesSetComponent>(&stateful)));
        // The record is complete before the component gets its address, and it is a member of the
        // fixture so that it outlives this constructor. The order fixes the indices: "Closed" is
        // state 0 and "Open" is state 1.
        stateRecord.m_states.resize(2);
        stateRecord.m_states[0].m_name = "Closed";
        stateRecord.m_states[1].m_name = "Open";
        states->SetTemplate(&stateRecord);
        states->Load(nullptr);
        // Both recorders write to the same log, so a test can compare the order of events across
        // the two objects.
        receiver.AddComponent(std::make_unique<SRecorder>(&receiver, &received));
        distant.AddComponent(std::make_unique<SRecorder>(&distant, &received));
        portal = zm->AddPortal(std::make_unique<CZonePortal>(3));
    }

    // Records the named events its object receives, values as text.
    struct SRecorder : IComponent
    {
        SRecorder(CGameObject* owner, std::vector<std::string>* log) : IComponent(120, owner), log(log)
        {
            owner->AddListener(this);  // named events reach the object's listeners
        }
        // Writes one line per event: the object's id, a colon, the name, then each value after a
        // space. Text is put in quotes, a byte gets a "b" before its number and other kinds show
        // the bare number, as in "8:activate 3 'door' b1 b1 b0". Tests compare these strings
        // exactly, so a change of format changes their expectations too.
        void OnScriptEvent(const IC_Event_Script_Event& e) override
        {
            std::string s = std::to_string(m_owner->GetID()) + ":" + e.name;
            for (const SScriptEventValue& v : e.values)
                s += v.kind == SScriptEventValue::Text ? " '" + std::string(v.text) + "'"
                                                       : (v.kind == SScriptEventValue::Byte ? " b" : " ") +
                                                             std::to_string(v.number);
            log->push_back(s);
        }
        // Borrowed from the fixture, which reads the same vector as received.
        std::vector<std::string>* log;
    };

    CZone* active = nullptr;
    // The numbers are the object ids that the scripts use, as in SendEvent(8, ...) or
    // WaitForEvent('SpawnEnd_5').
    CGameObject spawner{5}, stateful{6}, receiver{8}, distant{20};
    CSpawnManager* spawnManager = nullptr;
    CStatesSetComponent* states = nullptr;
    CComponentStateSet stateRecord;
    CZonePortal* portal = nullptr;
    std::vector<std::string> received;
};

TEST_F(LevelScripts, AllEnemiesDeadReturnsAtOnceOrWaitsForTheLastEnemy)
{
    // step counts how often a run got past its wait, so an unchanged value means the script is
    // still suspended.
    Define("function A() WaitForEvent('AllEnemiesDead') step = (step or 0) + 1 end");
    Start("A");
    EXPECT_EQ(1, Int("step"));   // no enemy registered
    CAIController* ai = level.GetAIController();
    CGameObject enemy(50);
    ai->RegisterEnemy(&enemy);
    Start("A");
    // A bus update without any death must not wake the second run, so step stays at 1 from the
    // first.
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("step"));
    ai->UnregisterEnemy(&enemy);   // the controller's notice arrives at the next bus update
    bus.UpdateEvents(0);
    EXPECT_EQ(2, Int("step"));
}

TEST_F(LevelScripts, SpawnEndOfAnEndedSpawnerReturnsAtOnce)
{
    // The number after the underscore picks the spawner. r shows how the wait ended: it holds the
    // event's name after a real wait and nil when the call returned at once.
    Define("function S() r = WaitForEvent('SpawnEnd_5') step = 1 end\n"
           "function Missing() r = WaitForEvent('SpawnEnd_7') step = 2 end");
    Start("S");
    EXPECT_EQ("nil", Text("step"));   // spawner 5 has not ended
    spawnManager->SetEnded();          // raises its spawn end
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("step"));
    EXPECT_EQ("SpawnEnd", Text("r"));
    // Clears what the first run left behind; otherwise the checks below could pass on old values.
    Define("r, step = nil, nil");
    Start("S");                        // ended already: no wait
    EXPECT_EQ(1, Int("step"));
    EXPECT_EQ("nil", Text("r"));
    // The run finished without suspending, so it holds no slot.
    EXPECT_EQ(0, BusySlots());

    Start("Missing");                  // no object 7: waits for a spawn end of id 7
    bus.UpdateEvents(0);
    Raise(EvObjectId::SPAWN_END, 7);
    EXPECT_EQ(2, Int("step"));
}

TEST_F(LevelScripts, LoadLevelSectionsRequestsOnlyMissingSections)
{
    // Section n is bit n - 1 of the masks, so sections 2 and 3 request 0x2 | 0x4 = 0x6, and 32 and
    // 1 request 0x80000001. Loaded sections are not taken out one by one: "32, 1" still requests 1
    // although it is loaded, while a list whose sections are all loaded requests nothing. A number
    // above 32 is skipped and the list goes on, but 0 or -1 ends it.
    struct SSectionCase { const char* args; std::uint32_t loaded; std::uint32_t requested; };
    static const SSectionCase Cases[] = {
        {"2, 3, 0, 4", 1, 0x6},           // the 0 ends the list
        {"2, 3", 0x7, 0},                 // both loaded: nothing happens
        {"32, 1", 1, 0x80000001u},
        {"33, 40, 2", 1, 0x2},            // no section above 32
        {"", 1, 0}, {"-1, 2", 1, 0},
    };
    for (const SSectionCase& c : Cases) {
        // Both masks are set anew for each case, so no bits carry over from the one before.
        level.m_loadedSections = c.loaded;
        level.m_requestedSections = 0;
        Define(std::string("LoadLevelSections(") + c.args + ")");
        EXPECT_EQ(c.requested, level.m_requestedSections) << c.args;
    }
}

TEST_F(LevelScripts, EnvironmentSettings)
{
    level.m_skyBoxIds = {100, 200};
    level.m_lodRadius = 5.0f;
    // The driver flag is static and outlives this test, so its value is kept here and put back
    // after the last call that depends on it.
    const bool savedGLES2 = Platform::s_isOpenGLES2;
    Platform::s_isOpenGLES2 = true;
    // Several calls here must change nothing: skybox 999 is not in the level's list, LOD levels 0,
    // 10 and -3e9 are out of range, and there is no portal 4.
    Define("SetFogColor(255, 0, 0) SetFogDistance(10, 500.7) SetSkybox(200) SetSkybox(999)\n"
           "SetLODLevelDist(1, 50) SetLODLevelDist(0, 70) SetLODLevelDist(10, 70) SetLODLevelDist(-3e9, 70)\n"
           "SetZFar(1234.5) SetZNear(1) SetSensitivity(0.25) StartTimer(90)\n"
           "DisablePortal(3) DisablePortal(4)");
    EXPECT_EQ(255, level.m_fogColor.r);
    EXPECT_EQ(0, level.m_fogColor.g);
    // The script gives only three components, and the colour still ends up opaque.
    EXPECT_EQ(255, level.m_fogColor.a);
    EXPECT_EQ(10.0f, level.m_fogNear);
    // Fog distances lose their fraction: 500.7 becomes 500.
    EXPECT_EQ(500.0f, level.m_fogFar);
    // The level keeps the index in m_skyBoxIds, not the id: 200 stands at index 1.
    EXPECT_EQ(1, level.m_currentSkyBox);
    // The table holds squared distances, widened by the LOD radius of 5 on both sides of the given
    // 50: entry 1 is (50 - 5)^2 and entry 10 is (50 + 5)^2.
    EXPECT_FLOAT_EQ(45.0f * 45.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(55.0f * 55.0f, level.m_lodTable[10]);
    // The other drivers halve the distance first.
    Platform::s_isOpenGLES2 = false;
    Define("SetLODLevelDist(1, 50)");
    Platform::s_isOpenGLES2 = savedGLES2;
    // 50 is halved to 25 before the radius is applied, which gives 25 - 5 = 20 and 25 + 5 = 30,
    // both squared.
    EXPECT_FLOAT_EQ(20.0f * 20.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(30.0f * 30.0f, level.m_lodTable[10]);
    EXPECT_EQ(1234.5f, CGameCamera::ZFAR);
    EXPECT_EQ(0.25f, level.m_scriptLookSensitivity);
    EXPECT_FALSE(portal->m_enabled);
    Define("EnablePortal(3) ResetSensitivity()");
    EXPECT_TRUE(portal->m_enabled);
    EXPECT_EQ(1.0f, level.m_scriptLookSensitivity);

    ILevelInterface onFoot;
    level.m_currentInterface = &onFoot;
    Define("StartTimer(90)");
    EXPECT_EQ(90.0f, ILevelInterface::m_iTimer);
}

// The far plane reaches the camera the level's scene draws with; without one only the shared
// value changes.
TEST_F(ScriptFixture, ZFarReachesTheLevelSceneCamera)
{
    // Runs before the level has a scene manager, so only the shared value can take the new
    // distance.
    Define("SetZFar(800)");
    EXPECT_EQ(800.0f, CGameCamera::ZFAR);
    vantry::test::SGameScene scene;
    auto* camera = new vantry::scene::CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 1}, false);
    scene.Manager->getRootSceneNode()->addChild(camera);
    // Gives up the reference from creating the node. The root node holds its own since addChild,
    // so the pointer stays usable while the scene exists.
    camera->drop();
    scene.Manager->setActiveCamera(camera);
    level.SetSceneManager(scene.Manager);
    Define("SetZFar(2500)");
    EXPECT_EQ(2500.0f, camera->getFarValue());
    EXPECT_EQ(2500.0f, CGameCamera::ZFAR);
    // The scene is a local and is destroyed before the fixture's level, so the level must let go
    // of its manager first.
    level.SetSceneManager(nullptr);
}

TEST_F(LevelScripts, TerrainNamesIgnoreCase)
{
    // An unknown name and a missing argument both select terrain 0.
    struct STerrainCase { const char* call; int terrain; };
    static const STerrainCase Cases[] = {
        {"SetTerrainType('sand')", 3}, {"SetTerrainType('GRASS')", 1}, {"SetTerrainType('Water')", 6},
        {"SetTerrainType('lava')", 0}, {"SetTerrainType()", 0},        {"SetTerrainType('Snow')", 4},
    };
    for (const STerrainCase& c : Cases) {
        // No case expects -1, so a call that sets nothing fails the check, even where terrain 0 is
        // expected.
        level.m_currentTerrain = -1;
        Define(c.call);
        EXPECT_EQ(c.terrain, level.m_currentTerrain) << c.call;
    }
}

TEST_F(LevelScripts, FadeOutDarkensOverOneSecondAndStays)
{
    // Opacity grows with the elapsed share of the 1000 ms: after 500 ms it is 255 * 500 / 1000 =
    // 127.5, cut to 127. Once the end is reached, further time leaves it at 255.
    Define("StartFadeOut(1000, 0)");
    EXPECT_EQ(0, level.GetFadeOpacity());
    level.Update(500);
    EXPECT_EQ(127, level.GetFadeOpacity());
    level.Update(500);
    EXPECT_EQ(255, level.GetFadeOpacity());
    level.Update(5000);
    EXPECT_EQ(255, level.GetFadeOpacity());
    EXPECT_EQ(0u, level.m_fadeColor);
    Define("StartFadeIn(0, 0xFF0000)");   // no length: nothing to divide, the fade is over
    EXPECT_EQ(0, level.GetFadeOpacity());
    // The colour is stored even though a fade without length ends at once.
    EXPECT_EQ(0xFF0000u, level.m_fadeColor);
}

TEST_F(LevelScripts, SendEventCarriesTaggedValuesToTheObject)
{
    // Numbers lose their fraction (3.7 arrives as 3) and booleans arrive as bytes. A table that
    // follows other values arrives as byte 1, but as the only value it arrives as the number 0. No
    // object has id 404, so that call leaves no line in the log.
    Define("SendEvent(8, 'activate', 3.7, 'door', true, {}, false)\n"
           "SendEvent(20, 'targetable', 'disable')\n"   // inactive zone: found in all zones
           "SendEvent(404, 'nothing')\n"
           "SendEvent(8, 'odd', {})");
    EXPECT_EQ((std::vector<std::string>{"8:activate 3 'door' b1 b1 b0", "20:targetable 'disable'", "8:odd 0"}),
              received);
}

TEST_F(LevelScripts, SetStateNeedsTwoArgumentsAndAnActiveObject)
{
    // Neither call may change object 6: the first names no state, and the second is meant for
    // object 20 in the inactive zone.
    Define("SetState(6) SetState(20, 'open')");
    // -1 means that no state has been entered on this slot yet.
    EXPECT_EQ(-1, states->GetCurrentStateIdxOnSlot(0));
    Define("SetState(6, 'open')");  // state names compare without case
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
}

TEST_F(LevelScripts, CountsOfEnemiesAndTurretsAndTheEndLevelGrey)
{
    CGameObject old1(60), alien(61), turret(62);
    // Both objects count as enemies, but only the one of team 3 counts as an old alien. The turret
    // is registered separately and does not raise the number of enemies.
    old1.m_team = 3;
    alien.m_team = 2;
    level.GetAIController()->RegisterEnemy(&old1);
    level.GetAIController()->RegisterEnemy(&alien);
    level.GetAIController()->RegisterTurret(&turret);
    Platform::s_isOpenGLES2 = true;
    Define("e, o, t, low = GetNoEnemies(), GetNoOldAliens(), GetNoTurrets(), IsLowDevice()");
    EXPECT_EQ(2, Int("e"));
    EXPECT_EQ(1, Int("o"));
    EXPECT_EQ(1, Int("t"));
    EXPECT_EQ("false", Text("low"));

    level.m_hasPostEffects = true;
    // The length of -1 ends up as a duration of 1. The next three numbers are the colour, so
    // m_grayColor[1] is the 0.25, and the last argument sets the fade-in flag.
    Define("StartEndLevelEffect(-1, 0.5, 0.25, 0, true)");
    EXPECT_EQ(1.0f, level.m_grayDuration);
    EXPECT_EQ(0.25f, level.m_grayColor[1]);
    EXPECT_TRUE(level.m_grayFadeIn);
    EXPECT_EQ(6, level.m_postEffectId);
    Define("StopPostEffects()");
    // -1 stands for no running effect.
    EXPECT_EQ(-1, level.m_postEffectId);
}

TEST(LevelScriptsWithoutALevel, DoNothingAndReturnNothing)
{
    // A manager of its own instead of the fixture's, so the functions run with no level behind
    // them.
    CLuaScriptManager manager;
    // done is set by the last statement, so finding it true proves that no call before it raised
    // an error and that WaitForEnemiesDead did not suspend the chunk.
    const std::string chunk =
        "e, o, t = GetNoEnemies(), GetNoOldAliens(), GetNoTurrets()\n"
        "SetFogColor(1, 2, 3) SetTerrainType('Sand') LoadLevelSections(2) SendEvent(1, 'x') SetState(1, 'y')\n"
        "StartFadeOut(10, 0) EnablePortal(1) SetSensitivity(2) WaitForEnemiesDead(1, 2) done = true";
    ASSERT_EQ(0, manager.LoadFromBuffer(chunk.data(), int(chunk.size()), "level", true));
    lua_State* L = manager.GetState();
    for (const char* name : {"e", "o", "t"}) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "done");
    EXPECT_TRUE(lua_toboolean(L, -1));
}

TEST_F(LevelScripts, WaitingForManyEventsCannotOverflowTheStack)
{
    // unpack puts all n names on the Lua stack as arguments of a single call. With each name held
    // twice, 3000 names need 6000 slots and 5000 need 10000, so the two runs lie on either side of
    // the limit.
    Define("function Many(n) local t = {} for i = 1, n do t[i] = 'TargetHit' end\n"
           "  WaitForMultipleEvents(unpack(t)) hits = (hits or 0) + 1 end\n"
           "TooMany = Many");
    const ScriptParam many = ScriptParam::Int(3000);
    const ScriptParam tooMany = ScriptParam::Int(5000);   // names and copies exceed a stack
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(Ref("Many"), 1, &many, -1));
    // The start is reported as a success even for the run that cannot hold its names. That this
    // run has ended shows only in the next check, where a single slot is busy.
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(Ref("TooMany"), 1, &tooMany, -1));
    EXPECT_EQ(1, BusySlots());
    bus.UpdateEvents(0);
    bus.raiseSync(EvGeneric(47));
    bus.UpdateEvents(0);
    // The 3000 equal names are satisfied together by one event, so Many gets past its wait once.
    // The run with 5000 names never reached its count.
    EXPECT_EQ(1, Int("hits"));
    EXPECT_EQ(0, BusySlots());
}

}  // namespace

// --- Functions wired to the application, the settings and the player ---------------------------

namespace {

// The application (with its settings) and a current string table of two names.
struct WiredScripts : LevelScripts
{
    // Must stay above app, which is initialised from it. A string's id is its position in the
    // table, so STR_GOAL is 0 and STR_HINT is 1.
    SApplicationWithStrings wired{{{"STR_GOAL", "Reach the gate"}, {"STR_HINT", "Look up"}}};
    Application* app = wired.app;
};

} // namespace

TEST_F(WiredScripts, ObjectiveTextsBulletTimeAndSensitivity)
{
    Define("SetLevelObjective('STR_HINT') hint = GetTextFromStringName('STR_HINT')\n"
           "missing = GetTextFromStringName('STR_NONE')");
    EXPECT_EQ(1, level.m_objectiveStringId);
    EXPECT_EQ("Look up", Text("hint"));
    EXPECT_EQ("nil", Text("missing"));
    Define("SetLevelObjective('STR_NONE')");
    // An unknown name clears the objective set before instead of keeping it.
    EXPECT_EQ(-1, level.m_objectiveStringId);

    // With the level's own table loaded, the objective is a string of that table, and the
    // main table answers the texts again afterwards.
    CStrings levelTable;
    SApplicationWithStrings::Fill(levelTable, {{"STR_INTRO", "Wake up"}, {"STR_FIND_KEY", "Find the key"}});
    app->m_mainStrings = &wired.strings;
    app->m_levelStrings = &levelTable;
    // One chunk uses both tables: the objective is looked up in the level's table, where
    // STR_FIND_KEY has id 1, and the hint's text comes from the main one.
    Define("SetLevelObjective('STR_FIND_KEY') hint = GetTextFromStringName('STR_HINT')");
    EXPECT_EQ(1, level.m_objectiveStringId);
    EXPECT_EQ("Look up", Text("hint"));
    Define("SetLevelObjective('STR_GOAL')");
    // STR_GOAL exists only in the main table. While a level table is loaded, an objective is not
    // looked up there, so the result is -1.
    EXPECT_EQ(-1, level.m_objectiveStringId);

    Define("StartBulletTime(1500, 0.25)");
    EXPECT_EQ(0.25f, app->m_bulletTimeFactor);
    EXPECT_EQ(1500, app->m_bulletTimeLeft);
    level.m_cinematicSkipped = true;  // once a cinematic was skipped, bullet time is ignored
    Define("StartBulletTime(900, 0.5)");
    EXPECT_EQ(1500, app->m_bulletTimeLeft);

    // An assertion, because the settings are dereferenced just below.
    ASSERT_NE(nullptr, CGameSettings::Singleton);
    Define("SetControlSensitivity(2.5) s = GetControlSensitivity()");
    EXPECT_EQ(2.5f, CGameSettings::Singleton->m_sensitivity);
    EXPECT_EQ("2.5", Text("s"));
}

// The checkpoint is the spawn point the script names, not the first one its zone lists; an id
// of no spawn point saves at the first enabled spawn point of the player's zone.
TEST_F(WiredScripts, SaveGameAtTheNamedSpawnPointOrInTheZoneThePlayerIsIn)
{
    CGameObject player{1};
    auto* control = static_cast<PlayerComponent*>(player.AddComponent(std::make_unique<PlayerComponent>(&player)));
    level.SetPlayer(&player);
    CZone* home = level.GetZonesManager()->AddZone(std::make_unique<CZone>(2));
    CZone* other = level.GetZonesManager()->AddZone(std::make_unique<CZone>(3));
    // The player stands in a different zone from spawn point 77, so the checkpoint's zone shows
    // whether it was taken from the spawn point or from the player.
    player.SetZone(home);
    CSpawnPointObject homePoint, listedFirst, spawnPoint;
    homePoint.m_id = 60;
    listedFirst.m_id = 76;
    spawnPoint.m_id = 77;
    homePoint.SetZone(home);
    listedFirst.SetZone(other);
    spawnPoint.SetZone(other);
    home->AddSpawnPoint(&homePoint);
    // Point 76 is listed ahead of 77 on purpose: saving at the zone's first enabled point would
    // give 76 and fail the checks.
    other->AddSpawnPoint(&listedFirst);
    other->AddSpawnPoint(&spawnPoint);
    home->UpdateAddRemoveLists();
    other->UpdateAddRemoveLists();  // listed, as after the level's next frame
    Define("SaveGame(77)");
    EXPECT_EQ(77, level.GetCurrentSpawnPointId());
    // Saving disables the spawn point that was used and leaves its neighbour in the same zone
    // enabled.
    EXPECT_FALSE(spawnPoint.IsEnabled());
    EXPECT_TRUE(listedFirst.IsEnabled());
    EXPECT_EQ(other, control->m_checkpointZone);
    EXPECT_EQ(1, control->m_checkpointCount);
    Define("SaveGame(78)");  // no such spawn point: the player's own zone
    EXPECT_EQ(60, level.GetCurrentSpawnPointId());
    EXPECT_EQ(home, control->m_checkpointZone);
    EXPECT_EQ(2, control->m_checkpointCount);
    // The player and the spawn points are locals and are destroyed before the fixture's level. The
    // level drops its player and the zone links are cleared while the zones still exist.
    level.SetPlayer(nullptr);
    player.SetZone(nullptr);
    homePoint.SetZone(nullptr);
    listedFirst.SetZone(nullptr);
    spawnPoint.SetZone(nullptr);
}
