/*
 * Checks the mesh that the cylinder node builds, through its vertex and index counts, its index
 * data and its collected triangles. The fixture puts one initialised node into a scene; the tests
 * change sector count, enabled sectors, closing walls and colours, then read two index lists, one
 * opaque and one translucent. A sector takes 12 indices: one triangle in each disc and two on the
 * side. A closing wall takes 6 more.
 */
#include "game/level/CLevel.h"
#include "game/render/CCylinderSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

struct Cylinder : ::testing::Test
{
    Cylinder()
    {
        Node = new CCylinderSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(Node);
        Node->drop();
        Node->Init();
    }
    // Copies only the indices in use, not the whole capacity, so a later rebuild of the buffer
    // leaves the returned list alone.
    std::vector<u16> list(bool opaque) const
    {
        const u16* p = static_cast<const u16*>(Node->getIndexBuffer(opaque)->getData());
        return std::vector<u16>(p, p + Node->getIndexCount(opaque));
    }
    test::SGameScene Scene;
    CCylinderSceneNode* Node = nullptr;
};

TEST_F(Cylinder, DefaultCylinder)
{
    EXPECT_EQ(gamenode::CYLINDER_SHAPE, u32(Node->getType()));
    EXPECT_EQ(50, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCount(true));
    EXPECT_EQ(0, Node->getIndexCount(false));
    // Each list has room for 24 indices per sector, 8 * 24 = 192, twice what the full cylinder
    // uses.
    EXPECT_EQ(192, Node->getIndexCapacity(true));
    EXPECT_EQ(192, Node->getIndexCapacity(false));
    EXPECT_EQ(core::aabbox3df(-50, -50, 0, 50, 50, 100), Node->getBoundingBox());
    const std::vector<u16> l = list(true);
    // Indices 21 to 23 are the eighth and last triangle of the top fan: centre 0, last ring vertex
    // 8, first ring vertex 1.
    EXPECT_EQ((std::vector<u16>{0, 8, 1}), std::vector<u16>(l.begin() + 21, l.begin() + 24))
        << "the top fan wraps to the first ring vertex";
}

TEST_F(Cylinder, InitAgainBuildsTheDefaultCylinderInNewBuffers)
{
    Node->ChangeNoSectors(4);
    Node->SetNoSectorsEnabled(2);
    Node->Init();
    EXPECT_EQ(50, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCount(true));
    EXPECT_EQ(192, Node->getIndexCapacity(true));
    EXPECT_EQ(192, Node->getIndexCapacity(false));
    // The size is in bytes, two for each 16-bit index.
    EXPECT_EQ(size_t(192 * 2), size_t(Node->getIndexBuffer(true)->getSize()));
    const std::vector<u16> l = list(true);
    EXPECT_EQ((std::vector<u16>{0, 8, 1}), std::vector<u16>(l.begin() + 21, l.begin() + 24));
    std::vector<core::triangle3d<f32>> out;
    Node->CollectTriangles(out);
    // 96 indices / 3 = 32 triangles.
    EXPECT_EQ(32u, out.size());
}

struct SCountCase
{
    const char* name;
    int enabled;
    bool closed;
    s32 opaque;
};

TEST_F(Cylinder, EnabledSectorsAndClosingWalls)
{
    // Six sectors give 6 * 12 = 72, and the two walls at the ends of the gap add 2 * 6 = 12. With
    // all eight or none enabled there is no gap to close. 20 is taken as 8 and -3 as 0.
    const SCountCase cases[] = {
        {"six sectors", 6, false, 72},
        {"six sectors closed", 6, true, 84},
        {"all sectors closed: no walls", 8, true, 96},
        {"no sector closed: no walls", 0, true, 0},
        {"above N clamps", 20, false, 96},
        {"negative clamps to none", -3, false, 0},
    };
    for (const SCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node->EnableClosed(c.closed);
        Node->SetNoSectorsEnabled(c.enabled);
        EXPECT_EQ(c.opaque, Node->getIndexCount(true));
        EXPECT_LE(Node->getIndexCount(true), Node->getIndexCapacity(true));
    }
}

TEST_F(Cylinder, SectorCountsOutsideTheRangeAreIgnored)
{
    Node->ChangeNoSectors(4);
    // The enabled count comes down from 8 along with the sector count.
    EXPECT_EQ(4, Node->getEnabledSectors());
    EXPECT_EQ(26, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCapacity(true));
    // 10923 is one above the maximum: 6 * 10923 + 2 = 65540 vertices would no longer fit 16-bit
    // indices.
    for (int n : {0, -5, 10923, 1 << 30}) {
        Node->ChangeNoSectors(n);
        EXPECT_EQ(4, Node->getSectors()) << n;
    }
    Node->ChangeNoSectors(CCylinderSceneNode::MaxSectors);
    Node->SetNoSectorsEnabled(CCylinderSceneNode::MaxSectors);
    EXPECT_EQ(6 * 10922 + 2, Node->getVertexCount());
    const std::vector<u16> l = list(true);
    EXPECT_EQ(65533, *std::max_element(l.begin(), l.end())) << "every index fits 16 bits";
}

TEST_F(Cylinder, TranslucentEvenSectorsAndWalls)
{
    // Alpha 100 makes the sides of the four even sectors translucent: 4 * 6 = 24 indices change
    // lists. The discs, 48, and the odd sides, 24, stay opaque.
    Node->ChangeEvenFacesColor(video::SColor(255, 0, 255, 100));
    EXPECT_EQ(24, Node->getIndexCount(false));
    EXPECT_EQ(72, Node->getIndexCount(true));
    CLevel::s_bDebugCol = true;
    Scene.Manager->setCullingEnabled(false);
    Scene.Manager->drawAll(Node);
    // The flag is static, so it is put back for the tests that follow.
    CLevel::s_bDebugCol = false;
    EXPECT_EQ(2u, Scene.Driver->Draws.size());

    // Closed at six sectors: the wall at sector 5's end takes the odd colour (opaque), the wall
    // at angle 0 the even colour (translucent).
    Node->EnableClosed(true);
    Node->SetNoSectorsEnabled(6);
    EXPECT_EQ(18 + 18 + 18 + 6, Node->getIndexCount(true)) << "discs, odd sectors, first wall";
    EXPECT_EQ(18 + 6, Node->getIndexCount(false)) << "even sectors, second wall";
}

TEST_F(Cylinder, SectorsFaceTypeZeroKeepsOnlyTheDiscs)
{
    Node->EnableClosed(true);
    Node->SetNoSectorsEnabled(5);
    Node->SetSectorsFaceType(0);
    // Five sectors leave 5 * 3 indices in each disc; the sides and both walls are gone.
    EXPECT_EQ(15 + 15, Node->getIndexCount(true));
    std::vector<core::triangle3d<f32>> out;
    Node->CollectTriangles(out);
    EXPECT_EQ(10u, out.size());
}

} // namespace
