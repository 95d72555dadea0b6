// IGUIButton: a push button or toggle button with text, images and sprites.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIButton : public IGUIElement
{
public:
    IGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_BUTTON, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
