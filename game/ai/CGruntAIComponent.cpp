#include "game/ai/CGruntAIComponent.h"
#include <algorithm>
#include <vector>

#include "engine/core/os.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "engine/scene/ISceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/core/quaternion.h"
#include "engine/core/vantryMath.h"
#include "engine/video/EDriverTypes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

int GruntFindState(const CStatesSetComponent* s, const char* name)
{
    return s != nullptr ? s->GetStateIdx(name, nullptr) : -1;
}

int GruntFindState(const CStatesSetComponent* s, int type, int keyA, int mask, int keyB)
{
    if (s == nullptr)
        return -1;
    StateFilter f;
    f.m_type = type;
    f.m_keyA = keyA;
    f.m_mask = mask;
    f.m_keyB = keyB;
    return s->GetStateIdx(&f);
}

bool GruntRendererDrawsJets()
{
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    vantry::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    if (driver == nullptr && g_device != nullptr)
        driver = g_device->getVideoDriver();
    // Without any renderer nothing is drawn: the nodes keep their flags.
    return driver == nullptr || vantry::video::isOGLES2DriverFamily(driver->getDriverType());
}

vector3df GruntWaypointPosition(const CWayPointObject* w)
{
    return vector3df(w->m_position[0], w->m_position[1], w->m_position[2]);
}

CMachineGunAIComponent* GruntGunOf(CGameObject* gun)
{
    return gun != nullptr ? dynamic_cast<CMachineGunAIComponent*>(gun->GetComponent(CMachineGunAIComponent::TYPE))
                          : nullptr;
}

} // namespace

// Every live grunt, so that a post given up can pass to another grunt that holds the same point.
std::vector<CGruntAIComponent*>& CGruntAIComponent::LiveGrunts()
{
    static std::vector<CGruntAIComponent*> grunts;
    return grunts;
}

CGruntAIComponent::CGruntAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (owner != nullptr)
        owner->AddListener(this);
    LiveGrunts().push_back(this);
}

CGruntAIComponent::~CGruntAIComponent()
{
    if (m_jetHandle != -1 && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->StopByHandleId(m_jetSound, m_jetHandle, 0);
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
    // The states set, the health, awareness and motion components keep the grunt in their
    // lists: the game deletes components only with their object (~CGameObject), all together,
    // and no component tells its listeners anything as it is deleted, so those entries are
    // never read again.
    std::vector<CGruntAIComponent*>& grunts = LiveGrunts();
    grunts.erase(std::remove(grunts.begin(), grunts.end(), this), grunts.end());
}

// ---------------------------------------------------------------- helpers

CAwarenessComponent* CGruntAIComponent::Awareness() const
{
    return m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
}

CMotionComponent* CGruntAIComponent::Motion() const
{
    return m_owner != nullptr ? static_cast<CMotionComponent*>(m_owner->m_motion) : nullptr;
}

CStatesSetComponent* CGruntAIComponent::States() const
{
    return m_owner != nullptr ? dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE))
                              : nullptr;
}

// The model's nodes the record names are found here, once per activation: the fly nodes (the set
// SetFlyNodes shows and hides), the two muzzles (MuzzlePosition, at each shot) and the hand (a
// grenade taken for a throw hangs under it and leaves from it). Deactivation forgets them all.
void CGruntAIComponent::OnObjActivate()
{
    if (CStatesSetComponent* s = States())
        s->m_speedFactor = 1.0f;
    m_flyNodes.clear();
    m_muzzleNodeA = m_muzzleNodeB = m_handNode = nullptr;
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (root == nullptr || !m_record)
        return;
    for (const CContainerFlyNodes& name : m_record->m_flyNodes)
        if (vantry::scene::ISceneNode* node = root->getSceneNodeFromName(name.m_name.c_str()))
            m_flyNodes.push_back(node);
    auto find = [root](const std::string& name) {
        return name.empty() ? nullptr : GetColladaNodeFromVisualScene(name.c_str(), root);
    };
    m_muzzleNodeA = find(m_record->m_rightFireNode);
    m_muzzleNodeB = find(m_record->m_leftFireNode);
    m_handNode = find(m_record->m_grenadeNode);
    // The jet flames are drawn by a shader only the GLES 2 renderer has.
    if (!GruntRendererDrawsJets()) {
        for (const char* jet : {"jet_L", "jet_R"})
            if (vantry::scene::ISceneNode* node = root->getSceneNodeFromName(jet))
                node->setVisible(false);
    }
}

void CGruntAIComponent::OnObjDeactivate()
{
    // A grunt deactivated in its flight (its zone put to sleep) takes its jet along: left
    // playing, the roar would hang at its last place until the clip ran out.
    if (m_jetHandle != -1 && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->StopByHandleId(m_jetSound, m_jetHandle, 0);
    m_jetHandle = -1;
    m_flyNodes.clear();
    m_muzzleNodeA = m_muzzleNodeB = m_handNode = nullptr;
}

void CGruntAIComponent::SetFlyNodes(bool visible)
{
    for (vantry::scene::ISceneNode* node : m_flyNodes)
        node->setVisible(visible);
}

bool CGruntAIComponent::GroundPitch(float& degrees) const
{
    // A probe one body height behind the owner, from that height down to its feet.
    CLevel* level = CLevel::GetLevel();
    if (m_owner == nullptr || level == nullptr || level->GetCollisionManager() == nullptr)
        return false;
    const float h = m_owner->GetHeight();
    const vector3df position = m_owner->GetPosition();
    const vector3df forward = m_owner->m_axisY;
    const vector3df start = position - forward * h + vector3df(0.0f, 0.0f, h);
    vector3df hit;
    vantry::core::triangle3df triangle;
    if (!level->RayCollision(start, vector3df(0.0f, 0.0f, -h), hit, triangle, nullptr))
        return false;
    vector3df v = hit - position + vector3df(0.0f, 0.0f, 10.0f);
    v.normalize();
    float c = -forward.dotProduct(v);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    degrees = std::acos(c) * vantry::core::RADTODEG;
    if (v.Z > 0.0f)
        degrees = -degrees;
    return true;
}

void CGruntAIComponent::AssertPitchOnMove()
{
    float degrees = 0.0f;
    if (m_flyNodes.empty() || !GroundPitch(degrees))
        return;
    vantry::scene::ISceneNode* node = m_flyNodes.front();
    vector3df euler;
    node->getRotation().toEulerDegree(euler);
    euler.X = degrees;
    vantry::core::quaternion turn;
    turn.set(euler * vantry::core::DEGTORAD);
    node->setRotation(turn);
}

void CGruntAIComponent::AssertPitchOnDeath()
{
    float degrees = 0.0f;
    if (!GroundPitch(degrees))
        return;
    vector3df rotation = m_owner->GetRotation();
    rotation.X = degrees;
    m_owner->SetRotation(rotation);
}

void CGruntAIComponent::ReleasePost()
{
    // The point is free again for the other jumpers of its zone. Only a point this grunt took
    // there is freed: a point another grunt leapt onto stays that grunt's.
    if (m_post != nullptr && m_postTakenInZone) {
        // A grunt a command sent onto the point while this one held it keeps it as its post
        // without having taken it: the point passes to that grunt, still taken, so that no
        // other jumper leaps onto a post that is held.
        for (CGruntAIComponent* other : LiveGrunts())
            if (other != this && other->m_post == m_post && !other->m_postTakenInZone) {
                other->m_postTakenInZone = true;
                m_post = nullptr;
                m_postTakenInZone = false;
                return;
            }
        CZone* zone = m_post->m_zone != nullptr ? m_post->m_zone : OwnerZone();
        if (zone != nullptr)
            zone->ResetJumpPoint(m_post);
    }
    m_post = nullptr;
    m_postTakenInZone = false;
}

void CGruntAIComponent::TakeCommandedPost(CWayPointObject* waypoint)
{
    if (m_post == waypoint)
        return;
    ReleasePost();
    m_post = waypoint;
    // A jump point held by a command is taken in its zone like one leapt onto, so that no other
    // grunt leaps onto the point this one holds.
    if (waypoint == nullptr || waypoint->m_zone == nullptr)
        return;
    for (CZone::TWayPoint& p : waypoint->m_zone->GetJumpPoints())
        if (p.waypoint == waypoint && !p.taken) {
            p.taken = true;
            m_postTakenInZone = true;
        }
}

CZone* CGruntAIComponent::OwnerZone() const
{
    return m_owner != nullptr ? m_owner->GetZone() : nullptr;
}

CGameObject* CGruntAIComponent::Target() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetTrackedTarget() : nullptr;
}

vector3df CGruntAIComponent::TargetPosition() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetLastPerceivedPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

bool CGruntAIComponent::TargetSeen() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr && a->IsSeen();
}

bool CGruntAIComponent::TargetHeard() const
{
    const CAwarenessComponent* a = Awareness();
    return a != nullptr && a->IsHeard();
}

int CGruntAIComponent::GetCurrentState() const
{
    const CStatesSetComponent* s = States();
    return s != nullptr ? s->GetCurrentStateIdxOnSlot(0) : -1;
}

int CGruntAIComponent::GetStateIndex(const char* name) const
{
    return GruntFindState(States(), name);
}

int CGruntAIComponent::NextStateOf(int state) const
{
    const CStatesSetComponent* s = States();
    const CContainerState* st = s != nullptr ? s->GetState(state) : nullptr;
    return st != nullptr && !st->m_nextState.empty() ? GruntFindState(s, st->m_nextState.c_str()) : -1;
}

void CGruntAIComponent::Enter(int state)
{
    if (state < 0)
        return;
    if (CStatesSetComponent* s = States())
        s->SetStateOnSlot(0, state, 2, false);
}

void CGruntAIComponent::LookAt(const vector3df& point)
{
    if (CMotionComponent* m = Motion())
        m->LookAt(point);
}

void CGruntAIComponent::TakeTicket()
{
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && m_owner != nullptr && !ai->IsEnemyActive(m_owner))
        ai->SetEnemyActive(m_owner);
}

void CGruntAIComponent::GiveTicketBack()
{
    if (CAIController* ai = CAIController::Singleton)
        ai->UnsetEnemyActive(m_owner);
}

void CGruntAIComponent::PlaySoundAt(SoundId id, SoundEmitterId* handle) const
{
    if (id == nullptr || AuvoSoundManager::Singleton == nullptr || m_owner == nullptr)
        return;
    const SoundEmitterId h =
        AuvoSoundManager::Singleton->Play3D(id, m_owner->GetPosition(), false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
    if (handle != nullptr)
        *handle = h;
}

bool CGruntAIComponent::IsJumpState(int state) const
{
    return state >= 0 && (state == m_jumpStart || state == m_flight || state == m_inAirFire || state == m_landing);
}

// ---------------------------------------------------------------- lifecycle

bool CGruntAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    if (CLevel* level = CLevel::GetLevel())
        if (m_record) {
            level->RequestElementById(m_record->m_projectileTemplate);
            level->RequestElementById(m_record->m_grenadeTemplate);
        }
    return ok;
}

void CGruntAIComponent::LoadConfig(const CComponentGruntAI_Config* config)
{
    m_config = config != nullptr ? *config : CComponentGruntAI_Config();
}

bool CGruntAIComponent::LoadConfig(CMemoryStream* stream)
{
    CComponentGruntAI_Config config;
    if (stream == nullptr || !config.Load(stream))
        return false;
    m_config = config;
    return true;
}

void CGruntAIComponent::Init()
{
    if (m_owner == nullptr)
        return;
    m_owner->m_team = 2;
    if (CStatesSetComponent* s = States()) {
        s->AddTrackListener(this);
        s->AddStateEndListener(this);
    }
    if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
    if (CAwarenessComponent* a = Awareness())
        a->AddListener(this);
    if (CMotionComponent* m = Motion())
        m->AddMotionListener(this);
    // The states are resolved before the grunt enters its idle state: entered first, the idle
    // state's index would still be unknown (-1), and a grunt whose states set does not begin
    // with its idle state would never stand idle, so never look for its target.
    ReInit();
    StartIdle();
    if (CAwarenessComponent* a = Awareness()) {
        CLevel* level = CLevel::GetLevel();
        a->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
    }
    m_aggroSounds.clear();
    if (m_record && AuvoSoundManager::Singleton != nullptr)
        for (const std::string& name : m_record->m_aggroSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str()))
                m_aggroSounds.push_back(id);
}

void CGruntAIComponent::ReInit()
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    auto sound = [sounds](const std::string& name) {
        return sounds != nullptr && !name.empty() ? sounds->GetSoundIdFromName(name.c_str()) : nullptr;
    };
    // A jet that still roars (the level restarted in the middle of a flight) is stopped before
    // its handle is forgotten: nothing could stop it afterwards, and the next take-off would
    // start a second one over it.
    if (m_jetHandle != -1 && sounds != nullptr)
        sounds->StopByHandleId(m_jetSound, m_jetHandle, 0);
    m_fireSounds.clear();
    if (m_record) {
        m_jetSound = sound(m_record->m_jetSound);
        m_landingSound = sound(m_record->m_landingSound);
        m_deathInAirSound = sound(m_record->m_deathInAirSound);
        for (const auto& s : m_record->m_fireSounds)
            if (SoundId id = sound(s.m_name))
                m_fireSounds.push_back(id);
    }
    m_jetHandle = -1;
    m_inAirFire = -1;
    const CStatesSetComponent* s = States();
    m_idle = s != nullptr ? s->GetStateIdx(2) : -1;
    m_attackIdle = GruntFindState(s, "AttackIdle");
    m_attack = GruntFindState(s, "Attack");
    m_walk = GruntFindState(s, "Walk");
    m_run = GruntFindState(s, "Run");
    m_throwGrenade = GruntFindState(s, "ThrowGrenade");
    m_machineGunFire = GruntFindState(s, "MachineGunFire");
    m_toLowCover = GruntFindState(s, "ToLowCover");
    m_fromLowCover = GruntFindState(s, "FromLowCover");
    m_recharge = GruntFindState(s, "Recharge");
    m_melee = GruntFindState(s, "Melee");
    m_deadAir = GruntFindState(s, "DeadAir");
    m_nullStrafe = GruntFindState(s, "NullStrafe");
    // Directions in the order forward, backward, left, right: filter keys 3, 4, 1, 2.
    const int keys[4] = {3, 4, 1, 2};
    for (int d = 0; d < 4; ++d) {
        m_jumpStarts[d] = GruntFindState(s, 32, 0, -1, keys[d]);
        m_inAirFires[d] = GruntFindState(s, 9, 0, -1, keys[d]);
        m_landings[d] = GruntFindState(s, 33, 0, -1, keys[d]);
    }
    m_sideHops[0] = GruntFindState(s, 22, 0, -1, 1);
    m_sideHops[1] = GruntFindState(s, 22, 0, -1, 2);
    m_grenadesLeft = m_config.m_grenades;
    SetFlyNodes(true);
    m_mode = MODE_FREE;
    m_secondLegPending = m_secondLegRunning = m_motionFinished = m_stateFinished = false;
    // Only a patrol reads the waypoint, and "patrol" sets it before it sets the mode: this leaves
    // nothing pointing at a waypoint of an earlier run.
    m_patrol = nullptr;
    m_lastStepSound = -1;
    // A death plays at a speed of its own; set up anew the grunt plays at the normal one.
    if (CStatesSetComponent* states = States())
        states->m_speedFactor = 1.0f;
    // The grunt times its own death effect: a key of its death clip starts it (OnDeathKey),
    // not the death notice.
    if (auto* targetable = m_owner != nullptr ? dynamic_cast<CTargetableComponent*>(m_owner->GetComponent(CTargetableComponent::TYPE)) : nullptr)
        targetable->SetDeathEffectAllowed(false);
}

void CGruntAIComponent::ResetComponent()
{
    m_desiredZone = nullptr;
    m_post = nullptr;
    m_postTakenInZone = false;
}

void CGruntAIComponent::SaveSave(CMemoryStream* stream)
{
    if (stream != nullptr)
        stream->Write(m_owner != nullptr && m_owner->IsDead());
}

void CGruntAIComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    bool dead = false;
    stream->Read(dead);
    if (!stream->HasError() && dead && m_owner != nullptr)
        m_owner->SetVisible(false);
}

// ---------------------------------------------------------------- per frame

void CGruntAIComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    // While hurt or dead the health component plays its animations; nothing else moves. A
    // corpse whose death effect has run out is hidden.
    if (const auto* health = dynamic_cast<const CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
        if (!health->IsIdle()) {
            if (m_owner->IsEnabled() && health->IsCorpse() && health->IsDeathEffectFinished())
                m_owner->SetVisible(false);
            return;
        }
    }
    // An owner without a health component dies by its own flag (CGameObject::IsDead): the test
    // above cannot see that death, and a dead grunt decides nothing more.
    if (m_owner->IsDead())
        return;
    if (m_threat > 0.0f) {
        m_threat -= static_cast<float>(ms) * 0.005f;
        if (m_threat < 0.0f)
            m_threat = 0.0f;
    }
    // Held from going below the int range over a very long idle.
    if (m_attackCooldown > -1000000000)
        m_attackCooldown -= ms;
    if (m_motionFinished) {
        UpdateMotionFinished();
        m_motionFinished = false;
        return;
    }
    if (m_stateFinished) {
        UpdateStateFinished();
        m_stateFinished = false;
        return;
    }
    const int s = GetCurrentState();
    const float stop = m_record ? static_cast<float>(m_record->m_runStopDistance) : 0.0f;
    // The idle update (idle state, or patrolling): a run still owed to a gun or a defence
    // point, then the alert when the target is seen or heard.
    if ((s >= 0 && s == m_idle) || m_mode == MODE_PATROL) {
        if (m_mode == MODE_TO_GUN || m_mode == MODE_DEFEND) {
            if (DoRunToDesiredPosition(false))
                return;
            if (m_mode == MODE_TO_GUN)
                m_mode = MODE_FREE;
        }
        if (TargetSeen() || TargetHeard())
            if (CAwarenessComponent* a = Awareness())
                a->Alert(true, true, Target());
    } else if (s >= 0 && s == m_run) {
        AssertPitchOnMove();
        if (m_owner->GetPosition().getDistanceFromSQ(m_desiredPosition) < stop * stop) {
            // Going to a gun or to a point to defend, it runs on: the end of its motion makes
            // it decide there (take the seat, or cover), not the stop distance.
            if (m_mode != MODE_TO_GUN && m_mode != MODE_DEFEND) {
                if (CMotionComponent* m = Motion())
                    m->StopMotion();
                CheckNext(false);
            }
        } else {
            vector3df to = TargetPosition() - m_owner->GetPosition();
            if (to.getLengthSQ() > 0.0f)
                to.normalize();
            if (m_owner->m_axisY.dotProduct(to) < 0.3f) {
                if (CMotionComponent* m = Motion())
                    m->StopMotion();
                CheckNext(false);
            }
        }
    } else if (s >= 0 && s == m_jumpStart) {
        AssertPitchOnMove();
    } else if (s >= 0 && s == m_flight) {
        // The jet roars from the grunt, wherever the flight has taken it.
        if (m_jetHandle != -1 && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->SetSoundPositionByHandleId(m_jetSound, m_jetHandle, m_owner->GetPosition());
        if (TargetSeen()) {
            LookAt(TargetPosition());
            if (m_attackCooldown < 0 && m_inAirFire >= 0 && m_record) {
                m_attackCooldown = m_record->m_attackCooldown;
                Enter(m_inAirFire);
            }
        }
    } else if (s >= 0 && s == m_landing) {
        if (m_jetHandle != -1) {
            if (AuvoSoundManager::Singleton != nullptr)
                AuvoSoundManager::Singleton->StopByHandleId(m_jetSound, m_jetHandle, 0);
            m_jetHandle = -1;
            PlaySoundAt(m_landingSound, nullptr);
        }
        if (TargetSeen())
            LookAt(TargetPosition());
        AssertPitchOnMove();
    } else if (s >= 0 && (s == m_attack || s == m_attackIdle)) {
        if (TargetSeen())
            LookAt(TargetPosition());
    } else if (s >= 0 && s == m_machineGunFire) {
        CMachineGunAIComponent* gun = GruntGunOf(m_machineGun);
        if (m_onGun && gun != nullptr && !gun->IsTargetInRange(Target()))
            LeaveMachineGun();
    } else if (s >= 0 && s == m_coverWait) {
        UpdateWaitCover(ms);
    } else if (s >= 0 && s == m_nullStrafe) {
        const CMotionComponent* m = Motion();
        if (m == nullptr || m->GetMode() == CMotionComponent::MODE_NONE)
            CheckNext(false);
        AssertPitchOnMove();
    }
}

void CGruntAIComponent::UpdateStateFinished()
{
    const int s = m_finishedState;
    if (s < 0)
        return;
    if (s == m_attack) {
        GiveTicketBack();
        if (m_mode == MODE_DEFEND) {
            if (!DoDuckToCover())
                CheckNextPause(false);
        } else {
            CheckNextPause(false);
        }
    } else if (s == m_throwGrenade) {
        GiveTicketBack();
        CheckNextPause(false);
    } else if (s == m_jumpStart) {
        if (CMotionComponent* m = Motion()) {
            m->StartFreeMove(m_desiredPosition);
            m->SetSpeed(m_freeMoveSpeed);
        }
    } else if (s == m_flight) {
        // The flight ends with the motion.
    } else if (s == m_landing) {
        if (TargetSeen()) {
            LookAt(TargetPosition());
            if (DoPistolAttack())
                TakeTicket();
            else
                CheckNext(false);
        } else {
            CheckNext(false);
        }
    } else if (s == m_attackIdle || s == m_fromLowCover) {
        CheckNext(false);
    }
}

void CGruntAIComponent::UpdateMotionFinished()
{
    const int s = GetCurrentState();
    if (s >= 0 && s == m_flight) {
        if (m_secondLegPending) {
            Enter(m_flight);
            m_desiredPosition = m_secondLegPosition;
            m_freeMoveSpeed = static_cast<float>(m_secondLegSpeed);
            if (CMotionComponent* m = Motion()) {
                m->StartFreeMove(m_desiredPosition);
                m->SetSpeed(m_freeMoveSpeed);
            }
            m_secondLegRunning = true;
            m_secondLegPending = false;
            return;
        }
        m_secondLegRunning = false;
        Enter(m_landing);
        if (m_owner != nullptr && m_owner->m_animation != nullptr)
            static_cast<CAnimationComponent*>(m_owner->m_animation)->EnableCurrentAnimationMotionUpdate(true, 6);
        // On a post the fly nodes stay hidden (the folded pack is not shown again): the next
        // jump leaves from the post.
        if (m_post == nullptr)
            SetFlyNodes(true);
        return;
    }
    switch (m_mode) {
    case MODE_DEFEND:
        if (!DoDuckToCover())
            CheckNext(false);
        break;
    case MODE_PATROL: {
        CWayPointObject* next = m_patrol != nullptr ? m_patrol->m_next : nullptr;
        if (next == nullptr) {
            m_mode = MODE_FREE;
            break;
        }
        m_patrol = next;
        m_desiredPosition = GruntWaypointPosition(next);
        m_desiredZone = next->m_zone;
        if (!DoRunToDesiredPosition(true))
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Grunt %d can't patrol to %d ", m_owner->GetID(),
                                      next->m_id);
        break;
    }
    case MODE_TO_GUN: UseMachineGun(true); break;
    default: CheckNext(false); break;
    }
}

// ---------------------------------------------------------------- events

void CGruntAIComponent::OnDeath(const CDamage* damage)
{
    if (m_jetHandle != -1 && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->StopByHandleId(m_jetSound, m_jetHandle, 0);
    m_jetHandle = -1;
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr) {
        ai->UnsetEnemyActive(m_owner);
        if (ai->IsMeleeEnemy(m_owner))
            ai->UnsetMeleeEnemy(m_owner);
    }
    ReleasePost();
    if (CAwarenessComponent* a = Awareness())
        a->Alert(true, true, Target());
    if (m_heldGrenade != nullptr) {
        // The grenade hangs under the hand with its object left at the origin: it is taken off
        // the hand at the hand's place, so that its flash, sound and camera shake come from where
        // its blast does.
        vantry::scene::ISceneNode* node = m_heldGrenade->GetSceneNode();
        if (m_handNode == nullptr && m_owner != nullptr) {
            // Without a hand node (no model, or one that lacks it) the grenade was never on the
            // body: it goes off at the top of the body, where a throw would have started it,
            // not at the level's origin where it was left.
            const vector3df at = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
            if (node != nullptr) {
                if (g_sceneManager != nullptr && node->getParent() != g_sceneManager->getRootSceneNode())
                    g_sceneManager->getRootSceneNode()->addChild(node);
                node->setPosition(at);
                node->updateAbsolutePosition(true);
            }
            m_heldGrenade->SetPosition(at);
        } else if (node != nullptr && g_sceneManager != nullptr) {
            FastNodeUpdate(node);
            const vector3df at = node->getAbsolutePosition();
            if (node->getParent() != g_sceneManager->getRootSceneNode())
                g_sceneManager->getRootSceneNode()->addChild(node);
            m_heldGrenade->SetPosition(at);
        }
        if (auto* g = dynamic_cast<CGrenadeComponent*>(m_heldGrenade->GetComponent(CGrenadeComponent::TYPE)))
            g->StartExplode();
        // The explosion gives the AI's grenade marker back itself; an object without a grenade
        // component never explodes, and the marker would stay taken by it for good.
        if (ai != nullptr && ai->IsGrenadeActive(m_heldGrenade))
            ai->UnsetGrenadeActive(m_heldGrenade);
        m_heldGrenade = nullptr;
    }
    if (CMotionComponent* m = Motion())
        m->StopMotion();
    SetFlyNodes(false);
    if (ai != nullptr)
        ai->UnregisterEnemy(m_owner);
    const int type = damage != nullptr ? damage->m_type : DAMAGE_GENERIC;
    if (IsJumpState(GetCurrentState())) {
        PlaySoundAt(m_deathInAirSound, nullptr);
        m_deathState = m_deadAir;
        Enter(m_deathState);
    } else {
        m_deathState = GruntFindState(States(), 31, -1, type == DAMAGE_EXPLOSION ? 4 : -3, -1);
        if (CStatesSetComponent* s = States())
            s->m_speedFactor = static_cast<float>(random(30) + 85) * 0.01f;
        Enter(m_deathState);
        // The body lies along the ground it falls on.
        AssertPitchOnDeath();
    }
    // Thrown back, it faces against the blast's flight, on the ground as in the air; the record's
    // hit direction holds the explosion's centre, a place, not a direction. A blast without a
    // flight keeps the facing.
    if (type == DAMAGE_EXPLOSION && damage != nullptr && damage->m_impactDirection.getLengthSQ() > 0.0f)
        if (CMotionComponent* m = Motion())
            m->LookInDirection(-damage->m_impactDirection);
    if (m_owner->m_health == nullptr)
        m_owner->SetVisible(false);
    m_owner->KeepCrtZoneActive(false);
}

void CGruntAIComponent::OnAnimationKey(int key, int argument)
{
    switch (key) {
    case 1: Fire(true); break;
    case 2: Fire(false); break;
    case 8: ThrowGrenade(); break;
    case 13: {
        CGameObject* t = Target();
        // A dead target is left alone. Its health would ignore the blow anyway, and an object
        // without a health component takes no damage at all: the test saves building the blow.
        if (t != nullptr && !t->IsDead() && m_record) {
            CDamage d;
            d.m_amount = static_cast<float>(m_record->m_meleeDamage);
            d.m_type = DAMAGE_MELEE_HEAVY;
            d.m_reactionIndex = CDamage::REACTION_RANDOM;
            d.m_interrupts = 1;
            t->ReceiveDamage(d, false);
        }
        break;
    }
    case 34:
    case 40:
    case 41: CAIController::PlayAnimationKeySound(key, argument, m_owner->GetPosition(), &m_lastStepSound); break;
    default: break;
    }
}

void CGruntAIComponent::OnDeathKey(int argument)
{
    if (argument == 1) {
        if (auto* targetable = dynamic_cast<CTargetableComponent*>(m_owner->GetComponent(CTargetableComponent::TYPE))) {
            targetable->SetDeathEffectAllowed(true);
            targetable->StartDeadEffect();
        }
    } else if (argument == 2) {
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
            health->SetDeathState();
    }
}

void CGruntAIComponent::OnHurt()
{
    if (CAwarenessComponent* a = Awareness())
        a->Alert(true, true, Target());
    m_threat += 1.0f;
    const CStatesSetComponent* s = States();
    if (s != nullptr && s->GetCurrentStateTypeOnSlot(0) == 2) {
        // An enabled grunt has decided already: the alert above comes back as its event 18,
        // whose answer in an idle state is a decision, and the state is then no idle one. This
        // decides for a grunt whose alert did not (one not enabled).
        CheckNext(false);
    } else if (CGameObject* t = Target()) {
        // Mid-action a hurt turns the grunt to where its target stands now.
        if (CAwarenessComponent* a = Awareness())
            a->SetLastPerceivedPosition(t->GetPosition(), t->GetZone());
        LookAt(TargetPosition());
    }
}

void CGruntAIComponent::OnAlert(const void* data)
{
    const CStatesSetComponent* s = States();
    if (s != nullptr && s->GetCurrentStateTypeOnSlot(0) == 2 && m_owner->IsEnabled()) {
        if (data != nullptr)
            LookAt(static_cast<const SAwarenessAlert*>(data)->position);
        if (CAwarenessComponent* a = Awareness())
            if (Target() != nullptr)
                a->DetectTarget(Target());
        m_owner->KeepCrtZoneActive(true);
        CheckNext(false);
        PlayAggroSounds();
    }
    if (m_mode == MODE_PATROL)
        m_mode = MODE_FREE;
}

void CGruntAIComponent::OnEvent(int id, const void* data)
{
    if (m_owner == nullptr)
        return;
    if (id == CGameObject::EVENT_DIED) {
        OnDeath(static_cast<const CDamage*>(data));
        return;
    }
    if (id == 7 && data != nullptr && static_cast<const CStatesSetComponent::SGameEvent*>(data)->code == 18) {
        OnDeathKey(static_cast<const CStatesSetComponent::SGameEvent*>(data)->value);
        return;
    }
    // The death state is remembered from the grunt's last death and not cleared when a pooled
    // grunt is set up anew: only a dead grunt's end of it makes the corpse, so that a live one a
    // script sends into that state by name ("set_state") does not become one.
    if (id == 15 && m_deathState >= 0 && m_owner->IsDead() && GetCurrentState() == m_deathState) {
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
            health->SetDeathState();
        return;
    }
    if (m_owner->IsDead())
        return;
    switch (id) {
    case 4: m_motionFinished = true; break;
    case 7:
        if (data != nullptr) {
            const auto* e = static_cast<const CStatesSetComponent::SGameEvent*>(data);
            OnAnimationKey(e->code, e->value);
        }
        break;
    case CHealthComponent::EVENT_HURT: OnHurt(); break;
    case 10: {
        m_owner->KeepCrtZoneActive(true);
        const int s = GetCurrentState();
        vantry::os::Printer::logf("Hurt end state %d ", s);
        if (s >= 0 && (s == m_flight || s == m_inAirFire)) {
            if (!m_secondLegPending && !m_secondLegRunning)
                vantry::os::Printer::logf("Hurt end resume flight ");
            if (CMotionComponent* m = Motion()) {
                m->StartFreeMove(m_desiredPosition);
                m->SetSpeed(m_freeMoveSpeed);
            }
        } else if (s >= 0 && (s == m_run || s == m_walk || s == m_nullStrafe)) {
            if (CMotionComponent* m = Motion())
                m->StopMotion();
            CheckNext(false);
        }
        break;
    }
    case 15:
        m_stateFinished = true;
        m_finishedState = GetCurrentState();  // the data is the slot: slot 0 is the grunt's
        break;
    case 18: OnAlert(data); break;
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

void CGruntAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (m_owner == nullptr || m_owner->IsDead())
        return;
    const auto& v = event.values;
    auto number = [&v](size_t i, bool& ok) {
        ok = i < v.size() && v[i].kind != SScriptEventValue::Text;
        return ok ? v[i].number : 0;
    };
    CZonesManager* zones = CZonesManager::Singleton;
    bool ok = false;
    if (event.name == "run" || event.name == "patrol") {
        const int id = number(0, ok);
        CWayPointObject* wp = ok && zones != nullptr ? zones->FindWayPoint(id) : nullptr;
        if (wp == nullptr) {
            if (event.name == "patrol")
                vantry::os::Printer::logf(vantry::ELL_WARNING, "Grunt %d can't find patrol wp %d ", m_owner->GetID(),
                                          id);
            return;
        }
        m_desiredPosition = GruntWaypointPosition(wp);
        m_desiredZone = wp->m_zone;
        const bool patrol = event.name == "patrol";
        if (patrol) {
            m_patrol = wp;
            m_mode = MODE_PATROL;
        }
        if (!DoRunToDesiredPosition(patrol))
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      patrol ? "Grunt %d can't patrol to %d " : "Grunt %d can't run to %d ",
                                      m_owner->GetID(), id);
        if (!patrol)
            PlayAggroSounds();
    } else if (event.name == "defense") {
        const int id = number(0, ok);
        CWayPointObject* wp = ok && zones != nullptr ? zones->FindWayPoint(id) : nullptr;
        CZone* zone = wp != nullptr ? wp->m_zone : nullptr;
        if (wp == nullptr) {
            // The order is still announced: the aggro line follows every "defense", found or not.
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Grunt %d Command defense cannot find waypoint ",
                                      m_owner->GetID());
        } else if (zone == nullptr || zone->GetNavMesh() == nullptr) {
            // No mesh, no place to hold: neither the point nor its zone is taken, and the mode
            // stays. A grunt with a post neither runs after its target nor hops aside: a post it
            // can never walk to would root it wherever it stands.
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Grunt %d Command defense Zone %d needs nav mesh",
                                      m_owner->GetID(), zone != nullptr ? zone->m_id : -1);
        } else {
            // A jump point held until now is free again for the zone's other jumpers.
            TakeCommandedPost(wp);
            m_desiredZone = zone;
            m_desiredPosition = zone->GetNavMesh()->GetClosestPointOnMesh(GruntWaypointPosition(wp));
            m_mode = MODE_DEFEND;
        }
        PlayAggroSounds();
    } else if (event.name == "set_state") {
        const char* name = !v.empty() && v[0].kind == SScriptEventValue::Text && v[0].text != nullptr ? v[0].text : "";
        const int state = GruntFindState(States(), name);
        if (state < 0)
            vantry::os::Printer::logf(vantry::ELL_WARNING, " Unknown State %s ", name);
        else
            Enter(state);
    } else if (event.name == "fly_spawn") {
        bool okA = false, okB = false, has1 = false, has2 = false;
        const int idA = number(0, okA), idB = number(1, okB);
        const int speed1 = number(2, has1), speed2 = number(4, has2);
        CWayPointObject* a = okA && zones != nullptr ? zones->FindWayPoint(idA) : nullptr;
        CWayPointObject* b = okB && zones != nullptr ? zones->FindWayPoint(idB) : nullptr;
        if (a == nullptr || b == nullptr) {
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      " GRUNT AI : wp not found on fly_spawn command wp1 %d , wp2 %d ", idA, idB);
            return;
        }
        m_desiredPosition = GruntWaypointPosition(a);
        m_secondLegPosition = GruntWaypointPosition(b);
        m_firstLegSpeed = speed1;
        m_secondLegSpeed = speed2;
        LookAt(m_desiredPosition);
        m_jumpStart = m_jumpStarts[JUMP_FORWARD];
        m_landing = m_landings[JUMP_FORWARD];
        Enter(m_jumpStart);
        m_flight = NextStateOf(m_jumpStart);
        m_freeMoveSpeed = static_cast<float>(speed1);
        // Landing on a jump point makes it the post; as with "defense", a jump point held until
        // now is given back first, or it would stay taken in its zone with no grunt on it.
        if (b->m_pointFlags[3])
            TakeCommandedPost(b);
        // Started when it is not playing: with no handle, or with the handle of a jet whose
        // clip has run out (a handle is let go only at the landing, a death or a new set-up).
        AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
        if (m_jetHandle == -1 || (sounds != nullptr && !sounds->IsPlayingByHandleId(m_jetSound, m_jetHandle)))
            PlaySoundAt(m_jetSound, &m_jetHandle);
        SetFlyNodes(false);
        m_secondLegPending = true;
        PlayAggroSounds();
    } else if (event.name == "use_machinegun" || event.name == "use_machinegun_from_car") {
        // Both carry the gun's object id: a script or a peer never hands over an address. Only
        // a gun of an awake zone is taken.
        const int id = number(0, ok);
        CLevel* level = CLevel::GetLevel();
        CGameObject* gun = ok && level != nullptr ? level->FindObject(id) : nullptr;
        CMachineGunAIComponent* component = GruntGunOf(gun);
        // An id of no gun (or, below, a gun without a seat) leaves the gun the grunt has: forgotten
        // without being left, a gun it sits on would stay in use for good.
        if (component == nullptr)
            return;
        if (event.name == "use_machinegun_from_car") {
            m_machineGun = gun;
            UseMachineGun(false);
        } else if (component->GetSeatNode() != nullptr) {
            m_machineGun = gun;
            m_desiredPosition = component->GetSeatNode()->getAbsolutePosition();
            m_desiredZone = gun->GetZone();
            m_mode = MODE_TO_GUN;
        }
    } else if (event.name == "leave_machinegun") {
        LeaveMachineGun();
    }
}

// ---------------------------------------------------------------- mounted gun and sounds

void CGruntAIComponent::UseMachineGun(bool active)
{
    CMachineGunAIComponent* gun = GruntGunOf(m_machineGun);
    if (gun == nullptr || m_owner == nullptr)
        return;
    m_onGun = active;
    Enter(m_machineGunFire);
    gun->ActivateBy(m_owner);
    m_owner->m_usedObject = m_machineGun;
    vantry::scene::ISceneNode* seat = gun->GetSeatNode();
    if (seat != nullptr && m_owner->GetSceneNode() != nullptr) {
        seat->addChild(m_owner->GetSceneNode());
        m_owner->GetSceneNode()->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        m_owner->GetSceneNode()->setRotation(vantry::core::quaternion());
    }
}

void CGruntAIComponent::LeaveMachineGun()
{
    if (m_owner == nullptr)
        return;
    if (m_machineGun != nullptr) {
        if (CMachineGunAIComponent* gun = GruntGunOf(m_machineGun))
            gun->Deactivate();
        m_machineGun = nullptr;
        m_onGun = false;  // it sits on no gun any more
        m_owner->m_usedObject = nullptr;
        CMachineGunAIComponent::PlaceUserOffGun(*m_owner);
    }
    if (m_mode == MODE_TO_GUN)
        m_mode = MODE_FREE;
    CheckNext(false);
}

void CGruntAIComponent::PlayAggroSounds()
{
    CLevel* level = CLevel::GetLevel();
    CAIController* ai = CAIController::Singleton;
    if (ai == nullptr || level == nullptr || m_owner == nullptr || Target() == nullptr || Target() != level->GetPlayer())
        return;
    ai->PlayAggroSound(m_aggroSounds, m_owner->GetPosition());
}
