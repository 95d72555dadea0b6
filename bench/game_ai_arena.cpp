// The enemies of a written arena (the arena writer's level file and objects library, loaded as
// the game loads a level) in combat with a player who fires at them: the AI controller and the
// room's update for one 50 ms in-game frame. Three arenas of 50 enemies: soldiers only, grunts
// only, and half of each. Reported per frame: "share_of_50ms", the share of the in-game frame
// the enemies take (the goal: under a tenth, 0.1), and "us_per_enemy", which compares the
// grunt's update with the soldier's.
#include "game/ai/CAIController.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"
#include "platform/Rand.h"
#include "tools/arenafile/lib/ArenaLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void BM_ArenaEnemiesFrame(benchmark::State& state)
{
    g_nRandomSeed = 5;
    platform::SRand(5);
    CNPCComponent::ResetGlobalRollTimers();
    arenafile::SArenaOptions options;
    options.soldiers = static_cast<int>(state.range(0));
    options.grunts = static_cast<int>(state.range(1));
    options.guns = 2;
    options.covers = 8;
    options.size = 6000.0f;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    // Every enemy asked for, or the frame would time a smaller fight than its name says.
    if (loaded.level == nullptr || loaded.enemies.size() != static_cast<size_t>(options.soldiers + options.grunts)) {
        state.SkipWithError("the arena's enemies did not all load");
        return;
    }
    CAIController* ai = loaded.level->GetAIController();
    CZonesManager* zones = loaded.level->GetZonesManager();
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A light wound to one enemy every fourth frame keeps them under fire.
        if (frame % 4 == 0) {
            CGameObject* hit = loaded.enemies[static_cast<size_t>(frame / 4) % loaded.enemies.size()];
            CDamage shot;
            shot.m_amount = 0.01f;  // nobody dies however long the benchmark runs
            shot.m_type = DAMAGE_SHOT;
            shot.m_attacker = player.get();
            if (!hit->IsDead())
                hit->ReceiveDamage(shot, false);
        }
        ai->Update(50);
        zones->Update(50);
        CNPCComponent::UpdateRollTimers(50);
        ++frame;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double perFrame = took.count() / static_cast<double>(state.iterations());
    state.counters["share_of_50ms"] = perFrame / 50e-3;
    state.counters["us_per_enemy"] = perFrame * 1e6 / static_cast<double>(loaded.enemies.size());
}
BENCHMARK(BM_ArenaEnemiesFrame)
    ->Args({50, 0})
    ->Args({0, 50})
    ->Args({25, 25})
    ->ArgNames({"soldiers", "grunts"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
