// OVQorvexMPBase: the abstract base of multiplayer clients, and OVQorvexMPBaseObserver, the one
// observer a client reports to. The lobby client (OVQorvexMPLobby) is the client in use; the game's
// observer is CLobbySkin. A packet handed to a callback is positioned after the reply's result
// (a notification: after its header) and is deleted by the client when the callback returns:
// an observer copies what it keeps. Callbacks may call back into the client, disconnect it
// included. Main thread only.
#pragma once

#include <cstdint>

class DataPacket;

class OVQorvexMPBaseObserver
{
public:
    virtual ~OVQorvexMPBaseObserver() = default;

    // -2 connection failed or lost; 41 / 16434 no reply in time (before / after login); 40 a
    // reply without its result; 50 a request made before login.
    virtual void OnMPNetworkError(int error) = 0;
    // A reply carried the nonzero result code; text is the client's error text.
    virtual void OnMPFunctionError(const char* text, int code) = 0;
    virtual void OnMPEstablishConnectionSuccess() = 0;
    virtual void OnMPDisconnectSuccess() = 0;
    virtual void OnMPLoginSuccess(DataPacket* packet) = 0;
    virtual void OnMPCreateSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPListSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPJoinSessionSuccess(DataPacket* packet) = 0;
    virtual void OnMPLeaveSessionSuccess() = 0;
    virtual void OnMPKickOutPlayerSuccess() = 0;
    virtual void OnMPStartGameSuccess(DataPacket* packet) = 0;
    virtual void OnMPFinishGameSuccess() {}
    virtual void OnMPuPnPTestSuccess() {}
    virtual void OnMPLeaveGameSuccess() {}
    // type: the reply's message type (34, 37 or 40).
    virtual void OnMPSetParamSuccess(int) {}
    virtual void OnMPProcessPushMessages(DataPacket*, int) {}
    virtual void OnMPRejoinLobbySuccess(DataPacket*, bool) {}
    virtual void OnMPGetLobbyInfo(DataPacket*) {}
    virtual void OnMPStartGameFailed(int) {}
    virtual void OnMPGetLobbyForName(DataPacket*) {}
    virtual void OnMPGetLobbyForFriend(DataPacket*) {}
    virtual void OnMPAutoMatchRequeset(int) {}
    virtual void OnMPAutoMatchRequesetCancel() {}
    virtual void OnMPGetPlayerCounterSuccess(DataPacket*) {}
    virtual void OnMPJoinPreDefinedRoomSessionSuccess(DataPacket*) {}
};

// Connecting, logging in and disconnecting belong to the concrete client: the lobby client,
// the only one, connects over its own framed connection and logs in with the lobby's own
// request. The base therefore has no connection path of its own over a plain Connection (which
// has no framing of its own here either), no plain login and no kick-out by a wide-character
// name: no client would reach them.
class OVQorvexMPBase
{
public:
    OVQorvexMPBase() = default;
    virtual ~OVQorvexMPBase() = default;
    OVQorvexMPBase(const OVQorvexMPBase&) = delete;
    OVQorvexMPBase& operator=(const OVQorvexMPBase&) = delete;

    virtual void Update() = 0;
    virtual void mpSendEstablishConnection() = 0;
    virtual int mpPrepareGameData() { return 0; }
    virtual void mpSendDisconnect() = 0;
    virtual void mpDisconnect() = 0;
    virtual void mpSendKickOutPlayer(char*) {}
    virtual void mpSendLeaveGame() {}
    virtual void mpSendStartGame() {}
    virtual void mpSendFinishGame() {}
    virtual bool mpIsInSession() = 0;
    virtual bool mpIsInRoom() = 0;
    virtual bool mpIsInGame() = 0;
    virtual bool mpIsMaster() = 0;
    virtual void mpSendUPnPPortMapping() {}
    virtual bool mpProcessIncomingMessages() = 0;
    virtual void mpProcessPushMessages() {}
};
