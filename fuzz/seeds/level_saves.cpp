// Seeds of the level-list save and checkpoint-share targets: files the game itself writes.
#include "fuzz/LevelFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/CMemoryStream.h"

namespace {

// One manager gives both seeds, so the order counts: the fresh save has to be built before
// UnlockAll changes the state.
const ov::fuzz::SSeedWriter LevelsSaveSeeds("fuzz_level_levels_save", [](ov::fuzz::SeedSink& sink) {
    CLevelsManager levels;
    levelfuzz::LoadLevelList(levels);
    sink.add("fresh", levels.BuildSaveData());
    levels.UnlockAll();
    sink.add("all_unlocked", levels.BuildSaveData());
});

// Saves the same running level twice, first as it starts and then with fields changed by hand.
const ov::fuzz::SSeedWriter CheckpointSeeds("fuzz_level_checkpoint", [](ov::fuzz::SeedSink& sink) {
    std::unique_ptr<CLevel> level = levelfuzz::RunningRooms();
    CMemoryStream plain(64);
    level->Save(&plain);
    sink.add("start", std::vector<unsigned char>(plain.m_buffer, plain.m_buffer + plain.m_size));
    level->m_musicName = "music_action";
    // One log entry carries three values and the other none, so an empty list is saved too.
    level->m_messageLog = {{3, {1, 2, 3}}, {9, {}}};
    level->m_currentSkyBox = 1;
    level->m_elapsedTime = 65000;
    // A new stream keeps the second save from following the bytes of the first.
    CMemoryStream busy(64);
    level->Save(&busy);
    sink.add("music_and_log", std::vector<unsigned char>(busy.m_buffer, busy.m_buffer + busy.m_size));
});

} // namespace
