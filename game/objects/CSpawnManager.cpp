#include "game/objects/CSpawnManager.h"

#include "game/app/GlobalEventManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectEvents.h"

void CSpawnManager::SetEnded()
{
    m_ended = true;
    if (GlobalEventManager::Singleton != nullptr && m_owner != nullptr)
        GlobalEventManager::Singleton->raiseSync(EvObjectId(EvObjectId::SPAWN_END, m_owner->GetID()));
}
