// The track ("data/levels/proving04.txt"): one frame of the running level, started from the main
// menu on the sample set with its objects library (bench/LevelFrameBench.h), against the 50 ms
// in-game frame, the rasteriser left out. BM_TrackFrame times the track as the player starts it:
// in the mech its start point names, the car, the bike, the practice target, the catcher and the AI
// car on the yard.
#include "bench/LevelFrameBench.h"
#include "game/player/CPlayerMechComponent.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_TrackFrame(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving04.lvc";
    // The yard, the start's mech, the car, the bike stand, the AI car, the catcher and the
    // practice target.
    bench.requiredObjects = {401, 1101, 1201, 1301, 1401, 1501, 1701};
    bench.warmUpFrames = 20;
    bench.asTheFrameDoes = true;
    bench.after = [](CLevel&, CGameObject& player) -> std::string {
        const IComponent* mech = player.GetComponent(CPlayerMechComponent::TYPE);
        if (mech == nullptr || !mech->IsEnabled())
            return "the player did not start in the mech its start point names";
        return std::string();
    };
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
