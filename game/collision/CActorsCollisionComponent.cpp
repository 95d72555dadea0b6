/*
 * Loads the body record and, in Init, derives the scaled sizes from it; Load has to come first,
 * because Init returns early without a record or an owner.
 */
#include "game/collision/CActorsCollisionComponent.h"

#include "game/objects/CGameObject.h"

bool CActorsCollisionComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, GetTemplate());
}

void CActorsCollisionComponent::Init()
{
    if (!m_record || m_owner == nullptr)
        return;
    m_radius = m_record->m_radius * m_owner->m_scale.Y;
    m_height = m_record->m_height * m_owner->m_scale.Z;
    m_owner->m_bodyRadius = m_radius;
    m_owner->m_bodyHeight = m_height;
    m_initialized = true;
}
