/*
 * Runs a check box: input first arms it through Pressed, and a matching release flips Checked and
 * tells the parent. Losing the focus or pressing Escape disarms it, so the release that follows
 * changes nothing. Drawing shows a sunken box at the left edge, the check icon if set, and the
 * text beside it. CheckTime, stamped on a mouse press, is the start time for the icon.
 */
#include "engine/gui/CGUICheckBox.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUICheckBox::CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                           const core::rect<int>& rectangle)
    : IGUICheckBox(environment, parent, id, rectangle), Checked(checked)
{
    setTabStop(true);
    setTabOrder(-1);
}

// Without a parent neither the state nor the event happens. The state is inverted first, so a
// handler that calls isChecked() sees the new value.
void CGUICheckBox::toggle()
{
    if (!Parent)
        return;
    Checked = !Checked;
    sendGUIEvent(EGUI_EVENT_CHECKBOX_CHANGED);
}

bool CGUICheckBox::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    switch (event.EventType) {
    case EET_GUI_EVENT:
        // Only the loss of this element's own focus disarms it, not that of another caller.
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
            Pressed = false;
        break;
    case EET_MOUSE_INPUT_EVENT:
        if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN) {
            Pressed = true;
            CheckTime = os::Timer::getTime();
            if (Environment)
                Environment->setFocus(this);
            return true;
        }
        if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP) {
            // Pressed is saved before the focus is given up, because a focus lost event sent back
            // here would clear it and the click would be missed.
            const bool wasPressed = Pressed;
            if (Environment)
                Environment->removeFocus(this);
            Pressed = false;
            // Both halves of the click must fit: the press was taken here and the release lies
            // inside the visible part.
            if (wasPressed && AbsoluteClippingRect.isPointInside(
                                  core::position2d<int>(event.MouseInput.X, event.MouseInput.Y)))
                toggle();
            return true;
        }
        break;
    case EET_KEY_INPUT_EVENT: {
        const u32 key = event.KeyInput.Key;
        const bool activate = key == GUIKEY_RETURN || key == GUIKEY_SPACE;
        // A key press only arms the box; the toggle waits for the key to come up, so holding the
        // key down does not flip it repeatedly.
        if (event.KeyInput.PressedDown && activate) {
            Pressed = true;
            return true;
        }
        if (Pressed) {
            if (event.KeyInput.PressedDown && key == GUIKEY_ESCAPE) {
                Pressed = false;
                return true;
            }
            // Pressed is cleared before toggle(), so the parent's handler runs with the key action
            // already finished.
            if (!event.KeyInput.PressedDown && activate) {
                Pressed = false;
                toggle();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUICheckBox::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (skin) {
        const s32 h = skin->getSize(EGDS_CHECK_BOX_WIDTH);
        core::rect<int> box;
        box.UpperLeftCorner.X = AbsoluteRect.UpperLeftCorner.X;
        box.LowerRightCorner.X = box.UpperLeftCorner.X + h;
        // Centres the square box vertically. With a top of 10, a height of 30 and a box of 13, the
        // offset is 17 / 2 = 8 and the box spans 18 to 31.
        box.UpperLeftCorner.Y = AbsoluteRect.UpperLeftCorner.Y + (AbsoluteRect.getHeight() - h) / 2;
        box.LowerRightCorner.Y = box.UpperLeftCorner.Y + h;
        // The face colour marks a box that is held down or disabled; otherwise the pane has the
        // active caption colour.
        skin->draw3DSunkenPane(
            this, skin->getColor(Pressed || !IsEnabled ? EGDC_3D_FACE : EGDC_ACTIVE_CAPTION),
            false, true, box, &AbsoluteClippingRect);
        if (Checked)
            skin->drawIcon(this, EGDI_CHECK_BOX_CHECKED, box.getCenter(), CheckTime,
                           os::Timer::getTime(), false, &AbsoluteClippingRect);
        if (!Text.empty()) {
            core::rect<int> r = AbsoluteRect;
            // Text starts 5 pixels right of the box, so 18 pixels from the left edge for a box of
            // 13.
            r.UpperLeftCorner.X += h + 5;
            if (IGUIFont* font = skin->getFont())
                font->draw(Text.c_str(), r, skin->getColor(EGDC_BUTTON_TEXT), false, true,
                           &AbsoluteClippingRect);
        }
    }
    IGUIElement::draw();
}

void CGUICheckBox::serializeAttributes(io::IAttributes* out,
                                       io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addBool("Checked", Checked, false);
}

void CGUICheckBox::deserializeAttributes(io::IAttributes* in,
                                         io::SAttributeReadWriteOptions* options)
{
    // Sets the field without an event, so loading does not look like a user's change to the
    // parent.
    Checked = in->getBool("Checked");
    IGUIElement::deserializeAttributes(in, options);
}

} // namespace gui
} // namespace vantry
