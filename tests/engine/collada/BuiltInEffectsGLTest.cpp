// The built-in material types on the OpenGL ES driver come from the default effects file that
// our writer makes: every type is a renderer of its own name with GLSL passes (not the pink
// fallback), and quads drawn with them through the 2D driver show their colours and texels.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLTestContext.h"
#include "tools/guidemo/GUIGallery.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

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
