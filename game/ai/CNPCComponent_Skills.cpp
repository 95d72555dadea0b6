// CNPCComponent's skills beyond shooting: the stomp (a flying leap ending in a shock wave),
// the jump attack, drone launches, grenade throws, the kamikaze detonation and the teleport, with
// the melee places beside a target that the stomp and the melee walk hold, and the mounted guns
// (search, manning, leaving). The choice among attacks and the motions that call these are in
// CNPCComponent.cpp.
#include "game/ai/CNPCComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/EvGrenadeExplode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

bool NPCSpecialNear(const vector3df& a, const vector3df& b, float d)
{
    return std::fabs(a.X - b.X) < d && std::fabs(a.Y - b.Y) < d && std::fabs(a.Z - b.Z) < d;
}

vector3df NPCSpecialUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

vector3df WaypointPosition(const CWayPointObject* w)
{
    return vector3df(w->m_position[0], w->m_position[1], w->m_position[2]);
}

} // namespace

// ---------------------------------------------------------------- melee positions

bool CNPCComponent::CheckMeleePosition()
{
    auto* targetable = m_currentTarget != nullptr
                           ? dynamic_cast<CTargetableComponent*>(m_currentTarget->GetComponent(CTargetableComponent::TYPE))
                           : nullptr;
    if (targetable == nullptr || m_owner == nullptr)
        return false;
    if (m_meleePosition >= 0) {
        if (targetable->IsMeleePositionValid(m_meleePosition))
            return true;
        targetable->UseMeleePosition(m_meleePosition, false);
        m_meleePosition = -1;
    }
    const int best = targetable->GetBestMeleePositionFrom(m_owner->GetPosition());
    if (best < 0)
        return false;
    targetable->UseMeleePosition(best, true);
    m_meleePosition = best;
    return true;
}

void CNPCComponent::ReleaseMeleePosition(bool forget)
{
    if (m_meleePosition < 0)
        return;
    auto* targetable = m_currentTarget != nullptr
                           ? dynamic_cast<CTargetableComponent*>(m_currentTarget->GetComponent(CTargetableComponent::TYPE))
                           : nullptr;
    if (targetable != nullptr)
        targetable->UseMeleePosition(m_meleePosition, false);
    if (forget)
        m_meleePosition = -1;
}

vector3df CNPCComponent::MeleePositionOf(int index) const
{
    auto* targetable = m_currentTarget != nullptr
                           ? dynamic_cast<CTargetableComponent*>(m_currentTarget->GetComponent(CTargetableComponent::TYPE))
                           : nullptr;
    return targetable != nullptr && index >= 0 && index < targetable->GetMeleePositionCount()
               ? targetable->GetMeleePosition(index)
               : m_goalPosition;
}

bool CNPCComponent::CheckMeleePositionToAttack(bool halveTimer)
{
    if (m_config.m_immobile || m_owner == nullptr)
        return false;
    if (m_brain != nullptr && m_brain->HasKamikaze()) {
        // A kamikaze runs straight at its target: it needs no free place beside it.
        if (m_currentTarget == nullptr)
            return false;
        m_goalKind = GOAL_REACH_MELEE;
        m_goalPosition = m_currentTarget->GetPosition();
        m_goalZone = m_currentTarget->GetZone();
        m_keepTargetInSight = false;
        if (!MoveTo(m_goalPosition, m_goalZone, false, 1.0f))
            return false;
    } else {
        if (m_timers[T_RUN_IN_MELEE] >= 0) {
            if (halveTimer)
                m_timers[T_RUN_IN_MELEE] /= 2;
            return false;
        }
        ResetTimer_RunInMelee();
        if (!CheckMeleePosition())
            return false;
        m_goalKind = GOAL_REACH_MELEE;
        m_goalPosition = MeleePositionOf(m_meleePosition);
        m_goalZone = m_currentTarget->GetZone();
        m_keepTargetInSight = false;
        if (NPCSpecialNear(m_goalPosition, m_owner->GetPosition(), 10.0f))
            return true;
        if (!MoveTo(m_goalPosition, m_goalZone, false, 1.0f)) {
            SetMotion(MOTION_STAND);
            ReleaseMeleePosition(true);
            return false;
        }
    }
    SetMotion(MOTION_MOVE_IN_POSITION);
    m_motionStarted = true;
    return true;
}

void CNPCComponent::GiveMeleeAttackDamage(bool heavy)
{
    if (m_currentTarget == nullptr || m_currentTarget->IsDead() || !IsTargetInMelee(m_currentTarget))
        return;
    CDamage damage;
    damage.m_amount = Rec().m_meleeDamage;
    damage.m_type = heavy ? DAMAGE_MELEE_HEAVY : DAMAGE_MELEE_LIGHT;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    m_currentTarget->ReceiveDamage(damage, false);
}

// ---------------------------------------------------------------- stomp

bool CNPCComponent::CanStomp(bool)
{
    if (m_brain == nullptr || !m_brain->HasStomp() || m_states.flyStartStomp < 0 || m_states.flyStomp < 0 ||
        m_states.flyEndStomp < 0 || m_timers[T_STOMP] >= 0 || m_currentTarget == nullptr || m_owner == nullptr)
        return false;
    const float d2 = m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition());
    const float low = Rec().m_stompMinDistance, high = Rec().m_stompMaxDistance;
    if (d2 < low * low || d2 > high * high)
        return false;
    ReleaseMeleePosition(true);
    if (!CheckMeleePosition())
        return true;  // the goal stays as it was
    m_goalPosition = MeleePositionOf(m_meleePosition);
    m_goalZone = m_currentTarget->GetZone();
    m_keepTargetInSight = false;
    // The leap's goal is the target's melee place; measured from the soldier, a goal within 10
    // units means it already stands there and has no leap to make. (Measuring from the place
    // itself would always refuse, since the goal is that place. The question is whether the
    // soldier has a leap to make, so it is the soldier's distance to the goal that counts, not
    // the target's to its own melee place.)
    if (NPCSpecialNear(m_goalPosition, m_owner->GetPosition(), 10.0f)) {
        ReleaseMeleePosition(true);
        return false;
    }
    return true;
}

bool CNPCComponent::StompTo(const vector3df& pos, CZone* zone)
{
    CMotionComponent* motion = Motion();
    if (motion == nullptr)
        return false;
    if (motion->CheckMoveOnNavMesh(pos, zone != nullptr ? zone : OwnerZone())) {
        m_motionDestination = pos;
        motion->StartMoveOnNavMesh();
        return true;
    }
    if (MotionMoving())
        StopMotion();
    return false;
}

void CNPCComponent::SetStompAttack()
{
    LookAtTarget();
    CMotionComponent* motion = Motion();
    if (StompTo(m_goalPosition, m_goalZone) && motion != nullptr) {
        m_stompReaim = 300;
        motion->SetSpeed(static_cast<float>(Rec().m_moveSpeed));
        motion->SetLift(Rec().m_stompRiseCap, Rec().m_stompRiseRate);
        motion->StartMoveOnPath(m_goalPosition, m_goalZone);
        return;
    }
    ReleaseMeleePosition(true);
    m_motionDone = true;
    SetMotion(MOTION_STAND);
}

void CNPCComponent::UpdateMotionStompAttack()
{
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (m_chosenAttack < 0) {
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_chosenAttack, 2);
        SetStompAttack();
        if (m_motion != MOTION_STOMP_ATTACK)
            return;
    } else if (m_stompReaim >= 0) {
        --m_stompReaim;
        if (m_stompReaim == 0 && m_currentTarget != nullptr)
            SetStompAttack();
        if (m_motion != MOTION_STOMP_ATTACK)
            return;
    }
    PushPlayer();
    if (MotionMoving())
        return;
    ReleaseMeleePosition(false);
    StopMotion();
    SetAction(ACTION_ATTACK_IDLE);
    m_motionDone = true;
    m_transitionState = m_states.flyEndStomp;
    SetMotion(MOTION_TRANSITION);
}

void CNPCComponent::Stomp()
{
    if (m_owner == nullptr || GlobalEventManager::Singleton == nullptr)
        return;
    EvGrenadeExplode e;
    e.m_centre = m_owner->GetPosition();
    e.m_damage = Rec().m_stompDamage;
    e.m_radius = Rec().m_stompRadius;
    e.m_source = m_owner;
    // The stomper is the wave's attacker. Outside a match a blast whose attacker is not the
    // local player spares every body of its attacker's team, so the stomper at its centre, where
    // the wave is strongest, and every one of its squad in the radius are not hurt by it: the
    // wave is its attack, not a hazard to its own side. A body of another side the wave hits
    // (the player above all) gets a damage record naming the stomper: its death is told as a
    // soldier's kill rather than a cause unknown, and an enemy it hurts turns on the stomper.
    e.m_attacker = m_owner;
    // No flash, no weapon and no player of a match; damage type 1, the blast that shakes the
    // view of a player it hits.
    e.m_flashDuration = -1;
    e.m_weaponId = -1;
    e.m_playerIndex = -1;
    e.m_damageType = 1;
    GlobalEventManager::Singleton->raiseSync(e);
}

void CNPCComponent::PushPlayer()
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr || m_owner == nullptr || player == m_owner)
        return;
    const vector3df own = m_owner->GetPosition(), p = player->GetPosition();
    const float radii = m_owner->GetRadius() + player->GetRadius();
    const float d2 = own.getDistanceFromSQ(p);
    const bool heightsOverlap = p.Z + player->GetHeight() >= own.Z && p.Z <= own.Z + m_owner->GetHeight();
    if (d2 >= radii * radii || !heightsOverlap)
        return;
    const vector3df facing = m_owner->m_axisY;
    const vector3df moved = p + facing * (radii - std::sqrt(d2));
    // The level's player moves through its player component, which keeps it on its own walk.
    // An object set as the level's player without one (a stand-in that has no walk of its own)
    // is put there directly, so that the push still parts the two bodies.
    if (auto* pc = dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)))
        pc->MoveTo(moved, true, false, false);
    else
        player->SetPosition(moved);
    const vector3df shift = player->GetPosition() - p;
    const float push = shift.X * facing.X + shift.Y * facing.Y;
    vector3df back = own - vector3df(facing.X, facing.Y, 0.0f) * push;
    CZone* zone = OwnerZone();
    if (zone != nullptr && zone->GetNavMesh() != nullptr)
        back = zone->GetNavMesh()->GetClosestPointOnMesh(back);
    m_owner->SetPosition(back);
    // The engine's log ends each message with its own line end (as in StrafeTo), so the trace
    // carries none of its own.
    vantry::os::Printer::logf("Push: %f", static_cast<double>(push));
    LookAtTarget();
}

// ---------------------------------------------------------------- jump attack

bool CNPCComponent::CanAttackMeleeFromJump(bool checkLineOfFire)
{
    if (m_config.m_immobile || m_states.attackMeleeFromJump < 0 || m_currentTarget == nullptr || m_owner == nullptr)
        return false;
    const float l = m_jumpAttackDistance;
    const float d2 = m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition());
    if (!(0.25f * l * l < d2 && d2 < l * l))
        return false;
    // The path is checked on the target's mesh; a target whose zone has no mesh is treated as a
    // target in no zone, and the owner's own mesh serves: the leap lands on the owner's mesh in
    // any case (the jump motion puts its landing point there), so that is the ground it needs.
    // Only without either mesh is there no jump.
    CZone* zone = m_currentTarget->GetZone();
    if (zone == nullptr || zone->GetNavMesh() == nullptr)
        zone = OwnerZone();
    const CNavMesh* mesh = zone != nullptr ? zone->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    const vector3df q = mesh->GetClosestPointOnMesh(m_currentTarget->GetPosition());
    if (!mesh->HasStraightMovePath(m_owner->GetPosition(), q, false)) {
        // A whole line of the engine's log, which adds the line end (as in StrafeTo).
        vantry::os::Printer::logf("Did not find straight line to jump ");
        return false;
    }
    m_goalPosition = m_currentTarget->GetPosition();
    m_goalZone = m_currentTarget->GetZone();
    if (checkLineOfFire)
        return HasLineOfFireWithTargetFrom(m_currentTarget, m_owner->GetPosition(), 1, false);
    return true;
}

void CNPCComponent::UpdateMotionJumpAttack()
{
    CMotionComponent* motion = Motion();
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (m_chosenAttack < 0 || m_currentTarget == nullptr) {
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_chosenAttack, 2);
        LookAtTarget();
        const vector3df own = m_owner->GetPosition();
        vector3df landing = own + NPCSpecialUnit(m_currentTarget->GetPosition() - own) * m_jumpAttackDistance;
        CZone* zone = OwnerZone();
        if (zone != nullptr && zone->GetNavMesh() != nullptr)
            landing = zone->GetNavMesh()->GetClosestPointOnMesh(landing);
        m_jumpDirection = NPCSpecialUnit(landing - own);
        m_changeDirection = -1;
        if (motion != nullptr) {
            motion->SetFreeDirection(m_jumpDirection);
            motion->StartMoveChaoticOnNavMesh(DIR_JUMP, false);
        }
    } else if (m_changeDirection >= 0) {
        // A whole line of the engine's log, which adds the line end (as in StrafeTo).
        vantry::os::Printer::logf("%d Change Direction !!", m_owner->GetID());
        --m_changeDirection;
    }
    CZone* zone = OwnerZone();
    if (!m_config.m_immobile && zone != nullptr && zone->GetNavMesh() != nullptr)
        m_owner->SetPosition(zone->GetNavMesh()->GetClosestPointOnMesh(m_owner->GetPosition()));
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr && m_currentTarget != nullptr && m_currentTarget == level->GetPlayer())
        PushPlayer();
    if (States() != nullptr && GetCurrentMotionState() == m_chosenAttack)
        return;
    StopMotion();
    SetAction(ACTION_ATTACK_IDLE);
    SetMotion(MOTION_STAND);
    m_motionDone = true;
}

// ---------------------------------------------------------------- drones, grenades, kamikaze

vector3df CNPCComponent::ThrowNodePosition() const
{
    if (m_owner == nullptr)
        return vector3df(0.0f, 0.0f, 0.0f);
    vantry::scene::ISceneNode* root = m_owner->GetSceneNode();
    if (root != nullptr && !Rec().m_grenadeNode.empty()) {
        if (vantry::scene::ISceneNode* node = GetColladaNodeFromVisualScene(Rec().m_grenadeNode.c_str(), root))
            return node->getAbsolutePosition();
    }
    // Without a model the hand is taken at the top of the body.
    return m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
}

void CNPCComponent::DoDroneAttack()
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* drone = level != nullptr && Rec().m_droneTemplate >= 0 ? level->GetElementById(Rec().m_droneTemplate) : nullptr;
    m_activeDrone = drone;
    if (drone == nullptr || m_owner == nullptr)
        return;
    // A drone taken from the pool is always launched, from the top of the body when the model
    // has no throw node: left unlaunched it would stay taken and count as the active drone,
    // which holds back every later drone attack of this soldier.
    const vector3df at = ThrowNodePosition();
    drone->ResetObject();
    // A base record of its own takes the start position; a shared one is never written.
    if (drone->m_baseRecord != nullptr && drone->m_ownsBaseRecord) {
        drone->m_baseRecord->m_position[0] = at.X;
        drone->m_baseRecord->m_position[1] = at.Y;
        drone->m_baseRecord->m_position[2] = at.Z;
    }
    drone->Init(OwnerZone());
    drone->SetPosition(at);
    // Init put a pooled drone at its template's position first: its last position and its wall
    // probe start at the hand instead, or its first frame would probe (and be pushed by) a wall
    // anywhere between the template's place and here.
    drone->ResetOldPosition();
    if (auto* ai = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE)))
        ai->ResetAvoidanceReference();
    drone->m_id = DRONE_INSTANCE_ID;
    drone->Enable(true);
    ++m_dronesLaunched;
}

void CNPCComponent::ThrowGrenade()
{
    if (m_owner == nullptr || m_owner->IsDead() || m_grenadesLeft <= 0 || m_currentTarget == nullptr ||
        m_preparedGrenade == nullptr)
        return;
    --m_grenadesLeft;
    const vector3df start = ThrowNodePosition();
    const vector3df t = m_currentTarget->GetPosition();
    const vector3df d = NPCSpecialUnit(t - start);
    const float side = static_cast<float>(random(200) - 100);
    const float up = static_cast<float>(random(100) - 50);
    const vector3df aim = t + vector3df(-d.Y, d.X, 0.0f) * side + vector3df(0.0f, 0.0f, up);
    m_lastGrenadeAim = aim;
    if (auto* g = dynamic_cast<CGrenadeComponent*>(m_preparedGrenade->GetComponent(CGrenadeComponent::TYPE)))
        g->StartThrow(start, aim);
    // The grenade flies on its own now: the AI's marker stays until it explodes.
    m_preparedGrenade = nullptr;
    ResetTimer_ThrowGrenade();
}

void CNPCComponent::Detonate()
{
    if (m_owner == nullptr)
        return;
    if (GlobalEventManager::Singleton != nullptr) {
        EvGrenadeExplode e;
        e.m_centre = m_owner->GetSceneNode() != nullptr ? m_owner->GetSceneNode()->getAbsolutePosition()
                                                        : m_owner->GetPosition();
        e.m_damage = static_cast<float>(Rec().m_detonateDamage);
        e.m_radius = static_cast<float>(Rec().m_detonateRadius);
        e.m_source = nullptr;
        // The blast names the kamikaze's kind where a weapon would be, and no damage type.
        e.m_flashDuration = -1;
        e.m_weaponId = m_owner->GetTemplateID();
        e.m_playerIndex = -1;
        e.m_damageType = -1;
        GlobalEventManager::Singleton->raiseSync(e);
    }
    CDamage kill;
    kill.m_amount = 100000.0f;
    kill.m_type = DAMAGE_GENERIC;
    kill.m_reactionIndex = CDamage::REACTION_RANDOM;
    kill.m_interrupts = 1;
    m_owner->ReceiveDamage(kill, false);
}

// ---------------------------------------------------------------- teleport

bool CNPCComponent::TryToTeleport()
{
    if (m_timers[T_BEFORE_TELEPORT] >= 0)
        return true;  // still waiting: reported as under way
    if (!FindTeleportPoint())
        return false;
    m_teleportTimer = TELEPORT_FADE_MS;
    m_teleporting = true;
    m_fadingOut = true;
    // Each fade plays the sound once. The fade ends and CommonInit clear the flag; a teleport
    // can also start again while one still runs (the motion end tries one whenever the
    // before-teleport timer has run out, and that timer may be shorter than the two fades), and
    // then the fade-in's sound has set it: cleared here, the new fade-out is not left silent.
    m_teleportSoundPlayed = false;
    if (m_owner != nullptr) {
        // Without a teleport material (none loaded) nothing is switched: the set would only be
        // marked -1 with no material changed, and the fade-in's end puts set 0 back either way.
        if (m_teleportMaterial >= 0)
            m_owner->SwitchMaterials(m_teleportMaterial, true);
        m_owner->ShowIgnoredNodes(false);
    }
    ResetTimer_BeforeTeleport();
    return true;
}

bool CNPCComponent::FindTeleportPoint()
{
    if (m_currentTarget == nullptr || m_owner == nullptr || m_currentTarget->GetZone() == nullptr)
        return false;
    CAIController* ai = CAIController::Singleton;
    const float r = m_owner->GetRadius();
    std::vector<CWayPointObject*> candidates;
    for (const auto& w : m_currentTarget->GetZone()->m_wayPoints) {
        if (w == nullptr || !w->m_enabled || !w->m_pointFlags[4])
            continue;
        const vector3df p = WaypointPosition(w.get());
        if (m_owner->GetPosition().getDistanceFromSQ(p) < r * r)
            continue;
        if (ai != nullptr && !ai->IsPositionSafe(m_owner, p, nullptr))
            continue;
        if (!HasLineOfFireWithTargetFrom(m_currentTarget, p, 0, true))
            continue;
        candidates.push_back(w.get());
    }
    if (candidates.empty())
        return false;
    m_teleportWaypoint = candidates[static_cast<size_t>(random(static_cast<int>(candidates.size())))];
    return true;
}

void CNPCComponent::UpdateTeleport(int ms)
{
    LookAtTarget();
    m_teleportTimer -= ms;
    const bool blends = m_teleportMaterial >= 0;
    const float t = static_cast<float>(m_teleportTimer);
    if (m_fadingOut) {
        if (m_teleportTimer >= 0 && blends) {
            SetTeleportBlend(-0.3f + t * 0.0004f);
            PlayTeleportSoundOnce();
            return;
        }
        m_teleportSoundPlayed = false;
        m_teleportTimer = TELEPORT_FADE_MS;
        m_fadingOut = false;
        if (m_teleportWaypoint != nullptr && m_owner != nullptr)
            m_owner->SetPosition(WaypointPosition(m_teleportWaypoint));
        return;
    }
    if (m_teleportTimer >= 0) {
        SetTeleportBlend(0.3f - t * 0.0004f);
        PlayTeleportSoundOnce();
        return;
    }
    m_teleporting = false;
    m_teleportSoundPlayed = false;
    if (m_owner != nullptr) {
        m_owner->SwitchMaterials(0, false);
        m_owner->ShowIgnoredNodes(true);
    }
}

void CNPCComponent::SetTeleportBlend(float factor)
{
    m_teleportBlend = factor;
    if (m_owner != nullptr && m_teleportMaterial >= 0)
        m_owner->SetMaterialsParamf(m_teleportMaterial, "BlendFactor", factor);
}

void CNPCComponent::PlayTeleportSoundOnce()
{
    if (m_teleportSoundPlayed)
        return;
    m_teleportSoundPlayed = true;
    if (m_teleportSound != nullptr && AuvoSoundManager::Singleton != nullptr && m_owner != nullptr)
        AuvoSoundManager::Singleton->Play3D(m_teleportSound, m_owner->GetPosition(), false, 1, false, 1.0f, 5000.0f,
                                            1.0f, 0);
}

// ---------------------------------------------------------------- mounted guns

namespace {

CMachineGunAIComponent* NPCGunOf(CGameObject* gun)
{
    return gun != nullptr ? dynamic_cast<CMachineGunAIComponent*>(gun->GetComponent(CMachineGunAIComponent::TYPE)) : nullptr;
}

} // namespace

bool CNPCComponent::CanUseMachineGun() const
{
    return m_config.m_canUseMachineGuns && m_states.enterGun >= 0 && m_states.exitGun >= 0 && m_states.attackGun >= 0;
}

bool CNPCComponent::CheckInteractiveObjects()
{
    if (m_currentTarget == nullptr || m_owner == nullptr || !CanUseMachineGun() || m_timers[T_CHECK_GUNS] >= 0 ||
        !(m_goalKind == GOAL_REACH_MELEE || (m_goalKind == GOAL_NONE && m_motion == MOTION_STAND)))
        return false;
    ResetTimer_CheckMachineGuns();
    CZone* zone = OwnerZone();
    if (zone == nullptr)
        return false;
    std::vector<CZone::TMachineGun>& guns = zone->GetMachineGuns();
    const float radius = Rec().m_interactiveDistance;
    const vector3df own = m_owner->GetPosition();
    size_t count = 0;
    for (CZone::TMachineGun& g : guns) {
        const auto* gun = dynamic_cast<CMachineGunAIComponent*>(g.gun);
        const float d2 = g.object != nullptr ? own.getDistanceFromSQ(g.object->GetPosition()) : FLT_MAX;
        if (gun != nullptr && !gun->IsInUse() && !gun->IsReserved() && d2 <= radius * radius) {
            g.key = d2;
            ++count;
        } else {
            g.key = FLT_MAX;
        }
    }
    if (count == 0)
        return false;
    // Ties keep the zone's order, so a replay picks the same gun.
    std::stable_sort(guns.begin(), guns.end(),
                     [](const CZone::TMachineGun& a, const CZone::TMachineGun& b) { return a.key < b.key; });
    CAIController* ai = CAIController::Singleton;
    for (size_t i = 0; i < count; ++i) {
        CGameObject* object = guns[i].object;
        auto* gun = dynamic_cast<CMachineGunAIComponent*>(guns[i].gun);
        if (object == nullptr || gun == nullptr || !object->IsEnabled())
            return false;
        // A gun model without its seat node has its safety judged where the gun stands; the walk
        // then aims at the mesh point nearest the gun (AimGoalAtMachineGunSeat), and the soldier
        // mans it from where that walk ends (UseMachineGun has no seat to put it on).
        const vector3df seat = gun->GetSeatNode() != nullptr ? gun->GetSeatNode()->getAbsolutePosition() : object->GetPosition();
        if (!gun->IsTargetInRange(m_currentTarget) || (ai != nullptr && !ai->IsPositionSafe(m_owner, seat, nullptr)))
            continue;
        m_machineGun = object;
        m_goalKind = GOAL_MACHINE_GUN;
        AimGoalAtMachineGunSeat();
        gun->ReservedBy(m_owner);
        TryToAchiveGoal();
        return true;
    }
    return false;
}

void CNPCComponent::GoToMachineGun(CGameObject* gun)
{
    CMachineGunAIComponent* component = NPCGunOf(gun);
    if (component == nullptr || component->IsInUse() || m_owner == nullptr)
        return;
    m_machineGun = gun;
    m_goalKind = GOAL_MACHINE_GUN;
    AimGoalAtMachineGunSeat();
    component->ReservedBy(m_owner);
    TryToAchiveGoal();
}

bool CNPCComponent::AimGoalAtMachineGunSeat()
{
    const CMachineGunAIComponent* component = NPCGunOf(m_machineGun);
    if (component == nullptr)
        return false;
    vector3df seat =
        component->GetSeatNode() != nullptr ? component->GetSeatNode()->getAbsolutePosition() : m_machineGun->GetPosition();
    CZone* own = OwnerZone();
    if (own != nullptr && own->GetNavMesh() != nullptr)
        seat = own->GetNavMesh()->GetClosestPointOnMesh(seat);
    m_goalZone = m_machineGun->GetZone();
    m_goalPosition = seat;
    return true;
}

void CNPCComponent::UseMachineGunFromCar(CGameObject* gun)
{
    if (NPCGunOf(gun) == nullptr)
        return;
    m_machineGun = gun;
    UseMachineGun(false);
}

void CNPCComponent::UseMachineGun(bool mayLeave)
{
    CMachineGunAIComponent* component = NPCGunOf(m_machineGun);
    if (component == nullptr || m_owner == nullptr)
        return;
    m_mayLeaveGun = mayLeave;
    SetMotion(MOTION_STAND);
    SetAction(ACTION_MACHINE_GUN);
    ShowWeapons(false);
    m_actionStarted = true;
    m_pose = POSE_CROUCHED;
    PlayOnSlot(m_actionSlot, m_states.attackGun, 2);
    component->ActivateBy(m_owner);
    m_owner->m_usedObject = m_machineGun;
    vantry::scene::ISceneNode* seat = component->GetSeatNode();
    if (seat != nullptr && m_owner->GetSceneNode() != nullptr) {
        seat->addChild(m_owner->GetSceneNode());
        m_owner->GetSceneNode()->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        m_owner->GetSceneNode()->setRotation(vantry::core::quaternion());
    }
}

void CNPCComponent::ReleaseMachineGun()
{
    CMachineGunAIComponent* component = NPCGunOf(m_machineGun);
    m_transitionState = m_states.exitGun;
    m_goalKind = GOAL_NONE;
    SetMotion(MOTION_STAND);
    SetMotion(MOTION_TRANSITION);
    if (component != nullptr)
        component->Deactivate();
    if (m_owner != nullptr) {
        m_owner->m_usedObject = nullptr;
        CMachineGunAIComponent::PlaceUserOffGun(*m_owner);
    }
    m_machineGun = nullptr;
    ShowWeapons(true);
}

void CNPCComponent::UpdateActionAttackMachineGun()
{
    if (!m_actionStarted) {
        m_actionStarted = true;
        PlayOnSlot(m_actionSlot, m_states.attackGun, 2);
    }
    if (m_timers[T_CHECK_TARGET_AT_GUN] >= 0)
        return;
    ResetTimer_CheckTargetAtMachineGun();
    if (m_currentTarget == nullptr || m_currentTarget->IsDead() || !m_mayLeaveGun)
        return;
    CMachineGunAIComponent* component = NPCGunOf(m_machineGun);
    const auto* awareness = m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
    // A gun that has lost its gun component cannot tell whether the target is in its range: the
    // soldier leaves it as it would a target out of range. Without an awareness component
    // nothing tells whether any target is seen, and the range alone decides.
    if (component == nullptr || !component->IsTargetInRange(m_currentTarget) ||
        (awareness != nullptr && !awareness->IsAnyTargetDetected()))
        ReleaseMachineGun();
}
