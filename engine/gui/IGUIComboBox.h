// IGUIComboBox: a one-line box showing the selected entry of a list, with a drop-down list
// opened by its button, a click or return/space; user changes raise combo-box-changed.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIComboBox : public IGUIElement
{
public:
    IGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                 const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_COMBO_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 getItemCount() const = 0;
    virtual const wchar_t* getItem(u32 idx) const = 0;
    virtual u32 addItem(const wchar_t* text) = 0;
    virtual void removeItem(u32 idx) = 0;
    virtual void clear() = 0;
    virtual s32 getSelected() const = 0;
    // An index outside -1 .. count - 1 is ignored; raises no event.
    virtual void setSelected(s32 idx) = 0;
    virtual void setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical) = 0;
};

} // namespace gui
} // namespace vantry
