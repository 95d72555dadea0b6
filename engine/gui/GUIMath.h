// Integer rules of the GUI's geometry. Float to integer conversions truncate toward zero, with
// values past the int range clamped and NaN giving 0, so that geometry from odd sizes or file
// values stays defined. Pixel coordinates and sizes that come from GUI files or callers
// (element rectangles, tab heights, column widths, paddings) are kept within
// +-MAX_GUI_EXTENT: far past any screen, and small enough that the sums the widgets form of a
// few of them stay inside int. Sums over many entries (rows, columns, tabs) are formed in 64
// bits and kept at or below MAX_GUI_TOTAL, so that a total minus a coordinate still fits.
#pragma once

#include "engine/core/rect.h"
#include "engine/core/vantryMath.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace gui {

constexpr s32 MAX_GUI_EXTENT = 32767;
constexpr s32 MAX_GUI_TOTAL = 0x3FFFFFFF;

inline s32 truncToInt(f32 v)
{
    return core::truncateToS32(f64(v));
}

// A 64-bit value brought into the int range.
inline s32 saturateToInt(s64 v)
{
    if (v > 2147483647)
        return 2147483647;
    if (v < -2147483647 - 1)
        return -2147483647 - 1;
    return s32(v);
}

// A coordinate within +-MAX_GUI_EXTENT.
inline s32 boundedExtent(s64 v)
{
    return v > MAX_GUI_EXTENT ? MAX_GUI_EXTENT : v < -MAX_GUI_EXTENT ? -MAX_GUI_EXTENT : s32(v);
}

// A size within 0..MAX_GUI_EXTENT.
inline s32 boundedSize(s64 v)
{
    return v < 0 ? 0 : boundedExtent(v);
}

// A sum over many entries within 0..MAX_GUI_TOTAL.
inline s32 boundedTotal(s64 v)
{
    return v < 0 ? 0 : v > MAX_GUI_TOTAL ? MAX_GUI_TOTAL : s32(v);
}

inline core::rect<int> boundedRect(const core::rect<int>& r)
{
    return core::rect<int>(boundedExtent(r.UpperLeftCorner.X), boundedExtent(r.UpperLeftCorner.Y),
                           boundedExtent(r.LowerRightCorner.X),
                           boundedExtent(r.LowerRightCorner.Y));
}

} // namespace gui
} // namespace vantry
