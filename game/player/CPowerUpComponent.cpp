/*
 * Gives the player what a pick-up holds, along two separate routes. In single player, Update tests
 * the distance and ConsumePowerUp applies the power part, then the weapon part, and may refuse,
 * leaving the object enabled for a later try. In a match Update does nothing; ConsumePowerUpMp is
 * called with a player index, applies the parts for a local or another player, and
 * CloseConsumptionMp finishes. Both routes reach weapons through the IPickUpWeapons table and
 * write the level's respawn and drop lists. Whether the power part was given is passed on to the
 * weapon part, which then keeps its own notice silent.
 */
#include "game/player/CPowerUpComponent.h"

#include "engine/core/os.h"
#include "game/level/CGmObjPool.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"

#include <algorithm>
#include <memory>

// Shared by all pick-ups and not owned, so whoever sets it must put it back to null before the
// table is destroyed. While it is set, the weapon manager is not consulted for weapons.
IPickUpWeapons* CPowerUpComponent::s_weapons = nullptr;

namespace {

// The player's weapon manager seen as a pick-up's weapon table (by weapon id).
class CPickUpWeaponManager : public IPickUpWeapons
{
public:
    // Keeps a reference only, so the adapter must not outlive the manager. It caches nothing: each
    // query by id looks the index up again and so follows changes made during the same
    // consumption.
    explicit CPickUpWeaponManager(CWeaponManager& m) : m_manager(m) {}
    int GetSlotCount() const override { return static_cast<int>(m_manager.GetSlots().size()); }
    int GetWeaponSlot(int id) const override { return m_manager.GetWeaponSlot(id); }
    int GetFirstFreeSlot() const override { return m_manager.GetFirstFreeSlot(); }
    bool HasWeapon(int id) const override { return Weapon(id) != nullptr; }
    bool IsAvailable(int id) const override
    {
        // A negative index means the manager does not know the id. The check comes first because
        // the manager's other calls take an index, not an id.
        const int index = m_manager.GetWeaponIndexById(id);
        return index >= 0 && m_manager.IsAvailable(index);
    }
    void SetAvailable(int id) override
    {
        const int index = m_manager.GetWeaponIndexById(id);
        if (index >= 0)
            m_manager.SetWeaponAvailable(index, true);
    }
    void SetWeaponOnSlot(int slot, int id) override { m_manager.SetWeaponOnSlot(slot, id); }
    bool CanUse(int id) const override { return Weapon(id) != nullptr && Weapon(id)->CanUse(); }
    int GetReserve(int id) const override { return Weapon(id) != nullptr ? Weapon(id)->GetReserveAmmo(0) : 0; }
    int GetMaxAmo(int id) const override { return Weapon(id) != nullptr ? Weapon(id)->GetMaxAmo() : 0; }
    int GetMaxAmmoRecord(int id) const override { return Weapon(id) != nullptr ? Weapon(id)->GetMaxAmmo(0) : 0; }
    int GetMaxRechargeAmo(int id) const override { return Weapon(id) != nullptr ? Weapon(id)->GetMaxRechargeAmo() : 0; }
    int SetTotalAmmo(int id, int reserve) override
    {
        // The argument order is the reserve, then the fire mode, where 0 is the first mode. An
        // unknown weapon reports 0 added, which callers read as nothing to announce.
        return Weapon(id) != nullptr ? Weapon(id)->SetTotalAmmo(reserve, 0) : 0;
    }
    int GetCurrentWeaponSlot() const override { return m_manager.GetCurrentWeaponSlot(); }
    void SetCurrentWeapon(int id) override
    {
        const int index = m_manager.GetWeaponIndexById(id);
        if (index >= 0)
            m_manager.SetCurrentWeapon(index, 0);
    }
    CSprite* GetHudIcon(int id) const override
    {
        CLevel* level = CLevel::GetLevel();
        CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
        return interfaces != nullptr ? interfaces->Host().GetWeaponHudIcon(m_manager.GetWeaponIndexById(id)) : nullptr;
    }

private:
    CWeaponComponent* Weapon(int id) const
    {
        // Gives null for an unknown id, which is why the queries above fall back to false or 0
        // instead of failing.
        const int index = m_manager.GetWeaponIndexById(id);
        return index >= 0 ? m_manager.GetWeapon(index) : nullptr;
    }
    CWeaponManager& m_manager;
};

// The table a test set, else the player's weapon manager (kept in `holder`); null without either.
IPickUpWeapons* PickUpWeaponsTable(std::unique_ptr<CPickUpWeaponManager>& holder)
{
    if (CPowerUpComponent::s_weapons != nullptr)
        return CPowerUpComponent::s_weapons;
    if (CWeaponManager::GetInstance() == nullptr)
        return nullptr;
    // The caller's holder owns the adapter, so the returned pointer is valid only while that
    // holder lives. With a test table the holder stays empty.
    holder.reset(new CPickUpWeaponManager(*CWeaponManager::GetInstance()));
    return holder.get();
}

CPowerManager* PickUpPowersOf(CGameObject* player)
{
    // The cast yields null for a missing component as well as for one of another class, so both
    // cases end as "no powers".
    auto* pc = player != nullptr ? dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)) : nullptr;
    return pc != nullptr ? pc->GetPowerManager() : nullptr;
}

// The pool of thrown grenades in a match.
constexpr int PickUpGrenadePoolTemplate = 2586;

// True when one of the match's thrown grenades of `thrower` is still live.
bool PickUpHasLiveThrow(const CGameObject* thrower)
{
    CLevel* level = CLevel::GetLevel();
    // Without a level or a pool no throw can be found, so the answer is false and the caller goes
    // on to give the ammunition.
    const CGmObjPool* pool = level != nullptr ? level->GetPoolForTemplateID(PickUpGrenadePoolTemplate) : nullptr;
    if (pool == nullptr)
        return false;
    for (unsigned i = 0; i < pool->Capacity(); ++i) {
        const CGameObject* object = pool->Slot(i);
        // Pool slots may be empty or hold a disabled object; only an enabled grenade counts as
        // live.
        if (object == nullptr || !object->IsEnabled())
            continue;
        const auto* grenade = dynamic_cast<const CGrenadeComponent*>(object->GetComponent(CGrenadeComponent::TYPE));
        if (grenade != nullptr && grenade->GetThrower() == thrower)
            return true;
    }
    return false;
}

} // namespace

void CPowerUpComponent::Notice(CSprite* icon, int amount, bool countInZone)
{
    // Recorded before the interface is looked up, so the amount is kept even when there is no HUD
    // to show it.
    m_lastNotice = amount;
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    if (interfaces != nullptr && interfaces->Normal() != nullptr)
        interfaces->Normal()->ShowPowerUpInfo(icon, amount);
    CZone* zone = m_owner != nullptr ? m_owner->GetZone() : nullptr;
    // The check against zero keeps the zone's count from going negative. In single player the
    // weapon part shows no notice after a power notice, so one consumption takes off at most one.
    if (countInZone && zone != nullptr && zone->m_powerUpCount > 0)
        --zone->m_powerUpCount;
}

void CPowerUpComponent::PlayPickUpSound() const
{
    // Counted before the null checks, so a pick-up without a resolved sound still raises the
    // counter. The field is mutable because this method is const.
    ++m_soundsPlayed;
    if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_sound, false, 0, 1, false);
}

void CPowerUpComponent::Init()
{
    // The name is resolved once, here. If the record has no name or the sound manager does not
    // exist yet, the sound stays null and the play steps skip it until Init runs again.
    m_sound = nullptr;
    if (m_record && !m_record->m_name.empty() && AuvoSoundManager::Singleton != nullptr)
        m_sound = AuvoSoundManager::Singleton->GetSoundIdFromName(m_record->m_name.c_str());
}

void CPowerUpComponent::Update(int)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    // In a match the host decides who takes a pick-up, for every player alike
    // (MpManager::MP_ServerUpdatePickUps); no device takes one on its own.
    if (m_owner == nullptr || !m_owner->IsEnabled() || player == nullptr || !m_record || CombatMatch().IsMatch())
        return;
    // Squared distances are compared, which saves a square root. With a record radius of 100 and a
    // player radius of 50, reach is 150 and the squared distance must be below 22500; at exactly
    // 150 nothing happens.
    const float reach = static_cast<float>(m_record->m_radius) + player->GetRadius();
    // The result is not needed: a refused pick-up stays enabled and is tried again on the next
    // update, so a full weapon takes it once some ammunition has been spent.
    if (m_owner->GetPosition().getDistanceFromSQ(player->GetPosition()) < reach * reach)
        ConsumePowerUp(player);
}

bool CPowerUpComponent::GiveWeapon(IPickUpWeapons& weapons, int weapon, int ammo, bool ammoOnly, bool powerGiven)
{
    // A negative slot means the weapon is not in the player's list yet. It is then placed in a
    // slot first, unless the pick-up is ammunition only, which just raises the reserve.
    const int slot = weapons.GetWeaponSlot(weapon);
    if (slot < 0) {
        if (!weapons.HasWeapon(weapon))
            return true;
        if (!ammoOnly) {
            // The free slot, else slot 0 (as a match does): never a slot outside the list.
            int target = weapons.GetFirstFreeSlot();
            if (target < 0 || target >= weapons.GetSlotCount())
                target = 0;
            if (weapons.GetSlotCount() > 0)
                weapons.SetWeaponOnSlot(target, weapon);
            weapons.SetAvailable(weapon);
        }
        // The table takes a new total, not an increment: a reserve of 30 and 20 rounds asks for
        // 50. What comes back is the amount really added, and that is what the notice shows.
        const int added = weapons.SetTotalAmmo(weapon, weapons.GetReserve(weapon) + ammo);
        if (!powerGiven)
            Notice(weapons.GetHudIcon(weapon), added, true);
        return true;
    }
    // Must be read before SetAvailable below, since the full check, the switch, the ammunition and
    // the notice all depend on whether the player had the weapon beforehand.
    const bool available = weapons.IsAvailable(weapon);
    const int max = weapons.GetMaxAmo(weapon);
    // A maximum of 0 switches the full check off, and a weapon the player lacks is never treated
    // as full.
    if (available && max != 0 && weapons.GetReserve(weapon) >= max)
        return powerGiven; // full: stays unless the power part was taken
    if (!ammoOnly) {
        // Judged before the weapon is made available and before ammunition is added. Only a weapon
        // that was missing or unusable, and sits in a higher slot than the current one, is
        // switched to: from slot 1 to slot 3, but not to slot 0.
        const bool unusable = !available || !weapons.CanUse(weapon);
        weapons.SetAvailable(weapon);
        // Switching to it leaves aiming first.
        if (weapons.GetCurrentWeaponSlot() < slot && unusable) {
            if (CLevel* level = CLevel::GetLevel())
                level->WeaponUnAim();
            weapons.SetCurrentWeapon(weapon);
        }
    }
    // A newly gained weapon gets none of the pick-up's ammunition, its present reserve is just set
    // again; an owned one gets the full amount on top.
    const int added = weapons.SetTotalAmmo(weapon, weapons.GetReserve(weapon) + (available ? ammo : 0));
    if (!powerGiven) {
        if (!available)
            Notice(weapons.GetHudIcon(weapon), weapons.GetMaxAmmoRecord(weapon), true);
        else if (added != 0)
            Notice(weapons.GetHudIcon(weapon), added, true);
    }
    return true;
}

// The power part runs first because its outcome decides two things in the weapon part: whether a
// notice is shown and whether a full weapon may refuse the pick-up.
bool CPowerUpComponent::ConsumePowerUp(CGameObject* player)
{
    if (player == nullptr || !m_record)
        return false;
    const int weapon = m_record->m_weapon, power = m_record->m_power, ammo = m_record->m_ammo;
    bool powerGiven = false;
    if (power != -1) {
        auto* pc = dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE));
        CPowerManager* powers = pc != nullptr ? pc->GetPowerManager() : nullptr;
        const int slot = powers != nullptr ? powers->GetPowerSlot(power) : -1;
        if (slot >= 0) {
            // The same ammunition figure serves both parts. A result of 0 leaves powerGiven false,
            // so a full power alone does not use up the pick-up.
            const int room = powers->AddNormalPowerAmmo(slot, ammo);
            if (room > 0) {
                Notice(powers->GetNormalPowerSprite(slot), room, true);
                powerGiven = true;
            }
        }
    }
    // The table a test set, else the player's weapon manager.
    std::unique_ptr<CPickUpWeaponManager> managerTable;
    IPickUpWeapons* weapons = s_weapons;
    if (weapons == nullptr && CWeaponManager::GetInstance() != nullptr) {
        managerTable.reset(new CPickUpWeaponManager(*CWeaponManager::GetInstance()));
        weapons = managerTable.get();
    }
    if (weapon != -1 && weapons != nullptr) {
        const bool given = GiveWeapon(*weapons, weapon, ammo, m_record->m_ammoOnly, powerGiven);
        // The HUD's weapon selector shows the weapons the player now has.
        if (CLevel* level = CLevel::GetLevel())
            level->SetChangeWeaponButtonFrames();
        // Refusal happens only for a full weapon with no power given, a case in which no weapon or
        // power state was changed, so the object can simply stay enabled.
        if (!given)
            return false;
    } else if (!powerGiven) {
        return false;
    }
    // A placed pick-up comes back after its regeneration time (the level's consumed list, newest
    // first); a dropped one leaves the level's list of drops.
    if (CLevel* level = CLevel::GetLevel(); level != nullptr && m_owner != nullptr) {
        const int id = m_owner->GetID();
        // Ids below 100000 are placed objects, so 99999 may be listed for respawn while 100000
        // counts as dropped. A placed one with a negative time is not listed.
        if (id < FIRST_DROPPED_ID && GetRegenerateTime() >= 0) {
            CLevel::PowerUpsData entry;
            entry.m_instanceId = id;
            // This is the moment of the pick-up, not the time it is due back. New entries go to
            // the front, which keeps the list newest first.
            entry.m_time = vantry::os::Timer::getRealTime();
            level->m_powerUpsToRespawn.insert(level->m_powerUpsToRespawn.begin(), entry);
        } else if (id >= FIRST_DROPPED_ID) {
            auto& list = level->m_powerUpsToRemove;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [id](const CLevel::PowerUpsData& e) { return e.m_instanceId == id; }),
                       list.end());
        }
    }
    if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_sound, false, 0, 1, false);
    if (m_owner != nullptr) {
        // Disabling is what stops Update from consuming the same pick-up again on the next update.
        m_owner->Enable(false);
        m_owner->ReqInvalidate();
    }
    return true;
}

// Needs a record and a live MpManager, both checked by ConsumePowerUpMp. Unlike the single-player
// version it reports no refusal, so an early return here still lets the caller close the
// consumption.
void CPowerUpComponent::GiveWeaponMp(IPickUpWeapons& weapons, bool powerGiven)
{
    const int weapon = m_record->m_weapon, ammo = m_record->m_ammo, power = m_record->m_power;
    const bool ammoOnly = m_record->m_ammoOnly;
    const bool stay = MpManager::Singleton->m_gameDetails.weaponsStay;
    const int slot = weapons.GetWeaponSlot(weapon);
    if (slot < 0) {
        if (!weapons.HasWeapon(weapon))
            return;
        if (!ammoOnly) {
            // Slot 0 is used whether or not another slot is free, unlike in single player.
            if (weapons.GetSlotCount() > 0)
                weapons.SetWeaponOnSlot(0, weapon);
            weapons.SetAvailable(weapon);
        }
        const int added = weapons.SetTotalAmmo(weapon, weapons.GetReserve(weapon) + ammo);
        if (added != 0)
            Notice(weapons.GetHudIcon(weapon), added, false);
        PlayPickUpSound();
        return;
    }
    const bool available = weapons.IsAvailable(weapon);
    if (stay && !ammoOnly) {
        // Weapons that stay in place give the weapon only, never ammunition.
        if (available)
            return;
        weapons.SetAvailable(weapon);
        if (slot > weapons.GetCurrentWeaponSlot())
            weapons.SetCurrentWeapon(weapon);
        PlayPickUpSound();
        return;
    }
    const int max = weapons.GetMaxAmo(weapon);
    if (available && max != 0 && weapons.GetReserve(weapon) >= max)
        return; // full: nothing given, yet the pick-up is taken
    if (!ammoOnly) {
        // Taken before SetAvailable for the same reason as in GiveWeapon: afterwards a new weapon
        // could not be told from an owned one.
        const bool unusable = !available || !weapons.CanUse(weapon);
        weapons.SetAvailable(weapon);
        if (weapons.GetCurrentWeaponSlot() < slot && unusable)
            weapons.SetCurrentWeapon(weapon);
        if (!stay && power == 0)
            PlayPickUpSound();
    } else {
        PlayPickUpSound();
    }
    // An owned weapon with 30 in reserve and a pick-up of 20 asks for 50. A newly gained one is
    // set to the record's maximum instead, whatever the pick-up's own amount. Ammunition only adds
    // to the reserve even of a weapon the player does not have.
    const int reserve = available || ammoOnly ? weapons.GetReserve(weapon) + ammo : weapons.GetMaxAmmoRecord(weapon);
    const int added = weapons.SetTotalAmmo(weapon, reserve);
    if (!available && !ammoOnly) {
        // The notice for a new weapon adds the clip to the record's maximum: 90 in reserve and a
        // clip of 30 show 120.
        if (!powerGiven)
            Notice(weapons.GetHudIcon(weapon), weapons.GetMaxAmmoRecord(weapon) + weapons.GetMaxRechargeAmo(weapon), false);
    } else if (!available) {
        if (added != 0)
            Notice(weapons.GetHudIcon(weapon), added, false);
    } else if (added != 0 && !powerGiven) {
        Notice(weapons.GetHudIcon(weapon), added, false);
    }
}

// Another player's pick-up only updates that player's remote component; the local player gets the
// power part, then the weapon part. Apart from the early returns, both branches end in
// CloseConsumptionMp, even when nothing could be added.
void CPowerUpComponent::ConsumePowerUpMp(CGameObject* player, int playerIndex)
{
    MpManager* mp = MpManager::Singleton;
    if (player == nullptr || !m_record || mp == nullptr || !mp->IsMultiplayerGame())
        return;
    const int weapon = m_record->m_weapon, power = m_record->m_power, ammo = m_record->m_ammo;
    const bool ammoOnly = m_record->m_ammoOnly;
    const bool other = playerIndex != mp->m_nPlayerIdx;
    if (other) {
        if (weapon == -1 && power == -1)
            return;
        MpPlayer* record = mp->GetPlayer(playerIndex);
        RemotePlayerComponent* remote = record != nullptr ? record->GetRemoteComponent() : nullptr;
        if (weapon != -1 && remote != nullptr) {
            if (!ammoOnly)
                remote->SetWeaponAvailable(weapon);
            remote->AddToTotalAmmo(ammo, weapon);
        }
    } else {
        CPowerManager* powers = power != -1 ? PickUpPowersOf(player) : nullptr;
        const int slot = powers != nullptr ? powers->GetPowerSlot(power) : -1;
        std::unique_ptr<CPickUpWeaponManager> holder;
        IPickUpWeapons* weapons = PickUpWeaponsTable(holder);
        // Returning here skips the closing step, so the pick-up stays enabled and nothing is
        // announced. A weapon id of 0 counts as no weapon on this branch.
        if (slot < 0 && weapon <= 0)
            return;
        bool powerGiven = false;
        if (slot >= 0 && weapon <= 0) {
            const int room = powers->AddNormalPowerAmmo(slot, ammo);
            if (room > 0) {
                Notice(powers->GetNormalPowerSprite(slot), room, false);
                PlayPickUpSound();
            }
        } else if (slot >= 0) {
            // A weapon that throws this power: its ammunition waits while a throw is live.
            const bool available = weapons != nullptr && weapons->IsAvailable(weapon);
            if (!available) {
                powers->AddNormalPowerAmmo(slot, ammo);
                const int max = powers->GetNormalPowerMaxAmmo(slot);
                if (max != 0) {
                    // For a first pick-up the notice shows the power's maximum, not the amount
                    // just added.
                    Notice(powers->GetNormalPowerSprite(slot), max, false);
                    PlayPickUpSound();
                }
            } else if (!PickUpHasLiveThrow(player)) {
                const int room = powers->AddNormalPowerAmmo(slot, ammo);
                if (room != 0) {
                    Notice(powers->GetNormalPowerSprite(slot), room, false);
                    PlayPickUpSound();
                }
            }
            // Set even when a live throw held the ammunition back or nothing fitted, so the weapon
            // part does not announce an owned or newly gained weapon a second time.
            powerGiven = true;
        }
        if (weapon > 0 && weapons != nullptr) {
            GiveWeaponMp(*weapons, powerGiven);
            if (CLevel* level = CLevel::GetLevel())
                level->SetChangeWeaponButtonFrames();
        }
    }
    CloseConsumptionMp(player, playerIndex, other);
}

// Relies on the caller having checked the player, the record and the MpManager; only the owner and
// the level may be null here.
void CPowerUpComponent::CloseConsumptionMp(CGameObject* player, int playerIndex, bool otherPlayer)
{
    MpManager* mp = MpManager::Singleton;
    CLevel* level = CLevel::GetLevel();
    const int id = m_owner != nullptr ? m_owner->GetID() : -1;
    const bool dropped = id >= FIRST_DROPPED_ID;
    const bool ammoOnly = m_record->m_ammoOnly, stay = mp->m_gameDetails.weaponsStay;
    const int power = m_record->m_power;
    // A placed weapon pick-up without a power stays where it is while the match keeps them.
    const bool staysInPlace = stay && !ammoOnly && power <= 0 && !dropped;
    if (mp->IsServer()) {
        // Sent for a pick-up that stays in place too, since clients still have to learn who
        // received the weapon.
        mp->MP_ServerAddConsumePowerUpMessage(playerIndex, id);
        // A regeneration time of 0 means the pick-up does not come back. One that stays in place
        // is left off the list because it is never disabled.
        if (level != nullptr && !dropped && m_record->m_regenerateTime != 0 && !staysInPlace) {
            CLevel::PowerUpsData entry;
            entry.m_instanceId = id;
            entry.m_time = vantry::os::Timer::getRealTime();
            level->m_powerUpsToRespawn.insert(level->m_powerUpsToRespawn.begin(), entry);
        } else if (level != nullptr && dropped) {
            auto& list = level->m_powerUpsToRemove;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [id](const CLevel::PowerUpsData& e) { return e.m_instanceId == id; }),
                       list.end());
        }
    }
    // A pick-up that stays keeps its object enabled, so it can be given again to the next player.
    if (staysInPlace || m_owner == nullptr)
        return;
    m_owner->Enable(false);
    m_owner->ReqInvalidate();
    if (otherPlayer) {
        // The local player's sound was already played while the parts were given, so only another
        // player's pick-up is sounded here, at that player's position.
        ++m_soundsPlayed;
        if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play3D(m_sound, player->GetPosition(), false, 1, false, 1.0f, 2500.0f, 1.0f, 0);
    }
}
