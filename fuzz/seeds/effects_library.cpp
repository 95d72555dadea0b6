// Seeds for fuzz_effects_library: the sample effects (every affector kind), an empty library,
// and one effect whose system is cut short.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"

namespace {

const ov::fuzz::SSeedWriter Seeds("fuzz_effects_library", [](ov::fuzz::SeedSink& sink) {
    sink.add("sample", effectsfile::WriteEffectsFile(effectsfile::SampleEffects()));
    sink.add("empty", effectsfile::WriteEffectsFile({}));
    effectsfile::SEffect one{"one", {effectsfile::SSystem()}};
    effectsfile::Bytes cut = effectsfile::WriteEffectsFile({one});
    cut.resize(cut.size() - 20);
    sink.add("cut", cut);
});

} // namespace
