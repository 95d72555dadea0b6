#include "game/ai/CNPCComponent.h"

#include "game/ai/CAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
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
    if (target == m_currentTarget || m_owner == nullptr)
        return;
    if (auto* brain = static_cast<CAIComponent*>(m_owner->GetComponent(CAIComponent::TYPE)))
        brain->SetReselect();
}

void CNPCComponent::StopMotion()
{
    if (m_owner != nullptr && m_owner->m_motion != nullptr)
        static_cast<CMotionComponent*>(m_owner->m_motion)->StopMotion();
}

void CNPCComponent::SearchTarget(const vantry::core::vector3df& point, CZone* zone)
{
    if (m_owner != nullptr && m_owner->m_motion != nullptr)
        static_cast<CMotionComponent*>(m_owner->m_motion)->StartRunToPositionUsingNavMesh(point, zone);
}
