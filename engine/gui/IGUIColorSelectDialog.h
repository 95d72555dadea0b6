// IGUIColorSelectDialog: a dialog choosing a colour.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIColorSelectDialog : public IGUIElement
{
public:
    IGUIColorSelectDialog(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_COLOR_SELECT_DIALOG, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
