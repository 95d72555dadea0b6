// The script state's sandbox. Scripts come from data files and from a library a network peer
// may patch, so they get the base library without its loaders (dofile, loadfile, load,
// loadstring) and without newproxy, and the string, table, math and coroutine libraries; no
// io, os, package or debug. math.random draws from platform::Rand like the rest of the game,
// string.rep refuses results larger than the state may hold before building them, the
// pattern functions refuse patterns whose captures and repetitions nest too deeply, and no
// coroutine is created or resumed once a call has used up its instruction budget.
#pragma once

#include <cstddef>

struct lua_State;

// Opens the allowed libraries into `L`; call inside a protected call.
void OpenSandboxLibraries(lua_State* L);

// True when the text is a precompiled (binary) chunk, which the state never loads.
bool IsPrecompiledChunk(const char* text, std::size_t length);
