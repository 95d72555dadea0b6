/*
 * Holds the focus inside whatever windows are added beneath one element as large as its parent.
 * onEvent uses isMyChild to judge focus changes and stamps MouseDownTime when the user acts
 * outside or a left press reaches the screen. draw reads that stamp to blink a frame around the
 * visible children for 300 ms. Lifetime follows the children: addChild focuses the newcomer, and
 * removing the last one removes the screen.
 */
#include "engine/gui/CGUIModalScreen.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/IGUIEnvironment.h"

namespace vantry {
namespace gui {

namespace {

// The parent's size at the origin: the screen covers its parent wherever the parent lies.
core::rect<int> coverRect(IGUIElement* parent)
{
    if (!parent)
        return core::rect<int>(0, 0, 0, 0);
    const core::rect<int>& p = parent->getAbsolutePosition();
    return core::rect<int>(0, 0, p.getWidth(), p.getHeight());
}

} // namespace

CGUIModalScreen::CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id)
    : IGUIElement(EGUIET_MODAL_SCREEN, environment, parent, id, coverRect(parent))
{
    setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    setTabGroup(true);
    setTabStop(false);
}

bool CGUIModalScreen::isMyChild(IGUIElement* element) const
{
    // The walk starts at the element itself, so the screen counts as its own child; null gives
    // false.
    for (IGUIElement* e = element; e; e = e->getParent())
        if (e == this)
            return true;
    return false;
}

bool CGUIModalScreen::onEvent(const SEvent& event)
{
    if (event.EventType == EET_GUI_EVENT) {
        switch (event.GUIEvent.EventType) {
        case EGUI_EVENT_FOCUSED:
            if (event.GUIEvent.Caller == this)
                return false;
            if (!isMyChild(event.GUIEvent.Caller) && Environment)
                Environment->setFocus(this);
            return false;
        case EGUI_EVENT_FOCUS_LOST:
            // Element is the one about to take the focus. Returning true refuses the change, which
            // also happens when it is null.
            if (isMyChild(event.GUIEvent.Element))
                return IGUIElement::onEvent(event);
            MouseDownTime = os::Timer::getTime();
            return true;
        case EGUI_EVENT_CLOSED:
            return IGUIElement::onEvent(event);
        default:
            break;
        }
    } else if (event.EventType == EET_MOUSE_INPUT_EVENT &&
               event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN) {
        MouseDownTime = os::Timer::getTime();
    }
    if (Parent)
        Parent->onEvent(event);
    return true;
}

void CGUIModalScreen::addChild(IGUIElement* child)
{
    // Base first: isMyChild follows parent links, so the child must be attached before its focus
    // event arrives.
    IGUIElement::addChild(child);
    if (Environment)
        Environment->setFocus(child);
}

void CGUIModalScreen::removeChild(IGUIElement* child)
{
    // The screen may go with its last child: it stays alive until this call returns.
    grab();
    IGUIElement::removeChild(child);
    if (Children.empty())
        remove();
    drop();
}

void CGUIModalScreen::draw()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    const u32 now = os::Timer::getTime();
    // The phase comes from the clock, not from the click: at 1000 ms, 1000 / 70 = 14 is even and
    // no frame shows; at 1050 ms, 15 is odd and it does.
    if (now - MouseDownTime < 300 && (now / 70) % 2 == 1) {
        const video::SColor c = skin->getColor(EGDC_3D_HIGH_LIGHT);
        for (IGUIElement* child : Children) {
            if (!child->isVisible())
                continue;
            core::rect<int> r = child->getAbsolutePosition();
            r.UpperLeftCorner.X -= 1;
            r.UpperLeftCorner.Y -= 1;
            r.LowerRightCorner.X += 1;
            r.LowerRightCorner.Y += 1;
            skin->draw2DRectangle(this, c, r, &AbsoluteClippingRect);
        }
    }
    IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
