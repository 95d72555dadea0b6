// Lobby requests per second: the lobby client asking for room details through its per-frame
// Update against our lobby test server on 127.0.0.1, beside a bare blocking TCP round trip of the
// same request and reply frames. The difference is what the client's polling, framing and
// dispatch cost.
#include "online/IOnlineGame.h"
#include "online/OVQorvexMPLobby.h"
#include "online/QXApi.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using S = onlinetest::LobbyTestServer;

// Sink that drops every message, so printing debug text does not weigh on the timed loop.
void BenchLobbyQuiet(const char*) {}

class BenchLobbyGame : public IOnlineGame
{
public:
    // The process id in the name keeps two benchmark runs at the same time from overwriting each
    // other's oconf.bar.
    BenchLobbyGame() : m_folder("/tmp/ov_bench_lobby_" + std::to_string(::getpid())) { ::mkdir(m_folder.c_str(), 0700); }
    std::string GetDataFolder() const override { return m_folder; }
    std::string GetSaveFolder() const override { return m_folder; }
    std::string GetVersion() const override { return "1.0.2"; }

private:
    std::string m_folder;
};

// Turns the client's callbacks into flags and a counter that BenchLobbyUntil can test between
// Updates. An error answer counts like a real one, since either completes the round trip.
class BenchLobbyObserver : public OVQorvexMPBaseObserver
{
public:
    void OnMPNetworkError(int) override { failed = true; }
    void OnMPFunctionError(const char*, int) override { ++answers; }
    void OnMPEstablishConnectionSuccess() override { connected = true; }
    void OnMPDisconnectSuccess() override {}
    void OnMPLoginSuccess(DataPacket*) override { loggedIn = true; }
    void OnMPCreateSessionSuccess(DataPacket*) override {}
    void OnMPListSessionSuccess(DataPacket*) override {}
    void OnMPJoinSessionSuccess(DataPacket*) override {}
    void OnMPLeaveSessionSuccess() override {}
    void OnMPKickOutPlayerSuccess() override {}
    void OnMPStartGameSuccess(DataPacket*) override {}
    void OnMPGetLobbyInfo(DataPacket*) override { ++answers; }
    bool connected = false, loggedIn = false, failed = false;
    int64_t answers = 0;
};

// Calls Update without sleeping until done() holds. Returns false once the observer has seen a
// network error or after a million calls. done is tested after each Update, so callbacks made
// during that call already count.
template <class F> bool BenchLobbyUntil(OVQorvexMPLobby& client, BenchLobbyObserver& o, F done)
{
    for (int i = 0; i < 1000000 && !o.failed; ++i) {
        client.Update();
        if (done())
            return true;
    }
    return false;
}

void BM_LobbyRequestsThroughUpdate(benchmark::State& state)
{
    QX_DEBUG_SetSinkForTests(BenchLobbyQuiet);
    BenchLobbyGame game;
    OnlineGame::Install(&game);
    S server;
    const int port = server.Start();
    // The port is known only after server.Start. The temporary stream closes at the end of this
    // statement, so the file is complete before the client below is built.
    std::ofstream(game.GetDataFolder() + "/oconf.bar") << "OGI: 1\nQorvexMPURL: socket://127.0.0.1:" << port << "\n";
    OVQorvexMPLobby::SetPingEnabledForTests(false);
    BenchLobbyObserver o;
    {
        // The inner block destroys the client while the server, the observer and the installed
        // game still exist.
        OVQorvexMPLobby client(&o, nullptr);
        client.mpSendEstablishConnection();
        BenchLobbyUntil(client, o, [&] { return o.connected; });
        client.mpSendLobbyLogin(1, "bench", 5, 0);
        if (!BenchLobbyUntil(client, o, [&] { return o.loggedIn; })) {
            state.SkipWithError("no lobby login");
        } else {
            for (auto _ : state) {
                // Taken before the request goes out: the wait ends when the count moves, say from
                // 41 to 42.
                const int64_t before = o.answers;
                client.mpSendGetLobbyInfo(1);
                BenchLobbyUntil(client, o, [&] { return o.answers != before; });
            }
            state.SetItemsProcessed(state.iterations());
        }
    }
    server.Stop();
    OVQorvexMPLobby::SetPingEnabledForTests(true);
    OnlineGame::Install(nullptr);
    QX_DEBUG_SetSinkForTests(nullptr);
}
BENCHMARK(BM_LobbyRequestsThroughUpdate)->UseRealTime();

// Reads one frame: two length bytes, high byte first, then the body. 0x01 0x2C gives 256 + 44 =
// 300 bytes. MSG_WAITALL makes recv wait for the full amount, so a short count means a closed or
// failed connection.
bool BenchLobbyReadFrame(int fd, std::string& frame)
{
    char head[2];
    if (::recv(fd, head, 2, MSG_WAITALL) != 2)
        return false;
    const size_t n = (uint8_t(head[0]) << 8) | uint8_t(head[1]);
    frame.resize(n);
    return n == 0 || ::recv(fd, &frame[0], n, MSG_WAITALL) == ssize_t(n);
}

void BM_LobbyBareTcpRoundTrip(benchmark::State& state)
{
    S server;
    const int port = server.Start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Small request frames go out at once instead of waiting for earlier data to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    const std::string login = S::Frame(5, S::I32(1) + S::Str("bench") + S::U8(0));
    // The login reply is read here; left in the socket, it would be taken for the answer to the
    // first timed request.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 ||
        ::send(fd, login.data(), login.size(), 0) != ssize_t(login.size()) || !BenchLobbyReadFrame(fd, reply)) {
        state.SkipWithError("no lobby login");
    } else {
        const std::string info = S::Frame(22, S::I32(1));
        for (auto _ : state) {
            ::send(fd, info.data(), info.size(), 0);
            BenchLobbyReadFrame(fd, reply);
        }
        state.SetItemsProcessed(state.iterations());
    }
    ::close(fd);
    server.Stop();
}
// Wall time, because the thread sleeps in recv while the server answers and CPU time would leave
// that wait out.
BENCHMARK(BM_LobbyBareTcpRoundTrip)->UseRealTime();

} // namespace
