/*
 * Mixes queued 16-bit PCM from a set of sources into one interleaved stereo buffer whenever the
 * driver is asked for frames. The driver's fill locks it, copies its listener and 3D settings into
 * statics that the sources read, lets each source add into a shared 32-bit mix buffer, and clips
 * the sum to 16 bits. A source keeps a ring of slots that point at uploaded data: uploads go in at
 * the write index, fills consume and free at the read index. Init must build that ring before
 * uploads have any effect. Gains, pitch and steps are Q14 integers, and a step of exactly 1.0
 * takes a direct path instead of interpolating.
 */
#include "extern/AUVO/src/auvo_driver_callback_template.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/AuvoAlloc.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace auvo {

// Counted in bytes, whereas s_mixCapacity counts frames of two 32-bit values. Both buffers are
// static, so every driver and source shares them.
std::int32_t DriverCallbackInterface::s_workBufferSize = 0;
std::uint8_t* DriverCallbackInterface::s_workBuffer = nullptr;
std::int32_t DriverCallbackInterface::s_mixCapacity = 0;
std::int32_t* DriverCallbackInterface::s_mixBuffer = nullptr;

// These statics are overwritten from the filling driver's own settings at the start of each fill;
// the values here only hold until then.
int DriverCallbackSourceInterface::s_distanceModel = 2;
float DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
float DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;
// Four vectors of three floats: position at 0, velocity at 3, front at 6, up at 9.
float DriverCallbackSourceInterface::s_listener[12] = {};
// Same unit as m_updatePeriod, a time multiplied by 16384. Starting at the largest int keeps the
// comparison in SetPitch false until a real period is stored.
std::int32_t DriverCallbackSourceInterface::s_callbackPeriod = 2147483647;
// Zero means not known yet; a source initialised then gets a base step of 1.0, with no rate
// conversion.
std::int32_t DriverCallbackSourceInterface::s_driverSampleRate = 0;

namespace {

// 1.0 in fixed point with 14 fraction bits, so 0.5 is 8192.
constexpr std::int32_t Q14 = 16384;

std::int16_t ReadSample(const std::uint8_t* p)
{
    // Copying bytes avoids an unaligned 16-bit read, since uploaded data may start at any address.
    std::int16_t s;
    std::memcpy(&s, p, sizeof(s));
    return s;
}

// A float result turned into Q14 without undefined conversions (NaN and huge values).
std::int32_t ToQ14(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
    if (!(value > 0.0f))
        return 0;
    // The cap makes the largest result 65536 * 16384 = 2^30, which still fits in 32 bits.
    if (value > 65536.0f)
        value = 65536.0f;
    return std::int32_t(value * 16384.0f);
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length(const float* a)
{
    return std::sqrt(Dot(a, a));
}

std::int32_t Mul14(std::int64_t a, std::int64_t b)
{
    // The product is formed in 64 bits because two Q14 factors can pass 2^31. Mul14(1000, 8192)
    // gives 500.
    return std::int32_t((a * b) >> 14);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Driver

DriverCallbackInterface::~DriverCallbackInterface()
{
    m_mutex.Lock();
    FreeSharedBuffers();
    m_mutex.Unlock();
    // The list holds plain pointers, so clearing it does not destroy the sources.
    m_sources.clear();
}

void DriverCallbackInterface::FreeSharedBuffers()
{
    AuvoFree(s_workBuffer);
    s_workBuffer = nullptr;
    // The sizes must drop to zero together with the pointers: the fills compare only the sizes to
    // decide whether to allocate.
    s_workBufferSize = 0;
    AuvoFree(s_mixBuffer);
    s_mixBuffer = nullptr;
    s_mixCapacity = 0;
}

void DriverCallbackInterface::Init(void*)
{
    // Buffers left by an earlier driver are given back rather than forgotten.
    FreeSharedBuffers();
}

void DriverCallbackInterface::Set3DParameter(int id, void* value)
{
    // The value must point to as much data as the id reads: one float for 0 and 1, an int for 2,
    // three floats for 3 and 4, six for 5. Sources see the change at the next fill, when the
    // settings are copied to the statics.
    MutexLock guard(m_mutex);
    const float* f = static_cast<const float*>(value);
    switch (id) {
    case 0: m_dopplerFactor = f[0]; break;
    case 1: m_speedOfSound = f[0]; break;
    case 2: m_distanceModel = *static_cast<const int*>(value); break;
    case 3: std::memcpy(m_listenerPosition, f, sizeof(m_listenerPosition)); break;
    case 4: std::memcpy(m_listenerVelocity, f, sizeof(m_listenerVelocity)); break;
    case 5:
        std::memcpy(m_listenerFront, f, sizeof(m_listenerFront));
        std::memcpy(m_listenerUp, f + 3, sizeof(m_listenerUp));
        break;
    default: LogWarning(4, "Driver doesn't support property %d\n", id); break;
    }
}

void DriverCallbackInterface::SetDefaultParameter()
{
    MutexLock guard(m_mutex);
    m_dopplerFactor = 1.0f;
    m_speedOfSound = 343.3f;
    // Model 4 is the linear rule with clamped distance in ComputeDistanceGain.
    m_distanceModel = 4;
    const float zero[3] = {0, 0, 0};
    // Looking along -z with +y up makes +x the listener's right, the same axis ComputePan uses for
    // relative sources.
    const float front[3] = {0, 0, -1};
    const float up[3] = {0, 1, 0};
    std::memcpy(m_listenerPosition, zero, sizeof(zero));
    std::memcpy(m_listenerVelocity, zero, sizeof(zero));
    std::memcpy(m_listenerFront, front, sizeof(front));
    std::memcpy(m_listenerUp, up, sizeof(up));
}

bool DriverCallbackInterface::IsInitialised()
{
    MutexLock guard(m_mutex);
    return m_initialised;
}

int DriverCallbackInterface::GetSourceCount()
{
    MutexLock guard(m_mutex);
    return int(m_sources.size());
}

void DriverCallbackInterface::FillBuffer(short* out, int frames)
{
    MutexLock guard(m_mutex);
    // Before initialisation the output buffer is left untouched, not silenced.
    if (m_initialised)
        FillBufferLocked(out, frames);
}

void DriverCallbackInterface::FillBufferLocked(short* out, int frames)
{
    typedef DriverCallbackSourceInterface S;
    // Copied once per fill, under the driver's lock, so all sources of this fill are placed
    // against the same listener.
    std::memcpy(S::s_listener, m_listenerPosition, 3 * sizeof(float));
    std::memcpy(S::s_listener + 3, m_listenerVelocity, 3 * sizeof(float));
    std::memcpy(S::s_listener + 6, m_listenerFront, 3 * sizeof(float));
    std::memcpy(S::s_listener + 9, m_listenerUp, 3 * sizeof(float));
    S::s_dopplerFactor = m_dopplerFactor;
    S::s_distanceModel = m_distanceModel;
    // The Doppler factor is folded into the speed of sound: a factor of 2 turns 343.3 into 171.65
    // and doubles the shift. A factor of zero must not divide; ComputeDopplerPitch returns 1.0 for
    // it anyway.
    S::s_alteredSpeedOfSound =
        m_dopplerFactor > 0.0f ? m_speedOfSound / m_dopplerFactor : m_speedOfSound;

    if (frames < 1)
        return;
    // The buffer only grows. Old contents need no copying because each fill clears the part it
    // uses; 512 frames take 4096 bytes. After a failed allocation the capacity is 0, so the next
    // fill tries again.
    if (s_mixCapacity < frames) {
        AuvoFree(s_mixBuffer);
        s_mixBuffer = static_cast<std::int32_t*>(AuvoAlloc(unsigned(frames) * 2u * 4u));
        s_mixCapacity = s_mixBuffer ? frames : 0;
        if (!s_mixBuffer)
            return;
    }
    // Sources add to the buffer, so it must start at zero.
    std::memset(s_mixBuffer, 0, size_t(frames) * 2 * sizeof(std::int32_t));
    for (DriverCallbackSourceInterface* source : m_sources)
        source->FillBuffer(s_mixBuffer, frames);
    // The sum is clipped only here, after all sources are in, so loud sources can still cancel
    // each other in 32 bits. A sum of 40000 becomes 32767.
    for (int i = 0; i < frames * 2; ++i) {
        const std::int32_t v = s_mixBuffer[i];
        out[i] = short(v >= -32768 && v <= 32767 ? v : (v > 0 ? 32767 : -32768));
    }
}

// ---------------------------------------------------------------------------------------------
// Source: life, ring and requests

DriverCallbackSourceInterface::DriverCallbackSourceInterface(const TrackParams* trackParams,
                                                             const int* driverParams,
                                                             int sourceId)
    : m_sourceId(sourceId)
{
    // Without track parameters m_track keeps its default values, and the sizes below follow from
    // those.
    if (trackParams)
        m_track = *trackParams;
    m_bytesPerFrame = m_track.channels * (m_track.bits / 8);
    // Gain ramps and fades last 3 ms, for example 132 frames at 44100 Hz.
    m_rampLength = int(float(m_track.rate) * 0.003f);
    m_maxDistance = FLT_MAX;
    m_bufferCount = driverParams ? *driverParams : 3;
}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface()
{
    Cleanup();
}

void DriverCallbackSourceInterface::Init()
{
    MutexLock guard(m_lock);
    m_gain = Q14;
    m_pitchTarget = Q14;
    // Source frames advanced per output frame: a 22050 Hz track on a 44100 Hz driver gives 8192,
    // half a frame. The 64-bit product is needed because 192000 * 16384 does not fit in 32 bits.
    m_baseStep = s_driverSampleRate > 0
                     ? std::int32_t((std::int64_t(m_track.rate) * Q14) / s_driverSampleRate)
                     : Q14;
    m_relative = 0;
    m_maxDistance = FLT_MAX;
    m_referenceDistance = 1.0f;
    m_rolloff = 1.0f;
    m_coneInner = 360.0f;
    m_coneOuter = 360.0f;
    m_coneOuterGain = 0.0f;
    for (int i = 0; i < 3; ++i)
        m_position[i] = m_velocity[i] = m_direction[i] = 0.0f;
    m_readIndex = 0;
    m_writeIndex = 0;
    m_dopplerPitch = Q14;
    m_state = 0;
    // Source 0 gets no ring, so uploads, NeedData and fills all do nothing for it.
    if (m_sourceId != 0) {
        const int bytesPerSample = m_track.bits / 8;
        // 250 ms of audio, cut to whole frames below: 44100 bytes for 16-bit stereo at 44100 Hz.
        // No sample memory is allocated here; UploadData later replaces this figure with the size
        // of the actual data.
        int capacity =
            int((long long)bytesPerSample * m_track.rate * m_track.channels * 250 / 1000);
        if (m_bytesPerFrame > 0)
            capacity -= capacity % m_bytesPerFrame;
        const int wanted = m_bufferCount;
        m_ring.clear();
        for (int i = 0; i < wanted; ++i) {
            DriverBuffer b;
            b.capacity = capacity;
            m_ring.push_back(b);
        }
        if (int(m_ring.size()) < wanted)
            LogWarning(3, "Could not allocate all buffer for source % d : %d allocated "
                       "on %d\n",  m_sourceId, int(m_ring.size()), wanted);
        m_bufferCount = int(m_ring.size());
        // State -1 marks an unusable source: uploads, Play and Stop ignore it. The other states
        // are 0 after Init or Reset, 1 playing, 2 paused and 3 stopped.
        if (m_bufferCount < 1)
            m_state = -1;
    }
    m_byteOffset = 0;
}

void DriverCallbackSourceInterface::Cleanup()
{
    MutexLock guard(m_lock);
    // Swapping with an empty vector also gives back the ring's memory, which clear() would keep.
    std::vector<DriverBuffer>().swap(m_ring);
}

void DriverCallbackSourceInterface::FreeSlot(int index)
{
    // Only forgets the pointer; the sample memory is not released here. Moving the read or write
    // index is left to the caller.
    DriverBuffer& b = m_ring[size_t(index)];
    b.free = true;
    b.data = nullptr;
    b.size = 0;
    b.fraction = 0;
    b.position = 0;
}

void DriverCallbackSourceInterface::AdvanceByteOffset(int bytes)
{
    // A looping sound plays on for hours and its offset would pass 2^31 bytes (after about
    // three hours of 48 kHz stereo). Readers take the offset modulo one pass of the sound, so
    // it wraps by whole passes (by 2^31 when the pass length is unknown or larger).
    long long next = (long long)m_byteOffset + bytes;
    // With a pass of 4000 bytes, an offset reaching 2147483648 becomes 3648, the same place within
    // the sound.
    if (next > 0x7FFFFFFF) {
        const long long pass = (long long)m_track.samples * m_bytesPerFrame;
        next %= (pass > 0 && pass <= 0x7FFFFFFF) ? pass : 0x80000000LL;
    }
    m_byteOffset = std::int32_t(next);
}

void DriverCallbackSourceInterface::FreeAllBuffer()
{
    for (int i = 0; i < int(m_ring.size()); ++i)
        FreeSlot(i);
    m_readIndex = 0;
    m_writeIndex = 0;
}

void DriverCallbackSourceInterface::UploadData(void* data, int size)
{
    // The slot stores the pointer and copies nothing, so the data must stay valid and unchanged
    // until the slot is freed by playback, Stop, Reset or FreeDisposableData.
    MutexLock guard(m_lock);
    if (m_state == -1 || size <= 0 || m_ring.empty())
        return;
    DriverBuffer& b = m_ring[size_t(m_writeIndex)];
    if (!b.free) {
        LogWarning(3, "Trying to upload to source %d, but no buffer free\n",
                   m_sourceId);
        return;
    }
    b.data = static_cast<const std::uint8_t*>(data);
    b.size = size;
    b.capacity = size;
    b.fraction = 0;
    b.position = 0;
    b.free = false;
    // Slots fill in ring order. The ring is full when the slot at the write index is still taken,
    // and empty when the one at the read index is free.
    m_writeIndex = (m_writeIndex + 1) % m_bufferCount;
}

bool DriverCallbackSourceInterface::NeedData()
{
    MutexLock guard(m_lock);
    // The same conditions UploadData checks, so after true an upload of positive size is accepted,
    // provided nothing else uploads in between.
    return m_state != -1 && !m_ring.empty() && m_ring[size_t(m_writeIndex)].free;
}

int DriverCallbackSourceInterface::GetBufferCount()
{
    MutexLock guard(m_lock);
    return m_bufferCount;
}

void DriverCallbackSourceInterface::Play()
{
    MutexLock guard(m_lock);
    // The queue and its positions are not touched, so playing after a pause goes on where the
    // sound stopped.
    if (m_state != -1)
        m_state = 1;
}

void DriverCallbackSourceInterface::Pause()
{
    MutexLock guard(m_lock);
    if (m_state == 1) {
        // With the gains at zero and m_started still set, the first fill after resuming ramps up
        // from silence instead of jumping to full level.
        m_currentLeft = 0;
        m_currentRight = 0;
        m_state = 2;
    }
}

void DriverCallbackSourceInterface::Stop()
{
    MutexLock guard(m_lock);
    if (m_state == -1)
        return;
    m_state = 3;
    // Stopping discards everything queued, so playing again needs new uploads; a pause keeps the
    // queue.
    FreeAllBuffer();
    m_currentLeft = 0;
    m_currentRight = 0;
    m_byteOffset = 0;
}

void DriverCallbackSourceInterface::Reset()
{
    MutexLock guard(m_lock);
    // Without a ring, as for source 0 or after Cleanup, the state is left as it was.
    if (m_ring.empty())
        return;
    m_state = 0;
    FreeAllBuffer();
    m_byteOffset = 0;
}

int DriverCallbackSourceInterface::GetState()
{
    MutexLock guard(m_lock);
    // A playing source that has run dry is reported as stopped, but m_state stays 1, so the next
    // upload is heard without another Play.
    if (m_state == 1 && (m_ring.empty() || m_ring[size_t(m_readIndex)].free))
        return 3;
    return m_state;
}

int DriverCallbackSourceInterface::GetByteOffset()
{
    MutexLock guard(m_lock);
    return m_byteOffset;
}

void DriverCallbackSourceInterface::SetByteOffset(int offset)
{
    MutexLock guard(m_lock);
    // Changes only the reported counter; the ring and its read position are unaffected.
    m_byteOffset = offset;
}

void DriverCallbackSourceInterface::SetGain(float gain)
{
    MutexLock guard(m_lock);
    // Kept within 0 to 1.0, so 0.5 is stored as 8192. The negated test below sends NaN to 0 along
    // with negative values.
    if (gain > 1.0f)
        m_gain = Q14;
    else if (!(gain >= 0.0f))
        m_gain = 0;
    else
        m_gain = std::int32_t(gain * 16384.0f);
}

float DriverCallbackSourceInterface::GetGain()
{
    MutexLock guard(m_lock);
    return float(m_gain) / 16384.0f;
}

void DriverCallbackSourceInterface::SetPitch(float pitch)
{
    MutexLock guard(m_lock);
    // Limited to 2.0 at the top; zero, negative and NaN pitches become 1, the smallest step above
    // standing still.
    if (pitch > 2.0f)
        m_pitchTarget = 32768;
    else if (!(pitch > 0.0f))
        m_pitchTarget = 1;
    else
        m_pitchTarget = std::int32_t(pitch * 16384.0f);
    if (m_state == 1) {
        // While playing, the pitch glides by one step per fill. If updates come less often than
        // callbacks, the step is scaled down to spread the change over the fills between two
        // updates: with periods 800 and 200, k is 4096, and going from 16384 to 32768 takes four
        // steps of 4096.
        std::int32_t k = Q14;
        if (m_updatePeriod > s_callbackPeriod && m_updatePeriod > 0)
            k = std::int32_t((std::int64_t(s_callbackPeriod) * Q14) / m_updatePeriod);
        m_pitchStep = Mul14(m_pitchTarget - m_pitchCurrent, k);
    } else {
        // Nothing is being heard, so the pitch can jump without a glide.
        m_pitchCurrent = m_pitchTarget;
    }
}

float DriverCallbackSourceInterface::GetPitch()
{
    MutexLock guard(m_lock);
    return float(m_pitchTarget) / 16384.0f;
}

void DriverCallbackSourceInterface::Update(float dt)
{
    MutexLock guard(m_lock);
    // Keeps a running average of the update interval, moving an eighth of the way to each new one.
    // An interval of 0.016 becomes 262 and moves an average of 0 to 32. The limits keep the float
    // within range of the integer conversion.
    const float q = dt * 16384.0f;
    const std::int32_t sample = q > 1e9f ? 1000000000 : (q < -1e9f ? -1000000000 : std::int32_t(q));
    m_updatePeriod += (sample - m_updatePeriod) >> 3;
}

void DriverCallbackSourceInterface::Set3DParameter(int id, void* value)
{
    MutexLock guard(m_lock);
    if (m_sourceId == 0)
        return;
    const float* f = static_cast<const float*>(value);
    switch (id) {
    // A non-zero value means m_position is already measured from the listener, so the 3D rules
    // skip subtracting the listener's position.
    case 0: m_relative = *static_cast<const int*>(value); break;
    case 1: m_maxDistance = f[0]; break;
    case 2: m_referenceDistance = f[0]; break;
    case 3: m_rolloff = f[0]; break;
    case 4: m_coneInner = f[0]; break;
    case 5: m_coneOuter = f[0]; break;
    case 6: m_coneOuterGain = f[0]; break;
    // Ids 8 to 10 read three floats each; id 7 has no case and ends in the warning.
    case 8: std::memcpy(m_position, f, sizeof(m_position)); break;
    case 9: std::memcpy(m_velocity, f, sizeof(m_velocity)); break;
    case 10: std::memcpy(m_direction, f, sizeof(m_direction)); break;
    default: LogWarning(4, "Remote IO source doesn't support property %d\n", id); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Source: 3D rules

std::int32_t DriverCallbackSourceInterface::ComputeDistanceGain() const
{
    // Distance from the listener, which for a relative source is simply the length of its
    // position.
    float d;
    if (m_relative != 0) {
        d = Length(m_position);
    } else {
        const float v[3] = {m_position[0] - s_listener[0], m_position[1] - s_listener[1],
                            m_position[2] - s_listener[2]};
        d = Length(v);
    }
    const float ref = m_referenceDistance;
    const float max = m_maxDistance;
    const float r = m_rolloff;
    const int model = s_distanceModel;
    // The even models are the clamped forms of the odd ones before them. The maximum is applied
    // last, so it wins if it lies below the reference.
    if (model == 2 || model == 4 || model == 6) {
        if (d < ref)
            d = ref;
        if (d > max)
            d = max;
    }
    float gain = 1.0f;
    switch (model) {
    case 1:
    case 2: {
        // Inverse distance: with reference 1 and rolloff 1, a distance of 4 gives 1 / 4. A
        // denominator of zero or less means no attenuation.
        const float den = ref + r * (d - ref);
        gain = den <= 0.0f ? 1.0f : ref / den;
        break;
    }
    case 3:
    case 4:
        // An empty or reversed range would divide by zero or flip the slope, so it gives full
        // gain.
        if (max - ref <= 0.0f) {
            gain = 1.0f;
        } else {
            // Linear: reference 1, maximum 11, rolloff 1 and distance 6 give 1 - 5 / 10 = 0.5.
            // With the FLT_MAX maximum set by Init the gain stays practically at 1, so this model
            // needs a real maximum to be heard.
            gain = 1.0f - r * (d - ref) / (max - ref);
            if (gain < 0.0f)
                gain = 0.0f;
        }
        break;
    case 5:
    case 6:
        // Exponential: reference 1, rolloff 2 and distance 4 give 4^-2 = 0.0625.
        gain = (r <= 0.0f || ref <= 0.0f) ? 1.0f : std::pow(d / ref, -r);
        break;
    default: gain = 1.0f; break;
    }
    return ToQ14(gain);
}

std::int32_t DriverCallbackSourceInterface::ComputeConeGain() const
{
    // A full-circle inner cone or a zero direction means the source radiates equally everywhere.
    if (m_coneInner >= 360.0f || Dot(m_direction, m_direction) == 0.0f)
        return Q14;
    float t[3];
    // Points from the source to the listener, to be compared with the direction the source faces.
    for (int i = 0; i < 3; ++i)
        t[i] = m_relative != 0 ? -m_position[i] : s_listener[i] - m_position[i];
    const float tt = Dot(t, t);
    // A listener standing on the source has no direction to it: the cone does not apply.
    if (tt == 0.0f)
        return Q14;
    const float td = Dot(t, m_direction);
    // Squaring loses the sign, so this is the cosine's magnitude and the angle starts out between
    // 0 and 90 degrees. Rounding can push it just above 1, where acos has no result, hence the
    // limit.
    float c = std::sqrt((td * td) / (tt * Dot(m_direction, m_direction)));
    if (c > 1.0f)
        c = 1.0f;
    float angle = float(std::acos(double(c)) * 180.0 / 3.141592653589793);
    // Puts the lost sign back: a listener straight behind has magnitude 1 and angle 0, which
    // becomes 180.
    if (td < 0.0f)
        angle = 180.0f - angle;
    // The cone settings are full widths, while the angle is measured from the axis.
    const float inner = m_coneInner / 2.0f;
    const float outer = m_coneOuter / 2.0f;
    if (angle <= inner)
        return Q14;
    if (angle >= outer)
        return ToQ14(m_coneOuterGain);
    const float span = outer - inner;
    if (span <= 0.0f)
        return Q14;
    // Blends linearly between the cones: with half-angles 30 and 60, outer gain 0 and an angle of
    // 45, the result is 15 / 30 = 0.5.
    return ToQ14(((outer - angle) + m_coneOuterGain * (angle - inner)) / span);
}

std::int32_t DriverCallbackSourceInterface::ComputeDopplerPitch() const
{
    if (s_dopplerFactor <= 0.0f)
        return Q14;
    float sl[3];
    float listenerVelocity[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        sl[i] = m_relative != 0 ? -m_position[i] : s_listener[i] - m_position[i];
        if (m_relative == 0)
            listenerVelocity[i] = s_listener[3 + i];
    }
    const float dist = Length(sl);
    // Positive when the source moves towards the listener. These products carry the distance as a
    // factor, so c is multiplied by it too, which saves normalising the vector.
    const float vs = Dot(sl, m_velocity);
    const float vl = Dot(sl, listenerVelocity);
    const float c = dist * s_alteredSpeedOfSound;
    // Catches a source at or above the speed of sound, one on the listener's own spot, where all
    // terms are zero, and NaN. Each would make the division below meaningless.
    if (!(c - vs > 0.0f))
        return Q14;
    // Equals (c - vl) / (c - vs), with vl held to at most c. A source approaching a still listener
    // at a tenth of the speed of sound gives 1 / 0.9, about 1.11.
    const float p = (vs - (vl < c ? vl : c)) / (c - vs) + 1.0f;
    // The limits are the Q14 forms of 2.9 and 0.001. The negated lower test also takes in NaN.
    if (p > 2.9f)
        return 47513;
    if (!(p >= 0.001f))
        return 16;
    return std::int32_t(p * 16384.0f);
}

void DriverCallbackSourceInterface::ComputePan(std::int32_t& left, std::int32_t& right) const
{
    float x = 0.0f;
    if (m_relative != 0) {
        const float len = Length(m_position);
        // x is the cosine between the source's direction and the listener's right: -1 is fully
        // left, 1 fully right. A source at distance zero has no direction and is centred.
        x = len == 0.0f ? 0.0f : m_position[0] / len;
    } else {
        const float d[3] = {m_position[0] - s_listener[0], m_position[1] - s_listener[1],
                            m_position[2] - s_listener[2]};
        const float* f = s_listener + 6;
        const float* u = s_listener + 9;
        // The cross product of front and up points to the listener's right. Neither vector needs
        // unit length, because the result is divided by its own length below.
        const float rv[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2],
                             f[0] * u[1] - f[1] * u[0]};
        const float ld = Length(d);
        const float lr = Length(rv);
        x = (ld == 0.0f || lr == 0.0f) ? 0.0f : Dot(d, rv) / (ld * lr);
    }
    // Positions or an orientation that are not numbers or infinite give no direction: such a
    // source is centred rather than turned into an out-of-range Q14 gain.
    if (std::isnan(x))
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    if (x < -1.0f)
        x = -1.0f;
    // Equal-power panning: the squares of the two gains add up to 1. In the centre both are about
    // 0.707, or 11585, and fully right gives 0 and 16384.
    const float r = std::sqrt((x + 1.0f) / 2.0f);
    float l2 = 1.0f - r * r;
    const float l = std::sqrt(l2 > 0.0f ? l2 : 0.0f);
    left = std::int32_t(l * 16384.0f);
    right = std::int32_t(r * 16384.0f);
}

void DriverCallbackSourceInterface::ComputeTargets(std::int32_t& left, std::int32_t& right) const
{
    // Only mono sources are placed in space. Stereo sources use their plain gain on both sides and
    // ignore cone, distance and pan.
    if (m_track.channels == 1) {
        const std::int32_t total =
            Mul14(ComputeConeGain(), Mul14(m_gain, ComputeDistanceGain()));
        std::int32_t l = 0, r = 0;
        ComputePan(l, r);
        left = Mul14(l, total);
        right = Mul14(r, total);
    } else {
        left = m_gain;
        right = m_gain;
    }
}

// ---------------------------------------------------------------------------------------------
// Source: the fill

int DriverCallbackSourceInterface::GetNbAvailableSamples(int n) const
{
    // Counts the whole frames queued from the read position, at most n, and stops at the first
    // free slot because slots are filled in order. An unusable ring or frame size gives -1.
    if (m_bufferCount < 1 || m_bytesPerFrame < 1)
        return -1;
    int sum = 0;
    for (int i = 0; i < m_bufferCount; ++i) {
        const DriverBuffer& b = m_ring[size_t((m_readIndex + i) % m_bufferCount)];
        if (b.free)
            return sum;
        sum += b.size / m_bytesPerFrame - b.position;
        if (sum >= n)
            return n;
    }
    return sum;
}

// The gain plan of one fill: a ramp over the first rampFrames frames, a hold, then a fade of
// fadeLength frames from fadeStart. BeginRamp sets it up and forGainRuns carries it out.
struct DriverCallbackSourceInterface::GainRamp
{
    int fadeStart = 0;
    int fadeLength = 0;
    int rampFrames = 0;
    std::int32_t targetLeft = 0;
    std::int32_t targetRight = 0;
    std::int32_t stepLeft = 0;
    std::int32_t stepRight = 0;
};

void DriverCallbackSourceInterface::BeginRamp(GainRamp& r, int n, int avail, std::int32_t targetL,
                                              std::int32_t targetR)
{
    // The data ends inside this fill, so its last frames fade out. With a ramp length of 132, 300
    // available frames start the fade at 168; with only 100, it starts at 0 and lasts 100.
    if (avail < n) {
        r.fadeStart = avail - m_rampLength;
        r.fadeLength = m_rampLength;
        if (r.fadeStart < 0) {
            r.fadeStart = 0;
            r.fadeLength = avail > 0 ? avail : 0;
        }
    } else {
        // A start beyond the last frame means the fade is never reached.
        r.fadeStart = n + 1;
        r.fadeLength = 0;
    }
    r.targetLeft = targetL;
    r.targetRight = targetR;
    // The ramp has to be over when the fade starts, so one that does not fit before it is cut to
    // end there.
    r.rampFrames = m_rampLength <= r.fadeStart ? (n < m_rampLength ? n : m_rampLength)
                                                 : r.fadeStart;
    // The very first fill starts right at the targets, as there is no earlier level to move from.
    if (!m_started) {
        m_started = true;
        m_currentLeft = targetL;
        m_currentRight = targetR;
        r.rampFrames = 0;
    } else if (r.rampFrames > 0) {
        // Integer division loses the remainder: 0 to 16384 over 132 frames gives 124 a frame, or
        // 16368 in total. Setting the last ramp frame to the target makes up the missing 16.
        r.stepLeft = (targetL - m_currentLeft) / r.rampFrames;
        r.stepRight = (targetR - m_currentRight) / r.rampFrames;
    }
}

void DriverCallbackSourceInterface::EndRamp(const GainRamp& r, std::int32_t targetL,
                                            std::int32_t targetR)
{
    // Later fills ramp from these targets, also when this fill ended in a fade.
    if (r.rampFrames > 0 || r.fadeLength > 0) {
        m_currentLeft = targetL;
        m_currentRight = targetR;
    }
}

// The gain schedule of one fill, as runs of frames: while the ramp runs (frames below
// rampFrames, before the fade) each frame first adds the step; its last frame lands exactly on
// the targets, whatever the division left over; then the gains hold; from fadeStart on each
// frame adds the fade step, computed at fadeStart from the gain reached. run(from, to,
// stepping) mixes frames [from, to) with the gains in curL/curR, adding the steps before each
// frame when stepping; the mixing loops then carry no per-frame decisions.
namespace {

template <class Ramp, class RunFn>
void forGainRuns(Ramp& r, std::int32_t& curL, std::int32_t& curR, int from, int to, RunFn run)
{
    int k = from;
    while (k < to) {
        if (k >= r.fadeStart) {
            // Earlier runs end exactly at fadeStart, so the step is computed once, from the gain
            // reached there. When a fade crosses into the next slot, the call begins past
            // fadeStart and reuses the step kept in r.
            if (k == r.fadeStart && r.fadeLength > 0) {
                r.stepLeft = -std::abs(curL / r.fadeLength);
                r.stepRight = -std::abs(curR / r.fadeLength);
            }
            run(k, to, true);
            return;
        }
        if (k >= r.rampFrames) {
            const int end = to < r.fadeStart ? to : r.fadeStart;
            run(k, end, false);
            k = end;
            continue;
        }
        // Leaves out the last ramp frame, which is set to the targets separately below.
        int end = r.rampFrames - 1;
        if (end > r.fadeStart)
            end = r.fadeStart;
        if (end > to)
            end = to;
        if (end > k) {
            run(k, end, true);
            k = end;
            continue;
        }
        // The ramp's last frame (k == rampFrames - 1, before the fade).
        curL = r.targetLeft;
        curR = r.targetRight;
        run(k, k + 1, false);
        ++k;
    }
}

// Adds a run of frames to the mix: sample(k, l, r) gives frame k's left and right sample (both
// the same for mono). Stereo sources take the left gain on both sides.
template <bool Stereo, class SampleFn>
void mixRun(std::int32_t* mix, int from, int to, bool stepping, std::int32_t& curL,
            std::int32_t& curR, std::int32_t stepL, std::int32_t stepR, SampleFn sample)
{
    // The gains are worked on in locals and written back at the end, so the next run carries on
    // from the level reached here, even in another slot.
    std::int32_t gl = curL, gr = curR;
    if (stepping) {
        for (int k = from; k < to; ++k) {
            gl += stepL;
            gr += stepR;
            std::int32_t l, r;
            sample(k, l, r);
            mix[2 * size_t(k)] += Mul14(l, gl);
            mix[2 * size_t(k) + 1] += Mul14(r, Stereo ? gl : gr);
        }
    } else {
        for (int k = from; k < to; ++k) {
            std::int32_t l, r;
            sample(k, l, r);
            mix[2 * size_t(k)] += Mul14(l, gl);
            mix[2 * size_t(k) + 1] += Mul14(r, Stereo ? gl : gr);
        }
    }
    curL = gl;
    curR = gr;
}

} // namespace

void DriverCallbackSourceInterface::FillDirect(std::int32_t* mix, int n, std::int32_t targetL,
                                               std::int32_t targetR)
{
    DriverBuffer& first = m_ring[size_t(m_readIndex)];
    // A fraction left by an earlier resampled fill cannot be used here, as this path reads whole
    // frames only, so it is rounded up to the next frame. This must come before the available
    // frames are counted.
    if (first.fraction != 0) {
        first.fraction = 0;
        first.position += 1;
    }
    const int avail = GetNbAvailableSamples(n);
    GainRamp r;
    BeginRamp(r, n, avail, targetL, targetR);
    const bool stereo = m_track.channels == 2;
    int k = 0;
    int remaining = n;
    while (remaining > 0) {
        DriverBuffer& b = m_ring[size_t(m_readIndex)];
        const int left = b.size / m_bytesPerFrame - b.position;
        // A slot with no frames left gives a take of 0 and is simply freed below.
        int take = left < remaining ? left : remaining;
        if (take < 0)
            take = 0;
        const std::uint8_t* src = b.data + size_t(b.position) * size_t(m_bytesPerFrame);
        // Frame k of this run reads the slot's frame k - first.
        const int first = k;
        auto runs = [&](int from, int to, bool stepping) {
            if (stereo)
                mixRun<true>(mix, from, to, stepping, m_currentLeft, m_currentRight, r.stepLeft,
                             r.stepRight, [src, first](int f, std::int32_t& l, std::int32_t& rr) {
                                 const std::uint8_t* s = src + 4 * size_t(f - first);
                                 l = ReadSample(s);
                                 rr = ReadSample(s + 2);
                             });
            else
                mixRun<false>(mix, from, to, stepping, m_currentLeft, m_currentRight, r.stepLeft,
                              r.stepRight, [src, first](int f, std::int32_t& l, std::int32_t& rr) {
                                  l = rr = ReadSample(src + 2 * size_t(f - first));
                              });
        };
        forGainRuns(r, m_currentLeft, m_currentRight, k, k + take, runs);
        k += take;
        AdvanceByteOffset(take * m_bytesPerFrame);
        remaining -= take;
        // A slot used up exactly is freed at once, even when the fill is complete, so NeedData can
        // ask for more straight away. If the next slot is free the data has ended, and the rest of
        // the mix gets nothing from this source.
        if (take >= left) {
            FreeSlot(m_readIndex);
            m_readIndex = (m_readIndex + 1) % m_bufferCount;
            if (m_ring[size_t(m_readIndex)].free)
                break;
        } else {
            b.position += take;
        }
    }
    EndRamp(r, targetL, targetR);
}

int DriverCallbackSourceInterface::GetWorkData(std::uint8_t* dst, int bytes, std::int64_t need)
{
    // Copies up to the requested bytes from the queue, but advances the read position only by
    // need, the Q14 distance this fill really moves. The request is larger than that, so the extra
    // look-ahead frames stay queued and are read again by the next fill.
    int copied = 0;
    if (m_ring[size_t(m_readIndex)].free)
        return 0;
    while (bytes > 0) {
        DriverBuffer& b = m_ring[size_t(m_readIndex)];
        const int frameCount = b.size / m_bytesPerFrame;
        const int offset = b.position * m_bytesPerFrame;
        const int held = b.size - offset;
        // Whole frames go to the position and the rest stays as fraction: a fraction of 8192 plus
        // a need of 40960 is 49152, exactly 3 frames.
        const std::int64_t consumed = std::int64_t(b.fraction) + need;
        if (held > bytes) {
            std::memcpy(dst + copied, b.data + offset, size_t(bytes));
            copied += bytes;
            b.position += std::int32_t(consumed >> 14);
            b.fraction = std::int32_t(consumed & 16383);
            break;
        }
        if (held > 0) {
            std::memcpy(dst + copied, b.data + offset, size_t(held));
            copied += held;
            bytes -= held;
        }
        b.position += std::int32_t(consumed >> 14);
        b.fraction = std::int32_t(consumed & 16383);
        const int next = (m_readIndex + 1) % m_bufferCount;
        if (b.position < frameCount) {
            // The consumption ends inside this slot; only the look-ahead reaches beyond it.
            if (m_ring[size_t(next)].free) {
                FreeSlot(m_readIndex);
                m_readIndex = next;
                break;
            }
            // Interpolation at the slot's end needs the frame after it, so one is borrowed from
            // the next slot without advancing that slot.
            if (bytes > 0) {
                const DriverBuffer& nb = m_ring[size_t(next)];
                int one = m_bytesPerFrame < bytes ? m_bytesPerFrame : bytes;
                if (one > nb.size)
                    one = nb.size;
                std::memcpy(dst + copied, nb.data, size_t(one));
                copied += one;
            }
            break;
        }
        // What was not covered by this slot is carried into the next: ending 3 frames past the end
        // with fraction 8192 leaves a need of 57344, or 3.5 frames.
        need = std::int64_t(b.fraction) + std::int64_t(b.position - frameCount) * 16384;
        FreeSlot(m_readIndex);
        m_readIndex = next;
        if (m_ring[size_t(m_readIndex)].free)
            break;
    }
    AdvanceByteOffset(copied);
    return copied;
}

void DriverCallbackSourceInterface::FillResampled(std::int32_t* mix, int n, std::int32_t targetL,
                                                  std::int32_t targetR)
{
    const std::int32_t step = m_effectiveStep;
    const std::int64_t need = std::int64_t(step) * n;
    // The starting fraction can push the last read one frame further, and interpolation reads one
    // more after it; counting from zero makes three. With step 24576 and 512 frames, need is 768
    // frames and 771 are fetched.
    const std::int64_t fetch64 = (need >> 14) + 3;
    // Four bytes is the largest frame mixed, so this keeps the byte counts within an int.
    if (fetch64 * 4 > 0x7FFFFFFF) {
        m_state = -1;
        return;
    }
    const int fetch = int(fetch64);
    typedef DriverCallbackInterface D;
    // One scratch buffer serves all sources, so its contents mean nothing beyond a single source's
    // fill.
    if (D::s_workBufferSize < fetch * 4) {
        AuvoFree(D::s_workBuffer);
        D::s_workBuffer = static_cast<std::uint8_t*>(AuvoAlloc(unsigned(fetch) * 4u));
        D::s_workBufferSize = D::s_workBuffer ? fetch * 4 : 0;
        if (!D::s_workBuffer) {
            m_state = -1;
            return;
        }
    }
    std::uint8_t* work = D::s_workBuffer;
    // Has to be read before GetWorkData, which stores the fraction for the next fill in the slot
    // or frees it.
    const std::int64_t startFraction = m_ring[size_t(m_readIndex)].fraction;
    const int wanted = fetch * m_bytesPerFrame;
    const int copied = GetWorkData(work, wanted, need);
    // The look-ahead past the data reads silence, never what an earlier fill left there.
    if (copied < wanted)
        std::memset(work + copied, 0, size_t(wanted - copied));

    // Output frames the copied data can supply: 100 source frames at step 24576 give 66. The cap
    // at n + 1 keeps the value within an int and still shows that there is enough.
    const std::int64_t avail64 = (std::int64_t(copied / m_bytesPerFrame) * Q14) / step;
    const int avail = avail64 > n + 1 ? n + 1 : int(avail64);
    // When data runs short, one frame less is produced: 65 in that example, the last of them
    // reading source frames 96 and 97 if the fraction starts at 0.
    const int produced = n <= avail ? n : avail - 1;
    GainRamp r;
    // The data ends within this fill when it supports fewer frames than asked; the fade is then
    // placed on the frames that are actually produced (avail - 1).
    BeginRamp(r, n, avail < n ? avail - 1 : avail, targetL, targetR);
    const bool stereo = m_track.channels == 2;
    // Frame k reads between work frames p >> 14 and the next, p = start + k * step (Q14).
    auto runs = [&](int from, int to, bool stepping) {
        if (stereo)
            mixRun<true>(mix, from, to, stepping, m_currentLeft, m_currentRight, r.stepLeft,
                         r.stepRight,
                         [work, startFraction, step](int k, std::int32_t& l, std::int32_t& rr) {
                             // Computed from k rather than accumulated, so the fill can be split
                             // into runs anywhere. Start 8192, step 24576 and k = 2 give 57344:
                             // work frame 3, halfway to frame 4.
                             const std::int64_t p = startFraction + std::int64_t(k) * step;
                             const std::int32_t f = std::int32_t(p & 16383);
                             const std::uint8_t* s = work + 4 * size_t(p >> 14);
                             const std::int32_t l0 = ReadSample(s), l1 = ReadSample(s + 4);
                             const std::int32_t r0 = ReadSample(s + 2), r1 = ReadSample(s + 6);
                             // Linear interpolation: halfway between 100 and 200 gives 150. The
                             // product stays below 2^30, so 32 bits are enough.
                             l = l0 + ((f * (l1 - l0)) >> 14);
                             rr = r0 + ((f * (r1 - r0)) >> 14);
                         });
        else
            mixRun<false>(mix, from, to, stepping, m_currentLeft, m_currentRight, r.stepLeft,
                          r.stepRight,
                          [work, startFraction, step](int k, std::int32_t& l, std::int32_t& rr) {
                              const std::int64_t p = startFraction + std::int64_t(k) * step;
                              const std::int32_t f = std::int32_t(p & 16383);
                              const std::uint8_t* s = work + 2 * size_t(p >> 14);
                              const std::int32_t s0 = ReadSample(s), s1 = ReadSample(s + 2);
                              l = rr = s0 + ((f * (s1 - s0)) >> 14);
                          });
    };
    forGainRuns(r, m_currentLeft, m_currentRight, 0, produced, runs);
    EndRamp(r, targetL, targetR);
}

void DriverCallbackSourceInterface::FillBuffer(std::int32_t* mix, int n)
{
    MutexLock guard(m_lock);
    // A source that is not playing or has nothing queued leaves the mix unchanged.
    if (m_state != 1 || m_ring.empty() || m_ring[size_t(m_readIndex)].free || n < 1)
        return;
    if (m_pitchCurrent != m_pitchTarget) {
        const std::int32_t diff = m_pitchTarget - m_pitchCurrent;
        // One glide step per fill. When less than a step remains, or the step is zero, the pitch
        // goes straight to the target and cannot overshoot it.
        if (std::abs(diff) >= std::abs(m_pitchStep) && m_pitchStep != 0)
            m_pitchCurrent += m_pitchStep;
        else
            m_pitchCurrent = m_pitchTarget;
    }
    // Stereo sources keep the 1.0 set by Init, as they have no place in space.
    if (m_track.channels == 1)
        m_dopplerPitch = ComputeDopplerPitch();
    // A base step of 8192 at pitch 2.0 without Doppler gives exactly 16384, so even a track of
    // another rate can take the direct path.
    m_effectiveStep = Mul14(m_dopplerPitch, Mul14(m_pitchCurrent, m_baseStep));
    // Very low pitches can round to zero, and FillResampled divides by the step.
    if (m_effectiveStep == 0)
        m_effectiveStep = 1;
    if (m_track.bits != 16 || m_track.channels < 1 || m_track.channels > 2)
        return;
    std::int32_t targetL = 0, targetR = 0;
    ComputeTargets(targetL, targetR);
    if (m_effectiveStep == Q14)
        FillDirect(mix, n, targetL, targetR);
    else
        FillResampled(mix, n, targetL, targetR);
}

void DriverCallbackSourceInterface::FreeDisposableData(int bytesWanted, int& freedBuffers,
                                                       int& freedBytes)
{
    // Takes back up to bytesWanted bytes from the newest end of the queue, while leaving what the
    // mixer will need soon. Reports slots freed whole and bytes removed.
    MutexLock guard(m_lock);
    freedBuffers = 0;
    freedBytes = 0;
    if (bytesWanted < 1 || m_bufferCount < 1 || m_bytesPerFrame < 1)
        return;
    const std::int64_t step = m_effectiveStep;
    // Source frames one callback period uses, with one added at each stage to make up for rounding
    // down. A period of 328 at 48000 Hz and step 16384 gives 964.
    const std::int64_t frames =
        (((((std::int64_t(s_callbackPeriod) * s_driverSampleRate + s_driverSampleRate) >> 14) *
           step) + step) >> 14);
    // Three periods plus three frames: 11580 bytes for 964 frames of 4 bytes.
    const std::int64_t reserve = 3 * m_bytesPerFrame * frames + 3 * m_bytesPerFrame;

    // The boundary: the slot in which the reserve that the mixer still needs ends.
    int boundary = -1;
    std::int64_t keep = 0;
    std::int64_t sum = 0;
    for (int i = 0; i < m_bufferCount; ++i) {
        const int idx = (m_readIndex + i) % m_bufferCount;
        const DriverBuffer& b = m_ring[size_t(idx)];
        if (b.free)
            break;
        const std::int64_t unconsumed = b.size - std::int64_t(b.position) * m_bytesPerFrame;
        if (sum + unconsumed > reserve) {
            boundary = idx;
            // Measured from the start of the slot, like b.size, so the part already played counts
            // too: 400 bytes played and 11580 in reserve keep 11980.
            keep = std::int64_t(b.position) * m_bytesPerFrame + (reserve - sum);
            break;
        }
        sum += unconsumed;
    }
    // Everything queued lies within the reserve: nothing can be taken back.
    if (boundary < 0)
        return;

    std::int64_t taken = 0;
    for (int i = 1; i <= m_bufferCount; ++i) {
        // Goes backwards from the most recently filled slot. Adding the count keeps the index from
        // going negative: with 3 slots and write index 0, the first one visited is 2.
        const int idx = ((m_writeIndex - i) % m_bufferCount + m_bufferCount) % m_bufferCount;
        DriverBuffer& b = m_ring[size_t(idx)];
        if (b.free)
            continue;
        const std::int64_t unconsumed = b.size - std::int64_t(b.position) * m_bytesPerFrame;
        // Slots newer than the boundary lie wholly outside the reserve and can be freed entirely.
        if (idx != boundary) {
            if (taken + unconsumed >= bytesWanted) {
                const std::int64_t cut = bytesWanted - taken;
                b.size -= std::int32_t(cut);
                freedBytes += int(cut);
                // The shortened slot stays queued, so the next upload has to go right behind it to
                // keep the sound in order.
                m_writeIndex = (idx + 1) % m_bufferCount;
                return;
            }
            freedBuffers += 1;
            freedBytes += b.size;
            taken += unconsumed;
            FreeSlot(idx);
            continue;
        }
        std::int64_t newSize = b.size - (bytesWanted - taken);
        // The boundary slot is never cut into the reserve, so fewer bytes than asked for may be
        // freed.
        if (newSize < keep)
            newSize = keep;
        if (newSize > b.size)
            newSize = b.size;
        freedBytes += int(b.size - newSize);
        b.size = std::int32_t(newSize);
        if (newSize == 0) {
            FreeSlot(idx);
            freedBuffers += 1;
            // The emptied slot is itself the next one to fill; moving past it would leave a free
            // slot in the queue, where the fills would stop.
            m_writeIndex = idx;
        } else {
            m_writeIndex = (idx + 1) % m_bufferCount;
        }
        return;
    }
}

} // namespace auvo
