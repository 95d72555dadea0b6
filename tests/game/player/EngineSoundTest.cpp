// The engine sound synthesiser on a recording sound engine: which layers play, at what gain
// and pitch, the throttle detector, the rpm filter and the command state machine.
#include "game/player/CarSounds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// Records what the synthesiser asks of the sound engine. Emitter ids count up from 100.
class CRecordingSoundEngine : public ICarSoundEngine
{
public:
    // A value of -1 means the synthesiser never set that field, which a test can tell from a real
    // gain or fade of 0.
    struct SEmitter
    {
        int data = -1;
        int priority = 0;
        float gain = -1.0f;
        float pitch = -1.0f;
        bool playing = false;
        bool loop = false;
        float playFade = -1.0f;
        float stopFade = -1.0f;
        bool released = false;
        bool paused = false;
    };

    int CreateEmitter(int data, int priority) override
    {
        // A failed create hands out no id and records nothing, so Live finds no emitter for that
        // data id.
        if (failCreates)
            return -1;
        SEmitter e;
        e.data = data;
        e.priority = priority;
        emitters[next] = e;
        return next++;
    }
    // Releasing only marks the entry. It stays in the map with its last gain, pitch and fades, and
    // Live skips it from then on.
    void ReleaseEmitter(int id) override { emitters[id].released = true; }
    void ReleaseData(int data) override { releasedData.push_back(data); }
    void Set3DEmitterParameters(int, const auvo::Auvo3DEmitterParameters&) override {}
    void SetPosition(int, const vector3df&) override {}
    void SetDirection(int, const vector3df&) override {}
    void SetVelocity(int, const vector3df&) override {}
    // The third argument of the gain and pitch calls is dropped; the tests compare only the last
    // target value.
    void SetGain(int id, float gain, float) override { emitters[id].gain = gain; }
    void SetPitch(int id, float pitch, float) override { emitters[id].pitch = pitch; }
    void Play(int id, bool loop, float fade) override
    {
        emitters[id].playing = true;
        emitters[id].loop = loop;
        emitters[id].playFade = fade;
    }
    void Stop(int id, float fade) override
    {
        emitters[id].playing = false;
        emitters[id].stopFade = fade;
        // Counts each call, even for an emitter already stopped, so that a repeated stop shows up
        // in the total.
        ++stops;
    }
    void Pause(int id, float) override
    {
        emitters[id].paused = true;
        ++pauses;
    }
    void Resume(int id, float) override { emitters[id].paused = false; }
    bool IsPlaying(int id) override { return emitters[id].playing; }
    // Emitters never finish by themselves here: a layer goes quiet only when the synthesiser
    // stops, pauses or releases it.
    bool IsDone(int) override { return false; }
    float GetMasterVolume() override { return 1.0f; }
    float GetGroupVolume(int) override { return 1.0f; }

    // The live (not released) emitter of a data id, or null.
    const SEmitter* Live(int data) const
    {
        // The map is ordered by id, so the oldest live emitter wins if a data id has two. Entries
        // are never erased, so the returned pointer stays valid while later frames add emitters.
        for (const auto& e : emitters) {
            if (e.second.data == data && !e.second.released)
                return &e.second;
        }
        return nullptr;
    }

    std::map<int, SEmitter> emitters;
    std::vector<int> releasedData;
    int next = 100;
    int stops = 0;
    int pauses = 0;
    bool failCreates = false;
};

// The car's tables; data ids 0-2 are the on layers, 10-13 the off layers.
CSInitParameters CarParameters(bool filter)
{
    CSInitParameters p(3, 4);
    // Neighbouring bands overlap, and the cross-fade happens in the overlap: on layers 0 and 1
    // share 1071 to 1560 rpm, layers 1 and 2 share 1887 to 2400.
    const int onNatural[3] = {1232, 1770, 2943}, onLow[3] = {0, 1071, 1887}, onHigh[3] = {1560, 2400, 5000};
    const int offNatural[4] = {714, 1240, 1785, 2295}, offLow[4] = {0, 746, 1318, 2011},
              offHigh[4] = {1086, 1716, 2388, 5000};
    for (int i = 0; i < 3; ++i) {
        p.m_onData[i] = i;
        p.m_onNaturalRpm[i] = onNatural[i];
        p.m_onLowRpm[i] = onLow[i];
        p.m_onHighRpm[i] = onHigh[i];
    }
    for (int i = 0; i < 4; ++i) {
        p.m_offData[i] = 10 + i;
        p.m_offNaturalRpm[i] = offNatural[i];
        p.m_offLowRpm[i] = offLow[i];
        p.m_offHighRpm[i] = offHigh[i];
    }
    p.m_minRpm = 1000;
    p.m_maxRpm = 7000;
    p.m_rpm = 1000;
    p.m_gear = 1;
    p.m_priority = 1;
    p.m_startupPriority = 2;
    p.m_filterRpm = filter;
    return p;
}

// The synthesiser on its recording engine. The engine is declared before the sounds because they
// take its address; it is also destroyed after them.
struct SSynth
{
    CRecordingSoundEngine engine;
    CarSounds sounds{&engine};
    CSUpdateParameters frame;

    explicit SSynth(bool filter = false)
    {
        const CSInitParameters p = CarParameters(filter);
        sounds.Init(&p);
        // The frame is kept between calls to Play, which changes only the rpm. A command or gear
        // set by a test therefore holds until the test sets another.
        frame.m_command = CSUpdateParameters::PLAY;
        frame.m_gear = 1;
    }
    void Play(int rpm)
    {
        frame.m_rpm = rpm;
        sounds.Update(&frame);
    }
};

} // namespace

TEST(EngineSound, TheFirstFrameStartsTheOffSetWithAFadeIn)
{
    SSynth s;
    s.Play(1000);
    EXPECT_EQ(0, s.sounds.GetThrottleFlag());
    // The argument picks the set: true asks about the on layers, false about the off layers.
    EXPECT_TRUE(s.sounds.IsSetActive(false));
    EXPECT_FALSE(s.sounds.IsSetActive(true));
    const auto* idle = s.engine.Live(10);
    ASSERT_NE(nullptr, idle);
    EXPECT_TRUE(idle->playing);
    EXPECT_TRUE(idle->loop);
    EXPECT_FLOAT_EQ(0.25f, idle->playFade);
    EXPECT_EQ(nullptr, s.engine.Live(0));  // the on set is silent
}

TEST(EngineSound, ThrottleTurnsOnAfterTenRisingStepsAndTheOnSetCrossFadesAt1300)
{
    SSynth s;
    s.Play(1000);
    // The first rise turns the direction; the flag follows on the tenth step after it.
    s.Play(1025);
    // These are the first nine steps after the turn, 1050 to 1250 rpm. The tenth, 1275, must come
    // as its own call because the flag flips there.
    for (int k = 2; k <= 10; ++k) {
        s.Play(1000 + 25 * k);
        EXPECT_EQ(0, s.sounds.GetThrottleFlag()) << k;
    }
    s.Play(1275);
    EXPECT_EQ(1, s.sounds.GetThrottleFlag());
    EXPECT_TRUE(s.sounds.IsSetActive(true));
    EXPECT_FALSE(s.sounds.IsSetActive(false));
    EXPECT_EQ(nullptr, s.engine.Live(10));  // the off layers were faded out and released
    s.Play(1300);
    const auto* veryLow = s.engine.Live(0);
    const auto* low = s.engine.Live(1);
    ASSERT_NE(nullptr, veryLow);
    ASSERT_NE(nullptr, low);
    EXPECT_NEAR((1560.0f - 1300.0f) / (1560.0f - 1071.0f), veryLow->gain, 1e-6f);  // 0.53
    EXPECT_NEAR((1300.0f - 1071.0f) / (1560.0f - 1071.0f), low->gain, 1e-6f);      // 0.47
    // The two gains are shares of the same overlap of 489 rpm, 260 and 229 of it at 1300, so they
    // add up to one.
    EXPECT_NEAR(1.0f, veryLow->gain + low->gain, 1e-6f);
    EXPECT_NEAR(1300.0f / 1232.0f, veryLow->pitch, 1e-6f);  // 1.06
    EXPECT_NEAR(1300.0f / 1770.0f, low->pitch, 1e-6f);      // 0.73
    // On layer 2 starts at 1887 rpm, so 1300 is below its band and it gets no emitter.
    EXPECT_EQ(nullptr, s.engine.Live(2));
    EXPECT_FLOAT_EQ(0.25f, veryLow->playFade);
}

TEST(EngineSound, APlayingLayerKeepsItsMarginOfTwenty)
{
    SSynth s;
    s.Play(1000);
    // Climbs to 1300 rpm in steps of 25. The flag rises at 1275, the eleventh step, so the on set
    // is already playing when the loop ends.
    for (int k = 1; k <= 12; ++k)
        s.Play(1000 + 25 * k);
    ASSERT_EQ(1, s.sounds.GetThrottleFlag());
    // The rpm only rises here, which keeps the throttle flag up. Layer 0's band ends at 1560, and
    // with the margin of 20 it must live up to and including 1580.
    for (int rpm : {1400, 1500, 1560, 1570, 1580}) {
        s.Play(rpm);
        ASSERT_NE(nullptr, s.engine.Live(0)) << rpm;
    }
    // The cross-fade line would give (1560 - 1580) / 489, below zero, so this also checks that the
    // gain is held at 0.
    EXPECT_EQ(0.0f, s.engine.Live(0)->gain);  // past its band: silent, still playing
    s.Play(1581);
    EXPECT_EQ(nullptr, s.engine.Live(0));
    // With the flag still up, layer 0 went because it left its margin and not because the sets
    // were switched.
    EXPECT_EQ(1, s.sounds.GetThrottleFlag());
}

TEST(EngineSound, RpmFilterSeries)
{
    CRecordingSoundEngine engine;
    CarSounds sounds(&engine);
    sounds.SetRPMFilterCoefficients(0.1f);
    // From 0, each frame closes about 26.75 % of the gap to the input: 2000 x 0.2675 = 535, then
    // 535 + 1465 x 0.2675 = 927.
    const int expected[5] = {535, 927, 1214, 1424, 1578};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(expected[k], sounds.FilterRPMValues(2000)) << k;
    int out = 0;
    // Frames six to fourteen. The gap left is about 26 after fourteen frames and 19 after fifteen,
    // so 1980 is crossed exactly between them.
    for (int k = 5; k < 14; ++k)
        out = sounds.FilterRPMValues(2000);
    EXPECT_LE(out, 1980);
    EXPECT_GT(sounds.FilterRPMValues(2000), 1980);  // the fifteenth frame

    // Through the synthesiser the layers see the car's minimum for the first two frames.
    SSynth s(true);
    // The filtered values are 535, 927 and 1214. The first two lie under the minimum of 1000 and
    // are raised to it; the third passes unchanged.
    s.Play(2000);
    EXPECT_EQ(1000, s.sounds.GetRpm());
    s.Play(2000);
    EXPECT_EQ(1000, s.sounds.GetRpm());
    s.Play(2000);
    EXPECT_EQ(1214, s.sounds.GetRpm());
}

TEST(EngineSound, GearChangesAndCommands)
{
    SSynth s;
    struct SCase
    {
        int from, to;
        bool change;
    };
    const SCase cases[] = {{1, 0, false}, {-1, 1, false}, {2, 3, true}, {3, 3, false}};
    // Each case takes two frames: the first sets the old gear and its own result is not checked,
    // the second makes the change under test. The rpm stays at 1000, so the off set keeps playing
    // for the stop checks below.
    for (const SCase& c : cases) {
        s.frame.m_gear = c.from;
        s.Play(1000);
        s.frame.m_gear = c.to;
        s.Play(1000);
        EXPECT_EQ(c.change, s.sounds.IsGearChange()) << c.from << " to " << c.to;
    }
    ASSERT_NE(nullptr, s.engine.Live(10));
    s.frame.m_command = CSUpdateParameters::STOP;
    s.sounds.Update(&s.frame);
    // The count is taken after the first stop so that the second can be compared with it, however
    // many layers were sounding.
    const int stops = s.engine.stops;
    EXPECT_GT(stops, 0);
    EXPECT_EQ(nullptr, s.engine.Live(10));
    s.sounds.Update(&s.frame);  // stop twice stops once
    EXPECT_EQ(stops, s.engine.stops);
    s.frame.m_command = CSUpdateParameters::PAUSE;
    s.sounds.Update(&s.frame);  // pause after stop does nothing
    EXPECT_EQ(0, s.engine.pauses);
}

TEST(EngineSound, AFailedEmitterIsTriedAgainNextFrame)
{
    SSynth s;
    s.engine.failCreates = true;
    s.Play(1000);
    EXPECT_EQ(nullptr, s.engine.Live(10));
    s.engine.failCreates = false;
    s.Play(1000);
    ASSERT_NE(nullptr, s.engine.Live(10));
    // The 0.25 s fade belongs to the frame on which the set starts. That frame had no emitter, so
    // the retry starts the layer at once.
    EXPECT_FLOAT_EQ(0.0f, s.engine.Live(10)->playFade);  // no transition on this frame
}

TEST(EngineSound, TurboReleaseThresholdsAndNothingBeforeInit)
{
    CRecordingSoundEngine engine;
    CarSounds idle(&engine);
    TurboSoundSettings turbo(3);
    // Without Init the turbo sounds are refused, and stopping everything reaches no emitter.
    idle.AddTurboSounds(&turbo);
    EXPECT_FALSE(idle.IsTurboOn());
    idle.StopAllSounds();
    EXPECT_EQ(0, engine.stops);

    CSInitParameters p = CarParameters(false);
    p.m_maxRpm = 9000;
    CarSounds sounds(&engine);
    sounds.Init(&p);
    sounds.AddTurboSounds(&turbo);
    ASSERT_TRUE(sounds.IsTurboOn());
    // Three equal steps of 9000 / 3 = 3000 with both ends included. They start from 0 and not from
    // the car's minimum of 1000.
    EXPECT_EQ((std::vector<int>{0, 3000, 6000, 9000}), sounds.GetReleaseThresholds());
    sounds.RemoveTurboSounds();
    EXPECT_FALSE(sounds.IsTurboOn());
}

TEST(EngineSound, InterpolationCurves)
{
    // The arguments are the range's start and end, the position in it, then the values at the two
    // ends.
    EXPECT_FLOAT_EQ(5.0f, CarSounds::InterpolateLinear(0, 10, 5, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(5.0f, CarSounds::InterpolateFlatEnded(0, 10, 5, 0.0f, 10.0f));
    EXPECT_NEAR(0.0f, CarSounds::InterpolateFlatEndedf(0.0f, 10.0f, 0.0f, 0.0f, 10.0f), 1e-6f);
    EXPECT_NEAR(10.0f, CarSounds::InterpolateSine(0, 10, 10, 0.0f, 10.0f), 1e-5f);
    // With equal end values the position, here 7 of 10, must not matter.
    EXPECT_FLOAT_EQ(3.0f, CarSounds::InterpolateSine(0, 10, 7, 3.0f, 3.0f));
}
