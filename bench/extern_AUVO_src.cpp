// The software mixer: 32 voices of 44.1 kHz stereo (resampled to the 48 kHz output) mixed for
// one second of audio per iteration. The "audio_seconds" rate is seconds of audio mixed per
// second of CPU time: how much faster than real time the mixer runs.
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void MixThirtyTwoVoices(benchmark::State& state)
{
    platform::PcmSetMode(platform::PcmMode::Stepped);
    auvo::DriverQSA* driver = auvo::AuvoNew<auvo::DriverQSA>();
    auvo::TrackParams t;
    t.channels = 2;
    t.rate = 44100;
    t.bits = 16;
    t.samples = 44100;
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
BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMillisecond);

} // namespace
