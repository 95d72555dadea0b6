#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaHardwareSkinTechniques.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/LegFixture.h"
#include "tests/support/GLTestContext.h"
#include "tools/guidemo/GUIGallery.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/skindemo/SkinDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

// The built-in material types on the OpenGL ES driver come from the default effects file that
// our writer makes: every type is a renderer of its own name with GLSL passes (not the pink
// fallback), and quads drawn with them through the 2D driver show their colours and texels.
using namespace vantry;
using testsupport::GLTestContext;
namespace mf = ov::modelfile;

namespace {

class BuiltInEffectsGL : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf builtin && mkdir -p builtin"));
        std::string error;
        ASSERT_TRUE(mf::WriteBuiltInEffects("builtin", error)) << error;
        ASSERT_EQ(0, chdir("builtin"));
        device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false,
                              false, false, nullptr);
        ASSERT_NE(nullptr, device);
        driver = device->getVideoDriver();
        ASSERT_NE(nullptr, driver);
    }
    void TearDown() override
    {
        if (device)
            device->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
        testsupport::GLTest::TearDown();
    }

    intrusive_ptr<video::ITexture> checker()
    {
        video::STextureDesc desc;
        desc.PixelFormat = video::EPF_R8G8B8A8;
        desc.Width = 2;
        desc.Height = 2;
        intrusive_ptr<video::ITexture> t = driver->createTexture("checker", desc);
        if (!t)
            return t;
        t->setMinFilter(video::ETFT_NEAREST);
        t->setMagFilter(video::ETFT_NEAREST);
        // Rows top to bottom: red, green / blue, white (opaque).
        const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        if (u8* data = static_cast<u8*>(t->map(video::EBMA_WRITE, video::ETCMF_POSITIVE_X, 0))) {
            std::memcpy(data, texels, sizeof(texels));
            t->unmap();
        }
        return t;
    }

    // The pixel at screen (x, y), y counted from the top, red in the lowest byte.
    static u32 at(int x, int y) { return GLTestContext::ReadPixel(x, 600 - 1 - y); }

    std::string start;
    IDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
};

TEST_F(BuiltInEffectsGL, EveryTypeIsARendererOfItsNameWithGLSLPasses)
{
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    const std::vector<std::string>& names = mf::BuiltInTypeNames();
    for (u16 t = 0; t < video::EMT_COUNT; ++t) {
        const u16 id = m->createMaterialRenderer(video::E_MATERIAL_TYPE(t));
        const intrusive_ptr<video::CMaterialRenderer>& r = m->get(id);
        ASSERT_TRUE(r) << t;
        EXPECT_EQ(names[t], r->getName()) << t;
        ASSERT_EQ(1, r->getTechniqueCount()) << names[t];
        EXPECT_EQ(0, r->getTechniqueID("default")) << names[t];
        ASSERT_TRUE(r->getPassShader(0, 0)) << names[t];
        EXPECT_STRNE("Pink Bad Shader", r->getPassShader(0, 0)->getName().c_str()) << names[t];
        EXPECT_EQ(0u, r->getPass(0, 0).RenderState.getPolygonModeFront()) << names[t];
    }
    // The textured types carry the texture parameter the 2D driver sets.
    const intrusive_ptr<video::CMaterialRenderer>& textured =
        m->get(m->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH));
    EXPECT_NE(0xFFFF, textured->getParameterID(video::ESPT_TEXTURE, 0));
}

TEST_F(BuiltInEffectsGL, QuadsDrawWithTheirColoursAndTexels)
{
    video::C2DDriver* d2 = device->get2DDriver();
    ASSERT_NE(nullptr, d2);
    intrusive_ptr<video::ITexture> t = checker();
    ASSERT_TRUE(t);
    ASSERT_TRUE(device->run());
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(1);
    driver->beginScene2D();
    // Untextured, blended, no depth: a red quad and a half-transparent blue one over black.
    d2->draw2DRectangle(video::SColor(255, 0, 0, 255), core::rect<int>(10, 10, 60, 60), nullptr);
    d2->draw2DRectangle(video::SColor(0, 0, 255, 128), core::rect<int>(70, 10, 120, 60), nullptr);
    // Textured without and with the texture's alpha: each texel covers 20 x 20 pixels.
    d2->draw2DImage(t, core::rect<int>(200, 10, 240, 50), core::rect<int>(0, 0, 2, 2), nullptr,
                    nullptr, false);
    d2->draw2DImage(t, core::rect<int>(300, 10, 340, 50), core::rect<int>(0, 0, 2, 2), nullptr,
                    nullptr, true);
    // A tinted image: texel times the vertex colour.
    const video::SColor half[4] = {video::SColor(128, 128, 128, 255), video::SColor(128, 128, 128, 255),
                                   video::SColor(128, 128, 128, 255), video::SColor(128, 128, 128, 255)};
    d2->draw2DImage(t, core::rect<int>(400, 10, 440, 50), core::rect<int>(0, 0, 2, 2), nullptr,
                    half, false);
    driver->endScene2D();
    ASSERT_TRUE(driver->endScene(true));

    struct SProbe
    {
        const char* what;
        int x, y;
        u32 rgba; // red in the lowest byte
        int tolerance;
    };
    const SProbe probes[] = {
        {"red quad", 35, 35, 0xFF0000FFu, 0},
        // Alpha blends too: 128 over 255 at half gives 191.
        {"blue at half alpha over black", 95, 35, 0xBF800000u, 2},
        {"outside the quads", 150, 35, 0xFF000000u, 0},
        {"texel red", 210, 20, 0xFF0000FFu, 0},
        {"texel green", 230, 20, 0xFF00FF00u, 0},
        {"texel blue", 210, 40, 0xFFFF0000u, 0},
        {"texel white", 230, 40, 0xFFFFFFFFu, 0},
        {"alpha texel red", 310, 20, 0xFF0000FFu, 0},
        {"alpha texel white", 330, 40, 0xFFFFFFFFu, 0},
        {"tinted white", 430, 40, 0xFF808080u, 2},
        {"tinted red", 410, 20, 0xFF000080u, 2},
    };
    for (const SProbe& p : probes) {
        const u32 got = at(p.x, p.y);
        for (int c = 0; c < 4; ++c) {
            const int want = int((p.rgba >> (8 * c)) & 0xFF);
            const int have = int((got >> (8 * c)) & 0xFF);
            EXPECT_LE(std::abs(want - have), p.tolerance)
                << p.what << " channel " << c << " got 0x" << std::hex << got;
        }
    }
}

// A texture bound outside a draw is committed by drawing one point with "Force Commit Texture"
// at the origin, which the identity transformations put mid-screen: the point is drawn, but it
// leaves the picture as it was (the checker's red first texel showed there), and a colour mask
// set before stays as it was.
TEST_F(BuiltInEffectsGL, TheForcedTextureCommitDrawsAPointThatWritesNoColour)
{
    ASSERT_TRUE(driver->getOption(video::EDO_FORCE_COMMIT_TEXTURES));
    const bool masks[][4] = {{true, true, true, true}, {true, false, true, false}};
    for (const auto& mask : masks) {
        intrusive_ptr<video::ITexture> t = checker();
        ASSERT_TRUE(t);
        ASSERT_TRUE(device->run());
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(1);
        driver->setColorMask(mask[0], mask[1], mask[2], mask[3]);
        t->bind(false);
        EXPECT_TRUE(t->isBound());
        bool kept[4] = {false, false, false, false};
        driver->getColorMask(kept[0], kept[1], kept[2], kept[3]);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(mask[c], kept[c]) << "channel " << c;
        driver->setColorMask(true, true, true, true);
        const intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        ASSERT_TRUE(driver->endScene(true));
        EXPECT_EQ(1u, driver->getDrawCallCount()) << "the frame's draws, " << mask[1];
        ASSERT_TRUE(shot);
        int lit = 0;
        for (int y = 0; y < shot->getDimension().Height; ++y)
            for (int x = 0; x < shot->getDimension().Width; ++x) {
                const u8* p = shot->getData() + size_t(y) * shot->getPitch() + 3 * size_t(x);
                lit += (p[0] | p[1] | p[2]) != 0;
            }
        EXPECT_EQ(0, lit) << mask[1];
    }
}

// The GUI gallery draws its widgets, glyphs included, with the built-in types, and its mesh
// viewer's cube lit face by face: the probes of the GUI demo's picture pass. Engine time is held
// as the demo holds it, and runs again afterwards.
TEST_F(BuiltInEffectsGL, TheGUIGalleryDrawsItsWidgetsAndGlyphs)
{
    struct SRunTimerAfter
    {
        ~SRunTimerAfter() { os::Timer::startTimer(); }
    } runTimerAfter;
    guidemo::holdTime();
    ASSERT_NE(nullptr, device->getGUIEnvironment());
    EXPECT_GE(guidemo::build(device->getGUIEnvironment()), 8);
    guidemo::applyRuntimeState(device->getGUIEnvironment());
    ASSERT_TRUE(guidemo::drawFrame(device));
    intrusive_ptr<video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ("", guidemo::failedProbes(shot));
}

} // namespace

// Skinning on the OpenGL ES driver: the written "Skinning" effect's techniques are served by the
// bone-texture, matrix and dual-quaternion techniques and by the processor as their shaders
// say, and the walking character's leg drawn with each of them at 999 ms gives the picture the
// processor gives: outside a one-pixel band around the silhouette no channel differs by more
// than 2 levels, and that band is under 1% of the pixels.
using namespace vantry::collada;
using namespace ov::test;

namespace {

class SkinningGL : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf skingl && mkdir -p skingl"));
        std::string error;
        ASSERT_TRUE(mf::WriteBuiltInEffects("skingl", error)) << error;
        ASSERT_EQ(0, chdir("skingl"));
        ASSERT_TRUE(mf::WriteBytes("leg.bdae", mf::WriteModelFile(LegCharacter())));
        // Each vertex on its nearest joint alone: dual quaternions blend rigid bindings as
        // matrices do (mixed weights they blend otherwise, by design).
        mf::SModelDesc rigid = LegCharacter();
        for (size_t v = 0; v < rigid.skins[0].weights.size(); ++v)
            rigid.skins[0].weights[v] = v % 4 == 0 ? 1.f : 0.f;
        ASSERT_TRUE(mf::WriteBytes("rigid.bdae", mf::WriteModelFile(rigid)));
        device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false,
                              false, false, nullptr);
        ASSERT_NE(nullptr, device);
        driver = device->getVideoDriver();
        CJoint* joints[3] = {};
        root = MakeSkeleton(joints);
    }
    void TearDown() override
    {
        factory.Leg.reset();
        if (animator) {
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
        }
        if (root) {
            root->removeAll();
            root->drop();
        }
        renderer.reset();
        if (device)
            device->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
        testsupport::GLTest::TearDown();
    }

    // The leg skinned with technique t of the effect at 999 ms, drawn over black; the picture.
    std::vector<u8> draw(const CColladaDatabase& db, u8 t, int& used)
    {
        intrusive_ptr<IMesh> made = factory.createSkin(db, driver, db.getController("legSkin"), nullptr);
        intrusive_ptr<CSkinnedMesh> mesh(static_cast<CSkinnedMesh*>(made.get()));
        EXPECT_TRUE(mesh);
        if (!mesh)
            return {};
        intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, "leg", 0);
        material->setTechnique(t);
        mesh->setMaterial(0, material, nullptr);
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        mesh->init(driver, true);
        if (animator && animatorDb != &db) {
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
            animator = nullptr;
        }
        if (!animator) {
            animatorDb = &db;
            animator = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
            for (int i = 0; const SAnimation* a = db.getAnimation(i); ++i)
                animator->addAnimationTrack(a);
            root->addAnimator(animator);
            animator->animateNode(root, 0);
            animator->animateNode(root, 999);
            root->updateAbsolutePosition(true);
        }
        mesh->onAnimate(999);

        EXPECT_TRUE(device->run());
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        // Looking along +z at the leg: x around the hip's 0.3 and y around the knee.
        core::matrix4 projection;
        projection[0] = 4.f;
        projection[12] = -1.2f;
        projection[5] = 0.8f;
        projection[13] = -0.8f;
        projection[10] = 0.3f;
        projection.setIdentityFlag(false);
        driver->setTransform(video::ETS_VIEW, core::matrix4());
        driver->setTransform(video::ETS_PROJECTION, projection);
        mesh->setTransform(driver, core::matrix4());
        const u32 r = mesh->onPrepareBufferForRendering(EPBS_RENDER, driver, 0);
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        driver->setMaterial(material, material->getTechnique(), nullptr);
        driver->draw(proxy->VertexStreams, proxy->Primitives, proxy->getBindingSlot(), proxy);
        if (r & 4)
            mesh->releaseProcessBuffer(driver, 0);
        EXPECT_TRUE(driver->endScene(true));
        used = -1;
        for (int k = 0; k < CSkinnedMesh::ET_COUNT; ++k)
            if (mesh->getSkinBuffer(0).Technique == mesh->getTechnique(CSkinnedMesh::E_TECHNIQUE(k)))
                used = k;
        return GLTestContext::ReadRGBA(0, 0, GLTestContext::Width, GLTestContext::Height);
    }

    std::string start;
    IDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    intrusive_ptr<video::CMaterialRenderer> renderer;
    CLegFactory factory;
    CJoint* root = nullptr;
    CSceneNodeAnimator* animator = nullptr;
    const CColladaDatabase* animatorDb = nullptr;
};

bool skinLit(const std::vector<u8>& image, int x, int y)
{
    const u8* p = &image[4 * (size_t(y) * GLTestContext::Width + x)];
    return p[0] | p[1] | p[2];
}

} // namespace

TEST_F(SkinningGL, EveryTechniqueDrawsTheLegAsTheProcessorDoes)
{
    CColladaDatabase effects("SkinningEffects.bdae");
    ASSERT_TRUE(effects.isValid());
    renderer = effects.getFactory()->createMaterialRenderer(
        effects, driver, effects.getEffect("Skinning"), "Skinning", nullptr, nullptr);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(4, renderer->getTechniqueCount());
    CColladaDatabase db("leg.bdae", &factory);
    ASSERT_TRUE(db.isValid());

    CColladaDatabase rigid("rigid.bdae", &factory);
    ASSERT_TRUE(rigid.isValid());

    struct SCase
    {
        const char* technique;
        CSkinnedMesh::E_TECHNIQUE expected;
        const CColladaDatabase* file;
    };
    const SCase cases[] = {{"texture", CSkinnedMesh::ET_BONE_TEXTURE, &db},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, &db},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, &rigid}};
    const u8 software = renderer->getTechniqueID("software");
    for (const SCase& c : cases) {
        int used = -1;
        const std::vector<u8> reference = draw(*c.file, software, used);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(CSkinnedMesh::ET_SOFTWARE, used);
        int covered = 0;
        for (int y = 0; y < GLTestContext::Height; ++y)
            for (int x = 0; x < GLTestContext::Width; ++x)
                covered += skinLit(reference, x, y);
        // The leg covers a good part of the picture (not a speck, not everything).
        EXPECT_GT(covered, 10000) << c.technique;
        EXPECT_LT(covered, GLTestContext::Width * GLTestContext::Height / 2) << c.technique;

        const u8 t = renderer->getTechniqueID(c.technique);
        ASSERT_NE(255, t) << c.technique;
        const std::vector<u8> image = draw(*c.file, t, used);
        ASSERT_EQ(reference.size(), image.size()) << c.technique;
        EXPECT_EQ(c.expected, used) << c.technique;
        int band = 0, far = 0;
        for (int y = 1; y + 1 < GLTestContext::Height; ++y) {
            for (int x = 1; x + 1 < GLTestContext::Width; ++x) {
                const size_t i = 4 * (size_t(y) * GLTestContext::Width + x);
                int worst = 0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(image[i + k]) - int(reference[i + k])));
                if (worst <= 2)
                    continue;
                // Pixels next to the reference's silhouette form the band.
                const bool edge = skinLit(reference, x, y) != skinLit(reference, x - 1, y) ||
                                  skinLit(reference, x, y) != skinLit(reference, x + 1, y) ||
                                  skinLit(reference, x, y) != skinLit(reference, x, y - 1) ||
                                  skinLit(reference, x, y) != skinLit(reference, x, y + 1);
                (edge ? band : far) += 1;
            }
        }
        EXPECT_EQ(0, far) << c.technique;
        EXPECT_LT(band, GLTestContext::Width * GLTestContext::Height / 100) << c.technique;
    }
}

// A written model file drawn on the OpenGL ES driver (Mesa): a static quad and a morph whose
// buffer uses vertices 4 to 7, so the lent process buffer is addressed with a negative stream
// offset, both with a built-in effect that only the model file's reference into the default
// effects file names (the driver has made no built-in type); pixel probes.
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

// The skinned-character picture on the OpenGL ES driver (Mesa): the written walking character,
// built by scene construction and drawn by the scene manager at three times of its walk, looks
// the same skinned on the processor and from a bone texture or a matrix palette (and from dual
// quaternions where every vertex follows one joint, which they blend as matrices do, also when
// the character is written a hundred times larger with a bind shape that scales it back): outside
// a one-pixel band around the silhouettes (the outline and where the strip folds over itself)
// no channel differs by more than 2 levels, and that band is under 1% of the pixels. The picture itself has a drawn leg in each of its panels.
using collada::CSkinnedMesh;

namespace {

class SkinnedCharacterGL : public testsupport::GLTest
{
};

bool lit(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    return p[0] | p[1] | p[2];
}

// True when a 4-neighbour's colour differs from the pixel's by more than 2 levels.
bool edgeAt(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : offsets) {
        const u8* q = image.getData() + size_t(y + o[1]) * image.getPitch() + 3 * size_t(x + o[0]);
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(p[k]) - int(q[k])) > 2)
                return true;
    }
    return false;
}

} // namespace

TEST_F(SkinnedCharacterGL, EveryTechniqueDrawsTheWalkAsTheProcessorDoes)
{
    skindemo::CSkinDemo demo("skinpicture");
    ASSERT_TRUE(demo.isOpen());
    struct SCase
    {
        const char* technique;
        CSkinnedMesh::E_TECHNIQUE expected;
        const char* file;
    };
    const SCase cases[] = {{"texture", CSkinnedMesh::ET_BONE_TEXTURE, "character.bdae"},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, "character.bdae"},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, "rigid.bdae"},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, "scaled.bdae"},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, "scaled.bdae"}};
    const int w = skindemo::Width, h = skindemo::Height;
    for (u32 ms : skindemo::Times) {
        for (const SCase& c : cases) {
            const intrusive_ptr<video::CImage> reference = demo.frame(c.file, "software", ms);
            ASSERT_TRUE(reference) << ms;
            EXPECT_EQ(CSkinnedMesh::ET_SOFTWARE, demo.getUsedTechnique()) << c.file;
            int covered = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    covered += lit(*reference, x, y);
            // The leg covers a part of the picture: not a speck, not everything.
            EXPECT_GT(covered, 5000) << ms;
            EXPECT_LT(covered, w * h / 4) << ms;

            const intrusive_ptr<video::CImage> image = demo.frame(c.file, c.technique, ms);
            ASSERT_TRUE(image) << c.technique;
            EXPECT_EQ(c.expected, demo.getUsedTechnique()) << c.technique;
            int band = 0, far = 0;
            for (int y = 1; y + 1 < h; ++y) {
                for (int x = 1; x + 1 < w; ++x) {
                    const u8* a = image->getData() + size_t(y) * image->getPitch() + 3 * size_t(x);
                    const u8* b =
                        reference->getData() + size_t(y) * reference->getPitch() + 3 * size_t(x);
                    int worst = 0;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
                    if (worst <= 2)
                        continue;
                    // The band: pixels at an edge of the reference, where the leg meets the
                    // ground or where its strip folds over itself (colour steps).
                    (edgeAt(*reference, x, y) ? band : far) += 1;
                }
            }
            EXPECT_EQ(0, far) << c.technique << " " << c.file << " at " << ms;
            EXPECT_LT(band, w * h / 100) << c.technique << " " << c.file << " at " << ms;
        }
    }

    // The picture: every panel shows the leg on its black panel over the grey ground.
    const intrusive_ptr<video::CImage> picture = demo.picture();
    ASSERT_TRUE(picture);
    const int rows = skindemo::Rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 4; ++column) {
            int coloured = 0;
            for (int y = row * h / rows + 4; y < (row + 1) * h / rows - 4; ++y)
                for (int x = column * w / 4 + 4; x < (column + 1) * w / 4 - 4; ++x) {
                    const u8* p = picture->getData() + size_t(y) * picture->getPitch() + 3 * size_t(x);
                    // Normal colours are never grey: a channel stands out.
                    coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 30;
                }
            EXPECT_GT(coloured, 200) << "row " << row << " column " << column;
        }
}
