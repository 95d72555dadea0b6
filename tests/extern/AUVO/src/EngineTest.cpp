#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_callback.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_priority_bank.h"
#include "extern/AUVO/src/auvo_thread.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tests/extern/AUVO/src/EngineFixture.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The internal engine driven pass by pass: handles and their validity, data sources and the
// release queue, emitter state machines with their fades, output checked sample by sample,
// group gains, suspension and the banks on play.
using namespace auvo;
using namespace auvotest;

namespace {

FakeSound StereoConstant(int frames, int value)
{
    return MakeSound(2, 48000, frames, [value](int, int c) { return c == 0 ? value : -value; });
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(EngineTest, HandlesCountReferencesAndFindNothingOnceTheObjectIsGone)
{
    FakeSound& s = Keep(StereoConstant(100, 1000));
    DataHandle h = Load(s);
    ASSERT_TRUE(engine->IsValid(h));
    EXPECT_EQ(1, Object(h)->GetRefCount());
    {
        DataHandle copy(h);
        DataHandle assigned;
        assigned = h;
        EXPECT_EQ(3, Object(h)->GetRefCount());
        EXPECT_TRUE(copy == h);
    }
    EXPECT_EQ(1, Object(h)->GetRefCount());

    engine->ReleaseDatasource(h);
    Pass();
    EXPECT_FALSE(engine->IsValid(h));
    DataHandle late(h);  // copies the id, retains nothing
    EXPECT_EQ(h.GetId(), late.GetId());
    EXPECT_FALSE(engine->IsValid(late));
    EXPECT_FLOAT_EQ(0.0f, engine->GetDuration(late));
    EXPECT_EQ(-1, engine->GetUid(late));

    // An invalid handle touches nothing and finds nothing.
    DataHandle none;
    EXPECT_EQ(-1, none.GetId());
    DataHandle noneCopy(none);
    noneCopy = none;
    EXPECT_FALSE(engine->IsValid(none));
    EmitterHandle e = engine->CreateEmitter(none, 0, nullptr);
    EXPECT_EQ(-1, e.GetId());
    EXPECT_TRUE(engine->IsDone(e));
    EXPECT_FALSE(engine->IsPlaying(e));
    EXPECT_EQ(-1073741824, engine->GetPriority(e));
    EXPECT_EQ(-1, engine->GetUserData(e));
}

TEST_F(EngineTest, DestroyingOneObjectSendsHandlesOfItsStampSlotThroughTheIdSearchOnce)
{
    FakeSound& s = Keep(StereoConstant(100, 1000));
    DataHandle data = Load(s);
    // 16 slots: the 17th emitter made shares its slot with the 1st.
    std::vector<EmitterHandle> emitters;
    for (int i = 0; i < 17; ++i)
        emitters.push_back(engine->CreateEmitter(data, 0, nullptr));
    Pass();
    unsigned int stamp1 = 0, index1 = 0, stamp17 = 0, index17 = 0;
    emitters[0].GetTimeStamp(stamp1, index1);
    emitters[16].GetTimeStamp(stamp17, index17);
    ASSERT_EQ(index1, index17);
    EmitterObj* seventeenth = Object(emitters[16]);

    engine->KillEmitter(emitters[0]);
    EXPECT_FALSE(engine->IsValid(emitters[0]));
    // The survivor is found by id, its stamp refreshed, and the fast path works again.
    EXPECT_EQ(seventeenth, Object(emitters[16]));
    unsigned int refreshed = 0, index = 0;
    emitters[16].GetTimeStamp(refreshed, index);
    EXPECT_EQ(stamp17 + 1, refreshed);
    EXPECT_TRUE(engine->IsValid(emitters[16]));
}

TEST_F(EngineTest, HandlesOutliveTheirEngine)
{
    FakeSound& s = Keep(StereoConstant(100, 1000));
    DataHandle* kept = new DataHandle(Load(s));
    EmitterHandle* keptEmitter = new EmitterHandle(engine->CreateEmitter(*kept, 0, nullptr));
    AuvoDelete(engine);
    engine = nullptr;
    // A handle copied, assigned or destroyed after its engine is gone touches nothing ...
    DataHandle copy(*kept);
    copy = *kept;
    delete keptEmitter;
    // ... and one that meets the next engine finds nothing there.
    engine = AuvoEngineInternal::GetAuvoEngineInternal();
    engine->Initialize();
    engine->RegisterStreamType(&FakeStreamFactory);
    engine->RegisterDecoderType(&FakeDecoderFactory);
    driver = static_cast<DriverQSA*>(engine->GetDriver());
    FakeSound& other = Keep(StereoConstant(100, 1000));
    DataHandle fresh = Load(other);
    EXPECT_FALSE(engine->IsValid(*kept));
    EXPECT_FALSE(engine->IsValid(copy));
    delete kept;
    EXPECT_EQ(1, Object(fresh)->GetRefCount());
}

// ---------------------------------------------------------------------------------------------
// Data sources

TEST_F(EngineTest, FactoryTablesHoldThirtyOneTypes)
{
    for (int i = 1; i < 31; ++i)
        EXPECT_EQ(i, engine->RegisterDecoderType(i == 4 ? nullptr : &FakeDecoderFactory));
    EXPECT_EQ(-1, engine->RegisterDecoderType(&FakeDecoderFactory));
    for (int i = 1; i < 31; ++i)
        EXPECT_EQ(i, engine->RegisterStreamType(&FakeStreamFactory));
    EXPECT_EQ(-1, engine->RegisterStreamType(&FakeStreamFactory));
    // A slot that holds no factory makes every load with it fail.
    FakeSound& s = Keep(StereoConstant(100, 1000));
    DataHandle h = engine->LoadDataSource(0, &s, 4, &s, 0);
    EXPECT_EQ(-1, h.GetId());
    EXPECT_EQ(-1, engine->LoadDataSource(31, &s, 0, &s, 0).GetId());
}

TEST_F(EngineTest, SoundsWithoutChannelsFailAtOnceOrInTheirJob)
{
    FakeSound& s = Keep(StereoConstant(100, 1000));
    s.reportedChannels = 0;
    EXPECT_EQ(-1, Load(s).GetId());
    DataHandle async = engine->LoadDataSourceAsync(0, &s, 0, &s, 0, AUVO_SOURCE_LOADING_PARAMS);
    ASSERT_TRUE(engine->IsValid(async));
    EXPECT_FALSE(engine->IsReady(async));
    EXPECT_FLOAT_EQ(0.0f, engine->GetDuration(async));  // pending: no duration yet
    Pass();
    EXPECT_EQ(-1, Object(async)->GetState());
    EXPECT_EQ(-1, engine->CreateEmitter(async, 0, nullptr).GetId());

    FakeSound& good = Keep(StereoConstant(24000, 1000));
    DataHandle later = engine->LoadDataSourceAsync(0, &good, 0, &good, 0,
                                                   AUVO_SOURCE_LOADING_PARAMS);
    Pass();
    EXPECT_TRUE(engine->IsReady(later));
    EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(later));
}

struct STrackCase
{
    const char* what;
    int channels, rate, bits;
    bool loads;
};

TEST_F(EngineTest, TrackParametersThatOverflowTheEngineAreRefused)
{
    // Rates, channel counts and sample sizes come from sound files (a WAVE header may claim
    // any of them); the engine's buffer sizes and mixing steps are 32-bit.
    static const STrackCase cases[] = {
        {"stereo 16-bit", 2, 48000, 16, true},
        {"eight channels of 32 bits at the highest rate", 8, 384000, 32, true},
        {"a rate of 2^31 - 1", 1, 0x7FFFFFFF, 16, false},
        {"a rate past the highest", 2, 384001, 16, false},
        {"a negative rate", 2, -48000, 16, false},
        {"nine channels", 9, 48000, 16, false},
        {"65535 channels of 65528 bits", 65535, 48000, 65528, false},
        {"64-bit samples", 2, 48000, 64, false},
    };
    for (const STrackCase& c : cases) {
        FakeSound& s = Keep(StereoConstant(4800, 1000));
        s.params.channels = c.channels;
        s.params.rate = c.rate;
        s.params.bits = c.bits;
        DataHandle h = Load(s);
        EXPECT_EQ(c.loads, h.GetId() >= 0) << c.what;
        DataHandle async = engine->LoadDataSourceAsync(0, &s, 0, &s, 0,
                                                       AUVO_SOURCE_LOADING_PARAMS);
        Pass();
        EXPECT_EQ(c.loads, engine->IsReady(async)) << c.what;
        EXPECT_EQ(c.loads, engine->CreateEmitter(async, 0, nullptr).GetId() >= 0) << c.what;
    }
}

TEST_F(EngineTest, PlayCursorOfASoundLongerThanTwoGigabytes)
{
    // 2^30 stereo 16-bit frames are 4 GiB: the pass length holds at the largest offset instead
    // of wrapping to 0, which made every position read 0.
    FakeSound& s = Keep(StereoConstant(48000, 1000));
    s.params.samples = 1 << 30;
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->SetPlayCursor(e, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, engine->GetPlayCursor(e));
}

TEST_F(EngineTest, GroupsOutsideTheRangeAreMappedToTheDefaultGroup)
{
    FakeSound& s = Keep(StereoConstant(100, 1000));
    DataHandle h = Load(s, 40);
    ASSERT_TRUE(engine->IsValid(h));
    EXPECT_EQ(0, Object(h)->GetGroup());
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->SetGroup(e, 33);
    EXPECT_EQ(0, engine->GetGroup(e));
    engine->SetGroup(e, 31);
    EXPECT_EQ(31, engine->GetGroup(e));
    Pass();  // every pass indexes the group gains with it
}

TEST_F(EngineTest, ReleasedSourceTakesItsPlayingEmittersWithIt)
{
    FakeSound& s = Keep(StereoConstant(48000, 1000));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, true, 0.0f);
    Pass();
    ASSERT_TRUE(engine->IsPlaying(e));
    EXPECT_EQ(1, driver->GetSourceCount());
    engine->ReleaseDatasource(h);
    Pass();
    EXPECT_FALSE(engine->IsValid(e));
    EXPECT_FALSE(engine->IsValid(h));
    EXPECT_EQ(0, driver->GetSourceCount());
    DebugInfo info;
    engine->GetDebugInfo(info);
    EXPECT_EQ(0, info.dataSources);
    EXPECT_EQ(0, info.emitters);
    EXPECT_EQ(-1, info.reserved);
}

TEST_F(EngineTest, SourceWithoutHandlesSurvivesUntilItsLastEmitterDies)
{
    FakeSound& s = Keep(StereoConstant(2000, 1000));
    DataHandle* h = new DataHandle(Load(s));
    EmitterHandle e = engine->CreateEmitter(*h, 0, nullptr);
    DataHandle viaEmitter = engine->GetData(e);
    EXPECT_EQ(h->GetId(), viaEmitter.GetId());
    viaEmitter = DataHandle();
    engine->Play(e, false, 0.0f);
    delete h;
    Pass();
    DataHandle all[4];
    EXPECT_EQ(1, engine->GetAllDataSources(all, 4));
    // Let the sound end, drop the emitter's handle: the emitter dies, then its source.
    Output(3);
    Pass();
    ASSERT_TRUE(engine->IsDone(e));
    e = EmitterHandle();
    all[0] = DataHandle();
    Pass();
    Pass();
    EXPECT_EQ(0, engine->GetAllDataSources(all, 4));
}

// ---------------------------------------------------------------------------------------------
// Emitters and output

TEST_F(EngineTest, PlayedSoundReachesTheDeviceSampleForSample)
{
    FakeSound& s = Keep(MakeSound(2, 48000, 4000, [](int i, int c) { return c == 0 ? i : -i; }));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, false, 0.0f);
    Pass();
    EXPECT_EQ(1, engine->GetStatus(e));
    const std::vector<std::int16_t> out = Output(2);
    ASSERT_EQ(2048u * 2, out.size());
    for (int k = 0; k < 2048; ++k) {
        ASSERT_EQ(k, out[2 * size_t(k)]) << k;
        ASSERT_EQ(-k, out[2 * size_t(k) + 1]) << k;
    }
    EXPECT_NEAR(2048.0f / 48000.0f, engine->GetPlayCursor(e), 1e-6);
}

TEST_F(EngineTest, SoundThatEndsIsRewoundAndPlaysAgainFromTheStart)
{
    FakeSound& s = Keep(StereoConstant(2000, 10000));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, false, 0.0f);
    Pass();
    const std::vector<std::int16_t> out = Output(2);
    EXPECT_EQ(10000, out[0]);
    EXPECT_EQ(10000, out[2 * 1855]);
    EXPECT_LT(out[2 * 1999], 100);  // faded over the last 144 frames
    EXPECT_EQ(0, out[2 * 2000]);
    Pass();
    EmitterObj* o = Object(e);
    EXPECT_EQ(3, o->GetState());
    EXPECT_EQ(3, o->GetTarget());
    EXPECT_TRUE(engine->IsDone(e));
    EXPECT_EQ(4, engine->GetStatus(e));
    Pass();
    Pass();
    EXPECT_EQ(0, o->GetState());
    EXPECT_EQ(0, o->GetTarget());
    EXPECT_TRUE(engine->IsDone(e));
    engine->Play(e, false, 0.0f);
    Pass();
    const std::vector<std::int16_t> again = Output(1);
    EXPECT_EQ(10000, again[0]);
}

TEST_F(EngineTest, PlayFadesInAndGroupGainReachesTheEmitterAfterOnePass)
{
    FakeSound& s = Keep(StereoConstant(48000, 16000));
    DataHandle h = Load(s, 3);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, true, 0.1f);
    Pass(0.05f);  // half way through the fade-in
    EXPECT_EQ(0x11, engine->GetStatus(e));
    EXPECT_NEAR(0.5f, engine->GetGain(e), 1e-5);
    Pass(0.05f);
    Pass(0.0f);
    EXPECT_EQ(1, engine->GetStatus(e));
    EXPECT_FLOAT_EQ(1.0f, engine->GetGain(e));

    engine->SetGroupGain(1u << 3, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, engine->GetGroupGain(3));  // the target, at once
    EXPECT_FLOAT_EQ(1.0f, engine->GetGain(e));
    Pass(0.01f);  // the ramp lasts 0.001 s
    EXPECT_FLOAT_EQ(0.25f, engine->GetGain(e));
    engine->SetMasterGain(2.0f, 0.0f);  // clamped to 1
    EXPECT_FLOAT_EQ(1.0f, engine->GetMasterGain());
    engine->SetGroupGain(0, 0.5f, 0.0f);  // no group: nothing changes
    EXPECT_FLOAT_EQ(0.0f, engine->GetGroupGain(32));
}

// The engine's warnings reach the run's log in the game's form: each a whole line beginning
// "Warning: " on standard error, nothing on standard output (the game's own log), and nothing
// at all where the log setting asks for errors only.
TEST_F(EngineTest, WarningsAreWholeLinesInTheLogsForm)
{
    struct SCase { const char* setting; const char* err; };
    const SCase cases[] = {
        {nullptr, "Warning: Trying to set groups 0x8 gain lower than 0, set to 0\n"
                  "Warning: No group set to set gain to\n"
                  "Warning: Trying to set master gain higher than 1, set to 1\n"},
        {"error", ""},
    };
    for (const SCase& c : cases) {
        if (c.setting != nullptr)
            ::setenv("OV_LOG", c.setting, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        engine->SetGroupGain(1u << 3, -1.0f, 0.0f);
        engine->SetGroupGain(0, 0.5f, 0.0f);
        engine->SetMasterGain(2.0f, 0.0f);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ::unsetenv("OV_LOG");
        EXPECT_EQ("", out) << (c.setting ? c.setting : "default");
        EXPECT_EQ(c.err, err) << (c.setting ? c.setting : "default");
    }
}

// An emitter's gain is held between silence and full volume: a gain that is not a number,
// infinite or huge neither reaches the source nor poisons the next ramp, which starts from it.
TEST_F(EngineTest, EmitterGainsStayBetweenSilenceAndFullVolume)
{
    FakeSound& s = Keep(StereoConstant(48000, 16000));
    DataHandle h = Load(s, 3);
    struct SCase { float gain; float held; };
    const SCase cases[] = {{std::nanf(""), 0.0f}, {-2.0f, 0.0f}, {1e30f, 1.0f},
                           {INFINITY, 1.0f},      {0.5f, 0.5f}};
    for (const SCase& c : cases) {
        EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
        engine->Play(e, true, 0.0f);
        Pass(0.01f);
        engine->SetGain(e, c.gain, 0.0f);
        Pass(0.01f);
        EXPECT_FLOAT_EQ(c.held, engine->GetGain(e)) << c.gain;
        engine->SetGain(e, 0.25f, 0.1f);
        Pass(0.05f); // half way from the held gain to 0.25
        EXPECT_NEAR((c.held + 0.25f) / 2, engine->GetGain(e), 1e-5) << c.gain;
        engine->KillEmitter(e);
        Pass(0.01f);
    }
}

TEST_F(EngineTest, StepsAreClampedToATenthOfASecond)
{
    FakeSound& s = Keep(StereoConstant(48000, 16000));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, true, 1.0f);
    Pass(-3.0f);  // taken as 0
    EXPECT_FLOAT_EQ(0.0f, engine->GetGain(e));
    Pass(5.0f);   // taken as 0.1
    EXPECT_NEAR(0.1f, engine->GetGain(e), 1e-5);
}

TEST_F(EngineTest, FadeTimesThatAreNotNumbersOrInfiniteAreNoFade)
{
    // Fade and ramp times reach the engine from scripts: NaN or an infinite time would hold a
    // fade at its start for ever (silent plays, group gains that never move, endless stops).
    const float times[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    FakeSound& s = Keep(StereoConstant(96000, 1000));
    DataHandle h = Load(s, 3);
    for (float t : times) {
        EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
        engine->Play(e, true, t);
        Pass();
        EXPECT_FLOAT_EQ(1.0f, engine->GetGain(e)) << "play, fade " << t;
        engine->SetGroupGain(1u << 3, 0.25f, t);
        Pass();
        EXPECT_FLOAT_EQ(0.25f, engine->GetGain(e)) << "group gain, ramp " << t;
        engine->SetGroupGain(1u << 3, 1.0f, 0.0f);
        engine->Pause(e, 0.0f);
        Pass();
        engine->Resume(e, t);
        Pass();
        EXPECT_FLOAT_EQ(1.0f, engine->GetGain(e)) << "resume, fade " << t;
        EmitterHandle f = engine->CreateEmitter(h, 0, nullptr);
        engine->Play(f, true, 0.0f);
        Pass();
        engine->Stop(f, t);
        Pass();
        EXPECT_FLOAT_EQ(0.0f, engine->GetGain(f)) << "stop, fade " << t;
        EXPECT_TRUE(engine->IsDone(f)) << "stop, fade " << t;
    }
}

struct SRequestCase
{
    const char* what;
    void (*act)(AuvoEngineInternal*, EmitterHandle&);
    int state, target;
    float gain;
};

TEST_F(EngineTest, PauseStopAndResumeRequests)
{
    FakeSound& s = Keep(StereoConstant(96000, 1000));
    DataHandle h = Load(s);

    // Play during a running pause fade continues from the faded level.
    EmitterHandle a = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(a, true, 0.0f);
    Pass();
    engine->Pause(a, 0.1f);
    Pass(0.05f);
    EXPECT_EQ(0x21, engine->GetStatus(a));
    // (The emitter's own request: the engine's Play would also rewind a playing emitter.)
    Object(a)->Play(0.1f);
    Pass(0.0f);
    EXPECT_NEAR(0.5f, engine->GetGain(a), 1e-5);
    EXPECT_EQ(0x11, engine->GetStatus(a));

    // A pause completes when its fade has run: the driver source pauses.
    engine->Pause(a, 0.02f);
    Pass(0.01f);
    Pass(0.01f);
    Pass(0.01f);
    EXPECT_EQ(2, engine->GetStatus(a));
    // Resume on a paused emitter plays on; on a playing one it does nothing.
    engine->Resume(a, 0.0f);
    Pass();
    EXPECT_EQ(1, Object(a)->GetState());
    engine->Resume(a, 5.0f);
    Pass();
    EXPECT_EQ(1, engine->GetStatus(a));

    // A long stop fade does not replace a shorter running one; a shorter one does.
    engine->Stop(a, 0.1f);
    Pass(0.0f);
    engine->Stop(a, 1.0f);
    Pass(0.05f);
    EXPECT_NEAR(0.5f, engine->GetGain(a), 1e-5);
    engine->Stop(a, 0.01f);
    Pass(0.005f);
    Pass(0.005f);
    Pass(0.005f);
    EXPECT_EQ(3, Object(a)->GetState());
    EXPECT_TRUE(engine->IsDone(a));

    // Pause on an emitter never played does nothing; Stop on an idle one leaves it idle.
    EmitterHandle b = engine->CreateEmitter(h, 0, nullptr);
    engine->Pause(b, 0.1f);
    EXPECT_EQ(0, Object(b)->GetTarget());
    engine->Stop(b, 0.5f);
    EXPECT_EQ(3, Object(b)->GetTarget());
    Pass();
    EXPECT_EQ(0, Object(b)->GetTarget());
    EXPECT_EQ(0, Object(b)->GetState());
}

TEST_F(EngineTest, ReplayRewindsAndAFullBankStopsTheNewcomer)
{
    FakeSound& s = Keep(MakeSound(2, 48000, 48000, [](int i, int) { return i % 20000; }));
    DataHandle h = Load(s);
    EmitterHandle a = engine->CreateEmitter(h, 5, nullptr);
    engine->Play(a, false, 0.0f);
    Pass();
    Output(3);
    engine->Play(a, false, 0.0f);  // playing: starts again from the beginning
    Pass();
    Pass();
    const std::vector<std::int16_t> out = Output(1);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, out[2]);

    ASSERT_TRUE(engine->SetPriorityBank(0, 0, 1, AUVO_BANK_REFUSE));
    EmitterHandle b = engine->CreateEmitter(h, 9, nullptr);
    engine->Play(b, false, 0.0f);
    EXPECT_EQ(3, Object(b)->GetTarget());  // refused: asked to stop instead
    Pass();
    EXPECT_FALSE(engine->IsPlaying(b));
    EXPECT_TRUE(engine->IsPlaying(a));
    // Replaying the one in the bank never trips over its own registration.
    engine->Play(a, false, 0.0f);
    EXPECT_TRUE(Object(a)->m_inBank.load());
    EXPECT_EQ(1, engine->GetBankManager()->GetElementCount(0));
}

TEST_F(EngineTest, MonoEmitterIsPlacedByItsPositionStereoNever)
{
    FakeSound& mono = Keep(MakeSound(1, 48000, 48000, [](int, int) { return 10000; }));
    DataHandle h = Load(mono);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Set3DEmitterPosition(e, 50.0f, 0.0f, 0.0f);  // to the right, inside 100 units
    engine->Play(e, true, 0.0f);
    Pass();
    const std::vector<std::int16_t> out = Output(1);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(10000, out[1]);

    Auvo3DEmitterParameters p;
    p.parameter7 = 42.0f;
    p.referenceDistance = 1.0f;
    p.maximumDistance = 3.0f;
    p.rolloffFactor = 1.0f;
    p.coneInnerAngle = 360.0f;
    p.coneOuterAngle = 360.0f;
    engine->Set3DEmitterParameters(e, p);
    Auvo3DEmitterParameters back;
    engine->Get3DEmitterParameters(e, back);
    EXPECT_FLOAT_EQ(42.0f, back.parameter7);  // stored, never sent
    float x = 0, y = 0, z = 0;
    engine->Get3DEmitterPosition(e, x, y, z);
    EXPECT_FLOAT_EQ(50.0f, x);
    int wrong = 7;
    engine->Get3DEmitterParameteri(e, 3, wrong);  // parameter 3 takes a float: untouched
    EXPECT_EQ(7, wrong);
}

TEST_F(EngineTest, SuspensionNestsAndHoldsThePasses)
{
    FakeSound& s = Keep(StereoConstant(48000, 1000));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Resume();  // not suspended: a message, the count stays 0
    EXPECT_FALSE(engine->IsSuspended());
    engine->Suspend();
    engine->Suspend();
    engine->Play(e, false, 0.0f);
    Pass();
    EXPECT_EQ(0, Object(e)->GetState());  // no pass ran
    engine->Resume();
    EXPECT_TRUE(engine->IsSuspended());
    engine->Resume();
    EXPECT_FALSE(engine->IsSuspended());
    const platform::PcmCounters c = platform::PcmGetCounters();
    EXPECT_EQ(1, c.pauses);
    EXPECT_EQ(1, c.resumes);
    Pass();
    EXPECT_EQ(1, Object(e)->GetState());  // the request made meanwhile takes effect
}

TEST_F(EngineTest, InteractiveMusicStateNamesThatDoNotFitAreRefused)
{
    FakeSound& s = Keep(StereoConstant(48000, 1000));
    s.decoderType = 4;
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    EmitterObj* o = Object(e);
    EXPECT_TRUE(o->SetInteractiveMusicStateChange(std::string(33, 's').c_str()));
    EXPECT_FALSE(o->SetInteractiveMusicStateChange(std::string(34, 's').c_str()));
    // Native-music emitters cannot be positioned.
    engine->SetPlayCursor(e, 0.5f);
    EXPECT_FLOAT_EQ(0.0f, engine->GetPlayCursor(e));
}

TEST_F(EngineTest, GroupMasksAddressEmittersAndSources)
{
    FakeSound& s = Keep(StereoConstant(48000, 1000));
    DataHandle music = Load(s, 2), effects = Load(s, 1);
    EmitterHandle m = engine->CreateEmitter(music, 0, nullptr);
    EmitterHandle e = engine->CreateEmitter(effects, 0, nullptr);
    engine->PlayAllEmitters(1u << 2, 0.0f);
    Pass();
    EXPECT_TRUE(engine->IsPlaying(m));
    EXPECT_FALSE(engine->IsPlaying(e));
    engine->Play(e, true, 0.0f);
    Pass();
    engine->PauseAllEmitters((1u << 1) | (1u << 2), 0.0f);
    Pass();
    Pass();
    EXPECT_EQ(2, engine->GetStatus(m));
    EXPECT_EQ(2, engine->GetStatus(e));
    engine->ResumeAllEmitters(1u << 1, 0.0f);
    Pass();
    EXPECT_EQ(1, engine->GetStatus(e));
    EXPECT_EQ(2, engine->GetStatus(m));
    engine->StopAllEmitters(1u << 1, 0.0f);
    Pass();
    EXPECT_TRUE(engine->IsDone(e));
    // Releasing group 2 takes the music source and its emitter; the effects stay.
    engine->ReleaseDatasource(1u << 2);
    Pass();
    EXPECT_FALSE(engine->IsValid(music));
    EXPECT_FALSE(engine->IsValid(m));
    EXPECT_TRUE(engine->IsValid(effects));
}

TEST_F(EngineTest, MusicStateChangeTakesBackQueuedDataWithoutAGap)
{
    // An interactive-music emitter with three quarter-second buffers queued: a state change
    // gives back what the mixer does not need yet and rewinds the decoder by as much, so the
    // output goes on without a gap or a repeat (this decoder plays the same data again).
    FakeSound& s = Keep(MakeSound(2, 48000, 96000, [](int i, int) { return i % 30000; }));
    s.decoderType = 4;
    s.rewind = true;
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->Play(e, false, 0.0f);
    Pass();
    Pass();
    Pass();
    std::vector<std::int16_t> out = Output(2);
    auto* cursor = static_cast<FakeDecoderCursor*>(Object(e)->GetCursor());
    EXPECT_EQ(3 * 12000 * 4, cursor->m_pos);
    engine->SetInteractiveMusicState(e, "calm");
    Pass();
    EXPECT_GT(cursor->rewound, 2 * 12000 * 4);
    EXPECT_LT(cursor->m_pos, 2 * 12000 * 4);
    for (int i = 0; i < 20; ++i) {
        Pass();
        const std::vector<std::int16_t> more = Output(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    for (size_t k = 0; k < out.size() / 2; ++k)
        ASSERT_EQ(std::int16_t(k % 30000), out[2 * k]) << k;
}

TEST_F(EngineTest, PlayCursorPositionsAndWrapsWithTheLoop)
{
    FakeSound& s = Keep(MakeSound(2, 48000, 2000, [](int i, int) { return i; }));
    DataHandle h = Load(s);
    EmitterHandle e = engine->CreateEmitter(h, 0, nullptr);
    engine->SetPlayCursor(e, 0.02f);  // frame 960
    engine->Play(e, true, 0.0f);
    Pass();
    std::vector<std::int16_t> out = Output(1);
    EXPECT_EQ(960, out[0]);
    // Looping: the byte offset runs past the sound's size, the position wraps inside it.
    for (int i = 0; i < 4; ++i) {
        Pass();
        Output(1);
    }
    const float expected = float((960 + 5 * 1024) % 2000) / 48000.0f;
    EXPECT_NEAR(expected, engine->GetPlayCursor(e), 1e-6);
    // Positioning a paused emitter leaves it stopped; a negative time means the start.
    engine->Pause(e, 0.0f);
    Pass();
    ASSERT_EQ(2, engine->GetStatus(e));
    engine->SetPlayCursor(e, -3.0f);
    EXPECT_EQ(3, Object(e)->GetTarget());
    EXPECT_FLOAT_EQ(0.0f, engine->GetPlayCursor(e));
    // Times whose byte offsets pass 32 bits (up to the largest frame number) keep the place
    // within the pass that their offset has: never a negative position.
    static const float farTimes[] = {100000.0f, 1e9f, std::numeric_limits<float>::infinity()};
    for (float seconds : farTimes) {
        engine->SetPlayCursor(e, seconds);
        const double frames = std::min(double(seconds) * 48000.0, 4294967040.0);
        const float expected = float(std::fmod(frames * 4.0, 8000.0) / 4.0 / 48000.0);
        EXPECT_NEAR(expected, engine->GetPlayCursor(e), 1e-6) << seconds;
    }
}

TEST_F(EngineTest, EnumerationsAndUserData)
{
    FakeSound& s = Keep(StereoConstant(1000, 1000));
    FakeSound& t = Keep(StereoConstant(1000, 2000));
    DataHandle a = Load(s), b = Load(t);
    EmitterHandle a1 = engine->CreateEmitter(a, 0, nullptr);
    EmitterHandle a2 = engine->CreateEmitter(a, 0, nullptr);
    EmitterHandle b1 = engine->CreateEmitter(b, 0, nullptr);
    Pass();
    EmitterHandle out[8];
    EXPECT_EQ(2, engine->GetEmitterHandles(a, out, 8));
    EXPECT_TRUE(out[0] == a1);
    EXPECT_TRUE(out[1] == a2);
    EXPECT_EQ(3, engine->GetAllEmitters(out, 8));
    EXPECT_EQ(2, engine->GetAllEmitters(out, 2));
    EmitterHandleUserData word = 77;
    engine->SetUserData(b1, word);
    EXPECT_EQ(77, engine->GetUserData(b1));
    DataHandleUserData dword = 5;
    engine->SetUserData(b, dword);
    engine->SetUid(b, 12);
    EXPECT_EQ(5, engine->GetUserData(b));
    EXPECT_EQ(12, engine->GetUid(b));
    engine->PrintDebug();  // every live source with its emitters, under the engine's locks
}

} // namespace

// The engine's output path end to end: what the mixer produces reaches a real ALSA device
// (ALSA's file plugin over its null plugin) sample for sample, and a device write that blocks
// does not hold up the game thread's sound calls.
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

// The PCM output driver over the platform stand-in in stepped mode: fragment size and timing,
// underrun recovery after short and failed writes, suspension, and sources only while open.
namespace {

class Driver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        platform::PcmStartRecording(nullptr);
    }
    void TearDown() override { platform::PcmResetStandIn(); }
};

TEST_F(Driver, FragmentOf4096BytesGivesPassesOf1024Frames)
{
    DriverQSA* d = AuvoNew<DriverQSA>();
    ASSERT_TRUE(d->IsInitialised());
    EXPECT_FALSE(d->HasOutputThread());  // stepped: the test drives the passes
    EXPECT_EQ(4096, d->GetFragmentSize());
    EXPECT_EQ(1024 * 16384 / 48000, DriverCallbackSourceInterface::s_callbackPeriod);
    // Init primes the device with one (silent) fragment; each pass writes one more.
    EXPECT_EQ(2048u, platform::PcmGetRecording().size());
    d->DoCallback();
    d->DoCallback();
    EXPECT_EQ(3u * 2048u, platform::PcmGetRecording().size());
    EXPECT_EQ(3, platform::PcmGetCounters().writes);
    AuvoDelete(d);
    const platform::PcmCounters c = platform::PcmGetCounters();
    EXPECT_EQ(1, c.drains);
    EXPECT_EQ(1, c.closes);
    EXPECT_FALSE(c.open);
}

struct SRecoveryCase
{
    int accepted;       // what the short write takes (negative: an error)
    int recoveryBytes;  // what the recovery write then gets
};

TEST_F(Driver, ShortOrFailedWriteIsFollowedByARecoveryWriteOfTheRest)
{
    static const SRecoveryCase cases[] = {{1000, 3096}, {0, 4096}, {-5, 4096}};
    for (const SRecoveryCase& c : cases) {
        platform::PcmResetStandIn();
        platform::PcmStartRecording(nullptr);
        DriverQSA* d = AuvoNew<DriverQSA>();
        const int preparesBefore = platform::PcmGetCounters().prepares;
        platform::PcmInjectShortWrites(1, c.accepted);
        d->DoCallback();
        const platform::PcmCounters k = platform::PcmGetCounters();
        EXPECT_EQ(1, k.pluginWrites) << c.accepted;
        EXPECT_EQ(preparesBefore + 1, k.prepares) << c.accepted;  // the underrun re-prepares
        const size_t accepted = size_t(c.accepted > 0 ? c.accepted : 0);
        EXPECT_EQ(2048u + (accepted + size_t(c.recoveryBytes)) / 2,
                  platform::PcmGetRecording().size()) << c.accepted;
        // The next pass writes normally again.
        d->DoCallback();
        EXPECT_EQ(1, platform::PcmGetCounters().pluginWrites);
        AuvoDelete(d);
    }
}

TEST_F(Driver, SuspendedDriverMixesAndWritesNothing)
{
    DriverQSA* d = AuvoNew<DriverQSA>();
    d->Suspend();
    EXPECT_TRUE(platform::PcmGetCounters().paused);
    const int writes = platform::PcmGetCounters().writes;
    d->DoCallback();
    EXPECT_EQ(writes, platform::PcmGetCounters().writes);
    d->Resume();
    EXPECT_FALSE(platform::PcmGetCounters().paused);
    d->DoCallback();
    EXPECT_EQ(writes + 1, platform::PcmGetCounters().writes);
    AuvoDelete(d);
}

TEST_F(Driver, SourcesOnlyWhileOpenAndNumberedFromOne)
{
    TrackParams t;
    t.channels = 2;
    t.rate = 48000;
    t.bits = 16;
    DriverQSA* d = AuvoNew<DriverQSA>();
    auto* a = static_cast<DriverCallbackSourceInterface*>(d->CreateDriverSource(&t, nullptr, 0));
    auto* b = static_cast<DriverCallbackSourceInterface*>(d->CreateDriverSource(&t, nullptr, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(1, a->GetSourceId());
    EXPECT_EQ(2, b->GetSourceId());
    d->DestroyDriverSource(a);
    d->DestroyDriverSource(b);
    d->Shutdown();
    EXPECT_EQ(nullptr, d->CreateDriverSource(&t, nullptr, 0));
    AuvoDelete(d);
}

TEST_F(Driver, DeviceThatCannotOpenLeavesAQuietDriver)
{
    platform::PcmSetOpenFails(true);
    platform::PcmSetMode(platform::PcmMode::RealTime);
    DriverQSA* d = AuvoNew<DriverQSA>();
    EXPECT_FALSE(d->IsInitialised());
    // No thread writes through the closed device, and a pass does nothing.
    EXPECT_FALSE(d->HasOutputThread());
    d->DoCallback();
    EXPECT_EQ(0, platform::PcmGetCounters().writes);
    TrackParams t;
    t.channels = 1;
    t.rate = 48000;
    t.bits = 16;
    EXPECT_EQ(nullptr, d->CreateDriverSource(&t, nullptr, 0));
    AuvoDelete(d);
    platform::PcmSetMode(platform::PcmMode::Stepped);
}

TEST_F(Driver, RecordingGoesToAWaveFile)
{
    platform::PcmStartRecording("out.wav");
    DriverQSA* d = AuvoNew<DriverQSA>();
    d->DoCallback();
    AuvoDelete(d);  // closing the device writes the file
    FILE* f = std::fopen("out.wav", "rb");
    ASSERT_NE(nullptr, f);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(44 + 2 * 4096, std::ftell(f));
    std::fclose(f);
}

} // namespace

// Priority banks: admission, the four full-bank behaviours and the bank's update pass, over
// emitters that exist only as bookkeeping (no driver source, no data).
namespace {

struct SBankCase
{
    const char* what;
    PriorityBankBehavior behaviour;
    int minimum, maximum;
    std::vector<int> present;  // priorities already in the bank, oldest first
    int newcomer;
    bool accepted;
    int victim;  // index into present, -1 for none
};

class Emitters
{
public:
    EmitterObj* Make(int priority)
    {
        EmitterObj* e = AuvoNew<EmitterObj>((long long)(m_list.size() + 1), 0u, priority, 0,
                                            nullptr, nullptr);
        e->SetState(1);  // asked to play, so the bank keeps it
        m_list.push_back(e);
        return e;
    }
    ~Emitters()
    {
        for (EmitterObj* e : m_list)
            AuvoDelete(e);
    }

private:
    std::vector<EmitterObj*> m_list;
};

TEST(PriorityBank, AdmissionAndVictims)
{
    const SBankCase cases[] = {
        {"max 0, behaviour 1", AUVO_BANK_REPLACE_LOWER, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 2", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 3", AUVO_BANK_REFUSE, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 0: no oldest to give way", AUVO_BANK_REPLACE_OLDEST, -100, 0, {}, 5,
         false, -1},
        {"below the minimum, empty bank", AUVO_BANK_REFUSE, 10, 4, {}, 5, false, -1},
        {"room left", AUVO_BANK_REFUSE, 0, 3, {1, 2}, 0, true, -1},
        {"full, refuse", AUVO_BANK_REFUSE, 0, 2, {1, 2}, 9, false, -1},
        {"full, oldest gives way", AUVO_BANK_REPLACE_OLDEST, 0, 3, {7, 1, 2}, 0, true, 0},
        {"behaviour 2: 5,3,3 + 5 replaces the first 3", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, 0, 3,
         {5, 3, 3}, 5, true, 1},
        {"behaviour 2: 5,5 + 5 replaces the first 5", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, 0, 2,
         {5, 5}, 5, true, 0},
        {"behaviour 1: 5,5 + 5 is refused", AUVO_BANK_REPLACE_LOWER, 0, 2, {5, 5}, 5, false, -1},
        {"behaviour 1: lowest below gives way", AUVO_BANK_REPLACE_LOWER, 0, 3, {4, 2, 3}, 5, true,
         1},
    };
    for (const SBankCase& c : cases) {
        Emitters pool;
        PriorityBankManager m(2);
        ASSERT_TRUE(m.SetPriorityBank(1, c.minimum, c.maximum, c.behaviour)) << c.what;
        std::vector<EmitterObj*> present;
        for (int p : c.present) {
            EmitterObj* e = pool.Make(p);
            ASSERT_TRUE(m.AddEmitter(1, e)) << c.what;
            e->m_inBank = 1;
            present.push_back(e);
        }
        EmitterObj* newcomer = pool.Make(c.newcomer);
        EXPECT_EQ(c.accepted, m.AddEmitter(1, newcomer)) << c.what;
        for (size_t i = 0; i < present.size(); ++i) {
            const bool isVictim = int(i) == c.victim;
            // A victim leaves the bank and is asked to stop (its target becomes 3).
            EXPECT_EQ(isVictim ? 0 : 1, int(present[i]->m_inBank.load())) << c.what << " " << i;
            EXPECT_EQ(isVictim ? 3 : 1, present[i]->GetTarget()) << c.what << " " << i;
        }
        const int expectedCount = int(c.present.size()) + (c.accepted && c.victim < 0 ? 1 : 0);
        EXPECT_EQ(expectedCount, m.GetElementCount(1)) << c.what;
    }
}

TEST(PriorityBank, InvalidBanksAndAlreadyRegisteredEmitters)
{
    Emitters pool;
    PriorityBankManager m(2);
    EXPECT_FALSE(m.SetPriorityBank(-1, 0, 1, AUVO_BANK_REFUSE));
    EXPECT_FALSE(m.SetPriorityBank(2, 0, 1, AUVO_BANK_REFUSE));
    EmitterObj* e = pool.Make(1);
    EXPECT_FALSE(m.AddEmitter(5, e));
    EXPECT_FALSE(m.AddEmitter(0, nullptr));
    e->m_inBank = 1;
    EXPECT_FALSE(m.AddEmitter(0, e));  // already in a bank
    EXPECT_FALSE(m.RemoveEmitter(0, e));
    EXPECT_EQ(2, m.AddPriorityBank(0, 1, AUVO_BANK_REFUSE));
    EXPECT_EQ(3, m.GetBankCount());
}

TEST(PriorityBank, UpdateDropsEmittersThatNoLongerPlay)
{
    Emitters pool;
    PriorityBankManager m(1);
    EmitterObj* playing = pool.Make(1);
    EmitterObj* pausing = pool.Make(1);
    ASSERT_TRUE(m.AddEmitter(0, playing));
    ASSERT_TRUE(m.AddEmitter(0, pausing));
    playing->m_inBank = 1;
    pausing->m_inBank = 1;
    pausing->SetState(2);  // paused: neither state nor target is play
    m.Update();
    EXPECT_EQ(1, m.GetElementCount(0));
    EXPECT_EQ(0, int(pausing->m_inBank.load()));
    EXPECT_EQ(1, int(playing->m_inBank.load()));
    EXPECT_TRUE(m.RemoveEmitter(0, playing));
    EXPECT_EQ(0, m.GetElementCount(0));
}

} // namespace

// The periodic thread's timing rule, its start and stop, and the polling readers-writer lock
// under two threads.
namespace {

struct SSleepCase
{
    double previousStart, start, end;
    int sleepMs;
};

TEST(AuvoThread, SleepRuleAfterEachPass)
{
    // Times sit between whole milliseconds, so truncation is not at the mercy of rounding.
    static const SSleepCase cases[] = {
        {0.0, 1000.0, 1000.0, 1},            // first pass: a huge period
        {1.0, 1.0011, 1.0011, 5},            // idle after a 1 ms sleep: 10 - 1 - 0 = 9 -> 5
        {1.0, 1.0051, 1.0051, 5},            // idle settled: 10 - 5 - 0 = 5
        {1.0, 1.0051, 1.0175, 1},            // a 12 ms callback: negative -> 1
        {1.0, 1.0031, 1.0046, 5},            // 10 - 3 - 1 = 6 -> 5
        {1.0, 1.0041, 1.0085, 2},            // 10 - 4 - 4 = 2
        {1.0, 1.0051, 1.0100, 1},            // work truncates to 4: 10 - 5 - 4 = 1
        {2.0, 1.0, 1.0, 5},                  // a clock stepped back: 10 + 1000 -> 5
    };
    for (const SSleepCase& c : cases)
        EXPECT_EQ(c.sleepMs, AuvoThread::SleepMillisecondsAfterPass(c.previousStart, c.start, c.end))
            << c.start - c.previousStart << " " << c.end - c.start;
}

void CountPass(void* caller, void*)
{
    static_cast<std::atomic<int>*>(caller)->fetch_add(1);
}

TEST(AuvoThread, RunsUntilStoppedAndNeverAfter)
{
    std::atomic<int> passes{0};
    AuvoThread t(&CountPass, &passes, nullptr, "test");
    while (passes.load() < 3)
        std::this_thread::yield();
    t.Stop();
    const int after = passes.load();
    AuvoThread::Sleep(10);
    EXPECT_EQ(after, passes.load());
    t.Stop();  // a second stop has nothing to join
}

TEST(AuvoThread, NullCallbackStartsNothingAndNamesAreCut)
{
    AuvoThread none(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(none.IsStarted());
    EXPECT_STREQ("AuvoThread", none.GetName());
    none.Stop();
    const std::string longName(100, 'n');
    AuvoThread named(nullptr, nullptr, nullptr, longName.c_str());
    EXPECT_EQ(std::string(63, 'n'), named.GetName());
}

TEST(AccessController, WriterWaitsForReadersAndExcludesThem)
{
    AccessController ac;
    int shared = 0;
    std::atomic<bool> readerIn{false}, writerDone{false};
    ac.GetReadAccess();
    ac.GetReadAccess();  // read access nests
    std::thread writer([&] {
        ac.GetWriteAccess();
        shared = 1;
        ac.ReleaseWriteAccess();
        writerDone = true;
    });
    AuvoThread::Sleep(5);
    EXPECT_FALSE(writerDone.load());  // two readers still inside
    ac.ReleaseReadAccess();
    AuvoThread::Sleep(5);
    EXPECT_FALSE(writerDone.load());
    ac.ReleaseReadAccess();
    writer.join();
    EXPECT_TRUE(writerDone.load());
    ac.GetReadAccess();
    EXPECT_EQ(1, shared);
    ac.ReleaseReadAccess();

    // Many threads incrementing under write access lose nothing.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                ac.GetWriteAccess();
                ++shared;
                ac.ReleaseWriteAccess();
                ac.GetReadAccess();
                readerIn = shared > 0;
                ac.ReleaseReadAccess();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(801, shared);
}

TEST(Mutex, CopyGetsAFreshUnlockedMutex)
{
    Mutex a;
    a.Lock();
    Mutex b(a);
    EXPECT_TRUE(b.TryLock());
    b.Unlock();
    EXPECT_FALSE(a.TryLock());
    a.Unlock();
}

} // namespace

// The engine with its real threads (update and output, the device paced in real time) while
// two caller threads create, play, query, copy and drop emitters and sources. Meant for the
// ThreadSanitizer build as much as for the others: no voice may get lost, nothing may deadlock,
// and everything must be gone once the callers let go.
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

// The notification queue: delivery oldest first, destruction after delivery, and queued
// callbacks destroyed undelivered with the manager.
namespace {

struct Recording : auvo::AuvoCallback
{
    Recording(std::string* log, char id, int* alive) : log(log), id(id), alive(alive) { ++*alive; }
    ~Recording() override { --*alive; }
    void Send() override { log->push_back(id); }
    std::string* log;
    char id;
    int* alive;
};

TEST(AuvoCallbackManager, DeliversOldestFirstAndDestroysEveryCallback)
{
    std::string log;
    int alive = 0;
    {
        auvo::AuvoCallbackManager m;
        m.Add(auvo::AuvoNew<Recording>(&log, 'a', &alive));
        m.Add(nullptr);
        m.Add(auvo::AuvoNew<Recording>(&log, 'b', &alive));
        EXPECT_EQ(2u, m.Size());
        m.SendAll();
        EXPECT_EQ("ab", log);
        EXPECT_EQ(0, alive);
        m.Add(auvo::AuvoNew<Recording>(&log, 'c', &alive));
    }
    EXPECT_EQ("ab", log);  // never delivered
    EXPECT_EQ(0, alive);
}

} // namespace
