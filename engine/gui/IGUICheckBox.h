// IGUICheckBox: a check box with a caption.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUICheckBox : public IGUIElement
{
public:
    IGUICheckBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_CHECK_BOX, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
