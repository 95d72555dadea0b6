#include "ScriptFixture.h"

#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/script/ScriptBridge.h"
#include "tests/support/CapturingLogger.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The script manager's coroutine slots, yields and event waits, run through the real Lua state.
namespace {

TEST_F(ScriptFixture, NumbersAreSinglePrecisionFloats)
{
    Define("big = 16777217\n"
           "text = string.format('%d', 16777217)\n"
           "shown = tostring(16777217)\n"
           "tenth = tostring(0.1)\n"
           "sum = 16777216 + 1 == 16777216\n");
    EXPECT_EQ(16777216, Int("big"));
    EXPECT_EQ("16777216", Text("text"));
    EXPECT_EQ("1.677722e+07", Text("shown"));   // "%.7g"
    EXPECT_EQ("0.1", Text("tenth"));
    EXPECT_EQ("true", Text("sum"));
}

TEST_F(ScriptFixture, SameHandlerTwiceIsBusyAndLeavesOneCoroutine)
{
    Define("function Obj1_OnEnter() Wait(500) done = 1 end");
    EXPECT_EQ(CLuaScriptManager::START_STARTED, Start("Obj1_OnEnter", 77));
    EXPECT_EQ(CLuaScriptManager::START_BUSY, Start("Obj1_OnEnter"));
    EXPECT_EQ(1, BusySlots());
    EXPECT_EQ(LuaThread::SLEEPING, manager.GetThread(0).GetStatus());
    EXPECT_EQ(77, manager.GetThread(0).m_owner);
    EXPECT_TRUE(manager.IsFunctionRunning(Ref("Obj1_OnEnter")));
}

TEST_F(ScriptFixture, FiftySlotsThenNoSlotThenLowestFreeSlotIsReused)
{
    std::string chunk;
    for (int i = 0; i <= 50; ++i)
        chunk += "function H" + std::to_string(i) + "() Wait(" + std::to_string(i == 0 ? 100 : 10000) + ") end\n";
    Define(chunk);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(CLuaScriptManager::START_STARTED, Start(("H" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(CLuaScriptManager::START_NO_SLOT, Start("H50"));
    EXPECT_EQ(50, BusySlots());

    manager.Update(100);   // H0 wakes and ends: slot 0 frees
    EXPECT_EQ(LuaThread::FREE, manager.GetThread(0).GetStatus());
    EXPECT_EQ(CLuaScriptManager::START_STARTED, Start("H50"));
    EXPECT_EQ(LuaThread::SLEEPING, manager.GetThread(0).GetStatus());
    EXPECT_EQ(50, BusySlots());
}

TEST_F(ScriptFixture, HandlerThatEndsAtOnceLeavesItsSlotFree)
{
    Define("function Quick(a, b) sum = a + b end");
    const ScriptParam args[] = {ScriptParam::Int(2), ScriptParam::Float(0.5f)};
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(manager.GetFuncRef("Quick"), 2, args, -1));
    EXPECT_EQ(0, BusySlots());
    EXPECT_EQ("2.5", Text("sum"));
    // A reference that holds nil: reported as started, nothing runs, the slot stays free.
    EXPECT_EQ(-1, manager.GetFuncRef("Missing"));
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(-1, 0, nullptr, -1));
    EXPECT_EQ(0, BusySlots());
}

TEST_F(ScriptFixture, SleepOf500msOver200msFramesResumesOnTheThirdUpdate)
{
    Define("function Sleeper() step = 1 Wait(500) step = 2 Wait(0) step = 3 end");
    Start("Sleeper");
    const int expected[] = {1, 1, 2, 3};
    for (int frame = 0; frame < 4; ++frame) {
        manager.Update(200);
        EXPECT_EQ(expected[frame], Int("step")) << "after update " << frame + 1;
    }
    EXPECT_EQ(0, BusySlots());
}

struct SSleepRangeCase
{
    const char* sleep;  // the script's suspending call
    bool wakesAfterOneFrame;
};
const SSleepRangeCase SleepRangeCases[] = {
    {"Wait(-5)", true},
    {"Wait(-3e9)", true},               // saturates at INT_MIN: must not wrap to a long sleep
    {"Wait(-1e30)", true},
    {"coroutine.yield(2, -3e9)", true},
    {"Wait(3e9)", false},               // saturates at INT_MAX: a long sleep stays long
    {"coroutine.yield(2, 3e9)", false}, // must not wrap to a negative delay
    {"coroutine.yield(2, 1e30)", false},
};

TEST_F(ScriptFixture, SleepsBeyondIntRangeSaturate)
{
    for (const SSleepRangeCase& c : SleepRangeCases) {
        Define(std::string("function Sleeper() woke = false ") + c.sleep + " woke = true end");
        manager.StartFunction(manager.GetFuncRef("Sleeper"), 0, nullptr, -1);
        manager.Update(16);
        EXPECT_EQ(c.wakesAfterOneFrame ? "true" : "false", Text("woke")) << c.sleep;
        manager.Update(-2000000000);  // a negative frame cannot wrap a long sleep either
        EXPECT_EQ(c.wakesAfterOneFrame ? "true" : "false", Text("woke")) << c.sleep;
        manager.Init();
    }
}

TEST_F(ScriptFixture, WaitForEnemiesDeadResumesWhenTheLastAwaitedIdDies)
{
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    zone->m_activeCount = 1;
    CGameObject e5(5), e7(7), e9(9), dead(11);
    dead.SetDead(true);
    for (CGameObject* o : {&e5, &e7, &e9, &dead})
        zone->AddObject(o);
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
    Define("function W() result = WaitForEnemiesDead(5, 7, 11, 404) end");
    Start("W");
    EXPECT_EQ(std::vector<int>({5, 7}), manager.GetThread(0).GetAwaitedIds());
    bus.UpdateEvents(0);   // the slot's attachment takes effect
    Raise(EvObjectId::TARGET_DEAD, 9);
    Raise(EvObjectId::TARGET_DEAD, 5);
    EXPECT_EQ("nil", Text("result"));
    Raise(EvObjectId::TARGET_DEAD, 7);
    EXPECT_EQ("TargetableDied", Text("result"));
    EXPECT_EQ(0, BusySlots());

    // Only dead or unknown ids: no wait at all.
    Define("function N() WaitForEnemiesDead(11, 404) WaitForEnemiesDead() after = 1 end");
    Start("N");
    EXPECT_EQ(1, Int("after"));
}

TEST_F(ScriptFixture, SpawnEndWaitsForItsOwnSpawner)
{
    Define("function S() result = WaitForEvent('SpawnEnd_12') end");
    Start("S");   // no object 12: a message, and the wait goes on
    bus.UpdateEvents(0);
    Raise(EvObjectId::SPAWN_END, 11);
    EXPECT_EQ("nil", Text("result"));
    Raise(EvObjectId::SPAWN_END, 12);
    EXPECT_EQ("SpawnEnd", Text("result"));

    // An id past the int range names no spawner: it must not wrap onto spawner 1.
    Define("function Far() far = WaitForEvent('SpawnEnd_4294967297') end");
    Start("Far");
    bus.UpdateEvents(0);
    Raise(EvObjectId::SPAWN_END, 1);
    EXPECT_EQ("nil", Text("far"));
    Raise(EvObjectId::SPAWN_END, 2147483647);  // the saturated id
    EXPECT_EQ("SpawnEnd", Text("far"));
}

TEST_F(ScriptFixture, SeveralEventsResumeOnceWithTheFirstAndDetachTheRest)
{
    Define("function M() count = (count or 0) + 1 first = WaitForMultipleEvents('TargetHit', 'Paralyze', 'NoSuchEvent') "
           "count = count + 1 end");
    Start("M");
    EXPECT_EQ(std::vector<int>({47, 45}), manager.GetThread(0).GetAttachedTypes());
    bus.UpdateEvents(0);
    bus.raiseSync(EvObjectId(EvObjectId::PARALYZE, 3));
    bus.raiseSync(EvGeneric(47));
    bus.UpdateEvents(0);
    EXPECT_EQ("Paralyze", Text("first"));
    EXPECT_EQ(2, Int("count"));
    EXPECT_TRUE(manager.GetThread(0).GetAttachedTypes().empty());
}

TEST_F(ScriptFixture, ThrowableDiedResumesWithTheObjectId)
{
    Define("function T() name, id = WaitForEvent('ThrowableDied') end");
    Start("T");
    bus.UpdateEvents(0);
    bus.raiseAsync(EvObjectId(EvObjectId::THROWABLE_DIED, 31));   // immediate delivery
    EXPECT_EQ("ThrowableDied", Text("name"));
    EXPECT_EQ(31, Int("id"));
}

TEST_F(ScriptFixture, InitDetachesWaitingSlotsSoLaterEventsDoNothing)
{
    Define("function H() WaitForEvent('TargetHit') hit = true end");
    Start("H");
    bus.UpdateEvents(0);
    manager.Init();
    EXPECT_EQ(0, BusySlots());
    EXPECT_TRUE(manager.GetThread(0).GetAttachedTypes().empty());
    bus.raiseSync(EvGeneric(47));
    bus.UpdateEvents(0);
    EXPECT_EQ("nil", Text("hit"));
}

TEST_F(ScriptFixture, UnknownYieldKindKeepsTheSlotBusyUntilInit)
{
    Define("function K() coroutine.yield(7) never = true end\n"
           "function Z() coroutine.yield() never = true end");
    Start("K");
    Start("Z");
    for (int i = 0; i < 3; ++i)
        manager.Update(1000);
    EXPECT_EQ(2, BusySlots());
    EXPECT_EQ(CLuaScriptManager::START_BUSY, Start("K"));
    manager.Init();
    EXPECT_EQ(0, BusySlots());
    EXPECT_EQ("nil", Text("never"));
}

TEST_F(ScriptFixture, ScriptErrorsFreeTheSlotAndTheGameGoesOn)
{
    Define("function Bad() Wait(10) error('boom') end");
    Start("Bad");
    vantry::test::CCapturingLogger logged;
    manager.Update(10);
    const std::string said = logged.text();
    // The kind of error, its message, then the main state's stack.
    const size_t kind = said.find("Error Running Script...\n");
    const size_t message = said.find("boom");
    const size_t dump = said.find("total in stack ");
    EXPECT_TRUE(kind != std::string::npos && message > kind && dump != std::string::npos && dump > message) << said;
    EXPECT_EQ(0, BusySlots());
    EXPECT_EQ(CLuaScriptManager::START_STARTED, Start("Bad"));
}

TEST_F(ScriptFixture, WaitOutsideAStartedCoroutineIsAScriptError)
{
    EXPECT_EQ(LUA_ERRRUN, Run("Wait(100) reached = true"));
    EXPECT_EQ("nil", Text("reached"));
    Define("function Called() Wait(100) return 5 end\nfunction Plain(a, b) return a * b end");
    EXPECT_EQ(0, manager.CallFunction("Called", 0, nullptr));
    const ScriptParam args[] = {ScriptParam::Int(6), ScriptParam::Float(2.5f)};
    EXPECT_EQ(15, manager.CallFunction("Plain", 2, args));
    EXPECT_EQ(0, manager.CallFunction("Undefined", 0, nullptr));
    // Results past the int range saturate rather than wrap.
    const ScriptParam big[] = {ScriptParam::Float(3e9f), ScriptParam::Int(1)};
    EXPECT_EQ(2147483647, manager.CallFunction("Plain", 2, big));
    const ScriptParam low[] = {ScriptParam::Float(-3e9f), ScriptParam::Int(1)};
    EXPECT_EQ(-2147483647 - 1, manager.CallFunction("Plain", 2, low));
    EXPECT_EQ(0, lua_gettop(L()));
}

TEST_F(ScriptFixture, LoadStatusesAndTheStackLeftBehind)
{
    EXPECT_EQ(LUA_ERRSYNTAX, manager.LoadFromBuffer("x = = 1", 7, "level", true));
    EXPECT_NE(std::string::npos, manager.GetErrorMsg().find("level"));
    EXPECT_EQ(0, manager.LoadFromBuffer("ran = 1", 7, "level", false));
    EXPECT_EQ(1, lua_gettop(L()));   // the compiled chunk
    EXPECT_EQ(0, manager.Start());
    EXPECT_EQ(1, Int("ran"));
    EXPECT_EQ(LUA_ERRRUN, manager.Start());   // nothing to run
    EXPECT_EQ(0, manager.LoadFromString("fromString = 2"));
    EXPECT_EQ(1, manager.LoadFromString("error('x')"));
    {
        std::ofstream("script_from_file.lua") << "fromFile = 3";
    }
    EXPECT_EQ(0, manager.LoadFromFile("script_from_file.lua"));
    EXPECT_EQ(3, Int("fromFile"));
    EXPECT_EQ(1, manager.LoadFromFile("missing.lua"));
    EXPECT_EQ(1, manager.LoadFromFile("/etc/hostname"));
    EXPECT_EQ(1, manager.LoadFromFile("../x.lua"));
    // A file past the scripts' memory is refused before it is read (a sparse file: no disk
    // space), a folder too; an empty file is an empty chunk.
    {
        std::ofstream("script_huge.lua");
        std::ofstream("script_empty.lua");
    }
    ASSERT_EQ(0, truncate("script_huge.lua", off_t(CLuaScriptManager::MEMORY_CAP) + 1));
    EXPECT_EQ(1, manager.LoadFromFile("script_huge.lua"));
    std::remove("script_huge.lua");
    EXPECT_EQ(0, manager.LoadFromFile("script_empty.lua"));
    mkdir("script_folder.lua", 0700);
    EXPECT_EQ(1, manager.LoadFromFile("script_folder.lua"));
    rmdir("script_folder.lua");
    EXPECT_EQ(0, lua_gettop(L()));
}

TEST_F(ScriptFixture, GlobalsSetAndClearedByType)
{
    int anchor = 0;
    manager.SetGlobal("CurrentActor", 12);
    manager.SetGlobal("f", 1.5f);
    manager.SetGlobal("d", 2.25);
    manager.SetGlobal("b", true);
    manager.SetGlobal("s", "text");
    manager.SetGlobal("p", static_cast<void*>(&anchor));
    Define("function Keep() end\nkeptTable = {}\n");
    EXPECT_EQ(12, Int("CurrentActor"));
    EXPECT_EQ("2.25", Text("d"));
    manager.ClearGlobals();
    for (const char* cleared : {"CurrentActor", "f", "d", "b"})
        EXPECT_EQ("nil", Text(cleared)) << cleared;
    EXPECT_EQ("text", Text("s"));
    Define("assert(type(Keep) == 'function' and type(keptTable) == 'table' and type(p) == 'userdata')");
}

TEST_F(ScriptFixture, HandlersSeeTheThisTheyStartedWith)
{
    int a = 0, b = 0;
    manager.SetGlobal("this", static_cast<void*>(&a));
    Define("function Who() Wait(10) same = (this == mine) end");
    manager.SetGlobal("mine", static_cast<void*>(&a));
    Start("Who");
    manager.SetGlobal("this", static_cast<void*>(&b));
    manager.Update(10);
    EXPECT_EQ("true", Text("same"));
}

}  // namespace

// The script state's sandbox: what scripts cannot reach, what they cannot load, and how
// runaway scripts end.
namespace {

TEST_F(ScriptFixture, OnlyTheAllowedLibrariesExist)
{
    static const char* const Absent[] = {"io", "os", "package", "debug", "require", "module", "dofile",
                                         "loadfile", "load", "loadstring", "newproxy"};
    for (const char* name : Absent) {
        lua_getfield(L(), LUA_GLOBALSINDEX, name);
        EXPECT_TRUE(lua_isnil(L(), -1)) << name;
        lua_pop(L(), 1);
    }
    Define("kinds = type(string.format) .. type(table.insert) .. type(math.floor) .. "
           "type(coroutine.create) .. type(pairs) .. type(pcall)");
    EXPECT_EQ("functionfunctionfunctionfunctionfunctionfunction", Text("kinds"));
}

TEST_F(ScriptFixture, PrecompiledChunksAreRefused)
{
    // The chunk's bytes come from the state's own compiler.
    Define("bytes = string.dump(function() compiled = true end)");
    lua_getfield(L(), LUA_GLOBALSINDEX, "bytes");
    std::size_t n = 0;
    const char* data = lua_tolstring(L(), -1, &n);
    const std::string bytes(data, n);
    lua_pop(L(), 1);
    ASSERT_EQ('\033', bytes[0]);
    for (bool run : {true, false}) {
        EXPECT_EQ(LUA_ERRSYNTAX, manager.LoadFromBuffer(bytes.data(), int(bytes.size()), "level", run));
        manager.GetErrorMsg();
        EXPECT_EQ(0, lua_gettop(L()));
    }
    EXPECT_EQ("nil", Text("compiled"));
}

struct SRunawayCase
{
    const char* what;
    const char* body;
    int status;
};
const SRunawayCase RunawayCases[] = {
    {"endless loop", "while true do end", LUA_ERRRUN},
    {"loop that catches its own stop", "while true do pcall(function() while true do end end) end", LUA_ERRRUN},
    {"endless recursion of coroutines",
     "local function f() while true do coroutine.resume(coroutine.create(f)) end end f()", LUA_ERRRUN},
    {"endless allocation", "local t, k = {}, string.rep('x', 65536) while true do t[#t + 1] = k .. #t end",
     LUA_ERRMEM},
    {"huge repetition", "local s = string.rep('ab', 2000000000)", LUA_ERRRUN},
    {"empty repetition", "local s = string.rep('', 2000000000) done = true", 0},
    // Each repetition or capture is one level of the matcher's recursion.
    {"deeply nested find", "local s = string.rep('a', 300000) string.find(s, string.rep('a?', 300000))", LUA_ERRRUN},
    {"deeply nested match", "string.match(string.rep('a', 300000), string.rep('(a)*', 100000))", LUA_ERRRUN},
    {"deeply nested gmatch", "for m in ('x'):rep(9):gmatch(('x?'):rep(300000)) do end", LUA_ERRRUN},
    {"deeply nested gsub", "string.gsub(string.rep('a', 300000), string.rep('a-', 300000), '')", LUA_ERRRUN},
};

TEST_F(ScriptFixture, RunawayChunksEndWithAScriptError)
{
    for (const SRunawayCase& c : RunawayCases) {
        EXPECT_EQ(c.status, Run(c.body)) << c.what;
        manager.GarbageCollect();
        // The state still works afterwards.
        EXPECT_EQ(0, Run("after = 1")) << c.what;
    }
}

struct SPatternCase
{
    const char* expression;
    const char* result;
};
const SPatternCase PatternCases[] = {
    {"select(3, string.find('level 12 done', '(%d+)'))", "12"},
    {"string.match('Obj12_OnEnter', '^Obj(%d+)_(%a+)$')", "12"},
    {"string.gsub('a-b-c', '%-', '+')", "a+b+c"},
    {"string.find(string.rep('-', 1000) .. 'x', string.rep('-', 1000), 1, true)", "1"},
    {"string.find(string.rep('a', 300) .. 'b', string.rep('a', 300) .. 'b')", "1"},
    {"string.find('aaab', string.rep('a?', 200) .. 'b')", "1"},
};

TEST_F(ScriptFixture, OrdinaryPatternsStillMatch)
{
    for (const SPatternCase& c : PatternCases) {
        ASSERT_EQ(0, Run(std::string("result = tostring((") + c.expression + "))")) << c.expression;
        EXPECT_EQ(c.result, Text("result")) << c.expression;
    }
}

TEST_F(ScriptFixture, RunawayHandlersEndAndFreeTheirSlot)
{
    Define("function Loop() Wait(10) while true do end end\n"
           "function Grow() local t = {} while true do t[#t + 1] = {} end end\n"
           "function Fine() Wait(10) fine = true end");
    Start("Loop");
    Start("Grow");
    Start("Fine");
    EXPECT_EQ(2, BusySlots());   // Grow ran out of memory at once
    manager.Update(10);
    EXPECT_EQ(1, BusySlots());   // Loop spent the frame's script time: Fine waits a frame
    manager.Update(10);
    EXPECT_EQ(0, BusySlots());
    EXPECT_EQ("true", Text("fine"));
}

// Stands for the bridge's Enable with a delay: yields kind 3 with a handle for the object.
CGameObject* g_enableTarget = nullptr;
int DelayedEnable(lua_State* L)
{
    return ScriptYieldEnable(L, ScriptArgInt(L, 1), g_enableTarget);
}

TEST_F(ScriptFixture, OnlyBridgeIssuedHandlesEnableObjects)
{
    CGameObject target(40), forged(41);
    target.Enable(false);   // objects start enabled
    forged.Enable(false);
    g_enableTarget = &target;
    manager.RegisterCFunction("DelayedEnable", &DelayedEnable);
    manager.SetGlobal("forgedObject", static_cast<void*>(&forged));
    Define("function Good() DelayedEnable(100) good = true end\n"
           "function Forged() coroutine.yield(3, 0, forgedObject) forgedRan = true end\n"
           "function Replayed() local co = coroutine.create(function() DelayedEnable(0) end)\n"
           "  local ok, kind, ms, handle = coroutine.resume(co)\n"
           "  innerHandle = type(handle) coroutine.yield(3, 0, handle) replayedRan = true end");
    Start("Good");
    Start("Forged");
    Start("Replayed");
    manager.Update(50);
    EXPECT_FALSE(target.IsEnabled());
    manager.Update(50);
    EXPECT_TRUE(target.IsEnabled());
    EXPECT_EQ("true", Text("good"));
    EXPECT_FALSE(forged.IsEnabled());
    EXPECT_EQ("nil", Text("forgedRan"));
    EXPECT_EQ("nil", Text("replayedRan"));
    // A coroutine the script made itself gets no handle: none is kept for it.
    EXPECT_EQ("nil", Text("innerHandle"));
    EXPECT_EQ(2, BusySlots());   // ignored yields leave their slots stuck until Init
    manager.Init();
    EXPECT_EQ(0, BusySlots());
    g_enableTarget = nullptr;
}

TEST_F(ScriptFixture, ScriptsCannotBreakTheManagersOwnCalls)
{
    // A metatable on the globals that fails every lookup must not reach the panic handler.
    Define("function Handler() rawset(_G, 'ok', true) end\n"
           "setmetatable(_G, {__index = function() error('no') end, __newindex = function() error('no') end})");
    EXPECT_EQ(-1, manager.GetFuncRef("Undefined"));
    EXPECT_EQ(CLuaScriptManager::START_STARTED, Start("Handler"));
    EXPECT_EQ("true", Text("ok"));
    manager.SetGlobal("CurrentActor", 3);
    EXPECT_EQ(3, Int("CurrentActor"));
    EXPECT_EQ(0, manager.CallFunction("Undefined", 0, nullptr));
}

TEST_F(ScriptFixture, ResetKeepsTheSandboxAndTheFunctions)
{
    manager.Reset();
    lua_getfield(L(), LUA_GLOBALSINDEX, "io");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
    Define("kind = type(Wait)");
    EXPECT_EQ("function", Text("kind"));
}

TEST_F(ScriptFixture, RandomDrawsFromTheGamesGenerator)
{
    Define("math.randomseed(7) a = math.random(1, 1000) math.randomseed(7) b = math.random(1, 1000)\n"
           "c = math.random(3) d = math.random()");
    EXPECT_EQ(Int("a"), Int("b"));
    EXPECT_GE(Int("c"), 1);
    EXPECT_LE(Int("c"), 3);
    EXPECT_EQ(1, Run("math.random(5, 1)") == LUA_ERRRUN ? 1 : 0);
}

}  // namespace

namespace {

// Stands for script functions that reset the scripts or start other handlers.
int StopAllScripts(lua_State*)
{
    CLuaScriptManager::Singleton->Init();
    return 0;
}
int StartHandler(lua_State* L)
{
    CLuaScriptManager& m = *CLuaScriptManager::Singleton;
    lua_pushinteger(L, m.StartFunction(m.GetFuncRef(ScriptArgText(L, 1)), 0, nullptr, -1));
    return 1;
}

TEST_F(ScriptFixture, HandlersThatStopOrRestartTheirOwnSlotStaySafe)
{
    manager.RegisterCFunction("StopAllScripts", &StopAllScripts);
    manager.RegisterCFunction("StartHandler", &StartHandler);
    Define("function Stopper() StopAllScripts() collectgarbage() Wait(10) after = true end\n"
           "function Again() depth = (depth or 0) + 1 StopAllScripts() last = StartHandler('Again') Wait(10) end");
    Start("Stopper");
    EXPECT_EQ(0, BusySlots());
    manager.GarbageCollect();
    manager.Update(10);
    EXPECT_EQ("nil", Text("after"));

    // Each run stops every slot and starts itself again inside itself; the nesting ends.
    Start("Again");
    EXPECT_EQ(CLuaScriptManager::MAX_NESTED_RESUMES, Int("depth"));
    EXPECT_EQ(CLuaScriptManager::START_STARTED, Int("last"));
    manager.GarbageCollect();
    manager.Update(10);
}

// Stands for script functions that run a synchronous call of another handler.
int CallHandler(lua_State* L)
{
    lua_pushinteger(L, CLuaScriptManager::Singleton->CallFunction(ScriptArgText(L, 1), 0, nullptr));
    return 1;
}

// Stands for script functions that start, call, stop or load scripts and then go on reading
// their own arguments: RunThenEcho(what, name, value) does `what` and returns `value`.
int RunThenEcho(lua_State* L)
{
    CLuaScriptManager& m = *CLuaScriptManager::Singleton;
    const std::string what = ScriptArgText(L, 1);
    const char* name = ScriptArgText(L, 2);
    if (what == "start")
        m.StartFunction(m.GetFuncRef(name), 0, nullptr, -1);
    else if (what == "call")
        m.CallFunction(name, 0, nullptr);
    else if (what == "stop")
        m.Init();
    else if (what == "load")
        m.LoadFromString("loaded = true");
    else if (what == "clear")
        m.ClearGlobals();
    lua_pushvalue(L, 3);
    return 1;
}

TEST_F(ScriptFixture, ManagerCallsFromAScriptFunctionKeepItsArguments)
{
    manager.RegisterCFunction("RunThenEcho", &RunThenEcho);
    Define("function Quick() end");
    static const char* const Whats[] = {"start", "call", "stop", "load", "clear"};
    for (const char* what : Whats) {
        // Run at a chunk's top level, the function's arguments live on the main state's stack.
        Define(std::string("echoed = RunThenEcho('") + what + "', 'Quick', 'kept' .. 1)");
        EXPECT_EQ("kept1", Text("echoed")) << what;
        EXPECT_EQ(0, lua_gettop(L())) << what;
    }
}

struct SNestedBudgetCase
{
    const char* what;
    const char* nestedStart;
};
const SNestedBudgetCase NestedBudgetCases[] = {
    {"handler started", "StartHandler('Quick')"},
    {"function called", "CallHandler('Quick')"},
};

TEST_F(ScriptFixture, HandlersStartedFromAScriptShareItsInstructionBudget)
{
    manager.RegisterCFunction("StartHandler", &StartHandler);
    manager.RegisterCFunction("CallHandler", &CallHandler);
    for (const SNestedBudgetCase& c : NestedBudgetCases) {
        // 15 rounds of about 2 million instructions pass the budget; each round starts a
        // handler, which must not give the running script a fresh budget.
        Define(std::string("function Quick() end\n"
                           "function Looper() done = false for i = 1, 15 do for k = 1, 2000000 do end ") +
               c.nestedStart + " end done = true end");
        manager.StartFunction(manager.GetFuncRef("Looper"), 0, nullptr, -1);
        EXPECT_EQ("false", Text("done")) << c.what;
        EXPECT_EQ(0, BusySlots()) << c.what;
        EXPECT_EQ(0, Run("after = 1")) << c.what;  // the next call has its own budget
    }
}

}  // namespace

// Hostile scripts against the state's limits: lines that used to crash or hang the game, single
// library calls whose work the instruction count did not see, slots that together starve a
// frame, and a script that holds the memory others need. Each case must end (a generous wall
// clock bound separates "ends" from "hangs"; the real bound is the instruction budget), and the
// state must work afterwards.
namespace {

// Far above what any case takes when its work is metered; far below what an unmetered one takes
// (minutes to days).
const double HANG_SECONDS = 60.0;

struct SHostileCase
{
    const char* what;
    const char* body;
    int status;          // the chunk's status; ANY_ERROR where the memory cap or the budget may
                         // come first (it depends on the collector's pace)
    const char* result;  // the global "result" afterwards, or null
};
const int ANY_ERROR = -1;
const SHostileCase HostileCases[] = {
    // Integer arguments saturate and unpack counts in 64 bits: refused, not a stack overrun.
    {"unpack of a huge range", "result = select(2, pcall(unpack, {}, -1e10, 1e10))", 0,
     "too many results to unpack"},
    {"unpack of the whole int range", "result = select(2, pcall(unpack, {}, -2^31, 2^31))", 0,
     "too many results to unpack"},
    {"unpack of a short range", "result = select('#', unpack({1, 2, 3}, -1, 4))", 0, "6"},
    {"the constant -2^31 as a key", "local t = {} t[-2^31] = 5 result = t[-2^31]", 0, "5"},
    // The budget stops message handlers too.
    {"xpcall(loop, loop)", "local function loop() while true do end end xpcall(loop, loop)", LUA_ERRRUN,
     nullptr},
    {"a looping handler of an ordinary error",
     "xpcall(function() error('x') end, function() while true do end end)", LUA_ERRRUN, nullptr},
    {"xpcall still handles errors", "result = select(2, xpcall(function() error('x', 0) end, "
                                    "function(m) return m .. '!' end))",
     0, "x!"},
    // Matching: exponential backtracking, a quadratic scan, a plain find's comparisons.
    {"exponential pattern", "string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b')", LUA_ERRRUN,
     nullptr},
    {"polynomial pattern", "string.find(string.rep('a', 1e5), '.-b')", LUA_ERRRUN, nullptr},
    {"long class tried at every character",
     "string.find(string.rep('a', 1e5), '[' .. string.rep('b', 1e5) .. ']')", LUA_ERRRUN, nullptr},
    {"plain find of a near match",
     "string.find(string.rep('a', 4e6), string.rep('a', 2e6) .. 'b', 1, true)", LUA_ERRRUN, nullptr},
    {"balance scans", "local s = string.rep('(', 1e5) while true do string.find(s, '%b()') end",
     LUA_ERRRUN, nullptr},
    // Table functions that move or visit many elements in one call.
    {"table.insert at -1e10", "table.insert({}, -1e10, 1)", LUA_ERRRUN, nullptr},
    {"table.insert keeps its meaning",
     "local t = {1, 2, 3} table.insert(t, 1, 0) table.insert(t, 9) result = table.concat(t, ',')", 0,
     "0,1,2,3,9"},
    {"removing from the front of a long table",
     "local t = {} for i = 1, 1e5 do t[i] = i end while #t > 0 do table.remove(t, 1) end", LUA_ERRRUN,
     nullptr},
    {"maxn over and over", "local t = {} for i = 1, 1e5 do t[i] = i end while true do table.maxn(t) end",
     LUA_ERRRUN, nullptr},
    {"concat of many empty texts",
     "local t = {} for i = 1, 1e5 do t[i] = '' end while true do table.concat(t) end", LUA_ERRRUN, nullptr},
    // Long strings: comparing, copying, case mapping.
    {"comparing long texts",
     "local a = string.rep('x', 4e6) local b = a .. 'y' while true do local _ = a < b end", LUA_ERRRUN,
     nullptr},
    {"copying long texts", "local s = string.rep('x', 4e6) while true do local t = s .. 'y' end",
     LUA_ERRRUN, nullptr},
    {"upper of a long text", "local s = string.rep('x', 4e6) while true do s:upper() end", ANY_ERROR,
     nullptr},
    {"the same long text looked up again", "local s = string.rep('x', 4e6) while true do s:sub(1) end",
     LUA_ERRRUN, nullptr},
    // The collector: full collections charged, tuning ignored.
    {"collecting over and over",
     "local t = {} for i = 1, 1e5 do t[i] = {} end while true do collectgarbage() end", LUA_ERRRUN,
     nullptr},
    {"collector tuning is ignored",
     "collectgarbage('setstepmul', 1e9) collectgarbage('stop') result = collectgarbage('step')", 0,
     "false"},
};

TEST_F(ScriptFixture, HostileChunksEndWithinTheBudget)
{
    for (const SHostileCase& c : HostileCases) {
        Define("result = nil");
        const auto start = std::chrono::steady_clock::now();
        const int status = Run(c.body);
        if (c.status == ANY_ERROR)
            EXPECT_NE(0, status) << c.what;
        else
            EXPECT_EQ(c.status, status) << c.what;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), HANG_SECONDS) << c.what;
        if (c.result != nullptr) {
            EXPECT_EQ(c.result, Text("result")) << c.what;
        }
        manager.GarbageCollect();
        EXPECT_EQ(0, Run("after = 1")) << c.what;  // the state still works
    }
}

// Fifty slots that each run six million instructions per resume (fifty times the budget in all):
// a frame resumes slots only while half of its budget is left, so it holds two of them; the
// others are resumed in order over the next frames, none is stopped, and no frame's script work
// passes the budget.
TEST_F(ScriptFixture, BusySlotsShareTheFrameBudget)
{
    Define("runs = {}\n"
           "function Busy(k) while true do Wait(0) for i = 1, 6000000 do end runs[k] = (runs[k] or 0) + 1 "
           "end end");
    for (int k = 0; k < CLuaScriptManager::THREAD_COUNT; ++k) {
        const std::string name = "Busy" + std::to_string(k);
        Define(name + " = function() Busy(" + std::to_string(k) + ") end");
    }
    for (int k = 0; k < CLuaScriptManager::THREAD_COUNT; ++k)
        Start(("Busy" + std::to_string(k)).c_str());
    ASSERT_EQ(CLuaScriptManager::THREAD_COUNT, BusySlots());
    const int frames = CLuaScriptManager::THREAD_COUNT / 2;
    for (int frame = 0; frame < frames; ++frame) {
        manager.Update(10);
        EXPECT_LE(manager.GetLastFrameWork(), CLuaScriptManager::FRAME_BUDGET) << frame;
    }
    EXPECT_EQ(CLuaScriptManager::THREAD_COUNT, BusySlots());
    for (int k = 0; k < CLuaScriptManager::THREAD_COUNT; ++k) {
        EXPECT_EQ(0, Run("result = runs[" + std::to_string(k) + "]"));
        EXPECT_EQ(1, Int("result")) << "slot " << k;
    }
    manager.Init();
}

// A chunk that hoards memory in a global gets the memory errors itself once it holds its
// share; a script of another chunk still finds room.
TEST_F(ScriptFixture, AMemoryHogLeavesRoomForOtherChunks)
{
    ASSERT_EQ(0, Run("function Hog() hoard = {} local k = string.rep('x', 1000)\n"
                     "  while true do hoard[#hoard + 1] = string.rep(k, 1000) .. #hoard end end",
                     "hog"));
    ASSERT_EQ(0, Run("function Victim() local t = {} local k = string.rep('y', 1000)\n"
                     "  for i = 1, 2 do t[i] = string.rep(k, 1000) .. i end ok = true end",
                     "victim"));
    Start("Hog");
    EXPECT_EQ(0, BusySlots());  // stopped by its share
    EXPECT_EQ(0, Run("count = #hoard", "hog"));
    EXPECT_GE(Int("count"), 8);  // it holds up to three quarters of the memory
    Start("Victim");
    EXPECT_EQ("true", Text("ok"));
    Define("hoard = nil");
}

}  // namespace

// The names scripts call the game by: every family's complete list, each registered name a
// function of the script state, and no registered name outside the lists.
namespace {

struct SFamily
{
    const char* title;
    int count;
    // The family registers its functions; the others register them with their own work
    // (and set this when they do).
    bool registered;
    std::vector<const char*> names;
};

const SFamily Families[] = {
    {"control flow, level state and environment", 37, true,
     {"Wait", "WaitForEvent", "WaitForEnemiesDead", "WaitForMultipleEvents", "SendEvent",
      "SetState", "EndLevel", "StartEndLevelEffect", "SaveGame", "LoadLevelSections",
      "SetLevelObjective", "StartTimer", "StartBulletTime", "StartFadeIn", "StartFadeOut",
      "StopPostEffects", "GetTextFromStringName", "AchievementDoneByTitle",
      "AchievementFailByTitle", "SetSkybox", "SetFogColor", "SetFogDistance", "ResetFog",
      "SetLODLevelDist", "SetZFar", "SetZNear", "SetTerrainType", "EnablePortal",
      "DisablePortal", "SetSensitivity", "ResetSensitivity", "SetControlSensitivity",
      "GetControlSensitivity", "GetNoEnemies", "GetNoOldAliens", "GetNoTurrets",
      "IsLowDevice"}},
    {"objects, doors, vehicles, AI and bosses", 46, true,
     {"Enable", "ShowObject", "Disable", "HideObject", "EnableAI", "EnableInteract",
      "SetInvulnerable", "GiveUp", "IsDead", "IsParalyzed", "GetHealth", "GetHealthMC",
      "GiveDamage", "GiveDamageMC", "GiveSplashDamage", "SpawnObject",
      "ObjectLinkToObjectNode", "ResetTriggerRunCount", "EnableWaypoint", "DisableWaypoint",
      "EnablePath", "OpenDoor", "CloseDoor", "LockDoor", "UnlockDoor", "OpenAllDoors",
      "CloseAllDoors", "LockAllDoors", "UnlockAllDoors", "LockElevator", "UnlockElevator",
      "SetGroupObjective", "AddGroupObjective", "FireCannon", "AlienBossSetHealth",
      "AlienBossSetGOTO", "AlienBossSetRandomJUMPTO", "AlienBossTeleportTO",
      "AlienBossSetState", "AlienBossEnableAI", "AlienBossSetInvulnerable", "StopCar",
      "SetCarSpeed", "SetCarStartingSpeed", "SetCarAcceleration", "SetCarBrakeSpeed"}},
    {"player, weapons, camera, cinematics, tutorials and effects", 46, true,
     {"SwitchToPlayerBike", "SwitchToPlayerOnFoot", "SwitchToCar", "SwitchToMachineGun",
      "SwitchToPlayerControlledFly", "SwitchToMech", "PlayerMoveToSpawnpoint",
      "TeleportPlayerToZone", "PlayerLookTo", "PlayerBikeMoveTo", "SetBikeRoad",
      "EnableSafeJump", "EnterUnderwater", "ExitUnderwater", "UnlockWeapon", "UseWeapon",
      "UnlockSpecialPower", "UseSpecialPower", "GiveAmmo", "CameraShake", "SetFOV",
      "ResetFOV", "CameraLookToWaypoint", "CameraSwitchToPlayer", "ResetPlayerCamera",
      "PlayCameraAnim", "StartCinematic", "EndCinematic", "StartCinematicObject",
      "EndCinematicObject", "StartTutorial", "StartRotateTutorial", "StartMoveTutorial",
      "StartJumpTutorial", "StartShootTutorial", "StartReloadTutorial",
      "StartChangeWeaponTutorial", "StartShieldTutorial", "StartGrenadeTutorial",
      "StartParalyzeTutorial", "StopTutorial", "EndTutorial", "StartEffect",
      "PlayEffectOnObject", "StartHudEffect", "StopHudEffect"}},
    {"messages, sounds and music", 10, true,
     {"ShowMessage", "ShowMessage2", "ShowMessageEx", "ShowStatusMessage", "StartSound",
      "StartSoundAtWaypoint", "StopSound", "StartMusic", "StopMusic",
      "SetInteractiveMusicState"}},
    {"menu screens, objects and widgets", 38, true,
     {"Menu_GoToMenu", "Menu_ChangeMenu", "Menu_GoToMenu2d", "Menu_PushMenu", "Menu_Reset",
      "Menu_Exit", "Menu_UpdateCurrentState", "Menu_SendStateEvent",
      "Menu_SetGoToMenuEventPending", "Menu_GetVisitedScreensCount",
      "Menu_RefreshVisibleScreensTextures", "Menu_EnableMenuObject",
      "Menu_DisableMenuObject", "Menu_ShowMenuObject", "Menu_HideMenuObject",
      "Menu_IsObjectVisible", "Menu_Show3dObject", "Menu_Hide3dObject", "Menu_DestroyObject",
      "Menu_ConstructButton", "Menu_SendEvent", "Menu_SetSwitchOnOffState",
      "Menu_IsSwitchOn", "Menu_SliderSetValue", "Menu_SliderGetValue",
      "Menu_MultiOptionSetValue", "Menu_MultiOptionGetValue", "Menu_GetButtonStringIdx",
      "Menu_RefreshControlScheme", "Menu_NextControlScheme", "Menu_PrevControlScheme",
      "Menu_RefreshPlayMoreGamesLanguage", "Menu_ActivateCheats", "Menu_IsCheatEnabled",
      "Menu_hasPlayMoreGames", "Menu_isKoreanOnlyBuild", "Menu_Is1024x768Res",
      "Menu_DoesSupportPlaylist"}},
    {"menu settings, levels and language", 37, true,
     {"Menu_CanContinueLevel", "Menu_SetDifficulty", "Menu_SetLevel", "Menu_StartLevel",
      "Menu_GetLevel", "Menu_GetLevelSprite", "Menu_GetLevelsCount",
      "Menu_GetUnlockedLevelsCount", "Menu_GetLevelStringId", "Menu_IsLevelLocked",
      "Menu_IsHardDiffUnlocked", "Menu_LoadLevelFromSave", "Menu_CanUseGyro",
      "Menu_IsUsingGyro", "Menu_SetUseGyro", "Menu_IsAutoLeveling", "Menu_SetAutoLeveling",
      "Menu_GetAimAssist", "Menu_SetAimAssist", "Menu_IsOrientation90",
      "Menu_IsOrientation270", "Menu_SetOrientation", "Menu_IsCompass", "Menu_SetCompass",
      "Menu_IsLeftHanded", "Menu_SetLeftHanded", "Menu_IsInvertY", "Menu_SetInvertY",
      "Menu_SaveSettings", "Menu_ChangeLanguage", "Menu_IsCurrentLanguageAsian",
      "Menu_SetMasterVolume", "Menu_GetMasterVolume", "Menu_SetSfxVolume",
      "Menu_GetSfxVolume", "Menu_SetMusicVolume", "Menu_GetMusicVolume"}},
    {"menu multiplayer and online state", 60, true,
     {"Menu_IsWLanEnabled", "Menu_IsInternetAvailable", "Menu_BTAvailable",
      "Menu_hasLocalMP", "Menu_IsLocalMP", "Menu_IsUsernameNull", "Menu_IsPasswordNull",
      "Menu_IsAutoLogin", "Menu_IsMPLoginRememberMe", "Menu_SetMPLoginRememberMe",
      "Menu_SetMPLoginUserName", "Menu_SetMPLoginUserPassword", "Menu_LoadProfile",
      "Menu_GetMPUserName", "Menu_GetMPXP", "Menu_GetMPKills", "Menu_GetMPDeaths",
      "Menu_GetMPMatches", "Menu_GetMPEvolveCount", "Menu_MPEvolve", "Menu_GetMPLevelByXP",
      "Menu_GetMPXPForNextLevel", "Menu_GetMaxXP", "Menu_CalculateXPBar",
      "Menu_GetMPRankLevelStringId", "Menu_GetMPRankLevelAnimIdxOffset", "Menu_SetBtGame",
      "Menu_IsBtGame", "Menu_SetOnlineGame", "Menu_IsOnlineGame", "Menu_SetLocalGame",
      "Menu_IsLocalGame", "Menu_SetServer", "Menu_IsServer", "Menu_SetClient",
      "Menu_IsClient", "Menu_SetVesk1Achievement", "Menu_IsVesk1Achievement",
      "Menu_GetMPLevelSprite", "Menu_GetMPLevelsCount", "Menu_GetMPLevelStringId",
      "Menu_SetMPLevel", "Menu_GetMPLevel", "Menu_SetMPGameMode", "Menu_SetMPTimeLimit",
      "Menu_SetMPFragLimit", "Menu_SetMPMaxPlayers", "Menu_UptateMPTimeLimitFromObject",
      "Menu_UptateMPScoreLimitFromObject", "Menu_UptateMPMaxPlayersFromObject",
      "Menu_MPResetLevelSelectionDefaultsForCurrentGameMode", "Menu_ApplyFilters",
      "Menu_SetMPRageMode", "Menu_GetMPRageMode", "Menu_SetMPAimAssist",
      "Menu_GetMPAimAssist", "Menu_SetMPFriendlyFire", "Menu_GetMPFriendlyFire",
      "Menu_SetMPWeaponsStay", "Menu_GetMPWeaponsStay"}},
};

} // namespace

TEST(ScriptFunctionNames, TheListsHold274DistinctNames)
{
    std::set<std::string> seen;
    int total = 0;
    for (const SFamily& family : Families) {
        EXPECT_EQ(family.count, int(family.names.size())) << family.title;
        total += int(family.names.size());
        for (const char* name : family.names)
            EXPECT_TRUE(seen.insert(name).second) << name << " listed twice";
    }
    EXPECT_EQ(274, total);
}

TEST_F(ScriptFixture, EveryRegisteredFamilyNameIsAFunction)
{
    std::set<std::string> listed;
    for (const SFamily& family : Families) {
        for (const char* name : family.names) {
            listed.insert(name);
            if (!family.registered)
                continue;
            PushGlobal(name);
            EXPECT_TRUE(lua_iscfunction(L(), -1)) << family.title << ": " << name;
            lua_pop(L(), 1);
        }
    }
    // Nothing is registered that the lists do not name.
    int count = 0;
    const SScriptFunction* level = GetLevelScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(level[i].name)) << level[i].name;
    const SScriptFunction* menu = GetMenuScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(menu[i].name)) << menu[i].name;
    const SScriptFunction* sound = GetSoundScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(sound[i].name)) << sound[i].name;
    const SScriptFunction* objects = GetObjectScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(objects[i].name)) << objects[i].name;
    const SScriptFunction* player = GetPlayerScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(player[i].name)) << player[i].name;
    // The multiplayer menus register part of their family so far: each of those is a function.
    const SScriptFunction* mp = GetMenuMPScriptFunctions(&count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(1u, listed.count(mp[i].name)) << mp[i].name;
        PushGlobal(mp[i].name);
        EXPECT_TRUE(lua_iscfunction(L(), -1)) << mp[i].name;
        lua_pop(L(), 1);
    }
}

// A name registered by two tables would run whichever registered last, and the other copy would
// drift from it unseen: every registered name comes from exactly one table.
TEST(ScriptFunctionNames, EachNameIsRegisteredByOneTableOnly)
{
    const SScriptFunction* (*const tables[])(int*) = {
        GetLevelScriptFunctions, GetMenuScriptFunctions,   GetSoundScriptFunctions,
        GetMenuMPScriptFunctions, GetObjectScriptFunctions, GetPlayerScriptFunctions};
    std::set<std::string> seen;
    for (auto table : tables) {
        int count = 0;
        const SScriptFunction* functions = table(&count);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(seen.insert(functions[i].name).second) << functions[i].name << " registered twice";
    }
}
