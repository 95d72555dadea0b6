/*
 * Advances a local time by scaled steps of the absolute time and keeps it inside the current
 * range, wrapping or stopping at the ends. setClip, setRange and jumpTo choose range and position;
 * update then moves m_localTime in seconds and publishes m_time in milliseconds. Clearing
 * m_started makes the next update take its time as the new reference without moving.
 */
#include "engine/collada/CTimelineController.h"
#include "engine/core/vantryMath.h"

#include <cmath>
#include <strings.h>

namespace vantry {
namespace collada {

const SAnimationClip* CTimelineController::clip(int index) const
{
    return m_clipLibrary && m_fileOfClips ? m_fileOfClips->at(m_clipLibrary->clips, index)
                                          : nullptr;
}

int CTimelineController::getClipCount() const
{
    return m_clipLibrary && m_fileOfClips ? m_fileOfClips->count(m_clipLibrary->clips) : 0;
}

// Clip queries outside the library answer 0 (or null) instead of reading past it.
int CTimelineController::getClipStart(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? c->start : 0;
}

int CTimelineController::getClipEnd(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? c->end : 0;
}

const char* CTimelineController::getClipName(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? m_fileOfClips->str(c->name) : nullptr;
}

int CTimelineController::getClipIndex(const char* name) const
{
    for (int i = 0, n = getClipCount(); name && i < n; ++i) {
        const char* clipName = getClipName(i);
        // Case is ignored, and the first of several equal names wins.
        if (clipName && strcasecmp(clipName, name) == 0)
            return i;
    }
    return -1;
}

int CTimelineController::setClip(int index)
{
    m_clipIndex = index;
    m_started = false;
    m_ended = false;
    m_rangeStart = getCurrentClipStart();
    m_rangeEnd = getCurrentClipEnd();
    m_time = m_rangeStart;
    // Clip bounds come from the file: the length is taken in 64 bits.
    const s64 length = s64(m_rangeEnd) - s64(m_rangeStart);
    m_rangeLengthSeconds = f32(length) / 1000.f;
    m_rangeStartSeconds = m_localTime = f32(m_rangeStart) / 1000.f;
    return core::saturatingS32(double(length));
}

// Returns the clip's index, not its length as the overload above does; an unknown name gives -1
// and leaves the current clip playing.
int CTimelineController::setClip(const char* name)
{
    const int i = getClipIndex(name);
    if (i >= 0)
        setClip(i);
    return i;
}

void CTimelineController::setRange(int start, int end, bool jump)
{
    // With a library the clip sets the range, so start and end are ignored; a jump still rewinds
    // to the start of that clip.
    if (!m_clipLibrary) {
        m_rangeStart = start;
        m_rangeEnd = end;
        m_rangeLengthSeconds = f32(s64(end) - s64(start)) / 1000.f;
        m_rangeStartSeconds = f32(start) / 1000.f;
    }
    if (jump)
        jumpTo(m_rangeStart);
}

void CTimelineController::jumpTo(int timeMs)
{
    m_time = timeMs;
    m_started = false;
    m_ended = false;
    m_localTime = f32(timeMs) / 1000.f;
}

void CTimelineController::setClipLibrary(const SLibraryAnimationClips* library,
                                         const res::File* file)
{
    m_clipLibrary = library;
    m_fileOfClips = file;
    if (getClipCount() == 0) {
        m_rangeStart = 0;
        m_rangeEnd = 1;
    } else {
        setClip(0);
    }
}

// One step of playback; every value in single-precision seconds, so the truncation back to
// milliseconds matches the data's timings.
void CTimelineController::update(int timeMs)
{
    const f32 now = f32(timeMs) / 1000.f;
    f32 local = m_localTime;
    f32 step = 0.f;
    if (!m_started) {
        m_lastAbsoluteTime = now;
        m_started = true;
    } else {
        step = (now - m_lastAbsoluteTime) * m_scale;
        m_lastAbsoluteTime = now;
        local = m_localTime + step;
        m_localTime = local;
    }
    // A negative scale or an absolute time that goes back both play backward; a step of 0 counts
    // as forward.
    const bool backward = step < 0.f;
    const f32 bound = backward ? f32(m_rangeStart) / 1000.f : f32(m_rangeEnd) / 1000.f;
    const f32 base = backward ? m_rangeStartSeconds + m_rangeLengthSeconds : m_rangeStartSeconds;
    const bool out = backward ? local < bound : local > bound;
    f32 result = local;
    if (out && !m_loop) {
        m_localTime = bound;
        result = bound;
        if (!m_ended) {
            // Set before the callback, so that a setClip or jumpTo made inside it can clear the
            // flag again. Until one does, the callback is not repeated.
            m_ended = true;
            if (m_endCallback) {
                m_endCallback(this, m_endCallbackData);
                // Read again because the callback may have moved the position.
                result = m_localTime;
            }
        }
    } else if (out) {
        // fmod keeps the sign of the overshoot and copes with steps longer than the range. For
        // 1000..2000 ms, 2.3 s wraps to 1 + 0.3 = 1.3, and backward 0.8 s wraps to 2 - 0.2 = 1.8.
        // A zero length would make fmod return NaN, hence the test.
        const f32 wrapped =
            m_rangeLengthSeconds == 0.f ? base : base + std::fmod(local - bound, m_rangeLengthSeconds);
        m_localTime = wrapped;
        result = wrapped;
        if (m_endCallback) {
            m_endCallback(this, m_endCallbackData);
            result = m_localTime;
        }
    }
    // The second update of a pair 5000, 5600 moves by 5.5999999 - 5, so 599.9999 is cut to 599.
    m_time = core::saturatingS32(double(result) * 1000.0);
}

} // namespace collada
} // namespace vantry
