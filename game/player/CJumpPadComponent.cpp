/*
 * Polls for the player coming within the pad's radius and throws them towards a waypoint. Init and
 * ReInit resolve the waypoint and the sound; Update tests the distance, asks ComputeLaunch for the
 * speeds and writes them into PlayerComponent together with its jump-pad state. ComputeLaunch is a
 * pure calculation and refuses the angles it cannot solve.
 */
#include "game/player/CJumpPadComponent.h"

#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

void CJumpPadComponent::ReInit()
{
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    // A null target makes Update do nothing. Each ReInit looks the waypoint up again and so
    // replaces one given through SetTarget.
    m_target = zones != nullptr && m_record ? zones->FindWayPoint(m_record->m_targetWaypoint) : nullptr;
}

void CJumpPadComponent::Init()
{
    ReInit();
    // Cleared first, so that a repeated Init that finds no sound does not keep the old one.
    m_sound = nullptr;
    if (m_record && !m_record->m_sound.empty() && AuvoSoundManager::Singleton != nullptr)
        m_sound = AuvoSoundManager::Singleton->GetSoundIdFromName(m_record->m_sound.c_str());
}

bool CJumpPadComponent::ComputeLaunch(const vector3df& from, const vector3df& to, int angleDegrees, SLaunch& out,
                                      float unitsPerMetre)
{
    // The range formula has a finite, real speed only where sin 2 theta > 0; of those angles
    // only elevations between 0 and 90 degrees throw forward (and the float sine of 180 degrees
    // is not exactly 0).
    if (angleDegrees <= 0 || angleDegrees >= 90)
        return false;
    const float theta = static_cast<float>(angleDegrees) * 0.017453292f;
    const float sin2 = std::sin(2.0f * theta);
    const float distance = from.getDistanceFrom(to);
    // The flat range v * v * sin(2 theta) / 9.8 solved for v. At 45 degrees, 1000 units at 100 to
    // the metre are 10 m, so v = sqrt(98) = 9.9, which splits below into 7 along and 7 up.
    const float v = std::sqrt(distance / unitsPerMetre * 9.8f / sin2);
    vector3df u = to - from;
    u.normalize();
    // u tilted up by theta about the horizontal axis across it, through the engine's quaternion
    // matrix; the quaternion is not normalised, so a waypoint above or below the pad gives k < 1.
    const float s = std::sin(theta / 2.0f);
    const vantry::core::quaternion q(s * -u.Y, s * u.X, 0.0f, std::cos(theta / 2.0f));
    vector3df tilted = u;
    q.getMatrix().rotateVect(tilted);
    const float k = tilted.getLength();
    out.velocity = u * (v * k * std::cos(theta));
    out.push.set(0.0f, 0.0f, v * k * std::sin(theta));
    return true;
}

void CJumpPadComponent::Update(int)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (m_target == nullptr || player == nullptr || m_owner == nullptr || !m_record)
        return;
    auto* pc = dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE));
    // A launched player is still within the radius at first; without the state test the next
    // update would launch again.
    if (pc == nullptr || pc->GetState() == PlayerComponent::STATE_JUMP_PAD)
        return;
    if (!(player->GetPosition().getDistanceFrom(m_owner->GetPosition()) < static_cast<float>(m_record->m_radius)))
        return;
    const vector3df target(m_target->m_position[0], m_target->m_position[1], m_target->m_position[2]);
    SLaunch launch;
    const float unitsPerMetre = 100.0f * PlayerComponent::CentimetreOf(player);
    if (!ComputeLaunch(player->GetPosition(), target, m_record->m_angle, launch, unitsPerMetre)) {
        if (!m_badAngleLogged)
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Jump pad %d: an angle of %d degrees has no launch speed; it launches nothing",
                                      m_owner->GetID(), static_cast<int>(m_record->m_angle));
        m_badAngleLogged = true;
        return;
    }
    // The launch values are written after the state change, so they stand whatever SetState does
    // to these fields. The origin is where the player stands, not the pad's centre.
    pc->SetState(PlayerComponent::STATE_JUMP_PAD);
    pc->m_jumpPadTime = 0;
    pc->m_jumpPadVelocity = launch.velocity;
    pc->m_jumpPadPush = launch.push;
    pc->m_jumpPadOrigin = player->GetPosition();
    if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_sound, false, 0, 0, false);
}
