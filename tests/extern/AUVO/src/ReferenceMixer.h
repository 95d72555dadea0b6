// A plain mixer that the software mixer's output is checked against, sample for sample. It
// keeps the same fixed-point rules (Q14, 16384 = 1.0; products shifted right by 14) but none of
// the mixer's structure: per fill it works out each voice's gain targets and resampling step
// from the voice's own parameters (gain, pitch, rate, 3D position, cone and velocity against the
// default listener at the origin facing -z), then walks the output frame by frame, every voice in
// turn, reading each voice's queued data as one contiguous array. It uses nothing of the sound
// engine.
#pragma once

#include <cstdint>
#include <vector>

namespace auvotest {

class ReferenceMixer
{
public:
    static constexpr int OutputRate = 48000;

    // Returns the voice's index. Voices mix in the order they were added.
    int AddVoice(int channels, int rate);
    // Gain 0..1, pitch 0..2; a pitch change on a playing voice takes effect at the next fill.
    void SetGain(int voice, float gain);
    void SetPitch(int voice, float pitch);
    void SetPosition(int voice, float x, float y, float z);
    void SetVelocity(int voice, float x, float y, float z);
    void SetCone(int voice, float inner, float outer, float outerGain, float dx, float dy,
                 float dz);
    void Play(int voice);
    // Appends interleaved 16-bit frames behind what the voice still has to play; a voice whose
    // data has run out starts again at the first of them.
    void Queue(int voice, const std::int16_t* samples, int frames);
    // Whether the voice still has data to play.
    bool HasData(int voice) const;

    // Mixes frames stereo frames into out (saturated to 16 bits).
    void Mix(short* out, int frames);

private:
    struct Voice
    {
        int channels = 1;
        int rate = OutputRate;
        std::int32_t gain = 16384;
        std::int32_t pitchTarget = 16384;
        std::int32_t pitchCurrent = 16384;
        std::int32_t pitchStep = 0;
        float position[3] = {0, 0, 0};
        float velocity[3] = {0, 0, 0};
        float direction[3] = {0, 0, 0};
        float coneInner = 360.0f;
        float coneOuter = 360.0f;
        float coneOuterGain = 0.0f;
        bool playing = false;
        bool started = false;
        std::int32_t currentLeft = 0;
        std::int32_t currentRight = 0;
        std::vector<std::int16_t> data;  // everything queued, interleaved
        std::int64_t position14 = 0;     // Q14 frames into data
    };

    struct Gains
    {
        int fadeStart = 0;
        int fadeLength = 0;
        int rampFrames = 0;
        std::int32_t targetLeft = 0;
        std::int32_t targetRight = 0;
        std::int32_t stepLeft = 0;
        std::int32_t stepRight = 0;
    };

    static void Targets(const Voice& v, std::int32_t& left, std::int32_t& right);
    static std::int32_t DopplerPitch(const Voice& v);
    static Gains StartGains(Voice& v, int n, int avail, std::int32_t left, std::int32_t right);
    static void StepGains(Voice& v, Gains& g, int k);
    static void EndGains(Voice& v, const Gains& g);
    void FillVoice(Voice& v, std::int32_t* mix, int n);

    std::vector<Voice> m_voices;
};

} // namespace auvotest
