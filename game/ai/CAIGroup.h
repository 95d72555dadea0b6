// CAIGroup: a squad of NPCs that share an objective. The AI controller creates squads (level
// records, or a group component naming a squad that does not exist yet), owns them and updates
// them once per frame. A script may give a squad the kill-target objective; while it holds the
// members' brains ask the squad for a target, and a squad with the give-target-to-nearest flag
// hands the player to the member nearest to it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CGameObject;
class CNPCComponent;

class CAIGroup
{
public:
    // The object event members receive when the objective changed; data: CGameObject* const*.
    static constexpr int EVENT_OBJECTIVE_CHANGED = 23;
    enum : std::uint32_t { MEMBER_ACTIVE = 1, MEMBER_HAS_TARGET = 2 };

    struct TGroupMember
    {
        CGameObject* object = nullptr;
        CNPCComponent* npc = nullptr;  // the member's tactical component (type 62), may be null
        std::uint32_t flags = 0;
    };

    CAIGroup(int id, bool giveTargetToNearest, bool canSearch);

    // The squad the object's group component joined, or null.
    static CAIGroup* GetGroupOf(const CGameObject* object);

    int GetId() const { return m_id; }
    bool IsActive() const { return m_active; }
    bool GivesTargetToNearest() const { return m_giveTargetToNearest; }
    const std::vector<TGroupMember>& GetMembers() const { return m_members; }

    // Duplicates are not detected.
    void AddMember(CGameObject* object);
    // Removes the first member with that object, keeping the others' order.
    void RemoveMember(CGameObject* object);
    // Marks the first member with that object active, then the squad (also for a non-member).
    void Activate(CGameObject* object);
    // Clears the member's active and target bits; the squad stays active while any member is.
    void Deactivate(CGameObject* object);

    // Kill-target objective: the target joins the objective targets (never removed) and every
    // active living member gets object event 23. The second argument is not used.
    void SetObjective_KillTarget(CGameObject* target, int unused = 0);
    bool HasObjective() const { return m_objective != 0; }
    // The kill-target objective holds and some objective target lives.
    bool HasValidTarget() const;
    bool CanSearchTarget() const { return m_canSearch; }
    // The living objective target nearest to the requester (earliest on equal distance), or
    // null; marks the requester as given a target.
    CGameObject* RequestTarget(CGameObject* requester) { return RequestTargetOnObjective(requester); }
    CGameObject* RequestTargetOnObjective(CGameObject* requester);
    bool CanChooseOtherTargenOnObjective(CGameObject*, bool) const { return true; }
    // Ends the objective when its targets are all dead; hands out the player (see the class
    // comment). ms is unused.
    void Update(int ms);

private:
    int m_id = 0;
    bool m_active = false;
    bool m_giveTargetToNearest = false;
    bool m_canSearch = false;
    std::vector<TGroupMember> m_members;
    std::vector<CGameObject*> m_objectiveTargets;
    int m_objective = 0;
};
