// A written model scene compiled into batches the way the batchfile tool does it: the scene of
// mesh nodes (a quad, an interleaved quad and a turned, scaled child quad of another material)
// drawn as the model's nodes, as the compiled batch node and as the batch node loaded from the
// batch file written of it (both byte orders). The three frames draw the same world-space
// triangles, the batched ones in one draw per batch.
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/batchfile/lib/BatchFileWriter.h"
#include "tools/batchfile/lib/ModelSceneBatch.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace vantry;
namespace mf = ov::modelfile;

namespace {

typedef std::array<float, 9> Triangle;

// The quad scene with a second material of the same effect ("matBlue", technique "solid") on a
// child of "left": 3 units up, turned a quarter about z, scaled by 2.
mf::SModelDesc ModelScene()
{
    mf::SModelDesc d = mf::QuadScene();
    mf::SMaterialDesc blue = d.materials[0];
    blue.id = "matBlue";
    d.materials.push_back(blue);
    mf::SNodeDesc up;
    up.id = "up";
    up.position[1] = 3;
    up.rotation[2] = std::sqrt(0.5f);
    up.rotation[3] = std::sqrt(0.5f);
    up.scale[0] = up.scale[1] = up.scale[2] = 2;
    mf::SMeshInstanceDesc instance = d.nodes[0].meshInstances[0];
    instance.materials[0].reference = "#matBlue";
    instance.materials[0].materialIndex = 1;
    up.meshInstances.push_back(instance);
    d.nodes[0].children.push_back(up);
    return d;
}

// Every triangle the driver drew, in world space, sorted.
std::vector<Triangle> worldTriangles(const test::CRecordingDriver& driver)
{
    std::vector<Triangle> out;
    for (const test::CRecordingDriver::SDraw& d : driver.Draws)
        for (size_t i = 0; i + 2 < d.Indices.size(); i += 3) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                if (d.Indices[i + k] >= d.Positions.size())
                    return {};
                core::vector3df p = d.Positions[d.Indices[i + k]];
                d.World.transformVect(p);
                t[3 * k] = p.X;
                t[3 * k + 1] = p.Y;
                t[3 * k + 2] = p.Z;
            }
            out.push_back(t);
        }
    for (Triangle& t : out)
        for (float& f : t)
            f = std::round(f * 1e4f) / 1e4f; // the bake and the matrix round alike to 1e-4
    std::sort(out.begin(), out.end());
    return out;
}

class BatchModelScene : public ov::test::CModelFolderTest
{
protected:
    BatchModelScene() : CModelFolderTest("batch_model_scene") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        manager.reset(new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 1, -20),
                                                   core::vector3df(0, 1, 0), false);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
        ASSERT_TRUE(mf::WriteBytes("model.bdae", mf::WriteModelFile(ModelScene())));
    }
    void TearDown() override
    {
        manager->getRootSceneNode()->removeAll();
        manager.reset();
        cache->unloadAll();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    std::vector<Triangle> frame()
    {
        ++os::Timer::TickCount;
        driver->Draws.clear();
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        return worldTriangles(*driver);
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

} // namespace

TEST_F(BatchModelScene, CompiledAndLoadedBatchesDrawTheModelsTriangles)
{
    collada::CRootSceneNode* root =
        ov::batchfile::AddModelScene(*manager, "model.bdae", video::EVAM_POSITION);
    ASSERT_NE(nullptr, root);
    root->setAutomaticCulling(scene::EAC_OFF);
    const std::vector<Triangle> source = frame();
    ASSERT_EQ(6u, source.size()) << "three quads";
    ASSERT_EQ(3u, driver->Draws.size());

    ::testing::internal::CaptureStdout();
    scene::CBatchSceneNode* compiled = ov::batchfile::CompileSubtree(*manager, root);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, compiled);
    compiled->setSegmentCulling(scene::EAC_OFF);
    scene::CBatchMesh& mesh = *compiled->getBatchMesh();
    EXPECT_EQ(3u, mesh.getSegmentCount());
    ASSERT_GE(mesh.getMeshBufferCount(), 1u);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(source, frame());
    EXPECT_EQ(mesh.getMeshBufferCount(), driver->Draws.size());
    for (const auto& d : driver->Draws) // batches are baked in world space
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i % 5 == 0 ? 1.f : 0.f, d.World[i]) << "world matrix element " << i;

    for (os::E_ENDIAN endian : {os::EE_LITTLE, os::EE_BIG}) {
        SCOPED_TRACE(endian == os::EE_BIG ? "big-endian" : "little-endian");
        std::vector<u8> file = ov::batchfile::WriteBatchFile(mesh, driver.get(), endian, false);
        ASSERT_FALSE(file.empty());
        io::IReadFile* f = io::createMemoryReadFile(file.data(), long(file.size()), "model.bat", false);
        scene::CBatchSceneNode* loaded = new scene::CBatchSceneNode(-1);
        manager->getRootSceneNode()->addChild(loaded);
        loaded->drop();
        loaded->getBatchMesh()->load(f, driver.get(), nullptr, nullptr, nullptr);
        f->drop();
        ASSERT_EQ(mesh.getMeshBufferCount(), loaded->getBatchMesh()->getMeshBufferCount());
        loaded->setup(false, driver.get());
        loaded->setSegmentCulling(scene::EAC_OFF);
        compiled->setVisible(false);
        EXPECT_EQ(source, frame());
        EXPECT_EQ(mesh.getMeshBufferCount(), driver->Draws.size());
        for (u32 k = 0; k < mesh.getMeshBufferCount(); ++k)
            EXPECT_EQ(mesh.getMaterial(k)->getMaterialRenderer(),
                      loaded->getBatchMesh()->getMaterial(k)->getMaterialRenderer())
                << "batch " << k;
        loaded->remove();
        compiled->setVisible(true);
    }
}

// The layout shaders replace only passes whose shader reads nothing, once.
TEST_F(BatchModelScene, LayoutShadersGoOnlyWhereNothingIsRead)
{
    collada::CRootSceneNode* root =
        ov::batchfile::AddModelScene(*manager, "model.bdae", video::EVAM_POSITION | video::EVAM_NORMAL);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(2u, root->getMaterialCount());
    const video::IShader* shader =
        root->getMaterial(0)->getMaterialRenderer()->getPassShader(0, 0);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(2u, shader->getVertexAttributeCount());
    EXPECT_EQ(u32(video::EVAM_POSITION | video::EVAM_NORMAL), shader->getVertexAttributeMask());
    EXPECT_EQ(0u, ov::batchfile::UseLayoutShaders(*root, driver.get(), video::EVAM_POSITION));
}
