// The in-game menu on Mesa, driven by touches through the touch ring: over a level stand-in
// that fills the screen red, the objectives panel (frame 105) with its header lit, the resume
// button, and the level showing around them; a tap on the options header lights that header
// and swaps the panel for frame 104; a tap on the audio button shows the back button; a tap on
// resume leaves the level alone. Each picture is probed at fixed pixels; a second run of the
// same touches gives the same pixels.
#include "engine/core/IDevice.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/StateKinds.h"
#include "tests/support/GLTestContext.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

// One colour with channels from 0 to 255. The same constants paint the picture and state what a
// probe expects, so the two cannot drift apart.
struct SMenuRgb
{
    std::uint8_t r, g, b;
};
// Any two of these colours differ by far more than the tolerance in MenuIs in at least one
// channel, so a probe cannot match the wrong one. HeaderDim and HeaderLit, for example, are 90
// apart in red. Keep that distance when adding a colour.
const SMenuRgb LevelRed = {200, 30, 30};
const SMenuRgb PanelGrey = {128, 128, 128};
const SMenuRgb PanelBlue = {40, 60, 200};
const SMenuRgb ButtonOrange = {240, 140, 40};
const SMenuRgb HeaderDim = {30, 120, 30};
const SMenuRgb HeaderLit = {120, 240, 120};
const SMenuRgb Small = {250, 250, 250};
const SMenuRgb Black = {0, 0, 0};

// Blocks of the interface picture; frames pick a block (and its size).
struct SMenuBlock
{
    int x, y, w, h;
    SMenuRgb c;
};
// The position in this array is the number BlockOfFrame returns and the module index in the
// sprite, so the order matters. The blocks must not overlap and must fit the 1024 by 768 picture.
const SMenuBlock Blocks[] = {
    {0, 0, 620, 360, PanelGrey},    // 0: the options panel (frame 104)
    {0, 380, 620, 360, PanelBlue},  // 1: the objectives panel (frames 105, 106, 244)
    {640, 0, 200, 44, ButtonOrange}, // 2: buttons (frames 100, 101)
    {640, 60, 150, 40, HeaderDim},  // 3: tab headers (102)
    {640, 120, 150, 40, HeaderLit}, // 4: the current tab's header (103)
    {640, 180, 40, 40, Small},      // 5: everything else
};

int BlockOfFrame(int frame)
{
    switch (frame) {
    case 104:
        return 0;
    case 105:
    case 106:
        return 1;
    case 100:
    case 101:
        return 2;
    case 102:
        return 3;
    case 103:
        return 4;
    default:
        return 5;
    }
}

void WriteMenuFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    // A fatal assertion needs a function returning void. It leaves only this function, before the
    // null handle could be written to.
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::uint8_t> MenuPicture()
{
    ov::tools::STGAFile f;
    f.Width = 1024;
    f.Height = 768;
    f.Descriptor = 0x20; // rows from the top
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            SMenuRgb c = Black;
            // A pixel outside all blocks stays black, so a frame that reads beyond its block shows
            // up in a probe.
            for (const SMenuBlock& b : Blocks)
                if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                    c = b.c;
            // TGA stores blue first, so PanelBlue goes in as 200, 60, 40. The rows are appended
            // from the top down, which must agree with the descriptor.
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

// 300 frames, frame n showing its block at the frame's position.
std::vector<std::uint8_t> MenuSprite()
{
    spritefile::Sprite s;
    // One module per block in array order, which makes a block's number valid as a module index.
    for (const SMenuBlock& b : Blocks) {
        spritefile::Module m;
        m.x = std::int16_t(b.x);
        m.y = std::int16_t(b.y);
        m.width = std::int16_t(b.w);
        m.height = std::int16_t(b.h);
        s.modules.push_back(m);
    }
    for (int frame = 0; frame < 300; ++frame) {
        spritefile::FrameModule fm;
        fm.target = std::uint16_t(BlockOfFrame(frame));
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        // Each frame owns exactly one frame module, so both lists share an index: frame 104 starts
        // at frame module 104, which targets module 0, the grey panel.
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    return spritefile::Write(s);
}

// Red sits in the lowest byte of the pixel and alpha is ignored. A channel may be off by up to 11,
// so a red of 189 still passes for LevelRed's 200 and 188 does not.
bool MenuIs(std::uint32_t pixel, SMenuRgb c)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < 12 && std::abs(g - c.g) < 12 && std::abs(b - c.b) < 12;
}

// The level below the menu: the whole screen red.
class CLevelStandIn : public vqGameState
{
public:
    // This answer is how the end of Run recognises that the level is on top again.
    bool isKindOf(int kind) const override { return kind == GSK_INGAME; }
    // Nothing changes from frame to frame, so the level adds no differences between two runs.
    void Update() override {}
    void Render() override
    {
        video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
        driver->beginScene2D();
        CSprite::DrawRectangle(video::SColor(LevelRed.r, LevelRed.g, LevelRed.b, 255), core::rect<int>(0, 0, 1024, 600));
        driver->endScene2D();
    }
};

struct SProbe
{
    const char* what;
    int x, y; // from the top left
    SMenuRgb colour;
};

class InGameMenuGLTest : public testsupport::GLTest
{
protected:
    // The picture and sprite files must be on disk, and the device and sprite manager in place,
    // before LoadSprite at the end.
    void SetUp() override
    {
        GLTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        WriteMenuFile("interface.tga", MenuPicture());
        WriteMenuFile("interface.bsprite", MenuSprite());
        g_ScreenW = 1024;
        g_ScreenH = 600;
        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        g_device = app->m_device;
        new GlobalEventManager();
        // The pointer is dropped here because the manager is reached through its Singleton
        // afterwards.
        new CSpriteManager();
        if (!CGameSettings::Singleton)
            new CGameSettings();
        new TouchScreenWin32(core::rect<short>(0, 0, 1024, 600));
        // The touch queue and the menu's statics outlive a single test, so both are emptied before
        // the first touch.
        TouchScreenBase::ResetQueue();
        GS_InGameMenu::ResetStatics();
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  CSpriteManager::Singleton->LoadSprite("interface.bsprite", "interface.tga", false));
    }
    void TearDown() override
    {
        // The states go while the application still exists. After a complete Run the stack is
        // already empty; this covers a test that stopped early.
        app->ClearStateStack();
        Application::SelfDestroy();
        TouchScreenBase::ResetQueue();
        GS_InGameMenu::ResetStatics();
        g_device = nullptr;
        GLTest::TearDown();
    }
    // Press and release are queued with an update after each, so they arrive in separate frames.
    // The third update lets the result of the release be drawn before the caller probes.
    void Tap(int x, int y)
    {
        TouchScreenBase::AddTouchEvent(0, x, y, 0);
        app->Update();
        TouchScreenBase::AddTouchEvent(2, x, y, 0);
        app->Update();
        app->Update();
    }
    // The failed probes of one picture, empty when all match.
    std::string Probe(const std::vector<SProbe>& probes) const
    {
        std::string failed;
        for (const SProbe& p : probes)
            if (!MenuIs(GLTestContext::ReadPixel(p.x, 599 - p.y), p.colour))
                failed += std::string(p.what) + "; ";
        return failed;
    }
    // The whole scripted run; the pixels of each step at the probes, in order.
    std::vector<std::uint32_t> Run()
    {
        std::vector<std::uint32_t> seen;
        // The run itself moves to the options tab, so the stored tab is put back to 0 for the menu
        // to open on the objectives each time.
        CGameSettings::Singleton->m_menuTab = 0;
        app->PushState(new CLevelStandIn());
        app->PushState(new GS_InGameMenu());
        app->Update();
        // The cast is unchecked and holds only because the menu was the last state pushed.
        GS_InGameMenu* menu = static_cast<GS_InGameMenu*>(app->CurrentState());
        const CTab* options = menu->m_tabControl->GetTab(1);
        const int headerX = (options->m_rect.UpperLeftCorner.X + options->m_rect.LowerRightCorner.X) / 2;
        const int headerY = (options->m_rect.UpperLeftCorner.Y + options->m_rect.LowerRightCorner.Y) / 2;
        const core::rect<short>& panel = menu->m_tabControl->GetContentRectNoMargins();
        // Plain numbers are kept rather than the rectangle, so the same point can be probed again
        // after the menu has gone.
        const int panelX = panel.UpperLeftCorner.X + 30;
        const int panelY = panel.LowerRightCorner.Y - 20;
        const std::vector<SProbe> objectives = {
            {"the objectives panel", panelX, panelY, PanelBlue},
            {"the objectives header lit", 20, 40, HeaderLit},
            {"the options header dim", headerX, headerY, HeaderDim},
            {"the resume button", 50, 560, ButtonOrange},
            {"the level to the right", 1010, 300, LevelRed},
            {"the level below", 700, 590, LevelRed},
        };
        EXPECT_EQ("", Probe(objectives)) << "objectives";
        for (const SProbe& p : objectives)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        Tap(headerX, headerY);
        EXPECT_EQ(1, menu->m_tabControl->GetCurrentTab());
        const std::vector<SProbe> optionsPage = {
            {"the options panel", panelX, panelY, PanelGrey},
            {"the options header lit", headerX, headerY, HeaderLit},
            {"the objectives header dim", 20, 40, HeaderDim},
            {"the level to the right", 1010, 300, LevelRed},
        };
        EXPECT_EQ("", Probe(optionsPage)) << "options";
        for (const SProbe& p : optionsPage)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        const CButtonSpr* audio = menu->m_audioButton;
        Tap((audio->m_rect.UpperLeftCorner.X + audio->m_rect.LowerRightCorner.X) / 2,
            (audio->m_rect.UpperLeftCorner.Y + audio->m_rect.LowerRightCorner.Y) / 2);
        // The audio page takes over slot 1 instead of opening a new tab, so the slot's content is
        // compared, not the current index.
        EXPECT_EQ(menu->m_audioTab, menu->m_tabControl->GetTab(1));
        EXPECT_TRUE(menu->m_backButton->IsEnabled());
        const CButtonSpr* back = menu->m_backButton;
        const std::vector<SProbe> audioPage = {
            {"the back button", back->m_rect.UpperLeftCorner.X + 5, back->m_rect.UpperLeftCorner.Y + 5, Small},
            {"the panel", panelX, panelY, PanelGrey},
        };
        EXPECT_EQ("", Probe(audioPage)) << "audio";
        for (const SProbe& p : audioPage)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        // From here on menu, audio and back must not be used, since resume takes the menu off the
        // stack.
        Tap(50, 560); // resume
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
        const std::vector<SProbe> level = {
            {"the level where the panel was", panelX, panelY, LevelRed},
            {"the level where resume was", 50, 560, LevelRed},
        };
        EXPECT_EQ("", Probe(level)) << "resumed";
        for (const SProbe& p : level)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));
        // Leaves an empty stack, so that the next Run starts from the same position.
        app->ClearStateStack();
        return seen;
    }
    Application* app = nullptr;
};

} // namespace

TEST_F(InGameMenuGLTest, GLTouchesThroughThePagesOverTheFrozenLevel)
{
    const std::vector<std::uint32_t> first = Run();
    // The menu's statics survive the first run, and leftovers could change what the second one
    // draws.
    GS_InGameMenu::ResetStatics();
    const std::vector<std::uint32_t> second = Run();
    // All 14 recorded pixels are compared exactly, without the tolerance the probes allow, so a
    // difference of one unit in a channel fails.
    EXPECT_EQ(first, second) << "a second run gives the same pixels";
}
