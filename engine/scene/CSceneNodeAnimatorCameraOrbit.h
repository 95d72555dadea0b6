// CSceneNodeAnimatorCameraOrbit: orbits a plain camera node around its target. Button 0 turns
// the camera about the target, button 1 pans the target in the view plane, button 2 (or buttons
// 0 and 1 together) changes the distance. A drag is measured from the pointer position where it
// began, shows live while held and is committed on the first step after release. The animator
// places the camera from what it wrote last; it does not read the node's position back.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimatorCameraOrbit.h"

namespace vantry {

namespace gui {
class ICursorControl;
} // namespace gui

namespace scene {

class CSceneNodeAnimatorCameraOrbit : public ISceneNodeAnimatorCameraOrbit
{
public:
    // Holds one reference on the cursor control (may be null).
    CSceneNodeAnimatorCameraOrbit(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                  f32 zoomSpeed, f32 translateSpeed);
    ~CSceneNodeAnimatorCameraOrbit() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    bool isEventReceiverEnabled() const override { return true; }
    bool onEvent(const SEvent& event) override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_ORBIT; }

    f32 getMoveSpeed() const override { return TranslateSpeed; }
    void setMoveSpeed(f32 speed) override { TranslateSpeed = speed; }
    f32 getRotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
    f32 getZoomSpeed() const override { return ZoomSpeed; }
    void setZoomSpeed(f32 speed) override { ZoomSpeed = speed; }

    // State 0 is button 0, state 1 button 2, state 2 button 1.
    bool isMouseKeyDown(s32 key) const { return key >= 0 && key < 3 && MouseKeys[key]; }
    // Nothing calls this: the animator is not told when input goes away.
    void allKeysUp();
    // The committed angles and distance from the last camera position and target. Nothing
    // calls it; a caller that moved the camera by hand calls it to orbit on from there.
    void updateAnimationState();
    f32 getCurrentZoom() const { return CurrentZoom; }
    f32 getRotationX() const { return RotX; }
    f32 getRotationY() const { return RotY; }

private:
    bool MouseKeys[3];
    gui::ICursorControl* CursorControl;
    core::vector3df Pos;
    bool Zooming;
    bool Rotating;
    bool Translating;
    f32 ZoomSpeed;
    f32 RotateSpeed;
    f32 TranslateSpeed;
    f32 RotateStartX;
    f32 RotateStartY;
    f32 ZoomStartX;
    f32 ZoomStartY;
    f32 TranslateStartX;
    f32 TranslateStartY;
    f32 CurrentZoom;
    f32 RotX;
    f32 RotY;
    core::vector3df Target;
    core::vector3df OldTarget;
    ISceneNode* OldCamera;
    f32 MousePosX;
    f32 MousePosY;
};

} // namespace scene
} // namespace vantry
