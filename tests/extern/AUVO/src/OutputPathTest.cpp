// The engine's output path end to end: what the mixer produces reaches a real ALSA device
// (ALSA's file plugin over its null plugin) sample for sample, and a device write that blocks
// does not hold up the game thread's sound calls.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace auvo;

namespace {

double s_now = 1000.0;
double TestClock()
{
    return s_now;
}

std::vector<std::int16_t> ReadRaw(const char* name)
{
    const ov::test::Bytes bytes = auvotest::ReadFile(name);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

class OutputPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        // A mono tone that resamples (22050 Hz) beside a stereo one at the output rate.
        auvotest::WriteFile("mono.wav",
                            ov::test::WritePcmWave(1, 22050, ov::test::MakeSine(1, 20000, 61.0)));
        auvotest::WriteFile("stereo.wav",
                            ov::test::WritePcmWave(2, 48000, ov::test::MakeSine(2, 40000, 97.0)));
    }
    void TearDown() override
    {
        SetEngineTimeSource(nullptr);
        platform::PcmResetStandIn();
        platform::PcmSetMode(platform::PcmMode::Stepped);
    }

    // Plays both tones through a stepped engine whose device is `device` and returns what the
    // output passes wrote (the priming fragment of the device's opening not included).
    std::vector<std::int16_t> PlayTones(const char* device, int passes)
    {
        platform::PcmResetStandIn();
        platform::PcmSelectDevice(device);
        s_now = 1000.0;
        SetEngineTimeSource(&TestClock);
        AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
        engine->Initialize();
        DriverQSA* driver = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
        char mono[] = "mono.wav", stereo[] = "stereo.wav";
        DataHandle a = engine->LoadDataSource(1, mono, 1, nullptr, 0);
        DataHandle b = engine->LoadDataSource(1, stereo, 1, nullptr, 0);
        EmitterHandle ea = engine->CreateEmitter(a, 0, nullptr);
        EmitterHandle eb = engine->CreateEmitter(b, 0, nullptr);
        engine->SetGain(eb, 0.5f, 0.0f);
        engine->Play(ea, false, 0.0f);
        engine->Play(eb, false, 0.0f);
        platform::PcmStartRecording(nullptr);
        const double fragmentSeconds = 1024.0 / 48000.0;
        for (int i = 0; i < passes; ++i) {
            s_now += fragmentSeconds;
            AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
        }
        std::vector<std::int16_t> out = platform::PcmGetRecording();
        ea = EmitterHandle();
        eb = EmitterHandle();
        a = DataHandle();
        b = DataHandle();
        AuvoEngine::DestroyAuvoEngine();
        return out;
    }
};

TEST_F(OutputPath, ToneThroughAnAlsaFilePcmMatchesTheSteppedMix)
{
    const int passes = 60;  // about 1.3 s: both tones end inside the run
    const std::vector<std::int16_t> mix = PlayTones("", passes);
    ASSERT_EQ(size_t(passes) * 2048, mix.size());
    int loud = 0;
    for (std::int16_t s : mix)
        loud += s > 4000 || s < -4000;
    EXPECT_GT(loud, 10000);  // the tones are there

    (void)PlayTones("file:FILE=engine_out.raw,FORMAT=raw", passes);
    EXPECT_EQ(0, platform::PcmGetCounters().fallbacks);
    const std::vector<std::int16_t> device = ReadRaw("engine_out.raw");
    // The device got the priming fragment the driver writes when it opens, then every pass.
    ASSERT_EQ(2048 + mix.size(), device.size());
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(0, device[i]) << i;
    for (size_t i = 0; i < mix.size(); ++i)
        ASSERT_EQ(mix[i], device[2048 + i]) << "sample " << i;
}

TEST_F(OutputPath, DeviceThatFailsOrCannotOpenLeavesTheEngineMixing)
{
    const int passes = 30;
    const std::vector<std::int16_t> mix = PlayTones("", passes);
    // A device that fails on its first writes (ALSA's file plugin into a full file), and one
    // that does not exist: the engine mixes on into the null output, the log says so once.
    const char* devices[] = {"file:FILE=/dev/full,FORMAT=raw", "ov_no_such_device"};
    for (const char* device : devices) {
        EXPECT_EQ(mix, PlayTones(device, passes)) << device;
        EXPECT_EQ(1, platform::PcmGetCounters().fallbacks) << device;
        EXPECT_EQ(1u, platform::PcmGetMessages().size()) << device;
    }
}

// A device write that blocks until the test lets it go, armed once the engine runs.
struct BlockingWrite
{
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;
    bool released = false;

    void operator()()
    {
        std::unique_lock<std::mutex> l(lock);
        if (!armed || released)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(l, [this] { return released; });
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::seconds(20), [this] { return entered; });
    }
    bool StillBlocked()
    {
        std::lock_guard<std::mutex> l(lock);
        return entered && !released;
    }
    void Release()
    {
        std::lock_guard<std::mutex> l(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(OutputPath, BlockedDeviceWriteDoesNotHoldUpCreatePlayAndKill)
{
    platform::PcmSetMode(platform::PcmMode::RealTime);
    platform::PcmSelectDevice("");
    BlockingWrite block;
    platform::PcmSetWriteHook([&block] { block(); });
    AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
    engine->Initialize();
    DriverQSA* driver = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
    ASSERT_TRUE(driver->HasOutputThread());
    char mono[] = "mono.wav";
    DataHandle data = engine->LoadDataSource(1, mono, 1, nullptr, 0);
    ASSERT_TRUE(engine->IsValid(data));
    {
        std::lock_guard<std::mutex> l(block.lock);
        block.armed = true;
    }
    ASSERT_TRUE(block.WaitEntered());

    // The game thread's calls, while the output thread sits in the device write.
    auto calls = std::async(std::launch::async, [&] {
        int made = 0;
        for (int i = 0; i < 8; ++i) {
            EmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
            made += engine->IsValid(e) ? 1 : 0;
            engine->Play(e, false, 0.0f);
            engine->KillEmitter(e);
        }
        return made;
    });
    const bool returned = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const bool stillBlocked = block.StillBlocked();
    block.Release();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(stillBlocked);
    EXPECT_EQ(8, calls.get());

    platform::PcmSetWriteHook(nullptr);
    data = DataHandle();
    AuvoEngine::DestroyAuvoEngine();
}

} // namespace
