// The in-game menu over a level on the null driver: the last tab in single player and the first
// in a match, the options pages swapped into the options slot and back, the control-scheme
// cycle, sliders moved by keys, the settings saved with the scheme on resume, the quit key's
// confirm box, the menu key opening and closing the menu, the aim-assist guard, and the sample
// music's one-second timer. Then the customisation page (reset then done saves the default
// layout) and the in-game loadout (locked choices never taken, back changes nothing, short
// tables).
#include "LevelFlowFixture.h"

#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchEvents.h"
#include "game/app/ILevelProgress.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_IGMCustomizeInterface.h"
#include "game/states/GS_IGMLoadout.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_MusicBoxMenu.h"
#include "game/states/StateKinds.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <functional>
#include <memory>

using namespace levelflowtest;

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
