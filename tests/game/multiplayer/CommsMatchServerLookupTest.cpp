// The online client's discovery of the match server by name, under a slow name server: the
// transport's frames never wait for the lookup, the name is asked once, and the probe reaches
// the server (a plain socket on 127.0.0.1) once the name is known. The name server is the
// lookup's resolver seam, slowed on purpose; no real name server is asked.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "online/HostLookup.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

using namespace lantest;

namespace {

std::atomic<int> g_lookups{0};

// The name server answers only once the test opens its gate; only "match.test" is known (as
// 127.0.0.1). A frame that waited for an answer would never return while the gate is shut, so
// the gate is the proof that frames do not wait, whatever the machine's load.
std::mutex g_gateMutex;
std::condition_variable g_gateCv;
bool g_gateOpen = false;

void SetGate(bool open)
{
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gateOpen = open;
    }
    g_gateCv.notify_all();
}

bool SlowResolve(const char* name, std::uint8_t address[4])
{
    ++g_lookups;
    {
        std::unique_lock<std::mutex> lock(g_gateMutex);
        g_gateCv.wait(lock, [] { return g_gateOpen; });
    }
    if (std::string(name) != "match.test")
        return false;
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(address, loopback, 4);
    return true;
}

struct SSlowNameServer
{
    SSlowNameServer()
    {
        g_lookups = 0;
        SetGate(false);
        HostLookup::SetResolverForTests(SlowResolve);
        HostLookup::ClearCache();
    }
    ~SSlowNameServer()
    {
        SetGate(true);
        HostLookup::SetResolverForTests(nullptr);
        HostLookup::ClearCache();
    }
};

// A UDP socket on 127.0.0.1 standing for the match server; counts the probes it gets.
struct SMatchServer
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    SMatchServer()
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof(a);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
    }
    ~SMatchServer()
    {
        if (fd >= 0)
            close(fd);
    }
    int Probes()
    {
        int count = 0;
        pollfd p = {fd, POLLIN, 0};
        std::uint8_t buffer[64];
        while (poll(&p, 1, 0) > 0 && recv(fd, buffer, sizeof(buffer), 0) == 4)
            ++count;
        return count;
    }
};

// Runs transport frames, each 33 ms on the transport's clock, until done() holds; false only
// when a minute of real time passes first (a hung lookup, not a slow machine).
template <class F>
bool RunFrames(SFakeClock& clock, Comms& comms, F done, std::vector<bool>* results = nullptr)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        const bool ok = comms.update();
        if (results)
            results->push_back(ok);
        clock.Advance(33);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Frames while the name server holds its answer: each returns, and the lookup was asked once.
void FramesRunWhileTheNameServerWaits(SFakeClock& clock, Comms& comms)
{
    ASSERT_TRUE(RunFrames(clock, comms, [] { return g_lookups.load() > 0; })) << "the name was never asked";
    for (int frame = 0; frame < 20; ++frame) {
        comms.update();
        clock.Advance(33);
    }
    EXPECT_EQ(1, g_lookups.load()) << "the name is looked up once, not per frame";
}

} // namespace

TEST(CommsMatchServerLookup, ASlowNameServerHoldsNoFrameAndIsAskedOnce)
{
    SFakeClock clock;
    SSlowNameServer names;
    SMatchServer server;
    ASSERT_GT(server.port, 0);
    CFakeOwner owner;
    owner.serverAddress = "match.test";
    owner.serverPort = server.port;
    Comms client(&owner);
    client.SetLogPriority(4);
    client.StartClient_WiFi(false);

    FramesRunWhileTheNameServerWaits(clock, client);
    SetGate(true);
    int probes = 0;
    EXPECT_TRUE(RunFrames(clock, client, [&] { return (probes += server.Probes()) > 0; }))
        << "the probe reached the match server once its name was known";
    EXPECT_EQ(1, g_lookups.load()) << "the name is looked up once, not per frame";
    EXPECT_NE(Comms::ERR_HOST_LOOKUP, client.GetLastErr());
}

TEST(CommsMatchServerLookup, AnUnknownNameFailsWithoutAskingAgainEachFrame)
{
    SFakeClock clock;
    SSlowNameServer names;
    CFakeOwner owner;
    owner.serverAddress = "nowhere.test";
    owner.serverPort = 7000;
    Comms client(&owner);
    client.SetLogPriority(4);
    client.StartClient_WiFi(false);

    FramesRunWhileTheNameServerWaits(clock, client);
    SetGate(true);
    std::vector<bool> results;
    ASSERT_TRUE(RunFrames(clock, client, [&] { return !results.empty() && !results.back(); }, &results));
    EXPECT_EQ(Comms::ERR_HOST_LOOKUP, client.GetLastErr()) << "the failed lookup ends discovery's step in error";
    for (int i = 0; i < 20; ++i)
        client.update();
    EXPECT_EQ(1, g_lookups.load());
}
