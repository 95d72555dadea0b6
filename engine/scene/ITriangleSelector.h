// ITriangleSelector: the counted source of triangles that collision queries read (a node and the
// collision-response animator hold one). The engine has no implementation of its own: the game
// and the tests supply selectors. Every operation writes at most capacity triangles into out
// and reports the number written; a transform, when given, is applied to each triangle.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/triangle3d.h"

namespace vantry {
namespace scene {

class ITriangleSelector : public IReferenceCounted
{
public:
    // The number of triangles the selector holds.
    virtual s32 getTriangleTotal() const = 0;
    // Every triangle.
    virtual void getTriangles(core::triangle3df* out, s32 capacity, s32& outCount,
                              const core::CMatrix4<f32>* transform) const = 0;
    // The triangles that may touch box (world space); more may be written than touch it.
    virtual void collectTrianglesNearBox(core::triangle3df* out, s32 capacity, s32& outCount,
                                         const core::aabbox3df& box,
                                         const core::CMatrix4<f32>* transform) const = 0;
};

} // namespace scene
} // namespace vantry
