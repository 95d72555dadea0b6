#include "game/multiplayer/MpPlayer.h"

int MpPlayer::insertSorted(std::vector<PlayerPosition>& samples, const PlayerPosition& sample)
{
    if (samples.empty() || samples.front().time > sample.time) {
        samples.insert(samples.begin(), sample);
        return 0;
    }
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        if (samples[i].time < sample.time && sample.time < samples[i + 1].time) {
            samples.insert(samples.begin() + std::ptrdiff_t(i + 1), sample);
            return int(i + 1);
        }
    }
    return -1;
}

bool MpPlayer::AddReceivedPosition(const PlayerPosition& sample)
{
    bool added = true;
    if (!m_received.empty() && sample.time <= m_received.back().time)
        added = insertSorted(m_received, sample) >= 0;
    else
        m_received.push_back(sample);
    while (int(m_received.size()) > MAX_RECEIVED)
        m_received.erase(m_received.begin());
    return added;
}

int MpPlayer::GetIndexOfPositionInTime(std::int32_t time) const
{
    int found = -1;
    for (std::size_t i = 0; i + 1 < m_received.size(); ++i)
        if (m_received[i].time <= time)
            found = int(i);
    return found;
}

void MpPlayer::ResetStats()
{
    m_kills = m_deaths = 0;
    m_killStreak = m_freezeStreak = m_unfreezeStreak = 0;
    m_freezes = m_unfreezes = m_flagCaptures = 0;
    m_xp = 0;
    m_frozen = m_wasFrozen = false;
}

vantry::core::vector3df MpPlayer::GetPositionInTime(std::int32_t time, const vantry::core::vector3df& fallback) const
{
    vantry::core::vector3df at = fallback;
    for (const PlayerPosition& s : m_ownHistory)
        if (s.time <= time)
            at = s.Position();
    return at;
}
