// Connection: one TCP stream to a lobby server, polled by its owner once per frame and never
// blocking: the connect state machine, the outgoing and incoming packet queues, the retry copy of
// the last request and the send and request times. The framing (how packets become bytes and back)
// belongs to the subclass; ConnectionLobby is the one in use. A connection lives for one
// connection: after disconnect() it has no socket and every later connect step fails.
// Main thread only.
#pragma once

#include "online/DataPacket.h"

#include <cstdint>
#include <memory>
#include <string>

class OVQorvexSocket;

class Connection
{
public:
    enum { CONNECT_NOT_STARTED = 0, CONNECT_CONNECTING = 1, CONNECT_CONNECTED = 2, CONNECT_FAILED = 3 };
    static constexpr int32_t BufferBytes = 4097;
    static constexpr uint32_t KeepAliveMs = 10000;

    // socket: for tests and fuzzing, a socket to use (owned) instead of one from the factory.
    Connection(const char* host, int port, OVQorvexSocket* socket = nullptr);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The base connection's older tagged requests (login, session making and listing, and their
    // second copy in the lobby connection) are not built: nothing in the game sends them, the
    // lobby is spoken through ConnectionLobby's own writers alone.
    // Sends what the outgoing queue holds, as far as the socket takes it.
    virtual void sendData() = 0;
    // Reads at most one part (a length or a body) of the next frame.
    virtual void receiveDataLen() = 0;
    virtual void sendEstablishConnectionPackage() = 0;
    virtual void sendFinishConnectionPackage() = 0;
    // True when it queued a keep-alive.
    virtual bool keepConnectionAlive() = 0;
    // A new empty packet of this connection's kind.
    virtual DataPacket* newPacket(const DataPacket* copyOf) const = 0;

    // One step of connecting; true once connected.
    bool connect();
    bool isConnected() const { return m_connected; }
    void set_connected(bool connected) { m_connected = connected; }
    int getConnectState() const { return m_connectState; }
    void setConnectState(int state) { m_connectState = state; }
    bool hasSocket() const { return m_socket != nullptr; }
    OVQorvexSocket* getSocket() const { return m_socket.get(); }

    // Takes ownership; a packet added while not connected is deleted unsent.
    void addOutgoingPacket(DataPacket* p);
    void addIncomingPacket(DataPacket* p);
    // The oldest received packet (the caller owns it), or null.
    DataPacket* getNextIncomingPacket();
    bool hasOutgoing() const { return m_outHead != nullptr; }

    void saveRetryData(const DataPacket* p);
    void cleanRetryData();
    void sendRetryData();

    // Closes the socket and drops every queued packet; the receive state is kept.
    void disconnect();
    void setName(const char* name) { m_name = name ? name : ""; }
    const std::string& getName() const { return m_name; }
    uint32_t getTimeOfLastSend() const { return m_lastSendTime; }
    uint32_t getTimeOfLastReqest() const { return m_lastRequestTime; }

protected:
    void dropQueue(DataPacket*& head, DataPacket*& tail);

    int32_t m_connectState = CONNECT_NOT_STARTED;
    uint32_t m_baseRequestTime = 0;
    bool m_connected = false;
    unsigned char m_recvBuffer[BufferBytes] = {};
    std::unique_ptr<OVQorvexSocket> m_socket;
    bool m_hasHost = false;
    std::string m_host;
    int32_t m_port = 0;
    DataPacket* m_outHead = nullptr;
    DataPacket* m_outTail = nullptr;
    DataPacket* m_inHead = nullptr;
    DataPacket* m_inTail = nullptr;
    uint32_t m_lastSendTime = 0;
    uint32_t m_lastRequestTime = 0;
    std::unique_ptr<DataPacket> m_retry;
    std::string m_name;
    int32_t m_iRecvDataBufLen = 0;
    int32_t m_iNeedRecvDataLen = 0;
    int32_t m_iRecvStep = 0;
};
