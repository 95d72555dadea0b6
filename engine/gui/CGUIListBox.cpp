/*
 * Keeps a list of text rows with optional icons, draws those in view and turns mouse and key input
 * into a selection. The skin's font sets the row height, and the row height times the row count
 * sets the scroll bar's range, so changes to the list pass through recalculateItemHeight. Input
 * handlers change Selected, clamp it, scroll it into view and then tell the parent. Selected is -1
 * when no row is chosen, and SelectTime separates a repeated choice from a new one.
 */
#include "engine/gui/CGUIListBox.h"

#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/CGUIScrollBar.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIListBox::CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<int>& rectangle, bool clip, bool drawBack,
                         bool moveOverSelect)
    : IGUIListBox(environment, parent, id, rectangle), DrawBack(drawBack),
      MoveOverSelect(moveOverSelect)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    const s32 s = skin ? skin->getSize(EGDS_SCROLLBAR_SIZE) : 14;
    const s32 w = RelativeRect.getWidth();
    const s32 h = RelativeRect.getHeight();
    // The bar lies along the right edge, as wide as the skin says, or 14 without a skin.
    CGUIScrollBar* bar =
        new CGUIScrollBar(false, Environment, this, 0, core::rect<int>(w - s, 0, w, h), !clip);
    bar->setSubElement(true);
    bar->setTabStop(false);
    // Both sides follow the right edge while the top stays and the bottom follows the lower edge,
    // so the bar keeps its width and grows in height with the box.
    bar->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    bar->setVisible(false);
    // Gives up the reference from new; the bar lives on as a child of this element. The grab below
    // adds the box's own reference, which the destructor drops.
    bar->drop();
    bar->setPos(0);
    ScrollBar = bar;
    ScrollBar->grab();
    setNotClipped(!clip);
    setTabStop(true);
    setTabOrder(-1);
    // Also fetches the font and computes the first row height, through this class's override.
    updateAbsolutePosition();
}

CGUIListBox::~CGUIListBox()
{
    if (ScrollBar)
        ScrollBar->drop();
    if (Font)
        Font->drop();
    if (IconBank)
        IconBank->drop();
}

// Null for an index past the end. The pointer leads into the stored item, so it is good only until
// that item or the list changes.
const wchar_t* CGUIListBox::getListItem(u32 id) const
{
    return id < Items.size() ? Items[id].Text.c_str() : nullptr;
}

// Returns the new row's index. Null text is stored as empty.
u32 CGUIListBox::addItem(const wchar_t* text, s32 icon)
{
    ListItem item;
    item.Text = text ? text : L"";
    item.Icon = icon;
    Items.push_back(item);
    recalculateItemHeight();
    recalculateItemWidth(icon);
    return u32(Items.size() - 1);
}

// The selection follows its row: with row 5 selected, removing row 2 makes it 4. Removing the
// selected row itself leaves no selection, and no event is sent in either case.
void CGUIListBox::removeItem(u32 index)
{
    if (index >= Items.size())
        return;
    if (s32(index) == Selected) {
        Selected = -1;
    } else if (Selected >= 0 && s32(index) < Selected) {
        --Selected;
        SelectTime = os::Timer::getTime();
    }
    Items.erase(Items.begin() + std::ptrdiff_t(index));
    recalculateItemHeight();
}

s32 CGUIListBox::getIcon(u32 index) const
{
    return index < Items.size() ? Items[index].Icon : -1;
}

// The new bank is grabbed before the old one is dropped, so setting the same bank again cannot
// destroy it in between.
void CGUIListBox::setSpriteBank(IGUISpriteBank* bank)
{
    if (bank)
        bank->grab();
    if (IconBank)
        IconBank->drop();
    IconBank = bank;
}

// The one place where the icon column shrinks back to 0. No event is sent for the lost selection.
void CGUIListBox::clear()
{
    Items.clear();
    ItemsIconWidth = 0;
    Selected = -1;
    if (ScrollBar)
        ScrollBar->setPos(0);
    recalculateItemHeight();
}

// An index outside the list clears the selection. This sends no event, so a parent's handler can
// call it without being called back.
void CGUIListBox::setSelected(s32 index)
{
    Selected = (index >= 0 && u32(index) < Items.size()) ? index : -1;
    SelectTime = os::Timer::getTime();
    recalculateScrollPos();
}

void CGUIListBox::setItemOverrideColor(u32 index, video::SColor color)
{
    if (index >= Items.size())
        return;
    for (u32 k = 0; k < EGUI_LBC_COUNT; ++k) {
        Items[index].UseColor[k] = true;
        Items[index].Color[k] = color;
    }
}

void CGUIListBox::setItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType,
                                       video::SColor color)
{
    // The cast to unsigned lets one comparison reject negative colour types as well as those too
    // large for the arrays.
    if (index >= Items.size() || u32(colorType) >= EGUI_LBC_COUNT)
        return;
    Items[index].UseColor[colorType] = true;
    Items[index].Color[colorType] = color;
}

void CGUIListBox::clearItemOverrideColor(u32 index)
{
    if (index >= Items.size())
        return;
    // Clears only the flags; the stored colours remain but draw no longer uses them.
    for (bool& use : Items[index].UseColor)
        use = false;
}

void CGUIListBox::clearItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType)
{
    if (index >= Items.size() || u32(colorType) >= EGUI_LBC_COUNT)
        return;
    Items[index].UseColor[colorType] = false;
}

bool CGUIListBox::hasItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const
{
    if (index >= Items.size() || u32(colorType) >= EGUI_LBC_COUNT)
        return false;
    return Items[index].UseColor[colorType];
}

// Returns the stored colour even when its flag is off, so hasItemOverrideColor has to be asked to
// learn whether it applies.
video::SColor CGUIListBox::getItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const
{
    if (index >= Items.size() || u32(colorType) >= EGUI_LBC_COUNT)
        return video::SColor(0, 0, 0, 0);
    return Items[index].Color[colorType];
}

video::SColor CGUIListBox::getItemDefaultColor(EGUI_LISTBOX_COLOR colorType) const
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return video::SColor(0, 0, 0, 0);
    switch (colorType) {
    case EGUI_LBC_TEXT: return skin->getColor(EGDC_BUTTON_TEXT);
    case EGUI_LBC_TEXT_HIGHLIGHT: return skin->getColor(EGDC_HIGH_LIGHT_TEXT);
    case EGUI_LBC_ICON: return skin->getColor(EGDC_ICON);
    case EGUI_LBC_ICON_HIGHLIGHT: return skin->getColor(EGDC_ICON_HIGH_LIGHT);
    default: return video::SColor(0, 0, 0, 0);
    }
}

// Replaces text and icon only; override colours set for the row remain.
void CGUIListBox::setItem(u32 index, const wchar_t* text, s32 icon)
{
    if (index >= Items.size())
        return;
    Items[index].Text = text ? text : L"";
    Items[index].Icon = icon;
    recalculateItemHeight();
    recalculateItemWidth(icon);
}

s32 CGUIListBox::insertItem(u32 index, const wchar_t* text, s32 icon)
{
    // An index past the end appends, as addItem does.
    if (index > Items.size())
        index = u32(Items.size());
    ListItem item;
    item.Text = text ? text : L"";
    item.Icon = icon;
    Items.insert(Items.begin() + std::ptrdiff_t(index), item);
    recalculateItemHeight();
    recalculateItemWidth(icon);
    return s32(index);
}

void CGUIListBox::swapItems(u32 index1, u32 index2)
{
    if (index1 >= Items.size() || index2 >= Items.size())
        return;
    std::swap(Items[index1], Items[index2]);
}

// Runs on each change of the list, the position and at every draw, which is how a new skin or font
// is noticed. A font whose "A" is 12 high gives rows of 16, and 10 such rows a total of 160.
// Without a font the height is 0, so code that divides by it must test it first.
void CGUIListBox::recalculateItemHeight()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* f = skin ? skin->getFont() : nullptr;
    // The row height is measured only when the font pointer changes. The box holds a reference to
    // the font it measured, so drawing never meets a released one.
    if (f != Font) {
        if (Font)
            Font->drop();
        Font = f;
        ItemHeight = 0;
        if (Font) {
            ItemHeight = Font->getDimension(L"A").Height + 4;
            Font->grab();
        }
    }
    TotalItemHeight = ItemHeight * s32(Items.size());
    if (ScrollBar) {
        ScrollBar->setMax(TotalItemHeight - AbsoluteRect.getHeight());
        // The bar appears only when the rows do not fit; an exact fit leaves it hidden.
        ScrollBar->setVisible(TotalItemHeight > AbsoluteRect.getHeight());
    }
}

// Widens the icon column to the first frame of the given icon if that is wider. It never narrows
// here, and an icon number without a sprite, frame or rectangle is ignored.
void CGUIListBox::recalculateItemWidth(s32 icon)
{
    if (!IconBank || icon < 0 || u32(icon) >= IconBank->getSprites().size())
        return;
    const SGUISprite& sprite = IconBank->getSprites()[std::size_t(icon)];
    if (sprite.Frames.empty())
        return;
    const u32 r = sprite.Frames[0].rectNumber;
    if (r < IconBank->getPositions().size()) {
        const s32 w = IconBank->getPositions()[r].getWidth();
        if (w > ItemsIconWidth)
            ItemsIconWidth = w;
    }
}

// Scrolls just far enough to show the selected row whole. With rows of 20, a box of 100 and
// position 0, row 7 starts at 140, beyond the limit of 80, so the position becomes 140 - 100 + 20
// = 60. With no selection the target is the end of the list.
void CGUIListBox::recalculateScrollPos()
{
    if (!AutoScroll || !ScrollBar)
        return;
    const s32 selPos = (Selected == -1 ? TotalItemHeight : Selected * ItemHeight) -
                       ScrollBar->getPos();
    if (selPos < 0) {
        ScrollBar->setPos(ScrollBar->getPos() + selPos);
    } else if (selPos > AbsoluteRect.getHeight() - ItemHeight) {
        ScrollBar->setPos(ScrollBar->getPos() + selPos - AbsoluteRect.getHeight() + ItemHeight);
    }
}

// Key handling may step outside the list and relies on this: below 0 becomes the first row, past
// the end the last, and an empty list gives -1.
s32 CGUIListBox::clampSelection(s32 index) const
{
    if (Items.empty())
        return -1;
    if (index < 0)
        return 0;
    if (u32(index) >= Items.size())
        return s32(Items.size()) - 1;
    return index;
}

void CGUIListBox::sendEvent(EGUI_EVENT_TYPE kind)
{
    if (!Parent)
        return;
    sendGUIEvent(kind);
}

// Used for both hovering and releasing the button. Only a release sends an event, but both move
// the selection and renew SelectTime.
void CGUIListBox::selectNew(s32 ypos, bool onlyHover)
{
    const u32 now = os::Timer::getTime();
    const s32 old = Selected;
    if (ItemHeight != 0)
        Selected = (ypos - AbsoluteRect.UpperLeftCorner.Y - 1 +
                    (ScrollBar ? ScrollBar->getPos() : 0)) /
                   ItemHeight;
    Selected = clampSelection(Selected);
    recalculateScrollPos();
    if (!onlyHover && Parent)
        sendEvent(Selected == old && now < SelectTime + 500 ? EGUI_EVENT_LISTBOX_SELECTED_AGAIN
                                                           : EGUI_EVENT_LISTBOX_CHANGED);
    SelectTime = now;
}

// Finds a row by the first letters typed. Letters less than 500 apart build up a prefix, which is
// compared without regard to case.
void CGUIListBox::typeAhead(wchar_t c)
{
    const u32 now = os::Timer::getTime();
    // Unsigned subtraction keeps the gap right when the timer wraps. A single letter typed again
    // is not added, so repeating it steps through the rows that begin with it.
    if (now - LastKeyTime >= 500)
        KeyBuffer = c;
    else if (!(KeyBuffer.size() == 1 && KeyBuffer[0] == c))
        KeyBuffer += c;
    LastKeyTime = now;

    auto matches = [this](s32 i) {
        const core::stringw& t = Items[std::size_t(i)].Text;
        if (t.size() < KeyBuffer.size())
            return false;
        const core::stringw prefix = t.substr(0, KeyBuffer.size());
        return core::wcsicmp(KeyBuffer.c_str(), prefix.c_str()) == 0;
    };
    const s32 start = Selected;
    // A longer prefix stays on the current row as long as it still fits, instead of jumping to the
    // next match.
    if (start >= 0 && KeyBuffer.size() > 1 && matches(start))
        return;
    const s32 count = s32(Items.size());
    s32 found = -1;
    // Searches after the selection first and then wraps round to it. With "Apple", "Axe", "Bob"
    // and row 0 selected, "a" moves to row 1, and a second "a" wraps back to row 0. With no
    // selection, start is -1 and this loop covers the whole list.
    for (s32 i = start + 1; i < count && found < 0; ++i)
        if (matches(i))
            found = i;
    if (start >= 0)
        for (s32 i = 0; i <= start && found < 0; ++i)
            if (matches(i))
                found = i;
    if (found < 0)
        return;
    if (Parent && found != Selected && !Selecting && !MoveOverSelect) {
        // Selected is set before the event so that the handler reads the new row. setSelected then
        // scrolls to it and renews SelectTime.
        Selected = found;
        sendEvent(EGUI_EVENT_LISTBOX_CHANGED);
    }
    setSelected(found);
}

bool CGUIListBox::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    switch (event.EventType) {
    case EET_GUI_EVENT:
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
            Selecting = false;
        else if (event.GUIEvent.EventType == EGUI_EVENT_SCROLL_BAR_CHANGED &&
                 event.GUIEvent.Caller == ScrollBar)
            return true;
        break;
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        switch (event.MouseInput.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            // While the button is held, moving the mouse changes the row silently; the event
            // follows on release. A release outside the box keeps the last hovered row and sends
            // nothing.
            Selecting = true;
            return true;
        case EMIE_LMOUSE_LEFT_UP:
            Selecting = false;
            if (isPointInside(p))
                selectNew(p.Y, false);
            return true;
        case EMIE_MOUSE_MOVED:
            if ((Selecting || MoveOverSelect) && isPointInside(p)) {
                selectNew(p.Y, true);
                return true;
            }
            break;
        case EMIE_MOUSE_WHEEL:
            if (ScrollBar)
                ScrollBar->setPos(saturateToInt(
                    s64(ScrollBar->getPos()) - 10 * s64(truncToInt(event.MouseInput.Wheel))));
            return true;
        default:
            break;
        }
        break;
    }
    case EET_KEY_INPUT_EVENT: {
        const u32 key = event.KeyInput.Key;
        // Return and space act when released and confirm the current row; other released keys go
        // on to the base class.
        if (!event.KeyInput.PressedDown) {
            if (key == GUIKEY_RETURN || key == GUIKEY_SPACE) {
                sendEvent(EGUI_EVENT_LISTBOX_SELECTED_AGAIN);
                return true;
            }
            break;
        }
        const s32 old = Selected;
        bool handled = true;
        switch (key) {
        case GUIKEY_UP: Selected -= 1; break;
        case GUIKEY_DOWN: Selected += 1; break;
        case GUIKEY_HOME: Selected = 0; break;
        case GUIKEY_END: Selected = s32(Items.size()) - 1; break;
        case GUIKEY_NEXT:
        case GUIKEY_PRIOR:
            // Without a font the rows have no height: the page keys do nothing.
            if (ItemHeight != 0) {
                // A page is the number of whole rows that fit: a height of 100 with rows of 16
                // moves by 6.
                const s32 page = AbsoluteRect.getHeight() / ItemHeight;
                Selected += key == GUIKEY_NEXT ? page : -page;
            }
            break;
        default:
            handled = false;
            break;
        }
        if (handled) {
            Selected = clampSelection(Selected);
            recalculateScrollPos();
            // The event goes out only for a real change, and not while the mouse is driving the
            // selection. The key is consumed either way.
            if (Selected != old && Parent && !Selecting && !MoveOverSelect)
                sendEvent(EGUI_EVENT_LISTBOX_CHANGED);
            return true;
        }
        if (event.KeyInput.Char) {
            typeAhead(event.KeyInput.Char);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUIListBox::updateAbsolutePosition()
{
    // The base class must run first, because the scroll range depends on the new AbsoluteRect.
    IGUIElement::updateAbsolutePosition();
    recalculateItemHeight();
}

void CGUIListBox::draw()
{
    if (!IsVisible)
        return;
    recalculateItemHeight();
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (skin) {
        const bool barVisible = ScrollBar && ScrollBar->isVisible();
        const s32 barSize = skin->getSize(EGDS_SCROLLBAR_SIZE);
        // The area inside the border, less the scroll bar when it is shown. Rows, icons and text
        // are clipped to it.
        core::rect<int> client(AbsoluteRect.UpperLeftCorner.X + 1,
                               AbsoluteRect.UpperLeftCorner.Y + 1,
                               AbsoluteRect.LowerRightCorner.X - (barVisible ? barSize : 0),
                               AbsoluteRect.LowerRightCorner.Y - 1);
        client.clipAgainst(AbsoluteClippingRect);
        skin->draw3DSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, DrawBack,
                               AbsoluteRect, &client);
        const s32 scroll = ScrollBar ? ScrollBar->getPos() : 0;
        core::rect<int> row(AbsoluteRect.UpperLeftCorner.X + 1,
                            AbsoluteRect.UpperLeftCorner.Y - scroll,
                            AbsoluteRect.LowerRightCorner.X - (barVisible ? barSize : 0),
                            AbsoluteRect.UpperLeftCorner.Y + ItemHeight - scroll);
        const u32 now = os::Timer::getTime();
        for (s32 i = 0; i < s32(Items.size()); ++i) {
            // Rows outside the box are skipped, but the rectangle still advances for each of them
            // at the end of the loop, or later rows would land in the wrong place.
            if (row.LowerRightCorner.Y >= AbsoluteRect.UpperLeftCorner.Y &&
                row.UpperLeftCorner.Y <= AbsoluteRect.LowerRightCorner.Y) {
                const bool selected = i == Selected;
                const ListItem& item = Items[std::size_t(i)];
                if (selected)
                    skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), row, &client);
                core::rect<int> text = row;
                text.UpperLeftCorner.X += 3;
                if (Font) {
                    auto colour = [&](EGUI_LISTBOX_COLOR k) {
                        return item.UseColor[k] ? item.Color[k] : getItemDefaultColor(k);
                    };
                    if (IconBank && item.Icon >= 0) {
                        const core::position2d<int> at(
                            text.UpperLeftCorner.X + ItemsIconWidth / 2,
                            row.UpperLeftCorner.Y + row.getHeight() / 2);
                        if (selected)
                            IconBank->draw2DSprite(u32(item.Icon), at, &client,
                                                   colour(EGUI_LBC_ICON_HIGHLIGHT), SelectTime,
                                                   now, false, true);
                        else
                            IconBank->draw2DSprite(u32(item.Icon), at, &client,
                                                   colour(EGUI_LBC_ICON), 0, 0, false, true);
                    }
                    text.UpperLeftCorner.X += ItemsIconWidth + 3;
                    Font->draw(item.Text.c_str(), text,
                               colour(selected ? EGUI_LBC_TEXT_HIGHLIGHT : EGUI_LBC_TEXT), false,
                               true, &client);
                }
            }
            row += core::position2d<int>(0, ItemHeight);
        }
    }
    IGUIElement::draw();
}

bool CGUIListBox::getSerializationLabels(EGUI_LISTBOX_COLOR colorType, const char*& useLabel,
                                         const char*& colorLabel)
{
    // Both tables are indexed by colour type, so their order must follow the enum. Changing a name
    // breaks the reading of data saved under the old one.
    static const char* const Use[] = {"UseColText", "UseColTextHl", "UseColIcon", "UseColIconHl"};
    static const char* const Col[] = {"ColText", "ColTextHl", "ColIcon", "ColIconHl"};
    if (u32(colorType) >= EGUI_LBC_COUNT)
        return false;
    useLabel = Use[colorType];
    colorLabel = Col[colorType];
    return true;
}

void CGUIListBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addBool("DrawBack", DrawBack, false);
    out->addBool("MoveOverSelect", MoveOverSelect, false);
    out->addBool("AutoScroll", AutoScroll, false);
    out->addInt("ItemCount", s32(Items.size()), false);
    for (u32 i = 0; i < Items.size(); ++i) {
        out->addString(indexedName("text", i).c_str(), Items[i].Text.c_str(), false);
        for (s32 k = 0; k < EGUI_LBC_COUNT; ++k) {
            const char* use = nullptr;
            const char* col = nullptr;
            getSerializationLabels(EGUI_LISTBOX_COLOR(k), use, col);
            out->addBool(indexedName(use, i).c_str(), Items[i].UseColor[k], false);
            // The colour is written only when its flag is set, and the reader looks for it under
            // the same condition.
            if (Items[i].UseColor[k])
                out->addColor(indexedName(col, i).c_str(), Items[i].Color[k], false);
        }
    }
}

void CGUIListBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options)
{
    // Rows are appended below, so the old ones have to go first.
    clear();
    DrawBack = in->getBool("DrawBack");
    MoveOverSelect = in->getBool("MoveOverSelect");
    AutoScroll = in->getBool("AutoScroll");
    IGUIElement::deserializeAttributes(in, options);
    // The stored count passes through boundedCount before it controls the loop.
    const u32 count = boundedCount(in, in->getInt("ItemCount"));
    for (u32 i = 0; i < count; ++i) {
        const u32 index = addItem(in->getStringW(indexedNameToRead(in, "text", i).c_str()).c_str());
        for (s32 k = 0; k < EGUI_LBC_COUNT; ++k) {
            const char* use = nullptr;
            const char* col = nullptr;
            getSerializationLabels(EGUI_LISTBOX_COLOR(k), use, col);
            Items[index].UseColor[k] = in->getBool(indexedNameToRead(in, use, i).c_str());
            if (Items[index].UseColor[k])
                Items[index].Color[k] = in->getColor(indexedNameToRead(in, col, i).c_str());
        }
    }
}

} // namespace gui
} // namespace vantry
