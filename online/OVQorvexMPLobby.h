// OVQorvexMPLobby: the client of the lobby server. It reads the lobby address, opens the TCP
// connection, logs in, sends the lobby requests, matches each reply to the request that waits for
// it, gives up on a reply after 18000 ms, and reports everything to one observer.
//
// Requests go out when they are made, and several may wait for their replies at once (the room
// says its ready and its maker kicks a player in the same frame): each reply answers the oldest
// waiting request of its kind, as the server answers a connection's requests in order, so no
// request's reply is lost to a later one. The reply time-out runs from the oldest request still
// waiting. A reply that no waiting request asked for is dropped.
// Its owner calls Update once per frame; everything runs on the main thread but the ping, which
// measures the round trip to the lobby host on its own thread once connected.
//
// Lobby state: 0 not connected, 1 connected, 2 logged in, 3 in a room, 5 in game. One received
// message is processed per update. The address: "socket://" host ":" port; one given at
// construction wins over the "QorvexMPURL" key of "oconf.bar" (which must exist for either to
// count). A host or port that fails LobbyAddress's checks leaves the client without a host: the
// connect then fails with a network error.
#pragma once

#include "online/ConnectionLobby.h"
#include "online/OVQorvexMPBase.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLobbyParameterAndQuery;
class OVQorvexPing;
class OVQorvexUserFriend;

class OVQorvexMPLobby : public OVQorvexMPBase
{
public:
    enum {
        PENDING_LOGIN = 1, PENDING_PLAYER_COUNTER = 2, PENDING_LEAVE = 3, PENDING_STATUS = 4,
        PENDING_CREATE = 5, PENDING_KICK_OUT = 6, PENDING_USER_PARAM = 7, PENDING_GAME_PARAM = 8,
        PENDING_LAUNCH = 9, PENDING_FOR_NAME = 10, PENDING_LIST = 11, PENDING_FOR_FRIEND = 12,
        PENDING_INFO = 13, PENDING_JOIN = 14, PENDING_REJOIN = 15, PENDING_DISCONNECT = 16,
        PENDING_CANCEL_AUTO_MATCH = 17, PENDING_FOR_NAME_PARAM = 18, PENDING_LIST_PARAM = 19,
        PENDING_FOR_FRIEND_PARAM = 20, PENDING_NONE = 21
    };
    static constexpr uint32_t ReplyTimeoutMs = 18000;
    static constexpr int NameBytes = 64;
    static constexpr int MaxFriends = 30;
    static constexpr int MaxFriendName = 127;

    // Keeps the observer (not owned) and a copy of address (may be null).
    OVQorvexMPLobby(OVQorvexMPBaseObserver* observer, const char* address);
    ~OVQorvexMPLobby() override;

    void Init();
    // False when "oconf.bar" cannot be read.
    bool LoadConfig();

    void Update() override;
    void mpSendEstablishConnection() override;
    void mpSendDisconnect() override;
    void mpDisconnect() override;
    bool mpIsInSession() override { return m_lobbyState > 2; }
    bool mpIsInRoom() override { return m_lobbyState > 2; }
    bool mpIsInGame() override { return m_lobbyState > 4; }
    bool mpIsMaster() override { return m_isMaster; }
    bool mpProcessIncomingMessages() override;

    // Requests; every one but the logins needs lobby state 2 or more (else error 50).
    void mpSendLobbyLogin(int32_t id, const char* name, int length, unsigned char flag);
    void mpSendLobbyLoginWithGameCenter(int32_t id, const char* name, int length, unsigned char flag,
                                        unsigned char flag2, const char* account, const char* alias);
    void mpSendCreateLobby(const char* name, unsigned char a, unsigned char b, int playerLimit, const char* gameText,
                           int gameLength, const char* playerText, int playerLength,
                           CLobbyParameterAndQuery* conditions);
    void mpSendCreateLobbyWithGameCenter(const char* name, unsigned char a, unsigned char b, int playerLimit,
                                         const char* gameText, int gameLength, const char* playerText,
                                         int playerLength, CLobbyParameterAndQuery* conditions,
                                         const std::vector<std::string>& accounts);
    void mpSendGetLobbyList(int user, int first, unsigned char pageSize, CLobbyParameterAndQuery* conditions,
                            unsigned char flag);
    void mpSendGetLobbyListWithGameParam(int user, int first, unsigned char pageSize,
                                         CLobbyParameterAndQuery* conditions, unsigned char flag);
    void mpSendJoinLobby(int roomId, unsigned char flag, const char* text, int length);
    void mpSendJoinPredefinedLobby(const char* name, int nameLength, const char* text, int textLength,
                                   int playerLimit, const std::map<int, std::string>& parameters);
    void mpSendLeaveLobby();
    void mpSendGetLobbyInfo(int roomId);
    void mpSendKickOut(const char* name);
    void mpSendSetGameParameter(const char* text, int length, CLobbyParameterAndQuery* conditions);
    void mpSendSetUserParameter(const char* text, int length);
    void mpSendSetPlayerStatus(unsigned char status);
    void mpSendLaunchLobbyGame();
    void mpSendRejoinLobby(int value);
    void mpSendGetLobbyForName(const char* name);
    void mpSendGetLobbyForNameWithGameParam(const char* name);
    void mpSendGetLobbyForFriend(int user, unsigned char flag, int count, const char* names, int length);
    void mpSendGetLobbyForFriend(int user, unsigned char flag, OVQorvexUserFriend* friends);
    void mpSendGetLobbyForFriendWithGameParam(int user, unsigned char flag, int count, const char* names,
                                              int length, CLobbyParameterAndQuery* conditions);
    void mpSendAutoMatchRequest(const char* gameText, int gameLength, const char* playerText, int playerLength,
                                int a, int b, unsigned short c);
    void mpSendCancelAutoMatchRequest();
    void mpSendGetPlayerCounter();

    // Friend names packed as the friend searches send them (u16 length and bytes each, the last
    // friend first); count becomes the number of friends taken (at most 30).
    static std::string PackFriendNames(OVQorvexUserFriend* friends, int& count);

    void setName(const char* name);
    const char* getName() const { return m_name; }
    void setErrMsg();
    void setErrMsg(const char* text);
    const char* getErrMsg() const { return m_hasErrorText ? m_errorText.c_str() : nullptr; }
    int32_t GetLastError() const { return m_lastError; }
    int GetLobbyState() const { return m_lobbyState; }
    // The observer's two writes: the local player became the host; the local player was removed.
    void SetLobbyState(int state) { m_lobbyState = uint8_t(state); }
    void SetMaster(bool master) { m_isMaster = master; }
    // The oldest request still waiting for its reply (PENDING_NONE when none is), and how many wait.
    int GetPending() const { return m_awaited.empty() ? int(PENDING_NONE) : m_awaited.front().pending; }
    int GetAwaitedCount() const { return int(m_awaited.size()); }
    bool IsWaiting() const { return m_waiting; }
    int GetConnectionPhase() const { return m_connectionPhase; }
    int32_t GetGameID() const { return m_gameID; }
    int32_t GetPingValue() const { return m_pingValue; }
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    ConnectionLobby* GetConnection() const { return m_connection.get(); }

    // Tests: no ping thread is started; a socket maker replaces the factory for new connections.
    static void SetPingEnabledForTests(bool enabled);
    static void SetSocketMakerForTests(OVQorvexSocket* (*maker)(const char* host, int port));

private:
    // The common start of every request but the logins: false (error 50 reported) before login.
    bool BeginRequest(const char* what);
    // The request just written waits for its reply, behind those already waiting.
    void EndRequest(int pending);
    // Takes the oldest waiting request of that code off the list; false when none waits. The
    // reply time-out then runs from the oldest request left.
    bool TakeAwaited(int pending);
    // No request waits any more (the connection is gone or starts again).
    void ClearAwaited();
    // The common handling of a matched reply; false when the result was missing or nonzero.
    bool TakeResult(int32_t& result, const char* missing);
    void StartPing();

    OVQorvexMPBaseObserver* m_observer = nullptr;
    char m_name[NameBytes] = {};
    int32_t m_gameID = 0;
    bool m_hasErrorText = false;
    std::string m_errorText;
    int32_t m_lastError = 0;
    std::string m_host;
    int32_t m_port = 0;
    uint8_t m_lobbyState = 0;
    std::unique_ptr<DataPacket> m_held;
    bool m_dispatching = false;
    int32_t m_connectionPhase = 0;
    std::unique_ptr<ConnectionLobby> m_connection;
    bool m_autoMatch = false;
    bool m_hasAddress = false;
    std::string m_address;
    bool m_waiting = false;
    bool m_isMaster = false;
    // The requests waiting for their replies, oldest first, each with the time it was sent.
    struct SAwaited
    {
        int32_t pending = PENDING_NONE;
        uint32_t sentAt = 0;
    };
    std::deque<SAwaited> m_awaited;
    int32_t m_pingValue = -1;
    std::unique_ptr<OVQorvexPing> m_ping;
};
