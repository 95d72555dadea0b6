/*
 * Checks the debug box and plane nodes and the custom light against fixed numbers: index counts,
 * bounds, materials, world triangles and light radius. The ShapeNodes fixture builds nodes under
 * the scene's root, and a test then changes faces or colours and reads the lists back or counts
 * the draws of a pass. Whether a shape is drawn hangs on static CLevel flags shared by the whole
 * process, so a test that counts draws sets them first and the fixture clears them afterwards.
 */
#include "game/level/CLevel.h"
#include "game/render/CBoxSceneNode.h"
#include "game/render/CPlaneSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

// Copies count indices out of the raw buffer without a bounds check, so count must come from the
// same list as the buffer.
std::vector<u16> indices(const intrusive_ptr<video::IBuffer>& b, s32 count)
{
    const u16* p = static_cast<const u16*>(b->getData());
    return std::vector<u16>(p, p + count);
}

struct ShapeNodes : ::testing::Test
{
    // The flags are static and outlive the fixture. Clearing them here also covers a test that
    // ends early on a failed ASSERT.
    ~ShapeNodes() override
    {
        CLevel::s_bDebugCol = CLevel::s_bDebugColLevel = CLevel::s_bDebugTrigger = false;
    }
    CBoxSceneNode* box(bool trigger = false)
    {
        CBoxSceneNode* node = new CBoxSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(node);
        // The root holds the node from here on, so the creation reference is given up and the
        // returned pointer is only borrowed.
        node->drop();
        node->Init(trigger);
        return node;
    }
    CPlaneSceneNode* plane()
    {
        CPlaneSceneNode* node = new CPlaneSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->Init();
        return node;
    }
    // Counts draws, not registrations: a node that registers with no indices still yields 0.
    // Culling is off so that the camera's place cannot change the count.
    size_t registered(scene::ISceneNode* node)
    {
        Scene.Driver->Draws.clear();
        Scene.Manager->setCullingEnabled(false);
        Scene.Manager->drawAll(node);
        return Scene.Driver->Draws.size();
    }
    test::SGameScene Scene;
};

TEST_F(ShapeNodes, DefaultBoxDrawsSixOpaqueFaces)
{
    CBoxSceneNode* b = box();
    EXPECT_EQ(gamenode::BOX_SHAPE, u32(b->getType()));
    EXPECT_EQ(36, b->getIndexCount(true));
    EXPECT_EQ(0, b->getIndexCount(false));
    EXPECT_EQ(core::aabbox3df(-25, -25, 0, 25, 25, 50), b->getBoundingBox());
    EXPECT_EQ(2u, b->getMaterialCount());
    EXPECT_NE(b->getMaterial(0), b->getMaterial(1));
    EXPECT_EQ(b->getMaterial(1), b->getMaterial(7));
}

struct SFaceCase
{
    // face2 lists the indices expected from position 12 on, where face 2 starts.
    int face, type;
    s32 opaque;
    std::vector<u16> face2;
};

// A default box has 6 faces of 6 indices, 36 in all. On face 2, type 0 removes its six (30), type
// 2 reverses the winding (still 36) and type 3 holds both windings (42). The unknown type 7 leaves
// the face empty, and an unknown face changes nothing.
TEST_F(ShapeNodes, FaceTypesSetTheTriangleLists)
{
    const SFaceCase cases[] = {
        {2, 0, 30, {}},
        {2, 3, 42, {8, 10, 9, 10, 8, 11, 8, 9, 10, 10, 11, 8}},
        {2, 2, 36, {8, 10, 9, 10, 8, 11}},
        {6, 1, 36, {8, 9, 10, 10, 11, 8}},  // no face 6
        {-1, 0, 36, {8, 9, 10, 10, 11, 8}}, // no face -1
        {2, 7, 30, {}},
    };
    for (const SFaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " type " << c.type);
        CBoxSceneNode* b = box();
        b->SetFaceType(c.face, c.type);
        EXPECT_EQ(c.opaque, b->getIndexCount(true));
        const std::vector<u16> all = indices(b->getIndexBuffer(true), b->getIndexCount(true));
        // Faces 0 and 1 come first with six indices each.
        EXPECT_EQ(c.face2, std::vector<u16>(all.begin() + 12, all.begin() + 12 + c.face2.size()));
    }
}

TEST_F(ShapeNodes, TranslucentColoursMoveFacesToTheBlendList)
{
    CBoxSceneNode* b = box();
    b->ChangeFaceColor(3, video::SColor(0, 0, 255, 128));
    // Face -1 must be ignored: were it taken for a face, the 30 and 6 below would shift.
    b->ChangeFaceColor(-1, video::SColor(0, 0, 0, 0));
    EXPECT_EQ(30, b->getIndexCount(true));
    EXPECT_EQ(6, b->getIndexCount(false));
    // Each face has four vertices of its own, so face 3 starts at vertex 12.
    EXPECT_EQ((std::vector<u16>{12, 13, 14, 14, 15, 12}), indices(b->getIndexBuffer(false), 6));
    CLevel::s_bDebugCol = true;
    EXPECT_EQ(2u, registered(b)) << "both lists registered and drawn";
}

TEST_F(ShapeNodes, DebugFlagsDecideRegistration)
{
    CBoxSceneNode* shape = box(false);
    CBoxSceneNode* trigger = box(true);
    CPlaneSceneNode* p = plane();
    // Either collision flag shows the plain box and the plane, while the trigger flag shows only
    // the trigger box.
    struct SFlags
    {
        bool col, level, trig;
        size_t shape, trigger, plane;
    } rows[] = {
        {false, false, false, 0, 0, 0},
        {true, false, false, 1, 0, 1},
        {false, true, false, 1, 0, 1},
        {false, false, true, 0, 1, 0},
    };
    for (const SFlags& r : rows) {
        CLevel::s_bDebugCol = r.col;
        CLevel::s_bDebugColLevel = r.level;
        CLevel::s_bDebugTrigger = r.trig;
        EXPECT_EQ(r.shape, registered(shape));
        EXPECT_EQ(r.trigger, registered(trigger));
        EXPECT_EQ(r.plane, registered(p));
    }
}

TEST_F(ShapeNodes, PlaneFaceTypesAndMaterialByAlpha)
{
    CPlaneSceneNode* p = plane();
    EXPECT_EQ(gamenode::PLANE_SHAPE, u32(p->getType()));
    EXPECT_EQ(6, p->getIndexCount()) << "front only after construction";
    EXPECT_EQ(core::aabbox3df(-25, -25, -0.5f, 25, 25, 0.5f), p->getBoundingBox());
    // The type numbers differ from a box face's: here 2 gives both sides and 3 gives none.
    p->SetFaceType(2);
    EXPECT_EQ(12, p->getIndexCount());
    p->SetFaceType(3);
    EXPECT_EQ(0, p->getIndexCount());
    CLevel::s_bDebugCol = true;
    EXPECT_EQ(0u, registered(p)) << "registered, but nothing to draw";
    const intrusive_ptr<video::CMaterial> opaque = p->getMaterial(0);
    p->ChangeColor(video::SColor(0, 0, 255, 200));
    EXPECT_NE(opaque, p->getMaterial(0));
    EXPECT_EQ(p->getMaterial(0), p->getMaterial(5));
}

TEST_F(ShapeNodes, TrianglesInWorldSpaceWithReversedCorners)
{
    CBoxSceneNode* b = box();
    b->setPosition(core::vector3df(100, 0, 0));
    // Triangles come out in world space, so the new position has to reach the absolute transform
    // first.
    b->updateAbsolutePosition(false);
    std::vector<core::triangle3d<f32>> out(1);
    b->CollectTriangles(out);
    ASSERT_EQ(13u, out.size()) << "appended after what was there";
    // The local corner (25, 25, 50) moved by 100 along x.
    EXPECT_EQ(core::vector3df(125, 25, 50), out[1].pointA);
    EXPECT_EQ(core::vector3df(125, -25, 50), out[1].pointB);
    EXPECT_EQ(core::vector3df(75, -25, 50), out[1].pointC);

    CPlaneSceneNode* p = plane();
    p->SetFaceType(2);
    std::vector<core::triangle3d<f32>> plane;
    p->CollectTriangles(plane);
    EXPECT_EQ(4u, plane.size());
}

} // namespace

#include "engine/video/CLight.h"
#include "game/render/CCustomLightSceneNode.h"

namespace {

TEST(CustomLight, RangeSetsAttenuationAndRadius)
{
    intrusive_ptr<CCustomLightSceneNode> light(
        new CCustomLightSceneNode(-1, video::SColorf(1, 0.5f, 0.25f, 1)), false);
    light->SetRange(1, 50);
    EXPECT_EQ(core::vector3df(1, 50, 0), light->getLight()->Attenuation);
    EXPECT_EQ(10.0f, light->getLight()->Radius);
    EXPECT_EQ(scene::EAC_BOX, light->getAutomaticCulling()) << "a ranged point light is culled by its box";
    // A negative second value gives a radius of zero, not a negative one.
    light->SetRange(1, -4);
    EXPECT_EQ(0.0f, light->getLight()->Radius);
}

} // namespace
