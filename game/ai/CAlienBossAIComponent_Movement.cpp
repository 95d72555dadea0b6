// The alien boss's movement: keeping its preferred distance on the navigation mesh, following
// an unseen target, leaping between jump points, and the scripted walk, jump and teleport.
#include "game/ai/CAlienBossAIComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

vector3df BossMoveWayPoint(const CWayPointObject* wp)
{
    return vector3df(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
}

vector3df BossMoveUnit(vector3df v)
{
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

// True when the level's ray query meets anything between a and b; false without a level.
bool BossRayBlocked(const vector3df& a, const vector3df& b)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return false;
    vector3df hit;
    vantry::core::triangle3df triangle;
    return level->RayCollision(a, b - a, hit, triangle, nullptr);
}

} // namespace

bool CAlienBossAIComponent::CanShootTarget() const
{
    const CAwarenessComponent* awareness = Awareness();
    if (awareness == nullptr || !awareness->IsSeen() || m_owner == nullptr)
        return false;
    const float range = static_cast<float>(Rec().m_shootDistance);
    return m_owner->GetPosition().getDistanceFromSQ(awareness->GetLastPerceivedPosition()) < range * range;
}

std::vector<CWayPointObject*> CAlienBossAIComponent::WayPointsWithId(int id) const
{
    std::vector<CWayPointObject*> found;
    if (const CZone* zone = Zone())
        for (const auto& wp : zone->m_wayPoints)
            if (wp != nullptr && wp->m_id == id)
                found.push_back(wp.get());
    return found;
}

bool CAlienBossAIComponent::MoveTowards(const vector3df& goal, CZone* zone, bool busy)
{
    CMotionComponent* motion = Motion();
    if (motion == nullptr || !motion->CheckMoveOnNavMesh(goal, zone))
        return false;
    Enter(S_FOLLOW_PLAYER);
    motion->StartMoveOnNavMesh();
    motion->AssertMotionEnabled(4);
    if (busy)
        m_Busy = true;
    return true;
}

void CAlienBossAIComponent::UpdateMovement(int dt)
{
    if (m_Busy || CurrentStateType() == 9)
        return;
    if (IsJumping()) {
        UpdateJump(m_frameMs);
        return;
    }
    if (m_jumpCooldown > 0)
        m_jumpCooldown -= dt;
    CMotionComponent* motion = Motion();
    CAwarenessComponent* awareness = Awareness();
    if (motion == nullptr || awareness == nullptr || m_owner == nullptr)
        return;
    const int mode = motion->GetMode();
    if (mode != 0 && mode != 1)
        return;
    const CComponentAlienBossAI& r = Rec();
    const vector3df position = m_owner->GetPosition();

    if (CanShootTarget()) {
        motion->LookAt(awareness->GetLastPerceivedPosition());
        if (!m_targetInRange) {
            Enter(S_WAIT);
            m_targetInRange = true;
        }
        if (mode != 0)
            return;
        motion->StopMotion();
        if (CanJump()) {
            motion->StopMotion();
            Enter(S_START_JUMP);
            m_jumpKey = false;
            m_jumpCooldown = r.m_jumpCooldown;
            return;
        }
        CGameObject* target = Target();
        if (target == nullptr)
            return;
        const float close = static_cast<float>(r.m_closeRange);
        if (position.getDistanceFromSQ(target->GetPosition()) < close * close)
            return;
        const float d = position.getDistanceFrom(target->GetPosition());
        const float preferred = static_cast<float>(r.m_preferredDistance);
        // The walk's step: 14 metres, a hundredth of the 1400 in a level in metres, where at
        // full size the boss would only ever walk once it stood 1.4 km from where it wants to be.
        const float walk = 1400.0f * UnitScale(target);
        if (std::fabs(d - preferred) > walk) {
            const float side = d < preferred ? -1.0f : 1.0f;
            vector3df goal = position + BossMoveUnit(target->GetPosition() - position) * (side * walk);
            CZone* zone = Zone();
            if (zone != nullptr && zone->GetNavMesh() != nullptr)
                goal = zone->GetNavMesh()->GetClosestPointOnMesh(goal);
            MoveTowards(goal, zone, true);
        } else {
            Enter(S_WAIT);
        }
        return;
    }

    m_targetInRange = false;
    const CZone* zone = Zone();
    const bool path = zone != nullptr && zone->GetNavMesh() != nullptr &&
                      zone->GetNavMesh()->HasMovePath(position, awareness->GetLastPerceivedPosition());
    if (!path && CanJump()) {
        Enter(S_START_JUMP);
        m_jumpKey = false;
        m_jumpCooldown = r.m_jumpCooldown;
        return;
    }
    if (m_followTimer == 0.0f) {
        if (!IsIn(S_FOLLOW_PLAYER))
            Enter(S_FOLLOW_PLAYER);
        CGameObject* target = Target();
        MoveTowards(awareness->GetLastPerceivedPosition(), target != nullptr ? target->GetZone() : nullptr, false);
    }
    m_followTimer += static_cast<float>(dt);
    if (m_followTimer >= static_cast<float>(r.m_repathInterval))
        m_followTimer = 0.0f;
}

bool CAlienBossAIComponent::CanJump()
{
    CGameObject* target = Target();
    std::vector<TJumpPoint>* points = JumpPoints(Zone());
    if (m_jumpCooldown > 0 || target == nullptr || points == nullptr || points->empty() || m_owner == nullptr)
        return false;
    const CComponentAlienBossAI& r = Rec();
    const vector3df boss = m_owner->GetPosition();
    const vector3df aim = target->GetPosition();
    for (TJumpPoint& p : *points)
        p.scratch = p.waypoint != nullptr ? BossMoveWayPoint(p.waypoint).getDistanceFromSQ(aim) : 0.0f;
    if (points->size() >= 2)
        std::stable_sort(points->begin(), points->end(),
                         [](const TJumpPoint& a, const TJumpPoint& b) { return a.scratch < b.scratch; });

    const float minTarget = static_cast<float>(r.m_jumpPointMinDistance);
    const float minBoss = static_cast<float>(r.m_jumpMinLength);
    const float maxDistance = static_cast<float>(r.m_jumpPointMaxDistance);
    const float preferred = static_cast<float>(r.m_preferredDistance);
    // The height a jump point must differ by (100) and the height its rays run at over the boss
    // and the point (400) are centimetres: a hundredth of them in a level in metres.
    const float unit = UnitScale(target);
    bool haveGap = false;
    float gap = 0.0f;
    for (const TJumpPoint& p : *points) {
        if (p.waypoint == nullptr)
            continue;
        const vector3df point = BossMoveWayPoint(p.waypoint);
        if (p.scratch < minTarget * minTarget || p.scratch > maxDistance * maxDistance)
            continue;
        if (std::fabs(point.Z - boss.Z) < 100.0f * unit)
            continue;
        const float fromBoss = point.getDistanceFromSQ(boss);
        if (fromBoss < minBoss * minBoss || fromBoss > maxDistance * maxDistance)
            continue;
        if (!haveGap) {
            gap = std::fabs(aim.getDistanceFrom(boss) - preferred);
            haveGap = true;
        }
        if (std::fabs(aim.getDistanceFrom(point) - preferred) > gap)
            continue;
        if (BossRayBlocked(point + vector3df(0.0f, 0.0f, m_owner->GetHeight()),
                           aim + vector3df(0.0f, 0.0f, target->GetHeight())) ||
            BossRayBlocked(boss + vector3df(0.0f, 0.0f, 400.0f * unit), point + vector3df(0.0f, 0.0f, 400.0f * unit)))
            continue;
        m_jumpTarget = p.waypoint;
        m_jumpHeight = 0.0f;
        m_jumpLength = 0.6f * aim.getDistanceFrom(point);
        return true;
    }
    return false;
}

void CAlienBossAIComponent::UpdateJump(int frameMs)
{
    if (m_jumpTarget == nullptr || !m_jumpKey || m_owner == nullptr)
        return;
    StopMotion();
    const vector3df end = BossMoveWayPoint(m_jumpTarget);
    vector3df ground = m_owner->GetPosition() - vector3df(0.0f, 0.0f, m_jumpHeight);
    const float r = ground.getDistanceFrom(end);
    // The flight's speed (3000 a second), the distance left at which the landing starts (300)
    // and the arc's top (500) are centimetres: a hundredth of them in a level in metres, where
    // at full size the boss crosses a room in a frame and its arc tops out 500 metres up.
    const float unit = UnitScale(Target());
    const float step = 3000.0f * unit * static_cast<float>(frameMs) * 0.001f;
    if (r < 300.0f * unit && !IsIn(S_END_JUMP))
        Enter(S_END_JUMP);
    if (step > r) {
        m_owner->SetPosition(end);
        m_jumpTarget = nullptr;
        m_jumpHeight = 0.0f;
        return;
    }
    // A jump length of 0 (a script's jump onto the boss's own point) has no arc.
    const float t = m_jumpLength > 0.0f ? std::min(std::fabs(1.0f - r / m_jumpLength), 1.0f) : 1.0f;
    const float h = 500.0f * unit * (1.0f - t * t);
    ground += BossMoveUnit(end - ground) * step;
    m_owner->SetPosition(ground + vector3df(0.0f, 0.0f, h));
    m_jumpHeight = h;
}

void CAlienBossAIComponent::SetGOTO(int waypointId)
{
    for (CWayPointObject* wp : WayPointsWithId(waypointId))
        MoveTowards(BossMoveWayPoint(wp), wp->m_zone, true);
}

void CAlienBossAIComponent::SetRandomJUMPTO(const std::vector<int>& waypointIds)
{
    if (waypointIds.empty() || m_owner == nullptr)
        return;
    const int id = waypointIds[static_cast<size_t>(platform::Rand()) % waypointIds.size()];
    for (CWayPointObject* wp : WayPointsWithId(id)) {
        vantry::os::Printer::logf("JUMP_ID: %d", id);
        m_jumpTarget = wp;
        m_jumpHeight = 0.0f;
        m_jumpLength = 0.6f * m_owner->GetPosition().getDistanceFrom(BossMoveWayPoint(wp));
        StopMotion();
        Enter(S_START_JUMP);
        m_jumpCooldown = Rec().m_jumpCooldown;
    }
}

void CAlienBossAIComponent::StartTeleportTo(int waypointId)
{
    m_teleportTarget = nullptr;
    const CZone* zone = Zone();
    if (zone == nullptr || zone->m_wayPoints.empty())
        return;
    const std::vector<CWayPointObject*> found = WayPointsWithId(waypointId);
    if (found.empty()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "StartTeleportTo: could not find waypoint with id = %d",
                                  waypointId);
        return;
    }
    vantry::os::Printer::logf("StartTeleportTo: %d", waypointId);
    StopMotion();
    m_teleportTarget = found.front();
    Enter(S_TELEPORT_START);
    m_teleporting = true;
    m_teleportTimer = TELEPORT_TIME;
}

void CAlienBossAIComponent::DoTeleportPortal()
{
    if (m_owner == nullptr)
        return;
    // The spawn manager's teleport effect, sized to the boss and with its sound, then moved
    // out toward the target so that it shows in front of the boss.
    CLevel* level = CLevel::GetLevel();
    CGameObject* effect = level != nullptr ? level->GetElementById(CSpawnManager::TELEPORT_EFFECT_TEMPLATE) : nullptr;
    if (effect == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "StartTeleportTo: fail get spawn effect");
        return;
    }
    CSpawnManager::PlaceTeleportEffect(m_owner, effect);
    const CGameObject* target = Target();
    const vector3df position = m_owner->GetPosition();
    const vector3df towards = target != nullptr ? target->GetPosition() - position : vector3df(0.0f, 0.0f, 0.0f);
    // 300 centimetres: 3 units in a level in metres, where 300 would put the effect out of sight.
    effect->SetPosition(position + BossMoveUnit(towards) * (300.0f * UnitScale(target)));
}

void CAlienBossAIComponent::UpdateTeleport(int frameMs)
{
    if (m_teleportTimer > 0)
        m_teleportTimer -= frameMs;
    if (!IsIn(S_TELEPORT_END) || m_owner == nullptr)
        return;
    if (m_teleportTimer < TELEPORT_REAPPEAR && !m_owner->IsVisible()) {
        m_owner->SetVisible(true);
        if (CMotionComponent* motion = Motion())
            if (const CAwarenessComponent* awareness = Awareness())
                motion->LookAt(awareness->GetLastPerceivedPosition());
    }
    // The timer stops at 0 when the frame time divides the teleport time: the teleport ends
    // once it has run out, not only below 0, or the boss would stay teleporting for good.
    if (m_teleportTimer <= 0) {
        m_teleporting = false;
        Enter(S_IDLE);
    }
}
