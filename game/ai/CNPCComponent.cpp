/*
 * Runs the body of an enemy: what it does with its arms (the action), what its legs do (the
 * motion), its weapons, cover, grenade and death. The Choose and Can methods pick something,
 * Attack, HideFromThreats or a script event sets it, and Update then advances action, motion,
 * weapons and timers in that order. Walking is handed to the motion component, and playing to the
 * states set, whose current state tells when an attack or transition has ended. Timers count down
 * and are mostly due below zero. Init must find the states before anything can be played, and a
 * death gives back what was reserved.
 */
#include "game/ai/CNPCComponent.h"

#include "engine/core/os.h"
#include "game/app/CMemoryStream.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/Capsule.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using vantry::core::vector3df;

// Shared by all NPCs: a forward roll sets it to 500 and needs it below zero, so one roll holds
// back the others. Starting at -1 lets the first roll happen at once.
int CNPCComponent::s_globalRollTimer = -1;
CNPCComponent::CoverSource CNPCComponent::s_coverSource = nullptr;

namespace {

// Stands in for a missing record, so that code can read Rec() without testing for null.
const CComponentNPC kNPCEmptyRecord;
// The cosine of 67.5 degrees: within it of the target a path counts as forward or backward.
const float cos_67 = std::cos(67.5f * 0.017453292f);

// The bounds in milliseconds between which ResetTimer draws a delay. The table is indexed by
// ETimer, so a new timer needs its row at the same place; the rows of zeros belong to timers whose
// bounds come from the record.
struct SNPCTimerRange
{
    int low;
    int high;
};

// The fixed ranges of the timers; the ones that come from the record are filled by ResetTimer.
const SNPCTimerRange kNPCTimerRanges[CNPCComponent::T_COUNT] = {
    {1000, 2000}, {1000, 1500}, {4000, 8000}, {550, 1000}, {1000, 1500}, {1000, 1500}, {1000, 3000},
    {1000, 2000}, {3000, 5000}, {5000, 10000}, {5000, 10000}, {500, 1000}, {3000, 6000}, {1000, 1000},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

bool NPCNearlyEqual(const vector3df& a, const vector3df& b, float tolerance)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance && std::fabs(a.Z - b.Z) <= tolerance;
}

int NPCFindState(const CStatesSetComponent* states, const char* name)
{
    return states != nullptr ? states->GetStateIdx(name, nullptr) : -1;
}

// Finds a state by its numbers instead of its name. Without a states set the answer is -1, the
// same as for a name not found, and PlayOnSlot ignores such an index.
int NPCFindState(const CStatesSetComponent* states, int type, int keyA, int mask, int keyB)
{
    if (states == nullptr)
        return -1;
    StateFilter filter;
    filter.m_type = type;
    filter.m_keyA = keyA;
    filter.m_mask = mask;
    filter.m_keyB = keyB;
    return states->GetStateIdx(&filter);
}

// A float from data or geometry as an int: NaN gives 0, values beyond +-1e9 are held there.
int NPCToInt(float value)
{
    // NaN is the one value that differs from itself. The bounds are applied before the cast
    // because converting a float that does not fit an int is undefined.
    if (!(value == value))
        return 0;
    return static_cast<int>(std::max(-1.0e9f, std::min(1.0e9f, value)));
}

// 2N + 1 angle steps, one when N < 1. N comes from data, and the step array is allocated and
// walked (a ray cast and a safety test per step) from it, so an outsized N is held to 180 per
// side: 361 directions, which make a full turn when the angle step is a degree or more.
size_t NPCLineOfFireCount(int32_t n)
{
    // N = 5 gives 11 steps and N = 400 gives 361. The result is at least 1, which ChooseLineOfFire
    // needs for its random index.
    if (n < 1)
        return 1;
    return static_cast<size_t>(std::min<int32_t>(n, 180)) * 2 + 1;
}

} // namespace

CNPCComponent::CNPCComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner == nullptr)
        return;
    if (CMotionComponent* motion = Motion())
        motion->AddMotionListener(this);
    ListenToHealth();
    m_owner->AddListener(this);
    // Holds until Init sets the team from the record.
    m_owner->m_team = 2;
}

void CNPCComponent::ListenToHealth()
{
    // The death (event 12) comes from the health component's dead list, not from the owner.
    if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
}

CNPCComponent::~CNPCComponent()
{
    // The level may already have freed the grenade and the covers: only the controller's
    // marker, compared by address, is given back.
    CAIController* ai = CAIController::Singleton;
    if (m_preparedGrenade != nullptr && ai != nullptr && ai->IsGrenadeActive(m_preparedGrenade))
        ai->UnsetGrenadeActive(m_preparedGrenade);
    // The object clears its health reference before it deletes that component: it is alive or null.
    if (auto* health = m_owner != nullptr ? static_cast<CHealthComponent*>(m_owner->m_health) : nullptr) {
        health->RemoveHurtListener(this);
        health->RemoveDeadListener(this);
    }
    DeleteWeapons();
}

// The three weapon objects belong to this component, as no zone holds them. The pointers are
// cleared because CommonInit creates a weapon where it finds null.
void CNPCComponent::DeleteWeapons()
{
    delete m_leftWeapon;
    delete m_rightWeapon;
    delete m_sweepWeapon;
    m_leftWeapon = m_rightWeapon = m_sweepWeapon = nullptr;
}

// Kinds 1, 3, 4 and 5 share one template, and kind 2 has the rocket launcher's. The sweep weapon
// is also made through kind 2, whatever kind the hands carry. Null for another kind, or without a
// level, simply leaves the NPC without that weapon.
CGameObject* CNPCComponent::CreateWeaponObject(int kind)
{
    int templateId;
    switch (kind) {
    case 1: case 3: case 4: case 5: templateId = Rec().m_weaponTemplate; break;
    case 2: templateId = Rec().m_rocketLauncherTemplate; break;
    default: return nullptr;
    }
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* manager = level != nullptr ? level->GetObjectManager() : nullptr;
    return manager != nullptr ? manager->CreateObjectFromLibrary(templateId, nullptr) : nullptr;
}

namespace {

// Takes null and passes it on, so the callers can loop over weapons that were not created and test
// the result once.
CNPCWeaponComponent* NPCWeaponOf(CGameObject* weapon)
{
    return weapon != nullptr ? static_cast<CNPCWeaponComponent*>(weapon->GetComponent(CNPCWeaponComponent::TYPE))
                             : nullptr;
}

} // namespace

bool CNPCComponent::CanUseWeaponLeft() const
{
    const CNPCWeaponComponent* w = NPCWeaponOf(m_leftWeapon);
    return w != nullptr && w->CanFire();
}

bool CNPCComponent::CanUseWeaponRight() const
{
    const CNPCWeaponComponent* w = NPCWeaponOf(m_rightWeapon);
    return w != nullptr && w->CanFire();
}

void CNPCComponent::FireWithWeapons(int param, const vector3df& facing)
{
    if (m_owner == nullptr || m_owner->IsDead())
        return;
    FireWithWeaponRight(param, facing);
    FireWithWeaponLeft(param, facing);
}

void CNPCComponent::FireWithWeaponLeft(int param, const vector3df& facing)
{
    FireWithWeaponObject(m_leftWeapon, param, facing);
}

void CNPCComponent::FireWithWeaponRight(int param, const vector3df& facing)
{
    FireWithWeaponObject(m_rightWeapon, param, facing);
}

// One hand's shot: at the target itself when the weapon's laser has locked on it, else at the
// attack's aim point, raised to the target's head or chest. The lock outlives the beam: a move
// puts the beam out, and a locked weapon still shoots at where its target stands now.
void CNPCComponent::FireWithWeaponObject(CGameObject* weapon, int param, const vector3df& facing)
{
    CNPCWeaponComponent* w = NPCWeaponOf(weapon);
    if (w == nullptr || m_currentTarget == nullptr)
        return;
    const vector3df base = w->HasLaser() && w->IsLocked() ? m_currentTarget->GetPosition() : m_attackAimPoint;
    // The same 0.6 and 1.0 of the target's height as in HasLineOfFireWithTargetFrom, so the shot
    // follows the line that was tested. For a target 180 high the low aim is 108 above its feet.
    const vector3df aim = base + m_currentTarget->m_axisZ * (m_currentTarget->GetHeight() * (m_aimHigh ? 1.0f : 0.6f));
    w->Fire(aim, m_owner, param, facing, m_currentTarget);
    HeadHeightFromWeapon(weapon);
}

// A head height not measured yet is taken from a weapon that has a node of its own: a modelled
// weapon hangs in the hand (OnObjActivate), where the NPC holds its gun. A weapon without a
// model has no node and leaves it to the body's height (GetLocalHeight).
void CNPCComponent::HeadHeightFromWeapon(const CGameObject* weapon)
{
    if (m_headHeight >= 0.0f || weapon == nullptr || m_owner == nullptr || weapon->GetSceneNode() == nullptr)
        return;
    m_headHeight = weapon->GetSceneNode()->getAbsolutePosition().Z - m_owner->GetPosition().Z;
}

void CNPCComponent::FireWithWeapon_SweepAttack(int param, const vector3df& facing)
{
    CNPCWeaponComponent* w = NPCWeaponOf(m_sweepWeapon);
    if (m_owner == nullptr || m_owner->IsDead() || w == nullptr || m_currentTarget == nullptr)
        return;
    // The sweep starts 150 above the feet and 150 in front of the body, not at a hand, and ends at
    // the target's present position rather than at m_attackAimPoint.
    const vector3df start = m_owner->GetPosition() + m_owner->m_axisZ * 150.0f + m_owner->m_axisY * 150.0f;
    const vector3df end = m_currentTarget->GetPosition() +
                          m_currentTarget->m_axisZ * (m_currentTarget->GetHeight() * (m_aimHigh ? 1.0f : 0.6f));
    w->FireSweep(start, end, m_owner, param, facing, m_currentTarget);
    HeadHeightFromWeapon(m_sweepWeapon);
}

void CNPCComponent::FireWithWeapon_SpawnBullet()
{
    if (m_owner == nullptr || m_owner->IsDead())
        return;
    for (CGameObject* weapon : {m_rightWeapon, m_leftWeapon})
        if (CNPCWeaponComponent* w = NPCWeaponOf(weapon))
            if (m_currentTarget != nullptr)
                w->SpawnFire();
}

void CNPCComponent::StopFire()
{
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon, m_sweepWeapon})
        if (CNPCWeaponComponent* w = NPCWeaponOf(weapon))
            w->ForceStopFire();
}

void CNPCComponent::UpdateWeaponsState(bool firing)
{
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon})
        if (CNPCWeaponComponent* w = NPCWeaponOf(weapon))
            w->UpdateState(firing);
}

void CNPCComponent::ShowWeapons(bool show)
{
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon})
        if (weapon != nullptr)
            weapon->Enable(show);
}

// The weapons are in no zone that would update them, so their time comes from here. Once the NPC
// is dying Update returns earlier and they stand still.
void CNPCComponent::UpdateWeapons(int ms)
{
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon, m_sweepWeapon})
        if (weapon != nullptr)
            weapon->Update(ms);
}

const CComponentNPC& CNPCComponent::Rec() const
{
    return m_record ? *m_record.Get() : kNPCEmptyRecord;
}

CStatesSetComponent* CNPCComponent::States() const
{
    return m_owner != nullptr ? static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE))
                              : nullptr;
}

CMotionComponent* CNPCComponent::Motion() const
{
    return m_owner != nullptr ? static_cast<CMotionComponent*>(m_owner->m_motion) : nullptr;
}

CZone* CNPCComponent::OwnerZone() const
{
    return m_owner != nullptr ? m_owner->GetZone() : nullptr;
}

bool CNPCComponent::LoadConfig(CMemoryStream* stream)
{
    CComponentNPC_Config config;
    if (stream == nullptr || !config.Load(stream))
        return false;
    // Applied after the whole config has been read, so a stream that fails leaves the old settings
    // in place.
    LoadConfig(&config);
    return true;
}

void CNPCComponent::LoadConfig(const CComponentNPC_Config* config)
{
    if (config == nullptr)
        return;
    // The weapon kind and the grenade count take effect when CommonInit copies them, while
    // m_immobile is read directly and counts from now on.
    m_config.m_weaponKind = config->m_weaponKind;
    m_config.m_grenades = config->m_grenades;
    m_config.m_immobile = config->m_immobile;
    m_config.m_canUseMachineGuns = config->m_canUseMachineGuns;
}

bool CNPCComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    // The step array gets its size here and again in ReInit; ChooseLineOfFire fills in the values
    // at each search.
    m_lofSteps.assign(NPCLineOfFireCount(Rec().m_lineOfFireSteps), 0);
    if (CLevel* level = CLevel::GetLevel()) {
        // Asks the level for the templates early, since CanThrowGrenade takes its grenade from the
        // level during play and gives up if there is none. A negative id means the record has no
        // such template.
        if (Rec().m_grenadeTemplate >= 0)
            level->RequestElementById(Rec().m_grenadeTemplate);
        if (Rec().m_droneTemplate >= 0)
            level->RequestElementById(Rec().m_droneTemplate);
    }
    return ok;
}

// Brings a new body to its starting state. The order matters: CommonInit finds the states, so the
// idle state can be played only after it, and the team is set from the record in place of the
// constructor's 2.
void CNPCComponent::Init()
{
    m_brain = m_owner != nullptr ? static_cast<CAIComponent*>(m_owner->GetComponent(CAIComponent::TYPE)) : nullptr;
    m_primaryTarget = nullptr;
    SetCurrentTarget(nullptr);
    if (CStatesSetComponent* states = States()) {
        states->AddTrackListener(this);
        states->AddStateEndListener(this);
    }
    if (CMotionComponent* motion = Motion())
        motion->AddMotionListener(this);
    // Again here: a health component made after the body was not there to hear the constructor.
    if (m_owner != nullptr)
        ListenToHealth();
    CommonInit();
    if (m_owner != nullptr)
        m_owner->m_team = Rec().m_team;
    SetAction(ACTION_NONE);
    SetActionState(m_states.idle);
    m_aggroSounds.clear();
    if (AuvoSoundManager::Singleton != nullptr) {
        // Names the sound table does not know give no entry, so the list never holds a null id.
        for (const std::string& name : Rec().m_aggroSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str()))
                m_aggroSounds.push_back(id);
    }
}

void CNPCComponent::ReInit()
{
    m_lofSteps.assign(NPCLineOfFireCount(Rec().m_lineOfFireSteps), 0);
    m_lastStepSound = -1;
    // A grenade still held from the last life goes back to its pool, with the AI's marker.
    ReleasePreparedGrenade();
    InitAttackStates();
}

// Puts a life's worth of state back to the start: motion, cover, goals, timers, weapons and
// states. It has to cope with leftovers of an earlier life, so reserved things are given back
// rather than just forgotten.
void CNPCComponent::CommonInit()
{
    m_teleporting = false;
    m_dyingStage = 0;
    m_action = ACTION_NONE;
    m_motion = MOTION_STAND;
    m_pose = POSE_STANDING;
    m_inCover = false;
    // Comes before the goal is cleared, because it reads the goal: while defending, a defended
    // cover keeps its mark.
    LeaveCurrentCover();
    m_previousCover = nullptr;
    m_goalKind = GOAL_NONE;
    m_meleePosition = -1;
    m_chosenAttack = -1;
    m_attackLock = -1;
    m_activeDrone = nullptr;
    ReleasePreparedGrenade();
    m_goalWaypoint = nullptr;
    m_fadingOut = false;
    m_teleportTimer = 0;
    m_teleportSoundPlayed = false;
    m_teleportWaypoint = nullptr;
    m_stompReaim = -1;
    m_changeDirection = -1;
    m_animationOwnsFacing = false;
    m_torsoRequested = false;
    // Zero is not yet due for tests that ask for a value below zero; these timers pass after the
    // next countdown. The grenade test asks for more than zero and so passes at once.
    for (ETimer t : {T_BEFORE_TELEPORT, T_EVAL_COVER, T_MOTION, T_LOF_IN_HIDE, T_IN_COVER, T_IN_COVER_MIN,
                     T_MOVE_IN_POSITION, T_REPOSITION_IN_CLOSE, T_GRENADE, T_CHECK_GUNS, T_CHECK_TARGET_AT_GUN,
                     T_RUN_IN_MELEE, T_CHECK_MELEE})
        m_timers[t] = 0;

    m_teleportSound = AuvoSoundManager::Singleton != nullptr && !Rec().m_teleportSound.empty()
                          ? AuvoSoundManager::Singleton->GetSoundIdFromName(Rec().m_teleportSound.c_str())
                          : nullptr;
    m_grenadesLeft = m_config.m_grenades;
    // Stored as a sine for IsTargetInMelee. An angle of 60 gives sin 30 = 0.5.
    m_halfConeSine = std::sin(Rec().m_meleeAngle * 0.5f * 0.017453292f);
    InitStates();
    m_weaponKind = m_config.m_weaponKind;
    // An existing weapon is kept, so a later call does not make a second one. An empty node name
    // means that this hand carries nothing.
    if (m_rightWeapon == nullptr && !Rec().m_rightWeaponNode.empty())
        m_rightWeapon = CreateWeaponObject(m_weaponKind);
    if (m_leftWeapon == nullptr && !Rec().m_leftWeaponNode.empty())
        m_leftWeapon = CreateWeaponObject(m_weaponKind);
    if (m_sweepWeapon == nullptr)
        m_sweepWeapon = CreateWeaponObject(2);
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon, m_sweepWeapon}) {
        if (weapon == nullptr)
            continue;
        weapon->Init(nullptr);
        weapon->SetVisible(weapon != m_sweepWeapon);
    }
    auto* animation = m_owner != nullptr ? static_cast<CAnimationComponent*>(m_owner->m_animation) : nullptr;
    // With a mixer the arms play on slot 1 over the legs on slot 0. Without one both share slot 0,
    // which is why many places ask for m_actionSlot != 0 before they disable slot 0 for a standing
    // body.
    m_actionSlot = animation != nullptr && animation->HasMixer() ? 1 : 0;

    if (Rec().m_moveSpeed > 0 && m_owner != nullptr) {
        CZone* zone = OwnerZone();
        if (zone != nullptr && zone->GetNavMesh() != nullptr) {
            const vector3df p = zone->GetNavMesh()->GetClosestPointOnMesh(m_owner->GetPosition());
            // The height of a body with a move speed above the mesh. Path positions lie on the
            // mesh, so OnEvent adds this height again after each move; a body at Z 400 over a mesh
            // point at 150 keeps 250.
            m_hoverHeight = NPCToInt(m_owner->GetPosition().Z - p.Z);
            if (m_hoverHeight < 0)
                vantry::os::Printer::logf("Object %d under navmesh ?", m_owner->GetID());
        }
    }
    InitAttackStates();
    // What a death hid (event 12) shows again for the new life.
    if (m_owner != nullptr)
        m_owner->ShowIgnoredNodes(true);
}

// Looks up each state once and keeps its index. A model need not have them all: a missing one is
// negative, and the methods below test for that, fall back on a similar state or let PlayOnSlot
// ignore it.
void CNPCComponent::InitStates()
{
    const CStatesSetComponent* s = States();
    SStates& t = m_states;
    // Clears the whole set first, including the death state that Die wrote in an earlier life;
    // that one has no lookup here.
    t = SStates();
    t.idle = NPCFindState(s, "Idle");
    t.nearForward = NPCFindState(s, 3, 0, -1, 3);
    t.nearBackward = NPCFindState(s, 3, 0, -1, 4);
    t.run = NPCFindState(s, "Run");
    t.runBack = NPCFindState(s, "RunBack");
    t.runCover = NPCFindState(s, "RunCover");
    t.runCoverFast = NPCFindState(s, "RunCoverFast");
    t.strafeLeft = NPCFindState(s, "StrafeLeft");
    t.strafeRight = NPCFindState(s, "StrafeRight");
    t.strafeLeftFast = NPCFindState(s, "StrafeLeftFast");
    t.strafeRightFast = NPCFindState(s, "StrafeRightFast");
    t.peekLeft = NPCFindState(s, 26, 0, -1, 1);
    t.peekRight = NPCFindState(s, 26, 0, -1, 2);
    t.backInLeft = NPCFindState(s, 27, 0, -1, 1);
    t.backInRight = NPCFindState(s, 27, 0, -1, 2);
    t.rollLeft = NPCFindState(s, 24, 0, -1, 1);
    t.rollRight = NPCFindState(s, 24, 0, -1, 2);
    t.rollForward = NPCFindState(s, 24, 0, -1, 3);
    t.jumpOverCover = NPCFindState(s, 22, 0, -1, 3);
    t.fall = NPCFindState(s, 21, 0, -1, 3);
    t.land = NPCFindState(s, 23, 0, -1, 3);
    t.attack = NPCFindState(s, "Attack");
    t.attackLeft = NPCFindState(s, "AttackLeft");
    t.attackRocket = NPCFindState(s, "Attack_RL");
    t.attackSniper = NPCFindState(s, "AttackSniper");
    t.attackSniperSearch = NPCFindState(s, "AttackSniperSearch");
    if (t.attackSniperSearch < 0)
        t.attackSniperSearch = t.attackSniper;
    t.attackPG = NPCFindState(s, "Attack_PG");
    t.throwGrenade = NPCFindState(s, 13, 0, -1, 3);
    t.attackMelee = NPCFindState(s, "AttackMelee");
    t.attackMeleeFromJump = NPCFindState(s, "AttackMeleeFromJump");
    t.attackIdle = NPCFindState(s, "AttackIdle");
    t.attackIdleRocket = NPCFindState(s, "AttackIdle_RL");
    t.crouchIdle = NPCFindState(s, 11, 1, -1, -1);
    t.attackHeavy = NPCFindState(s, "AttackHeavy");
    t.attackSweep = NPCFindState(s, "AttackSweep");
    t.reload = NPCFindState(s, "Reload");
    t.reloadCrouch = NPCFindState(s, "ReloadCrouch");
    t.reloadRocket = NPCFindState(s, "Reload_RL");
    t.reloadSniper = NPCFindState(s, "ReloadSniper");
    t.getUp = s != nullptr ? s->GetStateIdx(5) : -1;
    t.getDown = s != nullptr ? s->GetStateIdx(6) : -1;
    t.enterGun = NPCFindState(s, "EnterMachineGun");
    t.exitGun = NPCFindState(s, "ExitMachineGun");
    t.attackGun = NPCFindState(s, "AttackMachineGun");
    t.fly = NPCFindState(s, "Fly");
    t.flyEnd = NPCFindState(s, "FlyEnd");
    t.flyStartStomp = NPCFindState(s, "FlyStartStomp");
    t.flyStomp = NPCFindState(s, "FlyStomp");
    t.flyEndStomp = NPCFindState(s, "FlyEndStomp");
    t.patrol = NPCFindState(s, "Patrol");
    t.attackDrones = NPCFindState(s, "AttackDrones");
}

// Turns the record's attack names into state indices with their weights. The entries keep the
// record's order, which decides how GetStateAttackRange shares out its draw.
void CNPCComponent::InitAttackStates()
{
    const CStatesSetComponent* s = States();
    m_attacks.clear();
    for (const CContainerAttack_& a : Rec().m_attacks) {
        TAttacks entry;
        entry.state = NPCFindState(s, a.m_state.c_str());
        entry.chance = NPCToInt(a.m_weight);
        m_attacks.push_back(entry);
    }
}

// Draws a new delay for one timer. The drone and sweep timers share one pair of bounds but are
// drawn separately, so they do not run in step.
void CNPCComponent::ResetTimer(ETimer t)
{
    const CComponentNPC& r = Rec();
    // A record that fixes a delay at one value gets that value. The built-in ranges keep the
    // plain draw: the one of them with a single value (the melee position check, 1000 to 1000)
    // has always drawn 0, so a soldier rechecks its melee position at each update; that pace
    // of close fights is kept as it plays.
    switch (t) {
    case T_BEFORE_TELEPORT: m_timers[t] = randomFromRange(r.m_teleportDelayMin, r.m_teleportDelayMax); break;
    case T_DRONE:
    case T_SWEEP: m_timers[t] = randomFromRange(r.m_droneDelayMin, r.m_droneDelayMax); break;
    case T_HEAVY: m_timers[t] = randomFromRange(r.m_heavyDelayMin, r.m_heavyDelayMax); break;
    case T_STOMP:
        m_timers[t] = randomFromRange(NPCToInt(r.m_stompDelayMin), NPCToInt(r.m_stompDelayMax));
        break;
    default: m_timers[t] = random(kNPCTimerRanges[t].low, kNPCTimerRanges[t].high); break;
    }
}

// Counts the timers down. They run on below zero and stay due until somebody resets them.
void CNPCComponent::UpdateTimers(int ms)
{
    for (int t = 0; t < T_COUNT; ++t) {
        // The pause between movements is counted only while the NPC stands.
        if (t == T_MOTION && m_motion != MOTION_STAND)
            continue;
        // The time in cover stops outside it, so an approach to a cover does not use up the stay.
        if ((t == T_IN_COVER || t == T_IN_COVER_MIN) && !m_inCover)
            continue;
        m_timers[t] -= ms;
    }
    m_keepInSightTimer -= ms;
}

// ---------------------------------------------------------------- per frame

void CNPCComponent::Update(int ms)
{
    m_torsoRequested = false;
    if (m_dyingStage != 0) {
        UpdateDyingStage();
        return;
    }
    // Dead references go first: a teleport under way looks at its target, never at one that
    // died since the last update.
    if (m_activeDrone != nullptr && m_activeDrone->IsDead())
        m_activeDrone = nullptr;
    if (m_primaryTarget != nullptr && m_primaryTarget->IsDead())
        m_primaryTarget = nullptr;
    if (m_currentTarget != nullptr && m_currentTarget->IsDead())
        SetCurrentTarget(nullptr);
    // Measured before the action and the motion, whose line-of-fire tests take their eye height
    // from it.
    if (NeedsRotation())
        MeasureHeadHeight();
    if (m_teleporting)
        UpdateTeleport(ms);
    UpdateAction(ms);
    UpdateMotion(ms);
    UpdateWeapons(ms);
    UpdateTimers(ms);
    UpdateTorsoRotation(ms);
}

// Stage 1 lasts while the death state plays, stage 2 until the health component's death effect is
// over, and in stage 3 the body is hidden and nothing more happens. Without a health component
// stage 1 goes straight to 3.
void CNPCComponent::UpdateDyingStage()
{
    auto* health = m_owner != nullptr ? dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))
                                      : nullptr;
    if (m_dyingStage == 1) {
        if (m_states.death >= 0 && GetCurrentMotionState() == m_states.death) {
            // The body falls where it stands, on the mesh.
            CZone* zone = OwnerZone();
            // Repeated at each update of the death animation, since the body may still be thrown
            // back while it plays. An immobile NPC stays where it was placed.
            if (!m_config.m_immobile && zone != nullptr && zone->GetNavMesh() != nullptr)
                m_owner->SetPosition(zone->GetNavMesh()->GetClosestPointOnMesh(m_owner->GetPosition()));
            return;
        }
        if (health == nullptr) {
            if (m_owner != nullptr)
                m_owner->SetVisible(false);
            m_dyingStage = 3;
            return;
        }
        health->SetDeathState();
        // Stage 2 is tested in this same call, so an effect that is already finished hides the
        // body without waiting another frame.
        m_dyingStage = 2;
    }
    if (m_dyingStage == 2 && (health == nullptr || health->IsDeathEffectFinished())) {
        if (m_owner != nullptr)
            m_owner->SetVisible(false);
        m_dyingStage = 3;
    }
}

// ---------------------------------------------------------------- states

int CNPCComponent::CurrentStateOnSlot(int slot) const
{
    const CStatesSetComponent* s = States();
    return s != nullptr ? s->GetCurrentStateIdxOnSlot(slot) : -1;
}

int CNPCComponent::GetCurrentMotionState() const
{
    return CurrentStateOnSlot(0);
}

int CNPCComponent::GetCurrentActionState() const
{
    return CurrentStateOnSlot(m_actionSlot);
}

// The one gate to the states set: a negative index, meaning a state the model lacks, leaves what
// is playing alone.
void CNPCComponent::PlayOnSlot(int slot, int state, int mode)
{
    if (state < 0)
        return;
    if (CStatesSetComponent* s = States())
        s->SetStateOnSlot(slot, state, mode, false);
}

// The mode passed depends on the legs: 2 when the NPC stands, 1 while they move. SetMotionState
// does the same with the action, so each side takes account of whether the other is in use.
void CNPCComponent::SetActionState(int state)
{
    PlayOnSlot(m_actionSlot, state, m_motion == MOTION_STAND ? 2 : 1);
}

void CNPCComponent::SetMotionState(int state)
{
    PlayOnSlot(0, state, m_action == ACTION_NONE ? 2 : 1);
}

int CNPCComponent::GetStateAttackIdleRange() const
{
    return m_weaponKind == 2 ? m_states.attackIdleRocket : m_states.attackIdle;
}

// The weapon kinds without a reload state give -1. That is also what an empty slot reports, so the
// caller must test for a valid state before it compares.
int CNPCComponent::GetStateReload() const
{
    switch (m_weaponKind) {
    case 1:
    case 4: return IsCrouched() ? m_states.reloadCrouch : m_states.reload;
    case 2: return m_states.reloadRocket;
    case 3: return m_states.reloadSniper;
    default: return -1;
    }
}

// An override of zero or more wins. Otherwise the rocket launcher, kind 2, doubles the record's
// range, so 800 becomes 1600.
float CNPCComponent::GetPreferredRange() const
{
    if (m_preferredRangeOverride >= 0.0f)
        return m_preferredRangeOverride;
    const float range = Rec().m_preferredRange;
    return m_weaponKind == 2 ? range * 2.0f : range;
}

// On the spot: within 0.1 of it on the floor, and up or down by at most a fifth of the body's
// height (a spot on the mesh lies a little above or below the feet on a slope or a step).
bool CNPCComponent::StandsOn(const vector3df& spot) const
{
    return m_owner != nullptr && EqualsVector3d(m_owner->GetPosition(), spot, 0.2f * m_owner->GetHeight());
}

// A negative m_headHeight means not measured yet; until then the whole height of the body serves
// as the eye.
float CNPCComponent::GetLocalHeight() const
{
    if (m_headHeight >= 0.0f)
        return m_headHeight;
    return m_owner != nullptr ? m_owner->GetHeight() : 0.0f;
}

// The eye of the line-of-fire and exposure tests: the centre of the first body shots hit,
// else the head bone, above the feet. Kept as it is: in metre units a head stands at a
// fraction of the body's height.
void CNPCComponent::MeasureHeadHeight()
{
    if (m_owner == nullptr)
        return;
    const float feet = m_owner->GetPosition().Z;
    auto* targetable = static_cast<CTargetableComponent*>(m_owner->GetComponent(CTargetableComponent::TYPE));
    if (targetable != nullptr && !targetable->GetBodies().empty() && targetable->GetBodies().front() != nullptr) {
        m_headHeight = targetable->GetBodies().front()->GetCenter().Z - feet;
        return;
    }
    vantry::scene::ISceneNode* root = m_owner->GetSceneNode();
    if (root == nullptr)
        return;
    // Found as the torso's bones are (the first node of the name below the owner's node, the
    // letter case not counting): a model that names its bones in another case turns its torso
    // and measures its head alike.
    if (vantry::scene::ISceneNode* head = root->getSceneNodeFromName("Bip01_Head"))
        m_headHeight = head->getAbsolutePosition().Z - feet;
}

int CNPCComponent::GetMovementState(int kind) const
{
    switch (kind) {
    case 1: return m_states.nearForward;
    case 2: return m_states.run;
    default: return -1;
    }
}

int CNPCComponent::GetAMovementState() const
{
    return m_states.nearForward >= 0 ? m_states.nearForward : m_states.run;
}

// Decides both whether the head is measured and whether a torso turn is asked for. A sniper (kind
// 3) needs them even with a brain that is not tactical.
bool CNPCComponent::NeedsRotation() const
{
    return (m_brain != nullptr && m_brain->IsTactical()) || m_weaponKind == 3;
}

void CNPCComponent::LookAt(const vector3df& point)
{
    if (CMotionComponent* motion = Motion())
        motion->LookAt(point);
}

void CNPCComponent::LookAtTarget()
{
    if (m_currentTarget != nullptr)
        LookAt(m_currentTarget->GetPosition());
}

bool CNPCComponent::MotionMoving() const
{
    const CMotionComponent* motion = Motion();
    return motion != nullptr && motion->GetMode() != CMotionComponent::MODE_NONE;
}

// ---------------------------------------------------------------- targets

void CNPCComponent::PlayAggroSound()
{
    // An empty list plays nothing.
    if (CAIController::Singleton != nullptr && m_owner != nullptr)
        CAIController::Singleton->PlayAggroSound(m_aggroSounds, m_owner->GetPosition());
}

void CNPCComponent::SetCurrentTarget(CGameObject* target)
{
    // A place beside the old target is given back for others.
    if (target != m_currentTarget)
        ReleaseMeleePosition(true);
    CLevel* level = CLevel::GetLevel();
    // The sound is for a change to the player, so choosing the same player again stays silent.
    if (target != nullptr && target != m_currentTarget && level != nullptr && target == level->GetPlayer())
        PlayAggroSound();
    m_currentTarget = target;
    // The weapon is given the address of the target's position so that it can follow it. This is
    // why a target that dies must be dropped through this method, and not by clearing
    // m_currentTarget alone.
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon}) {
        CNPCWeaponComponent* w = NPCWeaponOf(weapon);
        if (w == nullptr)
            continue;
        // No target: the weapon forgets the old one's position rather than keep its address.
        if (target == nullptr)
            w->SetTarget(nullptr, vector3df(0.0f, 0.0f, 0.0f));
        else
            w->SetTarget(&target->GetPosition(), target->m_axisZ * (target->GetHeight() * (m_aimHigh ? 1.0f : 0.8f)));
    }
    if (m_owner != nullptr)
        if (auto* awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE)))
            awareness->SetTrackedTarget(target);
    // Choosing a target breaks off a patrol, also when the choice is nobody (alerted on its
    // round, the NPC looked and found no one; its target died): it does not walk on.
    m_goalKind &= ~GOAL_PATROL;
}

// Notes a preference; the current target stays until the brain chooses again, which it is asked to
// do here if the two differ.
void CNPCComponent::SetPrimaryTarget(CGameObject* target)
{
    m_primaryTarget = target;
    if (target == nullptr || target == m_currentTarget || m_owner == nullptr)
        return;
    if (auto* brain = static_cast<CAIComponent*>(m_owner->GetComponent(CAIComponent::TYPE)))
        brain->SetReselect();
}

// ---------------------------------------------------------------- actions

bool CNPCComponent::SetAction(int action)
{
    if (action == m_action)
        return false;
    OnExitAction();
    m_action = action;
    m_actionDone = false;
    m_actionStarted = false;
    OnEnterAction(action);
    return true;
}

void CNPCComponent::OnExitAction()
{
    // An attack that is left while its idle state plays keeps the weapons ready.
    if (m_action == ACTION_ATTACK && GetCurrentActionState() != GetStateAttackIdleRange())
        UpdateWeaponsState(false);
}

void CNPCComponent::OnEnterAction(int action)
{
    if (action == ACTION_ATTACK)
        UpdateWeaponsState(true);
}

void CNPCComponent::UpdateAction(int)
{
    // Counted in updates, not milliseconds. Animation event 22 sets it to 2, and CanAttack refuses
    // while it is 0 or more, so three countdowns have to pass.
    --m_attackLock;
    switch (m_action) {
    case ACTION_NONE: m_actionDone = true; break;
    case ACTION_ATTACK: UpdateActionAttack(); break;
    case ACTION_MACHINE_GUN: UpdateActionAttackMachineGun(); break;
    case ACTION_PATROL: UpdateActionPatrol(); break;
    default: break;
    }
    // An action that ended in this update makes way at once, so the motion that runs next already
    // sees free arms.
    if (m_actionDone && m_action != ACTION_NONE)
        SetAction(ACTION_NONE);
}

void CNPCComponent::UpdateActionPatrol()
{
    if (m_actionStarted)
        return;
    m_actionStarted = true;
    // When arms and legs share slot 0, playing idle here would replace the patrol walk.
    if (m_actionSlot != 0)
        SetActionState(m_states.idle);
}

// Starts the chosen attack on its first update and afterwards watches the action slot. The attack
// is over when the slot has moved on to an attack idle state, so an attack state has to lead there
// by itself.
void CNPCComponent::UpdateActionAttack()
{
    if (!m_actionStarted) {
        m_actionStarted = true;
        if (m_chosenAttack < 0) {
            m_actionDone = true;
            return;
        }
        SetActionState(m_chosenAttack);
        if (m_motion == MOTION_STAND && m_currentTarget != nullptr)
            LookAtTarget();
        // Aimed once at the start: a target that runs on is missed unless animation event 42
        // refreshes this point or the weapon's laser has locked.
        if (m_currentTarget != nullptr)
            m_attackAimPoint = m_currentTarget->GetPosition();
        if (m_chosenAttack == m_states.attackMelee)
            UpdateWeaponsState(false);
    }
    const int s = GetCurrentActionState();
    // Reloading belongs to the attack, so the action goes on; the weapons are told that they are
    // not firing meanwhile.
    if (s >= 0 && s == GetStateReload()) {
        UpdateWeaponsState(false);
        return;
    }
    // Without a states set nothing plays: the attack counts as ended.
    if (States() != nullptr && s != GetStateAttackIdleRange() && s != m_states.attackIdle)
        return;
    // The pause of a special attack is drawn at its end, so the length of its animation is not
    // taken out of the pause.
    if (m_chosenAttack == m_states.attackHeavy)
        ResetTimer_HeavyAttack();
    else if (m_chosenAttack == m_states.attackSweep)
        ResetTimer_SweepAttack();
    else if (m_chosenAttack == m_states.attackDrones)
        ResetTimer_DroneAttack();
    m_actionDone = true;
    if (s == GetStateAttackIdleRange())
        UpdateWeaponsState(true);
    StopFire();
    // A crouched NPC keeps its pose; the standing idle would raise it out of cover while m_pose
    // still said crouched.
    if (!IsCrouched())
        SetActionState(GetStateAttackIdleRange());
}

// A weighted draw. With chances 30 and 50, a draw of 60 fails the first (60 - 30 leaves 30) and
// takes the second. The 20 left over from 100, or an empty list, fall to the state of the weapon
// kind.
int CNPCComponent::GetStateAttackRange()
{
    if (!m_attacks.empty()) {
        int r = random(100);
        for (const TAttacks& a : m_attacks) {
            if (a.chance > r)
                return a.state;
            r -= a.chance;
        }
    }
    switch (m_weaponKind) {
    case 2: return m_states.attackRocket;
    case 3: return m_states.attackSniperSearch;
    case 4: return m_states.attackPG;
    // Kind 5 fires with the left hand while that weapon can fire, and otherwise with the right
    // hand's attack.
    case 5: return CanUseWeaponLeft() ? m_states.attackLeft : m_states.attack;
    default: return m_states.attack;
    }
}

// Finds an attack that carries the body along. Setting m_attackWithMotion makes Attack start a
// motion for it in place of the attack action.
bool CNPCComponent::ChooseAttackWithMotion()
{
    if (CanStomp(false)) {
        m_chosenAttack = m_states.flyStomp;
        m_attackWithMotion = true;
        return true;
    }
    if (CanAttackMeleeFromJump(false)) {
        m_chosenAttack = m_states.attackMeleeFromJump;
        m_attackWithMotion = true;
        return true;
    }
    return false;
}

// Picks m_chosenAttack and returns whether there is something to do. Close attacks come first,
// then a grenade, then the specials, and last the plain ranged attack. A crouched NPC gets no
// further than the close ones.
bool CNPCComponent::ChooseAttack()
{
    m_attackWithMotion = false;
    // The stomp and the jump attack: on the move before a blow in reach is considered,
    // standing after it, so a standing NPC out of reach leaps at its target too.
    if (m_motion != MOTION_STAND && ChooseAttackWithMotion())
        return true;
    if (IsTargetInMelee(m_currentTarget)) {
        // No attack is chosen for a kamikaze: Attack detonates it before it would look at
        // m_chosenAttack.
        if (m_brain != nullptr && m_brain->HasKamikaze())
            return true;
        if (m_states.attackMelee >= 0) {
            m_chosenAttack = m_states.attackMelee;
            return true;
        }
    }
    if (m_motion == MOTION_STAND && ChooseAttackWithMotion())
        return true;
    if (IsCrouched())
        return false;
    if (m_states.throwGrenade >= 0 && CanThrowGrenade()) {
        m_chosenAttack = m_states.throwGrenade;
        return true;
    }
    const CComponentNPC& rec = Rec();
    m_chosenAttack = -1;
    // One draw serves all that follows. With sweep 10, heavy 20 and drones 15, the draws 0 to 9
    // mean a sweep, 10 to 29 a heavy attack and 30 to 44 drones. If that special is not ready, the
    // same draw is compared with the ranged chance, so the turn is not lost.
    const int r = random(100);
    const int a = rec.m_sweepChance, h = rec.m_heavyChance, g = rec.m_droneChance;
    if (m_activeDrone == nullptr && m_timers[T_DRONE] < 0 && m_states.attackDrones >= 0 &&
        m_dronesLaunched < rec.m_maxDrones && rec.m_droneTemplate >= 0 && a + h <= r && r < a + h + g) {
        m_chosenAttack = m_states.attackDrones;
        return true;
    }
    if (m_timers[T_HEAVY] < 0 && m_states.attackHeavy >= 0 && a <= r && r < a + h) {
        m_chosenAttack = m_states.attackHeavy;
        return true;
    }
    if (m_timers[T_SWEEP] < 0 && m_states.attackSweep >= 0 && r < a) {
        m_chosenAttack = m_states.attackSweep;
        return true;
    }
    if (r < rec.m_rangedAttackChance)
        m_chosenAttack = GetStateAttackRange();
    return m_chosenAttack >= 0;
}

// Two independent draws: one selects the state, the other decides whether to fire at all. An NPC
// on the move has no specials to choose from here.
bool CNPCComponent::ChooseAttackInMotion()
{
    if (IsCrouched())
        return false;
    m_chosenAttack = GetStateAttackRange();
    if (m_chosenAttack < 0)
        return false;
    return random(100) < Rec().m_rangedAttackChance;
}

// Carries out what ChooseAttack picked. A standing attack halts the legs and becomes the action;
// the jump attack and the stomp become motions, the stomp by way of its starting transition.
void CNPCComponent::Attack()
{
    if (m_brain != nullptr && m_brain->HasKamikaze() && IsTargetInMelee(m_currentTarget)) {
        Detonate();
        return;
    }
    if (!m_attackWithMotion) {
        StopMotion();
        // An NPC sent to a mounted gun keeps that order through a shot on the way: the brain
        // takes the walk up again at its next update, and the gun it reserved stays its own
        // until it mans it. Dropped here, the order was lost and the gun stayed reserved for
        // nobody (a soldier shown and sent to a gun in the same frame picks its target and
        // shoots before it has got going).
        if (m_goalKind != GOAL_MACHINE_GUN)
            m_goalKind = GOAL_NONE;
        // StopMotion has already set the motion to standing, so the SetMotion below finds no
        // change and this flag survives it.
        m_motionDone = true;
        SetAction(ACTION_ATTACK);
        SetMotion(MOTION_STAND);
    } else if (m_chosenAttack >= 0 && m_chosenAttack == m_states.attackMeleeFromJump) {
        SetMotion(MOTION_JUMP_ATTACK);
    } else if (m_chosenAttack >= 0 && m_chosenAttack == m_states.flyStomp) {
        m_transitionState = m_states.flyStartStomp;
        SetMotion(MOTION_TRANSITION);
    }
    LookAtTarget();
}

void CNPCComponent::StopAttack()
{
    SetAction(ACTION_ATTACK_IDLE);
    SetActionState(IsCrouched() ? m_states.crouchIdle : GetStateAttackIdleRange());
}

// Answers whether to attack now, but also acts on a no: it may stand up, teleport, leave cover or
// set off for a better place. So it is not a plain query, and calling it twice in an update can
// start something twice.
bool CNPCComponent::CanAttack(bool)
{
    if (m_motion != MOTION_STAND)
        return CanAttackInMotion();
    if (m_teleporting || m_attackLock >= 0)
        return false;
    // Standing up takes a transition of its own; the attack has to wait for a later update.
    if (m_inCover && IsCrouched()) {
        GetUp();
        return false;
    }
    // The brain asks at every update, also when it has no target (its choice ran out, or none
    // is known yet), and a target this soldier killed during its own update (a shot or a blow
    // of this frame) is dropped only at its next update. Without anyone alive to shoot at,
    // the no-line-of-fire answer below would still act: leave a low cover, run to a new cover
    // or a line of fire, teleport. Nobody to attack is a plain no.
    if (m_currentTarget == nullptr || m_currentTarget->IsDead())
        return false;
    if (m_brain != nullptr && m_brain->HasRangeAttack() && CanUseWeapons()) {
        // The chest is tried before the head, and m_aimHigh remembers which one was open, because
        // the shot is aimed by it.
        if (HasLineOfFireWithTargetFrom(m_currentTarget, m_owner->GetPosition(), m_pose, false)) {
            m_aimHigh = false;
            return true;
        }
        if (HasLineOfFireWithTargetFrom(m_currentTarget, m_owner->GetPosition(), m_pose, true)) {
            m_aimHigh = true;
            return true;
        }
        if (m_brain->UseTeleport()) {
            TryToTeleport();
            return false;
        }
        if (m_inCover && m_reservedCover != nullptr && (m_reservedCover->m_flags & CCoverPoint::FLAG_LOW) != 0) {
            // A low cover without a line of fire even when standing is of no use. It is remembered
            // so that ChooseCover passes over it, and the timer is made due so that the search
            // below happens in this same call.
            m_previousCover = m_reservedCover;
            LeaveCurrentCover();
            m_timers[T_EVAL_COVER] = -1;
        } else if (m_inCover) {
            return CanExitCoverForAttack(false);
        }
        if (!m_inCover && m_timers[T_EVAL_COVER] >= 0)
            return false;
        ResetTimer_EvalCover();
        if (CheckTakeCover(true)) {
            SetMotion(MOTION_TAKE_COVER);
            m_previousCover = nullptr;
            // CheckTakeCover has already started the walk. SetMotion clears this flag, so it is
            // set afterwards; otherwise UpdateMotionTakeCover would choose a cover again.
            m_motionStarted = true;
        } else {
            ChooseLineOfFire(true);
        }
        return false;
    }
    LookAtTarget();
    if (IsTargetInMelee(m_currentTarget) || CanStomp(true))
        return true;
    if (CanAttackMeleeFromJump(true))
        return true;
    CheckMeleePositionToAttack(false);
    return false;
}

// The stricter test for an NPC on its way. A running attack or the rocket launcher (kind 2) rules
// it out, and while the animation owns the facing the body does not look at the target, so the
// walking motions then refuse a shot.
bool CNPCComponent::CanAttackInMotion()
{
    if (m_currentTarget == nullptr || m_action == ACTION_ATTACK)
        return false;
    if (m_motion == MOTION_STAND)
        return true;
    if (m_weaponKind == 2 || m_teleporting)
        return false;
    if (m_motion == MOTION_APPROACH || m_motion == MOTION_MOVE_IN_POSITION) {
        if (CanAttackMeleeFromJump(true))
            return true;
        CAIController* ai = CAIController::Singleton;
        if (IsTargetInMelee(m_currentTarget) &&
            (ai == nullptr || ai->IsPositionSafe(m_owner, m_owner->GetPosition(), nullptr)))
            return true;
        if (CanStomp(true))
            return true;
    }
    switch (m_motion) {
    case MOTION_STRAFE:
    case MOTION_ROLL:
    case MOTION_FALL_TO_GOAL:
    case MOTION_TRANSITION:
    case MOTION_JUMP_ATTACK:
    case MOTION_STOMP_ATTACK: return false;
    case MOTION_MOVE_IN_POSITION:
        if (m_keepTargetInSight && !m_animationOwnsFacing)
            return CanHitPrimaryTarget();
        if (m_goalKind != GOAL_PATROL || m_animationOwnsFacing)
            return false;
        return CanHitPrimaryTarget();
    case MOTION_TAKE_COVER:
    case MOTION_APPROACH: return !m_animationOwnsFacing && CanHitPrimaryTarget();
    default: return true;
    }
}

// Works on the current target: the body must face it within 10 degrees (0.1745 radians) and have a
// line of fire to its chest or head. The angle counts height too, so a target far above or below
// can fall outside it.
bool CNPCComponent::CanHitPrimaryTarget()
{
    if (m_currentTarget == nullptr || m_currentTarget->IsDead() || m_owner == nullptr)
        return false;
    vector3df toTarget = m_currentTarget->GetPosition() - m_owner->GetPosition();
    toTarget.normalize();
    vector3df facing = m_owner->m_axisY;
    facing.normalize();
    // Rounding can push the product of two unit vectors slightly past 1, and acos would then give
    // NaN.
    const float dot = std::max(-1.0f, std::min(1.0f, facing.dotProduct(toTarget)));
    if (!(std::acos(dot) < 0.17453292f))
        return false;
    if (HasLineOfFireWithTargetFrom(m_currentTarget, m_owner->GetPosition(), m_pose, false)) {
        m_aimHigh = false;
        return true;
    }
    if (HasLineOfFireWithTargetFrom(m_currentTarget, m_owner->GetPosition(), m_pose, true)) {
        m_aimHigh = true;
        return true;
    }
    return false;
}

// In reach means four things at once: the awareness entry has flag 2, the heights of both bodies
// overlap, the target is near the front of the body, and it lies within the cone ahead.
bool CNPCComponent::IsTargetInMelee(CGameObject* target) const
{
    if (target == nullptr || m_owner == nullptr)
        return false;
    auto* awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE));
    const CAwarenessComponent::CTarget* entry = awareness != nullptr ? awareness->GetTarget(target) : nullptr;
    if (entry == nullptr || (entry->flags & 2u) == 0)
        return false;
    const vector3df& o = m_owner->GetPosition();
    const vector3df& t = target->GetPosition();
    if (!(t.Z + target->GetHeight() >= o.Z && t.Z <= o.Z + m_owner->GetHeight()))
        return false;
    const vector3df facing = m_owner->m_axisY;
    const float half = m_owner->GetRadius() * 0.5f;
    const vector3df front(o.X + facing.X * half, o.Y + facing.Y * half, o.Z + facing.Z * half);
    // Measured from a point half a radius in front of the owner. At scale 1 and a target radius of
    // 40 the reach is 360. Squares are compared to spare the root.
    const float reach = target->GetRadius() + m_owner->m_scale.Y * 320.0f;
    if (reach * reach < front.getDistanceFromSQ(t))
        return false;
    vector3df flat(t.X - o.X, t.Y - o.Y, 0.0f);
    flat.normalize();
    // Compared with the sine of half the cone, as the data was tuned for.
    return flat.dotProduct(facing) >= m_halfConeSine;
}

// ---------------------------------------------------------------- motions

bool CNPCComponent::SetMotion(int motion)
{
    if (m_config.m_immobile || motion == m_motion)
        return false;
    m_motion = motion;
    m_motionStarted = false;
    m_motionDone = false;
    if (motion != MOTION_STAND) {
        // Setting off takes the weapons out of the firing state. A pending roll back is dropped
        // too, unless the new motion is itself a roll.
        UpdateWeaponsState(false);
        if (motion != MOTION_ROLL)
            m_pendingRollBack = -1;
    } else if (m_actionSlot != 0) {
        // With separate slots the legs' state is switched off, so slot 0 does not go on walking
        // under a standing body.
        if (CStatesSetComponent* s = States())
            s->DisableStateSlot(0);
    }
    return true;
}

// Halts the legs at once and writes m_motion directly. Unlike SetMotion it leaves the started and
// done flags alone, so a following SetMotion to standing sees no change and does not touch them
// either.
void CNPCComponent::StopMotion()
{
    if (m_owner != nullptr)
        m_motionDestination = m_owner->GetPosition();
    m_motion = MOTION_STAND;
    if (CMotionComponent* motion = Motion())
        motion->StopMotion();
    if (m_actionSlot != 0)
        if (CStatesSetComponent* s = States())
            s->DisableStateSlot(0);
}

void CNPCComponent::SearchTarget(const vector3df& point, CZone* zone)
{
    m_goalPosition = point;
    m_goalZone = zone;
    SetAction(ACTION_NONE);
    SetMotion(MOTION_MOVE_IN_POSITION);
}

// Finds a path, starts it and picks the gait. Without a zone the owner's own is taken. If there is
// no path, a walk under way is stopped and false returned, so the caller must choose a new motion.
bool CNPCComponent::MoveTo(const vector3df& pos, CZone* zone, bool faceTarget, float rangeFactor)
{
    CMotionComponent* motion = Motion();
    if (motion == nullptr)
        return false;
    bool ok;
    if (Rec().m_hovers) {
        CZone* own = OwnerZone();
        if (own == nullptr || own->GetNavMesh() == nullptr)
            return false;
        // A hovering body is off the mesh, so its path is searched from the point below it, and
        // its height over that point is noted again for OnEvent to add.
        const vector3df start = own->GetNavMesh()->GetClosestPointOnMesh(m_owner->GetPosition());
        ok = motion->CheckMoveOnNavMesh(start, own, pos, zone != nullptr ? zone : own);
        if (ok)
            m_hoverHeight = NPCToInt(std::fabs(start.Z - m_owner->GetPosition().Z));
    } else {
        ok = motion->CheckMoveOnNavMesh(pos, zone != nullptr ? zone : OwnerZone());
    }
    if (!ok) {
        if (MotionMoving())
            StopMotion();
        return false;
    }
    m_motionDestination = pos;
    // Follows the path the check above has just stored in the motion component; another check in
    // between would replace it.
    motion->StartMoveOnNavMesh();
    const bool tactical = m_brain != nullptr && m_brain->IsTactical();
    // A patrol walks, a brain that is not tactical runs, a tactical one runs to cover or, when it
    // is to face its target, picks a gait by direction. rangeFactor matters to the last case
    // alone.
    if (m_goalKind == GOAL_PATROL)
        SetMotionStatePatrol();
    else if (!tactical)
        SetMovementState(false);
    else if (!faceTarget)
        SetBestMotionStateCover();
    else
        FindAndSetBestMotionState(rangeFactor);
    return true;
}

// Makes the legs run forward. A model with neither a run nor a near walk is moved by the record's
// speed instead, and without such a speed the answer is false.
bool CNPCComponent::SetMovementState(bool)
{
    CMotionComponent* motion = Motion();
    const int state = m_states.run >= 0 ? m_states.run : m_states.nearForward;
    if (state < 0) {
        if (Rec().m_moveSpeed != 0 && motion != nullptr) {
            motion->SetSpeed(static_cast<float>(Rec().m_moveSpeed));
            return true;
        }
        return false;
    }
    if (GetCurrentMotionState() != state)
        SetMotionState(state);
    // The motion component is told of the forward run at every call, also while the run plays
    // on: its direction code is the forward one already then, and the telling only turns the
    // body along the path's current leg once more, as the walk turned it at the leg's start (the
    // run's animation owns the facing, so nothing else turns it meanwhile).
    if (motion != nullptr) {
        motion->NotifiedAnimationChanged(DIR_FORWARD);
        motion->AssertMotionEnabled(DIR_FORWARD);
    }
    m_animationOwnsFacing = true;
    return true;
}

// A patrolling NPC leaves m_animationOwnsFacing false, which is what allows it to open fire on its
// round.
void CNPCComponent::SetMotionStatePatrol()
{
    SetAction(ACTION_PATROL);
    SetMotionState(m_states.patrol);
    if (CMotionComponent* motion = Motion()) {
        motion->NotifiedAnimationChanged(DIR_FORWARD);
        motion->AssertMotionEnabled(DIR_FORWARD);
    }
    m_animationOwnsFacing = false;
}

// Runs without regard for the target, in one of two paces: the normal cover run within
// m_coverDistance of the target, the fast one beyond it or without a target. A run already playing
// is not started again.
void CNPCComponent::SetBestMotionStateCover()
{
    SetAction(ACTION_NONE);
    const float near = Rec().m_coverDistance;
    const bool close = m_currentTarget != nullptr &&
                       m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition()) <= near * near;
    const int state = close ? m_states.runCover : m_states.runCoverFast;
    if (state >= 0 && GetCurrentMotionState() == state) {
        if (m_action == ACTION_NONE && m_actionSlot != 0)
            if (CStatesSetComponent* s = States())
                s->DisableStateSlot(1);
    } else {
        SetMotionState(state);
    }
    if (CMotionComponent* motion = Motion()) {
        motion->NotifiedAnimationChanged(DIR_FORWARD);
        motion->AssertMotionEnabled(DIR_FORWARD);
    }
    m_animationOwnsFacing = true;
}

// Picks the gait that fits the angle between the path and the line to the target, so that the NPC
// can keep facing it. Called at each update of a walk, it changes the state only when another one
// is wanted.
void CNPCComponent::FindAndSetBestMotionState(float rangeFactor)
{
    if (m_currentTarget == nullptr)
        return;
    m_animationOwnsFacing = false;
    // A roll plays to its end; changing the gait would cut it short.
    if (m_states.rollForward >= 0 && GetCurrentMotionState() == m_states.rollForward) {
        m_animationOwnsFacing = true;
        return;
    }
    CMotionComponent* motion = Motion();
    if (motion == nullptr)
        return;  // no legs to choose a gait for
    const CComponentNPC& rec = Rec();
    const vector3df& o = m_owner->GetPosition();
    vector3df v = m_currentTarget->GetPosition() - o;
    v.normalize();
    const vector3df m = motion->GetDirection();
    m_directionCode = 0;
    const float r = motion->GetRemainingDistanceToNextPoint();
    const float d2 = o.getDistanceFromSQ(m_currentTarget->GetPosition());
    int state = -1;
    // A forward roll over the last stretch of the path, one NPC per 500 ms in the level.
    const float roll = m_rollForwardDistance;
    // With a roll distance of 400 the roll may start while 400 to 600 units are left on the leg,
    // so that it ends near the goal and not past it. The leg must be the last, or the whole
    // remaining path as short.
    if (m_states.rollForward >= 0 && m_action != ACTION_ATTACK && m_motion != MOTION_JUMP_ATTACK &&
        m_motion != MOTION_STOMP_ATTACK && s_globalRollTimer < 0 && roll < r && r < roll + 200.0f &&
        (motion->IsNextLastPoint() || motion->GetRemainingPathLength() < roll + 200.0f) &&
        (motion->GetFlags() & CMotionComponent::FLAG_FORWARD) != 0) {
        SetAction(ACTION_NONE);
        m_directionCode = DIR_FORWARD;
        m_animationOwnsFacing = true;
        s_globalRollTimer = 500;
        if (GetCurrentMotionState() != m_states.rollForward) {
            SetMotionState(m_states.rollForward);
            motion->NotifiedAnimationChanged(m_directionCode);
        }
        return;
    }
    // The factor shrinks the distance: with 2000 in the record, a run to cover (0.4) stops facing
    // the target beyond 800.
    const float farDistance = rangeFactor * rec.m_runWithoutFacingDistance;
    if (farDistance * farDistance < d2 && m_action != ACTION_ATTACK && m_motion != MOTION_JUMP_ATTACK &&
        m_motion != MOTION_STOMP_ATTACK) {
        // Far from the target: run without facing it.
        SetBestMotionStateCover();
        m_animationOwnsFacing = true;
        return;
    }
    const float dot = v.dotProduct(m);
    // The sign tells the side. With the target along +Y and the path along +X it is -1, which is a
    // strafe to the right. Forward and backward take 67.5 degrees on either side of their axis,
    // leaving 45 degrees for each strafe.
    const float side = v.X * m.Y - m.X * v.Y;
    const bool near = rec.m_nearDistance * rec.m_nearDistance > d2;
    if (dot > cos_67) {
        const int a = m_states.nearForward >= 0 ? m_states.nearForward : m_states.run;
        const int b = m_states.run >= 0 ? m_states.run : m_states.nearForward;
        // Each pair falls back on the other state, so a model with just one of them still moves.
        // Near the target the walking state is preferred, farther off the run.
        state = near ? a : b;
        m_directionCode = DIR_FORWARD;
    } else if (dot < -cos_67) {
        const int a = m_states.nearBackward >= 0 ? m_states.nearBackward : m_states.runBack;
        const int b = m_states.runBack >= 0 ? m_states.runBack : m_states.nearBackward;
        state = near ? a : b;
        m_directionCode = DIR_BACKWARD;
    } else if (side < 0.0f) {
        const int fast = m_states.strafeRightFast >= 0 ? m_states.strafeRightFast : m_states.strafeRight;
        // The fast strafe is used with 200 units or more left on the leg; a shorter one would end
        // before it is under way.
        state = MotionMoving() && r >= 200.0f ? fast : m_states.strafeRight;
        m_directionCode = DIR_RIGHT;
    } else if (side > 0.0f) {
        const int fast = m_states.strafeLeftFast >= 0 ? m_states.strafeLeftFast : m_states.strafeLeft;
        state = MotionMoving() && r >= 200.0f ? fast : m_states.strafeLeft;
        m_directionCode = DIR_LEFT;
    }
    if (state >= 0 && GetCurrentMotionState() != state) {
        SetMotionState(state);
        motion->NotifiedAnimationChanged(m_directionCode);
    }
    motion->AssertMotionEnabled(m_directionCode);
    const int slot = GetCurrentActionState();
    // An attack or reload on the action slot plays on; an empty slot or an idle one gets the
    // attack idle.
    if (slot == -1 || slot == GetStateAttackIdleRange())
        SetActionState(GetStateAttackIdleRange());
    if (NeedsRotation())
        m_torsoRequested = true;
}

// Tells whether a goal may take the legs over now. Rolls, falls, transitions and the jumping
// attacks have to finish, and a standing NPC waits for its pause between movements to run out.
bool CNPCComponent::CanChangeDestinationInMotion() const
{
    if (m_states.rollForward >= 0 && GetCurrentMotionState() == m_states.rollForward)
        return false;
    switch (m_motion) {
    case MOTION_STAND: return m_timers[T_MOTION] < 0;
    case MOTION_ROLL:
    case MOTION_MOVE_IN_POSITION:
    case MOTION_FALL_TO_GOAL:
    case MOTION_TRANSITION:
    case MOTION_JUMP_ATTACK:
    case MOTION_STOMP_ATTACK: return false;
    default: return true;
    }
}

// Tries to set off for the stored goal. Where it cannot yet (busy legs, crouched, in an attack) it
// returns with the goal kept, so calling it again later picks the goal up.
void CNPCComponent::TryToAchiveGoal()
{
    if (m_owner == nullptr || m_owner->IsDead()) {
        m_goalKind = GOAL_NONE;
        return;
    }
    switch (m_goalKind) {
    case GOAL_RUN:
        if (!CanChangeDestinationInMotion())
            return;
        if (IsCrouched()) {
            GetUp();
            return;
        }
        if (m_action == ACTION_ATTACK || m_motion == MOTION_JUMP_ATTACK || m_motion == MOTION_STOMP_ATTACK)
            return;
        break;
    case GOAL_MACHINE_GUN:
        if (m_action == ACTION_MACHINE_GUN)
            return;
        // fall through
    case GOAL_PATROL:
        if (!CanChangeDestinationInMotion())
            return;
        if (IsCrouched()) {
            GetUp();
            return;
        }
        break;
    default: return;
    }
    // A walk to a gun heads for its seat again: a fight on the way (a search, a line of fire, a
    // jump at the target) moves the goal elsewhere.
    if (m_goalKind == GOAL_MACHINE_GUN && !AimGoalAtMachineGunSeat()) {
        m_goalKind = GOAL_NONE;
        return;
    }
    SetAction(ACTION_NONE);
    SetActionState(m_states.idle);
    // On the way to a goal the NPC runs ahead without facing its target; ChooseLineOfFire is what
    // turns this on for tactical ones.
    m_keepTargetInSight = false;
    SetMotion(MOTION_MOVE_IN_POSITION);
}

// Starts the transition alone. The pose changes when the animation has ended, in
// UpdateMotionTransition, so until then IsCrouched still answers for the old pose.
void CNPCComponent::GetUp()
{
    m_transitionState = m_states.getUp;
    SetMotion(MOTION_TRANSITION);
}

void CNPCComponent::GetDown()
{
    m_transitionState = m_states.getDown;
    SetMotion(MOTION_TRANSITION);
}

// Runs the current motion, then, if it has ended, looks for the next one. Standing counts as ended
// at each update, so UpdateMotionEnd is where a standing NPC gets its ideas to move.
void CNPCComponent::UpdateMotion(int ms)
{
    // A fixed NPC has no motions to run; it turns towards its target and asks for the torso.
    if (m_config.m_immobile) {
        LookAtTarget();
        if (NeedsRotation() && !IsCrouched())
            m_torsoRequested = true;
        return;
    }
    switch (m_motion) {
    case MOTION_STAND:
        if (!m_motionStarted) {
            m_motionStarted = true;
            StopMotion();
        }
        if (NeedsRotation() && !IsCrouched())
            m_torsoRequested = true;
        m_motionDone = true;
        break;
    case MOTION_TAKE_COVER: UpdateMotionTakeCover(); break;
    case MOTION_ROLL: UpdateMotionRoll(); break;
    case MOTION_MOVE_IN_POSITION: UpdateMotionMoveInPosition(); break;
    case MOTION_FALL_TO_GOAL: UpdateMotionFalling(ms); break;
    case MOTION_TRANSITION: UpdateMotionTransition(); break;
    case MOTION_FLY_SPAWN: UpdateMotionFlySpawn(); break;
    case MOTION_JUMP_ATTACK: UpdateMotionJumpAttack(); break;
    case MOTION_STOMP_ATTACK: UpdateMotionStompAttack(); break;
    case MOTION_SCRIPTED: break;
    case MOTION_STRAFE: UpdateMotionStrafe(); break;
    case MOTION_APPROACH: UpdateMotionApproachTarget(); break;
    default:
        // The unused motion values (1, 2, 12) end at once.
        SetMotion(MOTION_STAND);
        m_motionDone = true;
        break;
    }
    // False means that a new motion has just begun, and the rest of this update is left to it.
    if (m_motionDone && !UpdateMotionEnd())
        return;
    UpdateKamikazeApproach(ms);
}

void CNPCComponent::UpdateKamikazeApproach(int ms)
{
    if (m_brain == nullptr || !m_brain->HasKamikaze())
        return;
    // Wherever its run has got to, a kamikaze in reach of its target blows up.
    if (IsTargetInMelee(m_currentTarget)) {
        Detonate();
        return;
    }
    // A hovering one sinks towards the target's chest as it comes.
    const int speed = Rec().m_moveSpeed;
    if (m_currentTarget == nullptr || speed <= 0)
        return;
    const float lowest = 0.8f * m_currentTarget->GetHeight();
    const float height = static_cast<float>(m_hoverHeight);
    if (height <= lowest)
        return;
    const float step = static_cast<float>(NPCToInt(static_cast<float>(speed) * static_cast<float>(ms))) * 0.001f;
    // At speed 300 and 33 ms the step is 9.9, so a height of 200 becomes 190 after dropping the
    // fraction. It stops at 0.8 of the target's height.
    m_hoverHeight = NPCToInt(std::max(lowest, height - step));
}

// Decides what follows a finished motion: first whether to leave the cover, then whether to change
// place while fighting. Returns false when it has started something that must not be disturbed.
bool CNPCComponent::UpdateMotionEnd()
{
    const int r = random(100);
    bool coverCase = false;
    if (m_inCover && m_timers[T_EVAL_COVER] < 0 && m_action != ACTION_ATTACK && m_motion != MOTION_JUMP_ATTACK &&
        m_motion != MOTION_STOMP_ATTACK) {
        coverCase = true;
        ResetTimer_EvalCover();
        // The cover is kept while its time lasts and its place is still hidden from the threats. A
        // crouched NPC stays in any case, since it would have to stand up first.
        if (!(m_timers[T_IN_COVER] >= 0 && m_reservedCover != nullptr &&
              CheckPositionIsSafe(m_reservedCover->m_position, 1))) {
            if (!IsCrouched()) {
                CCoverPoint* cover = m_reservedCover;
                if (!CheckJumpOverCover())
                    SetMotion(MOTION_TAKE_COVER);
                // Remembered from the local copy, so that the search for the next cover does not
                // choose the one just given up.
                m_previousCover = cover;
                LeaveCurrentCover();
            }
        }
    }
    // Not in the cover case, where a run to another cover or a jump may have been set just above
    // and would be replaced.
    if (!coverCase && m_motion != MOTION_STAND)
        SetMotion(MOTION_STAND);
    if (m_currentTarget != nullptr && m_timers[T_REPOSITION_IN_CLOSE] < 0) {
        ResetTimer_RepositionInClose();
        if (m_goalKind == GOAL_DEFEND && CheckTakeCover(false)) {
            SetMotion(MOTION_TAKE_COVER);
            m_previousCover = nullptr;
            m_motionStarted = true;
            return false;
        }
        const bool busy = m_action == ACTION_ATTACK || m_motion == MOTION_JUMP_ATTACK || m_motion == MOTION_STOMP_ATTACK;
        if (m_brain != nullptr && m_brain->HasRangeAttack() && (m_brain->IsTactical() || !busy)) {
            if (m_brain->UseTeleport() && TryToTeleport())
                return false;
            const float range = GetPreferredRange();
            if (m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition()) <= range * range) {
                if (!busy && m_timers[T_ROLL] < 0) {
                    ResetTimer_MotionRollLeftRight();
                    if (r < Rec().m_rollChance && TrySideRolls(r > 49))
                        return false;
                }
                if (r < Rec().m_lineOfFireChance)
                    ChooseLineOfFire(true);
            }
        }
    }
    return true;
}

// Ends the walk facing the target. With a single slot the run would go on playing on the spot, so
// the attack idle is put in its place.
void CNPCComponent::EndMoveInPosition()
{
    SetMotion(MOTION_STAND);
    m_motionDone = true;
    LookAtTarget();
    if (m_actionSlot == 0) {
        SetAction(ACTION_ATTACK_IDLE);
        SetActionState(GetStateAttackIdleRange());
    }
}

// Walks to m_goalPosition. The first update starts the path, the following ones watch it, and once
// the legs have stopped the kind of goal decides: go on to the next waypoint, man the gun, or end.
void CNPCComponent::UpdateMotionMoveInPosition()
{
    CMotionComponent* motion = Motion();
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (!MoveTo(m_goalPosition, m_goalZone, m_keepTargetInSight, 1.0f)) {
            if (m_goalKind == GOAL_RUN)
                m_goalKind = GOAL_NONE;
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        if (m_currentTarget != nullptr)
            m_targetSnapshot = m_currentTarget->GetPosition();
        ResetTimer_MoveInPosition();
    }
    if (MotionMoving()) {
        UpdateMoveInPositionWhileMoving();
        return;
    }
    (void)motion;
    // A run that sets off again takes a new snapshot of its target; a patrol's next leg does not.
    auto restart = [this](const vector3df& pos, CZone* zone, bool snapshot) {
        if (!MoveTo(pos, zone, m_keepTargetInSight, 1.0f))
            return false;
        if (snapshot && m_currentTarget != nullptr)
            m_targetSnapshot = m_currentTarget->GetPosition();
        ResetTimer_MoveInPosition();
        return true;
    };
    if (m_goalKind == GOAL_RUN && m_goalWaypoint != nullptr) {
        const vector3df& o = m_owner->GetPosition();
        // The legs have stopped more than 200 units short of the goal (the square is 40000), so
        // the path is started once more before the goal is given up.
        if (o.getDistanceFromSQ(m_goalPosition) > 40000.0f) {
            if (restart(m_goalPosition, m_goalZone, true))
                return;
            m_goalKind = GOAL_NONE;
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        if (m_followChain && m_goalWaypoint->m_next != nullptr) {
            m_goalWaypoint = m_goalWaypoint->m_next;
            m_goalPosition = vector3df(m_goalWaypoint->m_position[0], m_goalWaypoint->m_position[1],
                                       m_goalWaypoint->m_position[2]);
            m_goalZone = m_goalWaypoint->m_zone;
            // The next leg, once started, runs on: ending the motion here (motion 0 stops the
            // legs at its first update) would halt the soldier at every waypoint of its chain
            // until the brain sent it on again. A patrol's next leg runs on the same way.
            if (restart(m_goalPosition, m_goalZone, true))
                return;
            m_goalKind = GOAL_NONE;
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        m_goalKind = GOAL_NONE;
    } else if (m_goalKind == GOAL_RUN) {
        m_goalKind = GOAL_NONE;
    } else if (m_goalKind == GOAL_MACHINE_GUN && m_machineGun != nullptr) {
        // Close to the seat the NPC is put on it exactly, turned to the gun and sent into the
        // entering transition. If it is not there, the walk just ends and the goal remains, to be
        // taken up again.
        if (StandsOn(m_goalPosition) && m_machineGun->IsEnabled()) {
            m_owner->SetPosition(m_goalPosition);
            LookAt(m_machineGun->GetPosition());
            m_transitionState = m_states.enterGun;
            SetAction(ACTION_NONE);
            SetMotion(MOTION_TRANSITION);
            return;
        }
    } else if (m_goalKind == GOAL_PATROL) {
        if (m_goalWaypoint != nullptr && m_goalWaypoint->m_next != nullptr) {
            // A patrol follows its chain without asking m_followChain; a chain that leads back to
            // its start is walked round and round.
            m_goalWaypoint = m_goalWaypoint->m_next;
            m_goalPosition = vector3df(m_goalWaypoint->m_position[0], m_goalWaypoint->m_position[1],
                                       m_goalWaypoint->m_position[2]);
            m_goalZone = m_goalWaypoint->m_zone;
            if (!restart(m_goalPosition, m_goalZone, false)) {
                SetMotion(MOTION_STAND);
                m_motionDone = true;
            }
            return;
        }
        m_goalKind = GOAL_NONE;
    }
    EndMoveInPosition();
}

// What can change a walk under way: the gait, a blow already in reach, a melee place that has
// moved, or the search for a firing spot.
void CNPCComponent::UpdateMoveInPositionWhileMoving()
{
    CAIController* ai = CAIController::Singleton;
    if (m_keepTargetInSight) {
        // After a while a run that kept facing its target gives that up and makes for its goal.
        if (m_keepInSightTimer < 0 && m_goalKind == GOAL_RUN) {
            m_keepTargetInSight = false;
            SetBestMotionStateCover();
        }
        FindAndSetBestMotionState(1.0f);
    } else if (m_goalKind == GOAL_REACH_MELEE && IsTargetInMelee(m_currentTarget) &&
               (ai == nullptr || ai->IsPositionSafe(m_owner, m_owner->GetPosition(), nullptr))) {
        // Close enough on the way: the NPC stops here rather than at the melee position (with no
        // AI controller, no level runs its enemies and no spot counts as unsafe). Stopped, it
        // skips the checks below, which would send it on again at once.
        EndMoveInPosition();
        return;
    }
    if (m_timers[T_CHECK_MELEE] < 0) {
        ResetTimer_CheckMeleePostion();
        if (m_goalKind == GOAL_REACH_MELEE && m_currentTarget != nullptr && FollowMeleeGoal())
            return;
    }
    if (m_timers[T_MOVE_IN_POSITION] < 0) {
        ResetTimer_MoveInPosition();
        if (m_brain != nullptr && m_brain->HasRangeAttack() && m_goalKind != GOAL_MACHINE_GUN) {
            ChooseLineOfFire(true);
            // The motion stays the same, so SetMotion would not restart it. Clearing the flag
            // makes the next update start the path to whatever the goal is then.
            m_motionStarted = false;
        }
    }
}

// Keeps a melee approach on a target that moves. A change below 10 units on each axis is ignored,
// which saves a new path. True tells the caller to leave the rest of this update.
bool CNPCComponent::FollowMeleeGoal()
{
    auto farFrom = [](const vector3df& a, const vector3df& b) {
        return std::fabs(a.X - b.X) >= 10.0f || std::fabs(a.Y - b.Y) >= 10.0f || std::fabs(a.Z - b.Z) >= 10.0f;
    };
    if (m_brain != nullptr && m_brain->HasKamikaze()) {
        // A kamikaze chases its moving target itself.
        if (!farFrom(m_goalPosition, m_currentTarget->GetPosition()))
            return false;
        m_goalPosition = m_currentTarget->GetPosition();
        m_goalZone = m_currentTarget->GetZone();
        m_keepTargetInSight = false;
        if (!MoveTo(m_goalPosition, m_goalZone, false, 1.0f))
            return false;
        m_motionStarted = true;
        return true;
    }
    CheckMeleePosition();
    if (m_meleePosition < 0)
        return false;
    const vector3df place = MeleePositionOf(m_meleePosition);
    if (!farFrom(place, m_goalPosition))
        return false;
    m_goalPosition = place;
    m_goalZone = m_currentTarget->GetZone();
    // When the new place cannot be reached, the approach ends and the place is freed for others;
    // the goal is dropped so that the NPC does not try again at once.
    if (MoveTo(m_goalPosition, m_goalZone, m_keepTargetInSight, 1.0f))
        return false;
    SetMotion(MOTION_STAND);
    m_motionDone = true;
    ReleaseMeleePosition(true);
    m_goalKind = GOAL_NONE;
    return true;
}

// Drops straight to the goal, without the mesh, and gains speed on the way: at an acceleration of
// 1000, 33 ms add 33 units per second. On landing it rolls if the model has a land state.
void CNPCComponent::UpdateMotionFalling(int ms)
{
    CMotionComponent* motion = Motion();
    if (!m_motionStarted) {
        m_motionStarted = true;
        SetAction(ACTION_NONE);
        SetActionState(GetStateAttackIdleRange());
        SetMotionState(m_states.fall);
        if (motion != nullptr) {
            motion->StartFreeMove(m_goalPosition);
            motion->SetSpeed(m_fallSpeed);
        }
    }
    if (motion != nullptr)
        motion->SetSpeed(motion->GetSpeed() + static_cast<float>(ms) * Rec().m_fallAcceleration * 0.001f);
    if (MotionMoving())
        return;
    if (m_goalKind == GOAL_FALL)
        m_goalKind = GOAL_NONE;
    // The pause between movements is made due, so a goal given during the fall can be taken up
    // right after landing.
    m_timers[T_MOTION] = -1;
    // The landing plays as a forward roll; without a land state the NPC lands standing.
    m_rollState = m_states.land;
    if (m_rollState >= 0) {
        m_pendingRollBack = -1;
        m_directionCode = DIR_FORWARD;
        SetMotion(MOTION_ROLL);
        return;
    }
    SetMotion(MOTION_STAND);
    m_motionDone = true;
}

// Plays one state on slot 0 and, when the states set has left it, does what that transition was
// for: change the pose, man the gun or begin or end the stomp. A negative state ends the motion at
// once without any of it.
void CNPCComponent::UpdateMotionTransition()
{
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (m_transitionState < 0) {
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_transitionState, 2);
    }
    if (States() != nullptr && GetCurrentMotionState() == m_transitionState)
        return;
    // Leaves the motion standing, so the SetMotion to the stomp below counts as a change and
    // clears the done flag set here.
    StopMotion();
    m_motionDone = true;
    if (m_transitionState == m_states.getDown) {
        m_pose = POSE_CROUCHED;
        SetAction(ACTION_ATTACK_IDLE);
        SetActionState(m_states.crouchIdle);
    } else if (m_transitionState == m_states.getUp || m_transitionState == m_states.exitGun) {
        m_pose = POSE_STANDING;
        SetAction(ACTION_ATTACK_IDLE);
        SetActionState(GetStateAttackIdleRange());
    } else if (m_transitionState == m_states.enterGun && m_transitionState >= 0) {
        UseMachineGun(true);
    } else if (m_transitionState == m_states.flyStartStomp && m_transitionState >= 0) {
        SetAction(ACTION_NONE);
        SetMotion(MOTION_STOMP_ATTACK);
    } else if (m_transitionState == m_states.flyEndStomp && m_transitionState >= 0) {
        SetAction(ACTION_ATTACK_IDLE);
        SetActionState(GetStateAttackIdleRange());
        ResetTimer_StompAttack();
    }
}

// Flies in two straight legs, each at its own speed, then plays the end of the flight as a
// transition. The second leg's flag is cleared when it starts, so the next halt ends the flight.
void CNPCComponent::UpdateMotionFlySpawn()
{
    CMotionComponent* motion = Motion();
    if (!m_motionStarted) {
        m_motionStarted = true;
        LookAt(m_goalPosition);
        if (motion != nullptr) {
            motion->StartFreeMove(m_goalPosition);
            motion->SetSpeed(m_flySpeed1);
        }
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_states.fly, 2);
    }
    if (MotionMoving())
        return;
    if (m_flySecondLeg && motion != nullptr) {
        LookAt(m_flySecondPosition);
        motion->StartFreeMove(m_flySecondPosition);
        motion->SetSpeed(m_flySpeed2);
        SetAction(ACTION_NONE);
        PlayOnSlot(0, m_states.fly, 2);
        m_flySecondLeg = false;
        return;
    }
    StopMotion();
    SetAction(ACTION_ATTACK_IDLE);
    m_motionDone = true;
    m_transitionState = m_states.flyEnd;
    // StopMotion left motion 0 without the rest of SetMotion; the transition starts afresh.
    SetMotion(MOTION_TRANSITION);
}

// Moves the NPC to another place if it is free to go. One already walking merely changes how it
// faces, one in an attack stays, and a melee NPC has its next run made due. The order tried is
// teleport, side roll, then a new firing spot.
void CNPCComponent::NeedReposition()
{
    if (m_goalKind == GOAL_REACH_MELEE)
        return;
    if (m_motion == MOTION_MOVE_IN_POSITION) {
        SetKeepTargetInSight(m_brain != nullptr && m_brain->IsTactical());
        return;
    }
    if (m_motion != MOTION_STAND || m_action == ACTION_ATTACK)
        return;
    if (m_brain == nullptr || !m_brain->HasRangeAttack()) {
        m_timers[T_RUN_IN_MELEE] = -1;
        return;
    }
    // A teleporter that is hurt vanishes to another firing point rather than walk there.
    if (m_brain->UseTeleport() && TryToTeleport())
        return;
    // Soon after stopping, while 800 ms or more of the pause remain, a brain that is not tactical
    // stays put.
    if (!m_brain->IsTactical() && m_timers[T_MOTION] >= 800)
        return;
    if (random(100) > Rec().m_repositionChance)
        return;
    if (m_timers[T_ROLL] < 0) {
        ResetTimer_MotionRollLeftRight();
        if (random(100) < Rec().m_rollChance && TrySideRolls(random(100) > 49))
            return;
    }
    ChooseLineOfFire(true);
}

// ---------------------------------------------------------------- cover

bool CNPCComponent::HasLineOfFireWithTargetFrom(CGameObject* target, const vector3df& from, int mode, bool high)
{
    if (target == nullptr || m_owner == nullptr)
        return false;
    const float height = GetLocalHeight();
    const vector3df eye(from.X, from.Y, from.Z + (mode == 1 ? height * 0.6f : height));
    const vector3df up = target->m_team == 1 ? vector3df(0.0f, 0.0f, 1.0f) : target->m_axisZ;
    const vector3df aim = target->GetPosition() + up * (target->GetHeight() * (high ? 1.0f : 0.6f));
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr) {
        // The target's own body must not stop the ray aimed into it.
        IComponent* body = target->GetComponent(CCollisionComponent::TYPE);
        const bool bodyEnabled = body != nullptr && body->IsEnabled();
        if (body != nullptr)
            body->Enable(false);
        vector3df hit;
        vantry::core::triangle3df triangle;
        // A wall counts when it is hit before the aim point; one behind the target does not block.
        const bool blocked = level->RayCollision(eye, aim - eye, hit, triangle, nullptr) &&
                             eye.getDistanceFromSQ(hit) < eye.getDistanceFromSQ(aim);
        // Put back to what it was rather than simply enabled, so a body that was off before stays
        // off.
        if (body != nullptr)
            body->Enable(bodyEnabled);
        if (blocked)
            return false;
    }
    // A team-mate in the way would take the shot. The target itself is not one of them even when
    // it shares the owner's team (a target is normally chosen from the other teams): the aim
    // point lies on its body, so its own capsule would always block the shot aimed at it.
    bool clear = true;
    if (CAIController* ai = CAIController::Singleton) {
        Capsule ray;
        ray.a = eye;
        ray.b = aim;
        ai->ForEachEnemy([&](CGameObject* other) {
            if (!clear || other == m_owner || other == target || other->m_team != m_owner->m_team)
                return;
            Capsule body;
            body.a = other->GetPosition();
            body.b = body.a + other->m_axisZ * (other->GetHeight() - other->GetRadius());
            body.radius = other->GetRadius();
            if (ray.TestCapsuleIntersection(body))
                clear = false;
        });
    }
    return clear;
}

// A place is safe when, for each target entry with flag 1, something solid lies between that
// target's head and the eye of a body there. One clear view makes it unsafe. With no awareness or
// no such entries it counts as safe.
bool CNPCComponent::CheckPositionIsSafe(const vector3df& pos, int mode)
{
    if (m_owner == nullptr)
        return true;
    const float height = GetLocalHeight();
    const vector3df eye(pos.X, pos.Y, pos.Z + (mode == 1 ? height * 0.6f : height));
    auto* awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE));
    if (awareness == nullptr)
        return true;
    CLevel* level = CLevel::GetLevel();
    for (const CAwarenessComponent::CTarget& entry : awareness->GetTargets()) {
        if ((entry.flags & 1u) == 0 || entry.object == nullptr)
            continue;
        const vector3df head = entry.object->GetPosition() + entry.object->m_axisZ * entry.object->GetHeight();
        vector3df hit;
        vantry::core::triangle3df triangle;
        if (level == nullptr || !level->RayCollision(head, eye - head, hit, triangle, nullptr) ||
            head.getDistanceFromSQ(hit) > head.getDistanceFromSQ(eye))
            return false;
    }
    return true;
}

// Gives back the former cover before taking the new one, so the NPC does not hold two. The mark
// keeps other NPCs' ChooseCover away from it.
void CNPCComponent::ReserveCover(CCoverPoint* cover)
{
    LeaveCurrentCover();
    m_reservedCover = cover;
    if (cover != nullptr)
        cover->m_reserver = m_owner;
}

// Gives the cover back to others, except one of the covers being defended, which keeps its mark
// for the whole defence. Callers that need the cover afterwards must copy the pointer first.
void CNPCComponent::LeaveCurrentCover()
{
    if (m_reservedCover != nullptr) {
        const bool defended = m_goalKind == GOAL_DEFEND &&
                              std::find(m_defendedCovers.begin(), m_defendedCovers.end(), m_reservedCover) !=
                                  m_defendedCovers.end();
        if (!defended)
            m_reservedCover->m_reserver = nullptr;
        m_reservedCover = nullptr;
    }
    m_inCover = false;
    ResetTimer_InCover();
    ResetTimer_InCoverMin();
}

// Marks the covers that belong to the defended object as this NPC's own; ChooseCover then looks at
// nothing else. Covers already held by another are listed but left to him. The object must not be
// null.
void CNPCComponent::Defend(CGameObject* defended)
{
    m_goalKind = GOAL_DEFEND;
    LeaveCurrentCover();
    // A new defence replaces the covers the last one marked.
    ReleaseDefendedCovers();
    CZone* zone = defended->GetZone();
    std::vector<CCoverPoint*>* list = s_coverSource != nullptr ? s_coverSource(zone)
                                      : zone != nullptr       ? &zone->GetCoverObjects()
                                                              : nullptr;
    if (list == nullptr)
        return;
    for (CCoverPoint* c : *list) {
        if (c->m_owner != defended || !c->m_enabled || !c->m_valid)
            continue;
        m_defendedCovers.push_back(c);
        if (c->m_reserver == nullptr)
            c->m_reserver = m_owner;
    }
}

// Clears just the marks that are still this NPC's; the list may hold covers another one had
// reserved before.
void CNPCComponent::ReleaseDefendedCovers()
{
    for (CCoverPoint* c : m_defendedCovers)
        if (c->m_reserver == m_owner)
            c->m_reserver = nullptr;
    m_defendedCovers.clear();
}

// Looks for a hidden cover that brings the NPC nearer to its target. If there is none, the nearest
// hidden one will do, unless advanceOnly is set. A defender ignores advanceOnly and takes its
// candidates from the covers marked for it.
bool CNPCComponent::ChooseCover(bool advanceOnly, CZone* zone)
{
    if (m_currentTarget == nullptr || m_owner == nullptr)
        return false;
    const bool defend = m_goalKind == GOAL_DEFEND;
    if (defend)
        advanceOnly = false;
    CZone* listZone = zone != nullptr ? zone : OwnerZone();
    // The zone's own cover points, unless a source was set (tests, tools).
    std::vector<CCoverPoint*>* list = s_coverSource != nullptr ? s_coverSource(listZone)
                                      : listZone != nullptr   ? &listZone->GetCoverObjects()
                                                              : nullptr;
    if (list == nullptr)
        return false;
    const vector3df& o = m_owner->GetPosition();
    const vector3df& t = m_currentTarget->GetPosition();
    // Sorted by the distance from the owner, so the first cover that passes is the nearest. This
    // reorders the zone's own list, not a copy, so nothing may rely on its order.
    std::stable_sort(list->begin(), list->end(), [&o](const CCoverPoint* a, const CCoverPoint* b) {
        return o.getDistanceFromSQ(a->m_position) < o.getDistanceFromSQ(b->m_position);
    });
    const float d2 = o.getDistanceFromSQ(t);
    CCoverPoint* fallback = nullptr;
    float fallbackD2 = 0.0f;
    CCoverPoint* taken = nullptr;
    for (CCoverPoint* c : *list) {
        if (!c->m_enabled || !c->m_valid)
            continue;
        if (defend ? c->m_reserver != m_owner : c->m_reserver != nullptr)
            continue;
        if (c == m_previousCover)
            continue;
        if (std::fabs(c->m_position.X - o.X) <= 1e-6f && std::fabs(c->m_position.Y - o.Y) <= 1e-6f)
            continue;
        if (std::fabs(o.Z - t.Z) > 600.0f)
            continue;
        // -1 means not tested yet. The test casts a ray per threat, so its answer is kept for the
        // second use below.
        int safe = -1;
        if (!advanceOnly && fallback == nullptr) {
            safe = CheckPositionIsSafe(c->m_position, 1) ? 1 : 0;
            if (safe == 1) {
                fallback = c;
                fallbackD2 = o.getDistanceFromSQ(c->m_position);
            }
        }
        if (c->m_position.getDistanceFromSQ(t) < d2) {
            // The distance of the owner from the segment cover -> target.
            const vector3df ab = t - c->m_position;
            const float len2 = ab.dotProduct(ab);
            float u = len2 > 0.0f ? (o - c->m_position).dotProduct(ab) / len2 : 0.0f;
            u = std::min(1.0f, std::max(0.0f, u));
            const vector3df closest = c->m_position + ab * u;
            // The line from the cover to the target must pass at least 500 units from the owner
            // (the square is 250000), which leaves out covers that lie almost on its own line to
            // the target.
            if (o.getDistanceFromSQ(closest) >= 250000.0f) {
                if (safe < 0)
                    safe = CheckPositionIsSafe(c->m_position, 1) ? 1 : 0;
                if (safe == 1) {
                    taken = c;
                    break;
                }
            }
        }
    }
    if (taken == nullptr) {
        if (advanceOnly || fallback == nullptr)
            return false;
        // The fallback is worth the way if its squared distance is under half the target's. With
        // the target 1000 away, that is a cover within about 707. A defender takes it even when it
        // is farther.
        if (d2 * 0.5f > fallbackD2) {
            taken = fallback;
        } else if (defend) {
            m_reservedCover = fallback;
            return true;
        } else {
            return false;
        }
    }
    // A defender's covers already bear its mark, so the pointer is all there is to set.
    if (defend)
        m_reservedCover = taken;
    else
        ReserveCover(taken);
    return true;
}

// Looks around the target for a place on the mesh to shoot from, and sets off for the first that
// passes. The directions are tried in random order, so NPCs with the same target spread out.
// Nothing is given up, the cover included, until a place has been found.
bool CNPCComponent::ChooseLineOfFire(bool)
{
    if (m_currentTarget == nullptr || m_owner == nullptr || m_config.m_immobile || IsCrouched())
        return false;
    CZone* targetZone = m_currentTarget->GetZone();
    CNavMesh* mesh = targetZone != nullptr ? targetZone->GetNavMesh() : nullptr;
    if (mesh == nullptr && OwnerZone() != nullptr)
        mesh = OwnerZone()->GetNavMesh();
    if (mesh == nullptr)
        return false;
    // The pause is cut short even if the search finds nothing.
    if (m_timers[T_MOTION] >= 0)
        m_timers[T_MOTION] = -1;
    if (m_lofSteps.empty())
        m_lofSteps.assign(1, 0);
    const CComponentNPC& rec = Rec();
    const float height = m_currentTarget->GetHeight();
    const vector3df& o = m_owner->GetPosition();
    const vector3df& t = m_currentTarget->GetPosition();
    const float d2 = o.getDistanceFromSQ(t);

    const int count = static_cast<int>(m_lofSteps.size());
    // Numbers the directions out from the NPC's own side of the target: five entries become 0, -1,
    // 1, -2, 2.
    for (int i = 0; i < count; ++i)
        m_lofSteps[static_cast<size_t>(i)] = i == 0 ? 0 : ((i + 1) / 2) * (i % 2 == 1 ? -1 : 1);
    for (int i = 0; i < 20; ++i) {
        const int a = random(count), b = random(count);
        std::swap(m_lofSteps[static_cast<size_t>(a)], m_lofSteps[static_cast<size_t>(b)]);
    }
    const float r3 = 3.0f * m_owner->GetRadius();
    const float offsets[8] = {0.0f, -r3, r3, 0.0f, 0.0f, -2.0f * r3, 0.0f, 2.0f * r3};
    const float minDistance = m_currentTarget->GetRadius() + m_owner->GetRadius() + 100.0f;
    LookAtTarget();
    (void)random(100);
    vector3df u = o - t;
    const float dist = u.getLength();
    u.normalize();
    const float preferred = GetPreferredRange();
    // From too far away it goes to 95 percent of the preferred range, otherwise it keeps its
    // distance: with a range of 1000, a distance of 1500 gives 950 and one of 700 stays 700. The
    // next test pushes it out to the minimum when it stands too close.
    float radius = preferred * preferred < d2 ? 0.95f * preferred : dist;
    if (minDistance * minDistance > d2)
        radius = minDistance;
    const bool tactical = m_brain != nullptr && m_brain->IsTactical();
    CAIController* ai = CAIController::Singleton;
    for (int step : m_lofSteps) {
        const float a = static_cast<float>(step) * rec.m_lineOfFireAngleStep * 0.017453292f;
        float jitter;
        if (!rec.m_lineOfFirePatterns.empty()) {
            const int pick = random(static_cast<int>(rec.m_lineOfFirePatterns.size()));
            jitter = rec.m_lineOfFirePatterns[static_cast<size_t>(pick)].m_factor * rec.m_lineOfFireOffsetScale * r3;
        } else {
            jitter = offsets[random(8)] * rec.m_lineOfFireOffsetScale;
        }
        // An offset that would bring it nearer than the minimum is left out rather than cut down.
        const float r = radius + jitter < minDistance ? radius : radius + jitter;
        const float c = std::cos(a), sn = std::sin(a);
        // The direction from the target to the NPC, turned by the angle about the vertical and
        // scaled to the chosen distance. Angle 0 without an offset lies on the present line
        // between the two.
        const vector3df candidate(t.X + r * (u.X * c - u.Y * sn), t.Y + r * (u.Y * c + u.X * sn), t.Z + r * u.Z);
        const vector3df q = mesh->GetClosestPointOnMesh(candidate);
        if (m_currentTarget->m_team != 0 && std::fabs(q.Z - t.Z) > 600.0f)
            continue;
        if (ai != nullptr && !ai->IsPositionSafe(m_owner, q, nullptr))
            continue;
        // The candidates are tested standing. The chest counts for targets over 500 high; for
        // others, and when the chest is hidden, the head decides.
        if (height > 500.0f && HasLineOfFireWithTargetFrom(m_currentTarget, q, 0, false))
            m_aimHigh = false;
        else if (HasLineOfFireWithTargetFrom(m_currentTarget, q, 0, true))
            m_aimHigh = true;
        else
            continue;
        if (NPCNearlyEqual(q, o, 1e-6f))
            continue;
        LeaveCurrentCover();
        m_goalPosition = q;
        m_goalZone = targetZone;
        m_keepTargetInSight = tactical;
        const int slot0 = GetCurrentMotionState();
        // A run to cover or a forward roll that is already playing keeps the body to itself;
        // otherwise the arms take the attack idle.
        if (slot0 >= 0 && (slot0 == m_states.runCoverFast || slot0 == m_states.runCover || slot0 == m_states.rollForward)) {
            SetAction(ACTION_NONE);
        } else {
            SetAction(ACTION_ATTACK_IDLE);
            if (tactical)
                SetActionState(GetStateAttackIdleRange());
        }
        SetMotion(MOTION_MOVE_IN_POSITION);
        return true;
    }
    return false;
}

// Chooses a cover in the owner's zone, or else in the target's, and starts the walk to it. On true
// the legs are already moving, so a caller that sets the cover motion must also mark it as
// started.
bool CNPCComponent::CheckTakeCover(bool advanceOnly)
{
    if (m_config.m_immobile || m_brain == nullptr || !m_brain->UseCoversForAttack())
        return false;
    if (!ChooseCover(advanceOnly, nullptr) &&
        (m_currentTarget == nullptr || !ChooseCover(advanceOnly, m_currentTarget->GetZone())))
        return false;
    CCoverPoint* cover = m_reservedCover;
    CZone* zone = cover->m_owner != nullptr ? cover->m_owner->GetZone() : nullptr;
    return MoveTo(cover->m_position, zone, true, 0.4f);
}

// Runs to the reserved cover and checks now and then whether it still hides the NPC, taking
// another if not. On arrival it faces its target and counts as in cover; stopped anywhere else, it
// does not.
void CNPCComponent::UpdateMotionTakeCover()
{
    if (!m_motionStarted) {
        m_motionStarted = true;
        if (!CheckTakeCover(false)) {
            m_previousCover = nullptr;
            SetMotion(MOTION_STAND);
            m_motionDone = true;
            return;
        }
        m_previousCover = nullptr;
    }
    // A roll is left to finish before the cover is judged again.
    if (m_timers[T_EVAL_COVER] < 0 &&
        !(m_states.rollForward >= 0 && GetCurrentMotionState() == m_states.rollForward)) {
        ResetTimer_EvalCover();
        if (m_reservedCover == nullptr) {
            StopMotion();
            ResetTimer_Motion();
            return;
        }
        if (!CheckPositionIsSafe(m_reservedCover->m_position, 1)) {
            if (!ChooseCover(false, nullptr) || !MoveTo(m_reservedCover->m_position, nullptr, true, 0.4f)) {
                SetMotion(MOTION_STAND);
                m_motionDone = true;
                return;
            }
        }
    }
    if (!MotionMoving()) {
        if (m_reservedCover != nullptr && StandsOn(m_reservedCover->m_position)) {
            StopMotion();
            LookAtTarget();
            m_inCover = true;
        } else {
            m_inCover = false;
        }
        SetMotion(MOTION_STAND);
        m_motionDone = true;
        ResetTimer_Motion();
        return;
    }
    if (m_brain != nullptr && m_brain->IsTactical())
        FindAndSetBestMotionState(0.4f);
    else
        SetMovementState(false);
}

// What an NPC does when it is not attacking: a melee one makes for a place beside its target, a
// ranged one gets into cover or down behind it, changes its firing spot or rolls aside. A moving
// or teleporting NPC returns at once.
bool CNPCComponent::HideFromThreats()
{
    if (m_config.m_immobile)
        return false;
    if (m_teleporting || m_motion != MOTION_STAND)
        return true;
    const bool ranged = m_brain != nullptr && m_brain->HasRangeAttack();
    if (!ranged) {
        // A melee NPC faces its target and walks to a free melee position beside it, sooner
        // when where it stands is exposed. It goes straight here: the cover, line-of-fire and
        // side-roll steps below all serve a ranged attack (they measure the preferred firing
        // range and look for a line of fire), so none of them applies to a melee NPC.
        // Without a goal it takes its attack pose also when it has lost its target; looking
        // at no target then does nothing.
        if (m_goalKind == GOAL_NONE) {
            SetAction(ACTION_ATTACK_IDLE);
            SetActionState(GetStateAttackIdleRange());
            LookAtTarget();
        }
        CAIController* ai = CAIController::Singleton;
        const bool exposed = ai != nullptr && !ai->IsPositionSafe(m_owner, m_owner->GetPosition(), nullptr);
        if (!CheckMeleePositionToAttack(exposed))
            LookAtTarget();
        return false;
    }
    if (!m_inCover) {
        if (m_brain->UseCoversForAttack()) {
            // The search waits for the pause between movements, unless a roll out of cover is
            // still to be undone.
            if (!(m_timers[T_MOTION] >= 0 && m_coverRollState < 0)) {
                if (m_reservedCover != nullptr) {
                    if (CheckPositionIsSafe(m_reservedCover->m_position, 1)) {
                        GoBackToReservedCover();
                        return true;
                    }
                    LeaveCurrentCover();
                }
                if (m_timers[T_EVAL_COVER] < 0) {
                    ResetTimer_EvalCover();
                    if (CheckTakeCover(false)) {
                        SetMotion(MOTION_TAKE_COVER);
                        m_previousCover = nullptr;
                        m_motionStarted = true;
                        return false;
                    }
                }
            }
        } else if (m_brain->UseTeleport() && TryToTeleport()) {
            return true;
        }
        if (m_action == ACTION_NONE) {
            SetAction(ACTION_ATTACK_IDLE);
            SetActionState(GetStateAttackIdleRange());
        }
        if (m_currentTarget == nullptr)
            return false;
        LookAtTarget();
    } else {
        // Behind a low cover the NPC has to crouch to be hidden; a high one hides it standing, so
        // it is not sent down there.
        const bool low = m_reservedCover != nullptr && (m_reservedCover->m_flags & CCoverPoint::FLAG_LOW) != 0;
        if (IsCrouched() || !low) {
            // Only a soldier with a brain gets here, and its awareness keeps a target list: a pass
            // over that list sets the heard flag when it perceives a target and never the seen
            // flag. Choosing a target clears the heard flag, so it tells that a threat has been
            // perceived since the current target was chosen.
            const auto* awareness = static_cast<const CAwarenessComponent*>(m_owner->m_awareness);
            if (m_currentTarget != nullptr && awareness != nullptr && awareness->IsHeard()) {
                LookAtTarget();
                return true;
            }
        } else if (m_action <= ACTION_ATTACK_IDLE) {
            GetDown();
            return true;
        }
    }
    if (m_currentTarget == nullptr)
        return false;
    const int r = random(100);
    if (m_timers[T_MOTION] >= 0 || IsCrouched())
        return false;
    const float range = GetPreferredRange();
    // Out of range it makes no side rolls, but may look for a firing spot, and its own timer keeps
    // that from happening at each update.
    if (m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition()) > range * range) {
        if (m_timers[T_LOF_IN_HIDE] < 0) {
            if (r < Rec().m_lineOfFireChance)
                ChooseLineOfFire(true);
            ResetTimer_MotionChooseLOFInHide();
        }
        return false;
    }
    if (m_action == ACTION_ATTACK || m_motion == MOTION_JUMP_ATTACK || m_motion == MOTION_STOMP_ATTACK ||
        m_timers[T_ROLL] >= 0)
        return false;
    ResetTimer_MotionRollLeftRight();
    if (r < Rec().m_rollChance)
        TrySideRolls(random(100) > 49);
    return false;
}

// ---------------------------------------------------------------- death, events, checkpoints

void CNPCComponent::ReleasePreparedGrenade()
{
    if (m_preparedGrenade == nullptr)
        return;
    // A grenade given back to the pool must not keep the controller's one-grenade marker, or no
    // enemy would ever throw again.
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && ai->IsGrenadeActive(m_preparedGrenade))
        ai->UnsetGrenadeActive(m_preparedGrenade);
    m_preparedGrenade->ReqInvalidate();
    m_preparedGrenade = nullptr;
}

// A yes has an effect: the grenade is taken from the pool, put into the hand and marked as the one
// in play. That is why this comes last, after the tests that could still say no, and why
// ChooseAttack asks it only when a throw state exists.
bool CNPCComponent::CanThrowGrenade()
{
    CAIController* ai = CAIController::Singleton;
    if (m_timers[T_GRENADE] > 0 || m_currentTarget == nullptr || (ai != nullptr && ai->IsGrenadeActive()) ||
        Rec().m_grenadeTemplate < 0 || m_grenadesLeft <= 0 || m_owner == nullptr)
        return false;
    const float d2 = m_owner->GetPosition().getDistanceFromSQ(m_currentTarget->GetPosition());
    const float low = Rec().m_grenadeMinDistance, high = Rec().m_grenadeMaxDistance;
    if (d2 < low * low || d2 > high * high)
        return false;
    CLevel* level = CLevel::GetLevel();
    CGameObject* grenade = level != nullptr ? level->GetElementById(Rec().m_grenadeTemplate) : nullptr;
    if (grenade == nullptr)
        return false;
    PrepareGrenade(grenade);
    return true;
}

// Takes the grenade over and sets the controller's marker, which stops the other enemies from
// throwing meanwhile. A grenade still held is given back first.
void CNPCComponent::PrepareGrenade(CGameObject* grenade)
{
    ReleasePreparedGrenade();
    m_preparedGrenade = grenade;
    if (grenade == nullptr)
        return;
    if (CAIController* ai = CAIController::Singleton)
        ai->SetGrenadeActive(grenade);
    // The grenade waits in the throwing hand: its node hangs on the throw node, at its origin,
    // until the throw sends it into the world.
    grenade->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    vantry::scene::ISceneNode* hand =
        root != nullptr ? GetColladaNodeFromVisualScene(Rec().m_grenadeNode.c_str(), root) : nullptr;
    if (hand != nullptr && grenade->GetSceneNode() != nullptr)
        hand->addChild(grenade->GetSceneNode());
}

// Starts the dying once: stops fire and legs, plays a death state if there is one and gives back
// the grenade, the covers and the melee place, so that the living can use them.
void CNPCComponent::Die(const CDamage* damage)
{
    ReleasePreparedGrenade();
    StopFire();
    CStatesSetComponent* s = States();
    const bool explosion = damage != nullptr && damage->m_type == DAMAGE_EXPLOSION;
    int death = -1;
    if (s != nullptr) {
        // The normal death has flag 1; an explosion plays the death of flag 4 when there is one.
        StateFilter filter;
        filter.m_type = 31;
        // If the blast has no death of its own, the normal lookup below is used instead.
        if (explosion) {
            filter.m_mask = 4;
            death = s->GetStateIdx(&filter);
        }
        if (death < 0) {
            filter.m_mask = 1;
            death = s->GetStateIdx(&filter);
        }
    }
    StopMotion();
    if (death >= 0) {
        m_states.death = death;
        // A random pace from 0.85 to 1.14, so that several bodies do not fall in step.
        // OnObjActivate sets it back to 1.
        s->m_speedFactor = static_cast<float>(85 + random(30)) * 0.01f;
        SetAction(ACTION_NONE);
        PlayOnSlot(0, death, 2);
        m_dyingStage = 1;
        CMotionComponent* motion = Motion();
        if (explosion && motion != nullptr) {
            // Thrown back, away from the blast (a blast without a direction keeps the facing).
            if (damage->m_impactDirection.getLengthSQ() > 0.0f)
                motion->LookInDirection(-damage->m_impactDirection);
            if (!m_config.m_immobile)
                motion->StartMoveChaoticOnNavMesh(DIR_BACKWARD, false);
        }
    } else {
        m_dyingStage = 2;
    }
    UpdateWeaponsState(false);
    LeaveCurrentCover();
    // Needed after LeaveCurrentCover, which leaves the marks of a defended cover in place.
    ReleaseDefendedCovers();
    ReleaseMeleePosition(true);
}

int CNPCComponent::PickStepSound(int count, int last)
{
    return CAIController::PickSoundIndex(count, last);
}

// Receives the animation's events (7), the death (12), the motion's events (4 and 5) and script
// events (16). The frame at which a weapon fires or a blow lands is thus set by the animation and
// not by the action code.
void CNPCComponent::OnEvent(int id, const void* data)
{
    if (id == 7 && data != nullptr) {
        const auto* e = static_cast<const CStatesSetComponent::SGameEvent*>(data);
        const vector3df facing = m_owner != nullptr ? m_owner->m_axisY : vector3df(0.0f, 1.0f, 0.0f);
        switch (e->code) {
        case 0: FireWithWeapons(e->value, facing); break;
        case 1: FireWithWeaponLeft(e->value, facing); break;
        case 2: FireWithWeaponRight(e->value, facing); break;
        case 5: {
            // A sniper whose laser has locked on shows it by its aiming state.
            CNPCWeaponComponent* w = NPCWeaponOf(m_rightWeapon);
            if (w == nullptr)
                w = NPCWeaponOf(m_leftWeapon);
            // With value 0 and a locked laser, the search state gives way to the firing one;
            // without a lock the search plays on.
            if (e->value == 0 && w != nullptr && w->HasLaser() && w->IsLocked() && m_currentTarget != nullptr)
                SetActionState(m_states.attackSniper);
            break;
        }
        case 8: ThrowGrenade(); break;
        case 10: ShowWeapons(false); break;
        case 11: ShowWeapons(true); break;
        case 12:
        case 13: GiveMeleeAttackDamage(e->code == 13); break;
        case 15: Stomp(); break;
        case 16: FireWithWeapon_SweepAttack(e->value, facing); break;
        case 17: DoDroneAttack(); break;
        case 19: m_changeDirection = 2; break;
        case 21: FireWithWeapon_SpawnBullet(); break;
        case 22: m_attackLock = 2; break;
        case 34:
        case 40:
        case 41:
            if (m_owner != nullptr)
                CAIController::PlayAnimationKeySound(e->code, e->value, m_owner->GetPosition(), &m_lastStepSound);
            break;
        case 42:
            if (m_action == ACTION_ATTACK && m_currentTarget != nullptr)
                m_attackAimPoint = m_currentTarget->GetPosition();
            break;
        case 43: {
            CLevel* level = CLevel::GetLevel();
            if (level != nullptr && level->GetCamera() != nullptr && m_owner != nullptr)
                level->GetCamera()->ShakeCamera(m_owner->GetPosition(), e->value != 0 ? static_cast<float>(e->value) : 1.0f);
            break;
        }
        default: break;
        }
    } else if (id == 12) {
        // A second death event does not start the dying again, but the nodes and weapons are
        // hidden in any case.
        if (m_dyingStage == 0)
            Die(static_cast<const CDamage*>(data));
        if (m_owner != nullptr)
            m_owner->ShowIgnoredNodes(false);
        for (CGameObject* weapon : {m_rightWeapon, m_leftWeapon})
            if (weapon != nullptr)
                weapon->SetVisible(false);
        return;
    }
    if (id < 4 || (m_owner != nullptr && m_owner->IsDead()))
        return;
    if ((id == 4 || id == 5) && Rec().m_hovers && Rec().m_moveSpeed > 0 && m_owner != nullptr) {
        vector3df p = m_owner->GetPosition();
        // The motion has just put the body on its path at the height of the mesh. It computes that
        // position anew each time, so the height added here does not pile up.
        p.Z += static_cast<float>(m_hoverHeight);
        m_owner->SetPosition(p);
    }
    if (id == 16 && data != nullptr)
        OnScriptEvent(*static_cast<const IC_Event_Script_Event*>(data));
}

// Turns a named script event into a goal or a motion. Run, patrol and the mounted gun only store a
// goal for TryToAchiveGoal, while fall, fly_spawn and set_state take the legs over at once. An
// event whose waypoint or state is unknown changes nothing, except that a fall then looks for the
// ground.
void CNPCComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (m_owner == nullptr || m_owner->IsDead())
        return;
    const auto& v = event.values;
    // A missing value or a text gives 0 with ok false, so the caller can tell it from a real 0.
    auto number = [&v](size_t i, bool& ok) {
        ok = i < v.size() && v[i].kind != SScriptEventValue::Text;
        return ok ? v[i].number : 0;
    };
    CZonesManager* zones = CZonesManager::Singleton;
    bool ok = false;
    if (event.name == "run" || event.name == "patrol") {
        const int id = number(0, ok);
        CWayPointObject* wp = ok && zones != nullptr ? zones->FindWayPoint(id) : nullptr;
        if (wp == nullptr)
            return;
        m_goalWaypoint = wp;
        m_goalPosition = vector3df(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
        m_goalZone = wp->m_zone;
        if (event.name == "run") {
            m_goalKind = GOAL_RUN;
            bool has = false;
            const int follow = number(1, has);
            // Looks at the low byte alone: 1 follows the chain, 256 does not.
            m_followChain = has && (follow & 0xFF) != 0;
        } else {
            m_goalKind = GOAL_PATROL;
            m_keepTargetInSight = false;
        }
    } else if (event.name == "fall") {
        const int id = number(0, ok);
        CWayPointObject* wp = ok && zones != nullptr ? zones->FindWayPoint(id) : nullptr;
        bool hasSpeed = false;
        const int speed = number(1, hasSpeed);
        m_fallSpeed = hasSpeed ? static_cast<float>(speed) : Rec().m_defaultFallSpeed;
        CZone* zone = wp != nullptr ? wp->m_zone : OwnerZone();
        vector3df goal;
        if (wp != nullptr) {
            goal = vector3df(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
        } else {
            CLevel* level = CLevel::GetLevel();
            vantry::core::triangle3df triangle;
            // Without a waypoint the goal is the first thing hit within 20000 units straight down;
            // with nothing there the event is dropped.
            if (level == nullptr ||
                !level->RayCollision(m_owner->GetPosition(), vector3df(0.0f, 0.0f, -20000.0f), goal, triangle, nullptr)) {
                vantry::os::Printer::logf(vantry::ELL_WARNING,
                                          "Enemy %d receive event \"fall\" but cannot fall on collision",
                                          m_owner->GetID());
                return;
            }
        }
        CZone* own = OwnerZone();
        if (own != nullptr && own->GetNavMesh() != nullptr)
            goal = own->GetNavMesh()->GetClosestPointOnMesh(goal);
        m_goalPosition = goal;
        m_goalZone = zone;
        m_goalKind = GOAL_FALL;
        SetMotion(MOTION_FALL_TO_GOAL);
    } else if (event.name == "fly_spawn") {
        bool okA = false, okB = false, has1 = false, has2 = false;
        // The values are waypoint, waypoint, first speed, an unread one at index 3, and the second
        // speed at index 4. Both waypoints must exist.
        const int idA = number(0, okA), idB = number(1, okB);
        const int speed1 = number(2, has1), speed2 = number(4, has2);
        CWayPointObject* a = okA && zones != nullptr ? zones->FindWayPoint(idA) : nullptr;
        CWayPointObject* b = okB && zones != nullptr ? zones->FindWayPoint(idB) : nullptr;
        if (a == nullptr || b == nullptr) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "NPC %d Event 'fly_spawn' wp not Found !! ( %d , %d ) ",
                                      m_owner->GetID(), idA, idB);
            return;
        }
        m_goalPosition = vector3df(a->m_position[0], a->m_position[1], a->m_position[2]);
        m_goalZone = a->m_zone;
        m_keepTargetInSight = false;
        m_flySpeed1 = static_cast<float>(speed1);
        m_flySpeed2 = static_cast<float>(speed2);
        m_flySecondPosition = vector3df(b->m_position[0], b->m_position[1], b->m_position[2]);
        m_flySecondLeg = true;
        SetMotion(MOTION_FLY_SPAWN);
    } else if (event.name == "defense") {
        const int id = number(0, ok);
        CGameObject* defended = ok && zones != nullptr ? zones->FindObject(id) : nullptr;
        if (defended != nullptr)
            Defend(defended);
    } else if (event.name == "set_state") {
        const char* name = !v.empty() && v[0].kind == SScriptEventValue::Text && v[0].text != nullptr ? v[0].text : "";
        // A scripted state is accepted from an idle, standing NPC alone, so it does not break off
        // a fight or a walk.
        if (m_action != ACTION_NONE || m_motion != MOTION_STAND) {
            vantry::os::Printer::logf(" %d Can't Set_state !! Not Idle  %s ", m_owner->GetID(), name);
            return;
        }
        const int state = NPCFindState(States(), name);
        if (state < 0) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, " %d Set_state Event Unknown State %s ", m_owner->GetID(),
                                      name);
            return;
        }
        PlayOnSlot(0, state, 2);
        // UpdateMotion does nothing for this motion and does not end it; it lasts until something
        // else changes the motion.
        SetMotion(MOTION_SCRIPTED);
    } else if (event.name == "use_machinegun" || event.name == "use_machinegun_from_car") {
        // Both carry the gun's object id: a script or a peer never hands over an address.
        const int id = number(0, ok);
        CLevel* level = CLevel::GetLevel();
        CGameObject* gun = ok && level != nullptr ? level->FindObjectInRooms(id) : nullptr;
        if (event.name == "use_machinegun_from_car")
            UseMachineGunFromCar(gun);
        else
            GoToMachineGun(gun);
    }
}

// Hangs a weapon in the hand in one of two ways: a model goes under the hand's node, while a
// weapon without one is told the node. DetachWeapon undoes the same choice, so the two must be
// kept alike.
void CNPCComponent::AttachWeapon(CGameObject* weapon, vantry::scene::ISceneNode* hand)
{
    if (weapon == nullptr)
        return;
    if (vantry::scene::ISceneNode* own = weapon->GetSceneNode()) {
        // A modelled weapon is drawn in the hand and fires from the muzzle of its own model.
        if (hand != nullptr)
            hand->addChild(own);
    } else if (CNPCWeaponComponent* w = NPCWeaponOf(weapon)) {
        w->SetAttachNode(hand);
    }
}

void CNPCComponent::DetachWeapon(CGameObject* weapon)
{
    if (weapon == nullptr)
        return;
    if (vantry::scene::ISceneNode* own = weapon->GetSceneNode())
        own->remove();
    else if (CNPCWeaponComponent* w = NPCWeaponOf(weapon))
        w->SetAttachNode(nullptr);
}

void CNPCComponent::AddTeleportMaterial()
{
    // A value of zero or more means the material is already on the nodes; adding it again at each
    // activation would pile it up.
    if (m_teleportMaterial >= 0 || m_owner == nullptr || m_owner->GetSceneNode() == nullptr)
        return;
    // An empty file or material name (most soldiers) adds nothing, and the next activation
    // looks again.
    m_teleportMaterial =
        m_owner->AddMaterialToAllNodes(Rec().m_teleportMaterialFile.c_str(), Rec().m_teleportMaterialName.c_str(), {});
    if (m_teleportMaterial >= 0)
        m_owner->BindParamsFromRTT(m_teleportMaterial);
}

// Ties the NPC to its scene nodes when it becomes active: finds the hands, hangs the weapons
// there, activates them and measures how far its jumps and rolls carry. The weapons must hang in
// the hands before they are activated.
void CNPCComponent::OnObjActivate()
{
    // A death left its random pace on the states set; the woken body moves at the normal one.
    if (CStatesSetComponent* states = States())
        states->m_speedFactor = 1.0f;
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    auto hand = [node](const std::string& name) -> vantry::scene::ISceneNode* {
        return node != nullptr && !name.empty() ? node->getSceneNodeFromName(name.c_str()) : nullptr;
    };
    m_rightHand = hand(Rec().m_rightWeaponNode);
    m_leftHand = hand(Rec().m_leftWeaponNode);
    AttachWeapon(m_rightWeapon, m_rightHand);
    AttachWeapon(m_leftWeapon, m_leftHand);
    AttachWeapon(m_sweepWeapon, m_leftHand);
    // The weapon objects live in no zone, so no zone activates them: they are activated here,
    // with their hands known, and hang what they show (flash, ready shot, laser beam) there.
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon, m_sweepWeapon}) {
        if (weapon == nullptr)
            continue;
        weapon->OnObjDeactivate();
        weapon->OnObjActivate();
    }
    // The jump attack reaches as far as its animation carries the body forward.
    CStatesSetComponent* s = States();
    if (s != nullptr && m_states.attackMeleeFromJump >= 0) {
        vector3df v;
        int status = -1;
        s->GetStateAnimationMotionVector(m_states.attackMeleeFromJump, v, &status);
        // The distance is taken over only from a valid result, so a failed measurement keeps the
        // former one.
        if (status == 0 && std::isfinite(v.Y))
            m_jumpAttackDistance = v.Y;
    }
    MeasureRollDistances();
    AddTeleportMaterial();
}

// The nodes are looked up again at the next activation, so the hand pointers are dropped. Each
// weapon is taken out of the hand before it is deactivated.
void CNPCComponent::OnObjDeactivate()
{
    m_rightHand = m_leftHand = nullptr;
    for (CGameObject* weapon : {m_leftWeapon, m_rightWeapon, m_sweepWeapon}) {
        if (weapon == nullptr)
            continue;
        DetachWeapon(weapon);
        weapon->OnObjDeactivate();
    }
}

// Writes a single byte, 1 for dead, and SaveLoad reads exactly that; the two have to change
// together or the rest of the stream is read out of step.
void CNPCComponent::SaveSave(CMemoryStream* stream)
{
    if (stream != nullptr)
        stream->Write(static_cast<unsigned char>(m_owner != nullptr && m_owner->IsDead() ? 1 : 0));
}

void CNPCComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    unsigned char dead = 0;
    stream->Read(dead);
    // A failed read or a living NPC leaves everything as it is.
    if (stream->HasError() || dead == 0)
        return;
    if (m_owner != nullptr)
        m_owner->SetVisible(false);
    // The last dying stage: the body is hidden and Update does nothing more, without a death
    // animation or effect after loading.
    m_dyingStage = 3;
}
