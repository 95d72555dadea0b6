// Name lookups and connecting: the cache shared by sockets, a full cache that still serves, a
// stalled or failed lookup that never blocks a frame, and the connect polling.
#include "OnlineTestSupport.h"
#include "engine/core/ILogger.h"
#include "engine/core/os.h"

#include "online/OVQorvexPing.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/OVQorvexSocket.h"
#include "online/QXApi.h"
#include "online/Thread.h"
#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace onlinetestsupport;
using onlinetest::EReplyBehaviour;
using onlinetest::EReplyFraming;
using onlinetest::WebTestServer;

namespace {

const SHostRecord* Resolve(CAndroidSocket& socket, const char* name)
{
    const SHostRecord* record = nullptr;
    Pump([&] { record = socket.GetHostByName(name); }, [&] { return record != nullptr; }, 2000);
    return record;
}

TEST(SocketLookup, ASecondSocketGetsACachedNameWithoutALookup)
{
    OnlineEnvironment env(0);
    CAndroidSocket first("a.test", 80, nullptr);
    EXPECT_EQ(nullptr, first.GetHostByName("a.test"));  // never answers in the asking frame
    ASSERT_NE(nullptr, Resolve(first, "a.test"));
    const int lookups = g_lookups.load();
    CAndroidSocket second("a.test", 80, nullptr);
    const SHostRecord* record = second.GetHostByName("a.test");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(lookups, g_lookups.load());
    EXPECT_EQ(127, record->address[0]);
    EXPECT_EQ(1, record->address[3]);
}

TEST(SocketLookup, AFullCacheStillServesEveryName)
{
    OnlineEnvironment env(0);
    const char* names[] = {"n1.test", "n2.test", "n3.test", "n4.test", "n5.test", "n6.test"};
    for (const char* name : names) {
        CAndroidSocket socket(name, 80, nullptr);
        EXPECT_NE(nullptr, Resolve(socket, name)) << name;
    }
    EXPECT_EQ(HostLookup::CacheSlots, HostLookup::CachedCount());
    SHostRecord record;
    EXPECT_TRUE(HostLookup::FindCached("n6.test", record));  // the newest is kept
}

TEST(SocketLookup, RefusesNullAndOverlongNames)
{
    OnlineEnvironment env(0);
    CAndroidSocket socket(nullptr, 80, nullptr);
    EXPECT_EQ(nullptr, socket.GetHostByName(nullptr));
    EXPECT_EQ(nullptr, socket.GetHostByName(std::string(1100, 'a').c_str()));
    EXPECT_FALSE(socket.IsLookupFlagSet());
}

// An observer with a fixed request, for driving an exchange by hand.
class FixedRequest : public OVQorvexSocketObserver
{
public:
    const char* GetRequestData() override { return "GET / HTTP/1.1\r\n\r\n"; }
    int GetRequestLength() override { return 18; }
    void SetResponseData(const char*, int) override {}
    void SetResponseLen(int) override {}
};

TEST(SocketLookup, AStalledLookupNeverBlocksAndEndsInErrorAfterTenSeconds)
{
    OnlineEnvironment env(0);
    HoldStall();
    FixedRequest request;
    {
        CAndroidSocket socket("stall.test", 80, &request);
        socket.Start();
        // The name server holds its answer until the end of the test: a frame that waited for
        // it would never return.
        for (int frame = 0; frame < 10; ++frame)
            socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_RESOLVING, socket.GetState());
        g_now += 9999;
        socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_RESOLVING, socket.GetState());
        g_now += 1;
        socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_ERROR, socket.GetState());
        EXPECT_FALSE(socket.IsLookupFlagSet());  // the next request looks the name up again
        socket.Start();
        socket.Run();
        EXPECT_TRUE(socket.IsLookupFlagSet());
    }
    // The socket is gone while its lookups still run: they finish on their own records.
    ReleaseStall();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(SocketLookup, UnknownNameFailsTheConnectByNameAfterTenSeconds)
{
    OnlineEnvironment env(0);
    CAndroidSocket socket("unknown.invalid", 9, nullptr);
    Pump([&] { socket.ConnectByName("unknown.invalid", 0); },
         [&] { return socket.IsLookupFlagSet() && g_lookups.load() > 0; }, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, socket.ConnectByName("unknown.invalid", 0));
    EXPECT_EQ(OVQorvexSocket::CONNECT_NONE, socket.GetConnectSubState());
    g_now += 10001;
    EXPECT_EQ(0, socket.ConnectByName("unknown.invalid", 0));
    EXPECT_EQ(OVQorvexSocket::CONNECT_FAILED, socket.GetConnectSubState());
    EXPECT_EQ(OVQorvexSocket::STATE_ERROR, socket.GetState());
}

// A listening socket on 127.0.0.1 at a port of the system's choosing.
struct SListener
{
    SListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        ::listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
    }
    ~SListener() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

TEST(SocketConnect, ConnectByNameUsesThePortGivenAtConstruction)
{
    OnlineEnvironment env(0);
    SListener listener;
    CAndroidSocket socket("lobby.test", listener.port, nullptr);
    ASSERT_TRUE(socket.CreateTcpSocket());
    int result = 0;
    ASSERT_TRUE(Pump([&] { result = socket.ConnectByName("lobby.test", 0); }, [&] { return result == 1; }, 2000));
    EXPECT_EQ(OVQorvexSocket::CONNECT_DONE, socket.GetConnectSubState());
    EXPECT_EQ(0, socket.ConnectByName("lobby.test", 0));  // connected: nothing more to do
}

TEST(SocketConnect, ConnectToARefusingPortFails)
{
    OnlineEnvironment env(0);
    int port = 0;
    {
        SListener closed;
        port = closed.port;
    }
    CAndroidSocket socket(nullptr, 0, nullptr);
    ASSERT_TRUE(socket.CreateTcpSocket());
    Pump([&] { socket.ConnectTo("127.0.0.1", port); },
         [&] { return socket.GetConnectSubState() == OVQorvexSocket::CONNECT_FAILED; }, 2000);
    EXPECT_EQ(OVQorvexSocket::CONNECT_FAILED, socket.GetConnectSubState());
    EXPECT_EQ(-1, socket.GetDescriptor());
}

TEST(SocketServe, BindTriesTheNextPortsAndStops)
{
    SListener taken;
    CAndroidSocket socket(nullptr, 0, nullptr);
    ASSERT_TRUE(socket.CreateTcpSocket());
    const int bound = socket.Bind("127.0.0.1", uint16_t(taken.port));
    EXPECT_GT(bound, taken.port);
    EXPECT_LT(bound, taken.port + CAndroidSocket::BindAttempts);
    CAndroidSocket unbound(nullptr, 0, nullptr);
    EXPECT_EQ(-1, unbound.Bind("127.0.0.1", 1));  // no descriptor
    CAndroidSocket bad(nullptr, 0, nullptr);
    ASSERT_TRUE(bad.CreateTcpSocket());
    EXPECT_EQ(-1, bad.Bind("not an address", 5000));
}

TEST(SocketServe, AcceptNamesThePeer)
{
    CAndroidSocket server(nullptr, 0, nullptr);
    ASSERT_TRUE(server.CreateTcpSocket());
    const int port = server.Bind("127.0.0.1", 0);
    ASSERT_GE(port, 0);
    ASSERT_EQ(0, server.Listen(2));
    const int actual = server.GetSocketPort();
    CAndroidSocket client(nullptr, 0, nullptr);
    ASSERT_TRUE(client.CreateTcpSocket());
    Pump([&] { client.ConnectTo("127.0.0.1", actual); }, [&] { return server.Select(XSOCKET_SELECT_READ) > 0; }, 2000);
    std::unique_ptr<OVQorvexSocket> accepted(server.Accept());
    ASSERT_NE(nullptr, accepted);
    EXPECT_EQ("127.0.0.1", accepted->GetAcceptIP());
    EXPECT_EQ(client.GetSocketPort(), accepted->GetAcceptPort());
}

class CountingThread : public Thread
{
public:
    int Prepare() override { return prepareResult; }
    int Kernel() override { ++passes; std::this_thread::yield(); return 0; }
    int Finish() override { ++finishes; return 0; }
    int prepareResult = 0;
    std::atomic<int> passes{0};
    int finishes = 0;
};

TEST(ClientThread, StopsJoinsAndFinishesOnce)
{
    CountingThread thread;
    ASSERT_EQ(0, thread.Start());
    EXPECT_EQ(-1, thread.Start());  // already running
    while (thread.passes.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(0, thread.Stop());
    EXPECT_EQ(0, thread.Stop());
    EXPECT_EQ(1, thread.finishes);
    CountingThread refused;
    refused.prepareResult = -1;
    EXPECT_EQ(-1, refused.Start());
    EXPECT_FALSE(refused.IsCurrectThreadRunning());
}

} // namespace

// The ping: its echo request, the replies it takes as its own (with or without an IP header),
// and a real round trip on the loopback of a network namespace the test makes.
namespace {

std::vector<uint8_t> Reply(uint16_t id, uint8_t type, uint32_t sent, bool ipHeader)
{
    std::vector<uint8_t> packet;
    if (ipHeader) {
        packet.assign(20, 0);
        packet[0] = 0x45;
        packet[8] = 64;  // time to live
    }
    uint8_t icmp[OVQorvexPing::EchoBytes] = {};
    icmp[0] = type;
    icmp[4] = uint8_t(id);
    icmp[5] = uint8_t(id >> 8);
    std::memcpy(icmp + 12, &sent, 4);  // the host is little-endian, like the request's fields
    packet.insert(packet.end(), icmp, icmp + sizeof(icmp));
    return packet;
}

TEST(Ping, TakesOnlyEchoRepliesWithItsIdentifier)
{
    struct SCase { const char* name; std::vector<uint8_t> packet; int32_t result; };
    const SCase cases[] = {
        {"ours, without IP header", Reply(123, 0, 1000, false), 25},
        {"ours, after an IP header", Reply(123, 0, 1000, true), 25},
        {"the socket's identifier", Reply(0x9210, 0, 1000, false), 25},  // 4242 in network order
        {"same millisecond", Reply(123, 0, 1025, false), 0},
        {"another program's", Reply(999, 0, 1000, false), -2},
        {"an echo request", Reply(123, 8, 1000, false), -2},
        {"too short", std::vector<uint8_t>(10, 0), -2},
        {"header longer than the packet", std::vector<uint8_t>{0x4F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -2},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.result, OVQorvexPing::ParseEchoReply(c.packet.data(), int(c.packet.size()), 123, 4242, 1025))
            << c.name;
}

TEST(Ping, EchoRequestsCarryAChecksumAndASequenceAcrossObjects)
{
    uint8_t first[OVQorvexPing::EchoBytes];
    uint8_t second[OVQorvexPing::EchoBytes];
    const uint16_t a = OVQorvexPing::BuildEchoRequest(first, 123, 77);
    const uint16_t b = OVQorvexPing::BuildEchoRequest(second, 55, 78);
    EXPECT_EQ(uint16_t(a + 1), b);
    EXPECT_EQ(0, OVQorvexPing::Checksum(first, OVQorvexPing::EchoBytes));  // a valid checksum sums to 0
    EXPECT_EQ(8, first[0]);
    EXPECT_EQ(first[4], second[4]);  // the first sender's identifier is kept
    EXPECT_EQ(32, first[16]);
    EXPECT_EQ(63, first[47]);
    EXPECT_EQ(77, first[12]);
}

TEST(Ping, RefusesToStartWithoutAHost)
{
    OVQorvexPing ping(nullptr, 0);
    EXPECT_EQ(-1, ping.Start());
    EXPECT_EQ(-1, ping.GetResult());
}

// In a child process: a network namespace of its own with loopback up and unprivileged ICMP
// sockets allowed; a ping of 127.0.0.1 must measure a time. Exit 77 when no namespace can be had.
int PingInNamespace()
{
    if (unshare(CLONE_NEWNET) != 0)
        return 77;
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        return 77;
    request.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        return 77;
    ::close(fd);
    // The ping thread and its host lookup print; the text is read once the ping is stopped.
    onlinetestsupport::PrintCatcher catcher;
    OVQorvexPing ping("127.0.0.1", 0);
    if (ping.Start() != 0)
        return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ping.GetResult() < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int32_t result = ping.GetResult();
    ping.Stop();
    if (result < 0 || ping.GetState() != OVQorvexPing::STATE_IDLE)
        return 3;
    // The reply is reported with its sequence number, and "time<1ms" below one millisecond.
    const std::string printed = catcher.Text();
    const size_t reply = printed.find("Reply from: 127.0.0.1: bytes=32 seq:");
    if (reply == std::string::npos)
        return 4;
    const bool underOne = printed.find("time<1ms", reply) != std::string::npos;
    return underOne == (result < 1) ? 0 : 4;
}

TEST(Ping, MeasuresARoundTripInANamespace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(PingInNamespace());
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no ICMP socket, 3: no reply, 4: the reply not reported";
}

} // namespace

// The HTTP exchange against our web test server: the request text the client writes, the ways a
// reply's end is shown, chunk decoding, the limits on requests and replies, a connection that a
// new request must not leak, and "https" addresses over TLS with certificates made at test time.
namespace {

const char* const Url = "http://svc.test/qx/service.php";

class HttpExchange : public ::testing::Test
{
protected:
    HttpExchange() : server(), port(server.Start()), env(port), http("svc.test", "7", "/qx/service.php") {}

    bool Finish(int maxFrames = 5000)
    {
        return Pump([this] { http.UpdateRequest(); }, [this] { return !http.IsInProgress(); }, maxFrames);
    }

    WebTestServer server;
    int port;
    OnlineEnvironment env;
    OVQorvexHttp http;
};

TEST_F(HttpExchange, GetRequestCarriesTheWholeUrlTheParameterAndTheVersion)
{
    server.SetReply(16, "f|16|r|s|");
    const std::string parameter = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    ASSERT_TRUE(http.sendByGet(Url, parameter.c_str()));
    ASSERT_TRUE(Finish());
    ASSERT_EQ(1u, server.RequestCount());
    const onlinetest::SWebRequest r = server.Requests()[0];
    EXPECT_EQ("GET " + std::string(Url) + "?" + parameter + "&v=7 HTTP/1.1\r\nHost: svc.test\r\n\r\n", r.raw);
    EXPECT_EQ("f|16|i|7|u|12|", r.text);
    EXPECT_STREQ("f|16|r|s|", http.GetResponse());

    ASSERT_TRUE(http.sendByGetWithNoVer(Url, "b=AA"));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(server.Requests()[1].hasVersion);
}

TEST_F(HttpExchange, PostCarriesItsBodyAndLeavesTheCallersTextAlone)
{
    server.SetReply(64, "f|64|r|s|1|");
    const std::string parameter = "b=" + WebTestServer::Encode("f|64|i|7|u|12|");
    ASSERT_TRUE(http.sendByPost(Url, parameter.c_str()));
    EXPECT_TRUE(http.IsSendByPost());
    ASSERT_TRUE(Finish());
    const onlinetest::SWebRequest r = server.Requests()[0];
    const std::string body = parameter + "&v=7";
    EXPECT_EQ("POST " + std::string(Url) + " HTTP/1.1\r\nHost: svc.test\r\nContent-type: "
              "application/x-www-form-urlencoded\r\nContent-length: " + std::to_string(body.size()) +
              "\r\n\r\n" + body, r.raw);
    EXPECT_STREQ("f|64|r|s|1|", http.GetResponse());
}

struct SFramingCase { const char* name; EReplyFraming framing; int chunk; int split; };
const SFramingCase FramingCases[] = {
    {"by length", EReplyFraming::ContentLength, 0, 0},
    {"by length, one byte per write", EReplyFraming::ContentLength, 0, 1},
    {"chunks of 3", EReplyFraming::Chunked, 3, 0},
    {"chunks of 1, split writes", EReplyFraming::Chunked, 1, 7},
    {"one chunk", EReplyFraming::Chunked, 0, 0},
};

TEST_F(HttpExchange, DeliversTheBodyHoweverItsEndIsShown)
{
    const std::string body = "f|15|r|s|12|nickname|" + std::string(3000, 'x') + "|";
    server.SetReply(15, body);
    const std::string parameter = "b=" + WebTestServer::Encode("f|15|i|7|u||");
    for (const SFramingCase& c : FramingCases) {
        server.SetFraming(c.framing, c.chunk);
        server.SetSplit(c.split);
        ASSERT_TRUE(http.sendByGet(Url, parameter.c_str())) << c.name;
        ASSERT_TRUE(Finish(20000)) << c.name;
        EXPECT_FALSE(http.IsErrorOccurred()) << c.name;
        ASSERT_NE(nullptr, http.GetResponse()) << c.name;
        EXPECT_TRUE(body == std::string(http.GetResponse(), size_t(http.GetResponseLen()))) << c.name;
    }
}

// A reply cut short (inside its header, inside a chunk, or before the last chunk's size line)
// ends in error with no response, whatever the server's close looked like.
struct SRawCase { const char* name; const char* raw; const char* body; };
const SRawCase RawCases[] = {
    {"empty body by length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
    {"the other spelling", "HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nabcde", "abcde"},
    {"longer than its length, ends at close", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd", "abcd"},
    {"no length and no chunk line: empty", "HTTP/1.1 200 OK\r\n\r\nplain", ""},
    {"chunk size with an extension", "HTTP/1.1 200 OK\r\n\r\n3 ext\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
    {"a negative chunk size", "HTTP/1.1 200 OK\r\n\r\n-5\r\nabc", ""},
    {"error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", "no!"},
    {"cut: a chunk larger than what came", "HTTP/1.1 200 OK\r\n\r\n7fffffff\r\nabc", nullptr},
    {"cut: after a whole chunk, no last one", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", nullptr},
    {"cut: inside the next size line", "HTTP/1.1 200 OK\r\n\r\n3\r\nabc\r\n2", nullptr},
    {"cut: inside the header", "HTTP/1.1 200 OK\r\nContent-Le", nullptr},
    {"cut: by length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", nullptr},
};

TEST_F(HttpExchange, ReadsRepliesOfEveryShape)
{
    for (const bool post : {false, true}) {
        for (const SRawCase& c : RawCases) {
            const std::string name = std::string(c.name) + (post ? " (POST)" : " (GET)");
            server.SetRawReply(c.raw);
            ASSERT_TRUE(post ? http.sendByPost(Url, "b=AA") : http.sendByGet(Url, "b=AA")) << name;
            ASSERT_TRUE(Finish()) << name;
            EXPECT_EQ(c.body == nullptr, http.IsErrorOccurred()) << name;
            EXPECT_EQ(c.body ? c.body : "<none>", std::string(http.GetResponse() ? http.GetResponse() : "<none>")) << name;
        }
    }
}

TEST_F(HttpExchange, AReplyPastTheCapEndsInError)
{
    server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(1100000, 'z'));
    ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
    ASSERT_TRUE(Finish(50000));
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_EQ(nullptr, http.GetResponse());
}

TEST_F(HttpExchange, RefusesRequestsPastTheirLimits)
{
    const std::string longParameter = "b=" + std::string(1100, 'A');
    EXPECT_FALSE(http.sendByGet(Url, longParameter.c_str()));
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_FALSE(http.IsInProgress());
    const std::string longUrl = "http://svc.test/" + std::string(300, 'p');
    EXPECT_FALSE(http.sendByPost(longUrl.c_str(), "b=AA"));
    EXPECT_FALSE(http.sendByGet(nullptr, "b=AA"));
    // A refused request is followed by a good one.
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(Url, "b=" "AA"));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(http.IsErrorOccurred());
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(HttpExchange, PostIsSentInSlicesWithItsPercentage)
{
    server.SetReply(71, "f|71|r|s|");
    const std::string parameter = "b=" + std::string(5000 - 200, 'A');
    ASSERT_TRUE(http.sendByPost(Url, parameter.c_str()));
    std::vector<int> percentages;
    Pump([&] {
        const bool sending = http.GetSocket()->GetState() == OVQorvexSocket::STATE_SENDING;
        http.UpdateRequest();
        if (sending)
            percentages.push_back(http.GetSendPercentage());
    }, [&] { return http.GetSocket()->GetState() >= OVQorvexSocket::STATE_RECEIVING; });
    ASSERT_EQ(3u, percentages.size());
    const int total = http.GetRequestLength();
    EXPECT_EQ(100 * 2048 / total, percentages[0]);
    EXPECT_EQ(100 * 4096 / total, percentages[1]);
    EXPECT_EQ(100, percentages[2]);
    ASSERT_TRUE(Finish());
}

size_t OpenDescriptors()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(HttpExchange, ANewRequestClosesTheConnectionStillOpen)
{
    server.SetBehaviour(EReplyBehaviour::Stall);
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
        Pump([this] { http.UpdateRequest(); },
             [this] { return http.GetSocket()->GetState() == OVQorvexSocket::STATE_RECEIVING; });
    }
    // The stalled server holds its ends (20); the client holds at most its current one.
    EXPECT_LE(OpenDescriptors(), before + 20 + 1);
    http.Cancel();
    EXPECT_EQ(OVQorvexSocket::STATE_CANCELLED, http.GetSocket()->GetState());
    EXPECT_EQ(-1, http.GetSocket()->GetDescriptor());
}

TEST_F(HttpExchange, CancelLeavesAFinishedExchangeAlone)
{
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
    ASSERT_TRUE(Finish());
    http.GetSocket()->Cancel();
    EXPECT_EQ(OVQorvexSocket::STATE_DONE, http.GetSocket()->GetState());
}

// Our server speaks TLS with a certificate made now for svc.test; the client trusts exactly the
// certificate of the case (written to the test's folder).
class SecureExchange : public HttpExchange
{
protected:
    SecureExchange()
    {
        EXPECT_TRUE(onlinetest::MakeTestCertificate("svc.test", served));
        EXPECT_TRUE(server.EnableTls(served.certificatePem, served.keyPem));
        Trust(served);
    }
    ~SecureExchange() override { CAndroidSocket::SetTrustedCertificatesForTests(nullptr); }

    void Trust(const onlinetest::STestCertificate& certificate)
    {
        const std::filesystem::path file = env.Folder() / ("trusted" + std::to_string(++m_files) + ".pem");
        std::ofstream(file, std::ios::binary) << certificate.certificatePem;
        CAndroidSocket::SetTrustedCertificatesForTests(file.c_str());
    }

    onlinetest::STestCertificate served;
    int m_files = 0;
};

const char* const SecureUrl = "https://svc.test/qx/service.php";

TEST_F(SecureExchange, AnHttpsAddressSpeaksTlsToAVerifiedServer)
{
    server.SetReply(16, "f|16|r|s|");
    server.SetReply(64, "f|64|r|s|1|");
    const std::string get = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    const std::string post = "b=" + WebTestServer::Encode("f|64|i|7|u|12|");
    for (const char* url : {SecureUrl, "HTTPS://svc.test/qx/service.php"}) {
        ASSERT_TRUE(http.sendByGet(url, get.c_str())) << url;
        EXPECT_TRUE(http.GetSocket()->IsSecure());
        ASSERT_TRUE(Finish()) << url;
        EXPECT_FALSE(http.IsErrorOccurred()) << url;
        EXPECT_STREQ("f|16|r|s|", http.GetResponse()) << url;
    }
    ASSERT_TRUE(http.sendByPost(SecureUrl, post.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|64|r|s|1|", http.GetResponse());
    ASSERT_EQ(3u, server.RequestCount());
    EXPECT_EQ("f|16|i|7|u|12|", server.Requests()[0].text);
    EXPECT_EQ(0, server.TlsRefusals());
    // A plain address of the same client stays plain.
    ASSERT_TRUE(http.sendByGet(Url, get.c_str()));
    EXPECT_FALSE(http.GetSocket()->IsSecure());
}

// Tests may serve the plain addresses (the configuration) and the secure ones (the service) from
// two servers: each exchange goes to the port of its scheme.
TEST_F(SecureExchange, PlainAndSecureAddressesMayGoToTwoServers)
{
    WebTestServer plain;
    const int plainPort = plain.Start();
    ASSERT_GT(plainPort, 0);
    OVQorvexHttp::SetPortForTests(plainPort, port);
    plain.SetReply(16, "f|16|r|s|plain|");
    server.SetReply(16, "f|16|r|s|secure|");
    const std::string get = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    ASSERT_TRUE(http.sendByGet(Url, get.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|16|r|s|plain|", http.GetResponse());
    ASSERT_TRUE(http.sendByGet(SecureUrl, get.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|16|r|s|secure|", http.GetResponse());
    EXPECT_EQ(1u, plain.RequestCount());
    EXPECT_EQ(1u, server.RequestCount());
    OVQorvexHttp::SetPortForTests(port);
}

// Our server ends its TLS connections without the closing alert, as one who forges the close of
// a reply in transit would: a whole reply still reads whole, a cut one is an error.
TEST_F(SecureExchange, ACloseWithoutTheClosingAlertCutsNoReplyShort)
{
    for (const SRawCase& c : RawCases) {
        server.SetRawReply(c.raw);
        ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA")) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_EQ(c.body == nullptr, http.IsErrorOccurred()) << c.name;
        EXPECT_EQ(c.body ? c.body : "<none>", std::string(http.GetResponse() ? http.GetResponse() : "<none>")) << c.name;
    }
}

TEST_F(SecureExchange, NoRequestGoesToAServerItCannotVerify)
{
    onlinetest::STestCertificate stranger, otherHost;
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", stranger));
    ASSERT_TRUE(onlinetest::MakeTestCertificate("other.test", otherHost));
    struct SCase { const char* name; const onlinetest::STestCertificate* trusted; const onlinetest::STestCertificate* served; };
    const SCase cases[] = {
        {"a certificate no trusted authority signed", &stranger, &served},
        {"a trusted certificate of another host", &otherHost, &otherHost},
    };
    int refusals = 0;
    for (const SCase& c : cases) {
        Trust(*c.trusted);
        ASSERT_TRUE(server.EnableTls(c.served->certificatePem, c.served->keyPem)) << c.name;
        ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA")) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_TRUE(http.IsErrorOccurred()) << c.name;
        EXPECT_EQ(nullptr, http.GetResponse()) << c.name;
        ++refusals;
        Pump([] {}, [&] { return server.TlsRefusals() == refusals; });
        EXPECT_EQ(refusals, server.TlsRefusals()) << c.name;
    }
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(HttpExchange, AnHttpsAddressIsNeverSpokenToInTheClear)
{
    // The server speaks plain HTTP: it hears a TLS greeting, never a request, and the client,
    // answered by nothing it can read, ends once nothing has moved for 30 s.
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA"));
    Frames([this] { http.UpdateRequest(); }, 200);
    EXPECT_TRUE(http.IsInProgress());
    g_now += OVQorvexSocket::SilenceTimeoutMs + 1;
    http.UpdateRequest();
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_EQ(0u, server.RequestCount());
}

// A server that takes the connection and never finishes the handshake (here a plain one, which
// waits for a request in the TLS greeting) ends the exchange once the handshake's limit passed,
// long before the connection's silence would.
TEST_F(HttpExchange, AHandshakeThatNeverEndsEndsTheExchange)
{
    ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA"));
    Frames([this] { http.UpdateRequest(); }, 200);
    ASSERT_TRUE(http.IsInProgress());
    g_now += OVQorvexSocket::HandshakeTimeoutMs + 1;
    http.UpdateRequest();
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_LT(OVQorvexSocket::HandshakeTimeoutMs, OVQorvexSocket::SilenceTimeoutMs);
}

// The trusted authorities are read off the game's thread: while their file cannot be read yet
// (a pipe nobody writes), the exchange's frames go on and wait, and once it is written the
// request goes through the verified connection.
TEST_F(SecureExchange, TheAuthoritiesAreReadOffTheGameThread)
{
    const std::filesystem::path pipe = env.Folder() / "authorities.pem";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    CAndroidSocket::SetTrustedCertificatesForTests(pipe.c_str());
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(SecureUrl, ("b=" + WebTestServer::Encode("f|16|i|7|u|12|")).c_str()));
    std::future<void> frames = std::async(std::launch::async, [this] {
        for (int frame = 0; frame < 100; ++frame) {
            http.UpdateRequest();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool framesRan = frames.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(framesRan) << "a frame waited for the authorities' file";
    {
        std::ofstream(pipe, std::ios::binary) << served.certificatePem;
    }
    frames.get();
    EXPECT_TRUE(http.IsInProgress());
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(http.IsErrorOccurred());
    EXPECT_STREQ("f|16|r|s|", http.GetResponse());
}

// The engine's log belongs to the game's thread: the game replaces its logger, and frees it, as
// a run starts and ends, while a load of the authorities may still be under way. What the load
// says (the authorities trusted instead of the system's) reaches the log from the thread whose
// frames take the context, never from the loading thread. The logger here keeps each message
// with the thread that logged it, under a lock, so a message from another thread is seen rather
// than raced on.
TEST_F(SecureExchange, TheAuthoritiesNoteIsLoggedFromTheGameThread)
{
    class CThreadLogger : public vantry::ILogger
    {
    public:
        CThreadLogger() : m_previous(vantry::os::Printer::Logger) { vantry::os::Printer::Logger = this; }
        ~CThreadLogger() override { vantry::os::Printer::Logger = m_previous; }
        vantry::ELOG_LEVEL getLogLevel() const override { return vantry::ELL_INFORMATION; }
        void setLogLevel(vantry::ELOG_LEVEL) override {}
        void log(const char* text, vantry::ELOG_LEVEL) override { Add(text ? text : ""); }
        void log(const char* text, const char*, vantry::ELOG_LEVEL) override { Add(text ? text : ""); }
        void log(const wchar_t*, const wchar_t*, vantry::ELOG_LEVEL) override { Add("(wide)"); }
        void log(const wchar_t*, vantry::ELOG_LEVEL) override { Add("(wide)"); }
        void vlogf(vantry::ELOG_LEVEL, const char* format, va_list args) override
        {
            char text[1024];
            std::vsnprintf(text, sizeof(text), format, args);
            Add(text);
        }
        // The messages that contain `part`, and whether each came from the calling thread.
        std::vector<bool> FromThisThread(const std::string& part) const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::vector<bool> found;
            for (const auto& m : m_messages)
                if (m.first.find(part) != std::string::npos)
                    found.push_back(m.second == std::this_thread::get_id());
            return found;
        }

    private:
        void Add(const std::string& text)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.emplace_back(text, std::this_thread::get_id());
        }
        vantry::ILogger* m_previous;
        mutable std::mutex m_mutex;
        std::vector<std::pair<std::string, std::thread::id>> m_messages;
    };
    CThreadLogger logger;
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(SecureUrl, ("b=" + WebTestServer::Encode("f|16|i|7|u|12|")).c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|16|r|s|", http.GetResponse());
    // One note of the authorities the connection was verified with, from this thread.
    EXPECT_EQ(std::vector<bool>{true}, logger.FromThisThread("Online: trusting the authorities of"));
}

// Outside the tests' seam, the game trusts a test authority only when the setting
// OV_TRUSTED_AUTHORITIES names its file: without it the system's store alone is asked, which
// knows nothing of our authority; a setting that names no readable file trusts nothing. Each
// change of the setting is taken by the next connection.
TEST_F(SecureExchange, AnAuthorityIsTrustedOnlyThroughTheSetting)
{
    CAndroidSocket::SetTrustedCertificatesForTests(nullptr);
    const std::filesystem::path authority = env.Folder() / "service-authority.pem";
    std::ofstream(authority, std::ios::binary) << served.certificatePem;
    server.SetReply(16, "f|16|r|s|");
    struct SCase { const char* name; const char* setting; bool taken; };
    const std::string named = authority.string();
    const std::string missing = (env.Folder() / "nowhere.pem").string();
    const SCase cases[] = {
        {"no setting: the system's store", nullptr, false},
        {"the setting names the test authority", named.c_str(), true},
        {"the setting names no file", missing.c_str(), false},
        {"the setting is gone again", nullptr, false},
    };
    size_t requests = 0;
    for (const SCase& c : cases) {
        if (c.setting)
            ::setenv("OV_TRUSTED_AUTHORITIES", c.setting, 1);
        else
            ::unsetenv("OV_TRUSTED_AUTHORITIES");
        ASSERT_TRUE(http.sendByGet(SecureUrl, ("b=" + WebTestServer::Encode("f|16|i|7|u|12|")).c_str())) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_EQ(!c.taken, http.IsErrorOccurred()) << c.name;
        requests += c.taken ? 1 : 0;
        EXPECT_EQ(requests, server.RequestCount()) << c.name;
    }
    ::unsetenv("OV_TRUSTED_AUTHORITIES");
}

TEST(HttpChunks, DecodesChunkedBodiesWithinWhatArrivedAndSaysWhetherTheyWereCut)
{
    struct SCase { const char* in; const char* out; int whole; };
    const SCase cases[] = {
        {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", 1},
        {"\r\nabc", "", 1},
        {"3\r\nab", "ab", 0},
        {"ffffffffffffffff\r\nab", "ab", 0},
        {"2\r\nab\r\n", "ab", 0},
        {"2\r\nab\r\n1", "ab", 0},
        {"zz\r\nab\r\n", "", 1},
    };
    CAndroidSocket socket("svc.test", 80, nullptr);
    for (const SCase& c : cases) {
        socket.ReceivedText() = c.in;
        EXPECT_EQ(c.whole, socket.ParseChunkedContent()) << c.in;
        EXPECT_EQ(c.out, socket.ReceivedText()) << c.in;
    }
}

} // namespace

// The web-service component and the server configuration against our test server: reply
// dispatch by fid, failures, the 18000-ms time-out of a GET, and the configuration with its
// local pin, its cache file and the fallback to it.
namespace {

const std::vector<std::pair<std::string, std::string>> GoodConfig = {
    {"QorvexURL", "http://svc.test/qx/service.php"}, {"type", "2"}, {"QXPHPVerNo", "7"},
    {"QorvexMPURL", "http://lobby.test:9000/"}, {"GAME_PARAM_COUNT", "2"}};

// A web client with nothing of its own, for the shared behaviour.
class PlainClient : public OVQorvexWebComponent
{
public:
    PlainClient() { LoadConfig(); CreateHttp(); }
    using OVQorvexWebComponent::RequestHead;
};

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebService : public ::testing::Test
{
protected:
    WebService() : port(server.Start()), env(port)
    {
        OVQorvexSereverConfig::ResetForTests();
        server.SetConfig(GoodConfig);
        WriteFile(env.Folder() / "oconf.bar",
                  "OGI: 4711\r\nGAME_PARAM_COUNT: 2\r\nServiceHosts: svc.test lobby.test first.test second.test x.test\r\n");
    }
    ~WebService() override { OVQorvexSereverConfig::ResetForTests(); }

    // Configures through the service; true when the observer saw the success.
    bool Configure(OVQorvexSereverConfig& config, RecordingObserver& observer)
    {
        config.RegisterObserver(&observer);
        int status = -2;
        config.SendGetServerConfig(status);
        Pump([&] { config.Update(); }, [&] { return !config.IsBusy(); });
        return !observer.events.empty() && observer.events.back().kind == "success";
    }

    bool Run(OVQorvexWebComponent& client)
    {
        return Pump([&] { client.Update(); }, [&] { return !client.IsBusy(); });
    }

    WebTestServer server;
    int port;
    OnlineEnvironment env;
};

TEST_F(WebService, ConfigurationComesFromTheServiceAndIsCached)
{
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    ASSERT_TRUE(Configure(config, observer));
    const onlinetest::SWebRequest request = server.Requests().at(0);
    EXPECT_EQ("f|1|i|4711|v|1.0.2|", request.text);
    EXPECT_FALSE(request.hasVersion);
    EXPECT_EQ("localhost", request.host);
    EXPECT_EQ("http://svc.test/qx/service.php", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ("7", OVQorvexSereverConfig::GetPhpVer());
    EXPECT_EQ(1, observer.events.back().fid);

    const std::string saved = ReadFile(env.Folder() / "serverConfig.sav");
    EXPECT_EQ(0u, saved.find("GameVer: 1.0.2\r\nOGI: 4711\r\nDate: ")) << saved;
    EXPECT_NE(std::string::npos, saved.find("\r\nQorvexURL: http://svc.test/qx/service.php\r\n"));

    // Complete: a second request answers at once.
    int status = -2;
    EXPECT_EQ(1, config.SendGetServerConfig(status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(WebService, RepliesAreReadAsTheServiceMeantThem)
{
    // A URL with colons stays whole; the first of two values wins; a URL that could write
    // headers of its own, or that holds a space, is not kept.
    server.SetConfig({{"QorvexURL", "http://first.test:8080/a"}, {"QorvexURL", "http://second.test/"},
                      {"type", "1"}, {"QXPHPVerNo", "3"}, {"QorvexDWURL", "http://x.test/\r\nEvil: 1"},
                      {"QorvexMPURL", "http://x.test/a b"}, {"ChatServer", "chat.test"}});
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    ASSERT_TRUE(Configure(config, observer));
    EXPECT_EQ("http://first.test:8080/a", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ("", OVQorvexSereverConfig::GetQorvexDWURL());
    EXPECT_EQ("", OVQorvexSereverConfig::GetQorvexMPURL());
    EXPECT_EQ("chat.test", OVQorvexSereverConfig::GetChatServer());
}

TEST_F(WebService, AnHttpsServiceIsSpokenToOverTlsOrNotAtAll)
{
    server.SetConfig({{"QorvexURL", "https://svc.test/qx/service.php"}, {"type", "2"}, {"QXPHPVerNo", "7"}});
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    // From now on the service speaks TLS with a certificate for its name, made now.
    onlinetest::STestCertificate served, stranger;
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", served));
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", stranger));
    ASSERT_TRUE(server.EnableTls(served.certificatePem, served.keyPem));
    WriteFile(env.Folder() / "served.pem", served.certificatePem);
    WriteFile(env.Folder() / "stranger.pem", stranger.certificatePem);
    server.SetReply(15, "f|15|r|s|u|12|t|7|");
    server.SetReply(71, "f|71|r|s|");

    const size_t configRequests = server.RequestCount();
    struct SCase { const char* trusted; bool post; const char* kind; };
    const SCase cases[] = {{"served.pem", false, "success"}, {"served.pem", true, "success"},
                           {"stranger.pem", false, "network"}, {"stranger.pem", true, "network"}};
    for (const SCase& c : cases) {
        CAndroidSocket::SetTrustedCertificatesForTests((env.Folder() / c.trusted).c_str());
        const size_t before = server.RequestCount();
        PlainClient client;
        RecordingObserver observer;
        client.RegisterObserver(&observer);
        if (c.post)
            client.SendByPost("f|71|i|4711|u|12|d|x|");
        else
            client.SendByGet("f|15|i|4711|u|neo|p|s3cret|");
        ASSERT_TRUE(Run(client)) << c.trusted;
        ASSERT_EQ(1u, observer.events.size()) << c.trusted;
        EXPECT_EQ(c.kind, observer.events[0].kind) << c.trusted;
        EXPECT_EQ(before + (observer.events[0].kind == "success" ? 1 : 0), server.RequestCount()) << c.trusted;
    }
    CAndroidSocket::SetTrustedCertificatesForTests(nullptr);
    EXPECT_EQ("f|15|i|4711|u|neo|p|s3cret|", server.Requests().at(configRequests).text);
}

TEST_F(WebService, AChangedConfigurationCannotNameAnotherServiceHost)
{
    // The configuration comes in plain HTTP: an answer naming a service on a host the game was
    // not set up with (where the password would go) is not taken, whatever its scheme or port;
    // one on the configuration's own host or a listed one is, in any case of letters.
    struct SCase { const char* url; bool kept; };
    const SCase cases[] = {{"https://evil.test/qx/service.php", false},
                           {"https://evil.test:443/qx/service.php", false},
                           {"https://svc.test@evil.test/qx", false},
                           {"https://svc.test:1@evil.test/qx", false},
                           {"https://svc.test.evil.test/qx", false},
                           {"https://SVC.test:8443/qx/service.php", true},
                           {"https://localhost/qx/service.php", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.url);
        OVQorvexSereverConfig::ResetForTests();
        std::filesystem::remove(env.Folder() / "serverConfig.sav");
        server.SetConfig({{"QorvexURL", c.url}, {"type", "2"}, {"QXPHPVerNo", "7"}});
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        EXPECT_EQ(c.kept, Configure(config, observer));
        EXPECT_EQ(c.kept ? c.url : "", OVQorvexSereverConfig::GetQorvexURL());
    }
}

TEST_F(WebService, TheLocalUrlPinWinsOverTheService)
{
    WriteFile(env.Folder() / "oconf.bar", "OGI: 4711\nQorvexURL:   http://pinned.test/svc\n\nOGI: 1\n");
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    ASSERT_TRUE(Configure(config, observer));
    EXPECT_EQ("http://pinned.test/svc", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ(4711u, OVQorvexSereverConfig::GetOgi());  // the line after the empty one is hidden
}

TEST_F(WebService, AnIncompleteConfigurationFailsWithCode40)
{
    server.SetConfig({{"QorvexURL", "http://svc.test/"}, {"type", "1"}});
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    EXPECT_FALSE(Configure(config, observer));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("failure", observer.events[0].kind);
    EXPECT_EQ(40, observer.events[0].value);
    EXPECT_FALSE(std::filesystem::exists(env.Folder() / "serverConfig.sav"));
}

TEST_F(WebService, WithoutGameIdOrVersionNothingIsAsked)
{
    std::filesystem::remove(env.Folder() / "oconf.bar");
    OVQorvexSereverConfig config("1.0.2");
    int status = 0;
    EXPECT_EQ(0, config.SendGetServerConfig(status));
    EXPECT_EQ(-1, status);
    WriteFile(env.Folder() / "oconf.bar", "OGI: 4711\n");
    OVQorvexSereverConfig unversioned("");
    EXPECT_EQ(0, unversioned.SendGetServerConfig(status));
    OVQorvexSereverConfig injected("1|u|5");
    EXPECT_EQ(0, injected.SendGetServerConfig(status));
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(WebService, AStalledServiceFallsBackToTheCacheAfter18000Ms)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    OVQorvexSereverConfig::ResetForTests();
    server.SetBehaviour(EReplyBehaviour::Stall);
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    config.RegisterObserver(&observer);
    int status = 0;
    config.SendGetServerConfig(status);
    Pump([&] { config.Update(); }, [&] { return server.RequestCount() == 2; });
    g_now += 18000;
    config.Update();
    EXPECT_TRUE(observer.events.empty());
    g_now += 1;
    config.Update();
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_EQ(0, observer.events[0].value);
    EXPECT_TRUE(OVQorvexSereverConfig::IsLoaded());
    EXPECT_EQ("http://svc.test/qx/service.php", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_FALSE(config.IsBusy());
}

TEST_F(WebService, ADroppedConnectionWithoutCacheIsANetworkError)
{
    server.SetBehaviour(EReplyBehaviour::Drop);
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    EXPECT_FALSE(Configure(config, observer));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("network", observer.events[0].kind);
}

struct SReplyCase { const char* reply; const char* kind; int fid; int value; const char* body; };
const SReplyCase ReplyCases[] = {
    {"f|16|r|s|", "success", 16, 0, ""},
    {"f|64|r|s|3|away|", "success", 64, 7, "3|away|"},
    {"g|113|r|s|1|", "success", 613, 2, "1|"},
    {"f|15|r|e|102|", "failure", 15, 102, ""},
    {"f|15|r|e|", "failure", 15, 0, ""},
    {"F|15|r|s|", "network", 0, 0, ""},
    {"f|15|x|s|", "network", 0, 0, ""},
    {"f|15|r|x|", nullptr, 0, 0, ""},
    {"<html>", "network", 0, 0, ""},
};

TEST_F(WebService, RepliesReachTheObserverByTheirOwnFid)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    client.SetUID("12");
    EXPECT_EQ("f|16|i|4711|u|12|", client.RequestHead(16));
    for (const SReplyCase& c : ReplyCases) {
        observer.events.clear();
        server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(c.reply)) +
                           "\r\n\r\n" + c.reply);
        ASSERT_EQ(1, client.SendByGet(client.RequestHead(16).c_str())) << c.reply;
        ASSERT_TRUE(Run(client)) << c.reply;
        if (!c.kind) {
            EXPECT_TRUE(observer.events.empty()) << c.reply;
            continue;
        }
        ASSERT_EQ(1u, observer.events.size()) << c.reply;
        EXPECT_EQ(c.kind, observer.events[0].kind) << c.reply;
        EXPECT_EQ(c.fid, observer.events[0].fid) << c.reply;
        EXPECT_EQ(c.value, observer.events[0].value) << c.reply;
        EXPECT_EQ(c.body, observer.events[0].body) << c.reply;
    }
    // The request went to the configured service with its version.
    const onlinetest::SWebRequest r = server.Requests().back();
    EXPECT_EQ("svc.test", r.host);
    EXPECT_EQ("7", r.version);
}

TEST_F(WebService, AGetTimesOutOnceWithItsOwnFidAndASilentPostEnds)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    server.SetBehaviour(EReplyBehaviour::Stall);
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    client.SendByGet("g|113|i|4711|u|12|p|1|");
    Pump([&] { client.Update(); }, [&] { return server.RequestCount() == 2; });
    g_now += 18000;
    client.Update();
    EXPECT_TRUE(observer.events.empty());
    g_now += 1;
    client.Update();
    client.Update();
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("timeout", observer.events[0].kind);
    EXPECT_EQ(113, observer.events[0].fid);
    EXPECT_FALSE(client.IsBusy());
    EXPECT_EQ(-1, client.GetCurrentFid());

    // A POST whose server says nothing (or answers without a length and keeps the connection,
    // as a keep-alive server does) ends once its socket has moved no byte for 30000 ms.
    struct SCase { const char* name; EReplyBehaviour behaviour; const char* raw; };
    const SCase cases[] = {
        {"silent", EReplyBehaviour::Stall, ""},
        {"kept open", EReplyBehaviour::Hold, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nf|112|r|s|"},
    };
    for (const SCase& c : cases) {
        observer.events.clear();
        server.SetBehaviour(c.behaviour);
        server.SetRawReply(c.raw);
        const size_t before = server.RequestCount();
        const size_t held = server.HeldCount();
        client.SendByPost("g|112|i|4711|u|12|p|1|x|10|");
        // Once the server holds the connection, what it wrote is in the client's socket; the
        // next frames read it (it moves the socket's last traffic to now).
        ASSERT_TRUE(Pump([&] { client.Update(); },
                         [&] { return server.RequestCount() == before + 1 && server.HeldCount() == held + 1; }))
            << c.name;
        Frames([&] { client.Update(); }, 40);
        g_now += 30000;
        client.Update();
        EXPECT_TRUE(observer.events.empty()) << c.name;
        EXPECT_TRUE(client.IsBusy()) << c.name;
        g_now += 1;
        client.Update();
        ASSERT_EQ(1u, observer.events.size()) << c.name;
        EXPECT_EQ("network", observer.events[0].kind) << c.name;
        EXPECT_FALSE(client.IsBusy()) << c.name;
    }
}

// A server that trickles its reply, a byte every half second, keeps the socket busy but not the
// request: a POST ends as timed out once it has run for its whole limit.
TEST_F(WebService, ATrickledPostTimesOutAfterItsWholeLimit)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x'));
    server.SetSplit(1, 2);
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    const uint32_t start = g_now;
    ASSERT_EQ(1, client.SendByPost("g|112|i|4711|u|12|p|1|x|10|"));
    size_t seen = 0;
    // The clock of the update that ended the request and of the one before it: the request
    // ends at the first update past its whole limit, however many bytes a loaded machine let
    // arrive between two updates (each byte moves the clock on by half a second).
    uint32_t previousUpdate = start;
    uint32_t lastUpdate = start;
    Pump(
        [&] {
            previousUpdate = lastUpdate;
            lastUpdate = g_now;
            client.Update();
            OVQorvexSocket* socket = client.GetHttp()->GetSocket();
            const bool receiving = socket != nullptr && socket->GetState() == OVQorvexSocket::STATE_RECEIVING;
            const size_t now = receiving ? socket->ReceivedText().size() : seen;
            if (now > seen)
                g_now += uint32_t(500 * (now - seen));
            seen = std::max(seen, now);
        },
        [&] { return !client.IsBusy(); }, 20000);
    ::testing::Test::RecordProperty("trickled bytes taken", int(seen));
    ASSERT_FALSE(client.IsBusy()) << seen << " bytes in " << (g_now - start) << " ms";
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("timeout", observer.events[0].kind);
    EXPECT_EQ(112, observer.events[0].fid);
    EXPECT_GT(lastUpdate - start, OVQorvexWebComponent::PostTimeoutMs);
    EXPECT_LE(previousUpdate - start, OVQorvexWebComponent::PostTimeoutMs);
}

TEST_F(WebService, TheTokeniserStopsAtTheEndAndCutsToTheBuffer)
{
    PlainClient client;
    const std::string reply = "abcdef|7|";
    client.StartResponseParser(reply.c_str(), int(reply.size()));
    char small[4];
    EXPECT_STREQ("abc", client.GetNextResponseToken(small, sizeof(small)));
    EXPECT_TRUE(client.IsNextResponseIntToken(7));
    EXPECT_EQ("", client.GetNextResponseToken());
    EXPECT_EQ(0, client.GetNextResponseIntToken());
    EXPECT_EQ("", client.GetNextResponseToken());
    EXPECT_EQ(613, OVQorvexWebComponent::GetFunctionID('g', 113));
    EXPECT_EQ(-1, OVQorvexWebComponent::GetFunctionID('x', 1));
}

TEST_F(WebService, ARequestTooLongToSendIsRefused)
{
    PlainClient client;
    EXPECT_EQ(0, client.SendByGet(std::string(4000, 'a').c_str()));
    EXPECT_FALSE(client.IsBusy());
}

} // namespace
