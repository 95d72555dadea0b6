/*
 * Turns touches on the in-play buttons into input events, raised through RaiseInputSync with the
 * press and release types given at construction. Each button sets its own touch rectangle around
 * its centre, and a held fire button also reports how far the finger moved, unless the layout is
 * being customized, when the drag moves the button instead. The forward, left and right buttons
 * differ only in the event pair they pass to CButtonMove.
 */
#include "game/controls/CButtonShoot.h"

#include "game/controls/InputEvents.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

using Pos16 = vantry::core::position2d<short>;
using Rect16 = vantry::core::rect<short>;

namespace {

Rect16 ButtonRect(int x, int y, int width, int height)
{
    // One zero is enough to drop both sizes for the default. Otherwise the halves are rounded
    // down, so a width of 75 at x 100 spans 63 to 137, which is 74 pixels.
    if (width == 0 || height == 0)
        return Rect16(short(x - 53), short(y - 54), short(x + 53), short(y + 54));
    return Rect16(short(x - width / 2), short(y - height / 2), short(x + width / 2),
                  short(y + height / 2));
}

CSprite* InterfaceSprite()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                                     : nullptr;
}

} // namespace

CButtonShoot::CButtonShoot(int x, int y, int width, int height, int pressType, int releaseType)
    : CButton(x, y, 1, -1), m_pressType(pressType), m_releaseType(releaseType)
{
    m_rect = ButtonRect(x, y, width, height);
}

void CButtonShoot::touchMoved(const Pos16& pos, long id)
{
    if (!Holds(id))
        return;
    m_dragDelta = Pos16(Delta16(pos.X, m_touchStart.X), Delta16(pos.Y, m_touchStart.Y));
    // Moving the start to the current point makes each delta a step since the last move: a finger
    // going from 100 to 110 to 115 gives 10, then 5.
    m_touchStart = pos;
    if (m_customizeMode) {
        SetPosX(short(m_pos.X + m_dragDelta.X));
        SetPosY(short(m_pos.Y + m_dragDelta.Y));
        return;
    }
    RaiseMoveEvent();
}

void CButtonShoot::RaisePressEvent()
{
    RaiseInputSync(EvGeneric(unsigned(m_pressType)));
}

void CButtonShoot::RaiseMoveEvent()
{
    RaiseInputSync(EvStickMove(EV_DRAG_LOOK, float(m_dragDelta.X), float(m_dragDelta.Y)));
}

void CButtonShoot::RaiseReleaseEvent()
{
    RaiseInputSync(EvGeneric(unsigned(m_releaseType)));
}

void CButtonShoot::Draw(int alpha)
{
    const bool second = m_pressType == int(EV_FIRE2_PRESSED);
    PaintStateFrame(InterfaceSprite(), second ? 5 : 3, second ? 6 : 4, 0, alpha);
}

CButtonMove::CButtonMove(int x, int y, unsigned int pressType, unsigned int releaseType)
    : CButton(x, y, 1, -1), m_pressType(pressType), m_releaseType(releaseType)
{
    m_rect = ButtonRect(x, y, 0, 0);
}

void CButtonMove::Draw(int alpha)
{
    PaintStateFrame(InterfaceSprite(), 3, 4, 0, alpha);
}

void CButtonMove::RaisePressEvent()
{
    RaiseInputSync(EvGeneric(m_pressType));
}

void CButtonMove::RaiseReleaseEvent()
{
    RaiseInputSync(EvGeneric(m_releaseType));
}

CButtonMoveF::CButtonMoveF(int x, int y)
    : CButtonMove(x, y, EV_MOVE_FORWARD_PRESSED, EV_MOVE_FORWARD_RELEASED)
{
}

CButtonMoveL::CButtonMoveL(int x, int y)
    : CButtonMove(x, y, EV_MOVE_LEFT_PRESSED, EV_MOVE_LEFT_RELEASED)
{
}

CButtonMoveR::CButtonMoveR(int x, int y)
    : CButtonMove(x, y, EV_MOVE_RIGHT_PRESSED, EV_MOVE_RIGHT_RELEASED)
{
}
