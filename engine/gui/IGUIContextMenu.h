// IGUIContextMenu: a pop-up list of items (text, command id, enabled and checked flags, or a
// separator), each of which may open a sub-menu. Releasing the left button over a choosable
// item raises MENU_ITEM_SELECTED; the receiver reads getSelectedItem and getItemCommandId.
// Indices at or past the item count touch nothing.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIContextMenu : public IGUIElement
{
public:
    IGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_CONTEXT_MENU, environment, parent, id, rectangle)
    {
    }

    virtual u32 getItemCount() const = 0;
    // A null text makes a separator.
    virtual u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true,
                        bool hasSubMenu = false, bool checked = false) = 0;
    virtual void addSeparator() = 0;
    virtual const wchar_t* getItemText(u32 idx) const = 0;
    // A null text counts as empty.
    virtual void setItemText(u32 idx, const wchar_t* text) = 0;
    virtual bool isItemEnabled(u32 idx) const = 0;
    virtual void setItemEnabled(u32 idx, bool enabled) = 0;
    virtual void setItemChecked(u32 idx, bool checked) = 0;
    virtual bool isItemChecked(u32 idx) const = 0;
    virtual void removeItem(u32 idx) = 0;
    virtual void removeAllItems() = 0;
    virtual s32 getSelectedItem() const = 0;
    virtual s32 getItemCommandId(u32 idx) const = 0;
    virtual void setItemCommandId(u32 idx, s32 id) = 0;
    // No reference for the caller.
    virtual IGUIContextMenu* getSubMenu(u32 idx) const = 0;
};

} // namespace gui
} // namespace vantry
