/*
 * Places a bar across the top of its parent and fills it with buttons from left to right. The
 * constructor picks the row, and updateAbsolutePosition fits the width to the parent again at
 * every later layout. Successive addButton calls share ButtonX, so the order of the calls is the
 * order on screen.
 */
#include "engine/gui/CGUIToolBar.h"

#include "engine/core/SEvent.h"
#include "engine/gui/CGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace gui {

namespace {

// The default menu height, for a tool bar made without a skin.
const s32 DefaultBarHeight = 30;

} // namespace

CGUIToolBar::CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<int>& rectangle)
    : IGUIToolBar(environment, parent, id, rectangle)
{
    // y moves down past children that span the parent's width and start at or above the y reached
    // so far. It is one pass in list order: with a parent at the origin and such children at 0 to
    // 20 and 20 to 50, y goes 0, 20, 50.
    s32 y = 0;
    s32 parentWidth = 100;
    if (Parent) {
        parentWidth = Parent->getAbsolutePosition().getWidth();
        for (IGUIElement* child : Parent->getChildren()) {
            const core::rect<int>& r = child->getAbsolutePosition();
            if (r.UpperLeftCorner.X == 0 && r.UpperLeftCorner.Y <= y &&
                r.LowerRightCorner.X == parentWidth)
                y = r.LowerRightCorner.Y;
        }
    }
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    const s32 height = skin ? skin->getSize(EGDS_MENU_HEIGHT) : DefaultBarHeight;
    // This replaces the rectangle given to the constructor, which has no say in the final place or
    // size.
    setRelativePosition(core::rect<int>(0, y, parentWidth, y + height));
}

IGUIButton* CGUIToolBar::addButton(s32 id, const wchar_t* text, const wchar_t* tooltiptext,
                                   const intrusive_ptr<video::ITexture>& img,
                                   const intrusive_ptr<video::ITexture>& pressedimg,
                                   bool isPushButton, bool useAlphaChannel)
{
    // ButtonX is the right edge of the previous button, so this is the gap. The first button
    // starts at 5 + 3 = 8; with a 16-pixel-wide image it ends at 8 + 16 + 8 = 32, and the next one
    // starts at 35.
    ButtonX += 3;
    core::rect<int> r(ButtonX, 2, 0, 0);
    if (img) {
        r.LowerRightCorner.X = ButtonX + img->getWidth() + 8;
        r.LowerRightCorner.Y = img->getHeight() + 8;
    } else {
        // Without an image the button is sized from its text (the skin's button size when
        // there is none), so that it has an area and the row keeps running.
        IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
        IGUIFont* font = skin ? skin->getFont(EGDF_BUTTON) : nullptr;
        s32 w = skin ? skin->getSize(EGDS_BUTTON_WIDTH) : 80;
        s32 h = skin ? skin->getSize(EGDS_BUTTON_HEIGHT) : 30;
        // Text without a font cannot be measured and keeps the default size.
        if (text && *text && font) {
            const core::dimension2d<int> d = font->getDimension(text);
            w = d.Width + 8;
            h = d.Height + 8;
        }
        r.LowerRightCorner.X = ButtonX + w;
        r.LowerRightCorner.Y = 2 + h;
    }
    ButtonX = r.LowerRightCorner.X;
    CGUIButton* button = new CGUIButton(Environment, this, id, r, false);
    // Drops the creation reference. The bar, as parent, keeps the button alive, so the pointer
    // stays usable below and the caller receives no reference of its own.
    button->drop();
    if (text)
        button->setText(text);
    if (tooltiptext)
        button->setToolTipText(tooltiptext);
    if (img)
        button->setImage(img);
    if (pressedimg)
        button->setPressedImage(pressedimg);
    if (isPushButton)
        button->setIsPushButton(true);
    if (useAlphaChannel)
        button->setUseAlphaChannel(true);
    return button;
}

bool CGUIToolBar::onEvent(const SEvent& event)
{
    if (IsEnabled && event.EventType == EET_MOUSE_INPUT_EVENT &&
        event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN &&
        AbsoluteClippingRect.isPointInside(
            core::position2d<int>(event.MouseInput.X, event.MouseInput.Y)))
        return true;
    return IGUIElement::onEvent(event);
}

void CGUIToolBar::updateAbsolutePosition()
{
    if (Parent) {
        // The edges are set before the base call so that its layout sees the parent's current
        // width. Top and bottom stay as they are, which keeps the bar in its row.
        DesiredRect.UpperLeftCorner.X = 0;
        DesiredRect.LowerRightCorner.X = Parent->getAbsolutePosition().getWidth();
    }
    IGUIElement::updateAbsolutePosition();
}

void CGUIToolBar::draw()
{
    if (!IsVisible)
        return;
    // Without a skin the buttons are not drawn either, since the base call is skipped too.
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    skin->draw3DToolBar(this, AbsoluteRect, &AbsoluteClippingRect);
    IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
