/*
 * Keeps a squad's member list and its one objective, and turns that objective into targets for
 * members. Setting the objective stores a target and notifies the active living members; a member
 * then asks back and gets the nearest living target. The frame update runs only while the squad is
 * active and the objective holds, so both activation and an objective are needed before it hands
 * out the player. It also ends the objective once no stored target lives.
 */
#include "game/ai/CAIGroup.h"

#include "game/ai/CGroupComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"

#include <cfloat>

CAIGroup::CAIGroup(int id, bool giveTargetToNearest, bool canSearch)
    : m_id(id), m_giveTargetToNearest(giveTargetToNearest), m_canSearch(canSearch)
{
}

CAIGroup* CAIGroup::GetGroupOf(const CGameObject* object)
{
    if (object == nullptr)
        return nullptr;
    const auto* component = static_cast<const CGroupComponent*>(object->GetComponent(CGroupComponent::TYPE));
    return component != nullptr ? component->GetGroup() : nullptr;
}

void CAIGroup::AddMember(CGameObject* object)
{
    TGroupMember member;
    member.object = object;
    // Looked up once and kept, so a component the object gains later goes unnoticed. A member with
    // null here still receives objective events but is passed over when the player is handed out.
    member.npc = object != nullptr ? static_cast<CNPCComponent*>(object->GetComponent(CNPCComponent::TYPE)) : nullptr;
    m_members.push_back(member);
}

void CAIGroup::RemoveMember(CGameObject* object)
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->object == object) {
            m_members.erase(it);
            return;
        }
    }
}

void CAIGroup::Activate(CGameObject* object)
{
    for (TGroupMember& m : m_members) {
        if (m.object == object) {
            m.flags |= MEMBER_ACTIVE;
            break;
        }
    }
    m_active = true;
}

void CAIGroup::Deactivate(CGameObject* object)
{
    // Recomputed from the bits in the same walk: with A and B active, deactivating A clears A's
    // bits, then B sets this true again. The walk has no early exit, so each entry of a duplicate
    // is cleared.
    m_active = false;
    for (TGroupMember& m : m_members) {
        if (m.object == object)
            m.flags &= ~std::uint32_t(MEMBER_ACTIVE | MEMBER_HAS_TARGET);
        if ((m.flags & MEMBER_ACTIVE) != 0)
            m_active = true;
    }
}

void CAIGroup::SetObjective_KillTarget(CGameObject* target, int)
{
    m_objective = 1;
    m_objectiveTargets.push_back(target);
    // A member's reaction must not invalidate the walk: notify a copy of the member objects.
    std::vector<CGameObject*> notified;
    for (const TGroupMember& m : m_members) {
        if ((m.flags & MEMBER_ACTIVE) != 0 && m.object != nullptr && !m.object->IsDead())
            notified.push_back(m.object);
    }
    // Listeners get the address of this local, so the pointer is good only during the call.
    CGameObject* const targetCopy = target;
    for (CGameObject* o : notified)
        o->OnEvent(EVENT_OBJECTIVE_CHANGED, &targetCopy);
}

bool CAIGroup::HasValidTarget() const
{
    if (m_objective != 1)
        return false;
    for (CGameObject* t : m_objectiveTargets) {
        if (t != nullptr && !t->IsDead())
            return true;
    }
    return false;
}

CGameObject* CAIGroup::RequestTargetOnObjective(CGameObject* requester)
{
    if (m_objective != 1 || m_objectiveTargets.empty() || requester == nullptr)
        return nullptr;
    CGameObject* best = nullptr;
    float bestDistance = FLT_MAX;
    for (CGameObject* t : m_objectiveTargets) {
        if (t == nullptr || t->IsDead())
            continue;
        // Squared distances keep the order without a root: 5 and 12 units compare as 25 and 144.
        const float d = requester->GetPosition().getDistanceFromSQ(t->GetPosition());
        if (best == nullptr || d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    if (best == nullptr)
        return nullptr;
    // Searched from the back, so of duplicate entries the last gets the bit.
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->object == requester && !it->object->IsDead()) {
            it->flags |= MEMBER_HAS_TARGET;
            break;
        }
    }
    return best;
}

void CAIGroup::Update(int)
{
    if (!m_active || m_objective != 1)
        return;
    if (!HasValidTarget()) {
        // The dead targets stay listed; later walks skip them by their death test.
        m_objective = 0;
        return;
    }
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (!m_giveTargetToNearest || player == nullptr || player->IsDead())
        return;
    CNPCComponent* nearest = nullptr;
    float nearestDistance = FLT_MAX;
    for (const TGroupMember& m : m_members) {
        // Members skipped here cannot block the handout with a target of their own. The active bit
        // is not tested.
        if (m.object == nullptr || m.object->IsDead() || m.object->m_team == 1 || m.npc == nullptr)
            continue;
        if (m.npc->GetPrimaryTarget() != nullptr)
            return;  // one member already has the player: nothing handed out this frame
        const float d = m.object->GetPosition().getDistanceFromSQ(player->GetPosition());
        if (nearest == nullptr || d < nearestDistance) {
            nearest = m.npc;
            nearestDistance = d;
        }
    }
    if (nearest != nullptr)
        nearest->SetPrimaryTarget(player);
}
