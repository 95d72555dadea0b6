// Script functions of messages, sounds and music. Messages go to the level's message display
// (ScriptLevelMessages.h); sounds and music to the sound manager by name, which ignores names
// of no sound, including names too long to be one. Nothing happens without a sound manager.
#include "engine/core/os.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/script/ScriptLevelMessages.h"
#include "game/sound/AuvoSoundManager.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace vantry {
namespace video {
extern bool bug_anim_init;
} // namespace video
} // namespace vantry

namespace {

ILevelMessages* s_levelMessages = nullptr;

// The one sound a level script must not start while the animation trace runs.
const char SoundScriptTracedBreakIn[] = "Lvl1_ID5_Mech_breakin_sfx.wav";

// ---- Messages ----

// Pairs of (string name, value) from the first argument on, then a closing pair of the last two
// arguments; a pair with an empty name is skipped. With fewer than two arguments there is no
// closing pair, so nothing is shown.
int ShowMessage(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n < 2)
        return 0;
    std::vector<std::string> names;
    std::vector<int> values;
    const int pairs = (n - 2) / 2;
    for (int p = 0; p < pairs; ++p) {
        const char* name = ScriptArgText(L, 1 + 2 * p);
        if (*name == '\0')
            continue;
        names.push_back(name);
        values.push_back(ScriptArgInt(L, 2 + 2 * p));
    }
    const std::string lastName = ScriptArgText(L, n - 1);
    const int lastValue = ScriptArgInt(L, n);
    if (s_levelMessages != nullptr)
        s_levelMessages->ShowMessage(names, values, lastName, lastValue);
    return 0;
}

int ShowMessage2(lua_State* L)
{
    std::string names[4];
    int values[4];
    for (int i = 0; i < 4; ++i) {
        names[i] = ScriptArgText(L, 1 + i);
        values[i] = ScriptArgInt(L, 5 + i);
    }
    const std::string text = ScriptArgText(L, 9);
    if (s_levelMessages != nullptr)
        s_levelMessages->ShowMessage2(names, values, text);
    return 0;
}

int ShowMessageEx(lua_State* L)
{
    const std::string name = ScriptArgText(L, 1);
    int values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = ScriptArgInt(L, 2 + i);
    const std::string text = ScriptArgText(L, 6);
    const bool flag = ScriptArgBool(L, 7);
    const std::string text2 = ScriptArgText(L, 8);
    const std::string text3 = ScriptArgText(L, 9);
    if (s_levelMessages != nullptr)
        s_levelMessages->ShowMessageEx(name, values, text, flag, text2, text3, 2000, 8.0f, true);
    return 0;
}

int ShowStatusMessage(lua_State* L)
{
    // Numbers convert to text in Lua, but a string name is never a number.
    if (lua_type(L, 1) != LUA_TSTRING) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "ShowStatusMessage ERROR NO STRING AS PARAMETER !!!!");
        return 0;
    }
    if (s_levelMessages != nullptr)
        s_levelMessages->ShowStatusMessage(ScriptArgText(L, 1));
    return 0;
}

// ---- Sounds and music ----

AuvoSoundManager* Sounds()
{
    return AuvoSoundManager::Singleton;
}

int StartSound(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    const char* name = ScriptArgText(L, 1);
    if (sounds == nullptr || (vantry::video::bug_anim_init && std::strcmp(name, SoundScriptTracedBreakIn) == 0))
        return 0;
    sounds->Play(name, ScriptArgBool(L, 2), ScriptArgInt(L, 3), 1, false);
    return 0;
}

int StartSoundAtWaypoint(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    if (sounds == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const bool loop = ScriptArgBool(L, 3);
    const int fadeIn = ScriptArgInt(L, 4);
    const CLevel* level = CLevel::GetLevel();
    const CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    const CWayPointObject* waypoint = zones != nullptr ? zones->FindWayPoint(ScriptArgInt(L, 2)) : nullptr;
    if (waypoint == nullptr) {
        sounds->Play(name, loop, fadeIn, 1, false);
        return 0;
    }
    const AuvoSoundManager::Vector3 at(waypoint->m_position[0], waypoint->m_position[1],
                                       waypoint->m_position[2]);
    sounds->Play3D(name, at, loop, 1, false, 1.0f, 2500.0f, 1.0f, fadeIn);
    return 0;
}

int StopSound(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    if (sounds != nullptr)
        sounds->Stop(sounds->GetSoundIdFromName(ScriptArgText(L, 1)), ScriptArgInt(L, 2));
    return 0;
}

// A music that plays already goes on undisturbed; a new one becomes the level's current music,
// which the level restarts after a checkpoint. The level keeps the table's name of the sound.
int StartMusic(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    if (sounds == nullptr)
        return 0;
    const SoundId id = sounds->GetSoundIdFromName(ScriptArgText(L, 1));
    if (id == nullptr || sounds->IsPlaying(id))
        return 0;
    const bool loop = ScriptArgBool(L, 2);
    sounds->Play(id, loop, ScriptArgInt(L, 3), 1, false);
    CLevel* level = CLevel::GetLevel();
    const char* stored = sounds->GetSoundNameFromId(id);
    if (level != nullptr && stored != nullptr && std::strlen(stored) <= std::size_t(CLevel::MUSIC_NAME_MAX)) {
        level->m_musicName = stored;
        level->m_musicFlag = loop;
    }
    return 0;
}

int StopMusic(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    if (sounds == nullptr)
        return 0;
    const SoundId id = sounds->GetSoundIdFromName(ScriptArgText(L, 1));
    if (id != nullptr)
        sounds->Stop(id, ScriptArgInt(L, 2));
    return 0;
}

// The engine refuses state names longer than an interactive music's state can hold.
int SetInteractiveMusicState(lua_State* L)
{
    AuvoSoundManager* sounds = Sounds();
    if (sounds != nullptr)
        sounds->SetInteractiveMusicState(ScriptArgText(L, 1), ScriptArgText(L, 2));
    return 0;
}

const SScriptFunction SoundFunctions[] = {
    {"ShowMessage", ShowMessage},
    {"ShowMessage2", ShowMessage2},
    {"ShowMessageEx", ShowMessageEx},
    {"ShowStatusMessage", ShowStatusMessage},
    {"StartSound", StartSound},
    {"StartSoundAtWaypoint", StartSoundAtWaypoint},
    {"StopSound", StopSound},
    {"StartMusic", StartMusic},
    {"StopMusic", StopMusic},
    {"SetInteractiveMusicState", SetInteractiveMusicState},
};
static_assert(std::size(SoundFunctions) == 10, "the messages, sounds and music family has 10 functions");

} // namespace

void SetLevelMessages(ILevelMessages* messages)
{
    s_levelMessages = messages;
}

ILevelMessages* GetLevelMessages()
{
    return s_levelMessages;
}

void RegisterSoundScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : SoundFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetSoundScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = int(std::size(SoundFunctions));
    return SoundFunctions;
}
