// The internal engine driven pass by pass: handles and their validity, data sources and the
// release queue, emitter state machines with their fades, output checked sample by sample,
// group gains, suspension and the banks on play.
#include "tests/extern/AUVO/src/EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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
