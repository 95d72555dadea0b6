/*
 * Keeps a vector of strings with one selected index and shows the selected entry in a static text
 * beside a button. Input arrives in onEvent: a click or a confirming key toggles the drop-down
 * through openCloseMenu, a choice in the open list comes back as a list box event, and the wheel
 * and cursor keys move the selection directly. Changes of the index go through setSelected, which
 * keeps index and shown text together but sends nothing; the event handlers report to the parent
 * afterwards. The ListBox pointer doubles as the open or closed state.
 */
#include "engine/gui/CGUIComboBox.h"

#include "engine/core/SEvent.h"
#include "engine/gui/CGUIListBox.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIComboBox::CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                           const core::rect<int>& rectangle)
    : IGUIComboBox(environment, parent, id, rectangle)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    // Without a skin the button is 15 wide. For a box of 100 by 20 that puts the button at (83, 2)
    // to (98, 18), two pixels in from the border.
    const s32 b = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : 15;
    const s32 W = rectangle.getWidth();
    const s32 H = rectangle.getHeight();
    if (Environment) {
        ListButton = Environment->addButton(core::rect<int>(W - 2 - b, 2, W - 2, H - 2), this,
                                            -1, L"", nullptr);
        if (skin && skin->getSpriteBank()) {
            ListButton->setSpriteBank(skin->getSpriteBank());
            const s32 icon = s32(skin->getIcon(EGDI_CURSOR_DOWN));
            ListButton->setSprite(EGBS_BUTTON_UP, icon, skin->getColor(EGDC_WINDOW_SYMBOL));
            ListButton->setSprite(EGBS_BUTTON_DOWN, icon, skin->getColor(EGDC_WINDOW_SYMBOL));
        }
        // Both vertical edges follow the right side of the box, so the button keeps its width when
        // the box is resized, while its height stretches.
        ListButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                 EGUIA_LOWERRIGHT);
        ListButton->setSubElement(true);
        ListButton->setTabStop(false);
        // The text ends where the button begins, measured from the button as it was really placed.
        // Both children exist only with an environment, which is why other methods test
        // SelectedText and ListButton for null.
        const s32 w = ListButton->getAbsolutePosition().getWidth();
        SelectedText = Environment->addStaticText(L"", core::rect<int>(2, 2, W - 2 - w, H - 2),
                                                  false, false, this, -1, false);
        SelectedText->setSubElement(true);
        SelectedText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                   EGUIA_LOWERRIGHT);
        SelectedText->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER);
        SelectedText->enableOverrideColor(true);
    }
    setTabStop(true);
    setTabOrder(-1);
    // The drop-down is a child that lies below the box's own rectangle, so clipping to that
    // rectangle would hide it.
    setNotClipped(true);
}

// Returns null for an index out of range. The pointer leads into Items and holds only until the
// entries change.
const wchar_t* CGUIComboBox::getItem(u32 idx) const
{
    return idx < Items.size() ? Items[idx].c_str() : nullptr;
}

// Null text is stored as an empty entry. While nothing is selected, adding an entry selects entry
// 0, which is the new one only if the list was empty. No event is sent.
u32 CGUIComboBox::addItem(const wchar_t* text)
{
    Items.push_back(text ? text : L"");
    if (Selected == -1)
        setSelected(0);
    return u32(Items.size() - 1);
}

void CGUIComboBox::removeItem(u32 idx)
{
    if (idx >= Items.size())
        return;
    // The selection is cleared before the erase, so the index does not slide onto the entry that
    // follows the removed one.
    if (s32(idx) == Selected)
        setSelected(-1);
    Items.erase(Items.begin() + std::ptrdiff_t(idx));
    // An entry before the selected one: the same entry stays selected, as in the list box.
    if (Selected > s32(idx))
        setSelected(Selected - 1);
}

// The order does not matter to setSelected, since -1 is accepted even when there are no entries.
void CGUIComboBox::clear()
{
    Items.clear();
    setSelected(-1);
}

// Accepts -1 for no selection and any index of an existing entry; other values leave the selection
// as it was. It sends no event, so callers that act for the user must report the change
// themselves.
void CGUIComboBox::setSelected(s32 idx)
{
    if (idx < -1 || idx >= s32(Items.size()))
        return;
    Selected = idx;
    if (SelectedText)
        SelectedText->setText(idx == -1 ? L"" : Items[std::size_t(idx)].c_str());
}

void CGUIComboBox::setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical)
{
    HAlign = horizontal;
    VAlign = vertical;
    if (SelectedText)
        SelectedText->setTextAlignment(horizontal, vertical);
}

void CGUIComboBox::sendSelectionChangedEvent()
{
    if (!Parent)
        return;
    sendGUIEvent(EGUI_EVENT_COMBO_BOX_CHANGED);
}

// Walks up the parent chain. An element counts as inside itself, and a null element is inside
// nothing.
bool CGUIComboBox::isInside(const IGUIElement* element, const IGUIElement* ancestor)
{
    for (const IGUIElement* e = element; e; e = e->getParent())
        if (e == ancestor)
            return true;
    return false;
}

// Toggles the drop-down: removes the list box if there is one, otherwise builds it from the
// current entries and gives it the focus.
void CGUIComboBox::openCloseMenu()
{
    if (ListBox) {
        // Focus moves to the box first, which the focus lost case of onEvent does not treat as a
        // reason to close. The pointer is cleared before the removal, so an event raised during it
        // finds the menu already closed.
        if (Environment)
            Environment->setFocus(this);
        IGUIListBox* list = ListBox;
        ListBox = nullptr;
        list->remove();
        return;
    }
    // Brought to the front so that the drop-down is not covered by sibling elements.
    if (Parent)
        Parent->bringToFront(this);
    // The height is that of one to five rows; an empty box still opens with one. With a font 12
    // high, three entries give (12 + 4) * 3 = 48 pixels and eight entries give 80.
    s32 n = s32(Items.size());
    if (n > 5)
        n = 5;
    if (n == 0)
        n = 1;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* font = skin ? skin->getFont() : nullptr;
    const s32 h = font ? (font->getDimension(L"A").Height + 4) * n : n;
    const s32 W = AbsoluteRect.getWidth();
    const s32 H = AbsoluteRect.getHeight();
    CGUIListBox* list =
        new CGUIListBox(Environment, this, -1, core::rect<int>(0, H, W, H + h), false, true, true);
    list->setSubElement(true);
    // The reference from new is given up here; the parent keeps the list alive until remove is
    // called on it.
    list->drop();
    ListBox = list;
    for (const core::stringw& item : Items)
        ListBox->addItem(item.c_str());
    // Set after the entries are added, because the index refers to them.
    ListBox->setSelected(Selected);
    if (Environment)
        Environment->setFocus(ListBox);
}

// Second half of a wheel or key step, where old is the index before it. Up from entry 0 selects
// -1, which is brought back to 0 here, so nothing is reported. Down from the last entry was
// already refused by setSelected. With no entries the index stays -1.
void CGUIComboBox::clampAndReport(s32 old)
{
    if (Selected < 0)
        setSelected(0);
    if (Selected >= s32(Items.size()))
        setSelected(s32(Items.size()) - 1);
    if (Selected != old)
        sendSelectionChangedEvent();
}

bool CGUIComboBox::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    switch (event.EventType) {
    case EET_GUI_EVENT: {
        const IGUIElement* caller = event.GUIEvent.Caller;
        const IGUIElement* other = event.GUIEvent.Element;
        switch (event.GUIEvent.EventType) {
        case EGUI_EVENT_FOCUS_LOST:
            // The menu closes when the focus leaves the list for something outside this widget.
            // The button is excepted because its click toggles the menu: closing here first would
            // make that click open it again.
            if (ListBox &&
                ((Environment && Environment->hasFocus(ListBox)) || isInside(caller, ListBox)) &&
                other != this && other != ListButton && !isInside(other, ListBox))
                openCloseMenu();
            break;
        case EGUI_EVENT_BUTTON_CLICKED:
            if (caller == ListButton) {
                openCloseMenu();
                return true;
            }
            break;
        case EGUI_EVENT_LISTBOX_CHANGED:
        // Picking the entry that is already selected closes the menu and reports to the parent as
        // well.
        case EGUI_EVENT_LISTBOX_SELECTED_AGAIN:
            if (ListBox && caller == ListBox) {
                // The list box goes while its own handler runs: it stays alive until then.
                IGUIListBox* list = ListBox;
                list->grab();
                setSelected(list->getSelected());
                if (Selected < 0 || Selected >= s32(Items.size()))
                    setSelected(-1);
                // Closed before the report, so the parent's handler sees the new selection and no
                // open list.
                openCloseMenu();
                sendSelectionChangedEvent();
                list->drop();
            }
            return true;
        default:
            break;
        }
        break;
    }
    case EET_MOUSE_INPUT_EVENT: {
        const core::position2d<int> p(event.MouseInput.X, event.MouseInput.Y);
        switch (event.MouseInput.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            // A press is claimed in either case; the open list merely gets to see it first.
            if (ListBox && ListBox->isPointInside(p))
                return ListBox->onEvent(event) || true;
            return true;
        case EMIE_LMOUSE_LEFT_UP:
            if (ListBox && ListBox->getAbsolutePosition().isPointInside(p)) {
                IGUIListBox* list = ListBox;
                // The list may report a choice from within this call, which leads to openCloseMenu
                // and its removal, so a reference is held across it.
                list->grab();
                const bool taken = list->onEvent(event);
                list->drop();
                if (taken)
                    return true;
            }
            // A release that the open list did not take toggles the menu.
            openCloseMenu();
            return true;
        case EMIE_MOUSE_WHEEL: {
            const s32 old = Selected;
            // A negative wheel value moves towards the end of the list. The event is then handed
            // on to the base class, unlike the cursor keys, which are consumed.
            setSelected(event.MouseInput.Wheel < 0 ? Selected + 1 : Selected - 1);
            clampAndReport(old);
            break;
        }
        default:
            break;
        }
        break;
    }
    case EET_KEY_INPUT_EVENT: {
        const u32 key = event.KeyInput.Key;
        if (key == GUIKEY_ESCAPE && event.KeyInput.PressedDown && ListBox) {
            openCloseMenu();
            return true;
        }
        // The toggle happens on release, while the press is consumed too so that it reaches no
        // other element.
        if (key == GUIKEY_RETURN || key == GUIKEY_SPACE) {
            if (!event.KeyInput.PressedDown)
                openCloseMenu();
            if (ListButton)
                ListButton->setPressed(ListBox == nullptr);
            return true;
        }
        if (!event.KeyInput.PressedDown)
            break;
        const s32 old = Selected;
        switch (key) {
        case GUIKEY_UP: setSelected(Selected - 1); break;
        case GUIKEY_DOWN: setSelected(Selected + 1); break;
        // The page keys jump to the first and last entry just like Home and End. With no entries
        // the last index comes out as -1, which setSelected accepts.
        case GUIKEY_HOME:
        case GUIKEY_PRIOR: setSelected(0); break;
        case GUIKEY_END:
        case GUIKEY_NEXT: setSelected(s32(Items.size()) - 1); break;
        default:
            return IGUIElement::onEvent(event);
        }
        clampAndReport(old);
        return true;
    }
    default:
        break;
    }
    return IGUIElement::onEvent(event);
}

void CGUIComboBox::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (skin) {
        IGUIElement* focus = Environment->getFocus();
        // The colours are changed only when the focused element differs from the one of the last
        // frame. Focus in the open list or on the button counts as focus of the box.
        if (focus != LastFocus) {
            HasFocus = isInside(focus, this);
            LastFocus = focus;
            if (SelectedText) {
                SelectedText->setBackgroundColor(skin->getColor(EGDC_HIGH_LIGHT));
                SelectedText->setDrawBackground(HasFocus);
                SelectedText->setOverrideColor(
                    skin->getColor(HasFocus ? EGDC_HIGH_LIGHT_TEXT : EGDC_BUTTON_TEXT));
            }
        }
        skin->draw3DSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, true, AbsoluteRect,
                               &AbsoluteClippingRect);
    }
    IGUIElement::draw();
}

// The name of entry i: "Item", the index as one byte, "Text". The byte of entry 0 is the
// name's terminating zero, so entry 0 is plain "Item" in GUI files; entries from 256 on get a
// distinct decimal index (see indexedName).
core::stringc CGUIComboBox::itemName(u32 i)
{
    return i == 0 ? core::stringc("Item") : indexedName("Item", i) + "Text";
}

// The names and the count written here are the ones deserializeAttributes looks up, so the two
// must change together.
void CGUIComboBox::serializeAttributes(io::IAttributes* out,
                                       io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addEnum("HTextAlign", HAlign, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", VAlign, GUIAlignmentNames, false);
    out->addInt("Selected", Selected, false);
    out->addInt("ItemCount", s32(Items.size()), false);
    for (u32 i = 0; i < Items.size(); ++i)
        out->addString(itemName(i).c_str(), Items[i].c_str(), false);
}

void CGUIComboBox::deserializeAttributes(io::IAttributes* in,
                                         io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    setTextAlignment(EGUI_ALIGNMENT(in->getEnum("HTextAlign", GUIAlignmentNames)),
                     EGUI_ALIGNMENT(in->getEnum("VTextAlign", GUIAlignmentNames)));
    // Old entries go first, since addItem appends.
    clear();
    const u32 count = boundedCount(in, in->getInt("ItemCount"));
    for (u32 i = 0; i < count; ++i) {
        core::stringc name = itemName(i);
        // If the entry's own name is absent, the name of its index modulo 256 is tried: entry 300
        // then reads the text of entry 44.
        if (!in->existsAttribute(name.c_str()))
            name = itemName(i % 256);
        // Sets written before entry 0 took its plain name carry it as "ItemText".
        if (i == 0 && !in->existsAttribute(name.c_str()) && in->existsAttribute("ItemText"))
            name = "ItemText";
        addItem(in->getStringW(name.c_str()).c_str());
    }
    // Comes last because an index is refused until its entry exists. A stored index out of range
    // leaves entry 0 selected, as addItem chose it.
    setSelected(in->getInt("Selected"));
}

} // namespace gui
} // namespace vantry
