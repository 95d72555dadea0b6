#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/TerrainStreams.h"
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

const u32 FullMask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                     (1u << (video::EVA_TEXCOORD0 + 1)) | (1u << video::EVA_NORMAL) |
                     (1u << video::EVA_COLOR0);

// A grey 24-bit TGA stored top row first; grey(column, row) gives each pixel.
ov::tools::ImageBytes heightmapTGA(u16 width, u16 height, const std::function<u8(int, int)>& grey)
{
    ov::tools::STGAFile f;
    f.Width = width;
    f.Height = height;
    f.Descriptor = 0x20;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u8 g = grey(x, y);
            f.Data.insert(f.Data.end(), {g, g, g});
        }
    return ov::tools::writeTGA(f);
}

ov::tools::ImageBytes flatTGA(u16 size, u8 grey = 0)
{
    return heightmapTGA(size, size, [grey](int, int) { return grey; });
}

struct STerrainScene : test::SSceneFixture
{
    CTerrainSceneNode* add(u32 mask = FullMask, s32 lods = 4, E_TERRAIN_PATCH_SIZE patch = ETPS_17,
                           const vector3df& position = vector3df(0, 0, 0),
                           const vector3df& scale = vector3df(1, 1, 1))
    {
        CTerrainSceneNode* t = new CTerrainSceneNode(nullptr, -1, mask, lods, patch, position,
                                                     core::quaternion(0, 0, 0, 1), scale);
        Manager->getRootSceneNode()->addChild(t);
        t->drop();
        return t;
    }
    bool load(CTerrainSceneNode* t, const ov::tools::ImageBytes& bytes, s32 smoothing = 0,
              const char* name = "height.tga")
    {
        intrusive_ptr<io::CMemoryReadFile> file(
            new io::CMemoryReadFile(const_cast<u8*>(bytes.data()), long(bytes.size()), name, false),
            false);
        return t->loadHeightMap(file.get(), video::SColor(255, 10, 20, 30), smoothing);
    }
};

const video::SVertexStream& streamOf(const CMeshBuffer& b, video::E_VERTEX_ATTRIBUTE a)
{
    return *b.VertexStreams->getStream(a);
}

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
    for (u32 r : {0u, 4u, 8u})
        for (u32 c : {0u, 3u, 8u}) {
            SCOPED_TRACE(r * 9 + c);
            const vector3df p = dataPosition(t, r * 9 + c);
            EXPECT_EQ(f32(r), p.X);
            EXPECT_EQ(f32(c), p.Z);
            EXPECT_NEAR(luminance * f32((8 - r) * 10 + c), p.Y, 1e-3f);
        }
    const video::SVertexStream& tc0 = streamOf(data, video::EVA_TEXCOORD0);
    EXPECT_EQ(core::vector2df(1, 0), streamElement<core::vector2df>(tc0, 0));
    EXPECT_NEAR(0.0f, streamElement<core::vector2df>(tc0, 80).X, 1e-5f);
    EXPECT_NEAR(1.0f, streamElement<core::vector2df>(tc0, 80).Y, 1e-5f);
    EXPECT_EQ(video::SColor(255, 10, 20, 30),
              streamElement<video::SColor>(streamOf(data, video::EVA_COLOR0), 40));
    // The render buffer holds the same attributes.
    EXPECT_EQ(dataPosition(t, 40),
              streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 40));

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
    const f32 h = 0.3f * 200 + 0.59f * 200 + 0.11f * 200;
    EXPECT_NEAR(h, dataPosition(t, 4 * 5 + 2).Y, 1e-3f);
    EXPECT_NEAR(0.0f, dataPosition(t, 3 * 5 + 2).Y, 1e-3f);

    // Rows 1..3 only look back, so the white last row (a border) stays and pulls nothing.
    ASSERT_TRUE(s.load(t, image, 1));
    EXPECT_NEAR(0.0f, dataPosition(t, 3 * 5 + 2).Y, 1e-3f);
    EXPECT_NEAR(h, dataPosition(t, 4 * 5 + 2).Y, 1e-3f);

    // A white first row spreads down, twice as strong from the row before.
    const auto top = heightmapTGA(5, 5, [](int x, int) { return u8(x == 4 ? 200 : 0); });
    ASSERT_TRUE(s.load(t, top, 1));
    const f32 row1 = (2 * h + 0 + 0) / 4; // column 1: left neighbour is the border column 0
    EXPECT_NEAR(row1, dataPosition(t, 1 * 5 + 1).Y, 1e-3f);
    EXPECT_NEAR((2 * row1 + 0 + 0) / 4, dataPosition(t, 2 * 5 + 1).Y, 1e-3f);
    ASSERT_TRUE(s.load(t, top, 2));
    EXPECT_GT(dataPosition(t, 2 * 5 + 1).Y, (2 * row1) / 4);
}

TEST(TerrainLoading, GridSizesIndexTypesAndLevelCaps)
{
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
        STerrainScene s;
        CTerrainSceneNode* t = s.add(FullMask, c.Lods, c.Patch);
        ASSERT_TRUE(s.load(t, flatTGA(c.Width)));
        EXPECT_EQ(c.ExpectedLods, t->getTerrainData().MaxLOD);
        EXPECT_EQ(c.Patches, t->getTerrainData().PatchCount);
        EXPECT_EQ(size_t(c.Patches * c.Patches), t->getTerrainData().Patches.size());
        const video::CPrimitiveStream& p = t->getRenderBuffer()->Primitives;
        EXPECT_EQ(c.Capacity, p.IndexCount);
        EXPECT_EQ(c.IndexType, p.IndexType);
        EXPECT_EQ(u32(c.Width) * c.Width, p.VertexEnd);
        EXPECT_EQ(u32(c.Width) * c.Width, t->getRenderBuffer()->VertexStreams->getVertexCount());
    }
}

TEST(TerrainLoading, FailuresKeepTheTerrainAndReloadsResize)
{
    STerrainScene s;
    test::CCapturingLogger log;
    CTerrainSceneNode* t = s.add();
    EXPECT_FALSE(t->loadHeightMap(nullptr, video::SColor(255, 255, 255, 255), 0));
    EXPECT_FALSE(t->loadHeightMapRAW(nullptr, 8, video::SColor(255, 255, 255, 255), 0));
    ASSERT_TRUE(s.load(t, flatTGA(9, 100)));
    const ov::tools::ImageBytes junk = {1, 2, 3, 4, 5};
    EXPECT_FALSE(s.load(t, junk, 0, "junk.tga"));
    bool logged = false;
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
    const auto tc = [&](int set, u32 k) {
        return streamElement<core::vector2df>(
            streamOf(r, video::E_VERTEX_ATTRIBUTE(video::EVA_TEXCOORD0 + set)), k);
    };
    t->scaleTexture(4, 0);
    EXPECT_NEAR(-3.0f, tc(0, 80).X, 1e-4f);
    EXPECT_NEAR(4.0f, tc(0, 80).Y, 1e-4f);
    EXPECT_EQ(tc(0, 80), tc(1, 80));
    t->scaleTexture(4, 2);
    EXPECT_NEAR(2.0f, tc(1, 80).Y, 1e-4f);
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
    EXPECT_EQ(1.0f, attributes.getFloat("TextureScale1"));
}

TEST(TerrainHeight, CellsDiagonalsBordersAndTransforms)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 3, ETPS_9); // one patch: its box gives the centre
    EXPECT_EQ(CTerrainSceneNode::OutsideHeight, t->getHeight(1, 1)); // nothing loaded
    // Grid height h(r, c) = 10 r + c (the image is mirrored along its first axis).
    ASSERT_TRUE(s.load(t, heightmapTGA(9, 9, [](int x, int y) { return u8((8 - x) * 10 + y); })));
    const f32 l = 0.3f + 0.59f + 0.11f;
    struct SCase
    {
        f32 X, Z, Height;
    };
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
    EXPECT_NEAR(5 + 3 * 23 * l, t->getHeight(104, 212), 1e-3f);
    EXPECT_EQ(vector3df(100, 5, 200), t->getPosition());
    EXPECT_EQ(vector3df(2, 3, 4), t->getScale());
    // The node's own transformation stays as constructed; the vertices moved.
    EXPECT_EQ(vector3df(0, 0, 0), t->getAbsoluteTransformation().getTranslation());
    EXPECT_EQ(vector3df(104, 5 + 3 * 23 * l, 212),
              streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21));

    // A half turn about Y undoes itself about the origin, not the pivot.
    t->setPosition(vector3df(0, 0, 0));
    t->setScale(vector3df(1, 1, 1));
    t->setRotation(core::quaternion(0, 1, 0, 0));
    EXPECT_EQ(core::quaternion(0, 1, 0, 0), t->getRotation());
    EXPECT_NEAR(23 * l, t->getHeight(-2, -3), 1e-3f);
    // The render vertex of (2, 3) turned about the centre (4, y, 4) of the terrain.
    const vector3df turned =
        streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21);
    EXPECT_NEAR(6.0f, turned.X, 1e-4f);
    EXPECT_NEAR(5.0f, turned.Z, 1e-4f);

    // A pivot of its own is used from the next change of the transformation on.
    auto vertex21 = [t] {
        return streamElement<vector3df>(streamOf(*t->getRenderBuffer(), video::EVA_POSITION), 21);
    };
    t->setRotationPivot(vector3df(0, 0, 0));
    EXPECT_NEAR(6.0f, vertex21().X, 1e-4f) << "nothing moves yet";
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
    for (const SCase& c : {SCase{34, 1}, SCase{33.9f, 0}, SCase{200, 3}, SCase{68, 2}, SCase{16, 0}}) {
        SCOPED_TRACE(c.Distance);
        placeCamera(camera, vector3df(8, c.Distance, 8), vector3df(8, 0, 9));
        t->setPosition(vector3df(0, 0, 0)); // forces the recomputation
        t->onRegisterSceneNode();
        std::vector<s32> lods;
        ASSERT_EQ(64, t->getCurrentLODOfPatches(lods));
        EXPECT_EQ(c.Lod, lods[0]);
    }

    // Scale enters through x and z only.
    t->setScale(vector3df(2, 9, 0.5f));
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
    EXPECT_FALSE(recomputed(vector3df(8, 19.8f, 17.9f), vector3df(8 + turn10 * 1.001f, 19.8f, 17.9f + 92)));
    EXPECT_TRUE(recomputed(vector3df(8, 19.81f + 0.1f, 17.9f), vector3df(8 + turn10 * 1.001f, 20, 17.9f + 92)));
    // A transform change forces it with a still camera.
    t->setLODOfPatch(1, 1, 3);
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
    EXPECT_EQ((std::vector<s32>{-1, 0, -1, 0}), lods);
    EXPECT_EQ(2 * 16 * 16 * 6, t->getIndexCount());
    t->setPosition(vector3df(0, 0, -500));
    t->onRegisterSceneNode();
    EXPECT_EQ(0, t->getIndexCount());
}

TEST(TerrainLOD, SeamsFollowTheCoarserNeighbour)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    t->setCurrentLODOfPatches(std::vector<s32>{0, 2, 0, 0});
    std::vector<u32> indices;
    ASSERT_EQ(16 * 16 * 6, t->getIndicesForPatch(indices, 0, 0, -1));
    // Patch (0, 0)'s column 16 is shared with patch (0, 1) at level 2: every row used there is
    // a multiple of 4.
    for (s32 k = 0; k < 16 * 16 * 6; ++k) {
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
    t->setLODOfPatch(0, 0, 1);

    ASSERT_TRUE(s.load(t, flatTGA(33)));
    // The refused override still stops the automatic thresholds, yet a load gives a terrain
    // without any its first list.
    EXPECT_EQ(4u, t->getTerrainData().LODDistanceThreshold.size());
    t->setCurrentLODOfPatches(std::vector<s32>{2, -1, 3, 0});
    EXPECT_EQ(8 * 8 * 6, t->getIndicesForPatch(indices, 1, 1, 1));
    EXPECT_EQ(size_t(17 * 17 * 6), indices.size());
    std::vector<s32> lods;
    t->getCurrentLODOfPatches(lods);
    EXPECT_EQ((std::vector<s32>{2, -1, 3, 0}), lods);
    EXPECT_EQ(-2, t->getIndicesForPatch(indices, 0, 1, -1));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 2, 0, 0));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, 0, 4));
    EXPECT_EQ(-1, t->getIndicesForPatch(indices, 0, -1, 0));
    // Out-of-range patch arguments change nothing.
    t->setLODOfPatch(2, 0, 1);
    t->setLODOfPatch(0, 0, 9);
    t->setCurrentLODOfPatches(std::vector<s32>{1});
    t->getCurrentLODOfPatches(lods);
    EXPECT_EQ((std::vector<s32>{2, -1, 3, 0}), lods);
    EXPECT_TRUE(t->getBoundingBox(5, 0).isEmpty());
    EXPECT_EQ(vector3df(16, 0, 16), t->getBoundingBox(1, 1).MinEdge);
}

TEST(TerrainLOD, OverriddenDistancesStayThroughLoadsAndTransforms)
{
    STerrainScene s;
    CTerrainSceneNode* t = s.add(FullMask, 4, ETPS_17);
    ASSERT_TRUE(s.load(t, flatTGA(33)));
    EXPECT_TRUE(t->overrideLODDistance(1, 10));
    EXPECT_FALSE(t->overrideLODDistance(4, 10));
    t->setScale(vector3df(3, 1, 3));
    ASSERT_TRUE(s.load(t, flatTGA(65)));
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
    for (s32 level = 1; level < 4; ++level)
        ASSERT_TRUE(t->overrideLODDistance(level, 1000)); // every patch at level 0

    // Without a material the terrain registers but draws nothing.
    s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(s.Driver->Draws.empty());

    t->setMaterial(s.Materials.solid("ground"));
    s.Driver->Draws.clear();
    s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(1u, s.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = s.Driver->Draws[0];
    EXPECT_TRUE(d.WorldIdentity);
    EXPECT_EQ(u32(t->getIndexCount()), d.Primitives.IndexCount);
    EXPECT_EQ(4u * 16 * 16 * 6, d.Primitives.IndexCount);
    EXPECT_STREQ("ground", d.Material->getName().c_str());
    EXPECT_EQ((std::vector<std::string>{"ground"}), test::drawsOf(s.Log));
    // Indices refer to render vertices already in world space.
    ASSERT_FALSE(d.Indices.empty());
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
    EXPECT_EQ(u32(1u << video::EVA_POSITION | 1u << (video::EVA_TEXCOORD0 + 1)),
              t->getRenderBuffer()->VertexStreams->getAttributeMask());

    struct SCase
    {
        const char* Heightmap;
        f32 Scale1;
        s32 Size;
        f32 Stored1;
    };
    const SCase cases[] = {
        {"../terrain_test_heightmap.tga", 2, 0, 2},    // leaves the folder: not opened
        {"/tmp/terrain_test_heightmap.tga", 2, 0, 2},  // absolute: not opened
        {"missing.tga", 0, 0, 1},                      // scale 0 reads as 1
        {name, 3, 17, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Heightmap);
        intrusive_ptr<io::CAttributes> in(new io::CAttributes(), false);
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
    ASSERT_TRUE(second->loadScene(back.get(), nullptr));
    std::vector<ISceneNode*> terrains;
    second->getSceneNodesFromType(ESNT_TERRAIN, terrains, nullptr);
    ASSERT_EQ(3u, terrains.size());
    for (ISceneNode* n : terrains) {
        EXPECT_EQ(17, static_cast<CTerrainSceneNode*>(n)->getTerrainData().Size);
        EXPECT_STREQ(name, static_cast<CTerrainSceneNode*>(n)->getHeightMapFileName());
    }
    EXPECT_EQ(vector3df(1, 2, 3), terrains[0]->getPosition());
    std::remove(name);
}
