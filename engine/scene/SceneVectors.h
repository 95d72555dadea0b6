// Small vector helpers shared by the scene's nodes, animators and queries.
#pragma once

#include "engine/core/vector3d.h"

namespace vantry {
namespace scene {

// A copy of v at unit length; a vector of length 0 stays as it is.
inline core::vector3df normalised(core::vector3df v)
{
    v.normalize();
    return v;
}

} // namespace scene
} // namespace vantry
