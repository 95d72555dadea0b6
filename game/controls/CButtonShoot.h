// The buttons pressed during play. CButtonShoot raises its press and release event types (the
// layouts give 27/28 to the fire button and 29/30 to the second fire button) and, while held
// and dragged, type 11 with the pixels moved, so a finger on fire can look around. The move
// buttons of the button layout raise 16/17 (forward), 18/19 (left) and 20/21 (right); the
// release event comes on every end of the held touch, on the button or not. Main thread only.
#pragma once

#include "game/controls/CButton.h"

class CButtonShoot : public CButton
{
public:
    // Width or height 0: the 106 x 108 rectangle.
    CButtonShoot(int x, int y, int width, int height, int pressType, int releaseType);

    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void Draw(int alpha) override;
    void RaisePressEvent() override;
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override;

    int m_pressType = 0;
    int m_releaseType = 0;
};

// A move button: one pair of event types, drawn as the fire button.
class CButtonMove : public CButton
{
public:
    CButtonMove(int x, int y, unsigned int pressType, unsigned int releaseType);

    void Draw(int alpha) override;
    void RaisePressEvent() override;
    void RaiseReleaseEvent() override;

    unsigned int m_pressType = 0;
    unsigned int m_releaseType = 0;
};

class CButtonMoveF : public CButtonMove
{
public:
    CButtonMoveF(int x, int y);
};

class CButtonMoveL : public CButtonMove
{
public:
    CButtonMoveL(int x, int y);
};

class CButtonMoveR : public CButtonMove
{
public:
    CButtonMoveR(int x, int y);
};
