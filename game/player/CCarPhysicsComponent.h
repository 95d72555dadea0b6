// CCarPhysicsComponent (component type 69): a drivable car. A game object whose body, wheels,
// engine, gearbox and tyres are simulated each frame and whose pose is written back to the
// object. Drivers (the player's car mode, the car AI) only set throttle, brake, steering angle
// and the driver bits. The physics works in the vehicle frame: physics (x, y, z) = world
// (x, z, y), y up, metres and seconds; positions in world units (100 per metre).
//
// Files: this one (configuration, tables, lifecycle, frame order, driving inputs, save state),
// _Driving.cpp (the physics step and gearbox), _Suspension.cpp (ground following and body
// attitude), _Walls.cpp (walls, other cars, the player on foot, crashes).
//
// A configuration record with fewer than two gear ratios, a zero ratio, wheel radius or mass is
// refused: Load returns false and the car stays inert (it never steps). The car registers with
// the car collision manager on its first Init and leaves its list when destroyed.
// Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/quaternion.h"
#include "game/objects/IComponent.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CCollisionResult.h"
#include "game/player/CarSounds.h"
#include "game/player/PhysicObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCollisionManagerCar;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCarPhysicsComponent : public IComponent, public PhysicObject
{
public:
    static constexpr int TYPE = 69;
    static constexpr int TORQUE_POINTS = 10;
    static const int TORQUE_RPM[TORQUE_POINTS];
    static constexpr int TORQUE_TABLE_SIZE = 190;  // 1000, 1100, ..., 19900 rpm
    static constexpr int SURFACE_NONE = 11;

    // Driver input bits.
    static constexpr int INPUT_ACCEL = 0x1;
    static constexpr int INPUT_BRAKE = 0x2;
    static constexpr int INPUT_LEFT = 0x4;
    static constexpr int INPUT_RIGHT = 0x8;
    static constexpr int INPUT_REVERSE = 0x20;

    // State flags of the physics step.
    static constexpr std::uint32_t FLAG_FRONT_SLIDE = 0x1;
    static constexpr std::uint32_t FLAG_REAR_SLIDE = 0x2;
    static constexpr std::uint32_t FLAG_REVERSE = 0x2000;
    static constexpr std::uint32_t FLAG_FRONT_AIR = 0x4000;
    static constexpr std::uint32_t FLAG_REAR_AIR = 0x8000;
    static constexpr std::uint32_t FLAG_SPIN_OUT = 0x10000;
    static constexpr std::uint32_t FLAG_LANDED = 0x4000000;
    static constexpr std::uint32_t SURFACE_FLAGS = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 |
                                                   0x800 | 0x1000;

    // Collision flags.
    static constexpr std::uint32_t COLL_WALL_IMPACT = 0x1000;
    static constexpr std::uint32_t COLL_CRASH_B = 0x2000;  // wall crash
    static constexpr std::uint32_t COLL_CRASH_A = 0x4000;
    static constexpr std::uint32_t COLL_CRASHED = 0x8000;

    struct SWheel
    {
        int surface = 0;
        int rolling = 0;
        vantry::core::vector3df position;
        float referenceLoad = 0.0f;
        float compression = 0.0f;
        float compressionSpeed = 0.0f;
        float spring = 0.0f;
        float springSpeed = 0.0f;
        float springStiffness = 0.0f;
        float springMass = 0.2f;
        float springDamping = 0.0f;
        float speedLimit = 0.3f;
        float travelUp = 0.1f;
        float travelDown = -0.1f;
        bool onGround = true;
    };

    explicit CCarPhysicsComponent(CGameObject* owner);
    ~CCarPhysicsComponent() override;

    // A record that cannot drive a car (fewer than two gear ratios, a zero ratio, a zero wheel
    // radius or mass): such a record is refused.
    static bool IsRecordUsable(const CComponentCarPhysics& record);
    // Level units in a metre of the physics: 1 in a level in metres (its player a body of
    // metres, under 160 units high), else 100 (a level in centimetres, or no level). The
    // step's move, the ground pass's drops, the floor, wall and car probes and their margins
    // are level distances, taken in this unit.
    static float LevelUnitsPerMetre();

    // --- IComponent ---
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int, const void*) override {}
    int GetType() const override { return TYPE; }
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    virtual bool IsTrafficCar() const { return false; }
    virtual bool IsAICar() const { return false; }
    virtual bool IsPlayerCar() const { return true; }
    // Nothing changes it: the car AI drives through the input bits like the player's car mode,
    // so every car keeps type 0 (the player).
    virtual void SetCarControlType(int type) { m_controlType = type; }
    void UpdateGroundPosition(bool snap, bool b) override;
    virtual void ManageCollisions();

    // The record in use (null before Load); whether it was accepted.
    const CComponentCarPhysics* GetRecord() const { return m_record.Get(); }
    bool IsUsable() const { return m_usable; }
    // Uses `record` (kept by the caller) as the library record, as Load(nullptr) would.
    bool LoadFromRecord(const CComponentCarPhysics* record);

    void ReInit() override;
    void InitPhysics();
    void ResetPhysicValues();

    // --- Driving inputs ---
    void SetCurrentThrottle(float t);
    void SetCurrentBrake(float b);
    void ReverseThrottleAndBreak();
    void SetSteeringAngle(float a) { m_steeringAngle = a; }
    int GetCarControlType() const { return m_controlType; }
    float GetMaxSteeringAngle(int unused = 0) const;
    float GetSteeringAngleRatio() const;
    bool IsPressingAccelerator() const { return (m_inputBits & INPUT_ACCEL) != 0; }
    void SetStartingSpeed(float metresPerSecond);
    // Nothing calls it: the driving view is the camera node of the car's own model, which rides
    // fixed in the car whatever its acceleration.
    float CalculateCameraAccelDistanceFactor() const;
    void StartCarSound() { m_soundState = 2; }
    void StopCarSound() { m_soundState = 0; }
    void ShowBody(bool show);
    void ShowWheels(bool show);
    vantry::scene::ISceneNode* GetBodyNode() const { return m_bodyNode; }
    // The body model's file: the vehicle is named by the object's model file (its mesh
    // record), so "buggy.bdae" has the body "buggy_body.bdae" (any folder kept, the last
    // extension replaced). Empty when the object names no model.
    static std::string BodyModelName(const std::string& objectModel);

    // --- The physics step (CCarPhysicsComponent_Driving.cpp) ---
    // The rigid body's own integration stays reachable beside the car's step.
    using PhysicObject::UpdatePhysics;
    void UpdatePhysics(int ms, bool isPlayer);
    void UpdateGearAuto();
    void UpdateGravity();
    void UpdateRoadSurface();
    void UpdateThrottle();
    void UpdateResistance();
    void UpdateTraction();
    void UpdateTurning_LowSpeed();
    // Not run by UpdatePhysics: the low-speed turn under another name.
    void UpdateTurning_Fake() { UpdateTurning_LowSpeed(); }
    void UpdateTurning_HighSpeed();
    void UpdateGrip();
    void PostUpdatePhysics(int ms);
    // Not run by UpdatePhysics: the cars drive without this aid (each axle's forward force held
    // to its friction circle).
    void UpdateDrivingAids();
    // Engine torque (N m) from the table at an rpm; every rpm reads inside the table.
    float LookUpTorque(int rpm) const;

    // --- Ground following and attitude (CCarPhysicsComponent_Suspension.cpp) ---
    void UpdateVerticalVelocity(int axle);
    void UpdateGroundRotation();
    void UpdateSuspension();
    void UpdateTilt();
    void GetBankTiltRotation(vantry::core::quaternion& q, bool withPitch, bool withRoll) const;

    // --- Walls, other cars, the player, crashes (CCarPhysicsComponent_Walls.cpp) ---
    void ComputeDimensions(const vantry::core::aabbox3df& box);
    void ComputeCollisionBody();
    bool UseWallCollisionPrediction(const vantry::core::vector3df& d);
    bool UpdateWallCollisionPrediction(const vantry::core::vector3df& d, bool local);
    void UpdateWallCollision(bool decay);
    void UpdateWallCollisionPostPredition(bool hit, const CCollisionResult& r);
    void NoteWallImpact(float speed, float angle);
    bool CollideWithCar(CCarPhysicsComponent* other);
    void AddCollidedCar(CCarPhysicsComponent* other);
    void NoteCarImpact(const vantry::core::vector3df& motion, const vantry::core::vector3df& impactMotion,
                       const vantry::core::vector3df& normal, float angle, CCarPhysicsComponent* other);
    // Nothing asks it: no level reacts to the player's car having hit a given car.
    bool IsPlayerInMostRecentCollision() const;
    bool IsInCollidedCars(const CCarPhysicsComponent* car) const;
    int GetCollidedCarTime(const CCarPhysicsComponent* car) const;
    // The player on foot against the moving car: pushed aside out of the car's capsule and,
    // at the record's damage speed or faster, hurt (HurtPlayerOnFoot).
    void UpdatePlayerCollision(int ms);
    // Hit points a contact of `ms` at `speedKmh` takes from the player on foot: (base damage +
    // (speed - damage speed) x damage per km/h) x ms / 1000 at the record's damage speed or
    // above, else 0. The record's last three fields.
    float PlayerHitDamage(float speedKmh, int ms) const;
    void InitCrash();
    void UpdateCrashPhysics(int ms);
    // The manager that listed this car is going away (or emptied its list).
    void OnCollisionManagerGone(CCollisionManagerCar* manager);

    int GetMass() const { return m_mass; }
    int GetFramesPerSecond() const { return m_fps; }
    vantry::core::vector3df GetLocalVelocity() const { return m_localVelocity; }
    float GetHeading() const { return m_rotation.Y; }

    // The player's car object, for IsPlayerInMostRecentCollision (set by the player's car mode).
    static const CGameObject* s_playerCarObject;
    // Engine sounds are made where they are allowed (OpenGL ES 2.0 devices, library id 10031)
    // and a sound engine exists; tests may force them off.
    static bool s_engineSoundsAllowed;

    // --- State (public: the driver modes, the collision manager and tests read it) ---
    int m_initPhase = 0;
    float m_maxSteeringAngle = 0.0f;
    bool m_registered = false;
    CCollisionManagerCar* m_manager = nullptr;

    int m_controlType = 0;
    int m_inputBits = 0;
    float m_throttle = 0.0f;
    float m_throttleLimit = 100.0f;
    float m_brake = 0.0f;
    float m_steeringAngle = 0.0f;
    float m_sinSteer = 0.0f;
    float m_cosSteer = 1.0f;
    float m_steeringWheel = 1.5707964f;
    int m_stuckTime = 0;
    bool m_stuck = false;

    int m_gear = 1;
    int m_pendingShift = 0;
    int m_rpm = 0;
    float m_driveTorque = 0.0f;
    float m_CurrentSpeed = 0.0f;
    float m_wheelSpeed = 0.0f;
    float m_frontWheelSpeed = 0.0f;
    float m_rearWheelSpeed = 0.0f;

    int m_frameMs = 0;
    float m_dt = 0.0f;
    float m_prevDt = -1.0f;
    int m_fps = 0;
    bool m_isPlayerStep = false;

    vantry::core::vector3df m_localVelocity;
    vantry::core::vector3df m_Ff, m_Fr;              // axle forces
    vantry::core::vector3df m_Tf, m_Tr;              // traction
    vantry::core::vector3df m_Qf, m_Qr;              // cornering
    vantry::core::vector3df m_Df, m_Dr;              // rolling drag
    vantry::core::vector3df m_Gf, m_Gr;              // gravity
    vantry::core::vector3df m_Pf, m_Pr;              // surface pull
    vantry::core::vector3df m_airDrag;               // A
    vantry::core::vector3df m_surfaceResistance;     // S
    float m_downforceTerm = 0.0f;
    float m_transferLong = 0.0f;
    float m_transferLat = 0.0f;
    float m_load[4] = {0, 0, 0, 0};
    float m_wheelGrip[4] = {0, 0, 0, 0};
    float m_frontGrip = 0.0f;
    float m_rearGrip = 0.0f;
    float m_avgRolling = 0.0f;
    float m_frontSlide = 0.0f;
    float m_rearSlide = 0.0f;
    float m_yawRate = 0.0f;
    float m_frontSlip = 0.0f;
    float m_rearSlip = 0.0f;
    float m_prevRearSlip = 0.0f;
    float m_velocityTurn = 0.0f;
    std::uint32_t m_stateFlags = 0;
    int m_airTime = 0;
    int m_lastFlightTime = 0;
    vantry::core::vector3df m_pushFront;
    vantry::core::vector3df m_pushRear;

    float m_groundPitch = 0.0f, m_groundRoll = 0.0f;
    float m_prevGroundPitch = 0.0f, m_prevGroundRoll = 0.0f;
    float m_sinPitch = 0.0f, m_cosPitch = 1.0f, m_sinRoll = 0.0f, m_cosRoll = 1.0f;
    float m_bodyPitch = 0.0f, m_bodyRoll = 0.0f;
    float m_bodyOffset = 0.0f;
    float m_bodyHeightOffset = 0.0f;
    float m_groundHeight = 0.0f;
    float m_floorHeight = 0.0f;
    SWheel m_wheels[4];
    float m_ring[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    int m_ringIndex[2] = {0, 0};
    bool m_ringFilled[2] = {false, false};
    float m_launchSpeed = 0.0f;
    int m_kickTimer = 250;
    float m_kickMemory = 0.0f;
    int m_lastPending = 0;
    float m_frontSpin = 0.0f, m_rearSpin = 0.0f;

    std::uint32_t m_collisionFlags = 0;
    vantry::core::line3df m_lookRays[4];
    CCollisionResult m_wallResult;
    float m_wallSpin = 0.0f;
    float m_wallAngles[3] = {0, 0, 0};
    bool m_wallsTest = true;
    // Cars touched lately with the ms since the contact, in the order they were first touched.
    std::vector<std::pair<CCarPhysicsComponent*, int>> m_collidedCars;
    CCarPhysicsComponent* m_lastCarTouched = nullptr;
    float m_frontExtent = 0.0f, m_rearExtent = 0.0f, m_halfWidth = 0.0f;
    // The model's box (y up) the body is sized from, when the object has a model, and the
    // level unit the body was last sized in: a car sized before its level had a player is
    // sized again once the unit is known.
    vantry::core::aabbox3df m_modelBox;
    bool m_hasModelBox = false;
    float m_dimensionsUnitsPerMetre = 0.0f;
    vantry::core::vector3df m_crashNormal;
    float m_crashSpin = 0.0f;

    // Derived from the record.
    int m_mass = 0;
    float m_b = 0.0f, m_c = 0.0f;          // centre of gravity to front and rear axle
    float m_halfTrackFront = 0.0f, m_halfTrackRear = 0.0f;
    float m_yawInertia = 0.0f, m_wheelInertia = 0.0f;
    float m_staticFront = 0.0f, m_staticRear = 0.0f;
    int m_torqueTable[TORQUE_TABLE_SIZE] = {};
    std::vector<int> m_downshift, m_quickDownshift;  // one per gear ratio but the last
    std::vector<float> m_rpmPerSpeed, m_gearTorque;  // one per gear ratio
    float m_slideCurves[12][20] = {};

    // The wheel nodes found by name under the object's node (front left, front right, rear
    // left, rear right); null when absent. Not owned: children of the object's node.
    vantry::scene::ISceneNode* m_wheelNodes[4] = {nullptr, nullptr, nullptr, nullptr};
    // The car's body: the model "<vehicle>_body.bdae" (BodyModelName) built once, a child of
    // the object's node at its origin; null when the object has no node or the file is
    // missing. Not owned: the object's node holds it.
    vantry::scene::ISceneNode* m_bodyNode = nullptr;
    bool m_bodyModelTried = false;

    std::unique_ptr<CarSoundsAuvoEngine> m_soundEngine;
    std::unique_ptr<CarSounds> m_sounds;
    CSUpdateParameters m_soundParams;
    int m_soundState = 0;

private:
    // Hands the player a generic hit of PlayerHitDamage (no attacker, kill false).
    void HurtPlayerOnFoot(CGameObject* player, int ms);
    void InitCarSounds();
    void UpdateCarSounds();
    // Builds the body model under the object's node (once; nothing when missing).
    void BuildBodyModel();
    void UpdatePose(int ms);
    // Sizes the body (ComputeDimensions) from the model's box, or without a model from the
    // record's length and width, in the level's unit.
    void SizeBody();
    void AdvanceWheelRing(int axle, float d0, float d1);
    void UpdateAirFlag(int axle);

    TComponentRecord<CComponentCarPhysics> m_record;
    bool m_usable = false;
};

// Float to int as the step needs it (truncation toward zero), with NaN as 0 and values past the
// int range held at its ends, so bad data never reaches an undefined conversion.
int CarToInt(float v);
