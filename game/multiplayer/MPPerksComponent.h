// MPPerksComponent (type 44): the perks a player chose for a match, on its object (local or
// remote): a set of perk ids 1 to 15 with every perk's parameter in the record (19 floats, perk
// k's in element k - 1), and the one perk it runs itself, spawn invulnerability (perk 1, its
// parameter the length in ms). The manager sets the perks from the players' details; the
// player, the remote-player component, health, weapons, powers and match objects ask whether a
// perk is active and read its parameter. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"

#include <cstdint>

class MPPerksComponent : public IComponent
{
public:
    static constexpr int TYPE = 44;
    static constexpr int FIRST_PERK = 1;
    static constexpr int LAST_PERK = 15;
    static constexpr int PERK_SPAWN_INVULNERABILITY = 1;
    static constexpr int PERK_REGENERATION = 6;
    static constexpr int PERK_POWERUP_TIME = 13;
    static constexpr int PERK_HEALTH_PACK = 15;
    // Perk 15's parameter is the record's value 16 (value 15 is perk 14's), as the manager's
    // perk table shows it: both the healer's device and the others read it there.
    static constexpr int PERK_HEALTH_PACK_VALUE = 16;

    explicit MPPerksComponent(CGameObject* owner) : IComponent(TYPE, owner) {}

    // With a stream a private record of 19 floats; else the library's. False when the stream's
    // record did not read.
    bool Load(CMemoryStream* stream) override;
    // Perk 1 active: the time since the spawn grows and, once past its length, is held there.
    void Update(int dt) override;

    // Ids outside 1 to 15 are ignored (false from the queries).
    void SetPerk(int id, bool on);
    bool IsPerkActive(int id) const;
    static bool IsPerkValid(int id) { return id >= FIRST_PERK && id <= LAST_PERK; }
    void ResetPerks() { m_mask = 0; }
    std::uint16_t GetMask() const { return m_mask; }
    // Perk k's parameter (k 1 to 19); 0 without a record or outside that range.
    float GetPerkValue(int id) const;
    // 1 + p13 / 100 while perk 13 is active, else 1: how much longer power-ups last and how
    // much slower extra health decays.
    float PowerUpFactor() const;

    // At a spawn: with perk 1 the invulnerability starts (time 0); without it the time is
    // already past its length, so a perk chosen later does not protect this life.
    void StartSpawnInvulnerabilities();
    bool IsInvulnerabil() const;
    std::int32_t GetInvulnerabilityTime() const { return m_invulnerabilityTime; }

private:
    std::int32_t ExpiredTime() const;

    TComponentRecord<CComponentMPPerks> m_record;
    std::uint16_t m_mask = 0;
    std::int32_t m_invulnerabilityTime = 0;
};
