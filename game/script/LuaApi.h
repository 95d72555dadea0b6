// The Lua 5.1 interface as the scripting code uses it. The library is built by the project
// with float numbers (lua_Number is float); its functions have C linkage.
#pragma once

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include <type_traits>

static_assert(std::is_same<lua_Number, float>::value, "Lua is built with float numbers");
