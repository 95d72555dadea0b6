/*
 * Turns finger drags into numbers for an owner to read. The scroll bar keeps a drag distance that
 * its getters hand out once and then zero. The slider keeps a knob position and a value in step: a
 * touch moves the knob and derives the value from it, while an owner sets the value and has the
 * knob derived from that. The slider's track is measured in the constructor and afterwards only
 * shifted along with the widget.
 */
#include "game/controls/CScrollBar.h"

#include "game/menus/Sprite.h"

#include <algorithm>

using Pos16 = vantry::core::position2d<short>;
using Rect16 = vantry::core::rect<short>;

// ---- scroll bar ----

CScrollBar::CScrollBar(int x, int y, CSprite* sprite, int frame, int pressedFrame, int soundKind)
    : CButton(x, y, soundKind, -1), m_sprite(sprite), m_frame(frame), m_pressedFrame(pressedFrame)
{
    UpdateRect();
}

void CScrollBar::UpdateRect()
{
    // With frame -1 there is nothing to measure, so the touch area keeps the rectangle it already
    // has.
    if (m_frame != -1)
        SetRectFromFrame(m_sprite, m_frame, 0);
}

void CScrollBar::SetFrame(int frame, int pressedFrame)
{
    m_frame = frame;
    m_pressedFrame = pressedFrame;
    UpdateRect();
}

void CScrollBar::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

void CScrollBar::touchBegan(const Pos16& pos, long id)
{
    // A second finger is ignored while one is held, so it cannot replace the stored start
    // positions.
    if (m_active)
        return;
    CButton::touchBegan(pos, id);
    m_lastX = pos.X;
    m_touchDownY = pos.Y;
}

void CScrollBar::touchMoved(const Pos16& pos, long id)
{
    if (!Holds(id))
        return;
    // Measured from m_touchStart, which GetDX and GetDY rewrite; each getter thereby decides what
    // the next move is measured against.
    m_dragDelta = Pos16(Delta16(pos.X, m_touchStart.X), Delta16(pos.Y, m_touchStart.Y));
    m_lastX = pos.X;
    if (!m_customizeMode)
        RaiseMoveEvent();
}

// Moves the start to the finger's last x, so each result covers only new movement. With the start
// at 100, a move to 130 gives 30, and a further move to 135 gives 5. Without a move in between the
// result is 0.
int CScrollBar::GetDX()
{
    m_touchStart.X = short(m_lastX);
    const int dx = m_dragDelta.X;
    m_dragDelta.X = 0;
    return dx;
}

// Puts the start back to where the finger went down, not to its last y. Down at 200, a move to 230
// gives 30 and a further move to 240 gives 40, not 10.
int CScrollBar::GetDY()
{
    m_touchStart.Y = short(m_touchDownY);
    const int dy = m_dragDelta.Y;
    m_dragDelta.Y = 0;
    return dy;
}

void CScrollBar::Draw(int alpha)
{
    if (!m_sprite)
        return;
    // While held, a bar without a pressed frame draws nothing; it does not fall back to the normal
    // frame.
    if (m_active) {
        if (m_pressedFrame != -1)
            m_sprite->PaintFrame(m_pressedFrame, m_pos.X, m_pos.Y, 0, 0, 0, alpha);
        return;
    }
    // In customize mode the y offset alternates between 0 and 1 with the frame count, which makes
    // the widget shake.
    if (m_frame != -1)
        m_sprite->PaintFrame(m_frame, m_pos.X,
                             m_pos.Y + (m_customizeMode ? GetFrameCount() % 2 : 0), 0, 0, 0,
                             alpha);
}

// ---- slider ----

CSlider::CSlider(int x, int y, CSprite* sprite, int barFrame, int pressedBarFrame, int knobFrame,
                 int pressedKnobFrame, float minimum, float maximum, float value, int soundKind,
                 int margin)
    : CButton(x, y, soundKind, -1), m_sprite(sprite), m_barFrame(barFrame),
      m_pressedBarFrame(pressedBarFrame), m_knobFrame(knobFrame),
      m_pressedKnobFrame(pressedKnobFrame), m_min(minimum), m_max(maximum), m_value(value)
{
    UpdateRect();
    // The track starts as the bar's rectangle, so UpdateRect has to run first, and the knob can be
    // placed only once the margins are off.
    m_track = m_rect;
    const int w = m_track.LowerRightCorner.X - m_track.UpperLeftCorner.X;
    const int h = m_track.LowerRightCorner.Y - m_track.UpperLeftCorner.Y;
    // The margin comes off both ends of the longer side: a bar 200 wide with margin 10 has a track
    // of 180. It must stay within half the length, because std::clamp in FollowTouch needs its
    // lower bound not above its upper one.
    if (w <= h) {
        m_orientation = 1;
        m_track.UpperLeftCorner.Y = short(m_track.UpperLeftCorner.Y + margin);
        m_track.LowerRightCorner.Y = short(m_track.LowerRightCorner.Y - margin);
    } else {
        m_orientation = 0;
        m_track.UpperLeftCorner.X = short(m_track.UpperLeftCorner.X + margin);
        m_track.LowerRightCorner.X = short(m_track.LowerRightCorner.X - margin);
    }
    CalculatePositionFromValue();
}

void CSlider::UpdateRect()
{
    SetRectFromFrame(m_sprite, m_barFrame, 0);
}

void CSlider::SetFrame(int barFrame, int pressedBarFrame)
{
    m_barFrame = barFrame;
    m_pressedBarFrame = pressedBarFrame;
    UpdateRect();
}

void CSlider::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

void CSlider::CalculatePositionFromValue()
{
    // An empty range places the knob at the minimum's end instead of dividing by zero.
    const float range = m_max - m_min;
    // Not clamped: a value outside the range puts the knob beyond the track.
    const float t = range != 0.0f ? (m_value - m_min) / range : 0.0f;
    const int x0 = m_track.UpperLeftCorner.X, x1 = m_track.LowerRightCorner.X;
    const int y0 = m_track.UpperLeftCorner.Y, y1 = m_track.LowerRightCorner.Y;
    if (m_orientation == 0) {
        m_knobY = (y0 + y1) / 2;
        m_knobX = int(float(x0) + float(x1 - x0) * t);
    } else {
        m_knobX = (x0 + x1) / 2;
        // Vertical tracks run upward, with the minimum at the bottom. For a range of 0 to 10 and
        // value 2.5, t is 0.25, and a track from y 100 to 300 puts the knob at 250.
        m_knobY = int(float(y1) + float(y0 - y1) * t);
    }
}

void CSlider::CalculateValueFromPosition()
{
    const int x0 = m_track.UpperLeftCorner.X, x1 = m_track.LowerRightCorner.X;
    const int y0 = m_track.UpperLeftCorner.Y, y1 = m_track.LowerRightCorner.Y;
    // A track of no length leaves t at 0, so the value becomes the minimum.
    float t = 0.0f;
    if (m_orientation == 0 && x1 != x0)
        t = float(m_knobX - x0) / float(x1 - x0);
    else if (m_orientation == 1 && y0 != y1)
        t = float(m_knobY - y1) / float(y0 - y1);
    m_value = m_min + (m_max - m_min) * t;
}

// The start plus the drag distance is the finger's position. Clamping it to the track keeps the
// value between the two ends even when the finger slides past them.
void CSlider::FollowTouch()
{
    if (m_orientation == 0)
        m_knobX = std::clamp(m_touchStart.X + m_dragDelta.X, int(m_track.UpperLeftCorner.X),
                             int(m_track.LowerRightCorner.X));
    else
        m_knobY = std::clamp(m_touchStart.Y + m_dragDelta.Y, int(m_track.UpperLeftCorner.Y),
                             int(m_track.LowerRightCorner.Y));
    CalculateValueFromPosition();
}

void CSlider::SetPosX(short x)
{
    // The shift needs the old position, so it is worked out before the base class stores the new
    // one. The track and knob hold screen coordinates and have to move by the same amount.
    const int d = x - m_pos.X;
    m_track.UpperLeftCorner.X = short(m_track.UpperLeftCorner.X + d);
    m_track.LowerRightCorner.X = short(m_track.LowerRightCorner.X + d);
    m_knobX += d;
    CButton::SetPosX(x);
}

void CSlider::SetPosY(short y)
{
    const int d = y - m_pos.Y;
    m_track.UpperLeftCorner.Y = short(m_track.UpperLeftCorner.Y + d);
    m_track.LowerRightCorner.Y = short(m_track.LowerRightCorner.Y + d);
    m_knobY += d;
    CButton::SetPosY(y);
}

void CSlider::Draw(int alpha)
{
    if (!m_sprite)
        return;
    if (m_active) {
        m_sprite->PaintFrame(m_pressedBarFrame, m_pos.X, m_pos.Y, 0, 0, 0, alpha);
        m_sprite->PaintFrame(m_pressedKnobFrame, m_knobX, m_knobY, 0, 0, 0, alpha);
        return;
    }
    // Taken once, so the bar and knob shake together.
    const int jitter = m_customizeMode ? GetFrameCount() % 2 : 0;
    m_sprite->PaintFrame(m_barFrame, m_pos.X, m_pos.Y + jitter, 0, 0, 0, alpha);
    m_sprite->PaintFrame(m_knobFrame, m_knobX, m_knobY + jitter, 0, 0, 0, alpha);
}
