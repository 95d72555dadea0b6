// CNPCStaticComponent (type 64): an enemy fixed in its place. It turns to face what its
// awareness perceives, attacks when it sees it, shoots bolts from its muzzle node, hits on its
// animation's damage keys or by touch, and while its "Opening" state plays pushes or hurts
// whatever its moving shell sweeps through. Which shell state ended last decides whether it can
// be hurt. Its states are the owner's states set's data. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/NPCRecords.h"

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCollisionComponent;
class CGameObject;
class CStatesSetComponent;

class CNPCStaticComponent : public IComponent
{
public:
    static constexpr int TYPE = 64;
    static constexpr float TURN_DEGREES_PER_SECOND = 500.0f;
    // The team byte of the enemies' side (the player's side is 1).
    static constexpr int ENEMY_TEAM = 2;
    // A push that ends this far or farther from where it was meant to is a hit instead.
    static constexpr float PUSH_TOLERANCE = 50.0f;

    explicit CNPCStaticComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;

    // The heading of a horizontal direction in -180..180: +y 0, -x 90, +x -90, -y 180.
    static float HeadingOf(float dx, float dy);
    // One turn of at most `step` degrees the shorter way (across +-180 when shorter).
    static float TurnHeading(float heading, float wanted, float step);
    void DoCheck(int ms);
    void DoFire();
    // Pushes the object along the rear node's motion, or hits it when it cannot be pushed or
    // stands off the motion's line; false when the sweep misses it.
    bool TestObjectHit(CGameObject* object);
    CGameObject* TestCollisions();

    float GetHeading() const { return m_heading; }
    void SetHeading(float heading) { m_heading = heading; }
    const vantry::core::aabbox3df& GetSweepBox() const { return m_sweepBox; }
    // Tests and tools without a model set the rear node's two positions directly.
    void SetRearPositions(const vantry::core::vector3df& previous, const vantry::core::vector3df& current)
    {
        m_rearPrevious = previous;
        m_rear = current;
    }
    void GrowSweepBox(const vantry::core::aabbox3df& box) { m_sweepBox.addInternalBox(box); }
    const CComponentNPCStatic* GetRecord() const { return m_record.Get(); }
    CComponentNPCStatic* MutableRecord() { return m_record.Mutable(); }

private:
    CStatesSetComponent* States() const;
    int Slot0() const;
    void Hit(CGameObject* target);

    int m_idle = -1, m_opening = -1, m_touch = -1, m_open = -1, m_closing = -1, m_attack = -1, m_death = -1,
        m_hurt = -1, m_close = -1;
    CCollisionComponent* m_collision = nullptr;
    TComponentRecord<CComponentNPCStatic> m_record;
    vantry::scene::ISceneNode* m_muzzle = nullptr;
    vantry::scene::ISceneNode* m_rearNode = nullptr;
    float m_heading = 0.0f;
    vantry::core::vector3df m_rear{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_rearPrevious{0.0f, 0.0f, 0.0f};
    vantry::core::aabbox3df m_sweepBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
