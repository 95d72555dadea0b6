// The menu loader's last step: after the campaign's last level (end screens asked) the loader
// opens its closing screens over the new main menu, once; with the splash asked too only the
// splash follows; with neither, the multiplayer screens are reopened as before. Going online
// from the menus reloads them through the loader and opens the online login over them.
#include "LevelFlowFixture.h"

#include "game/states/GS_OnlineLogin.h"

#include "game/states/GS_LoadMenu.h"
#include "game/states/IMenuLoader.h"
#include "game/states/StateKinds.h"

using namespace levelflowtest;

namespace {

class CEndScreensLoader : public IMenuLoader
{
public:
    void LoadInit() override {}
    bool Load(CMemoryStream* data) override { return data != nullptr; }
    void OnEnter() override {}
    vqGameState* CreateMainMenu() override { return new CCoverState(GSK_MENU); }
    void OpenEndScreens() override
    {
        // The main menu stands when the screens open.
        const vqGameState* top = Application::GetInstance()->CurrentState();
        opened.push_back(top && top->isKindOf(GSK_MENU));
    }
    std::vector<bool> opened;
};

struct SEndScreensFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        const unsigned char header[] = {0x56, 0x4B, 0x00, 0x03};
        Write("menus.lvc", header, sizeof(header));
        GS_LoadMenu::SetMenuLoader(&loader);
        ClockStepUs() = 33000;
    }
    void TearDown() override
    {
        GS_LoadMenu::SetMenuLoader(nullptr);
        SLevelFlowFixture::TearDown();
    }
    // Frames until the loading state is gone; the kinds on top afterwards, bottom first.
    std::vector<int> Run(bool withSplash, bool withEndScreens)
    {
        app->PushState(new GS_LoadMenu(withSplash, withEndScreens));
        for (int i = 0; i < 40 && app->IsStateActive(GSK_LOAD_MENU); ++i)
            Frame();
        std::vector<int> kinds;
        for (int i = 0; i < app->GetStateCount(); ++i)
            for (int kind : {GSK_MENU, GSK_SPLASH, GSK_LOAD_MENU})
                if (app->GetState(i)->isKindOf(kind))
                    kinds.push_back(kind);
        return kinds;
    }
    CEndScreensLoader loader;
};

} // namespace

TEST_F(SEndScreensFixture, TheEndScreensOpenOverTheMainMenuOnce)
{
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, true));
    EXPECT_EQ(std::vector<bool>{true}, loader.opened);
    Frame();
    EXPECT_EQ(1u, loader.opened.size());
}

TEST_F(SEndScreensFixture, TheSplashTakesPrecedenceAndNeitherOpensNothing)
{
    EXPECT_EQ((std::vector<int>{GSK_MENU, GSK_SPLASH}), Run(true, true));
    EXPECT_TRUE(loader.opened.empty());
    app->ClearStateStack();
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, false));
    EXPECT_TRUE(loader.opened.empty());
}

// The online screens ask to go online (request 1) over the main menu: the next frame reloads
// the menus, and once they stand the online login opens over the main menu; a later reload of
// the menus (after a level) opens nothing more.
TEST_F(SEndScreensFixture, GoingOnlineReloadsTheMenusAndOpensTheLoginOnce)
{
    app->PushState(new CCoverState(GSK_MENU));
    app->m_onlineStartRequest = 1;
    Frame();
    ASSERT_EQ(1, app->GetStateCount());
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOAD_MENU));
    EXPECT_EQ(2, app->m_onlineStartRequest);
    for (int i = 0; i < 40 && app->IsStateActive(GSK_LOAD_MENU); ++i)
        Frame();
    ASSERT_EQ(2, app->GetStateCount());
    EXPECT_TRUE(app->GetState(0)->isKindOf(GSK_MENU));
    EXPECT_NE(nullptr, dynamic_cast<GS_OnlineLogin*>(app->CurrentState()));
    EXPECT_EQ(0, app->m_onlineStartRequest);
    app->ClearStateStack();
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, false));
    EXPECT_EQ(1, app->GetStateCount());
}
