/*
 * Implements tab pages and the control that lists them, shows one at a time and draws their
 * buttons. Tabs come in through either addTab, get their visibility from setActiveTab and leave
 * through removeChild. The widths from buttonWidth feed the overflow test, the hit test and the
 * drawing, so these three have to step along the row alike. CurrentScrollTabIndex is the button
 * that drawing and hit test start from, and recalculateScrollBar decides from it and from the
 * widths whether the two scroll buttons show.
 */
#include "engine/gui/CGUITabControl.h"

#include "engine/core/SEvent.h"
#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISkin.h"
#include "engine/io/IAttributes.h"

#include <algorithm>

namespace vantry {
namespace gui {

// ---- tab ----

CGUITab::CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent,
                 const core::rect<int>& rectangle, s32 id)
    : IGUITab(environment, parent, id, rectangle), Number(number)
{
    // The colour is copied once, so a later change of skin does not reach the tab. Without an
    // environment or skin the default from the class stays.
    if (IGUISkin* skin = Environment ? Environment->getSkin() : nullptr)
        TextColor = skin->getColor(EGDC_BUTTON_TEXT);
}

void CGUITab::draw()
{
    // Leaves before the base class draws as well, so a page hidden by setActiveTab paints nothing.
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    // Filled before the base class draws, so that whatever it draws lands on top of the
    // background.
    if (skin && DrawBackground)
        skin->draw2DRectangle(this, BackColor, AbsoluteRect, &AbsoluteClippingRect);
    IGUIElement::draw();
}

void CGUITab::serializeAttributes(io::IAttributes* out,
                                  io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    // deserializeAttributes reads these four names back; a renamed key has to change in both
    // methods.
    out->addInt("TabNumber", Number, false);
    out->addBool("DrawBackground", DrawBackground, false);
    out->addColor("BackColor", BackColor, false);
    out->addColor("TextColor", TextColor, false);
}

void CGUITab::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    // Has to be set before addTab below, which takes the number as the wanted place in the list.
    setNumber(in->getInt("TabNumber"));
    setDrawBackground(in->getBool("DrawBackground"));
    setBackgroundColor(in->getColor("BackColor"));
    setTextColor(in->getColor("TextColor"));
    // The cast relies on a parent of type EGUIET_TAB_CONTROL being a CGUITabControl; another class
    // that reported this type would break it.
    if (Parent && Parent->getType() == EGUIET_TAB_CONTROL) {
        CGUITabControl* control = static_cast<CGUITabControl*>(Parent);
        control->addTab(this);
        // A page read as visible becomes the active one and hides the others, so among several
        // visible pages the last one read stays on show.
        if (isVisible())
            control->setActiveTab(this);
    }
}

// ---- tab control ----

namespace {

// Builds one scroll button, or returns null when the environment gives none. The 10 by 10
// rectangle is a placeholder until setTabVerticalAlignment sets place and size.
IGUIButton* makeScrollButton(IGUIEnvironment* env, IGUIElement* control, IGUISkin* skin,
                             EGUI_DEFAULT_ICON icon, video::SColor colour)
{
    IGUIButton* b = env->addButton(core::rect<int>(0, 0, 10, 10), control, -1, nullptr, nullptr);
    if (!b)
        return nullptr;
    if (skin && skin->getSpriteBank()) {
        b->setSpriteBank(skin->getSpriteBank());
        b->setSprite(EGBS_BUTTON_UP, s32(skin->getIcon(icon)), colour);
        b->setSprite(EGBS_BUTTON_DOWN, s32(skin->getIcon(icon)), colour);
    }
    // Stays hidden until recalculateScrollBar finds that the tabs overflow.
    b->setVisible(false);
    b->setSubElement(true);
    b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    b->setOverrideFont(env->getBuiltInFont());
    // This reference belongs to the control, whose destructor drops it, so the stored pointer does
    // not depend on the button staying in the element tree.
    b->grab();
    return b;
}

} // namespace

CGUITabControl::CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent,
                               const core::rect<int>& rectangle, bool fillBackground,
                               bool border, s32 id)
    : IGUITabControl(environment, parent, id, rectangle), Border(border),
      FillBackground(fillBackground)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    video::SColor colour(255, 255, 255, 255);
    // Fallback for a missing skin. With one, a button height of 24 gives a tab height of 26.
    TabHeight = 32;
    if (skin) {
        colour = skin->getColor(EGDC_WINDOW_SYMBOL);
        TabHeight = skin->getSize(EGDS_BUTTON_HEIGHT) + 2;
    }
    if (Environment) {
        ScrollLeftButton = makeScrollButton(Environment, this, skin, EGDI_CURSOR_LEFT, colour);
        ScrollRightButton = makeScrollButton(Environment, this, skin, EGDI_CURSOR_RIGHT, colour);
    }
    // Comes last because it needs TabHeight and both buttons: it places them and runs the first
    // overflow test.
    setTabVerticalAlignment(EGUIA_UPPERLEFT);
}

CGUITabControl::~CGUITabControl()
{
    // Gives back the list's references; a tab that someone else has grabbed lives on.
    for (CGUITab* t : Tabs)
        if (t)
            t->drop();
    if (ScrollLeftButton)
        ScrollLeftButton->drop();
    if (ScrollRightButton)
        ScrollRightButton->drop();
}

// Null without an environment or skin. The callers allow for that: buttonWidth counts the caption
// as 0, needScrollControl reports no overflow and draw stops.
IGUIFont* CGUITabControl::font() const
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    return skin ? skin->getFont() : nullptr;
}

s32 CGUITabControl::buttonWidth(const CGUITab* tab, IGUIFont* f) const
{
    const s32 caption = f && tab ? f->getDimension(tab->getText()).Width : 0;
    // Added in 64 bits before it is bounded. A caption 50 wide with the default extra width gives
    // 70; without a font the extra width stands alone.
    return boundedTotal(s64(caption) + TabExtraWidth);
}

IGUITab* CGUITabControl::addTab(const wchar_t* caption, s32 id)
{
    if (!Environment || !Environment->getSkin())
        return nullptr;
    const s32 W = AbsoluteRect.getWidth();
    const s32 H = AbsoluteRect.getHeight();
    // The page leaves the button row free. In a control of 200 by 150 with TabHeight 32 it is (1,
    // 32, 199, 149) with buttons on top and (1, 1, 199, 118) with buttons below.
    const core::rect<int> page = VerticalAlignment == EGUIA_UPPERLEFT
                                     ? core::rect<int>(1, TabHeight, W - 1, H - 1)
                                     : core::rect<int>(1, 1, W - 1, H - TabHeight);
    // The reference that comes with new is the one the list owns, hence no grab here, unlike in
    // the other addTab.
    CGUITab* tab = new CGUITab(s32(Tabs.size()), Environment, this, page, id);
    tab->setText(caption);
    // Left and top edges keep to the upper left, right and bottom to the lower right, so the page
    // grows with the control.
    tab->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    tab->setVisible(false);
    Tabs.push_back(tab);
    // Set directly rather than through setActiveTab, so no EGUI_EVENT_TAB_CHANGED goes out.
    if (ActiveTab == -1) {
        ActiveTab = 0;
        tab->setVisible(true);
    }
    recalculateScrollBar();
    return tab;
}

// A number past the end of the list puts the tab at the end (renumbered), so the list never
// holds empty entries, however large a number a GUI file gives.
void CGUITabControl::addTab(CGUITab* tab)
{
    if (!tab || std::find(Tabs.begin(), Tabs.end(), tab) != Tabs.end())
        return;
    // The list's own reference, given back by removeChild or the destructor.
    tab->grab();
    s32 number = tab->getNumber();
    if (number < 0 || number >= s32(Tabs.size())) {
        number = s32(Tabs.size());
        tab->setNumber(number);
        Tabs.push_back(tab);
    } else {
        // The place is taken: the newcomer gets it and the former holder moves to the end. With
        // tabs A, B, C a new tab numbered 1 gives A, new, C, B, and B gets number 3. B needs no
        // second grab, since it ends up listed once.
        CGUITab* former = Tabs[std::size_t(number)];
        former->setNumber(s32(Tabs.size()));
        Tabs.push_back(former);
        Tabs[std::size_t(number)] = tab;
    }
    if (ActiveTab == -1)
        ActiveTab = number;
    // The index does not change here, so no event is sent; the call is made to bring the
    // visibility of the listed tabs into line.
    if (number == ActiveTab)
        setActiveTab(ActiveTab);
}

IGUITab* CGUITabControl::getTab(s32 index) const
{
    // The cast turns a negative index into a huge one, so a single comparison refuses both ends.
    return u32(index) < Tabs.size() ? Tabs[std::size_t(index)] : nullptr;
}

bool CGUITabControl::setActiveTab(s32 index)
{
    if (Tabs.empty() || u32(index) >= Tabs.size())
        return false;
    const s32 former = ActiveTab;
    ActiveTab = index;
    // Done even when the index is the old one, which addTab relies on for a tab just entered.
    for (std::size_t i = 0; i < Tabs.size(); ++i)
        Tabs[i]->setVisible(s32(i) == index);
    // Sent after the visibility is set, so a receiver finds the new page already on show.
    if (index != former)
        sendGUIEvent(EGUI_EVENT_TAB_CHANGED);
    return true;
}

bool CGUITabControl::setActiveTab(IGUIElement* tab)
{
    // Compares pointers only, so an element that is not a listed tab, or null, changes nothing and
    // gives false.
    for (std::size_t i = 0; i < Tabs.size(); ++i)
        if (Tabs[i] == tab)
            return setActiveTab(s32(i));
    return false;
}

void CGUITabControl::setTabHeight(s32 height)
{
    // Heights from files are bounded: the layout adds and doubles them.
    TabHeight = boundedSize(height);
    // Room for two squares of the tab height: 30 reserves 60. setTabVerticalAlignment replaces
    // this with a value based on the button size.
    ScrollButtonSpace = 2 * TabHeight;
    recalculateScrollBar();
}

void CGUITabControl::setTabExtraWidth(s32 extraWidth)
{
    TabExtraWidth = boundedSize(extraWidth);
    recalculateScrollBar();
}

void CGUITabControl::setTabVerticalAlignment(EGUI_ALIGNMENT alignment)
{
    // A value other than EGUIA_UPPERLEFT counts as buttons at the bottom, here and in addTab,
    // selectTab and draw.
    VerticalAlignment = alignment;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    s32 S = 16;
    if (skin)
        S = std::min(skin->getSize(EGDS_WINDOW_BUTTON_WIDTH), TabHeight);
    // With S = 16 this reserves 40. In a control 200 wide x is then 159, the left button spans 159
    // to 175 and the right one 176 to 192.
    ScrollButtonSpace = s32(f32(S) * 2.5f);
    const s32 x = RelativeRect.getWidth() - 1 - ScrollButtonSpace;
    s32 y = 0;
    for (IGUIButton* b : {ScrollLeftButton, ScrollRightButton}) {
        if (!b)
            continue;
        if (alignment == EGUIA_UPPERLEFT)
            b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                            EGUIA_UPPERLEFT);
        else
            b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT,
                            EGUIA_LOWERRIGHT);
    }
    // Centres the buttons in the tab row. With TabHeight 32 and S 16, y is 8 on top, or 126 at the
    // bottom of a control 150 high.
    if (alignment == EGUIA_UPPERLEFT)
        y = TabHeight / 2 - S / 2;
    else
        y = RelativeRect.getHeight() - TabHeight / 2 - S / 2;
    if (ScrollLeftButton)
        ScrollLeftButton->setRelativePosition(core::rect<int>(x, y, x + S, y + S));
    if (ScrollRightButton)
        ScrollRightButton->setRelativePosition(
            core::rect<int>(x + S + 1, y, x + 2 * S + 1, y + S));
    recalculateScrollBar();
}

bool CGUITabControl::needScrollControl(s32 startIndex, bool withScrollControl)
{
    if (startIndex >= s32(Tabs.size()))
        --startIndex;
    IGUIFont* f = font();
    if (Tabs.empty() || !f)
        return false;
    if (startIndex < 0)
        startIndex = 0;
    // Widths are summed in 64 bits: a file may hold many wide tabs.
    s64 pos = AbsoluteRect.UpperLeftCorner.X + 2;
    const s32 limit = AbsoluteRect.LowerRightCorner.X - (withScrollControl ? ScrollButtonSpace : 0);
    // Example: a control from X 0 to 200 with three buttons of 70 reaches 72, 142 and 212, so it
    // overflows. From index 1, with 40 kept for the scroll buttons, it reaches 142 against a limit
    // of 160 and fits.
    for (std::size_t i = std::size_t(startIndex); i < Tabs.size(); ++i) {
        pos += buttonWidth(Tabs[i], f);
        if (pos > limit)
            return true;
    }
    return false;
}

void CGUITabControl::recalculateScrollBar()
{
    // A scrolled row keeps its buttons even if everything would fit again, otherwise the user
    // could not scroll back.
    ScrollControl = needScrollControl(0, false) || CurrentScrollTabIndex > 0;
    for (IGUIButton* b : {ScrollLeftButton, ScrollRightButton})
        if (b)
            b->setVisible(ScrollControl);
    // Repeated on each call, since pages added meanwhile could otherwise lie above the scroll
    // buttons.
    if (ScrollLeftButton)
        bringToFront(ScrollLeftButton);
    if (ScrollRightButton)
        bringToFront(ScrollRightButton);
}

void CGUITabControl::scrollLeft()
{
    if (CurrentScrollTabIndex > 0)
        --CurrentScrollTabIndex;
    recalculateScrollBar();
}

void CGUITabControl::scrollRight()
{
    // Stops at the last tab, or earlier once the rest of the row fits beside the scroll buttons.
    if (CurrentScrollTabIndex < s32(Tabs.size()) - 1 &&
        needScrollControl(CurrentScrollTabIndex, true))
        ++CurrentScrollTabIndex;
    recalculateScrollBar();
}

bool CGUITabControl::selectTab(core::position2d<int> p)
{
    IGUIFont* f = font();
    const core::rect<int>& a = AbsoluteRect;
    s32 top = 0;
    s32 bottom = 0;
    if (VerticalAlignment == EGUIA_UPPERLEFT) {
        top = a.UpperLeftCorner.Y + 2;
        bottom = top + TabHeight;
    } else {
        top = a.LowerRightCorner.Y - TabHeight;
        bottom = a.LowerRightCorner.Y;
    }
    if (p.X < a.UpperLeftCorner.X || p.X > a.LowerRightCorner.X || p.Y < top || p.Y > bottom)
        return false;
    // Same start and same steps as in draw; if one changes, clicks no longer match the buttons on
    // screen.
    s64 pos = a.UpperLeftCorner.X + 2;
    for (std::size_t i = std::size_t(std::max(CurrentScrollTabIndex, 0)); i < Tabs.size(); ++i) {
        if (ScrollControl && pos > a.LowerRightCorner.X)
            return false;
        const s64 right = pos + buttonWidth(Tabs[i], f);
        // Both ends count. On the edge shared by two buttons the left one wins, because it is
        // tested first.
        if (pos <= p.X && p.X <= right) {
            setActiveTab(s32(i));
            return true;
        }
        pos = right;
    }
    return false;
}

bool CGUITabControl::onEvent(const SEvent& event)
{
    if (IsEnabled) {
        if (event.EventType == EET_GUI_EVENT &&
            event.GUIEvent.EventType == EGUI_EVENT_BUTTON_CLICKED && event.GUIEvent.Caller) {
            if (event.GUIEvent.Caller == ScrollLeftButton) {
                scrollLeft();
                return true;
            }
            if (event.GUIEvent.Caller == ScrollRightButton) {
                scrollRight();
                return true;
            }
        }
        if (event.EventType == EET_MOUSE_INPUT_EVENT) {
            // A press is taken wherever it lands but changes nothing. The tab changes on release,
            // and a release off the tab buttons goes on to the base class.
            if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
                return true;
            if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP &&
                selectTab(core::position2d<int>(event.MouseInput.X, event.MouseInput.Y)))
                return true;
        }
    }
    return IGUIElement::onEvent(event);
}

void CGUITabControl::updateAbsolutePosition()
{
    IGUIElement::updateAbsolutePosition();
    // The width may have changed, so the overflow test has to run again on the new rectangle.
    recalculateScrollBar();
}

void CGUITabControl::removeChild(IGUIElement* child)
{
    bool removed = false;
    // The index stands still after an erase, because the next tab has moved into the same place.
    for (std::size_t i = 0; i < Tabs.size();) {
        if (Tabs[i] == child) {
            Tabs[i]->drop();
            Tabs.erase(Tabs.begin() + std::ptrdiff_t(i));
            removed = true;
        } else {
            ++i;
        }
    }
    // Makes numbers and list places agree again: after B leaves A, B, C, tab C goes from 2 to 1.
    if (removed)
        for (std::size_t i = 0; i < Tabs.size(); ++i)
            Tabs[i]->setNumber(s32(i));
    IGUIElement::removeChild(child);
    recalculateScrollBar();
}

// Uses the environment, skin and font unchecked; draw has tested them before it calls this.
void CGUITabControl::drawTabButton(CGUITab* tab, bool active, const core::rect<int>& frame,
                                   IGUIFont* f)
{
    IGUISkin* skin = Environment->getSkin();
    skin->draw3DTabButton(this, active, frame, &AbsoluteClippingRect, VerticalAlignment);
    f->draw(tab->getText(), frame, tab->getTextColor(), true, true, &AbsoluteClippingRect);
}

void CGUITabControl::draw()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!IsVisible || !skin)
        return;
    IGUIFont* f = font();
    video::IVideoDriver* driver = Environment->getVideoDriver();
    const core::rect<int>& a = AbsoluteRect;
    const core::rect<int>* clip = &AbsoluteClippingRect;
    if (Tabs.empty())
        guiFill(driver, skin->getColor(EGDC_3D_HIGH_LIGHT), a, clip);
    if (!f)
        return;

    const bool top = VerticalAlignment == EGUIA_UPPERLEFT;
    core::rect<int> frame = a;
    if (top) {
        frame.UpperLeftCorner.Y = a.UpperLeftCorner.Y + 2;
        frame.LowerRightCorner.Y = frame.UpperLeftCorner.Y + TabHeight;
    } else {
        frame.UpperLeftCorner.Y = a.LowerRightCorner.Y - 1 - TabHeight;
        frame.LowerRightCorner.Y = a.LowerRightCorner.Y - 2;
    }
    s64 pos = a.UpperLeftCorner.X + 2;
    s32 left = 0;
    s32 right = 0;
    CGUITab* activeTab = nullptr;
    for (std::size_t i = std::size_t(std::max(CurrentScrollTabIndex, 0)); i < Tabs.size(); ++i) {
        frame.UpperLeftCorner.X = saturateToInt(pos);
        frame.LowerRightCorner.X = saturateToInt(pos + buttonWidth(Tabs[i], f));
        // The active button is left out of the loop and drawn later, so that it can overlap its
        // neighbours.
        if (s32(i) == ActiveTab) {
            activeTab = Tabs[i];
            left = frame.UpperLeftCorner.X;
            right = frame.LowerRightCorner.X;
        } else {
            drawTabButton(Tabs[i], false, frame, f);
        }
        pos = frame.LowerRightCorner.X;
    }

    const video::SColor light = skin->getColor(EGDC_3D_HIGH_LIGHT);
    const video::SColor dark = skin->getColor(EGDC_3D_DARK_SHADOW);
    // The loop changes the X values of the frame alone, so these hold even when no button was
    // drawn.
    const s32 fTop = frame.UpperLeftCorner.Y;
    const s32 fBottom = frame.LowerRightCorner.Y;
    if (activeTab && left != 0 && right != 0) {
        if (top) {
            // Two units wider on both sides and two higher than the rest, which lifts it out of
            // the row.
            drawTabButton(activeTab, true, core::rect<int>(left - 2, fTop - 2, right + 2, fBottom), f);
            // The line stops at the active button and goes on behind it, so the button looks
            // joined to its page.
            guiFill(driver, light, core::rect<int>(a.UpperLeftCorner.X, fBottom - 1, left - 1, fBottom), clip);
            guiFill(driver, light, core::rect<int>(right, fBottom - 1, a.LowerRightCorner.X, fBottom), clip);
        } else {
            drawTabButton(activeTab, true, core::rect<int>(left - 2, fTop, right + 2, fBottom + 2), f);
            guiFill(driver, dark, core::rect<int>(a.UpperLeftCorner.X, fTop - 1, left - 1, fTop), clip);
            guiFill(driver, dark, core::rect<int>(right, fTop - 1, a.LowerRightCorner.X, fTop), clip);
        }
    } else if (top) {
        // No gap is needed, for instance, when the active tab is scrolled out of the row.
        guiFill(driver, light, core::rect<int>(a.UpperLeftCorner.X, fBottom - 1, a.LowerRightCorner.X, fBottom), clip);
    } else {
        guiFill(driver, dark, core::rect<int>(a.UpperLeftCorner.X, fTop - 1, a.LowerRightCorner.X, fTop), clip);
    }
    skin->draw3DTabBody(this, Border, FillBackground, a, clip, TabHeight, VerticalAlignment);
    IGUIElement::draw();
}

void CGUITabControl::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addInt("ActiveTab", ActiveTab, false);
    out->addBool("Border", Border, false);
    out->addBool("FillBackground", FillBackground, false);
    out->addInt("TabHeight", TabHeight, false);
    out->addEnum("TabVerticalAlignment", VerticalAlignment, GUIAlignmentNames, false);
}

void CGUITabControl::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    Border = in->getBool("Border");
    FillBackground = in->getBool("FillBackground");
    // Cleared so that an old index cannot survive the read: setActiveTab below refuses an index
    // outside the list and leaves -1, and the next addTab then picks a tab.
    ActiveTab = -1;
    setTabHeight(in->getInt("TabHeight"));
    IGUIElement::deserializeAttributes(in, options);
    setActiveTab(in->getInt("ActiveTab"));
    // Comes last because it sizes and places the scroll buttons from the TabHeight read above, and
    // it overwrites the button space that setTabHeight reckoned.
    setTabVerticalAlignment(EGUI_ALIGNMENT(in->getEnum("TabVerticalAlignment", GUIAlignmentNames)));
}

} // namespace gui
} // namespace vantry
