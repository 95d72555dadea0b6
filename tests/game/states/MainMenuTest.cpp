// The main menu's walk over the events menu scripts send: flags go on, state changes end the
// walk and drop later events, names must match whole; states of later parts come through the
// registry, and a missing one leaves the main menu on top; the online screens' lobby check.
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/states/GS_Menu.h"
#include "game/multiplayer/MpManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/MenusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A state that does nothing but answer to one kind number, so a test can tell which registered
// factory ran by asking the state on top for its kind.
class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// The three numbers differ, so a check for one cannot pass on a state made for another.
const int KIND_SKINS = 1001;
const int KIND_LOADOUT = 1002;
const int KIND_LOST = 1003;

// Each test starts with the main menu alone on the stack, one known level, and factories for the
// skin, loadout and loading states. Login is left unregistered, which the missing-state test
// relies on.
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
        // This factory keeps a pointer to the fixture and writes into it, so it must not outlive
        // the test; TearDown empties the registry for that reason.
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
    // Queues all the events before a single Update, so they meet in one walk and their order
    // counts. Calling Send twice gives two separate walks.
    void Send(std::initializer_list<const char*> events)
    {
        for (const char* e : events)
            app->CurrentState()->OnEvent(vqGameState::EngineString(e));
        app->CurrentState()->Update();
    }
    Application* app = nullptr;
    GS_Menu* menu = nullptr;
    std::string loadedFile;
    // Starts at -1 so that a loading state that was never made cannot pass for section 1.
    int loadedSection = -1;
};

TEST_F(MainMenuFixture, IsTheMenuKind)
{
    EXPECT_TRUE(menu->isKindOf(GSK_MENU));
    EXPECT_FALSE(menu->isKindOf(GSK_LOADING));
}

TEST_F(MainMenuFixture, AStateChangeDropsTheEventsAfterIt)
{
    // Both names have a registered state, so handling both would leave three states. A count of 2
    // with the skins state on top shows that the second event was dropped, not kept for a later
    // walk.
    Send({"SelectSkin", "ChangeState: Loadout"});
    EXPECT_EQ(app->GetStateCount(), 2);
    EXPECT_TRUE(app->CurrentState()->isKindOf(KIND_SKINS));
    app->PopState();
    EXPECT_TRUE(menu->m_events.empty());
    // The trailing space is the point: "NewGame " must not be taken for "NewGame", which would
    // replace the menu with the loading state.
    Send({"NewGame ", "unknown"});
    EXPECT_EQ(app->GetStateCount(), 1) << "names match whole";
}

TEST_F(MainMenuFixture, NoSaveThenNewGameStartsTheMissionWithSavesInMemory)
{
    app->m_noSaveToDisk = false;
    // One walk shows both rules: NoSave only sets a flag, so NewGame is still reached, while
    // SelectSkin after it is dropped and the count stays at 1.
    Send({"NoSave", "NewGame", "SelectSkin"});
    EXPECT_TRUE(app->m_noSaveToDisk);
    ASSERT_EQ(app->GetStateCount(), 1);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << "the main menu is gone";
    EXPECT_EQ(loadedFile, "level_one.lvc");
    EXPECT_EQ(loadedSection, 1);
}

TEST_F(MainMenuFixture, StartingAMissionGivesTheNextLevelTheMenusDifficulty)
{
    struct SDifficultyCase
    {
        const char* event;
        int before, chosen;
    };
    // In each row the value before differs from the chosen one, so the check passes only if the
    // start writes it. The row going from 3 to 0 shows that a chosen zero is carried over too.
    static const SDifficultyCase Cases[] = {
        {"NewGame", 0, 2}, {"NewGame", 3, 0}, {"ContinueGame", 1, 3}};
    for (const SDifficultyCase& c : Cases) {
        // The case before left its loading state on the stack, so the stack is emptied and a fresh
        // menu pushed.
        while (app->GetStateCount() > 0)
            app->PopState();
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
        std::unique_ptr<CMenuManager> menus(new CMenuManager());
        menus->SetDifficulty(c.chosen);
        CLevel::m_levelDifficulty = c.before;
        Send({c.event});
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << c.event;
        EXPECT_EQ(c.chosen, CLevel::m_levelDifficulty) << c.event << " " << c.chosen;
    }
    // The difficulty is static and would otherwise carry the last row's 3 into later tests.
    CLevel::m_levelDifficulty = 0;
}

// Starting a mission drops the menu fonts (the loading screen loads what it draws), and only a
// new game clears the upgrade points of the last level.
TEST_F(MainMenuFixture, StartingAMissionDropsTheFontsAndANewGameTheLevelsPoints)
{
    for (const char* event : {"NewGame", "ContinueGame", "StartLevel"}) {
        while (app->GetStateCount() > 0)
            app->PopState();
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
        menutest::CMemoryResources resources;
        CSpriteManager sprites(&resources);
        ASSERT_EQ(1, menutest::LoadTestFont(sprites, resources, "menu_font_medium.bsprite"));
        CUpgradesManager upgrades;
        // Any value but zero would do: NewGame must bring it to 0, while the other two events must
        // leave the 80 alone.
        upgrades.m_levelPoints = 80;
        Send({event});
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << event;
        EXPECT_FALSE(sprites.ExistsFont("menu_font_medium.bsprite")) << event;
        EXPECT_EQ(std::string(event) == "NewGame" ? 0 : 80, upgrades.GetLevelUpgradePoints()) << event;
    }
}

TEST_F(MainMenuFixture, MissingStatesLeaveTheMainMenuOnTop)
{
    testing::internal::CaptureStdout();
    // SelectSkin has a state, yet the menu stays on top: a change to a missing state still ends
    // the walk and drops what follows.
    Send({"ChangeState: Login", "SelectSkin"});
    Send({"ChangeState: Login"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->CurrentState(), menu);
    // First and last position agree when the name occurs once, but also when it is absent, so the
    // next check is needed as well.
    EXPECT_EQ(out.find("GS_OnlineLogin"), out.rfind("GS_OnlineLogin")) << "said once";
    EXPECT_NE(out.find("GS_OnlineLogin"), std::string::npos);
    Send({"StartMPLevelServer"});
    EXPECT_EQ(app->CurrentState(), menu) << "hosting is not built: nothing starts";
}

TEST_F(MainMenuFixture, WebEventsOpenConfiguredAddresses)
{
    Send({"Twitter"});
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(menu->m_lastWebAddress.rfind("https://", 0), 0u);
    EXPECT_NE(menu->m_lastWebAddress.find("/redir/?"), std::string::npos);
    EXPECT_NE(menu->m_lastWebAddress.find("t=twitter"), std::string::npos);
    Send({"StartQPX"});
    EXPECT_NE(menu->m_lastWebAddress.find("lg=EN&emb=1"), std::string::npos);
    EXPECT_EQ(app->CurrentState(), menu);
}

// Without wifi the reason is 0 for both errors tried. With wifi, 16464 gives 5, the errors 41, 40,
// 50 and -2 give 0, and -1, 0 and 42 give -1.
TEST(LobbyConnection, ReasonsByWifiAndLobbyError)
{
    struct SCase
    {
        bool wlan;
        int error;
        int reason;
    };
    const SCase cases[] = {{false, -1, 0}, {false, 16464, 0}, {true, 16464, 5}, {true, 41, 0},
                           {true, 40, 0},  {true, 50, 0},     {true, -2, 0},    {true, -1, -1},
                           {true, 0, -1},  {true, 42, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.reason, GS_NewBaseMenu::LobbyConnectionLostReason(c.wlan, c.error))
            << c.wlan << " " << c.error;
}

TEST_F(MainMenuFixture, ALostLobbyReplacesTheScreenAndClearsTheOnlineMarks)
{
    // The application's managers when it made them, else ours.
    std::unique_ptr<QorvexManager> ownOnline(QorvexManager::Singleton ? nullptr : new QorvexManager());
    std::unique_ptr<MpManager> ownMp(MpManager::Singleton ? nullptr : new MpManager());
    QorvexManager& online = *QorvexManager::Singleton;
    MpManager& mp = *MpManager::Singleton;
    mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME] = true;
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    EXPECT_FALSE(menu->UpdateLobbyConnectionStatus()) << "no lobby session: nothing lost";

    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLobbySkin()));
    online.GetLobbySkin()->m_errorCode = 16464;
    testing::internal::CaptureStdout();
    // With no screen to show, the call reports false and leaves the menu and the marks as they
    // were, so a later call can still make the whole change.
    EXPECT_FALSE(menu->UpdateLobbyConnectionStatus()) << "no lost-connection screen registered";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GS_ConnectionLostMM"), std::string::npos);
    EXPECT_EQ(app->CurrentState(), menu);
    EXPECT_TRUE(mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME]) << "nothing changed";

    int shownReason = -1;
    // The factory refers to a local of this test, so it must not be called once the body has
    // ended.
    GS_NewBaseMenu::RegisterConnectionLostState([&](int reason) {
        shownReason = reason;
        return new CKindState(KIND_LOST);
    });
    EXPECT_TRUE(menu->UpdateLobbyConnectionStatus());
    menu = nullptr; // deleted by the change
    EXPECT_EQ(5, shownReason);
    // A count of 1 shows that the screen took the menu's place instead of being pushed over it.
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_TRUE(app->CurrentState()->isKindOf(KIND_LOST));
    EXPECT_FALSE(mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME]);
    EXPECT_FALSE(mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
    // The manager may be the application's and outlive this body, so the lobby with its error is
    // taken off by hand.
    online.SetLobbySkin(nullptr);
}

} // namespace
