// The in-game state over a level: the dead player's screen, the pending load taken up before
// the loading state's Create, the menu keys from the top only, key 8 as a whole press, the
// controls switched with pause and resume, and the match exchange's order on host and client.
#include "LevelFlowFixture.h"

#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/app/ILevelProgress.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/MatchFrameSteps.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_IGMCustomizeInterface.h"
#include "game/states/GS_IGMLoadout.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_MusicBoxMenu.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/GS_QPX.h"
#include "game/states/GS_Upgrades.h"
#include "game/states/StateKinds.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace levelflowtest;

namespace {

// A loading stand-in that records whether the level still existed when it was created.
class CProbeLoading : public vqGameState
{
public:
    explicit CProbeLoading(std::vector<std::string>& log) : m_log(log) {}
    bool isKindOf(int kind) const override { return kind == GSK_LOADING; }
    int Create() override
    {
        m_log.push_back(CLevel::GetLevel() ? "Create with the level" : "Create without a level");
        return 1;
    }
    void Update() override {}
    void Render() override {}
    std::vector<std::string>& m_log;
};

struct SInGameFixture : SLevelFlowFixture
{
    GS_InGame* Start()
    {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame(); // the bus takes up the state's attachment
        hooks.calls.clear();
        return inGame;
    }
};

} // namespace

TEST_F(SInGameFixture, CreateInitialisesTheLevelAndReleaseDeletesIt)
{
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    EXPECT_EQ(std::vector<std::string>{"InitLevel"}, hooks.calls);
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PopState();
    EXPECT_EQ((std::vector<std::string>{"InitLevel", "EnableControls(false)", "EnableControls(true)"}), hooks.calls);
    app->PopState();
    EXPECT_EQ(nullptr, CLevel::GetLevel());
}

TEST_F(SInGameFixture, ADeadPlayerGetsTheDeadScreenOnceItsAnimationEndsOrLoops)
{
    GS_InGame* inGame = Start();
    hooks.dead = true;
    hooks.animationOver = false;
    Frame();
    Frame();
    EXPECT_EQ(inGame, app->CurrentState()) << "the death animation still plays";
    EXPECT_EQ(2u, hooks.Named("UpdateLevel").size()) << "the level goes on meanwhile";
    hooks.animationOver = true; // finished, or a looping animation
    hooks.calls.clear();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_PLAYER_DEAD));
    EXPECT_TRUE(hooks.Named("UpdateLevel").empty()) << "no level update in that frame";
    EXPECT_EQ(inGame, app->GetState(0));
}

TEST_F(SInGameFixture, InAMatchADeadPlayerNeverGetsTheDeadScreen)
{
    Start();
    hooks.match = true;
    hooks.dead = true;
    hooks.animationOver = true;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
    EXPECT_EQ(3u, hooks.Named("UpdateLevel").size());
}

TEST_F(SInGameFixture, APendingLoadDeletesTheLevelBeforeTheLoadingStatesCreate)
{
    std::vector<std::string> log;
    GS_InGame* inGame = Start();
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    // The script's request finds the in-game state by kind under the menu.
    EXPECT_EQ(inGame, GS_InGame::Find());
    ASSERT_TRUE(GS_InGame::SetPendingLoading(new CProbeLoading(log)));
    EXPECT_FALSE(GS_InGame::SetPendingLoading(new CProbeLoading(log))) << "one pending load at a time";
    // A nested update from the overlay does not replace the overlay.
    inGame->Update();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME_MENU));
    EXPECT_TRUE(log.empty());
    app->PopState();
    Frame();
    EXPECT_EQ(std::vector<std::string>{"Create without a level"}, log);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(nullptr, GS_InGame::Find());
}

TEST_F(SInGameFixture, KeysOpenTheMenuFromTheTopOnlyAndKey8IsAWholePress)
{
    Start();
    struct SKey { int key; bool pressed; std::vector<std::string> calls; };
    const SKey Keys[] = {
        {11, false, {"OpenInGameMenu"}},
        {12, false, {"OpenInGameMenu"}},
        {13, false, {"OpenInGameMenu"}},
        {11, true, {}},
        {8, false, {"Pad 8 pressed", "Pad 8 released"}},
        {8, true, {}},
        {10, false, {}},
    };
    for (const SKey& k : Keys) {
        hooks.calls.clear();
        GlobalEventManager::Singleton->raiseSync(EvGamePad(k.key, k.pressed, false));
        Frame();
        std::vector<std::string> seen;
        for (const std::string& call : hooks.calls)
            if (call != "UpdateLevel")
                seen.push_back(call);
        EXPECT_EQ(k.calls, seen) << "key " << k.key << (k.pressed ? " pressed" : " released");
    }
    app->PushState(new CCoverState(GSK_END_LEVEL));
    hooks.calls.clear();
    Release(11);
    Frame();
    EXPECT_TRUE(hooks.Named("OpenInGameMenu").empty()) << "covered: the menu does not open";
}

TEST_F(SInGameFixture, WithTheGamesOwnHooksKey8ReachesThePlayersControlsAndAHitIsSeen)
{
    // The level's own services: the player's control takes key 8's release as a whole press,
    // and its base component's hit flag is what the dead overlay follows.
    LevelHooks::Install(nullptr);
    GS_InGame* inGame = Start();
    CGameObject player{1, 15};
    auto* base = new CPlayerBaseComponent(&player);
    player.AddComponent(base);
    auto* control = new PlayerComponent(&player);
    player.AddComponent(control);
    inGame->m_pLevel->SetPlayer(&player);
    ASSERT_FALSE(control->m_jumpKeyReleased);
    Release(8);
    GlobalEventManager::Singleton->UpdateEvents(0);  // the bus delivers; the frame would consume it
    EXPECT_TRUE(control->m_jumpKeyReleased);
    EXPECT_FALSE(control->m_jumpRequest) << "a press without a bus is no jump";
    base->m_damaged = false;
    EXPECT_FALSE(LevelHooks::Get().IsPlayerHitFlagSet(*inGame->m_pLevel));
    base->ResetComponent();
    EXPECT_TRUE(LevelHooks::Get().IsPlayerHitFlagSet(*inGame->m_pLevel));
    inGame->m_pLevel->SetPlayer(nullptr);
    app->ClearStateStack();
    LevelHooks::Install(&hooks);
}

TEST_F(SInGameFixture, TheMatchExchangeRunsAroundTheLevelUpdate)
{
    Start();
    hooks.match = true;
    struct SSide { bool host; std::vector<std::string> calls; };
    const SSide Sides[] = {
        {true,
         {"MP_InitPositionsMessage", "MP_HandleIncomingMessages", "UpdateLobbyConnectionStatus", "UploadXp",
          "MP_ServerSyncPlayers", "UpdateLevel", "UpdateEnablePlayerControl", "UpdatePlayerXpMultiKill",
          "UpdatePlayerXpMultiFreeze", "MP_CheckEndGame", "UpdateAutoBallanceTeams",
          "MP_ServerUpdateFreezedPlayers", "MP_ServerSendPositionsMessage", "MP_SendCommandsMessage",
          "MP_InitCommandsMessage", "MP_ServerSendForwardedMessages", "MP_InitForwardedMessages",
          "EndOfMatchFlag", "UpdateConnectivity"}},
        {false,
         {"MP_InitPositionsMessage", "MP_HandleIncomingMessages", "UpdateLobbyConnectionStatus", "UploadXp",
          "UpdateLevel", "UpdateEnablePlayerControl", "UpdateClientEnablePlayers",
          "MP_ClientSendPositionsMessage", "MP_SendCommandsMessage", "MP_InitCommandsMessage", "EndOfMatchFlag",
          "UpdateConnectivity"}},
    };
    for (const SSide& side : Sides) {
        hooks.host = side.host;
        hooks.calls.clear();
        Frame();
        EXPECT_EQ(side.calls, hooks.calls) << (side.host ? "host" : "client");
    }
    // The frame in which the host decides the end: the flag is set at once, the rest of the
    // frame runs, and the results are shown in place of the connectivity check.
    hooks.host = true;
    hooks.answers = {"MP_CheckEndGame", "EndOfMatchFlag"};
    hooks.calls.clear();
    Frame();
    const std::vector<std::string> ended = {
        "MP_InitPositionsMessage", "MP_HandleIncomingMessages", "UpdateLobbyConnectionStatus", "UploadXp",
        "MP_ServerSyncPlayers", "UpdateLevel", "UpdateEnablePlayerControl", "UpdatePlayerXpMultiKill",
        "UpdatePlayerXpMultiFreeze", "MP_CheckEndGame", "SetEndOfMatch", "UpdateAutoBallanceTeams",
        "MP_ServerUpdateFreezedPlayers", "MP_ServerSendPositionsMessage", "MP_SendCommandsMessage",
        "MP_InitCommandsMessage", "MP_ServerSendForwardedMessages", "MP_InitForwardedMessages", "EndOfMatchFlag",
        "ShowMatchResults"};
    EXPECT_EQ(ended, hooks.calls);
}

TEST_F(SInGameFixture, AStateGoneInTheFrameOfItsCreateIsNotLeftOnTheBus)
{
    // Created and cleared before the bus applied its attachment: the bus must not list it
    // (under AddressSanitizer a delivery to it is reported).
    for (int i = 0; i < 3; ++i) {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        app->ClearStateStack();
    }
    hooks.calls.clear();
    Release(11);
    Release(8);
    Frame();
    EXPECT_TRUE(hooks.calls.empty());
}

// The in-game menu over a level on the null driver: the last tab in single player and the first
// in a match, the options pages swapped into the options slot and back, the control-scheme
// cycle, sliders moved by keys, the settings saved with the scheme on resume, the quit key's
// confirm box, the menu key opening and closing the menu, the aim-assist guard, and the sample
// music's one-second timer. Then the customisation page (reset then done saves the default
// layout) and the in-game loadout (locked choices never taken, back changes nothing, short
// tables).
namespace {

typedef vantry::core::position2d<short> Pos;

Pos MenuTestCentre(const CButton& c)
{
    return Pos(short((c.m_rect.UpperLeftCorner.X + c.m_rect.LowerRightCorner.X) / 2),
               short((c.m_rect.UpperLeftCorner.Y + c.m_rect.LowerRightCorner.Y) / 2));
}

// The real sound manager over the stepped sound engine, with one looping effect in its archive
// (written into the scratch folder the fixture works in).
struct SMenuSound
{
    explicit SMenuSound(const char* name)
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        auvo::SetEngineTimeSource(&soundtest::TestClock);
        Platform::s_isOpenGLES2 = true;
        const soundtest::SSoundFile loop = soundtest::Effect(name, 1000);
        const std::vector<ov::test::ZipEntrySpec> entries = {
            {"sounds/" + loop.row.name, loop.bytes, 0, 0, ov::test::Bytes()},
            {"soundsInfo.dat", ov::test::WriteSoundTable({loop.row}), 0, 0, ov::test::Bytes()}};
        EXPECT_TRUE(soundtest::WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip(entries)));
        manager.reset(new AuvoSoundManager());
        manager->Init();
        engine = auvo::AuvoEngine::GetAuvoEngine();
        driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
    }
    ~SMenuSound()
    {
        manager.reset();
        auvo::SetEngineTimeSource(nullptr);
        platform::PcmResetStandIn();
        Platform::s_isOpenGLES2 = false;
    }
    // One pass of the engine's update and output, the clock a fragment on.
    void Step()
    {
        soundtest::Now() += 1024.0 / 48000.0;
        auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
        driver->DoCallback();
    }
    std::unique_ptr<AuvoSoundManager> manager;
    auvo::AuvoEngine* engine = nullptr;
    auvo::DriverQSA* driver = nullptr;
};

// Hooks that let the level really open the menu and record the menu's own calls.
struct SMenuHooks : SRecordingHooks
{
    bool OpenInGameMenu(CLevel& level) override
    {
        calls.push_back("OpenInGameMenu");
        return level.OpenIngameMenu();
    }
    void ApplyControlScheme(CLevel&, int scheme, bool onFoot) override
    {
        calls.push_back(std::string(onFoot ? "Scheme on foot " : "Scheme others ") + std::to_string(scheme));
    }
    void EnableCustomizeMode(CLevel&, bool on) override { calls.push_back(on ? "Customize on" : "Customize off"); }
    void ResetCustomization(CLevel&) override
    {
        calls.push_back("ResetCustomization");
        layout = 0;
    }
    void UpdateCurrentInterface(CLevel&, int) override { calls.push_back("UpdateCurrentInterface"); }
    void LockCustomizeControls(CLevel&) override { calls.push_back("LockCustomizeControls"); }
    void InitAimCoefs(CLevel&) override { calls.push_back("InitAimCoefs"); }
    // With replaceTop the match's first step replaces the state on top (the page that is
    // updating the in-game state below it), as a lost connection's screen would.
    bool MatchStep(const char* name) override
    {
        if (replaceTop && std::string(name) == "UploadXp") {
            replaceTop = false;
            Application::GetInstance()->ChangeState(new CCoverState(99), true);
        }
        return SRecordingHooks::MatchStep(name);
    }
    int layout = 0;
    bool replaceTop = false;
};

// The level's share of the interface save: one byte, the layout the hooks keep.
struct SLayoutProgress : ILevelProgress
{
    explicit SLayoutProgress(SMenuHooks& hooks) : m_hooks(hooks) {}
    bool SaveCheckpoint(CMemoryStream*) override { return false; }
    bool LoadCheckpoint(CMemoryStream*) override { return false; }
    bool CarriesEquipmentOver() const override { return false; }
    bool SaveEquipment(CMemoryStream*) override { return false; }
    bool LoadEquipment(CMemoryStream*) override { return false; }
    bool SaveInterface(std::vector<std::uint8_t>& image) override
    {
        image.assign(1, std::uint8_t(m_hooks.layout));
        return true;
    }
    bool LoadInterface(const std::uint8_t*, std::size_t) override { return false; }
    SMenuHooks& m_hooks;
};

struct SMenuFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        LevelHooks::Install(&menuHooks);
        // The application's own settings (it deletes them when it goes).
        settings = CGameSettings::Singleton ? CGameSettings::Singleton : new CGameSettings();
        GS_InGameMenu::RegisterStates();
        GS_InGameMenu::ResetStatics();
        GS_IGMCustomizeInterface::s_touchPressed = false;
        ClockStepUs() = 50000; // 50 ms frames
    }
    void TearDown() override
    {
        SLevelFlowFixture::TearDown();
        CLevel::s_stateMakers = SLevelStateMakers();
        GS_Menu::ClearRegistry();
        GS_InGameMenu::ResetStatics();
        settings = nullptr;
    }
    void StartLevel()
    {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame();
    }
    GS_InGameMenu* OpenMenu()
    {
        EXPECT_TRUE(CLevel::GetLevel()->OpenIngameMenu());
        Frame(); // the bus takes up the menu's attachment
        menuHooks.calls.clear();
        return dynamic_cast<GS_InGameMenu*>(app->CurrentState());
    }
    // A tap at the control's centre, seen by the next frame.
    void Tap(CButton* c)
    {
        ASSERT_NE(nullptr, c);
        c->touchBegan(MenuTestCentre(*c), 0);
        c->touchEnded(MenuTestCentre(*c), 0);
        Frame();
    }
    void Key(int key, bool pressed) { GlobalEventManager::Singleton->raiseSync(EvGamePad(key, pressed, false)); }
    void Touch(int x, int y, bool pressed)
    {
        GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 0, pressed, false));
    }
    int TopKind() const
    {
        static const int kinds[] = {GSK_INGAME, GSK_INGAME_MENU, GSK_CONFIRM, 18, 22, 53};
        const vqGameState* top = app->CurrentState();
        for (int k : kinds)
            if (top && top->isKindOf(k))
                return k;
        return -1;
    }
    // The settings file as saved (the fixture's settings stay the program's).
    std::unique_ptr<CGameSettings> ReadBackSettings() const
    {
        std::unique_ptr<CGameSettings> saved(new CGameSettings());
        CGameSettings::Singleton = settings;
        saved->Load();
        return saved;
    }

    SMenuHooks menuHooks;
    CGameSettings* settings = nullptr;
};

} // namespace

TEST(InGameMenuTables, ControlSchemeCycle)
{
    struct SCase
    {
        int scheme;
        bool next;
        int expected;
    };
    static const SCase cases[] = {{4, false, 2}, {4, true, 5}, {5, false, 4}, {5, true, 2}, {2, false, 5},
                                  {2, true, 4}, {0, false, 4}, {8, true, 4}, {-1, true, 4}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, GS_InGameMenu::CycleControlScheme(c.scheme, c.next)) << c.scheme << " next " << c.next;
}

TEST(InGameMenuTables, SlidersMoveByAFifthOfTenPerCentAndStayInTheirRange)
{
    struct SCase
    {
        float min, max, value;
        bool right;
        float expected;
    };
    static const SCase cases[] = {
        {0.5f, 2.0f, 1.4f, true, 1.475f}, // sensitivity: 5 % of 1.5
        {0.5f, 2.0f, 1.98f, true, 2.0f},  // held at the top
        {0.5f, 2.0f, 0.52f, false, 0.5f}, // and at the bottom
        {0.0f, 1.0f, 0.5f, false, 0.45f}, // master volume
        {0.0f, 0.6f, 0.3f, false, 0.27f}, // music volume
        {1.0f, 0.0f, 0.5f, true, 0.55f},  // a bar whose minimum exceeds its maximum
    };
    for (const SCase& c : cases) {
        CSlider slider(0, 0, nullptr, 0, 0, 0, 0, c.min, c.max, c.value, 0, 0);
        slider.m_value = c.value;
        if (c.right)
            GS_InGameMenu::moveSliderright(&slider);
        else
            GS_InGameMenu::moveSliderleft(&slider);
        EXPECT_NEAR(c.expected, slider.m_value, 1e-5f) << c.min << ".." << c.max << " from " << c.value;
    }
}

TEST_F(SMenuFixture, SinglePlayerOpensOnTheLastTabAndTabChangesAreStored)
{
    StartLevel();
    settings->m_menuTab = 1;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(1, menu->m_tabControl->GetCurrentTab());
    EXPECT_EQ(104, menu->m_tabControl->m_frame);
    Tap(menu->m_tabControl->GetTab(0));
    EXPECT_EQ(0, menu->m_tabControl->GetCurrentTab());
    EXPECT_EQ(105, menu->m_tabControl->m_frame);
    EXPECT_EQ(0, settings->m_menuTab);
    // The objectives tab has no restart buttons: they stand on the options page in single
    // player only.
    EXPECT_NE(nullptr, menu->m_restartCheckpointButton);
    EXPECT_EQ(nullptr, menu->m_changeTeamButton);
    EXPECT_FALSE(menu->m_loadoutButton->IsEnabled());
}

TEST_F(SMenuFixture, TheObjectivesPageShowsTheScriptsObjectiveAndTheTextItsMessageNamed)
{
    // The level's own texts (the application deletes the table when it goes).
    if (app->m_levelStrings == nullptr)
        app->m_levelStrings = new CStrings();
    ov::tools::SStringTableFiles files;
    ASSERT_TRUE(ov::tools::writeStringTable({{"STR_RADIO", "Radio: the outpost went quiet at dawn."},
                                             {"STR_RADIO_LINE", "Move out."},
                                             {"STR_OBJ_CLEAR", "Clear the control room."}},
                                            files));
    vantry::io::IReadFile* t = ov::test::memoryFile(files.texts, "LEVEL_EN.bin");
    vantry::io::IReadFile* o = ov::test::memoryFile(files.offsets, "LEVEL_EN.off");
    vantry::io::IReadFile* n = ov::test::memoryFile(files.names, "LEVEL_map.bin");
    EXPECT_EQ(0, app->m_levelStrings->Load(t, o, n));
    t->drop();
    o->drop();
    n->drop();

    StartLevel();
    settings->m_menuTab = 0;
    CLevel* level = CLevel::GetLevel();
    ASSERT_NE(nullptr, level);
    // What a level script does: a message whose panel text names the page's briefing, then
    // the objective (SetLevelObjective looks the name up in the level's table).
    level->ShowMessage({"STR_RADIO_LINE"}, {0}, "STR_RADIO", 0);
    level->m_objectiveStringId = CLevel::LevelStringId("STR_OBJ_CLEAR");
    ASSERT_NE(-1, level->m_objectiveStringId);
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, menu->m_objectivesDisplay);
    EXPECT_EQ("Radio: the outpost went quiet at dawn.", menu->m_objectivesDisplay->GetPanelText());
    ASSERT_EQ(1u, menu->m_objectivesDisplay->GetObjectiveTexts().size());
    EXPECT_EQ(std::vector<std::string>({"Clear the control room."}), menu->m_objectivesDisplay->GetObjectiveTexts()[0]);
}

TEST_F(SMenuFixture, AMatchAlwaysOpensOnTheScoresAndGoesOnBehindTheMenu)
{
    StartLevel();
    settings->m_menuTab = 1;
    menuHooks.match = true;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(0, menu->m_tabControl->GetCurrentTab());
    EXPECT_EQ(106, menu->m_tabControl->m_frame);
    EXPECT_NE(nullptr, menu->m_statisticsDisplay);
    EXPECT_EQ(nullptr, menu->m_restartCheckpointButton);
    Frame();
    EXPECT_FALSE(menuHooks.Named("UpdateLevel").empty()) << "the match stopped behind the menu";
    menuHooks.match = false;
    menuHooks.calls.clear();
    Frame();
    EXPECT_TRUE(menuHooks.Named("UpdateLevel").empty());
}

TEST_F(SMenuFixture, SubPagesTakeTheOptionsSlotAndBackReturnsFromThem)
{
    StartLevel();
    settings->m_menuTab = 1;
    settings->m_controlScheme = 4;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_FALSE(menu->m_backButton->IsEnabled());

    Tap(menu->m_controlsButton);
    EXPECT_EQ(menu->m_controlsTab, menu->m_tabControl->GetTab(1));
    Frame();
    EXPECT_TRUE(menu->m_backButton->IsEnabled());

    Tap(menu->m_controlSchemeButton);
    EXPECT_EQ(menu->m_controlSchemeTab, menu->m_tabControl->GetTab(1));
    Tap(menu->m_schemeNextButton);
    EXPECT_EQ(5, menu->m_controlScheme);
    Tap(menu->m_schemeNextButton);
    EXPECT_EQ(2, menu->m_controlScheme);
    EXPECT_EQ(4, settings->m_controlScheme) << "the choice is stored only when the page is left";

    // Back from the scheme page: the controls page, the scheme applied at once.
    Key(9, true);
    Frame();
    Key(9, false);
    Frame();
    Frame();
    EXPECT_EQ(menu->m_controlsTab, menu->m_tabControl->GetTab(1));
    EXPECT_EQ(2, settings->m_controlScheme);
    EXPECT_EQ(std::vector<std::string>{"Scheme on foot 2"}, menuHooks.Named("Scheme"));

    // Back again: the options page.
    menu->m_backButton->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(menu->m_optionsTab, menu->m_tabControl->GetTab(1));
    EXPECT_EQ(-2, GS_InGameMenu::s_IGMCurrentMenuid);
}

TEST_F(SMenuFixture, ResumeSavesTheSettingsAppliesTheSchemeAndGivesTheControlsBack)
{
    StartLevel();
    settings->m_menuTab = 1;
    settings->m_controlScheme = 4;
    settings->m_invertY = false;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_controlsButton);
    Tap(menu->m_invertYButton);
    EXPECT_TRUE(settings->m_invertY);
    Tap(menu->m_controlSchemeButton);
    Tap(menu->m_schemePrevButton);
    EXPECT_EQ(2, menu->m_controlScheme);
    menuHooks.calls.clear();
    Key(13, false); // forces the resume press
    Frame();
    EXPECT_EQ(GSK_INGAME, TopKind());
    const std::unique_ptr<CGameSettings> saved = ReadBackSettings();
    EXPECT_EQ(2, saved->m_controlScheme);
    EXPECT_TRUE(saved->m_invertY);
    // The on-foot interface takes the scheme from resume, the others as the menu goes; the
    // controls come back (from the menu and from the in-game state's own resume).
    const std::vector<std::string> expected = {"Scheme on foot 2", "Scheme others 2"};
    EXPECT_EQ(expected, menuHooks.Named("Scheme"));
    ASSERT_FALSE(menuHooks.Named("EnableControls").empty());
    EXPECT_EQ(std::vector<std::string>(menuHooks.Named("EnableControls").size(), "EnableControls(true)"),
              menuHooks.Named("EnableControls"));
}

TEST_F(SMenuFixture, KeysMoveTheFocusAndTheSliderAreIgnoredUnderAFingerAndANewTabDropsTheFocus)
{
    StartLevel();
    settings->m_menuTab = 1;
    settings->m_sensitivity = 1.4f;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_controlsButton);
    // Controls page: left-handed, invert Y, the sensitivity label and slider, scheme, customise.
    Key(3, true); // the focus onto the first control
    Frame();
    EXPECT_EQ(0, GS_InGameMenu::s_IGMCurrentMenuid);
    Key(3, true);
    Key(3, true); // over the label onto the slider
    Frame();
    EXPECT_EQ(3, GS_InGameMenu::s_IGMCurrentMenuid);
    EXPECT_TRUE(menu->m_bSliderFocus);
    const float before = menu->m_sensitivitySlider->m_value;
    Key(1, true);
    Frame();
    const float after = menu->m_sensitivitySlider->m_value;
    EXPECT_GT(after, before);
    EXPECT_FLOAT_EQ(after, settings->m_sensitivity);
    // Keys 4 to 7 do nothing; no key counts while a finger is down.
    for (int key : {4, 5, 6, 7})
        Key(key, true);
    Touch(5, 5, true);
    Key(3, true);
    Key(1, true);
    Frame();
    EXPECT_EQ(3, GS_InGameMenu::s_IGMCurrentMenuid);
    EXPECT_FLOAT_EQ(after, menu->m_sensitivitySlider->m_value);
    Touch(5, 5, false);
    Frame();
    EXPECT_EQ(GSK_INGAME_MENU, TopKind());
    // A tap on another tab's header drops the focus, which named a control of the old page.
    Tap(menu->m_tabControl->GetTab(0));
    EXPECT_EQ(0, menu->m_tabControl->GetCurrentTab());
    EXPECT_EQ(-2, GS_InGameMenu::s_IGMCurrentMenuid);
}

TEST_F(SMenuFixture, QuitKeyAsksTheBoxAndTheRestartButtonsAskTheirs)
{
    StartLevel();
    settings->m_menuTab = 1;
    OpenMenu();
    Key(12, false);
    Frame();
    ASSERT_EQ(GSK_CONFIRM, TopKind());
    EXPECT_TRUE(app->GetState(1)->isKindOf(GSK_INGAME_MENU));
    EXPECT_TRUE(ReadBackSettings() != nullptr);
}

TEST_F(SMenuFixture, AnsweringNoToTheQuitBoxBringsTheMenuBackWithoutAKeyFocus)
{
    StartLevel();
    settings->m_menuTab = 1;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    // The keys walk the focus onto the quit button (restart from checkpoint, restart, quit).
    for (int i = 0; i < 3; ++i)
        Key(3, true);
    Frame();
    ASSERT_EQ(2, GS_InGameMenu::s_IGMCurrentMenuid);
    Key(12, false); // the quit key presses quit without touching the focus
    Frame();
    ASSERT_EQ(GSK_CONFIRM, TopKind());
    // No is answered (the fixture's interface sprite has no pressed animation to play out, so
    // the button's press is marked played).
    GS_Confirm* box = dynamic_cast<GS_Confirm*>(app->CurrentState());
    ASSERT_NE(nullptr, box);
    box->m_buttons->GetButton(GS_Confirm::BUTTON_NO)->m_pressAnimFinished = true;
    Frame();
    ASSERT_EQ(GSK_INGAME_MENU, TopKind());
    EXPECT_EQ(-2, GS_InGameMenu::s_IGMCurrentMenuid);
}

TEST_F(SMenuFixture, TheSensitivitySlidersLoopingSoundLastsWhileItMovesOrIsHeld)
{
    const char* const zoom = "sfx_sniper_rifle_zoom_loop.wav";
    SMenuSound sound(zoom);
    ASSERT_NE(nullptr, sound.engine);
    StartLevel();
    settings->m_menuTab = 1;
    settings->m_sensitivity = 1.4f;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_controlsButton);
    for (int i = 0; i < 3; ++i)
        Key(3, true); // left-handed, invert Y, then over the label onto the slider
    Frame();
    ASSERT_TRUE(menu->m_bSliderFocus);
    // A key moves the slider: the sound plays, and stops once the slider stands still.
    Key(1, true);
    Frame();
    sound.Step();
    EXPECT_TRUE(sound.manager->IsPlaying(zoom)) << "the slider moved";
    Frame();
    sound.Step();
    EXPECT_FALSE(sound.manager->IsPlaying(zoom)) << "a frame without a move";
    // A finger that holds the slider keeps it; the menu going stops it.
    CSlider* slider = menu->m_sensitivitySlider;
    slider->touchBegan(Pos(short(slider->m_track.UpperLeftCorner.X), short(slider->GetsliderPosY())), 0);
    Frame();
    Frame();
    sound.Step();
    EXPECT_TRUE(sound.manager->IsPlaying(zoom)) << "held";
    Key(11, false); // resume
    Frame();
    ASSERT_EQ(GSK_INGAME, TopKind());
    sound.Step();
    EXPECT_FALSE(sound.manager->IsPlaying(zoom)) << "over the level after the menu";
}

TEST_F(SMenuFixture, TheMenuKeyOpensAndClosesTheMenu)
{
    StartLevel();
    app->OnDeviceKeyPressed(139);
    EXPECT_EQ(GSK_INGAME_MENU, TopKind());
    EXPECT_FALSE(CLevel::GetLevel()->m_controlsEnabled);
    menuHooks.calls.clear();
    app->OnDeviceKeyPressed(139);
    EXPECT_EQ(GSK_INGAME, TopKind());
    EXPECT_EQ(std::vector<std::string>{"EnableControls(true)"}, menuHooks.Named("EnableControls"));
    Frame();
    app->OnDeviceKeyPressed(158);
    EXPECT_EQ(GSK_INGAME_MENU, TopKind());
}

TEST_F(SMenuFixture, ResumeAfterAnInterruptionOpensTheMenuOnTheSecondFrame)
{
    StartLevel();
    app->OnInterruptPause();
    app->OnInterruptResume(true);
    Frame();
    EXPECT_EQ(GSK_INGAME, TopKind());
    Frame();
    EXPECT_EQ(GSK_INGAME_MENU, TopKind());
    GS_InGameMenu* menu = dynamic_cast<GS_InGameMenu*>(app->CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_FALSE(menu->NeedResumeSoundsFromInterrupt());
    menu->m_tabControl->SetCurrentTab(1);
    Tap(menu->m_audioButton);
    EXPECT_TRUE(menu->NeedResumeSoundsFromInterrupt());
}

TEST_F(SMenuFixture, TheAimAssistChangesOnlyByAPressReleasedInsideIt)
{
    StartLevel();
    settings->m_menuTab = 1;
    settings->m_aimAssist = 2;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_advancedButton);
    CButtonMultiOption* selector = menu->m_aimAssistSelector;
    ASSERT_EQ(menu->m_advancedTab, menu->m_tabControl->GetTab(1));
    const Pos centre = MenuTestCentre(*selector);
    // A press the selector reports without a release inside it (the guard stays set).
    selector->SetSelectedOption(0);
    selector->m_pressAnimFinished = true;
    Frame();
    selector->m_pressAnimFinished = false;
    EXPECT_EQ(2, settings->m_aimAssist);
    // A touch pressed and released inside it: the next option is stored.
    menuHooks.calls.clear();
    Touch(centre.X, centre.Y, true);
    Frame();
    selector->touchBegan(centre, 0);
    Touch(centre.X, centre.Y, false);
    selector->touchEnded(centre, 0);
    Frame();
    Frame();
    EXPECT_NE(2, settings->m_aimAssist);
    EXPECT_EQ(selector->GetSelectedOption(), settings->m_aimAssist);
    EXPECT_EQ(std::vector<std::string>{"InitAimCoefs"}, menuHooks.Named("InitAimCoefs"));
}

TEST_F(SMenuFixture, TheSampleMusicTimerRunsOutOneSecondAfterTheLastTouch)
{
    StartLevel();
    settings->m_menuTab = 1;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_audioButton);
    CSlider* master = menu->m_masterVolumeSlider;
    master->touchBegan(MenuTestCentre(*master), 0);
    Frame();
    EXPECT_EQ(1000, menu->m_aboutSampleTimer);
    master->touchEnded(MenuTestCentre(*master), 0);
    Frame(); // the click's frame still counts as a touch
    int frames = 0;
    while (menu->m_aboutSampleTimer >= 0 && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(1000 / app->m_frameStep + 1, frames) << "1000 ms, then the first frame below 0";
    // Another page stops the sample at once and clears the timer.
    master->touchBegan(MenuTestCentre(*master), 0);
    Frame();
    master->touchEnded(MenuTestCentre(*master), 0);
    menu->m_backButton->m_pressAnimFinished = true;
    Frame();
    Frame();
    EXPECT_EQ(0, menu->m_aboutSampleTimer);
}

TEST_F(SMenuFixture, APageReplacedWhileTheMatchGoesOnBelowItTouchesNothingOfItself)
{
    struct SCase
    {
        const char* page;
        std::function<void(SMenuFixture&)> open;
    };
    const SCase cases[] = {
        {"the in-game menu", [](SMenuFixture& f) { f.OpenMenu(); }},
        {"the loadout", [](SMenuFixture& f) { f.app->PushState(new GS_IGMLoadout()); }},
        {"the music box", [](SMenuFixture& f) { f.app->PushState(new GS_MusicBoxMenu(false)); }},
        {"the customisation page",
         [](SMenuFixture& f) {
             f.OpenMenu();
             f.app->PushState(new GS_IGMCustomizeInterface());
         }},
    };
    for (const SCase& c : cases) {
        StartLevel();
        menuHooks.match = true;
        c.open(*this);
        menuHooks.replaceTop = true;
        Frame();
        const vqGameState* top = app->CurrentState();
        EXPECT_TRUE(top && top->isKindOf(99)) << c.page;
        menuHooks.match = false;
        app->ClearStateStack();
    }
}

TEST_F(SMenuFixture, CustomisationResetThenDoneSavesTheDefaultLayout)
{
    SLayoutProgress progress(menuHooks);
    app->SetLevelProgress(&progress);
    StartLevel();
    settings->m_menuTab = 1;
    GS_InGameMenu* menu = OpenMenu();
    ASSERT_NE(nullptr, menu);
    Tap(menu->m_controlsButton);
    Tap(menu->m_customizeButton);
    ASSERT_EQ(18, TopKind());
    EXPECT_EQ((std::vector<std::string>{"Customize on"}), menuHooks.Named("Customize"));
    EXPECT_EQ(1u, menuHooks.Named("LockCustomizeControls").size());
    GS_IGMCustomizeInterface* page = dynamic_cast<GS_IGMCustomizeInterface*>(app->CurrentState());
    ASSERT_NE(nullptr, page);
    Frame();
    menuHooks.layout = 7; // the player dragged the controls
    menuHooks.calls.clear();
    Frame();
    EXPECT_EQ(1u, menuHooks.Named("UpdateCurrentInterface").size());
    EXPECT_TRUE(menuHooks.Named("UpdateLevel").empty()) << "the level stays frozen";
    Tap(page->m_resetButton);
    EXPECT_EQ(0, menuHooks.layout);
    EXPECT_EQ(18, TopKind()) << "reset saves nothing and stays";
    FILE* f = std::fopen("interface.dat", "rb");
    EXPECT_EQ(nullptr, f);
    if (f)
        std::fclose(f);
    // The keys: up highlights reset, down done, select taps the highlighted one.
    Key(3, true);
    Frame();
    Key(8, true);
    Frame();
    Frame();
    EXPECT_EQ(GSK_INGAME_MENU, TopKind());
    EXPECT_EQ((std::vector<std::string>{"Customize off"}), menuHooks.Named("Customize"));
    f = std::fopen("interface.dat", "rb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    app->SetLevelProgress(nullptr);
}

// --- The in-game loadout ---

namespace {

template <class TTable, class TEntry>
TTable* MakeTable(int slotLevel, const std::vector<std::pair<int, int>>& idAndLevel)
{
    TTable* table = new TTable();
    table->m_slotLevel = slotLevel;
    for (const auto& e : idAndLevel) {
        TEntry entry;
        entry.m_id = e.first;
        entry.m_unlockLevel = e.second;
        table->m_entries.push_back(entry);
    }
    return table;
}

struct SLoadoutFixture : SMenuFixture
{
    void SetUp() override
    {
        SMenuFixture::SetUp();
        // The application deletes the manager when it goes (SelfDestroy).
        mp = new MpManager();
        // Rank 0: entries of level 0 are open, level 5 locked. Slot 1 opens at rank 0 with
        // its own table (accepting entry 1), slot 3 stays closed. The secondary table is short.
        std::unique_ptr<CComponentMPUnlockTableWeapons> primary(MakeTable<CComponentMPUnlockTableWeapons, CContainerWeapon>(
            0, {{100, 0}, {101, 5}, {102, 0}, {103, 0}, {104, 0}, {105, 5}}));
        std::unique_ptr<CComponentMPUnlockTableWeapons> primary2(MakeTable<CComponentMPUnlockTableWeapons, CContainerWeapon>(
            0, {{100, 0}, {101, 0}, {102, 5}, {103, 0}, {104, 0}, {105, 5}}));
        std::unique_ptr<CComponentMPUnlockTableWeapons> secondary(
            MakeTable<CComponentMPUnlockTableWeapons, CContainerWeapon>(0, {{200, 0}, {201, 0}}));
        std::unique_ptr<CComponentMPUnlockTableWeapons> secondary2(
            MakeTable<CComponentMPUnlockTableWeapons, CContainerWeapon>(9, {{200, 0}, {201, 0}}));
        std::unique_ptr<CComponentMPUnlockTablePerks> perks(new CComponentMPUnlockTablePerks());
        for (int i = 0; i < 15; ++i) {
            CContainerPerk p;
            p.m_id = i + 1;
            p.m_unlockLevel = i < 3 ? 0 : 5;
            perks->m_entries.push_back(p);
        }
        std::unique_ptr<CComponentMPUnlockTableItems> items(
            MakeTable<CComponentMPUnlockTableItems, CContainerItem>(0, {{2506, 0}, {2507, 5}, {2508, 0}, {2509, 0}}));
        mp->LoadUnlockTableData(primary.get(), 0);
        mp->LoadUnlockTableData(primary2.get(), 1);
        mp->LoadUnlockTableData(secondary.get(), 2);
        mp->LoadUnlockTableData(secondary2.get(), 3);
        mp->LoadUnlockTableData(perks.get(), 4);
        mp->LoadUnlockTableData(items.get(), 5);
        mp->ResetLoadout();
        mp->m_loadoutSelections[0] = 102;
        mp->m_loadoutSelections[1] = 999; // no entry carries it
        mp->m_loadoutSelections[2] = 201;
        mp->m_perkChoice = 2;
        StartLevel();
    }
    void TearDown() override
    {
        SMenuFixture::TearDown();
        mp = nullptr;
    }
    GS_IGMLoadout* Open()
    {
        GS_IGMLoadout* page = new GS_IGMLoadout();
        app->PushState(page);
        Frame();
        return page;
    }
    MpManager* mp = nullptr;
};

} // namespace

TEST_F(SLoadoutFixture, StartsOnTheCurrentLoadoutWithLockedAndMissingOptionsDisabled)
{
    EXPECT_EQ(2, GS_IGMLoadout::GetWeaponSelection(0));
    EXPECT_EQ(-1, GS_IGMLoadout::GetWeaponSelection(1));
    EXPECT_EQ(1, GS_IGMLoadout::GetWeaponSelection(2));
    EXPECT_EQ(1, GS_IGMLoadout::GetPerkSelection());
    EXPECT_EQ(0, GS_IGMLoadout::GetItemSelection());
    GS_IGMLoadout* page = Open();
    struct SCase
    {
        CButtonSweep* selector;
        int option;
        bool disabled;
    };
    const SCase cases[] = {
        {page->m_weaponSelectors[0], 0, false}, {page->m_weaponSelectors[0], 1, true},
        {page->m_weaponSelectors[0], 5, true},  {page->m_weaponSelectors[1], 1, true}, // table 0's lock
        {page->m_weaponSelectors[2], 1, false}, {page->m_weaponSelectors[2], 2, true}, // past the short table
        {page->m_weaponSelectors[2], 3, true},  {page->m_perkSelector, 2, false},
        {page->m_perkSelector, 3, true},        {page->m_itemSelector, 1, true},
        {page->m_itemSelector, 3, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.disabled, c.selector->m_entries[std::size_t(c.option)].disabled) << c.option;
    EXPECT_EQ(0, page->m_weaponSelectors[3]->GetFramesCount()) << "slot 3 is closed at this rank";
    EXPECT_EQ(2, page->m_weaponChoice[0]);
    EXPECT_EQ(0, page->m_weaponChoice[1]) << "an unknown weapon starts on the first option";
}

TEST_F(SLoadoutFixture, LockedChoicesAreNeverTakenAndOkStoresTheLastOpenOne)
{
    GS_IGMLoadout* page = Open();
    mp->SetItemPowerType(2508, 5);  // the flash grenade's weapon
    page->m_weaponSelectors[0]->SetCurrentSelection(1); // locked
    page->m_weaponSelectors[1]->SetCurrentSelection(1); // disabled by table 0, open in table 1
    page->m_weaponSelectors[2]->SetCurrentSelection(3); // past the short table
    page->m_perkSelector->SetCurrentSelection(9);       // locked
    page->m_itemSelector->SetCurrentSelection(2);
    Frame();
    EXPECT_EQ(2, page->m_weaponChoice[0]);
    EXPECT_EQ(1, page->m_weaponChoice[1]);
    EXPECT_EQ(1, page->m_weaponChoice[2]);
    page->m_okButton->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(GSK_INGAME, TopKind());
    EXPECT_EQ(102, mp->m_loadoutSelections[0]);
    EXPECT_EQ(101, mp->m_loadoutSelections[1]);
    EXPECT_EQ(201, mp->m_loadoutSelections[2]);
    EXPECT_EQ(-1, mp->m_loadoutSelections[3]);
    EXPECT_EQ(2, mp->m_perkChoice);
    EXPECT_EQ(2508, mp->m_equipment);
    EXPECT_EQ(5, mp->m_loadoutPower) << "the item brings its power into the match";
}

TEST_F(SLoadoutFixture, BackLeavesTheLoadoutAsItWas)
{
    GS_IGMLoadout* page = Open();
    page->m_weaponSelectors[0]->SetCurrentSelection(3);
    page->m_itemSelector->SetCurrentSelection(3);
    Frame();
    page->m_backButton->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(GSK_INGAME, TopKind());
    EXPECT_EQ(102, mp->m_loadoutSelections[0]);
    EXPECT_EQ(999, mp->m_loadoutSelections[1]);
    EXPECT_EQ(2506, mp->m_equipment);
    EXPECT_EQ(0, mp->m_loadoutPower);
}

TEST_F(SLoadoutFixture, WithoutTablesEveryOptionIsDisabledAndNothingIsStored)
{
    MpManager* withTables = mp;
    mp = new MpManager();
    delete withTables;
    mp->m_loadoutSelections[0] = 7;
    GS_IGMLoadout* page = Open();
    for (const SweepData& e : page->m_weaponSelectors[0]->m_entries)
        EXPECT_TRUE(e.disabled);
    page->m_okButton->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(7, mp->m_loadoutSelections[0]);
}

namespace {

TEST_F(SMenuFixture, OnlyAClientOfATeamMatchAsksToChangeTeam)
{
    std::unique_ptr<MpManager> own;
    MpManager* mp = MpManager::Singleton;
    if (mp == nullptr) {
        own.reset(new MpManager());
        mp = own.get();
    }
    mp->m_teamGame = true;
    struct SSide
    {
        bool host;
        std::size_t requests;
    };
    static const SSide Sides[] = {{false, 1}, {true, 0}};
    StartLevel();
    menuHooks.match = true;
    for (const SSide& side : Sides) {
        SCOPED_TRACE(side.host ? "host" : "client");
        menuHooks.host = side.host;
        GS_InGameMenu* menu = OpenMenu();
        ASSERT_NE(nullptr, menu);
        Tap(menu->m_tabControl->GetTab(menu->m_optionsTabIndex));
        ASSERT_NE(nullptr, menu->m_changeTeamButton);
        menuHooks.calls.clear();
        Tap(menu->m_changeTeamButton);
        EXPECT_EQ(side.requests, menuHooks.Named("MP_ClientAddRequestChangeTeam").size());
        EXPECT_EQ(menu, app->CurrentState()) << "the menu stays";
        app->PopState();
        Frame();
    }
    menuHooks.match = false;
    mp->m_teamGame = false;
}

} // namespace

// The screens over a level: the dead screen's fade and buttons, the checkpoint respawn back to
// the in-game state, the confirm box's actions answered by the back keys, and the end of level's
// saves, buttons, times and accuracy.
namespace {

struct SScreensFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        GS_PlayerDead::s_touch = SButtonNavTouch();
        GS_Confirm::s_touch = SButtonNavTouch();
        ClockStepUs() = 50000; // 50 ms frames
    }
    GS_InGame* StartLevel()
    {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame();
        hooks.calls.clear();
        return inGame;
    }
    // The button's press as its animation ends it.
    static void PressFinished(CMenuButtons& buttons, int index) { buttons.GetButton(index)->m_pressAnimFinished = true; }
    void Press(int key, bool pressed)
    {
        GlobalEventManager::Singleton->raiseSync(EvGamePad(key, pressed, false));
    }
};

// An upgrades screen stand-in for the buy action.
class CBuyScreen : public vqGameState, public IUpgradePurchase
{
public:
    bool isKindOf(int kind) const override { return kind == 61; }
    void Update() override {}
    void Render() override {}
    void BuyUpgrade() override { ++bought; }
    int bought = 0;
};

} // namespace

TEST(PlayerDeadFade, DarkensLinearlyOverOneSecond)
{
    struct SFade { float timer; std::uint8_t rgba[4]; };
    const SFade Fades[] = {
        {1000.0f, {0, 0, 0, 0}},
        {500.0f, {10, 10, 10, 100}},
        {250.0f, {15, 15, 15, 150}},
        {0.0f, {20, 20, 20, 200}},
        {-50.0f, {20, 20, 20, 200}},
        {1200.0f, {0, 0, 0, 0}},
    };
    GS_PlayerDead dead;
    for (const SFade& f : Fades) {
        dead.m_fadeTimer = f.timer;
        std::uint8_t c[4];
        dead.FadeColour(c);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.rgba[i], c[i]) << "timer " << f.timer << " channel " << i;
    }
}

TEST_F(SScreensFixture, TheDeadScreensButtonsWakeWhenTheFadeEnds)
{
    StartLevel();
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    const int start = app->m_gameTime;
    Frame();
    while (app->m_gameTime - start < 1000) {
        EXPECT_FALSE(dead->m_buttons->IsEnabled(0)) << app->m_gameTime - start << " ms";
        EXPECT_FLOAT_EQ(1000.0f - float(app->m_gameTime - start), dead->m_fadeTimer);
        Frame();
    }
    EXPECT_EQ(0.0f, dead->m_fadeTimer);
    EXPECT_TRUE(dead->m_buttons->IsEnabled(0));
    EXPECT_TRUE(dead->m_buttons->IsEnabled(1));
    std::uint8_t c[4];
    dead->FadeColour(c);
    EXPECT_EQ(200, c[3]);
}

TEST_F(SScreensFixture, DeadScreenKeysSelectAndFingersTakeOver)
{
    StartLevel();
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    struct SNav { int key; bool pressed; int selected; };
    const SNav Steps[] = {
        {8, true, -2},  // nothing selected: the confirm key does nothing
        {8, false, -2},
        {3, true, 0},   // next selects the first
        {1, true, 1},
        {1, true, 1},   // stays at the last
        {0, true, 0},
        {2, true, 0},   // stays at the first
        {1, false, 0},  // releases move nothing
    };
    for (const SNav& s : Steps) {
        Press(s.key, s.pressed);
        Frame();
        EXPECT_EQ(s.selected, dead->m_selected) << "key " << s.key << (s.pressed ? " pressed" : " released");
    }
    GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(1, 1, 1, true, false));
    Frame();
    EXPECT_EQ(-1, dead->m_selected) << "a touch ends the key selection";
    Press(1, true);
    Frame();
    EXPECT_EQ(-1, dead->m_selected) << "keys wait while a finger is down";
    GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(1, 1, 1, false, false));
    Press(1, true);
    Frame();
    EXPECT_EQ(0, dead->m_selected);
}

TEST_F(SScreensFixture, RestartFromTheDeadScreenRespawnsAtTheCheckpointInThreeFrames)
{
    GS_InGame* inGame = StartLevel();
    CLevel::GetLevel()->SetCurrentSpawnPointId(12);
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    dead->m_fadeTimer = 0.0f;
    dead->m_buttons->SetEnabled(0, true);
    PressFinished(*dead->m_buttons, 0);
    vantry::test::CCapturingLogger logged;
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(24)) << "the dead screen gave way to the respawn";
    GS_Respawn* respawn = static_cast<GS_Respawn*>(app->CurrentState());
    EXPECT_EQ(inGame, app->GetState(0));
    EXPECT_EQ(12, respawn->m_startPoint);
    EXPECT_EQ(0, GS_Respawn::BarSegments(respawn->m_frame, respawn->m_stepTotal)) << "only the bar's frame";
    Frame();
    EXPECT_EQ(1, respawn->m_frame);
    Frame();
    EXPECT_EQ(2, respawn->m_stepTotal);
    EXPECT_EQ(18, GS_Respawn::BarSegments(respawn->m_frame, respawn->m_stepTotal)) << "full when the respawn begins";
    EXPECT_EQ(12, CLevel::GetLevel()->GetCurrentSpawnPointId());
    Frame();
    const std::string out = logged.text();
    EXPECT_EQ(inGame, app->CurrentState());
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_NE(std::string::npos, out.find("Time is ")) << out;
    EXPECT_EQ(20, app->m_targetFPS);
}

// With the game's own level services, a restart from the dead screen brings the player back
// as a new life: a player who died in the mech's interface, next to something it could use and
// under a hurt flash, comes back on foot with the on-foot interface current and its controls on,
// the interact button and the flash gone.
TEST_F(SScreensFixture, WithTheGamesOwnHooksARestartFromTheCheckpointBringsThePlayerBackOnFoot)
{
    LevelHooks::Install(nullptr);
    GS_InGame* inGame = StartLevel();
    CLevel& level = *inGame->m_pLevel;
    CGameObject player{1, 15};
    player.AddComponent(new CPlayerBaseComponent(&player));
    player.AddComponent(new PlayerComponent(&player));
    level.SetPlayer(&player);
    level.CreateInterface();
    CLevelInterfaces* interfaces = level.GetInterfaces();
    ASSERT_NE(nullptr, interfaces);
    ASSERT_NE(nullptr, interfaces->Mech());
    // The life before: the interact button shown, then into the mech, hit, and dead.
    interfaces->Normal()->ShowInteractButton(true);
    interfaces->Normal()->EnableControls(false);
    level.m_currentInterface = interfaces->Mech();
    interfaces->Mech()->EnableControls(true);
    level.StartInterfaceEffect(3, vantry::video::SColor(255, 255, 0, 0));

    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    dead->m_fadeTimer = 0.0f;
    dead->m_buttons->SetEnabled(0, true);
    PressFinished(*dead->m_buttons, 0);
    for (int frame = 0; frame < 10 && app->CurrentState() != inGame; ++frame)
        Frame();
    ASSERT_EQ(inGame, app->CurrentState()) << "the respawn did not end";

    EXPECT_EQ(interfaces->Normal(), level.m_currentInterface);
    EXPECT_FALSE(interfaces->Normal()->GetInteractButton()->IsEnabled()) << "the interact button outlived its life";
    EXPECT_GT(0, level.m_interfaceEffectAlpha) << "the hurt flash outlived its life";
    level.SetPlayer(nullptr);
    app->ClearStateStack();
    LevelHooks::Install(&hooks);
}

TEST_F(SScreensFixture, TheConfirmBoxCarriesOutItsActionOrGoesAway)
{
    // The back keys answer no unless the box was made with backMeansYes.
    struct SAnswer { int action; int key; bool backMeansYes; int topKind; int states; };
    const SAnswer Answers[] = {
        {GS_Confirm::ACTION_QUIT, 9, false, GSK_INGAME_MENU, 2},
        {GS_Confirm::ACTION_QUIT, 12, false, GSK_INGAME_MENU, 2},
        {GS_Confirm::ACTION_QUIT, 9, true, GSK_LOAD_MENU, 1},
        {GS_Confirm::ACTION_QUIT, 12, true, GSK_LOAD_MENU, 1},
        {GS_Confirm::ACTION_RESTART, 9, true, GSK_LOADING, 1},
        {GS_Confirm::ACTION_RESTART, 9, false, GSK_INGAME_MENU, 2},
        {GS_Confirm::ACTION_CHECKPOINT, 12, true, 24, 4},
        {GS_Confirm::ACTION_CHECKPOINT, 12, false, GSK_INGAME_MENU, 2},
        {GS_Confirm::ACTION_QUIT, 5, true, GSK_CONFIRM, 3},  // not a back key
        {GS_Confirm::ACTION_QUIT, 11, true, GSK_CONFIRM, 3},
    };
    for (const SAnswer& a : Answers) {
        StartLevel();
        app->PushState(new CCoverState(GSK_INGAME_MENU));
        app->PushState(new GS_Confirm(105, a.action, a.backMeansYes));
        Frame();
        Press(a.key, false);
        Frame();
        const std::string row = "action " + std::to_string(a.action) + " key " + std::to_string(a.key) +
                                (a.backMeansYes ? " back means yes" : " back means no");
        ASSERT_NE(nullptr, app->CurrentState()) << row;
        EXPECT_TRUE(app->CurrentState()->isKindOf(a.topKind)) << row;
        EXPECT_EQ(a.states, app->GetStateCount()) << row;
        if (a.topKind == GSK_LOADING || a.topKind == GSK_LOAD_MENU) {
            EXPECT_EQ(nullptr, CLevel::GetLevel()) << row << ": the level went with the stack";
        }
        if (a.topKind == 24) {
            for (int i = 0; i < 3; ++i)
                Frame();
            EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << row << ": back to the level";
            EXPECT_EQ(1, app->GetStateCount()) << row;
        }
        app->ClearStateStack();
    }
}

TEST_F(SScreensFixture, ACheckpointRestartCountsAsADeathAndAQuitKeepsTheCheckpointsUpgrades)
{
    const std::string savedPath = strSavePath;
    strSavePath = folder + "/";
    std::unique_ptr<CGameTrophy> ownTrophy(CGameTrophy::Singleton ? nullptr : new CGameTrophy());
    std::unique_ptr<CUpgradesManager> ownUpgrades(CUpgradesManager::Singleton ? nullptr : new CUpgradesManager());
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    CUpgradesManager& upgrades = *CUpgradesManager::Singleton;

    const int deaths = trophy.m_nPlayerDeaths;
    StartLevel();
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PushState(new GS_Confirm(107, GS_Confirm::ACTION_CHECKPOINT, true));
    Frame();
    Press(12, false);
    Frame();
    EXPECT_EQ(deaths + 1, trophy.m_nPlayerDeaths);
    app->ClearStateStack();

    // 300 points at the checkpoint, 500 after a pick-up since: the quit keeps 300.
    upgrades.m_points = 300;
    upgrades.SaveCheckPoint();
    upgrades.m_points = 500;
    StartLevel();
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PushState(new GS_Confirm(105, GS_Confirm::ACTION_QUIT, true));
    Frame();
    Press(12, false);
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_LOAD_MENU));
    EXPECT_EQ(300, upgrades.m_points);
    upgrades.m_points = 0;
    ASSERT_TRUE(upgrades.Load());
    EXPECT_EQ(300, upgrades.m_points) << "the saved file holds the checkpoint's points";
    app->ClearStateStack();
    strSavePath = savedPath;
}

TEST_F(SScreensFixture, BuyingThroughTheBoxAndTheMatchGoingOnBelowIt)
{
    StartLevel();
    CBuyScreen* screen = new CBuyScreen();
    app->PushState(screen);
    GS_Confirm* box = new GS_Confirm(800, GS_Confirm::ACTION_BUY, false);
    app->PushState(box);
    PressFinished(*box->m_buttons, GS_Confirm::BUTTON_YES);
    Frame();
    EXPECT_EQ(1, screen->bought);
    EXPECT_EQ(screen, app->CurrentState());
    app->ClearStateStack();

    // In a match the in-game state under the menu keeps updating; quitting an online match
    // uploads and ends the communication before the menus load.
    StartLevel();
    hooks.match = true;
    hooks.answers = {"IsOnlineMatch"};
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PushState(new GS_Confirm(105, GS_Confirm::ACTION_QUIT, true));
    hooks.calls.clear();
    Frame();
    Frame();
    EXPECT_EQ(2u, hooks.Named("UpdateLevel").size());
    hooks.calls.clear();
    Press(9, false);
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOAD_MENU));
    const std::vector<std::string> quit = {"SetOnlineState18", "ForceUpload", "MP_EndCommunication"};
    std::vector<std::string> seen;
    for (const std::string& call : hooks.calls)
        if (call == quit[0] || call == quit[1] || call == quit[2])
            seen.push_back(call);
    EXPECT_EQ(quit, seen);
}

TEST(EndLevelTexts, TimesAndAccuracy)
{
    struct STime { int ms; const char* text; };
    const STime Times[] = {
        {9 * 60000 + 5000, "09:05"}, {12 * 60000 + 30000, "12:30"}, {75 * 60000, "75:00"},
        {0, "00:00"}, {599999, "09:59"}, {600000, "10:00"}, {59999, "00:59"},
    };
    for (const STime& t : Times)
        EXPECT_EQ(t.text, GS_EndLevel::FormatLevelTime(t.ms)) << t.ms;
    struct SAccuracy { int fired; int missed; int percent; };
    const SAccuracy Accuracies[] = {{0, 0, 0}, {10, 0, 100}, {10, 5, 50}, {3, 1, 66}, {10, 10, 0}, {4, 7, 0}};
    for (const SAccuracy& a : Accuracies)
        EXPECT_EQ(a.percent, GS_EndLevel::AccuracyPercent(a.fired, a.missed)) << a.fired << "/" << a.missed;
}

// The kills shown are the player's kills of the level, whatever died (a drone as well as a
// mech), and the critical ones among them; a fresh level starts both at 0.
TEST(EndLevelTexts, KillsAreThePlayersKillsOfTheLevel)
{
    EXPECT_EQ(0, GS_EndLevel::LevelKills(nullptr).kills);
    CGameTrophy trophy;
    trophy.OnPlayerKill(false, false, 3, true);  // a body shot
    trophy.OnPlayerKill(true, false, 3, true);   // a critical shot
    trophy.OnPlayerKill(false, false, -1, false); // an explosion
    trophy.OnMechKilled();                        // a mech's death alone is no kill by the player
    const GS_EndLevel::SKillFigures figures = GS_EndLevel::LevelKills(&trophy);
    EXPECT_EQ(3, figures.kills);
    EXPECT_EQ(1, figures.criticalKills);
    trophy.Init(false);
    EXPECT_EQ(0, GS_EndLevel::LevelKills(&trophy).kills);
    EXPECT_EQ(0, GS_EndLevel::LevelKills(&trophy).criticalKills);
}

TEST(EndLevelTexts, FavouriteWeaponIsTheMostUsedOneStillHeld)
{
    struct SFavourite
    {
        const char* what;
        std::map<std::int32_t, std::int32_t> counts;
        std::vector<int> held;
        int favourite;
    };
    const SFavourite Cases[] = {
        {"no kills", {}, {1, 2}, -1},
        {"the highest count", {{5, 1}, {7, 4}, {9, 2}}, {5, 7, 9}, 7},
        {"the lowest id among equal counts", {{9, 3}, {4, 3}, {6, 1}}, {4, 6, 9}, 4},
        {"a weapon no longer held is passed over", {{5, 1}, {7, 4}}, {5}, 5},
        {"counts of 0 never show", {{5, 0}}, {5}, -1},
        {"none held", {{5, 2}}, {}, -1},
    };
    for (const SFavourite& c : Cases) {
        const std::vector<int> held = c.held;
        const auto holds = [&held](int id) { return std::find(held.begin(), held.end(), id) != held.end(); };
        EXPECT_EQ(c.favourite, GS_EndLevel::FavouriteWeapon(c.counts, holds)) << c.what;
    }
}

TEST_F(SScreensFixture, TheLastLevelEarnsTheEndOfGameRowByDifficulty)
{
    std::unique_ptr<CLevelsManager> levels(new CLevelsManager());
    CLevelsManager* previous = CLevelsManager::Singleton;
    CLevelsManager::Singleton = levels.get();
    CLevelsManager::SLevelInfo one;
    one.fileName = "one.lvc";
    levels->m_levels = {one};
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::Singleton)
        ownSettings.reset(new CGameSettings());
    struct SEndGame { int difficulty; int row; };
    std::unique_ptr<CGameTrophy> ownTrophy;
    if (!CGameTrophy::Singleton)
        ownTrophy.reset(new CGameTrophy());
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    for (const SEndGame& e : {SEndGame{0, -1}, SEndGame{1, 20}, SEndGame{2, 21}}) {
        for (int row : {20, 21})
            trophy.m_achievements[row].done = trophy.m_achievements[row].shown = 0;
        trophy.Init(true);
        trophy.LevelAchievementsSetEnabled(false);  // only the end-of-game rows can be earned
        CGameSettings::Singleton->m_difficulty = e.difficulty;
        levels->SetCrtLevel(0);
        StartLevel();
        app->PushState(new GS_EndLevel());
        for (int row : {20, 21})
            EXPECT_EQ(row == e.row, trophy.m_achievements[row].done != 0) << "difficulty " << e.difficulty;
        const std::vector<std::int32_t> listed =
            e.row < 0 ? std::vector<std::int32_t>() : std::vector<std::int32_t>{e.row};
        EXPECT_EQ(listed, trophy.m_earnedThisLevel) << "the end-of-level list shows it";
        app->ClearStateStack();
    }
    CGameSettings::Singleton->m_difficulty = 0;
    CLevelsManager::Singleton = previous;
}

TEST_F(SScreensFixture, TheEndOfLevelOpensTheWayOnOrBackToTheMenus)
{
    // No manager: the campaign counts as finished after this level.
    std::unique_ptr<CLevelsManager> levels(new CLevelsManager());
    CLevelsManager* previous = CLevelsManager::Singleton;
    CLevelsManager::Singleton = levels.get();
    CLevelsManager::SLevelInfo one;
    one.fileName = "one.lvc";
    CLevelsManager::SLevelInfo two;
    two.fileName = "two.lvc";
    two.locked = true;
    levels->m_levels = {one, two};
    struct SEnd { const char* what; int current; bool noSave; const char* next; bool upgrades; bool menu; };
    const SEnd Ends[] = {
        {"an ordinary level", 0, false, "two.lvc", true, false},
        {"the last level", 1, false, "", false, true},
        {"saving off", 0, true, "", false, true},
    };
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::Singleton)
        ownSettings.reset(new CGameSettings());
    for (const SEnd& e : Ends) {
        CGameSettings::Singleton->m_hardUnlocked = false;
        levels->SetCrtLevel(e.current);
        levels->m_levels[1].locked = true;
        app->m_noSaveToDisk = e.noSave;
        StartLevel();
        GS_EndLevel* end = new GS_EndLevel();
        app->PushState(end);
        EXPECT_EQ(e.next, end->m_nextLevel) << e.what;
        EXPECT_EQ(e.upgrades, end->m_upgradesButton->IsEnabled()) << e.what;
        EXPECT_EQ(e.menu, end->m_menuButton->IsEnabled()) << e.what;
        EXPECT_EQ(e.noSave, end->m_noSave) << e.what;
        EXPECT_EQ(std::string(e.next).empty() && !e.noSave, end->m_campaignFinished) << e.what;
        EXPECT_EQ(end->m_campaignFinished, CGameSettings::Singleton->m_hardUnlocked)
            << e.what << ": the finished campaign opens the hardest difficulty";
        if (!e.noSave && e.current == 0) {
            EXPECT_FALSE(levels->IsLevelLocked(1)) << e.what << ": the next level is unlocked";
        }
        // Key 8 reaches the upgrades button only while it is enabled.
        Press(8, true);
        Frame();
        EXPECT_EQ(e.upgrades, end->m_upgradesButton->m_active) << e.what;
        app->ClearStateStack();
    }
    app->m_noSaveToDisk = false;
    CLevelsManager::Singleton = previous;
}

// A restart from the checkpoint, answered yes in the confirm box, counts as a death of the player:
// the level's "Epic Win" (no death) is then refused at its end; answered no, it is earned.
namespace {

const int CheckpointEpicWinRow = 3;

struct SCheckpointAchievementFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        GS_Confirm::s_touch = SButtonNavTouch();
        ClockStepUs() = 50000;
    }
};

} // namespace

TEST_F(SCheckpointAchievementFixture, ARestartFromTheCheckpointCostsEpicWin)
{
    for (bool yes : {false, true}) {
        CGameTrophy* trophy = CGameTrophy::Singleton;
        ASSERT_NE(nullptr, trophy);
        trophy->Init(false);
        trophy->LevelAchievementsSetEnabled(true);
        trophy->m_achievements[CheckpointEpicWinRow].done = 0;
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame();
        app->PushState(new CCoverState(GSK_INGAME_MENU));
        // The back key answers the box: yes when it was made so, else no.
        app->PushState(new GS_Confirm(107, GS_Confirm::ACTION_CHECKPOINT, yes));
        Frame();
        GlobalEventManager::Singleton->raiseSync(EvGamePad(12, false, false));
        for (int i = 0; i < 5; ++i)
            Frame();
        trophy->CheckEndLevelTrophy();
        EXPECT_EQ(!yes, trophy->m_achievements[CheckpointEpicWinRow].done != 0) << (yes ? "restarted" : "not restarted");
        app->ClearStateStack();
    }
}

// The upgrades screen over a table the test keeps: icons in two rows of six, the key focus
// moving the selection onto locked icons with buy recomputed each time (a locked upgrade is
// never bought), a purchase through the confirm box, an empty table, and the way on to the
// next level's loading with the upgrades written.
namespace {

// Eight upgrades: 2 is locked, 3 costs more than the player has, the rest can be bought.
struct STable : IUpgradeTable
{
    int GetUpgradesCount() const override { return count; }
    bool IsUpgradeLocked(int i) const override { return i == 2; }
    bool CanUpgrade(int i) const override { return i >= 0 && i < count && i != 3 && owned[i] == 0; }
    bool BuyUpgrade(int i) override
    {
        if (IsUpgradeLocked(i) || !CanUpgrade(i))
            return false;
        owned[i] = 1;
        bought.push_back(i);
        return true;
    }
    int GetUpgradeFrameIndex(int i) const override { return 20 + i; }
    int GetUpgradeType(int i) const override { return i; }
    int GetUpgradeLevelOwned(int type) const override { return type >= 0 && type < 8 ? owned[type] : 0; }
    int GetUpgradeCost(int) const override { return 100; }
    const char* GetUpgradeDescription(int) const override { return "upgrade_text"; }
    void EndOfLevelSave() override { ++saves; }
    int count = 8;
    int owned[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<int> bought;
    int saves = 0;
};

struct SUpgradesFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        IUpgradeTable::Install(&table);
        GS_Upgrades::s_flag = -1;
        GS_Upgrades::s_touchPressed = false;
        GS_Confirm::s_touch = SButtonNavTouch();
    }
    void TearDown() override
    {
        SLevelFlowFixture::TearDown();
        IUpgradeTable::Install(nullptr);
    }
    GS_Upgrades* Open()
    {
        GS_Upgrades* screen = new GS_Upgrades();
        app->PushState(screen);
        Frame();
        return screen;
    }
    void Key(int key, bool pressed) { GlobalEventManager::Singleton->raiseSync(EvGamePad(key, pressed, false)); }
    STable table;
};

} // namespace

TEST(UpgradesLayout, SixIconsInTheFirstRowAndTheRestInTheSecond)
{
    // 1024 x 600, icons 80 x 80: x0 = 152 + 20, gap = (1024 - 344 - 480) / 5 = 40.
    struct SIcon { int index; int x; int y; };
    const SIcon Icons[] = {{0, 172, 60}, {1, 292, 60}, {5, 772, 60}, {6, 172, 180},
                           {11, 772, 180}, {12, 892, 180}, {13, 1012, 180}};
    for (const SIcon& i : Icons) {
        int x = 0;
        int y = 0;
        GS_Upgrades::IconPosition(i.index, 80, 80, x, y);
        EXPECT_EQ(i.x, x) << i.index;
        EXPECT_EQ(i.y, y) << i.index;
    }
}

TEST_F(SUpgradesFixture, KeysReachLockedIconsButBuyIsRecomputedAndALockedUpgradeIsNeverBought)
{
    GS_Upgrades* screen = Open();
    ASSERT_EQ(8u, screen->m_upgradeButtons.size());
    EXPECT_EQ(0, screen->m_selected) << "the first upgrade at entry";
    EXPECT_TRUE(screen->m_buyButton->IsEnabled());
    struct SStep { int key; int selected; bool buy; };
    const SStep Steps[] = {{1, 0, true}, {3, 1, true}, {1, 2, false}, {1, 3, false}, {0, 2, false}, {2, 1, true},
                           {0, 0, true}, {0, 0, true}};
    for (const SStep& s : Steps) {
        Key(s.key, true);
        Frame();
        EXPECT_EQ(s.selected, screen->m_selected) << "key " << s.key;
        EXPECT_EQ(s.buy, screen->m_buyButton->IsEnabled()) << "key " << s.key << " onto " << s.selected;
    }
    // Onto the locked icon: the confirm key finds buy disabled and nothing opens.
    Key(1, true);
    Key(1, true);
    Frame();
    ASSERT_EQ(2, screen->m_selected);
    Key(8, true);
    Key(8, false);
    Frame();
    Frame();
    EXPECT_EQ(screen, app->CurrentState());
    screen->BuyUpgrade(); // even asked directly
    EXPECT_TRUE(table.bought.empty());

    // Back to upgrade 1 and bought through the box.
    Key(0, true);
    Frame();
    Key(8, true);
    Key(8, false);
    Frame();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_CONFIRM));
    GS_Confirm* box = static_cast<GS_Confirm*>(app->CurrentState());
    box->m_buttons->GetButton(GS_Confirm::BUTTON_YES)->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(screen, app->CurrentState());
    EXPECT_EQ(std::vector<int>{1}, table.bought);
    EXPECT_FALSE(screen->m_buyButton->IsEnabled()) << "disabled after the purchase";
}

TEST_F(SUpgradesFixture, AnEmptyTableSelectsNothing)
{
    table.count = 0;
    GS_Upgrades* screen = Open();
    EXPECT_TRUE(screen->m_upgradeButtons.empty());
    EXPECT_EQ(-1, screen->m_selected);
    EXPECT_FALSE(screen->m_buyButton->IsEnabled());
    Key(1, true);
    Frame();
    EXPECT_EQ(-1, screen->m_selected);
    screen->BuyUpgrade();
    EXPECT_TRUE(table.bought.empty());
}

TEST_F(SUpgradesFixture, ContinueLoadsTheCurrentLevelAndWritesTheUpgrades)
{
    std::unique_ptr<CLevelsManager> levels(new CLevelsManager());
    CLevelsManager* previous = CLevelsManager::Singleton;
    CLevelsManager::Singleton = levels.get();
    CLevelsManager::SLevelInfo next;
    next.fileName = "next.lvc";
    levels->m_levels = {next};
    levels->SetCrtLevel(0);
    app->PushState(new CCoverState(GSK_INGAME));
    Open();
    Key(6, true);
    Key(6, false);
    Frame();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ("next.lvc", static_cast<GS_Loading*>(app->CurrentState())->m_levelName);
    EXPECT_EQ(1, table.saves);
    app->ClearStateStack();
    CLevelsManager::Singleton = previous;
}

TEST_F(SUpgradesFixture, ThePromotionStateOnlySilencesTheGame)
{
    app->PushState(new GS_QPX());
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_QPX));
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_QPX));
}

TEST(UpgradesManagerTable, WithoutAnInstalledTableTheScreenReadsTheGamesUpgrades)
{
    IUpgradeTable::Install(nullptr);
    {
        CUpgradesManager manager;
        CComponentUpgradesManager records;
        for (int type : {11, 4}) {
            CContainerUpgrade entry;
            entry.m_type = type;
            CContainerLevel__ level;
            level.m_cost = 100;
            level.m_modifier = 25;
            level.m_frame = 3 + type;
            level.m_description = type == 11 ? "STR_UPGRADE_DAMAGE" : "STR_UPGRADE_AIM";
            entry.m_levels.push_back(level);
            records.m_upgrades.push_back(entry);
        }
        manager.SetTable(&records);
        manager.GiveUpgradePoints(150);
        IUpgradeTable* table = IUpgradeTable::Get();
        ASSERT_NE(nullptr, table) << "the game's upgrades serve the screen";
        EXPECT_EQ(2, table->GetUpgradesCount());
        EXPECT_EQ(4, table->GetUpgradeType(1));
        EXPECT_EQ(14, table->GetUpgradeFrameIndex(0));
        EXPECT_EQ(100, table->GetUpgradeCost(0));
        EXPECT_STREQ("STR_UPGRADE_AIM", table->GetUpgradeDescription(1));
        EXPECT_FALSE(table->IsUpgradeLocked(0));
        ASSERT_TRUE(table->CanUpgrade(0));
        EXPECT_TRUE(table->BuyUpgrade(0));
        EXPECT_EQ(1, table->GetUpgradeLevelOwned(11));
        EXPECT_EQ(0, table->GetUpgradeLevelOwned(4));
        EXPECT_EQ(0, table->GetUpgradeLevelOwned(999));
        EXPECT_FALSE(table->BuyUpgrade(1)) << "50 points left: too few";
        EXPECT_EQ(150, manager.GetLevelUpgradePoints());
        table->EndOfLevelSave();
        EXPECT_EQ(0, manager.GetLevelUpgradePoints()) << "the level's points are spent or kept in the total";
        EXPECT_EQ(50, manager.GetUpgradePoints());
    }
    EXPECT_EQ(nullptr, IUpgradeTable::Get()) << "no upgrades manager, no table";
}

// The match frame's end-of-match step pauses every sound as it brings up the results: the match
// is not heard going on under them.
TEST(MatchEndSound, TheResultsStepPausesEverySound)
{
    const char* const loop = "sfx_match_loop.wav";
    SMenuSound sound(loop);
    ASSERT_NE(nullptr, sound.engine);
    ASSERT_GE(sound.manager->Play(loop, true, 0, 1, false), 0);
    sound.Step();
    ASSERT_TRUE(sound.manager->IsPlaying(loop));
    MpManager mp;  // the manager of the frame's steps while it lives
    mp.m_endGameReceived = true;
    MatchFrameSteps::Run("ShowMatchResults");
    sound.Step();
    EXPECT_FALSE(sound.manager->IsPlaying(loop));
    EXPECT_FALSE(mp.m_endGameReceived) << "the flag is spent";
}
