/*
 * Checks how a scene node turns position, rotation and scale into a local matrix, and how that is
 * combined with the parent's to give the world matrix. Setters only mark work as pending; reading
 * the local matrix rebuilds the parts that changed, and an absolute update or an animation pass
 * then brings the world side up to date. Setting a world matrix runs the other way, deriving the
 * local transform through the parent's inverse. Some tests plant a marker value in a cached
 * matrix, so that its survival shows which steps recompute and which leave the cache alone.
 */
#include "SceneTestSupport.h"

#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::CTestNode;

namespace {

using N = ISceneNode;

} // namespace

TEST(NodeTransform, NewNodeHasItsTranslationAndSettledFlags)
{
    CTestNode node("n", nullptr, 7, core::vector3df(1, 2, 3));
    // The whole flag word is compared, so a change to any starting flag shows up here.
    EXPECT_EQ(0x721u, node.getFlags());
    EXPECT_EQ(core::vector3df(1, 2, 3), node.getAbsolutePosition());
    EXPECT_FALSE(node.getAbsoluteTransformation().getIdentityFlag());
    EXPECT_EQ(7, node.getID());
}

TEST(NodeTransform, RelativeTransformTable)
{
    // The angle is pi/4 because a quaternion holds half the turn. Both values are about 0.7071, so
    // 2 * s45 * c45 = 1, the size of elements 2 and 8 in the quarter turn row.
    const f32 s45 = std::sin(0.78539816f), c45 = std::cos(0.78539816f);
    struct Row
    {
        const char* what;
        core::quaternion rotation;
        core::vector3df scale;
        std::initializer_list<f32> upper; // elements 0, 1, 2, 4, 5, 6, 8, 9, 10
    } rows[] = {
        {"identity", {0, 0, 0, 1}, {1, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // 90 degrees about y, written as the node's own element rule (x' = z on the first row).
        {"quarter turn about y", {0, s45, 0, c45}, {1, 1, 1}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {"scale applied per column", {0, 0, 0, 1}, {2, 3, 4}, {2, 0, 0, 0, 3, 0, 0, 0, 4}},
        {"scale just below one still applies", {0, 0, 0, 1}, {1, 1, 0.999f},
         {1, 0, 0, 0, 1, 0, 0, 0, 0.999f}},
        // The matrix is built from the raw quaternion: a quaternion of length 2 gives a
        // non-rotation, which the node stores as it is.
        {"unnormalised quaternion is kept", {0, 0, 0, 2}, {1, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CTestNode node;
        node.setRotation(r.rotation);
        node.setScale(r.scale);
        node.setPosition(core::vector3df(4, 5, 6));
        const core::CMatrix4<f32>& m = node.getRelativeTransformation();
        const int idx[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        // The assertion advances k, so its failure message uses k - 1 to name the element just
        // compared.
        int k = 0;
        for (f32 e : r.upper)
            EXPECT_NEAR(e, m[idx[k++]], 1e-6f) << "element " << idx[k - 1];
        EXPECT_EQ(core::vector3df(4, 5, 6), m.getTranslation());
        // The read above has used up the pending bits under 0xE that the setters could leave
        // behind. EF_RELATIVE_CHANGED outlives that read, so fetching the local matrix does not
        // hide the change from later steps.
        EXPECT_EQ(0u, node.getFlags() & 0xE);
        EXPECT_TRUE(node.getFlag(N::EF_RELATIVE_CHANGED));
    }
}

TEST(NodeTransform, PositionAloneKeepsTheBuiltRotationPart)
{
    CTestNode node;
    node.setScale(core::vector3df(2, 2, 2));
    // The scale has to be built in before the marker is written. Were it still pending, the last
    // read would put 2 back into element 0.
    node.getRelativeTransformation();
    // Writing the cache directly shows which elements the next rebuild touches.
    const_cast<core::CMatrix4<f32>&>(node.getRelativeTransformation())[0] = 42;
    node.setPosition(core::vector3df(9, 8, 7));
    const core::CMatrix4<f32>& m = node.getRelativeTransformation();
    EXPECT_EQ(42, m[0]);
    EXPECT_EQ(core::vector3df(9, 8, 7), m.getTranslation());
}

TEST(NodeTransform, ChildFollowsItsParentOnlyInTheFrameTheParentMoved)
{
    CTestNode parent("p");
    CTestNode* child = new CTestNode("c", nullptr, -1, core::vector3df(1, 0, 0));
    parent.addChild(child);
    // Gives up the reference that came with new. The parent holds its own from addChild, so the
    // child stays usable, but dropping it before addChild would destroy it.
    child->drop();
    // This first pass settles the new nodes, leaving the move below as the only change the second
    // pass has to carry down.
    parent.onAnimate(0);
    EXPECT_EQ(core::vector3df(1, 0, 0), child->getAbsolutePosition());

    parent.setPosition(core::vector3df(10, 0, 0));
    parent.onAnimate(16);
    EXPECT_EQ(core::vector3df(11, 0, 0), child->getAbsolutePosition());
    EXPECT_FALSE(parent.getFlag(N::EF_ABSOLUTE_CHANGED)); // cleared after the children

    // Not recomputed in the next frame: a value written into the cache survives.
    const_cast<core::CMatrix4<f32>&>(child->getAbsoluteTransformation())[12] = 99;
    // No setter ran since the last pass. A recompute would overwrite the 99 with 10 + 1 = 11.
    parent.onAnimate(32);
    EXPECT_EQ(99, child->getAbsoluteTransformation()[12]);
}

TEST(NodeTransform, AbsoluteUpdateComposesWithARotatedParent)
{
    const f32 s45 = std::sin(0.78539816f), c45 = std::cos(0.78539816f);
    CTestNode parent;
    parent.setRotation(core::quaternion(0, s45, 0, c45));
    parent.setPosition(core::vector3df(0, 0, 5));
    CTestNode* child = new CTestNode("c", nullptr, -1, core::vector3df(1, 0, 0));
    parent.addChild(child);
    child->drop();
    // Passing true takes the update down to the child, whose position is read without an update of
    // its own.
    parent.updateAbsolutePosition(true);
    // Element 2 of the parent is 2xz + 2yw = 1: local (1, 0, 0) goes to world z = +1.
    const core::vector3df p = child->getAbsolutePosition();
    EXPECT_NEAR(0, p.X, 1e-6f);
    // The parent's own offset is added after the turn: 1 + 5 = 6.
    EXPECT_NEAR(6, p.Z, 1e-6f);
}

// Every row asks for the same world matrix, scale 2 at (5, 5, 5), and checks the local values that
// result. Translated parent: 5 - 1, 5 - 2, 5 - 3 gives (4, 3, 2), scale still 2. Scaled parent: 5
// / 2 = 2.5 and 2 / 2 = 1.
TEST(NodeTransform, SetAbsoluteTransformationTable)
{
    struct Row
    {
        const char* what;
        core::vector3df parentPosition;
        core::vector3df parentScale;
        core::vector3df expectedPosition;
        core::vector3df expectedScale;
    } rows[] = {
        {"translated parent", {1, 2, 3}, {1, 1, 1}, {4, 3, 2}, {2, 2, 2}},
        {"scaled parent", {0, 0, 0}, {2, 2, 2}, {2.5f, 2.5f, 2.5f}, {1, 1, 1}},
        // A singular parent has no inverse: the previous local transform stays.
        {"singular parent", {0, 0, 0}, {0, 1, 1}, {7, 7, 7}, {3, 3, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CTestNode parent("p", nullptr, -1, r.parentPosition);
        parent.setScale(r.parentScale);
        // The expected local values depend on the parent's world matrix, so that is brought up to
        // date before the child is touched.
        parent.updateAbsolutePosition(false);
        CTestNode* child = new CTestNode("c", nullptr, -1, core::vector3df(7, 7, 7));
        child->setScale(core::vector3df(3, 3, 3));
        parent.addChild(child);
        child->drop();
        child->updateAbsolutePosition(false);
        core::CMatrix4<f32> m;
        m.setScale(core::vector3df(2, 2, 2));
        m.setTranslation(core::vector3df(5, 5, 5));
        m.setIdentityFlag(false);
        child->setAbsoluteTransformation(m);
        // The requested world matrix is stored even under the singular parent, where the local
        // position stays at 7.
        EXPECT_EQ(5, child->getAbsoluteTransformation()[12]);
        EXPECT_TRUE(child->getFlag(N::EF_ABSOLUTE_CHANGED));
        const core::vector3df p = child->getPosition();
        const core::vector3df s = child->getScale();
        EXPECT_NEAR(r.expectedPosition.X, p.X, 1e-5f);
        EXPECT_NEAR(r.expectedPosition.Y, p.Y, 1e-5f);
        EXPECT_NEAR(r.expectedPosition.Z, p.Z, 1e-5f);
        EXPECT_NEAR(r.expectedScale.X, s.X, 1e-5f);
        EXPECT_NEAR(r.expectedScale.Z, s.Z, 1e-5f);
    }
}

TEST(NodeTransform, SetAbsoluteUnderAnIdentityParentStoresTheMatrixAsRelative)
{
    CEmptySceneNode parent(-1);
    CTestNode* child = new CTestNode;
    parent.addChild(child);
    child->drop();
    core::CMatrix4<f32> m;
    m.setTranslation(core::vector3df(1, 2, 3));
    m.setIdentityFlag(false);
    child->setAbsoluteTransformation(m);
    // Under an identity parent local and world are the same, so the matrix can be compared
    // exactly, without the tolerance the inverse needs above.
    EXPECT_EQ(m, child->getRelativeTransformation());
    EXPECT_EQ(core::vector3df(1, 2, 3), child->getPosition());
}

TEST(NodeTransform, SetRelativeTransformationIsKeptExactlyUntilAComponentChanges)
{
    CTestNode node;
    core::CMatrix4<f32> m;
    m.setRotationDegrees(core::vector3df(0, 30, 0));
    m.setScale(core::vector3df(2, 2, 2));
    m.setTranslation(core::vector3df(1, 2, 3));
    m.setIdentityFlag(false);
    node.setRelativeTransformation(m);
    EXPECT_EQ(m, node.getRelativeTransformation());
    // A turn about y leaves the y axis alone, so its scale reads 2 whatever the 30 degrees do to x
    // and z.
    EXPECT_NEAR(2, node.getScale().Y, 1e-5f);
    EXPECT_EQ(core::vector3df(1, 2, 3), node.getPosition());
    node.setPosition(core::vector3df(0, 0, 0));
    EXPECT_EQ(core::vector3df(0, 0, 0), node.getRelativeTransformation().getTranslation());
}

TEST(NodeTransform, TransformedBoxOfAScaledEmptyNode)
{
    CEmptySceneNode node(-1);
    node.setPosition(core::vector3df(10, 0, 0));
    node.setScale(core::vector3df(2, 2, 2));
    node.updateAbsolutePosition(false);
    // The update only marks the box as stale; the read below recomputes it and clears the flag, so
    // the two flag checks must stay on either side of it.
    EXPECT_TRUE(node.getFlag(N::EF_BOX_OUT_OF_DATE));
    const core::aabbox3df& b = node.getTransformedBoundingBox();
    // The local box reaches from -1 to 1 on each axis: -1 * 2 + 10 = 8 and 1 * 2 + 10 = 12 in x,
    // -2 to 2 in y and z.
    EXPECT_EQ(core::vector3df(8, -2, -2), b.MinEdge);
    EXPECT_EQ(core::vector3df(12, 2, 2), b.MaxEdge);
    EXPECT_FALSE(node.getFlag(N::EF_BOX_OUT_OF_DATE));
}

TEST(NodeTransform, DummyMatrixSetsComponentsAndStaysAsSet)
{
    CDummyTransformationSceneNode node(3);
    core::CMatrix4<f32> m;
    m.setTranslation(core::vector3df(5, 6, 7));
    m.setIdentityFlag(false);
    node.setRelativeTransformationMatrix(m);
    EXPECT_EQ(core::vector3df(5, 6, 7), node.getPosition());
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), node.getRotation());
    EXPECT_EQ(core::vector3df(1, 1, 1), node.getScale());
    EXPECT_FALSE(node.getRelativeTransformationMatrix().getIdentityFlag());
    // Moving the node afterwards changes its world position but not the stored matrix, so the two
    // may disagree: (1, 1, 1) against (5, 6, 7).
    node.setPosition(core::vector3df(1, 1, 1));
    node.updateAbsolutePosition(false);
    EXPECT_EQ(core::vector3df(1, 1, 1), node.getAbsolutePosition());
    EXPECT_EQ(core::vector3df(5, 6, 7), node.getRelativeTransformationMatrix().getTranslation());

    ISceneNode* copy = node.clone();
    EXPECT_EQ(ESNT_DUMMY_TRANSFORMATION, copy->getType());
    // The copy carries the matrix as it was set, not one rebuilt from the later position.
    EXPECT_EQ(m, static_cast<CDummyTransformationSceneNode*>(copy)->getRelativeTransformationMatrix());
    EXPECT_EQ(3, copy->getID());
    // The caller owns the reference that clone returns and has to release it.
    copy->drop();
}
