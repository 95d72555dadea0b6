/*
 * Checks the rotation and deletion animators by calling animateNode directly with chosen
 * millisecond times, with no frame loop. The rotation tests compare the node's quaternion after a
 * series of times and after a trip through attributes or a clone. The deletion test needs a whole
 * scene fixture, because the animator only queues the node on the manager and the node dies when
 * the deletion list is cleared.
 */
#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::scene;
using test::CTestNode;

namespace {

f32 lengthOf(const core::quaternion& q)
{
    return std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
}

} // namespace

TEST(RotationAnimator, StepsAddScaledRotationAndStayUnitLength)
{
    struct Row
    {
        const char* what;
        core::quaternion rotation;
        std::initializer_list<u32> times;
        core::quaternion expected;
    } rows[] = {
        // (0,0,0,1) + 10 x (0.1,0,0,0) = (1,0,0,1), normalised.
        {"one step of 100 ms", {0.1f, 0, 0, 0}, {100}, {0.70710678f, 0, 0, 0.70710678f}},
        {"same time twice changes nothing more", {0.1f, 0, 0, 0}, {100, 100},
         {0.70710678f, 0, 0, 0.70710678f}},
        {"zero rotation leaves the node alone", {0, 0, 0, 0}, {50, 5000}, {0, 0, 0, 1}},
        {"the start time itself does nothing", {0.1f, 0, 0, 0}, {0}, {0, 0, 0, 1}},
    };
    // Each row gets a new animator and node, because the animator carries state from call to call:
    // {100, 100} must count the 100 ms once, not twice.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CSceneNodeAnimatorRotation animator(0, r.rotation);
        EXPECT_EQ(ESNAT_ROTATION, animator.getType());
        CTestNode node;
        for (u32 t : r.times)
            animator.animateNode(&node, t);
        const core::quaternion& q = node.getRotation();
        EXPECT_NEAR(r.expected.X, q.X, 1e-5f);
        EXPECT_NEAR(r.expected.Y, q.Y, 1e-5f);
        EXPECT_NEAR(r.expected.Z, q.Z, 1e-5f);
        EXPECT_NEAR(r.expected.W, q.W, 1e-5f);
    }

    // A long run keeps a pure rotation: no growing scale in the node's matrix.
    CSceneNodeAnimatorRotation spin(0, core::quaternion(0, 0.01f, 0, 0));
    CTestNode node;
    // Runs 3749 steps of 16 ms, the last at 59984, so that a tiny length error in each step would
    // add up to something the tolerances below can see.
    for (u32 t = 16; t < 60000; t += 16)
        spin.animateNode(&node, t);
    EXPECT_NEAR(1.0f, lengthOf(node.getRotation()), 1e-4f);
    EXPECT_NEAR(1.0f, node.getRelativeTransformation().getScale().X, 1e-3f);
    spin.animateNode(nullptr, 70000); // no crash
}

TEST(RotationAnimator, AttributesAndClone)
{
    io::CAttributes attributes;
    CSceneNodeAnimatorRotation saved(40, core::quaternion(0, 0, 0.2f, 0));
    saved.serializeAttributes(&attributes, nullptr);
    ASSERT_EQ(1u, attributes.getAttributeCount());
    EXPECT_EQ(0.2f, attributes.getQuaternion("Rotation").Z);

    // Starts with a zero rotation, so turning like the clone below shows that the attributes
    // replaced it.
    CSceneNodeAnimatorRotation loaded(40, core::quaternion(0, 0, 0, 0));
    loaded.deserializeAttributes(&attributes, nullptr);
    intrusive_ptr<ISceneNodeAnimator> copy(saved.createClone(), false);
    CTestNode a, b;
    loaded.animateNode(&a, 90);
    copy->animateNode(&b, 90);
    EXPECT_NEAR(a.getRotation().Z, b.getRotation().Z, 1e-6f);
    // 50 ms after the start time the step is 5 x 0.2 = 1, giving (0, 0, 1, 1) and a normalised Z
    // of about 0.707.
    EXPECT_GT(a.getRotation().Z, 0.5f);
}

TEST(DeleteAnimator, QueuesAfterTheDeletionTimeUnlessEditing)
{
    struct Row
    {
        const char* what;
        bool editor;
        u32 time;
        bool queued;
    } rows[] = {
        {"before", false, 999, false},
        {"at the deletion time", false, 1000, false},
        {"one millisecond later", false, 1001, true},
        {"editor keeps its nodes", true, 5000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::SSceneFixture f;
        f.Manager->getParameters()->addBool("VANTRY_Editor", r.editor, false);
        CTestNode* node = f.add("doomed");
        bool gone = false;
        node->OnDestroy = [&gone] { gone = true; };
        CSceneNodeAnimatorDelete animator(f.Manager.get(), 1000);
        EXPECT_EQ(ESNAT_DELETION, animator.getType());
        animator.animateNode(node, r.time);
        // animateNode leaves the node alive in the queue; clearDeletionList then releases the last
        // reference, which sets gone.
        EXPECT_EQ(r.queued ? 1u : 0u, f.Manager->getDeletionQueueSize());
        f.Manager->clearDeletionList();
        EXPECT_EQ(r.queued, gone);
    }

    // No manager or no node: nothing happens.
    CSceneNodeAnimatorDelete orphan(nullptr, 0);
    CTestNode node;
    orphan.animateNode(&node, 10);
    // Adopts the clone's creation reference, so the clone is released when the test ends.
    intrusive_ptr<ISceneNodeAnimator> copy(orphan.createClone(), false);
    copy->animateNode(nullptr, 10);
    EXPECT_EQ(ESNAT_DELETION, copy->getType());
}
