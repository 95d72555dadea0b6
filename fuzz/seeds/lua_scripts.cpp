// Seeds of the level-script fuzz target: level, trigger and menu handler chunks in the shapes
// the game's data uses (handlers named "Obj%d_...", waits, object events, environment calls),
// the trigger scripts of the game-objects library writer's sample templates, and the sample
// data's menu scripts (data/menus/*.lua, which the menu writer puts into the buttons).
#include "SeedRegistry.h"

#include "game/objects/WorldRecords.h"
#include "tools/golfile/lib/GolSamples.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

void AddLibraryScripts(ov::fuzz::SeedSink& sink)
{
    int n = 0;
    for (const golfile::STemplate& t : golfile::SampleTemplates(false))
        for (const golfile::SComponent& c : t.components)
            if (const auto* trigger = dynamic_cast<const CComponentTrigger*>(c.record.get()))
                if (!trigger->m_script.empty())
                    sink.add("library_trigger_" + std::to_string(n++), trigger->m_script);
}

void AddMenuScripts(ov::fuzz::SeedSink& sink)
{
    const std::string folder = std::string(OV_SOURCE_DIR) + "/data/menus";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".lua") != 0)
            continue;
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream text;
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
    sink.add("menu_click", std::string(
        "count = 0\n"
        "function Obj1_OnClick()\n"
        "  count = count + 1\n"
        "  local name, id = WaitForEvent('ThrowableDied')\n"
        "  coroutine.yield(3, 10, this)\n"
        "end\n"));
    sink.add("tables_and_strings", std::string(
        "local t = {}\n"
        "for i = 1, 20 do t[#t + 1] = string.format('%d:%s', i, string.rep('x', i)) end\n"
        "function Obj1_OnEnter() Wait(-1) WaitForEvent('AllEnemiesDead') return table.concat(t, ',') end\n"));
    sink.add("menu_options", std::string(
        "function Obj20_OnClick()\n"
        "  Menu_MultiOptionSetValue(30, Menu_MultiOptionGetValue(30) + 1) Menu_SetGoToMenuEventPending(true)\n"
        "  Menu_RefreshControlScheme() Menu_UpdateCurrentState() EndLevel(Menu_IsCheatEnabled())\n"
        "  AchievementDoneByTitle('STR_A') AchievementFailByTitle(7)\n"
        "end\n"));
    AddLibraryScripts(sink);
    AddMenuScripts(sink);
});

}  // namespace
