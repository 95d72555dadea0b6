// The script function bridge: the native functions that scripts call into the game, stored as
// globals of the script state, and the argument rules they share. Arguments are read by
// position and never raise a script error: integers truncate toward zero (0 for anything that
// is no number or numeric text), numbers are floats (0 when absent), booleans are false only
// for nil and false, texts are "" when absent or not convertible. A function that finds
// nothing to act on returns no result (the script sees nil).
//
// Each family of functions registers itself from its own source file through one table;
// RegisterScriptFunctions registers every family. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);
class CGameObject;
class CLuaScriptManager;

struct SScriptFunction
{
    const char* name;
    lua_CFunction function;
};

// Registers every family's functions with the manager's state (called by its constructor).
void RegisterScriptFunctions(CLuaScriptManager& manager);

// The families built so far: control flow, level state and environment.
void RegisterLevelScriptFunctions(CLuaScriptManager& manager);
// The menu families: screens, objects and widgets; settings, levels and language.
void RegisterMenuScriptFunctions(CLuaScriptManager& manager);
const SScriptFunction* GetMenuScriptFunctions(int* count);
// The names of a family, in registration order (for tests and tools).
const SScriptFunction* GetLevelScriptFunctions(int* count);
// Messages, sounds and music.
void RegisterSoundScriptFunctions(CLuaScriptManager& manager);
const SScriptFunction* GetSoundScriptFunctions(int* count);
// The multiplayer and online menus.
void RegisterMenuMPScriptFunctions(CLuaScriptManager& manager);
const SScriptFunction* GetMenuMPScriptFunctions(int* count);
// Objects, doors, vehicles, AI and bosses.
void RegisterObjectScriptFunctions(CLuaScriptManager& manager);
const SScriptFunction* GetObjectScriptFunctions(int* count);
// The player, weapons, camera, cinematics, tutorials and effects.
void RegisterPlayerScriptFunctions(CLuaScriptManager& manager);
const SScriptFunction* GetPlayerScriptFunctions(int* count);

// Script faults: the function acts on nothing and prints one line beginning "SCRIPT:" that
// names it and what was missing (an id that names nothing, an object without the component
// it needs, or a part of the game that cannot do it yet).
void ScriptFaultNoObject(const char* function, int id);
void ScriptFaultNoComponent(const char* function, int id, int componentType);
void ScriptFaultCannotAct(const char* function, const char* why);

// Argument conversions shared by every function (index 1 is the first argument).
int ScriptArgInt(lua_State* L, int index);
float ScriptArgNumber(lua_State* L, int index);
bool ScriptArgBool(lua_State* L, int index);
const char* ScriptArgText(lua_State* L, int index);
// Arguments stored as settings, clamped to the range the settings loader accepts: a value it
// refuses would make the next start discard every setting. A number that is not a number (NaN)
// gives `current`.
int ScriptArgIntIn(lua_State* L, int index, int low, int high);
float ScriptArgNumberIn(lua_State* L, int index, float low, float high, float current);
// The integers of the arguments from the last down to `first` (empty when there are fewer
// arguments than `first`).
std::vector<int> ScriptArgIntsFromLast(lua_State* L, int first);
// The leading decimal number of a script's text as atoi reads it, saturated to the int range
// (atoi's result is undefined past it); 0 without digits.
int ScriptTextInt(const char* text);

// Suspends the calling coroutine with yield kind 2: it sleeps `ms` milliseconds. Use as
// `return ScriptYieldSleep(L, ms);`. Fails with a script error outside a started coroutine.
int ScriptYieldSleep(lua_State* L, int ms);
// Suspends with yield kind 3: `object` is enabled after `ms` milliseconds, then the script goes
// on. The object travels as a handle the script manager issued to this coroutine.
int ScriptYieldEnable(lua_State* L, int ms, CGameObject* object);
