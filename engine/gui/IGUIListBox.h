// IGUIListBox: a scrolling list of texts.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIListBox : public IGUIElement
{
public:
    IGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_LIST_BOX, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
