// IGUIListBox: a scrolling list of one-line texts with optional icons and per-item colours;
// one item at most is selected by mouse, keys or typing its beginning. Changes raise
// list-box-changed and selected-again events at the parent.
#pragma once

#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace gui {

class IGUISpriteBank;

enum EGUI_LISTBOX_COLOR : s32
{
    EGUI_LBC_TEXT = 0,
    EGUI_LBC_TEXT_HIGHLIGHT,
    EGUI_LBC_ICON,
    EGUI_LBC_ICON_HIGHLIGHT,
    EGUI_LBC_COUNT
};

class IGUIListBox : public IGUIElement
{
public:
    IGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_LIST_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 getItemCount() const = 0;
    virtual const wchar_t* getListItem(u32 id) const = 0;
    virtual u32 addItem(const wchar_t* text) = 0;
    virtual u32 addItem(const wchar_t* text, s32 icon) = 0;
    virtual void removeItem(u32 index) = 0;
    virtual s32 getIcon(u32 index) const = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual void clear() = 0;
    virtual s32 getSelected() const = 0;
    virtual void setSelected(s32 index) = 0;
    virtual void setAutoScrollEnabled(bool scroll) = 0;
    virtual bool isAutoScrollEnabled() const = 0;
    virtual void setItemOverrideColor(u32 index, video::SColor color) = 0;
    virtual void setItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType,
                                      video::SColor color) = 0;
    virtual void clearItemOverrideColor(u32 index) = 0;
    virtual void clearItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) = 0;
    virtual bool hasItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const = 0;
    // (0, 0, 0, 0) for an index or kind out of range.
    virtual video::SColor getItemOverrideColor(u32 index, EGUI_LISTBOX_COLOR colorType) const = 0;
    // (0, 0, 0, 0) for a kind out of range or without a skin.
    virtual video::SColor getItemDefaultColor(EGUI_LISTBOX_COLOR colorType) const = 0;
    virtual void setItem(u32 index, const wchar_t* text, s32 icon) = 0;
    // An index past the end appends; returns the item's index.
    virtual s32 insertItem(u32 index, const wchar_t* text, s32 icon) = 0;
    virtual void swapItems(u32 index1, u32 index2) = 0;
};

} // namespace gui
} // namespace vantry
