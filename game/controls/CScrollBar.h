// Two drag widgets that raise no events; owners poll them.
// - CScrollBar: a drag area (drawn as a sprite frame unless the frame is -1) that reports the
//   horizontal movement since the previous GetDX and, from GetDY, the vertical distance of the
//   finger from where it went down once after each move (the owners use it as a scroll speed).
// - CSlider: a bar whose knob maps a float range onto a horizontal or vertical track (vertical
//   when the bar frame is not wider than high); the minimum may exceed the maximum. Owners
//   write m_value and call CalculatePositionFromValue.
// Main thread only.
#pragma once

#include "game/controls/CButton.h"

class CSprite;

class CScrollBar : public CButton
{
public:
    CScrollBar(int x, int y, CSprite* sprite, int frame, int pressedFrame, int soundKind);

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void Draw(int alpha) override;

    int GetDY();
    int GetDX();
    void SetFrame(int frame, int pressedFrame);
    void SetSprite(CSprite* sprite);

    CSprite* m_sprite = nullptr;
    int m_frame = -1;
    int m_pressedFrame = -1;
    int m_lastX = 0;
    int m_touchDownY = 0;

private:
    void UpdateRect();
};

class CSlider : public CButton
{
public:
    CSlider(int x, int y, CSprite* sprite, int barFrame, int pressedBarFrame, int knobFrame,
            int pressedKnobFrame, float minimum, float maximum, float value, int soundKind,
            int margin);

    void SetPosX(short x) override;
    void SetPosY(short y) override;
    void Draw(int alpha) override;
    void RaisePressEvent() override { FollowTouch(); }
    void RaiseMoveEvent() override { FollowTouch(); }
    bool isKindOf(int kind) const override { return kind == 73 || CButton::isKindOf(kind); }

    void CalculatePositionFromValue();
    void CalculateValueFromPosition();
    int GetsliderPosX() const { return m_knobX; }
    int GetsliderPosY() const { return m_knobY; }
    void SetFrame(int barFrame, int pressedBarFrame);
    void SetSprite(CSprite* sprite);
    bool IsVertical() const { return m_orientation == 1; }

    CSprite* m_sprite = nullptr;
    int m_barFrame = 0;
    int m_pressedBarFrame = 0;
    int m_knobFrame = 0;
    int m_pressedKnobFrame = 0;
    int m_knobX = 0;
    int m_knobY = 0;
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_value = 0.0f;
    vantry::core::rect<short> m_track;
    int m_orientation = 0;

private:
    void FollowTouch();
    void UpdateRect();
};
