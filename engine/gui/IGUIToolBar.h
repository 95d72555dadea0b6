// IGUIToolBar: a bar of buttons.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIToolBar : public IGUIElement
{
public:
    IGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_TOOL_BAR, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
