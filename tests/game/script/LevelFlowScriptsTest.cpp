// The script functions that end a level, earn and fail achievements, ask for the cheats flag
// and update the top state once more, through real Lua over the application's state stack,
// its string table and the achievements.
#include "ScriptFixture.h"

#include "game/app/Application.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A state of a given kind that counts its updates, how deep they nest, and runs a hook inside.
class CCountingState : public vqGameState
{
public:
    explicit CCountingState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override
    {
        ++m_depth;
        m_maxDepth = std::max(m_maxDepth, m_depth);
        ++m_updates;
        if (m_hook && m_hook(*this))
            return;  // the hook removed this state
        --m_depth;
    }
    void Render() override {}

    int m_kind = 0;
    int m_updates = 0;
    int m_depth = 0;
    int m_maxDepth = 0;
    // True when it removed the state (which then touches nothing of itself).
    std::function<bool(CCountingState&)> m_hook;
};

// The application with a current string table in which string id n is named "STR_S<n>" (ids 0
// to 699, so every achievement's title and text have a name; scripts may leave out "STR_"),
// over the script fixture's level.
struct AppScripts : ScriptFixture
{
    static std::vector<ov::tools::SStringTableEntry> Table()
    {
        std::vector<ov::tools::SStringTableEntry> table;
        for (int i = 0; i < 700; ++i)
            table.push_back({"STR_S" + std::to_string(i), "text " + std::to_string(i)});
        return table;
    }
    CCountingState* Push(int kind)
    {
        auto* state = new CCountingState(kind);
        EXPECT_TRUE(app->PushState(state));
        return state;
    }
    int TopKind() const
    {
        static const int Kinds[] = {GSK_INGAME, GSK_END_LEVEL, GSK_PLAYER_DEAD, GSK_MENU};
        const vqGameState* top = app->CurrentState();
        for (int kind : Kinds)
            if (top != nullptr && top->isKindOf(kind))
                return kind;
        return top != nullptr ? -1 : 0;
    }

    SApplicationWithStrings wired{Table()};
    Application* app = wired.app;
    CGameTrophy* trophy = CGameTrophy::Singleton;
};

} // namespace

TEST_F(AppScripts, EndLevelActsOnlyOverTheGame)
{
    struct SEndCase
    {
        int below;  // kind of the state on top before (0: empty stack)
        const char* chunk;
        int top;    // kind on top afterwards
    };
    static const SEndCase Cases[] = {
        {GSK_INGAME, "EndLevel()", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(true)", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(1)", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(false)", GSK_PLAYER_DEAD},
        {GSK_INGAME, "EndLevel(nil)", GSK_PLAYER_DEAD},  // given, and false
        {GSK_MENU, "EndLevel()", GSK_MENU},
        {GSK_MENU, "EndLevel(false)", GSK_MENU},
        {0, "EndLevel()", 0},
    };
    for (const SEndCase& c : Cases) {
        app->ClearStateStack();
        if (c.below != 0)
            Push(c.below);
        const int before = app->GetStateCount();
        Define(c.chunk);
        EXPECT_EQ(c.top, TopKind()) << c.chunk << " over " << c.below;
        EXPECT_EQ(before + (c.top != c.below ? 1 : 0), app->GetStateCount()) << c.chunk;
    }
    EXPECT_TRUE(trophy->Delete()) << "the end-of-level state saved the achievements";
}

TEST_F(AppScripts, ScriptsEarnAndFailAchievementsByTitle)
{
    trophy->LevelAchievementsSetEnabled(true);
    const int points = CUpgradesManager::Singleton->GetUpgradePoints();
    // Row 10's title is string 607, row 8's text 604, row 23's title 645; row 0 is disabled
    // again below.
    Define("AchievementDoneByTitle('S607') AchievementDoneByTitle('S607')\n"
           "AchievementFailByTitle('S603') AchievementFailByTitle('S604')\n"
           "AchievementFailByTitle('S627') AchievementDoneByTitle('S645')\n"
           "AchievementDoneByTitle('S1') AchievementDoneByTitle('') AchievementDoneByTitle('NONE')");
    EXPECT_TRUE(trophy->m_achievements[10].done);
    EXPECT_TRUE(trophy->m_achievements[23].done);
    EXPECT_EQ(2 * CGameTrophy::UPGRADE_POINTS, CUpgradesManager::Singleton->GetUpgradePoints() - points)
        << "each achievement pays once";
    EXPECT_EQ(std::vector<int32_t>{10}, trophy->m_earnedThisLevel) << "match achievements are not listed";
    EXPECT_EQ(2, trophy->m_counters[CGameTrophy::RED_IS_BAD_FAILS]) << "by title and by text id";
    EXPECT_EQ(1, trophy->m_counters[CGameTrophy::NEVER_FALL_FAILS]);

    trophy->m_achievements[0].enabled = 0;
    Define("AchievementDoneByTitle('S583')");
    EXPECT_FALSE(trophy->m_achievements[0].done) << "a disabled achievement is not earned";

    // A level that keeps its saves in memory earns and fails nothing.
    app->m_noSaveToDisk = true;
    Define("AchievementDoneByTitle('S589') AchievementFailByTitle('S603')");
    EXPECT_FALSE(trophy->m_achievements[1].done);
    EXPECT_EQ(2, trophy->m_counters[CGameTrophy::RED_IS_BAD_FAILS]);
    app->m_noSaveToDisk = false;
}

TEST_F(AppScripts, TheEndOfALevelSettlesItsAchievements)
{
    trophy->LevelAchievementsSetEnabled(true);
    trophy->m_nPlayerDeaths = 1;                     // 3 fails
    trophy->m_counters[CGameTrophy::ROCKET_MISSES] = 0;
    trophy->m_nCarsCreated = 2;                      // 5 fails: one car was not destroyed
    trophy->m_counters[CGameTrophy::CARS_DESTROYED] = 1;
    trophy->m_nPowerUpTaken = 28;                    // 7 holds
    trophy->m_counters[CGameTrophy::PLAYER_HURTS] = 3;  // 18 fails
    trophy->m_achievements[16].done = 1;             // earned in an earlier run
    Push(GSK_INGAME);
    Define("AchievementFailByTitle('S603') AchievementDoneByTitle('S637') EndLevel()");
    ASSERT_EQ(GSK_END_LEVEL, TopKind());
    EXPECT_EQ((std::vector<int32_t>{19, 2, 4, 7, 15}), trophy->m_earnedThisLevel);
    for (int i : {2, 4, 7, 15})
        EXPECT_TRUE(trophy->m_achievements[i].shown) << i;
    for (int i : {3, 5, 8, 18})
        EXPECT_FALSE(trophy->m_achievements[i].done) << i;

    // The records went to "trophy.dat".
    CGameTrophy reloaded;
    EXPECT_TRUE(reloaded.Load());
    EXPECT_TRUE(reloaded.m_achievements[7].done);
    EXPECT_FALSE(reloaded.m_achievements[3].done);
    CGameTrophy::Singleton = trophy;
    EXPECT_TRUE(trophy->Delete());
}

// The three achievements a level loses when its script reports a failure: each is lost only
// by its own failure, and kept at the level's end by the other two.
TEST_F(AppScripts, AScriptsFailureLosesOnlyItsOwnAchievementAtTheLevelsEnd)
{
    struct SFailCase
    {
        int row;
        const char* title;
    };
    static const SFailCase Cases[] = {{8, "S603"}, {15, "S627"}, {16, "S631"}};
    for (const SFailCase& failed : Cases) {
        SCOPED_TRACE(failed.title);
        app->ClearStateStack();
        trophy->Init(false);
        for (CGameTrophy::Achievement& a : trophy->m_achievements)
            a.done = a.shown = 0;
        trophy->LevelAchievementsSetEnabled(true);
        Push(GSK_INGAME);
        Define(std::string("AchievementFailByTitle('") + failed.title + "') EndLevel()");
        ASSERT_EQ(GSK_END_LEVEL, TopKind());
        for (const SFailCase& c : Cases)
            EXPECT_EQ(c.row != failed.row, trophy->m_achievements[c.row].done != 0) << "row " << c.row;
    }
    EXPECT_TRUE(trophy->Delete());
}

TEST_F(AppScripts, CheatsFlagReadsTheApplication)
{
    Define("off = Menu_IsCheatEnabled()");
    app->m_bCheatsEnabled = true;
    Define("on = Menu_IsCheatEnabled()");
    EXPECT_EQ("false", Text("off"));
    EXPECT_EQ("true", Text("on"));
}

// A script inside a state's Update asks for another Update: it runs after the running one
// returns, never inside it.
TEST_F(AppScripts, UpdateCurrentStateWaitsForTheRunningUpdate)
{
    CCountingState* state = Push(GSK_MENU);
    state->m_hook = [this](CCountingState& s) {
        if (s.m_updates == 1)
            Define("Menu_UpdateCurrentState()");
        return false;
    };
    app->Update();
    EXPECT_EQ(2, state->m_updates);
    EXPECT_EQ(1, state->m_maxDepth);
    app->Update();
    EXPECT_EQ(3, state->m_updates) << "one request, one more update";

    // Outside any state update the request runs at once.
    Define("Menu_UpdateCurrentState()");
    EXPECT_EQ(4, state->m_updates);
}

// The state whose script asked for the update removes itself in the same Update: the extra
// update goes to the state uncovered, and the removed one is never entered again.
TEST_F(AppScripts, UpdateCurrentStateAfterTheStateLeft)
{
    CCountingState* below = Push(GSK_INGAME);
    CCountingState* top = Push(GSK_MENU);
    top->m_hook = [this](CCountingState&) {
        Define("Menu_SendStateEvent('close') Menu_UpdateCurrentState()");
        app->PopState();
        return true;
    };
    app->Update();
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(below, app->CurrentState());
    EXPECT_EQ(1, below->m_updates);
}
