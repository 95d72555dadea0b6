/*
 * Checks two scene node animators by stepping them with chosen times and comparing the node, or
 * its material, with values worked out by hand. The collision tests that take steps freeze the
 * clock, build an animator over a floor or wall of triangles and then call animateNode with later
 * times. Order matters there, because the animator remembers its node, its last step and how long
 * it has been falling. The texture tests share a fixture with three textures and a node with one
 * material, and read the shown texture back from that material after a step.
 */
#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/PlainTexture.h"
#include "tests/support/TriangleListSelector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;
using test::CTestNode;
using test::CTriangleListSelector;

namespace {

// Compares the axes one by one, so a failure names the axis that is off.
void expectNearResponse(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// A floor at height y facing up.
intrusive_ptr<CTriangleListSelector> floorAt(f32 y)
{
    // The false adopts the reference made by new instead of adding one, so the count starts at 1.
    // The checks of the reference count rely on this.
    intrusive_ptr<CTriangleListSelector> s(new CTriangleListSelector(), false);
    s->addQuad({-1000, y, -1000}, {1000, y, -1000}, {1000, y, 1000}, {-1000, y, 1000});
    return s;
}

} // namespace

// Follows one body from rest through a growing fall to the landing. The steps build on the state
// left by the ones before, so the calls can't be reordered.
TEST(CollisionResponseAnimator, GravityGrowsWithFallTimeAndLandingStopsIt)
{
    test::SFrozenTime time(1000);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> world = floorAt(-100);
    CTestNode* node = f.add("body", nullptr, vector3df(0, 5, 0));
    intrusive_ptr<CSceneNodeAnimatorCollisionResponse> a(
        new CSceneNodeAnimatorCollisionResponse(f.Manager.get(), world.get(), node, {1, 1, 1},
                                                {0, -10, 0}, {0, 0, 0}, 0.0005f),
        false);
    // One reference is the test's and one the animator's; setWorld(nullptr) below gives the second
    // one back.
    EXPECT_EQ(2, world->getReferenceCount());
    EXPECT_EQ(ESNAT_COLLISION_RESPONSE, a->getType());
    // The constructor divides the gravity it is given by 1000: -10 becomes -0.01 per millisecond.
    expectNearResponse({0, -0.01f, 0}, a->getGravity(), 1e-7f);

    // Not moving and not falling: one millisecond's pull. The step finds nothing below: falling.
    a->animateNode(node, 1030);
    // 5 - 0.01 = 4.99: the pull is applied once, although the step is 30 ms long.
    expectNearResponse({0, 4.99f, 0}, node->getPosition(), 1e-4f);
    EXPECT_TRUE(a->isFalling());
    // Falling: the pull is gravity x step time x fall time: 30 x 30 = 900, then 30 x 60.
    a->animateNode(node, 1060);
    // 900 x 0.01 = 9. The fall began with the step at 1030, so at 1060 it has lasted 30 ms.
    expectNearResponse({0, 4.99f - 9.0f, 0}, node->getPosition(), 1e-3f);
    a->animateNode(node, 1090);
    // 1800 x 0.01 = 18, because the fall time has grown to 60 ms while the step is still 30 ms.
    // The body is now at -22.01, well above the floor at -100.
    expectNearResponse({0, 4.99f - 9.0f - 18.0f, 0}, node->getPosition(), 1e-3f);
    // dt 30 after 300 ms of falling: factor 9000, a pull of 90 that lands on the floor.
    node->setPosition(vector3df(0, -10, 0));
    a->animateNode(node, 1360);
    EXPECT_FALSE(a->isFalling());
    // The centre comes to rest one radius above the floor: -100 + 1 = -99. The tolerance leaves
    // room for a small gap between body and floor.
    EXPECT_NEAR(-99.0f, node->getPosition().Y, 2e-3f);
    // After landing the next fall starts its clock again.
    a->setWorld(nullptr);
    EXPECT_EQ(1, world->getReferenceCount());
    node->setPosition(vector3df(0, 50, 0));
    a->animateNode(node, 1400);
    EXPECT_EQ(vector3df(0, 50, 0), node->getPosition()) << "no world: nothing at all";
}

// What the setters change: a body of radius 1 at 3.0005 over a floor at 0 falls; a larger
// radius, an ellipsoid moved down by its translation or a floor moved up holds it where it is,
// and a stronger pull (per millisecond) takes it further in the first step.
TEST(CollisionResponseAnimator, SettersChangeWhatHoldsTheBodyAndHowItFalls)
{
    // One setter call and what the first step after it must give. The selector passed to set is
    // the higher floor, which just the world case uses.
    struct SCase
    {
        const char* what;
        std::function<void(CSceneNodeAnimatorCollisionResponse&, ITriangleSelector*)> set;
        bool falling;
        f32 y;
    };
    // Made once and held outside the loop, so the raw pointer handed to the cases stays valid for
    // each animator.
    intrusive_ptr<CTriangleListSelector> higher = floorAt(2);
    const SCase cases[] = {
        {"as built", [](CSceneNodeAnimatorCollisionResponse&, ITriangleSelector*) {}, true,
         2.9905f},
        {"radius", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             // With a Y radius of 3 the body reaches down to 3.0005 - 3 = 0.0005, just above the
             // floor at 0.
             a.setEllipsoidRadius({1, 3, 1});
         }, false, 3.0005f},
        {"translation", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             // The translation is subtracted from the node's position: the ellipsoid's centre is
             // at 3.0005 - 2 = 1.0005 and its lowest point at 0.0005.
             a.setEllipsoidTranslation({0, 2, 0});
         }, false, 3.0005f},
        {"world", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector* w) {
             // The lowest point, 3.0005 - 1 = 2.0005, is 0.0005 above the floor at 2.
             a.setWorld(w);
         }, false, 3.0005f},
        {"gravity", [](CSceneNodeAnimatorCollisionResponse& a, ITriangleSelector*) {
             // The setter takes the value per millisecond as it is, unlike the constructor: 3.0005
             // - 0.05 = 2.9505, against 3.0005 - 0.01 = 2.9905 as built.
             a.setGravity({0, -0.05f, 0});
         }, true, 2.9505f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::SFrozenTime time(1000);
        test::SSceneFixture f;
        intrusive_ptr<CTriangleListSelector> world = floorAt(0);
        CTestNode* node = f.add("body", nullptr, vector3df(0, 3.0005f, 0));
        CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), world.get(), node, {1, 1, 1},
                                              {0, -10, 0}, {0, 0, 0}, 0.0005f);
        // The setter runs before the first step, while the animator is still in its initial state
        // of not falling.
        c.set(a, higher.get());
        a.animateNode(node, 1030);
        EXPECT_EQ(c.falling, a.isFalling());
        // The tolerance is smaller than the weakest pull of 0.01, so a body that fell can't pass
        // for one that was held.
        EXPECT_NEAR(c.y, node->getPosition().Y, 2e-3f);
    }
}

// An animator stepped on another node than its current one switches to that node and moves nothing
// in that call. Real steps begin with the next call for the same node.
TEST(CollisionResponseAnimator, FirstStepOnANodeOnlyBindsIt)
{
    test::SFrozenTime time(500);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> world = floorAt(0);
    CTestNode* a1 = f.add("a", nullptr, vector3df(0, 1.0005f, 0));
    CTestNode* b1 = f.add("b", nullptr, vector3df(0, 30, 0));
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), world.get(), a1, {1, 1, 1},
                                          {0, -10, 0}, {0, 0, 0}, 0.0005f);
    EXPECT_EQ(a1, a.getNode());
    // b1 is at 30, far above the floor, so a real step would pull it down and the exact comparison
    // below would fail.
    a.animateNode(b1, 600);
    EXPECT_EQ(b1, a.getNode());
    EXPECT_EQ(vector3df(0, 30, 0), b1->getPosition());
    // A clone starts on the same node.
    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    auto& c = static_cast<CSceneNodeAnimatorCollisionResponse&>(*clone);
    EXPECT_EQ(b1, c.getNode());
    expectNearResponse(a.getGravity(), c.getGravity(), 1e-7f);
    // Walking into nothing on a floor: the node stays on it and moves along.
    a.animateNode(a1, 600);
    a1->setPosition(vector3df(5, 1.0005f, 0));
    a.animateNode(a1, 620);
    // The height is the radius of 1 plus a gap of 0.0005, so the floor stops the pull and the move
    // to X = 5 is kept.
    expectNearResponse({5, 1.0005f, 0}, a1->getPosition(), 2e-3f);
    EXPECT_FALSE(a.isFalling());
}

// A camera pushed back by a wall takes its target along, so that it keeps looking the same way.
// Gravity is zero here, which leaves the wall as the one cause of a correction.
TEST(CollisionResponseAnimator, CameraTargetFollowsTheCorrection)
{
    test::SFrozenTime time(0);
    test::SSceneFixture f;
    intrusive_ptr<CTriangleListSelector> wall(new CTriangleListSelector(), false);
    wall->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    CCameraSceneNode* cam = new CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 100}, false);
    f.Manager->getRootSceneNode()->addChild(cam);
    // The root now holds the camera, so the creation reference can go.
    cam->drop();
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), wall.get(), cam, {1, 1, 1}, {0, 0, 0},
                                          {0, 0, 0}, 0.0005f);
    // The animator was built with the camera at Z = 0, so this jump to 10 is the movement that the
    // next step has to check against the wall at 5.
    cam->setPosition(vector3df(0, 0, 10));
    cam->setTarget(vector3df(0, 0, 110));
    a.animateNode(cam, 10);
    // 5 - 1 = 4: the camera stops one radius before the wall.
    EXPECT_NEAR(4.0f, cam->getPosition().Z, 2e-3f);
    // The correction is 4 - 10 = -6, so the target goes from 110 to 104 and stays 100 ahead of the
    // camera.
    expectNearResponse(cam->getPosition() + vector3df(0, 0, 100), cam->getTarget(), 2e-3f);
    a.setAnimateCameraTarget(false);
    cam->setPosition(vector3df(0, 0, 10));
    cam->setTarget(vector3df(0, 0, 110));
    a.animateNode(cam, 20);
    EXPECT_EQ(vector3df(0, 0, 110), cam->getTarget());
}

// Writes the settings of one animator and reads them into another built with different values, so
// a match can't come from the constructor. World and node may be null because no step is taken.
TEST(CollisionResponseAnimator, AttributesRoundTrip)
{
    test::SSceneFixture f;
    CSceneNodeAnimatorCollisionResponse a(f.Manager.get(), nullptr, nullptr, {1, 2, 3},
                                          {0, -100, 0}, {0, 0.5f, 0}, 0.0005f);
    a.setAnimateCameraTarget(false);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(nullptr), false);
    a.serializeAttributes(attributes.get(), nullptr);
    ASSERT_EQ(4u, attributes->getAttributeCount());
    EXPECT_STREQ("Radius", attributes->getAttributeName(0));
    EXPECT_STREQ("AnimateCameraTarget", attributes->getAttributeName(3));
    CSceneNodeAnimatorCollisionResponse b(f.Manager.get(), nullptr, nullptr, {9, 9, 9}, {0, 0, 0},
                                          {0, 0, 0}, 0.0005f);
    b.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(vector3df(1, 2, 3), b.getEllipsoidRadius());
    // The writer holds -100 / 1000 = -0.1. If reading divided by 1000 once more, the result would
    // be -0.0001 and fail here.
    expectNearResponse({0, -0.1f, 0}, b.getGravity(), 1e-7f);
    EXPECT_EQ(vector3df(0, 0.5f, 0), b.getEllipsoidTranslation());
    EXPECT_FALSE(b.getAnimateCameraTarget());
    // The sliding speed is not an attribute: it stays as built or as set.
    EXPECT_EQ(0.0005f, b.getSlidingSpeed());
    b.setSlidingSpeed(0.25f);
    EXPECT_EQ(0.25f, b.getSlidingSpeed());
}

namespace {

// A node whose first material has one texture parameter.
class CMaterialNode : public CTestNode
{
public:
    // Index 0 gives whatever Material holds, which may be null; other indexes give null.
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int i) const override
    {
        return i == 0 ? Material : nullptr;
    }
    u32 getMaterialCount() const override { return Material ? 1 : 0; }
    intrusive_ptr<video::CMaterial> Material;
};

// Sets up a driver, three textures and a node whose material has a single texture slot. Members
// are destroyed in reverse order, so the driver, declared first, goes after the node's material
// and the textures.
struct STextureFixture
{
    STextureFixture()
        : Driver(new test::CRecordingDriver(), false),
          Textures{test::MakePlainTexture("t0", 4, 4), test::MakePlainTexture("t1", 4, 4),
                   test::MakePlainTexture("t2", 4, 4)}
    {
        video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        intrusive_ptr<video::IShader> shader =
            test::addShader(Driver.get(), "texture animator test",
                            {{"tex", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1, 0}});
        video::detail::renderpass::SRenderState state;
        video::detail::material::SRenderState materialState;
        // The begin and end calls nest: renderer, then technique, then pass. The id needed to look
        // up the finished renderer comes from endMaterialRenderer, so the material can't be
        // allocated earlier.
        m.beginMaterialRenderer("texture animator test", true);
        m.beginTechnique("main", true);
        m.addRenderPass(intrusive_ptr<const video::IShader>(shader), state, materialState);
        m.endTechnique(true, 0);
        const u16 id = m.endMaterialRenderer();
        Node.Material = video::CMaterial::allocate(m.get(id), "textured", 0);
        // Asks for the first parameter of texture type. FramesOverTime makes sure that the answer
        // isn't 0xFFFF before it uses it.
        Parameter = m.get(id)->getParameterID(video::ESPT_TEXTURE, 0);
    }
    // Reads back the texture in the slot. The local reference ends with the call, so the returned
    // pointer is good just as long as the material or the fixture holds the texture.
    video::ITexture* shown() const
    {
        intrusive_ptr<video::ITexture> t;
        Node.Material->getParameter(Parameter, 0, t);
        return t.get();
    }

    intrusive_ptr<test::CRecordingDriver> Driver;
    std::vector<intrusive_ptr<video::ITexture>> Textures;
    CMaterialNode Node;
    u16 Parameter = 0xFFFF;
};

} // namespace

// The frame is (time - 1000) / 250 in whole numbers; looping wraps it modulo 3, otherwise it stops
// at the last texture. At 1750, 750 / 250 = 3 gives index 0 with looping and 2 without. At 99999,
// 98999 / 250 = 395, and 395 modulo 3 is 2.
TEST(TextureAnimator, FramesOverTime)
{
    STextureFixture f;
    ASSERT_NE(0xFFFF, f.Parameter);
    struct Row
    {
        u32 time;
        int loop;    // texture index with loop
        int once;    // without
    } rows[] = {
        {1000, 0, 0}, {1249, 0, 0}, {1250, 1, 1}, {1500, 2, 2},
        {1749, 2, 2}, {1750, 0, 2}, {2000, 1, 2}, {99999, 2, 2}, // 395 frames in
    };
    CSceneNodeAnimatorTexture loop(f.Textures, 250, true, 1000);
    CSceneNodeAnimatorTexture once(f.Textures, 250, false, 1000);
    EXPECT_EQ(ESNAT_TEXTURE, loop.getType());
    // 1000 + 3 x 250 = 1750, when the last texture has had its full time.
    EXPECT_EQ(1750u, once.getEndTime());
    // The reference subtracted here is the fixture's own.
    EXPECT_EQ(2, f.Textures[0]->getReferenceCount() - 1) << "each animator holds each texture";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.time);
        // Both animators write to the same slot, so each result is read before the other one
        // overwrites it.
        loop.animateNode(&f.Node, r.time);
        EXPECT_EQ(f.Textures[size_t(r.loop)].get(), f.shown());
        once.animateNode(&f.Node, r.time);
        EXPECT_EQ(f.Textures[size_t(r.once)].get(), f.shown());
    }
}

TEST(TextureAnimator, EdgeCasesLeaveTheMaterialAlone)
{
    STextureFixture f;
    // Texture 2 goes in first, so that an untouched slot can be told from one that was set to
    // texture 0.
    f.Node.Material->setParameter(f.Parameter, 0, f.Textures[2]);
    CSceneNodeAnimatorTexture empty({}, 250, true, 0);
    empty.animateNode(&f.Node, 100);
    EXPECT_EQ(f.Textures[2].get(), f.shown());
    // A time per frame of 0 (as a scene file may give) shows the first texture.
    CSceneNodeAnimatorTexture still(f.Textures, 0, true, 0);
    // The elapsed time can't be divided by 0, so the first texture is expected although 12345 ms
    // have passed.
    still.animateNode(&f.Node, 12345);
    EXPECT_EQ(f.Textures[0].get(), f.shown());
    // A node without material, and a material without texture parameter.
    CTestNode bare;
    // This call and the one for the untextured material have no result to compare: they pass if
    // they return normally.
    still.animateNode(&bare, 0);
    test::SMaterials plain(f.Driver.get());
    CMaterialNode untextured;
    untextured.Material = plain.solid();
    still.animateNode(&untextured, 0);
}

TEST(TextureAnimator, AttributesAndClone)
{
    STextureFixture f;
    CSceneNodeAnimatorTexture a(f.Textures, 250, false, 1000);
    intrusive_ptr<io::CAttributes> out(new io::CAttributes(f.Driver.get()), false);
    a.serializeAttributes(out.get(), nullptr);
    // Two settings and one entry for each texture: 2 + 3 = 5.
    ASSERT_EQ(5u, out->getAttributeCount());
    EXPECT_STREQ("TimePerFrame", out->getAttributeName(0));
    EXPECT_STREQ("Loop", out->getAttributeName(1));
    // The name ends in the character with code 1, not in the digit '1'. Numbers start at 1, so the
    // third texture has code 3.
    EXPECT_EQ(std::string("Texture") + char(1), out->getAttributeName(2));
    EXPECT_EQ(std::string("Texture") + char(3), out->getAttributeName(4));
    // Editors get one empty entry more.
    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    intrusive_ptr<io::CAttributes> edited(new io::CAttributes(f.Driver.get()), false);
    a.serializeAttributes(edited.get(), &editor);
    EXPECT_EQ(6u, edited->getAttributeCount());

    // Reading replaces the list and stops at the first gap; the end time follows the count.
    intrusive_ptr<io::CAttributes> in(new io::CAttributes(f.Driver.get()), false);
    in->addInt("TimePerFrame", 100, false);
    in->addBool("Loop", true, false);
    in->addTexture((std::string("Texture") + char(1)).c_str(), f.Textures[2], false);
    in->addTexture((std::string("Texture") + char(2)).c_str(), f.Textures[1], false);
    // Number 3 is absent, so entry 4 lies behind the gap and is not read.
    in->addTexture((std::string("Texture") + char(4)).c_str(), f.Textures[0], false);
    a.deserializeAttributes(in.get(), nullptr);
    ASSERT_EQ(2u, a.getTextures().size());
    // The old list began with texture 0, so finding texture 2 here shows that the list was
    // replaced and not extended.
    EXPECT_EQ(f.Textures[2], a.getTextures()[0]);
    EXPECT_TRUE(a.getLoop());
    EXPECT_EQ(1000u + 200u, a.getEndTime());

    intrusive_ptr<ISceneNodeAnimator> clone(a.createClone(), false);
    auto& c = static_cast<CSceneNodeAnimatorTexture&>(*clone);
    EXPECT_EQ(a.getTextures(), c.getTextures());
    EXPECT_EQ(100u, c.getTimePerFrame());
    // The time per frame came from reading and the start time from the constructor, so the clone
    // carries the current state of both kinds.
    EXPECT_EQ(1000u, c.getStartTime());
}
