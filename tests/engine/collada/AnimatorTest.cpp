// Model-file animators over written files: the channel compatibility table, the binding walk,
// the scene-node animator playing the streamed walk on a node tree, morph weights and particle
// parameters, the blender's weights and nesting, animation sets (merge, pruning, defaults) and
// set templates.
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CTimelineController.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ParticleSamples.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A scene node with a unique id, as model scene nodes have.
class CIdNode : public scene::CEmptySceneNode
{
public:
    explicit CIdNode(const char* uid) : scene::CEmptySceneNode(-1), m_uid(uid) {}
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

// root > hip > knee > foot; the tree owns the nodes.
struct SSkeleton
{
    CIdNode* root = new CIdNode("root");
    CIdNode* hip = new CIdNode("HIP"); // ids match ignoring case in the binding walk
    CIdNode* knee = new CIdNode("knee");
    CIdNode* foot = new CIdNode("foot");
    SSkeleton()
    {
        root->addChild(hip);
        hip->addChild(knee);
        knee->addChild(foot);
        hip->drop();
        knee->drop();
        foot->drop();
    }
    ~SSkeleton()
    {
        root->removeAll();
        root->drop();
    }
};

mf::SAnimationDesc Channel(const std::string& target, uint32_t type, uint32_t output,
                           uint32_t components)
{
    mf::SAnimationDesc a;
    mf::SChannelDesc c;
    c.target = target;
    c.type = type;
    c.timeType = 4;
    c.outputIndex = output;
    c.componentCount = components;
    a.channels.push_back(c);
    return a;
}

// An idle pose: the hip held at x = 10 (ms keys 0 and 3000), a knee node turned 90 degrees
// about z in its record, and no foot.
mf::SModelDesc Idle()
{
    mf::SModelDesc d;
    d.wholeEnd = 3000;
    mf::SNodeDesc knee;
    knee.id = "knee";
    knee.rotation[2] = std::sqrt(0.5f);
    knee.rotation[3] = std::sqrt(0.5f);
    mf::SNodeDesc hip;
    hip.id = "hip";
    hip.children.push_back(knee);
    d.nodes.push_back(hip);
    d.animations.push_back(Channel("hip", 1, 1, 3));
    mf::SSegmentDesc s;
    s.end = 3000;
    s.vectors.push_back(mf::KeysS32({0, 3000}));
    s.vectors.push_back(mf::KeysF32({10, 0, 0, 10, 0, 0}, 3));
    d.segments.push_back(s);
    return d;
}

class Animators : public ov::test::CModelFolderTest
{
protected:
    Animators() : CModelFolderTest("anim") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        ASSERT_TRUE(mf::WriteBytes("walk.bdae", mf::WriteModelFile(mf::WalkingSkeleton())));
        ASSERT_TRUE(mf::WriteBytes("idle.bdae", mf::WriteModelFile(Idle())));
    }

    // A scene-node animator with one binding per animation that has a track.
    static CSceneNodeAnimator* Animator(const CColladaDatabase& db)
    {
        CSceneNodeAnimator* a = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
        for (int i = 0; const SAnimation* anim = db.getAnimation(i); ++i)
            if (db.getResFile()->Tracks[size_t(i)])
                a->addAnimationTrack(anim);
        return a;
    }
};

void ExpectTurn(const core::quaternion& q, int axis, double degrees, const char* what)
{
    const double half = degrees * 3.14159265358979 / 360.0;
    const f32 v[4] = {q.X, q.Y, q.Z, q.W};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(c == axis ? std::sin(half) : 0.0, v[c], 1e-5) << what << " component " << c;
    EXPECT_NEAR(std::cos(half), v[3], 1e-5) << what;
}

// The walk's pose at a clip time, by hand: keys every 15 frames, frame f at f * 33.333332 ms
// truncated in single precision; the hip moves 0.01 a frame (y offset 2), the knee turns a
// degree a frame about x, the foot half a degree back about z; close rotations blend linearly
// and normalise.
s32 KeyMs(int frame) { return s32(f32(frame) * 33.333332f); }

void ExpectWalkPose(s32 t, const scene::ISceneNode& hip, const scene::ISceneNode& knee,
                    const scene::ISceneNode* foot)
{
    int f0 = 0;
    while (KeyMs(f0 + 15) <= t)
        f0 += 15;
    const f32 r = f32(t - KeyMs(f0)) / f32(KeyMs(f0 + 15) - KeyMs(f0));
    EXPECT_NEAR(0.01f * (f32(f0) + 15.f * r), hip.getPosition().X, 1e-5f) << t;
    EXPECT_NEAR(2.f, hip.getPosition().Y, 1e-6f) << t;
    struct SJoint { const scene::ISceneNode* node; int axis; double degreesPerFrame; };
    const SJoint joints[] = {{&knee, 0, 1.0}, {foot, 2, -0.5}};
    for (const SJoint& j : joints) {
        if (!j.node)
            continue;
        const double a0 = j.degreesPerFrame * f0 * 3.14159265358979 / 360.0;
        const double a1 = j.degreesPerFrame * (f0 + 15) * 3.14159265358979 / 360.0;
        const double s = (1 - r) * std::sin(a0) + r * std::sin(a1);
        const double w = (1 - r) * std::cos(a0) + r * std::cos(a1);
        const double len = std::sqrt(s * s + w * w);
        const core::quaternion& q = j.node->getRotation();
        const f32 v[4] = {q.X, q.Y, q.Z, q.W};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(c == j.axis ? s / len : 0.0, v[c], 1e-5) << t << " axis " << c;
        EXPECT_NEAR(w / len, v[3], 1e-5) << t;
    }
}

} // namespace

// Each row: track type, channel type, whether the channel may drive the track's target.
TEST(AnimatorChannelTypes, CompatibilityFollowsTheTypeFamilies)
{
    struct SCase { u32 track, channel; bool compatible; };
    static const SCase cases[] = {
        {1, 2, true},    {2, 1, true},    {4, 3, true},    {1, 5, false},  {5, 9, true},
        {9, 6, true},    {5, 10, false},  {10, 13, true},  {14, 14, true}, {14, 86, false},
        {86, 86, true},  {87, 91, true},  {86, 87, false}, {21, 25, true}, {25, 26, false},
        {71, 75, true},  {76, 80, true},  {81, 85, true},  {75, 76, false}, {0, 0, true},
        {91, 92, false}, {200, 1, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.compatible, detail::areChannelTypesCompatible(c.track, c.channel))
            << c.track << " <- " << c.channel;
    // The table is symmetric.
    for (u32 a = 0; a < 92; ++a)
        for (u32 b = 0; b < 92; ++b)
            ASSERT_EQ(detail::areChannelTypesCompatible(a, b),
                      detail::areChannelTypesCompatible(b, a))
                << a << ", " << b;
}

TEST_F(Animators, SceneNodeAnimatorBindsIgnoringCaseAndPlaysTheStreamedWalk)
{
    CColladaDatabase db("walk.bdae");
    ASSERT_TRUE(db.isValid());
    SSkeleton s;
    CSceneNodeAnimator* a = Animator(db);
    ASSERT_EQ(3, a->getTargetCount());
    EXPECT_EQ(12 + 16 + 16, a->getTargetsSize());
    EXPECT_EQ(3000, a->getLength());

    s.root->addAnimator(a);
    EXPECT_EQ(s.root, a->getRoot());
    EXPECT_EQ(s.hip, a->getTargetAt(0)); // "hip" found as "HIP"
    EXPECT_EQ(s.knee, a->getTargetAt(1));
    EXPECT_EQ(s.foot, a->getTargetAt(2));
    EXPECT_EQ(1u, s.hip->getBindedAnimators().size());

    // The first update starts the clock; later ones move the walk clip's local time (in
    // single-precision seconds: 1999 ms of scene time is 1998 ms of clip time).
    a->animateNode(s.root, 0);
    static const s32 steps[][2] = {{250, 250}, {1999, 1998}, {2750, 2750}};
    for (const auto& step : steps) {
        a->animateNode(s.root, u32(step[0]));
        ASSERT_EQ(step[1], a->getTimelineCtrl()->m_time);
        ExpectWalkPose(step[1], *s.hip, *s.knee, s.foot);
    }
    // Unbinding by id clears only that id's targets; unbinding all (through the overridable
    // entry) forgets the root.
    a->forceUnbind("knee");
    EXPECT_EQ(nullptr, a->getTargetAt(1));
    EXPECT_EQ(s.foot, a->getTargetAt(2));
    a->onUnbindAll();
    EXPECT_EQ(nullptr, a->getRoot());
    EXPECT_EQ(nullptr, a->getTargetAt(0));
    EXPECT_EQ(0u, s.hip->getBindedAnimators().size());
    s.root->removeAnimator(a);
    a->drop();
}

TEST_F(Animators, TargetsOfANodeThatDiesAreCleared)
{
    CColladaDatabase db("walk.bdae");
    SSkeleton s;
    CSceneNodeAnimator* a = Animator(db);
    s.root->addAnimator(a);
    ASSERT_EQ(s.foot, a->getTargetAt(2));
    // The foot leaves the tree and is destroyed: no track may write through it afterwards.
    s.foot->remove();
    EXPECT_EQ(nullptr, a->getTargetAt(2));
    EXPECT_EQ(s.knee, a->getTargetAt(1));
    a->animateNode(s.root, 0);
    a->animateNode(s.root, 500);
    s.root->removeAnimator(a);
    a->drop();
}

TEST_F(Animators, SettingByIdChangesTheFirstTrackAndCompatibleSearchFollowsTypes)
{
    CColladaDatabase walk("walk.bdae");
    CColladaDatabase idle("idle.bdae");
    CSceneNodeAnimator* a = Animator(walk);
    int dummy = 0;
    a->setTarget("knee", &dummy);
    EXPECT_EQ(&dummy, a->getTargetAt(1));
    a->setTarget("KNEE", nullptr); // exact comparison: no track has that id
    EXPECT_EQ(&dummy, a->getTargetAt(1));
    // The idle hip channel (type 1) finds the walk's hip position track.
    const SChannel* idleHip = idle.getFirstChannel(idle.getAnimation(0));
    ASSERT_NE(nullptr, idleHip);
    EXPECT_TRUE(a->hasCompatibleTarget(*idleHip));
    EXPECT_TRUE(a->setCompatibleTarget(*idleHip, &dummy));
    EXPECT_EQ(&dummy, a->getTargetAt(0));
    // A rotation channel does not drive the hip's position.
    const SChannel* kneeTurn = walk.getFirstChannel(walk.getAnimation(1));
    CSceneNodeAnimator* b = Animator(idle);
    EXPECT_FALSE(b->hasCompatibleTarget(*kneeTurn));
    a->drop();
    b->drop();
}

TEST_F(Animators, SceneNodeAnimatorSerialisesItsRangeInSeconds)
{
    CColladaDatabase db("idle.bdae");
    CSceneNodeAnimator* a = Animator(db);
    // No clips: the whole-file range plays.
    EXPECT_EQ(0, a->getTimelineCtrl()->getClipCount());
    EXPECT_EQ(3000, a->getLength());
    a->removeAnimationTracks();
    EXPECT_EQ(1, a->getTargetCount()); // the bindings stay
    a->removeAnimationTrack(db.getAnimation(0));
    EXPECT_EQ(0, a->getTargetCount());
    a->drop();
}

// Blender: two animators of the hip, weights 2/2 mix half and half and are stored normalised;
// weights 0/0 evaluate nothing and give the first animator's slot (zeros after compile).
TEST_F(Animators, BlenderNormalisesWeightsAndMixesTheHip)
{
    CColladaDatabase walk("walk.bdae");
    CColladaDatabase idle("idle.bdae");
    SSkeleton s;
    CSceneNodeAnimator* a = Animator(walk);
    CSceneNodeAnimator* b = Animator(idle);
    CSceneNodeAnimatorBlender* blender = new CSceneNodeAnimatorBlender();
    blender->addAnimator(a);
    blender->addAnimator(b);
    ASSERT_EQ(2u, blender->getAnimatorCount());
    EXPECT_EQ(a, blender->getAnimator(0)); // in the order added
    EXPECT_EQ(b, blender->getAnimator(1));
    EXPECT_TRUE(blender->needsCompile());
    blender->compile(nullptr);
    EXPECT_FALSE(blender->needsCompile());
    ASSERT_EQ(3, blender->getTargetCount());
    // Target 0's block holds the walk's slot, then the idle's.
    EXPECT_EQ(blender->getValueBlock(0), a->getTargetAt(0));
    EXPECT_EQ(blender->getValueBlock(0) + 12, b->getTargetAt(0));
    EXPECT_EQ(blender->getValueBlock(1), a->getTargetAt(1));

    s.root->addAnimator(blender);
    EXPECT_EQ(s.hip, blender->getTargetAt(0));
    s.hip->setPosition(core::vector3df(7, 7, 7));
    blender->animateNode(s.root, 0); // all weights 0
    EXPECT_FLOAT_EQ(1.f, blender->m_weights[0]);
    EXPECT_FLOAT_EQ(0.f, blender->m_weights[1]);
    EXPECT_FLOAT_EQ(0.f, s.hip->getPosition().X); // the walk's slot, never evaluated

    blender->m_weights = {2.f, 2.f};
    blender->animateNode(s.root, 0);
    blender->animateNode(s.root, 1999);
    EXPECT_FLOAT_EQ(0.5f, blender->m_weights[0]);
    EXPECT_FLOAT_EQ(0.5f, blender->m_weights[1]);
    // Clip time 1998 ms: frame 45 + 15 * 498/500 of the walk, the idle's 10.
    const f32 walkX = 0.01f * (45.f + 15.f * f32(1998 - KeyMs(45)) / f32(KeyMs(60) - KeyMs(45)));
    EXPECT_NEAR(0.5f * walkX + 0.5f * 10.f, s.hip->getPosition().X, 1e-5f);
    EXPECT_NEAR(0.5f * 2.f, s.hip->getPosition().Y, 1e-5f);

    // A value is never asked of a blender.
    f32 out[3] = {4, 4, 4};
    blender->getAnimationValue(0, 0, out);
    EXPECT_EQ(4.f, out[0]);
    // Indices past the compiled targets are ignored.
    blender->setTarget(7, out, nullptr);

    s.root->removeAnimator(blender);
    blender->forceUnbindAll();
    a->drop();
    b->drop();
    blender->drop();
}

// Two files animating one material through parameters of different widths: the compatible
// track of the second animator writes 16 bytes, the first's slots hold 8, so it gets no slot
// (it would write past the value buffer).
TEST_F(Animators, BlenderGivesNoSlotToACompatibleTrackOfAnotherWidth)
{
    struct SWidth
    {
        const char* file;
        const char* parameter;
        uint32_t components;
    };
    const SWidth widths[] = {{"mat2.bdae", "uvOffset", 2}, {"mat4.bdae", "tint", 4}};
    for (const SWidth& w : widths) {
        mf::SModelDesc d;
        d.wholeEnd = 1000;
        mf::SAnimationDesc a = Channel("mat", 86, 1, w.components);
        a.channels[0].parameterName = w.parameter;
        d.animations.push_back(a);
        mf::SSegmentDesc seg;
        seg.end = 1000;
        seg.vectors.push_back(mf::KeysS32({0, 1000}));
        seg.vectors.push_back(
            mf::KeysF32(std::vector<float>(2 * w.components, 1.f), w.components));
        d.segments.push_back(seg);
        ASSERT_TRUE(mf::WriteBytes(w.file, mf::WriteModelFile(d))) << w.file;
    }
    CColladaDatabase narrow("mat2.bdae");
    CColladaDatabase wide("mat4.bdae");
    CSceneNodeAnimator* a = Animator(narrow);
    CSceneNodeAnimator* b = Animator(wide);
    ASSERT_EQ(1, a->getTargetCount());
    ASSERT_EQ(1, b->getTargetCount());
    ASSERT_EQ(8, a->getTargetSize(0));
    ASSERT_EQ(16, b->getTargetSize(0));
    CSceneNodeAnimatorBlender* blender = new CSceneNodeAnimatorBlender();
    blender->addAnimator(a);
    blender->addAnimator(b);
    blender->compile(nullptr);
    EXPECT_EQ(blender->getValueBlock(0), a->getTargetAt(0));
    EXPECT_EQ(nullptr, b->getTargetAt(0));
    blender->drop();
    a->drop();
    b->drop();
}

TEST_F(Animators, NestedBlenderComputesIntoTheOuterBuffer)
{
    CColladaDatabase walk("walk.bdae");
    CColladaDatabase idle("idle.bdae");
    SSkeleton s;
    CSceneNodeAnimator* a = Animator(walk);
    CSceneNodeAnimator* b = Animator(idle);
    CSceneNodeAnimatorBlender* inner = new CSceneNodeAnimatorBlender();
    inner->addAnimator(a);
    inner->addAnimator(b);
    inner->compile(nullptr);
    inner->m_weights = {0.f, 1.f};
    CSceneNodeAnimatorBlender* outer = new CSceneNodeAnimatorBlender();
    outer->addAnimator(inner);
    std::vector<u8> buffer(4); // too small for the layout: it grows
    outer->compile(&buffer);
    EXPECT_EQ(size_t(44), buffer.size());
    EXPECT_EQ(buffer.data(), inner->getTargetAt(0));
    outer->m_weights = {1.f};
    s.root->addAnimator(outer);
    s.hip->setPosition(core::vector3df(0, 0, 0));
    outer->animateNode(s.root, 0);
    f32 slot[3];
    std::memcpy(slot, buffer.data(), 12);
    EXPECT_FLOAT_EQ(10.f, slot[0]);           // the inner blender wrote its slot
    EXPECT_FLOAT_EQ(10.f, s.hip->getPosition().X); // and the outer one applied it
    s.root->removeAnimator(outer);
    outer->forceUnbindAll();
    outer->drop();
    inner->drop();
    a->drop();
    b->drop();
}

// Animation sets: the walk and the idle merge into one track list; the idle has no foot.
TEST_F(Animators, SetMergesPrunesAndBindsDefaults)
{
    struct SCase { CAnimationSet::E_MISMATCH_BEHAVIOR behaviour; u32 tracks; };
    static const SCase cases[] = {{CAnimationSet::EMB_REMOVE, 2}, {CAnimationSet::EMB_KEEP, 3}};
    for (const SCase& c : cases) {
        intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
        set->setMismatchBehavior(c.behaviour);
        EXPECT_EQ(0, set->addAnimationLibrary("walk.bdae"));
        EXPECT_EQ(1, set->addAnimationLibrary("idle.bdae"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, set->addAnimationLibrary("missing.bdae"));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                         "Unable to add url: missing.bdae"));
        set->compile();
        ASSERT_EQ(c.tracks, set->getAnimatedTrackCount()) << c.behaviour;
        EXPECT_EQ(3000, set->getAnimationLength(1));
        EXPECT_EQ(0, set->getAnimationLength(5));
        const u32 n = set->getAnimatedTrackCount();
        // Hip: animated in both rows (the idle's channel merged into the walk's track).
        EXPECT_EQ(2u, set->getBinding(0).kind);
        EXPECT_EQ(2u, set->getBinding(int(n)).kind);
        // Knee: the idle only gives the default of its node record.
        EXPECT_EQ(1u, set->getBinding(int(n) + 1).kind);
        ASSERT_NE(nullptr, set->getBinding(int(n) + 1).defaultValue);
        if (n == 3) { // the foot kept: neither animation nor default in the idle
            EXPECT_EQ(1u, set->getBinding(int(n) + 2).kind);
            EXPECT_EQ(nullptr, set->getBinding(int(n) + 2).defaultValue);
        }
        // An equivalent channel returns the existing track.
        CColladaDatabase idle("idle.bdae");
        EXPECT_EQ(0, set->addAnimation(idle.getAnimation(0)));
        EXPECT_EQ(n, set->getAnimatedTrackCount());
    }
}

TEST_F(Animators, SetAnimatorSwitchesLibrariesAndWritesDefaults)
{
    intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
    set->addAnimationLibrary("walk.bdae");
    set->addAnimationLibrary("idle.bdae");
    set->compile();
    SSkeleton s;
    CSceneNodeAnimatorSet* a = new CSceneNodeAnimatorSet(set);
    EXPECT_EQ(2, a->getAnimationCount());
    EXPECT_EQ(3000, a->getLength());
    s.root->addAnimator(a);
    EXPECT_EQ(s.hip, a->getTargetAt(0));
    EXPECT_EQ(s.knee, a->getTargetAt(1));

    a->animateNode(s.root, 0);
    a->animateNode(s.root, 1999);
    ExpectWalkPose(1998, *s.hip, *s.knee, nullptr); // the idle has no foot: pruned

    a->setCurrentAnimation(1);
    EXPECT_EQ(1, a->getCurrentAnimation());
    EXPECT_EQ(0, a->getTimelineCtrl()->getClipCount()); // the idle has no clips
    a->animateNode(s.root, 2100);
    EXPECT_NEAR(10.f, s.hip->getPosition().X, 1e-5f);
    ExpectTurn(s.knee->getRotation(), 2, 90.0, "idle knee default");

    f32 value[4] = {0, 0, 0, 0};
    a->getAnimationValue(0, 500, value);
    EXPECT_FLOAT_EQ(10.f, value[0]);
    s.root->removeAnimator(a);
    a->forceUnbindAll();
    a->drop();
}

TEST_F(Animators, SetAnimatorWithoutTracksStillFiresEvents)
{
    intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
    set->addAnimationLibrary("walk.bdae");
    // Not compiled: no tracks, but the walk's events record gives an events manager.
    CSceneNodeAnimatorSet* a = new CSceneNodeAnimatorSet(set);
    ASSERT_NE(nullptr, a->getEventsManager());
    struct SCount
    {
        int steps = 0;
        static void on(const STriggeredEvent& e, void* user)
        {
            if (std::string(e.eventName) == "step")
                ++static_cast<SCount*>(user)->steps;
        }
    } count;
    a->setEventsCallback(&SCount::on, &count);
    a->computeAnimationValues(0);
    a->computeAnimationValues(600);
    EXPECT_EQ(1, count.steps);
    a->drop();
}

// Templates: three targets a node, depth first; channel types hit by family.
TEST_F(Animators, TemplateListsNodeTargetsAndFiltersChannels)
{
    SSkeleton s;
    CIdNode* second = new CIdNode("second");
    s.root->addChild(second);
    second->drop();
    CAnimationSetTransformationTemplate t(s.root);
    ASSERT_EQ(15u, t.getTargetCount()); // root, hip, knee, foot, second
    static const char* const order[] = {"root", "HIP", "knee", "foot", "second"};
    static const u32 types[] = {1, 5, 10};
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(order[i / 3], t.getTarget(i).id) << i;
        EXPECT_EQ(types[i % 3], t.getTarget(i).targetType) << i;
    }

    mf::SModelDesc d;
    for (uint32_t type : {3u, 7u, 12u, 0u, 14u, 3u})
        d.animations.push_back(Channel(type == 3 && !d.animations.empty() ? "other" : "knee", type,
                                       1, 1));
    ASSERT_TRUE(mf::WriteBytes("channels.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("channels.bdae");
    ASSERT_TRUE(db.isValid());
    struct SCase { int animation; bool hit; u32 target; };
    static const SCase cases[] = {{0, true, 6}, {1, true, 7}, {2, true, 8},
                                  {3, false, 0}, {4, false, 0}, {5, false, 0}};
    for (const SCase& c : cases) {
        const SChannel* channel = db.getFirstChannel(db.getAnimation(c.animation));
        ASSERT_NE(nullptr, channel);
        EXPECT_EQ(c.hit, t.isAnimationExist(channel)) << c.animation;
        if (c.hit) {
            EXPECT_TRUE(t.getTarget(c.target).added) << c.animation;
        }
    }
    t.addChannels();
    EXPECT_TRUE(t.getTarget(0).added);
    t.setUnAdded(); // a new compile starts with nothing added
    for (u32 i = 0; i < t.getTargetCount(); ++i)
        EXPECT_FALSE(t.getTarget(i).added);

    CAnimationSetTransformationTemplate empty("name");
    EXPECT_EQ(0u, empty.getTargetCount());
    const void* value = nullptr;
    EXPECT_FALSE(empty.getDefaultValue(db.getFirstChannel(db.getAnimation(0)), &value));
}

// A template from the walk's records: the set keeps only channels of its nodes and asks its
// databases for defaults.
TEST_F(Animators, TemplateFromADatabaseGivesDefaults)
{
    CColladaDatabase walk("walk.bdae");
    intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
    set->addAnimationLibrary("walk.bdae");
    set->addAnimationLibrary("idle.bdae");
    set->addAnimationTemplate(&walk);
    ASSERT_NE(nullptr, set->getAnimationTemplate());
    EXPECT_EQ(9u, set->getAnimationTemplate()->getTargetCount());
    set->compile();
    // The foot survives with mismatch 0: the template's database knows its rotation.
    ASSERT_EQ(3u, set->getAnimatedTrackCount());
    EXPECT_EQ(1u, set->getBinding(3 + 2).kind);
    EXPECT_NE(nullptr, set->getBinding(3 + 2).defaultValue);
    set->remAnimationTemplate();
    EXPECT_EQ(nullptr, set->getAnimationTemplate());
}

// The scene built from the walk's records with its animator: the factory's animator binds the
// model scene nodes and plays the streamed walk on them.
TEST_F(Animators, ConstructedSceneIsAnimatedByTheFilesAnimator)
{
    CColladaDatabase db("walk.bdae");
    CRootSceneNode* root = db.constructScene(nullptr, true);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getAnimators().size());
    CSceneNodeAnimator* a = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators().front());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3, a->getTargetCount());
    ASSERT_NE(nullptr, a->getEventsManager()); // the walk has an events record
    scene::ISceneNode* hip = root->getSceneNodeFromUID("hip");
    scene::ISceneNode* knee = root->getSceneNodeFromUID("knee");
    scene::ISceneNode* foot = root->getSceneNodeFromUID("foot");
    ASSERT_TRUE(hip && knee && foot);
    EXPECT_EQ(hip, a->getTargetAt(0));
    EXPECT_EQ(foot, a->getTargetAt(2));
    a->setEventsCallback([](const STriggeredEvent&, void*) {}, nullptr);
    a->animateNode(root, 0);
    a->animateNode(root, 2750);
    ExpectWalkPose(2750, *hip, *knee, foot);
    root->removeAll();
    root->drop();
}

// A light's colour channel binds to the light object of the light node the root registered.
TEST_F(Animators, LightColourChannelsDriveTheRegisteredLight)
{
    mf::SModelDesc d;
    d.wholeEnd = 1000;
    d.lights.push_back({"sun", 1, {255, 255, 255, 255}, 1.f});
    mf::SNodeDesc lamp;
    lamp.id = "lamp";
    lamp.instances.push_back({4, "#sun"});
    d.nodes.push_back(lamp);
    mf::SAnimationDesc colour = Channel("sun", 16, 1, 3);
    colour.channels[0].valueType = 1;
    d.animations.push_back(colour);
    mf::SSegmentDesc s;
    s.end = 1000;
    s.vectors.push_back(mf::KeysS32({0, 1000}));
    s.vectors.push_back(mf::KeysU8({0, 0, 0, 200, 100, 50}));
    d.segments.push_back(s);
    ASSERT_TRUE(mf::WriteBytes("lamp.bdae", mf::WriteModelFile(d)));

    CColladaDatabase db("lamp.bdae");
    CRootSceneNode* root = db.constructScene(nullptr, true);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getLights().size());
    ASSERT_EQ(1u, root->getAnimators().size());
    CSceneNodeAnimator* a = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators().front());
    ASSERT_NE(nullptr, a);
    video::CLight* light = root->getLights()[0]->getLight().get();
    EXPECT_EQ(light, a->getTargetAt(0));
    const auto* lightNode = dynamic_cast<const CLightSceneNode*>(root->getLights()[0]);
    ASSERT_NE(nullptr, lightNode);
    EXPECT_EQ(db.getFile().at(db.getRoot()->lights, 0), lightNode->getLightID());
    a->animateNode(root, 0);
    a->animateNode(root, 1000);
    EXPECT_NEAR(200.f / 255.f, light->DiffuseColor.r, 1e-6f);
    EXPECT_NEAR(100.f / 255.f, light->DiffuseColor.g, 1e-6f);
    EXPECT_NEAR(50.f / 255.f, light->DiffuseColor.b, 1e-6f);
    root->removeAll();
    root->drop();
}

namespace {

// The particle showcase's emitters with the morph of the mesh samples (weights 0.25 and 0.5),
// over one second, and five float tracks: the morph's weight 1 from 0 to 1; the fountain's
// birth rate (channel 28) from 10 to 30; and three that must find no target: a weight of the
// name of a particle system, a birth rate of the name of the morph, and the fountain's
// direction variation as a vector (channel 58; the classic system keeps it as one float).
mf::SModelDesc MorphAndParticles()
{
    mf::SModelDesc d = mf::ParticleShowcase();
    const mf::SModelDesc morph = mf::MorphScene(0);
    d.animations.clear();
    d.segments.clear();
    d.wholeEnd = 1000;
    d.geometries = morph.geometries;
    d.morphs = morph.morphs;
    d.nodes.push_back(morph.nodes[0]);
    mf::SAnimationDesc weight = Channel("morph", SChannel::MORPH_WEIGHT, 1, 1);
    weight.channels[0].subByte = 1;
    mf::SAnimationDesc rate = Channel("fountain", 28, 2, 1);
    mf::SAnimationDesc wrongWeight = Channel("fountain", SChannel::MORPH_WEIGHT, 1, 1);
    mf::SAnimationDesc wrongRate = Channel("morph", 28, 2, 1);
    mf::SAnimationDesc vector = Channel("fountain", 58, 3, 3);
    d.animations = {weight, rate, wrongWeight, wrongRate, vector};
    mf::SSegmentDesc s;
    s.end = 1000;
    s.vectors = {mf::KeysS32({0, 1000}), mf::KeysF32({0, 1}, 1), mf::KeysF32({10, 30}, 1),
                 mf::KeysF32({0, 0, 0, 1, 1, 1}, 3)};
    d.segments.push_back(s);
    return d;
}

} // namespace

// The file's animator writes morph weights and particle parameters through their targets at
// the times it is played; channels whose target is of another kind, or whose value does not
// fit the parameter, stay unbound and change nothing.
TEST_F(Animators, MorphWeightAndParticleParameterTracksPlayThroughTheAnimator)
{
    vantry::init();
    intrusive_ptr<test::CRecordingDriver> driver(new test::CRecordingDriver(), false);
    ASSERT_TRUE(mf::WriteBytes("mp.bdae", mf::WriteModelFile(MorphAndParticles())));
    {
        CColladaDatabase db("mp.bdae");
        intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get(), true), false);
        ASSERT_TRUE(root);
        ASSERT_EQ(1u, root->getAnimators().size());
        CSceneNodeAnimator* a = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators().front());
        ASSERT_NE(nullptr, a);
        ASSERT_EQ(5, a->getTargetCount());
        CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("morph"));
        IParticleSystemSceneNode* fountain =
            dynamic_cast<IParticleSystemSceneNode*>(root->getParticleSystem("fountain"));
        ASSERT_TRUE(morph && fountain);
        const ps::SPParameter rate = fountain->getParticleSystemParameter("BirthRate");
        const ps::SPParameter spread = fountain->getParticleSystemParameter("DirectionVariation");
        ASSERT_TRUE(rate.Address && spread.Address);
        EXPECT_EQ(static_cast<void*>(morph->getWeight(1)), a->getTargetAt(0));
        EXPECT_EQ(rate.Address, a->getTargetAt(1));
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(nullptr, a->getTargetAt(i)) << "track " << i;
        const f32 spreadBefore = *static_cast<const f32*>(spread.Address);

        struct STime
        {
            s32 ms;
            f32 weight, rate;
        };
        const STime times[] = {{0, 0.f, 10.f}, {250, 0.25f, 15.f}, {600, 0.6f, 22.f},
                               {999, 0.999f, 29.98f}};
        for (const STime& t : times) {
            a->animateNode(root.get(), t.ms);
            EXPECT_NEAR(t.weight, *morph->getWeight(1), 1e-6f) << t.ms;
            EXPECT_NEAR(t.rate, *static_cast<const f32*>(rate.Address), 1e-4f) << t.ms;
            EXPECT_FLOAT_EQ(0.25f, *morph->getWeight(0)) << t.ms; // weight 0 is not animated
            EXPECT_EQ(spreadBefore, *static_cast<const f32*>(spread.Address)) << t.ms;
        }
        root->removeAll();
    }
    cache->unloadAll();
    driver->clearImplementationDependentData();
}

// A set of two libraries where only the first animates a morph weight: the second holds the
// same morph controller, whose recorded weight is that track's default there. The track stays
// in the set (mismatch behaviour 0 removes only tracks without a default), and playing the
// second library puts the weight back to its recorded value.
TEST_F(Animators, AMorphWeightThatALibraryDoesNotAnimatePlaysItsRecordedWeight)
{
    vantry::init();
    intrusive_ptr<test::CRecordingDriver> driver(new test::CRecordingDriver(), false);
    mf::SModelDesc still = MorphAndParticles();
    still.animations.clear();
    still.segments.clear();
    ASSERT_TRUE(mf::WriteBytes("mp.bdae", mf::WriteModelFile(MorphAndParticles())));
    ASSERT_TRUE(mf::WriteBytes("still.bdae", mf::WriteModelFile(still)));
    {
        CColladaDatabase db("mp.bdae");
        intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get(), false), false);
        ASSERT_TRUE(root);
        CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("morph"));
        ASSERT_NE(nullptr, morph);

        intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
        set->addAnimationLibrary("mp.bdae");
        set->addAnimationLibrary("still.bdae");
        set->compile();
        // Only the weight of morph target 1 has a default in the still library.
        ASSERT_EQ(1u, set->getAnimatedTrackCount());
        EXPECT_EQ(u32(SChannel::MORPH_WEIGHT), set->getChannel(0)->type);
        const CAnimationSet::SBinding& still1 = set->getBinding(1);
        EXPECT_EQ(1u, still1.kind);
        ASSERT_NE(nullptr, still1.defaultValue);
        EXPECT_FLOAT_EQ(0.5f, *static_cast<const f32*>(still1.defaultValue));

        CSceneNodeAnimatorSet* a = new CSceneNodeAnimatorSet(set);
        root->addAnimator(a);
        ASSERT_EQ(static_cast<void*>(morph->getWeight(1)), a->getTargetAt(0));
        a->animateNode(root.get(), 0);
        a->animateNode(root.get(), 250);
        EXPECT_NEAR(0.25f, *morph->getWeight(1), 1e-6f);
        a->setCurrentAnimation(1);
        a->animateNode(root.get(), 300);
        EXPECT_FLOAT_EQ(0.5f, *morph->getWeight(1));
        root->removeAnimator(a);
        a->forceUnbindAll();
        a->drop();
        root->removeAll();
    }
    cache->unloadAll();
    driver->clearImplementationDependentData();
}

// A factory that makes its own animator (with a callback of its own) gets it back from the
// database filled with the file's tracks and an events manager that reports to that callback.
TEST_F(Animators, AnAnimatorMadeByADerivedFactoryIsFilledByTheDatabase)
{
    struct SSteps
    {
        int steps = 0;
        static void on(const STriggeredEvent& e, void* user)
        {
            if (std::string(e.eventName) == "step")
                ++static_cast<SSteps*>(user)->steps;
        }
    } steps;
    class CPlainAnimatorFactory : public CColladaFactory
    {
    public:
        explicit CPlainAnimatorFactory(SSteps* steps) : m_steps(steps) {}
        scene::ISceneNodeAnimator* createAnimator(const CColladaDatabase& db,
                                                  const SLibraryAnimationClips* clips) override
        {
            CSceneNodeAnimator* a = new CSceneNodeAnimator(db, clips);
            a->setEventsCallback(&SSteps::on, m_steps);
            return a;
        }

    private:
        SSteps* m_steps;
    } factory(&steps);

    CColladaDatabase db("walk.bdae", &factory);
    CRootSceneNode* root = db.constructScene(nullptr, true);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getAnimators().size());
    CSceneNodeAnimator* a = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators().front());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3, a->getTargetCount());
    ASSERT_NE(nullptr, a->getEventsManager());
    scene::ISceneNode* hip = root->getSceneNodeFromUID("hip");
    ASSERT_NE(nullptr, hip);
    EXPECT_EQ(hip, a->getTargetAt(0));
    a->animateNode(root, 0);
    a->animateNode(root, 600);
    EXPECT_EQ(1, steps.steps);
    ExpectWalkPose(600, *hip, *root->getSceneNodeFromUID("knee"), root->getSceneNodeFromUID("foot"));
    root->removeAll();
    root->drop();
}
