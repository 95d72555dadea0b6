/* Our Lua 5.1 number settings, laid over the package's own luaconf.h (renamed luaconf_base.h
 * in the build tree). Numbers are 32-bit floats, as on the device the scripts were written
 * for, so ids above 2^24 round the same way; printf-style arguments stay double. */
#ifndef ov_luaconf_h
#define ov_luaconf_h

#include "luaconf_base.h"

#include <limits.h>
#include <stdlib.h>

#undef LUA_NUMBER_DOUBLE
#undef LUA_NUMBER
#define LUA_NUMBER float
#undef LUAI_UACNUMBER
#define LUAI_UACNUMBER double
#undef LUA_NUMBER_SCAN
#define LUA_NUMBER_SCAN "%f"
#undef LUA_NUMBER_FMT
#define LUA_NUMBER_FMT "%.7g"
#undef lua_str2number
#define lua_str2number(s, p) strtof((s), (p))

/* Number to integer conversions saturate (NaN gives the lowest value) instead of leaving an
 * out-of-range float conversion undefined: scripts index tables and pass ids with any number.
 * The device's ARM conversion saturates as well. */
static inline int ov_lua_number2int(float n)
{
    if (!(n >= -2147483648.0f))
        return INT_MIN;
    if (n >= 2147483648.0f)
        return INT_MAX;
    return (int)n;
}
#undef lua_number2int
#define lua_number2int(i, n) ((i) = ov_lua_number2int(n))
#undef lua_number2integer
#define lua_number2integer(i, n) ((i) = ov_lua_number2int(n))

/* Integers are int, as on the device: the library's int arguments (luaL_checkint) then come
 * from the saturating conversion above instead of a 64-bit value cut to its low 32 bits, so
 * unpack({}, -1e10, 1e10) asks for INT_MIN..INT_MAX and is refused. */
#undef LUA_INTEGER
#define LUA_INTEGER int

/* Work metering. Script code is stopped by an instruction budget counted in the count hook;
 * work the library does in C for one instruction (pattern matching, comparing long strings,
 * moving table elements, allocating) is charged to the same budget with ov_lua_charge, so no
 * single call runs far past it. The allocator's user data of a state begins with its meter. */
typedef struct OvLuaMeter {
    long long charged;   /* instructions and equivalent work of the running call */
    long long budget;    /* what the running call may use */
    int exhausted;       /* set once charged passes budget; stays until the next call */
    int active;          /* charges count only while script code runs */
} OvLuaMeter;

/* Bytes copied, compared or scanned that cost as much as one instruction. */
#define OV_LUA_BYTES_PER_STEP 16

struct lua_State;
/* Adds units to the running call's work and raises the budget error (a Lua error) once the
 * budget is spent. Only from code that may raise Lua errors. */
void ov_lua_charge(struct lua_State *L, size_t units);
/* The error message of a spent budget. */
#define OV_LUA_BUDGET_MESSAGE "script stopped: it ran out of its instruction budget"

#endif
