// The match steps the states run through the default level hooks, on the real multiplayer
// manager over captured transports: a client's team-change request and what the host does with
// its bytes, the host's freeze announcements, the multi-kill XP of one frame, and the in-game
// frame bringing up the results screen at the end of a match and the lost-connection screen
// over the match once, the confirm box's quit of an online match, and the frame's switches of
// the local player's controls and of the remote players' objects.
#include "game/app/EvGamePad.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InGame.h"
#include "game/states/LevelHooks.h"
#include "game/states/MpMenuScreens.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The lobby ends the session of an online match's player (its account logged in elsewhere):
// the match's frame raises the lost-connection screen over the match with the lobby's reason,
// once for the lobby session the login connected, which no longer counts as connected. A lobby
// session never connected, or a local match, raises nothing.
TEST_F(MatchFrameStepsTest, TheLobbyEndingTheSessionRaisesTheScreenOverTheMatchOnce)
{
    MpMenuScreens::RegisterWithMenus();
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* online = new QorvexManager();  // the application's quit deletes it
    CLobbySkin* lobby = new CLobbySkin();
    online->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    struct SCase
    {
        const char* what;
        int connection;
        bool connected;
        bool told;
    };
    const SCase cases[] = {
        {"online, the login's lobby session", Comms::CONNECTION_ONLINE, true, true},
        {"online, no lobby session connected", Comms::CONNECTION_ONLINE, false, false},
        {"local match", Comms::CONNECTION_LOCAL, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeComms(c.connection);
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->SetLobbyConnected(c.connected);
        lobby->m_errorCode = CLobbySkin::ERROR_SAME_ACCOUNT;
        ASSERT_TRUE(app->PushState(new GS_InGame()));
        EXPECT_EQ(c.told, Step("UpdateLobbyConnectionStatus"));
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_FALSE(Step("UpdateLobbyConnectionStatus")) << "told once";
            EXPECT_FALSE(mp->UpdateLobbyConnectionStatus()) << "told once";
        }
        ASSERT_EQ(c.told ? 2 : 1, app->GetStateCount());
        if (c.told) {
            auto* lost = dynamic_cast<GS_ConnectionLost*>(app->CurrentState());
            ASSERT_NE(nullptr, lost) << "the screen over the match";
            EXPECT_EQ(5, lost->m_reason);
        }
        EXPECT_EQ(c.connected && !c.told, mp->IsLobbyConnected());
        app->ClearStateStack();
    }
    lobby->m_errorCode = CLobbySkin::ERROR_NONE;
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

    // Every assigned player is judged by the same rule, the device's own one included.
    mp->MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);
    CGameObject own(8);
    own.Enable(false);
    mp->SetPlayerObject(1, &own);
    MpPlayer& me = *mp->GetPlayer(1);
    me.m_renderDelay = 100;
    for (int i = 0; i < 6; ++i) {
        PlayerPosition sample;
        sample.time = drawnAt + 1 - 50 * (5 - i);
        me.m_received.push_back(sample);
    }
    EXPECT_TRUE(Step("UpdateClientEnablePlayers"));
    EXPECT_TRUE(own.IsEnabled());
    mp->SetPlayerObject(1, nullptr);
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
    // The switch is made once: while the player stays alone a later frame closes nothing
    // again (here a move stick opened since stays open).
    CBaseControlScheme::m_bMoveControlEnabled = true;
    Step("UpdateEnablePlayerControl");
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled) << "alone, a later frame";
    CBaseControlScheme::m_bMoveControlEnabled = false;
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

// The match achievements in play: during an online match each level frame reads the local
// player's figures from the multiplayer manager (added to the leaderboard's totals), earns the
// rows they reach without upgrade points and opens the first one's pop-up; a match over the
// local network earns none; and a hurt or death in any match feeds no single-player count.
// The totals come from our web test server, which adds up the matches uploaded to it: the
// ranking the login asks for brings them, and the end of a match uploads it and asks again.
namespace {

constexpr int MatchKillsRow = 23;         // 20 kills
constexpr int MatchThousandKillsRow = 24; // 1000 kills
constexpr int MatchYoungGunRow = 31;      // level 15
constexpr int MatchFlagsRow = 42;         // 10 flags
constexpr int MatchUnfreezesRow = 44;     // 10 unfreezes
constexpr int MatchNoHurtRow = 18;        // single player: never hurt

class MatchAchievements : public MpScreensFixture
{
protected:
    // This player is 1, in a match of the connection type, with its figures so far.
    void Match(int connectionType, int kills, int flags, int unfreezes, int xp)
    {
        MakeComms(connectionType);
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->MP_AddPlayerDetails("me", 0, 1, 1, 0, 255);
        MpPlayer* own = mp->GetPlayer(1);
        own->m_kills = kills;
        own->m_flagCaptures = flags;
        own->m_unfreezes = unfreezes;
        own->m_xp = xp;
    }
};

} // namespace

TEST_F(MatchAchievements, AnOnlineMatchsFiguresEarnTheirRowsAtTheNextLevelFrame)
{
    // Fifteen levels of 100 XP each: 1500 XP is level 15.
    CComponentMPLevelXPTable levels;
    for (int i = 1; i <= 20; ++i)
        levels.m_levelXp.push_back(100 * i);
    struct SCase { const char* what; int connection; bool earns; };
    const SCase Cases[] = {{"online", Comms::CONNECTION_ONLINE, true}, {"local network", Comms::CONNECTION_LOCAL, false}};
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        CGameTrophy* trophy = CGameTrophy::Singleton;  // the application's
        ASSERT_NE(nullptr, trophy);
        for (CGameTrophy::Achievement& a : trophy->m_achievements)
            a.done = a.shown = 0;
        trophy->m_popupShowing = false;
        mp->LoadLevelXPData(&levels);
        Match(c.connection, 20, 10, 10, 1500);
        const int points = CUpgradesManager::Singleton ? CUpgradesManager::Singleton->GetUpgradePoints() : 0;
        {
            CLevel level;
            level.Update(33);
        }
        for (int row : {MatchKillsRow, MatchYoungGunRow, MatchFlagsRow, MatchUnfreezesRow})
            EXPECT_EQ(c.earns, trophy->m_achievements[row].done != 0) << "row " << row;
        EXPECT_FALSE(trophy->m_achievements[MatchThousandKillsRow].done);
        EXPECT_EQ(c.earns, trophy->m_popupShowing);
        if (c.earns) {
            EXPECT_EQ(MatchKillsRow, trophy->m_popupIndex);
        }
        if (CUpgradesManager::Singleton) {
            EXPECT_EQ(points, CUpgradesManager::Singleton->GetUpgradePoints()) << "match rows pay no points";
        }
        EXPECT_TRUE(trophy->m_earnedThisLevel.empty());
        mp->MP_EndCommunication();
    }
}

TEST_F(MatchAchievements, HurtsInAMatchCountForNoSinglePlayerAchievement)
{
    CGameTrophy* trophy = CGameTrophy::Singleton;
    ASSERT_NE(nullptr, trophy);
    trophy->m_achievements[MatchNoHurtRow].enabled = 1;
    trophy->m_counters[CGameTrophy::PLAYER_HURTS] = 0;
    Match(Comms::CONNECTION_ONLINE, 0, 0, 0, 0);
    CGameObject player(1, 15);  // the player's library object
    trophy->UpdateOnHurt(&player, 0, 0);
    trophy->UpdateOnDeath(&player, 0, 0);
    EXPECT_EQ(0, trophy->m_counters[CGameTrophy::PLAYER_HURTS]);
    EXPECT_EQ(0, trophy->m_nPlayerDeaths);
    mp->MP_EndCommunication();
    trophy->UpdateOnHurt(&player, 0, 0);
    EXPECT_EQ(1, trophy->m_counters[CGameTrophy::PLAYER_HURTS]) << "no match: counted";
}

namespace {

// When a row's total is reached: the ranking the login asks for brings totals that reach it
// alone; the local player's figures of the running match add to them up to it; or the match
// ends, its upload raises the service's totals and the ranking asked after it brings them, and
// the next match earns it.
enum EWhen { AT_LOGIN, IN_MATCH, NEXT_MATCH };

struct STotalsCase
{
    int row;
    const char* key;  // the service's total
    int total;        // what it holds before
    EWhen when;
    int matchKills, matchFlags, matchUnfreezes, matchXp;  // the running match's figures
    int mode;         // the match's game mode
    std::vector<int> earnedBefore;  // rows of smaller thresholds of the same total, earned long ago
};

// The played matches of modes 0 to 4 as the leaderboard packs them into "extra" (4 bits each,
// mode 0 the highest), above its three flags.
constexpr int PackedModes(int m0, int m1, int m2, int m3, int m4)
{
    return ((((m0 * 16 + m1) * 16 + m2) * 16 + m3) * 16 + m4) * 8;
}

const STotalsCase TotalsCases[] = {
    {24, "kill", 999, IN_MATCH, 1, 0, 0, 0, 0, {23}},
    {25, "mp", 19, NEXT_MATCH, 0, 0, 0, 0, 0, {}},
    {26, "mp", 999, NEXT_MATCH, 0, 0, 0, 0, 0, {25}},
    {27, "extra", PackedModes(10, 10, 10, 10, 9), NEXT_MATCH, 0, 0, 0, 0, 4, {}},  // a won match of mode 4
    {28, "hs", 100, AT_LOGIN, 0, 0, 0, 0, 0, {}},
    {29, "wins", 9, NEXT_MATCH, 0, 0, 0, 0, 0, {}},
    {30, "wins", 999, NEXT_MATCH, 0, 0, 0, 0, 0, {29}},
    {32, "xp", 7150, IN_MATCH, 0, 0, 0, 50, 0, {31}},  // 7200 XP: level 72
    {33, "kill", 1999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24}},
    {34, "kill", 4999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24, 33}},
    {35, "kill", 9999, IN_MATCH, 1, 0, 0, 0, 0, {23, 24, 33, 34}},
    {36, "hs", 200, AT_LOGIN, 0, 0, 0, 0, 0, {28}},
    {37, "hs", 500, AT_LOGIN, 0, 0, 0, 0, 0, {28, 36}},
    {43, "flag", 49, IN_MATCH, 0, 1, 0, 0, 0, {42}},
    {45, "tu", 49, IN_MATCH, 0, 0, 1, 0, 0, {44}},
};

class MatchTotals : public MatchAchievements
{
protected:
    // An online match of this player, with the case's figures or none (and one death, which
    // keeps the match's zero-deaths row out of it).
    void StartMatch(const STotalsCase& c, bool withFigures)
    {
        mp->MP_ResetPlayersDetails();
        Match(Comms::CONNECTION_ONLINE, withFigures ? c.matchKills : 0, withFigures ? c.matchFlags : 0,
              withFigures ? c.matchUnfreezes : 0, withFigures ? c.matchXp : 0);
        mp->GetPlayer(1)->m_deaths = 1;
        mp->m_gameDetails.gameMode = c.mode;
    }
    static void LevelFrame()
    {
        CLevel level;
        level.Update(33);
    }
    // Frames of the application's online services (and of the state on top) until done holds.
    bool Pump(const std::function<bool()>& done)
    {
        return onlinetestsupport::Pump(
            [this] {
                QorvexManager::Singleton->Update();
                Frame();
            },
            done);
    }
    // The match rows 23 to 47 that are done.
    static std::vector<int> DoneMatchRows()
    {
        std::vector<int> done;
        for (int row = 23; row < CGameTrophy::ACHIEVEMENT_COUNT; ++row)
            if (CGameTrophy::Singleton->m_achievements[row].done)
                done.push_back(row);
        return done;
    }
};

} // namespace

TEST_F(MatchTotals, TheLeaderboardsTotalsOfUploadedMatchesEarnTheirRows)
{
    onlinetestsupport::ConfiguredService service;
    ASSERT_TRUE(service.configured);
    delete QorvexManager::Singleton;
    new QorvexManager();  // the application's quit deletes it
    ASSERT_TRUE(Pump([] { return QorvexManager::Singleton->GetLive() != nullptr; }));
    CComponentMPLevelXPTable levels;  // level n at 100 n XP, up to 80
    for (int i = 1; i <= 80; ++i)
        levels.m_levelXp.push_back(100 * i);
    mp->LoadLevelXPData(&levels);
    app->m_frameStep = 1;  // the end-of-match countdown outlasts the exchanges
    CGameTrophy* trophy = CGameTrophy::Singleton;
    ASSERT_NE(nullptr, trophy);
    ASSERT_NE(nullptr, CUpgradesManager::Singleton);

    int uid = 100;
    for (const STotalsCase& c : TotalsCases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        ++uid;
        service.server.AddUser("player" + std::to_string(uid), "pw", uid);
        service.server.SetScore(uid, c.key, c.total);
        QorvexManager::Singleton->SetOnline(std::unique_ptr<COnline>(new COnline(std::to_string(uid).c_str(), 4711)));
        QorvexLeaderBoard* board = QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
        for (int row = 23; row < CGameTrophy::ACHIEVEMENT_COUNT; ++row) {
            const bool before = std::count(c.earnedBefore.begin(), c.earnedBefore.end(), row) != 0;
            trophy->m_achievements[row].done = trophy->m_achievements[row].shown = before ? 1 : 0;
        }
        trophy->m_popupShowing = false;
        const int points = CUpgradesManager::Singleton->GetUpgradePoints();
        std::vector<int> earned = c.earnedBefore;
        earned.push_back(c.row);

        // Before the service's totals arrive, the match's figures alone earn nothing.
        StartMatch(c, true);
        LevelFrame();
        EXPECT_EQ(c.earnedBefore, DoneMatchRows()) << "no totals yet";

        // The login's ranking request and its reply.
        board->SendGetRankingTop(1, 0);
        ASSERT_TRUE(Pump([&] { return board->getLeaderboardState() == QorvexLeaderBoard::STATE_TOP; }));
        LevelFrame();
        EXPECT_EQ(c.when != NEXT_MATCH ? earned : c.earnedBefore, DoneMatchRows()) << "the first match";

        if (c.when == NEXT_MATCH) {
            // The match ends won: its upload, then the ranking asked after it.
            auto* end = new GS_EndMultiplayer();
            ASSERT_TRUE(app->PushState(end));
            ASSERT_TRUE(end->m_uploaded);
            ASSERT_TRUE(Pump([&] { return end->m_rankingReceived; }));
            app->ClearStateStack();
            StartMatch(c, false);
            LevelFrame();
            EXPECT_EQ(earned, DoneMatchRows()) << "the next match";
        }
        EXPECT_TRUE(trophy->m_popupShowing);
        EXPECT_EQ(c.row, trophy->m_popupIndex);
        EXPECT_EQ(points, CUpgradesManager::Singleton->GetUpgradePoints()) << "match rows pay no points";
        EXPECT_TRUE(trophy->m_earnedThisLevel.empty());
        mp->MP_EndCommunication();
    }
    QorvexManager::Singleton->SetOnline(nullptr);
}

// The XP of an online match reaching the leaderboard from the in-game frame: a kill the host
// announces raises the local player's match XP, and the frame uploads the total plus that XP to
// our web test server, showing the rank-up message on the level when a new rank level is
// reached; an unchanged sum uploads nothing; a sum that changes while the leaderboard is busy
// with a ranking read waits for its reply; and the end-of-match upload that follows still
// carries the whole match.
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

    // The kill: 90 + 20 crosses 100, rank level 2; its frame comes 30 ms after the last upload
    // check, too soon for another, and the next one 1 ms later sends it. The rank-up compares
    // the levels of the XP alone: a player evolved four times (whose shown level is always the
    // top one) sees it too.
    MpManager::Singleton->m_evolveCount = 4;
    Kill();
    clock.Advance(30);
    Frame();
    EXPECT_EQ(699, ShownStringId()) << "the kill's message";
    ASSERT_TRUE(PumpIdle());
    EXPECT_TRUE(Uploads(service).empty()) << "within 31 ms of the last check";
    clock.Advance(1);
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
    app->m_frameStep = 1;  // the results' countdown outlasts the exchanges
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

// --- The lone online player's controls when a second player comes ---

// A lone online player only looks round; when a second player comes, its controls open with
// nothing held over from the look-round: a look or a turn still running then does not carry on
// turning the player once it can move.
TEST_F(MatchFrameStepsTest, ASecondPlayerOpensTheControlsWithNothingHeldOver)
{
    CBaseControlScheme::ResetSwitches();
    CLevel level;
    level.Init();
    MakeComms(Comms::CONNECTION_ONLINE);
    mp->MP_CreatePlayers();
    mp->m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp->MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp->MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);
    CGameObject own(8);
    auto* player = new PlayerComponent(&own);
    own.AddComponent(player);
    mp->SetPlayerObject(1, &own);
    ASSERT_TRUE(app->PushState(new GS_InGame()));
    Step("UpdateEnablePlayerControl");
    ASSERT_EQ(2, mp->m_controlState) << "alone";
    // Looking round: the look control is held and the player turns.
    player->m_lookX = 0.4f;
    player->m_yawRate = 0.5f;
    player->m_yawRateTarget = 0.5f;
    player->m_pitchRate = 0.2f;
    mp->MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    Step("UpdateEnablePlayerControl");
    ASSERT_EQ(1, mp->m_controlState) << "two players";
    EXPECT_EQ(0.0f, player->m_lookX);
    EXPECT_EQ(0.0f, player->m_yawRate) << "the turn carries on";
    EXPECT_EQ(0.0f, player->m_yawRateTarget);
    EXPECT_EQ(0.0f, player->m_pitchRate);
    mp->SetPlayerObject(1, nullptr);
    CBaseControlScheme::ResetSwitches();
}
