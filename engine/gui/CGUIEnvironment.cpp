/*
 * Runs the root of the GUI tree: it turns user input into hover, focus and tab changes, hands
 * events to elements, and draws the tree with its delayed tool tip. Mouse input first settles
 * which element lies under the cursor, may then move the focus, and goes to the focused element if
 * there is one. Drawing follows the size of the render target and afterwards decides from the
 * hover time whether a tip is due. Focus, hover and tip hold counted references, and elements are
 * kept alive around event calls because a handler may change the tree.
 */
#include "engine/gui/CGUIEnvironment.h"

#include "engine/core/IOSOperator.h"
#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/CDefaultGUIElementFactory.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>

namespace vantry {
namespace gui {

namespace {

// Without a driver or a current render target the result is an empty rectangle, so callers need no
// null check. An 800 by 600 target gives (0, 0, 800, 600).
core::rect<int> targetRect(video::IVideoDriver* driver)
{
    if (!driver || driver->getRenderTargetCount() == 0 || !driver->getCurrentRenderTarget())
        return core::rect<int>(0, 0, 0, 0);
    const core::dimension2d<int> s = driver->getCurrentRenderTarget()->getSize();
    return core::rect<int>(0, 0, s.Width, s.Height);
}

// Accepts null so that callers can write "hovered != this ? hovered : nullptr" and leave the
// root's own count alone.
void grabIf(IGUIElement* e)
{
    if (e)
        e->grab();
}

void dropIf(IGUIElement* e)
{
    if (e)
        e->drop();
}

} // namespace

IGUIEnvironment* createGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fileSystem,
                                      video::IVideoDriver* driver, IOSOperator* op)
{
    return new CGUIEnvironment(fileSystem, driver, op);
}

// The root rectangle is computed from the parameter, not from the Driver member, because the base
// class is built before the members are.
CGUIEnvironment::CGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fs,
                                 video::IVideoDriver* driver, IOSOperator* op)
    : IGUIElement(EGUIET_ELEMENT, nullptr, nullptr, 0, targetRect(driver)), Driver(driver),
      FileSystem(fs), Operator(op)
{
    // The base was constructed with a null environment; the root serves as its own from here on.
    Environment = this;
    if (Driver)
        Driver->grab();
    if (Operator)
        Operator->grab();

    IGUIElementFactory* factory = new CDefaultGUIElementFactory(this);
    registerGUIElementFactory(factory);
    // Gives back the creator's reference. The one that belongs to the Factories list is released
    // in the destructor.
    factory->drop();

    loadBuiltInFont();

    IGUISkin* skin = createSkin(EGST_WINDOWS_METALLIC);
    setSkin(skin);
    // setSkin has taken its own reference, so the creator's one goes and CurrentSkin is left as
    // the holder.
    skin->drop();

    setTabGroup(true);
}

CGUIEnvironment::~CGUIEnvironment()
{
    // Hovered may be the root itself, which is stored without a reference: counting itself would
    // keep the environment's count from ever reaching zero.
    if (Hovered && Hovered != this)
        Hovered->drop();
    Hovered = nullptr;
    if (Driver)
        Driver->drop();
    Driver = nullptr;
    dropIf(Focus);
    Focus = nullptr;
    // The tip is also a child of the root. This releases only the extra reference taken when it
    // was made; its place in the tree goes with the children below.
    if (ToolTip)
        ToolTip->drop();
    ToolTip = nullptr;
    if (Operator)
        Operator->drop();
    if (CurrentSkin)
        CurrentSkin->drop();
    for (SSpriteBank& b : Banks)
        if (b.Bank)
            b.Bank->drop();
    for (SFont& f : Fonts)
        if (f.Font)
            f.Font->drop();
    for (IGUIElementFactory* f : Factories)
        f->drop();
    // The children go before the file system: elements may still reach it while they go.
    while (!Children.empty())
        Children.back()->remove();
    FileSystem.reset();
}

core::dimension2d<int> CGUIEnvironment::screenSize() const
{
    return targetRect(Driver).getSize();
}

void CGUIEnvironment::setSkin(IGUISkin* skin)
{
    // Setting the same skin again must stop here: the drop below could destroy it before the grab
    // that follows.
    if (skin == CurrentSkin)
        return;
    if (CurrentSkin)
        CurrentSkin->drop();
    CurrentSkin = skin;
    if (CurrentSkin)
        CurrentSkin->grab();
}

void CGUIEnvironment::drawAll()
{
    if (Driver) {
        const core::dimension2d<int> s = screenSize();
        // The size is read on every draw, so a resized or exchanged target is picked up by the
        // next frame. The rectangles are rewritten before updateAbsolutePosition so that it works
        // from the new root area.
        if (AbsoluteRect.LowerRightCorner.X != s.Width ||
            AbsoluteRect.LowerRightCorner.Y != s.Height) {
            DesiredRect.LowerRightCorner = core::position2d<int>(s.Width, s.Height);
            AbsoluteRect = core::rect<int>(DesiredRect.UpperLeftCorner.X,
                                           DesiredRect.UpperLeftCorner.Y, s.Width, s.Height);
            AbsoluteClippingRect = AbsoluteRect;
            updateAbsolutePosition();
        }
    }
    // Moved to the front before drawing, so that siblings do not cover the tip.
    if (ToolTip)
        bringToFront(ToolTip);
    draw();
    // Runs after draw, so a tip created here is first seen in the next frame.
    OnPostRender(os::Timer::getTime());
}

void CGUIEnvironment::OnPostRender(u32 time)
{
    IGUIFont* font = CurrentSkin ? CurrentSkin->getFont(EGDF_TOOLTIP) : nullptr;
    // A tip needs an element other than the root, hovered for the launch time, with a text and a
    // skin that supplies a font. A tip that already exists blocks a second one.
    if (time - ToolTipLastTime >= ToolTipLaunchTime && Hovered && Hovered != this && !ToolTip &&
        !Hovered->getToolTipText().empty() && CurrentSkin && font) {
        const core::dimension2d<int> dim = font->getDimension(Hovered->getToolTipText().c_str());
        const s32 W = dim.Width + 2 * CurrentSkin->getSize(EGDS_TEXT_DISTANCE_X);
        const s32 H = dim.Height + 2 * CurrentSkin->getSize(EGDS_TEXT_DISTANCE_Y);
        const s32 x = LastHoveredMousePos.X;
        const s32 y = LastHoveredMousePos.Y;
        // Places the tip above the cursor. With the mouse at (100, 50), W = 60 and H = 20 this is
        // (100, 29) to (160, 48).
        core::rect<int> pos(x, y - H - 1, x + W, y - 2);
        const core::rect<int>& root = AbsoluteRect;
        // The tip is pushed back inside the root only if it fits there at all. With the root
        // ending at 800, a tip from 770 to 830 moves left by 30; one that is wider or higher than
        // the root stays where it was placed.
        if (root.getWidth() >= pos.getWidth() && root.getHeight() >= pos.getHeight()) {
            if (pos.LowerRightCorner.X > root.LowerRightCorner.X)
                pos -= core::position2d<int>(pos.LowerRightCorner.X - root.LowerRightCorner.X, 0);
            if (pos.LowerRightCorner.Y > root.LowerRightCorner.Y)
                pos -= core::position2d<int>(0, pos.LowerRightCorner.Y - root.LowerRightCorner.Y);
            if (pos.UpperLeftCorner.X < root.UpperLeftCorner.X)
                pos += core::position2d<int>(root.UpperLeftCorner.X - pos.UpperLeftCorner.X, 0);
            if (pos.UpperLeftCorner.Y < root.UpperLeftCorner.Y)
                pos += core::position2d<int>(0, root.UpperLeftCorner.Y - pos.UpperLeftCorner.Y);
        }
        IGUIStaticText* tip = addStaticText(Hovered->getToolTipText().c_str(), pos, true, true,
                                            this, -1, true);
        if (tip) {
            tip->setOverrideColor(CurrentSkin->getColor(EGDC_TOOLTIP));
            tip->setBackgroundColor(CurrentSkin->getColor(EGDC_TOOLTIP_BACKGROUND));
            tip->setOverrideFont(font);
            tip->setSubElement(true);
            // The tree has its own hold on the tip; this reference keeps the ToolTip pointer valid
            // even if the tip is taken out of the tree.
            tip->grab();
            ToolTip = tip;
            core::rect<int> r = tip->getRelativePosition();
            // The height is corrected only now, because the wrapped text height is known to the
            // element once its font and width are set. The upper edge stays and the lower edge
            // moves.
            r.LowerRightCorner.Y = r.UpperLeftCorner.Y + tip->getTextHeight();
            tip->setRelativePosition(r);
        }
    }
    if (isVisible())
        for (IGUIElement* child : Children)
            child->OnPostRender(time);
}

void CGUIEnvironment::updateHoveredElement(core::position2d<int> mousePos)
{
    IGUIElement* last = Hovered;
    LastHoveredMousePos = mousePos;
    Hovered = getElementFromPoint(mousePos);
    if (Hovered) {
        IGUIElement* hovered = Hovered;
        const u32 now = os::Timer::getTime();
        // This is the reference Hovered owns. If the element has not changed, it is balanced by
        // the drop at the end, which releases the reference of the previous call.
        if (hovered != this)
            hovered->grab();
        if (hovered != last) {
            // A handler of these events may clear the tree or move the hover: the element found
            // here lives until the events are sent, and is told it is hovered only while it
            // still is.
            grabIf(hovered != this ? hovered : nullptr);
            // The old element hears that the mouse left before the new one hears that it is
            // hovered. It is still alive here because its reference is dropped last.
            if (last) {
                SEvent e;
                e.EventType = EET_GUI_EVENT;
                e.GUIEvent.Caller = last;
                e.GUIEvent.Element = nullptr;
                e.GUIEvent.EventType = EGUI_EVENT_LEFT;
                last->onEvent(e);
            }
            if (Hovered == hovered) {
                if (ToolTip) {
                    IGUIElement* tip = ToolTip;
                    tip->remove();
                    tip->drop();
                    ToolTip = nullptr;
                    // Moves the start time by half the default delay instead of restarting it.
                    // With a start of 10000 and a tip shown at 11000, a change at 11100 sets
                    // 10500, so the next tip is due at 11500 and not at 12100.
                    ToolTipLastTime += 500;
                } else if (now - ToolTipLastTime < ToolTipLaunchTime) {
                    // A change soon after the last one shows the next tool tip sooner;
                    // comparing the elapsed time, not the time stamp, keeps the delay after a
                    // long idle.
                    ToolTipLastTime += 500;
                } else {
                    ToolTipLastTime = now;
                }
                SEvent e;
                e.EventType = EET_GUI_EVENT;
                e.GUIEvent.Caller = hovered;
                e.GUIEvent.Element = nullptr;
                e.GUIEvent.EventType = EGUI_EVENT_HOVERED;
                hovered->onEvent(e);
            }
            dropIf(hovered != this ? hovered : nullptr);
        }
    }
    if (last && last != this)
        last->drop();
}

bool CGUIEnvironment::setFocus(IGUIElement* element)
{
    if (element == Focus)
        return false;
    // Focusing the root means focusing nothing, so Focus never points to the environment itself.
    if (element == this)
        element = nullptr;
    // Taken before any event is sent, since a handler could otherwise destroy the new element. On
    // success this reference passes to Focus; each refusal below drops it again.
    grabIf(element);
    if (Focus) {
        IGUIElement* f = Focus;
        f->grab();
        SEvent e;
        e.EventType = EET_GUI_EVENT;
        e.GUIEvent.Caller = f;
        e.GUIEvent.Element = element;
        e.GUIEvent.EventType = EGUI_EVENT_FOCUS_LOST;
        // A handler that returns true refuses to give up the focus, and the call ends with Focus
        // untouched by it.
        if (f->onEvent(e)) {
            dropIf(element);
            f->drop();
            return false;
        }
        f->drop();
    }
    if (element) {
        // The old focus travels in the event as Element, so it is held until the handler of the
        // new one has returned.
        IGUIElement* g = Focus;
        grabIf(g);
        SEvent e;
        e.EventType = EET_GUI_EVENT;
        e.GUIEvent.Caller = element;
        e.GUIEvent.Element = g;
        e.GUIEvent.EventType = EGUI_EVENT_FOCUSED;
        if (element->onEvent(e)) {
            element->drop();
            dropIf(g);
            return false;
        }
        dropIf(g);
    }
    // Reads Focus again instead of using the earlier pointer, because a handler may have changed
    // it in the meantime.
    dropIf(Focus);
    Focus = element;
    return true;
}

bool CGUIEnvironment::removeFocus(IGUIElement* element)
{
    if (!Focus)
        return true;
    if (Focus == element) {
        // Its handler may clear the focus or the tree: the element lives until it returns.
        IGUIElement* f = Focus;
        f->grab();
        SEvent e;
        e.EventType = EET_GUI_EVENT;
        e.GUIEvent.Caller = f;
        e.GUIEvent.Element = nullptr;
        e.GUIEvent.EventType = EGUI_EVENT_FOCUS_LOST;
        const bool refused = f->onEvent(e);
        f->drop();
        if (refused)
            return false;
    }
    // Checked again because the handler may already have cleared the focus. The member is set to
    // null before the drop, so code run by the drop never finds a pointer to a dying element.
    if (Focus) {
        IGUIElement* f = Focus;
        Focus = nullptr;
        f->drop();
    }
    return true;
}

void CGUIEnvironment::clear()
{
    // The focus and hover references are released without sending events, so no handler can refuse
    // or interrupt the clearing.
    if (Focus) {
        IGUIElement* f = Focus;
        Focus = nullptr;
        f->drop();
    }
    if (Hovered && Hovered != this) {
        IGUIElement* h = Hovered;
        Hovered = nullptr;
        h->drop();
    }
    // The loop ends because remove takes the child out of Children; taking the last one first also
    // copes with removals that take other children along.
    while (!Children.empty())
        Children.back()->remove();
}

bool CGUIEnvironment::postEventFromUser(const SEvent& event)
{
    switch (event.EventType) {
    case EET_MOUSE_INPUT_EVENT: {
        // The hover must be current before the press below uses it to choose the focus.
        updateHoveredElement(core::position2d<int>(event.MouseInput.X, event.MouseInput.Y));
        // A press on the bare root passes the root to setFocus, which clears the focus.
        if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN &&
            ((Hovered && Hovered != Focus) || !Focus))
            setFocus(Hovered);
        if (Focus) {
            // The focus may go while it handles the event.
            IGUIElement* f = Focus;
            f->grab();
            const bool taken = f->onEvent(event);
            f->drop();
            if (taken)
                return true;
        }
        // The hovered element gets the event only when nothing has the focus. With an edit box
        // focused, a move over a button goes to the edit box alone, even if the box does not take
        // it.
        if (!Focus && Hovered) {
            IGUIElement* h = Hovered;
            grabIf(h != this ? h : nullptr);
            const bool taken = h->onEvent(event);
            dropIf(h != this ? h : nullptr);
            return taken;
        }
        return false;
    }
    case EET_KEY_INPUT_EVENT: {
        if (event.KeyInput.PressedDown && event.KeyInput.Key == GUIKEY_TAB) {
            IGUIElement* next = getNextElement(event.KeyInput.Shift, event.KeyInput.Control);
            // Tab counts as taken only if the focus really moved. With no other target, or after a
            // refusal, the key goes on to the focused element like any other.
            if (next && next != Focus && setFocus(next))
                return true;
        }
        if (Focus) {
            IGUIElement* f = Focus;
            f->grab();
            const bool taken = f->onEvent(event);
            f->drop();
            return taken;
        }
        return false;
    }
    default:
        return false;
    }
}

bool CGUIEnvironment::onEvent(const SEvent& event)
{
    // Mouse and key events and GUI events raised by the root itself stop here, so the user
    // receiver is not told about hover changes of the root. Other events that reach the root are
    // passed on, and the receiver decides whether they are taken.
    if (UserReceiver && event.EventType != EET_MOUSE_INPUT_EVENT &&
        event.EventType != EET_KEY_INPUT_EVENT &&
        !(event.EventType == EET_GUI_EVENT && event.GUIEvent.Caller == this))
        return UserReceiver->onEvent(event);
    return false;
}

IGUIElement* CGUIEnvironment::getNextElement(bool reverse, bool group)
{
    IGUIElement* tabGroup = Focus ? Focus->getTabGroup() : nullptr;
    s32 startOrder = -1;
    if (group) {
        startOrder = tabGroup ? tabGroup->getTabOrder() : -1;
    } else if (Focus && !Focus->isTabGroup()) {
        IGUIElement* e = Focus;
        startOrder = e->getTabOrder();
        // An element without a tab order (-1) uses that of its nearest ancestor that has one: for
        // a part with -1 inside a spin box with order 4, the search starts from 4.
        while (startOrder == -1 && e->getParent()) {
            e = e->getParent();
            startOrder = e->getTabOrder();
        }
    }
    // Plain Tab stays inside the tab group of the focus; moving between groups, or having no
    // focus, searches from the root.
    IGUIElement* searchRoot = (group || !tabGroup) ? this : tabGroup;
    IGUIElement* first = nullptr;
    IGUIElement* closest = nullptr;
    searchRoot->IGUIElement::getNextElement(startOrder, reverse, group, first, closest, false);
    // The closest candidate wins, and first is the fallback when nothing lies beyond the starting
    // order, which lets Tab wrap around.
    if (closest)
        return closest;
    if (first)
        return first;
    return group ? this : nullptr;
}

// Searches depth first, a parent before its children, so the first match in that order wins when
// ids repeat. The add functions default to -1, so that id is rarely unique.
IGUIElement* CGUIEnvironment::getElementById(s32 id, IGUIElement* start)
{
    if (!start)
        start = this;
    if (start->getID() == id)
        return start;
    for (IGUIElement* child : start->getChildren())
        if (IGUIElement* e = getElementById(id, child))
            return e;
    return nullptr;
}

IGUIElement* CGUIEnvironment::getElementByName(const char* name, IGUIElement* start)
{
    if (!start)
        start = this;
    // A null name matches nothing; the search then visits the whole subtree and returns null.
    if (name && std::strcmp(start->getName(), name) == 0)
        return start;
    for (IGUIElement* child : start->getChildren())
        if (IGUIElement* e = getElementByName(name, child))
            return e;
    return nullptr;
}

} // namespace gui
} // namespace vantry
