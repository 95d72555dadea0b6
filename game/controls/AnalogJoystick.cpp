/*
 * Follows touches on sticks and screen areas and raises them as input events. A control takes one
 * touch in touchBegan and ignores other ids until touchEnded or touchCancelled frees it. The
 * handlers update the stored drag before calling a Raise method, because the move events are
 * computed from it. Those methods are virtual, so the walk stick reuses the look stick's touch
 * handling and changes just the events. The ring control at the end keeps its own touch id and
 * works from angles around the screen corner.
 */
#include "game/controls/AnalogJoystick.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/InputEvents.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Pos16 = vantry::core::position2d<short>;
using Rect16 = vantry::core::rect<short>;

float WalkJoystick::s_DoubleTapTime = 200.0f;

namespace {

const float StickRange = 40.0f;

CSprite* SpriteNamed(const char* name)
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(name) : nullptr;
}

// Without an application the time is 0, which the walk stick reads as no tap.
int GameTime()
{
    return Application::HasInstance() ? Application::GetInstance()->m_gameTime : 0;
}

} // namespace

// ---- look stick ----

AnalogJoystick::AnalogJoystick(int x, int y) : CButton(x, y, 1, -1)
{
    m_rect = Rect16(short(x - 76), short(y - 77), short(x + 76), short(y + 77));
}

float AnalogJoystick::StickValue(short d)
{
    // The value is widened to int so that abs of -32768 still fits. Each axis is cut on its own,
    // so a long diagonal drag gives 1 on both; a drag of 20 gives 0.5.
    if (std::abs(int(d)) > int(StickRange))
        return d >= 0 ? 1.0f : -1.0f;
    return float(d) / StickRange;
}

// Shortens the drag to 40 pixels but keeps its direction, with t as the ratio of width to height
// and k as the vertical part. For (30, -40) the length 50 becomes 40, t is 0.75, k is sqrt(1600 /
// 1.5625) = 32, and the result is (24, -32).
vantry::core::position2d<int> AnalogJoystick::KnobOffset(int dx, int dy)
{
    const int length = std::min(int(std::sqrt(float(dx * dx + dy * dy))), int(StickRange));
    const int sx = dx > 0 ? 1 : -1; // a zero dx counts as negative
    // Handled first because t divides by dy; a zero drag also ends here and gives (0, 0).
    if (dy == 0)
        return {sx * length, 0};
    const float t = float(std::abs(dx)) / float(std::abs(dy));
    const int k = int(std::sqrt(float(length * length) / (1.0f + t * t)));
    return {sx * int(t * float(k)), dy > 0 ? k : -k};
}

bool AnalogJoystick::IsTouchInside(const Pos16& pos) const
{
    // The circle is centred on m_pos and its size comes from the rectangle's width, so the two
    // must be kept in step when either changes.
    const int r = (m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X) / 2;
    const int dx = pos.X - m_pos.X;
    const int dy = pos.Y - m_pos.Y;
    return r * r > dx * dx + dy * dy;
}

void AnalogJoystick::touchBegan(const Pos16& pos, long id)
{
    if (m_active)
        return;
    Grab(pos, id);
    m_dragDelta = Pos16(0, 0);
    // In customize mode a touch moves the control and must not reach play as stick input.
    if (!m_customizeMode)
        RaisePressEvent();
}

void AnalogJoystick::touchMoved(const Pos16& pos, long id)
{
    if (!Holds(id))
        return;
    // Measured from where the finger landed, not from the last move, so a finger that stays off
    // centre keeps its deflection.
    m_dragDelta = Pos16(Delta16(pos.X, m_touchStart.X), Delta16(pos.Y, m_touchStart.Y));
    if (m_customizeMode)
        DragBy(pos);
    else
        RaiseMoveEvent();
}

void AnalogJoystick::touchEnded(const Pos16& pos, long id)
{
    if (!Holds(id))
        return;
    m_dragDelta = Pos16(0, 0);
    m_active = false;
    if (!m_customizeMode) {
        RaiseReleaseEvent();
        return;
    }
    // Adding the finger's travel, rather than using its position, keeps the grip point: position
    // 100, start 110 and lift at 150 give 140.
    SetPosX(short(pos.X + m_pos.X - m_touchStart.X));
    SetPosY(short(pos.Y + m_pos.Y - m_touchStart.Y));
}

// Unlike touchEnded, a cancelled touch in customize mode sets no final position.
void AnalogJoystick::touchCancelled(const Pos16& pos, long id)
{
    (void)pos;
    if (!Holds(id))
        return;
    m_dragDelta = Pos16(0, 0);
    m_active = false;
    if (!m_customizeMode)
        RaiseReleaseEvent();
}

void AnalogJoystick::RaiseMoveEvent()
{
    RaiseInputSync(EvStickMove(EV_LOOK_STICK_MOVE, StickValue(m_dragDelta.X),
                               StickValue(m_dragDelta.Y)));
}

void AnalogJoystick::RaiseReleaseEvent()
{
    RaiseInputSync(EvStickReleased(EV_LOOK_STICK_RELEASED));
}

void AnalogJoystick::Draw(int alpha)
{
    CSprite* sprite = SpriteNamed("interface.bsprite");
    if (!sprite)
        return;
    // In customize mode the stick shakes by one pixel, down on odd frame counts.
    const int y = m_pos.Y + (m_customizeMode ? GetFrameCount() % 2 : 0);
    sprite->PaintFrame(2, m_pos.X, y, 0, 0, 0, alpha);
    if (!m_active) {
        sprite->PaintFrame(0, m_pos.X, y, 0, 0, 0, alpha);
        return;
    }
    // The knob is cut to a circle while the event values are cut per axis, so on long diagonals
    // the two differ.
    const vantry::core::position2d<int> k = KnobOffset(m_dragDelta.X, m_dragDelta.Y);
    sprite->PaintFrame(1, m_pos.X + k.X, y + k.Y, 0, 0, 0, alpha);
}

// ---- walk stick ----

void WalkJoystick::RaisePressEvent()
{
    const int now = GameTime();
    // A first tap time below 1 means no tap is pending. Presses at 1000 and 1150 fill both times;
    // a press at 1300 instead is too late and becomes the new first tap.
    if (m_firstTapTime < 1) {
        m_firstTapTime = now;
        m_secondTapTime = 0;
        return;
    }
    m_secondTapTime = now;
    if (float(now - m_firstTapTime) > s_DoubleTapTime) {
        m_firstTapTime = now;
        m_secondTapTime = 0;
    }
}

void WalkJoystick::RaiseMoveEvent()
{
    RaiseInputSync(EvStickMove(EV_MOVE_STICK_MOVE, StickValue(m_dragDelta.X),
                               StickValue(m_dragDelta.Y)));
}

void WalkJoystick::RaiseReleaseEvent()
{
    RaiseInputSync(EvStickReleased(EV_MOVE_STICK_RELEASED));
    // After a single tap the second time is still 0, so the first time survives this release and
    // waits for the next press.
    if (m_firstTapTime <= 0 || m_secondTapTime <= 0)
        return;
    const int now = GameTime();
    // Presses at 1000 and 1150 with a release at 1250 give 100 and 150, both under 200, so the
    // double tap is raised, after the stick's own release event.
    if (float(now - m_secondTapTime) < s_DoubleTapTime &&
        float(m_secondTapTime - m_firstTapTime) < s_DoubleTapTime)
        RaiseInputSync(EvDoubleTap());
    // Cleared whether or not the pair counted, so a third tap starts a new pair.
    m_firstTapTime = 0;
    m_secondTapTime = 0;
}

// ---- floating move stick ----

MobileAnalogJoystick::MobileAnalogJoystick() : CButton(60, 250, 1, -1)
{
    m_rect = Rect16(0, 0, short(g_ScreenW / 2), short(g_ScreenH));
    // The touch rectangle shrinks while the stick is held; this copy is what it returns to.
    m_homeRect = m_rect;
}

void MobileAnalogJoystick::SetRect(const Rect16& rect)
{
    m_rect = rect;
    m_homeRect = rect;
}

void MobileAnalogJoystick::SetPosX(short x)
{
    // The stick is placed by the touch; its home area stays where the layout put it.
    m_pos.X = x;
}

void MobileAnalogJoystick::SetPosY(short y)
{
    m_pos.Y = y;
}

void MobileAnalogJoystick::touchBegan(const Pos16& pos, long id)
{
    if (m_customizeMode || m_active)
        return;
    m_pos = pos;
    // While held, the touch rectangle follows the thumb's landing point instead of covering the
    // home area.
    m_rect = Rect16(short(pos.X - 96), short(pos.Y - 97), short(pos.X + 96), short(pos.Y + 97));
    Grab(pos, id);
    m_dragDelta = Pos16(0, 0);
    m_fadeAlpha = 255;
    m_shown = true;
    // The drag is zero here, so the stick starts centred wherever the thumb lands.
    RaiseMoveEvent();
}

void MobileAnalogJoystick::touchMoved(const Pos16& pos, long id)
{
    if (m_customizeMode || !Holds(id))
        return;
    m_dragDelta = Pos16(Delta16(pos.X, m_touchStart.X), Delta16(pos.Y, m_touchStart.Y));
    RaiseMoveEvent();
}

// Shared by lifting and cancelling, so both restore the home rectangle; without that, the next
// touch would have to land near the old one.
void MobileAnalogJoystick::LetGo(long id)
{
    if (m_customizeMode || !Holds(id))
        return;
    m_rect = m_homeRect;
    m_dragDelta = Pos16(0, 0);
    m_active = false;
    // Where Is1024x768Res() holds, the stick stays shown so that Draw can fade it out; elsewhere
    // it vanishes at once.
    m_shown = Is1024x768Res();
    RaiseReleaseEvent();
}

void MobileAnalogJoystick::touchEnded(const Pos16& pos, long id)
{
    (void)pos;
    LetGo(id);
}

void MobileAnalogJoystick::touchCancelled(const Pos16& pos, long id)
{
    (void)pos;
    LetGo(id);
}

void MobileAnalogJoystick::ResetTouch()
{
    CButton::ResetTouch();
    // A stick disabled while held would otherwise keep the small rectangle around the thumb.
    m_rect = m_homeRect;
    m_fadeAlpha = 0;
    m_shown = Is1024x768Res();
}

void MobileAnalogJoystick::RaiseMoveEvent()
{
    RaiseInputSync(EvStickMove(EV_MOVE_STICK_MOVE, AnalogJoystick::StickValue(m_dragDelta.X),
                               AnalogJoystick::StickValue(m_dragDelta.Y)));
}

void MobileAnalogJoystick::RaiseReleaseEvent()
{
    RaiseInputSync(EvStickReleased(EV_MOVE_STICK_RELEASED));
}

void MobileAnalogJoystick::Draw(int alpha)
{
    if (!m_shown)
        return;
    // Half the frame time comes off per frame, so a frame time of 16 takes 8 from the alpha. The
    // fade starts once the thumb has lifted.
    if (!m_active && m_fadeAlpha > 0)
        m_fadeAlpha = std::max(m_fadeAlpha - GetFrameTime() / 2, 0);
    // The fade replaces the caller's alpha, except that a caller's 0 still hides the stick.
    if (Is1024x768Res() && alpha != 0)
        alpha = m_fadeAlpha;
    CSprite* sprite = SpriteNamed("interface.bsprite");
    if (!sprite)
        return;
    sprite->PaintFrame(2, m_pos.X, m_pos.Y, 0, 0, 0, alpha);
    if (!m_active) {
        sprite->PaintFrame(0, m_pos.X, m_pos.Y, 0, 0, 0, alpha);
        return;
    }
    const vantry::core::position2d<int> k =
        AnalogJoystick::KnobOffset(m_dragDelta.X, m_dragDelta.Y);
    sprite->PaintFrame(1, m_pos.X + k.X, m_pos.Y + k.Y, 0, 0, 0, alpha);
}

// ---- full-screen areas: drag to look, tap to fire ----

FullScreenTouchArea::FullScreenTouchArea() : CButton(0, 0, 1, -1)
{
    m_rect = Rect16(0, 0, short(g_ScreenW), short(g_ScreenH));
    m_touchStart = Pos16(0, 0);
    m_dragDelta = Pos16(0, 0);
}

void FullScreenTouchArea::touchBegan(const Pos16& pos, long id)
{
    if (m_active)
        return;
    Grab(pos, id);
    m_dragDelta = Pos16(0, 0);
    OnGrabbed();
}

void FullScreenTouchArea::touchMoved(const Pos16& pos, long id)
{
    if (!Holds(id))
        return;
    m_dragDelta = Pos16(Delta16(pos.X, m_touchStart.X), Delta16(pos.Y, m_touchStart.Y));
    // Moving the start makes each drag relative to the previous position: 100, 110, 125 gives 10,
    // then 15. The drag must be computed before this line.
    m_touchStart = pos;
    OnDragged();
}

void FullScreenTouchArea::touchEnded(const Pos16& pos, long id)
{
    (void)pos;
    if (!Holds(id))
        return;
    m_dragDelta = Pos16(0, 0);
    m_active = false;
    RaiseReleaseEvent();
}

void FullScreenTouchArea::touchCancelled(const Pos16& pos, long id)
{
    // A cancelled touch must raise the release too, or a held shot would get no release event.
    touchEnded(pos, id);
}

void FullScreenRotateJoystick::RaiseMoveEvent()
{
    // Sends raw pixels, not values scaled to the stick range; landing sends a zero move first.
    RaiseInputSync(EvStickMove(EV_DRAG_LOOK, float(m_dragDelta.X), float(m_dragDelta.Y)));
}

void FullScreenShoot::RaisePressEvent()
{
    RaiseInputSync(EvTapShoot(EV_TAP_SHOOT_PRESSED, m_touchStart.X, m_touchStart.Y));
}

void FullScreenShoot::RaiseReleaseEvent()
{
    // touchMoved has advanced m_touchStart, so this is the last moved position; the lift position
    // is not used.
    RaiseInputSync(EvTapShoot(EV_TAP_SHOOT_RELEASED, m_touchStart.X, m_touchStart.Y));
}

// ---- arc rotate control ----

AngularRotateControl::AngularRotateControl() : TouchScreenBase(ETP_NORMAL)
{
    m_rect = Rect16(short(g_ScreenW - 195), short(g_ScreenH - 195), short(g_ScreenW),
                    short(g_ScreenH));
    SetEnabled(true);
}

// Compares squares, 75 * 75 and 195 * 195, with both edges outside. A touch 90 left of the corner
// and 120 above it gives 22500, which is 150 pixels and inside.
int AngularRotateControl::RingDistanceSq(const Pos16& pos)
{
    const int dx = g_ScreenW - pos.X;
    const int dy = g_ScreenH - pos.Y;
    const int d2 = dx * dx + dy * dy;
    return 5625 < d2 && d2 < 38025 ? d2 : -1;
}

void AngularRotateControl::SetEnabled(bool on)
{
    if (on)
        RegisterForEvents(this);
    else
        UnRegisterForEvents(this);
    m_enabled = on;
}

void AngularRotateControl::touchBegan(const Pos16& pos, long id)
{
    // The ring is tested before the touch is taken, so a touch in the rectangle but off the ring
    // leaves the control free.
    const int d2 = RingDistanceSq(pos);
    if (m_active || d2 < 0)
        return;
    m_touchId = int(id);
    m_active = true;
    m_last = pos;
    m_delta = Pos16(0, 0);
    m_distanceSq = float(d2);
    RaiseMoveEvent();
}

void AngularRotateControl::touchMoved(const Pos16& pos, long id)
{
    if (!m_active || int(id) != m_touchId)
        return;
    const int d2 = RingDistanceSq(pos);
    // Off the ring the touch stays held but raises nothing. m_last keeps the last point on the
    // ring, so the next delta spans the whole gap.
    if (d2 < 0) {
        m_delta = Pos16(0, 0);
        return;
    }
    m_delta = Pos16(Delta16(pos.X, m_last.X), Delta16(pos.Y, m_last.Y));
    m_last = pos;
    m_distanceSq = float(d2);
    RaiseMoveEvent();
}

void AngularRotateControl::touchEnded(const Pos16& pos, long id)
{
    (void)pos;
    if (!m_active || int(id) != m_touchId)
        return;
    m_delta = Pos16(0, 0);
    m_active = false;
    RaiseReleaseEvent();
}

void AngularRotateControl::touchCancelled(const Pos16& pos, long id)
{
    touchEnded(pos, id);
}

namespace {

// The angle in degrees seen from the bottom-right corner: 0 along the bottom edge, 90 up the right
// edge.
float CornerAngle(int x, int y)
{
    const float dx = std::fabs(float(g_ScreenW - x));
    const float dy = std::fabs(float(g_ScreenH - y));
    return std::atan(dy / dx) * 180.0f / 3.14159265358979f;
}

} // namespace

// Splits the ring by angle: below 15 degrees it acts as a look stick pushed fully to -1, above 75
// to 1, and between them it turns by the change of angle. m_last already holds the current touch,
// so the second angle is taken one equal step further on.
void AngularRotateControl::RaiseMoveEvent()
{
    const float a1 = CornerAngle(m_last.X, m_last.Y);
    const float a2 = CornerAngle(m_last.X + m_delta.X, m_last.Y + m_delta.Y);
    const float c1 = std::clamp(a1, 15.0f, 75.0f);
    const float c2 = std::clamp(a2, 15.0f, 75.0f);
    const float d2 = m_distanceSq;
    const float d = std::sqrt(d2);
    float r = 0.0f;
    // r is the vertical part: -1 to 0 across the inner 40 pixels, 0 in the middle band, 0 to 1
    // across the outer 40. A distance of 95 gives -0.5 and 175 gives 0.5.
    if (d2 > 5625.0f && d2 < 13225.0f)
        r = (d - 115.0f) / 40.0f;
    else if (d2 > 24025.0f && d2 < 38025.0f)
        r = (d - 155.0f) / 40.0f;
    if (a1 < 15.0f && a2 < 15.0f) {
        RaiseInputSync(EvStickMove(EV_LOOK_STICK_MOVE, -1.0f, -r));
        return;
    }
    // Ends a full deflection left by an earlier sample in an end zone before the new event goes
    // out.
    RaiseInputSync(EvStickReleased(EV_LOOK_STICK_RELEASED));
    if (a1 > 75.0f && a2 > 75.0f) {
        RaiseInputSync(EvStickMove(EV_LOOK_STICK_MOVE, 1.0f, -r));
        return;
    }
    RaiseInputSync(EvStickReleased(EV_LOOK_STICK_RELEASED));
    // Clamped angles stop the turn at the zone edge: 70 to 80 degrees counts as 5 and sends 3.75.
    RaiseInputSync(EvStickMove(EV_ARC_ROTATE, (c2 - c1) * 0.75f, r));
}

void AngularRotateControl::RaiseReleaseEvent()
{
    RaiseInputSync(EvStickReleased(EV_LOOK_STICK_RELEASED));
}

void AngularRotateControl::Draw(int alpha)
{
    if (CSprite* sprite = SpriteNamed("control.bsprite"))
        sprite->PaintFrame(0, g_ScreenW, g_ScreenH, 0, 0, 0, alpha);
}
