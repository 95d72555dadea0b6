// Helpers of the lobby tests: a scripted socket whose bytes the test controls (what arrives, in
// chunks of a chosen size; how much of each send it takes), an observer that records the lobby
// client's callbacks, and the environment in which a lobby client meets our lobby test server.
#pragma once

#include "OnlineTestSupport.h"

#include "online/DataPacket.h"
#include "online/OVQorvexMPBase.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSocket.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lobbytestsupport {

// What crosses a scripted socket; shared, because the connection deletes its socket on disconnect.
struct SLobbyWire
{
    std::string incoming;    // bytes the socket will deliver
    size_t recvChunk = 1u << 20;  // at most this many per Recv
    std::string sent;        // bytes the socket took
    int sendLimit = 1 << 20; // at most this many per Send
    bool sendFails = false;
    bool peerClosed = false; // Recv returns 0 once incoming is empty
    bool closed = false;     // the connection closed the socket
    int recvCalls = 0;
};

class LobbyScriptSocket : public CAndroidSocket
{
public:
    explicit LobbyScriptSocket(std::shared_ptr<SLobbyWire> wire)
        : CAndroidSocket("script.test", 9000, nullptr), m_wire(std::move(wire))
    {
    }
    ~LobbyScriptSocket() override { m_descriptor = -1; }

    int CreateSocket() override { m_descriptor = 1 << 20; return 1; }
    int ConnectByName(const char*, unsigned short) override
    {
        m_connectSubState = CONNECT_DONE;
        return 1;
    }
    int Select(XSocketSelectFlag) override { return 1; }
    bool IsReadyForRW() const override { return true; }
    int CloseSocket() override
    {
        m_descriptor = -1;
        m_wire->closed = true;
        return 1;
    }
    int Send(const char* data, int n) override
    {
        if (m_wire->sendFails)
            return -1;
        const int k = std::min(n, m_wire->sendLimit);
        m_wire->sent.append(data, size_t(k));
        return k;
    }
    int Recv(char* buffer, int n) override
    {
        ++m_wire->recvCalls;
        if (m_wire->incoming.empty())
            return m_wire->peerClosed ? 0 : -1;
        const size_t k = std::min({size_t(n), m_wire->recvChunk, m_wire->incoming.size()});
        std::copy(m_wire->incoming.begin(), m_wire->incoming.begin() + long(k), buffer);
        m_wire->incoming.erase(0, k);
        return int(k);
    }

private:
    std::shared_ptr<SLobbyWire> m_wire;
};

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(uint8_t(v)));
    return out;
}

inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[uint8_t(c) >> 4]);
        out.push_back(digits[uint8_t(c) & 15]);
    }
    return out;
}

// The callbacks a lobby client made, one text each ("network -2", "function 16464", "login", ...).
class LobbyRecorder : public OVQorvexMPBaseObserver
{
public:
    void OnMPNetworkError(int error) override { Add("network " + std::to_string(error)); }
    void OnMPFunctionError(const char*, int code) override { Add("function " + std::to_string(code)); }
    void OnMPEstablishConnectionSuccess() override { Add("connected"); }
    void OnMPDisconnectSuccess() override { Add("disconnected"); }
    void OnMPLoginSuccess(DataPacket*) override { Add("login"); }
    void OnMPCreateSessionSuccess(DataPacket* p) override { Add("create " + std::to_string(Int(p))); }
    void OnMPListSessionSuccess(DataPacket* p) override { Add("list " + std::to_string(Int(p))); }
    void OnMPJoinSessionSuccess(DataPacket* p) override { Add("join " + std::to_string(Int(p))); }
    void OnMPLeaveSessionSuccess() override { Add("leave"); }
    void OnMPKickOutPlayerSuccess() override { Add("kick"); }
    void OnMPStartGameSuccess(DataPacket*) override { Add("launch"); }
    void OnMPSetParamSuccess(int type) override { Add("param " + std::to_string(type)); }
    void OnMPProcessPushMessages(DataPacket*, int type) override { Add("push " + std::to_string(type)); }
    void OnMPAutoMatchRequeset(int result) override { Add("automatch " + std::to_string(result)); }

    bool Has(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;

private:
    void Add(const std::string& e) { events.push_back(e); }
    static int32_t Int(DataPacket* p)
    {
        int32_t v = -1;
        if (p)
            p->getInt(v);
        return v;
    }
};

// The lobby test server, the online test environment and an "oconf.bar" naming the server.
class LobbyService
{
public:
    LobbyService() : port(server.Start()), env(0)
    {
        OVQorvexMPLobby::SetPingEnabledForTests(false);
        std::ofstream(env.Folder() / "oconf.bar", std::ios::binary)
            << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\nQorvexMPURL: socket://127.0.0.1:" << port
            << "\n";
    }
    ~LobbyService() { OVQorvexMPLobby::SetPingEnabledForTests(true); }

    std::string Address() const { return "socket://127.0.0.1:" + std::to_string(port); }

    onlinetest::LobbyTestServer server;
    int port;
    onlinetestsupport::OnlineEnvironment env;
};

} // namespace lobbytestsupport
