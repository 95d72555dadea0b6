#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaHardwareSkinTechniques.h"
#include "engine/collada/CColladaModularSkinnedMesh.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinData.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CTimelineController.h"
#include "engine/collada/ColladaSkinning.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/quaternion.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IShader.h"
#include "engine/video/ITexture.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/LegFixture.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

// The skinned mesh over a written character: the walk skinned on the CPU through the mesh's
// preparation protocol against hand values (per draw and with kept memory, over a source that
// borrows process memory itself, released out of order), bind pose with skinning off, the
// techniques' shader tests, the hardware palettes, and skins whose records do not fit.
using namespace vantry;
using namespace vantry::collada;
using namespace ov::test;
namespace mf = ov::modelfile;

namespace {

class SkinnedMesh : public CModelFolderTest
{
protected:
    SkinnedMesh() : CModelFolderTest("skinned") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        vantry::init();
        driver.reset(new test::CRecordingDriver(), false);
        root = MakeSkeleton(joints);
    }
    void TearDown() override
    {
        if (animator) {
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
        }
        root->removeAll();
        root->drop();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    intrusive_ptr<CSkinnedMesh> build(CColladaDatabase& db, const mf::SModelDesc& desc)
    {
        // A name of its own each time: the cache keeps files by name.
        const std::string name = "leg" + std::to_string(files++) + ".bdae";
        EXPECT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(desc)));
        db = CColladaDatabase(name.c_str(), &factory);
        EXPECT_TRUE(db.isValid());
        intrusive_ptr<IMesh> mesh =
            factory.createSkin(db, driver.get(), db.getController("legSkin"), nullptr);
        return intrusive_ptr<CSkinnedMesh>(static_cast<CSkinnedMesh*>(mesh.get()));
    }

    void play(const CColladaDatabase& db)
    {
        animator = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
        for (int i = 0; const SAnimation* a = db.getAnimation(i); ++i)
            animator->addAnimationTrack(a);
        root->addAnimator(animator);
        animator->animateNode(root, 0);
    }

    void stepTo(CSkinnedMesh& mesh, s32 ms)
    {
        animator->animateNode(root, u32(ms));
        root->updateAbsolutePosition(true);
        mesh.onAnimate(u32(ms));
    }

    // The proxy's skinned positions and normals against the hand values at frame f.
    void expectSkinned(const CSkinnedMesh& mesh, double f)
    {
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh.getMeshBuffer(0);
        ASSERT_TRUE(proxy);
        const video::SVertexStream* p = proxy->VertexStreams->getStream(video::EVA_POSITION);
        const video::SVertexStream* n = proxy->VertexStreams->getStream(video::EVA_NORMAL);
        ASSERT_TRUE(p->Buffer && n->Buffer);
        const u8* pos = static_cast<const u8*>(p->Buffer->getData()) + p->Offset;
        const u8* nrm = static_cast<const u8*>(n->Buffer->getData()) + n->Offset;
        const std::vector<float> bind = mf::CharacterBindPositions();
        for (u32 v = 0; v < 10; ++v) {
            const u8* record = mesh.getSkinData().getVertexData() + 20 * v;
            const SVec b = {bind[3 * v], bind[3 * v + 1], bind[3 * v + 2]};
            const SVec e = SkinnedByHand(record, f, b);
            // The normal (0, 0, 1) turned by the joints' rotations only.
            const SVec tip = SkinnedByHand(record, f, {b.x, b.y, b.z + 1});
            f32 got[3], gotN[3];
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
    CJoint* root = nullptr;
    CJoint* joints[3] = {};
    CSceneNodeAnimator* animator = nullptr;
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
    mesh->init(driver.get(), true);
    EXPECT_FALSE(mesh->PreparedBuffers[0]);
    EXPECT_TRUE(mesh->needOutputBuffer());
    const int heap = core::getProcessBufferHeapAvailableMemory();
    for (const auto& step : MeshSteps) {
        stepTo(*mesh, step[0]);
        // Per draw: nothing kept at registration; memory lent, skinned, drawn, given back.
        EXPECT_EQ(16u, mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
        ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        expectSkinned(*mesh, step[1]);
        mesh->releaseProcessBuffer(driver.get(), 0);
        EXPECT_FALSE(mesh->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
        EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
    }
    // The world box encloses every joint's box as its joint carries it (the foot's tip too).
    const core::aabbox3df box = mesh->getBoundingBox();
    for (const CJoint* j : joints) {
        const core::vector3df at = j->getAbsolutePosition();
        EXPECT_TRUE(box.isPointInside(at)) << j->getUID();
    }
    // Skinned vertices are world positions: the world transformation is the identity.
    core::matrix4 node;
    node.setTranslation(core::vector3df(5, 0, 0));
    EXPECT_TRUE(mesh->getTransform(node).isIdentity());
}

TEST_F(SkinnedMesh, KeepsMemoryBetweenFramesAndSkinsOverASourceThatBorrowsToo)
{
    for (bool borrow : {false, true}) {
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
                ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
                expectSkinned(*mesh, step[1]);
                continue;
            }
            // The source borrows first and the proxy second; both go back, the source first.
            ASSERT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
            expectSkinned(*mesh, step[1]);
            mesh->releaseProcessBuffer(driver.get(), 0);
            EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
        }
        if (borrow) {
            EXPECT_EQ(3, factory.Leg->Releases);
        }
        root->removeAnimator(animator);
        animator->forceUnbindAll();
        animator->drop();
        animator = nullptr;
    }
}

TEST_F(SkinnedMesh, ShowsTheBindPoseWithSkinningOff)
{
    mf::SModelDesc d = LegCharacter();
    const float shape[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};
    std::memcpy(d.skins[0].bindShape, shape, sizeof(shape));
    CColladaDatabase db;
    intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
    ASSERT_TRUE(mesh);
    mesh->attach(static_cast<scene::ISceneNode*>(root));
    mesh->init(driver.get(), true);
    mesh->getCache().DirtyFlags = 0;
    mesh->setIsSkinningEnabled(false);
    // The proxy draws the source's vertices, placed by node x bind shape.
    const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
    EXPECT_EQ(factory.Leg->Buffer->VertexStreams->getStream(video::EVA_POSITION)->Buffer,
              proxy->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
    core::matrix4 node;
    node.setTranslation(core::vector3df(5, 0, 0));
    const core::matrix4 w = mesh->getTransform(node);
    EXPECT_FLOAT_EQ(5.f, w[12]);
    EXPECT_FLOAT_EQ(3.f, w[14]);
    EXPECT_FLOAT_EQ(3.f, mesh->getTransform(core::matrix4())[14]);
    EXPECT_EQ(16u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
    // Back on: every palette and the box are dirty, the proxy waits for lent memory.
    mesh->setIsSkinningEnabled(true);
    EXPECT_EQ(0xFFFFu, mesh->getCache().DirtyFlags & 0xFFFFu);
    EXPECT_FALSE(proxy->VertexStreams->getStream(video::EVA_POSITION)->Buffer);
}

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
             mf::SSkinDesc other = d.skins[0];
             other.id = "otherSkin";
             other.source = "#legSkin";
             d.skins[0].source = "#otherSkin";
             d.skins.push_back(other);
         },
         false},
        {"fewer vertex records than the source's vertices",
         [](mf::SModelDesc& d) {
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
        test::CCapturingLogger log;
        CColladaDatabase db;
        intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
        EXPECT_EQ(c.built, bool(mesh)) << c.what;
        if (!mesh) {
            EXPECT_FALSE(log.messages().empty()) << c.what;
            continue;
        }
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        mesh->init(driver.get(), true);
        // The shared skin data names no joint past the palette; the freed last slot names
        // joint 0 with weight 0.
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        const video::SVertexStream* s = proxy->VertexStreams->getStream(video::EVA_SKIN_INDICES);
        const u8* record = static_cast<const u8*>(s->Buffer->getData());
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(record[k], 3) << c.what;
        EXPECT_EQ(0, record[3]) << c.what;
        f32 w;
        std::memcpy(&w, record + 4 + 12, 4);
        EXPECT_EQ(0.f, w) << c.what;
        EXPECT_FALSE(log.messages().empty()) << c.what;
        EXPECT_EQ(4u, mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        mesh->releaseProcessBuffer(driver.get(), 0);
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
        const std::vector<u8> good(d.skins[0].indices.begin(), d.skins[0].indices.begin() + 4);
        d.skins[0].indices[size_t(slot)] = 200;
        const std::vector<f32> weights(d.skins[0].weights.begin(), d.skins[0].weights.begin() + 4);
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
        SVec shader = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            ASSERT_LT(record[k], 3) << "slot " << slot;
            f32 w;
            std::memcpy(&w, record + 4 + 4 * k, 4);
            const SVec q = JointMap(record[k], 30, b);
            shader = {shader.x + w * q.x, shader.y + w * q.y, shader.z + w * q.z};
        }
        EXPECT_NEAR(expected.x, shader.x, 1e-5) << "shaders, slot " << slot;
        EXPECT_NEAR(expected.y, shader.y, 1e-5) << "shaders, slot " << slot;
        EXPECT_NEAR(expected.z, shader.z, 1e-5) << "shaders, slot " << slot;
        mesh->releaseProcessBuffer(driver.get(), 0);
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
    CSkinShader(const std::vector<video::SShaderParameterDef>& params, u32 attributes)
        : IShader(1, "skin", nullptr), Params(params)
    {
        Stages[video::ESS_VERTEX].Parameters = Params.data();
        Stages[video::ESS_VERTEX].Count = u16(Params.size());
        VertexAttributeMask = attributes;
    }
    void releaseDriverSpecificResources() override {}
    std::vector<video::SShaderParameterDef> Params;
};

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

const video::SShaderParameterDef Matrices = def(video::ESPT_BONE_MATRICES, ESPVT_FLOAT4X4, 2);
const video::SShaderParameterDef Quat0 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 0);
const video::SShaderParameterDef Quat1 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 1);
const video::SShaderParameterDef Quat2 = def(video::ESPT_BONE_QUATERNIONS, ESPVT_FLOAT4, 8, 2);
const video::SShaderParameterDef Texture = def(video::ESPT_BONE_TEXTURE, ESPVT_SAMPLER2D);
const video::SShaderParameterDef TexParams = def(video::ESPT_BONE_TEXTURE_PARAMS, ESPVT_FLOAT);
const video::SShaderParameterDef Mask = def(video::ESPT_WEIGHT_MASK, ESPVT_FLOAT4);

} // namespace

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
    for (video::SShaderParameterDef& d : defs) {
        d.Offset = block;
        block += d.ArraySize * video::detail::SShaderParameterTypeInspection::ValueTypeSize[d.ValueType];
    }
    video::SRenderPass pass;
    pass.Shader = new CSkinShader(defs, PN | SkinStreams);
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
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
    root->updateAbsolutePosition(true);

    intrusive_ptr<video::CMaterial> material = paletteMaterial();
    ASSERT_TRUE(material);
    const video::CMaterialRenderer& r = *material->getMaterialRenderer();
    SSkinCache cache;
    cache.DirtyFlags = SSkinCache::ED_ALL;
    SSkinBuffer buffer;
    buffer.Material = material;

    CColladaHardwareMatrixSkinTechnique matrices(skin, cache, db.getResFile());
    matrices.attach(root);
    matrices.skin(buffer, nullptr);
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
    ASSERT_TRUE(material->getParameter(r.getParameterID(video::ESPT_WEIGHT_MASK, 0), 0u, mask));
    EXPECT_EQ(core::vector4d<f32>(1, 1, 0, 0), mask);

    CColladaHardwareQuatSkinTechnique quaternions(skin, cache, db.getResFile());
    quaternions.attach(root);
    quaternions.skin(buffer, nullptr);
    const u16 q0 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, 0);
    const u16 q1 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(q0 + 1));
    core::vector4d<f32> rotation, dual;
    ASSERT_TRUE(material->getParameter(q0, 1u, rotation));
    ASSERT_TRUE(material->getParameter(q1, 1u, dual));
    // 90 degrees about z: unit length, w = sqrt(1/2), the turn on z alone.
    EXPECT_NEAR(1.0, std::sqrt(rotation.X * rotation.X + rotation.Y * rotation.Y +
                               rotation.Z * rotation.Z + rotation.W * rotation.W), 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), rotation.W, 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), std::fabs(rotation.Z), 1e-6);
    // The dual part carries the knee's skinning translation: t = 2 dual x conjugate(rotation).
    const core::matrix4& knee = cache.MatrixPalette[1];
    const f32 x = rotation.X, y = rotation.Y, z = rotation.Z, w = rotation.W;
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
        SSkinCache failing;
        failing.DirtyFlags = SSkinCache::ED_ALL;
        CColladaHardwareTextureSkinTechnique texture(skin, failing, db.getResFile());
        texture.attach(root);
        texture.init(buffer, nullptr, driver.get(), true);
        buffer.VerifiedTechnique = buffer.InitialisedTechnique = 0;
        texture.skin(buffer, nullptr);
        EXPECT_TRUE(failing.BoneTextureFailed);
        EXPECT_EQ(0xFF, buffer.VerifiedTechnique);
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
    EXPECT_EQ(16, cache.BoneTexture->getWidth());
    EXPECT_EQ(video::EPF_RGBA32F, cache.BoneTexture->getPixelFormat());
    EXPECT_STREQ("TextureSkin", cache.BoneTexture->getName().c_str());
    f32 step = 0;
    ASSERT_TRUE(material->getParameter(r.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0), 0u, step));
    EXPECT_FLOAT_EQ(1.f / 16, step);
    const f32* texels = static_cast<const f32*>(cache.BoneTexture->getData());
    ASSERT_NE(nullptr, texels);
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(knee[4 * c + row], texels[4 * (4 + row) + c]) << row << " " << c;
    // Another mesh's skin gets a texture of its own.
    SSkinCache other;
    other.DirtyFlags = SSkinCache::ED_ALL;
    CColladaHardwareTextureSkinTechnique second(skin, other, db.getResFile());
    second.attach(root);
    second.init(buffer, nullptr, driver.get(), true);
    second.skin(buffer, nullptr);
    ASSERT_TRUE(other.BoneTexture);
    EXPECT_NE(cache.BoneTexture.get(), other.BoneTexture.get());
    EXPECT_STRNE("TextureSkin", other.BoneTexture->getName().c_str());
    for (SSkinCache* c : {&cache, &other}) {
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
        if (c.gpuMaterial)
            mesh->setMaterial(0, paletteMaterial(), nullptr);
        mesh->init(c.initWithDriver ? driver.get() : nullptr, true);
        EXPECT_EQ(!c.gpuMaterial, mesh->needOutputBuffer()) << c.what;
        const int heap = core::getProcessBufferHeapAvailableMemory();
        for (const auto& step : MeshSteps) {
            stepTo(*mesh, step[0]);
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
    d.skins[0].influenceCount = 0;
    d.skins[0].weights.clear();
    CColladaDatabase db;
    intrusive_ptr<CSkinnedMesh> mesh = build(db, d);
    ASSERT_TRUE(mesh);
    mesh->setMaterial(0, paletteMaterial(), nullptr);
    mesh->attach(static_cast<scene::ISceneNode*>(root));
    mesh->init(driver.get(), true);
    const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
    ASSERT_TRUE(proxy);
    const video::CVertexStreams& streams = *proxy->VertexStreams;
    EXPECT_TRUE(streams.getStream(video::EVA_SKIN_INDICES)->Buffer);
    EXPECT_EQ(4u, streams.getStream(video::EVA_SKIN_INDICES)->Stride);
    const video::SVertexStream* weights = streams.getStream(video::EVA_SKIN_WEIGHTS);
    EXPECT_FALSE(weights->Buffer);
}

// Skinned and modular skinned nodes built by scene construction from written files, drawn on a
// recording null driver through the scene manager: the walking character's skin node draws the
// walk as computed by hand (two instances of the file at once too); the modular character
// merges its parts of equal materials into one buffer with re-based indices, switches modules,
// keeps its choices as attributes, refuses bad names and indices, and starts a new merged
// buffer rather than passing 65,536 vertices.
namespace {

// Scene times that land on keys of the walk (frames 15, 30, 75).
const s32 Steps[][2] = {{499, 15}, {999, 30}, {2500, 75}};

class SkinNodes : public CModelFolderTest
{
protected:
    SkinNodes() : CModelFolderTest("skin_nodes") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        // Parts of modular skins are built with the driver of the cache's device.
        cache->setTextureManager(driver->getTextureManager());
        std::string error;
        ASSERT_TRUE(mf::WriteBuiltInEffects(".", error)) << error;
        manager.reset(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                      false);
    }
    void TearDown() override
    {
        for (intrusive_ptr<CRootSceneNode>& r : roots)
            r->remove();
        roots.clear();
        manager.reset();
        cache->setTextureManager(nullptr);
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // A new instance of the written scene with its animator, under the manager's root, its
    // materials on the technique named.
    CRootSceneNode* instance(const char* file, const char* technique = "software")
    {
        CColladaDatabase db(file);
        EXPECT_TRUE(db.isValid());
        intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get(), true), false);
        EXPECT_TRUE(root);
        if (!root)
            return nullptr;
        manager->getRootSceneNode()->addChild(root.get());
        // The walk's timeline starts at the first animation.
        root->onAnimate(0);
        intrusive_ptr<video::CMaterial> material = root->hasMaterial("legMaterial");
        EXPECT_TRUE(material);
        if (material)
            material->setTechnique(material->getMaterialRenderer()->getTechniqueID(technique));
        roots.push_back(root);
        return root.get();
    }

    scene::ISceneNode* bodyChild(CRootSceneNode* root)
    {
        scene::ISceneNode* body = root ? root->getSceneNodeFromName("body") : nullptr;
        return body && !body->getChildren().empty() ? &*body->getChildren().begin() : nullptr;
    }

    void frame(u32 ms)
    {
        for (intrusive_ptr<CRootSceneNode>& r : roots)
            r->onAnimate(ms);
        driver->Draws.clear();
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }

    // The leg's ten vertices of a draw (from `first` on) against the hand values at frame f.
    static void expectLeg(const test::CRecordingDriver::SDraw& draw, u32 first, double f,
                          float widen = 1.f)
    {
        static const unsigned char Records[5][4] = {
            {0, 1, 2, 0}, {0, 1, 2, 0}, {1, 0, 2, 1}, {1, 2, 2, 1}, {2, 1, 2, 2}};
        const std::vector<float> bind = mf::CharacterBindPositions();
        ASSERT_GE(draw.Positions.size(), size_t(first + 10));
        for (u32 v = 0; v < 10; ++v) {
            const SVec b = {widen * bind[3 * v], bind[3 * v + 1], bind[3 * v + 2]};
            const SVec e = SkinnedByHand(Records[v / 2], f, b);
            const core::vector3df got = draw.Positions[first + v];
            EXPECT_NEAR(e.x, got.X, 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(e.y, got.Y, 1e-5) << "vertex " << v << " frame " << f;
            EXPECT_NEAR(e.z, got.Z, 1e-5) << "vertex " << v << " frame " << f;
        }
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
    std::vector<intrusive_ptr<CRootSceneNode>> roots;
};

} // namespace

TEST_F(SkinNodes, AControllerInstanceOfASkinBuildsASkinNodeThatDrawsTheWalk)
{
    ASSERT_TRUE(mf::WriteBytes("character.bdae", mf::WriteModelFile(mf::SkinnedCharacter())));
    // Two instances drawn together: the attribute maps cached per instance-material record
    // serve both.
    CRootSceneNode* first = instance("character.bdae");
    CRootSceneNode* second = instance("character.bdae");
    ASSERT_TRUE(first && second);
    scene::ISceneNode* node = bodyChild(first);
    ASSERT_TRUE(node);
    ASSERT_EQ(ESNT_DAE_SKIN, node->getType());
    EXPECT_EQ(scene::E_CULLING_TYPE(2), node->getAutomaticCulling());
    auto* skinNode = static_cast<CSkinnedMeshSceneNode*>(node);
    EXPECT_EQ(2, skinNode->getColladaMesh()->getType());
    EXPECT_EQ(1u, skinNode->getMaterialCount());
    EXPECT_NE(bodyChild(second), node);

    const int heap = core::getProcessBufferHeapAvailableMemory();
    for (const auto& step : Steps) {
        frame(u32(step[0]));
        ASSERT_EQ(2u, driver->Draws.size()) << step[0];
        for (const test::CRecordingDriver::SDraw& d : driver->Draws) {
            EXPECT_TRUE(d.WorldIdentity);
            EXPECT_EQ(24u, d.Primitives.IndexCount);
            expectLeg(d, 0, step[1]);
        }
        // Memory lent per draw went back.
        EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
    }
    // The box is in world space, the node's transformation the identity while skinned; with
    // skinning off the node is placed by its own transformation (the bind shape is the
    // identity).
    EXPECT_EQ(node->getBoundingBox().MinEdge, node->getTransformedBoundingBox().MinEdge);
    node->getParent()->setPosition(core::vector3df(5, 0, 0));
    first->updateAbsolutePosition(true);
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());
    skinNode->setIsSkinningEnabled(false);
    EXPECT_FLOAT_EQ(5.f, node->getAbsoluteTransformation().getTranslation().X);
    skinNode->setIsSkinningEnabled(true);
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());
}

TEST_F(SkinNodes, TheModularCharacterMergesItsPartsAndSwitchesModules)
{
    ASSERT_TRUE(mf::WriteBytes("modular.bdae", mf::WriteModelFile(mf::ModularCharacter())));
    CRootSceneNode* root = instance("modular.bdae");
    scene::ISceneNode* node = bodyChild(root);
    ASSERT_TRUE(node);
    ASSERT_EQ(ESNT_DAE_MODULAR_SKIN, node->getType());
    EXPECT_EQ(3, node->getRenderingLayer());
    EXPECT_EQ(scene::E_CULLING_TYPE(2), node->getAutomaticCulling());
    auto* modular = static_cast<CModularSkinnedMeshSceneNode*>(node);
    CModularSkinnedMesh* mesh = modular->getModularMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(3, mesh->getType());
    EXPECT_FALSE(mesh->clone());
    EXPECT_EQ(3u, mesh->getModuleCount()); // two categories and one extra slot
    ASSERT_EQ(2u, modular->getCategoryCount());
    EXPECT_STREQ("legs", modular->getCategoryName(0));
    EXPECT_STREQ("shoes", modular->getCategoryName(1));
    EXPECT_EQ(nullptr, modular->getCategoryName(2));
    EXPECT_EQ(2u, modular->getCategoryModuleCount(0));
    EXPECT_STREQ("#wideSkin", modular->getModuleName(0, 1));
    EXPECT_EQ(nullptr, modular->getModuleName(0, 2));
    EXPECT_STREQ("#legSkin", modular->getCurrentModuleName(0));
    EXPECT_STREQ("#shoeSkin", modular->getCurrentModuleName(1));
    EXPECT_EQ(-1, mesh->getCurrentModuleId(2));
    EXPECT_EQ(1, modular->getCategoryId("shoes"));
    EXPECT_EQ(0, modular->getModuleId("#shoeSkin")); // its index in its own category

    // Leg (10 vertices, 24 indices) and shoe (4, 6) share the material: one merged buffer
    // whose shoe indices follow the leg's vertices.
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_TRUE(mesh->getEntry(0).Merged);
    EXPECT_TRUE(mesh->needOutputBuffer());
    const intrusive_ptr<scene::CMeshBuffer> merged = mesh->getMeshBuffer(0);
    ASSERT_TRUE(merged);
    EXPECT_EQ(30u, merged->Primitives.IndexCount);
    EXPECT_EQ(14u, merged->VertexStreams->getVertexCount());

    const int heap = core::getProcessBufferHeapAvailableMemory();
    for (const auto& step : Steps) {
        frame(u32(step[0]));
        ASSERT_EQ(1u, driver->Draws.size());
        const test::CRecordingDriver::SDraw& d = driver->Draws[0];
        ASSERT_EQ(30u, d.Indices.size());
        ASSERT_EQ(14u, d.Positions.size());
        EXPECT_EQ((std::vector<u16>{10, 11, 12, 11, 12, 13}),
                  std::vector<u16>(d.Indices.begin() + 24, d.Indices.end()));
        expectLeg(d, 0, step[1]);
        // The shoe rides on the foot joint alone.
        const SVec toe = JointMap(2, step[1], {0.15, -0.1, 0});
        EXPECT_NEAR(toe.x, d.Positions[13].X, 1e-5);
        EXPECT_NEAR(toe.y, d.Positions[13].Y, 1e-5);
        EXPECT_FALSE(mesh->PreparedBuffers[0]);
        EXPECT_EQ(heap, core::getProcessBufferHeapAvailableMemory());
    }
    EXPECT_TRUE(mesh->getBoundingBox().isPointInside(driver->Draws[0].Positions[13]));

    // The wide leg replaces the leg; choosing it again rebuilds nothing.
    modular->setCategoryModule("legs", "#wideSkin");
    EXPECT_EQ(1, modular->getCurrentModuleId(0));
    const intrusive_ptr<scene::CMeshBuffer> wide = mesh->getMeshBuffer(0);
    EXPECT_NE(merged, wide);
    modular->setCategoryModule(0, 1);
    EXPECT_EQ(wide, mesh->getMeshBuffer(0));
    frame(999);
    ASSERT_EQ(1u, driver->Draws.size());
    expectLeg(driver->Draws[0], 0, 30, 2.f);

    // Bad names and indices change nothing.
    modular->setCategoryModule("hats", "#legSkin");
    modular->setCategoryModule("shoes", "#legSkin"); // a module of another category
    modular->setCategoryModule("shoes", nullptr);
    modular->setCategoryModule(-1, 0);
    modular->setCategoryModule(7, 0);
    modular->setCategoryModule(1, 5);
    mesh->setMaterial(4, nullptr, nullptr);
    EXPECT_EQ(1, modular->getCurrentModuleId(0));
    EXPECT_EQ(0, modular->getCurrentModuleId(1));
    EXPECT_EQ(-1, modular->getCurrentModuleId(9));

    // The choices as attributes: written, changed, read back; "not used (-1)" empties a slot.
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(driver.get()), false);
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ("#wideSkin", attributes->getEnum("legs"));
    modular->setCategoryModule(0, 0);
    node->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(1, modular->getCurrentModuleId(0));
    attributes->setAttribute("shoes", "not used (-1)");
    node->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(-1, modular->getCurrentModuleId(1));
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(24u, mesh->getMeshBuffer(0)->Primitives.IndexCount);

    // Meshes put into the slots directly, their module ids left alone: the leg again rebuilds
    // nothing; the leg in both slots draws it twice; emptying the slots draws nothing.
    const intrusive_ptr<ISkinnedMesh> leg = mesh->getSlot(0).Mesh;
    ASSERT_TRUE(leg);
    EXPECT_EQ(0u, mesh->setModule(0, leg));
    mesh->setModule(1, leg);
    EXPECT_EQ(-1, modular->getCurrentModuleId(1));
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(48u, mesh->getMeshBuffer(0)->Primitives.IndexCount) << "one merged buffer of both";
    const intrusive_ptr<ISkinnedMesh> none[2];
    mesh->setModules(none, 2);
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    const intrusive_ptr<ISkinnedMesh> legOnly[1] = {leg};
    mesh->setModules(legOnly, 1);
    EXPECT_EQ(1u, mesh->getModuleCount());
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(24u, mesh->getMeshBuffer(0)->Primitives.IndexCount);

    // No part at all: no buffer, and the box stays what it was.
    modular->setCategoryModule(0, -1);
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    frame(999);
    EXPECT_TRUE(driver->Draws.empty());
}

TEST_F(SkinNodes, MergedBuffersStopShortOf65536Vertices)
{
    // Two parts of 40,000 vertices each with one material: together they would pass the
    // 16-bit indices, so each gets a merged buffer of its own.
    mf::SModelDesc d = mf::ModularCharacter();
    for (const char* id : {"bigA", "bigB"}) {
        std::vector<float> positions;
        for (u32 v = 0; v < 40000; ++v)
            positions.insert(positions.end(), {float(v % 2) * 0.1f, 2.f - float(v) * 0.00005f, 0.f});
        mf::SGeometryDesc g = d.geometries[0];
        g.id = id;
        g.sources[0] = mf::SourceF32(positions, 3);
        std::vector<float> normals;
        for (u32 v = 0; v < 40000; ++v)
            normals.insert(normals.end(), {0.f, 0.f, 1.f});
        g.sources[1] = mf::SourceF32(normals, 3);
        g.buffers[0].indices.clear();
        for (u32 v = 0; v + 2 < 40000; v += 2)
            g.buffers[0].indices.insert(g.buffers[0].indices.end(), {v, v + 1, v + 2});
        d.geometries.push_back(g);
        mf::SSkinDesc s = d.skins[0];
        s.id = std::string(id) + "Skin";
        s.source = std::string("#") + id;
        s.indices.assign(4 * 40000, 0);
        s.weights.clear();
        for (u32 v = 0; v < 40000; ++v)
            s.weights.insert(s.weights.end(), {1.f, 0.f, 0.f, 0.f});
        d.skins.push_back(s);
    }
    mf::SModularSkinDesc& modular = d.nodes.back().modularSkins[0];
    modular.categories[0].modules.push_back(modular.categories[0].modules[0]);
    modular.categories[0].modules.back().reference = "#bigASkin";
    modular.categories[0].defaultModule = "#bigASkin";
    modular.categories[1].modules.push_back(modular.categories[1].modules[0]);
    modular.categories[1].modules.back().reference = "#bigBSkin";
    modular.categories[1].defaultModule = "#bigBSkin";
    ASSERT_TRUE(mf::WriteBytes("big.bdae", mf::WriteModelFile(d)));
    CRootSceneNode* root = instance("big.bdae");
    auto* node = static_cast<CModularSkinnedMeshSceneNode*>(bodyChild(root));
    ASSERT_TRUE(node && node->getModularMesh());
    CModularSkinnedMesh* mesh = node->getModularMesh();
    ASSERT_EQ(2u, mesh->getMeshBufferCount());
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_TRUE(mesh->getEntry(i).Merged);
        // The strip's last vertex is not indexed: 39,999 vertices a part.
        EXPECT_EQ(39999u, mesh->getMeshBuffer(i)->VertexStreams->getVertexCount());
    }
    frame(999);
    ASSERT_EQ(2u, driver->Draws.size());
    // The second part's last triangle stays at its own last vertices (no wrap to 0).
    const std::vector<u16>& indices = driver->Draws[1].Indices;
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(39996u, indices[indices.size() - 3]);
    EXPECT_EQ(39998u, indices.back());
}

// A modular mesh held past its root's death still switches modules: they are built without the
// root's joints and materials instead of reaching the dead root (freed memory under ASan), and
// the parts built before let go of the dead skeleton's joints.
TEST_F(SkinNodes, AModularMeshHeldPastItsRootSwitchesModulesWithoutIt)
{
    ASSERT_TRUE(mf::WriteBytes("modular.bdae", mf::WriteModelFile(mf::ModularCharacter())));
    CRootSceneNode* root = instance("modular.bdae");
    auto* node = static_cast<CModularSkinnedMeshSceneNode*>(bodyChild(root));
    ASSERT_TRUE(node && node->getModularMesh());
    const intrusive_ptr<CModularSkinnedMesh> held(node->getModularMesh());
    // One frame: the parts find their joints.
    frame(999);
    auto* shoe = static_cast<CSkinnedMesh*>(held->getSlot(1).Mesh.get());
    ASSERT_TRUE(shoe);
    ASSERT_FALSE(shoe->getCache().JointPointers.empty());
    EXPECT_TRUE(shoe->getCache().JointPointers[0]);
    for (intrusive_ptr<CRootSceneNode>& r : roots)
        r->remove();
    roots.clear();
    EXPECT_EQ(1u, held->getReferenceCount());
    // The parts let go of the dead skeleton: their joints keep the bind pose instead of
    // pointing into freed nodes.
    held->onAnimate(1500);
    held->getBoundingBox();
    for (const core::matrix4* joint : shoe->getCache().JointPointers)
        EXPECT_EQ(nullptr, joint);
    held->setCategoryModule("legs", "#wideSkin", true);
    EXPECT_EQ(1, held->getCurrentModuleId(0));
    held->setCategoryModule(0, -1, true);
    EXPECT_EQ(-1, held->getCurrentModuleId(0));
}

// Skinning arithmetic: the palette's product order, the CPU blend's weight list rules and its
// checks of joint indices from the data, the skin box with rotated joint boxes, and the GPU
// palettes' layouts (dual quaternions in the shaders' convention, bone texture texels).
using namespace vantry::collada::detail;

namespace {

core::matrix4 Translation(f32 x, f32 y, f32 z)
{
    core::matrix4 m;
    m.makeIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m.setIdentityFlag(false);
    return m;
}

// A turn about z by `degrees` (column-major: element 4c + r is row r of column c).
core::matrix4 TurnZ(f32 degrees, f32 tx = 0, f32 ty = 0, f32 tz = 0)
{
    core::matrix4 m = Translation(tx, ty, tz);
    const f32 a = degrees * 3.14159265f / 180.f;
    m[0] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
    m[5] = std::cos(a);
    return m;
}

core::vector3df Apply(const core::matrix4& m, f32 x, f32 y, f32 z)
{
    return core::vector3df(m[0] * x + m[4] * y + m[8] * z + m[12],
                           m[1] * x + m[5] * y + m[9] * z + m[13],
                           m[2] * x + m[6] * y + m[10] * z + m[14]);
}

// A skin vertex record: indices, then `n` weights.
std::vector<u8> Record(std::initializer_list<u8> indices, std::initializer_list<f32> weights)
{
    std::vector<u8> r(4 + 4 * weights.size(), 0);
    u32 i = 0;
    for (u8 index : indices)
        r[i++] = index;
    i = 0;
    for (f32 w : weights)
        std::memcpy(&r[4 + 4 * i++], &w, 4);
    return r;
}

} // namespace

TEST(Skinning, PaletteIsJointTimesInverseBindTimesBindShape)
{
    const core::matrix4 a = Translation(1, 0, 0);
    const core::matrix4 b = Translation(0, 2, 0);
    core::matrix4 s;
    s.makeIdentity();
    s[0] = s[5] = s[10] = 2.f;
    s.setIdentityFlag(false);
    core::matrix4 identity;
    identity.makeIdentity();
    identity.setIdentityFlag(true);
    const core::matrix4* joints[3] = {&a, nullptr, &identity};
    const core::matrix4 binds[3] = {b, b, b};
    std::vector<core::matrix4> palette;
    BuildMatrixPalette(joints, binds, 3, s, palette);
    ASSERT_EQ(3u, palette.size());
    // (1, 1, 1): scaled to (2, 2, 2), bind-inverted to (2, 4, 2), moved by the joint to (3, 4, 2).
    struct SCase { u32 joint; core::vector3df expected; };
    static const SCase cases[] = {
        {0, {3, 4, 2}},
        {1, {2, 4, 2}}, // a joint not found keeps the bind pose
        {2, {2, 4, 2}}, // a joint flagged identity contributes B x S
    };
    for (const SCase& c : cases) {
        const core::vector3df v = Apply(palette[c.joint], 1, 1, 1);
        EXPECT_FLOAT_EQ(c.expected.X, v.X) << c.joint;
        EXPECT_FLOAT_EQ(c.expected.Y, v.Y) << c.joint;
        EXPECT_FLOAT_EQ(c.expected.Z, v.Z) << c.joint;
        EXPECT_FALSE(palette[c.joint].getIdentityFlag());
        EXPECT_EQ(1.f, palette[c.joint][15]);
    }
}

// Joints: 0 moves +x, 1 moves +y, 2 moves +z by 100, 3 turns 90 degrees about z.
TEST(Skinning, SoftwareBlendFollowsTheWeightListRules)
{
    const std::vector<core::matrix4> palette = {Translation(1, 0, 0), Translation(0, 1, 0),
                                                Translation(0, 0, 100), TurnZ(90)};
    struct SCase
    {
        const char* what;
        u32 influences;
        std::vector<u8> record;
        f32 position[3], normal[3];
    };
    const SCase cases[] = {
        {"first weight 0: origin", 4, Record({0, 1, 2, 3}, {0.f, 1.f, 1.f, 1.f}), {0, 0, 0}, {0, 0, 0}},
        {"no influences: origin", 0, Record({0, 0, 0, 0}, {}), {0, 0, 0}, {0, 0, 0}},
        {"third weight 0 ends the list", 4, Record({0, 1, 2, 2}, {0.7f, 0.3f, 0.f, 0.5f}),
         {0.7f + 1.f, 0.3f + 2.f, 3.f}, {1, 0, 0}},
        {"two influences ignore indices 2 and 3", 2, Record({0, 1, 2, 2}, {0.5f, 0.5f}),
         {1.5f, 2.5f, 3.f}, {1, 0, 0}},
        {"an index past the joints adds nothing", 4, Record({0, 200, 2, 2}, {0.5f, 0.5f, 0.f, 0.f}),
         {0.5f * 2.f, 0.5f * 2.f, 0.5f * 3.f}, {0.5f, 0, 0}},
        {"normals turn without moving", 1, Record({3, 0, 0, 0}, {1.f}), {-2.f, 1.f, 3.f}, {0, 1, 0}},
    };
    const f32 p[3] = {1, 2, 3};
    const f32 n[3] = {1, 0, 0};
    for (const SCase& c : cases) {
        f32 outP[3] = {9, 9, 9}, outN[3] = {9, 9, 9};
        SkinVertices(palette, c.record.data(), c.influences, p, n, 0, 1, outP, outN);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.position[k], outP[k], 1e-5f) << c.what << " position " << k;
            EXPECT_NEAR(c.normal[k], outN[k], 1e-5f) << c.what << " normal " << k;
        }
    }
}

TEST(Skinning, BoxCoversEveryJointAndAllCornersOfTurnedJointBoxes)
{
    // Without joint boxes: the joint positions.
    const core::matrix4 a = Translation(1, 2, 3), b = Translation(-1, 0, 5);
    const core::matrix4* two[2] = {&a, &b};
    core::aabbox3df box = ComputeSkinBox(two, 2, nullptr);
    EXPECT_EQ(core::vector3df(-1, 0, 3), box.MinEdge);
    EXPECT_EQ(core::vector3df(1, 2, 5), box.MaxEdge);

    // A unit box turned 45 degrees about z reaches sqrt(2) along x and y.
    const core::matrix4 turned = TurnZ(45);
    const core::matrix4* one[1] = {&turned};
    const f32 unit[6] = {-1, -1, -1, 1, 1, 1};
    box = ComputeSkinBox(one, 1, unit);
    EXPECT_NEAR(std::sqrt(2.f), box.MaxEdge.X, 1e-5f);
    EXPECT_NEAR(std::sqrt(2.f), box.MaxEdge.Y, 1e-5f);
    EXPECT_NEAR(-std::sqrt(2.f), box.MinEdge.X, 1e-5f);

    // 256 joints and more all count; the last one lies far out.
    std::vector<core::matrix4> many(300, Translation(0, 0, 0));
    many.back() = Translation(50, 0, 0);
    std::vector<const core::matrix4*> ptrs;
    for (const core::matrix4& m : many)
        ptrs.push_back(&m);
    box = ComputeSkinBox(ptrs.data(), 300, nullptr);
    EXPECT_EQ(50.f, box.MaxEdge.X);

    // No joints: empty.
    box = ComputeSkinBox(nullptr, 0, nullptr);
    EXPECT_GT(box.MinEdge.X, box.MaxEdge.X);
}

TEST(Skinning, DualQuaternionKeepsTheShadersConvention)
{
    // 90 degrees about z moved to (1, 2, 3): w = sqrt(1/2) and, in this convention, z = -sqrt(1/2).
    const SDualQuaternion q = MatrixToDualQuaternion(TurnZ(90, 1, 2, 3));
    const f32 r = std::sqrt(0.5f);
    const f32 expectedRotation[4] = {0, 0, -r, r};
    const f32 expectedDual[4] = {-0.5f * r, 1.5f * r, 1.5f * r, 1.5f * r};
    f32 length = 0;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(expectedRotation[k], q.rotation[k], 1e-6f) << k;
        EXPECT_NEAR(expectedDual[k], q.dual[k], 1e-6f) << k;
        length += q.rotation[k] * q.rotation[k];
    }
    EXPECT_NEAR(1.f, length, 1e-6f);
    // The other branches of the extraction: turns of 180 degrees about x, y and z.
    struct SCase { f32 m0, m5, m10; int axis; };
    static const SCase cases[] = {{1, -1, -1, 0}, {-1, 1, -1, 1}, {-1, -1, 1, 2}};
    for (const SCase& c : cases) {
        core::matrix4 m = Translation(0, 0, 0);
        m[0] = c.m0, m[5] = c.m5, m[10] = c.m10;
        const SDualQuaternion h = MatrixToDualQuaternion(m);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(k == c.axis ? 1.f : 0.f, h.rotation[k], 1e-6f) << c.axis << " " << k;
    }
}

// A scale anywhere in the skinning matrix (the turned and moved joint above times a bind
// shape scaling by s) still gives the unit rotation and the dual part of the unscaled joint,
// in every branch of the extraction; the scale travels apart, one factor per axis.
TEST(Skinning, DualQuaternionOfAScaledMatrixIsUnitWithItsScaleApart)
{
    struct SCase { const char* what; core::matrix4 joint; };
    core::matrix4 half = Translation(4, 5, 6);
    half[0] = 1, half[5] = -1, half[10] = -1; // 180 degrees about x
    core::matrix4 halfY = Translation(0, 0, 0);
    halfY[0] = -1, halfY[5] = 1, halfY[10] = -1;
    core::matrix4 halfZ = Translation(-1, 0, 2);
    halfZ[0] = -1, halfZ[5] = -1, halfZ[10] = 1;
    const SCase cases[] = {{"90 degrees about z", TurnZ(90, 1, 2, 3)},
                           {"180 degrees about x", half},
                           {"180 degrees about y", halfY},
                           {"180 degrees about z", halfZ}};
    for (const SCase& c : cases) {
        const SDualQuaternion rigid = MatrixToDualQuaternion(c.joint);
        for (f32 s : {0.01f, 2.54f, 100.f}) {
            core::matrix4 bindShape = Translation(0, 0, 0);
            bindShape[0] = bindShape[5] = bindShape[10] = s;
            const SDualQuaternion q = MatrixToDualQuaternion(SkinAffineProduct(c.joint, bindShape));
            f32 length = 0;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(rigid.rotation[k], q.rotation[k], 1e-6f) << c.what << " x " << s;
                EXPECT_NEAR(rigid.dual[k], q.dual[k], 1e-5f) << c.what << " x " << s;
                length += q.rotation[k] * q.rotation[k];
            }
            EXPECT_NEAR(1.f, length, 1e-6f) << c.what << " x " << s;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(s, q.scale[k], 1e-6f * s) << c.what << " x " << s;
            EXPECT_EQ(1.f, q.scale[3]);
        }
    }
}

TEST(Skinning, BoneTextureHoldsFourTexelsAJointInRows)
{
    EXPECT_EQ(16u, BoneTextureWidth(3, false)); // 12 raised to a power of two: step 1/16
    EXPECT_EQ(12u, BoneTextureWidth(3, true));
    EXPECT_EQ(1u, BoneTextureWidth(0, false));
    const std::vector<core::matrix4> palette = {Translation(0, 0, 0), TurnZ(90, 7, 8, 9)};
    std::vector<f32> texels(4 * 8, -5.f);
    WriteBoneTexels(palette, texels.data(), 8);
    const f32* j1 = &texels[4 * 4];
    const f32 expected[16] = {palette[1][0], palette[1][4], palette[1][8], 7,
                              palette[1][1], palette[1][5], palette[1][9], 8,
                              palette[1][2], palette[1][6], palette[1][10], 9,
                              0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(expected[k], j1[k]) << k;
    // A texture too narrow for a joint gets none of its texels.
    std::vector<f32> narrow(4 * 6, -5.f);
    WriteBoneTexels(palette, narrow.data(), 6);
    EXPECT_EQ(-5.f, narrow[4 * 4]);
}

// The written walking character end to end: its streamed walk clip played by the scene-node
// animator on a joint tree, the joints' transformations at three times against hand values,
// its skin read with every part checked, and its vertices skinned on the CPU against hand
// values. Also the skin checks on damaged skin bodies.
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
    CJoint* joints[3] = {};
    CJoint* root = MakeSkeleton(joints);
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
