// The rankings window and table (the ranks around the player with the player's row selected,
// the top players, avatars loaded or still loading, the ratio and evolution columns) over
// leaderboards filled from the service's replies, and the evolution screen's one result.
#include "game/menus/MenuTable.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlinePlayerEvolve.h"
#include "game/states/GS_Rankings.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A leaderboard as the service's replies leave it: the top reply (fid 612) sets the player's
// position, the around reply (613) the rows.
void RankingsReply(QorvexLeaderBoard& board, int fid, const std::string& body)
{
    board.StartResponseParser(body.c_str(), int(body.size()));
    board.OnUpdateSuccess(fid);
}

// Rows "position|name|value2|value3|value4|xp|value1|evolutions" for positions first..first+n-1.
std::string RankingsRows(int first, int n, int evolutions = 0)
{
    std::string rows;
    for (int p = first; p < first + n; ++p)
        rows += std::to_string(p) + "|p" + std::to_string(p) + "|7|9|0|1200|0|" + std::to_string(evolutions) + "|";
    return rows;
}

std::unique_ptr<CMenuTable> RankingsTable()
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(8);
    record->id = GS_Rankings::TABLE;
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

TEST(OnlineRankings, WindowAroundThePlayerAndOfTheTop)
{
    struct SWindowCase { int state, size, player, first, count; };
    static const SWindowCase cases[] = {
        {3, 19, 9, 4, 10},  // rows 4 to 13, the player's at row 5
        {3, 7, 3, 0, 7},
        {3, 12, 11, 6, 6},
        {3, 30, 0, 0, 10},
        {3, 0, 0, 0, 0},
        {1, 10, 4, 0, 10},  // top: every entry received
        {9, 10, 4, 0, 0},   // failed: empty
        {3, -1, 0, 0, 0},   // no list
    };
    for (const SWindowCase& c : cases) {
        const GS_Rankings::SWindow w = GS_Rankings::Window(c.state, c.size, c.player);
        EXPECT_EQ(c.first, w.first) << c.state << " " << c.size << " " << c.player;
        EXPECT_EQ(c.count, w.count) << c.state << " " << c.size << " " << c.player;
    }
}

TEST(OnlineRankings, TheTableShowsTheWindowAndSelectsThePlayerAroundIt)
{
    QorvexLeaderBoard board;
    RankingsReply(board, 612, "y|10|0|0|0|0|0|0|0|0|0|0|0|0|");
    ASSERT_EQ(10, board.getCurrentPlayerLeaderboardPosition());
    RankingsReply(board, 613, RankingsRows(1, 19));
    ASSERT_EQ(QorvexLeaderBoard::STATE_AROUND, board.getLeaderboardState());
    ASSERT_EQ(19, board.getLeaderboardSize());

    std::unique_ptr<CMenuTable> table = RankingsTable();
    GS_Rankings::FillTable(*table, board, true, 6, "someone");
    ASSERT_EQ(10, table->GetUsedRows());
    EXPECT_STREQ("5", table->GetCellText(0, 0)) << "entry 4 first";
    EXPECT_STREQ("p14", table->GetCellText(9, 1)) << "entry 13 last";
    EXPECT_EQ(5, table->GetSelected());
    EXPECT_STREQ("p10", table->GetCellText(5, 1));
    // Value4 is 0: the ratio column shows value3 with two decimals.
    EXPECT_STREQ("9.00", table->GetCellText(0, 5));
    EXPECT_STREQ("7", table->GetCellText(0, 6));
    // Entries before the loader's next one have no avatar (frame 305); later ones still load.
    EXPECT_EQ(305, table->GetCellIconFrame(1, 1)) << "entry 5 was handled";
    EXPECT_EQ(-1, table->GetCellIconFrame(2, 1));
    EXPECT_EQ(177, table->GetCellIconAnim(2, 1)) << "entry 6 is still loading";

    // The top players: every entry shown, nothing selected.
    RankingsReply(board, 612, "y|10|0|0|0|0|0|0|0|0|0|0|0|0|" + RankingsRows(1, 10));
    GS_Rankings::FillTable(*table, board, false, 0, "someone");
    EXPECT_EQ(10, table->GetUsedRows());
    EXPECT_EQ(-1, table->GetSelected());
}

TEST(OnlineRankings, FiveEvolutionsShowTheLastRankIconAndTheMaximumXp)
{
    GS_Rankings::SProgression progression;
    progression.level = [](int xp, int) { return xp / 100; };
    progression.rankAnimOffset = [](int, int evolutions) { return evolutions; };
    progression.maxXp = [] { return 99999; };
    GS_Rankings::SetProgression(progression);
    QorvexLeaderBoard board;
    RankingsReply(board, 612, "y|2|0|0|0|0|0|0|0|0|0|0|0|0|" + RankingsRows(1, 3, 5));
    std::unique_ptr<CMenuTable> table = RankingsTable();
    GS_Rankings::FillTable(*table, board, true, 0, "P3");
    EXPECT_EQ(266, table->GetCellIconFrame(0, 2));
    EXPECT_EQ(164, table->GetCellIconAnim(0, 2));
    EXPECT_STREQ("12", table->GetCellText(0, 2));
    EXPECT_STREQ("99999", table->GetCellText(0, 7));
    EXPECT_EQ(2, table->GetSelected()) << "the user's name matched without case, last";
    GS_Rankings::SetProgression(GS_Rankings::SProgression());
}

} // namespace

namespace {

TEST(OnlineEvolve, ShowsDoneOrFailedOnceAndAtOnceWhenAlreadyEvolved)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "pw", 12);
    QorvexManager manager;
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    // The player's progression before: XP towards rank 7, no evolution.
    MpManager mp;
    mp.m_totalXp = 5000;
    mp.m_evolveCount = 0;
    mp.m_rankLevel = 7;

    GS_OnlinePlayerEvolve screen;
    screen.Update();
    EXPECT_EQ(-1, screen.m_result);
    screen.OnEvent(vqGameState::EngineString("StartEvolving"));
    screen.Update();
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    screen.Update();
    EXPECT_EQ(6, screen.m_result);
    EXPECT_EQ(0, mp.m_totalXp) << "the evolution starts the XP again";
    EXPECT_EQ(1, mp.m_evolveCount);
    EXPECT_EQ(0, mp.m_rankLevel) << "the level of no XP";
    mp.m_evolveCount = -1;
    screen.Update();
    EXPECT_EQ(-1, mp.m_evolveCount) << "the result is taken once";

    GS_OnlinePlayerEvolve again;
    again.Update();
    EXPECT_EQ(6, again.m_result) << "an evolution done before the screen opened shows at once";

    service.server.SetReply(601, "g|101|r|e|5|");
    GS_OnlinePlayerEvolve failing;
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    failing.OnEvent(vqGameState::EngineString("StartEvolving"));
    failing.Update();
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    failing.Update();
    EXPECT_EQ(9, failing.m_result);
}

} // namespace
