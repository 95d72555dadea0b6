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
    if(NOT m STREQUAL "lstrlib" AND NOT m STREQUAL "lvm" AND NOT m STREQUAL "lstring")
        configure_file(${lua_src}/src/${m}.c ${lua_build}/${m}.c COPYONLY)
    endif()
    list(APPEND lua_srcs ${lua_build}/${m}.c)
endforeach()

# Work that one library call does in C without running instructions is charged to the script's
# budget (ov_lua_charge, cmake/lua/ovmeter.c): every step of the pattern matcher (a pattern of a
# few dozen characters can otherwise backtrack for days), the bytes a plain find compares, the
# bytes of long strings compared with < and <=, concatenated, made or looked up. Each edit must find its text, so a changed
# source fails the configure step instead of losing its meter silently.
# The edited copy replaces the plain one only when its text changed, so a new configure run does
# not rebuild the library.
function(ov_lua_edit file old new)
    if(NOT EXISTS ${lua_build}/${file}.edited)
        file(READ ${lua_src}/src/${file} text)
    else()
        file(READ ${lua_build}/${file}.edited text)
    endif()
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Lua source ${file} differs from 5.1.5: \"${old}\" not found")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    file(WRITE ${lua_build}/${file}.edited "${text}")
endfunction()
file(REMOVE ${lua_build}/lstrlib.c.edited ${lua_build}/lvm.c.edited ${lua_build}/lstring.c.edited)
# Each step of the matcher (measured: about as long as three instructions), each character a
# repetition tries (its class's length) and each character a balance or back-reference scans or
# compares.
ov_lua_edit(lstrlib.c "static const char *match (MatchState *ms, const char *s, const char *p);\n"
    "static const char *match (MatchState *ms, const char *s, const char *p);\n#define singlematch(c, p, ep) (ov_lua_charge(ms->L, (size_t)((ep) - (p))), singlematch((c), (p), (ep)))\n#define matchbracketclass(c, p, ec) (ov_lua_charge(ms->L, (size_t)((ec) - (p))), matchbracketclass((c), (p), (ec)))\n")
ov_lua_edit(lstrlib.c "  init: /* using goto's to optimize tail recursion */\n"
    "  init: /* using goto's to optimize tail recursion */\n  ov_lua_charge(ms->L, 3);\n")
ov_lua_edit(lstrlib.c "    while (++s < ms->src_end) {\n"
    "    while (++s < ms->src_end && (ov_lua_charge(ms->L, 1), 1)) {\n")
ov_lua_edit(lstrlib.c "  if ((size_t)(ms->src_end-s) >= len &&\n"
    "  if ((size_t)(ms->src_end-s) >= len && (ov_lua_charge(ms->L, len / OV_LUA_BYTES_PER_STEP), 1) &&\n")
# A plain find: the bytes compared at each candidate position.
ov_lua_edit(lstrlib.c "static const char *lmemfind (const char *s1, size_t l1,\n                               const char *s2, size_t l2) {"
    "static const char *lmemfind (lua_State *L, const char *s1, size_t l1,\n                               const char *s2, size_t l2) {")
ov_lua_edit(lstrlib.c "      if (memcmp(init, s2+1, l2) == 0)"
    "      if ((ov_lua_charge(L, 1 + l2 / OV_LUA_BYTES_PER_STEP), memcmp(init, s2+1, l2) == 0))")
ov_lua_edit(lstrlib.c "lmemfind(s+init, l1-init, p, l2)" "lmemfind(L, s+init, l1-init, p, l2)")
ov_lua_edit(lvm.c "int luaV_lessthan (lua_State *L, const TValue *l, const TValue *r) {"
    "static int ov_l_strcmp (lua_State *L, const TString *ls, const TString *rs) {\n  size_t n = ls->tsv.len < rs->tsv.len ? ls->tsv.len : rs->tsv.len;\n  ov_lua_charge(L, 1 + n / OV_LUA_BYTES_PER_STEP);\n  return l_strcmp(ls, rs);\n}\n\n\nint luaV_lessthan (lua_State *L, const TValue *l, const TValue *r) {")
ov_lua_edit(lvm.c "return l_strcmp(rawtsvalue(l), rawtsvalue(r)) < 0;"
    "return ov_l_strcmp(L, rawtsvalue(l), rawtsvalue(r)) < 0;")
ov_lua_edit(lvm.c "return l_strcmp(rawtsvalue(l), rawtsvalue(r)) <= 0;"
    "return ov_l_strcmp(L, rawtsvalue(l), rawtsvalue(r)) <= 0;")
# The bytes a concatenation copies, and the bytes of every long string made or looked up (an
# existing string is compared whole, so even a result that allocates nothing costs its length).
# Short strings are free: the budget error message is made of them (by concatenation).
ov_lua_edit(lvm.c "      buffer = luaZ_openspace(L, &G(L)->buff, tl);"
    "      if (tl > 1024) ov_lua_charge(L, tl / OV_LUA_BYTES_PER_STEP);\n      buffer = luaZ_openspace(L, &G(L)->buff, tl);")
ov_lua_edit(lstring.c "TString *luaS_newlstr (lua_State *L, const char *str, size_t l) {\n"
    "TString *luaS_newlstr (lua_State *L, const char *str, size_t l) {\n  if (l > 1024) ov_lua_charge(L, l / OV_LUA_BYTES_PER_STEP);\n")
foreach(f lstrlib.c lvm.c lstring.c)
    configure_file(${lua_build}/${f}.edited ${lua_build}/${f} COPYONLY)
endforeach()
list(APPEND lua_srcs ${CMAKE_SOURCE_DIR}/cmake/lua/ovmeter.c)

add_library(ovlua ${OV_LIBRARY_TYPE} ${lua_srcs})
target_include_directories(ovlua SYSTEM PUBLIC ${lua_build})
# Third-party code: its own warnings are not ours to fix. The library's remaining number
# casts (string.format's %d and %c) give the host's conversion result for huge numbers.
# The code relies on signed arithmetic wrapping (unpack's "e - i + 1" overflow test, the
# table's "key - 1" range test for the key -2^31), which C leaves undefined without -fwrapv.
# Optimised in every build, the sanitizer builds included (where it stays instrumented): tests
# run hostile scripts up to their whole instruction budget, which the interpreter at -O0 under
# the sanitizers takes most of a minute to spend.
target_compile_options(ovlua PRIVATE -w -fwrapv -fno-sanitize=float-cast-overflow -O2
                       ${OV_FUZZ_COVERAGE})
target_compile_definitions(ovlua PRIVATE LUA_USE_APICHECK)
