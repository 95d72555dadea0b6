/*
 * Runs a turret whose shots come from animation keys, not from the frame update. Update picks a
 * target, turns the head and, once aimed and idle, switches the states set to the chosen attack
 * state; the keys of that state reach OnEvent, which calls DoFire. Init registers for those events
 * and ends in ReInit, which looks up nodes, states, sounds and points from the record, so Load has
 * to come first. Both paths share m_target: Update sets or drops it, and DoFire falls back to the
 * waypoints when it is null.
 */
#include "game/ai/CLaserTurretAIComponent.h"

#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "platform/Rand.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

float TurretWrap360(float a)
{
    // fmod keeps the sign of its first argument, so a negative rest still needs one turn added:
    // -450 gives -90, then 270.
    a = std::fmod(a, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

} // namespace

CLaserTurretAIComponent::~CLaserTurretAIComponent()
{
    delete m_flash;
}

CStatesSetComponent* CLaserTurretAIComponent::States() const
{
    return m_owner != nullptr ? dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE))
                              : nullptr;
}

bool CLaserTurretAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    if (CLevel* level = CLevel::GetLevel())
        if (m_record)
            level->RequestElementById(m_record->m_projectileTemplate);
    return ok;
}

void CLaserTurretAIComponent::Init()
{
    if (m_owner == nullptr)
        return;
    // The && binds before the ?:, so a turret without a record also gets team 2.
    m_owner->m_team = m_record && m_record->m_friendly ? 1 : 2;
    // The registrations below all end in OnEvent. They are made here and not in ReInit, which can
    // then run again without registering twice.
    m_owner->AddListener(this);
    if (m_owner->m_animation != nullptr)
        static_cast<CAnimationComponent*>(m_owner->m_animation)->AddAnimationFinishedListener(this);
    if (CStatesSetComponent* s = States()) {
        s->AddTrackListener(this);
        s->AddStateEndListener(this);
    }
    if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
        health->AddDeadListener(this);
    ReInit();
}

void CLaserTurretAIComponent::ReInit()
{
    // Emptied first, or a second run would append the same points again. Waypoints the zone does
    // not know are left out, so the list can be shorter than the record's.
    m_points.clear();
    CZone* zone = m_owner != nullptr ? m_owner->GetZone() : nullptr;
    if (m_record && zone != nullptr)
        for (const CContainerWaypoints& w : m_record->m_aimPoints)
            if (const CWayPointObject* wp = zone->GetWayPoint(w.m_waypoint))
                m_points.emplace_back(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (root != nullptr && m_record) {
        m_muzzle = GetColladaNodeFromVisualScene(m_record->m_node.c_str(), root);
        m_head = GetColladaNodeFromVisualScene(m_record->m_node2.c_str(), root);
    }
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* manager = level != nullptr ? level->GetObjectManager() : nullptr;
    // Made once and kept by later runs; a template of -1 means no flash.
    if (m_flash == nullptr && m_muzzle != nullptr && m_record && m_record->m_muzzleTemplate != -1 && manager != nullptr) {
        m_flash = manager->CreateObjectFromLibrary(m_record->m_muzzleTemplate, zone);
        if (m_flash != nullptr && m_flash->GetSceneNode() != nullptr)
            m_muzzle->addChild(m_flash->GetSceneNode());
    }
    if (m_flash != nullptr)
        m_flash->SetVisible(false);
    m_target = nullptr;
    m_shotsLeft = m_record ? m_record->m_shotsPerPoint : 0;
    const CStatesSetComponent* s = States();
    m_idleState = s != nullptr ? s->GetStateIdx(2) : -1;
    m_attackState = s != nullptr ? s->GetStateIdx(9) : -1;
    m_deathState = s != nullptr ? s->GetStateIdx(31) : -1;
    m_fastAttackState = s != nullptr ? s->GetStateIdx("AttackFast", nullptr) : -1;
    // The fast attack needs both the state and the record's flag; with the flag set but the state
    // at -1 the ordinary attack is taken.
    m_chosenAttack = m_fastAttackState >= 0 && m_record && m_record->m_attackFast ? m_fastAttackState : m_attackState;
    m_fireSounds.clear();
    if (m_record && AuvoSoundManager::Singleton != nullptr)
        for (const auto& name : m_record->m_fireSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(name.m_name.c_str()))
                m_fireSounds.push_back(id);
}

// Until ReInit finds the muzzle node again, bolts start from the owner's position.
void CLaserTurretAIComponent::ResetComponent()
{
    m_pointIndex = 0;
    m_muzzle = nullptr;
    m_shotsLeft = 0;
}

float CLaserTurretAIComponent::TargetHeading(const vector3df& from, const vector3df& to)
{
    // atan2 counts from +x; taking off 90 moves zero to +y. A target straight along -y gives -90,
    // then -180, wrapped to 180. Height plays no part.
    const float a = std::atan2(to.Y - from.Y, to.X - from.X) * 57.29578f;
    return TurretWrap360(a - 90.0f);
}

float CLaserTurretAIComponent::TurnHeading(float heading, float target, float step)
{
    if (std::fabs(heading - target) <= step)
        return target;
    // From 350 to 10 the plain difference is -340; adding 360 makes it 20, so a step of 5 goes up
    // to 355 instead of back through 180.
    float diff = target - heading;
    // The shorter arc crosses 0 and 360 when the two lie more than half a turn apart.
    if (diff > 180.0f)
        diff -= 360.0f;
    else if (diff < -180.0f)
        diff += 360.0f;
    // The first test misses a target just across north. From 358 to 2 the arc is 4, and a step of
    // 5 lands on 2 rather than overshooting to 3.
    if (std::fabs(diff) <= step)
        return TurretWrap360(target);
    return TurretWrap360(heading + (diff > 0.0f ? step : -step));
}

bool CLaserTurretAIComponent::UpdateNodeRotation(int ms)
{
    if (m_target == nullptr || m_head == nullptr || m_owner == nullptr || !m_record)
        return true;
    const float target = TargetHeading(m_owner->GetPosition(), m_target->GetPosition());
    // Exact comparison works because TurnHeading hands back the target itself once it is within a
    // step; a target that stands still gives the same number next frame.
    if (m_heading == target)
        return true;
    // Degrees per second over this frame: 90 at 16 ms is 1.44 degrees.
    const float step = m_record->m_rotationSpeed * static_cast<float>(ms) * 0.001f;
    // The gap is measured the short way round, as the head turns: a head that reaches its
    // target across north within this frame's step is aimed now, like one that reaches it
    // anywhere else, not a frame later.
    float before = std::fabs(m_heading - target);
    if (before > 180.0f)
        before = 360.0f - before;
    m_previousHeading = m_heading;
    m_heading = TurnHeading(m_heading, target, step);
    vantry::core::quaternion turn;
    // The head gets the change alone, multiplied onto its present rotation, so the pose it started
    // with is kept. Crossing north from 358 to 3 gives -355 degrees, the same turn as 5.
    turn.fromAngleAxis((m_heading - m_previousHeading) * 0.017453292f, vector3df(0.0f, 0.0f, 1.0f));
    m_head->setRotation(m_head->getRotation() * turn);
    return before <= step;
}

void CLaserTurretAIComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    if (m_owner->IsDead()) {
        if (m_flash != nullptr)
            m_flash->SetVisible(false);
        return;
    }
    // Stays false without a head, and in the frame a target is picked, so an attack starts a frame
    // later at the earliest.
    bool aimed = false;
    if (m_head != nullptr) {
        if (m_target != nullptr) {
            aimed = UpdateNodeRotation(ms);
            // Tested after the turn: a target that dies while aimed at leaves aimed true and
            // m_target null, which is how the branch on m_points below is reached.
            if (m_target->IsDead())
                m_target = nullptr;
        } else {
            CLevel* level = CLevel::GetLevel();
            CAIController* ai = CAIController::Singleton;
            if (m_record && m_record->m_friendly)
                m_target = ai != nullptr ? ai->GetClosestEnemy(m_owner->GetPosition()) : nullptr;
            else
                m_target = level != nullptr ? level->GetPlayer() : nullptr;
        }
    }
    m_flashTime -= ms;
    if (m_flashTime < 0 && m_flash != nullptr)
        m_flash->SetVisible(false);
    CStatesSetComponent* s = States();
    // An attack starts from idle alone, so a clip in progress is not restarted. The test for a
    // negative m_idleState keeps a state that was not found from matching a slot reporting -1.
    if (s == nullptr || s->GetCurrentStateIdxOnSlot(0) != m_idleState || m_idleState < 0 || !aimed || !m_record)
        return;
    const float range = static_cast<float>(m_record->m_shotRange);
    if (m_target != nullptr) {
        if (m_owner->GetPosition().getDistanceFromSQ(m_target->GetPosition()) >= range * range)
            m_target = nullptr;
        else
            s->SetStateOnSlot(0, m_chosenAttack, 2, false);
    } else if (!m_points.empty()) {
        s->SetStateOnSlot(0, m_chosenAttack, 2, false);
    }
}

void CLaserTurretAIComponent::DoFire()
{
    if (m_owner == nullptr || !m_record)
        return;
    const vector3df start = m_muzzle != nullptr ? m_muzzle->getAbsolutePosition() : m_owner->GetPosition();
    const float range = static_cast<float>(m_record->m_shotRange);
    vector3df end;
    if (m_target != nullptr) {
        // Aims at 85 percent of the target's height: 170 above its position for a height of 200.
        vector3df dir = m_target->GetPosition() + vector3df(0.0f, 0.0f, 0.85f * m_target->GetHeight()) - start;
        if (dir.getLengthSQ() > 0.0f)
            dir.normalize();
        end = start + dir * BOLT_LENGTH;
        // Returning here also skips the shot count at the end, so a key out of range uses up
        // nothing.
        if (m_owner->GetPosition().getDistanceFromSQ(m_target->GetPosition()) >= range * range)
            return;
    } else {
        if (m_points.empty())
            return;
        // The remainder keeps the index inside the list: ReInit may have found fewer points since
        // the draw, and 3 with three points becomes 0.
        end = m_points[static_cast<size_t>(m_pointIndex) % m_points.size()];
    }
    // The offsets move the end point, not the angle: 70 units at BOLT_LENGTH are about 0.6
    // degrees, but far more at a near waypoint.
    const int spread = m_record->m_scatter;
    end.X += static_cast<float>(random(-spread, spread));
    end.Y += static_cast<float>(random(-spread, spread));
    end.Z += static_cast<float>(random(-spread, spread));
    m_lastBoltEnd = end;
    CLevel* level = CLevel::GetLevel();
    CGameObject* bolt = level != nullptr ? level->GetElementById(m_record->m_projectileTemplate) : nullptr;
    if (bolt != nullptr) {
        if (auto* p = dynamic_cast<CProjectileComponent*>(bolt->GetComponent(CProjectileComponent::TYPE))) {
            p->Launch(start, end, 0, m_owner, -1, range, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
            ++m_boltsFired;
            // An empty sound list plays nothing (no index modulo 0).
            if (!m_fireSounds.empty() && AuvoSoundManager::Singleton != nullptr)
                AuvoSoundManager::Singleton->Play3D(m_fireSounds[static_cast<size_t>(platform::Rand()) % m_fireSounds.size()],
                                                    start, false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
            m_flashTime = m_record->m_muzzleTime;
            if (m_flash != nullptr)
                m_flash->SetVisible(true);
        } else {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "UnIdentified Bullet type !!!");
            bolt->ReqInvalidate();
        }
    }
    // With m_shotsPerPoint 3 the count runs 2, 1, 0, -1, so the fourth counted key draws a new
    // point and refills it.
    if (--m_shotsLeft < 0) {
        m_pointIndex = random(0, static_cast<int>(m_points.size()));
        m_shotsLeft = m_record->m_shotsPerPoint;
    }
}

void CLaserTurretAIComponent::OnEvent(int id, const void* data)
{
    if (m_owner == nullptr)
        return;
    switch (id) {
    case 7:
        if (data != nullptr && static_cast<const CStatesSetComponent::SGameEvent*>(data)->code == 0)
            DoFire();
        break;
    case CGameObject::EVENT_DIED:
        if (CStatesSetComponent* s = States())
            s->SetStateOnSlot(0, m_deathState, 2, false);
        if (m_flash != nullptr)
            m_flash->SetVisible(false);
        break;
    case 15:
        // The end of another state, such as an attack, can arrive here too; health is told once
        // the death state itself has ended.
        if (CStatesSetComponent* s = States())
            if (m_deathState >= 0 && s->GetCurrentStateIdxOnSlot(0) == m_deathState)
                if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
                    health->SetDeathState();
        break;
    case CGameObject::EVENT_ENABLED_CHANGED:
        if (CAIController* ai = CAIController::Singleton) {
            // The event may come without data; the owner's own flag then decides.
            const bool enabled = data != nullptr ? *static_cast<const bool*>(data) : m_owner->IsEnabled();
            if (enabled)
                ai->RegisterTurret(m_owner);
            else
                ai->UnregisterTurret(m_owner);
        }
        break;
    default: IComponent::OnEvent(id, data); break;
    }
}
