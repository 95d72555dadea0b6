// CFireTrailAIComponent (type 46): an invisible "head" object that runs along a curved
// navigation path towards a target, leaves a fire effect (pool template 5) behind it at even
// spacing and strikes the target once when the path ends. The head is a pooled object: ending
// the trail (state 3) hands it back to its pool. It stays idle until SetTarget starts a trail,
// which its own awareness does when an alert names a hostile source (the alien commander
// alerts the head it spawns about its target). Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"

#include <memory>

class CGameObject;
class CNavCurvePath;

class CFireTrailAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 46;
    static constexpr int FIRE_PART_TEMPLATE = 5;
    enum EState : int { STATE_IDLE = 0, STATE_TRAVELLING = 1, STATE_STRIKING = 2, STATE_FINISHED = 3 };
    // The last part burns this high above the head (z is up), in centimetres: a hundredth of it
    // against a target that stands in a level in metres (see LastPartHeight).
    static constexpr float LAST_PART_HEIGHT = 100.0f;
    // Path points one update may consume: a path that keeps handing out points at the head's
    // own position cannot hold the frame.
    static constexpr int MAX_STEPS_PER_UPDATE = 4096;
    // Parts one step of the head places at most. A record's spacing can be so small against a
    // step that the parts due would never end (or the distance run so large that taking the
    // spacing from it leaves it unchanged): the parts past this many are not placed.
    static constexpr int MAX_PARTS_PER_STEP = 16;

    explicit CFireTrailAIComponent(CGameObject* owner);
    ~CFireTrailAIComponent() override;
    int GetType() const override { return TYPE; }

    // Record (type 46): with a stream a private copy (damage, speed in units per second, part
    // count), else the library's; asks the level pools to hold a fire part. False when the
    // stream's record does not read.
    bool Load(CMemoryStream* stream) override;
    // Listens to the owner's awareness for its alerts.
    void Init() override;
    // An alert (event 18) that names a hostile source starts a trail towards it.
    void OnEvent(int id, const void* data) override;
    void ResetComponent() override { m_state = STATE_IDLE; }
    void Update(int ms) override;

    // Starts a trail from the owner to the target; without a path the trail ends at once.
    void SetTarget(CGameObject* target);
    // Entering 3 hands the owner back to its pool.
    void SetState(int state);
    // One fire part at `position` in the owner's zone; nothing when the pool has none free.
    void NewPart(const vantry::core::vector3df& position);

    int GetState() const { return m_state; }
    CGameObject* GetTarget() const { return m_target; }
    const vantry::core::vector3df& GetDirection() const { return m_direction; }
    const vantry::core::vector3df& GetGoalPoint() const { return m_goalPoint; }
    float GetPartSpacing() const { return m_partSpacing; }
    float GetSpeed() const { return m_speed; }
    float GetDistanceSinceLastPart() const { return m_sinceLastPart; }
    int GetPartsPlaced() const { return m_partsPlaced; }
    // Where the last part placed was asked for (also when the pool could not serve it).
    const vantry::core::vector3df& GetLastPartPosition() const { return m_lastPartAt; }
    // The last part's height over the head: LAST_PART_HEIGHT against a target whose body is at
    // least 160 units high (or has none), a metre where the target's body is under 160 units
    // high and so stands in a level in metres, as the alien bosses judge their distances.
    static float LastPartHeight(const CGameObject* target);
    const CComponentFireTrailAI* GetRecord() const { return m_record.Get(); }

private:
    void Travel(int ms);
    // Parts due after `p`; false when re-planning lost the path (the trail has ended).
    bool PlaceDueParts(const vantry::core::vector3df& p);
    void Strike();

    TComponentRecord<CComponentFireTrailAI> m_record;
    // Idle until SetTarget: a head that travelled before it would head for the origin.
    int m_state = STATE_IDLE;
    CGameObject* m_target = nullptr;
    std::unique_ptr<CNavCurvePath> m_path;
    vantry::core::vector3df m_goalPoint{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    float m_sinceLastPart = 0.0f;
    bool m_finalLeg = false;  // heading for the path's end past the curve's last sample
    float m_speed = 0.0f;  // units per ms
    float m_partSpacing = 0.0f;
    int m_partCount = 0;
    int m_partsPlaced = 0;  // parts placed by this trail (also those the pool could not serve)
    vantry::core::vector3df m_lastPartAt{0.0f, 0.0f, 0.0f};
};
