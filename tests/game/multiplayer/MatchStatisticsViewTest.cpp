// The score table's view of the multiplayer manager: which slots show, the tallies of each
// kind of game, names from the player-details entries (kept whole up to their 20 bytes), team
// scores, limits and the XP still needed for the next rank; and the sample data's texts of the
// table's labels.
#include "game/controls/CMatchStatisticsMp.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "tools/sampledata/lib/SampleData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Players 0, 2 and 5 in the match (devices 0, 1, 2); player 7 reserved without a device.
struct SStatsMatch
{
    SStatsMatch()
    {
        mp.MP_CreatePlayers();
        mp.MP_AddPlayerDetails("host", 0, 0, 1, 0, 0);
        mp.MP_AddPlayerDetails("twenty-characters-xx", 1, 2, 2, 0, 0);
        mp.MP_AddPlayerDetails("five", 2, 5, 1, 0, 0);
        mp.MP_AddPlayerDetails("gone", MpManager::NO_DEVICE, 7, 2, 0, 0);
        const int teams[] = {1, 2, 1};
        const int ids[] = {0, 2, 5};
        for (int i = 0; i < 3; ++i) {
            MpPlayer* p = mp.GetPlayer(ids[i]);
            p->m_team = teams[i];
            p->m_kills = 10 + i;
            p->m_deaths = 20 + i;
            p->m_freezes = 30 + i;
            p->m_xp = 40 + i;
        }
        mp.m_nPlayerIdx = 2;
    }
    MpManager mp;
    CMatchStatisticsMp view{mp};
};

} // namespace

TEST(MatchStatisticsView, SlotsTalliesAndNamesFollowTheMatch)
{
    SStatsMatch m;
    EXPECT_EQ(MpManager::MAX_PLAYERS, m.view.GetPlayerSlots());
    for (int slot = -1; slot <= MpManager::MAX_PLAYERS; ++slot)
        EXPECT_EQ(slot == 0 || slot == 2 || slot == 5, m.view.IsPlayerAssigned(slot)) << slot;

    struct SSlotCase
    {
        int slot;
        int kills, deaths, freezes, points;
        const char* name;
    };
    const SSlotCase cases[] = {
        {0, 10, 20, 30, 40, "host"},
        {2, 11, 21, 31, 41, "twenty-characters-xx"},
        {5, 12, 22, 32, 42, "five"},
        {7, 0, 0, 0, 0, "gone"},  // reserved: a record of zeros
        {-1, 0, 0, 0, 0, ""},      // outside the match
        {10, 0, 0, 0, 0, ""},
    };
    for (const SSlotCase& c : cases) {
        EXPECT_EQ(c.kills, m.view.GetScoreLimitTally(c.slot)) << c.slot;
        EXPECT_EQ(c.deaths, m.view.GetSecondTally(c.slot)) << c.slot;
        EXPECT_EQ(c.freezes, m.view.GetModeTally(c.slot)) << c.slot;
        EXPECT_EQ(c.points, m.view.GetPoints(c.slot)) << c.slot;
        EXPECT_EQ(c.name, m.view.GetPlayerName(c.slot)) << c.slot;
    }
    EXPECT_EQ(2, m.view.GetLocalSlot());
}

TEST(MatchStatisticsView, TeamsAndModeFollowTheGameFlags)
{
    SStatsMatch m;
    // A free-for-all: one side for everyone, kills against the limit.
    EXPECT_FALSE(m.view.IsTeamMode());
    EXPECT_FALSE(m.view.ModeUsesModeTally());
    for (int slot : {0, 2, 5, -1})
        EXPECT_EQ(1, m.view.GetTeam(slot)) << slot;

    m.mp.m_teamGame = true;
    m.mp.m_freezeGame = true;
    m.mp.m_teamScores[0] = 7;
    m.mp.m_teamScores[1] = 9;
    EXPECT_TRUE(m.view.IsTeamMode());
    EXPECT_TRUE(m.view.ModeUsesModeTally());
    EXPECT_EQ(1, m.view.GetTeam(0));
    EXPECT_EQ(2, m.view.GetTeam(2));
    const int scores[][2] = {{1, 7}, {2, 9}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& s : scores)
        EXPECT_EQ(s[1], m.view.GetTeamScore(s[0])) << s[0];
}

TEST(MatchStatisticsView, LimitsClockAndNextRank)
{
    SStatsMatch m;
    m.mp.m_gameDetails.timeLimit = 15;
    m.mp.m_gameDetails.fragLimit = 30;
    m.mp.m_matchStartTime = 12345;
    EXPECT_EQ(15, m.view.GetTimeLimit());
    EXPECT_EQ(30, m.view.GetScoreLimit());
    EXPECT_EQ(12345, m.view.GetMatchStartTime());
    EXPECT_EQ(0, m.view.GetXPForNextRank());  // no level table

    CComponentMPLevelXPTable table;
    table.m_levelXp = {100, 300, 600};
    m.mp.LoadLevelXPData(&table);
    // Total 250 plus the local player's 41 match points: level 1, the next at 300.
    m.mp.m_totalXp = 250;
    EXPECT_EQ(300, m.view.GetXPForNextRank());
    // Its points carry it over 300: the next at 600.
    m.mp.GetPlayer(2)->m_xp = 60;
    EXPECT_EQ(600, m.view.GetXPForNextRank());
}

// The labels the score table reads by id have texts in the sample data set: the in-game
// menu's tab over it in a match (820), the match clock's line (302, or 303 without a time
// limit) and the column titles (439 the rank, 160 the player, 433 the kills, 438 the deaths,
// 161 the points). Without them the table showed bare numbers.
TEST(MatchStatisticsView, TheTablesLabelsHaveSampleTexts)
{
    for (const int id : {820, 302, 303, 439, 160, 433, 438, 161}) {
        const sampledata::SScreenText* found = nullptr;
        for (const sampledata::SScreenText& t : sampledata::ScreenTexts())
            if (t.id == id)
                found = &t;
        ASSERT_NE(nullptr, found) << "no text for id " << id;
        EXPECT_FALSE(std::string(found->text).empty()) << id;
    }
}
