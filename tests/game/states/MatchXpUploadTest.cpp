// The XP of an online match reaching the leaderboard from the in-game frame: a kill the host
// announces raises the local player's match XP, and the frame uploads the total plus that XP to
// our web test server, showing the rank-up message on the level when a new rank level is
// reached; an unchanged sum uploads nothing; a sum that changes while the leaderboard is busy
// with a ranking read waits for its reply; and the end-of-match upload that follows still
// carries the whole match.
#include "tests/game/states/MpScreensFixture.h"

#include "game/level/CLevel.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InGame.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mpscreens;

namespace {

constexpr int Uid = 77;
constexpr int KillXp = 20;     // XP value 1: the first kill of a streak
constexpr int StreakXp = 7;    // XP value 3: added for the second kill of a streak
constexpr int FinishXp = 5;    // XP value 26: the match finished
constexpr int RankUpString = 848;

class MatchXpUpload : public MpScreensFixture
{
protected:
    // The player logged in with `totalXp` on the service and is player 1 of an online match of
    // mode 2 against the host's player 0, in the in-game state over a level.
    void StartMatch(onlinetestsupport::ConfiguredService& service, int totalXp)
    {
        service.server.AddUser("player" + std::to_string(Uid), "pw", Uid);
        service.server.SetScore(Uid, "xp", totalXp);
        service.server.SetScore(Uid, "mp", 5);
        delete QorvexManager::Singleton;
        new QorvexManager();  // the application's quit deletes it
        ASSERT_TRUE(Pump([] { return QorvexManager::Singleton->GetLive() != nullptr; }));
        QorvexManager::Singleton->SetOnline(
            std::unique_ptr<COnline>(new COnline(std::to_string(Uid).c_str(), 4711)));
        board = QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
        // The total the login's ranking read brought.
        mp->m_totalXp = totalXp;

        CComponentMPLevelXPTable levels;  // level n + 1 from 100 n XP
        for (int i = 0; i < 20; ++i)
            levels.m_levelXp.push_back(100 * i);
        mp->LoadLevelXPData(&levels);
        CComponentMPXPGain gains;
        gains.m_xp[1 - 1] = KillXp;
        gains.m_xp[3 - 1] = StreakXp;
        gains.m_xp[26 - 1] = FinishXp;
        mp->LoadXPData(&gains);

        MakeComms(Comms::CONNECTION_ONLINE);
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->MP_AddPlayerDetails("host", 0, 0, 0, 0, 255);
        mp->MP_AddPlayerDetails("me", 1, 1, 0, 0, 255);
        mp->m_gameDetails.gameMode = 2;
        mp->MP_UpdateGameDetails();
        inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        inGame->m_pLevel->StartMatch(mp);
        ASSERT_TRUE(app->PushState(inGame));
    }
    // One in-game frame, 50 ms after the last.
    void LevelFrame()
    {
        clock.Advance(50);
        Frame();
    }
    // The host announces that the local player killed the host's player.
    void Kill()
    {
        MpDead dead;
        dead.victim = 0;
        dead.killer = 1;
        Queue(Bytes(dead), 0);
    }
    // Frames of the online services alone (the level stands still) until done holds.
    static bool Pump(const std::function<bool()>& done)
    {
        return onlinetestsupport::Pump([] { QorvexManager::Singleton->Update(); }, done);
    }
    bool PumpIdle()
    {
        return Pump([this] { return !board->IsBusy(); });
    }
    // The score uploads the service received, each as its key and value pairs.
    static std::vector<std::vector<std::string>> Uploads(const onlinetestsupport::ConfiguredService& service)
    {
        std::vector<std::vector<std::string>> uploads;
        for (const onlinetest::SWebRequest& r : service.server.Requests())
            if (r.fields.size() > 6 && r.fields[0] == "g" && r.fields[1] == "101") {
                // The text ends with "|": its last field is empty.
                const auto end = r.fields.back().empty() ? r.fields.end() - 1 : r.fields.end();
                uploads.emplace_back(r.fields.begin() + 6, end);
            }
        return uploads;
    }
    static std::string Value(const std::vector<std::string>& upload, const std::string& key)
    {
        for (std::size_t i = 0; i + 1 < upload.size(); i += 2)
            if (upload[i] == key)
                return upload[i + 1];
        return "-";
    }
    int ShownStringId() const { return inGame->m_pLevel->m_xpMsgStringId; }

    lantest::SFakeClock clock;
    QorvexLeaderBoard* board = nullptr;
    GS_InGame* inGame = nullptr;
};

} // namespace

TEST_F(MatchXpUpload, AKillsXpReachesTheServiceWithTheRankUpShownOnce)
{
    onlinetestsupport::ConfiguredService service;
    ASSERT_TRUE(service.configured);
    StartMatch(service, 90);

    // The first frame takes the total as sent; frames without new XP send nothing.
    for (int i = 0; i < 3; ++i)
        LevelFrame();
    ASSERT_TRUE(PumpIdle());
    EXPECT_TRUE(Uploads(service).empty()) << "an unchanged sum uploads nothing";

    // The kill: 90 + 20 crosses 100, rank level 2; its frame comes 20 ms after the last upload
    // check, too soon for another, and the next one 11 ms later sends it.
    Kill();
    clock.Advance(20);
    Frame();
    EXPECT_EQ(699, ShownStringId()) << "the kill's message";
    ASSERT_TRUE(PumpIdle());
    EXPECT_TRUE(Uploads(service).empty()) << "within 31 ms of the last check";
    clock.Advance(11);
    Frame();
    EXPECT_EQ(RankUpString, ShownStringId()) << "the rank-up message over the kill's";
    EXPECT_EQ(2, inGame->m_pLevel->m_xpMsgValue) << "with the new rank level";
    ASSERT_TRUE(PumpIdle());
    EXPECT_EQ(QorvexLeaderBoard::STATE_UPLOADED, board->getLeaderboardState());
    std::vector<std::vector<std::string>> uploads = Uploads(service);
    ASSERT_EQ(1u, uploads.size());
    const std::vector<std::string> Expected = {"mp", "0", "kill", "0", "death", "0", "point", "0",  "xp",
                                               "110", "wins", "0", "hs", "0", "flag", "0", "tu", "0",
                                               "reset", "0", "extra", "0"};
    EXPECT_EQ(Expected, uploads[0]);
    EXPECT_EQ(110, service.server.Score(Uid, "xp"));
    EXPECT_EQ(5, service.server.Score(Uid, "mp")) << "no match counted";

    // Nothing new: nothing sent, no rank-up again.
    inGame->m_pLevel->m_xpMsgStringId = -1;
    for (int i = 0; i < 3; ++i)
        LevelFrame();
    ASSERT_TRUE(PumpIdle());
    EXPECT_EQ(1u, Uploads(service).size());
    EXPECT_EQ(-1, ShownStringId());

    // A second kill of the streak stays in rank level 2: uploaded without the message.
    Kill();
    LevelFrame();
    EXPECT_EQ(701, ShownStringId()) << "the second kill's message, no rank-up";
    ASSERT_TRUE(PumpIdle());
    uploads = Uploads(service);
    ASSERT_EQ(2u, uploads.size());
    EXPECT_EQ("137", Value(uploads[1], "xp"));
    EXPECT_EQ(137, service.server.Score(Uid, "xp"));
}

TEST_F(MatchXpUpload, XpEarnedDuringARankingReadWaitsForItsReplyAndTheMatchsEndArrivesWhole)
{
    onlinetestsupport::ConfiguredService service;
    ASSERT_TRUE(service.configured);
    StartMatch(service, 290);
    LevelFrame();  // takes the total as sent

    // A ranking read is on its way when the kill comes: the read is not replaced.
    board->SendGetRankingTop(1, 0);
    ASSERT_TRUE(board->IsBusy());
    Kill();
    LevelFrame();
    LevelFrame();
    EXPECT_NE(RankUpString, ShownStringId()) << "not before its upload";
    ASSERT_TRUE(Pump([this] { return board->getLeaderboardState() == QorvexLeaderBoard::STATE_TOP; }))
        << "the ranking's reply arrived";
    EXPECT_TRUE(Uploads(service).empty());

    // The next frame sends the sum the read held back.
    LevelFrame();
    EXPECT_EQ(RankUpString, ShownStringId());
    EXPECT_EQ(4, inGame->m_pLevel->m_xpMsgValue);
    ASSERT_TRUE(PumpIdle());
    ASSERT_EQ(1u, Uploads(service).size());
    EXPECT_EQ(310, service.server.Score(Uid, "xp"));

    // The match ends with another kill's upload on its way: the results' upload replaces it
    // and carries the whole match, the finish included.
    Kill();
    LevelFrame();
    ASSERT_TRUE(board->IsBusy());
    app->m_targetFrameTime = 1;  // the results' countdown outlasts the exchanges
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    ASSERT_TRUE(end->m_uploaded);
    ASSERT_TRUE(onlinetestsupport::Pump(
        [this] {
            QorvexManager::Singleton->Update();
            Frame();
        },
        [&] { return end->m_rankingReceived; }));
    const std::vector<std::vector<std::string>> uploads = Uploads(service);
    ASSERT_FALSE(uploads.empty());
    const std::vector<std::string>& last = uploads.back();
    EXPECT_EQ("1", Value(last, "mp"));
    EXPECT_EQ("2", Value(last, "kill"));
    const int matchXp = KillXp + KillXp + StreakXp + FinishXp;
    EXPECT_EQ(std::to_string(matchXp), Value(last, "point"));
    EXPECT_EQ(std::to_string(290 + matchXp), Value(last, "xp"));
    EXPECT_EQ(6, service.server.Score(Uid, "mp"));
    EXPECT_EQ(2, service.server.Score(Uid, "kill"));
    EXPECT_EQ(290 + matchXp, service.server.Score(Uid, "xp"));
    EXPECT_EQ(290 + matchXp, board->getCurrentPlayerLeaderboardXP()) << "the ranking read after it";
    app->ClearStateStack();
    QorvexManager::Singleton->SetOnline(nullptr);
}
