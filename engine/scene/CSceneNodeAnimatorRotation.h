// CSceneNodeAnimatorRotation: turns its node by adding a quaternion, scaled by the elapsed
// milliseconds / 10, to the node's rotation on every step. The sum is normalised, so the node
// keeps a pure rotation however long it runs. Attribute: "Rotation".
#pragma once

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class CSceneNodeAnimatorRotation : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorRotation(u32 startTime, const core::quaternion& rotation);

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_ROTATION; }

private:
    core::quaternion Rotation;
    u32 StartTime;
};

} // namespace scene
} // namespace vantry
