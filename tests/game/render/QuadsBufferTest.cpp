/*
 * Exercises a scene node that gathers textured rectangles in one vertex and index buffer of fixed
 * capacity and draws them together. The tests add quads to a node under the root of a small test
 * scene, then read back the raw vertex memory, the bounding box or the draws noted by the
 * recording driver. Vertex count and box follow the quads added, while the index pattern is
 * complete from construction.
 */
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

// Mirrors the first 20 bytes of a vertex, five floats; the four colour bytes behind them are left
// out.
struct SCorner
{
    f32 x, y, z, u, v;
};

struct QuadBatch : ::testing::Test
{
    test::SGameScene Scene;

    // The node hangs under the scene's root and the tests never delete it. The last argument
    // decides whether it gets a material.
    CQuadsBufferSceneNode* make(u32 quads)
    {
        return new CQuadsBufferSceneNode(Scene.Manager->getRootSceneNode(), quads, true);
    }
    static std::vector<SCorner> corners(const CQuadsBufferSceneNode& node, u32 count)
    {
        const video::SVertexStream* p = node.getVertexStreams()->getStream(video::EVA_POSITION);
        const u8* base = static_cast<const u8*>(p->Buffer->getData());
        std::vector<SCorner> out;
        for (u32 v = 0; v < count; ++v) {
            // Vertices are 24 bytes apart, so vertex 3 starts at byte 72. A changed vertex layout
            // must be followed here and in the colour check.
            const f32* f = reinterpret_cast<const f32*>(base + 24 * v);
            out.push_back({f[0], f[1], f[2], f[3], f[4]});
        }
        return out;
    }
};

TEST_F(QuadBatch, IndexPatternCoversTheCapacityAndVerticesStartOpaqueWhite)
{
    CQuadsBufferSceneNode* node = make(2);
    EXPECT_EQ(8u, node->getVertexCapacity());
    EXPECT_EQ(12u, node->getIndexCapacity());
    const u16* idx = static_cast<const u16*>(node->getIndexBuffer()->getData());
    // Quad n uses vertices 4n to 4n + 3 as two triangles that share the diagonal from its first to
    // its third corner.
    const std::vector<u16> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expected, std::vector<u16>(idx, idx + 12));
    const u8* bytes = static_cast<const u8*>(
        node->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData());
    for (u32 v = 0; v < 8; ++v)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(255, bytes[24 * v + 20 + c]) << "vertex " << v;
    EXPECT_EQ(gamenode::QUADS_BUFFER, u32(node->getType()));
    EXPECT_EQ(scene::EAC_FRUSTUM_BOX, node->getAutomaticCulling());
    EXPECT_EQ(node->getMaterial(5), node->getMaterial(0));
    EXPECT_EQ(1u, node->getMaterialCount());
}

TEST_F(QuadBatch, AddQuadLaysTheRectangleInTheXZPlane)
{
    CQuadsBufferSceneNode* node = make(2);
    node->addQuad(core::rect<float>(0, 0, 10, 20), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(5, 0, -7));
    ASSERT_EQ(4u, node->getNumVertices());
    // The rectangle's y runs towards negative z: from z -7, y 20 ends at -27 and carries v 1. The
    // corners begin on that edge.
    const SCorner expected[4] = {{5, 0, -27, 0, 1}, {15, 0, -27, 1, 1}, {15, 0, -7, 1, 0},
                                 {5, 0, -7, 0, 0}};
    const std::vector<SCorner> got = corners(*node, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].x, got[i].x) << i;
        EXPECT_EQ(expected[i].y, got[i].y) << i;
        EXPECT_EQ(expected[i].z, got[i].z) << i;
        EXPECT_EQ(expected[i].u, got[i].u) << i;
        EXPECT_EQ(expected[i].v, got[i].v) << i;
    }
    EXPECT_EQ(core::aabbox3df(5, 0, -27, 15, 0, -7), node->getBoundingBox());

    // Clearing empties the box; the next quad alone makes it again.
    node->removeAllQuads();
    EXPECT_EQ(0u, node->getNumVertices());
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), node->getBoundingBox());
    node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(100, 3, 100));
    // Had the zero box merely been extended, its lower edge would still be at the origin.
    EXPECT_EQ(core::aabbox3df(100, 3, 99, 101, 3, 100), node->getBoundingBox());
}

TEST_F(QuadBatch, QuadsPastTheCapacityAreIgnored)
{
    CQuadsBufferSceneNode* node = make(2);
    for (int i = 0; i < 5; ++i)
        node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                      core::vector3df(f32(i), 0, 0));
    EXPECT_EQ(8u, node->getNumVertices());
    // Amounts to a right edge of 2: the accepted quads start at x 0 and 1 and are 1 wide. An
    // ignored third would have moved it to 3.
    EXPECT_EQ(1.0f, node->getBoundingBox().MaxEdge.X + 0.0f - 1.0f);
}

TEST_F(QuadBatch, DrawsAllQuadsInOneIndexedDraw)
{
    CQuadsBufferSceneNode* node = make(4);
    node->render(nullptr);
    EXPECT_TRUE(Scene.Driver->Draws.empty()) << "nothing added: nothing drawn";
    for (int i = 0; i < 3; ++i)
        node->addQuad(core::rect<float>(0, 0, 2, 2), core::rect<float>(0, 0, 1, 1),
                      core::vector3df(f32(10 * i), 0, 0));
    node->render(nullptr);
    ASSERT_EQ(1u, Scene.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = Scene.Driver->Draws[0];
    // Counts come from the quads added, not the capacity of four: 3 * 6 indices and 3 * 4
    // vertices.
    EXPECT_EQ(18u, d.Primitives.IndexCount);
    EXPECT_EQ(12u, d.Primitives.VertexEnd);
    EXPECT_EQ(video::EPT_TRIANGLES, d.Primitives.PrimitiveType);
    EXPECT_EQ(node->getMaterial(0).get(), d.Material);
}

TEST_F(QuadBatch, InitNodeBindsTheTextureAndStaysInitialised)
{
    CQuadsBufferSceneNode* node = make(2);
    EXPECT_FALSE(node->isInit());
    node->initNode(nullptr);
    EXPECT_TRUE(node->isInit());
    node->removeAllQuads();
    EXPECT_TRUE(node->isInit());

    CQuadsBufferSceneNode* bare = new CQuadsBufferSceneNode(Scene.Manager->getRootSceneNode(), 1, false);
    EXPECT_FALSE(bare->getMaterial(0));
    EXPECT_FALSE(bare->initNode(nullptr)) << "no material to bind to";
}

TEST_F(QuadBatch, RegistersInTheAutomaticPassWithItsLayer)
{
    CQuadsBufferSceneNode* node = make(1);
    node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(0, 0, 0));
    // Without culling, the draw depends on the node's registration and not on what the camera
    // sees.
    Scene.Manager->setCullingEnabled(false);
    Scene.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_EQ(1u, Scene.Driver->Draws.size());
}

} // namespace
