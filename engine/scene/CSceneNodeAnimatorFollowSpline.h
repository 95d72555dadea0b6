// CSceneNodeAnimatorFollowSpline: moves its node along a closed cubic Hermite curve through a
// list of control points, one segment per 1000 / speed milliseconds, with tangents scaled by a
// tightness (0.5 gives Catmull-Rom tangents). Attributes: "Speed", "Tightness" and one
// "Point" + (byte i + 1) vector per point.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

#include <vector>

namespace vantry {
namespace scene {

class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFollowSpline(u32 startTime, const std::vector<core::vector3df>& points,
                                   f32 speed = 1.0f, f32 tightness = 0.5f);

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FOLLOW_SPLINE; }

    const std::vector<core::vector3df>& getPoints() const { return Points; }

private:
    std::vector<core::vector3df> Points;
    f32 Speed;
    f32 Tightness;
    u32 StartTime;
};

} // namespace scene
} // namespace vantry
