// The facade over the real streams and decoders: a WAVE file written by our writer is loaded
// from disk, converted, played through the update pass (with an injected clock) and the output
// pass, and compared sample by sample; plus the defaults with no internal engine.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoFakes.h"
#include "tools/soundfile/lib/QmfWriter.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace auvo;

namespace {

double s_now = 1000.0;
double TestClock()
{
    return s_now;
}

bool WriteFile(const char* name, const ov::test::Bytes& bytes)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

class Facade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        s_now = 1000.0;
        SetEngineTimeSource(&TestClock);
        engine = AuvoEngine::GetAuvoEngine();
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        samples = ov::test::MakeSine(2, 30000, 97.0);
        ASSERT_TRUE(WriteFile("tone.wav", ov::test::WritePcmWave(2, 48000, samples)));
    }
    void TearDown() override
    {
        AuvoEngine::DestroyAuvoEngine();
        SetEngineTimeSource(nullptr);
        platform::PcmResetStandIn();
    }
    // One pass of the update thread, the clock moved on by dt first.
    void Pass(double dt = 0.01)
    {
        s_now += dt;
        AuvoEngine::UpdateThreaded(engine, nullptr);
    }
    std::vector<std::int16_t> Output(int passes)
    {
        platform::PcmStartRecording(nullptr);
        DriverQSA* d = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
        for (int i = 0; i < passes; ++i)
            d->DoCallback();
        return platform::PcmGetRecording();
    }
    void ExpectPlaysTheTone(DataHandle& data, const char* what)
    {
        EmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
        ASSERT_TRUE(engine->IsValid(e)) << what;
        engine->Play(e, false, 0.0f);
        Pass();
        Pass();  // a lent whole-sound piece arrives in two halves
        const std::vector<std::int16_t> out = Output(3);
        ASSERT_EQ(3u * 2048u, out.size()) << what;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(samples[i], out[i]) << what << " sample " << i;
        engine->KillEmitter(e);
        EXPECT_FALSE(engine->IsValid(e));
    }

    AuvoEngine* engine = nullptr;
    std::vector<std::int16_t> samples;
};

TEST_F(Facade, WaveFilePlaysSampleForSampleDirectlyAndAfterConversions)
{
    EXPECT_FALSE(engine->HasUpdateThread());  // stepped: the test runs the passes
    char name[] = "tone.wav";
    DataHandle file = engine->LoadDataSource(1, name, 1, nullptr, 0);
    ASSERT_TRUE(engine->IsValid(file));
    EXPECT_FLOAT_EQ(30000.0f / 48000.0f, engine->GetDuration(file));
    ExpectPlaysTheTone(file, "file");

    DataHandle ram = engine->ConvertToRamBufferSource(file);
    ASSERT_TRUE(engine->IsValid(ram));
    ExpectPlaysTheTone(ram, "memory copy");
    DataHandle raw = engine->ConvertToRawSource(file);
    ASSERT_TRUE(engine->IsValid(raw));
    EXPECT_FLOAT_EQ(30000.0f / 48000.0f, engine->GetDuration(raw));
    ExpectPlaysTheTone(raw, "raw");

    // The same two conversions as loading jobs on the update thread.
    DataHandle job1 = engine->LoadDataSourceAsync(1, name, 1, nullptr, 0,
                                                  AUVO_SOURCE_LOADING_RAM_BUFFER);
    DataHandle job2 = engine->LoadDataSourceAsync(1, name, 1, nullptr, 0, AUVO_SOURCE_LOADING_RAW);
    EXPECT_FALSE(engine->IsReady(job1));
    Pass();
    ASSERT_TRUE(engine->IsReady(job1));
    ASSERT_TRUE(engine->IsReady(job2));
    ExpectPlaysTheTone(job1, "job 1");
    ExpectPlaysTheTone(job2, "job 2");

    // An emitter made asynchronously builds its cursor on its first update.
    EmitterHandle later = engine->CreateEmitterAsync(file, 0, nullptr);
    EXPECT_FALSE(engine->IsReady(later));
    engine->Play(later, false, 0.0f);
    Pass();
    EXPECT_TRUE(engine->IsReady(later));
    EXPECT_TRUE(engine->IsPlaying(later));
    const std::vector<std::int16_t> out = Output(1);
    EXPECT_EQ(samples[0], out[0]);
    EXPECT_EQ(samples[2047], out[2047]);
}

} // namespace

namespace auvo {
struct InternalTestAccess
{
    static StreamFactory& MemoryFactory(AuvoEngineInternal& engine)
    {
        return engine.m_streamFactories[0];
    }
    using MusicStateStep = void (*)(DecoderCursorInterface*, const char*);
    static MusicStateStep& MusicStateToCursor() { return AuvoEngineInternal::s_musicStateToCursor; }
};
} // namespace auvo

namespace {

// What the memory stream's factory does when its own allocation fails: the buffer handed
// over goes with the stream that could not be made.
StreamInterface* RefusingMemoryStreamFactory(void* params)
{
    const StreamMemoryBufferParams* p = static_cast<const StreamMemoryBufferParams*>(params);
    if (p && p->takeOwnership)
        AuvoFree(p->buffer);
    return nullptr;
}

// Every conversion into memory (the two calls and the two loading jobs) fails cleanly when
// the memory stream cannot be made: its buffer is freed once (the leak and double-free
// checkers watch this), the source stays, and the conversions work again afterwards.
TEST_F(Facade, ConversionsFailCleanlyWhenTheMemoryStreamCannotBeMade)
{
    char name[] = "tone.wav";
    DataHandle file = engine->LoadDataSource(1, name, 1, nullptr, 0);
    ASSERT_TRUE(engine->IsValid(file));
    StreamFactory& memory = InternalTestAccess::MemoryFactory(*AuvoEngine::m_internal);
    const StreamFactory real = memory;
    memory = &RefusingMemoryStreamFactory;
    struct SCase { const char* what; int job; };
    const SCase cases[] = {{"memory copy", -1},
                           {"raw", -2},
                           {"memory copy job", AUVO_SOURCE_LOADING_RAM_BUFFER},
                           {"raw job", AUVO_SOURCE_LOADING_RAW}};
    for (const SCase& c : cases) {
        DataHandle converted;
        if (c.job == -1)
            converted = engine->ConvertToRamBufferSource(file);
        else if (c.job == -2)
            converted = engine->ConvertToRawSource(file);
        else
            converted = engine->LoadDataSourceAsync(1, name, 1, nullptr, 0,
                                                     AuvoSourceLoadingFlags(c.job));
        Pass();
        EXPECT_FALSE(engine->IsReady(converted)) << c.what;
    }
    memory = real;
    ExpectPlaysTheTone(file, "the source after the failures");
    DataHandle raw = engine->ConvertToRawSource(file);
    ASSERT_TRUE(engine->IsValid(raw));
    ExpectPlaysTheTone(raw, "raw after the failures");
}

TEST_F(Facade, ShortDecodesKeepWhatCameOutOrTheFullSize)
{
    // A decoder that promises twice the frames it delivers.
    auvotest::FakeSound s = auvotest::MakeSound(2, 48000, 1000, [](int i, int) { return i; });
    s.params.samples = 2000;
    const int stream = engine->RegisterStreamType(&auvotest::FakeStreamFactory);
    const int decoder = engine->RegisterDecoderType(&auvotest::FakeDecoderFactory);
    ASSERT_EQ(2, stream);
    ASSERT_EQ(5, decoder);
    DataHandle source = engine->LoadDataSource(stream, &s, decoder, &s, 0);
    ASSERT_TRUE(engine->IsValid(source));
    // The conversion keeps only the decoded bytes (with a message) ...
    DataHandle raw = engine->ConvertToRawSource(source);
    ASSERT_TRUE(engine->IsValid(raw));
    EXPECT_EQ(1000 * 4, AuvoEngine::m_internal->GetDataObject(raw)->GetStream()->Size());
    // ... the loading job keeps the whole promised size.
    DataHandle job = engine->LoadDataSourceAsync(stream, &s, decoder, &s, 0,
                                                 AUVO_SOURCE_LOADING_RAW);
    Pass();
    ASSERT_TRUE(engine->IsReady(job));
    EXPECT_EQ(2000 * 4, AuvoEngine::m_internal->GetDataObject(job)->GetStream()->Size());
    EXPECT_EQ(0, AuvoEngine::m_internal->GetDataObject(job)->GetDecoder()->GetType());
    raw = DataHandle();
    job = DataHandle();
    source = DataHandle();
    Pass();  // the sources go before the fake sound does
}

// Interactive music through the whole engine: two states, each a long constant stereo segment
// (10000 and 20000) at the output rate, joined by an immediate switch without fades.
ov::test::QmfFile TwoStateMusic()
{
    ov::test::QmfFile f;
    f.channels = 2;
    f.rate = 48000;
    f.blockAlign = 4;
    const std::uint32_t length = 48000;
    ov::test::QmfSegment a, b;
    a.length = b.length = length;
    for (std::uint32_t i = 0; i < 2 * length; ++i) {
        ov::test::PutU16(a.data, 10000);
        ov::test::PutU16(b.data, 20000);
    }
    f.segments = {a, b};
    f.playlists = {{0, 1000}, {0, 1000}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement e0, e1;
    e1.playlist = 1;
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {ov::test::QmfRule()};
    f.states = {{0, "calm"}, {1, "alert"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}};
    return f;
}

TEST_F(Facade, InteractiveMusicSwitchesStateSoonInsteadOfAfterTheQueue)
{
    ASSERT_TRUE(WriteFile("music.qmf", ov::test::WriteQmf(TwoStateMusic())));
    char name[] = "music.qmf";
    DataHandle music = engine->LoadDataSource(1, name, 3, nullptr, 2);
    ASSERT_TRUE(engine->IsValid(music));
    EmitterHandle e = engine->CreateEmitter(music, 0, nullptr);
    engine->Play(e, true, 0.0f);
    std::vector<std::int16_t> out;
    for (int i = 0; i < 6; ++i) {
        Pass();
        const std::vector<std::int16_t> more = Output(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    for (std::int16_t v : out)
        ASSERT_EQ(10000, v);
    const size_t before = out.size() / 2;
    engine->SetInteractiveMusicState(e, "alert");
    for (int i = 0; i < 12; ++i) {
        Pass();
        const std::vector<std::int16_t> more = Output(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    // Three quarter-second buffers were queued (36000 frames, 6144 of them played). The decoder
    // can rewind 24000 frames: the last two buffers are given back, so the new state is heard
    // right after the rest of the buffer being played (12000 - 6144 frames), not after the
    // whole queue.
    size_t first = 0;
    while (first < out.size() / 2 && out[2 * first] != 20000)
        ++first;
    ASSERT_LT(first, out.size() / 2);
    EXPECT_EQ(12000u - 6144u, first - before);
    for (size_t k = before; k < first; ++k)
        ASSERT_EQ(10000, out[2 * k]) << k;
    for (size_t k = first; k < out.size() / 2; ++k)
        ASSERT_EQ(20000, out[2 * k + 1]) << k;
}

TEST_F(Facade, StepIsMeasuredByTheClockAndNeverNegative)
{
    char name[] = "tone.wav";
    DataHandle file = engine->LoadDataSource(1, name, 1, nullptr, 0);
    EmitterHandle e = engine->CreateEmitter(file, 0, nullptr);
    engine->Play(e, true, 1.0f);  // a one-second fade-in shows the steps taken
    Pass(0.05);
    EXPECT_NEAR(0.05f, engine->GetGain(e), 1e-4);
    Pass(-0.5);  // the clock stepped backwards: no step until it passes the last time again
    EXPECT_NEAR(0.05f, engine->GetGain(e), 1e-4);
    Pass(0.4);
    EXPECT_NEAR(0.05f, engine->GetGain(e), 1e-4);
    Pass(0.15);
    EXPECT_NEAR(0.10f, engine->GetGain(e), 1e-4);
    // The game's own update calls change nothing.
    engine->Update(0.5f);
    engine->UpdateSources();
    engine->UpdateEmitters(0.5f);
    EXPECT_NEAR(0.10f, engine->GetGain(e), 1e-4);
}

TEST_F(Facade, SecondInitializeAndMissingInternalEngine)
{
    engine->Initialize();  // already initialised: a message, nothing registered twice
    char name[] = "tone.wav";
    EXPECT_EQ(-1, engine->LoadDataSource(1, name, 5, nullptr, 0).GetId());
    EXPECT_EQ(-1, engine->LoadDataSource(1, name, 4, nullptr, 0).GetId());  // empty slot

    engine->Shutdown();
    AuvoDelete(AuvoEngine::m_internal);
    AuvoEngine::m_internal = nullptr;
    EmitterHandle none;
    DataHandle noData;
    EXPECT_TRUE(engine->IsEngineSuspended());
    EXPECT_TRUE(engine->IsDone(none));
    EXPECT_EQ(-1073741824, engine->GetPriority(none));
    EXPECT_EQ(-1, engine->GetUid(noData));
    EXPECT_EQ(-1, engine->GetUserData(none));
    EXPECT_EQ(-1, engine->GetUserData(noData));
    EXPECT_EQ(-1, engine->GetOutputMode());
    EXPECT_EQ(-1, engine->RegisterDecoderType(nullptr));
    EXPECT_EQ(0, engine->GetAllEmitters(nullptr, 4));
    EXPECT_FALSE(engine->IsPlaying(none));
    EXPECT_FLOAT_EQ(0.0f, engine->GetGain(none));
    EXPECT_EQ(-1, engine->CreateEmitter(noData, 0, nullptr).GetId());
    engine->Play(none, true, 0.0f);
    AuvoEngine::UpdateThreaded(engine, nullptr);
}

} // namespace

namespace {

EmitterObj* s_musicEmitter = nullptr;
int s_handOvers = 0;
bool s_flaggedAtHandOver = false;

// The engine's own step, watched: what the emitter shows while the cursor takes the state.
void WatchedMusicStateToCursor(DecoderCursorInterface* cursor, const char* name)
{
    ++s_handOvers;
    s_flaggedAtHandOver = s_musicEmitter->IsMusicStateChangePending();
    AuvoEngineInternal::PassMusicState(cursor, name);
}

struct WatchMusicStateHandOver
{
    WatchMusicStateHandOver() { InternalTestAccess::MusicStateToCursor() = &WatchedMusicStateToCursor; }
    ~WatchMusicStateHandOver() { InternalTestAccess::MusicStateToCursor() = &AuvoEngineInternal::PassMusicState; }
};

// The update thread acts on the emitter's change flag by taking back the buffered music and
// decoding again: the music cursor must hold the new state by then. So the state goes into the
// cursor's queue while no change is flagged yet, and the flag follows; a name too long for the
// emitter reaches neither.
TEST_F(Facade, TheMusicCursorHasTheNewStateBeforeTheEmitterFlagsTheChange)
{
    ASSERT_TRUE(WriteFile("music.qmf", ov::test::WriteQmf(TwoStateMusic())));
    char name[] = "music.qmf";
    DataHandle music = engine->LoadDataSource(1, name, 3, nullptr, 2);
    ASSERT_TRUE(engine->IsValid(music));
    EmitterHandle e = engine->CreateEmitter(music, 0, nullptr);
    engine->Play(e, true, 0.0f);
    Pass();
    Pass();
    s_musicEmitter = AuvoEngine::m_internal->GetEmitterObject(e);
    ASSERT_NE(nullptr, s_musicEmitter);
    auto* cursor = dynamic_cast<DecoderNativeCursor*>(s_musicEmitter->GetCursor());
    ASSERT_NE(nullptr, cursor);
    ASSERT_FALSE(s_musicEmitter->IsMusicStateChangePending());
    s_handOvers = 0;
    {
        WatchMusicStateHandOver watch;
        engine->SetInteractiveMusicState(e, std::string(34, 'a').c_str());
        EXPECT_EQ(0, s_handOvers);
        EXPECT_FALSE(s_musicEmitter->IsMusicStateChangePending());
        EXPECT_EQ(-1, cursor->GetStateIndex());

        engine->SetInteractiveMusicState(e, "alert");
    }
    EXPECT_EQ(1, s_handOvers);
    EXPECT_FALSE(s_flaggedAtHandOver);
    EXPECT_TRUE(s_musicEmitter->IsMusicStateChangePending());
    EXPECT_EQ(1, cursor->GetStateIndex());  // "alert", queued once
    EXPECT_EQ(-1, cursor->GetStateIndex());
}

} // namespace
