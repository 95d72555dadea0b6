// The software mixer: 32 voices of 44.1 kHz stereo (resampled to the 48 kHz output; argument 0)
// or of 48 kHz stereo (the direct path; argument 1) mixed for one second of audio per
// iteration, beside a naive mixer written here (per output frame, every voice, the same Q14
// products and linear interpolation) on the same voices. The "audio_seconds" rate is seconds of audio mixed per
// second of CPU time: how much faster than real time the mixer runs.
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void MixThirtyTwoVoices(benchmark::State& state)
{
    platform::PcmSetMode(platform::PcmMode::Stepped);
    auvo::DriverQSA* driver = auvo::AuvoNew<auvo::DriverQSA>();
    auvo::TrackParams t;
    t.channels = 2;
    const bool direct = state.range(0) != 0;
    t.rate = direct ? 48000 : 44100;
    t.bits = 16;
    t.samples = t.rate;
    // A quarter second of a tone per buffer, as emitters upload it.
    std::vector<std::int16_t> tone(size_t(44100 / 4) * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000.0 * std::sin(double(i / 2) * 0.05 + double(i % 2)));
    std::vector<auvo::DriverSourceInterface*> voices;
    for (int v = 0; v < 32; ++v) {
        auvo::DriverSourceInterface* s = driver->CreateDriverSource(&t, nullptr, 0);
        s->SetGain(0.5f);
        s->Play();
        voices.push_back(s);
    }
    const int frames = driver->GetFragmentSize() / 4;
    std::vector<short> out(size_t(frames) * 2);
    for (auto _ : state) {
        for (int done = 0; done < 48000; done += frames) {
            for (auvo::DriverSourceInterface* s : voices)
                while (s->NeedData())
                    s->UploadData(tone.data(), int(tone.size() * 2));
            driver->FillBuffer(out.data(), frames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (auvo::DriverSourceInterface* s : voices)
        driver->DestroyDriverSource(s);
    auvo::AuvoDelete(driver);
}
BENCHMARK(MixThirtyTwoVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The naive reference: one loop over output frames, an inner loop over voices, each reading its
// (interpolated) frame and adding it times its Q14 gain; clamped to 16 bits at the end.
void NaiveMixerThirtyTwoVoices(benchmark::State& state)
{
    const bool direct = state.range(0) != 0;
    const int rate = direct ? 48000 : 44100;
    std::vector<std::int16_t> tone(size_t(rate) * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000.0 * std::sin(double(i / 2) * 0.05 + double(i % 2)));
    const std::int64_t step = (std::int64_t(rate) << 14) / 48000;
    std::vector<std::int64_t> position(32, 0);
    const std::int32_t gain = 8192;
    const int frames = 1024;
    std::vector<std::int32_t> mix(size_t(frames) * 2);
    std::vector<short> out(size_t(frames) * 2);
    const std::int64_t end = std::int64_t(rate - 2) << 14;
    for (auto _ : state) {
        for (int done = 0; done < 48000; done += frames) {
            std::fill(mix.begin(), mix.end(), 0);
            for (int k = 0; k < frames; ++k) {
                for (int v = 0; v < 32; ++v) {
                    std::int64_t& p = position[size_t(v)];
                    const size_t i = size_t(p >> 14);
                    const std::int32_t f = std::int32_t(p & 16383);
                    for (int c = 0; c < 2; ++c) {
                        const std::int32_t s0 = tone[2 * i + size_t(c)], s1 = tone[2 * i + 2 + size_t(c)];
                        const std::int32_t s = direct ? s0 : s0 + ((f * (s1 - s0)) >> 14);
                        mix[2 * size_t(k) + size_t(c)] += std::int32_t((std::int64_t(s) * gain) >> 14);
                    }
                    p += step;
                    if (p >= end)
                        p = 0;
                }
            }
            for (size_t i = 0; i < mix.size(); ++i)
                out[i] = short(mix[i] > 32767 ? 32767 : (mix[i] < -32768 ? -32768 : mix[i]));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NaiveMixerThirtyTwoVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

// ---- Vorbis decoding ------------------------------------------------------------------------
// Ten seconds of 44.1 kHz stereo, encoded by oggenc from our own sine, decoded whole per
// iteration: by the engine's Vorbis decoder over a memory stream, and by libvorbisfile over the
// same bytes. "frames" per second compare the two.
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#ifdef OV_HAVE_VORBISFILE
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#endif

namespace {

const ov::test::Bytes& BenchOgg()
{
    static ov::test::Bytes ogg;
    if (!ogg.empty())
        return ogg;
    const std::string dir = "/tmp/ov_bench_vorbis_" + std::to_string(getpid());
    const std::string wav = dir + ".wav";
    const std::string out = dir + ".ogg";
    const ov::test::Bytes pcm =
        ov::test::WritePcmWave(2, 44100, ov::test::MakeSine(2, 441000, 91.0, 12000.0));
    if (FILE* f = std::fopen(wav.c_str(), "wb")) {
        std::fwrite(pcm.data(), 1, pcm.size(), f);
        std::fclose(f);
    }
    const std::string command = "oggenc -Q -q 6 -o " + out + " " + wav + " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
            unsigned char chunk[65536];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                ogg.insert(ogg.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    std::remove(wav.c_str());
    std::remove(out.c_str());
    return ogg;
}

void VorbisDecodeEngine(benchmark::State& state)
{
    const ov::test::Bytes& ogg = BenchOgg();
    if (ogg.empty()) {
        state.SkipWithError("oggenc is not installed");
        return;
    }
    auvo::StreamMemoryBufferParams params;
    params.buffer = const_cast<unsigned char*>(ogg.data());
    params.size = static_cast<int>(ogg.size());
    auvo::StreamInterface* stream = auvo::StreamMemoryBufferFactory(&params);
    auvo::DecoderInterface* decoder = auvo::DecoderStbVorbisFactory(nullptr);
    auvo::StreamCursorInterface* sc = stream->CreateNewCursor();
    auvo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(sc);
    std::vector<std::int16_t> out(4096 * 2);
    long long frames = 0;
    for (auto _ : state) {
        cursor->Seek(0);
        int got = 0;
        while ((got = cursor->Decode(out.data(), static_cast<int>(out.size() * 2))) > 0)
            frames += got / 4;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(sc);
    auvo::AuvoDelete(decoder);
    auvo::AuvoDelete(stream);
}
BENCHMARK(VorbisDecodeEngine)->Unit(benchmark::kMillisecond);

#ifdef OV_HAVE_VORBISFILE
struct MemoryOgg
{
    const ov::test::Bytes* bytes;
    size_t position;
};

size_t ReadOgg(void* buffer, size_t size, size_t count, void* source)
{
    MemoryOgg* m = static_cast<MemoryOgg*>(source);
    const size_t left = m->bytes->size() - m->position;
    const size_t n = std::min(left, size * count) / size;
    std::memcpy(buffer, m->bytes->data() + m->position, n * size);
    m->position += n * size;
    return n;
}

int SeekOgg(void* source, ogg_int64_t offset, int whence)
{
    MemoryOgg* m = static_cast<MemoryOgg*>(source);
    const long long base = whence == SEEK_CUR ? (long long)m->position
                           : whence == SEEK_END ? (long long)m->bytes->size() : 0;
    if (base + offset < 0 || base + offset > (long long)m->bytes->size())
        return -1;
    m->position = size_t(base + offset);
    return 0;
}

long TellOgg(void* source)
{
    return long(static_cast<MemoryOgg*>(source)->position);
}

void VorbisDecodeLibvorbisfile(benchmark::State& state)
{
    const ov::test::Bytes& ogg = BenchOgg();
    if (ogg.empty()) {
        state.SkipWithError("oggenc is not installed");
        return;
    }
    std::vector<char> out(4096 * 4);
    long long frames = 0;
    for (auto _ : state) {
        MemoryOgg source{&ogg, 0};
        OggVorbis_File vf;
        ov_callbacks callbacks = {ReadOgg, SeekOgg, nullptr, TellOgg};
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbisfile cannot open the file");
            return;
        }
        int section = 0;
        long got = 0;
        while ((got = ov_read(&vf, out.data(), int(out.size()), 0, 2, 1, &section)) > 0)
            frames += got / 4;
        ov_clear(&vf);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(VorbisDecodeLibvorbisfile)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// ---- The game thread against the output thread ----------------------------------------------
// The engine with its real threads, the output paced in real time (21 ms per fragment), while
// the game thread creates, plays and kills a short sound per iteration, as a weapon does when it
// fires. The time is wall-clock time on the game thread: whatever it waits for the output
// thread shows up here. "median_ms" and "worst_ms" are the median and the slowest iteration.
#include "extern/AUVO/src/auvo.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

void CreatePlayKillWhileTheOutputWrites(benchmark::State& state)
{
    platform::PcmSetMode(platform::PcmMode::RealTime);
    platform::PcmResetStandIn();
    // The paced null output, the same on every machine (a sound card paces the same way).
    platform::PcmSelectDevice("");
    // The sound file system opens names relative to the working folder.
    const std::string path = "ov_bench_shot_" + std::to_string(getpid()) + ".wav";
    {
        const ov::test::Bytes wav =
            ov::test::WritePcmWave(1, 22050, ov::test::MakeSine(1, 4410, 50.0));
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write the sound file");
            return;
        }
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }
    auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine();
    engine->Initialize();
    std::string name = path;
    auvo::DataHandle data = engine->LoadDataSource(1, &name[0], 1, nullptr, 0);
    if (!engine->IsValid(data)) {
        state.SkipWithError("cannot load the sound");
        auvo::AuvoEngine::DestroyAuvoEngine();
        return;
    }
    // Let the output thread reach its steady pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auvo::EmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
        engine->Play(e, false, 0.0f);
        engine->KillEmitter(e);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        // A game frame between shots.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2] * 1000.0;
        state.counters["worst_ms"] = times.back() * 1000.0;
    }
    data = auvo::DataHandle();
    auvo::AuvoEngine::DestroyAuvoEngine();
    std::remove(path.c_str());
    platform::PcmResetStandIn();
    platform::PcmSetMode(platform::PcmMode::Stepped);
}
BENCHMARK(CreatePlayKillWhileTheOutputWrites)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(2);

} // namespace
