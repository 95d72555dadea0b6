/*
 * Builds small meshes in memory, puts them on an animated mesh scene node and checks the frame it
 * shows, the draws it makes, the life of its shadow child and what attributes and clones carry
 * over. The tests freeze the clock before they build a scene fixture, so the times they pass in
 * are the only ones that count. Frame checks feed times to onAnimate and read getFrameNr back;
 * drawing checks run the manager's update and then drawAll, and read the fixture's log or driver.
 * The nodes belong to the fixture's scene graph, so the raw node pointers are good only while the
 * fixture and their place in the graph last.
 */
#include "SceneTestSupport.h"

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::scene;
using test::SSceneFixture;
using test::Trace;
using test::drawsOf;

namespace {

// One triangle whose three positions sit at x = frame.
intrusive_ptr<CMeshBuffer> frameBuffer(video::IVideoDriver* driver, int frame)
{
    // Nine floats make three positions of 12 bytes, hence the 36 bytes given to the vertex buffer.
    // Only x changes from frame to frame.
    float* p = new float[9]{f32(frame), 0, 0, f32(frame), 1, 0, f32(frame), 0, 1};
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 36, p, true),
                          video::EVAM_POSITION);
    // The streams start out empty and hold positions alone; the count of 3 has to match the
    // positions above and the range given to the primitive stream.
    streams->setVertexCount(3);
    u16* indices = new u16[3]{0, 1, 2};
    // Three 16-bit indices take 6 bytes, in step with EIT_16BIT below.
    intrusive_ptr<video::IBuffer> index =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, indices, true);
    return adopt(new CMeshBuffer(
        streams, video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, 3, 0, 3, video::EIT_16BIT), 0));
}

// An animated mesh of `frames` frames; every frame has one buffer per letter of kinds ('s'
// solid, 'b' blending, '0' no material), the materials named after kind and buffer index.
intrusive_ptr<SAnimatedMesh> makeAnimated(SSceneFixture& f, int frames, const char* kinds = "s")
{
    intrusive_ptr<SAnimatedMesh> animated = adopt(new SAnimatedMesh());
    for (int frame = 0; frame < frames; ++frame) {
        intrusive_ptr<CMesh> mesh = adopt(new CMesh());
        int n = 0;
        for (const char* k = kinds; *k; ++k, ++n) {
            // The index counts buffers without a material too, so "0s" names its solid material
            // s1, not s0.
            const std::string name = std::string(1, *k) + std::to_string(n);
            mesh->addMeshBuffer(frameBuffer(f.Driver.get(), frame),
                                *k == 's' ? f.Materials.solid(name.c_str())
                                          : (*k == 'b' ? f.Materials.blend(name.c_str()) : nullptr),
                                nullptr);
        }
        // Boxes are worked out from the inside out: a frame's once its buffers are in, the
        // animated mesh's once its frames are in.
        mesh->recalculateBoundingBox();
        animated->addMesh(mesh);
    }
    animated->recalculateBoundingBox();
    return animated;
}

// Counts end-of-animation calls. It is reference counted, and the tests hold it by a pointer that
// takes over the reference from new, so getReferenceCount shows exactly who else keeps it.
class CCountingCallback : public IAnimationEndCallBack
{
public:
    void animationFinished(IAnimatedMeshSceneNode*) override { ++Calls; }
    int Calls = 0;
};

// A shadow child that counts its rebuilds and its destruction.
class CFakeShadow : public IShadowVolumeSceneNode
{
public:
    explicit CFakeShadow(int* destroyed, u32 type)
        : IShadowVolumeSceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                 core::vector3df(1, 1, 1)),
          Destroyed(destroyed), Type(type)
    {
    }
    // The count goes through a pointer because it is read after the shadow is gone; the integer
    // must outlive the shadow.
    ~CFakeShadow() override { ++*Destroyed; }
    void updateShadowVolumes() override { ++Updates; }
    void setShadowMesh(const intrusive_ptr<const IMesh>&) override {}
    bool load(io::IReadFile*) override { return false; }
    u32 save(const char*, bool, const core::CMatrix4<f32>&) override { return 0; }
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return Box; }

    int* Destroyed;
    // The type the node asked for, kept so a test can see how the bool given to
    // addShadowVolumeSceneNode was turned into it: true gives 0x20, false 0x10.
    u32 Type;
    int Updates = 0;
    // A member because getBoundingBox returns a reference; it is a single point at the origin.
    core::aabbox3df Box{core::vector3df(0, 0, 0)};
};

// Replaces only the step that creates the shadow. The base class still decides whether a shadow
// may be added, links it as a child and forgets it on removal, and that is the part under test.
class CShadowingNode : public CAnimatedMeshSceneNode
{
public:
    CShadowingNode(const intrusive_ptr<IAnimatedMesh>& mesh, int* destroyed)
        : CAnimatedMeshSceneNode(mesh, -1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                 core::vector3df(1, 1, 1)),
          Destroyed(destroyed)
    {
    }

protected:
    IShadowVolumeSceneNode* createShadowVolume(video::IVideoDriver*, const intrusive_ptr<const IMesh>&,
                                               s32, u32 type, f32) override
    {
        // Handed over with the reference from new. The node has to give that reference up exactly
        // once, which the destruction count proves.
        return new CFakeShadow(Destroyed, type);
    }

private:
    int* Destroyed;
};

// The scene root keeps the node alive after drop, so the caller gets a borrowed pointer and must
// not drop it again. The distance of 10 along z is what the identity test later looks for.
CAnimatedMeshSceneNode* addNode(SSceneFixture& f, const intrusive_ptr<IAnimatedMesh>& mesh)
{
    CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(
        mesh, -1, core::vector3df(0, 0, 10), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
    f.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    return node;
}

const video::E_VIDEO_DRIVER_FEATURE StencilShadows = video::E_VIDEO_DRIVER_FEATURE(3);

} // namespace

// Steps a node through given times and compares frame and callback count after each one. The speed
// is set in frames per second but works per millisecond: 25 becomes 0.025, so loop 0..9 lasts 9 /
// 0.025 = 360 ms. Time 359 shows 8.975, 360 is back at 0 and 400 is 40 ms into the second round,
// frame 1.
TEST(AnimatedMeshNode, FrameFollowsTimeThroughLoopsEndsAndDirections)
{
    struct Row
    {
        const char* what;
        f32 fps;
        // May be given in either order: 7, 3 plays as 3..7, so 80 ms at 25 fps shows 3 + 2 = 5.
        s32 begin, end;
        bool looping;
        std::vector<std::pair<u32, f32>> frames; // time, frame
        std::vector<int> callbacks;             // calls after each step
    };
    // Without looping the callback comes again on each step at or past the end: 4 frames at 10 fps
    // take 400 ms, so steps 400, 500 and 600 bring the count to 1, 2, 3. The looping rows make no
    // calls. At 2000 fps one frame lasts half a millisecond, less than the clock can tell apart.
    // At 1e-30 fps the length in milliseconds is far beyond 32 bits.
    const Row rows[] = {
        {"default loop of 10 frames (360 ms)", 25, 0, 9, true,
         {{0, 0}, {200, 5}, {359, 8.975f}, {360, 0}, {400, 1}, {720, 0}}, {0, 0, 0, 0, 0, 0}},
        {"loop given backwards", 25, 7, 3, true, {{0, 3}, {80, 5}, {160, 3}}, {0, 0, 0}},
        {"not looping stops at the end and tells every step", 10, 0, 4, false,
         {{100, 1}, {399, 3.99f}, {400, 4}, {500, 4}, {600, 4}}, {0, 0, 1, 2, 3}},
        // -10 x 0.001 rounds to just over 0.01 frames/ms: the loop is 399 ms long.
        {"backwards loop runs down from the end", -10, 2, 6, true,
         {{0, 6}, {100, 5}, {398, 2.02f}, {399, 6}, {499, 5}}, {0, 0, 0, 0, 0}},
        {"backwards without looping stops at the start", -10, 0, 4, false,
         {{100, 3}, {500, 0}}, {0, 1}},
        {"speed 0 shows the start frame", 0, 2, 6, true, {{0, 2}, {1000, 2}}, {0, 0}},
        {"speed 0 not looping", 0, 2, 6, false, {{1000, 2}}, {0}},
        {"loop under one millisecond shows the start", 2000, 0, 1, true, {{0, 0}, {7, 0}}, {0, 0}},
        {"single-frame loop", 25, 4, 4, true, {{0, 4}, {999, 4}}, {0, 0}},
        {"tiny speed never overflows the clock", 1e-30f, 0, 9, true, {{0, 0}, {5000, 0}}, {0, 0}},
        // A speed read from a file ("FramesPerSecond" 1e99) may be infinite: the loop shows its
        // start frame, the walk through it is over after the first millisecond.
        {"infinite speed shows the start when it began", INFINITY, 0, 4, false, {{0, 0}, {1, 4}},
         {0, 1}},
        {"infinite speed backwards", -INFINITY, 0, 4, false, {{0, 4}, {1, 0}}, {0, 1}},
        {"infinite speed looping", INFINITY, 2, 6, true, {{0, 2}, {5, 2}}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new clock and scene for each row, so no start time or callback count carries over from
        // the row before.
        test::SFrozenTime frozen;
        SSceneFixture f;
        CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
        intrusive_ptr<CCountingCallback> callback(new CCountingCallback(), false);
        node->setAnimationEndCallback(callback.get());
        node->setLoopMode(row.looping);
        node->setAnimationSpeed(row.fps);
        // Comes last because it restarts the clock; the row's times count from here.
        node->setFrameLoop(row.begin, row.end);
        for (size_t i = 0; i < row.frames.size(); ++i) {
            SCOPED_TRACE(row.frames[i].first);
            node->onAnimate(row.frames[i].first);
            EXPECT_NEAR(row.frames[i].second, node->getFrameNr(), 1e-4);
            EXPECT_EQ(row.callbacks[i], callback->Calls);
        }
    }
}

// Checks that loop bounds are put in order and limited to the frames the mesh has, 0..9 here. For
// instance -5, 50 becomes 0..9, and 12, 15 lies wholly past the end and becomes 9..9.
TEST(AnimatedMeshNode, FrameLoopIsClampedToTheMeshAndRestartsTheClock)
{
    struct Row
    {
        s32 a, b, start, end;
    };
    const Row rows[] = {{7, 3, 3, 7}, {-5, 50, 0, 9}, {12, 15, 9, 9}, {4, 4, 4, 4}, {-3, -1, 0, 0}};
    test::SFrozenTime frozen;
    SSceneFixture f;
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
    EXPECT_EQ(0, node->getStartFrame());
    EXPECT_EQ(9, node->getEndFrame());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " " + std::to_string(row.b));
        EXPECT_TRUE(node->setFrameLoop(row.a, row.b));
        EXPECT_EQ(row.start, node->getStartFrame());
        EXPECT_EQ(row.end, node->getEndFrame());
        // Read without onAnimate in between: setting the loop moves the shown frame to its start
        // at once.
        EXPECT_EQ(f32(row.start), node->getFrameNr());
    }
    // setCurrentFrame clamps and moves the clock so the frame shows now: frame 6 of loop 2..8
    // at 25 fps began 160 ms ago.
    node->setFrameLoop(2, 8);
    os::Timer::setTime(1000);
    node->setCurrentFrame(6);
    node->onAnimate(1000);
    EXPECT_NEAR(6.0f, node->getFrameNr(), 1e-4);
    // 40 ms more at 0.025 frames per millisecond is one frame, so the clock runs on from the frame
    // that was set.
    node->onAnimate(1040);
    EXPECT_NEAR(7.0f, node->getFrameNr(), 1e-4);
    // Past the loop's end, so it is held at 8, the end of the loop and not the mesh's last frame
    // 9.
    node->setCurrentFrame(50);
    EXPECT_EQ(8.0f, node->getFrameNr());
}

TEST(AnimatedMeshNode, SpeedZeroAndFramelessMeshesStaySafe)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    f.addCamera();
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
    node->setAnimationSpeed(0);
    // At speed 0 no start time can be had by dividing a frame by the speed, so this call must cope
    // without one.
    node->setCurrentFrame(5);
    node->setFrameLoop(1, 8);
    // A new mesh resets the loop to all of its frames, 0..3. The start goes back from 1 to 0 as
    // well, which is why frame 0 shows below.
    node->setMesh(makeAnimated(f, 4));
    EXPECT_EQ(3, node->getEndFrame());
    node->onAnimate(12345);
    EXPECT_EQ(0.0f, node->getFrameNr());

    // A mesh without frames: loop 0..0 and nothing drawn.
    node->setAnimationSpeed(25);
    node->setMesh(adopt(new SAnimatedMesh()));
    EXPECT_EQ(0, node->getStartFrame());
    EXPECT_EQ(0, node->getEndFrame());
    f.Manager->update(100, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(drawsOf(f.Log).empty());

    // A null mesh changes nothing.
    intrusive_ptr<IAnimatedMesh> kept = node->getMesh();
    node->setMesh(nullptr);
    EXPECT_EQ(kept, node->getMesh());
}

// The log gives material names in drawing order. Solid buffers come before blending ones whatever
// their place in the mesh, and keep their order within a pass: "bsb" draws s1, then b0 and b2.
TEST(AnimatedMeshNode, EachPassDrawsItsOwnBuffersOfTheCurrentFrame)
{
    struct Row
    {
        const char* buffers;
        Trace draws;
    };
    const Row rows[] = {
        {"s", {"s0"}},
        {"sb", {"s0", "b1"}},
        {"bsb", {"s1", "b0", "b2"}},
        {"0s", {"s1"}}, // a buffer without a material is skipped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.buffers);
        test::SFrozenTime frozen;
        SSceneFixture f;
        f.addCamera();
        addNode(f, makeAnimated(f, 3, row.buffers));
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        EXPECT_EQ(row.draws, drawsOf(f.Log));
    }
}

// Reads the world transform left in the driver after drawing. The flag takes effect on the next
// drawAll, with no update in between.
TEST(AnimatedMeshNode, RenderFromIdentityDrawsAtTheOrigin)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    f.addCamera();
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 2));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(10.0f, f.Driver->getTransform(video::ETS_WORLD).getTranslation().Z);
    node->setRenderFromIdentity(true);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(core::vector3df(0, 0, 0), f.Driver->getTransform(video::ETS_WORLD).getTranslation());
}

TEST(AnimatedMeshNode, ShadowChildIsReleasedExactlyOnce)
{
    test::SFrozenTime frozen;
    // Declared outside the fixture's scope, since the last shadow is destroyed, and counted, while
    // the fixture is torn down.
    int destroyed = 0;
    {
        SSceneFixture f;
        f.addCamera();
        intrusive_ptr<SAnimatedMesh> mesh = makeAnimated(f, 2);
        CShadowingNode* node = new CShadowingNode(mesh, &destroyed);
        f.Manager->getRootSceneNode()->addChild(node);
        node->drop();

        // Without stencil shadows in the driver there is no shadow.
        EXPECT_EQ(nullptr, node->addShadowVolumeSceneNode(nullptr, -1, false, 0));
        f.Driver->setFeature(StencilShadows, true);
        auto* shadow = static_cast<CFakeShadow*>(node->addShadowVolumeSceneNode(nullptr, 7, true, 0));
        ASSERT_NE(nullptr, shadow);
        EXPECT_EQ(0x20u, shadow->Type);
        EXPECT_EQ(node, shadow->getParent());
        // A node holds one shadow at a time; a second request returns null while the first lives.
        EXPECT_EQ(nullptr, node->addShadowVolumeSceneNode(nullptr, -1, false, 0));

        // Rebuilt once per drawn frame, on the first draw after registration.
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        // Two draws after a single update give two rebuilds, so the count follows the draws and
        // not the updates.
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        EXPECT_EQ(2, shadow->Updates);

        // Removing the shadow unlinks and destroys it; a new one can follow.
        EXPECT_TRUE(node->removeChild(shadow));
        EXPECT_EQ(1, destroyed);
        // The node's own pointer must be cleared along with the child link. Left set, it would
        // point at a destroyed shadow. From here on the local shadow pointer must not be used.
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());
        EXPECT_TRUE(node->getChildren().empty());
        auto* second = static_cast<CFakeShadow*>(node->addShadowVolumeSceneNode(nullptr, -1, false, 0));
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(0x10u, second->Type);
        second->remove(); // from the child's side
        EXPECT_EQ(2, destroyed);
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());

        // removeAll forgets it too.
        node->addShadowVolumeSceneNode(nullptr, -1, false, 0);
        node->removeAll();
        EXPECT_EQ(3, destroyed);
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());

        // A clone has no shadow; destroying both releases the source's once.
        node->addShadowVolumeSceneNode(nullptr, -1, false, 0);
        intrusive_ptr<ISceneNode> copy(node->clone(), false);
        EXPECT_EQ(nullptr, static_cast<CAnimatedMeshSceneNode*>(copy.get())->getShadowVolumeSceneNode());
        copy.reset();
        // Still 3: the clone's end leaves the source's shadow alone.
        EXPECT_EQ(3, destroyed);
    }
    EXPECT_EQ(4, destroyed); // the node's destruction took its shadow with it
}

// Covers what a node writes, reads back and passes on to a clone.
TEST(AnimatedMeshNode, AttributesKeepTheSpeedPerMillisecondAndCloneSharesState)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    intrusive_ptr<SAnimatedMesh> mesh = makeAnimated(f, 10, "sb");
    CAnimatedMeshSceneNode* node = addNode(f, mesh);
    EXPECT_EQ(ESNT_ANIMATED_MESH, node->getType());
    EXPECT_EQ(2u, node->getMaterialCount());
    // Two buffers give materials 0 and 1; an index past the last gives null.
    EXPECT_EQ(nullptr, node->getMaterial(2));
    EXPECT_EQ(mesh->getBoundingBox(), node->getBoundingBox());

    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    node->serializeAttributes(set.get(), nullptr);
    // Despite its name the attribute holds frames per millisecond: the default 25 fps is written
    // as 0.025, and the 0.05 set below means 50 fps.
    EXPECT_FLOAT_EQ(0.025f, set->getFloat("FramesPerSecond"));
    EXPECT_TRUE(set->getBool("Looping"));
    EXPECT_STREQ("", set->getString("Mesh").c_str());

    set->setAttribute("FramesPerSecond", 0.05f);
    set->setAttribute("Looping", false);
    // An absolute path, a path that climbs out of its folder and a file that does not exist: with
    // each the node keeps the mesh it has.
    for (const char* name : {"/etc/passwd", "../x.bdae", "missing.bdae"}) {
        SCOPED_TRACE(name);
        set->setAttribute("Mesh", name);
        node->deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(intrusive_ptr<IAnimatedMesh>(mesh), node->getMesh());
    }
    // The speed and the loop flag were taken from the same set although its mesh name was not.
    io::CAttributes again;
    node->serializeAttributes(&again, nullptr);
    EXPECT_FLOAT_EQ(0.05f, again.getFloat("FramesPerSecond"));
    EXPECT_FALSE(again.getBool("Looping"));

    intrusive_ptr<CCountingCallback> callback(new CCountingCallback(), false);
    node->setAnimationEndCallback(callback.get());
    node->setFrameLoop(2, 5);
    intrusive_ptr<ISceneNode> copy(node->clone(), false);
    auto* c = static_cast<CAnimatedMeshSceneNode*>(copy.get());
    EXPECT_EQ(intrusive_ptr<IAnimatedMesh>(mesh), c->getMesh());
    EXPECT_EQ(2, c->getStartFrame());
    EXPECT_EQ(5, c->getEndFrame());
    EXPECT_EQ(3, callback->getReferenceCount()); // ours, the node's, the clone's
    // Loop 2..5 is 3 frames, 60 ms at this speed. The one call lands in the callback shared with
    // the source node, which was not animated itself.
    c->onAnimate(1000);                          // 0.05 frames/ms, not looping: past the end
    EXPECT_EQ(5.0f, c->getFrameNr());
    EXPECT_EQ(1, callback->Calls);
    copy.reset();
    // The clone gave back its reference when it was destroyed; the test's and the source node's
    // remain.
    EXPECT_EQ(2, callback->getReferenceCount());
}
