// The lobby from the server's side. Input byte 0 picks the mode (bit 0) and a receive chunk size.
// Stream mode: byte 1 is a count A of action bytes that follow; the rest is what the server sends.
// A CLobbySkin with its lobby client reads that stream through a scripted socket (receiveDataLen,
// frame by frame) while every fourth update performs the next action (the screen operations that
// put requests in flight), so replies meet pending requests and notifications meet every state.
// Record mode: records of [state][callback][length][body] hand each body to one of the skin's
// callbacks, as a reply or a notification, after setting the state the record names.
#include "fuzz/FuzzTarget.h"
#include "fuzz/OnlineFuzz.h"

#include "online/CLobbySkin.h"
#include "online/DataPacket.h"
#include "online/OVQorvexMPLobby.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

// The server's bytes not yet received, and the most that one receive may hand out. It is global
// because the socket is made through a plain function pointer, which has no way to carry the input
// along.
struct SFuzzLobbyWire
{
    std::string incoming;
    size_t chunk = 1;
};
SFuzzLobbyWire g_lobbyWire;

// A socket with no network behind it: it connects at once, is always ready, and accepts and
// discards whatever is sent. Its descriptor is a made-up number, so the destructor sets it to -1
// before the base destructor runs.
class FuzzLobbySocket : public CAndroidSocket
{
public:
    FuzzLobbySocket() : CAndroidSocket("script.test", 9000, nullptr) {}
    ~FuzzLobbySocket() override { m_descriptor = -1; }
    int CreateSocket() override { m_descriptor = 1 << 20; return 1; }
    int ConnectByName(const char*, unsigned short) override { return 1; }
    int Select(XSocketSelectFlag) override { return 1; }
    bool IsReadyForRW() const override { return true; }
    int CloseSocket() override { m_descriptor = -1; return 1; }
    int Send(const char*, int n) override { return n; }
    int Recv(char* buffer, int n) override
    {
        if (g_lobbyWire.incoming.empty())
            return 0;  // the server is done: the stream closes
        // The smallest of the three limits wins, and the bytes handed out are removed. With 12
        // bytes left, a chunk of 5 and a large buffer, the calls return 5, 5, 2 and then 0.
        const size_t k = std::min({size_t(n), g_lobbyWire.chunk, g_lobbyWire.incoming.size()});
        std::copy(g_lobbyWire.incoming.begin(), g_lobbyWire.incoming.begin() + long(k), buffer);
        g_lobbyWire.incoming.erase(0, k);
        return int(k);
    }
};

OVQorvexSocket* MakeFuzzLobbySocket(const char*, int) { return new FuzzLobbySocket(); }

// The low four bits choose the operation and, for joining or querying a room, the high four give
// the room number: 0x53 joins room 5. Cases that send a request first set the state the screen
// would be in, except the game-over call, which leaves the state as it is.
void FuzzLobbyAction(CLobbySkin& skin, uint8_t action)
{
    switch (action % 16) {
    case 0: skin.SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN); skin.ClearAllRoomAndPlayer(true);
            skin.IsHandleEventCreatRoom(nullptr, "g", "p"); break;
    case 1: skin.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN); skin.IsHandleEventFilterRoom_Condition(); break;
    case 2: skin.SetOnlineState(LOBBY_SEARCH_BY_NAME, LOBBY_MAIN); skin.IsHandleEventFilterRoom_Name("h"); break;
    case 3: skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN); skin.IsHandleEventJoinRoom(action >> 4, 0, "t"); break;
    case 4: skin.SetOnlineState(LOBBY_ROOM_INFO, LOBBY_MAIN); skin.IsHandleEventRoomInfo(action >> 4); break;
    case 5: skin.SetOnlineState(LOBBY_SET_READY, LOBBY_IN_ROOM); skin.IsHandleEventSetReady(); break;
    case 6: skin.SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM); skin.IshandleEventLaunch(); break;
    case 7: skin.SetOnlineState(LOBBY_KICK_OUT, LOBBY_IN_ROOM); skin.IsHandleEventKickOut("x"); break;
    case 8: skin.SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN); skin.IsHandleEventLeaveRoom(); break;
    case 9: skin.OnMPGameOver(); break;
    case 10: skin.SetOnlineState(LOBBY_SET_GAME_PARAM, LOBBY_IN_ROOM); skin.IsHandleEventSetGameParam("g2", nullptr); break;
    case 11: skin.SetOnlineState(LOBBY_SET_PLAYER_PARAM, LOBBY_IN_ROOM); skin.IsHandleEventSetPlayerParam("p2"); break;
    case 12: skin.SetOnlineState(LOBBY_AUTO_MATCH, LOBBY_MAIN); skin.IsHandleEventAutoMatch("g", "p", 1, 2); break;
    case 13: skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
             skin.IsHandleEventJoinPredefineRoom("r", "t", 4, {{0, "a"}}); break;
    case 14: skin.m_holdFlag = !skin.m_holdFlag; break;
    default: skin.IsHandleEventBack(action & 0x10); break;
    }
}

// The push types that callback 8 picks from, by a byte taken modulo the 13 entries: 14 gives index
// 1, type 18.
const int PushTypes[] = {17, 18, 21, 32, 35, 38, 41, 44, 47, 50, 76, 80, 99};

// The remainder by 20 chooses the callback, and bit 0x20 of the same byte chooses between two
// arguments where there are two. Both 9 and 49 reach the set-parameter reply, 9 with 34 and 49
// with 40.
void FuzzLobbyCallback(CLobbySkin& skin, uint8_t which, DataPacket* p)
{
    // Starts at 0, so a body from which no byte can be read still gives a valid index.
    unsigned char sub = 0;
    switch (which % 20) {
    case 0: skin.OnMPLoginSuccess(p); break;
    case 1: skin.OnMPCreateSessionSuccess(p); break;
    case 2: skin.OnMPListSessionSuccess(p); break;
    case 3: skin.OnMPJoinSessionSuccess(p); break;
    case 4: skin.OnMPStartGameSuccess(p); break;
    case 5: skin.OnMPRejoinLobbySuccess(p, false); break;
    case 6: skin.OnMPGetLobbyInfo(p); break;
    case 7: skin.OnMPJoinPreDefinedRoomSessionSuccess(p); break;
    case 8: p->getByte(sub); skin.OnMPProcessPushMessages(p, PushTypes[sub % std::size(PushTypes)]); break;
    case 9: skin.OnMPSetParamSuccess(which & 0x20 ? 40 : 34); break;
    case 10: skin.OnMPAutoMatchRequeset(which & 0x20 ? 16433 : 0); break;
    case 11: skin.OnMPNetworkError(which & 0x20 ? -2 : 16434); break;
    case 12: skin.OnMPFunctionError(nullptr, which & 0x20 ? 16417 : 16399); break;
    case 13: skin.OnMPLeaveSessionSuccess(); break;
    case 14: skin.OnMPKickOutPlayerSuccess(); break;
    case 15: skin.OnMPDisconnectSuccess(); break;
    case 16: skin.OnMPGameOver(); break;
    case 17: skin.IsHandleEventBack(which & 0x20); break;
    case 18: skin.IsHandleEventKickOut("p0"); break;
    default: skin.Update(); break;
    }
}

// The socket maker and the ping switch are set once per process, before any skin exists, so every
// lobby client gets the scripted socket. The folder is prepared anew for each input.
onlinefuzz::ScratchGame& FuzzLobbyGame()
{
    static onlinefuzz::ScratchGame game;
    static bool installed = false;
    if (!installed) {
        OVQorvexMPLobby::SetSocketMakerForTests(MakeFuzzLobbySocket);
        OVQorvexMPLobby::SetPingEnabledForTests(false);
        installed = true;
    }
    // Each input starts from the same folder: only the game's configuration.
    game.StartInput();
    // The stream is a temporary that closes at the end of the statement, so the configuration is
    // on disk before a skin is built. It must follow StartInput, which resets the folder.
    std::ofstream(game.Folder() + "/oconf.bar") << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";
    return game;
}

} // namespace

OV_FUZZ_TARGET(fuzz_lobby)
{
    FuzzLobbyGame();
    if (size < 2)
        return 0;
    // Gives 1 to 64 and never 0, since a receive of 0 bytes means the stream has closed. Byte 0x0A
    // gives 5 + 1 = 6.
    g_lobbyWire.chunk = 1 + (data[0] >> 1) % 64;
    if ((data[0] & 1) == 0) {
        // The count is cut to the bytes that exist, which keeps the stream's length from wrapping
        // below zero. With 10 bytes and a count of 20 there are 8 actions and an empty stream.
        const size_t actions = std::min<size_t>(data[1], size - 2);
        const uint8_t* action = data + 2;
        g_lobbyWire.incoming.assign(reinterpret_cast<const char*>(data + 2 + actions), size - 2 - actions);
        CLobbySkin skin(_FRIEND_LIST(), "socket://script.test:9000", "fuzzer", 4711, 1);
        skin.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
        skin.IsHandleEventConnect();
        size_t next = 0;
        // Actions fall on frames 3, 7, 11 and so on, so even 255 of them are done by frame 1019.
        // The loop ends early once the stream and the actions are used up, but not before frame
        // 65, which leaves time for late work. The cap ends runs in which the skin stops reading.
        for (int frame = 0; frame < 4096; ++frame) {
            if (frame % 4 == 3 && next < actions)
                FuzzLobbyAction(skin, action[next++]);
            skin.Update();
            if (g_lobbyWire.incoming.empty() && next >= actions && frame > 64)
                break;
        }
        return 0;
    }
    // One skin takes all the records, so what one callback leaves behind is there for the next.
    CLobbySkin skin;
    size_t at = 1;
    // A record needs its three header bytes. A body length past the end is cut to what remains,
    // one or two trailing bytes are ignored, and each pass moves on by at least 3.
    while (at + 3 <= size) {
        // One byte gives both states: the remainder by 24 is the first and the quotient the
        // second, which reaches 10 at most. Byte 50 gives 2 and 2.
        const LobbyState state = LobbyState(data[at] % 24);
        const uint8_t which = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        DataPacketLobby packet;
        packet.setMessageBody(data + at + 3, int32_t(length));
        skin.SetOnlineState(state, LobbyState(data[at] / 24 % 24));
        FuzzLobbyCallback(skin, which, &packet);
        at += 3 + length;
    }
    return 0;
}
