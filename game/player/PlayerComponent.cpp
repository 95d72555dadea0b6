#include "game/player/PlayerComponent.h"

#include "game/objects/CGameObject.h"

void PlayerComponent::SaveGame(CZone* zone)
{
    m_checkpointZone = zone != nullptr ? zone : (m_owner != nullptr ? m_owner->GetZone() : nullptr);
    ++m_checkpointCount;
}
