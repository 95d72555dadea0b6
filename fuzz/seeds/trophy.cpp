// Seeds of the achievements' targets from the trophy writer: saves of our writer (fresh, some
// rows done, another version) and statistics blocks (empty, with kills by weapon, followed by
// a run of events and frames).
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/trophyfile/lib/TrophyFileWriter.h"

namespace {

const ov::fuzz::SSeedWriter TrophyFileSeeds("fuzz_game_trophy", [](ov::fuzz::SeedSink& sink) {
    ov::tools::STrophyFile file;
    for (int i = 0; i < ov::tools::STrophyFile::RECORDS; i += 5)
        file.records[std::size_t(i)] = {1, 1, std::uint8_t(i % 2), 0, i};
    sink.add("writer_some_done", ov::tools::writeTrophyFile(file));
    file.version = 8;
    sink.add("writer_version_8", ov::tools::writeTrophyFile(file));
});

const ov::fuzz::SSeedWriter TrophyBlockSeeds("fuzz_trophy_checkpoint", [](ov::fuzz::SeedSink& sink) {
    ov::tools::STrophyStats stats;
    sink.add("empty", ov::tools::writeTrophyStats(stats));
    for (int i = 0; i < ov::tools::STrophyStats::COUNTERS; ++i)
        stats.counters[i] = i;
    stats.killsByWeapon = {{1, 4}, {3, 9}, {12, 1}};
    stats.shotsFired = 40;
    stats.shotsMissed = 12;
    std::vector<std::uint8_t> block = ov::tools::writeTrophyStats(stats);
    sink.add("kills_by_weapon", block);
    // Events after the block: four mine deaths, a frame, ten headshots, a frame, an end.
    const std::uint8_t events[] = {6, 4 * 9 + 4, 6, 4 * 9 + 4, 6, 4 * 9 + 4, 6, 4 * 9 + 4, 11, 1,
                                   5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1,
                                   11, 1, 10, 0, 11, 200, 11, 200};
    block.insert(block.end(), events, events + sizeof events);
    sink.add("events", block);
});

} // namespace
