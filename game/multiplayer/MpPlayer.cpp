#include "game/multiplayer/MpPlayer.h"

#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/objects/CGameObject.h"

#include <algorithm>

// A sample goes in front only when it is older than the first: one of the first sample's time,
// like one of any stored time, is a duplicate and is not inserted (-1), so no two samples share
// a time and every segment the drawn position interpolates over has a length.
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
    // A sample of the newest time goes through insertSorted too, which drops it rather than
    // appending it: two samples of one time would make a segment of no length to interpolate
    // over, and a peer's repeated sample adds nothing. So a time already held is dropped
    // wherever it falls.
    if (!m_received.empty() && sample.time <= m_received.back().time)
        added = insertSorted(m_received, sample) >= 0;
    else
        m_received.push_back(sample);
    while (int(m_received.size()) > MAX_RECEIVED)
        m_received.erase(m_received.begin());
    return added;
}

void MpPlayer::AddShownPosition(const PlayerPosition& sample)
{
    while (!m_ownHistory.empty() && m_ownHistory.back().time > sample.time)
        m_ownHistory.pop_back();
    m_ownHistory.push_back(sample);
    if (int(m_ownHistory.size()) > MAX_RECEIVED)
        m_ownHistory.erase(m_ownHistory.begin(), m_ownHistory.end() - MAX_RECEIVED);
}

int MpPlayer::GetIndexOfPositionInTime(std::int32_t time) const
{
    int found = -1;
    for (std::size_t i = 0; i + 1 < m_received.size(); ++i)
        if (m_received[i].time <= time)
            found = int(i);
    return found;
}

void MpPlayer::ResetStatistics()
{
    m_kills = m_deaths = m_headshots = 0;
    m_killStreak = m_freezeStreak = m_unfreezeStreak = 0;
    m_freezes = m_unfreezes = m_flagCaptures = 0;
    ClearUnfreezeTimers();
}

void MpPlayer::ResetStats()
{
    ResetStatistics();
    m_xp = 0;
    m_xpAwardsDue = 0;
    m_frozen = m_wasFrozen = false;
}

vantry::core::vector3df MpPlayer::GetPositionInTime(std::int32_t time, const vantry::core::vector3df& fallback) const
{
    const std::vector<PlayerPosition>& h = m_ownHistory;
    if (h.size() < 2)
        return fallback;
    time = std::int32_t(std::clamp<std::int64_t>(time, std::int64_t(h.front().time) - MAX_EXTRAPOLATION_MS,
                                                  std::int64_t(h.back().time) + MAX_EXTRAPOLATION_MS));
    // The newest entry not later than the time; the oldest when all are later.
    std::size_t found = 0;
    for (std::size_t i = h.size(); i-- > 0;) {
        if (h[i].time <= time) {
            found = i;
            break;
        }
    }
    if (h[found].time == time)
        return h[found].Position();
    // Between two entries the position is interpolated; before the oldest or after the newest
    // it is extrapolated along the first or the last segment.
    const std::size_t a = found + 1 < h.size() ? found : h.size() - 2;
    const PlayerPosition& from = h[a];
    const PlayerPosition& to = h[a + 1];
    const std::int64_t span = std::int64_t(to.time) - std::int64_t(from.time);
    if (span == 0)
        return h[found].Position();  // a segment of no length has no direction to follow
    const float along = float(std::int64_t(time) - std::int64_t(from.time)) * (1.0f / float(span));
    return from.Position() + (to.Position() - from.Position()) * along;
}

void MpPlayer::ResetMPPowerups()
{
    m_doubleDamageTime = 0;
    m_extraJumpTime = 0;
    m_extraHealth = 0.0f;
}

void MpPlayer::UpdateTimers(int dt, std::uint32_t now)
{
    if (m_doubleDamageTime > 0)
        m_doubleDamageTime -= dt;
    if (m_extraJumpTime > 0)
        m_extraJumpTime -= dt;
    const MPPerksComponent* perks = GetPerks();
    const float factor = perks != nullptr ? perks->PowerUpFactor() : 1.0f;
    if (m_extraHealth > 0.0f && now - m_lastDecayTime > 1000u) {
        m_extraHealth = float(double(m_extraHealth) - 2.1 / double(factor));
        m_lastDecayTime = now;
    }
}

MPPerksComponent* MpPlayer::GetPerks() const
{
    return m_object != nullptr ? dynamic_cast<MPPerksComponent*>(m_object->GetComponent(MPPerksComponent::TYPE))
                               : nullptr;
}

RemotePlayerComponent* MpPlayer::GetRemoteComponent() const
{
    return m_object != nullptr
               ? dynamic_cast<RemotePlayerComponent*>(m_object->GetComponent(RemotePlayerComponent::TYPE))
               : nullptr;
}

PlayerComponent* MpPlayer::GetPlayerComponent() const
{
    return m_object != nullptr ? dynamic_cast<PlayerComponent*>(m_object->GetComponent(PlayerComponent::TYPE))
                               : nullptr;
}

static bool MpPlayerHasHealth(const CGameObject* object)
{
    return object != nullptr && object->GetComponent(13) != nullptr;
}

float MpPlayer::GetHealth() const
{
    return MpPlayerHasHealth(m_object) ? m_object->GetHealth() : m_health;
}

float MpPlayer::GetMaxHealth() const
{
    return MpPlayerHasHealth(m_object) ? m_object->GetMaxHealth() : m_maxHealth;
}

void MpPlayer::SetHealth(float health)
{
    if (MpPlayerHasHealth(m_object))
        m_object->SetHealth(health);
    else
        m_health = health;
}

bool MpPlayer::IsDead() const
{
    return m_dead || (MpPlayerHasHealth(m_object) && m_object->IsDead());
}

vantry::core::vector3df MpPlayer::GetPosition() const
{
    return m_object != nullptr ? m_object->GetPosition() : m_objectPosition;
}
