/*
 * Finds the keys of an events record that a step of local time has passed and hands their names to
 * the callback, with how late each one comes. The constructor resolves the key and list arrays
 * once, onUpdate turns times into key indexes through findKey, and dispatchEvents walks that span.
 * The four-argument onUpdate also handles a loop and keeps the last key reached in m_lastKey, so
 * its steps must arrive in playing order.
 */
#include "engine/collada/CEventsManager.h"
#include "engine/core/vantryMath.h"

#include "engine/core/os.h"

#include <cstring>

namespace vantry {
namespace collada {

namespace {
const f32 FrameMsF = 33.333332f;
}

void FxEchoNotHandledEvents(const STriggeredEvent& event, void*)
{
    os::Printer::log("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback",
                     ELL_INFORMATION);
    os::Printer::log(event.eventName ? event.eventName : "", ELL_INFORMATION);
}

// The key and list arrays are checked once: both must hold the key count, and the count of
// lists must equal it, or the record fires nothing.
CEventsManager::CEventsManager(const CColladaDatabase& db, const SAnimationEvents* record)
    : m_db(db), m_record(record)
{
    if (!record || !db.isValid())
        return;
    m_width = KeyTimeWidth(record->keyEncoding);
    const res::File& f = db.getFile();
    if (m_width && record->keyCount && record->listCount == record->keyCount) {
        // Alignment 1 is all that is asked for, so keys may sit at odd addresses: they are copied
        // out with memcpy instead of cast.
        m_keys = static_cast<const u8*>(f.resolve(record->keys.off, u64(record->keyCount) * m_width, 1));
        m_lists = static_cast<const res::vector<String>*>(
            f.resolve(record->lists.off, u64(record->listCount) * sizeof(res::vector<String>),
                      alignof(res::vector<String>)));
    }
}

int CEventsManager::keyCount() const
{
    return m_keys && m_lists ? int(m_record->keyCount) : 0;
}

s32 CEventsManager::keyTime(int k) const
{
    switch (m_record->keyEncoding) {
    case EKTT_U8_FRAMES:
        return s32(m_keys[k] * 33.333332);
    case EKTT_U16_FRAMES: {
        u16 f;
        std::memcpy(&f, m_keys + 2 * k, 2);
        return s32(f * 33.333332);
    }
    default: {
        s32 ms;
        std::memcpy(&ms, m_keys + 4 * k, 4);
        return ms;
    }
    }
}

bool CEventsManager::reaches(int t, int k) const
{
    if (m_record->keyEncoding == EKTT_S32_MS)
        return f32(t) >= f32(keyTime(k));
    u32 f = 0;
    std::memcpy(&f, m_keys + m_width * k, m_width);
    // Compared in fractional frames, not through keyTime: frame 1 has key time 33 but is reached
    // from 34 ms on, since 33 / 33.333332 is still below 1.
    return f32(t) / FrameMsF >= f32(f);
}

// Relies on ascending keys, as it stops at the first one not reached: keys 0, 100 and 250 ms at t
// = 120 give 1.
int CEventsManager::findKey(int t) const
{
    const int n = keyCount();
    if (n == 0 || !reaches(t, 0))
        return -1;
    for (int k = 1; k < n; ++k)
        if (!reaches(t, k))
            return k - 1;
    return n - 1;
}

void CEventsManager::dispatchEvents(int first, int last, int time)
{
    // A nonzero m_width implies a record and a valid database, which the code below needs.
    if (!m_callback || !m_width)
        return;
    const res::File& f = m_db.getFile();
    if (first < 0)
        first = 0;
    if (last >= keyCount())
        last = keyCount() - 1;
    STriggeredEvent event;
    for (int k = first; k <= last; ++k) {
        if (m_record->keyEncoding == EKTT_S32_MS) {
            event.delay = core::saturatingS32(double(time) - double(keyTime(k)));  // key times come from the file
        } else {
            u32 frame = 0;
            std::memcpy(&frame, m_keys + m_width * k, m_width);
            event.delay = core::saturatingS32(f32(time) + f32(frame) * -FrameMsF);
        }
        const res::vector<String>& names = m_lists[k];
        for (s32 i = 0, n = f.count(names); i < n; ++i) {
            event.eventName = f.str(*f.at(names, i));
            if (event.eventName)
                m_callback(event, m_userData);
        }
    }
}

void CEventsManager::onUpdate(int from, int to)
{
    if (!m_callback || from >= to)
        return;
    // Fires the keys after from, up to and including to: with keys at 100 and 200 ms, a step from
    // 100 to 200 fires just the second.
    dispatchEvents(findKey(from) + 1, findKey(to), to);
}

void CEventsManager::onUpdate(int prev, int cur, int start, int end)
{
    if (prev == cur || !m_callback)
        return;
    if (!m_width) {
        m_lastKey = 0;
        return;
    }
    // Times come from clip bounds of the file: the steps are taken in 64 bits and saturate.
    int first = findKey(core::saturatingS32(double(s64(prev) - 1))) + 1;
    const int last = findKey(cur);
    // first includes a key exactly at prev, so that one at the clip start can fire. If the last
    // step ended on that key, it has fired already and is skipped.
    if (m_lastKey == first)
        ++first;
    if (prev < cur) {
        dispatchEvents(first, last, cur);
    } else {
        // cur below prev is taken as a loop, and the tail up to end is timed as if play had gone
        // on. Range 0..1000, step 950 to 30: the time is 1030, so a key at 980 ms gets delay 50.
        dispatchEvents(first, findKey(end),
                       core::saturatingS32(double(s64(cur) + (s64(end) - s64(start)))));
        dispatchEvents(findKey(core::saturatingS32(double(s64(start) - 1))) + 1, last, cur);
    }
    m_lastKey = last;
}

int CEventsManager::getEventTimeFromEventName(const char* name)
{
    if (!m_record || !m_width)
        return 0;
    const res::File& f = m_db.getFile();
    int found = -1;
    for (int k = 0, n = keyCount(); name && k < n; ++k) {
        const res::vector<String>& names = m_lists[k];
        for (s32 i = 0, c = f.count(names); i < c; ++i) {
            const char* s = f.str(*f.at(names, i));
            if (s && std::strcmp(s, name) == 0)
                found = keyTime(k);
        }
    }
    // The last key carrying the name wins, since a match does not end the search; -1 when none
    // carries it.
    return found;
}

} // namespace collada
} // namespace vantry
