// CNPCComponent's strafe and approach motions: a sideways walk to the goal that keeps the
// facing, and a walk towards the current target that follows it until the preferred range.
// The other motions of the machine are in CNPCComponent.cpp and CNPCComponent_Rolls.cpp; the
// jump and stomp attacks are in CNPCComponent_Skills.cpp.
#include "game/ai/CNPCComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CMotionComponent.h"
#include "game/level/CZone.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

// ---------------------------------------------------------------- motion 3

bool CNPCComponent::StrafeTo(const vector3df& pos, CZone* zone)
{
    CMotionComponent* motion = Motion();
    if (motion == nullptr || m_owner == nullptr)
        return false;
    if (!motion->CheckMoveOnNavMesh(pos, zone != nullptr ? zone : OwnerZone())) {
        if (!MotionMoving())
            StopMotion();
        return false;
    }
    // A note of the engine's log, which ends each message with its own line end: the run's
    // output is whole lines only, so the trace does not run into whatever is printed next.
    vantry::os::Printer::logf("Start Strafe %d ", m_owner->GetID());
    m_motionDestination = pos;
    motion->StartMoveOnNavMesh();
    // The side of the facing the goal lies on picks the strafe.
    vector3df m(pos.X - m_owner->GetPosition().X, pos.Y - m_owner->GetPosition().Y, 0.0f);
    if (m.getLengthSQ() > 0.0f)
        m.normalize();
    const vector3df& right = m_owner->m_axisX;
    const bool toRight = m.X * right.Y - right.X * m.Y < 0.0f;
    m_directionCode = toRight ? DIR_RIGHT : DIR_LEFT;
    SetMotionState(toRight ? m_states.strafeRight : m_states.strafeLeft);
    motion->AssertMotionEnabled(m_directionCode);
    return true;
}

void CNPCComponent::UpdateMotionStrafe()
{
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (!StrafeTo(m_goalPosition, m_goalZone)) {
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        if (m_currentTarget != nullptr) {
            m_targetSnapshot = m_currentTarget->GetPosition();
            LookAtTarget();
        }
    }
    if (MotionMoving())
        return;
    SetMotion(MOTION_STAND);
    m_motionDone = true;
}

// ---------------------------------------------------------------- motion 6

void CNPCComponent::UpdateMotionApproachTarget()
{
    auto stand = [this]() {
        SetMotion(MOTION_STAND);
        m_motionDone = true;
    };
    if (m_currentTarget == nullptr || m_currentTarget->IsDead()) {
        stand();
        return;
    }
    const vector3df& target = m_currentTarget->GetPosition();
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (!MoveTo(target, nullptr, true, 1.0f)) {
            stand();
            return;
        }
        m_targetSnapshot = target;
    }
    if (m_timers[T_APPROACH] < 0) {
        ResetTimer_ApproachTarget();
        // The snapshot stays the first one: a target that moved once is followed every period.
        const bool moved = std::fabs(target.X - m_targetSnapshot.X) > 1e-6f ||
                           std::fabs(target.Y - m_targetSnapshot.Y) > 1e-6f ||
                           std::fabs(target.Z - m_targetSnapshot.Z) > 1e-6f;
        if (moved && !MoveTo(target, nullptr, true, 1.0f)) {
            stand();
            return;
        }
    }
    const float range = GetPreferredRange();
    if (m_owner->GetPosition().getDistanceFromSQ(target) >= range * range && MotionMoving()) {
        if (m_brain != nullptr && m_brain->IsTactical())
            FindAndSetBestMotionState(1.0f);
        else
            SetMovementState(false);
        return;
    }
    // With no AI controller, no level runs its enemies and no spot counts as unsafe, so the
    // NPC stops here (the same rule as the melee stop on the way in UpdateMoveInPositionWhileMoving).
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && !ai->IsPositionSafe(m_owner, m_owner->GetPosition(), nullptr)) {
        ChooseLineOfFire(true);
        return;
    }
    stand();
    ResetTimer_Motion();
}
