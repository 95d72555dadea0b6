#include "game/player/CPlayerCaughtComponent.h"

#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

CPlayerCaughtComponent::CPlayerCaughtComponent(CGameObject* owner)
    : IComponent(owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                        owner != nullptr ? &owner->m_rotation.X : nullptr)
{
}

void CPlayerCaughtComponent::Init()
{
    if (m_owner != nullptr)
        m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    CPlayerBaseComponent::ListenToHealth(m_owner, this);
    m_enabled = false;
}

void CPlayerCaughtComponent::Enable(bool on)
{
    ResetControls();
    if (!on)
        EndBlock();
    m_blocking = false;
    // The catcher's camera and the level's control layout come with the boss and the HUD.
    EnablePlayerControl(on);
    m_enabled = on;
}

void CPlayerCaughtComponent::ReceiveDamage(const CDamage& damage)
{
    CPlayerBaseComponent::PassDamageToBase(m_owner, damage);
}

void CPlayerCaughtComponent::OnEvent(int event, const void* data)
{
    if (const CDamage* damage = CPlayerBaseComponent::DamageOfHealthEvent(event, data))
        ReceiveDamage(*damage);
}

void CPlayerCaughtComponent::SendBlockEvent(const char* name, const int* parameter)
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    if (weapon == nullptr || weapons->GetCurrentWeaponType() != BLOCK_WEAPON_ID)
        return;
    IC_Event_Script_Event e;
    e.name = name;
    if (parameter != nullptr) {
        SScriptEventValue v;
        v.number = *parameter;
        e.values.push_back(v);
    }
    weapon->OnEvent(CGameObject::EVENT_SCRIPT, &e);
    m_sentEvents.push_back(name);
}

void CPlayerCaughtComponent::StartBlock(int parameter)
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(BLOCK_WEAPON_ID) : -1;
    if (index < 0 || weapons->GetWeapon(index) == nullptr)
        return;
    weapons->ForceChangeWeapon(index);
    SendBlockEvent("block", &parameter);
}

void CPlayerCaughtComponent::EndBlock()
{
    SendBlockEvent("block_end", nullptr);
}

void CPlayerCaughtComponent::Update(int)
{
    if (m_owner == nullptr)
        return;
    if (m_owner->IsDead()) {
        Enable(false);
        if (m_player != nullptr)
            m_player->Enable(true);
        return;
    }
    if (m_firePressed) {
        m_firePressed = false;
        m_blocking = true;
        SendBlockEvent("block_fire", nullptr);
    }
    // The base update (regeneration) does not run while caught. The owner follows the catcher's
    // camera and the weapon manager animates the block weapon once those are wired to the level.
}
