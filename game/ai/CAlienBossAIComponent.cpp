#include "game/ai/CAlienBossAIComponent.h"

#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

CAlienBossAIComponent::JumpPointSource CAlienBossAIComponent::s_jumpPoints = nullptr;

const char* const CAlienBossAIComponent::StateNames[S_COUNT] = {
    "Idle", "Wait", "StrafeLeft", "StrafeRight", "Run", "MoveBack", "FollowPlayer", "Hit", "HeadShot", "StartJump",
    "Jump", "EndJump", "Taunt", "Death", "AttackMachinegunStart", "AttackMachinegunWait", "AttackMachinegunStop",
    "AttackRocketLauncherStart", "AttackRocketLauncherWait", "AttackRocketLauncherStop", "AttackLaserStart",
    "AttackLaserWait", "AttackLaserStop", "AttackTelekinesisStart", "AttackTelekinesisWait", "AttackTelekinesisStop",
    "AttackDroneStart", "AttackDroneWait", "AttackDroneStop", "AttackShockwave", "ChangeWeapon", "TeleportStart",
    "TeleportEnd"};

namespace {

const CComponentAlienBossAI kBossEmptyRecord;
constexpr float kBossPi = 3.14159265358979f;
// Drone slots come from data; more than this many drones alive at once cannot be meant.
constexpr int kBossMaxDroneSlots = 64;

vector3df BossUnit(vector3df v)
{
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

vector3df BossWayPointPosition(const CWayPointObject* wp)
{
    return vector3df(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
}

// A level-pool element of the template, or null (no level, no pool, pool empty).
CGameObject* BossPoolElement(int templateId)
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetElementById(templateId) : nullptr;
}

} // namespace

// The boss's fixed distances (the hold point 200 units before its hand, its shots aimed 150
// over the target's feet and scattered by up to 30 and 50, its 1400-unit walks) are in the centimetres of the game's
// original data. A target with a body under 160 units high stands in a level in metres (as a
// door decides its portal's reach), where they shrink to a hundredth: at full size the hold
// point lies 200 metres off, beyond every wall of the room, and the shots fly 150 metres over
// the target. A target without a body gives no scale and keeps them as they are.
float CAlienBossAIComponent::UnitScale(const CGameObject* target)
{
    return target != nullptr && target->GetHeight() > 0.0f ? PlayerComponent::CentimetreOf(target) : 1.0f;
}

CAlienBossAIComponent::CAlienBossAIComponent(CGameObject* owner) : IComponent(owner)
{
    std::fill(std::begin(m_stateIdx), std::end(m_stateIdx), -1);
    if (m_owner != nullptr)
        m_owner->AddListener(this);
}

CAlienBossAIComponent::~CAlienBossAIComponent()
{
    delete m_ownedConfig;
    delete m_muzzleFlash;
    if (m_laserNode != nullptr) {
        m_laserNode->remove();
        m_laserNode->drop();
    }
}

bool CAlienBossAIComponent::Load(CMemoryStream* stream)
{
    delete m_ownedConfig;
    m_ownedConfig = nullptr;
    m_config = static_cast<const CComponentAlienBossAI*>(m_template);
    bool ok = true;
    if (stream != nullptr) {
        auto* copy = new CComponentAlienBossAI();
        if (copy->Load(stream)) {
            m_ownedConfig = copy;
            m_config = copy;
        } else {
            delete copy;
            ok = false;
        }
    }
    const CComponentAlienBossAI& r = m_config != nullptr ? *m_config : kBossEmptyRecord;
    if (CLevel* level = CLevel::GetLevel()) {
        level->RequestElementById(r.m_droneTemplate);
        level->RequestElementById(r.m_rocketTemplate);
        level->RequestElementById(TENTACLE_TEMPLATE);
        level->RequestElementById(LASER_SHOT_TEMPLATE);
        if (m_muzzleFlash == nullptr && level->GetObjectManager() != nullptr) {
            m_muzzleFlash = level->GetObjectManager()->CreateObjectFromLibrary(MUZZLE_FLASH_TEMPLATE, nullptr);
            if (m_muzzleFlash != nullptr)
                m_muzzleFlash->Init(nullptr);
        }
    }
    if (m_owner != nullptr)
        m_owner->m_team = 2;
    return ok;
}

void CAlienBossAIComponent::Init()
{
    ReInit();
    if (m_owner == nullptr)
        return;
    m_statesSet = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    if (m_statesSet != nullptr) {
        m_statesSet->AddTrackListener(this);
        m_statesSet->AddStateEndListener(this);
    }
    for (int i = 0; i < S_COUNT; ++i)
        m_stateIdx[i] = m_statesSet != nullptr ? m_statesSet->GetStateIdx(StateNames[i], nullptr) : -1;
    if (CHealthComponent* health = Health()) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
    if (CMotionComponent* motion = Motion())
        motion->AddMotionListener(this);
    if (CAwarenessComponent* awareness = Awareness()) {
        awareness->AddListener(this);
        CLevel* level = CLevel::GetLevel();
        awareness->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
    }
    const int slots = std::max(0, std::min(Rec().m_droneSlots, kBossMaxDroneSlots));
    m_drones.assign(static_cast<size_t>(slots), nullptr);
    m_invulnerable = 0;
    m_aiEnabled = true;
}

void CAlienBossAIComponent::ReInit()
{
    const CComponentAlienBossAI& r = Rec();
    const std::string* names[7] = {&r.m_node1, &r.m_node2, &r.m_node3, &r.m_node4, &r.m_node5, &r.m_laserNode, &r.m_node7};
    const vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    for (int i = 0; i < 7; ++i)
        m_nodes[i] = root != nullptr ? GetColladaNodeFromVisualScene(names[i]->c_str(), root) : nullptr;
    if (m_muzzleFlash != nullptr) {
        CLevel* level = CLevel::GetLevel();
        vantry::scene::ISceneNode* sceneRoot =
            level != nullptr && level->GetSceneManager() != nullptr ? level->GetSceneManager()->getRootSceneNode() : nullptr;
        if (sceneRoot != nullptr && m_muzzleFlash->GetSceneNode() != nullptr)
            sceneRoot->addChild(m_muzzleFlash->GetSceneNode());
        m_muzzleFlash->SetVisible(false);
    }
    if (m_laserNode == nullptr && m_nodes[5] != nullptr) {
        // The muzzle node holds the beam; the boss keeps a reference of its own, so that the
        // beam outlives a model freed before the component.
        m_laserNode = new CLaserRaySceneNode(m_nodes[5], false);
        m_laserNode->grab();
        m_laserNode->SetTexture(WeaponTexture(r.m_laserTexture));
        m_laserNode->SetWidth(10);
        m_laserNode->SetTarget(&m_laserEnd);
        m_laserNode->setVisible(false);
    }
}

void CAlienBossAIComponent::ResetComponent()
{
    m_wristAngle[0] = m_wristAngle[1] = 0.0f;
}

// --- Neighbours ---

const CComponentAlienBossAI& CAlienBossAIComponent::Rec() const
{
    return m_config != nullptr ? *m_config : kBossEmptyRecord;
}

CAwarenessComponent* CAlienBossAIComponent::Awareness() const
{
    return m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE)) : nullptr;
}

CMotionComponent* CAlienBossAIComponent::Motion() const
{
    return m_owner != nullptr ? static_cast<CMotionComponent*>(m_owner->GetComponent(CMotionComponent::TYPE)) : nullptr;
}

CHealthComponent* CAlienBossAIComponent::Health() const
{
    return m_owner != nullptr ? static_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)) : nullptr;
}

CGameObject* CAlienBossAIComponent::Target() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetTrackedTarget() : nullptr;
}

CZone* CAlienBossAIComponent::Zone() const
{
    return m_owner != nullptr ? m_owner->GetZone() : nullptr;
}

int CAlienBossAIComponent::CurrentState() const
{
    return m_statesSet != nullptr ? m_statesSet->GetCurrentStateIdxOnSlot(0) : -1;
}

int CAlienBossAIComponent::CurrentStateType() const
{
    return m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
}

bool CAlienBossAIComponent::IsIn(int state) const
{
    const int idx = GetStateIndex(state);
    return idx >= 0 && CurrentState() == idx;
}

void CAlienBossAIComponent::Enter(int state)
{
    const int idx = GetStateIndex(state);
    if (m_statesSet != nullptr && idx >= 0)
        m_statesSet->SetStateOnSlot(0, idx, 2, false);
}

// A node's absolute position; the boss's own position when the model has no such node.
vector3df CAlienBossAIComponent::NodePosition(int node) const
{
    if (node >= 0 && node < 7 && m_nodes[node] != nullptr)
        return m_nodes[node]->getAbsolutePosition();
    return m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

vector3df CAlienBossAIComponent::Facing() const
{
    return m_owner != nullptr ? m_owner->m_axisY : vector3df(0.0f, 1.0f, 0.0f);
}

void CAlienBossAIComponent::StopMotion()
{
    if (CMotionComponent* motion = Motion())
        motion->StopMotion();
}

// --- Small operations ---

int CAlienBossAIComponent::GetNextAttackIndex(int i) const
{
    const int count = static_cast<int>(Rec().m_attackSequence.size());
    if (i < 0 || count == 0 || i + 1 >= count)
        return 0;
    return i + 1;
}

float CAlienBossAIComponent::GetWristAngle(int weapon)
{
    return weapon == WEAPON_TELEKINESIS || weapon == WEAPON_ROCKET ? kBossPi : 0.0f;
}

bool CAlienBossAIComponent::IsJumping() const
{
    return IsIn(S_START_JUMP) || IsIn(S_JUMP) || IsIn(S_END_JUMP);
}

bool CAlienBossAIComponent::IsImmuneToDamage(const CDamage& damage) const
{
    const auto& groups = Rec().m_weaponSets;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto& weapons = groups[i].m_weapons;
        if (std::find(weapons.begin(), weapons.end(), damage.m_weaponId) == weapons.end())
            continue;
        // Only the first 32 groups have a bit; a later group never guards.
        return i < 32 && (m_invulnerable >> i & 1u) != 0;
    }
    return false;
}

void CAlienBossAIComponent::SetInvulnerable(int phase, bool on)
{
    const int groups = static_cast<int>(std::min<size_t>(Rec().m_weaponSets.size(), 32));
    if (phase < 1 || phase > groups)
        return;
    const uint32_t bit = 1u << (phase - 1);
    m_invulnerable = on ? (m_invulnerable | bit) : (m_invulnerable & ~bit);
}

void CAlienBossAIComponent::SetStateByString(const char* name)
{
    const int idx = m_statesSet != nullptr && name != nullptr ? m_statesSet->GetStateIdx(name, nullptr) : -1;
    if (idx < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "SetStateByString(%s)...FAIL", name != nullptr ? name : "");
        return;
    }
    m_statesSet->SetStateOnSlot(0, idx, 2, false);
}

// --- Frame ---

void CAlienBossAIComponent::Update(int dt)
{
    m_frameMs = dt;
    UpdateMuzzleFlash(dt);
    if (m_teleporting) {
        UpdateTeleport(dt);
    } else if (!m_aiEnabled) {
        if (IsJumping())
            UpdateJump(dt);
        else if (m_jumpCooldown > 0)
            m_jumpCooldown -= dt;
    } else {
        UpdateAI(dt);
    }
}

void CAlienBossAIComponent::UpdateMuzzleFlash(int dt)
{
    if (m_muzzleFlash == nullptr)
        return;
    if (m_muzzleFlashTimer > 0) {
        m_muzzleFlashTimer -= dt;
        if (m_muzzleFlashTimer < 1 && m_muzzleFlash->IsVisible())
            m_muzzleFlash->SetVisible(false);
    }
    if (m_muzzleFlash->IsVisible()) {
        if (m_nodes[5] != nullptr && m_muzzleFlash->GetSceneNode() != nullptr)
            m_muzzleFlash->GetSceneNode()->setAbsoluteTransformation(m_nodes[5]->getAbsoluteTransformation());
        m_muzzleFlash->Update(dt);
    }
}

void CAlienBossAIComponent::UpdateAI(int dt)
{
    for (CGameObject*& drone : m_drones)
        if (drone != nullptr && drone->IsDead())
            drone = nullptr;
    if (m_owner == nullptr || m_owner->IsDead())
        return;
    CAwarenessComponent* awareness = Awareness();
    if (awareness == nullptr)
        return;
    if (awareness->IsAlerted()) {
        CMotionComponent* motion = Motion();
        if (motion != nullptr && (motion->GetMode() == 0 || motion->GetMode() == 1))
            motion->LookAt(awareness->GetLastPerceivedPosition());
        if (IsIn(S_IDLE) || IsIn(S_WAIT))
            m_Busy = false;
        UpdateWrist(dt);
        UpdateMovement(dt);
        UpdateAttack(dt);
        UpdateNextAttack(dt);
        return;
    }
    CGameObject* target = awareness->GetTrackedTarget();
    if (target == nullptr)
        return;
    awareness->DetectTarget(target);
    if (awareness->IsSeen() || awareness->IsHeard()) {
        awareness->SetLastPerceivedPosition(target->GetPosition(), target->GetZone());
        awareness->Alert(true, true, target);
    }
}

void CAlienBossAIComponent::UpdateWrist(int dt)
{
    if (IsIn(S_CHANGE_WEAPON)) {
        if (m_nodes[1] == nullptr || m_nodes[2] == nullptr) {
            m_attackPause = 0;
            m_Busy = false;
            Enter(m_pendingState);
        } else {
            float& angle = m_wristAngle[GetHand(m_currentWeapon)];
            const float target = GetWristAngle(m_currentWeapon);
            if (angle == target) {
                m_Busy = false;
                m_attackPause = 0;
                Enter(m_pendingState);
            } else {
                const float step = static_cast<float>(Rec().m_wristTurnSpeed) * static_cast<float>(dt) * 0.001f * kBossPi / 180.0f;
                const float difference = target - angle;
                if (step > std::fabs(difference))
                    angle = target;
                else
                    angle += difference > 0.0f ? step : -step;
            }
        }
    }
    for (int hand = 0; hand < 2; ++hand) {
        vantry::scene::ISceneNode* node = m_nodes[1 + hand];
        if (node == nullptr)
            continue;
        const float a = m_wristAngle[hand];
        vantry::core::quaternion q;
        q.X = std::sin(a / 2.0f);
        q.Y = 0.0f;
        q.Z = 0.0f;
        q.W = std::cos(a / 2.0f);
        node->setRotation(q);
    }
}

void CAlienBossAIComponent::UpdateAttack(int dt)
{
    if (m_attackPause >= 0 && CurrentStateType() != 9) {
        // Held below 2^30: an attack pause from data may never run out.
        if (m_attackPause < (1 << 30))
            m_attackPause += dt;
        if (m_attackPause > Rec().m_attackInterval) {
            m_attackPause = -1;
            return;
        }
    }
    if (m_Busy || IsJumping()) {
        // A hit makes the boss busy, and since it refuses hurt reactions no reaction's end frees
        // it: only the end of its state does. The throw's wait ends only when the throw does, so
        // a lift held while busy would hold the boss, the crate in the air, for good. The lift
        // goes on; its end enters the stop, whose end frees the boss. The other attacks' waits
        // (machine gun, rocket, laser, drone) end by their own clips, so they free the boss as
        // their states end; a boss whose data loops one of them would be held the same way.
        if (!IsJumping())
            UpdateThrow(dt);
        return;
    }
    CGameObject* target = Target();
    if (target != nullptr && m_owner != nullptr) {
        const float close = static_cast<float>(Rec().m_closeRange);
        const bool throwing = m_throwable != nullptr && m_throwMotion != nullptr && m_pTentacle != nullptr;
        if (m_owner->GetPosition().getDistanceFromSQ(target->GetPosition()) < close * close && !throwing &&
            !IsIn(S_SHOCKWAVE)) {
            m_Busy = false;
            m_laserFiring = false;
            m_attackPause = -1;
            m_targetInRange = true;
            m_forceShockwave = true;
        }
    }
    UpdateLaser();
    UpdateThrow(dt);
}

void CAlienBossAIComponent::UpdateNextAttack(int dt)
{
    if (m_Busy || IsJumping() || !m_targetInRange || m_attackPause >= 0)
        return;
    if (DoNextAttack()) {
        m_attackPause = dt;
        StopMotion();
    }
}

// --- Attacks ---

bool CAlienBossAIComponent::DoNextAttack()
{
    const auto& sequence = Rec().m_attackSequence;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int i = m_attackIndex;
        bool done = false;
        if (m_forceShockwave) {
            Enter(S_SHOCKWAVE);
            done = true;
        } else {
            i = GetNextAttackIndex(m_attackIndex);
            const int kind = i < static_cast<int>(sequence.size()) ? sequence[i].m_kind : -1;
            switch (kind) {
            case ATTACK_THROW:
                if (CanDoThrowAttack()) {
                    if (m_currentWeapon == WEAPON_TELEKINESIS)
                        Enter(S_TK_START);
                    else
                        DoChangeWeapon(WEAPON_TELEKINESIS, S_TK_START);
                    done = true;
                }
                break;
            case ATTACK_LASER:
                if (m_currentWeapon == WEAPON_LASER)
                    Enter(S_LASER_START);
                else
                    DoChangeWeapon(WEAPON_LASER, S_LASER_START);
                done = true;
                break;
            case ATTACK_ROCKET:
                m_currentWeapon = WEAPON_ROCKET;
                Enter(S_ROCKET_START);
                done = true;
                break;
            case ATTACK_MACHINE_GUN:
                m_currentWeapon = WEAPON_MACHINE_GUN;
                Enter(S_MG_START);
                done = true;
                break;
            case ATTACK_DRONE:
                // With every slot taken nothing starts, but the sequence moves on and the
                // pause runs as after an attack.
                if (CanSpawnDrone())
                    Enter(S_DRONE_START);
                done = true;
                break;
            case ATTACK_SHOCKWAVE:
                Enter(S_SHOCKWAVE);
                done = true;
                break;
            default: break;
            }
        }
        if (!done) {
            m_attackIndex = i;
            continue;
        }
        m_attackIndex = i;
        if (!IsIn(S_SHOCKWAVE))
            StopMotion();
        return true;
    }
    return false;
}

void CAlienBossAIComponent::DoChangeWeapon(int weapon, int state)
{
    m_currentWeapon = weapon;
    if (m_wristAngle[GetHand(weapon)] == GetWristAngle(weapon)) {
        Enter(state);
        return;
    }
    vantry::os::Printer::logf("2. m_Busy = true;");
    m_Busy = true;
    m_pendingState = state;
    Enter(S_CHANGE_WEAPON);
}

void CAlienBossAIComponent::FireProjectile(int templateId, int node, int spreadZ, bool flash)
{
    CGameObject* target = Target();
    CGameObject* shot = target != nullptr ? BossPoolElement(templateId) : nullptr;
    if (shot == nullptr)
        return;
    const int r1 = random(30), r2 = random(30), r3 = random(spreadZ);
    const float s1 = random(2) == 0 ? -1.0f : 1.0f;
    const float s2 = random(2) == 0 ? -1.0f : 1.0f;
    const float s3 = random(2) == 0 ? -1.0f : 1.0f;
    const vector3df aim = target->GetPosition() + vector3df(s1 * static_cast<float>(r1), s2 * static_cast<float>(r2),
                                                            150.0f + s3 * static_cast<float>(r3)) *
                                                      UnitScale(target);
    const vector3df start = NodePosition(node);
    shot->SetPosition(start);
    if (auto* projectile = static_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)))
        projectile->Launch(start, aim, 2, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
    if (flash && m_muzzleFlash != nullptr) {
        m_muzzleFlash->SetVisible(true);
        m_muzzleFlashTimer = 100;
    }
}

void CAlienBossAIComponent::LaunchLaserShot()
{
    CGameObject* target = Target();
    CGameObject* shot = target != nullptr ? BossPoolElement(LASER_SHOT_TEMPLATE) : nullptr;
    if (shot == nullptr)
        return;
    const vector3df start = NodePosition(5);
    shot->SetPosition(start);
    if (auto* projectile = static_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)))
        projectile->Launch(start, target->GetPosition() + vector3df(0.0f, 0.0f, 150.0f * UnitScale(target)), 3,
                           m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
    if (m_laserNode != nullptr && m_owner != nullptr) {
        m_laserNode->UpdateBox(m_owner->GetPosition(), 10);
        m_laserEnd = target->GetPosition() + vector3df(0.0f, 0.0f, 150.0f * UnitScale(target));
        m_laserNode->setVisible(true);
    }
}

void CAlienBossAIComponent::UpdateLaser()
{
    const CAwarenessComponent* awareness = Awareness();
    const bool seen = awareness != nullptr && awareness->IsSeen();
    m_targetHidden = !seen;
    if (m_laserFiring && seen) {
        LaunchLaserShot();
        return;
    }
    if (m_laserNode != nullptr && m_laserNode->isVisible())
        m_laserNode->setVisible(false);
}

bool CAlienBossAIComponent::CanDoThrowAttack()
{
    // A throwable chosen before whose lift never started is kept for this throw: it has left
    // the controller's list and would otherwise be lost to every thrower.
    if (m_throwable != nullptr && m_throwMotion != nullptr && m_pTentacle == nullptr)
        return true;
    CAwarenessComponent* awareness = Awareness();
    CAIController* ai = CAIController::Singleton;
    if (awareness == nullptr || !awareness->IsSeen() || ai == nullptr || ai->GetThrowableCount() < 1 || m_owner == nullptr)
        return false;
    CGameObject* object = ai->GetThrowableObject(Zone(), Target(), NodePosition(2), 200.0f * UnitScale(Target()),
                                                 Facing(), 10000.0f, awareness->GetConeCos(), 1.0f);
    if (object == nullptr)
        return false;
    auto* motion = dynamic_cast<IThrownObjectMotion*>(object->GetComponent(45));
    if (motion == nullptr)
        return false;
    ai->RemoveThrowableObject(object);
    m_throwable = object;
    m_throwMotion = motion;
    return true;
}

void CAlienBossAIComponent::DoThrowAttack()
{
    if (m_throwable == nullptr || m_throwMotion == nullptr || m_pTentacle != nullptr)
        return;
    CGameObject* tentacle = BossPoolElement(TENTACLE_TEMPLATE);
    if (tentacle == nullptr) {
        // No tentacle free: the object goes back to the throwables and the attack ends.
        if (CAIController::Singleton != nullptr)
            CAIController::Singleton->AddThrowableObject(m_throwable);
        m_throwable = nullptr;
        m_throwMotion = nullptr;
        Enter(S_TK_STOP);
        return;
    }
    m_pTentacle = tentacle;
    if (auto* arm = dynamic_cast<CTentacleAIComponent*>(tentacle->GetComponent(CTentacleAIComponent::TYPE)))
        arm->Init(m_nodes[6], m_throwable->GetSceneNode());
    m_throwMotion->StartElevate(m_owner);
}

void CAlienBossAIComponent::UpdateThrow(int dt)
{
    if (m_throwable == nullptr || m_throwMotion == nullptr || m_pTentacle == nullptr)
        return;
    m_throwMotion->AIUpdateObject(dt);
    switch (m_throwMotion->GetThrowPhase()) {
    case IThrownObjectMotion::PHASE_IDLE: m_throwMotion->StartElevate(m_owner); break;
    case IThrownObjectMotion::PHASE_RISING:
        if (m_throwMotion->IsElevated()) {
            const vector3df point = NodePosition(2) + Facing() * static_cast<float>(Rec().m_holdDistance) +
                                    vector3df(0.0f, 0.0f, static_cast<float>(m_throwMotion->GetElevateDist()));
            m_throwMotion->StartDrag(point, static_cast<float>(Rec().m_dragSpeed));
        }
        break;
    case IThrownObjectMotion::PHASE_DRAGGED:
        if (m_throwMotion->IsDragEnded()) {
            m_throwMotion->StartMotion(Target());
            EndThrow();
            Enter(S_TK_STOP);
        }
        break;
    default: break;
    }
}

void CAlienBossAIComponent::EndThrow()
{
    if (m_pTentacle != nullptr) {
        if (auto* arm = dynamic_cast<CTentacleAIComponent*>(m_pTentacle->GetComponent(CTentacleAIComponent::TYPE)))
            arm->RemoveParts();
        m_pTentacle->ReqInvalidate();
    }
    m_pTentacle = nullptr;
    m_throwable = nullptr;
    m_throwMotion = nullptr;
}

bool CAlienBossAIComponent::CanSpawnDrone() const
{
    if (std::find(m_drones.begin(), m_drones.end(), nullptr) == m_drones.end())
        return false;
    const CZone* zone = Zone();
    const CAwarenessComponent* awareness = Awareness();
    if (zone == nullptr || zone->GetNavMesh() == nullptr || awareness == nullptr || m_owner == nullptr)
        return false;
    return zone->GetNavMesh()->HasMovePath(m_owner->GetPosition(), awareness->GetLastPerceivedPosition());
}

bool CAlienBossAIComponent::DoLaunchDrone()
{
    int slot = -1;
    for (int i = static_cast<int>(m_drones.size()) - 1; i >= 0; --i) {
        if (m_drones[static_cast<size_t>(i)] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        vantry::os::Printer::logf("NO drone slots available for alienboss !!!");
        return false;
    }
    CGameObject* drone = BossPoolElement(Rec().m_droneTemplate);
    if (drone == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "NO drone pool !!!");
        return false;
    }
    const CAwarenessComponent* awareness = Awareness();
    const vector3df from = m_owner->GetPosition();
    const vector3df towards = awareness != nullptr ? awareness->GetLastPerceivedPosition() : from;
    const float reach = (m_owner->HasActorsCollision() ? m_owner->GetRadius() : 0.0f) +
                        (drone->HasActorsCollision() ? drone->GetRadius() : 0.0f);
    vector3df spawn = from + BossUnit(towards - from) * reach;
    CZone* zone = Zone();
    if (zone != nullptr && zone->GetNavMesh() != nullptr)
        spawn = zone->GetNavMesh()->GetClosestPointOnMesh(spawn);
    const float a = static_cast<float>(Rec().m_droneHeightMin), b = static_cast<float>(Rec().m_droneHeightMax);
    spawn.Z += std::min(a, b) + static_cast<float>(platform::Rand() % 100) * 0.01f * std::fabs(b - a);

    drone->ResetObject();
    // The spawn point goes into the drone's base record, so that its Init places it there
    // before its components start (its brain takes its starting place then). A pooled drone
    // shares its template's record with every drone of the template: it gets a copy of its own
    // first, or every later drone of that template, of any boss, would start at this point.
    if (drone->m_baseRecord != nullptr && !drone->m_ownsBaseRecord)
        drone->InitComponentBase(new CComponentBase(*drone->m_baseRecord), true);
    if (drone->m_baseRecord != nullptr) {
        drone->m_baseRecord->m_position[0] = spawn.X;
        drone->m_baseRecord->m_position[1] = spawn.Y;
        drone->m_baseRecord->m_position[2] = spawn.Z;
    }
    drone->Init(zone);
    drone->SetPosition(spawn);
    drone->m_id = DRONE_INSTANCE_ID + slot;
    drone->Enable(true);
    m_drones[static_cast<size_t>(slot)] = drone;
    return true;
}

void CAlienBossAIComponent::DoShockwave()
{
    if (GlobalEventManager::Singleton == nullptr || m_owner == nullptr)
        return;
    EvGrenadeExplode blast;
    blast.m_centre = m_owner->GetPosition();
    blast.m_damage = static_cast<float>(Rec().m_shockwaveDamage);
    blast.m_radius = static_cast<float>(Rec().m_shockwaveRadius);
    blast.m_source = m_owner;
    // No flash, no weapon, no player of a match, and of damage type 1, a blast: a player it
    // hits has the view shaken, as by a thrown crate's blast.
    blast.m_flashDuration = -1;
    blast.m_weaponId = -1;
    blast.m_playerIndex = -1;
    blast.m_damageType = 1;
    // The boss is the blast's attacker: a blast spares its attacker's team, so the boss (at its
    // centre, where the blast is strongest) and its drones are not hurt by their own shockwave.
    blast.m_attacker = m_owner;
    GlobalEventManager::Singleton->raiseSync(blast);
}

// --- Events ---

void CAlienBossAIComponent::OnEvent(int event, const void* data)
{
    vantry::os::Printer::logf("alienboss received event %d  ! ", event);
    if (m_statesSet == nullptr)
        return;
    const int current = CurrentState();
    auto was = [this, current](int state) { return GetStateIndex(state) >= 0 && current == GetStateIndex(state); };
    switch (event) {
    case CHealthComponent::EVENT_DEAD:
        // A throw cut short by the death: the object in the air goes off by itself (its flight
        // ends with its thrower), and the tentacle that held it goes too, or it would hang from
        // the corpse's anchor for the rest of the level.
        if (m_pTentacle != nullptr)
            EndThrow();
        // An object chosen for a throw that was never lifted goes back to the throwables: it
        // left the controller's list when chosen, and nothing else could throw it again.
        if (m_throwable != nullptr) {
            if (CAIController::Singleton != nullptr)
                CAIController::Singleton->AddThrowableObject(m_throwable);
            m_throwable = nullptr;
            m_throwMotion = nullptr;
        }
        // The laser goes out with the boss: only the laser update, which a dead boss no longer
        // reaches, hid the beam, and it would stay drawn from the corpse's hand.
        m_laserFiring = false;
        if (m_laserNode != nullptr)
            m_laserNode->setVisible(false);
        Enter(S_DEATH);
        break;
    case CHealthComponent::EVENT_DEATH_OVER:
        if (CHealthComponent* health = Health())
            health->SetDeathState();
        break;
    case 15:
        if (was(S_TAUNT))
            m_Busy = false;
        else if (was(S_START_JUMP))
            Enter(S_JUMP);
        if (!was(S_CHANGE_WEAPON) && !was(S_TAUNT)) {
            m_forceShockwave = false;
            m_Busy = false;
        }
        break;
    case CAwarenessComponent::EVENT_ALERT: {
        CAIController* ai = CAIController::Singleton;
        if (ai != nullptr && ai->IsEnemyActive(m_owner))
            ai->UnsetEnemyActive(m_owner);
        vantry::os::Printer::logf("Taunting ...");
        m_Busy = true;
        Enter(S_TAUNT);
        break;
    }
    case CHealthComponent::EVENT_HURT:
        m_Busy = true;
        vantry::os::Printer::logf("1. m_Busy = true;");
        if (data != nullptr) {
            // The health component hands its hurt listeners a writable copy and reads it
            // back: no hurt reaction, and it cannot interrupt one.
            auto* damage = const_cast<CDamage*>(static_cast<const CDamage*>(data));
            damage->m_reactionIndex = CDamage::REACTION_NONE;
            damage->m_interrupts = 0;
        }
        break;
    case CHealthComponent::EVENT_HURT_END: {
        m_Busy = false;
        CAwarenessComponent* awareness = Awareness();
        if (!IsJumping() && awareness != nullptr) {
            if (awareness->IsAlerted()) {
                Enter(S_WAIT);
            } else if (CGameObject* target = awareness->GetTrackedTarget()) {
                awareness->SetLastPerceivedPosition(target->GetPosition(), target->GetZone());
                awareness->Alert(true, true, target);
            }
        }
        if (m_teleporting && was(S_TELEPORT_END)) {
            Enter(S_IDLE);
            m_teleporting = false;
        }
        break;
    }
    case CMotionComponent::EVENT_MOTION_ENDED: m_Busy = false; break;
    case 7:
        if (data != nullptr) {
            const auto* key = static_cast<const CStatesSetComponent::SGameEvent*>(data);
            OnAnimationKey(key->code, key->value);
        }
        break;
    default: break;
    }
}

void CAlienBossAIComponent::OnAnimationKey(int key, int argument)
{
    const CAwarenessComponent* awareness = Awareness();
    const bool seen = awareness != nullptr && awareness->IsSeen();
    switch (key) {
    case 1:
        if (m_currentWeapon == WEAPON_MACHINE_GUN) {
            if (seen) {
                FireProjectile(Rec().m_bulletTemplate, 5, 50, true);
            } else {
                Enter(S_MG_STOP);
                if (m_muzzleFlash != nullptr)
                    m_muzzleFlash->SetVisible(false);
            }
        } else if (m_currentWeapon == WEAPON_ROCKET) {
            FireProjectile(Rec().m_rocketTemplate, 3, 150, false);
        }
        break;
    case 2:
        if (m_currentWeapon == WEAPON_TELEKINESIS)
            DoThrowAttack();
        break;
    case 25:
        if (argument == 1 && seen) {
            m_laserFiring = true;
        } else if (argument == 1) {
            m_laserFiring = false;
            Enter(S_LASER_STOP);
        } else {
            m_laserFiring = false;
        }
        break;
    case 5: m_jumpKey = true; break;
    case 17:
        if (!DoLaunchDrone())
            Enter(S_DRONE_STOP);
        break;
    case 15: DoShockwave(); break;
    case 35: DoTeleportPortal(); break;
    case 44:
        // The vanish belongs to a teleport that found its waypoint; without one the boss
        // stays where and as it is.
        if (m_teleportTarget == nullptr || m_owner == nullptr)
            break;
        m_owner->SetVisible(false);
        Enter(S_TELEPORT_END);
        m_teleportTimer = TELEPORT_TIME;
        m_owner->SetPosition(BossWayPointPosition(m_teleportTarget));
        DoTeleportPortal();
        break;
    default: break;
    }
}
