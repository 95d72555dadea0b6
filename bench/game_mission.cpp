// The sample mission ("data/levels/mission01.txt", read and written as the sample-data step
// does): its level file read record by record with the mission's objects library and
// pre-initialised (its script compiled and its entry handler run; no scene, so no model is
// built), against reading the same bytes alone; and one frame of the running mission, started
// from the menus on the sample set with its library (bench/LevelFrameBench.h), against the 50 ms
// in-game frame, the rasteriser left out.
#include "bench/BenchSourceDir.h"
#include "bench/LevelBytesBench.h"
#include "bench/LevelFrameBench.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
        if (!levelfile::ReadLevelSource(text.str(), level, error, &sampledata::SampleTemplateRecordTypes())) {
            std::fprintf(stderr, "mission01.txt: %s\n", error.Describe().c_str());
            std::abort();
        }
        return levelfile::WriteLevel(level.level);
    }();
    return file;
}

// The templates the mission's objects are made from, as the sample set's library holds them.
const std::vector<unsigned char>& MissionLibrary()
{
    static const std::vector<unsigned char> library = golfile::WriteLibrary(sampledata::MissionTemplates());
    return library;
}

void BM_MissionLoad(benchmark::State& state)
{
    const levelfile::Bytes& file = MissionFile();
    const std::vector<unsigned char>& library = MissionLibrary();
    for (auto _ : state) {
        CLevel level;
        level.SetObjectManager(std::make_unique<CGameObjectManager>(library.data(),
                                                                    static_cast<unsigned int>(library.size()), nullptr));
        level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "mission01.lvc");
        while (level.LoadStep()) {
        }
        for (int step = 0; !level.PreInit(step); ++step) {
        }
        // Without its templates the load stops at the first object and times a fraction of it.
        for (int id : {401, 601, 621, 622, 701})
            if (level.FindObjectInRooms(id) == nullptr) {
                state.SkipWithError(("object " + std::to_string(id) + " was not loaded").c_str());
                return;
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

// The mission's frame at its start: the player in the landing bay, the control room's drone
// and soldiers behind its shut door, the script's threads waiting.
void BM_MissionFrame(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "mission01.lvc";
    bench.requiredObjects = {401, 601, 621, 622, 701};
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_MissionFrame)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
