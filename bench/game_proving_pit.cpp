// The pit ("data/levels/proving03.txt"): one frame of the running level with every enemy awake
// and fighting, started from the main menu on the sample set with its objects library
// (bench/LevelFrameBench.h), against the 50 ms in-game frame, the rasteriser left out. The
// trigger that runs the level's fight in order is switched off before the player lands on it,
// so nothing puts an enemy to sleep: the spawn manager's drones, the alien boss (its throws by
// tentacle, its shockwave) and the alien commander (its repelling blasts, its cloak) all fight
// the player at once.
#include "bench/LevelFrameBench.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/objects/CSpawnManager.h"
#include "game/weapons/CHealthComponent.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProvingPitFight(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving03.lvc";
    // The room, the start's trigger, the spawn manager, the boss, a crate, the commander.
    bench.requiredObjects = {401, 301, 3010, 3001, 3031, 3050};
    bench.before = [](CLevel& level, CGameObject& player) {
        if (CGameObject* start = level.FindObjectInRooms(301))
            start->Enable(false);
        // The commander and its crate, hidden until the boss is down, join the fight at once.
        for (int id : {3050, 3034})
            if (CGameObject* hidden = level.FindObjectInRooms(id))
                hidden->Enable(true);
        // A player who lives through the whole timing, so that the enemies fight it throughout,
        // and a boss and a commander who live through it too (the boss's shockwaves and the
        // crates it throws hurt the commander as well).
        for (CGameObject* body : {&player, level.FindObjectInRooms(3001), level.FindObjectInRooms(3050)})
            MakeUndying(body);
    };
    // Four seconds: the boss has taunted and lifts its first crate, the commander throws its
    // crate and leaps, the first wave's drone circles the player.
    bench.warmUpFrames = 80;
    bench.asTheFrameDoes = true;
    bench.after = [](CLevel& level, CGameObject& player) -> std::string {
        CGameObject* boss = level.FindObjectInRooms(3001);
        auto* brain = boss != nullptr ? dynamic_cast<CAlienBossAIComponent*>(boss->GetComponent(CAlienBossAIComponent::TYPE))
                                      : nullptr;
        if (brain == nullptr || !brain->IsAIEnabled() || boss->IsDead())
            return "the boss did not fight";
        CGameObject* commander = level.FindObjectInRooms(3050);
        auto* senses = commander != nullptr
                           ? dynamic_cast<CAwarenessComponent*>(commander->GetComponent(CAwarenessComponent::TYPE))
                           : nullptr;
        if (senses == nullptr || !commander->IsEnabled() || !senses->IsAlerted())
            return "the commander did not fight";
        // Its drones, in the way of the boss's shockwaves, may be down and back in their pool.
        CGameObject* manager = level.FindObjectInRooms(3010);
        auto* spawns = manager != nullptr ? dynamic_cast<CSpawnManager*>(manager->GetComponent(CSpawnManager::TYPE)) : nullptr;
        if (spawns == nullptr || spawns->GetCurrentWave() < 0)
            return "the spawn manager sent no drone";
        return PlayerWasHurt(player, 30.0f);
    };
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_ProvingPitFight)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
