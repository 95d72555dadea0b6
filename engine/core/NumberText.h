// Numbers as text for display and for the attribute texts: "%d" and "%f" into engine strings.
// The scratch text comes from the process buffers, so main thread only.
#pragma once

#include "engine/core/SAllocator.h"

namespace vantry {
namespace core {

// "%d", e.g. "-2147483648".
stringc int2stringc(int value);
// "%d" as wide text.
stringw int2stringw(int value);
// "%f" of the value widened to double, as wide text, e.g. "0.500000". Every float fits (the
// largest gives 46 characters); an empty text only if formatting fails.
stringw float2stringw(float value);

} // namespace core
} // namespace vantry
