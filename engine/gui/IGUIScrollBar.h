// IGUIScrollBar: a scroll bar.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIScrollBar : public IGUIElement
{
public:
    IGUIScrollBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_SCROLL_BAR, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
