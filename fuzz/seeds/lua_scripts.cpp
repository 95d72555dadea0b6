// Seeds of the level-script fuzz target: level, trigger and menu handler chunks in the shapes
// the game's data uses (handlers named "Obj%d_...", waits, object events, environment calls),
// the trigger scripts of the game-objects library writer's sample templates, and the sample
// data's menu scripts (data/menus/*.lua, which the menu writer puts into the buttons), and
// hostile scripts that must end within their budget.
#include "SeedRegistry.h"

#include "game/objects/WorldRecords.h"
#include "tools/golfile/lib/GolSamples.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

// Walks the components of the sample templates and adds the trigger scripts. The cast gives null
// for another record kind or an empty pointer, and empty scripts are passed over.
void AddLibraryScripts(ov::fuzz::SeedSink& sink)
{
    // Counts added scripts, not components, so the seed names run on without gaps.
    int n = 0;
    for (const golfile::STemplate& t : golfile::SampleTemplates(false))
        for (const golfile::SComponent& c : t.components)
            if (const auto* trigger = dynamic_cast<const CComponentTrigger*>(c.record.get()))
                if (!trigger->m_script.empty())
                    sink.add("library_trigger_" + std::to_string(n++), trigger->m_script);
}

// Adds the .lua files of the source tree's menu folder. The folder path is fixed when the program
// is built, and a folder that cannot be opened adds nothing. Directory order does not matter,
// since a seed is named after its file.
void AddMenuScripts(ov::fuzz::SeedSink& sink)
{
    const std::string folder = std::string(OV_SOURCE_DIR) + "/data/menus";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        // Copied because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        // The size test comes first so that size() - 4 cannot wrap below zero. It also turns away
        // "." and "..", and a file called just ".lua"; "a.lua" has 5 characters and is compared
        // from position 1.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".lua") != 0)
            continue;
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream text;
        // An empty file copies nothing and so gives an empty seed.
        text << in.rdbuf();
        sink.add("menu_" + name, text.str());
    }
    closedir(dir);
}

const ov::fuzz::SSeedWriter Seeds("fuzz_lua_scripts", [](ov::fuzz::SeedSink& sink) {
    sink.add("wait_and_events", std::string(
        "function Obj1_OnEnter(id)\n"
        "  Wait(150)\n"
        "  local e = WaitForMultipleEvents('TargetHit', 'Paralyze', 'SpawnEnd_2')\n"
        "  SendEvent(2, 'activate', 1, 'on', true)\n"
        "  WaitForEnemiesDead(1, 2, 3)\n"
        "end\n"));
    sink.add("environment", std::string(
        "function Obj2_OnEnter()\n"
        "  SetFogColor(255, 128, 0) SetFogDistance(10, 900) SetSkybox(3) SetLODLevelDist(2, 300)\n"
        "  SetTerrainType('Sand') StartFadeOut(0, 0x000000) StartFadeIn(500, 0xFFFFFF)\n"
        "  LoadLevelSections(2, 3, 0, 40) EnablePortal(1) DisablePortal(2) SetState(3, 'open')\n"
        "  return GetNoEnemies(), GetNoOldAliens(), GetNoTurrets(), IsLowDevice()\n"
        "end\n"));
    // The counter is a global set when the chunk loads, so it keeps its value between clicks. The
    // last call yields directly instead of going through a wait function.
    sink.add("menu_click", std::string(
        "count = 0\n"
        "function Obj1_OnClick()\n"
        "  count = count + 1\n"
        "  local name, id = WaitForEvent('ThrowableDied')\n"
        "  coroutine.yield(3, 10, this)\n"
        "end\n"));
    // The table is filled while the chunk loads and read later by the handler; its third item is
    // "3:xxx". The handler also waits for a negative time.
    sink.add("tables_and_strings", std::string(
        "local t = {}\n"
        "for i = 1, 20 do t[#t + 1] = string.format('%d:%s', i, string.rep('x', i)) end\n"
        "function Obj1_OnEnter() Wait(-1) WaitForEvent('AllEnemiesDead') return table.concat(t, ',') end\n"));
    // The first call reads and writes the same control, and the two achievement calls pass a
    // string and a number as the title.
    sink.add("menu_options", std::string(
        "function Obj20_OnClick()\n"
        "  Menu_MultiOptionSetValue(30, Menu_MultiOptionGetValue(30) + 1) Menu_SetGoToMenuEventPending(true)\n"
        "  Menu_RefreshControlScheme() Menu_UpdateCurrentState() EndLevel(Menu_IsCheatEnabled())\n"
        "  AchievementDoneByTitle('STR_A') AchievementFailByTitle(7)\n"
        "end\n"));
    // Lines that once crashed or hung the game: huge integer ranges, the constant -2^31, a
    // looping message handler, backtracking and scanning patterns, huge table positions, long
    // strings compared, copied and looked up, collections in a loop.
    sink.add("hostile_ranges", std::string(
        "local ok, e = pcall(unpack, {}, -1e10, 1e10)\n"
        "local t = {} t[-2^31] = 1 t[2^31] = 2 table.insert(t, -1e10, 3)\n"
        "function Obj1_OnEnter() table.insert({}, 2^40, 1) return select('#', unpack({1, 2}, -2^31, -2^31 + 2)) end\n"));
    // xpcall catches ordinary errors, so a stop raised as one inside loop would run a handler that
    // loops as well. The last line does its looping while the chunk loads, outside any handler
    // function.
    sink.add("hostile_handler", std::string(
        "local function loop() while true do end end\n"
        "function Obj1_OnEnter() xpcall(loop, loop) end\n"
        "function Obj2_OnEnter() xpcall(function() error('x') end, loop) end\n"
        "xpcall(loop, function(m) return m end)\n"));
    // No subject holds what its pattern needs at the end, so the matcher tries everything. Twenty
    // a* can share 40 letters in a huge number of ways, and '.-b' rescans from each start, about
    // 5e9 steps for 1e5 letters. The plain search and '%b()' also repeat long scans from many
    // starts.
    sink.add("hostile_patterns", std::string(
        "function Obj1_OnEnter() return string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b') end\n"
        "function Obj2_OnEnter() return string.find(string.rep('a', 1e5), '.-b') end\n"
        "function Obj3_OnEnter() return string.find(string.rep('a', 4e6), string.rep('a', 2e6) .. 'b', 1, true) end\n"
        "function Obj4_OnEnter() return string.gsub(string.rep('(', 1e4), '%b()', '') end\n"));
    // A pass takes few Lua instructions but touches millions of bytes, so instruction counts alone
    // say little about the time. In Obj2 the strings differ only after 4,000,000 equal characters.
    sink.add("hostile_strings", std::string(
        "local s = string.rep('x', 4e6)\n"
        "function Obj1_OnEnter() while true do local t = s .. 'y' end end\n"
        "function Obj2_OnEnter() local b = s .. 'y' while true do local _ = s < b end end\n"
        "function Obj3_OnEnter() while true do s:sub(1) s:upper() end end\n"));
    // Removing the first of 1e5 items shifts the other 99,999. The items are empty strings, so
    // concat costs time but its result stays empty.
    sink.add("hostile_tables", std::string(
        "local t = {} for i = 1, 1e5 do t[i] = '' end\n"
        "function Obj1_OnEnter() while true do table.remove(t, 1) table.maxn(t) table.concat(t) end end\n"
        "function Obj2_OnEnter() collectgarbage('setstepmul', 1e9) collectgarbage('stop') while true do collectgarbage() end end\n"));
    // Busy gives up control after a long count and then carries on, so its cost is spread over
    // many resumes and three handlers. Obj4 appends the current count to make the strings differ,
    // so they cannot share storage: 10,000 passes hold about 1 GB.
    sink.add("hostile_slots", std::string(
        "function Busy() while true do for i = 1, 18000000 do end Wait(0) end end\n"
        "Obj1_OnEnter = Busy Obj2_OnEnter = Busy Obj3_OnEnter = Busy\n"
        "function Obj4_OnEnter() hoard = {} while true do hoard[#hoard + 1] = string.rep('x', 1e5) .. #hoard end end\n"));
    AddLibraryScripts(sink);
    // These names end in ".lua", so a file cannot replace the fixed "menu_click" or "menu_options"
    // seed.
    AddMenuScripts(sink);
});

}  // namespace
