// CSceneNodeAnimatorFlyCircle: moves its node around a circle in the plane perpendicular to a
// direction, at a fixed angular speed (radians per millisecond) from a start time. The node's
// position is a pure function of the time. Attributes: "Center", "Radius", "Speed", "Direction".
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& centre, f32 radius,
                                f32 speed, const core::vector3df& direction);

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_CIRCLE; }

private:
    // Normalises the direction and derives the two in-plane axes.
    void init();

    core::vector3df Centre;
    core::vector3df Direction;
    core::vector3df AxisU;
    core::vector3df AxisV;
    f32 Radius;
    f32 Speed;
    u32 StartTime;
};

} // namespace scene
} // namespace vantry
