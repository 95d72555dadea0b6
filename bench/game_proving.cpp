// The proving ground ("data/levels/proving01.txt"): one frame of the running level, started
// from the main menu on the sample set with its objects library (bench/LevelFrameBench.h),
// against the 50 ms in-game frame, the rasteriser left out. Its devices (the jump pad and the
// teleport watching the player each frame, the arrival room's trigger) are checked to be in the
// level before the timing. BM_ProvingGroundFight times the frame with its enemies awake and
// fighting: the player put in the arrival room facing the cannon range (its trigger starts the
// vent and, three seconds on, the cannon; the grunt sees the player through the doorway).
// BM_RangeFight does the same for the range ("data/levels/proving02.txt") with all its enemies
// up at once: the laser turret, the gun emplacement, the squad of two, the jumping soldier and
// the mech fighting the player at its firing point.
#include "bench/LevelFrameBench.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/ai/CMechAIComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ProvingGroundFrame(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving01.lvc";
    bench.requiredObjects = {401, 402, 901, 911, 921, 301};
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_ProvingGroundFrame)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_ProvingGroundFight(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving01.lvc";
    bench.requiredObjects = {402, 403, 941, 961, 951};
    bench.before = [](CLevel& level, CGameObject& player) {
        // As the teleport sets the player down: in the arrival room, its zone woken, facing +x
        // (the doorway, the cannon and the grunt beyond it).
        CZone* arrival = level.GetRoomFromID(2);
        player.RotateYaw(-90.0f - player.GetRotation().Z);
        player.SetPosition(vantry::core::vector3df(40.0f, -1.0f, 0.05f));
        player.SetZone(arrival);
        if (arrival != nullptr && level.GetZonesManager() != nullptr)
            level.GetZonesManager()->TeleportInZone(arrival);
        if (auto* onFoot = static_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE)))
            onFoot->TeleportReset();
        // A player who lives through the whole timing, so that the enemies fight it throughout.
        MakeUndying(&player);
    };
    // Four seconds: the vent's leak over, the cannon firing, the grunt fighting.
    bench.warmUpFrames = 80;
    bench.asTheFrameDoes = true;
    bench.after = [](CLevel& level, CGameObject& player) -> std::string {
        CZone* range = level.GetRoomFromID(3);
        if (range == nullptr || !range->IsActive())
            return "the cannon range slept: its enemies did not fight";
        return PlayerWasHurt(player, 50.0f);
    };
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_ProvingGroundFight)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_RangeFight(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving02.lvc";
    bench.requiredObjects = {401, 301, 1101, 1102, 1103, 1104, 1105, 1106};
    bench.before = [](CLevel& level, CGameObject& player) {
        // The firing point's trigger would put every enemy but the turret away as the player
        // lands: without it they all stay up and fight at once.
        if (CGameObject* trigger = level.FindObjectInRooms(301))
            trigger->Enable(false);
        MakeUndying(&player);
    };
    // Four seconds: every enemy has found the player and shoots.
    bench.warmUpFrames = 80;
    bench.asTheFrameDoes = true;
    bench.after = [](CLevel& level, CGameObject& player) -> std::string {
        for (int id : {1101, 1102, 1103, 1104, 1105, 1106}) {
            CGameObject* enemy = level.FindObjectInRooms(id);
            if (enemy == nullptr || !enemy->IsEnabled() || enemy->IsDead())
                return "an enemy of the range was not up: " + std::to_string(id);
        }
        auto* mech = dynamic_cast<CMechAIComponent*>(level.FindObjectInRooms(1106)->GetComponent(CMechAIComponent::TYPE));
        if (mech == nullptr || mech->GetState() == EMS_IDLE)
            return "the mech never fought";
        // The AI controller's tickets ration the soldiers' attacks on the player and the mech
        // fires fixed bursts and salvos: over the warm-up and the 400 frames timed the player
        // loses 99 points, so the least loss that shows a fight is the proving ground's 50.
        return PlayerWasHurt(player, 50.0f);
    };
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_RangeFight)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
