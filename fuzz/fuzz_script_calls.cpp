// Every registered script function called from the input, on a small level and a menu manager
// without screens: each call takes a function and an argument list drawn from the bytes
// (numbers, texts up to overlong, booleans, nil, tables; any count). A call may fail as a
// script error (a suspending function outside a coroutine) but never crashes.
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/menus/MenuManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SScriptCallInput
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

std::vector<SScriptFunction> ScriptCallFunctions()
{
    std::vector<SScriptFunction> all;
    const SScriptFunction* (*families[])(int*) = {GetLevelScriptFunctions, GetMenuScriptFunctions,
                                                    GetSoundScriptFunctions, GetMenuMPScriptFunctions};
    for (auto family : families) {
        int count = 0;
        const SScriptFunction* f = family(&count);
        all.insert(all.end(), f, f + count);
    }
    return all;
}

void PushScriptCallArgument(lua_State* L, SScriptCallInput& in)
{
    switch (in.Byte() % 6) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2: lua_pushinteger(L, std::int16_t(in.Byte() | (in.Byte() << 8)) - 10); break;
    case 3: {
        std::uint8_t b[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
        float f;
        std::memcpy(&f, b, 4);
        lua_pushnumber(L, f);
        break;
    }
    case 4: {
        const int length = in.Byte();
        std::string text;
        for (int i = 0; i < length && in.More(); ++i)
            text.push_back(char(in.Byte()));
        if (length > 250)
            text.append(4000, 'x');  // names far past any buffer
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    default: lua_newtable(L); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<SScriptFunction> functions = ScriptCallFunctions();
    GlobalEventManager bus;
    CLevel level;
    CMenuManager menus;
    lua_State* L = CLuaScriptManager::Singleton->GetState();
    SScriptCallInput in{data, size};
    for (int call = 0; call < 64 && in.More(); ++call) {
        const SScriptFunction& f = functions[in.Byte() % functions.size()];
        const int top = lua_gettop(L);
        lua_pushcfunction(L, f.function);
        const int count = in.Byte() % 10;
        for (int i = 0; i < count; ++i)
            PushScriptCallArgument(L, in);
        lua_pcall(L, count, LUA_MULTRET, 0);
        lua_settop(L, top);
    }
    return 0;
}
