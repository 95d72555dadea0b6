// The main menu's walk over the events menu scripts send: flags go on, state changes end the
// walk and drop later events, names must match whole; states of later parts come through the
// registry, and a missing one leaves the main menu on top.
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevelsManager.h"
#include "game/states/GS_Menu.h"
#include "game/states/StateKinds.h"

#include <gtest/gtest.h>

namespace {

class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

const int KIND_SKINS = 1001;
const int KIND_LOADOUT = 1002;

struct MainMenuFixture : ::testing::Test
{
    void SetUp() override
    {
        app = Application::GetInstance();
        new GlobalEventManager();
        new CLevelsManager();
        CLevelsManager::SLevelInfo level;
        level.fileName = "level_one.lvc";
        CLevelsManager::Singleton->m_levels.push_back(level);
        GS_Menu::RegisterState(GS_Menu::STATE_SELECT_SKIN, [] { return new CKindState(KIND_SKINS); });
        GS_Menu::RegisterState(GS_Menu::STATE_LOADOUT, [] { return new CKindState(KIND_LOADOUT); });
        GS_Menu::RegisterLoadingState([this](const std::string& file, int section) {
            loadedFile = file;
            loadedSection = section;
            return new CKindState(GSK_LOADING);
        });
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
    }
    void TearDown() override
    {
        GS_Menu::ClearRegistry();
        delete CLevelsManager::Singleton;
        Application::SelfDestroy();
    }
    void Send(std::initializer_list<const char*> events)
    {
        for (const char* e : events)
            app->CurrentState()->OnEvent(vqGameState::EngineString(e));
        app->CurrentState()->Update();
    }
    Application* app = nullptr;
    GS_Menu* menu = nullptr;
    std::string loadedFile;
    int loadedSection = -1;
};

TEST_F(MainMenuFixture, IsTheMenuKind)
{
    EXPECT_TRUE(menu->isKindOf(GSK_MENU));
    EXPECT_FALSE(menu->isKindOf(GSK_LOADING));
}

TEST_F(MainMenuFixture, AStateChangeDropsTheEventsAfterIt)
{
    Send({"SelectSkin", "ChangeState: Loadout"});
    EXPECT_EQ(app->GetStateCount(), 2);
    EXPECT_TRUE(app->CurrentState()->isKindOf(KIND_SKINS));
    app->PopState();
    EXPECT_TRUE(menu->m_events.empty());
    Send({"NewGame ", "unknown"});
    EXPECT_EQ(app->GetStateCount(), 1) << "names match whole";
}

TEST_F(MainMenuFixture, NoSaveThenNewGameStartsTheMissionWithSavesInMemory)
{
    app->m_noSaveToDisk = false;
    Send({"NoSave", "NewGame", "SelectSkin"});
    EXPECT_TRUE(app->m_noSaveToDisk);
    ASSERT_EQ(app->GetStateCount(), 1);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << "the main menu is gone";
    EXPECT_EQ(loadedFile, "level_one.lvc");
    EXPECT_EQ(loadedSection, 1);
}

TEST_F(MainMenuFixture, MissingStatesLeaveTheMainMenuOnTop)
{
    testing::internal::CaptureStdout();
    Send({"ChangeState: Login", "SelectSkin"});
    Send({"ChangeState: Login"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->CurrentState(), menu);
    EXPECT_EQ(out.find("GS_OnlineLogin"), out.rfind("GS_OnlineLogin")) << "said once";
    EXPECT_NE(out.find("GS_OnlineLogin"), std::string::npos);
    Send({"StartMPLevelServer"});
    EXPECT_EQ(app->CurrentState(), menu) << "hosting is not built: nothing starts";
}

TEST_F(MainMenuFixture, WebEventsOpenConfiguredAddresses)
{
    Send({"Twitter"});
    EXPECT_EQ(menu->m_lastWebAddress.rfind("https://", 0), 0u);
    EXPECT_NE(menu->m_lastWebAddress.find("/redir/?"), std::string::npos);
    EXPECT_NE(menu->m_lastWebAddress.find("t=twitter"), std::string::npos);
    Send({"StartQPX"});
    EXPECT_NE(menu->m_lastWebAddress.find("lg=EN&emb=1"), std::string::npos);
    EXPECT_EQ(app->CurrentState(), menu);
}

} // namespace
