// The analog sticks and touch areas of the control layouts. Each turns the touch it holds into
// stick and tap events (InputEvents.h); none calls the player.
// - AnalogJoystick: the look stick, a disc of radius 76 (strictly inside) around its position;
//   the drag from where the finger landed, 40 pixels to full deflection per axis: type 9, and
//   type 10 on release.
// - WalkJoystick: the same as types 13 and 14, plus type 15 on a double tap: a second touch
//   down within 200 ms of the first, released within 200 ms of going down.
// - MobileAnalogJoystick: a move stick that jumps to where the thumb lands inside its home
//   rectangle; types 13 and 14.
// - FullScreenRotateJoystick: drag anywhere to look; type 11 with the pixels moved since the
//   previous touch position.
// - FullScreenShoot: tap anywhere to fire; type 31 where the touch began, 32 where it was last.
// - AngularRotateControl: a ring (75 to 195 pixels) around the screen's bottom-right corner;
//   types 9, 10 and 12 from the angle of the touch.
// Main thread only.
#pragma once

#include "game/controls/CButton.h"

class CSprite;

class AnalogJoystick : public CButton
{
public:
    AnalogJoystick(int x, int y);

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void touchEnded(const vantry::core::position2d<short>& pos, long id) override;
    void touchCancelled(const vantry::core::position2d<short>& pos, long id) override;
    // Inside when the squared distance from the position is below r^2, r = half the width.
    bool IsTouchInside(const vantry::core::position2d<short>& pos) const override;
    void Draw(int alpha) override;
    void RaisePressEvent() override {}
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override;

    // The stick value of one axis: +-1 beyond 40 pixels, else d / 40.
    static float StickValue(short d);
    // Where the knob is drawn for a drag: the drag cut to 40 pixels, as offsets.
    static vantry::core::position2d<int> KnobOffset(int dx, int dy);

    int m_firstTapTime = 0;
    int m_secondTapTime = 0;
};

class WalkJoystick : public AnalogJoystick
{
public:
    WalkJoystick(int x, int y) : AnalogJoystick(x, y) {}

    void RaisePressEvent() override;
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override;

    static float s_DoubleTapTime;
};

class MobileAnalogJoystick : public CButton
{
public:
    MobileAnalogJoystick();

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void touchEnded(const vantry::core::position2d<short>& pos, long id) override;
    void touchCancelled(const vantry::core::position2d<short>& pos, long id) override;
    void ResetTouch() override;
    // Sets the touch rectangle and the home rectangle.
    void SetRect(const vantry::core::rect<short>& rect) override;
    // Only the stored position: the touch places the stick, the home area does not move.
    void SetPosX(short x) override;
    void SetPosY(short y) override;
    void Draw(int alpha) override;
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override;

    bool m_shown = false;
    vantry::core::rect<short> m_homeRect;
    int m_fadeAlpha = 0;

private:
    void LetGo(long id);
};

// A full-screen area that follows one finger: it takes the first touch while free, keeps the
// drag since the last move, and lets go when that finger lifts. The areas differ only in what
// they raise when the finger lands and moves.
class FullScreenTouchArea : public CButton
{
public:
    FullScreenTouchArea();

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void touchEnded(const vantry::core::position2d<short>& pos, long id) override;
    void touchCancelled(const vantry::core::position2d<short>& pos, long id) override;
    // Areas draw nothing.
    using CButton::Draw;
    void Draw() {}

protected:
    virtual void OnGrabbed() = 0;
    virtual void OnDragged() {}
};

class FullScreenRotateJoystick : public FullScreenTouchArea
{
public:
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override {}

protected:
    void OnGrabbed() override { RaiseMoveEvent(); }
    void OnDragged() override { RaiseMoveEvent(); }
};

class FullScreenShoot : public FullScreenTouchArea
{
public:
    void RaisePressEvent() override;
    void RaiseReleaseEvent() override;

protected:
    void OnGrabbed() override { RaisePressEvent(); }
};

class AngularRotateControl : public TouchScreenBase
{
public:
    AngularRotateControl();

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void touchEnded(const vantry::core::position2d<short>& pos, long id) override;
    void touchCancelled(const vantry::core::position2d<short>& pos, long id) override;
    virtual void RaiseMoveEvent();
    virtual void RaiseReleaseEvent();
    // Registers or unregisters; a disabled control keeps its touch.
    virtual void SetEnabled(bool on);
    void Draw(int alpha);

    bool m_active = false;
    int m_touchId = 0;
    bool m_enabled = false;
    vantry::core::position2d<short> m_last{0, 0};
    vantry::core::position2d<short> m_delta{0, 0};
    float m_distanceSq = 0.0f;

private:
    // The squared distance from the screen's bottom-right corner when inside the ring, else -1.
    static int RingDistanceSq(const vantry::core::position2d<short>& pos);
};
