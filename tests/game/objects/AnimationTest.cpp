// Root motion and filter sets of the animation component, and its own animators, over the
// walking skeleton's model file (hip moving 0.01 along x per frame, knee swinging about x by a
// degree per frame, 30 frames a second) played on a node tree of its own.
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CTimelineController.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CustomSceneNodeAnimators.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vantry::core::vector3df;
namespace mf = ov::modelfile;

namespace {

// A model scene node: named and with a unique id, as the model file's nodes are.
class CModelNode : public vantry::scene::CEmptySceneNode
{
public:
    explicit CModelNode(const char* id) : vantry::scene::CEmptySceneNode(-1), m_uid(id) { setName(id); }
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

// root > hip > knee > foot, owned by the tree (the root's reference is the caller's).
struct SSkeleton
{
    CModelNode* root = new CModelNode("root");
    CModelNode* hip = new CModelNode("hip");
    CModelNode* knee = new CModelNode("knee");
    CModelNode* foot = new CModelNode("foot");
    SSkeleton()
    {
        root->addChild(hip);
        hip->addChild(knee);
        knee->addChild(foot);
        hip->drop();
        knee->drop();
        foot->drop();
    }
};

// The x angle in degrees of a node's rotation.
float KneeDegrees(const vantry::scene::ISceneNode& node)
{
    vector3df e;
    node.getRotation().toEulerDegree(e);
    return e.X > 180.0f ? e.X - 360.0f : e.X;
}

// Puts an animator's clip time at `ms` for its next evaluation at scene time 0.
void SetClipTime(vantry::collada::ISceneNodeAnimator* animator, int ms)
{
    auto* timeline = dynamic_cast<vantry::collada::CTimelineController*>(animator->getTimelineCtrl());
    ASSERT_NE(nullptr, timeline);
    timeline->m_localTime = static_cast<float>(ms) * 0.001f;
}

// Logs the root-motion notifications it gets.
struct SMotionProbe : IComponent
{
    explicit SMotionProbe(CGameObject* owner) : IComponent(51, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == 2)
            positions.push_back(*static_cast<const vector3df*>(data));
        else if (type == 3)
            rotations.push_back(*static_cast<const vector3df*>(data));
    }
    std::vector<vector3df> positions;
    std::vector<vector3df> rotations;
};

class RootMotion : public ov::test::CModelFolderTest
{
protected:
    RootMotion() : CModelFolderTest("rootmotion") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        ASSERT_TRUE(mf::WriteBytes("walk.bdae", mf::WriteModelFile(mf::WalkingSkeleton())));
        ASSERT_TRUE(object);  // a fresh object per test
    }
    void TearDown() override
    {
        object.reset();
        CModelFolderTest::TearDown();
    }

    // An animation component over "walk.bdae" bound to the skeleton (the object holds the
    // tree's root).
    CAnimationComponent* Make(bool mix)
    {
        record.m_fileName = "walk.bdae";
        record.m_mixLayers = mix;
        record.m_defaultSpeed = 1.0f;
        record.m_defaultLoop = true;
        object->m_scale = vector3df(2.0f, 2.0f, 2.0f);
        GiveSkeleton();
        auto* a = new CAnimationComponent(object.get());
        object->AddComponent(a);
        a->Load(record);
        a->OnObjActivate();
        a->Init();
        a->AddAnimationMotionListener(&probe);
        return a;
    }

    // The object takes the tree's root reference (and drops it when destroyed).
    void GiveSkeleton() { object->SetSceneNode(skeleton.root); }

    SSkeleton skeleton;
    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(1);
    CComponentAnimated record;
    SMotionProbe probe{object.get()};
};

} // namespace

TEST_F(RootMotion, PositionOnTheChosenAxesGoesToTheListenersAndWrapsWithTheLoopMotion)
{
    CAnimationComponent* a = Make(false);
    a->SetMotionNode("hip");
    ASSERT_EQ(skeleton.hip, a->GetMotionNode());
    EXPECT_EQ(0, a->GetMotionTrack());
    // The walk clip moves the hip 0.9 along x; the owner's scale doubles it. Unknown ids move
    // nothing.
    EXPECT_NEAR(1.8f, a->GetMotionVector(0).X, 1e-4f);
    EXPECT_EQ(vector3df(0, 0, 0), a->GetMotionVector(7));
    EXPECT_EQ(vector3df(0, 0, 0), a->GetMotionVector(-1));

    const int xz = CAnimationComponent::MOTION_X | CAnimationComponent::MOTION_Z;
    a->EnableCurrentAnimationMotionUpdate(true, xz);
    EXPECT_TRUE(a->HasCurrentAnimationMotionUpdate());
    // Already on: the axes stay.
    a->EnableCurrentAnimationMotionUpdate(true, CAnimationComponent::MOTION_Y);
    EXPECT_EQ(xz, a->GetMotionFlags());

    skeleton.hip->setPosition(vector3df(5, 5, 5));  // where the game keeps the node
    a->Update(1000);
    ASSERT_EQ(1u, probe.positions.size());
    EXPECT_NEAR(0.6f, probe.positions[0].X, 2e-3f);  // 0.3 along x, scaled
    EXPECT_EQ(0.0f, probe.positions[0].Y);           // y is not extracted: no delta
    EXPECT_EQ(0.0f, probe.positions[0].Z);
    EXPECT_EQ(5.0f, skeleton.hip->getPosition().X);          // put back on x and z
    EXPECT_EQ(5.0f, skeleton.hip->getPosition().Z);
    EXPECT_NEAR(2.0f, skeleton.hip->getPosition().Y, 1e-5f); // y keeps the animated value

    // A clip started once the motion node is known carries its loop motion: when the
    // looping "half" clip (1500 ms) wraps, the delta still moves forward by the 1000 ms of
    // walking (0.3, scaled), not back to the start.
    a->PlayAnimation(1);
    a->SetCurrentAnimationLoop(true);
    a->EnableCurrentAnimationMotionUpdate(true, xz);
    a->Update(1000);
    a->Update(1000);
    ASSERT_EQ(3u, probe.positions.size());
    EXPECT_NEAR(0.6f, probe.positions[1].X, 4e-3f);
    EXPECT_NEAR(0.6f, probe.positions[2].X, 4e-3f);

    // Playing a clip switches extraction off; the hip then follows the animation again.
    a->PlayAnimation(0);
    EXPECT_FALSE(a->HasCurrentAnimationMotionUpdate());
    a->Update(500);
    EXPECT_EQ(3u, probe.positions.size());
    EXPECT_NEAR(0.15f, skeleton.hip->getPosition().X, 2e-3f);
}

TEST_F(RootMotion, RotationDeltasAreLastMinusCurrentOnTheChosenAxes)
{
    CAnimationComponent* a = Make(false);
    a->SetMotionNode("knee");
    a->EnableCurrentAnimationRotationUpdate(true, CAnimationComponent::ROTATION_X);
    a->Update(1000);  // the knee swings 30 degrees about x
    ASSERT_EQ(1u, probe.rotations.size());
    EXPECT_NEAR(-30.0f, probe.rotations[0].X, 0.2f);  // last (0) minus current (30)
    EXPECT_EQ(0.0f, probe.rotations[0].Y);
    EXPECT_NEAR(0.0f, KneeDegrees(*skeleton.knee), 1e-3f);  // held where it was
    a->EnableCurrentAnimationRotationUpdate(false, 0);
    a->Update(500);
    EXPECT_NEAR(45.0f, KneeDegrees(*skeleton.knee), 0.2f);
}

TEST_F(RootMotion, FilterSetsGiveEachLayerItsNodes)
{
    // Set 0: layer 0 drives the knee, layer 1 the hip.
    record.m_filters.resize(2);
    record.m_filters[0].m_nodes = {{"knee", 1.0f}};
    record.m_filters[1].m_nodes = {{"hip-node", 1.0f}};  // a name a track may carry
    record.m_filters[1].m_nodes[0].m_nodeName = "hip";
    CAnimationComponent* a = Make(true);
    ASSERT_TRUE(a->HasMixer());
    a->PlayMixedAnimation(1, 0, false);
    a->SetMixedAnimationSpeed(1, 0.0f);  // layer 1 stays at the clip's start

    a->ActivateFilterSet(1);  // needs four filters
    EXPECT_FALSE(a->IsAnyFilterActive());
    a->ActivateFilterSet(0);
    ASSERT_TRUE(a->IsAnyFilterActive());
    EXPECT_EQ(0.5f, a->GetMixerWeights()[0]);
    EXPECT_EQ(0.5f, a->GetMixerWeights()[1]);
    ASSERT_NE(nullptr, a->GetLayerFilter(0));
    EXPECT_EQ(std::vector<int32_t>({1}), a->GetLayerFilter(0)->m_indices);
    EXPECT_EQ(std::vector<int32_t>({0}), a->GetLayerFilter(1)->m_indices);
    // The mixer's compute and apply follow the filter set.
    EXPECT_TRUE(a->GetMixer()->m_filterActive);
    EXPECT_TRUE(a->GetMixer()->m_mixActive);

    a->Update(1000);
    EXPECT_NEAR(0.0f, skeleton.hip->getPosition().X, 1e-5f);  // from layer 1 alone
    EXPECT_NEAR(30.0f, KneeDegrees(*skeleton.knee), 0.2f);    // from layer 0 alone

    // Without the filter both layers weigh half on every track.
    a->DeactivateFilter();
    EXPECT_FALSE(a->IsAnyFilterActive());
    EXPECT_FALSE(a->GetMixer()->m_mixActive);
    EXPECT_FALSE(a->GetLayerFilter(0)->m_filterActive);
    a->Update(0);
    EXPECT_NEAR(0.15f, skeleton.hip->getPosition().X, 2e-3f);
}

// Entering a state picks the layers' filter: mode 1 turns the first filter set on (each layer
// drives its own nodes, both at half weight), mode 2 turns it off and gives the slot's layer the
// whole body, any other mode leaves the layers as they are; putting a slot away lifts the filter.
TEST_F(RootMotion, EnteringAStateSetsTheFilterItsModeAsksFor)
{
    record.m_filters.resize(2);
    record.m_filters[0].m_nodes = {{"knee", 1.0f}};
    record.m_filters[1].m_nodes = {{"hip", 1.0f}};
    CAnimationComponent* a = Make(true);
    ASSERT_TRUE(a->HasMixer());
    CComponentStateSet statesRecord;
    CContainerState walking;
    walking.m_name = "walking";
    CContainerStateAnimation walk;
    walk.m_animationName = "walk";
    walk.m_speed = 1.0f;
    walking.m_animations = {walk};
    statesRecord.m_states = {walking};
    auto* states = new CStatesSetComponent(object.get());
    states->SetTemplate(&statesRecord);
    object->AddComponent(states);
    ASSERT_TRUE(states->Load(nullptr));
    states->Init();

    struct SCase { int slot, mode; bool filtered; float weight0, weight1; };
    static const SCase cases[] = {
        {1, 1, true, 0.5f, 0.5f},
        {1, 0, true, 0.5f, 0.5f},  // left as it was
        {1, 2, false, 0.0f, 1.0f},
        {0, 1, true, 0.5f, 0.5f},
        {0, 2, false, 1.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        states->SetStateOnSlot(c.slot, 0, c.mode, true);
        EXPECT_EQ(c.filtered, a->IsAnyFilterActive()) << c.slot << " " << c.mode;
        EXPECT_EQ(c.weight0, a->GetMixerWeights()[0]) << c.slot << " " << c.mode;
        EXPECT_EQ(c.weight1, a->GetMixerWeights()[1]) << c.slot << " " << c.mode;
    }
    // Putting the upper layer's slot away gives the other layer the whole body, unfiltered.
    states->SetStateOnSlot(1, 0, 1, true);
    states->DisableStateSlot(1);
    EXPECT_FALSE(a->IsAnyFilterActive());
    EXPECT_EQ(1.0f, a->GetMixerWeights()[0]);
    EXPECT_EQ(0.0f, a->GetMixerWeights()[1]);
    EXPECT_EQ(-1, states->GetCurrentStateIdxOnSlot(1));
}

// A moving model whose record asks for it carries its collision with the pose: a triangle
// hung on the hip follows the hip's walk through the object's own frame.
TEST_F(RootMotion, TheObjectsFrameCarriesTheCollisionOfAMovingModelWithItsPose)
{
    navfile::SCollisionRecord shape;
    shape.isStatic = false;
    shape.links = {{"hip", 1}};
    shape.AddTriangle(vector3df(0, 0, 0), vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1), 1);
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(shape);
    GiveSkeleton();
    auto* collision = new CCollisionComponent(object.get());
    object->AddComponent(collision);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_TRUE(collision->Load(&stream));
    collision->Init();
    record.m_updateCollision = true;
    Make(false);
    ASSERT_EQ(1u, collision->m_worldTriangles.size());
    const float before = collision->m_worldTriangles[0].pointA.X;
    object->Update(1000);  // the hip walks 0.3 along x, twice that at the object's scale
    EXPECT_GT(collision->m_worldTriangles[0].pointA.X, before + 0.1f);
    // A carrier that moved the model this frame, before any scene update, carries it too.
    vantry::scene::CEmptySceneNode carrier(-1);
    carrier.addChild(skeleton.root);
    carrier.setPosition(vector3df(0, 1000, 0));
    const float y = collision->m_worldTriangles[0].pointA.Y;
    object->Update(0);
    EXPECT_NEAR(y + 1000.0f, collision->m_worldTriangles[0].pointA.Y, 0.01f);
    skeleton.root->remove();
}

TEST_F(RootMotion, CustomAnimatorsFilterTracksAndTheMixerWeighsLayersPerTrack)
{
    vantry::intrusive_ptr<vantry::collada::CAnimationSet> set(new vantry::collada::CAnimationSet(), false);
    ASSERT_EQ(0, set->addAnimationLibrary("walk.bdae"));
    set->compile();
    GiveSkeleton();
    auto* walking = new CustomSceneNodeAnimatorSet(set);
    auto* standing = new CustomSceneNodeAnimatorSet(set);
    skeleton.root->addAnimator(walking);
    const float sentinel = 7.0f;

    // A filter with no tracks leaves every target untouched.
    walking->CompileFilter({}, walking);
    walking->m_filterActive = true;
    skeleton.hip->setPosition(vector3df(sentinel, sentinel, sentinel));
    SetClipTime(walking, 1000);
    walking->animateNode(skeleton.root, 0);
    EXPECT_EQ(sentinel, skeleton.hip->getPosition().X);
    // A knee-only filter moves the knee and not the hip; a disabled track is skipped too.
    EXPECT_EQ(1, walking->CompileFilter({{"knee", 1.0f}}, walking));
    SetClipTime(walking, 1000);
    walking->animateNode(skeleton.root, 0);
    EXPECT_EQ(sentinel, skeleton.hip->getPosition().X);
    EXPECT_NEAR(30.0f, KneeDegrees(*skeleton.knee), 0.2f);
    walking->m_filterActive = false;
    walking->DisableTrack(0);
    SetClipTime(walking, 1000);
    walking->animateNode(skeleton.root, 0);
    EXPECT_EQ(sentinel, skeleton.hip->getPosition().X);
    walking->DisableTrack(-1);
    SetClipTime(walking, 1000);
    walking->animateNode(skeleton.root, 0);
    EXPECT_NEAR(0.3f, skeleton.hip->getPosition().X, 2e-3f);
    // The list has no fixed bound: a node named 200 times lists its track 200 times.
    EXPECT_EQ(200, walking->CompileFilter(std::vector<CContainerFilterNode>(200, {"hip", 1.0f}), walking));
    skeleton.root->removeAnimator(walking);
    walking->forceUnbindAll();

    // The mixer: layer 0 walks at 1000 ms, layer 1 stands at 0 ms. Layer 1 weighs 1 on the
    // hip; the knee and foot have no layer weight at all and are driven by layer 0.
    auto* mixer = new CustomSceneNodeAnimatorMixer();
    mixer->addAnimator(walking);
    mixer->addAnimator(standing);
    mixer->compile(nullptr);
    ASSERT_EQ(3u, mixer->m_trackWeights.size());
    EXPECT_EQ(std::vector<float>({1.0f, 0.0f}), mixer->m_trackWeights[2]);
    mixer->AddFilter(0, {});
    mixer->AddFilter(1, {{"hip", 1.0f}, {"hip", 0.25f}});  // the first match wins
    mixer->AddFilter(5, {{"hip", 1.0f}});                  // no such layer
    EXPECT_EQ(std::vector<float>({0.0f, 1.0f}), mixer->m_trackWeights[0]);
    EXPECT_EQ(std::vector<float>({0.0f, 0.0f}), mixer->m_trackWeights[1]);
    mixer->m_mixActive = true;
    mixer->m_weights = {2.0f, 2.0f};
    skeleton.root->addAnimator(mixer);
    SetClipTime(walking, 1000);
    SetClipTime(standing, 0);
    mixer->applyAnimationValues(0);
    EXPECT_FLOAT_EQ(0.5f, mixer->m_weights[0]);
    EXPECT_NEAR(0.0f, skeleton.hip->getPosition().X, 1e-5f);
    EXPECT_NEAR(30.0f, KneeDegrees(*skeleton.knee), 0.2f);
    EXPECT_EQ(std::vector<float>({0.0f, 1.0f}), mixer->m_mixWeights[0]);
    EXPECT_EQ(std::vector<float>({1.0f, 0.0f}), mixer->m_mixWeights[1]);
    skeleton.root->removeAnimator(mixer);
    mixer->forceUnbindAll();
    walking->drop();
    standing->drop();
    mixer->drop();
}

// A states-set asks for the motion its state's first animation carries: the animation
// component's motion vector of that clip; states without animations, with an animation the
// file lacks, or out of range answer nothing with status -1.
TEST_F(RootMotion, AStatesFirstAnimationGivesItsMotionVector)
{
    CAnimationComponent* a = Make(false);
    a->SetMotionNode("hip");
    CComponentStateSet record;
    for (const char* name : {"walking", "standing", "jumping"}) {
        CContainerState state;
        state.m_name = name;
        record.m_states.push_back(state);
    }
    CContainerStateAnimation walk;
    walk.m_animationName = "walk";
    CContainerStateAnimation half;
    half.m_animationName = "half";
    record.m_states[0].m_animations = {walk, half};
    CContainerStateAnimation jump;
    jump.m_animationName = "jump";
    record.m_states[2].m_animations = {jump};
    auto* states = new CStatesSetComponent(object.get());
    states->SetTemplate(&record);
    object->AddComponent(states);
    ASSERT_TRUE(states->Load(nullptr));

    struct SCase { int state; int status; float x; };
    static const SCase cases[] = {{0, 0, 1.8f}, {1, -1, 0.0f}, {2, -1, 0.0f}, {3, -1, 0.0f}, {-1, -1, 0.0f}};
    for (const SCase& k : cases) {
        vector3df out(9, 9, 9);
        int status = 7;
        states->GetStateAnimationMotionVector(k.state, out, &status);
        EXPECT_EQ(k.status, status) << k.state;
        EXPECT_NEAR(k.x, out.X, 1e-4f) << k.state;
        EXPECT_EQ(0.0f, out.Z) << k.state;
    }
    vector3df out(9, 9, 9);
    states->GetStateAnimationMotionVector(1, out, nullptr);
    EXPECT_EQ(vector3df(0, 0, 0), out);
}

// The animation component's controllers: advance, finish and wrap, clip events over the ranges
// crossed, playing clips and slots, and the helpers of its animators.
namespace {

// Records the time ranges the controller reports.
struct SEvents : vantry::collada::IEventsManager
{
    void onUpdate(int from, int to) override { ranges.emplace_back(from, to); }
    void onUpdate(int prev, int cur, int, int) override { ranges.emplace_back(prev, cur); }
    int getEventTimeFromEventName(const char*) override { return -1; }
    std::vector<std::pair<int, int>> ranges;
};

// Logs the finished notifications it gets.
struct SFinishedProbe : IComponent
{
    explicit SFinishedProbe(CGameObject* owner) : IComponent(50, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == 0) {
            const auto* f = static_cast<const CAnimationComponent::SFinished*>(data);
            got.emplace_back(f->clipId, f->slot);
        }
    }
    std::vector<std::pair<int, int>> got;
};

struct Animations : ::testing::Test
{
    // A component over clips "idle" (2000-3000 ms) and "run" (5000-5500) of a model timeline.
    CAnimationComponent* Make(bool blend, bool mix)
    {
        record.m_fileName.clear();
        record.m_blend = blend;
        record.m_mixLayers = mix;
        record.m_defaultAnimation = "idle";
        record.m_defaultSpeed = 1.0f;
        auto* a = new CAnimationComponent(&object);
        object.AddComponent(a);
        a->Load(record);
        a->SetClips({{"idle", 2000, 3000}, {"run", 5000, 5500}});
        a->SetEventsManager(0, &events);
        a->AddAnimationFinishedListener(&probe);
        a->Init();
        return a;
    }

    CGameObject object{1};
    CComponentAnimated record;
    SEvents events;
    SFinishedProbe probe{&object};
};

} // namespace

TEST_F(Animations, NoModelFileMeansNothingPlays)
{
    auto* a = new CAnimationComponent(&object);
    object.AddComponent(a);
    a->Load(record);
    a->Init();
    a->Update(100);
    EXPECT_EQ(0, a->GetControllerCount());
    EXPECT_TRUE(a->IsCurrentAnimFinished());
    EXPECT_EQ(-1, a->GetCurrentAnimationID());
    EXPECT_EQ(nullptr, a->GetAnimnationNameFromID(0));
}

TEST_F(Animations, ANonLoopingClipFinishesOnceAndStaysAtItsLastMillisecond)
{
    CAnimationComponent* a = Make(false, false);
    EXPECT_EQ(0, a->GetCurrentAnimationID());
    EXPECT_EQ(1000, a->GetCurrentAnimationLength(0));
    for (int i = 0; i < 9; ++i)
        a->Update(100);
    EXPECT_TRUE(probe.got.empty());
    EXPECT_FALSE(a->IsCurrentAnimFinished());
    a->Update(100);  // crosses 1000 ms
    ASSERT_EQ(1u, probe.got.size());
    EXPECT_EQ(std::make_pair(0, 0), probe.got[0]);
    EXPECT_EQ(999, a->GetCurrentAnimationTime(0));
    EXPECT_TRUE(a->IsCurrentAnimFinished());
    a->Update(100);
    EXPECT_EQ(1u, probe.got.size());
    EXPECT_EQ(999, a->GetCurrentAnimationTime(0));
}

TEST_F(Animations, LoopingAndBackwardClipsReportTheRangesCrossed)
{
    CAnimationComponent* a = Make(false, false);
    a->SetCurrentAnimationLoop(true);
    a->SetCurrentAnimationTime(950);
    events.ranges.clear();
    a->Update(100);
    EXPECT_EQ(50, a->GetCurrentAnimationTime(0));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2950, 3000}, {2000, 2050}}), events.ranges);
    EXPECT_TRUE(probe.got.empty());  // a loop never finishes

    a->SetCurrentAnimationSpeed(-1.0f);
    a->SetCurrentAnimationTime(100);
    events.ranges.clear();
    a->Update(300);  // from 2900 down to 2600
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2600, 2900}}), events.ranges);
    a->SetCurrentAnimationTime(950);
    events.ranges.clear();
    a->Update(100);  // from 2050 past the start, on from the end to 2950
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2000, 2050}, {2950, 3000}}), events.ranges);
    EXPECT_TRUE(a->IsCurrentAnimPlayingBackward(0));
}

TEST_F(Animations, PlayingClipsSpeedsLoopsAndBadIds)
{
    CAnimationComponent* a = Make(false, false);
    a->SetCurrentAnimationSpeed(2.0f);
    a->SetCurrentAnimationLoop(true);
    a->Update(100);
    a->PlayAnimation(0);  // the same clip: restarts, keeps the speed
    EXPECT_EQ(0, a->GetCurrentAnimationTime(0));
    EXPECT_EQ(2, a->GetCurrentAnimationSpeedOnSlot(0));
    a->PlayAnimation("run");  // another clip: speed 1, the loop flag stays
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_EQ(1, a->GetCurrentAnimationSpeedOnSlot(0));
    EXPECT_TRUE(a->IsCurrentAnimationLooping());
    EXPECT_EQ(500, a->GetCurrentAnimationLength(0));
    // Ids outside the clip library play nothing and name nothing.
    for (int bad : {-1, 2, 1000000}) {
        a->PlayAnimation(bad);
        EXPECT_EQ(1, a->GetCurrentAnimationID()) << bad;
        EXPECT_EQ(nullptr, a->GetAnimnationNameFromID(bad)) << bad;
    }
    a->PlayAnimation("walk");
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_EQ(-1, a->GetAnimnationIdFromName("IDLE"));  // names compare exactly
}

// Speeds come from records (the model's default speed, a state's animation speed): any float.
TEST_F(Animations, SpeedsOutsideTheIntRangeAndNotANumber)
{
    struct SSpeedCase
    {
        float speed;
        int slotSpeed;  // GetCurrentAnimationSpeedOnSlot
        int timeAfter;  // from 100 ms, one update of 1 ms
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SSpeedCase cases[] = {
        {2.5f, 2, 102},
        {-2.5f, -2, 102},
        {3.0e9f, 2147483647, 999},     // finishes at once
        {-3.0e9f, -2147483647 - 1, 999},
        {nan, 0, 100},                 // advances nothing
        {-nan, 0, 100},
    };
    CAnimationComponent* a = Make(false, false);
    for (const SSpeedCase& c : cases) {
        a->PlayAnimation(0);
        a->SetCurrentAnimationSpeed(c.speed);
        a->SetCurrentAnimationTime(100);
        EXPECT_EQ(c.slotSpeed, a->GetCurrentAnimationSpeedOnSlot(0)) << c.speed;
        a->Update(1);
        EXPECT_EQ(c.timeAfter, a->GetCurrentAnimationTime(0)) << c.speed;
    }
}

TEST_F(Animations, BlendWithoutMixAnimatesAndMixedSlotsReportTheirSlot)
{
    CAnimationComponent* blended = Make(true, false);
    blended->SetCurrentAnimationLoop(false);
    for (int i = 0; i < 10; ++i)
        blended->Update(100);
    EXPECT_EQ(999, blended->GetCurrentAnimationTime(0));
    EXPECT_EQ(1u, probe.got.size());

    CGameObject other(2);
    SFinishedProbe slotProbe(&other);
    auto* mixed = new CAnimationComponent(&other);
    other.AddComponent(mixed);
    CComponentAnimated mixRecord;
    mixRecord.m_mixLayers = true;
    mixed->Load(mixRecord);
    mixed->SetClips({{"idle", 0, 1000}, {"wave", 1000, 1300}});
    mixed->AddAnimationFinishedListener(&slotProbe);
    mixed->Init();
    ASSERT_TRUE(mixed->HasMixer());
    mixed->PlayMixedAnimation(1, "wave", true);
    EXPECT_EQ(1.0f, mixed->GetMixerWeights()[1]);
    EXPECT_EQ(1, mixed->GetActiveAnimationSlot());
    mixed->Update(400);
    ASSERT_EQ(1u, slotProbe.got.size());
    EXPECT_EQ(std::make_pair(1, 1), slotProbe.got[0]);
    mixed->SetActiveAnimationSlot(-1);
    EXPECT_EQ(0.5f, mixed->GetMixerWeights()[0]);
    mixed->SetActiveAnimationSlot(7);
    EXPECT_EQ(0.0f, mixed->GetMixerWeights()[0]);
    EXPECT_EQ(0.0f, mixed->GetMixerWeights()[1]);
}

// Mixing and blending: each slot plays on its first controller and keeps its previous clip on
// its partner. An update advances controllers 0, 2 and 3: the copy of slot 0's previous clip
// stands still and reports no clip events, while slot 1's partner runs on.
TEST_F(Animations, MixedAndBlendedSlotsLeaveSlotZerosPartnerStill)
{
    CAnimationComponent* a = Make(true, true);
    ASSERT_EQ(4, a->GetControllerCount());
    SEvents partner0, slot1, partner1;
    a->SetEventsManager(1, &partner0);
    a->SetEventsManager(2, &slot1);
    a->SetEventsManager(3, &partner1);
    a->SetCurrentAnimationLoop(true);
    a->Update(100);
    a->PlayMixedAnimation(0, "run", false);  // idle, at 100 ms, moves to the partner
    a->PlayMixedAnimation(1, "idle", false);
    a->PlayMixedAnimation(1, "run", false);  // idle, at 0 ms, moves to slot 1's partner
    ASSERT_EQ(0, a->GetCurrentAnimationID(1));
    ASSERT_EQ(100, a->GetCurrentAnimationTime(1));
    events.ranges.clear();
    a->Update(100);
    EXPECT_EQ(100, a->GetCurrentAnimationTime(0));
    EXPECT_EQ(100, a->GetCurrentAnimationTime(1)) << "slot 0's partner is not advanced";
    EXPECT_TRUE(partner0.ranges.empty()) << "nor does it report clip events";
    EXPECT_EQ(100, a->GetCurrentAnimationTime(2));
    EXPECT_EQ(100, a->GetCurrentAnimationTime(3));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{5000, 5100}}), events.ranges);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{5000, 5100}}), slot1.ranges);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2000, 2100}}), partner1.ranges);
}

TEST_F(Animations, SavedStateReplaysTheClip)
{
    record.m_saveState = true;
    CAnimationComponent* a = Make(false, false);
    a->PlayAnimation("run");
    a->SetCurrentAnimationLoop(true);
    CMemoryStream stream(16);
    a->SaveSave(&stream);
    a->PlayAnimation("idle");
    a->SetCurrentAnimationLoop(false);
    stream.m_position = 0;
    a->SaveLoad(&stream);
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_TRUE(a->IsCurrentAnimationLooping());
}

TEST(AnimatorHelpers, NodeNamesAndWeights)
{
    EXPECT_TRUE(AreNodesNameEqual("spine", "spine"));
    EXPECT_TRUE(AreNodesNameEqual("spine-node", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine-node2", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine-mode", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine", "spine-node"));
    EXPECT_FALSE(AreNodesNameEqual("spin", "spine"));
    std::vector<float> w = {2.0f, 2.0f};
    NormaliseBlendWeights(w);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), w);
    w = {0.0f, 0.0f};
    NormaliseBlendWeights(w);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), w);

    CGameObject o(1);
    CComponentListenerArray set;
    std::vector<std::unique_ptr<IComponent>> comps;
    for (int t = 0; t < 10; ++t) {
        comps.emplace_back(new IComponent(t, &o));
        set.Add(comps.back().get());
    }
    set.Add(comps[0].get());
    EXPECT_EQ(8, set.m_count);
    set.Remove(comps[0].get());
    EXPECT_EQ(comps[7].get(), set.m_items[0]);
}

// Records the clip events (object event 6) it gets.
struct SClipEventProbe : IComponent
{
    explicit SClipEventProbe(CGameObject* owner) : IComponent(60, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == 6)
            names.push_back(*static_cast<const char* const*>(data));
    }
    std::vector<std::string> names;
};

TEST(AnimationEvents, TheCallbackReachesTheComponentNamedByItsUserData)
{
    struct SCase
    {
        const char* what;
        bool withUserData;
        bool listenerEnabled;
        std::size_t told;
    };
    const SCase cases[] = {
        {"user data and an enabled listener", true, true, 1},
        {"no user data", false, true, 0},
        {"a disabled listener", true, false, 0},
    };
    for (const SCase& c : cases) {
        CGameObject object{1};
        auto* a = new CAnimationComponent(&object);
        object.AddComponent(a);
        SClipEventProbe probe{&object};
        probe.Enable(c.listenerEnabled);
        a->AddAnimationEventListener(&probe);
        vantry::collada::STriggeredEvent event;
        event.eventName = "footstep";
        CAnimationComponent::AnimationEventCallback(event, c.withUserData ? a : nullptr);
        ASSERT_EQ(c.told, probe.names.size()) << c.what;
        if (c.told != 0) {
            EXPECT_EQ("footstep", probe.names[0]) << c.what;
        }
    }
}

// The states-set component over a real animation component: event windows, game events
// reported to track listeners, play counts and next states, state-end listeners, states
// without animations and the sequential pick; and, over the real sound manager, the fade of
// the record that stops and pauses the sounds its tracks started.
namespace {

struct SListener : IComponent
{
    SListener(CGameObject* owner, int type) : IComponent(type, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == 7)
            codes.push_back(static_cast<const CStatesSetComponent::SGameEvent*>(data)->code);
        if (type == 15) {
            ++ends;
            if (enterOnEnd >= 0)
                states->SetStateOnSlot(0, enterOnEnd, 0, false);
        }
    }
    std::vector<int> codes;
    int ends = 0;
    int enterOnEnd = -1;
    CStatesSetComponent* states = nullptr;
};

CContainerState State(const char* name, std::vector<const char*> animations, bool loop, int plays,
                      const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_loop = loop;
    s.m_playCount = plays;
    s.m_nextState = next;
    for (const char* a : animations) {
        CContainerStateAnimation anim;
        anim.m_animationName = a;
        anim.m_speed = 1.0f;
        s.m_animations.push_back(anim);
    }
    return s;
}

struct StatesSets : ::testing::Test
{
    void Build()
    {
        anim = new CAnimationComponent(&object);
        object.AddComponent(anim);
        animRecord.m_fileName.clear();
        anim->Load(animRecord);
        anim->SetClips({{"idle", 0, 1000}, {"fire", 1000, 1500}, {"reload", 2000, 2300}});
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&record);
        object.AddComponent(states);
        states->Load(nullptr);
        listener.states = states;
        states->AddTrackListener(&listener);
        states->AddStateEndListener(&listener);
        anim->Init();
        states->Init();
    }
    void Frame(int dt) { object.Update(dt); }

    CGameObject object{1};
    CComponentAnimated animRecord;
    CComponentStateSet record;
    CAnimationComponent* anim = nullptr;
    CStatesSetComponent* states = nullptr;
    SListener listener{&object, 60};
};

} // namespace

TEST(StatesSetWindows, EventWindowsWithAndWithoutWrap)
{
    struct SCase
    {
        int from, to, start, end;
        bool hit;
    };
    const SCase cases[] = {
        {90, 150, 100, 200, true},  {151, 180, 100, 200, true}, {90, 150, 100, 101, true},
        {151, 180, 100, 101, false}, {90, 150, 150, 160, true}, {90, 150, 10, 90, false},
        {90, 150, 10, 91, true},     {951, 30, 960, 1000, true}, {951, 30, 0, 20, true},
        {951, 30, 40, 900, false},   {951, 30, 0, 0, false},     {951, 30, 1000, 1001, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.hit, CStatesSetComponent::CheckEventHit(c.from, c.to, 1000, c.start, c.end, false))
            << c.from << ".." << c.to << " [" << c.start << "," << c.end << ")";
}

TEST_F(StatesSets, GameEventsAreReportedOnEveryScanThatOverlapsThem)
{
    CContainerState looping = State("Loop", {"idle"}, true, 0);
    CContainerTracks_GameEvent track;
    CContainerTrackEvent wide;
    wide.m_start = 100;
    wide.m_end = 200;
    wide.m_code = 1;
    CContainerTrackEvent narrow = wide;
    narrow.m_end = 101;
    narrow.m_code = 2;
    CContainerTrackEvent late = wide;
    late.m_start = 960;
    late.m_end = 1000;
    late.m_code = 3;
    CContainerTrackEvent early = wide;
    early.m_start = 0;
    early.m_end = 20;
    early.m_code = 4;
    track.m_events = {wide, narrow, late, early};
    looping.m_animations[0].m_gameEventTracks.push_back(track);
    record.m_states = {looping};
    Build();
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    listener.codes.clear();
    anim->SetCurrentAnimationTime(90);
    Frame(0);  // a scan from the clip's start to 90 reports the early event
    listener.codes.clear();
    Frame(60);  // 91..150
    EXPECT_EQ((std::vector<int>{1, 2}), listener.codes);
    listener.codes.clear();
    Frame(30);  // 151..180
    EXPECT_EQ((std::vector<int>{1}), listener.codes);
    listener.codes.clear();
    Frame(0);  // the time has not moved: nothing again
    EXPECT_TRUE(listener.codes.empty());
    anim->SetCurrentAnimationTime(949);
    Frame(0);
    listener.codes.clear();
    Frame(81);  // 950 wraps to 30
    EXPECT_EQ((std::vector<int>{3, 4}), listener.codes);
}

TEST_F(StatesSets, PlayCountsEndListenersAndNextStates)
{
    record.m_states = {State("Fire", {"fire"}, false, 3, "Idle"), State("Idle", {"idle"}, true, 0),
                       State("Reload", {"reload"}, false, 1)};
    Build();
    ASSERT_EQ(0, states->GetCurrentStateIdxOnSlot(0));
    for (int i = 0; i < 14; ++i)
        Frame(100);  // two plays of 500 ms and most of the third
    EXPECT_EQ(0, listener.ends);
    EXPECT_EQ(0, states->GetCurrentStateIdxOnSlot(0));
    Frame(100);
    EXPECT_EQ(1, listener.ends);
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));  // the next state
    EXPECT_EQ(0, states->GetOldStateIdxOnSlot(0));
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    EXPECT_EQ("", states->GetNextStateOnSlot(0));
    EXPECT_EQ(-1, states->GetCurrentStateTypeOnSlot(1));  // slot 1 holds no state

    // A listener that enters a state itself overrides the next state.
    listener.enterOnEnd = 1;
    states->SetStateOnSlot(0, 2, 2, false);  // Reload, played once, no next state of its own
    listener.enterOnEnd = 1;
    for (int i = 0; i < 3; ++i)
        Frame(100);
    EXPECT_EQ(2, listener.ends);
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
}

TEST_F(StatesSets, StatesWithoutAnimationsAndSequentialPicks)
{
    CContainerState sequence = State("Combo", {"idle", "fire", "reload"}, true, 0);
    sequence.m_animSelection = 1;
    CContainerState single = State("Single", {"fire"}, true, 0);
    single.m_animSelection = 1;
    record.m_states = {State("Idle", {"idle"}, true, 0), State("Empty", {}, false, 0), sequence, single};
    Build();
    anim->SetCurrentAnimationSpeed(3.0f);
    states->SetStateOnSlot(0, 1, 2, false);  // no animations: the clip plays on unchanged
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
    EXPECT_EQ(0, states->GetOldStateIdxOnSlot(0));
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    EXPECT_EQ(3, anim->GetCurrentAnimationSpeedOnSlot(0));
    // The sequential pick keeps a counter per state and wraps inside the state's own list.
    std::vector<int> picks;
    for (int i = 0; i < 4; ++i) {
        states->SetStateOnSlot(0, 2, 2, true);
        picks.push_back(anim->GetCurrentAnimationID());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 0, 1}), picks);
    states->SetStateOnSlot(0, 3, 2, true);  // one animation: never past it
    EXPECT_EQ(1, anim->GetCurrentAnimationID());
    // Unknown states change nothing.
    states->SetStateOnSlot(0, 99, 2, false);
    states->SetStateOnSlot(0, "nothing", 2, false);
    EXPECT_EQ(3, states->GetCurrentStateIdxOnSlot(0));
}

// An object whose template references exactly one other template plays that template's
// states; the record is then borrowed from the library.
TEST(StatesSetRecord, ATemplateWithOneReferenceBorrowsItsStates)
{
    struct SCase
    {
        const char* what;
        std::vector<int32_t> references;
        bool borrowed;
    };
    const SCase cases[] = {
        {"one reference with a state set", {10}, true},
        {"one reference without a state set", {11}, false},
        {"two references", {10, 11}, false},
        {"no reference", {}, false},
    };
    for (const SCase& c : cases) {
        auto own = std::make_shared<CComponentStateSet>();
        own->m_states = {State("Own", {}, true, 0)};
        auto referenced = std::make_shared<CComponentStateSet>();
        referenced->m_states = {State("Borrowed", {}, true, 0)};
        const std::vector<unsigned char> library = golfile::WriteLibrary({
            {10, "model", {}, {{CStatesSetComponent::TYPE, true, referenced}}},
            {11, "plain", {}, {{0, true, nullptr}}},
            {40, "user", c.references, {{CStatesSetComponent::TYPE, true, own}}},
        });
        CLevel level;
        level.SetObjectManager(std::make_unique<CGameObjectManager>(library.data(),
                                                                    static_cast<unsigned int>(library.size()), nullptr));
        CGameObjectManager* manager = level.GetObjectManager();
        CGameObject object(1, 40);
        auto* states = new CStatesSetComponent(&object);
        states->SetTemplate(manager->GetComponentTemplateFromObject(40, CStatesSetComponent::TYPE));
        object.AddComponent(states);
        ASSERT_TRUE(states->Load(nullptr)) << c.what;
        EXPECT_EQ(c.borrowed, states->IsRecordBorrowed()) << c.what;
        EXPECT_EQ(c.borrowed ? nullptr : states->GetState(0), states->GetState("Own")) << c.what;
        EXPECT_EQ(c.borrowed, states->GetState("Borrowed") != nullptr) << c.what;
    }
}

namespace {

// A states-set object whose first state plays a looping sound from its animation's sound track
// with the record's fade; the sound goes through the real sound manager and engine, so the
// fade the component hands over shows in the output: a linear fade of F ms leaves
// 1 - t / F of the level after t ms.
class StatesSetSounds : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        Start({soundtest::Effect("hum.wav", 1000)});
    }
    void TearDown() override
    {
        object.reset();
        soundtest::SoundManagerTest::TearDown();
    }

    void Build(int32_t fadeMs)
    {
        CContainerState humming = State("Hum", {"idle"}, true, 0);
        CContainerTracks_Sound track;
        CContainerTrackEvent_ hum;
        hum.m_start = 0;
        hum.m_end = 1000;
        hum.m_play = true;
        hum.m_noRetrigger = true;
        hum.m_stopOnStateExit = true;
        hum.m_pausable = true;
        hum.m_loop = true;
        // Placed sounds start without a fade-in: only the fade out shows in the level.
        hum.m_is3D = true;
        hum.m_maxDistance = 100;
        hum.m_fadeMs = fadeMs;
        hum.m_soundNames = {"hum.wav"};
        track.m_events = {hum};
        humming.m_animations[0].m_soundTracks.push_back(track);
        record.m_states = {humming, State("Quiet", {}, true, 0)};

        object.reset(new CGameObject(1));
        anim = new CAnimationComponent(object.get());
        object->AddComponent(anim);
        animRecord.m_fileName.clear();
        anim->Load(animRecord);
        anim->SetClips({{"idle", 0, 1000}});
        states = new CStatesSetComponent(object.get());
        states->SetTemplate(&record);
        object->AddComponent(states);
        states->Load(nullptr);
        anim->Init();
        states->Init();
        bus.UpdateEvents(0);  // the pause subscription
    }
    // One frame of the object, then one pass of the sound engine.
    void Frame()
    {
        object->Update(10);
        Run(1);
    }

    GlobalEventManager bus;
    CComponentAnimated animRecord;
    CComponentStateSet record;
    std::unique_ptr<CGameObject> object;
    CAnimationComponent* anim = nullptr;
    CStatesSetComponent* states = nullptr;
};

} // namespace

// The record's fade (whole ms) is kept as a float: 2^31 - 1 and the values just below it become
// 2^31, which the sound manager's int cannot hold; the fade it gets is then the longest one,
// not a wrapped or negative one that would cut the sound at once.
TEST_F(StatesSetSounds, LeavingPausingAndDestroyingFadeByTheRecordsFade)
{
    struct SFade
    {
        int32_t record;
        double received;  // the fade in ms the sound manager is expected to get
    };
    const SFade fades[] = {
        {0, 0.0},
        {1000, 1000.0},
        {2147483520, 2147483520.0},  // the largest float below 2^31: passed as it is
        {2147483584, 2147483647.0},  // rounds up to 2^31
        {2147483647, 2147483647.0},
    };
    enum class EHow { LeaveState, Pause, Destroy };
    struct SHow
    {
        EHow how;
        const char* what;
    };
    const SHow hows[] = {{EHow::LeaveState, "leaving the state"},
                         {EHow::Pause, "pause"},
                         {EHow::Destroy, "destruction"}};
    const int fragments = 10;
    const double elapsedMs = fragments * FragmentSeconds * 1000.0;
    for (const SFade& f : fades) {
        for (const SHow& h : hows) {
            SCOPED_TRACE(std::string(h.what) + ", record fade " + std::to_string(f.record));
            Build(f.record);
            Frame();
            ASSERT_EQ(1u, states->GetSounds().size());
            const int before = Level(4);
            ASSERT_GT(before, 100);
            switch (h.how) {
            case EHow::LeaveState:
                states->SetStateOnSlot(0, 1, 2, false);
                EXPECT_TRUE(states->GetSounds().empty());
                break;
            case EHow::Pause:
                bus.raiseAsync(EvParalyze(1));
                break;
            case EHow::Destroy:
                object.reset();
                break;
            }
            const int after = Level(fragments);
            const double expected =
                f.received == 0.0 ? 0.0 : before * (1.0 - elapsedMs / f.received);
            EXPECT_NEAR(expected, after, 0.02 * before);
            // Nothing left over for the next case.
            object.reset();
            manager->StopAllSounds();
            EXPECT_EQ(0, Level(2));
        }
    }
}
