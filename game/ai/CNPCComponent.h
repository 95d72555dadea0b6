// CNPCComponent (type 62): the tactical body of an ordinary enemy soldier. It carries out what
// the brain (CAIComponent) and the squad decide: it plays named states of the owner's states
// set, moves the owner through its motion component, takes and leaves cover, and chooses its
// attacks. Two state machines run it: the action (what the upper body does: 0 none, 1 wait
// between attacks, 2 attack, 3 mounted gun, 4 patrol) and the motion (what the legs do).
//
// The parts: the record and configuration, the state table, the timers, the per-frame
// order, the weapon objects and their firing, the attack choice (bands of the record's
// chances), melee reach and melee places, the locomotion animation chosen by the angle between
// the path and the target, moving to goals ("run", "patrol", "fall", "fly_spawn", "set_state",
// "defense"), cover choice and taking cover under fire, death and the checkpoint byte are in
// CNPCComponent.cpp; the special attacks (stomp, jump attack, drones, grenades, kamikaze,
// teleport), melee places and mounted guns in CNPCComponent_Skills.cpp; side and forward
// rolls, vaults, cover steps and the torso rotation in CNPCComponent_Rolls.cpp; the strafe and
// approach motions in CNPCComponent_Motions.cpp.
//
// Cover points come from the zone's list, or from a source set with SetCoverSource (tests).
// Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"
#include "game/objects/NPCRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CAIComponent;
class CAIGroup;
class CCoverPoint;
class CMotionComponent;
class CStatesSetComponent;
class CWayPointObject;
class CZone;
struct CDamage;

class CNPCComponent : public IComponent
{
public:
    static constexpr int TYPE = 62;
    enum : int { ACTION_NONE = 0, ACTION_ATTACK_IDLE = 1, ACTION_ATTACK = 2, ACTION_MACHINE_GUN = 3, ACTION_PATROL = 4 };
    enum : int {
        MOTION_STAND = 0, MOTION_STRAFE = 3, MOTION_ROLL = 4, MOTION_TAKE_COVER = 5, MOTION_APPROACH = 6,
        MOTION_MOVE_IN_POSITION = 7, MOTION_FALL_TO_GOAL = 8, MOTION_TRANSITION = 9, MOTION_JUMP_ATTACK = 10,
        MOTION_STOMP_ATTACK = 11, MOTION_FLY_SPAWN = 13, MOTION_SCRIPTED = 14
    };
    enum : int {
        GOAL_NONE = 0, GOAL_RUN = 16, GOAL_FALL = 32, GOAL_DEFEND = 64, GOAL_MACHINE_GUN = 128,
        GOAL_REACH_MELEE = 256, GOAL_PATROL = 512
    };
    // Direction codes given to the motion component with each locomotion animation.
    enum : int { DIR_LEFT = 1, DIR_RIGHT = 2, DIR_FORWARD = 4, DIR_BACKWARD = 8, DIR_JUMP = 16 };
    enum : int { POSE_STANDING = 0, POSE_CROUCHED = 1 };

    // The timers, each counted down in milliseconds; running while >= 0, expired below 0.
    enum ETimer : int {
        T_APPROACH, T_EVAL_COVER, T_IN_COVER, T_IN_COVER_MIN, T_MOTION, T_LOF_IN_HIDE, T_ROLL, T_MOVE_IN_POSITION,
        T_REPOSITION_IN_CLOSE, T_GRENADE, T_CHECK_GUNS, T_CHECK_TARGET_AT_GUN, T_RUN_IN_MELEE, T_CHECK_MELEE,
        T_BEFORE_TELEPORT, T_DRONE, T_HEAVY, T_SWEEP, T_STOMP, T_COUNT
    };

    // The state indices of the owner's states set, -1 where it has no such state.
    struct SStates
    {
        int idle = -1, nearForward = -1, nearBackward = -1, run = -1, runBack = -1, runCover = -1,
            runCoverFast = -1, strafeLeft = -1, strafeRight = -1, strafeLeftFast = -1, strafeRightFast = -1,
            peekLeft = -1, peekRight = -1, backInLeft = -1, backInRight = -1, rollLeft = -1, rollRight = -1,
            rollForward = -1, jumpOverCover = -1, fall = -1, land = -1, attack = -1, attackLeft = -1,
            attackRocket = -1, attackSniper = -1, attackSniperSearch = -1, attackPG = -1, throwGrenade = -1,
            attackMelee = -1, attackMeleeFromJump = -1, attackIdle = -1, attackIdleRocket = -1, crouchIdle = -1,
            attackHeavy = -1, attackSweep = -1, reload = -1, reloadCrouch = -1, reloadRocket = -1,
            reloadSniper = -1, getUp = -1, getDown = -1, death = -1, enterGun = -1, exitGun = -1,
            attackGun = -1, fly = -1, flyEnd = -1, flyStartStomp = -1, flyStomp = -1, flyEndStomp = -1,
            patrol = -1, attackDrones = -1;
    };

    struct TAttacks
    {
        int32_t state = -1;
        int32_t chance = 0;
    };

    // Where the cover points of a zone come from instead of the zone's own list (tests; null:
    // the zone's list).
    using CoverSource = std::vector<CCoverPoint*>* (*)(CZone* zone);
    static void SetCoverSource(CoverSource source) { s_coverSource = source; }

    explicit CNPCComponent(CGameObject* owner);
    ~CNPCComponent() override;
    int GetType() const override { return TYPE; }

    // The per-object configuration (record 63): from a stream (false when it does not read;
    // the configuration then stays at its defaults) or copied from a record.
    bool LoadConfig(CMemoryStream* stream);
    void LoadConfig(const CComponentNPC_Config* config);
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    // One byte: the owner is dead.
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // The roll timer that all NPCs share: at most one forward roll per 500 ms in the level.
    static void ResetGlobalRollTimers() { s_globalRollTimer = -1; }
    static void UpdateRollTimers(int ms) { s_globalRollTimer -= ms; }
    static int GetGlobalRollTimer() { return s_globalRollTimer; }

    // --- Targets and squad ---
    CGameObject* GetCurrentTarget() const { return m_currentTarget; }
    // Also the awareness component's tracked target; its seen, heard and close flags restart.
    // A target removes the patrol goal.
    void SetCurrentTarget(CGameObject* target);
    CGameObject* GetPrimaryTarget() const { return m_primaryTarget; }
    // The target forced by the squad or a script. The brain chooses again when it is not the
    // current target.
    void SetPrimaryTarget(CGameObject* target);
    CAIGroup* GetGroup() const { return m_group; }
    void SetGroup(CAIGroup* group) { m_group = group; }
    // Aims at the target's head (1.0 of its height) rather than its chest (0.6), as the last
    // line-of-fire test chose.
    bool IsAimingHigh() const { return m_aimHigh; }

    // --- Actions and motions ---
    int GetAction() const { return m_action; }
    // False when `action` is the current one; else leaves the old action and enters the new.
    bool SetAction(int action);
    int GetMotion() const { return m_motion; }
    // False for an immobile NPC or the current motion.
    bool SetMotion(int motion);
    bool IsMotionDone() const { return m_motionDone; }
    // The state playing on slot 0 (the legs) and on the action slot; -1 when none plays.
    int GetCurrentMotionState() const;
    int GetCurrentActionState() const;
    int GetGoalKind() const { return m_goalKind; }
    void SetGoalKind(int goal) { m_goalKind = goal; }
    const vantry::core::vector3df& GetGoalPosition() const { return m_goalPosition; }
    // Where the legs were last sent (a walk, a strafe or a stomp's leap), or where they stopped.
    const vantry::core::vector3df& GetMotionDestination() const { return m_motionDestination; }
    int GetPose() const { return m_pose; }
    bool IsCrouched() const { return m_pose == POSE_CROUCHED; }
    bool IsInCover() const { return m_inCover; }
    bool IsImobile() const { return m_config.m_immobile; }
    int GetDyingStage() const { return m_dyingStage; }
    bool IsKeepingTargetInSight() const { return m_keepTargetInSight; }
    int GetTimer(ETimer t) const { return m_timers[t]; }
    void SetTimer(ETimer t, int ms) { m_timers[t] = ms; }
    // Each timer restarts at its own draw of random(low, high): fixed ranges, except the
    // before-teleport, drone, heavy, sweep and stomp timers, whose ranges come from the record
    // (the stomp's floats truncated). The check-melee range 1000-1000 is empty and draws 0.
    void ResetTimer_ApproachTarget() { ResetTimer(T_APPROACH); }
    void ResetTimer_EvalCover() { ResetTimer(T_EVAL_COVER); }
    void ResetTimer_InCover() { ResetTimer(T_IN_COVER); }
    void ResetTimer_InCoverMin() { ResetTimer(T_IN_COVER_MIN); }
    void ResetTimer_Motion() { ResetTimer(T_MOTION); }
    void ResetTimer_MotionChooseLOFInHide() { ResetTimer(T_LOF_IN_HIDE); }
    void ResetTimer_MotionRollLeftRight() { ResetTimer(T_ROLL); }
    void ResetTimer_MoveInPosition() { ResetTimer(T_MOVE_IN_POSITION); }
    void ResetTimer_RepositionInClose() { ResetTimer(T_REPOSITION_IN_CLOSE); }
    void ResetTimer_ThrowGrenade() { ResetTimer(T_GRENADE); }
    void ResetTimer_CheckMachineGuns() { ResetTimer(T_CHECK_GUNS); }
    void ResetTimer_CheckTargetAtMachineGun() { ResetTimer(T_CHECK_TARGET_AT_GUN); }
    void ResetTimer_RunInMelee() { ResetTimer(T_RUN_IN_MELEE); }
    void ResetTimer_CheckMeleePostion() { ResetTimer(T_CHECK_MELEE); }
    void ResetTimer_BeforeTeleport() { ResetTimer(T_BEFORE_TELEPORT); }
    void ResetTimer_DroneAttack() { ResetTimer(T_DRONE); }
    void ResetTimer_HeavyAttack() { ResetTimer(T_HEAVY); }
    void ResetTimer_SweepAttack() { ResetTimer(T_SWEEP); }
    void ResetTimer_StompAttack() { ResetTimer(T_STOMP); }
    // Sets the keep-target-in-sight flag and gives it 3000 ms before a run may drop it.
    void SetKeepTargetInSight(bool keep)
    {
        m_keepTargetInSight = keep;
        m_keepInSightTimer = 3000;
    }
    int GetKeepInSightTimer() const { return m_keepInSightTimer; }
    // Where the current target stood when the NPC last set off (read by the approach motion).
    const vantry::core::vector3df& GetTargetSnapshot() const { return m_targetSnapshot; }
    const SStates& GetStates() const { return m_states; }
    const std::vector<TAttacks>& GetAttackTable() const { return m_attacks; }
    int GetChosenAttackState() const { return m_chosenAttack; }
    int GetDirectionCode() const { return m_directionCode; }
    CCoverPoint* GetReservedCover() const { return m_reservedCover; }
    // The cover last left, which the next choice of a cover passes over.
    CCoverPoint* GetPreviousCover() const { return m_previousCover; }
    void SetPreviousCover(CCoverPoint* cover) { m_previousCover = cover; }
    int GetGrenadesLeft() const { return m_grenadesLeft; }
    CGameObject* GetPreparedGrenade() const { return m_preparedGrenade; }
    size_t GetAggroSoundCount() const { return m_aggroSounds.size(); }
    int GetLOFNoAngleSteps() const { return static_cast<int>(m_lofSteps.size()); }

    // --- What the brain asks of the body (same frame, main thread) ---
    virtual void TryToAchiveGoal();
    // Destination = the owner's position, motion 0 (nothing else of SetMotion), the motion
    // component stops.
    virtual void StopMotion();
    // The record's preferred range, doubled for the rocket launcher (weapon kind 2).
    virtual float GetPreferredRange() const;
    void SetPreferredRange(float range) { m_preferredRangeOverride = range; }
    virtual bool CanAttack(bool);
    virtual bool ChooseAttack();
    virtual void Attack();
    virtual void StopAttack();
    // True while the NPC is busy hiding.
    virtual bool HideFromThreats();
    virtual bool IsUsingMachineGun() const { return m_action == ACTION_MACHINE_GUN; }
    // The gun search, at most once per check-guns period: the nearest free gun of the owner's
    // zone within the record's search radius whose range covers the target and whose seat is
    // safe is reserved and walked to (goal 128). True when one was taken.
    virtual bool CheckInteractiveObjects();
    // The may-use flag of the configuration and the three mounted-gun states.
    bool CanUseMachineGun() const;
    // Mounted guns: sit at the gun (mayLeave: the NPC leaves it when its target is out of the
    // gun's range or lost), and get up again.
    void UseMachineGun(bool mayLeave);
    void ReleaseMachineGun();
    // "use_machinegun": walk to a free gun's seat and reserve it; "use_machinegun_from_car":
    // man it at once, never leaving by itself. A null or gunless object is ignored.
    void GoToMachineGun(CGameObject* gun);
    // Aims the goal at the place the machine gun is manned from (the point of the owner's zone's
    // walkable mesh closest to its seat); false without a gun.
    bool AimGoalAtMachineGunSeat();
    void UseMachineGunFromCar(CGameObject* gun);
    CGameObject* GetMachineGun() const { return m_machineGun; }
    bool MayLeaveMachineGun() const { return m_mayLeaveGun; }
    // The brain was hurt: keep the target in sight while moving (tactical brains), else roll
    // aside or look for a new firing position.
    virtual void NeedReposition();
    // Goal = the point in the zone, action 0, move to it.
    virtual void SearchTarget(const vantry::core::vector3df& point, CZone* zone);

    // --- Attack choice ---
    // One draw of random(100) through the attack table, else the weapon kind's attack.
    int GetStateAttackRange();
    bool CanAttackInMotion();
    // A ranged attack to play while moving: the attack-range state, drawn against the record's
    // ranged chance; false when crouched or without such a state. Nothing calls it.
    bool ChooseAttackInMotion();
    // The target lies within 10 degrees of the facing and can be shot from here.
    bool CanHitPrimaryTarget();
    bool IsTargetInMelee(CGameObject* target) const;
    bool HasRocketLaucher() const { return m_weaponKind == 2; }
    int GetStateReload() const;
    int GetStateAttackIdleRange() const;
    // Locomotion states by kind: 1 the near forward state, 2 the run, anything else -1.
    int GetMovementState(int kind) const;
    // The near forward state, else the run; -1 when both are missing.
    int GetAMovementState() const;
    // Whether the attack that ChooseAttack picked is played while the NPC moves.
    bool IsChoosenAttackWithMotionCombined() const { return m_attackWithMotion; }
    // A target to check on, legs that may move and a standing pose.
    bool CanCheck() const { return m_currentTarget != nullptr && !IsImobile() && !IsCrouched(); }
    // Soldiers never flank: the squad gives no flanking orders.
    bool TryToFlank() const { return false; }
    // Debug overlays are not drawn in this build.
    void SetDebugData() {}

    // --- Movement ---
    bool MoveTo(const vantry::core::vector3df& pos, CZone* zone, bool faceTarget, float rangeFactor);
    // Plays forward, backward or sideways locomotion so that the NPC keeps facing its target.
    void FindAndSetBestMotionState(float rangeFactor);
    void SetBestMotionStateCover();
    bool SetMovementState(bool);
    void SetMotionStatePatrol();
    bool CanChangeDestinationInMotion() const;
    // Starts a sideways walk to `pos` (zone null: the owner's) that keeps the facing, with the
    // strafe state of the side the point lies on; false when the mesh has no way there.
    bool StrafeTo(const vantry::core::vector3df& pos, CZone* zone);
    void GetUp();
    void GetDown();

    // --- Cover ---
    // True when the target can be shot from `from` (mode 1: crouched eye); `high` aims at the
    // top of the target instead of 0.6 of its height.
    bool HasLineOfFireWithTargetFrom(CGameObject* target, const vantry::core::vector3df& from, int mode, bool high);
    // True when every threat the NPC is aware of is blocked from `pos`.
    bool CheckPositionIsSafe(const vantry::core::vector3df& pos, int mode);
    bool ChooseCover(bool advanceOnly, CZone* zone);
    // Starts a move to a safe, reachable point around the target from which it can be shot;
    // false when no such point was found.
    bool ChooseLineOfFire(bool);
    bool CheckTakeCover(bool advanceOnly);
    void ReserveCover(CCoverPoint* cover);
    void LeaveCurrentCover();
    void ReleaseDefendedCovers();
    // "defense": goal 64; the object's usable cover points become this NPC's defended covers,
    // the free ones marked as its own, so that it only takes cover around the object.
    void Defend(CGameObject* defended);
    const std::vector<CCoverPoint*>& GetDefendedCovers() const { return m_defendedCovers; }

    // --- Rolls, vaults and cover steps (CNPCComponent_Rolls.cpp) ---
    // A side roll around the target that lands on the mesh, safe and in a straight line; true
    // when it started (motion 4).
    bool CheckLeftRoll();
    bool CheckRightRoll();
    // The roll's turn away from the target (degrees): arccos(length / distance) when the roll
    // is shorter than 0.4 of the distance, else 90.
    static float SideRollAngle(float length, float distance);
    // A vault over a vaultable reserved cover when the target lies within 55 degrees beyond it.
    bool CheckJumpOverCover();
    // Always false: may start a step or roll out of a tall cover, to come back after the attack.
    bool CanExitCoverForAttack(bool);
    // Rolls or steps back into the reserved cover after a step out, else runs back to it.
    void GoBackToReservedCover();
    float GetRollLeftDistance() const { return m_rollLeftDistance; }
    float GetRollRightDistance() const { return m_rollRightDistance; }
    float GetRollForwardDistance() const { return m_rollForwardDistance; }
    // Measured from the roll animations at activation; tests set them.
    void SetRollDistances(float left, float right, float forward)
    {
        m_rollLeftDistance = left;
        m_rollRightDistance = right;
        m_rollForwardDistance = forward;
    }
    int GetRollState() const { return m_rollState; }
    int GetCoverRollState() const { return m_coverRollState; }
    bool GetCoverRollFront() const { return m_coverRollFront; }
    int GetPendingRollBack() const { return m_pendingRollBack; }
    void SetPendingRollBack(int pending) { m_pendingRollBack = pending; }
    static void SetGlobalRollTimer(int ms) { s_globalRollTimer = ms; }

    // --- Torso rotation ---
    // Degrees: pitch towards the aim point (negative upwards), yaw from the facing towards the
    // target's place (its feet, flat) held to +-30 (negative to the left).
    struct STorsoAngles
    {
        float pitch = 0.0f;
        float yaw = 0.0f;
    };
    static STorsoAngles ComputeTorsoAngles(const vantry::core::vector3df& eye, const vantry::core::vector3df& facing,
                                           const vantry::core::vector3df& right, const vantry::core::vector3df& ownPosition,
                                           const vantry::core::vector3df& targetPosition, const vantry::core::vector3df& aim);
    // Last step of Update: in frames that asked for it, turns the spine by 0.4 of the pitch and
    // the yaw, the upper spine, neck and clavicles by 0.2 of the pitch each.
    void UpdateTorsoRotation(int ms);
    const STorsoAngles& GetLastTorsoAngles() const { return m_lastTorso; }
    bool IsTorsoRequested() const { return m_torsoRequested; }
    // Whether the playing locomotion animation turns the body (a run) or leaves the facing to the
    // legs and the torso (a strafe, a walk backwards, a patrol).
    bool AnimationOwnsFacing() const { return m_animationOwnsFacing; }

    // Takes a grenade from the level pool when one may be thrown now: no other grenade of the
    // AI in flight, grenades left, the target within the record's grenade distances.
    bool CanThrowGrenade();

    // --- Skills beyond shooting (CNPCComponent_Skills.cpp) ---
    static constexpr int DRONE_INSTANCE_ID = 55555555;  // every launched drone carries it
    static constexpr int TELEPORT_FADE_MS = 1500;       // each of the fade-out and the fade-in
    // The target's best free melee position taken (or the held one kept while valid).
    bool CheckMeleePosition();
    // Melee NPCs: walks to a free melee position beside the target (a kamikaze: to the target
    // itself); true when the move started or the NPC already stands there. At most once per
    // run-in-melee period; a refused call with `halveTimer` halves what is left of it.
    bool CheckMeleePositionToAttack(bool halveTimer);
    // Animation keys 12 and 13: the record's melee damage to a live target in melee reach.
    void GiveMeleeAttackDamage(bool heavy);
    // Gives the held melee position back; `forget` also drops its index.
    void ReleaseMeleePosition(bool forget);
    int GetMeleePosition() const { return m_meleePosition; }
    // The stomp may start: the brain's ability, its three states, its timer expired and the
    // target within the record's stomp distances (inclusive); a melee position within 10 units
    // of the owner refuses it.
    bool CanStomp(bool);
    void SetStompAttack();
    bool StompTo(const vantry::core::vector3df& pos, CZone* zone);
    // Animation key 15: the shock wave, as an explosion at the owner.
    void Stomp();
    bool CanAttackMeleeFromJump(bool checkLineOfFire);
    // Measured from the jump attack's animation when there is one; tests set it.
    float GetJumpAttackDistance() const { return m_jumpAttackDistance; }
    // The unit direction of the jump attack under way, towards its landing point.
    const vantry::core::vector3df& GetJumpDirection() const { return m_jumpDirection; }
    void SetJumpAttackDistance(float d) { m_jumpAttackDistance = d; }
    // Animation key 17: a drone of the record's template launched from the throw node.
    void DoDroneAttack();
    CGameObject* GetActiveDrone() const { return m_activeDrone; }
    int GetDronesLaunched() const { return m_dronesLaunched; }
    // Animation key 8: the prepared grenade thrown near the target (up to 100 units aside, 50
    // up or down).
    void ThrowGrenade();
    const vantry::core::vector3df& GetLastGrenadeAim() const { return m_lastGrenadeAim; }
    // The kamikaze: an explosion at the owner, then a killing damage to the owner.
    void Detonate();
    // True while the before-teleport timer runs (nothing happens) or when a teleport started.
    bool TryToTeleport();
    bool FindTeleportPoint();
    // First step of every update while teleporting: fade out, jump, fade in (3000 ms in all).
    void UpdateTeleport(int ms);
    bool IsTeleporting() const { return m_teleporting; }
    bool IsTeleportFadingOut() const { return m_fadingOut; }
    int GetTeleportTimer() const { return m_teleportTimer; }
    float GetTeleportBlend() const { return m_teleportBlend; }
    CWayPointObject* GetTeleportWaypoint() const { return m_teleportWaypoint; }
    // The material set of the teleport effect (-1: none, the fade-out is skipped). Activation
    // adds it from the record's material file and name when the object has none yet.
    void SetTeleportMaterial(int set) { m_teleportMaterial = set; }
    int GetTeleportMaterial() const { return m_teleportMaterial; }

    // Death (object event 12): plays the death state or goes to the death effect.
    void Die(const CDamage* damage);

    // --- Weapons: objects made from the library, each with an NPC weapon component ---
    CGameObject* GetRightWeapon() const { return m_rightWeapon; }
    CGameObject* GetLeftWeapon() const { return m_leftWeapon; }
    CGameObject* GetSweepWeapon() const { return m_sweepWeapon; }
    bool CanUseWeaponLeft() const;
    bool CanUseWeaponRight() const;
    bool CanUseWeapons() const { return CanUseWeaponLeft() || CanUseWeaponRight(); }
    void FireWithWeapons(int param, const vantry::core::vector3df& facing);
    void FireWithWeaponLeft(int param, const vantry::core::vector3df& facing);
    void FireWithWeaponObject(CGameObject* weapon, int param, const vantry::core::vector3df& facing);
    void FireWithWeaponRight(int param, const vantry::core::vector3df& facing);
    void FireWithWeapon_SweepAttack(int param, const vantry::core::vector3df& facing);
    void FireWithWeapon_SpawnBullet();
    void StopFire();
    void UpdateWeaponsState(bool firing);
    // Enables or disables the left and right weapon objects; the sweep weapon is not touched.
    void ShowWeapons(bool show);
    // The hands found by the record's names under the owner's node at activation (the sweep
    // weapon hangs on the left one); null while the NPC is not active or has no such node.
    vantry::scene::ISceneNode* GetRightHandNode() const { return m_rightHand; }
    vantry::scene::ISceneNode* GetLeftHandNode() const { return m_leftHand; }

    // The index of a step sound among `count`, avoiding `last`; -1 when there is none.
    static int PickStepSound(int count, int last);

protected:
    // Holds `grenade` ready in the hand and marks it as the AI's one grenade in flight.
    void PrepareGrenade(CGameObject* grenade);
    // Height of the eye above the feet: the measured head, else the body's height.
    float GetLocalHeight() const;
    // Whether the owner stands on `spot` (a cover or a goal it walked to).
    bool StandsOn(const vantry::core::vector3df& spot) const;
    void MeasureHeadHeight();
    void HeadHeightFromWeapon(const CGameObject* weapon);
    bool NeedsRotation() const;
    void UpdateMotionStompAttack();
    void UpdateActionAttackMachineGun();
    void UpdateMotionJumpAttack();
    // Pushes the player out of the owner's body along the owner's facing.
    void PushPlayer();
    vantry::core::vector3df ThrowNodePosition() const;
    vantry::core::vector3df MeleePositionOf(int index) const;
    void SetTeleportBlend(float factor);
    void PlayTeleportSoundOnce();

private:
    void CommonInit();
    // Hurt and dead listener of the owner's health component, when it has one.
    void ListenToHealth();
    void InitStates();
    void InitAttackStates();
    void ResetTimer(ETimer t);
    void UpdateTimers(int ms);
    // The stomp, else the jump attack, when either can start now.
    bool ChooseAttackWithMotion();
    void UpdateAction(int ms);
    // Leaving an attack puts the weapons out of their firing state; entering one, into it.
    void OnExitAction();
    void OnEnterAction(int action);
    void UpdateActionAttack();
    // On its first update, the idle state on a separate action slot.
    void UpdateActionPatrol();
    void UpdateMotion(int ms);
    // What a standing NPC does once its motion has ended; false when that ended the update
    // (a roll, a teleport or a move into cover started).
    bool UpdateMotionEnd();
    // A kamikaze detonates in reach of its target, also on the way; a hovering one sinks
    // towards the target's chest at its speed.
    void UpdateKamikazeApproach(int ms);
    void UpdateMotionMoveInPosition();
    // Motion 7 while the legs move: the locomotion state, the stop in melee reach, the melee
    // goal followed as the target moves, the firing position chosen again now and then.
    void UpdateMoveInPositionWhileMoving();
    // A melee goal that moved with the target is walked to again; true when the update ends
    // here (the move was restarted, or it failed and the NPC stands).
    bool FollowMeleeGoal();
    // Motions 3 and 6 (CNPCComponent_Motions.cpp).
    void UpdateMotionStrafe();
    void UpdateMotionApproachTarget();
    void UpdateMotionFalling(int ms);
    void UpdateMotionTransition();
    void UpdateMotionTakeCover();
    void UpdateMotionFlySpawn();
    void UpdateMotionRoll();
    bool CheckSideRoll(bool left);
    // Both side rolls, right or left first; true when one started.
    bool TrySideRolls(bool rightFirst);
    void MeasureRollDistances();
    void UpdateDyingStage();
    void EndMoveInPosition();
    void SetActionState(int state);
    void SetMotionState(int state);
    void PlayOnSlot(int slot, int state, int mode);
    int CurrentStateOnSlot(int slot) const;
    void LookAtTarget();
    void LookAt(const vantry::core::vector3df& point);
    bool MotionMoving() const;
    CGameObject* CreateWeaponObject(int kind);
    // A weapon object with a node of its own (a model) hangs that node on the hand; one without
    // fires from the hand itself. Detaching undoes either.
    static void AttachWeapon(CGameObject* weapon, vantry::scene::ISceneNode* hand);
    static void DetachWeapon(CGameObject* weapon);
    // The teleport effect's material set, added once the owner has a node to carry it.
    void AddTeleportMaterial();
    void UpdateWeapons(int ms);
    void DeleteWeapons();
    void PlayAggroSound();
    void ReleasePreparedGrenade();
    CZone* OwnerZone() const;
    const CComponentNPC& Rec() const;
    CStatesSetComponent* States() const;
    CMotionComponent* Motion() const;

    static int s_globalRollTimer;
    static CoverSource s_coverSource;

    TComponentRecord<CComponentNPC> m_record;
    CComponentNPC_Config m_config;
    CAIComponent* m_brain = nullptr;
    int m_actionSlot = 0;
    SStates m_states;
    std::vector<TAttacks> m_attacks;
    std::vector<int32_t> m_lofSteps;
    std::vector<SoundId> m_aggroSounds;
    SoundId m_teleportSound = nullptr;
    int m_lastStepSound = -1;

    CGameObject* m_leftWeapon = nullptr;
    CGameObject* m_rightWeapon = nullptr;
    CGameObject* m_sweepWeapon = nullptr;
    vantry::scene::ISceneNode* m_rightHand = nullptr;  // not owned: nodes of the owner's model
    vantry::scene::ISceneNode* m_leftHand = nullptr;
    CGameObject* m_currentTarget = nullptr;
    CGameObject* m_primaryTarget = nullptr;
    CAIGroup* m_group = nullptr;
    int m_meleePosition = -1;
    float m_halfConeSine = 0.0f;
    int m_chosenAttack = -1;
    bool m_attackWithMotion = false;
    int m_transitionState = -1;
    int m_rollState = -1;
    int m_directionCode = 0;
    int m_action = ACTION_NONE;
    bool m_actionDone = false;
    bool m_actionStarted = false;
    int m_motion = MOTION_STAND;
    bool m_motionDone = false;
    bool m_motionStarted = false;
    int m_pose = POSE_STANDING;
    bool m_inCover = false;
    vantry::core::vector3df m_motionDestination{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_goalPosition{0.0f, 0.0f, 0.0f};
    CZone* m_goalZone = nullptr;
    CWayPointObject* m_goalWaypoint = nullptr;
    bool m_followChain = false;
    bool m_animationOwnsFacing = false;
    bool m_keepTargetInSight = false;
    int m_keepInSightTimer = 0;
    int m_dyingStage = 0;
    int m_timers[T_COUNT] = {};
    bool m_aimHigh = false;
    int m_attackLock = -1;
    int m_goalKind = GOAL_NONE;
    vantry::core::vector3df m_targetSnapshot{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_attackAimPoint{0.0f, 0.0f, 0.0f};
    int m_pendingRollBack = -1;
    CCoverPoint* m_previousCover = nullptr;
    CCoverPoint* m_reservedCover = nullptr;
    std::vector<CCoverPoint*> m_defendedCovers;
    int m_grenadesLeft = 0;
    CGameObject* m_preparedGrenade = nullptr;
    CGameObject* m_activeDrone = nullptr;
    int m_dronesLaunched = 0;
    float m_fallSpeed = 0.0f;
    int m_weaponKind = 0;
    bool m_teleporting = false;
    int m_hoverHeight = 0;
    bool m_torsoRequested = false;
    float m_headHeight = -1.0f; // -1 until measured (MeasureHeadHeight)
    float m_flySpeed1 = 0.0f;
    float m_flySpeed2 = 0.0f;
    bool m_flySecondLeg = false;
    vantry::core::vector3df m_flySecondPosition{0.0f, 0.0f, 0.0f};
    float m_preferredRangeOverride = -1.0f;
    int m_stompReaim = -1;
    CGameObject* m_machineGun = nullptr;
    bool m_mayLeaveGun = false;
    vantry::core::vector3df m_jumpDirection{0.0f, 0.0f, 0.0f};
    int m_changeDirection = -1;
    float m_jumpAttackDistance = 0.0f;
    float m_rollLeftDistance = 0.0f;
    float m_rollRightDistance = 0.0f;
    float m_rollForwardDistance = 0.0f;
    int m_coverRollState = -1;
    bool m_coverRollFront = false;
    STorsoAngles m_lastTorso;
    vantry::core::vector3df m_lastGrenadeAim{0.0f, 0.0f, 0.0f};
    bool m_fadingOut = false;
    int m_teleportTimer = 0;
    bool m_teleportSoundPlayed = false;
    int m_teleportMaterial = -1;
    float m_teleportBlend = 0.0f;
    // Where a teleport goes, kept apart from the goal's waypoint: that one carries a run's or a
    // patrol's place in its waypoint chain, which a teleport on the way must not redirect.
    CWayPointObject* m_teleportWaypoint = nullptr;
};
