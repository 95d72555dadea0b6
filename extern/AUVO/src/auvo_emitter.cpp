/*
 * Carries one sound from its decoder cursor to its driver source. Requests such as Play, Stop or
 * SetGain only record a wish under the emitter's lock: a target state, a ramp or a flag. Update
 * does the work: it finishes a pending load or reset, pushes changed parameters and the faded gain
 * and pitch to the source, decodes and uploads at most one buffer, and last moves the source
 * toward m_target. m_state follows what the source reports (0 ready, 1 playing, 2 paused, 3
 * stopped, -1 unusable), and m_target uses the same numbers.
 */
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/AuvoAlloc.h"
#include "extern/AUVO/src/auvo_data.h"
#include "extern/AUVO/src/auvo_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace auvo {

float Fader::Value() const
{
    // A zero or negative duration gives the target at once. Otherwise the value moves in a
    // straight line: from 0.2 to 1.0 over 2 s, after 0.5 s it is 0.2 + 0.5 * 0.8 / 2 = 0.4.
    if (elapsed >= duration)
        return target;
    if (duration > 0.0f)
        return start + elapsed * (target - start) / duration;
    return start;
}

void Fader::Advance(float dt)
{
    // done comes one call after the end is reached. With a duration of 0.5 and steps of 0.25, the
    // second call reaches the target and the third sets done, so the final gain has gone to the
    // source before ActOnTarget pauses or stops it. A zero duration is done on the first call.
    if (elapsed < duration)
        elapsed += dt;
    else
        done = 1;
}

float Fader::Duration(float time)
{
    // Fade times come from scripts and data: one that is not a number or infinite would hold
    // the value at its start for ever (a sound that never fades in, a stop that never ends).
    return std::isfinite(time) ? time : 0.0f;
}

void Fader::Retarget(float value, float time)
{
    // Must come first: Value reads the fields overwritten below. Starting from the value reached
    // keeps a ramp that is interrupted from jumping.
    start = Value();
    target = value;
    elapsed = 0.0f;
    duration = Duration(time);
    done = 0;
}

void Fader::Reset()
{
    // Leaves a finished fade with value 1, so a pause or stop waiting on done goes ahead in the
    // next Update.
    start = 0.0f;
    target = 1.0f;
    elapsed = 0.0f;
    duration = 0.0f;
    done = 1;
}

// ---------------------------------------------------------------------------------------------
// Construction

namespace {
// The bytes of one pass of the sound. A sample count from a file times up to 256 bits per frame
// does not fit 32 bits: counted in 64, and held at the largest byte offset a source reports.
std::int32_t TotalBytes(const TrackParams& t)
{
    const long long bytes = (long long)t.samples * t.channels * t.bits / 8;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : std::int32_t(bytes);
}
} // namespace

EmitterObj::EmitterObj(long long id, unsigned int stampIndex, int priority, int bankId,
                       int bufferSize, DriverSourceInterface* source,
                       DecoderCursorInterface* cursor, DataObj* data)
    : Handlable(id, stampIndex), m_bankId(bankId), m_bufferSize(bufferSize), m_source(source),
      m_cursor(cursor), m_data(data)
{
    m_priority.store(priority);
    m_decoderType = (data && data->GetDecoder()) ? data->GetDecoder()->GetType() : 0;
    if (data)
        m_group = data->GetGroup();
    // An emitter without a cursor or source gets no ring and no default parameters; it is only
    // marked, and ShouldDie then reports it.
    if (!cursor || !source) {
        m_needsToDie = 1;
        return;
    }
    const TrackParams& t = cursor->GetTrackParams();
    m_bytesPerSecond = t.rate * t.channels * t.bits / 8;
    m_totalBytes = TotalBytes(t);
    if (!MakeRing(source->AllowBufferReference(), cursor->AllowBufferReference()))
        m_needsToDie = 1;
    SetDefaultParameters();
}

// Makes an emitter whose data may still be loading. It has no cursor and no ring yet; m_notReady
// makes the first Update build them through LoadAsync, which also works out the byte counts again
// from the cursor's track.
EmitterObj::EmitterObj(long long id, unsigned int stampIndex, int priority, int bankId,
                       DriverSourceInterface* source, DataObj* data)
    : Handlable(id, stampIndex), m_notReady(1), m_bankId(bankId), m_source(source), m_data(data)
{
    m_priority.store(priority);
    m_decoderType = (data && data->GetDecoder()) ? data->GetDecoder()->GetType() : 0;
    if (data) {
        m_group = data->GetGroup();
        const TrackParams& t = data->GetTrackParams();
        m_bytesPerSecond = t.rate * t.channels * t.bits / 8;
        m_totalBytes = TotalBytes(t);
    }
    SetDefaultParameters();
}

// Frees neither the ring nor the dsp strings; CleanUp has to run before destruction.
EmitterObj::~EmitterObj() = default;

bool EmitterObj::MakeRing(bool sourceAllows, bool cursorAllows)
{
    // Sets up the memory that decoded audio goes into. A lending cursor needs one null entry,
    // because its data stays in its own memory; a source that keeps no references gets by with one
    // buffer. m_bufferSize must be set before the call.
    m_buffers.clear();
    m_currentBuffer = 0;
    if (!sourceAllows) {
        if (cursorAllows) {
            m_buffers.push_back(nullptr);
            return true;
        }
        void* b = AuvoAlloc(unsigned(m_bufferSize));
        if (!b) {
            LogWarning(3, "Could not allocate all emitter internal buffer (%d/%d)\n",
                       0, 1);
            return false;
        }
        m_buffers.push_back(b);
        return true;
    }
    if (cursorAllows) {
        m_buffers.push_back(nullptr);
        return true;
    }
    // The source keeps references to what was uploaded, so the ring has one buffer more than the
    // source has slots: with 3 slots, the fourth buffer can be filled while the last three are
    // still referenced.
    const int n = m_source->GetBufferCount() + 1;
    for (int i = 0; i < n; ++i) {
        void* b = AuvoAlloc(unsigned(m_bufferSize));
        if (!b) {
            LogWarning(3, "Could not allocate all emitter internal buffer (%d/%d)\n",
                       i, 4);
            break;
        }
        m_buffers.push_back(b);
    }
    return !m_buffers.empty();
}

bool EmitterObj::LoadAsync()
{
    // A load failure is final: state -1 keeps Update from trying again, and the die mark lets the
    // owner remove the emitter.
    auto fail = [this]() {
        m_state = -1;
        m_needsToDie = 1;
        return false;
    };
    if (!m_data || !m_data->IsReady() || !m_data->GetStream() || !m_data->GetDecoder() ||
        !m_source)
        return fail();
    StreamInterface* stream = m_data->GetStream();
    StreamCursorInterface* sc = stream->CreateNewCursor();
    if (!sc)
        return fail();
    DecoderCursorInterface* dc = m_data->GetDecoder()->CreateNewCursor(sc);
    if (!dc) {
        stream->DestroyCursor(sc);
        return fail();
    }
    const TrackParams& t = dc->GetTrackParams();
    if (!IsPlayableTrack(t)) {
        // The decoder cursor was made on top of the stream cursor, so it is destroyed first.
        m_data->GetDecoder()->DestroyCursor(dc);
        stream->DestroyCursor(sc);
        return fail();
    }
    const int frameBytes = t.channels * t.bits / 8;
    const bool sourceAllows = m_source->AllowBufferReference();
    const bool cursorAllows = dc->AllowBufferReference();
    long long size;
    if (sourceAllows && cursorAllows) {
        size = (long long)t.bits * t.samples / 8;
    } else {
        // A quarter of a second, cut to whole frames so that no frame is split between two
        // buffers. Mono 16-bit at 22050 Hz gives 22050 * 2 / 4 = 11025 bytes, cut to 11024.
        size = (long long)t.rate * frameBytes / 4;
        if (frameBytes > 0)
            size -= size % frameBytes;
    }
    if (size < 1 || size > 0x7FFFFFFF) {
        m_data->GetDecoder()->DestroyCursor(dc);
        stream->DestroyCursor(sc);
        return fail();
    }
    // From here the emitter holds the cursor, so a failure to make the ring no longer destroys it
    // on the spot.
    m_cursor = dc;
    m_bufferSize = int(size);
    if (!MakeRing(sourceAllows, cursorAllows))
        return fail();
    m_bytesPerSecond = t.rate * frameBytes;
    m_totalBytes = TotalBytes(t);
    return true;
}

void EmitterObj::CleanUp()
{
    MutexLock guard(m_lock);
    // Memory lent by a cursor is not the emitter's to free. The test asks the cursor itself, so
    // CleanUp has to run while the cursor still exists.
    if (!m_cursor || !m_cursor->AllowBufferReference()) {
        for (void* b : m_buffers)
            AuvoFree(b);
    }
    m_buffers.clear();
    AuvoFree(m_dsp);
    m_dsp = nullptr;
    AuvoFree(m_pendingDsp);
    m_pendingDsp = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Requests

void EmitterObj::Play(float fadeIn)
{
    MutexLock guard(m_lock);
    // A paused or pausing sound fades up from the level it has reached; otherwise the fade starts
    // from silence, even if the sound is already playing.
    if (m_target == 2) {
        m_fade.Retarget(1.0f, fadeIn);
    } else {
        m_fade.start = 0.0f;
        m_fade.target = 1.0f;
        m_fade.elapsed = 0.0f;
        m_fade.duration = Fader::Duration(fadeIn);
        m_fade.done = 0;
    }
    m_target = 1;
}

void EmitterObj::Stop(float fadeOut)
{
    MutexLock guard(m_lock);
    if (m_state == 1) {
        if (m_target == 3) {
            // A second stop can only shorten the fade. With 1.5 s left, Stop(1) takes over from
            // the current level and Stop(3) is ignored.
            if (fadeOut < m_fade.duration - m_fade.elapsed)
                m_fade.Retarget(0.0f, fadeOut);
        } else {
            m_target = 3;
            m_fade.Retarget(0.0f, fadeOut);
        }
    } else {
        // Nothing is audible, so there is nothing to fade: the finished fade lets the next Update
        // act on the target.
        m_target = 3;
        m_fade.Reset();
    }
}

void EmitterObj::Pause(float fadeOut)
{
    MutexLock guard(m_lock);
    if (m_target == 2 || m_target == 3) {
        // The target is left alone, so pausing a sound that is stopping may hasten the stop but
        // does not turn it into a pause.
        if (fadeOut < m_fade.duration - m_fade.elapsed)
            m_fade.Retarget(0.0f, fadeOut);
    } else if (m_target == 1) {
        m_target = 2;
        if (m_state == 1)
            m_fade.Retarget(0.0f, fadeOut);
        else
            m_fade.Reset();
    }
}

void EmitterObj::Resume(float fadeIn)
{
    MutexLock guard(m_lock);
    // The second half covers a source that is still paused after the target has moved on. A stop
    // that was asked for is not undone.
    if (m_target == 2 || (m_state == 2 && m_target != 3)) {
        m_target = 1;
        m_fade.Retarget(1.0f, fadeIn);
    }
}

void EmitterObj::SetGain(float gain, float time)
{
    // Gains come from scripts and data. The source plays at most full volume and nothing
    // below silence; a gain that is not a number (or infinite, or huge) would otherwise carry
    // into every later ramp, which starts from the value reached.
    if (!(gain >= 0.0f))
        gain = 0.0f;
    else if (gain > 1.0f)
        gain = 1.0f;
    MutexLock guard(m_lock);
    m_requestedGain = gain;
    m_gainRamp.Retarget(gain, time);
}

void EmitterObj::SetPitch(float pitch, float time)
{
    MutexLock guard(m_lock);
    // GetPitch reports the requested pitch until the next Update, which puts the ramp's current
    // value here.
    m_pitch = pitch;
    m_pitchRamp.Retarget(pitch, time);
}

void EmitterObj::SetLoop(bool loop)
{
    MutexLock guard(m_lock);
    // Update passes the change on to the cursor, so GetLoop still gives the old value until then.
    m_requestedLoop = loop ? 1 : 0;
}

void EmitterObj::Reset()
{
    MutexLock guard(m_lock);
    m_resetRequested = 1;
}

void EmitterObj::SetState(int target)
{
    MutexLock guard(m_lock);
    // Sets the target without touching the fade; a pause or stop set this way still waits in
    // ActOnTarget until the running fade is done.
    m_target = target;
}

void EmitterObj::SetGroup(int group)
{
    MutexLock guard(m_lock);
    m_group = group;
}

void EmitterObj::SetUserData(const EmitterHandleUserData& data)
{
    MutexLock guard(m_lock);
    m_userData = data;
}

void EmitterObj::SetAutoKillAfterDone(bool on)
{
    MutexLock guard(m_lock);
    m_autoKill = on ? 1 : 0;
}

void EmitterObj::NeedToDie()
{
    MutexLock guard(m_lock);
    m_needsToDie = 1;
}

void EmitterObj::SetPlayCursor(float seconds)
{
    MutexLock guard(m_lock);
    if (!m_source || !m_cursor || m_cursor->GetTrackParams().samples <= 0 || m_decoderType == 4)
        return;
    const TrackParams& t = m_cursor->GetTrackParams();
    const float s = seconds > 0.0f ? seconds : 0.0f;
    float frames = float(t.rate) * s;
    // 4294967040 is the largest float below 2^32; converting a larger one to unsigned would be
    // undefined. A time that is not a number has already become 0 above.
    if (frames > 4294967040.0f)
        frames = 4294967040.0f;
    const unsigned sample = unsigned(frames);
    // A time far past the sound's end gives an offset past 32 bits; readers take it modulo one
    // pass of the sound, so it is kept by whole passes instead of cut to its low 32 bits.
    long long offset = (long long)t.channels * (t.bits / 8) * sample;
    if (offset > 0x7FFFFFFF)
        offset %= m_totalBytes > 0 ? m_totalBytes : 0x80000000LL;
    // The source's byte offset and the cursor must name the same place, or GetPlayCursor would
    // disagree with what is heard. At 1.5 s of 44100 Hz stereo 16-bit audio that is sample 66150
    // and byte 264600.
    m_source->Reset();
    m_source->SetByteOffset(int(offset));
    m_cursor->Seek(sample);
    if (m_target == 2)
        m_target = 3;
}

void EmitterObj::SetDSPParameter(int index, void* value)
{
    MutexLock guard(m_lock);
    if (index != 0) {
        LogWarning(4, "Emitter dsp parameter %d doesn't exist\n", index);
        return;
    }
    const char* text = static_cast<const char*>(value);
    if (!text || !*text)
        return;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(AuvoAlloc(unsigned(n + 1)));
    if (!copy)
        return;
    // The emitter keeps its own copy, so the caller's text need not outlive the call. A string
    // still pending is dropped, so of several calls between two updates the last one wins.
    std::memcpy(copy, text, n + 1);
    AuvoFree(m_pendingDsp);
    m_pendingDsp = copy;
}

bool EmitterObj::FitsMusicStateName(const char* name)
{
    // One byte is kept for the terminator, which is what allows the plain strcpy in
    // SetInteractiveMusicStateChange. Null does not fit.
    return name && std::strlen(name) <= sizeof(m_musicState) - 1;
}

bool EmitterObj::IsMusicStateChangePending()
{
    MutexLock guard(m_lock);
    return m_musicChangePending != 0;
}

bool EmitterObj::SetInteractiveMusicStateChange(const char* name)
{
    MutexLock guard(m_lock);
    // The name comes from scripts: one that does not fit the field is refused, not cut, so
    // that a wrong state is never asked for.
    if (!FitsMusicStateName(name)) {
        LogWarning(4, "Interactive music state name too long : %.40s\n",
                   name ? name : "");
        return false;
    }
    std::strcpy(m_musicState, name);
    // ProcessNativeData picks this up, which happens only for decoder type 4. A further change
    // before that overwrites the name.
    m_musicChangePending = 1;
    return true;
}

void EmitterObj::RegisterStateChangedCallback(EmitterStateCallback callback, void* user)
{
    MutexLock guard(m_lock);
    m_callback = callback;
    m_callbackUser = user;
}

void EmitterObj::UnregisterStateChangedCallback()
{
    MutexLock guard(m_lock);
    m_callback = nullptr;
    m_callbackUser = nullptr;
}

void EmitterObj::SetDefaultParameters()
{
    // Each setter also marks its value dirty, so the first Update3D sends the whole set to the
    // source. This matters because the source starts with other values, such as a reference
    // distance of 1 instead of 100.
    Set3DParameteri(0, 0);
    Set3DParameterf(1, 3.4028235e38f);
    Set3DParameterf(2, 100.0f);
    Set3DParameterf(3, 1.0f);
    Set3DParameterf(4, 360.0f);
    Set3DParameterf(5, 360.0f);
    Set3DParameterf(6, 0.0f);
    Set3DParameter3f(8, 0, 0, 0);
    Set3DParameter3f(9, 0, 0, 0);
    Set3DParameter3f(10, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// 3D parameters: 0 takes an int, 1 to 7 a float, 8 to 10 three floats.

namespace {
bool CheckIndex(int index)
{
    if (index < 0 || index > 10) {
        LogWarning(4, "Emitter parameter %d doesn't exist\n", index);
        return false;
    }
    return true;
}
} // namespace

void EmitterObj::Set3DParameteri(int index, int value)
{
    MutexLock guard(m_lock);
    if (!CheckIndex(index))
        return;
    if (index != 0) {
        LogWarning(4, "Emitter parameter %d doesn't take an int as value\n", index);
        return;
    }
    m_relative = value;
    m_dirty[0] = 1;
}

void EmitterObj::Set3DParameterf(int index, float value)
{
    MutexLock guard(m_lock);
    if (!CheckIndex(index))
        return;
    // Index 7 is accepted and can be read back, but Update3D does not send it to the source.
    if (index < 1 || index > 7) {
        LogWarning(4, "Emitter parameter %d doesn't take an f32 as value\n", index);
        return;
    }
    m_params[index] = value;
    m_dirty[index] = 1;
}

void EmitterObj::Set3DParameter3f(int index, float x, float y, float z)
{
    MutexLock guard(m_lock);
    if (!CheckIndex(index))
        return;
    float* v = index == 8 ? m_position : index == 9 ? m_velocity : index == 10 ? m_direction
                                                                               : nullptr;
    if (!v) {
        LogWarning(4, "Emitter parameter %d doesn't take 3 floats as value\n", index);
        return;
    }
    v[0] = x;
    v[1] = y;
    v[2] = z;
    m_dirty[index] = 1;
}

void EmitterObj::Set3DParameterfv(int index, const AuvoVector3f& value)
{
    // Negative indices and those above 10 fall through to Set3DParameter3f, whose own check
    // refuses them. That call also takes the lock.
    if (index >= 0 && index < 8) {
        LogWarning(4, "Emitter parameter %d doesn't take a AuvoVector3f as value\n",
                   index);
        return;
    }
    Set3DParameter3f(index, value.x, value.y, value.z);
}

void EmitterObj::Get3DParameteri(int index, int& value)
{
    MutexLock guard(m_lock);
    // On a refused index the caller's variable keeps its old value, so it should be set before the
    // call; the other getters behave the same way.
    if (!CheckIndex(index))
        return;
    if (index != 0) {
        LogWarning(4, "Emitter parameter %d doesn't take an int as value\n", index);
        return;
    }
    value = m_relative;
}

void EmitterObj::Get3DParameterf(int index, float& value)
{
    MutexLock guard(m_lock);
    if (!CheckIndex(index))
        return;
    if (index < 1 || index > 7) {
        LogWarning(4, "Emitter parameter %d doesn't take an f32 as value\n", index);
        return;
    }
    value = m_params[index];
}

void EmitterObj::Get3DParameter3f(int index, float& x, float& y, float& z)
{
    MutexLock guard(m_lock);
    if (!CheckIndex(index))
        return;
    const float* v = index == 8 ? m_position : index == 9 ? m_velocity
                                             : index == 10 ? m_direction : nullptr;
    if (!v) {
        LogWarning(4, "Emitter parameter %d doesn't take 3 floats as value\n", index);
        return;
    }
    x = v[0];
    y = v[1];
    z = v[2];
}

void EmitterObj::Get3DParameterfv(int index, AuvoVector3f& value)
{
    if (index >= 0 && index < 8) {
        LogWarning(4, "Emitter parameter %d doesn't take a AuvoVector3f as value\n",
                   index);
        return;
    }
    Get3DParameter3f(index, value.x, value.y, value.z);
}

// ---------------------------------------------------------------------------------------------
// Queries

int EmitterObj::GetState()
{
    MutexLock guard(m_lock);
    return m_state;
}

int EmitterObj::GetTarget()
{
    MutexLock guard(m_lock);
    return m_target;
}

float EmitterObj::GetGain()
{
    MutexLock guard(m_lock);
    // The product of modifier, fade and gain ramp from the last Update, not the gain asked for in
    // SetGain.
    return m_effectiveGain;
}

float EmitterObj::GetPitch()
{
    MutexLock guard(m_lock);
    return m_pitch;
}

bool EmitterObj::GetLoop()
{
    MutexLock guard(m_lock);
    return m_loop != 0;
}

int EmitterObj::GetGroup()
{
    MutexLock guard(m_lock);
    return m_group;
}

EmitterHandleUserData EmitterObj::GetUserData()
{
    MutexLock guard(m_lock);
    return m_userData;
}

bool EmitterObj::IsGroup(unsigned int mask)
{
    MutexLock guard(m_lock);
    // The range test comes before the shift, since shifting by a negative count or by 32 and more
    // is undefined. Group 3 matches any mask with 0x8 set.
    return m_group >= 0 && m_group < 32 && (mask & (1u << m_group)) != 0;
}

bool EmitterObj::IsReady()
{
    MutexLock guard(m_lock);
    return m_notReady == 0;
}

bool EmitterObj::IsPlaying()
{
    MutexLock guard(m_lock);
    // True right after Play, before an Update has started the source, and also while a stop or
    // pause is still fading out.
    return m_state == 1 || m_target == 1;
}

bool EmitterObj::IsDoneLocked() const
{
    // Done means that state and target agree on stopped, or that nothing was ever asked of a ready
    // sound. After Play the target is 1, so a sound waiting to start is not done.
    return (m_state == 3 && m_target == 3) || (m_state == 0 && m_target == 0);
}

bool EmitterObj::IsDone()
{
    MutexLock guard(m_lock);
    return IsDoneLocked();
}

bool EmitterObj::ShouldDieLocked() const
{
    // An unreferenced emitter lives on until its sound is done; a failure or a die mark ends it
    // whatever the reference count.
    return m_state == -1 || m_needsToDie != 0 || (m_refCount == 0 && IsDoneLocked());
}

bool EmitterObj::ShouldDie()
{
    MutexLock guard(m_lock);
    return ShouldDieLocked();
}

bool EmitterObj::IsAlive()
{
    MutexLock guard(m_lock);
    return !ShouldDieLocked();
}

int EmitterObj::GetStatus()
{
    MutexLock guard(m_lock);
    switch (m_state) {
    case 1:
        // While a fade runs, 0x11 reports one toward playing and 0x21 one toward pause or stop.
        if (m_fade.done)
            return 1;
        return m_target == 1 ? 0x11 : (m_target == 2 || m_target == 3) ? 0x21 : 1;
    case 2: return 2;
    case 0:
    case 3: return 4;
    default: return 0;
    }
}

float EmitterObj::GetPlayCursor()
{
    MutexLock guard(m_lock);
    if (m_totalBytes < 1 || !m_source || m_bytesPerSecond == 0)
        return 0.0f;
    // The offset may run past one pass of the sound, hence the modulo. For 2 s at 176400 bytes per
    // second, one pass is 352800 bytes; offset 441000 becomes 88200, which is 0.5 s.
    return float(m_source->GetByteOffset() % m_totalBytes) / float(m_bytesPerSecond);
}

bool EmitterObj::NeedToSendStateChangedCallback(EmitterStateCallback& callback, void*& user,
                                                EmitterExternState& state)
{
    MutexLock guard(m_lock);
    // With no callback registered the flag stays set, so one registered later still hears of the
    // change.
    if (!m_stateChanged || !m_callback)
        return false;
    callback = m_callback;
    user = m_callbackUser;
    switch (m_state) {
    case 0:
    case 3: state = AUVO_EMITTER_EXTERN_STOPPED; break;
    case 1: state = AUVO_EMITTER_EXTERN_PLAYING; break;
    case 2: state = AUVO_EMITTER_EXTERN_PAUSED; break;
    default: state = AUVO_EMITTER_EXTERN_NONE; break;
    }
    // Several changes between two calls become one notice with the latest state. The callback is
    // handed out, not called here, so the emitter's lock is not held by this method when it runs.
    m_stateChanged = 0;
    return true;
}

void EmitterObj::PrintDebug()
{
    static const char* const frame =
        "  ###############################################################################";
    {
        MutexLock guard(m_lock);
        LogWarning(1, "%s\n", frame);
        LogWarning(1, "%s\n",
                   "  ##############################      Emitter      ##############################");
        LogWarning(1, "%s\n", frame);
        LogWarning(1, "%s\n", "  #");
        LogWarning(1, "  #    Emitter Id : %lld\n", m_id);
        LogWarning(1, "%s\n", "  #");
        LogWarning(1, "  #    State : %d\n", m_state);
        LogWarning(1, "  #    Looping : %d\n", int(m_loop));
        LogWarning(1, "  #    GroupId : %d\n", m_group);
        LogWarning(1, "  #    Reference count : %d\n", m_refCount);
        LogWarning(1, "%s\n", "  #");
        LogWarning(1, "%s\n", frame);
    }
    if (m_source)
        m_source->PrintDebug();
}

// ---------------------------------------------------------------------------------------------
// The update

void EmitterObj::Update3D()
{
    // The caller holds the emitter's lock. Sending only dirty values keeps unchanged ones from
    // being set again each update.
    static const int order[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};
    for (int index : order) {
        if (!m_dirty[index])
            continue;
        void* value = index == 0    ? static_cast<void*>(&m_relative)
                      : index == 8  ? static_cast<void*>(m_position)
                      : index == 9  ? static_cast<void*>(m_velocity)
                      : index == 10 ? static_cast<void*>(m_direction)
                                    : static_cast<void*>(&m_params[index]);
        m_source->Set3DParameter(index, value);
        m_dirty[index] = 0;
    }
}

void EmitterObj::UpdateDSP(float dt)
{
    // The string handed to the source is kept in m_dsp until another one replaces it.
    if (m_pendingDsp) {
        AuvoFree(m_dsp);
        m_dsp = m_pendingDsp;
        m_pendingDsp = nullptr;
        if (m_source)
            m_source->SetDSPParameter(0, m_dsp);
    }
    if (m_source)
        m_source->Update(dt);
}

void EmitterObj::UploadCurrent(void* data, int bytes)
{
    m_source->UploadData(data, bytes);
    // Moves on so that the buffer just lent to the source is the last one to be written again. A
    // ring of one entry stays at 0.
    m_currentBuffer = (m_currentBuffer + 1) % int(m_buffers.size());
}

void EmitterObj::ProcessNonNativeData()
{
    if (!m_source->NeedData() || !m_cursor->HasData() || m_buffers.empty())
        return;
    void* entry = m_buffers[size_t(m_currentBuffer)];
    if (!entry && !m_cursor->AllowBufferReference()) {
        // A null entry is valid only with a lending cursor. Target -1 makes ActOnTarget mark the
        // emitter as failed in this same update.
        m_target = -1;
        return;
    }
    // A lending cursor points the local copy at its own memory; the ring entry stays null.
    const int n = m_cursor->DecodeRef(entry, m_bufferSize);
    // Nothing decoded means nothing to upload and the same ring entry is used next time.
    if (n <= 0)
        return;
    UploadCurrent(entry, n);
}

void EmitterObj::ProcessNativeData()
{
    if (m_buffers.empty())
        return;
    bool feed = false;
    if (!m_musicChangePending) {
        feed = m_source->NeedData();
    } else if (m_atStart) {
        // Nothing of this run has been heard yet, so cursor, source and ring all start over with
        // the new state.
        m_cursor->Reset();
        AuvoEngineInternal::PassMusicState(m_cursor, m_musicState);
        m_source->Reset();
        m_currentBuffer = 0;
        m_musicChangePending = 0;
        feed = m_source->NeedData();
    } else {
        int freedBuffers = 0, freedBytes = 0;
        // Takes back queued audio that the source can still give up, bounded by how far the cursor
        // can rewind, so that the change need not wait until the whole queue has played.
        m_source->FreeDisposableData(m_cursor->GetRewindLimit(), freedBuffers, freedBytes);
        m_musicChangePending = 0;
        if (freedBytes > 0) {
            const int count = int(m_buffers.size());
            // The ring steps back by as many buffers as were freed, matching the rewind of the
            // cursor below. With 4 buffers, index 1 and 2 freed, 1 - 2 = -1 wraps to 3.
            m_currentBuffer -= freedBuffers % count;
            if (m_currentBuffer < 0)
                m_currentBuffer += count;
            m_cursor->Rewind(freedBytes);
            void* entry = m_buffers[size_t(m_currentBuffer)];
            if (entry && m_source->NeedData()) {
                const int n = m_cursor->Decode(entry, m_bufferSize);
                if (n > 0)
                    UploadCurrent(entry, n);
            }
            return;
        }
        feed = m_source->NeedData();
    }
    if (!feed || !m_cursor->HasData())
        return;
    void* entry = m_buffers[size_t(m_currentBuffer)];
    if (!entry) {
        m_target = -1;
        return;
    }
    const int n = m_cursor->DecodeRef(entry, m_bufferSize);
    if (n > 0)
        UploadCurrent(entry, n);
}

void EmitterObj::ActOnTarget()
{
    if (m_target == m_state)
        return;
    switch (m_target) {
    // Target 0 stands for no request, so the target simply follows the state.
    case 0: m_target = m_state; break;
    case 1:
        m_atStart = 0;
        m_source->Play();
        // The state is read back, not assumed: if the source does not report playing, target and
        // state still differ and the next Update calls Play again.
        m_state = m_source->GetState();
        break;
    case 2:
        if (m_fade.done) {
            // Waits for the end of the fade, then silences the source, so that a later resume
            // starts from zero gain.
            m_source->SetGain(0.0f);
            m_source->Pause();
            m_state = m_source->GetState();
        }
        break;
    case 3:
        if (m_state == 0) {
            // The source never started, so there is nothing to stop and the request falls back to
            // ready.
            m_target = 0;
        } else if (m_fade.done) {
            m_source->Stop();
            m_state = m_source->GetState();
            // A source may report ready after Stop. The emitter counts that as stopped, so state
            // and target both read 3 and IsDone holds.
            if (m_state == 0)
                m_state = 3;
            // The next Update rewinds the cursor, so a later Play begins at the start, and a music
            // state change that arrives meanwhile takes the restart path in ProcessNativeData.
            m_atStart = 1;
            m_resetRequested = 1;
        }
        break;
    default:
        m_state = -1;
        m_target = -1;
        break;
    }
}

void EmitterObj::Update(float dt)
{
    MutexLock guard(m_lock);
    const int previous = m_state;
    // LoadAsync fails for good if the data is not ready yet, so an emitter made early must not be
    // updated before its data has loaded.
    if (m_notReady && m_state != -1) {
        if (!LoadAsync())
            return;
        m_notReady = 0;
    }
    if (!m_source || !m_cursor) {
        m_state = -1;
        return;
    }
    if (m_resetRequested) {
        m_resetRequested = 0;
        m_cursor->Reset();
        m_state = m_source->GetState();
        // A source that is not in the ready state is reset too, and the rest of this update is
        // left to the next call.
        if (m_state != 0) {
            m_source->Reset();
            return;
        }
    }
    if (m_loop != m_requestedLoop) {
        m_cursor->SetLoop(m_requestedLoop != 0);
        m_loop = m_requestedLoop;
    }
    if (m_cursor->GetTrackParams().channels == 1)
        Update3D();
    UpdateDSP(dt);

    m_gainRamp.Advance(dt);
    m_fade.Advance(dt);
    // Three independent factors: fades from Play and Stop do not disturb a ramp from SetGain, and
    // the modifier is atomic, so it can change without this lock. A modifier of 0.5, a fade of 0.5
    // and a gain of 0.8 give 0.2.
    m_effectiveGain =
        m_gainModifier.load(std::memory_order_relaxed) * m_fade.Value() * m_gainRamp.Value();
    // Read back from the source instead of remembered, because ActOnTarget also sets the source's
    // gain to 0 when it pauses.
    m_appliedGain = m_source->GetGain();
    if (m_appliedGain != m_effectiveGain) {
        m_source->SetGain(m_effectiveGain);
        m_appliedGain = m_effectiveGain;
    }
    m_pitchRamp.Advance(dt);
    m_pitch = m_pitchRamp.Value();
    m_appliedPitch = m_source->GetPitch();
    if (m_appliedPitch != m_pitch) {
        m_source->SetPitch(m_pitch);
        m_appliedPitch = m_pitch;
    }

    m_state = m_source->GetState();
    // A source also reports stopped when its queue runs dry. Only if the cursor has no more data
    // is this the end of the sound; otherwise the target stays at playing and ActOnTarget starts
    // the source again.
    if (m_state == 3 && m_target != 3 && !m_cursor->HasData()) {
        m_target = 3;
        m_resetRequested = 1;
        m_atStart = 1;
    }
    if (m_state == -1) {
        if (previous != -1)
            m_stateChanged = 1;
        return;
    }
    // Data is queued before ActOnTarget runs, so that a first Play finds a buffer waiting.
    if (m_decoderType == 4)
        ProcessNativeData();
    else
        ProcessNonNativeData();
    ActOnTarget();
    // A change to ready is not reported; the other changes are flagged for
    // NeedToSendStateChangedCallback.
    if (m_state != previous && m_state != 0)
        m_stateChanged = 1;
}

} // namespace auvo
