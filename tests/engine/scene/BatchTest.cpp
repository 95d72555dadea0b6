// The batch mesh and its file: segments added and sorted, the repack of a batch mixing static
// and dynamic segments, boxes, the file's header and segment record typed byte by byte, round
// trips in both byte orders through the writer, and a table of damaged archives that must
// leave an empty mesh with a message.
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/BatchClustering.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/COpenGLES2Driver.h"
#include "platform/Rand.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/BatchTestShader.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/RecordingDriver.h"
#include "tools/batchfile/BatchPictureScene.h"
#include "tools/batchfile/lib/BatchFileWriter.h"
#include "tools/batchfile/lib/ModelSceneBatch.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace vantry;
using namespace vantry::test;
using scene::CBatchMesh;
using Bytes = std::vector<u8>;

namespace {

// Keeps only the hex digits, so the spaces in the expected records are for the reader alone: "0500
// 0400" gives the four bytes 05 00 04 00. A digit left over at the end is dropped. The cast to
// unsigned char is needed because isxdigit is undefined for negative character values.
Bytes hex(const char* text)
{
    Bytes out;
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(u8(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes quad(float x, float z) { return positionBytes({x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z}); }

// Holds the driver and two materials of one shader, one solid and one blending. The member
// initialisers use the driver and the shader, so Driver has to come first and Shader before the
// materials; as members go in reverse order, the driver also outlives what was made from it.
class BatchMesh : public ::testing::Test
{
protected:
    CRecordingDriver Driver;
    collada::CResFileManager* Cache = new collada::CResFileManager(nullptr, nullptr);
    intrusive_ptr<video::IShader> Shader = addBatchShader(&Driver, "batchmesh/shader", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Red = makeBatchMaterial(&Driver, "batch/red", Shader);
    intrusive_ptr<video::CMaterial> Glass = makeBatchMaterial(&Driver, "batch/glass", Shader, true);

    ~BatchMesh() override { Cache->drop(); }

    // Batch 0 (solid): quads at x 0 and x 2; batch 1 (blending): a triangle at z 1.
    intrusive_ptr<CBatchMesh> build(bool prepare = true)
    {
        intrusive_ptr<CBatchMesh> m(new CBatchMesh());
        m->addBatch();
        // addSegment takes the vertex count, the index count and the layer, and places the segment
        // behind the last one of the current batch: the second gets vertices 4 to 8 and indices 6
        // to 12, ends exclusive. The buffer handed to setBuffer must hold its data in that same
        // order.
        m->addSegment(4, 6, 0);
        m->addSegment(4, 6, 5);
        Bytes v = quad(0, 0);
        const Bytes w = quad(2, 0);
        v.insert(v.end(), w.begin(), w.end());
        m->setBuffer(0, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12, v,
                                        u16Bytes({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})),
                     Red);
        m->addBatch();
        m->addSegment(3, 3, -2);
        m->setBuffer(1, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                        positionBytes({0, 0, 1, 1, 0, 1, 1, 1, 1}), u16Bytes({0, 1, 2})),
                     Glass);
        // With prepare false the mesh stays as added, for tests that assign segment owners or swap
        // batches before sort. Otherwise the batches are put in order first and the boxes are
        // taken afterwards.
        if (prepare) {
            m->sort(&Driver);
            m->updateBoundingBox();
            m->initStaticSegmentBoundingBoxes();
        }
        return m;
    }

    // The bytes are a copy that lives until load has finished, so callers may pass temporaries. A
    // refused archive shows in the returned mesh, which then has no batches.
    intrusive_ptr<CBatchMesh> load(Bytes bytes)
    {
        intrusive_ptr<CBatchMesh> m(new CBatchMesh());
        io::IReadFile* f = readFileOver(bytes, "zone.bat");
        m->load(f, &Driver, nullptr, nullptr, nullptr);
        f->drop();
        return m;
    }
};

TEST_F(BatchMesh, SegmentsFollowEachOtherInTheirBatch)
{
    intrusive_ptr<CBatchMesh> m = build(false);
    ASSERT_EQ(2u, m->getMeshBufferCount());
    EXPECT_EQ(0, m->getBatch(0).FirstSegment);
    EXPECT_EQ(2, m->getBatch(0).EndSegment);
    const CBatchMesh::SSegment* second = m->getSegment(1);
    EXPECT_EQ(6u, second->FirstIndex);
    EXPECT_EQ(4, second->FirstVertex);
    EXPECT_EQ(8, second->EndVertex);
    EXPECT_EQ(0u, m->getSegment(2)->FirstIndex);  // a new batch starts at 0
    // The batch keeps a material of its own: the name has 14 characters where "batch/red" has 9,
    // and the pointer differs from Red.
    EXPECT_EQ(14u, std::strlen(m->getMaterial(0)->getName().c_str()));
    EXPECT_NE(Red, m->getMaterial(0));
    EXPECT_FALSE(m->clone());
    m->setMaterial(5, Red, nullptr);  // past the count: nothing
    // Two batches without a segment between them start at the same slot.
    m->addBatch();
    m->addBatch();
    EXPECT_EQ(m->getBatch(2).FirstSegment, m->getBatch(3).FirstSegment);
}

// A segment rebuilt from a new source through its material's baker: the batch's vertices and
// indices of that segment change, its ends follow the new geometry within the reserved ranges,
// and a bake argument of 0 changes nothing.
TEST_F(BatchMesh, ARebuiltSegmentTakesItsSourcesGeometry)
{
    intrusive_ptr<CBatchMesh> m = build(false);
    const std::vector<SBatchStreamDesc> layout = {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}};
    // Three vertices and three indices for a segment that reserved four and six, so both ends have
    // to move back. The index order 0, 2, 1 shows that indices are taken over and shifted, not
    // counted up anew.
    intrusive_ptr<scene::CMeshBuffer> source = makeBatchBuffer(
        &Driver, layout, 12, positionBytes({5, 5, 5, 6, 6, 6, 7, 7, 7}), u16Bytes({0, 2, 1}));
    intrusive_ptr<video::CVertexAttributeMap> map(
        new video::CVertexAttributeMap(intrusive_ptr<const video::CVertexStreams>(source->VertexStreams.get())));
    // The bake puts source vertices through the world transform; with the identity the batch
    // receives 5, 6 and 7 as they stand.
    Driver.setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    // A segment handle is the segment's number carried in a pointer, not an address: 1 names the
    // second segment. SUserCallback further down turns such handles back into numbers.
    void* const segment = reinterpret_cast<void*>(uintptr_t(1));
    // Both pointers are taken before the updates and read after them, so the checks also rely on
    // the batch writing into its existing buffers rather than replacing them.
    const float* p = static_cast<const float*>(m->getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData());
    const u16* indices = static_cast<const u16*>(m->getMeshBuffer(0)->Primitives.IndexBuffer->getData());

    // With 0 as third argument the call has to leave the range at 6 to 12 and the data alone;
    // p[12] is the x of vertex 4, still 2 from quad(2, 0).
    m->updateSegmentContent(segment, source.get(), 0, false, Red, map, &Driver);
    u32 first = 0, end = 0;
    m->getIndexRange(first, end, m->getSegment(1));
    EXPECT_EQ(6u, first);
    EXPECT_EQ(12u, end);
    EXPECT_EQ(2.f, p[3 * 4]); // untouched

    // Now the segment takes the source: indices end at 6 + 3 = 9 and vertices at 4 + 3 = 7. The
    // source indices 0, 2, 1 gain the first vertex 4 and become 4, 6, 5.
    m->updateSegmentContent(segment, source.get(), 1, false, Red, map, &Driver);
    m->getIndexRange(first, end, m->getSegment(1));
    EXPECT_EQ(6u, first);
    EXPECT_EQ(9u, end);
    EXPECT_EQ(4, m->getSegment(1)->FirstVertex);
    EXPECT_EQ(7, m->getSegment(1)->EndVertex);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(5.f + v, p[3 * (4 + v) + 1]) << v;
    EXPECT_EQ(4, indices[6]);
    EXPECT_EQ(6, indices[7]);
    EXPECT_EQ(5, indices[8]);
    EXPECT_EQ(0.f, p[0]); // the first segment stays
    EXPECT_EQ(1, indices[1]);
}

// Segment slots are 16-bit numbers with an exclusive end: a mesh holds at most 65535 segments,
// and a segment past that is refused (0xFFFFFFFF) instead of wrapping its batch's end.
TEST_F(BatchMesh, SegmentsPastTheSixteenBitSlotsAreRefused)
{
    intrusive_ptr<CBatchMesh> m(new CBatchMesh());
    m->addBatch();
    // addSegment returns the new segment's number, which runs on across batches: the second batch
    // starts at 60000 and the last accepted number is 65534.
    for (u32 i = 0; i < 60000; ++i)
        ASSERT_EQ(i, m->addSegment(1, 3, 0));
    m->addBatch();
    for (u32 i = 60000; i < 0xFFFF; ++i)
        ASSERT_EQ(i, m->addSegment(1, 3, 0));
    for (int extra = 0; extra < 2; ++extra)
        EXPECT_EQ(0xFFFFFFFFu, m->addSegment(1, 3, 0)) << extra;
    EXPECT_EQ(0xFFFFu, m->getSegmentCount());
    EXPECT_EQ(0xFFFFu, u32(m->getSegmentInfos().size()));
    EXPECT_EQ(60000, m->getBatch(1).FirstSegment);
    EXPECT_EQ(0xFFFF, m->getBatch(1).EndSegment);
    // The last slot is 0xFFFE. The second batch holds 65535 - 60000 = 5535 segments of three
    // indices, so the last one ends at 16605, counted from the start of its own batch.
    EXPECT_EQ(3u * (0xFFFF - 60000), m->getSegment(0xFFFE)->EndIndex);
}

TEST_F(BatchMesh, SortPutsTransparentBatchesLastAndBoxesTheStaticSegments)
{
    intrusive_ptr<CBatchMesh> m = build(false);
    // Swapping the two batch records puts the blending batch first without touching the segments,
    // so sort has something to put right.
    std::swap(m->getBatch(0), m->getBatch(1));  // the blending batch first
    EXPECT_EQ(1u, m->sort(&Driver));
    EXPECT_EQ(Red->getMaterialRenderer(), m->getMaterial(0)->getMaterialRenderer());
    // Segment 2 is the triangle. Its info says batch 1, and Index is its place within that batch,
    // 0, rather than its slot in the whole mesh.
    EXPECT_EQ(0u, m->getSegmentInfos()[2].Index);
    EXPECT_EQ(1u, m->getSegmentInfos()[2].Batch);
    m->initStaticSegmentBoundingBoxes();
    const core::aabbox3d<float>& b = *m->getSegment(1)->BoundingBox;
    EXPECT_EQ(core::vector3d<float>(2, 0, 0), b.MinEdge);
    EXPECT_EQ(core::vector3d<float>(3, 1, 0), b.MaxEdge);
    EXPECT_EQ(core::aabbox3d<float>(0, 0, 0, 3, 1, 1).MaxEdge, m->getBoundingBox().MaxEdge);
}

TEST_F(BatchMesh, SortRepacksAMixedBatchStaticFirst)
{
    intrusive_ptr<CBatchMesh> m(new CBatchMesh());
    m->addBatch();
    m->addSegment(3, 3, 0);
    m->addSegment(3, 3, 0);
    m->addSegment(3, 3, 0);
    // Segment k holds x values 10k to 10k + 2, so a vertex's origin can be read off its x. The
    // second and third triangles have unusual index orders, which the repack has to keep while
    // shifting the numbers.
    m->setBuffer(0, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                    positionBytes({0, 0, 0, 1, 1, 1, 2, 2, 2, 10, 10, 10, 11, 11, 11,
                                                   12, 12, 12, 20, 20, 20, 21, 21, 21, 22, 22, 22}),
                                    u16Bytes({0, 1, 2, 5, 4, 3, 6, 8, 7})),
                 Red);
    intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
    intrusive_ptr<scene::CMeshBuffer> source = m->getMeshBuffer(0);
    // An owner makes the segment dynamic; segments 0 and 2 have none and stay static. Owners are
    // assigned before sort, as sort is the step that moves dynamic segments behind the static
    // ones.
    m->setSegmentOwner(1, source.get(), node.get());
    m->sort(&Driver);
    EXPECT_EQ(2, m->getBatch(0).StaticSegmentCount);
    EXPECT_EQ(1u, m->getDynamicBatchCount());
    EXPECT_EQ(1, m->getMeshBuffer(0)->Proxy);
    // Slots: segment 0, segment 2, then the dynamic segment 1.
    EXPECT_EQ(0u, m->getSegment(0)->Id);
    EXPECT_EQ(2u, m->getSegment(1)->Id);
    EXPECT_EQ(1u, m->getSegment(2)->Id);
    // The info list is indexed by segment id, the segment list by slot: id 1 is now at place 2,
    // while slot 1 holds id 2. Code that kept a slot number across sort would look at another
    // segment.
    EXPECT_EQ(2u, m->getSegmentInfos()[1].Index);
    EXPECT_EQ(3, m->getSegment(1)->FirstVertex);
    EXPECT_EQ(6, m->getSegment(2)->FirstVertex);
    EXPECT_EQ(6u, m->getSegment(2)->FirstIndex);
    const float* p = static_cast<const float*>(m->getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData());
    const float expected[] = {0, 1, 2, 20, 21, 22, 10, 11, 12};
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(expected[v], p[3 * v]) << v;
    // Segment 2 moved from vertex 6 to 3, so its 6, 8, 7 became 3, 5, 4; segment 1 moved from 3 to
    // 6, so its 5, 4, 3 became 8, 7, 6.
    const u16* idx = static_cast<const u16*>(m->getMeshBuffer(0)->Primitives.IndexBuffer->getData());
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 3, 5, 4, 8, 7, 6}), std::vector<u16>(idx, idx + 9));
    // The dynamic segment shows the node's live box; the mesh box takes it in.
    EXPECT_EQ(&node->getBoundingBox(), m->getSegment(2)->BoundingBox);
}

// The dynamic path: after sort the owner's binding names the mesh and the segment, so vertices
// computed for the owner land in the segment's place in the batch; releasing them leaves the
// batch's data; a range or attribute that does not fit is refused; clearing or destroying the
// mesh unlinks the owner, which then gets a buffer of its own again.
TEST_F(BatchMesh, VerticesComputedForADynamicSegmentsOwnerAreWrittenIntoTheBatch)
{
    const std::vector<SBatchStreamDesc> layout = {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}};
    intrusive_ptr<CBatchMesh> m(new CBatchMesh());
    m->addBatch();
    for (int i = 0; i < 3; ++i)
        m->addSegment(3, 3, 0);
    m->setBuffer(0, makeBatchBuffer(&Driver, layout, 12,
                                    positionBytes({0, 0, 0, 1, 1, 1, 2, 2, 2, 10, 10, 10, 11, 11, 11,
                                                   12, 12, 12, 20, 20, 20, 21, 21, 21, 22, 22, 22}),
                                    u16Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8})),
                 Red);
    intrusive_ptr<scene::CMeshBuffer> source =
        makeBatchBuffer(&Driver, layout, 12, positionBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}),
                        u16Bytes({0, 1, 2}));
    source->Proxy = 1;
    intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
    m->setSegmentOwner(1, source.get(), node.get());
    m->sort(&Driver);
    ASSERT_NE(nullptr, source->Binding);
    EXPECT_EQ(m->asBindingSource(), source->Binding->SourceMesh);
    // The link names the segment by its id 1, not by slot 2, where sort has put it; the driver
    // still has to arrive at vertex 6.
    EXPECT_EQ(1u, source->Binding->SourceSegment);
    ASSERT_EQ(6, m->getSegment(2)->FirstVertex); // the dynamic segment went last

    const intrusive_ptr<video::CVertexStreams>& streams = source->VertexStreams;
    // EDAR_SOURCE comes back when the streams now point into the batch's own buffer, so what the
    // owner computes needs no copy.
    ASSERT_EQ(video::EDAR_SOURCE,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    const video::SVertexStream& s = streams->getStreams()[0];
    const video::SVertexStream& batch = m->getMeshBuffer(0)->VertexStreams->getStreams()[0];
    // A counted reference of its own: the buffer can be read after the streams let go of it, and
    // it stays alive past clear(), so the later comparison with the owner's new buffer cannot meet
    // a reused address.
    const intrusive_ptr<video::IBuffer> batchBuffer = batch.Buffer;
    ASSERT_EQ(batchBuffer, s.Buffer);
    for (int v = 0; v < 3; ++v) {
        const float p[3] = {100.f + v, 200.f + v, 300.f + v};
        // The stream's Offset and Stride now describe the batch's buffer: vertices 0 to 2 of the
        // owner land on vertices 6 to 8 of the batch. Both have to be read from the stream after
        // the request, since the owner's own buffer started at offset 0.
        std::memcpy(static_cast<u8*>(s.Buffer->getData()) + s.Offset + v * s.Stride, p, 12);
    }
    // Releasing empties the owner's stream but must leave the batch as written. x reads 0 to 2, 20
    // to 22 and 100 to 102, and float 26, the z of vertex 8, is 302.
    Driver.releaseProcessBuffer(video::EPBT_BOUND, streams, 0, video::EVAM_POSITION,
                                source->Binding);
    EXPECT_EQ(nullptr, streams->getStreams()[0].Buffer);
    const float* p = static_cast<const float*>(batchBuffer->getData());
    ASSERT_NE(nullptr, p);
    const float expected[] = {0, 1, 2, 20, 21, 22, 100, 101, 102};
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(expected[v], p[3 * v]) << v;
    EXPECT_EQ(302.f, p[3 * 8 + 2]);

    // More vertices than the segment holds, or an attribute the batch lacks: refused.
    EXPECT_EQ(video::EDAR_FAILED,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 4, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    intrusive_ptr<scene::CMeshBuffer> withNormals = makeBatchBuffer(
        &Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}, {video::EVA_NORMAL, video::EVAVT_FLOAT, 3, 12}},
        24, Bytes(72, 0), u16Bytes({0, 1, 2}));
    // The link is set by hand to what sort would have made, so that the refusal comes from the
    // extra attribute alone. It is taken back by hand as well, because this buffer was not given
    // to the mesh through setSegmentOwner.
    Driver.ensureBinding(withNormals->getBindingSlot());
    withNormals->Binding->SourceMesh = m->asBindingSource();
    withNormals->Binding->SourceSegment = 1;
    EXPECT_EQ(video::EDAR_FAILED,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION | video::EVAM_NORMAL,
                                      withNormals->VertexStreams, withNormals->getBindingSlot(), true));
    withNormals->Binding->SourceMesh = nullptr;

    m->clear();
    EXPECT_EQ(nullptr, source->Binding->SourceMesh);
    EXPECT_EQ(0u, source->Binding->SourceSegment);
    // The same request as the first one, now answered with EDAR_SUCCESS: without a link the owner
    // is given a buffer of its own.
    EXPECT_EQ(video::EDAR_SUCCESS,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    EXPECT_NE(batchBuffer, streams->getStreams()[0].Buffer);

    // A mesh that goes while linked leaves no link behind.
    intrusive_ptr<CBatchMesh> other(new CBatchMesh());
    other->addBatch();
    other->addSegment(3, 3, 0);
    other->setBuffer(0, makeBatchBuffer(&Driver, layout, 12, Bytes(36, 0), u16Bytes({0, 1, 2})), Red);
    other->setSegmentOwner(0, source.get(), node.get());
    other->sort(&Driver);
    EXPECT_EQ(other->asBindingSource(), source->Binding->SourceMesh);
    // The pointer holds the only reference, so reset destroys the mesh; the source outlives it and
    // must not keep its address.
    other.reset();
    EXPECT_EQ(nullptr, source->Binding->SourceMesh);
}

TEST_F(BatchMesh, DynamicBoxesAreGatheredOncePerTick)
{
    intrusive_ptr<CBatchMesh> m = build(false);
    intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
    // The dynamic segment is in the second batch: every batch is visited, not the first ones.
    m->setSegmentOwner(2, m->getMeshBuffer(1).get(), node.get());
    m->sort(&Driver);
    m->initStaticSegmentBoundingBoxes();
    // The first query of this tick gathers the live box into the mesh's own. The quads already
    // reach x 0, so the expected minimum is the smaller of 0 and the node's.
    const core::aabbox3d<float> first = m->getBoundingBox();
    EXPECT_EQ(node->getBoundingBox().MinEdge.X < 0 ? node->getBoundingBox().MinEdge.X : 0.0f,
              first.MinEdge.X);
    // A box set by hand shows whether a query gathers again: in the same tick 5 is kept, and once
    // the tick has moved on the gathered minimum is back.
    m->setBoundingBox(core::aabbox3d<float>(5, 5, 5, 6, 6, 6));
    EXPECT_EQ(5.0f, m->getBoundingBox().MinEdge.X);  // same tick: kept
    ++os::Timer::TickCount;
    EXPECT_EQ(first.MinEdge.X, m->getBoundingBox().MinEdge.X);
}

// A node whose box the test sets.
struct SBoxNode : scene::CEmptySceneNode
{
    explicit SBoxNode(const core::aabbox3df& box) : scene::CEmptySceneNode(1) { Box = box; }
};

// When every batch holds a dynamic segment, the static segments of those batches still count:
// the live boxes extend the static box; only a mesh without any static segment takes the
// live boxes alone.
TEST_F(BatchMesh, DynamicBoxesExtendTheStaticSegmentsOfMixedBatches)
{
    struct SCase
    {
        const char* what;
        bool staticQuads;
        core::aabbox3df expected;
    };
    // Both cases have the owner's box at x 10 to 11. With the quads at x 0 to 3 the union runs
    // from 0 to 11, its z of 1 coming from the live box; without them nothing may pull the minimum
    // down to 0.
    const SCase cases[] = {
        {"mixed batch", true, core::aabbox3df(0, 0, 0, 11, 1, 1)},
        {"dynamic only", false, core::aabbox3df(10, 0, 0, 11, 1, 1)},
    };
    for (const SCase& c : cases) {
        intrusive_ptr<CBatchMesh> m(new CBatchMesh());
        m->addBatch();
        Bytes v;
        std::vector<u16> indices;
        if (c.staticQuads) {
            m->addSegment(4, 6, 0);
            m->addSegment(4, 6, 0);
            v = quad(0, 0);
            const Bytes w = quad(2, 0);
            v.insert(v.end(), w.begin(), w.end());
            indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        }
        const u32 dynamic = m->addSegment(3, 3, 0);
        // Vertices so far, 12 bytes each: the two quads' 96 bytes give 8, an empty list gives 0.
        // The dynamic triangle's indices start there.
        const u16 base = u16(v.size() / 12);
        const Bytes t = positionBytes({10, 0, 0, 11, 0, 0, 11, 1, 1});
        v.insert(v.end(), t.begin(), t.end());
        indices.insert(indices.end(), {base, u16(base + 1), u16(base + 2)});
        m->setBuffer(0, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12, v,
                                        u16Bytes(indices)),
                     Red);
        intrusive_ptr<SBoxNode> node(new SBoxNode(core::aabbox3df(10, 0, 0, 11, 1, 1)), false);
        m->setSegmentOwner(dynamic, m->getMeshBuffer(0).get(), node.get());
        // The owner is set first, then comes sort, then the boxes: sort divides the segments into
        // static and dynamic, and the static boxes are taken from that division.
        m->sort(&Driver);
        m->updateBoundingBox();
        m->initStaticSegmentBoundingBoxes();
        EXPECT_EQ(1u, m->getDynamicBatchCount()) << c.what;
        const core::aabbox3df& box = m->getBoundingBox();
        EXPECT_EQ(c.expected.MinEdge, box.MinEdge) << c.what;
        EXPECT_EQ(c.expected.MaxEdge, box.MaxEdge) << c.what;
    }
}

TEST_F(BatchMesh, HeaderAndSegmentRecordsFollowTheLayout)
{
    intrusive_ptr<CBatchMesh> m = build();
    const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, os::EE_LITTLE, false);
    ASSERT_FALSE(file.empty());
    // 44 bytes: three fixed ones and the byte-order flag, the mesh box from (0, 0, 0) to (3, 1, 1)
    // as six floats, a zero, 2 batches, 3 segments and 0x2c, which is 44 again. The segment count
    // therefore sits at offset 36, where the damage table below overwrites it.
    EXPECT_EQ(hex("424154 00"
                  "00000000 00000000 00000000 00004040 0000803f 0000803f"
                  "00000000 02000000 03000000 2c000000"),
              ov::batchfile::ReadEntry(file, "header.bin"));
    const Bytes segments = ov::batchfile::ReadEntry(file, "segments_info.bin");
    ASSERT_EQ(3u * 49, segments.size());
    // Record 1 starts at byte 49: id 1, the box (2, 0, 0) to (3, 1, 0), first index 6 and end 12,
    // which is stored twice, one byte, layer 5, then first vertex 4 and end 8, again stored twice.
    // That is 4 + 24 + 12 + 1 + 8 = 49 bytes.
    EXPECT_EQ(hex("01000000"
                  "00000040 00000000 00000000 00004040 0000803f 00000000"
                  "06000000 0c000000 0c000000 01 0500 0400 0800 0800"),
              Bytes(segments.begin() + 49, segments.begin() + 98));
    const Bytes info = ov::batchfile::ReadEntry(file, "batch_info.bin");
    // A batch takes 12 bytes followed by its maps. After four fixed bytes come the segment count
    // and the static count, then the byte count of the maps, 0x1e = 30. One map each puts the
    // second batch's record at 12 + 30 = 42.
    EXPECT_EQ(hex("41424154 0200 0200 1e00 0000"), Bytes(info.begin(), info.begin() + 12));
    EXPECT_EQ(hex("41424154 0100 0100 1e00 0100"), Bytes(info.begin() + 42, info.begin() + 54));
    EXPECT_TRUE(ov::batchfile::ReadEntry(file, "segment_streaming_info.bin").empty());
}

TEST_F(BatchMesh, RoundTripsInBothByteOrders)
{
    const std::vector<std::string> entries = {"header.bin", "segments_table.bin", "batch_info.bin",
                                              "segments_info.bin", "batch_data.bin",
                                              "segment_streaming_info.bin"};
    for (os::E_ENDIAN endian : {os::EE_LITTLE, os::EE_BIG}) {
        intrusive_ptr<CBatchMesh> m = build();
        const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, endian, true);
        // Byte 3 tells the loader the byte order; the loaded mesh must come out the same for both.
        EXPECT_EQ(endian == os::EE_BIG ? 1 : 0, ov::batchfile::ReadEntry(file, "header.bin")[3]);
        intrusive_ptr<CBatchMesh> loaded = load(file);
        ASSERT_EQ(2u, loaded->getMeshBufferCount()) << endian;
        EXPECT_EQ(3u, loaded->getSegmentCount());
        EXPECT_EQ(Glass->getMaterialRenderer(), loaded->getMaterial(1)->getMaterialRenderer());
        EXPECT_EQ(1, loaded->getSegment(1)->OwnsBoundingBox);
        // Writing the loaded mesh again with the same arguments compares whole entries, which
        // covers fields the checks above do not name. The material file is not in the list.
        const Bytes again = ov::batchfile::WriteBatchFile(*loaded, &Driver, endian, true);
        for (const std::string& e : entries)
            EXPECT_EQ(ov::batchfile::ReadEntry(file, e), ov::batchfile::ReadEntry(again, e))
                << e << " endian " << endian;
        // Streaming offsets: the first segment's vertices start after the record's headers.
        const Bytes streaming = ov::batchfile::ReadEntry(file, "segment_streaming_info.bin");
        // Three segments with 8 bytes each. The first number is copied out natively in both rounds
        // and has to be 45 both times: flag 1, entry count 4, one entry 12, scale and offset 24,
        // vertex count 4.
        ASSERT_EQ(24u, streaming.size());
        u32 v0 = 0;
        std::memcpy(&v0, streaming.data(), 4);
        EXPECT_EQ(1u + 4 + 12 + 24 + 4, v0);
    }
}

// Sort moves a batch's dynamic segments behind its static ones, so the first record of a
// saved batch need not carry the lowest id of its slots; the file still loads, every segment
// in the slot its table entry names.
TEST_F(BatchMesh, ASortedMixedBatchRoundTrips)
{
    for (os::E_ENDIAN endian : {os::EE_LITTLE, os::EE_BIG}) {
        intrusive_ptr<CBatchMesh> m = build(false);
        intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
        m->setSegmentOwner(0, m->getMeshBuffer(0).get(), node.get());
        m->sort(&Driver);
        ASSERT_EQ(1u, m->getSegment(0)->Id);  // the dynamic segment 0 went behind segment 1
        const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, endian, false);
        intrusive_ptr<CBatchMesh> loaded = load(file);
        ASSERT_EQ(2u, loaded->getMeshBufferCount()) << endian;
        ASSERT_EQ(3u, loaded->getSegmentCount()) << endian;
        // Ids are looked up through getSlot because slots and ids differ here; 0xFFFFFFFF would
        // mean that the id has no slot. Comparing FirstVertex shows that a segment kept its place
        // in the buffer along with its id.
        for (u32 id = 0; id < 3; ++id) {
            const u32 slot = loaded->getSlot(id);
            ASSERT_NE(0xFFFFFFFFu, slot) << id;
            EXPECT_EQ(id, loaded->getSegment(slot)->Id) << id;
            EXPECT_EQ(m->getSegment(m->getSlot(id))->FirstVertex, loaded->getSegment(slot)->FirstVertex) << id;
        }
    }
}

TEST_F(BatchMesh, OtherFlagValuesReadNatively)
{
    intrusive_ptr<CBatchMesh> m = build();
    // 7 is neither byte order. The writer stores it as given, and a loader that treats it as
    // native finds the two batches.
    const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, os::E_ENDIAN(7), false);
    EXPECT_EQ(7, ov::batchfile::ReadEntry(file, "header.bin")[3]);
    EXPECT_EQ(2u, load(file)->getMeshBufferCount());
}

// One way to spoil a good archive: entries to leave out, or one entry to change. With an empty
// entry name nothing is rewritten, so offset and bytes count only when entry is set.
struct SDamage
{
    const char* what;
    std::vector<std::string> drop;
    std::string entry;
    int offset;            // -1: replace the entry by `bytes`; else overwrite at offset
    Bytes bytes;
};

TEST_F(BatchMesh, DamagedFilesLeaveAnEmptyMeshWithAMessage)
{
    intrusive_ptr<CBatchMesh> m = build();
    const Bytes good = ov::batchfile::WriteBatchFile(*m, &Driver, os::EE_LITTLE, false);
    // A well-formed model file whose only material has a name the batches do not use, for the case
    // in which the archive is whole but a batch's material cannot be found.
    ov::modelfile::SModelDesc other;
    other.materials.push_back(ov::modelfile::SMaterialDesc{"x", "not/there", "", "", 0xFFFFFFFFu});
    // The offsets follow the layouts of the record test. Header 36 is the segment count; in
    // batch_info 4 and 6 are the segment and static counts and 12 is the first map. Segment
    // records are 49 bytes, so 49 + 32 and 49 + 45 are the index and vertex ends of segment 1, and
    // 98 is the id in the third record, which belongs to batch 1.
    const SDamage cases[] = {
        {"no header", {"header.bin"}, "", 0, {}},
        {"no segment table", {"segments_table.bin"}, "", 0, {}},
        {"no batch data", {"batch_data.bin"}, "", 0, {}},
        {"no segment records", {"segments_info.bin"}, "", 0, {}},
        {"no materials", {"materials.bdae"}, "", 0, {}},
        {"materials not a model file", {}, "materials.bdae", -1, Bytes(40, 7)},
        {"material name unknown", {}, "materials.bdae", -1, ov::modelfile::WriteModelFile(other)},
        {"short header", {}, "header.bin", -1, Bytes(20, 0)},
        {"segment count past the table", {}, "header.bin", 36, {9, 0, 0, 0}},
        {"huge segment count", {}, "header.bin", 36, {0xff, 0xff, 0xff, 0x7f}},
        {"table names batch 7", {}, "segments_table.bin", 0, {7, 0, 0, 0}},
        {"segment id past the count", {}, "segments_info.bin", 0, {99, 0, 0, 0}},
        {"segment id of another batch", {}, "segments_info.bin", 98, {0, 0, 0, 0}},
        {"more static segments than segments", {}, "batch_info.bin", 6, {3, 0}},
        {"batch with more segments than records", {}, "batch_info.bin", 4, {9, 0}},
        {"vertex range past the buffer", {}, "segments_info.bin", 49 + 45, {100, 0}},
        {"index range past the buffer", {}, "segments_info.bin", 49 + 32, {200, 0, 0, 0}},
        {"mesh-buffer record cut", {}, "batch_data.bin", -1, Bytes(30, 0)},
        {"attribute map names a missing stream", {}, "batch_info.bin", 12, {5}},
    };
    for (const SDamage& c : cases) {
        std::vector<std::pair<std::string, Bytes>> add;
        if (!c.entry.empty()) {
            Bytes e = ov::batchfile::ReadEntry(good, c.entry);
            if (c.offset < 0)
                e = c.bytes;
            else
                std::memcpy(&e[size_t(c.offset)], c.bytes.data(), c.bytes.size());
            add.emplace_back(c.entry, e);
        }
        const Bytes bad = ov::batchfile::RewriteArchive(good, add, c.drop);
        // Catches what load logs. A refusal has to leave a message as well as a mesh without
        // batches and segments, even where the damage turns up after some records were read.
        vantry::test::CCapturingLogger logged;
        intrusive_ptr<CBatchMesh> loaded = load(bad);
        const std::string out = logged.text();
        EXPECT_EQ(0u, loaded->getMeshBufferCount()) << c.what;
        EXPECT_EQ(0u, loaded->getSegmentCount()) << c.what;
        EXPECT_FALSE(out.empty()) << c.what;
    }
    vantry::test::CCapturingLogger logged2;
    EXPECT_EQ(0u, load(Bytes(100, 0x50))->getMeshBufferCount());
    EXPECT_NE(std::string::npos, logged2.text().find("header.bin doesn't exist!"));
}

TEST_F(BatchMesh, AHeaderWithoutBatchesNeedsNoOtherEntry)
{
    intrusive_ptr<CBatchMesh> empty(new CBatchMesh());
    const Bytes file = ov::batchfile::WriteBatchFile(*empty, &Driver, os::EE_LITTLE, false);
    // Leaving out batch data, segment records or materials is damage in the table above. With a
    // batch count of 0 they are not asked for, and the box of the empty mesh counts as settled.
    const Bytes bare = ov::batchfile::RewriteArchive(
        file, {}, {"batch_info.bin", "segments_info.bin", "batch_data.bin", "materials.bdae"});
    intrusive_ptr<CBatchMesh> loaded = load(bare);
    EXPECT_EQ(0u, loaded->getMeshBufferCount());
    EXPECT_FALSE(loaded->isBoundingBoxDirty());
}

} // namespace

namespace {

// batch_info.bin with the given number of 30-byte maps per batch: each batch's 12-byte record
// (its map byte count rewritten), then its first map repeated or dropped.
Bytes withMaps(const Bytes& info, u16 maps)
{
    Bytes out;
    size_t at = 0;
    while (at + 12 <= info.size()) {
        // The old byte count is read before the copy is changed, as the step to the next batch's
        // record in info still needs it: 12 + 30 bytes, whatever number of maps is written.
        u16 bytes = 0;
        std::memcpy(&bytes, &info[at + 8], 2);
        Bytes record(info.begin() + long(at), info.begin() + long(at + 12));
        const u16 stored = u16(maps * 30);
        std::memcpy(&record[8], &stored, 2);
        out.insert(out.end(), record.begin(), record.end());
        for (u16 k = 0; k < maps; ++k)
            out.insert(out.end(), info.begin() + long(at + 12), info.begin() + long(at + 42));
        at += 12 + bytes;
    }
    return out;
}

} // namespace

TEST_F(BatchMesh, TheStoredMapCountGovernsTheMapsRead)
{
    intrusive_ptr<CBatchMesh> m = build();
    const Bytes good = ov::batchfile::WriteBatchFile(*m, &Driver, os::EE_LITTLE, false);
    const Bytes info = ov::batchfile::ReadEntry(good, "batch_info.bin");
    // Saved without maps, and with one map more than the material has passes: both batches
    // load, with the stored map or each stream mapped to its own attribute.
    for (u16 maps : {u16(0), u16(2)}) {
        const Bytes file = ov::batchfile::RewriteArchive(
            good, {{"batch_info.bin", withMaps(info, maps)}}, {});
        intrusive_ptr<CBatchMesh> loaded = load(file);
        ASSERT_EQ(2u, loaded->getMeshBufferCount()) << maps;
        EXPECT_EQ(3u, loaded->getSegmentCount()) << maps;
        intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            loaded->getMaterialVertexAttributeMap(1);
        // Even without a stored map the batch gets one for technique 0, pass 0, and position still
        // maps to 0.
        ASSERT_TRUE(map && map->get(0, 0)) << maps;
        EXPECT_EQ(0, (*map->get(0, 0))[video::EVA_POSITION]) << maps;
    }
    // A byte count that is no whole number of maps is damage.
    Bytes odd = info;
    // Byte 8 is the low byte of the first batch's map byte count: 30 becomes 31, one byte more
    // than a whole map.
    odd[8] = 31;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0u, load(ov::batchfile::RewriteArchive(good, {{"batch_info.bin", odd}}, {}))
                      ->getMeshBufferCount());
    ::testing::internal::GetCapturedStdout();
}

// Mesh-buffer records of batch files: one record typed byte by byte from the record layout,
// round trips in both byte orders over the value and index types, the header-only reader, and
// a table of damaged records that must be refused.
namespace {

// Turns the golden text into bytes, two digits at a time, skipping characters that are not hex
// digits so that fields can be spaced apart. "1000" gives 10 00, the little-endian 16 of a stride.
std::vector<u8> hexBytes(const char* hex)
{
    std::vector<u8> out;
    std::string digits;
    for (const char* p = hex; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(u8(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Position (3 floats) and TexCoord0 (2 unsigned bytes): offsets 0 and 12, stride 16, two
// padding bytes per vertex; one triangle 0, 1, 1 with 16-bit indices.
const char* GoldenRecord =
    "00"                                  // dynamic flag
    "02000000"                            // two attribute entries
    "00000000 0000 0600 0300 1000"        // Position, Float x 3 at 0, stride 16
    "0c000000 0100 0100 0200 1000"        // TexCoord0, Unsigned Byte x 2 at 12
    "000000000000000000000000000000000000000000000000"  // Position scale, offset
    "000000000000000000000000000000000000000000000000"  // TexCoord0 scale, offset
    "02000000"                            // two vertices
    "0000803f 00000040 00004040 0a14 0000"  // (1, 2, 3) (10, 20) padding
    "00008040 0000a040 0000c040 1e28 0000"  // (4, 5, 6) (30, 40) padding
    "06000000 01000000 03000000 01000000 00000000 02000000"  // triangles, u16, 3, 1, 0..2
    "0000 0100 0100";

intrusive_ptr<scene::CMeshBuffer> goldenBuffer(video::IVideoDriver* d)
{
    std::vector<u8> v = positionBytes({1, 2, 3});
    v.insert(v.end(), {10, 20, 0, 0});
    std::vector<u8> w = positionBytes({4, 5, 6});
    w.insert(w.end(), {30, 40, 0, 0});
    v.insert(v.end(), w.begin(), w.end());
    return makeBatchBuffer(d, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0},
                               {video::EVA_TEXCOORD0, video::EVAVT_UBYTE, 2, 12}},
                           16, v, u16Bytes({0, 1, 1}));
}

class BatchStream : public ::testing::Test
{
protected:
    intrusive_ptr<video::CNullDriver> Driver{
        new video::CNullDriver(static_cast<IDevice*>(nullptr)), false};

    // Returns the record and checks the primitive header's size on the way: save returns it and
    // also stores it through the last pointer, 24 for six 32-bit fields.
    std::vector<u8> write(const intrusive_ptr<scene::CMeshBuffer>& mb, bool reversed,
                          u32* vertexHeader = nullptr)
    {
        io::CMemoryWriteFile f(64);
        u32 primitiveHeader = 0;
        EXPECT_EQ(24u, io::save(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), &f, reversed,
                                vertexHeader, &primitiveHeader));
        EXPECT_EQ(24u, primitiveHeader);
        return bytesOf(f);
    }

    intrusive_ptr<scene::CMeshBuffer> read(std::vector<u8>& bytes, bool reversed)
    {
        io::IReadFile* f = readFileOver(bytes);
        intrusive_ptr<scene::CMeshBuffer> mb = io::loadMB(f, reversed, Driver.get());
        f->drop();
        return mb;
    }
};

TEST_F(BatchStream, WritesTheRecordLayoutByteForByte)
{
    u32 vertexHeader = 0;
    const std::vector<u8> bytes = write(goldenBuffer(Driver.get()), false, &vertexHeader);
    EXPECT_EQ(hexBytes(GoldenRecord), bytes);
    // The vertex data starts at 81: flag 1, entry count 4, two entries of 12, two scale and offset
    // sets of 24, vertex count 4. The offsets in the byte-order and damage tests build on this
    // number.
    EXPECT_EQ(1u + 4 + 24 + 48 + 4, vertexHeader);
    EXPECT_EQ(16u, io::getVertexStreamsStride(*goldenBuffer(Driver.get())->VertexStreams));
}

TEST_F(BatchStream, ReadsTheTypedRecord)
{
    std::vector<u8> bytes = hexBytes(GoldenRecord);
    intrusive_ptr<scene::CMeshBuffer> mb = read(bytes, false);
    ASSERT_TRUE(mb);
    const video::CVertexStreams& s = *mb->VertexStreams;
    ASSERT_EQ(2u, s.getVertexCount());
    const video::SVertexStream& uv = *s.getStream(video::EVA_TEXCOORD0);
    EXPECT_EQ(12u, uv.Offset);
    EXPECT_EQ(16u, uv.Stride);
    const u8* data = static_cast<const u8*>(uv.Buffer->getData());
    EXPECT_EQ(30, data[16 + 12]);
    float y = 0;
    std::memcpy(&y, data + 16 + 4, 4);
    EXPECT_EQ(5.0f, y);
    EXPECT_EQ(3u, mb->Primitives.IndexCount);
    EXPECT_EQ(u16(video::EIT_16BIT), mb->Primitives.IndexType);
    // Unsigned-byte texture coordinates count as quantized.
    EXPECT_NE(0, s.getFlags() & 0x8);
    EXPECT_EQ(0, s.getFlags() & 0x4);
}

// The streams share one interleaved vertex of stride bytes. A stride above the sum of the streams
// leaves padding, as 14 does over 6 + 3 + 4 = 13.
struct SRoundTripCase
{
    const char* what;
    std::vector<SBatchStreamDesc> streams;
    u16 stride;
    video::E_INDEX_TYPE indexType;
};

TEST_F(BatchStream, RoundTripsInBothByteOrders)
{
    const SRoundTripCase cases[] = {
        {"float position, u16 indices", {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
         video::EIT_16BIT},
        {"short position, byte normal, colour",
         {{video::EVA_POSITION, video::EVAVT_SHORT, 3, 0},
          {video::EVA_NORMAL, video::EVAVT_BYTE, 3, 6},
          {video::EVA_COLOR0, video::EVAVT_UBYTE, 4, 9}},
         14, video::EIT_8BIT},
        {"int and unsigned short streams, u32 indices",
         {{video::EVA_POSITION, video::EVAVT_INT, 3, 0},
          {video::EVA_TEXCOORD0, video::EVAVT_USHORT, 2, 12}},
         16, video::EIT_32BIT},
        {"no index buffer", {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
         video::EIT_NONE},
    };
    for (const SRoundTripCase& c : cases)
        for (bool reversed : {false, true}) {
            std::vector<u8> data(3u * c.stride);
            // The bytes 1, 8, 15 and so on differ from their neighbours, so a value whose bytes
            // were swapped on one side only does not come back equal.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = u8(i * 7 + 1);
            std::vector<u8> indices;
            const u32 size = c.indexType == video::EIT_8BIT ? 1 : (c.indexType == video::EIT_32BIT ? 4 : 2);
            if (c.indexType != video::EIT_NONE) {
                // The indices are laid down low byte first: as a 32-bit number the 2 is 02 00 00
                // 00. They lie below the three vertices, as the reader refuses indices past them.
                for (u32 i : {2u, 0u, 1u})
                    for (u32 b = 0; b < size; ++b)
                        indices.push_back(b == 0 ? u8(i) : u8(0));
            }
            intrusive_ptr<scene::CMeshBuffer> mb =
                makeBatchBuffer(Driver.get(), c.streams, c.stride, data, indices, c.indexType);
            mb->Proxy = 1;
            std::vector<u8> bytes = write(mb, reversed);
            intrusive_ptr<scene::CMeshBuffer> back = read(bytes, reversed);
            ASSERT_TRUE(back) << c.what << " reversed " << reversed;
            EXPECT_EQ(1, back->Proxy) << c.what;
            EXPECT_EQ(mb->Primitives.IndexCount, back->Primitives.IndexCount) << c.what;
            EXPECT_EQ(3u, back->Primitives.VertexEnd) << c.what;
            // Writing what was read gives the same bytes again.
            EXPECT_EQ(bytes, write(back, reversed)) << c.what << " reversed " << reversed;
            if (c.indexType == video::EIT_NONE) {
                EXPECT_FALSE(back->Primitives.IndexBuffer) << c.what;
            }
        }
}

TEST_F(BatchStream, ReversedRecordsSwapEveryWideField)
{
    const std::vector<u8> native = write(goldenBuffer(Driver.get()), false);
    const std::vector<u8> reversed = write(goldenBuffer(Driver.get()), true);
    ASSERT_EQ(native.size(), reversed.size());
    // The count fills bytes 1 to 4, so its low byte moves to 4. Vertex data starts at 81: 1.0f is
    // 00 00 80 3f natively and begins with 3f reversed, while the texture byte 10 stays at 81 + 12
    // = 93. After 32 data bytes the primitive header begins at 113, and its fourth field, the
    // primitive count, ends at 128.
    EXPECT_EQ(0x02, reversed[4]);                  // entry count, big end last
    EXPECT_EQ(0x3f, reversed[81]);                 // 1.0f reversed
    EXPECT_EQ(10, reversed[93]);                   // single bytes stay
    EXPECT_EQ(0x01, reversed[128]);                // primitive count reversed
}

TEST_F(BatchStream, HeaderReaderSkipsToTheNextRecord)
{
    std::vector<u8> bytes = write(goldenBuffer(Driver.get()), false);
    const std::vector<u8> second = write(goldenBuffer(Driver.get()), false);
    bytes.insert(bytes.end(), second.begin(), second.end());
    io::IReadFile* f = readFileOver(bytes);
    io::SPrimitiveStreamDesc d;
    // Fills d and returns the stream layout without vertices, then leaves the file at the end of
    // the record. What remains is as long as the second record, and loading that one from here
    // proves the position.
    intrusive_ptr<video::CVertexStreams> s = io::loadHeadersAndSkipData(f, d, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(0u, s->getVertexCount());
    EXPECT_EQ(3u, d.IndexCount);
    EXPECT_EQ(long(second.size()), long(f->getSize() - f->getPos()));
    EXPECT_TRUE(io::loadMB(f, false, Driver.get()));
    f->drop();
}

struct SDamageCase
{
    const char* what;
    u32 offset;
    std::vector<u8> bytes;
};

TEST_F(BatchStream, RefusesDamagedRecords)
{
    // Entries start at 5 and 17 and hold offset (4 bytes), attribute, type, component count and
    // stride (2 each). The vertex count is at 77, the primitive header at 113, its index count at
    // 121, the vertex range at 129 and 133, the indices at 137. Two texture bytes at 15 would end
    // at 17, past the stride of 16.
    const SDamageCase cases[] = {
        {"no entries", 1, {0, 0, 0, 0}},
        {"31 entries", 1, {31, 0, 0, 0}},
        {"attribute 30", 21, {30, 0}},
        {"value type 7", 11, {7, 0}},
        {"no components", 13, {0, 0}},
        {"five components", 25, {5, 0}},
        {"attribute past the stride", 17, {15, 0, 0, 0}},
        {"strides differ", 27, {20, 0}},
        {"zero stride", 15, {0, 0}},
        {"first entry not the position", 9, {1, 0}},
        {"entries out of order", 21, {0, 0}},
        {"vertex count past the file", 77, {0xff, 0xff, 0xff, 0x0f}},
        {"primitive type 9", 113, {9, 0, 0, 0}},
        {"index type 3", 117, {3, 0, 0, 0}},
        {"vertex range reversed", 129, {3, 0, 0, 0}},
        {"vertex range past the vertices", 133, {3, 0, 0, 0}},
        {"index count past the file", 121, {0, 0, 1, 0}},
        {"index past the vertices", 139, {2, 0}},
    };
    for (const SDamageCase& c : cases) {
        std::vector<u8> bytes = hexBytes(GoldenRecord);
        std::memcpy(&bytes[c.offset], c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(read(bytes, false)) << c.what;
    }
    std::vector<u8> bytes = hexBytes(GoldenRecord);
    // The whole record is 81 + 32 + 24 + 6 = 143 bytes; the loop tries lengths 0 to 142, so a cut
    // inside a header, the vertices or the indices has to be refused alike.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<u8> shorter(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(read(shorter, false)) << "cut at " << cut;
    }
}

TEST_F(BatchStream, RefusesSetsThatWouldNotReadBack)
{
    // A texture-coordinate stream without data would change the number of decode pairs.
    intrusive_ptr<scene::CMeshBuffer> mb = goldenBuffer(Driver.get());
    mb->VertexStreams->getStream(video::EVA_TEXCOORD0)->Buffer.reset();
    io::CMemoryWriteFile f(16);
    EXPECT_EQ(0u, io::save(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), &f, false, nullptr,
                           nullptr));
    EXPECT_EQ(0u, f.getBufferSize());
}

} // namespace

// Clustering of a draw's triangles: grid keys and cells, kd-tree cluster sizes and order,
// k-means seeding, and triangles whose centre is not finite.
namespace {

// A box of side 2 around the point, so its centre, which the clustering goes by, is (x, y, z)
// itself. The number n is the record's first member, and clusters list triangles by it.
STriangleRecord at(u32 n, float x, float y, float z)
{
    return STriangleRecord(n, core::aabbox3d<float>(x - 1, y - 1, z - 1, x + 1, y + 1, z + 1));
}

// Finds a cluster by one of its triangles, for tests that do not know its key. Returns the whole
// list, or an empty one if no cluster holds the triangle, which then fails the comparison.
std::vector<u32> clusterOf(const video::SClusterMap& m, u32 triangle)
{
    for (const auto& c : m)
        if (std::find(c.second.begin(), c.second.end(), triangle) != c.second.end())
            return c.second;
    return {};
}

// The next test looks up these two keys for the cells (0, 0, 0) and (1, 0, 0). Clusters come out
// in key order, so a change in the hash would also reorder them.
TEST(BatchClustering, GridKeysHashTheCellText)
{
    struct SCase { const char* text; u32 key; };
    const SCase cases[] = {{"000", 0xFB53DC71u}, {"100", 0xFB53CDE2u}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.key, video::hashCellText(c.text)) << c.text;
}

TEST(BatchClustering, GridCellsFollowTruncatedCentres)
{
    // Dividing by 10 and cutting off the fraction gives 0 for 5 and for -5, so triangles 0 and 1
    // meet in cell 0. Triangle 3 lies in cell (1, 23, 4) and triangle 4 in (12, 3, 4); written
    // without separators both read "1234", so they share a cluster though they are far apart.
    const std::vector<STriangleRecord> records = {
        at(0, 5, 5, 5), at(1, -5, -5, -5), at(2, 15, 5, 5), at(3, 15, 235, 45), at(4, 125, 35, 45)};
    video::SClusterMap m;
    video::spatialGridClustering(m, records, core::vector3d<float>(10, 10, 10));
    // Counted before the lookups with [], which would add an empty cluster for a key that is not
    // there.
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ((std::vector<u32>{0, 1}), m[0xFB53DC71u]);  // cell 0 spans -10..10
    EXPECT_EQ((std::vector<u32>{2}), m[0xFB53CDE2u]);
    EXPECT_EQ((std::vector<u32>{3, 4}), clusterOf(m, 3));  // "1234" twice
    // Hash order, not cell order: cell (1, 0, 0) comes before cell (0, 0, 0).
    std::vector<u32> firsts;
    // The map is ordered by key. 0xFB53CDE2 is below 0xFB53DC71, so the cluster of triangle 2
    // comes up before that of triangle 0.
    for (const auto& c : m)
        firsts.push_back(c.second.front());
    EXPECT_LT(std::find(firsts.begin(), firsts.end(), 2u), std::find(firsts.begin(), firsts.end(), 0u));
}

TEST(BatchClustering, ZeroCellSizeSeparatesOnlySigns)
{
    // Only x varies. With a cell size of 0 in x, 5 and 7 fall together while -3 and 0 each stay
    // alone, which makes three clusters out of four triangles.
    const std::vector<STriangleRecord> records = {at(0, 5, 0, 0), at(1, 7, 0, 0), at(2, -3, 0, 0),
                                                  at(3, 0, 0, 0)};
    video::SClusterMap m;
    video::spatialGridClustering(m, records, core::vector3d<float>(0, 1, 1));
    EXPECT_EQ(3u, m.size());
    EXPECT_EQ((std::vector<u32>{0, 1}), clusterOf(m, 0));
}

TEST(BatchClustering, KdTreeClustersAreBoundedAndStartOutside)
{
    struct SCase { u32 records; u32 target; u32 maxSize; };
    // The size limit depends on the target but is held to the triangles there are and to at least
    // one: with 4 triangles and a target of 10 it is 4, and a target of 0 still gives clusters of
    // one triangle.
    const SCase cases[] = {{10, 5, 2}, {10, 2, 1}, {4, 10, 4}, {50, 9, 4}, {7, 0, 1}};
    for (const SCase& c : cases) {
        std::vector<STriangleRecord> records;
        core::aabbox3d<float> bounds(-100, -100, -100, 100, 100, 100);
        for (u32 i = 0; i < c.records; ++i)
            records.push_back(at(i, float(i * 7 % 13) * 3 - 20, float(i % 5) * 4, float(i) - 5));
        video::SClusterMap m;
        video::kdTreeClustering(m, records, c.target, bounds);
        u32 total = 0;
        for (const auto& cluster : m) {
            EXPECT_LE(cluster.second.size(), c.maxSize) << c.records << "/" << c.target;
            total += u32(cluster.second.size());
        }
        EXPECT_EQ(c.records, total) << c.records << "/" << c.target;
        // The first cluster starts with the triangle farthest from the centre.
        float best = -1;
        // The search starts from -1 so that even a distance of 0 is taken. The strict comparison
        // keeps the first of equally far triangles.
        u32 farthest = 0;
        for (const STriangleRecord& r : records)
            if (distanceKdTree(r, bounds) > best) {
                best = distanceKdTree(r, bounds);
                farthest = r.first;
            }
        EXPECT_EQ(farthest, m.begin()->second.front()) << c.records << "/" << c.target;
    }
}

// Bounds taken over a draw whose unplaceable triangles reach both infinities have no finite
// centre: every distance to it is NaN, and the placeable triangles must still all be placed.
TEST(BatchClustering, KdTreePlacesEveryTriangleWhenTheBoundsHaveNoFiniteCentre)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The centre in x would be halfway between -inf and inf, which is NaN. Comparisons with NaN
    // are false, so a plain search for the largest distance would find no triangle to start from.
    const core::aabbox3d<float> bounds(-inf, -10, -10, inf, 10, 10);
    for (u32 target : {1u, 3u, 6u}) {
        std::vector<STriangleRecord> records;
        for (u32 i = 0; i < 6; ++i)
            records.push_back(at(i, float(i) * 3 - 8, 0, 1));
        video::SClusterMap m;
        video::kdTreeClustering(m, records, target, bounds);
        // Collecting and sorting the numbers gives 0 to 5 only if each triangle sits in exactly
        // one cluster, however they were grouped.
        std::vector<u32> placed;
        for (const auto& cluster : m)
            placed.insert(placed.end(), cluster.second.begin(), cluster.second.end());
        std::sort(placed.begin(), placed.end());
        EXPECT_EQ((std::vector<u32>{0, 1, 2, 3, 4, 5}), placed) << target;
    }
}

TEST(BatchClustering, KdTreeRemovalOfAMissingElementChangesNothing)
{
    core::CKdTree tree(2, core::aabbox3d<float>(-10, -10, -10, 10, 10, 10));
    tree.add(at(0, 1, 1, 1));
    tree.add(at(1, -5, 2, 3));
    // Record 7 has the same box as record 0, so removal has to go by the number and not by the
    // position alone.
    tree.remove(at(7, 1, 1, 1));
    EXPECT_EQ(2u, tree.getCount());
    tree.remove(at(1, -5, 2, 3));
    EXPECT_EQ(1u, tree.getCount());
    std::vector<STriangleRecord> near;
    tree.findKNearest(0, at(9, 0, 0, 0), near);
    EXPECT_TRUE(near.empty());
}

TEST(BatchClustering, NonFiniteCentresGetAClusterOfTheirOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<STriangleRecord> records = {at(0, 1, 1, 1), at(1, nan, 0, 0),
                                                  at(2, 2, 2, 2), at(3, inf, 0, 0)};
    const core::aabbox3d<float> bounds(-10, -10, -10, 10, 10, 10);
    // The triangles with a centre of NaN or infinity are 1 and 3. With each of the three methods
    // they have to form the cluster with the highest key, which rbegin() reads, apart from the
    // placeable ones.
    for (int method = 0; method < 3; ++method) {
        video::SClusterMap m;
        if (method == 0)
            video::kdTreeClustering(m, records, 3, bounds);
        else if (method == 1)
            video::spatialGridClustering(m, records, core::vector3d<float>(5, 5, 5));
        else
            video::kMeansClustering(m, records, 2, bounds);
        EXPECT_EQ((std::vector<u32>{1, 3}), m.rbegin()->second) << method;
    }
}

TEST(BatchClustering, MeansFillLeafBoxesInOrder)
{
    // A fixed seed makes the random means repeatable. Two levels split the box at x 2 and then at
    // y 2 into four leaves, and three means go to them in order: low x low y, low x high y, high x
    // low y. The counter is passed by reference and reaches 0, so the last leaf goes without.
    platform::SRand(1);
    std::vector<core::vector3d<float>> means;
    u32 remaining = 3;
    video::distributeMeans(2, core::aabbox3d<float>(0, 0, 0, 4, 4, 4), means, 0, remaining);
    ASSERT_EQ(3u, means.size());
    EXPECT_EQ(0u, remaining);
    EXPECT_TRUE(means[0].X <= 2 && means[0].Y <= 2);
    EXPECT_TRUE(means[1].X <= 2 && means[1].Y >= 2);
    EXPECT_TRUE(means[2].X >= 2 && means[2].Y <= 2);
}

TEST(BatchClustering, KMeansUsesAPowerOfTwoOfMeansAndPlacesEveryTriangle)
{
    platform::SRand(7);
    std::vector<STriangleRecord> records;
    for (u32 i = 0; i < 2; ++i)  // fewer triangles than means
        records.push_back(at(i, float(i), 0, 0));
    for (u32 i = 2; i < 40; ++i)
        records.push_back(at(i, i < 20 ? -8.0f : 8.0f, float(i % 3), 0));
    video::SClusterMap m;
    video::kMeansClustering(m, records, 3, core::aabbox3d<float>(-10, -10, -10, 10, 10, 10));
    u32 total = 0;
    for (const auto& c : m) {
        // The 3 means asked for are raised to the next power of two, 4, so keys run from 0 to 3. A
        // mean may end up without triangles; only the total of 40 is fixed.
        EXPECT_LT(c.first, 4u);
        total += u32(c.second.size());
    }
    EXPECT_EQ(40u, total);
}

} // namespace

// Compiling mesh nodes into a batch node through the real scene manager and batch driver, and
// the batch driver's own rules: closing batches that do not fit, leaving out pieces it cannot
// take, the homolaced test and splitting draws into clusters.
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

// A scene with an empty group node that the tests compile. Solid and Other use different shaders,
// and their nodes end up in separate batches.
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
        // A mesh of its own for each node, so merging in the tests comes from the compile and not
        // from shared buffers. The box is taken after the buffer is in, and the absolute position
        // is updated at the end because the compile bakes world-space vertices.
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
    // Hands back a node with one reference that belongs to the caller, hence the drop at the end.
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
        // The batch has a renderer of its own, with a technique under a fixed name; of the
        // renderer's and the material's names only the lengths are checked.
        EXPECT_STREQ("ZeTechnique", r.getTechnique(0).Name.c_str());
        EXPECT_EQ(20u, std::strlen(r.getName()));
        EXPECT_EQ(14u, std::strlen(mesh.getMaterial(b)->getName().c_str()));
    }
    EXPECT_NE(mesh.getMaterial(0)->getMaterialRenderer(), mesh.getMaterial(1)->getMaterialRenderer());
    // World-space vertices: the triangles start at x 10 and x 20 (in either order).
    ASSERT_EQ(6u, mesh.getMeshBuffer(1)->VertexStreams->getVertexCount());
    // p[0] and p[9] are the x of vertices 0 and 3, the first corners of the two triangles. Their
    // sum is 10 + 20 = 30 in either order. In the other batch float 1 is a y, 5 from the node's
    // position.
    const float* p = static_cast<const float*>(mesh.getMeshBuffer(1)->VertexStreams->getStreams()[0].Buffer->getData());
    EXPECT_EQ(30.0f, p[0] + p[9]);
    EXPECT_EQ(5.0f, static_cast<const float*>(
                        mesh.getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData())[1]);
    EXPECT_EQ((std::vector<u32>{0, 1, 2}), user.Segments);
    EXPECT_EQ(s.Manager.get(), user.Managers[0]);
    EXPECT_EQ(node->getBatchMesh().get(), user.Meshes[0]);
    // After the compile the manager must draw with the real driver again and hold no append
    // buffers, or later frames would go to the batch driver instead of the screen.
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
    // The only node is hidden, so the walk finds nothing to draw. The result is still a node with
    // an empty mesh, not null, and the manager has its own driver back.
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
    // The sources are hidden before the batch node joins the scene; otherwise both would draw. The
    // tree keeps its own reference to the node, so the one from compile is dropped.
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
    // Summing leaves the order of the triangles open: 1, 2, 1 from the first and -2, -1, -2 from
    // the second give -1. Positions still relative to the nodes would give 2.
    for (u16 i : s.Driver->Draws[0].Indices)
        sumX += s.Driver->Draws[0].Positions[i].X;
    EXPECT_EQ((1 + 2 + 1) + (-2 - 1 - 2), sumX);
}

// The batch driver on its own, with a small append buffer.
struct SDriverFixture : SCompileScene
{
    // Notes how many vertices a batch held when it was closed: bytes used divided by the stride,
    // so 72 bytes of 12 give 6.
    struct SEnds : scene::IEndOfBatchCallback
    {
        void operator()(scene::CAppendMeshBuffer& b, intrusive_ptr<video::CMaterial>&) override
        {
            Vertices.push_back(b.VertexBytesUsed / b.VertexStride);
        }
        std::vector<u32> Vertices;
    } Ends;
    // Notes each piece that reached a batch, by index count and vertex stride. A draw that was
    // left out adds nothing here, one that was split adds several.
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

    // The default room is 96 bytes for 8 vertices of 12 and 24 bytes for 12 indices of 2, small
    // enough for three triangles to overflow it.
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
    // Two triangles take 6 of the 8 vertices; a third would need 9, so the batch closes at 6 and
    // the third opens a new one. The index room of 12 would have held it.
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
    // Three pieces of three indices: the twelve-vertex draw (144 bytes against 96), the lines, the
    // 8-bit triangle and the quads have not reached the callback.
    EXPECT_EQ((std::vector<u32>{3, 3, 3}), f.Segments.Pieces);
    f.Batch->flush();
    EXPECT_EQ((std::vector<u32>{6, 3}), f.Ends.Vertices);
    f.Batch->flush();  // empty: no callback
    EXPECT_EQ(2u, f.Ends.Vertices.size());
    // The driver was given plain pointers to the fixture's callbacks; they are taken out before
    // the fixture goes.
    f.Batch->setCallbacks(nullptr, nullptr, nullptr);
}

TEST(BatchDriver, HomolacedStreams)
{
    // ownBuffer: the texture coordinates live in a buffer of their own.
    struct SCase { std::vector<SBatchStreamDesc> streams; u16 strideA, strideB; bool ownBuffer; bool homolaced; int minOffset; };
    CRecordingDriver driver;
    // Streams count as homolaced here when they share a buffer and a stride: 20 or 24 for both
    // pass, 12 against 8 or a second buffer do not. The lowest offset comes back as 4 when the
    // vertex starts with 4 unused bytes.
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
        // Starts at -1 so that the 0 expected in the refused cases shows that the function wrote
        // it.
        int minOffset = -1;
        EXPECT_EQ(c.homolaced, video::CBatchDriver::isVertexStreamHomolaced(
                                   intrusive_ptr<const video::CVertexStreams>(mb->VertexStreams.get()), minOffset));
        EXPECT_EQ(c.minOffset, minOffset);
    }
}

TEST(BatchDriver, SplitsDrawsIntoClustersThatCarryTheirOwnVertices)
{
    // Room for 1000 vertices and 3000 indices, so that pieces come from splitting and not from a
    // full batch.
    SDriverFixture f(12 * 1000, 2 * 3000);
    // Two triangles far apart sharing no vertex, and a grid of 10-unit cells.
    std::vector<u8> v = positionBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 50, 0, 0, 51, 0, 0, 50, 1, 0});
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        f.Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12, v, u16Bytes({0, 1, 2, 3, 4, 5}));
    // compile sets how later draws are split: a vector gives grid cells, a number a segment size
    // in bytes. The centres at x 0.5 and 50.5 fall into cells 0 and 5 of size 10, so the draw
    // comes out as two pieces.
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
        // Four filler bytes before each position put them at 4, 20, 36 and so on. The last
        // position ends at byte 96, while six records of 16 counted from byte 4 need 100; the
        // extra four bytes added for whole make up that difference.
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

// The batch node in a real scene manager with the test camera (looking along +Z): segment
// culling by mode and switch, per-tick listing, the visible-index cache, transparent segments
// gathered into one draw while the scene manager draws them one after another, and attributes.
namespace {

// A quad in the XY plane at depth z, corner (x, 0).
std::vector<u8> quadAt(float x, float z)
{
    return positionBytes({x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z});
}

// Lets the cache test see whether a frame rebuilt the solid index list or drew the kept one. Only
// batch 0 is counted, so an update of the transparent batch cannot blur the number.
class CCountingBatchNode : public CBatchSceneNode
{
public:
    using CBatchSceneNode::CBatchSceneNode;
    u32 updateIndices(u32 batch, const intrusive_ptr<video::IBuffer>& target,
                      const intrusive_ptr<const video::IBuffer>& source) override
    {
        Updates += batch == 0 ? 1 : 0;  // the solid batch
        return CBatchSceneNode::updateIndices(batch, target, source);
    }
    int Updates = 0;
};

struct SBatchScene : SSceneFixture
{
    intrusive_ptr<video::IShader> Shader = addBatchShader(Driver.get(), "node/shader", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Solid = makeBatchMaterial(Driver.get(), "node/solid", Shader);
    intrusive_ptr<video::CMaterial> Glass = makeBatchMaterial(Driver.get(), "node/glass", Shader, true);
    CCountingBatchNode* Node = nullptr;

    // Solid batch: quads at z 10 (in view) and z -10 (behind). Transparent batch: quads at
    // z 20, 30 and 40.
    SBatchScene()
    {
        intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        mesh->addBatch();
        mesh->addSegment(4, 6, 0);
        mesh->addSegment(4, 6, 0);
        std::vector<u8> v = quadAt(0, 10), w = quadAt(0, -10);
        v.insert(v.end(), w.begin(), w.end());
        mesh->setBuffer(0, makeBatchBuffer(Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}},
                                           12, v, u16Bytes({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})),
                        Solid);
        mesh->addBatch();
        std::vector<u8> t;
        std::vector<u16> ti;
        for (int i = 0; i < 3; ++i) {
            mesh->addSegment(4, 6, 0);
            const std::vector<u8> q = quadAt(0, 20.0f + 10 * i);
            t.insert(t.end(), q.begin(), q.end());
            // The batch's three quads share one buffer, so quad i adds 4 * i to the pattern. The
            // draw-order test recognises the quads by these numbers: 8 to 11 is the one at z 40.
            for (u16 k : {0, 1, 2, 0, 2, 3})
                ti.push_back(u16(k + 4 * i));
        }
        mesh->setBuffer(1, makeBatchBuffer(Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}},
                                           12, t, u16Bytes(ti)),
                        Glass);
        Node = new CCountingBatchNode(-1, static_cast<const intrusive_ptr<CBatchMesh>&>(mesh), Manager.get());
        Manager->getRootSceneNode()->addChild(Node);
        Node->drop();
        Node->setup(false, Driver.get());
    }

    void frame()
    {
        // Segments are listed once per tick, so a frame without a new tick would draw no batches.
        // Draws is emptied to hold this frame alone.
        ++os::Timer::TickCount;
        Driver->Draws.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
};

TEST(BatchNode, SegmentCullingByModeAndSwitch)
{
    struct SCase { u32 mode; bool culling; u32 listed; };
    // Of the two solid quads, modes 0 and 4 list both, 1, 2 and 8 only the one in front of the
    // camera, and 3, 5 and 0xFFFFFFFF none. The last two cases switch culling off in the manager,
    // which overrides the mode: even 3 lists both.
    const SCase cases[] = {
        {0, true, 2}, {4, true, 2}, {1, true, 1}, {2, true, 1}, {8, true, 1},
        {3, true, 0}, {5, true, 0}, {0xFFFFFFFF, true, 0}, {2, false, 2}, {3, false, 2},
    };
    for (const SCase& c : cases) {
        for (bool cache : {true, false}) {
            SBatchScene s;
            s.addCamera();
            s.Node->setVisibleIndexCache(cache);
            s.Node->setSegmentCulling(scene::E_CULLING_TYPE(c.mode));
            s.Manager->setCullingEnabled(c.culling);
            ++os::Timer::TickCount;
            s.Node->onRegisterSceneNode();
            // The solid list survives registration; the transparent one is emptied by it.
            EXPECT_EQ(c.listed, s.Node->getVisibility(0).Count) << c.mode << " " << c.culling << " " << cache;
            EXPECT_EQ(c.culling, s.Manager->isCullingEnabled()) << "switch restored";
        }
    }
}

TEST(BatchNode, ASegmentIsListedOncePerTickAndOnlyWhenShown)
{
    SBatchScene s;
    s.addCamera();
    s.Node->setSegmentCulling(scene::EAC_OFF);
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(2u, s.Node->getVisibility(0).Count);
    s.Node->onRegisterSceneNode();  // same tick: nothing new
    EXPECT_EQ(0u, s.Node->getVisibility(0).Count);
    s.Node->getBatchMesh()->getSegment(1)->Visible = 0;
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(1u, s.Node->getVisibility(0).Count);
    // A hidden node leaves registration before it touches its lists, so the count of the last
    // listing, 1, is still there. getVisibility therefore says nothing about the current tick
    // while the node is hidden.
    s.Node->setVisible(false);
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(1u, s.Node->getVisibility(0).Count);  // untouched: not even cleared
}

TEST(BatchNode, SolidBatchesDrawTheirVisibleIndicesFromTheCache)
{
    SBatchScene s;
    s.addCamera();
    s.frame();
    ASSERT_FALSE(s.Driver->Draws.empty());
    const CTraceDriver::SDraw& d = s.Driver->Draws.front();
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), d.Indices);  // only the segment in view
    EXPECT_EQ(s.Node->getBatchMesh()->getMaterial(0).get(), d.Material);
    EXPECT_EQ(1, s.Node->Updates);
    s.frame();
    EXPECT_EQ(1, s.Node->Updates);  // unchanged set: drawn from the cache
    ASSERT_FALSE(s.Driver->Draws.empty());
    EXPECT_EQ(6u, s.Driver->Draws.front().Indices.size());
    // Turning culling off adds the quad behind the camera: the set goes from one segment to two,
    // the cached list no longer fits, and 12 indices are drawn.
    s.Node->setSegmentCulling(scene::EAC_OFF);
    s.frame();
    EXPECT_EQ(2, s.Node->Updates);  // a newly listed segment rebuilds the list
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
    s.Node->setVisibleIndexCache(false);
    s.frame();
    EXPECT_EQ(3, s.Node->Updates);
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
}

TEST(BatchNode, RegisteringEachSolidBatchUsesItsMaterialAndRenderData)
{
    SBatchScene s;
    s.addCamera();
    // Batches are registered one by one instead of through a single entry. The solid draw has to
    // stay the same, and dynamic batching must not be left switched on after the frame.
    s.Node->setRegisterSolidBatchesOnce(false);
    s.Node->setSegmentCulling(scene::EAC_OFF);
    s.frame();
    ASSERT_FALSE(s.Driver->Draws.empty());
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
    EXPECT_FALSE(s.Driver->getOption(video::EDO_DYNAMIC_BATCHING));
}

TEST(BatchNode, AdjacentTransparentSegmentsDrawTogether)
{
    SBatchScene s;
    s.addCamera();
    s.frame();
    ASSERT_EQ(2u, s.Driver->Draws.size());  // the solid batch, then one transparent draw
    // Farthest first: z 40, 30, 20.
    EXPECT_EQ((std::vector<u16>{8, 9, 10, 8, 10, 11, 4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}),
              s.Driver->Draws[1].Indices);

    // A transparent entry of another node between z 30 and z 20 splits the draw in two.
    CTestNode* other = s.add("other");
    SFiling f;
    f.Pass = scene::ESNRP_TRANSPARENT;
    f.Material = s.Glass;
    other->Filings.push_back(f);
    other->setPosition(core::vector3df(0, 0, 25));
    other->updateAbsolutePosition(false);
    s.frame();
    std::vector<size_t> sizes;
    for (const CTraceDriver::SDraw& d : s.Driver->Draws)
        sizes.push_back(d.Indices.size());
    // The solid draw has 6 indices, z 40 and 30 together 12, and z 20 again 6. The foreign entry
    // leaves no draw in the trace; it shows only through the split.
    EXPECT_EQ((std::vector<size_t>{6, 12, 6}), sizes);
}

TEST(BatchNode, TypeBoxAndAttributes)
{
    SBatchScene s;
    EXPECT_EQ(0x6E736162u, u32(s.Node->getType()));
    EXPECT_EQ(1u, s.Node->getSolidBatchCount());
    EXPECT_EQ(12u, s.Node->getMaxSolidIndexCount());
    EXPECT_EQ(18u, s.Node->getMaxTransparentIndexCount());
    EXPECT_EQ(-10.0f, s.Node->getTransformedBoundingBox().MinEdge.Z);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    s.Node->setSegmentCulling(scene::EAC_BOX);
    s.Node->serializeAttributes(a.get(), nullptr);
    EXPECT_STREQ("box", a->getEnum("SegmentAutomaticCulling"));
    EXPECT_EQ(12, a->getInt("Max index count (solid)"));
    // The mode travels as a name: "box" was written for EAC_BOX, and "frustum_box_3" comes back as
    // number 4, one of the modes that list both quads in the culling test.
    a->setAttribute("SegmentAutomaticCulling", "frustum_box_3", nullptr);
    a->setAttribute("HasVisibleIndexCache", false);
    s.Node->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(4u, u32(s.Node->getSegmentCulling()));
    EXPECT_FALSE(s.Node->hasVisibleIndexCache());

    // A stored name outside the list reads back as -1, a mode that lists no segment: the node
    // registers nothing. A set that does not hold the attribute keeps the mode.
    a->setAttribute("SegmentAutomaticCulling", "frustum_cone", nullptr);
    s.Node->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(0xFFFFFFFFu, u32(s.Node->getSegmentCulling()));
    s.addCamera();
    s.frame();
    EXPECT_TRUE(s.Driver->Draws.empty());
    // An empty set stands for attributes saved without the mode: EAC_BOX, number 1, set just
    // before, has to survive and not turn into 0 or -1.
    intrusive_ptr<io::CAttributes> partial(new io::CAttributes(nullptr), false);
    s.Node->setSegmentCulling(scene::EAC_BOX);
    s.Node->deserializeAttributes(partial.get(), nullptr);
    EXPECT_EQ(1u, u32(s.Node->getSegmentCulling()));
}

} // namespace

// A written model scene compiled into batches the way the batchfile tool does it: the scene of
// mesh nodes (a quad, an interleaved quad and a turned, scaled child quad of another material)
// drawn as the model's nodes, as the compiled batch node and as the batch node loaded from the
// batch file written of it (both byte orders). The three frames draw the same world-space
// triangles, the batched ones in one draw per batch.
namespace mf = ov::modelfile;

namespace {

// Three corners of x, y and z in a row. std::array compares element by element, which gives the
// lists a sort order and an equality check without further code.
typedef std::array<float, 9> Triangle;

// The quad scene with a second material of the same effect ("matBlue", technique "solid") on a
// child of "left": 3 units up, turned a quarter about z, scaled by 2.
mf::SModelDesc ModelScene()
{
    mf::SModelDesc d = mf::QuadScene();
    // A copy of the first material, so both name the same effect and differ by id. Being second it
    // has index 1, which the instance below has to state along with "#matBlue".
    mf::SMaterialDesc blue = d.materials[0];
    blue.id = "matBlue";
    d.materials.push_back(blue);
    mf::SNodeDesc up;
    up.id = "up";
    up.position[1] = 3;
    // A quaternion with z and w of sqrt(0.5) turns by 90 degrees about z: they are the sine and
    // cosine of half the angle, 45 degrees.
    up.rotation[2] = std::sqrt(0.5f);
    up.rotation[3] = std::sqrt(0.5f);
    up.scale[0] = up.scale[1] = up.scale[2] = 2;
    mf::SMeshInstanceDesc instance = d.nodes[0].meshInstances[0];
    instance.materials[0].reference = "#matBlue";
    instance.materials[0].materialIndex = 1;
    up.meshInstances.push_back(instance);
    d.nodes[0].children.push_back(up);
    return d;
}

// Every triangle the driver drew, in world space, sorted.
std::vector<Triangle> worldTriangles(const test::CRecordingDriver& driver)
{
    std::vector<Triangle> out;
    for (const test::CRecordingDriver::SDraw& d : driver.Draws)
        for (size_t i = 0; i + 2 < d.Indices.size(); i += 3) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                // A draw with an index past its positions empties the whole result, so the
                // comparison with the expected triangles fails instead of reading out of range.
                if (d.Indices[i + k] >= d.Positions.size())
                    return {};
                core::vector3df p = d.Positions[d.Indices[i + k]];
                // Plain nodes draw local vertices with their own world matrix, batches draw baked
                // vertices with the identity. After this step both give the same numbers.
                d.World.transformVect(p);
                t[3 * k] = p.X;
                t[3 * k + 1] = p.Y;
                t[3 * k + 2] = p.Z;
            }
            out.push_back(t);
        }
    for (Triangle& t : out)
        for (float& f : t)
            f = std::round(f * 1e4f) / 1e4f; // the bake and the matrix round alike to 1e-4
    // Draw order may differ between nodes and batches, so the lists are compared sorted. The
    // corners within a triangle keep their order.
    std::sort(out.begin(), out.end());
    return out;
}

class BatchModelScene : public ov::test::CModelFolderTest
{
protected:
    BatchModelScene() : CModelFolderTest("batch_model_scene") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        manager.reset(new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 1, -20),
                                                   core::vector3df(0, 1, 0), false);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
        ASSERT_TRUE(mf::WriteBytes("model.bdae", mf::WriteModelFile(ModelScene())));
    }
    void TearDown() override
    {
        // Taken down from users to providers: the nodes, the manager, the cached resources, then
        // the driver, and the base class's part last.
        manager->getRootSceneNode()->removeAll();
        manager.reset();
        cache->unloadAll();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    std::vector<Triangle> frame()
    {
        ++os::Timer::TickCount;
        driver->Draws.clear();
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        return worldTriangles(*driver);
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

} // namespace

TEST_F(BatchModelScene, CompiledAndLoadedBatchesDrawTheModelsTriangles)
{
    collada::CRootSceneNode* root =
        ov::batchfile::AddModelScene(*manager, "model.bdae", video::EVAM_POSITION);
    ASSERT_NE(nullptr, root);
    root->setAutomaticCulling(scene::EAC_OFF);
    const std::vector<Triangle> source = frame();
    ASSERT_EQ(6u, source.size()) << "three quads";
    ASSERT_EQ(3u, driver->Draws.size());

    ::testing::internal::CaptureStdout();
    // Unlike CSceneManager::compile in the tests above, this leaves the result in the scene and
    // the source subtree hidden, so the next frame draws the batches without further steps.
    scene::CBatchSceneNode* compiled = ov::batchfile::CompileSubtree(*manager, root);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, compiled);
    compiled->setSegmentCulling(scene::EAC_OFF);
    scene::CBatchMesh& mesh = *compiled->getBatchMesh();
    EXPECT_EQ(3u, mesh.getSegmentCount());
    ASSERT_GE(mesh.getMeshBufferCount(), 1u);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(source, frame());
    EXPECT_EQ(mesh.getMeshBufferCount(), driver->Draws.size());
    for (const auto& d : driver->Draws) // batches are baked in world space
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i % 5 == 0 ? 1.f : 0.f, d.World[i]) << "world matrix element " << i;

    for (os::E_ENDIAN endian : {os::EE_LITTLE, os::EE_BIG}) {
        SCOPED_TRACE(endian == os::EE_BIG ? "big-endian" : "little-endian");
        std::vector<u8> file = ov::batchfile::WriteBatchFile(mesh, driver.get(), endian, false);
        ASSERT_FALSE(file.empty());
        // The reader works on the vector's memory, and the last argument leaves the ownership
        // there, so file has to live until the load is done.
        io::IReadFile* f = io::createMemoryReadFile(file.data(), long(file.size()), "model.bat", false);
        scene::CBatchSceneNode* loaded = new scene::CBatchSceneNode(-1);
        manager->getRootSceneNode()->addChild(loaded);
        loaded->drop();
        // The node starts with an empty mesh and fills it from the file; setup follows the load,
        // when the batches are there.
        loaded->getBatchMesh()->load(f, driver.get(), nullptr, nullptr, nullptr);
        f->drop();
        ASSERT_EQ(mesh.getMeshBufferCount(), loaded->getBatchMesh()->getMeshBufferCount());
        loaded->setup(false, driver.get());
        loaded->setSegmentCulling(scene::EAC_OFF);
        // Only one of the two batch nodes may show, or each triangle would be drawn twice. At the
        // end of the round the loaded node is removed and the compiled one shown again, so the
        // next byte order starts the same way.
        compiled->setVisible(false);
        EXPECT_EQ(source, frame());
        EXPECT_EQ(mesh.getMeshBufferCount(), driver->Draws.size());
        for (u32 k = 0; k < mesh.getMeshBufferCount(); ++k)
            EXPECT_EQ(mesh.getMaterial(k)->getMaterialRenderer(),
                      loaded->getBatchMesh()->getMaterial(k)->getMaterialRenderer())
                << "batch " << k;
        loaded->remove();
        compiled->setVisible(true);
    }
}

// The layout shaders replace only passes whose shader reads nothing, once.
TEST_F(BatchModelScene, LayoutShadersGoOnlyWhereNothingIsRead)
{
    // Asks for positions and normals, and expects the pass shader to read exactly these two
    // attributes. The later call finds shaders that read something already and therefore replaces
    // none, even with another mask.
    collada::CRootSceneNode* root =
        ov::batchfile::AddModelScene(*manager, "model.bdae", video::EVAM_POSITION | video::EVAM_NORMAL);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(2u, root->getMaterialCount());
    const video::IShader* shader =
        root->getMaterial(0)->getMaterialRenderer()->getPassShader(0, 0);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(2u, shader->getVertexAttributeCount());
    EXPECT_EQ(u32(video::EVAM_POSITION | video::EVAM_NORMAL), shader->getVertexAttributeMask());
    EXPECT_EQ(0u, ov::batchfile::UseLayoutShaders(*root, driver.get(), video::EVAM_POSITION));
}

// The batching picture on Mesa: 224 mesh nodes of four unlit opaque materials drawn as plain
// nodes, as the batch node compiling makes of them and as the batch node loaded from the batch
// file written of it. The three frames are identical pixel for pixel and show each colour
// where it was placed; the batched frames take one draw per material.
using testsupport::GLTestContext;

namespace {

class GLBatchingPicture : public testsupport::GLTest
{
};

bool makeColourShader(video::COpenGLES2Driver* driver, const char* name, const u8* rgb)
{
    video::CGLSLShaderManager* m = driver->getGLSLShaderManager();
    const std::string vertex = "attribute vec4 position;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "void main() { gl_Position = WorldViewProjectionMatrix * position; }\n";
    char fragment[160];
    // GLSL ES does not turn integers into floats, so the numbers are written like "200.0".
    // Dividing by 255 brings them into the range 0 to 1, and 8-bit pixels then show the given
    // bytes again, which the probes compare.
    std::snprintf(fragment, sizeof fragment,
                  "precision mediump float;\nvoid main() { gl_FragColor = vec4(%d.0, %d.0, %d.0, "
                  "255.0) / 255.0; }\n",
                  rgb[0], rgb[1], rgb[2]);
    const std::string v = std::string(name) + "/v", f = std::string(name) + "/f";
    return m->createShader(name, m->createShaderCodeFromText(v.c_str(), vertex.c_str(), video::EGSCT_VERTEX, nullptr),
                           m->createShaderCodeFromText(f.c_str(), fragment, video::EGSCT_FRAGMENT, nullptr)) != nullptr;
}

TEST_F(GLBatchingPicture, UnbatchedCompiledAndLoadedFramesAreIdentical)
{
    ASSERT_TRUE(GLTestContext::Recreate());
    intrusive_ptr<video::COpenGLES2Driver> driver(new video::COpenGLES2Driver(nullptr), false);
    ASSERT_TRUE(driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    intrusive_ptr<collada::CResFileManager> cache(new collada::CResFileManager(nullptr, nullptr), false);
    {
        // The inner block ends the scene before the cache and the driver declared outside it go.
        batchpicture::SBatchPictureScene scene(driver.get(), [&](const char* name, const u8* rgb) {
            return makeColourShader(driver.get(), name, rgb);
        });
        ASSERT_TRUE(scene.Ready);
        scene.showNodes();
        scene.frame();
        // The draw count and the screenshot belong to the frame just drawn, so both are taken
        // before the next state is shown.
        const u32 plainDraws = driver->getDrawCallCount();
        intrusive_ptr<video::CImage> plain = driver->createScreenShot();
        ::testing::internal::CaptureStdout();
        scene.showCompiled();
        ::testing::internal::GetCapturedStdout();
        scene.frame();
        const u32 compiledDraws = driver->getDrawCallCount();
        intrusive_ptr<video::CImage> compiled = driver->createScreenShot();
        ASSERT_EQ(4u, scene.Compiled->getBatchMesh()->getMeshBufferCount());
        scene.showLoaded();
        ASSERT_EQ(4u, scene.Loaded->getBatchMesh()->getMeshBufferCount());
        scene.frame();
        intrusive_ptr<video::CImage> loaded = driver->createScreenShot();
        ASSERT_TRUE(plain && compiled && loaded);
        EXPECT_EQ(4u, scene.Compiled->getBatchMesh()->getMeshBufferCount());
        EXPECT_EQ(224u, scene.Compiled->getBatchMesh()->getSegmentCount());
        EXPECT_GT(plainDraws, compiledDraws);

        // Whole rows are compared, pitch times 600 lines, without a tolerance: baking to world
        // space must not move an edge by a pixel.
        const size_t bytes = size_t(plain->getPitch()) * 600;
        EXPECT_EQ(0, std::memcmp(plain->getData(), compiled->getData(), bytes)) << "compiled frame differs";
        EXPECT_EQ(0, std::memcmp(plain->getData(), loaded->getData(), bytes)) << "loaded frame differs";
        for (const batchpicture::SProbe& p : batchpicture::probes()) {
            // Row by pitch, then three bytes per pixel in the order red, green, blue. The probes
            // are read from the loaded frame, which the comparisons above tie to the other two.
            const u8* px = loaded->getData() + p.y * loaded->getPitch() + 3 * p.x;
            EXPECT_EQ(p.r, px[0]) << p.what << " " << p.x << "," << p.y;
            EXPECT_EQ(p.g, px[1]) << p.what << " " << p.x << "," << p.y;
            EXPECT_EQ(p.b, px[2]) << p.what << " " << p.x << "," << p.y;
        }
        EXPECT_TRUE(gldemo::writePNG(loaded, "batching.png"));
    }
}

} // namespace
