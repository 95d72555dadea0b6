// The written walking character end to end: its streamed walk clip played by the scene-node
// animator on a joint tree, the joints' transformations at three times against hand values,
// its skin read with every part checked, and its vertices skinned on the CPU against hand
// values. Also the skin checks on damaged skin bodies.
#include "engine/collada/CColladaSkinData.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CTimelineController.h"
#include "engine/collada/ColladaSkinning.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::collada;
using namespace ov::test;
namespace mf = ov::modelfile;

namespace {

class Character : public ov::test::CModelFolderTest
{
protected:
    Character() : CModelFolderTest("character") {}
};

} // namespace

TEST_F(Character, WalkMovesTheJointsAndTheSkinnedLegAsComputedByHand)
{
    ASSERT_TRUE(mf::WriteBytes("walk.bdae", mf::WriteModelFile(mf::WalkingCharacter())));
    CColladaDatabase db("walk.bdae");
    ASSERT_TRUE(db.isValid());
    const std::vector<float> bind = mf::CharacterBindPositions();
    const u32 vertexCount = u32(bind.size() / 3);

    const SController* controller = db.getController("legSkin");
    ASSERT_NE(nullptr, controller);
    CSkinData skin;
    ASSERT_TRUE(skin.init(db.getFile(), *controller, vertexCount));
    EXPECT_STREQ("leg", skin.getSourceId());
    ASSERT_EQ(3u, skin.getJointCount());
    EXPECT_STREQ("knee", skin.getJointName(1));
    EXPECT_EQ(4u, skin.getInfluenceCount());
    EXPECT_FLOAT_EQ(-1.f, skin.getInverseBindMatrix(1)[13]);
    ASSERT_NE(nullptr, skin.getJointBoxes());

    // The joint tree as the scene builds it from the node records.
    CJoint* root = new CJoint("root", 0);
    CJoint* joints[3] = {new CJoint("hip", 2), new CJoint("knee", -1), new CJoint("foot", -1)};
    root->addChild(joints[0]);
    joints[0]->addChild(joints[1]);
    joints[1]->addChild(joints[2]);
    for (CJoint* j : joints)
        j->drop();
    CSceneNodeAnimator* animator = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
    for (int i = 0; const SAnimation* a = db.getAnimation(i); ++i)
        animator->addAnimationTrack(a);
    root->addAnimator(animator);
    animator->animateNode(root, 0);

    // Scene times that land on keys of the three streamed segments: frames 15, 30 and 75 lie
    // at 499, 999 and 2500 ms (frame x 33.333332, truncated in single precision).
    static const s32 steps[][2] = {{499, 15}, {999, 30}, {2500, 75}};
    for (const auto& step : steps) {
        animator->animateNode(root, u32(step[0]));
        ASSERT_EQ(step[0], animator->getTimelineCtrl()->m_time);
        root->updateAbsolutePosition(true);
        const double f = step[1];

        // Joint transformations: each joint's origin and where it carries a unit step in y.
        for (int j = 0; j < 3; ++j) {
            const core::matrix4& m = joints[j]->getAbsoluteTransformation();
            const SVec o = JointMap(j, f, {0.0, j == 0 ? 2.0 : j == 1 ? 1.0 : 0.0, 0.0});
            EXPECT_NEAR(o.x, m[12], 1e-5) << "joint " << j << " frame " << f;
            EXPECT_NEAR(o.y, m[13], 1e-5) << "joint " << j << " frame " << f;
            EXPECT_NEAR(o.z, m[14], 1e-5) << "joint " << j << " frame " << f;
        }

        const core::matrix4* pointers[3];
        for (int j = 0; j < 3; ++j)
            pointers[j] = &joints[j]->getAbsoluteTransformation();
        std::vector<core::matrix4> palette;
        detail::BuildMatrixPalette(pointers, &skin.getInverseBindMatrix(0), 3,
                                   skin.getBindShapeMatrix(), palette);
        std::vector<f32> skinned(bind.size(), -7.f);
        detail::SkinVertices(palette, skin.getVertexData(), skin.getInfluenceCount(), bind.data(),
                             nullptr, 0, vertexCount, skinned.data(), nullptr);

        const u8* records = skin.getVertexData();
        for (u32 v = 0; v < vertexCount; ++v) {
            const u8* r = records + 20 * v;
            const SVec p = {bind[3 * v], bind[3 * v + 1], bind[3 * v + 2]};
            const SVec expected = SkinnedByHand(r, f, p);
            EXPECT_NEAR(expected.x, skinned[3 * v], 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(expected.y, skinned[3 * v + 1], 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(expected.z, skinned[3 * v + 2], 1e-5) << "vertex " << v << " frame " << f;
        }
    }
    root->removeAnimator(animator);
    animator->forceUnbindAll();
    animator->drop();
    root->removeAll();
    root->drop();
}

// Damaged skin bodies: each is refused with a log line, never read past its data.
TEST_F(Character, SkinsThatDoNotFitTheirDataAreRefused)
{
    struct SCase
    {
        const char* what;
        void (*damage)(mf::SSkinDesc&);
        u32 vertexCount;
        bool accepted;
    };
    static const SCase cases[] = {
        {"as written", [](mf::SSkinDesc&) {}, 10, true},
        {"vertex records for fewer vertices than the mesh",
         [](mf::SSkinDesc& s) { s.indices.resize(4 * 6); s.weights.resize(4 * 6); }, 10, false},
        {"more than four influences", [](mf::SSkinDesc& s) { s.influenceCount = 5; }, 10, false},
        {"fewer joint boxes than joints",
         [](mf::SSkinDesc& s) { s.jointBoxes.resize(12); }, 10, false},
        {"no source reference", [](mf::SSkinDesc& s) { s.source = "leg"; }, 10, false},
    };
    for (const SCase& c : cases) {
        mf::SModelDesc d = mf::WalkingCharacter();
        c.damage(d.skins[0]);
        ASSERT_TRUE(mf::WriteBytes("skin.bdae", mf::WriteModelFile(d)));
        CColladaDatabase db("skin.bdae");
        ASSERT_TRUE(db.isValid()) << c.what;
        CSkinData skin;
        vantry::test::CCapturingLogger log;
        EXPECT_EQ(c.accepted, skin.init(db.getFile(), *db.getController(0), c.vertexCount))
            << c.what;
        EXPECT_EQ(c.accepted, log.messages().empty()) << c.what;
    }
}
