// CPowerUpComponent (type 61): a pick-up that gives a weapon, weapon ammunition, normal-power
// ammunition or both when the player comes strictly within its radius plus the player's radius,
// plays its sound and disables itself (a placed pick-up may come back after its regeneration
// time; the level keeps that list). A pick-up that gives nothing (a full weapon, a full power)
// stays where it is. The player's weapons are reached through IPickUpWeapons: the player's weapon
// manager, or a table a test sets; without either only the power part applies. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ProgressionRecords.h"
#include "game/sound/SoundId.h"

// What a pick-up needs of the player's weapons. Slots are 0 .. GetSlotCount() - 1.
class CSprite;

class IPickUpWeapons
{
public:
    virtual ~IPickUpWeapons() = default;
    virtual int GetSlotCount() const = 0;
    // The slot holding the weapon, or -1.
    virtual int GetWeaponSlot(int weaponId) const = 0;
    // The first slot holding no weapon, or -1.
    virtual int GetFirstFreeSlot() const = 0;
    virtual bool HasWeapon(int weaponId) const = 0; // in the weapon table, with a component
    virtual bool IsAvailable(int weaponId) const = 0;
    virtual void SetAvailable(int weaponId) = 0;
    virtual void SetWeaponOnSlot(int slot, int weaponId) = 0;
    virtual bool CanUse(int weaponId) const = 0;
    virtual int GetReserve(int weaponId) const = 0;
    virtual int GetMaxAmo(int weaponId) const = 0;     // the effective maximum reserve
    virtual int GetMaxAmmoRecord(int weaponId) const = 0; // GetMaxAmmo(0): the record's value
    virtual int GetMaxRechargeAmo(int weaponId) const = 0; // the clip after its factor
    // Sets the first fire mode's reserve; returns the amount actually added.
    virtual int SetTotalAmmo(int weaponId, int reserve) = 0;
    virtual int GetCurrentWeaponSlot() const = 0;
    virtual void SetCurrentWeapon(int weaponId) = 0;
    // The weapon's picture on the HUD, for the pick-up notice (null for none).
    virtual CSprite* GetHudIcon(int weaponId) const { (void)weaponId; return nullptr; }
};

class CPowerUpComponent : public IComponent
{
public:
    static constexpr int TYPE = 61;
    // Object ids from here up are dropped at run time (never regenerated).
    static constexpr int FIRST_DROPPED_ID = 100000;

    explicit CPowerUpComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Update(int dt) override;
    void OnEvent(int, const void*) override {}

    // Single-player consumption; true when the pick-up was consumed.
    bool ConsumePowerUp(CGameObject* player);
    // A match's consumption by the player of that index (the host decides who takes it; a
    // client replays the host's message). Another player's copy gets the weapon and its
    // ammunition; the local player gets the power's ammunition (a throwing weapon's only while
    // none of its thrown objects is live) and the weapon part. The host announces it and lists a
    // placed pick-up for regeneration (not one that stays). The pick-up goes away unless the
    // match keeps weapon pick-ups in place and this one is a placed weapon without a power.
    // Nothing without a match or a record; a pick-up that names neither a weapon nor a power
    // (or only a power the local player has no slot for) changes nothing.
    void ConsumePowerUpMp(CGameObject* player, int playerIndex);

    int GetWeapon() const { return m_record ? m_record->m_weapon : -1; }
    int GetPower() const { return m_record ? m_record->m_power : -1; }
    bool GetSpecial() const { return m_record && m_record->m_special; }
    bool IsAmmoOnly() const { return m_record && m_record->m_ammoOnly; }
    int GetAmmo() const { return m_record ? m_record->m_ammo : 0; }
    int GetRadius() const { return m_record ? m_record->m_radius : 0; }
    int GetRegenerateTime() const { return m_record ? m_record->m_regenerateTime : 0; }
    bool IsCountingForAchievement() const { return m_record && m_record->m_countsForAchievement; }

    // A weapon table that replaces the player's weapon manager for every pick-up (tests; null:
    // the weapon manager; not owned).
    static IPickUpWeapons* s_weapons;
    // The last notice shown (amount; -1 none), for the HUD and tests.
    int m_lastNotice = -1;
    // Times the pick-up's sound was started (here or at another player's position), for tests.
    mutable int m_soundsPlayed = 0;

private:
    // The weapon part; returns false when the pick-up must stay (a full weapon, no power given).
    bool GiveWeapon(IPickUpWeapons& weapons, int weapon, int ammo, bool ammoOnly, bool powerGiven);
    // The HUD's 2000 ms pick-up notice with the icon and the amount; a single-player notice
    // also takes one off the pick-ups counted in the pick-up's zone.
    void Notice(CSprite* icon, int amount, bool countInZone);
    // The local player's weapon part of a match's consumption.
    void GiveWeaponMp(IPickUpWeapons& weapons, bool powerGiven);
    void PlayPickUpSound() const;
    // The end of a match's consumption: the host's announcement and regeneration list, and
    // whether the pick-up goes away.
    void CloseConsumptionMp(CGameObject* player, int playerIndex, bool otherPlayer);

    TComponentRecord<CComponentPowerUp> m_record;
    SoundId m_sound = nullptr;
};
