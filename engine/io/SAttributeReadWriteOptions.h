// SAttributeReadWriteOptions: the options record handed beside an attribute set to the objects
// that write or read themselves. The attribute set never sees it.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace io {

struct SAttributeReadWriteOptions
{
    // Bit value 2: render passes also write their shader, global parameter tables write their
    // values only, nodes write their editor-only attributes.
    u32 Flags = 0;
};

} // namespace io
} // namespace vantry
