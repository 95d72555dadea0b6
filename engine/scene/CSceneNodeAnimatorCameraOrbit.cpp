/*
 * Keeps the orbit as a target, two angles and a distance, and rebuilds the camera from them on
 * each step. onEvent records button states and the pointer position; animateNode turns these into
 * zoom, pan and turn, in that order, then places the camera. Each drag has a flag, a start point
 * and a committed value: its first step notes the start, later steps show the committed value plus
 * the offset, and the step after release stores the result.
 */
#include "engine/scene/CSceneNodeAnimatorCameraOrbit.h"

#include "engine/core/vantryMath.h"
#include "engine/gui/ICursorControl.h"
#include "engine/scene/ICameraSceneNode.h"

#include <cmath>

namespace vantry {
namespace scene {

namespace {

f32 degreesIn360(f64 radians)
{
    f64 a = radians * core::RADTODEG64;
    if (a < 0.0)
        a += 360.0;
    else if (a >= 360.0)
        a -= 360.0;
    return f32(a);
}

core::vector3df normalised(core::vector3df v)
{
    v.normalize();
    return v;
}

} // namespace

CSceneNodeAnimatorCameraOrbit::CSceneNodeAnimatorCameraOrbit(gui::ICursorControl* cursorControl,
                                                             f32 rotateSpeed, f32 zoomSpeed,
                                                             f32 translateSpeed)
    : MouseKeys{false, false, false}, CursorControl(cursorControl), Pos(0, 0, 0), Zooming(false),
      Rotating(false), Translating(false), ZoomSpeed(zoomSpeed), RotateSpeed(rotateSpeed),
      TranslateSpeed(translateSpeed), RotateStartX(0.0f), RotateStartY(0.0f), ZoomStartX(0.0f),
      ZoomStartY(0.0f), TranslateStartX(0.0f), TranslateStartY(0.0f), CurrentZoom(70.0f),
      RotX(0.0f), RotY(0.0f), Target(0, 0, 0), OldTarget(0, 0, 0), OldCamera(nullptr),
      MousePosX(0.5f), MousePosY(0.5f)
{
    if (CursorControl) {
        CursorControl->grab();
        const core::position2d<f32> p = CursorControl->getRelativePosition();
        MousePosX = p.X;
        MousePosY = p.Y;
    }
}

CSceneNodeAnimatorCameraOrbit::~CSceneNodeAnimatorCameraOrbit()
{
    if (CursorControl)
        CursorControl->drop();
    CursorControl = nullptr;
}

void CSceneNodeAnimatorCameraOrbit::allKeysUp()
{
    for (bool& k : MouseKeys)
        k = false;
}

bool CSceneNodeAnimatorCameraOrbit::onEvent(const SEvent& event)
{
    if (event.EventType != EET_MOUSE_INPUT_EVENT)
        return false;
    // Button 0 is state 0, button 1 state 2, button 2 state 1.
    static const int StateOfButton[3] = {0, 2, 1};
    const s32 kind = event.MouseInput.Event;
    // The press code indexes the table directly, which needs EMIE_LMOUSE_PRESSED_DOWN to be 0; the
    // release branch subtracts its first code instead.
    if (kind >= EMIE_LMOUSE_PRESSED_DOWN && kind <= EMIE_MMOUSE_PRESSED_DOWN) {
        MouseKeys[StateOfButton[kind]] = true;
        return true;
    }
    if (kind >= EMIE_LMOUSE_LEFT_UP && kind <= EMIE_MMOUSE_LEFT_UP) {
        MouseKeys[StateOfButton[kind - EMIE_LMOUSE_LEFT_UP]] = false;
        return true;
    }
    if (kind == EMIE_MOUSE_MOVED) {
        // Without a cursor control the position stays at 0.5, 0.5, so drags measure no offset.
        if (CursorControl) {
            const core::position2d<f32> p = CursorControl->getRelativePosition();
            MousePosX = p.X;
            MousePosY = p.Y;
        }
        return true;
    }
    return kind != EMIE_MOUSE_WHEEL && kind != EMIE_MOUSE_WHEEL + 1;
}

void CSceneNodeAnimatorCameraOrbit::animateNode(ISceneNode* node, u32)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);
    // A new camera's target becomes the committed one. After that the orbit keeps its own target,
    // and one set on the camera elsewhere is overwritten below.
    if (node != OldCamera) {
        OldTarget = camera->getTarget();
        OldCamera = node;
    }
    const core::vector3df cameraTarget = camera->getTarget();
    const SViewFrustum* frustum = camera->getViewFrustum();
    f32 rx = RotX;
    f32 ry = RotY;
    f32 zoom = CurrentZoom;
    const bool button0 = MouseKeys[0];
    const bool button1 = MouseKeys[2];
    const bool button2 = MouseKeys[1];

    // Zoom.
    if ((button0 && button1) || button2) {
        // Zoom is settled before pan and turn because both test Zooming: pressing button 1 during
        // a turn sets it here, and the turn is then committed in the same step.
        if (!Zooming) {
            ZoomStartX = MousePosX;
            ZoomStartY = MousePosY;
            Zooming = true;
        } else {
            // With a distance of 70, a speed of 200 and the pointer gone from 0.5 to 0.4, this
            // shows 70 + 0.1 x 200 = 90, while CurrentZoom stays 70 until release.
            zoom = CurrentZoom + (ZoomStartX - MousePosX) * ZoomSpeed;
            if (zoom < 0.1f)
                zoom = 0.1f;
        }
    } else if (Zooming) {
        const f32 previous = CurrentZoom;
        CurrentZoom = CurrentZoom + (ZoomStartX - MousePosX) * ZoomSpeed;
        if (CurrentZoom < 0.0f)
            CurrentZoom = previous;
        zoom = CurrentZoom;
        Zooming = false;
    }

    // Pan directions in the view plane.
    const core::vector3df& up = camera->getUpVector();
    const core::vector3df across = normalised(up.crossProduct(Pos - cameraTarget));
    // The difference points from the far right corner to the far left one.
    const core::vector3df farLeftToRight =
        frustum ? frustum->getFarLeftDown() - frustum->getFarRightDown() : core::vector3df(0, 0, 0);
    const core::vector3df toCamera = up.Y > 0.0f ? Pos - cameraTarget : cameraTarget - Pos;
    const core::vector3df vertical = normalised(toCamera.crossProduct(farLeftToRight));

    // Pan.
    core::vector3df target = OldTarget;
    // Measured from the committed target, not the one last shown, so the offset does not pile up
    // from step to step.
    const core::vector3df pan = OldTarget +
                                across * (TranslateStartX - MousePosX) * TranslateSpeed +
                                vertical * (TranslateStartY - MousePosY) * TranslateSpeed;
    if (button1 && !Zooming) {
        if (!Translating) {
            TranslateStartX = MousePosX;
            TranslateStartY = MousePosY;
            Translating = true;
        } else {
            target = pan;
        }
    } else if (Translating) {
        target = pan;
        OldTarget = pan;
        Translating = false;
    }

    // Turn.
    if (button0 && !Zooming) {
        if (!Rotating) {
            RotateStartX = MousePosX;
            RotateStartY = MousePosY;
            Rotating = true;
        } else {
            rx = RotX + (RotateStartX - MousePosX) * RotateSpeed;
            ry = RotY + (RotateStartY - MousePosY) * RotateSpeed;
        }
    } else if (Rotating) {
        // The pointer may have moved since the last held step, so the offset is taken once more
        // before it is committed.
        RotX = RotX + (RotateStartX - MousePosX) * RotateSpeed;
        RotY = RotY + (RotateStartY - MousePosY) * RotateSpeed;
        rx = RotX;
        ry = RotY;
        Rotating = false;
    }

    // Place the camera: zoom along +x from the target, turned by ry in x-y, then rx in x-z.
    Target = target;
    Pos = Target + core::vector3df(zoom, 0, 0);
    Pos.rotateXYBy(ry, Target);
    Pos.rotateXZBy(rx, Target);
    // The up vector turns with the camera and stays at right angles to the line to the target. At
    // ry = 0 it is straight up; just past 90 degrees its y turns negative, which lets the view
    // pass over the top without flipping.
    core::vector3df newUp(0, 1, 0);
    newUp.rotateXYBy(-ry);
    newUp.rotateXZBy(rx + 180.0f);

    camera->setPosition(Pos);
    camera->setTarget(Target);
    camera->setUpVector(newUp);
}

// Inverts the placement done by animateNode, from Pos and Target as last written there. An offset
// of (0, 30, 40) gives RotX 90, RotY about -323.13, which is the same turn as 36.87, and a
// distance of 50.
void CSceneNodeAnimatorCameraOrbit::updateAnimationState()
{
    const core::vector3df d = Pos - Target;
    // The placement puts the camera at +sin(rotation x) along z: read the angle with that sign,
    // or the next step would mirror the camera across the x axis.
    RotX = degreesIn360(std::atan2(f64(d.Z), f64(d.X)));
    const f64 rx = f64(RotX) * core::DEGTORAD64;
    // Horizontal distance along the RotX heading, the counterpart of d.Y when the elevation is
    // read.
    const f64 h = f64(d.X) * std::cos(rx) + f64(d.Z) * std::sin(rx);
    RotY = -degreesIn360(std::atan2(f64(-d.Y), h));
    CurrentZoom = d.getLength();
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraOrbit::createClone()
{
    // The clone takes its own reference on the cursor control and copies the three speeds. Its
    // angles start at 0, its distance at 70, and its target comes from the first camera it
    // animates.
    return new CSceneNodeAnimatorCameraOrbit(CursorControl, RotateSpeed, ZoomSpeed, TranslateSpeed);
}

} // namespace scene
} // namespace vantry
