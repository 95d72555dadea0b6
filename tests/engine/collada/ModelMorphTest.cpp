// Morphing meshes, vertex attribute maps and particle systems from written model files, on a
// recording null driver: the blend for both methods and the first-contributor rules (the
// blended positions the driver draws), weight animation through the morph's id, the
// preparation answers and their release, attribute maps per driver family with their cache,
// and the particle and force nodes of a scene with their registration at the root.
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/core/InitSteps.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ParticleSamples.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A recording driver of the OpenGL ES 2.0 family (binding lists are chosen by driver type).
class CFamilyDriver : public test::CRecordingDriver
{
public:
    explicit CFamilyDriver(video::E_DRIVER_TYPE type) : Type(type) {}
    video::E_DRIVER_TYPE getDriverType() const override { return Type; }
    video::E_DRIVER_TYPE Type;
};

class ModelMorph : public ov::test::CModelFolderTest
{
protected:
    ModelMorph() : CModelFolderTest("model_morph") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        manager.reset(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                      false);
    }
    void TearDown() override
    {
        manager.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // The morph scene's mesh node and morphing mesh.
    CMeshSceneNode* morphNode(CRootSceneNode& root)
    {
        for (scene::ISceneNode& n : root.getChildren())
            for (scene::ISceneNode& c : n.getChildren())
                if (c.getType() == ESNT_DAE_MESH)
                    return static_cast<CMeshSceneNode*>(&c);
        return nullptr;
    }

    // The y of the first vertex the driver drew in the last frame.
    std::vector<f32> drawnY()
    {
        driver->Draws.clear();
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        std::vector<f32> y;
        for (const auto& d : driver->Draws)
            if (!d.Positions.empty())
                y.push_back(d.Positions[0].Y);
        return y;
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

TEST_F(ModelMorph, BlendsByMethodAndWeights)
{
    // The base's first vertex is at y -0.5, target 1's at 0.5, target 2's at 1.5.
    struct
    {
        u32 method;
        f32 w1, w2;
        f32 y;
    } cases[] = {
        {0, 0.25f, 0.5f, 0.25f * -0.5f + 0.25f * 0.5f + 0.5f * 1.5f}, // w0 = 0.25
        {0, 1.f, 0.f, 0.5f},                                          // a plain copy of target 1
        {0, 0.f, 0.f, -0.5f},                                         // only the base
        {1, 0.5f, 0.f, -0.5f + 0.5f * 0.5f},                          // relative: base + 0.5 t1
        {0, 1e-7f, 1.f - 1e-7f, 1e-7f * 0.5f + (1.f - 1e-7f) * 1.5f}, // w0 ~ 0 is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method * 100 + c.w1);
        ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(c.method))));
        CColladaDatabase db("morph.bdae");
        intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
        ASSERT_TRUE(root);
        CMeshSceneNode* node = morphNode(*root);
        ASSERT_TRUE(node);
        CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(node->getColladaMesh().get());
        ASSERT_TRUE(morph);
        EXPECT_EQ(1, morph->getType());
        EXPECT_EQ(morph, root->getMorphingMesh("morph"));
        ASSERT_EQ(2u, morph->getTargetCount());
        EXPECT_FLOAT_EQ(0.25f, *morph->getWeight(0));
        EXPECT_EQ(nullptr, morph->getWeight(2));
        *morph->getWeight(0) = c.w1;
        *morph->getWeight(1) = c.w2;
        manager->getRootSceneNode()->addChild(root.get());
        root->updateAbsolutePosition(true);
        const std::vector<f32> y = drawnY();
        ASSERT_EQ(1u, y.size());
        EXPECT_NEAR(c.y, y[0], 1e-6f);
        // The lent memory went back after the draw: nothing stays marked prepared.
        EXPECT_FALSE(morph->PreparedBuffers.test(0));
        root->remove();
        manager->clear();
    }
}

TEST_F(ModelMorph, AMorphWithoutABaseOrOverItselfIsNoMesh)
{
    ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(0))));
    CColladaDatabase db("morph.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    CMeshSceneNode* node = morphNode(*root);
    ASSERT_TRUE(node);
    CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(node->getColladaMesh().get());
    ASSERT_TRUE(morph);
    // A morph whose base cannot be built is no mesh.
    mf::SModelDesc broken = mf::MorphScene(0);
    broken.morphs[0].source = "#nothing";
    ASSERT_TRUE(mf::WriteBytes("broken.bdae", mf::WriteModelFile(broken)));
    CColladaDatabase bad("broken.bdae");
    EXPECT_FALSE(bad.constructController(driver.get(), bad.getController("morph"), nullptr));
    // A morph whose base is itself stops.
    mf::SModelDesc loop = mf::MorphScene(0);
    loop.morphs[0].source = "#morph";
    ASSERT_TRUE(mf::WriteBytes("loop.bdae", mf::WriteModelFile(loop)));
    CColladaDatabase looped("loop.bdae");
    EXPECT_FALSE(looped.constructController(driver.get(), looped.getController("morph"), nullptr));
}

TEST_F(ModelMorph, PreparationAnswersAndRelease)
{
    ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(1))));
    CColladaDatabase db("morph.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("morph"));
    ASSERT_TRUE(morph);
    // Registration without storage in the binding: nothing written, 16.
    EXPECT_EQ(u32(video::EDAR_FAILED), morph->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
    // Drawing: lent memory (4), marked prepared until released.
    EXPECT_EQ(u32(video::EDAR_SUCCESS), morph->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
    EXPECT_TRUE(morph->PreparedBuffers.test(0));
    morph->releaseProcessBuffer(driver.get(), 0);
    EXPECT_FALSE(morph->PreparedBuffers.test(0));
    // Kept buffers (perDraw false): blended once at registration while dirty.
    morph->init(driver.get(), false);
    EXPECT_TRUE(morph->PreparedBuffers.test(0));
    EXPECT_TRUE(morph->DirtyBuffers.test(0));
    morph->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0);
    EXPECT_FALSE(morph->DirtyBuffers.test(0));
    const video::SVertexStream* p =
        morph->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION);
    ASSERT_TRUE(p->Buffer && p->Buffer->getData());
    const f32* first = reinterpret_cast<const f32*>(static_cast<const u8*>(p->Buffer->getData()) +
                                                    p->Offset);
    EXPECT_FLOAT_EQ(-0.5f + 0.25f * 0.5f + 0.5f * 1.5f, first[1]);
    // Past the buffers: nothing.
    EXPECT_EQ(u32(video::EDAR_FAILED), morph->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 7));
}

TEST_F(ModelMorph, AttributeMapsByDriverFamilyAreCachedPerInstanceMaterial)
{
    mf::SModelDesc d = mf::QuadScene();
    // The list of the OpenGL ES 2.0 family binds shader slot 3 from the texture coordinates
    // for a technique named as the renderer's first; every other technique gets the default.
    mf::STechniqueBindingDesc binding;
    binding.passes = {{{3, 1}, {0, 0}}};
    struct
    {
        video::E_DRIVER_TYPE type;
        bool maps;
    } cases[] = {{video::EDT_NULL, false}, {video::E_DRIVER_TYPE(8), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        intrusive_ptr<CFamilyDriver> family(new CFamilyDriver(c.type), false);
        // The renderer the driver makes of the effect names the technique bound.
        {
            ASSERT_TRUE(mf::WriteBytes("maps.bdae", mf::WriteModelFile(d)));
            CColladaDatabase probe("maps.bdae");
            intrusive_ptr<video::CMaterial> m =
                probe.constructMaterial(family.get(), probe.getMaterial(0), nullptr);
            if (m && m->getMaterialRenderer())
                binding.technique = m->getMaterialRenderer()->getTechnique(0).Name.c_str();
        }
        cache->unloadAll();
        mf::SModelDesc bound = d;
        bound.nodes[0].meshInstances[0].materials[0].bindings[3] = {binding};
        ASSERT_TRUE(mf::WriteBytes("maps.bdae", mf::WriteModelFile(bound)));
        CColladaDatabase db("maps.bdae");
        const res::File& f = db.getFile();
        const SNode* left = db.getNode("left");
        ASSERT_TRUE(left);
        const SInstanceGeometry* instance =
            f.get(res::ptr<SInstanceGeometry>{f.at(left->instances, 0)->ref});
        ASSERT_TRUE(instance);
        const SInstanceMaterial* im = f.at(instance->materials, 0);
        intrusive_ptr<IMesh> mesh = db.constructGeometry(family.get(), db.getGeometry("quadA"));
        intrusive_ptr<video::CMaterial> material =
            db.constructMaterial(family.get(), db.getMaterial(0), nullptr);
        ASSERT_TRUE(mesh && material);
        CColladaFactory* factory = CColladaDatabase::DefaultFactory;
        intrusive_ptr<video::CMaterialVertexAttributeMap> first =
            factory->createMaterialVertexAttributeMap(db, im, mesh.get(), material, 0, false);
        if (!c.maps) {
            EXPECT_FALSE(first);
        } else {
            ASSERT_TRUE(first);
            EXPECT_EQ(first, factory->createMaterialVertexAttributeMap(db, im, mesh.get(),
                                                                       material, 0, false));
            intrusive_ptr<video::CMaterialVertexAttributeMap> rebuilt =
                factory->createMaterialVertexAttributeMap(db, im, mesh.get(), material, 0, true);
            EXPECT_NE(first, rebuilt);
            EXPECT_EQ(first, factory->createMaterialVertexAttributeMap(db, im, mesh.get(),
                                                                       material, 0, false));
            // Streams of quadA: Position 0, TexCoord0 1, Normal 2.
            const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
            // A renderer without passes (the pink fall-back of a driver that compiles no
            // shaders) has no map entries to fill.
            const bool passes = renderer.getTechniqueCount() && renderer.getPassCount(0);
            if (passes) {
            ASSERT_TRUE(first->get(0, 0));
            EXPECT_EQ(1, (*first->get(0, 0))[3]);
            EXPECT_EQ(0, (*first->get(0, 0))[0]);
            EXPECT_EQ(255, (*first->get(0, 0))[video::EVA_NORMAL]);
            for (u8 t = 1; t < renderer.getTechniqueCount() && renderer.getPassCount(t); ++t) {
                ASSERT_TRUE(first->get(t, 0));
                EXPECT_EQ(2, (*first->get(t, 0))[video::EVA_NORMAL]);
            }
            }
        }
        mesh.reset();
        material.reset();
        cache->unloadAll();
        family->clearImplementationDependentData();
    }
}

TEST_F(ModelMorph, ParticleAndForceNodesRegisterWithTheRoot)
{
    ASSERT_TRUE(mf::WriteBytes("ps.bdae", mf::WriteModelFile(mf::ParticleShowcase())));
    CColladaDatabase db("ps.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    for (const char* id : {"fountain", "pebbles", "sparks"}) {
        SCOPED_TRACE(id);
        scene::ISceneNode* node = root->getParticleSystem(id);
        ASSERT_TRUE(node);
        EXPECT_STREQ(id, node->getUID());
        EXPECT_TRUE(node->getParent());
    }
    EXPECT_EQ(ParticleSystemNodeType, u32(root->getParticleSystem("fountain")->getType()));
    EXPECT_EQ(VantryNewParticleSystemNodeType, u32(root->getParticleSystem("sparks")->getType()));
    scene::ISceneNode* gravity = root->getSceneNodeFromUID("gravityNode");
    ASSERT_TRUE(gravity);
    ASSERT_EQ(1u, gravity->getChildren().size());
    EXPECT_EQ(ForceNodeType, u32(gravity->getChildren().begin()->getType()));
    // The scene animates and draws.
    manager->getRootSceneNode()->addChild(root.get());
    for (u32 t = 0; t < 5; ++t) {
        manager->update(33.f, false);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
    root->remove();
}

TEST_F(ModelMorph, CrossedQuadsLieInThreePlanes)
{
    intrusive_ptr<scene::CMeshBuffer> b = createCrossedQuadsBuffer(driver.get());
    ASSERT_TRUE(b);
    EXPECT_EQ(36u, b->Primitives.IndexCount);
    EXPECT_EQ(24u, b->VertexStreams->getVertexCount());
    const video::SVertexStream* p = b->VertexStreams->getStream(video::EVA_POSITION);
    const video::SVertexStream* n = b->VertexStreams->getStream(video::EVA_NORMAL);
    const u8* data = static_cast<const u8*>(p->Buffer->getData());
    const u16* indices = static_cast<const u16*>(b->Primitives.IndexBuffer->getData());
    for (u32 v = 0; v < 24; ++v) {
        const f32* pos = reinterpret_cast<const f32*>(data + v * p->Stride + p->Offset);
        const f32* nor = reinterpret_cast<const f32*>(data + v * n->Stride + n->Offset);
        const u32 axis = 2 - v / 8; // z = 0, y = 0, x = 0 planes
        EXPECT_EQ(0.f, pos[axis]) << v;
        EXPECT_EQ((v / 4) % 2 ? -1.f : 1.f, nor[axis]) << v;
    }
    EXPECT_EQ(20, indices[30]);
    EXPECT_EQ(23, indices[35]);
}

} // namespace
