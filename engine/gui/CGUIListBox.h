// CGUIListBox: the list box widget; also the combo box's drop-down list.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUIListBox.h"

#include <vector>

namespace vantry {
namespace gui {

class IGUIFont;
class IGUIScrollBar;

class CGUIListBox : public IGUIListBox
{
public:
    CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<int>& rectangle, bool clip = true, bool drawBack = false,
                bool moveOverSelect = false);
    ~CGUIListBox() override;

    // The size is narrowed to u32, the type every index parameter here uses, so valid indices run
    // from 0 to this value minus 1, and an empty list has none.
    u32 getItemCount() const override { return u32(Items.size()); }
    const wchar_t* getListItem(u32 id) const override;
    u32 addItem(const wchar_t* text) override { return addItem(text, -1); }
    u32 addItem(const wchar_t* text, s32 icon) override;
    void removeItem(u32 index) override;
    s32 getIcon(u32 index) const override;
    void setSpriteBank(IGUISpriteBank* bank) override;
    void clear() override;
    // Callers must test for a negative value before passing the result to a method that takes a
    // u32 index: -1 converted to u32 becomes 4294967295.
    s32 getSelected() const override { return Selected; }
    void setSelected(s32 index) override;
    // Only stores the flag; the call itself moves neither the scroll bar nor the selection.
    void setAutoScrollEnabled(bool scroll) override { AutoScroll = scroll; }
    bool isAutoScrollEnabled() const override { return AutoScroll; }
    void setItemOverrideColor(u32 index, video::SColor color) override;
    void setItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType,
                              video::SColor color) override;
    void clearItemOverrideColor(u32 index) override;
    void clearItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) override;
    bool hasItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const override;
    video::SColor getItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const override;
    video::SColor getItemDefaultColor(EGUI_LISTBOX_COLOR colorType) const override;
    void setItem(u32 index, const wchar_t* text, s32 icon) override;
    s32 insertItem(u32 index, const wchar_t* text, s32 icon) override;
    void swapItems(u32 index1, u32 index2) override;

    bool onEvent(const SEvent& event) override;
    void updateAbsolutePosition() override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    s32 getItemHeight() const { return ItemHeight; }
    // Returns the bare pointer without taking a reference, and it is null for as long as the
    // member has not been set.
    IGUIScrollBar* getScrollBar() const { return ScrollBar; }

private:
    // One row, held by value in Items. UseColor and Color are parallel arrays indexed by
    // EGUI_LISTBOX_COLOR: the flag tells whether the colour in the same slot overrides the default
    // one.
    struct ListItem
    {
        core::stringw Text;
        s32 Icon = -1;
        // The four initialisers need EGUI_LBC_COUNT to be at least 4; with a larger count the
        // remaining flags would start false as well.
        bool UseColor[EGUI_LBC_COUNT] = {false, false, false, false};
        video::SColor Color[EGUI_LBC_COUNT];
    };

    void recalculateItemHeight();
    void recalculateItemWidth(s32 icon);
    void recalculateScrollPos();
    void selectNew(s32 ypos, bool onlyHover);
    void typeAhead(wchar_t c);
    void sendEvent(EGUI_EVENT_TYPE kind);
    s32 clampSelection(s32 index) const;
    // Static, so it depends on no list box's state; the two labels come back through the pointer
    // references.
    static bool getSerializationLabels(EGUI_LISTBOX_COLOR colorType, const char*& useLabel,
                                       const char*& colorLabel);

    // Rows are known by position alone, so inserting or erasing one shifts the index of each row
    // after it. Growth of the vector also invalidates pointers and references to a ListItem.
    std::vector<ListItem> Items;
    // An index into Items, or -1 for no selection, which is the starting state. Being a position
    // and not a pointer, it has to be adjusted when rows before it come or go.
    s32 Selected = -1;
    s32 ItemHeight = 0;
    s32 TotalItemHeight = 0;
    s32 ItemsIconWidth = 0;
    IGUIFont* Font = nullptr;
    IGUISpriteBank* IconBank = nullptr;
    IGUIScrollBar* ScrollBar = nullptr;
    bool Selecting = false;
    bool DrawBack = false;
    bool MoveOverSelect = false;
    u32 SelectTime = 0;
    bool AutoScroll = true;
    core::stringw KeyBuffer;
    u32 LastKeyTime = 0;
};

} // namespace gui
} // namespace vantry
