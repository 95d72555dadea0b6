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
static inline long long ov_lua_number2ll(float n)
{
    if (!(n >= -9223372036854775808.0f))
        return LLONG_MIN;
    if (n >= 9223372036854775808.0f)
        return LLONG_MAX;
    return (long long)n;
}
#undef lua_number2int
#define lua_number2int(i, n) ((i) = ov_lua_number2int(n))
#undef lua_number2integer
#define lua_number2integer(i, n) ((i) = (lua_Integer)ov_lua_number2ll(n))

#endif
