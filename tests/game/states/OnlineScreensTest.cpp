// The road from the online menu into a room, against our web and lobby test servers: the menu
// makes a room from the match choices of the menus (or changes its room after a match) and
// opens the skin screen; quick play and the room search join rooms that another player made,
// with the player's team and the loadout that the room's mode asks for; the room's maker starts
// a match, and a second one from its room rebuilt after the results; the filter screen watches
// the lobby connection like every online screen.
#include "engine/core/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/SaveFile.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuObjects.h"
#include "game/menus/MenuTable.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineFriendsList.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlinePlayerEvolve.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_Rankings.h"
#include "game/states/GS_SelectSkin.h"
#include "game/states/MpMenuScreens.h"
#include "game/states/StateKinds.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/DataPacket.h"
#include "online/OVQorvexUserFriend.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/OnlineLoginFixture.h"
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mpscreens;

namespace {

using onlinelogintest::OnlineLogin;
using onlinetestsupport::Pump;

// Another player on the same lobby server, with a lobby of its own: it makes rooms and lists
// them as the server keeps them.
class CRoadGuest
{
public:
    explicit CRoadGuest(int lobbyPort)
        : m_lobby(_FRIEND_LIST(), ("socket://127.0.0.1:" + std::to_string(lobbyPort)).c_str(), "guestuser", 4711, 2)
    {
        m_lobby.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
        m_lobby.IsHandleEventConnect();
        loggedIn = Run([&] { return m_lobby.GetLobbyState() == LOBBY_LOGIN && m_lobby.GetSubState() == ONLINE_SUB_DONE; });
    }
    bool MakeRoom(const char* parameters)
    {
        m_lobby.ClearAllRoomAndPlayer(true);
        CLobbyParameterAndQuery query;
        m_lobby.SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
        m_lobby.IsHandleEventCreatRoom(&query, parameters, "2|0|0");
        return Run([&] { return m_lobby.GetRoomKind() == 1; });
    }
    // The rooms the server lists now (null when the list did not come).
    const CLobbySkin* List()
    {
        m_lobby.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
        m_lobby.IsHandleEventFilterRoom_Condition();
        return Run([&] { return m_lobby.GetLobbyState() == LOBBY_ROOM_LIST; }) ? &m_lobby : nullptr;
    }
    // Puts the named player out of this guest's room.
    bool KickOut(const std::string& name)
    {
        m_lobby.SetOnlineState(LOBBY_KICK_OUT, LOBBY_IN_ROOM);
        m_lobby.IsHandleEventKickOut(name.c_str());
        return Run([&] { return m_lobby.GetSubState() == ONLINE_SUB_DONE || m_lobby.GetSubState() == ONLINE_SUB_IDLE; });
    }
    // Joins the listed room at the index and says it is ready, as a joining player's room does.
    bool JoinAndReady(int index)
    {
        m_lobby.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
        m_lobby.IsHandleEventJoinRoom(index, 0, "1|0|0");
        if (!Run([&] { return m_lobby.GetRoomKind() == 2 && m_lobby.GetCurrentPlayer() != nullptr; }))
            return false;
        m_lobby.SetOnlineState(LOBBY_SET_READY, LOBBY_IN_ROOM);
        m_lobby.IsHandleEventSetReady();
        return Run([&] { return m_lobby.GetCurrentPlayer()->status == 3; });
    }
    CLobbySkin& Lobby() { return m_lobby; }
    bool Run(const std::function<bool()>& done)
    {
        return Pump([&] { m_lobby.Update(); }, done);
    }

    bool loggedIn = false;

private:
    CLobbySkin m_lobby;
};

// What the menus put up when the lobby is lost.
class CLostStandIn : public vqGameState
{
public:
    explicit CLostStandIn(int reason) : m_reason(reason) {}
    void Update() override {}
    void Render() override {}
    int m_reason;
};

class OnlineRoomRoad : public OnlineLogin
{
protected:
    void SetUp() override
    {
        OnlineLogin::SetUp();
        service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
        service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
        service.server.SetReply(101, "f|101|r|s||");
        GS_OnlineLoginPanel::RegisterOnlineMenu(nullptr);  // the real online menu
        // The application of the tests starts without these; its quit deletes them.
        if (!CMenuManager::Singleton)
            new CMenuManager();
        if (!MpManager::Singleton)
            new MpManager();
        if (!CGameSettings::Singleton)
            new CGameSettings();
        GS_NewBaseMenu::RegisterConnectionLostState([](int reason) { return new CLostStandIn(reason); });
    }
    void TearDown() override
    {
        GS_NewBaseMenu::RegisterConnectionLostState(nullptr);
        OnlineLogin::TearDown();
    }
    // The player logged in, on the online menu.
    void ToOnlineMenu()
    {
        StartManager();
        Type("neo", "s3cret");
        ASSERT_TRUE(RunLoginToMenu());
        menu = dynamic_cast<GS_OnlineMenu*>(app->CurrentState());
        ASSERT_NE(nullptr, menu);
    }
    // An event to the top state and one frame of it.
    void Press(const char* event)
    {
        vqGameState* top = app->CurrentState();
        top->OnEvent(vqGameState::EngineString(event));
        top->Update();
    }
    CLobbySkin& Lobby() const { return *QorvexManager::Singleton->GetLobbySkin(); }
    // The lobby's frames until done.
    bool LobbyUntil(const std::function<bool()>& done) { return Frames(done); }
    void Choose(int level, int mode, int maxPlayers, bool aimAssist, bool rageMode)
    {
        CMenuManager& m = *CMenuManager::Singleton;
        m.m_mpLevel = level;
        m.m_mpGameMode = mode;
        m.m_mpTimeLimit = 10;
        m.m_mpScoreLimit = 20;
        m.m_mpMaxPlayers = maxPlayers;
        m.m_mpAimAssist = aimAssist;
        m.m_mpWeaponsStay = false;
        m.m_mpFriendlyFire = true;
        m.m_mpRageMode = rageMode;
    }

    GS_OnlineMenu* menu = nullptr;
};

TEST_F(OnlineRoomRoad, TheOnlineMenuMakesARoomFromTheMenuChoices)
{
    ToOnlineMenu();
    ASSERT_NE(nullptr, CMenuManager::Singleton);
    MpManager& mp = *MpManager::Singleton;
    CRoadGuest guest(lobbyPort);
    ASSERT_TRUE(guest.loggedIn);

    // Each choice makes a room of its own (the player leaves the last one on the way back); the
    // loadout comes first unless the mode brings its own weapons.
    struct SRoomCase { int level, mode, maxPlayers; bool aimAssist, rageMode; const char* parameters; bool loadout; };
    static const SRoomCase cases[] = {
        {2, 1, 6, true, false, "2|1|10|20|6|1|0|1|0", true},
        {0, 0, 8, false, true, "0|0|10|20|8|0|0|1|1", false},  // rage mode
        {3, 4, 4, true, false, "3|4|10|20|4|1|0|1|0", false},  // the fourth mode
    };
    for (const SRoomCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        Choose(c.level, c.mode, c.maxPlayers, c.aimAssist, c.rageMode);
        mp.m_teamChoice = 0;
        mp.m_loadoutSelections[0] = 5;
        Lobby().m_loadoutPending = true;
        CGameSettings::Singleton->m_mpAimAssist = !c.aimAssist;
        Press("ChangeState: Continue");
        if (c.loadout) {
            EXPECT_NE(nullptr, dynamic_cast<GS_Loadout*>(app->CurrentState()));
        } else {
            EXPECT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()));
            EXPECT_EQ(-1, mp.m_loadoutSelections[0]) << "the room's mode brings its own weapons";
        }
        EXPECT_EQ(2, mp.m_teamChoice) << "the room's creator";
        EXPECT_FALSE(Lobby().m_loadoutPending);
        EXPECT_EQ(c.aimAssist, CGameSettings::Singleton->m_mpAimAssist);
        EXPECT_EQ(c.level, mp.m_gameDetails.level);
        EXPECT_EQ(c.mode, mp.m_gameDetails.gameMode);
        EXPECT_EQ(c.mode == 4, mp.m_fourthGame);
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; })) << "the room was made";

        // The server keeps the room as the menus chose it.
        const CLobbySkin* list = guest.List();
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(1, list->GetRoomCount());
        EXPECT_EQ(c.parameters, list->GetRoom(0)->gameParameters);
        EXPECT_EQ(c.maxPlayers, list->GetRoom(0)->maxPlayers);
        EXPECT_EQ(1, list->GetRoom(0)->optionA);

        Press("PopState");  // leaves the room, back on the online menu
        EXPECT_EQ(menu, app->CurrentState());
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 0; }));
    }

    Press("SelectSkin");
    EXPECT_NE(nullptr, dynamic_cast<GS_SelectSkin*>(app->CurrentState()));
}

TEST_F(OnlineRoomRoad, BackFromAMatchTheOnlineMenuChangesItsRoom)
{
    ToOnlineMenu();
    MpManager& mp = *MpManager::Singleton;
    Choose(1, 2, 6, false, false);
    Press("ChangeState: Continue");
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; }));
    Press("ChangeState: Lobby");  // the loadout leads on to the room
    ASSERT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()));
    EXPECT_EQ(2, mp.m_teamChoice) << "the loadout reset the match's details, the room keeps the creator's team";

    // The match is over: the front end is rebuilt over the room with a fresh online menu.
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    Lobby().SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    GS_OnlineMenu* again = new GS_OnlineMenu();
    ASSERT_TRUE(app->PushState(again));
    Choose(3, 1, 4, true, false);
    Press("ChangeState: Continue");
    EXPECT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState())) << "straight back to the room";
    EXPECT_EQ(LOBBY_SET_GAME_PARAM, Lobby().GetLobbyState());
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetSubState() == ONLINE_SUB_DONE; }));
    EXPECT_EQ(1u, lobby.RequestCount(11)) << "no second room";
    EXPECT_EQ(1u, lobby.RequestCount(33));
    EXPECT_EQ(1, Lobby().GetRoomKind());
    ASSERT_NE(nullptr, Lobby().GetCurrentRoom());
    EXPECT_EQ("3|1|10|20|4|1|0|1|0", Lobby().GetCurrentRoom()->gameParameters);
    EXPECT_EQ(2, mp.m_teamChoice);
}

// What the room's screen hands over to once the match is launched.
class CMatchStandIn : public vqGameState
{
public:
    void Update() override {}
    void Render() override {}
};

// A room plays a match, both players see the results and go back to it, and the room's maker,
// back on its rebuilt room screen, starts a second match. Each time the maker touches START as
// soon as its room shows it, and once: both players are sent to the match. (START used to show
// while the room's own ready was still unanswered; touched then, the launch took the lobby's
// one request, the ready's answer was lost, and the maker never entered the named match.)
TEST_F(OnlineRoomRoad, FromTheRoomToAMatchAndBackToASecondMatchByTheMakersStart)
{
    ToOnlineMenu();
    MpManager& mp = *MpManager::Singleton;
    GS_OnlineHostGame::RegisterConnect([] { return new CMatchStandIn(); });
    app->m_frameStep = 33;  // the room's delay after a match counts down by the frames' time steps
    CRoadGuest guest(lobbyPort);
    ASSERT_TRUE(guest.loggedIn);
    // The maker's frames and the other player's lobby, until done.
    const auto both = [&](const std::function<bool()>& done) {
        return Frames([&] {
            guest.Lobby().Update();
            return done();
        });
    };
    const auto bothInMatch = [&] {
        return dynamic_cast<CMatchStandIn*>(app->CurrentState()) != nullptr &&
               guest.Lobby().GetLobbyState() == LOBBY_IN_GAME && guest.Lobby().GetGameServerPort() != 0;
    };
    const auto lobbyText = [&] {
        return "the maker's lobby " + std::to_string(Lobby().GetLobbyState()) + "/" +
               std::to_string(Lobby().GetSubState()) + ", the room's notice \"" + GS_OnlineHostGame::Notice() + "\"";
    };

    // The first match: the maker makes the room, the other joins it and is ready, START.
    Choose(1, 2, 6, false, false);
    Press("ChangeState: Continue");
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; }));
    Press("ChangeState: Lobby");
    GS_OnlineHostGame* room = dynamic_cast<GS_OnlineHostGame*>(app->CurrentState());
    ASSERT_NE(nullptr, room);
    ASSERT_NE(nullptr, guest.List());
    ASSERT_TRUE(guest.JoinAndReady(0));
    ASSERT_TRUE(both([&] { return Lobby().GetPlayerCount() == 2 && room->m_startOffered; }));
    Press("ButLobby: Start");
    ASSERT_TRUE(both(bothInMatch)) << "the first match; " << lobbyText();

    // The match is over: each player's results screen takes its lobby back into the room.
    Lobby().OnMPGameOver();
    guest.Lobby().OnMPGameOver();
    GS_EndMultiplayer makerResults, guestResults;
    for (GS_EndMultiplayer* results : {&makerResults, &guestResults})
        results->m_rankingRequested = results->m_rankingReceived = true;
    ASSERT_TRUE(both([&] {
        makerResults.AdvanceRoom(Lobby());
        guestResults.AdvanceRoom(guest.Lobby());
        return makerResults.m_backInRoom && guestResults.m_backInRoom;
    })) << "both back in the room";

    // The results leave for the menus, which are rebuilt over the maker's room.
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    app->ClearStateStack();
    ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
    app->UpdateMultiplayerStates();
    room = dynamic_cast<GS_OnlineHostGame*>(app->CurrentState());
    ASSERT_NE(nullptr, room);
    EXPECT_FALSE(room->m_startOffered) << "not during the delay after a match";
    ASSERT_TRUE(both([&] { return room->m_startOffered; })) << lobbyText();
    Press("ButLobby: Start");
    EXPECT_TRUE(both(bothInMatch)) << "the second match; " << lobbyText();
    EXPECT_EQ(1, room->m_launchRequests);
    EXPECT_EQ(2u, lobby.RequestCount(42)) << "one launch per match";
    GS_OnlineHostGame::RegisterConnect(nullptr);
}

// The room's maker puts the other player out in the room's first frame, before the lobby answered
// the room's own ready (KICK right after the room said it). Both replies count: the other player
// leaves the room, the maker is ready, and START reaches the match. (The kick used to take the
// lobby's one request: the ready's reply was dropped, the maker's room never counted it ready,
// and the match the lobby then named went on without the maker.)
TEST_F(OnlineRoomRoad, AKickInTheRoomsFirstFrameKeepsTheMakersReadyAndStartReachesTheMatch)
{
    ToOnlineMenu();
    GS_OnlineHostGame::RegisterConnect([] { return new CMatchStandIn(); });
    CRoadGuest guest(lobbyPort);
    ASSERT_TRUE(guest.loggedIn);
    const auto lobbyText = [&] {
        return "the maker's lobby " + std::to_string(Lobby().GetLobbyState()) + "/" +
               std::to_string(Lobby().GetSubState()) + ", the room's notice \"" + GS_OnlineHostGame::Notice() + "\"";
    };

    // The maker makes the room; the other player joins it and is ready while the maker is on
    // the loadout; the loadout leads on to the room.
    Choose(1, 2, 6, false, false);
    Press("ChangeState: Continue");
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; }));
    ASSERT_NE(nullptr, guest.List());
    ASSERT_TRUE(guest.JoinAndReady(0));
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetPlayerCount() == 2; }));
    Press("ChangeState: Lobby");
    GS_OnlineHostGame* room = dynamic_cast<GS_OnlineHostGame*>(app->CurrentState());
    ASSERT_NE(nullptr, room);
    CTemplateMenuTable* record = new CTemplateMenuTable();
    record->columns.resize(2);
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    room->m_table = table.get();
    GS_OnlineHostGame::FillPlayerTable(*table, Lobby());
    table->SetSelected(Lobby().GetPlayer(0) == Lobby().GetCurrentPlayer() ? 1 : 0);  // the other player's row
    Press("ButLobby: Kick");  // the room's first frame: its ready, then the kick
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetPlayerCount() == 1 && room->m_startOffered; })) << lobbyText();
    ASSERT_NE(nullptr, Lobby().GetCurrentPlayer());
    EXPECT_EQ(3, Lobby().GetCurrentPlayer()->status) << "the ready's reply counts";

    Press("ButLobby: Start");
    ASSERT_TRUE(LobbyUntil([&] { return dynamic_cast<CMatchStandIn*>(app->CurrentState()) != nullptr; }))
        << "the maker is sent to the match; " << lobbyText();
    EXPECT_EQ(LOBBY_IN_GAME, Lobby().GetLobbyState());
    EXPECT_NE(0, Lobby().GetGameServerPort());
    EXPECT_TRUE(GS_OnlineHostGame::Notice().empty());
    EXPECT_EQ(1, room->m_launchRequests);
    EXPECT_EQ(1u, lobby.RequestCount(42));
    room->m_table = nullptr;
    GS_OnlineHostGame::RegisterConnect(nullptr);
}

// Quick play and the room search join what another player made.
TEST_F(OnlineRoomRoad, JoiningARoomSetsTheTeamAndTheLoadoutTheRoomAsksFor)
{
    ToOnlineMenu();
    MpManager& mp = *MpManager::Singleton;
    CRoadGuest guest(lobbyPort);
    ASSERT_TRUE(guest.loggedIn);
    ASSERT_TRUE(guest.MakeRoom("0|1|10|20|8|0|0|0|0"));

    // Quick play finds the one open room and joins it.
    mp.m_teamChoice = 0;
    Lobby().m_loadoutPending = true;
    Press("ChangeState: Quick");
    ASSERT_NE(nullptr, dynamic_cast<GS_OnlineQuickPlay*>(app->CurrentState()));
    ASSERT_TRUE(Frames([&] { return dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()) != nullptr; }));
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 2; }));
    EXPECT_EQ(1, mp.m_teamChoice) << "a joining player";
    EXPECT_FALSE(Lobby().m_loadoutPending);
    Press("PopState");
    ASSERT_EQ(menu, app->CurrentState());
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 0; }));

    // The room search: Filters opens the filter screen, Join goes through the loadout, or
    // straight to the room when the mode brings its own weapons.
    struct SJoinCase { const char* parameters; bool loadout; };
    static const SJoinCase cases[] = {
        {"0|1|10|20|8|0|0|0|0", true},
        {"0|4|10|20|8|0|0|0|0", false},
        {"0|2|10|20|8|0|0|0|1", false},  // rage mode
    };
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(new CTemplateMenuTable());
    for (const SJoinCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        ASSERT_TRUE(guest.MakeRoom(c.parameters));
        Press("ChangeState: Join");
        GS_OnlineSearchServers* search = dynamic_cast<GS_OnlineSearchServers*>(app->CurrentState());
        ASSERT_NE(nullptr, search);
        search->m_table = table.get();
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetLobbyState() == LOBBY_ROOM_LIST; }));
        ASSERT_EQ(1, Lobby().GetRoomCount());

        Press("Filters");
        ASSERT_NE(nullptr, dynamic_cast<GS_Filters*>(app->CurrentState()));
        Press("PopState");
        ASSERT_EQ(search, app->CurrentState());
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetLobbyState() == LOBBY_ROOM_LIST; })) << "listed again";

        Press("ChangeState: Continue");
        EXPECT_EQ(search, app->CurrentState()) << "no row selected: nothing to join";
        table->SetSelected(0);
        mp.m_teamChoice = 0;
        mp.m_loadoutSelections[0] = 5;
        Lobby().m_loadoutPending = !c.loadout;
        Press("ChangeState: Continue");
        if (c.loadout) {
            EXPECT_NE(nullptr, dynamic_cast<GS_Loadout*>(app->CurrentState()));
        } else {
            EXPECT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()));
            EXPECT_EQ(-1, mp.m_loadoutSelections[0]);
        }
        EXPECT_EQ(c.loadout, Lobby().m_loadoutPending);
        EXPECT_EQ(1, mp.m_teamChoice);
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 2; })) << "joined";
        if (c.loadout) {
            Press("ChangeState: Lobby");  // the loadout leads on to the room
            EXPECT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()));
            EXPECT_FALSE(Lobby().m_loadoutPending);
            EXPECT_EQ(1, mp.m_teamChoice) << "the loadout reset the match's details, the room keeps the joiner's team";
        }
        Press("PopState");  // leaves the room
        ASSERT_EQ(search, app->CurrentState());
        search->m_table = nullptr;
        Press("PopState");
        ASSERT_EQ(menu, app->CurrentState());
        ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 0; }));
    }
}

// The room's creator puts the player out while the player chooses its loadout: the loadout
// leaves the room's road once, and back then only goes back.
TEST_F(OnlineRoomRoad, PutOutOfTheRoomDuringTheLoadoutThePlayerLeavesItsRoad)
{
    ToOnlineMenu();
    CRoadGuest guest(lobbyPort);
    ASSERT_TRUE(guest.loggedIn);
    ASSERT_TRUE(guest.MakeRoom("0|1|10|20|8|0|0|0|0"));
    Press("ChangeState: Join");
    GS_OnlineSearchServers* search = dynamic_cast<GS_OnlineSearchServers*>(app->CurrentState());
    ASSERT_NE(nullptr, search);
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(new CTemplateMenuTable());
    search->m_table = table.get();
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetLobbyState() == LOBBY_ROOM_LIST && Lobby().GetRoomCount() == 1; }));
    table->SetSelected(0);
    Press("ChangeState: Continue");
    GS_Loadout* loadout = dynamic_cast<GS_Loadout*>(app->CurrentState());
    ASSERT_NE(nullptr, loadout);
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 2; })) << "joined";
    EXPECT_FALSE(loadout->m_leftRoom);

    ASSERT_TRUE(guest.KickOut(Lobby().GetOwnName()));
    ASSERT_TRUE(LobbyUntil([&] { return loadout->m_leftRoom; })) << "the loadout heard that the player is out";
    EXPECT_FALSE(Lobby().m_roomNotice) << "read once";
    // The server counts a request when its thread reads it: the answer to the loadout's leave
    // is the sign that the count holds it.
    ASSERT_TRUE(LobbyUntil([&] {
        return Lobby().GetLobbyState() == LOBBY_LEAVE_ROOM && Lobby().GetSubState() == ONLINE_SUB_DONE;
    })) << "the server heard that the player left";
    const size_t leaves = lobby.RequestCount(19);
    EXPECT_EQ(1u, leaves) << "the loadout leaves once";
    Press("PopState");
    EXPECT_EQ(search, app->CurrentState());
    // Back on the search, which asks for the list again on the same stream: once the list is
    // there, the server has read whatever back sent before it.
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetLobbyState() == LOBBY_ROOM_LIST; }));
    EXPECT_EQ(leaves, lobby.RequestCount(19)) << "the room was already left: back asks nothing";
    search->m_table = nullptr;
}

TEST_F(OnlineRoomRoad, QuickPlayMakesARoomForTheCreatorsTeamWithoutAimAssist)
{
    ToOnlineMenu();
    MpManager& mp = *MpManager::Singleton;
    mp.m_teamChoice = 0;
    Lobby().m_loadoutPending = true;
    CGameSettings::Singleton->m_mpAimAssist = true;
    mp.m_localMatch = true;  // a local match was started earlier in the run
    Press("ChangeState: Quick");
    ASSERT_TRUE(Frames([&] { return dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()) != nullptr; }));
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; }));
    EXPECT_EQ(2, mp.m_teamChoice);
    EXPECT_FALSE(Lobby().m_loadoutPending);
    EXPECT_FALSE(CGameSettings::Singleton->m_mpAimAssist);
    EXPECT_FALSE(mp.m_localMatch) << "quick play makes an online match";
}

// The evolution screen, opened from the online menu: its only report is the menu screen it
// changes to, the done screen once the service evolved the account (the progression taken over
// once), again at once when opened after that, and the failed screen when the service refuses.
TEST_F(OnlineRoomRoad, TheEvolutionFromTheOnlineMenuChangesToItsDoneOrFailedScreen)
{
    ToOnlineMenu();
    MpManager& mp = *MpManager::Singleton;
    CMenuManager& menus = *CMenuManager::Singleton;
    const QorvexLeaderBoard& board = *QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
    const auto screenChange = [&] {
        for (const std::string& e : menus.m_syncEvents)
            if (e.rfind("change_screen:", 0) == 0)
                return std::stoi(e.substr(14));
        return 0;
    };
    // Frames of the evolution screen until its result, noting the screen it changed to then.
    const auto evolve = [&](GS_OnlinePlayerEvolve* screen, int& changedTo) {
        changedTo = 0;
        return Frames([&] {
            if (screen->m_result < 0)
                return false;
            changedTo = screenChange();
            return true;
        });
    };

    Press("ChangeState: PlayerEvolve");
    auto* screen = dynamic_cast<GS_OnlinePlayerEvolve*>(app->CurrentState());
    ASSERT_NE(nullptr, screen);
    mp.m_totalXp = 5000;
    mp.m_evolveCount = 0;
    menus.m_syncEvents.clear();
    Press("StartEvolving");
    int changedTo = 0;
    ASSERT_TRUE(evolve(screen, changedTo));
    EXPECT_EQ(6, screen->m_result);
    EXPECT_EQ(GS_OnlinePlayerEvolve::SCREEN_DONE, changedTo);
    EXPECT_EQ(1, mp.m_evolveCount);
    EXPECT_EQ(0, mp.m_totalXp) << "the evolution starts the XP again";
    Press("PopState");
    ASSERT_EQ(menu, app->CurrentState());

    Press("ChangeState: PlayerEvolve");
    screen = dynamic_cast<GS_OnlinePlayerEvolve*>(app->CurrentState());
    ASSERT_NE(nullptr, screen);
    menus.m_syncEvents.clear();
    ASSERT_TRUE(evolve(screen, changedTo));
    EXPECT_EQ(GS_OnlinePlayerEvolve::SCREEN_DONE, changedTo) << "an evolution done before shows at once";
    Press("PopState");

    // The rankings' list replaces the evolution's state; a refused evolution then fails.
    Press("ChangeState: Leaderboard");
    ASSERT_TRUE(Frames([&] { return board.getLeaderboardState() == QorvexLeaderBoard::STATE_AROUND; }));
    Press("PopState");
    ASSERT_EQ(menu, app->CurrentState());
    service.server.SetReply(601, "g|101|r|e|5|");
    Press("ChangeState: PlayerEvolve");
    screen = dynamic_cast<GS_OnlinePlayerEvolve*>(app->CurrentState());
    ASSERT_NE(nullptr, screen);
    menus.m_syncEvents.clear();
    Press("StartEvolving");
    ASSERT_TRUE(evolve(screen, changedTo));
    EXPECT_EQ(9, screen->m_result);
    EXPECT_EQ(GS_OnlinePlayerEvolve::SCREEN_FAILED, changedTo);
    EXPECT_EQ(1, mp.m_evolveCount) << "a refused evolution changes nothing";
}

// INVITE in the room opens the friends list; a selected row enables the invitation, which
// reaches the service for that friend's number and is kept as the manager's invited friend.
TEST_F(OnlineRoomRoad, TheRoomsInviteOpensTheFriendsListAndInvitesTheSelectedFriend)
{
    ToOnlineMenu();
    QorvexManager& manager = *QorvexManager::Singleton;
    OVQorvexUserFriend& friends = *manager.GetLive()->GetFriends();
    const std::string body = "0|2|0|13^ann^FR^4.5,1,9^120^3^game^3^en^key^20260101|"
                             "14^bob^FR^4.5,1,9^120^2^game^3^en^key^20260101|";
    friends.StartResponseParser(body.c_str(), int(body.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    ASSERT_EQ(2, friends.GetFriendsCount());
    Choose(0, 0, 4, false, true);  // rage mode: straight into the room
    Press("ChangeState: Continue");
    vqGameState* room = app->CurrentState();
    ASSERT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(room));

    Press("ButLobby: Invite");
    auto* list = dynamic_cast<GS_OnlineFriendsList*>(app->CurrentState());
    ASSERT_NE(nullptr, list);
    // The screen's table and button, as the menu data gives them, filled as the screen opens.
    auto* record = new CTemplateMenuTable();
    record->columns.resize(2);
    CMenuTable table;
    table.Load(record);
    IMenuObject invite{GS_OnlineFriendsList::INVITE_BUTTON};
    invite.SetEnabled(true);
    list->m_table = &table;
    list->m_inviteButton = &invite;
    list->UpdateFriendsList();
    ASSERT_EQ(2, table.GetUsedRows());
    EXPECT_STREQ("ann", table.GetCellText(0, 0));
    EXPECT_STREQ("bob", table.GetCellText(1, 0));
    list->Update();
    EXPECT_FALSE(invite.m_enabled) << "no row selected";

    table.SetSelected(1);
    const size_t before = service.server.Requests().size();
    Press("InviteSelectedFriend");
    EXPECT_TRUE(invite.m_enabled);
    EXPECT_EQ(list, app->CurrentState()) << "the screen stays";
    EXPECT_EQ(1, manager.GetInvitedFriend().index);
    EXPECT_STREQ("bob", manager.GetInvitedFriend().name);
    EXPECT_STREQ("14", manager.GetInvitedFriend().userNumber);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(*manager.GetOnline()->GetMessage()));
    ASSERT_LT(before, service.server.Requests().size());
    const std::string sent = service.LastRequest();
    EXPECT_NE(std::string::npos, sent.find("|un|14|")) << sent;
    EXPECT_NE(std::string::npos, sent.find("|t|8|")) << sent;

    Press("PopState");
    EXPECT_EQ(room, app->CurrentState());
}

TEST_F(OnlineRoomRoad, TheFilterScreenGivesWayToTheLostConnection)
{
    ToOnlineMenu();
    Press("ChangeState: Join");
    Press("Filters");
    ASSERT_NE(nullptr, dynamic_cast<GS_Filters*>(app->CurrentState()));
    Lobby().m_errorCode = 16464;  // the account logged in elsewhere
    app->CurrentState()->Update();
    const CLostStandIn* lost = dynamic_cast<CLostStandIn*>(app->CurrentState());
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ(5, lost->m_reason) << "lost through the lobby";
}

} // namespace

// The online screens' lists as the screens refresh them: quick play's random game mode, the
// friends list filled when its screen opens, the rankings table every frame, and the room's
// player list following the lobby from one frame to the next.
namespace {

using LobbyWire = onlinetest::LobbyTestServer;

std::unique_ptr<CMenuTable> ScreenListTable(int columns)
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(std::size_t(columns));
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

// A lobby reply or notification body, positioned where the lobby starts reading.
std::unique_ptr<DataPacketLobby> ScreenListBody(const std::string& fields)
{
    std::unique_ptr<DataPacketLobby> p(new DataPacketLobby());
    p->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return p;
}

std::string ScreenListPlayer(const std::string& name, const std::string& parameters)
{
    return LobbyWire::Str(name) + LobbyWire::Str("s" + name) + LobbyWire::U8(2) + LobbyWire::Str(parameters);
}

} // namespace

TEST(OnlineScreenLists, QuickPlayDrawsItsGameModeFromOneNumber)
{
    struct SModeCase { int draw, mode; };
    static const SModeCase cases[] = {
        {0, 0}, {29, 0}, {30, 1}, {49, 1}, {50, 2}, {69, 2}, {70, 3}, {84, 3}, {85, 4}, {99, 4},
    };
    for (const SModeCase& c : cases)
        EXPECT_EQ(c.mode, GS_OnlineQuickPlay::GameModeOfDraw(c.draw)) << c.draw;

    // Each random mode takes exactly one number of the game's generator.
    const std::uint32_t saved = g_nRandomSeed;
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        g_nRandomSeed = seed;
        const int draw = getRand() % 100;
        const std::uint32_t after = g_nRandomSeed;
        g_nRandomSeed = seed;
        EXPECT_EQ(GS_OnlineQuickPlay::GameModeOfDraw(draw), GS_OnlineQuickPlay::GetRandomGameMode()) << seed;
        EXPECT_EQ(after, g_nRandomSeed) << seed;
    }
    g_nRandomSeed = saved;
}

TEST(OnlineScreenLists, FriendsListIsFilledWhenTheScreenOpens)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "s3cret", 12);
    OVQorvexSereverConfig::ResetForTests();
    QorvexManager manager;
    ASSERT_TRUE(onlinetestsupport::Pump([&] { manager.Update(); }, [&] { return manager.GetLive() != nullptr; }));
    OVQorvexUserFriend& friends = *manager.GetLive()->GetFriends();
    const std::string body = "0|2|0|13^ann^FR^4.5,1,9^120^3^game^3^en^key^20260101|"
                             "14^bob^FR^4.5,1,9^120^2^game^3^en^key^20260101|";
    friends.StartResponseParser(body.c_str(), int(body.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    ASSERT_EQ(2, friends.GetFriendsCount());

    std::unique_ptr<CMenuTable> table = ScreenListTable(2);
    GS_OnlineFriendsList screen;
    screen.m_table = table.get();
    EXPECT_EQ(1, screen.Create());
    ASSERT_EQ(2, table->GetUsedRows());
    EXPECT_STREQ("ann", table->GetCellText(0, 0));
    EXPECT_STREQ("bob", table->GetCellText(1, 0));

    // Not refreshed while shown: a later list changes nothing until the screen opens again.
    const std::string fewer = "0|1|0|14^bob^FR^4.5,1,9^120^2^game^3^en^key^20260101|";
    friends.StartResponseParser(fewer.c_str(), int(fewer.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    screen.Update();
    EXPECT_EQ(2, table->GetUsedRows());
    screen.UpdateFriendsList();
    EXPECT_EQ(1, table->GetUsedRows());
    EXPECT_STREQ("bob", table->GetCellText(0, 0));

    GS_OnlineFriendsList tableless;
    tableless.UpdateFriendsList();  // no table: nothing to fill, nothing breaks
}

TEST(OnlineScreenLists, RankingsTableFollowsTheLeaderboardEachFrame)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the replies are typed here
    QorvexManager manager;
    manager.SetUserName("p2");
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();

    std::unique_ptr<CMenuTable> table = ScreenListTable(8);
    GS_Rankings screen;
    screen.m_table = table.get();
    screen.m_avatarsDone = true;  // the avatar loader is not what this shows
    screen.UpdateList();
    EXPECT_EQ(0, table->GetUsedRows()) << "no list received yet";

    // Top players: positions 1 to 3, the user's row selected.
    const std::string top = "y|5|0|0|0|0|0|0|0|0|0|0|0|0|1|p1|7|9|3|1200|0|0|2|p2|7|8|0|900|0|1|3|p3|7|6|2|300|0|5|";
    board.StartResponseParser(top.c_str(), int(top.size()));
    board.OnUpdateSuccess(612);
    ASSERT_EQ(QorvexLeaderBoard::STATE_TOP, board.getLeaderboardState());
    screen.Update();
    ASSERT_EQ(3, table->GetUsedRows());
    struct SRowCase { int row; const char* position; const char* name; const char* ratio; };
    static const SRowCase rows[] = {
        {0, "1", "p1", "3.00"},
        {1, "2", "p2", "8.00"},  // no value4: value3 alone
        {2, "3", "p3", "3.00"},
    };
    for (const SRowCase& r : rows) {
        EXPECT_STREQ(r.position, table->GetCellText(r.row, 0)) << r.row;
        EXPECT_STREQ(r.name, table->GetCellText(r.row, 1)) << r.row;
        EXPECT_STREQ(r.ratio, table->GetCellText(r.row, 5)) << r.row;
    }
    EXPECT_EQ(1, table->GetSelected()) << "the user's own row";
    EXPECT_EQ(263 + 3, table->GetCellIconFrame(2, 2)) << "evolutions beyond 3 show the third icon";
}

TEST(OnlineScreenLists, RoomPlayerListFollowsTheLobbyEachFrame)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the lobby is fed here
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CLobbySkin* lobby = new CLobbySkin();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_Rankings::SetProgression({[](int xp, int evolutions) { return xp / 100 + evolutions; },
                                 [](int xp, int) { return xp >= 1000 ? 2 : 0; }, [] { return 99999; }});

    std::unique_ptr<CMenuTable> table = ScreenListTable(2);
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    room->m_table = table.get();
    ASSERT_TRUE(app->PushState(room));

    lobby->SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby->ClearAllRoomAndPlayer(true);  // the room being joined
    lobby->OnMPJoinSessionSuccess(ScreenListBody(LobbyWire::I32(2) + ScreenListPlayer("ann", "2|0|1500") +
                                                 ScreenListPlayer("bob", "1|7|300"))
                                      .get());
    ASSERT_EQ(2, lobby->GetPlayerCount());
    room->Update();
    ASSERT_EQ(2, table->GetUsedRows());
    struct SPlayerRow { int row; const char* name; const char* level; int frame, anim; };
    static const SPlayerRow players[] = {
        {0, "ann", "15", 263, 161},  // level 1500 / 100, rank offset 2
        {1, "bob", "10", 266, 159},  // resets beyond 3 show the third icon
    };
    for (const SPlayerRow& p : players) {
        EXPECT_STREQ(p.name, table->GetCellText(p.row, 0)) << p.name;
        EXPECT_STREQ(p.level, table->GetCellText(p.row, 1)) << p.name;
        EXPECT_EQ(p.frame, table->GetCellIconFrame(p.row, 1)) << p.name;
        EXPECT_EQ(p.anim, table->GetCellIconAnim(p.row, 1)) << p.name;
    }

    // A third player enters: the next frame lists them.
    lobby->OnMPProcessPushMessages(ScreenListBody(ScreenListPlayer("cy", "2|1|0")).get(), 17);
    room->Update();
    ASSERT_EQ(3, table->GetUsedRows());
    EXPECT_STREQ("cy", table->GetCellText(2, 0));
    EXPECT_STREQ("1", table->GetCellText(2, 1));

    GS_Rankings::SetProgression({});
    room->m_table = nullptr;
    Application::SelfDestroy();
}

// From the room to the match server: both the creator and a joined player go on to the connect
// screen once the lobby is in game; the connect screen pushes the wait for patch and start when
// the transport reaches the server, and shows the lost-connection screen when it cannot.
namespace {

class OnlineClientConnectToServerTest : public MpScreensFixture
{
};

// A lobby without a server connection: the room's ready request is only counted.
class CLaunchLobby : public CLobbySkin
{
public:
    void IsHandleEventSetReady() override { ++readies; }
    int readies = 0;
};

TEST_F(OnlineClientConnectToServerTest, CreatorAndJoinedPlayerFollowTheLaunch)
{
    struct SLaunchCase
    {
        const char* what;
        LobbyState enter;
        bool creator;
    };
    static const SLaunchCase cases[] = {
        {"creator", LOBBY_CREATE_ROOM, true},
        {"joined", LOBBY_JOIN_ROOM, false},
    };
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    GS_OnlineHostGame::RegisterConnect([] { return new CKindState(1174); });
    for (const SLaunchCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLaunchLobby* lobby = new CLaunchLobby();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        lobby->SetOnlineState(c.enter, LOBBY_MAIN);
        if (c.creator)
            lobby->OnMPCreateSessionSuccess(nullptr);
        else
            lobby->OnMPJoinSessionSuccess(nullptr);
        ASSERT_TRUE(app->PushState(new GS_OnlineHostGame()));
        Frame();
        EXPECT_EQ(1, app->GetStateCount()) << "in the room";
        lobby->SetOnlineState(LOBBY_IN_GAME, c.creator ? LOBBY_IN_ROOM : LOBBY_MAIN);
        Frame();
        EXPECT_TRUE(TopIs(1174));
        EXPECT_EQ(LOBBY_IN_ROOM, lobby->GetReturnState());
        app->ClearStateStack();
    }
    GS_OnlineHostGame::RegisterConnect(nullptr);
}

TEST_F(OnlineClientConnectToServerTest, ConnectsOrShowsTheLoss)
{
    struct SConnectCase
    {
        const char* what;
        int state;
        bool connected;
    };
    static const SConnectCase cases[] = {
        {"server known, discovering", Comms::STATE_DISCOVERING, true},
        {"the connection cannot start", Comms::STATE_CONNECTING, false},
    };
    for (const SConnectCase& c : cases) {
        SCOPED_TRACE(c.what);
        mp->m_defaultSkin = 4;
        mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
        auto* connect = new GS_OnlineClientConnectToServer();
        EXPECT_EQ(4, mp->m_skinChoice) << "the saved skin";
        ASSERT_TRUE(app->PushState(connect));
        EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
        Frame();
        EXPECT_EQ(connect, app->CurrentState()) << "no server known yet";
        // The match server the lobby named, as the transport knows it.
        std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(mp));
        std::unique_ptr<DeviceDetails> server(new DeviceDetails());
        std::strcpy(server->name, "match");
        comms->AddDevice(std::move(server));
        comms->SetState(c.state);
        comms->SetConnectionType(Comms::CONNECTION_ONLINE);
        mp->AdoptComms(std::move(comms));
        Frame();
        if (c.connected) {
            EXPECT_NE(nullptr, dynamic_cast<GS_OnlineClientWaitingStart*>(app->CurrentState()));
            EXPECT_TRUE(mp->m_waitingForPatch) << "the wait asked for the patch";
        } else {
            EXPECT_TRUE(TopIs(KIND_LOST));
            EXPECT_EQ(1, app->GetStateCount());
        }
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

} // namespace

// The online wait for the match server's patch and start: the level loads only once both are
// in, whichever came first; a patch is written only when it is marked valid and its own
// checksum holds, and counts as received either way; patches and starts from another device
// are dropped; a lost link shows the lost-connection screen; a server that quits sends the
// client back to the connect screen with a new transport. A start on a level this game lacks
// is said in the room's message line instead of being waited past for ever, and the room's
// LEAVE, which reaches the connect and wait screens while the room's screen still shows,
// leaves for the online menu.
namespace {

// A 1024-byte patch whose first four bytes hold the CRC-32 of the whole with them zeroed.
MpOnlinePatch OnlineWaitPatch(bool present, bool goodChecksum)
{
    MpOnlinePatch m;
    m.present = present ? 1 : 0;
    for (int i = 4; i < 40; ++i)
        m.patch[i] = std::uint8_t(i * 7);
    const unsigned int crc = CMemoryStream::ComputeCRC(m.patch, int(sizeof(m.patch))) + (goodChecksum ? 0 : 1);
    CMemoryStream head(4);
    head.WriteInt(int(crc));
    std::memcpy(m.patch, head.m_buffer, 4);
    return m;
}

class OnlineClientWaitingStartTest : public MpScreensFixture
{
protected:
    void SetUp() override
    {
        MpScreensFixture::SetUp();
        char templ[] = "/tmp/online_wait_XXXXXX";
        folder = mkdtemp(templ);
        savedPath = strSavePath;
        strSavePath = folder + "/";
    }
    void TearDown() override
    {
        unlink((folder + "/data.dat").c_str());
        rmdir(folder.c_str());
        strSavePath = savedPath;
        MpScreensFixture::TearDown();
    }
    GS_OnlineClientWaitingStart* Push()
    {
        MakeComms(Comms::CONNECTION_ONLINE);
        auto* state = new GS_OnlineClientWaitingStart();
        EXPECT_TRUE(app->PushState(state));  // asks for the patch
        return state;
    }
    bool PatchWritten() const { return ExistsSaveFile(SavePathOf("data.dat")); }
    std::string folder;
    std::string savedPath;
};

TEST_F(OnlineClientWaitingStartTest, PatchChecksumTable)
{
    struct SChecksumCase
    {
        bool good;
        std::uint32_t length;
        bool matches;
    };
    static const SChecksumCase cases[] = {{true, 1024, true}, {false, 1024, false}, {true, 3, false}};
    for (const SChecksumCase& c : cases) {
        const MpOnlinePatch m = OnlineWaitPatch(true, c.good);
        EXPECT_EQ(c.matches, MpMenuScreens::PatchChecksumMatches(m.patch, c.length)) << c.good << " " << c.length;
    }
}

TEST_F(OnlineClientWaitingStartTest, StartThenPatchLoadsOnlyOnceThePatchIsIn)
{
    GS_OnlineClientWaitingStart* state = Push();
    EXPECT_TRUE(mp->m_waitingForPatch) << "the patch was asked for";
    Queue(Bytes(StartLoading(1, 0)), 0);
    Frame();
    EXPECT_TRUE(state->m_startReceived);
    EXPECT_EQ(state, app->CurrentState());
    Frame();
    EXPECT_EQ(state, app->CurrentState()) << "no level before the patch";

    Queue(Bytes(OnlineWaitPatch(true, true)), 0);
    Frame();
    EXPECT_TRUE(TopIs(GSK_LOADING));
    EXPECT_EQ("mp_one.lvc", loadedFile);
    EXPECT_TRUE(PatchWritten());
}

TEST_F(OnlineClientWaitingStartTest, PatchThenStartLoadsTheFrameAfterTheStart)
{
    GS_OnlineClientWaitingStart* state = Push();
    Queue(Bytes(OnlineWaitPatch(true, true)), 0);
    Queue(Bytes(StartLoading(1, 1)), 0);
    Frame();
    EXPECT_EQ(state, app->CurrentState()) << "the start ends the frame";
    EXPECT_EQ(1, state->m_patchesTaken);
    Frame();
    EXPECT_EQ("mp_two.lvc", loadedFile);
}

TEST_F(OnlineClientWaitingStartTest, HostilePatchesAreNotWritten)
{
    struct SPatchCase
    {
        const char* what;
        int device;
        bool present;
        bool goodChecksum;
        int cut;
        bool received;
    };
    static const SPatchCase cases[] = {
        {"a bad checksum", 0, true, false, 0, true},
        {"marked invalid", 0, false, true, 0, true},
        {"from another device", 1, true, true, 0, false},
        {"truncated", 0, true, true, 10, false},
    };
    for (const SPatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        GS_OnlineClientWaitingStart* state = Push();
        const std::vector<std::uint8_t> m = Bytes(OnlineWaitPatch(c.present, c.goodChecksum));
        Queue(m, c.device, m.size() - std::size_t(c.cut));
        Frame();
        EXPECT_FALSE(PatchWritten());
        EXPECT_EQ(0, state->m_patchesTaken);
        EXPECT_EQ(c.received, state->m_patchReceived) << "an invalid patch still lets the match start";
        // The server's refused answer ends the wait for it: no later patch message is taken
        // for this request. A message that is not its answer leaves the wait open.
        EXPECT_EQ(!c.received, mp->m_waitingForPatch);
        app->ClearStateStack();
    }
    // A patch an earlier server sent is stored: the match server's answer without a patch it
    // may take removes it (the match and the levels after it run without one); a message that
    // is not the server's answer leaves it.
    for (const SPatchCase& c : cases) {
        SCOPED_TRACE(std::string("after a stored patch: ") + c.what);
        ASSERT_TRUE(mp->MP_WritePatchToFile());
        ASSERT_TRUE(PatchWritten());
        Push();
        const std::vector<std::uint8_t> m = Bytes(OnlineWaitPatch(c.present, c.goodChecksum));
        Queue(m, c.device, m.size() - std::size_t(c.cut));
        Frame();
        EXPECT_EQ(!c.received, PatchWritten()) << "the stored patch";
        app->ClearStateStack();
    }
}

TEST_F(OnlineClientWaitingStartTest, LostLinkAndQuit)
{
    Push();
    mp->GetComms()->SetState(Comms::STATE_IDLE);
    Frame();
    EXPECT_TRUE(TopIs(KIND_LOST));
    EXPECT_EQ(0, lostReason);
    app->ClearStateStack();

    ASSERT_TRUE(app->PushState(new CKindState(1000)));  // the connect screen
    Push();
    Queue(lantest::Message(MP_MESSAGE_QUIT), 1);
    Frame();
    EXPECT_EQ(2, app->GetStateCount()) << "a quit from another device is dropped";
    Queue(lantest::Message(MP_MESSAGE_QUIT), 0);
    Frame();
    EXPECT_TRUE(TopIs(1000)) << "back to the connect screen";
    ASSERT_NE(nullptr, mp->GetComms()) << "with a new client transport";
    EXPECT_EQ(Comms::CONNECTION_ONLINE, mp->GetComms()->GetConnectionType());
    mp->MP_EndCommunication();
}

// A match server hosting a level this game does not have (the by-hand server once hosted level 1
// against the sample set's one level): the start is not played, and the player is told why
// instead of the screen waiting silently; LEAVE then reaches the online menu from the wait and
// from the connect screen.
TEST_F(OnlineClientWaitingStartTest, AStartOnAMissingLevelIsToldAndLeaveGoesToTheOnlineMenu)
{
    ASSERT_TRUE(app->PushState(new CKindState(GS_OnlineMenu::KIND)));
    GS_OnlineClientWaitingStart* state = Push();
    Queue(Bytes(OnlineWaitPatch(false, true)), 0);
    Queue(Bytes(StartLoading(1, 5)), 0);
    Frame();
    Frame();
    EXPECT_FALSE(state->m_startReceived);
    EXPECT_EQ(5, state->m_unknownLevel);
    EXPECT_NE(std::string::npos, GS_OnlineHostGame::Notice().find("map 5 ")) << GS_OnlineHostGame::Notice();
    EXPECT_TRUE(loadedFile.empty());
    EXPECT_EQ(state, app->CurrentState());

    state->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_TRUE(TopIs(GS_OnlineMenu::KIND)) << "LEAVE on the waiting screen";
    EXPECT_EQ(nullptr, mp->GetComms()) << "the match's transport ended";

    // The connect screen, before any match server answered.
    GS_OnlineClientConnectToServer* connect = new GS_OnlineClientConnectToServer();
    ASSERT_TRUE(app->PushState(connect));
    connect->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_TRUE(TopIs(GS_OnlineMenu::KIND)) << "LEAVE on the connect screen";
    GS_OnlineHostGame::ShowNotice(std::string());
}

// The waiting screen asks for the patch with the checksum of this device's game-objects library:
// computed from the library file when the application has none yet, and kept when it has one.
TEST_F(OnlineClientWaitingStartTest, TheRequestCarriesTheLibrarysChecksumComputedWhenUnset)
{
    app->m_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                         false, false, false, nullptr);
    ASSERT_NE(nullptr, app->m_device);
    const std::string libraryFolder = scratchSaveFolder + "/library";
    ASSERT_EQ(0, mkdir(libraryFolder.c_str(), 0700));
    std::vector<unsigned char> library(300);
    for (std::size_t i = 0; i < library.size(); ++i)
        library[i] = std::uint8_t(i * 13 + 7);
    ASSERT_TRUE(WriteSaveFile(libraryFolder + "/gol.bin", library.data(), library.size()));
    ASSERT_TRUE(app->m_device->getFileSystem()->addFolderFileArchive(libraryFolder.c_str(), false, true));
    const int crc = int(CMemoryStream::ComputeCRC(library.data(), int(library.size())));
    struct SChecksumCase
    {
        const char* what;
        int before;
        int sent;
    };
    const SChecksumCase cases[] = {{"unset", -1, crc}, {"already known", crc ^ 0x5A5A, crc ^ 0x5A5A}};
    for (const SChecksumCase& c : cases) {
        SCOPED_TRACE(c.what);
        app->m_referenceChecksum = c.before;
        Push();
        const auto* comms = static_cast<const lantest::CCapturingComms*>(mp->GetComms());
        const std::vector<std::uint8_t>* request = nullptr;
        for (const lantest::CCapturingComms::SSent& s : comms->sent)
            if (s.device == 0 && s.bytes.size() > std::size_t(Comms::HEADER_SIZE) &&
                s.bytes[Comms::HEADER_SIZE] == MP_MESSAGE_PATCH_REQUEST)
                request = &s.bytes;
        ASSERT_NE(nullptr, request) << "asked the host";
        ASSERT_EQ(std::size_t(Comms::HEADER_SIZE + 9), request->size());
        const int at = Comms::HEADER_SIZE + 5;
        const std::uint32_t sent = (std::uint32_t((*request)[at]) << 24) | (std::uint32_t((*request)[at + 1]) << 16) |
                                   (std::uint32_t((*request)[at + 2]) << 8) | std::uint32_t((*request)[at + 3]);
        EXPECT_EQ(c.sent, int(sent));
        EXPECT_EQ(c.sent, app->m_referenceChecksum) << "kept for the next request";
        app->ClearStateStack();
    }
}

} // namespace
