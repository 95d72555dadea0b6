/*
 * Moves an object between AI squads: SetGroup only writes the wanted id, and ReInit leaves the old
 * squad before it finds or creates the new one.
 */
#include "game/ai/CGroupComponent.h"

#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CNPCComponent.h"
#include "game/objects/CGameObject.h"

void CGroupComponent::ReInit()
{
    if (m_group != nullptr)
        m_group->RemoveMember(m_owner);
    if (!m_record)
        return;
    m_groupId = m_record->m_groupId;
    if (m_groupId < 0)
        return;
    CAIController* ai = CAIController::Singleton;
    if (ai == nullptr) {
        m_group = nullptr;  // no level: no squad to join
        return;
    }
    m_group = ai->GetGroupById(m_groupId);
    // Only the first member's record settings shape the squad; a later member with the same id
    // joins it as it stands.
    if (m_group == nullptr)
        m_group = ai->CreateGroup(m_groupId, m_record->m_assignPlayerTarget, m_record->m_canSearchTarget);
    m_group->AddMember(m_owner);
    if (m_owner != nullptr) {
        if (auto* npc = static_cast<CNPCComponent*>(m_owner->GetComponent(CNPCComponent::TYPE)))
            npc->SetGroup(m_group);
    }
}

void CGroupComponent::SetGroup(int id)
{
    // Until ReInit copies this id, GetGroupId and GetGroup still answer with the old squad.
    m_record.Mutable()->m_groupId = id;
}
