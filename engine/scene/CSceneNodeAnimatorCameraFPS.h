// CSceneNodeAnimatorCameraFPS: moves a plain camera node like a first-person view. Pointer moves
// turn it (yaw and pitch, the pitch kept within 88 degrees of level); five mapped actions move
// it forward, backward, sideways and up, each by speed x elapsed milliseconds. Without a cursor
// control the view keeps turning while the pointer stays off the centre. Input arrives through
// the camera's onEvent. Nodes of another type are left alone.
#pragma once

#include "engine/scene/ISceneNodeAnimatorCameraFPS.h"

#include <vector>

namespace vantry {

namespace gui {
class ICursorControl;
} // namespace gui

namespace scene {

class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS
{
public:
    struct SCamKeyMap
    {
        s32 Action = 0;
        u32 KeyCode = 0;
    };
    enum
    {
        ActionCount = 5
    };

    // moveSpeed is in units per second; the key map (may be null) is copied, and without one
    // (or with a count of 0) the arrow keys and J are mapped. Holds one reference on the
    // cursor control (may be null).
    CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed, f32 moveSpeed,
                                f32 jumpSpeed, const SKeyMap* keyMap, u32 keyMapCount,
                                bool noVerticalMovement);
    ~CSceneNodeAnimatorCameraFPS() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    bool isEventReceiverEnabled() const override { return true; }
    bool onEvent(const SEvent& event) override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_FPS; }

    f32 getMoveSpeed() const override { return MoveSpeed; }
    void setMoveSpeed(f32 speed) override { MoveSpeed = speed; }
    f32 getRotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
    // Keeps the entries whose action is 0 to 4, in order.
    void setKeyMap(const SKeyMap* map, u32 count) override;
    void setVerticalMovement(bool allow) override { NoVerticalMovement = !allow; }

    // Nothing calls this: the animator is not told when input goes away.
    void allKeysUp();
    const std::vector<SCamKeyMap>& getKeyMap() const { return KeyMap; }
    f32 getJumpSpeed() const { return JumpSpeed; }
    bool isKeyDown(u32 action) const { return action < ActionCount && CursorKeys[action]; }

private:
    gui::ICursorControl* CursorControl;
    f32 MaxVerticalAngle;
    f32 MoveSpeed;
    f32 RotateSpeed;
    f32 JumpSpeed;
    u32 LastAnimationTime;
    std::vector<SCamKeyMap> KeyMap;
    f32 CenterCursorX;
    f32 CenterCursorY;
    f32 CursorPosX;
    f32 CursorPosY;
    bool CursorKeys[ActionCount];
    bool FirstUpdate;
    bool NoVerticalMovement;
    // The constructor's key map, copied, handed again to the constructor by createClone.
    std::vector<SKeyMap> ConstructorKeyMap;
};

} // namespace scene
} // namespace vantry
