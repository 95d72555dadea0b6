// The sound of an end-to-end run, heard: the PCM output in its stepped mode records into memory
// what the device would get, and the sound engine's clock and mixing are stepped with the
// frames (33 ms each) instead of running on the output thread in real time. Used by the tests
// that listen to a run (CSteppedSoundTest begins and ends it); Step once a frame.
#pragma once

#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_thread.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/PcmOutput.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/MissionSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace e2e {

inline double& SteppedAudioSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

inline double SteppedAudioClock()
{
    return SteppedAudioSeconds();
}

inline void BeginSteppedSound()
{
    platform::PcmResetStandIn();
    platform::PcmSetMode(platform::PcmMode::Stepped);
    auvo::SetEngineTimeSource(&SteppedAudioClock);
    SteppedAudioSeconds() = 0.0;
}

inline void EndSteppedSound()
{
    platform::PcmStopRecording();
    platform::PcmResetStandIn();
    platform::PcmSetMode(platform::PcmMode::RealTime);
    auvo::SetEngineTimeSource(nullptr);
}

// Mixes and writes the sound of one 33 ms frame, a fragment at a time (the output thread's
// work, done here in step with the frames).
inline void StepSound()
{
    static double owed = 0.0;
    if (!AuvoSoundManager::Singleton || !auvo::AuvoEngine::m_internal)
        return;
    auvo::DriverQSA* driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
    if (!driver)
        return;
    const double fragment = double(driver->GetFragmentSize() / 4) / platform::PcmRate;
    for (owed += 0.033; owed >= fragment; owed -= fragment) {
        SteppedAudioSeconds() += fragment;
        auvo::AuvoEngine::UpdateThreaded(auvo::AuvoEngine::GetAuvoEngine(), nullptr);
        driver->DoCallback();
    }
}

// Root mean square of the interleaved samples [from, to) (sample values, not frames).
inline double Rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i, ++n)
        sum += double(samples[i]) * double(samples[i]);
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The strength of one pitch in the interleaved stereo samples [from, to) (sample indexes): the
// Goertzel filter's power on the left channel, per frame.
inline double PitchPower(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to, double hz)
{
    const double w = 2.0 * M_PI * hz / double(platform::PcmRate);
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from - from % 2; i < to && i < samples.size(); i += 2, ++n) {
        const double s0 = double(samples[i]) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return n ? (s1 * s1 + s2 * s2 - c * s1 * s2) / double(n) : 0.0;
}

// A run folder whose run is heard: the stepped sound begins before the test and ends after it.
class CSteppedSoundTest : public CRunFolderTest
{
protected:
    void SetUp() override
    {
        CRunFolderTest::SetUp();
        BeginSteppedSound();
    }
    void TearDown() override
    {
        EndSteppedSound();
        CRunFolderTest::TearDown();
    }
    // One frame of a listened run on the road from the menus into the mission: the program's
    // clock and the sound go on by a frame (33 ms) and the road takes its step. Answers the top
    // state's kind.
    int StepMissionFrame(SMenuToLevel& road)
    {
        RealMicros() += 33000;
        StepSound();
        const int top = MissionTopKind();
        road.Step(top, &ShotThenTap);
        return top;
    }
};

} // namespace e2e
