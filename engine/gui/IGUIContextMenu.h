// IGUIContextMenu: a menu of items with sub-menus.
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
};

} // namespace gui
} // namespace vantry
