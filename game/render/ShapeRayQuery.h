// The world-space ray query over the debug shapes (box, plane, cylinder): each shape hands its
// triangles in world space (CollectTriangles), and the ray is tested against them as it is,
// also in world space, so that a hit is right whatever the node's transformation. A triangle
// stops the ray only when the ray comes from the side its face is drawn toward: a face drawn
// from outside (face type 1) is hit from outside, one drawn from inside (type 2) from inside,
// type 3 from both. The shape's kind is chosen by its type code; other nodes are not hit. Used
// by the level's ray query. Main thread only.
#pragma once

#include "engine/core/line3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace scene {
class ISceneNode;
}
} // namespace vantry

// The nearest point where the segment crosses one of the node's triangles: true with the point
// (world space) and its distance from the segment's start; false when the node is no debug
// shape or the segment misses it.
bool RayHitsShape(const vantry::scene::ISceneNode* node, const vantry::core::line3d<vantry::f32>& ray,
                  vantry::core::vector3df& hit, vantry::f32& distance);

// The nearest debug shape the segment hits in the subtree of start (start included), visible
// nodes only; null when none. hit and distance as above.
vantry::scene::ISceneNode* FindShapeHitByRay(vantry::scene::ISceneNode* start,
                                             const vantry::core::line3d<vantry::f32>& ray,
                                             vantry::core::vector3df& hit, vantry::f32& distance);
