// Mesh buffers and append mesh buffers: counts and sharing, clones, binding ownership, and the
// append buffer's construction, layout configuration, reset, resize and configured streams,
// over the null driver's buffers and over a buffer class that behaves like a GPU buffer.
#include "engine/scene/CAppendMeshBuffer.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using namespace vantry::video;
using vantry::test::v3;

namespace {

// A binding that records when it is told of the buffer's end and when it is destroyed.
struct SBindingLog
{
    // In order of arrival; the clone test compares the whole list, so a missing, repeated or
    // swapped event fails it.
    std::vector<std::string> Events;
};

// The log is held by reference, so it has to be alive when the binding is destroyed. The clone
// test therefore resets its mesh buffer by hand while the log is still in scope.
class CLoggingBinding : public CDriverBinding
{
public:
    explicit CLoggingBinding(SBindingLog& log) : CDriverBinding(nullptr), Log(log) {}
    ~CLoggingBinding() override { Log.Events.push_back("destroyed"); }
    void onDelete() override { Log.Events.push_back("onDelete"); }
    SBindingLog& Log;
};

// Uploads succeed except for usage System, which falls back to client memory as a failing
// GPU upload does.
class CGpuLikeBuffer : public IBuffer
{
public:
    // Ownership of the data travels only as the EF_OWNS_DATA flag; the class adds no freeing of
    // its own.
    CGpuLikeBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool own)
        : IBuffer(type, usage, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }
    // Counts each upload attempt, failed ones included, so a test can tell "never asked" from
    // "asked and fell back".
    void bindImpl(bool) override
    {
        ++Binds;
        // The failing path returns before the flags are touched: the buffer is not marked as in
        // video memory and its dirty flag is not cleared. Only the usage changes, to client-only.
        if (Usage == EBU_SYSTEM) {
            setUsage(EBU_CLIENT_ONLY);
            return;
        }
        setFlag(EF_DIRTY, false);
        setFlag(EF_IN_VRAM, true);
    }
    void unbindImpl() override { setFlag(EF_IN_VRAM, false); }
    // Mapping is stubbed out. The tests that map their buffers use the null driver's buffers
    // instead.
    void* mapImpl(u32) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    intrusive_ptr<IBuffer> cloneImpl() const override { return nullptr; }
    int Binds = 0;
};

// Replaces only the buffer factory, so an append buffer built on this driver gets CGpuLikeBuffer
// for both its vertices and its indices. The static_cast in the usage test relies on that.
class CGpuLikeDriver : public CNullDriver
{
public:
    CGpuLikeDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                        void* data, bool own) override
    {
        return new CGpuLikeBuffer(type, usage, size, data, own);
    }
};

class MeshBufferTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so no buffer or reference count carries
    // over from one test to the next.
    intrusive_ptr<CNullDriver> Driver = test::makeNullDriver();
};

// Pins down the reference counts: a mesh buffer adds exactly one reference to its streams and one
// to its index buffer, and gives both back when it ends.
TEST_F(MeshBufferTest, StartsAtZeroAndHoldsOneReferenceOnStreamsAndIndexBuffer)
{
    intrusive_ptr<CMeshBuffer> mb =
        test::makeTriangleBuffer(Driver.get(), {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)}, {0, 1, 2});
    EXPECT_EQ(1, mb->getReferenceCount()); // the one intrusive pointer
    EXPECT_EQ(1u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(1, mb->Primitives.IndexBuffer->getReferenceCount());
    EXPECT_EQ(nullptr, mb->Binding);
    EXPECT_EQ(0, mb->Proxy);

    // A second mesh buffer over the same streams and primitives, kept raw at first so that its
    // count can be read before a smart pointer holds it.
    CMeshBuffer* raw = new CMeshBuffer(mb->VertexStreams, mb->Primitives, 1);
    // A newly constructed mesh buffer counts zero references, and adopt brings it to one. Until
    // then nothing owns the object.
    EXPECT_EQ(0, raw->getReferenceCount());
    intrusive_ptr<CMeshBuffer> held = adopt(raw);
    EXPECT_EQ(1, held->getReferenceCount());
    EXPECT_EQ(2u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(2, mb->Primitives.IndexBuffer->getReferenceCount());
    held.reset();
    EXPECT_EQ(1u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(1, mb->Primitives.IndexBuffer->getReferenceCount());
}

// A clone gets its own stream table, but the table's entries point at the same vertex buffer, and
// the index buffer is shared too. The binding stays with the source alone.
TEST_F(MeshBufferTest, CloneSharesTheDataButNotTheBinding)
{
    intrusive_ptr<CMeshBuffer> mb =
        test::makeTriangleBuffer(Driver.get(), {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)}, {0, 1, 2});
    // A buffer from the helper has Proxy 0, as the first test shows, so 1 proves that the clone
    // copied the value and did not just start from the default.
    mb->Proxy = 1;
    SBindingLog log;
    mb->Binding = new CLoggingBinding(log);

    intrusive_ptr<CMeshBuffer> c = mb->clone();
    ASSERT_TRUE(c);
    EXPECT_EQ(1, c->getReferenceCount());
    EXPECT_EQ(nullptr, c->Binding);
    EXPECT_EQ(1, c->Proxy);
    EXPECT_NE(mb->VertexStreams.get(), c->VertexStreams.get());
    EXPECT_EQ(mb->VertexStreams->getStreams()[0].Buffer, c->VertexStreams->getStreams()[0].Buffer);
    EXPECT_EQ(mb->Primitives.IndexBuffer, c->Primitives.IndexBuffer);
    EXPECT_EQ(3u, c->Primitives.IndexCount);

    // Writing through the clone's buffer shows in the source.
    static_cast<f32*>(c->VertexStreams->getStreams()[0].Buffer->getData())[0] = 42.f;
    EXPECT_EQ(42.f, test::readPosition(*mb, 0).X);

    // Ending the clone must leave the log empty. If the clone had taken the binding along, events
    // would show up here, while the source is still using it.
    c.reset();
    EXPECT_TRUE(log.Events.empty());
    mb.reset();
    // The binding is told of the end first and destroyed after that, so onDelete still runs on a
    // whole object.
    EXPECT_EQ((std::vector<std::string>{"onDelete", "destroyed"}), log.Events);
}

TEST_F(MeshBufferTest, NewAppendBufferState)
{
    // Both capacities are in bytes: 640 for vertices and 96 for indices. The mask has all its bits
    // set, to ask for every attribute.
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(640, 96, Driver.get(), EBU_CLIENT_ONLY, 0xFFFFFFFF));
    EXPECT_EQ(1, b->getReferenceCount());
    EXPECT_EQ(640u, b->VertexCapacity);
    EXPECT_EQ(96u, b->IndexCapacity);
    EXPECT_EQ(0u, b->VertexBytesUsed);
    EXPECT_EQ(0u, b->IndexBytesUsed);
    // Until a layout is set the stride is 1, so bytes and vertices coincide: 640 free bytes give a
    // vertex room of 640 further down.
    EXPECT_EQ(1u, b->VertexStride);
    EXPECT_EQ(2u, b->IndexSize);
    EXPECT_FALSE(b->isMapped());
    EXPECT_EQ(nullptr, b->MappedIndices);
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    EXPECT_EQ(1, b->Proxy);
    EXPECT_EQ(nullptr, b->Binding);
    EXPECT_EQ(EPT_TRIANGLES, b->Primitives.PrimitiveType);
    EXPECT_EQ(EIT_16BIT, b->Primitives.IndexType);
    // The append buffer's own index buffer and the one its primitives draw from are the same
    // object. Replacing one without the other would leave draws reading old indices.
    EXPECT_EQ(b->IndexBuffer, b->Primitives.IndexBuffer);
    EXPECT_EQ(0u, b->Primitives.IndexCount);
    EXPECT_EQ(0u, b->Primitives.VertexEnd);
    // One stream per attribute the engine knows; the mask's two highest bits name none.
    EXPECT_EQ(u32(EVA_COUNT), b->VertexStreams->getStreamCount());
    // Client-only buffers get zeroed blocks of their full capacity.
    ASSERT_NE(nullptr, b->VertexBuffer->getData());
    EXPECT_EQ(640u, b->VertexBuffer->getSize());
    EXPECT_EQ(96u, b->IndexBuffer->getSize());
    // The last byte of the block, read to show that the zeroing reaches the full capacity.
    EXPECT_EQ(0, static_cast<const u8*>(b->VertexBuffer->getData())[639]);
    EXPECT_EQ(0u, b->getVertexCount());
    EXPECT_EQ(640u, b->getVertexRoom());
    // 96 bytes at 2 bytes per 16-bit index leave room for 48 indices.
    EXPECT_EQ(48u, b->getIndexRoom());
}

// Runs the constructor once per usage over the GPU-like driver and checks two results for each
// buffer: how many uploads it was asked for and whether it still has client memory.
TEST_F(MeshBufferTest, AppendBufferPreparesItsBuffersByUsage)
{
    struct SCase
    {
        E_BUFFER_USAGE Usage;
        int Binds;        // uploads asked of each buffer
        bool ClientBlock; // whether it ends with a client block
    };
    static const SCase Cases[] = {
        {EBU_CLIENT_ONLY, 0, true}, // never uploaded: client memory only
        {EBU_DYNAMIC, 1, false},    // uploaded at once: no client copy needed
        {EBU_SYSTEM, 1, true},      // the upload fails: falls back to a client block
    };
    intrusive_ptr<CGpuLikeDriver> driver = adopt(new CGpuLikeDriver());
    for (const SCase& c : Cases) {
        intrusive_ptr<CAppendMeshBuffer> b =
            adopt(new CAppendMeshBuffer(256, 64, driver.get(), c.Usage, EVAM_POSITION));
        // Vertex and index buffers must be prepared alike. The list holds plain pointers, which
        // stay valid because b keeps both buffers alive through the loop.
        for (IBuffer* buffer : {b->VertexBuffer.get(), b->IndexBuffer.get()}) {
            EXPECT_EQ(c.Binds, static_cast<CGpuLikeBuffer*>(buffer)->Binds) << c.Usage;
            EXPECT_EQ(c.ClientBlock, buffer->getData() != nullptr) << c.Usage;
        }
    }
}

TEST_F(MeshBufferTest, ConfiguredLayoutAndItsReset)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(640, 96, Driver.get(), EBU_CLIENT_ONLY, 0xFFFFFFFF));
    // The starting count is read, not assumed, so the checks below depend only on what configuring
    // and resetting add and remove.
    const int before = b->VertexBuffer->getReferenceCount();
    b->reset();
    // The layout is tightly packed: position takes 3 floats at bytes 0 to 11, the normal 3 floats
    // at 12 to 23, and the texture coordinate 2 floats at 24 to 31, which gives the stride of 32.
    b->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    b->configureStream(EVA_NORMAL, 12, EVAVT_FLOAT, 3);
    b->configureStream(EVA_TEXCOORD0, 24, EVAVT_FLOAT, 2);
    // The stride is set after the streams are configured, and the loop below expects all three to
    // carry it.
    b->adjustStride(32);
    // Each configured stream holds its own reference on the vertex buffer, hence three more than
    // before.
    EXPECT_EQ(before + 3, b->VertexBuffer->getReferenceCount());
    EXPECT_EQ(32u, b->VertexStride);
    EXPECT_EQ((std::vector<u8>{EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0}), b->ConfiguredAttributes);
    struct SStreamRow
    {
        E_VERTEX_ATTRIBUTE Attribute;
        u32 Offset;
        u16 Count;
    };
    static const SStreamRow Rows[] = {
        {EVA_POSITION, 0, 3}, {EVA_NORMAL, 12, 3}, {EVA_TEXCOORD0, 24, 2}};
    for (const SStreamRow& r : Rows) {
        const SVertexStream* s = b->VertexStreams->getStream(r.Attribute);
        EXPECT_EQ(b->VertexBuffer, s->Buffer) << r.Attribute;
        EXPECT_EQ(r.Offset, s->Offset) << r.Attribute;
        EXPECT_EQ(r.Count, s->Count) << r.Attribute;
        EXPECT_EQ(32u, s->Stride) << r.Attribute;
    }
    // The mask allows this attribute, but nobody configured it, so its stream exists without a
    // buffer.
    EXPECT_FALSE(b->VertexStreams->getStream(EVA_COLOR0)->Buffer);

    // The copy that a compiled batch draws from: same layout over another buffer.
    b->VertexBytesUsed = 96;
    // The array is allocated with new[] and passed with ownership, so the test doesn't free it.
    intrusive_ptr<IBuffer> copy =
        Driver->createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 96, new u8[96](), true);
    intrusive_ptr<CVertexStreams> streams = b->allocateConfiguredVertexStreams(copy);
    ASSERT_TRUE(streams);
    // The vertex count follows from the bytes used: 96 bytes at a stride of 32 make 3 vertices.
    EXPECT_EQ(3u, streams->getVertexCount());
    // The new table covers just the three configured attributes, although the append buffer itself
    // has a stream for each attribute the engine knows.
    EXPECT_EQ(u32(EVAM_POSITION | EVAM_NORMAL | EVAM_TEXCOORD0), streams->getAttributeMask());
    for (const SStreamRow& r : Rows) {
        const SVertexStream* s = streams->getStream(r.Attribute);
        EXPECT_EQ(copy, s->Buffer) << r.Attribute;
        EXPECT_EQ(r.Offset, s->Offset) << r.Attribute;
        EXPECT_EQ(EVAVT_FLOAT, s->ValueType) << r.Attribute;
        EXPECT_EQ(32u, s->Stride) << r.Attribute;
    }
    streams.reset();

    // reset releases exactly the configured streams' references and empties the buffer.
    b->reset();
    EXPECT_EQ(before, b->VertexBuffer->getReferenceCount());
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    EXPECT_EQ(0u, b->VertexBytesUsed);
    const SVertexStream* n = b->VertexStreams->getStream(EVA_NORMAL);
    EXPECT_FALSE(n->Buffer);
    EXPECT_EQ(12u, n->Offset); // the description stays
    // With no configured attribute left there is no layout to copy, so the result is null and not
    // an empty table.
    EXPECT_EQ(nullptr, b->allocateConfiguredVertexStreams(copy));
}

TEST_F(MeshBufferTest, ClearKeepsTheMappingAndResetUnmapsOnce)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 64, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    // The test maps both buffers itself and stores the pointers where the append buffer looks for
    // them, as code that appends would.
    b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
    b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    b->VertexBytesUsed = 24;
    b->IndexBytesUsed = 12;
    b->clear();
    EXPECT_EQ(0u, b->VertexBytesUsed);
    EXPECT_EQ(0u, b->IndexBytesUsed);
    EXPECT_TRUE(b->isMapped());
    // The map count is still 1, so clear neither unmapped the buffer nor mapped it again. Pointers
    // taken before a clear stay usable.
    EXPECT_EQ(1u, b->VertexBuffer->getMapCount());
    b->reset();
    EXPECT_FALSE(b->isMapped());
    EXPECT_EQ(nullptr, b->MappedIndices);
    EXPECT_EQ(0u, b->VertexBuffer->getMapCount());
    EXPECT_EQ(0u, b->IndexBuffer->getMapCount());
    b->reset(); // not mapped: nothing more to unmap
    EXPECT_EQ(0u, b->IndexBuffer->getMapCount());
}

TEST_F(MeshBufferTest, ResizeKeepsCapacitiesAndClientBlocksInStep)
{
    // An appending driver checks its room against the capacities and writes through the
    // client blocks: after a resize both must describe the new sizes.
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 32, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
    b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    b->VertexBytesUsed = 24;
    struct SResize
    {
        u32 Vertices, Indices;
    };
    // Shrinks first, then grows. 16 bytes is less than the 24 in use, so the contents can't
    // survive; the second pass starts from a buffer that is no longer mapped.
    for (const SResize& r : {SResize{16, 8}, SResize{4096, 1024}}) {
        b->resize(r.Vertices, r.Indices);
        EXPECT_FALSE(b->isMapped());
        EXPECT_EQ(0u, b->VertexBytesUsed);
        EXPECT_EQ(r.Vertices, b->VertexCapacity);
        EXPECT_EQ(r.Indices, b->IndexCapacity);
        EXPECT_EQ(r.Vertices, b->VertexBuffer->getSize());
        EXPECT_EQ(r.Indices, b->IndexBuffer->getSize());
        ASSERT_NE(nullptr, b->VertexBuffer->getData());
        ASSERT_NE(nullptr, b->IndexBuffer->getData());
        // Touches the last byte of the new size. After growing that is byte 4095, which a block
        // left over from the 16-byte pass would not reach.
        static_cast<u8*>(b->VertexBuffer->getData())[r.Vertices - 1] = 1; // inside the block
        static_cast<u8*>(b->IndexBuffer->getData())[r.Indices - 1] = 1;
    }
}

TEST_F(MeshBufferTest, ConfiguringAnAttributeOutsideTheMaskChangesNothing)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 64, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    // The mask names the position only, so there is no color stream to fill and the call leaves no
    // trace in the list.
    b->configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    b->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    b->configureStream(EVA_POSITION, 4, EVAVT_FLOAT, 3); // a second time replaces the stream
    EXPECT_EQ(4u, b->VertexStreams->getStream(EVA_POSITION)->Offset);
    // The list gains an entry per accepted call, not per distinct attribute: the position stands
    // in it twice, while its stream holds only the latest offset, 4.
    EXPECT_EQ(2u, b->ConfiguredAttributes.size());
}

} // namespace
