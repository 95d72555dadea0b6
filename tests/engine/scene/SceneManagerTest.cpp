/*
 * Exercises the scene manager from construction to a rendered picture: ownership, lookups, events,
 * saving and loading, factories, culling, the render passes, shadow casters and collision queries.
 * Many tests take a fixture with a recording driver, add test nodes that file themselves for
 * chosen passes, call drawAll and compare the fixture's Log with an expected trace. Others check
 * exact reference counts, where new gives the first reference, addChild or a registry adds one and
 * drop gives the creator's back. In a frame, update steps the time and animates; drawAll then
 * registers, draws and empties the deletion queue.
 */
#include "SceneTestSupport.h"
#include "engine/core/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/InitSteps.h"
#include "engine/core/SCreationParameters.h"
#include "engine/core/os.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISceneUserDataSerializer.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLDeviceTest.h"
#include "tests/support/TriangleListSelector.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/scenedemo/SceneDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::scene;
using test::CTestNode;
using test::SSceneFixture;

namespace {

// Creates nothing and lists nothing, so that registering it changes the manager's factory count
// and the reference counts but no lookup result.
struct CNoNodeFactory : ISceneNodeFactory
{
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE, ISceneNode*) override { return nullptr; }
    ISceneNode* addSceneNode(const char*, ISceneNode*) override { return nullptr; }
    u32 getCreatableSceneNodeTypeCount() const override { return 0; }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32) const override { return ESNT_UNKNOWN; }
    const char* getCreateableSceneNodeTypeName(u32) const override { return nullptr; }
    const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE) const override { return nullptr; }
};

// The animator counterpart of CNoNodeFactory: a pure reference-count probe whose creation calls
// return null.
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
    // The constructor configures the driver as well as the manager; the recording driver remembers
    // the stencil clear value it was given.
    EXPECT_EQ(127, f.Driver->ClearStencilSet);
    // The test's, the manager's and the manager's collision queries'.
    EXPECT_EQ(3, f.Driver->getReferenceCount());
    EXPECT_TRUE(m.isCullingEnabled());
    EXPECT_EQ(0.0f, m.getTime());
    EXPECT_EQ(1u, m.getRegisteredSceneNodeFactoryCount());
    EXPECT_EQ(1u, m.getRegisteredSceneNodeAnimatorFactoryCount());
    // The manager alone holds the built-in factory, so it dies with the manager unless someone
    // takes a further reference.
    EXPECT_EQ(1, m.getSceneNodeFactory(0)->getReferenceCount());
    EXPECT_EQ(nullptr, m.createMeshWriter(0));
    // Made without a cache, the manager owns one of its own.
    ASSERT_NE(nullptr, m.getMeshCache());
    EXPECT_EQ(1, m.getMeshCache()->getReferenceCount());
}

TEST(SceneManager, RegistriesHoldOneReferenceEachUntilTeardown)
{
    // Both factories are made outside the block and keep their creation reference, so that their
    // counts can still be read after the manager has gone.
    CNoNodeFactory* nodes = new CNoNodeFactory;
    CNoAnimatorFactory* animators = new CNoAnimatorFactory;
    {
        SSceneFixture f;
        f.Manager->registerSceneNodeFactory(nodes);
        // Null is ignored: the counts below rise by one for each kind, not by two.
        f.Manager->registerSceneNodeFactory(nullptr);
        f.Manager->registerSceneNodeAnimatorFactory(animators);
        f.Manager->registerSceneNodeAnimatorFactory(nullptr);
        // After the built-in factory of each kind.
        EXPECT_EQ(2u, f.Manager->getRegisteredSceneNodeFactoryCount());
        EXPECT_EQ(2u, f.Manager->getRegisteredSceneNodeAnimatorFactoryCount());
        // The test's creation reference plus the registry's.
        EXPECT_EQ(2, nodes->getReferenceCount());
        EXPECT_EQ(2, animators->getReferenceCount());
        EXPECT_EQ(nodes, f.Manager->getSceneNodeFactory(1));
        // An index past the end gives null, so callers can probe without checking the count first.
        EXPECT_EQ(nullptr, f.Manager->getSceneNodeFactory(2));
    }
    // The manager gave back exactly one reference for each factory; the drops below then free
    // them.
    EXPECT_EQ(1, nodes->getReferenceCount());
    EXPECT_EQ(1, animators->getReferenceCount());
    nodes->drop();
    animators->drop();
}

TEST(SceneManager, TeardownLeavesSurvivingNodesWithoutTheManager)
{
    // Declared outside the block so that this reference outlives the manager and keeps the node
    // and its child alive.
    intrusive_ptr<CTestNode> kept;
    {
        SSceneFixture f;
        CTestNode* node = f.add("kept");
        f.add("child", node);
        kept = node;
        // Adds an active camera as well, so teardown also has to release the manager's camera
        // reference next to the tree's.
        f.addCamera();
    }
    // Run under ASan: the kept subtree must not reach the destroyed manager.
    EXPECT_EQ(nullptr, kept->getSceneManager());
    EXPECT_EQ(nullptr, kept->getParent());
    // Both calls work on a node that has no parent and no manager. removeAll then detaches the
    // child that stayed under it.
    kept->remove();
    kept->removeAll();
}

TEST(SceneManager, CopyingIntoANewManagerMovesTheCopyIntoItsTree)
{
    SSceneFixture f;
    CTestNode* a = f.add("a");
    f.add("b", a);
    f.Manager->getRootSceneNode()->setName("world");
    // With false, the new manager gets the same services and an empty tree. The pointer adopts the
    // reference that createNewSceneManager returns.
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
    // The parent of the copied b must be the copy of a. Finding the original a here would mean
    // that the two trees share nodes.
    EXPECT_NE(static_cast<ISceneNode*>(a), b->getParent());
    EXPECT_EQ(copy.get(), b->getSceneManager());
    // Draws the copied tree once, so that its nodes run against their new manager before both are
    // torn down.
    copy->drawAll(static_cast<ISceneNode*>(nullptr));
    // Both managers tear down under ASan without touching each other's nodes.
}

TEST(SceneManager, ClearEmptiesTheTreeAndTheTargetsOnly)
{
    // A target that does nothing when called; the test needs it just for its place in the list and
    // its reference count.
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
    // Adding the same target twice keeps one entry and one reference: the count stays 1, and the
    // two references are the test's and the manager's.
    f.Manager->addShadowReceiverTarget(target);
    EXPECT_EQ(1u, f.Manager->getShadowReceiverTargetCount());
    EXPECT_EQ(2, target->getReferenceCount());
    // Taken before clear, so the check below can show that exactly one reference, the tree's, was
    // given back while the active-camera reference stays.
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
    // Without an active camera there is nobody to take the event, so it is reported as not
    // handled.
    EXPECT_FALSE(f.Manager->postEventFromUser(event));
    test::CTestCamera* camera = f.addCamera();
    EXPECT_TRUE(f.Manager->postEventFromUser(event));
    // The camera still receives the event but declines it, so the return value turns false while
    // the number of events seen goes up to 2.
    camera->Absorb = false;
    EXPECT_FALSE(f.Manager->postEventFromUser(event));
    EXPECT_EQ(2u, camera->Events.size());
}

TEST(SceneManager, ActiveCameraHoldsOneReference)
{
    SSceneFixture f;
    test::CTestCamera* first = f.addCamera();
    // One reference from the parent node and one from the manager for the active camera.
    EXPECT_EQ(2, first->getReferenceCount());
    // Setting the same camera again must leave the count at 2. Taking a new reference without
    // releasing the old one would give 3.
    f.Manager->setActiveCamera(first);
    EXPECT_EQ(2, first->getReferenceCount());
    test::CTestCamera* second = f.addCamera();
    // Adding the second camera made it active, so the first is left with its parent's reference.
    EXPECT_EQ(1, first->getReferenceCount());
    EXPECT_EQ(2, second->getReferenceCount());
    f.Manager->setActiveCamera(nullptr);
    EXPECT_EQ(1, second->getReferenceCount());
}

TEST(SceneManager, LookupsThroughTheManager)
{
    SSceneFixture f;
    // Lookups pass through invisible nodes: first sits below this hidden node and is still found.
    CTestNode* hidden = f.add("Hidden");
    hidden->setVisible(false);
    CTestNode* first = f.add("first", hidden);
    first->setID(4);
    CTestNode* second = f.add("second");
    second->setID(4);
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromId(-1, nullptr));
    // Both nodes have id 4. The walk goes depth first, so first, below hidden, is met before its
    // uncle second.
    EXPECT_EQ(first, f.Manager->getSceneNodeFromId(4, nullptr));
    // The second argument is the node where the search starts, and that node itself can match.
    EXPECT_EQ(second, f.Manager->getSceneNodeFromId(4, second));
    // Names are compared without regard to case here, unlike the type names of the node factory.
    EXPECT_EQ(first, f.Manager->getSceneNodeFromName("FIRST", nullptr));
    // The root's own name is empty and the root is tested first, so an empty name finds it.
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromName("", nullptr));
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeFromName("third", nullptr));
    EXPECT_EQ(f.Manager->getRootSceneNode(), f.Manager->getSceneNodeFromType(ESNT_ANY, nullptr));
    // The test nodes report ESNT_UNKNOWN, and hidden is the first of them in tree order.
    EXPECT_EQ(hidden, f.Manager->getSceneNodeFromType(ESNT_UNKNOWN, nullptr));
    // Starts with one entry to show that results are appended: that null plus root, hidden, first
    // and second makes 5.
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
    // Position, visibility and culling are not among the three stored attributes. They are set to
    // unusual values here to show that loading the root resets them instead of leaving them.
    other->setPosition(core::vector3df(5, 5, 5));
    other->setVisible(false);
    other->setAutomaticCulling(EAC_BOX);
    other->deserializeAttributes(set.get(), nullptr);
    EXPECT_STREQ("level", other->getName());
    EXPECT_EQ(3, other->getID());
    EXPECT_EQ(0.75f, g.Manager->getAmbientLight().b);
    // Reading back zero without an explicit update shows that the absolute position was refreshed
    // along with the relative one.
    EXPECT_EQ(core::vector3df(0, 0, 0), other->getAbsolutePosition());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(EAC_OFF, other->getAutomaticCulling());
}

TEST(SceneManager, QueuedNodesAreDrawnInTheirFrameAndGoneAfterIt)
{
    SSceneFixture f;
    CTestNode* doomed = f.add("doomed");
    // One filing with default values, enough to have the node drawn once per frame. The child
    // files nothing and so never shows up in the trace.
    doomed->Filings.push_back(test::SFiling());
    CTestNode* child = f.add("child", doomed);
    bool destroyed = false;
    doomed->OnDestroy = [&destroyed] { destroyed = true; };
    test::CTestAnimator* animator = new test::CTestAnimator;
    // Queues the child while the tree is being animated, which is why removal is put off:
    // unlinking a node in the middle of the walk would disturb the child lists.
    animator->OnAnimate = [&f](ISceneNode* n) {
        f.Manager->addToDeletionQueue(n);
        f.Manager->addToDeletionQueue(n); // twice: removed once, released twice
    };
    child->addAnimator(animator);
    animator->drop();
    f.Manager->addToDeletionQueue(nullptr);
    f.Manager->update(16, false);
    // The queue does not filter duplicates, so each entry holds its own reference and both have to
    // be released.
    EXPECT_EQ(2u, f.Manager->getDeletionQueueSize());
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ((test::Trace{"draw doomed", "mask off", "mask on"}), f.Log);
    // The queue is emptied at the end of drawAll, after the nodes have been drawn.
    EXPECT_EQ(0u, f.Manager->getDeletionQueueSize());
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(doomed->getChildren().empty()); // the queued child left its parent
    // doomed is still held by the root, so the raw pointer is valid. Queuing it now has it drawn
    // once more and then destroyed.
    f.Manager->addToDeletionQueue(doomed);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(destroyed);
}

// The scene time is a float that callers step; the nodes get it as milliseconds held inside
// the u32 range (a plain cast of a negative, huge or not-a-number time is undefined).
TEST(SceneManager, SceneTimeReachesTheNodesInsideTheU32Range)
{
    // step is passed to update; animated is the millisecond value the animator must receive.
    // 4294967296 is 2^32, one more than the largest u32, so it saturates just as 5e9 does.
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
        // With true, the time goes to the nodes through a different call, recorded in
        // UpdatedTimes, and must be clamped in the same way.
        f.Manager->update(c.step, true);
        ASSERT_FALSE(animator->UpdatedTimes.empty()) << c.step;
        // The second update adds the step again: 1000.5 + 1000.5 = 2001. The clamped cases stay at
        // their end of the range, for example -5 - 5 = -10, which still gives 0.
        EXPECT_EQ(c.animated == 0 || c.animated == 0xFFFFFFFFu ? c.animated : 2001u,
                  animator->UpdatedTimes.back())
            << c.step;
        // The test kept its creation reference while reading the animator's records; the node
        // still holds the other one until the fixture goes.
        animator->drop();
    }
}

// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// scene tests, as a device would; the materials of the tests need them.
namespace {

// Pairs the engine's start and stop around the whole test run, so single tests need not start
// anything themselves.
class CSceneEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

// Registered during static initialisation, so it is in place before the first test runs.
// GoogleTest takes ownership of the object, hence no delete.
const ::testing::Environment* const SceneEnvironment =
    ::testing::AddGlobalTestEnvironment(new CSceneEngineEnvironment);

} // namespace

namespace {

// One saved or loaded scene with its own manager. Two of these stand for writer and reader, linked
// by bytes or, where textures matter, by a shared driver as well.
struct SFileScene
{
    // Delegates to the constructor below with a new driver, whose creation reference the pointer
    // adopts.
    SFileScene() : SFileScene(intrusive_ptr<test::CTraceDriver>(new test::CTraceDriver(), false)) {}
    // A manager over a driver that another scene already uses (its textures included).
    explicit SFileScene(const intrusive_ptr<test::CTraceDriver>& driver)
        : Driver(driver), FileSystem(new io::CFileSystem()),
          Manager(new CSceneManager(Driver.get(), FileSystem, nullptr, nullptr, nullptr), false)
    {
    }
    // Drops the manager first, while the driver and file system members are still held.
    ~SFileScene() { Manager.reset(); }
    // Returns the file as raw bytes. The size is passed explicitly because wide characters contain
    // zero bytes.
    std::string save()
    {
        intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
        EXPECT_TRUE(Manager->saveScene(file.get(), nullptr));
        return std::string(reinterpret_cast<const char*>(file->getBuffer()), size_t(file->getBufferSize()));
    }
    bool load(const std::string& bytes, ISceneUserDataSerializer* serializer = nullptr)
    {
        // bytes has to stay alive during the call, since the reader is given a pointer to its
        // data; the cast is needed because that parameter is not const.
        intrusive_ptr<io::CMemoryReadFile> file(
            new io::CMemoryReadFile(const_cast<char*>(bytes.data()), long(bytes.size()), "scene.xml", false),
            false);
        return Manager->loadScene(file.get(), serializer);
    }
    intrusive_ptr<test::CTraceDriver> Driver;
    intrusive_ptr<io::IFileSystem> FileSystem;
    intrusive_ptr<CSceneManager> Manager;
};

// Text in the three encodings the reader takes: 8-bit, UTF-16 and UTF-32 (little-endian, with
// their byte-order marks).
std::string encode(const std::string& text, int width)
{
    std::string out;
    if (width == 2)
        out = "\xFF\xFE";
    // Spelled with a length because the last two bytes of the mark are zero and would otherwise
    // end the string.
    if (width == 4)
        out = std::string("\xFF\xFE\x00\x00", 4);
    // Right for ASCII alone: each character becomes its code followed by width - 1 zero bytes, so
    // "ab" at width 2 gives 61 00 62 00.
    for (char c : text) {
        out += c;
        for (int i = 1; i < width; ++i)
            out += '\0';
    }
    return out;
}

} // namespace

TEST(SceneFile, SavedLoadedAndSavedAgainUnchanged)
{
    SFileScene a;
    CSceneManager& m = *a.Manager;
    m.getRootSceneNode()->setName("level");
    // Halves, quarters and eighths are exact in binary, so the ambient colour can be compared for
    // equality after its trip through text.
    m.setAmbientLight(video::SColorf(0.5f, 0.25f, 0.125f, 1));
    ISceneNode* group = m.addSceneNode("empty", nullptr);
    group->setName("group");
    group->setPosition(core::vector3df(1, 2, 3));
    ISceneNode* light = m.addSceneNode("light", group);
    light->setName("lamp");
    static_cast<CLightSceneNode*>(light)->getLight()->Radius = 12;
    ISceneNode* camera = m.addSceneNode("camera", nullptr);
    static_cast<CCameraSceneNode*>(camera)->setTarget(core::vector3df(4, 5, 6));
    // 0.36 + 0.64 = 1, so this is a proper unit rotation.
    m.addSceneNode("dummyTransformation", group)->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
    m.addSceneNode("mesh", nullptr)->setAutomaticCulling(EAC_FRUSTUM_BOX_3);
    // Debug objects are not saved, and skipping one skips its subtree: the child below is not a
    // debug object itself but must vanish too.
    ISceneNode* debug = m.addSceneNode("empty", nullptr);
    debug->setIsDebugObject(true);
    m.addSceneNode("empty", debug)->setName("under debug");
    const std::string first = a.save();
    // Encoded the way the file stores text, minus the four-byte mark. A plain eight-bit search
    // would find nothing even if the name were there.
    EXPECT_EQ(std::string::npos, first.find(encode("under debug", 4).substr(4)));

    SFileScene b;
    ASSERT_TRUE(b.load(first));
    const std::string second = b.save();
    // Comparing whole files covers attributes that the single checks below do not mention, as well
    // as the order of nodes.
    EXPECT_EQ(first, second);
    ISceneNode* lamp = b.Manager->getSceneNodeFromName("lamp", nullptr);
    ASSERT_NE(nullptr, lamp);
    EXPECT_EQ(ESNT_LIGHT, lamp->getType());
    EXPECT_STREQ("group", lamp->getParent()->getName());
    EXPECT_EQ(12.0f, static_cast<CLightSceneNode*>(lamp)->getLight()->Radius);
    EXPECT_STREQ("level", b.Manager->getRootSceneNode()->getName());
    EXPECT_EQ(0.25f, b.Manager->getAmbientLight().g);
    std::vector<ISceneNode*> meshes;
    b.Manager->getSceneNodesFromType(ESNT_MESH, meshes, nullptr);
    // Type lookup finds the mesh node although it was saved without any mesh.
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(EAC_FRUSTUM_BOX_3, meshes[0]->getAutomaticCulling());
    EXPECT_EQ(nullptr, b.Manager->getSceneNodeFromName("under debug", nullptr));
}

TEST(SceneFile, HandWrittenFixturesInEveryEncoding)
{
    // The fixture mixes valid nodes with an unknown element and an unknown node type. Nodes inside
    // the unknown element survive; nodes under the unknown type do not.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<vantry_scene>\n"
        " <attributes><string name=\"Name\" value=\"hand\" /></attributes>\n"
        " <node type=\"empty\">\n"
        "  <attributes><string name=\"Name\" value=\"outer\" />"
        "<vector3d name=\"Position\" value=\"1, 2, 3\" />"
        "<vector3d name=\"Scale\" value=\"1, 1, 1\" />"
        "<bool name=\"Visible\" value=\"true\" /></attributes>\n"
        "  <strange><node type=\"empty\"/></strange>\n"
        "  <node type=\"noSuchType\"><node type=\"empty\"><attributes>"
        "<string name=\"Name\" value=\"orphan\" /></attributes></node></node>\n"
        "  <node type=\"light\"><attributes><string name=\"Name\" value=\"inner\" /></attributes></node>\n"
        " </node>\n"
        "</vantry_scene>\n";
    // The same text must give the same tree in each encoding, so the expectations do not depend on
    // width.
    for (int width : {1, 2, 4}) {
        SCOPED_TRACE(width);
        SFileScene s;
        ASSERT_TRUE(s.load(encode(xml, width)));
        ISceneNode* outer = s.Manager->getSceneNodeFromName("outer", nullptr);
        ASSERT_NE(nullptr, outer);
        // The absolute position is already right after loading, with no update or draw in between.
        EXPECT_EQ(core::vector3df(1, 2, 3), outer->getAbsolutePosition());
        EXPECT_STREQ("hand", s.Manager->getRootSceneNode()->getName());
        ISceneNode* inner = s.Manager->getSceneNodeFromName("inner", nullptr);
        ASSERT_NE(nullptr, inner);
        // The light comes after the skipped parts inside outer, so the reader must have returned
        // to the correct level to attach it there.
        EXPECT_EQ(outer, inner->getParent());
        EXPECT_EQ(nullptr, s.Manager->getSceneNodeFromName("orphan", nullptr));
        std::vector<ISceneNode*> all;
        s.Manager->getSceneNodesFromType(ESNT_ANY, all, nullptr);
        EXPECT_EQ(4u, all.size()); // root, outer, the empty node inside <strange>, inner
    }
}

TEST(SceneFile, WrongTopElementAndDeepNestingCreateNoRunawayTree)
{
    SFileScene s;
    // The load reports success although the top element is not vantry_scene; the nodes inside it
    // are ignored.
    ASSERT_TRUE(s.load("<?xml version=\"1.0\"?><scene><node type=\"empty\"/></scene>"));
    EXPECT_TRUE(s.Manager->getRootSceneNode()->getChildren().empty());

    std::string deep = "<?xml version=\"1.0\"?><vantry_scene>";
    // Far deeper than the manager's limit. Recursing without a bound would use stack for each
    // level of the input.
    for (int i = 0; i < 5000; ++i)
        deep += "<node type=\"empty\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</node>";
    deep += "</vantry_scene>";
    ASSERT_TRUE(s.load(deep));
    u32 depth = 0;
    // Follows first children down, counting steps. The root is level one, so a tree of
    // MaxSceneDepth levels takes MaxSceneDepth - 1 steps.
    for (ISceneNode* n = s.Manager->getRootSceneNode(); !n->getChildren().empty();
         n = &n->getChildren().front())
        ++depth;
    EXPECT_EQ(CSceneManager::MaxSceneDepth - 1, depth);

    // A null file or an unknown path must give false. The casts select the file overloads, since a
    // bare nullptr would also fit the file-name form.
    EXPECT_FALSE(s.Manager->loadScene(static_cast<io::IReadFile*>(nullptr), nullptr));
    EXPECT_FALSE(s.Manager->loadScene("does/not/exist.xml", nullptr));
    EXPECT_FALSE(s.Manager->saveScene(static_cast<io::IWriteFile*>(nullptr), nullptr));
}

TEST(SceneFile, UserDataTravelsThroughTheSerializer)
{
    // One class serves both directions: makeNodeUserData runs while saving, the other two
    // callbacks while loading. Each direction uses its own instance, so Events starts empty for
    // the reader.
    struct CSerializer : ISceneUserDataSerializer
    {
        explicit CSerializer(io::IFileSystem* fs) : FileSystem(fs) {}
        void onNodeLoaded(ISceneNode* node) override { Events.push_back(std::string("loaded ") + node->getName()); }
        void acceptUserData(ISceneNode* node, io::IAttributes* data) override
        {
            Events.push_back(std::string("data ") + node->getName() + " " + data->getString("tag").c_str());
        }
        io::IAttributes* makeNodeUserData(const ISceneNode* node) override
        {
            ++Made;
            io::IAttributes* set = FileSystem->createEmptyAttributes(nullptr);
            set->addString("tag", (std::string("t-") + node->getName()).c_str(), false);
            return set;
        }
        io::IFileSystem* FileSystem;
        std::vector<std::string> Events;
        int Made = 0;
    };
    SFileScene a;
    a.Manager->addSceneNode("empty", nullptr)->setName("x");
    CSerializer writer(a.FileSystem.get());
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(a.Manager->saveScene(file.get(), &writer));
    // The root is asked for user data as well as x.
    EXPECT_EQ(2, writer.Made);
    SFileScene b;
    CSerializer reader(b.FileSystem.get());
    ASSERT_TRUE(b.load(std::string(reinterpret_cast<const char*>(file->getBuffer()), size_t(file->getBufferSize())), &reader));
    // Data is handed over on the way down and onNodeLoaded runs on the way up, so a node's
    // children are complete when it is called. The root's empty name explains the extra spaces.
    EXPECT_EQ((std::vector<std::string>{"data  t-", "data x t-x", "loaded x", "loaded "}), reader.Events);
}

TEST(SceneFile, EveryCreatableNodeAndAnimatorRoundTrips)
{
    // Keeps the clock still, so start times taken by the animators cannot differ between the
    // saves.
    test::SFrozenTime time(1000);
    SFileScene a;
    CSceneManager& m = *a.Manager;
    ISceneNodeFactory* nodes = m.getSceneNodeFactory(0);
    u32 made = 0;
    for (u32 i = 0; i < nodes->getCreatableSceneNodeTypeCount(); ++i) {
        const std::string name = nodes->getCreateableSceneNodeTypeName(i);
        // Geometry made in code has no file to name: a cube or sphere reads back as a mesh node
        // without a mesh, so it cannot round-trip.
        if (name == "cube" || name == "sphere")
            continue;
        // A listed type may still give null, so creation is tested rather than assumed.
        // shadowVolume is such a type.
        if (ISceneNode* node = m.addSceneNode(name.c_str(), nullptr)) {
            node->setName(name.c_str());
            if (node->getType() == ESNT_LIGHT)
                static_cast<CLightSceneNode*>(node)->getLight()->Radius = 12;
            ++made;
        }
    }
    // Guards against the loop passing without testing anything; a lower bound leaves room for new
    // types.
    EXPECT_GE(made, 8u);
    ISceneNode* carrier = m.addSceneNode("empty", nullptr);
    carrier->setName("carrier");
    ISceneNodeAnimatorFactory* animators = m.getSceneNodeAnimatorFactory(0);
    // Attaches one animator of each type to carrier. The node keeps its own reference, so the
    // returned one can be dropped at once.
    for (u32 i = 0; i < animators->getCreatableSceneNodeAnimatorTypeCount(); ++i)
        animators->createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE(i), carrier)->drop();
    const std::string first = a.save();

    SFileScene b;
    ASSERT_TRUE(b.load(first));
    // Kept to a bool, as printing both files on a mismatch would be unreadable.
    EXPECT_TRUE(first == b.save());
    ISceneNode* loaded = b.Manager->getSceneNodeFromName("carrier", nullptr);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(animators->getCreatableSceneNodeAnimatorTypeCount(), loaded->getAnimators().size());
    u32 i = 0;
    // The animators were added by rising index, so position i in the loaded list must have type i.
    for (ISceneNodeAnimator* animator : loaded->getAnimators())
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i++), animator->getType());
    ISceneNode* fps = b.Manager->getSceneNodeFromName("cameraFPS", nullptr);
    ASSERT_NE(nullptr, fps);
    // Creating the camera gives it a control animator, and the file names one as well. Loading
    // must end with one, not two.
    ASSERT_EQ(1u, fps->getAnimators().size());
    EXPECT_EQ(ESNAT_CAMERA_FPS, fps->getAnimators().front()->getType());
}

// Texture attributes are stored as the texture manager's names: a scene read back over the
// same driver finds the textures again, so an animator saved with frames keeps them.
TEST(SceneFile, TexturesOfAnAnimatorComeBackThroughTheDriver)
{
    test::SFrozenTime time(1000);
    SFileScene a;
    video::CTextureManager* textures = a.Driver->getTextureManager();
    ASSERT_NE(nullptr, textures);
    // The two names are what ends up in the file, so they have to be distinct and unique within
    // this texture manager.
    const intrusive_ptr<video::ITexture> first =
        textures->addTexture(core::dimension2d<int>(2, 2), "first frame", video::EPF_L8, false);
    const intrusive_ptr<video::ITexture> second =
        textures->addTexture(core::dimension2d<int>(2, 2), "second frame", video::EPF_L8, false);
    ASSERT_TRUE(first && second);
    ISceneNode* carrier = a.Manager->addSceneNode("empty", nullptr);
    carrier->setName("carrier");
    intrusive_ptr<ISceneNodeAnimator> animator(
        new CSceneNodeAnimatorTexture({first, second, first}, 100, false, 1000), false);
    // The frame list repeats the first texture. Loading must keep three frames in order rather
    // than fold equal ones together.
    carrier->addAnimator(animator.get());
    const std::string file = a.save();

    // Uses the same driver and with it the same texture manager; with a new driver the stored
    // names would have no textures to refer to.
    SFileScene b(a.Driver);
    ASSERT_TRUE(b.load(file));
    ISceneNode* loaded = b.Manager->getSceneNodeFromName("carrier", nullptr);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(1u, loaded->getAnimators().size());
    ISceneNodeAnimator* read = loaded->getAnimators().front();
    ASSERT_EQ(ESNAT_TEXTURE, read->getType());
    const auto& frames = static_cast<CSceneNodeAnimatorTexture*>(read)->getTextures();
    ASSERT_EQ(3u, frames.size());
    // Compares pointers: the loaded animator must hold the very same textures, not new ones with
    // equal names.
    EXPECT_EQ(first, frames[0]);
    EXPECT_EQ(second, frames[1]);
    EXPECT_EQ(first, frames[2]);
    EXPECT_EQ(file, b.save());
}

namespace {

// Stands in for the application's own event handler. Absorb decides whether the event travels on
// to the scene.
struct CReceiver : IEventReceiver
{
    bool onEvent(const SEvent&) override
    {
        ++Seen;
        return Absorb;
    }
    int Seen = 0;
    bool Absorb = false;
};

// Value initialisation zeroes the rest of the event, so nothing reads leftover memory.
SEvent keyEvent()
{
    SEvent e{};
    e.EventType = EET_KEY_INPUT_EVENT;
    return e;
}

} // namespace

TEST(DeviceScene, TheDeviceOwnsAManagerOverItsDriverAndRoutesInputToItsCamera)
{
    CReceiver receiver;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64), 16, false,
                                   false, false, &receiver);
    ASSERT_NE(nullptr, device);
    CSceneManager* manager = device->getSceneManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(device->getVideoDriver(), manager->getVideoDriver());
    // The device holds the sole reference, so dropping the device destroys the manager.
    EXPECT_EQ(1, manager->getReferenceCount());

    test::CTestCamera* camera = new test::CTestCamera;
    // Adding it to the tree does not make this camera active; setActiveCamera below does.
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    EXPECT_FALSE(device->postEventFromUser(keyEvent(), false)); // no active camera yet
    manager->setActiveCamera(camera);
    EXPECT_TRUE(device->postEventFromUser(keyEvent(), false));
    EXPECT_EQ(1u, camera->Events.size());
    receiver.Absorb = true;
    // The application's receiver is asked before the scene. When it absorbs the event, the result
    // is still true but the camera sees nothing new.
    EXPECT_TRUE(device->postEventFromUser(keyEvent(), false));
    EXPECT_EQ(1u, camera->Events.size()); // the application's receiver absorbed it first
    receiver.Absorb = false;

    // An input-receiving manager takes the events instead, holding a reference.
    intrusive_ptr<CSceneManager> other(manager->createNewSceneManager(false), false);
    test::CTestCamera* otherCamera = new test::CTestCamera;
    other->getRootSceneNode()->addChild(otherCamera);
    otherCamera->drop();
    other->setActiveCamera(otherCamera);
    device->setInputReceivingSceneManager(other.get());
    // The test's reference and the device's.
    EXPECT_EQ(2, other->getReferenceCount());
    device->postEventFromUser(keyEvent(), false);
    EXPECT_EQ(1u, otherCamera->Events.size());
    EXPECT_EQ(1u, camera->Events.size());
    // Null returns input to the device's own manager and releases the other one.
    device->setInputReceivingSceneManager(nullptr);
    EXPECT_EQ(1, other->getReferenceCount());
    device->postEventFromUser(keyEvent(), false);
    EXPECT_EQ(2u, camera->Events.size());

    // The manager goes before the driver: a node that reads the driver while it is destroyed
    // finds it whole (ASan reports otherwise).
    video::IVideoDriver* driver = device->getVideoDriver();
    test::CTestNode* node = new test::CTestNode("probe");
    bool probed = false;
    // Runs from inside device->drop. The flag is a local of this test, so it is still valid at
    // that moment.
    node->OnDestroy = [driver, &probed] { probed = driver->getMaxDynamicLightCount() > 0; };
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    // Released before the device, because this manager also holds the driver: a reference from
    // outside would keep the driver alive and the probe would prove nothing about the device's
    // teardown order.
    other.reset();
    device->drop();
    EXPECT_TRUE(probed);
}

TEST(DeviceScene, ManagersHoldTheGUIEnvironmentTheyHandOut)
{
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64), 16, false,
                                   false, false, nullptr);
    ASSERT_NE(nullptr, device);
    gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    ASSERT_NE(nullptr, gui);
    CSceneManager* manager = device->getSceneManager();
    ASSERT_EQ(gui, manager->getGUIEnvironment());
    // Taken as a base value instead of assuming how many parts of the device hold the environment.
    const int held = gui->getReferenceCount();

    // A second manager over the same services holds its own reference, and keeps the
    // environment it hands out alive after the device is gone.
    intrusive_ptr<CSceneManager> other(manager->createNewSceneManager(false), false);
    ASSERT_EQ(gui, other->getGUIEnvironment());
    ASSERT_EQ(held + 1, gui->getReferenceCount());
    device->drop();
    // With the device and its manager gone, the second manager's reference is the last one;
    // other.reset then frees the environment.
    EXPECT_EQ(1, other->getGUIEnvironment()->getReferenceCount());
    other.reset();
}

// Every manager makes its batch driver when it is made, with the batch sizes of the device
// that then exists: a copy that outlives the device compiles with those sizes, never reading
// the device after it has gone.
TEST(DeviceScene, ManagersTakeTheDeviceBatchSizesWhenTheyAreMade)
{
    // Two different sizes, so that swapped vertex and index values would be noticed.
    SCreationParameters params;
    params.DriverType = video::EDT_NULL;
    params.WindowSize = core::dimension2d<int>(64, 64);
    params.BatchDriverVertexBytes = 4096;
    params.BatchDriverIndexBytes = 1024;
    IDevice* device = createDeviceEx(params);
    ASSERT_NE(nullptr, device);
    CSceneManager* manager = device->getSceneManager();
    ASSERT_NE(nullptr, manager->getBatchDriver());
    EXPECT_EQ(4096u, manager->getBatchDriver()->getVertexBufferSize());
    EXPECT_EQ(1024u, manager->getBatchDriver()->getIndexBufferSize());
    intrusive_ptr<CSceneManager> other(manager->createNewSceneManager(false), false);
    // Destroys the device while the second manager lives on. The checks after it read the sizes
    // from the manager's own batch driver.
    device->drop();
    ASSERT_NE(nullptr, other->getBatchDriver());
    EXPECT_EQ(4096u, other->getBatchDriver()->getVertexBufferSize());
    EXPECT_EQ(1024u, other->getBatchDriver()->getIndexBufferSize());
    other.reset();
}

TEST(NodeFactory, TypeTableAndCreationByNameAndCode)
{
    SSceneFixture f;
    ISceneNodeFactory& factory = *f.Manager->getSceneNodeFactory(0);
    // The valid indices are 0 to 15. Index 16 below is the first one past the table and gives the
    // unknown type and a null name.
    ASSERT_EQ(16u, factory.getCreatableSceneNodeTypeCount());
    EXPECT_EQ(ESNT_UNKNOWN, factory.getCreateableSceneNodeType(16));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeTypeName(16u));
    EXPECT_STREQ("shadowVolume", factory.getCreateableSceneNodeTypeName(ESNT_SHADOW_VOLUME));
    EXPECT_STREQ("cameraFPS", factory.getCreateableSceneNodeTypeName(15u));
    // Node types are four-character codes rather than running numbers, which is why the tests turn
    // an index into a type through the factory.
    EXPECT_EQ(makeSceneNodeTypeCode('c', 'a', 'm', 'O'), u32(factory.getCreateableSceneNodeType(14)));

    struct Row
    {
        const char* name;
        E_SCENE_NODE_TYPE created; // ESNT_UNKNOWN: no node
    } rows[] = {
        {"empty", ESNT_EMPTY},
        {"dummyTransformation", ESNT_DUMMY_TRANSFORMATION},
        {"light", ESNT_LIGHT},
        {"mesh", ESNT_MESH},
        {"camera", ESNT_CAMERA},
        {"shadowVolume", ESNT_UNKNOWN}, // listed, never created
        {"Empty", ESNT_UNKNOWN},        // names are case-sensitive
        {"", ESNT_UNKNOWN},
        {"nonsense", ESNT_UNKNOWN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ISceneNode* parent = f.Manager->getRootSceneNode();
        const size_t before = parent->getChildren().size();
        // A null parent means the root here, unlike a direct call to the factory, which leaves the
        // node loose.
        ISceneNode* node = f.Manager->addSceneNode(r.name, nullptr);
        if (r.created == ESNT_UNKNOWN) {
            EXPECT_EQ(nullptr, node);
            // A refused name must not leave a half-made node in the tree.
            EXPECT_EQ(before, parent->getChildren().size());
            continue;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(r.created, node->getType());
        EXPECT_EQ(parent, node->getParent());
        // The parent's reference, and the manager's for the camera it made active.
        EXPECT_EQ(r.created == ESNT_CAMERA ? 2 : 1, node->getReferenceCount());
        EXPECT_EQ(-1, node->getID());
    }
    // The camera became the active camera.
    ASSERT_NE(nullptr, f.Manager->getActiveCamera());
    // The target a camera gets when it is made by the factory: a point ahead on the z axis.
    EXPECT_EQ(core::vector3df(0, 0, 100), f.Manager->getActiveCamera()->getTarget());

    // Without a parent the caller owns the creation reference.
    ISceneNode* loose = factory.addSceneNode(ESNT_EMPTY, nullptr);
    // The factory itself does not fall back to the root, so the caller must drop this node.
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(nullptr, loose->getParent());
    EXPECT_EQ(1, loose->getReferenceCount());
    loose->drop();
}

TEST(NodeFactory, ALaterFactoryIsAskedFirst)
{
    // Counts the calls that reach the code form and otherwise behaves like the built-in factory.
    struct CEmptyOverride : CDefaultSceneNodeFactory
    {
        using CDefaultSceneNodeFactory::CDefaultSceneNodeFactory;
        // Overriding one overload hides the other forms of the same name; the using declaration
        // after it brings the name form back.
        ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override
        {
            ++Calls;
            return CDefaultSceneNodeFactory::addSceneNode(type, parent);
        }
        using CDefaultSceneNodeFactory::addSceneNode;
        int Calls = 0;
    };
    SSceneFixture f;
    CEmptyOverride* custom = new CEmptyOverride(f.Manager.get(), nullptr, nullptr);
    f.Manager->registerSceneNodeFactory(custom);
    // The registry holds the factory from here on, so custom stays valid for the count below.
    custom->drop();
    // The newest factory is asked before the built-in one. If the order were reversed, the
    // built-in one would answer and Calls would stay 0.
    EXPECT_NE(nullptr, f.Manager->addSceneNode("empty", nullptr));
    EXPECT_EQ(1, custom->Calls); // the name form goes through the code form
    EXPECT_STREQ("light", f.Manager->getSceneNodeTypeName(ESNT_LIGHT));
    // No factory has a name for the unknown type, so the search through them ends in null.
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeTypeName(ESNT_UNKNOWN));
}

TEST(AnimatorFactory, NamesAndTypes)
{
    SSceneFixture f;
    ISceneNodeAnimatorFactory& factory = *f.Manager->getSceneNodeAnimatorFactory(0);
    EXPECT_EQ(9u, factory.getCreatableSceneNodeAnimatorTypeCount());
    const char* names[] = {"flyCircle", "flyStraight", "followSpline", "rotation", "texture",
                           "deletion", "collisionResponse", "cameraFPS", "cameraOrbit"};
    // Animator types are running numbers from 0, so one index checks the name, the type and the
    // way back from name to type.
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_STREQ(names[i], factory.getCreateableSceneNodeAnimatorTypeName(i));
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i), factory.getCreateableSceneNodeAnimatorType(i));
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i),
                  static_cast<CDefaultSceneNodeAnimatorFactory&>(factory).getTypeFromName(names[i]));
    }
    EXPECT_EQ(ESNAT_UNKNOWN, factory.getCreateableSceneNodeAnimatorType(9));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeAnimatorTypeName(9u));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN));
    EXPECT_EQ(ESNAT_UNKNOWN,
              static_cast<CDefaultSceneNodeAnimatorFactory&>(factory).getTypeFromName("Rotation"));
    // Null for an unknown name or type, with no animator made and nothing to drop.
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator("nonsense", nullptr));
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator(ESNAT_UNKNOWN, nullptr));
    EXPECT_STREQ("deletion", f.Manager->getAnimatorTypeName(ESNAT_DELETION));
}

TEST(NodeFactory, GeometryAnimatedMeshAndControlledCameras)
{
    SSceneFixture f;
    struct Row
    {
        const char* name;
        E_SCENE_NODE_TYPE type;
        f32 boxMax; // the mesh's box: cube of size 1, sphere of radius 5; 0 without a mesh
        E_SCENE_NODE_ANIMATOR_TYPE control;
    } rows[] = {
        {"cube", ESNT_MESH, 0.5f, ESNAT_UNKNOWN},
        {"sphere", ESNT_MESH, 5.0f, ESNAT_UNKNOWN},
        {"animatedMesh", ESNT_ANIMATED_MESH, 0.0f, ESNAT_UNKNOWN},
        {"cameraFPS", ESNT_CAMERA, 0.0f, ESNAT_CAMERA_FPS},
        {"cameraOrbit", ESNT_CAMERA, 0.0f, ESNAT_CAMERA_ORBIT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ISceneNode* node = f.Manager->addSceneNode(r.name, nullptr);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(r.type, node->getType());
        EXPECT_EQ(f.Manager->getRootSceneNode(), node->getParent());
        if (r.type == ESNT_MESH) {
            // getMesh returns a counted pointer, which accounts for the second reference expected
            // below.
            const intrusive_ptr<IMesh> mesh = static_cast<CMeshSceneNode*>(node)->getMesh();
            ASSERT_TRUE(mesh);
            EXPECT_EQ(2, mesh->getReferenceCount()) << "the node's and this test's";
            // The box is centred on the origin: a cube of size 1 reaches from -0.5 to 0.5 and a
            // sphere of radius 5 from -5 to 5.
            EXPECT_NEAR(r.boxMax, mesh->getBoundingBox().MaxEdge.Y, 1e-4f);
            EXPECT_NEAR(-r.boxMax, mesh->getBoundingBox().MinEdge.Y, 1e-4f);
        }
        if (r.type == ESNT_ANIMATED_MESH) {
            EXPECT_FALSE(static_cast<CAnimatedMeshSceneNode*>(node)->getMesh());
            // Culled and drawn without a mesh: an empty box, no crash.
            f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        }
        if (r.type == ESNT_CAMERA) {
            // Each new camera replaces the previous one as the active camera, so the orbit camera
            // also passes after the FPS one.
            EXPECT_EQ(node, f.Manager->getActiveCamera());
            ASSERT_EQ(1u, node->getAnimators().size());
            EXPECT_EQ(r.control, node->getAnimators().front()->getType());
            // The node alone holds the control animator: the reference made at creation was given
            // back.
            EXPECT_EQ(1, node->getAnimators().front()->getReferenceCount());
        }
    }
}

TEST(AnimatorFactory, EveryTypeIsMadeWithItsDefaults)
{
    // Sets the clock to 2000, which returns below as the start time of the texture animator.
    test::SFrozenTime time(2000);
    SSceneFixture f;
    ISceneNodeAnimatorFactory& factory = *f.Manager->getSceneNodeAnimatorFactory(0);
    test::CTestNode* node = f.add("target");
    for (u32 i = 0; i < factory.getCreatableSceneNodeAnimatorTypeCount(); ++i) {
        const char* name = factory.getCreateableSceneNodeAnimatorTypeName(i);
        SCOPED_TRACE(name);
        // With a node given, the animator is attached and the caller gets a reference too, so
        // forgetting the drop would leak it.
        ISceneNodeAnimator* a = factory.createSceneNodeAnimator(name, node);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i), a->getType());
        EXPECT_EQ(2, a->getReferenceCount()) << "the node's and the caller's";
        EXPECT_EQ(a, node->getAnimators().back());
        a->drop();
        // Unattached without a node.
        ISceneNodeAnimator* loose = factory.createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE(i),
                                                                    nullptr);
        ASSERT_NE(nullptr, loose);
        EXPECT_EQ(1, loose->getReferenceCount());
        loose->drop();
    }
    EXPECT_EQ(9u, node->getAnimators().size());
    // Finds the animator of a type on the node, or null. The loop above attached one of each, so
    // the uses below can rely on a result.
    auto animator = [&](E_SCENE_NODE_ANIMATOR_TYPE type) {
        for (ISceneNodeAnimator* a : node->getAnimators())
            if (a->getType() == type)
                return a;
        return static_cast<ISceneNodeAnimator*>(nullptr);
    };
    // The defaults that show in the saved attributes.
    intrusive_ptr<io::CAttributes> rotation(new io::CAttributes(nullptr), false);
    animator(ESNAT_ROTATION)->serializeAttributes(rotation.get(), nullptr);
    const core::quaternion q = rotation->getQuaternion("Rotation");
    EXPECT_NEAR(0.1494381f, q.X, 1e-6f);
    EXPECT_NEAR(0.9887711f, q.W, 1e-6f);
    const auto* texture = static_cast<CSceneNodeAnimatorTexture*>(animator(ESNAT_TEXTURE));
    // These defaults come from the factory, not from the animator's constructor arguments in this
    // test.
    EXPECT_EQ(250u, texture->getTimePerFrame());
    EXPECT_EQ(2000u, texture->getStartTime());
    EXPECT_TRUE(texture->getTextures().empty());
    const auto* response =
        static_cast<CSceneNodeAnimatorCollisionResponse*>(animator(ESNAT_COLLISION_RESPONSE));
    // The collision animator already knows its node after creation, before any animateNode call,
    // but has no world to collide with.
    EXPECT_EQ(node, response->getNode());
    EXPECT_EQ(core::vector3df(30, 60, 30), response->getEllipsoidRadius());
    EXPECT_NEAR(-0.1f, response->getGravity().Y, 1e-7f);
    EXPECT_EQ(nullptr, response->getWorld());
    // The spline starts at time 0, so at the current time it is far along its way.
    intrusive_ptr<io::CAttributes> spline(new io::CAttributes(nullptr), false);
    animator(ESNAT_FOLLOW_SPLINE)->serializeAttributes(spline.get(), nullptr);
    // The attribute name ends in the raw byte 2, not in the digit '2', so writing "Point2" here
    // would not find it.
    EXPECT_EQ(core::vector3df(10, 5, 10), spline->getVector3d((std::string("Point") + char(2)).c_str()));
}

using test::SFiling;
using test::Trace;

namespace {

// Takes the minimum corner first, then the maximum, which keeps the table below readable.
core::aabbox3df cullBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1)
{
    return core::aabbox3df(core::vector3df(x0, y0, z0), core::vector3df(x1, y1, z1));
}

// Turns a small number into a render-data pointer. It is never dereferenced here; the tests use
// its order and see its value in the trace.
void* data(uintptr_t v) { return reinterpret_cast<void*>(v); }

} // namespace

TEST(RenderPassCulling, BoxesAgainstTheTestFrustum)
{
    // The test camera sits at the origin and looks along +z with its far plane at 100. Its side
    // planes run at 45 degrees, so at depth z the view reaches from -z to z.
    SSceneFixture f;
    f.addCamera();
    struct Row
    {
        const char* what;
        core::aabbox3df box;
        // Whether each culling type must reject the box: the frustum's bounding box, the frustum
        // planes, and the variant named EAC_FRUSTUM_BOX_3.
        bool box1, frustum2, planes8;
    } rows[] = {
        {"inside", cullBox(-1, -1, 9, 1, 1, 11), false, false, false},
        {"behind the camera, outside the frustum box", cullBox(-1, -1, -11, 1, 1, -9), true, true, true},
        {"beyond the far plane but inside the frustum box", cullBox(-1, -1, 100.5f, 1, 1, 100.9f), false,
         true, true},
        // Inside the left, right and far planes but wholly above the top plane (y = z).
        {"outside only the top plane", cullBox(-1, 20, 9, 1, 30, 11), false, true, false},
        {"outside only the left plane", cullBox(-30, -1, 9, -20, 1, 11), false, true, true},
        {"in front of the near plane", cullBox(-0.1f, -0.1f, 0.2f, 0.1f, 0.1f, 0.5f), false, true, false},
        {"touching the far plane", cullBox(-1, -1, 99, 1, 1, 100), false, false, false},
    };
    // Rejection needs the box wholly on the outer side. In the top-plane row the lowest y is 20
    // and the largest z is 11, so no corner is inside y = z; the row touching z = 100 is kept.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.box1, f.Manager->isCulled(r.box, EAC_BOX));
        EXPECT_EQ(r.frustum2, f.Manager->isCulled(r.box, EAC_FRUSTUM_BOX));
        // This variant keeps the top-plane and near-plane rows that EAC_FRUSTUM_BOX rejects.
        EXPECT_EQ(r.planes8, f.Manager->isCulled(r.box, EAC_FRUSTUM_BOX_3));
        // Neither of these two types rejects a box in this table, not even the one behind the
        // camera.
        EXPECT_FALSE(f.Manager->isCulled(r.box, EAC_OFF));
        EXPECT_FALSE(f.Manager->isCulled(r.box, EAC_FRUSTUM_SPHERE));
    }
}

TEST(RenderPassCulling, NodesAreCulledByTheirOwnTestOnlyWithACameraAndTheSwitchOn)
{
    SSceneFixture f;
    CTestNode* behind = f.add("behind", nullptr, core::vector3df(0, 0, -10));
    behind->setAutomaticCulling(EAC_FRUSTUM_BOX);
    // No frame has run yet, so the absolute position that culling reads has to be refreshed by
    // hand.
    behind->updateAbsolutePosition(false);
    // Without an active camera there is no frustum to test against, so nodes are kept.
    EXPECT_FALSE(f.Manager->isCulled(behind)); // no camera
    f.addCamera();
    EXPECT_TRUE(f.Manager->isCulled(behind));
    // The manager's switch overrides the node's own culling type; the node's setting is untouched
    // and works again once the switch is back on.
    f.Manager->setCullingEnabled(false);
    EXPECT_FALSE(f.Manager->isCulled(behind));
    f.Manager->setCullingEnabled(true);
    behind->setAutomaticCulling(EAC_OFF);
    EXPECT_FALSE(f.Manager->isCulled(behind));
    // With this value as its type, the node behind the camera is kept as well.
    behind->setAutomaticCulling(E_CULLING_TYPE(4));
    EXPECT_FALSE(f.Manager->isCulled(behind));
}

TEST(RenderPassWalk, VisibilityCullingAndTheChildrenSwitch)
{
    SSceneFixture f;
    f.addCamera();
    CTestNode* hidden = f.add("hidden");
    hidden->setVisible(false);
    CTestNode* underHidden = f.add("underHidden", hidden);
    // Lies behind the camera, so EAC_BOX rejects it and the walk drops its subtree too.
    CTestNode* culled = f.add("culled", nullptr, core::vector3df(0, 0, -50));
    culled->setAutomaticCulling(EAC_BOX);
    culled->updateAbsolutePosition(false);
    CTestNode* underCulled = f.add("underCulled", culled);
    CTestNode* closed = f.add("closed");
    // The node itself is still registered; the walk just does not go on to its children.
    closed->VisitChildren = false;
    CTestNode* underClosed = f.add("underClosed", closed);
    // A plain grouping node that is not a test node and counts nothing. It shows that the walk
    // passes through other node types to a, b and bb.
    CEmptySceneNode* group = new CEmptySceneNode(-1);
    f.Manager->getRootSceneNode()->addChild(group);
    group->drop();
    CTestNode* a = f.add("a", group);
    CTestNode* b = f.add("b", group);
    CTestNode* bb = f.add("bb", b);

    // A null start means the whole tree. The cast picks the single-node overload over the one
    // taking a list.
    f.Manager->registerSceneNodes(static_cast<ISceneNode*>(nullptr));
    for (CTestNode* n : {hidden, underHidden, culled, underCulled, underClosed})
        EXPECT_EQ(0, n->Registrations) << n->getName();
    for (CTestNode* n : {closed, a, b, bb})
        EXPECT_EQ(1, n->Registrations) << n->getName();

    // A start node is visited whatever its ancestors; its siblings are not.
    f.Manager->registerSceneNodes(underHidden);
    // Now 1, although the hidden parent kept it out of the first walk.
    EXPECT_EQ(1, underHidden->Registrations);
    f.Manager->registerSceneNodes(b);
    // b was the start this time, so its sibling a stays at 1 while b's child bb moves on to 2.
    EXPECT_EQ(1, a->Registrations);
    EXPECT_EQ(2, bb->Registrations);
    // Each node in the list starts a walk of its own. b is not in the list, yet bb below it is
    // visited.
    f.Manager->registerSceneNodes(std::vector<ISceneNode*>{a, bb});
    EXPECT_EQ(2, a->Registrations);
    EXPECT_EQ(3, bb->Registrations);
}

TEST(RenderPassFiling, PassesCountersAndRefusals)
{
    SSceneFixture f;
    test::CTestCamera* camera = f.addCamera();
    CTestNode* n = f.add("n");
    CSceneManager& m = *f.Manager;
    m.drawAll(static_cast<ISceneNode*>(nullptr)); // publishes and resets the shared counters
    // Files n with a null position and the node's own layer, so that just the pass and the
    // material vary between the calls.
    const auto file = [&](u32 pass, const intrusive_ptr<video::CMaterial>& mat) {
        return m.registerNodeForRendering(n, mat, nullptr, E_SCENE_NODE_RENDER_PASS(pass), nullptr,
                                          ESNRP_NODE_LAYER);
    };
    // A pass number outside the known ones is refused instead of being filed somewhere.
    EXPECT_FALSE(file(9, nullptr));
    EXPECT_TRUE(file(ESNRP_CAMERA, nullptr));
    EXPECT_FALSE(file(ESNRP_CAMERA, nullptr)); // a node once per frame
    // An automatic filing picks its list from the material: blended goes to the transparent pass,
    // solid or missing to the solid pass.
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, f.Materials.blend()));
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, f.Materials.solid()));
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, nullptr));
    EXPECT_TRUE(file(ESNRP_SHADOW_CASTER, nullptr));
    EXPECT_EQ(7u, CSceneManager::getCallCount()); // refusals count as calls too
    // The two refusals are the unknown pass 9 and the second camera filing.
    EXPECT_EQ(2u, CSceneManager::getCulledCount());
    f.Log.clear();
    // The camera filed itself in setupCamera: the walk's second filing is refused.
    m.drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(1, std::count(f.Log.begin(), f.Log.end(), "camera"));
    // Each frame registers the camera twice, once in the camera setup and once in the walk.
    EXPECT_EQ(4, camera->Registrations); // two frames
    // n: camera pass, automatic blend (transparent), automatic solid, null material (solid).
    EXPECT_EQ(4, std::count(f.Log.begin(), f.Log.end(), "draw n"));
    // The seven direct calls carry over into this frame, and the camera adds two. n has no filings
    // of its own, so the walk adds nothing for it.
    EXPECT_EQ(7 + 2, m.getParameters()->getInt("calls"));
    // The two earlier refusals plus the camera's second filing in this frame.
    EXPECT_EQ(3, m.getParameters()->getInt("culled"));
    // drawAll publishes the totals as parameters and then sets the shared counters back to zero.
    EXPECT_EQ(0u, CSceneManager::getCallCount());
    // Casters without a target do not pile up from frame to frame.
    EXPECT_EQ(0u, m.getShadowCasterCount());
}

TEST(RenderPassOrder, SolidEntries)
{
    SSceneFixture f;
    f.addCamera();
    CTestNode* low = f.add("low");
    CTestNode* high = f.add("high");
    CTestNode* many = f.add("many");
    CTestNode* few = f.add("few");
    CTestNode* bare = f.add("bare");
    many->VertexCount = 30;
    few->VertexCount = 3;
    // The node's own layer is 2, but its filing below names 5. Either would put it first, since
    // the others use layer 0.
    high->setRenderingLayer(2);
    // One material object used by three nodes, so that between few and many the vertex count is
    // what decides.
    const intrusive_ptr<video::CMaterial> shared = f.Materials.solid();
    many->Filings.push_back({ESNRP_SOLID, shared, nullptr, ESNRP_NODE_LAYER});
    few->Filings.push_back({ESNRP_SOLID, shared, nullptr, ESNRP_NODE_LAYER});
    low->Filings.push_back({ESNRP_SOLID, f.Materials.solid(), nullptr, ESNRP_NODE_LAYER});
    bare->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, ESNRP_NODE_LAYER});
    // The layer argument overrides the node's own layer.
    high->Filings.push_back({ESNRP_SOLID, shared, nullptr, 5});
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    std::vector<std::string> draws;
    // rfind with position 0 tests for a prefix. This keeps the draw entries and drops others such
    // as the mask toggles.
    for (const std::string& l : f.Log)
        if (l.rfind("draw ", 0) == 0)
            draws.push_back(l.substr(5));
    ASSERT_EQ(5u, draws.size());
    EXPECT_EQ("high", draws[0]); // higher layer first
    EXPECT_EQ("bare", draws[1]); // no material before materials
    // Equal materials by vertex count, fewer first.
    const auto pos = [&](const char* n) { return std::find(draws.begin(), draws.end(), n) - draws.begin(); };
    // low has a material of its own, and its place relative to the shared material is deliberately
    // left open.
    EXPECT_LT(pos("few"), pos("many"));
}

TEST(RenderPassOrder, EntryOrdersTable)
{
    SSceneFixture f;
    CTestNode* n1 = f.add("n1");
    CTestNode* n2 = f.add("n2");
    // Set to opposite sides of zero so that an unsigned comparison, which would see -1 as huge,
    // would fail the first check.
    n1->VertexCount = -1;
    n2->VertexCount = 5;
    const intrusive_ptr<video::CMaterial> m = f.Materials.solid();
    using D = CSceneManager::SDefaultNodeEntry;
    using T = CSceneManager::STransparentNodeEntry;
    // The base count (-1) sorts before any positive count.
    EXPECT_TRUE(D(n1, m, nullptr, 0) < D(n2, m, nullptr, 0));
    EXPECT_FALSE(D(n2, m, nullptr, 0) < D(n1, m, nullptr, 0));
    // Layer 1 goes before layer 0 although its vertex count is larger.
    EXPECT_TRUE(D(n2, m, nullptr, 1) < D(n1, m, nullptr, 0));
    const core::vector3df camera(0, 0, 0), near(0, 0, 2), far(0, 0, 9);
    // Transparent entries run back to front. Distances are kept squared, so 9 x 9 = 81 is drawn
    // before 2 x 2 = 4.
    EXPECT_TRUE(T(n1, camera, m, nullptr, &far, 0) < T(n2, camera, m, nullptr, &near, 0));
    // Layer first, whatever the distances.
    EXPECT_TRUE(T(n1, camera, m, nullptr, &near, 1) < T(n2, camera, m, nullptr, &far, 0));
    n2->setCameraOffset(100);
    T offset(n2, camera, m, nullptr, &near, 0);
    // The camera offset is added to the squared distance: 2 x 2 + 100 = 104.
    EXPECT_EQ(104.0f, offset.Distance);
    n1->setRenderingLayer(3);
    // ESNRP_NODE_LAYER tells the entry to use the node's own layer, here 3.
    EXPECT_EQ(3, T(n1, camera, m, nullptr, nullptr, ESNRP_NODE_LAYER).Layer);
}

TEST(RenderPassFrame, GoldenDrawAllTrace)
{
    // The driver takes two lights at most, while three are filed, so the farthest must be left
    // out.
    SSceneFixture f(2);
    f.addCamera();
    f.Manager->setAmbientLight(video::SColorf(0.1f, 0.2f, 0.3f, 1));
    const char* lights[] = {"lamp far", "lamp near", "lamp mid"};
    const f32 distances[] = {50, 5, 20};
    // Filed in the order 50, 5, 20, so a trace of near then mid can only come from sorting by
    // distance.
    for (int i = 0; i < 3; ++i) {
        CTestNode* l = f.add(lights[i], nullptr, core::vector3df(0, 0, distances[i]));
        l->Light = video::CLight::allocate(nullptr);
        l->Filings.push_back({ESNRP_LIGHT, nullptr, nullptr, ESNRP_NODE_LAYER});
    }
    CTestNode* sky = f.add("sky");
    sky->Filings.push_back({ESNRP_SKY_BOX, nullptr, nullptr, ESNRP_NODE_LAYER});
    // Filed before the smoke but nearer to the camera, at 30 against 60, so it has to be drawn
    // after it.
    CTestNode* glass = f.add("glass", nullptr, core::vector3df(0, 0, 30));
    glass->Filings.push_back({ESNRP_TRANSPARENT, f.Materials.blend(), nullptr, ESNRP_NODE_LAYER});
    CTestNode* smoke = f.add("smoke", nullptr, core::vector3df(0, 0, 60));
    smoke->Filings.push_back({ESNRP_AUTOMATIC, f.Materials.blend(), nullptr, ESNRP_NODE_LAYER});
    CTestNode* wall = f.add("wall");
    // Layers 1, 0 and -1 for wall, floor and doomed fix their order within the solid pass.
    wall->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, 1});
    CTestNode* floor = f.add("floor");
    floor->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, 0});
    CTestNode* shadow = f.add("shadow");
    // Filed with data 2 before data 1, while the trace shows 1 first: shadow volumes are sorted by
    // their data pointer.
    shadow->Filings.push_back({ESNRP_SHADOW_VOLUME, nullptr, data(2), ESNRP_NODE_LAYER});
    shadow->Filings.push_back({ESNRP_SHADOW_VOLUME, nullptr, data(1), ESNRP_NODE_LAYER});
    CTestNode* decal = f.add("decal");
    decal->Filings.push_back({ESNRP_RENDER_DATA_SORTED, nullptr, data(7), ESNRP_NODE_LAYER});
    CTestNode* doomed = f.add("doomed");
    doomed->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, -1});
    // Queues the node from inside its own draw call. It must survive until the pass is over, as
    // the manager is still working with its entry.
    doomed->OnRender = [&f, doomed](void*) { f.Manager->addToDeletionQueue(doomed); };
    bool doomedGone = false;
    doomed->OnDestroy = [&doomedGone] { doomedGone = true; };

    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The pass order in one list: camera, lights, sky, solids by falling layer, shadow volumes
    // between the colour-mask toggles, the shadow quad, sorted render data, and transparents from
    // far to near.
    const Trace expected{"camera",      "light lamp near", "light lamp mid", "draw sky",
                         "draw wall",   "draw floor",      "draw doomed",    "mask off",
                         "draw shadow 1", "draw shadow 2", "mask on",        "quad",
                         "draw decal 7", "draw smoke",     "draw glass"};
    EXPECT_EQ(expected, f.Log);
    // The lamp at distance 50 got neither a draw nor a driver light.
    EXPECT_EQ(2u, f.Driver->getDynamicLightCount());
    EXPECT_TRUE(doomedGone);
    EXPECT_EQ(ESNRP_NONE, f.Manager->getSceneNodeRenderPass());

    // A second frame draws the same, minus the deleted node.
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    Trace again = expected;
    // The rest must repeat exactly, which shows that the lists were emptied after the first frame
    // and nothing was filed twice.
    again.erase(std::find(again.begin(), again.end(), "draw doomed"));
    EXPECT_EQ(again, f.Log);
}

TEST(RenderPassFrame, NoShadowVolumeStillTogglesTheMaskButDrawsNoQuad)
{
    SSceneFixture f;
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // There is no camera in this scene either, so drawAll has to cope with an empty frame.
    EXPECT_EQ((Trace{"mask off", "mask on"}), f.Log);
}

TEST(RenderPassFrame, CurrentAndNextRenderedNodes)
{
    SSceneFixture f;
    CTestNode* first = f.add("first");
    CTestNode* second = f.add("second");
    // Layers 4 and 2 make sure first is drawn before second; the data values tell the entries
    // apart.
    first->Filings.push_back({ESNRP_SOLID, nullptr, data(3), 4});
    second->Filings.push_back({ESNRP_SOLID, nullptr, data(5), 2});
    struct Seen
    {
        ISceneNode* current;
        void* currentData;
        s32 currentWord;
        ISceneNode* next;
        s32 nextWord;
    };
    std::vector<Seen> seen;
    // Called from inside each node's draw, the one time at which the current and next entries mean
    // anything.
    const auto record = [&](void*) {
        Seen s{};
        void* nd = nullptr;
        s.current = f.Manager->getCurrentRenderedNode(&s.currentData, &s.currentWord);
        s.next = f.Manager->getNextRenderedNode(&nd, &s.nextWord);
        seen.push_back(s);
    };
    first->OnRender = record;
    second->OnRender = record;
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(first, seen[0].current);
    EXPECT_EQ(data(3), seen[0].currentData);
    // The word returned with the node is the layer it was filed with.
    EXPECT_EQ(4, seen[0].currentWord);
    EXPECT_EQ(second, seen[0].next);
    EXPECT_EQ(2, seen[0].nextWord);
    EXPECT_EQ(second, seen[1].current);
    // Nothing follows the last entry of the pass, so the next node is null.
    EXPECT_EQ(nullptr, seen[1].next);
    // Outside a pass there is no current node, and null may be given for values the caller does
    // not need.
    EXPECT_EQ(nullptr, f.Manager->getCurrentRenderedNode(nullptr, nullptr));
}

TEST(RenderPassFrame, UpdateAdvancesTheSceneTime)
{
    SSceneFixture f;
    CTestNode* node = f.add("n");
    test::CTestAnimator* animator = new test::CTestAnimator;
    node->addAnimator(animator);
    animator->drop();
    f.Manager->update(16, false);
    f.Manager->update(16.9f, false);
    // The fraction is kept in the scene time and cut off on delivery: 16 + 16.9 = 32.9 arrives as
    // 32.
    EXPECT_EQ(32u, animator->LastTime);
    f.Manager->update(8, true);
    // With true, the animators get the new time through the other call and animateNode is not run,
    // so the count stays 2.
    EXPECT_EQ(2, animator->Animations);
    // 32.9 + 8 = 40.9, delivered as 40.
    EXPECT_EQ(std::vector<u32>{40}, animator->UpdatedTimes);
    os::Timer::setTime(5000);
    // This step is not added like the others: the animator receives the timer's current time. The
    // plain sum, 40.9 - 123456, would have been clamped to 0.
    f.Manager->update(-123456.0f, false);
    EXPECT_EQ(os::Timer::getTime(), animator->LastTime);
}

namespace {

// Writes each callback to a log shared with the driver and nodes, so that the order between the
// target and the drawing can be checked. The log is borrowed and must outlive the target's use.
class CRecordingTarget : public IShadowReceiverTarget
{
public:
    CRecordingTarget(Trace* log, s32 passes) : Log(log), Passes(passes) {}
    s32 getPassCount() override { return Passes; }
    void selectPass(s32 p) override { Log->push_back("select " + std::to_string(p)); }
    void begin(video::IVideoDriver*) override { Log->push_back("begin"); }
    void beginPass(video::IVideoDriver*) override { Log->push_back("begin pass"); }
    void endPass(video::IVideoDriver*) override { Log->push_back("end pass"); }
    Trace* Log;
    s32 Passes;
};

} // namespace

TEST(RenderPassShadowReceivers, CastersAreDrawnOncePerPassFromTheTargetCamera)
{
    SSceneFixture f;
    test::CTestCamera* main = f.addCamera();
    test::CTestCamera* view = new test::CTestCamera(&f.Log);
    f.Manager->getRootSceneNode()->addChild(view);
    view->drop();
    // Adding view straight to the root leaves the active camera alone, but the test sets main
    // explicitly because the checks below depend on it.
    f.Manager->setActiveCamera(main);
    // Each pass makes the target's camera active and main is put back at the end, so the count has
    // to return to this value.
    const int mainRefs = main->getReferenceCount();
    f.Driver->setClearColor(video::SColor(1, 2, 3, 4));
    intrusive_ptr<CRecordingTarget> target(new CRecordingTarget(&f.Log, 3), false);
    // view becomes the camera for the target's passes, and the clear colour differs from the
    // driver's so that a missing restore would show.
    target->Camera = view;
    target->ClearColor = video::SColor(9, 9, 9, 9);
    f.Manager->addShadowReceiverTarget(target);
    CTestNode* caster = f.add("caster");
    caster->Filings.push_back({ESNRP_SHADOW_CASTER, nullptr, nullptr, ESNRP_NODE_LAYER});
    CTestNode* culled = f.add("culled", nullptr, core::vector3df(0, 0, -50));
    culled->setAutomaticCulling(EAC_BOX);
    culled->updateAbsolutePosition(false);
    // Filed directly, so that the target's culling decides.
    f.Manager->registerNodeForRendering(culled, nullptr, nullptr, ESNRP_SHADOW_CASTER, nullptr, 0);
    // A recognisable value in the element that mirroring negates. Three passes flip it three
    // times: 2, -2, 2, -2.
    view->Projection[0] = 2;
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The target's camera is in the tree too and files itself in the camera pass.
    Trace casterPart(f.Log.begin(), f.Log.begin() + 20);
    // begin comes once per target. Each pass then selects, renders the camera, begins, draws the
    // casters and ends. After the target's part come the two cameras of the main camera pass and
    // the mask toggles.
    const Trace expected{"begin",      "select 0", "camera", "begin pass", "draw caster", "end pass",
                         "select 1",   "camera",   "begin pass", "draw caster", "end pass",
                         "select 2",   "camera",   "begin pass", "draw caster", "end pass",
                         "camera",     "camera",   "mask off", "mask on"};
    EXPECT_EQ(expected, casterPart);
    // Recalculated once for each of the three passes.
    EXPECT_EQ(3, view->Recalculations);
    EXPECT_EQ(-2, view->Projection[0]); // mirrored three times
    EXPECT_EQ(main, f.Manager->getActiveCamera());
    EXPECT_EQ(mainRefs, main->getReferenceCount());
    // The target's own clear colour must not leak into the main picture.
    EXPECT_EQ(video::SColor(1, 2, 3, 4), f.Driver->getClearColor());
    EXPECT_EQ(0u, f.Manager->getShadowCasterCount());

    // Without casters the targets are not called at all.
    f.Log.clear();
    caster->Filings.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The registered target is left alone for the whole frame, so even begin is missing from the
    // log.
    EXPECT_EQ(f.Log.end(), std::find(f.Log.begin(), f.Log.end(), "begin"));

    // Targets are removed by the texture they render to, not by their own pointer.
    f.Manager->removeShadowReceiverTarget(target->Texture);
    EXPECT_EQ(0u, f.Manager->getShadowReceiverTargetCount());
}

TEST(RenderPassShadowReceivers, CastersOfAFrameDoNotOutliveItWhenNoTargetDrawsThem)
{
    // Targets that run no pass (zero or a negative count) never draw the casters; the list is
    // still emptied at the end of the frame, so that it neither grows nor keeps nodes that may
    // be gone by the next frame.
    for (const s32 passes : {0, -1}) {
        SCOPED_TRACE(passes);
        SSceneFixture f;
        f.addCamera();
        intrusive_ptr<CRecordingTarget> target(new CRecordingTarget(&f.Log, passes), false);
        f.Manager->addShadowReceiverTarget(target);
        CTestNode* caster = f.add("caster");
        caster->Filings.push_back({ESNRP_SHADOW_CASTER, nullptr, nullptr, ESNRP_NODE_LAYER});
        for (int frame = 0; frame < 3; ++frame) {
            // The caster files itself again in each frame, so a list that was not emptied would
            // grow from 1 to 3.
            f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
            EXPECT_EQ(0u, f.Manager->getShadowCasterCount()) << "frame " << frame;
        }
        // A target that draws again sees only the casters filed in its own frame.
        target->Passes = 1;
        f.Log.clear();
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        // One pass and one caster give one draw. Entries left over from the three frames before
        // would raise this to four.
        EXPECT_EQ(1, std::count(f.Log.begin(), f.Log.end(), "draw caster"));
    }
}

using core::vector3df;
using test::CTriangleListSelector;

namespace {

// Compares each axis on its own, so a failure names the component that is off.
void expectNearCollision(const vector3df& expected, const vector3df& actual, f32 tolerance)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// Adds what the collision queries need on top of the scene: a render target with a viewport, for
// screen coordinates, and an empty triangle list as the world.
struct SCollisionFixture : test::SSceneFixture
{
    SCollisionFixture()
        : Collision(static_cast<CSceneCollisionManager*>(Manager->getSceneCollisionManager())),
          World(new CTriangleListSelector(), false)
    {
        // The target is 400 x 300 while the viewport is 200 x 100, so the expected centre (100,
        // 50) proves that the viewport is what counts.
        Driver->pushRenderTarget(intrusive_ptr<video::IRenderTarget>(
            new video::CNullDriver::CFramebuffer(Driver.get(), core::dimension2d<int>(400, 300)),
            false));
        setViewport(core::rect<int>(0, 0, 200, 100));
    }
    // Pops the target before the base class releases the driver that owns the stack.
    ~SCollisionFixture() { Driver->popRenderTarget(); }
    void setViewport(const core::rect<int>& r) { Driver->getCurrentRenderTarget()->setViewport(r); }
    // A real camera at position looking at target, 90 degrees high, aspect 2, far 3000.
    CCameraSceneNode* addRealCamera(const vector3df& position, const vector3df& target)
    {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setFOV(1.5707964f);
        camera->setAspectRatio(2.0f);
        // The order matters: the absolute position first, then the matrices built from it, and
        // after that the camera is made active with valid data.
        camera->updateAbsolutePosition(false);
        camera->recalculateMatrices();
        Manager->setActiveCamera(camera);
        return camera;
    }
    // A floor at height y, its faces turned up, spanning -half..half in x and z.
    void addFloor(f32 y, f32 half = 100)
    {
        // The corner order sets the side the faces look to, and the slide queries stop a body on
        // that side alone, so reversing it would let bodies fall through.
        World->addQuad({-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half});
    }

    CSceneCollisionManager* Collision;
    intrusive_ptr<CTriangleListSelector> World;
};

// A projection of w = z, x and y unscaled (a 90-degree view with aspect 1), typed as numbers.
core::CMatrix4<f32> plainProjection()
{
    // Starts from the identity and changes the z and w terms: elements 11 and 15 make w = z, and
    // elements 10 and 14 make the projected z equal to z - 1.
    core::CMatrix4<f32> m;
    m.makeIdentity();
    f32* p = m.pointer();
    p[10] = 1.0f;
    p[11] = 1.0f;
    p[14] = -1.0f;
    p[15] = 0.0f;
    return m;
}

} // namespace

TEST(SceneCollisionManager, ManagerOwnsOneQueryObject)
{
    test::SSceneFixture f;
    ASSERT_NE(nullptr, f.Manager->getSceneCollisionManager());
    // Held by the manager alone; the driver carries one more reference while it lives.
    EXPECT_EQ(1, f.Manager->getSceneCollisionManager()->getReferenceCount());
}

TEST(SceneCollisionManager, ScreenCoordinatesOfWorldPoints)
{
    // The expected pixels come from the 200 x 100 viewport: x = 100 + 100 * X/w and y = 50 - 50 *
    // Y/w.
    SCollisionFixture f;
    // With no camera given and none active, a fixed pair far off the screen comes back.
    EXPECT_EQ(core::position2d<s32>(-1000, -1000),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(0, 0, 10), nullptr));
    test::CTestCamera* camera = f.addCamera();
    camera->Projection = plainProjection();
    // Worked example for (5, 2.5, 10): w is 10, so x = 100 + 100 * 0.5 = 150 and y = 50 - 50 *
    // 0.25 = 37.5, cut to 37. Behind the camera a different fixed pair marks the point as not
    // visible.
    struct Row
    {
        const char* what;
        vector3df point;
        core::position2d<s32> pixel;
    } rows[] = {
        {"on the axis: the centre", {0, 0, 10}, {100, 50}},
        {"half way right and a quarter up", {5, 2.5f, 10}, {150, 37}},
        {"left edge and bottom edge", {-10, -10, 10}, {0, 100}},
        {"behind the camera", {0, 0, -5}, {-10000, -10000}},
        // w = 0: the coordinates are taken as they are, without division.
        {"on the camera plane", {0.5f, 0.25f, 0}, {150, 37}},
        // Just in front of the camera plane the division sends the point billions of pixels
        // out: the offsets from the centre saturate at 10^9 pixels instead of overflowing.
        {"just in front of the camera, right and low", {1, -1, 1e-8f}, {1000000100, 1000000050}},
        {"just in front of the camera, left and high", {-1, 1, 1e-8f}, {-999999900, -999999950}},
        {"far out but representable", {1, 0, 1e-6f}, {100000100, 50}},
    };
    // The far-out row stays below the limit: 1 / 0.000001 is a million, times 100 is 10^8, and the
    // centre adds 100.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.pixel, f.Collision->getScreenCoordinatesFrom3DPosition(r.point, nullptr));
    }
    // The viewport's corner is not added: only the half sizes count.
    f.setViewport(core::rect<int>(40, 30, 240, 130));
    EXPECT_EQ(core::position2d<s32>(150, 37),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(5, 2.5f, 10), nullptr));
    // An explicit camera wins over the active one.
    test::CTestCamera other;
    other.Projection = plainProjection();
    // The view shifts x by -5, which puts the point at x = 5 on the axis and so in the centre. The
    // active camera would have placed it at 150.
    other.View.setTranslation(vector3df(-5, 0, 0));
    EXPECT_EQ(core::position2d<s32>(100, 50),
              f.Collision->getScreenCoordinatesFrom3DPosition(vector3df(5, 0, 10), &other));
}

TEST(SceneCollisionManager, PickRayRunsFromTheCameraToTheFarPlane)
{
    SCollisionFixture f;
    // Without a camera the ray is a zero-length segment at the origin, which later picks treat as
    // hitting nothing.
    EXPECT_EQ(core::line3df(0, 0, 0, 0, 0, 0),
              f.Collision->getRayFromScreenCoordinates(core::position2d<s32>(10, 10), nullptr));
    f.addRealCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    // 90 degrees high with aspect 2: the far plane at 3000 spans x +-6000 and y +-3000. The
    // camera's x axis is z x up, so the screen's left edge lies towards +x.
    struct Row
    {
        core::position2d<s32> pixel;
        vector3df end;
    } rows[] = {
        {{100, 50}, {0, 0, 3000}},
        {{0, 0}, {6000, 3000, 3000}},
        {{200, 100}, {-6000, -3000, 3000}},
        {{150, 25}, {-3000, 1500, 3000}},
    };
    // Pixel (150, 25) is half way from the centre to the right and half way up: x = -0.5 * 6000 =
    // -3000 and y = 0.5 * 3000 = 1500.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.pixel.X) + "," + std::to_string(r.pixel.Y));
        const core::line3df ray = f.Collision->getRayFromScreenCoordinates(r.pixel, nullptr);
        expectNearCollision(vector3df(0, 0, 0), ray.start, 1e-4f);
        expectNearCollision(r.end, ray.end, 1.0f);
    }
    // The ray back through the projection lands on the pixel it came from.
    const core::line3df ray =
        f.Collision->getRayFromScreenCoordinates(core::position2d<s32>(37, 81), nullptr);
    // The middle of the ray is half way to the far plane. Any other point on it in front of the
    // camera should project to the same pixel.
    EXPECT_EQ(core::position2d<s32>(37, 81),
              f.Collision->getScreenCoordinatesFrom3DPosition(ray.getMiddle(), nullptr));
}

TEST(SceneCollisionManager, PickingByBoundingBox)
{
    SCollisionFixture f;
    const core::line3df ray(0, 0, 0, 0, 0, 100);
    ISceneNode* root = f.Manager->getRootSceneNode();
    // Casts the same ray along +z each time, so that the changes made to the tree are what alters
    // the answer. A mask of 0 admits nodes with any id.
    auto pick = [&](s32 mask = 0, bool noDebug = false) {
        return f.Collision->getSceneNodeFromRayBB(ray, mask, noDebug, nullptr);
    };
    EXPECT_EQ(nullptr, pick());

    CTestNode* far = f.add("far", nullptr, vector3df(0, 0, 20));
    CTestNode* near = f.add("near", nullptr, vector3df(0, 0, 10));
    // Its box is nearest by depth but lies 5 units off the ray, so a test by distance alone would
    // choose it wrongly.
    CTestNode* aside = f.add("aside", nullptr, vector3df(5, 0, 5));
    (void)aside;
    EXPECT_EQ(near, pick()) << "the nearer box wins; a box off the ray is never a candidate";
    CTestNode* twin = f.add("twin", nullptr, vector3df(0, 0, 10));
    EXPECT_EQ(near, pick()) << "equal distances keep the first in the child list";
    twin->remove();

    // An id mask admits nodes sharing a bit; the others are still descended into.
    near->setID(1);
    // Mask 2 fails for near, since 1 & 2 is 0, and passes for far, since 2 & 2 is 2.
    far->setID(2);
    EXPECT_EQ(far, pick(2));
    CTestNode* inside = f.add("inside", near, vector3df(0, 0, -5)); // world z = 5
    // The child's world position has to be refreshed by hand, because no frame runs between adding
    // it and picking.
    inside->updateAbsolutePosition(false);
    inside->setID(2);
    EXPECT_EQ(inside, pick(2)) << "a parent failing the mask still has its children tested";
    near->setIsDebugObject(true);
    EXPECT_EQ(inside, pick(0, true)) << "a debug parent still has its children tested";
    near->setIsDebugObject(false);

    // An invisible parent hides its subtree.
    near->setVisible(false);
    // near is hidden and takes inside with it, although inside is visible itself and closer than
    // far.
    EXPECT_EQ(far, pick());
    near->setVisible(true);

    // A node scaled to nothing cannot be inverted: it and its subtree are skipped.
    near->setScale(vector3df(0, 0, 0));
    near->updateAbsolutePosition(true);
    EXPECT_EQ(far, pick());
    // far is hit by the ray in the checks above, but as the starting node it just supplies
    // children, and it has none.
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromRayBB(ray, 0, false, far))
        << "the given root itself is never a candidate";
    (void)root;
}

TEST(SceneCollisionManager, PickingFromScreenAndCamera)
{
    SCollisionFixture f;
    // The pixel query builds its ray first and then picks with it, so both need an active camera
    // to find anything.
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                           core::position2d<s32>(100, 50), 0, false))
        << "no active camera: the ray is the zero segment";
    EXPECT_EQ(nullptr, f.Collision->getSceneNodeFromCameraBB(nullptr, 0, false));
    CCameraSceneNode* camera = f.addRealCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    CTestNode* ahead = f.add("ahead", nullptr, vector3df(0, 0, 50));
    // Placed at negative x to appear on the right-hand side of the screen, as the camera's x axis
    // points to the left of the picture.
    CTestNode* right = f.add("right", nullptr, vector3df(-60, 0, 50));
    EXPECT_EQ(ahead, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                         core::position2d<s32>(100, 50), 0, false));
    EXPECT_EQ(ahead, f.Collision->getSceneNodeFromCameraBB(camera, 0, false));
    // A pixel right of the centre looks at x = -60 at depth 50: 60 / (2 * 50) of the half width.
    EXPECT_EQ(right, f.Collision->getSceneNodeFromScreenCoordinatesBB(
                         core::position2d<s32>(160, 50), 0, false));
}

TEST(SceneCollisionManager, SegmentAgainstTriangles)
{
    SCollisionFixture f;
    // A recognisable value that shows below whether a miss wrote to the output.
    vector3df point(7, 7, 7);
    core::triangle3df triangle;
    // A missing world counts as no hit.
    EXPECT_FALSE(f.Collision->getCollisionPoint(core::line3df(0, 0, 0, 0, 0, 20), nullptr, point,
                                                triangle));
    // A wall at z = 10 and a smaller one at z = 5, listed second.
    f.World->add({-10, -10, 10}, {10, -10, 10}, {0, 10, 10});
    // The crossing must lie before the end of the segment: one that stops exactly at z = 10
    // misses. The direction does not matter, and a point on the triangle's edge belongs to it.
    struct Row
    {
        const char* what;
        core::line3df segment;
        bool hit;
        vector3df point;
    } rows[] = {
        {"through the wall", {0, 0, 0, 0, 0, 20}, true, {0, 0, 10}},
        {"backwards through the wall", {0, 0, 20, 0, 0, 0}, true, {0, 0, 10}},
        {"ends before the wall", {0, 0, 0, 0, 0, 5}, false, {}},
        {"starts beyond the wall", {0, 0, 11, 0, 0, 20}, false, {}},
        {"ends exactly on the wall", {0, 0, 0, 0, 0, 10}, false, {}},
        {"parallel to the wall", {-5, 0, 10, 5, 0, 10}, false, {}},
        {"zero length", {0, 0, 10, 0, 0, 10}, false, {}},
        {"on the bottom edge", {0, -10, 0, 0, -10, 20}, true, {0, -10, 10}},
        {"beside the triangle", {9, 9, 0, 9, 9, 20}, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Reset for each row, since an earlier hit would otherwise leave its result behind.
        point.set(7, 7, 7);
        EXPECT_EQ(r.hit, f.Collision->getCollisionPoint(r.segment, f.World.get(), point, triangle));
        if (r.hit)
            expectNearCollision(r.point, point, 1e-4f);
        else
            EXPECT_EQ(vector3df(7, 7, 7), point) << "outputs untouched without a hit";
    }
    // The same ray now crosses both triangles, at z = 5 and z = 10. The nearer one is second in
    // the list, so stopping at the first hit would give the wrong answer.
    f.World->add({-1, -1, 5}, {1, -1, 5}, {0, 1, 5});
    ASSERT_TRUE(f.Collision->getCollisionPoint(core::line3df(0, 0, 0, 0, 0, 20), f.World.get(),
                                               point, triangle));
    expectNearCollision(vector3df(0, 0, 5), point, 1e-4f);
    EXPECT_EQ(f.World->Triangles[1], triangle) << "the nearest hit, though listed later";
}

TEST(SceneCollisionManager, LowestRoot)
{
    // Coefficients of a x^2 + b x + c, then the upper bound. A root counts when it is positive and
    // below the bound.
    struct Row
    {
        f32 a, b, c, bound;
        bool found;
        f32 root;
    } rows[] = {
        {1, -3, 2, 10, true, 1},    // roots 1 and 2: the smaller
        {1, -3, 2, 1.5f, true, 1},
        {1, -3, 2, 1, false, 0},    // both at or beyond the bound (strict)
        {1, 1, -2, 10, true, 1},    // roots -2 and 1: the positive one
        {1, -1, -2, 1.5f, false, 0}, // roots -1 and 2
        {1, 0, 1, 10, false, 0},    // no real root
        {0, 1, 1, 10, false, 0},    // not quadratic
        {1, 2, 1, 10, false, 0},    // double root at -1
    };
    for (const Row& r : rows) {
        f32 root = -99;
        // For 1, -3, 2 the discriminant is 9 - 8 = 1 and the roots are (3 - 1) / 2 = 1 and (3 + 1)
        // / 2 = 2. With bound 1 the smaller root is not strictly below it, so nothing is found.
        EXPECT_EQ(r.found, CSceneCollisionManager::getLowestRoot(r.a, r.b, r.c, r.bound, root));
        // root is compared just for rows that find one; callers should not read it after a false
        // result.
        if (r.found) {
            EXPECT_FLOAT_EQ(r.root, root);
        }
    }
}

TEST(SceneCollisionManager, SlideAgainstFloorWallsAndRamp)
{
    SCollisionFixture f;
    const vector3df unit(1, 1, 1);
    const vector3df noGravity(0, 0, 0);
    // The small distance at which a sliding body is stopped before a surface. The tolerances in
    // the table are wider, so the resting positions may include it.
    const f32 gap = 0.0005f;
    core::triangle3df triangle;
    // A triangle that occurs nowhere in the world, used to see whether the query wrote its output.
    const core::triangle3df untouched({9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    bool falling = true;

    // No selector, or a zero radius: the start comes back and nothing else is written.
    triangle = untouched;
    EXPECT_EQ(vector3df(1, 2, 3),
              f.Collision->getCollisionResultPosition(nullptr, {1, 2, 3}, unit, {0, -5, 0},
                                                      triangle, falling, gap, {0, -1, 0}));
    // One zero axis in the radius is enough to refuse, since the slide works in a space scaled by
    // the radius.
    EXPECT_EQ(vector3df(1, 2, 3),
              f.Collision->getCollisionResultPosition(f.World.get(), {1, 2, 3}, {1, 0, 1},
                                                      {0, -5, 0}, triangle, falling, gap,
                                                      {0, -1, 0}));
    // falling was set to true beforehand and must keep that value when the query refuses.
    EXPECT_TRUE(falling);
    EXPECT_EQ(untouched, triangle);

    f.addFloor(0);
    // A wall at z = 5 facing the origin, and a ramp rising 1 in 1 beyond x = 10.
    f.World->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    f.World->addQuad({10, 0, -100}, {30, 20, -100}, {30, 20, 4}, {10, 0, 4});

    // Positions are centres, so a body rests one radius from a surface: y = 1 on the floor for
    // radius 1, y = 2 for a half height of 2, and z = 4 before the wall at z = 5. Along the wall
    // the z part of (6, 0, 6) is used up while x still reaches 6.
    struct Row
    {
        const char* what;
        vector3df position;
        vector3df radius;
        vector3df velocity;
        vector3df gravity;
        vector3df expected;
        f32 tolerance;
        bool falling;
    } rows[] = {
        {"free fall in the air", {0, 50, 0}, unit, {0, 0, 0}, {0, -1, 0}, {0, 49, 0}, 1e-4f, true},
        {"landing stops at the floor", {0, 1.5f, 0}, unit, {0, 0, 0}, {0, -1, 0}, {0, 1, 0}, 2e-3f,
         false},
        {"a tall ellipsoid rests on its half height", {0, 2.5f, 0}, {1, 2, 1}, {0, 0, 0},
         {0, -1, 0}, {0, 2, 0}, 3e-3f, false},
        {"walking on the floor keeps the height", {0, 1.0005f, -20}, unit, {3, 0, 0}, {0, -0.1f, 0},
         {3, 1, -20}, 3e-3f, false},
        {"into the wall stops before it", {0, 2, 0}, unit, {0, 0, 10}, noGravity, {0, 2, 4}, 2e-3f,
         false},
        {"along the wall slides sideways", {0, 2, 0}, unit, {6, 0, 6}, noGravity, {6, 2, 4}, 2e-2f,
         false},
        {"up the ramp lifts the body", {5, 1.0005f, 0}, unit, {10, 0, 0}, noGravity, {0, 0, 0}, 0,
         false},
        {"through a wall from behind", {0, 2, 10}, unit, {0, 0, -10}, noGravity, {0, 2, 0}, 1e-4f,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set to the opposite of the expected value, so a query that forgets to write it fails.
        falling = !r.falling;
        const vector3df result = f.Collision->getCollisionResultPosition(
            f.World.get(), r.position, r.radius, r.velocity, triangle, falling, gap, r.gravity);
        EXPECT_EQ(r.falling, falling);
        // A tolerance of 0 marks the ramp row, whose end point is checked by range instead of by
        // an exact position.
        if (r.tolerance > 0) {
            expectNearCollision(r.expected, result, r.tolerance);
        } else {
            // The ramp: the body ends higher than it started and no further than it moved.
            EXPECT_GT(result.Y, 2.0f);
            // Starting at x = 5 with a velocity of 10, a body that met no ramp would reach 15.
            EXPECT_LT(result.X, 15.0f);
            EXPECT_GT(result.X, 9.0f);
        }
    }

    // With gravity, the triangle reported is the one the gravity pass touched: the floor.
    triangle = untouched;
    f.Collision->getCollisionResultPosition(f.World.get(), {0, 1.5f, -20}, unit, {0, 0, 0},
                                            triangle, falling, gap, {0, -1, 0});
    EXPECT_FALSE(falling);
    // The floor is the one surface here with all three corners at y = 0, so these checks identify
    // it.
    EXPECT_EQ(0.0f, triangle.pointA.Y);
    EXPECT_EQ(0.0f, triangle.pointB.Y);
    EXPECT_EQ(0.0f, triangle.pointC.Y);
    // A fall that touches nothing keeps the previous triangle.
    triangle = untouched;
    f.Collision->getCollisionResultPosition(f.World.get(), {0, 50, -20}, unit, {0, 0, 0}, triangle,
                                            falling, gap, {0, -1, 0});
    EXPECT_TRUE(falling);
    // The caller can therefore not take the triangle as proof of contact in this call; falling
    // tells whether there was any.
    EXPECT_EQ(untouched, triangle);
}

TEST(SceneCollisionManager, SlideInACornerStaysInside)
{
    // Pushing hard into a corner of floor and two walls needs several slide levels; the body
    // ends inside the room whatever level stopped it.
    SCollisionFixture f;
    f.addFloor(0);
    f.World->addQuad({-100, -100, 5}, {100, -100, 5}, {100, 100, 5}, {-100, 100, 5});
    f.World->addQuad({5, -100, -100}, {5, 100, -100}, {5, 100, 100}, {5, -100, 100});
    core::triangle3df triangle;
    bool falling = true;
    // The velocity of 40 along each axis points far past both walls and the floor, so each slide
    // runs into the next surface.
    const vector3df result = f.Collision->getCollisionResultPosition(
        f.World.get(), {0, 1.0005f, 0}, {1, 1, 1}, {40, -40, 40}, triangle, falling, 0.0005f,
        {0, -1, 0});
    EXPECT_FALSE(falling);
    // The walls stand at 5 and the radius is 1, so the centre may get to 4. The small allowance
    // covers rounding and the stopping gap.
    EXPECT_LE(result.X, 4.0f + 1e-3f);
    EXPECT_LE(result.Z, 4.0f + 1e-3f);
    EXPECT_GE(result.Y, 1.0f - 1e-3f);
}

// The scene-graph picture on Mesa (the ovscenedemo picture): shapes checker-textured and lit by
// one point light node, a heightmap terrain, a sky box, billboards, a label in the built-in
// font and the cube's stencil shadow on the terrain, drawn through drawAll in a device. The
// probes find the face turned to the light bright, the face turned away at ambient level, both
// checker colours, the sky, lit and shadowed grass, a billboard and the label. Without the
// light the lit face falls to ambient; without the shadow node the shadowed grass is lit.
using testsupport::GLTestContext;

namespace {

// Runs the demo scene in a real device instead of the recording driver, so this is the test that
// sees shaders, depth and stencil at work.
class GLScenePicture : public testsupport::GLDeviceTest
{
protected:
    GLScenePicture() : GLDeviceTest("scenedemo") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return scenedemo::prepareEffects(folder, error);
    }
};

TEST_F(GLScenePicture, TheCompletedSceneOnMesa)
{
    // The cube's shadow is drawn through the stencil buffer. Checking it first gives a clear
    // failure instead of a picture that merely lacks the shadow.
    ASSERT_EQ(8, Device->getVideoDriver()->getStencilBits());
    scenedemo::CSceneDemo scene(Device);
    ASSERT_TRUE(scene.build());
    scene.draw();
    intrusive_ptr<video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    // Also writes the picture to disk, so that a person can look at it when a probe fails.
    EXPECT_TRUE(gldemo::writePNG(picture, "../scenedemo.png"));
    // Each failed probe reports its own position, followed by a summary of the failing probes, so
    // a shifted picture can be told from a single wrong colour.
    for (const scenedemo::SProbe& p : scenedemo::Probes)
        EXPECT_TRUE(scenedemo::passes(picture, p))
            << p.What << " at " << p.X << "," << p.Y << ": " << scenedemo::failedProbes(picture);

    // Without the shadow node the shadowed grass is lit like the rest.
    scene.setShadowVisible(false);
    scene.draw();
    intrusive_ptr<video::CImage> unshadowed = scene.screenshot();
    ASSERT_TRUE(unshadowed);
    // The probes are used by position: 0 is the lit face, 3 the sky and 5 the shadowed grass.
    // Reordering the table would break the checks from here on.
    const scenedemo::SProbe& shadowed = scenedemo::Probes[5];
    scenedemo::SProbe grass = shadowed;
    // Same pixel, different expectation: the copy asks for lit grass where the table entry asks
    // for shadow.
    grass.Kind = scenedemo::SProbe::Grass;
    EXPECT_TRUE(scenedemo::passes(unshadowed, grass)) << "the shadowed grass without the shadow";
    // Brings the shadow back, so that the light is the one thing that differs in the next picture.
    scene.setShadowVisible(true);

    // The same frame with the light switched off: the lit face drops to ambient.
    scene.setLightVisible(false);
    scene.draw();
    intrusive_ptr<video::CImage> unlit = scene.screenshot();
    ASSERT_TRUE(unlit);
    const scenedemo::SProbe& lit = scenedemo::Probes[0];
    // The pointer leads into the picture's data, so unlit must stay alive while px is read.
    const u8* px = scenedemo::pixel(unlit, lit.X, lit.Y);
    // A sum of 120 over three channels is an average of 40 out of 255, well below a lit face but
    // with room for ambient light.
    EXPECT_LT(px[0] + px[1] + px[2], 120) << "the lit face without the light";
    // The sky must look the same without the light; if it darkened too, the drop on the face would
    // say little about lighting.
    EXPECT_TRUE(scenedemo::passes(unlit, scenedemo::Probes[3])) << "sky without the light";
}

} // namespace
