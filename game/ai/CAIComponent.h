// CAIComponent (type 65): the brain of a tactical NPC. It chooses the target the NPC fights and
// when it may start an attack; the tactical body (CNPCComponent) carries the decisions out.
// It reads the awareness component's target list, asks its squad for objective targets,
// rations attacks through the AI controller's tickets (an NPC that is due while every ticket
// is taken gives its own back and hides, so tickets pass between enemies), and keeps its owner
// registered with the controller while the owner is active and alive.
// States: idle (0), select target (1), attack (2), dead (3). Main thread only.
#pragma once

#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"

class CAwarenessComponent;
class CGameObject;
class CNPCComponent;

class CAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 65;
    enum : int { STATE_IDLE = 0, STATE_SELECT_TARGET = 1, STATE_ATTACK = 2, STATE_DEAD = 3 };
    // How long a chosen target holds before the brain chooses again (ms).
    static constexpr int SELECT_INTERVAL = 5000;

    explicit CAIComponent(CGameObject* owner);
    ~CAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;

    void StartIdle();
    void StartSelectTarget();
    void UpdateSelectTarget(int ms);
    void UpdateAttack(int ms);

    bool IsTactical() const { return m_record && m_record->m_isTactical; }
    bool HasRangeAttack() const { return m_record && m_record->m_hasRangeAttack; }
    bool HasStomp() const { return m_record && m_record->m_hasStomp; }
    bool HasKamikaze() const { return m_record && m_record->m_hasKamikaze; }
    bool UseCoversForAttack() const { return m_record && m_record->m_useCoversForAttack; }
    bool UseTeleport() const { return m_record && m_record->m_useTeleport; }
    bool UseFlank() const { return m_record && m_record->m_useFlank; }

    int GetState() const { return m_state; }
    int GetAttackTimer() const { return m_attackTimer; }
    void SetAttackTimer(int ms) { m_attackTimer = ms; }
    bool GetReselect() const { return m_reselect; }
    // The body asks for a new choice (its primary target changed).
    void SetReselect() { m_reselect = true; }
    CComponentAI* MutableRecord() { return m_record.Mutable(); }

private:
    // Events 9 and 11: the team-mate notice and the attacker's score.
    void ScoreHurt(float amount, CGameObject* attacker);
    // Events 9, 10 and 11: an idle brain starts choosing and alerts; the body repositions.
    void WakeOnHurt(CGameObject* attacker);
    // Hurt and dead listener of the owner's health component, when it has one.
    void ListenToHealth();
    int AttackInterval() const { return m_record ? m_record->m_goal : 0; }
    void ReleaseTicket();
    void IdleStep();
    // The best perceived object (step 4 of the choice); bestScore and bestDistance out.
    CGameObject* BestPerceived(CGameObject* groupTarget, float& bestScore, float& bestDistance) const;
    void MakeCurrent(CGameObject* target);
    bool IsAttacking() const;

    TComponentRecord<CComponentAI> m_record;
    int m_state = STATE_IDLE;
    int m_attackTimer = 0;
    bool m_reselect = false;
    int m_selectTimer = 0;
    CAwarenessComponent* m_awareness = nullptr;
    CNPCComponent* m_npc = nullptr;
};
