// The whole road from start-up to the main menu on the sample data set: the real program in a
// temporary run folder, the splash dismissed by a scripted tap, the OPTIONS button whose Lua
// handler goes to the options screen, pixels probed on each screen's picture, and the
// settings read back.
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "tests/e2e/E2EFixture.h"

namespace {

using e2e::Near;
using e2e::SPicture;

class BootToMenuTest : public e2e::CRunFolderTest
{
};

// Colours of the sample set's pictures where the probes look (see tools/sampledata).
const std::array<int, 3> ButtonOrange = {236, 140, 42};
const std::array<int, 3> PanelBlue = {20, 36, 70};
const std::array<int, 3> TitleGlow = {255, 170, 60};

TEST_F(BootToMenuTest, BootsToTheMainMenuAndOpensTheOptionsScreen)
{
    // Settings saved by an earlier run: the music softer, the language English.
    {
        CGameSettings saved;
        saved.m_musicVolume = 0.25f;
        saved.m_sensitivity = 0.75f;
        const std::vector<std::uint8_t> bytes = saved.Serialize(0, false);
        ASSERT_TRUE(WriteSaveFile(m_root + "/data/settings.dat", bytes.data(), bytes.size()));
    }
    const std::vector<unsigned char> settingsBefore = ReadFile(m_root + "/data/settings.dat");

    std::vector<int> tops;
    int splashFrames = 0;
    int menuFrames = 0;
    int optionsFrames = 0;
    int frames = 0;
    float musicVolume = -1.0f;
    int language = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        const int top = e2e::TopKind();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        CMenuManager* menus = CMenuManager::Singleton;
        if (top == GSK_SPLASH && ++splashFrames == 3)
            ShotThenTap("splash.png", 512, 300);
        if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
            ++menuFrames == 20) {
            ShotThenTap("menu.png", sampledata::OptionsButton.x, sampledata::OptionsButton.y);
            musicVolume = CGameSettings::Singleton ? CGameSettings::Singleton->m_musicVolume : -1;
            language = Application::GetInstance()->m_languageIndex;
            // What a level loads on top: the interface, the 3D HUD and the fonts; and back.
            CSpriteManager* sprites = CSpriteManager::Singleton;
            ASSERT_NE(nullptr, sprites);
            EXPECT_NE(nullptr, sprites->GetSprite("interface.bsprite"));
            EXPECT_EQ(nullptr, sprites->GetSprite("hud3d.bsprite"));
            Application::GetInstance()->LoadInterfaceAndFonts(false);
            EXPECT_NE(nullptr, sprites->GetSprite("hud3d.bsprite"));
            EXPECT_NE(nullptr, sprites->GetFont("menu_font_sm.bsprite"));
            Application::GetInstance()->UnloadInterface();
            EXPECT_EQ(nullptr, sprites->GetSprite("interface.bsprite"));
            Application::GetInstance()->LoadInterface();
        }
        if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::OptionsScreenId &&
            ++optionsFrames == 20) {
            ShotThenTap("options.png", -1, -1);
            platform::SScriptStep exit;
            exit.Kind = platform::SScriptStep::Exit;
            exit.Frame = platform::ScriptFrame() + 2;
            platform::AddScriptStep(exit);
        }
        if (frame > 1000)
            platform::ScriptExit();
    };
    std::string out;
    const int status = PlayGame(options, out);
    EXPECT_EQ(0, status) << out;
    EXPECT_LT(frames, 1000) << "the tour did not finish:\n" << out;
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU}), tops);
    EXPECT_GE(optionsFrames, 20) << "the OPTIONS handler did not open the screen";
    EXPECT_TRUE(platform::ScriptErrors().empty());
    EXPECT_EQ(std::string::npos, out.find("File not found")) << out;
    EXPECT_EQ(std::string::npos, out.find("Can not load")) << out;
    EXPECT_EQ(std::string::npos, out.find("cannot be loaded")) << out;

    // The splash: the title in its glow colour over the night sky, the prompt line in white.
    SPicture splash;
    ASSERT_TRUE(splash.Read(m_root + "/splash.png"));
    ASSERT_EQ(1024, splash.Width);
    ASSERT_EQ(600, splash.Height);
    int glow = 0;
    int white = 0;
    for (int x = 200; x < 824; ++x) {
        glow += Near(splash.At(x, 150), TitleGlow, 40);
        white += Near(splash.At(x, 300), {255, 255, 255}, 40);
    }
    EXPECT_GT(glow, 40) << "no title on the splash";
    EXPECT_GT(white, 20) << "no prompt on the splash";
    const auto sky = splash.At(20, 580);
    EXPECT_GT(sky[2], sky[1]) << "the sky is blue-violet at the bottom";

    // The main menu: PLAY and OPTIONS buttons, orange, with white text; the title at the top.
    SPicture menu;
    ASSERT_TRUE(menu.Read(m_root + "/menu.png"));
    EXPECT_TRUE(Near(menu.At(380, sampledata::PlayButton.y), ButtonOrange, 40));
    EXPECT_TRUE(Near(menu.At(380, sampledata::OptionsButton.y), ButtonOrange, 40));
    EXPECT_FALSE(Near(menu.At(380, 150), ButtonOrange, 40));
    int text = 0;
    for (int x = 450; x < 574; ++x)
        text += Near(menu.At(x, sampledata::PlayButton.y), {255, 255, 255}, 30);
    EXPECT_GT(text, 5) << "no button text";

    // The options screen: its panel and the BACK button; the OPTIONS button is gone.
    SPicture screen;
    ASSERT_TRUE(screen.Read(m_root + "/options.png"));
    EXPECT_TRUE(Near(screen.At(250, 400), PanelBlue, 30));
    EXPECT_TRUE(Near(screen.At(380, sampledata::BackButton.y), ButtonOrange, 40));
    EXPECT_FALSE(Near(screen.At(380, sampledata::OptionsButton.y), ButtonOrange, 40));

    // The settings were loaded and read back the same after the run.
    EXPECT_FLOAT_EQ(0.25f, musicVolume);
    EXPECT_EQ(0, language);
    EXPECT_EQ(settingsBefore, ReadFile(m_root + "/data/settings.dat"));
    EXPECT_FALSE(Application::HasInstance()) << "the exit tears the game down";
}

} // namespace
