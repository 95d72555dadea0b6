// Seeds for the model-file fuzz targets, written by the model-file writer.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/modelfile/lib/SkinningEffects.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

#include <string>
#include <vector>

namespace {

namespace mf = ov::modelfile;

// Supplies inputs for the model-file, model-cache and animation-segment targets. Most seeds take a
// sample model description, change some fields in memory and serialise it with WriteModelFile,
// while the segment seed writes bare key vectors. Channel makes an animation with a single channel
// whose input index is 0 and whose output index picks a value vector of the segment; types from 86
// up also get a parameter name. HandWrittenTracks depends on that numbering, and its model goes to
// both the model and the cache target. Zipped wraps bytes that are already written, so it comes
// after WriteModelFile.
mf::SAnimationDesc Channel(const std::string& id, const std::string& target, uint32_t type,
                           uint32_t output, uint32_t valueType, uint32_t components)
{
    mf::SAnimationDesc a;
    a.id = id;
    mf::SChannelDesc c;
    c.target = target;
    c.type = type;
    c.timeType = 4;
    c.inputIndex = 0;
    c.outputIndex = output;
    c.valueType = valueType;
    c.componentCount = components;
    c.parameterName = type >= 86 ? "param" : "";
    a.channels.push_back(c);
    return a;
}

// One in-image segment (keys at 0, 500 and 1000 ms) animating what the hand-written tracks and
// the byte colours take: a morph weight, visibility, a float and a vector quantity, a texture
// transform, and a material colour whole and in one channel (an alpha fade over its default).
mf::SModelDesc HandWrittenTracks()
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    // The sample's own animations and segments go first, so that the output indexes below count
    // only the vectors pushed here.
    d.animations.clear();
    d.segments.clear();
    // The transform, colour and fade channels target this material by its id.
    d.materials.push_back({"mat", "mat", "", "", 0xFFFFFFFFu});
    mf::SSegmentDesc seg;
    seg.end = 1000;
    // Vector 0 holds the key times that every channel reads through input index 0. The push order
    // is the numbering, so inserting a vector would shift the output indexes 1 to 5. Each value
    // vector must supply three keys: 3 floats of one component, 9 of three, 15 of five, 12 bytes
    // of four and 3 bytes of one.
    seg.vectors.push_back(mf::KeysS32({0, 500, 1000}));
    seg.vectors.push_back(mf::KeysF32({0.f, 0.5f, 1.f}, 1));
    seg.vectors.push_back(mf::KeysF32({0, 0, 0, 1, 2, 3, 4, 5, 6}, 3));
    seg.vectors.push_back(mf::KeysF32(std::vector<float>(15, 0.25f), 5));
    seg.vectors.push_back(mf::KeysU8({10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0}));
    seg.vectors.push_back(mf::KeysU8({255, 128, 0}));
    d.segments.push_back(seg);
    d.wholeEnd = 1000;
    mf::SAnimationDesc weight = Channel("weight", "hip", 14, 1, 6, 1);
    weight.channels[0].subByte = 1;
    d.animations.push_back(weight);
    d.animations.push_back(Channel("visible", "knee", 20, 1, 6, 1));
    d.animations.push_back(Channel("float", "foot", 28, 1, 6, 1));
    d.animations.push_back(Channel("vector", "hip", 33, 2, 6, 3));
    // Five default values go with the five components of each key.
    mf::SAnimationDesc transform = Channel("transform", "mat", 87, 3, 6, 5);
    transform.hasDefault = true;
    transform.defaultValue = {0.1f, 0.2f, 30.f, 2.f, 3.f};
    d.animations.push_back(transform);
    d.animations.push_back(Channel("colour", "mat", 86, 4, 1, 4));
    // Only one component is keyed, with 255, 128 and 0 at 0, 500 and 1000 ms, while the default
    // gives all four bytes.
    mf::SAnimationDesc fade = Channel("fade", "mat", 86, 5, 1, 1);
    fade.hasDefault = true;
    fade.defaultMask = 8;
    fade.defaultBytes = {200, 100, 50, 255};
    d.animations.push_back(fade);
    return d;
}

// The character written as a model file inside a stored ZIP container, as the cache reads it.
std::vector<uint8_t> Zipped(const std::vector<uint8_t>& model)
{
    ov::test::ZipEntrySpec entry;
    entry.name = "little_endian_not_quantized.bdae";
    entry.data = ov::test::Bytes(model.begin(), model.end());
    const ov::test::Bytes zip = ov::test::WriteStoredZip({entry});
    return std::vector<uint8_t>(zip.begin(), zip.end());
}

const ov::fuzz::SSeedWriter ModelSeeds("fuzz_model_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("walking_skeleton", mf::WriteModelFile(mf::WalkingSkeleton()));
    mf::SModelDesc blocks = mf::WalkingSkeleton();
    blocks.blocks = {{1, 64}, {2, 32}};
    blocks.separateBlocks = false;
    // The camera's last field refers to the skeleton's hip node, the same one the hand-written
    // weight and vector tracks target.
    blocks.cameras.push_back({"cam", 0, 60, 1, 1, 100, "#hip"});
    blocks.lights.push_back({"sun", 3, {255, 200, 100, 255}, 1.f});
    blocks.images.push_back({"img", "tex/a.tga", 0});
    blocks.effects = {"fx"};
    blocks.materials.push_back({"mat", "", "", "", 0});
    sink.add("shared_blocks", mf::WriteModelFile(blocks));
    sink.add("large", mf::WriteModelFile(mf::LargeModel(4000)));
    sink.add("walking_character", mf::WriteModelFile(mf::WalkingCharacter()));
    mf::SModelDesc inImage = mf::WalkingCharacter();
    // The loop takes each segment by reference; with a copy the model would keep its streamed
    // flags and repeat the previous seed.
    for (mf::SSegmentDesc& s : inImage.segments)
        s.streamed = false;
    sink.add("walking_character_in_image", mf::WriteModelFile(inImage));
    sink.add("hand_written_tracks", mf::WriteModelFile(HandWrittenTracks()));
});

const ov::fuzz::SSeedWriter CacheSeeds("fuzz_model_cache", [](ov::fuzz::SeedSink& sink) {
    mf::SModelDesc images = mf::WalkingSkeleton();
    images.images.push_back({"img", "tex/a.tga", 0});
    images.images.push_back({"other", "b.png", 0});
    images.effects = {"fx"};
    images.materials.push_back({"mat", "", "", "", 0});
    sink.add("images", mf::WriteModelFile(images));
    sink.add("skinned_character", mf::WriteModelFile(mf::SkinnedCharacter()));
    sink.add("skinning_effects", mf::WriteModelFile(mf::SkinningEffectsModel()));
    sink.add("hand_written_tracks", mf::WriteModelFile(HandWrittenTracks()));
    sink.add("zipped_character", Zipped(mf::WriteModelFile(mf::WalkingCharacter())));
    mf::SModelDesc external = mf::WalkingSkeleton();
    // This is 2 to the power 31, one more than a signed 32-bit integer can hold.
    external.baseOffset = 0x80000000u;
    sink.add("external_slot", mf::WriteModelFile(external));
});

// Three time vectors come first, one per integer encoding, each with a start, middle and end key.
// Three value vectors follow, and 12 floats at four per key give three keys each, the same number
// as the times.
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
