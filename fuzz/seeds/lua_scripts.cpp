// Seeds of the level-script fuzz target: level, trigger and menu handler chunks in the shapes
// the game's data uses (handlers named "Obj%d_...", waits, object events, environment calls).
#include "SeedRegistry.h"

namespace {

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
});

}  // namespace
