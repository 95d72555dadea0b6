// CCarAIComponent (component type 70): drives the car whose physics component (type 69) sits on
// the same object. It follows a line of points, the chain of waypoints a level script or the
// level data names, or a path across the navigation mesh towards the player, choosing a target speed for each
// point from the sharpness of the turn there, and works the pedals and steering as the player's
// car mode does. Scripts steer it with the "SetPath" event and the stop, speed, acceleration
// and braking settings. Its per-instance settings (record 71) name the first waypoint.
//
// A waypoint chain that comes back to one of its own waypoints is cut at the first repeat, so
// a loop in the level data cannot hang the load or "SetPath". An armed car (record 71's crew
// flag) takes a gunner and a mounted gun from the level's pools when it is activated: the gun
// hangs on the car model's gun node and the gunner is told to man it; both follow the car's
// enabling, die with it and go back to their pools when it is deactivated. A chase re-plans
// its path to the player every 5000 ms and whenever its line runs out; in a zone without a
// navigation mesh it drives straight at the player. Main thread only.
#pragma once

#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/collision/CNavPath.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"

#include <memory>
#include <vector>

class CAwarenessComponent;
class CCarPhysicsComponent;
class CWayPointObject;
class CZone;

namespace vantry::scene {
class ISceneNode;
}

class CCarAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 70;
    static constexpr int EVENT_CAR_PATH_ENDED = 49;
    // The team of an armed car; the gunner's targetable component; the event its gun gets when
    // the car dies (a weapon's unaim).
    static constexpr int CAR_CREW_TEAM = 2;
    static constexpr int CAR_CREW_TARGETABLE_TYPE = 14;
    static constexpr int CAR_CREW_GUN_LEFT_EVENT = 26;
    // The instance ids the crew of an active armed car goes by while it rides (level scripts
    // and the gunner find the gun and the gunner by them); the pool's own ids come back when
    // the crew is handed back.
    static constexpr int CAR_CREW_GUN_ID = 7777777;
    static constexpr int CAR_CREW_GUNNER_ID = 8888888;

    explicit CCarAIComponent(CGameObject* owner);
    ~CCarAIComponent() override = default;

    // The record; an armed car's crew (one machine gun, one gunner) is asked of the level's pools.
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int type, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    int GetType() const override { return TYPE; }
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // The per-instance settings (a copy is kept), or read from the level stream as int, bool.
    void LoadConfig(const CComponentCarAI_Config* config);
    bool LoadConfig(CMemoryStream* stream);
    void SetStartWPID(int id);
    // The node of the car's model that a mounted gun hangs on (named by the record), or null.
    vantry::scene::ISceneNode* GetMGNode() const;

    // A straight line from the car to p; a car already exactly at p is stopped and arrived.
    void StartDriveToPosition(const vantry::core::vector3df& p);
    // A line across the navigation meshes to p in `zone` (the nav path, closest reachable
    // end); without a zone under the car or a mesh in it, the straight line. The car has
    // arrived (and brakes) when p is within 1 on every axis, or when no path is found or it
    // starts where it ends.
    void StartDriveToPositionUsingNavMesh(const vantry::core::vector3df& p, CZone* zone);
    // The line through the nav path's points (converted into the physics frame).
    void InitNavLineFromNavPath();
    const CNavPath& GetNavPath() const { return m_navPath; }
    // The line from the waypoint and the chain after it (physics frame); a chain that repeats a
    // waypoint ends before the repeat.
    void InitNavLineFromWayPoints(CWayPointObject* first);
    // The line through `points` (physics frame), dropping points within 100 of the last kept.
    void InitNavLineFromPoints(const std::vector<vantry::core::vector3df>& points);
    void InitNavLine();
    void UpdateNavLine();

    int GetNextPointIndex(int i) const;
    int GetLastPointIndex(int i) const;
    int GetPointIndex(int i, bool forward) const { return forward ? GetNextPointIndex(i) : GetLastPointIndex(i); }
    vantry::core::vector3df GetPoint(int i, float t) const;
    float GetProjectionRatio(int i, bool forward, const vantry::core::vector3df& p) const;
    vantry::core::vector2df GetCurrentAndLastSegmentProjectionRatios(int i, const vantry::core::vector3df& p) const;
    float ComputeAimAngle(const vantry::core::vector3df& p, bool deadZone) const;
    int ComputeAITargetSpeed() const;

    // Script settings.
    void SetCarSpeed(float kmh) { m_speedLimit = kmh; }
    void SetCarAcceleration(float f) { m_accelFactor = f; }
    void SetCarBrakeSpeed(float f) { m_brakeFactor = f; }
    void StopCar() { m_stopped = true; }

    CCarPhysicsComponent* GetCar() const { return m_car; }
    bool IsArmed() const { return m_config && m_config->m_armed; }
    CGameObject* GetMachineGun() const { return m_machineGun; }
    CGameObject* GetGunner() const { return m_gunner; }
    // The node the record's second name shows when the car is destroyed (hidden before).
    vantry::scene::ISceneNode* GetWreckNode() const { return m_wreckNode; }
    const std::vector<vantry::core::vector3df>& GetNavLine() const { return m_navLine; }
    const std::vector<int>& GetPointSpeeds() const { return m_pointSpeeds; }

    CWayPointObject* m_waypointPath = nullptr;
    int m_currentPoint = 0;
    float m_speedLimit = -1.0f;
    float m_accelFactor = 1.0f;
    float m_brakeFactor = 1.0f;
    bool m_stopped = false;
    bool m_arrived = false;
    int m_chaseTimer = 5000;
    int m_state = 0;
    float m_steering = 0.0f;
    float m_aimAngle = 0.0f;

private:
    // The owner's awareness component, or null.
    CAwarenessComponent* Awareness() const;
    // Registers with the owner's health component (when it has one) to hear of the car's death.
    void ListenToDeath();
    void ReplanTowardsPlayer();
    CWayPointObject* FindWayPoint(int id) const;

    TComponentRecord<CComponentCarAI> m_record;
    std::unique_ptr<CComponentCarAI_Config> m_config;
    CCarPhysicsComponent* m_car = nullptr;
    std::vector<vantry::core::vector3df> m_navLine;
    std::vector<int> m_pointSpeeds;
    CNavPath m_navPath;
    CGameObject* m_machineGun = nullptr;
    CGameObject* m_gunner = nullptr;
    // The ids the crew had in its pool, given back at OnObjDeactivate.
    int m_gunPoolId = -1;
    int m_gunnerPoolId = -1;
    vantry::scene::ISceneNode* m_wreckNode = nullptr;
};

// The angles between two directions: (the smaller of the two turns, or -1 when both are
// equal; the turn from a to b; the turn from b to a), each in [0, 2*pi).
vantry::core::vector3df GetATAN2AngleComponents(vantry::core::vector2df a, vantry::core::vector2df b);
