/*
 * Checks the scene tree through real nodes and recording test doubles: who owns a child or an
 * animator, in which order attaching, animating and destroying happen, and what a walk does when
 * the tree changes under it. An object made with new starts with one reference held by the test,
 * and addChild and addAnimator take another. The test then drops its own, either at once to leave
 * the tree as sole owner, or at the end so that counters can still be read after a removal. Where
 * a test keeps a log, its order is the order of events.
 */
#include "SceneTestSupport.h"

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ITimelineController.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::CTestAnimator;
using test::CTestNode;
using test::Trace;

namespace {

// Lists direct children only, in list order, so that one comparison checks both membership and
// order.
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
    // These two live on the stack, so they must not be dropped; only x and y carry a creation
    // reference.
    CTestNode a("a"), b("b");
    CTestNode* x = new CTestNode("x");
    CTestNode* y = new CTestNode("y");
    a.addChild(x);
    a.addChild(y);
    // The list goes from {x, y} to {y, x}: the old entry is taken out before the new one is
    // appended, so x is not listed twice.
    a.addChild(x);
    EXPECT_EQ((std::vector<std::string>{"y", "x"}), childNames(a));
    // One creation reference plus one held by the parent; a second add that kept the old reference
    // would give 3.
    EXPECT_EQ(2, x->getReferenceCount());
    EXPECT_TRUE(x->getFlag(ISceneNode::EF_PARENT_CHANGED));

    // No removeChild comes first: adding to b has to take x out of a by itself.
    b.addChild(x);
    EXPECT_EQ((std::vector<std::string>{"y"}), childNames(a));
    EXPECT_EQ(&b, x->getParent());
    EXPECT_EQ(2, x->getReferenceCount());

    // Neither a null child nor the node itself is taken, so y stays the only child of a.
    a.addChild(nullptr);
    a.addChild(&a);
    EXPECT_EQ(1u, a.getChildren().size());
    EXPECT_FALSE(a.removeChild(x)); // not a's child
    // With the creation references given back, the parents hold the last ones and free x and y
    // when they go.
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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The false argument adopts the creation reference instead of adding one, so the tree is
        // freed at the end of each row.
        intrusive_ptr<CTestNode> root(new CTestNode("root"), false);
        CTestNode* n[3];
        ISceneNode* above = root.get();
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            n[i] = new CTestNode(names[i]);
            above->addChild(n[i]);
            // From here the parent is the sole owner. A refused add that had already detached the
            // child would therefore destroy it, not merely misplace it.
            n[i]->drop();
            above = n[i];
        }
        // In the second row this is c.addChild(a). Had it been taken, a would leave root and the
        // chain would run a, b, c and back to a.
        n[r.parent]->addChild(n[r.child]);
        EXPECT_EQ((std::vector<std::string>{"a"}), childNames(*root));
        EXPECT_EQ(root.get(), n[0]->getParent());
        EXPECT_EQ(n[0], n[1]->getParent());
        EXPECT_EQ(n[1], n[2]->getParent());
        EXPECT_TRUE(n[2]->getChildren().empty());
        // The count is still 1 for the parent's hold, so the refused add neither took a reference
        // nor gave one back.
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
    // The chain is built before it meets a manager, so a single addChild below has to carry the
    // manager through three levels.
    mid->addChild(leaf);
    top->addChild(mid);
    leaf->drop();
    mid->drop();
    // Drops whatever building the chain logged, so the trace holds only the effect of attaching it
    // to the root.
    log.clear();
    f.Manager->getRootSceneNode()->addChild(top);
    top->drop();
    // A node reports its manager only after its descendants have, which is why leaf comes first
    // and top last.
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
    child->OnDestroy = [&log] { log.push_back("~child"); };
    node->addChild(child);
    child->drop();
    CTestAnimator* animator = new CTestAnimator("a", &log);
    node->addAnimator(animator);
    // The node now holds the only reference to the animator, so the unbinding is followed at once
    // by its destruction.
    animator->drop();
    parent.addChild(node);
    node->drop();
    log.clear();
    // The parent owned the node alone, so this call also destroys it; node and child must not be
    // used afterwards.
    EXPECT_TRUE(parent.removeChild(node));
    // The animator is unbound and gone while the child still exists, so an unbind handler can
    // still rely on the node's children.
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
        // A first pass while the node is visible gives a baseline; the rows count only the runs
        // that the second pass adds.
        node.onAnimate(0);
        const int before = animator->Animations;
        node.setVisible(r.visible);
        node.setTestFlag(ISceneNode::EF_NO_ANIMATION_WHEN_HIDDEN, r.skipWhenHidden);
        // Sets the relative position only. The absolute one follows during onAnimate, so X becomes
        // 3 just when the pass was not skipped.
        node.setPosition(core::vector3df(3, 0, 0));
        node.onAnimate(5);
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
        // Expected runs by animator index. In {1, 0, 1} the removed animator had not had its turn
        // and does not run, while the one behind it is not skipped.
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
            // The test keeps its creation reference too, so a removed animator and its counter
            // stay readable after the walk.
            node.addAnimator(x);
        }
        CTestAnimator* victim = a[r.victim];
        // The removal happens inside the callback, in the middle of the walk over the list that it
        // changes.
        a[r.remover]->OnAnimate = [victim](ISceneNode* n) { n->removeAnimator(victim); };
        node.onAnimate(1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.expectedRuns[size_t(i)], a[i]->Animations) << "animator " << i;
        EXPECT_EQ(2u, node.getAnimators().size());
        EXPECT_EQ(1, victim->getReferenceCount()); // only the test's creation reference
        // This frees the victim, which nothing else holds any more; the other two live on until
        // the node goes.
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
        // Runs by child index. When the first child moves the last one elsewhere the result is {1,
        // 1, 0}, because the other parent is not animated in this test.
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
            child->addAnimator(animators[i]); // the test keeps its creation reference
        }
        ISceneNode* victim = children[r.victim];
        ISceneNode* elsewhere = other.get();
        const bool move = r.moveToOther;
        // When a child detaches itself, its node is destroyed while this callback still runs. The
        // animator, and with it the captured pointers, survives through the test's reference.
        animators[r.remover]->OnAnimate = [victim, elsewhere, move](ISceneNode*) {
            if (move)
                elsewhere->addChild(victim);
            else
                victim->remove();
        };
        parent->onAnimate(5);
        // The counts are read from the animators and not through the children, since a detached
        // child may already be gone.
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
    // Gives the child a pending move, so that a time update which also refreshed positions would
    // show up as X = 1.
    child->setPosition(core::vector3df(1, 0, 0));
    node.onUpdateTime(40);
    EXPECT_EQ(std::vector<u32>{40}, animator->UpdatedTimes);
    EXPECT_EQ(0, animator->Animations);
    EXPECT_EQ(0, child->getAbsolutePosition().X);
    // Hiding the parent keeps time updates from the child's animator as well, so 50 is not
    // recorded.
    node.setVisible(false);
    node.onUpdateTime(50);
    EXPECT_EQ(1u, animator->UpdatedTimes.size());
}

TEST(NodeTree, AnimatorBindingAndReferences)
{
    CTestNode one, two;
    CTestAnimator* animator = new CTestAnimator;
    one.addAnimator(animator);
    two.addAnimator(animator);
    // One creation reference plus one for each of the two nodes: an animator may serve several
    // nodes at once.
    EXPECT_EQ(3, animator->getReferenceCount());
    EXPECT_EQ((std::vector<ISceneNode*>{&one, &two}), animator->Bound);
    one.onAnimate(1);
    two.onAnimate(1);
    EXPECT_EQ(2, animator->Animations);

    // Binded animators are held but neither bound nor run; a second bind is ignored.
    CTestAnimator* binded = new CTestAnimator;
    one.addBindedAnimator(binded);
    one.addBindedAnimator(binded);
    one.addBindedAnimator(nullptr);
    one.addAnimator(nullptr);
    // One creation reference plus a single hold, although the animator was passed twice.
    EXPECT_EQ(2, binded->getReferenceCount());
    EXPECT_TRUE(binded->Bound.empty());
    one.onAnimate(2);
    EXPECT_EQ(0, binded->Animations);

    one.removeAnimator(binded); // not in the run list: nothing happens
    EXPECT_EQ(2, binded->getReferenceCount());
    // Releasing the hold also reports an unbind, although no bind came before it; an animator must
    // cope with an unpaired unbind.
    one.removeBindedAnimators();
    EXPECT_EQ(1, binded->getReferenceCount());
    EXPECT_EQ(std::vector<ISceneNode*>{&one}, binded->Unbound);
    // Covers both ways out, clearing the whole list and naming one animator. Each reports one
    // unbind, which makes the two expected below.
    one.removeAnimators();
    two.removeAnimator(animator);
    EXPECT_EQ(1, animator->getReferenceCount());
    EXPECT_EQ(2u, animator->Unbound.size());
    binded->drop();
    animator->drop();
}

namespace {

// Stands in for a timeline: it records the clips it is asked for, knows one name, "walk" with
// index 3, and answers the remaining queries with constants.
class CTestTimeline : public ITimelineController
{
public:
    int setClip(int index) override
    {
        // Stored as text so that choices by index and by name share one list and their relative
        // order can be checked.
        Clips.push_back(std::to_string(index));
        return 0;
    }
    int setClip(const char* name) override
    {
        Clips.push_back(name);
        return getClipIndex(name);
    }
    // Any name other than "walk" gives -1, the same answer an animator gives when it has no
    // timeline.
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
    // With no timeline set, choosing a clip does nothing and a lookup answers -1.
    animator.setAnimationClip(2);
    animator.setAnimationClip("run");
    EXPECT_EQ(-1, animator.getAnimationClipIndex("walk"));

    CTestTimeline* timeline = new CTestTimeline;
    animator.setTimelineCtrl(timeline);
    // Setting the same controller again must not add a hold: the count stays at 2, the test's
    // reference and the animator's.
    animator.setTimelineCtrl(timeline);
    EXPECT_EQ(2, timeline->getReferenceCount());
    animator.setAnimationClip(2);
    animator.setAnimationClip("run");
    EXPECT_EQ((std::vector<std::string>{"2", "run"}), timeline->Clips);
    EXPECT_EQ(3, animator.getAnimationClipIndex("walk"));
    EXPECT_EQ(-1, animator.getAnimationClipIndex("swim"));
    // Null detaches the timeline and gives its reference back, leaving only the one the test
    // drops.
    animator.setTimelineCtrl(nullptr);
    EXPECT_EQ(nullptr, animator.getTimelineCtrl());
    EXPECT_EQ(1, timeline->getReferenceCount());
    timeline->drop();
}

TEST(NodeTree, ShadowCasterHierarchyReachesOverridingDescendantsOnly)
{
    // Notes the value it is given and then passes the call on to the base, which is what reaches
    // the children.
    struct CCaster : CTestNode
    {
        void setNodeHierarchyAsShadowCaster(bool caster) override
        {
            Caster = caster;
            ISceneNode::setNodeHierarchyAsShadowCaster(caster);
        }
        bool Caster = false;
    };
    CEmptySceneNode root(-1);
    CEmptySceneNode* middle = new CEmptySceneNode(-1);
    CCaster* leaf = new CCaster;
    // The node between root and leaf is a plain one, so the call must pass through nodes that do
    // not override it.
    middle->addChild(leaf);
    root.addChild(middle);
    leaf->drop();
    middle->drop();
    // Compared after the call: plain nodes forward the setting without storing it in their flags.
    const u32 before = root.getFlags();
    root.setNodeHierarchyAsShadowCaster(true);
    EXPECT_TRUE(leaf->Caster);
    EXPECT_EQ(before, root.getFlags());
}
