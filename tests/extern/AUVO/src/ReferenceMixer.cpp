#include "tests/extern/AUVO/src/ReferenceMixer.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace auvotest {

namespace {

constexpr std::int32_t One = 16384;

// The default listener: at the origin, at rest, facing -z with +y up.
const float ListenerPosition[3] = {0.0f, 0.0f, 0.0f};
const float ListenerVelocity[3] = {0.0f, 0.0f, 0.0f};
const float ListenerFront[3] = {0.0f, 0.0f, -1.0f};
const float ListenerUp[3] = {0.0f, 1.0f, 0.0f};
// The default distance rule: linear, the distance clamped to [reference, maximum].
const float ReferenceDistance = 1.0f;
const float MaximumDistance = FLT_MAX;
const float Rolloff = 1.0f;
const float SpeedOfSound = 343.3f;

std::int32_t Mul(std::int64_t a, std::int64_t b)
{
    return std::int32_t((a * b) >> 14);
}

float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A float gain in Q14: 0 at or below 0 (and for NaN), at most 65536.0.
std::int32_t Fixed(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 65536.0f)
        value = 65536.0f;
    return std::int32_t(value * 16384.0f);
}

std::int32_t Saturate(std::int32_t v)
{
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}

} // namespace

int ReferenceMixer::AddVoice(int channels, int rate)
{
    Voice v;
    v.channels = channels;
    v.rate = rate;
    m_voices.push_back(v);
    return int(m_voices.size()) - 1;
}

void ReferenceMixer::SetGain(int voice, float gain)
{
    Voice& v = m_voices[size_t(voice)];
    v.gain = gain > 1.0f ? One : (!(gain >= 0.0f) ? 0 : std::int32_t(gain * 16384.0f));
}

void ReferenceMixer::SetPitch(int voice, float pitch)
{
    Voice& v = m_voices[size_t(voice)];
    v.pitchTarget = pitch > 2.0f ? 2 * One : (!(pitch > 0.0f) ? 1 : std::int32_t(pitch * 16384.0f));
    // A playing voice glides to the new pitch; with updates more frequent than fills the glide
    // is one step.
    if (v.playing)
        v.pitchStep = v.pitchTarget - v.pitchCurrent;
    else
        v.pitchCurrent = v.pitchTarget;
}

void ReferenceMixer::SetPosition(int voice, float x, float y, float z)
{
    float* p = m_voices[size_t(voice)].position;
    p[0] = x, p[1] = y, p[2] = z;
}

void ReferenceMixer::SetVelocity(int voice, float x, float y, float z)
{
    float* p = m_voices[size_t(voice)].velocity;
    p[0] = x, p[1] = y, p[2] = z;
}

void ReferenceMixer::SetCone(int voice, float inner, float outer, float outerGain, float dx,
                             float dy, float dz)
{
    Voice& v = m_voices[size_t(voice)];
    v.coneInner = inner;
    v.coneOuter = outer;
    v.coneOuterGain = outerGain;
    v.direction[0] = dx, v.direction[1] = dy, v.direction[2] = dz;
}

void ReferenceMixer::Play(int voice)
{
    m_voices[size_t(voice)].playing = true;
}

void ReferenceMixer::Queue(int voice, const std::int16_t* samples, int frames)
{
    Voice& v = m_voices[size_t(voice)];
    v.data.insert(v.data.end(), samples, samples + size_t(frames) * size_t(v.channels));
}

bool ReferenceMixer::HasData(int voice) const
{
    return !m_voices[size_t(voice)].data.empty();
}

void ReferenceMixer::Targets(const Voice& v, std::int32_t& left, std::int32_t& right)
{
    if (v.channels != 1) {
        left = right = v.gain;
        return;
    }
    float toSource[3];
    for (int i = 0; i < 3; ++i)
        toSource[i] = v.position[i] - ListenerPosition[i];

    // Distance: linear between the reference and the maximum distance.
    float d = std::sqrt(Dot3(toSource, toSource));
    d = d < ReferenceDistance ? ReferenceDistance : (d > MaximumDistance ? MaximumDistance : d);
    float distance = 1.0f;
    if (MaximumDistance - ReferenceDistance > 0.0f) {
        distance = 1.0f - Rolloff * (d - ReferenceDistance) / (MaximumDistance - ReferenceDistance);
        if (distance < 0.0f)
            distance = 0.0f;
    }

    // Cone: full inside half the inner angle, the outer gain outside half the outer angle,
    // linear between.
    std::int32_t cone = One;
    const float dd = Dot3(v.direction, v.direction);
    float toListener[3];
    for (int i = 0; i < 3; ++i)
        toListener[i] = ListenerPosition[i] - v.position[i];
    const float tt = Dot3(toListener, toListener);
    if (v.coneInner < 360.0f && dd != 0.0f && tt != 0.0f) {
        const float td = Dot3(toListener, v.direction);
        float c = std::sqrt((td * td) / (tt * dd));
        if (c > 1.0f)
            c = 1.0f;
        float angle = float(std::acos(double(c)) * 180.0 / 3.141592653589793);
        if (td < 0.0f)
            angle = 180.0f - angle;
        const float inner = v.coneInner / 2.0f;
        const float outer = v.coneOuter / 2.0f;
        if (angle <= inner)
            cone = One;
        else if (angle >= outer)
            cone = Fixed(v.coneOuterGain);
        else if (outer - inner <= 0.0f)
            cone = One;
        else
            cone = Fixed(((outer - angle) + v.coneOuterGain * (angle - inner)) / (outer - inner));
    }

    // Equal-power pan by the cosine of the angle to the listener's right.
    const float* f = ListenerFront;
    const float* u = ListenerUp;
    const float rightVector[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2],
                                  f[0] * u[1] - f[1] * u[0]};
    const float ld = std::sqrt(Dot3(toSource, toSource));
    const float lr = std::sqrt(Dot3(rightVector, rightVector));
    float x = (ld == 0.0f || lr == 0.0f) ? 0.0f : Dot3(toSource, rightVector) / (ld * lr);
    x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    const float r = std::sqrt((x + 1.0f) / 2.0f);
    const float l2 = 1.0f - r * r;
    const float l = std::sqrt(l2 > 0.0f ? l2 : 0.0f);

    const std::int32_t total = Mul(cone, Mul(v.gain, Fixed(distance)));
    left = Mul(std::int32_t(l * 16384.0f), total);
    right = Mul(std::int32_t(r * 16384.0f), total);
}

std::int32_t ReferenceMixer::DopplerPitch(const Voice& v)
{
    float toListener[3];
    for (int i = 0; i < 3; ++i)
        toListener[i] = ListenerPosition[i] - v.position[i];
    const float dist = std::sqrt(Dot3(toListener, toListener));
    const float vs = Dot3(toListener, v.velocity);
    const float vl = Dot3(toListener, ListenerVelocity);
    const float c = dist * SpeedOfSound;
    if (!(c - vs > 0.0f))
        return One;
    const float p = (vs - (vl < c ? vl : c)) / (c - vs) + 1.0f;
    if (p > 2.9f)
        return 47513;
    if (!(p >= 0.001f))
        return 16;
    return std::int32_t(p * 16384.0f);
}

// The gains of one fill. A change of target ramps over the ramp length (3 ms of the voice's
// rate); data that ends within the fill (avail < n frames) fades to silence over its last
// ramp length of frames. The very first fill starts on its targets.
ReferenceMixer::Gains ReferenceMixer::StartGains(Voice& v, int n, int avail, std::int32_t left,
                                                 std::int32_t right)
{
    const int rampLength = int(float(v.rate) * 0.003f);
    Gains g;
    if (avail < n) {
        g.fadeStart = avail - rampLength;
        g.fadeLength = rampLength;
        if (g.fadeStart < 0) {
            g.fadeStart = 0;
            g.fadeLength = avail > 0 ? avail : 0;
        }
    } else {
        g.fadeStart = n + 1;
        g.fadeLength = 0;
    }
    g.targetLeft = left;
    g.targetRight = right;
    g.rampFrames = rampLength <= g.fadeStart ? (n < rampLength ? n : rampLength) : g.fadeStart;
    if (!v.started) {
        v.started = true;
        v.currentLeft = left;
        v.currentRight = right;
        g.rampFrames = 0;
    } else if (g.rampFrames > 0) {
        g.stepLeft = (left - v.currentLeft) / g.rampFrames;
        g.stepRight = (right - v.currentRight) / g.rampFrames;
    }
    return g;
}

// Before output frame k: the ramp moves the gains and lands its last frame on the targets; from
// the fade's first frame on, the gains fall by a step taken from the gains reached there.
void ReferenceMixer::StepGains(Voice& v, Gains& g, int k)
{
    if (k == g.fadeStart && g.fadeLength > 0) {
        g.stepLeft = -std::abs(v.currentLeft / g.fadeLength);
        g.stepRight = -std::abs(v.currentRight / g.fadeLength);
    }
    if (k < g.rampFrames || k >= g.fadeStart) {
        v.currentLeft += g.stepLeft;
        v.currentRight += g.stepRight;
    }
    if (k == g.rampFrames - 1 && k < g.fadeStart) {
        v.currentLeft = g.targetLeft;
        v.currentRight = g.targetRight;
    }
}

// A fill that ramped or faded leaves the gains on the targets.
void ReferenceMixer::EndGains(Voice& v, const Gains& g)
{
    if (g.rampFrames > 0 || g.fadeLength > 0) {
        v.currentLeft = g.targetLeft;
        v.currentRight = g.targetRight;
    }
}

void ReferenceMixer::FillVoice(Voice& v, std::int32_t* mix, int n)
{
    if (!v.playing || v.data.empty() || n < 1)
        return;
    if (v.pitchCurrent != v.pitchTarget) {
        const std::int32_t diff = v.pitchTarget - v.pitchCurrent;
        if (std::abs(diff) >= std::abs(v.pitchStep) && v.pitchStep != 0)
            v.pitchCurrent += v.pitchStep;
        else
            v.pitchCurrent = v.pitchTarget;
    }
    const std::int32_t doppler = v.channels == 1 ? DopplerPitch(v) : One;
    const std::int32_t baseStep = std::int32_t(std::int64_t(v.rate) * One / OutputRate);
    std::int32_t step = Mul(doppler, Mul(v.pitchCurrent, baseStep));
    if (step == 0)
        step = 1;
    std::int32_t targetLeft = 0, targetRight = 0;
    Targets(v, targetLeft, targetRight);

    const int channels = v.channels;
    const std::int64_t frames = std::int64_t(v.data.size()) / channels;
    // Sample c of frame i, silence past the end of the data.
    auto at = [&](std::int64_t i, int c) -> std::int32_t {
        return i < frames ? v.data[size_t(i * channels + c)] : 0;
    };
    auto mixFrame = [&](int k, std::int32_t l, std::int32_t r) {
        mix[2 * k] += Mul(l, v.currentLeft);
        mix[2 * k + 1] += Mul(r, channels == 2 ? v.currentLeft : v.currentRight);
    };

    bool used = false;
    if (step == One) {
        // Whole frames: a fraction left by resampled fills moves on to the next frame.
        if ((v.position14 & (One - 1)) != 0)
            v.position14 = ((v.position14 >> 14) + 1) << 14;
        const std::int64_t start = v.position14 >> 14;
        const std::int64_t left = frames - start;
        const int avail = left < n ? int(left) : n;
        Gains g = StartGains(v, n, avail, targetLeft, targetRight);
        for (int k = 0; k < avail; ++k) {
            StepGains(v, g, k);
            mixFrame(k, at(start + k, 0), at(start + k, channels - 1));
        }
        EndGains(v, g);
        used = left <= n;
        v.position14 += std::int64_t(n) << 14;
    } else {
        // Linear interpolation between the frames around each Q14 position. A fill looks at
        // need + 3 frames; the frames it can support decide where the data ends, and when that
        // window reaches the end of the data, the data is used up after this fill.
        const std::int64_t need = std::int64_t(step) * n;
        const std::int64_t window = (need >> 14) + 3;
        const std::int64_t start = v.position14 >> 14;
        const std::int64_t fraction = v.position14 & (One - 1);
        const std::int64_t left = frames - start;
        const std::int64_t seen = left < window ? left : window;
        const std::int64_t supported = seen * One / step;
        const int avail = supported > n + 1 ? n + 1 : int(supported);
        const int produced = n <= avail ? n : avail - 1;
        Gains g = StartGains(v, n, avail < n ? avail - 1 : avail, targetLeft, targetRight);
        for (int k = 0; k < produced; ++k) {
            StepGains(v, g, k);
            const std::int64_t p = fraction + std::int64_t(k) * step;
            const std::int64_t i = start + (p >> 14);
            const std::int32_t f = std::int32_t(p & (One - 1));
            std::int32_t s[2];
            for (int c = 0; c < channels; ++c) {
                const std::int32_t s0 = at(i, c), s1 = at(i + 1, c);
                s[c] = s0 + ((f * (s1 - s0)) >> 14);
            }
            mixFrame(k, s[0], s[channels - 1]);
        }
        EndGains(v, g);
        used = left <= window;
        v.position14 += need;
    }
    if (used) {
        v.data.clear();
        v.position14 = 0;
    }
}

void ReferenceMixer::Mix(short* out, int frames)
{
    std::vector<std::int32_t> mix(size_t(frames) * 2, 0);
    for (Voice& v : m_voices)
        FillVoice(v, mix.data(), frames);
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = short(Saturate(mix[i]));
}

} // namespace auvotest
