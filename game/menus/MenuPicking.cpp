// Picking in the 3D menu scene: the ray through a touched screen point, and the test that
// tells whether it hits a node (the screens' quads, model meshes) or one of its descendants.
#include "game/menus/MenuManager.h"

#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/menus/GlyphSceneNode.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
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

// What a node's own test found: a hit (the smallest squared world distance from the ray's
// start, FLT_MAX for none; with points when a triangle was hit, none for a box), or that its
// transformation cannot be inverted, which ends the test of the node and its descendants.
struct SNodeHit
{
    float distance = FLT_MAX;
    bool points = false;
    bool searchChildren = true;
};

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

// Keeps the hit of triangle tri with the segment inNode (the node's space) when it is nearer
// to the ray's start in world space than the best so far. Triangles facing away from the
// ray (their normal along its direction) are skipped.
void TestTriangle(const ISceneNode* node, const vantry::core::triangle3d<float>& tri,
                  const line3d<float>& inNode, const line3d<float>& ray, SNodeHit& best,
                  vector3df& world, vector3df& local)
{
    if (tri.getNormal().dotProduct(inNode.end - inNode.start) > 0.0f)
        return;
    vector3df hit;
    if (!tri.getIntersectionWithLimitedLine(inNode, hit))
        return;
    vector3df hitWorld = hit;
    node->getAbsoluteTransformation().transformVect(hitWorld);
    const float d = hitWorld.getDistanceFromSQ(ray.start);
    if (d < best.distance) {
        best.distance = d;
        best.points = true;
        world = hitWorld;
        local = hit;
    }
}

// The glyph quad's two triangles, corners in reverse index order.
SNodeHit HitGlyph(const CGlyphSceneNode* node, const line3d<float>& ray, vector3df& world,
                  vector3df& local)
{
    SNodeHit best;
    line3d<float> inNode;
    if (!ToLocal(node, ray, inNode)) {
        best.searchChildren = false;
        return best;
    }
    const void* vertices = node->getVertexData();
    const void* indices = node->getIndexData();
    if (!vertices || !indices || !node->getBoundingBox().intersectsWithLine(inNode))
        return best;
    const vantry::u8* v = static_cast<const vantry::u8*>(vertices);
    vantry::u16 index[6];
    std::memcpy(index, indices, sizeof index);
    auto corner = [&](int i) {
        float p[3];
        std::memcpy(p, v + CGlyphSceneNode::VertexSize * (index[i] & 3u), sizeof p);
        return vector3df(p[0], p[1], p[2]);
    };
    for (int t = 0; t < 2; ++t)
        TestTriangle(node,
                     vantry::core::triangle3d<float>(corner(3 * t + 2), corner(3 * t + 1),
                                                     corner(3 * t)),
                     inNode, ray, best, world, local);
    return best;
}

// A buffer's client copy mapped for reading while this lives; null when it has none.
class CReadMapping
{
public:
    explicit CReadMapping(const vantry::video::IBuffer* buffer) : m_buffer(buffer)
    {
        if (m_buffer)
            m_bytes = static_cast<const vantry::u8*>(m_buffer->map(vantry::video::EBRMA_CLIENT));
    }
    ~CReadMapping()
    {
        if (m_bytes)
            m_buffer->unmap();
    }
    CReadMapping(const CReadMapping&) = delete;
    CReadMapping& operator=(const CReadMapping&) = delete;

    const vantry::u8* bytes() const { return m_bytes; }
    vantry::u32 size() const { return m_buffer ? m_buffer->getSize() : 0; }

private:
    const vantry::video::IBuffer* m_buffer;
    const vantry::u8* m_bytes = nullptr;
};

// Every triangle of the buffer's triangle list (16-bit indices), in index order. Indices and
// vertices are read from the buffers' client copies within their sizes: a triangle with a
// corner outside them is skipped, and a list that runs past its index buffer stops there.
void HitMeshBuffer(const ISceneNode* node, const vantry::scene::CMeshBuffer& buffer,
                   const line3d<float>& inNode, const line3d<float>& ray, SNodeHit& best,
                   vector3df& world, vector3df& local)
{
    const vantry::video::CPrimitiveStream& primitives = buffer.Primitives;
    if (!buffer.VertexStreams || !primitives.IndexBuffer ||
        primitives.PrimitiveType != vantry::video::EPT_TRIANGLES ||
        primitives.IndexType != vantry::video::EIT_16BIT)
        return;
    const vantry::video::SVertexStream* positions =
        buffer.VertexStreams->getStream(vantry::video::EVA_POSITION);
    if (positions == buffer.VertexStreams->getStreamsEnd() || !positions->Buffer)
        return;
    CReadMapping indexBytes(primitives.IndexBuffer.get());
    CReadMapping vertexBytes(positions->Buffer.get());
    if (!indexBytes.bytes() || !vertexBytes.bytes())
        return;
    const std::uint64_t available =
        primitives.Offset < indexBytes.size() ? (indexBytes.size() - primitives.Offset) / 2 : 0;
    const std::uint64_t count = std::min<std::uint64_t>(primitives.IndexCount, available);
    const vantry::u8* first = indexBytes.bytes() + primitives.Offset;
    for (std::uint64_t i = 0; i + 3 <= count; i += 3) {
        vector3df corner[3];
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            vantry::u16 index;
            std::memcpy(&index, first + 2 * (i + k), 2);
            inside = buffer.VertexStreams->readPosition(vertexBytes.bytes(), vertexBytes.size(),
                                                        index, corner[k]);
        }
        if (inside)
            TestTriangle(node, vantry::core::triangle3d<float>(corner[0], corner[1], corner[2]),
                         inNode, ray, best, world, local);
    }
}

// A static model mesh: the ray in the node's space against its box, then its triangles.
SNodeHit HitStaticMesh(const vantry::collada::CMeshSceneNode* node, const line3d<float>& ray,
                       vector3df& world, vector3df& local)
{
    SNodeHit best;
    line3d<float> inNode;
    if (!ToLocal(node, ray, inNode)) {
        best.searchChildren = false;
        return best;
    }
    if (!node->getBoundingBox().intersectsWithLine(inNode))
        return best;
    const vantry::collada::IMesh& mesh = *node->getColladaMesh();
    for (vantry::u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
        if (const auto buffer = mesh.getMeshBuffer(b))
            HitMeshBuffer(node, *buffer, inNode, ray, best, world, local);
    return best;
}

// Morphing and skinned meshes: the node's box in world space (a skinned node's box already
// is), measured by its nearest corner.
SNodeHit HitMeshBox(const ISceneNode* node, const line3d<float>& ray)
{
    SNodeHit best;
    const vantry::core::aabbox3df& box = node->getTransformedBoundingBox();
    if (!box.intersectsWithLine(ray))
        return best;
    vector3df corners[8];
    box.getEdges(corners);
    for (const vector3df& c : corners)
        best.distance = std::min(best.distance, c.getDistanceFromSQ(ray.start));
    return best;
}

bool IsModelMesh(const ISceneNode* node)
{
    const vantry::scene::E_SCENE_NODE_TYPE t = node->getType();
    return t == vantry::collada::ESNT_DAE_MESH || t == vantry::collada::ESNT_DAE_SKIN ||
           t == vantry::collada::ESNT_DAE_MODULAR_SKIN;
}

bool IsGlyph(const ISceneNode* node)
{
    return node->getType() == vantry::scene::E_SCENE_NODE_TYPE(CGlyphSceneNode::TYPE_CODE);
}

// The node's own test; hidden nodes other than the screens' quads (which stay hidden between
// their draws) are not reached here.
SNodeHit HitNode(const ISceneNode* node, const line3d<float>& ray, vector3df& world,
                 vector3df& local)
{
    if (IsGlyph(node))
        return HitGlyph(static_cast<const CGlyphSceneNode*>(node), ray, world, local);
    if (!IsModelMesh(node))
        return SNodeHit();
    const auto* meshNode = static_cast<const vantry::collada::CMeshSceneNode*>(node);
    if (!meshNode->getColladaMesh())
        return SNodeHit();
    if (meshNode->getColladaMesh()->getType() == 0)
        return HitStaticMesh(meshNode, ray, world, local);
    return HitMeshBox(node, ray);
}

} // namespace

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
        if (!IsGlyph(n) && !n->isVisible()) {
            first = false;
            continue; // neither tested nor searched
        }
        vector3df world(0, 0, 0), local(0, 0, 0);
        const SNodeHit found = HitNode(n, ray, world, local);
        if (found.distance < FLT_MAX && found.distance < distance) {
            distance = found.distance;
            // Only the node asked about writes its points.
            if (first && found.points && worldPoint)
                *worldPoint = world;
            if (first && found.points && localPoint)
                *localPoint = local;
            return true;
        }
        first = false;
        if (!found.searchChildren)
            continue;
        const ISceneNode::ChildList& children = n->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&*it);
    }
    return false;
}
