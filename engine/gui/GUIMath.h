// Float to integer conversions of the GUI: truncation toward zero, with values past the int
// range clamped and NaN giving 0, so that geometry from odd sizes or file values stays defined.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace gui {

inline s32 truncToInt(f32 v)
{
    if (v != v)
        return 0;
    if (v >= 2147483520.f)
        return 2147483647;
    if (v <= -2147483520.f)
        return -2147483647 - 1;
    return s32(v);
}

} // namespace gui
} // namespace vantry
