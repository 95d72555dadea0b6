/*
 * Limits log lines per key and in total per interval: Due gets the key's slot from Entry, then
 * grants the line or counts it as held back.
 */
#include "game/multiplayer/LogRateLimiter.h"

LogRateLimiter::LogRateLimiter(std::uint32_t interval, int lines, int keys)
    : m_interval(interval), m_lines(lines), m_keys(std::size_t(keys > 0 ? keys : 1))
{
}

LogRateLimiter::SKey& LogRateLimiter::Entry(std::uint64_t key, std::uint32_t now)
{
    for (SKey& e : m_keys)
        if (e.used && e.key == key)
            return e;
    // A new key takes a free entry or the one logged longest ago.
    SKey* entry = &m_keys[0];
    for (SKey& e : m_keys) {
        if (!e.used) {
            entry = &e;
            break;
        }
        if (now - e.loggedAt > now - entry->loggedAt)
            entry = &e;
    }
    *entry = SKey();
    entry->used = true;
    entry->key = key;
    // With an interval of 1000 and now at 400 this wraps, yet now - loggedAt still gives 1000,
    // which passes the test in Due.
    entry->loggedAt = now - m_interval;  // due at once
    return *entry;
}

bool LogRateLimiter::Due(std::uint64_t key, std::uint32_t now, std::uint32_t& heldBack)
{
    if (now - m_intervalStart >= m_interval) {
        m_intervalStart = now;
        m_linesInInterval = 0;
    }
    SKey& entry = Entry(key, now);
    // A refusal leaves loggedAt alone, so a key stopped only by the shared cap stays due for the
    // next interval.
    if (now - entry.loggedAt < m_interval || m_linesInInterval >= m_lines) {
        ++entry.heldBack;
        ++m_heldBack;
        return false;
    }
    ++m_linesInInterval;
    // The caller's heldBack is written only when the line is granted.
    heldBack = entry.heldBack;
    entry.heldBack = 0;
    entry.loggedAt = now;
    return true;
}
