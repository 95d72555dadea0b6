// fast_atof_move: the engine's float reader for text from files (attributes, XML), one pass with
// no locale and no allocation. Its rules are deliberately narrow and other readers repeat them:
// an optional leading '-' (no '+', no blanks); integer digits summed in unsigned 32-bit
// arithmetic (they wrap); after a '.', fraction digits summed the same way and scaled by
// fast_atof_table; then an exponent as printf's %g writes it ('e' only, an optional '-' or '+',
// digits) after any digits of the number, so "1e2" reads 100 and "1e+07" 10000000; an 'e' with
// no digits before it is not read.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

// Entry 0 is 0; entry n (1..15) is the float nearest 10^-n, the scale of an n-digit fraction.
extern const float fast_atof_table[16];

// Reads one number at in into out; returns the first character not read (in when nothing
// was). Fraction digits past the fifteenth are read over but do not count.
const char* fast_atof_move(const char* in, float& out);

// The value alone.
float fast_atof(const char* in);

} // namespace core
} // namespace vantry
