#include "game/ai/CNPCComponent.h"

#include "game/ai/CAwarenessComponent.h"
#include "game/objects/CGameObject.h"

void CNPCComponent::SetCurrentTarget(CGameObject* target)
{
    m_currentTarget = target;
    if (m_owner == nullptr)
        return;
    if (auto* awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE)))
        awareness->SetTrackedTarget(target);
}

void CNPCComponent::SetPrimaryTarget(CGameObject* target)
{
    m_primaryTarget = target;
}
