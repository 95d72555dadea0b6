// ITriangleSelector: the counted source of triangles that collision queries read (a node and the
// collision-response animator hold one). The engine has no implementation of its own; the
// collision queries add the triangle operations they use.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace scene {

class ITriangleSelector : public IReferenceCounted
{
};

} // namespace scene
} // namespace vantry
