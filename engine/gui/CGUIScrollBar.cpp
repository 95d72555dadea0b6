/*
 * Turns clicks, drags, wheel turns and keys into a clamped position and reports changes to the
 * parent. Every move goes through setPos, which lets updateSlider refresh the drawn offset; the
 * caller then uses sendChanged. Mouse handling and drawing share state: onEvent records Dragging,
 * TrayClick and DesiredPos, draw steps towards DesiredPos while the press lasts, and draw leaves
 * behind the SliderRect that onEvent tests presses against. Layout changes arrive through
 * updateAbsolutePosition, which places the buttons again before the slider is recomputed.
 */
#include "engine/gui/CGUIScrollBar.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/CGUIButton.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIScrollBar::CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent,
                             s32 id, const core::rect<int>& rectangle, bool noclip)
    : IGUIScrollBar(environment, parent, id, rectangle), Horizontal(horizontal)
{
    refreshControls();
    setNotClipped(noclip);
    setTabStop(true);
    setTabOrder(-1);
    setPos(0);
}

CGUIScrollBar::~CGUIScrollBar()
{
    // The reference that came with new in refreshControls is released here, so the button pointers
    // stay valid for the widget's whole life.
    if (UpButton)
        UpButton->drop();
    if (DownButton)
        DownButton->drop();
}

s32 CGUIScrollBar::thickness() const
{
    // The size across the bar doubles as the side of the square arrow buttons and the length of
    // the slider.
    return Horizontal ? RelativeRect.getHeight() : RelativeRect.getWidth();
}

s32 CGUIScrollBar::length() const
{
    return Horizontal ? RelativeRect.getWidth() : RelativeRect.getHeight();
}

void CGUIScrollBar::updateSlider()
{
    const s32 t = thickness();
    DrawHeight = t;
    // The slider's centre can travel the length minus two buttons and one slider, hence 3 * t. On
    // a 160 by 20 horizontal bar with Max 100 the room is 100, so f is 1 and Pos 50 gives DrawPos
    // 10 + 50 = 60. Max 0 must not reach the division.
    const f32 f = Max ? f32(length() - 3 * t) / f32(Max) : 0.f;
    DrawPos = truncToInt(0.5f * f32(t) + f32(Pos) * f);
}

void CGUIScrollBar::setPos(s32 pos)
{
    Pos = pos < 0 ? 0 : (pos > Max ? Max : pos);
    updateSlider();
}

void CGUIScrollBar::setMax(s32 max)
{
    // Position plus or minus a step stays inside int: the range and the steps are bounded.
    Max = max > 0 ? (max < MAX_GUI_TOTAL ? max : MAX_GUI_TOTAL) : 0;
    if (UpButton)
        UpButton->setEnabled(Max >= 1);
    if (DownButton)
        DownButton->setEnabled(Max >= 1);
    // Setting the old position again clamps it to the new range and recomputes the slider. No
    // change event is sent, even if the position moved.
    setPos(Pos);
}

s32 CGUIScrollBar::getPosFromMousePos(s32 x, s32 y) const
{
    const s32 t = thickness();
    const s32 p = Horizontal ? x - AbsoluteRect.UpperLeftCorner.X : y - AbsoluteRect.UpperLeftCorner.Y;
    const s32 room = length() - 3 * t;
    // A tray without room for the slider maps every point to 0 instead of dividing by zero,
    // or by a negative room, which would turn the mapping round.
    if (room <= 0)
        return 0;
    // Inverse of the slider placement: 1.5 * t is the first button plus half the slider. On a 160
    // by 20 bar with Max 100, a point 80 pixels in gives (80 - 30) / 100 * 100 = 50. Points near
    // the ends can give values below 0 or above Max, which setPos clamps.
    return truncToInt((f32(p) - 1.5f * f32(t)) / f32(room) * f32(Max));
}

void CGUIScrollBar::sendChanged()
{
    if (!Parent)
        return;
    sendGUIEvent(EGUI_EVENT_SCROLL_BAR_CHANGED);
}

void CGUIScrollBar::refreshControls()
{
    video::SColor color(255, 255, 255, 255);
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUISpriteBank* bank = nullptr;
    if (skin) {
        bank = skin->getSpriteBank();
        color = skin->getColor(EGDC_WINDOW_SYMBOL);
    }
    const s32 w = RelativeRect.getWidth();
    const s32 h = RelativeRect.getHeight();
    struct Layout
    {
        core::rect<int> r;
        // Anchors for the left, right, top and bottom edges, in the order setAlignment takes them.
        EGUI_ALIGNMENT a[4];
        EGUI_DEFAULT_ICON icon;
    };
    const Layout up = Horizontal
                          ? Layout{core::rect<int>(0, 0, h, h),
                                   {EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT},
                                   EGDI_CURSOR_LEFT}
                          : Layout{core::rect<int>(0, 0, w, w),
                                   {EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT},
                                   EGDI_CURSOR_UP};
    const Layout down =
        Horizontal ? Layout{core::rect<int>(w - h, 0, w, h),
                            {EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT},
                            EGDI_CURSOR_RIGHT}
                   : Layout{core::rect<int>(0, h - w, w, h),
                            {EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT},
                            EGDI_CURSOR_DOWN};
    IGUIButton** buttons[2] = {&UpButton, &DownButton};
    const Layout* layouts[2] = {&up, &down};
    for (int i = 0; i < 2; ++i) {
        IGUIButton*& b = *buttons[i];
        const Layout& l = *layouts[i];
        // Each button is created once and afterwards only restyled and moved, so this method may
        // run on every layout pass.
        if (!b) {
            b = new CGUIButton(Environment, this, -1, l.r, NoClip);
            b->setSubElement(true);
            b->setTabStop(false);
        }
        // bank is non-null only if skin is, so skin needs no check of its own here.
        if (bank) {
            b->setSpriteBank(bank);
            b->setSprite(EGBS_BUTTON_UP, s32(skin->getIcon(l.icon)), color);
            b->setSprite(EGBS_BUTTON_DOWN, s32(skin->getIcon(l.icon)), color);
        }
        b->setRelativePosition(l.r);
        b->setAlignment(l.a[0], l.a[1], l.a[2], l.a[3]);
    }
}

void CGUIScrollBar::updateAbsolutePosition()
{
    // Base first, because the button layout and the slider depend on the rectangles it brings up
    // to date.
    IGUIElement::updateAbsolutePosition();
    refreshControls();
    updateSlider();
}

void CGUIScrollBar::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    const u32 now = os::Timer::getRealTime();
    // A held tray press pages towards DesiredPos, waiting over 200 ms between steps. With Pos 0,
    // LargeStep 50 and DesiredPos 70 it goes to 50, then straight to 70, since the remaining 20 is
    // less than a step.
    if (Dragging && TrayClick && !DraggedBySlider && now > LastChange + 200) {
        const s32 old = Pos;
        LastChange = now;
        if (DesiredPos >= Pos + LargeStep)
            setPos(Pos + LargeStep);
        else if (DesiredPos <= Pos - LargeStep)
            setPos(Pos - LargeStep);
        else
            setPos(DesiredPos);
        if (Pos != old)
            sendChanged();
    }
    // Starts as the whole bar and is then narrowed along one axis. With Max 0 it stays whole, so a
    // press on the bar counts as a slider hit.
    SliderRect = AbsoluteRect;
    skin->draw2DRectangle(this, skin->getColor(EGDC_SCROLLBAR), SliderRect, &AbsoluteClippingRect);
    if (Max != 0) {
        const s32 t = thickness();
        if (Horizontal) {
            // DrawPos runs from the end of the first button to the slider's centre: with DrawPos
            // 60 and t 20 the slider starts 60 + 20 - 10 = 70 pixels in.
            SliderRect.UpperLeftCorner.X =
                AbsoluteRect.UpperLeftCorner.X + DrawPos + t - DrawHeight / 2;
            SliderRect.LowerRightCorner.X = SliderRect.UpperLeftCorner.X + DrawHeight;
        } else {
            SliderRect.UpperLeftCorner.Y =
                AbsoluteRect.UpperLeftCorner.Y + DrawPos + t - DrawHeight / 2;
            SliderRect.LowerRightCorner.Y = SliderRect.UpperLeftCorner.Y + DrawHeight;
        }
        skin->draw3DButtonPaneStandard(this, SliderRect, &AbsoluteClippingRect);
    }
    IGUIElement::draw();
}

bool CGUIScrollBar::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    switch (event.EventType) {
    case EET_GUI_EVENT:
        if (event.GUIEvent.EventType == EGUI_EVENT_BUTTON_CLICKED) {
            if (event.GUIEvent.Caller == UpButton)
                setPos(Pos - SmallStep);
            else if (event.GUIEvent.Caller == DownButton)
                setPos(Pos + SmallStep);
            // Unlike keys and drags, an arrow click is reported even when the position was already
            // at its limit.
            sendChanged();
            return true;
        }
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
            Dragging = false;
        break;
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        switch (event.MouseInput.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            if (!AbsoluteClippingRect.isPointInside(p))
                break;
            Dragging = true;
            DraggedBySlider = SliderRect.isPointInside(p);
            TrayClick = !DraggedBySlider;
            // A tray press only notes its target here; draw makes the moves.
            DesiredPos = getPosFromMousePos(p.X, p.Y);
            return true;
        case EMIE_LMOUSE_LEFT_UP:
        case EMIE_MOUSE_MOVED: {
            if (!Dragging)
                break;
            const bool release = event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP;
            if (release)
                Dragging = false;
            const s32 n = getPosFromMousePos(p.X, p.Y);
            const s32 old = Pos;
            if (DraggedBySlider) {
                setPos(n);
            } else if (!AbsoluteClippingRect.isPointInside(p)) {
                // Outside the bar paging pauses, but Dragging stays set, so moving back in resumes
                // it.
                TrayClick = false;
                if (!release)
                    return true;
                DesiredPos = n;
            } else if (SliderRect.isPointInside(p)) {
                // The pointer is now on the slider, so the rest of the press acts as a drag.
                DraggedBySlider = true;
                TrayClick = false;
                setPos(n);
            } else {
                TrayClick = true;
                DraggedBySlider = false;
                DesiredPos = n;
            }
            if (Pos != old)
                sendChanged();
            return true;
        }
        case EMIE_MOUSE_WHEEL:
            if (Environment && Environment->hasFocus(this)) {
                // Computed in 64 bits because the wheel amount has no bound here. A positive turn
                // lowers the position: Pos 50, SmallStep 10 and Wheel 1 give 40.
                setPos(saturateToInt(s64(Pos) -
                                     s64(truncToInt(event.MouseInput.Wheel)) * SmallStep));
                sendChanged();
                return true;
            }
            break;
        default:
            break;
        }
        break;
    }
    case EET_KEY_INPUT_EVENT: {
        if (!event.KeyInput.PressedDown)
            break;
        const s32 old = Pos;
        switch (event.KeyInput.Key) {
        case GUIKEY_PRIOR: setPos(Pos - LargeStep); break;
        case GUIKEY_NEXT: setPos(Pos + LargeStep); break;
        case GUIKEY_END: setPos(Max); break;
        case GUIKEY_HOME: setPos(0); break;
        case GUIKEY_LEFT:
        case GUIKEY_UP: setPos(Pos - SmallStep); break;
        case GUIKEY_RIGHT:
        case GUIKEY_DOWN: setPos(Pos + SmallStep); break;
        default:
            return IGUIElement::onEvent(event);
        }
        if (Pos != old)
            sendChanged();
        return true;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUIScrollBar::serializeAttributes(io::IAttributes* out,
                                        io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addBool("Horizontal", Horizontal, false);
    out->addInt("Value", Pos, false);
    out->addInt("Max", Max, false);
    out->addInt("SmallStep", SmallStep, false);
    out->addInt("LargeStep", LargeStep, false);
}

void CGUIScrollBar::deserializeAttributes(io::IAttributes* in,
                                          io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    Horizontal = in->getBool("Horizontal");
    // Max must come before Value, because setPos clamps to the current Max: with the default 100
    // still in place, a stored 150 would be cut to 100.
    setMax(in->getInt("Max"));
    setPos(in->getInt("Value"));
    setSmallStep(in->getInt("SmallStep"));
    setLargeStep(in->getInt("LargeStep"));
    // Horizontal may have changed, which moves the far button and swaps the icons.
    refreshControls();
}

} // namespace gui
} // namespace vantry
