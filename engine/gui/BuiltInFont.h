// The built-in font: a 4-bit BMP image of glyph boxes marked by corner pixels, made at build
// time by tools/fontgen from the glyphs kept as text in tools/fontgen/glyphs.txt.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace gui {

extern const u8 BuiltInFontData[];
extern const u32 BuiltInFontDataSize;

} // namespace gui
} // namespace vantry
