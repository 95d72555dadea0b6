// The number texts of attributes: integers as "%d", floats in the general notation of six
// significant digits ("0.5", "100", "1.5e+07", "-0"), and the float-to-integer conversion
// (truncation toward zero, saturating, NaN gives 0).
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace io {
namespace attributeText {

core::stringc intText(s32 value);
core::stringw intTextW(s32 value);
core::stringc floatText(f32 value);
s32 asInt(f32 value);
// Copies text and a terminator into target, cut to targetSize characters in all; a target size
// of 0 writes nothing.
void copyBounded(const core::stringc& text, char* target, u32 targetSize);

} // namespace attributeText
} // namespace io
} // namespace vantry
