#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoFakes.h"
#include "tests/extern/AUVO/src/ReferenceMixer.h"
#include "tools/soundfile/lib/QmfWriter.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// The software mixer, sample by sample: saturation, gains and their ramps, the end fade,
// panning, the distance models, resampling and the ring of buffer references. Expected values
// were worked out by hand from the Q14 rules (16384 = 1.0, products shifted right by 14).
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

// The facade over the real streams and decoders: a WAVE file written by our writer is loaded
// from disk, converted, played through the update pass (with an injected clock) and the output
// pass, and compared sample by sample; plus the defaults with no internal engine.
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
