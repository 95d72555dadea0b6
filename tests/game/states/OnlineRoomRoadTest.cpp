// The road from the online menu into a room, against our web and lobby test servers: the menu
// makes a room from the match choices of the menus (or changes its room after a match) and
// opens the skin screen; quick play and the room search join rooms that another player made,
// with the player's team and the loadout that the room's mode asks for; the filter screen
// watches the lobby connection like every online screen.
#include "game/app/CGameSettings.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_SelectSkin.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "tests/game/menus/OnlineLoginFixture.h"

#include <memory>
#include <string>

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
    Press("ChangeState: Quick");
    ASSERT_TRUE(Frames([&] { return dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()) != nullptr; }));
    ASSERT_TRUE(LobbyUntil([&] { return Lobby().GetRoomKind() == 1; }));
    EXPECT_EQ(2, mp.m_teamChoice);
    EXPECT_FALSE(Lobby().m_loadoutPending);
    EXPECT_FALSE(CGameSettings::Singleton->m_mpAimAssist);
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
