/*
 * Steps a small state machine from Update: idle looks for a reason to fight, selection picks a
 * target and hands it to the body, and attack waits for its timer and a ticket before it asks the
 * body to strike. Events come in from the side: hurts raise scores in the awareness list and set
 * m_reselect, which a later Update turns into a new selection. Init must run first, because Update
 * and OnEvent do nothing while m_npc is null. A negative m_attackTimer means an attack is due, and
 * exactly -1 marks a freshly chosen target.
 */
#include "game/ai/CAIComponent.h"

#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"

#include <cfloat>
#include <climits>

using vantry::core::vector3df;

namespace {

constexpr int BrainEventHurt = 9;
constexpr int BrainEventHurtEnded = 10;
constexpr int BrainEventHurtNoInterrupt = 11;
constexpr int BrainEventDead = 12;
constexpr int BrainEventStopAttack = 17;
constexpr int BrainEventAlert = 18;
constexpr int BrainEventActivate = 21;
constexpr int BrainEventDeactivate = 22;
constexpr int BrainEventObjective = 23;

// These two goals leave the brain free to choose: with another goal, Update lets the body pursue
// it and IdleStep does not turn to the squad.
bool BrainGoalIsFree(int goal)
{
    return goal == CNPCComponent::GOAL_NONE || goal == CNPCComponent::GOAL_REACH_MELEE;
}

} // namespace

CAIComponent::CAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner == nullptr)
        return;
    // This is the one place that looks the awareness component up, so it must already be on the
    // owner when the brain is built. Without it m_awareness stays null and targets come from the
    // squad or the body's primary target.
    m_awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE));
    if (m_awareness != nullptr)
        m_awareness->AddListener(this);
    ListenToHealth();
    m_owner->AddListener(this);
}

void CAIComponent::ListenToHealth()
{
    if (auto* health = static_cast<CHealthComponent*>(m_owner->m_health)) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
}

CAIComponent::~CAIComponent()
{
    if (m_owner == nullptr)
        return;
    m_owner->RemoveListener(this);
    // The object deletes its components in list order and clears a typed reference before
    // it deletes that component, so m_health is either alive or null here. The awareness
    // component is not looked at: it belongs to the same object and goes with it.
    if (auto* health = static_cast<CHealthComponent*>(m_owner->m_health)) {
        health->RemoveHurtListener(this);
        health->RemoveDeadListener(this);
    }
}

void CAIComponent::Init()
{
    // Again here: a health component made after the brain was not there to hear the constructor.
    if (m_owner != nullptr)
        ListenToHealth();
    // Fetched here and not in the constructor, so the body may be created after the brain.
    m_npc = m_owner != nullptr ? static_cast<CNPCComponent*>(m_owner->GetComponent(CNPCComponent::TYPE)) : nullptr;
    m_reselect = false;
    // The timer starts with a full interval, but selecting a new target of its own later replaces
    // it with -1.
    m_attackTimer = AttackInterval();
    StartIdle();
    if (m_npc != nullptr)
        m_npc->SetAction(CNPCComponent::ACTION_NONE);
}

void CAIComponent::StartIdle()
{
    m_state = STATE_IDLE;
    if (m_owner != nullptr)
        m_owner->KeepCrtZoneActive(false);
}

// The zone flag set here stays on through STATE_ATTACK, which is entered by assigning m_state
// directly. StartIdle and the dead event turn it off again.
void CAIComponent::StartSelectTarget()
{
    m_state = STATE_SELECT_TARGET;
    if (m_owner != nullptr)
        m_owner->KeepCrtZoneActive(true);
}

// Jump and stomp attacks are recognised by their motion, whatever action the body reports. Callers
// must have checked m_npc.
bool CAIComponent::IsAttacking() const
{
    const int motion = m_npc->GetMotion();
    return m_npc->GetAction() == CNPCComponent::ACTION_ATTACK || motion == CNPCComponent::MOTION_JUMP_ATTACK ||
           motion == CNPCComponent::MOTION_STOMP_ATTACK;
}

// May be called without holding a ticket: the check makes it do nothing then.
void CAIComponent::ReleaseTicket()
{
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && ai->IsEnemyActive(m_owner))
        ai->UnsetEnemyActive(m_owner);
}

void CAIComponent::Update(int ms)
{
    if (m_owner == nullptr || m_owner->IsDead() || m_npc == nullptr)
        return;
    // A timer of -1 holds the goal back so that the attack on a new target is tried first. If that
    // attack is blocked, UpdateAttack counts on, for example to -1 - 16 = -17, and the goal is
    // pursued again.
    if (!BrainGoalIsFree(m_npc->GetGoalKind()) && !m_reselect && m_attackTimer != -1)
        m_npc->TryToAchiveGoal();
    if (m_reselect) {
        // A running attack is allowed to finish before the target changes; m_reselect stays set,
        // so the request is not lost.
        if (m_state == STATE_ATTACK && IsAttacking()) {
            UpdateAttack(ms);
            return;
        }
        // Cleared before selecting, and the switch below then runs UpdateSelectTarget in this same
        // Update.
        m_reselect = false;
        StartSelectTarget();
    }
    switch (m_state) {
    case STATE_SELECT_TARGET: UpdateSelectTarget(ms); break;
    case STATE_ATTACK: UpdateAttack(ms); break;
    case STATE_DEAD: break;
    default: IdleStep(); break;
    }
}

// Tries three things in order: a target the NPC detected itself, a target of its squad, and a walk
// to search near the last reported sighting.
void CAIComponent::IdleStep()
{
    if (m_awareness != nullptr && m_awareness->IsAnyTargetDetected()) {
        StartSelectTarget();
        return;
    }
    CAIGroup* group = m_npc->GetGroup();
    if (!BrainGoalIsFree(m_npc->GetGoalKind()) || group == nullptr)
        return;
    if (group->HasValidTarget()) {
        StartSelectTarget();
        return;
    }
    CAIController* ai = CAIController::Singleton;
    // The search needs a squad that permits it, a body standing still, and a controller to which
    // somebody has reported a sighting.
    if (!group->CanSearchTarget() || m_state != STATE_IDLE || (m_awareness != nullptr && m_awareness->IsSeen()) ||
        m_npc->GetMotion() != CNPCComponent::MOTION_STAND || ai == nullptr || ai->GetLastReporter() == nullptr)
        return;
    const int distance = random(100, 300);
    const int angle = random(360);
    // A random length between 100 and 300 and a random turn spread the searchers around the
    // reported position, so that they don't all walk to one spot.
    vector3df offset = m_owner->m_axisY * float(distance);
    offset.rotateXYBy(double(angle));
    m_npc->SearchTarget(ai->GetLastTargetPosition() + offset, ai->GetLastTargetZone());
}

// A score of at least 0.75 beats distance, and the highest such score wins. Below that the nearer
// object wins, but only while the best score is not positive. So list order matters: after an
// entry with 0.3 is taken, a nearer one with 0.4 is skipped, while one with 0.8 still replaces it.
// With nothing found it returns null, a score of -1 and a distance of FLT_MAX.
CGameObject* CAIComponent::BestPerceived(CGameObject* groupTarget, float& bestScore, float& bestDistance) const
{
    CGameObject* best = nullptr;
    bestScore = -1.0f;
    bestDistance = FLT_MAX;
    if (m_awareness == nullptr)
        return nullptr;
    const float range = m_npc->GetPreferredRange();
    // Distances stay squared throughout, so the range is squared to match.
    const float rangeSQ = range * range;
    const bool freeGoal = BrainGoalIsFree(m_npc->GetGoalKind());
    const unsigned perceived =
        CAwarenessComponent::TARGET_SEEN | CAwarenessComponent::TARGET_HEARD | CAwarenessComponent::TARGET_AWARE;
    for (const CAwarenessComponent::CTarget& t : m_awareness->GetTargets()) {
        if ((t.flags & CAwarenessComponent::TARGET_IN_USE) == 0 || (t.flags & perceived) == 0 ||
            t.object == nullptr || t.object->IsDead())
            continue;
        const float s = t.score;
        const float d = m_owner->GetPosition().getDistanceFromSQ(t.object->GetPosition());
        bool take = false;
        if (s >= 0.75f && s > bestScore) {
            best = t.object;
            bestDistance = d;
            bestScore = s;
            continue;
        } else if (bestScore > 0.0f) {
            continue;
        } else if (s < 0.75f && (groupTarget == nullptr || s > 0.5f)) {
            // With a squad target on offer, a score above 0.5 is accepted at any distance. Without
            // one, an NPC tied to another goal accepts only objects inside its preferred range.
            take = bestDistance > d && (groupTarget != nullptr || freeGoal || d < rangeSQ);
        } else if (s < 0.5f) {
            // Reached only when the squad offers a target and the score is at most 0.5; the object
            // must then be inside the preferred range. A score of exactly 0.5 is not taken.
            take = bestDistance > d && d < rangeSQ;
        }
        if (take) {
            best = t.object;
            bestDistance = d;
            bestScore = s > bestScore ? s : bestScore;
        }
    }
    return best;
}

// The old motion is stopped because it served the old target; a fall to a goal is left to finish.
// Null is accepted and clears the target.
void CAIComponent::MakeCurrent(CGameObject* target)
{
    if (m_npc->GetCurrentTarget() != target && m_npc->GetMotion() != CNPCComponent::MOTION_FALL_TO_GOAL)
        m_npc->StopMotion();
    m_npc->SetCurrentTarget(target);
}

void CAIComponent::UpdateSelectTarget(int)
{
    m_selectTimer = SELECT_INTERVAL;
    CGameObject* const previous = m_npc->GetCurrentTarget();
    // A primary target overrides both perception and the squad. If it is new, the timer of -1
    // makes the attack due at once.
    if (CGameObject* primary = m_npc->GetPrimaryTarget()) {
        if (primary != previous) {
            m_npc->SetCurrentTarget(primary);
            m_attackTimer = -1;
        }
        m_state = STATE_ATTACK;
        return;
    }
    CAIGroup* group = m_npc->GetGroup();
    CGameObject* groupTarget = group != nullptr ? group->RequestTarget(m_owner) : nullptr;
    float bestScore = -1.0f;
    float bestDistance = FLT_MAX;
    CGameObject* best = BestPerceived(groupTarget, bestScore, bestDistance);
    const float half = m_npc->GetPreferredRange() * 0.5f;
    // The squad's target wins when the NPC's own best is neither strongly scored nor close. With a
    // preferred range of 600 the limit is 300 * 300 = 90000: an object at distance 200 (40000) is
    // kept, one at 400 (160000) gives way. With nothing perceived, FLT_MAX lets the squad's target
    // win.
    if (groupTarget != nullptr && groupTarget != best && bestScore < 0.75f && half * half < bestDistance) {
        MakeCurrent(groupTarget);
        if (m_awareness != nullptr)
            m_awareness->Alert(true, true, groupTarget);
        m_state = STATE_ATTACK;
        return;
    }
    MakeCurrent(best);
    if (best == nullptr) {
        StartIdle();
        return;
    }
    m_state = STATE_ATTACK;
    if (m_awareness != nullptr)
        m_awareness->Alert(true, true, best);
    // An own new target is attacked without waiting; the squad branch above leaves the running
    // interval as it is.
    if (best != previous)
        m_attackTimer = -1;
}

void CAIComponent::UpdateAttack(int ms)
{
    m_selectTimer -= ms;
    CGameObject* const target = m_npc->GetCurrentTarget();
    // The request takes effect in the next Update; without an attack in progress, the rest of this
    // step still runs.
    if (m_selectTimer < 0 || target == nullptr) {
        m_reselect = true;
        if (m_npc->GetAction() == CNPCComponent::ACTION_ATTACK)
            return;
    } else if (m_npc->GetAction() == CNPCComponent::ACTION_ATTACK) {
        return;
    }
    const int motion = m_npc->GetMotion();
    // CheckInteractiveObjects is asked last, so it is called only when none of the other
    // conditions already holds the body.
    if (motion == CNPCComponent::MOTION_JUMP_ATTACK || motion == CNPCComponent::MOTION_STOMP_ATTACK ||
        motion == CNPCComponent::MOTION_FALL_TO_GOAL || m_npc->IsUsingMachineGun() || m_npc->CheckInteractiveObjects())
        return;
    CAIController* ai = CAIController::Singleton;
    // Attacks are rationed only against targets of team 1; others need no ticket.
    const bool needsTicket = target != nullptr && target->m_team == 1;
    // A holder that is not attacking counts itself too: it gives its ticket back and waits for
    // its timer like the others, so the tickets pass on.
    const bool ticketsTaken = needsTicket && ai != nullptr && ai->GetActiveCount() >= ai->GetTicketCount();
    // CanAttack is asked only once the timer is negative and a ticket can be had.
    if (m_attackTimer >= 0 || ticketsTaken || !m_npc->CanAttack(true)) {
        ReleaseTicket();
        // The interval comes from data: never count below the lowest int.
        m_attackTimer = m_attackTimer < INT_MIN + ms ? INT_MIN : m_attackTimer - ms;
        m_npc->HideFromThreats();
        return;
    }
    if (needsTicket && ai != nullptr && !ai->IsEnemyActive(m_owner))
        ai->SetEnemyActive(m_owner);
    // The interval restarts only when an attack begins. If none can be chosen, the timer stays
    // negative and a later Update tries again.
    if (m_npc->ChooseAttack()) {
        m_npc->Attack();
        m_attackTimer = AttackInterval();
    }
}

void CAIComponent::ScoreHurt(float amount, CGameObject* attacker)
{
    // Any attacker of the owner's team stops its attack, the owner itself included.
    if (attacker != nullptr && attacker->m_team == m_owner->m_team)
        attacker->OnEvent(BrainEventStopAttack, m_owner);
    if (amount > 0.0f && attacker != nullptr && m_awareness != nullptr) {
        CAwarenessComponent::CTarget* entry = m_awareness->GetTarget(attacker);
        if (entry == nullptr)
            entry = m_awareness->AddTarget(attacker);
        if (entry != nullptr) {
            entry->flags |= CAwarenessComponent::TARGET_AWARE;
            // One hurt lifts an entry that stood at 0 past the 0.75 limit, which puts the attacker
            // in the top tier of BestPerceived.
            entry->score += 1.0f;
            if (entry->score > 0.75f && attacker != m_npc->GetCurrentTarget())
                m_reselect = true;
        }
    }
}

// Only an idle brain changes state here, so a fight in progress keeps its target; the body is told
// to reposition in each state. A null attacker still raises the alert.
void CAIComponent::WakeOnHurt(CGameObject* attacker)
{
    if (m_state == STATE_IDLE) {
        StartSelectTarget();
        if (m_awareness != nullptr)
            m_awareness->Alert(true, true, attacker);
    }
    m_npc->NeedReposition();
}

void CAIComponent::OnEvent(int id, const void* data)
{
    if (m_npc == nullptr)
        return;
    switch (id) {
    case BrainEventHurt:
    case BrainEventHurtNoInterrupt:
    case BrainEventHurtEnded: {
        // The health component's hurts carry the damage; the end of a hurt carries none and a
        // hurt without one still wakes the brain, with no attacker.
        const auto* damage = id != BrainEventHurtEnded ? static_cast<const CDamage*>(data) : nullptr;
        const float amount = damage != nullptr ? damage->m_amount : 0.0f;
        CGameObject* attacker = damage != nullptr ? damage->m_attacker : nullptr;
        if (id != BrainEventHurtEnded)
            ScoreHurt(amount, attacker);
        WakeOnHurt(attacker);
        break;
    }
    case BrainEventDead:
        // The ticket goes back at once, so that another enemy can use it.
        ReleaseTicket();
        if (CAIController::Singleton != nullptr)
            CAIController::Singleton->UnregisterEnemy(m_owner);
        m_owner->KeepCrtZoneActive(false);
        m_state = STATE_DEAD;
        break;
    case BrainEventStopAttack:
        if (IsAttacking()) {
            m_npc->StopAttack();
            ReleaseTicket();
        }
        break;
    case BrainEventAlert: {
        // An alert does not disturb a fight, a machine gunner or a goal other than none, melee
        // approach or patrol.
        const int goal = m_npc->GetGoalKind();
        if (m_state == STATE_ATTACK || m_npc->IsUsingMachineGun() ||
            !(BrainGoalIsFree(goal) || goal == CNPCComponent::GOAL_PATROL))
            break;
        const auto* alert = static_cast<const SAwarenessAlert*>(data);
        if (alert != nullptr && alert->source != nullptr && m_owner->m_motion != nullptr)
            static_cast<CMotionComponent*>(m_owner->m_motion)->LookAt(alert->position);
        StartSelectTarget();
        break;
    }
    case BrainEventActivate:
        if (m_owner->IsVisible() && !m_owner->IsDead() && CAIController::Singleton != nullptr)
            CAIController::Singleton->RegisterEnemy(m_owner);
        break;
    case BrainEventDeactivate:
        if (CAIController::Singleton != nullptr)
            CAIController::Singleton->UnregisterEnemy(m_owner);
        break;
    case BrainEventObjective:
        // Only the flag is set, so the new choice waits for Update and for an attack in progress.
        m_reselect = true;
        break;
    default:
        IComponent::OnEvent(id, data);
        break;
    }
}
