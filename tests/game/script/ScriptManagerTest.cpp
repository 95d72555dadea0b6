// The script manager's coroutine slots, yields and event waits, run through the real Lua state.
#include "ScriptFixture.h"

#include "game/objects/CGameObject.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    testing::internal::CaptureStdout();
    manager.Update(10);
    const std::string said = testing::internal::GetCapturedStdout();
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
