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
#include <thread>

#include <gtest/gtest.h>

using namespace lantest;

namespace {

std::atomic<int> g_lookups{0};

// Every answer takes 200 ms; only "match.test" is known (as 127.0.0.1).
bool SlowResolve(const char* name, std::uint8_t address[4])
{
    ++g_lookups;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
        HostLookup::SetResolverForTests(SlowResolve);
        HostLookup::ClearCache();
    }
    ~SSlowNameServer()
    {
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

// Runs transport frames (2 ms apart in real time, so the lookup thread gets its 200 ms) until
// done() holds or 1.5 s have passed; returns the longest frame in ms.
template <class F>
double RunFrames(SFakeClock& clock, Comms& comms, F done, std::vector<bool>* results = nullptr)
{
    double longest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (!done() && std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = comms.update();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longest = ms > longest ? ms : longest;
        if (results)
            results->push_back(ok);
        clock.Advance(33);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return longest;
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

    int probes = 0;
    const double longest = RunFrames(clock, client, [&] { return (probes += server.Probes()) > 0; });
    EXPECT_GT(probes, 0) << "the probe reached the match server once its name was known";
    EXPECT_LT(longest, 50.0) << "a frame waited for the name server";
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

    std::vector<bool> results;
    const double longest = RunFrames(clock, client, [&] { return !results.empty() && !results.back(); }, &results);
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results.back()) << "the failed lookup ends discovery's step in error";
    EXPECT_EQ(Comms::ERR_HOST_LOOKUP, client.GetLastErr());
    EXPECT_LT(longest, 50.0);
    for (int i = 0; i < 20; ++i)
        client.update();
    EXPECT_EQ(1, g_lookups.load());
}
