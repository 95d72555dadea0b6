// The reload screen after a forced context loss on Mesa: twelve textures come back five per
// frame from the thirteenth frame on, while the screen shows the splash picture with a bar
// whose segments follow the batches (7, 14, then all 17); the frame after the last batch pops
// the screen, keeps the splash picture loaded and removes the bar's texture.
#include "engine/core/IDevice.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/StateKinds.h"
#include "game/states/StateSprites.h"
#include "tests/support/GLTestContext.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

class CSplashStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_SPLASH; }
    void Update() override {}
    void Render() override {}
};

struct SRgb
{
    std::uint8_t r, g, b;
};
const SRgb Sky = {30, 60, 200};
const SRgb Frame = {128, 128, 128};
const SRgb Segment = {240, 140, 40};
const SRgb EndPiece = {40, 200, 40};

void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A 24-bit picture of one colour with rectangles of others.
struct SBox
{
    int x, y, w, h;
    SRgb c;
};
std::vector<std::uint8_t> Tga(int w, int h, SRgb fill, const std::vector<SBox>& boxes)
{
    ov::tools::STGAFile f;
    f.Width = std::uint16_t(w);
    f.Height = std::uint16_t(h);
    f.Descriptor = 0x20; // rows from the top
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SRgb c = fill;
            for (const SBox& b : boxes)
                if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                    c = b.c;
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

// One frame per module, each module placed at the frame's offset.
std::vector<std::uint8_t> Sprite(const std::vector<SBox>& modules, int offsetX, int offsetY)
{
    spritefile::Sprite s;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        spritefile::Module m;
        m.x = std::int16_t(modules[i].x);
        m.y = std::int16_t(modules[i].y);
        m.width = std::int16_t(modules[i].w);
        m.height = std::int16_t(modules[i].h);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = std::uint16_t(i);
        fm.x = std::int16_t(i == 0 ? 0 : offsetX);
        fm.y = std::int16_t(i == 0 ? 0 : offsetY);
        s.fmodules.push_back(fm);
        spritefile::Frame frame;
        frame.first = std::uint16_t(i);
        frame.count = 1;
        s.frames.push_back(frame);
    }
    return spritefile::Write(s);
}

bool Is(std::uint32_t pixel, SRgb c)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < 12 && std::abs(g - c.g) < 12 && std::abs(b - c.b) < 12;
}

// The bar as drawn: segments (runs of the segment colour) and where the end piece begins,
// along one screen row (y from the top).
struct SBarProbe
{
    int segments = 0;
    int endPieceX = -1;
};
SBarProbe ProbeBar(int y)
{
    SBarProbe probe;
    bool inSegment = false;
    for (int x = 300; x < 720; ++x) {
        const std::uint32_t pixel = GLTestContext::ReadPixel(x, 599 - y);
        const bool segment = Is(pixel, Segment);
        probe.segments += segment && !inSegment;
        inSegment = segment;
        if (probe.endPieceX < 0 && Is(pixel, EndPiece))
            probe.endPieceX = x;
    }
    return probe;
}

int TextureCount(const video::CTextureManager* textures)
{
    return int(std::distance(textures->idBegin(), textures->idEnd()));
}

class ReloadScreenGLTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        // The splash: blue over its 256 x 128 corner. The bar: its frame, one segment and the
        // end piece, side by side in one picture (symmetric about its middle row).
        WriteBytes("splash.tga", Tga(256, 128, Sky, {}));
        WriteBytes("splash.bsprite", Sprite({{0, 0, 256, 128, Sky}}, 0, 0));
        const std::vector<SBox> bar = {
            {0, 2, 372, 28, Frame}, {400, 6, 18, 20, Segment}, {440, 6, 8, 20, EndPiece}};
        WriteBytes("loading_bar_Interrupts.tga", Tga(512, 32, {0, 0, 0}, bar));
        WriteBytes("loading_bar_Interrupts.bsprite", Sprite(bar, 6, 4));

        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                     false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        g_device = app->m_device;
        new GlobalEventManager();
        new CSpriteManager();
    }
    void TearDown() override
    {
        Application::SelfDestroy();
        g_device = nullptr;
        GLTest::TearDown();
    }
    Application* app = nullptr;
};

} // namespace

TEST_F(ReloadScreenGLTest, GLTwelveTexturesComeBackUnderTheSplashWithAGrowingBar)
{
    video::CTextureManager* textures = app->m_device->getVideoDriver()->getTextureManager();
    // The splash state's picture is loaded; the manager is topped up to twelve textures.
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              CSpriteManager::Singleton->LoadSprite("splash.bsprite", "splash.tga", false));
    for (int i = TextureCount(textures); i < 12; ++i)
        textures->addTexture(core::dimension2d<int>(2, 2), ("t" + std::to_string(i)).c_str(),
                             video::EPF_A8R8G8B8, false);
    ASSERT_EQ(12, TextureCount(textures));
    app->PushState(new CSplashStandIn());

    ASSERT_TRUE(GLTestContext::Recreate());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(app->OnGraphicsContextLost(true));
    ASSERT_EQ(12, app->m_texturesToReload);
    vqGameState* reload = app->CurrentState();
    ASSERT_TRUE(reload->isKindOf(GSK_INTERRUPT_LOADING));
    EXPECT_TRUE(static_cast<GS_InterruptLoading*>(reload)->m_keepSplash);

    // Frame: the bar's full segments and the end piece's place after that frame's update.
    const int x0 = (1024 - 372) / 2;
    struct SFrame
    {
        int frame;
        int segments;
    };
    int frame = 0;
    for (const SFrame& f : {SFrame{1, 0}, SFrame{12, 0}, SFrame{13, 7}, SFrame{14, 14},
                            SFrame{15, 17}}) {
        while (frame < f.frame) {
            app->Update();
            ++frame;
        }
        ASSERT_EQ(reload, app->CurrentState()) << "frame " << f.frame;
        const SBarProbe bar = ProbeBar(600 - 50 + 16);
        EXPECT_EQ(std::max(f.segments - 1, 0), bar.segments) << "frame " << f.frame;
        EXPECT_EQ(GS_InterruptLoading::EndPieceX(x0, f.segments) + 6, bar.endPieceX)
            << "frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(x0 + 1, 599 - (600 - 50 + 1)), Frame))
            << "the bar's frame, frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(100, 599 - 60), Sky))
            << "the splash picture behind, frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(600, 599 - 300), {0, 0, 0}))
            << "black where nothing is drawn, frame " << f.frame;
    }
    app->Update(); // frame 16: the buffers come back and the screen pops
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_SPLASH));
    EXPECT_FALSE(app->m_interrupted);
    EXPECT_NE(nullptr, CSpriteManager::Singleton->GetSprite("splash.bsprite"))
        << "the splash below keeps its picture";
    EXPECT_EQ(nullptr, CSpriteManager::Singleton->GetSprite("loading_bar_Interrupts.bsprite"));
    EXPECT_EQ(12, TextureCount(textures)) << "the bar's texture left the manager";
    const int none = video::CTextureManager::InvalidId;
    EXPECT_EQ(none, int(textures->getId("loading_bar_Interrupts.tga")));
    EXPECT_NE(none, int(textures->getId("splash.tga")));
}

// Two pictures over one texture: the first removal takes the texture out of the manager while
// the second sprite still holds it; the second removal lets the texture go and looks at it no
// more (it is no longer the manager's).
TEST_F(ReloadScreenGLTest, GLTwoSpritesOverOneTextureLeaveTheManagerOnce)
{
    video::CTextureManager* textures = app->m_device->getVideoDriver()->getTextureManager();
    WriteBytes("splash_copy.bsprite", Sprite({{0, 0, 256, 128, Sky}}, 0, 0));
    CSpriteManager* sprites = CSpriteManager::Singleton;
    ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("splash.bsprite", "splash.tga", false));
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              sprites->LoadSprite("splash_copy.bsprite", "splash.tga", false));
    const int before = TextureCount(textures);
    const int none = video::CTextureManager::InvalidId;
    ASSERT_NE(none, int(textures->getId("splash.tga")));

    RemoveSpriteTextures(sprites->GetSprite("splash.bsprite"));
    EXPECT_EQ(none, int(textures->getId("splash.tga")));
    EXPECT_EQ(before - 1, TextureCount(textures));
    RemoveSpriteTextures(sprites->GetSprite("splash_copy.bsprite"));
    EXPECT_EQ(before - 1, TextureCount(textures));
    EXPECT_EQ(none, int(textures->getId("splash.tga")));
}
