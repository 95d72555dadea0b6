/*
 * Checks how a frame is put together: a walk registers visible nodes that are not culled, nodes
 * file themselves for render passes, and drawAll sorts and draws each list in a fixed order. Test
 * nodes file whatever their Filings hold, and the fixture's log records the draws and driver calls
 * in order, so most tests compare traces. The call and culled counters are shared between managers
 * and reset by drawAll, which matters for any test that reads them. Shadow receiver targets run
 * ahead of the ordinary passes and have to leave the active camera and clear colour as they were.
 */
#include "SceneTestSupport.h"

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/IShadowReceiverTarget.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantry;
using namespace vantry::scene;
using test::CTestNode;
using test::SFiling;
using test::SSceneFixture;
using test::Trace;

namespace {

core::aabbox3df cullBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1)
{
    return core::aabbox3df(core::vector3df(x0, y0, z0), core::vector3df(x1, y1, z1));
}

// Turns a small number into a pointer that serves only as a tag to compare and to read back from
// the log; it must not be dereferenced.
void* data(uintptr_t v) { return reinterpret_cast<void*>(v); }

} // namespace

TEST(RenderPassCulling, BoxesAgainstTheTestFrustum)
{
    SSceneFixture f;
    f.addCamera();
    struct Row
    {
        const char* what;
        core::aabbox3df box;
        // Expected answers of EAC_BOX, EAC_FRUSTUM_BOX and EAC_FRUSTUM_BOX_3. They differ in
        // strictness: a box outside only the top or the near plane is culled by EAC_FRUSTUM_BOX
        // and kept by the other two.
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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.box1, f.Manager->isCulled(r.box, EAC_BOX));
        EXPECT_EQ(r.frustum2, f.Manager->isCulled(r.box, EAC_FRUSTUM_BOX));
        EXPECT_EQ(r.planes8, f.Manager->isCulled(r.box, EAC_FRUSTUM_BOX_3));
        EXPECT_FALSE(f.Manager->isCulled(r.box, EAC_OFF));
        // Like EAC_OFF, the sphere type keeps every box in the table, even the one behind the
        // camera.
        EXPECT_FALSE(f.Manager->isCulled(r.box, EAC_FRUSTUM_SPHERE));
    }
}

TEST(RenderPassCulling, NodesAreCulledByTheirOwnTestOnlyWithACameraAndTheSwitchOn)
{
    SSceneFixture f;
    CTestNode* behind = f.add("behind", nullptr, core::vector3df(0, 0, -10));
    behind->setAutomaticCulling(EAC_FRUSTUM_BOX);
    // No frame has run yet, so the absolute position must be refreshed by hand before culling can
    // see the node at z = -10.
    behind->updateAbsolutePosition(false);
    EXPECT_FALSE(f.Manager->isCulled(behind)); // no camera
    f.addCamera();
    EXPECT_TRUE(f.Manager->isCulled(behind));
    // The manager's switch outranks the node's own culling type: the same node is now kept.
    f.Manager->setCullingEnabled(false);
    EXPECT_FALSE(f.Manager->isCulled(behind));
    f.Manager->setCullingEnabled(true);
    behind->setAutomaticCulling(EAC_OFF);
    EXPECT_FALSE(f.Manager->isCulled(behind));
    // A value cast in from a number: the node is kept although it is still behind the camera.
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
    CTestNode* culled = f.add("culled", nullptr, core::vector3df(0, 0, -50));
    culled->setAutomaticCulling(EAC_BOX);
    // Needed before the walk, which culls by the absolute position and would otherwise not see the
    // node at z = -50.
    culled->updateAbsolutePosition(false);
    CTestNode* underCulled = f.add("underCulled", culled);
    CTestNode* closed = f.add("closed");
    // The node itself is still registered; only the step down to its children is left out.
    closed->VisitChildren = false;
    CTestNode* underClosed = f.add("underClosed", closed);
    // A plain group node, which shows that the walk passes through it to the nodes below.
    CEmptySceneNode* group = new CEmptySceneNode(-1);
    f.Manager->getRootSceneNode()->addChild(group);
    group->drop();
    CTestNode* a = f.add("a", group);
    CTestNode* b = f.add("b", group);
    CTestNode* bb = f.add("bb", b);

    // A null start means the whole tree. The cast gives the null pointer a type, since another
    // overload takes a list.
    f.Manager->registerSceneNodes(static_cast<ISceneNode*>(nullptr));
    for (CTestNode* n : {hidden, underHidden, culled, underCulled, underClosed})
        EXPECT_EQ(0, n->Registrations) << n->getName();
    for (CTestNode* n : {closed, a, b, bb})
        EXPECT_EQ(1, n->Registrations) << n->getName();

    // A start node is visited whatever its ancestors; its siblings are not.
    f.Manager->registerSceneNodes(underHidden);
    EXPECT_EQ(1, underHidden->Registrations);
    // Starts at b, so b and bb count once more while the sibling a stays at 1.
    f.Manager->registerSceneNodes(b);
    EXPECT_EQ(1, a->Registrations);
    EXPECT_EQ(2, bb->Registrations);
    // Every entry of the list is a start of its own: a goes to 2, and bb to 3 without going
    // through b.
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
    // Files n for one pass at its own layer and returns whether the manager took it.
    const auto file = [&](u32 pass, const intrusive_ptr<video::CMaterial>& mat) {
        return m.registerNodeForRendering(n, mat, nullptr, E_SCENE_NODE_RENDER_PASS(pass), nullptr,
                                          ESNRP_NODE_LAYER);
    };
    // The number 9 names no pass that can be filed into, so the filing is refused and counted as
    // culled.
    EXPECT_FALSE(file(9, nullptr));
    EXPECT_TRUE(file(ESNRP_CAMERA, nullptr));
    EXPECT_FALSE(file(ESNRP_CAMERA, nullptr)); // a node once per frame
    // With ESNRP_AUTOMATIC the material picks the list: a blending one goes to the transparent
    // pass, a solid one or none to the solid pass.
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, f.Materials.blend()));
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, f.Materials.solid()));
    EXPECT_TRUE(file(ESNRP_AUTOMATIC, nullptr));
    EXPECT_TRUE(file(ESNRP_SHADOW_CASTER, nullptr));
    EXPECT_EQ(7u, CSceneManager::getCallCount()); // refusals count as calls too
    // The two refusals are the unknown pass and the second camera filing.
    EXPECT_EQ(2u, CSceneManager::getCulledCount());
    f.Log.clear();
    // The camera filed itself in setupCamera: the walk's second filing is refused.
    m.drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(1, std::count(f.Log.begin(), f.Log.end(), "camera"));
    EXPECT_EQ(4, camera->Registrations); // two frames
    // n: camera pass, automatic blend (transparent), automatic solid, null material (solid).
    EXPECT_EQ(4, std::count(f.Log.begin(), f.Log.end(), "draw n"));
    // The seven direct filings plus two by the camera; its second one is refused, which takes the
    // culled count from 2 to 3.
    EXPECT_EQ(7 + 2, m.getParameters()->getInt("calls"));
    EXPECT_EQ(3, m.getParameters()->getInt("culled"));
    // drawAll publishes the counters as parameters before it resets them, so the parameters are
    // the place to read a finished frame.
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
    high->setRenderingLayer(2);
    // Both nodes use this one material, so only their vertex counts, 3 and 30, can order them.
    const intrusive_ptr<video::CMaterial> shared = f.Materials.solid();
    many->Filings.push_back({ESNRP_SOLID, shared, nullptr, ESNRP_NODE_LAYER});
    few->Filings.push_back({ESNRP_SOLID, shared, nullptr, ESNRP_NODE_LAYER});
    // A separate material, whose place relative to the shared one is not fixed; that is why no
    // exact position is expected for this node.
    low->Filings.push_back({ESNRP_SOLID, f.Materials.solid(), nullptr, ESNRP_NODE_LAYER});
    bare->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, ESNRP_NODE_LAYER});
    // The layer argument overrides the node's own layer.
    high->Filings.push_back({ESNRP_SOLID, shared, nullptr, 5});
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    std::vector<std::string> draws;
    // Keeps only lines that begin with "draw ", since the log also holds the camera and the mask
    // calls.
    for (const std::string& l : f.Log)
        if (l.rfind("draw ", 0) == 0)
            draws.push_back(l.substr(5));
    ASSERT_EQ(5u, draws.size());
    EXPECT_EQ("high", draws[0]); // higher layer first
    EXPECT_EQ("bare", draws[1]); // no material before materials
    // Equal materials by vertex count, fewer first.
    const auto pos = [&](const char* n) { return std::find(draws.begin(), draws.end(), n) - draws.begin(); };
    EXPECT_LT(pos("few"), pos("many"));
}

TEST(RenderPassOrder, EntryOrdersTable)
{
    SSceneFixture f;
    CTestNode* n1 = f.add("n1");
    CTestNode* n2 = f.add("n2");
    n1->VertexCount = -1;
    n2->VertexCount = 5;
    const intrusive_ptr<video::CMaterial> m = f.Materials.solid();
    using D = CSceneManager::SDefaultNodeEntry;
    using T = CSceneManager::STransparentNodeEntry;
    // The base count (-1) sorts before any positive count.
    EXPECT_TRUE(D(n1, m, nullptr, 0) < D(n2, m, nullptr, 0));
    EXPECT_FALSE(D(n2, m, nullptr, 0) < D(n1, m, nullptr, 0));
    // The layer outranks the vertex count: 5 vertices on layer 1 come before -1 on layer 0.
    EXPECT_TRUE(D(n2, m, nullptr, 1) < D(n1, m, nullptr, 0));
    // Squared distances from the camera are 4 and 81; transparent entries are drawn from far to
    // near, so 81 comes first.
    const core::vector3df camera(0, 0, 0), near(0, 0, 2), far(0, 0, 9);
    EXPECT_TRUE(T(n1, camera, m, nullptr, &far, 0) < T(n2, camera, m, nullptr, &near, 0));
    // Layer first, whatever the distances.
    EXPECT_TRUE(T(n1, camera, m, nullptr, &near, 1) < T(n2, camera, m, nullptr, &far, 0));
    n2->setCameraOffset(100);
    T offset(n2, camera, m, nullptr, &near, 0);
    // The squared distance 2 * 2 = 4 plus the camera offset of 100. A larger offset thus moves a
    // node towards the front of the far-to-near order.
    EXPECT_EQ(104.0f, offset.Distance);
    n1->setRenderingLayer(3);
    // ESNRP_NODE_LAYER is a request and not a layer number: the entry takes the node's own layer,
    // here 3.
    EXPECT_EQ(3, T(n1, camera, m, nullptr, nullptr, ESNRP_NODE_LAYER).Layer);
}

TEST(RenderPassFrame, GoldenDrawAllTrace)
{
    // The argument limits the lights to two, so the farthest of the three lamps is left out of the
    // trace.
    SSceneFixture f(2);
    f.addCamera();
    f.Manager->setAmbientLight(video::SColorf(0.1f, 0.2f, 0.3f, 1));
    const char* lights[] = {"lamp far", "lamp near", "lamp mid"};
    // Deliberately out of order: nearest first gives 5, then 20, and 50 no longer fits.
    const f32 distances[] = {50, 5, 20};
    for (int i = 0; i < 3; ++i) {
        CTestNode* l = f.add(lights[i], nullptr, core::vector3df(0, 0, distances[i]));
        l->Light = video::CLight::allocate(nullptr);
        l->Filings.push_back({ESNRP_LIGHT, nullptr, nullptr, ESNRP_NODE_LAYER});
    }
    CTestNode* sky = f.add("sky");
    sky->Filings.push_back({ESNRP_SKY_BOX, nullptr, nullptr, ESNRP_NODE_LAYER});
    CTestNode* glass = f.add("glass", nullptr, core::vector3df(0, 0, 30));
    glass->Filings.push_back({ESNRP_TRANSPARENT, f.Materials.blend(), nullptr, ESNRP_NODE_LAYER});
    CTestNode* smoke = f.add("smoke", nullptr, core::vector3df(0, 0, 60));
    // Files without naming the transparent pass; its material puts it there, and at distance 60 it
    // is drawn before the glass at 30.
    smoke->Filings.push_back({ESNRP_AUTOMATIC, f.Materials.blend(), nullptr, ESNRP_NODE_LAYER});
    CTestNode* wall = f.add("wall");
    // Layers 1, 0 and -1 for wall, floor and doomed fix the order of the solid draws, as none of
    // them has a material.
    wall->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, 1});
    CTestNode* floor = f.add("floor");
    floor->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, 0});
    CTestNode* shadow = f.add("shadow");
    // Filed as 2 and then 1 but drawn as 1 and then 2: shadow volumes are sorted by their data
    // pointer, not by filing order.
    shadow->Filings.push_back({ESNRP_SHADOW_VOLUME, nullptr, data(2), ESNRP_NODE_LAYER});
    shadow->Filings.push_back({ESNRP_SHADOW_VOLUME, nullptr, data(1), ESNRP_NODE_LAYER});
    CTestNode* decal = f.add("decal");
    decal->Filings.push_back({ESNRP_RENDER_DATA_SORTED, nullptr, data(7), ESNRP_NODE_LAYER});
    CTestNode* doomed = f.add("doomed");
    doomed->Filings.push_back({ESNRP_SOLID, nullptr, nullptr, -1});
    // Asks for its own deletion while it is being drawn. The queue puts this off, so the draw can
    // finish before the node is destroyed.
    doomed->OnRender = [&f, doomed](void*) { f.Manager->addToDeletionQueue(doomed); };
    bool doomedGone = false;
    doomed->OnDestroy = [&doomedGone] { doomedGone = true; };

    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The order of the passes: camera, lights, sky, solid, shadow volumes, sorted render data,
    // transparent. The volumes are drawn between the two mask calls, and the quad follows them.
    const Trace expected{"camera",      "light lamp near", "light lamp mid", "draw sky",
                         "draw wall",   "draw floor",      "draw doomed",    "mask off",
                         "draw shadow 1", "draw shadow 2", "mask on",        "quad",
                         "draw decal 7", "draw smoke",     "draw glass"};
    EXPECT_EQ(expected, f.Log);
    EXPECT_EQ(2u, f.Driver->getDynamicLightCount());
    EXPECT_TRUE(doomedGone);
    // Outside a frame no pass is current, so code that asks for it must expect ESNRP_NONE.
    EXPECT_EQ(ESNRP_NONE, f.Manager->getSceneNodeRenderPass());

    // A second frame draws the same, minus the deleted node.
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    Trace again = expected;
    again.erase(std::find(again.begin(), again.end(), "draw doomed"));
    EXPECT_EQ(again, f.Log);
}

TEST(RenderPassFrame, NoShadowVolumeStillTogglesTheMaskButDrawsNoQuad)
{
    SSceneFixture f;
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The log holds these two entries and nothing else, so neither a volume nor the quad was
    // drawn.
    EXPECT_EQ((Trace{"mask off", "mask on"}), f.Log);
}

TEST(RenderPassFrame, CurrentAndNextRenderedNodes)
{
    SSceneFixture f;
    CTestNode* first = f.add("first");
    CTestNode* second = f.add("second");
    // Layer 4 against layer 2 decides that this node is drawn first, and the different tags show
    // whose data is reported.
    first->Filings.push_back({ESNRP_SOLID, nullptr, data(3), 4});
    second->Filings.push_back({ESNRP_SOLID, nullptr, data(5), 2});
    // A copy of what the manager reports during one draw, because the answers change with the next
    // draw.
    struct Seen
    {
        ISceneNode* current;
        void* currentData;
        s32 currentWord;
        ISceneNode* next;
        s32 nextWord;
    };
    std::vector<Seen> seen;
    const auto record = [&](void*) {
        Seen s{};
        void* nd = nullptr;
        s.current = f.Manager->getCurrentRenderedNode(&s.currentData, &s.currentWord);
        s.next = f.Manager->getNextRenderedNode(&nd, &s.nextWord);
        seen.push_back(s);
    };
    // Both nodes get a copy of the callback, but the copies write to the same list, one entry per
    // draw.
    first->OnRender = record;
    second->OnRender = record;
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(first, seen[0].current);
    EXPECT_EQ(data(3), seen[0].currentData);
    // The last value reported is the layer that the node was filed with.
    EXPECT_EQ(4, seen[0].currentWord);
    EXPECT_EQ(second, seen[0].next);
    EXPECT_EQ(2, seen[0].nextWord);
    EXPECT_EQ(second, seen[1].current);
    // The last entry of the list has no successor, so callers must handle null here.
    EXPECT_EQ(nullptr, seen[1].next);
    // Once the frame is over there is no current node, and both output pointers may be null.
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
    // The steps add up to 32.9, and the animator sees 32: the fraction is cut off, not rounded up.
    EXPECT_EQ(32u, animator->LastTime);
    // With true the time still advances, to 40, but it arrives as a time update and the animation
    // count stays at 2.
    f.Manager->update(8, true);
    EXPECT_EQ(2, animator->Animations);
    EXPECT_EQ(std::vector<u32>{40}, animator->UpdatedTimes);
    os::Timer::setTime(5000);
    // The negative step is not subtracted: the scene time is taken from the timer instead.
    f.Manager->update(-123456.0f, false);
    EXPECT_EQ(os::Timer::getTime(), animator->LastTime);
}

namespace {

// A target that only logs the calls it gets. The log belongs to the test, and the pass count may
// be changed between frames.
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
    // The target's camera has to be in the tree here, so it also files itself and adds a second
    // "camera" entry to the ordinary pass.
    f.Manager->getRootSceneNode()->addChild(view);
    view->drop();
    // Makes it certain which camera is active before the frame, so the test can tell whether it is
    // put back afterwards.
    f.Manager->setActiveCamera(main);
    // Taken before the frame: switching cameras for a target must release as many references as it
    // takes.
    const int mainRefs = main->getReferenceCount();
    f.Driver->setClearColor(video::SColor(1, 2, 3, 4));
    intrusive_ptr<CRecordingTarget> target(new CRecordingTarget(&f.Log, 3), false);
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
    // Each pass flips the sign for the target, so three passes give -2, 2 and then -2.
    view->Projection[0] = 2;
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The target's camera is in the tree too and files itself in the camera pass.
    Trace casterPart(f.Log.begin(), f.Log.begin() + 20);
    const Trace expected{"begin",      "select 0", "camera", "begin pass", "draw caster", "end pass",
                         "select 1",   "camera",   "begin pass", "draw caster", "end pass",
                         "select 2",   "camera",   "begin pass", "draw caster", "end pass",
                         "camera",     "camera",   "mask off", "mask on"};
    EXPECT_EQ(expected, casterPart);
    // One recalculation per pass, and none from the ordinary camera pass.
    EXPECT_EQ(3, view->Recalculations);
    EXPECT_EQ(-2, view->Projection[0]); // mirrored three times
    EXPECT_EQ(main, f.Manager->getActiveCamera());
    EXPECT_EQ(mainRefs, main->getReferenceCount());
    EXPECT_EQ(video::SColor(1, 2, 3, 4), f.Driver->getClearColor());
    EXPECT_EQ(0u, f.Manager->getShadowCasterCount());

    // Without casters the targets are not called at all.
    f.Log.clear();
    // The node stays in the tree but files nothing, so the caster list is empty when the targets
    // would run.
    caster->Filings.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(f.Log.end(), std::find(f.Log.begin(), f.Log.end(), "begin"));

    // A target is found by its texture here and not by its own pointer.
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
        // Three frames, because a list that was not emptied would show counts of 1, 2 and 3.
        for (int frame = 0; frame < 3; ++frame) {
            f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
            EXPECT_EQ(0u, f.Manager->getShadowCasterCount()) << "frame " << frame;
        }
        // A target that draws again sees only the casters filed in its own frame.
        target->Passes = 1;
        f.Log.clear();
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        // Had the casters of the three earlier frames been kept, this frame would draw four.
        EXPECT_EQ(1, std::count(f.Log.begin(), f.Log.end(), "draw caster"));
    }
}
