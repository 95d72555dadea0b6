// The engine with its real threads (update and output, the device paced in real time) while
// two caller threads create, play, query, copy and drop emitters and sources. Meant for the
// ThreadSanitizer build as much as for the others: no voice may get lost, nothing may deadlock,
// and everything must be gone once the callers let go.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "platform/PcmOutput.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace auvo;

namespace {

// Polls until the condition holds or a generous deadline passes (threads run for real here).
template <class F>
bool WaitFor(F condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(EngineThreads, TwoCallersAgainstTheEngineThreadsLoseNoVoice)
{
    platform::PcmSetMode(platform::PcmMode::RealTime);
    platform::PcmResetStandIn();
    platform::PcmSelectDevice("");  // paced null output: never the machine's sound card
    {
        const ov::test::Bytes wav =
            ov::test::WritePcmWave(1, 22050, ov::test::MakeSine(1, 4000, 50.0));
        FILE* f = std::fopen("stress.wav", "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }
    AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
    engine->Initialize();
    ASSERT_TRUE(engine->HasUpdateThread());
    DriverQSA* driver = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
    ASSERT_TRUE(driver->HasOutputThread());

    const int perCaller = 20;
    std::vector<EmitterHandle> kept[2];
    std::atomic<int> refused{0};
    auto caller = [&](int which) {
        char name[] = "stress.wav";
        DataHandle data = engine->LoadDataSource(1, name, 1, nullptr, which + 1);
        DataHandle ram = engine->ConvertToRamBufferSource(data);
        for (int i = 0; i < perCaller; ++i) {
            EmitterHandle e = engine->CreateEmitter(i % 2 ? data : ram, i, nullptr);
            if (!engine->IsValid(e)) {
                ++refused;
                continue;
            }
            engine->Play(e, true, 0.01f * float(i % 3));
            engine->SetGain(e, 0.5f, 0.02f);
            engine->SetPitch(e, 1.0f + 0.05f * float(i % 4), 0.01f);
            engine->Set3DEmitterPosition(e, float(i), 0.0f, -1.0f);
            EmitterHandle copy(e);
            EmitterHandle assigned;
            assigned = copy;
            (void)engine->GetStatus(assigned);
            (void)engine->GetPlayCursor(assigned);
            kept[which].push_back(e);
            // A short-lived emitter: made, played and killed at once.
            EmitterHandle brief = engine->CreateEmitter(data, 0, nullptr);
            engine->Play(brief, false, 0.0f);
            engine->KillEmitter(brief);
        }
        EmitterHandle all[64];
        (void)engine->GetAllEmitters(all, 64);
        engine->SetGroupGain(1u << (which + 1), 0.8f, 0.05f);
        engine->Set3DListenerPosition(0.0f, float(which), 0.0f);
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_EQ(0, refused.load());
    const int voices = int(kept[0].size() + kept[1].size());
    EXPECT_EQ(2 * perCaller, voices);

    // Every voice asked to play is playing (looping), none was lost to a race.
    EXPECT_TRUE(WaitFor([&] {
        DebugInfo info;
        engine->GetDebugInfo(info);
        return info.emitters == voices && info.playingEmitters == voices;
    }));
    EXPECT_TRUE(WaitFor([&] { return platform::PcmGetCounters().writes > 8; }));
    for (std::vector<EmitterHandle>& v : kept)
        for (EmitterHandle& e : v)
            ASSERT_TRUE(engine->IsPlaying(e));  // (a slow build may let a voice run dry a moment)

    // Stop them by group, let go of every handle and source: everything goes away.
    engine->StopAllEmitters(0xFFFFFFFFu, 0.01f);
    kept[0].clear();
    kept[1].clear();
    engine->ReleaseDatasource(0xFFFFFFFFu);
    EXPECT_TRUE(WaitFor([&] {
        DebugInfo info;
        engine->GetDebugInfo(info);
        return info.emitters == 0 && info.dataSources == 0;
    }));
    EXPECT_EQ(0, driver->GetSourceCount());
    AuvoEngine::DestroyAuvoEngine();
    EXPECT_FALSE(platform::PcmGetCounters().open);
    platform::PcmSetMode(platform::PcmMode::Stepped);
    platform::PcmResetStandIn();
}

} // namespace
