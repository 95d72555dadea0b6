#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CAnimationSetTemplate.h"
#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CTimelineController.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/collada/SAnimationAccessor.h"
#include "engine/core/InitSteps.h"
#include "engine/core/quaternion.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/ParticleSamples.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>

// Model-file animators over written files: the channel compatibility table, the binding walk,
// the scene-node animator playing the streamed walk on a node tree, morph weights and particle
// parameters, the blender's weights and nesting, animation sets (merge, pruning, defaults) and
// set templates.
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
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(1, set->addAnimationLibrary("missing.bdae"));
        EXPECT_NE(std::string::npos, logged.text().find(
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

// Track kinds: the choice per channel type and key storage, key decoding, interpolation,
// blends and adds, and the hand-written tracks.
namespace {

// One loaded animation with its key data.
struct SAnim
{
    ov::test::Image bytes;
    res::File file;
    CAnimationData data;
    const SAnimation* anim = nullptr;
    explicit SAnim(const mf::SModelDesc& d)
    {
        bytes = mf::WriteModelFile(d);
        ov::test::CVectorReader reader(bytes);
        EXPECT_EQ(0, file.Init(&reader));
        const SCollada* root = file.getRoot<SCollada>();
        anim = file.at(root->animations, 0);
        if (const res::vector<SAnimationSegment>* t = file.get(root->segments)) {
            u64 left = 0;
            const u8* record = file.region(file.at(*t, 0)->data, left);
            data.parse(record, left);
        }
    }
    SAnimationAccessor acc() const { return SAnimationAccessor(&file, anim, &data); }
    IAnimationTrackEx* track() const { return ChooseAnimationTrack(file, anim); }
};

mf::SModelDesc OneChannel(uint32_t type, std::vector<mf::SKeyVector> vectors)
{
    mf::SModelDesc d;
    mf::SAnimationDesc a;
    mf::SChannelDesc c;
    c.target = "n";
    c.type = type;
    c.timeType = 4;
    a.channels.push_back(c);
    d.animations.push_back(a);
    mf::SSegmentDesc s;
    s.vectors = vectors;
    d.segments.push_back(s);
    return d;
}

// The kind chosen for each channel type and key storage, compared by identity: equal rows
// must share one kind, other rows must not.
TEST(TrackKinds, TheKindFollowsChannelTypeAndKeyStorage)
{
    struct SCase
    {
        const char* what;
        uint32_t type;
        int keyType; // -1: no offset/scale record
        uint32_t valueType, components, mask, defaultCount;
        const char* sameAs; // a row the kind equals, "none" for no track
    };
    const SCase cases[] = {
        {"position float", 1, -1, 6, 3, 0, 0, ""},
        {"position float explicit", 1, 2, 6, 3, 0, 0, "position float"},
        {"position s16", 1, 1, 6, 3, 0, 0, ""},
        {"position s8", 1, 0, 6, 3, 0, 0, ""},
        {"position key type 3", 1, 3, 6, 3, 0, 0, "none"},
        {"position y", 3, -1, 6, 1, 0, 0, ""},
        {"rotation", 5, -1, 6, 4, 0, 0, ""},
        {"rotation angle", 9, -1, 6, 1, 0, 0, ""},
        {"rotation angle x", 6, -1, 6, 1, 0, 0, "rotation angle"},
        {"scale", 10, -1, 6, 3, 0, 0, ""},
        {"weight", 14, -1, 6, 1, 0, 0, ""},
        {"root", 15, -1, 6, 1, 0, 0, "none"},
        {"light", 16, -1, 1, 3, 0, 0, ""},
        {"visibility", 20, -1, 6, 1, 0, 0, ""},
        {"material whole", 26, -1, 6, 1, 0, 0, "none"},
        {"particle float", 28, -1, 6, 1, 0, 0, ""},
        {"particle float 70", 70, -1, 6, 1, 0, 0, "particle float"},
        {"particle vector", 33, -1, 6, 3, 0, 0, ""},
        {"particle vector 67", 67, -1, 6, 3, 0, 0, "particle vector"},
        {"texture", 87, -1, 6, 1, 0, 0, ""},
        {"texture 91", 91, -1, 6, 1, 0, 0, "texture"},
        {"invalid 92", 92, -1, 6, 1, 0, 0, "none"},
        {"float3 whole", 86, -1, 6, 3, 0, 0, ""},
        {"float3 component 0", 86, -1, 6, 1, 1, 3, ""},
        {"float3 component 2", 86, -1, 6, 1, 4, 3, "float3 component 0"},
        {"float3 mask 8", 86, -1, 6, 1, 8, 3, "none"},
        {"float4 component 3", 86, -1, 6, 1, 8, 4, ""},
        {"float1 no record", 86, -1, 6, 1, 0, 0, "none"},
        {"float2 mask 0", 86, -1, 6, 1, 15, 2, ""},
        {"float2 whole", 86, -1, 6, 2, 0, 0, "float2 mask 0"},
        {"bytes4 whole", 86, -1, 1, 4, 0, 0, ""},
        {"bytes4 mask 15", 86, -1, 1, 1, 15, 4, "bytes4 whole"},
        {"bytes4 mask 3", 86, -1, 1, 1, 3, 4, "none"},
        {"bytes3", 86, -1, 1, 3, 0, 0, ""},
        {"value type 2", 86, -1, 2, 3, 0, 0, "none"},
    };
    std::map<std::string, IAnimationTrackEx*> chosen;
    for (const SCase& c : cases) {
        mf::SModelDesc d = OneChannel(c.type, {});
        mf::SAnimationDesc& a = d.animations[0];
        a.channels[0].valueType = c.valueType;
        a.channels[0].componentCount = c.components;
        if (c.keyType >= 0) {
            a.hasOffsetScale = true;
            a.keyType = uint32_t(c.keyType);
        }
        if (c.defaultCount) {
            a.hasDefault = true;
            a.defaultMask = c.mask;
            a.defaultValue.assign(c.defaultCount, 0.f);
        }
        SAnim s(d);
        IAnimationTrackEx* t = s.track();
        // The database answers the same kind from the animation record alone.
        EXPECT_EQ(t, CColladaDatabase::getAnimationTrackEx(s.anim)) << c.what;
        const std::string same = c.sameAs;
        if (same == "none") {
            EXPECT_EQ(nullptr, t) << c.what;
            continue;
        }
        ASSERT_NE(nullptr, t) << c.what;
        if (!same.empty()) {
            EXPECT_EQ(chosen[same], t) << c.what;
        } else {
            for (const auto& other : chosen)
                EXPECT_NE(other.second, t) << c.what << " equals " << other.first;
        }
        chosen[c.what] = t;
    }
    EXPECT_EQ(nullptr, CColladaDatabase::getAnimationTrackEx(nullptr));
}

TEST(TrackKinds, NodeVectorsDecodeInterpolateAndBlendWithoutNormalising)
{
    // s16 key 1000 with scale 0.001 and offset -1 decodes to 0.
    mf::SModelDesc d = OneChannel(1, {mf::KeysS32({0, 1000}), mf::KeysS16({1000, 0, 0, 11000, 0, 0}, 3)});
    d.animations[0].hasOffsetScale = true;
    d.animations[0].keyType = 1;
    d.animations[0].scales = {0.001f, 0.001f, 0.001f};
    d.animations[0].offsets = {-1.f, 0.f, 0.f};
    SAnim s(d);
    EXPECT_EQ(1u, s.acc().getOffsetScaleType());
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    f32 v[3] = {9, 9, 9};
    t->getValue(s.acc(), 0, v, true);
    EXPECT_FLOAT_EQ(0.f, v[0]);
    t->getValue(s.acc(), 250, v, true); // keys (0,0,0) and (10,0,0) at ratio 0.25
    EXPECT_FLOAT_EQ(2.5f, v[0]);
    t->getValue(s.acc(), 250, v, false);
    EXPECT_FLOAT_EQ(0.f, v[0]);
    f32 values[6] = {0, 0, 0, 10, 0, 0};
    float weights[2] = {0.5f, 0.25f};
    t->getBlendedValue(values, weights, 2, v);
    EXPECT_FLOAT_EQ(2.5f, v[0]);
    float single = 0.1f;
    t->getBlendedValue(values + 3, &single, 1, v);
    EXPECT_FLOAT_EQ(10.f, v[0]);
}

TEST(TrackKinds, ComponentKindsTakeTheOtherComponentsFromTheDefault)
{
    mf::SModelDesc d = OneChannel(3, {mf::KeysS32({0, 100}), mf::KeysF32({4, 8}, 1)});
    SAnim without(d);
    EXPECT_FALSE(without.acc().hasDefaultValue());
    EXPECT_EQ(2u, without.acc().getOffsetScaleType()); // no offset/scale record
    f32 v[3] = {1, 2, 3};
    without.track()->getValue(without.acc(), 50, v, true);
    EXPECT_EQ((std::vector<f32>{1, 6, 3}), std::vector<f32>(v, v + 3)); // others left alone
    d.animations[0].hasDefault = true;
    d.animations[0].defaultValue = {7, 0, 9};
    SAnim with(d);
    EXPECT_TRUE(with.acc().hasDefaultValue());
    with.track()->getValue(with.acc(), 100, v, true);
    EXPECT_EQ((std::vector<f32>{7, 8, 9}), std::vector<f32>(v, v + 3));
}

TEST(TrackKinds, RotationsSlerpBlendAndAdd)
{
    const f32 h = std::sqrt(0.5f);
    mf::SModelDesc d = OneChannel(5, {mf::KeysS32({0, 100}), mf::KeysF32({0, 0, 0, 1, 0, 0, h, h}, 4)});
    SAnim s(d);
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    f32 q[4];
    t->getValue(s.acc(), 50, q, true); // half of 90 degrees about z
    EXPECT_NEAR(std::sin(3.14159265f / 8), q[2], 1e-6f);
    EXPECT_NEAR(std::cos(3.14159265f / 8), q[3], 1e-6f);

    f32 values[8] = {0, 0, h, h, 0, 0, 0, 1};
    float w1 = 0.3f;
    t->getBlendedValue(values, &w1, 1, q); // a single value is returned unchanged
    EXPECT_EQ((std::vector<f32>{0, 0, h, h}), std::vector<f32>(q, q + 4));
    float w0[2] = {0.f, 0.f};
    t->getBlendedValue(values, w0, 2, q);
    EXPECT_EQ((std::vector<f32>{0, 0, 0, 1}), std::vector<f32>(q, q + 4));
    float add[2] = {1.f, 1.f};
    t->getAddedValue(values, add, 2, q);
    EXPECT_NEAR(h, q[2], 1e-6f);
    EXPECT_NEAR(h, q[3], 1e-6f);

    core::quaternion a(0, 0, h, h), r;
    r.slerp(a, a, 0.5f);
    EXPECT_NEAR(h, r.Z, 1e-6f);
    r.slerp(a, core::quaternion(0, 0, -h, -h), 0.5f); // -q: the same rotation
    EXPECT_NEAR(-h, r.Z, 1e-6f);
    EXPECT_NEAR(-h, r.W, 1e-6f);
}

TEST(TrackKinds, LightColourBlendsInFloatAndTruncates)
{
    mf::SModelDesc d = OneChannel(16, {mf::KeysS32({0}), mf::KeysU8({10, 20, 30})});
    d.animations[0].channels[0].valueType = 1;
    SAnim s(d);
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    u8 values[6] = {200, 100, 0, 100, 100, 255};
    float weights[2] = {0.5f, 0.5f};
    u8 out[3];
    t->getBlendedValue(values, weights, 2, out);
    EXPECT_EQ(150, out[0]);
    EXPECT_EQ(100, out[1]);
    EXPECT_EQ(127, out[2]);
    intrusive_ptr<video::CLight> lightRef = video::CLight::allocate(nullptr);
    ASSERT_TRUE(lightRef);
    video::CLight& light = *lightRef;
    t->applyBlendedValue(values, weights, 2, &light, nullptr);
    EXPECT_FLOAT_EQ(150.f / 255.f, light.DiffuseColor.r);
    EXPECT_FLOAT_EQ(1.f, light.DiffuseColor.a);
    static_cast<CAnimationTrackEx*>(t)->retrieveValue(&light, out);
    EXPECT_EQ(150, out[0]);
    t->applyValue(s.acc(), 0, &light, nullptr, false);
    EXPECT_FLOAT_EQ(20.f / 255.f, light.DiffuseColor.g);
}

namespace {

// A material whose renderer has one colour parameter (id 0) and no passes.
intrusive_ptr<video::CMaterial> colourMaterial()
{
    static video::SShaderParameterDef colour;
    colour.Type = video::ESPT_CONSTANT;
    colour.ValueType = video::ESPVT_COLOR;
    colour.ArraySize = 1;
    colour.Offset = 0;
    const video::SShaderParameterDef* defs[] = {&colour};
    video::detail::material_renderer_manager::STechniqueList none;
    intrusive_ptr<video::CMaterialRenderer> renderer =
        video::CMaterialRenderer::allocate(nullptr, 3, "colour", none, 1, defs, 4, 0, nullptr);
    return renderer ? video::CMaterial::allocate(renderer, "faded", 0) : nullptr;
}

} // namespace

// One channel of a byte colour (an alpha fade is the common case): the other channels come
// from the animation's default value, whether a key is read, two keys are interpolated or the
// value is applied to a material. Keys 0 and 200 at 0 and 100 ms; default (10, 20, 30, 40).
TEST(TrackKinds, OneChannelOfAByteColourKeepsTheDefaultInTheOthers)
{
    const u8 defaults[4] = {10, 20, 30, 40};
    intrusive_ptr<video::CMaterial> material = colourMaterial();
    ASSERT_TRUE(material);
    CMaterialApplicatorInfo info(0);
    for (u32 c = 0; c < 4; ++c) {
        mf::SModelDesc d = OneChannel(86, {mf::KeysS32({0, 100}), mf::KeysU8({0, 200})});
        mf::SAnimationDesc& a = d.animations[0];
        a.channels[0].valueType = 1;
        a.channels[0].componentCount = 1;
        a.hasDefault = true;
        a.defaultMask = 1u << c;
        a.defaultBytes.assign(defaults, defaults + 4);
        SAnim s(d);
        IAnimationTrackEx* t = s.track();
        ASSERT_NE(nullptr, t) << "mask " << a.defaultMask;

        struct SForm { const char* what; int time; bool interpolate; u8 own; };
        const SForm forms[] = {{"decoded key", 0, false, 0}, {"interpolated", 50, true, 100}};
        for (const SForm& f : forms) {
            u8 out[4] = {99, 99, 99, 99};
            t->getValue(s.acc(), f.time, out, f.interpolate);
            u8 expected[4] = {10, 20, 30, 40};
            expected[c] = f.own;
            EXPECT_EQ(std::vector<u8>(expected, expected + 4), std::vector<u8>(out, out + 4))
                << f.what << ", channel " << c;
        }

        t->applyValue(s.acc(), 50, material.get(), &info, true);
        video::SColor applied;
        ASSERT_TRUE(material->getParameter(0, 0u, applied));
        u8 expected[4] = {10, 20, 30, 40};
        expected[c] = 100;
        EXPECT_EQ(video::SColor(expected[0], expected[1], expected[2], expected[3]), applied)
            << "applied, channel " << c;
    }
}

TEST(TrackKinds, HandWrittenTracksBlendByTheirOwnRules)
{
    SAnim f(OneChannel(28, {mf::KeysS32({0}), mf::KeysF32({1}, 1)}));
    SAnim v(OneChannel(33, {mf::KeysS32({0}), mf::KeysF32({1, 2, 3}, 3)}));
    SAnim vis(OneChannel(20, {mf::KeysS32({0, 100}), mf::KeysF32({0.999f, 1.f}, 1)}));
    SAnim w(OneChannel(14, {mf::KeysS32({0, 100}), mf::KeysF32({0.f, 1.f}, 1)}));

    f32 two = 2.f, out = 0;
    float half = 0.5f;
    f.track()->getBlendedValue(&two, &half, 1, &out);
    EXPECT_FLOAT_EQ(1.f, out); // a weighted sum, not normalised

    f32 vectors[6] = {1, 0, 0, 0, 1, 0};
    float weights[2] = {1.f, 3.f};
    f32 r[3] = {9, 9, 9};
    v.track()->getBlendedValue(vectors, weights, 2, r);
    EXPECT_FLOAT_EQ(0.25f, r[0]);
    EXPECT_FLOAT_EQ(0.75f, r[1]);
    float quarter = 0.25f;
    v.track()->getBlendedValue(vectors, &quarter, 1, r);
    EXPECT_FLOAT_EQ(1.f, r[0]);

    u32 visible = 7;
    vis.track()->getValue(vis.acc(), 0, &visible, true);
    EXPECT_EQ(0u, visible); // 0.999 is hidden
    vis.track()->getValue(vis.acc(), 100, &visible, true);
    EXPECT_EQ(1u, visible);
    u32 states[2] = {1, 0};
    float stillVisible[2] = {1.f, 0.f}, hidden[2] = {1.f, 0.1f};
    vis.track()->getBlendedValue(states, stillVisible, 2, &visible);
    EXPECT_EQ(1u, visible);
    vis.track()->getBlendedValue(states, hidden, 2, &visible);
    EXPECT_EQ(0u, visible);

    f32 weight = -1;
    w.track()->applyValue(w.acc(), 50, &weight, nullptr, true);
    EXPECT_FLOAT_EQ(0.5f, weight);
}

TEST(TrackKinds, TextureTransformsBlendToUnitScaleWithoutTouchingTheirInputs)
{
    mf::SModelDesc d;
    mf::SAnimationDesc a;
    for (uint32_t type : {87u, 91u}) {
        mf::SChannelDesc c;
        c.target = "mat";
        c.type = type;
        c.timeType = 4;
        c.inputIndex = 0;
        c.outputIndex = type == 87 ? 1 : 2;
        a.channels.push_back(c);
    }
    a.hasDefault = true;
    a.defaultValue = {0.1f, 0.2f, 30.f, 2.f, 3.f};
    d.animations.push_back(a);
    mf::SSegmentDesc s;
    s.vectors = {mf::KeysS32({0, 100}), mf::KeysF32({0, 1}, 1), mf::KeysF32({5, 7}, 1)};
    d.segments.push_back(s);
    SAnim t(d);
    IAnimationTrackEx* track = t.track();
    ASSERT_NE(nullptr, track);
    f32 v[5];
    int hint = 0;
    track->getValue(t.acc(), 50, v, hint, true);
    EXPECT_EQ((std::vector<f32>{0.5f, 0.2f, 30.f, 2.f, 6.f}), std::vector<f32>(v, v + 5));

    f32 values[10] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    const std::vector<f32> before(values, values + 10);
    float weights[2] = {0.5f, 0.5f};
    track->getBlendedValue(values, weights, 2, v);
    EXPECT_FLOAT_EQ(1.f, v[3]);
    EXPECT_FLOAT_EQ(1.f, v[4]);
    EXPECT_EQ(before, std::vector<f32>(values, values + 10));
    track->getAddedValue(values, weights, 2, v); // layered on the identity
    EXPECT_FLOAT_EQ(2.f, v[3]);
}

// Key data shorter than the kind reads evaluates nothing.
TEST(TrackKinds, KeysThatDoNotFitTheKindAreNotRead)
{
    SAnim s(OneChannel(1, {mf::KeysS32({0, 100, 200}), mf::KeysF32({1, 2, 3, 4, 5, 6}, 3)}));
    f32 v[3] = {9, 9, 9};
    s.track()->getValue(s.acc(), 150, v, true);
    EXPECT_EQ((std::vector<f32>{9, 9, 9}), std::vector<f32>(v, v + 3));
}

} // namespace

// Animation streaming over a written character: three streamed segments read on demand with
// counted reads, read ahead, freed when nobody holds them; joint values at three times.
namespace {

class Streaming : public ov::test::CModelFolderTest
{
protected:
    Streaming() : CModelFolderTest("st") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        bytes = mf::WriteModelFile(mf::WalkingSkeleton());
        ASSERT_TRUE(mf::WriteBytes("walk.bdae", bytes));
    }

    bool segmentHeld(const CColladaDatabase& db, int i) const
    {
        return !db.getResFile()->Segments[size_t(i)].buffer.empty();
    }

    ov::test::Image bytes;
};

// Joint values from the block's key data through the tracks chosen at load.
struct SJoints
{
    f32 hip[3] = {0, 0, 0};
    f32 knee[4] = {0, 0, 0, 1};
    f32 foot[4] = {0, 0, 0, 1};
};

SJoints Evaluate(const CColladaDatabase& db, const CAnimationBlock& block, s32 time)
{
    SJoints j;
    f32* out[3] = {j.hip, j.knee, j.foot};
    for (int a = 0; a < 3; ++a) {
        IAnimationTrackEx* track = db.getResFile()->Tracks[size_t(a)];
        EXPECT_NE(nullptr, track);
        SAnimationAccessor acc(&db.getFile(), db.getAnimation(a), block.getData());
        if (track)
            track->getValue(acc, time, out[a], true);
    }
    return j;
}

void ExpectRotationAboutAxis(const f32* q, int axis, double degrees, const char* what)
{
    const double half = degrees * 3.14159265358979 / 360.0;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(c == axis ? std::sin(half) : 0.0, q[c], 1e-5) << what << " component " << c;
    EXPECT_NEAR(std::cos(half), q[3], 1e-5) << what;
}

TEST_F(Streaming, SegmentsAreReadOnDemandReadAheadAndFreed)
{
    CColladaDatabase db("walk.bdae");
    ASSERT_TRUE(db.isValid());
    EXPECT_EQ(0u, streaming->getReadCount()); // loading leaves the streamed tail on disk
    const SAnimationClip* walk = db.getAnimationClip("walk");
    ASSERT_NE(nullptr, walk);

    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, walk, 250}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(2u, streaming->getReadCount()); // segment 0 and, read ahead, segment 1
    EXPECT_EQ(2u, streaming->getBlockCount());
    ASSERT_NE(nullptr, current->getData());

    // Frames 0, 15, 30 lie at 0, 499 and 999 ms; 250 ms is ratio 250/499 between the first
    // two. The hip moves 0.01 a frame (16-bit keys, scale 0.001, y offset 2); the knee turns a
    // degree a frame about x, the foot half a degree back about z.
    const SJoints early = Evaluate(db, *current, 250);
    const float r = 250.f / 499.f;
    EXPECT_NEAR(r * 0.15f, early.hip[0], 1e-5f);
    EXPECT_NEAR(2.f, early.hip[1], 1e-6f);
    // Close rotations blend linearly and normalise: the hand value of that blend.
    const double k = 15.0 * 3.14159265358979 / 360.0;
    const double nx = r * std::sin(k), nw = (1 - r) + r * std::cos(k);
    const double len = std::sqrt(nx * nx + nw * nw);
    EXPECT_NEAR(nx / len, early.knee[0], 1e-5);
    EXPECT_NEAR(nw / len, early.knee[3], 1e-5);

    const SJoints onKey = Evaluate(db, *current, 999); // frame 30, the segment's last key
    EXPECT_NEAR(0.30f, onKey.hip[0], 1e-5f);
    ExpectRotationAboutAxis(onKey.knee, 0, 30.0, "knee at 999");
    ExpectRotationAboutAxis(onKey.foot, 2, -15.0, "foot at 999");

    // Into segment 1: found through the chain (no read), segment 2 read ahead, segment 0
    // freed with the block nobody holds any more.
    streaming->getAnimationBlock({db, walk, 1500}, current);
    EXPECT_EQ(1000, current->getSegment()->startTime);
    EXPECT_EQ(3u, streaming->getReadCount());
    EXPECT_FALSE(segmentHeld(db, 0));
    EXPECT_TRUE(segmentHeld(db, 2));
    const SJoints middle = Evaluate(db, *current, 1500); // frame 45
    EXPECT_NEAR(0.45f, middle.hip[0], 1e-5f);
    ExpectRotationAboutAxis(middle.knee, 0, 45.0, "knee at 1500");
    ExpectRotationAboutAxis(middle.foot, 2, -22.5, "foot at 1500");

    // The last segment reads ahead the clip's start (the clip loops).
    streaming->getAnimationBlock({db, walk, 3000}, current); // the last segment holds its end
    EXPECT_EQ(2000, current->getSegment()->startTime);
    EXPECT_EQ(4u, streaming->getReadCount());
    EXPECT_TRUE(segmentHeld(db, 0));
    EXPECT_FALSE(segmentHeld(db, 1));
    const SJoints late = Evaluate(db, *current, 3000); // frame 90, the clip's last key
    EXPECT_NEAR(0.90f, late.hip[0], 1e-5f);
    ExpectRotationAboutAxis(late.knee, 0, 90.0, "knee at 3000");
    ExpectRotationAboutAxis(late.foot, 2, -45.0, "foot at 3000");

    current.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
    for (int s = 0; s < 3; ++s)
        EXPECT_FALSE(segmentHeld(db, s)) << s;
}

TEST_F(Streaming, AClipInOneSegmentIsItsOwnSuccessor)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    d.clips = {{"short", 1000, 2000}};
    ASSERT_TRUE(mf::WriteBytes("short.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("short.bdae");
    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, db.getAnimationClip(0), 1200}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current.get(), current->getNext());
    EXPECT_EQ(1u, streaming->getReadCount());
    streaming->getAnimationBlock({db, db.getAnimationClip(0), 1900}, current);
    EXPECT_EQ(1u, streaming->getBlockCount());
    current.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}

// A segment whose streamed range leaves the file's tail gives a block without key data.
TEST_F(Streaming, SegmentsOutsideTheStreamedTailHaveNoData)
{
    ov::test::Image bad = bytes;
    ov::test::Image relocated = bytes; // relocated in place: only used to find the record
    res::File view;
    ASSERT_EQ(0, view.Init(relocated.data(), u32(relocated.size())));
    const SCollada* root = view.getRoot<SCollada>();
    const SAnimationSegment* first = view.at(*view.get(root->segments), 0);
    const u32 at = view.offsetOf(first); // in place: the file offset of the record
    ov::test::Put32(bad, at + 16, 0x7fff0000); // dataSize
    ASSERT_TRUE(mf::WriteBytes("bad.bdae", bad));
    test::CCapturingLogger log;
    CColladaDatabase db("bad.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, db.getAnimationClip("walk"), 100}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(nullptr, current->getData());
    SJoints untouched = Evaluate(db, *current, 100);
    EXPECT_EQ(0.f, untouched.hip[0]);
}

TEST_F(Streaming, TheCacheKeepsSegmentsWithinItsBudget)
{
    CColladaDatabase db("walk.bdae");
    const SAnimationClip* walk = db.getAnimationClip("walk");
    {
        // A budget for one segment of 160 bytes: the read-ahead passes it while both are in
        // use, which is reported and kept.
        streaming->setMaxCacheSize(200);
        test::CCapturingLogger log;
        intrusive_ptr<CAnimationBlock> current;
        streaming->getAnimationBlock({db, walk, 0}, current);
        EXPECT_EQ(320, streaming->getMemoryUsage());
        EXPECT_EQ(2u, streaming->getCacheEntryCount());
        EXPECT_EQ("AnimationStreamingManager : Memory usage exceed maximum cache size",
                  log.only());
    }
    // Both segments stay cached after their blocks went; new blocks read nothing.
    EXPECT_TRUE(segmentHeld(db, 0));
    EXPECT_TRUE(segmentHeld(db, 1));
    const u32 reads = streaming->getReadCount();
    intrusive_ptr<CAnimationBlock> again;
    streaming->getAnimationBlock({db, walk, 0}, again);
    EXPECT_EQ(reads, streaming->getReadCount());
    again.reset();
    streaming->release(db);
    EXPECT_EQ(0, streaming->getMemoryUsage());
    EXPECT_FALSE(segmentHeld(db, 0));
}

TEST_F(Streaming, TheLastDatabaseOfAFileTakesItsCachedSegmentsAlong)
{
    // With a cache budget, segments stay cached after their blocks go, and each cache entry
    // holds the file. Automatic unloading still unloads the file when the last database of it
    // goes, and the cache gives its segments up with it.
    CScopedFlag unloads(cache->m_autoUnload, true);
    streaming->setMaxCacheSize(1000);
    {
        CColladaDatabase db("walk.bdae");
        ASSERT_TRUE(db.isValid());
        intrusive_ptr<CAnimationBlock> current;
        streaming->getAnimationBlock({db, db.getAnimationClip("walk"), 0}, current);
        ASSERT_TRUE(current);
        current.reset();
        EXPECT_EQ(2u, streaming->getCacheEntryCount());
        EXPECT_EQ(1u, cache->getFileCount());
    }
    EXPECT_EQ(0u, streaming->getCacheEntryCount());
    EXPECT_EQ(0, streaming->getMemoryUsage());
    EXPECT_EQ(0u, cache->getFileCount());
}

} // namespace

// A clip that runs past the segment table: the last segment's block is its own successor, and
// a search that reaches it through another block's chain ends there instead of circling.
TEST_F(Streaming, AChainEndsAtABlockThatIsItsOwnSuccessor)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    d.clips = {{"long", 0, 10000}};
    ASSERT_TRUE(mf::WriteBytes("long.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("long.bdae");
    const SAnimationClip* clip = db.getAnimationClip(0);
    ASSERT_NE(nullptr, clip);
    intrusive_ptr<CAnimationBlock> first, second;
    streaming->getAnimationBlock({db, clip, 1500}, first); // segment 1, segment 2 read ahead
    ASSERT_TRUE(first);
    ASSERT_NE(nullptr, first->getNext());
    streaming->getAnimationBlock({db, clip, 2500}, second); // the read-ahead block
    ASSERT_EQ(first->getNext(), second.get());
    EXPECT_EQ(second.get(), second->getNext());
    streaming->getAnimationBlock({db, clip, 5000}, first); // past the table
    ASSERT_TRUE(first);
    EXPECT_EQ(2000, first->getSegment()->startTime);
    first.reset();
    second.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}

// A damaged segment table with a gap (segment 2 starts at 2500, not 2000): a time in the gap
// turns the chain walk round, which ends it; the manager's search then gives the last segment.
TEST_F(Streaming, AChainWalkThatTurnsRoundEnds)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    ASSERT_EQ(3u, d.segments.size());
    d.segments[2].start = 2500;
    ASSERT_TRUE(mf::WriteBytes("gap.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("gap.bdae");
    const SAnimationClip* walk = db.getAnimationClip("walk");
    ASSERT_NE(nullptr, walk);
    intrusive_ptr<CAnimationBlock> first, second;
    streaming->getAnimationBlock({db, walk, 500}, first); // segment 0, segment 1 read ahead
    streaming->getAnimationBlock({db, walk, 1500}, second); // segment 1, which reads ahead
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->getNext(), second.get());
    ASSERT_NE(nullptr, second->getNext());
    EXPECT_EQ(2500, second->getNext()->getSegment()->startTime);
    streaming->getAnimationBlock({db, walk, 2200}, first); // in the gap
    ASSERT_TRUE(first);
    EXPECT_EQ(2500, first->getSegment()->startTime);
    first.reset();
    second.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}

// Key search of the animation accessor: binary and hinted forms, ratios, caches and key times
// for the three time encodings.
namespace {

// One animation of `channels` channels over the given key times, loaded in reader mode.
struct SKeys
{
    ov::test::Image bytes;
    res::File file;
    CAnimationData data;
    const SAnimation* anim = nullptr;

    SKeys(uint32_t timeType, const mf::SKeyVector& times, std::vector<uint32_t> interpolation,
          const mf::SKeyVector* otherTimes = nullptr)
    {
        mf::SModelDesc d;
        mf::SAnimationDesc a;
        for (size_t i = 0; i < interpolation.size(); ++i) {
            mf::SChannelDesc c;
            c.target = "n";
            c.timeType = timeType;
            c.interpolation = interpolation[i];
            c.inputIndex = (i == 1 && otherTimes) ? 2 : 0;
            a.channels.push_back(c);
        }
        d.animations.push_back(a);
        mf::SSegmentDesc s;
        s.vectors.push_back(times);
        s.vectors.push_back(mf::KeysF32(std::vector<float>(3 * times.count, 0.f), 3));
        if (otherTimes)
            s.vectors.push_back(*otherTimes);
        d.segments.push_back(s);
        bytes = mf::WriteModelFile(d);
        ov::test::CVectorReader reader(bytes);
        EXPECT_EQ(0, file.Init(&reader));
        const SCollada* root = file.getRoot<SCollada>();
        anim = file.at(root->animations, 0);
        u64 left = 0;
        const SAnimationSegment* seg = file.at(*file.get(root->segments), 0);
        const u8* record = file.region(seg->data, left);
        EXPECT_TRUE(data.parse(record, left));
    }
};

struct SSearchCase
{
    const char* what;
    int time;
    int hint; // -1: binary form
    bool result;
    int key;
    float ratio; // -1: not written
};

void RunSearchCases(const SKeys& k, const std::vector<SSearchCase>& cases)
{
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    for (const SSearchCase& c : cases) {
        s32 key = -7;
        f32 ratio = -1.f;
        const bool r = c.hint < 0 ? acc.findKeyFrameNo(0, c.time, key, ratio)
                                  : acc.findKeyFrameNo(0, c.time, key, ratio, c.hint);
        EXPECT_EQ(c.result, r) << c.what;
        EXPECT_EQ(c.key, key) << c.what;
        EXPECT_NEAR(c.ratio, ratio, 1e-6f) << c.what;
    }
}

TEST(KeySearch, FrameKeysUseThirtyFramesPerSecond)
{
    SKeys k(1, mf::KeysU8({0, 30, 60}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    EXPECT_EQ(0, acc.getStart(0));
    EXPECT_EQ(999, acc.getKeyTime(0, 1));
    EXPECT_EQ(1999, acc.getEnd(0));
    EXPECT_EQ(1999, acc.getLength(0));
    EXPECT_EQ(0, acc.getKeyTime(0, 3)); // past the vector
    RunSearchCases(k, {
                          {"between frames 30 and 60", 1000, -1, true, 1, 0.001f},
                          {"before the first key", -50, -1, true, 0, 0.f},
                          {"on frame 0", 0, -1, false, 0, -1.f},
                          {"after the last key", 5000, -1, false, 2, -1.f},
                          {"hint past the end is clamped", 1000, 9, true, 1, 0.001f},
                          {"hint from after a loop", 500, 2, true, 0, 500.f / 999.f},
                          {"hint one key back", 1000, 2, true, 1, 0.001f},
                      });
}

TEST(KeySearch, MillisecondKeysAndHintsAgreeWithTheBinaryForm)
{
    SKeys k(4, mf::KeysS32({0, 100, 200, 300, 400, 500, 600}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    // Off the key times (on them the hinted form answers key c with ratio 1, see below).
    for (int t = -20; t <= 640; t += 7) {
        if (t % 100 == 0)
            continue;
        s32 plain = -1;
        f32 plainRatio = -1;
        const bool r = acc.findKeyFrameNo(0, t, plain, plainRatio);
        for (int hint = -2; hint <= 8; ++hint) {
            s32 key = -1;
            f32 ratio = -1;
            EXPECT_EQ(r, acc.findKeyFrameNo(0, t, key, ratio, hint)) << t << " " << hint;
            EXPECT_EQ(plain, key) << t << " " << hint;
            if (r) {
                EXPECT_FLOAT_EQ(plainRatio, ratio) << t << " " << hint;
            }
        }
    }
    RunSearchCases(k, {{"on the next key's time", 200, 1, true, 1, 1.f},
                       {"on a key", 300, -1, false, 3, -1.f},
                       {"a quarter", 125, -1, true, 1, 0.25f}});
}

// Millisecond keys may lie anywhere in 32 bits: a length past the range saturates instead of
// wrapping to a negative value.
TEST(KeySearch, LengthsOfFarApartKeysSaturate)
{
    struct SLengthCase
    {
        int32_t first, last, length;
    };
    const SLengthCase cases[] = {{0, 600, 600},
                                 {-2000000000, 2000000000, 2147483647},
                                 {2000000000, -2000000000, -2147483647 - 1}};
    for (const SLengthCase& c : cases) {
        SKeys k(4, mf::KeysS32({c.first, c.last}), {1});
        SAnimationAccessor acc(&k.file, k.anim, &k.data);
        EXPECT_EQ(c.length, acc.getLength(0)) << c.first << " " << c.last;
    }
}

TEST(KeySearch, SingleKeysHoldingChannelsAndUnknownEncodings)
{
    {
        SKeys one(3, mf::KeysU16({10}), {1});
        RunSearchCases(one, {{"single key", 5000, -1, false, 0, -1.f},
                             {"single key hinted", 0, 4, false, 0, -1.f}});
    }
    {
        SKeys hold(4, mf::KeysS32({0, 100}), {0});
        RunSearchCases(hold, {{"holding channel", 50, -1, false, 0, -1.f}});
    }
    {
        SKeys unknown(2, mf::KeysS32({0, 100}), {1});
        SAnimationAccessor acc(&unknown.file, unknown.anim, &unknown.data);
        s32 key = 5;
        EXPECT_FALSE(acc.findKeyFrameNo(0, 50, key));
        EXPECT_EQ(5, key); // unchanged
        EXPECT_EQ(0, acc.getKeyTime(0, 1));
        EXPECT_FALSE(acc.checkKeys(0, 3, 4));
    }
}

TEST(KeySearch, AnEnabledCacheServesEveryChannelWithTheFirstChannelsKey)
{
    const mf::SKeyVector other = mf::KeysS32({0, 10, 20, 30});
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1, 1}, &other);
    SAnimationAccessorCache cache;
    cache.enabled = 1;
    SAnimationAccessor acc(&k.file, k.anim, &k.data, &cache);
    s32 key = -1;
    f32 ratio = -1;
    EXPECT_TRUE(acc.findKeyFrameNo(0, 150, key, ratio));
    EXPECT_EQ(1, key);
    EXPECT_FLOAT_EQ(0.5f, ratio);
    key = -1;
    EXPECT_TRUE(acc.findKeyFrameNo(1, 150, key, ratio)); // other times, same time: cached
    EXPECT_EQ(1, key);
    cache.enabled = 0;
    EXPECT_FALSE(acc.findKeyFrameNo(1, 150, key, ratio));
    EXPECT_EQ(3, key);
}

// A cached key past the end of a shorter channel is not handed out: the caller's key stays
// as it was (evaluating it would read past the channel's values).
TEST(KeySearch, ACachedKeyPastAShorterChannelIsNotHandedOut)
{
    const mf::SKeyVector other = mf::KeysS32({0, 10, 20, 30});
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1, 1}, &other);
    for (const bool withRatio : {false, true}) {
        SAnimationAccessorCache cache;
        cache.enabled = 1;
        SAnimationAccessor acc(&k.file, k.anim, &k.data, &cache);
        s32 key = -1;
        f32 ratio = -1;
        EXPECT_FALSE(acc.findKeyFrameNo(1, 35, key, ratio)); // the 4-key channel fills the cache
        EXPECT_EQ(3, key);
        key = -1;
        EXPECT_FALSE(withRatio ? acc.findKeyFrameNo(0, 35, key, ratio)
                               : acc.findKeyFrameNo(0, 35, key))
            << withRatio;
        EXPECT_EQ(-1, key) << withRatio;
    }
}

// Key data whose vector indices, counts or offsets do not fit is never evaluated.
TEST(KeySearch, KeyDataThatDoesNotFitIsRefused)
{
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    EXPECT_TRUE(acc.checkKeys(0, 3, 4));
    EXPECT_FALSE(acc.checkKeys(0, 4, 4)); // value vector too short for 4 components a key
    EXPECT_FALSE(acc.checkKeys(1, 3, 4)); // no channel 1

    uint8_t record[4 + 8 + 8] = {};
    const uint32_t count = 1, elements = 3;
    std::memcpy(record, &count, 4);
    std::memcpy(record + 4, &elements, 4);
    const int32_t outside = 100;
    std::memcpy(record + 8, &outside, 4);
    CAnimationData data;
    EXPECT_FALSE(data.parse(record, sizeof(record)));
    const int32_t before = -20;
    std::memcpy(record + 8, &before, 4);
    EXPECT_FALSE(data.parse(record, sizeof(record)));
    const int32_t inside = 4;
    std::memcpy(record + 8, &inside, 4);
    EXPECT_TRUE(data.parse(record, sizeof(record)));
    EXPECT_TRUE(data.hasElements(0, 2, 4));
    EXPECT_FALSE(data.hasElements(0, 3, 4));
    EXPECT_FALSE(data.hasElements(1, 1, 1));
    const uint32_t many = 0x40000000;
    std::memcpy(record, &many, 4);
    EXPECT_FALSE(data.parse(record, sizeof(record)));
}

} // namespace

// Timeline controller steps and animation events over written model files.
namespace {

// A cached-file entry over written bytes, without the cache (no load steps needed here).
struct SWrittenFile
{
    ov::test::Image bytes;
    CResFile* entry = nullptr;
    explicit SWrittenFile(const mf::SModelDesc& d) : bytes(mf::WriteModelFile(d))
    {
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(bytes.data(), long(bytes.size()), "written.bdae", false);
        entry = new CResFile("written.bdae", file, false, nullptr);
        file->drop();
    }
    ~SWrittenFile() { entry->drop(); }
    CColladaDatabase db() const { return CColladaDatabase(entry, nullptr); }
};

struct SCallbacks
{
    int count = 0;
    static void onEnd(scene::ITimelineController*, void* data) { ++static_cast<SCallbacks*>(data)->count; }
};

// Each row: absolute times of successive updates and the local times expected after each.
struct STimelineCase
{
    const char* what;
    int start, end;
    bool loop;
    float scale;
    std::vector<int> updates;
    std::vector<int> times;
    int callbacks;
};

TEST(Timeline, StepsWrapsAndClampsInSinglePrecision)
{
    const STimelineCase cases[] = {
        {"worked example", 0, 1000, true, 1.f, {5000, 5500, 6250}, {0, 500, 250}, 1},
        {"clamped", 0, 1000, false, 1.f, {5000, 5500, 6250, 7000}, {0, 500, 1000, 1000}, 1},
        {"float steps lose a unit", 0, 1000, true, 1.f, {5000, 5600}, {0, 599}, 0},
        {"same time twice", 0, 1000, true, 1.f, {100, 400, 400}, {0, 300, 300}, 0},
        {"double speed", 0, 1000, true, 2.f, {0, 100}, {0, 200}, 0},
        {"backwards wraps to the end", 0, 1000, true, -1.f, {0, 250}, {0, 750}, 1},
        {"backwards clamps at the start", 0, 1000, false, -1.f, {0, 250, 500}, {0, 0, 0}, 1},
        {"on the end is inside", 0, 1000, true, 1.f, {0, 1000}, {0, 1000}, 0},
        {"two and a half lengths wrap once", 0, 1000, true, 1.f, {0, 2500}, {0, 500}, 1},
        {"empty range loops on its start", 200, 200, true, 1.f, {0, 50}, {200, 200}, 1},
    };
    for (const STimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTimelineController t;
        SCallbacks calls;
        t.m_endCallback = &SCallbacks::onEnd;
        t.m_endCallbackData = &calls;
        t.setLoop(c.loop);
        t.setScale(c.scale);
        t.setRange(c.start, c.end, true);
        for (size_t i = 0; i < c.updates.size(); ++i) {
            t.update(c.updates[i]);
            EXPECT_EQ(c.times[i], t.m_time) << "update " << i;
        }
        EXPECT_EQ(c.callbacks, calls.count);
    }
}

TEST(Timeline, JumpsAndClipsRestartTheStep)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.clips = {{"Idle", 0, 1000}, {"walk", 1000, 3000}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CTimelineController t;
    t.setClipLibrary(db.getAnimationClipLibrary(), &db.getFile());
    EXPECT_EQ(2, t.getClipCount());
    EXPECT_EQ(0, t.getRangeStart());
    EXPECT_EQ(1000, t.getRangeEnd());
    EXPECT_EQ(1, t.getClipIndex("WALK"));
    EXPECT_EQ(-1, t.getClipIndex("run"));
    EXPECT_EQ(-1, t.setClip("run"));
    EXPECT_EQ(0, t.getCurrentClipIndex());
    EXPECT_EQ(1, t.setClip("Walk"));
    EXPECT_EQ(1000, t.m_time);
    t.update(90000); // the first update after a clip change only records the time
    EXPECT_EQ(1000, t.m_time);
    t.update(90500);
    EXPECT_EQ(1500, t.m_time);
    t.setRange(0, 50, true); // a clip library keeps the clip's range; jump still happens
    EXPECT_EQ(3000, t.getRangeEnd());
    EXPECT_EQ(1000, t.m_time);
    t.jumpTo(2500);
    t.update(1);
    EXPECT_EQ(2500, t.m_time);

    CTimelineController empty;
    empty.setClipLibrary(nullptr, nullptr);
    EXPECT_EQ(0, empty.getRangeStart());
    EXPECT_EQ(1, empty.getRangeEnd());
    EXPECT_EQ(0, empty.getClipStart(5)); // outside the library: nothing read
}

struct SFired
{
    std::vector<std::pair<std::string, int>> events;
    static void onEvent(const STriggeredEvent& e, void* user)
    {
        static_cast<SFired*>(user)->events.push_back({e.eventName, e.delay});
    }
};

typedef std::vector<std::pair<std::string, int>> Fired;

TEST(AnimationEvents, PlayedIntervalsFireEachKeyOnce)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 4;
    d.events = {{0, {"start"}}, {500, {"step", "dust"}}, {1000, {"end"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    struct SStep
    {
        int prev, cur;
        Fired expected;
    };
    const SStep steps[] = {
        {400, 600, {{"step", 100}, {"dust", 100}}},
        {600, 1000, {{"end", 0}}},
        {1000, 1000, {}},
        {900, 100, {{"start", 100}}}, // wrapped; key 1000 was the last dispatched
        {100, 500, {{"step", 0}, {"dust", 0}}},
        {500, 700, {}}, // the key at prev was dispatched already
    };
    for (const SStep& s : steps) {
        fired.events.clear();
        m.onUpdate(s.prev, s.cur, 0, 1000);
        EXPECT_EQ(s.expected, fired.events) << s.prev << " -> " << s.cur;
    }
    // Without the last key being 1000, the wrap reports it with the unwrapped time.
    m.m_lastKey = -1;
    fired.events.clear();
    m.onUpdate(900, 100, 0, 1000);
    EXPECT_EQ((Fired{{"end", 100}, {"start", 100}}), fired.events);
    EXPECT_EQ(1000, m.getEventTimeFromEventName("end"));
    EXPECT_EQ(500, m.getEventTimeFromEventName("dust"));
    EXPECT_EQ(-1, m.getEventTimeFromEventName("none"));
    fired.events.clear();
    m.onUpdate(0, 600);
    EXPECT_EQ((Fired{{"step", 100}, {"dust", 100}}), fired.events);
}

TEST(AnimationEvents, FrameKeysAreReachedInSinglePrecision)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 1;
    d.events = {{3, {"three"}}, {4, {"four"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    m.onUpdate(50, 100, 0, 1000);
    EXPECT_EQ((Fired{{"three", 0}}), fired.events);
    fired.events.clear();
    m.onUpdate(100, 133, 0, 1000);
    EXPECT_TRUE(fired.events.empty());
    m.onUpdate(133, 134, 0, 1000);
    EXPECT_EQ((Fired{{"four", 0}}), fired.events);
    EXPECT_EQ(133, m.getEventTimeFromEventName("four"));
}

// A record whose key array runs past the file, or whose lists do not match the keys, fires
// nothing and reads nothing.
TEST(AnimationEvents, RecordsThatDoNotFitFireNothing)
{
    for (uint32_t encoding : {7u, 4u}) {
        mf::SModelDesc d = ov::test::SmallModel();
        d.eventEncoding = encoding;
        d.events = {{0, {"a"}}};
        SWrittenFile w(d);
        CColladaDatabase db = w.db();
        SAnimationEvents broken = *db.getFile().get(db.getRoot()->events);
        broken.keyCount = 0x10000000;
        broken.listCount = 0x10000000;
        CEventsManager m(db, &broken);
        SFired fired;
        m.m_callback = &SFired::onEvent;
        m.m_userData = &fired;
        m.onUpdate(0, 1000, 0, 1000);
        EXPECT_TRUE(fired.events.empty());
        EXPECT_EQ(encoding == 4 ? -1 : 0, m.getEventTimeFromEventName("a"));
    }
}

// Key times come from the model file in any order and of any value: a key far in the past is
// reported as long ago as an int can say, not as an overflowed time.
TEST(AnimationEvents, AKeyFromTheFarPastFiresWithTheLongestDelay)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 4;
    d.events = {{0, {"start"}}, {500, {"step"}}, {0x80000000u, {"early"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    m.onUpdate(400, 600, 0, 1000);
    EXPECT_EQ((Fired{{"step", 100}, {"early", std::numeric_limits<int>::max()}}), fired.events);
}

} // namespace

// The animation-set template's walk over a file's node records ends on a file whose nodes
// list each other (each node's children are the scene's own node array): without a bound the
// walk doubles at every level.
namespace {

class TemplateWalk : public ov::test::CModelFolderTest
{
protected:
    TemplateWalk() : CModelFolderTest("template_walk") {}
};

// A root record whose one visual scene holds two nodes, each listing both as its children.
std::vector<uint8_t> NodesListingEachOther()
{
    mf::ResImageWriter w;
    mf::SRef root = w.data(188);
    w.setRoot(root);
    w.putSlot(root, w.string("0,0,0,777"));
    mf::SRef scene = w.data(16);
    w.putU32(root + 148, 1);
    w.putSlot(root + 152, scene);
    w.putSlot(scene, w.string("scene"));
    mf::SRef nodes = w.data(2 * 80);
    w.putU32(scene + 8, 2);
    w.putSlot(scene + 12, nodes);
    for (uint32_t i = 0; i < 2; ++i) {
        mf::SRef node = nodes + 80 * i;
        w.putSlot(node, w.string(i ? "b" : "a"));
        w.putF32(node + 36, 1);                      // rotation w
        for (uint32_t k = 0; k < 3; ++k)
            w.putF32(node + 40 + 4 * k, 1);          // scale
        w.putU32(node + 56, 2);                      // children: the scene's own two nodes
        w.putSlot(node + 60, nodes);
    }
    return w.finish();
}

TEST_F(TemplateWalk, NodesThatListEachOtherStopAfter65536Visits)
{
    ASSERT_TRUE(mf::WriteBytes("cycle.bdae", NodesListingEachOther()));
    CColladaDatabase db("cycle.bdae");
    ASSERT_TRUE(db.isValid());
    CAnimationSetTransformationTemplate walked(&db);
    // Position, rotation and scale targets for each of the 65,536 visits, then no more.
    EXPECT_EQ(3u * 65536u, walked.getTargetCount());
}

} // namespace
