// CNPCComponent (type 62): the tactical body of an ordinary enemy soldier. It carries out what
// the brain (CAIComponent) and the squad decide: it moves, takes cover, aims and fires.
//
// This is the part that the squads, the brain and the awareness need today: the current and
// primary targets, the squad, the action, the motion state, the goal kind and the brain's
// requests in their least form (an attack is the attack action until StopAttack; searching
// runs to the point on the navigation mesh; hiding, repositioning and goals do nothing yet).
// Movement states, cover, aiming and the attacks themselves complete with the NPC body's own
// work. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"

class CAIGroup;
class CZone;

class CNPCComponent : public IComponent
{
public:
    static constexpr int TYPE = 62;
    // Actions.
    enum : int { ACTION_NONE = 0, ACTION_ATTACK = 2, ACTION_MACHINE_GUN = 3 };
    // Motion states the brain tests.
    enum : int { MOTION_STAND = 0, MOTION_FALL_TO_GOAL = 8, MOTION_JUMP_ATTACK = 10, MOTION_STOMP_ATTACK = 11 };
    // Goal kinds the brain tests.
    enum : int { GOAL_NONE = 0, GOAL_REACH_MELEE = 256, GOAL_PATROL = 512 };

    explicit CNPCComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }

    CGameObject* GetCurrentTarget() const { return m_currentTarget; }
    // Also the awareness component's tracked target; its seen, heard and close flags restart.
    void SetCurrentTarget(CGameObject* target);
    CGameObject* GetPrimaryTarget() const { return m_primaryTarget; }
    // The target forced by the squad or a script. The brain chooses again when it is not the
    // current target.
    void SetPrimaryTarget(CGameObject* target);

    CAIGroup* GetGroup() const { return m_group; }
    void SetGroup(CAIGroup* group) { m_group = group; }
    int GetAction() const { return m_action; }
    void SetAction(int action) { m_action = action; }
    int GetMotion() const { return m_motion; }
    void SetMotion(int motion) { m_motion = motion; }
    int GetGoalKind() const { return m_goalKind; }
    void SetGoalKind(int goal) { m_goalKind = goal; }

    // --- What the brain asks of the body (same frame, main thread) ---
    virtual void TryToAchiveGoal() {}
    // Stops the owner's motion component.
    virtual void StopMotion();
    // The distance at which the NPC prefers to fight (world units).
    virtual float GetPreferredRange() const { return m_preferredRange; }
    void SetPreferredRange(float range) { m_preferredRange = range; }
    // Whether an attack on the current target may start now.
    virtual bool CanAttack(bool) const { return m_currentTarget != nullptr && !m_currentTarget->IsDead(); }
    // True when an attack was chosen.
    virtual bool ChooseAttack() { return m_currentTarget != nullptr; }
    virtual void Attack() { m_action = ACTION_ATTACK; }
    virtual void StopAttack() { m_action = ACTION_NONE; }
    virtual void HideFromThreats() {}
    virtual bool IsUsingMachineGun() const { return m_action == ACTION_MACHINE_GUN; }
    // True while the NPC is busy with an interactive object.
    virtual bool CheckInteractiveObjects() { return false; }
    virtual void NeedReposition() {}
    // Runs to the point over the navigation mesh of its zone.
    virtual void SearchTarget(const vantry::core::vector3df& point, CZone* zone);

private:
    CGameObject* m_currentTarget = nullptr;
    CGameObject* m_primaryTarget = nullptr;
    CAIGroup* m_group = nullptr;
    int m_action = ACTION_NONE;
    int m_motion = MOTION_STAND;
    int m_goalKind = GOAL_NONE;
    float m_preferredRange = 0.0f;
};
