// CLobbySkin: the game's side of the online lobby. It owns the lobby client, is its observer, and
// keeps what the online screens show: the rooms found, the current room with its players and
// spectators, and the match server a launch names. The screens drive it with two numbers: the
// lobby state (what the lobby is doing) and the sub-state (waiting, done or failed); a screen sets
// the state, calls one IsHandleEvent operation and polls the sub-state, and the callbacks move both
// when the server answers. A screen may ask again before an earlier request is answered (the room
// says its ready and its maker kicks in the same frame): the replies to the ready and to the
// player's and the room's parameters take effect whatever was asked since, and the sub-state
// moves only for the step the screens wait for. The online manager owns it and calls Update once
// per frame; the menus read m_errorCode to tell a lost lobby. Main thread only.
//
// What the server sends is bounded here: at most 50 rooms, 10 players and 50 spectators (extra
// records are dropped), the own names 1 to 15 bytes, the match server's address accepted only as a
// dotted address or host name with a port that is not 0, and only for the current room while a
// launch is under way. A launch ends in the match (this player ready when the lobby names the
// room's match server) or fails with ERROR_LAUNCH_FAILED, said once: when the server named is a
// match this player cannot enter because it is not ready, at once; when none is named, after
// LaunchTimeoutMs.
#pragma once

#include "online/COVLive.h"
#include "online/OVQorvexMPBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLobbyParameterAndQuery;
class OVQorvexMPLobby;

enum LobbyState {
    LOBBY_CONNECT = 0, LOBBY_LOGIN = 1, LOBBY_MAIN = 3, LOBBY_CREATE_ROOM = 4, LOBBY_SEARCH_BY_NAME = 5,
    LOBBY_SEARCH_LIST = 6, LOBBY_SEARCH_FRIENDS = 7, LOBBY_AUTO_MATCH = 8, LOBBY_AUTO_MATCH_CANCEL = 9,
    LOBBY_ROOM_LIST = 10, LOBBY_ROOM_INFO = 11, LOBBY_JOIN_ROOM = 12, LOBBY_IN_ROOM = 13,
    LOBBY_SET_GAME_PARAM = 14, LOBBY_SET_PLAYER_PARAM = 15, LOBBY_SET_READY = 16, LOBBY_KICK_OUT = 17,
    LOBBY_LEAVE_ROOM = 18, LOBBY_LAUNCH = 19, LOBBY_IN_GAME = 20, LOBBY_REJOIN = 21, LOBBY_DISCONNECT = 22,
    LOBBY_NONE = 23
};

struct _ROOM_INFO
{
    int32_t roomId = -1;
    std::string hostName;
    std::string hostSecondName;
    uint8_t optionA = 1;
    uint8_t optionB = 0;
    uint8_t maxPlayers = 10;
    int32_t valueA = 0;
    int32_t valueB = 0;
    uint8_t gameRunning = 0;
    std::string gameParameters;
};

struct _PLAYER_INFO
{
    std::string name;
    std::string secondName;
    uint8_t status = 0;  // 2 in the room, 3 ready, 4 spectator
    std::string parameters;
};

class CLobbySkin : public OVQorvexMPBaseObserver
{
public:
    // The error code when there is none (the menus pass it when there is no lobby).
    static constexpr int32_t ERROR_NONE = 0;
    static constexpr int MaxRooms = 50;
    static constexpr int MaxPlayers = 10;
    static constexpr int MaxSpectators = 50;
    static constexpr int NameBytes = 16;
    static constexpr int TextBytes = 100;
    static constexpr int ServerAddressBytes = 128;
    static constexpr uint32_t LaunchTimeoutMs = 30000;
    enum { ERROR_LAUNCH_FAILED = 16512, ERROR_SAME_ACCOUNT = 16464, ERROR_AUTO_MATCH_WAIT = 16433 };

    // No friends, no address: a skin that can only report what it is told.
    CLobbySkin();
    CLobbySkin(const _FRIEND_LIST& friends, const char* address, const char* userId, int gameId, int userNumber);
    ~CLobbySkin() override;

    // Observer callbacks (the lobby client calls them).
    void OnMPNetworkError(int error) override;
    void OnMPFunctionError(const char* text, int code) override;
    void OnMPEstablishConnectionSuccess() override;
    void OnMPDisconnectSuccess() override;
    void OnMPLoginSuccess(DataPacket* packet) override;
    void OnMPCreateSessionSuccess(DataPacket* packet) override;
    void OnMPListSessionSuccess(DataPacket* packet) override;
    void OnMPJoinSessionSuccess(DataPacket* packet) override;
    void OnMPLeaveSessionSuccess() override;
    void OnMPKickOutPlayerSuccess() override;
    void OnMPStartGameSuccess(DataPacket* packet) override;
    void OnMPSetParamSuccess(int type) override;
    void OnMPProcessPushMessages(DataPacket* packet, int type) override;
    void OnMPRejoinLobbySuccess(DataPacket* packet, bool flag) override;
    void OnMPGetLobbyInfo(DataPacket* packet) override;
    void OnMPAutoMatchRequeset(int result) override;
    void OnMPAutoMatchRequesetCancel() override;
    void OnMPJoinPreDefinedRoomSessionSuccess(DataPacket* packet) override;

    virtual void Update();
    virtual void Disconnect();
    // 0 no error, 1 the connection is lost, 2 the room is gone or the launch failed, 3 the room
    // refuses for now.
    virtual int IsLobbyError() const;
    virtual void IsHandleEventConnect();
    virtual void IsHandleEventLgoin(unsigned char flag);
    virtual void ClearAllRoomAndPlayer(bool keepOwnRoom);
    virtual void IsHandleEventCreatRoom(CLobbyParameterAndQuery* conditions, const char* gameText,
                                        const char* playerText);
    virtual void IsHandleEventJoinPredefineRoom(const char* name, const char* text, int playerLimit,
                                                std::map<int, std::string> parameters);
    virtual void IsHandleEventSetPlayerParam(const char* text);
    virtual void IsHandleEventSetGameParam(const char* text, CLobbyParameterAndQuery* conditions);
    virtual void IsHandleEventSetReady();
    virtual void IsHandleEventLeaveRoom();
    virtual void IsHandleEventFilterRoom_Name(const char* name);
    virtual void IsHandleEventFilterRoom_Condition();
    virtual void IsHandleEventFilterRoom_Friend(unsigned char flag, CLobbyParameterAndQuery* conditions);
    // index: a room of the list; an index outside it sends nothing and leaves the sub-state.
    virtual void IsHandleEventRoomInfo(int index);
    virtual void IsHandleEventJoinRoom(int index, unsigned char flag, const char* text);
    virtual void IsHandleEventRejoinRoom(int value);
    virtual void IsHandleEventKickOut(const char* name);
    virtual void IshandleEventLaunch();
    virtual void IsHandleEventAutoMatch(const char* gameText, const char* playerText, int a, int b);
    virtual void IsHandleEventAutoMatchCancel();
    virtual void IsHandleDisconnect();
    virtual void IsHandleEventBack(bool disconnect);
    // The text for the last error, or null.
    virtual const char* ShowErrorMSG() const;
    virtual void OnMPGameOver();

    static const char* ErrorText(int code);
    static int ErrorClass(int code);

    void SetOnlineState(LobbyState state, LobbyState returnState);
    void SetOnlineSubState(OnlineSubState s) { m_OnlineSubState = s; }
    int GetPingValue() const;
    void LoadConfig() {}

    // What the screens read.
    LobbyState GetLobbyState() const { return m_LobbyState; }
    LobbyState GetReturnState() const { return m_ReturnState; }
    OnlineSubState GetSubState() const { return m_OnlineSubState; }
    OVQorvexMPLobby* GetClient() const { return m_client.get(); }
    int GetRoomCount() const { return int(m_rooms.size()); }
    const _ROOM_INFO* GetRoom(int index) const;
    const _ROOM_INFO* GetCurrentRoom() const { return GetRoom(m_currentRoom); }
    // The current room's record as the screens prepare it for a create request (its option A
    // and player limit travel in the request); null without one.
    _ROOM_INFO* GetCurrentRoom() { return CurrentRoom(); }
    int GetPlayerCount() const { return int(m_players.size()); }
    const _PLAYER_INFO* GetPlayer(int index) const;
    const _PLAYER_INFO* GetCurrentPlayer() const { return GetPlayer(m_currentPlayer); }
    int GetSpectatorCount() const { return int(m_spectators.size()); }
    const _PLAYER_INFO* GetSpectator(int index) const;
    const std::string& GetOwnName() const { return m_ownName; }
    const std::string& GetOwnSecondName() const { return m_ownSecondName; }
    // The match server of a launch: address text, value and port (0 until named).
    const std::string& GetGameServerAddress() const { return m_gameServerAddress; }
    uint16_t GetGameServerValue() const { return m_gameServerValue; }
    uint16_t GetGameServerPort() const { return m_gameServerPort; }
    int GetRoomKind() const { return m_roomKind; }
    int GetLastPushType() const { return m_lastPushType; }
    uint32_t GetLaunchTime() const { return m_launchTime; }
    int GetAutoMatchOutcome() const { return m_autoMatchOutcome; }
    bool IsGameOver() const { return m_gameOver; }

    bool m_holdFlag = false;
    bool m_playerUpdate = false;
    // Set by the room search when a joined player goes to the loadout before the room; cleared
    // when the loadout leads on, and when a room is made or joined without it.
    bool m_loadoutPending = false;
    // Set when the server says this player is no longer in its room (put out by the room's
    // creator, or removed by the server); the loadout, which the player may be looking at
    // while that happens, reads it to leave the room's road, and clears it.
    bool m_roomNotice = false;
    int32_t m_errorCode = ERROR_NONE;
    // The room filter of the condition search.
    int32_t m_filterFirst = 0;
    uint8_t m_filterPageSize = 50;
    uint8_t m_filterFlag = 0;
    std::unique_ptr<CLobbyParameterAndQuery> m_filterConditions;

private:
    // A player record (name, second name, status, parameters); false when it has no name.
    // ended (when given) tells whether the message ran out before the record's status.
    bool ReadPlayer(DataPacket* packet, _PLAYER_INFO& player, bool* ended = nullptr) const;
    // Stores a record read from a join or rejoin reply or an entering player.
    void StorePlayer(std::unique_ptr<_PLAYER_INFO> player);
    void ReadPlayers(DataPacket* packet);
    bool RemovePlayerNamed(const std::string& name);
    bool RemoveSpectatorNamed(const std::string& name);
    _ROOM_INFO* CurrentRoom() { return m_currentRoom >= 0 && m_currentRoom < int(m_rooms.size()) ? m_rooms[size_t(m_currentRoom)].get() : nullptr; }
    _PLAYER_INFO* CurrentPlayer() { return m_currentPlayer >= 0 && m_currentPlayer < int(m_players.size()) ? m_players[size_t(m_currentPlayer)].get() : nullptr; }
    // Appends a room with defaults and makes it current (the last room gives way when full).
    _ROOM_INFO* AppendRoom();
    void AppendOwnPlayer(uint8_t status);
    void HandleServerNamed(DataPacket* packet);
    void HandlePlayerLeft(DataPacket* packet);
    bool Waiting();

    LobbyState m_LobbyState = LOBBY_NONE;
    LobbyState m_ReturnState = LOBBY_NONE;
    OnlineSubState m_OnlineSubState = ONLINE_SUB_IDLE;
    std::unique_ptr<OVQorvexMPLobby> m_client;
    // A client disconnected from inside its own callback: deleted at the next Update.
    std::unique_ptr<OVQorvexMPLobby> m_retiredClient;
    _FRIEND_LIST m_friends;
    int32_t m_lastPushType = 0;
    std::string m_address;
    std::string m_ownName;
    std::string m_ownSecondName;
    std::string m_userId;
    int32_t m_gameId = 0;
    int32_t m_userNumber = 0;
    std::vector<std::unique_ptr<_ROOM_INFO>> m_rooms;
    int m_currentRoom = -1;
    bool m_hasGameText = false;
    std::string m_gameText;
    bool m_hasPlayerText = false;
    std::string m_playerText;
    std::vector<std::unique_ptr<_PLAYER_INFO>> m_players;
    int m_currentPlayer = -1;
    std::vector<std::unique_ptr<_PLAYER_INFO>> m_spectators;
    std::string m_kickOutName;
    int32_t m_roomKind = 0;
    std::string m_gameServerAddress;
    uint16_t m_gameServerValue = 0;
    uint16_t m_gameServerPort = 0;
    bool m_gameOver = false;
    uint32_t m_launchTime = 0;
    int32_t m_autoMatchOutcome = 0;
};
