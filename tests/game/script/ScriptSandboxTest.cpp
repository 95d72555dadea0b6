// The script state's sandbox: what scripts cannot reach, what they cannot load, and how
// runaway scripts end.
#include "ScriptFixture.h"

#include "game/objects/CGameObject.h"
#include "game/script/ScriptBridge.h"

#include <string>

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
