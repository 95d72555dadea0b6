// CSceneNodeAnimatorFlyStraight: moves its node along the segment from a start to an end point
// in a given time, once (then it stays at the end) or repeatedly (jumping back to the start).
// A time for the way of 0 places the node at the end point at once, with or without loop.
// Attributes: "Start", "End", "TimeForWay", "Loop".
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end,
                                  u32 timeForWay, bool loop, u32 startTime);

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_STRAIGHT; }

private:
    // Derives the unit vector, the way length and the distance per millisecond.
    void recalculateImidiateValues();

    core::vector3df Start;
    core::vector3df End;
    core::vector3df Vector;
    f32 WayLength;
    f32 TimeFactor;
    u32 StartTime;
    u32 TimeForWay;
    bool Loop;
};

} // namespace scene
} // namespace vantry
