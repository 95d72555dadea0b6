// Lobby texts from other players parsed bounded (room parameters, levels and modes out of range,
// long names), and quick play's seeded choice: an empty list creates a room, one open room is
// joined whatever its mode, a list without any listed mode ends in a new room after bounded draws.
#include "game/app/GameUtils.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "online/CLobbySkin.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_OnlineQuickPlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using OnlineLobbyTexts::SRoomParameters;

// A room text parses only as nine whole numbers between bars, with one trailing bar allowed. Too
// few or too many fields, an empty field, a letter or a number too large for an int refuse the
// whole text, and level and mode then read -1. The parser does not judge ranges: level 999 and
// mode 7 pass here and are left to the title and icon lookups.
TEST(OnlineLobbyTexts, RoomParametersParseOnlyWhole)
{
    struct SParseCase { const char* text; bool ok; int level; int mode; bool rage; };
    static const SParseCase cases[] = {
        {"3|1|15|30|10|1|0|1|0", true, 3, 1, false},
        {"3|1|15|30|10|1|0|1|1|", true, 3, 1, true},  // a trailing "|"
        {"999|7|15|30|10|0|0|0|0", true, 999, 7, false},
        {"1|2|3", false, -1, -1, false},
        {"1|2|3|4|5|6|7|8|x", false, -1, -1, false},
        {"1|2|3|4|5|6|7|8|9|10", false, -1, -1, false},
        {"99999999999|2|3|4|5|6|7|8|9", false, -1, -1, false},
        {"1||3|4|5|6|7|8|9", false, -1, -1, false},
        {"", false, -1, -1, false},
    };
    for (const SParseCase& c : cases) {
        // A new object for each case, so that values from an earlier success cannot show up in a
        // refused one.
        SRoomParameters p;
        EXPECT_EQ(c.ok, OnlineLobbyTexts::ParseRoomParameters(c.text, p)) << c.text;
        EXPECT_EQ(c.level, p.level) << c.text;
        EXPECT_EQ(c.mode, p.gameMode) << c.text;
        EXPECT_EQ(c.rage, p.rageMode) << c.text;
    }
    SRoomParameters p;
    EXPECT_FALSE(OnlineLobbyTexts::ParseRoomParameters(nullptr, p));

    // Fixes the field order of the text: level, mode, time limit, frag limit and player maximum
    // come first, friendly fire is the eighth field and rage mode the ninth. With friendly fire
    // alone switched on, the text therefore ends in 0|0|1|0.
    SRoomParameters made;
    made.level = 6, made.gameMode = 3, made.timeLimit = 15, made.fragLimit = 30, made.maxPlayers = 10;
    made.friendlyFire = true;
    EXPECT_EQ("6|3|15|30|10|0|0|1|0", OnlineLobbyTexts::FormatRoomParameters(made));
    // The round trip reuses the object that was just refused for a null text, so the friendly fire
    // seen below comes from this parse.
    ASSERT_TRUE(OnlineLobbyTexts::ParseRoomParameters(OnlineLobbyTexts::FormatRoomParameters(made).c_str(), p));
    EXPECT_TRUE(p.friendlyFire);
    EXPECT_EQ("2|1|4500", OnlineLobbyTexts::FormatPlayerParameters(2, 1, 4500));
}

TEST(OnlineLobbyTexts, LevelsAndModesOutOfRangeShowNothing)
{
    // Two levels make 0 and 1 the valid indexes. Level 0 exists but has the title id -1, level 2
    // is one past the end, and both must give an empty title just like -1 and 999.
    CLevelsManager levels;
    levels.m_mpLevels.resize(2);
    levels.m_mpLevels[0].titleId = -1;
    for (int level : {-1, 0, 2, 999})
        EXPECT_EQ("", OnlineLobbyTexts::LevelTitle(level)) << level;
    struct SModeCase { int mode; bool rage; int stringId; int icon; };
    // The string id is 278 plus the mode, up to 282 for mode 4. The icons follow no such row and
    // also depend on rage mode: mode 3 has 238 here, while the room table test expects 242 for it
    // with rage on. A mode outside 0 to 4 gives -1 for both.
    static const SModeCase modes[] = {
        {0, false, 278, 235}, {1, false, 279, 234}, {2, true, 280, 241}, {3, false, 281, 238},
        {4, true, 282, 237},  {5, false, -1, -1},   {7, false, -1, -1},  {-1, true, -1, -1},
    };
    for (const SModeCase& m : modes) {
        EXPECT_EQ(m.stringId, OnlineLobbyTexts::GameModeStringId(m.mode)) << m.mode;
        EXPECT_EQ(m.icon, OnlineLobbyTexts::GameModeIcon(m.mode, m.rage)) << m.mode;
    }
}

TEST(OnlineLobbyTexts, NamesAreCutToTheCellAndBeforeTheirLastBar)
{
    const std::string longName(300, 'n');
    struct SNameCase { std::string name; std::string shown; };
    // The cut to 49 characters comes before the search for the last bar. With 60 letters before
    // "|tail" the bar is already gone when it is looked for, so 49 letters remain; "ann|x|12" is
    // short enough and loses only "|12".
    const SNameCase cases[] = {
        {longName, std::string(49, 'n')},
        {"ann|x|12", "ann|x"},
        {"bob", "bob"},
        {"|", ""},
        {std::string(60, 'a') + "|tail", std::string(49, 'a')},  // the bar lies past the cut
    };
    for (const SNameCase& c : cases)
        EXPECT_EQ(c.shown, OnlineLobbyTexts::NameBeforeLastBar(c.name.c_str())) << c.name;
    EXPECT_EQ("", OnlineLobbyTexts::NameBeforeLastBar(nullptr));
}

using SRoom = GS_OnlineQuickPlay::SRoom;

// The choice depends only on the global seed, so each seed is set twice and must give the same
// level and mode both times. Levels stay within 0 to 9, and mode 2 is limited to the five levels
// of the set below.
TEST(OnlineQuickPlay, NewRoomsDrawAModeAndACaptureTheFlagLevelForMode2)
{
    std::set<int> modes;
    const std::set<int> ctfLevels = {1, 6, 7, 8, 9};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        g_nRandomSeed = seed;
        int level = -1, mode = -1;
        GS_OnlineQuickPlay::ChooseNewRoom(level, mode);
        modes.insert(mode);
        ASSERT_TRUE(level >= 0 && level < 10) << seed;
        if (mode == 2) {
            EXPECT_EQ(1u, ctfLevels.count(level)) << "seed " << seed << " level " << level;
        }
        g_nRandomSeed = seed;
        int again = -1, againMode = -1;
        GS_OnlineQuickPlay::ChooseNewRoom(again, againMode);
        EXPECT_EQ(level, again) << "seeded: the same choice";
        EXPECT_EQ(mode, againMode);
    }
    // Equality of the sets proves two things over the 400 seeds: each mode from 0 to 4 is drawn at
    // least once, and no other value appears.
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4}), modes);
}

TEST(OnlineQuickPlay, ChoosesFromTheListOrCreatesARoom)
{
    g_nRandomSeed = 7;
    EXPECT_EQ(-1, GS_OnlineQuickPlay::ChooseRoom({})) << "empty list: create";

    // One open room is joined whatever its parameters say.
    const std::vector<SRoom> oneOpen = {{true, "1|0|15|30|10|0|0|0|0"}, {false, "999|7|15|30|10|0|0|0|0"}};
    // The result is an index into the list, not a count. The first field of a room marks it
    // closed, so room 1 is the only open one; its mode 7 could not be drawn, which shows that a
    // single open room is taken without a draw.
    EXPECT_EQ(1, GS_OnlineQuickPlay::ChooseRoom(oneOpen));

    // No listed room carries a mode 0 to 4: the draws end and a room is created.
    const std::vector<SRoom> noMode = {{false, "999|7|1|1|1|0|0|0|0"}, {false, "garbage"}, {true, ""}};
    // A changed seed shows that modes really were drawn before the search gave up, and that the
    // call returns at all shows the draws are limited.
    const uint32_t before = g_nRandomSeed;
    EXPECT_EQ(-1, GS_OnlineQuickPlay::ChooseRoom(noMode));
    EXPECT_NE(before, g_nRandomSeed);

    // Several open rooms: an open room of a drawn mode, never a closed one.
    const std::vector<SRoom> several = {
        {true, "1|0|15|30|10|0|0|0|0"}, {false, "1|0|15|30|10|0|0|0|0"}, {false, "6|4|15|30|10|0|0|0|0"}};
    // Rooms 0 and 1 carry the same text and differ only in the closed flag, so a result of 0 would
    // mean that the flag was ignored.
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        g_nRandomSeed = seed;
        const int room = GS_OnlineQuickPlay::ChooseRoom(several);
        EXPECT_TRUE(room == 1 || room == 2) << seed;
    }
    // Every room closed: any room of a drawn mode.
    const std::vector<SRoom> closed = {{true, "1|3|15|30|10|0|0|0|0"}, {true, "1|0|15|30|10|0|0|0|0"}};
    // The modes here are 3 and 0. The exact set also rules out -1: while a listed mode can be
    // drawn, none of these seeds falls back to creating a room.
    std::set<int> chosen;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        g_nRandomSeed = seed;
        chosen.insert(GS_OnlineQuickPlay::ChooseRoom(closed));
    }
    EXPECT_EQ((std::set<int>{0, 1}), chosen);
}

} // namespace

namespace {

// Rows are filled from what other players sent, so a room with unusable parameters must keep its
// row and its name while the level and mode cells stay empty. Three levels are set up, which makes
// level 2 of the first room a valid index.
TEST(OnlineSearchServers, RoomRowsShowHostileParametersAsEmptyTexts)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(3);
    _ROOM_INFO fair, hostile, shortText;
    fair.hostName = "host|7";
    fair.maxPlayers = 10;
    fair.valueA = 3;
    fair.gameParameters = "2|3|15|30|10|0|0|0|1";
    hostile.hostName = std::string(300, 'h');
    hostile.gameParameters = "999|7|15|30|10|0|0|0|0";
    shortText.hostName = "x";
    shortText.gameParameters = "1|2";
    auto* record = new CTemplateMenuTable();
    // The filler writes columns 0 to 3 (name, level, players, mode icon), so the record gets its
    // four columns before the table loads it.
    record->columns.resize(4);
    CMenuTable table;
    table.Load(record);
    GS_OnlineSearchServers::FillRoomTable(table, {&fair, &hostile, &shortText});
    ASSERT_EQ(3, table.GetUsedRows());
    EXPECT_STREQ("host", table.GetCellText(0, 0));
    EXPECT_STREQ("3/10", table.GetCellText(0, 2));
    EXPECT_EQ(242, table.GetCellIconFrame(0, 3)) << "capture the flag with rage mode";
    EXPECT_EQ(49u, std::strlen(table.GetCellText(1, 0)));
    EXPECT_STREQ("", table.GetCellText(1, 1)) << "level 999 has no title";
    EXPECT_EQ(-1, table.GetCellIconFrame(1, 3)) << "mode 7 has no icon";
    EXPECT_STREQ("", table.GetCellText(2, 1));
    EXPECT_EQ(-1, table.GetCellIconFrame(2, 3));
}

} // namespace

namespace {

// "Searching for rooms..." shows only while the lobby's search is unanswered (it blinked for
// the whole refresh delay, over a list already filled).
TEST(OnlineSearchServers, TheSearchingMarkGoesOnceTheSearchIsAnswered)
{
    // Without a lobby there is nothing to wait for, so the search counts as answered.
    EXPECT_TRUE(GS_OnlineSearchServers::SearchAnswered(nullptr));
    CLobbySkin lobby(_FRIEND_LIST(), "socket://127.0.0.1:1", "me", 4711, 1);
    lobby.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    lobby.IsHandleEventConnect();  // a request under way
    EXPECT_EQ(ONLINE_SUB_WAITING, lobby.GetSubState());
    EXPECT_FALSE(GS_OnlineSearchServers::SearchAnswered(&lobby));
    lobby.SetOnlineState(LOBBY_ROOM_LIST, LOBBY_MAIN);  // the list came
    EXPECT_TRUE(GS_OnlineSearchServers::SearchAnswered(&lobby));
    lobby.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    // A failure must count as an answer too, although the state was set to the search list again
    // and no list came; otherwise the mark would stay on after an error.
    lobby.OnMPFunctionError("list", 16385);  // the search failed
    EXPECT_TRUE(GS_OnlineSearchServers::SearchAnswered(&lobby));
}

TEST(OnlineFilters, CaptureTheFlagLevelsAndTheLevelWalk)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(10);
    for (int i = 0; i < 10; ++i)
        levels.m_mpLevels[size_t(i)].titleId = 500 + i;
    GS_Filters filters;
    struct SCtfCase { int in, out; };
    // A level that does not fit moves up to the next one of 1, 6, 7, 8 and 9: 0 becomes 1 and 2
    // becomes 6. Past the last level the result is -1, and -1 itself stays as it is.
    static const SCtfCase ctf[] = {{-1, -1}, {0, 1}, {1, 1}, {2, 6}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, -1}};
    for (const SCtfCase& c : ctf)
        EXPECT_EQ(c.out, filters.GetCTFLevel(c.in)) << c.in;
    EXPECT_EQ(3, filters.GetLevelIdxByStringId(503));
    EXPECT_EQ(-1, filters.GetLevelIdxByStringId(-5));
    // 283 is the text shown for any level, not the title of one, so looking it up gives -1. That
    // matches the other direction, where -1 and the out-of-range 10 both give 283.
    EXPECT_EQ(-1, filters.GetLevelIdxByStringId(283));
    EXPECT_EQ(283, GS_Filters::LevelStringId(-1));
    EXPECT_EQ(283, GS_Filters::LevelStringId(10));

    // Another mode steps through every level, then to any level, then starts again.
    std::vector<int> walk;
    int level = -1;
    for (int i = 0; i < 12; ++i)
        walk.push_back(level = filters.NextLevel(level, 0, 10));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0}), walk);
    walk.clear();
    level = -1;
    // Seven steps cover the five fitting levels, the -1 for any level and the new start. From
    // level 1 the walk goes straight to 6, because 2 to 5 do not fit this mode.
    for (int i = 0; i < 7; ++i)
        walk.push_back(level = filters.NextLevel(level, GS_Filters::CTF_MODE, 10));
    EXPECT_EQ((std::vector<int>{1, 6, 7, 8, 9, -1, 1}), walk);
}

} // namespace
