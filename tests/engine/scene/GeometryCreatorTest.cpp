// The geometry creator: vertex and index counts, boxes and layouts per shape, the sphere's
// count adjustment, the vertex tables of cube, plane, cone, cylinder and arrow, the hill
// plane, and refused arguments. Every index of every shape must name a vertex of its buffer.
#include "engine/scene/GeometryCreator.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vantry;
using namespace vantry::scene;
using namespace vantry::video;
using vantry::test::v3;

namespace {

const u32 AllWritten = 0x60003; // Position, TexCoord0, Normal, Color0
const SColor Red(255, 0, 0, 255);
const SColor Blue(0, 0, 255, 255);

class GeometryCreatorTest : public ::testing::Test
{
protected:
    IVideoDriver* driver() { return Driver.get(); }
    // GoogleTest builds a new fixture for each test, so no test sees buffers or state left in the
    // driver by another. The null driver needs no GL context.
    intrusive_ptr<CNullDriver> Driver = test::makeNullDriver();
};

// Compares component by component with non-fatal checks, so one wrong vertex reports each axis
// that is off and the test goes on.
void expectNearGeometry(const v3& expected, const v3& actual, const std::string& what, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance) << what;
    EXPECT_NEAR(expected.Y, actual.Y, tolerance) << what;
    EXPECT_NEAR(expected.Z, actual.Z, tolerance) << what;
}

TEST_F(GeometryCreatorTest, CountsBoxesAndIndexRanges)
{
    // One row of the shape table. Make defers the build until the loop has a driver, and Box is
    // the bounding box expected of the whole mesh.
    struct SShape
    {
        const char* Name;
        std::function<intrusive_ptr<CMesh>(IVideoDriver*)> Make;
        u32 Vertices; // of the first buffer
        u32 Indices;
        core::aabbox3d<f32> Box;
    };
    const core::dimension2d<f32> one(1, 1);
    // Counts follow from the tessellation. A sphere has y rings of x + 1 vertices and two poles: 8
    // * 17 + 2 = 138. A cone has 2t + 2 vertices and 12t indices: 18 and 96 for t = 8. An open
    // cylinder has 4t + 1 and 18t, a closed one 4t + 2 and 24t: 26 and 144 for t = 6. With t = 1
    // the rim has two points on the x axis, so those boxes are flat in z. An offset moves the top
    // along x and widens the box.
    const SShape Shapes[] = {
        {"cube 2", [](IVideoDriver* d) { return createCubeMesh(AllWritten, d, 2.f); }, 24, 36,
         {-1, -1, -1, 1, 1, 1}},
        {"plane 10", [](IVideoDriver* d) { return createPlaneMesh(AllWritten, d, 10.f, Red); }, 4,
         6, {-5, 0, -5, 5, 0, 5}},
        {"sphere 16x8", [](IVideoDriver* d) { return createSphereMesh(AllWritten, d, 2.f, 16, 8); },
         8 * 17 + 2, 6 * 16 * 8, {-2, -2, -2, 2, 2, 2}},
        {"cone t1",
         [](IVideoDriver* d) { return createConeMesh(AllWritten, d, 1.f, 3.f, 1, Red, Blue, 0.f); },
         4, 12, {-1, 0, 0, 1, 3, 0}},
        {"cone t8 offset",
         [](IVideoDriver* d) { return createConeMesh(AllWritten, d, 1.f, 3.f, 8, Red, Blue, 2.f); },
         18, 96, {-1, 0, -1, 2, 3, 1}},
        {"cylinder t1 open",
         [](IVideoDriver* d) { return createCylinderMesh(AllWritten, d, 1.f, 2.f, 1, Red, false, 0.f); },
         5, 18, {-1, 0, 0, 1, 2, 0}},
        {"cylinder t1 closed",
         [](IVideoDriver* d) { return createCylinderMesh(AllWritten, d, 1.f, 2.f, 1, Red, true, 0.f); },
         6, 24, {-1, 0, 0, 1, 2, 0}},
        {"cylinder t6 closed",
         [](IVideoDriver* d) { return createCylinderMesh(1, d, 1.f, 2.f, 6, Red, true, 0.5f); }, 26,
         144, {-1, 0, -1, 1.5f, 2, 1}},
        {"hill plane 4x3",
         [one](IVideoDriver* d) {
             // Four by three tiles need 5 * 4 = 20 vertices and 6 * 12 = 72 indices. The plane is
             // centred on the origin, which gives x from -2 to 2 and z from -1.5 to 1.5.
             return createHillPlaneMesh(AllWritten, d, one, core::dimension2d<u32>(4, 3), nullptr,
                                        nullptr, 0.f, one, one);
         },
         20, 72, {-2, 0, -1.5f, 2, 0, 1.5f}},
        {"hill plane 255x255 (largest)",
         [one](IVideoDriver* d) {
             // 256 * 256 = 65536 vertices use the full range of a 16-bit index, 0 to 65535. One
             // more row or column would not be addressable.
             return createHillPlaneMesh(1, d, one, core::dimension2d<u32>(255, 255), nullptr,
                                        nullptr, 0.f, one, one);
         },
         65536, 6 * 255 * 255, {-127.5f, 0, -127.5f, 127.5f, 0, 127.5f}},
    };
    for (const SShape& s : Shapes) {
        intrusive_ptr<CMesh> mesh = s.Make(driver());
        ASSERT_TRUE(mesh) << s.Name;
        // The returned pointer must be the sole owner; a creator that kept an extra reference
        // would leak the mesh and show 2 here.
        EXPECT_EQ(1, mesh->getReferenceCount()) << s.Name;
        ASSERT_EQ(1u, mesh->getMeshBufferCount()) << s.Name;
        const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
        EXPECT_EQ(s.Vertices, mb.VertexStreams->getVertexCount()) << s.Name;
        EXPECT_EQ(s.Indices, mb.Primitives.IndexCount) << s.Name;
        EXPECT_EQ(0u, mb.Primitives.VertexStart) << s.Name;
        // VertexEnd is one past the last vertex used, so with a start of 0 it equals the vertex
        // count.
        EXPECT_EQ(s.Vertices, mb.Primitives.VertexEnd) << s.Name;
        EXPECT_EQ(EPT_TRIANGLES, mb.Primitives.PrimitiveType) << s.Name;
        EXPECT_EQ(EIT_16BIT, mb.Primitives.IndexType) << s.Name;
        EXPECT_EQ(EBU_CLIENT_ONLY, mb.Primitives.IndexBuffer->getUsage()) << s.Name;
        EXPECT_EQ(0, mb.Proxy) << s.Name;
        EXPECT_EQ(nullptr, mesh->getMaterial(0)) << s.Name;
        expectNearGeometry(s.Box.MinEdge, mesh->getBoundingBox().MinEdge, std::string(s.Name) + " min", 1e-4f);
        expectNearGeometry(s.Box.MaxEdge, mesh->getBoundingBox().MaxEdge, std::string(s.Name) + " max", 1e-4f);
        u32 outside = 0;
        // Bad indices are counted and checked once, since the largest plane has 390150 of them and
        // a check per index would flood the report. For that shape the count cannot rise, as a u16
        // never reaches 65536.
        for (u16 i : test::readIndices(mb))
            outside += i >= s.Vertices;
        EXPECT_EQ(0u, outside) << s.Name << ": indices past the vertices";
    }
}

TEST_F(GeometryCreatorTest, VertexLayoutFollowsTheMask)
{
    struct SLayout
    {
        u32 Mask;
        u16 Stride;
        s32 TexCoord, Normal, Color; // byte offsets, -1 when absent
    };
    // Attributes are packed in the order position, texture coordinate, normal, colour, taking 12,
    // 8, 12 and 4 bytes. The full mask therefore has a stride of 36 with the colour at 32. Leaving
    // out the normal moves the colour down to 12 + 8 = 20.
    static const SLayout Layouts[] = {
        {1, 12, -1, -1, -1},
        {AllWritten, 36, 12, 20, 32},
        {EVAM_NORMAL, 24, -1, 12, -1},
        {EVAM_COLOR0 | EVAM_TEXCOORD0, 24, 12, -1, 20},
    };
    for (const SLayout& l : Layouts) {
        intrusive_ptr<CMesh> mesh = createCubeMesh(l.Mask, driver(), 1.f);
        const CVertexStreams& s = *mesh->getMeshBuffer(0)->VertexStreams;
        // Position is added even when the mask leaves it out, hence the forced lowest bit.
        EXPECT_EQ(l.Mask | 1u, s.getAttributeMask()) << l.Mask;
        EXPECT_EQ(l.Stride, s.getStream(EVA_POSITION)->Stride) << l.Mask;
        // The attributes share one interleaved buffer, so its size is 24 vertices times the full
        // stride: 864 bytes for the 36-byte layout.
        EXPECT_EQ(24u * l.Stride, s.getStream(EVA_POSITION)->Buffer->getSize()) << l.Mask;
        const std::pair<E_VERTEX_ATTRIBUTE, s32> offsets[] = {
            {EVA_TEXCOORD0, l.TexCoord}, {EVA_NORMAL, l.Normal}, {EVA_COLOR0, l.Color}};
        for (const auto& o : offsets) {
            const SVertexStream* stream = s.getStream(o.first);
            if (o.second < 0) {
                // An absent attribute is reported as the end pointer and not as null, so callers
                // have to compare with getStreamsEnd() before they dereference.
                EXPECT_EQ(s.getStreamsEnd(), stream) << l.Mask << " attribute " << o.first;
            } else {
                ASSERT_NE(s.getStreamsEnd(), stream) << l.Mask;
                EXPECT_EQ(u32(o.second), stream->Offset) << l.Mask << " attribute " << o.first;
                EXPECT_EQ(l.Stride, stream->Stride) << l.Mask;
            }
        }
    }
}

TEST_F(GeometryCreatorTest, CubeFaces)
{
    struct SFace
    {
        v3 Normal;
        v3 FirstCorner; // j = 0, for size 1
        v3 ThirdCorner; // j = 2
    };
    // The row order is the face order in the buffer. First and third corners are diagonal
    // opposites, so together they fix the face's extent and its plane.
    static const SFace Faces[] = {
        {{0, 0, -1}, {-.5f, -.5f, -.5f}, {.5f, .5f, -.5f}},
        {{1, 0, 0}, {.5f, -.5f, -.5f}, {.5f, .5f, .5f}},
        {{0, 0, 1}, {.5f, -.5f, .5f}, {-.5f, .5f, .5f}},
        {{-1, 0, 0}, {-.5f, -.5f, .5f}, {-.5f, .5f, -.5f}},
        {{0, 1, 0}, {.5f, .5f, .5f}, {-.5f, .5f, -.5f}},
        {{0, -1, 0}, {-.5f, -.5f, -.5f}, {.5f, -.5f, .5f}},
    };
    // Size 4 against a table for size 1 also tests the scaling: the first corner of face 0 must be
    // (-2, -2, -2).
    intrusive_ptr<CMesh> mesh = createCubeMesh(AllWritten, driver(), 4.f);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    const std::vector<u16> indices = test::readIndices(mb);
    // Face f owns vertices 4f to 4f + 3 and indices 6f to 6f + 5. Corners are not shared between
    // faces, as each face needs its own normal. Face 2 uses vertices 8 to 11 and the indices 8, 9,
    // 10, 8, 10, 11.
    for (u32 f = 0; f < 6; ++f) {
        const std::string what = "face " + std::to_string(f);
        expectNearGeometry(Faces[f].FirstCorner * 4.f, test::readPosition(mb, 4 * f), what);
        expectNearGeometry(Faces[f].ThirdCorner * 4.f, test::readPosition(mb, 4 * f + 2), what);
        for (u32 j = 0; j < 4; ++j)
            expectNearGeometry(Faces[f].Normal, test::readNormal(mb, 4 * f + j), what);
        EXPECT_EQ((std::vector<f32>{1, 1}), test::readFloats(mb, EVA_TEXCOORD0, 4 * f)) << what;
        EXPECT_EQ((std::vector<f32>{0, 0}), test::readFloats(mb, EVA_TEXCOORD0, 4 * f + 2)) << what;
        EXPECT_EQ(SColor(255, 255, 255, 255), test::readColor(mb, 4 * f + 1)) << what;
        const std::vector<u16> face(indices.begin() + 6 * f, indices.begin() + 6 * f + 6);
        const u16 b = u16(4 * f);
        EXPECT_EQ((std::vector<u16>{b, u16(b + 1), u16(b + 2), b, u16(b + 2), u16(b + 3)}), face)
            << what;
        // Every face winds the same way about its normal, so culling keeps all or none.
        const v3 p0 = test::readPosition(mb, face[0]);
        // The cross product of two edges gives the side the triangle winds around. For face 0,
        // whose normal is -z, its z must be negative to make the dot product positive.
        const v3 n = (test::readPosition(mb, face[1]) - p0).crossProduct(test::readPosition(mb, face[2]) - p0);
        EXPECT_GT(n.dotProduct(Faces[f].Normal), 0.f) << what;
    }
}

TEST_F(GeometryCreatorTest, PlaneTable)
{
    intrusive_ptr<CMesh> mesh = createPlaneMesh(AllWritten, driver(), 2.f, Red);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    // Columns are x, z, u and v; y is 0 throughout. Size 2 puts the edges at -1 and 1.
    static const f32 Rows[4][4] = {{-1, -1, 1, 1}, {1, -1, 1, 0}, {1, 1, 0, 0}, {-1, 1, 0, 1}};
    for (u32 k = 0; k < 4; ++k) {
        expectNearGeometry(v3(Rows[k][0], 0, Rows[k][1]), test::readPosition(mb, k), "vertex");
        EXPECT_EQ((std::vector<f32>{Rows[k][2], Rows[k][3]}), test::readFloats(mb, EVA_TEXCOORD0, k));
        expectNearGeometry(v3(0, 1, 0), test::readNormal(mb, k), "normal");
        EXPECT_EQ(Red, test::readColor(mb, k));
    }
    // This order winds about +y like the stored normal: from vertex 0 the edges (2, 0, 2) and (2,
    // 0, 0) have the cross product (0, 4, 0).
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 0, 3, 2}), test::readIndices(mb));
}

TEST_F(GeometryCreatorTest, SphereCountAdjustment)
{
    struct SCounts
    {
        u32 X, Y;       // asked
        u32 PX, PY;     // built
    };
    // Counts below 2 are raised to 2. Where x * y exceeds 32767, one count is cut until the
    // vertices fit that limit: 200x200 keeps x and takes y = 32767 / 201 = 163, while 400x100
    // keeps y and takes x = 32767 / 100 - 1 = 326. The product decides, not the vertex count:
    // 2x16383 multiplies to 32766 and stays, though it has 49151 vertices, but 2x16384 drops to
    // 32767 / 3 = 10922.
    static const SCounts Cases[] = {
        {1, 1, 2, 2},         {0, 5, 2, 5},       {200, 200, 200, 163},
        {400, 100, 326, 100}, {300, 100, 300, 100}, {2, 16383, 2, 16383}, {2, 16384, 2, 10922},
        {20000, 20000, 20000, 1},
    };
    for (const SCounts& c : Cases) {
        intrusive_ptr<CMesh> mesh = createSphereMesh(1, driver(), 1.f, c.X, c.Y);
        ASSERT_TRUE(mesh) << c.X << "x" << c.Y;
        const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
        // For 200x163 this is 163 * 201 + 2 = 32765 vertices.
        EXPECT_EQ(c.PY * (c.PX + 1) + 2, mb.VertexStreams->getVertexCount()) << c.X << "x" << c.Y;
        EXPECT_EQ(6 * c.PX * c.PY, mb.Primitives.IndexCount) << c.X << "x" << c.Y;
    }
    // Counts that leave no ring, or would wrap, are refused.
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 40000, 40000));
    // Here x is the larger count and would be the one cut: 32767 / 35000 is 0, and taking 1 from
    // it would wrap in unsigned arithmetic.
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 40000, 35000));
    // Adding the seam column to this count wraps to 0, so the refusal has to come before such a
    // sum is used as a divisor or a size.
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 0xFFFFFFFFu, 0xFFFFFFFFu));
}

TEST_F(GeometryCreatorTest, SphereSeamsAndPoles)
{
    // A ring has one vertex more than it has segments: the seam is stored twice, with the same
    // position but different u, so the texture does not run backwards across the last segment.
    const u32 px = 12, py = 6, p = px + 1;
    intrusive_ptr<CMesh> mesh = createSphereMesh(AllWritten, driver(), 3.f, px, py);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    for (u32 i = 0; i < py; ++i) {
        const std::string ring = "ring " + std::to_string(i);
        const u32 first = i * p, last = i * p + px;
        // Compared exactly, without a tolerance. A seam computed from the sine of a full turn
        // could differ by rounding and open a crack.
        EXPECT_EQ(test::readPosition(mb, first), test::readPosition(mb, last)) << ring;
        EXPECT_EQ(test::readNormal(mb, first), test::readNormal(mb, last)) << ring;
        EXPECT_EQ(test::readColor(mb, first), test::readColor(mb, last)) << ring;
        EXPECT_EQ(1.f, test::readFloats(mb, EVA_TEXCOORD0, last)[0]) << ring;
        EXPECT_EQ(test::readFloats(mb, EVA_TEXCOORD0, first)[1],
                  test::readFloats(mb, EVA_TEXCOORD0, last)[1]) << ring;
        // Every ring vertex lies on the sphere; u is the same down each column.
        for (u32 j = 0; j < px; ++j) {
            EXPECT_NEAR(3.f, test::readPosition(mb, first + j).getLength(), 1e-5f) << ring;
            EXPECT_EQ(test::readFloats(mb, EVA_TEXCOORD0, j)[0],
                      test::readFloats(mb, EVA_TEXCOORD0, first + j)[0]) << ring << " column " << j;
        }
    }
    // Ring 0, vertex 0 lies at the polar angle pi / py on the x axis.
    const f64 a = 3.14159274101257324 / py;
    // With py = 6 the angle is 30 degrees, which puts the vertex at about (1.5, 2.598, 0). Ring 0
    // is thus one step below the north pole, not on it.
    expectNearGeometry(v3(f32(3 * std::sin(a)), f32(3 * std::cos(a)), 0.f), test::readPosition(mb, 0), "ring 0");
    EXPECT_EQ(SColor(255, 255, 255, 100), test::readColor(mb, 5));
    // The last ring sits on the south pole.
    for (u32 j = 0; j <= px; ++j)
        expectNearGeometry(v3(0, -3, 0), test::readPosition(mb, (py - 1) * p + j), "last ring");
    // The poles follow the rings: with 6 rings of 13 vertices the north pole is vertex 78 and the
    // south pole 79.
    const u32 n = py * p;
    expectNearGeometry(v3(0, 3, 0), test::readPosition(mb, n), "north pole");
    expectNearGeometry(v3(0, -3, 0), test::readPosition(mb, n + 1), "south pole");
    EXPECT_EQ((std::vector<f32>{0.5f, 0.f}), test::readFloats(mb, EVA_TEXCOORD0, n));
    EXPECT_EQ((std::vector<f32>{0.5f, 1.f}), test::readFloats(mb, EVA_TEXCOORD0, n + 1));
    // The north cap fans around the north pole; the last index of all is the south pole.
    const std::vector<u16> idx = test::readIndices(mb);
    // The five bands between the six rings come first, 6 * 5 * 12 = 360 indices. The two caps fill
    // the remaining 72, and the first cap triangle is 78, 1, 0.
    const size_t caps = 6 * (py - 1) * px;
    EXPECT_EQ((std::vector<u16>{u16(n), 1, 0}), std::vector<u16>(idx.begin() + caps, idx.begin() + caps + 3));
    EXPECT_EQ(n + 1, idx.back());
}

TEST_F(GeometryCreatorTest, ConeAndCylinderTables)
{
    // With t = 1 the layout is short enough to check in full: the 2t rim vertices come first, then
    // the apex at 2t and the base centre at 2t + 1.
    intrusive_ptr<CMesh> cone = createConeMesh(AllWritten, driver(), 2.f, 5.f, 1, Red, Blue, 0.5f);
    const CMeshBuffer& c = *cone->getMeshBuffer(0);
    expectNearGeometry(v3(2, 0, 0), test::readPosition(c, 0), "cone rim 0");
    expectNearGeometry(v3(-2, 0, 0), test::readPosition(c, 1), "cone rim at pi");
    // The offset moves the apex along x, while the base centre stays on the axis.
    expectNearGeometry(v3(0.5f, 5, 0), test::readPosition(c, 2), "apex");
    expectNearGeometry(v3(0, 0, 0), test::readPosition(c, 3), "base centre");
    expectNearGeometry(v3(-1, 0, 0), test::readNormal(c, 1), "rim normal");
    expectNearGeometry(v3(0, -1, 0), test::readNormal(c, 3), "base normal");
    for (u32 k : {0u, 1u, 2u})
        EXPECT_EQ(Red, test::readColor(c, k)) << k;
    EXPECT_EQ(Blue, test::readColor(c, 3));
    for (u32 k = 0; k < 4; ++k) // asked for, never written
        EXPECT_EQ((std::vector<f32>{0, 0}), test::readFloats(c, EVA_TEXCOORD0, k)) << k;
    // The first six indices are the sides through apex 2, the last six the base around centre 3.
    // Two rim points make a flat cone, so the triangles come in pairs of opposite winding.
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 1, 2, 0, 3, 0, 1, 3, 1, 0}), test::readIndices(c));

    intrusive_ptr<CMesh> open = createCylinderMesh(AllWritten, driver(), 1.f, 2.f, 1, Red, false, 0.f);
    intrusive_ptr<CMesh> closed = createCylinderMesh(AllWritten, driver(), 1.f, 2.f, 1, Red, true, 0.f);
    const std::vector<u16> o = test::readIndices(*open->getMeshBuffer(0));
    const std::vector<u16> k = test::readIndices(*closed->getMeshBuffer(0));
    // Bottom and top vertices alternate around the side: 0 and 2 are at the bottom, 1 and 3 at the
    // top, and 4 is the base centre. The walls take twelve indices, the base the last six.
    EXPECT_EQ((std::vector<u16>{2, 0, 1, 2, 1, 3, 0, 2, 3, 0, 3, 1, 4, 0, 2, 4, 2, 0}), o);
    EXPECT_EQ(o, std::vector<u16>(k.begin(), k.begin() + 18)); // the closed top only adds
    // The closed top adds vertex 5, the top centre, and six indices behind the others, leaving the
    // open part unchanged.
    EXPECT_EQ((std::vector<u16>{1, 5, 3, 3, 5, 1}), std::vector<u16>(k.begin() + 18, k.end()));
    const CMeshBuffer& cy = *closed->getMeshBuffer(0);
    expectNearGeometry(v3(1, 2, 0), test::readPosition(cy, 1), "top of side 0");
    // The normal at the top edge is the vertex position itself, normalised, so it leans upwards:
    // (1, 2, 0) has length sqrt(5).
    expectNearGeometry(v3(1 / std::sqrt(5.f), 2 / std::sqrt(5.f), 0), test::readNormal(cy, 1), "top normal");
    // u runs with the angle, reaching 0.5 after half a turn; the base centre checked next has the
    // coordinates (1, 1).
    EXPECT_EQ((std::vector<f32>{0.5f, 0.f}), test::readFloats(cy, EVA_TEXCOORD0, 2));
    EXPECT_EQ((std::vector<f32>{1.f, 1.f}), test::readFloats(cy, EVA_TEXCOORD0, 4));
    expectNearGeometry(v3(0, 2, 0), test::readPosition(cy, 5), "top centre");
    for (u32 v = 0; v < 6; ++v)
        EXPECT_EQ(Red, test::readColor(cy, v)) << v;
}

TEST_F(GeometryCreatorTest, ArrowStacksTheHeadOnTheShaft)
{
    // Height 10 is the whole arrow and 7 the shaft, which leaves 3 for the head. The head's
    // vertices must already be raised by 7, as the checks on buffer 1 read them without a
    // transform.
    intrusive_ptr<CMesh> arrow =
        createArrowMesh(AllWritten, driver(), 4, 6, 10.f, 7.f, 0.25f, 1.f, Red, Blue);
    ASSERT_TRUE(arrow);
    ASSERT_EQ(2u, arrow->getMeshBufferCount());
    const CMeshBuffer& shaft = *arrow->getMeshBuffer(0);
    const CMeshBuffer& head = *arrow->getMeshBuffer(1);
    EXPECT_EQ(17u, shaft.VertexStreams->getVertexCount()); // open cylinder, t = 4
    EXPECT_EQ(14u, head.VertexStreams->getVertexCount());  // cone, t = 6
    // The cone layout puts the apex at 2t = 12 and the base centre at 13.
    expectNearGeometry(v3(0, 10, 0), test::readPosition(head, 12), "apex");
    expectNearGeometry(v3(0, 7, 0), test::readPosition(head, 13), "head base centre");
    EXPECT_EQ(Red, test::readColor(head, 13)); // the head's base takes the shaft colour
    EXPECT_EQ(Blue, test::readColor(head, 12));
    EXPECT_FLOAT_EQ(10.f, arrow->getBoundingBox().MaxEdge.Y);
    EXPECT_FLOAT_EQ(0.f, arrow->getBoundingBox().MinEdge.Y);
    // The mesh box has to enclose both buffers: the width comes from the head's radius of 1, not
    // from the shaft's 0.25.
    EXPECT_FLOAT_EQ(1.f, arrow->getBoundingBox().MaxEdge.X);
}

TEST_F(GeometryCreatorTest, HillPlane)
{
    const core::dimension2d<f32> tile(2, 1);
    const core::dimension2d<u32> tiles(4, 2);
    // Varies the height and the hill counts alone. The other sizes stay fixed: 4 by 2 tiles of 2
    // by 1 give 5 * 3 = 15 vertices, with x from -4 to 4 and z from -1 to 1.
    auto make = [&](f32 height, core::dimension2d<f32> hills) {
        return createHillPlaneMesh(AllWritten, driver(), tile, tiles, nullptr, nullptr, height,
                                   hills, core::dimension2d<f32>(2, 4));
    };
    intrusive_ptr<CMesh> flat = make(0.f, core::dimension2d<f32>(3, 3));
    const CMeshBuffer& f = *flat->getMeshBuffer(0);
    for (u32 k = 0; k < 15; ++k) {
        EXPECT_EQ(0.f, test::readPosition(f, k).Y) << k;
        expectNearGeometry(v3(0, -1, 0), test::readNormal(f, k), "flat normal");
    }
    expectNearGeometry(v3(-4, 0, -1), test::readPosition(f, 0), "first corner");
    expectNearGeometry(v3(-4, 0, 0), test::readPosition(f, 1), "z runs inside x");
    expectNearGeometry(v3(4, 0, 1), test::readPosition(f, 14), "last corner");
    EXPECT_EQ((std::vector<f32>{0.f, 1.f}), test::readFloats(f, EVA_TEXCOORD0, 0));
    // The texture repeats 2 by 4 times and v runs downwards from 1, so the far corner has u = 2
    // and v = 1 - 4 = -3.
    EXPECT_EQ((std::vector<f32>{2.f, -3.f}), test::readFloats(f, EVA_TEXCOORD0, 14));
    const std::vector<u16> indices = test::readIndices(f);
    // A step in x skips the three vertices of a z column, so the first tile has the corners 0, 1,
    // 3 and 4.
    EXPECT_EQ((std::vector<u16>{0, 1, 3, 1, 4, 3}), std::vector<u16>(indices.begin(), indices.begin() + 6));

    // Hill counts below 0.01 behave as 1.
    intrusive_ptr<CMesh> zero = make(2.f, core::dimension2d<f32>(0, 0));
    intrusive_ptr<CMesh> ones = make(2.f, core::dimension2d<f32>(1, 1));
    // Two flat planes would also compare equal, so at least one vertex has to leave the zero
    // plane.
    bool lifted = false;
    for (u32 k = 0; k < 15; ++k) {
        const v3 p = test::readPosition(*zero->getMeshBuffer(0), k);
        EXPECT_EQ(test::readPosition(*ones->getMeshBuffer(0), k), p) << k;
        lifted = lifted || std::fabs(p.Y) > 0.1f;
    }
    EXPECT_TRUE(lifted);
}

TEST_F(GeometryCreatorTest, RefusedArguments)
{
    const core::dimension2d<f32> one(1, 1);
    struct SRefused
    {
        const char* Name;
        std::function<intrusive_ptr<CMesh>(IVideoDriver*)> Make;
    };
    // The limits come from 16-bit indices, which reach 65536 vertices. A cone with t = 32768 needs
    // 2t + 2 = 65538, and an open cylinder with t = 16384 needs 4t + 1 = 65537. An arrow whose
    // head cannot be built is refused as a whole instead of being returned as a bare shaft.
    const SRefused Cases[] = {
        {"cone t0", [](IVideoDriver* d) { return createConeMesh(1, d, 1, 1, 0, Red, Red, 0); }},
        {"cone t32768", [](IVideoDriver* d) { return createConeMesh(1, d, 1, 1, 32768, Red, Red, 0); }},
        {"cylinder t0", [](IVideoDriver* d) { return createCylinderMesh(1, d, 1, 1, 0, Red, true, 0); }},
        {"cylinder t16384",
         [](IVideoDriver* d) { return createCylinderMesh(1, d, 1, 1, 16384, Red, false, 0); }},
        {"arrow without head",
         [](IVideoDriver* d) { return createArrowMesh(1, d, 4, 0, 2, 1, 1, 1, Red, Red); }},
        {"hill plane 0 tiles",
         [one](IVideoDriver* d) {
             return createHillPlaneMesh(1, d, one, core::dimension2d<u32>(0, 3), nullptr, nullptr,
                                        1.f, one, one);
         }},
        {"hill plane 256x255",
         [one](IVideoDriver* d) {
             // 257 * 256 = 65792 vertices, one column past the largest plane that is accepted.
             return createHillPlaneMesh(1, d, one, core::dimension2d<u32>(256, 255), nullptr,
                                        nullptr, 0.f, one, one);
         }},
        {"terrain",
         [one](IVideoDriver* d) {
             return createTerrainMesh(nullptr, nullptr, one, 1.f, d, core::dimension2d<s32>(8, 8), false);
         }},
    };
    for (const SRefused& c : Cases)
        EXPECT_EQ(nullptr, c.Make(driver())) << c.Name;
    // The largest accepted sizes still build.
    EXPECT_TRUE(createConeMesh(1, driver(), 1, 1, 32767, Red, Red, 0));
    // A closed cylinder of this size has 4 * 16383 + 2 = 65534 vertices, and the cone above has
    // exactly 65536.
    EXPECT_TRUE(createCylinderMesh(1, driver(), 1, 1, 16383, Red, true, 0));
}

} // namespace
