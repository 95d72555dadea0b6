/*
 * Creates, draws and moves the common parts of a dialog, working only through the element
 * interface, the environment and the skin. Both button builders end in keepAsPart, which takes the
 * caller's reference, so the dialog must drop each non-null button it receives once. Without a
 * skin the builders use fixed texts, while the frame is not drawn at all. SDialogDrag keeps state
 * between mouse events, so each dialog needs its own.
 */
#include "engine/gui/GUIDialogParts.h"

#include "engine/core/SEvent.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"

namespace vantry {
namespace gui {

namespace {

// Lets null through, so a builder can pass on the result of addButton unchecked.
IGUIButton* keepAsPart(IGUIButton* button)
{
    if (!button)
        return nullptr;
    button->setSubElement(true);
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    button->grab();
    return button;
}

} // namespace

core::rect<int> dialogRectangleCentredIn(const IGUIElement* parent, s32 width, s32 height)
{
    // A missing parent counts as size 0, which centres the dialog on the origin: 400 by 300 gives
    // -200, -150 to 200, 150. A dialog larger than its parent gets negative offsets in the same
    // way.
    const s32 pw = parent ? parent->getAbsolutePosition().getWidth() : 0;
    const s32 ph = parent ? parent->getAbsolutePosition().getHeight() : 0;
    const s32 x = (pw - width) / 2;
    const s32 y = (ph - height) / 2;
    return core::rect<int>(x, y, x + width, y + height);
}

IGUIButton* addDialogCloseButton(IGUIElement* dialog)
{
    // The dialog itself must not be null; only its environment is tested.
    IGUIEnvironment* env = dialog->getEnvironment();
    if (!env)
        return nullptr;
    IGUISkin* skin = env->getSkin();
    // Every skin type has 15-pixel title buttons; without a skin the button keeps that size.
    const s32 bw = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : 15;
    const s32 w = dialog->getRelativePosition().getWidth();
    // For a dialog 400 wide and a 15-pixel button this gives x from 381 to 396 and y from 3 to 18.
    IGUIButton* button =
        env->addButton(core::rect<int>(w - bw - 4, 3, w - 4, 3 + bw), dialog, -1, L"",
                       skin ? skin->getDefaultText(EGDT_WINDOW_CLOSE) : L"Close");
    if (!button)
        return nullptr;
    button->setTabStop(false);
    if (skin && skin->getSpriteBank()) {
        const video::SColor color = skin->getColor(EGDC_WINDOW_SYMBOL);
        const s32 icon = s32(skin->getIcon(EGDI_WINDOW_CLOSE));
        button->setSpriteBank(skin->getSpriteBank());
        button->setSprite(EGBS_BUTTON_UP, icon, color);
        button->setSprite(EGBS_BUTTON_DOWN, icon, color);
    }
    return keepAsPart(button);
}

IGUIButton* addDialogButton(IGUIElement* dialog, const core::rect<int>& rectangle,
                            EGUI_DEFAULT_TEXT text, const wchar_t* fallback)
{
    IGUIEnvironment* env = dialog->getEnvironment();
    if (!env)
        return nullptr;
    IGUISkin* skin = env->getSkin();
    return keepAsPart(
        env->addButton(rectangle, dialog, -1, skin ? skin->getDefaultText(text) : fallback));
}

void drawDialogFrame(IGUIElement* dialog, const wchar_t* title)
{
    IGUIEnvironment* env = dialog->getEnvironment();
    IGUISkin* skin = env ? env->getSkin() : nullptr;
    if (!skin)
        return;
    const core::rect<int>* clip = &dialog->getAbsoluteClippingRect();
    core::rect<int> bar = skin->draw3DWindowBackground(
        dialog, true, skin->getColor(EGDC_ACTIVE_BORDER), dialog->getAbsolutePosition(), clip);
    if (!title || !*title)
        return;
    bar.UpperLeftCorner.X += 2;
    // Keeps a long title off the close button: with a 15-pixel button the text area ends 20 pixels
    // before the bar's right edge, and the button starts 19 pixels from the dialog's.
    bar.LowerRightCorner.X -= skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) + 5;
    if (IGUIFont* font = skin->getFont(EGDF_WINDOW))
        font->draw(title, bar, skin->getColor(EGDC_ACTIVE_CAPTION), false, true, clip);
}

bool SDialogDrag::onMouse(IGUIElement* dialog, const SEvent& event)
{
    const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event) {
    case EMIE_LMOUSE_PRESSED_DOWN:
        Start = p;
        Dragging = true;
        return true;
    case EMIE_LMOUSE_LEFT_UP:
        Dragging = false;
        return true;
    case EMIE_MOUSE_MOVED:
        // Plain pointer moves are not taken, so the caller can still pass them on.
        if (!Dragging)
            return false;
        if (IGUIElement* parent = dialog->getParent()) {
            const core::rect<int>& r = parent->getAbsolutePosition();
            // A pointer on or past the parent's edge moves nothing; the drag goes on.
            if (!(r.UpperLeftCorner.X < p.X && p.X < r.LowerRightCorner.X &&
                  r.UpperLeftCorner.Y < p.Y && p.Y < r.LowerRightCorner.Y))
                return true;
        }
        dialog->move(core::position2d<int>(p.X - Start.X, p.Y - Start.Y));
        // Start changes only on a press or an accepted move. If the last accepted x was 100 and
        // the pointer leaves the parent and comes back at 130, the dialog moves by 30 at once and
        // is under the pointer again.
        Start = p;
        return true;
    default:
        return false;
    }
}

} // namespace gui
} // namespace vantry
