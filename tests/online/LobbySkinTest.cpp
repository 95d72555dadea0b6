// The game-side lobby: error classes and texts, the back rules, each reply and notification with
// crafted bodies (limits of rooms and players, the match server only for the current room while
// launching), and two skins that meet in a room on our lobby server, launch, and reach the match
// server it names.
#include "LobbyTestSupport.h"

#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lobbytestsupport;
using onlinetest::LobbyTestServer;
using onlinetestsupport::g_now;
using onlinetestsupport::Pump;

namespace {

using S = LobbyTestServer;

// A received body positioned where the skin starts reading.
std::unique_ptr<DataPacketLobby> Body(const std::string& fields)
{
    // The size is passed explicitly, so zero bytes inside the fields count as part of the body.
    // Callers use the packet as a temporary within one call expression, where both the string and
    // the packet live until that call returns.
    std::unique_ptr<DataPacketLobby> p(new DataPacketLobby());
    p->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return p;
}

// The same record layout serves the player lists of the join and rejoin replies and the
// notifications 17 and 47: two strings, a status byte and the parameters. The tests look players
// up by the first string.
std::string PlayerRecord(const std::string& name, int status)
{
    return S::Str(name) + S::Str("s" + name) + S::U8(status) + S::Str("par");
}

// The tests read the id back as roomId and the last string as gameParameters. The fields between
// them still have to be present and in this order, or the next record in a list would be read from
// the wrong place.
std::string RoomRecord(int32_t id, int maxPlayers)
{
    return S::I32(id) + S::Str("h") + S::Str("h2") + S::U8(maxPlayers) + S::U8(0) + S::U8(1) + S::U8(0) + S::I32(1) +
           S::I32(2) + S::Str("game");
}

class LobbySkinFixture : public ::testing::Test
{
protected:
    // The clock is a global that tests push forward, so each test starts again from the same
    // value. That value is not 0, because a launch time of 0 is what the tests take to mean that
    // no launch is being timed.
    LobbySkinFixture()
    {
        QX_API_SetTimeSourceForTests(onlinetestsupport::Now);
        g_now = 700000;
    }
    // Takes the test clock out again, so that it does not stay installed for tests outside this
    // fixture.
    ~LobbySkinFixture() override { QX_API_SetTimeSourceForTests(nullptr); }

    // A skin logged in as "me" in a room of its own (id 101) with one guest, "you".
    void InRoom(CLobbySkin& skin, int ownStatus)
    {
        // The state has to be set before each reply is handed in, since the skin drops a reply
        // that does not fit its state. Tests that depend on the room's id write roomId themselves
        // after this helper returns.
        skin.SetOnlineState(LOBBY_LOGIN, LOBBY_NONE);
        // The login reply gives the skin its own name. The join reply below lists both players
        // without marking which is local, so "me" has to be known first.
        skin.OnMPLoginSuccess(Body(S::Str("me") + S::Str("me2")).get());
        skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
        skin.ClearAllRoomAndPlayer(true);
        // "you" lands at index 0 and "me" at index 1, an order the notification test relies on
        // when the first player leaves. For ownStatus, 2 is a player who is not ready and 3 one
        // who is; only the latter enters the match when the server is named.
        skin.OnMPJoinSessionSuccess(
            Body(S::I32(2) + PlayerRecord("you", 2) + PlayerRecord("me", ownStatus)).get());
        skin.OnMPCreateSessionSuccess(nullptr);  // not in LOBBY_CREATE_ROOM: ignored
        // A fatal assertion returns from this helper only. The calling test is marked as failed
        // but still runs on.
        ASSERT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
        ASSERT_NE(nullptr, skin.GetCurrentPlayer());
    }
};

TEST_F(LobbySkinFixture, ErrorClassesAndTexts)
{
    // The class decides what going back does, as BackRules shows: 1 ends the session (16434), 2
    // leaves the room (16417), and 3 only returns to the previous screen (16416). Class 0 is no
    // error.
    struct SErrorCase { int code; int errorClass; const char* text; };
    // Class and text are independent: 41 is a class 1 error without a text. The texts are compared
    // byte for byte, including the trailing space in the one for 16425.
    const SErrorCase cases[] = {
        {0, 0, nullptr},
        {16433, 0, nullptr},
        {-2, 1, "Lost the connect, please login again"},
        {16434, 1, "Lost the connect, please login again"},
        {16464, 1, "The same account is logined, occupied by other"},
        {41, 1, nullptr},
        {16385, 1, "Undefined parameter value in respone"},
        {16399, 2, "This room has been destroyed"},
        {16417, 2, "Failed when launch game"},
        {16425, 2, "Failed when create room "},
        {16512, 2, "Failed when launch game"},
        {16398, 3, "This room is full or locked"},
        {16416, 3, "Wait a moment, not all player ready"},
        {16430, 3, "This room is full or locked"},
        {16409, 1, "This function is provide for master"},
        {16421, 1, "First you must join into a room"},
        {16422, 1, "This function is provide for player"},
    };
    for (const SErrorCase& c : cases) {
        CLobbySkin skin;
        skin.m_errorCode = c.code;
        EXPECT_EQ(c.errorClass, skin.IsLobbyError()) << c.code;
        const char* text = skin.ShowErrorMSG();
        // A std::string must not be built from a null pointer, so a missing text is compared as
        // "(none)", which also reads well in a failure message.
        EXPECT_EQ(std::string(c.text ? c.text : "(none)"), std::string(text ? text : "(none)")) << c.code;
    }
}

TEST_F(LobbySkinFixture, BackRules)
{
    LobbyService service;  // the client reads "oconf.bar"
    // "back" is the return state set beforehand and "after" the state expected once the skin has
    // gone back. An error of class 1 or 2 overrides "back": 16417 with LOBBY_IN_ROOM as its return
    // state still ends in LOBBY_LEAVE_ROOM, and 16434 with LOBBY_MAIN ends in LOBBY_NONE.
    struct SBackCase { int error; bool disconnect; LobbyState state; LobbyState back; LobbyState after; bool keepsClient; };
    const SBackCase cases[] = {
        {16417, false, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_LEAVE_ROOM, true},
        {16512, true, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_LEAVE_ROOM, true},
        {16399, false, LOBBY_JOIN_ROOM, LOBBY_MAIN, LOBBY_LEAVE_ROOM, true},
        {16434, false, LOBBY_IN_ROOM, LOBBY_MAIN, LOBBY_NONE, false},
        {0, false, LOBBY_ROOM_LIST, LOBBY_MAIN, LOBBY_MAIN, true},
        {0, true, LOBBY_ROOM_LIST, LOBBY_MAIN, LOBBY_MAIN, false},
        {0, false, LOBBY_MAIN, LOBBY_NONE, LOBBY_NONE, false},
        {16416, false, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_IN_ROOM, true},
    };
    for (const SBackCase& c : cases) {
        CLobbySkin skin(_FRIEND_LIST(), service.Address().c_str(), "me", 1, 2);
        // Connecting first gives the skin a client. Without one, the rows that expect it to be
        // dropped would pass for the wrong reason.
        skin.IsHandleEventConnect();
        skin.SetOnlineState(c.state, c.back);
        skin.m_errorCode = c.error;
        // With no error, the argument alone decides about the client in the two LOBBY_ROOM_LIST
        // rows: both end in LOBBY_MAIN, but only false keeps it. For 16512 the room is left first,
        // so the client stays even with true.
        skin.IsHandleEventBack(c.disconnect);
        EXPECT_EQ(c.after, skin.GetLobbyState()) << c.error;
        EXPECT_EQ(c.keepsClient, skin.GetClient() != nullptr) << c.error;
        // Leaving a room is a step of its own that needs the client and then goes on to
        // LOBBY_MAIN, whatever return state the row had set.
        if (c.after == LOBBY_LEAVE_ROOM) {
            EXPECT_EQ(LOBBY_MAIN, skin.GetReturnState());
        } else {
            // Going back without leaving a room settles at once: no return state, no pending work,
            // and the error is cleared so that it does not show up on the next screen.
            EXPECT_EQ(LOBBY_NONE, skin.GetReturnState()) << c.error;
            EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState()) << c.error;
            EXPECT_EQ(0, skin.m_errorCode) << c.error;
        }
    }
}

TEST_F(LobbySkinFixture, LoginNamesMustBeOneToFifteenBytes)
{
    struct SNameCase { std::string body; OnlineSubState sub; };
    // The limit applies to the first name: 15 bytes pass, 16 and 0 fail. The last row has a valid
    // first name but ends before the second string, which also counts as a failed login.
    const SNameCase cases[] = {
        {S::Str("me") + S::Str("me2"), ONLINE_SUB_DONE},
        {S::Str(std::string(15, 'a')) + S::Str("x"), ONLINE_SUB_DONE},
        {S::Str(std::string(16, 'a')) + S::Str("x"), ONLINE_SUB_ERROR},
        {S::Str("") + S::Str("x"), ONLINE_SUB_ERROR},
        {S::Str("me"), ONLINE_SUB_ERROR},
    };
    for (const SNameCase& c : cases) {
        CLobbySkin skin;
        skin.SetOnlineState(LOBBY_LOGIN, LOBBY_NONE);
        skin.OnMPLoginSuccess(Body(c.body).get());
        EXPECT_EQ(c.sub, skin.GetSubState()) << Hex(c.body);
    }
}

TEST_F(LobbySkinFixture, ListsAndPlayersStayWithinTheirLimits)
{
    CLobbySkin skin;
    std::string rooms = S::I32(60);
    // Ids run one ahead of the index, so GetRoom(49) must be room 50. That shows the first records
    // of an overlong list are kept, in order.
    for (int i = 0; i < 60; ++i)
        rooms += RoomRecord(i + 1, 4);
    skin.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    skin.OnMPListSessionSuccess(Body(rooms).get());
    EXPECT_EQ(0, skin.GetRoomCount()) << "a list reply in a room changes nothing";
    // The same body counts now, because a search is waiting for it. Accepting it also moves the
    // skin on to LOBBY_ROOM_LIST.
    skin.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    skin.OnMPListSessionSuccess(Body(rooms).get());
    EXPECT_EQ(CLobbySkin::MaxRooms, skin.GetRoomCount());
    EXPECT_EQ(LOBBY_ROOM_LIST, skin.GetLobbyState());
    EXPECT_EQ(50, skin.GetRoom(49)->roomId);
    EXPECT_EQ("game", skin.GetRoom(0)->gameParameters);

    skin.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    // The body claims a million rooms but holds two, so reading must stop where the data ends. A
    // result of exactly 2 also shows that a new list replaces the previous one instead of adding
    // to it.
    skin.OnMPListSessionSuccess(Body(S::I32(1000000) + RoomRecord(7, 4) + RoomRecord(8, 4)).get());
    EXPECT_EQ(2, skin.GetRoomCount()) << "the count is capped by the records present";

    // Only indexes 0 and 1 exist at this point. An index past the end, or the negative one below,
    // must not start a request, and the sub state staying idle is the sign of that.
    skin.IsHandleEventJoinRoom(5, 0, nullptr);
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState()) << "no room 5: nothing happens";
    skin.IsHandleEventRoomInfo(-1);
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState());

    // 14 is the true number of records: 12 players, one watcher and one without a name.
    std::string players = S::I32(14);
    for (int i = 0; i < 12; ++i)
        players += PlayerRecord("p" + std::to_string(i), 2);
    players += PlayerRecord("watcher", 4) + S::Str("") + S::Str("x") + S::U8(2) + S::Str("");  // no name: dropped
    skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    skin.OnMPJoinSessionSuccess(Body(players).get());
    EXPECT_EQ(CLobbySkin::MaxPlayers, skin.GetPlayerCount());
    // Status 4 makes the watcher a spectator, who is counted apart and so still gets in although
    // the player list is at its limit.
    EXPECT_EQ(1, skin.GetSpectatorCount());
    // The kind is 2 for someone who joined another player's room, and 1 for the host.
    EXPECT_EQ(2, skin.GetRoomKind());
}

TEST_F(LobbySkinFixture, NotificationsChangeTheRoom)
{
    CLobbySkin skin;
    InRoom(skin, 2);
    ASSERT_EQ("me", skin.GetCurrentPlayer()->name);
    // Type 17 appends a player, so "eve" gets index 2 behind "you" and "me". The next two
    // notifications find her by name and change one field each: 38 the parameters and 41 the
    // status.
    skin.OnMPProcessPushMessages(Body(PlayerRecord("eve", 2)).get(), 17);
    EXPECT_EQ(3, skin.GetPlayerCount());
    skin.OnMPProcessPushMessages(Body(S::Str("eve") + S::Str("x") + S::Str("new")).get(), 38);
    EXPECT_EQ("new", skin.GetPlayer(2)->parameters);
    skin.OnMPProcessPushMessages(Body(S::Str("eve") + S::Str("x") + S::U8(3)).get(), 41);
    EXPECT_EQ(3, skin.GetPlayer(2)->status);
    skin.OnMPProcessPushMessages(Body(S::Str("room game")).get(), 35);
    EXPECT_EQ("room game", skin.GetCurrentRoom()->gameParameters);

    // The first player, the host, leaves: the local player's record moves up and stays current.
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->hostName = "you";
    // The list goes from you, me, eve to me, eve, so the local player moves from index 1 to 0. A
    // current player remembered by its old position would now be "eve", which the name check below
    // would catch.
    skin.OnMPProcessPushMessages(Body(S::Str("me") + S::Str("you")).get(), 21);
    EXPECT_EQ(2, skin.GetPlayerCount());
    EXPECT_EQ("me", skin.GetCurrentPlayer()->name);
    EXPECT_EQ(1, skin.GetRoomKind()) << "the local player became the host";

    // 47: a new player is dropped once the room is full.
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->maxPlayers = 2;
    skin.OnMPProcessPushMessages(Body(PlayerRecord("late", 2)).get(), 47);
    EXPECT_EQ(2, skin.GetPlayerCount());
    EXPECT_TRUE(skin.m_playerUpdate);
    // "eve" is already in the list, so the same type 47 that just dropped "late" updates her
    // record. A full room blocks additions, not updates.
    skin.OnMPProcessPushMessages(Body(PlayerRecord("eve", 3)).get(), 47);
    EXPECT_EQ(2, skin.GetPlayerCount()) << "an update replaces";

    // Unknown types are stored and ignored; records that end early change nothing.
    skin.OnMPProcessPushMessages(Body(std::string()).get(), 99);
    EXPECT_EQ(99, skin.GetLastPushType());
    // A single byte cannot hold a player record, so nothing may be added, not even a partly filled
    // player.
    skin.OnMPProcessPushMessages(Body(S::U8(0)).get(), 17);
    EXPECT_EQ(2, skin.GetPlayerCount());

    // Type 32 naming the local player removes the whole room rather than one record: the skin
    // returns to the main screen with its rooms and players cleared.
    skin.OnMPProcessPushMessages(Body(S::Str("me") + S::Str("me")).get(), 32);
    EXPECT_EQ(LOBBY_MAIN, skin.GetLobbyState()) << "kicked out";
    EXPECT_EQ(0, skin.GetRoomCount());
    EXPECT_EQ(0, skin.GetPlayerCount());
}

TEST_F(LobbySkinFixture, TheMatchServerCountsOnlyForTheCurrentRoomWhileLaunching)
{
    // The room id is left off so that each row can append its own or, in the last row, none at
    // all.
    const std::string good = S::Str("127.0.0.1") + S::I16(1) + S::I16(7891);
    struct SServerCase { const char* what; LobbyState state; std::string body; bool taken; };
    const SServerCase cases[] = {
        {"launching, our room", LOBBY_LAUNCH, good + S::I32(101), true},
        {"in the room, no launch", LOBBY_IN_ROOM, good + S::I32(101), false},
        {"another room", LOBBY_LAUNCH, good + S::I32(102), false},
        {"port 0", LOBBY_LAUNCH, S::Str("127.0.0.1") + S::I16(1) + S::I16(0) + S::I32(101), false},
        {"not an address", LOBBY_LAUNCH, S::Str("1.2.3.4; rm") + S::I16(1) + S::I16(7891) + S::I32(101), false},
        {"host name", LOBBY_LAUNCH, S::Str("match.test") + S::I16(1) + S::I16(7891) + S::I32(101), true},
        {"no room id", LOBBY_LAUNCH, good, false},
    };
    for (const SServerCase& c : cases) {
        CLobbySkin skin;
        InRoom(skin, 3);
        const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->roomId = 101;
        // Type 44 announces the launch and stamps the launch time. It runs for every row, so the
        // later check that the time was cleared can tell a taken server from a refused one.
        skin.OnMPProcessPushMessages(Body(std::string()).get(), 44);
        EXPECT_EQ(LOBBY_LAUNCH, skin.GetLobbyState()) << c.what;
        EXPECT_NE(0u, skin.GetLaunchTime());
        // Puts the skin into the row's state after the launch has begun. In the LOBBY_IN_ROOM row
        // the launch time is therefore set, and the state alone is what gets the server refused.
        skin.SetOnlineState(c.state, LOBBY_IN_ROOM);
        skin.SetOnlineSubState(ONLINE_SUB_DONE);
        skin.OnMPProcessPushMessages(Body(c.body).get(), 50);
        EXPECT_EQ(c.taken, skin.GetGameServerPort() == 7891) << c.what;
        EXPECT_EQ(c.taken ? LOBBY_IN_GAME : c.state, skin.GetLobbyState()) << c.what;
        // Taking the server ends the wait by setting the launch time to 0. A refused notification
        // leaves it running, so a bad message cannot switch off the launch's time limit.
        EXPECT_EQ(c.taken, skin.GetLaunchTime() == 0) << c.what;
    }

    // Ready or not: a player who is not ready keeps the address but stays in the launch.
    CLobbySkin waiting;
    // Status 2 is the only difference from the accepted row above, where the local player had
    // status 3 and went straight into the match.
    InRoom(waiting, 2);
    const_cast<_ROOM_INFO*>(waiting.GetCurrentRoom())->roomId = 101;
    waiting.OnMPProcessPushMessages(Body(std::string()).get(), 44);
    waiting.OnMPProcessPushMessages(Body(good + S::I32(101)).get(), 50);
    EXPECT_EQ(LOBBY_LAUNCH, waiting.GetLobbyState());
    EXPECT_EQ("127.0.0.1", waiting.GetGameServerAddress());
}

TEST_F(LobbySkinFixture, ARejoinDuringARunningMatchGoesBackToIt)
{
    // "running" is the byte that says whether the match still goes on. With 0 the player is back
    // in the room; with 1 the address and port decide between entering the match and waiting for a
    // server.
    struct SRejoinCase { const char* what; int running; std::string address; int port; LobbyState after; };
    const SRejoinCase cases[] = {
        {"room waits", 0, "", 0, LOBBY_IN_ROOM},
        {"match runs, server named", 1, "127.0.0.1", 7891, LOBBY_IN_GAME},
        {"match runs, no server yet", 1, "", 0, LOBBY_LAUNCH},
        {"match runs, port 0", 1, "127.0.0.1", 0, LOBBY_LAUNCH},
        {"match runs, address with a path", 1, "../x", 7891, LOBBY_LAUNCH},
    };
    for (const SRejoinCase& c : cases) {
        CLobbySkin skin;
        InRoom(skin, 3);
        skin.OnMPGameOver();  // no client: the rejoin request fails, the state is set
        ASSERT_EQ(LOBBY_REJOIN, skin.GetLobbyState()) << c.what;
        // The running flag, address, port and player list come in this fixed order behind the
        // room's own fields. The address is present even when empty, so the fields after it are
        // still read from the right place.
        const std::string body = S::Str("you") + S::U8(1) + S::U8(0) + S::U8(4) + S::Str("g") + S::U8(c.running) +
                                 S::Str(c.address) + S::I16(2) + S::I16(c.port) + S::I32(2) +
                                 PlayerRecord("you", 2) + PlayerRecord("me", 2);
        skin.OnMPRejoinLobbySuccess(Body(body).get(), false);
        EXPECT_EQ(c.after, skin.GetLobbyState()) << c.what;
        // An unusable address or a port of 0 is treated as if no server had been named. The port
        // 7891 in the row with "../x" must therefore not be stored either.
        EXPECT_EQ(c.after == LOBBY_IN_GAME, skin.GetGameServerPort() == 7891) << c.what;
        EXPECT_EQ(2, skin.GetPlayerCount()) << c.what;
        // The reply rebuilds the player list, so the local player has to be found in it again by
        // name.
        EXPECT_EQ("me", skin.GetCurrentPlayer()->name) << c.what;
        EXPECT_FALSE(skin.IsGameOver());
    }
}

TEST_F(LobbySkinFixture, WhileHeldTheLaunchNotificationsDoNotMoveTheState)
{
    CLobbySkin skin;
    InRoom(skin, 3);
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->roomId = 101;
    // While this flag is set, notifications still record the launch time and the server, but
    // moving the state is left to the screens.
    skin.m_holdFlag = true;
    skin.OnMPProcessPushMessages(Body(std::string()).get(), 44);
    EXPECT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
    EXPECT_NE(0u, skin.GetLaunchTime());
    // The state is still LOBBY_IN_ROOM here, which gets the server refused in the table of the
    // earlier test. A held skin has to take it all the same, since the notification 44 could not
    // move it to LOBBY_LAUNCH.
    skin.OnMPProcessPushMessages(Body(S::Str("127.0.0.1") + S::I16(1) + S::I16(7891) + S::I32(101)).get(), 50);
    EXPECT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
    EXPECT_EQ(7891, skin.GetGameServerPort()) << "the screens read it when they let go";
    EXPECT_EQ(0u, skin.GetLaunchTime());
}

TEST_F(LobbySkinFixture, ALaunchWithoutServerFailsAfter30000Ms)
{
    LobbyService service;
    CLobbySkin skin(_FRIEND_LIST(), service.Address().c_str(), "me", 1, 2);
    skin.IsHandleEventConnect();
    InRoom(skin, 3);
    skin.SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM);
    // The reply to the launch request only confirms it. The sub state is done, but the skin keeps
    // waiting in LOBBY_LAUNCH for the match server to be named.
    skin.OnMPStartGameSuccess(nullptr);
    EXPECT_EQ(ONLINE_SUB_DONE, skin.GetSubState());
    // The limit is exclusive: exactly 30000 ms after the launch there is no error yet, and one
    // millisecond more sets 16512. That code is of class 2, so going back from it leaves the room.
    g_now += 30000;
    skin.Update();
    EXPECT_EQ(0, skin.m_errorCode);
    g_now += 1;
    skin.Update();
    EXPECT_EQ(16512, skin.m_errorCode);
    EXPECT_EQ(ONLINE_SUB_ERROR, skin.GetSubState());
    EXPECT_STREQ("Failed when launch game", skin.ShowErrorMSG());
}

TEST_F(LobbySkinFixture, NetworkErrorsSpareARunningMatchAndKeepTheSameAccountCode)
{
    CLobbySkin skin;
    // A running match does not depend on the lobby connection, so losing that connection must
    // leave neither an error nor a changed state behind.
    skin.SetOnlineState(LOBBY_IN_GAME, LOBBY_IN_ROOM);
    skin.OnMPNetworkError(-2);
    EXPECT_EQ(LOBBY_IN_GAME, skin.GetLobbyState());
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState());
    EXPECT_EQ(0, skin.m_errorCode);

    skin.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    skin.OnMPProcessPushMessages(Body(S::Str("elsewhere")).get(), 80);
    EXPECT_EQ(16464, skin.m_errorCode);
    // The connection is lost right after the account is taken over. If -2 replaced 16464, the
    // player would read of a lost connection instead of the real reason.
    skin.OnMPNetworkError(-2);
    EXPECT_EQ(16464, skin.m_errorCode);
    EXPECT_EQ(ONLINE_SUB_ERROR, skin.GetSubState());
}

// ---- End to end -------------------------------------------------------------------------------

class LobbyMeeting : public LobbySkinFixture
{
protected:
    // Both skins are updated in every round, because what one does reaches the other only through
    // the server and its notifications. Waiting on one alone would leave the other's messages
    // unread.
    bool Frames(const std::function<bool()>& done)
    {
        return Pump(
            [&] {
                host.Update();
                guest.Update();
            },
            done, 4000);
    }
    // The skin moves from LOBBY_CONNECT to LOBBY_LOGIN by itself, so the login is complete only
    // when that state is reached and its sub state is done. The state alone would also match while
    // the reply is pending.
    bool Login(CLobbySkin& skin)
    {
        skin.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
        skin.IsHandleEventConnect();
        return Frames([&] { return skin.GetLobbyState() == LOBBY_LOGIN && skin.GetSubState() == ONLINE_SUB_DONE; });
    }
    // Plays the part of a lobby screen: it sets the state the request belongs to, sends the
    // request and runs frames until both the state and the sub state match. The return state is
    // LOBBY_MAIN for each step; a test that needs another sets it itself.
    bool Step(CLobbySkin& skin, LobbyState state, const std::function<void()>& action, LobbyState until,
              OnlineSubState sub)
    {
        skin.SetOnlineState(state, LOBBY_MAIN);
        action();
        return Frames([&] { return skin.GetLobbyState() == until && skin.GetSubState() == sub; });
    }

    // Declared before the skins because their initializers ask it for its address. Members are
    // destroyed in reverse order, so it also outlives their connections.
    LobbyService service;
    CLobbySkin host{_FRIEND_LIST(), service.Address().c_str(), "hostuser", 4711, 1};
    CLobbySkin guest{_FRIEND_LIST(), service.Address().c_str(), "guestuser", 4711, 2};
};

TEST_F(LobbyMeeting, TwoSkinsMeetInARoomLaunchAndReachTheMatchServer)
{
    // The match server: a datagram socket of ours that the lobby names.
    const int match = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one. getsockname below
    // reads it back for the lobby to announce.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    ASSERT_EQ(0, ::bind(match, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    getsockname(match, reinterpret_cast<sockaddr*>(&at), &length);
    service.server.SetMatchServer("127.0.0.1", 3, ntohs(at.sin_port));

    ASSERT_TRUE(Login(host));
    ASSERT_TRUE(Login(guest));
    EXPECT_EQ("hostuser", host.GetOwnName());

    // The skin expects the reply in LOBBY_CREATE_ROOM, which Step sets before the action runs. Old
    // rooms and players are cleared before the request goes out.
    ASSERT_TRUE(Step(host, LOBBY_CREATE_ROOM, [&] {
        host.ClearAllRoomAndPlayer(true);
        host.IsHandleEventCreatRoom(nullptr, "map=2", "red");
    }, LOBBY_IN_ROOM, ONLINE_SUB_IDLE));
    EXPECT_EQ(1, host.GetRoomKind());

    ASSERT_TRUE(Step(guest, LOBBY_SEARCH_LIST, [&] { guest.IsHandleEventFilterRoom_Condition(); }, LOBBY_ROOM_LIST,
                     ONLINE_SUB_IDLE));
    ASSERT_EQ(1, guest.GetRoomCount());
    EXPECT_EQ("map=2", guest.GetRoom(0)->gameParameters);
    ASSERT_TRUE(Step(guest, LOBBY_JOIN_ROOM, [&] { guest.IsHandleEventJoinRoom(0, 0, "blue"); }, LOBBY_IN_ROOM,
                     ONLINE_SUB_IDLE));
    EXPECT_EQ(2, guest.GetPlayerCount());
    // The guest's own reply and the host's notification travel on different connections, so the
    // host may learn of the guest some frames later.
    ASSERT_TRUE(Frames([&] { return host.GetPlayerCount() == 2; })) << "the host hears of the guest";

    // Unlike creating or joining, getting ready does not move the state. Only the sub state shows
    // that the reply came, and the caller sets the next state. Both players must be ready for the
    // launch to take them into the match.
    ASSERT_TRUE(Step(guest, LOBBY_SET_READY, [&] { guest.IsHandleEventSetReady(); }, LOBBY_SET_READY, ONLINE_SUB_DONE));
    ASSERT_TRUE(Step(host, LOBBY_SET_READY, [&] { host.IsHandleEventSetReady(); }, LOBBY_SET_READY, ONLINE_SUB_DONE));
    // The guest sends nothing for the launch. Back in LOBBY_IN_ROOM, it is carried along by the
    // notifications 44 and 50, while the host starts in LOBBY_LAUNCH and makes the request.
    guest.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    host.SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM);
    host.IshandleEventLaunch();
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_IN_GAME && guest.GetLobbyState() == LOBBY_IN_GAME; }));

    for (CLobbySkin* skin : {&host, &guest}) {
        EXPECT_EQ("127.0.0.1", skin->GetGameServerAddress());
        EXPECT_EQ(3, skin->GetGameServerValue());
        EXPECT_EQ(ntohs(at.sin_port), skin->GetGameServerPort());
        // What the multiplayer transport does with them: a datagram to the match server.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(skin->GetGameServerPort());
        inet_pton(AF_INET, skin->GetGameServerAddress().c_str(), &to.sin_addr);
        const std::string hello = skin->GetOwnName();
        EXPECT_EQ(ssize_t(hello.size()),
                  ::sendto(s, hello.data(), hello.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
        ::close(s);
        char got[64] = {};
        // The datagram is already queued at the match socket, so closing the sender first loses
        // nothing. Reading it before the next skin sends keeps the two names apart.
        EXPECT_EQ(ssize_t(hello.size()), ::recv(match, got, sizeof(got), 0));
        EXPECT_EQ(hello, std::string(got));
    }
    ::close(match);

    // After the match both go back to the room.
    host.OnMPGameOver();
    // OnMPGameOver asks the server to rejoin. The room is waiting again, so the reply leads to
    // LOBBY_IN_ROOM and the old server address is forgotten.
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_IN_ROOM; }));
    EXPECT_FALSE(host.IsGameOver());
    EXPECT_TRUE(host.GetGameServerAddress().empty());

    // Leaving the lobby ends with no client.
    host.SetOnlineState(LOBBY_DISCONNECT, LOBBY_NONE);
    host.IsHandleDisconnect();
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_NONE; }));
    // The state reaches LOBBY_NONE first; the client is expected to be gone only after one more
    // frame.
    host.Update();
    EXPECT_EQ(nullptr, host.GetClient());
}

TEST_F(LobbyMeeting, TheSameAccountElsewhereEndsTheFirstSession)
{
    // Has the same account name and numbers as host, which is what makes the server end the
    // earlier session. Frames does not know this skin, so the test pumps the pair itself.
    CLobbySkin twin{_FRIEND_LIST(), service.Address().c_str(), "hostuser", 4711, 1};
    ASSERT_TRUE(Login(host));
    twin.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    twin.IsHandleEventConnect();
    ASSERT_TRUE(Pump(
        [&] {
            host.Update();
            twin.Update();
        },
        [&] { return host.GetSubState() == ONLINE_SUB_ERROR; }, 4000));
    EXPECT_EQ(80, host.GetLastPushType());
    EXPECT_EQ(16464, host.m_errorCode);
    EXPECT_EQ(1, host.IsLobbyError());
    EXPECT_STREQ("The same account is logined, occupied by other", host.ShowErrorMSG());
    EXPECT_EQ(0, host.GetClient()->GetLobbyState());
    // 16464 is of class 1, so going back ends in LOBBY_NONE without a client even though no
    // disconnect is asked for.
    host.IsHandleEventBack(false);
    EXPECT_EQ(LOBBY_NONE, host.GetLobbyState());
    EXPECT_EQ(nullptr, host.GetClient());
}

// The friend list counts all its friends but packs only the first 20 names: the search for
// friends' rooms (the filter screen's "join the first room found") counts the names it carries,
// so the server reads each of them and then the conditions.
TEST_F(LobbyMeeting, AFriendSearchCountsTheNamesItCarries)
{
    _FRIEND_LIST friends;
    friends.Reset(25);
    for (int i = 0; i < 25; ++i) {
        const std::string name = "friend" + std::to_string(i);
        friends.names.push_back(name);
        // Each packed name is a two-byte length, high byte first, and then its bytes. The high
        // byte is 0 because these names are short. All 25 names go into the plain list, but only
        // the first 20 are packed.
        if (i < _FRIEND_LIST::PackedNames) {
            friends.packed.push_back(0);
            friends.packed.push_back(uint8_t(name.size()));
            friends.packed.insert(friends.packed.end(), name.begin(), name.end());
        }
    }
    friends.stored = 25;
    CLobbySkin seeker{friends, service.Address().c_str(), "seeker", 4711, 5};
    seeker.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    seeker.IsHandleEventConnect();
    ASSERT_TRUE(Pump([&] { seeker.Update(); },
                     [&] { return seeker.GetLobbyState() == LOBBY_LOGIN && seeker.GetSubState() == ONLINE_SUB_DONE; }));
    seeker.SetOnlineState(LOBBY_SEARCH_FRIENDS, LOBBY_MAIN);
    seeker.IsHandleEventFilterRoom_Friend(1, nullptr);
    ASSERT_TRUE(Pump([&] { seeker.Update(); }, [&] { return seeker.GetLobbyState() == LOBBY_ROOM_LIST; }));

    std::string frame;
    // Keeps the last request of type 99, the friend search, in case there are several.
    for (const onlinetest::SLobbyRequest& r : service.server.Requests())
        if (r.type == 99)
            frame = r.frame;
    // Length (2), 01 02, type (4), user (4), count, 0 (4), flag, count, names, no conditions (0).
    ASSERT_GT(frame.size(), size_t(17));
    // Goes through uint8_t because char may be signed, and a byte above 127 would otherwise come
    // out negative.
    const auto byte = [&](size_t at) { return int(uint8_t(frame[at])); };
    // The first count follows 2 + 2 + 4 + 4 = 12 bytes. The four zero bytes and the flag take 13
    // to 17, so the second count is at 18 and the names begin at 19. Both must say 20, not 25.
    EXPECT_EQ(20, byte(12));
    EXPECT_EQ(20, byte(18));
    size_t at = 19;
    int names = 0;
    // Steps over one name per round and stops before the final conditions byte. friend0 to friend9
    // take 9 bytes each with their length and friend10 to friend19 take 10, so the walk ends at 19
    // + 90 + 100 = 209 in a frame of 210 bytes.
    while (at + 2 <= frame.size() - 1) {
        at += 2 + size_t((byte(at) << 8) | byte(at + 1));
        ++names;
    }
    EXPECT_EQ(20, names);
    EXPECT_EQ(frame.size() - 1, at);  // the conditions byte follows the last name
    EXPECT_EQ(0, byte(frame.size() - 1));
}

TEST_F(LobbyMeeting, TheOnlineManagerUpdatesTheLobbyItOwns)
{
    QorvexManager manager;
    // The manager becomes the owner below; this raw pointer is only for looking at the skin and
    // must not be used after SetLobbySkin(nullptr).
    CLobbySkin* skin = new CLobbySkin(_FRIEND_LIST(), service.Address().c_str(), "owned", 4711, 3);
    manager.SetLobbySkin(std::unique_ptr<CLobbySkin>(skin));
    skin->SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    skin->IsHandleEventConnect();
    // Only the manager is updated here, so the login can complete only if it passes the update on
    // to its skin.
    ASSERT_TRUE(Pump([&] { manager.Update(); },
                     [&] { return skin->GetLobbyState() == LOBBY_LOGIN && skin->GetSubState() == ONLINE_SUB_DONE; }));
    EXPECT_EQ("owned", skin->GetOwnName());
    manager.SetLobbySkin(nullptr);  // its client disconnects with it
    // The server notices the closed connection a little later, hence the wait. The fixture's host
    // and guest never connect in this test, so the count can reach 0.
    EXPECT_TRUE(Pump([] {}, [&] { return service.server.OpenConnections() == 0; }));
}

// The lobby of online.sh knows each account by the name its player chose: the login's account
// number ("100", as the web service numbers accounts) comes back as that name, which the room
// and the room list then show; an account without a name keeps its id.
TEST_F(LobbyMeeting, PlayersCarryTheNamesTheirAccountsChose)
{
    // Set before the login, because the login reply is what brings the chosen name to the skin.
    service.server.SetAccountName("hostuser", "player1");
    ASSERT_TRUE(Login(host));
    ASSERT_TRUE(Login(guest));
    EXPECT_EQ("player1", host.GetOwnName());
    EXPECT_EQ("guestuser", guest.GetOwnName());
    ASSERT_TRUE(Step(host, LOBBY_CREATE_ROOM, [&] {
        host.ClearAllRoomAndPlayer(true);
        host.IsHandleEventCreatRoom(nullptr, "map=2", "red");
    }, LOBBY_IN_ROOM, ONLINE_SUB_IDLE));
    ASSERT_TRUE(Step(guest, LOBBY_SEARCH_LIST, [&] { guest.IsHandleEventFilterRoom_Condition(); }, LOBBY_ROOM_LIST,
                     ONLINE_SUB_IDLE));
    ASSERT_EQ(1, guest.GetRoomCount());
    // The guest sees the chosen name in the room list as well, so the server uses it for the
    // room's host and not just in the host's own login reply.
    EXPECT_EQ("player1", guest.GetRoom(0)->hostName);
}

} // namespace
