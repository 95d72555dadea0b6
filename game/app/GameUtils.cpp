/*
 * Draws random numbers, compares positions, builds rotations, walks node trees and draws debug
 * shapes. The random functions share one state, g_nRandomSeed, which Step advances, so the number
 * and order of draws decide what later callers get. The subtree setters and the searches by name,
 * camera or mesh share FindInTree, which stops at the first true answer of its visitor;
 * GetRecordNode asks the node itself. The debug functions first set a material and the identity
 * world transform on a driver, then hand it lines or triangles.
 */
#include "game/app/GameUtils.h"

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/scene/CSceneManager.h"
#include "game/level/CLevel.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Until the shell's start-up sets it from the clock: see GameUtils.h.
std::uint32_t g_nRandomSeed = 0;

namespace {

// Advances the seed and returns its upper 16 bits, so the value lies in 0 to 65535. The unsigned
// product wraps modulo 2^32 by design of the type. From seed 0 the first step stores 1013904223
// and returns 15470.
int Step()
{
    g_nRandomSeed = g_nRandomSeed * 1664525u + 1013904223u;
    return int(g_nRandomSeed >> 16);
}

} // namespace

int getRand()
{
    return Step();
}

int getRand(int low, int high)
{
    // This value is dropped, but the step still moves the seed. Both steps come before the range
    // check, so a call uses two draws even when it returns low; changing that would shift the
    // picks that follow from a given seed.
    Step();
    const int r = Step();
    if (high <= low)
        return low;
    // Taken in 64 bits because high - low + 1 can exceed an int. With low 3, high 7 and r 12, the
    // range is 5, 12 % 5 is 2 and the result is 5.
    const std::int64_t range = std::int64_t(high) - low + 1;
    return int(low + r % range);
}

float getRand(float low, float high)
{
    const int r = Step();
    // The factor is about 1/65535, so r = 0 gives low and r = 65535 gives high, up to float
    // rounding.
    return low + (high - low) * float(r) * 1.5259022e-5f;
}

int random(int low, int high)
{
    const std::int64_t range = std::int64_t(high) - low;
    if (range < 1)
        return 0;
    // With low -3, high 2 and a step value of 12, the range is 5, 12 % 5 is 2 and the result is
    // -1.
    return int(low + Step() % range);
}

int random(int n)
{
    if (n < 1)
        return 0;
    return Step() % n;
}

int randomFromRange(int low, int high)
{
    // For (4, 4) the result is 4 and the seed stays put; for (4, 5) a step is taken although 4 is
    // the one possible result.
    return high > low ? random(low, high) : low;
}

bool EqualsVector3d(const vantry::core::vector3d<float>& a, const vantry::core::vector3d<float>& b,
                    float tolerance)
{
    // The bounds are inclusive, and only Z uses the parameter. A coordinate that is not a number
    // fails its comparisons, so the answer is then false.
    return a.X - 0.1f <= b.X && b.X <= a.X + 0.1f && a.Y - 0.1f <= b.Y && b.Y <= a.Y + 0.1f &&
           a.Z - tolerance <= b.Z && b.Z <= a.Z + tolerance;
}

void GetRotationFromVectorToVector(const vantry::core::vector3d<float>& from,
                                   const vantry::core::vector3d<float>& to,
                                   vantry::core::CMatrix4<float>& out)
{
    typedef vantry::core::vector3d<float> V;
    // This is the cosine of the angle between the two only while both have length 1; the
    // thresholds below rely on that.
    const float e = from.dotProduct(to);
    // Directions within about 0.8 degrees count as equal. This also keeps the general branch from
    // dividing by a cross product of nearly zero length.
    if (double(e) >= 0.9999) {
        out.makeIdentity();
        return;
    }
    float m[9];
    // For nearly opposite directions the cross product gives no usable axis, so a half turn about
    // an axis perpendicular to `from` is built instead.
    if (double(e) <= -0.9999) {
        V a = from.crossProduct(V(1.0f, 0.0f, 0.0f));
        // When `from` lies along X, its product with X vanishes and could not be normalized, so Y
        // takes over. For from = (1, 0, 0), a becomes (0, 0, 1).
        if (double(a.getLengthSQ()) < 0.0001)
            a = from.crossProduct(V(0.0f, 1.0f, 0.0f));
        a.normalize();
        const V b = from.crossProduct(a);
        const float* bv = &b.X;
        const float* fv = &from.X;
        const float* av = &a.X;
        // The half turn keeps b and negates `from` and a. With from = (1, 0, 0) the result is the
        // diagonal -1, 1, -1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r * 3 + c] = bv[r] * bv[c] - fv[r] * fv[c] - av[r] * av[c];
    } else {
        // The product is taken as to x from, which makes the matrix act on row vectors. For from =
        // (1, 0, 0) and to = (0, 1, 0), w is (0, 0, -1), e is 0, h is 1, and row 0 becomes (0, 1,
        // 0), which is `to`.
        const V w = to.crossProduct(from);
        const float h = (1.0f - e) / w.dotProduct(w);
        m[0] = e + h * w.X * w.X;
        m[4] = e + h * w.Y * w.Y;
        m[8] = e + h * w.Z * w.Z;
        m[1] = h * w.X * w.Y - w.Z;
        m[3] = h * w.X * w.Y + w.Z;
        m[2] = h * w.X * w.Z + w.Y;
        m[6] = h * w.X * w.Z - w.Y;
        m[5] = h * w.Y * w.Z - w.X;
        m[7] = h * w.Y * w.Z + w.X;
    }
    // Row r, column c of the rotation is element r * 4 + c of the matrix.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[unsigned(r * 4 + c)] = m[r * 3 + c];
    // `out` may arrive marked as identity, which the rotation written here is not.
    out.setIdentityFlag(false);
}

// --- Walks over model node trees ----------------------------------------------------------------

namespace {

using vantry::scene::ISceneNode;

bool IsMeshNode(const ISceneNode* node)
{
    const vantry::scene::E_SCENE_NODE_TYPE t = node->getType();
    return t == vantry::collada::ESNT_DAE_MESH || t == vantry::collada::ESNT_DAE_SKIN ||
           t == vantry::collada::ESNT_DAE_MODULAR_SKIN;
}

// Visits the subtree in pre-order (children in list order) until `visit` answers true; returns
// the node it stopped at, or null.
template <class F>
ISceneNode* FindInTree(const ISceneNode* root, F visit)
{
    if (root == nullptr)
        return nullptr;
    // The cast lets a search over a const root hand back a node the caller can change. The stack
    // holds plain pointers, so a visitor must not destroy nodes still waiting on it.
    std::vector<ISceneNode*> stack{const_cast<ISceneNode*>(root)};
    while (!stack.empty()) {
        ISceneNode* node = stack.back();
        stack.pop_back();
        if (visit(node))
            return node;
        ISceneNode::ChildList& children = node->getChildren();
        const std::size_t at = stack.size();
        for (ISceneNode& child : children)
            stack.push_back(&child);
        // Only the children just pushed are reversed, which puts the first one on top. Children A,
        // B, C end up as C, B, A, so A and its whole subtree are visited before B.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    }
    return nullptr;
}

} // namespace

void SetRenderingLayer(ISceneNode* node, int layer)
{
    FindInTree(node, [layer](ISceneNode* n) {
        if (IsMeshNode(n))
            n->setRenderingLayer(layer);
        // Answering false keeps the walk going through the whole subtree.
        return false;
    });
}

void SetColladaNodeCulling(vantry::scene::E_CULLING_TYPE type, ISceneNode* node)
{
    FindInTree(node, [type](ISceneNode* n) {
        n->setAutomaticCulling(type);
        return false;
    });
}

ISceneNode* GetRecordNode(ISceneNode* node, const std::string& name)
{
    return node == nullptr || name.empty() ? nullptr : node->getSceneNodeFromName(name.c_str());
}

ISceneNode* GetColladaNodeFromVisualScene(const char* name, const ISceneNode* root)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    return FindInTree(root, [name](ISceneNode* n) { return std::strcmp(n->getName(), name) == 0; });
}

ISceneNode* GetColladaCameraFromVisualScene(const ISceneNode* root, const char* name)
{
    // A null name is tested before strcmp can read it. An empty name is not the same as null here:
    // it matches only a camera whose own name is empty.
    return FindInTree(root, [name](ISceneNode* n) {
        return n->getType() == vantry::collada::ESNT_DAE_CAMERA &&
               (name == nullptr || std::strcmp(n->getName(), name) == 0);
    });
}

ISceneNode* GetColladaMeshFromVisualScene(const ISceneNode* root)
{
    // Tests one type, so the skinned and modular-skin nodes that IsMeshNode accepts are passed
    // over.
    return FindInTree(root, [](ISceneNode* n) { return n->getType() == vantry::collada::ESNT_DAE_MESH; });
}

void FastNodeUpdate(ISceneNode* node)
{
    // The chain grows as needed: a model nested deeper than any fixed bound still updates
    // whole instead of writing past an array.
    std::vector<ISceneNode*> chain;
    for (ISceneNode* n = node; n != nullptr; n = n->getParent())
        chain.push_back(n);
    // The chain was collected from the node upwards, so it is walked backwards: a child's absolute
    // transform builds on its parent's. For three nodes i takes 2, 1, 0, and the test before the
    // decrement ends the unsigned count cleanly.
    for (std::size_t i = chain.size(); i-- > 0;)
        chain[i]->updateAbsolutePosition(false);
}

// --- Debug drawing ------------------------------------------------------------------------------

namespace {

// Debug drawing shows collision and paths of the running level: its scene's driver.
vantry::video::IVideoDriver* LevelDriver()
{
    // Gives null without a level or scene, and DebugRenderLines then draws nothing.
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    return scene != nullptr ? scene->getVideoDriver() : nullptr;
}

} // namespace

namespace {

// The built-in material of type 2 in the given colour and the identity world transform, made
// the driver's current ones for the debug drawing that follows.
void SetDebugMaterial(vantry::video::IVideoDriver* driver, const vantry::video::SColor& color)
{
    vantry::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    vantry::intrusive_ptr<vantry::video::CMaterial> material;
    if (renderers != nullptr) {
        const vantry::u16 id = renderers->createMaterialRenderer(
            vantry::video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR);
        material = renderers->getMaterialInstance(id, true);
    }
    if (material && material->getMaterialRenderer() != nullptr) {
        const unsigned short diffuse =
            material->getMaterialRenderer()->getParameterID(vantry::video::ESPT_DIFFUSE_COLOR, 0);
        // 0xFFFF is treated as the id of a parameter the renderer does not have, and the colour is
        // then left unset.
        if (diffuse != 0xFFFF)
            material->setParameterCvt(diffuse, 0u, color);
    }
    // The callers' points are passed on untransformed, so a world transform left by earlier
    // drawing would displace them.
    driver->setTransform(vantry::video::ETS_WORLD, vantry::core::CMatrix4<float>());
    if (material)
        driver->setMaterial(material, material->getTechnique(), nullptr);
}

} // namespace

void DebugRenderLines(vantry::video::IVideoDriver* driver, const vantry::core::vector3df* points, int lineCount,
                      const vantry::video::SColor& color, bool depthTest)
{
    if (driver == nullptr || points == nullptr || lineCount <= 0)
        return;
    // Read before anything is changed, to be restored at the end. A true depthTest keeps this
    // state; it does not switch testing on.
    const bool depthWas = driver->getDepthTestEnable();
    SetDebugMaterial(driver, color);
    driver->setDepthTestEnable(depthTest ? depthWas : false);
    for (int i = 0; i < lineCount; ++i)
        driver->draw3DLine(points[2 * i], points[2 * i + 1], vantry::video::SColor(255, 255, 255, 255));
    driver->setDepthTestEnable(depthWas);
}

void DebugRenderSolidTriangles(vantry::video::IVideoDriver* driver, const vantry::core::triangle3df* triangles,
                               int count, const vantry::video::SColor& color)
{
    if (driver == nullptr || triangles == nullptr || count <= 0)
        return;
    SetDebugMaterial(driver, color);
    for (int i = 0; i < count; ++i)
        driver->draw3DTriangle(triangles[i], vantry::video::SColor(255, 255, 255, 255));
}

void DebugRenderTriangle(const vantry::core::triangle3df& triangle, const vantry::video::SColor& color)
{
    // Three separate edges AB, BC and CA, with each corner listed twice because DebugRenderLines
    // does not join consecutive lines.
    const vantry::core::vector3df edges[6] = {triangle.pointA, triangle.pointB, triangle.pointB,
                                              triangle.pointC, triangle.pointC, triangle.pointA};
    DebugRenderLines(LevelDriver(), edges, 3, color, false);
}

void DebugRenderLine(const vantry::core::line3df& line, const vantry::video::SColor& color, bool depthTest)
{
    const vantry::core::vector3df points[2] = {line.start, line.end};
    DebugRenderLines(LevelDriver(), points, 1, color, depthTest);
}
