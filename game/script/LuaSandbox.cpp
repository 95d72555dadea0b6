#include "game/script/LuaSandbox.h"

#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "platform/Rand.h"

#include <cmath>
#include <cstring>

// Globals of the base library that load code from text, files or bytes, or make userdata
// with finalisers that would run at arbitrary points.
static const char* const RemovedGlobals[] = {"dofile", "loadfile", "load", "loadstring", "newproxy"};

bool IsPrecompiledChunk(const char* text, std::size_t length)
{
    return text != nullptr && length > 0 && text[0] == LUA_SIGNATURE[0];
}

// math.random with the standard library's ranges, drawn from the game's generator.
static int ScriptMathRandom(lua_State* L)
{
    const lua_Number r = lua_Number(platform::Rand() % platform::RAND_MAX_VALUE) /
                         lua_Number(platform::RAND_MAX_VALUE);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1: {
        const int u = luaL_checkint(L, 1);
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * lua_Number(u)) + 1);
        break;
    }
    case 2: {
        const int l = luaL_checkint(L, 1);
        const int u = luaL_checkint(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        lua_pushnumber(L, std::floor(r * (lua_Number(u) - lua_Number(l) + 1)) + lua_Number(l));
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

static int ScriptMathRandomSeed(lua_State* L)
{
    platform::SRand(unsigned(luaL_checkint(L, 1)));
    return 0;
}

// string.rep that checks the result's size first: repeating an empty text or asking for more
// than the state may hold would otherwise loop for billions of steps inside the library.
static int ScriptStringRep(lua_State* L)
{
    std::size_t l = 0;
    const char* s = luaL_checklstring(L, 1, &l);
    const lua_Integer n = luaL_checkinteger(L, 2);
    if (n <= 0 || l == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (std::size_t(n) > CLuaScriptManager::MEMORY_CAP / l)
        return luaL_error(L, "string.rep: result too large");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (lua_Integer i = 0; i < n; ++i)
        luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
    return 1;
}

// Calls the library function a guard wraps (its first upvalue) with the guard's arguments and
// returns all its results.
static int CallWrapped(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Replaces library.name by guard, a closure over the original function and flag.
static void WrapLibraryFunction(lua_State* L, const char* library, const char* name, bool flag,
                                lua_CFunction guard)
{
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    lua_getfield(L, -1, name);
    lua_pushboolean(L, flag ? 1 : 0);
    lua_pushcclosure(L, guard, 2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Pattern items that make the library's matcher call itself (captures and repetitions) may
// nest this deep; the matcher has no depth limit of its own, so a pattern of many thousand
// "a?" would overflow the C stack. Counting these characters bounds the depth from above.
static const std::size_t MAX_PATTERN_NESTING = 200;

static std::size_t PatternNesting(const char* pattern, std::size_t length)
{
    std::size_t nesting = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (pattern[i] != '\0' && std::strchr("()?*+-", pattern[i]) != nullptr)
            ++nesting;
    }
    return nesting;
}

// string.find, match, gmatch and gsub, refusing patterns that nest too deeply before the
// library matches them (a plain find matches no pattern and is always let through).
static int ScriptStringPatternGuard(lua_State* L)
{
    const bool plain = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
    std::size_t length = 0;
    const char* pattern = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (pattern != nullptr && !plain && PatternNesting(pattern, length) > MAX_PATTERN_NESTING)
        return luaL_error(L, "pattern too complex");
    return CallWrapped(L);
}

static void GuardPatternFunction(lua_State* L, const char* name, bool hasPlainFlag)
{
    WrapLibraryFunction(L, LUA_STRLIBNAME, name, hasPlainFlag, &ScriptStringPatternGuard);
}

// Instructions charged for each coroutine a script creates.
static const long long COROUTINE_CREATION_COST = 10000;

// coroutine.create, wrap and resume, refused once the running call has used its instruction
// budget: otherwise a script that starts coroutines from coroutines could keep spawning work
// faster than each one is stopped.
static int ScriptCoroutineGuard(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    CLuaScriptManager::SLimits* limits = static_cast<CLuaScriptManager::SLimits*>(ud);
    if (limits->exhausted)
        return luaL_error(L, "script stopped: no more coroutines after the instruction budget");
    // A new coroutine costs far more than one instruction; it is charged as many.
    if (lua_toboolean(L, lua_upvalueindex(2)))
        limits->instructions += COROUTINE_CREATION_COST;
    return CallWrapped(L);
}

static void GuardCoroutineFunction(lua_State* L, const char* name, bool creates)
{
    WrapLibraryFunction(L, LUA_COLIBNAME, name, creates, &ScriptCoroutineGuard);
}

static void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

static void SetLibraryFunction(lua_State* L, const char* library, const char* name, lua_CFunction f)
{
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void OpenSandboxLibraries(lua_State* L)
{
    // The base library also opens "coroutine".
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    for (const char* name : RemovedGlobals) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    SetLibraryFunction(L, LUA_MATHLIBNAME, "random", &ScriptMathRandom);
    SetLibraryFunction(L, LUA_MATHLIBNAME, "randomseed", &ScriptMathRandomSeed);
    SetLibraryFunction(L, LUA_STRLIBNAME, "rep", &ScriptStringRep);
    GuardPatternFunction(L, "find", true);
    GuardPatternFunction(L, "match", false);
    GuardPatternFunction(L, "gmatch", false);
    GuardPatternFunction(L, "gsub", false);
    GuardCoroutineFunction(L, "create", true);
    GuardCoroutineFunction(L, "wrap", true);
    GuardCoroutineFunction(L, "resume", false);
}
