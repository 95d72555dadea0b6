// Seeds of the achievements-save and effect-component fuzz targets: saves written by the
// achievements themselves (fresh, and with some done and shown), and the effect records of the
// sample effects file (every affector kind) as an effect object reads them.
#include "fuzz/seeds/SeedRegistry.h"
#include "game/script/CGameTrophy.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"

namespace {

const ov::fuzz::SSeedWriter TrophySeeds("fuzz_game_trophy", [](ov::fuzz::SeedSink& sink) {
    CGameTrophy fresh;
    sink.add("fresh", fresh.Serialize());
    std::vector<std::uint8_t> some = fresh.Serialize();
    for (int i = 0; i < CGameTrophy::ACHIEVEMENT_COUNT; i += 3) {
        some[4 + 8 * i + 1] = 1; // done
        some[4 + 8 * i + 2] = std::uint8_t(i % 2); // shown
    }
    sink.add("some_done", some);
});

const ov::fuzz::SSeedWriter EffectSeeds("fuzz_effect_component", [](ov::fuzz::SeedSink& sink) {
    for (const effectsfile::SEffect& e : effectsfile::SampleEffects()) {
        effectsfile::Bytes record;
        e.write(record);
        sink.add(e.name, record);
    }
    effectsfile::SEffect none{"none", {}};
    effectsfile::Bytes empty;
    none.write(empty);
    sink.add("no_systems", empty);
});

} // namespace
