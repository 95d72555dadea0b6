#include "game/objects/CTeleportComponent.h"

#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"

void CTeleportComponent::ReInit()
{
    m_target = nullptr;
    CLevel* level = CLevel::GetLevel();
    if (m_record && level != nullptr && level->GetZonesManager() != nullptr)
        m_target = level->GetZonesManager()->FindObject(m_record->m_targetId);
}

void CTeleportComponent::Update(int /*dt*/)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (m_target == nullptr || player == nullptr || !m_record)
        return;
    const float d = player->GetPosition().getDistanceFrom(m_owner->GetPosition());
    const float r = static_cast<float>(m_record->m_range);
    if (d >= r) {
        m_triggered = false;
        return;
    }
    if (m_triggered)
        return;
    m_triggered = true;
    player->RotateYaw(180.0f + m_target->GetRotation().Z - player->GetRotation().Z);
    const float s = static_cast<float>(m_record->m_range) + 150.0f;
    const vantry::core::vector3df& target = m_target->GetPosition();
    const vantry::core::vector3df& f = m_target->m_axisY;
    player->SetPosition(vantry::core::vector3df(target.X - s * f.X, target.Y, target.Z - s * f.Z));
    player->SetZone(m_target->GetZone());
    // The rooms follow the player to the exit's zone: it wakes, with its floors, before the
    // player's next step (a zone no doorway joins to the player's would otherwise stay asleep
    // and the player would fall through its floor).
    if (m_target->GetZone() != nullptr && level->GetZonesManager() != nullptr)
        level->GetZonesManager()->TeleportInZone(m_target->GetZone());
    if (auto* pc = static_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)))
        pc->TeleportReset();
    if (auto* other = static_cast<CTeleportComponent*>(m_target->GetComponent(TYPE)))
        other->m_triggered = false;
}
