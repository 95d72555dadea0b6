#include "game/render/ShapeRayQuery.h"

#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "game/render/CBoxSceneNode.h"
#include "game/render/CCylinderSceneNode.h"
#include "game/render/CPlaneSceneNode.h"
#include "game/render/GameNodeTypes.h"

#include <vector>

using namespace vantry;

namespace {

bool collect(const scene::ISceneNode* node, std::vector<core::triangle3d<f32>>& out)
{
    const u32 type = u32(node->getType());
    if (type == gamenode::BOX_SHAPE)
        static_cast<const CBoxSceneNode*>(node)->CollectTriangles(out);
    else if (type == gamenode::PLANE_SHAPE)
        static_cast<const CPlaneSceneNode*>(node)->CollectTriangles(out);
    else if (type == gamenode::CYLINDER_SHAPE)
        static_cast<const CCylinderSceneNode*>(node)->CollectTriangles(out);
    else
        return false;
    return true;
}

} // namespace

bool RayHitsShape(const scene::ISceneNode* node, const core::line3d<f32>& ray, core::vector3df& hit,
                  f32& distance)
{
    std::vector<core::triangle3d<f32>> triangles;
    if (!node || !collect(node, triangles))
        return false;
    const core::vector3df direction = ray.end - ray.start;
    bool found = false;
    for (const core::triangle3d<f32>& t : triangles) {
        // The corners come in the reverse of the drawing order, so their normal is the
        // opposite of the drawn face's: a face counts only for a ray that comes from the side
        // it is drawn toward (the face type chooses the sides of a shape that stop rays).
        if (t.getNormal().dotProduct(direction) <= 0)
            continue;
        core::vector3df p;
        if (!t.getIntersectionWithLimitedLine(ray, p))
            continue;
        const f32 d = p.getDistanceFrom(ray.start);
        if (!found || d < distance) {
            hit = p;
            distance = d;
            found = true;
        }
    }
    return found;
}

scene::ISceneNode* FindShapeHitByRay(scene::ISceneNode* start, const core::line3d<f32>& ray,
                                     core::vector3df& hit, f32& distance)
{
    // An explicit stack: the walk's depth does not depend on the tree's.
    scene::ISceneNode* best = nullptr;
    std::vector<scene::ISceneNode*> pending;
    if (start)
        pending.push_back(start);
    while (!pending.empty()) {
        scene::ISceneNode* node = pending.back();
        pending.pop_back();
        if (!node->isVisible())
            continue;
        core::vector3df p;
        f32 d = 0;
        if (RayHitsShape(node, ray, p, d) && (!best || d < distance)) {
            best = node;
            hit = p;
            distance = d;
        }
        for (scene::ISceneNode& child : node->getChildren())
            pending.push_back(&child);
    }
    return best;
}
