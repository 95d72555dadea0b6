// CPlayerBikeComponent (type 36): the player riding a bike along a road of waypoints. The bike
// always tends to its maximum speed, the sideways input steers it within about 17.5 degrees of
// the road's direction, it falls under gravity, crashes against steep walls (damage, a bounce
// to the side, a camera shake), leans and pitches with the motion and fires alternately from
// two muzzles. A scripted move rides a Hermite curve to a point. The engine speed and gear are
// derived from the bike's speed (CPlayerBikeComponent_Engine.cpp) for the engine sound and four
// motion loops. CPlayerBikeConfig (type 37) carries the ten tuning values that a spawn point's
// bike object or a script copies into the mode. Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CarSounds.h"
#include "game/player/CPlayerControl.h"
#include "game/sound/SoundId.h"

#include <array>
#include <memory>

class CGameCamera;
class CWayPointObject;
class PlayerComponent;
struct CDamage;

namespace vantry::scene {
class ISceneNode;
class ICameraSceneNode;
}

class CPlayerBikeConfig : public IComponent
{
public:
    static constexpr int TYPE = 37;
    explicit CPlayerBikeConfig(CGameObject* owner) : IComponent(TYPE, owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    const CComponentPlayerBikeConfig* GetRecord() const { return m_record.Get(); }

private:
    TComponentRecord<CComponentPlayerBikeConfig> m_record;
};

// The bike's engine model: rpm and gear from the speed (see ComputeRPMAndGear).
struct SBikeEngine
{
    int rpm = 850;
    int gear = 0;
    float lastSpeed = 0.0f;
    bool accelerating = true;
    bool shifting = false;
};

// Volume and pitch of one motion loop at an rpm, with v the master x group volume.
struct SBikeLoopLevel
{
    float volume = 0.0f;
    float pitch = 0.0f;
};

class CPlayerBikeComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 36;
    enum EState { STATE_RIDING = 0, STATE_SCRIPTED_MOVE = 1, STATE_WRECKED = 2 };
    static constexpr float MAX_STEERING = 0.6f;
    static constexpr int SPEED_HISTORY = 30;
    static constexpr int SINK_HISTORY = 5;
    static constexpr int LOOP_COUNT = 4;
    static constexpr int TOP_RPM = 10500;
    static constexpr int MAX_CURVE_POINTS = 10000;

    explicit CPlayerBikeComponent(CGameObject* owner);
    ~CPlayerBikeComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // The level's answer, taken at Load: without a bike the mode stays disabled and inert.
    bool HasBike() const { return m_levelHasBike; }
    void SetLevelHasBike(bool has) { m_levelHasBike = has; }

    // Copies the ten tuning values into the record in use and re-reads them.
    void Configure(const CComponentPlayerBikeConfig* config);
    // The road the bike follows from w on (its next waypoint is the target); null clears it.
    void SetRoad(CWayPointObject* w);
    void StartMoveTo(const vantry::core::vector3df& end, const vantry::core::vector3df& endDirection,
                     const char* animation);
    void SetState(int state);
    int GetState() const { return m_state; }
    // The next point of the scripted curve; false (out untouched) once the curve is used up.
    bool GetNextMoveToPoint(vantry::core::vector3df& out);

    // One step of the engine model for the bike's speed (units per ms) over ms.
    void ComputeRPMAndGear(float speed, int frameMs);
    // The four motion loops' levels at rpm (master volume v).
    static SBikeLoopLevel LoopLevel(int loop, int rpm, float v);
    // The synthesiser's rpm for the model's rpm: 0.8 of it, folded at the top.
    static int SynthRpm(int rpm);
    // The bike's column of the engine sound synthesiser: five on and four off layers with their
    // rpm bands, rpm 0 to 10500, priorities 100 and 50, ignored gears -1 and 0, the rpm filter at
    // 0.1, the emitters' maximum distance 5000, and the model's rpm and gear to start from. The
    // layers' data are left to the caller.
    void FillEngineSoundParameters(CSInitParameters& params) const;
    // Opens the nine layer files (ON_LAYERS, then OFF_LAYERS) as the layers' data: mode 1
    // streamed, mode 0 into memory; a file that cannot be opened, or another mode, leaves -1.
    // The third argument is not read. Nothing without the sound engine (InitEngineSounds).
    void GetDataHandles(CSInitParameters* params, int mode, int unused);
    static const char* const ON_LAYERS[5];
    static const char* const OFF_LAYERS[4];
    // What the last frame handed the synthesiser (command, rpm, gear, position).
    const CSUpdateParameters& GetEngineSoundUpdate() const { return m_synthUpdate; }

    void SetRecord(const CComponentPlayerBikeComponent* record)
    {
        m_template = record;
        m_record.Load(nullptr, record);
        ReInit();
    }
    const CComponentPlayerBikeComponent* GetRecord() const { return m_record.Get(); }

    // The bike's objects (the bike with its cockpit, the speed dial, the glass, the holograms;
    // any may be null), owned from now on: Load hands over the ones it makes from the library.
    // Finds the camera, the muzzles and the cockpit mounts on the bike's model, takes the
    // handlebar clip's length ("idle_to_turn_left") and starts the bike idling ("idle2",
    // looping).
    void SetBikeObjects(std::unique_ptr<CGameObject> bike, std::unique_ptr<CGameObject> dial,
                        std::unique_ptr<CGameObject> glass, std::unique_ptr<CGameObject> holograms);
    CGameObject* GetBikeObject() const { return m_bikeObject.get(); }
    CGameObject* GetDialObject() const { return m_dialObject.get(); }
    int GetHandlebarLength() const { return m_handlebarLength; }
    float GetHandlebarTime() const { return m_handlebarTime; }
    int GetAnimationStep() const { return m_animationStep; }
    int GetDialLastFrame() const { return m_dialLastFrame; }

    // Set by the level when it makes the player; may stay null.
    CGameCamera* m_camera = nullptr;

    // The closest target in the bike camera's view (the level's frustum query) that no wall
    // hides from origin: aimPoint becomes its point and it is returned; else null and aimPoint
    // stays.
    CGameObject* GetTarget(const vantry::core::vector3df& direction, const vantry::core::vector3df& origin,
                           vantry::core::vector3df& aimPoint) const;
    // The bike model's camera (found at Init); a test may hand in another.
    vantry::scene::ICameraSceneNode* GetBikeCamera() const { return m_bikeCamera; }
    void SetBikeCamera(vantry::scene::ICameraSceneNode* camera) { m_bikeCamera = camera; }

    // --- State (public: scripts, the level and tests read it) ---
    int m_state = STATE_RIDING;
    float m_maxSpeed = 0.0f;
    float m_targetSpeed = 0.0f;
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};
    bool m_airborne = false;
    bool m_bouncing = false;
    float m_steering = 0.0f;
    bool m_bounceSide = false;
    float m_handlebarTime = 0.0f;
    int m_handlebarLength = 0;
    int m_animationStep = 0;
    int m_dialLastFrame = 0;
    int m_dialFrame = 0;
    int m_dialStep = 0;
    float m_speedSum = 0.0f;
    std::array<float, SPEED_HISTORY> m_speedHistory{};
    int m_speedIndex = 0;
    float m_sinkValue = 0.0f;
    std::array<float, SINK_HISTORY> m_verticalHistory{};
    int m_verticalIndex = 0;
    vantry::core::vector3df m_shakeOffset{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_shakeVelocity{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_cameraBase{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_cameraPosition{0.0f, 0.0f, 0.0f};
    float m_effectParam = 0.0f;
    int m_tiltRemaining = 0;
    int m_tiltTotal = 0;
    vantry::core::quaternion m_tiltTarget{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_tiltStart{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_tiltCurrent{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::vector3df m_lastGroundNormal{0.0f, 0.0f, 1.0f};
    bool m_muzzleToggle = false;
    int m_shotCount = 0;
    bool m_lastShotLeft = false;
    vantry::core::vector3df m_aimPoint{0.0f, 0.0f, 0.0f};
    CGameObject* m_aimedObject = nullptr;
    CWayPointObject* m_roadTarget = nullptr;
    vantry::core::vector3df m_planeNormal{0.0f, 0.0f, 0.0f};
    float m_planeDistance = 0.0f;
    vantry::core::vector3df m_roadDirection{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_curveStart{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_startTangent{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_curveEnd{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_endTangent{0.0f, 0.0f, 0.0f};
    float m_curveParameter = 0.0f;
    float m_curveStep = 0.0f;
    vantry::core::vector3df m_curvePoint{0.0f, 0.0f, 0.0f};
    SoundId m_crashSound = nullptr;
    SoundId m_gunSound = nullptr;
    int m_crashCount = 0;
    int m_hologramHits = 0;
    float m_lastLandingSpeed = 0.0f;
    // Engine model and sounds.
    int m_engineCommand = 0;
    SBikeEngine m_engine;
    std::array<SoundId, LOOP_COUNT> m_loopSounds{};
    std::array<SoundEmitterId, LOOP_COUNT> m_loopHandles{{-1, -1, -1, -1}};
    std::array<SBikeLoopLevel, LOOP_COUNT> m_loopLevels{};

private:
    // Record values by their use.
    float GroundSteerRate() const;
    float AirSteerRate() const;
    float GroundTurnRate() const;
    float AirTurnRate() const;
    float Gravity() const;
    float TiltRate() const;
    int CornerThreshold() const;
    float CornerSpeedLoss() const;
    float CornerMinSpeed() const;

    float UpdateSteering(int frameMs);
    void UpdateHandlebar(int frameMs);
    // The common tail of a frame: the bike's, glass's, holograms' and dial's animations.
    void UpdateBikeObjects(int frameMs);
    float UpdateMotion(int frameMs);
    void MoveAndCollide(int frameMs, float m);
    void UpdateCamera(int frameMs, float m, float& mean);
    float UpdateTurning(int frameMs, float t);
    void UpdateTilt(int frameMs);
    void UpdateOrientation(float m, float mean, float turnAngle);
    void RefreshBikeNode();
    void Fire();
    void LaunchShot(const vantry::core::vector3df& origin);
    void UpdateScriptedMove(int frameMs);
    // The bike object takes the owner's position and rotation.
    void BikeFollowsOwner();
    void UpdateRoad();
    void UpdateEngineSounds();
    // Makes the synthesiser over the sound engine (only while a sound manager exists).
    void InitEngineSounds();
    void StartEngine();
    void StopEngine();
    void BuildPassingPlane(CWayPointObject* previous, CWayPointObject* target);

    std::unique_ptr<CarSoundsAuvoEngine> m_soundEngine;
    std::unique_ptr<CarSounds> m_synth;
    CSUpdateParameters m_synthUpdate;
    TComponentRecord<CComponentPlayerBikeComponent> m_record;
    PlayerComponent* m_player = nullptr;
    bool m_levelHasBike = false;
    // The bike's objects, made from the library at Load and owned here: the bike with its
    // cockpit, the speed dial, the glass and the holograms (the last two may be absent).
    void MakeBikeObjects();
    std::unique_ptr<CGameObject> m_bikeObject;
    std::unique_ptr<CGameObject> m_dialObject;
    std::unique_ptr<CGameObject> m_glassObject;
    std::unique_ptr<CGameObject> m_hologramsObject;
    vantry::scene::ISceneNode* m_cameraNode = nullptr;
    vantry::scene::ICameraSceneNode* m_bikeCamera = nullptr;
    vantry::scene::ICameraSceneNode* m_previousCamera = nullptr;
    vantry::scene::ISceneNode* m_leftMuzzle = nullptr;
    vantry::scene::ISceneNode* m_rightMuzzle = nullptr;
};
