// The software mixer, sample by sample: saturation, gains and their ramps, the end fade,
// panning, the distance models, resampling and the ring of buffer references. Expected values
// were worked out by hand from the Q14 rules (16384 = 1.0, products shifted right by 14).
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoFakes.h"
#include "tests/extern/AUVO/src/ReferenceMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <vector>

using namespace auvo;
using auvotest::MakeSound;

namespace {

class Mixer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        driver = AuvoNew<DriverQSA>();
        ASSERT_TRUE(driver->IsInitialised());
    }
    void TearDown() override
    {
        for (DriverSourceInterface* s : sources)
            driver->DestroyDriverSource(s);
        sources.clear();
        AuvoDelete(driver);
        driver = nullptr;
    }
    DriverCallbackSourceInterface* Source(int channels, int rate, int bits = 16, int* ring = nullptr)
    {
        TrackParams t;
        t.channels = channels;
        t.rate = rate;
        t.bits = bits;
        t.samples = 0;
        auto* s = static_cast<DriverCallbackSourceInterface*>(
            driver->CreateDriverSource(&t, ring, 0));
        sources.push_back(s);
        return s;
    }
    std::vector<short> Mix(int frames)
    {
        std::vector<short> out(size_t(frames) * 2, 0x5555);
        driver->FillBuffer(out.data(), frames);
        return out;
    }
    static std::vector<std::int16_t> Constant(int frames, int channels, int value)
    {
        return std::vector<std::int16_t>(size_t(frames * channels), std::int16_t(value));
    }

    DriverQSA* driver = nullptr;
    std::vector<DriverSourceInterface*> sources;
};

TEST_F(Mixer, TwoFullScaleSourcesSaturateInsteadOfWrapping)
{
    std::vector<std::int16_t> up = Constant(64, 2, 30000);
    std::vector<std::int16_t> down = Constant(64, 2, -30000);
    down[0] = 30000;  // one frame where both push the same way upwards on the left
    for (auto* data : {&up, &down}) {
        auto* s = Source(2, 48000);
        s->UploadData(data->data(), int(data->size() * 2));
        s->Play();
    }
    const std::vector<short> out = Mix(64);
    EXPECT_EQ(32767, out[0]);  // 30000 + 30000
    EXPECT_EQ(0, out[1]);      // 30000 - 30000
    EXPECT_EQ(0, out[2]);
    // Two sources pushing down together clip at the bottom.
    std::vector<std::int16_t> low1 = Constant(64, 2, -20000), low2 = Constant(64, 2, -20000);
    TearDown();
    SetUp();
    for (auto* data : {&low1, &low2}) {
        auto* s = Source(2, 48000);
        s->UploadData(data->data(), int(data->size() * 2));
        s->Play();
    }
    const std::vector<short> low = Mix(8);
    EXPECT_EQ(-32768, low[0]);
    EXPECT_EQ(-32768, low[15]);
}

struct SPanCase
{
    const char* what;
    float position[3];
    int relative;
    short left, right;  // for a sample of +10000
};

TEST_F(Mixer, MonoSourcesArePannedByTheirDirection)
{
    // Default listener: at the origin, facing -z, up +y; its right is +x. Distance model 4 with
    // reference distance 1 gives full gain up to distance 1.
    static const SPanCase cases[] = {
        // Straight ahead: sqrt(0.5) -> 11585 on each side; 10000 * 11585 >> 14 = 7070.
        {"ahead", {0, 0, -1}, 0, 7070, 7070},
        {"at the listener", {0, 0, 0}, 0, 7070, 7070},
        {"relative at the origin", {0, 0, 0}, 1, 7070, 7070},
        {"fully right", {1, 0, 0}, 0, 0, 10000},
        {"fully left", {-1, 0, 0}, 0, 10000, 0},
        {"relative right", {0.5f, 0, 0}, 1, 0, 10000},
    };
    for (const SPanCase& c : cases) {
        TearDown();
        SetUp();
        std::vector<std::int16_t> data = Constant(32, 1, 10000);
        auto* s = Source(1, 48000);
        float pos[3] = {c.position[0], c.position[1], c.position[2]};
        int rel = c.relative;
        s->Set3DParameter(0, &rel);
        s->Set3DParameter(8, pos);
        s->UploadData(data.data(), int(data.size() * 2));
        s->Play();
        const std::vector<short> out = Mix(4);
        EXPECT_EQ(c.left, out[0]) << c.what;
        EXPECT_EQ(c.right, out[1]) << c.what;
    }
}

struct SBrokenListenerCase
{
    const char* what;
    float orientation[6];  // front, then up
};

TEST_F(Mixer, ABrokenListenerOrientationCentresMonoSourcesInsteadOfBlasting)
{
    // The source stands fully right of a sound listener; a listener whose orientation is not a
    // number (or infinite) has no right side, so the source is heard centred: 7070 per side.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    static const SBrokenListenerCase cases[] = {
        {"front not a number", {nan, 0, -1, 0, 1, 0}},
        {"up not a number", {0, 0, -1, 0, nan, 0}},
        {"infinite front", {0, 0, -inf, 0, 1, 0}},
    };
    for (const SBrokenListenerCase& c : cases) {
        TearDown();
        SetUp();
        float orientation[6];
        std::copy(c.orientation, c.orientation + 6, orientation);
        driver->Set3DParameter(5, orientation);
        std::vector<std::int16_t> data = Constant(32, 1, 10000);
        auto* s = Source(1, 48000);
        float pos[3] = {1, 0, 0};
        s->Set3DParameter(8, pos);
        s->UploadData(data.data(), int(data.size() * 2));
        s->Play();
        const std::vector<short> out = Mix(4);
        EXPECT_EQ(7070, out[0]) << c.what;
        EXPECT_EQ(7070, out[1]) << c.what;
    }
}

TEST_F(Mixer, GainChangeRampsOverThreeMillisecondsAndEndsOnTarget)
{
    // Stereo 48 kHz: ramp length (int)(48000 * 0.003) = 144 frames.
    std::vector<std::int16_t> data = Constant(4096, 2, 16384);
    auto* s = Source(2, 48000);
    s->UploadData(data.data(), int(data.size() * 2));
    s->Play();
    std::vector<short> first = Mix(256);
    EXPECT_EQ(16384, first[0]);  // the first fill starts at the target: 16384 * 16384 >> 14
    s->SetGain(0.5f);
    std::vector<short> second = Mix(256);
    // Step (8192 - 16384) / 144 = -56 per frame: frame 0 at 16328, frame 1 at 16272.
    EXPECT_EQ(16328, second[0]);
    EXPECT_EQ(16272, second[2]);
    // The last ramp frame lands on the target, and the rest of the fill stays there.
    EXPECT_EQ(8192, second[2 * 143]);
    EXPECT_EQ(8192, second[2 * 200]);
    EXPECT_EQ(8192, second[2 * 255 + 1]);
}

TEST_F(Mixer, DataEndingInsideAFillFadesOutOverTheLastRampFrames)
{
    std::vector<std::int16_t> data = Constant(500, 2, 10000);
    auto* s = Source(2, 48000);
    s->UploadData(data.data(), int(data.size() * 2));
    s->Play();
    const std::vector<short> out = Mix(1024);
    // Fade from frame 500 - 144 = 356, step -|16384 / 144| = -113.
    EXPECT_EQ(10000, out[2 * 355]);
    EXPECT_EQ(9931, out[2 * 356]);       // 10000 * 16271 >> 14
    EXPECT_EQ(68, out[2 * 499]);         // gain 16384 - 144 * 113 = 112
    EXPECT_EQ(0, out[2 * 500]);
    EXPECT_EQ(0, out[2 * 1023 + 1]);
    EXPECT_EQ(3, s->GetState());          // ran dry
    EXPECT_EQ(500 * 4, s->GetByteOffset());

    // Fewer frames than the ramp length: the fade covers all of them (step -16384 / 100).
    std::vector<std::int16_t> shortData = Constant(100, 2, 10000);
    s->UploadData(shortData.data(), int(shortData.size() * 2));
    const std::vector<short> again = Mix(256);
    EXPECT_EQ(9900, again[0]);   // gain 16384 - 163 = 16221
    EXPECT_EQ(0, again[2 * 100]);
}

TEST_F(Mixer, ByteOffsetOfALongPlayWrapsByWholePassesOfTheSound)
{
    // A looping sound played for hours passes 2^31 bytes: the offset goes on inside 0..2^31
    // and keeps its place within the pass (one pass: 1000 stereo frames, 4000 bytes).
    struct SOffsetCase
    {
        const char* what;
        int rate;  // 48000: the direct path; 24000: the resampled one
        int samples;
        int bytes;  // what 16 output frames add: 16 frames, or the 8 + 3 fetched frames
    };
    static const SOffsetCase cases[] = {
        {"direct", 48000, 1000, 64},
        {"resampled", 24000, 1000, 44},
        {"direct, length unknown", 48000, 0, 64},
    };
    for (const SOffsetCase& c : cases) {
        TearDown();
        SetUp();
        TrackParams t;
        t.channels = 2;
        t.rate = c.rate;
        t.bits = 16;
        t.samples = c.samples;
        auto* s = static_cast<DriverCallbackSourceInterface*>(
            driver->CreateDriverSource(&t, nullptr, 0));
        sources.push_back(s);
        std::vector<std::int16_t> data = Constant(64, 2, 1000);
        const int start = 0x7FFFFFFF - 20;
        s->SetByteOffset(start);
        s->UploadData(data.data(), int(data.size() * 2));
        s->Play();
        Mix(16);
        const int offset = s->GetByteOffset();
        EXPECT_GE(offset, 0) << c.what;
        if (c.samples > 0) {
            EXPECT_EQ(offset % 4000, int(((long long)start + c.bytes) % 4000)) << c.what;
        }
    }
}

TEST_F(Mixer, HalfRateDataIsResampledWithLinearInterpolation)
{
    // 24000 Hz data: base step 24000 * 16384 / 48000 = 8192, so every other output frame falls
    // half way between two input frames.
    std::vector<std::int16_t> data = MakeSound(2, 24000, 2000, [](int i, int c) {
                                         return c == 0 ? (i * 10) % 30000 : -(i * 10) % 30000;
                                     }).samples;
    auto* s = Source(2, 24000);
    s->UploadData(data.data(), int(data.size() * 2));
    s->Play();
    const std::vector<short> out = Mix(64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(k * 5, out[2 * size_t(k)]) << k;
        EXPECT_EQ(-k * 5, out[2 * size_t(k) + 1]) << k;
    }
    // The next fill continues exactly where this one stopped (input frame 32).
    const std::vector<short> next = Mix(4);
    EXPECT_EQ(320, next[0]);
    EXPECT_EQ(325, next[2]);
}

TEST_F(Mixer, PitchIsClampedAndDirectPathIsExact)
{
    auto* s = Source(2, 48000);
    s->SetPitch(3.0f);
    EXPECT_FLOAT_EQ(2.0f, s->GetPitch());
    s->SetPitch(0.0f);
    EXPECT_FLOAT_EQ(1.0f / 16384.0f, s->GetPitch());
    s->SetPitch(1.0f);
    // Unit step: every input frame comes out unchanged, in order.
    std::vector<std::int16_t> data = MakeSound(2, 48000, 300, [](int i, int c) {
                                         return c == 0 ? i : 1000 - i;
                                     }).samples;
    s->UploadData(data.data(), int(data.size() * 2));
    s->Play();
    const std::vector<short> out = Mix(100);
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(k, out[2 * size_t(k)]);
        ASSERT_EQ(1000 - k, out[2 * size_t(k) + 1]);
    }
}

TEST_F(Mixer, RingOfThreeAcceptsThreeUploadsUntilOneIsPlayed)
{
    std::vector<std::int16_t> a = Constant(64, 2, 1000), b = Constant(64, 2, 2000),
                              c = Constant(64, 2, 3000), d = Constant(64, 2, 4000);
    auto* s = Source(2, 48000);
    EXPECT_EQ(3, s->GetBufferCount());
    for (auto* v : {&a, &b, &c}) {
        EXPECT_TRUE(s->NeedData());
        s->UploadData(v->data(), int(v->size() * 2));
    }
    EXPECT_FALSE(s->NeedData());
    s->UploadData(d.data(), int(d.size() * 2));  // refused: no slot free
    s->Play();
    // Exactly the queued frames: the data does not end inside the fill, so nothing fades.
    const std::vector<short> out = Mix(64 * 3);
    EXPECT_EQ(1000, out[0]);
    EXPECT_EQ(2000, out[2 * 64]);
    EXPECT_EQ(3000, out[2 * 128 + 1]);
    EXPECT_TRUE(s->NeedData());
    // The refused upload never plays.
    const std::vector<short> after = Mix(16);
    EXPECT_EQ(0, after[0]);
}

TEST_F(Mixer, EightBitDataIsSilent)
{
    std::vector<std::int16_t> data = Constant(64, 1, 0x7F7F);
    auto* s = Source(1, 48000, 8);
    s->UploadData(data.data(), int(data.size() * 2));
    s->Play();
    const std::vector<short> out = Mix(32);
    for (short v : out)
        ASSERT_EQ(0, v);
}

struct SDistanceCase
{
    int model;
    float distance, reference, maximum, rolloff;
    int gain;
};

TEST_F(Mixer, DistanceModels)
{
    static const SDistanceCase cases[] = {
        {1, 3.0f, 1.0f, FLT_MAX, 1.0f, 5461},    // 1 / (1 + 2)
        {1, 0.5f, 1.0f, FLT_MAX, 1.0f, 32768},   // unclamped: 1 / 0.5
        {2, 0.5f, 1.0f, FLT_MAX, 1.0f, 16384},   // clamped up to the reference distance
        {2, 5.0f, 1.0f, 3.0f, 1.0f, 5461},       // clamped down to the maximum: 1 / 3
        {3, 6.0f, 1.0f, 11.0f, 1.0f, 8192},      // 1 - 5 / 10
        {3, 20.0f, 1.0f, 11.0f, 1.0f, 0},        // never below 0
        {4, 20.0f, 1.0f, 11.0f, 0.5f, 8192},     // clamped to 11: 1 - 0.5
        {4, 1e6f, 1e15f, FLT_MAX, 1.0f, 16384},  // huge reference: full gain anywhere
        {5, 4.0f, 1.0f, FLT_MAX, 1.0f, 4096},    // (4 / 1) ^ -1
        {6, 0.5f, 1.0f, FLT_MAX, 2.0f, 16384},   // clamped to 1
        {0, 100.0f, 1.0f, 2.0f, 1.0f, 16384},    // unknown model
    };
    auto* s = Source(1, 48000);
    for (const SDistanceCase& c : cases) {
        float pos[3] = {c.distance, 0, 0};
        s->Set3DParameter(8, pos);
        float ref = c.reference, max = c.maximum, roll = c.rolloff;
        s->Set3DParameter(2, &ref);
        s->Set3DParameter(1, &max);
        s->Set3DParameter(3, &roll);
        DriverCallbackSourceInterface::s_distanceModel = c.model;
        for (float& v : DriverCallbackSourceInterface::s_listener)
            v = 0.0f;
        EXPECT_EQ(c.gain, s->ComputeDistanceGain()) << "model " << c.model << " d " << c.distance;
    }
}

TEST_F(Mixer, DopplerAndConeRules)
{
    auto* s = Source(1, 48000);
    for (float& v : DriverCallbackSourceInterface::s_listener)
        v = 0.0f;
    DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
    DriverCallbackSourceInterface::s_alteredSpeedOfSound = 100.0f;
    // Source 10 m ahead moving towards the listener at 50 m/s (half the speed of sound):
    // SL = (0,0,10), vs = 10 * 50 = 500, c = 10 * 100 = 1000, p = 500 / 500 + 1 = 2.
    float pos[3] = {0, 0, -10}, vel[3] = {0, 0, 50};
    s->Set3DParameter(8, pos);
    s->Set3DParameter(9, vel);
    EXPECT_EQ(32768, s->ComputeDopplerPitch());
    // Faster than 2.9 clamps to 47513; at rest the pitch is unchanged.
    float fast[3] = {0, 0, 90};
    s->Set3DParameter(9, fast);
    EXPECT_EQ(47513, s->ComputeDopplerPitch());
    float still[3] = {0, 0, 0};
    s->Set3DParameter(9, still);
    EXPECT_EQ(16384, s->ComputeDopplerPitch());
    DriverCallbackSourceInterface::s_dopplerFactor = 0.0f;
    s->Set3DParameter(9, vel);
    EXPECT_EQ(16384, s->ComputeDopplerPitch());

    // Cone: inner 90, outer 180, outer gain 0.25, pointing along +z (away from the listener
    // who stands at -z... here the listener is at the origin and the source at z = -10).
    float inner = 90, outer = 180, outerGain = 0.25f;
    s->Set3DParameter(4, &inner);
    s->Set3DParameter(5, &outer);
    s->Set3DParameter(6, &outerGain);
    float towards[3] = {0, 0, 1};
    s->Set3DParameter(10, towards);
    EXPECT_EQ(16384, s->ComputeConeGain());  // listener on the axis: angle 0
    float away[3] = {0, 0, -1};
    s->Set3DParameter(10, away);
    EXPECT_EQ(4096, s->ComputeConeGain());   // angle 180: outer gain
    float side[3] = {1, 0, 1};
    s->Set3DParameter(10, side);
    // Angle 45 lies on the inner edge (inner / 2 = 45): full gain.
    EXPECT_EQ(16384, s->ComputeConeGain());
    float wider[3] = {1.7320508f, 0, 1};  // 60 degrees: (90 - 60 + 0.25 * 15) / 45 = 0.75
    s->Set3DParameter(10, wider);
    EXPECT_NEAR(12288, s->ComputeConeGain(), 2);
}

TEST_F(Mixer, FreeDisposableDataGivesBackQueuedFutureData)
{
    // 48 kHz stereo, unit step: the reserve is 3 * 4 * ((((349 * 48000 + 48000) >> 14) * 16384
    // + 16384) >> 14) + 12 bytes, about three callbacks of 1024 frames.
    std::vector<std::int16_t> a = Constant(4096, 2, 1), b = Constant(4096, 2, 2),
                              c = Constant(4096, 2, 3);
    auto* s = Source(2, 48000);
    for (auto* v : {&a, &b, &c})
        s->UploadData(v->data(), int(v->size() * 2));
    s->Play();
    Mix(1024);
    int buffers = 0, bytes = 0;
    s->FreeDisposableData(4096 * 4 + 100, buffers, bytes);
    // The last slot goes whole, 100 bytes are cut from the one before it.
    EXPECT_EQ(1, buffers);
    EXPECT_EQ(4096 * 4 + 100, bytes);
    EXPECT_TRUE(s->NeedData());
    // Nothing is given back from inside the reserve.
    s->FreeDisposableData(1 << 30, buffers, bytes);
    const std::vector<short> out = Mix(1024);
    EXPECT_EQ(1, out[0]);
}

} // namespace

namespace {

// Deterministic sound-like samples: a few partials and a little noise, full 16-bit range.
std::vector<std::int16_t> Voice(int frames, int channels, unsigned seed)
{
    std::vector<std::int16_t> v(size_t(frames) * size_t(channels));
    unsigned x = seed;
    for (size_t i = 0; i < v.size(); ++i) {
        x = x * 1103515245u + 12345u;
        const int tone = int((i * (seed % 7 + 3)) % 400) * 150 - 30000;
        v[i] = std::int16_t(tone / 2 + int((x >> 16) % 20001) - 10000);
    }
    return v;
}

} // namespace

// A fixed scene through both inner loops: voices mono and stereo at 48 kHz (the direct loop)
// and at other rates and pitches (the resampled loop), panned, with gain ramps, queued ring
// slots, data that ends inside a fill (the fade), fills of odd sizes. The mixed output must stay
// sample for sample what the per-frame loops gave (the digest was taken from them).
TEST_F(Mixer, FixedSceneMixesSampleForSampleAsThePerFrameLoops)
{
    struct SVoice
    {
        int channels, rate, frames;
        float pitch, gain;
        float position[3];
    };
    static const SVoice Voices[] = {
        {2, 48000, 3000, 1.0f, 0.8f, {0, 0, 0}},     {1, 48000, 2500, 1.0f, 1.0f, {1, 0, -1}},
        {2, 22050, 1800, 1.0f, 0.6f, {0, 0, 0}},     {1, 32000, 2200, 0.5f, 0.9f, {-2, 0, -1}},
        {1, 44100, 4000, 1.37f, 0.7f, {0.3f, 0, -3}}, {2, 48000, 700, 2.0f, 1.0f, {0, 0, 0}},
        {1, 48000, 150, 1.0f, 0.5f, {0, 1, 0}},      {2, 11025, 900, 1.25f, 0.4f, {0, 0, 0}},
    };
    std::vector<std::vector<std::int16_t>> data;
    std::vector<DriverCallbackSourceInterface*> playing;
    unsigned seed = 1;
    for (const SVoice& v : Voices) {
        data.push_back(Voice(v.frames, v.channels, seed++));
        auto* s = Source(v.channels, v.rate);
        float pos[3] = {v.position[0], v.position[1], v.position[2]};
        s->Set3DParameter(8, pos);
        s->SetPitch(v.pitch);
        s->SetGain(v.gain);
        // Two slots: the data in two halves.
        const int half = int(data.back().size() / 2) & ~1;
        s->UploadData(data.back().data(), half * 2);
        s->UploadData(data.back().data() + half, int(data.back().size() - size_t(half)) * 2);
        s->Play();
        playing.push_back(s);
    }
    std::uint64_t digest = 1469598103934665603ull;
    int fill = 0;
    for (int frames : {256, 333, 1000, 64, 517, 256, 1024, 999, 4, 2048}) {
        if (fill == 2)
            for (size_t i = 0; i < playing.size(); ++i)
                playing[i]->SetGain(Voices[i].gain * 0.5f); // ramps in the next fill
        if (fill == 4)
            playing[2]->SetPitch(0.8f);
        const std::vector<short> out = Mix(frames);
        for (short v : out)
            digest = (digest ^ std::uint16_t(v)) * 1099511628211ull;
        ++fill;
    }
    EXPECT_EQ(7049304897124152333ull, digest);
}

// The same kind of scene, fill by fill against the plain reference mixer kept in the tests:
// mono and stereo voices through the direct and the resampled path, panned, behind a cone,
// moving (doppler), a gain change that ramps, pitch changes on playing voices (also back to the
// unit step after a fractional position), data ending inside fills, a voice that loops by
// re-uploading its data whenever a ring slot is free, fills of odd sizes.
TEST_F(Mixer, FixedSceneMatchesThePlainReferenceMixerSampleForSample)
{
    struct SVoice
    {
        int channels, rate, frames;
        float pitch, gain;
        float position[3];
        float velocity[3];
        bool cone, loops;
    };
    static const SVoice Voices[] = {
        {2, 48000, 3000, 1.0f, 0.8f, {0, 0, 0}, {0, 0, 0}, false, false},
        {1, 48000, 2500, 1.0f, 1.0f, {1, 0, -1}, {0, 0, 0}, false, false},
        {2, 22050, 1800, 1.0f, 0.6f, {0, 0, 0}, {0, 0, 0}, false, false},
        {1, 32000, 2200, 0.5f, 0.9f, {-2, 0, -1}, {0, 0, 0}, false, false},
        {1, 44100, 4000, 1.37f, 0.7f, {0.3f, 0, -3}, {0, 0, 0}, false, false},
        {2, 48000, 700, 2.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, false, false},
        {1, 48000, 150, 1.0f, 0.5f, {0, 1, 0}, {0, 0, 0}, false, false},
        {2, 11025, 900, 1.25f, 0.4f, {0, 0, 0}, {0, 0, 0}, false, false},
        {1, 48000, 5000, 1.0f, 1.0f, {-1, 0, -4}, {0, 0, 0}, true, false},
        {1, 48000, 6000, 1.0f, 0.9f, {2, 0, -20}, {0, 0, 60}, false, false},
        {1, 48000, 700, 1.0f, 0.7f, {-3, 0, 2}, {0, 0, 0}, false, true},
        {2, 24000, 333, 0.9f, 0.5f, {0, 0, 0}, {0, 0, 0}, false, true},
        {1, 48000, 7000, 1.0f, 0.6f, {0, 0, -2}, {0, 0, 0}, false, false},
        // Run out in the fill where the gain changes, with fewer frames left than a ramp: the
        // fade starts at once, from the gains before the change.
        {1, 48000, 689, 1.0f, 0.9f, {0.5f, 0, -1}, {0, 0, 0}, false, false},
        {1, 24000, 324, 1.0f, 0.9f, {-0.5f, 0, -1}, {0, 0, 0}, false, false},
        // Step 9011: the first fill's last frame interpolates towards frame 141, the first of
        // the second slot, while its consumption ends inside the first (141 frames).
        {1, 48000, 282, 0.55f, 0.8f, {0.2f, 0, -1}, {0, 0, 0}, false, false},
    };
    const int count = int(sizeof(Voices) / sizeof(Voices[0]));
    auvotest::ReferenceMixer reference;
    std::vector<std::vector<std::int16_t>> data;
    std::vector<DriverCallbackSourceInterface*> playing;
    unsigned seed = 11;
    for (const SVoice& v : Voices) {
        data.push_back(Voice(v.frames, v.channels, seed++));
        const std::vector<std::int16_t>& d = data.back();
        auto* s = Source(v.channels, v.rate);
        const int r = reference.AddVoice(v.channels, v.rate);
        float pos[3] = {v.position[0], v.position[1], v.position[2]};
        float vel[3] = {v.velocity[0], v.velocity[1], v.velocity[2]};
        s->Set3DParameter(8, pos);
        s->Set3DParameter(9, vel);
        reference.SetPosition(r, pos[0], pos[1], pos[2]);
        reference.SetVelocity(r, vel[0], vel[1], vel[2]);
        if (v.cone) {
            // Pointing half away from the listener: between the inner and the outer edge.
            float inner = 60, outer = 200, outerGain = 0.2f, dir[3] = {-1, 0, 0.3f};
            s->Set3DParameter(4, &inner);
            s->Set3DParameter(5, &outer);
            s->Set3DParameter(6, &outerGain);
            s->Set3DParameter(10, dir);
            reference.SetCone(r, inner, outer, outerGain, dir[0], dir[1], dir[2]);
        }
        s->SetPitch(v.pitch);
        s->SetGain(v.gain);
        reference.SetPitch(r, v.pitch);
        reference.SetGain(r, v.gain);
        const int frames = v.frames;
        if (!v.loops) {
            // Two ring slots: the data in two parts, one contiguous array for the reference.
            const int half = frames / 2;
            s->UploadData(const_cast<std::int16_t*>(d.data()), half * 2 * v.channels);
            s->UploadData(const_cast<std::int16_t*>(d.data()) + half * v.channels,
                          (frames - half) * 2 * v.channels);
            reference.Queue(r, d.data(), frames);
        }
        s->Play();
        reference.Play(r);
        playing.push_back(s);
    }
    int fill = 0;
    for (int frames : {256, 333, 1000, 64, 517, 256, 1024, 999, 4, 2048, 1, 777, 1500, 95}) {
        for (int i = 0; i < count; ++i)
            while (Voices[i].loops && playing[size_t(i)]->NeedData()) {
                const std::vector<std::int16_t>& d = data[size_t(i)];
                playing[size_t(i)]->UploadData(const_cast<std::int16_t*>(d.data()),
                                               int(d.size() * 2));
                reference.Queue(i, d.data(), Voices[i].frames);
            }
        if (fill == 2)
            for (int i = 0; i < count; ++i) {
                playing[size_t(i)]->SetGain(Voices[i].gain * 0.5f);  // ramps in the next fill
                reference.SetGain(i, Voices[i].gain * 0.5f);
            }
        if (fill == 4) {
            playing[2]->SetPitch(0.8f);
            reference.SetPitch(2, 0.8f);
            playing[12]->SetPitch(0.77f);  // 48 kHz voice leaves the unit step
            reference.SetPitch(12, 0.77f);
        }
        if (fill == 6) {
            playing[12]->SetPitch(1.0f);  // and comes back to it at a fractional position
            reference.SetPitch(12, 1.0f);
        }
        const std::vector<short> out = Mix(frames);
        std::vector<short> expected(size_t(frames) * 2, 0);
        reference.Mix(expected.data(), frames);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(expected[i], out[i])
                << "fill " << fill << " frame " << i / 2 << (i % 2 ? " right" : " left");
        ++fill;
    }
    // Every voice that does not loop ran dry on both sides; the looping ones still play.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Voices[i].loops, reference.HasData(i)) << i;
        EXPECT_EQ(Voices[i].loops ? 1 : 3, playing[size_t(i)]->GetState()) << i;
    }
}
