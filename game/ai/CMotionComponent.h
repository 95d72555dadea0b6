// CMotionComponent (type 16): moves its object over the ground, along a path on the zone's
// navigation mesh, straight to a point, sideways in strafe steps, or freely in a direction,
// and turns it to face the way it moves. When the animation component plays an animation with
// root motion, that animation's distance of each frame (object event 2) moves the object;
// otherwise Update moves it by speed x time. Motion listeners (up to 8, one per type) hear
// event 5 after each path step that moved the object and event 4 when a motion ended by
// itself. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"
#include "game/objects/CComponentListenerArray.h"

#include <memory>

class CAnimationComponent;
class CNavPath;
class CZone;

class CMotionComponent : public IComponent
{
public:
    static constexpr int TYPE = 16;
    static constexpr int EVENT_MOTION_ENDED = 4;
    static constexpr int EVENT_MOVED = 5;
    static constexpr int EVENT_ROOT_MOTION = 2;
    enum : int {
        MODE_NONE = 0,
        MODE_RUN_PATH = 2,
        MODE_STRAFE_LEFT = 3,
        MODE_STRAFE_RIGHT = 4,
        MODE_MOVE_PATH = 5,
        MODE_CHAOTIC = 6,
        MODE_MOVE_TO_POINT = 7,
    };
    enum : int { FLAG_LEFT = 1, FLAG_RIGHT = 2, FLAG_FORWARD = 4, FLAG_BACKWARD = 8, FLAG_FREE = 16 };

    explicit CMotionComponent(CGameObject* owner);
    ~CMotionComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    void OnObjActivate() override;

    void AddMotionListener(IComponent* c) { m_listeners.Add(c); }
    void RemoveMotionListener(IComponent* c) { m_listeners.Remove(c); }
    // Whether `c` is told of motion ends (a component that goes must have left).
    bool HasMotionListener(const IComponent* c) const
    {
        for (int i = 0; i < m_listeners.m_count; ++i)
            if (m_listeners.m_items[i] == c)
                return true;
        return false;
    }

    // --- Starting motions ---
    void StartRunToPositionUsingNavMesh(const vantry::core::vector3df& to, CZone* zone);
    void StartRunPath();
    void StartMoveOnNavMesh();
    void StartMoveOnPath(const vantry::core::vector3df& to, CZone* zone);
    // Straight to the point, no navigation mesh.
    void StartFreeMove(const vantry::core::vector3df& to);
    void StartMoveChaoticOnNavMesh(int flags, bool rotate);
    void StartStrafeLeft(int steps) { StartStrafe(true, steps); }
    void StartStrafeRight(int steps) { StartStrafe(false, steps); }
    bool InitStrafePos(bool left, int steps, vantry::core::vector3df& out);

    // --- Stopping, facing and queries ---
    void StopMotion();
    void UndoMotion();
    void LookAt(const vantry::core::vector3df& point);
    void LookInDirection(const vantry::core::vector3df& direction);
    void InMotionLookAt(const vantry::core::vector3df& point);
    void InMotionLookInDirection(const vantry::core::vector3df& direction);
    void NotifiedAnimationChanged(int flags);
    void AssertMotionEnabled(int flags);
    bool CheckMoveOnNavMesh(const vantry::core::vector3df& from, CZone* fromZone, const vantry::core::vector3df& to,
                            CZone* toZone);
    bool CheckMoveOnNavMesh(const vantry::core::vector3df& to, CZone* zone);
    float GetRemainingDistanceToNextPoint() const { return m_segmentLength - m_travelled; }
    float GetRemainingPathLength() const;
    float GetPathLength() const;
    bool IsNextLastPoint() const;

    int GetMode() const { return m_mode; }
    int GetFlags() const { return m_flags; }
    const vantry::core::vector3df& GetDestination() const { return m_destination; }
    const vantry::core::vector3df& GetDirection() const { return m_direction; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float unitsPerSecond) { m_speed = unitsPerSecond; }
    void SetLift(float limit, float rate)
    {
        m_liftLimit = limit;
        m_liftRate = rate;
    }
    void SetFreeDirection(const vantry::core::vector3df& d) { m_freeDirection = d; }
    CNavPath* GetPath() const { return m_path.get(); }

    // The yaw of a horizontal direction: its angle from the x axis in [0, 360).
    static float YawOf(const vantry::core::vector3df& direction);

private:
    CAnimationComponent* Animation() const;
    bool DrivenByAnimation() const;
    void StartStrafe(bool left, int steps);
    bool SetNextPointOnPath();
    void UpdateMotion();
    void UpdateStrafe();
    void EnableRootMotion(bool lateral);
    void RegisterAsAnimationListener();

    TComponentRecord<CComponentMotion> m_record;
    int m_firstAnimation = -1;
    int m_runAnimation = -1;
    int m_strafeLeftAnimation = -1;
    int m_strafeRightAnimation = -1;
    int m_mode = MODE_NONE;
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    float m_segmentLength = 0.0f;
    float m_travelled = 0.0f;
    float m_step = 0.0f;
    float m_speed = 0.0f;
    float m_lift = 0.0f;
    float m_liftLimit = 0.0f;
    float m_liftRate = 0.0f;
    vantry::core::vector3df m_freeDirection{0.0f, 0.0f, 0.0f};
    int m_strafeSteps = 0;
    vantry::core::vector3df m_strafeDirection{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_strafeStart{0.0f, 0.0f, 0.0f};
    CComponentListenerArray m_listeners;
    std::unique_ptr<CNavPath> m_path;
    int m_flags = 0;
    vantry::core::vector3df m_destination{0.0f, 0.0f, 0.0f};
    bool m_listening = false;
};
