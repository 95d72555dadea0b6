#include "game/script/LuaSandbox.h"

#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "platform/Rand.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// Globals of the base library that load code from text, files or bytes, or make userdata
// with finalisers that would run at arbitrary points.
static const char* const RemovedGlobals[] = {"dofile", "loadfile", "load", "loadstring", "newproxy"};

static OvLuaMeter& Meter(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<CLuaScriptManager::SLimits*>(ud)->meter;
}

// Charges `count` units of work (64-bit, saturating at the size range) to the running call.
static void Charge(lua_State* L, long long count)
{
    if (count > 0)
        ov_lua_charge(L, count > (long long)(SIZE_MAX / 2) ? SIZE_MAX / 2 : std::size_t(count));
}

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
// than the state may hold would otherwise loop for billions of steps inside the library. The
// result is built in one block by doubling copies, a few passes over it whatever the count (the
// library's buffer takes tens of nanoseconds per repetition); the allocator and the string's
// creation charge its bytes.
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
    const std::size_t total = std::size_t(n) * l;
    char* block = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(block, s, l);
    for (std::size_t done = l; done < total;) {
        const std::size_t piece = std::min(done, total - done);
        std::memcpy(block + done, block, piece);
        done += piece;
    }
    lua_pushlstring(L, block, total);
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
    if (Meter(L).exhausted)
        return luaL_error(L, "script stopped: no more coroutines after the instruction budget");
    // A new coroutine costs far more than one instruction; it is charged as many.
    if (lua_toboolean(L, lua_upvalueindex(2)))
        ov_lua_charge(L, COROUTINE_CREATION_COST);
    return CallWrapped(L);
}

static void GuardCoroutineFunction(lua_State* L, const char* name, bool creates)
{
    WrapLibraryFunction(L, LUA_COLIBNAME, name, creates, &ScriptCoroutineGuard);
}

// xpcall whose message handler never runs for a spent budget: the budget error is raised in the
// count hook, where hooks are off, so a handler that loops would run unmetered for ever. The
// error then passes through unchanged and stops the script like any other.
static int ScriptXpcallHandler(lua_State* L)
{
    if (Meter(L).exhausted)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

static int ScriptXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, &ScriptXpcallHandler, 1);  // the script's handler as its upvalue
    lua_insert(L, 1);                              // handler guard, function
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// The range [i, j] of a table function's optional arguments at `first`, in 64 bits, so a huge
// or negative bound gives a huge count instead of wrapping.
static long long RangeCount(long long i, long long j)
{
    return j >= i ? j - i + 1 : 0;
}

// unpack with the element count checked before anything is pushed.
static int ScriptUnpack(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long i = luaL_optint(L, 2, 1);
    const long long e = lua_isnoneornil(L, 3) ? (long long)lua_objlen(L, 1) : luaL_checkint(L, 3);
    const long long n = RangeCount(i, e);
    if (n == 0)
        return 0;
    if (n > LUAI_MAXCSTACK || !lua_checkstack(L, int(n)))
        return luaL_error(L, "too many results to unpack");
    for (long long k = i; k <= e; ++k)
        lua_rawgeti(L, 1, int(k));
    return int(n);
}

// table.insert and table.remove as the library has them (a position below 1 or past the end
// is taken as it stands), with the elements they move charged first: inserting at -1e10 would
// otherwise move two billion slots in one call.
static int ScriptTableInsert(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long n = (long long)lua_objlen(L, 1);
    long long e = n + 1;
    long long pos = e;
    switch (lua_gettop(L)) {
    case 2:
        break;
    case 3:
        pos = luaL_checkint(L, 2);
        if (pos > e)
            e = pos;
        Charge(L, e - pos);
        for (long long i = e; i > pos; --i) {
            lua_rawgeti(L, 1, int(i - 1));
            lua_rawseti(L, 1, int(i));
        }
        break;
    default:
        return luaL_error(L, "wrong number of arguments to " LUA_QL("insert"));
    }
    if (e > INT_MAX)
        return luaL_error(L, "table.insert: position out of range");
    lua_rawseti(L, 1, int(pos));
    return 0;
}

static int ScriptTableRemove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long e = (long long)lua_objlen(L, 1);
    long long pos = luaL_optint(L, 2, int(e));
    if (!(1 <= pos && pos <= e))
        return 0;
    Charge(L, e - pos);
    lua_rawgeti(L, 1, int(pos));
    for (; pos < e; ++pos) {
        lua_rawgeti(L, 1, int(pos + 1));
        lua_rawseti(L, 1, int(pos));
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, int(e));
    return 1;
}

// Guards that charge a library function's work before it runs, from the sizes of its
// arguments: the elements a table function visits (n log n for sort) or the bytes a string
// function reads.
static const long long SORT_STEP_COST = 12;

static int ScriptChargeTableWork(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    long long n = (long long)lua_objlen(L, 1);
    if (lua_toboolean(L, lua_upvalueindex(2))) {
        // A sort step (a comparison through the API and its element moves) takes about as long
        // as a dozen instructions.
        long long log = 1;
        while ((1ll << log) < n)
            ++log;
        n *= log * SORT_STEP_COST;
    }
    Charge(L, n);
    return CallWrapped(L);
}

static int ScriptChargeStringWork(lua_State* L)
{
    long long bytes = 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        std::size_t length = 0;
        if (lua_type(L, i) == LUA_TSTRING)
            lua_tolstring(L, i, &length);
        bytes += (long long)length;
    }
    Charge(L, bytes / OV_LUA_BYTES_PER_STEP);
    return CallWrapped(L);
}

// table.concat: the elements of its range, however few bytes they hold.
static int ScriptChargeConcat(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long i = luaL_optint(L, 3, 1);
    const long long j = lua_isnoneornil(L, 4) ? (long long)lua_objlen(L, 1) : luaL_checkint(L, 4);
    Charge(L, RangeCount(i, j));
    return CallWrapped(L);
}

// table.maxn visits every key: the keys it visited are charged as it goes.
static int ScriptTableMaxn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Number max = 0;
    long long visited = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max)
            max = lua_tonumber(L, -1);
        if (++visited % 1024 == 0)
            Charge(L, 1024);
    }
    lua_pushnumber(L, max);
    return 1;
}

// collectgarbage: a full collection or a step visits the whole state, charged by its size;
// the options that tune or stop the collector are ignored (a step multiplier of a billion
// would make every allocation run a full collection, a stopped collector lets garbage reach
// the cap), and answer as the library does.
static int ScriptCollectGarbage(lua_State* L)
{
    static const char* const Options[] = {"stop", "restart", "collect", "count", "step",
                                          "setpause", "setstepmul", nullptr};
    const int option = luaL_checkoption(L, 1, "collect", Options);
    const int kbytes = lua_gc(L, LUA_GCCOUNT, 0);
    switch (option) {
    case 2:
        Charge(L, (long long)kbytes * 1024 / OV_LUA_BYTES_PER_STEP);
        lua_pushinteger(L, lua_gc(L, LUA_GCCOLLECT, 0));
        return 1;
    case 4:
        Charge(L, (long long)kbytes * 1024 / OV_LUA_BYTES_PER_STEP);
        lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, luaL_optint(L, 2, 0)));
        return 1;
    case 3:
        lua_pushnumber(L, lua_Number(kbytes) + lua_Number(lua_gc(L, LUA_GCCOUNTB, 0)) / 1024);
        return 1;
    default:
        lua_pushinteger(L, 0);
        return 1;
    }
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
    SetLibraryFunction(L, "_G", "xpcall", &ScriptXpcall);
    SetLibraryFunction(L, "_G", "unpack", &ScriptUnpack);
    SetLibraryFunction(L, "_G", "collectgarbage", &ScriptCollectGarbage);
    SetLibraryFunction(L, LUA_TABLIBNAME, "insert", &ScriptTableInsert);
    SetLibraryFunction(L, LUA_TABLIBNAME, "remove", &ScriptTableRemove);
    SetLibraryFunction(L, LUA_TABLIBNAME, "maxn", &ScriptTableMaxn);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "sort", true, &ScriptChargeTableWork);
    WrapLibraryFunction(L, LUA_TABLIBNAME, "concat", false, &ScriptChargeConcat);
    // The functions that read all of their text arguments (the others' work follows the size
    // of their result, which the allocator charges).
    static const char* const StringFunctions[] = {"upper", "lower", "reverse", "format"};
    for (const char* name : StringFunctions)
        WrapLibraryFunction(L, LUA_STRLIBNAME, name, false, &ScriptChargeStringWork);
    GuardCoroutineFunction(L, "create", true);
    GuardCoroutineFunction(L, "wrap", true);
    GuardCoroutineFunction(L, "resume", false);
}
