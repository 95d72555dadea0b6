/*
 * Checks a terrain scene node and the functions that build simple meshes, using GoogleTest. The
 * terrain tests make grey TGA images, load them through a fixture that holds the scene, and
 * compare the resulting heights, texture coordinates, patch levels, indices and draws. They look
 * at two buffers: the mesh's data buffer, which receives the loaded grid, and the render buffer,
 * whose vertices follow transforms and texture scaling. View-dependent tests place the camera
 * before they register the node, because registration picks the patch levels. The geometry tests
 * build shapes with a null driver and compare counts, bounds, layouts and vertex tables with fixed
 * numbers.
 */
#include "SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/TerrainStreams.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tools/imagefiles/ImageFileWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

// Holds the attributes the terrain tests read back, with the second texture set as EVA_TEXCOORD0 +
// 1. Nodes made with a smaller mask lack those streams, so helpers such as streamOf must not ask
// them for the missing ones.
const u32 FullMask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                     (1u << (video::EVA_TEXCOORD0 + 1)) | (1u << video::EVA_NORMAL) |
                     (1u << video::EVA_COLOR0);

// A grey 24-bit TGA stored top row first; grey(column, row) gives each pixel.
ov::tools::ImageBytes heightmapTGA(u16 width, u16 height, const std::function<u8(int, int)>& grey)
{
    ov::tools::STGAFile f;
    f.Width = width;
    f.Height = height;
    // Bit 5 of the TGA descriptor puts the origin at the top left, so the first row appended below
    // is image row 0. Without it a reader would take that row as the bottom one, and heights would
    // come out reversed along the grid's second axis.
    f.Descriptor = 0x20;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u8 g = grey(x, y);
            // Three equal bytes keep the pixel grey whatever the channel order. The expected
            // height is still the pixel value times 0.3 + 0.59 + 0.11, a float sum that need not
            // be exactly 1, hence the tolerances in the height checks.
            f.Data.insert(f.Data.end(), {g, g, g});
        }
    return ov::tools::writeTGA(f);
}

// Gives a square image with one grey value, so the terrain is level and tests about patches,
// thresholds or indices need not account for height. With the default of 0 the patch centres lie
// at y = 0.
ov::tools::ImageBytes flatTGA(u16 size, u8 grey = 0)
{
    return heightmapTGA(size, size, [grey](int, int) { return grey; });
}

// Adds terrain helpers to the shared scene fixture. The scene manager keeps the nodes that add()
// creates, so the raw pointers in the tests are borrowed and must not be used after the fixture is
// gone.
struct STerrainScene : test::SSceneFixture
{
    // Takes the constructor arguments that the tests vary and fixes the rest: no file system, id
    // -1 and no rotation. The defaults ask for four levels and patches of 17 vertices, that is 16
    // cells, a side.
    CTerrainSceneNode* add(u32 mask = FullMask, s32 lods = 4, E_TERRAIN_PATCH_SIZE patch = ETPS_17,
                           const vector3df& position = vector3df(0, 0, 0),
                           const vector3df& scale = vector3df(1, 1, 1))
    {
        CTerrainSceneNode* t = new CTerrainSceneNode(nullptr, -1, mask, lods, patch, position,
                                                     core::quaternion(0, 0, 0, 1), scale);
        Manager->getRootSceneNode()->addChild(t);
        // The root node took its own reference in addChild, so the one from new is given up here.
        // Dropping before addChild would destroy the node.
        t->drop();
        return t;
    }
    // Loads an image from memory and returns the loader's verdict, so that tests can expect a
    // refusal as well. The vertex colour is fixed, and name is what getHeightMapFileName reports
    // after a successful load.
    bool load(CTerrainSceneNode* t, const ov::tools::ImageBytes& bytes, s32 smoothing = 0,
              const char* name = "height.tga")
    {
        // The file reads straight from the caller's bytes, so they must outlive this call; the
        // cast only satisfies the constructor's parameter type. The outer false makes the smart
        // pointer adopt the reference that new returned instead of adding a second one.
        intrusive_ptr<io::CMemoryReadFile> file(
            new io::CMemoryReadFile(const_cast<u8*>(bytes.data()), long(bytes.size()), name, false),
            false);
        return t->loadHeightMap(file.get(), video::SColor(255, 10, 20, 30), smoothing);
    }
};

// The attribute must be part of the buffer's mask: for an absent one getStream returns the end
// marker, which must not be dereferenced. The result is a reference into the buffer and shares its
// lifetime.
const video::SVertexStream& streamOf(const CMeshBuffer& b, video::E_VERTEX_ATTRIBUTE a)
{
    return *b.VertexStreams->getStream(a);
}

// Reads vertex k of the data buffer, not the render buffer. Vertices run row by row, so k is row *
// Size + column; in a 9 by 9 grid, row 2 and column 3 give 21. The mesh buffer is fetched anew on
// each call, which suits tests that reload.
vector3df dataPosition(CTerrainSceneNode* t, u32 k)
{
    return streamElement<vector3df>(streamOf(*t->getMesh()->getMeshBuffer(0), video::EVA_POSITION), k);
}

// Places the test camera (its box covers x, y in -110..110 and z in 0..110 around the origin)
// so that it sees the terrain; moves it with the box.
void placeCamera(test::CTestCamera* camera, const vector3df& p, const vector3df& target)
{
    camera->setPosition(p);
    camera->updateAbsolutePosition(false);
    camera->setTarget(target);
}

} // namespace

TEST(TerrainLoading, HeightsTexCoordsNormalsAndColoursFromTheImage)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add();
    // Column x of the image grows brighter; the grid mirrors the image along its first axis.
    ASSERT_TRUE(s.load(t, heightmapTGA(9, 9, [](int x, int y) { return u8(x * 10 + y); })));
    EXPECT_EQ(9, t->getTerrainData().Size);
    EXPECT_STREQ("height.tga", t->getHeightMapFileName());
    const CMeshBuffer& data = *t->getMesh()->getMeshBuffer(0);
    const f32 luminance = 0.3f + 0.59f + 0.11f;
    // First, middle and last grid rows are enough to catch a wrong mirror. Row 4, column 3 reads
    // image column 8 - 4 = 4 and image row 3, so its grey is 43 and its height about 43.
    for (u32 r : {0u, 4u, 8u})
        for (u32 c : {0u, 3u, 8u}) {
            SCOPED_TRACE(r * 9 + c);
            const vector3df p = dataPosition(t, r * 9 + c);
            EXPECT_EQ(f32(r), p.X);
            EXPECT_EQ(f32(c), p.Z);
            EXPECT_NEAR(luminance * f32((8 - r) * 10 + c), p.Y, 1e-3f);
        }
    const video::SVertexStream& tc0 = streamOf(data, video::EVA_TEXCOORD0);
    // The first coordinate runs against the rows: vertex 0 has (1, 0), and vertex 80, in row 8 and
    // column 8, has (0, 1). This matches the mirrored image, so a texture laid over the heightmap
    // lines up with it.
    EXPECT_EQ(core::vector2df(1, 0), streamElement<core::vector2df>(tc0, 0));
    EXPECT_NEAR(0.0f, streamElement<core::vector2df>(tc0, 80).X, 1e-5f);
    EXPECT_NEAR(1.0f, streamElement<core::vector2df>(tc0, 80).Y, 1e-5f);
    EXPECT_EQ(video::SColor(255, 10, 20, 30),
              streamElement<video::SColor>(streamOf(data, video::EVA_COLOR0), 40));
    // The render buffer holds the same attributes.
    EXPECT_EQ(dataPosition(t, 40),
              streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 40));

    // Black and white are the ends of the 8-bit range, so these reloads show that neither end is
    // clipped or wrapped. The same node and grid size are reused, and data still names the mesh
    // buffer taken before the reloads.
    for (u8 grey : {u8(0), u8(255)}) {
        SCOPED_TRACE(int(grey));
        ASSERT_TRUE(s.load(t, flatTGA(9, grey)));
        for (u32 k : {0u, 40u, 80u}) {
            EXPECT_NEAR(grey, dataPosition(t, k).Y, 1e-3f);
            // The normals' winding points down on a flat grid.
            const vector3df n = streamElement<vector3df>(streamOf(data, video::EVA_NORMAL), k);
            EXPECT_NEAR(-1.0f, n.Y, 1e-6f);
            EXPECT_NEAR(0.0f, n.X, 1e-6f);
            EXPECT_NEAR(0.0f, n.Z, 1e-6f);
        }
    }
}

TEST(TerrainLoading, SmoothingPullsInteriorHeightsTowardsThePreviousRow)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add();
    // Image column 0 (grid row 4 after mirroring) is white, the rest black.
    const auto image = heightmapTGA(5, 5, [](int x, int) { return u8(x == 0 ? 200 : 0); });
    ASSERT_TRUE(s.load(t, image, 0));
    // Height of a white pixel of 200, summed channel by channel with the luminance weights, about
    // 200. The smoothing checks below build on this number.
    const f32 h = 0.3f * 200 + 0.59f * 200 + 0.11f * 200;
    EXPECT_NEAR(h, dataPosition(t, 4 * 5 + 2).Y, 1e-3f);
    EXPECT_NEAR(0.0f, dataPosition(t, 3 * 5 + 2).Y, 1e-3f);

    // Rows 1..3 only look back, so the white last row (a border) stays and pulls nothing.
    ASSERT_TRUE(s.load(t, image, 1));
    // Vertex 17 lies in row 3, beside the white row 4. It stays at 0 because smoothing takes its
    // strong neighbour from the row before, here row 2, which is black.
    EXPECT_NEAR(0.0f, dataPosition(t, 3 * 5 + 2).Y, 1e-3f);
    EXPECT_NEAR(h, dataPosition(t, 4 * 5 + 2).Y, 1e-3f);

    // A white first row spreads down, twice as strong from the row before.
    const auto top = heightmapTGA(5, 5, [](int x, int) { return u8(x == 4 ? 200 : 0); });
    // Image column 4 is white, and mirroring makes it grid row 0, the row that row 1 looks back
    // to.
    ASSERT_TRUE(s.load(t, top, 1));
    const f32 row1 = (2 * h + 0 + 0) / 4; // column 1: left neighbour is the border column 0
    EXPECT_NEAR(row1, dataPosition(t, 1 * 5 + 1).Y, 1e-3f);
    // Row 2 is computed from the already smoothed row 1, so one pass works in place. With h = 200,
    // row 1 becomes 2 * 200 / 4 = 100 and row 2 becomes 2 * 100 / 4 = 50. A version that read from
    // a copy of the old heights would leave row 2 at 0.
    EXPECT_NEAR((2 * row1 + 0 + 0) / 4, dataPosition(t, 2 * 5 + 1).Y, 1e-3f);
    ASSERT_TRUE(s.load(t, top, 2));
    // The second pass starts from heights the first one raised, so row 2 must end above its
    // one-pass value of about 50.
    EXPECT_GT(dataPosition(t, 2 * 5 + 1).Y, (2 * row1) / 4);
}

TEST(TerrainLoading, GridSizesIndexTypesAndLevelCaps)
{
    // One grid with its expected bookkeeping. Patches is the number per side, the whole part of
    // (Width - 1) / (patch size - 1): width 255 with 33-vertex patches gives 254 / 32 = 7.
    // Capacity is six indices for each cell of those patches at full detail, so 129 with 17 gives
    // 8 * 8 * 16 * 16 * 6 = 98304.
    struct SCase
    {
        u16 Width;
        E_TERRAIN_PATCH_SIZE Patch;
        s32 Lods;
        s32 ExpectedLods;
        s32 Patches;
        u32 Capacity;
        u16 IndexType;
    };
    // The level cap follows from halving a patch's cells: 8 cells allow 3 levels, 16 allow 4 and
    // 32 allow 5, while a smaller request such as 2 is kept. The widths 255 and 256 sit on either
    // side of the index type change, with 65025 and 65536 vertices. Width 1 has a vertex but no
    // cell, so it has no patches and no indices.
    const SCase cases[] = {
        {9, ETPS_9, 17, 3, 1, 64 * 6, video::EIT_16BIT},
        {129, ETPS_17, 17, 4, 8, 16 * 16 * 64 * 6, video::EIT_16BIT},
        {129, ETPS_17, 2, 2, 8, 98304, video::EIT_16BIT},
        {255, ETPS_33, 9, 5, 7, 32 * 32 * 49 * 6, video::EIT_16BIT},
        {256, ETPS_17, 4, 4, 15, 16 * 16 * 225 * 6, video::EIT_32BIT},
        {20, ETPS_17, 4, 4, 1, 16 * 16 * 6, video::EIT_16BIT}, // a partial patch is not drawn
        {1, ETPS_17, 4, 4, 0, 0, video::EIT_16BIT},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Width);
        // A fresh scene for each case keeps levels, thresholds and buffer sizes from one grid out
        // of the next.
        STerrainScene s;
        CTerrainSceneNode* t = s.add(FullMask, c.Lods, c.Patch);
        ASSERT_TRUE(s.load(t, flatTGA(c.Width)));
        EXPECT_EQ(c.ExpectedLods, t->getTerrainData().MaxLOD);
        EXPECT_EQ(c.Patches, t->getTerrainData().PatchCount);
        EXPECT_EQ(size_t(c.Patches * c.Patches), t->getTerrainData().Patches.size());
        const video::CPrimitiveStream& p = t->getRenderBuffer()->Primitives;
        EXPECT_EQ(c.Capacity, p.IndexCount);
        EXPECT_EQ(c.IndexType, p.IndexType);
        // The vertex range spans the whole grid, including rows and columns left over by partial
        // patches. Width 20 draws a single patch yet keeps all 400 vertices.
        EXPECT_EQ(u32(c.Width) * c.Width, p.VertexEnd);
        EXPECT_EQ(u32(c.Width) * c.Width, t->getRenderBuffer()->VertexStreams->getVertexCount());
    }
}

TEST(TerrainLoading, FailuresKeepTheTerrainAndReloadsResize)
{
    STerrainScene s;
    test::CCapturingLogger log;
    CTerrainSceneNode* t = s.add();
    // Both loaders must cope with a null file and report failure, even before a first load has
    // given the terrain any data.
    EXPECT_FALSE(t->loadHeightMap(nullptr, video::SColor(255, 255, 255, 255), 0));
    EXPECT_FALSE(t->loadHeightMapRAW(nullptr, 8, video::SColor(255, 255, 255, 255), 0));
    ASSERT_TRUE(s.load(t, flatTGA(9, 100)));
    // Five bytes are too few for a TGA header, which takes 18, so decoding fails. The good load
    // before it gives the later checks a size and a name that must survive the failure.
    const ov::tools::ImageBytes junk = {1, 2, 3, 4, 5};
    EXPECT_FALSE(s.load(t, junk, 0, "junk.tga"));
    bool logged = false;
    // Searches the captured messages for the text instead of expecting it at a fixed position, so
    // other messages may come before or after it.
    for (const test::SLoggedMessage& m : log.messages())
        logged = logged || m.Text == "Unable to load heightmap.";
    EXPECT_TRUE(logged);
    EXPECT_EQ(9, t->getTerrainData().Size);
    EXPECT_STREQ("height.tga", t->getHeightMapFileName());

    // Wider than any terrain may be: refused before anything is sized.
    EXPECT_FALSE(s.load(t, heightmapTGA(4098, 1, [](int, int) { return u8(0); })));
    EXPECT_EQ(9, t->getTerrainData().Size);

    // A larger grid after a smaller one gets buffers of its own size (ASan watches the writes).
    ASSERT_TRUE(s.load(t, flatTGA(65, 7)));
    EXPECT_EQ(65, t->getTerrainData().Size);
    // The last vertex, number 4224, shows that the buffers really cover the larger grid and not
    // just the first 81 vertices of the old one.
    EXPECT_NEAR(7.0f, dataPosition(t, 65 * 65 - 1).Y, 1e-3f);
    // A short image reads black below its last row.
    ASSERT_TRUE(s.load(t, heightmapTGA(9, 3, [](int, int) { return u8(50); })));
    EXPECT_NEAR(50.0f, dataPosition(t, 2).Y, 1e-3f);
    EXPECT_NEAR(0.0f, dataPosition(t, 3).Y, 1e-3f);
}

TEST(TerrainLoading, TextureScalingRewritesTheRenderCoordinates)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add();
    ASSERT_TRUE(s.load(t, flatTGA(9)));
    const CMeshBuffer& r = *t->getRenderBuffer();
    // Reads texture set 0 or 1 from the render buffer, which scaleTexture rewrites in place. It
    // fetches the stream at each call, so it can be used again after every rescale.
    const auto tc = [&](int set, u32 k) {
        return streamElement<core::vector2df>(
            streamOf(r, video::E_VERTEX_ATTRIBUTE(video::EVA_TEXCOORD0 + set)), k);
    };
    // The first coordinate is 1 - scale * row / 8 and the second is scale * column / 8, so at
    // vertex 80 a scale of 4 gives (-3, 4). A second scale of 0 makes set 1 take the coordinates
    // of set 0.
    t->scaleTexture(4, 0);
    EXPECT_NEAR(-3.0f, tc(0, 80).X, 1e-4f);
    EXPECT_NEAR(4.0f, tc(0, 80).Y, 1e-4f);
    EXPECT_EQ(tc(0, 80), tc(1, 80));
    t->scaleTexture(4, 2);
    EXPECT_NEAR(2.0f, tc(1, 80).Y, 1e-4f);
    // Returning to scale 1 must restore (0, 1) at vertex 80. That works only if each call starts
    // from unscaled coordinates; scaling the previous result would build up the factors 4 and 2.
    t->scaleTexture(1, 1);
    EXPECT_NEAR(1.0f, tc(0, 80).Y, 1e-5f);
    EXPECT_NEAR(0.0f, tc(1, 80).X, 1e-5f);
    // The data buffer keeps the loader's coordinates throughout.
    t->scaleTexture(3, 3);
    EXPECT_NEAR(1.0f, streamElement<core::vector2df>(
                          streamOf(*t->getMesh()->getMeshBuffer(0), video::EVA_TEXCOORD0), 80).Y,
                1e-5f);

    // Without texture coordinates nothing is stored.
    CTerrainSceneNode* plain = s.add(1u << video::EVA_POSITION);
    ASSERT_TRUE(s.load(plain, flatTGA(9)));
    plain->scaleTexture(5, 5);
    io::CAttributes attributes;
    plain->serializeAttributes(&attributes, nullptr);
    // The request for 5 was dropped, so the serialized scale is still 1. The attributes are the
    // only view of the stored value used here.
    EXPECT_EQ(1.0f, attributes.getFloat("TextureScale1"));
}

TEST(TerrainHeight, CellsDiagonalsBordersAndTransforms)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 3, ETPS_9); // one patch: its box gives the centre
    // With no grid loaded, the query must return the marker value instead of indexing an empty
    // buffer.
    EXPECT_EQ(CTerrainSceneNode::OutsideHeight, t->getHeight(1, 1)); // nothing loaded
    // Grid height h(r, c) = 10 r + c (the image is mirrored along its first axis).
    ASSERT_TRUE(s.load(t, heightmapTGA(9, 9, [](int x, int y) { return u8((8 - x) * 10 + y); })));
    const f32 l = 0.3f + 0.59f + 0.11f;
    struct SCase
    {
        f32 X, Z, Height;
    };
    // The heights form the plane 10 X + Z, so both triangles of a cell must interpolate to it:
    // (2.75, 3.25) gives 27.5 + 3.25 = 30.75. X picks the row and Z the column. The last entry is
    // far beyond what a 32-bit integer holds, so the range has to be checked in a way that
    // survives such a value.
    const SCase cases[] = {
        {2, 3, 23 * l},                         // on a vertex
        {2.5f, 3.5f, 28.5f * l},                // on the diagonal (second formula)
        {2.75f, 3.25f, 30.75f * l},             // fx > fz
        {2.25f, 3.75f, 26.25f * l},             // fx < fz
        {7.9f, 0, 79 * l},                      // last complete cell
        {8.0f, 3, CTerrainSceneNode::OutsideHeight}, // the last row has no cell
        {-0.01f, 3, CTerrainSceneNode::OutsideHeight},
        {3, 1e30f, CTerrainSceneNode::OutsideHeight},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Z));
        EXPECT_NEAR(c.Height, t->getHeight(c.X, c.Z), 1e-3f);
    }

    t->setPosition(vector3df(100, 5, 200));
    t->setScale(vector3df(2, 3, 4));
    // The query point is taken back into the grid first: (104 - 100) / 2 = 2 and (212 - 200) / 4 =
    // 3. The stored height 23 is then scaled by 3 and raised by 5, giving about 74.
    EXPECT_NEAR(5 + 3 * 23 * l, t->getHeight(104, 212), 1e-3f);
    EXPECT_EQ(vector3df(100, 5, 200), t->getPosition());
    EXPECT_EQ(vector3df(2, 3, 4), t->getScale());
    // The node's own transformation stays as constructed; the vertices moved.
    EXPECT_EQ(vector3df(0, 0, 0), t->getAbsoluteTransformation().getTranslation());
    // Vertex 21 is row 2, column 3, the same grid point as in the height query, so buffer and
    // query must agree on where the surface is.
    EXPECT_EQ(vector3df(104, 5 + 3 * 23 * l, 212),
              streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21));

    // A half turn about Y undoes itself about the origin, not the pivot.
    t->setPosition(vector3df(0, 0, 0));
    t->setScale(vector3df(1, 1, 1));
    // The quaternion (0, 1, 0, 0) is a half turn about Y, which negates x and z. Position and
    // scale were reset just before, so only the rotation affects the numbers below.
    t->setRotation(core::quaternion(0, 1, 0, 0));
    EXPECT_EQ(core::quaternion(0, 1, 0, 0), t->getRotation());
    // Undoing the half turn about the origin takes (-2, -3) back to grid point (2, 3), whose
    // height is 23.
    EXPECT_NEAR(23 * l, t->getHeight(-2, -3), 1e-3f);
    // The render vertex of (2, 3) turned about the centre (4, y, 4) of the terrain.
    const vector3df turned =
        streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21);
    // Turning about the centre maps x to 2 * 4 - 2 = 6 and z to 2 * 4 - 3 = 5. These differ from
    // the point used in the height query because that one turns about the origin.
    EXPECT_NEAR(6.0f, turned.X, 1e-4f);
    EXPECT_NEAR(5.0f, turned.Z, 1e-4f);

    // A pivot of its own is used from the next change of the transformation on.
    auto vertex21 = [t] {
        return streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21);
    };
    t->setRotationPivot(vector3df(0, 0, 0));
    EXPECT_NEAR(6.0f, vertex21().X, 1e-4f) << "nothing moves yet";
    // Setting the same rotation again is enough to rewrite the vertices, now about the new pivot
    // at the origin, which sends (2, 3) to (-2, -3).
    t->setRotation(core::quaternion(0, 1, 0, 0));
    EXPECT_NEAR(-2.0f, vertex21().X, 1e-4f);
    EXPECT_NEAR(-3.0f, vertex21().Z, 1e-4f);
}

// Level of detail -------------------------------------------------------------------------------

TEST(TerrainLOD, LevelsFollowTheSquaredDistanceToEachPatch)
{
    STerrainScene s;
    test::CTestCamera* camera = s.addCamera();
    CTerrainSceneNode* t = s.add(FullMask, 17, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(129)));
    const std::vector<double>& thresholds = t->getTerrainData().LODDistanceThreshold;
    ASSERT_EQ(4u, thresholds.size());
    // The thresholds are squared distances: 17, 34, 68 and 85 squared, or 1, 2, 4 and 5 times the
    // patch size of 17. Squares let the level choice skip the square root.
    EXPECT_EQ(289.0, thresholds[0]);
    EXPECT_EQ(1156.0, thresholds[1]);
    EXPECT_EQ(4624.0, thresholds[2]);
    EXPECT_EQ(7225.0, thresholds[3]);
    // Patch (0, 0) has its centre at (8, 0, 8).
    struct SCase
    {
        f32 Distance;
        s32 Lod;
    };
    // A threshold counts as reached when the squared distance equals it: 34 squared is 1156, which
    // is level 1, while 33.9 squared is about 1149 and stays at 0. A distance of 16 lies below
    // even the first threshold, 289, and still gives level 0.
    for (const SCase& c : {SCase{34, 1}, SCase{33.9f, 0}, SCase{200, 3}, SCase{68, 2}, SCase{16, 0}}) {
        SCOPED_TRACE(c.Distance);
        placeCamera(camera, vector3df(8, c.Distance, 8), vector3df(8, 0, 9));
        t->setPosition(vector3df(0, 0, 0)); // forces the recomputation
        t->onRegisterSceneNode();
        std::vector<s32> lods;
        // The return value is the number of patches, 8 * 8 for 129 vertices a side. Patch (0, 0)
        // comes first in the list.
        ASSERT_EQ(64, t->getCurrentLODOfPatches(lods));
        EXPECT_EQ(c.Lod, lods[0]);
    }

    // Scale enters through x and z only.
    t->setScale(vector3df(2, 9, 0.5f));
    // The factor is scale x times scale z: 2 * 0.5 = 1 leaves 289 as it was, and the y scale of 9
    // has no part in it. With 2 * 2 the threshold becomes 1156.
    EXPECT_EQ(289.0, t->getTerrainData().LODDistanceThreshold[0]);
    t->setScale(vector3df(2, 1, 2));
    EXPECT_EQ(4 * 289.0, t->getTerrainData().LODDistanceThreshold[0]);
}

TEST(TerrainLOD, RecomputedOnlyPastTheCameraThresholds)
{
    STerrainScene s;
    test::CTestCamera* camera = s.addCamera();
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // Registers once so that the node remembers a camera position and heading; the moves below are
    // measured against those.
    placeCamera(camera, vector3df(8, 10, 8), vector3df(8, 10, 100));
    t->onRegisterSceneNode();
    // A level set by hand shows whether the next registration recomputed the levels.
    const auto recomputed = [&](const vector3df& p, const vector3df& target) {
        t->setLODOfPatch(1, 1, 3);
        placeCamera(camera, p, target);
        t->onRegisterSceneNode();
        std::vector<s32> lods;
        t->getCurrentLODOfPatches(lods);
        return lods[3] != 3;
    };
    // Heading 0 looking along +Z; 0.9 degrees and 9.9 units stay below the thresholds.
    const f32 turn09 = std::tan(0.9f * core::DEGTORAD) * 92, turn10 = std::tan(1.0f * core::DEGTORAD) * 92;
    EXPECT_FALSE(recomputed(vector3df(8, 10, 17.9f), vector3df(8 + turn09, 10, 17.9f + 92)));
    EXPECT_TRUE(recomputed(vector3df(8, 10, 17.9f), vector3df(8 + turn10 * 1.001f, 10, 17.9f + 92)));
    // The call before it recomputed the levels, so the movement is counted from (8, 10, 17.9) with
    // the turned heading. Only 9.8 units upwards remain, which is under the limit. Reordering
    // these calls would change their results.
    EXPECT_FALSE(recomputed(vector3df(8, 19.8f, 17.9f), vector3df(8 + turn10 * 1.001f, 19.8f, 17.9f + 92)));
    EXPECT_TRUE(recomputed(vector3df(8, 19.81f + 0.1f, 17.9f), vector3df(8 + turn10 * 1.001f, 20, 17.9f + 92)));
    // A transform change forces it with a still camera.
    t->setLODOfPatch(1, 1, 3);
    // The position is the one the node already has; calling the setter is enough to mark the
    // levels as out of date.
    t->setPosition(vector3df(0, 0, 0));
    t->onRegisterSceneNode();
    std::vector<s32> lods;
    t->getCurrentLODOfPatches(lods);
    EXPECT_NE(3, lods[3]);
}

TEST(TerrainLOD, PatchesOutsideTheViewAreNotDrawn)
{
    STerrainScene s;
    test::CTestCamera* camera = s.addCamera();
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // The camera's box reaches z 0..110 from the origin: only the patches beyond z = 0 count.
    t->setPosition(vector3df(-8, 0, -24));
    placeCamera(camera, vector3df(0, 0, 0), vector3df(0, 0, 1));
    t->onRegisterSceneNode();
    std::vector<s32> lods;
    t->getCurrentLODOfPatches(lods);
    // Level -1 marks a patch that is not drawn. The list runs row by row, so the hidden patches
    // (0, 0) and (1, 0) are entries 0 and 2. Two visible patches at full detail give 2 * 16 * 16 *
    // 6 = 3072 indices.
    EXPECT_EQ((std::vector<s32>{-1, 0, -1, 0}), lods);
    EXPECT_EQ(2 * 16 * 16 * 6, t->getIndexCount());
    t->setPosition(vector3df(0, 0, -500));
    t->onRegisterSceneNode();
    // With the whole terrain behind the camera the count must fall to 0 and not keep the 3072 of
    // the previous registration.
    EXPECT_EQ(0, t->getIndexCount());
}

TEST(TerrainLOD, SeamsFollowTheCoarserNeighbour)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // Levels are set by hand, so the seam depends on neither camera nor thresholds. Entry 1 is
    // patch (0, 1), the neighbour across column 16.
    t->setCurrentLODOfPatches(std::vector<s32>{0, 2, 0, 0});
    std::vector<u32> indices;
    ASSERT_EQ(16 * 16 * 6, t->getIndicesForPatch(indices, 0, 0, -1));
    // Patch (0, 0)'s column 16 is shared with patch (0, 1) at level 2: every row used there is
    // a multiple of 4.
    for (s32 k = 0; k < 16 * 16 * 6; ++k) {
        // An index is split back into its grid position: the grid is 33 vertices wide, so index
        // 148 is row 4, column 16. Level 2 uses every fourth vertex, and a finer row on the shared
        // edge would open a crack beside the coarse patch.
        const u32 row = indices[k] / 33, column = indices[k] % 33;
        if (column == 16) {
            EXPECT_EQ(0u, row % 4) << k;
        }
    }
    // The corner cell at level 0.
    EXPECT_EQ((std::vector<u32>{33, 0, 34, 34, 0, 1}), std::vector<u32>(indices.begin(), indices.begin() + 6));
    // Patch (0, 1) itself is coarse: its own edge is already on the 4-spacing.
    ASSERT_EQ(4 * 4 * 6, t->getIndicesForPatch(indices, 0, 1, -1));
}

TEST(TerrainLOD, IndicesForOnePatchAndArgumentChecks)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    // Before any load there are no thresholds to override (and no patches).
    EXPECT_FALSE(t->overrideLODDistance(0, 5));
    std::vector<u32> indices;
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, 0, 0));
    // There is no patch to change yet, so the call must simply return.
    t->setLODOfPatch(0, 0, 1);

    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // The refused override still stops the automatic thresholds, yet a load gives a terrain
    // without any its first list.
    EXPECT_EQ(4u, t->getTerrainData().LODDistanceThreshold.size());
    t->setCurrentLODOfPatches(std::vector<s32>{2, -1, 3, 0});
    // An explicit level replaces the stored one for this call only: patch (1, 1) holds level 0,
    // but level 1 gives 8 * 8 cells. The list read back below still has its 0.
    EXPECT_EQ(8 * 8 * 6, t->getIndicesForPatch(indices, 1, 1, 1));
    // The vector is sized for a full patch, 1734 entries, whatever the level. Only the first
    // entries, as many as the return value says, belong to the result.
    EXPECT_EQ(size_t(17 * 17 * 6), indices.size());
    std::vector<s32> lods;
    t->getCurrentLODOfPatches(lods);
    EXPECT_EQ((std::vector<s32>{2, -1, 3, 0}), lods);
    // Level -1 asks for the stored level, and patch (0, 1) is stored as hidden. That answer, -2,
    // is kept apart from -1, which means bad arguments such as patch 2 of 2 or level 4 of 4.
    EXPECT_EQ(-2, t->getIndicesForPatch(indices, 0, 1, -1));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 2, 0, 0));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, 0, 4));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, -1, 0));
    // Out-of-range patch arguments change nothing.
    t->setLODOfPatch(2, 0, 1);
    t->setLODOfPatch(0, 0, 9);
    // A list shorter than the number of patches is refused as a whole; applying its single entry
    // would turn the first level from 2 into 1.
    t->setCurrentLODOfPatches(std::vector<s32>{1});
    t->getCurrentLODOfPatches(lods);
    EXPECT_EQ((std::vector<s32>{2, -1, 3, 0}), lods);
    // An unknown patch gives an empty box, not a failure. Patch (1, 1) starts 16 cells along each
    // axis, hence the corner (16, 0, 16).
    EXPECT_TRUE(t->getBoundingBox(5, 0).isEmpty());
    EXPECT_EQ(vector3df(16, 0, 16), t->getBoundingBox(1, 1).MinEdge);
}

TEST(TerrainLOD, OverriddenDistancesStayThroughLoadsAndTransforms)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // The override takes a plain distance and stores its square, 100. Level 4 is refused because
    // levels run from 0 to 3 here.
    EXPECT_TRUE(t->overrideLODDistance(1, 10));
    EXPECT_FALSE(t->overrideLODDistance(4, 10));
    t->setScale(vector3df(3, 1, 3));
    ASSERT_TRUE(s.load(t, flatTGA(65)));
    // One override freezes the whole list, not just its own entry. Otherwise the scale of 3 by 3
    // would have turned 289 into 2601, and the second load would have replaced the 100.
    EXPECT_EQ((std::vector<double>{289, 100, 4624, 7225}), t->getTerrainData().LODDistanceThreshold);
}

// Drawing and scene files -------------------------------------------------------------------------

TEST(TerrainDrawing, DrawsTheWrittenIndicesWithTheIdentityWorld)
{
    STerrainScene s;
    test::CTestCamera* camera = s.addCamera();
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17, vector3df(-16, -5, 10));
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    placeCamera(camera, vector3df(0, 0, 0), vector3df(0, 0, 1));
    // A distance of 1000 is far beyond the patches in view, so none of the levels 1 to 3 is
    // reached. Level 0 needs no override, since closer patches get it anyway.
    for (s32 level = 1; level < 4; ++level)
        ASSERT_TRUE(t->overrideLODDistance(level, 1000)); // every patch at level 0

    // Without a material the terrain registers but draws nothing.
    s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(s.Driver->Draws.empty());

    t->setMaterial(s.Materials.solid("ground"));
    // Clears the record so that the count below belongs to this frame alone.
    s.Driver->Draws.clear();
    s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(1u, s.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = s.Driver->Draws[0];
    // The vertices already carry the node's transform, so drawing them with anything but the
    // identity would move the terrain twice.
    EXPECT_TRUE(d.WorldIdentity);
    EXPECT_EQ(u32(t->getIndexCount()), d.Primitives.IndexCount);
    // Four patches of 16 * 16 cells go out in a single draw, 6144 indices in all.
    EXPECT_EQ(4u * 16 * 16 * 6, d.Primitives.IndexCount);
    EXPECT_STREQ("ground", d.Material->getName().c_str());
    EXPECT_EQ((std::vector<std::string>{"ground"}), test::drawsOf(s.Log));
    // Indices refer to render vertices already in world space.
    ASSERT_FALSE(d.Indices.empty());
    // The first index of a full-detail corner cell is 33, which is row 1, column 0. From the
    // position (-16, -5, 10), one step along x gives (-15, -5, 10).
    EXPECT_EQ(vector3df(-15, -5, 10), d.Positions[d.Indices[0]]);

    // Hidden: nothing is filed.
    s.Driver->Draws.clear();
    t->setVisible(false);
    s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(s.Driver->Draws.empty());
}

TEST(TerrainScene, FactoryAttributesCloneAndSceneFiles)
{
    // A heightmap on disk, in the test's working folder.
    const char* name = "terrain_test_heightmap.tga";
    const ov::tools::ImageBytes bytes = heightmapTGA(17, 17, [](int x, int y) { return u8(x + y); });
    // Binary mode matters: text mode on Windows would expand each byte of value 10 and corrupt the
    // image. The file is closed before the engine opens it, so its contents are complete.
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    intrusive_ptr<test::CTraceDriver> driver(new test::CTraceDriver(), false);
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<CSceneManager> manager(new CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    ISceneNode* node = manager->addSceneNode("terrain", nullptr);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(ESNT_TERRAIN, node->getType());
    CTerrainSceneNode* t = static_cast<CTerrainSceneNode*>(node);
    // A terrain made by the factory has only positions and the second texture set, unlike the
    // FullMask nodes made by the fixture.
    EXPECT_EQ(u32(1u << video::EVA_POSITION | 1u << (video::EVA_TEXCOORD0 + 1)),
              t->getRenderBuffer()->VertexStreams->getAttributeMask());

    struct SCase
    {
        const char* Heightmap;
        f32 Scale1;
        s32 Size;
        f32 Stored1;
    };
    // The order counts. A refused or missing file leaves the terrain as it was, so the failing
    // cases must run while Size is still 0; after the good load they would report 17.
    const SCase cases[] = {
        {"../terrain_test_heightmap.tga", 2, 0, 2},    // leaves the folder: not opened
        {"/tmp/terrain_test_heightmap.tga", 2, 0, 2},  // absolute: not opened
        {"missing.tga", 0, 0, 1},                      // scale 0 reads as 1
        {name, 3, 17, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Heightmap);
        intrusive_ptr<io::CAttributes> in(new io::CAttributes(), false);
        // Starts from the node's own attributes and then replaces two of them, so deserializing
        // gets a complete set and changes nothing else.
        t->serializeAttributes(in.get(), nullptr);
        in->setAttribute("Heightmap", c.Heightmap);
        in->setAttribute("TextureScale1", c.Scale1);
        t->deserializeAttributes(in.get(), nullptr);
        EXPECT_EQ(c.Size, t->getTerrainData().Size);
        intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
        t->serializeAttributes(out.get(), nullptr);
        EXPECT_EQ(c.Stored1, out->getFloat("TextureScale1"));
    }
    EXPECT_STREQ(name, t->getHeightMapFileName());

    // The same name again does not reload: a changed grid stays changed.
    t->setPosition(vector3df(1, 2, 3));
    intrusive_ptr<io::CAttributes> again(new io::CAttributes(), false);
    t->serializeAttributes(again.get(), nullptr);
    // Changes the grid behind the loader's back, which makes a reload visible: loading would write
    // the image heights over the smoothed ones. Vertex 18 is row 1, column 1 of the 17-wide grid,
    // the first one inside the border.
    t->smoothTerrain(t->getMesh()->getMeshBuffer(0), 3);
    const f32 smoothed = dataPosition(t, 18).Y;
    t->deserializeAttributes(again.get(), nullptr);
    EXPECT_EQ(smoothed, dataPosition(t, 18).Y);
    EXPECT_EQ(vector3df(1, 2, 3), t->getPosition());

    // A clone has patch size 17 and at most 4 levels, the same heightmap and material.
    CTerrainSceneNode* big = new CTerrainSceneNode(fs, 7, FullMask, 6, ETPS_33, vector3df(0, 0, 0),
                                                   core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1));
    manager->getRootSceneNode()->addChild(big);
    big->drop();
    intrusive_ptr<io::IReadFile> file(fs->createAndOpenFile(name), false);
    ASSERT_TRUE(big->loadHeightMap(file.get(), video::SColor(255, 255, 255, 255), 0));
    test::SMaterials materials(driver.get());
    big->setMaterial(materials.solid("rock"));
    CTerrainSceneNode* copy = static_cast<CTerrainSceneNode*>(big->clone(nullptr));
    ASSERT_NE(nullptr, copy);
    // Cloning with a null parent puts the copy under the original's parent, so the saved scene
    // contains it too.
    EXPECT_EQ(big->getParent(), copy->getParent());
    EXPECT_EQ(17, copy->getTerrainData().PatchSize);
    EXPECT_EQ(4, copy->getTerrainData().MaxLOD);
    EXPECT_EQ(17, copy->getTerrainData().Size);
    EXPECT_EQ(big->getMaterial(0), copy->getMaterial(0));
    EXPECT_EQ(7, copy->getID());

    // The scene file keeps the heightmap and scales.
    intrusive_ptr<io::CMemoryWriteFile> saved(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(manager->saveScene(saved.get(), nullptr));
    const std::string xml(reinterpret_cast<const char*>(saved->getBuffer()), saved->getBufferSize());
    intrusive_ptr<CSceneManager> second(new CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    intrusive_ptr<io::CMemoryReadFile> back(
        new io::CMemoryReadFile(const_cast<char*>(xml.data()), long(xml.size()), "scene.xml", false), false);
    // A second manager starts with no terrain, so what it holds afterwards comes from the saved
    // text and the image on disk. The three nodes are the factory's, the large one and its clone,
    // and the heightmap must still exist at this point.
    ASSERT_TRUE(second->loadScene(back.get(), nullptr));
    std::vector<ISceneNode*> terrains;
    second->getSceneNodesFromType(ESNT_TERRAIN, terrains, nullptr);
    ASSERT_EQ(3u, terrains.size());
    for (ISceneNode* n : terrains) {
        EXPECT_EQ(17, static_cast<CTerrainSceneNode*>(n)->getTerrainData().Size);
        EXPECT_STREQ(name, static_cast<CTerrainSceneNode*>(n)->getHeightMapFileName());
    }
    EXPECT_EQ(vector3df(1, 2, 3), terrains[0]->getPosition());
    // Removal comes last, because both the clone and the reloaded scene need the heightmap by
    // name.
    std::remove(name);
}

// The geometry creator: vertex and index counts, boxes and layouts per shape, the sphere's
// count adjustment, the vertex tables of cube, plane, cone, cylinder and arrow, the hill
// plane, and refused arguments. Every index of every shape must name a vertex of its buffer.
using namespace vantry::video;
using vantry::test::v3;

namespace {

const u32 AllWritten = 0x60003; // Position, TexCoord0, Normal, Color0
const SColor Red(255, 0, 0, 255);
const SColor Blue(0, 0, 255, 255);

// Gives each test its own null driver, kept alive by the member while the meshes are built and
// read. The shape functions receive it as a raw pointer.
class GeometryCreatorTest : public ::testing::Test
{
protected:
    IVideoDriver* driver() { return Driver.get(); }
    intrusive_ptr<CNullDriver> Driver = test::makeNullDriver();
};

// Compares the components one at a time, so a failure names the axis as well as the text in what.
void expectNearGeometry(const v3& expected, const v3& actual, const std::string& what, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance) << what;
    EXPECT_NEAR(expected.Y, actual.Y, tolerance) << what;
    EXPECT_NEAR(expected.Z, actual.Z, tolerance) << what;
}

TEST_F(GeometryCreatorTest, CountsBoxesAndIndexRanges)
{
    // One shape with its expected totals. Make builds it on demand with the driver it is given, so
    // the table itself creates no mesh.
    struct SShape
    {
        const char* Name;
        std::function<intrusive_ptr<CMesh>(IVideoDriver*)> Make;
        u32 Vertices; // of the first buffer
        u32 Indices;
        core::aabbox3d<f32> Box;
    };
    const core::dimension2d<f32> one(1, 1);
    // The totals follow fixed patterns. For a tessellation t, a cone has 2t + 2 vertices and 12t
    // indices, and a cylinder 4t + 1 and 18t when open or 4t + 2 and 24t when closed. A plane of 4
    // by 3 tiles has 5 * 4 corners and 12 * 6 indices. The offset moves only the top, which widens
    // the box on one side. The largest plane has 65536 vertices, so its last index, 65535, just
    // fits 16 bits.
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
             return createHillPlaneMesh(AllWritten, d, one, core::dimension2d<u32>(4, 3), nullptr,
                                        nullptr, 0.f, one, one);
         },
         20, 72, {-2, 0, -1.5f, 2, 0, 1.5f}},
        {"hill plane 255x255 (largest)",
         [one](IVideoDriver* d) {
             return createHillPlaneMesh(1, d, one, core::dimension2d<u32>(255, 255), nullptr,
                                        nullptr, 0.f, one, one);
         },
         65536, 6 * 255 * 255, {-127.5f, 0, -127.5f, 127.5f, 0, 127.5f}},
    };
    for (const SShape& s : Shapes) {
        intrusive_ptr<CMesh> mesh = s.Make(driver());
        ASSERT_TRUE(mesh) << s.Name;
        // The returned pointer must hold the only reference, or the mesh would outlive it.
        EXPECT_EQ(1, mesh->getReferenceCount()) << s.Name;
        ASSERT_EQ(1u, mesh->getMeshBufferCount()) << s.Name;
        const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
        EXPECT_EQ(s.Vertices, mb.VertexStreams->getVertexCount()) << s.Name;
        EXPECT_EQ(s.Indices, mb.Primitives.IndexCount) << s.Name;
        EXPECT_EQ(0u, mb.Primitives.VertexStart) << s.Name;
        EXPECT_EQ(s.Vertices, mb.Primitives.VertexEnd) << s.Name;
        EXPECT_EQ(EPT_TRIANGLES, mb.Primitives.PrimitiveType) << s.Name;
        EXPECT_EQ(EIT_16BIT, mb.Primitives.IndexType) << s.Name;
        EXPECT_EQ(EBU_CLIENT_ONLY, mb.Primitives.IndexBuffer->getUsage()) << s.Name;
        EXPECT_EQ(0, mb.Proxy) << s.Name;
        EXPECT_EQ(nullptr, mesh->getMaterial(0)) << s.Name;
        expectNearGeometry(s.Box.MinEdge, mesh->getBoundingBox().MinEdge, std::string(s.Name) + " min", 1e-4f);
        expectNearGeometry(s.Box.MaxEdge, mesh->getBoundingBox().MaxEdge, std::string(s.Name) + " max", 1e-4f);
        u32 outside = 0;
        // Counts the bad indices and reports once per shape; an expectation inside the loop could
        // print hundreds of thousands of failures for the largest plane.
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
    // Attributes are packed in one order: position 12 bytes, texture coordinates 8, normal 12 and
    // colour 4. All four give 36; with the normal left out the colour moves up to 12 + 8 = 20. The
    // last two masks omit the position.
    static const SLayout Layouts[] = {
        {1, 12, -1, -1, -1},
        {AllWritten, 36, 12, 20, 32},
        {EVAM_NORMAL, 24, -1, 12, -1},
        {EVAM_COLOR0 | EVAM_TEXCOORD0, 24, 12, -1, 20},
    };
    for (const SLayout& l : Layouts) {
        intrusive_ptr<CMesh> mesh = createCubeMesh(l.Mask, driver(), 1.f);
        const CVertexStreams& s = *mesh->getMeshBuffer(0)->VertexStreams;
        // Position is added even when the mask does not ask for it, so the expected mask always
        // has bit 0 set.
        EXPECT_EQ(l.Mask | 1u, s.getAttributeMask()) << l.Mask;
        EXPECT_EQ(l.Stride, s.getStream(EVA_POSITION)->Stride) << l.Mask;
        // All attributes are interleaved in one buffer, so the cube's 24 vertices times the stride
        // give its full size.
        EXPECT_EQ(24u * l.Stride, s.getStream(EVA_POSITION)->Buffer->getSize()) << l.Mask;
        const std::pair<E_VERTEX_ATTRIBUTE, s32> offsets[] = {
            {EVA_TEXCOORD0, l.TexCoord}, {EVA_NORMAL, l.Normal}, {EVA_COLOR0, l.Color}};
        for (const auto& o : offsets) {
            const SVertexStream* stream = s.getStream(o.first);
            if (o.second < 0) {
                // An absent attribute yields the end marker, not null, so that is what callers
                // must compare with.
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
    // Corners are given for a cube of size 1 and scaled by 4 in the checks. Corners 0 and 2 are
    // opposite each other, so together they fix the face's position and extent.
    static const SFace Faces[] = {
        {{0, 0, -1}, {-.5f, -.5f, -.5f}, {.5f, .5f, -.5f}},
        {{1, 0, 0}, {.5f, -.5f, -.5f}, {.5f, .5f, .5f}},
        {{0, 0, 1}, {.5f, -.5f, .5f}, {-.5f, .5f, .5f}},
        {{-1, 0, 0}, {-.5f, -.5f, .5f}, {-.5f, .5f, -.5f}},
        {{0, 1, 0}, {.5f, .5f, .5f}, {-.5f, .5f, -.5f}},
        {{0, -1, 0}, {-.5f, -.5f, -.5f}, {.5f, -.5f, .5f}},
    };
    intrusive_ptr<CMesh> mesh = createCubeMesh(AllWritten, driver(), 4.f);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    const std::vector<u16> indices = test::readIndices(mb);
    for (u32 f = 0; f < 6; ++f) {
        const std::string what = "face " + std::to_string(f);
        expectNearGeometry(Faces[f].FirstCorner * 4.f, test::readPosition(mb, 4 * f), what);
        expectNearGeometry(Faces[f].ThirdCorner * 4.f, test::readPosition(mb, 4 * f + 2), what);
        for (u32 j = 0; j < 4; ++j)
            expectNearGeometry(Faces[f].Normal, test::readNormal(mb, 4 * f + j), what);
        EXPECT_EQ((std::vector<f32>{1, 1}), test::readFloats(mb, EVA_TEXCOORD0, 4 * f)) << what;
        EXPECT_EQ((std::vector<f32>{0, 0}), test::readFloats(mb, EVA_TEXCOORD0, 4 * f + 2)) << what;
        EXPECT_EQ(SColor(255, 255, 255, 255), test::readColor(mb, 4 * f + 1)) << what;
        // A face owns vertices 4f to 4f + 3 and indices 6f to 6f + 5. Both triangles start at its
        // first vertex and share the diagonal to the third. Corners are not shared between faces
        // because each face needs its own normals.
        const std::vector<u16> face(indices.begin() + 6 * f, indices.begin() + 6 * f + 6);
        const u16 b = u16(4 * f);
        EXPECT_EQ((std::vector<u16>{b, u16(b + 1), u16(b + 2), b, u16(b + 2), u16(b + 3)}), face)
            << what;
        // Every face winds the same way about its normal, so culling keeps all or none.
        const v3 p0 = test::readPosition(mb, face[0]);
        // The cross product of two edges gives the side a triangle faces; a positive dot product
        // means it agrees with the stored normal.
        const v3 n = (test::readPosition(mb, face[1]) - p0).crossProduct(test::readPosition(mb, face[2]) - p0);
        EXPECT_GT(n.dotProduct(Faces[f].Normal), 0.f) << what;
    }
}

TEST_F(GeometryCreatorTest, PlaneTable)
{
    intrusive_ptr<CMesh> mesh = createPlaneMesh(AllWritten, driver(), 2.f, Red);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    // The columns are x, z, u and v. The size of 2 puts the edges at -1 and 1.
    static const f32 Rows[4][4] = {{-1, -1, 1, 1}, {1, -1, 1, 0}, {1, 1, 0, 0}, {-1, 1, 0, 1}};
    for (u32 k = 0; k < 4; ++k) {
        expectNearGeometry(v3(Rows[k][0], 0, Rows[k][1]), test::readPosition(mb, k), "vertex");
        EXPECT_EQ((std::vector<f32>{Rows[k][2], Rows[k][3]}), test::readFloats(mb, EVA_TEXCOORD0, k));
        expectNearGeometry(v3(0, 1, 0), test::readNormal(mb, k), "normal");
        EXPECT_EQ(Red, test::readColor(mb, k));
    }
    // Vertex 2 comes before 1 so that the triangle faces up: the edges (2, 0, 2) and (2, 0, 0)
    // have the cross product (0, 4, 0), along the stored normal.
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 0, 3, 2}), test::readIndices(mb));
}

TEST_F(GeometryCreatorTest, SphereCountAdjustment)
{
    struct SCounts
    {
        u32 X, Y;       // asked
        u32 PX, PY;     // built
    };
    // Counts below 2 are raised to 2. The pairs with products 30000 and 32766 are kept, while
    // 32768 and above are cut. The larger count gives way, and Y does on a tie: 200 by 200 becomes
    // 200 by 163, with 163 * 201 + 2 = 32765 vertices, and 400 by 100 becomes 326 by 100.
    static const SCounts Cases[] = {
        {1, 1, 2, 2},         {0, 5, 2, 5},       {200, 200, 200, 163},
        {400, 100, 326, 100}, {300, 100, 300, 100}, {2, 16383, 2, 16383}, {2, 16384, 2, 10922},
        {20000, 20000, 20000, 1},
    };
    for (const SCounts& c : Cases) {
        intrusive_ptr<CMesh> mesh = createSphereMesh(1, driver(), 1.f, c.X, c.Y);
        ASSERT_TRUE(mesh) << c.X << "x" << c.Y;
        const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
        // Each ring repeats its first vertex to close the texture seam, hence PX + 1, and the two
        // poles come on top.
        EXPECT_EQ(c.PY * (c.PX + 1) + 2, mb.VertexStreams->getVertexCount()) << c.X << "x" << c.Y;
        EXPECT_EQ(6 * c.PX * c.PY, mb.Primitives.IndexCount) << c.X << "x" << c.Y;
    }
    // Counts that leave no ring, or would wrap, are refused.
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 40000, 40000));
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 40000, 35000));
    EXPECT_EQ(nullptr, createSphereMesh(1, driver(), 1.f, 0xFFFFFFFFu, 0xFFFFFFFFu));
}

TEST_F(GeometryCreatorTest, SphereSeamsAndPoles)
{
    const u32 px = 12, py = 6, p = px + 1;
    intrusive_ptr<CMesh> mesh = createSphereMesh(AllWritten, driver(), 3.f, px, py);
    const CMeshBuffer& mb = *mesh->getMeshBuffer(0);
    for (u32 i = 0; i < py; ++i) {
        const std::string ring = "ring " + std::to_string(i);
        // The ring's first and last vertices share position, normal and colour, but the last has u
        // = 1. Merging them would run the whole texture backwards across the final column.
        const u32 first = i * p, last = i * p + px;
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
    expectNearGeometry(v3(f32(3 * std::sin(a)), f32(3 * std::cos(a)), 0.f), test::readPosition(mb, 0), "ring 0");
    EXPECT_EQ(SColor(255, 255, 255, 100), test::readColor(mb, 5));
    // The last ring sits on the south pole.
    for (u32 j = 0; j <= px; ++j)
        expectNearGeometry(v3(0, -3, 0), test::readPosition(mb, (py - 1) * p + j), "last ring");
    const u32 n = py * p;
    expectNearGeometry(v3(0, 3, 0), test::readPosition(mb, n), "north pole");
    expectNearGeometry(v3(0, -3, 0), test::readPosition(mb, n + 1), "south pole");
    EXPECT_EQ((std::vector<f32>{0.5f, 0.f}), test::readFloats(mb, EVA_TEXCOORD0, n));
    EXPECT_EQ((std::vector<f32>{0.5f, 1.f}), test::readFloats(mb, EVA_TEXCOORD0, n + 1));
    // The north cap fans around the north pole; the last index of all is the south pole.
    const std::vector<u16> idx = test::readIndices(mb);
    // The bands between the six rings come first: 5 * 12 quads of six indices, 360 in all. The
    // caps follow, 12 triangles for each pole, which brings the total to 432.
    const size_t caps = 6 * (py - 1) * px;
    EXPECT_EQ((std::vector<u16>{u16(n), 1, 0}), std::vector<u16>(idx.begin() + caps, idx.begin() + caps + 3));
    EXPECT_EQ(n + 1, idx.back());
}

TEST_F(GeometryCreatorTest, ConeAndCylinderTables)
{
    // A tessellation of 1 gives the smallest cone, with two rim points half a turn apart, so the
    // whole table can be checked. In general the apex is vertex 2t and the base centre 2t + 1.
    intrusive_ptr<CMesh> cone = createConeMesh(AllWritten, driver(), 2.f, 5.f, 1, Red, Blue, 0.5f);
    const CMeshBuffer& c = *cone->getMeshBuffer(0);
    expectNearGeometry(v3(2, 0, 0), test::readPosition(c, 0), "cone rim 0");
    expectNearGeometry(v3(-2, 0, 0), test::readPosition(c, 1), "cone rim at pi");
    expectNearGeometry(v3(0.5f, 5, 0), test::readPosition(c, 2), "apex");
    expectNearGeometry(v3(0, 0, 0), test::readPosition(c, 3), "base centre");
    expectNearGeometry(v3(-1, 0, 0), test::readNormal(c, 1), "rim normal");
    expectNearGeometry(v3(0, -1, 0), test::readNormal(c, 3), "base normal");
    for (u32 k : {0u, 1u, 2u})
        EXPECT_EQ(Red, test::readColor(c, k)) << k;
    EXPECT_EQ(Blue, test::readColor(c, 3));
    for (u32 k = 0; k < 4; ++k) // asked for, never written
        EXPECT_EQ((std::vector<f32>{0, 0}), test::readFloats(c, EVA_TEXCOORD0, k)) << k;
    EXPECT_EQ((std::vector<u16>{0, 2, 1, 1, 2, 0, 3, 0, 1, 3, 1, 0}), test::readIndices(c));

    intrusive_ptr<CMesh> open = createCylinderMesh(AllWritten, driver(), 1.f, 2.f, 1, Red, false, 0.f);
    intrusive_ptr<CMesh> closed = createCylinderMesh(AllWritten, driver(), 1.f, 2.f, 1, Red, true, 0.f);
    const std::vector<u16> o = test::readIndices(*open->getMeshBuffer(0));
    const std::vector<u16> k = test::readIndices(*closed->getMeshBuffer(0));
    // Each side owns four vertices, bottom and top at its start and at its middle; vertex 4 is the
    // bottom centre. The last six indices here form the bottom, and a closed cylinder appends
    // vertex 5 and the top triangles.
    EXPECT_EQ((std::vector<u16>{2, 0, 1, 2, 1, 3, 0, 2, 3, 0, 3, 1, 4, 0, 2, 4, 2, 0}), o);
    EXPECT_EQ(o, std::vector<u16>(k.begin(), k.begin() + 18)); // the closed top only adds
    EXPECT_EQ((std::vector<u16>{1, 5, 3, 3, 5, 1}), std::vector<u16>(k.begin() + 18, k.end()));
    const CMeshBuffer& cy = *closed->getMeshBuffer(0);
    expectNearGeometry(v3(1, 2, 0), test::readPosition(cy, 1), "top of side 0");
    // A top normal is the vertex position scaled to length 1, so (1, 2, 0) is divided by the
    // square root of 5. It leans upwards instead of pointing straight out.
    expectNearGeometry(v3(1 / std::sqrt(5.f), 2 / std::sqrt(5.f), 0), test::readNormal(cy, 1), "top normal");
    EXPECT_EQ((std::vector<f32>{0.5f, 0.f}), test::readFloats(cy, EVA_TEXCOORD0, 2));
    EXPECT_EQ((std::vector<f32>{1.f, 1.f}), test::readFloats(cy, EVA_TEXCOORD0, 4));
    expectNearGeometry(v3(0, 2, 0), test::readPosition(cy, 5), "top centre");
    for (u32 v = 0; v < 6; ++v)
        EXPECT_EQ(Red, test::readColor(cy, v)) << v;
}

TEST_F(GeometryCreatorTest, ArrowStacksTheHeadOnTheShaft)
{
    intrusive_ptr<CMesh> arrow =
        createArrowMesh(AllWritten, driver(), 4, 6, 10.f, 7.f, 0.25f, 1.f, Red, Blue);
    ASSERT_TRUE(arrow);
    ASSERT_EQ(2u, arrow->getMeshBufferCount());
    const CMeshBuffer& shaft = *arrow->getMeshBuffer(0);
    const CMeshBuffer& head = *arrow->getMeshBuffer(1);
    EXPECT_EQ(17u, shaft.VertexStreams->getVertexCount()); // open cylinder, t = 4
    EXPECT_EQ(14u, head.VertexStreams->getVertexCount());  // cone, t = 6
    expectNearGeometry(v3(0, 10, 0), test::readPosition(head, 12), "apex");
    expectNearGeometry(v3(0, 7, 0), test::readPosition(head, 13), "head base centre");
    EXPECT_EQ(Red, test::readColor(head, 13)); // the head's base takes the shaft colour
    EXPECT_EQ(Blue, test::readColor(head, 12));
    // The mesh's box must cover both buffers: the height comes from the head's tip, the bottom
    // from the shaft and the width from the head.
    EXPECT_FLOAT_EQ(10.f, arrow->getBoundingBox().MaxEdge.Y);
    EXPECT_FLOAT_EQ(0.f, arrow->getBoundingBox().MinEdge.Y);
    EXPECT_FLOAT_EQ(1.f, arrow->getBoundingBox().MaxEdge.X);
}

TEST_F(GeometryCreatorTest, HillPlane)
{
    const core::dimension2d<f32> tile(2, 1);
    const core::dimension2d<u32> tiles(4, 2);
    // Fixes 4 by 2 tiles of 2 by 1 units and a texture repeat of 2 by 4, leaving height and hill
    // counts to the caller. The grid has 5 * 3 = 15 vertices, centred on the origin.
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
    // The first coordinate grows to the repeat count 2, while the second falls from 1 by the
    // repeat count 4, ending at -3.
    EXPECT_EQ((std::vector<f32>{2.f, -3.f}), test::readFloats(f, EVA_TEXCOORD0, 14));
    const std::vector<u16> indices = test::readIndices(f);
    EXPECT_EQ((std::vector<u16>{0, 1, 3, 1, 4, 3}), std::vector<u16>(indices.begin(), indices.begin() + 6));

    // Hill counts below 0.01 behave as 1.
    intrusive_ptr<CMesh> zero = make(2.f, core::dimension2d<f32>(0, 0));
    intrusive_ptr<CMesh> ones = make(2.f, core::dimension2d<f32>(1, 1));
    bool lifted = false;
    for (u32 k = 0; k < 15; ++k) {
        const v3 p = test::readPosition(*zero->getMeshBuffer(0), k);
        EXPECT_EQ(test::readPosition(*ones->getMeshBuffer(0), k), p) << k;
        // Makes sure the planes have relief; two flat ones would compare equal whatever the hill
        // counts did.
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
    // The upper limits come from 16-bit indices, which can name 65536 vertices: a cone with t =
    // 32768 would need 65538, an open cylinder with t = 16384 would need 65537, and 256 by 255
    // tiles would need 257 * 256 = 65792. The terrain case passes no images.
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
    // A closed cylinder of 16383 has 4 * 16383 + 2 = 65534 vertices, and the cone of 32767 has
    // exactly 65536. One step more is refused in the table above.
    EXPECT_TRUE(createCylinderMesh(1, driver(), 1, 1, 16383, Red, true, 0));
}

} // namespace
