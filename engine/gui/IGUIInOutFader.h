// IGUIInOutFader: a rectangle fading the screen in or out.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIInOutFader : public IGUIElement
{
public:
    IGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_IN_OUT_FADER, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
