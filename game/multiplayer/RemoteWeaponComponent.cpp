/*
 * Keeps the ammunition counts and the muzzle flash of a weapon that is shown but not simulated
 * here. The three ammunition parameters have to be set before Init, which splits them into
 * magazine and reserve and hangs the flash object under the owner's model. After that DoFire,
 * DoReload and SetTotalAmmo change the counts, and DoFire starts a flash time that Update runs
 * down. Showing and hiding go through ShowFlash, so the shown state and the object's visibility
 * change together.
 */
#include "game/multiplayer/RemoteWeaponComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/weapons/CombatMatch.h"

RemoteWeaponComponent::~RemoteWeaponComponent()
{
    if (m_ownsMuzzle)
        delete m_muzzle;
}

bool RemoteWeaponComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

void RemoteWeaponComponent::Init()
{
    m_totalAmmo = m_initialAmmo;
    m_magazine = m_magazineSize;
    if (m_initialAmmo != -1) {
        // -1 is unlimited and skips the split. With a magazine of 30, an initial 100 gives 30 and
        // 70 in reserve, an initial 5 gives 5 and 0.
        if (m_initialAmmo < m_magazineSize) {
            m_magazine = m_initialAmmo;
            m_totalAmmo = 0;
        } else {
            m_totalAmmo = m_initialAmmo - m_magazineSize;
        }
    }
    if (!m_record)
        return;
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (node != nullptr)
        m_attachNode = node->getSceneNodeFromName(m_record->m_muzzleNode.c_str());
    if (m_muzzle == nullptr && m_record->m_muzzleObjectId > 0) {
        if (CGameObjectManager* library = CombatObjectManager()) {
            m_muzzle = library->CreateObjectFromLibrary(m_record->m_muzzleObjectId, nullptr);
            m_ownsMuzzle = m_muzzle != nullptr;
        }
    }
    if (m_muzzle != nullptr && m_attachNode != nullptr && m_muzzle->GetSceneNode() != nullptr)
        m_attachNode->addChild(m_muzzle->GetSceneNode());
    ShowFlash(false);
}

void RemoteWeaponComponent::DoReload()
{
    const int old = m_magazine;
    m_magazine = m_magazineSize;
    if (m_totalAmmo == -1)
        return;
    const int needed = m_magazineSize - old;
    // Magazine 10 of 30 with 15 in reserve: 20 are needed, so all 15 go in, leaving 25 and 0.
    if (m_totalAmmo >= needed) {
        m_totalAmmo -= needed;
    } else {
        m_magazine = old + m_totalAmmo;
        m_totalAmmo = 0;
    }
}

int RemoteWeaponComponent::SetTotalAmmo(int n)
{
    const int old = m_totalAmmo;
    if (m_maxAmmo == -1) {
        m_totalAmmo = n;
        return n - old;
    }
    if (m_totalAmmo == m_maxAmmo)
        return 0;
    m_totalAmmo = n < m_maxAmmo ? n : m_maxAmmo;
    return m_totalAmmo - old;
}

void RemoteWeaponComponent::ResetWeapon()
{
    m_magazine = 0;
    m_totalAmmo = m_initialAmmo;
}

void RemoteWeaponComponent::DoFire(bool spend, bool flash)
{
    if (spend)
        --m_magazine;
    if (flash && m_muzzle != nullptr) {
        ShowFlash(true);
        // Update does not count down a time below 1: such a flash stays up until StopMuzzleEffect.
        m_flashTime = m_record ? m_record->m_muzzleTime : 0;
    }
}

void RemoteWeaponComponent::Update(int dt)
{
    // The remote player updates its weapon's component itself, not through the weapon object:
    // the level hears of the update here, as it does of the components its objects update.
    if (CLevel* level = CLevel::GetLevel())
        level->NoteComponentUpdated(TYPE);
    if (m_muzzle == nullptr || m_flashTime < 1)
        return;
    m_flashTime -= dt;
    if (m_flashTime <= 0)
        ShowFlash(false);
}

void RemoteWeaponComponent::StopMuzzleEffect()
{
    m_flashTime = -1;
    ShowFlash(false);
}

void RemoteWeaponComponent::ShowFlash(bool show)
{
    m_flashShown = show && m_muzzle != nullptr;
    if (m_muzzle != nullptr)
        m_muzzle->SetVisible(show);
}
