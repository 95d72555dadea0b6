// The proving ground ("data/levels/proving01.txt"): one frame of the running level, started
// from the main menu on the sample set with its objects library (bench/LevelFrameBench.h),
// against the 50 ms in-game frame, the rasteriser left out. Its devices (the jump pad and the
// teleport watching the player each frame, the arrival room's trigger) are checked to be in the
// level before the timing.
#include "bench/LevelFrameBench.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProvingGroundFrame(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving01.lvc";
    bench.requiredObjects = {401, 402, 901, 911, 921, 301};
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_ProvingGroundFrame)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
