// Seeds for the model-file fuzz targets, written by the model-file writer.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/modelfile/lib/SampleModels.h"

namespace {

namespace mf = ov::modelfile;

const ov::fuzz::SSeedWriter ModelSeeds("fuzz_model_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("walking_skeleton", mf::WriteModelFile(mf::WalkingSkeleton()));
    mf::SModelDesc blocks = mf::WalkingSkeleton();
    blocks.blocks = {{1, 64}, {2, 32}};
    blocks.separateBlocks = false;
    blocks.cameras.push_back({"cam", 0, 60, 1, 1, 100, "#hip"});
    blocks.lights.push_back({"sun", 3, {255, 200, 100, 255}, 1.f});
    blocks.images.push_back({"img", "tex/a.tga", 0});
    blocks.effects = {"fx"};
    blocks.materials.push_back({"mat", "", "", "", 0});
    sink.add("shared_blocks", mf::WriteModelFile(blocks));
    sink.add("large", mf::WriteModelFile(mf::LargeModel(4000)));
    sink.add("walking_character", mf::WriteModelFile(mf::WalkingCharacter()));
    mf::SModelDesc inImage = mf::WalkingCharacter();
    for (mf::SSegmentDesc& s : inImage.segments)
        s.streamed = false;
    sink.add("walking_character_in_image", mf::WriteModelFile(inImage));
});

const ov::fuzz::SSeedWriter SegmentSeeds("fuzz_animation_segments", [](ov::fuzz::SeedSink& sink) {
    std::vector<mf::SKeyVector> v;
    v.push_back(mf::KeysU8({0, 30, 60}));
    v.push_back(mf::KeysU16({0, 15, 30}));
    v.push_back(mf::KeysS32({0, 500, 1000}));
    for (int i = 0; i < 3; ++i)
        v.push_back(mf::KeysF32(std::vector<float>(12, 1.f), 4));
    sink.add("three_encodings", mf::WriteKeyData(v));
});

} // namespace
