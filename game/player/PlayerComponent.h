// PlayerComponent (component type 32): the player on foot and the hub of the player object. An
// object that has one is a player object: it is never in a zone's object list and keeps its bus
// subscriptions on the global bus. It reads the input through its CPlayerControl base, turns the
// owner, walks it through the collision world, makes it jump, fall, land (with fall damage) and
// fly a jump pad's arc, and writes the player's checkpoint block. Movement is in
// PlayerComponent_Movement.cpp. Main thread only.
//
// The component owns the player's weapon manager and power manager, both made with it. Each
// frame the control's fire edges go to the weapon manager (UpdateFire) and the weapon manager
// runs after the movement; the weapon manager's block leads the player's checkpoint block.
#pragma once

#include <cstdint>

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/sound/SoundId.h"

#include <memory>
#include <vector>

class CLevel;
class MpManager;
class CZone;
struct Capsule;
class CGameCamera;
class CPlayerBaseComponent;
class CPowerManager;
class CWeaponManager;
class CSpawnPointObject;
struct CDamage;

class PlayerComponent : public IComponent, public CPlayerControl, public IUpgradeReceiver
{
public:
    static constexpr int TYPE = 32;
    enum EState { STATE_ON_GROUND = 0, STATE_IN_AIR = 1, STATE_CINEMATIC = 2, STATE_JUMP_PAD = 3, STATE_QUICK_TURN = 4 };
    static constexpr int JUMP_COOLDOWN_MS = 200;
    // The player's side: enemies ration their attacks on it and tell each other of it, and its
    // own side's shots and blasts spare it.
    static constexpr int PLAYER_TEAM = 1;

    explicit PlayerComponent(CGameObject* owner);
    ~PlayerComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    // Re-initialises the weapons (the weapon manager's ReInit).
    void ReInit() override;
    void ResetComponent() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // --- Hub (the mode's own slots) ---
    void UpdateFromInput(int frameMs) override;
    virtual bool MoveTo(const vantry::core::vector3df& target, bool gravity, bool crushActors, bool pushDebris);
    virtual void ReceiveDamage(const CDamage& damage);
    virtual void SpawnPlayer();
    // Back from death: the component reset and initialised again (controls attached, state in
    // the air so the first frames drop the player onto the ground) at its spawn point.
    virtual void Respawn();
    // In a match, the perks of the player's perks component change its weapons (ammunition,
    // fire and reload speed, spread); after the match's start and every respawn.
    void CheckPerksAfterInit();
    // Every frame of a match: a dead player (the host's own by its health; a client's as the
    // host's records say) waits RESPAWN_WAIT_MS of real time, then the host brings it back at
    // a spawn point the level picks and announces it, a client asks its host once.
    void MpUpdateDeadState();
    static constexpr std::uint32_t RESPAWN_WAIT_MS = 2500;

    // Puts the player into the vehicle the level's start point names (when the current spawn
    // point is the level start point): a mounted gun (riding its car when the point also names
    // a car with a car AI), else a bike (configured from its type-37 record), else a mech.
    // Then the point's own script runs (its "spawned here" handler).
    void InitSpawn();
    // Makes `mode` (this or another mode component of the owner) the one enabled mode: the
    // enabled one is disabled first. Null changes nothing.
    void SwitchToMode(IComponent* mode);
    // The vehicle part of a checkpoint: the car or mounted gun the player sat in (by instance id,
    // -1 for none), the bike mode, the mech and its id. Objects that no longer exist are skipped.
    void RestoreVehicleModes(int vehicleId, bool onBike, bool inMech, int mechId);

    void SetState(int state);
    int GetState() const { return m_state; }
    int GetPreviousState() const { return m_previousState; }
    bool IsRunning() const;
    void UpdateFire(int frameMs);
    void StopHealthRegeneration();
    // The HUD's power buttons: the special or the normal power, when the power manager can
    // start it now (CanUsePower); otherwise nothing.
    void UsePower(bool special);
    // The power's use is over: the weapon is shown again.
    void EndUsePower();
    // Makes the power at `power` (a normal or special list position) the current one.
    void SetPower(int power, bool special);
    // A random sound of the record's melee hit list (never the shared generator's value for an
    // empty list); the sound played, or null for an empty list.
    SoundId PlayMeleeHitSound();
    // True when `point` is within the owner's height of the level's player's z and within
    // twice the owner's radius of it horizontally (both inclusive); false without a player.
    bool collisionTo(const vantry::core::vector3df& point, int unused) const;
    // The debug view of the player's body; the level's player-debug switch keeps it off.
    void Draw();
    // One footstep from the level's walking or running list: a random one, never the last one
    // twice in a row; an empty list plays nothing.
    void PlayStepSound();

    // --- Movement ---
    void ComputeControlVelocity();
    void Jump();
    void ResetInitialJumpVelocityZ();
    // The jump speed that reaches the record's jump height times k.
    float JumpSpeedFor(float k) const;
    static constexpr int JUMP_PERK = 12;
    static constexpr int SPEED_PERK = 5;
    // The running match, or null in single player (the player's modes ask it in many places).
    static MpManager* RunningMatch();
    // Whether the player object counts as dead: on a match client as the host's record says,
    // elsewhere by its own health.
    static bool CountsDead(const CGameObject* owner);
    void ResetGravityAmplitude();
    void ApplyExplosionImpulseFrom(const vantry::core::vector3df& from, float amount);
    // The fall damage of a landing after a fall of `height` units: 0 up to the record's safe
    // height (a fall of exactly that height is unhurt), else (height / 100)^2 x the factor.
    float FallDamageFor(float height) const;
    // The first active object of the player's zone whose enabled interactive component's capsule
    // meets the player's; its prompt is shown, the previous one's hidden.
    void CheckInteract();
    // Object events 25 (interact) and 26 (un-interact) to the object in reach, when there is
    // one: its interactive component runs the level script's enter or exit handler (leaving a
    // mounted gun is the gun's exit handler).
    void Interact();
    void UnInteract();
    static constexpr int PLAYER_INTERACT_EVENT = 25;
    static constexpr int PLAYER_UNINTERACT_EVENT = 26;
    // The player's ellipsoid: (r, r, head-room + h / 2), the head-room 10 units, or a
    // sixteenth of the height for a body under 160 units (a level in metres).
    vantry::core::vector3df Radii() const;
    // A body under 160 units high: the level is in metres, not centimetres.
    bool InMetreLevel() const;
    // The same judgement for any body (the player's, which the camera follows); false for none.
    static bool IsMetreLevelBody(const CGameObject* body);
    // The judgement itself, by a height in level units (a body's, a door's).
    static bool IsMetreHeight(float height);
    // A centimetre of the game's original figures in the body's level: 0.01 in a level in
    // metres, 1 in one in centimetres (and for no body).
    static float CentimetreOf(const CGameObject* body);
    // The speed a unit of the control's move value gives the player's body on foot, in a mech
    // and steering a controlled fall, in units a ms: 0.02 (20 cm/s) in a level in centimetres,
    // a hundredth of it in a level in metres, so that the tuning's whole-number stick speeds
    // (a full stick of 35 walks 7 m/s) mean the same pace at both scales.
    static float MoveSpeedPerUnit(const CGameObject* body);

    // --- Water (PlayerComponent_Water.cpp): level scripts mark the dive and the way out ---
    // Entering plays the deep dive sound after a fall deeper than the record's float 11, else
    // the dive sound, unless one of them still plays; leaving stops them and plays the surface
    // sound, and does nothing when neither plays.
    void EnterUnderwater();
    void ExitUnderwater();
    bool IsDiveSoundPlaying() const;

    // --- Look (PlayerComponent_Look.cpp) ---
    // A look-at that locks the view until it ends; a negative time also clears the pitch step.
    void CinematicLookAt(const vantry::core::vector3df& target, int timeMs);
    // A look-at that look input postpones by holdMs; ignored while a cinematic look-at runs.
    void LookAt(const vantry::core::vector3df& target, int timeMs, int holdMs);
    void UpdateLookAt(int frameMs);
    // A double tap on the walk stick, with the settings' quick-turn switch on: the player turns
    // round in QUICK_TURN_MS (no turn while a cinematic look-at runs) in the quick-turn state,
    // which ends with the turn.
    void QuickTurn();
    static constexpr int QUICK_TURN_MS = 500;
    void UpdateAutoLeveling(int frameMs);
    void StartCinematic(const vantry::core::vector3df& unused);
    void EndCinematic();
    // The orientation whose forward axis is dir and whose up is as near `up` as dir allows.
    static void GetQuatFromDir(vantry::core::quaternion& out, const vantry::core::vector3df& dir,
                               const vantry::core::vector3df& up);
    bool IsLookAtRunning() const { return m_lookAtTimeLeft >= 0; }
    // The spherical blend from a to b by t with the three forms a look-at turn uses:
    // perpendicular when the two are nearly opposite, sine weights when apart, a normalised
    // linear blend when close. The mech's look-at turns the same way.
    static vantry::core::quaternion LookSlerp(vantry::core::quaternion a, vantry::core::quaternion b, float t);

    // --- Checkpoints ---
    // A checkpoint at `point`, or (null) at the first enabled spawn point of the player's zone:
    // the level's current spawn point becomes it, the point is disabled and the application
    // saves. Nothing is saved without a point or at a point whose id is -1. Records the zone of
    // the checkpoint and counts the calls. False when nothing was saved.
    bool SaveGame(CSpawnPointObject* point);

    // Clears the control value the player had pending when a teleport moved it.
    void TeleportReset()
    {
        m_targetSet = 0.0f;
        m_pendingControl = 0;
        ++m_teleportCount;
    }

    // The player's skin record (type 35): the component keeps its own copy, so the record
    // given may go away. Null clears it.
    void LoadConfig(const CComponentSkin_Config* config)
    {
        m_skinConfig.reset(config != nullptr ? new CComponentSkin_Config(*config) : nullptr);
    }
    const CComponentSkin_Config* GetSkinConfig() const { return m_skinConfig.get(); }
    // Sets skin `index` of the skin record into the record's material parameter of the power
    // object and of every weapon object, so the arms the player sees wear the team's or the
    // chosen colours. An index outside the record, or no record, changes nothing.
    void SetSkin(int index);
    const CComponentPlayerComponent* GetRecord() const { return m_record.Get(); }
    void SetRecord(const CComponentPlayerComponent* record)
    {
        m_template = record;
        m_record.Load(nullptr, record);
    }
    CPlayerBaseComponent* GetBaseComponent() const;
    // Owned; made with the component.
    CPowerManager* GetPowerManager() const { return m_powerManager.get(); }
    CWeaponManager* GetWeaponManager() const { return m_weaponManager.get(); }
    // The interactive object the player stands in reach of (null for none).
    CGameObject* GetObjectInReach() const { return m_objectInReach; }
    // The weapon manager's frame from the player's eye (the owner's position raised by its
    // height), then the power manager's; a turn the aim assist asks for becomes a look-at.
    void UpdateWeaponManager(int frameMs);
    // The upgrades the game pushes: the reserves of weapons 1008, 4505 and 1009 (0, 1, 3), the
    // grenade power's ammunition (2) and the maximum health (10).
    void ApplyUpgrade(unsigned char type, float modifier) override;

    CZone* m_checkpointZone = nullptr;
    int m_pendingControl = 0;
    int m_teleportCount = 0;
    int m_checkpointCount = 0;

    // --- State (public: the level, the jump pad, the scripts and tests read and set it) ---
    int m_multiplayerId = 0;
    int m_state = STATE_IN_AIR;
    int m_previousState = STATE_IN_AIR;
    CGameCamera* m_camera = nullptr;
    CGameObject* m_objectInReach = nullptr;
    int m_spawnPointId = -1;
    // The match's wait before a respawn: when the player was found dead (real time, ms), and
    // whether a client's request has gone (it is not repeated).
    std::uint32_t m_deadSince = 0;
    bool m_deadSinceSet = false;
    bool m_respawnRequested = false;
    bool m_moved = false;
    vantry::core::vector3df m_groundNormal{0.0f, 0.0f, 1.0f};
    float m_maxSlope = 60.0f;
    float m_minGroundNormalZ = 0.5f;
    bool m_safeJump = false;
    int m_jumpPadTime = 0;
    vantry::core::vector3df m_jumpPadVelocity;
    vantry::core::vector3df m_jumpPadPush;
    vantry::core::vector3df m_jumpPadOrigin;
    int m_jumpCooldown = 0;
    vantry::core::vector3df m_controlVelocity;
    vantry::core::vector3df m_fallVelocity;
    float m_jumpSpeed = 0.0f;
    bool m_doubleJumped = false;
    bool m_jumpKeyReleasedInAir = false;
    float m_gravity = 0.0f;
    vantry::core::vector3df m_gravityDirection{0.0f, 0.0f, -1.0f};
    vantry::core::vector3df m_gravityVector;
    vantry::core::vector3df m_impulse;
    float m_fallTop = 0.0f;
    int m_stepTimer = 0;
    int m_lastStepSound = -1;
    // The level's footstep lists (set by the level; null plays no footsteps) and the footsteps
    // played so far.
    const IPlayerStepSounds* m_stepSounds = nullptr;
    int m_stepCount = 0;
    SoundId m_jumpSound = nullptr;
    SoundId m_hardLandingSound = nullptr;
    SoundId m_fallDamageSound = nullptr;
    SoundId m_deepDiveSound = nullptr;
    SoundId m_diveSound = nullptr;
    SoundId m_surfaceSound = nullptr;
    std::vector<SoundId> m_meleeHitSounds;
    bool m_lookAtStarted = false;
    bool m_cinematicLookAt = false;
    vantry::core::vector3df m_lookAtTarget;
    int m_lookAtTimeLeft = -1;
    int m_lookAtTime = 0;
    vantry::core::quaternion m_lookAtStart;
    vantry::core::quaternion m_lookAtEnd;
    bool m_autoLevelAimed = false;
    float m_autoLevelPitch = 0.0f;
    // Damage the player took from its landings (the last one), for the HUD and tests.
    float m_lastFallDamage = 0.0f;

private:
    void UpdateMovement(int frameMs);
    void UpdateOnGround(int frameMs);
    void UpdateInAir(int frameMs);
    void UpdateJumpPad(int frameMs);
    void Land();
    // Moves `result` horizontally out of the zone's other actors, at most 6 times; the count.
    // Breakable objects the player's body meets are broken on the way (their debris thrown
    // with pushDebris); with crushActors the first actor met is crushed and the pushing ends.
    int PushOutOfActors(vantry::core::vector3df& result, bool crushActors, bool pushDebris) const;
    void BreakDebris(CGameObject* object, const Capsule& body, bool pushDebris) const;
    void UpdateInteraction();
    // InitSpawn's vehicle part, for a level start point (both non-null).
    void StartInVehicle(CLevel* level, CSpawnPointObject* point);
    // What a hit does to a player it leaves alive: the slow power at the low-health mark (single
    // player), the repel flash, the shot's shake and the melee blow's camera jolt and sound.
    void ReactToDamage(const CDamage& damage, bool singlePlayer);
    // The death event: controls off, weapons put away (unless god mode keeps the player), the
    // death sound. Ignored on a match client.
    void OnDeath(const CDamage* damage);
    // Takes this frame's share of the impulse and damps the stored one.
    vantry::core::vector3df TakeImpulse();

    TComponentRecord<CComponentPlayerComponent> m_record;
    std::unique_ptr<CComponentSkin_Config> m_skinConfig;
    std::unique_ptr<CWeaponManager> m_weaponManager;
    std::unique_ptr<CPowerManager> m_powerManager;
};
