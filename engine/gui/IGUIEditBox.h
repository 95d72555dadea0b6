// IGUIEditBox: an editable text.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIEditBox : public IGUIElement
{
public:
    IGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_EDIT_BOX, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
