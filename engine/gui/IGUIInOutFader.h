// IGUIInOutFader: covers its rectangle with a colour fading in (opaque to transparent) or out
// over a time. Takes no input.
#pragma once

#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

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

    virtual video::SColor getColor() const = 0;
    virtual void setColor(video::SColor color) = 0;
    virtual void setColor(video::SColor source, video::SColor dest) = 0;
    virtual void fadeIn(u32 time) = 0;
    virtual void fadeOut(u32 time) = 0;
    virtual bool isReady() const = 0;
};

} // namespace gui
} // namespace vantry
