// Narrow (8-bit) and wide (32-bit) engine text, converted character by character. Nothing here
// decodes UTF-8: narrowing keeps the low 8 bits of each wide character, widening sign-extends
// each byte, so narrow text comes back unchanged after widening and narrowing. Embedded zeros
// of string objects are kept; a null text gives the empty string.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

stringc stringw2stringc(const stringw& text);
stringc stringw2stringc(const wchar_t* text);
// Text for the number readers of either character width: a wide text narrowed as
// stringw2stringc does, a narrow one taken as it is; null gives the empty string.
stringc string2stringc(const wchar_t* text);
stringc string2stringc(const char* text);

stringw stringc2stringw(const stringc& text);
stringw stringc2stringw(const char* text);

} // namespace core
} // namespace vantry
