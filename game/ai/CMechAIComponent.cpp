#include "game/ai/CMechAIComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/IntRange.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

using vantry::core::vector3df;

namespace {

const char* const MechStateNames[] = {"EMS_IDLE",     "EMS_FOLLOW",   "EMS_FOLLOW_WAYPOINT", "EMS_SHOOT",
                                      "EMS_SHOOT_MISSILES", "EMS_MISSILE_POD", "EMS_COOLDOWN", "EMS_ROTATE",
                                      "EMS_HURT",     "EMS_DEAD",     nullptr};
static_assert(sizeof(MechStateNames) / sizeof(MechStateNames[0]) == 11, "ten names and the end of the table");

constexpr unsigned int MechParalyzeEvent = 45;
constexpr unsigned int MechUnparalyzeEvent = 46;

vector3df MechUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

} // namespace

float CMechAIComponent::s_turnCos = 0.0f;
bool CMechAIComponent::s_turnCosSet = false;

const char* getStringsInternal(E_MECH_STATES state)
{
    return state >= EMS_IDLE && state <= EMS_DEAD ? MechStateNames[state] : nullptr;
}

CMechAIComponent::CMechAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (owner != nullptr) {
        owner->AddListener(this);
        owner->m_team = 2;
    }
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->attach(MechParalyzeEvent, this);
        GlobalEventManager::Singleton->attach(MechUnparalyzeEvent, this);
        m_attached = true;
    }
}

CMechAIComponent::~CMechAIComponent()
{
    if (m_attached && GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->withdraw(MechParalyzeEvent, this);
        GlobalEventManager::Singleton->withdraw(MechUnparalyzeEvent, this);
    }
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
    // The motion component may outlive the mech on its object: it must not tell a deleted mech
    // that a walk ended. One deleted first has already left the object (Motion() is null).
    if (CMotionComponent* motion = Motion())
        motion->RemoveMotionListener(this);
    // The animation, health and awareness components keep the mech in their lists: the game
    // deletes components only with their object (~CGameObject), all together, and no component
    // tells its listeners anything as it is deleted, so those entries are never read again.
    delete m_leftFlash;
    delete m_rightFlash;
}

// ---------------------------------------------------------------- helpers

CAwarenessComponent* CMechAIComponent::Awareness() const
{
    return m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
}

CMotionComponent* CMechAIComponent::Motion() const
{
    return m_owner != nullptr ? static_cast<CMotionComponent*>(m_owner->m_motion) : nullptr;
}

CAnimationComponent* CMechAIComponent::Animation() const
{
    return m_owner != nullptr ? static_cast<CAnimationComponent*>(m_owner->m_animation) : nullptr;
}

CGameObject* CMechAIComponent::TargetObject() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetTrackedTarget() : nullptr;
}

vector3df CMechAIComponent::TargetPosition() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetLastPerceivedPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

bool CMechAIComponent::TargetSeen() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr && a->IsSeen();
}

bool CMechAIComponent::TargetHeard() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr && a->IsHeard();
}

bool CMechAIComponent::TargetBeyondRange() const
{
    const CGameObject* t = TargetObject();
    if (t == nullptr || m_owner == nullptr || !m_record)
        return false;
    const float range = static_cast<float>(m_record->m_attackRange);
    return m_owner->GetPosition().getDistanceFromSQ(t->GetPosition()) >= range * range;
}

bool CMechAIComponent::IsInRange() const
{
    const CGameObject* t = TargetObject();
    if (t == nullptr || m_owner == nullptr || !m_record)
        return false;
    const float range = static_cast<float>(m_record->m_attackRange);
    return m_owner->GetPosition().getDistanceFromSQ(t->GetPosition()) < range * range;
}

void CMechAIComponent::Play(const char* animation, float speed, bool loop)
{
    CAnimationComponent* a = Animation();
    if (a == nullptr)
        return;
    a->PlayAnimation(animation);
    a->SetCurrentAnimationSpeed(speed);
    a->SetCurrentAnimationLoop(loop);
}

void CMechAIComponent::PlaySound(SoundId id, bool loop, SoundEmitterId* handle) const
{
    if (id == nullptr || AuvoSoundManager::Singleton == nullptr || m_owner == nullptr)
        return;
    const SoundEmitterId h =
        AuvoSoundManager::Singleton->Play3D(id, m_owner->GetPosition(), loop, 1, false, 1.0f, 7500.0f, 1.0f, 0);
    if (handle != nullptr)
        *handle = h;
}

void CMechAIComponent::PlayStepSound()
{
    // An empty list plays nothing (random(0) would index it).
    if (m_stepSounds.empty())
        return;
    PlaySound(m_stepSounds[static_cast<size_t>(random(static_cast<int>(m_stepSounds.size())))], false, nullptr);
}

// ---------------------------------------------------------------- lifecycle

bool CMechAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* manager = level != nullptr ? level->GetObjectManager() : nullptr;
    if (manager != nullptr) {
        // The mech owns its two flashes: a second Load of the same component keeps the pair it
        // has, where making a new pair would lose the first (never deleted, and a visible one
        // would stay lit). The game loads each component once; the guard costs nothing.
        for (CGameObject** flash : {&m_leftFlash, &m_rightFlash}) {
            if (*flash != nullptr)
                continue;
            *flash = manager->CreateObjectFromLibrary(MUZZLE_FLASH_TEMPLATE, nullptr);
            if (*flash != nullptr)
                (*flash)->Init(nullptr);
        }
    }
    if (level != nullptr)
        level->RequestElementById(COOLDOWN_EFFECT_TEMPLATE);
    return ok;
}

void CMechAIComponent::Init()
{
    if (CAwarenessComponent* a = Awareness()) {
        CLevel* level = CLevel::GetLevel();
        a->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
        a->AddListener(this);
    }
    if (CAnimationComponent* a = Animation()) {
        a->AddAnimationFinishedListener(this);
        a->AddAnimationEventListener(this);
        a->AddAnimationMotionListener(this);
    }
    if (m_owner != nullptr)
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
            health->AddHurtListener(this);
            health->AddDeadListener(this);
        }
    // The motion component tells the mech when a walk ends by itself (event 4): a walk may
    // outlive the state that started it (a "disable" or a heavy hit on the way), and its end
    // then makes the mech decide again.
    if (CMotionComponent* motion = Motion())
        motion->AddMotionListener(this);
    ReInit();
    // From the state it was really in: a mech taken anew in the middle of a burst or a
    // cool-down leaves it by that state's exit step (its flashes go out, its smoke goes back).
    SetState(EMS_IDLE);
    // State 0 stands in its "idle" clip, as StartIdle plays it: on the first set-up the state is
    // already 0 (SetState does nothing), and the animation component would go on with whatever
    // clip it began with.
    Play("idle", 1.0f, true);
    m_walkingSideways = false;
}

void CMechAIComponent::ReInit()
{
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    auto find = [root](const std::string& name) {
        return root != nullptr && !name.empty() ? GetColladaNodeFromVisualScene(name.c_str(), root) : nullptr;
    };
    m_leftGuns.clear();
    m_rightGuns.clear();
    m_leftRockets.clear();
    m_rightRockets.clear();
    if (m_record) {
        // The record's torso and weapons node fields name the first and the second arm (see the
        // record): the two nodes that carry the guns and take their pitch and convergence
        // (SetWeaponsNodeRotation); the torso's yaw turns the node "body".
        m_firstArm = find(m_record->m_torsoNode);
        m_secondArm = find(m_record->m_weaponsNode);
        m_body = find("body");
        for (const CContainerMechMachineGunNode& n : m_record->m_machineGunNodes)
            (n.m_left ? m_leftGuns : m_rightGuns).push_back(find(n.m_node));
        for (const CContainerMechRocketNode& n : m_record->m_rocketNodes)
            (n.m_left ? m_leftRockets : m_rightRockets).push_back(find(n.m_node));
    }
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    auto sound = [sounds](const std::string& name) {
        return sounds != nullptr && !name.empty() ? sounds->GetSoundIdFromName(name.c_str()) : nullptr;
    };
    // A fire loop that still plays is stopped before its handle is forgotten: nothing could
    // stop it afterwards, and it would go on after the burst it belonged to.
    if (m_fireLoopHandle != -1 && sounds != nullptr)
        sounds->StopByHandleId(m_fireLoopSound, m_fireLoopHandle, 0);
    m_stepSounds.clear();
    if (m_record) {
        m_fireLoopSound = sound(m_record->m_gunLoopSound);
        m_fireEndSound = sound(m_record->m_gunStopSound);
        m_rocketSound = sound(m_record->m_missileSound);
        m_coolDownSound = sound(m_record->m_cooldownSound);
        for (const CContainerMechWalkSound& s : m_record->m_walkSounds)
            if (SoundId id = sound(s.m_name))
                m_stepSounds.push_back(id);
    }
    m_fireLoopHandle = -1;
    float yaw = m_owner != nullptr ? std::fmod(m_owner->GetRotation().Z, 360.0f) : 0.0f;
    if (yaw < 0.0f)
        yaw += 360.0f;
    m_torsoYaw = yaw;
    m_torsoYawApplied = 0.0f;
    m_weaponsPitch = 0.0f;
    m_weaponsPitchLast = 0.0f;
    m_convergence = 0.0f;
    m_nextLeftGun = m_nextRightGun = m_nextLeftRocket = m_nextRightRocket = 0;
    m_rocketSoundTimer = 0;
    m_hitWhileTurning = false;
}

void CMechAIComponent::ResetComponent()
{
    m_leftCoolEffect = nullptr;
    m_rightCoolEffect = nullptr;
}

// ---------------------------------------------------------------- states

void CMechAIComponent::SetState(E_MECH_STATES state)
{
    if (state == m_state)
        return;
    OnExitState(m_state);
    m_state = state;
    OnEnterState(state);
    if (const char* name = getStringsInternal(state))
        vantry::os::Printer::logf("Mech state: %s", name);
    else
        vantry::os::Printer::logf("Mech state: 0");
}

void CMechAIComponent::OnEnterState(E_MECH_STATES state)
{
    switch (state) {
    case EMS_FOLLOW: m_followTimer = m_record ? m_record->m_followTime : 0; break;
    case EMS_SHOOT:
        for (CGameObject* flash : {m_leftFlash, m_rightFlash})
            if (flash != nullptr)
                flash->SetVisible(true);
        PlaySound(m_fireLoopSound, true, &m_fireLoopHandle);
        break;
    case EMS_COOLDOWN: {
        CLevel* level = CLevel::GetLevel();
        vantry::scene::ISceneNode* muzzles[2] = {m_leftGuns.empty() ? nullptr : m_leftGuns[0],
                                                 m_rightGuns.empty() ? nullptr : m_rightGuns[0]};
        CGameObject** effects[2] = {&m_leftCoolEffect, &m_rightCoolEffect};
        for (int side = 0; side < 2; ++side) {
            CGameObject*& effect = *effects[side];
            if (effect == nullptr && level != nullptr)
                effect = level->GetElementById(COOLDOWN_EFFECT_TEMPLATE);
            if (effect == nullptr)
                continue;  // the pool had none: this side cools without smoke
            if (muzzles[side] != nullptr && effect->GetSceneNode() != nullptr)
                muzzles[side]->addChild(effect->GetSceneNode());
            if (auto* fx = dynamic_cast<CEffectComponent*>(effect->GetComponent(CEffectComponent::TYPE))) {
                fx->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
                fx->SetVisible(true);
                fx->Restart();
            }
        }
        // The arm nodes' transforms are not refreshed here: the scene brings every node up to
        // date before the frame is drawn, and nothing reads the smoke's place before then.
        PlaySound(m_coolDownSound, false, nullptr);
        break;
    }
    case EMS_HURT: Play("hurt", 1.0f, false); break;
    default: break;
    }
}

void CMechAIComponent::OnExitState(E_MECH_STATES state)
{
    switch (state) {
    case EMS_SHOOT:
        for (CGameObject* flash : {m_leftFlash, m_rightFlash})
            if (flash != nullptr)
                flash->SetVisible(false);
        if (m_fireLoopHandle != -1 && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->StopByHandleId(m_fireLoopSound, m_fireLoopHandle, 0);
        m_fireLoopHandle = -1;
        PlaySound(m_fireEndSound, false, nullptr);
        break;
    case EMS_COOLDOWN:
        for (CGameObject** effect : {&m_leftCoolEffect, &m_rightCoolEffect}) {
            if (*effect == nullptr)
                continue;
            // Hidden before it goes back. The give-back (CGameObject::Invalidate) resets the
            // object, which shows its particle systems again, and then hides the object's node
            // they hang under: a smoke given back is not drawn either way.
            if (auto* fx = dynamic_cast<CEffectComponent*>((*effect)->GetComponent(CEffectComponent::TYPE)))
                fx->SetVisible(false);
            (*effect)->ReqInvalidate();
            *effect = nullptr;
        }
        break;
    case EMS_FOLLOW_WAYPOINT:
        if (m_owner != nullptr)
            m_owner->KeepCrtZoneActive(false);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- actions

void CMechAIComponent::StartIdle()
{
    SetState(EMS_IDLE);
    Play("idle", 1.0f, true);
}

bool CMechAIComponent::StartWalk()
{
    // A seen target nearer than the attack range needs no walk; one at the range itself is out
    // of it, as for every other test of the range.
    if (TargetSeen() && m_record && m_owner != nullptr) {
        const float range = static_cast<float>(m_record->m_attackRange);
        if (m_owner->GetPosition().getDistanceFromSQ(TargetPosition()) < range * range)
            return false;
    }
    CMotionComponent* motion = Motion();
    if (motion == nullptr)
        return false;
    CGameObject* target = TargetObject();
    motion->StartRunToPositionUsingNavMesh(TargetPosition(), target != nullptr ? target->GetZone() : nullptr);
    if (motion->GetMode() == CMotionComponent::MODE_NONE)
        return false;
    m_walkingSideways = false;
    SetState(EMS_FOLLOW);
    return true;
}

bool CMechAIComponent::StartWalkLateral(CGameObject* blocker)
{
    CMotionComponent* motion = Motion();
    if (blocker == nullptr || motion == nullptr || m_owner == nullptr || !m_record)
        return false;
    const float range = static_cast<float>(m_record->m_attackRange);
    if (TargetSeen() && m_owner->GetPosition().getDistanceFromSQ(TargetPosition()) < range * range)
        return false;
    vector3df side = m_owner->m_axisX;
    if (side.dotProduct(MechUnit(blocker->GetPosition() - m_owner->GetPosition())) >= 0.0f)
        side = -side;
    const vector3df to = blocker->GetPosition() + side * (3.0f * m_owner->GetRadius());
    motion->StartRunToPositionUsingNavMesh(to, m_owner->GetZone());
    if (motion->GetMode() == CMotionComponent::MODE_NONE)
        return false;
    SetState(EMS_FOLLOW);
    m_walkingSideways = true;
    return true;
}

bool CMechAIComponent::StartWalkToWaypoint(CWayPointObject* waypoint)
{
    CMotionComponent* motion = Motion();
    if (waypoint == nullptr || motion == nullptr || m_owner == nullptr)
        return false;
    motion->StartRunToPositionUsingNavMesh(vector3df(waypoint->m_position[0], waypoint->m_position[1], waypoint->m_position[2]),
                                           waypoint->m_zone);
    if (motion->GetMode() == CMotionComponent::MODE_NONE)
        return false;
    m_owner->KeepCrtZoneActive(true);
    SetState(EMS_FOLLOW_WAYPOINT);
    return true;
}

void CMechAIComponent::StartRotate(bool left)
{
    SetState(EMS_ROTATE);
    Play(left ? "turn_left" : "turn_right", m_record ? m_record->m_rotateAnimSpeed : 1.0f, false);
    if (CAnimationComponent* a = Animation())
        a->EnableCurrentAnimationRotationUpdate(true, 16);
}

void CMechAIComponent::StartShoot(int n)
{
    if (CMotionComponent* motion = Motion())
        motion->StopMotion();
    m_burstSize = n != 0 || !m_record ? n : randomFromRange(m_record->m_burstMin, m_record->m_burstMax);
    SetState(EMS_SHOOT);
    Play("fire", 1.0f, false);
    m_shotsDone = 0;
    m_timeInState = 0;
}

void CMechAIComponent::StartShootRockets(int n)
{
    m_burstSize = n != 0 || !m_record ? n : randomFromRange(m_record->m_salvoMin, m_record->m_salvoMax);
    SetState(EMS_SHOOT_MISSILES);
    Play("missiles_pod_fire", 1.0f, false);
    m_nextLeftRocket = m_nextRightRocket = 0;
    m_shotsDone = 0;
    m_timeInState = 0;
}

void CMechAIComponent::StartMissilePod(bool open)
{
    m_podOpening = open;
    SetState(EMS_MISSILE_POD);
    Play("missiles_pod_extension", open ? 1.0f : -1.0f, false);
}

void CMechAIComponent::StartCoolDown()
{
    SetState(EMS_COOLDOWN);
    Play("idle", 4.0f, false);
}

bool CMechAIComponent::CheckTurn()
{
    if (m_owner == nullptr || !m_record)
        return false;
    vector3df u = TargetPosition() - m_owner->GetPosition();
    u.Z = 0.0f;
    u = MechUnit(u);
    if (!s_turnCosSet) {
        s_turnCos = std::cos(m_record->m_torsoYawLimit * 0.017453292f);
        s_turnCosSet = true;
    }
    const vector3df f = m_owner->m_axisY;
    if (f.dotProduct(u) > s_turnCos)
        return false;
    StartRotate(f.crossProduct(u).Z > 0.0f);
    return true;
}

void CMechAIComponent::CheckNext()
{
    if (m_owner == nullptr || !m_record)
        return;
    if (!TargetSeen() && !TargetHeard()) {
        if (!StartWalk()) {
            StartIdle();
            m_owner->KeepCrtZoneActive(false);
        }
        return;
    }
    if (CheckTurn())
        return;
    CAIController* ai = CAIController::Singleton;
    const bool meleeHeld = ai != nullptr && ai->IsMeleeEnemy();
    if (!meleeHeld) {
        const float range = static_cast<float>(m_record->m_attackRange);
        const bool beyond = m_owner->GetPosition().getDistanceFromSQ(TargetPosition()) >= range * range;
        // The record's "attack only in range" flag is the approach flag: set, the mech walks
        // up to a target it sees beyond its range instead of attacking it from there.
        if (!TargetSeen() || (m_record->m_attackOnlyInRange && beyond)) {
            if (!StartWalk())
                StartIdle();
        } else {
            CheckNextAttack();
        }
    } else {
        vantry::os::Printer::logf(" MECH %d didn't get ticket (active: %d , max : %d ) ACTIVE %d ", m_owner->GetID(),
                                  ai->GetActiveCount(), ai->GetTicketCount(), ai->IsEnemyActive(m_owner) ? 1 : 0);
        if (TargetBeyondRange()) {
            if (!StartWalk())
                StartIdle();
        } else {
            StartIdle();
        }
    }
    m_owner->KeepCrtZoneActive(true);
}

void CMechAIComponent::CheckNextAttack()
{
    const CAwarenessComponent* a = Awareness();
    if ((a != nullptr && a->IsClose()) || !m_record || m_owner == nullptr)
        return;
    // The generator's 15-bit range: r lies in [0, 1].
    const double r = platform::Rand() / 32767.0;
    const CGameObject* t = TargetObject();
    bool rockets = t == nullptr;
    if (!rockets && r < m_record->m_missileChance) {
        const float d2 = m_owner->GetPosition().getDistanceFromSQ(t->GetPosition());
        // The rocket band: the record's gun distance (nearer, the guns fire) is its lower end,
        // its missile distance its upper end, both included.
        const float low = static_cast<float>(m_record->m_gunDistance), high = static_cast<float>(m_record->m_missileDistance);
        rockets = d2 >= low * low && d2 <= high * high;
    }
    if (rockets)
        StartMissilePod(true);
    else
        StartShoot(0);
}

bool CMechAIComponent::IsPositionSafe(const vector3df& position, CGameObject** blocker) const
{
    CAIController* ai = CAIController::Singleton;
    if (m_owner == nullptr || ai == nullptr)
        return true;
    const vector3df previous = m_owner->m_oldPosition;
    const vector3df moved = m_owner->GetPosition() - previous;
    if (moved.getLengthSQ() == 0.0f)
        return true;
    const vector3df m = MechUnit(moved);
    bool safe = true;
    ai->ForEachEnemy([&](CGameObject* other) {
        if (!safe || other == m_owner || other->GetTemplateID() != m_owner->GetTemplateID())
            return;
        const float r = m_owner->GetRadius() + other->GetRadius();
        const float d2 = position.getDistanceFromSQ(other->GetPosition());
        if (d2 < r * r && (d2 <= 0.0001f || m.dotProduct(MechUnit(other->GetPosition() - previous)) >= 0.0f)) {
            if (blocker != nullptr)
                *blocker = other;
            safe = false;
        }
    });
    return safe;
}

// ---------------------------------------------------------------- per frame

void CMechAIComponent::AimAtTarget(int ms)
{
    UpdateTorsoYaw(ms, true);
    UpdateWeaponsPitch(ms);
}

void CMechAIComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    switch (m_state) {
    case EMS_IDLE:
        if (TargetSeen() || TargetHeard())
            if (CAwarenessComponent* a = Awareness())
                a->Alert(true, true, TargetObject());
        break;
    case EMS_FOLLOW: {
        UpdateTorsoYaw(ms, false);
        // The follow time is the record's, any int32: the timer runs down to the int's limit and stops.
        m_followTimer = IntFromWide(std::int64_t(m_followTimer) - ms);
        CGameObject* blocker = nullptr;
        if (!IsPositionSafe(m_owner->GetPosition(), &blocker)) {
            if (CMotionComponent* motion = Motion())
                motion->StopMotion();
            m_owner->SetPosition(m_owner->m_oldPosition);  // taken by value: a step back
            // The step back is a move of its own, away from the blocker, so the test of the
            // spot it went back to rarely names anyone: the mech that stopped it stays the one
            // to walk round, unless that spot is blocked by another.
            IsPositionSafe(m_owner->GetPosition(), &blocker);
            if (blocker != nullptr && !m_walkingSideways) {
                if (!StartWalkLateral(blocker))
                    CheckNext();
            }
            break;
        }
        const float range = m_record ? static_cast<float>(m_record->m_attackRange) : 0.0f;
        if (TargetSeen() && m_owner->GetPosition().getDistanceFromSQ(TargetPosition()) < range * range) {
            CheckNext();
            break;
        }
        if (m_followTimer < 1 && TargetSeen())
            if (CMotionComponent* motion = Motion())
                motion->StopMotion();
        const CMotionComponent* motion = Motion();
        if (motion == nullptr || motion->GetMode() == CMotionComponent::MODE_NONE)
            CheckNext();
        break;
    }
    case EMS_FOLLOW_WAYPOINT: {
        const CMotionComponent* motion = Motion();
        if (motion == nullptr || motion->GetMode() == CMotionComponent::MODE_NONE)
            StartIdle();
        break;
    }
    case EMS_SHOOT:
    case EMS_SHOOT_MISSILES:
        m_timeInState += ms;
        if (m_state == EMS_SHOOT_MISSILES)
            m_rocketSoundTimer += ms;
        CheckTurn();
        AimAtTarget(ms);
        // The record's eighth field (m_value8 in its schema, which keeps it unread) is the
        // lost-target time: how long the mech fires on at a target it no longer sees.
        if (!TargetSeen() && m_record && m_timeInState > m_record->m_value8)
            CheckNext();
        break;
    case EMS_COOLDOWN:
        CheckTurn();
        AimAtTarget(ms);
        break;
    case EMS_ROTATE:
        m_hitWhileTurning = false;
        AimAtTarget(ms);
        break;
    default: break;
    }
    SetTorsoNodeRotation();
    SetWeaponsNodeRotation();
    for (CGameObject* flash : {m_leftFlash, m_rightFlash})
        if (flash != nullptr && flash->IsEnabled())
            flash->Update(ms);
}

// ---------------------------------------------------------------- events

void CMechAIComponent::OnAnimationFinished()
{
    switch (m_state) {
    case EMS_SHOOT:
    case EMS_SHOOT_MISSILES: {
        ++m_shotsDone;
        if (m_shotsDone > m_burstSize) {
            if (m_state == EMS_SHOOT) {
                m_burstSize = 0;
                StartCoolDown();
            } else {
                StartMissilePod(false);
            }
        } else if (CAnimationComponent* a = Animation()) {
            a->PlayAnimation(a->GetCurrentAnimationID());
        }
        break;
    }
    case EMS_MISSILE_POD:
        // The pod's animation ran forwards exactly when it was started to open.
        if (m_podOpening)
            StartShootRockets(0);
        else
            StartCoolDown();
        break;
    case EMS_COOLDOWN:
    case EMS_ROTATE:
    case EMS_HURT:
        if (TargetBeyondRange()) {
            if (CheckTurn() || StartWalk())
                break;
            CheckNext();
        } else {
            // Within range the mech turns when it must and decides in any case: a target it
            // still sees or hears keeps the turn (CheckNext turns first too), one it lost no
            // longer holds it on the spot, it walks to where the target was or stands idle.
            // StartWalk plays no clip: for a lost target the turn's clip plays on as the mech
            // sets off, and turns its body toward where the target was.
            CheckTurn();
            CheckNext();
        }
        break;
    default: break;
    }
}

void CMechAIComponent::OnAnimationKey(const char* key)
{
    if (key == nullptr)
        return;
    const bool left = std::strcmp(key, "fire_L") == 0 || std::strcmp(key, "fire_L_walk") == 0;
    const bool right = std::strcmp(key, "fire_R") == 0 || std::strcmp(key, "fire_R_walk") == 0;
    const bool walking = std::strcmp(key, "fire_L_walk") == 0 || std::strcmp(key, "fire_R_walk") == 0;
    if (left || right) {
        if (m_state == EMS_SHOOT)
            Fire(left);
        else if (m_state == EMS_SHOOT_MISSILES)
            SecondaryFire(left);
    }
    if (walking || std::strcmp(key, "walk") == 0) {
        PlayStepSound();
        CLevel* level = CLevel::GetLevel();
        if (level != nullptr && level->GetCamera() != nullptr && m_owner != nullptr)
            level->GetCamera()->ShakeCamera(m_owner->GetPosition(), 1.0f);
    }
}

void CMechAIComponent::OnHurt(int id, const CDamage* damage)
{
    if (damage == nullptr || m_owner == nullptr)
        return;
    // The hurt listeners get the record to write: no hurt reaction by the health component,
    // which would play its hurt clip over the mech's own animations. The flag is cleared, and
    // the hurt choice is "none" rather than "any": the health component here skips its
    // reaction on that choice alone.
    auto* writable = const_cast<CDamage*>(damage);
    writable->m_reactionIndex = CDamage::REACTION_NONE;
    writable->m_interrupts = 0;
    CAwarenessComponent* a = Awareness();
    if (a != nullptr) {
        // A hit tells the mech where its target is, seen or not: a walk goes there.
        if (CGameObject* target = TargetObject())
            a->SetLastPerceivedPosition(target->GetPosition(), target->GetZone());
        a->Alert(true, true, TargetObject());
    }
    if (m_state != EMS_ROTATE && m_state != EMS_HURT && damage->m_type == DAMAGE_EXPLOSION &&
        damage->m_amount > 0.15f * m_owner->GetMaxHealth())
        SetState(EMS_HURT);
    if (id == CHealthComponent::EVENT_HURT && m_state == EMS_ROTATE)
        m_hitWhileTurning = true;
}

void CMechAIComponent::OnEvent(int id, const void* data)
{
    if (m_owner == nullptr)
        return;
    if (m_owner->IsDead()) {
        m_owner->KeepCrtZoneActive(false);
        // One mech, one kill: a further death notice finds the mech in state 9 and counts
        // nothing more.
        if (id == CGameObject::EVENT_DIED && m_state != EMS_DEAD) {
            if (CGameTrophy::Singleton != nullptr)
                CGameTrophy::Singleton->OnMechKilled();
            SetState(EMS_DEAD);
            if (CAIController::Singleton != nullptr)
                CAIController::Singleton->UnregisterEnemy(m_owner);
        }
        return;
    }
    switch (id) {
    case 0: OnAnimationFinished(); break;
    case 3:
        if (m_state == EMS_ROTATE && data != nullptr) {
            const vector3df delta = *static_cast<const vector3df*>(data);
            vector3df r = m_owner->GetRotation() + delta;
            r.Z = std::fmod(r.Z, 360.0f);
            if (r.Z < 0.0f)
                r.Z += 360.0f;
            m_owner->SetRotation(r);
            m_torsoYaw = std::fmod(m_torsoYaw + delta.Z, 360.0f);
            if (m_torsoYaw < 0.0f)
                m_torsoYaw += 360.0f;
            vantry::os::Printer::logf("rot.Z %f m_torsoYaw %f ", static_cast<double>(r.Z),
                                      static_cast<double>(m_torsoYaw));
        }
        break;
    case 4:
        if (m_state == EMS_FOLLOW_WAYPOINT)
            StartIdle();
        else
            CheckNext();
        break;
    case 6:
        if (data != nullptr)
            OnAnimationKey(*static_cast<const char* const*>(data));
        break;
    case CHealthComponent::EVENT_HURT:
    case CHealthComponent::EVENT_HURT_COOLDOWN: OnHurt(id, static_cast<const CDamage*>(data)); break;
    case 18:
        if (m_state == EMS_IDLE || m_state == EMS_FOLLOW || m_state == EMS_FOLLOW_WAYPOINT)
            CheckNext();
        break;
    case CGameObject::EVENT_ACTIVATE:
        if (CAIController::Singleton != nullptr && m_owner->IsEnabled())
            CAIController::Singleton->RegisterEnemy(m_owner);
        break;
    case CGameObject::EVENT_DEACTIVATE:
        if (CAIController::Singleton != nullptr)
            CAIController::Singleton->UnregisterEnemy(m_owner);
        break;
    default: IComponent::OnEvent(id, data); break;
    }
}

void CMechAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    const auto& v = event.values;
    const bool hasNumber = !v.empty() && v[0].kind != SScriptEventValue::Text;
    if (event.name == "target") {
        CLevel* level = CLevel::GetLevel();
        CGameObject* target = level != nullptr ? level->GetPlayer() : nullptr;
        // Only an object of an awake zone can be aimed at; one that sleeps gives no target.
        if (hasNumber && v[0].number != 0)
            target = level != nullptr ? level->FindObject(v[0].number) : nullptr;
        if (CAwarenessComponent* a = Awareness())
            a->SetTrackedTarget(target);
    } else if (event.name == "enable") {
        StartIdle();
    } else if (event.name == "disable") {
        SetState(EMS_DISABLED);
        Play("idle", 1.0f, true);
    } else if (event.name == "walk") {
        if (!hasNumber)
            return;
        CZonesManager* zones = CZonesManager::Singleton;
        CWayPointObject* wp = zones != nullptr ? zones->FindWayPoint(v[0].number) : nullptr;
        if (wp == nullptr) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Waypoiny %d not found. There should move mech %d",
                                      v[0].number, m_owner != nullptr ? m_owner->GetID() : -1);
            return;
        }
        if (m_owner != nullptr)
            m_owner->OnObjActivate();
        StartWalkToWaypoint(wp);
    }
}

void CMechAIComponent::onEvent(const IEvent* event, const EventManager*)
{
    if (event == nullptr || m_fireLoopSound == nullptr || m_fireLoopHandle == -1 || AuvoSoundManager::Singleton == nullptr)
        return;
    if (event->m_type == MechParalyzeEvent)
        AuvoSoundManager::Singleton->PauseByHandleId(m_fireLoopSound, m_fireLoopHandle, 0);
    else if (event->m_type == MechUnparalyzeEvent)
        AuvoSoundManager::Singleton->ResumeByHandleId(m_fireLoopSound, m_fireLoopHandle, 0.0f);
}
