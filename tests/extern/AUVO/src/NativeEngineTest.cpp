// Native music through the whole engine: a ".qmf" from our writer loaded from disk with the
// native decoder, played through the update and output passes, and switched by state name.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/QmfWriter.h"

using namespace auvo;

namespace {

// Engine time in seconds. Pass moves it by hand, so a run does not depend on real time.
double s_clock = 0.0;
double Clock()
{
    return s_clock;
}

// Stereo music at the output's own rate (no resampling): state "calm" plays a ramp of
// 1000 + frame on both channels, "alert" a constant 20000; rule: at once, no fades.
ov::test::Bytes StereoMusic()
{
    ov::test::QmfFile f;
    f.channels = 2;
    f.rate = 48000;
    // Two channels of 16-bit samples make 4 bytes per frame; the decoder refuses PCM with any
    // other block align.
    f.blockAlign = 4;
    ov::test::QmfSegment calm, alert;
    calm.length = alert.length = 24000;
    for (int i = 0; i < 24000; ++i)
        for (int c = 0; c < 2; ++c) {
            // The ramp ends at 1000 + 23999 = 24999, so no value wraps when read back as a signed
            // 16-bit sample.
            ov::test::PutU16(calm.data, static_cast<std::uint16_t>(1000 + i));
            ov::test::PutU16(alert.data, 20000);
        }
    f.segments = {calm, alert};
    // 100 loops each: one segment lasts only half a second at 48000, and the test plays about
    // 85000 frames.
    f.playlists = {{0, 100}, {0, 100}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement e0, e1;
    e1.playlist = 1;
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {ov::test::QmfRule()};
    f.states = {{0, "calm"}, {1, "alert"}};
    // Staying in a state names no rule (-1); both changes between the states use rule 0.
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}};
    return ov::test::WriteQmf(f);
}

class NativeThroughEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        FileSystemInterface::DestroyInstance();
        s_clock = 0.0;
        SetEngineTimeSource(&Clock);
        engine = AuvoEngine::GetAuvoEngine();
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        auvotest::WriteFile("music.qmf", StereoMusic());
    }
    void TearDown() override
    {
        // The engine goes first, while the clock and file system it was set up with are still in
        // place.
        AuvoEngine::DestroyAuvoEngine();
        SetEngineTimeSource(nullptr);
        FileSystemInterface::DestroyInstance();
        platform::PcmResetStandIn();
    }
    void Pass()
    {
        s_clock += 0.01;
        AuvoEngine::UpdateThreaded(engine, nullptr);
    }
    std::vector<std::int16_t> Output(int passes)
    {
        platform::PcmStartRecording(nullptr);
        DriverQSA* d = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
        // Runs the driver's output callback on the test's own thread, one buffer per call.
        for (int i = 0; i < passes; ++i)
            d->DoCallback();
        return platform::PcmGetRecording();
    }
    AuvoEngine* engine = nullptr;
};

} // namespace

TEST_F(NativeThroughEngine, PlaysAndSwitchesState)
{
    char name[] = "music.qmf";
    DataHandle music = engine->LoadDataSource(1, name, 3, nullptr, 0);
    ASSERT_TRUE(engine->IsValid(music));
    EmitterHandle e = engine->CreateEmitter(music, 0, nullptr);
    ASSERT_TRUE(engine->IsValid(e));
    engine->Play(e, false, 0.0f);
    Pass();
    Pass();
    const std::vector<std::int16_t> first = Output(3);
    ASSERT_EQ(3u * 2048u, first.size());
    // Both channels carry the same value, hence i / 2: samples 0 and 1 are 1000, the last (6143)
    // is 4071. Leading silence or a dropped frame would fail here.
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(static_cast<std::int16_t>(1000 + i / 2), first[i]) << i;

    engine->SetInteractiveMusicState(e, "alert");
    std::vector<std::int16_t> later;
    for (int i = 0; i < 40; ++i) {
        Pass();
        const std::vector<std::int16_t> part = Output(2);
        later.insert(later.end(), part.begin(), part.end());
    }
    ASSERT_FALSE(later.empty());
    // Only the last sample is checked, since calm audio already buffered may come first. The calm
    // ramp, had it gone on looping, would end on 13991 here: frame 84991 is frame 12991 of its
    // fourth loop.
    EXPECT_EQ(20000, later.back());  // the alert music sounds
    EXPECT_TRUE(engine->IsPlaying(e));
}
