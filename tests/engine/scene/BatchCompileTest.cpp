// Compiling mesh nodes into a batch node through the real scene manager and batch driver, and
// the batch driver's own rules: closing batches that do not fit, leaving out pieces it cannot
// take, the homolaced test and splitting draws into clusters.
#include "engine/core/os.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/BatchTestShader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::test;
using scene::CBatchMesh;
using scene::CBatchSceneNode;

namespace {

intrusive_ptr<scene::CMeshBuffer> triangle(video::IVideoDriver* d)
{
    return makeBatchBuffer(d, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                           positionBytes({0, 0, 0, 1, 0, 0, 0, 1, 0}), u16Bytes({0, 1, 2}));
}

struct SUserCallback : scene::ISegmentCompileCallback
{
    void operator()(CBatchMesh* mesh, void* segment, const scene::SCompileInfo& info) override
    {
        Meshes.push_back(mesh);
        Segments.push_back(u32(reinterpret_cast<uintptr_t>(segment)));
        Managers.push_back(info.SceneManager);
    }
    std::vector<CBatchMesh*> Meshes;
    std::vector<u32> Segments;
    std::vector<scene::CSceneManager*> Managers;
};

struct SCompileScene : SSceneFixture
{
    intrusive_ptr<video::IShader> Shader = addBatchShader(Driver.get(), "compile/shader", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Solid = makeBatchMaterial(Driver.get(), "compile/solid", Shader);
    intrusive_ptr<video::IShader> Shader2 = addBatchShader(Driver.get(), "compile/shader2", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Other = makeBatchMaterial(Driver.get(), "compile/other", Shader2);
    scene::ISceneNode* Group = nullptr;

    SCompileScene()
    {
        Group = new scene::CEmptySceneNode(1);
        Manager->getRootSceneNode()->addChild(Group);
        Group->drop();
    }
    scene::CMeshSceneNode* addMeshNode(const core::vector3df& at, const intrusive_ptr<video::CMaterial>& m,
                                       s32 layer = 0)
    {
        intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
        mesh->addMeshBuffer(triangle(Driver.get()), m, nullptr);
        mesh->recalculateBoundingBox();
        scene::CMeshSceneNode* node = new scene::CMeshSceneNode(
            mesh, -1, at, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
        node->setRenderingLayer(layer);
        Group->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }
};

TEST(BatchCompile, ThreeMeshNodesBecomeTwoBatches)
{
    SCompileScene s;
    s.addMeshNode(core::vector3df(10, 0, 0), s.Solid, 3);
    s.addMeshNode(core::vector3df(20, 0, 0), s.Solid, 3);
    s.addMeshNode(core::vector3df(0, 5, 0), s.Other, 7);
    SUserCallback user;
    ::testing::internal::CaptureStdout();
    CBatchSceneNode* node = s.Manager->compile(s.Group, nullptr, false, &user, nullptr, 0u);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(node);
    const CBatchMesh& mesh = *node->getBatchMesh();
    ASSERT_EQ(2u, mesh.getMeshBufferCount());
    EXPECT_EQ(3u, mesh.getSegmentCount());
    // Higher layers draw first: the layer-7 node's batch comes first.
    EXPECT_EQ(1, mesh.getBatch(0).EndSegment - mesh.getBatch(0).FirstSegment);
    EXPECT_EQ(2, mesh.getBatch(1).EndSegment - mesh.getBatch(1).FirstSegment);
    EXPECT_EQ(7, mesh.getSegment(0)->Layer);
    EXPECT_EQ(3, mesh.getSegment(2)->Layer);
    for (u32 b = 0; b < 2; ++b) {
        const video::CMaterialRenderer& r = *mesh.getMaterial(b)->getMaterialRenderer();
        EXPECT_STREQ("ZeTechnique", r.getTechnique(0).Name.c_str());
        EXPECT_EQ(20u, std::strlen(r.getName()));
        EXPECT_EQ(14u, std::strlen(mesh.getMaterial(b)->getName().c_str()));
    }
    EXPECT_NE(mesh.getMaterial(0)->getMaterialRenderer(), mesh.getMaterial(1)->getMaterialRenderer());
    // World-space vertices: the triangles start at x 10 and x 20 (in either order).
    ASSERT_EQ(6u, mesh.getMeshBuffer(1)->VertexStreams->getVertexCount());
    const float* p = static_cast<const float*>(mesh.getMeshBuffer(1)->VertexStreams->getStreams()[0].Buffer->getData());
    EXPECT_EQ(30.0f, p[0] + p[9]);
    EXPECT_EQ(5.0f, static_cast<const float*>(
                        mesh.getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData())[1]);
    EXPECT_EQ((std::vector<u32>{0, 1, 2}), user.Segments);
    EXPECT_EQ(s.Manager.get(), user.Managers[0]);
    EXPECT_EQ(node->getBatchMesh().get(), user.Meshes[0]);
    EXPECT_EQ(s.Driver.get(), s.Manager->getVideoDriver());
    EXPECT_EQ(s.Driver.get(), s.Manager->getDrawingDriver());
    EXPECT_FALSE(s.Manager->isCompiling());
    EXPECT_EQ(0u, s.Manager->getBatchDriver()->getAppendBufferCount());
    EXPECT_EQ(2u, node->getSolidBatchCount());
    node->drop();
}

TEST(BatchCompile, CastersFiledByTheCompileWalkAreNotKept)
{
    // Shadow casters file themselves in the caster pass, which a compile does not draw: they
    // must not stay filed, or a later frame's receiver pass would draw them once more, or
    // after the compiled sources were deleted (the usual pattern).
    SCompileScene s;
    s.addMeshNode(core::vector3df(0, 0, 0), s.Solid)->setNodeHierarchyAsShadowCaster(true);
    s.addMeshNode(core::vector3df(5, 0, 0), s.Solid)->setNodeHierarchyAsShadowCaster(true);
    ::testing::internal::CaptureStdout();
    CBatchSceneNode* node = s.Manager->compile(s.Group, nullptr, false, nullptr, nullptr, 0u);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(node);
    EXPECT_EQ(2u, node->getBatchMesh()->getSegmentCount());
    EXPECT_EQ(0u, s.Manager->getShadowCasterCount());
    node->drop();
}

TEST(BatchCompile, AnEmptySubtreeGivesAnEmptySetUpNode)
{
    SCompileScene s;
    s.addMeshNode(core::vector3df(0, 0, 0), s.Solid)->setVisible(false);
    CBatchSceneNode* node = s.Manager->compile(s.Group, nullptr, false, nullptr, nullptr,
                                               core::vector3df(0, 0, 0));
    EXPECT_EQ(0u, node->getBatchMesh()->getMeshBufferCount());
    EXPECT_EQ(0u, node->getSolidBatchCount());
    EXPECT_EQ(s.Driver.get(), s.Manager->getDrawingDriver());
    node->drop();
}

TEST(BatchCompile, ACompiledNodeDrawsLikeTheSources)
{
    SCompileScene s;
    s.addMeshNode(core::vector3df(1, 0, 10), s.Solid);
    s.addMeshNode(core::vector3df(-2, 0, 10), s.Solid);
    s.addCamera();
    s.Driver->Draws.clear();
    s.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_EQ(2u, s.Driver->Draws.size());
    ::testing::internal::CaptureStdout();
    CBatchSceneNode* node = s.Manager->compile(s.Group, nullptr, false, nullptr, nullptr, 0u);
    ::testing::internal::GetCapturedStdout();
    s.Group->setVisible(false);
    s.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    s.Driver->Draws.clear();
    ++os::Timer::TickCount;
    s.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    ASSERT_EQ(1u, s.Driver->Draws.size());  // one draw for both triangles
    EXPECT_EQ(6u, s.Driver->Draws[0].Indices.size());
    // The vertices are in world space already.
    float sumX = 0;
    for (u16 i : s.Driver->Draws[0].Indices)
        sumX += s.Driver->Draws[0].Positions[i].X;
    EXPECT_EQ((1 + 2 + 1) + (-2 - 1 - 2), sumX);
}

// The batch driver on its own, with a small append buffer.
struct SDriverFixture : SCompileScene
{
    struct SEnds : scene::IEndOfBatchCallback
    {
        void operator()(scene::CAppendMeshBuffer& b, intrusive_ptr<video::CMaterial>&) override
        {
            Vertices.push_back(b.VertexBytesUsed / b.VertexStride);
        }
        std::vector<u32> Vertices;
    } Ends;
    struct SSegments : scene::ISegmentCompileCallback
    {
        void operator()(CBatchMesh*, void*, const scene::SCompileInfo& info) override
        {
            Pieces.push_back(info.PrimitiveStream->IndexCount);
            Strides.push_back(info.VertexStreams->getStreams()[0].Stride);
        }
        std::vector<u32> Pieces;
        std::vector<u32> Strides;
    } Segments;
    intrusive_ptr<video::CBatchDriver> Batch;

    explicit SDriverFixture(u32 vertexBytes = 12 * 8, u32 indexBytes = 2 * 12)
        : Batch(new video::CBatchDriver(vertexBytes, indexBytes, Driver.get()), false)
    {
        Batch->setCallbacks(&Ends, &Segments, nullptr);
        Batch->addAppendBuffer(intrusive_ptr<scene::CAppendMeshBuffer>(new scene::CAppendMeshBuffer(
            vertexBytes, indexBytes, Batch.get(), video::EBU_DYNAMIC, 0xFFFFFFFF)));
        Batch->setMaterial(Solid, 0, nullptr);
    }
    void drawBuffer(const intrusive_ptr<scene::CMeshBuffer>& mb)
    {
        Batch->draw(intrusive_ptr<const video::CVertexStreams>(mb->VertexStreams.get()), mb->Primitives,
                    nullptr, nullptr);
    }
};

TEST(BatchDriver, ClosesFullBatchesAndLeavesOutWhatCannotFit)
{
    SDriverFixture f;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        f.drawBuffer(triangle(f.Driver.get()));
    ::testing::internal::GetCapturedStdout();
    // 8 vertices and 12 indices of room: the third triangle closes the first batch.
    EXPECT_EQ((std::vector<u32>{6}), f.Ends.Vertices);
    // Twelve vertices never fit an empty buffer: dropped, not baked past it.
    f.drawBuffer(makeBatchBuffer(f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                 std::vector<u8>(12 * 12, 0), u16Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})));
    // Lines and 8-bit indices are left out.
    f.drawBuffer(makeBatchBuffer(f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                 positionBytes({0, 0, 0, 1, 1, 1}), u16Bytes({0, 1}), video::EIT_16BIT,
                                 video::EPT_LINES));
    f.drawBuffer(makeBatchBuffer(f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                 positionBytes({0, 0, 0, 1, 0, 0, 0, 1, 0}), {0, 1, 2}, video::EIT_8BIT));
    // So are quads: no triangle index would be written for them.
    for (video::E_PRIMITIVE_TYPE quads : {video::EPT_QUADS, video::EPT_QUAD_STRIP})
        f.drawBuffer(makeBatchBuffer(f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                     positionBytes({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
                                     u16Bytes({0, 1, 2, 3}), video::EIT_16BIT, quads));
    EXPECT_EQ((std::vector<u32>{3, 3, 3}), f.Segments.Pieces);
    f.Batch->flush();
    EXPECT_EQ((std::vector<u32>{6, 3}), f.Ends.Vertices);
    f.Batch->flush();  // empty: no callback
    EXPECT_EQ(2u, f.Ends.Vertices.size());
    f.Batch->setCallbacks(nullptr, nullptr, nullptr);
}

TEST(BatchDriver, HomolacedStreams)
{
    // ownBuffer: the texture coordinates live in a buffer of their own.
    struct SCase { std::vector<SBatchStreamDesc> streams; u16 strideA, strideB; bool ownBuffer; bool homolaced; int minOffset; };
    CRecordingDriver driver;
    const SCase cases[] = {
        {{{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}, {video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2, 12}}, 20, 20, false, true, 0},
        {{{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 4}, {video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2, 16}}, 24, 24, false, true, 4},
        {{{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}, {video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2, 12}}, 12, 8, false, false, 0},
        {{{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}, {video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2, 0}}, 12, 12, true, false, 0},
    };
    for (const SCase& c : cases) {
        intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(&driver, c.streams, c.strideA, std::vector<u8>(72, 0), u16Bytes({0, 1, 2}));
        mb->VertexStreams->getStream(video::EVA_TEXCOORD0)->Stride = c.strideB;
        if (c.ownBuffer)
            mb->VertexStreams->getStream(video::EVA_TEXCOORD0)->Buffer = driver.createBuffer(
                video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 72, new u8[72](), true);
        int minOffset = -1;
        EXPECT_EQ(c.homolaced, video::CBatchDriver::isVertexStreamHomolaced(
                                   intrusive_ptr<const video::CVertexStreams>(mb->VertexStreams.get()), minOffset));
        EXPECT_EQ(c.minOffset, minOffset);
    }
}

TEST(BatchDriver, SplitsDrawsIntoClustersThatCarryTheirOwnVertices)
{
    SDriverFixture f(12 * 1000, 2 * 3000);
    // Two triangles far apart sharing no vertex, and a grid of 10-unit cells.
    std::vector<u8> v = positionBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 50, 0, 0, 51, 0, 0, 50, 1, 0});
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12, v, u16Bytes({0, 1, 2, 3, 4, 5}));
    f.Batch->compile(core::vector3d<float>(10, 10, 10));
    ::testing::internal::CaptureStdout();
    f.drawBuffer(mb);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<u32>{3, 3}), f.Segments.Pieces);
    // A zero cell size and a zero segment size split nothing.
    f.Segments.Pieces.clear();
    f.Batch->compile(core::vector3d<float>(0, 0, 0));
    f.drawBuffer(mb);
    f.Batch->compile(0u);
    f.drawBuffer(mb);
    EXPECT_EQ((std::vector<u32>{6, 6}), f.Segments.Pieces);
    // Kd-tree: 6 vertices of 12 bytes: segment size 24 wishes 2 vertices a piece (one triangle
    // each), 36 wishes 3 (the farthest triangle and its nearest: both), 72 splits nothing.
    f.Segments.Pieces.clear();
    f.Batch->compile(24u);
    f.drawBuffer(mb);
    f.Batch->compile(36u);
    f.drawBuffer(mb);
    f.Batch->compile(72u);
    f.drawBuffer(mb);
    EXPECT_EQ((std::vector<u32>{3, 3, 6, 6}), f.Segments.Pieces);
    // A segment size below one vertex would make a target of 0: one triangle per piece.
    f.Segments.Pieces.clear();
    f.Batch->compile(1u);
    f.drawBuffer(mb);
    EXPECT_EQ((std::vector<u32>{3, 3}), f.Segments.Pieces);
    // Positions at byte 4 of 16-byte records: pieces keep the record while the buffer holds
    // the last record whole, and are repacked into 12-byte vertices when it ends
    // right after the last position.
    for (const bool whole : {true, false}) {
        std::vector<u8> padded;
        for (size_t i = 0; i < v.size(); i += 12) {
            padded.insert(padded.end(), 4, 0xAA);
            padded.insert(padded.end(), v.begin() + long(i), v.begin() + long(i + 12));
        }
        if (whole)
            padded.insert(padded.end(), 4, 0xAA);
        intrusive_ptr<scene::CMeshBuffer> shifted = makeBatchBuffer(
            f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 4}}, 16, padded,
            u16Bytes({0, 1, 2, 3, 4, 5}));
        f.Segments.Pieces.clear();
        f.Segments.Strides.clear();
        f.Batch->compile(core::vector3d<float>(10, 10, 10));
        f.drawBuffer(shifted);
        EXPECT_EQ((std::vector<u32>{3, 3}), f.Segments.Pieces) << whole;
        EXPECT_EQ((std::vector<u32>(2, whole ? 16u : 12u)), f.Segments.Strides) << whole;
    }
    f.Batch->setCallbacks(nullptr, nullptr, nullptr);
}

} // namespace
