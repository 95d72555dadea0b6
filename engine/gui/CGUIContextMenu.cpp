/*
 * Runs a popup menu with nested submenus, and a menu bar built on the same item handling.
 * recalculateSize gives each item an offset and a size, which getHRect and getRect turn into
 * screen rectangles for hit tests and drawing. Mouse moves reach highlight, which marks an item
 * and opens its submenu; a release reaches sendClick, which descends into the open submenu and
 * reports the highlighted item to the parent. Focus drives closing: a popup that loses it leaves
 * the tree, while the bar just closes its submenus. Each item owns one reference to its submenu.
 */
#include "engine/gui/CGUIContextMenu.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISkin.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIContextMenu::CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                                 const core::rect<int>& rectangle, bool getFocus,
                                 bool allowFocus)
    : IGUIContextMenu(environment, parent, id, rectangle), Pos(rectangle.UpperLeftCorner),
      AllowFocus(allowFocus)
{
    // A constructor cannot reach an override in a derived class, so CGUIMenu lays itself out again
    // in its own constructor.
    CGUIContextMenu::recalculateSize();
    if (getFocus && Environment)
        Environment->setFocus(this);
    // Submenus open beyond the right edge of this rectangle, where clipping would cut them off.
    setNotClipped(true);
}

// Gives back the references held by the items and the one followFont took on the font.
CGUIContextMenu::~CGUIContextMenu()
{
    for (SItem& item : Items)
        if (item.SubMenu)
            item.SubMenu->drop();
    if (LastFont)
        LastFont->drop();
}

// Asks the skin afresh on each call; null without an environment or a skin.
IGUIFont* CGUIContextMenu::menuFont() const
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    return skin ? skin->getFont(EGDF_MENU) : nullptr;
}

// Called at the start of drawing, so that a font changed in the skin leads to a new layout before
// the items are painted with it.
void CGUIContextMenu::followFont()
{
    IGUIFont* font = menuFont();
    if (font == LastFont)
        return;
    // The new font is grabbed before the old one is let go, and LastFont keeps that reference
    // until the next change or the destructor.
    if (font)
        font->grab();
    if (LastFont)
        LastFont->drop();
    LastFont = font;
    recalculateSize();
}

// Hands an event this menu does not use to its parent; without one it counts as not handled.
bool CGUIContextMenu::passOn(const SEvent& event)
{
    return Parent ? Parent->onEvent(event) : false;
}

// Null text makes a separator, while an empty string makes an ordinary item without a label.
// Returns the index of the new item.
u32 CGUIContextMenu::addItem(const wchar_t* text, s32 commandId, bool enabled, bool hasSubMenu,
                             bool checked)
{
    SItem item;
    item.IsSeparator = text == nullptr;
    item.Text = text ? text : L"";
    item.Enabled = enabled;
    item.Checked = checked;
    item.CommandId = commandId;
    if (hasSubMenu) {
        // The 100 by 100 rectangle is just a start, as the submenu sizes itself. The reference
        // from new is kept by the item and dropped when the item goes. The submenu may not hold
        // the focus; mouse handling reaches it through this menu.
        item.SubMenu = new CGUIContextMenu(Environment, this, commandId,
                                           core::rect<int>(0, 0, 100, 100), false, false);
        item.SubMenu->setVisible(false);
    }
    Items.push_back(item);
    // Every change to the items or their texts must be followed by a new layout, since drawing and
    // hit tests use the stored offsets.
    recalculateSize();
    return u32(Items.size() - 1);
}

void CGUIContextMenu::addSeparator()
{
    addItem(nullptr, -1, true, false, false);
}

const wchar_t* CGUIContextMenu::getItemText(u32 idx) const
{
    return idx < Items.size() ? Items[idx].Text.c_str() : nullptr;
}

void CGUIContextMenu::setItemText(u32 idx, const wchar_t* text)
{
    if (idx >= Items.size())
        return;
    Items[idx].Text = text ? text : L"";
    recalculateSize();
}

bool CGUIContextMenu::isItemEnabled(u32 idx) const
{
    return idx < Items.size() && Items[idx].Enabled;
}

void CGUIContextMenu::setItemEnabled(u32 idx, bool enabled)
{
    if (idx < Items.size())
        Items[idx].Enabled = enabled;
}

void CGUIContextMenu::setItemChecked(u32 idx, bool checked)
{
    if (idx < Items.size())
        Items[idx].Checked = checked;
}

bool CGUIContextMenu::isItemChecked(u32 idx) const
{
    return idx < Items.size() && Items[idx].Checked;
}

void CGUIContextMenu::removeItem(u32 idx)
{
    if (idx >= Items.size())
        return;
    if (Items[idx].SubMenu)
        Items[idx].SubMenu->drop();
    Items.erase(Items.begin() + std::ptrdiff_t(idx));
    recalculateSize();
}

void CGUIContextMenu::removeAllItems()
{
    for (SItem& item : Items)
        if (item.SubMenu)
            item.SubMenu->drop();
    Items.clear();
    recalculateSize();
}

// An index out of range gives -1, the same value that addSeparator stores.
s32 CGUIContextMenu::getItemCommandId(u32 idx) const
{
    return idx < Items.size() ? Items[idx].CommandId : -1;
}

void CGUIContextMenu::setItemCommandId(u32 idx, s32 id)
{
    if (idx < Items.size())
        Items[idx].CommandId = id;
}

IGUIContextMenu* CGUIContextMenu::getSubMenu(u32 idx) const
{
    return idx < Items.size() ? Items[idx].SubMenu : nullptr;
}

// Replaces the submenu of an item; null just detaches the present one. An index out of range is
// ignored, which deserializeAttributes relies on.
void CGUIContextMenu::setSubMenu(u32 index, CGUIContextMenu* menu)
{
    if (index >= Items.size())
        return;
    if (Items[index].SubMenu)
        Items[index].SubMenu->drop();
    Items[index].SubMenu = menu;
    if (menu) {
        menu->setVisible(false);
        // This reference belongs to the item and is matched by the drop in removeItem,
        // removeAllItems, the destructor or a later call here.
        menu->grab();
        // With AllowFocus off the menu no longer removes itself when it loses focus; a focus it
        // holds already moves to this menu.
        menu->AllowFocus = false;
        if (Environment && Environment->getFocus() == menu)
            Environment->setFocus(this);
    }
    recalculateSize();
}

// Stacks the items from top to bottom and fits the menu around them. Two texts of 50 by 14 and 90
// by 14 become 90 and 130 wide, get offsets 3 and 17, and give a menu of 130 by 36. Without items
// the size is 100 by 10; without a font the old layout stays.
void CGUIContextMenu::recalculateSize()
{
    IGUIFont* font = menuFont();
    if (!font)
        return;
    s32 width = 100;
    s32 height = 10;
    if (!Items.empty()) {
        height = 3;
        for (SItem& item : Items) {
            if (item.IsSeparator) {
                item.Dim = core::dimension2d<int>(100, 10);
            } else {
                item.Dim = font->getDimension(item.Text.c_str());
                // Room for the check mark on the left, where getRect indents by 20, and for the
                // submenu arrow on the right.
                item.Dim.Width += 40;
                if (item.Dim.Width > width)
                    width = item.Dim.Width;
            }
            item.PosY = height;
            height += item.Dim.Height;
        }
        height += 5;
        if (height < 10)
            height = 10;
    }
    // The upper left corner stays put, so the menu grows to the right and downwards.
    const core::position2d<int> at = RelativeRect.UpperLeftCorner;
    setRelativePosition(core::rect<int>(at.X, at.Y, at.X + width, at.Y + height));
    for (SItem& item : Items) {
        if (!item.SubMenu)
            continue;
        const core::rect<int>& sub = item.SubMenu->getAbsolutePosition();
        // A submenu starts level with its item and overlaps this menu by 5 pixels, so the pointer
        // can cross without a gap. Its size is kept.
        item.SubMenu->setRelativePosition(core::rect<int>(
            width - 5, item.PosY, width - 5 + sub.getWidth(), item.PosY + sub.getHeight()));
    }
}

// The whole row of an item, used for hit tests; a is the menu's absolute rectangle.
core::rect<int> CGUIContextMenu::getHRect(const SItem& item, const core::rect<int>& a) const
{
    return core::rect<int>(a.UpperLeftCorner.X, a.UpperLeftCorner.Y + item.PosY,
                           a.LowerRightCorner.X, a.UpperLeftCorner.Y + item.PosY + item.Dim.Height);
}

// The row without its left 20 pixels, which are left for the check mark.
core::rect<int> CGUIContextMenu::getRect(const SItem& item, const core::rect<int>& a) const
{
    core::rect<int> r = getHRect(item, a);
    r.UpperLeftCorner.X += 20;
    return r;
}

// Showing or hiding starts the menu afresh: no highlight, submenus closed at all depths, and the
// icon animation time reset.
void CGUIContextMenu::setVisible(bool visible)
{
    HighLighted = -1;
    ChangeTime = os::Timer::getTime();
    for (SItem& item : Items)
        if (item.SubMenu)
            item.SubMenu->setVisible(false);
    IGUIElement::setVisible(visible);
}

// Marks the item under p and returns whether p hit this menu or an open submenu. sendClick acts on
// the mark left here, not on a hit test of its own.
bool CGUIContextMenu::highlight(const core::position2d<int>& p, bool canOpenSubMenu)
{
    s32 openItem = -1;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        // An open submenu is asked first because it lies partly over this menu. If it takes the
        // point, the item that opened it stays marked here.
        if (Items[i].SubMenu && Items[i].SubMenu->isVisible()) {
            if (Items[i].SubMenu->highlight(p, canOpenSubMenu)) {
                HighLighted = s32(i);
                ChangeTime = os::Timer::getTime();
                return true;
            }
            openItem = s32(i);
            break;
        }
    }
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const core::rect<int> r = getHRect(Items[i], AbsoluteRect);
        // Edges are inclusive, so two neighbouring rows share a line: with rows from 3 to 17 and
        // 17 to 31, offset 17 goes to the upper one.
        if (p.X < r.UpperLeftCorner.X || p.X > r.LowerRightCorner.X ||
            p.Y < r.UpperLeftCorner.Y || p.Y > r.LowerRightCorner.Y)
            continue;
        HighLighted = s32(i);
        ChangeTime = os::Timer::getTime();
        // Leaves at most the submenu of the hit item open, and none if canOpenSubMenu is false.
        for (std::size_t j = 0; j < Items.size(); ++j)
            if (Items[j].SubMenu)
                Items[j].SubMenu->setVisible(j == i && canOpenSubMenu);
        return true;
    }
    // When the pointer is off the menu, the item whose submenu is open keeps its mark; with no
    // submenu open the mark is cleared.
    HighLighted = openItem;
    return false;
}

// Returns 0 if the point is outside or nothing is marked, 1 if an item was reported, and 2 if the
// item is disabled, a separator or the owner of a submenu. Callers give up the focus on 0 and 1
// and stay open on 2.
u32 CGUIContextMenu::sendClick(const core::position2d<int>& p)
{
    for (SItem& item : Items) {
        if (item.SubMenu && item.SubMenu->isVisible()) {
            // The open submenu gets the click first; 0 from it means the point missed it, and this
            // menu tries itself.
            const u32 t = item.SubMenu->sendClick(p);
            if (t != 0)
                return t;
            break;
        }
    }
    if (!isPointInside(p))
        return 0;
    // With no mark, -1 becomes the largest u32 and fails this test too.
    if (u32(HighLighted) >= Items.size())
        return 0;
    const SItem& item = Items[std::size_t(HighLighted)];
    if (!item.Enabled || item.IsSeparator || item.SubMenu)
        return 2;
    SEvent e;
    e.EventType = EET_GUI_EVENT;
    e.GUIEvent.Caller = this;
    e.GUIEvent.Element = nullptr;
    e.GUIEvent.EventType = EGUI_EVENT_MENU_ITEM_SELECTED;
    // The receiver may take the menu out of the tree.
    grab();
    // The parent is preferred; EventParent serves a menu that has already been taken out of the
    // tree.
    if (Parent)
        Parent->onEvent(e);
    else if (EventParent)
        EventParent->onEvent(e);
    drop();
    return 1;
}

// Passes the substitute receiver down to the submenus at every depth.
void CGUIContextMenu::setEventParent(IGUIElement* parent)
{
    EventParent = parent;
    for (SItem& item : Items)
        if (item.SubMenu)
            item.SubMenu->setEventParent(parent);
}

bool CGUIContextMenu::hasOpenSubMenu() const
{
    for (const SItem& item : Items)
        if (item.SubMenu && item.SubMenu->isVisible())
            return true;
    return false;
}

// Hiding a submenu closes the ones below it as well, through setVisible.
void CGUIContextMenu::closeAllSubMenus()
{
    for (SItem& item : Items)
        if (item.SubMenu)
            item.SubMenu->setVisible(false);
}

namespace {

// An element counts as its own ancestor here, and a null element has none.
bool isAncestorOf(const IGUIElement* ancestor, const IGUIElement* element)
{
    for (const IGUIElement* e = element; e; e = e->getParent())
        if (e == ancestor)
            return true;
    return false;
}

} // namespace

// Handles loss of focus, mouse moves and left clicks, and passes the rest to the parent. Item
// events from a submenu travel up the same way until they reach the owner of the menu.
bool CGUIContextMenu::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return passOn(event);
    switch (event.EventType) {
    case EET_GUI_EVENT:
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this) {
            const IGUIElement* next = event.GUIEvent.Element;
            // Focus moving to a child, such as a submenu, is no reason to close.
            if (next && isAncestorOf(this, next))
                return passOn(event);
            if (AllowFocus) {
                // Closing takes the menu out of its parent, which may free it: it holds
                // itself until the handler is done.
                grab();
                // Stored before remove takes the menu away from its parent, so that a later
                // sendClick still has a receiver.
                setEventParent(Parent);
                remove();
                drop();
                return false;
            }
            return passOn(event);
        }
        // A submenu that may not hold the focus consumes its own focus event instead of passing it
        // up.
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUSED && event.GUIEvent.Caller == this &&
            !AllowFocus)
            return true;
        return passOn(event);
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        switch (event.MouseInput.Event) {
        case EMIE_LMOUSE_LEFT_UP: {
            // The receiver of the click may remove this menu, and the focus test below still needs
            // it.
            grab();
            const u32 t = sendClick(p);
            // Giving up the focus is what closes the popup, by way of the focus lost case above.
            if ((t == 0 || t == 1) && Environment && Environment->hasFocus(this))
                Environment->removeFocus(this);
            drop();
            return true;
        }
        case EMIE_MOUSE_MOVED:
            if (Environment && Environment->hasFocus(this))
                highlight(p, true);
            return true;
        case EMIE_LMOUSE_PRESSED_DOWN:
            return true;
        default:
            return passOn(event);
        }
    }
    default:
        return passOn(event);
    }
}

void CGUIContextMenu::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    // Must come before the rectangles are used, since a changed font moves the items.
    followFont();
    IGUIFont* font = LastFont;
    IGUISpriteBank* bank = skin->getSpriteBank();
    const core::rect<int>& a = AbsoluteRect;
    // No clipping rectangle is given, here or below, because a popup may reach beyond its parent.
    skin->draw3DMenuPane(this, a, nullptr);
    const u32 now = os::Timer::getTime();
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        if (item.IsSeparator) {
            const s32 o = a.UpperLeftCorner.Y + item.PosY;
            // Two lines of one pixel, shadow above highlight, make a groove. With the row starting
            // at y 117 they lie at 120 and 121, within its 10 pixels.
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_SHADOW),
                                  core::rect<int>(a.UpperLeftCorner.X + 5, o + 3,
                                                  a.LowerRightCorner.X - 5, o + 4),
                                  nullptr);
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_HIGH_LIGHT),
                                  core::rect<int>(a.UpperLeftCorner.X + 5, o + 4,
                                                  a.LowerRightCorner.X - 5, o + 5),
                                  nullptr);
            continue;
        }
        const core::rect<int> r = getRect(item, a);
        // A disabled item can carry the mark, but it is not painted as highlighted.
        const bool highlighted = s32(i) == HighLighted && item.Enabled;
        if (highlighted)
            skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT),
                                  core::rect<int>(a.UpperLeftCorner.X + 5, r.UpperLeftCorner.Y,
                                                  a.LowerRightCorner.X - 5,
                                                  r.LowerRightCorner.Y),
                                  nullptr);
        const video::SColor c = !item.Enabled ? skin->getColor(EGDC_GRAY_TEXT)
                                : highlighted  ? skin->getColor(EGDC_HIGH_LIGHT_TEXT)
                                               : skin->getColor(EGDC_BUTTON_TEXT);
        if (font)
            font->draw(item.Text.c_str(), r, c, false, true, nullptr);
        // Only the marked item's icons run their animation, counted from the moment the mark was
        // last set.
        const bool animate = s32(i) == HighLighted;
        const s32 midY = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
        if (item.SubMenu && bank)
            bank->draw2DSprite(skin->getIcon(EGDI_CURSOR_RIGHT),
                               core::position2d<int>((2 * r.LowerRightCorner.X - 15) / 2, midY),
                               nullptr, c, animate ? ChangeTime : 0, animate ? now : 0, animate,
                               true);
        // Centred 7 to 8 pixels left of the text: with the text at x 120 and the menu at 100, the
        // mark is at 112, within the indent.
        if (item.Checked && bank)
            bank->draw2DSprite(skin->getIcon(EGDI_CHECK_BOX_CHECKED),
                               core::position2d<int>((2 * r.UpperLeftCorner.X - 15) / 2, midY),
                               nullptr, c, animate ? ChangeTime : 0, animate ? now : 0, animate,
                               true);
    }
    if (IsVisible)
        IGUIElement::draw();
}

// Entry names: the word and the entry's index as one byte, entries from 256 on with a
// distinct decimal suffix (so no two entries share a name). The checked flags are written
// too, so they survive a save and a load.
void CGUIContextMenu::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addPosition2d("Position", Pos, false);
    // A bar is a CGUIContextMenu too, so the cast holds for both types.
    if (Parent && (Parent->getType() == EGUIET_CONTEXT_MENU || Parent->getType() == EGUIET_MENU)) {
        const CGUIContextMenu* parent = static_cast<const CGUIContextMenu*>(Parent);
        u32 index = 0;
        // If the parent does not list this menu, the index ends up equal to its item count, which
        // setSubMenu ignores on loading.
        while (index < parent->getItemCount() && parent->getSubMenu(index) != this)
            ++index;
        out->addInt("ParentItem", s32(index), false);
    }
    out->addInt("ItemCount", s32(Items.size()), false);
    for (u32 i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        out->addBool(indexedName("IsSeparator", i).c_str(), item.IsSeparator, false);
        // A separator is saved as its flag alone.
        if (item.IsSeparator)
            continue;
        out->addString(indexedName("Text", i).c_str(), item.Text.c_str(), false);
        out->addInt(indexedName("CommandID", i).c_str(), item.CommandId, false);
        out->addBool(indexedName("Enabled", i).c_str(), item.Enabled, false);
        out->addBool(indexedName("Checked", i).c_str(), item.Checked, false);
    }
}

void CGUIContextMenu::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    Pos = in->getPosition2d("Position");
    // A submenu is a separate element that hooks itself into its parent's item here, so the
    // parent's items must have been loaded before. A negative index becomes a huge one and is
    // ignored.
    if (Parent && (Parent->getType() == EGUIET_CONTEXT_MENU || Parent->getType() == EGUIET_MENU))
        static_cast<CGUIContextMenu*>(Parent)->setSubMenu(u32(in->getInt("ParentItem")), this);
    removeAllItems();
    const u32 count = boundedCount(in, in->getInt("ItemCount"));
    for (u32 i = 0; i < count; ++i) {
        if (in->getBool(indexedNameToRead(in, "IsSeparator", i).c_str())) {
            addSeparator();
            continue;
        }
        // Items are made without a submenu, because a saved one attaches itself as described
        // above.
        addItem(in->getStringW(indexedNameToRead(in, "Text", i).c_str()).c_str(),
                in->getInt(indexedNameToRead(in, "CommandID", i).c_str()),
                in->getBool(indexedNameToRead(in, "Enabled", i).c_str()), false,
                in->getBool(indexedNameToRead(in, "Checked", i).c_str()));
    }
    recalculateSize();
}

// ---- menu bar ----

CGUIMenu::CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::rect<int>& rectangle)
    : CGUIContextMenu(environment, parent, id, rectangle, false, true)
{
    Type = EGUIET_MENU;
    // Undoes the base constructor's setting: the bar itself lies within its parent, and its
    // submenus lift the clipping for themselves.
    setNotClipped(false);
    recalculateSize();
}

// Lays the items out from left to right, so PosY holds a horizontal offset in a bar. Texts 30 and
// 40 wide become 50 and 60 and start at 0 and 50; a font 12 high gives a bar of 17. Separators
// take no width.
void CGUIMenu::recalculateSize()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* font = menuFont();
    if (!font) {
        if (Parent && skin)
            RelativeRect = core::rect<int>(0, 0, Parent->getAbsolutePosition().LowerRightCorner.X,
                                           skin->getSize(EGDS_MENU_HEIGHT));
        return;
    }
    const s32 height = font->getDimension(L"A").Height + 5;
    s32 x = 0;
    for (SItem& item : Items) {
        if (item.IsSeparator) {
            item.Dim = core::dimension2d<int>(0, height);
        } else {
            item.Dim = font->getDimension(item.Text.c_str());
            item.Dim.Width += 20;
        }
        item.PosY = x;
        x += item.Dim.Width;
    }
    // The bar spans its parent; the sum of the items counts only when there is none.
    const s32 width = Parent ? Parent->getAbsolutePosition().getWidth() : x;
    IGUIElement::setRelativePosition(core::rect<int>(0, 0, width, height));
    for (SItem& item : Items) {
        if (!item.SubMenu)
            continue;
        const core::rect<int>& sub = item.SubMenu->getAbsolutePosition();
        // Submenus hang from the lower edge of the bar, at the left edge of their item.
        item.SubMenu->setRelativePosition(core::rect<int>(
            item.PosY, height, item.PosY + sub.getWidth() - 5, height + sub.getHeight()));
    }
}

// Reads PosY as an x offset, matching the layout above, and covers the full height of the bar.
core::rect<int> CGUIMenu::getHRect(const SItem& item, const core::rect<int>& a) const
{
    return core::rect<int>(a.UpperLeftCorner.X + item.PosY, a.UpperLeftCorner.Y,
                           a.UpperLeftCorner.X + item.PosY + item.Dim.Width,
                           a.LowerRightCorner.Y);
}

// No indent, as the bar draws no check marks.
core::rect<int> CGUIMenu::getRect(const SItem& item, const core::rect<int>& a) const
{
    return getHRect(item, a);
}

void CGUIMenu::updateAbsolutePosition()
{
    // The width follows the parent on each update, and is set before the base class works out the
    // absolute rectangle.
    if (Parent)
        DesiredRect.LowerRightCorner.X = Parent->getAbsolutePosition().getWidth();
    IGUIElement::updateAbsolutePosition();
}

// Differs from the popup in that the bar stays in the tree when it loses the focus, and in that a
// click on it opens and closes submenus.
bool CGUIMenu::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return passOn(event);
    if (event.EventType == EET_GUI_EVENT) {
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this) {
            const IGUIElement* next = event.GUIEvent.Element;
            if (!(next && isAncestorOf(this, next))) {
                closeAllSubMenus();
                HighLighted = -1;
            }
            return passOn(event);
        }
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUSED && event.GUIEvent.Caller == this) {
            if (!Parent)
                return false;
            // The submenus are children of the bar, so raising it lifts them above sibling
            // elements.
            Parent->bringToFront(this);
        }
        return passOn(event);
    }
    if (event.EventType != EET_MOUSE_INPUT_EVENT)
        return passOn(event);
    const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event) {
    case EMIE_LMOUSE_LEFT_UP: {
        // The focus is needed for mouse moves to be followed afterwards.
        if (Environment && !Environment->hasFocus(this))
            Environment->setFocus(this);
        if (Parent)
            Parent->bringToFront(this);
        // Noted before highlight can open anything: a click on the bar opens a submenu if none was
        // open and otherwise closes them all.
        bool close = hasOpenSubMenu();
        const core::rect<int>& c = AbsoluteClippingRect;
        // A click outside the bar's visible area can only concern an open submenu, so it goes to
        // sendClick and does not count as a click that toggles.
        if (p.X < c.UpperLeftCorner.X || p.X > c.LowerRightCorner.X ||
            p.Y < c.UpperLeftCorner.Y || p.Y > c.LowerRightCorner.Y) {
            close = false;
            grab();
            const u32 t = sendClick(p);
            if ((t == 0 || t == 1) && Environment && Environment->hasFocus(this))
                Environment->removeFocus(this);
            drop();
        }
        highlight(p, true);
        if (close)
            closeAllSubMenus();
        return true;
    }
    case EMIE_MOUSE_MOVED:
        // Moving along the bar switches between submenus once one is open; until then it merely
        // moves the highlight.
        if (Environment && Environment->hasFocus(this))
            highlight(p, hasOpenSubMenu());
        return true;
    default:
        return passOn(event);
    }
}

void CGUIMenu::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    followFont();
    IGUIFont* font = LastFont;
    skin->draw3DToolBar(this, AbsoluteRect, &AbsoluteClippingRect);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        if (item.IsSeparator)
            continue;
        // Separators are skipped above, so just real items are painted; the marked one appears as
        // a sunken pane with its text centred and clipped to the bar.
        const core::rect<int> r = getRect(item, AbsoluteRect);
        const bool highlighted = s32(i) == HighLighted && item.Enabled;
        if (highlighted)
            skin->draw3DSunkenPane(this, skin->getColor(EGDC_3D_DARK_SHADOW), true, true, r,
                                   &AbsoluteClippingRect);
        const video::SColor c = !item.Enabled ? skin->getColor(EGDC_GRAY_TEXT)
                                : highlighted  ? skin->getColor(EGDC_HIGH_LIGHT_TEXT)
                                               : skin->getColor(EGDC_BUTTON_TEXT);
        if (font)
            font->draw(item.Text.c_str(), r, c, true, true, &AbsoluteClippingRect);
    }
    if (IsVisible)
        IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
