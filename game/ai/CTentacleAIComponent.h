// CTentacleAIComponent (type 54): the tentacle that the alien boss and the alien commander
// stretch from their body to an object they lift and throw. The tentacle is a pooled object
// (template 20); its thrower starts it with Init(anchor, target), after which it grows a chain
// of pooled segments (template 21) from the anchor toward the target at the record's speed,
// points every segment along the anchor-to-target line and stretches the last one over the
// part of its length that has grown; it drops whole segments at once when the two nodes come
// closer. A second pooled object (template 22) sits on the anchor. The thrower ends it with
// RemoveParts and invalidates the tentacle object.
//
// A segment model without its two joint nodes (or with both at one point) has no length: the
// chain then keeps its one segment and only the grown length advances, so it still reaches its
// target instead of adding segments forever. Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"

#include <vector>

class CGameObject;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CTentacleAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 54;
    static constexpr int SEGMENT_TEMPLATE = 21;
    static constexpr int ROOT_TEMPLATE = 22;

    explicit CTentacleAIComponent(CGameObject* owner) : IComponent(owner) {}
    ~CTentacleAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // A tentacle taken again from its pool starts clean.
    void Init() override { RemoveParts(); }
    // Starts a tentacle from `anchor` to `target` (not owned; either may be null, which
    // leaves the tentacle without parts).
    void Init(vantry::scene::ISceneNode* anchor, vantry::scene::ISceneNode* target);
    void Update(int dt) override;
    // Every segment and the root go back to their pools.
    void RemoveParts();
    // The grown length has reached the distance between the nodes.
    bool ReachedDestination() const { return m_length == m_distance; }

    // The rotation that turns the segment model's axis (0, -1, 0) onto the unit direction d.
    static vantry::core::quaternion AimRotation(const vantry::core::vector3df& d);

    float GetDistance() const { return m_distance; }
    float GetLength() const { return m_length; }
    float GetSegmentLength() const { return m_segmentLength; }
    const std::vector<CGameObject*>& GetParts() const { return m_parts; }
    CGameObject* GetRoot() const { return m_root; }

private:
    CGameObject* NewSegment(const vantry::core::vector3df& at, const vantry::core::quaternion& aim);
    vantry::core::vector3df TipOf(CGameObject* segment) const;
    void PlaceOn(CGameObject* part, const vantry::core::vector3df& at) const;
    float ScaleFraction() const;
    vantry::core::quaternion CurrentAim();

    TComponentRecord<CComponentTentacleAI> m_record;
    vantry::scene::ISceneNode* m_anchorNode = nullptr;
    vantry::scene::ISceneNode* m_targetNode = nullptr;
    float m_distance = 0.0f;
    std::vector<CGameObject*> m_parts;
    CGameObject* m_root = nullptr;
    float m_segmentLength = 0.0f;
    float m_length = 0.0f;
};
