// The sample mission ("data/levels/mission01.txt", read and written as the sample-data step
// does): its level file loaded record by record and pre-initialised (its script compiled and
// its entry handler run), against reading the same bytes alone; and one frame of the running
// mission level (its whole update order, the script threads included; no drawing, so the
// rasteriser is left out) against the 50 ms in-game frame. The frame's counter
// "share_of_50ms" is the share of the frame budget one level frame takes.
#include "bench/BenchSourceDir.h"
#include "bench/LevelBytesBench.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "tools/levelfile/lib/LevelSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const levelfile::Bytes& MissionFile()
{
    static const levelfile::Bytes file = [] {
        std::ifstream in(BenchSourceDir() + "/data/levels/mission01.txt",
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        levelfile::SLevelSource level;
        levelfile::SSourceError error;
        if (!levelfile::ReadLevelSource(text.str(), level, error)) {
            std::fprintf(stderr, "mission01.txt: %s\n", error.Describe().c_str());
            std::abort();
        }
        return levelfile::WriteLevel(level.level);
    }();
    return file;
}

void BM_MissionLoad(benchmark::State& state)
{
    const levelfile::Bytes& file = MissionFile();
    for (auto _ : state) {
        CLevel level;
        level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "mission01.lvc");
        while (level.LoadStep()) {
        }
        for (int step = 0; !level.PreInit(step); ++step) {
        }
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_MissionLoad)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes read as integers only.
void BM_MissionBytesAlone(benchmark::State& state)
{
    const levelfile::Bytes& file = MissionFile();
    for (auto _ : state)
        ReadLevelBytesAlone(file);
}
BENCHMARK(BM_MissionBytesAlone)->Unit(benchmark::kMicrosecond);

void BM_MissionFrame(benchmark::State& state)
{
    const levelfile::Bytes& file = MissionFile();
    CLevel level;
    level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "mission01.lvc");
    while (level.LoadStep()) {
    }
    for (int step = 0; !level.PreInit(step); ++step) {
    }
    level.Init();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        level.Update(50);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.counters["share_of_50ms"] = took.count() / static_cast<double>(state.iterations()) / 50e-3;
}
BENCHMARK(BM_MissionFrame)->Unit(benchmark::kMicrosecond);

} // namespace
