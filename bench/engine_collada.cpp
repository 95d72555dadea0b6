// Model files and animation keys.
// - Load: reading and relocating a written model file of about 5 MB through the engine's loader,
//   against a plain read of the same bytes into one buffer (the loader's floor).
// - Sampling: one position track sampled at frame rate (key search with the hint, decoding,
//   interpolation) for u8, u16 and s32 key times, float and s16 quantised keys, with the shared
//   search cache on and off.
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/io/CMemoryReadFile.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace vantry;
using vantry::collada::CAnimationData;
using vantry::collada::CResFile;
using vantry::collada::ChooseAnimationTrack;
using vantry::collada::IAnimationTrackEx;
using vantry::collada::SAnimation;
using vantry::collada::SAnimationAccessor;
using vantry::collada::SAnimationAccessorCache;
using vantry::collada::SCollada;

namespace mf = ov::modelfile;

const std::vector<uint8_t>& largeFile()
{
    static const std::vector<uint8_t> bytes = mf::WriteModelFile(mf::LargeModel(5u << 20));
    return bytes;
}

void BM_LoadModelFile(benchmark::State& state)
{
    std::vector<uint8_t> bytes = largeFile();
    const auto load = [&bytes] {
        io::IReadFile* file =
            io::createMemoryReadFile(bytes.data(), long(bytes.size()), "large.bdae", false);
        CResFile* entry = new CResFile("large.bdae", file, false, nullptr);
        const bool loaded = entry->isLoaded();
        entry->drop();
        file->drop();
        return loaded;
    };
    // A file the reader refuses would time its rejection instead of its load.
    if (!load()) {
        state.SkipWithError("the model file was not loaded");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(load());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadModelFile)->Unit(benchmark::kMillisecond);

void BM_PlainReadOfTheSameBytes(benchmark::State& state)
{
    std::vector<uint8_t> bytes = largeFile();
    for (auto _ : state) {
        io::IReadFile* file =
            io::createMemoryReadFile(bytes.data(), long(bytes.size()), "large.bdae", false);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        file->read(copy.get(), u32(bytes.size()));
        benchmark::DoNotOptimize(copy.get());
        file->drop();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainReadOfTheSameBytes)->Unit(benchmark::kMillisecond);

// One animation with 200 keys of 3 components in the given encodings.
struct SSampled
{
    std::vector<uint8_t> bytes;
    res::File file;
    CAnimationData data;
    const SAnimation* anim = nullptr;
    SSampled(uint32_t timeType, bool quantised)
    {
        mf::SModelDesc d;
        mf::SAnimationDesc a;
        mf::SChannelDesc c;
        c.target = "n";
        c.timeType = timeType;
        a.channels.push_back(c);
        a.hasOffsetScale = quantised;
        a.keyType = 1;
        a.scales = {0.01f, 0.01f, 0.01f};
        a.offsets = {0, 0, 0};
        d.animations.push_back(a);
        mf::SSegmentDesc s;
        std::vector<uint8_t> u8s;
        std::vector<uint16_t> u16s;
        std::vector<int32_t> s32s;
        std::vector<float> f;
        std::vector<int16_t> q;
        for (int k = 0; k < 200; ++k) {
            u8s.push_back(uint8_t(k));
            u16s.push_back(uint16_t(k));
            s32s.push_back(int32_t(k * 33));
            for (int i = 0; i < 3; ++i) {
                f.push_back(float(k + i));
                q.push_back(int16_t(k * 3 + i));
            }
        }
        s.vectors.push_back(timeType == 1 ? mf::KeysU8(u8s)
                                          : timeType == 3 ? mf::KeysU16(u16s) : mf::KeysS32(s32s));
        s.vectors.push_back(quantised ? mf::KeysS16(q, 3) : mf::KeysF32(f, 3));
        d.segments.push_back(s);
        bytes = mf::WriteModelFile(d);
        file.Init(bytes.data(), u32(bytes.size()));
        const SCollada* root = file.getRoot<SCollada>();
        anim = file.at(root->animations, 0);
        u64 left = 0;
        const u8* record = file.region(file.at(*file.get(root->segments), 0)->data, left);
        data.parse(record, left);
    }
};

// Samples the position track at frame rate over the clip, as an animator does (hint kept).
void BM_SampleChannel(benchmark::State& state)
{
    const uint32_t timeType = uint32_t(state.range(0));
    const bool quantised = state.range(1) != 0;
    const bool cached = state.range(2) != 0;
    SSampled s(timeType, quantised);
    SAnimationAccessorCache cache;
    cache.enabled = cached ? 1 : 0;
    SAnimationAccessor acc(&s.file, s.anim, &s.data, &cache);
    IAnimationTrackEx* track = ChooseAnimationTrack(s.file, s.anim);
    int hint = 0;
    s32 t = 0;
    f32 out[3] = {0, 0, 0};
    for (auto _ : state) {
        track->getValue(acc, t, out, hint, true);
        benchmark::DoNotOptimize(out);
        t = (t + 16) % 6000;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SampleChannel)
    ->ArgNames({"timeType", "s16", "cache"})
    ->Args({1, 0, 0})
    ->Args({3, 0, 0})
    ->Args({4, 0, 0})
    ->Args({3, 1, 0})
    ->Args({4, 1, 0})
    ->Args({4, 0, 1});

} // namespace
