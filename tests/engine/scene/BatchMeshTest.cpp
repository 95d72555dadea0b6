// The batch mesh and its file: segments added and sorted, the repack of a batch mixing static
// and dynamic segments, boxes, the file's header and segment record typed byte by byte, round
// trips in both byte orders through the writer, and a table of damaged archives that must
// leave an empty mesh with a message.
#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/support/BatchTestShader.h"
#include "tests/support/RecordingDriver.h"
#include "tools/batchfile/lib/BatchFileWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantry;
using namespace vantry::test;
using scene::CBatchMesh;
using Bytes = std::vector<u8>;

namespace {

// Keeps just the hex digits of the text, so spaces may group the fields of a record freely. Digits
// pair up across those gaps, so "424154 00" gives the four bytes 42 41 54 00; an odd last digit is
// dropped by the loop bound below.
Bytes hex(const char* text)
{
    Bytes out;
    std::string digits;
    // The cast to unsigned char is required: std::isxdigit is undefined for negative values, which
    // a plain char may hold.
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(u8(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Four corners of a unit square in the plane of the given z, three floats each: 48 bytes. Starting
// at x 2 it covers x 2 to 3 and y 0 to 1, the numbers the box tests expect.
Bytes quad(float x, float z) { return positionBytes({x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z}); }

// Fixture shared by the tests here. Driver is declared first because the shader and materials are
// created through it; members are destroyed in reverse order, so it outlives them.
class BatchMesh : public ::testing::Test
{
protected:
    CRecordingDriver Driver;
    // Held as a raw pointer with the reference that new gives; the destructor's drop releases it.
    collada::CResFileManager* Cache = new collada::CResFileManager(nullptr, nullptr);
    intrusive_ptr<video::IShader> Shader = addBatchShader(&Driver, "batchmesh/shader", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Red = makeBatchMaterial(&Driver, "batch/red", Shader);
    intrusive_ptr<video::CMaterial> Glass = makeBatchMaterial(&Driver, "batch/glass", Shader, true);

    ~BatchMesh() override { Cache->drop(); }

    // Batch 0 (solid): quads at x 0 and x 2; batch 1 (blending): a triangle at z 1.
    intrusive_ptr<CBatchMesh> build(bool prepare = true)
    {
        // Counts handed to addSegment must agree with the buffer set afterwards: two segments of 4
        // vertices and 6 indices need the 8 vertices and 12 indices below. Indices are relative to
        // the batch, so the second quad uses 4 to 7.
        intrusive_ptr<CBatchMesh> m(new CBatchMesh());
        m->addBatch();
        m->addSegment(4, 6, 0);
        // The third argument travels with the segment into the file: this 5 comes back as the
        // bytes 0500 in the record checked in HeaderAndSegmentRecordsFollowTheLayout.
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
        // Tests that swap batches or give a segment an owner pass false, because they have to do
        // so before the sort, and then run the steps they need themselves.
        if (prepare) {
            m->sort(&Driver);
            m->updateBoundingBox();
            m->initStaticSegmentBoundingBoxes();
        }
        return m;
    }

    // Loads a batch file from memory. The result of the load is judged by the mesh alone: after a
    // failure it has no batches and no segments. The by-value parameter keeps the bytes alive
    // until the file is dropped.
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
    // The segment range of a batch is half open: slots 0 and 1 belong to batch 0, and 2 is one
    // past its end.
    EXPECT_EQ(0, m->getBatch(0).FirstSegment);
    EXPECT_EQ(2, m->getBatch(0).EndSegment);
    const CBatchMesh::SSegment* second = m->getSegment(1);
    // The second segment begins where the first stops: 6 indices and 4 vertices in, ending at
    // vertex 4 + 4 = 8.
    EXPECT_EQ(6u, second->FirstIndex);
    EXPECT_EQ(4, second->FirstVertex);
    EXPECT_EQ(8, second->EndVertex);
    EXPECT_EQ(0u, m->getSegment(2)->FirstIndex);  // a new batch starts at 0
    EXPECT_EQ(14u, std::strlen(m->getMaterial(0)->getName().c_str()));
    // The mesh does not hold Red itself after setBuffer but another material object, which is why
    // later tests compare material renderers instead of materials.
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
    // Left unsorted, so segment 1 is still the second quad, with vertices 4 to 7 and indices 6 to
    // 11 reserved for it.
    intrusive_ptr<CBatchMesh> m = build(false);
    const std::vector<SBatchStreamDesc> layout = {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}};
    // The source is smaller than the reserved range, 3 vertices and 3 indices against 4 and 6, so
    // the segment's ends must shrink. The uneven index order 0, 2, 1 shows that each index is
    // rebased rather than renumbered.
    intrusive_ptr<scene::CMeshBuffer> source = makeBatchBuffer(
        &Driver, layout, 12, positionBytes({5, 5, 5, 6, 6, 6, 7, 7, 7}), u16Bytes({0, 2, 1}));
    intrusive_ptr<video::CVertexAttributeMap> map(
        new video::CVertexAttributeMap(intrusive_ptr<const video::CVertexStreams>(source->VertexStreams.get())));
    // With an identity world transform the baked positions equal the source's, so they can be
    // compared directly.
    Driver.setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    // The segment is named by its number carried in a pointer value; this is segment 1, not an
    // address to be read.
    void* const segment = reinterpret_cast<void*>(uintptr_t(1));
    // Both pointers are taken once and read again after the updates, so the test also relies on
    // the rebuild writing into the existing buffers instead of replacing them.
    const float* p = static_cast<const float*>(m->getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData());
    const u16* indices = static_cast<const u16*>(m->getMeshBuffer(0)->Primitives.IndexBuffer->getData());

    m->updateSegmentContent(segment, source.get(), 0, false, Red, map, &Driver);
    u32 first = 0, end = 0;
    m->getIndexRange(first, end, m->getSegment(1));
    EXPECT_EQ(6u, first);
    EXPECT_EQ(12u, end);
    // Component 3 * 4 is the x of vertex 4, the first corner of the quad at x 2.
    EXPECT_EQ(2.f, p[3 * 4]); // untouched

    m->updateSegmentContent(segment, source.get(), 1, false, Red, map, &Driver);
    m->getIndexRange(first, end, m->getSegment(1));
    EXPECT_EQ(6u, first);
    // The end follows the three new indices, 6 + 3 = 9, and the vertex end becomes 4 + 3 = 7,
    // although 12 and 8 stay reserved.
    EXPECT_EQ(9u, end);
    EXPECT_EQ(4, m->getSegment(1)->FirstVertex);
    EXPECT_EQ(7, m->getSegment(1)->EndVertex);
    // Looks at the y of each new vertex: the old quad had 0, 0, 1 there, the source has 5, 6, 7.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(5.f + v, p[3 * (4 + v) + 1]) << v;
    // Source indices 0, 2, 1 are shifted by the segment's first vertex 4, which gives 4, 6, 5.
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
    // addSegment returns the number of the new segment, counted over the whole mesh and not per
    // batch.
    for (u32 i = 0; i < 60000; ++i)
        ASSERT_EQ(i, m->addSegment(1, 3, 0));
    m->addBatch();
    // The bound is exclusive, so the last accepted number is 65534 and the count reaches 65535,
    // the largest end a 16-bit slot can express.
    for (u32 i = 60000; i < 0xFFFF; ++i)
        ASSERT_EQ(i, m->addSegment(1, 3, 0));
    // Asked twice, since a refusal must leave the counters as they were; the checks below confirm
    // that neither the count nor the batch's end moved.
    for (int extra = 0; extra < 2; ++extra)
        EXPECT_EQ(0xFFFFFFFFu, m->addSegment(1, 3, 0)) << extra;
    EXPECT_EQ(0xFFFFu, m->getSegmentCount());
    EXPECT_EQ(0xFFFFu, u32(m->getSegmentInfos().size()));
    EXPECT_EQ(60000, m->getBatch(1).FirstSegment);
    EXPECT_EQ(0xFFFF, m->getBatch(1).EndSegment);
    // Indices restart with the batch: its 65535 - 60000 = 5535 segments of 3 indices each end at
    // 16605.
    EXPECT_EQ(3u * (0xFFFF - 60000), m->getSegment(0xFFFE)->EndIndex);
}

TEST_F(BatchMesh, SortPutsTransparentBatchesLastAndBoxesTheStaticSegments)
{
    intrusive_ptr<CBatchMesh> m = build(false);
    // Swaps only the batch entries. The segments keep their slots, so the leading batch now refers
    // to slot 2 and the other to slots 0 and 1, and the sort has to undo this.
    std::swap(m->getBatch(0), m->getBatch(1));  // the blending batch first
    EXPECT_EQ(1u, m->sort(&Driver));
    // The renderer identifies the material here, because the mesh holds its own material object
    // and not Red.
    EXPECT_EQ(Red->getMaterialRenderer(), m->getMaterial(0)->getMaterialRenderer());
    // The infos are looked up by segment id, and Index counts within the batch: the triangle with
    // id 2 is the first segment of batch 1.
    EXPECT_EQ(0u, m->getSegmentInfos()[2].Index);
    EXPECT_EQ(1u, m->getSegmentInfos()[2].Batch);
    m->initStaticSegmentBoundingBoxes();
    // Segment 1 is the quad at x 2 lying in the plane z 0, so its box runs from (2, 0, 0) to (3,
    // 1, 0).
    const core::aabbox3d<float>& b = *m->getSegment(1)->BoundingBox;
    EXPECT_EQ(core::vector3d<float>(2, 0, 0), b.MinEdge);
    EXPECT_EQ(core::vector3d<float>(3, 1, 0), b.MaxEdge);
    // x 3 comes from the second quad and z 1 from the blending triangle, so the mesh box must span
    // both batches.
    EXPECT_EQ(core::aabbox3d<float>(0, 0, 0, 3, 1, 1).MaxEdge, m->getBoundingBox().MaxEdge);
}

TEST_F(BatchMesh, SortRepacksAMixedBatchStaticFirst)
{
    // Each triangle has its own range of values (0 to 2, 10 to 12, 20 to 22) and its own index
    // order, so the checks can tell which data moved where.
    intrusive_ptr<CBatchMesh> m(new CBatchMesh());
    m->addBatch();
    m->addSegment(3, 3, 0);
    m->addSegment(3, 3, 0);
    m->addSegment(3, 3, 0);
    m->setBuffer(0, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
                                    positionBytes({0, 0, 0, 1, 1, 1, 2, 2, 2, 10, 10, 10, 11, 11, 11,
                                                   12, 12, 12, 20, 20, 20, 21, 21, 21, 22, 22, 22}),
                                    u16Bytes({0, 1, 2, 5, 4, 3, 6, 8, 7})),
                 Red);
    // Passing false makes the pointer take over the reference that new gives instead of adding
    // one.
    intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
    intrusive_ptr<scene::CMeshBuffer> source = m->getMeshBuffer(0);
    // Giving a segment an owner node is what makes it dynamic. It has to come before the sort,
    // which decides the order of static and dynamic segments.
    m->setSegmentOwner(1, source.get(), node.get());
    m->sort(&Driver);
    EXPECT_EQ(2, m->getBatch(0).StaticSegmentCount);
    EXPECT_EQ(1u, m->getDynamicBatchCount());
    EXPECT_EQ(1, m->getMeshBuffer(0)->Proxy);
    // Slots: segment 0, segment 2, then the dynamic segment 1.
    EXPECT_EQ(0u, m->getSegment(0)->Id);
    // Ids stay with the segments while slots change: the static segment 2 moves forward to slot 1
    // and the dynamic segment 1 goes to slot 2.
    EXPECT_EQ(2u, m->getSegment(1)->Id);
    EXPECT_EQ(1u, m->getSegment(2)->Id);
    EXPECT_EQ(2u, m->getSegmentInfos()[1].Index);
    // The vertex ranges are packed in the new slot order, three vertices to a slot: 0, 3 and 6.
    EXPECT_EQ(3, m->getSegment(1)->FirstVertex);
    EXPECT_EQ(6, m->getSegment(2)->FirstVertex);
    EXPECT_EQ(6u, m->getSegment(2)->FirstIndex);
    const float* p = static_cast<const float*>(m->getMeshBuffer(0)->VertexStreams->getStreams()[0].Buffer->getData());
    // The x of each vertex after the repack: the block starting at 20 now precedes the one
    // starting at 10.
    const float expected[] = {0, 1, 2, 20, 21, 22, 10, 11, 12};
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(expected[v], p[3 * v]) << v;
    const u16* idx = static_cast<const u16*>(m->getMeshBuffer(0)->Primitives.IndexBuffer->getData());
    // Indices move with their vertices and keep their order: 6, 8, 7 loses 3 and becomes 3, 5, 4,
    // while 5, 4, 3 gains 3 and becomes 8, 7, 6.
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
    // The owner's own geometry is all zero, so any other value found in the batch's last three
    // vertices was not taken from it.
    intrusive_ptr<scene::CMeshBuffer> source =
        makeBatchBuffer(&Driver, layout, 12, positionBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}),
                        u16Bytes({0, 1, 2}));
    source->Proxy = 1;
    intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(1), false);
    m->setSegmentOwner(1, source.get(), node.get());
    m->sort(&Driver);
    ASSERT_NE(nullptr, source->Binding);
    EXPECT_EQ(m->asBindingSource(), source->Binding->SourceMesh);
    // The binding stores the segment's id, 1, although the segment sits in slot 2 after the sort.
    // An id stays valid when slots move.
    EXPECT_EQ(1u, source->Binding->SourceSegment);
    ASSERT_EQ(6, m->getSegment(2)->FirstVertex); // the dynamic segment went last

    const intrusive_ptr<video::CVertexStreams>& streams = source->VertexStreams;
    // EDAR_SOURCE tells the caller that the stream now points into the batch's buffer. The range 0
    // to 3 counts the owner's vertices, not those of the batch.
    ASSERT_EQ(video::EDAR_SOURCE,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    const video::SVertexStream& s = streams->getStreams()[0];
    const video::SVertexStream& batch = m->getMeshBuffer(0)->VertexStreams->getStreams()[0];
    // A counted reference of its own, because the stream's Buffer is null after the release and
    // the batch's streams are not to be relied on after clear.
    const intrusive_ptr<video::IBuffer> batchBuffer = batch.Buffer;
    ASSERT_EQ(batchBuffer, s.Buffer);
    for (int v = 0; v < 3; ++v) {
        const float p[3] = {100.f + v, 200.f + v, 300.f + v};
        // Writes through the stream's Offset and Stride, as code that computes vertices must:
        // Offset leads to the segment's first vertex, so owner vertex v lands at batch vertex 6 +
        // v.
        std::memcpy(static_cast<u8*>(s.Buffer->getData()) + s.Offset + v * s.Stride, p, 12);
    }
    Driver.releaseProcessBuffer(video::EPBT_BOUND, streams, 0, video::EVAM_POSITION,
                                source->Binding);
    EXPECT_EQ(nullptr, streams->getStreams()[0].Buffer);
    const float* p = static_cast<const float*>(batchBuffer->getData());
    ASSERT_NE(nullptr, p);
    // The six static vertices keep their repacked values and only the last three hold the computed
    // ones.
    const float expected[] = {0, 1, 2, 20, 21, 22, 100, 101, 102};
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(expected[v], p[3 * v]) << v;
    // The z of vertex 8, written as 300 + 2, shows that whole vertices arrived and not just their
    // x.
    EXPECT_EQ(302.f, p[3 * 8 + 2]);

    // More vertices than the segment holds, or an attribute the batch lacks: refused.
    EXPECT_EQ(video::EDAR_FAILED,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 4, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    // Three vertices of 24 bytes, a position followed by a normal, make the 72 bytes. The batch
    // has positions alone, so the normal has no place to go.
    intrusive_ptr<scene::CMeshBuffer> withNormals = makeBatchBuffer(
        &Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}, {video::EVA_NORMAL, video::EVAVT_FLOAT, 3, 12}},
        24, Bytes(72, 0), u16Bytes({0, 1, 2}));
    // The binding must exist before its fields can be set. The link is made by hand here, without
    // setSegmentOwner.
    Driver.ensureBinding(withNormals->getBindingSlot());
    withNormals->Binding->SourceMesh = m->asBindingSource();
    withNormals->Binding->SourceSegment = 1;
    EXPECT_EQ(video::EDAR_FAILED,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION | video::EVAM_NORMAL,
                                      withNormals->VertexStreams, withNormals->getBindingSlot(), true));
    // A link made by hand is also taken back by hand, before the mesh is cleared.
    withNormals->Binding->SourceMesh = nullptr;

    m->clear();
    EXPECT_EQ(nullptr, source->Binding->SourceMesh);
    EXPECT_EQ(0u, source->Binding->SourceSegment);
    // With no source mesh linked, the same request now returns EDAR_SUCCESS in place of
    // EDAR_SOURCE.
    EXPECT_EQ(video::EDAR_SUCCESS,
              Driver.getProcessBuffer(video::EPBT_BOUND, 0, 3, video::EVAM_POSITION, streams,
                                      source->getBindingSlot(), true));
    // batchBuffer still keeps the old buffer alive, so a new buffer cannot reuse its address and
    // the comparison is meaningful.
    EXPECT_NE(batchBuffer, streams->getStreams()[0].Buffer);

    // A mesh that goes while linked leaves no link behind.
    intrusive_ptr<CBatchMesh> other(new CBatchMesh());
    other->addBatch();
    other->addSegment(3, 3, 0);
    other->setBuffer(0, makeBatchBuffer(&Driver, layout, 12, Bytes(36, 0), u16Bytes({0, 1, 2})), Red);
    other->setSegmentOwner(0, source.get(), node.get());
    other->sort(&Driver);
    EXPECT_EQ(other->asBindingSource(), source->Binding->SourceMesh);
    // Gives up the test's only reference to the mesh, while the source and its binding live on and
    // can be inspected.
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
    // A copy and not a reference, since the mesh's box is overwritten below and this value is
    // compared at the end.
    const core::aabbox3d<float> first = m->getBoundingBox();
    // The static quads begin at x 0, so the gathered minimum is the node's own minimum where that
    // is negative and 0 otherwise.
    EXPECT_EQ(node->getBoundingBox().MinEdge.X < 0 ? node->getBoundingBox().MinEdge.X : 0.0f,
              first.MinEdge.X);
    m->setBoundingBox(core::aabbox3d<float>(5, 5, 5, 6, 6, 6));
    EXPECT_EQ(5.0f, m->getBoundingBox().MinEdge.X);  // same tick: kept
    // The tick count decides when the live boxes are gathered again; advancing it makes the next
    // getBoundingBox replace the box set by hand.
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
    // Both cases use a single batch with one dynamic triangle. The quads span x 0 to 3 and the
    // node's box x 10 to 11, so the expected minimum x is 0 with the quads and 10 without them.
    struct SCase
    {
        const char* what;
        bool staticQuads;
        core::aabbox3df expected;
    };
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
        // The returned number is 2 after the two quads and 0 without them, so the owner is set
        // through it and not through a constant.
        const u32 dynamic = m->addSegment(3, 3, 0);
        // Vertices already in the batch, at 12 bytes each: 96 / 12 = 8 with the quads, giving the
        // indices 8, 9, 10, or 0 without them.
        const u16 base = u16(v.size() / 12);
        const Bytes t = positionBytes({10, 0, 0, 11, 0, 0, 11, 1, 1});
        v.insert(v.end(), t.begin(), t.end());
        indices.insert(indices.end(), {base, u16(base + 1), u16(base + 2)});
        m->setBuffer(0, makeBatchBuffer(&Driver, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12, v,
                                        u16Bytes(indices)),
                     Red);
        intrusive_ptr<SBoxNode> node(new SBoxNode(core::aabbox3df(10, 0, 0, 11, 1, 1)), false);
        m->setSegmentOwner(dynamic, m->getMeshBuffer(0).get(), node.get());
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
    // Three magic bytes and the byte order flag, then the box from (0, 0, 0) to (3, 1, 1) as
    // little-endian floats (00004040 is 3). The batch count 2 stands at offset 32 and the segment
    // count 3 at offset 36, which the damage table overwrites.
    EXPECT_EQ(hex("424154 00"
                  "00000000 00000000 00000000 00004040 0000803f 0000803f"
                  "00000000 02000000 03000000 2c000000"),
              ov::batchfile::ReadEntry(file, "header.bin"));
    const Bytes segments = ov::batchfile::ReadEntry(file, "segments_info.bin");
    // Records are 49 bytes without padding, so fields after the single byte at offset 40 are
    // unaligned.
    ASSERT_EQ(3u * 49, segments.size());
    // The second record: id 1, the box of the quad at x 2, then index range 6 to 12. After the
    // single byte come the 5 given to addSegment, the first vertex 4 and the vertex end 8.
    EXPECT_EQ(hex("01000000"
                  "00000040 00000000 00000000 00004040 0000803f 00000000"
                  "06000000 0c000000 0c000000 01 0500 0400 0800 0800"),
              Bytes(segments.begin() + 49, segments.begin() + 98));
    const Bytes info = ov::batchfile::ReadEntry(file, "batch_info.bin");
    // After the magic come the segment count 2, the static segment count 2 and the map byte count
    // 0x1e = 30. The next batch's record therefore starts at 12 + 30 = 42.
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
        // The fourth header byte carries the byte order: 0 for little-endian, 1 for big-endian.
        EXPECT_EQ(endian == os::EE_BIG ? 1 : 0, ov::batchfile::ReadEntry(file, "header.bin")[3]);
        intrusive_ptr<CBatchMesh> loaded = load(file);
        ASSERT_EQ(2u, loaded->getMeshBufferCount()) << endian;
        EXPECT_EQ(3u, loaded->getSegmentCount());
        EXPECT_EQ(Glass->getMaterialRenderer(), loaded->getMaterial(1)->getMaterialRenderer());
        EXPECT_EQ(1, loaded->getSegment(1)->OwnsBoundingBox);
        // Writing the loaded mesh again and comparing the listed entries catches any field that
        // the loader drops or changes, without a check for each field.
        const Bytes again = ov::batchfile::WriteBatchFile(*loaded, &Driver, endian, true);
        for (const std::string& e : entries)
            EXPECT_EQ(ov::batchfile::ReadEntry(file, e), ov::batchfile::ReadEntry(again, e))
                << e << " endian " << endian;
        // Streaming offsets: the first segment's vertices start after the record's headers.
        const Bytes streaming = ov::batchfile::ReadEntry(file, "segment_streaming_info.bin");
        // Two 32-bit values for each of the 3 segments; the entry is filled because the writer's
        // last argument is true here.
        ASSERT_EQ(24u, streaming.size());
        u32 v0 = 0;
        // Copied without swapping in both passes, and the same value is expected, so this entry
        // does not follow the byte order chosen for the file.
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
        // Segment 0 becomes dynamic, so the sort puts segment 1 in slot 0 with first vertex 0 and
        // moves segment 0 to first vertex 4.
        m->setSegmentOwner(0, m->getMeshBuffer(0).get(), node.get());
        m->sort(&Driver);
        ASSERT_EQ(1u, m->getSegment(0)->Id);  // the dynamic segment 0 went behind segment 1
        const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, endian, false);
        intrusive_ptr<CBatchMesh> loaded = load(file);
        ASSERT_EQ(2u, loaded->getMeshBufferCount()) << endian;
        ASSERT_EQ(3u, loaded->getSegmentCount()) << endian;
        for (u32 id = 0; id < 3; ++id) {
            const u32 slot = loaded->getSlot(id);
            // getSlot answers 0xFFFFFFFF for an id without a slot, so this must be ruled out
            // before the slot is used.
            ASSERT_NE(0xFFFFFFFFu, slot) << id;
            EXPECT_EQ(id, loaded->getSegment(slot)->Id) << id;
            EXPECT_EQ(m->getSegment(m->getSlot(id))->FirstVertex, loaded->getSegment(slot)->FirstVertex) << id;
        }
    }
}

TEST_F(BatchMesh, OtherFlagValuesReadNatively)
{
    intrusive_ptr<CBatchMesh> m = build();
    // 7 is neither of the two byte orders. The writer stores it unchanged in the flag byte, and
    // the loader must then read the data without swapping.
    const Bytes file = ov::batchfile::WriteBatchFile(*m, &Driver, os::E_ENDIAN(7), false);
    EXPECT_EQ(7, ov::batchfile::ReadEntry(file, "header.bin")[3]);
    EXPECT_EQ(2u, load(file)->getMeshBufferCount());
}

// One way to damage a good archive: entries to leave out, an entry to change, or both. An empty
// entry name means that nothing is changed, and an overwrite must lie inside the entry.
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
    // Written little-endian, so the patched numbers in the table below have their low byte first.
    const Bytes good = ov::batchfile::WriteBatchFile(*m, &Driver, os::EE_LITTLE, false);
    ov::modelfile::SModelDesc other;
    // A well-formed model file whose material is not one the batches ask for, so the failure comes
    // from the name lookup and not from parsing.
    other.materials.push_back(ov::modelfile::SMaterialDesc{"x", "not/there", "", "", 0xFFFFFFFFu});
    // Offsets follow the record layouts: 49 + 45 is the vertex end of the second segment record,
    // set to 100 where the buffer has 8 vertices; 49 + 32 is its index end, set to 200 of 12.
    // Offset 98 is the id of the third record, where 0 belongs to the other batch.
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
            // Read afresh from the good file, so that each case carries its own damage alone.
            Bytes e = ov::batchfile::ReadEntry(good, c.entry);
            if (c.offset < 0)
                e = c.bytes;
            else
                std::memcpy(&e[size_t(c.offset)], c.bytes.data(), c.bytes.size());
            add.emplace_back(c.entry, e);
        }
        const Bytes bad = ov::batchfile::RewriteArchive(good, add, c.drop);
        ::testing::internal::CaptureStdout();
        intrusive_ptr<CBatchMesh> loaded = load(bad);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Both counts must be zero: a load that fails late must also discard the batches and
        // segments it had already set up.
        EXPECT_EQ(0u, loaded->getMeshBufferCount()) << c.what;
        EXPECT_EQ(0u, loaded->getSegmentCount()) << c.what;
        EXPECT_FALSE(out.empty()) << c.what;
    }
    ::testing::internal::CaptureStdout();
    // A hundred equal bytes are no archive at all, and this ends in the same message as a missing
    // header entry.
    EXPECT_EQ(0u, load(Bytes(100, 0x50))->getMeshBufferCount());
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("header.bin doesn't exist!"));
}

TEST_F(BatchMesh, AHeaderWithoutBatchesNeedsNoOtherEntry)
{
    intrusive_ptr<CBatchMesh> empty(new CBatchMesh());
    const Bytes file = ov::batchfile::WriteBatchFile(*empty, &Driver, os::EE_LITTLE, false);
    // The header and the segment table stay; the entries named here must not be asked for when the
    // header counts no batches.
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
    // Stops when less than a whole 12-byte record remains, so the fixed fields are never read past
    // the end.
    while (at + 12 <= info.size()) {
        u16 bytes = 0;
        std::memcpy(&bytes, &info[at + 8], 2);
        Bytes record(info.begin() + long(at), info.begin() + long(at + 12));
        // The field counts bytes and not maps: two maps are stored as 60.
        const u16 stored = u16(maps * 30);
        std::memcpy(&record[8], &stored, 2);
        out.insert(out.end(), record.begin(), record.end());
        // Copies the same source map each time, so every batch passed in must have at least one.
        for (u16 k = 0; k < maps; ++k)
            out.insert(out.end(), info.begin() + long(at + 12), info.begin() + long(at + 42));
        // Advances by the byte count read from the input, not by the new one, because it walks the
        // original records: 12 + 30 = 42 for each batch here.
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
        // Stops the test before the next line would dereference a missing map.
        ASSERT_TRUE(map && map->get(0, 0)) << maps;
        // Position is the only attribute and lies in stream 0, so a stored map and the default
        // mapping must both give 0.
        EXPECT_EQ(0, (*map->get(0, 0))[video::EVA_POSITION]) << maps;
    }
    // A byte count that is no whole number of maps is damage.
    Bytes odd = info;
    // Offset 8 is the low byte of the first batch's map byte count, so 30 becomes 31, which is not
    // a multiple of 30.
    odd[8] = 31;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0u, load(ov::batchfile::RewriteArchive(good, {{"batch_info.bin", odd}}, {}))
                      ->getMeshBufferCount());
    ::testing::internal::GetCapturedStdout();
}
