// The leaderboard and mail clients against our web service: uploads with their packed "extra",
// rankings with and without the player's record, the evolve and the achievement bonus reaching
// the game's progression; invitations and the inbox.
#include "OnlineTestSupport.h"

#include "online/OVQorvexMessage.h"
#include "online/QorvexLeaderBoard.h"

#include <gtest/gtest.h>

using namespace onlinetestsupport;

namespace {

// Takes the leaderboard and mail clients through whole exchanges with a test web service, then
// compares what the clients report with what the service stored. Both clients act as user 12,
// "neo"; user 13, "ann", is the other ranking row and the receiver of the invitation. A test
// starts a request, lets Run carry it to its reply and then reads the getters, which reflect the
// latest reply. Where a reply's format is the point, the body goes straight to StartResponseParser
// and OnUpdateSuccess without the service.
class Rankings : public ::testing::Test
{
protected:
    Rankings()
    {
        service.server.AddUser("neo", "pw", 12);
        service.server.AddUser("ann", "pw", 13);
        // The casts give the braced list one element type; with two different pointer types the
        // loop would not compile.
        for (OVQorvexWebComponent* c : {static_cast<OVQorvexWebComponent*>(&board), static_cast<OVQorvexWebComponent*>(&mail)}) {
            c->SetUID("12");
            c->RegisterObserver(&observer);
        }
    }

    ConfiguredService service;
    QorvexLeaderBoard board;
    OVQorvexMessage mail;
    RecordingObserver observer;
};

TEST_F(Rankings, UploadsPackPlayedMatchesAndFlagsIntoExtra)
{
    // The sixth argument is added to the played-matches count at the index in the eleventh. Index
    // 0 gets 1 here; index 4 gets 7 twice below, which makes 14 and is cut to 10.
    board.UploadScore(1, 3, 2, 40, 900, 1, 0, 0, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 0, 0, 0, 900, 7, 0, 0, 0, false, 4, false, true, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 0, 0, 0, 900, 7, 0, 0, 0, false, 4, false, false, false);  // capped at 10
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(10, board.getCurrentPlayerLeaderboardPlayedMatches(4));
    // Index 0 sits sixteen bits above index 4, so 1 and 10 pack to 0x1000A. The factor 8 leaves
    // three low bits for the flags; the 2 is the second upload's flag, which the third, sent
    // without it, did not clear.
    EXPECT_EQ(524370, service.server.Score(12, "extra"));  // (0x1000A * 8) + 2
    EXPECT_EQ(QorvexLeaderBoard::STATE_UPLOADED, board.getLeaderboardState());
    EXPECT_EQ(0, service.LastRequest().find("g|101|i|4711|u|12|mp|1|kill|0|death|0|point|0|xp|900|wins|7|"));

    service.env.maxXp = 500;  // the last level's XP caps what an upload claims
    board.UploadScore(0, 0, 0, 0, 900, 0, 0, 0, 0, false, 9, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(500, service.server.Score(12, "xp"));
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardPlayedMatches(9));
}

TEST_F(Rankings, TopRankingCarriesThePlayersRecordIntoTheGame)
{
    board.UploadScore(4, 10, 3, 70, 1500, 0, 0, 0, 0, false, 1, true, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.SendGetRankingTop(10, 0);
    EXPECT_EQ(QorvexLeaderBoard::STATE_TOP_ASKED, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_TOP, board.getLeaderboardState());
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardPosition());
    EXPECT_EQ(4, board.getCurrentPlayerLeaderboardMatches());
    EXPECT_EQ(1500, board.getCurrentPlayerLeaderboardXP());
    EXPECT_TRUE(board.getCurrentPlayerLeaderboardAchievement5KillsDone());
    EXPECT_EQ(1500, service.env.totalXp);
    EXPECT_EQ(0, service.env.evolveCount);
    // "ann" has uploaded nothing and still gets a row. Rows count from 0 and positions from 1;
    // index 2 is past the last row and reads as Unset.
    ASSERT_EQ(2, board.getLeaderboardSize());
    EXPECT_STREQ("neo", board.getLeaderboardEntryPlayerName(0));
    EXPECT_EQ(1500, board.getLeaderboardEntryPlayerScore(0));
    EXPECT_EQ(2, board.getLeaderboardEntryPlayerPosition(1));
    EXPECT_EQ(QorvexLeaderBoard::Unset, board.getLeaderboardEntryPlayerScore(2));

    board.SendGetRankingAround(9);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_AROUND, board.getLeaderboardState());
    EXPECT_EQ(2, board.getLeaderboardSize());
    board.clearLeaderboard();
    EXPECT_EQ(-1, board.getLeaderboardSize());
}

// The service adds up the matches uploaded to it; the top ranking gives the totals back in the
// order of the upload's keys, a reset counted and the XP as last sent.
TEST_F(Rankings, TheRecordHoldsTheTotalsOfTheUploadedMatches)
{
    // The first nine arguments stand in the order of the expected array below. Kills become 4 + 6
    // = 10, while XP ends as 900, the second value, not as 1700.
    board.UploadScore(1, 4, 2, 30, 800, 1, 3, 2, 5, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 6, 1, 20, 900, 0, 7, 1, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(ConfiguredService::Run(board));
    int values[9] = {};
    board.getCurrentPlayerLeaderboardInfo(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                          values[7], values[8]);
    // matches, kills, deaths, points, XP, wins, headshots, flags, unfreezes
    const int expected[9] = {2, 10, 3, 50, 900, 1, 10, 3, 5};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], values[i]) << "value " << i;
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardReset());

    board.Evolve();
    ASSERT_TRUE(ConfiguredService::Run(board));
    // The evolve's own reply already changes the client's record, so the ranking is asked for
    // again to read what the service kept.
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardReset());
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(10, board.getCurrentPlayerLeaderboardKills()) << "an evolve keeps the totals";
}

// body is a raw reply, and rows is the expected list size, -1 when no list could be read. A row
// has eight fields beginning with position and name. None of these bodies yields a record for the
// player, so position stays Unset and XP 0.
struct STopCase { const char* body; int rows; int position; int xp; };
const STopCase TopCases[] = {
    {"y|-1|", -1, QorvexLeaderBoard::Unset, 0},
    {"n|1|ann|0|0|0|0|30|0|", 1, QorvexLeaderBoard::Unset, 0},
    {"y|n|1|ann|0|0|0|0|30|0|2|bob|0|0|0|0|20|0|", 2, QorvexLeaderBoard::Unset, 0},
    {"x|1|ann|", -1, QorvexLeaderBoard::Unset, 0},
    {"n|1|ann|0|", -1, QorvexLeaderBoard::Unset, 0},  // fewer than 8 row fields
};

TEST_F(Rankings, ReadsEveryShapeOfTopReply)
{
    for (const STopCase& c : TopCases) {
        QorvexLeaderBoard fresh;
        const std::string body = c.body;
        fresh.StartResponseParser(body.c_str(), int(body.size()));
        // The number tells the client which request the body answers, here the top ranking, and so
        // how to parse it.
        fresh.OnUpdateSuccess(612);
        EXPECT_EQ(c.rows, fresh.getLeaderboardSize()) << c.body;
        EXPECT_EQ(c.position, fresh.getCurrentPlayerLeaderboardPosition()) << c.body;
        EXPECT_EQ(c.xp, fresh.getCurrentPlayerLeaderboardXP()) << c.body;
    }
}

TEST_F(Rankings, EvolveAndAchievementBonusFollowTheirReplies)
{
    board.Evolve();
    EXPECT_EQ(QorvexLeaderBoard::STATE_EVOLVE_SENT, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_EVOLVED, board.getLeaderboardState());
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardReset());
    EXPECT_EQ(1, service.server.Score(12, "reset"));

    board.GiveAchievement();
    EXPECT_EQ(QorvexLeaderBoard::STATE_BONUS_SENT, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_UPLOADED, board.getLeaderboardState());
    // The evolve left the XP at 0, so these 400 are the bonus alone, credited to the record and to
    // the game.
    EXPECT_EQ(400, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(400, service.env.totalXp);
    EXPECT_EQ(22, service.env.grantedAchievement);
    EXPECT_TRUE(board.getCurrentPlayerLeaderboardAchievementVesk1Done());

    // Puts an error reply in place of the upload's result. Run still returns true because the
    // exchange itself completes; the failure shows in the board's state.
    service.server.SetReply(601, "g|101|r|e|5|");
    board.UploadScore(0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_FAILED, board.getLeaderboardState());
    EXPECT_TRUE(observer.events.empty());  // the leaderboard is polled, never reported
}

TEST_F(Rankings, InvitationsReachTheInbox)
{
    EXPECT_EQ("1,4", OVQorvexMessage::TypeList(5, true));
    EXPECT_EQ("", OVQorvexMessage::TypeList(32, false));
    ASSERT_EQ(1, mail.SendOnlineMessage("13", OVQorvexMessage::TYPE_INVITATION, nullptr, nullptr, true));
    ASSERT_TRUE(ConfiguredService::Run(mail));
    EXPECT_EQ("f|77|i|4711|u|12|t|8|l||o||un|13|", service.LastRequest());

    // Each of these is refused without a Run: the call returns 0 and the observer gets one event
    // with -100. The third name contains the field separator; written into the request as it
    // stands, it would add a second "un" field.
    for (const char* refused : {"type 1", "no body", "injected"}) {
        observer.events.clear();
        const std::string what = refused;
        const int sent = what == "type 1" ? mail.SendOnlineMessage("ann", 1, "t", "b", false)
                       : what == "no body" ? mail.SendOnlineMessage("ann", 2, "t", "", false)
                                           : mail.SendOnlineMessage("ann|un|1", 8, nullptr, nullptr, false);
        EXPECT_EQ(0, sent) << refused;
        ASSERT_EQ(1u, observer.events.size()) << refused;
        EXPECT_EQ(77, observer.events[0].fid);
        EXPECT_EQ(-100, observer.events[0].value);
    }

    OVQorvexMessage inbox;
    inbox.SetUID("13");
    inbox.SendGetMessageHeader(-1, 0, 0, 10);
    ASSERT_TRUE(ConfiguredService::Run(inbox));
    ASSERT_EQ(1, inbox.getMsgListCount());
    EXPECT_EQ(8, inbox.getMsgType(0));
    EXPECT_STREQ("neo", inbox.getMsgSender(0));
    EXPECT_EQ(nullptr, inbox.getMsgDesUserNameList(0));
    inbox.SendReadMessage(inbox.getMsgID(0));
    ASSERT_TRUE(ConfiguredService::Run(inbox));
    EXPECT_EQ(0, inbox.getCurrentMsgPosition());

    // The fields of a message are split by ^ and the lists within a field by commas, here two ids
    // and two names. A sent header carries neither sender nor type, hence the null and the -1
    // below.
    const std::string sent = "0|1|0|7^hello^13,14^ann,bob^2026|";
    inbox.StartResponseParser(sent.c_str(), int(sent.size()));
    inbox.OnUpdateSuccess(OVQorvexMessage::FID_SENT_HEADERS);
    EXPECT_EQ(nullptr, inbox.getMsgSender(0));
    EXPECT_EQ(-1, inbox.getMsgType(0));
    std::string name;
    ASSERT_TRUE(inbox.getMsgDesUserName(0, 1, name));
    EXPECT_EQ("bob", name);
    // Index 5 is past the two names, yet the call succeeds with an empty name, so a caller has to
    // look at the name as well.
    ASSERT_TRUE(inbox.getMsgDesUserName(0, 5, name));
    EXPECT_EQ("", name);
    EXPECT_EQ(-1, inbox.getMsgCount(3, 0));
    EXPECT_EQ(-1, inbox.getMsgCount(1, 3));
}

} // namespace
