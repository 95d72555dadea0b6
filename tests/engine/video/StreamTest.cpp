// Vertex streams, attribute maps, shader attribute names and primitive counts.
#include "engine/io/CFileSystem.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::video;

namespace {

// A buffer that lives in client memory only.
class CClientBuffer : public IBuffer
{
public:
    // The own argument sets EF_OWNS_DATA. At most one buffer may carry that flag for a given block
    // of memory, or two buffers would claim the same allocation.
    CClientBuffer(u32 size, void* data, bool own)
        : IBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }
    void bindImpl(bool) override {}
    void unbindImpl() override {}
    void* mapImpl(u32) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    intrusive_ptr<IBuffer> cloneImpl() const override
    {
        // The clone points at the same memory and passes false for ownership, so the original must
        // outlive any use of the clone's data.
        return new CClientBuffer(Size, Data, false);
    }
};

// The memory is zeroed so that a test can tell bytes that were written from bytes that were left
// alone; StreamCopy relies on this when it expects 0 for a normal that was not copied.
intrusive_ptr<IBuffer> makeBuffer(u32 size)
{
    u8* data = new u8[size];
    std::memset(data, 0, size);
    return new CClientBuffer(size, data, true);
}

} // namespace

TEST(StreamAllocation, FormsGiveTheirStreamsAndRecords)
{
    // The one-argument form takes an attribute mask. Even with an empty mask a position stream is
    // made.
    intrusive_ptr<CVertexStreams> p = CVertexStreams::allocate(0u);
    EXPECT_EQ(1u, p->getReferenceCount());
    ASSERT_EQ(1, p->getStreamCount());
    EXPECT_EQ(EVA_POSITION, p->getStreams()[0].Attribute);
    EXPECT_EQ(EVAVT_NONE, p->getStreams()[0].ValueType);
    EXPECT_EQ(0, p->getTexCoordRecordCount()); // one record
    // With no buffer attached, both flags start out set, because nothing contradicts them yet.
    // Tests that check how the flags are computed must clear them first.
    EXPECT_EQ(CVertexStreams::EF_ONE_BUFFER | CVertexStreams::EF_CLIENT_DATA, p->getFlags());

    // This form takes the number of texture coordinate sets and then a mask. Bit 31 yields no
    // stream, so the result is position + 2 sets + normal = 4 streams.
    intrusive_ptr<CVertexStreams> t = CVertexStreams::allocate(u8(2), EVAM_NORMAL | (1u << 31));
    ASSERT_EQ(4, t->getStreamCount());
    const u16 expected[] = {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD0 + 1, EVA_NORMAL};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], t->getStreams()[i].Attribute) << i;
    EXPECT_EQ(2, t->getTexCoordRecordCount()); // three records
    // 0x6 is bits 1 and 2, the two texture coordinate sets. Bit 31 from the request is gone,
    // because the mask reflects the streams that exist.
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL | 0x6u, t->getAttributeMask());
}

TEST(StreamLayout, InterleavedLayoutHasNoAlignmentGap)
{
    intrusive_ptr<CVertexStreams> s =
        CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0 | EVAM_TEXCOORD0);
    intrusive_ptr<IBuffer> b = makeBuffer(256);
    // The return value is the stride, the sum of the element sizes: 12 + 8 + 12 + 4 = 36.
    EXPECT_EQ(36, s->setupStreams(b, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0 | EVAM_TEXCOORD0));
    // Ascending attributes: Position 12, TexCoord0 8, Normal 12, Color0 4.
    const u32 offsets[] = {0, 12, 20, 32};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(offsets[i], s->getStreams()[i].Offset) << i;
        EXPECT_EQ(36, s->getStreams()[i].Stride) << i;
        EXPECT_EQ(b, s->getStreams()[i].Buffer) << i;
    }

    // Streams outside the mask are emptied.
    EXPECT_EQ(28, s->setupStreams(b, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0));
    // The stream stays in the object and loses its buffer. Its 8 bytes leave the layout, so the
    // stride drops from 36 to 28, the normal moves from offset 20 to 12 and the colour from 32 to
    // 24.
    EXPECT_FALSE(s->getStream(EVA_TEXCOORD0)->Buffer);
    EXPECT_EQ(12u, s->getStream(EVA_NORMAL)->Offset);
    EXPECT_EQ(24u, s->getStream(EVA_COLOR0)->Offset);
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0, s->getActiveAttributeMask());
}

TEST(StreamLayout, OneBufferFlagSkipsStreamsWithoutBuffer)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    intrusive_ptr<IBuffer> a = makeBuffer(64);
    intrusive_ptr<IBuffer> b = makeBuffer(64);
    SVertexStream* streams = s->getStreams();
    streams[0].Buffer = a;
    streams[2].Buffer = b; // A, none, B
    // The empty middle stream separates A from B, so the flag is set although two buffers are in
    // use. isHomogeneous compares the buffers themselves and still answers false.
    s->updateHomogeneityInternal(false);
    EXPECT_TRUE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    EXPECT_FALSE(s->isHomogeneous(0xFFFFFFFF));
    // Now A and B are direct neighbours, which clears the flag whichever argument is passed.
    streams[1].Buffer = a; // A, A, B
    s->updateHomogeneityInternal(false);
    EXPECT_FALSE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    s->updateHomogeneityInternal(true);
    EXPECT_FALSE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    // The mask leaves out the colour stream, the one that uses B, so the remaining two streams
    // share A.
    EXPECT_TRUE(s->isHomogeneous(EVAM_POSITION | EVAM_NORMAL));
    EXPECT_TRUE(s->isHomogeneous(EVAM_SKIN_WEIGHTS)); // empty intersection
}

TEST(StreamLayout, UpdateStatesFollowsClientCopiesAndTheNeighbourRule)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    intrusive_ptr<IBuffer> a = makeBuffer(64);
    intrusive_ptr<IBuffer> b = makeBuffer(64);
    // Null data stands for a buffer without a client copy, which is what EF_CLIENT_DATA depends
    // on.
    intrusive_ptr<IBuffer> gpuOnly = new CClientBuffer(64, nullptr, false);
    SVertexStream* streams = s->getStreams();
    const u16 both = CVertexStreams::EF_ONE_BUFFER | CVertexStreams::EF_CLIENT_DATA;

    streams[0].Buffer = a;
    streams[2].Buffer = b; // A, none, B: the neighbour rule sees no two buffers side by side
    // allocate sets both flags, so they are cleared here to prove that updateStates sets them
    // itself.
    s->setFlags(0);
    s->updateStates(false);
    EXPECT_EQ(both, s->getFlags() & both);
    // Passing true also catches A and B across the gap, so EF_ONE_BUFFER goes. EF_CLIENT_DATA
    // stays, since an empty stream does not count as a missing copy.
    s->updateStates(true);
    EXPECT_EQ(CVertexStreams::EF_CLIENT_DATA, s->getFlags() & both);

    streams[1].Buffer = gpuOnly; // A, no copy, B
    s->updateStates(false);
    // Both flags fall for separate reasons: neighbouring buffers differ, and one of them has no
    // client memory.
    EXPECT_EQ(0, s->getFlags() & both);
    streams[1].Buffer = a; // A, A, B
    s->updateStates(false);
    EXPECT_EQ(CVertexStreams::EF_CLIENT_DATA, s->getFlags() & both);
}

TEST(StreamCopy, SetStreamsAndCopyStreamsKeepToMatchingAttributes)
{
    intrusive_ptr<CVertexStreams> src = CVertexStreams::allocate(EVAM_NORMAL);
    // 96 bytes hold four vertices of 24 bytes, or six floats each. With f[i] = i, the position of
    // vertex v starts at the value 6 * v and its normal at 6 * v + 3.
    intrusive_ptr<IBuffer> sb = makeBuffer(24 * 4);
    src->setupStreams(sb, EVAM_POSITION | EVAM_NORMAL);
    float* f = static_cast<float*>(sb->getData());
    for (int i = 0; i < 24; ++i)
        f[i] = float(i);

    intrusive_ptr<CVertexStreams> dst = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    // Color0 is missing in the source: untouched and dropped from the result.
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL,
              dst->setStreams(src, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0, 24, false));
    // setStreams shares the source's buffer instead of copying data. The offset argument is added
    // to the source offset: 24 + 12 = 36.
    EXPECT_EQ(sb, dst->getStream(EVA_NORMAL)->Buffer);
    EXPECT_EQ(36u, dst->getStream(EVA_NORMAL)->Offset);
    EXPECT_FALSE(dst->getStream(EVA_COLOR0)->Buffer);

    // Copy two vertices into an own buffer; a Short x 3 normal stream copies nothing.
    intrusive_ptr<CVertexStreams> own = CVertexStreams::allocate(EVAM_NORMAL);
    intrusive_ptr<IBuffer> ob = makeBuffer(24 * 4);
    own->setupStreams(ob, EVAM_POSITION | EVAM_NORMAL);
    // The source normal is made of floats, so the changed value type makes the two streams
    // incompatible. copyStreams skips such a stream and leaves it out of the returned mask.
    own->getStream(EVA_NORMAL)->ValueType = EVAVT_SHORT;
    EXPECT_EQ(EVAM_POSITION, own->copyStreams(src, 1, 3, 0, 0xFFFFFFFF));
    const float* o = static_cast<const float*>(ob->getData());
    EXPECT_EQ(6.f, o[0]); // vertex 1's position
    EXPECT_EQ(8.f, o[2]);
    EXPECT_EQ(12.f, o[6]); // vertex 2's position at vertex 0 + stride
    EXPECT_EQ(0.f, o[3]);  // the normal was not copied
}

TEST(StreamBounds, QuantizedPositionsAreDecoded)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(0u);
    intrusive_ptr<IBuffer> b = makeBuffer(24);
    s->setupStreams(b, EVAM_POSITION);
    float* f = static_cast<float*>(b->getData());
    const float points[6] = {0, 0, 0, 1, 1, 1};
    std::memcpy(f, points, sizeof points);
    core::aabbox3d<float> box;
    s->computeBoundingBox(0, 2, box);
    EXPECT_EQ(core::vector3d<float>(0, 0, 0), box.MinEdge);
    EXPECT_EQ(core::vector3d<float>(1, 1, 1), box.MaxEdge);

    // The flag is added to the existing ones so that the buffer states set up earlier survive.
    s->setFlags(u16(s->getFlags() | CVertexStreams::EF_QUANTIZED_BASE));
    // The first vector scales and the second is added: decoded = stored * (2, 2, 2) + (1, 0, 0).
    // The point (0, 0, 0) becomes (1, 0, 0), and (1, 1, 1) becomes (3, 2, 2).
    s->getRecords()[0] = core::vector3d<float>(2, 2, 2);
    s->getRecords()[1] = core::vector3d<float>(1, 0, 0);
    s->computeBoundingBox(0, 2, box);
    EXPECT_EQ(core::vector3d<float>(1, 0, 0), box.MinEdge);
    EXPECT_EQ(core::vector3d<float>(3, 2, 2), box.MaxEdge);
    // Computing the bounds must not leave the buffer mapped.
    EXPECT_FALSE(b->isMapped());
}

TEST(StreamClone, CloneSharesBuffersAndKeepsFlags)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_COLOR0);
    intrusive_ptr<IBuffer> b = makeBuffer(32);
    s->setupStreams(b, EVAM_POSITION | EVAM_COLOR0);
    s->setVertexCount(2);
    s->setFlags(0x5);
    // The count is taken after setupStreams, so it already includes the references held by the
    // original's streams.
    const s32 before = b->getReferenceCount();
    {
        intrusive_ptr<CVertexStreams> c = s->clone();
        EXPECT_EQ(2u, c->getVertexCount());
        EXPECT_EQ(0x5, c->getFlags());
        // The clone has two streams on this buffer and each holds a reference, hence + 2. Leaving
        // the scope destroys the clone and must give both back.
        EXPECT_EQ(before + 2, b->getReferenceCount());
    }
    EXPECT_EQ(before, b->getReferenceCount());
}

TEST(StreamAttributeMap, MapsAttributesToStreamIndices)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_TEXCOORD0 | EVAM_NORMAL);
    const CVertexAttributeMap m{intrusive_ptr<const CVertexStreams>(s)};
    EXPECT_EQ(0, m[EVA_POSITION]);
    EXPECT_EQ(1, m[EVA_TEXCOORD0]);
    EXPECT_EQ(2, m[EVA_NORMAL]);
    // 255 marks an attribute that has no stream, so callers must test for it before using the
    // value as an index.
    for (u32 a = 0; a < EVA_COUNT; ++a) {
        if (a != EVA_POSITION && a != EVA_TEXCOORD0 && a != EVA_NORMAL) {
            EXPECT_EQ(255, m[a]) << a;
        }
    }

    // Pairs (target, source): Color0 fed by the normal stream; a missing source changes nothing.
    const u8 pairs[] = {EVA_COLOR0, EVA_NORMAL, EVA_COLOR1, EVA_SKIN_WEIGHTS};
    CVertexAttributeMap p(intrusive_ptr<const CVertexStreams>(s), 2, pairs, true);
    // The normal stream has index 2, and Color0 now leads there. Position stays at 255 although
    // the streams contain it, because no pair names it as a target.
    EXPECT_EQ(2, p[EVA_COLOR0]);
    EXPECT_EQ(255, p[EVA_COLOR1]);
    EXPECT_EQ(255, p[EVA_POSITION]);
}

TEST(StreamAttributeNames, ShaderVariableNamesGuessAttributes)
{
    struct SCase
    {
        const char* name;
        u8 attribute;
    };
    // Case is ignored, and a single prefix ending in a dot is dropped, while two dots give no
    // match. A trailing digit selects the set: 3 is accepted for texcoord, 8 is out of range.
    // "Diffuse" is an alias for Color0.
    const SCase cases[] = {
        {"texcoord3", EVA_TEXCOORD0 + 3}, {"TEXCOORD3", EVA_TEXCOORD0 + 3},
        {"Vertex.TexCoord3", EVA_TEXCOORD0 + 3}, {"uv", EVA_NONE},
        {"a.b.color", EVA_NONE}, {"Position", EVA_POSITION}, {"Diffuse", EVA_COLOR0},
        {"binormal3", EVA_BINORMAL0 + 3}, {"texcoord8", EVA_NONE}, {"SkinIndex", EVA_SKIN_INDICES},
        {"", EVA_NONE},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.attribute, guessShaderVertexAttribute(c.name)) << c.name;
    // The null pointer serves to pick the overload for this enum. The table spells the name
    // "SkinIndices", whereas the guess above also accepts "SkinIndex".
    EXPECT_STREQ("SkinIndices",
                 getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr))[EVA_SKIN_INDICES]);
}

TEST(StreamPrimitives, PrimitiveCountsPerType)
{
    // For n = 6 the entries fit n, n - 1, n, n / 2, n - 2, n - 2, n / 3, (n - 2) / 2 and n / 4,
    // rounded down.
    const u32 six[] = {6, 5, 6, 3, 4, 4, 2, 2, 1};
    // One index is too few for most types. The subtraction must stop at 0, since an unsigned 1 - 2
    // would wrap to a huge count.
    const u32 one[] = {1, 0, 1, 0, 0, 0, 0, 0, 0};
    CPrimitiveStream p;
    for (u16 t = 0; t < EPT_COUNT; ++t) {
        p.PrimitiveType = t;
        p.IndexCount = 6;
        EXPECT_EQ(six[t], p.getPrimitiveCount()) << t;
        p.IndexCount = 1;
        EXPECT_EQ(one[t], p.getPrimitiveCount()) << t;
        p.IndexCount = 0;
        EXPECT_EQ(0u, p.getPrimitiveCount()) << t;
    }
    // 9 lies one past the last entry of the tables; an unknown type counts as no primitives.
    p.PrimitiveType = 9;
    p.IndexCount = 6;
    EXPECT_EQ(0u, p.getPrimitiveCount());
}

TEST(StreamPrimitives, AttributesRoundTrip)
{
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<IBuffer> indices = makeBuffer(64);

    // Non-indexed: type, start and count come back; the vertex end is not written.
    CPrimitiveStream plain(nullptr, EPT_TRIANGLE_FAN, 0, 9, 3, 12, EIT_NONE);
    // The set is held by a raw pointer, so the test must release it with drop() before reusing the
    // variable.
    io::IAttributes* a = fs->createEmptyAttributes(nullptr);
    plain.serializeAttributes(a, nullptr);
    EXPECT_EQ(4u, a->getAttributeCount());
    EXPECT_STREQ("Triangle Fan", a->getEnum("PrimitiveType"));
    // The primitive count is stored instead of the index count: a fan of 9 indices has 9 - 2 = 7
    // triangles. Reading reverses this, 7 + 2 = 9.
    EXPECT_EQ(7, a->getInt("PrimitiveCount"));
    CPrimitiveStream back;
    // 77 is a marker value. It survives reading because a missing attribute leaves its member as
    // it was.
    back.VertexEnd = 77;
    back.deserializeAttributes(a, nullptr);
    EXPECT_EQ(EPT_TRIANGLE_FAN, back.PrimitiveType);
    EXPECT_EQ(9u, back.IndexCount);
    EXPECT_EQ(3u, back.VertexStart);
    EXPECT_EQ(77u, back.VertexEnd);
    a->drop();

    // Indexed: a set without "Offset" keeps the receiver's offset.
    CPrimitiveStream indexed(indices, EPT_TRIANGLES, 8, 6, 2, 10, EIT_16BIT);
    a = fs->createEmptyAttributes(nullptr);
    indexed.serializeAttributes(a, nullptr);
    // The positions are checked as well as the names, so the order in which attributes are written
    // is part of the expected result.
    EXPECT_STREQ("IndexType", a->getAttributeName(1));
    EXPECT_STREQ("VertexEnd", a->getAttributeName(6));
    a->setAttribute("Offset", static_cast<const char*>(nullptr)); // removes it
    // The receiver starts with values that differ from the written ones, so a member that was not
    // read shows up. Its offset of 40 must survive, while the 8 of the source was removed from the
    // set.
    CPrimitiveStream receiver(indices, EPT_POINTS, 40, 0, 0, 0, EIT_8BIT);
    receiver.deserializeAttributes(a, nullptr);
    EXPECT_EQ(EPT_TRIANGLES, receiver.PrimitiveType);
    EXPECT_EQ(EIT_16BIT, receiver.IndexType);
    EXPECT_EQ(40u, receiver.Offset);
    EXPECT_EQ(10u, receiver.VertexEnd);
    a->drop();
}
