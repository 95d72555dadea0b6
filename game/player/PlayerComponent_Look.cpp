// The player on foot's timed turns: the automatic look-at (held back by look input), the
// cinematic look-at (locks the view), auto-leveling to the ground's slope after a pause, and the
// cinematic state.
#include "game/player/PlayerComponent.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "game/app/CGameSettings.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr float kLookPi = 3.14159265f;

vector3df LookEye(const CGameObject* owner)
{
    return owner->GetPosition() + vector3df(0.0f, 0.0f, owner->GetHeight());
}

} // namespace

quaternion PlayerComponent::LookSlerp(quaternion a, quaternion b, float t)
{
    float c = a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
    if (c < 0.0f) {
        b = quaternion(-b.X, -b.Y, -b.Z, -b.W);
        c = -c;
    }
    float wa, wb;
    if (1.0f + c < 0.05f) {
        b = quaternion(-a.Y, a.X, -a.W, a.Z);
        const float r = 1.0f - t;
        wa = std::sin((0.5f - r) * kLookPi);
        wb = std::sin(r * kLookPi);
    } else if (1.0f - c >= 0.05f) {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    quaternion q(wa * a.X + wb * b.X, wa * a.Y + wb * b.Y, wa * a.Z + wb * b.Z, wa * a.W + wb * b.W);
    q.normalize();
    return q;
}

namespace {

float LookWrap180(float a)
{
    while (a > 180.0f)
        a -= 360.0f;
    while (a < -180.0f)
        a += 360.0f;
    return a;
}

} // namespace

void PlayerComponent::GetQuatFromDir(quaternion& out, const vector3df& dir, const vector3df& up)
{
    vector3df forward = dir;
    forward.normalize();
    vector3df right = forward.crossProduct(up);
    right.normalize();
    const vector3df trueUp = right.crossProduct(forward);
    vantry::core::CMatrix4<float> m;
    m[0] = right.X; m[1] = right.Y; m[2] = right.Z;
    m[4] = forward.X; m[5] = forward.Y; m[6] = forward.Z;
    m[8] = trueUp.X; m[9] = trueUp.Y; m[10] = trueUp.Z;
    out = quaternion(m);
    out.normalize();
}

void PlayerComponent::CinematicLookAt(const vector3df& target, int timeMs)
{
    m_lookAtTarget = target;
    m_lookAtStarted = false;
    m_cinematicLookAt = true;
    m_lookAtTimeLeft = m_lookAtTime = timeMs;
    if (timeMs < 0)
        m_pitchStep = 0.0f;
    m_lookAtHold = m_lookAtHoldTime = 0;
}

void PlayerComponent::LookAt(const vector3df& target, int timeMs, int holdMs)
{
    if (m_cinematicLookAt)
        return;
    m_lookAtTarget = target;
    m_lookAtTimeLeft = m_lookAtTime = timeMs;
    m_lookAtHoldTime = holdMs;
    m_lookAtStarted = false;
    if (timeMs < 0)
        m_pitchStep = 0.0f;
}

void PlayerComponent::QuickTurn()
{
    // The settings' quick-turn switch (the in-game menu's advanced option).
    if (m_state == STATE_QUICK_TURN || CGameSettings::Singleton == nullptr || !CGameSettings::Singleton->m_advancedOption)
        return;
    if (!m_cinematicLookAt && m_owner != nullptr) {
        // Half a second to face the other way, the view's pitch mirrored.
        vector3df forward = m_owner->m_axisY;
        forward.normalize();
        const vector3df eye = LookEye(m_owner);
        LookAt(vector3df(eye.X - 20.0f * forward.X, eye.Y - 20.0f * forward.Y, eye.Z + 20.0f * forward.Z),
               QUICK_TURN_MS, 0);
    }
    const int old = m_state;
    SetState(STATE_QUICK_TURN);
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Set Quick Turn State -> old (%d)", old);
}

void PlayerComponent::UpdateLookAt(int frameMs)
{
    m_lookAtHold -= frameMs;
    if (m_owner == nullptr || m_lookAtTimeLeft < 0 || (m_lookAtHold > 0 && m_state != STATE_QUICK_TURN))
        return;
    if (!m_lookAtStarted) {
        m_lookAtStarted = true;
        m_owner->GetQuaternionRotation(m_lookAtStart);
        GetQuatFromDir(m_lookAtEnd, m_lookAtTarget - LookEye(m_owner), vector3df(0.0f, 0.0f, 1.0f));
        m_pitchStep = 0.0f;
    }
    m_lookAtTimeLeft -= frameMs;
    if (m_lookAtTimeLeft < 0) {
        m_owner->SetRotationQauternion(m_lookAtEnd);
        if (m_state == STATE_QUICK_TURN)
            SetState(m_previousState);
        if (m_cinematicLookAt) {
            m_pitchStep = m_targetSet = m_pitchRate = 0.0f;
            m_cinematicLookAt = false;
            m_idleTime = 0;
            m_yawRateTarget = m_yawRate;
        }
        return;
    }
    const float t = m_lookAtTime > 0 ? 1.0f - static_cast<float>(m_lookAtTimeLeft) / static_cast<float>(m_lookAtTime)
                                     : 1.0f;
    m_owner->SetRotationQauternion(LookSlerp(m_lookAtStart, m_lookAtEnd, t));
}

void PlayerComponent::UpdateAutoLeveling(int frameMs)
{
    if (m_idleTime == 0)
        m_autoLevelAimed = false;
    m_idleTime += frameMs;
    if (CGameSettings::Singleton == nullptr || !CGameSettings::Singleton->m_autoLevelling || m_owner == nullptr ||
        !m_record)
        return;
    // A weapon change counts as input: the view stays where it is and the delay starts again.
    if (m_weaponManager->IsChangeRequested()) {
        m_idleTime = 0;
        return;
    }
    if (!(static_cast<float>(m_idleTime) > m_record->m_levelDelay))
        return;
    if (!m_autoLevelAimed) {
        const vector3df t = m_groundNormal.crossProduct(m_owner->m_axisX);
        vector3df a(t.X, t.Y, 0.0f);
        a.normalize();
        vector3df b = t;
        b.normalize();
        // The shortest rotation from the facing direction's horizontal to the ground tangent,
        // read as the engine reads a matrix's rotation about x, signed by the tangent's rise.
        const float d = a.dotProduct(b);
        quaternion q;
        if (d >= 1.0f) {
            q = quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        } else if (d <= -1.0f) {
            q = quaternion(1.0f, 0.0f, 0.0f, 0.0f);
        } else {
            const float k = std::sqrt((1.0f + d) * 2.0f);
            const vector3df c = a.crossProduct(b) / k;
            q = quaternion(c.X, c.Y, c.Z, k / 2.0f);
        }
        const float angle = LookWrap180(q.getMatrix().getRotationDegrees().X);
        m_autoLevelPitch = t.Z >= 0.0f ? std::fabs(angle) : -std::fabs(angle);
        m_autoLevelAimed = true;
    }
    const float s = m_record->m_levelSpeed * static_cast<float>(frameMs) * 0.001f;
    const float p = LookWrap180(m_owner->GetRotation().X);
    if (p > m_autoLevelPitch)
        m_owner->RotatePitch(-std::min(s, p - m_autoLevelPitch));
    else if (p < m_autoLevelPitch)
        m_owner->RotatePitch(std::min(s, m_autoLevelPitch - p));
    m_pitchStep = 0.0f;
}

void PlayerComponent::StartCinematic(const vector3df&)
{
    if (m_state == STATE_CINEMATIC)
        return;
    // The player lets go of what it was using and puts its weapon away: the cinematic is seen
    // through the same camera, and the first-person weapon would hang in front of it.
    UnInteract();
    m_weaponManager->SetWeaponVisible(false);
    SetState(STATE_CINEMATIC);
    EnablePlayerControl(false);
    ResetControls();
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "StartCinematic");
}

void PlayerComponent::EndCinematic()
{
    SetState(m_previousState);
    // Only the player on foot holds the weapon: a cinematic that ends while it rides a vehicle
    // leaves the weapon to the mode that hands back to it.
    if (m_enabled)
        m_weaponManager->SetWeaponVisible(true);
    ResetControls();
    EnablePlayerControl(true);
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "EndCinematic");
}
