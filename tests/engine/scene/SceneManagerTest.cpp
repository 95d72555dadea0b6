#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/IShadowReceiverTarget.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vantry;
using namespace vantry::scene;
using test::CTestNode;
using test::SSceneFixture;

namespace {

struct CNoNodeFactory : ISceneNodeFactory
{
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE, ISceneNode*) override { return nullptr; }
    ISceneNode* addSceneNode(const char*, ISceneNode*) override { return nullptr; }
    u32 getCreatableSceneNodeTypeCount() const override { return 0; }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32) const override { return ESNT_UNKNOWN; }
    const char* getCreateableSceneNodeTypeName(u32) const override { return nullptr; }
    const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE) const override { return nullptr; }
};

struct CNoAnimatorFactory : ISceneNodeAnimatorFactory
{
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*) override
    {
        return nullptr;
    }
    ISceneNodeAnimator* createSceneNodeAnimator(const char*, ISceneNode*) override { return nullptr; }
    u32 getCreatableSceneNodeAnimatorTypeCount() const override { return 0; }
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32) const override
    {
        return ESNAT_UNKNOWN;
    }
    const char* getCreateableSceneNodeAnimatorTypeName(u32) const override { return nullptr; }
    const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE) const override
    {
        return nullptr;
    }
};

} // namespace

TEST(SceneManager, ConstructionSettlesTheManagerAndItsRoot)
{
    SSceneFixture f;
    CSceneManager& m = *f.Manager;
    EXPECT_EQ(1u, m.getTopLevelNodeCount());
    EXPECT_EQ(-1, m.getRootSceneNode()->getID());
    EXPECT_EQ(ESNT_ROOT, m.getRootSceneNode()->getType());
    EXPECT_EQ(&m, m.getRootSceneNode()->getSceneManager());
    EXPECT_EQ(ESNRP_NONE, m.getSceneNodeRenderPass());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(0, 0, 0, 150), m.getShadowColor()[i]);
    EXPECT_EQ(127, f.Driver->ClearStencilSet);
    // The test's, the manager's and the manager's collision queries'.
    EXPECT_EQ(3, f.Driver->getReferenceCount());
    EXPECT_TRUE(m.isCullingEnabled());
    EXPECT_EQ(0.0f, m.getTime());
    EXPECT_EQ(1u, m.getRegisteredSceneNodeFactoryCount());
    EXPECT_EQ(1u, m.getRegisteredSceneNodeAnimatorFactoryCount());
    EXPECT_EQ(1, m.getSceneNodeFactory(0)->getReferenceCount());
    EXPECT_EQ(nullptr, m.createMeshWriter(0));
    // Made without a cache, the manager owns one of its own.
    ASSERT_NE(nullptr, m.getMeshCache());
    EXPECT_EQ(1, m.getMeshCache()->getReferenceCount());
}

TEST(SceneManager, RegistriesHoldOneReferenceEachUntilTeardown)
{
    CNoNodeFactory* nodes = new CNoNodeFactory;
    CNoAnimatorFactory* animators = new CNoAnimatorFactory;
    {
        SSceneFixture f;
        f.Manager->registerSceneNodeFactory(nodes);
        f.Manager->registerSceneNodeFactory(nullptr);
        f.Manager->registerSceneNodeAnimatorFactory(animators);
        f.Manager->registerSceneNodeAnimatorFactory(nullptr);
        // After the built-in factory of each kind.
        EXPECT_EQ(2u, f.Manager->getRegisteredSceneNodeFactoryCount());
        EXPECT_EQ(2u, f.Manager->getRegisteredSceneNodeAnimatorFactoryCount());
        EXPECT_EQ(2, nodes->getReferenceCount());
        EXPECT_EQ(2, animators->getReferenceCount());
        EXPECT_EQ(nodes, f.Manager->getSceneNodeFactory(1));
        EXPECT_EQ(nullptr, f.Manager->getSceneNodeFactory(2));
    }
    EXPECT_EQ(1, nodes->getReferenceCount());
    EXPECT_EQ(1, animators->getReferenceCount());
    nodes->drop();
    animators->drop();
}

TEST(SceneManager, TeardownLeavesSurvivingNodesWithoutTheManager)
{
    intrusive_ptr<CTestNode> kept;
    {
        SSceneFixture f;
        CTestNode* node = f.add("kept");
        f.add("child", node);
        kept = node;
        f.addCamera();
    }
    // Run under ASan: the kept subtree must not reach the destroyed manager.
    EXPECT_EQ(nullptr, kept->getSceneManager());
    EXPECT_EQ(nullptr, kept->getParent());
    kept->remove();
    kept->removeAll();
}

TEST(SceneManager, CopyingIntoANewManagerMovesTheCopyIntoItsTree)
{
    SSceneFixture f;
    CTestNode* a = f.add("a");
    f.add("b", a);
    f.Manager->getRootSceneNode()->setName("world");
    intrusive_ptr<CSceneManager> empty(f.Manager->createNewSceneManager(false), false);
    EXPECT_TRUE(empty->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(f.Driver.get(), empty->getVideoDriver());
    EXPECT_EQ(f.Manager->getMeshCache(), empty->getMeshCache()) << "a new manager shares the cache";

    intrusive_ptr<CSceneManager> copy(f.Manager->createNewSceneManager(true), false);
    ISceneNode* root = copy->getRootSceneNode();
    EXPECT_EQ(-1, root->getID());
    EXPECT_STREQ("world", root->getName());
    EXPECT_EQ(1u, copy->getTopLevelNodeCount());
    EXPECT_EQ(copy.get(), root->getSceneManager());
    ISceneNode* b = copy->getSceneNodeFromName("b", nullptr);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(static_cast<ISceneNode*>(a), b->getParent());
    EXPECT_EQ(copy.get(), b->getSceneManager());
    copy->drawAll(static_cast<ISceneNode*>(nullptr));
    // Both managers tear down under ASan without touching each other's nodes.
}

TEST(SceneManager, ClearEmptiesTheTreeAndTheTargetsOnly)
{
    struct CTarget : IShadowReceiverTarget
    {
        s32 getPassCount() override { return 1; }
        void selectPass(s32) override {}
        void begin(video::IVideoDriver*) override {}
        void beginPass(video::IVideoDriver*) override {}
        void endPass(video::IVideoDriver*) override {}
    };
    SSceneFixture f;
    f.add("a");
    test::CTestCamera* camera = f.addCamera();
    intrusive_ptr<IShadowReceiverTarget> target(new CTarget, false);
    f.Manager->addShadowReceiverTarget(target);
    f.Manager->addShadowReceiverTarget(target);
    EXPECT_EQ(1u, f.Manager->getShadowReceiverTargetCount());
    EXPECT_EQ(2, target->getReferenceCount());
    const int cameraRefs = camera->getReferenceCount();
    f.Manager->clear();
    EXPECT_TRUE(f.Manager->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(0u, f.Manager->getShadowReceiverTargetCount());
    EXPECT_EQ(1, target->getReferenceCount());
    EXPECT_EQ(camera, f.Manager->getActiveCamera()); // the camera stays active
    EXPECT_EQ(cameraRefs - 1, camera->getReferenceCount());
}

TEST(SceneManager, EventsGoToTheActiveCamera)
{
    SSceneFixture f;
    SEvent event{};
    event.EventType = EET_KEY_INPUT_EVENT;
    EXPECT_FALSE(f.Manager->postEventFromUser(event));
    test::CTestCamera* camera = f.addCamera();
    EXPECT_TRUE(f.Manager->postEventFromUser(event));
    camera->Absorb = false;
    EXPECT_FALSE(f.Manager->postEventFromUser(event));
    EXPECT_EQ(2u, camera->Events.size());
}

TEST(SceneManager, ActiveCameraHoldsOneReference)
{
    SSceneFixture f;
    test::CTestCamera* first = f.addCamera();
    EXPECT_EQ(2, first->getReferenceCount());
    f.Manager->setActiveCamera(first);
    EXPECT_EQ(2, first->getReferenceCount());
    test::CTestCamera* second = f.addCamera();
    EXPECT_EQ(1, first->getReferenceCount());
    EXPECT_EQ(2, second->getReferenceCount());
    f.Manager->setActiveCamera(nullptr);
    EXPECT_EQ(1, second->getReferenceCount());
}

TEST(SceneManager, LookupsThroughTheManager)
{
    SSceneFixture f;
    CTestNode* hidden = f.add("Hidden");
    hidden->setVisible(false);
    CTestNode* first = f.add("first", hidden);
    first->setID(4);
    CTestNode* second = f.add("second");
    second->setID(4);
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromId(-1, nullptr));
    EXPECT_EQ(first, f.Manager->getSceneNodeFromId(4, nullptr));
    EXPECT_EQ(second, f.Manager->getSceneNodeFromId(4, second));
    EXPECT_EQ(first, f.Manager->getSceneNodeFromName("FIRST", nullptr));
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromName("", nullptr));
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeFromName("third", nullptr));
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromType(ESNT_ANY, nullptr));
    EXPECT_EQ(hidden, f.Manager->getSceneNodeFromType(ESNT_UNKNOWN, nullptr));
    std::vector<ISceneNode*> found{nullptr};
    f.Manager->getSceneNodesFromType(ESNT_ANY, found, nullptr);
    EXPECT_EQ(5u, found.size());
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeFromUID("x", nullptr));
}

TEST(SceneManager, AttributesRestoreNameIdAndLightAndResetTheRoot)
{
    SSceneFixture f;
    ISceneNode* root = f.Manager->getRootSceneNode();
    root->setName("level");
    root->setID(3);
    f.Manager->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1));
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    root->serializeAttributes(set.get(), nullptr); // the root writes the manager's attributes
    EXPECT_EQ(3u, set->getAttributeCount());

    SSceneFixture g;
    ISceneNode* other = g.Manager->getRootSceneNode();
    other->setPosition(core::vector3df(5, 5, 5));
    other->setVisible(false);
    other->setAutomaticCulling(EAC_BOX);
    other->deserializeAttributes(set.get(), nullptr);
    EXPECT_STREQ("level", other->getName());
    EXPECT_EQ(3, other->getID());
    EXPECT_EQ(0.75f, g.Manager->getAmbientLight().b);
    EXPECT_EQ(core::vector3df(0, 0, 0), other->getAbsolutePosition());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(EAC_OFF, other->getAutomaticCulling());
}

TEST(SceneManager, QueuedNodesAreDrawnInTheirFrameAndGoneAfterIt)
{
    SSceneFixture f;
    CTestNode* doomed = f.add("doomed");
    doomed->Filings.push_back(test::SFiling());
    CTestNode* child = f.add("child", doomed);
    bool destroyed = false;
    doomed->OnDestroy = [&destroyed] { destroyed = true; };
    test::CTestAnimator* animator = new test::CTestAnimator;
    animator->OnAnimate = [&f](ISceneNode* n) {
        f.Manager->addToDeletionQueue(n);
        f.Manager->addToDeletionQueue(n); // twice: removed once, released twice
    };
    child->addAnimator(animator);
    animator->drop();
    f.Manager->addToDeletionQueue(nullptr);
    f.Manager->update(16, false);
    EXPECT_EQ(2u, f.Manager->getDeletionQueueSize());
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ((test::Trace{"draw doomed", "mask off", "mask on"}), f.Log);
    EXPECT_EQ(0u, f.Manager->getDeletionQueueSize());
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(doomed->getChildren().empty()); // the queued child left its parent
    f.Manager->addToDeletionQueue(doomed);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(destroyed);
}

// The scene time is a float that callers step; the nodes get it as milliseconds held inside
// the u32 range (a plain cast of a negative, huge or not-a-number time is undefined).
TEST(SceneManager, SceneTimeReachesTheNodesInsideTheU32Range)
{
    struct SCase { float step; u32 animated; };
    const SCase cases[] = {{1000.5f, 1000},       {-5.f, 0},
                           {5e9f, 0xFFFFFFFFu},   {std::nanf(""), 0},
                           {4294967296.f, 0xFFFFFFFFu}};
    for (const SCase& c : cases) {
        SSceneFixture f;
        CTestNode* node = f.add("timed");
        test::CTestAnimator* animator = new test::CTestAnimator;
        node->addAnimator(animator);
        f.Manager->update(c.step, false);
        EXPECT_EQ(1, animator->Animations) << c.step;
        EXPECT_EQ(c.animated, animator->LastTime) << c.step;
        f.Manager->update(c.step, true);
        ASSERT_FALSE(animator->UpdatedTimes.empty()) << c.step;
        EXPECT_EQ(c.animated == 0 || c.animated == 0xFFFFFFFFu ? c.animated : 2001u,
                  animator->UpdatedTimes.back())
            << c.step;
        animator->drop();
    }
}
