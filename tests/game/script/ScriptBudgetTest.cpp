// Hostile scripts against the state's limits: lines that used to crash or hang the game, single
// library calls whose work the instruction count did not see, slots that together starve a
// frame, and a script that holds the memory others need. Each case must end (a generous wall
// clock bound separates "ends" from "hangs"; the real bound is the instruction budget), and the
// state must work afterwards.
#include "ScriptFixture.h"

#include <chrono>
#include <string>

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
