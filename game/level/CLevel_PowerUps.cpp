// The level's pick-ups that come back after their regeneration time or go away when dropped,
// and the player's place carried into a level reloaded with more sections.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponManager.h"

namespace {

int LevelPowerUpRegenerateSeconds(const CGameObject* object)
{
    const auto* powerUp = object != nullptr
                              ? dynamic_cast<const CPowerUpComponent*>(object->GetComponent(CPowerUpComponent::TYPE))
                              : nullptr;
    return powerUp != nullptr ? powerUp->GetRegenerateTime() : -1;
}

void LevelAnnouncePowerUp(const CGameObject* object)
{
    if (MpManager::Singleton != nullptr && MpManager::Singleton->IsServer())
        MpManager::Singleton->MP_ServerAddPowerUpMessage(object, -1);
}

} // namespace

int (*CLevel::s_powerUpRegenerateSeconds)(const CGameObject*) = &LevelPowerUpRegenerateSeconds;

void CLevel::RespawnPowerUps()
{
    const unsigned int now = vantry::os::Timer::getRealTime();
    // Oldest first; erasing from the back keeps the indices of the entries still to visit.
    for (std::size_t i = m_powerUpsToRespawn.size(); i-- > 0;) {
        CGameObject* object = FindObjectInRooms(m_powerUpsToRespawn[i].m_instanceId);
        if (object == nullptr)
            continue;
        const int seconds = s_powerUpRegenerateSeconds != nullptr ? s_powerUpRegenerateSeconds(object) : -1;
        if (seconds < 0 || now - m_powerUpsToRespawn[i].m_time <= 1000u * static_cast<unsigned int>(seconds))
            continue;
        object->Enable(true);
        m_powerUpsToRespawn.erase(m_powerUpsToRespawn.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CLevel::RemovePowerUps()
{
    RemoveDroppedPowerUps(false);
}

void CLevel::MP_RespawnPowerUps()
{
    const unsigned int now = vantry::os::Timer::getRealTime();
    for (std::size_t i = 0; i < m_powerUpsToRespawn.size();) {
        CGameObject* object = FindObjectInRooms(m_powerUpsToRespawn[i].m_instanceId);
        const int seconds = object != nullptr && s_powerUpRegenerateSeconds != nullptr ? s_powerUpRegenerateSeconds(object) : -1;
        if (seconds < 0 || now - m_powerUpsToRespawn[i].m_time <= 1000u * static_cast<unsigned int>(seconds)) {
            ++i;
            continue;
        }
        object->Enable(true);
        m_powerUpsToRespawn.erase(m_powerUpsToRespawn.begin() + static_cast<std::ptrdiff_t>(i));
        LevelAnnouncePowerUp(object);
    }
}

void CLevel::MP_RemovePowerUps()
{
    RemoveDroppedPowerUps(true);
}

// Drops older than 30 s go back to their pool, oldest first (erasing from the back keeps the
// indices still to visit); in a match every device hears of each.
void CLevel::RemoveDroppedPowerUps(bool announce)
{
    const unsigned int now = vantry::os::Timer::getRealTime();
    for (std::size_t i = m_powerUpsToRemove.size(); i-- > 0;) {
        CGameObject* object = FindObjectInRooms(m_powerUpsToRemove[i].m_instanceId);
        if (object == nullptr || now - m_powerUpsToRemove[i].m_time <= DROPPED_POWER_UP_MS)
            continue;
        object->Enable(false);
        if (announce)
            LevelAnnouncePowerUp(object);
        object->ReqInvalidate();
        m_powerUpsToRemove.erase(m_powerUpsToRemove.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

CGameObject* CLevel::GetExplosionEffect(const vantry::core::vector3df& position)
{
    return GetElementById(EXPLOSION_TEMPLATE, position);
}

void CLevel::UpdateMCSavedData()
{
    if (!m_hasCarriedState)
        return;
    if (CGameObject* player = GetPlayer()) {
        player->SetPosition(m_carriedPosition);
        player->ResetOldPosition();
        player->SetRotationQauternion(m_carriedRotation);
        // The rooms follow the player to the zone it was carried into.
        CZone* zone = m_zonesManager != nullptr ? m_zonesManager->GetZoneFromPos(m_carriedPosition) : nullptr;
        if (zone != nullptr) {
            m_zonesManager->TeleportInZone(zone);
            player->SetZone(zone);
        }
    }
    PlayerComponent* control = GetPlayerComponent();
    if (CWeaponManager* weapons = control != nullptr ? control->GetWeaponManager() : nullptr)
        weapons->SetCurrentWeapon(m_carriedWeaponSlot, 0);
}
