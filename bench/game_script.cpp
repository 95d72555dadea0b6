// Scripting bridge: starting a handler as a coroutine that calls a registered function through
// the bridge, against a bare lua_pcall of the same Lua function on the same state.
#include "game/level/CLevel.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const char Chunk[] = "function Handler() return GetNoEnemies() end";

void BM_StartHandlerCallingTheBridge(benchmark::State& state)
{
    CLevel level;
    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    scripts.LoadFromBuffer(Chunk, int(std::strlen(Chunk)), "level", true);
    const int ref = scripts.GetFuncRef("Handler");
    for (auto _ : state)
        benchmark::DoNotOptimize(scripts.StartFunction(ref, 0, nullptr, -1));
}
BENCHMARK(BM_StartHandlerCallingTheBridge);

void BM_BarePcallOfTheSameFunction(benchmark::State& state)
{
    CLevel level;
    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    scripts.LoadFromBuffer(Chunk, int(std::strlen(Chunk)), "level", true);
    lua_State* L = scripts.GetState();
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "Handler");
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_settop(L, 0);
    }
}
BENCHMARK(BM_BarePcallOfTheSameFunction);

// A handler that sleeps one frame: start, one Update that resumes it, its end.
void BM_SleepOneFrameAndResume(benchmark::State& state)
{
    CLevel level;
    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    const char sleeper[] = "function Sleeper() Wait(10) GetNoEnemies() end";
    scripts.LoadFromBuffer(sleeper, int(std::strlen(sleeper)), "level", true);
    const int ref = scripts.GetFuncRef("Sleeper");
    for (auto _ : state) {
        scripts.StartFunction(ref, 0, nullptr, -1);
        scripts.Update(10);
    }
}
BENCHMARK(BM_SleepOneFrameAndResume);

}  // namespace
