// The lobby client against our lobby test server on 127.0.0.1: connecting, logging in, rooms,
// replies matched to the one pending request, the reply time-out on the test clock, the server's
// bytes arriving one at a time, and the addresses the client accepts.
#include "LobbyTestSupport.h"

#include "online/LobbyAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lobbytestsupport;
using onlinetest::LobbyTestServer;
using onlinetestsupport::g_now;
using onlinetestsupport::Frames;
using onlinetestsupport::Pump;

namespace {

// Runs the lobby client against a loopback server and judges it by the callbacks it records and
// the frames the server receives. The client advances in Update, so a test issues a request and
// pumps Update until the expected event appears. LoggedIn follows the order the client requires:
// connect, wait for "connected" (state 1), then log in (state 2); a room gives state 3 and a
// launched game state 5. Time-outs are reached by moving the shared clock g_now instead of
// waiting, and the last test replaces the socket with a scripted one.
class LobbyClient : public ::testing::Test
{
protected:
    // A client logged in as name, its callbacks in rec.
    std::unique_ptr<OVQorvexMPLobby> LoggedIn(LobbyRecorder& rec, const char* name)
    {
        // The null address makes the client use the one configured by service. The client is given
        // a pointer to rec, so a test declares its recorder first and lets it outlive the client.
        std::unique_ptr<OVQorvexMPLobby> client(new OVQorvexMPLobby(&rec, nullptr));
        client->mpSendEstablishConnection();
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(Run(*client, [&] { return rec.Has("connected"); }));
        EXPECT_EQ(1, client->GetLobbyState());
        client->mpSendLobbyLogin(client->GetGameID(), name, int(std::strlen(name)), 0);
        EXPECT_TRUE(Run(*client, [&] { return rec.Has("login"); }));
        EXPECT_EQ(2, client->GetLobbyState());
        return client;
    }
    static bool Run(OVQorvexMPLobby& client, const std::function<bool()>& done)
    {
        return Pump([&] { client.Update(); }, done, 4000);
    }

    LobbyService service;
};

TEST_F(LobbyClient, LogsInCreatesListsAndJoins)
{
    LobbyRecorder hostRec, guestRec;
    auto host = LoggedIn(hostRec, "ann");
    EXPECT_EQ(4711, host->GetGameID()) << "from OGI";
    host->mpSendCreateLobby("ann", 1, 0, 4, "map=1", 5, "p", 1, nullptr);
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("create 101"); }));
    EXPECT_EQ(3, host->GetLobbyState());
    EXPECT_TRUE(host->mpIsMaster());

    auto guest = LoggedIn(guestRec, "bob");
    guest->mpSendGetLobbyList(0, -3, 0, nullptr, 0);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("list 1"); })) << "one room";
    const auto list = service.server.Requests().back();
    EXPECT_EQ(13, list.type);
    // The client raised the requested first entry from -3 to 0 and the page size from 0 to 1.
    // substr(8) skips the length (2 bytes), the header (2) and the type (4).
    EXPECT_EQ(Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}), list.frame.substr(8)) << "first 0, page size 1";

    guest->mpSendJoinLobby(101, 0, nullptr, 0);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("join 2"); })) << "two players";
    EXPECT_EQ(3, guest->GetLobbyState());
    EXPECT_FALSE(guest->mpIsMaster());
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("push 17"); })) << "the host hears of the guest";

    guest->mpSendSetPlayerStatus(3);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("param 40"); }));
    host->mpSendLaunchLobbyGame();
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("function 16416"); })) << "the host is not ready";
    host->mpSendSetPlayerStatus(3);
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("param 40"); }));
    host->mpSendLaunchLobbyGame();
    // Notification 50 is the last of the launch events looked at here, so once it is in, the next
    // two can be checked without more pumping.
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("push 50"); }));
    EXPECT_TRUE(hostRec.Has("launch"));
    EXPECT_TRUE(hostRec.Has("push 44"));
    EXPECT_EQ(5, host->GetLobbyState());
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("push 50"); }));
    EXPECT_EQ(5, guest->GetLobbyState()) << "notification 44 puts the lobby in game";

    host->mpSendDisconnect();
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("disconnected"); }));
    EXPECT_EQ(0, host->GetLobbyState());
}

TEST_F(LobbyClient, RequestsBeforeLoginAndRepeatedConnects)
{
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    ASSERT_TRUE(Run(client, [&] { return rec.Has("connected"); }));
    const size_t before = service.server.Requests().size();
    client.mpSendGetLobbyList(0, 0, 50, nullptr, 0);
    EXPECT_EQ("network 50", rec.events.back());
    EXPECT_EQ(50, client.GetLastError());
    rec.events.clear();
    client.mpSendEstablishConnection();
    EXPECT_EQ(std::vector<std::string>{"connected"}, rec.events) << "answered at once";
    // These updates give a request that was queued by mistake the chance to go out before the
    // server's count is compared.
    for (int i = 0; i < 20; ++i)
        client.Update();
    EXPECT_EQ(before, service.server.Requests().size()) << "nothing was sent";
    EXPECT_EQ(1, service.server.ConnectionCount());
}

TEST_F(LobbyClient, RepliesTimeOutAfter18000MsNotBefore)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.SetSilent(true);
    client->mpSendGetLobbyInfo(5);
    // The limit is exclusive: at 18000 the request still waits, and one millisecond later it
    // fails, the lobby falls back to state 0 and the pending request is cleared.
    g_now += 18000;
    client->Update();
    EXPECT_FALSE(rec.Has("network 16434"));
    EXPECT_EQ(2, client->GetLobbyState());
    g_now += 1;
    client->Update();
    EXPECT_EQ("network 16434", rec.events.back());
    EXPECT_EQ(0, client->GetLobbyState());
    EXPECT_EQ(OVQorvexMPLobby::PENDING_NONE, client->GetPending());

    // Before login the same silence is error 41.
    LobbyRecorder early;
    OVQorvexMPLobby fresh(&early, nullptr);
    fresh.mpSendEstablishConnection();
    // The real connect has to finish before the clock jumps. Phase 2 is reached although the
    // silent server has answered nothing, so what times out next is the wait for the establish
    // reply.
    ASSERT_TRUE(Run(fresh, [&] { return fresh.GetConnectionPhase() == 2; }));
    g_now += 18001;
    fresh.Update();
    EXPECT_EQ("network 41", early.events.back());

    // An auto-match request waits without limit.
    service.server.SetSilent(false);
    LobbyRecorder matcher;
    // The server has to answer again for this login and falls silent only afterwards, so that the
    // auto-match request is the one left waiting.
    auto patient = LoggedIn(matcher, "cid");
    service.server.SetSilent(true);
    patient->mpSendAutoMatchRequest("g", 1, "p", 1, 1, 2, 0xFFFF);
    g_now += 60000;
    patient->Update();
    EXPECT_FALSE(matcher.Has("network 16434"));
}

TEST_F(LobbyClient, OnlyThePendingRequestsReplyCounts)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.SetSilent(true);
    client->mpSendGetLobbyInfo(5);  // pending 13, waits for 23
    // The 14 goes out before the 23. Once error 40 for the 23 is recorded, the 14 has been read as
    // well, and the missing "list 0" proves that it was ignored.
    service.server.SendRaw(0, LobbyTestServer::Frame(14, LobbyTestServer::I32(0) + LobbyTestServer::I32(0)));
    service.server.SendRaw(0, LobbyTestServer::Frame(23, std::string()));  // no result: error 40
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("network 40"); }));
    EXPECT_FALSE(rec.Has("list 0")) << "14 does not answer 13";
    EXPECT_EQ(2, client->GetLobbyState()) << "the connection stays";

    // 57 only while an auto-match runs; 16433 is an accepted outcome, 5 an error.
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(0)));
    // It reaches the client's socket once the server has written it; the client's next frames
    // read it and drop it.
    ASSERT_TRUE(Run(*client, [&] { return service.server.Unsent(0) == 0; }));
    // Without these frames the early 57 could still lie in the socket when the auto-match is
    // requested, and would then be taken for its reply.
    Frames([&] { client->Update(); }, 10);
    client->mpSendAutoMatchRequest("g", 1, "p", 1, 1, 2, 0xFFFF);
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(16433)));
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("automatch 16433"); }));
    EXPECT_FALSE(rec.Has("automatch 0")) << "the first 57 came before the request";
    // The accepted 16433 does not end the auto-match, so the next 57 still counts as a reply to it
    // and its 5 is reported as an error.
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(5)));
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("function 5"); }));
}

TEST_F(LobbyClient, AFailedLoginStillCountsAsLoggedIn)
{
    // Type 6 is the login reply. The client enters state 2 even with this result, so the state
    // alone does not tell whether a login succeeded; the callback does, "function 16464" in place
    // of "login".
    service.server.SetResult(6, 16464);
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    ASSERT_TRUE(Run(client, [&] { return rec.Has("connected"); }));
    client.mpSendLobbyLogin(1, "ann", 3, 0);
    ASSERT_TRUE(Run(client, [&] { return rec.Has("function 16464"); }));
    EXPECT_EQ(2, client.GetLobbyState());
    EXPECT_FALSE(rec.Has("login"));
}

TEST_F(LobbyClient, TheServersBytesOneAtATime)
{
    service.server.SetSplit(1);
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    client->mpSendCreateLobby("ann", 1, 0, 4, "a much longer game parameter text", 33, "p", 1, nullptr);
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("create 101"); }));
}

TEST_F(LobbyClient, KeepAliveAfterMoreThanTenSecondsIdle)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    g_now += 10000;
    client->Update();
    g_now += 1;
    client->Update();
    // The update before this one is due to send the keep-alive; this one runs at the same clock
    // time and must not send a second.
    client->Update();
    ASSERT_TRUE(Pump([&] { client->Update(); }, [&] { return service.server.RequestCount(9) == 1; }));
    g_now += 5000;
    for (int i = 0; i < 20; ++i)
        client->Update();
    EXPECT_EQ(1u, service.server.RequestCount(9));
}

TEST_F(LobbyClient, ALostServerIsANetworkError)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.Stop();
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("network -2"); }));
    EXPECT_EQ(0, client->GetLobbyState());

    // Nothing listens on a port we held and closed: the connect fails.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    // sin_port is still 0, so the system picks a free port; getsockname then reads which one.
    // After the close that port has no listener, and the connect below is refused.
    ASSERT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(s);
    LobbyRecorder refused;
    OVQorvexMPLobby nowhere(&refused, ("socket://127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str());
    nowhere.mpSendEstablishConnection();
    ASSERT_TRUE(Run(nowhere, [&] { return refused.Has("network -2"); }));
    EXPECT_EQ(3, nowhere.GetConnectionPhase());
}

TEST_F(LobbyClient, AGivenAddressWinsAndBadAddressesAreRefused)
{
    LobbyRecorder rec;
    OVQorvexMPLobby given(&rec, "socket://lobby.test:9123");
    EXPECT_EQ("lobby.test", given.GetHost());
    EXPECT_EQ(9123, given.GetPort());
    OVQorvexMPLobby configured(&rec, nullptr);
    EXPECT_EQ("127.0.0.1", configured.GetHost());
    EXPECT_EQ(service.port, configured.GetPort());

    struct SAddressCase { const char* text; bool ok; const char* host; int port; };
    const SAddressCase cases[] = {
        {"socket://10.0.0.2:9000", true, "10.0.0.2", 9000},
        {"socket://lobby.example-1.test:1", true, "lobby.example-1.test", 1},
        {"socket://lobby.test", true, "lobby.test", 9000},   // no port: the default
        {"socket://lobby.test:0", false, "", 0},
        {"socket://lobby.test:65536", false, "", 0},
        {"socket://lobby.test:12ab", false, "", 0},
        {"socket://:9000", false, "", 0},
        {"socket://300.1.1.1:9000", false, "", 0},
        {"socket://1.2.3:9000", false, "", 0},
        {"socket://-bad.test:9000", false, "", 0},
        {"socket://a b:9000", false, "", 0},
        {"socket://a/../b:9000", false, "", 0},
        {"http://lobby.test:9000", false, "", 0},
    };
    for (const SAddressCase& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(c.ok, LobbyAddress::Parse(c.text, host, port)) << c.text;
        EXPECT_EQ(c.host, host) << c.text;
        EXPECT_EQ(c.port, port) << c.text;
    }
    EXPECT_FALSE(LobbyAddress::IsValidHost(std::string(128, 'a')));
    EXPECT_TRUE(LobbyAddress::IsValidHost(std::string(60, 'a') + "." + std::string(60, 'b')));
}

// The socket maker receives just a host and a port, so the test passes the wire to it through this
// global. Sharing the wire also lets the test read the sent bytes while the client owns the
// socket.
std::shared_ptr<SLobbyWire> g_clientWire;
OVQorvexSocket* MakeScriptedLobbySocket(const char*, int) { return new LobbyScriptSocket(g_clientWire); }

TEST_F(LobbyClient, ASocketThatTakesOneByteAtATimeStillGetsEveryFrameWhole)
{
    g_clientWire = std::make_shared<SLobbyWire>();
    g_clientWire->sendLimit = 1;
    g_clientWire->incoming = LobbyTestServer::Frame(2, "") +
                             LobbyTestServer::Frame(6, LobbyTestServer::I32(0) + LobbyTestServer::Str("ann") +
                                                           LobbyTestServer::Str("sann"));
    OVQorvexMPLobby::SetSocketMakerForTests(MakeScriptedLobbySocket);
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    // The loop stops at "connected" because the login reply is already waiting on the wire; read
    // before the login is sent, it would answer no pending request.
    for (int i = 0; i < 8 && !rec.Has("connected"); ++i)
        client.Update();
    ASSERT_TRUE(rec.Has("connected"));
    client.mpSendLobbyLogin(7, "ab", 2, 1);
    client.mpSendGetPlayerCounter();  // refused: not logged in yet
    for (int i = 0; i < 64; ++i)
        client.Update();
    // The maker is static and applies to every client built afterwards, so it is put back before
    // another test creates one.
    OVQorvexMPLobby::SetSocketMakerForTests(nullptr);
    EXPECT_TRUE(rec.Has("login"));
    // The establish frame takes 12 bytes and the login 17: 2 for the length and 15 counted by it,
    // which are header 2, type 4, id 4, name length 2, name 2 and flag 1. The refused counter
    // request would have made the total larger.
    ASSERT_EQ(12u + 17u, g_clientWire->sent.size()) << Hex(g_clientWire->sent);
    EXPECT_EQ(Bytes({0, 10, 1, 2, 0, 0, 0, 1}), g_clientWire->sent.substr(0, 8));
    EXPECT_EQ(Bytes({0x00, 0x0F, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x61,
                     0x62, 0x01}),
              g_clientWire->sent.substr(12));
}

} // namespace
