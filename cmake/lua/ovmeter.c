/* The charge function of the work metering declared in our luaconf.h, built into the Lua
 * library. The meter is the first member of the state's allocator user data. */
#include "lua.h"
#include "ldebug.h"

void ov_lua_charge(lua_State *L, size_t units)
{
    void *ud = NULL;
    OvLuaMeter *meter;
    lua_getallocf(L, &ud);
    meter = (OvLuaMeter *)ud;
    if (meter == NULL || !meter->active)
        return;
    /* Saturates: a charge near the size range must not wrap to a small one. */
    if ((unsigned long long)units >= (unsigned long long)(meter->budget + 1 - meter->charged))
        meter->charged = meter->budget + 1;
    else
        meter->charged += (long long)units;
    if (meter->charged > meter->budget)
        meter->exhausted = 1;
    if (meter->exhausted) {
        /* Every further instruction of this coroutine visits the count hook, which stops it. */
        lua_sethook(L, lua_gethook(L), lua_gethookmask(L), 1);
        /* Raised as the virtual machine raises its errors: it may come from inside an
         * instruction (a comparison), where the API's stack room is not guaranteed. */
        luaG_runerror(L, OV_LUA_BUDGET_MESSAGE);
    }
}
