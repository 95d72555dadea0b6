// The match steps the states run through the default level hooks, on the real multiplayer
// manager over captured transports: a client's team-change request and what the host does with
// its bytes, the host's freeze announcements, the multi-kill XP of one frame, and the in-game
// frame bringing up the results screen at the end of a match and the lost-connection screen
// over the match once, the confirm box's quit of an online match, and the frame's switches of
// the local player's controls and of the remote players' objects.
#include "tests/game/states/MpScreensFixture.h"

#include "game/controls/CBaseControlScheme.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpMessages.h"
#include "game/objects/CGameObject.h"
#include "game/app/EvGamePad.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InGame.h"
#include "game/states/LevelHooks.h"
#include "game/states/MpMenuScreens.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <memory>

using namespace mpscreens;

namespace {

// The messages of a packet, each as its bytes (type first).
std::vector<std::vector<std::uint8_t>> MatchStepsMessages(const GenericDataPacket& p)
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::uint8_t* body = p.getMessageBody();
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int length = int(MP_MESSAGES_LENGTHS[body[at]]);
        out.emplace_back(body + at, body + at + length);
        at += length;
    }
    return out;
}

int MatchStepsCount(const GenericDataPacket& p, int type)
{
    int n = 0;
    for (const auto& m : MatchStepsMessages(p))
        n += m[0] == type ? 1 : 0;
    return n;
}

bool Step(const char* name)
{
    return LevelHooks::Get().MatchStep(name);
}

class MatchFrameStepsTest : public MpScreensFixture
{
protected:
    void TearDown() override
    {
        host.reset();
        MpManager::Singleton = mp;  // the application's quit deletes the fixture's manager
        MpScreensFixture::TearDown();
    }
    // A host of its own (it becomes the manager the steps use) in a game of that type: player
    // 0 is its own, players 1 to n-1 are devices 1 to n-1, on teams 1, 1, 2, 2, ...
    MpManager& MakeHost(int players, int gameType)
    {
        host.reset(new MpManager());
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(host.get()));
        c->StartServer_BT();
        for (int device = 1; device < players; ++device)
            c->AddConnected("peer", std::uint16_t(40000 + device));
        hostComms = c.get();
        host->AdoptComms(std::move(c));
        host->MP_CreatePlayers();
        host->m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            host->MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < players; ++id) {
            host->MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            host->GetPlayer(id)->m_team = 1 + (id / 2) % 2;
        }
        host->m_gameDetails.gameMode = gameType;
        host->MP_UpdateGameDetails();
        return *host;
    }
    lantest::SFakeClock clock;
    std::unique_ptr<MpManager> host;
    lantest::CCapturingComms* hostComms = nullptr;
};

TEST_F(MatchFrameStepsTest, AClientsTeamChangeRequestMovesItOnTheHost)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    struct SRefusal
    {
        int gameType;
        int ownId;
        const char* why;
    };
    static const SRefusal Refusals[] = {
        {0, 1, "a free-for-all has no teams"},
        {1, -1, "no player assigned yet"},
    };
    for (const SRefusal& r : Refusals) {
        mp->m_gameDetails.gameMode = r.gameType;
        mp->MP_UpdateGameDetails();
        mp->m_nPlayerIdx = r.ownId;
        EXPECT_FALSE(Step("MP_ClientAddRequestChangeTeam")) << r.why;
        EXPECT_TRUE(MatchStepsMessages(mp->GetCommandsPacket()).empty()) << r.why;
    }
    mp->m_gameDetails.gameMode = 1;
    mp->MP_UpdateGameDetails();
    mp->m_nPlayerIdx = 1;
    ASSERT_TRUE(Step("MP_ClientAddRequestChangeTeam"));
    const auto sent = MatchStepsMessages(mp->GetCommandsPacket());
    ASSERT_EQ(1u, sent.size());
    const std::vector<std::uint8_t> request = sent[0];
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_REQUEST_CHANGE_TEAM, 1}), request);

    // The same bytes reach a host from the client's device: player 1 leaves team 1 (which keeps
    // player 0), dying by its own hand, and takes team 2's skin.
    MpManager& h = MakeHost(3, 1);
    ASSERT_EQ(1, h.GetPlayer(1)->m_team);
    EXPECT_FALSE(Step("MP_ClientAddRequestChangeTeam")) << "the host moves players itself";
    ASSERT_TRUE(hostComms->QueuePut(request.data(), std::uint32_t(request.size()), 1));
    Step("MP_HandleIncomingMessages");
    EXPECT_EQ(2, h.GetPlayer(1)->m_team);
    EXPECT_EQ(10, h.GetSlot(1).skin);
    EXPECT_TRUE(h.GetPlayer(1)->m_dead);
    EXPECT_EQ(1, MatchStepsCount(h.GetCommandsPacket(), MP_MESSAGE_CHANGE_TEAM));
    EXPECT_EQ(1, MatchStepsCount(h.GetCommandsPacket(), MP_MESSAGE_DEAD));

    // A request naming another player than the sender's is not the sender's to make.
    const std::vector<std::uint8_t> forged = {MP_MESSAGE_REQUEST_CHANGE_TEAM, 2};
    ASSERT_TRUE(hostComms->QueuePut(forged.data(), std::uint32_t(forged.size()), 1));
    Step("MP_HandleIncomingMessages");
    EXPECT_EQ(2, h.GetPlayer(2)->m_team);
    EXPECT_EQ(1, MatchStepsCount(h.GetCommandsPacket(), MP_MESSAGE_CHANGE_TEAM));
}

TEST_F(MatchFrameStepsTest, FreezesAreTheHostsAndAFreedOwnPlayerRespawns)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    EXPECT_FALSE(mp->MP_ServerAddFreezeMessage(1, 2, true)) << "a client never announces a freeze";
    EXPECT_TRUE(MatchStepsMessages(mp->GetCommandsPacket()).empty());

    MpManager& h = MakeHost(4, 3);
    ASSERT_TRUE(h.m_freezeGame);
    EXPECT_FALSE(h.MP_ServerAddFreezeMessage(12, 1, true)) << "no such player";
    EXPECT_FALSE(h.MP_ServerAddFreezeMessage(1, -1, true)) << "no such freezer";
    EXPECT_TRUE(MatchStepsMessages(h.GetCommandsPacket()).empty());

    // Another player frozen by an opponent: announced, frozen, the freezer's count grows.
    ASSERT_TRUE(h.MP_ServerAddFreezeMessage(1, 2, true));
    auto sent = MatchStepsMessages(h.GetCommandsPacket());
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_FREEZE, 1, 2, 1}), sent[0]);
    EXPECT_TRUE(h.GetPlayer(1)->m_frozen);
    EXPECT_EQ(1, h.GetPlayer(2)->m_freezes);

    // The host's own player, frozen then freed by a teammate: freed, it comes back at its spawn
    // point and every device hears the respawn.
    h.GetPlayer(0)->m_spawnPoint = 3;
    ASSERT_TRUE(h.MP_ServerAddFreezeMessage(0, 2, true));
    h.GetPlayer(0)->m_dead = true;
    EXPECT_EQ(0, MatchStepsCount(h.GetCommandsPacket(), MP_MESSAGE_RESPAWN));
    ASSERT_TRUE(h.MP_ServerAddFreezeMessage(0, 1, false));
    EXPECT_FALSE(h.GetPlayer(0)->m_frozen);
    EXPECT_FALSE(h.GetPlayer(0)->m_dead);
    EXPECT_EQ(1, h.GetPlayer(1)->m_unfreezes);
    sent = MatchStepsMessages(h.GetCommandsPacket());
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_FREEZE, 0, 1, 0}), sent[2]);
    MpRespawn respawn;
    ASSERT_TRUE(MpDecode(sent[3].data(), std::uint32_t(sent[3].size()), respawn));
    EXPECT_EQ(0, respawn.player);
    EXPECT_EQ(3, respawn.spawnPoint);
}

TEST_F(MatchFrameStepsTest, MultiKillXpCountsTheFramesGainOnce)
{
    MpManager& h = MakeHost(3, 0);
    struct SFrame
    {
        int kills1, freezes2;
        int xpMessages;  // in the commands packet after the frame
    };
    static const SFrame Frames[] = {
        {1, 0, 0},  // one kill is no series
        {3, 0, 1},  // two more in one frame
        {3, 2, 2},  // nothing new of player 1; two freezes of player 2
        {3, 2, 2},  // nothing new at all
        {7, 2, 3},  // four at once
    };
    for (const SFrame& f : Frames) {
        h.GetPlayer(1)->m_kills = f.kills1;
        h.GetPlayer(2)->m_freezes = f.freezes2;
        Step("UpdatePlayerXpMultiKill");
        Step("UpdatePlayerXpMultiFreeze");
        Step("MP_InitForwardedMessages");  // the frame's end remembers the counts
        EXPECT_EQ(f.xpMessages, MatchStepsCount(h.GetCommandsPacket(), MP_MESSAGE_PLAYER_XP))
            << f.kills1 << " kills, " << f.freezes2 << " freezes";
    }
}

TEST_F(MatchFrameStepsTest, TheHostsEndMessageBringsUpTheResultsOverTheMatch)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    auto* inGame = new GS_InGame();  // no level: the frame is the match exchange alone
    ASSERT_TRUE(app->PushState(inGame));
    Frame();
    EXPECT_EQ(inGame, app->CurrentState()) << "nothing ends without the host";

    // From another device than the host the end is not taken.
    Queue(Bytes(MpEndGame()), 1);
    Frame();
    EXPECT_EQ(inGame, app->CurrentState());
    Queue(Bytes(MpEndGame()), 0);
    Frame();
    ASSERT_TRUE(TopIs(GS_EndMultiplayer::KIND));
    EXPECT_FALSE(mp->m_endGameReceived) << "the flag is spent";
    EXPECT_EQ(2, app->GetStateCount());
    EXPECT_FALSE(Step("ShowMatchResults")) << "once";
    EXPECT_EQ(2, app->GetStateCount());
}

TEST_F(MatchFrameStepsTest, ALostHostRaisesTheScreenOverTheMatchOnce)
{
    MpMenuScreens::RegisterWithMenus();
    lantest::CCapturingComms* comms = MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    ASSERT_TRUE(app->PushState(new GS_InGame()));
    EXPECT_FALSE(Step("UpdateConnectivity")) << "connected";
    comms->RemoveDevice(0);
    comms->RemoveDevice(1);
    EXPECT_TRUE(Step("UpdateConnectivity"));
    auto* lost = dynamic_cast<GS_ConnectionLost*>(app->CurrentState());
    ASSERT_NE(nullptr, lost) << "the screen over the match, not the menus' one";
    EXPECT_EQ(6, lost->m_reason);
    EXPECT_EQ(0, mp->m_connectionLostReason) << "told";
    EXPECT_FALSE(Step("UpdateConnectivity"));
    EXPECT_FALSE(Step("UpdateLobbyConnectionStatus"));
    EXPECT_EQ(2, app->GetStateCount()) << "once";
}

TEST_F(MatchFrameStepsTest, QuittingAnOnlineMatchLeavesTheRoomAndEndsTheTransport)
{
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* online = new QorvexManager();  // the application's quit deletes it
    CLobbySkin* lobby = new CLobbySkin();
    online->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    struct SQuit
    {
        int connection;
        bool online;
    };
    static const SQuit Quits[] = {{Comms::CONNECTION_LOCAL, false}, {Comms::CONNECTION_ONLINE, true}};
    for (const SQuit& q : Quits) {
        SCOPED_TRACE(q.connection);
        lobby->SetOnlineState(LOBBY_IN_GAME, LOBBY_MAIN);
        MakeComms(q.connection);
        ASSERT_EQ(q.online, Step("IsOnlineMatch"));
        if (q.online)
            Step("SetOnlineState18");
        Step("MP_EndCommunication");
        EXPECT_EQ(q.online ? LOBBY_LEAVE_ROOM : LOBBY_IN_GAME, lobby->GetLobbyState());
        EXPECT_EQ(nullptr, mp->GetComms());
        EXPECT_FALSE(LevelHooks::Get().InMatch());
    }
}

// The in-game menu's MAIN MENU, confirmed, in a local or Bluetooth match: the menus load on the
// main menu (the rebuilt menus push no host list), the transport ended; the online marks stay.
TEST_F(MatchFrameStepsTest, QuittingALocalMatchByItsMenuLeavesForTheMainMenu)
{
    LevelHooks::Install(nullptr);  // the game's own steps
    MpManager::Singleton = mp;
    for (const int mark : {int(MpManager::RETURN_LOCAL_GAME), int(MpManager::RETURN_BT_GAME)}) {
        SCOPED_TRACE(mark);
        MakeComms(mark == MpManager::RETURN_LOCAL_GAME ? Comms::CONNECTION_LOCAL : Comms::CONNECTION_BT);
        mp->m_returnMarks[mark] = true;
        mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = true;
        app->PushState(new CKindState(GSK_INGAME));
        auto* box = new GS_Confirm(105, GS_Confirm::ACTION_QUIT, true);
        app->PushState(box);
        const EvGamePad back(12, false, false);
        box->onEvent(&back, nullptr);  // the back key: yes
        Frame();                        // carried out (the box goes)
        EXPECT_TRUE(TopIs(GSK_LOAD_MENU));
        EXPECT_EQ(nullptr, mp->GetComms());
        EXPECT_FALSE(mp->m_returnMarks[mark]) << "the menus would open on the host list";
        EXPECT_TRUE(mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME]);
        mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = false;
        app->ClearStateStack();
    }
}

TEST_F(MatchFrameStepsTest, RemotePlayersAreShownOnceTheirSamplesReachPastTheirDrawnTime)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp->MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp->MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    mp->MP_ModifyPlayerDetailsWithDevice("me", 255, 1, 0, 0, 0);
    mp->m_matchStartTime = clock.Ms() - 10000;
    CGameObject remote(7);
    remote.Enable(false);
    mp->SetPlayerObject(0, &remote);
    MpPlayer& host = *mp->GetPlayer(0);
    host.m_renderDelay = 100;
    const std::int32_t drawnAt = mp->GetMatchTime() - host.m_renderDelay;
    struct SSamples
    {
        int count;
        std::int32_t newest;  // relative to the drawn time
        bool shown;
    };
    static const SSamples Cases[] = {
        {5, 500, false},  // too few
        {6, 0, false},    // the newest is not past the drawn time
        {6, 1, true},
    };
    for (const SSamples& c : Cases) {
        host.m_received.clear();
        for (int i = 0; i < c.count; ++i) {
            PlayerPosition sample;
            sample.time = drawnAt + c.newest - 50 * (c.count - 1 - i);
            host.m_received.push_back(sample);
        }
        EXPECT_EQ(c.shown, Step("UpdateClientEnablePlayers")) << c.count << " samples, " << c.newest;
        EXPECT_EQ(c.shown, remote.IsEnabled()) << c.count << " samples, " << c.newest;
    }
    EXPECT_FALSE(Step("UpdateClientEnablePlayers")) << "shown once";
    mp->SetPlayerObject(0, nullptr);
}

// The level's HUD follows: alone, its weapon carousel, power button and sticks are closed and
// only the look control stays; with two players all are open.
TEST_F(MatchFrameStepsTest, ALoneOnlinePlayerOnlyLooksRoundUntilASecondComes)
{
    CBaseControlScheme::ResetSwitches();
    CLevel level;
    level.Init();
    const auto hudOpen = [&level](bool open) {
        EXPECT_EQ(open, level.m_weaponSelectorEnabled);
        EXPECT_EQ(open, level.m_normalPowerEnabled);
        EXPECT_EQ(open, CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_EQ(open, CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_EQ(open, CBaseControlScheme::m_bJumpControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
    };
    MakeComms(Comms::CONNECTION_ONLINE);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp->MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp->MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);  // the host's device for this player
    Step("UpdateEnablePlayerControl");
    EXPECT_EQ(2, mp->m_controlState) << "alone";
    hudOpen(false);
    mp->MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    Step("UpdateEnablePlayerControl");
    EXPECT_EQ(2, mp->m_controlState) << "the level is not on top";
    ASSERT_TRUE(app->PushState(new GS_InGame()));
    Step("UpdateEnablePlayerControl");
    EXPECT_EQ(1, mp->m_controlState) << "two players, the level on top";
    hudOpen(true);
    mp->MP_RemovePlayerDetails(0);
    Step("UpdateEnablePlayerControl");
    EXPECT_EQ(2, mp->m_controlState) << "alone again";
    hudOpen(false);

    mp->m_controlState = 0;
    mp->GetComms()->SetConnectionType(Comms::CONNECTION_LOCAL);
    Step("UpdateEnablePlayerControl");
    EXPECT_EQ(0, mp->m_controlState) << "a local match leaves the controls as they are";
    hudOpen(false);
    CBaseControlScheme::ResetSwitches();
}

} // namespace
