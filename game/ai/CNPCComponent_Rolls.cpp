// CNPCComponent's rolls and cover steps: side rolls that dodge around the target, vaults over
// a cover, steps and rolls out of a tall cover to shoot and back into it, the roll motion
// (motion 4) that plays all of them, and the torso rotation that turns the upper body towards
// the target while the legs follow the path. One level-wide timer (s_globalRollTimer) lets at
// most one NPC start a side roll, a forward roll or a step out of or back into a cover per 500 ms;
// vaults neither wait for it nor set it.
#include "game/ai/CNPCComponent.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/objects/CStatesSetComponent.h"

#include <algorithm>
#include <cmath>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr float NPCRollDegToRad = 0.017453292f;
constexpr float NPCRollRadToDeg = 57.29578f;

vector3df NPCRollTurnZ(const vector3df& v, float degrees)
{
    const float a = degrees * NPCRollDegToRad, c = std::cos(a), s = std::sin(a);
    return vector3df(v.X * c - v.Y * s, v.Y * c + v.X * s, v.Z);
}

vector3df NPCRollUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

// a (x) b in the Hamilton convention; the engine's operator* multiplies the other way round.
quaternion NPCHamilton(const quaternion& a, const quaternion& b)
{
    return b * a;
}

quaternion NPCInverse(quaternion q)
{
    return q.makeInverse();
}

} // namespace

// ---------------------------------------------------------------- measuring

void CNPCComponent::MeasureRollDistances()
{
    CStatesSetComponent* s = States();
    if (s == nullptr)
        return;
    auto measure = [s](int state, float vector3df::*axis, float sign, float& out) {
        if (state < 0)
            return;
        vector3df v;
        int status = -1;
        s->GetStateAnimationMotionVector(state, v, &status);
        if (status == 0 && std::isfinite(v.*axis))
            out = sign * v.*axis;
    };
    measure(m_states.rollForward, &vector3df::Y, 1.0f, m_rollForwardDistance);
    measure(m_states.rollLeft, &vector3df::X, -1.0f, m_rollLeftDistance);
    measure(m_states.rollRight, &vector3df::X, 1.0f, m_rollRightDistance);
}

// ---------------------------------------------------------------- side rolls

bool CNPCComponent::CheckLeftRoll()
{
    return CheckSideRoll(true);
}

bool CNPCComponent::CheckRightRoll()
{
    return CheckSideRoll(false);
}

// A roll turns away from the target by the angle whose cosine is the roll's length over the
// target's distance, only while the roll is shorter than 0.4 of that distance; a longer roll goes
// straight to the side (90 degrees). So a target twice the roll's length away gives 90, not the
// 60 degrees of the cosine alone: the 0.4 bound comes first.
float CNPCComponent::SideRollAngle(float length, float distance)
{
    if (length < 0.4f * distance && distance > 0.0f)
        return std::acos(std::max(-1.0f, std::min(1.0f, length / distance))) * NPCRollRadToDeg;
    return 90.0f;
}

bool CNPCComponent::CheckSideRoll(bool left)
{
    const int state = left ? m_states.rollLeft : m_states.rollRight;
    if (state < 0 || s_globalRollTimer > 0 || m_currentTarget == nullptr || m_config.m_immobile || IsCrouched() ||
        m_currentTarget->m_team == 0)
        return false;
    CZone* targetZone = m_currentTarget->GetZone();
    CNavMesh* mesh = targetZone != nullptr ? targetZone->GetNavMesh() : nullptr;
    if (mesh == nullptr && OwnerZone() != nullptr)
        mesh = OwnerZone()->GetNavMesh();
    if (mesh == nullptr)
        return false;
    const float length = left ? m_rollLeftDistance : m_rollRightDistance;
    const vector3df own = m_owner->GetPosition();
    const float distance = own.getDistanceFrom(m_currentTarget->GetPosition());
    const float theta = left ? SideRollAngle(length, distance) : -SideRollAngle(length, distance);
    const vector3df w = NPCRollTurnZ(NPCRollUnit(m_currentTarget->GetPosition() - own) * length, theta);
    const vector3df q = mesh->GetClosestPointOnMesh(own + w);
    CAIController* ai = CAIController::Singleton;
    if (std::fabs(q.Z - own.Z) > 200.0f || q.getDistanceFrom(own) < 0.6f * length ||
        !mesh->HasStraightMovePath(own, q, false) || (ai != nullptr && !ai->IsPositionSafe(m_owner, q, nullptr)))
        return false;
    const vector3df facing = NPCRollTurnZ(w, left ? -90.0f : 90.0f);
    LeaveCurrentCover();
    m_rollState = state;
    m_directionCode = left ? DIR_LEFT : DIR_RIGHT;
    if (CMotionComponent* motion = Motion())
        motion->LookInDirection(facing);
    m_pendingRollBack = 0;
    m_coverRollState = -1;
    s_globalRollTimer = 500;
    SetMotion(MOTION_ROLL);
    return true;
}

bool CNPCComponent::TrySideRolls(bool rightFirst)
{
    if (rightFirst)
        return CheckRightRoll() || CheckLeftRoll();
    return CheckLeftRoll() || CheckRightRoll();
}

// ---------------------------------------------------------------- vaults and cover steps

bool CNPCComponent::CheckJumpOverCover()
{
    if (m_reservedCover == nullptr || (m_reservedCover->m_flags & CCoverPoint::FLAG_VAULT) == 0)
        return false;
    static const float cos_55 = std::cos(55.0f * NPCRollDegToRad);
    const vector3df n = m_reservedCover->m_direction;
    // The vault goes along the reversed cover normal, so it needs no target: with one, the target
    // must lie beyond the cover (within 55 degrees of that way); without one, the soldier vaults
    // out of the cover it must leave rather than stand behind it.
    if (m_currentTarget != nullptr) {
        const vector3df v = NPCRollUnit(m_currentTarget->GetPosition() - m_owner->GetPosition());
        if (-n.dotProduct(v) < cos_55)
            return false;
    }
    m_rollState = m_states.jumpOverCover;
    if (CMotionComponent* motion = Motion())
        motion->LookInDirection(vector3df(-n.X, -n.Y, 0.0f));
    if (m_rollState < 0)
        return false;
    m_directionCode = DIR_FORWARD;
    m_pendingRollBack = -1;
    // The shared roll timer is left as it is: a vault is the way out of a cover that must be
    // left, taken whatever the timer says, and the timer is there so that the moves that wait
    // for it (side and forward rolls, cover steps) take turns among the level's NPCs.
    SetMotion(MOTION_ROLL);
    return true;
}

bool CNPCComponent::CanExitCoverForAttack(bool)
{
    if (m_currentTarget == nullptr || m_config.m_immobile || m_timers[T_IN_COVER_MIN] > 0)
        return false;
    ResetTimer_InCoverMin();
    // The step out is taken from the reserved cover, whose normal decides the way: without one there
    // is no cover to step out of.
    if (m_action > ACTION_ATTACK_IDLE || s_globalRollTimer >= 0 || m_reservedCover == nullptr)
        return false;
    const vector3df v = NPCRollUnit(m_currentTarget->GetPosition() - m_owner->GetPosition());
    const vector3df n = m_reservedCover->m_direction;
    const float front = -n.dotProduct(v);
    const float side = -n.Y * v.X + n.X * v.Y;
    int state = -1;
    int code = DIR_LEFT;
    bool alongNormal = true;
    if (front < 0.0f) {
        state = side > 0.0f ? m_states.rollLeft : m_states.rollRight;
    } else if (random(100) > 49) {
        state = side > 0.0f ? m_states.peekLeft : m_states.peekRight;
    } else {
        state = side > 0.0f ? m_states.rollRight : m_states.rollLeft;
        code = side > 0.0f ? DIR_RIGHT : DIR_LEFT;
        alongNormal = false;
    }
    if (CMotionComponent* motion = Motion())
        motion->LookInDirection(alongNormal ? vector3df(n.X, n.Y, 0.0f) : vector3df(-n.X, -n.Y, 0.0f));
    if (state < 0)
        return false;
    m_rollState = state;
    m_directionCode = code;
    m_coverRollState = state;
    m_pendingRollBack = 1;
    m_inCover = false;
    m_coverRollFront = front < 0.0f;
    SetMotion(MOTION_ROLL);
    s_globalRollTimer = 500;
    return false;
}

void CNPCComponent::GoBackToReservedCover()
{
    if (m_reservedCover == nullptr)
        return;
    const vector3df n = m_reservedCover->m_direction;
    if (m_pendingRollBack == 1) {
        int state = -1, code = DIR_LEFT;
        bool alongNormal = true, chosen = true;
        const int was = m_coverRollState;
        if (was >= 0 && was == m_states.rollRight) {
            state = m_coverRollFront ? m_states.rollRight : m_states.rollLeft;
            code = m_coverRollFront ? DIR_RIGHT : DIR_LEFT;
            alongNormal = m_coverRollFront;
        } else if (was >= 0 && was == m_states.rollLeft) {
            state = m_coverRollFront ? m_states.rollLeft : m_states.rollRight;
            code = m_coverRollFront ? DIR_LEFT : DIR_RIGHT;
            alongNormal = m_coverRollFront;
        } else if (was >= 0 && was == m_states.peekLeft) {
            state = m_states.backInLeft;
            alongNormal = false;
        } else if (was >= 0 && was == m_states.peekRight) {
            state = m_states.backInRight;
            code = DIR_RIGHT;
            alongNormal = false;
        } else {
            chosen = false;
        }
        // The way back turns the soldier also when its states set lacks the roll it names; it
        // then runs back in below.
        if (chosen) {
            if (CMotionComponent* motion = Motion())
                motion->LookInDirection(alongNormal ? vector3df(n.X, n.Y, 0.0f) : vector3df(-n.X, -n.Y, 0.0f));
        }
        if (state >= 0) {
            m_rollState = state;
            m_directionCode = code;
            m_pendingRollBack = 0;
            m_coverRollState = -1;
            SetMotion(MOTION_ROLL);
            s_globalRollTimer = 500;
            return;
        }
    }
    if (MoveTo(m_reservedCover->m_position, nullptr, true, 1.0f)) {
        SetMotion(MOTION_TAKE_COVER);
        m_previousCover = nullptr;
        m_motionStarted = true;
    }
}

// ---------------------------------------------------------------- motion 4

void CNPCComponent::UpdateMotionRoll()
{
    CMotionComponent* motion = Motion();
    if (!m_motionStarted) {
        m_motionStarted = true;
        // A body without legs (no motion component) has no roll to make either: it stands at once
        // rather than play a roll that would leave it where it was.
        if (m_rollState < 0 || motion == nullptr) {
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_rollState, 2);
        motion->StartMoveChaoticOnNavMesh(m_directionCode, false);
    }
    const int playing = GetCurrentMotionState();
    const bool sideRoll = m_rollState >= 0 && (m_rollState == m_states.rollLeft || m_rollState == m_states.rollRight);
    if (sideRoll && playing == m_rollState) {
        // A side roll keeps the body on the mesh, unless the mesh lies at another height.
        CZone* zone = OwnerZone();
        if (zone != nullptr && zone->GetNavMesh() != nullptr) {
            const vector3df p = zone->GetNavMesh()->GetClosestPointOnMesh(m_owner->GetPosition());
            if (std::fabs(p.Z - m_owner->GetPosition().Z) <= 0.6f * m_owner->GetRadius())
                m_owner->SetPosition(p);
        }
    }
    if (playing == m_rollState)
        return;
    if (m_reservedCover != nullptr && !m_inCover && StandsOn(m_reservedCover->m_position))
        m_inCover = true;
    StopMotion();
    LookAtTarget();
    m_pose = POSE_STANDING;
    SetAction(ACTION_ATTACK_IDLE);
    SetActionState(GetStateAttackIdleRange());
    m_motionDone = true;
    if (m_rollState != m_states.land)
        ResetTimer_Motion();
}

// ---------------------------------------------------------------- torso rotation

CNPCComponent::STorsoAngles CNPCComponent::ComputeTorsoAngles(const vector3df& eye, const vector3df& facing,
                                                                const vector3df& right, const vector3df& ownPosition,
                                                                const vector3df& targetPosition, const vector3df& aim)
{
    STorsoAngles a;
    // The yaw faces where the target stands; only the pitch looks at the aim point, which lies
    // off to the side of the target's feet when the target leans (its up direction tilted).
    const vector3df h = NPCRollUnit(vector3df(targetPosition.X - ownPosition.X, targetPosition.Y - ownPosition.Y, 0.0f));
    const vector3df e = aim - eye;
    a.pitch = std::atan2(std::fabs(e.Z), std::sqrt(e.X * e.X + e.Y * e.Y)) * NPCRollRadToDeg;
    if (e.Z > 0.0f)
        a.pitch = -a.pitch;
    a.yaw = std::acos(std::max(-1.0f, std::min(1.0f, h.dotProduct(facing)))) * NPCRollRadToDeg;
    if (h.dotProduct(right) < 0.0f)
        a.yaw = -a.yaw;
    a.yaw = std::max(-30.0f, std::min(30.0f, a.yaw));
    return a;
}

void CNPCComponent::UpdateTorsoRotation(int)
{
    if (!m_torsoRequested || m_currentTarget == nullptr || m_owner == nullptr)
        return;
    const vector3df up = m_currentTarget->m_axisZ;
    const vector3df aim = m_currentTarget->GetPosition() + up * (m_currentTarget->GetHeight() * (m_aimHigh ? 1.0f : 0.6f));
    const vector3df own = m_owner->GetPosition();
    const vector3df eye(own.X, own.Y, own.Z + GetLocalHeight());
    m_lastTorso = ComputeTorsoAngles(eye, m_owner->m_axisY, m_owner->m_axisX, own, m_currentTarget->GetPosition(), aim);
    vantry::scene::ISceneNode* root = m_owner->GetSceneNode();
    if (root == nullptr)
        return;
    // Bones are looked up by name every time, as the scene's name search finds them: the first
    // node of the name below the owner's node, the letter case not counting (model files name
    // their bones in either case). A model without one of them skips that bone.
    vantry::scene::ISceneNode* bip = root->getSceneNodeFromName("Bip01");
    vantry::scene::ISceneNode* spine = root->getSceneNodeFromName("Bip01_Spine");
    vantry::scene::ISceneNode* spine1 = root->getSceneNodeFromName("Bip01_Spine1");
    vantry::scene::ISceneNode* neck = root->getSceneNodeFromName("Bip01_Neck");
    vantry::scene::ISceneNode* clavicles[2] = {root->getSceneNodeFromName("Bip01_L_Clavicle"),
                                               root->getSceneNodeFromName("Bip01_R_Clavicle")};
    quaternion frame = bip != nullptr ? bip->getRotation() : quaternion();
    auto turn = [&frame](vantry::scene::ISceneNode* bone, const quaternion& q) {
        if (bone == nullptr)
            return;
        const quaternion s = bone->getRotation();
        bone->setRotation(NPCHamilton(NPCHamilton(NPCHamilton(s, frame), q), NPCInverse(frame)));
    };
    quaternion q1;
    q1.set(0.4f * m_lastTorso.pitch * NPCRollDegToRad, 0.0f, m_lastTorso.yaw * NPCRollDegToRad);
    turn(spine, q1);
    if (std::fabs(m_lastTorso.pitch) < 0.001f)
        return;
    quaternion q2;
    q2.set(0.2f * m_lastTorso.pitch * NPCRollDegToRad, 0.0f, 0.0f);
    // Each bone turns in the frame of the bones above it, already turned.
    if (spine != nullptr)
        frame = NPCHamilton(spine->getRotation(), frame);
    turn(spine1, q2);
    if (spine1 != nullptr)
        frame = NPCHamilton(spine1->getRotation(), frame);
    turn(neck, q2);
    if (neck != nullptr)
        frame = NPCHamilton(neck->getRotation(), frame);
    for (vantry::scene::ISceneNode* clavicle : clavicles)
        turn(clavicle, q2);
}
