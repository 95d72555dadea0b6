// Seeds for the model-scene fuzz target: scenes written by the model-file writer.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ParticleSamples.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/PostEffectsFile.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/modelfile/lib/SampleScenes.h"

namespace {

namespace mf = ov::modelfile;

// Registers whole models and scenes as seeds for one target, each built by a sample function and
// passed straight to WriteModelFile without changes in between. The seeds do not depend on one
// another, so their order carries no meaning. A new sample needs only another add with its own
// name.
const ov::fuzz::SSeedWriter SceneSeeds("fuzz_model_scene", [](ov::fuzz::SeedSink& sink) {
    sink.add("room", mf::WriteModelFile(mf::RoomScene()));
    sink.add("lit", mf::WriteModelFile(mf::LitScene()));
    sink.add("walking_skeleton", mf::WriteModelFile(mf::WalkingSkeleton()));
    sink.add("walking_character", mf::WriteModelFile(mf::WalkingCharacter()));
    sink.add("skinned_character", mf::WriteModelFile(mf::SkinnedCharacter()));
    sink.add("modular_character", mf::WriteModelFile(mf::ModularCharacter()));
    sink.add("billboards_coronas", mf::WriteModelFile(mf::BillboardScene()));
    sink.add("default_effects", mf::WriteModelFile(mf::DefaultEffectsModel()));
    sink.add("shadow_volume", mf::WriteModelFile(mf::ShadowVolumeModel()));
    sink.add("quads", mf::WriteModelFile(mf::QuadScene()));
    // The same morph scene is written twice; only the argument, 0 or 1, and the seed name differ.
    sink.add("morph_normalised", mf::WriteModelFile(mf::MorphScene(0)));
    sink.add("morph_relative", mf::WriteModelFile(mf::MorphScene(1)));
    sink.add("coloured", mf::WriteModelFile(mf::ColouredScene("x")));
    sink.add("particles", mf::WriteModelFile(mf::ParticleShowcase()));
    sink.add("post_effects", mf::WriteModelFile(mf::PostEffectsModel()));
});

} // namespace
