// CLightSceneNode: a dynamic light in the scene graph. Its light record's position and direction
// are the node's absolute transformation itself (the record points at the node's matrix; nothing
// is copied per frame). The node registers in the light pass, and drawing that pass hands the
// record to the driver, nearest lights first, up to the driver's limit. The model-file and game
// light nodes derive from it and change the record directly, then call doLightRecalc.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/CLight.h"

namespace vantry {
namespace scene {

class CLightSceneNode : public ISceneNode
{
public:
    CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& colour,
                    f32 radius);
    // The flag has no effect: a default light at the origin.
    explicit CLightSceneNode(bool unused);
    // A node with a light record of its own holding the source's values.
    CLightSceneNode(CLightSceneNode& source);
    ~CLightSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // Recomputed first when the record's type changed since the last recalculation.
    const core::aabbox3df& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_LIGHT; }
    ISceneNode* clone() override;

    // Box and culling from the light's type and radius. A point or spot light's box reaches
    // half the square of the radius (the game sizes its lights by that).
    void doLightRecalc();
    const intrusive_ptr<video::CLight>& getLight() const { return Light; }

protected:
    void attachLight();

    video::CLight::STransformationSource* TransformationSource = nullptr;
    intrusive_ptr<video::CLight> Light;
    u16 LightType = video::ELT_POINT;
    core::aabbox3df Box{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
};

} // namespace scene
} // namespace vantry
