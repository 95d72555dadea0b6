// Root motion and filter sets of the animation component, and its own animators, over the
// walking skeleton's model file (hip moving 0.01 along x per frame, knee swinging about x by a
// degree per frame, 30 frames a second) played on a node tree of its own.
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CTimelineController.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CustomSceneNodeAnimators.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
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
