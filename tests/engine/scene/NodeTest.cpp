/*
 * Exercises the scene graph from the bare node tree up to rendered pixels: child lists and
 * ownership, animation walks, transforms, attributes and clones, then camera, light, billboard,
 * text and sky box nodes. The tests build nodes by hand or inside a fixture with a manager and a
 * recording driver, run one step such as onAnimate, onRegisterSceneNode or drawAll, and compare
 * the resulting state. A raw node starts with one reference; after addChild the test usually drops
 * it, so the tree becomes the owner. Many tests loop over a table of cases and name the current
 * row with SCOPED_TRACE. The last group needs a real GL device and reads back the framebuffer.
 */
#include "SceneTestSupport.h"
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ITimelineController.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLDeviceTest.h"
#include "tests/support/PlainTexture.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using test::CTestAnimator;
using test::CTestNode;
using test::Trace;

namespace {

// Lists the names in child order, so one comparison checks both which children a node has and how
// they are ordered.
std::vector<std::string> childNames(const ISceneNode& node)
{
    std::vector<std::string> names;
    for (const ISceneNode& c : node.getChildren())
        names.push_back(c.getName());
    return names;
}

} // namespace

TEST(NodeTree, AddingAgainMovesToTheEndAndMovingBetweenParentsKeepsOneReference)
{
    CTestNode a("a"), b("b");
    CTestNode* x = new CTestNode("x");
    CTestNode* y = new CTestNode("y");
    a.addChild(x);
    a.addChild(y);
    // x is already a child here. Adding it again moves it behind y instead of listing it twice.
    a.addChild(x);
    EXPECT_EQ((std::vector<std::string>{"y", "x"}), childNames(a));
    // Two references: the one from creation, which the test still holds, and the parent's.
    // Re-adding must not leave an extra one behind.
    EXPECT_EQ(2, x->getReferenceCount());
    EXPECT_TRUE(x->getFlag(ISceneNode::EF_PARENT_CHANGED));

    // There is no removeChild call first: adding to b has to take x out of a, with b's new
    // reference replacing the one a gives up.
    b.addChild(x);
    EXPECT_EQ((std::vector<std::string>{"y"}), childNames(a));
    EXPECT_EQ(&b, x->getParent());
    EXPECT_EQ(2, x->getReferenceCount());

    // A null child and the node itself are both ignored, so a still has y alone.
    a.addChild(nullptr);
    a.addChild(&a);
    EXPECT_EQ(1u, a.getChildren().size());
    EXPECT_FALSE(a.removeChild(x)); // not a's child
    // Gives up the creation references. From here x is held by b and y by a, and both go when
    // those two parents leave scope.
    x->drop();
    y->drop();
}

TEST(NodeTree, AnAncestorIsNotTakenAsAChild)
{
    // root -> a -> b -> c: adding an ancestor under its descendant would close a loop that no
    // walk leaves and no release frees; such an add changes nothing.
    struct Row
    {
        const char* what;
        int parent; // index into {a, b, c}
        int child;
    } rows[] = {
        {"parent under its child", 1, 0},
        {"grandparent under its grandchild", 2, 0},
        {"parent under its grandchild", 2, 1},
    };
    // A fresh tree is built for each row, so a wrongly accepted add in one case cannot disturb the
    // next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        intrusive_ptr<CTestNode> root(new CTestNode("root"), false);
        CTestNode* n[3];
        ISceneNode* above = root.get();
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            n[i] = new CTestNode(names[i]);
            above->addChild(n[i]);
            // With the creation reference gone, each node is held by the node above it, which is
            // why the final check expects a count of 1.
            n[i]->drop();
            above = n[i];
        }
        // With parent 2 and child 0 this tries to put a under c, although c lies two levels below
        // a. The checks that follow confirm that names, parents, children and counts are
        // untouched.
        n[r.parent]->addChild(n[r.child]);
        EXPECT_EQ((std::vector<std::string>{"a"}), childNames(*root));
        EXPECT_EQ(root.get(), n[0]->getParent());
        EXPECT_EQ(n[0], n[1]->getParent());
        EXPECT_EQ(n[1], n[2]->getParent());
        EXPECT_TRUE(n[2]->getChildren().empty());
        for (CTestNode* x : n)
            EXPECT_EQ(1, x->getReferenceCount()) << x->getName();
    }
}

TEST(NodeTree, SubtreeTakesTheNewManagerDeepestFirst)
{
    Trace log; // outlives the manager, whose teardown still reports to it
    test::SSceneFixture f;
    CTestNode* top = new CTestNode("top", &log);
    CTestNode* mid = new CTestNode("mid", &log);
    CTestNode* leaf = new CTestNode("leaf", &log);
    // The subtree is assembled before it meets the manager, so one addChild on the root has to
    // pass the manager down through all three levels.
    mid->addChild(leaf);
    top->addChild(mid);
    leaf->drop();
    mid->drop();
    // Drops whatever was recorded while building, leaving just the entries caused by attaching
    // top.
    log.clear();
    f.Manager->getRootSceneNode()->addChild(top);
    top->drop();
    // A parent reports after its descendants: leaf, then mid, then top.
    EXPECT_EQ((Trace{"manager leaf", "manager mid", "manager top"}), log);
    EXPECT_EQ(f.Manager.get(), leaf->getSceneManager());
    EXPECT_TRUE(f.Manager->getHierarchyChanged());
}

TEST(NodeTree, LastRemovalUnbindsAnimatorsBeforeChildrenGo)
{
    Trace log;
    CTestNode parent("parent");
    CTestNode* node = new CTestNode("node");
    CTestNode* child = new CTestNode("child");
    // Records the moment the child is destroyed, so that it can be ordered against the animator's
    // entries in the same log.
    child->OnDestroy = [&log] { log.push_back("~child"); };
    node->addChild(child);
    child->drop();
    CTestAnimator* animator = new CTestAnimator("a", &log);
    node->addAnimator(animator);
    animator->drop();
    parent.addChild(node);
    // The parent now holds the last reference, so the removeChild below destroys the node inside
    // the call.
    node->drop();
    log.clear();
    EXPECT_TRUE(parent.removeChild(node));
    // The animator is unbound and destroyed while the node's child still exists. Tearing down in
    // the opposite order would let an animator's unbind see a node that has already lost its
    // children.
    EXPECT_EQ((Trace{"unbind a", "~animator a", "~child"}), log);
    EXPECT_TRUE(parent.getChildren().empty());
}

TEST(NodeTree, InvisibleNodeNeitherAnimatesNorMoves)
{
    struct Row
    {
        const char* what;
        bool visible;
        bool skipWhenHidden;
        int animations;
        bool moved;
    } rows[] = {
        {"visible", true, true, 1, true},
        {"hidden and skipped", false, true, 0, false},
        {"hidden but animated anyway", false, false, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CTestNode node;
        CTestNode* child = new CTestNode;
        node.addChild(child);
        child->drop();
        CTestAnimator* animator = new CTestAnimator;
        child->addAnimator(animator);
        animator->drop();
        // A first walk while the node is visible settles the transforms. Its run is counted in
        // before and subtracted later.
        node.onAnimate(0);
        const int before = animator->Animations;
        node.setVisible(r.visible);
        node.setTestFlag(ISceneNode::EF_NO_ANIMATION_WHEN_HIDDEN, r.skipWhenHidden);
        // Changes the local position. The absolute X becomes 3 only if the next walk updates this
        // node, which is what the moved column tests.
        node.setPosition(core::vector3df(3, 0, 0));
        node.onAnimate(5);
        // The animator sits on the child, so a count of 0 shows that a hidden parent holds back
        // its whole subtree and not just itself.
        EXPECT_EQ(r.animations, animator->Animations - before);
        EXPECT_EQ(r.moved, node.getAbsolutePosition().X == 3);
    }
}

TEST(NodeTree, AnimatorsMayRemoveThemselvesOrOthersWhileTheNodeAnimates)
{
    // Run under ASan: a walk that followed a removed entry would read freed memory.
    struct Row
    {
        const char* what;
        int remover;   // which animator removes
        int victim;    // which animator it removes
        // Expected runs by animator position. An animator removed before its turn gets 0, as in
        // {1, 0, 1}; one removed after it has run keeps its 1, as when the last removes the first.
        std::vector<int> expectedRuns;
    } rows[] = {
        {"first removes itself", 0, 0, {1, 1, 1}},
        {"middle removes itself", 1, 1, {1, 1, 1}},
        {"first removes the next", 0, 1, {1, 0, 1}},
        {"last removes the first", 2, 0, {1, 1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        intrusive_ptr<CTestNode> holder(new CTestNode, false);
        CTestNode& node = *holder;
        CTestAnimator* a[3];
        for (CTestAnimator*& x : a) {
            x = new CTestAnimator;
            // The creation reference is kept on purpose, so a removed animator stays alive and its
            // counter can be read after the walk.
            node.addAnimator(x);
        }
        CTestAnimator* victim = a[r.victim];
        // The callback changes the very list that is being walked, from inside an animator's own
        // turn.
        a[r.remover]->OnAnimate = [victim](ISceneNode* n) { n->removeAnimator(victim); };
        node.onAnimate(1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.expectedRuns[size_t(i)], a[i]->Animations) << "animator " << i;
        EXPECT_EQ(2u, node.getAnimators().size());
        EXPECT_EQ(1, victim->getReferenceCount()); // only the test's creation reference
        for (CTestAnimator* x : a)
            x->drop();
    }
}

TEST(NodeTree, ChildAnimatorsMayDetachTheirNodeOrASiblingWhileTheParentAnimates)
{
    // The parent holds the only reference to each child, so a detached child is destroyed at
    // once: a walk that went on from it would read freed memory (run under ASan too).
    struct Row
    {
        const char* what;
        int remover; // which child's animator acts
        int victim;  // which child it detaches
        bool moveToOther; // attach the victim to another parent instead of dropping it
        // Runs by child position. When the first moves the last elsewhere, the last is gone before
        // its turn and stays at 0, although it is still alive under the other parent.
        std::vector<int> expectedRuns;
        std::vector<std::string> childrenAfter;
    } rows[] = {
        {"first detaches itself", 0, 0, false, {1, 1, 1}, {"b", "c"}},
        {"first detaches the next", 0, 1, false, {1, 0, 1}, {"a", "c"}},
        {"middle detaches the first", 1, 0, false, {1, 1, 1}, {"b", "c"}},
        {"last detaches itself", 2, 2, false, {1, 1, 1}, {"a", "b"}},
        {"middle moves itself elsewhere", 1, 1, true, {1, 1, 1}, {"a", "c"}},
        {"first moves the last elsewhere", 0, 2, true, {1, 1, 0}, {"a", "b"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        intrusive_ptr<CTestNode> parent(new CTestNode("parent"), false);
        intrusive_ptr<CTestNode> other(new CTestNode("other"), false);
        CTestAnimator* animators[3];
        ISceneNode* children[3];
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            CTestNode* child = new CTestNode(names[i]);
            parent->addChild(child);
            child->drop();
            children[i] = child;
            animators[i] = new CTestAnimator;
            // Keeping this reference lets the counter be read even after the child that carried
            // the animator has been destroyed.
            child->addAnimator(animators[i]); // the test keeps its creation reference
        }
        ISceneNode* victim = children[r.victim];
        // The callback captures plain pointers and adds no references, so detaching the victim
        // really releases its last one. The other parent outlives the walk.
        ISceneNode* elsewhere = other.get();
        const bool move = r.moveToOther;
        animators[r.remover]->OnAnimate = [victim, elsewhere, move](ISceneNode*) {
            // Moving relies on addChild taking the victim out of its old parent, so the parent's
            // child list changes during the walk in both branches.
            if (move)
                elsewhere->addChild(victim);
            else
                victim->remove();
        };
        parent->onAnimate(5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.expectedRuns[size_t(i)], animators[i]->Animations) << "child " << i;
        EXPECT_EQ(r.childrenAfter, childNames(*parent));
        EXPECT_EQ(move ? 1u : 0u, other->getChildren().size());
        for (CTestAnimator* a : animators)
            a->drop();
    }
}

TEST(NodeTree, UpdateTimeReachesAnimatorsWithoutMovingAnything)
{
    CTestNode node;
    CTestNode* child = new CTestNode;
    node.addChild(child);
    child->drop();
    CTestAnimator* animator = new CTestAnimator;
    child->addAnimator(animator);
    animator->drop();
    // A pending move: the local position is changed but not yet carried into the absolute
    // transform, so a position walk hidden in onUpdateTime would show up as X = 1.
    child->setPosition(core::vector3df(1, 0, 0));
    node.onUpdateTime(40);
    // The time reaches the child's animator through the parent, while its animation count stays at
    // 0.
    EXPECT_EQ(std::vector<u32>{40}, animator->UpdatedTimes);
    EXPECT_EQ(0, animator->Animations);
    EXPECT_EQ(0, child->getAbsolutePosition().X);
    node.setVisible(false);
    node.onUpdateTime(50);
    // Time 50 was sent through a hidden node and did not arrive, so the list still holds the
    // single entry from time 40.
    EXPECT_EQ(1u, animator->UpdatedTimes.size());
}

TEST(NodeTree, AnimatorBindingAndReferences)
{
    CTestNode one, two;
    CTestAnimator* animator = new CTestAnimator;
    one.addAnimator(animator);
    two.addAnimator(animator);
    // Three references: creation, the first node and the second node. One animator may be bound to
    // several nodes at once.
    EXPECT_EQ(3, animator->getReferenceCount());
    EXPECT_EQ((std::vector<ISceneNode*>{&one, &two}), animator->Bound);
    one.onAnimate(1);
    two.onAnimate(1);
    // The shared animator runs once for each node it is attached to.
    EXPECT_EQ(2, animator->Animations);

    // Binded animators are held but neither bound nor run; a second bind is ignored.
    CTestAnimator* binded = new CTestAnimator;
    one.addBindedAnimator(binded);
    one.addBindedAnimator(binded);
    one.addBindedAnimator(nullptr);
    one.addAnimator(nullptr);
    // Creation plus one hold. The second addBindedAnimator and the two null calls must not change
    // anything.
    EXPECT_EQ(2, binded->getReferenceCount());
    EXPECT_TRUE(binded->Bound.empty());
    one.onAnimate(2);
    EXPECT_EQ(0, binded->Animations);

    one.removeAnimator(binded); // not in the run list: nothing happens
    EXPECT_EQ(2, binded->getReferenceCount());
    one.removeBindedAnimators();
    EXPECT_EQ(1, binded->getReferenceCount());
    // Removing the held list calls unbind with the node, although bind was not called when the
    // animator was added.
    EXPECT_EQ(std::vector<ISceneNode*>{&one}, binded->Unbound);
    one.removeAnimators();
    two.removeAnimator(animator);
    EXPECT_EQ(1, animator->getReferenceCount());
    // One unbind for each node: removeAnimators on the first and removeAnimator on the second.
    EXPECT_EQ(2u, animator->Unbound.size());
    binded->drop();
    animator->drop();
}

namespace {

// A stand-alone timeline that records clip requests as text, so numeric and named requests end up
// in one ordered list. The remaining queries return fixed values.
class CTestTimeline : public ITimelineController
{
public:
    int setClip(int index) override
    {
        Clips.push_back(std::to_string(index));
        return 0;
    }
    // Returns the same index the lookup gives, so an unknown name is still recorded but answered
    // with -1.
    int setClip(const char* name) override
    {
        Clips.push_back(name);
        return getClipIndex(name);
    }
    // "walk" is the one known clip, with index 3. Other names give -1.
    int getClipIndex(const char* name) const override { return std::string(name) == "walk" ? 3 : -1; }
    int getClipCount() const override { return 0; }
    int getClipStart(int) const override { return 0; }
    int getClipEnd(int) const override { return 0; }
    int getClipLength(int) const override { return 0; }
    int getCurrentClipStart() const override { return 0; }
    int getCurrentClipEnd() const override { return 0; }
    int getCurrentClipLength() const override { return 0; }
    int getCurrentClipIndex() const override { return -1; }
    const char* getClipName(int) const override { return ""; }
    void setLoop(bool) override {}
    void setRange(int, int, bool) override {}
    std::vector<std::string> Clips;
};

} // namespace

TEST(NodeTree, ClipOperationsForwardToTheTimelineAndAreHarmlessWithoutOne)
{
    CTestAnimator animator;
    // With no timeline set, both setters have nothing to forward to and must return quietly, and
    // the lookup answers -1.
    animator.setAnimationClip(2);
    animator.setAnimationClip("run");
    EXPECT_EQ(-1, animator.getAnimationClipIndex("walk"));

    CTestTimeline* timeline = new CTestTimeline;
    animator.setTimelineCtrl(timeline);
    // Setting the same timeline again must not add a reference: the count stays at creation plus
    // the animator's one.
    animator.setTimelineCtrl(timeline);
    EXPECT_EQ(2, timeline->getReferenceCount());
    animator.setAnimationClip(2);
    animator.setAnimationClip("run");
    EXPECT_EQ((std::vector<std::string>{"2", "run"}), timeline->Clips);
    EXPECT_EQ(3, animator.getAnimationClipIndex("walk"));
    EXPECT_EQ(-1, animator.getAnimationClipIndex("swim"));
    // Passing null detaches the timeline and releases the animator's reference, leaving the test's
    // own to be dropped at the end.
    animator.setTimelineCtrl(nullptr);
    EXPECT_EQ(nullptr, animator.getTimelineCtrl());
    EXPECT_EQ(1, timeline->getReferenceCount());
    timeline->drop();
}

TEST(NodeTree, ShadowCasterHierarchyReachesOverridingDescendantsOnly)
{
    struct CCaster : CTestNode
    {
        void setNodeHierarchyAsShadowCaster(bool caster) override
        {
            Caster = caster;
            // The override has to call the base version to continue into its own children. Without
            // this call the walk would end at this node.
            ISceneNode::setNodeHierarchyAsShadowCaster(caster);
        }
        bool Caster = false;
    };
    CEmptySceneNode root(-1);
    CEmptySceneNode* middle = new CEmptySceneNode(-1);
    CCaster* leaf = new CCaster;
    middle->addChild(leaf);
    root.addChild(middle);
    leaf->drop();
    middle->drop();
    const u32 before = root.getFlags();
    root.setNodeHierarchyAsShadowCaster(true);
    // The middle node has no override, yet the call still gets through it to the leaf.
    EXPECT_TRUE(leaf->Caster);
    // The base version passes the setting on but stores nothing in the flags of the node it was
    // called on.
    EXPECT_EQ(before, root.getFlags());
}

namespace {

using N = ISceneNode;

} // namespace

TEST(NodeTransform, NewNodeHasItsTranslationAndSettledFlags)
{
    CTestNode node("n", nullptr, 7, core::vector3df(1, 2, 3));
    EXPECT_EQ(0x721u, node.getFlags());
    // No update call precedes this, so the constructor itself must place the absolute transform at
    // the given position.
    EXPECT_EQ(core::vector3df(1, 2, 3), node.getAbsolutePosition());
    // The flag marks a matrix as identity. It has to be clear here because the matrix holds a
    // translation, and code that trusts the flag would skip it.
    EXPECT_FALSE(node.getAbsoluteTransformation().getIdentityFlag());
    EXPECT_EQ(7, node.getID());
}

TEST(NodeTransform, RelativeTransformTable)
{
    // Half of 90 degrees: a quaternion for a turn by an angle stores the sine and cosine of half
    // that angle.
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
        // The upper 3 x 3 block of a 16-element matrix. Elements 3, 7 and 11 are skipped, and the
        // translation in 12 to 14 is compared separately.
        const int idx[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        int k = 0;
        for (f32 e : r.upper)
            EXPECT_NEAR(e, m[idx[k++]], 1e-6f) << "element " << idx[k - 1];
        EXPECT_EQ(core::vector3df(4, 5, 6), m.getTranslation());
        // Reading the relative matrix applies the pending changes, so the bits under 0xE are clear
        // afterwards. EF_RELATIVE_CHANGED stays set.
        EXPECT_EQ(0u, node.getFlags() & 0xE);
        EXPECT_TRUE(node.getFlag(N::EF_RELATIVE_CHANGED));
    }
}

TEST(NodeTransform, PositionAloneKeepsTheBuiltRotationPart)
{
    CTestNode node;
    node.setScale(core::vector3df(2, 2, 2));
    // Builds the matrix with its scale now, so that the position is the one change pending at the
    // next read.
    node.getRelativeTransformation();
    // Writing the cache directly shows which elements the next rebuild touches.
    const_cast<core::CMatrix4<f32>&>(node.getRelativeTransformation())[0] = 42;
    node.setPosition(core::vector3df(9, 8, 7));
    const core::CMatrix4<f32>& m = node.getRelativeTransformation();
    // The planted 42 survives, so a change of position alone rewrites just the translation and
    // leaves the rotation and scale elements as they were.
    EXPECT_EQ(42, m[0]);
    EXPECT_EQ(core::vector3df(9, 8, 7), m.getTranslation());
}

TEST(NodeTransform, ChildFollowsItsParentOnlyInTheFrameTheParentMoved)
{
    CTestNode parent("p");
    CTestNode* child = new CTestNode("c", nullptr, -1, core::vector3df(1, 0, 0));
    parent.addChild(child);
    child->drop();
    // The first walk settles both nodes and gives the starting point for the comparison.
    parent.onAnimate(0);
    EXPECT_EQ(core::vector3df(1, 0, 0), child->getAbsolutePosition());

    parent.setPosition(core::vector3df(10, 0, 0));
    parent.onAnimate(16);
    // The parent's 10 plus the child's local 1. The child itself was not touched, so the change
    // came down from the parent.
    EXPECT_EQ(core::vector3df(11, 0, 0), child->getAbsolutePosition());
    EXPECT_FALSE(parent.getFlag(N::EF_ABSOLUTE_CHANGED)); // cleared after the children

    // Not recomputed in the next frame: a value written into the cache survives.
    const_cast<core::CMatrix4<f32>&>(child->getAbsoluteTransformation())[12] = 99;
    parent.onAnimate(32);
    // Nothing moved since the last walk, so the planted 99 is not overwritten. Recomputing in this
    // frame would have put 11 back.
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
    // One call on the parent with true also brings the child up to date, since the child is read
    // next without an update of its own.
    parent.updateAbsolutePosition(true);
    // Element 2 of the parent is 2xz + 2yw = 1: local (1, 0, 0) goes to world z = +1.
    const core::vector3df p = child->getAbsolutePosition();
    EXPECT_NEAR(0, p.X, 1e-6f);
    // The child's local x offset of 1 is turned onto z and added to the parent's 5, giving 6.
    EXPECT_NEAR(6, p.Z, 1e-6f);
}

TEST(NodeTransform, SetAbsoluteTransformationTable)
{
    // The local values follow from undoing the parent on a target with translation 5 and scale 2.
    // A parent at (1, 2, 3) gives (4, 3, 2) and keeps scale 2; a parent scaled by 2 gives 5 / 2 =
    // 2.5 and 2 / 2 = 1.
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
        parent.updateAbsolutePosition(false);
        CTestNode* child = new CTestNode("c", nullptr, -1, core::vector3df(7, 7, 7));
        child->setScale(core::vector3df(3, 3, 3));
        parent.addChild(child);
        child->drop();
        child->updateAbsolutePosition(false);
        core::CMatrix4<f32> m;
        m.setScale(core::vector3df(2, 2, 2));
        m.setTranslation(core::vector3df(5, 5, 5));
        // The flag is maintained separately from the elements, so a matrix filled by hand has to
        // be marked as no longer identity.
        m.setIdentityFlag(false);
        child->setAbsoluteTransformation(m);
        // The absolute matrix is stored as given in each of the rows, including the one whose
        // parent cannot be inverted.
        EXPECT_EQ(5, child->getAbsoluteTransformation()[12]);
        EXPECT_TRUE(child->getFlag(N::EF_ABSOLUTE_CHANGED));
        // Position and scale are read back from the derived local transform. Under the singular
        // parent they are still the 7 and 3 set before.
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
    // Compared for exact equality: under an identity parent the matrix is taken over as it is,
    // without rounding from an inverse.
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
    // Exact equality again, so the matrix is not rebuilt from the extracted position, rotation and
    // scale, which would bring in rounding. The scale read below needs a tolerance for that
    // reason.
    EXPECT_EQ(m, node.getRelativeTransformation());
    EXPECT_NEAR(2, node.getScale().Y, 1e-5f);
    EXPECT_EQ(core::vector3df(1, 2, 3), node.getPosition());
    node.setPosition(core::vector3df(0, 0, 0));
    // Changing one component ends the verbatim state: the next read carries the new translation.
    EXPECT_EQ(core::vector3df(0, 0, 0), node.getRelativeTransformation().getTranslation());
}

TEST(NodeTransform, TransformedBoxOfAScaledEmptyNode)
{
    CEmptySceneNode node(-1);
    node.setPosition(core::vector3df(10, 0, 0));
    node.setScale(core::vector3df(2, 2, 2));
    node.updateAbsolutePosition(false);
    // Updating the absolute transform only marks the box as stale. The work is left to the getter.
    EXPECT_TRUE(node.getFlag(N::EF_BOX_OUT_OF_DATE));
    const core::aabbox3df& b = node.getTransformedBoundingBox();
    // The empty node's own box reaches from -1 to 1. Scaled by 2 and moved by 10 this gives 8 to
    // 12 on x and -2 to 2 on the other axes.
    EXPECT_EQ(core::vector3df(8, -2, -2), b.MinEdge);
    EXPECT_EQ(core::vector3df(12, 2, 2), b.MaxEdge);
    // The getter recomputed the box and cleared the mark, so the flag shows whether the stored box
    // is current.
    EXPECT_FALSE(node.getFlag(N::EF_BOX_OUT_OF_DATE));
}

TEST(NodeTransform, DummyMatrixSetsComponentsAndStaysAsSet)
{
    CDummyTransformationSceneNode node(3);
    core::CMatrix4<f32> m;
    m.setTranslation(core::vector3df(5, 6, 7));
    m.setIdentityFlag(false);
    // Stores the matrix and also splits it into position, rotation and scale, which the next three
    // checks read back.
    node.setRelativeTransformationMatrix(m);
    EXPECT_EQ(core::vector3df(5, 6, 7), node.getPosition());
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), node.getRotation());
    EXPECT_EQ(core::vector3df(1, 1, 1), node.getScale());
    EXPECT_FALSE(node.getRelativeTransformationMatrix().getIdentityFlag());
    node.setPosition(core::vector3df(1, 1, 1));
    node.updateAbsolutePosition(false);
    EXPECT_EQ(core::vector3df(1, 1, 1), node.getAbsolutePosition());
    // Moving the node by its position leaves the separately stored matrix at (5, 6, 7), so the two
    // can differ from here on.
    EXPECT_EQ(core::vector3df(5, 6, 7), node.getRelativeTransformationMatrix().getTranslation());

    ISceneNode* copy = node.clone();
    EXPECT_EQ(ESNT_DUMMY_TRANSFORMATION, copy->getType());
    EXPECT_EQ(m, static_cast<CDummyTransformationSceneNode*>(copy)->getRelativeTransformationMatrix());
    EXPECT_EQ(3, copy->getID());
    // clone() returns a reference that belongs to the caller, so it is released here.
    copy->drop();
}

namespace {

// root(a) -> [b -> [A], c]; names compare without case, the parent wins over its child.
struct STree
{
    STree()
    {
        b = add("b", root.get());
        inner = add("A", b);
        c = add("c", root.get());
        inner->setID(5);
        c->setID(5);
    }
    CTestNode* add(const char* name, ISceneNode* parent)
    {
        CTestNode* n = new CTestNode(name);
        // The parent takes its own reference here, so the drop that follows does not destroy the
        // node.
        parent->addChild(n);
        n->drop();
        return n;
    }
    intrusive_ptr<CTestNode> root{new CTestNode("a"), false};
    CTestNode* b = nullptr;
    CTestNode* inner = nullptr;
    CTestNode* c = nullptr;
};

std::vector<std::string> Lines;
// Matches the plain function pointer type of the console hook and copies the text, so a line
// outlives the buffer it was printed from.
void captureLine(const char* line) { Lines.push_back(line); }

} // namespace

TEST(NodeServices, LookupsWalkPreOrderAndIgnoreCase)
{
    STree t;
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromName("A")); // the parent shares the name
    // Starting at b leaves the root out of the search, so the deeper node with the same name is
    // found this time.
    EXPECT_EQ(t.inner, t.b->getSceneNodeFromName("a"));
    EXPECT_EQ(t.c, t.root->getSceneNodeFromName("C"));
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromName("d"));
    // Base nodes have empty UIDs and scopes: only the empty text finds them.
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromUID("x"));
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromScopeID(""));
    t.inner->setVisible(false);
    std::vector<ISceneNode*> all;
    t.root->getSceneNodesFromType(ESNT_ANY, all);
    // Parent before children and siblings in order: a, b, A, c. The node hidden just before is
    // included.
    EXPECT_EQ((std::vector<ISceneNode*>{t.root.get(), t.b, t.inner, t.c}), all);
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromType(ESNT_UNKNOWN));
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromType(ESNT_MESH));
}

TEST(NodeServices, AttributesRoundTripWithAndWithoutEditorValues)
{
    struct Row
    {
        const char* what;
        u32 flags;
        // Number of attributes expected in the set: 8 in the plain case and 10 when the flag value
        // is 2.
        u32 count;
    } rows[] = {{"plain", 0, 8}, {"editor", 2, 10}, {"other flags", 1, 8}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CTestNode source("source", nullptr, 12, core::vector3df(1, 2, 3));
        source.setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
        source.setScale(core::vector3df(2, 3, 4));
        source.setVisible(false);
        source.setIsDebugObject(true);
        source.setAutomaticCulling(EAC_FRUSTUM_BOX);
        source.setCameraOffset(2.5f);
        source.setRenderingLayer(7);
        io::SAttributeReadWriteOptions options;
        options.Flags = r.flags;
        intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
        source.serializeAttributes(set.get(), &options);
        EXPECT_EQ(r.count, set->getAttributeCount());

        // Starts from defaults, so each value that matches below must have come through the
        // attribute set.
        CTestNode copy;
        copy.deserializeAttributes(set.get(), &options);
        EXPECT_STREQ("source", copy.getName());
        EXPECT_EQ(12, copy.getID());
        EXPECT_EQ(core::vector3df(1, 2, 3), copy.getAbsolutePosition());
        EXPECT_EQ(core::quaternion(0, 0.6f, 0, 0.8f), copy.getRotation());
        EXPECT_EQ(core::vector3df(2, 3, 4), copy.getScale());
        EXPECT_FALSE(copy.isVisible());
        EXPECT_TRUE(copy.isDebugObject());
        EXPECT_EQ(EAC_FRUSTUM_BOX, copy.getAutomaticCulling());
        EXPECT_EQ(r.flags == 2 ? 2.5f : 0.0f, copy.getCameraOffset());
        EXPECT_EQ(r.flags == 2 ? 7 : 0, copy.getRenderingLayer());
    }
    CTestNode node;
    // Passing null for both arguments must be harmless in either direction.
    node.serializeAttributes(nullptr, nullptr);
    node.deserializeAttributes(nullptr, nullptr);
}

TEST(NodeServices, CullingValuesSurviveAttributesUnderTheirNames)
{
    struct Row
    {
        u32 value;
        const char* name;
        E_CULLING_TYPE readBack;
    } rows[] = {
        {EAC_OFF, "false", EAC_OFF},
        {EAC_BOX, "box", EAC_BOX},
        {EAC_FRUSTUM_BOX, "frustum_box", EAC_FRUSTUM_BOX},
        {EAC_FRUSTUM_SPHERE, "frustum_sphere", EAC_FRUSTUM_SPHERE},
        {EAC_FRUSTUM_BOX_3, "frustum_box_3", EAC_FRUSTUM_BOX_3},
        // Values without a name behave as no culling and are written so.
        {4, "false", EAC_OFF},
        {1000, "false", EAC_OFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        CTestNode node;
        // Casts a plain number, since 4 and 1000 stand in the table as values without a name. They
        // are written as "false" and read back as EAC_OFF.
        node.setAutomaticCulling(E_CULLING_TYPE(r.value));
        intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
        node.serializeAttributes(set.get(), nullptr);
        EXPECT_STREQ(r.name, set->getEnum("AutomaticCulling"));
        CTestNode copy;
        copy.deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(r.readBack, copy.getAutomaticCulling());
    }
}

TEST(NodeServices, EulerRotationInDegreesIsReadAsAQuaternion)
{
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    // Stored as three angles in degrees and not as a quaternion, so loading has to recognise the
    // three-component form and convert it.
    set->addVector3d("Rotation", core::vector3df(0, 90, 0), false);
    CTestNode node;
    node.deserializeAttributes(set.get(), nullptr);
    const f32 s45 = std::sin(0.78539816f);
    EXPECT_NEAR(0, node.getRotation().X, 1e-6f);
    EXPECT_NEAR(s45, node.getRotation().Y, 1e-6f);
    EXPECT_NEAR(0, node.getRotation().Z, 1e-6f);
    EXPECT_NEAR(s45, node.getRotation().W, 1e-6f);
}

TEST(NodeServices, CloneCopiesTheSubtreeAndAnimatorsWithOwnReferences)
{
    test::Trace log;
    intrusive_ptr<CEmptySceneNode> source(new CEmptySceneNode(9), false);
    source->setName("group");
    source->setPosition(core::vector3df(1, 2, 3));
    // The absolute matrix is compared with the clone's below, so it has to hold the new position
    // before cloning.
    source->updateAbsolutePosition(false);
    source->setRenderingLayer(4);
    for (const char* name : {"x", "y"}) {
        CTestNode* child = new CTestNode(name);
        source->addChild(child);
        child->drop();
    }
    CTestAnimator* animator = new CTestAnimator("spin", &log);
    source->addAnimator(animator);
    animator->drop();
    log.clear();

    // Takes over the reference returned by clone(), which is why a count of exactly 1 is expected
    // next.
    intrusive_ptr<ISceneNode> copy(source->clone(), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_STREQ("group", copy->getName());
    EXPECT_EQ(9, copy->getID());
    EXPECT_EQ(source->getAbsoluteTransformation(), copy->getAbsoluteTransformation());
    EXPECT_EQ(0, copy->getRenderingLayer());
    EXPECT_EQ(nullptr, copy->getSceneManager());
    ASSERT_EQ(2u, copy->getChildren().size());
    for (const ISceneNode& child : copy->getChildren()) {
        // Held by the copy alone: cloning a child must not leave its creation reference behind.
        EXPECT_EQ(1, child.getReferenceCount());
        EXPECT_EQ(copy.get(), child.getParent());
    }
    EXPECT_STREQ("y", copy->getChildren().back().getName());
    ASSERT_EQ(1u, copy->getAnimators().size());
    // The animator is duplicated and not shared, so the clone can run it without affecting the
    // source.
    EXPECT_NE(animator, copy->getAnimators().front());
    EXPECT_EQ(1, copy->getAnimators().front()->getReferenceCount());
    EXPECT_EQ(test::Trace{"bind spin"}, log);
}

TEST(NodeServices, LogTreeBoundsItsDepthAndPrintsNamesAsText)
{
    Lines.clear();
    os::Printer::Console = &captureLine;
    // The name is made of printf conversions. If it were used as a format string, the printed line
    // would differ from the name or the call would read arguments that do not exist.
    intrusive_ptr<CTestNode> root(new CTestNode("%s%n%x"), false);
    ISceneNode* n = root.get();
    for (int depth = 1; depth < 300; ++depth) {
        CTestNode* child = new CTestNode("deep");
        n->addChild(child);
        child->drop();
        n = child;
    }
    // The second argument limits the depth: 1 prints just the root, while 0 below prints the whole
    // chain of 300.
    root->logTree(0, 1);
    ASSERT_EQ(1u, Lines.size());
    EXPECT_EQ("uid= name=%s%n%x scope= type=unkn\n", Lines[0]);
    Lines.clear();
    root->logTree(0, 0);
    os::Printer::Console = nullptr;
    ASSERT_EQ(300u, Lines.size());
    EXPECT_NE(std::string::npos, Lines.back().find("name=deep scope= type=unkn"));
    EXPECT_LT(Lines.back().size(), 256u);
    // One space per level near the top: the line at depth 5 has spaces at positions 0 to 4 and its
    // text starts at position 5.
    EXPECT_EQ(' ', Lines[5][4]);
    EXPECT_EQ('u', Lines[5][5]);
}

using test::SSceneFixture;

namespace {

// The camera becomes active as it is added, so with two calls the second camera is the active one.
// The root owns it after the drop, and the returned pointer is valid until the camera is removed.
CCameraSceneNode* addCamera(SSceneFixture& f, const core::vector3df& position,
                            const core::vector3df& target)
{
    CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
    f.Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    f.Manager->setActiveCamera(camera);
    return camera;
}

// An animator that takes events.
struct CInputAnimator : test::CTestAnimator
{
    explicit CInputAnimator(bool takes) : Takes(takes) {}
    bool isEventReceiverEnabled() const override { return true; }
    bool onEvent(const SEvent&) override
    {
        // Counts the request before answering, so a test can tell an animator that was not asked
        // from one that declined.
        ++Asked;
        return Takes;
    }
    bool Takes;
    int Asked = 0;
};

} // namespace

TEST(CameraNode, DefaultsAndProjectionTable)
{
    CCameraSceneNode camera(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
    EXPECT_EQ(0x5F6D6163u, u32(camera.getType()));
    EXPECT_EQ(core::vector3df(0, 1, 0), camera.getUpVector());
    EXPECT_EQ(1.0f, camera.getNearValue());
    EXPECT_EQ(3000.0f, camera.getFarValue());
    EXPECT_EQ(1.2566371f, camera.getFOV());
    EXPECT_EQ(1.3333334f, camera.getAspectRatio());
    EXPECT_TRUE(camera.isInputReceiverEnabled());
    EXPECT_EQ(EAC_OFF, camera.getAutomaticCulling());
    // A camera cannot be cloned. The call returns null, which callers cloning a subtree have to
    // expect.
    EXPECT_EQ(nullptr, camera.clone());

    // The vertical scale is the cotangent of half the field of view, about 1.376 for 1.2566
    // radians. The horizontal element is this value divided by the aspect ratio, about 1.032.
    const f32 h = f32(1.0 / std::tan(1.2566371 / 2.0));
    struct Row
    {
        const char* what;
        std::function<void(CCameraSceneNode&)> set;
        // The depth terms for near 1 and far 3000 are 3000 / 2999 and its negative. With far at
        // infinity they reach their limits of 1 and -1.
        std::vector<std::pair<int, f32>> elements; // every other element is 0
    } rows[] = {
        {"default", [](CCameraSceneNode&) {},
         {{0, f32(h / 1.3333334f)}, {5, h}, {10, 3000.0f / 2999.0f}, {11, 1}, {14, -3000.0f / 2999.0f}}},
        {"far at infinity", [](CCameraSceneNode& c) { c.setFarToInifinity(true); },
         {{0, f32(h / 1.3333334f)}, {5, h}, {10, 1}, {11, 1}, {14, -1}}},
        {"orthogonal", [](CCameraSceneNode& c) {
             // Passing true switches to an orthogonal projection, and the setters after it then
             // rebuild that kind. Near 1 and far 101 give a depth scale of 1 / 100 and an offset
             // of -0.01; a magnification of 10 gives 0.1 vertically and, divided by aspect 2, 0.05
             // horizontally.
             c.setProjectionMatrix(c.getProjectionMatrix(), true);
             c.setNearValue(1);
             c.setFarValue(101);
             c.setAspectRatio(2);
             c.setMAG(10);
         },
         {{0, 0.05f}, {5, 0.1f}, {10, 0.01f}, {14, -0.01f}, {15, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CCameraSceneNode c(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
        r.set(c);
        const core::CMatrix4<f32>& m = c.getProjectionMatrix();
        EXPECT_FALSE(m.getIdentityFlag());
        for (int i = 0; i < 16; ++i) {
            // An element the row does not list must be 0, so a stray value anywhere in the matrix
            // is caught too.
            f32 expected = 0;
            for (const auto& e : r.elements)
                if (e.first == i)
                    expected = e.second;
            EXPECT_NEAR(expected, m[i], 1e-6f) << "element " << i;
        }
    }
}

TEST(CameraNode, ViewBasisAndTheStraightDownFallback)
{
    SSceneFixture f;
    CCameraSceneNode* camera = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    camera->setTarget(core::vector3df(0, 0, 5));
    EXPECT_TRUE(camera->getViewMatrix().getIdentityFlag()); // nothing until registration
    camera->onRegisterSceneNode();
    const core::CMatrix4<f32>& v = camera->getViewMatrix();
    // The camera's axes are stored in elements 0, 4, 8 and so on. The first is view x up, (0, 0,
    // 1) x (0, 1, 0) = (-1, 0, 0).
    EXPECT_EQ(core::vector3df(-1, 0, 0), core::vector3df(v[0], v[4], v[8]));
    EXPECT_EQ(core::vector3df(0, 1, 0), core::vector3df(v[1], v[5], v[9]));
    EXPECT_EQ(core::vector3df(0, 0, 1), core::vector3df(v[2], v[6], v[10]));

    // Placed straight above the target, the camera looks along its own up vector. The cross
    // product of the two would be zero and give no x axis.
    camera->setPosition(core::vector3df(0, 10, 0));
    camera->updateAbsolutePosition(false);
    camera->setTarget(core::vector3df(0, 0, 0));
    camera->onRegisterSceneNode();
    // The view is built with up (0.5, 1, 0): z = (0, -1, 0), x = z x up = (0, 0, 0.5) normalised.
    const core::CMatrix4<f32>& d = camera->getViewMatrix();
    EXPECT_EQ(core::vector3df(0, 0, 1), core::vector3df(d[0], d[4], d[8]));
    // The tilted up vector is used for building the view alone. The one the user set is still
    // reported unchanged.
    EXPECT_EQ(core::vector3df(0, 1, 0), camera->getUpVector());
    // Matrix 4 of the frustum must be the inverse of the view, so the product is the identity: 1
    // at elements 0, 5, 10 and 15, where the index divides by 5, and 0 elsewhere.
    const core::CMatrix4<f32> product = d * camera->getViewFrustum()->Matrices[4];
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1 : 0, product[i], 1e-5f);
}

TEST(CameraNode, FrustumOfASquareRightAngledView)
{
    SSceneFixture f;
    CCameraSceneNode* camera = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    // A right angle with aspect 1 makes the half width equal to the distance, so the far corners
    // at depth 100 lie at plus and minus 100.
    camera->setFOV(1.5707964f);
    camera->setAspectRatio(1);
    camera->setFarValue(100);
    camera->onRegisterSceneNode();
    const SViewFrustum& fr = *camera->getViewFrustum();
    // Length of each component of a unit normal on a side plane, as those planes stand at 45
    // degrees to the view axis.
    const f32 r = 1.0f / std::sqrt(2.0f);
    // Normals point out of the frustum: a point is outside when normal · point + d is positive.
    // For plane 0, depth 50 gives 50 - 100 = -50, inside, and depth 150 gives 50, outside.
    struct Row
    {
        int plane;
        core::vector3df normal;
        f32 d;
    };
    // The camera's x axis is z x up, (-1, 0, 0) here: its left plane faces world +x.
    const Row rows[] = {{0, {0, 0, 1}, -100}, {1, {0, 0, -1}, 1}, {2, {r, 0, -r}, 0},
                        {3, {-r, 0, -r}, 0},  {4, {0, -r, -r}, 0}, {5, {0, r, -r}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plane);
        EXPECT_NEAR(row.normal.X, fr.Planes[row.plane].Normal.X, 1e-5f);
        EXPECT_NEAR(row.normal.Y, fr.Planes[row.plane].Normal.Y, 1e-5f);
        EXPECT_NEAR(row.normal.Z, fr.Planes[row.plane].Normal.Z, 1e-5f);
        EXPECT_NEAR(row.d, fr.Planes[row.plane].D, 1e-3f);
    }
    EXPECT_NEAR(-100, fr.BoundingBox.MinEdge.X, 1e-2f);
    EXPECT_NEAR(100, fr.BoundingBox.MaxEdge.Y, 1e-2f);
    // The box starts at 0 and not at the near distance of 1, so it includes the camera's own
    // position.
    EXPECT_NEAR(0, fr.BoundingBox.MinEdge.Z, 1e-5f);
    EXPECT_NEAR(100, fr.BoundingBox.MaxEdge.Z, 1e-2f);

    // The real camera's culling rows: outside only the top plane is culled by the full test
    // and kept by the three-plane test.
    const core::aabbox3df aboveTop(core::vector3df(-1, 20, 9), core::vector3df(1, 30, 11));
    // The corner closest to the view has y = 20 and z = 11. On plane 5 this gives (20 - 11) /
    // sqrt(2), about 6.4, so the whole box lies above the frustum.
    EXPECT_TRUE(f.Manager->isCulled(aboveTop, EAC_FRUSTUM_BOX));
    EXPECT_FALSE(f.Manager->isCulled(aboveTop, EAC_FRUSTUM_BOX_3));
    const core::aabbox3df inside(core::vector3df(-1, -1, 9), core::vector3df(1, 1, 11));
    EXPECT_FALSE(f.Manager->isCulled(inside, EAC_FRUSTUM_BOX));
    // Turned 45 degrees, the camera's box reaches past the far plane at the sides.
    camera->setTarget(core::vector3df(1, 0, 1));
    // Changing the target does not rebuild the frustum. Registering does, so without this call the
    // culling below would use the old direction.
    camera->onRegisterSceneNode();
    const core::aabbox3df beyondFar(core::vector3df(72, -1, 72), core::vector3df(74, 1, 74));
    // The near corner (72, 72) is 72 * sqrt(2), about 101.8, along the view and so past the far
    // plane at 100. The axis-aligned box around the turned frustum reaches further than that and
    // keeps it.
    EXPECT_FALSE(f.Manager->isCulled(beyondFar, EAC_BOX));
    EXPECT_TRUE(f.Manager->isCulled(beyondFar, EAC_FRUSTUM_BOX));
    EXPECT_TRUE(f.Manager->isCulled(beyondFar, EAC_FRUSTUM_BOX_3));
}

TEST(CameraNode, OnlyTheActiveCameraIsDrawnAndRemovingItClearsIt)
{
    SSceneFixture f;
    CCameraSceneNode* other = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    CCameraSceneNode* active = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0));
    // Moves the inactive camera, so that the later check can tell whether the frame still updated
    // it.
    other->setPosition(core::vector3df(5, 0, 0));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The view handed to the driver is the active camera's.
    EXPECT_EQ(active->getViewMatrix(), f.Driver->getTransform(video::ETS_VIEW));
    EXPECT_EQ(active->getProjectionMatrix(), f.Driver->getTransform(video::ETS_PROJECTION));
    // The other camera still followed its node.
    EXPECT_EQ(core::vector3df(5, 0, 0), other->getViewFrustum()->CameraPosition);
    // Removing a camera that is not active must leave the active one in place. The removed pointer
    // is not used again.
    other->remove();
    EXPECT_EQ(active, f.Manager->getActiveCamera());
    active->remove();
    // The manager must forget the active camera when it leaves the tree, or it would keep pointing
    // at a node that may be gone.
    EXPECT_EQ(nullptr, f.Manager->getActiveCamera());
}

TEST(CameraNode, EventsGoToReceivingAnimatorsUntilOneTakesIt)
{
    intrusive_ptr<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false), false);
    CInputAnimator* first = new CInputAnimator(true);
    CInputAnimator* second = new CInputAnimator(true);
    camera->addAnimator(first);
    camera->addAnimator(second);
    SEvent e{};
    // The first animator takes the event, so the second is not asked and its counter stays at 0.
    EXPECT_TRUE(camera->onEvent(e));
    EXPECT_EQ(1, first->Asked);
    EXPECT_EQ(0, second->Asked);
    // Switching off the camera's receiver stops events before any animator sees them: the call
    // returns false and the first counter stays at 1.
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(camera->onEvent(e));
    EXPECT_EQ(1, first->Asked);
    first->drop();
    second->drop();
}

TEST(CameraNode, AttributesKeepTheRenderTargetAspect)
{
    CCameraSceneNode source(-1, core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), false);
    source.setFOV(1.0f);
    source.setNearValue(2);
    source.setFarValue(500);
    source.setAspectRatio(2);
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    source.serializeAttributes(set.get(), nullptr);
    // The aspect ratio of 2 is written out, but loading does not take it over: the copy ends up
    // with its own 4/3 while the other lens values are restored.
    EXPECT_EQ(2.0f, set->getFloat("Aspect"));
    CCameraSceneNode copy(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false);
    copy.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(core::vector3df(4, 5, 6), copy.getTarget());
    EXPECT_EQ(1.0f, copy.getFOV());
    EXPECT_EQ(2.0f, copy.getNearValue());
    EXPECT_EQ(500.0f, copy.getFarValue());
    EXPECT_EQ(1.3333334f, copy.getAspectRatio()); // no driver: 4/3
}

TEST(LightNode, BoxAndCullingByTypeAndRadius)
{
    CLightSceneNode plain(false);
    EXPECT_EQ(video::ELT_POINT, plain.getLight()->Type);
    // Without a radius the light reaches everywhere, so culling is off and the box is just a
    // unit-sized marker from -1 to 1.
    EXPECT_EQ(FLT_MAX, plain.getLight()->Radius);
    EXPECT_EQ(EAC_OFF, plain.getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), plain.getBoundingBox());
    EXPECT_EQ(0x7468676Cu, u32(plain.getType()));

    CLightSceneNode light(-1, core::vector3df(0, 0, 0), video::SColorf(1, 0.5f, 0, 1), 4);
    EXPECT_EQ(1.0f, light.getLight()->DiffuseColor.r);
    // The specular colour is the diffuse colour lifted towards white: 0.3 + 0.7 * 0.5 = 0.65 for
    // green and 0.3 + 0 = 0.3 for blue.
    EXPECT_NEAR(0.65f, light.getLight()->SpecularColor.g, 1e-6f);
    EXPECT_NEAR(0.3f, light.getLight()->SpecularColor.b, 1e-6f);
    // The box edge is twice the radius, 2 * 4 = 8. A finite radius also turns box culling on.
    EXPECT_EQ(core::vector3df(8, 8, 8), light.getBoundingBox().MaxEdge);
    EXPECT_EQ(EAC_BOX, light.getAutomaticCulling());

    // A radius of 0 counts as finite: the box shrinks to the origin, and culling stays on.
    CLightSceneNode zero(-1, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1, 1), 0);
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), zero.getBoundingBox());
    EXPECT_EQ(EAC_BOX, zero.getAutomaticCulling());

    // The type is changed on the light itself, without telling the node, so box and culling mode
    // must be worked out when asked for.
    light.getLight()->Type = video::ELT_DIRECTIONAL;
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), light.getBoundingBox());
    EXPECT_EQ(EAC_OFF, light.getAutomaticCulling());
    light.getLight()->Type = video::ELT_AMBIENT;
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), light.getBoundingBox());
}

TEST(LightNode, TheLightFollowsTheNodeAndOutlivesItWhereItWas)
{
    intrusive_ptr<video::CLight> held;
    {
        intrusive_ptr<CLightSceneNode> node(
            new CLightSceneNode(-1, core::vector3df(1, 2, 3), video::SColorf(1, 1, 1, 1), 10), false);
        EXPECT_EQ(core::vector3df(1, 2, 3), node->getLight()->Transformation.Matrix->getTranslation());
        node->setPosition(core::vector3df(7, 8, 9));
        // The light sees the node's absolute transform, so a new local position reaches it after
        // this update.
        node->updateAbsolutePosition(false);
        EXPECT_EQ(core::vector3df(7, 8, 9), node->getLight()->Transformation.Matrix->getTranslation());
        // Keeps the light alive beyond the inner scope, where the node that owns the referenced
        // matrix is destroyed.
        held = node->getLight();

        intrusive_ptr<ISceneNode> copy(node->clone(), false);
        CLightSceneNode* light = static_cast<CLightSceneNode*>(copy.get());
        EXPECT_NE(held, light->getLight());
        EXPECT_EQ(10.0f, light->getLight()->Radius);
        // Changes the clone's light to show that it is a separate object: the original keeps its
        // radius of 10.
        light->getLight()->Radius = 3;
        EXPECT_EQ(10.0f, held->Radius);
        // Compares addresses, not contents: the clone's light must follow the clone's own matrix
        // and not the source's.
        EXPECT_EQ(light->getLight()->Transformation.Matrix, &light->getAbsoluteTransformation());
    }
    // Run under ASan: the light no longer points into the destroyed node.
    EXPECT_FALSE(held->Transformation.Attached);
    // The last position of the node is still readable, so the light received its own copy of the
    // matrix when the node went away.
    EXPECT_EQ(core::vector3df(7, 8, 9), held->Transformation.Matrix->getTranslation());
}

TEST(LightNode, LightsReachTheDriverNearestFirstUpToItsLimit)
{
    SSceneFixture f(2);
    addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    CLightSceneNode* lights[3];
    // Deliberately out of order. With a limit of two, the lights at 5 and 20 are the nearest, and
    // the one at 5, which is lights[1], has to come first.
    const f32 distances[] = {50, 5, 20};
    for (int i = 0; i < 3; ++i) {
        lights[i] = new CLightSceneNode(-1, core::vector3df(0, 0, distances[i]),
                                        video::SColorf(1, 1, 1, 1), 1);
        f.Manager->getRootSceneNode()->addChild(lights[i]);
        lights[i]->drop();
    }
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(2u, f.Driver->getDynamicLightCount());
    EXPECT_EQ(lights[1]->getLight(), f.Driver->getDynamicLight(0));

    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    lights[0]->serializeAttributes(set.get(), nullptr);
    EXPECT_EQ(1u, set->getGroupsCount() > 0 ? 1u : 0u);
    // The light's own values live in a nested group, which must be entered to read them and left
    // again before the whole set is loaded.
    set->push("Light");
    EXPECT_EQ(1.0f, set->getFloat("Radius"));
    set->pop();
    CLightSceneNode copy(false);
    copy.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(1.0f, copy.getLight()->Radius);
    EXPECT_EQ(core::vector3df(0, 0, 50), copy.getAbsolutePosition());
}

using core::vector3df;

namespace {

// Compares component by component, so a failure names the axis that is off.
void expectNear(const vector3df& expected, const vector3df& actual, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// A 400 x 300 target and a real camera at (0, 0, -10) looking at the origin.
struct SViewScene : test::SSceneFixture
{
    SViewScene()
    {
        Driver->pushRenderTarget(intrusive_ptr<video::IRenderTarget>(
            new video::CNullDriver::CFramebuffer(Driver.get(), core::dimension2d<int>(400, 300)),
            false));
        Camera = new CCameraSceneNode(-1, vector3df(0, 0, -10), vector3df(0, 0, 0), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        // No frame has been drawn yet, so the matrices are computed by hand. The absolute position
        // comes first because the view is built from it.
        Camera->updateAbsolutePosition(false);
        Camera->recalculateMatrices();
    }
    // Runs before the base fixture is torn down, so the driver still exists when the target is
    // popped.
    ~SViewScene() { Driver->popRenderTarget(); }
    CCameraSceneNode* Camera = nullptr;
};

// A font that records what it is asked to draw; a bitmap font when given a sprite bank.
class CRecordingFont : public gui::IGUIFontBitmap
{
public:
    explicit CRecordingFont(gui::IGUISpriteBank* bank = nullptr, bool bitmap = true)
        : Bank(bank), Bitmap(bitmap)
    {
    }
    // Of the drawing functions only this wide-character one records. Text drawn through another
    // overload would show up as a missing entry.
    void draw(const wchar_t* text, const core::rect<int>& position, video::SColor colour,
              bool hcenter, bool vcenter, const core::rect<int>* clip) override
    {
        Texts.push_back(text);
        Rects.push_back(position);
        Colours.push_back(colour);
        // True only when both directions are centred and no clip rectangle was given, so one flag
        // covers three arguments.
        Centred.push_back(hcenter && vcenter && !clip);
    }
    void draw(const char*, const core::rect<int>&, video::SColor, bool, bool,
              const core::rect<int>*) override
    {
    }
    void drawInTexture(const wchar_t*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    void drawInTexture(const char*, const intrusive_ptr<video::ITexture>&, const core::rect<int>&,
                       video::SColor, bool, bool) override
    {
    }
    core::dimension2d<int> getDimension(const wchar_t*) const override { return {6, 10}; }
    core::dimension2d<int> getDimension(const char*) const override { return {6, 10}; }
    s32 getCharacterFromPos(const wchar_t*, s32) const override { return -1; }
    gui::EGUI_FONT_TYPE getType() const override
    {
        // Lets one class play both roles: the billboard text node accepts the bitmap type and
        // refuses the other.
        return Bitmap ? gui::EGFT_BITMAP : gui::EGFT_VECTOR;
    }
    void setKerningWidth(s32) override {}
    void setKerningHeight(s32) override {}
    void setBorder(u32, video::SColor) override {}
    s32 getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    s32 getKerningHeight() const override { return 0; }
    void setTracking(s32) override {}
    s32 getTracking() const override { return 0; }
    gui::IGUISpriteBank* getSpriteBank() const override { return Bank; }
    u32 getSpriteNoFromChar(const wchar_t*) const override { return 0; }

    // A plain pointer without a reference, so the bank must outlive the font.
    gui::IGUISpriteBank* Bank;
    bool Bitmap;
    std::vector<std::wstring> Texts;
    std::vector<core::rect<int>> Rects;
    std::vector<video::SColor> Colours;
    std::vector<bool> Centred;
};

} // namespace

TEST(BillboardNode, SizeBoxAndColours)
{
    const video::SColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
    CBillboardSceneNode b(nullptr, 3, vector3df(1, 2, 3), core::dimension2d<f32>(0, 4), red, blue);
    EXPECT_EQ(ESNT_BILLBOARD, b.getType());
    // The width was passed as 0 and is replaced by 1, while the valid height of 4 is kept.
    EXPECT_EQ(1.0f, b.getSize().Width);
    EXPECT_EQ(4.0f, b.getSize().Height);
    // The expected half-extent of 4/6 fits (width + height) / 6 with the width as it was passed,
    // 0.
    EXPECT_FLOAT_EQ(4.0f / 6.0f, b.getBoundingBox().MaxEdge.X);
    EXPECT_FLOAT_EQ(-4.0f / 6.0f, b.getBoundingBox().MinEdge.Z);
    video::SColor top, bottom;
    b.getColor(top, bottom);
    EXPECT_EQ(red, top);
    EXPECT_EQ(blue, bottom);
    // Texture coordinates by corner: (1,1), (1,0), (0,1), (0,0).
    EXPECT_EQ(1.0f, b.getVertices()[0].U);
    EXPECT_EQ(0.0f, b.getVertices()[1].V);
    EXPECT_EQ(0.0f, b.getVertices()[3].U);
    // The single-colour form sets the top and the bottom shade together.
    b.setColor(blue);
    b.getColor(top, bottom);
    EXPECT_EQ(blue, top);
    EXPECT_EQ(blue, bottom);

    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    // A size of 0 read from attributes is replaced by 1 just like one given to the constructor,
    // and (1 + 1) / 6 gives the half-extent of 1/3.
    a->addFloat("Width", 0, false);
    a->addFloat("Height", 0, false);
    a->addColor("Shade_Top", red, false);
    a->addColor("Shade_Down", blue, false);
    b.deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1.0f, b.getSize().Width);
    EXPECT_EQ(1.0f, b.getSize().Height);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, b.getBoundingBox().MaxEdge.Y);
    b.getColor(top, bottom);
    EXPECT_EQ(red, top);
    EXPECT_EQ(blue, bottom);
    EXPECT_EQ(red, b.getVertices()[3].Color) << "every top corner takes the top shade";

    intrusive_ptr<io::CAttributes> out(new io::CAttributes(nullptr), false);
    b.serializeAttributes(out.get(), nullptr);
    // The corrected size is what gets written, not the 0 that was read.
    EXPECT_EQ(1.0f, out->getFloat("Width"));
    EXPECT_EQ(red, out->getColor("Shade_Top"));
}

TEST(BillboardNode, CornersFaceTheCameraAndTurnWithTheNode)
{
    SViewScene f;
    const video::SColor white(255, 255, 255, 255);
    CBillboardSceneNode* b = new CBillboardSceneNode(f.Driver.get(), -1, vector3df(0, 0, 0),
                                                     core::dimension2d<f32>(2, 4), white, white);
    f.Manager->getRootSceneNode()->addChild(b);
    b->drop();
    b->updateAbsolutePosition(false);
    // Baseline count, so the checks depend on the draws made by this test and not on earlier ones.
    const size_t draws = f.Driver->Draws.size();
    b->render(nullptr);
    EXPECT_EQ(draws, f.Driver->Draws.size()) << "null render data updates without drawing";
    // view (0,0,1), up (0,1,0): H = view x up = (-1,0,0), V = view x H = (0,-2,0).
    const vector3df expected[4] = {{-1, -2, 0}, {-1, 2, 0}, {1, -2, 0}, {1, 2, 0}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(expected[i], b->getVertices()[i].Pos);
        // The normal points from the billboard towards the camera, which stands at z = -10.
        expectNear({0, 0, -1}, b->getVertices()[i].Normal);
    }
    // Turned 90 degrees about z: each corner turns a quarter about the centre.
    const f32 s = 0.70710678f;
    // A quarter turn about z that takes (x, y) to (y, -x): corner (-1, -2) becomes (-2, 1).
    b->setRotation(core::quaternion(0, 0, s, s));
    b->render(nullptr);
    const vector3df turned[4] = {{-2, 1, 0}, {2, 1, 0}, {-2, -1, 0}, {2, -1, 0}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(turned[i], b->getVertices()[i].Pos, 1e-4f);
    }
    // Drawn: one strip of four vertices read from the node's own array, in world space.
    test::SMaterials materials(f.Driver.get());
    b->setMaterial(materials.solid("sprite"));
    // Undoes the turn, so the drawn positions can be compared with the first table of corners.
    b->setRotation(core::quaternion(0, 0, 0, 1));
    // A non-null argument asks for real drawing. Address 1 cannot be read, so render must test the
    // pointer without following it.
    b->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(draws + 1, f.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = f.Driver->Draws.back();
    EXPECT_EQ(4u, d.VertexCount);
    // The corners are already in world coordinates. A node transform set as the world matrix would
    // apply the placement twice.
    EXPECT_TRUE(d.WorldIdentity);
    EXPECT_EQ(u16(video::EPT_TRIANGLE_STRIP), d.Primitives.PrimitiveType);
    ASSERT_EQ(4u, d.Positions.size());
    for (u32 i = 0; i < 4; ++i)
        expectNear(expected[i], d.Positions[i]);
    // Filed in the automatic pass with its material.
    EXPECT_EQ(b->getMaterial(0), static_cast<ISceneNode*>(b)->getMaterial(7));
}

TEST(BillboardNode, CloneSharesTheMaterialAndIsWhite)
{
    test::SSceneFixture f;
    test::SMaterials materials(f.Driver.get());
    const video::SColor red(255, 0, 0, 255);
    CBillboardSceneNode* b = new CBillboardSceneNode(f.Driver.get(), 9, vector3df(4, 5, 6),
                                                     core::dimension2d<f32>(3, 3), red, red);
    f.Manager->getRootSceneNode()->addChild(b);
    b->drop();
    b->setMaterial(materials.solid());
    ISceneNode* copy = b->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(b->getMaterial(0).get(), copy->getMaterial(0).get());
    video::SColor top, bottom;
    static_cast<CBillboardSceneNode*>(copy)->getColor(top, bottom);
    // The original is red, so white here shows that the colours are not carried over, unlike the
    // material, id and position.
    EXPECT_EQ(video::SColor(255, 255, 255, 255), top);
    EXPECT_EQ(9, copy->getID());
    EXPECT_EQ(vector3df(4, 5, 6), copy->getPosition());
    copy->drop();
}

TEST(TextNode, TextIsCentredOnTheProjectedPixel)
{
    SViewScene f;
    intrusive_ptr<CRecordingFont> font(new CRecordingFont(), false);
    CTextSceneNode* t =
        new CTextSceneNode(-1, font.get(), f.Manager->getSceneCollisionManager(),
                           vector3df(0, 0, 0), L"hello", video::SColor(255, 255, 0, 255));
    f.Manager->getRootSceneNode()->addChild(t);
    t->drop();
    // One reference from the test and one from the node, which therefore keeps the font alive by
    // itself.
    EXPECT_EQ(2, font->getReferenceCount());
    EXPECT_EQ(EAC_OFF, t->getAutomaticCulling());
    EXPECT_EQ(nullptr, t->clone());
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(1u, font->Texts.size());
    EXPECT_EQ(L"hello", font->Texts[0]);
    // The node sits where the camera looks, which projects to the middle of the 400 x 300 target,
    // (200, 150). The rectangle is one pixel wide and high, and centring places the text around
    // it.
    EXPECT_EQ(core::rect<int>(200, 150, 201, 151), font->Rects[0]);
    EXPECT_TRUE(font->Centred[0]);
    EXPECT_EQ(video::SColor(255, 255, 0, 255), font->Colours[0]);
    // Text and colour are changed between two frames, and the second draw must use both new
    // values.
    t->setText(L"bye");
    t->setTextColor(video::SColor(1, 2, 3, 4));
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(2u, font->Texts.size());
    EXPECT_EQ(L"bye", font->Texts[1]);
    EXPECT_EQ(video::SColor(1, 2, 3, 4), font->Colours[1]);
}

TEST(TextNode, WithoutFontItRegistersAndDrawsNothing)
{
    SViewScene f;
    // Created through the factory by type name, so no font is supplied and the node has its
    // default text and colour.
    ISceneNode* t = f.Manager->addSceneNode("text", nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(ESNT_TEXT, t->getType());
    EXPECT_EQ(L"example", static_cast<CTextSceneNode*>(t)->getText());
    EXPECT_EQ(video::SColor(255, 255, 255, 100), static_cast<CTextSceneNode*>(t)->getTextColor());
    // Nothing is compared afterwards: the frame just has to complete with a text node that has no
    // font.
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
}

TEST(BillboardTextNode, OneMaterialPerFontTextureAndNoDrawing)
{
    SViewScene f;
    intrusive_ptr<gui::CGUISpriteBank> bank(new gui::CGUISpriteBank(nullptr), false);
    for (const char* name : {"a", "b", "c"})
        bank->addTexture(test::MakePlainTexture(name, 8, 8));
    intrusive_ptr<CRecordingFont> font(new CRecordingFont(bank.get()), false);
    CBillboardTextSceneNode node(f.Driver->getMaterialRendererManager(), -1, font.get(), L"x",
                                 vector3df(0, 0, 0), core::dimension2d<f32>(0, 2),
                                 video::SColor(1, 1, 1, 1), video::SColor(2, 2, 2, 2));
    EXPECT_EQ(font.get(), node.getFont());
    EXPECT_EQ(3u, node.getMaterialCount());
    EXPECT_TRUE(node.getMaterial(2));
    // An index past the last material gives an empty pointer rather than failing.
    EXPECT_FALSE(node.getMaterial(3));
    EXPECT_EQ(1.0f, node.getSize().Width);
    EXPECT_EQ(EAC_BOX, node.getAutomaticCulling());
    // Both setters have no effect on this node: the top colour read next is still the one given to
    // the constructor.
    node.setText(L"ignored");
    node.setColor(video::SColor(9, 9, 9, 9));
    video::SColor top, bottom;
    node.getColor(top, bottom);
    EXPECT_EQ(video::SColor(1, 1, 1, 1), top);

    test::CCapturingLogger log;
    // A font that is not a bitmap font and has no sprite bank. The node must refuse it.
    intrusive_ptr<CRecordingFont> vector(new CRecordingFont(nullptr, false), false);
    CBillboardTextSceneNode refused(f.Driver->getMaterialRendererManager(), -1, vector.get(), L"",
                                    vector3df(0, 0, 0), core::dimension2d<f32>(1, 1),
                                    video::SColor(), video::SColor());
    EXPECT_EQ(nullptr, refused.getFont());
    EXPECT_EQ(0u, refused.getMaterialCount());
    // The refused font is not kept, so the count is back at the test's own reference.
    EXPECT_EQ(1, vector->getReferenceCount());
}

TEST(SkyBoxNode, FacesCullingAndRegistration)
{
    SViewScene f;
    const intrusive_ptr<video::ITexture> none;
    intrusive_ptr<video::ITexture> top = test::MakePlainTexture("top", 4, 4);
    // Five of the six faces have no texture, yet the node still creates six materials.
    CSkyBoxSceneNode* sky = new CSkyBoxSceneNode(f.Driver.get(), top, none, none, none, none, none, 5);
    f.Manager->getRootSceneNode()->addChild(sky);
    sky->drop();
    EXPECT_EQ(ESNT_SKY_BOX, sky->getType());
    EXPECT_EQ(EAC_OFF, sky->getAutomaticCulling());
    // The box is a single point, so culling by it would make the sky vanish whenever the origin is
    // out of view. Culling is off for this node.
    EXPECT_EQ(core::aabbox3df(vector3df(0, 0, 0), vector3df(0, 0, 0)), sky->getBoundingBox());
    EXPECT_EQ(6u, sky->getMaterialCount());
    EXPECT_FALSE(sky->getMaterial(6));
    // The node itself sets the texture to clamp. Repeating would blend in texels from the opposite
    // edge and show seams where faces meet.
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, top->getWrapS());
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, top->getWrapT());

    // 24 vertices of 20 bytes: texture coordinates first, then the position.
    const video::CVertexStreams& streams = *sky->getVertexStreams();
    EXPECT_EQ(24u, streams.getVertexCount());
    const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
    const video::SVertexStream* uv = streams.getStream(video::EVA_TEXCOORD0);
    EXPECT_EQ(8u, position->Offset);
    EXPECT_EQ(0u, uv->Offset);
    EXPECT_EQ(20u, position->Stride);
    video::SMapBufferRead map(intrusive_ptr<const video::IBuffer>(position->Buffer),
                              video::EBRMA_DEFAULT);
    // Read as floats, a vertex takes 20 / 4 = 5 of them: u, v, x, y, z. Vertex 16 therefore starts
    // at float 80, with y at 83 and z at 84.
    const f32* v = static_cast<const f32*>(map.Pointer);
    // Vertex 16 (the top face's first): u, v = 1, 1 at (10, 10, -10).
    EXPECT_EQ(1.0f, v[16 * 5 + 0]);
    EXPECT_EQ(10.0f, v[16 * 5 + 3]);
    EXPECT_EQ(-10.0f, v[16 * 5 + 4]);

    // Registered in the sky pass every frame, not culled; a shared material clone.
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ISceneNode* copy = sky->clone();
    ASSERT_NE(nullptr, copy);
    // The same material object is used by the original and the copy, so a change made to it shows
    // on both.
    EXPECT_EQ(sky->getMaterial(4).get(), copy->getMaterial(4).get());
    EXPECT_EQ(nullptr, copy->getParent());
    EXPECT_EQ(5, copy->getID());
    copy->drop();
}

TEST(SkyBoxNode, OrthogonalFaceChoice)
{
    // Faces are numbered 0 for +x, 1 for +z, 2 for -x, 3 for -z, 4 for +y and 5 for -y. The last
    // two rows fix how ties between axes are decided.
    struct Row
    {
        vector3df direction;
        u32 face;
    } rows[] = {
        {{1, 0, 0}, 0},  {{-1, 0, 0}, 2}, {{0, 1, 0}, 4},  {{0, -1, 0}, 5}, {{0, 0, 1}, 1},
        {{0, 0, -1}, 3}, {{1, 0.5f, 1}, 0}, // |x| = |z| > |y|: x dominates
        {{-1, -1, 0.5f}, 2},                  // |x| = |y| >= |z|: x dominates
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.face, CSkyBoxSceneNode::faceLookedAt(r.direction))
            << r.direction.X << "," << r.direction.Y << "," << r.direction.Z;
}

// The sky box and billboard-text nodes with the built-in effects on Mesa: the sky box shows
// the texture of the face the camera looks at in each of the six directions, and the
// billboard text gets one built-in texture-alpha material per texture of the GUI's built-in
// font, each holding its texture.
namespace {

class GLBuiltInEffectNodes : public testsupport::GLDeviceTest
{
protected:
    GLBuiltInEffectNodes() : GLDeviceTest("effectnodes") {}
    // Writes the effect files into the test's folder and passes on success or failure together
    // with the error text.
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
    void SetUp() override
    {
        testsupport::GLDeviceTest::SetUp();
        // The base set-up creates the device. If it is missing, this stops before the pointer is
        // used, leaving Driver and Manager null.
        ASSERT_NE(nullptr, Device);
        Driver = Device->getVideoDriver();
        Manager = Device->getSceneManager();
    }
    void TearDown() override
    {
        // Empties the scene while the device still exists, because the nodes hold textures and
        // materials made by its driver. Manager is null when the set-up stopped early.
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
        testsupport::GLDeviceTest::TearDown();
    }

    // Makes a 4 x 4 texture of a single colour, so the sampled texel does not matter. The alpha of
    // the given colour is ignored and written as 255.
    intrusive_ptr<video::ITexture> solid(const char* name, video::SColor c)
    {
        intrusive_ptr<video::CImage> image = Driver->getTextureManager()->createImage(
            video::EPF_R8G8B8A8, core::dimension2d<int>(4, 4));
        u8* p = image->getData();
        for (int i = 0; i < 16; ++i, p += 4)
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        return Driver->getTextureManager()->addTexture(name, image, false, video::ETL_LINEAR);
    }

    video::IVideoDriver* Driver = nullptr;
    CSceneManager* Manager = nullptr;
};

intrusive_ptr<video::ITexture> textureOf(const video::CMaterial& material)
{
    intrusive_ptr<video::ITexture> texture;
    // Looks the texture up through the renderer's parameter list. 0xFFFF means that there is no
    // such parameter, and the empty pointer is returned.
    const u16 parameter = material.getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    if (parameter != 0xFFFF)
        material.getParameter(parameter, 0, texture);
    return texture;
}

TEST_F(GLBuiltInEffectNodes, SkyBoxShowsTheFaceLookedAt)
{
    const video::SColor colours[6] = {{250, 0, 0, 255},   {0, 250, 0, 255},   {0, 0, 250, 255},
                                      {250, 250, 0, 255}, {0, 250, 250, 255}, {250, 0, 250, 255}};
    // In the order of the constructor's arguments, so one index selects the name, the colour and
    // the texture.
    const char* names[6] = {"top.rgba", "bottom.rgba", "left.rgba", "right.rgba", "front.rgba", "back.rgba"};
    intrusive_ptr<video::ITexture> t[6];
    for (int i = 0; i < 6; ++i)
        t[i] = solid(names[i], colours[i]);
    CSkyBoxSceneNode* sky = new CSkyBoxSceneNode(Driver, t[0], t[1], t[2], t[3], t[4], t[5], -1);
    Manager->getRootSceneNode()->addChild(sky);
    sky->drop();
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, sky->getMaterial(i));
        EXPECT_STREQ("Unlit Textured No Depth", sky->getMaterial(i)->getMaterialRenderer()->getName());
    }
    // Placed well away from the origin. A box fixed at the origin with a half size of 10 would not
    // surround this camera.
    CCameraSceneNode* camera = new CCameraSceneNode(-1, vector3df(30, -20, 5), vector3df(30, -20, 6), false);
    camera->setAspectRatio(1024.0f / 600.0f);
    Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    Manager->setActiveCamera(camera);

    // The cube follows the camera: each direction shows one face, whatever the position.
    struct SView
    {
        vector3df Direction;
        // The vertical directions need a different up vector, since looking along y with y as up
        // leaves the sideways axis undefined.
        vector3df Up;
        int Texture;
    };
    const SView views[] = {
        {{0, 0, 1}, {0, 1, 0}, 5},  {{0, 0, -1}, {0, 1, 0}, 4}, {{1, 0, 0}, {0, 1, 0}, 2},
        {{-1, 0, 0}, {0, 1, 0}, 3}, {{0, 1, 0}, {0, 0, 1}, 0},  {{0, -1, 0}, {0, 0, 1}, 1},
    };
    for (const SView& v : views) {
        SCOPED_TRACE(names[v.Texture]);
        // The target is set relative to the camera, so the direction stays exact although the
        // camera is not at the origin.
        camera->setTarget(camera->getAbsolutePosition() + v.Direction);
        camera->setUpVector(v.Up);
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        // Black matches none of the six colours, so a sky that was not drawn cannot pass as a
        // face.
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(7);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
        // The middle of the 1024 x 600 surface, which lies on the view axis and so inside the face
        // looked at. Red is in the lowest byte, followed by green and blue.
        const u32 centre = testsupport::GLTestContext::ReadPixel(512, 300);
        EXPECT_EQ(colours[v.Texture].r, centre & 0xFF);
        EXPECT_EQ(colours[v.Texture].g, (centre >> 8) & 0xFF);
        EXPECT_EQ(colours[v.Texture].b, (centre >> 16) & 0xFF);
    }
}

TEST_F(GLBuiltInEffectNodes, BillboardTextTakesTheFontTextures)
{
    gui::IGUIFont* font = Device->getGUIEnvironment()->getBuiltInFont();
    ASSERT_NE(nullptr, font);
    // Has to hold before the cast on the next line, which is valid for a bitmap font alone.
    ASSERT_EQ(gui::EGFT_BITMAP, font->getType());
    gui::IGUISpriteBank* bank = static_cast<gui::IGUIFontBitmap*>(font)->getSpriteBank();
    ASSERT_NE(nullptr, bank);
    // With an empty bank the loop below would run zero times and check nothing.
    ASSERT_LT(0u, bank->getTextureCount());
    CBillboardTextSceneNode node(Driver->getMaterialRendererManager(), -1, font, L"label",
                                 vector3df(0, 0, 0), core::dimension2d<f32>(2, 1),
                                 video::SColor(255, 255, 255, 255), video::SColor(255, 255, 255, 255));
    ASSERT_EQ(bank->getTextureCount(), node.getMaterialCount());
    for (u32 i = 0; i < node.getMaterialCount(); ++i) {
        SCOPED_TRACE(i);
        const intrusive_ptr<video::CMaterial> m = node.getMaterial(i);
        ASSERT_NE(nullptr, m);
        const video::CMaterialRenderer& r = *m->getMaterialRenderer();
        EXPECT_STREQ("Unlit Textured Blend Texture Alpha No Culling", r.getName());
        // A shader must exist for the first pass of the technique the material selected, so the
        // material can really be drawn.
        EXPECT_NE(nullptr, r.getPassShader(m->getTechnique(), 0));
        // Material i holds texture i of the bank, which ties a glyph's texture index to the
        // material it is drawn with.
        EXPECT_EQ(bank->getTexture(i), textureOf(*m));
        // Texture alpha blends: the node's buffers are drawn among the transparent ones.
        EXPECT_TRUE(video::isTransparent(*m));
    }
}

} // namespace
