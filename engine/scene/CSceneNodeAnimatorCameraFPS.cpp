/*
 * Turns recorded pointer and key state into camera steps. onEvent stores the latest pointer
 * position and which mapped actions are held; animateNode reads that state, derives yaw and pitch
 * from the camera itself, applies the pointer offset and the held actions, and writes position and
 * target back. The angles are not stored between steps, so a view direction set elsewhere is taken
 * up by the next step.
 */
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"

#include "engine/core/vantryMath.h"
#include "engine/gui/ICursorControl.h"
#include "engine/scene/ICameraSceneNode.h"

#include <cmath>

namespace vantry {
namespace scene {

namespace {

const SKeyMap DefaultKeyMap[] = {{0, 0x26}, {1, 0x28}, {2, 0x25}, {3, 0x27}, {4, 0x4A}};

// An angle in degrees brought into [0, 360) by one turn either way.
f32 wrapDegrees(f32 a)
{
    if (a < 0.0f)
        a += 360.0f;
    else if (a >= 360.0f)
        a -= 360.0f;
    return a;
}

// Keeps the pitch within m degrees of level: looking down up to m, looking up down to 360 - m.
f32 limitPitch(f32 pitch, f32 m)
{
    // With m = 88, a pitch of 265 lies between 176 and 272 and becomes 272, while 95 fails this
    // test and becomes 88 in the next. The order matters, because the second range contains the
    // first.
    if (pitch > 2.0f * m && pitch < 360.0f - m)
        return 360.0f - m;
    if (pitch > m && pitch < 360.0f - m)
        return m;
    return pitch;
}

} // namespace

// MoveSpeed is kept in units per millisecond: 500 becomes 0.5, and a 16 ms step covers 8 units.
// jumpSpeed is not scaled and so counts per millisecond as passed.
CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl,
                                                         f32 rotateSpeed, f32 moveSpeed,
                                                         f32 jumpSpeed, const SKeyMap* keyMap,
                                                         u32 keyMapCount, bool noVerticalMovement)
    : CursorControl(cursorControl), MaxVerticalAngle(88.0f), MoveSpeed(moveSpeed / 1000.0f),
      RotateSpeed(rotateSpeed), JumpSpeed(jumpSpeed), LastAnimationTime(0), KeyMap(),
      CenterCursorX(0.0f), CenterCursorY(0.0f), CursorPosX(0.0f), CursorPosY(0.0f),
      CursorKeys{false, false, false, false, false}, FirstUpdate(true),
      NoVerticalMovement(noVerticalMovement), ConstructorKeyMap()
{
    if (CursorControl)
        CursorControl->grab();
    if (keyMap && keyMapCount) {
        // The caller's array may be gone by the time the animator is cloned: keep a copy.
        ConstructorKeyMap.assign(keyMap, keyMap + keyMapCount);
        setKeyMap(keyMap, keyMapCount);
    } else {
        setKeyMap(DefaultKeyMap, sizeof(DefaultKeyMap) / sizeof(DefaultKeyMap[0]));
    }
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS()
{
    if (CursorControl)
        CursorControl->drop();
    CursorControl = nullptr;
}

void CSceneNodeAnimatorCameraFPS::setKeyMap(const SKeyMap* map, u32 count)
{
    KeyMap.clear();
    // Dropping other actions here keeps the index onEvent uses on CursorKeys within bounds. A null
    // map leaves no key mapped; the default keys come from the constructor alone.
    for (u32 i = 0; map && i < count; ++i)
        if (map[i].Action >= 0 && map[i].Action < ActionCount)
            KeyMap.push_back({map[i].Action, map[i].KeyCode});
}

void CSceneNodeAnimatorCameraFPS::allKeysUp()
{
    for (bool& k : CursorKeys)
        k = false;
}

bool CSceneNodeAnimatorCameraFPS::onEvent(const SEvent& event)
{
    if (event.EventType == EET_MOUSE_INPUT_EVENT) {
        if (event.MouseInput.Event != EMIE_MOUSE_MOVED)
            return false;
        if (CursorControl) {
            const core::position2d<f32> p = CursorControl->getRelativePosition();
            CursorPosX = p.X;
            CursorPosY = p.Y;
        } else {
            // Scales a 640 by 480 area to the range 0 to 1: x = 480 gives 0.75, y = 120 gives
            // 0.25.
            CursorPosX = (f32(event.MouseInput.X) - 320.0f) / 640.0f + 0.5f;
            CursorPosY = (f32(event.MouseInput.Y) - 240.0f) / 480.0f + 0.5f;
        }
        return true;
    }
    if (event.EventType == EET_KEY_INPUT_EVENT) {
        for (const SCamKeyMap& k : KeyMap)
            if (k.KeyCode == event.KeyInput.Key) {
                // The first entry with this key code wins. When several keys share an action, the
                // latest event among them sets its state.
                CursorKeys[k.Action] = event.KeyInput.PressedDown;
                return true;
            }
    }
    return false;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);

    // Sets the baseline: elapsed time is zero, so a held key cannot move the camera by the whole
    // clock value, and with a cursor control the pointer offset is zero too.
    if (FirstUpdate) {
        if (CursorControl) {
            const core::position2d<f32> p = CursorControl->getRelativePosition();
            CursorPosX = CenterCursorX = p.X;
            CursorPosY = CenterCursorY = p.Y;
        }
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }
    // Unsigned subtraction survives a wrapping clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const f32 dt = f32(u32(timeMs - LastAnimationTime));
    LastAnimationTime = timeMs;

    core::vector3df pos = camera->getPosition();
    const core::vector3df d = camera->getTarget() - camera->getAbsolutePosition();
    f32 yaw = wrapDegrees(std::atan2(d.X, d.Z) * core::RADTODEG);
    f32 pitch = wrapDegrees(std::atan2(std::sqrt(d.Z * d.Z + d.X * d.X), d.Y) * core::RADTODEG -
                            90.0f);

    const bool moved = CursorPosX != CenterCursorX || CursorPosY != CenterCursorY;
    if (!CursorControl || moved) {
        // At a rotate speed of 100, a pointer at y = 0.4 takes 10 degrees off the pitch, which
        // raises the view.
        pitch = limitPitch(pitch - RotateSpeed * (0.5f - CursorPosY), MaxVerticalAngle);
        yaw += (0.5f - CursorPosX) * RotateSpeed;
        if (CursorControl) {
            CursorControl->setPosition(0.5f, 0.5f);
            // Read back rather than assumed to be 0.5, since the pointer may land slightly off;
            // the next step would otherwise take the difference for a move.
            const core::position2d<f32> p = CursorControl->getRelativePosition();
            CursorPosX = CenterCursorX = p.X;
            CursorPosY = CenterCursorY = p.Y;
        } else {
            CenterCursorX = CursorPosX;
            CenterCursorY = CursorPosY;
        }
    }

    const f32 p = pitch * core::DEGTORAD;
    const f32 y = yaw * core::DEGTORAD;
    const core::vector3df look(100.0f * std::cos(p) * std::sin(y), -100.0f * std::sin(p),
                               100.0f * std::cos(p) * std::cos(y));
    // With vertical movement off, the direction comes from the yaw alone, so looking up or down
    // does not slow the walk.
    core::vector3df move = NoVerticalMovement
                               ? core::vector3df(100.0f * std::sin(y), 0.0f, 100.0f * std::cos(y))
                               : look;
    move.normalize();

    if (CursorKeys[0])
        pos += move * MoveSpeed * dt;
    if (CursorKeys[1])
        pos -= move * MoveSpeed * dt;
    const core::vector3df& up = camera->getUpVector();
    core::vector3df strafe = up.crossProduct(look);
    if (NoVerticalMovement)
        strafe.Y = 0.0f;
    strafe.normalize();
    if (CursorKeys[2])
        pos += strafe * MoveSpeed * dt;
    if (CursorKeys[3])
        pos -= strafe * MoveSpeed * dt;
    if (CursorKeys[4])
        pos += up * JumpSpeed * dt;

    camera->setPosition(pos);
    // The target moves along with the camera and ends up 100 units ahead, whatever its distance
    // was before.
    camera->setTarget(pos + look);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone()
{
    // Multiplying by 1000 undoes the constructor's division. The clone gets the key map given at
    // construction, not one set later, and starts with no action held.
    return new CSceneNodeAnimatorCameraFPS(
        CursorControl, RotateSpeed, MoveSpeed * 1000.0f, JumpSpeed,
        ConstructorKeyMap.empty() ? nullptr : ConstructorKeyMap.data(),
        u32(ConstructorKeyMap.size()), NoVerticalMovement);
}

} // namespace scene
} // namespace vantry
