// The generic batch baker and the batching utilities on the null driver: the append layout, the
// vertex conversion table, the batch material and compatibility, index rewriting, parameter
// copies and comparisons, and quantized copies of mesh buffers.
#include "engine/core/CMatrix4.h"
#include "engine/core/vector4d.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/BatchUtilities.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/support/BatchTestShader.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::video;
using namespace vantry::test;

namespace {

// Expected attribute order, walked in step with the byte offsets in the layout test. The two
// arrays have to stay the same length and order, since entry i of one is checked against entry i
// of the other.
const u16 FullLayout[] = {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0};

// Bakes into a layout of position at 0, two texture coordinates at 12 and 20, normal at 28 and
// colour at 40. The literal offsets in the tests follow from that, so adding or removing a shader
// attribute here moves them.
class GenericBaker : public ::testing::Test
{
protected:
    // Declared first because the shader and the append buffer below are built with its address.
    // Members are constructed in declaration order and destroyed in reverse, so the driver
    // outlives both.
    CRecordingDriver Driver;
    intrusive_ptr<IShader> Shader = addBatchShader(
        &Driver, "bake/full", {EVA_POSITION, EVA_TEXCOORD0, u16(EVA_TEXCOORD0 + 1), EVA_NORMAL, EVA_COLOR0},
        {{"diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1}});
    intrusive_ptr<IBatchBaker> B = Shader->getBatchBaker();
    intrusive_ptr<scene::CAppendMeshBuffer> Append{
        new scene::CAppendMeshBuffer(4096, 1024, &Driver, EBU_CLIENT_ONLY, 0xFFFFFFFF)};

    // Bakes the source buffer's vertices with the material and reads vertex v's floats at offset.
    std::vector<float> bakeAndRead(const intrusive_ptr<scene::CMeshBuffer>& mb,
                                   const intrusive_ptr<CMaterial>& m, u32 offset, u32 floats,
                                   u32 vertex = 0)
    {
        // Has to come before the bake, as it sets the stride and offsets that the read below
        // depends on. It goes through B, so a test that assigns another baker to B gets that
        // baker's layout.
        B->configureAppendBuffer(Append.get());
        CVertexAttributeMap sourceMap(intrusive_ptr<const CVertexStreams>(mb->VertexStreams.get()));
        const CPrimitiveStream& p = mb->Primitives;
        // The vertex range comes from the source's primitive stream, while the output starts at
        // vertex 0 of the append buffer. Reading vertex 2 of a draw that starts at 65536 therefore
        // returns source vertex 65538.
        B->bake(intrusive_ptr<const CVertexStreams>(mb->VertexStreams.get()), p, m.get(), 0,
                    sourceMap.getMap(), Append->VertexStreams, Append->Primitives, nullptr,
                    B->getVertexAttributeMap(), &Driver, p.VertexStart, p.VertexEnd, 0,
                    p.getPrimitiveCount(), 0, 0, 0xFFFFFFFF);
        std::vector<float> out(floats);
        std::memcpy(out.data(),
                    static_cast<const u8*>(Append->VertexBuffer->getData()) +
                        vertex * Append->VertexStride + offset,
                    4 * floats);
        return out;
    }
};

TEST_F(GenericBaker, LaysTheAppendBufferOutInShaderOrder)
{
    // A shader of its own, without the fixture's second texture coordinate, so the stride is 12 +
    // 8 + 12 + 4 = 36 bytes.
    intrusive_ptr<IShader> s = addBatchShader(&Driver, "bake/layout",
                                              {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0});
    intrusive_ptr<IBatchBaker> b = s->getBatchBaker();
    ASSERT_TRUE(b);
    EXPECT_EQ(b, s->getBatchBaker());  // kept on the shader
    b->configureAppendBuffer(Append.get());
    EXPECT_EQ(36u, Append->VertexStride);
    const u32 offsets[] = {0, 12, 20, 32};
    for (int i = 0; i < 4; ++i) {
        const SVertexStream* st = Append->VertexStreams->getStream(E_VERTEX_ATTRIBUTE(FullLayout[i]));
        EXPECT_EQ(offsets[i], st->Offset) << i;
        EXPECT_EQ(36u, st->Stride) << i;
        // The baker's map sends each attribute it uses to itself, because the append buffer stores
        // them under the same attribute numbers.
        EXPECT_EQ(FullLayout[i], (*b->getVertexAttributeMap())[FullLayout[i]]) << i;
    }
}

TEST_F(GenericBaker, ConvertsEachAttributeByItsSourceType)
{
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/m", Shader);
    ASSERT_TRUE(m);
    // Short position (0, 0, 0) with scale 2 and offset (1, 2, 3), byte normal (0, 127, 0).
    std::vector<u8> v(10, 0);
    // Bytes 0 to 5 hold the position, 6 to 8 the normal, and byte 9 pads the vertex to its stride
    // of 10. Byte 7 is thus the normal's Y.
    v[7] = 127;
    intrusive_ptr<scene::CMeshBuffer> mb =
        makeBatchBuffer(&Driver, {{EVA_POSITION, EVAVT_SHORT, 3, 0}, {EVA_NORMAL, EVAVT_BYTE, 3, 6}},
                        10, v, u16Bytes({0, 0, 0}));
    // Marks the positions as quantized, so that the scale and offset records set next apply to
    // them. The quantizing test further down checks the same bit on its result.
    mb->VertexStreams->setFlags(u16(mb->VertexStreams->getFlags() | 0x4));
    mb->VertexStreams->getRecords()[0] = core::vector3d<float>(2, 2, 2);
    mb->VertexStreams->getRecords()[1] = core::vector3d<float>(1, 2, 3);
    core::CMatrix4<float> translation;
    translation.setTranslation(core::vector3d<float>(10, 0, 0));
    Driver.setTransform(ETS_WORLD, translation);
    // X is 0 * 2 + 1 = 1 from the records, then 11 after the world translation of 10. Y and Z only
    // receive their offsets, 2 and 3.
    EXPECT_EQ((std::vector<float>{11, 2, 3}), bakeAndRead(mb, m, 0, 3));
    EXPECT_EQ((std::vector<float>{0, 1, 0}), bakeAndRead(mb, m, 28, 3));  // normal, no translation
    EXPECT_EQ((std::vector<float>{0, 0}), bakeAndRead(mb, m, 12, 2));     // missing TexCoord0
    u8 colour[4];
    std::memcpy(colour, static_cast<const u8*>(Append->VertexBuffer->getData()) + 40, 4);
    EXPECT_EQ(0, colour[0]);  // the material's diffuse colour parameter starts at zero
    Driver.setTransform(ETS_WORLD, core::CMatrix4<float>());
}

// This shader has no diffuse parameter, so a missing colour becomes opaque white, where the
// fixture's shader takes it from the material. A missing normal points along +Y.
TEST_F(GenericBaker, MissingNormalsAndColoursGetDefaults)
{
    intrusive_ptr<IShader> plain = addBatchShader(&Driver, "bake/plain",
                                                  {EVA_POSITION, EVA_NORMAL, EVA_COLOR0});
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/plain", plain);
    // Replaces the fixture's baker, since bakeAndRead works through B. The layout is now position
    // at 0, normal at 12 and colour at 24.
    B = plain->getBatchBaker();
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &Driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}}, 12, positionBytes({4, 5, 6}), u16Bytes({0, 0, 0}));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), bakeAndRead(mb, m, 0, 3));
    EXPECT_EQ((std::vector<float>{0, 1, 0}), bakeAndRead(mb, m, 12, 3));
    u8 colour[4];
    std::memcpy(colour, static_cast<const u8*>(Append->VertexBuffer->getData()) + 24, 4);
    EXPECT_EQ((std::vector<u8>{255, 255, 255, 255}), std::vector<u8>(colour, colour + 4));
}

// A draw of a few vertices far into a large buffer (past what 16 bits count) bakes the
// vertices it names, not those 65536 places before them.
TEST_F(GenericBaker, BakesVerticesPastTheFirst65536)
{
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/far", Shader);
    ASSERT_TRUE(m);
    // Four vertices more than 16 bits can number, so the range 65536 to 65539 used below exists.
    const u32 count = 65540;
    std::vector<float> xyz(3 * count);
    // X carries the vertex's own number, which names the vertex that was baked. A float holds
    // whole numbers of this size exactly, so the comparisons can be exact.
    for (u32 k = 0; k < count; ++k)
        xyz[3 * k] = float(k);
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &Driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}}, 12, positionBytes(xyz), u16Bytes({0, 1, 2}));
    // Draws three vertices without indices; the end of the range, 65539, is exclusive. If the
    // start were cut to 16 bits, the reads below would give 0 and 2 instead of 65536 and 65538.
    mb->Primitives = CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 3, 65536, 65539, EIT_NONE);
    EXPECT_EQ((std::vector<float>{65536, 0, 0}), bakeAndRead(mb, m, 0, 3, 0));
    EXPECT_EQ((std::vector<float>{65538, 0, 0}), bakeAndRead(mb, m, 0, 3, 2));
}

// The baker keeps a single batch material and rewrites its state for the source passed last.
// isCompatible answers against that latest state, so the order of the calls below matters.
TEST_F(GenericBaker, OneBatchMaterialRestatedForEachSource)
{
    intrusive_ptr<CMaterial> solid = makeBatchMaterial(&Driver, "bake/solid", Shader);
    intrusive_ptr<CMaterial> blend = makeBatchMaterial(&Driver, "bake/blend", Shader, true);
    intrusive_ptr<CMaterial> first = B->getBatchMaterial(solid, 0);
    ASSERT_TRUE(first);
    const CMaterialRenderer& r = *first->getMaterialRenderer();
    EXPECT_STREQ("ZeTechnique", r.getTechnique(0).Name.c_str());
    EXPECT_EQ(20u, std::strlen(r.getName()));
    EXPECT_TRUE(B->isCompatible(solid, 0));
    intrusive_ptr<CMaterial> second = B->getBatchMaterial(blend, 0);
    // The same object comes back, so whoever still holds the first result now sees the blended
    // state as well.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, second->getMaterialRenderer()->getPass(0, 0).RenderState.getBlendEnable());
    EXPECT_FALSE(B->isCompatible(solid, 0));
    // Blending is on, as in the material stated last, which leaves the number of passes as the
    // difference being tested.
    intrusive_ptr<CMaterial> twoPasses = makeBatchMaterial(&Driver, "bake/two", Shader, true, 2);
    EXPECT_FALSE(B->isCompatible(twoPasses, 0));
    EXPECT_FALSE(B->isCompatible(nullptr, 0));
}

TEST_F(GenericBaker, RemoveAllDropsTheShadersBakers)
{
    // Held, so that the new baker cannot be made at the old one's address.
    const intrusive_ptr<IBatchBaker> before = Shader->getBatchBaker();
    // The table is shared rather than owned by the fixture, and its entry holds a reference of its
    // own. Key 7 only has to be some entry that the removal must clear.
    BakerMap()[7] = B;
    B.reset();
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/holder", Shader);
    Driver.getMaterialRendererManager()->removeAllBatchBaker();
    EXPECT_TRUE(BakerMap().empty());
    // Asking the shader again after the removal makes a fresh baker instead of returning the one
    // it had kept.
    EXPECT_NE(before.get(), Shader->getBatchBaker().get());
}

// What the game's states do between levels: the driver's clean-up empties the baker table too,
// dropping the reference the table held.
TEST_F(GenericBaker, DriverCleanUpEmptiesTheBakerTable)
{
    // A raw pointer, so that watching the count does not change it. It stays valid to the end
    // because the fixture's B still holds a reference.
    IBatchBaker* const held = B.get();
    const s32 references = held->getReferenceCount();
    BakerMap()[3] = B;
    EXPECT_EQ(references + 1, held->getReferenceCount());
    Driver.removeUnused();
    EXPECT_TRUE(BakerMap().empty());
    // Not an equality: the table's reference must be gone, but the clean-up may release others
    // too, which would take the count below its starting value.
    EXPECT_GE(references, held->getReferenceCount());
}

// One row of the index table. Vertex and primitive ranges exclude their end, and the bias is added
// to each index kept. In the "list" row, primitive 1 reads indices 3, 4, 0 and a bias of 1 gives
// 4, 5, 1.
struct SIndexCase
{
    const char* what;
    E_PRIMITIVE_TYPE type;
    bool indexed;
    u32 vertexStart, vertexEnd, first, end;
    s32 bias;
    std::vector<u16> expected;
};

TEST(BatchIndices, RewritesTrianglesStripsAndFans)
{
    CRecordingDriver driver;
    // Every second strip triangle is reordered to keep its winding, differently on the two paths:
    // (1, 2, 3) becomes (2, 1, 3) with indices and (1, 3, 2) without. Both turn the same way. Rows
    // without indices pass an empty primitive range and still yield triangles, as their count
    // comes from the vertex range: five fan vertices make three.
    const SIndexCase cases[] = {
        {"strip", EPT_TRIANGLE_STRIP, true, 0, 5, 0, 3, 10, {10, 11, 12, 12, 11, 13, 12, 13, 14}},
        {"fan without indices", EPT_TRIANGLE_FAN, false, 0, 5, 0, 0, 100,
         {100, 101, 102, 100, 102, 103, 100, 103, 104}},
        {"list without indices from vertex 3", EPT_TRIANGLES, false, 3, 6, 0, 0, -3, {0, 1, 2}},
        {"strip without indices", EPT_TRIANGLE_STRIP, false, 0, 4, 0, 0, 0, {0, 1, 2, 1, 3, 2}},
        {"two vertices make nothing", EPT_TRIANGLE_FAN, false, 0, 2, 0, 0, 0, {}},
        {"list", EPT_TRIANGLES, true, 0, 5, 1, 2, 1, {4, 5, 1}},
        {"lines make nothing", EPT_LINES, true, 0, 5, 0, 2, 0, {}},
        {"end past the indices is cut", EPT_TRIANGLES, true, 0, 5, 0, 9, 0, {0, 1, 2, 3, 4, 0}},
        // Index 4 lies past the range 0..3: its triangle is degenerate on the first vertex.
        {"index past the range", EPT_TRIANGLES, true, 0, 4, 0, 2, 10, {10, 11, 12, 10, 10, 10}},
        // Index 0 lies below the range 1..4: rebased it would wrap to 65535.
        {"index below the range", EPT_TRIANGLES, true, 1, 5, 1, 2, -1, {0, 0, 0}},
        {"strip leaving the range", EPT_TRIANGLE_STRIP, true, 0, 3, 0, 3, 0, {0, 1, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const SIndexCase& c : cases) {
        std::vector<u8> idx = u16Bytes({0, 1, 2, 3, 4, 0});
        intrusive_ptr<IBuffer> in = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 12, idx.data(), false);
        // Lists use all six indices, which makes two triangles, so an end of 9 is cut to 2. The
        // other types use the first five, which gives a strip three triangles.
        CPrimitiveStream source(c.indexed ? in : nullptr, c.type, 0, c.indexed ? (c.type == EPT_TRIANGLES ? 6 : 5) : 0,
                                c.vertexStart, c.vertexEnd, c.indexed ? EIT_16BIT : EIT_NONE);
        // The filler value appears in no expected row, so an index written past the result shows
        // up. The target buffer works directly on this vector, which is why the checks can read it
        // without going through the buffer.
        std::vector<u16> out(12, 0xEEEE);
        intrusive_ptr<IBuffer> ob = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 24, out.data(), false);
        CPrimitiveStream target(ob, EPT_TRIANGLES, 0, 0, 0, 0, EIT_16BIT);
        const u32 n = core::overridePrimitiveStream(source, c.first, c.end, target, 0, c.bias);
        // The return value counts triangles, not indices, hence the division by three.
        EXPECT_EQ(c.expected.size() / 3, n) << c.what;
        EXPECT_EQ(c.expected, std::vector<u16>(out.begin(), out.begin() + long(c.expected.size())))
            << c.what;
        if (c.expected.size() < out.size()) {
            EXPECT_EQ(0xEEEE, out[c.expected.size()]) << c.what;
        }
    }
    // A target too small for the triangles is left untouched.
    std::vector<u16> small(3, 0xEEEE);
    intrusive_ptr<IBuffer> sb = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 6, small.data(), false);
    CPrimitiveStream target(sb, EPT_TRIANGLES, 0, 0, 0, 0, EIT_16BIT);
    CPrimitiveStream gen(nullptr, EPT_TRIANGLES, 0, 6, 0, 6, EIT_NONE);
    // Two triangles need six indices and the target has room for three. The call writes neither,
    // rather than the one that would fit, and returns 0.
    EXPECT_EQ(0u, core::overridePrimitiveStream(gen, 0, 2, target, 0, 0));
    EXPECT_EQ(0xEEEE, small[0]);
}

// The two shaders declare "v" with four and two elements. Copying accepts the mismatch, while
// comparing treats it as a difference.
TEST(BatchParameters, CopiesAndComparesByValueType)
{
    CRecordingDriver driver;
    intrusive_ptr<IShader> wide = addBatchShader(&driver, "param/wide", {EVA_POSITION},
                                                 {{"v", ESPT_CONSTANT, ESPVT_FLOAT4, 4},
                                                  {"c", ESPT_COLOR, ESPVT_COLORF, 1}});
    intrusive_ptr<IShader> narrow = addBatchShader(&driver, "param/narrow", {EVA_POSITION},
                                                   {{"v", ESPT_CONSTANT, ESPVT_FLOAT4, 2},
                                                    {"c", ESPT_COLOR, ESPVT_COLORF, 1}});
    intrusive_ptr<CMaterial> a = makeBatchMaterial(&driver, "param/a", wide);
    intrusive_ptr<CMaterial> b = makeBatchMaterial(&driver, "param/b", narrow);
    ASSERT_TRUE(a && b);
    const u16 va = a->getMaterialRenderer()->getParameterID("v", 0);
    const u16 vb = b->getMaterialRenderer()->getParameterID("v", 0);
    const u16 ca = a->getMaterialRenderer()->getParameterID("c", 0);
    const u16 cb = b->getMaterialRenderer()->getParameterID("c", 0);
    // 0xFFFF is the ID for a name that was not found, so this stops the test before it works on a
    // missing parameter.
    ASSERT_NE(0xFFFF, va);
    // X holds the element's index, so reading 1 back from element 1 shows that elements keep their
    // places in the copy.
    for (u32 i = 0; i < 4; ++i)
        a->setParameter(va, i, core::vector4d<float>(float(i), 1, 2, 3));
    EXPECT_TRUE(core::copyParameter(b, vb, intrusive_ptr<const CMaterial>(a.get()), va));
    core::vector4d<float> got;
    b->getParameter(vb, 1u, got);
    EXPECT_EQ(1.0f, got.X);
    EXPECT_FALSE(core::compareParameter(intrusive_ptr<const CMaterial>(a.get()), va,
                                        intrusive_ptr<const CMaterial>(b.get()), vb));  // sizes differ

    struct SColourCase { float delta; bool equal; };
    // The deltas lie on either side of the comparison's tolerance. Even the smaller one spans
    // several float steps at 0.5, so the equal result comes from the tolerance and not from
    // rounding.
    for (const SColourCase& c : {SColourCase{0.0000005f, true}, SColourCase{0.00001f, false}}) {
        a->setParameter(ca, 0u, SColorf(0.5f, 0.25f, 0.125f, 1.0f));
        b->setParameter(cb, 0u, SColorf(0.5f + c.delta, 0.25f, 0.125f, 1.0f));
        EXPECT_EQ(c.equal, core::compareParameter(intrusive_ptr<const CMaterial>(a.get()), ca,
                                                  intrusive_ptr<const CMaterial>(b.get()), cb))
            << c.delta;
    }
}

TEST(BatchQuantize, StoresShortsAroundTheCentre)
{
    CRecordingDriver driver;
    // Two interleaved vertices of position then normal: (0, 0, 0) and (2, 4, 6), both with normal
    // (0, 1, 0). Their bounds are centred on (1, 2, 3), the offset expected in record 1.
    std::vector<u8> v = positionBytes({0, 0, 0, 0, 1, 0, 2, 4, 6, 0, 1, 0});
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}, {EVA_NORMAL, EVAVT_FLOAT, 3, 12}}, 24, v,
        u16Bytes({0, 1, 1}));
    intrusive_ptr<scene::CMeshBuffer> q =
        core::createQuantizedBuffer(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), false, true, &driver);
    ASSERT_TRUE(q);
    const CVertexStreams& s = *q->VertexStreams;
    EXPECT_NE(0, s.getFlags() & 0x4);
    EXPECT_EQ(core::vector3d<float>(1, 2, 3), s.getRecords()[1]);
    const SVertexStream& p = *s.getStream(EVA_POSITION);
    const SVertexStream& n = *s.getStream(EVA_NORMAL);
    EXPECT_EQ(u16(EVAVT_SHORT), p.ValueType);
    EXPECT_EQ(u16(EVAVT_BYTE), n.ValueType);
    EXPECT_EQ(10u, p.Stride);  // 6 bytes of position, 3 of normal, padded to 2
    const u8* data = static_cast<const u8*>(p.Buffer->getData());
    s16 x;
    std::memcpy(&x, data, 2);
    // X = 0 lies one half extent below the centre at 1, so it maps to the negative end. The range
    // is symmetric, which makes that end -32767 and not -32768.
    EXPECT_EQ(-32767, x);
    // The second byte of the normal is its Y, and 1.0 is stored as 127. Reading it through the
    // position's buffer relies on both streams being interleaved in one buffer.
    EXPECT_EQ(127, s8(data[n.Offset + 1]));
    // Starts at a point outside the mesh, so a maximum Z of 6 also shows that the box is replaced
    // and not merely extended from 9.
    core::aabbox3d<float> box(core::vector3d<float>(9, 9, 9));
    s.computeBoundingBox(0, 2, box);
    // The box is computed from the decoded shorts, and scaling them back may round, hence a
    // tolerance instead of equality.
    EXPECT_NEAR(0.0f, box.MinEdge.X, 1e-3f);
    EXPECT_NEAR(6.0f, box.MaxEdge.Z, 1e-3f);
}

} // namespace
