#include "game/ai/CDroneAIComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CGroupComponent.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

bool DroneFinite(const vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

vector3df DroneUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

// Below this |a| (a projectile exactly as fast as the target) the intercept would divide by
// almost zero: the drone then aims where the target was last seen.
constexpr float DroneInterceptEpsilon = 1e-9f;

} // namespace

CDroneAIComponent::CDroneAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (owner != nullptr)
        owner->AddListener(this);
}

CDroneAIComponent::~CDroneAIComponent()
{
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
    // The health component keeps the drone in its dead listeners: the game deletes components
    // only with their object (~CGameObject), all together, and the health component tells no
    // one anything as it is deleted, so that entry is never read again.
}

bool CDroneAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    if (CLevel* level = CLevel::GetLevel())
        if (m_record)
            level->RequestElementById(m_record->m_projectileTemplate);
    return ok;
}

void CDroneAIComponent::Init()
{
    if (m_owner == nullptr)
        return;
    if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
        health->AddDeadListener(this);
    m_avoidReference = m_owner->GetPosition();
    m_owner->m_team = 2;
    ReInit();
}

void CDroneAIComponent::ResetAvoidanceReference()
{
    if (m_owner != nullptr)
        m_avoidReference = m_owner->GetPosition();
}

int CDroneAIComponent::HistoryLength() const
{
    // A record without history still keeps the last position (no division by 0); a length
    // from data is held to a bound before it sizes the ring.
    if (!m_record || m_record->m_trailSamples <= 1)
        return 1;
    return m_record->m_trailSamples < MAX_HISTORY ? m_record->m_trailSamples : MAX_HISTORY;
}

void CDroneAIComponent::ReInit()
{
    m_history.assign(static_cast<size_t>(HistoryLength()), vector3df(0.0f, 0.0f, 0.0f));
    m_historyIndex = 0;
    // The trail was emptied: a drone that was following a target starts its trail again at
    // the target, so that the mean it steers by is the trail's (a zeroed trail under an old
    // mean would send it off), and its wall probe starts from where it now is.
    if (m_owner != nullptr)
        m_avoidReference = m_owner->GetPosition();
    if (m_record) {
        m_hoverLow = static_cast<float>(m_record->m_hoverMin);
        m_hoverHigh = static_cast<float>(m_record->m_hoverMax);
        m_detectDistance = static_cast<float>(m_record->m_detectDistance);
        const float outer = static_cast<float>(m_record->m_targetDistanceMax);
        m_attackDistanceSq = outer * outer;
    }
    // The group is the one the owner's group component resolved. A drone without that component
    // keeps the group it had: none in the game (only tests hand one over with SetGroup).
    if (m_owner != nullptr)
        if (auto* group = dynamic_cast<CGroupComponent*>(m_owner->GetComponent(CGroupComponent::TYPE)))
            m_group = group->GetGroup();
    m_fireSounds.clear();
    if (m_record && AuvoSoundManager::Singleton != nullptr)
        for (const CContainerFireSound& s : m_record->m_fireSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                m_fireSounds.push_back(id);
    m_fireSoundIndex = -1;
    if (m_target != nullptr)
        SetTarget(m_target);
}

void CDroneAIComponent::ResetComponent()
{
    m_state = STATE_ROAM;
    m_target = nullptr;
    m_randomTimer = 0;
    m_fireTimer = 0;
}

void CDroneAIComponent::SetTarget(CGameObject* target)
{
    if (target != nullptr && m_owner != nullptr) {
        const vector3df t = target->GetPosition();
        m_history.assign(static_cast<size_t>(HistoryLength()), t);
        m_meanTarget = t;
        m_smoothedTarget = t;
        m_lastTargetPosition = t;
        m_historyIndex = 0;
        vector3df away = m_owner->GetPosition() - t;
        away.Z = 0.0f;
        if (away.getLengthSQ() > 0.0f && m_record) {
            // The middle of the ring in floating point: halving the record's whole numbers would
            // drop half a unit from an odd sum (and the sum is taken wide, so it cannot overflow).
            const float ring =
                static_cast<float>(m_record->m_targetDistanceMin + static_cast<double>(m_record->m_targetDistanceMax)) / 2.0f;
            m_followOffset = DroneUnit(away) * ring;
        }
        m_followOffset.Z = (m_hoverLow + m_hoverHigh) / 2.0f;
    }
    m_target = target;
}

// ---------------------------------------------------------------- steering terms

vector3df CDroneAIComponent::RandomMove(int dt)
{
    m_randomTimer -= dt;
    if (m_randomTimer < 1 && m_record) {
        const float x = static_cast<float>(random(-100, 100)) * 0.01f;
        const float y = static_cast<float>(random(-100, 100)) * 0.01f;
        const float z = static_cast<float>(random(-100, 100)) * 0.01f;
        m_randomVelocity = DroneUnit(vector3df(x, y, z)) * m_record->m_wanderSpeed;
        m_randomTimer = randomFromRange(m_record->m_wanderTimeMin, m_record->m_wanderTimeMax);
    }
    return m_randomVelocity * static_cast<float>(dt);
}

vector3df CDroneAIComponent::WallAvoidance(const vector3df& p, int dt)
{
    if (p == m_avoidReference || !m_record)
        return vector3df(0.0f, 0.0f, 0.0f);
    const vector3df delta = p - m_avoidReference;
    const vector3df probe(m_record->m_avoidLookAhead * delta.X, m_record->m_avoidLookAhead * delta.Y, 0.0f);
    m_avoidReference = p;
    CLevel* level = CLevel::GetLevel();
    const float probeSq = probe.dotProduct(probe);
    // A drone that moved only up or down has a zero probe: there is nothing ahead to test, and
    // the hit's share of the probe below would divide by zero and push the drone by NaN.
    if (level == nullptr || !(probeSq > 0.0f))
        return vector3df(0.0f, 0.0f, 0.0f);
    vector3df hit;
    vantry::core::triangle3df triangle;
    if (!level->RayCollision(p, probe, hit, triangle, nullptr))
        return vector3df(0.0f, 0.0f, 0.0f);
    const float f = (hit - p).dotProduct(probe) / probeSq;
    // Collision triangles are wound so that (c - a) x (b - a) faces the open side: the push
    // leads away from the wall.
    const vector3df facing = (triangle.pointC - triangle.pointA).crossProduct(triangle.pointB - triangle.pointA);
    return DroneUnit(facing) * static_cast<float>(dt) * (1.0f - f) * m_record->m_avoidStrength;
}

vector3df CDroneAIComponent::GroupSeparation(const vector3df& p, int dt) const
{
    if (m_group == nullptr || !m_record)
        return vector3df(0.0f, 0.0f, 0.0f);
    const float s = static_cast<float>(m_record->m_separationDistance);
    vector3df sum(0.0f, 0.0f, 0.0f);
    for (const CAIGroup::TGroupMember& m : m_group->GetMembers()) {
        if (m.object == nullptr || m.object == m_owner)
            continue;
        const float d2 = m.object->GetPosition().getDistanceFromSQ(p);
        if (d2 < s * s)
            sum += DroneUnit(p - m.object->GetPosition()) * (s * s - d2);
    }
    return sum * static_cast<float>(dt) * m_record->m_separationStrength;
}

vector3df CDroneAIComponent::HoverHeight(const vector3df& p, int dt) const
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || !m_record)
        return vector3df(0.0f, 0.0f, 0.0f);
    const float margin = m_record->m_hoverProbe;
    vector3df hit;
    vantry::core::triangle3df triangle;
    if (!level->RayCollision(p + vector3df(0.0f, 0.0f, margin), vector3df(0.0f, 0.0f, -(m_hoverHigh + 2.0f * margin)), hit,
                             triangle, nullptr))
        return vector3df(0.0f, 0.0f, 0.0f);
    const float h = p.Z - hit.Z;
    float z = 0.0f;
    if (h < m_record->m_minClearance)
        z = m_record->m_minClearance - h;
    else if (h > m_hoverHigh)
        z = (m_hoverHigh - h) * static_cast<float>(dt) * m_record->m_hoverRate;
    else if (h < m_hoverLow)
        z = (m_hoverLow - h) * static_cast<float>(dt) * m_record->m_hoverRate;
    return vector3df(0.0f, 0.0f, z);
}

vector3df CDroneAIComponent::FollowTarget(const vector3df& p, int dt)
{
    if (m_target == nullptr || m_history.empty() || !m_record)
        return vector3df(0.0f, 0.0f, 0.0f);
    const vector3df t = m_target->GetPosition();
    const size_t n = m_history.size();
    const size_t index = static_cast<size_t>(m_historyIndex) % n;
    const vector3df o = m_history[index];
    m_history[index] = t;
    m_historyIndex = static_cast<int>((index + 1) % n);
    m_meanTarget += (t - o) / static_cast<float>(n);
    const vector3df previous = m_smoothedTarget;
    m_smoothedTarget = m_meanTarget + (t - o) * 0.5f;
    const vector3df lead = m_record->m_followTarget ? m_smoothedTarget - previous : vector3df(0.0f, 0.0f, 0.0f);
    const vector3df desired = m_smoothedTarget + m_followOffset - p;
    if (desired.getLength() > m_record->m_followDistance)
        return lead + desired * static_cast<float>(dt) * m_record->m_followRate;
    return lead;
}

vector3df CDroneAIComponent::InterceptAim(float speed) const
{
    const vector3df v = m_targetVelocity;
    const vector3df r = m_lastTargetPosition - (m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f));
    const float a = speed * speed - v.dotProduct(v);
    const float b = r.dotProduct(v);
    const float disc = a * r.dotProduct(r) + b * b;
    float t = 0.0f;
    // With no meeting point (disc < 0: a target faster than the shot and not coming close enough),
    // one only in the past (t < 0: a target faster than the shot moving away), or a projectile as
    // fast as the target (a about 0), the drone aims where the target was last seen. A target
    // faster than the shot that comes at the drone still meets it, at the earlier of the two times.
    if (disc >= 0.0f && std::fabs(a) > DroneInterceptEpsilon) {
        t = (b + std::sqrt(disc)) / a;
        if (!(t > 0.0f))
            t = 0.0f;
    }
    return m_lastTargetPosition + v * t;
}

// ---------------------------------------------------------------- per frame

void CDroneAIComponent::Update(int dt)
{
    if (dt <= 0 || m_owner == nullptr)
        return;
    const vector3df p = m_owner->GetPosition();
    const float fdt = static_cast<float>(dt);
    switch (m_state) {
    case STATE_ROAM: {
        vector3df next = p + RandomMove(dt);
        next += WallAvoidance(p, dt);
        next += GroupSeparation(p, dt);
        next += HoverHeight(p, dt);
        m_velocity = (next - p) / fdt;
        MoveOwner(next);
        CLevel* level = CLevel::GetLevel();
        CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
        if (player != nullptr && next.getDistanceFromSQ(player->GetPosition()) <= m_detectDistance * m_detectDistance) {
            SetTarget(player);
            m_state = STATE_ATTACK;
        }
        break;
    }
    case STATE_ATTACK: UpdateAttack(dt); break;
    case STATE_GIVE_UP: {
        if (m_record)
            m_velocity -= m_velocity * fdt * m_record->m_giveUpDamping;
        vector3df next = p + RandomMove(dt);
        next += WallAvoidance(p, dt);
        next += HoverHeight(p, dt);
        next += m_velocity * fdt;
        MoveOwner(next);
        break;
    }
    case STATE_FLY_IN: {
        const float step = static_cast<float>(m_flyInSpeed) * fdt * 0.001f;
        // Not truncated to whole units after each frame (a float, see the field): at a speed of
        // under one unit a frame a truncated count would never grow and the drone would fly on.
        m_flyInTravelled += step;
        MoveOwner(p + m_flyInDirection * step);
        if (m_flyInTravelled > static_cast<float>(m_flyInDistance)) {
            CLevel* level = CLevel::GetLevel();
            SetTarget(level != nullptr ? level->GetPlayer() : nullptr);
            m_state = STATE_ROAM;
        }
        break;
    }
    default: break;
    }
}

void CDroneAIComponent::UpdateAttack(int dt)
{
    const vector3df p = m_owner->GetPosition();
    const float fdt = static_cast<float>(dt);
    vector3df next = p + RandomMove(dt);
    next += FollowTarget(p, dt);
    next += WallAvoidance(p, dt);
    next += GroupSeparation(p, dt);
    next += HoverHeight(p, dt);
    // The avoidance reference stays where the wall term left it (this frame's start), as in the
    // other states: set to the new position, it would equal the position at the next frame and
    // the wall term would always be zero, so an attacking drone pulled towards its place on the
    // ring would fly into and through any wall in the way.
    m_velocity = (next - p) / fdt;
    MoveOwner(next);
    next = m_owner->GetPosition();
    // The attack state is entered through SetTarget, but SetState may also set it with no target
    // (or the target may have been cleared): the drone then only moves, as it has nothing to face,
    // track or shoot at, and reading the target's position would dereference null.
    if (m_target == nullptr)
        return;
    const vector3df t = m_target->GetPosition();
    m_targetVelocity = (t - m_lastTargetPosition) / fdt;
    m_lastTargetPosition = t;
    // A target exactly at the drone's place gives no direction to face: the drone keeps its whole
    // turn as it is (SetOrientation would keep the forward axis but rebuild the side and up axes).
    if ((t - next).getLengthSQ() > 0.0f)
        m_owner->SetOrientation(t - next, vector3df(0.0f, 0.0f, 1.0f));
    if (m_smoothedTarget.getDistanceFromSQ(next) <= m_attackDistanceSq)
        UpdateFire(dt, next);
}

void CDroneAIComponent::MoveOwner(const vector3df& next)
{
    // Rates from data can overflow a step: such a step is dropped and the drone holds still.
    if (DroneFinite(next)) {
        m_owner->SetPosition(next);
        return;
    }
    m_velocity = vector3df(0.0f, 0.0f, 0.0f);
    m_avoidReference = m_owner->GetPosition();
}

bool CDroneAIComponent::HasLineOfFire(const vector3df& from) const
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return true;
    // A target that mans a gun or rides a vehicle sits inside that object's collision: the
    // object it uses (or what that object itself rides) is set aside for the test.
    CGameObject* used = m_target != nullptr ? m_target->m_usedObject : nullptr;
    if (used != nullptr && used->m_usedObject != nullptr)
        used = used->m_usedObject;
    IComponent* collision = used != nullptr ? used->GetComponent(CCollisionComponent::TYPE) : nullptr;
    const bool wasEnabled = collision != nullptr && collision->IsEnabled();
    if (collision != nullptr)
        collision->Enable(false);
    vector3df hit;
    vantry::core::triangle3df triangle;
    const bool blocked = level->RayCollision(from, m_lastTargetPosition - from, hit, triangle, nullptr);
    if (collision != nullptr)
        collision->Enable(wasEnabled);
    return !blocked;
}

void CDroneAIComponent::UpdateFire(int dt, const vector3df& at)
{
    if (!m_record)
        return;
    m_fireTimer -= dt;
    if (m_fireTimer >= 1)
        return;
    if (m_shotsLeft <= 0) {
        m_fireTimer = m_record->m_shotInterval;
        m_shotsLeft = HasLineOfFire(at) ? randomFromRange(m_record->m_burstMin, m_record->m_burstMax) : 0;
        return;
    }
    CLevel* level = CLevel::GetLevel();
    CGameObject* shot = level != nullptr ? level->GetElementById(m_record->m_projectileTemplate) : nullptr;
    auto* projectile = shot != nullptr ? dynamic_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (projectile == nullptr) {
        // A pool element without a projectile component cannot be launched; it is handed back
        // to its pool at once instead of being left out, taken and unused, for good. The shot is
        // tried again next frame.
        if (shot != nullptr)
            shot->ReqInvalidate();
        return;
    }
    projectile->Launch(at, InterceptAim(projectile->GetSpeed()), 2, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1,
                       1.0f);
    ++m_shotsFired;
    --m_shotsLeft;
    m_fireTimer = m_shotsLeft <= 0 ? randomFromRange(m_record->m_burstPauseMin, m_record->m_burstPauseMax) : m_record->m_shotInterval;
    if (!m_fireSounds.empty()) {
        m_fireSoundIndex = m_fireSoundIndex + 1 >= static_cast<int>(m_fireSounds.size()) ? 0 : m_fireSoundIndex + 1;
        if (AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play3D(m_fireSounds[static_cast<size_t>(m_fireSoundIndex)], at, false, 1, false, 1.0f,
                                                5000.0f, 1.0f, 0);
    }
}

// ---------------------------------------------------------------- events

void CDroneAIComponent::OnEvent(int id, const void* data)
{
    CAIController* ai = CAIController::Singleton;
    switch (id) {
    case CGameObject::EVENT_DIED: m_state = STATE_DEAD; break;
    case CGameObject::EVENT_ACTIVATE:
        if (ai != nullptr && m_owner != nullptr && m_owner->IsEnabled() && !m_owner->IsDead())
            ai->RegisterEnemy(m_owner);
        break;
    case CGameObject::EVENT_DEACTIVATE:
        if (ai != nullptr && m_owner != nullptr)
            ai->UnregisterEnemy(m_owner);
        break;
    default: IComponent::OnEvent(id, data); break;
    }
}

void CDroneAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name == "giveUp") {
        GiveUp();
        return;
    }
    if (event.name != "fly_spawn" || m_owner == nullptr)
        return;
    const auto& v = event.values;
    const bool hasId = !v.empty() && v[0].kind != SScriptEventValue::Text;
    const bool hasSpeed = v.size() > 1 && v[1].kind != SScriptEventValue::Text;
    const int id = hasId ? v[0].number : -1;
    // A speed is stored only when one is given as a number: a call without it (or with a word in
    // its place) keeps the speed the drone has, 0 for a fresh drone, rather than reading a
    // number that is not there.
    if (hasSpeed)
        m_flyInSpeed = v[1].number;
    CZonesManager* zones = CZonesManager::Singleton;
    CWayPointObject* wp = hasId && zones != nullptr ? zones->FindWayPoint(id) : nullptr;
    if (wp == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Drone fly_spawn but no  waypoint found %d ", id);
        return;
    }
    const vector3df to(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
    const float distance = (to - m_owner->GetPosition()).getLength();
    m_flyInTravelled = 0.0f;
    // Whole units, held within the int range for a waypoint placed absurdly far.
    m_flyInDistance = distance < 2.0e9f ? static_cast<int>(distance) : 2000000000;
    m_flyInDirection = DroneUnit(to - m_owner->GetPosition());
    m_state = STATE_FLY_IN;
}
