// Skinned and modular skinned nodes built by scene construction from written files, drawn on a
// recording null driver through the scene manager: the walking character's skin node draws the
// walk as computed by hand (two instances of the file at once too); the modular character
// merges its parts of equal materials into one buffer with re-based indices, switches modules,
// keeps its choices as attributes, refuses bad names and indices, and starts a new merged
// buffer rather than passing 65,536 vertices.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaModularSkinnedMesh.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantry;
using namespace vantry::collada;
using namespace ov::test;
namespace mf = ov::modelfile;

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
