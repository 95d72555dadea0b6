// CLaserTurretAIComponent (type 51): a turret that turns its head about the vertical axis
// towards its target and, while its attack state plays, fires laser bolts at it on the
// animation's keys. An enemy turret shoots at the player; one whose record fights the enemies
// is on the player's side and shoots at the closest enemy. Without a target it can fire at the
// record's waypoints. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CGameObject;
class CStatesSetComponent;

class CLaserTurretAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 51;
    static constexpr float BOLT_LENGTH = 7000.0f;

    explicit CLaserTurretAIComponent(CGameObject* owner) : IComponent(owner) {}
    ~CLaserTurretAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;

    // The heading (degrees, [0, 360)) that faces from `from` to `to`: +y is 0, +x is 270.
    static float TargetHeading(const vantry::core::vector3df& from, const vantry::core::vector3df& to);
    // One turn of at most `step` degrees along the shorter arc, in [0, 360).
    static float TurnHeading(float heading, float target, float step);
    // Turns the head towards the target; true when it was within a step (aimed).
    bool UpdateNodeRotation(int ms);
    // One bolt on the animation's key; the shot counts even when no bolt could leave.
    void DoFire();

    CGameObject* GetTarget() const { return m_target; }
    void SetTarget(CGameObject* target) { m_target = target; }
    float GetHeading() const { return m_heading; }
    void SetHeading(float heading) { m_heading = heading; }
    int GetShotsLeft() const { return m_shotsLeft; }
    int GetBoltsFired() const { return m_boltsFired; }
    const vantry::core::vector3df& GetLastBoltEnd() const { return m_lastBoltEnd; }
    // Tests and tools without a model give the turret its nodes.
    void SetNodes(vantry::scene::ISceneNode* head, vantry::scene::ISceneNode* muzzle)
    {
        m_head = head;
        m_muzzle = muzzle;
    }
    const CComponentLaserTurretAI* GetRecord() const { return m_record.Get(); }
    CComponentLaserTurretAI* MutableRecord() { return m_record.Mutable(); }

private:
    CStatesSetComponent* States() const;

    TComponentRecord<CComponentLaserTurretAI> m_record;
    int m_shotsLeft = 0;
    int m_pointIndex = 0;
    std::vector<vantry::core::vector3df> m_points;
    vantry::scene::ISceneNode* m_muzzle = nullptr;
    vantry::scene::ISceneNode* m_head = nullptr;
    CGameObject* m_target = nullptr;
    float m_heading = 0.0f;
    float m_previousHeading = 0.0f;
    CGameObject* m_flash = nullptr;  // owned
    int m_flashTime = 0;
    int m_idleState = -1, m_attackState = -1, m_fastAttackState = -1, m_deathState = -1, m_chosenAttack = -1;
    std::vector<SoundId> m_fireSounds;
    int m_boltsFired = 0;
    vantry::core::vector3df m_lastBoltEnd{0.0f, 0.0f, 0.0f};
};
