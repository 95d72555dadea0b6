// CCameraSceneNode: the camera of the scene graph. It builds its projection when a projection
// input is set, and its view, view-projection and inverse-view matrices and its view frustum
// each time it registers (the scene manager's setupCamera does this every frame for the active
// camera). Drawing the camera pass hands projection and view to the driver. Target and up
// vector are world values; the node's own rotation and scale play no part in the view.
// Cameras derived by the model files and the game override registration to place the target.
#pragma once

#include "engine/scene/ICameraSceneNode.h"

namespace vantry {
namespace core {

// Perspective projection with depth from 0 at the near plane to w at the far plane.
CMatrix4<f32> buildProjectionMatrixPerspectiveFov(f32 fovy, f32 aspect, f32 zNear, f32 zFar);
// A view matrix looking from position at target; its x axis is z x up.
CMatrix4<f32> buildCameraLookAtMatrix(const vector3df& position, const vector3df& target,
                                      const vector3df& up);

} // namespace core

namespace scene {

class CCameraSceneNode : public ICameraSceneNode
{
public:
    CCameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& lookAt,
                     bool farToInfinity);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return ViewArea.BoundingBox; }
    // Clears the manager's active camera first when this is it.
    void remove() override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_CAMERA; }
    void onChangedSceneManager() override;

    void setProjectionMatrix(const core::CMatrix4<f32>& m, bool isOrthogonal) override;
    const core::CMatrix4<f32>& getProjectionMatrix() const override { return ViewArea.Matrices[2]; }
    const core::CMatrix4<f32>& getViewMatrix() const override { return ViewArea.Matrices[0]; }
    bool onEvent(const SEvent& event) override;
    void setTarget(const core::vector3df& target) override { Target = target; }
    const core::vector3df& getTarget() const override { return Target; }
    void setUpVector(const core::vector3df& up) override { UpVector = up; }
    const core::vector3df& getUpVector() const override { return UpVector; }
    f32 getNearValue() const override { return ZNear; }
    f32 getFarValue() const override { return ZFar; }
    f32 getAspectRatio() const override { return Aspect; }
    f32 getFOV() const override { return Fovy; }
    bool getFarToInifinity() override { return FarToInfinity; }
    void setNearValue(f32 value) override;
    void setFarValue(f32 value) override;
    void setAspectRatio(f32 value) override;
    void setFOV(f32 value) override;
    void setFarToInifinity(bool infinite) override;
    const SViewFrustum* getViewFrustum() const override { return &ViewArea; }
    void setInputReceiverEnabled(bool enabled) override { InputReceiverEnabled = enabled; }
    bool isInputReceiverEnabled() const override { return InputReceiverEnabled; }
    void recalculateMatrices() override;

    virtual void setMAG(f32 value);
    virtual void recalculateProjectionMatrix();
    void recalculateViewArea();

protected:
    // The aspect ratio of the driver's current render target, 4/3 without one.
    f32 renderTargetAspect() const;

    core::vector3df Target;
    core::vector3df UpVector{0, 1, 0};
    f32 MAG = 0.0f;
    f32 Fovy = 1.2566371f;
    f32 Aspect = 1.3333334f;
    f32 ZNear = 1.0f;
    f32 ZFar = 3000.0f;
    bool FarToInfinity = false;
    bool InputReceiverEnabled = true;
    SViewFrustum ViewArea;
};

} // namespace scene
} // namespace vantry
