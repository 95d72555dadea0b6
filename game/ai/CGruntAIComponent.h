// CGruntAIComponent (type 21): the brain of the jet-pack soldier. It shoots a two-muzzle
// pistol, throws grenades, strikes in melee, ducks into low cover, strafes, runs, makes
// jet-assisted jumps, patrols waypoints, holds a defence point and can be flown in by a script
// over two waypoints. Everything plays as named states of the owner's states set; the
// animations' keys come back as object events and fire the shots, throw the grenade, hit in
// melee. Perception is the awareness component's, movement the motion component's, attack
// rationing the AI controller's. The decisions (CheckNext and the actions it picks) are in
// CGruntAIComponent_Tactics.cpp. It mans a mounted gun (type 55) a script names by object id,
// sitting on the gun's seat node until the target leaves the gun's range. Main thread only.
// Its diagnostics go through the engine's logger (os::Printer::logf), which ends each message
// with a line end and, at its default threshold, prints warnings and information alike: each
// message is a line of its own, and the level only sorts failed look-ups (warning) from traces
// (information).
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/NPCRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CAwarenessComponent;
class CGameObject;
class CMotionComponent;
class CStatesSetComponent;
class CWayPointObject;
class CZone;
struct CDamage;

class CGruntAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 21;
    enum EMode : int { MODE_FREE = 0, MODE_TO_GUN = 1, MODE_DEFEND = 2, MODE_PATROL = 3 };
    enum EDirection : int { JUMP_FORWARD = 0, JUMP_BACKWARD = 1, JUMP_LEFT = 2, JUMP_RIGHT = 3 };

    explicit CGruntAIComponent(CGameObject* owner);
    ~CGruntAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override;
    // The per-object configuration (type 22), each call a new private copy.
    void LoadConfig(const CComponentGruntAI_Config* config);
    bool LoadConfig(CMemoryStream* stream);
    void Init() override;
    void ReInit() override;
    // Finds the fly nodes, the two muzzles and the hand under the owner's node; hides the jet
    // flames when the renderer cannot draw them.
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    // One bool: the owner is dead. A dead grunt read back is hidden.
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // --- Tactics (CGruntAIComponent_Tactics.cpp) ---
    void CheckNext(bool);
    void CheckNextPause(bool);
    bool CheckNextIdle();
    bool CheckNextAction();
    void StartIdle();
    bool DoRunToDesiredPosition(bool walk);
    bool DoRun();
    bool DoJump();
    // A jet jump onto one of the zone's jump points, held as the post on success.
    bool DoJumpToJumpPoint(CGameObject* target);
    bool CanJump(const vantry::core::vector3df& destination, CGameObject* target, bool exact);
    bool DoStafeAvoid();
    // Side hop: a random side first, then the other; false without a post-free hop that lands
    // on the zone's mesh.
    bool DoJumpAvoid();
    // Whether the hop of side 1 (left) or 2 (right) lands within 10 units of the zone's mesh
    // and the motion component can move there.
    bool TestJumpAvoid(int side);
    bool DoPistolAttack();
    bool DoGrenadeAttack();
    void ThrowGrenade();
    void Fire(bool muzzleA);
    bool HasLineOfFireWithTargetFrom(CGameObject* target, const vantry::core::vector3df& from, bool high) const;
    void StartWaitCover();
    bool DoDuckToCover();
    void UpdateWaitCover(int ms);

    // --- Mounted gun and sounds ---
    // Sits on the gun chosen by "use_machinegun" or "use_machinegun_from_car".
    void UseMachineGun(bool active);
    // Gets off the held gun (if any), back into the zone where the seat left it.
    void LeaveMachineGun();
    // A line of the aggro list when the target is the player and none of the list plays; never
    // the controller's last aggro line twice in a row when the list has another.
    void PlayAggroSounds();

    // --- Jet pack ---
    // Shows or hides every fly node (the folded pack: hidden while the jets burn).
    void SetFlyNodes(bool visible);
    // Tilts the first fly node (its first Euler angle) to the ground one body height behind
    // the owner; nothing without a fly node or without ground there.
    void AssertPitchOnMove();
    // The same angle as the owner's pitch, its yaw and roll kept.
    void AssertPitchOnDeath();
    const std::vector<vantry::scene::ISceneNode*>& GetFlyNodes() const { return m_flyNodes; }
    // The model's muzzle A (the record's right fire node) or B and the hand that holds a
    // grenade, found once when the object is activated; null while inactive or missing.
    vantry::scene::ISceneNode* GetMuzzleNode(bool muzzleA) const { return muzzleA ? m_muzzleNodeA : m_muzzleNodeB; }
    vantry::scene::ISceneNode* GetHandNode() const { return m_handNode; }

    // --- Queries ---
    int GetMode() const { return m_mode; }
    int GetCurrentState() const;
    int GetStateIndex(const char* name) const;
    int GetGrenadesLeft() const { return m_grenadesLeft; }
    CGameObject* GetHeldGrenade() const { return m_heldGrenade; }
    float GetThreat() const { return m_threat; }
    int GetAttackCooldown() const { return m_attackCooldown; }
    int GetDeathState() const { return m_deathState; }
    int GetJumpStart() const { return m_jumpStart; }
    const vantry::core::vector3df& GetDesiredPosition() const { return m_desiredPosition; }
    float GetFreeMoveSpeed() const { return m_freeMoveSpeed; }
    bool IsSecondLegPending() const { return m_secondLegPending; }
    int GetCoverWaitDuration() const { return m_coverWaitDuration; }
    int GetShotsFired() const { return m_shotsFired; }
    const vantry::core::vector3df& GetLastShotPoint() const { return m_lastShotPoint; }
    CWayPointObject* GetPost() const { return m_post; }
    CGameObject* GetMachineGun() const { return m_machineGun; }
    bool IsOnGun() const { return m_onGun; }
    int GetLastStepSound() const { return m_lastStepSound; }
    const CComponentGruntAI* GetRecord() const { return m_record.Get(); }
    CComponentGruntAI* MutableRecord() { return m_record.Mutable(); }
    const CComponentGruntAI_Config& GetConfig() const { return m_config; }

private:
    void UpdateStateFinished();
    void UpdateMotionFinished();
    void OnDeath(const CDamage* damage);
    // Frees the held post in its zone's jump points when this grunt took it there (or hands it,
    // still taken, to another grunt that holds the same point), and forgets it.
    void ReleasePost();
    // Holds the waypoint a command names as the post, taking it among its zone's jump points when
    // it is a free one there.
    void TakeCommandedPost(CWayPointObject* waypoint);
    static std::vector<CGruntAIComponent*>& LiveGrunts();
    // The tilt of the ground behind the owner, in degrees; false without a level or a hit.
    bool GroundPitch(float& degrees) const;
    void OnAnimationKey(int key, int argument);
    // Key 18 of the death clip, alive or dead: argument 1 starts the targetable component's
    // death effect, argument 2 makes the corpse.
    void OnDeathKey(int argument);
    void OnHurt();
    void OnAlert(const void* data);
    void Enter(int state);
    void LookAt(const vantry::core::vector3df& point);
    void TakeTicket();
    void GiveTicketBack();
    void PlaySoundAt(SoundId id, SoundEmitterId* handle) const;
    bool IsJumpState(int state) const;
    CGameObject* Target() const;
    vantry::core::vector3df TargetPosition() const;
    bool TargetSeen() const;
    bool TargetHeard() const;
    CAwarenessComponent* Awareness() const;
    CMotionComponent* Motion() const;
    CStatesSetComponent* States() const;
    CZone* OwnerZone() const;
    vantry::core::vector3df MuzzlePosition(bool muzzleA) const;
    int NextStateOf(int state) const;

    TComponentRecord<CComponentGruntAI> m_record;
    CComponentGruntAI_Config m_config;
    int m_idle = -1, m_attackIdle = -1, m_attack = -1, m_walk = -1, m_run = -1, m_throwGrenade = -1,
        m_machineGunFire = -1, m_toLowCover = -1, m_fromLowCover = -1, m_coverWait = -1, m_recharge = -1,
        m_melee = -1, m_deadAir = -1, m_nullStrafe = -1;
    int m_jumpStart = -1, m_flight = -1, m_inAirFire = -1, m_landing = -1, m_deathState = -1;
    int m_jumpStarts[4] = {-1, -1, -1, -1}, m_inAirFires[4] = {-1, -1, -1, -1}, m_landings[4] = {-1, -1, -1, -1};
    int m_sideHops[2] = {-1, -1};
    int m_attackCooldown = 0;
    CWayPointObject* m_post = nullptr;
    bool m_postTakenInZone = false;  // this grunt marked the post taken in its zone's jump points
    CWayPointObject* m_patrol = nullptr;
    CGameObject* m_heldGrenade = nullptr;
    int m_grenadesLeft = 0;
    int m_coverWaitElapsed = 0;
    int m_coverWaitDuration = 0;
    SoundId m_jetSound = nullptr, m_landingSound = nullptr, m_deathInAirSound = nullptr;
    SoundEmitterId m_jetHandle = -1;
    std::vector<SoundId> m_fireSounds;
    std::vector<SoundId> m_aggroSounds;
    std::vector<vantry::scene::ISceneNode*> m_flyNodes;  // not owned: nodes of the owner's model
    vantry::scene::ISceneNode* m_muzzleNodeA = nullptr;   // not owned, as the fly nodes
    vantry::scene::ISceneNode* m_muzzleNodeB = nullptr;
    vantry::scene::ISceneNode* m_handNode = nullptr;
    int m_mode = MODE_FREE;
    vantry::core::vector3df m_desiredPosition{0.0f, 0.0f, 0.0f};
    float m_freeMoveSpeed = 0.0f;
    CZone* m_desiredZone = nullptr;
    bool m_secondLegPending = false;
    bool m_secondLegRunning = false;
    bool m_motionFinished = false;
    bool m_stateFinished = false;
    int m_finishedState = -1;
    vantry::core::vector3df m_secondLegPosition{0.0f, 0.0f, 0.0f};
    int m_firstLegSpeed = 0;
    int m_secondLegSpeed = 0;
    float m_threat = 0.0f;
    int m_lastStepSound = -1;
    CGameObject* m_machineGun = nullptr;
    bool m_onGun = false;
    int m_shotsFired = 0;
    vantry::core::vector3df m_lastShotPoint{0.0f, 0.0f, 0.0f};
};
