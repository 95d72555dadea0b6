// IGUISpinBox: a number in an edit box with up and down buttons that add or subtract a step;
// the value is the edit box's text, kept within a range. Raises SPINBOX_CHANGED.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIEditBox;

class IGUISpinBox : public IGUIElement
{
public:
    IGUISpinBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_SPIN_BOX, environment, parent, id, rectangle)
    {
    }

    virtual IGUIEditBox* getEditBox() const = 0;
    virtual void setValue(f32 value) = 0;
    // The edit box's text read as a number (0 when it is not one).
    virtual f32 getValue() const = 0;
    // A minimum above the maximum is taken as both.
    virtual void setRange(f32 min, f32 max) = 0;
    virtual f32 getMin() const = 0;
    virtual f32 getMax() const = 0;
    virtual void setStepSize(f32 step = 1.f) = 0;
    // -1: the format's default precision; clamped to -1..40.
    virtual void setDecimalPlaces(s32 places) = 0;
    virtual f32 getStepSize() const = 0;
};

} // namespace gui
} // namespace vantry
