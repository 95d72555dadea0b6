// IGUISpinBox: a number with up and down buttons.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUISpinBox : public IGUIElement
{
public:
    IGUISpinBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_SPIN_BOX, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
