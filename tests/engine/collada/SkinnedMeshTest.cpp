// The skinned mesh over a written character: the walk skinned on the CPU through the mesh's
// preparation protocol against hand values (per draw and with kept memory, over a source that
// borrows process memory itself, released out of order), bind pose with skinning off, the
// techniques' shader tests, the hardware palettes, and skins whose records do not fit.
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaHardwareSkinTechniques.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CTimelineController.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/video/IShader.h"
#include "engine/video/ITexture.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/LegFixture.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::collada;
using namespace ov::test;
namespace mf = ov::modelfile;

namespace {

// Fixture around one skeleton, one recording driver and at most one animator at a time. A test
// usually goes build(), play(), attach(), init(), then stepTo() before each preparation. The mesh
// and the database are locals of the test body, so they are already gone when TearDown() takes the
// skeleton apart.
class SkinnedMesh : public CModelFolderTest
{
protected:
    SkinnedMesh() : CModelFolderTest("skinned") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        vantry::init();
        // The false takes over the reference the new driver starts with instead of adding one, so
        // releasing this pointer can free it.
        driver.reset(new test::CRecordingDriver(), false);
        root = MakeSkeleton(joints);
    }
    void TearDown() override
    {
        // Null when the test never called play() or has already let its animator go. The looping
        // tests set it to null themselves, otherwise this block would drop it a second time.
        if (animator) {
            // The animator is taken off and unbound while the skeleton still exists, because the
            // root is dropped just below.
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
        }
        root->removeAll();
        root->drop();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Writes the description to a file, opens it through the leg factory and asks for the skin
    // "legSkin". The database goes into the caller's variable, since play() needs it afterwards.
    // The result is null when the factory refuses the skin, so callers have to test it before use.
    intrusive_ptr<CSkinnedMesh> build(CColladaDatabase& db, const mf::SModelDesc& desc)
    {
        // A name of its own each time: the cache keeps files by name.
        const std::string name = "leg" + std::to_string(files++) + ".bdae";
        EXPECT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(desc)));
        db = CColladaDatabase(name.c_str(), &factory);
        EXPECT_TRUE(db.isValid());
        intrusive_ptr<IMesh> mesh =
            factory.createSkin(db, driver.get(), db.getController("legSkin"), nullptr);
        // The cast is unchecked and relies on createSkin() making a CSkinnedMesh; a null mesh
        // stays null through it.
        return intrusive_ptr<CSkinnedMesh>(static_cast<CSkinnedMesh*>(mesh.get()));
    }

    // Puts all animations of the database on one animator as tracks; getAnimation() returning null
    // ends the loop. The raw pointer is overwritten, so an animator from an earlier round has to
    // be removed, unbound and dropped before this is called again.
    void play(const CColladaDatabase& db)
    {
        animator = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
        for (int i = 0; const SAnimation* a = db.getAnimation(i); ++i)
            animator->addAnimationTrack(a);
        root->addAnimator(animator);
        animator->animateNode(root, 0);
    }

    // The order matters: the animator sets the joints for the time, the root then carries the new
    // local placements down to absolute ones, and only after that is the mesh told of the time.
    // With the middle step left out, the absolute placements would still be those of the previous
    // pose.
    void stepTo(CSkinnedMesh& mesh, s32 ms)
    {
        animator->animateNode(root, u32(ms));
        root->updateAbsolutePosition(true);
        mesh.onAnimate(u32(ms));
    }

    // The proxy's skinned positions and normals against the hand values at frame f.
    void expectSkinned(const CSkinnedMesh& mesh, double f)
    {
        // The streams are readable only while the proxy has its memory, so this has to run after a
        // preparation that answered 4 and before releaseProcessBuffer(). A failed ASSERT here
        // leaves this helper only; the calling test goes on.
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh.getMeshBuffer(0);
        ASSERT_TRUE(proxy);
        const video::SVertexStream* p = proxy->VertexStreams->getStream(video::EVA_POSITION);
        const video::SVertexStream* n = proxy->VertexStreams->getStream(video::EVA_NORMAL);
        ASSERT_TRUE(p->Buffer && n->Buffer);
        const u8* pos = static_cast<const u8*>(p->Buffer->getData()) + p->Offset;
        const u8* nrm = static_cast<const u8*>(n->Buffer->getData()) + n->Offset;
        const std::vector<float> bind = mf::CharacterBindPositions();
        for (u32 v = 0; v < 10; ++v) {
            // A record is 20 bytes: four joint index bytes, then four float weights (4 + 4 * 4).
            // Vertex 3 therefore starts at byte 60.
            const u8* record = mesh.getSkinData().getVertexData() + 20 * v;
            const SVec b = {bind[3 * v], bind[3 * v + 1], bind[3 * v + 2]};
            // Both points receive the same weighted translation, so it cancels in tip - e and just
            // the weighted rotations of the unit z vector remain.
            const SVec e = SkinnedByHand(record, f, b);
            // The normal (0, 0, 1) turned by the joints' rotations only.
            const SVec tip = SkinnedByHand(record, f, {b.x, b.y, b.z + 1});
            f32 got[3], gotN[3];
            // Twelve bytes are three floats. The step from vertex to vertex is the stream's own
            // stride, so the check holds for interleaved and for separate streams.
            std::memcpy(got, pos + v * p->Stride, 12);
            std::memcpy(gotN, nrm + v * n->Stride, 12);
            EXPECT_NEAR(e.x, got[0], 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(e.y, got[1], 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(e.z, got[2], 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(tip.x - e.x, gotN[0], 1e-5) << "normal " << v << " frame " << f;
            EXPECT_NEAR(tip.y - e.y, gotN[1], 1e-5) << "normal " << v << " frame " << f;
            EXPECT_NEAR(tip.z - e.z, gotN[2], 1e-5) << "normal " << v << " frame " << f;
        }
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    CLegFactory factory;
    // Held as a raw pointer from SetUp() on and dropped in TearDown().
    CJoint* root = nullptr;
    CJoint* joints[3] = {};
    // Owned through a raw pointer from play() until it is dropped; null means there is nothing to
    // clean up.
    CSceneNodeAnimator* animator = nullptr;
    // Counts the files written by this test, giving leg0.bdae, leg1.bdae and so on.
    int files = 0;
};

// Scene times that land on keys of the walk's three streamed segments (frames 15, 30, 75).
const s32 MeshSteps[][2] = {{499, 15}, {999, 30}, {2500, 75}};

} // namespace

TEST_F(SkinnedMesh, SkinsTheWalkOnTheProcessorPerDrawAsComputedByHand)
{
    CColladaDatabase db;
    intrusive_ptr<CSkinnedMesh> mesh = build(db, LegCharacter());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(2, mesh->getType());
    EXPECT_FALSE(mesh->clone());
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    play(db);
    mesh->attach(static_cast<scene::ISceneNode*>(root));
    // The true asks for memory per draw. That is why no buffer counts as prepared afterwards and
    // the mesh still reports that it needs an output buffer.
    mesh->init(driver.get(), true);
    EXPECT_FALSE(mesh->PreparedBuffers[0]);
    EXPECT_TRUE(mesh->needOutputBuffer());
    // Taken after init(), so the comparison in the loop sees only what a draw borrows. Memory not
    // given back would show at the first step already.
    const int heap = core::getProcessBufferHeapAvailableMemory();
    for (const auto& step : MeshSteps) {
        stepTo(*mesh, step[0]);
        // Per draw: nothing kept at registration; memory lent, skinned, drawn, given back.
        EXPECT_EQ(16u, mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
        // The answer 4 means that vertices are ready and a release is owed after the draw. The 16
        // from registration does not contain that bit, so nothing is released for it. The test
        // stops here on another answer, as the values below would be read from a stream without
        // memory.
        ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        expectSkinned(*mesh, step[1]);
        mesh->releaseProcessBuffer(driver.get(), 0);
        EXPECT_FALSE(mesh->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
        EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
    }
    // The world box encloses every joint's box as its joint carries it (the foot's tip too).
    const core::aabbox3df box = mesh->getBoundingBox();
    // The joints still stand as the last step left them, at 2500 ms, and the box is compared with
    // that pose.
    for (const CJoint* j : joints) {
        const core::vector3df at = j->getAbsolutePosition();
        EXPECT_TRUE(box.isPointInside(at)) << j->getUID();
    }
    // Skinned vertices are world positions: the world transformation is the identity.
    core::matrix4 node;
    // A node moved by 5 along x would show as 5 in element 12 if it were passed on, and would move
    // vertices that are already in world space a second time.
    node.setTranslation(core::vector3df(5, 0, 0));
    EXPECT_TRUE(mesh->getTransform(node).isIdentity());
}

// Runs the same walk twice: first with kept memory over an ordinary source, then with memory per
// draw over a source that borrows as well. The flag given to init() is the loop variable, so the
// two modes cannot get mixed.
TEST_F(SkinnedMesh, KeepsMemoryBetweenFramesAndSkinsOverASourceThatBorrowsToo)
{
    for (bool borrow : {false, true}) {
        // Set ahead of build(), so that the skin is created over a source of the wanted kind.
        factory.Borrow = borrow;
        CColladaDatabase db;
        intrusive_ptr<CSkinnedMesh> mesh = build(db, LegCharacter());
        ASSERT_TRUE(mesh);
        play(db);
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        // Kept memory: refilled at each registration, drawn unchanged.
        mesh->init(driver.get(), borrow);
        EXPECT_EQ(!borrow, mesh->PreparedBuffers[0]);
        const int heap = core::getProcessBufferHeapAvailableMemory();
        for (const auto& step : MeshSteps) {
            stepTo(*mesh, step[0]);
            if (!borrow) {
                // With kept memory the answer 4 comes at registration already. The values are read
                // straight away, with no render preparation and no release between the steps.
                ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
                expectSkinned(*mesh, step[1]);
                continue;
            }
            // The source borrows first and the proxy second; both go back, the source first.
            ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
            expectSkinned(*mesh, step[1]);
            // The source borrowed first and also returns first, which is not the reverse order a
            // plain stack would need. The heap has to be back at its full size all the same.
            mesh->releaseProcessBuffer(driver.get(), 0);
            EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
        }
        if (borrow) {
            // One release for each of the three entries of MeshSteps.
            EXPECT_EQ(3, factory.Leg->Releases);
        }
        // The next round calls play() again on the same root. Without this the old animator would
        // stay on the skeleton beside the new one and its pointer would be lost; the null keeps
        // TearDown() from dropping it twice.
        root->removeAnimator(animator);
        animator->forceUnbindAll();
        animator->drop();
        animator = nullptr;
    }
}

TEST_F(SkinnedMesh, ShowsTheBindPoseWithSkinningOff)
{
    mf::SModelDesc d = LegCharacter();
    // A bind shape that only moves by 3 along z: the translation sits in elements 12 to 14.
    const float shape[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};
    std::memcpy(d.skins[0].bindShape, shape, sizeof(shape));
    CColladaDatabase db;
    intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
    ASSERT_TRUE(mesh);
    mesh->attach(static_cast<scene::ISceneNode*>(root));
    mesh->init(driver.get(), true);
    // Cleared so that the flags found at the end can only have been set by what follows, the
    // switching off and on of skinning.
    mesh->getCache().DirtyFlags = 0;
    mesh->setIsSkinningEnabled(false);
    // The proxy draws the source's vertices, placed by node x bind shape.
    const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
    // The buffers are compared by address: the proxy refers to the source's own vertices and holds
    // no copy of them.
    EXPECT_EQ(factory.Leg->Buffer->VertexStreams->getStream(video::EVA_POSITION)->Buffer,
              proxy->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
    core::matrix4 node;
    node.setTranslation(core::vector3df(5, 0, 0));
    const core::matrix4 w = mesh->getTransform(node);
    // The node gives 5 along x and the bind shape 3 along z, so the product holds (5, 0, 3). With
    // an identity node the shape's 3 remains alone.
    EXPECT_FLOAT_EQ(5.f, w[12]);
    EXPECT_FLOAT_EQ(3.f, w[14]);
    EXPECT_FLOAT_EQ(3.f, mesh->getTransform(core::matrix4())[14]);
    // Even a render preparation answers 16 here, although init() asked for memory per draw:
    // nothing is lent, so no release follows.
    EXPECT_EQ(16u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
    // Back on: every palette and the box are dirty, the proxy waits for lent memory.
    mesh->setIsSkinningEnabled(true);
    // Only the low 16 bits are compared; higher flags may have any value.
    EXPECT_EQ(0xFFFFu, mesh->getCache().DirtyFlags & 0xFFFFu);
    // This is the proxy fetched before skinning was switched back on, so the mesh changes its
    // buffer in place and holders of the pointer see the change.
    EXPECT_FALSE(proxy->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
}

// Each case damages a fresh copy of a good description and states whether a mesh may still come
// out. References that lead nowhere and missing records refuse the mesh; a single bad joint index
// only loses its influence.
TEST_F(SkinnedMesh, SkinsWhoseRecordsDoNotFitGiveNoMeshOrWeighNothing)
{
    struct SCase
    {
        const char* what;
        void (*damage)(mf::SModelDesc&);
        bool built;
    };
    static const SCase cases[] = {
        {"the source names nothing", [](mf::SModelDesc& d) { d.skins[0].source = "#nothing"; },
         false},
        {"the source names the skin itself",
         [](mf::SModelDesc& d) { d.skins[0].source = "#legSkin"; }, false},
        {"two skins naming each other as source",
         [](mf::SModelDesc& d) {
             // Copied before the first skin's source is changed, so the two differ just in id and
             // source. They then form a ring, legSkin to otherSkin and back, which has to end in a
             // refusal and not in an endless search.
             mf::SSkinDesc other = d.skins[0];
             other.id = "otherSkin";
             other.source = "#legSkin";
             d.skins[0].source = "#otherSkin";
             d.skins.push_back(other);
         },
         false},
        {"fewer vertex records than the source's vertices",
         [](mf::SModelDesc& d) {
             // Six records of four influences, while the leg has ten vertices: the last four would
             // have nothing to read.
             d.skins[0].indices.resize(4 * 6);
             d.skins[0].weights.resize(4 * 6);
         },
         false},
        {"a joint index past the joints", [](mf::SModelDesc& d) { d.skins[0].indices[0] = 7; },
         true},
    };
    for (const SCase& c : cases) {
        mf::SModelDesc d = LegCharacter();
        c.damage(d);
        // Created before build(), because the messages looked for below may already be written
        // while the file is opened or the skin is created.
        test::CCapturingLogger log;
        CColladaDatabase db;
        intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
        EXPECT_EQ(c.built, bool(mesh)) << c.what;
        // A refused skin must leave at least one message, and the case ends here since there is no
        // mesh to attach.
        if (!mesh) {
            EXPECT_FALSE(log.messages().empty()) << c.what;
            continue;
        }
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        mesh->init(driver.get(), true);
        // The shared skin data names no joint past the palette; the freed last slot names
        // joint 0 with weight 0.
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        // The records are read from the proxy's stream, which is what a shader would be given, and
        // not from the description that was damaged.
        const video::SVertexStream* s = proxy->VertexStreams->getStream(video::EVA_SKIN_INDICES);
        const u8* record = static_cast<const u8*>(s->Buffer->getData());
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(record[k], 3) << c.what;
        EXPECT_EQ(0, record[3]) << c.what;
        f32 w;
        // The fourth weight lies behind four index bytes and three floats, at byte 16 of the
        // record.
        std::memcpy(&w, record + 4 + 12, 4);
        EXPECT_EQ(0.f, w) << c.what;
        EXPECT_FALSE(log.messages().empty()) << c.what;
        EXPECT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        mesh->releaseProcessBuffer(driver.get(), 0);
        // The mesh is released before the database it was built from is replaced by an empty one.
        mesh.reset();
        db = CColladaDatabase();
    }
}

// A joint index past the joints in any slot of a vertex: that influence adds nothing and the
// others still count, on the processor and in the shared skin data the shaders blend (every
// slot, weight times the joint's placement). The character's weights are 0.5, 0.25, 0.125 and
// 0.125; vertex 0 is checked at frame 30 of the walk.
TEST_F(SkinnedMesh, ABadJointIndexAddsNothingWhileTheOtherInfluencesCount)
{
    const std::vector<float> bind = mf::CharacterBindPositions();
    const SVec b = {bind[0], bind[1], bind[2]};
    for (int slot = 0; slot < 4; ++slot) {
        mf::SModelDesc d = LegCharacter();
        // The indices are copied before one is overwritten, so the expected value can still tell
        // which joints the untouched slots name.
        const std::vector<u8> good(d.skins[0].indices.begin(), d.skins[0].indices.begin() + 4);
        // The skeleton has three joints, so 200 is out of range whichever slot carries it.
        d.skins[0].indices[size_t(slot)] = 200;
        const std::vector<f32> weights(d.skins[0].weights.begin(), d.skins[0].weights.begin() + 4);
        // The expected point is the plain sum of the remaining influences and is not scaled back
        // up to a total weight of 1. With slot 0 bad, the weights left are 0.25 + 0.125 + 0.125 =
        // 0.5, so the point is half of what a full set of weights would reach.
        SVec expected = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (k == slot)
                continue;
            const SVec q = JointMap(good[size_t(k)], 30, b);
            expected = {expected.x + weights[size_t(k)] * q.x, expected.y + weights[size_t(k)] * q.y,
                        expected.z + weights[size_t(k)] * q.z};
        }
        test::CCapturingLogger log;
        CColladaDatabase db;
        intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
        ASSERT_TRUE(mesh) << "slot " << slot;
        play(db);
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        mesh->init(driver.get(), true);
        // 999 ms lands on frame 30, the frame used for the expected value; see MeshSteps.
        stepTo(*mesh, 999);
        ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        const video::SVertexStream* p = proxy->VertexStreams->getStream(video::EVA_POSITION);
        f32 got[3];
        std::memcpy(got, static_cast<const u8*>(p->Buffer->getData()) + p->Offset, 12);
        EXPECT_NEAR(expected.x, got[0], 1e-5) << "processor, slot " << slot;
        EXPECT_NEAR(expected.y, got[1], 1e-5) << "processor, slot " << slot;
        EXPECT_NEAR(expected.z, got[2], 1e-5) << "processor, slot " << slot;

        const video::SVertexStream* s = proxy->VertexStreams->getStream(video::EVA_SKIN_INDICES);
        const u8* record = static_cast<const u8*>(s->Buffer->getData()) + s->Offset;
        // Blends as a shader would, over all four slots with no test for bad ones. The sum can
        // only match if the slot that lost its influence carries weight 0 and a joint index that
        // exists.
        SVec shader = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            // Stops the test before JointMap() is asked for a joint that does not exist.
            ASSERT_LT(record[k], 3) << "slot " << slot;
            f32 w;
            // Weight k starts at byte 4 + 4 * k of the record, for example byte 12 for slot 2.
            std::memcpy(&w, record + 4 + 4 * k, 4);
            const SVec q = JointMap(record[k], 30, b);
            shader = {shader.x + w * q.x, shader.y + w * q.y, shader.z + w * q.z};
        }
        EXPECT_NEAR(expected.x, shader.x, 1e-5) << "shaders, slot " << slot;
        EXPECT_NEAR(expected.y, shader.y, 1e-5) << "shaders, slot " << slot;
        EXPECT_NEAR(expected.z, shader.z, 1e-5) << "shaders, slot " << slot;
        mesh->releaseProcessBuffer(driver.get(), 0);
        // Each slot starts with a new file, mesh and animator on the shared skeleton, so the old
        // animator has to leave before play() runs again.
        root->removeAnimator(animator);
        animator->forceUnbindAll();
        animator->drop();
        animator = nullptr;
        mesh.reset();
        db = CColladaDatabase();
    }
}

// --- Hardware techniques ----------------------------------------------------------------------

namespace {

using video::ESPVT_FLOAT;
using video::ESPVT_FLOAT4;
using video::ESPVT_FLOAT4X4;
using video::ESPVT_SAMPLER2D;

const u32 SkinStreams = video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;

// A shader with a scripted vertex-stage parameter table and attribute mask.
class CSkinShader : public video::IShader
{
public:
    // The parameters are copied into the shader first, and the stage table then points into that
    // copy. The caller's vector may go away afterwards.
    CSkinShader(const std::vector<video::SShaderParameterDef>& params, u32 attributes)
        : IShader(1, "skin", nullptr), Params(params)
    {
        Stages[video::ESS_VERTEX].Parameters = Params.data();
        Stages[video::ESS_VERTEX].Count = u16(Params.size());
        VertexAttributeMask = attributes;
    }
    void releaseDriverSpecificResources() override {}
    // Backs the pointer in the vertex stage's table, so it must not be resized once the
    // constructor has run.
    std::vector<video::SShaderParameterDef> Params;
};

// Leaves Offset alone; paletteMaterial() fills it in where the place in a parameter block matters.
video::SShaderParameterDef def(video::E_SHADER_PARAMETER_TYPE type, u8 valueType, u32 array = 1,
                               u8 subId = 0)
{
    video::SShaderParameterDef d;
    d.Type = u16(type);
    d.ValueType = valueType;
    d.ArraySize = array;
    d.SubID = subId;
    return d;
}

// Room for two matrices, one fewer than the skeleton has joints, which lets a test see how a
// palette longer than the shader's array is handed over.
const video::SShaderParameterDef Matrices = def(video::ESPT_BONE_MATRICES, ESPVT_FLOAT4X4, 2);
// The three quaternion arrays share type and size and differ only in their sub-id, the one thing
// that tells them apart.
const video::SShaderParameterDef Quat0 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 0);
const video::SShaderParameterDef Quat1 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 1);
const video::SShaderParameterDef Quat2 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 2);
const video::SShaderParameterDef Texture = def(video::ESPT_BONE_TEXTURE, ESPVT_SAMPLER2D);
const video::SShaderParameterDef TexParams = def(video::ESPT_BONE_TEXTURE_PARAMS, ESPVT_FLOAT);
const video::SShaderParameterDef Mask = def(video::ESPT_WEIGHT_MASK, ESPVT_FLOAT4);

} // namespace

// Asks the static checks of the three hardware techniques about the same scripted shaders. A
// palette counts only when all its parameters are there and the passes together read both skin
// streams; sub-ids must differ for the two quaternion arrays.
TEST(SkinTechniques, ShadersDecideWhichPaletteServesATechnique)
{
    using namespace vantry::collada::detail;
    struct SCase
    {
        const char* what;
        std::vector<video::SShaderParameterDef> first;
        u32 firstAttributes, secondAttributes; // second pass: none when 0
        bool texture, matrices, quaternions;
    };
    const SCase cases[] = {
        {"matrices", {Matrices, Mask}, PN | SkinStreams, 0, false, true, false},
        {"bone texture and matrices", {Texture, TexParams, Matrices}, PN | SkinStreams, 0, true,
         true, false},
        {"bone texture without its parameters", {Texture}, PN | SkinStreams, 0, false, false, false},
        {"two quaternion arrays, sub-ids 0 and 1", {Quat0, Quat1}, PN | SkinStreams, 0, false,
         false, true},
        {"one quaternion array", {Quat0}, PN | SkinStreams, 0, false, false, false},
        {"two quaternion arrays of one sub-id", {Quat0, Quat0}, PN | SkinStreams, 0, false, false,
         false},
        {"no skin indices", {Matrices}, PN | video::EVAM_SKIN_WEIGHTS, 0, false, false, false},
        {"skin streams read by the second pass only", {Matrices}, PN, SkinStreams, false, true,
         false},
    };
    for (const SCase& c : cases) {
        video::SRenderPass passes[2];
        passes[0].Shader = new CSkinShader(c.first, c.firstAttributes);
        if (c.secondAttributes)
            passes[1].Shader = new CSkinShader({}, c.secondAttributes);
        // The second pass is counted only if the case gives it attributes. It has no parameters,
        // so the last case can succeed only when the streams of one pass and the palette of
        // another are taken together.
        const video::CMaterialRenderer::STechnique technique{
            core::SSharedString(), u8(c.secondAttributes ? 2 : 1), passes};
        EXPECT_EQ(c.texture, CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(technique))
            << c.what;
        EXPECT_EQ(c.matrices, CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(technique))
            << c.what;
        EXPECT_EQ(c.quaternions, CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(technique))
            << c.what;
    }
}

namespace {

// A material whose one technique's shader reads every palette, with the renderer's
// definitions in the same order (arrays of 2 matrices and 8 quaternions).
intrusive_ptr<video::CMaterial> paletteMaterial()
{
    std::vector<video::SShaderParameterDef> defs = {Texture, TexParams, Matrices, Quat0,
                                                    Quat1,   Quat2,     Mask};
    u32 block = 0;
    // Lays the parameters one behind the other in bytes. The two 4x4 float matrices, for instance,
    // push the next offset on by 2 * 64 = 128. The loop changes the copies in defs, not the shared
    // constants above.
    for (video::SShaderParameterDef& d : defs) {
        d.Offset = block;
        block += d.ArraySize * video::detail::SShaderParameterTypeInspection::ValueTypeSize[d.ValueType];
    }
    video::SRenderPass pass;
    // Made after the loop because the shader copies the definitions, offsets included; an earlier
    // copy would lack them.
    pass.Shader = new CSkinShader(defs, PN | SkinStreams);
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    // These point into defs, so defs must not grow or go away before the renderer has been
    // allocated.
    std::vector<const video::SShaderParameterDef*> pointers;
    for (const video::SShaderParameterDef& d : defs)
        pointers.push_back(&d);
    intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::allocate(
        nullptr, 7, "skinning", list, u16(pointers.size()), pointers.data(), block, 0, nullptr);
    return video::CMaterial::allocate(renderer, "skinned", 0);
}

} // namespace

TEST_F(SkinnedMesh, HardwareTechniquesHandTheirPalettesToTheMaterial)
{
    using namespace vantry::collada::detail;
    mf::SModelDesc d = mf::WalkingCharacter();
    // Two influences on ten vertices need 20 weights; resize() writes 0.5 only into the entries it
    // adds. The count of two is what the weight mask further down reflects.
    d.skins[0].influenceCount = 2;
    d.skins[0].weights.resize(2 * 10, 0.5f);
    ASSERT_TRUE(mf::WriteBytes("hw.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("hw.bdae");
    ASSERT_TRUE(db.isValid());
    CSkinData skin;
    ASSERT_TRUE(skin.init(db.getFile(), *db.getController("legSkin"), 10));
    // The knee turned by 90 degrees about z.
    core::quaternion turn;
    turn.fromAngleAxis(core::PI / 2, core::vector3df(0, 0, 1));
    joints[1]->setRotation(turn);
    // The techniques work from the joints' absolute placements, so the knee's turn has to be
    // carried down the skeleton first.
    root->updateAbsolutePosition(true);

    intrusive_ptr<video::CMaterial> material = paletteMaterial();
    ASSERT_TRUE(material);
    const video::CMaterialRenderer& r = *material->getMaterialRenderer();
    // Shared by the matrix, quaternion and last texture technique, so the palettes they hand over
    // can all be compared with the one MatrixPalette in it. All flags start dirty, as nothing has
    // been computed yet.
    SSkinCache cache;
    cache.DirtyFlags = SSkinCache::ED_ALL;
    SSkinBuffer buffer;
    buffer.Material = material;

    CColladaHardwareMatrixSkinTechnique matrices(skin, cache, db.getResFile());
    matrices.attach(root);
    matrices.skin(buffer, nullptr);
    // The cache holds a matrix for each of the three joints, regardless of how many the shader has
    // room for.
    ASSERT_EQ(3u, cache.MatrixPalette.size());
    for (u32 j = 0; j < 2; ++j) {
        core::matrix4 m;
        ASSERT_TRUE(material->getParameter(r.getParameterID(video::ESPT_BONE_MATRICES, 0), j, m));
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(cache.MatrixPalette[j][e], m[e]) << j << " " << e;
    }
    // The shader holds two matrices: the third joint gets none.
    core::matrix4 none;
    EXPECT_FALSE(material->getParameter(r.getParameterID(video::ESPT_BONE_MATRICES, 0), 2u, none));
    core::vector4d<f32> mask;
    // One component per influence slot: two influences give (1, 1, 0, 0), which switches off the
    // two unused slots.
    ASSERT_TRUE(material->getParameter(r.getParameterID(video::ESPT_WEIGHT_MASK, 0), 0u, mask));
    EXPECT_EQ(core::vector4d<f32>(1, 1, 0, 0), mask);

    CColladaHardwareQuatSkinTechnique quaternions(skin, cache, db.getResFile());
    quaternions.attach(root);
    quaternions.skin(buffer, nullptr);
    const u16 q0 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, 0);
    // The search goes on behind the first match and so finds the next array of the same type, here
    // the one with sub-id 1.
    const u16 q1 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(q0 + 1));
    core::vector4d<f32> rotation, dual;
    ASSERT_TRUE(material->getParameter(q0, 1u, rotation));
    ASSERT_TRUE(material->getParameter(q1, 1u, dual));
    // 90 degrees about z: unit length, w = sqrt(1/2), the turn on z alone.
    EXPECT_NEAR(1.0, std::sqrt(rotation.X * rotation.X + rotation.Y * rotation.Y +
                               rotation.Z * rotation.Z + rotation.W * rotation.W), 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), rotation.W, 1e-6);
    // Only the size of z is checked, so the test does not depend on the sign convention of the
    // turn.
    EXPECT_NEAR(std::sqrt(0.5), std::fabs(rotation.Z), 1e-6);
    // The dual part carries the knee's skinning translation: t = 2 dual x conjugate(rotation).
    const core::matrix4& knee = cache.MatrixPalette[1];
    const f32 x = rotation.X, y = rotation.Y, z = rotation.Z, w = rotation.W;
    // Worked through for a rotation of (0, 0, s, s) with s = sqrt(1/2): tx becomes 2s(dual.X -
    // dual.Y), ty 2s(dual.X + dual.Y) and tz 2s(dual.Z - dual.W). These must equal elements 12 to
    // 14 of the knee's matrix.
    const f32 tx = 2 * (dual.X * w - dual.W * x - dual.Y * z + dual.Z * y);
    const f32 ty = 2 * (dual.Y * w - dual.W * y - dual.Z * x + dual.X * z);
    const f32 tz = 2 * (dual.Z * w - dual.W * z - dual.X * y + dual.Y * x);
    EXPECT_NEAR(knee[12], tx, 1e-5);
    EXPECT_NEAR(knee[13], ty, 1e-5);
    EXPECT_NEAR(knee[14], tz, 1e-5);
    // The third array (sub-id 2) gets the joint's scale: none here.
    const u16 q2 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(q1 + 1));
    core::vector4d<f32> scale;
    ASSERT_TRUE(material->getParameter(q2, 1u, scale));
    EXPECT_NEAR(1.f, scale.X, 1e-6f);
    EXPECT_NEAR(1.f, scale.Y, 1e-6f);
    EXPECT_NEAR(1.f, scale.Z, 1e-6f);
    EXPECT_EQ(1.f, scale.W);

    // A driver that cannot make the texture: the technique stops serving, and the buffer
    // chooses again at its next use.
    driver->setFeature(video::EVDF_TEXTURE_NSQUARE, false);
    {
        // A cache of its own, so the failure recorded in it does not reach the shared cache, which
        // is used for a working texture below.
        SSkinCache failing;
        failing.DirtyFlags = SSkinCache::ED_ALL;
        CColladaHardwareTextureSkinTechnique texture(skin, failing, db.getResFile());
        texture.attach(root);
        texture.init(buffer, nullptr, driver.get(), true);
        // Set to a chosen technique beforehand, so the 0xFF found afterwards must come from the
        // failing skin() call.
        buffer.VerifiedTechnique = buffer.InitialisedTechnique = 0;
        texture.skin(buffer, nullptr);
        EXPECT_TRUE(failing.BoneTextureFailed);
        EXPECT_EQ(0xFF, buffer.VerifiedTechnique);
        // The shader itself still has all the texture parameters; it is the recorded failure that
        // makes this technique unavailable, while the matrix technique goes on serving the same
        // shader.
        EXPECT_FALSE(texture.checkAvailability(r.getTechnique(0)));
        EXPECT_TRUE(matrices.checkAvailability(r.getTechnique(0)));
    }

    // Bone texture on a driver that needs powers of two: 3 joints, 16 texels, step 1/16.
    driver->setFeature(video::EVDF_TEXTURE_NSQUARE, true);
    driver->setFeature(video::EVDF_TEXTURE_NPOT, false);
    CColladaHardwareTextureSkinTechnique texture(skin, cache, db.getResFile());
    texture.attach(root);
    texture.init(buffer, nullptr, driver.get(), true);
    texture.skin(buffer, nullptr);
    ASSERT_TRUE(cache.BoneTexture);
    // Four texels a joint make 12 for three joints, rounded up to the next power of two.
    EXPECT_EQ(16, cache.BoneTexture->getWidth());
    EXPECT_EQ(video::EPF_RGBA32F, cache.BoneTexture->getPixelFormat());
    EXPECT_STREQ("TextureSkin", cache.BoneTexture->getName().c_str());
    f32 step = 0;
    ASSERT_TRUE(material->getParameter(r.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0), 0u, step));
    EXPECT_FLOAT_EQ(1.f / 16, step);
    const f32* texels = static_cast<const f32*>(cache.BoneTexture->getData());
    ASSERT_NE(nullptr, texels);
    // Each texel holds one row of the matrix, with the translation in its last channel. The knee
    // is joint 1 and starts at texel 4, so row 1 is texel 5, floats 20 to 23, holding elements 1,
    // 5, 9 and 13.
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(knee[4 * c + row], texels[4 * (4 + row) + c]) << row << " " << c;
    // Another mesh's skin gets a texture of its own.
    SSkinCache other;
    // A second cache stands for the second mesh; the skin data and the database file are the same,
    // so only the cache can set the two textures apart.
    other.DirtyFlags = SSkinCache::ED_ALL;
    CColladaHardwareTextureSkinTechnique second(skin, other, db.getResFile());
    second.attach(root);
    second.init(buffer, nullptr, driver.get(), true);
    second.skin(buffer, nullptr);
    ASSERT_TRUE(other.BoneTexture);
    EXPECT_NE(cache.BoneTexture.get(), other.BoneTexture.get());
    EXPECT_STRNE("TextureSkin", other.BoneTexture->getName().c_str());
    for (SSkinCache* c : {&cache, &other}) {
        // The manager is told first, while the cache's pointer still names the texture.
        driver->getTextureManager()->removeTexture(c->BoneTexture.get());
        c->BoneTexture.reset();
    }
}

// A source that borrows process memory for each draw gets it back after the draw whatever the
// buffer itself does: a GPU technique borrows nothing, and neither does a buffer without a proxy.
// The GPU technique's proxy reads the vertices the source holds for that draw.
TEST_F(SkinnedMesh, ASourceThatBorrowsGetsItsMemoryBackWhenTheBufferBorrowsNothing)
{
    struct SCase
    {
        const char* what;
        bool gpuMaterial;
        bool initWithDriver;
    };
    static const SCase cases[] = {
        {"a GPU technique", true, true},
        {"no proxy (initialised without a driver)", false, false},
    };
    factory.Borrow = true;
    for (const SCase& c : cases) {
        CColladaDatabase db;
        intrusive_ptr<CSkinnedMesh> mesh = build(db, LegCharacter());
        ASSERT_TRUE(mesh) << c.what;
        play(db);
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        // The material is given before init(), so the mesh can already choose a GPU technique
        // there and need no output buffer.
        if (c.gpuMaterial)
            mesh->setMaterial(0, paletteMaterial(), nullptr);
        mesh->init(c.initWithDriver ? driver.get() : nullptr, true);
        EXPECT_EQ(!c.gpuMaterial, mesh->needOutputBuffer()) << c.what;
        const int heap = core::getProcessBufferHeapAvailableMemory();
        for (const auto& step : MeshSteps) {
            stepTo(*mesh, step[0]);
            // Called with the driver in both cases, also where init() had none. The answer must
            // carry bit 4 each time for the source's sake, even though the buffer itself borrows
            // nothing.
            const u32 answer = mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0);
            // The shader reads the vertices the source holds for this draw.
            if (c.gpuMaterial) {
                EXPECT_EQ(factory.Leg->Buffer->VertexStreams->getStream(video::EVA_POSITION)->Buffer,
                          mesh->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION)->Buffer)
                    << c.what << " " << step[0];
            }
            // The node releases after an answer with bit 4.
            if (answer & 4)
                mesh->releaseProcessBuffer(driver.get(), 0);
            EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory()) << c.what << " " << step[0];
        }
        // One release for each step. The second case expects 3 as well and not 6, so the count
        // starts anew with the source of each build.
        EXPECT_EQ(3, factory.Leg->Releases) << c.what;
        root->removeAnimator(animator);
        animator->forceUnbindAll();
        animator->drop();
        animator = nullptr;
        mesh.reset();
    }
}

// A skin without influences has no weights to read: its proxy carries no weight stream of no
// components (no vertex attribute a driver can describe); the joint indices are still there.
TEST_F(SkinnedMesh, ASkinWithoutInfluencesGivesNoWeightStream)
{
    mf::SModelDesc d = LegCharacter();
    // The count and the weights are emptied together, so the description stays consistent.
    d.skins[0].influenceCount = 0;
    d.skins[0].weights.clear();
    CColladaDatabase db;
    intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
    ASSERT_TRUE(mesh);
    // Its shader reads both skin streams, so a missing weight stream is not due to a shader that
    // never asked for it.
    mesh->setMaterial(0, paletteMaterial(), nullptr);
    mesh->attach(static_cast<scene::ISceneNode*>(root));
    mesh->init(driver.get(), true);
    const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
    ASSERT_TRUE(proxy);
    const video::CVertexStreams& streams = *proxy->VertexStreams;
    EXPECT_TRUE(streams.getStream(video::EVA_SKIN_INDICES)->Buffer);
    // Only the four index bytes are left in a record, compared with 20 bytes when four weights
    // follow them.
    EXPECT_EQ(4u, streams.getStream(video::EVA_SKIN_INDICES)->Stride);
    const video::SVertexStream* weights = streams.getStream(video::EVA_SKIN_WEIGHTS);
    EXPECT_FALSE(weights->Buffer);
}
