// The aim ray of the weapon manager and its aim assist: every frame the look rotation becomes
// the aim point that the current weapon's shots fly towards; with the assist on, the aim eases
// towards the closest flagged body in a thick capsule around the look ray and back.
#include "game/weapons/CWeaponManager.h"

#include "game/app/CGameSettings.h"
#include "game/app/IntRange.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr int AIM_MECH_COMPONENT = 41;

// The weapon whose aim ray walls do not cut.
const int AimThroughWallsWeapon = 2012;
// The assist capsule starts this far ahead of the eye.
const float AimAssistNear = 280.0f;

const CContainerAutoAimCoefs* AimCoefs()
{
    const CComponentWeaponManager* record = CWeaponManager::GetRecord();
    const int level = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_aimAssist : 2;
    if (record == nullptr || level < 0 || level >= static_cast<int>(record->m_aimAssistLevels.size()))
        return nullptr;
    return &record->m_aimAssistLevels[level];
}

int AimAssistLevel()
{
    return CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_aimAssist : 2;
}

// A wall between the eye and the point.
bool AimBlocked(const vector3df& from, const vector3df& to, vector3df& hit)
{
    CLevel* level = CLevel::GetLevel();
    vantry::core::triangle3df triangle;
    return level != nullptr && level->RayCollision(from, to - from, hit, triangle, nullptr);
}

// A wall nearer to the eye than the target's point: the target is behind cover. The target's
// own collision triangles wrap its bodies and are no cover: its collision component, when on,
// is switched off for the ray.
bool AimBehindCover(const vector3df& origin, const vector3df& point, const CGameObject* target, vector3df& wall)
{
    IComponent* own = target != nullptr ? target->GetComponent(CCollisionComponent::TYPE) : nullptr;
    const bool switchOff = own != nullptr && own->IsEnabled();
    if (switchOff)
        own->Enable(false);
    const bool blocked =
        AimBlocked(origin, point, wall) && (wall - origin).getLengthSQ() < (point - origin).getLengthSQ();
    if (switchOff)
        own->Enable(true);
    return blocked;
}

// The team whose members the aim passes over: the aiming player's own in a team match, -1
// (nobody) otherwise.
int AimSparedTeam(const CGameObject* player)
{
    const ICombatMatch& match = CombatMatch();
    return match.IsMatch() && match.IsTeamMatch() ? match.TeamOf(player) : -1;
}

// The level's target hit by the aim ray (the one nearest the capsule's start), less the
// aiming player's team mates: neither the assist nor the crosshair takes a team mate, and the
// aim ray passes through one to the enemy behind it.
void AimFindTarget(TTarget& t, const Capsule& capsule, const CGameObject* player)
{
    if (const CLevel* level = CLevel::GetLevel())
        level->GetTargetHitByRay(t, capsule, player, AimSparedTeam(player));
}

// The player drives its mech (component type 41 enabled).
bool AimInMech(const CGameObject* owner)
{
    const IComponent* mech = owner != nullptr ? owner->GetComponent(AIM_MECH_COMPONENT) : nullptr;
    return mech != nullptr && mech->IsEnabled();
}

} // namespace

quaternion CWeaponManager::BlendRotation(quaternion goal, const quaternion& start, float b)
{
    float dot = goal.dotProduct(start);
    if (dot < 0.0f) {
        goal = goal * -1.0f;
        dot = -dot;
    }
    if (1.0f - dot < 0.05f) {
        quaternion q = goal * (1.0f - b) + start * b;
        q.normalize();
        return q;
    }
    const float theta = std::acos(dot);
    const float s = std::sin(theta);
    return goal * (std::sin((1.0f - b) * theta) / s) + start * (std::sin(b * theta) / s);
}

void CWeaponManager::GetQuatFromDir(const vector3df& direction, quaternion& q)
{
    vector3df y = direction;
    if (y.getLengthSQ() != 0.0f)
        y.normalize();
    vector3df x = y.crossProduct(vector3df(0.0f, 0.0f, 1.0f));
    if (x.getLengthSQ() == 0.0f)
        x = vector3df(1.0f, 0.0f, 0.0f);
    x.normalize();
    const vector3df z = x.crossProduct(y);
    vantry::core::CMatrix4<float> m;
    m[0] = x.X; m[1] = x.Y; m[2] = x.Z;
    m[4] = y.X; m[5] = y.Y; m[6] = y.Z;
    m[8] = z.X; m[9] = z.Y; m[10] = z.Z;
    q = quaternion(m);
    q.normalize();
}

const CContainerAutoAimCoefs* CWeaponManager::GetAimAssistCoefs()
{
    return AimAssistLevel() != 0 ? AimCoefs() : nullptr;
}

void CWeaponManager::InitAimCoefs()
{
    if (const CContainerAutoAimCoefs* coefs = AimCoefs())
        g_BodyCoreSizeCoef = coefs->m_bodyCoreSizeCoef;
    m_assist.m_assistedTarget = nullptr;
    m_assist.m_bodyIndex = -1;
    m_assist.m_targetOffset = vector3df(0.0f, 0.0f, 0.0f);
    m_assist.m_lastSeen = nullptr;
    m_assist.m_timer = -1;
    m_assist.m_blend = 0.0f;
    m_swayBlend = 0.0f;
}

int CWeaponManager::GetCamFollowTargetDelay()
{
    const CContainerAutoAimCoefs* coefs = AimCoefs();
    return coefs != nullptr ? coefs->m_camFollowTargetDelay : 0;
}

void CWeaponManager::UpdateTargetRay(unsigned int dt, const quaternion& look, vector3df& turnPoint, int& turnTime)
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    const float range = weapon != nullptr ? static_cast<float>(weapon->GetMaxRange()) : 0.0f;
    const int weaponId = GetCurrentWeaponType();
    const CContainerAutoAimCoefs* coefs = GetAimAssistCoefs();
    if (coefs != nullptr && weapon != nullptr && !weapon->CanIgnoreTargets()) {
        UpdateTargetRayS(dt, look, turnPoint, turnTime, m_aimOrigin, m_aimPoint, range, m_assist, *coefs,
                         weapon->IsScoped(), weaponId == AimThroughWallsWeapon, m_owner);
        return;
    }
    const float r = range > 10000.0f ? range : 10000.0f;
    m_assist.m_aimRotation = look;
    m_aimPoint = m_aimOrigin + look * vector3df(0.0f, r, 0.0f);
    vector3df hit;
    if (weaponId != AimThroughWallsWeapon && AimBlocked(m_aimOrigin, m_aimPoint, hit))
        m_aimPoint = hit;
}

// The closest target in the assist capsule, or null: one farther than the range, behind a wall
// nearer than its shot point, or whose body the assist does not turn to (its flag clear; then
// unflaggedBody is set) is no target for the assist.
static CGameObject* AimAssistCandidate(const vector3df& origin, const vector3df& f, float r, float range,
                                       float radius, const CGameObject* ignore, TTarget& t, bool& unflaggedBody)
{
    Capsule capsule;
    capsule.a = origin + f * AimAssistNear;
    capsule.b = origin + f * r;
    capsule.radius = radius;
    // The level's selection: hidden objects and those whose target-visible flag is clear (a
    // static shooter, a cloaked enemy) are no targets, so the shots would pass through them.
    AimFindTarget(t, capsule, ignore);
    unflaggedBody = false;
    CGameObject* found = t.m_target;
    if (found != nullptr && t.m_distance > range * range)
        return nullptr;
    vector3df wall;
    if (found != nullptr && AimBehindCover(origin, t.m_shotPoint, found, wall))
        return nullptr;
    if (found != nullptr && t.m_body != nullptr && !t.m_body->GetFlag()) {
        unflaggedBody = true;
        return nullptr;
    }
    return found;
}

void CWeaponManager::UpdateTargetRayS(unsigned int dt, const quaternion& look, vector3df& turnPoint, int& turnTime,
                                      const vector3df& origin, vector3df& aimPoint, float range, SAimAssist& s,
                                      const CContainerAutoAimCoefs& coefs, bool scoped, bool skipWorldRay,
                                      const CGameObject* ignore)
{
    const vector3df f = look * vector3df(0.0f, 1.0f, 0.0f);
    const float r = range > 10000.0f ? range : 10000.0f;
    TTarget t;
    bool unflaggedBody = false;
    CGameObject* found = AimAssistCandidate(origin, f, r, range,
                                            static_cast<float>(scoped ? coefs.m_rayLengthAimed : coefs.m_rayLength),
                                            ignore, t, unflaggedBody);
    // A body the assist does not turn to leaves the aim on the look ray, and nothing else
    // changes this frame.
    if (unflaggedBody) {
        aimPoint = origin + f * r;
        return;
    }
    bool armed = false;
    if (s.m_timer < 0 && !(s.m_blend > 0.0f)) {
        s.m_timer = found == nullptr ? coefs.m_releaseDelay : found == s.m_lastSeen ? coefs.m_keepDelay : coefs.m_switchDelay;
        armed = true;
    }
    s.m_lastSeen = found;
    const int before = s.m_timer;
    // The delays are the record's, any int32: the timer runs down to the int's limit and stops.
    s.m_timer = IntFromWide(std::int64_t(s.m_timer) - std::int64_t(dt));
    // The assist decides once, in the frame its timer runs out; deciding again in every later
    // frame would restart the easing each frame, so it would never end.
    const bool ranOut = s.m_timer < 1 && (before >= 1 || armed);
    if (ranOut) {
        if (found != nullptr) {
            s.m_blend = 1.0f;
            s.m_blendStart = s.m_aimRotation;
            s.m_lastLook = look;
            GetQuatFromDir(t.m_shotPoint - origin, s.m_blendGoal);
            s.m_targetOffset = t.m_shotPoint - found->GetPosition();
            turnPoint = t.m_shotPoint;
            // The record's blend time may be so small that the turn time leaves the int range, or not a number.
            turnTime = coefs.m_blendTime != 0.0f ? IntFromFloat(1.0f / (0.001f * coefs.m_blendTime)) : 0;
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
    s.m_blend -= static_cast<float>(dt) * 0.001f * rate;
    if (s.m_blend <= 0.0f) {
        s.m_aimRotation = s.m_blendGoal;
    } else {
        // The look's turn since the easing began carries the start along with it.
        quaternion lastInverse = s.m_lastLook;
        lastInverse.makeInverse();
        s.m_blendStart = (lastInverse * look) * s.m_blendStart;
        s.m_aimRotation = BlendRotation(s.m_blendGoal, s.m_blendStart, s.m_blend);
    }
    aimPoint = origin + s.m_aimRotation * vector3df(0.0f, r, 0.0f);
    s.m_lastLook = look;
    vector3df hit;
    if (!skipWorldRay && found == nullptr && AimBlocked(origin, aimPoint, hit))
        aimPoint = hit;
}

void CWeaponManager::AcquireTarget()
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    const float range = weapon != nullptr ? static_cast<float>(weapon->GetMaxRange()) : 0.0f;
    AcquireTarget(m_aimOrigin, m_aimPoint, m_aimTarget, m_targetOutOfRange, range * range, m_aimDistanceSquared);
}

void CWeaponManager::AcquireTarget(const vector3df& origin, vector3df& aimPoint, TTarget& t, bool& outOfRange,
                                   float rangeSquared, float& distanceSquared)
{
    t = TTarget();
    outOfRange = false;
    Capsule ray;
    ray.a = origin;
    ray.b = aimPoint;
    ray.radius = 0.0f;
    AimFindTarget(t, ray, m_owner);
    if (t.m_target != nullptr) {
        aimPoint = t.m_point;
        if (t.m_distance > rangeSquared) {
            outOfRange = true;
            t.m_target = nullptr;
        } else {
            vector3df wall;
            if (AimBehindCover(origin, t.m_point, t.m_target, wall)) {
                t.m_target = nullptr;
                aimPoint = wall;
            }
        }
    } else {
        const CWeaponComponent* weapon = GetCurrentWeapon();
        if (weapon != nullptr && weapon->IsScoped()) {
            outOfRange = (aimPoint - origin).getLengthSQ() > rangeSquared;
            vector3df wall;
            if (AimBlocked(origin, aimPoint, wall))
                aimPoint = wall;
        } else if (weapon != nullptr && AimInMech(m_owner)) {
            // The mech's guns aim at the wall in front of them.
            vector3df wall;
            if (AimBlocked(origin, aimPoint, wall))
                aimPoint = wall;
        }
    }
    const float d2 = (aimPoint - origin).getLengthSQ();
    distanceSquared = d2 < rangeSquared ? d2 : rangeSquared;
}

void CWeaponManager::DrawTargetCrossHair(int alpha)
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    if (weapon == nullptr)
        return;
    if ((IsWeaponVisible() && !weapon->CanIgnoreTargets()) || weapon->IsScoped())
        weapon->DrawTargetCrossHair(m_aimTarget, m_targetOutOfRange, m_aimDistanceSquared, m_aimPoint, alpha);
}
