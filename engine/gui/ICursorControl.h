// ICursorControl: the pointer position in window pixels and relative to the window (or to a
// reference rectangle). Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"

namespace vantry {
namespace gui {

class ICursorControl : public IReferenceCounted
{
public:
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setPosition(const core::position2d<float>& position) = 0;
    virtual void setPosition(float x, float y) = 0;
    virtual void setPosition(const core::position2d<int>& position) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual core::position2d<int> getPosition() = 0;
    virtual core::position2d<float> getRelativePosition() = 0;
    // Null switches the reference rectangle off.
    virtual void setReferenceRect(core::rect<int>* rect) = 0;
};

} // namespace gui
} // namespace vantry
