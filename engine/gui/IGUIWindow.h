// IGUIWindow: a movable window with a title bar.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIWindow : public IGUIElement
{
public:
    IGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_WINDOW, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
