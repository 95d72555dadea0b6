/*
 * Registers each family of script functions with the manager and supplies what those functions
 * share: warnings for calls that cannot act, readers that turn Lua stack slots into C++ values,
 * and yields. The yield helpers push a kind number first and its operands after it, the layout
 * LuaThread::HandleYield reads back from index 1.
 */
#include "game/script/ScriptBridge.h"

#include "engine/core/os.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void RegisterScriptFunctions(CLuaScriptManager& manager)
{
    RegisterLevelScriptFunctions(manager);
    RegisterMenuScriptFunctions(manager);
    RegisterSoundScriptFunctions(manager);
    RegisterMenuMPScriptFunctions(manager);
    RegisterObjectScriptFunctions(manager);
    RegisterPlayerScriptFunctions(manager);
}

void ScriptFaultNoObject(const char* function, int id)
{
    vantry::os::Printer::logf(vantry::ELL_WARNING, "SCRIPT: %s: no object %d", function, id);
}

void ScriptFaultNoComponent(const char* function, int id, int componentType)
{
    vantry::os::Printer::logf(vantry::ELL_WARNING, "SCRIPT: %s: object %d has no component of type %d", function, id,
                              componentType);
}

void ScriptFaultCannotAct(const char* function, const char* why)
{
    vantry::os::Printer::logf(vantry::ELL_WARNING, "SCRIPT: %s cannot act: %s", function, why);
}

int ScriptArgInt(lua_State* L, int index)
{
    // Lua's integers are int and its conversion saturates (cmake/lua/luaconf.h).
    return lua_tointeger(L, index);
}

float ScriptArgNumber(lua_State* L, int index)
{
    return lua_tonumber(L, index);
}

bool ScriptArgBool(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

const char* ScriptArgText(lua_State* L, int index)
{
    // Lua owns the text, so the pointer holds only while the value stays on the stack; a number in
    // the slot is converted to a string in place.
    const char* text = lua_tolstring(L, index, nullptr);
    return text != nullptr ? text : "";
}

std::vector<int> ScriptArgIntsFromLast(lua_State* L, int first)
{
    std::vector<int> values;
    // With first = 2 and arguments 7, 8, 9 the result is 9, 8. The i >= 1 test keeps a first below
    // 1 from reading index 0 or the negative, top-relative ones.
    for (int i = lua_gettop(L); i >= first && i >= 1; --i)
        values.push_back(ScriptArgInt(L, i));
    return values;
}

int ScriptTextInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // "12abc" gives 12, and "3000000000" fits long long, so the checks below can bring it down to
    // INT_MAX.
    const long long v = std::strtoll(text, nullptr, 10);  // saturates at the long long range
    if (v < INT_MIN)
        return INT_MIN;
    if (v > INT_MAX)
        return INT_MAX;
    return int(v);
}

int ScriptYieldSleep(lua_State* L, int ms)
{
    lua_pushinteger(L, 2);
    lua_pushinteger(L, ms);
    return lua_yield(L, 2);
}

int ScriptYieldEnable(lua_State* L, int ms, CGameObject* object)
{
    CLuaScriptManager* manager = CLuaScriptManager::Singleton;
    if (manager == nullptr)
        return 0;
    // Issued before the yield because HandleYield redeems the handle from index 3 for this same
    // coroutine.
    void* handle = manager->IssueEnableHandle(L, object);
    lua_pushinteger(L, 3);
    lua_pushinteger(L, ms);
    if (handle != nullptr)
        lua_pushlightuserdata(L, handle);
    else
        lua_pushnil(L);  // not a slot's coroutine: nothing can be enabled through this yield
    return lua_yield(L, 3);
}

int ScriptArgIntIn(lua_State* L, int index, int low, int high)
{
    return std::clamp(ScriptArgInt(L, index), low, high);
}

float ScriptArgNumberIn(lua_State* L, int index, float low, float high, float current)
{
    const float v = ScriptArgNumber(L, index);
    // NaN is tested first because it compares false with both bounds and would pass through clamp
    // unchanged.
    return std::isnan(v) ? current : std::clamp(v, low, high);
}
