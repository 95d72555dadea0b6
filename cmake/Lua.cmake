# Lua 5.1.5, compiled in each build tree with that tree's flags (sanitizers and the fuzzer see
# into it) and our number settings (cmake/lua/luaconf.h: float numbers). The sources come from
# Debian's source package, fetched and checked by scripts/setup.sh; they are never committed.
# Only the core and the libraries that scripts may use are built: no io, os, package or debug
# library exists in the program, so nothing can open them.
set(OV_LUA_SOURCE_DIR "" CACHE PATH "Unpacked Lua 5.1.5 sources (found automatically when empty)")
set(lua_src "${OV_LUA_SOURCE_DIR}")
if(NOT lua_src)
    if(DEFINED ENV{OV_DEPS_DIR})
        set(lua_cache "$ENV{OV_DEPS_DIR}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(lua_cache "$ENV{XDG_CACHE_HOME}/ovgame")
    else()
        set(lua_cache "$ENV{HOME}/.cache/ovgame")
    endif()
    set(lua_src "${lua_cache}/lua-5.1.5")
endif()
if(NOT EXISTS "${lua_src}/src/lua.h")
    message(FATAL_ERROR "Lua 5.1.5 sources not found in ${lua_src}: run scripts/setup.sh "
                        "(or set OV_LUA_SOURCE_DIR)")
endif()

set(lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
    lstring ltable ltm lundump lvm lzio lauxlib lbaselib lmathlib lstrlib ltablib)
set(lua_build "${CMAKE_BINARY_DIR}/lua")
file(GLOB lua_headers "${lua_src}/src/*.h")
set(lua_srcs "")
foreach(h ${lua_headers})
    get_filename_component(n ${h} NAME)
    if(n STREQUAL "luaconf.h")
        configure_file(${h} ${lua_build}/luaconf_base.h COPYONLY)
    else()
        configure_file(${h} ${lua_build}/${n} COPYONLY)
    endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/lua/luaconf.h ${lua_build}/luaconf.h COPYONLY)
# Debian's luaconf names its module folders through this header; no module loader is built.
file(CONFIGURE OUTPUT ${lua_build}/lua5.1-deb-multiarch.h
     CONTENT "#define DEB_HOST_MULTIARCH \"\"\n")
foreach(m ${lua_core})
    configure_file(${lua_src}/src/${m}.c ${lua_build}/${m}.c COPYONLY)
    list(APPEND lua_srcs ${lua_build}/${m}.c)
endforeach()

add_library(ovlua STATIC ${lua_srcs})
target_include_directories(ovlua SYSTEM PUBLIC ${lua_build})
# Third-party code: its own warnings are not ours to fix. The library's remaining number
# casts (string.format's %d and %c) give the host's conversion result for huge numbers.
target_compile_options(ovlua PRIVATE -w -fno-sanitize=float-cast-overflow)
target_compile_definitions(ovlua PRIVATE LUA_USE_APICHECK)
