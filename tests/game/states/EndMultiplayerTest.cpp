// The end of a match: the winner and the won flag (draw lost by all, a tie in kills won), what
// the online upload carries, achievement 41 only for a winner who never died, the achievements
// saved at an online match's end, the buttons and countdown of online and local matches, the
// return to the room step by step, and the exits.
#include "tests/game/states/MpScreensFixture.h"

#include "game/app/SaveFile.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InviteConfirm.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/WebTestServer.h"
#include "online/CLobbySkin.h"
#include "online/QorvexLeaderBoard.h"

#include "game/controls/CButtonSpr.h"

using namespace mpscreens;

namespace {

// Records what the end screen asks of the lobby: how often it reports ready or leaves, and the
// text of each parameter message in the order sent.
class CEndRecordingLobby : public CLobbySkin
{
public:
    void IsHandleEventSetReady() override { ++readies; }
    // A null text is stored as an empty one, since building a std::string from null is undefined.
    void IsHandleEventSetPlayerParam(const char* text) override { parameters.push_back(text ? text : ""); }
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int readies = 0;
    int leaves = 0;
    std::vector<std::string> parameters;
};

// Match() fills the manager before a test builds the end screen or asks for the winner, so any
// change to a player's numbers must come between the two.
class EndMultiplayerTest : public MpScreensFixture
{
protected:
    // This player is 1 (team `team`), player 2 another assigned player, 3 one never assigned.
    void Match(bool teamGame, int team, int kills, int otherKills, int unassignedKills)
    {
        // The players must exist before their fields are written below. Player 3 has a slot too,
        // but never gets MP_AddPlayerDetails, which is what makes it unassigned.
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->m_teamGame = teamGame;
        mp->MP_AddPlayerDetails("me", 0, 1, team, 0, 255);
        // 3 - team gives the opposite side: 1 becomes 2 and 2 becomes 1.
        mp->MP_AddPlayerDetails("other", 1, 2, 3 - team, 0, 255);
        mp->GetPlayer(1)->m_team = team;
        mp->GetPlayer(1)->m_kills = kills;
        mp->GetPlayer(2)->m_kills = otherKills;
        mp->GetPlayer(3)->m_kills = unassignedKills;
    }
};

TEST_F(EndMultiplayerTest, WinnerAndWonFlag)
{
    struct SWonCase
    {
        const char* what;
        bool teamGame;
        int scores[2];
        int team;
        int kills, otherKills, unassignedKills;
        int winner;
        bool won;
    };
    // The winner is a team number, or 0 for a draw and for every free-for-all. Team rows ignore
    // kills: at 5 to 3 a blue player with 0 kills against 9 has won, and a red one with 9 against
    // 0 has lost. In a free-for-all only kills count: 5 against 5 wins, 5 against 6 does not, and
    // the 9 of the unassigned player changes nothing.
    static const SWonCase cases[] = {
        {"team draw: lost by everyone", true, {3, 3}, 1, 9, 0, 0, 0, false},
        {"blue ahead, blue player", true, {5, 3}, 1, 0, 9, 0, 1, true},
        {"blue ahead, red player", true, {5, 3}, 2, 9, 0, 0, 1, false},
        {"red ahead, red player", true, {2, 4}, 2, 0, 0, 0, 2, true},
        {"free-for-all tie in kills: won", false, {0, 0}, 1, 5, 5, 0, 0, true},
        {"free-for-all, one more kill elsewhere", false, {0, 0}, 1, 5, 6, 0, 0, false},
        {"a player never assigned does not count", false, {0, 0}, 1, 5, 0, 9, 0, true},
    };
    for (const SWonCase& c : cases) {
        SCOPED_TRACE(c.what);
        Match(c.teamGame, c.team, c.kills, c.otherKills, c.unassignedKills);
        // Both scores are written in every round, so no row depends on the one before it.
        mp->m_teamScores[0] = c.scores[0];
        mp->m_teamScores[1] = c.scores[1];
        const int winner = GS_EndMultiplayer::Winner(*mp);
        EXPECT_EQ(c.winner, winner);
        EXPECT_EQ(c.won, GS_EndMultiplayer::LocalPlayerWon(*mp, winner));
    }
}

TEST_F(EndMultiplayerTest, OnlineMatchUploadsAndCountsDown)
{
    struct SAchievementCase
    {
        int deaths;
        bool earned;
    };
    static const SAchievementCase cases[] = {{0, true}, {1, false}};
    for (const SAchievementCase& c : cases) {
        SCOPED_TRACE(c.deaths);
        CGameTrophy* trophies = CGameTrophy::Singleton;  // the application's
        ASSERT_NE(nullptr, trophies);
        // The first round earns this achievement, so it is reset here; otherwise the second round,
        // with one death, would find it already done.
        trophies->m_achievements[41] = CGameTrophy::Achievement();
        trophies->m_achievements[41].enabled = 1;
        MakeComms(Comms::CONNECTION_ONLINE);
        Match(false, 1, 4, 2, 0);
        MpPlayer* own = mp->GetPlayer(1);
        own->m_deaths = c.deaths;
        own->m_xp = 120;
        own->m_flagCaptures = 2;
        own->m_unfreezes = 3;
        // The total before this match. The upload must carry 1000 + 120 = 1120 as xp, but only the
        // 120 of this match as points.
        mp->m_totalXp = 1000;
        mp->m_gameDetails.gameMode = 3;
        ASSERT_NE(nullptr, CUpgradesManager::Singleton);
        // Read before the end screen exists, so that points given while it is built or pushed
        // would show in the comparison.
        const int pointsBefore = CUpgradesManager::Singleton->GetUpgradePoints();
        auto* end = new GS_EndMultiplayer();
        ASSERT_TRUE(app->PushState(end));
        EXPECT_TRUE(end->isKindOf(13));
        EXPECT_TRUE(end->m_online);
        // A reference into the end screen: don't read it after the frames below, which take that
        // screen off the stack.
        const GS_EndMultiplayer::SUpload& u = end->m_upload;
        EXPECT_EQ(4, u.kills);
        EXPECT_EQ(c.deaths, u.deaths);
        EXPECT_EQ(120, u.points) << "the XP of this match (no XP table: no award)";
        EXPECT_EQ(1120, u.xp) << "total plus this match";
        EXPECT_EQ(1, u.won);
        EXPECT_EQ(2, u.flags);
        EXPECT_EQ(3, u.unfreezes);
        EXPECT_EQ(3, u.gameMode);
        EXPECT_EQ(c.earned, trophies->m_achievements[41].done != 0);
        std::vector<unsigned char> saved;
        ASSERT_TRUE(ReadSaveFile(SavePathOf(CGameTrophy::FILE_NAME), saved)) << "the achievements are saved";
        ASSERT_EQ(std::size_t(CGameTrophy::FILE_SIZE), saved.size());
        // The rows start after 4 bytes and take 8 bytes each, with the done flag in a row's second
        // byte: 4 + 8 * 41 + 1 = 333. A change of the save layout must change this index too.
        EXPECT_EQ(c.earned, saved[4 + 8 * 41 + 1] != 0) << "row 41 done in the save";
        EXPECT_EQ(pointsBefore, CUpgradesManager::Singleton->GetUpgradePoints()) << "the achievement gives no points";
        EXPECT_EQ(nullptr, mp->GetComms()) << "a client ends the communication at once";
        EXPECT_FALSE(end->m_continueButton->IsEnabled()) << "online: only leave";
        EXPECT_TRUE(end->m_leaveButton->IsEnabled());
        EXPECT_EQ(15000, end->m_countdown);

        // Each frame now counts as one second. After 14 frames 15000 - 14000 = 1000 is left and
        // the screen stays; the 15th frame brings it to 0 and the screen leaves.
        app->m_targetFrameTime = 1000;
        for (int s = 0; s < 14; ++s)
            Frame();
        EXPECT_EQ(end, app->CurrentState());
        Frame();
        EXPECT_TRUE(TopIs(GSK_LOAD_MENU)) << "leaves by itself after 15 s";
        EXPECT_EQ(1, app->GetStateCount());
        EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]) << "the room never confirmed";
        app->ClearStateStack();
    }
}

TEST_F(EndMultiplayerTest, LocalMatchOffersOnlyContinue)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    Match(false, 1, 1, 0, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    EXPECT_FALSE(end->m_online);
    EXPECT_TRUE(end->m_continueButton->IsEnabled());
    EXPECT_FALSE(end->m_leaveButton->IsEnabled());
    // Here 0 means that there is no countdown, not one that has run out: the frames below must
    // leave the screen in place.
    EXPECT_EQ(0, end->m_countdown);
    // Compared with a freshly built upload, because the match gave this player one kill that an
    // upload would have carried.
    EXPECT_EQ(GS_EndMultiplayer::SUpload().kills, end->m_upload.kills) << "nothing uploaded";
    for (int s = 0; s < 20; ++s)
        Frame();
    EXPECT_EQ(end, app->CurrentState()) << "no countdown";
}

// Drives AdvanceRoom by hand, one call for each step, with the test playing the room's part by
// setting the sub-state to done. Neither the screen nor the lobby is handed to the application, so
// nothing moves between the calls.
TEST_F(EndMultiplayerTest, RoomHandshakeStepByStep)
{
    struct SRoleCase
    {
        const char* what;
        bool creator;
        int readies;
    };
    static const SRoleCase cases[] = {{"creator", true, 0}, {"joined", false, 1}};
    for (const SRoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CEndRecordingLobby lobby;
        // The lobby has to be in the matching request before the success callback arrives.
        // Together they settle the room kind: 1 for the creator, 2 for a player who joined.
        lobby.SetOnlineState(c.creator ? LOBBY_CREATE_ROOM : LOBBY_JOIN_ROOM, LOBBY_MAIN);
        if (c.creator)
            lobby.OnMPCreateSessionSuccess(nullptr);
        else
            lobby.OnMPJoinSessionSuccess(nullptr);
        ASSERT_EQ(c.creator ? 1 : 2, lobby.GetRoomKind());
        GS_EndMultiplayer end;
        // A null leaderboard must be accepted and do nothing.
        end.AdvanceRanking(nullptr);
        QorvexLeaderBoard board;  // the top ranking is asked only once the upload is done
        end.AdvanceRanking(&board);
        EXPECT_FALSE(end.m_rankingRequested);

        // The first step marks ready as sent in both roles, but only the player who joined really
        // calls the lobby; the creator's count stays 0.
        end.AdvanceRoom(lobby);
        EXPECT_TRUE(end.m_readySent);
        EXPECT_EQ(c.readies, lobby.readies);
        EXPECT_TRUE(lobby.parameters.empty()) << "no parameters before the ranking";
        // Stands in for the ranking's answer. The reset value 2 and the XP 4500 return as the last
        // two fields of the message, "1|2|4500".
        end.m_rankingRequested = end.m_rankingReceived = true;
        end.m_leaderboardReset = 2;
        end.m_leaderboardXp = 4500;
        lobby.SetOnlineSubState(ONLINE_SUB_DONE);  // the room answered
        end.AdvanceRoom(lobby);
        ASSERT_EQ(1u, lobby.parameters.size());
        EXPECT_EQ("1|2|4500", lobby.parameters[0]);
        EXPECT_EQ(LOBBY_SET_PLAYER_PARAM, lobby.GetLobbyState());
        // The sub-state has not been set to done since the parameters went out, so this call must
        // change nothing.
        end.AdvanceRoom(lobby);
        EXPECT_FALSE(end.m_backInRoom) << "until the room answers";
        lobby.SetOnlineSubState(ONLINE_SUB_DONE);
        end.AdvanceRoom(lobby);
        EXPECT_TRUE(end.m_backInRoom);
        // The lobby is in the room again for the room's screen the player returns to.
        EXPECT_EQ(LOBBY_IN_ROOM, lobby.GetLobbyState());
        EXPECT_EQ(1u, lobby.parameters.size()) << "sent once";
    }
}

TEST_F(EndMultiplayerTest, BackInRoomLeavesWithTheRoomFlag)
{
    MakeComms(Comms::CONNECTION_ONLINE);
    Match(false, 1, 0, 0, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    // Set directly in place of the whole handshake. It decides the return mark: the same exit
    // without it, in the countdown test above, leaves RETURN_ONLINE_ROOM false.
    end->m_backInRoom = true;
    // One millisecond is left, so the next frame ends the countdown.
    end->m_countdown = 1;
    Frame();
    EXPECT_TRUE(TopIs(GSK_LOAD_MENU));
    EXPECT_TRUE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]) << "the application reopens the room";
}

} // namespace

namespace {

// A friend button of the online scoreboard asks the friend service for that player and shows
// the confirmation; the player's own row has nothing to ask.
TEST_F(EndMultiplayerTest, AFriendButtonSendsTheRequestAndShowsTheConfirmation)
{
    onlinetestsupport::ConfiguredService service;
    // Any manager made earlier is replaced, so that the new one starts with the service configured
    // above. The constructor sets the Singleton that the following lines use.
    delete QorvexManager::Singleton;
    new QorvexManager();  // the application's quit deletes it
    ASSERT_TRUE(onlinetestsupport::Pump([] { QorvexManager::Singleton->Update(); },
                                        [] { return QorvexManager::Singleton->GetLive() != nullptr; }));
    MakeComms(Comms::CONNECTION_ONLINE);
    Match(false, 1, 4, 2, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    ASSERT_NE(nullptr, end->GetScoreboard());
    const auto& buttons = end->GetScoreboard()->GetFriendButtons();
    ASSERT_GE(buttons.size(), 2u);
    // Going online may already have sent requests, so only the growth from here on counts.
    const size_t before = service.server.Requests().size();
    // Tries both rows without assuming which one is the player's own, and stops as soon as the
    // confirmation covers the end screen.
    for (int row = 0; row < 2 && app->CurrentState() == end; ++row) {
        end->Update();
        CButtonSpr* b = buttons[std::size_t(row)].get();
        // Gives the button a known place: row 0 spans y 200 to 240 and row 1 spans 250 to 290, so
        // the touches at y 220 and 270 land in the middle.
        b->setRect(vantry::core::rect<short>(0, short(200 + row * 50), 40, short(240 + row * 50)));
        b->touchBegan({20, short(220 + row * 50)}, 1);
        b->touchEnded({20, short(220 + row * 50)}, 1);
        end->Update();
    }
    EXPECT_NE(nullptr, dynamic_cast<GS_InviteConfirm*>(app->CurrentState()));
    // The request reaches the server only while the manager is updated, so the test pumps until
    // the count has grown.
    ASSERT_TRUE(onlinetestsupport::Pump([] { QorvexManager::Singleton->Update(); },
                                        [&] { return service.server.Requests().size() > before; }));
    const std::vector<onlinetest::SWebRequest> requests = service.server.Requests();
    ASSERT_EQ(before + 1, requests.size()) << "one request, for the other player only";
    // A find result of 0 means that the text begins with this prefix, not just that it contains
    // it.
    EXPECT_EQ(0u, requests.back().text.find("f|59|")) << requests.back().text;
    EXPECT_NE(std::string::npos, requests.back().text.find("|n|other|")) << requests.back().text;
    // The screens go first, while the manager still exists; the manager then goes before the local
    // service is destroyed at the end of the test.
    app->ClearStateStack();
    delete QorvexManager::Singleton;
}

} // namespace
