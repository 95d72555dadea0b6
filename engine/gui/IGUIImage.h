// IGUIImage: a texture in a rectangle.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIImage : public IGUIElement
{
public:
    IGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_IMAGE, environment, parent, id, rectangle)
    {
    }
};

} // namespace gui
} // namespace vantry
