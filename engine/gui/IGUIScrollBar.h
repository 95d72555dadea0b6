// IGUIScrollBar: a horizontal or vertical bar holding a position from 0 to a maximum, shown as
// a slider between two arrow buttons; every change raises a scroll-bar-changed event.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIScrollBar : public IGUIElement
{
public:
    IGUIScrollBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                  const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_SCROLL_BAR, environment, parent, id, rectangle)
    {
    }

    virtual s32 getMax() const = 0;
    // A maximum below 1 becomes 0 and disables the arrows.
    virtual void setMax(s32 max) = 0;
    virtual s32 getSmallStep() const = 0;
    virtual void setSmallStep(s32 step) = 0;
    virtual s32 getLargeStep() const = 0;
    virtual void setLargeStep(s32 step) = 0;
    virtual s32 getPos() const = 0;
    // Clamped to 0..maximum; raises no event.
    virtual void setPos(s32 pos) = 0;
};

} // namespace gui
} // namespace vantry
