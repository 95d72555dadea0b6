/*
 * Builds a window with three title-bar buttons, of which only the close button starts visible, and
 * handles raising, dragging and closing. Button clicks, focus changes and mouse input all arrive
 * in onEvent, and what it does not take goes on to the base element. DragStart and Dragging carry
 * a drag from the press through the moves to the release. The button pointers hold references from
 * the constructor to the destructor, and each may be null.
 */
#include "engine/gui/CGUIWindow.h"

#include "engine/core/SEvent.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"

namespace vantry {
namespace gui {

CGUIWindow::CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                       const core::rect<int>& rectangle, EGUI_ELEMENT_TYPE type)
    : IGUIWindow(environment, parent, id, rectangle, type)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    s32 b = 15;
    s32 bottom = 18;
    IGUISpriteBank* bank = nullptr;
    video::SColor color(255, 255, 255, 255);
    if (skin) {
        b = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);
        bottom = b + 3;
        bank = skin->getSpriteBank();
        color = skin->getColor(EGDC_WINDOW_SYMBOL);
    }
    // The buttons are laid out from the right edge with 2 pixels between them. For w = 200 and b =
    // 15, close spans 181 to 196, restore 164 to 179 and minimize 147 to 162.
    const s32 w = RelativeRect.getWidth();
    struct STitleButton
    {
        // Address of the member that receives the button, so one loop can fill all three.
        IGUIButton** Button;
        s32 Left, Right;
        bool Visible;
        EGUI_DEFAULT_TEXT Text;
        const wchar_t* Fallback;
        EGUI_DEFAULT_ICON Icon;
    } titleButtons[] = {
        {&CloseButton, w - b - 4, w - 4, true, EGDT_WINDOW_CLOSE, L"Close", EGDI_WINDOW_CLOSE},
        {&RestoreButton, w - 2 * b - 6, w - b - 6, false, EGDT_WINDOW_RESTORE, L"Restore",
         EGDI_WINDOW_RESTORE},
        {&MinButton, w - 3 * b - 8, w - 2 * b - 8, false, EGDT_WINDOW_MINIMIZE, L"Minimize",
         EGDI_WINDOW_MINIMIZE},
    };
    for (const STitleButton& s : titleButtons) {
        IGUIButton* button = nullptr;
        if (Environment)
            button = Environment->addButton(core::rect<int>(s.Left, 3, s.Right, bottom), this, -1,
                                            L"", skin ? skin->getDefaultText(s.Text) : s.Fallback);
        *s.Button = button;
        if (!button)
            continue;
        if (!s.Visible)
            button->setVisible(false);
        button->setSubElement(true);
        button->setTabStop(false);
        // Anchored to the right and top edges, so the buttons stay in the corner when the window
        // is resized.
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        // The bank can only have come from a skin, so skin is not null in this block.
        if (bank) {
            button->setSpriteBank(bank);
            button->setSprite(EGBS_BUTTON_UP, s32(skin->getIcon(s.Icon)), color);
            button->setSprite(EGBS_BUTTON_DOWN, s32(skin->getIcon(s.Icon)), color);
        }
    }
    // The extra reference keeps the members valid even if a button is taken out of the window. The
    // destructor gives back exactly these.
    for (IGUIButton* button : {CloseButton, RestoreButton, MinButton})
        if (button)
            button->grab();
    setTabGroup(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIWindow::~CGUIWindow()
{
    for (IGUIButton* button : {MinButton, RestoreButton, CloseButton})
        if (button)
            button->drop();
}

bool CGUIWindow::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    switch (event.EventType) {
    case EET_GUI_EVENT:
        // Without this, a release that went elsewhere would leave the window following the
        // pointer.
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST) {
            Dragging = false;
        } else if (event.GUIEvent.EventType == EGUI_EVENT_FOCUSED) {
            if (!Parent)
                return false;
            // Climbs from the element that got the focus, so a focused child at any depth raises
            // the window as well. A caller outside the window reaches the root without a match.
            for (IGUIElement* e = event.GUIEvent.Caller; e; e = e->getParent()) {
                if (e == this) {
                    Parent->bringToFront(this);
                    break;
                }
            }
        } else if (event.GUIEvent.EventType == EGUI_EVENT_BUTTON_CLICKED &&
                   event.GUIEvent.Caller == CloseButton) {
            // The window may go while this handler runs.
            grab();
            // A receiver that returns true has dealt with the closing itself, and the window
            // stays. If nobody takes the event, or there is no parent, the window removes itself.
            if (!Parent || !sendGUIEvent(EGUI_EVENT_CLOSED))
                remove();
            // This may release the last reference, so no member may be touched after it.
            drop();
            return true;
        }
        break;
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        switch (event.MouseInput.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            // There is no test for the title bar: a left press anywhere that reaches the window
            // starts a drag.
            DragStart = p;
            Dragging = true;
            if (Parent)
                Parent->bringToFront(this);
            return true;
        case EMIE_LMOUSE_LEFT_UP:
            Dragging = false;
            return true;
        case EMIE_MOUSE_MOVED:
            if (!Dragging)
                break;
            if (Parent) {
                // The pointer must be strictly inside the parent. Outside, DragStart keeps its old
                // value, so on return the window catches up with the whole distance.
                const core::rect<int>& r = Parent->getAbsolutePosition();
                if (!(r.UpperLeftCorner.X < p.X && p.X < r.LowerRightCorner.X &&
                      r.UpperLeftCorner.Y < p.Y && p.Y < r.LowerRightCorner.Y))
                    return true;
            }
            move(core::position2d<int>(p.X - DragStart.X, p.Y - DragStart.Y));
            // Each move is relative to the last accepted one. For a pointer going 100, 110, 115
            // the window moves 10 and then 5; without this line the second step would be 15.
            DragStart = p;
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUIWindow::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (skin) {
        core::rect<int> title = skin->draw3DWindowBackground(
            this, true, skin->getColor(EGDC_ACTIVE_BORDER), AbsoluteRect, &AbsoluteClippingRect);
        if (!Text.empty()) {
            title.UpperLeftCorner.X += skin->getSize(EGDS_TEXT_DISTANCE_X);
            title.UpperLeftCorner.Y += skin->getSize(EGDS_TEXT_DISTANCE_Y);
            if (IGUIFont* font = skin->getFont(EGDF_WINDOW))
                font->draw(Text.c_str(), title, skin->getColor(EGDC_ACTIVE_CAPTION), false, true,
                           &AbsoluteClippingRect);
        }
    }
    // Runs with or without a skin, and after the background so that the children are drawn over
    // it.
    IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
