// Picking model meshes in the 3D menu scene: a static mesh is hit only where the ray crosses
// one of its triangles from the front (a hit inside its box but off the triangle is none), with
// its points in the node's space and in the world; morphing meshes answer by their box; hidden
// nodes and singular transformations; children searched only while nothing was hit; damaged
// index data read within its buffers. Model files come from the model-file writer and are
// built on a recording null driver.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CMeshBuffer.h"
#include "game/menus/MenuManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

using namespace vantry;
using core::line3d;
using core::vector3df;
namespace mf = ov::modelfile;

// A triangle (0,0,0) (1,0,0) (0,1,0), facing +z, in node "tri" placed at (10,0,0) and scaled
// by 2; with decode, its positions are stored quantized (scale 0.5, offset 0): the same
// triangle once decoded.
mf::SModelDesc TriangleScene(bool quantized)
{
    mf::SModelDesc d = mf::QuadScene();
    mf::SGeometryDesc g;
    g.id = "tri";
    g.interleaved = quantized;
    const float q = quantized ? 2.0f : 1.0f;
    g.sources.push_back(mf::SourceF32({0, 0, 0, q, 0, 0, 0, q, 0}, 3));
    if (quantized)
        g.decode = {{0.5f, 0.5f, 0.5f, 0, 0, 0}};
    mf::SMeshBufferDesc b;
    b.position = 0;
    b.indices = {0, 1, 2};
    g.buffers.push_back(b);
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::copy(box, box + 6, g.box);
    d.geometries = {g};
    d.nodes.resize(1);
    d.nodes[0].id = "tri";
    d.nodes[0].position[0] = 10;
    for (float& s : d.nodes[0].scale)
        s = 2;
    d.nodes[0].meshInstances[0].reference = "#tri";
    return d;
}

class MenuPicking : public ov::test::CModelFolderTest
{
protected:
    MenuPicking() : CModelFolderTest("menu_picking") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
    }
    void TearDown() override
    {
        root.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Builds the scene of the written model; the first mesh node below it, or null.
    collada::CMeshSceneNode* Build(const mf::SModelDesc& model)
    {
        if (!mf::WriteBytes("pick.bdae", mf::WriteModelFile(model)))
            return nullptr;
        collada::CColladaDatabase db("pick.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(driver.get()), false);
        if (!root)
            return nullptr;
        root->updateAbsolutePosition(true);
        for (scene::ISceneNode& n : root->getChildren())
            for (scene::ISceneNode& c : n.getChildren())
                if (c.getType() == collada::ESNT_DAE_MESH)
                    return static_cast<collada::CMeshSceneNode*>(&c);
        return nullptr;
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
};

const vector3df Unset(-99, -99, -99);

TEST_F(MenuPicking, AStaticMeshIsHitOnlyThroughTheFrontOfItsTriangles)
{
    // World x, y of a ray along z; the triangle spans world x 10..12, y 0..2.
    struct
    {
        const char* what;
        float x, y;
        float fromZ, toZ;
        bool hit;
    } cases[] = {
        {"inside, from the front", 10.4f, 0.4f, 5, -5, true},
        {"on the long edge", 11.0f, 1.0f, 5, -5, true},
        {"in the box, off the triangle", 11.6f, 1.6f, 5, -5, false},
        {"outside the box", 13.0f, 0.4f, 5, -5, false},
        {"from behind", 10.4f, 0.4f, -5, 5, false},
        {"segment ends before the plane", 10.4f, 0.4f, 5, 1, false},
    };
    for (bool quantized : {false, true}) {
        collada::CMeshSceneNode* node = Build(TriangleScene(quantized));
        ASSERT_TRUE(node);
        ASSERT_EQ(0, node->getColladaMesh()->getType());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (quantized ? " (quantized)" : ""));
            const line3d<float> ray(c.x, c.y, c.fromZ, c.x, c.y, c.toZ);
            float distance = FLT_MAX;
            vector3df world = Unset, local = Unset;
            EXPECT_EQ(c.hit,
                      CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, &world, &local));
            if (!c.hit) {
                EXPECT_EQ(FLT_MAX, distance);
                EXPECT_EQ(Unset, world);
                continue;
            }
            EXPECT_NEAR(25.0f, distance, 1e-4f);
            EXPECT_NEAR(c.x, world.X, 1e-5f);
            EXPECT_NEAR(c.y, world.Y, 1e-5f);
            EXPECT_NEAR(0.0f, world.Z, 1e-5f);
            EXPECT_NEAR((c.x - 10) / 2, local.X, 1e-5f);
            EXPECT_NEAR(c.y / 2, local.Y, 1e-5f);
        }
    }
}

TEST_F(MenuPicking, AHitCountsOnlyBelowTheGivenDistance)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    float distance = 24.0f; // something nearer was hit already
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
    EXPECT_EQ(24.0f, distance);
    distance = 26.0f;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
    EXPECT_NEAR(25.0f, distance, 1e-4f);
}

TEST_F(MenuPicking, DescendantsAreSearchedWhileNothingWasHitAndWriteNoPoints)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    const line3d<float> miss(0, 0, 5, 0, 0, -5);

    // The root misses (it is no mesh); the mesh below it is hit.
    float distance = FLT_MAX;
    vector3df world = Unset;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    EXPECT_NEAR(25.0f, distance, 1e-4f);
    EXPECT_EQ(Unset, world);

    distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), miss, distance, &world, nullptr));
    EXPECT_EQ(FLT_MAX, distance);

    // A hidden node is neither tested nor searched.
    node->setVisible(false);
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    node->setVisible(true);
    node->getParent()->setVisible(false);
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    EXPECT_EQ(FLT_MAX, distance);
}

TEST_F(MenuPicking, ASingularTransformationIsNoHit)
{
    mf::SModelDesc d = TriangleScene(false);
    d.nodes[0].scale[2] = 0; // flattens z: no inverse
    collada::CMeshSceneNode* node = Build(d);
    ASSERT_TRUE(node);
    float distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(
        node, line3d<float>(10.4f, 0.4f, 5, 10.4f, 0.4f, -5), distance, nullptr, nullptr));
    EXPECT_EQ(FLT_MAX, distance);
}

TEST_F(MenuPicking, AMorphingMeshAnswersByItsBoxsNearestCorner)
{
    // The morph's node sits at the origin; its box spans x -0.5..0.5 and z 0 (the base quad
    // and targets reaching y 2.5).
    collada::CMeshSceneNode* node = Build(mf::MorphScene(0));
    ASSERT_TRUE(node);
    ASSERT_EQ(1, node->getColladaMesh()->getType());
    const core::aabbox3df& box = node->getTransformedBoundingBox();
    const vector3df through = box.getCenter();
    const line3d<float> ray(through.X, through.Y, 5, through.X, through.Y, -5);
    vector3df corners[8];
    box.getEdges(corners);
    float nearest = FLT_MAX;
    for (const vector3df& c : corners)
        nearest = std::min(nearest, c.getDistanceFromSQ(ray.start));
    float distance = FLT_MAX;
    vector3df world = Unset, local = Unset;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, &world, &local));
    EXPECT_FLOAT_EQ(nearest, distance);
    EXPECT_EQ(Unset, world); // a box answer has no points
    EXPECT_EQ(Unset, local);
}

TEST_F(MenuPicking, DamagedIndexDataIsReadWithinItsBuffers)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    intrusive_ptr<scene::CMeshBuffer> buffer = node->getColladaMesh()->getMeshBuffer(0);
    ASSERT_TRUE(buffer && buffer->Primitives.IndexBuffer);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    float distance = FLT_MAX;

    // A count far past the index buffer: the one whole triangle there is still found.
    buffer->Primitives.IndexCount = 3000000;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));

    // An index past the vertices: that triangle is skipped.
    buffer->Primitives.IndexCount = 3;
    const u16 far = 0xFFFF;
    std::memcpy(static_cast<u8*>(buffer->Primitives.IndexBuffer->getData()) + 2, &far, 2);
    distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));

    // An offset past the index buffer reads nothing.
    buffer->Primitives.Offset = 1u << 30;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
}

} // namespace
