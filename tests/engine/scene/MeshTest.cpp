// Meshes and animated meshes: entry accessors in and out of range, bounding boxes over real
// buffers (merged, empty ranges, no entries), what clones share, and the frame-0 forwarding
// of the animated mesh.
#include "engine/scene/CMesh.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/SRenderPass.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using vantry::test::v3;

namespace {

typedef core::aabbox3d<f32> box;

class MeshTest : public ::testing::Test
{
protected:
    intrusive_ptr<CMeshBuffer> triangle(const v3& a, const v3& b, const v3& c)
    {
        return test::makeTriangleBuffer(Driver.get(), {a, b, c}, {0, 1, 2});
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
};

TEST_F(MeshTest, AccessorsAnswerNullOutOfRange)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    EXPECT_EQ(1, mesh->getReferenceCount());
    mesh->addMeshBuffer(nullptr, nullptr, nullptr);
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    intrusive_ptr<CMeshBuffer> mb = triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0));
    mesh->addMeshBuffer(mb, nullptr, nullptr);
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(mb, mesh->getMeshBuffer(0));
    EXPECT_EQ(2, mb->getReferenceCount());
    for (u32 i : {1u, 2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(nullptr, mesh->getMeshBuffer(i)) << i;
        EXPECT_EQ(nullptr, mesh->getMaterial(i)) << i;
        EXPECT_EQ(nullptr, mesh->getMaterialVertexAttributeMap(i)) << i;
        mesh->setMaterial(i, nullptr, nullptr); // nothing to change, nothing to break
    }
    mesh.reset();
    EXPECT_EQ(1, mb->getReferenceCount());
}

TEST_F(MeshTest, BoundingBoxes)
{
    struct SCase
    {
        const char* Name;
        std::vector<intrusive_ptr<CMeshBuffer>> Buffers;
        box Expected;
    };
    intrusive_ptr<CMeshBuffer> empty = triangle(v3(5, 5, 5), v3(6, 6, 6), v3(7, 7, 7));
    empty->Primitives.VertexEnd = 0; // no vertices in the range
    intrusive_ptr<CMeshBuffer> partial = triangle(v3(0, 0, 0), v3(1, 1, 1), v3(9, 9, 9));
    partial->Primitives.VertexEnd = 2; // the third vertex is outside the range
    const SCase Cases[] = {
        {"none", {}, box(0, 0, 0, 0, 0, 0)},
        {"one", {triangle(v3(-1, 2, 3), v3(4, -5, 6), v3(0, 0, -7))}, box(-1, -5, -7, 4, 2, 6)},
        {"merged",
         {triangle(v3(0, 0, 0), v3(1, 1, 1), v3(0, 1, 0)),
          triangle(v3(-3, 0.5f, 0), v3(0, 0, 0), v3(0, 0, 8))},
         box(-3, 0, 0, 1, 1, 8)},
        {"vertex range", {partial}, box(0, 0, 0, 1, 1, 1)},
        {"empty range only", {empty}, box(0, 0, 0, 0, 0, 0)},
        {"empty range widens to the origin",
         {triangle(v3(2, 2, 2), v3(3, 3, 3), v3(4, 2, 2)), empty},
         box(0, 0, 0, 4, 3, 3)},
    };
    for (const SCase& c : Cases) {
        intrusive_ptr<CMesh> mesh = adopt(new CMesh());
        EXPECT_EQ(box(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox()) << c.Name;
        for (const intrusive_ptr<CMeshBuffer>& b : c.Buffers)
            mesh->addMeshBuffer(b, nullptr, nullptr);
        EXPECT_EQ(box(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox()) << c.Name << ": not by itself";
        mesh->recalculateBoundingBox();
        EXPECT_EQ(c.Expected, mesh->getBoundingBox()) << c.Name;
    }
}

TEST_F(MeshTest, ClonesShareEntriesButNotTheirReplacement)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    intrusive_ptr<CMeshBuffer> mb = triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0));
    mesh->addMeshBuffer(mb, nullptr, nullptr);
    mesh->setBoundingBox(box(1, 2, 3, 4, 5, 6));
    intrusive_ptr<IMesh> copy = mesh->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_EQ(mb, copy->getMeshBuffer(0));
    EXPECT_EQ(3, mb->getReferenceCount());
    EXPECT_EQ(box(1, 2, 3, 4, 5, 6), copy->getBoundingBox());

    mesh->clear();
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    EXPECT_EQ(box(1, 2, 3, 4, 5, 6), mesh->getBoundingBox()); // clear keeps the box
    EXPECT_EQ(1u, copy->getMeshBufferCount());
    EXPECT_EQ(2, mb->getReferenceCount());
}

TEST_F(MeshTest, MaterialsAreSharedButSetPerMesh)
{
    video::CNullShaderManager* shaders =
        static_cast<video::CNullShaderManager*>(Driver->getShaderManager());
    intrusive_ptr<video::IShader> shader = shaders->createShader("mesh");
    video::SRenderPass pass;
    pass.Shader = shader.get();
    video::detail::material_renderer_manager::STechniqueList techniques;
    techniques.Entries[0].Name = "main";
    techniques.Entries[0].PassCount = 1;
    techniques.Entries[0].Passes = &pass;
    techniques.Count = 1;
    intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::allocate(
        nullptr, 0, "mesh", techniques, 0, nullptr, 0, 0, nullptr);
    intrusive_ptr<video::CMaterial> stone = video::CMaterial::allocate(renderer, "stone", 0);
    intrusive_ptr<video::CMaterial> glass = video::CMaterial::allocate(renderer, "glass", 0);
    intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        video::CMaterialVertexAttributeMap::allocate(renderer);

    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    mesh->addMeshBuffer(triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)), stone, map);
    EXPECT_EQ(2, stone->ReferenceCounter);
    intrusive_ptr<IMesh> copy = mesh->clone();
    EXPECT_EQ(3, stone->ReferenceCounter);
    EXPECT_EQ(stone, copy->getMaterial(0));
    EXPECT_EQ(map, copy->getMaterialVertexAttributeMap(0));

    copy->setMaterial(0, glass, nullptr);
    EXPECT_EQ(glass, copy->getMaterial(0));
    EXPECT_EQ(nullptr, copy->getMaterialVertexAttributeMap(0));
    EXPECT_EQ(stone, mesh->getMaterial(0)); // the source keeps its entry
    EXPECT_EQ(2, stone->ReferenceCounter);
    EXPECT_EQ(2, glass->ReferenceCounter);

    // An animated mesh speaks for its frame 0.
    intrusive_ptr<SAnimatedMesh> animated = adopt(new SAnimatedMesh(mesh, EAMT_UNKNOWN));
    animated->setMaterial(0, glass, map);
    EXPECT_EQ(glass, mesh->getMaterial(0));
    EXPECT_EQ(map, animated->getMaterialVertexAttributeMap(0));
    copy.reset();
    animated.reset();
    mesh.reset();
    EXPECT_EQ(1, stone->ReferenceCounter);
    EXPECT_EQ(1, glass->ReferenceCounter);
}

TEST_F(MeshTest, AnimatedMeshWithoutFrames)
{
    intrusive_ptr<SAnimatedMesh> a = adopt(new SAnimatedMesh(nullptr, EAMT_UNKNOWN));
    EXPECT_EQ(1, a->getReferenceCount());
    EXPECT_EQ(0u, a->getFrameCount());
    EXPECT_EQ(box(0, 0, 0, 0, 0, 0), a->getBoundingBox());
    EXPECT_EQ(0u, a->getMeshBufferCount());
    EXPECT_EQ(nullptr, a->getMeshBuffer(0));
    EXPECT_EQ(nullptr, a->getMaterial(0));
    EXPECT_EQ(nullptr, a->getMaterialVertexAttributeMap(0));
    a->setMaterial(0, nullptr, nullptr);
    // An animated node with no frames asks for frame -1 and gets nothing to draw.
    EXPECT_EQ(nullptr, a->getMesh(0));
    EXPECT_EQ(nullptr, a->getMesh(-1));
    a->addMesh(nullptr);
    EXPECT_EQ(0u, a->getFrameCount());
}

TEST_F(MeshTest, AnimatedMeshFramesBoxesAndClone)
{
    intrusive_ptr<CMesh> first = adopt(new CMesh());
    first->addMeshBuffer(triangle(v3(0, 0, 0), v3(1, 1, 1), v3(0, 1, 0)), nullptr, nullptr);
    first->recalculateBoundingBox();
    intrusive_ptr<CMesh> second = adopt(new CMesh());
    second->setBoundingBox(box(-2, 0, 0, 0, 3, 0));

    intrusive_ptr<SAnimatedMesh> a = adopt(new SAnimatedMesh(first, EAMT_UNKNOWN));
    EXPECT_EQ(box(0, 0, 0, 1, 1, 1), a->getBoundingBox());
    a->addMesh(second);
    EXPECT_EQ(box(0, 0, 0, 1, 1, 1), a->getBoundingBox()); // not by itself
    a->recalculateBoundingBox();
    EXPECT_EQ(box(-2, 0, 0, 1, 3, 1), a->getBoundingBox());
    EXPECT_EQ(2u, a->getFrameCount());
    EXPECT_EQ(first, a->getMesh(0, 255, -1, -1));
    EXPECT_EQ(second, a->getMesh(1));
    EXPECT_EQ(nullptr, a->getMesh(2));
    EXPECT_EQ(1u, a->getMeshBufferCount()); // frame 0 speaks for the mesh
    EXPECT_EQ(first->getMeshBuffer(0), a->getMeshBuffer(0));

    a->setBoundingBox(box(7, 7, 7, 8, 8, 8));
    intrusive_ptr<IMesh> c = a->clone();
    IAnimatedMesh* copy = static_cast<IAnimatedMesh*>(c.get());
    EXPECT_EQ(EAMT_UNKNOWN, copy->getMeshType());
    EXPECT_EQ(box(7, 7, 7, 8, 8, 8), copy->getBoundingBox());
    EXPECT_EQ(2u, copy->getFrameCount());
    EXPECT_EQ(first, copy->getMesh(0));
    EXPECT_EQ(3, first->getReferenceCount()); // this test, a and the clone
}

} // namespace
