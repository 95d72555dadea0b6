#include "game/level/CZone.h"

#include "game/objects/CGameObject.h"

CGameObject* CZone::FindObject(int instanceId) const
{
    for (CGameObject* o : m_objects) {
        if (o != nullptr && o->GetID() == instanceId)
            return o;
    }
    return nullptr;
}
