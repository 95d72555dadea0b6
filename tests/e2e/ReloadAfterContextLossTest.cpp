// The reload after a context loss on the sample data set: the platform takes the GL context
// away while the splash screen shows; the reload screen draws the splash picture with its
// progress bar while every texture comes back, pops, and the splash and then the main menu
// draw as before. The reload screen's picture is probed (docs/images/reload-screen.png).
#include "game/app/Screen.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "tests/e2e/E2EFixture.h"

namespace {

using e2e::Near;
using e2e::SPicture;

class ReloadAfterContextLossTest : public e2e::CRunFolderTest
{
};

const std::array<int, 3> ButtonOrange = {236, 140, 42};
const std::array<int, 3> TitleGlow = {255, 170, 60};

int GlowAcross(const SPicture& picture, int y)
{
    int glow = 0;
    for (int x = 200; x < 824; ++x)
        glow += Near(picture.At(x, y), TitleGlow, 40);
    return glow;
}

TEST_F(ReloadAfterContextLossTest, TheSplashComesBackAfterTheReloadScreen)
{
    int splashFrames = 0;
    int reloadFrames = 0;
    int menuFrames = 0;
    bool lost = false;
    bool splashAgain = false;
    int frames = 0;
    int texturesToReload = 0;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        Application* app = Application::GetInstance();
        vqGameState* top = app->CurrentState();
        const bool reload = top && top->isKindOf(GSK_INTERRUPT_LOADING);
        const int kind = e2e::TopKind();
        if (kind == GSK_SPLASH && !lost && ++splashFrames == 3) {
            // The platform takes the context away; the shell reports the loss.
            ASSERT_TRUE(Screen::GetInstance().getSurface()->RecreateContext());
            ASSERT_TRUE(app->OnGraphicsContextLost(true));
            texturesToReload = app->m_texturesToReload;
            lost = true;
        }
        if (reload && ++reloadFrames == 13)
            ShotThenTap("reload.png", -1, -1); // drawn after the first batch's frame
        if (lost && !reload && kind == GSK_SPLASH && !splashAgain) {
            splashAgain = true;
            ShotThenTap("splash-again.png", 512, 300);
        }
        CMenuManager* menus = CMenuManager::Singleton;
        if (kind == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
            ++menuFrames == 10) {
            ShotThenTap("menu-after.png", -1, -1);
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
    EXPECT_LT(frames, 1000) << "the run did not finish:\n" << out;
    ASSERT_TRUE(lost);
    // Ten frames of waiting, two of preparing, one batch of five a frame (the bar's own
    // texture joins them), then the frame that pops.
    EXPECT_GE(reloadFrames, 13);
    EXPECT_LE(reloadFrames, 12 + (texturesToReload + 1 + 4) / 5 + 1) << texturesToReload;
    EXPECT_TRUE(splashAgain);
    EXPECT_GE(menuFrames, 10);
    EXPECT_EQ(std::string::npos, out.find("cannot be loaded")) << out;

    // The reload screen: the title picture behind, the bar's frame, at least one segment.
    SPicture reload;
    ASSERT_TRUE(reload.Read(m_root + "/reload.png"));
    EXPECT_GT(GlowAcross(reload, 150), 40) << "no title picture behind the bar";
    const int x0 = (1024 - 372) / 2;
    const int barRow = 600 - 50 + 14;
    int segmentPixels = 0;
    for (int x = x0; x < x0 + 372; ++x)
        segmentPixels += Near(reload.At(x, barRow), ButtonOrange, 60);
    // The shot shows the bar after one or two batches.
    const int most = std::min(int(10.0f / float(texturesToReload) * 17.0f), 17);
    EXPECT_GT(segmentPixels, 0) << "no segment";
    EXPECT_LE(segmentPixels, most * 20 + 8) << most << " segments at most";
    if (most < 16) {
        EXPECT_FALSE(Near(reload.At(x0 + 340, barRow), ButtonOrange, 60)) << "not full yet";
    }

    // After it: the splash with its title and prompt, then the main menu's buttons.
    SPicture splash;
    ASSERT_TRUE(splash.Read(m_root + "/splash-again.png"));
    EXPECT_GT(GlowAcross(splash, 150), 40);
    EXPECT_FALSE(Near(splash.At(x0 + 20, barRow), ButtonOrange, 60)) << "no bar any more";
    SPicture menu;
    ASSERT_TRUE(menu.Read(m_root + "/menu-after.png"));
    EXPECT_TRUE(Near(menu.At(380, sampledata::PlayButton.y), ButtonOrange, 40));
    // The picture of the reload screen, for the README, when asked for.
    KeepRunPictures("OV_KEEP_PICTURES", "reload.png", "reload-screen.png");
}

} // namespace
