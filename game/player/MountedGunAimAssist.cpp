/*
 * Bends a mounted gun's aim towards a target near its forward ray, using state carried from frame
 * to frame. GunAimAssistCoefs picks the tuning for the aim-assist setting, and GunUpdateTargetRay
 * applies it: it searches a capsule, drops targets out of range or behind a wall, and counts down
 * a delay. When the delay ends it takes or releases a target, then eases the aim to the new goal.
 * The next delay starts only once that easing is over.
 */
#include "game/player/MountedGunAimAssist.h"

#include "engine/core/triangle3d.h"
#include "game/app/CGameSettings.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/TTarget.h"

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// The assist capsule starts this far ahead of the eye.
constexpr float kGunAssistNear = 280.0f;

// A wall between the two points: the hit nearest `from`.
bool GunAssistWall(const vector3df& from, const vector3df& to, vector3df& hit)
{
    CLevel* level = CLevel::GetLevel();
    vantry::core::triangle3df triangle;
    return level != nullptr && level->RayCollision(from, to - from, hit, triangle, nullptr);
}

} // namespace

const CContainerAutoAimCoefs* GunAimAssistCoefs()
{
    const CComponentWeaponManager* record = CWeaponManager::GetRecord();
    const int level = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_aimAssist : 2;
    // Level 0 gives no coefficients, so entry 0 of the list is never handed out: with three
    // entries only levels 1 and 2 count.
    if (record == nullptr || level <= 0 || level >= static_cast<int>(record->m_aimAssistLevels.size()))
        return nullptr;
    return &record->m_aimAssistLevels[static_cast<std::size_t>(level)];
}

void GunUpdateTargetRay(unsigned int dt, const quaternion& look, vector3df& turnPoint, int& turnTime,
                        const vector3df& origin, vector3df& aimPoint, float range, SGunAimAssist& s,
                        const CContainerAutoAimCoefs& coefs, bool scoped, bool skipWorldRay, const CGameObject* ignore)
{
    const vector3df f = look * vector3df(0.0f, 1.0f, 0.0f);
    const float r = range > 10000.0f ? range : 10000.0f;
    Capsule capsule;
    capsule.a = origin + f * kGunAssistNear;
    capsule.b = origin + f * r;
    capsule.radius = static_cast<float>(scoped ? coefs.m_rayLengthAimed : coefs.m_rayLength);
    TTarget t;
    CTargetableComponent::GetTargetHitByRay(t, capsule, ignore);
    CGameObject* found = t.m_target;
    // The capsule reaches at least 10000 ahead even for a short range, so range is checked here,
    // against its square: 3000 allows an m_distance up to 9000000.
    if (found != nullptr && t.m_distance > range * range)
        found = nullptr;
    // Behind cover: a wall nearer than the shot point.
    vector3df wall;
    if (found != nullptr && GunAssistWall(origin, t.m_shotPoint, wall) &&
        (wall - origin).getLengthSQ() < (t.m_shotPoint - origin).getLengthSQ())
        found = nullptr;
    // Only flagged bodies draw the assist; another body leaves the aim on the look ray.
    if (found != nullptr && t.m_body != nullptr && !t.m_body->GetFlag()) {
        aimPoint = origin + f * r;
        return;
    }
    bool armed = false;
    if (s.m_timer < 0 && !(s.m_blend > 0.0f)) {
        // The choice compares with the last frame's target, so m_lastSeen may only be updated
        // after it.
        s.m_timer = found == nullptr ? coefs.m_releaseDelay : found == s.m_lastSeen ? coefs.m_keepDelay : coefs.m_switchDelay;
        armed = true;
    }
    s.m_lastSeen = found;
    const int before = s.m_timer;
    // With a delay of 100 and 33 ms frames the timer goes 67, 34, 1, -32, so the fourth frame
    // decides. A delay of 0 never counts as 1 or more, which is why armed is needed below.
    s.m_timer -= static_cast<int>(dt);
    // The assist decides once, in the frame its timer runs out (deciding in every later frame
    // would restart the easing each frame).
    const bool ranOut = s.m_timer < 1 && (before >= 1 || armed);
    if (ranOut) {
        if (found != nullptr) {
            s.m_blend = 1.0f;
            s.m_blendStart = s.m_aimRotation;
            s.m_lastLook = look;
            CWeaponManager::GetQuatFromDir(t.m_shotPoint - origin, s.m_blendGoal);
            s.m_targetOffset = t.m_shotPoint - found->GetPosition();
            turnPoint = t.m_shotPoint;
            // m_blendTime acts as a rate: 4 gives about 250 ms. Zero is kept out of the division.
            turnTime = coefs.m_blendTime != 0.0f ? static_cast<int>(1.0f / (0.001f * coefs.m_blendTime)) : 0;
        } else if (s.m_assistedTarget != nullptr) {
            s.m_blendGoal = look;
            s.m_blendStart = s.m_aimRotation;
            s.m_blend = 1.0f;
            turnTime = -1;
        } else {
            s.m_blendGoal = look;
        }
        s.m_assistedTarget = found;
        s.m_bodyIndex = found != nullptr ? t.m_bodyIndex : -1;
    } else if (s.m_timer >= 1) {
        s.m_blendGoal = look;
    }
    const float rate = s.m_assistedTarget != nullptr ? coefs.m_blendRateTarget : coefs.m_blendRateFree;
    // At a rate of 4 a 33 ms frame takes off 0.132, so easing down from 1 lasts eight frames, the
    // deciding one included.
    s.m_blend -= static_cast<float>(dt) * 0.001f * rate;
    if (s.m_blend <= 0.0f) {
        s.m_aimRotation = s.m_blendGoal;
    } else {
        quaternion lastInverse = s.m_lastLook;
        lastInverse.makeInverse();
        // Adds the look's turn since the last frame to the easing's start, so the gun still
        // answers the player while it eases.
        s.m_blendStart = (lastInverse * look) * s.m_blendStart;
        s.m_aimRotation = CWeaponManager::BlendRotation(s.m_blendGoal, s.m_blendStart, s.m_blend);
    }
    aimPoint = origin + s.m_aimRotation * vector3df(0.0f, r, 0.0f);
    s.m_lastLook = look;
    vector3df hit;
    if (!skipWorldRay && found == nullptr && GunAssistWall(origin, aimPoint, hit))
        aimPoint = hit;
}
