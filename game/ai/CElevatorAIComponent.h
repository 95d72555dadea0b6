// CElevatorAIComponent (type 75): a platform that travels between two waypoints and carries
// the player. When the player stands on it, it closes, travels to its other end with the
// player riding along, opens and waits until the player steps off; a script calls it to
// either end ("MoveToStart", "MoveToEnd") and can lock it. Doors, lights and sounds are the
// data of the owner's states-set states; the travel is a free move of the owner's motion
// component; the collision follows the platform. Main thread only.
//
// The rider: IsRiderStanding asks the player's on-foot component for its ground state and
// MoveRider moves the player through the world's collision.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"

class CCollisionComponent;
class CMotionComponent;
class CStatesSetComponent;
class CWayPointObject;

class CElevatorAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 75;
    // The trigger box reaches this far above the platform's box.
    static constexpr float TRIGGER_HEIGHT = 200.0f;

    explicit CElevatorAIComponent(CGameObject* owner);
    ~CElevatorAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    // Start and end from the record's waypoint ids; the destination is the farther one.
    void ReInit() override;
    void Update(int ms) override;
    // 4 (motion ended), 15 (state ended), 16 ("MoveToStart", "MoveToEnd").
    void OnEvent(int id, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    void OnObjActivate() override;

    void Lock();
    void Unlock();
    void UseElevator();

    // Tests and levels that place the ends themselves.
    void SetEnds(const vantry::core::vector3df& start, const vantry::core::vector3df& end);
    const vantry::core::vector3df& GetDestination() const { return m_toEnd ? m_end : m_start; }
    bool IsHeadingToEnd() const { return m_toEnd; }
    bool IsLockPending() const { return m_lockPending; }
    const vantry::core::aabbox3df& GetTriggerBox() const { return m_trigger; }
    // The trigger box from the owner (its node's world box, or a box of the given size around
    // its position when it has no node).
    void UpdateTriggerBox();
    void SetBodySize(const vantry::core::vector3df& halfExtent) { m_halfExtent = halfExtent; }
    CComponentElevatorAI* MutableRecord() { return m_record.Mutable(); }

private:
    bool IsRiderStanding(const CGameObject* player) const;
    // Moves the player; the position it reached.
    vantry::core::vector3df MoveRider(CGameObject* player, const vantry::core::vector3df& wanted);

    bool IsState(int index) const;
    void Play(int index);
    bool PlayerInside() const;
    bool PlayerOverlaps() const;
    void StartTravel();
    void UpdatePlayerPos(bool final);
    void RefreshCollision();
    void StepBack();

    TComponentRecord<CComponentElevatorAI> m_record;
    CCollisionComponent* m_collision = nullptr;
    CMotionComponent* m_motion = nullptr;
    vantry::core::vector3df m_start{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_end{0.0f, 0.0f, 0.0f};
    bool m_hasEnds = false;
    bool m_toEnd = true;
    vantry::core::aabbox3df m_trigger{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    vantry::core::vector3df m_halfExtent{50.0f, 50.0f, 10.0f};
    bool m_lockPending = false;
    CStatesSetComponent* m_states = nullptr;
    int m_idle = -1;
    int m_closing = -1;
    int m_inUse = -1;
    int m_called = -1;
    int m_opening = -1;
    int m_destEnd = -1;
    int m_lock = -1;
};
