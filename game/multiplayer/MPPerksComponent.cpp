/*
 * Keeps the chosen perks as bits of one mask and takes their parameters from the record;
 * StartSpawnInvulnerabilities sets a timer that Update advances and IsInvulnerabil compares with
 * perk 1's parameter.
 */
#include "game/multiplayer/MPPerksComponent.h"

bool MPPerksComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

void MPPerksComponent::SetPerk(int id, bool on)
{
    if (!IsPerkValid(id))
        return;
    // Perk k is bit k: perk 15 takes the top bit of the 16, and bit 0 stays clear.
    const std::uint16_t bit = std::uint16_t(1u << id);
    m_mask = on ? std::uint16_t(m_mask | bit) : std::uint16_t(m_mask & ~bit);
}

bool MPPerksComponent::IsPerkActive(int id) const
{
    return IsPerkValid(id) && (m_mask & (1u << id)) != 0;
}

float MPPerksComponent::GetPerkValue(int id) const
{
    if (!m_record || id < 1 || id > 19)
        return 0.0f;
    return m_record->m_perkValues[id - 1];
}

float MPPerksComponent::PowerUpFactor() const
{
    return IsPerkActive(PERK_POWERUP_TIME) ? 1.0f + GetPerkValue(PERK_POWERUP_TIME) / 100.0f : 1.0f;
}

std::int32_t MPPerksComponent::ExpiredTime() const
{
    // One past the length, so the strict comparison in IsInvulnerabil fails: a parameter of 3000
    // gives 3001.
    return std::int32_t(GetPerkValue(PERK_SPAWN_INVULNERABILITY) + 1.0f);
}

void MPPerksComponent::StartSpawnInvulnerabilities()
{
    m_invulnerabilityTime = IsPerkActive(PERK_SPAWN_INVULNERABILITY) ? 0 : ExpiredTime();
}

bool MPPerksComponent::IsInvulnerabil() const
{
    return IsPerkActive(PERK_SPAWN_INVULNERABILITY) &&
           float(m_invulnerabilityTime) < GetPerkValue(PERK_SPAWN_INVULNERABILITY);
}

void MPPerksComponent::Update(int dt)
{
    if (!IsPerkActive(PERK_SPAWN_INVULNERABILITY))
        return;
    m_invulnerabilityTime += dt;
    // Holding the time here keeps it from growing through a long life until it overflows.
    if (float(m_invulnerabilityTime) > GetPerkValue(PERK_SPAWN_INVULNERABILITY))
        m_invulnerabilityTime = ExpiredTime();
}
