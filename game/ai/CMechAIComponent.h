// CMechAIComponent (type 26): the enemy mech, a walking war machine with a turning torso, two
// arms with machine guns and a shoulder missile pod. It walks to its target on the navigation
// mesh, steps around other mechs of its template, turns on the spot with turn animations and
// alternates a gun burst and a rocket salvo, each followed by a cool-down. It plays its
// animations on the animation component and is driven by that component's end, key and
// rotation events, and by its motion component's end of a walk. Scripts steer it ("target",
// "enable", "disable", "walk"). The torso and arm aiming and the weapons are in
// CMechAIComponent_Weapons.cpp. Main thread only.
// Its diagnostics go through the engine's logger (os::Printer::logf), which ends each message
// with a line end and, at its default threshold, prints warnings and information alike: each
// message is a line of its own, and the level only sorts failed look-ups (warning) from traces
// (information).
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/BossRecords.h"
#include "game/objects/IComponent.h"
#include "game/sound/SoundId.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CAwarenessComponent;
class CAnimationComponent;
class CGameObject;
class CMotionComponent;
class CWayPointObject;
struct CDamage;

enum E_MECH_STATES : int {
    EMS_IDLE = 0,
    EMS_FOLLOW = 1,
    EMS_FOLLOW_WAYPOINT = 2,
    EMS_SHOOT = 3,
    EMS_SHOOT_MISSILES = 4,
    EMS_MISSILE_POD = 5,
    EMS_COOLDOWN = 6,
    EMS_ROTATE = 7,
    EMS_HURT = 8,
    EMS_DEAD = 9,
    EMS_DISABLED = 10,
};
// The state's name, or null for the disabled state (it has none).
const char* getStringsInternal(E_MECH_STATES state);

class CMechAIComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 26;
    static constexpr int GUN_PROJECTILE_TEMPLATE = 35;
    static constexpr int ROCKET_PROJECTILE_TEMPLATE = 37;
    static constexpr int COOLDOWN_EFFECT_TEMPLATE = 54;
    static constexpr int MUZZLE_FLASH_TEMPLATE = 14;
    // The rocket sound plays again at most every 200 ms while it is still playing.
    static constexpr int ROCKET_SOUND_INTERVAL = 200;

    explicit CMechAIComponent(CGameObject* owner);
    ~CMechAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    // Paralysis (45) pauses the fire loop, its end (46) resumes it.
    void onEvent(const IEvent* event, const EventManager* manager) override;

    void SetState(E_MECH_STATES state);
    E_MECH_STATES GetState() const { return m_state; }
    // The muzzle flash of the left or right guns (made at load; null without the library's).
    CGameObject* GetMuzzleFlash(bool left) const { return left ? m_leftFlash : m_rightFlash; }

    // --- Actions ---
    void StartIdle();
    bool StartWalk();
    bool StartWalkLateral(CGameObject* blocker);
    bool StartWalkToWaypoint(CWayPointObject* waypoint);
    // No aim test holds the guns back: the torso turns towards the target while they fire.
    bool CheckAim() const { return true; }
    // The tracked target object is nearer than the record's attack range (false without a
    // target or a record).
    bool IsInRange() const;
    void StartRotate(bool left);
    // n = 0 draws the size from the record's range.
    void StartShoot(int n);
    void StartShootRockets(int n);
    void StartMissilePod(bool open);
    void StartCoolDown();
    bool CheckTurn();
    void CheckNext();
    void CheckNextAttack();
    // Tests `position` against the other mechs of the owner's template registered with the AI
    // controller, using the owner's move since the last frame (from its previous position):
    // false, with the first such mech in `blocker`, when `position` lies within the two mechs'
    // radii of it and the owner's move points no more than a right angle away from the way
    // from its previous position to it (or `position` is on it). True when the owner
    // has not moved since the last frame, whatever stands there.
    bool IsPositionSafe(const vantry::core::vector3df& position, CGameObject** blocker) const;

    // --- Aiming and weapons (CMechAIComponent_Weapons.cpp) ---
    // The yaw (degrees, [0, 360)) of a horizontal direction: yaw 0 faces +y, 90 faces -x.
    static float YawOfDirection(const vantry::core::vector3df& d);
    // -1 at t = 0, 0 at T / 2, 1 just before T, 0.8 from T on.
    static float SweepFactor(float t, float sweepTime);
    void UpdateTorsoYaw(int ms, bool atTarget);
    void UpdateWeaponsPitch(int ms);
    void SetTorsoNodeRotation();
    void SetWeaponsNodeRotation();
    // The direction a shot from `muzzle` takes: at the target once torso and arms have
    // settled, else along the weapons.
    vantry::core::vector3df ShotDirection(const vantry::core::vector3df& muzzle, bool left) const;
    void Fire(bool left);
    void SecondaryFire(bool left);

    float GetTorsoYaw() const { return m_torsoYaw; }
    void SetTorsoYaw(float yaw) { m_torsoYaw = yaw; }
    void SetAppliedTorsoYaw(float yaw) { m_torsoYawApplied = yaw; }
    float GetWeaponsPitch() const { return m_weaponsPitch; }
    float GetConvergence() const { return m_convergence; }
    int GetTimeInState() const { return m_timeInState; }
    void SetTimeInState(int ms) { m_timeInState = ms; }
    int GetBurstSize() const { return m_burstSize; }
    int GetShotsDone() const { return m_shotsDone; }
    int GetNextRocketIndex(bool left) const { return left ? m_nextLeftRocket : m_nextRightRocket; }
    int GetLastMuzzleIndex() const { return m_lastMuzzleIndex; }
    bool IsWalkingSideways() const { return m_walkingSideways; }
    bool WasHitWhileTurning() const { return m_hitWhileTurning; }
    const CComponentMechAI* GetRecord() const { return m_record.Get(); }
    CComponentMechAI* MutableRecord() { return m_record.Mutable(); }

private:
    void OnEnterState(E_MECH_STATES state);
    void OnExitState(E_MECH_STATES state);
    void OnAnimationFinished();
    void OnAnimationKey(const char* key);
    void OnHurt(int id, const CDamage* damage);
    void Play(const char* animation, float speed, bool loop);
    void AimAtTarget(int ms);
    void PlayStepSound();
    void PlaySound(SoundId id, bool loop, SoundEmitterId* handle) const;
    vantry::core::vector3df NodePosition(vantry::scene::ISceneNode* node) const;
    bool TargetBeyondRange() const;
    CAwarenessComponent* Awareness() const;
    CMotionComponent* Motion() const;
    CAnimationComponent* Animation() const;
    CGameObject* TargetObject() const;
    vantry::core::vector3df TargetPosition() const;
    bool TargetSeen() const;
    bool TargetHeard() const;

    TComponentRecord<CComponentMechAI> m_record;
    CGameObject* m_leftCoolEffect = nullptr;
    CGameObject* m_rightCoolEffect = nullptr;
    vantry::scene::ISceneNode* m_firstArm = nullptr;
    vantry::scene::ISceneNode* m_secondArm = nullptr;
    vantry::scene::ISceneNode* m_body = nullptr;
    // One entry per record entry of that side; null where the model lacks the node (the shot
    // then leaves from the top of the mech).
    std::vector<vantry::scene::ISceneNode*> m_leftGuns, m_rightGuns, m_leftRockets, m_rightRockets;
    E_MECH_STATES m_state = EMS_IDLE;
    int m_burstSize = 0;
    int m_shotsDone = 0;
    int m_timeInState = 0;
    CGameObject* m_leftFlash = nullptr;   // owned
    CGameObject* m_rightFlash = nullptr;  // owned
    float m_torsoYaw = 0.0f;
    float m_torsoYawApplied = 0.0f;
    float m_weaponsPitch = 0.0f;
    float m_weaponsPitchLast = 0.0f;
    float m_convergence = 0.0f;
    int m_followTimer = 0;
    int m_nextLeftGun = 0, m_nextRightGun = 0, m_nextLeftRocket = 0, m_nextRightRocket = 0;
    int m_lastMuzzleIndex = -1;
    SoundId m_fireLoopSound = nullptr, m_fireEndSound = nullptr, m_rocketSound = nullptr, m_coolDownSound = nullptr;
    SoundEmitterId m_fireLoopHandle = -1;
    std::vector<SoundId> m_stepSounds;
    int m_rocketSoundTimer = 0;
    bool m_walkingSideways = false;
    bool m_hitWhileTurning = false;
    bool m_podOpening = false;
    bool m_attached = false;
    // cos(torso limit), taken on the first turn check of any mech and kept for all.
    static float s_turnCos;
    static bool s_turnCosSet;

public:
    // For tests, which build one mech after another with limits of their own. The game never
    // calls it: the first turn check of the program's first mech fixes the limit for every mech
    // of every level after it.
    static void ResetSharedTurnLimit() { s_turnCosSet = false; }
};
