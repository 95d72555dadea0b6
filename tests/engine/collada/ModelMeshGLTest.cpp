// A written model file drawn on the OpenGL ES driver (Mesa): a static quad and a morph whose
// buffer uses vertices 4 to 7, so the lent process buffer is addressed with a negative stream
// offset, both with a built-in effect that only the model file's reference into the default
// effects file names (the driver has made no built-in type); pixel probes.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLTestContext.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>

using namespace vantry;
using testsupport::GLTestContext;
namespace mf = ov::modelfile;

namespace {

// A built-in type whose effect the model's material names, the diffuse colour set on the
// material (none for a type without one) and the colours then expected of the red quad and the
// green morph.
struct SBuiltInCase
{
    const char* label;
    video::E_MATERIAL_TYPE type;
    bool tinted;
    video::SColorf tint;
    u32 quad, morph;
};

void PrintTo(const SBuiltInCase& c, std::ostream* os) { *os << c.label; }

class ModelMeshGL : public testsupport::GLTest, public ::testing::WithParamInterface<SBuiltInCase>
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf meshgl && mkdir -p meshgl"));
        std::string error;
        ASSERT_TRUE(mf::WriteBuiltInEffects("meshgl", error)) << error;
        ASSERT_EQ(0, chdir("meshgl"));
        device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false,
                              false, false, nullptr);
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        if (device)
            device->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
        testsupport::GLTest::TearDown();
    }

    // The pixel of the picture at normalised device coordinates (x, y), as 0xAABBGGRR.
    static u32 at(const intrusive_ptr<video::CImage>& picture, float x, float y)
    {
        const video::SColor c =
            picture->getPixel(u32((x + 1) * 0.5f * 1024), u32((1 - y) * 0.5f * 600));
        return 0xFF000000u | u32(c.getBlue()) << 16 | u32(c.getGreen()) << 8 | c.getRed();
    }

    std::string start;
    IDevice* device = nullptr;
};

// The materials name an effect of another file ("DefaultEffects.bdae") on a fresh device that
// has made no built-in type: its renderer is built from that file's records (read through the
// material's own file it had no passes and drew nothing), and the driver's built-in type made
// afterwards is that renderer.
TEST_P(ModelMeshGL, ABuiltInEffectNamedOnlyByTheModelFileDraws)
{
    const SBuiltInCase& param = GetParam();
    const std::string effect = mf::BuiltInTypeNames()[size_t(param.type)];
    ASSERT_TRUE(mf::WriteBytes("coloured.bdae", mf::WriteModelFile(mf::ColouredScene(effect))));
    scene::CSceneManager* manager = device->getSceneManager();
    video::IVideoDriver* driver = device->getVideoDriver();
    // Through getMesh, as a level would: the scene goes under the manager's root.
    EXPECT_FALSE(manager->getMesh("coloured.bdae"));
    ASSERT_EQ(1u, manager->getRootSceneNode()->getChildren().size());
    // A camera whose view only moves depth and whose projection is the identity: world x and
    // y are the normalised device coordinates.
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -0.5f),
                                               core::vector3df(0, 0, 0), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    // After joining the manager, which makes the camera's projection anew.
    camera->setProjectionMatrix(core::CMatrix4<f32>(), true);
    // Nothing animates the camera: its place is made current here.
    camera->updateAbsolutePosition(false);
    manager->setActiveCamera(camera);
    scene::ISceneNode* modelRoot = &*manager->getRootSceneNode()->getChildren().begin();
    // The identity projection's frustum is not one culling can use: nothing is culled.
    modelRoot->setAutomaticCulling(scene::E_CULLING_TYPE(0));
    const video::CMaterialRenderer* modelRenderer = nullptr;
    for (scene::ISceneNode& n : modelRoot->getChildren())
        for (scene::ISceneNode& c : n.getChildren()) {
            n.setAutomaticCulling(scene::E_CULLING_TYPE(0));
            c.setAutomaticCulling(scene::E_CULLING_TYPE(0));
            ASSERT_EQ(collada::ESNT_DAE_MESH, c.getType());
            const intrusive_ptr<video::CMaterial> material = c.getMaterial(0);
            ASSERT_TRUE(material) << n.getName();
            const video::CMaterialRenderer& r = *material->getMaterialRenderer();
            EXPECT_STREQ(effect.c_str(), r.getName());
            ASSERT_EQ(1, r.getTechniqueCount());
            ASSERT_EQ(1, r.getPassCount(0));
            ASSERT_TRUE(r.getPassShader(0, 0));
            EXPECT_STRNE("Pink Bad Shader", r.getPassShader(0, 0)->getName().c_str());
            modelRenderer = &r;
            if (param.tinted) {
                const u16 id = r.getParameterID("DiffuseColor", 0);
                ASSERT_NE(0xFFFF, id);
                ASSERT_TRUE(material->setParameterCvt(id, 0u, param.tint));
            }
        }
    ASSERT_TRUE(modelRenderer);
    ASSERT_TRUE(device->run());
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(video::SColor(0, 0, 64, 255));
    driver->clearBuffers(3);
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    intrusive_ptr<video::CImage> picture = driver->createScreenShot();
    ASSERT_TRUE(driver->endScene(true));
    // Counted when the frame ends: two quads of two triangles.
    EXPECT_EQ(4u, driver->getPrimitiveCountDrawn(2)) << driver->getDrawCallCount();
    ASSERT_TRUE(picture);
    // Seen from -z the camera's right is world -x: the left node shows on the right.
    EXPECT_EQ(param.quad, at(picture, 0.5f, 0.f));      // the quad
    EXPECT_EQ(param.morph, at(picture, -0.5f, 0.2f));   // the morph, halfway to its target
    EXPECT_EQ(0xFF400000u, at(picture, -0.5f, -0.7f)); // where the base alone would be
    EXPECT_EQ(0xFF400000u, at(picture, 0.f, 0.f));     // between them
    EXPECT_EQ(0u, GLTestContext::TakeError());
    // The driver's built-in type, made after the model file, takes the model file's renderer.
    const intrusive_ptr<video::CMaterial> made =
        driver->getMaterialRendererManager()->createMaterialInstance(param.type);
    ASSERT_TRUE(made);
    EXPECT_EQ(modelRenderer, made->getMaterialRenderer().get());
}

// Untinted the quad shows its red vertex colours; a diffuse colour without red turns it black
// while the green morph stays green.
INSTANTIATE_TEST_SUITE_P(
    BuiltInTypes, ModelMeshGL,
    ::testing::Values(
        SBuiltInCase{"UnlitVertexColours", video::EMT_UNLIT_NON_TEXTURED, false,
                     video::SColorf(1, 1, 1, 1), 0xFF0000FFu, 0xFF00FF00u},
        SBuiltInCase{"UnlitVertexColoursTimesDiffuse",
                     video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR, true,
                     video::SColorf(0, 1, 1, 1), 0xFF000000u, 0xFF00FF00u}),
    [](const ::testing::TestParamInfo<SBuiltInCase>& info) { return std::string(info.param.label); });

} // namespace
