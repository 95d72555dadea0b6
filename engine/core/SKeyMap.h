// SKeyMap: one key binding of a camera control: an action (0 forward, 1 backward, 2 strafe
// left, 3 strafe right, 4 jump) and the engine key code that triggers it.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {

struct SKeyMap
{
    s32 Action = 0;
    u32 KeyCode = 0;
};

} // namespace vantry
