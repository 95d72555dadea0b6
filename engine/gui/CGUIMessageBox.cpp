/*
 * Lays out a modal-style question with a text and up to four answer buttons, and turns a click or
 * a key into one message box event, after which the box removes itself. The flag bits decide which
 * buttons exist: refreshControls() brings the child elements in line with them and with the
 * message text, and runs both at construction and after deserialization. The box holds its own
 * reference to the text and to each button it creates, released when a button is dismissed or the
 * box is destroyed. Keys work in two stages, pressing a button on key down and answering on key
 * up, with Pressed linking the two.
 */
#include "engine/gui/CGUIMessageBox.h"

#include "engine/core/SEvent.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/io/IAttributes.h"

#include <cmath>

namespace vantry {
namespace gui {

// A null text becomes an empty message, and a null caption leaves the title as it is. The box
// takes the focus before refreshControls() runs, because that method hands the focus on to the
// first button only if the box has it.
CGUIMessageBox::CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption,
                               const wchar_t* text, s32 flags, IGUIElement* parent, s32 id,
                               const core::rect<int>& rectangle)
    : CGUIWindow(environment, parent, id, rectangle, EGUIET_MESSAGE_BOX), Flags(flags),
      MessageText(text ? text : L"")
{
    if (Environment)
        Environment->setFocus(nullptr);
    if (RestoreButton)
        RestoreButton->remove();
    if (MinButton)
        MinButton->remove();
    if (caption)
        setText(caption);
    if (Environment)
        Environment->setFocus(this);
    refreshControls();
}

// Gives back the references taken with grab() in refreshControls(). CloseButton is not among them,
// as this class takes no reference to it.
CGUIMessageBox::~CGUIMessageBox()
{
    if (StaticText)
        StaticText->drop();
    for (IGUIButton* b : {OkButton, CancelButton, YesButton, NoButton})
        if (b)
            b->drop();
}

// Returns null for a button that the flags leave out, and for a value that is not exactly one of
// the four flags. No reference is added for the caller.
IGUIButton* CGUIMessageBox::getAnswerButton(EGUI_MESSAGEBOX_FLAG flag) const
{
    switch (flag) {
    case EGUI_MESSAGEBOX_FLAG_OK: return OkButton;
    case EGUI_MESSAGEBOX_FLAG_CANCEL: return CancelButton;
    case EGUI_MESSAGEBOX_FLAG_YES: return YesButton;
    case EGUI_MESSAGEBOX_FLAG_NO: return NoButton;
    }
    return nullptr;
}

// Can be run repeatedly: existing children are moved and updated, missing ones created, and
// buttons whose flag is gone removed. The text comes first because its height sets both the height
// of the box and the row of the buttons.
void CGUIMessageBox::refreshControls()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    // Without a skin or a parent there is nothing to lay out against.
    if (!skin || !Parent)
        return;
    const s32 bh = skin->getSize(EGDS_BUTTON_HEIGHT);
    const s32 bw = skin->getSize(EGDS_BUTTON_WIDTH);
    const s32 th = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) + 2;
    const s32 gap = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);
    const s32 W = AbsoluteClippingRect.getWidth();
    const s32 H = AbsoluteClippingRect.getHeight();

    // With bw 80, bh 30, th 17 and a box of 400 by 200, the text area runs from (40, 32) to (360,
    // 142), leaving half a button width free on either side.
    core::rect<int> area;
    area.UpperLeftCorner.X = bw / 2;
    area.UpperLeftCorner.Y = bh / 2 + th;
    area.LowerRightCorner.X = area.UpperLeftCorner.X + (W - bw);
    area.LowerRightCorner.Y = area.UpperLeftCorner.Y + (H - 3 * bh);
    if (!StaticText) {
        StaticText = Environment->addStaticText(MessageText.c_str(), area, false, false, this, -1,
                                                false);
        StaticText->setWordWrap(true);
        StaticText->setSubElement(true);
        StaticText->grab();
    } else {
        StaticText->setRelativePosition(area);
        StaticText->setText(MessageText.c_str());
    }
    // The height is asked for only after the area and text are set, since wrapped text depends on
    // the width. The element is then cut to that height.
    const s32 textHeight = StaticText->getTextHeight();
    core::rect<int> tr = StaticText->getRelativePosition();
    tr.LowerRightCorner.Y = tr.UpperLeftCorner.Y + textHeight;
    StaticText->setRelativePosition(tr);

    // The 2.5 button heights cover the button row, the half heights above the text and above the
    // buttons, and the rest below. With bh 30, th 17 and a text height of 50 this gives 50 + 75 +
    // 17 = 142; in a parent 600 high the box then spans 229 to 371.
    const s32 height = textHeight + s32(std::floor(2.5f * f32(bh))) + th;
    core::rect<int> box = RelativeRect;
    box.UpperLeftCorner.Y = (Parent->getAbsolutePosition().getHeight() - height) / 2;
    box.LowerRightCorner.Y = box.UpperLeftCorner.Y + height;
    setRelativePosition(box);

    s32 count = 0;
    for (s32 bit : {EGUI_MESSAGEBOX_FLAG_OK, EGUI_MESSAGEBOX_FLAG_CANCEL,
                    EGUI_MESSAGEBOX_FLAG_YES, EGUI_MESSAGEBOX_FLAG_NO})
        count += (Flags & bit) ? 1 : 0;
    const s32 step = bw + gap;
    core::rect<int> br;
    // The clipping width is read again here because the box has just been moved. For two buttons
    // with bw 80 and gap 15, step is 95, so in a width of 400 the first starts at (400 - 190) / 2
    // = 105 and the second at 200.
    br.UpperLeftCorner.X = (AbsoluteClippingRect.getWidth() - step * count) / 2;
    br.LowerRightCorner.X = br.UpperLeftCorner.X + bw;
    br.UpperLeftCorner.Y = bh / 2 + th + textHeight + bh / 2;
    br.LowerRightCorner.Y = br.UpperLeftCorner.Y + bh;

    struct Slot
    {
        s32 Bit;
        IGUIButton** Button;
        EGUI_DEFAULT_TEXT Text;
    } slots[] = {{EGUI_MESSAGEBOX_FLAG_OK, &OkButton, EGDT_MSG_BOX_OK},
                 {EGUI_MESSAGEBOX_FLAG_CANCEL, &CancelButton, EGDT_MSG_BOX_CANCEL},
                 {EGUI_MESSAGEBOX_FLAG_YES, &YesButton, EGDT_MSG_BOX_YES},
                 {EGUI_MESSAGEBOX_FLAG_NO, &NoButton, EGDT_MSG_BOX_NO}};
    // Becomes the first flagged button in the order OK, Cancel, Yes, No, which is the one that
    // gets the focus.
    IGUIButton* candidate = nullptr;
    for (const Slot& s : slots) {
        IGUIButton*& b = *s.Button;
        if (Flags & s.Bit) {
            if (!b) {
                b = Environment->addButton(br, this, -1, nullptr, nullptr);
                b->setSubElement(true);
                b->grab();
            } else {
                b->setRelativePosition(br);
            }
            b->setText(skin->getDefaultText(s.Text));
            br += core::position2d<int>(step, 0);
            if (!candidate)
                candidate = b;
        } else if (b) {
            // The member is cleared before the button goes, so nothing reached through remove()
            // can find it there; drop() then releases the box's own reference.
            IGUIButton* gone = b;
            b = nullptr;
            gone->remove();
            gone->drop();
        }
    }
    if (Environment->hasFocus(this) && candidate)
        Environment->setFocus(candidate);
}

// The event is sent before remove(), so the receiver is told while the box is still in place. The
// final drop() may delete the box, so callers must return at once without touching a member.
bool CGUIMessageBox::answer(EGUI_EVENT_TYPE kind)
{
    // The box removes itself: it stays alive until the handler returns.
    grab();
    sendGUIEvent(kind);
    remove();
    drop();
    return true;
}

bool CGUIMessageBox::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return CGUIWindow::onEvent(event);
    if (event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == EGUI_EVENT_BUTTON_CLICKED) {
        const IGUIElement* c = event.GUIEvent.Caller;
        // The null test on the caller matters: absent buttons are null too, and a click without a
        // caller would otherwise match one of them.
        if (c && c == OkButton)
            return answer(EGUI_EVENT_MESSAGEBOX_OK);
        if (c && (c == CancelButton || c == CloseButton))
            return answer(EGUI_EVENT_MESSAGEBOX_CANCEL);
        if (c && c == YesButton)
            return answer(EGUI_EVENT_MESSAGEBOX_YES);
        if (c && c == NoButton)
            return answer(EGUI_EVENT_MESSAGEBOX_NO);
        return CGUIWindow::onEvent(event);
    }
    if (event.EventType == EET_KEY_INPUT_EVENT) {
        const u32 key = event.KeyInput.Key;
        if (event.KeyInput.PressedDown) {
            auto press = [this](IGUIButton* b) {
                if (b) {
                    b->setPressed(true);
                    Pressed = true;
                }
                // The result tells Escape whether there was a Cancel button to press, or whether
                // to try the window's close button.
                return b != nullptr;
            };
            if (key == GUIKEY_RETURN) {
                press(OkButton);
            } else if (key == GUIKEY_KEY_Y) {
                press(YesButton);
            } else if (key == GUIKEY_KEY_N) {
                press(NoButton);
            } else if (key == GUIKEY_ESCAPE) {
                // Escape during a pending press cancels it: with Return held down, Escape releases
                // the OK button and clears Pressed, so letting go of either key gives no answer.
                if (Pressed) {
                    for (IGUIButton* b : {OkButton, YesButton, NoButton})
                        if (b)
                            b->setPressed(false);
                    Pressed = false;
                } else if (!press(CancelButton) && CloseButton && CloseButton->isVisible()) {
                    press(CloseButton);
                }
            }
        } else if (Pressed) {
            if (key == GUIKEY_RETURN && OkButton)
                return answer(EGUI_EVENT_MESSAGEBOX_OK);
            if (key == GUIKEY_ESCAPE && (CancelButton || CloseButton))
                return answer(EGUI_EVENT_MESSAGEBOX_CANCEL);
            if (key == GUIKEY_KEY_Y && YesButton)
                return answer(EGUI_EVENT_MESSAGEBOX_YES);
            if (key == GUIKEY_KEY_N && NoButton)
                return answer(EGUI_EVENT_MESSAGEBOX_NO);
        }
    }
    return CGUIWindow::onEvent(event);
}

void CGUIMessageBox::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    CGUIWindow::serializeAttributes(out, options);
    out->addBool("OkayButton", (Flags & EGUI_MESSAGEBOX_FLAG_OK) != 0, false);
    out->addBool("CancelButton", (Flags & EGUI_MESSAGEBOX_FLAG_CANCEL) != 0, false);
    out->addBool("YesButton", (Flags & EGUI_MESSAGEBOX_FLAG_YES) != 0, false);
    out->addBool("NoButton", (Flags & EGUI_MESSAGEBOX_FLAG_NO) != 0, false);
    out->addString("MessageText", MessageText.c_str(), false);
}

void CGUIMessageBox::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    // Rebuilt from zero, so a button missing from the new flags loses its bit and is removed by
    // refreshControls(). That call comes last because it needs the new flags and text and the
    // window state restored by the base class.
    Flags = 0;
    Flags |= in->getBool("OkayButton") ? EGUI_MESSAGEBOX_FLAG_OK : 0;
    Flags |= in->getBool("CancelButton") ? EGUI_MESSAGEBOX_FLAG_CANCEL : 0;
    Flags |= in->getBool("YesButton") ? EGUI_MESSAGEBOX_FLAG_YES : 0;
    Flags |= in->getBool("NoButton") ? EGUI_MESSAGEBOX_FLAG_NO : 0;
    MessageText = in->getStringW("MessageText");
    CGUIWindow::deserializeAttributes(in, options);
    refreshControls();
}

} // namespace gui
} // namespace vantry
