// The screens over a level: the dead screen's fade and buttons, the checkpoint respawn back to
// the in-game state, the confirm box's actions answered by the back keys, and the end of level's
// saves, buttons, times and accuracy.
#include "LevelFlowFixture.h"

#include "game/controls/CButton.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/TouchEvents.h"
#include "game/app/CGameSettings.h"
#include "game/level/CLevelsManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/app/AppGlobals.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/StateKinds.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace levelflowtest;

namespace {

// Adds what the screens need to the base fixture: clean touch state, a clock that moves, and
// helpers that put a level on the stack and feed it keys or finished button presses.
struct SScreensFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        // The touch states are static and so shared by all instances of each screen. A finger left
        // down by an earlier test would otherwise still block the keys in this one.
        GS_PlayerDead::s_touch = SButtonNavTouch();
        GS_Confirm::s_touch = SButtonNavTouch();
        // Has to come after the base SetUp, which sets the step to 0.
        ClockStepUs() = 50000; // 50 ms frames
    }
    // Gives back a running level at the bottom of the stack. The Frame lets the bus attach the
    // state, and the log is cleared last, so a test's own calls are the first it sees.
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
    // Takes both edges of a key, because the screens differ in which one they act on: the dead
    // screen's selection moves on a press, while the confirm box answers on a release.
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
    // A count and not a flag, so that a purchase carried out twice would show as 2.
    int bought = 0;
};

} // namespace

// The timer runs down from 1000 to 0 while the colour rises from nothing to 20, 20, 20 with alpha
// 200. At 250, three quarters of the fade are over: 0.75 * 20 = 15 and 0.75 * 200 = 150. Timers
// outside the range are held at the nearer end, so -50 looks like 0 and 1200 like 1000.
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

// Follows the whole fade frame by frame: while it lasts the first button must stay disabled, and
// the timer must lose exactly the game time that has passed.
TEST_F(SScreensFixture, TheDeadScreensButtonsWakeWhenTheFadeEnds)
{
    StartLevel();
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    // Read after the push, so only time that passes with the dead screen on top counts towards the
    // 1000 ms.
    const int start = app->m_gameTime;
    Frame();
    // The loop ends in the frame that reaches 1000 ms, and the checks below look at that same
    // frame: the buttons wake together with the end of the fade, not one frame later.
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

// The selection is -2 before any key has chosen a button and -1 after a touch. From either value
// the next key starts at button 0.
TEST_F(SScreensFixture, DeadScreenKeysSelectAndFingersTakeOver)
{
    StartLevel();
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    struct SNav { int key; bool pressed; int selected; };
    // The rows build on each other, since the selection carries over from one to the next. Keys 1
    // and 3 move forward and keys 0 and 2 back, held within buttons 0 and 1 without wrapping
    // round.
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
    // The finger lifts and the key is pressed before the same Frame. The key must already count
    // there, so the lift has to be handled before it.
    GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(1, 1, 1, false, false));
    Press(1, true);
    Frame();
    EXPECT_EQ(0, dead->m_selected);
}

// The first Frame swaps the dead screen for the respawn state, which then takes three frames of
// its own: two that fill the bar and a third that returns to the level.
TEST_F(SScreensFixture, RestartFromTheDeadScreenRespawnsAtTheCheckpointInThreeFrames)
{
    GS_InGame* inGame = StartLevel();
    // Set before the player dies, so the test can follow the id into the respawn's start point and
    // find it unchanged in the level afterwards.
    CLevel::GetLevel()->SetCurrentSpawnPointId(12);
    app->PushState(new GS_PlayerDead());
    GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
    // Skips the fade: with the timer at 0 and the button enabled by hand, the finished press is
    // taken in the very next frame.
    dead->m_fadeTimer = 0.0f;
    dead->m_buttons->SetEnabled(0, true);
    PressFinished(*dead->m_buttons, 0);
    // The capture has to span all the respawn's frames, because the timing line is looked for in
    // everything they print.
    testing::internal::CaptureStdout();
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
    // Frame 2 of 2 steps fills all 18 segments, where the first look above gave 0.
    EXPECT_EQ(18, GS_Respawn::BarSegments(respawn->m_frame, respawn->m_stepTotal)) << "full when the respawn begins";
    EXPECT_EQ(12, CLevel::GetLevel()->GetCurrentSpawnPointId());
    Frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(inGame, app->CurrentState());
    // Only the in-game state is left, so the respawn state has removed itself and not just been
    // covered.
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_NE(std::string::npos, out.find("Time is ")) << out;
    EXPECT_EQ(20, app->m_targetFPS);
}

// Each row builds a stack of three, level, menu and box, and then releases one key. The kind on
// top and the depth of the stack tell which way the box went.
TEST_F(SScreensFixture, TheConfirmBoxCarriesOutItsActionOrGoesAway)
{
    // The back keys answer no unless the box was made with backMeansYes.
    struct SAnswer { int action; int key; bool backMeansYes; int topKind; int states; };
    // A depth of 2 means the box alone went away, and 3 that the key was ignored. Quit and restart
    // replace the whole stack, leaving 1. A checkpoint restart first puts the respawn state above
    // the other three, hence 4.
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
        // Lets the bus attach the box before the key is raised; the second Frame then delivers the
        // key to it.
        Frame();
        Press(a.key, false);
        Frame();
        const std::string row = "action " + std::to_string(a.action) + " key " + std::to_string(a.key) +
                                (a.backMeansYes ? " back means yes" : " back means no");
        // Stops the test here on an empty stack, since the next check calls through the pointer.
        ASSERT_NE(nullptr, app->CurrentState()) << row;
        EXPECT_TRUE(app->CurrentState()->isKindOf(a.topKind)) << row;
        EXPECT_EQ(a.states, app->GetStateCount()) << row;
        if (a.topKind == GSK_LOADING || a.topKind == GSK_LOAD_MENU) {
            EXPECT_EQ(nullptr, CLevel::GetLevel()) << row << ": the level went with the stack";
        }
        if (a.topKind == 24) {
            // The respawn's own three frames. When they end, the menu and the box are gone as
            // well, so the depth falls from 4 to 1.
            for (int i = 0; i < 3; ++i)
                Frame();
            EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << row << ": back to the level";
            EXPECT_EQ(1, app->GetStateCount()) << row;
        }
        // Without this the next row would build on the states left here and its expected depths
        // would no longer hold.
        app->ClearStateStack();
    }
}

// Checks what a yes does beyond changing states: the checkpoint action raises the death count by
// one, and the quit action puts the upgrades back to their checkpoint and writes them to disk.
TEST_F(SScreensFixture, ACheckpointRestartCountsAsADeathAndAQuitKeepsTheCheckpointsUpgrades)
{
    const std::string savedPath = strSavePath;
    // Sends the save files into the scratch folder, which TearDown deletes. The path is a global,
    // so the old value is put back at the end.
    strSavePath = folder + "/";
    // Makes a manager only if none exists yet, and the pointer frees only what was made here. Such
    // an object goes when the test body ends, before TearDown, so the stack is cleared inside the
    // test.
    std::unique_ptr<CGameTrophy> ownTrophy(CGameTrophy::Singleton ? nullptr : new CGameTrophy());
    std::unique_ptr<CUpgradesManager> ownUpgrades(CUpgradesManager::Singleton ? nullptr : new CUpgradesManager());
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    CUpgradesManager& upgrades = *CUpgradesManager::Singleton;

    // Compared as a difference, because a singleton that was already there may have deaths
    // counted.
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
    // Takes the snapshot of 300 points that the quit must return to; the 500 set next stands for
    // progress made after it.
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
    // Wiping the points in memory first means that the 300 checked below can only have come from
    // the file.
    upgrades.m_points = 0;
    ASSERT_TRUE(upgrades.Load());
    EXPECT_EQ(300, upgrades.m_points) << "the saved file holds the checkpoint's points";
    app->ClearStateStack();
    strSavePath = savedPath;
}

// Two cases where the box depends on a state beneath it: the purchase is passed to the screen just
// below, and in a match the level at the bottom goes on updating under both the menu and the box.
TEST_F(SScreensFixture, BuyingThroughTheBoxAndTheMatchGoingOnBelowIt)
{
    StartLevel();
    CBuyScreen* screen = new CBuyScreen();
    app->PushState(screen);
    GS_Confirm* box = new GS_Confirm(800, GS_Confirm::ACTION_BUY, false);
    app->PushState(box);
    // Answers through the yes button, not a key, so the box's backMeansYes value of false plays no
    // part.
    PressFinished(*box->m_buttons, GS_Confirm::BUTTON_YES);
    Frame();
    EXPECT_EQ(1, screen->bought);
    // The box has closed itself after buying, leaving the screen that made the purchase on top.
    EXPECT_EQ(screen, app->CurrentState());
    app->ClearStateStack();

    // In a match the in-game state under the menu keeps updating; quitting an online match
    // uploads and ends the communication before the menus load.
    StartLevel();
    hooks.match = true;
    // Only this question is answered with yes; every other match step still answers false.
    hooks.answers = {"IsOnlineMatch"};
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PushState(new GS_Confirm(105, GS_Confirm::ACTION_QUIT, true));
    hooks.calls.clear();
    Frame();
    Frame();
    // Two frames give two updates, so the covered level is updated once per frame, not once for
    // each state above it.
    EXPECT_EQ(2u, hooks.Named("UpdateLevel").size());
    hooks.calls.clear();
    Press(9, false);
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOAD_MENU));
    const std::vector<std::string> quit = {"SetOnlineState18", "ForceUpload", "MP_EndCommunication"};
    std::vector<std::string> seen;
    // The frame logs other match steps too, so only these three are picked out. Comparing whole
    // lists then checks their order and also fails if one of them is missing or repeated.
    for (const std::string& call : hooks.calls)
        if (call == quit[0] || call == quit[1] || call == quit[2])
            seen.push_back(call);
    EXPECT_EQ(quit, seen);
}

TEST(EndLevelTexts, TimesAndAccuracy)
{
    struct STime { int ms; const char* text; };
    // Minutes are padded to two digits and never turned into hours, so 75 minutes stay "75:00".
    // Parts of a second are dropped, not rounded: 599999 ms is still "09:59".
    const STime Times[] = {
        {9 * 60000 + 5000, "09:05"}, {12 * 60000 + 30000, "12:30"}, {75 * 60000, "75:00"},
        {0, "00:00"}, {599999, "09:59"}, {600000, "10:00"}, {59999, "00:59"},
    };
    for (const STime& t : Times)
        EXPECT_EQ(t.text, GS_EndLevel::FormatLevelTime(t.ms)) << t.ms;
    struct SAccuracy { int fired; int missed; int percent; };
    // The percentage is the share of shots that did not miss, cut to a whole number: (3 - 1) * 100
    // / 3 gives 66. No shots fired gives 0 without a division, and more misses than shots, as in 4
    // and 7, gives 0 and not a negative figure.
    const SAccuracy Accuracies[] = {{0, 0, 0}, {10, 0, 100}, {10, 5, 50}, {3, 1, 66}, {10, 10, 0}, {4, 7, 0}};
    for (const SAccuracy& a : Accuracies)
        EXPECT_EQ(a.percent, GS_EndLevel::AccuracyPercent(a.fired, a.missed)) << a.fired << "/" << a.missed;
}

// The kills shown are the player's kills of the level, whatever died (a drone as well as a
// mech), and the critical ones among them; a fresh level starts both at 0.
TEST(EndLevelTexts, KillsAreThePlayersKillsOfTheLevel)
{
    // Without a trophy object the figures are 0, so the end screen can ask for them at any time.
    EXPECT_EQ(0, GS_EndLevel::LevelKills(nullptr).kills);
    CGameTrophy trophy;
    trophy.OnPlayerKill(false, false, 3, true);  // a body shot
    trophy.OnPlayerKill(true, false, 3, true);   // a critical shot
    trophy.OnPlayerKill(false, false, -1, false); // an explosion
    trophy.OnMechKilled();                        // a mech's death alone is no kill by the player
    // Three OnPlayerKill calls make 3 kills, one of them critical; the OnMechKilled call adds
    // nothing to either figure.
    const GS_EndLevel::SKillFigures figures = GS_EndLevel::LevelKills(&trophy);
    EXPECT_EQ(3, figures.kills);
    EXPECT_EQ(1, figures.criticalKills);
    trophy.Init(false);
    EXPECT_EQ(0, GS_EndLevel::LevelKills(&trophy).kills);
    EXPECT_EQ(0, GS_EndLevel::LevelKills(&trophy).criticalKills);
}

// The choice goes by count, but only among weapons the given test says are held; -1 stands for no
// favourite.
TEST(EndLevelTexts, FavouriteWeaponIsTheMostUsedOneStillHeld)
{
    struct SFavourite
    {
        const char* what;
        std::map<std::int32_t, std::int32_t> counts;
        std::vector<int> held;
        int favourite;
    };
    // In the tie, 4 and 9 both have 3 kills and 4 wins, although 9 is listed first. In the row
    // after it, weapon 7 leads with 4 kills but is not held, so weapon 5 wins with 1.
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
        // Captures held by reference, which is fine because the vector lives until the end of the
        // loop body and the lambda is used only within it.
        const auto holds = [&held](int id) { return std::find(held.begin(), held.end(), id) != held.end(); };
        EXPECT_EQ(c.favourite, GS_EndLevel::FavouriteWeapon(c.counts, holds)) << c.what;
    }
}

// Finishing the last level earns row 20 at difficulty 1, row 21 at difficulty 2 and neither at 0.
// Both rows are checked each time, so earning the wrong one fails as well.
TEST_F(SScreensFixture, TheLastLevelEarnsTheEndOfGameRowByDifficulty)
{
    std::unique_ptr<CLevelsManager> levels(new CLevelsManager());
    CLevelsManager* previous = CLevelsManager::Singleton;
    CLevelsManager::Singleton = levels.get();
    CLevelsManager::SLevelInfo one;
    one.fileName = "one.lvc";
    // With a single level in the list, level 0 is also the last one, and finishing it ends the
    // game.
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
        // The trophy object is shared by all three passes, so the rows' flags and the level's
        // figures are cleared before each; a row earned in the pass before would otherwise still
        // count as done.
        trophy.Init(true);
        trophy.LevelAchievementsSetEnabled(false);  // only the end-of-game rows can be earned
        CGameSettings::Singleton->m_difficulty = e.difficulty;
        levels->SetCrtLevel(0);
        StartLevel();
        // No Frame follows the push: the row must be earned while the state is being created, so
        // the difficulty and the current level have to be set before this line.
        app->PushState(new GS_EndLevel());
        for (int row : {20, 21})
            EXPECT_EQ(row == e.row, trophy.m_achievements[row].done != 0) << "difficulty " << e.difficulty;
        const std::vector<std::int32_t> listed =
            e.row < 0 ? std::vector<std::int32_t>() : std::vector<std::int32_t>{e.row};
        // Comparing the whole list also catches a row that was entered twice.
        EXPECT_EQ(listed, trophy.m_earnedThisLevel) << "the end-of-level list shows it";
        app->ClearStateStack();
    }
    CGameSettings::Singleton->m_difficulty = 0;
    CLevelsManager::Singleton = previous;
}

// The screen offers one way out: the upgrades button when another level follows and saving is on,
// otherwise the menu button.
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
    // Level 0 of two leads on to "two.lvc", and level 1 has nothing after it. With saving off the
    // next level stays empty even from level 0, yet the campaign does not count as finished.
    const SEnd Ends[] = {
        {"an ordinary level", 0, false, "two.lvc", true, false},
        {"the last level", 1, false, "", false, true},
        {"saving off", 0, true, "", false, true},
    };
    std::unique_ptr<CGameSettings> ownSettings;
    if (!CGameSettings::Singleton)
        ownSettings.reset(new CGameSettings());
    for (const SEnd& e : Ends) {
        // These values outlast a pass: the first row unlocks the second level and the last-level
        // row sets the hard unlock, so each pass puts them back before its own checks.
        CGameSettings::Singleton->m_hardUnlocked = false;
        levels->SetCrtLevel(e.current);
        levels->m_levels[1].locked = true;
        // Has to be set before the end state is pushed, because the checks right after the push
        // already expect its effect.
        app->m_noSaveToDisk = e.noSave;
        StartLevel();
        GS_EndLevel* end = new GS_EndLevel();
        app->PushState(end);
        EXPECT_EQ(e.next, end->m_nextLevel) << e.what;
        EXPECT_EQ(e.upgrades, end->m_upgradesButton->IsEnabled()) << e.what;
        EXPECT_EQ(e.menu, end->m_menuButton->IsEnabled()) << e.what;
        EXPECT_EQ(e.noSave, end->m_noSave) << e.what;
        // True only for the last level with saving on; an empty next level alone is not enough, as
        // the row with saving off shows.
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
