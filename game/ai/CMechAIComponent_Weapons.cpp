// CMechAIComponent: the torso yaw, the arms' pitch and convergence, the node rotations that
// apply them, and the guns and rockets. Angles in degrees; yaw y faces (-sin y, cos y, 0).
#include "game/ai/CMechAIComponent.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CProjectileComponent.h"

#include <algorithm>
#include <cmath>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr float MechDegToRad = 0.017453292f;
constexpr float MechRadToDeg = 57.29578f;

// fmod keeps the sign of its argument, so a negative remainder is moved up by one turn: -30 gives
// 330, 725 gives 5.
float MechWrap360(float a)
{
    a = std::fmod(a, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

// The signed difference b - a on the circle, in (-180, 180].
float MechAngleDiff(float a, float b)
{
    // Wrapping first makes the result the short way round: from 350 to 10 gives 20, from 10 to 350
    // wraps to 340 and gives -20. Exactly opposite angles give +180, so that tie turns the
    // positive way.
    float d = MechWrap360(b - a);
    return d > 180.0f ? d - 360.0f : d;
}

vector3df MechHorizontalUnit(vector3df v)
{
    // Height is dropped before the length is taken, so a steep direction still yields a full unit
    // vector on the ground plane. A purely vertical input stays zero instead of being divided by
    // its length.
    v.Z = 0.0f;
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

} // namespace

float CMechAIComponent::YawOfDirection(const vector3df& d)
{
    // The zero vector also ends here and gives yaw 0, so a target straight above or below the
    // owner asks the torso for yaw 0.
    if (d.X == 0.0f)
        return d.Y < 0.0f ? 180.0f : 0.0f;
    if (d.Y == 0.0f)
        return d.X < 0.0f ? 90.0f : 270.0f;
    // The negated x matches the facing (-sin y, cos y): for (1, 1) atan2 gives -45, which wraps to
    // 315.
    return MechWrap360(std::atan2(-d.X, d.Y) * MechRadToDeg);
}

float CMechAIComponent::SweepFactor(float t, float sweepTime)
{
    // Half the sweep is the divisor in both ramps below, so the test after it has to come before
    // them. With a sweep time of 1000, t = 250 gives -0.5 and t = 750 gives 0.5.
    const float h = sweepTime / 2.0f;
    // A sweep time of 0 (or below) has no sweep: the aim holds at once.
    if (!(h > 0.0f) || t >= sweepTime)
        return 0.8f;
    if (t < h)
        return -(h - t) / h;
    return (t - h) / h;
}

void CMechAIComponent::UpdateTorsoYaw(int ms, bool atTarget)
{
    if (m_owner == nullptr || !m_record)
        return;
    const vector3df d = MechHorizontalUnit(atTarget ? TargetPosition() - m_owner->GetPosition() : m_owner->m_axisY);
    const float desired = YawOfDirection(d);
    if (m_torsoYaw == desired)
        return;
    // The record's speed is in degrees per second: 90 over a 50 ms frame allows a step of 4.5
    // degrees.
    const float step = m_record->m_torsoYawSpeed * static_cast<float>(ms) * 0.001f;
    const float diff = MechAngleDiff(m_torsoYaw, desired);
    if (std::fabs(diff) > step)
        m_torsoYaw = MechWrap360(m_torsoYaw + (diff > 0.0f ? step : -step));
    else
        m_torsoYaw = desired;
    // Held within the limit of the body's yaw on the circle.
    const float body = MechWrap360(m_owner->GetRotation().Z);
    const float limit = m_record->m_torsoYawLimit;
    // The offset is measured on the circle so that the limit holds across 0: with the body at 350,
    // a limit of 60 and the torso at 60, the offset is 70 and the torso is set back to 50.
    const float off = MechAngleDiff(body, m_torsoYaw);
    if (off > limit)
        m_torsoYaw = MechWrap360(body + limit);
    else if (off < -limit)
        m_torsoYaw = MechWrap360(body - limit);
}

vector3df CMechAIComponent::NodePosition(vantry::scene::ISceneNode* node) const
{
    if (node != nullptr)
        return node->getAbsolutePosition();
    // A model without the node: the top of the mech.
    return m_owner != nullptr ? m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight())
                              : vector3df(0.0f, 0.0f, 0.0f);
}

void CMechAIComponent::UpdateWeaponsPitch(int)
{
    if (m_owner == nullptr || !m_record)
        return;
    // NodePosition reads absolute positions, so they are refreshed before the arm's position is
    // taken.
    if (m_owner->GetSceneNode() != nullptr)
        m_owner->GetSceneNode()->updateAbsolutePosition(true);
    // Saved before the new pitch is worked out; ShotDirection compares the two to tell whether the
    // arms have settled.
    m_weaponsPitchLast = m_weaponsPitch;
    const CGameObject* target = TargetObject();
    // m_pitchSpeed serves as the sweep's duration, in the same unit as m_timeInState, so a larger
    // value makes a slower sweep.
    const float k = SweepFactor(static_cast<float>(m_timeInState), m_record->m_pitchSpeed);
    const vector3df t = TargetPosition();
    const vector3df p = NodePosition(m_secondArm);
    // The sweep moves the aim height from one target height below the target's position to 0.8 of
    // its height above it. With the target at z 100, height 200, factor 0.8 and the arm at 300, dz
    // is -40.
    const float dz = (t.Z + (target != nullptr ? target->GetHeight() : 0.0f) * k) - p.Z;
    if (dz == 0.0f) {
        m_weaponsPitch = 0.0f;
    } else {
        const float horizontal = std::sqrt((t.X - p.X) * (t.X - p.X) + (t.Y - p.Y) * (t.Y - p.Y));
        m_weaponsPitch = std::clamp(std::atan2(dz, horizontal) * MechRadToDeg, -45.0f, 45.0f);
    }
    // While the torso turns, the arms swing back towards parallel by one degree per call. The turn
    // shows only between UpdateTorsoYaw and SetTorsoNodeRotation, which makes the two yaws equal
    // again.
    if (m_torsoYaw != m_torsoYawApplied) {
        m_convergence = std::max(0.0f, m_convergence - 1.0f);
        return;
    }
    const vector3df fromOwner = MechHorizontalUnit(t - m_owner->GetPosition());
    const vector3df fromArm = MechHorizontalUnit(t - p);
    // The wanted convergence is the angle between the target's bearings from the owner and from
    // the second arm, at most 15 degrees. The clamp keeps rounding from pushing the dot product
    // outside the range of acos, which would give NaN.
    const float a = std::min(15.0f, std::acos(std::clamp(fromOwner.dotProduct(fromArm), -1.0f, 1.0f)) * MechRadToDeg);
    // Moves one degree per call and lands on the wanted angle without overshooting: for 5.7, a
    // convergence of 4 goes to 5, then 5.7, and stays there.
    if (m_convergence + 1.0f <= a)
        m_convergence += 1.0f;
    else
        m_convergence = std::max(a, m_convergence - 1.0f);
}

void CMechAIComponent::SetTorsoNodeRotation()
{
    if (m_body != nullptr && m_owner != nullptr) {
        // m_torsoYaw is a world yaw, so the owner's own rotation is taken off to leave the turn
        // relative to the body. No wrap is needed, since 350 and -10 are the same rotation.
        const float delta = m_torsoYaw - m_owner->GetRotation().Z;
        quaternion turn;
        turn.fromAngleAxis(-delta * MechDegToRad, vector3df(0.0f, 0.0f, 1.0f));
        // The turn is put on top of the node's current rotation, so a second call before that
        // rotation is set anew would add the turn twice.
        m_body->setRotation(turn * m_body->getRotation());
    }
    // Recorded even when the model has no body node, so that the convergence and the settled test
    // still see the torso come to rest.
    m_torsoYawApplied = m_torsoYaw;
}

void CMechAIComponent::SetWeaponsNodeRotation()
{
    quaternion pitch, in, out;
    pitch.fromAngleAxis(-m_weaponsPitch * MechDegToRad, vector3df(1.0f, 0.0f, 0.0f));
    // The arms share the pitch but take opposite convergence turns, as ShotDirection does with its
    // yaw for the two sides. Like the torso's turn, these add to the nodes' current rotations.
    in.fromAngleAxis(m_convergence * MechDegToRad, vector3df(0.0f, 0.0f, 1.0f));
    out.fromAngleAxis(-m_convergence * MechDegToRad, vector3df(0.0f, 0.0f, 1.0f));
    if (m_firstArm != nullptr)
        m_firstArm->setRotation(pitch * in * m_firstArm->getRotation());
    if (m_secondArm != nullptr)
        m_secondArm->setRotation(pitch * out * m_secondArm->getRotation());
}

vector3df CMechAIComponent::ShotDirection(const vector3df& muzzle, bool left) const
{
    const float yaw = left ? m_torsoYaw - m_convergence : m_torsoYaw + m_convergence;
    const bool settled =
        std::fabs(m_torsoYaw - m_torsoYawApplied) <= 0.5f && std::fabs(m_weaponsPitch - m_weaponsPitchLast) <= 0.5f;
    const CGameObject* target = TargetObject();
    if (settled && target != nullptr) {
        // Aims at 85 percent of the target's height along its own up axis, so the point follows a
        // tilted target: 170 units up for a height of 200.
        vector3df aim = target->GetPosition() + target->m_axisZ * (0.85f * target->GetHeight()) - muzzle;
        if (aim.getLengthSQ() > 0.0f) {
            aim.normalize();
            // This axis is perpendicular to the aim and lies in the vertical plane through it, so
            // turning about it moves the shot sideways, not up or down. It is zero for a vertical
            // aim, which is then returned without spread.
            vector3df axis = vector3df(0.0f, 0.0f, 1.0f).crossProduct(aim).crossProduct(aim);
            if (axis.getLengthSQ() > 0.0f) {
                axis.normalize();
                quaternion spread;
                // The draw counts hundredths of a degree: 50 turns the shot by half a degree,
                // about 8.7 units at a distance of 1000.
                spread.fromAngleAxis(static_cast<float>(random(100)) * 0.01f * MechDegToRad, axis);
                return spread * aim;
            }
            return aim;
        }
    }
    const float y = yaw * MechDegToRad, p = m_weaponsPitch * MechDegToRad;
    // Already of unit length: yaw 0 with pitch 0 gives (0, 1, 0), and a positive pitch points up.
    return vector3df(-std::cos(p) * std::sin(y), std::cos(p) * std::cos(y), std::sin(p));
}

void CMechAIComponent::Fire(bool left)
{
    if (TargetObject() == nullptr || m_owner == nullptr || !m_record)
        return;
    if (m_owner->GetSceneNode() != nullptr)
        m_owner->GetSceneNode()->updateAbsolutePosition(true);
    std::vector<vantry::scene::ISceneNode*>& guns = left ? m_leftGuns : m_rightGuns;
    int& index = left ? m_nextLeftGun : m_nextRightGun;
    // A side without a gun does not fire.
    if (guns.empty())
        return;
    vantry::scene::ISceneNode* node = guns[static_cast<size_t>(index) % guns.size()];
    const vector3df muzzle = NodePosition(node);
    CGameObject* flash = left ? m_leftFlash : m_rightFlash;
    if (flash != nullptr) {
        if (node != nullptr && flash->GetSceneNode() != nullptr)
            node->addChild(flash->GetSceneNode());
        flash->SetVisible(true);
    }
    m_lastMuzzleIndex = index;
    index = 0;
    // ShotDirection returns a unit vector, so the end point passed to Launch lies exactly this far
    // from the muzzle.
    const float range = static_cast<float>(m_record->m_fireRange);
    CLevel* level = CLevel::GetLevel();
    CGameObject* shot = level != nullptr ? level->GetElementById(GUN_PROJECTILE_TEMPLATE) : nullptr;
    auto* projectile = shot != nullptr ? dynamic_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (projectile != nullptr)
        projectile->Launch(muzzle, muzzle + ShotDirection(muzzle, left) * range, 2, m_owner, -1, range,
                           vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
}

void CMechAIComponent::SecondaryFire(bool left)
{
    if (TargetObject() == nullptr || m_owner == nullptr || !m_record)
        return;
    if (m_owner->GetSceneNode() != nullptr)
        m_owner->GetSceneNode()->updateAbsolutePosition(true);
    std::vector<vantry::scene::ISceneNode*>& tubes = left ? m_leftRockets : m_rightRockets;
    int& index = left ? m_nextLeftRocket : m_nextRightRocket;
    // A side without tubes fires nothing (and never takes an index modulo 0).
    if (tubes.empty())
        return;
    // The index persists between calls, so it is checked against the tube count before it is used.
    if (index < 0 || index >= static_cast<int>(tubes.size()))
        index = 0;
    const vector3df muzzle = NodePosition(tubes[static_cast<size_t>(index)]);
    m_lastMuzzleIndex = index;
    // Each side steps through its own tubes in turn, 0, 1, 2, 3, 0 for four of them. The step is
    // taken even when no projectile can be launched.
    index = index + 1 >= static_cast<int>(tubes.size()) ? 0 : index + 1;
    const float range = static_cast<float>(m_record->m_fireRange);
    CLevel* level = CLevel::GetLevel();
    CGameObject* shot = level != nullptr ? level->GetElementById(ROCKET_PROJECTILE_TEMPLATE) : nullptr;
    auto* projectile = shot != nullptr ? dynamic_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (projectile != nullptr)
        projectile->Launch(muzzle, muzzle + ShotDirection(muzzle, left) * range, 2, m_owner, -1, range,
                           vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    // With the timer at 120 and the sound still playing, a rocket launches without a new sound; at
    // 200 the sound plays again and the count restarts.
    if (m_rocketSound != nullptr && sounds != nullptr &&
        (!sounds->IsPlaying(m_rocketSound) || m_rocketSoundTimer >= ROCKET_SOUND_INTERVAL)) {
        m_rocketSoundTimer = 0;
        sounds->Play3D(m_rocketSound, muzzle, false, 1, false, 1.0f, 7500.0f, 1.0f, 0);
    }
}
