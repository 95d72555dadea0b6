/*
 * Turns pad keys and finger presses into the touch calls a button understands, so a key press and
 * a finger drive the same button code. The caller owns the selection and the touch record, and
 * both carry state from one event to the next. A finger going down ends the key selection but
 * remembers its button, and the finger going up settles whether that button is pressed.
 */
#include "game/states/ButtonKeyNav.h"

#include "game/app/EvGamePad.h"
#include "game/controls/CButton.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/TouchEvents.h"

namespace {

vantry::core::position2d<short> NavCentre(const CButton& button)
{
    return vantry::core::position2d<short>(short((button.m_rect.UpperLeftCorner.X + button.m_rect.LowerRightCorner.X) / 2),
                                           short((button.m_rect.UpperLeftCorner.Y + button.m_rect.LowerRightCorner.Y) / 2));
}

bool NavInside(const CButton& button, int x, int y)
{
    return x >= button.m_rect.UpperLeftCorner.X && x <= button.m_rect.LowerRightCorner.X &&
           y >= button.m_rect.UpperLeftCorner.Y && y <= button.m_rect.LowerRightCorner.Y;
}

void NavKeyPressed(int key, CMenuButtons& buttons, int& selected)
{
    // The old button drops its touch state before the selection moves, or two buttons could look
    // touched at once.
    if (CButton* current = buttons.GetButton(selected))
        current->ResetTouch();
    const int last = buttons.GetCount() - 1;
    if (key == 0 || key == 2 || key == 1 || key == 3) {
        const bool previous = key == 0 || key == 2;
        // The selection stops at the ends and does not wrap: with three buttons, next from 2 stays
        // at 2 and previous from 0 stays at 0.
        if (selected < 0)
            selected = 0;
        else
            selected = previous ? (selected > 0 ? selected - 1 : 0) : (selected < last ? selected + 1 : last);
        if (CButton* button = buttons.GetButton(selected))
            button->touchMoved(NavCentre(*button), 0);
    } else if (key == 8) {
        if (CButton* button = buttons.GetButton(selected))
            button->touchBegan(NavCentre(*button), 0);
    }
}

} // namespace

void HandleButtonNav(const IEvent* event, CMenuButtons& buttons, int& selected, SButtonNavTouch& touch)
{
    if (event->m_type == EvGamePad::TYPE) {
        // Drops key releases as well as presses while the finger is down.
        if (touch.touchPressed)
            return;
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        if (pad->m_pressed) {
            NavKeyPressed(pad->m_key, buttons, selected);
        } else if (pad->m_key == 8) {
            if (CButton* button = buttons.GetButton(selected))
                button->touchEnded(NavCentre(*button), 0);
        }
        return;
    }
    if (event->m_type != EvTouchScreenPress::TYPE)
        return;
    const EvTouchScreenPress* press = static_cast<const EvTouchScreenPress*>(event);
    if (press->m_pressed) {
        touch.touchPressed = true;
        if (CButton* button = buttons.GetButton(selected)) {
            if (NavInside(*button, press->m_x, press->m_y)) {
                button->touchBegan(vantry::core::position2d<short>(press->m_x, press->m_y), 0);
                // Kept because the selection is cleared just below, and the release still has to
                // find this button.
                touch.flag = selected;
            } else {
                button->ResetTouch();
            }
            selected = -1;
        }
        return;
    }
    touch.touchPressed = false;
    if (CButton* button = buttons.GetButton(touch.flag))
        if (NavInside(*button, press->m_x, press->m_y))
            button->touchEnded(NavCentre(*button), 0);
    touch.flag = -1;
}
