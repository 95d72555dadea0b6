#include "game/player/CPowerUpComponent.h"

#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"

#include <memory>

IPickUpWeapons* CPowerUpComponent::s_weapons = nullptr;

namespace {

// The player's weapon manager seen as a pick-up's weapon table (by weapon id).
class CPickUpWeaponManager : public IPickUpWeapons
{
public:
    explicit CPickUpWeaponManager(CWeaponManager& m) : m_manager(m) {}
    int GetSlotCount() const override { return static_cast<int>(m_manager.GetSlots().size()); }
    int GetWeaponSlot(int id) const override { return m_manager.GetWeaponSlot(id); }
    int GetFirstFreeSlot() const override { return m_manager.GetFirstFreeSlot(); }
    bool HasWeapon(int id) const override { return Weapon(id) != nullptr; }
    bool IsAvailable(int id) const override
    {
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
    int SetTotalAmmo(int id, int reserve) override
    {
        return Weapon(id) != nullptr ? Weapon(id)->SetTotalAmmo(reserve, 0) : 0;
    }
    int GetCurrentWeaponSlot() const override { return m_manager.GetCurrentWeaponSlot(); }
    void SetCurrentWeapon(int id) override
    {
        const int index = m_manager.GetWeaponIndexById(id);
        if (index >= 0)
            m_manager.SetCurrentWeapon(index, 0);
    }

private:
    CWeaponComponent* Weapon(int id) const
    {
        const int index = m_manager.GetWeaponIndexById(id);
        return index >= 0 ? m_manager.GetWeapon(index) : nullptr;
    }
    CWeaponManager& m_manager;
};

} // namespace

void CPowerUpComponent::Init()
{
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
    const float reach = static_cast<float>(m_record->m_radius) + player->GetRadius();
    if (m_owner->GetPosition().getDistanceFromSQ(player->GetPosition()) < reach * reach)
        ConsumePowerUp(player);
}

bool CPowerUpComponent::GiveWeapon(IPickUpWeapons& weapons, int weapon, int ammo, bool ammoOnly, bool powerGiven)
{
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
        const int added = weapons.SetTotalAmmo(weapon, weapons.GetReserve(weapon) + ammo);
        if (!powerGiven)
            Notice(added);
        return true;
    }
    const bool available = weapons.IsAvailable(weapon);
    const int max = weapons.GetMaxAmo(weapon);
    if (available && max != 0 && weapons.GetReserve(weapon) >= max)
        return powerGiven; // full: stays unless the power part was taken
    if (!ammoOnly) {
        const bool unusable = !available || !weapons.CanUse(weapon);
        weapons.SetAvailable(weapon);
        // Switching to it leaves aiming: the weapon manager's side does that with the switch.
        if (weapons.GetCurrentWeaponSlot() < slot && unusable)
            weapons.SetCurrentWeapon(weapon);
    }
    const int added = weapons.SetTotalAmmo(weapon, weapons.GetReserve(weapon) + (available ? ammo : 0));
    if (!powerGiven) {
        if (!available)
            Notice(weapons.GetMaxAmmoRecord(weapon));
        else if (added != 0)
            Notice(added);
    }
    return true;
}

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
            const int room = powers->AddNormalPowerAmmo(slot, ammo);
            if (room > 0) {
                Notice(room);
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
        if (!GiveWeapon(*weapons, weapon, ammo, m_record->m_ammoOnly, powerGiven))
            return false;
    } else if (!powerGiven) {
        return false;
    }
    // The level's lists of consumed and dropped pick-ups (regeneration) come with the level's
    // pick-up work; the pick-up itself keeps no timer.
    if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_sound, false, 0, 1, false);
    if (m_owner != nullptr) {
        m_owner->Enable(false);
        m_owner->ReqInvalidate();
    }
    return true;
}
