// CThrowMotionComponent (type 45): a level object that an enemy lifts and throws by
// telekinesis. It rises from where it lies, is dragged to a point in front of the thrower, then
// flies straight at its target, spinning, and ends in an explosion. The thrower (found through
// the AI controller's throwables) starts each phase and drives the rise and the drag with
// AIUpdateObject every frame; the flight runs in Update. Destroying the object raises bus event
// 56 ("ThrowableDied") with its instance id, once, and hides it until the pool or the level
// resets it. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/objects/IComponent.h"
#include "game/objects/ProjectileRecords.h"

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CGameObject;

class CThrowMotionComponent : public IComponent, public IThrownObjectMotion
{
public:
    static constexpr int TYPE = 45;
    enum EState : int { STATE_IDLE = 0, STATE_FLYING = 1, STATE_RISING = 2, STATE_DRAGGED = 3, STATE_DESTROYED = 4 };
    // A flight that meets neither its target nor a wall ends at the first update past this.
    static constexpr int MAX_FLIGHT_MS = 10000;
    static constexpr float SPIN_DEGREES_PER_SECOND = 90.0f;

    explicit CThrowMotionComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }

    // With a stream a private record, else the library's; either way the level pool is asked
    // to hold the explosion effect.
    bool Load(CMemoryStream* stream) override;
    void Init() override { ReInit(); }
    void ReInit() override;
    void ResetComponent() override;
    // The flight; in states 1 to 3 a dead thrower destroys the object first (no hit).
    void Update(int dt) override;

    void StartElevate(CGameObject* thrower) override;
    bool IsElevated() const override;
    // How far the object rises before it is dragged (world units); 0 without a record.
    int GetElevateDist() const override { return m_record ? m_record->m_elevateDist : 0; }
    // Tests and tools place objects without a level stream.
    void SetElevateDist(int distance) { m_record.Mutable()->m_elevateDist = distance; }
    // Speed in units per second towards `point`.
    void StartDrag(const vantry::core::vector3df& point, float speed) override;
    bool IsDragEnded() const override { return m_dragged >= m_dragLength; }
    // The throw: aim at the target's top, note the wall on the line, stop colliding. Without a
    // target the object stays where it is until its flight time runs out, then blows up.
    void StartMotion(CGameObject* target) override;
    // The thrower's step (ms): the rise in state 2, the drag in state 3.
    void AIUpdateObject(int dt) override;
    // Ends the object: a hit damages the target, anything else explodes where it is. A second
    // call does nothing.
    void Destroy(bool hitTarget);

    int GetState() const { return m_state; }
    int GetThrowPhase() const override { return m_state; }
    float GetSpeed() const { return m_speed; }
    const vantry::core::vector3df& GetVelocity() const { return m_velocity; }
    bool HasWallPoint() const { return m_wallHit; }
    const vantry::core::vector3df& GetWallPoint() const { return m_wallPoint; }
    float GetElevated() const { return m_elevated; }
    float GetDragged() const { return m_dragged; }
    float GetDragLength() const { return m_dragLength; }
    int GetFlightTime() const { return m_flightTime; }
    CGameObject* GetThrower() const { return m_thrower; }
    CGameObject* GetTarget() const { return m_target; }
    const CComponentThrowMotion* GetRecord() const { return m_record.Get(); }
    CComponentThrowMotion* MutableRecord() { return m_record.Mutable(); }

private:
    void UpdateRise(int dt);
    void UpdateDrag(int dt);
    void UpdateFlight(int dt);
    bool HitsTarget(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;
    void ShowExplosion(const vantry::core::vector3df& at);

    TComponentRecord<CComponentThrowMotion> m_record;
    int m_state = STATE_IDLE;
    float m_speed = 0.0f;
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};
    bool m_wallHit = false;
    vantry::core::vector3df m_wallPoint{0.0f, 0.0f, 0.0f};
    CGameObject* m_target = nullptr;
    CGameObject* m_thrower = nullptr;
    float m_elevated = 0.0f;
    vantry::core::vector3df m_dragVelocity{0.0f, 0.0f, 0.0f};
    float m_dragged = 0.0f;
    float m_dragLength = 1.0f;
    vantry::scene::ISceneNode* m_normalNode = nullptr;
    vantry::scene::ISceneNode* m_liftedNode = nullptr;
    int m_flightTime = 0;
};
