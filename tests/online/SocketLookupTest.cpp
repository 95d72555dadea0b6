// Name lookups and connecting: the cache shared by sockets, a full cache that still serves, a
// stalled or failed lookup that never blocks a frame, and the connect polling.
#include "OnlineTestSupport.h"

#include "online/OVQorvexSocket.h"
#include "online/Thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace onlinetestsupport;

namespace {

// Runs socket, host cache and thread cases, with real loopback connections for connecting, binding
// and accepting. Lookups and connects finish over several frames, so a case repeats one call
// through Pump until the result shows; Resolve does so for GetHostByName and returns null if no
// record came within the limit of 2000. Time limits are reached by adding to g_now instead of
// waiting, and g_lookups tells a cache hit from a new lookup. Cases that resolve names build an
// OnlineEnvironment before their first socket.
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
    // Taken after the first socket has its record, so equality further down means the second
    // socket added no lookup.
    const int lookups = g_lookups.load();
    CAndroidSocket second("a.test", 80, nullptr);
    // One direct call instead of Resolve: a cached name has to be answered in the frame that asks,
    // and polling would hide a miss.
    const SHostRecord* record = second.GetHostByName("a.test");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(lookups, g_lookups.load());
    EXPECT_EQ(127, record->address[0]);
    EXPECT_EQ(1, record->address[3]);
}

TEST(SocketLookup, AFullCacheStillServesEveryName)
{
    OnlineEnvironment env(0);
    // The count check at the end can hold only while CacheSlots is at most six; a larger cache
    // needs more names here.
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
    // GetHostByName also returns null for a lookup that has just begun, so the clear flag is what
    // shows that neither name was accepted.
    EXPECT_FALSE(socket.IsLookupFlagSet());
}

// An observer with a fixed request, for driving an exchange by hand.
class FixedRequest : public OVQorvexSocketObserver
{
public:
    const char* GetRequestData() override { return "GET / HTTP/1.1\r\n\r\n"; }
    // 14 characters of request line plus two CR LF pairs make 18, without the terminating null.
    // The number has to change with the text.
    int GetRequestLength() override { return 18; }
    void SetResponseData(const char*, int) override {}
    void SetResponseLen(int) override {}
};

TEST(SocketLookup, AStalledLookupNeverBlocksAndEndsInErrorAfterTenSeconds)
{
    OnlineEnvironment env(0);
    // Must come before Start, or the lookup could be answered before the frames below see it
    // pending.
    HoldStall();
    // Declared outside the inner block so that it outlives the socket, which is given its address.
    FixedRequest request;
    {
        CAndroidSocket socket("stall.test", 80, &request);
        socket.Start();
        // The name server holds its answer until the end of the test: a frame that waited for
        // it would never return.
        for (int frame = 0; frame < 10; ++frame)
            socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_RESOLVING, socket.GetState());
        // 9999 on the clock still counts as resolving; the 1 added next makes exactly 10000, which
        // already ends in error.
        g_now += 9999;
        socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_RESOLVING, socket.GetState());
        g_now += 1;
        socket.Run();
        EXPECT_EQ(OVQorvexSocket::STATE_ERROR, socket.GetState());
        EXPECT_FALSE(socket.IsLookupFlagSet());  // the next request looks the name up again
        // The same socket must be usable after an error: one Start and one Run are enough to raise
        // the flag again.
        socket.Start();
        socket.Run();
        EXPECT_TRUE(socket.IsLookupFlagSet());
    }
    // The socket is gone while its lookups still run: they finish on their own records.
    ReleaseStall();
    // Leaves the released lookups 20 ms to run to their end while env still exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(SocketLookup, UnknownNameFailsTheConnectByNameAfterTenSeconds)
{
    OnlineEnvironment env(0);
    CAndroidSocket socket("unknown.invalid", 9, nullptr);
    // Ends once the flag is set and a lookup has been counted; the pause after it gives the failed
    // answer time to arrive.
    Pump([&] { socket.ConnectByName("unknown.invalid", 0); },
         [&] { return socket.IsLookupFlagSet() && g_lookups.load() > 0; }, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A failed answer does not end the connect by itself. The call keeps returning 0 with
    // CONNECT_NONE until the clock passes the limit, and only then does the state turn to failed.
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
        // bind was given port 0, so the real number is known only by asking afterwards. It comes
        // back in network byte order, hence ntohs.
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
    // The 0 makes the call fall back on listener.port from the constructor. The system completes
    // the connection from the listen backlog, so nobody has to call accept.
    ASSERT_TRUE(Pump([&] { result = socket.ConnectByName("lobby.test", 0); }, [&] { return result == 1; }, 2000));
    EXPECT_EQ(OVQorvexSocket::CONNECT_DONE, socket.GetConnectSubState());
    EXPECT_EQ(0, socket.ConnectByName("lobby.test", 0));  // connected: nothing more to do
}

TEST(SocketConnect, ConnectToARefusingPortFails)
{
    OnlineEnvironment env(0);
    int port = 0;
    {
        // Lives only for this block: once it is closed nothing listens on the port it was given,
        // so a connect there is refused.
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
    // For example, with 40000 taken, the result is the first port that binds from 40001 up, and
    // stays below 40000 + BindAttempts.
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
    // Port 0 lets the system choose, so the result is only checked for failure and the number to
    // connect to is read with GetSocketPort.
    const int port = server.Bind("127.0.0.1", 0);
    ASSERT_GE(port, 0);
    ASSERT_EQ(0, server.Listen(2));
    const int actual = server.GetSocketPort();
    CAndroidSocket client(nullptr, 0, nullptr);
    ASSERT_TRUE(client.CreateTcpSocket());
    // A listening socket selects as readable once a connection is waiting, so Accept below has one
    // to take.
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
    // Atomic because the test polls it while Kernel runs on the other thread; finishes is plain
    // because it is read only after Stop.
    std::atomic<int> passes{0};
    int finishes = 0;
};

TEST(ClientThread, StopsJoinsAndFinishesOnce)
{
    CountingThread thread;
    ASSERT_EQ(0, thread.Start());
    EXPECT_EQ(-1, thread.Start());  // already running
    // Waits for a first pass, so that Stop meets a thread at work and not one that has yet to
    // begin.
    while (thread.passes.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(0, thread.Stop());
    // A repeated Stop still reports 0 but must not run Finish again, so the count stays at 1.
    EXPECT_EQ(0, thread.Stop());
    EXPECT_EQ(1, thread.finishes);
    CountingThread refused;
    // A failing Prepare makes Start return the failure and leaves no thread running.
    refused.prepareResult = -1;
    EXPECT_EQ(-1, refused.Start());
    EXPECT_FALSE(refused.IsCurrectThreadRunning());
}

} // namespace
