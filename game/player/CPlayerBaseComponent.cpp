/*
 * Reacts to damage and heals the player over time on behalf of the active mode. ReceiveDamage
 * takes no health away: it restarts the regeneration delay, shows where the blow came from and
 * gives the low-health warning. UpdateBase then counts that delay down frame by frame and heals
 * once it has run out. The two paths share m_regenTimer and m_lowShield. Init must have filled the
 * sound lists and the timer before either path runs, and the save methods keep only the current
 * waypoint.
 */
#include "game/player/CPlayerBaseComponent.h"

#include "engine/core/os.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"

#include <cmath>
#include <cstdio>

namespace {

// 180 / pi: atan2 answers in radians, the indicator's sectors are in degrees.
constexpr float kBaseRadToDeg = 57.29578f;

// Looked up afresh on every call, so it follows the current level. Null without a level, an object
// manager or a record of this type, and the callers then use a factor of 1.
const CComponentDifficultyLevels* BaseDifficultyRecord()
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->GetObjectManager() == nullptr)
        return nullptr;
    return dynamic_cast<const CComponentDifficultyLevels*>(
        level->GetObjectManager()->GetComponentTemplateFromObject(4509, 48));
}

// Picks the entry of the settings' difficulty. With {0.5, 1, 2}, difficulty 2 gives 2, while 3 or
// a negative value lies outside the list and gives the neutral 1. Without settings the first entry
// counts.
float BaseFactorAt(const std::vector<float>& list)
{
    const int d = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_difficulty : 0;
    return d >= 0 && static_cast<std::size_t>(d) < list.size() ? list[static_cast<std::size_t>(d)] : 1.0f;
}

bool BaseIsPlaying(SoundId id)
{
    return id != nullptr && AuvoSoundManager::Singleton != nullptr && AuvoSoundManager::Singleton->IsPlaying(id);
}

// Returns -1 when nothing could be played, the same value m_lastHurtHandle holds before the first
// hurt sound.
SoundEmitterId BasePlay(SoundId id)
{
    if (id == nullptr || AuvoSoundManager::Singleton == nullptr)
        return -1;
    return AuvoSoundManager::Singleton->Play(id, false, 0, 0, false);
}

SoundId BaseSoundId(const std::string& name)
{
    return AuvoSoundManager::Singleton != nullptr ? AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str())
                                                  : nullptr;
}

} // namespace

CPlayerBaseComponent::CPlayerBaseComponent(CGameObject* owner) : IComponent(owner)
{
    // The player flag comes with the on-foot component (type 32), which every player object
    // carries beside this one; the flag is not set twice.
    m_enabled = true;
}

CHealthComponent* CPlayerBaseComponent::Health() const
{
    return m_owner != nullptr ? dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))
                              : nullptr;
}

float CPlayerBaseComponent::RegenRateFactor() const
{
    const CComponentDifficultyLevels* d = BaseDifficultyRecord();
    return d != nullptr ? BaseFactorAt(d->m_regenRateFactor) : 1.0f;
}

float CPlayerBaseComponent::RegenDelayFactor() const
{
    const CComponentDifficultyLevels* d = BaseDifficultyRecord();
    return d != nullptr ? BaseFactorAt(d->m_regenDelayFactor) : 1.0f;
}

// Milliseconds, since the timer is lowered by the frame time: a record delay of 5000 with a factor
// of 0.5 waits 2500. The range test comes before the cast because converting a float outside the
// int range is undefined; a NaN fails both comparisons and ends as 0.
int CPlayerBaseComponent::RegenDelay() const
{
    const float delay = m_record ? m_record->m_regenDelay * RegenDelayFactor() : 0.0f;
    // Data may hold any delay: one outside the int range waits as long as an int can.
    if (!(delay > -2147483648.0f && delay < 2147483648.0f))
        return delay > 0.0f ? 2147483647 : 0;
    return static_cast<int>(delay);
}

void CPlayerBaseComponent::Init()
{
    m_enabled = false;
    m_regenTimer = RegenDelay();
    // Emptied first, or a repeated Init would append every sound a second time.
    m_hurtSounds.clear();
    m_deathSounds.clear();
    if (m_record) {
        // Names without a sound id are skipped, so an index into m_hurtSounds need not match the
        // record's list.
        for (const auto& entry : m_record->m_hurtSounds)
            if (SoundId id = BaseSoundId(entry.m_name))
                m_hurtSounds.push_back(id);
        for (const auto& entry : m_record->m_deathSounds)
            if (SoundId id = BaseSoundId(entry.m_name))
                m_deathSounds.push_back(id);
    }
    // An index of -1 fails the range checks of PlayHurtSound and PlayDeathSound, so the handle is
    // not asked about before a first sound has played.
    m_lastHurtSound = -1;
    m_lastHurtHandle = -1;
    m_regenSound = BaseSoundId("sfx_health_restore.wav");
    m_lowShieldSound = BaseSoundId("sfx_shield_low.wav");
    m_lowShield = false;
}

void CPlayerBaseComponent::UpdateBase(int frameMs)
{
    // The component's own update never runs (it disables itself): this is its update, run by
    // the active mode, and the level's record of the classes that ran counts it.
    if (CLevel* level = CLevel::GetLevel())
        level->NoteComponentUpdated(TYPE);
    // Runs before the healing, so the trophy sees the health as the frame found it, and also sees
    // a dead player's.
    UpdateTrophy();
    if (m_owner != nullptr && !m_owner->IsDead())
        RegenerateHealth(frameMs);
    UpdateCurrentWayPoint();
}

int CPlayerBaseComponent::HitIndicator(const vantry::core::vector3df& f, const vantry::core::vector3df& d)
{
    if (d.X == 0.0f && d.Y == 0.0f && d.Z == 0.0f)
        return INDICATOR_NO_DIRECTION;
    const float lateral = f.X * d.Y - f.Y * d.X;
    const float frontal = f.X * d.X + f.Y * d.Y;
    // The angle between facing and travel, negated to count clockwise; the half turn changes where
    // the blow goes into where it came from. Facing (0, 1), a blow travelling (-1, 0) has atan2 at
    // 90, so b = -270, wrapped to 90: it came from the right and gives 11.
    float b = -std::atan2(lateral, frontal) * kBaseRadToDeg - 180.0f;
    while (b < 0.0f)
        b += 360.0f;
    // Adding 360 to a tiny negative angle can round to exactly 360, which belongs to the front
    // sector at 0.
    while (b >= 360.0f)
        b -= 360.0f;
    // The front sector straddles 0 and needs its own test. The other seven start at 22.5: 22.5
    // itself gives 10, 180 gives 13 and 337 gives 16.
    if (b >= 337.5f || b < 22.5f)
        return 9;
    return 9 + static_cast<int>((b - 22.5f) / 45.0f) + 1;
}

int CPlayerBaseComponent::PickSound(int n, int last)
{
    if (n <= 0)
        return -1;
    int index = platform::Rand() % n;
    // With n = 3 and last = 1, a drawn 1 becomes 2. A single sound has no other to move to and
    // repeats; a last of -1 matches no index, so the draw stands.
    if (index == last)
        index = (index + 1) % n;
    return index;
}

void CPlayerBaseComponent::StopHealthRegeneration()
{
    // Rewinding the timer is the whole stop: RegenerateHealth heals only while it is below zero.
    m_regenTimer = RegenDelay();
}

const CDamage* CPlayerBaseComponent::DamageOfHealthEvent(int event, const void* data)
{
    // The cast relies on these three events carrying a CDamage. The result points at the sender's
    // data and is not a copy.
    if ((event == CHealthComponent::EVENT_HURT || event == CHealthComponent::EVENT_HURT_COOLDOWN ||
         event == CHealthComponent::EVENT_DEAD) && data != nullptr)
        return static_cast<const CDamage*>(data);
    return nullptr;
}

void CPlayerBaseComponent::PassDamageToBase(CGameObject* owner, const CDamage& damage)
{
    if (owner == nullptr || owner->IsDead())
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(owner->GetComponent(TYPE)))
        base->ReceiveDamage(damage);
}

void CPlayerBaseComponent::ListenToHealth(CGameObject* owner, IComponent* listener)
{
    if (owner == nullptr)
        return;
    if (auto* health = dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE))) {
        // The listener gets the events in its own OnEvent, where DamageOfHealthEvent can turn them
        // back into the damage.
        health->AddHurtListener(listener);
        health->AddDeadListener(listener);
    }
}

void CPlayerBaseComponent::ReceiveDamage(const CDamage& damage)
{
    m_damaged = true;
    StopHealthRegeneration();
    const vantry::core::vector3df forward = m_owner != nullptr ? m_owner->m_axisY : vantry::core::vector3df(0, 1, 0);
    // The indicator reads the way the blow travelled. A blast's record holds its centre, a
    // place: its blow travelled from there to the player (read as a direction, the centre would
    // point the wedge by where the blast lies from the world's origin).
    vantry::core::vector3df travelled = damage.m_direction;
    // A blast centred at (10, 0) and a player at the origin give a travel of (-10, 0), which shows
    // on the right for one facing (0, 1). Without an owner the zero vector selects the effect for
    // no direction.
    if (damage.m_directionIsPlace)
        travelled = m_owner != nullptr ? m_owner->GetPosition() - damage.m_direction : vantry::core::vector3df(0, 0, 0);
    m_lastIndicator = HitIndicator(forward, travelled);
    // The HUD shows where the hit came from (white), or a red flash for a hit from nowhere.
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr)
        level->StartInterfaceEffect(m_lastIndicator, m_lastIndicator == 8 ? vantry::video::SColor(255, 0, 0, 255)
                                                                          : vantry::video::SColor(255, 255, 255, 255));

    // The refill comes before the threshold test below, so a player in god mode is measured at
    // full health and gets no warning.
    CHealthComponent* health = Health();
    // God mode (single player only) takes nothing from the player.
    if (health != nullptr && CombatSinglePlayerGodMode())
        health->SetHealth(health->GetMaxHealth());
    // No warning for the dead (on a match client, dead as the host says), nor while the level
    // shows a post effect.
    if (m_owner == nullptr || health == nullptr || PlayerComponent::CountsDead(m_owner))
        return;
    // Leaves m_lowShield as it is, so a warning held back here can still come with a later hit.
    if (level != nullptr && level->m_postEffectId != -1)
        return;
    // With a maximum of 100, a hit that leaves 30 clears the flag and one that leaves 29 warns.
    if (health->GetHealth() >= 0.3f * health->GetMaxHealth()) {
        m_lowShield = false;
        return;
    }
    // The flag makes this a single warning: further hits below the threshold stay silent until
    // something clears it.
    if (!m_lowShield) {
        if (!BaseIsPlaying(m_lowShieldSound))
            BasePlay(m_lowShieldSound);
        if (CLevel* level = CLevel::GetLevel())
            level->StartPostEffect(0);
    }
    m_lowShield = true;
}

void CPlayerBaseComponent::RegenerateHealth(int frameMs)
{
    CHealthComponent* health = Health();
    if (health == nullptr)
        return;
    // A match has no regeneration of its own: only the regeneration perk heals, by its value in
    // percent of the maximum health a second, as every other player in the match heals.
    if (PlayerComponent::RunningMatch() != nullptr) {
        // With a maximum of 100 and a perk value of 5, a frame of 20 ms heals 20 * 5 * 0.001 =
        // 0.1. The delay, the record and the difficulty play no part here.
        const auto* perks =
            m_owner != nullptr ? dynamic_cast<const MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE)) : nullptr;
        const float max = health->GetMaxHealth();
        if (perks != nullptr && perks->IsPerkActive(MPPerksComponent::PERK_REGENERATION) && health->GetHealth() < max)
            health->SetHealth(health->GetHealth() + static_cast<float>(frameMs) *
                                                        (max * perks->GetPerkValue(MPPerksComponent::PERK_REGENERATION) / 100.0f) *
                                                        0.001f);
        return;
    }
    if (!m_record)
        return;
    // Counts down at full health too, but a hit through ReceiveDamage rewinds it, so the wait is
    // measured from the latest hit.
    m_regenTimer -= frameMs;
    const float max = health->GetMaxHealth();
    if (!(health->GetHealth() < max) || m_regenTimer >= 0)
        return;
    if (!BaseIsPlaying(m_regenSound))
        BasePlay(m_regenSound);
    // The rate is health per second: 10 with a factor of 1 over 50 ms adds 0.5.
    float h = health->GetHealth() + RegenRateFactor() * m_record->m_regenRate * static_cast<float>(frameMs) * 0.001f;
    // Reaching the maximum ends this run of healing and rewinds the delay for the next one.
    if (h >= max) {
        h = max;
        m_regenTimer = RegenDelay();
    }
    health->SetHealth(h);
    // Healing moves the flag at half the maximum, not at the 30 percent of ReceiveDamage: of 100,
    // 50 still sets it and 51 clears it, after which a new drop can warn again.
    m_lowShield = h <= 0.5f * max;
}

void CPlayerBaseComponent::UpdateTrophy()
{
    CGameTrophy* trophy = CGameTrophy::Singleton;
    CHealthComponent* health = Health();
    if (trophy == nullptr || health == nullptr)
        return;
    trophy->OnPlayerHealth(health->GetHealth(), health->GetMaxHealth());
}

void CPlayerBaseComponent::UpdateCurrentWayPoint()
{
    if (m_currentWayPoint == nullptr || m_owner == nullptr)
        return;
    const vantry::core::vector3df p(m_currentWayPoint->m_position[0], m_currentWayPoint->m_position[1],
                                    m_currentWayPoint->m_position[2]);
    const float distance = m_owner->GetPosition().getDistanceFrom(p);
    if (!(distance < m_currentWayPoint->m_radius))
        return;
    // At most one waypoint is passed per call, so a path that loops back on itself cannot hang the
    // frame. The last one clears the pointer and the guiding ends.
    if (m_currentWayPoint->m_next != nullptr) {
        m_currentWayPoint = m_currentWayPoint->m_next;
        return;
    }
    vantry::os::Printer::logf(" In radius (%f , %f ) End Path  %d ", distance, m_currentWayPoint->m_radius,
                              static_cast<int>(m_currentWayPoint->m_id));
    m_currentWayPoint = nullptr;
}

void CPlayerBaseComponent::PlayHurtSound()
{
    if (AuvoSoundManager::Singleton == nullptr)
        return;
    // Asks about the very instance started last, by sound and handle, so rapid hits do not pile up
    // hurt sounds.
    if (m_lastHurtSound >= 0 && static_cast<std::size_t>(m_lastHurtSound) < m_hurtSounds.size() &&
        AuvoSoundManager::Singleton->IsPlayingByHandleId(m_hurtSounds[static_cast<std::size_t>(m_lastHurtSound)],
                                                         m_lastHurtHandle))
        return;
    const int index = PickSound(static_cast<int>(m_hurtSounds.size()), m_lastHurtSound);
    if (index < 0)
        return;
    // The handle and the index describe one playing sound and must change together; the test above
    // and PlayDeathSound read them as a pair.
    m_lastHurtHandle = BasePlay(m_hurtSounds[static_cast<std::size_t>(index)]);
    m_lastHurtSound = index;
}

void CPlayerBaseComponent::PlayDeathSound()
{
    if (AuvoSoundManager::Singleton == nullptr)
        return;
    // The hurt sound is cut off first so that it does not run on under the death sound.
    if (m_lastHurtSound >= 0 && static_cast<std::size_t>(m_lastHurtSound) < m_hurtSounds.size())
        AuvoSoundManager::Singleton->StopByHandleId(m_hurtSounds[static_cast<std::size_t>(m_lastHurtSound)],
                                                    m_lastHurtHandle, 0);
    const int index = PickSound(static_cast<int>(m_deathSounds.size()), -1);
    if (index >= 0)
        BasePlay(m_deathSounds[static_cast<std::size_t>(index)]);
}

void CPlayerBaseComponent::StopLowShieldSound()
{
    if (m_lowShieldSound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Stop(m_lowShieldSound, 0);
}

void CPlayerBaseComponent::SaveSave(CMemoryStream* stream)
{
    // SaveLoad reads back exactly this one int, so the two must change together; -1 stands for no
    // waypoint.
    stream->WriteInt(m_currentWayPoint != nullptr ? static_cast<int>(m_currentWayPoint->m_id) : -1);
}

void CPlayerBaseComponent::SaveLoad(CMemoryStream* stream)
{
    const int id = stream->ReadInt();
    // A failed read or a saved -1 keeps the waypoint already held and does not clear it.
    if (stream->HasError() || id == -1)
        return;
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    if (zones != nullptr)
        m_currentWayPoint = zones->FindWayPoint(id);
}
