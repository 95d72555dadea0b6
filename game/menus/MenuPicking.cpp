// Picking in the 3D menu scene: the ray through a touched screen point, and the test that
// tells whether it hits a node (the screens' quads, model meshes) or one of its descendants.
#include "game/menus/MenuManager.h"

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/menus/GlyphSceneNode.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

using vantry::core::line3d;
using vantry::core::matrix4;
using vantry::core::vector3df;
using vantry::scene::ISceneNode;

line3d<float> CMenuManager::GetRayFromScreenCoordinates(int x, int y,
                                                        vantry::scene::ICameraSceneNode* camera)
{
    line3d<float> ray(0, 0, 0, 0, 0, 0);
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (!scene)
        return ray;
    if (!camera)
        camera = scene->getActiveCamera();
    if (!camera)
        return ray;
    const vantry::scene::SViewFrustum* frustum = camera->getViewFrustum();
    if (!frustum)
        return ray;
    const vector3df leftUp = frustum->getFarLeftUp();
    const vector3df across = frustum->getFarRightUp() - leftUp;
    const vector3df down = frustum->getFarLeftDown() - leftUp;

    int w = g_ScreenW, h = g_ScreenH;
    vantry::video::IVideoDriver* driver = scene->getVideoDriver();
    const int scale = int(GetDeviceScaleFactor()) > 0 ? int(GetDeviceScaleFactor()) : 1;
    if (driver && driver->getCurrentRenderTarget()) {
        const vantry::core::rect<int>& v = driver->getCurrentRenderTarget()->getViewport();
        // A target without a size yet (a driver that draws nowhere) leaves the screen's.
        if (v.LowerRightCorner.X > v.UpperLeftCorner.X && v.LowerRightCorner.Y > v.UpperLeftCorner.Y) {
            w = (v.LowerRightCorner.X - v.UpperLeftCorner.X) / scale;
            h = (v.LowerRightCorner.Y - v.UpperLeftCorner.Y) / scale;
        }
    }
    // An empty viewport would divide by zero: the ray then passes the corner.
    const float dx = w > 0 ? float(x) / float(w) : 0.0f;
    const float dy = h > 0 ? float(y) / float(h) : 0.0f;
    ray.end = leftUp + across * dx + down * dy;
    ray.start = frustum->CameraPosition;
    if (camera->isOrthogonal())
        ray.start = camera->getAbsolutePosition() + across * (dx - 0.5f) + down * (dy - 0.5f);
    return ray;
}

namespace {

// The ray in the node's own space; false when its transform cannot be inverted.
bool ToLocal(const ISceneNode* node, const line3d<float>& ray, line3d<float>& local)
{
    matrix4 inverse;
    if (!node->getAbsoluteTransformation().getInverse(inverse))
        return false;
    local = ray;
    inverse.transformVect(local.start);
    inverse.transformVect(local.end);
    return true;
}

// The glyph quad's two triangles, corners in reverse index order, each skipped when it faces
// away from the ray. The smallest squared world distance from the ray's start, or FLT_MAX.
float HitGlyph(const CGlyphSceneNode* node, const line3d<float>& ray, vector3df& world,
               vector3df& local)
{
    float best = FLT_MAX;
    line3d<float> inNode;
    const void* vertices = node->getVertexData();
    const void* indices = node->getIndexData();
    if (!vertices || !indices || !ToLocal(node, ray, inNode) ||
        !node->getBoundingBox().intersectsWithLine(inNode))
        return best;
    const vantry::u8* v = static_cast<const vantry::u8*>(vertices);
    vantry::u16 index[6];
    std::memcpy(index, indices, sizeof index);
    auto corner = [&](int i) {
        float p[3];
        std::memcpy(p, v + CGlyphSceneNode::VertexSize * (index[i] & 3u), sizeof p);
        return vector3df(p[0], p[1], p[2]);
    };
    const vector3df direction = inNode.end - inNode.start;
    for (int t = 0; t < 2; ++t) {
        const vantry::core::triangle3d<float> tri(corner(3 * t + 2), corner(3 * t + 1),
                                                  corner(3 * t));
        if (tri.getNormal().dotProduct(direction) > 0.0f)
            continue;
        vector3df hit;
        if (!tri.getIntersectionWithLimitedLine(inNode, hit))
            continue;
        vector3df hitWorld = hit;
        node->getAbsoluteTransformation().transformVect(hitWorld);
        const float d = hitWorld.getDistanceFromSQ(ray.start);
        if (d < best) {
            best = d;
            world = hitWorld;
            local = hit;
        }
    }
    return best;
}

// Model meshes: the node's bounding box as reported, measured by its nearest corner.
float HitMeshBox(const ISceneNode* node, const line3d<float>& ray)
{
    const vantry::core::aabbox3df& box = node->getTransformedBoundingBox();
    if (!box.intersectsWithLine(ray))
        return FLT_MAX;
    vector3df corners[8];
    box.getEdges(corners);
    float best = FLT_MAX;
    for (const vector3df& c : corners)
        best = std::min(best, c.getDistanceFromSQ(ray.start));
    return best;
}

bool IsModelMesh(const ISceneNode* node)
{
    const vantry::scene::E_SCENE_NODE_TYPE t = node->getType();
    return t == vantry::collada::ESNT_DAE_MESH || t == vantry::collada::ESNT_DAE_SKIN ||
           t == vantry::collada::ESNT_DAE_MODULAR_SKIN;
}

} // namespace

// The node's own hit, or FLT_MAX; hidden nodes other than the screens' quads (which stay
// hidden between their draws) are not tested.
static float HitNode(const ISceneNode* node, const line3d<float>& ray, vector3df& world,
                     vector3df& local)
{
    if (node->getType() == vantry::scene::E_SCENE_NODE_TYPE(CGlyphSceneNode::TYPE_CODE))
        return HitGlyph(static_cast<const CGlyphSceneNode*>(node), ray, world, local);
    return IsModelMesh(node) ? HitMeshBox(node, ray) : FLT_MAX;
}

bool CMenuManager::IsSceneNodeSelectedFromRay(const ISceneNode* node, const line3d<float>& ray,
                                              float& distance, vector3df* worldPoint,
                                              vector3df* localPoint)
{
    // Depth first, the node before its children, stopping at the first hit below the
    // distance; the walk keeps its own stack (model trees come from files).
    std::vector<const ISceneNode*> stack;
    if (node)
        stack.push_back(node);
    bool first = true;
    while (!stack.empty()) {
        const ISceneNode* n = stack.back();
        stack.pop_back();
        const bool glyph =
            n->getType() == vantry::scene::E_SCENE_NODE_TYPE(CGlyphSceneNode::TYPE_CODE);
        if (!glyph && !n->isVisible()) {
            first = false;
            continue; // neither tested nor searched
        }
        vector3df world(0, 0, 0), local(0, 0, 0);
        const float found = HitNode(n, ray, world, local);
        if (found < FLT_MAX && found < distance) {
            distance = found;
            // Only the node asked about writes its points.
            if (first && worldPoint)
                *worldPoint = world;
            if (first && localPoint)
                *localPoint = local;
            return true;
        }
        first = false;
        const ISceneNode::ChildList& children = n->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&*it);
    }
    return false;
}
