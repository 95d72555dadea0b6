// The engine sound synthesiser on the real sound engine: tone layers written by our wave writer
// play through the stepped PCM stand-in while the rpm climbs a staircase; the recording (also
// written to a WAV file) is measured per 100 ms window: each audible layer sounds at its tone x
// rpm / natural rpm within 1 %, and the two layers of a cross-fade keep the level ratio of
// their gains within 1 dB.
#include "game/player/CarSounds.h"
#include "tests/game/player/CarTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double WavePi = 3.14159265358979;
constexpr int WaveRate = 48000;

// One second of a stereo sine at a whole number of hertz: it loops without a seam.
ov::test::Bytes ToneWave(int hertz, double amplitude)
{
    std::vector<std::int16_t> samples(WaveRate * 2);
    for (int i = 0; i < WaveRate; ++i) {
        const auto v = static_cast<std::int16_t>(amplitude * std::sin(2.0 * WavePi * hertz * i / WaveRate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return ov::test::WritePcmWave(2, WaveRate, samples);
}

// Amplitude of the frequency f in the left channel of a Hann-windowed stretch.
double ToneLevel(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t frames, double f)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * WavePi * i / (frames - 1));
        const double x = stereo[2 * (first + i)] * w;
        re += x * std::cos(2.0 * WavePi * f * i / WaveRate);
        im -= x * std::sin(2.0 * WavePi * f * i / WaveRate);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The strongest frequency within +-5 % of `expected`, searched in 0.05 % steps.
double PeakNear(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t frames, double expected)
{
    double best = expected, bestLevel = -1.0;
    for (double f = expected * 0.95; f <= expected * 1.05; f += expected * 0.0005) {
        const double level = ToneLevel(stereo, first, frames, f);
        if (level > bestLevel) {
            bestLevel = level;
            best = f;
        }
    }
    return best;
}

class EngineSoundWave : public soundtest::SoundManagerTest
{
};

} // namespace

TEST_F(EngineSoundWave, RpmStaircaseOverToneLayers)
{
    // On layers: tones of 300, 700 and 1500 Hz recorded at the car's natural rpm; the off set is
    // silent, so the recording holds the on set alone once the throttle flag is up.
    const char* onNames[3] = {"tone_on0.wav", "tone_on1.wav", "tone_on2.wav"};
    const int onTones[3] = {300, 700, 1500};
    const char* offNames[4] = {"tone_off0.wav", "tone_off1.wav", "tone_off2.wav", "tone_off3.wav"};
    std::vector<soundtest::SSoundFile> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{onNames[i], 1, 0, 1, 0, 0}, ToneWave(onTones[i], 8000.0)});
    for (int i = 0; i < 4; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{offNames[i], 1, 0, 1, 0, 0}, ToneWave(100, 0.0)});
    Start(files);

    CarSoundsAuvoEngine soundEngine;
    CSInitParameters p(3, 4);
    const int natural[3] = {1232, 1770, 2943}, low[3] = {0, 1071, 1887}, high[3] = {1560, 2400, 5000};
    for (int i = 0; i < 3; ++i) {
        p.m_onData[i] = soundEngine.OpenData(onNames[i], 1);
        ASSERT_GE(p.m_onData[i], 0) << onNames[i];
        p.m_onNaturalRpm[i] = natural[i];
        p.m_onLowRpm[i] = low[i];
        p.m_onHighRpm[i] = high[i];
    }
    const int offLow[4] = {0, 746, 1318, 2011}, offHigh[4] = {1086, 1716, 2388, 5000};
    for (int i = 0; i < 4; ++i) {
        p.m_offData[i] = soundEngine.OpenData(offNames[i], 1);
        p.m_offNaturalRpm[i] = 1000;
        p.m_offLowRpm[i] = offLow[i];
        p.m_offHighRpm[i] = offHigh[i];
    }
    p.m_emitterParams.relativeToListener = 1;
    p.m_minRpm = 1000;
    p.m_maxRpm = 7000;
    p.m_rpm = 1000;
    p.m_gear = 1;
    {
        CarSounds sounds(&soundEngine);
        sounds.Init(&p);
        CSUpdateParameters frame;
        frame.m_command = CSUpdateParameters::PLAY;
        frame.m_gear = 1;
        std::vector<std::int16_t> recording;
        auto play = [&](int rpm, int fragments) {
            frame.m_rpm = rpm;
            sounds.Update(&frame);
            const std::vector<std::int16_t> out = Run(fragments);
            recording.insert(recording.end(), out.begin(), out.end());
        };
        // Twelve rising frames raise the throttle flag; then stairs of about 300 ms each.
        for (int k = 0; k <= 12; ++k)
            play(1000 + 10 * k, 2);
        ASSERT_EQ(1, sounds.GetThrottleFlag());
        const int stairs[] = {1300, 1450, 1700, 2000, 2200, 2600, 3200};
        const std::size_t window = WaveRate / 10;
        for (int rpm : stairs) {
            play(rpm, 14);  // 14 fragments: about 299 ms
            ASSERT_EQ(1, sounds.GetThrottleFlag());
            const std::size_t frames = recording.size() / 2;
            const std::size_t first = frames - window;
            // The layers that should sound, with their gains.
            double gains[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                const int prevHigh = i > 0 ? high[i - 1] : 0;
                const int nextLow = i < 2 ? low[i + 1] : 7000;
                if (rpm <= low[i] || rpm >= high[i])
                    gains[i] = 0.0;
                else if (rpm < prevHigh)
                    gains[i] = double(rpm - low[i]) / (prevHigh - low[i]);
                else if (rpm <= nextLow)
                    gains[i] = 1.0;
                else
                    gains[i] = double(high[i] - rpm) / (high[i] - nextLow);
            }
            double levels[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                if (gains[i] < 0.05)
                    continue;
                const double expected = onTones[i] * double(rpm) / natural[i];
                const double found = PeakNear(recording, first, window, expected);
                EXPECT_NEAR(expected, found, expected * 0.01) << "layer " << i << " at " << rpm;
                levels[i] = ToneLevel(recording, first, window, found);
                EXPECT_GT(levels[i], 50.0) << "layer " << i << " at " << rpm;
            }
            for (int i = 0; i + 1 < 3; ++i) {
                if (gains[i] < 0.05 || gains[i + 1] < 0.05)
                    continue;
                const double measured = 20.0 * std::log10(levels[i] / levels[i + 1]);
                const double wanted = 20.0 * std::log10(gains[i] / gains[i + 1]);
                EXPECT_NEAR(wanted, measured, 1.0) << "layers " << i << ", " << i + 1 << " at " << rpm;
            }
        }
        EXPECT_TRUE(platform::PcmWriteWavFile("engine_sweep.wav", recording));
    }
}

TEST_F(EngineSoundWave, ACarPlaysItsEngineThroughTheSoundEngine)
{
    const char* names[7] = {"sfx_car_onverylow.wav", "sfx_car_onlow.wav",    "sfx_car_onmid.wav", "sfx_car_idle.wav",
                            "sfx_car_offverylow.wav", "sfx_car_offlow.wav", "sfx_car_offmid.wav"};
    std::vector<soundtest::SSoundFile> files;
    for (int i = 0; i < 7; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{names[i], 1, 0, 1, 0, 0}, ToneWave(200 + 100 * i, 6000.0)});
    Start(files);
    {
        SCarWorld world;
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
        ASSERT_NE(nullptr, car->m_sounds);
        EXPECT_TRUE(car->m_sounds->IsInitialised());
        car->Update(50);
        for (int i = 0; i < 4; ++i) {
            car->Update(50);
            Run(2);
        }
        // Idle: the off set plays (the idle layer at about 1000 rpm).
        const std::vector<std::int16_t> out = Run(4);
        int loudest = 0;
        for (std::int16_t s : out)
            loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        EXPECT_GT(loudest, 1000);
        car->StopCarSound();
        car->Update(50);
        Run(20);  // the fade-out of 0.2 s
        const std::vector<std::int16_t> after = Run(4);
        int rest = 0;
        for (std::int16_t s : after)
            rest = std::max(rest, std::abs(static_cast<int>(s)));
        EXPECT_EQ(0, rest);
    }
}
