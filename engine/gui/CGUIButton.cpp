/*
 * Turns mouse and key input into a pressed state and click events, and draws the button from that
 * state. Input handlers change the state through setPressed, which also stamps ClickTime, and then
 * report to the parent through sendClick. Drawing picks the pane, image and sprite by the pressed
 * state and uses ClickTime as the start of the sprite animation. A plain button is down only while
 * held, whereas a push button keeps its state between clicks. Font and sprite bank are counted by
 * hand with grab and drop, textures by intrusive_ptr.
 */
#include "engine/gui/CGUIButton.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/IAttributes.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace gui {

CGUIButton::CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                       const core::rect<int>& rectangle, bool noclip)
    : IGUIButton(environment, parent, id, rectangle)
{
    setNotClipped(noclip);
    setTabStop(true);
    setTabOrder(-1);
}

// Gives back the references taken in setOverrideFont and setSpriteBank; the textures release
// themselves.
CGUIButton::~CGUIButton()
{
    if (OverrideFont)
        OverrideFont->drop();
    if (SpriteBank)
        SpriteBank->drop();
}

void CGUIButton::setOverrideFont(IGUIFont* font)
{
    // The new font is grabbed before the old one is dropped. If both are the same object and this
    // button holds its last reference, the other order would destroy it before it is stored again.
    if (font)
        font->grab();
    if (OverrideFont)
        OverrideFont->drop();
    OverrideFont = font;
}

void CGUIButton::setImage(const intrusive_ptr<video::ITexture>& image)
{
    Image = image;
    // A null image leaves ImageRect as it was; draw() tests Image before it uses the rectangle.
    if (Image)
        ImageRect = core::rect<int>(0, 0, Image->getWidth(), Image->getHeight());
    // The normal image also serves as the pressed one until a pressed image is set. Once
    // PressedImage is filled, even by this line, later calls leave it alone.
    if (!PressedImage)
        setPressedImage(Image);
}

void CGUIButton::setImage(const intrusive_ptr<video::ITexture>& image, const core::rect<int>& pos)
{
    Image = image;
    ImageRect = pos;
    if (!PressedImage)
        setPressedImage(Image, pos);
}

void CGUIButton::setPressedImage(const intrusive_ptr<video::ITexture>& image)
{
    PressedImage = image;
    if (PressedImage)
        PressedImageRect =
            core::rect<int>(0, 0, PressedImage->getWidth(), PressedImage->getHeight());
}

void CGUIButton::setPressedImage(const intrusive_ptr<video::ITexture>& image,
                                 const core::rect<int>& pos)
{
    PressedImage = image;
    PressedImageRect = pos;
}

void CGUIButton::setSpriteBank(IGUISpriteBank* bank)
{
    // Grab before drop, as in setOverrideFont, so that setting the same bank again keeps it alive.
    if (bank)
        bank->grab();
    if (SpriteBank)
        SpriteBank->drop();
    SpriteBank = bank;
}

void CGUIButton::setSprite(EGUI_BUTTON_STATE state, s32 index, video::SColor color, bool loop)
{
    // The unsigned cast also turns away negative values, which would index before the array.
    if (u32(state) >= EGBS_COUNT)
        return;
    // A sprite is kept only while a bank is set, so setSpriteBank must come before setSprite.
    // Without a bank the index becomes -1, which draw() takes as no sprite.
    if (SpriteBank) {
        ButtonSprites[state].Index = index;
        ButtonSprites[state].Color = color;
        ButtonSprites[state].Loop = loop;
    } else {
        ButtonSprites[state].Index = -1;
    }
}

void CGUIButton::setPressed(bool pressed)
{
    // ClickTime moves only on a real change, so repeated calls with the same value do not restart
    // the sprite animation.
    if (Pressed != pressed) {
        Pressed = pressed;
        ClickTime = os::Timer::getTime();
    }
}

void CGUIButton::sendClick()
{
    if (!Parent)
        return;
    sendGUIEvent(EGUI_EVENT_BUTTON_CLICKED);
}

// A plain button goes down on press and clicks on release inside its clipping rectangle. A push
// button ignores the mouse press and toggles on release: from up, the first click leaves it down
// and the second brings it up, each with a click event. Events not used here go on to the base
// class.
bool CGUIButton::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);

    switch (event.EventType) {
    case EET_GUI_EVENT:
        // A plain button that loses the focus while held comes up without a click; a push button
        // keeps its state.
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this &&
            !IsPushButton)
            setPressed(false);
        break;
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN) {
            // With the focus held, a press can arrive from outside the button. It gives up the
            // focus and returns false, so the press is not reported as used.
            if (Environment && Environment->hasFocus(this) && !AbsoluteClippingRect.isPointInside(p)) {
                Environment->removeFocus(this);
                return false;
            }
            if (!IsPushButton)
                setPressed(true);
            if (Environment)
                Environment->setFocus(this);
            return true;
        }
        if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP) {
            const bool wasPressed = Pressed;
            // Releasing outside cancels the click: a plain button comes up silently and a push
            // button stays as it was.
            if (!AbsoluteClippingRect.isPointInside(p)) {
                if (!IsPushButton)
                    setPressed(false);
                return true;
            }
            // The state is settled before the click is sent, so a parent that calls isPressed() in
            // its handler sees the new value.
            if (!IsPushButton) {
                setPressed(false);
                // A release without an earlier press on this button, such as a drag that ends
                // here, sends nothing.
                if (wasPressed)
                    sendClick();
            } else {
                setPressed(!wasPressed);
                if (Pressed != wasPressed)
                    sendClick();
            }
            return true;
        }
        break;
    }
    case EET_KEY_INPUT_EVENT: {
        const u32 key = event.KeyInput.Key;
        const bool activate = key == GUIKEY_RETURN || key == GUIKEY_SPACE;
        if (event.KeyInput.PressedDown && activate) {
            setPressed(IsPushButton ? !Pressed : true);
            return true;
        }
        // Escape cancels a held plain button. The later release of Return or Space then finds
        // Pressed false and sends no click.
        if (event.KeyInput.PressedDown && key == GUIKEY_ESCAPE && !IsPushButton && Pressed) {
            setPressed(false);
            return true;
        }
        if (!event.KeyInput.PressedDown && activate && Pressed) {
            if (!IsPushButton)
                setPressed(false);
            sendClick();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUIButton::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    video::IVideoDriver* driver = Environment ? Environment->getVideoDriver() : nullptr;
    IGUIFont* font = OverrideFont ? OverrideFont : (skin ? skin->getFont(EGDF_BUTTON) : nullptr);
    const core::rect<int>& a = AbsoluteRect;
    // Sprites get the centre of the button as their position, while images get an upper left
    // corner worked out from their size.
    const core::position2d<int> spritePos((a.UpperLeftCorner.X + a.LowerRightCorner.X) / 2,
                                          (a.UpperLeftCorner.Y + a.LowerRightCorner.Y) / 2);
    // Centres a source rectangle on the button. For a button from (10, 10) to (110, 40) and a 32 x
    // 16 image, the centre is (60, 25) and the image starts at (44, 17).
    auto imagePos = [&](const core::rect<int>& r) {
        return core::position2d<int>(
            (a.UpperLeftCorner.X + a.LowerRightCorner.X) / 2 - r.getWidth() / 2,
            (a.UpperLeftCorner.Y + a.LowerRightCorner.Y) / 2 - r.getHeight() / 2);
    };
    const video::SColor white(255, 255, 255, 255);
    const SButtonSprite& sprite = ButtonSprites[Pressed ? EGBS_BUTTON_DOWN : EGBS_BUTTON_UP];
    if (!Pressed) {
        if (DrawBorder && skin)
            skin->draw3DButtonPaneStandard(this, a, &AbsoluteClippingRect);
        if (Image)
            guiImage(driver, Image, imagePos(ImageRect), ImageRect, &AbsoluteClippingRect, white,
                     UseAlphaChannel);
    } else {
        if (DrawBorder && skin)
            skin->draw3DButtonPanePressed(this, a, &AbsoluteClippingRect);
        if (PressedImage) {
            core::position2d<int> pos = imagePos(PressedImageRect);
            // When the same picture serves both states, a shift of one pixel right and down makes
            // the press visible. A separate pressed image is drawn without the shift.
            if (PressedImage == Image && PressedImageRect == ImageRect) {
                pos.X += 1;
                pos.Y += 1;
            }
            guiImage(driver, PressedImage, pos, PressedImageRect, &AbsoluteClippingRect, white,
                     UseAlphaChannel);
        }
    }
    // The -1 test must come before the cast, which would turn it into a huge sprite number.
    if (SpriteBank && sprite.Index != -1)
        SpriteBank->draw2DSprite(u32(sprite.Index), spritePos, &AbsoluteClippingRect,
                                 sprite.Color, ClickTime, os::Timer::getTime(), sprite.Loop, true);
    if (!Text.empty() && font && skin) {
        core::rect<int> r = a;
        // Lowers the text of a pressed button: with a top of 10 and a bottom of 40, the middle of
        // the text rectangle goes from 25 to 26.
        if (Pressed)
            r.UpperLeftCorner.Y += 2;
        font->draw(Text.c_str(), r,
                   skin->getColor(IsEnabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), true, true,
                   &AbsoluteClippingRect);
    }
    IGUIElement::draw();
}

void CGUIButton::serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addBool("PushButton", IsPushButton, false);
    // Being down is lasting state only for a push button, so a plain one does not write it and
    // reads back as up.
    if (IsPushButton)
        out->addBool("Pressed", Pressed, false);
    out->addTexture("Image", Image, false);
    out->addRect("ImageRect", ImageRect, false);
    out->addTexture("PressedImage", PressedImage, false);
    out->addRect("PressedImageRect", PressedImageRect, false);
    out->addBool("Border", DrawBorder, false);
    out->addBool("UseAlphaChannel", UseAlphaChannel, false);
}

void CGUIButton::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    IsPushButton = in->getBool("PushButton");
    // Assigned directly, not through setPressed, so loading leaves ClickTime unchanged.
    Pressed = IsPushButton ? in->getBool("Pressed") : false;
    // Image rectangles from files are bounded like the element's own, so that the centring
    // arithmetic on them stays inside int.
    const core::rect<int> r = boundedRect(in->getRect("ImageRect"));
    // A rectangle that is not valid falls back to the overload that takes the full texture size.
    if (r.isValid())
        setImage(in->getTexture("Image"), r);
    else
        setImage(in->getTexture("Image"));
    const core::rect<int> pr = boundedRect(in->getRect("PressedImageRect"));
    // The pressed image must be read after the normal one, because setImage may copy its image
    // into PressedImage and this attribute has to replace that copy.
    if (pr.isValid())
        setPressedImage(in->getTexture("PressedImage"), pr);
    else
        setPressedImage(in->getTexture("PressedImage"));
    setDrawBorder(in->getBool("Border"));
    UseAlphaChannel = in->getBool("UseAlphaChannel");
    updateAbsolutePosition();
}

} // namespace gui
} // namespace vantry
