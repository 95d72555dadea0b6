// The match score table: row order, its blue header and white rows, the time text, the score-limit texts, the friend buttons
// (online only, never for the local player) and the friend request text built from a peer's
// name.

#include "WidgetsTestSupport.h"

#include "game/controls/CButtonSpr.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/states/GS_InviteConfirm.h"

using namespace controlstest;

namespace {

// Team 0 stands for a slot nobody sits in, which is what IsPlayerAssigned tests.
struct SPlayer { int points, team; std::string name; };

// A match with fixed answers apart from Players and Team, which a test changes before it builds
// the next display. The tallies carry the slot number on different bases, 100 + slot and 200 +
// slot, so one value in a row tells both which tally was read and for which slot.
class CTestMatch : public IMatchStatistics
{
public:
    int GetPlayerSlots() const override { return int(Players.size()); }
    bool IsPlayerAssigned(int slot) const override { return Players[std::size_t(slot)].team != 0; }
    int GetPoints(int slot) const override { return Players[std::size_t(slot)].points; }
    int GetTeam(int slot) const override { return Players[std::size_t(slot)].team; }
    int GetModeTally(int slot) const override { return 100 + slot; }
    int GetScoreLimitTally(int slot) const override { return 200 + slot; }
    int GetSecondTally(int) const override { return 0; }
    std::string GetPlayerName(int slot) const override { return Players[std::size_t(slot)].name; }
    // Slot 0 is the local player, so the friend tests list "me" first.
    int GetLocalSlot() const override { return 0; }
    bool ModeUsesModeTally() const override { return false; }
    bool IsTeamMode() const override { return Team; }
    int GetTeamScore(int team) const override { return team; }
    int GetTimeLimit() const override { return 5; }
    int GetMatchStartTime() const override { return 0; }
    int GetNow() const override { return 60000; }
    int GetScoreLimit() const override { return 30; }

    std::vector<SPlayer> Players;
    bool Team = false;
};

// The slots in row order. Call it between Update and Draw: Update builds the rows and Draw empties
// them again.
std::vector<int> Slots(const CStatisticsMpDisplay& d)
{
    std::vector<int> out;
    for (const auto& r : d.GetRows())
        out.push_back(r.slot);
    return out;
}

using StatisticsFixture = WidgetsFixture;

} // namespace

TEST_F(StatisticsFixture, RowsGoByTeamThenPointsKeepingTies)
{
    CTestMatch match;
    // Slot 1 leads with 50 points, slots 0 and 2 tie at 30 and keep their slot order, and slot 3
    // gets no row because its team is 0.
    match.Players = {{30, 1, "a"}, {50, 1, "b"}, {30, 1, "c"}, {0, 0, "empty"}};
    CStatisticsMpDisplay ffa(vantry::core::rect<short>(0, 100, 600, 500), false, &match);
    ffa.Update();
    EXPECT_EQ((std::vector<int>{1, 0, 2}), Slots(ffa));
    EXPECT_EQ(200, ffa.GetRows()[1].value);  // the score-limit tally
    EXPECT_TRUE(ffa.GetFriendButtons().empty());  // local network: no friend buttons
    // Draws recorded before this point would otherwise supply the front() checked below.
    m_output.Draws.clear();
    ffa.Draw(255);
    EXPECT_TRUE(ffa.GetRows().empty());  // a draw releases the rows
    // The header line and the titles in blue, then the rows in white again (the last draw
    // is a row's points).
    ASSERT_FALSE(m_output.Draws.empty());
    EXPECT_EQ(vantry::video::SColor(0, 190, 255, 255), m_output.Draws.front().Colour);
    EXPECT_EQ(vantry::video::SColor(255, 255, 255, 255), m_output.Draws.back().Colour);

    // Team comes before points: slot 2 has the most points, 40, yet follows both players of team
    // 1. Within team 1 slot 3 (20) precedes slot 1 (5).
    match.Players = {{10, 2, "a"}, {5, 1, "b"}, {40, 2, "c"}, {20, 1, "d"}};
    match.Team = true;
    CStatisticsMpDisplay teams(vantry::core::rect<short>(0, 100, 600, 500), false, &match);
    teams.Update();
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), Slots(teams));
}

TEST(Statistics, TimeAndLimitTexts)
{
    struct STime { int limit, start, now; const char* text; };
    // The limit is in minutes, start and now in milliseconds. 2 minutes less 50500 ms leaves 69500
    // ms, cut down to 69 s, "1:09"; a start still 5 s ahead adds to the limit, "1:05"; an overrun
    // stops at "0:00".
    static const STime Times[] = {
        {1, 5000, 0, "1:05"}, {1, 0, 55000, "0:05"}, {1, 0, 61000, "0:00"},
        {10, 0, 0, "10:00"},  {2, 0, 50500, "1:09"},
    };
    for (const STime& t : Times)
        EXPECT_EQ(t.text, CStatisticsMpDisplay::TimeLeftText(t.limit, t.start, t.now)) << t.text;
    struct SLimit { int limit, id; };
    // A limit without a text of its own, such as 20 or -1, gives -1 instead of a string number.
    static const SLimit Limits[] = {{0, 293}, {10, 296}, {15, 297}, {30, 298}, {50, 299},
                                    {100, 300}, {20, -1}, {-1, -1}};
    for (const SLimit& l : Limits)
        EXPECT_EQ(l.id, CStatisticsMpDisplay::ScoreLimitStringId(l.limit)) << l.limit;
}

TEST(Statistics, FriendRequestTextTakesTheNameOnceAndBounded)
{
    struct SCase { const char* text; std::string name; std::string out; };
    const std::string longName(100, 'x');
    // The text is used as a pattern when its one conversion is %s, with %% giving a percent sign;
    // otherwise it comes back untouched. The name stops at its first NUL, loses control characters
    // and is cut to 32 characters. The explicit length 7 keeps the NUL inside "Ann\0Bob", where a
    // plain literal would already end at "Ann".
    const SCase cases[] = {
        {"Add %s?", "Ann", "Add Ann?"},
        {"Add %s? 100%%", "Ann", "Add Ann? 100%"},
        {"Add %s %s", "Ann", "Add %s %s"},  // two conversions: shown as it stands
        {"Add %n%s", "Ann", "Add %n%s"},
        {"Add %d", "Ann", "Add %d"},
        {"Add", "Ann", "Add"},
        {"%s", "A\nB\x1b[2J", "AB[2J"},  // control characters dropped
        {"%s", longName, std::string(32, 'x')},
        {"%s", std::string("Ann\0Bob", 7), "Ann"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.out, CStatisticsMpDisplay::FriendRequestText(c.text, c.name)) << c.text;
}

TEST_F(StatisticsFixture, FriendButtonsAskForOtherPlayersOnly)
{
    CTestMatch match;
    match.Players = {{50, 1, "me"}, {10, 1, "Bob"}};
    CStatisticsMpDisplay online(vantry::core::rect<short>(0, 100, 600, 500), true, &match);
    // The local player's row has a button too; what differs is that tapping it asks for nothing.
    ASSERT_EQ(2u, online.GetFriendButtons().size());
    std::vector<std::string> asked;
    // With a handler set, the request comes here, so the test can collect the names asked for.
    online.m_onFriendRequest = [&asked](const std::string& name, const std::string&) {
        asked.push_back(name);
    };
    for (int row = 0; row < 2; ++row) {
        online.Update();
        CButtonSpr* b = online.GetFriendButtons()[std::size_t(row)].get();
        // The rectangle is set after Update so that the place of the tap is known: for row 1 it
        // spans y 250 to 290 and the tap at (20, 270) hits its centre.
        b->setRect(vantry::core::rect<short>(0, short(200 + row * 50), 40, short(240 + row * 50)));
        b->touchBegan({20, short(220 + row * 50)}, 1);
        b->touchEnded({20, short(220 + row * 50)}, 1);
        online.Update();
    }
    EXPECT_EQ(std::vector<std::string>{"Bob"}, asked);  // row 0 is the local player
}

// Left to itself, a tap on another player's friend button shows the confirmation over the
// state that shows the table.
TEST_F(StatisticsFixture, AFriendRequestShowsItsConfirmation)
{
    CTestMatch match;
    match.Players = {{50, 1, "me"}, {10, 1, "Bob"}};
    CStatisticsMpDisplay online(vantry::core::rect<short>(0, 100, 600, 500), true, &match);
    // Counted before the tap, so the check holds however many states the fixture has already
    // pushed.
    const int states = m_app->GetStateCount();
    online.Update();
    CButtonSpr* b = online.GetFriendButtons()[1].get();
    b->setRect(vantry::core::rect<short>(0, 250, 40, 290));
    b->touchBegan({20, 270}, 1);
    b->touchEnded({20, 270}, 1);
    online.Update();
    ASSERT_EQ(states + 1, m_app->GetStateCount());
    EXPECT_NE(nullptr, dynamic_cast<GS_InviteConfirm*>(m_app->CurrentState()));
}

TEST_F(StatisticsFixture, ScrollStaysWithinTheRows)
{
    CTestMatch match;
    // Twenty rows are more than the 200-pixel-high table can show, which makes the lowest scroll
    // position negative.
    match.Players.assign(20, SPlayer{1, 1, "p"});
    CStatisticsMpDisplay d(vantry::core::rect<short>(0, 100, 600, 300), false, &match);
    EXPECT_LT(d.GetMinScroll(), 0);
    // Scroll runs from GetMinScroll() up to 0; values beyond either end stop at that end.
    d.SetScrollPosY(10);
    EXPECT_EQ(0, d.GetScroll());
    d.SetScrollPosY(-100000);
    EXPECT_EQ(d.GetMinScroll(), d.GetScroll());
}
