// The weapon manager's frame: fire buttons, the spread model, automatic fire, the sway that
// lets the weapon model trail the camera and the pull-back that keeps it out of walls.
#include "game/weapons/CWeaponManager.h"

#include "engine/scene/ISceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"

#include <cmath>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// Milliseconds after a shot before walking widens the spread again.
const int UpdateSpreadRecoveryMs = 300;
// The most the weapon model trails the camera, radians (7.2 degrees).
const float UpdateSwayMax = 0.12566371f;
// The HUD's shake on each shot.
const int UpdateHudShakeMs = 300;
const float UpdateHudShakeAmplitude = 0.3f;

float UpdateClamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Exact comparison, so even the smallest camera turn counts as movement; q and -q count as
// different although they describe the same rotation.
bool UpdateSameRotation(const quaternion& a, const quaternion& b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

} // namespace

// The order matters: the weapon change comes first, then the aim ray, and AcquireTarget trims the
// aim point that ray produced. Pull-back is measured once the root has this frame's position and
// rotation, and held fire runs last, with the target just acquired.
void CWeaponManager::Update(int dt, const vector3df& eye, const quaternion& look, vector3df& turnPoint, int& turnTime)
{
    // Compares the new eye with last frame's origin, so it must run before m_aimOrigin is
    // overwritten; it also replaces any value given through SetMoving.
    m_moving = eye.X != m_aimOrigin.X || eye.Y != m_aimOrigin.Y || eye.Z != m_aimOrigin.Z;
    m_aimOrigin = eye;
    // Zero means no camera turn is asked for; the aim ray writes turnTime only when the assist
    // takes or drops a target.
    turnTime = 0;
    UpdateWeaponChange(dt);
    UpdateTargetRay(static_cast<unsigned int>(dt), look, turnPoint, turnTime);
    UpdateWeaponRotation(static_cast<unsigned int>(dt), look, !m_fireHeld);
    AcquireTarget();
    CGameObject* object = m_current >= 0 ? m_weapons[m_current].object : nullptr;
    // Clears last frame's pull-back before UpdateWeaponCollision measures a new one.
    if (object != nullptr && object->GetSceneNode() != nullptr)
        object->GetSceneNode()->setPosition(vector3df(0.0f, 0.0f, 0.0f));
    if (m_weaponRoot != nullptr)
        m_weaponRoot->setPosition(m_aimOrigin);
    UpdateWeaponCollision();
    if (object != nullptr)
        object->Update(dt);
    if (CWeaponComponent* weapon = GetCurrentWeapon())
        weapon->UpdateTarget(m_aimTarget);
    UpdateWeaponFire(static_cast<unsigned int>(dt));
}

// Starts firing and takes the first shot at once; later shots of a held button come from
// UpdateWeaponFire. A press while the button is already held is ignored.
void CWeaponManager::FireButtonPress(int dt, int mode)
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    if (m_fireHeld || mode < 0 || weapon == nullptr || (mode == 1 && !weapon->HasSecondaryFire()))
        return;
    m_currentFireMode = mode;
    CLevel* level = HudLevel();
    // The shooting tutorial waits for this.
    if (CLevelInterfaceNormal* foot = level != nullptr && level->GetInterfaces() != nullptr ? level->GetInterfaces()->Normal() : nullptr)
        foot->m_shot = true;
    if (!weapon->CanFire(mode) || m_changeRequested)
        return;
    // A scoped weapon zooms in on its first press: the level player's through the level, which
    // puts up its sniper interface and aims it.
    if (weapon->GetStateIndexOf(CWeaponComponent::ST_AIM) >= 0 && !weapon->IsScoped()) {
        PlayerComponent* player = level != nullptr ? level->GetPlayerComponent() : nullptr;
        if (player != nullptr && player->GetWeaponManager() == this)
            level->WeaponAim();
        else
            weapon->Aim();
        // This press is spent on aiming: m_fireHeld stays false, so its release does nothing and a
        // later press can fire once the weapon is scoped.
        return;
    }
    // Set before the shot is tried, so if that shot fails a continuous weapon keeps trying while
    // the button is held.
    m_fireHeld = true;
    m_changeDirection = 0;
    weapon->FireStart(mode);
    weapon->SetHeldShots(0);
    if (!FireWeapon())
        return;
    m_spreadDelay = UpdateSpreadRecoveryMs;
    // The widening is per second: an increment of 50 with dt 16 adds 50 * 16 * 0.001 = 0.8, up to
    // the weapon's maximum.
    weapon->SetSpreadAngle(UpdateClamp(weapon->GetSpreadAngle() + weapon->GetFireSpreadAngleInc() * static_cast<float>(dt) * 0.001f,
                                       0.0f, weapon->GetMaxSpreadAngle()));
}

void CWeaponManager::FireButtonRelease(int mode)
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    if (!m_fireHeld || mode < 0 || weapon == nullptr || (mode == 1 && !weapon->HasSecondaryFire()))
        return;
    m_fireHeld = false;
    weapon->FireStop(mode);
    weapon->SetHeldShots(0);
}

// Returns true only when the weapon really fired; the shot count, camera kick and HUD shake depend
// on that. A press between frames uses the target acquired by the last Update.
bool CWeaponManager::FireWeapon()
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    if (weapon == nullptr || !weapon->FireWeapon(m_aimTarget.m_target, false, m_currentFireMode))
        return false;
    weapon->SetHeldShots(weapon->GetHeldShots() + 1);
    // The camera kicks back unless the player looks almost straight up or down, where the
    // animation would turn the view over the vertical.
    const int recoil = weapon->GetReculAnim(m_currentFireMode);
    // A negative index means this fire mode has no recoil animation.
    if (recoil >= 0 && m_owner != nullptr) {
        const float pitch = m_owner->GetRotation().X;
        CLevel* level = CLevel::GetLevel();
        if (pitch > -70.0f && pitch < 70.0f && level != nullptr && level->GetCamera() != nullptr)
            level->GetCamera()->PlayCameraAnimation(recoil, false);
    }
    CombatShakeHud(UpdateHudShakeMs, UpdateHudShakeAmplitude);
    return true;
}

void CWeaponManager::UpdateWeaponFire(unsigned int dt)
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    if (weapon == nullptr)
        return;
    const float step = static_cast<float>(dt) * 0.001f;
    if (!m_fireHeld) {
        // After a shot the spread narrows even while walking, until the delay drops below 1: from
        // 300 with 16 ms frames that takes 19 frames.
        const bool widen = m_moving && m_spreadDelay < 1;
        const float rate = widen ? weapon->GetWalkSpreadAngleInc() : -weapon->GetWalkSpreadAngleDec();
        // Walking opens the spread to half the maximum at most. With a maximum of 8, a spread of 6
        // is cut to 4 in the first widening frame.
        const float limit = widen ? weapon->GetMaxSpreadAngle() * 0.5f : weapon->GetMaxSpreadAngle();
        weapon->SetSpreadAngle(UpdateClamp(weapon->GetSpreadAngle() + rate * step, 0.0f, limit));
        m_spreadDelay -= static_cast<int>(dt);
        return;
    }
    // Held on a single-shot weapon nothing runs: the delay of its one shot waits for the
    // release, so walking widens the spread only 300 ms after the button is let go.
    if (weapon->HasContinousFire(m_currentFireMode)) {
        FireWeapon();
        m_spreadDelay = UpdateSpreadRecoveryMs;
        // Grows with the time held, not with the number of shots, so the result of FireWeapon is
        // not needed here.
        weapon->SetSpreadAngle(
            UpdateClamp(weapon->GetSpreadAngle() + weapon->GetFireSpreadAngleInc() * step, 0.0f, weapon->GetMaxSpreadAngle()));
        m_spreadDelay -= static_cast<int>(dt);
    } else if (weapon->HasLaserFromProjectile()) {
        weapon->UpdateFire();
        m_spreadDelay -= static_cast<int>(dt);
    }
}

// Lets the weapon trail the camera: a turn leaves it at most UpdateSwayMax behind, then
// m_swayBlend eases it from m_swayRotation to m_lastCameraRotation. With fire held and no easing
// left, it follows the look exactly.
void CWeaponManager::UpdateWeaponRotation(unsigned int dt, const quaternion& look, bool notFiring)
{
    if (!notFiring && !(m_swayBlend > 0.0f)) {
        m_weaponRotation = look;
    } else {
        if (m_swayBlend > 0.0f) {
            // The blend falls from 1 to 0 in about 83 ms: 0.192 per 16 ms frame, so it ends in the
            // sixth.
            m_swayBlend -= static_cast<float>(dt) * 0.012f;
            m_weaponRotation = m_swayBlend <= 0.0f ? m_lastCameraRotation : BlendRotation(m_lastCameraRotation, m_swayRotation, m_swayBlend);
        }
        if (!UpdateSameRotation(look, m_lastCameraRotation)) {
            quaternion d = look;
            d.makeInverse();
            d = d * m_weaponRotation;
            const vector3df v(d.X, d.Y, d.Z);
            // A near-zero vector gives no usable axis, and acos is undefined for W outside -1 to
            // 1; in both cases the rotation stays as it is.
            if (v.getLength() > 1e-6f && d.W >= -1.0f && d.W <= 1.0f) {
                // W is the cosine of half the angle: 0.995 gives about 0.2 radians, which is over
                // the limit and gets cut to 0.1257.
                const float a = 2.0f * std::acos(d.W);
                vector3df axis = v;
                axis.normalize();
                quaternion turn;
                if (a > UpdateSwayMax && a <= 3.14159265f) {
                    turn.fromAngleAxis(UpdateSwayMax, axis);
                    m_weaponRotation = turn * look;
                } else if (a > 3.14159265f && a < 6.1575217f) {
                    // Past pi the shorter way is the opposite turn, hence the minus sign. The
                    // upper bound 6.1575 is two pi less UpdateSwayMax; beyond it the lag is within
                    // the limit and is kept.
                    turn.fromAngleAxis(-UpdateSwayMax, axis);
                    m_weaponRotation = turn * look;
                }
            }
            m_swayRotation = m_weaponRotation;
            m_lastCameraRotation = look;
            // Not restarted while firing, so an easing already running finishes and the weapon
            // then locks to the look.
            if (notFiring)
                m_swayBlend = 1.0f;
        }
    }
    CGameObject* object = m_current >= 0 ? m_weapons[m_current].object : nullptr;
    if (object != nullptr)
        object->SetDirectionsFromQauternion(m_weaponRotation);
    if (m_weaponRoot != nullptr)
        m_weaponRoot->setRotation(m_weaponRotation);
}

// Casts a ray from the weapon root to each collision point the weapon has, and draws the model
// back by the deepest overshoot past a wall. Overshoots of 12 and 30 give a shift of 30.
void CWeaponManager::UpdateWeaponCollision()
{
    CWeaponComponent* weapon = GetCurrentWeapon();
    CGameObject* object = m_current >= 0 ? m_weapons[m_current].object : nullptr;
    CLevel* level = CLevel::GetLevel();
    if (weapon == nullptr || object == nullptr || m_weaponRoot == nullptr || level == nullptr)
        return;
    float d = 0.0f;
    const vector3df start = m_weaponRoot->getAbsolutePosition();
    vector3df points[2];
    const bool has[2] = {weapon->GetCollisionPoint(points[0]), weapon->GetSecondCollisionPoint(points[1])};
    for (int i = 0; i < 2; ++i) {
        if (!has[i])
            continue;
        vector3df hit;
        vantry::core::triangle3df triangle;
        if (level->RayCollision(start, points[i] - start, hit, triangle, nullptr)) {
            const float di = (points[i] - hit).getLength();
            d = di > d ? di : d;
        }
    }
    if (object->GetSceneNode() != nullptr) {
        // Y is the forward axis, so -d moves the model towards the player. The position is
        // assigned, not added, and d = 0 puts it back at rest.
        object->GetSceneNode()->setPosition(vector3df(0.0f, -d, 0.0f));
        // Refreshed at once so that code later in the frame reads the shifted position.
        object->GetSceneNode()->updateAbsolutePosition(true);
    }
}
