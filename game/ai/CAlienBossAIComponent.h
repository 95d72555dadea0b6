// CAlienBossAIComponent (type 25): the brain of the alien boss. It drives the boss through the
// named states of its object's states set, runs the attack sequence of its record (telekinesis
// throw, laser, rocket launcher, machine gun, drones, shockwave), turns one of two wrists before
// a weapon that needs it, keeps its preferred distance by walking or leaping between the jump
// points of its zone, and teleports, walks or jumps to waypoints on a script's order. The
// health component of the boss's library object asks IsImmuneToDamage before it applies damage:
// the weapon groups of the record that the script made invulnerable do nothing. That object is
// 38001, the id the health component's damage rule checks and the levels place the boss as (the
// boss's own notes gave 37969 once; the health component, which does the asking, decides).
//
// The boss's object carries a states set (12), health (13), awareness (18), motion (16) and
// actors collision (11). Object events arrive through OnEvent; the IEventRecv side does
// nothing. It leaps between its zone's jump points (a test may hand others in with
// SetJumpPointSource). Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/BossRecords.h"
#include "game/objects/IComponent.h"
#include "game/level/CZone.h"
#include "game/weapons/CombatMatch.h"

#include <cstdint>
#include <vector>

class CAwarenessComponent;
class CGameObject;
class CHealthComponent;
class CLaserRaySceneNode;
class CMotionComponent;
class CStatesSetComponent;
class CWayPointObject;
class CZone;
class IThrownObjectMotion;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CAlienBossAIComponent : public IComponent, public IEventRecv, public IDamageImmunity
{
public:
    static constexpr int TYPE = 25;
    static constexpr int TENTACLE_TEMPLATE = 20;
    static constexpr int LASER_SHOT_TEMPLATE = 9005;
    static constexpr int MUZZLE_FLASH_TEMPLATE = 14;
    static constexpr int DRONE_INSTANCE_ID = 6666666;
    static constexpr int TELEPORT_TIME = 560;       // ms from the vanish to the end
    static constexpr int TELEPORT_REAPPEAR = 400;   // shown again below this many ms left

    enum EWeapon : int { WEAPON_NONE = -1, WEAPON_TELEKINESIS = 0, WEAPON_LASER = 1, WEAPON_ROCKET = 2, WEAPON_MACHINE_GUN = 3 };
    enum EAttack : int { ATTACK_THROW = 0, ATTACK_LASER = 1, ATTACK_ROCKET = 2, ATTACK_MACHINE_GUN = 3, ATTACK_DRONE = 4, ATTACK_SHOCKWAVE = 5 };

    // The named states, in the order they are looked up.
    enum EState : int {
        S_IDLE, S_WAIT, S_STRAFE_LEFT, S_STRAFE_RIGHT, S_RUN, S_MOVE_BACK, S_FOLLOW_PLAYER, S_HIT, S_HEAD_SHOT,
        S_START_JUMP, S_JUMP, S_END_JUMP, S_TAUNT, S_DEATH, S_MG_START, S_MG_WAIT, S_MG_STOP, S_ROCKET_START,
        S_ROCKET_WAIT, S_ROCKET_STOP, S_LASER_START, S_LASER_WAIT, S_LASER_STOP, S_TK_START, S_TK_WAIT, S_TK_STOP,
        S_DRONE_START, S_DRONE_WAIT, S_DRONE_STOP, S_SHOCKWAVE, S_CHANGE_WEAPON, S_TELEPORT_START, S_TELEPORT_END,
        S_COUNT
    };
    static const char* const StateNames[S_COUNT];
    // 0.01 for a body under 160 units high (it stands in a level in metres), else 1 (also
    // without a body): the factor of the fixed distances in centimetres of the boss (measured
    // on its target), of the alien commander (on itself) and of the fire trail (on its target).
    static float UnitScale(const CGameObject* target);

    // A jump point of a zone: the waypoint and a scratch value (its squared distance from the
    // target while a jump is chosen); the zone's own entries.
    using TJumpPoint = CZone::TWayPoint;
    // Where the jump points of a zone come from when not from the zone itself (a test).
    using JumpPointSource = std::vector<TJumpPoint>* (*)(CZone* zone);
    static void SetJumpPointSource(JumpPointSource source) { s_jumpPoints = source; }
    // The zone's jump points (the source's when one is set); null without a zone.
    static std::vector<TJumpPoint>* JumpPoints(CZone* zone)
    {
        if (s_jumpPoints != nullptr)
            return s_jumpPoints(zone);
        return zone != nullptr ? &zone->GetJumpPoints() : nullptr;
    }

    explicit CAlienBossAIComponent(CGameObject* owner);
    ~CAlienBossAIComponent() override;
    int GetType() const override { return TYPE; }

    // With a stream a private record is read (false when it does not read); the level pool is
    // asked to hold the drone, rocket, tentacle and laser-shot templates.
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int dt) override;
    void OnEvent(int event, const void* data) override;
    void onEvent(const IEvent*, const EventManager*) override {}

    // The first weapon group of the record that lists the damage's weapon decides: immune
    // while its bit is set. A weapon in no group is never refused.
    bool IsImmuneToDamage(const CDamage& damage) const override;
    // Phase 1 guards group 0; phases outside the groups (and beyond 32) change nothing.
    void SetInvulnerable(int phase, bool on);
    uint32_t GetInvulnerableBits() const { return m_invulnerable; }
    // Enters the named state on slot 0; an unknown name prints "SetStateByString(%s)...FAIL".
    void SetStateByString(const char* name);
    // The script bridge's switch: the AI on or off; either way the boss is no longer busy.
    void EnableAI(bool on)
    {
        m_aiEnabled = on;
        m_Busy = false;
    }

    // --- Small operations ---
    int GetNextAttackIndex(int i) const;
    static int GetHand(int weapon) { return weapon == WEAPON_MACHINE_GUN ? 0 : 1; }
    static float GetWristAngle(int weapon);
    bool IsJumping() const;
    bool CheckNextAction() { return DoNextAttack(); }
    // Launched drones fly on their own (their own brain); the boss has nothing to steer.
    void UpdateDroneAttack() {}

    // --- Attacks ---
    bool DoNextAttack();
    void DoChangeWeapon(int weapon, int state);
    bool CanDoThrowAttack();
    void DoThrowAttack();
    bool CanSpawnDrone() const;
    bool DoLaunchDrone();
    void DoShockwave();

    // --- Movement, jumps and teleport ---
    bool CanShootTarget() const;
    bool CanJump();
    void UpdateMovement(int dt);
    void UpdateJump(int frameMs);
    void UpdateTeleport(int frameMs);
    void DoTeleportPortal();
    void SetGOTO(int waypointId);
    void SetRandomJUMPTO(const std::vector<int>& waypointIds);
    void StartTeleportTo(int waypointId);

    // --- Read by tests and the script bridge ---
    int GetCurrentWeapon() const { return m_currentWeapon; }
    int GetAttackIndex() const { return m_attackIndex; }
    int GetAttackPause() const { return m_attackPause; }
    int GetPendingState() const { return m_pendingState; }
    float GetWrist(int hand) const { return m_wristAngle[hand == 0 ? 0 : 1]; }
    bool IsBusy() const { return m_Busy; }
    bool IsTargetInRange() const { return m_targetInRange; }
    bool IsShockwaveForced() const { return m_forceShockwave; }
    bool IsLaserFiring() const { return m_laserFiring; }
    bool IsAIEnabled() const { return m_aiEnabled; }
    bool IsTeleporting() const { return m_teleporting; }
    int GetTeleportTimer() const { return m_teleportTimer; }
    int GetJumpCooldown() const { return m_jumpCooldown; }
    CWayPointObject* GetJumpTarget() const { return m_jumpTarget; }
    float GetJumpHeight() const { return m_jumpHeight; }
    float GetJumpLength() const { return m_jumpLength; }
    bool GetJumpKey() const { return m_jumpKey; }
    int GetStateIndex(int state) const { return state >= 0 && state < S_COUNT ? m_stateIdx[state] : -1; }
    const std::vector<CGameObject*>& GetDrones() const { return m_drones; }
    CGameObject* GetThrowable() const { return m_throwable; }
    CGameObject* GetTentacle() const { return m_pTentacle; }
    const CComponentAlienBossAI* GetRecord() const { return m_config; }

protected:
    // The record in use; an empty one while none is known.
    const CComponentAlienBossAI& Rec() const;
    CStatesSetComponent* States() const { return m_statesSet; }
    CAwarenessComponent* Awareness() const;
    CMotionComponent* Motion() const;
    CHealthComponent* Health() const;
    CGameObject* Target() const;
    CZone* Zone() const;
    int CurrentState() const;
    int CurrentStateType() const;
    bool IsIn(int state) const;
    void Enter(int state);
    vantry::core::vector3df NodePosition(int node) const;
    vantry::core::vector3df Facing() const;
    void StopMotion();

    void UpdateAI(int dt);
    void UpdateWrist(int dt);
    void UpdateAttack(int dt);
    void UpdateNextAttack(int dt);
    void UpdateLaser();
    void UpdateThrow(int dt);
    void UpdateMuzzleFlash(int dt);
    void OnAnimationKey(int key, int argument);
    void FireProjectile(int templateId, int node, int spreadZ, bool flash);
    void LaunchLaserShot();
    void EndThrow();
    bool MoveTowards(const vantry::core::vector3df& goal, CZone* zone, bool busy);
    std::vector<CWayPointObject*> WayPointsWithId(int id) const;

private:
    const CComponentAlienBossAI* m_config = nullptr;
    CComponentAlienBossAI* m_ownedConfig = nullptr;
    std::vector<CGameObject*> m_drones;
    CStatesSetComponent* m_statesSet = nullptr;
    int m_currentWeapon = WEAPON_NONE;
    int m_stateIdx[S_COUNT];
    int m_pendingState = -1;
    float m_followTimer = 0.0f;
    bool m_Busy = false;
    bool m_targetInRange = false;
    bool m_laserFiring = false;
    bool m_targetHidden = false;
    CLaserRaySceneNode* m_laserNode = nullptr;
    vantry::core::vector3df m_laserEnd{0.0f, 0.0f, 0.0f};
    CGameObject* m_throwable = nullptr;
    IThrownObjectMotion* m_throwMotion = nullptr;
    CGameObject* m_pTentacle = nullptr;
    int m_attackIndex = -1;
    int m_attackPause = -1;
    bool m_forceShockwave = false;
    vantry::scene::ISceneNode* m_nodes[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    float m_wristAngle[2] = {0.0f, 0.0f};
    CGameObject* m_muzzleFlash = nullptr;
    int m_muzzleFlashTimer = 0;
    CWayPointObject* m_jumpTarget = nullptr;
    float m_jumpLength = 0.0f;
    float m_jumpHeight = 0.0f;
    int m_jumpCooldown = 0;
    bool m_jumpKey = false;
    CWayPointObject* m_teleportTarget = nullptr;
    bool m_teleporting = false;
    int m_teleportTimer = 0;
    bool m_aiEnabled = true;
    uint32_t m_invulnerable = 0;
    int m_frameMs = 0;  // the frame time of the running update

    static JumpPointSource s_jumpPoints;
};
