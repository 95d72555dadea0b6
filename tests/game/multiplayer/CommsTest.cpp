// The transport and what it carries: real UDP sockets, devices, reliability, the match server's
// lookup, the packet buffer and the match message codec.
#include "game/app/BuiltInKeys.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "online/HostLookup.h"
#include "platform/DeviceServices.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lantest;

// Host and clients over real UDP sockets. The test program first moves itself into a network
// namespace of its own (loopback only) when the system allows it, so the fixed host port 7891
// is ours alone; otherwise it runs on the shared loopback. Either way the address stand-in
// answers 127.0.0.1 as this device's address, so discovery probes 127.0.0.h, all loopback:
// no real network is ever probed. The clock is injected; loopback delivers at once.
namespace {

// Runs before main, while the process has one thread.
struct SPrivateNetwork
{
    bool isolated = false;
    SPrivateNetwork()
    {
        if (unshare(CLONE_NEWNET) != 0)
            return;
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request = {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags = short(request.ifr_flags | IFF_UP);
            isolated = ioctl(s, SIOCSIFFLAGS, &request) == 0;
        }
        if (s >= 0)
            close(s);
    }
};
const SPrivateNetwork PrivateNetwork;

struct SLoopbackAddress
{
    SLoopbackAddress()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
    }
    ~SLoopbackAddress() { platform::SetIPv4Addresses(nullptr); }
};

// Lets both ends poll until the condition holds, stepping the clock 1 ms per round.
template <class F>
bool Pump(SFakeClock& clock, std::initializer_list<Comms*> ends, F done, int rounds = 200)
{
    for (int i = 0; i < rounds; ++i) {
        if (done())
            return true;
        for (Comms* c : ends)
            c->update();
        clock.Advance(1);
    }
    return done();
}

struct SMatch
{
    SFakeClock clock;
    SLoopbackAddress address;
    CFakeOwner hostOwner;
    Comms host{&hostOwner};
    Comms client;
    SMatch(int playerLimit = 10)
    {
        RecordPlayerMode();
        hostOwner.comms = &host;
        hostOwner.playerLimit = playerLimit;
        host.SetLogPriority(4);
        client.SetLogPriority(4);
        host.SetLocalDeviceName("the-host");
        client.SetLocalDeviceName("the-client");
        Comms::s_nextProbeHost = 1;
        host.StartServer_WiFi(true);
        host.SetState(Comms::STATE_IN_GAME);
        client.StartClient_WiFi(true);
    }
    static void RecordPlayerMode()
    {
        ::testing::Test::RecordProperty("network", PrivateNetwork.isolated ? "own namespace" : "shared loopback");
    }
    bool HostUp() const { return host.GetSocket() >= 0 && host.GetLastErr() != Comms::ERR_BIND; }
    bool Discover(Comms& c)
    {
        return Pump(clock, {&host, &c}, [&] { return c.GetDevicesNo() > 0; });
    }
    bool Connect(Comms& c)
    {
        if (!c.ConnectToServer_LocalWiFi(c.GetDeviceIdxFromMenu(0)))
            return false;
        return Pump(clock, {&host, &c}, [&] { return host.GetConnectedDevicesNo() > 0 && c.IsDeviceConnected(0); });
    }
};

std::vector<int> Drain(Comms& c, std::vector<int>* devices = nullptr)
{
    std::vector<int> types;
    std::uint32_t length = 0;
    int device = 0;
    while (const std::uint8_t* m = c.RecvData(length, device)) {
        types.push_back(m[0]);
        if (devices)
            devices->push_back(device);
    }
    return types;
}

} // namespace

TEST(CommsSocket, ClientDiscoversConnectsAndExchangesReliableMessages)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    EXPECT_EQ(1, m.client.GetDevicesNo()) << "every answer comes from the one host";
    const int listed = m.client.GetDeviceIdxFromMenu(0);
    EXPECT_STREQ("the-host", m.client.GetDevice(listed)->name);

    ASSERT_TRUE(m.Connect(m.client));
    EXPECT_EQ(Comms::STATE_CONNECTING, m.client.GetState());
    ASSERT_EQ(1u, m.hostOwner.joined.size());
    EXPECT_EQ("the-client", m.hostOwner.joined[0].name);
    EXPECT_EQ(1, m.hostOwner.joined[0].device);
    EXPECT_EQ(std::vector<int>{1}, m.hostOwner.startLoading);
    EXPECT_EQ(2, m.host.GetGameDetails()[1]) << "players: one client plus the host";
    m.client.SetState(Comms::STATE_IN_GAME);

    // Several reliable messages each way; both queues drain once the acknowledgements flow.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> d = MpEncodeAlone(MpStartGame{});
        ASSERT_EQ(1, m.host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
        std::vector<std::uint8_t> r = MpEncodeAlone(MpFinishedLoading{});
        ASSERT_EQ(1, m.client.PutMessageInQueue(r.data(), std::uint32_t(r.size()), 0, true, false, false));
    }
    std::vector<int> atClient, atHost, hostDevices;
    ASSERT_TRUE(Pump(m.clock, {&m.host, &m.client}, [&] {
        for (int t : Drain(m.client))
            atClient.push_back(t);
        for (int t : Drain(m.host, &hostDevices))
            atHost.push_back(t);
        return m.host.AllMessagesAcked() && m.client.AllMessagesAcked() && atHost.size() == 3 &&
               atClient.size() == 3;
    }));
    EXPECT_EQ(std::vector<int>(3, MP_MESSAGE_STARTGAME), atClient);
    EXPECT_EQ(std::vector<int>(3, MP_MESSAGE_FINISHEDLOADING), atHost);
    EXPECT_EQ(std::vector<int>(3, 1), hostDevices);
}

TEST(CommsSocket, FullHostAnswersServerFullAndTheClientStaysKnown)
{
    SMatch m(2);  // a player limit of 2: the host and one client
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_EQ(1, m.host.GetPlayerLimit());
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));

    Comms second;
    second.SetLogPriority(4);
    second.SetLocalDeviceName("second");
    Comms::s_nextProbeHost = 1;
    second.StartClient_WiFi(true);
    ASSERT_TRUE(m.Discover(second));
    ASSERT_TRUE(second.ConnectToServer_LocalWiFi(second.GetDeviceIdxFromMenu(0)));
    std::vector<int> types;
    Pump(m.clock, {&m.host, &second}, [&] {
        for (int t : Drain(second))
            types.push_back(t);
        return !types.empty();
    });
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(MP_MESSAGE_SERVER_FULL, types[0]);
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    EXPECT_EQ(3, m.host.GetDevicesNo()) << "own record, the client, the refused one (known)";
    EXPECT_EQ(1u, m.hostOwner.joined.size());
}

// The joining client's device details carry its skin, team and perk choices (bytes 3, 4 and 5
// of its game details): the host gives it the first reserved id with exactly those.
TEST(CommsSocket, AJoiningClientsChoicesReachItsSlotOnTheHost)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    std::uint8_t* choices = m.client.GetGameDetails();
    choices[3] = 7;   // skin
    choices[4] = 2;   // team
    choices[5] = 11;  // perk
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));
    ASSERT_EQ(1u, m.hostOwner.joined.size());
    const CFakeOwner::SJoined& joined = m.hostOwner.joined[0];
    EXPECT_EQ(1, joined.id) << "the first reserved id";
    EXPECT_EQ(7, joined.skin);
    EXPECT_EQ(2, joined.team);
    EXPECT_EQ(11, joined.perk);
}

// A client whose chosen host never answers sends its device details once when it connects and
// on each of the next 15 updates, then only reads.
TEST(CommsSocket, AnUnansweredConnectSendsSixteenDeviceDetailsThenStops)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    // From here the host reads nothing: what the client sends waits in the host's socket.
    auto received = [&] {
        std::vector<std::vector<std::uint8_t>> got;
        std::uint8_t buffer[2048];
        ssize_t n;
        while ((n = recv(m.host.GetSocket(), buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            got.emplace_back(buffer, buffer + n);
        return got;
    };
    received();  // probes of the discovery
    ASSERT_TRUE(m.client.ConnectToServer_LocalWiFi(m.client.GetDeviceIdxFromMenu(0)));
    for (int i = 0; i < 40; ++i) {
        m.client.update();
        m.clock.Advance(1);
    }
    const auto got = received();
    ASSERT_EQ(16u, got.size());
    for (const auto& d : got) {
        ASSERT_EQ(13u + 32u, d.size());
        EXPECT_EQ(MP_MESSAGE_DEVICE_DETAILS, d[13]);
    }
    EXPECT_EQ(Comms::STATE_CONNECTING, m.client.GetState());
    m.clock.Advance(5000);
    m.client.update();
    EXPECT_TRUE(received().empty()) << "no further tries";
}

// A searching client lists a probed address only when its answer carries this game's
// identifier: a host of another game on the same port is not offered to the player.
TEST(CommsSocket, AnAnswerWithAnotherGamesIdentifierIsNotListed)
{
    SFakeClock clock;
    SLoopbackAddress address;
    SMatch::RecordPlayerMode();
    const int fakeHost = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(Comms::LOCAL_PORT);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fakeHost, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(fakeHost);
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    Comms client;
    client.SetLogPriority(4);
    const int nextProbeHost = Comms::s_nextProbeHost;
    Comms::s_nextProbeHost = 1;
    client.StartClient_WiFi(true);
    client.update();
    Comms::s_nextProbeHost = nextProbeHost;
    // The probe to 127.0.0.1 tells the fake host where the client listens.
    sockaddr_in from = {};
    socklen_t size = sizeof(from);
    std::uint8_t probe[64];
    if (recvfrom(fakeHost, probe, sizeof(probe), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size) != 4) {
        client.CleanUp(true);
        close(fakeHost);  // the port is free for the tests after this one
        FAIL() << "no probe reached 127.0.0.1";
    }
    auto answer = [&](std::uint32_t id, const char* name) {
        std::vector<std::uint8_t> d(13 + 32, 0);
        d[13] = MP_MESSAGE_DEVICE_DETAILS;
        d[14] = std::uint8_t(id >> 24);
        d[15] = std::uint8_t(id >> 16);
        d[16] = std::uint8_t(id >> 8);
        d[17] = std::uint8_t(id);
        std::memcpy(&d[13 + 12], name, std::strlen(name));
        sendto(fakeHost, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    };
    // The answers are read with the next burst, one millisecond on.
    answer(BuiltInKeys::LanGameIdentifier ^ 1u, "other-game");
    clock.Advance(1);
    client.update();
    const int listedOther = client.GetDevicesNo();
    answer(BuiltInKeys::LanGameIdentifier, "the-host");
    clock.Advance(1);
    client.update();
    const int listed = client.GetDevicesNo();
    const DeviceDetails* host = listed == 1 ? client.GetDevice(client.GetDeviceIdxFromMenu(0)) : nullptr;
    const std::string name = host ? host->name : "";
    client.CleanUp(true);
    close(fakeHost);
    EXPECT_EQ(0, listedOther);
    EXPECT_EQ(1, listed);
    EXPECT_EQ("the-host", name);
}

TEST(CommsSocket, BurstFrom241Probes241To254ThenWrapsTo1)
{
    SFakeClock clock;
    SLoopbackAddress address;
    SMatch::RecordPlayerMode();
    // A plain socket on the host port counts the probes and the addresses they were sent to.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(listener, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(Comms::LOCAL_PORT);
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(listener);
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    Comms client;
    client.SetLogPriority(4);
    Comms::s_nextProbeHost = 241;
    client.StartClient_WiFi(true);
    // The burst's log at the most detailed level: one line for the burst, not one an address.
    client.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    client.update();
    const std::string log = logged.text();
    client.SetLogPriority(4);
    EXPECT_EQ(std::string::npos, log.find("Broadcasting to")) << log;
    EXPECT_NE(std::string::npos, log.find("Broadcast discover packet to 127.0.0.241 to .254")) << log;

    // The host numbers the probes waiting at the listener were sent to.
    auto probed = [&] {
    std::vector<int> hosts;
    for (;;) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            break;
        std::uint8_t data[64];
        char control[256];
        iovec io = {data, sizeof(data)};
        msghdr h = {};
        h.msg_iov = &io;
        h.msg_iovlen = 1;
        h.msg_control = control;
        h.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(listener, &h, 0);
        EXPECT_EQ(4, n);
        if (n != 4)
            break;
        const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
        EXPECT_EQ(std::vector<std::uint8_t>({std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                             std::uint8_t(id >> 24)}),
                  std::vector<std::uint8_t>(data, data + 4))
            << "a probe is the identifier, low byte first";
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                hosts.push_back(int(ntohl(info.ipi_addr.s_addr) & 0xFF));
            }
    }
    return hosts;
    };
    std::vector<int> expected;
    for (int h = 241; h <= 254; ++h)
        expected.push_back(h);
    EXPECT_EQ(expected, probed());
    EXPECT_EQ(1, Comms::s_nextProbeHost);
    EXPECT_EQ(Comms::DISCOVERY_BURSTS - 1, client.GetDiscoveryBurstsLeft());

    // A burst from 226 probes the fifteen host numbers 226 to 240 and the next starts at 241;
    // one from 240 ends at 254 and the next starts at 1 again.
    for (int start : {226, 240}) {
        Comms::s_nextProbeHost = start;
        clock.Advance(1);
        client.update();
        expected.clear();
        for (int h = start; h <= std::min(254, start + 14); ++h)
            expected.push_back(h);
        EXPECT_EQ(expected, probed()) << "from " << start;
        EXPECT_EQ(start == 226 ? 241 : 1, Comms::s_nextProbeHost) << "from " << start;
    }
    close(listener);
}

TEST(CommsSocket, ClientWithItsBurstsUsedUpListsNoFurtherHost)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    m.host.SetState(Comms::STATE_IDLE);  // not accepting yet: probes go unanswered
    Pump(m.clock, {&m.client}, [&] { return m.client.GetDiscoveryBurstsLeft() == 0; });
    ASSERT_EQ(0, m.client.GetDiscoveryBurstsLeft());
    m.host.SetState(Comms::STATE_IN_GAME);
    m.host.update();  // answers the waiting probes
    Pump(m.clock, {&m.host, &m.client}, [] { return false; }, 20);
    EXPECT_EQ(0, m.client.GetDevicesNo());
    m.client.ResetDiscover();
    EXPECT_TRUE(m.Discover(m.client));
}

TEST(CommsSocket, StrangersInGameAreAnsweredOnlyWithDeviceDetails)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));
    m.client.SetState(Comms::STATE_IN_GAME);
    Drain(m.host);
    Drain(m.client);

    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in hostAddress = {};
    hostAddress.sin_family = AF_INET;
    hostAddress.sin_port = htons(Comms::LOCAL_PORT);
    hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in clientAddress = {};
    socklen_t size = sizeof(clientAddress);
    getsockname(m.client.GetSocket(), reinterpret_cast<sockaddr*>(&clientAddress), &size);
    clientAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto sendTo = [&](const std::vector<std::uint8_t>& d, const sockaddr_in& to) {
        sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    auto answers = [&] {
        std::vector<std::vector<std::uint8_t>> got;
        std::uint8_t buffer[2048];
        ssize_t n;
        while ((n = recv(stranger, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            got.emplace_back(buffer, buffer + n);
        return got;
    };
    const std::vector<std::uint8_t> game = Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME));
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    const std::vector<std::uint8_t> probe = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                             std::uint8_t(id >> 24)};

    sendTo(game, hostAddress);
    sendTo(game, clientAddress);
    m.host.update();
    m.client.update();
    EXPECT_TRUE(m.host.QueueIsEmpty());
    EXPECT_TRUE(m.client.QueueIsEmpty());
    EXPECT_EQ(2, m.host.GetDevicesNo());
    EXPECT_TRUE(answers().empty());

    for (int i = 0; i < 2; ++i) {
        sendTo(probe, hostAddress);
        m.host.update();
        const auto got = answers();
        ASSERT_EQ(1u, got.size()) << "probe " << i;
        ASSERT_EQ(13u + 32u, got[0].size());
        EXPECT_EQ(MP_MESSAGE_DEVICE_DETAILS, got[0][13]);
        EXPECT_EQ(std::vector<std::uint8_t>({std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8),
                                             std::uint8_t(id)}),
                  std::vector<std::uint8_t>(got[0].begin() + 14, got[0].begin() + 18))
            << "device details carry the identifier high byte first";
        EXPECT_STREQ("the-host", reinterpret_cast<const char*>(got[0].data() + 13 + 12));
        EXPECT_EQ(3, m.host.GetDevicesNo()) << "known once, not twice";
        EXPECT_TRUE(m.host.QueueIsEmpty());
    }
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    // A stranger that probed and does not join holds its slot for 5000 ms, and no longer.
    m.clock.Advance(5000);
    m.host.update();
    EXPECT_EQ(3, m.host.GetDevicesNo()) << "5000 ms are not more than 5000";
    m.clock.Advance(1);
    m.host.update();
    EXPECT_EQ(2, m.host.GetDevicesNo());
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());

    // A stranger may join by its device details alone, without a probe first: the datagram
    // that asks joins it, in the same update.
    std::vector<std::uint8_t> join(13 + 32, 0);
    join[13] = MP_MESSAGE_DEVICE_DETAILS;
    join[14] = std::uint8_t(id >> 24);
    join[15] = std::uint8_t(id >> 16);
    join[16] = std::uint8_t(id >> 8);
    join[17] = std::uint8_t(id);
    std::memcpy(&join[13 + 12], "joiner", 6);
    sendTo(join, hostAddress);
    m.host.update();
    EXPECT_EQ(2, m.host.GetConnectedDevicesNo());
    close(stranger);
}

// With all 32 slots in use a host refuses any stranger with error 15, whatever it sent, and
// answers nothing.
TEST(CommsSocket, StrangerMeetingAHostWithEverySlotInUseIsRefusedWithError15)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    while (m.host.GetDevicesNo() < Comms::MAX_DEVICES) {
        std::unique_ptr<DeviceDetails> record(new DeviceDetails());
        record->hasAddress = true;
        record->address.sin_family = AF_INET;
        record->address.sin_port = htons(std::uint16_t(20000 + m.host.GetDevicesNo()));
        record->address.sin_addr.s_addr = htonl(0x7F000032);
        ASSERT_GE(m.host.AddDevice(std::move(record)), 0);
    }
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in hostAddress = {};
    hostAddress.sin_family = AF_INET;
    hostAddress.sin_port = htons(Comms::LOCAL_PORT);
    hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> datagram;
    } cases[] = {
        {"a match message", Datagram(false, 0, 0, 0, Message(MP_MESSAGE_END_GAME))},
        {"a probe", {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16), std::uint8_t(id >> 24)}},
    };
    for (const auto& c : cases) {
        m.host.ResetErrorCode();
        sendto(stranger, c.datagram.data(), c.datagram.size(), 0, reinterpret_cast<const sockaddr*>(&hostAddress),
               sizeof(hostAddress));
        m.host.update();
        EXPECT_EQ(Comms::ERR_ALL_SLOTS_USED, m.host.GetLastErr()) << c.what;
        EXPECT_EQ(Comms::MAX_DEVICES, m.host.GetDevicesNo()) << c.what;
        EXPECT_TRUE(m.host.QueueIsEmpty()) << c.what;
        std::uint8_t answer[64];
        EXPECT_LT(recv(stranger, answer, sizeof(answer), MSG_DONTWAIT), 0) << c.what << ": answered";
    }
    close(stranger);
}

// A send that finds the peer lost (here: no route to its address) records error 23. A host
// removes that device's player and answers -1; a client removes it too and answers -2, and
// cleans up unless it is in game, where the transport is kept for a reconnect.
TEST(CommsSocket, APeerLostOnSendIsRemovedAndOnlyAConnectingClientCleansUp)
{
    if (!PrivateNetwork.isolated)
        GTEST_SKIP() << "needs the test's own network namespace, where nothing but the loopback is routed";
    const struct
    {
        const char* what;
        bool host;
        int state;
        int result;
        bool kept;  // socket and state left as they were
    } cases[] = {
        {"host in game", true, Comms::STATE_IN_GAME, -1, true},
        {"client in game", false, Comms::STATE_IN_GAME, -2, true},
        {"client connecting", false, Comms::STATE_CONNECTING, -2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        Comms comms(&owner);
        owner.comms = &comms;
        comms.SetLogPriority(4);
        if (c.host)
            comms.StartServer_WiFi(true);
        else
            comms.StartClient_WiFi(true);
        ASSERT_GE(comms.GetSocket(), 0);
        comms.SetState(c.state);
        std::unique_ptr<DeviceDetails> record(new DeviceDetails());
        record->hasAddress = true;
        record->address.sin_family = AF_INET;
        record->address.sin_port = htons(Comms::LOCAL_PORT);
        record->address.sin_addr.s_addr = htonl(0x0A090909);  // 10.9.9.9: no route
        const int slot = comms.AddDevice(std::move(record));
        comms.Connected(slot);
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
        EXPECT_EQ(c.result, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), slot, false, false, false));
        EXPECT_EQ(Comms::ERR_PEER_LOST, comms.GetFirstErr());
        EXPECT_EQ(std::vector<int>{slot}, owner.removed);
        EXPECT_FALSE(comms.IsDeviceKnown(slot));
        EXPECT_EQ(c.kept, comms.GetSocket() >= 0);
        EXPECT_EQ(c.kept ? c.state : int(Comms::STATE_IDLE), comms.GetState());
    }
}

// A clean-up in a match whose first failure was a peer that could not be written to (22) or
// was lost (23) keeps the socket and the slots for a reconnect; any other first failure, a
// transport not in a match, or a forced clean-up closes the socket and frees every slot.
TEST(CommsSocket, CleanUpKeepsAMatchForAReconnectAfterAWriteOrPeerFailureOnly)
{
    struct SCase
    {
        int firstError;
        int state;
        bool forced;
        bool kept;
    };
    const SCase cases[] = {
        {Comms::ERR_NOT_WRITABLE, Comms::STATE_IN_GAME, false, true},
        {Comms::ERR_PEER_LOST, Comms::STATE_IN_GAME, false, true},
        {Comms::ERR_INCOMPLETE, Comms::STATE_IN_GAME, false, false},
        {Comms::ERR_SELECT, Comms::STATE_IN_GAME, false, false},
        {Comms::ERR_NOT_WRITABLE, Comms::STATE_CONNECTING, false, false},
        {Comms::ERR_NOT_WRITABLE, Comms::STATE_IN_GAME, true, false},
    };
    for (const SCase& c : cases) {
        const std::string what = "first error " + std::to_string(c.firstError) + " in state " + std::to_string(c.state) +
                                 (c.forced ? " forced" : "");
        SLoopbackAddress address;
        CFakeOwner owner;
        CCapturingComms comms(&owner);
        owner.comms = &comms;
        comms.StartClient_WiFi(true);
        ASSERT_GE(comms.GetSocket(), 0) << what;
        comms.AddConnected("host", 7891);
        comms.SetState(c.state);
        comms.SetErrCode(c.firstError);
        comms.CleanUp(c.forced);
        EXPECT_EQ(c.kept, comms.GetSocket() >= 0) << what;
        EXPECT_EQ(c.kept, comms.IsDeviceConnected(0)) << what;
        EXPECT_EQ(c.kept ? c.state : int(Comms::STATE_IDLE), comms.GetState()) << what;
    }
}

TEST(CommsSocket, ManagerOwnsTheTransportAndEndingSaysQuit)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    MpManager manager;
    EXPECT_FALSE(manager.IsTransportActive());
    manager.MP_BeginCommunication();
    ASSERT_NE(nullptr, manager.GetComms());
    Comms& client = *manager.GetComms();
    client.SetLogPriority(4);
    client.SetLocalDeviceName("managed");
    Comms::s_nextProbeHost = 1;
    client.StartClient_WiFi(true);
    ASSERT_TRUE(m.Discover(client));
    ASSERT_TRUE(m.Connect(client));
    Drain(m.host);

    manager.MP_EndCommunication();
    EXPECT_EQ(nullptr, manager.GetComms());
    std::vector<int> devices;
    std::vector<int> types;
    Pump(m.clock, {&m.host}, [&] {
        for (int t : Drain(m.host, &devices))
            types.push_back(t);
        return !types.empty();
    });
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_QUIT}, types) << "from a connected device, quit is for the manager";
    EXPECT_EQ(std::vector<int>{1}, devices);
}

// Quitting tells every device the transport knows, joined or not (a stranger whose probe took a
// slot frees it at once), unreliably, as one 14-byte datagram each; never the host's own record.
TEST(CommsSocket, QuitGoesToEveryKnownDeviceButTheHostsOwnRecord)
{
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = StartCapturingHost(mp);  // slot 0 own record, slot 1 connected
    std::unique_ptr<DeviceDetails> stranger(new DeviceDetails());
    stranger->hasAddress = true;
    const int known = comms->AddDevice(std::move(stranger));
    ASSERT_EQ(2, known);
    comms->sent.clear();
    ASSERT_NE(nullptr, mp.GetForwardedPacket(1));
    mp.MP_QuitMultiplayerGame();
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot)
        EXPECT_EQ(nullptr, mp.GetForwardedPacket(slot)) << "nothing is left to relay to slot " << slot;
    ASSERT_EQ(2u, comms->sent.size());
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(int(i) + 1, comms->sent[i].device);
        ASSERT_EQ(14u, comms->sent[i].bytes.size());
        EXPECT_EQ(0, comms->sent[i].bytes[0]) << "unreliable";
        EXPECT_EQ(MP_MESSAGE_QUIT, comms->sent[i].bytes[13]);
    }
}

// Device slots, pings and the round-trip estimate, idle devices, quit and server full, with
// captured datagrams and the injected clock.
namespace {

std::vector<std::uint8_t> Ping(std::int32_t id, std::int32_t value)
{
    std::vector<std::uint8_t> d(13 + 9, 0);
    UDPPacket p(d.data(), int(d.size()));
    p.addByte(MP_MESSAGE_PING);
    p.addInt(id);
    p.addInt(value);
    return d;
}

// A host in game with its own record in slot 0 and one client connected in slot 1.
struct SHostFixture
{
    SFakeClock clock;
    CFakeOwner owner;
    CCapturingComms comms{&owner};
    SHostFixture()
    {
        owner.comms = &comms;
        comms.StartServer_BT();  // host flag without a socket: slot 0 own, slot 1 connected
        comms.SetState(Comms::STATE_IN_GAME);
    }
};

} // namespace

TEST(CommsDevices, RoundTripEstimateAveragesInThePing)
{
    struct SCase
    {
        int estimate, ping, expected;
    };
    // The last: a value from the wire whose tenfold passes 32 bits.
    const SCase cases[] = {{200, 300, 210},   {1000, 300, 1000}, {100, 0, 90},
                           {999, 5000, 1399}, {7, 0, 6},         {200, 2147483647, 214748544}};
    for (const SCase& c : cases) {
        SFakeClock clock;
        CCapturingComms comms;
        comms.AddConnected("h", 7891);
        if (c.estimate != 1000)
            comms.InitRtt(0, c.estimate);
        comms.OnDataRecv(Ping(5, c.ping).data(), 22, 0, nullptr);
        EXPECT_EQ(c.ping, comms.GetPingValue(0)) << c.estimate << " " << c.ping;
        EXPECT_EQ(c.expected, comms.GetRtt(0)) << c.estimate << " " << c.ping;
        // The client answers with the same id and the value 0.
        ASSERT_EQ(1u, comms.sent.size());
        const std::vector<std::uint8_t> answer = {MP_MESSAGE_PING, 0, 0, 0, 5, 0, 0, 0, 0};
        EXPECT_EQ(answer, std::vector<std::uint8_t>(comms.sent[0].bytes.begin() + 13, comms.sent[0].bytes.end()));
        // Unreliably, as the host's ping: no sequence number is spent on it, nothing waits for
        // its acknowledgement.
        EXPECT_EQ(0, comms.sent[0].bytes[0]);
        EXPECT_EQ(0u, comms.GetNextSequence(0));
        EXPECT_TRUE(comms.GetSendQueue(0).empty());
    }
}

TEST(CommsDevices, HostPingsEvery3000msAndIgnoresAnswersOfOlderCycles)
{
    SHostFixture f;
    f.comms.InitRtt(1, 200);
    f.clock.Advance(3001);
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    EXPECT_EQ(MP_MESSAGE_PING, f.comms.sent[0].bytes[13]);
    EXPECT_EQ(std::vector<int>{1}, f.owner.pings);
    EXPECT_EQ(1, f.comms.GetPingId());

    f.clock.Advance(40);
    f.comms.OnDataRecv(Ping(-1, 0).data(), 22, 1, nullptr);  // an older cycle
    EXPECT_EQ(0, f.comms.GetPingValue(1));
    EXPECT_EQ(200, f.comms.GetRtt(1));
    f.comms.OnDataRecv(Ping(1, 0).data(), 22, 1, nullptr);  // an id the host has not sent
    EXPECT_EQ(0, f.comms.GetPingValue(1));
    EXPECT_EQ(200, f.comms.GetRtt(1));
    f.comms.OnDataRecv(Ping(0, 0).data(), 22, 1, nullptr);
    EXPECT_EQ(40, f.comms.GetPingValue(1));
    EXPECT_EQ(184, f.comms.GetRtt(1));

    f.clock.Advance(2960);
    f.comms.update();
    EXPECT_EQ(1u, f.owner.pings.size()) << "3000 ms are not more than 3000";

    // A device that takes the slot next starts with no ping of its own, not its predecessor's.
    f.comms.RemoveDevice(1);
    EXPECT_EQ(0, f.comms.GetPingValue(1));

    // A device known but not joined keeps the estimate it was given: an answer it sends does
    // not move it.
    std::unique_ptr<DeviceDetails> stranger(new DeviceDetails());
    stranger->hasAddress = true;
    const int known = f.comms.AddDevice(std::move(stranger));
    ASSERT_FALSE(f.comms.IsDeviceConnected(known));
    f.comms.InitRtt(known, 200);
    f.comms.OnDataRecv(Ping(f.comms.GetPingId() - 1, 0).data(), 22, known, nullptr);
    EXPECT_EQ(200, f.comms.GetRtt(known));
}

// A client measures its link to its host only: a ping from any other device changes nothing
// and is not answered.
TEST(CommsDevices, AClientTakesPingsFromItsHostOnly)
{
    SFakeClock clock;
    CCapturingComms comms;
    comms.AddConnected("h", 7891);
    const int other = comms.AddConnected("other", 7892);
    ASSERT_EQ(1, other);
    comms.OnDataRecv(Ping(5, 300).data(), 22, other, nullptr);
    EXPECT_EQ(0, comms.GetPingValue(0));
    EXPECT_EQ(1000, comms.GetRtt(0));
    EXPECT_TRUE(comms.sent.empty());
}

TEST(CommsDevices, HostIsDeafWhileItsLoadingOrEndScreenIsUp)
{
    for (int kind : {8, 13}) {
        SHostFixture f;
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
        f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false);
        f.comms.OnDataRecv(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_FINISHEDLOADING)).data(), 14, 1, nullptr);
        std::uint32_t length = 0;
        int device = 0;
        f.comms.RecvData(length, device);
        f.owner.topKind = kind;
        const std::uint32_t updates = f.comms.GetUpdateCount();
        for (int i = 0; i < 200; ++i) {
            f.clock.Advance(50);
            EXPECT_FALSE(f.comms.update());
        }
        EXPECT_EQ(1u, f.comms.sent.size()) << "no resend, acknowledgement or ping while kind " << kind << " is up";
        EXPECT_EQ(updates, f.comms.GetUpdateCount());
        EXPECT_TRUE(f.owner.removed.empty()) << "silence during loading removes nobody";
        f.owner.topKind = 0;
        EXPECT_TRUE(f.comms.update());
        EXPECT_EQ(updates + 1, f.comms.GetUpdateCount()) << "an update that runs counts";
        EXPECT_GT(f.comms.sent.size(), 1u);
    }
}

TEST(CommsDevices, SilentDeviceIsRemovedAfter30000msOnlyInGame)
{
    for (int state : {Comms::STATE_IN_GAME, Comms::STATE_IDLE}) {
        SHostFixture f;
        f.comms.SetState(state);
        f.comms.OnDataRecv(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_ACK)).data(), 14, 1, nullptr);
        f.clock.Advance(30000);
        f.comms.update();
        EXPECT_TRUE(f.comms.IsDeviceConnected(1)) << state;
        f.clock.Advance(1);
        f.comms.update();
        if (state == Comms::STATE_IN_GAME) {
            EXPECT_EQ(std::vector<int>{1}, f.owner.removed);
            EXPECT_FALSE(f.comms.IsDeviceKnown(1));
        } else {
            EXPECT_TRUE(f.owner.removed.empty());
            EXPECT_TRUE(f.comms.IsDeviceConnected(1));
        }
    }
}

// A device that leaves takes what the transport kept for it along: the next device in its slot
// starts numbering its reliable datagrams at 0 and must not find them taken for repeats of the
// old device's, nor be sent the old device's unacknowledged ones.
TEST(CommsDevices, ADeviceJoiningAFreedSlotStartsWithFreshReliability)
{
    SHostFixture f;
    for (std::uint32_t s = 0; s < 3; ++s)
        f.comms.OnDataRecv(Datagram(true, s, 0, 0, Message(MP_MESSAGE_END_GAME)).data(), 14, 1, nullptr);
    std::uint32_t length = 0;
    int device = 0;
    while (f.comms.RecvData(length, device) != nullptr) {
    }
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));

    f.owner.MP_RemovePlayer(1);
    ASSERT_FALSE(f.comms.IsDeviceKnown(1));
    ASSERT_EQ(1, f.comms.AddConnected("again", 7002));
    EXPECT_EQ(0u, f.comms.GetNextSequence(1));
    EXPECT_TRUE(f.comms.GetSendQueue(1).empty());

    // The newcomer's first reliable datagram is taken, not dropped as a repeat.
    f.comms.sent.clear();
    f.comms.OnDataRecv(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)).data(), 14, 1, nullptr);
    const std::uint8_t* m = f.comms.RecvData(length, device);
    ASSERT_NE(nullptr, m) << "sequence 0 of the new device was dropped";
    EXPECT_EQ(MP_MESSAGE_END_GAME, m[0]);
    EXPECT_EQ(1, device);

    // The host's first reliable datagram to it has sequence 0 and acknowledges only its 0.
    ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
    ASSERT_EQ(1u, f.comms.sent.size());
    EXPECT_EQ(0u, LE32(f.comms.sent[0].bytes, 1));
    EXPECT_EQ(0u, LE32(f.comms.sent[0].bytes, 5));
    EXPECT_EQ(1u, LE32(f.comms.sent[0].bytes, 9));
    f.clock.Advance(2000);
    f.comms.update();
    for (const auto& s : f.comms.sent)
        EXPECT_EQ(0u, LE32(s.bytes, 5)) << "an entry of the old device (which acknowledged up to 2) resent";
}

// A device whose oldest reliable datagram waited 30000 ms unacknowledged is removed as a player
// who left, and the line saying so is a warning like every other dropped peer's: it shows at the
// transport's priority 2, where traces do not.
TEST(CommsDevices, DeviceThatAcknowledgesNothingIsRemovedWithAWarning)
{
    SHostFixture f;
    f.comms.SetLogPriority(2);
    vantry::test::CCapturingLogger logged;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
    ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
    f.clock.Advance(Comms::SEND_TIMEOUT);
    f.comms.update();
    ASSERT_TRUE(f.comms.IsDeviceConnected(1));
    f.clock.Advance(1);
    f.comms.update();
    EXPECT_EQ(std::vector<int>{1}, f.owner.removed);
    int lines = 0;
    for (const vantry::test::SLoggedMessage& m : logged.messages())
        if (m.Text.find("acknowledges nothing") != std::string::npos) {
            ++lines;
            EXPECT_EQ(vantry::ELL_WARNING, m.Level);
        }
    EXPECT_EQ(1, lines) << logged.text();
}

TEST(CommsDevices, QuitFromAKnownHostRestartsDiscovery)
{
    SFakeClock clock;
    CCapturingComms client;
    std::unique_ptr<DeviceDetails> host(new DeviceDetails());
    host->hasAddress = true;
    client.AddDevice(std::move(host));
    client.SetState(Comms::STATE_DISCOVERING);
    EXPECT_EQ(1, client.OnDataRecv(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_QUIT)).data(), 14, 0, nullptr));
    EXPECT_EQ(0, client.GetDevicesNo());
    EXPECT_EQ(Comms::DISCOVERY_BURSTS, client.GetDiscoveryBurstsLeft());
    EXPECT_TRUE(client.QueueIsEmpty());

    // From a connected device a quit is a message for the manager.
    CCapturingComms inGame;
    inGame.AddConnected("h", 7891);
    inGame.OnDataRecv(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_QUIT)).data(), 14, 0, nullptr);
    EXPECT_FALSE(inGame.QueueIsEmpty());
    EXPECT_TRUE(inGame.IsDeviceConnected(0));
}

// A searching transport over Bluetooth sends no bursts on the network: its bursts stay
// counted and no probe is tried (none fails).
TEST(CommsDevices, ABluetoothSearchSendsNoBursts)
{
    SFakeClock clock;
    CCapturingComms comms;
    comms.SetConnectionType(Comms::CONNECTION_BT);
    comms.SetState(Comms::STATE_DISCOVERING);
    comms.ResetDiscover();
    clock.Advance(1);
    EXPECT_TRUE(comms.update());
    EXPECT_EQ(Comms::DISCOVERY_BURSTS, comms.GetDiscoveryBurstsLeft());
    EXPECT_EQ(0, comms.GetLastErr());
}

// A connecting client whose connect datagram cannot go out reads nothing more that frame:
// update() reports the failure and the error record names the device details.
TEST(CommsDevices, AConnectDatagramThatCannotGoOutEndsTheFramesRead)
{
    SFakeClock clock;
    CCapturingComms client;
    client.SetState(Comms::STATE_DISCOVERING);
    ASSERT_TRUE(client.ConnectToServer_LocalWiFi(client.AddConnected("h", 7891)));
    client.result = -2;
    clock.Advance(1);
    EXPECT_FALSE(client.update());
    EXPECT_EQ(Comms::ERR_DETAILS_SEND, client.GetLastErr());
}

// Connecting needs a discovering client and a listed host; otherwise nothing changes.
TEST(CommsDevices, ConnectingOutsideDiscoveryOrToAnUnlistedSlotIsRefused)
{
    const struct
    {
        const char* what;
        int state;
        int slot;
    } cases[] = {{"while connecting", Comms::STATE_CONNECTING, 0},
                 {"in game", Comms::STATE_IN_GAME, 0},
                 {"a free slot", Comms::STATE_DISCOVERING, 1},
                 {"no slot", Comms::STATE_DISCOVERING, -1}};
    for (const auto& c : cases) {
        SFakeClock clock;
        CCapturingComms client;
        const int listed = client.AddConnected("host", 7891);
        client.SetState(c.state);
        EXPECT_FALSE(client.ConnectToServer_LocalWiFi(c.slot)) << c.what;
        EXPECT_EQ(c.state, client.GetState()) << c.what;
        EXPECT_TRUE(client.sent.empty()) << c.what;
        EXPECT_EQ(1, client.GetDevicesNo()) << c.what;
        EXPECT_STREQ("host", client.GetDevice(listed)->name) << c.what;
    }
}

// Connecting to a listed host sends it this device's details first: when that send fails the
// connect is refused with error 12 and the list stays as it was, for the player to choose again;
// when it goes out the chosen host alone is kept, in slot 0, and the others are forgotten.
TEST(CommsDevices, ConnectingKeepsOnlyTheChosenHostOnceItsDetailsWentOut)
{
    for (const bool sendFails : {true, false}) {
        SCOPED_TRACE(sendFails ? "the details cannot be sent" : "the details went out");
        SFakeClock clock;
        CCapturingComms client;
        client.AddConnected("a", 7891);
        client.AddConnected("b", 7892);
        const int chosen = client.AddConnected("c", 7893);
        client.SetState(Comms::STATE_DISCOVERING);
        client.result = sendFails ? -1 : 1;
        EXPECT_EQ(!sendFails, client.ConnectToServer_LocalWiFi(chosen));
        EXPECT_EQ(sendFails ? Comms::ERR_DETAILS_SEND : 0, client.GetLastErr());
        if (sendFails) {
            EXPECT_EQ(Comms::STATE_DISCOVERING, client.GetState());
            EXPECT_EQ(3, client.GetDevicesNo());
            continue;
        }
        EXPECT_EQ(Comms::STATE_CONNECTING, client.GetState());
        EXPECT_EQ(1, client.GetDevicesNo());
        ASSERT_NE(nullptr, client.GetDevice(0));
        EXPECT_STREQ("c", client.GetDevice(0)->name);
        EXPECT_TRUE(client.IsDeviceConnected(0));
    }
}

// A ping that cannot be sent is no ping: the manager is not asked to send the players' pings
// after it.
TEST(CommsDevices, NoPingsMessageAfterAPingThatCouldNotBeSent)
{
    SHostFixture f;
    f.comms.result = -1;
    f.clock.Advance(3001);
    f.comms.update();
    EXPECT_TRUE(f.owner.pings.empty());
    f.comms.result = 1;
    f.clock.Advance(3001);
    f.comms.update();
    EXPECT_EQ(std::vector<int>{1}, f.owner.pings) << "the next cycle's ping went out";
}

TEST(CommsDevices, PeerIndexComparesFamilyAddressAndPortOnly)
{
    CCapturingComms comms;
    const int slot = comms.AddConnected("a", 4000);
    sockaddr_in probe = comms.GetDevice(slot)->address;
    std::memset(probe.sin_zero, 0xAB, sizeof(probe.sin_zero));  // padding differs
    EXPECT_EQ(slot, comms.GetPeerIndexFromAddress(probe));
    probe.sin_port = htons(4001);
    EXPECT_EQ(-1, comms.GetPeerIndexFromAddress(probe));
    probe.sin_port = htons(4000);
    probe.sin_addr.s_addr = htonl(0x7F000002);
    EXPECT_EQ(-1, comms.GetPeerIndexFromAddress(probe));
}

// The number of players in the game details follows the connected slots: plus this device on
// the local network (and over Bluetooth), plus nothing online, where the match server is no
// player; a freed slot counts off again.
TEST(CommsDevices, PlayerCountInTheGameDetailsFollowsTheConnectedSlots)
{
    const struct
    {
        int connection;
        int withTwo;
        int withOne;
    } cases[] = {
        {Comms::CONNECTION_LOCAL, 3, 2},
        {Comms::CONNECTION_BT, 3, 2},
        {Comms::CONNECTION_ONLINE, 2, 1},
    };
    for (const auto& c : cases) {
        CCapturingComms comms;
        comms.SetConnectionType(c.connection);
        const int first = comms.AddConnected("a", 4000);
        comms.AddConnected("b", 4001);
        comms.UpdateDiscoverPacket();
        EXPECT_EQ(c.withTwo, comms.GetGameDetails()[1]) << c.connection;
        comms.RemoveDevice(first);
        EXPECT_EQ(c.withOne, comms.GetGameDetails()[1]) << c.connection;
        EXPECT_EQ(0, comms.GetLastErr()) << "no connection-type error on the way";
    }
}

TEST(CommsDevices, ErrorRecordKeepsFirstAndLast)
{
    Comms comms;
    comms.SetLogPriority(4);
    comms.SetErrCode(17);
    comms.SetErrCode(24);
    EXPECT_EQ(17, comms.GetFirstErr());
    EXPECT_EQ(24, comms.GetLastErr());
    EXPECT_EQ(2, comms.GetErrorCount());
    EXPECT_FALSE(comms.IsLocal()) << "a transport never started has no connection type";
    EXPECT_EQ(Comms::ERR_CONNECTION_TYPE, comms.GetLastErr());
    comms.ResetErrorCode();
    EXPECT_EQ(0, comms.GetFirstErr() + comms.GetLastErr() + comms.GetErrorCount());
}

TEST(CommsDevices, LocalNameComesFromTheProfileCutTo19BytesAtAWholeCharacter)
{
    CFakeOwner owner;
    owner.profileName = "a-very-long-profile-name-indeed";
    Comms comms(&owner);
    comms.SetLogPriority(4);
    EXPECT_STREQ("a-very-long-profile", comms.GetLocalDeviceName());
    comms.SetLocalDeviceName("exactly-twenty-chars-and-more");
    EXPECT_STREQ("exactly-twenty-chars", comms.GetLocalDeviceName()) << "held terminated";
    comms.SetLocalDeviceName("nineteen-letters-xy\xC3\xA9");
    EXPECT_STREQ("nineteen-letters-xy", comms.GetLocalDeviceName()) << "a set name is cut at a whole letter too";

    // A letter of two bytes across the 19th byte goes whole or not at all.
    CFakeOwner accented;
    accented.profileName = "eighteen-letters-x\xC3\xA9t\xC3\xA9";
    Comms other(&accented);
    other.SetLogPriority(4);
    EXPECT_STREQ("eighteen-letters-x", other.GetLocalDeviceName());
}

// Without a profile name the player carries the name it gave the device (OV_PLAYER_NAME), and
// only without that the machine's; the profile's name comes first.
TEST(CommsDevices, LocalNameIsTheProfilesElseTheChosenElseTheMachines)
{
    const char* saved = std::getenv("OV_PLAYER_NAME");
    const std::string previous = saved ? saved : "";
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    std::string machine(host);
    machine = machine.substr(0, machine.find('.')).substr(0, 20);
    struct SNameCase
    {
        const char* profile;
        const char* chosen;  // null: not set
        std::string expected;
    };
    const SNameCase cases[] = {
        {"", "Ann", "Ann"},
        {"", "a-chosen-name-of-more-than-twenty", "a-chosen-name-of-mor"},
        {"player1", "Ann", "player1"},
        {"", "", machine},
        {"", nullptr, machine},
    };
    for (const SNameCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " / " + (c.chosen ? c.chosen : "(unset)"));
        if (c.chosen)
            setenv("OV_PLAYER_NAME", c.chosen, 1);
        else
            unsetenv("OV_PLAYER_NAME");
        CFakeOwner owner;
        owner.profileName = c.profile;
        Comms comms(&owner);
        comms.SetLogPriority(4);
        EXPECT_EQ(c.expected, comms.GetLocalDeviceName());
    }
    if (saved)
        setenv("OV_PLAYER_NAME", previous.c_str(), 1);
    else
        unsetenv("OV_PLAYER_NAME");
}

// Each start leaves the transport in the state its road goes on from: a host on the local
// network waits idle in its lobby until its screen starts the match (so no idle device is
// dropped there), a client discovers, and over Bluetooth both ends are in the match at once
// with the peer connected (the client's host in slot 0, the host's client in slot 1).
TEST(CommsDevices, EachStartLeavesTheStateItsRoadGoesOnFrom)
{
    struct SCase
    {
        const char* what;
        bool (Comms::*start)(bool);
        bool (Comms::*startBt)();
        int state;
        int connectedSlot;  // -1: none
        int playerLimit;    // -1: not looked at
        bool local;
        int records;  // slots holding a record: a host's own, the Bluetooth ones
    };
    // A host takes one device fewer than the match's players (it is one of them: 4 here); a
    // client's limit is 9 whatever the match, as a client never accepts anyone.
    const SCase cases[] = {
        {"local host", &Comms::StartServer_WiFi, nullptr, Comms::STATE_IDLE, -1, 3, true, 1},
        {"local client", &Comms::StartClient_WiFi, nullptr, Comms::STATE_DISCOVERING, -1, 9, true, 0},
        {"online client", &Comms::StartClient_WiFi, nullptr, Comms::STATE_DISCOVERING, -1, 9, false, 0},
        {"Bluetooth host", nullptr, &Comms::StartServer_BT, Comms::STATE_IN_GAME, 1, -1, true, 2},
        {"Bluetooth client", nullptr, &Comms::StartClient_BT, Comms::STATE_IN_GAME, 0, -1, true, 1},
    };
    for (const SCase& c : cases) {
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        owner.playerLimit = 4;
        Comms comms(&owner);
        comms.SetLogPriority(4);
        if (c.start)
            (comms.*c.start)(c.local);
        else
            (comms.*c.startBt)();
        EXPECT_EQ(c.state, comms.GetState()) << c.what;
        if (c.playerLimit >= 0) {
            EXPECT_EQ(c.playerLimit, comms.GetPlayerLimit()) << c.what;
        }
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ(slot == c.connectedSlot, comms.IsDeviceConnected(slot)) << c.what << " slot " << slot;
        // A host's own record needs its port (bound only when no one else holds 7891).
        if (c.start != &Comms::StartServer_WiFi || comms.GetSocket() >= 0) {
            EXPECT_EQ(c.records, comms.GetDevicesNo()) << c.what;
            for (int slot = 0; slot < c.records; ++slot)
                EXPECT_NE(nullptr, comms.GetDevice(slot)) << c.what << " slot " << slot;
        }
        // A local client's probes may reach its network's broadcast address (a network
        // smaller than the /24 it probes): its socket may send there. The host's may not.
        if (comms.GetSocket() >= 0) {
            int broadcast = -1;
            socklen_t size = sizeof(broadcast);
            ASSERT_EQ(0, getsockopt(comms.GetSocket(), SOL_SOCKET, SO_BROADCAST, &broadcast, &size)) << c.what;
            EXPECT_EQ(c.start == &Comms::StartClient_WiFi && c.local, broadcast != 0) << c.what;
        }
        comms.CleanUp(true);
    }
}

// The name this device goes by is taken when the manager starts its transport: a setting
// changed during the session does not rename the device halfway, under a name its peers listed
// otherwise.
TEST(CommsDevices, TheLocalNameIsTakenWhenTheTransportStarts)
{
    const char* saved = std::getenv("OV_PLAYER_NAME");
    const std::string previous = saved ? saved : "";
    setenv("OV_PLAYER_NAME", "Ann", 1);
    {
        MpManager manager;
        manager.MP_BeginCommunication();
        ASSERT_NE(nullptr, manager.GetComms());
        manager.GetComms()->SetLogPriority(4);
        setenv("OV_PLAYER_NAME", "Bob", 1);
        EXPECT_STREQ("Ann", manager.GetComms()->GetLocalDeviceName());
        manager.MP_EndCommunication();
    }
    if (saved)
        setenv("OV_PLAYER_NAME", previous.c_str(), 1);
    else
        unsetenv("OV_PLAYER_NAME");
}

// The transport's datagram header, acknowledgement mask, send window, resends, game queue and
// receive checks, with captured datagrams and the injected clock.
namespace {

// A client in game with its host connected in slot 0 (no socket: reads find nothing).
struct SClientFixture
{
    SFakeClock clock;
    CCapturingComms comms;
    SClientFixture()
    {
        comms.AddConnected("host", 7891);
        comms.SetState(Comms::STATE_IN_GAME);
    }
    void SendReliable(int type = MP_MESSAGE_FINISHEDLOADING)
    {
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(type)});
        ASSERT_EQ(1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
    }
    int Receive(const std::vector<std::uint8_t>& d, int device = 0)
    {
        return comms.OnDataRecv(d.data(), std::uint32_t(d.size()), device, nullptr);
    }
    std::vector<int> QueuedTypes()
    {
        std::vector<int> types;
        std::uint32_t length = 0;
        int device = 0;
        while (const std::uint8_t* m = comms.RecvData(length, device))
            types.push_back(m[0]);
        return types;
    }
};

} // namespace

TEST(CommsReliability, HeaderCarriesSequenceHighestAndMaskLowByteFirst)
{
    struct SCase
    {
        std::vector<std::uint32_t> received;
        std::uint32_t highest;
        std::uint32_t mask;
    };
    // The run 0 to `last`, then `more`: a sender's datagrams come no further ahead of the first
    // one missing than its window of 31.
    auto run = [](std::uint32_t last, std::vector<std::uint32_t> more) {
        std::vector<std::uint32_t> all;
        for (std::uint32_t s = 0; s <= last; ++s)
            all.push_back(s);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const SCase cases[] = {
        {{}, 0, 0},
        {{5, 7, 8}, 8, 0x0B},              // bits 0, 1 and 3
        {{0}, 0, 1},
        {run(9, {40}), 40, 0x80000001u},   // 0 to 8, 32 and more behind the newest: outside the mask
        {run(0x0100, {0x0102}), 0x0102, 0xFFFFFFFDu},  // byte order; 0x0101 missing
    };
    for (const SCase& c : cases) {
        SClientFixture f;
        for (std::uint32_t s : c.received)
            f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
        f.SendReliable();
        f.SendReliable();
        ASSERT_EQ(2u, f.comms.sent.size());
        const std::vector<std::uint8_t>& d = f.comms.sent[1].bytes;
        EXPECT_EQ(1, d[0]);
        EXPECT_EQ(1u, LE32(d, 1)) << "the second reliable datagram has sequence 1";
        EXPECT_EQ(c.highest, LE32(d, 5)) << c.highest;
        EXPECT_EQ(c.mask, LE32(d, 9)) << c.highest;
        EXPECT_EQ(MP_MESSAGE_FINISHEDLOADING, d[13]);
    }
    SClientFixture f;
    // Up to 0x0203 as a sender goes (0x0200 to 0x0202 still on the way).
    for (std::uint32_t s : run(0x01FF, {0x0203u}))
        f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
    f.SendReliable();
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 0, 3, 2, 0, 0, 0xF1, 0xFF, 0xFF, 0xFF, MP_MESSAGE_FINISHEDLOADING};
    EXPECT_EQ(expected, f.comms.sent[0].bytes);
}

TEST(CommsReliability, WindowOf31HoldsThe32ndUntilTheOldestIsAcknowledged)
{
    SClientFixture f;
    for (int i = 0; i < 32; ++i)
        f.SendReliable();
    EXPECT_EQ(31u, f.comms.sent.size()) << "sequence numbers 0 to 30 go out";
    ASSERT_EQ(32u, f.comms.GetSendQueue(0).size());
    EXPECT_FALSE(f.comms.GetSendQueue(0).back().sent);

    f.comms.update();
    EXPECT_EQ(31u, f.comms.sent.size()) << "still held while sequence 0 is unacknowledged";

    // An acknowledgement of a sequence number that is not queued changes nothing.
    f.Receive(Datagram(false, 0, 900, 1, Message(MP_MESSAGE_ACK)));
    EXPECT_EQ(32u, f.comms.GetSendQueue(0).size());

    f.Receive(Datagram(false, 0, 0, 1, Message(MP_MESSAGE_ACK)));
    EXPECT_EQ(31u, f.comms.GetSendQueue(0).size());
    f.comms.update();
    ASSERT_EQ(32u, f.comms.sent.size());
    EXPECT_EQ(31u, LE32(f.comms.sent.back().bytes, 1));
    EXPECT_FALSE(f.comms.AllMessagesAcked());

    // The mask acknowledges many at once: highest 31 with all 32 bits covers 0 to 31.
    f.Receive(Datagram(false, 0, 31, 0xFFFFFFFFu, Message(MP_MESSAGE_ACK)));
    EXPECT_TRUE(f.comms.AllMessagesAcked());
}

// What the transport refuses or holds back leaves its line in the trace: a send to a device not
// connected, a reliable datagram held by the full window, the held one going out later or
// failing to, a full game queue, and a stranger's match message.
TEST(CommsReliability, EachRefusalAndHeldSendLeavesItsTraceLine)
{
    SClientFixture f;
    f.comms.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    EXPECT_LT(f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 5, false, false, false), 0);
    for (int i = 0; i < 32; ++i)
        f.SendReliable();  // the 32nd is held
    f.Receive(Datagram(false, 0, 0, 1, Message(MP_MESSAGE_ACK)));
    f.comms.update();  // the held one goes out
    f.SendReliable();  // held again
    f.Receive(Datagram(false, 0, 1, 1, Message(MP_MESSAGE_ACK)));
    f.comms.result = -1;
    f.comms.update();  // and cannot be sent
    f.comms.result = 1;
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    for (int i = 0; i < 10000 && f.comms.QueuePut(end.data(), std::uint32_t(end.size()), 0); ++i) {
    }
    sockaddr_in stranger = {};
    stranger.sin_family = AF_INET;
    stranger.sin_port = htons(4000);
    stranger.sin_addr.s_addr = htonl(0x7F000009);
    const std::vector<std::uint8_t> game = Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME));
    f.comms.OnDataRecv(game.data(), std::uint32_t(game.size()), -1, &stranger);
    const std::string text = logged.text();
    for (const char* line : {"Comms: PutMessageInQueue to not connected device id: 5",
                             "Comms: PutMessageInQueue send failed because we have too may messages not acked",
                             "Comms: send queued message to 0", "Comms: SendData from queue failed for 0",
                             "Comms: QueuePut QUEUE is FULL!", "Comms: Received unknown message from unknown peer"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text.substr(0, 3000);
}

// A reliable datagram whose send fails is returned as that failure with nothing queued and its
// sequence number not used; an unreliable one never uses a sequence number.
TEST(CommsReliability, AFailedReliableSendQueuesNothingAndKeepsTheSequenceNumber)
{
    SClientFixture f;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
    ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, false, false, false));
    EXPECT_EQ(0u, f.comms.GetNextSequence(0)) << "unreliable";
    f.comms.result = -2;
    EXPECT_EQ(-2, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
    EXPECT_TRUE(f.comms.GetSendQueue(0).empty());
    EXPECT_EQ(0u, f.comms.GetNextSequence(0));
    f.comms.result = 1;
    f.SendReliable();
    ASSERT_EQ(1u, f.comms.GetSendQueue(0).size());
    EXPECT_EQ(0u, f.comms.GetSendQueue(0).front().sequence) << "the failed one used no number";
    EXPECT_EQ(1u, f.comms.GetNextSequence(0));
}

TEST(CommsReliability, UnacknowledgedDatagramIsResentAfterRoundTripPlus132)
{
    SClientFixture f;
    f.SendReliable();
    const std::vector<std::uint8_t> first = f.comms.sent[0].bytes;
    // With the estimate still at 1000 the resend waits more than 1132 ms, then repeats.
    const struct
    {
        std::uint32_t step;
        std::size_t sentAfter;
    } steps[] = {{1132, 1}, {1, 2}, {1132, 2}, {1, 3}};
    for (const auto& s : steps) {
        f.clock.Advance(s.step);
        f.comms.update();
        EXPECT_EQ(s.sentAfter, f.comms.sent.size()) << "after +" << s.step;
    }
    EXPECT_EQ(first, f.comms.sent[1].bytes) << "resent byte for byte";

    f.comms.InitRtt(0, 100);
    f.clock.Advance(232);
    f.comms.update();
    EXPECT_EQ(3u, f.comms.sent.size());
    f.clock.Advance(1);
    f.comms.update();
    EXPECT_EQ(4u, f.comms.sent.size());
}

TEST(CommsReliability, DuplicateReliableDatagramIsDroppedWhole)
{
    SClientFixture f;
    f.SendReliable();
    const std::vector<std::uint8_t> d = Datagram(true, 3, 0, 1, Message(MP_MESSAGE_END_GAME));
    EXPECT_EQ(1, f.Receive(d));
    EXPECT_TRUE(f.comms.AllMessagesAcked());
    f.SendReliable();  // sequence 1, unacknowledged
    // The same datagram again, now carrying an acknowledgement of sequence 1: nothing of it counts.
    std::vector<std::uint8_t> again = Datagram(true, 3, 1, 1, Message(MP_MESSAGE_END_GAME));
    EXPECT_EQ(1, f.Receive(again));
    EXPECT_EQ(1u, f.comms.GetSendQueue(0).size());
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_END_GAME}, f.QueuedTypes());
}

TEST(CommsReliability, IdleAcknowledgementOnlyWhenSomethingWasReceived)
{
    SClientFixture f;
    f.clock.Advance(500);
    f.comms.update();
    EXPECT_TRUE(f.comms.sent.empty()) << "nothing received: nothing to acknowledge";
    f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));
    // The idle check that found nothing to acknowledge counts as the last send: the wait runs
    // from it, not from the start.
    f.clock.Advance(100);
    f.comms.update();
    EXPECT_TRUE(f.comms.sent.empty()) << "100 ms after the idle check";
    f.clock.Advance(33);
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    const std::vector<std::uint8_t>& ack = f.comms.sent[0].bytes;
    EXPECT_EQ(14u, ack.size());
    EXPECT_EQ(0, ack[0]);
    EXPECT_EQ(1u, LE32(ack, 9));
    EXPECT_EQ(MP_MESSAGE_ACK, ack[13]);
    f.clock.Advance(132);
    f.comms.update();
    EXPECT_EQ(1u, f.comms.sent.size()) << "not again within 132 ms in game";
}

// The silence after which an acknowledgement goes out alone: 132 ms in game, 990 ms before.
TEST(CommsReliability, IdleAcknowledgementWaits132InGameAnd990Otherwise)
{
    const struct
    {
        int state;
        std::uint32_t silence;
    } cases[] = {{Comms::STATE_IN_GAME, 132}, {Comms::STATE_CONNECTING, 990}, {Comms::STATE_IDLE, 990}};
    for (const auto& c : cases) {
        SClientFixture f;
        f.comms.SetState(c.state);
        f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));
        f.comms.update();
        ASSERT_EQ(1u, f.comms.sent.size()) << "state " << c.state << ": never sent to, so at once";
        f.clock.Advance(c.silence);
        f.comms.update();
        EXPECT_EQ(1u, f.comms.sent.size()) << "state " << c.state << " after " << c.silence << " ms";
        f.clock.Advance(1);
        f.comms.update();
        EXPECT_EQ(2u, f.comms.sent.size()) << "state " << c.state << " after " << c.silence + 1 << " ms";
        EXPECT_EQ(MP_MESSAGE_ACK, f.comms.sent.back().bytes[13]);
    }
}

// A frame whose walk of a device's send queue fails (a resend that could not go out) sends that
// device no acknowledgement alone; the next frame whose walk succeeds does.
TEST(CommsReliability, FailedQueueWalkSkipsThatDevicesIdleAcknowledgement)
{
    SClientFixture f;
    f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));
    f.SendReliable();
    ASSERT_EQ(1u, f.comms.sent.size());
    auto acks = [&] {
        int n = 0;
        for (const auto& s : f.comms.sent)
            n += s.bytes.size() == 14 && s.bytes[0] == 0 && s.bytes[13] == MP_MESSAGE_ACK ? 1 : 0;
        return n;
    };
    f.clock.Advance(1133);  // the resend is due, and so is the acknowledgement
    f.comms.result = -2;
    f.comms.update();
    EXPECT_EQ(2u, f.comms.sent.size()) << "the resend was tried";
    EXPECT_EQ(0, acks()) << "no acknowledgement after a failed walk";
    f.comms.result = 1;
    f.comms.update();
    EXPECT_EQ(1, acks());
    EXPECT_EQ(MP_MESSAGE_ACK, f.comms.sent.back().bytes[13]);
}

// ResendLastMessage looks at each device's newest queued datagram: sent again when its first
// message has the type, and in any case the device counts as just sent to (no acknowledgement
// goes out alone in the next 132 ms); a device whose newest entry is beyond the window, or
// whose resend fails, is skipped.
TEST(CommsReliability, ResendLastMessageRepeatsTheNewestOfThatType)
{
    struct SCase
    {
        const char* what;
        int queued;      // reliable datagrams queued: FINISHEDLOADING ..., the last END_GAME
        int type;        // asked for
        int sendResult;  // what sending answers from then on
        bool answer;
        bool resent;  // sent again (or tried)
    };
    const SCase cases[] = {
        {"newest of the type", 2, MP_MESSAGE_END_GAME, 1, true, true},
        {"newest of another type", 2, MP_MESSAGE_FINISHEDLOADING, 1, true, false},
        {"nothing queued", 0, MP_MESSAGE_END_GAME, 1, false, false},
        {"newest 32 past the oldest", 33, MP_MESSAGE_END_GAME, 1, false, false},
        {"newest 31 past the oldest", 32, MP_MESSAGE_END_GAME, 1, true, true},
        {"the resend fails", 2, MP_MESSAGE_END_GAME, -1, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SClientFixture f;
        f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));  // something to acknowledge
        for (int i = 0; i < c.queued; ++i)
            f.SendReliable(i + 1 == c.queued ? MP_MESSAGE_END_GAME : MP_MESSAGE_FINISHEDLOADING);
        f.clock.Advance(500);  // past the idle acknowledgement's silence, short of any resend
        f.comms.result = c.sendResult;
        const std::size_t before = f.comms.sent.size();
        EXPECT_EQ(c.answer, f.comms.ResendLastMessage(c.type));
        ASSERT_EQ(before + (c.resent ? 1u : 0u), f.comms.sent.size());
        if (c.resent) {
            const std::vector<std::uint8_t>& again = f.comms.sent.back().bytes;
            EXPECT_EQ(MP_MESSAGE_END_GAME, again[13]);
            EXPECT_EQ(std::uint32_t(c.queued - 1), LE32(again, 1)) << "the newest entry, byte for byte";
        }
        f.comms.result = 1;
        f.comms.sent.clear();
        f.comms.update();
        bool acknowledged = false;
        for (const auto& s : f.comms.sent)
            acknowledged = acknowledged || (s.bytes.size() == 14 && s.bytes[13] == MP_MESSAGE_ACK);
        EXPECT_EQ(!c.answer, acknowledged) << "the device counts as just sent to when the answer is true";
    }
}

TEST(CommsReliability, GameQueueHolds255AndARefusalDropsTheRest)
{
    SClientFixture f;
    std::vector<std::uint8_t> messages;
    for (int i = 0; i < 255; ++i) {
        std::vector<std::uint8_t> m = Message(MP_MESSAGE_PLAYER_QUIT, {std::uint8_t(i % 10)});
        messages.insert(messages.end(), m.begin(), m.end());
    }
    EXPECT_EQ(1, f.Receive(Datagram(false, 0, 0, 0, messages)));
    EXPECT_TRUE(f.comms.QueueIsFull());
    const int errors = f.comms.GetErrorCount();
    EXPECT_EQ(-1, f.Receive(Datagram(false, 0, 0, 0, Join({Message(MP_MESSAGE_END_GAME), Message(MP_MESSAGE_ACK)}))));
    EXPECT_EQ(errors, f.comms.GetErrorCount());
    std::vector<int> types = f.QueuedTypes();
    ASSERT_EQ(255u, types.size());
    EXPECT_EQ(MP_MESSAGE_PLAYER_QUIT, types.back());
    EXPECT_TRUE(f.comms.QueueIsEmpty());
}

// A message longer than a queue entry (no message type is) is kept cut to the entry, with
// error 25; it never runs past its entry.
TEST(CommsReliability, MessageLongerThanAQueueEntryIsCutWithError25)
{
    SClientFixture f;
    std::vector<std::uint8_t> longer(std::size_t(Comms::QUEUE_ENTRY_SIZE) + 40, 0x33);
    longer[0] = MP_MESSAGE_END_GAME;
    EXPECT_TRUE(f.comms.QueuePut(longer.data(), std::uint32_t(longer.size()), 0));
    EXPECT_EQ(Comms::ERR_MESSAGE_TOO_LONG, f.comms.GetLastErr());
    const std::vector<std::uint8_t> next = Message(MP_MESSAGE_END_GAME);
    EXPECT_TRUE(f.comms.QueuePut(next.data(), std::uint32_t(next.size()), 0));
    std::uint32_t length = 0;
    int device = -1;
    const std::uint8_t* m = f.comms.RecvData(length, device);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(std::uint32_t(Comms::QUEUE_ENTRY_SIZE), length);
    EXPECT_EQ(std::vector<std::uint8_t>(longer.begin(), longer.begin() + Comms::QUEUE_ENTRY_SIZE),
              std::vector<std::uint8_t>(m, m + length));
    m = f.comms.RecvData(length, device);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(next, std::vector<std::uint8_t>(m, m + length)) << "the next entry is whole";
}

TEST(CommsReliability, LongestMessageIsQueuedWhole)
{
    SClientFixture f;
    std::vector<std::uint8_t> snapshot = Message(MP_MESSAGE_PLAYERS_SNAPSHOT);
    snapshot.back() = 0x5A;
    ASSERT_EQ(1551u, snapshot.size());
    EXPECT_EQ(1, f.Receive(Datagram(false, 0, 0, 0, snapshot)));
    std::uint32_t length = 0;
    int device = -1;
    const std::uint8_t* m = f.comms.RecvData(length, device);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1551u, length);
    EXPECT_EQ(0x5A, m[1550]);
    EXPECT_EQ(0, device);
    EXPECT_EQ(0, f.comms.GetLastErr());
}

// Bad datagrams end with -1 after the messages before the fault; the transport's state
// (sequence numbers, send queue, device slots) stays as it was.
TEST(CommsReliability, HostileDatagramsLeaveTheStateUnchanged)
{
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> datagram;
        int error;
        std::vector<int> queued;
    };
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    std::vector<std::uint8_t> cutDead = Message(MP_MESSAGE_DEAD);
    cutDead.resize(4);
    const SCase cases[] = {
        {"shorter than a header", {1, 2, 3}, Comms::ERR_INCOMPLETE, {}},
        {"empty", {}, Comms::ERR_INCOMPLETE, {}},
        {"type 0 after a message", Datagram(false, 0, 0, 0, Join({end, {0, 0}})), Comms::ERR_INVALID_TYPE,
         {MP_MESSAGE_END_GAME}},
        {"type 59 after a message", Datagram(false, 0, 0, 0, Join({end, {59}})), Comms::ERR_INVALID_TYPE,
         {MP_MESSAGE_END_GAME}},
        {"type 200", Datagram(false, 0, 0, 0, {200}), Comms::ERR_INVALID_TYPE, {}},
        {"cut message", Datagram(false, 0, 0, 0, Join({end, cutDead})), Comms::ERR_INCOMPLETE,
         {MP_MESSAGE_END_GAME}},
    };
    for (const SCase& c : cases) {
        SClientFixture f;
        f.SendReliable();
        EXPECT_EQ(-1, f.comms.OnDataRecv(c.datagram.data(), std::uint32_t(c.datagram.size()), 0, nullptr))
            << c.what;
        EXPECT_EQ(c.error, f.comms.GetLastErr()) << c.what;
        EXPECT_EQ(c.queued, f.QueuedTypes()) << c.what;
        EXPECT_EQ(1u, f.comms.GetSendQueue(0).size()) << c.what;
        EXPECT_EQ(1u, f.comms.GetNextSequence(0)) << c.what;
        EXPECT_EQ(0u, f.comms.GetHighestReceived(0)) << c.what;
        EXPECT_EQ(1, f.comms.GetDevicesNo()) << c.what;
    }
}

TEST(CommsReliability, UnknownSenderWithoutAddressIsRefused)
{
    SClientFixture f;
    const std::vector<std::uint8_t> d = Datagram(true, 7, 0, 0, Message(MP_MESSAGE_END_GAME));
    EXPECT_EQ(-1, f.comms.OnDataRecv(d.data(), std::uint32_t(d.size()), -1, nullptr));
    EXPECT_EQ(Comms::ERR_NULL_ADDRESS, f.comms.GetLastErr());
    EXPECT_TRUE(f.comms.QueueIsEmpty());
    EXPECT_EQ(0u, f.comms.GetHighestReceived(0));
}

TEST(CommsReliability, ClientTakesMatchMessagesOnlyFromSlot0)
{
    SClientFixture f;
    const int other = f.comms.AddConnected("other", 7000);
    ASSERT_EQ(1, other);
    f.Receive(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_END_GAME)), other);
    EXPECT_TRUE(f.comms.QueueIsEmpty());
    f.Receive(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_END_GAME)), 0);
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_END_GAME}, f.QueuedTypes());
}

TEST(CommsReliability, BroadcastOnAHostSkipsItsOwnRecord)
{
    SFakeClock clock;
    CFakeOwner owner;
    CCapturingComms host(&owner);
    owner.comms = &host;
    host.StartServer_BT();  // host flag; slot 0 own record, slot 1 connected
    host.AddConnected("b", 7001);
    std::unique_ptr<DeviceDetails> known(new DeviceDetails());
    known->hasAddress = true;
    const int knownSlot = host.AddDevice(std::move(known));
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_SERVER_FULL)});
    EXPECT_EQ(1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 255, false, true, false));
    std::vector<int> devices;
    for (const auto& s : host.sent)
        devices.push_back(s.device);
    EXPECT_EQ((std::vector<int>{1, 2, knownSlot}), devices);
    host.sent.clear();
    EXPECT_EQ(1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 255, false, false, false));
    EXPECT_EQ(2u, host.sent.size()) << "without the to-known flag only connected devices";
    EXPECT_EQ(-1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 32, false, false, false));
}

// A known device that is not connected takes only what is sent with the to-known flag (device
// details, server full, quit): anything else is refused by the transport's own check, with its
// line, and the caller's header room is left as it was. Its queue counts for neither the
// acknowledgement check nor the resend of the newest message, which look at connected devices.
TEST(CommsReliability, AKnownDeviceTakesOnlyWhatGoesToKnownDevices)
{
    SFakeClock clock;
    CCapturingComms comms;
    comms.SetLogPriority(2);
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    record->hasAddress = true;
    const int known = comms.AddDevice(std::move(record));
    ASSERT_EQ(0, known);
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0xEE), Message(MP_MESSAGE_END_GAME)});
    {
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(-1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), known, true, false, false));
        EXPECT_NE(std::string::npos,
                  logged.text().find("Comms: PutMessageInQueue to not connected device id: 0, broacast: 0"))
            << logged.text();
    }
    EXPECT_EQ(std::vector<std::uint8_t>(13, 0xEE), std::vector<std::uint8_t>(d.begin(), d.begin() + 13));
    EXPECT_TRUE(comms.sent.empty());
    EXPECT_TRUE(comms.GetSendQueue(known).empty());

    EXPECT_EQ(1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), known, true, true, false));
    ASSERT_EQ(1u, comms.GetSendQueue(known).size());
    comms.sent.clear();
    EXPECT_TRUE(comms.AllMessagesAcked());
    EXPECT_FALSE(comms.ResendLastMessage(MP_MESSAGE_END_GAME));
    EXPECT_TRUE(comms.sent.empty());
    comms.Connected(known);
    EXPECT_FALSE(comms.AllMessagesAcked());
    EXPECT_TRUE(comms.ResendLastMessage(MP_MESSAGE_END_GAME));
    EXPECT_EQ(1u, comms.sent.size());
}

// The online client's discovery of the match server by name, under a slow name server: the
// transport's frames never wait for the lookup, the name is asked once, and the probe reaches
// the server (a plain socket on 127.0.0.1) once the name is known. The name server is the
// lookup's resolver seam, slowed on purpose; no real name server is asked.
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
    EXPECT_EQ(0, server.Probes()) << "no probe goes out before the name is known";
    SetGate(true);
    int probes = 0;
    EXPECT_TRUE(RunFrames(clock, client, [&] { return (probes += server.Probes()) > 0; }))
        << "the probe reached the match server once its name was known";
    EXPECT_EQ(1, g_lookups.load()) << "the name is looked up once, not per frame";
    EXPECT_NE(Comms::ERR_HOST_LOOKUP, client.GetLastErr());
}

// A lobby that gave no match-server port (or one no UDP port can be) leaves the client nothing
// to probe: each frame's discovery fails, and the log says so once, not once a frame.
TEST(CommsMatchServerLookup, WithoutAMatchServerTheClientSaysSoOnce)
{
    for (int port : {0, 70000}) {
        SFakeClock clock;
        CFakeOwner owner;
        owner.serverAddress = "127.0.0.1";
        owner.serverPort = port;
        Comms client(&owner);
        client.SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        client.StartClient_WiFi(false);
        for (int frame = 0; frame < 30; ++frame) {
            EXPECT_FALSE(client.update()) << port << " " << frame;
            clock.Advance(33);
        }
        int lines = 0;
        for (const vantry::test::SLoggedMessage& m : logged.messages())
            lines += m.Text.find("no match server") != std::string::npos ? 1 : 0;
        EXPECT_EQ(1, lines) << port << "\n" << logged.text();
    }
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

// The packet buffer: byte order, bounds and the error flag.
TEST(PacketBuffer, WritesIntegersHighByteFirstAndFloatsLowByteFirst)
{
    std::vector<std::uint8_t> buffer(13 + 15, 0xEE);
    UDPPacket p(buffer.data(), int(buffer.size()));
    p.addByte(0x11);
    p.addShort(0x2233);
    p.addInt(0x44556677);
    p.addFloat(1.0f);
    p.addInt(-2);
    p.packMessage();
    EXPECT_FALSE(p.isPacketError());
    EXPECT_EQ(13 + 15, p.getMessageLen());
    const std::vector<std::uint8_t> expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x00,
                                                0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(expected, std::vector<std::uint8_t>(buffer.begin() + 13, buffer.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(13, 0xEE), std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 13))
        << "the header room is not touched";

    GamePacket r(buffer.data() + 13, 15);
    EXPECT_EQ(0x11, r.getByte());
    EXPECT_EQ(0x2233, r.getShort());
    EXPECT_EQ(0x44556677, r.getInt());
    EXPECT_EQ(1.0f, r.getFloat());
    EXPECT_EQ(-2, r.getInt());
    EXPECT_TRUE(r.isPacketFinished());
    EXPECT_FALSE(r.isPacketError());
}

// Each case leaves `left` bytes before the limit and tries one operation there.
TEST(PacketBuffer, OperationPastTheLimitFailsWritesNothingAndKeepsThePosition)
{
    struct SCase
    {
        const char* what;
        int left;
        bool write;
        int width;
        bool ok;
    };
    const SCase cases[] = {
        {"addInt with 4 left", 4, true, 4, true},  {"addInt with 3 left", 3, true, 4, false},
        {"addShort with 1 left", 1, true, 2, false}, {"addByte with 0 left", 0, true, 1, false},
        {"getShort with 1 left", 1, false, 2, false}, {"getInt with 4 left", 4, false, 4, true},
        {"getFloat with 3 left", 3, false, 4, false}, {"getByte with 0 left", 0, false, 1, false},
    };
    for (const SCase& c : cases) {
        std::vector<std::uint8_t> buffer(8, 0xAB);
        GamePacket p(buffer.data(), 8);
        for (int i = 0; i < 8 - c.left; ++i)
            p.getByte();
        const int before = p.getPosition();
        long long value = 0;
        if (c.write) {
            if (c.width == 4)
                p.addInt(0x01020304);
            else if (c.width == 2)
                p.addShort(0x0102);
            else
                p.addByte(1);
        } else if (c.width == 2) {
            value = p.getShort();
        } else if (c.width == 1) {
            value = p.getByte();
        } else if (c.what[3] == 'F') {
            value = static_cast<long long>(p.getFloat());
        } else {
            value = p.getInt();
        }
        EXPECT_EQ(!c.ok, p.isPacketError()) << c.what;
        EXPECT_EQ(c.ok ? before + c.width : before, p.getPosition()) << c.what;
        if (!c.ok) {
            EXPECT_EQ(0, value) << c.what;
            EXPECT_EQ(std::vector<std::uint8_t>(8, 0xAB), buffer) << c.what;
        }
    }
}

// The steps that place the position or refuse a write outside the message, each from a packet
// read over 8 bytes of 0xAB with `left` bytes before the limit.
TEST(PacketBuffer, PositionAfterEachStepAndWritesOutsideTheMessage)
{
    using Op = bool (*)(GenericDataPacket&);
    struct SCase
    {
        const char* what;
        int left;
        Op op;
        bool ok;
        int position;  // after the operation
        bool finished;
        std::vector<std::uint8_t> bytes;  // the buffer after the operation
        int next;  // what a getByte reads next, or -1 when not asked
    };
    const std::uint8_t ab = 0xAB;
    const std::vector<std::uint8_t> untouched(8, ab);
    const Op none = [](GenericDataPacket&) { return true; };
    const SCase cases[] = {
        {"nothing read yet", 8, none, true, 0, false, untouched, ab},
        {"partly read", 3, none, true, 5, false, untouched, ab},
        {"one byte left", 1, none, true, 7, false, untouched, ab},
        {"all read", 0, none, true, 8, true, untouched, -1},
        {"InitMessageType with 3 left", 3, [](GenericDataPacket& p) { return p.InitMessageType(9); }, true, 8,
         true, {ab, ab, ab, ab, ab, 9, 0, 0}, -1},
        {"InitMessageType with 2 left", 2, [](GenericDataPacket& p) { return p.InitMessageType(9); }, false, 6,
         false, untouched, -1},
        {"setByteAtIndex at 0", 3, [](GenericDataPacket& p) { return p.setByteAtIndex(0, 7); }, true, 5, false,
         {7, ab, ab, ab, ab, ab, ab, ab}, ab},
        {"setByteAtIndex at -1", 3, [](GenericDataPacket& p) { return p.setByteAtIndex(-1, 7); }, false, 5, false,
         untouched, -1},
        {"setMessageBody of 3 bytes",
         3,
         [](GenericDataPacket& p) {
             const std::uint8_t body[3] = {0x51, 0x52, 0x53};
             return p.setMessageBody(body, 3);
         },
         true,
         0,
         false,
         {0x51, 0x52, 0x53, ab, ab, ab, ab, ab},
         0x51},
        {"setMessageBody of no bytes from nowhere", 3,
         [](GenericDataPacket& p) { return p.setMessageBody(nullptr, 0); }, true, 0, true, untouched, -1},
    };
    for (const SCase& c : cases) {
        std::vector<std::uint8_t> buffer(8, ab);
        GamePacket p(buffer.data(), 8);
        for (int i = 0; i < 8 - c.left; ++i)
            p.getByte();
        EXPECT_EQ(c.ok, c.op(p)) << c.what;
        EXPECT_EQ(!c.ok, p.isPacketError()) << c.what;
        EXPECT_EQ(c.position, p.getPosition()) << c.what;
        EXPECT_EQ(c.finished, p.isPacketFinished()) << c.what;
        EXPECT_EQ(c.bytes, buffer) << c.what;
        if (c.next >= 0) {
            EXPECT_EQ(c.next, p.getByte()) << c.what;
        }
    }
}

// A received message is held as const: a packet over it reads it and refuses every write, which
// leaves the bytes and the position as they were.
TEST(PacketBuffer, ReceivedMessageIsOnlyRead)
{
    using Write = bool (*)(GenericDataPacket&);
    const struct
    {
        const char* what;
        Write write;
    } writes[] = {
        {"addByte", [](GenericDataPacket& p) { return p.addByte(1); }},
        {"addShort", [](GenericDataPacket& p) { return p.addShort(1); }},
        {"addInt", [](GenericDataPacket& p) { return p.addInt(1); }},
        {"addFloat", [](GenericDataPacket& p) { return p.addFloat(1.0f); }},
        {"addBytes",
         [](GenericDataPacket& p) {
             const std::uint8_t two[2] = {1, 2};
             return p.addBytes(two, 2);
         }},
        {"setByteAtIndex", [](GenericDataPacket& p) { return p.setByteAtIndex(0, 1); }},
        {"setMessageBody",
         [](GenericDataPacket& p) {
             const std::uint8_t two[2] = {1, 2};
             return p.setMessageBody(two, 2);
         }},
        {"InitMessageType", [](GenericDataPacket& p) { return p.InitMessageType(1); }},
    };
    const std::vector<std::uint8_t> sent = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    for (const auto& w : writes) {
        std::vector<std::uint8_t> received = sent;
        const std::uint8_t* view = received.data();
        GamePacket p(view, int(received.size()));
        EXPECT_EQ(0x11, p.getByte()) << w.what;
        EXPECT_FALSE(w.write(p)) << w.what;
        EXPECT_TRUE(p.isPacketError()) << w.what;
        EXPECT_EQ(1, p.getPosition()) << w.what;
        EXPECT_EQ(sent, received) << w.what;
        EXPECT_EQ(view, p.getMessageBody()) << w.what;
        EXPECT_EQ(nullptr, p.getWritableBody()) << w.what;
    }
}

TEST(PacketBuffer, BoundsAtConstructionAndOtherFailures)
{
    EXPECT_TRUE(UDPPacket(2049).isPacketError());
    EXPECT_FALSE(UDPPacket(2048).isPacketError());
    std::vector<std::uint8_t> buffer(2100, 0);
    EXPECT_TRUE(GamePacket(buffer.data(), 2036).isPacketError());
    EXPECT_FALSE(GamePacket(buffer.data(), 2035).isPacketError());
    EXPECT_TRUE(UDPPacket(buffer.data(), 2049).isPacketError());
    EXPECT_FALSE(UDPPacket(buffer.data(), 2048).isPacketError());
    const std::uint8_t* received = buffer.data();  // a received message, only read
    EXPECT_TRUE(GamePacket(received, 2036).isPacketError());
    EXPECT_FALSE(GamePacket(received, 2035).isPacketError());
    EXPECT_TRUE(GamePacket(2036).isPacketError());
    EXPECT_FALSE(GamePacket(2035).isPacketError());

    UDPPacket nine(64);
    for (int i = 0; i < 9; ++i)
        nine.addByte(std::uint8_t(i));
    nine.packMessage();
    EXPECT_EQ(22, nine.getMessageLen());
    EXPECT_FALSE(nine.isPacketError());

    UDPPacket zero(32);
    const std::uint8_t src[1] = {1};
    zero.addBytes(src, 0);
    EXPECT_TRUE(zero.isPacketError()) << "addBytes of 0 bytes";
    UDPPacket null(32);
    null.addBytes(nullptr, 1);
    EXPECT_TRUE(null.isPacketError());
    // A read of no bytes fits, as any read within the message; bytes into nowhere do not.
    UDPPacket none(32);
    none.addByte(1);
    std::uint8_t out[1] = {9};
    EXPECT_TRUE(none.getBytes(out, 0));
    EXPECT_TRUE(none.getBytes(nullptr, 0));
    EXPECT_FALSE(none.isPacketError()) << "getBytes of 0 bytes";
    EXPECT_FALSE(none.getBytes(nullptr, 1));
    EXPECT_TRUE(none.isPacketError());
    // Over a buffer shorter than the header room the position starts past the message: no
    // read fits there, not even one of no bytes.
    std::uint8_t shortBuffer[8] = {};
    UDPPacket past(shortBuffer, int(sizeof(shortBuffer)));
    EXPECT_FALSE(past.getBytes(out, 0));
    EXPECT_TRUE(past.isPacketError());

    UDPPacket index(20);
    EXPECT_TRUE(index.setByteAtIndex(19, 7));
    EXPECT_EQ(13, index.getPosition());
    EXPECT_FALSE(index.setByteAtIndex(20, 7));
    EXPECT_TRUE(index.isPacketError());

    GamePacket body(2048);
    std::vector<std::uint8_t> big(2049, 1);
    EXPECT_FALSE(body.setMessageBody(big.data(), 2049));

    // A negative length is flagged as a length above the bound is (the packet is still built);
    // an owned buffer asked for above the bound holds the bound, so no huge allocation follows a
    // bad size.
    EXPECT_TRUE(GamePacket(-1).isPacketError());
    EXPECT_TRUE(GamePacket(buffer.data(), -1).isPacketError());
    UDPPacket huge(1 << 20);
    EXPECT_TRUE(huge.isPacketError());
    EXPECT_EQ(2048, huge.getMessageLen());

    // A read that does not fit leaves zeros where the caller expected the bytes, never what the
    // destination held before.
    const std::uint8_t two[2] = {0x51, 0x52};
    GamePacket shortRead(two, 2);
    std::uint8_t into[4] = {9, 9, 9, 9};
    EXPECT_FALSE(shortRead.getBytes(into, 4));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0}), std::vector<std::uint8_t>(into, into + 4));
    EXPECT_EQ(0, shortRead.getPosition());
}

// A new body must fit the buffer the packet was built over: a borrowed buffer smaller than the
// largest datagram is never written past its end, and an owned one takes any body up to its size
// again after a shorter one (or a packMessage) shrank the message.
TEST(PacketBuffer, MessageBodyFitsTheBufferItWasGiven)
{
    std::vector<std::uint8_t> memory(32, 0xEE);
    UDPPacket borrowed(memory.data(), 16);
    const std::vector<std::uint8_t> twenty(20, 0x11);
    EXPECT_FALSE(borrowed.setMessageBody(twenty.data(), 20));
    EXPECT_TRUE(borrowed.isPacketError());
    for (std::size_t i = 16; i < memory.size(); ++i)
        EXPECT_EQ(0xEE, memory[i]) << "byte " << i << " past the borrowed 16 was written";
    UDPPacket fits(memory.data(), 16);
    EXPECT_TRUE(fits.setMessageBody(twenty.data(), 16));
    EXPECT_EQ(16, fits.getMessageLen());
    // Bytes from nowhere are no body: refused, the message left as it was.
    UDPPacket none(memory.data(), 16);
    EXPECT_FALSE(none.setMessageBody(nullptr, 4));
    EXPECT_TRUE(none.isPacketError());
    EXPECT_EQ(16, none.getMessageLen());

    UDPPacket owned(GenericDataPacket::BUFFER_SIZE);
    struct
    {
        int count;
        bool taken;
    } const steps[] = {{10, true}, {100, true}, {GenericDataPacket::BUFFER_SIZE, true},
                       {GenericDataPacket::BUFFER_SIZE + 1, false}};
    for (const auto& step : steps) {
        std::vector<std::uint8_t> source(std::size_t(step.count), 0x22);
        EXPECT_EQ(step.taken, owned.setMessageBody(source.data(), step.count)) << step.count << " bytes";
        if (step.taken) {
            EXPECT_EQ(step.count, owned.getMessageLen());
        }
    }
}

// No body over the largest datagram is taken, even into a borrowed buffer that is larger: a
// packet given a length past its bound is flagged but still built, and a body copied into it
// could never be sent whole.
TEST(PacketBuffer, MessageBodyNeverExceedsTheLargestDatagram)
{
    const int largest = GenericDataPacket::BUFFER_SIZE;
    std::vector<std::uint8_t> source(std::size_t(largest + 1), 0x33);
    for (const bool asSent : {true, false}) {
        std::vector<std::uint8_t> memory(std::size_t(2 * largest), 0xEE);
        UDPPacket sent(memory.data(), 2 * largest);
        GamePacket received(memory.data(), 2 * largest);
        GenericDataPacket& packet = asSent ? static_cast<GenericDataPacket&>(sent) : received;
        EXPECT_FALSE(packet.setMessageBody(source.data(), largest + 1)) << (asSent ? "UDPPacket" : "GamePacket");
        EXPECT_EQ(2 * largest, packet.getMessageLen());
        for (std::size_t i = 0; i < memory.size(); ++i)
            ASSERT_EQ(0xEE, memory[i]) << "byte " << i << " written by a refused body";
        EXPECT_TRUE(packet.setMessageBody(source.data(), largest));
        EXPECT_EQ(largest, packet.getMessageLen());
    }
}

TEST(PacketBuffer, SizeFieldCountsTheBytesAfterIt)
{
    UDPPacket p(64);
    p.InitMessageType(9);
    p.addInt(1);
    p.addShort(2);
    p.setMessageSize();
    p.packMessage();
    const std::uint8_t* b = p.getMessageBody();
    EXPECT_EQ(9, b[13]);
    EXPECT_EQ(0, b[14]);
    EXPECT_EQ(6, b[15]);
    EXPECT_EQ(13 + 9, p.getMessageLen());

    // Without InitMessageType no room was left for a size: nothing is written, the call fails.
    std::uint8_t buffer[20] = {};
    UDPPacket q(buffer, sizeof(buffer));
    q.addByte(7);
    q.addInt(0x01020304);
    EXPECT_FALSE(q.setMessageSize());
    EXPECT_TRUE(q.isPacketError());
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    EXPECT_EQ(7, buffer[13]);

    // A body set after a message that left room for a size has no size field either.
    UDPPacket r(64);
    r.InitMessageType(9);
    std::uint8_t body[20];
    for (int i = 0; i < 20; ++i)
        body[i] = std::uint8_t(0xA0 + i);
    ASSERT_TRUE(r.setMessageBody(body, 20));
    EXPECT_FALSE(r.setMessageSize());
    EXPECT_TRUE(r.isPacketError());
    const std::uint8_t* kept = r.getMessageBody();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(body[i], kept[i]) << i;
}

// The match message codec against fixtures typed by hand from the message layouts: for every type the bytes
// of its fields in order, its total length and the zeros after the fields; then each fixture
// decoded and encoded again gives the same bytes, and a table of hostile messages is refused.
namespace {

std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Zeros(int n)
{
    return std::string(std::size_t(n) * 2, '0');
}

struct SFixture
{
    int type;
    std::function<std::vector<std::uint8_t>()> encode;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> decodeAndEncode;
    std::string fields;  // after the type byte
    std::string last;    // the message's last bytes, when its fields do not end before the zeros
};

template <class M>
SFixture Fixture(std::function<void(M&)> fill, std::string fields, std::string last = "")
{
    SFixture f;
    f.type = M::Type;
    f.encode = [fill] {
        M m;
        fill(m);
        std::vector<std::uint8_t> all = MpEncodeAlone(m);
        return std::vector<std::uint8_t>(all.begin() + 13, all.end());
    };
    f.decodeAndEncode = [](const std::vector<std::uint8_t>& bytes) {
        M m;
        if (!MpDecode(bytes.data(), std::uint32_t(bytes.size()), m))
            return std::vector<std::uint8_t>();
        std::vector<std::uint8_t> all = MpEncodeAlone(m);
        return std::vector<std::uint8_t>(all.begin() + 13, all.end());
    };
    f.fields = std::move(fields);
    f.last = std::move(last);
    return f;
}

void ZeroSlots(MpDetailsSlot* slots)
{
    for (int i = 0; i < 10; ++i)
        slots[i] = MpDetailsSlot{0, 0, 0, 0, 0, 0, {}};
}

void Pos(MpShortPos& p, std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    p.x = x;
    p.y = y;
    p.z = z;
}

const char* const HostSlot = "01 00 00 01 02 03 68 00000000000000000000000000000000000000";

std::vector<SFixture> Fixtures()
{
    std::vector<SFixture> f;
    f.push_back(Fixture<MpDeviceDetails>([](MpDeviceDetails& m) {
        m.gameId = 0x4F564C4E;
        for (int i = 0; i < 7; ++i)
            m.gameDetails[i] = std::uint8_t(i + 1);
        std::snprintf(m.name, sizeof(m.name), "ab");
    }, "4F564C4E 01020304050607 6162" + Zeros(18)));
    f.push_back(Fixture<MpServerFull>([](MpServerFull&) {}, ""));
    f.push_back(Fixture<MpLobbyDetails>([](MpLobbyDetails& m) { m.data[0] = 0xAA; m.data[1024] = 0xBB; },
                                        "AA", "BB"));
    f.push_back(Fixture<MpClientLobbyDetails>([](MpClientLobbyDetails& m) { m.data[0] = 1; m.data[1] = 2; }, "0102"));
    f.push_back(Fixture<MpPlayersDetails>([](MpPlayersDetails& m) {
        ZeroSlots(m.slots);
        m.addressee = 3;
        m.slots[0] = MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"};
    }, std::string("03 ") + HostSlot));
    f.push_back(Fixture<MpTimeSync>([](MpTimeSync& m) { m.rtt = 0x01020304; m.offset = -1; }, "01020304 FFFFFFFF"));
    f.push_back(Fixture<MpReqClock>([](MpReqClock& m) { m.index = 49; }, "31"));
    f.push_back(Fixture<MpClock>([](MpClock& m) { m.index = 2; m.time = 0x00010203; }, "02 00010203"));
    f.push_back(Fixture<MpQuit>([](MpQuit&) {}, ""));
    f.push_back(Fixture<MpPlayerQuit>([](MpPlayerQuit& m) { m.player = 255; }, "FF"));
    f.push_back(Fixture<MpPing>([](MpPing& m) { m.id = 7; m.value = 300; }, "00000007 0000012C"));
    f.push_back(Fixture<MpPings>([](MpPings& m) {
        m.count = 2;
        m.devices[0] = 1; m.pings[0] = 40; m.devices[1] = 3; m.pings[1] = 255;
    }, "02 01 28 03 FF"));
    f.push_back(Fixture<MpAck>([](MpAck&) {}, ""));
    f.push_back(Fixture<MpStartLoading>([](MpStartLoading& m) {
        ZeroSlots(m.slots);
        m.addressee = 2; m.level = 5; m.timeLimit = 10; m.scoreLimit = 25; m.gameType = 3; m.playerLimit = 8;
        m.optionA = 1; m.optionB = 0; m.friendlyFire = 1; m.teamGame = 1; m.flagGame = 0; m.freezeGame = 1;
        m.fourthGame = 0; m.localMatch = 1; m.team = 2; m.spawnPoint = 7;
        m.slots[0] = MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"};
    }, std::string("02 05 0000000A 00000019 03 08 01 00 01 01 00 01 00 01 02 00000007 ") + HostSlot));
    f.push_back(Fixture<MpFinishedLoading>([](MpFinishedLoading&) {}, ""));
    f.push_back(Fixture<MpStartGame>([](MpStartGame& m) { m.seed = 0x12345678; m.renderDelay = 125; },
                                     "12345678 0000007D"));
    f.push_back(Fixture<MpNewPlayer>([](MpNewPlayer& m) {
        m.player = 4; m.used = 1; m.device = 2; m.team = 1; m.skin = 3; m.perk = 0; m.spawnPoint = 9;
        std::snprintf(m.name, sizeof(m.name), "Zed");
    }, "04 01 02 01 03 00 5A6564" + Zeros(17) + "00000009"));
    f.push_back(Fixture<MpPositions>([](MpPositions& m) {
        m.time = 1000; m.player = 1; Pos(m.position, 1, 2, 3); m.yaw = 200; m.pitch = 0xF6; m.connectivity = 2;
    }, "000003E8 01 0001 0002 0003 C8 F6 02"));
    f.push_back(Fixture<MpDamage>([](MpDamage& m) {
        m.victim = 2; m.damage = 255; m.strength = 4; m.dirX = 0x8000; m.dirY = 0x7FFF;
        m.offX = 1; m.offY = 0xFE; m.offZ = 3;
    }, "02 FF 04 8000 7FFF 01 FE 03"));
    f.push_back(Fixture<MpLaunchBullet>([](MpLaunchBullet& m) {
        m.time = 5; m.shooter = 0; Pos(m.start, 10, 20, 30); m.dir[0] = 1; m.dir[1] = 2; m.dir[2] = 3;
        m.weapon = 2503; m.parameter = 6; m.target = 255;
    }, "00000005 00 000A 0014 001E 0001 0002 0003 09C7 06 FF"));
    f.push_back(Fixture<MpThrowGrenade>([](MpThrowGrenade& m) {
        m.thrower = 3; m.time = 6; Pos(m.position, 1, 1, 1); m.dir[0] = m.dir[1] = m.dir[2] = 2;
        m.throwVector[0] = 1.0f; m.throwVector[1] = -2.0f; m.throwVector[2] = 0.5f; m.pool = 0x0102;
    }, "03 00000006 0001 0001 0001 0002 0002 0002 0000803F 000000C0 0000003F 0102"));
    f.push_back(Fixture<MpDead>([](MpDead& m) {
        m.victim = 1; m.killer = 2; m.weapon = 0x0A0B; m.headshot = 1; m.cause = 7;
    }, "01 02 0A0B 01 07"));
    f.push_back(Fixture<MpRespawn>([](MpRespawn& m) { m.time = 0x100; m.player = 5; m.spawnPoint = 2; },
                                   "00000100 05 00000002"));
    f.push_back(Fixture<MpRequestRespawn>([](MpRequestRespawn& m) { m.player = 6; m.perk = 3; }, "06 03"));
    f.push_back(Fixture<MpChangeWeapon>([](MpChangeWeapon& m) { m.player = 1; m.value = 2510; }, "01 000009CE"));
    f.push_back(Fixture<MpReloadWeapon>([](MpReloadWeapon& m) { m.player = 2; m.value = 7; }, "02 00000007"));
    f.push_back(Fixture<MpConsumePowerup>([](MpConsumePowerup& m) { m.player = 0; m.value = 0x01000000; },
                                          "00 01000000"));
    f.push_back(Fixture<MpEndGame>([](MpEndGame&) {}, ""));
    f.push_back(Fixture<MpPlayersSnapshot>([](MpPlayersSnapshot& m) {
        m.players[0].kills = 3; m.players[0].deaths = 4;
        m.players[0].weapons[0] = MpSnapshotWeapon{1, 2500, 30, 90};
        m.players[0].currentWeapon = 2500;
        m.players[9].currentWeapon = 7;
    }, "00000003 00000004 01 000009C4 0000001E 0000005A" + Zeros(10 * 13) + "000009C4", "00000007"));
    f.push_back(Fixture<MpPowerup>([](MpPowerup& m) {
        m.object = 77; m.enabled = 1; m.weapon = 0x0203; m.ammo = 9; m.power = 0x0405; Pos(m.position, 6, 7, 8);
    }, "0000004D 01 0203 09 0405 0006 0007 0008"));
    f.push_back(Fixture<MpMpPowerup>([](MpMpPowerup& m) { m.object = 1; m.enabled = 0; }, "00000001 00"));
    f.push_back(Fixture<MpFlag>([](MpFlag& m) { m.flag = 0x1234; m.player = 13; m.taken = 0; Pos(m.position, 1, 2, 3); },
                                "1234 0D 00 0001 0002 0003"));
    f.push_back(Fixture<MpTeamWin>([](MpTeamWin& m) { m.team = 2; m.player = 3; }, "02 03"));
    f.push_back(Fixture<MpFreeze>([](MpFreeze& m) { m.player = 1; m.other = 2; m.frozen = 1; }, "01 02 01"));
    f.push_back(Fixture<MpUnfreezeAll>([](MpUnfreezeAll& m) { m.team = 1; }, "01"));
    f.push_back(Fixture<MpRequestSnapshot>([](MpRequestSnapshot&) {}, ""));
    f.push_back(Fixture<MpRequestChangeTeam>([](MpRequestChangeTeam& m) { m.player = 4; }, "04"));
    f.push_back(Fixture<MpChangeTeam>([](MpChangeTeam& m) { m.player = 5; m.reset = 1; m.team = 2; }, "05 01 02"));
    f.push_back(Fixture<MpTimerUnfreeze>([](MpTimerUnfreeze& m) {
        m.frozen = 1; m.rescuer = 2; m.time = 0x10; m.started = 1;
    }, "01 02 00000010 01"));
    f.push_back(Fixture<MpUsePowerAnim>([](MpUsePowerAnim& m) { m.player = 3; m.power = 4; }, "03 04"));
    f.push_back(Fixture<MpPlayerXP>([](MpPlayerXP& m) { m.player = 2; m.xp = 150; m.kind = 1; }, "02 00000096 01"));
    f.push_back(Fixture<MpDetonateMine>([](MpDetonateMine& m) { m.player = 5; }, "05"));
    f.push_back(Fixture<MpHealthPack>([](MpHealthPack& m) { m.player = 6; }, "06"));
    f.push_back(Fixture<MpFlashGrenade>([](MpFlashGrenade& m) { m.player = 7; m.duration = 3000; }, "07 00000BB8"));
    f.push_back(Fixture<MpFireSound>([](MpFireSound& m) { m.player = 8; }, "08"));
    f.push_back(Fixture<MpFireStopSound>([](MpFireStopSound& m) { m.player = 9; }, "09"));
    f.push_back(Fixture<MpPlayersSnapshotLow>([](MpPlayersSnapshotLow& m) {
        Pos(m.flagPositions[0], 1, 2, 3); Pos(m.flagPositions[1], 4, 5, 6);
        m.flagIds[0] = 7; m.flagIds[1] = 8; m.teamScores[0] = 9; m.teamScores[1] = 10;
        for (MpSnapshotLowPlayer& p : m.players)
            p.slot = MpDetailsSlot{0, 0, 0, 0, 0, 0, {}};
        MpSnapshotLowPlayer& p = m.players[0];
        p.slot = MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"};
        p.kills = 11; p.deaths = 12; p.carriedFlag = 13; p.xp = 14;
        p.killStreak = 15; p.freezeStreak = 16; p.unfreezeStreak = 17; p.state = 3; p.weapon = 0x09C4;
        m.players[9].weapon = 0x0102;
    }, std::string("0001 0002 0003 0004 0005 0006 0007 0008 0009 000A ") + HostSlot +
           "000B 000C 000D 0000000E 000F 0010 0011 03 09C4", "00 0102"));
    f.push_back(Fixture<MpLaserTarget>([](MpLaserTarget& m) { m.shooter = 1; m.target = 2; }, "01 02"));
    f.push_back(Fixture<MpIncreaseTime>([](MpIncreaseTime&) {}, ""));
    f.push_back(Fixture<MpRequestMpPowerupSnapshot>([](MpRequestMpPowerupSnapshot&) {}, ""));
    f.push_back(Fixture<MpRemoveMines>([](MpRemoveMines& m) { m.player = 3; }, "03"));
    f.push_back(Fixture<MpMelee>([](MpMelee& m) { m.time = 0x20; m.player = 2; Pos(m.position, 1, 2, 3); m.strength = 250; },
                                 "00000020 02 0001 0002 0003 FA"));
    f.push_back(Fixture<MpActivateTrigger>([](MpActivateTrigger& m) { m.object = 0xBEEF; }, "BEEF"));
    f.push_back(Fixture<MpOnlinePatch>([](MpOnlinePatch& m) { m.present = 1; m.patch[0] = 0x11; m.patch[1023] = 0x22; },
                                       "01 11", "22"));
    f.push_back(Fixture<MpPatchRequest>([](MpPatchRequest& m) { m.time = 0x01020304; m.checksum = -1; },
                                        "01020304 FFFFFFFF"));
    f.push_back(Fixture<MpCustom>([](MpCustom& m) { std::snprintf(m.text, sizeof(m.text), "hi"); }, "6869"));
    return f;
}

} // namespace

TEST(MessageCatalogue, LengthTableByType)
{
    const std::uint32_t expected[MP_MESSAGE_COUNT] = {
        0,  32, 1,  1026, 3, 1026, 9, 2, 6, 2, 1, 1,    2,  9, 22, 1, 286, 1, 9, 31,   15, 11, 22, 32, 7, 10, 3, 6, 6, 6,
        1,  1551, 17, 6, 11, 3,   4, 2, 1, 2, 4, 8,    3,  7, 2,  2, 6,   2, 2, 471, 3,  1,  1,  2,  13, 3, 1026, 9, 257};
    for (int t = 0; t < MP_MESSAGE_COUNT; ++t)
        EXPECT_EQ(expected[t], MP_MESSAGES_LENGTHS[t]) << "type " << t;
    EXPECT_EQ(MP_MESSAGE_MAX_LENGTH, MP_MESSAGES_LENGTHS[MP_MESSAGE_PLAYERS_SNAPSHOT]);
}

TEST(MessageCatalogue, EveryTypeMatchesItsFixture)
{
    std::vector<bool> covered(MP_MESSAGE_COUNT, false);
    for (const SFixture& f : Fixtures()) {
        covered[f.type] = true;
        const std::vector<std::uint8_t> bytes = f.encode();
        ASSERT_EQ(MP_MESSAGES_LENGTHS[f.type], bytes.size()) << "type " << f.type;
        EXPECT_EQ(f.type, bytes[0]);
        const std::vector<std::uint8_t> fields = Hex(f.fields);
        const std::vector<std::uint8_t> last = Hex(f.last);
        ASSERT_LE(1 + fields.size() + last.size(), bytes.size()) << "type " << f.type;
        EXPECT_EQ(fields, std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 1 + long(fields.size())))
            << "type " << f.type;
        EXPECT_EQ(last, std::vector<std::uint8_t>(bytes.end() - long(last.size()), bytes.end())) << "type " << f.type;
        for (std::size_t i = 1 + fields.size(); i < bytes.size() - last.size(); ++i)
            ASSERT_EQ(0, bytes[i]) << "type " << f.type << " byte " << i << " after the fields";
        EXPECT_EQ(bytes, f.decodeAndEncode(bytes)) << "type " << f.type << " read back";
        EXPECT_TRUE(MpCheckMessage(bytes.data(), std::uint32_t(bytes.size()))) << "type " << f.type;
    }
    // Every type that is sent or handled has its fixture: all but 0 and the never-sent 9, 10.
    for (int t = 1; t < MP_MESSAGE_COUNT; ++t)
        EXPECT_EQ(t != 9 && t != 10, covered[t]) << "type " << t;
}

TEST(MessageCatalogue, DecoderRefusesWhatAPeerCannotHaveMeant)
{
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::function<bool(const std::vector<std::uint8_t>&)> decode;
    };
    auto damage = [](const std::vector<std::uint8_t>& b) {
        MpDamage m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto shot = [](const std::vector<std::uint8_t>& b) {
        MpLaunchBullet m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto positions = [](const std::vector<std::uint8_t>& b) {
        MpPositions m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto clock = [](const std::vector<std::uint8_t>& b) {
        MpClock m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto pings = [](const std::vector<std::uint8_t>& b) {
        MpPings m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto details = [](const std::vector<std::uint8_t>& b) {
        MpPlayersDetails m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto flag = [](const std::vector<std::uint8_t>& b) {
        MpFlag m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    auto quit = [](const std::vector<std::uint8_t>& b) {
        MpPlayerQuit m;
        return MpDecode(b.data(), std::uint32_t(b.size()), m);
    };
    std::vector<std::uint8_t> slots(1026, 0);
    slots[0] = MP_MESSAGE_PLAYERS_DETAILS;
    std::vector<std::uint8_t> badSlot = slots;
    badSlot[2 + 2] = 10;  // the first slot's player id
    std::vector<std::uint8_t> deviceSlot = slots;
    deviceSlot[2 + 1] = 32;  // the first slot's device
    std::vector<std::uint8_t> freeSlot = slots;
    freeSlot[2 + 1] = 255;
    const SCase cases[] = {
        {"victim 9", Hex("15 09 00 00 0000 0000 00 00 00"), damage},
        {"victim 10", Hex("15 0A 00 00 0000 0000 00 00 00"), damage},
        {"victim 200", Hex("15 C8 00 00 0000 0000 00 00 00"), damage},
        {"victim none", Hex("15 FF 00 00 0000 0000 00 00 00"), damage},
        {"shot at nobody", Hex("16 00000000 01 000000000000 000000000000 0000 00 FF"), shot},
        {"shot at 10", Hex("16 00000000 01 000000000000 000000000000 0000 00 0A"), shot},
        {"position of nobody", Hex("14 00000000 FF 000000000000 00 00 00"), positions},
        {"cut short", Hex("14 00000000 01 000000000000 00 00"), positions},
        {"another type", Hex("15 00000000 01 000000000000 00 00 00"), positions},
        {"clock sample 49", Hex("08 31 00000000"), clock},
        {"clock sample 50", Hex("08 32 00000000"), clock},
        {"10 pings", Hex("0E 0A"), pings},
        {"11 pings", Hex("0E 0B"), pings},
        {"ping of device 32", Hex("0E 01 20 05"), pings},
        {"slots", slots, details},
        {"slot with id 10", badSlot, details},
        {"slot of device 32", deviceSlot, details},
        {"slot of no device", freeSlot, details},
        // The flag message names a returner as 10 + its id: 19 is player 9's return.
        {"flag returned by 9", Hex("22 0001 13 00 000000000000"), flag},
        {"flag returned by 10", Hex("22 0001 14 00 000000000000"), flag},
        {"flag held by nobody", Hex("22 0001 FF 00 000000000000"), flag},
        {"quit of player 9", Hex("0C 09"), quit},
        {"quit of player 10", Hex("0C 0A"), quit},
        {"quit of nobody", Hex("0C FF"), quit},
    };
    const bool accepted[] = {true, false, false, false, true, false, false, false, false, true, false, true,
                             false, false, true, false, false, true, true,  false, true,  true,  false, true};
    int i = 0;
    for (SCase c : cases) {
        if (c.bytes[0] == MP_MESSAGE_PINGS)
            c.bytes.resize(22, 0);
        EXPECT_EQ(accepted[i], c.decode(c.bytes)) << c.what;
        if (std::string(c.what) != "another type") {  // the check reads it as the type it names
            EXPECT_EQ(accepted[i], MpCheckMessage(c.bytes.data(), std::uint32_t(c.bytes.size()))) << c.what;
        }
        ++i;
    }
    for (int type : {0, 9, 10, 59, 200}) {
        const std::vector<std::uint8_t> bytes(32, std::uint8_t(type));
        EXPECT_FALSE(MpCheckMessage(bytes.data(), 32)) << "type " << type;
    }
}

TEST(MessageCatalogue, NamesAndTheCustomTextAreHeldTerminated)
{
    std::vector<std::uint8_t> custom(257, 'x');
    custom[0] = MP_MESSAGE_CUSTOM;
    MpCustom text;
    ASSERT_TRUE(MpDecode(custom.data(), 257, text));
    EXPECT_EQ(256u, std::string(text.text).size());
    std::vector<std::uint8_t> player(31, 'y');
    player[0] = MP_MESSAGE_NEW_PLAYER;
    player[1] = 1;
    MpNewPlayer p;
    ASSERT_TRUE(MpDecode(player.data(), 31, p));
    EXPECT_EQ(20u, std::string(p.name).size());

    // Written, a name ends at its terminator: what its holder keeps after it goes out as zeros.
    MpNewPlayer named;
    std::memcpy(named.name, "Ann\0left", 9);
    const std::vector<std::uint8_t> sent = MpEncodeAlone(named);
    const std::vector<std::uint8_t> field(sent.begin() + 13 + 7, sent.begin() + 13 + 27);
    EXPECT_EQ(std::vector<std::uint8_t>({'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), field);
}

TEST(MessageCatalogue, QuantisationOfYawDirectionAndPosition)
{
    const struct
    {
        float degrees;
        int byte;
    } yaws[] = {{0, 0}, {90, 63}, {-90, 191}, {359.9f, 254}, {720, 0}, {-1, 254}};
    for (const auto& y : yaws)
        EXPECT_EQ(y.byte, MpYawToByte(y.degrees)) << y.degrees;
    EXPECT_NEAR(88.94f, MpByteToYaw(63), 0.01f);

    EXPECT_EQ(0, MpDirectionToShort(-1.0f));
    EXPECT_EQ(32767, MpDirectionToShort(0.0f));
    EXPECT_EQ(65535, MpDirectionToShort(1.0f));
    // The codes half a step either side of 0 read back as 0 exactly (a receiver's "no
    // direction"); their neighbours do not.
    EXPECT_EQ(0.0f, MpShortToDirection(32767));
    EXPECT_EQ(0.0f, MpShortToDirection(32768));
    EXPECT_LT(MpShortToDirection(32766), 0.0f);
    EXPECT_GT(MpShortToDirection(32769), 0.0f);
    EXPECT_EQ(-1.0f, MpShortToDirection(0));
    // Read back over 32767.5 steps a unit, as written: the highest code is 1 itself.
    EXPECT_NEAR(1.0f, MpShortToDirection(65535), 1e-6f);
    EXPECT_NEAR(0.5f, MpShortToDirection(49151), 2e-5f);

    EXPECT_EQ(0, MP_ScaleFloatToShort(-50.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_EQ(65535, MP_ScaleFloatToShort(50.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_EQ(32767, MP_ScaleFloatToShort(0.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_NEAR(0.0f, MP_ScaleShortToFloat(32767, 0, 65535, -50.0f, 50.0f), 0.001f);
    // A range of codes that starts above 0: lo is added on the way in and taken off on the way out.
    EXPECT_EQ(1100, MP_ScaleFloatToShort(5.0f, 100, 2100, 0.0f, 10.0f));
    EXPECT_NEAR(5.0f, MP_ScaleShortToFloat(1100, 100, 2100, 0.0f, 10.0f), 0.001f);
    EXPECT_NEAR(0.0f, MP_ScaleShortToFloat(100, 100, 2100, 0.0f, 10.0f), 0.001f);

    MpLevelBox box;
    box.Set(vantry::core::vector3df(-100, 0, 10), vantry::core::vector3df(100, 50, 10));
    const MpShortPos corner = box.ToShort(vantry::core::vector3df(100, 0, 10));
    EXPECT_EQ(65535, corner.x);
    EXPECT_EQ(0, corner.y);
    EXPECT_EQ(0, corner.z) << "an axis of no extent";
    const MpShortPos middle = box.ToShort(vantry::core::vector3df(0, 25, 10));
    EXPECT_EQ(32767, middle.x);
    const vantry::core::vector3df back = box.MP_GetLevelFromShortPos(middle.x, middle.y, middle.z);
    EXPECT_NEAR(0.0f, back.X, 0.01f);
    EXPECT_NEAR(25.0f, back.Y, 0.01f);
    EXPECT_EQ(10.0f, back.Z);
}

// A player above the level's box (jumping over its highest surface) or below it travels at the
// box's edge: its position is not wrapped round to the far side of the level.
TEST(MessageCatalogue, PositionsOutsideTheLevelBoxTravelAtItsEdge)
{
    MpLevelBox box;
    box.Set(vantry::core::vector3df(-100, 0, 0), vantry::core::vector3df(100, 50, 10));
    const struct
    {
        vantry::core::vector3df at, back;
    } cases[] = {
        {vantry::core::vector3df(0, 60, 12), vantry::core::vector3df(0, 50, 10)},       // above, beyond
        {vantry::core::vector3df(-130, -5, -4), vantry::core::vector3df(-100, 0, 0)},   // below, before
        {vantry::core::vector3df(100, 50, 10), vantry::core::vector3df(100, 50, 10)},   // the far corner
    };
    for (const auto& c : cases) {
        const MpShortPos code = box.ToShort(c.at);
        const vantry::core::vector3df back = box.MP_GetLevelFromShortPos(code.x, code.y, code.z);
        EXPECT_NEAR(c.back.X, back.X, 0.01f) << c.at.X << " " << c.at.Y << " " << c.at.Z;
        EXPECT_NEAR(c.back.Y, back.Y, 0.01f) << c.at.X << " " << c.at.Y << " " << c.at.Z;
        EXPECT_NEAR(c.back.Z, back.Z, 0.01f) << c.at.X << " " << c.at.Y << " " << c.at.Z;
    }
}

// A device whose host socket cannot open (its port already taken on this device) is no host:
// the manager's start says so, where the transport alone would report a host that can never
// receive. With the port free again the same start succeeds.
TEST(CommsSocket, AHostWhoseSocketCannotOpenDoesNotStart)
{
    SLoopbackAddress address;
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(Comms::LOCAL_PORT);
    if (bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(holder);
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    // The match the menus set up: a failed start writes none of it into the transport.
    auto setUp = [](MpManager& mp) {
        mp.m_gameDetails.level = 3;
        mp.m_gameDetails.maxPlayers = 6;
        mp.m_gameDetails.gameMode = 2;
        mp.m_skinChoice = 4;
    };
    const std::uint8_t written[7] = {3, 1, 6, 4, 0, 0, 2};
    {
        MpManager mp;
        setUp(mp);
        EXPECT_FALSE(mp.MP_StartServer(true)) << "a host started without its socket";
        ASSERT_NE(nullptr, mp.GetComms());
        // The count of players (byte 1) is the transport's own to keep; the rest is the match's.
        const std::uint8_t* details = mp.GetComms()->GetGameDetails();
        for (int i : {0, 2, 3, 4, 5, 6})
            EXPECT_EQ(0, int(details[i])) << "no game details written: byte " << i;
        mp.MP_EndCommunication();
    }
    close(holder);
    MpManager mp;
    setUp(mp);
    EXPECT_TRUE(mp.MP_StartServer(true));
    EXPECT_EQ(0, std::memcmp(written, mp.GetComms()->GetGameDetails(), sizeof(written)));
    mp.MP_EndCommunication();
}

// Starting a match on the local network, as host or client, marks it a local match and puts the
// loadout back to its start (no power, no selections, equipment 2506, perk 0) before the transport
// starts; an online client's start leaves both as they are. Either way the transport's game
// details are the match's (the host's only when its port opened, which the test above covers).
// Ending the communication puts the loadout back to its start again.
TEST(CommsSocket, ALocalStartMarksALocalMatchAndResetsTheLoadout)
{
    SLoopbackAddress address;
    struct SCase
    {
        const char* what;
        bool host;
        bool local;
    };
    const SCase cases[] = {
        {"local host", true, true},
        {"local client", false, true},
        {"online client", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        MpManager mp;
        mp.m_localMatch = false;
        mp.m_loadoutPower = 7;
        for (int& selection : mp.m_loadoutSelections)
            selection = 3;
        mp.m_equipment = 2501;
        mp.m_perkChoice = 4;
        mp.m_gameDetails.level = 5;
        const bool started = c.host ? mp.MP_StartServer(c.local) : mp.MP_StartClient(c.local);
        EXPECT_EQ(c.local, mp.m_localMatch);
        EXPECT_EQ(c.local ? 0 : 7, mp.m_loadoutPower);
        for (int selection : mp.m_loadoutSelections)
            EXPECT_EQ(c.local ? -1 : 3, selection);
        EXPECT_EQ(c.local ? 2506 : 2501, mp.m_equipment);
        EXPECT_EQ(c.local ? 0 : 4, mp.m_perkChoice);
        ASSERT_NE(nullptr, mp.GetComms());
        EXPECT_EQ(c.host, mp.GetComms()->IsHost());
        if (started) {
            EXPECT_EQ(5, mp.GetComms()->GetGameDetails()[0]);
            EXPECT_EQ(c.local ? 0 : 4, mp.GetComms()->GetGameDetails()[5]) << "the perk choice";
        }
        // Ending the communication puts the loadout back to its start whatever the start did.
        mp.m_loadoutPower = 7;
        mp.m_equipment = 2501;
        mp.m_perkChoice = 4;
        mp.MP_EndCommunication();
        EXPECT_EQ(nullptr, mp.GetComms());
        EXPECT_EQ(0, mp.m_loadoutPower);
        for (int selection : mp.m_loadoutSelections)
            EXPECT_EQ(-1, selection);
        EXPECT_EQ(2506, mp.m_equipment);
        EXPECT_EQ(0, mp.m_perkChoice);
    }
}

// A slot fault is the transport's line at its level: no empty slot for a new player is a loss
// (an error), a device registered twice a trace, and a lookup by id or device that finds none an
// error whose answer the caller must not use. The transport's priority filters them all.
TEST(CommsSocket, ASlotFaultIsTheTransportsLineAtItsLevel)
{
    MpManager mp;
    mp.MP_BeginCommunication();
    mp.GetComms()->SetLogPriority(1);
    for (int id = 0; id < MP_MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails("p", -1, id, 0, 0, 0);
    vantry::test::CCapturingLogger logged;
    mp.MP_AddPlayerDetails("late", -1, 3, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("a", 4, 0, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("a", 4, 0, 0, 0, 0);
    ASSERT_EQ(2u, logged.messages().size()) << logged.text();
    EXPECT_EQ("MpManager: MP_AddPlayerDetails failed - no empty slot for late!", logged.messages()[0].Text);
    EXPECT_EQ(vantry::ELL_ERROR, logged.messages()[0].Level);
    EXPECT_EQ("MpManager: added allready a, device 4, player 0", logged.messages()[1].Text);
    EXPECT_EQ(vantry::ELL_INFORMATION, logged.messages()[1].Level);

    vantry::test::CCapturingLogger lookups;
    EXPECT_EQ(nullptr, mp.MP_GetPlayerDetailsForPlayerId(12));
    EXPECT_EQ(-1, mp.MP_GetDeviceIndexForPlayer(12));  // no slot holds it
    EXPECT_EQ(nullptr, mp.MP_GetPlayerNameForDevice(9));
    ASSERT_EQ(3u, lookups.messages().size()) << lookups.text();
    EXPECT_EQ("MpManager: MP_GetPlayerDetailsForPlayerId no playerDetails for playerId 12!", lookups.messages()[0].Text);
    EXPECT_EQ("MpManager: MP_GetDeviceIndexForPlayer no device for playerId 12!", lookups.messages()[1].Text);
    EXPECT_EQ("MpManager: MP_GetPlayerNameForDevice no playerId for device 9!", lookups.messages()[2].Text);
    for (const vantry::test::SLoggedMessage& line : lookups.messages())
        EXPECT_EQ(vantry::ELL_ERROR, line.Level) << line.Text;
    mp.GetComms()->SetLogPriority(4);
    EXPECT_EQ(nullptr, mp.MP_GetPlayerDetailsForPlayerId(12));
    EXPECT_EQ(3u, lookups.messages().size()) << "above the transport's priority: " << lookups.text();
    mp.MP_EndCommunication();
}

// Each send to a device, reliable or not, counts as traffic to it: the acknowledgement alone
// waits for 132 ms after the last of them, whatever it carried.
TEST(CommsReliability, AnySendPutsOffTheIdleAcknowledgement)
{
    for (bool reliable : {false, true}) {
        SClientFixture f;
        f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));
        f.comms.update();
        ASSERT_EQ(1u, f.comms.sent.size()) << "the first acknowledgement goes at once";
        f.clock.Advance(100);
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
        ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, reliable, false, false));
        ASSERT_EQ(2u, f.comms.sent.size());
        f.clock.Advance(100);
        f.comms.update();
        EXPECT_EQ(2u, f.comms.sent.size()) << (reliable ? "reliable" : "unreliable") << ": 100 ms after a send";
        f.clock.Advance(33);
        f.comms.update();
        EXPECT_EQ(3u, f.comms.sent.size()) << (reliable ? "reliable" : "unreliable") << ": 133 ms after it";
    }
}

// A datagram held back by the window goes out once when the window opens, then waits its
// round trip like any other; the mask's top bit (highest - 31) acknowledges too.
TEST(CommsReliability, AHeldDatagramGoesOutOnceAndBit31Acknowledges)
{
    SClientFixture f;
    for (int i = 0; i < 32; ++i)
        f.SendReliable();
    ASSERT_EQ(31u, f.comms.sent.size());
    f.Receive(Datagram(false, 0, 31, 1u << 31, Message(MP_MESSAGE_ACK)));
    ASSERT_EQ(31u, f.comms.GetSendQueue(0).size()) << "bit 31 of highest 31 is sequence 0";
    EXPECT_EQ(1u, f.comms.GetSendQueue(0).front().sequence);
    f.comms.update();
    ASSERT_EQ(32u, f.comms.sent.size());
    f.clock.Advance(100);
    f.comms.update();
    EXPECT_EQ(32u, f.comms.sent.size()) << "sequence 31 went out and is not sent again at once";
}

// A datagram held back by the window waits its round trip from when it went out, not from when
// it was queued: held for longer than the round trip + 132 ms, it still goes out once, and not
// again in the next frame.
TEST(CommsReliability, AHeldDatagramWaitsItsRoundTripFromWhenItWentOut)
{
    SClientFixture f;
    for (int i = 0; i < 32; ++i)
        f.SendReliable();
    ASSERT_EQ(31u, f.comms.sent.size());
    f.clock.Advance(2000);
    f.Receive(Datagram(false, 0, 0, 1, Message(MP_MESSAGE_ACK)));  // acknowledges sequence 0
    f.comms.update();
    ASSERT_EQ(62u, f.comms.sent.size()) << "sequences 1 to 30 sent again, 31 for the first time";
    EXPECT_EQ(31u, LE32(f.comms.sent.back().bytes, 1));
    f.clock.Advance(100);
    f.comms.update();
    EXPECT_EQ(62u, f.comms.sent.size()) << "sequence 31 went out 100 ms ago, though queued 2100 ms ago";
}

// The received list keeps the 256 highest sequence numbers.
TEST(CommsReliability, ReceivedListKeeps256)
{
    SClientFixture f;
    for (std::uint32_t s = 0; s <= 256; ++s)
        f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
    ASSERT_EQ(256u, f.comms.GetReceivedList(0).size());
    EXPECT_EQ(1u, f.comms.GetReceivedList(0).front().sequence);
    EXPECT_EQ(256u, f.comms.GetReceivedList(0).back().sequence);
}

// The type range ends at 58, and a message must be whole to the last byte.
TEST(CommsReliability, TypeRangeEndsAt58AndAMessageOneByteShortIsRefused)
{
    SClientFixture f;
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    EXPECT_EQ(1, f.Receive(Datagram(false, 0, 0, 0, Join({end, Message(MP_MESSAGE_CUSTOM)}))));
    EXPECT_EQ((std::vector<int>{MP_MESSAGE_END_GAME, MP_MESSAGE_CUSTOM}), f.QueuedTypes());
    std::vector<std::uint8_t> shortDead = Message(MP_MESSAGE_DEAD);
    shortDead.pop_back();
    EXPECT_EQ(-1, f.Receive(Datagram(false, 0, 0, 0, Join({end, shortDead}))));
    EXPECT_EQ(Comms::ERR_INCOMPLETE, f.comms.GetLastErr());
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_END_GAME}, f.QueuedTypes());
}

// A low-level message that fails (a ping answer that cannot be sent) ends its datagram; a quit
// that frees its sender's slot ends it as well: nothing behind either reaches the manager.
TEST(CommsReliability, ALowLevelFailureOrAQuitEndsTheDatagram)
{
    {
        SClientFixture f;
        f.comms.result = -1;
        EXPECT_EQ(-1, f.Receive(Datagram(false, 0, 0, 0, Join({Message(MP_MESSAGE_PING), Message(MP_MESSAGE_END_GAME)}))));
        EXPECT_TRUE(f.comms.QueueIsEmpty()) << "after a failed ping answer";
    }
    {
        SHostFixture f;
        std::unique_ptr<DeviceDetails> known(new DeviceDetails());
        const int slot = f.comms.AddDevice(std::move(known));
        ASSERT_EQ(2, slot);
        const std::vector<std::uint8_t> d =
            Datagram(false, 0, 0, 0, Join({Message(MP_MESSAGE_QUIT), Message(MP_MESSAGE_END_GAME)}));
        f.comms.OnDataRecv(d.data(), std::uint32_t(d.size()), slot, nullptr);
        EXPECT_FALSE(f.comms.IsDeviceKnown(slot));
        EXPECT_TRUE(f.comms.QueueIsEmpty()) << "after the quit of a known device";
    }
}

// A reliable datagram to a device with 512 waiting is refused; a buffer without its header
// room or beyond the largest datagram is refused before anything is written into it.
TEST(CommsReliability, PutMessageInQueueRefusesAFullQueueAndABadLength)
{
    SClientFixture f;
    for (std::size_t i = 0; i < Comms::MAX_SEND_QUEUE; ++i)
        f.SendReliable();
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
    EXPECT_EQ(-1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
    EXPECT_EQ(Comms::MAX_SEND_QUEUE, f.comms.GetSendQueue(0).size());
    const std::size_t sent = f.comms.sent.size();
    for (std::size_t length : {std::size_t(12), std::size_t(2049)}) {
        std::vector<std::uint8_t> bad(length, 0xAB);
        EXPECT_EQ(-1, f.comms.PutMessageInQueue(bad.data(), std::uint32_t(length), 0, false, false, false)) << length;
        EXPECT_EQ(0xAB, bad[0]) << length << ": no header written";
    }
    EXPECT_EQ(sent, f.comms.sent.size());
}

// A broadcast stops at the first device whose send failed the transport (-2).
TEST(CommsReliability, BroadcastStopsWhenTheTransportFails)
{
    SHostFixture f;
    f.comms.AddConnected("b", 7001);
    f.comms.AddConnected("c", 7002);
    f.comms.result = -2;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    EXPECT_EQ(-2, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), Comms::ALL_DEVICES, false, false, false));
    EXPECT_EQ(1u, f.comms.sent.size());
}

// Over Bluetooth nothing is sent and the send counts as done; elsewhere a slot without an
// address has nowhere to send to and is refused, without touching the transport.
TEST(CommsReliability, SendDataOverBluetoothAndToASlotWithoutAddress)
{
    SFakeClock clock;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    Comms bt;
    bt.SetLogPriority(4);
    bt.StartClient_BT();
    EXPECT_EQ(1, bt.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, false, false, false));
    Comms local;
    local.SetLogPriority(4);
    local.SetConnectionType(Comms::CONNECTION_LOCAL);
    local.Connected(local.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails())));
    EXPECT_EQ(-1, local.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, false, false, false));
    EXPECT_EQ(0, local.GetErrorCount());
    EXPECT_TRUE(local.IsDeviceConnected(0));
    // A slot with an address but no socket to send from is refused the same way, at once: no
    // wait for a socket to become writable, no error recorded, nothing cleaned up.
    std::unique_ptr<DeviceDetails> addressed(new DeviceDetails());
    addressed->hasAddress = true;
    addressed->address.sin_family = AF_INET;
    addressed->address.sin_port = htons(7001);
    addressed->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Comms closed;
    closed.SetLogPriority(4);
    closed.SetConnectionType(Comms::CONNECTION_LOCAL);
    closed.Connected(closed.AddDevice(std::move(addressed)));
    ASSERT_LT(closed.GetSocket(), 0);
    EXPECT_EQ(-1, closed.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, false, false, false));
    EXPECT_EQ(0, closed.GetErrorCount());
    EXPECT_TRUE(closed.IsDeviceConnected(0));
}

// Only a host is deaf behind its loading or end-of-match screen: a client in game goes on
// resending under them.
TEST(CommsReliability, OnlyAHostIsDeafBehindItsLoadingScreen)
{
    for (int kind : {8, 13}) {
        SFakeClock clock;
        CFakeOwner owner;
        CCapturingComms client(&owner);
        owner.comms = &client;
        owner.topKind = kind;
        client.AddConnected("host", 7891);
        client.SetState(Comms::STATE_IN_GAME);
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
        ASSERT_EQ(1, client.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
        clock.Advance(1133);
        EXPECT_TRUE(client.update()) << "kind " << kind;
        EXPECT_EQ(2u, client.sent.size()) << "kind " << kind << ": resent";
    }
}

// A device that takes a freed slot is owed its first acknowledgement at once: the last send
// time of the one before it went with the slot.
TEST(CommsDevices, ADeviceInAFreedSlotIsAcknowledgedAtOnce)
{
    SHostFixture f;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, false, false, false));
    f.owner.MP_RemovePlayer(1);
    ASSERT_EQ(1, f.comms.AddConnected("again", 7002));
    const std::vector<std::uint8_t> first = Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME));
    f.comms.OnDataRecv(first.data(), std::uint32_t(first.size()), 1, nullptr);
    f.comms.sent.clear();
    f.comms.update();
    bool acknowledged = false;
    for (const auto& s : f.comms.sent)
        acknowledged = acknowledged || (s.device == 1 && s.bytes.size() == 14 && s.bytes[13] == MP_MESSAGE_ACK);
    EXPECT_TRUE(acknowledged);
}

// The host's ping carries the cycle's id and the slot's last value, unreliably; the manager adds
// its pings for the slot after it. Behind the loading screen nothing is sent, and the manager's
// pings still follow. InitRtt starts the ids again at 0.
TEST(CommsDevices, PingCarriesItsIdAndTheLastValue)
{
    SHostFixture f;
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    f.clock.Advance(40);
    const std::vector<std::uint8_t> answer =
        Datagram(false, 0, 0, 0, Message(MP_MESSAGE_PING, {0, 0, 0, 0, 0, 0, 0, 0}));
    f.comms.OnDataRecv(answer.data(), std::uint32_t(answer.size()), 1, nullptr);
    ASSERT_EQ(40, f.comms.GetPingValue(1));
    f.comms.sent.clear();
    f.owner.pings.clear();
    f.clock.Advance(3001);
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    const std::vector<std::uint8_t>& ping = f.comms.sent[0].bytes;
    ASSERT_EQ(22u, ping.size());
    EXPECT_EQ(0, ping[0]) << "unreliable";
    EXPECT_EQ(MP_MESSAGE_PING, ping[13]);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 40}), std::vector<std::uint8_t>(ping.begin() + 14, ping.end()));
    EXPECT_EQ(std::vector<int>{1}, f.owner.pings);

    f.comms.InitRtt(1, 200);
    EXPECT_EQ(0, f.comms.GetPingId());

    // A host not yet in game behind its loading screen: no ping goes out, the manager's do.
    f.comms.SetState(Comms::STATE_IDLE);
    f.owner.topKind = 8;
    f.comms.sent.clear();
    f.owner.pings.clear();
    f.clock.Advance(3001);
    f.comms.update();
    EXPECT_TRUE(f.comms.sent.empty());
    EXPECT_EQ(std::vector<int>{1}, f.owner.pings);
}

// The time sync goes reliably to the slot with its estimate and the value.
TEST(CommsDevices, TimeSyncCarriesTheEstimateReliably)
{
    SHostFixture f;
    f.comms.InitRtt(1, 250);
    ASSERT_EQ(1, f.comms.SendTimeSynctoClient(1, 12345));
    ASSERT_EQ(1u, f.comms.sent.size());
    const std::vector<std::uint8_t>& d = f.comms.sent[0].bytes;
    ASSERT_EQ(22u, d.size());
    EXPECT_EQ(1, d[0]) << "reliable";
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_TIMESYNC, 0, 0, 0, 250, 0, 0, 0x30, 0x39}),
              std::vector<std::uint8_t>(d.begin() + 13, d.end()));
    EXPECT_EQ(1u, f.comms.GetSendQueue(1).size());
}

// A client that hears device details from a listed host takes them into its record and holds
// the host connected.
TEST(CommsDevices, AClientTakesTheDetailsOfAListedHost)
{
    SFakeClock clock;
    CCapturingComms client;
    std::unique_ptr<DeviceDetails> host(new DeviceDetails());
    host->hasAddress = true;
    ASSERT_EQ(0, client.AddDevice(std::move(host)));
    client.SetState(Comms::STATE_DISCOVERING);
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    std::vector<std::uint8_t> fields = {std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8),
                                        std::uint8_t(id), 3, 2, 8, 1, 0, 4, 2, 'h', 'o', 's', 't'};
    const std::vector<std::uint8_t> d = Datagram(false, 0, 0, 0, Message(MP_MESSAGE_DEVICE_DETAILS, fields));
    EXPECT_EQ(1, client.OnDataRecv(d.data(), std::uint32_t(d.size()), 0, nullptr));
    EXPECT_TRUE(client.IsDeviceConnected(0));
    EXPECT_STREQ("host", client.GetDevice(0)->name);
    EXPECT_EQ((std::vector<std::uint8_t>{3, 2, 8, 1, 0, 4, 2}),
              std::vector<std::uint8_t>(client.GetDevice(0)->gameDetails, client.GetDevice(0)->gameDetails + 7));
    EXPECT_TRUE(client.QueueIsEmpty());
}

// The host's pings message lists the connected devices with the low 8 bits of each one's last
// ping, goes out unreliably and stores each ping in the host's slot of that device; the start
// of loading goes reliably.
TEST(MessageCatalogue, PingsAndStartLoadingTravelAsTheCatalogueSays)
{
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = StartCapturingHost(mp);
    mp.MP_ModifyPlayerDetailsWithDevice("b", 1, 1, 0, 0, 7);
    std::unique_ptr<DeviceDetails> known(new DeviceDetails());
    known->hasAddress = true;
    ASSERT_EQ(2, comms->AddDevice(std::move(known)));  // known, not connected: not listed
    comms->update();  // the ping cycle's first ping, id 0
    clock.Advance(300);
    const std::vector<std::uint8_t> answer =
        Datagram(false, 0, 0, 0, Message(MP_MESSAGE_PING, {0, 0, 0, 0, 0, 0, 0, 0}));
    comms->OnDataRecv(answer.data(), std::uint32_t(answer.size()), 1, nullptr);
    ASSERT_EQ(300, comms->GetPingValue(1));
    comms->sent.clear();
    mp.MP_ServerSendPings(1);
    ASSERT_EQ(1u, comms->sent.size());
    const std::vector<std::uint8_t>& pings = comms->sent[0].bytes;
    ASSERT_EQ(13u + 22u, pings.size());
    EXPECT_EQ(0, pings[0]) << "unreliable";
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_PINGS, 1, 1, 300 - 256}),
              std::vector<std::uint8_t>(pings.begin() + 13, pings.begin() + 17));
    EXPECT_EQ(300 - 256, mp.MP_GetPlayerDetailsForPlayerId(1)->ping);

    // The start of loading carries the match as the host set it up, every rule a client plays
    // by: each field set to a value of its own.
    mp.m_gameDetails.level = 4;
    mp.m_gameDetails.gameMode = 4;
    mp.m_gameDetails.timeLimit = 5;
    mp.m_gameDetails.fragLimit = 20;
    mp.m_gameDetails.maxPlayers = 6;
    mp.m_gameDetails.aimAssist = true;
    mp.m_gameDetails.weaponsStay = true;
    mp.m_gameDetails.friendlyFire = true;
    mp.MP_UpdateGameDetails();  // game type 4: the fourth flag alone
    mp.m_localMatch = true;
    comms->sent.clear();
    mp.MP_ServerSendStartLoading(1);
    ASSERT_EQ(1u, comms->sent.size());
    EXPECT_EQ(1, comms->sent[0].bytes[0]) << "reliable";
    EXPECT_EQ(MP_MESSAGE_STARTLOADING, comms->sent[0].bytes[13]);
    MpStartLoading start;
    ASSERT_TRUE(MpDecode(comms->sent[0].bytes.data() + 13, std::uint32_t(comms->sent[0].bytes.size() - 13), start));
    EXPECT_EQ((std::vector<int>{1, 4, 5, 20, 4, 6, 1, 1, 1, 0, 0, 0, 1, 1}),
              (std::vector<int>{start.addressee, start.level, start.timeLimit, start.scoreLimit, start.gameType,
                                start.playerLimit, start.optionA, start.optionB, start.friendlyFire, start.teamGame,
                                start.flagGame, start.freezeGame, start.fourthGame, start.localMatch}));
    int joined = 0;
    for (const MpDetailsSlot& slot : start.slots) {
        if (slot.device == 1) {
            EXPECT_EQ((std::vector<int>{1, 1, 7}), (std::vector<int>{slot.used, slot.playerId, slot.perk}));
            EXPECT_STREQ("b", slot.name);
            ++joined;
        }
    }
    EXPECT_EQ(1, joined) << "the joined device's slot";
    mp.MP_EndCommunication();
}

// A ping past 255 ms travels as its whole low byte, bit 7 included, and a freeze match's start of
// loading carries its team and freeze flags.
TEST(MessageCatalogue, ALongPingAndAFreezeMatchsStartTravelWhole)
{
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = StartCapturingHost(mp);
    mp.MP_ModifyPlayerDetailsWithDevice("b", 1, 1, 0, 0, 0);
    comms->update();  // the ping cycle's first ping, id 0
    clock.Advance(400);
    const std::vector<std::uint8_t> answer =
        Datagram(false, 0, 0, 0, Message(MP_MESSAGE_PING, {0, 0, 0, 0, 0, 0, 0, 0}));
    comms->OnDataRecv(answer.data(), std::uint32_t(answer.size()), 1, nullptr);
    ASSERT_EQ(400, comms->GetPingValue(1));
    comms->sent.clear();
    mp.MP_ServerSendPings(1);
    ASSERT_EQ(1u, comms->sent.size());
    const std::vector<std::uint8_t>& pings = comms->sent[0].bytes;
    ASSERT_EQ(13u + 22u, pings.size());
    EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_PINGS, 1, 1, 400 - 256}),
              std::vector<std::uint8_t>(pings.begin() + 13, pings.begin() + 17));
    EXPECT_EQ(400 - 256, mp.MP_GetPlayerDetailsForPlayerId(1)->ping);

    mp.m_gameDetails.gameMode = 3;
    mp.MP_UpdateGameDetails();
    comms->sent.clear();
    mp.MP_ServerSendStartLoading(1);
    ASSERT_EQ(1u, comms->sent.size());
    MpStartLoading start;
    ASSERT_TRUE(MpDecode(comms->sent[0].bytes.data() + 13, std::uint32_t(comms->sent[0].bytes.size() - 13), start));
    EXPECT_EQ((std::vector<int>{3, 1, 0, 1, 0}),
              (std::vector<int>{start.gameType, start.teamGame, start.flagGame, start.freezeGame, start.fourthGame}));
    mp.MP_EndCommunication();
}

// A client restarts its discovery only when the quit leaves it no listed host at all.
TEST(CommsDevices, DiscoveryRestartsOnlyWhenTheLastListedHostQuits)
{
    SFakeClock clock;
    CCapturingComms client;
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<DeviceDetails> host(new DeviceDetails());
        host->hasAddress = true;
        ASSERT_EQ(i, client.AddDevice(std::move(host)));
    }
    client.SetState(Comms::STATE_DISCOVERING);
    const std::vector<std::uint8_t> quit = Datagram(false, 0, 0, 0, Message(MP_MESSAGE_QUIT));
    client.OnDataRecv(quit.data(), std::uint32_t(quit.size()), 0, nullptr);
    EXPECT_EQ(1, client.GetDevicesNo());
    EXPECT_EQ(0, client.GetDiscoveryBurstsLeft()) << "one host still listed";
    client.OnDataRecv(quit.data(), std::uint32_t(quit.size()), 1, nullptr);
    EXPECT_EQ(0, client.GetDevicesNo());
    EXPECT_EQ(Comms::DISCOVERY_BURSTS, client.GetDiscoveryBurstsLeft());
}

// A host whose connected devices fill its limit answers a new device's details with server
// full and drops the rest of that datagram; a device already connected is no new one.
TEST(CommsDevices, AFullHostRefusesOnlyADeviceNotYetConnected)
{
    SFakeClock clock;
    CFakeOwner owner;
    owner.playerLimit = 2;  // the host and one client
    CCapturingComms host(&owner);
    owner.comms = &host;
    host.StartServer_WiFi(true);
    host.SetState(Comms::STATE_IN_GAME);
    ASSERT_EQ(1, host.GetPlayerLimit());
    const int joined = host.AddConnected("one", 7001);
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    record->hasAddress = true;
    const int late = host.AddDevice(std::move(record));
    ASSERT_GE(late, 0);
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    const std::vector<std::uint8_t> d = Datagram(
        false, 0, 0, 0,
        Join({Message(MP_MESSAGE_DEVICE_DETAILS, {std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8),
                                                  std::uint8_t(id)}),
              Message(MP_MESSAGE_END_GAME)}));
    EXPECT_EQ(-1, host.OnDataRecv(d.data(), std::uint32_t(d.size()), late, nullptr));
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(late, host.sent.back().device);
    EXPECT_EQ(MP_MESSAGE_SERVER_FULL, host.sent.back().bytes[13]);
    // Unreliably: a device that is never connected has nothing to acknowledge it with.
    EXPECT_EQ(0, host.sent.back().bytes[0]);
    EXPECT_TRUE(host.GetSendQueue(late).empty());
    EXPECT_FALSE(host.IsDeviceConnected(late));
    EXPECT_TRUE(host.QueueIsEmpty()) << "the rest of the refused datagram is dropped";

    host.sent.clear();
    EXPECT_EQ(1, host.OnDataRecv(d.data(), std::uint32_t(d.size()), joined, nullptr));
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.IsDeviceConnected(joined));
    EXPECT_FALSE(host.QueueIsEmpty());
}

// A UDPPacket over fewer bytes than its header room has no message to pack: packing must not
// stretch the length past the buffer, or an index check against that length lets a write land
// beyond the caller's bytes and the transport read past them.
TEST(PacketBuffer, PackingNeverStretchesTheLengthPastTheBuffer)
{
    std::vector<std::uint8_t> memory(24, 0xEE);
    UDPPacket borrowed(memory.data(), 8);
    EXPECT_FALSE(borrowed.isPacketError());
    borrowed.packMessage();
    EXPECT_EQ(8, borrowed.getMessageLen());
    EXPECT_TRUE(borrowed.isPacketError());
    EXPECT_FALSE(borrowed.setByteAtIndex(12, 7));
    EXPECT_EQ(0xEE, memory[12]) << "written past the 8 bytes the packet was given";
    EXPECT_TRUE(borrowed.setByteAtIndex(7, 7)) << "the buffer itself stays writable";
    EXPECT_EQ(7, memory[7]);

    UDPPacket owned(5);
    owned.packMessage();
    EXPECT_EQ(5, owned.getMessageLen());
    EXPECT_TRUE(owned.isPacketError());
    EXPECT_FALSE(owned.setByteAtIndex(12, 7));

    // A message that fits packs to its end, header room included, and no flag is raised.
    UDPPacket fits(memory.data(), 13);
    fits.packMessage();
    EXPECT_EQ(13, fits.getMessageLen());
    EXPECT_FALSE(fits.isPacketError());
}

// The error flag is the only report of a series of operations: one that succeeds after a failure
// must leave it set, reading or writing.
TEST(PacketBuffer, TheErrorFlagOutlivesLaterSuccesses)
{
    UDPPacket writer(16);
    EXPECT_FALSE(writer.addInt(1)) << "3 bytes left";
    EXPECT_TRUE(writer.addByte(2));
    EXPECT_TRUE(writer.addShort(3));
    EXPECT_TRUE(writer.setByteAtIndex(0, 1));
    writer.packMessage();
    EXPECT_TRUE(writer.isPacketError());

    const std::uint8_t bytes[3] = {1, 2, 3};
    GamePacket reader(bytes, 3);
    EXPECT_EQ(0, reader.getInt());
    EXPECT_EQ(1, reader.getByte());
    std::uint8_t two[2] = {};
    EXPECT_TRUE(reader.getBytes(two, 2));
    EXPECT_TRUE(reader.isPacketFinished());
    EXPECT_TRUE(reader.isPacketError());
}

// An owned buffer starts zeroed, header room and padding included, as the borrowed buffers the
// senders rewind are: nothing a heap block held before goes out in a message.
TEST(PacketBuffer, AnOwnedBufferStartsZeroed)
{
    {
        // A block left dirty before the packets are made. Within this program the engine's global
        // allocator zero-fills every new block anyway (engine/core/VantryNew_obj.cpp), so the
        // packet's own zero fill is what counts only where that allocator is not linked.
        std::vector<std::uint8_t> dirty(2048, 0xCD);
        dirty.clear();
    }
    UDPPacket udp(2048);
    GamePacket game(2035);
    GamePacket nullReceived(static_cast<const std::uint8_t*>(nullptr), 64);
    EXPECT_FALSE(nullReceived.isPacketError());
    for (const GenericDataPacket* packet : {static_cast<const GenericDataPacket*>(&udp),
                                           static_cast<const GenericDataPacket*>(&game),
                                           static_cast<const GenericDataPacket*>(&nullReceived)}) {
        const std::uint8_t* body = packet->getMessageBody();
        const int length = packet->getMessageLen();
        EXPECT_EQ(length, std::count(body, body + length, std::uint8_t(0)));
    }
}

// A negative count is a caller's fault: the read fails, flags, and touches neither the
// destination nor the position.
TEST(PacketBuffer, ANegativeReadCountFailsWithoutTouchingTheDestination)
{
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    GamePacket reader(bytes, 4);
    std::uint8_t into[4] = {9, 9, 9, 9};
    EXPECT_FALSE(reader.getBytes(into, -1));
    EXPECT_TRUE(reader.isPacketError());
    EXPECT_EQ((std::vector<std::uint8_t>{9, 9, 9, 9}), std::vector<std::uint8_t>(into, into + 4));
    EXPECT_EQ(0, reader.getPosition());
}

// A message sent alone whose fields outgrow the length its type has in the table (the table and
// the fields disagree) overflows the buffer sized from that length: the overflow is logged, and
// what fitted is still there to send.
namespace {
struct SOverlongFinishedLoading
{
    static const int Type = MP_MESSAGE_FINISHEDLOADING;
    template <class V>
    void Fields(V& v)
    {
        v.u8(extra);
    }
    std::uint8_t extra = 0x5A;
};
}  // namespace

TEST(MessageCatalogue, AMessageSentAloneThatOverflowsIsLogged)
{
    vantry::test::CCapturingLogger logged;
    const std::vector<std::uint8_t> fits = MpEncodeAlone(MpFinishedLoading());
    EXPECT_TRUE(logged.messages().empty()) << logged.text();

    const std::vector<std::uint8_t> overlong = MpEncodeAlone(SOverlongFinishedLoading());
    ASSERT_EQ(1u, logged.messages().size()) << logged.text();
    EXPECT_EQ("MpEncodeAlone: message " + std::to_string(MP_MESSAGE_FINISHEDLOADING) + " memory overflow",
              logged.messages()[0].Text);
    EXPECT_EQ(vantry::ELL_ERROR, logged.messages()[0].Level);
    ASSERT_EQ(fits.size(), overlong.size());
    EXPECT_EQ(std::uint8_t(MP_MESSAGE_FINISHEDLOADING), overlong[GenericDataPacket::HEADER_SIZE]);
}

namespace {
// How many logged lines read exactly so, and at which level the last of them was.
int LinesReading(const vantry::test::CCapturingLogger& logged, const std::string& text,
                 vantry::ELOG_LEVEL* level = nullptr)
{
    int n = 0;
    for (const vantry::test::SLoggedMessage& m : logged.messages())
        if (m.Text == text) {
            ++n;
            if (level)
                *level = m.Level;
        }
    return n;
}

// A device in the next free slot, connected, at a loopback port nobody reads.
int AddLoopbackDevice(Comms& comms, std::uint16_t port)
{
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    record->hasAddress = true;
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(port);
    record->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int slot = comms.AddDevice(std::move(record));
    comms.Connected(slot);
    return slot;
}
}  // namespace

// Only the errnos that say the peer is gone remove its player; any other failed send loses just
// that datagram, which the reliable queue sends again.
TEST(CommsSocket, OnlyTheErrnosOfALostPeerRemoveIt)
{
    for (const int lost : {EPIPE, ECONNRESET, EHOSTUNREACH, ENETDOWN, ENETUNREACH})
        EXPECT_TRUE(Comms::IsPeerLostError(lost)) << std::strerror(lost);
    for (const int passing : {0, EAGAIN, EWOULDBLOCK, ENOBUFS, ECONNREFUSED, EACCES, EMSGSIZE, EINTR})
        EXPECT_FALSE(Comms::IsPeerLostError(passing)) << std::strerror(passing);
}

// A peer lost on a send is logged as a failed send and its error; a host also says it removes
// the client, a client (which then cleans up) does not.
TEST(CommsSocket, APeerLostOnSendIsLoggedAndAHostSaysItRemovesTheClient)
{
    if (!PrivateNetwork.isolated)
        GTEST_SKIP() << "needs the test's own network namespace, where nothing but the loopback is routed";
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        Comms comms(&owner);
        owner.comms = &comms;
        comms.SetLogPriority(1);
        if (host)
            comms.StartServer_WiFi(true);
        else
            comms.StartClient_WiFi(true);
        ASSERT_GE(comms.GetSocket(), 0);
        comms.SetState(Comms::STATE_IN_GAME);
        std::unique_ptr<DeviceDetails> record(new DeviceDetails());
        record->hasAddress = true;
        record->address.sin_family = AF_INET;
        record->address.sin_port = htons(Comms::LOCAL_PORT);
        record->address.sin_addr.s_addr = htonl(0x0A090909);  // 10.9.9.9: no route
        const int slot = comms.AddDevice(std::move(record));
        comms.Connected(slot);
        vantry::test::CCapturingLogger logged;
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
        comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), slot, false, false, false);
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: Senddata sendto failed for client: " + std::to_string(slot), &level))
            << logged.text();
        EXPECT_EQ(vantry::ELL_ERROR, level);
        EXPECT_EQ(1, LinesReading(logged, "ERROR code: 23, m_errorNb: 1")) << logged.text();
        level = vantry::ELL_NONE;
        EXPECT_EQ(host ? 1 : 0,
                  LinesReading(logged, "Comms: Senddata error so remove client: " + std::to_string(slot), &level))
            << logged.text();
        if (host) {
            EXPECT_EQ(vantry::ELL_WARNING, level);
        }
    }
}

// A socket that cannot be written to fails the send with error 22 (never writable) or, when the
// wait itself fails, 21; the transport is cleaned up and -2 returned, and a send to every device
// stops at the first such failure. The hung-up pipe put in the socket's place answers the wait
// at once with no room to write; a limit of no open files makes the wait itself fail.
TEST(CommsSocket, ASocketThatCannotBeWrittenEndsTheSendAndTheBroadcast)
{
    if (!PrivateNetwork.isolated)
        GTEST_SKIP() << "needs the test's own network namespace, where the transport's port is free";
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    {
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        Comms comms(&owner);
        owner.comms = &comms;
        comms.SetLogPriority(1);
        comms.StartServer_WiFi(true);
        ASSERT_GE(comms.GetSocket(), 0);
        comms.SetState(Comms::STATE_IN_GAME);
        const int first = AddLoopbackDevice(comms, 7001);
        const int second = AddLoopbackDevice(comms, 7002);
        ASSERT_LT(first, second);
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        close(ends[1]);
        ASSERT_GE(dup2(ends[0], comms.GetSocket()), 0);
        close(ends[0]);
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(-2, comms.SendData(d.data(), std::uint32_t(d.size()), Comms::ALL_DEVICES, false));
        EXPECT_EQ(1, comms.GetErrorCount()) << "the broadcast stopped at the first failure";
        EXPECT_EQ(Comms::ERR_NOT_WRITABLE, comms.GetFirstErr());
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: Senddata no free socket found!! client: " + std::to_string(first),
                                  &level))
            << logged.text();
        EXPECT_EQ(vantry::ELL_ERROR, level);
        EXPECT_EQ(1, LinesReading(logged, "ERROR code: 22, m_errorNb: 1")) << logged.text();
        EXPECT_EQ(0, LinesReading(logged, "Comms: Senddata no free socket found!! client: " + std::to_string(second)));
        // In a match a write failure keeps the socket and the slots for a reconnect.
        EXPECT_TRUE(comms.IsDeviceConnected(second));
    }
    {
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        Comms comms(&owner);
        owner.comms = &comms;
        comms.SetLogPriority(1);
        comms.StartClient_WiFi(true);
        ASSERT_GE(comms.GetSocket(), 0);
        comms.SetState(Comms::STATE_IN_GAME);
        const int slot = AddLoopbackDevice(comms, 7001);
        vantry::test::CCapturingLogger logged;
        rlimit files = {};
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &files));
        rlimit none = files;
        none.rlim_cur = 0;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
        const int result = comms.SendData(d.data(), std::uint32_t(d.size()), slot, false);
        setrlimit(RLIMIT_NOFILE, &files);
        EXPECT_EQ(-2, result);
        EXPECT_EQ(Comms::ERR_SELECT, comms.GetFirstErr());
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: Senddata select failed", &level)) << logged.text();
        EXPECT_EQ(vantry::ELL_ERROR, level);
        EXPECT_EQ(1, LinesReading(logged, "ERROR code: 21, m_errorNb: 1")) << logged.text();
        // Any other first failure than a write or a lost peer ends the match's transport.
        EXPECT_LT(comms.GetSocket(), 0);
        EXPECT_EQ(int(Comms::STATE_IDLE), comms.GetState());
        EXPECT_FALSE(comms.IsDeviceKnown(slot));
    }
}

// A frame whose read stopped at its bound may have left acknowledgements unread in the socket:
// no device is judged lost for acknowledging nothing that frame. The next frame, whose read
// empties the socket, removes it.
TEST(CommsReliability, NoDeviceIsJudgedLostWhileDatagramsWaitUnread)
{
    if (!PrivateNetwork.isolated)
        GTEST_SKIP() << "needs the test's own network namespace, where the transport's port is free";
    SFakeClock clock;
    SLoopbackAddress address;
    CFakeOwner owner;
    Comms client(&owner);
    owner.comms = &client;
    client.SetLogPriority(4);
    client.StartClient_WiFi(true);
    ASSERT_GE(client.GetSocket(), 0);
    client.SetState(Comms::STATE_IN_GAME);
    const int room = 8 << 20;
    setsockopt(client.GetSocket(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof(room));
    const int slot = AddLoopbackDevice(client, 7001);
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    ASSERT_EQ(1, client.PutMessageInQueue(d.data(), std::uint32_t(d.size()), slot, true, false, false));
    clock.Advance(Comms::SEND_TIMEOUT + 1);

    sockaddr_in to = {};
    socklen_t size = sizeof(to);
    ASSERT_EQ(0, getsockname(client.GetSocket(), reinterpret_cast<sockaddr*>(&to), &size));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    const std::vector<std::uint8_t> junk(20, 0x77);
    int queued = 0;
    for (int i = 0; i < Comms::MAX_READS_PER_UPDATE + 1; ++i)
        queued += sendto(stranger, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
                          ssize_t(junk.size())
                      ? 1
                      : 0;
    close(stranger);
    ASSERT_EQ(Comms::MAX_READS_PER_UPDATE + 1, queued);

    client.update();
    EXPECT_TRUE(owner.removed.empty()) << "removed while datagrams waited unread";
    EXPECT_TRUE(client.IsDeviceConnected(slot));
    client.update();
    EXPECT_EQ(std::vector<int>{slot}, owner.removed);
}

// The warnings of sends that did not go out: to a device not connected (or not known, for a
// send to known devices), an acknowledgement alone, and a resend of the newest datagram.
TEST(CommsReliability, SendsThatDidNotGoOutAreLogged)
{
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    {
        SFakeClock clock;
        Comms comms;
        comms.SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(-1, comms.SendData(d.data(), std::uint32_t(d.size()), 5, false));
        EXPECT_EQ(-1, comms.SendData(d.data(), std::uint32_t(d.size()), 6, true));
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: SendData to not connected device id: 5, broacast: 0", &level))
            << logged.text();
        EXPECT_EQ(vantry::ELL_WARNING, level);
        EXPECT_EQ(1, LinesReading(logged, "Comms: SendData to not connected device id: 6, broacast: 1"))
            << logged.text();
    }
    {
        SClientFixture f;
        f.comms.SetLogPriority(1);
        f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));  // something to acknowledge
        f.comms.result = -1;
        vantry::test::CCapturingLogger logged;
        f.comms.update();
        ASSERT_EQ(1u, f.comms.sent.size()) << "the acknowledgement was tried";
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms SendMessageAcknowledge failed for 0", &level)) << logged.text();
        EXPECT_EQ(vantry::ELL_WARNING, level);
    }
    {
        SClientFixture f;
        f.comms.SetLogPriority(1);
        f.SendReliable(MP_MESSAGE_END_GAME);
        f.comms.result = -1;
        vantry::test::CCapturingLogger logged;
        EXPECT_FALSE(f.comms.ResendLastMessage(MP_MESSAGE_END_GAME));
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: SendData from queue failed for 0", &level)) << logged.text();
        EXPECT_EQ(vantry::ELL_WARNING, level);
    }
}

// With the socket open, a send to a slot that has no address goes nowhere and is refused, and a
// send that fails for a reason that says nothing of the peer (the loopback broadcast address on
// the host's socket, which may not broadcast) counts as done: the device and its player stay, no error.
TEST(CommsSocket, AnOpenSocketRefusesASlotWithoutAddressAndShrugsOffAPassingFailure)
{
    if (!PrivateNetwork.isolated)
        GTEST_SKIP() << "needs the test's own network namespace, where the transport's port is free";
    SFakeClock clock;
    SLoopbackAddress address;
    CFakeOwner owner;
    Comms comms(&owner);
    owner.comms = &comms;
    comms.SetLogPriority(4);
    comms.StartServer_WiFi(true);
    ASSERT_GE(comms.GetSocket(), 0);
    comms.SetState(Comms::STATE_IN_GAME);
    std::unique_ptr<DeviceDetails> none(new DeviceDetails());
    const int noAddress = comms.AddDevice(std::move(none));
    comms.Connected(noAddress);
    // The loopback network's broadcast address: a send there without leave to broadcast fails
    // with "access denied", which says nothing of any peer.
    std::unique_ptr<DeviceDetails> everyone(new DeviceDetails());
    everyone->hasAddress = true;
    everyone->address.sin_family = AF_INET;
    everyone->address.sin_port = htons(7001);
    everyone->address.sin_addr.s_addr = htonl(0x7FFFFFFF);
    const int broadcast = comms.AddDevice(std::move(everyone));
    comms.Connected(broadcast);

    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    EXPECT_EQ(-1, comms.SendData(d.data(), std::uint32_t(d.size()), noAddress, false)) << "nowhere to send to";
    EXPECT_EQ(1, comms.SendData(d.data(), std::uint32_t(d.size()), broadcast, false));
    EXPECT_TRUE(comms.IsDeviceConnected(broadcast)) << "a passing failure loses no peer";
    EXPECT_TRUE(owner.removed.empty());
    EXPECT_EQ(0, comms.GetErrorCount());
}

// A device whose send queue filled up is lost at the next update, long before the time-out.
TEST(CommsDevices, DeviceWhoseSendQueueFilledIsRemovedAtTheNextUpdate)
{
    SHostFixture f;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_FINISHEDLOADING)});
    for (std::size_t i = 0; i + 1 < Comms::MAX_SEND_QUEUE; ++i)
        ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
    f.comms.update();
    ASSERT_TRUE(f.comms.IsDeviceConnected(1)) << "one entry short of full";
    ASSERT_EQ(1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
    // Full: nothing more is kept, with a warning, until the update drops the device.
    f.comms.SetLogPriority(2);
    {
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(-1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, "Comms: PutMessageInQueue send queue of device 1 full", &level))
            << logged.text();
        EXPECT_EQ(vantry::ELL_WARNING, level);
    }
    f.comms.SetLogPriority(4);
    f.comms.update();
    EXPECT_EQ(std::vector<int>{1}, f.owner.removed);
    EXPECT_FALSE(f.comms.IsDeviceConnected(1));
}

// Online the match server plays the host: a client probes it and lists its answer, which the
// connect screen waits for before it connects.
TEST(CommsSocket, AnOnlineClientListsTheMatchServersAnswer)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    CFakeOwner owner;
    owner.serverAddress = "127.0.0.1";
    owner.serverPort = Comms::LOCAL_PORT;
    Comms online(&owner);
    online.SetLogPriority(4);
    online.SetLocalDeviceName("online");
    online.StartClient_WiFi(false);
    ASSERT_TRUE(Pump(m.clock, {&m.host, &online}, [&] { return online.GetDevicesNo() > 0; }));
    const DeviceDetails* server = online.GetDevice(online.GetDeviceIdxFromMenu(0));
    ASSERT_NE(nullptr, server);
    EXPECT_STREQ("the-host", server->name);
    EXPECT_EQ(htons(Comms::LOCAL_PORT), server->address.sin_port);
}

// A stranger is given a slot only for a whole probe or for device details of this game: a
// device of another game that asks to join is dropped, and so is a datagram too short to be a
// probe (even where the receive buffer still holds an earlier probe's bytes behind it). A client
// in game drops a stranger's datagram without recording anything against its own devices.
TEST(CommsSocket, StrangersNeedThisGamesIdentifierAndAWholeProbe)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));
    m.client.SetState(Comms::STATE_IN_GAME);
    Drain(m.host);
    Drain(m.client);

    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in hostAddress = {};
    hostAddress.sin_family = AF_INET;
    hostAddress.sin_port = htons(Comms::LOCAL_PORT);
    hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in clientAddress = {};
    socklen_t size = sizeof(clientAddress);
    getsockname(m.client.GetSocket(), reinterpret_cast<sockaddr*>(&clientAddress), &size);
    clientAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto sendTo = [&](const std::vector<std::uint8_t>& d, const sockaddr_in& to) {
        sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    auto answers = [&] {
        int got = 0;
        std::uint8_t buffer[2048];
        while (recv(stranger, buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
            ++got;
        return got;
    };
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    auto join = [](std::uint32_t identifier) {
        std::vector<std::uint8_t> d(13 + 32, 0);
        d[13] = MP_MESSAGE_DEVICE_DETAILS;
        for (int i = 0; i < 4; ++i)
            d[14 + i] = std::uint8_t(identifier >> (24 - 8 * i));
        std::memcpy(&d[13 + 12], "other", 5);
        return d;
    };

    const int clientErrors = m.client.GetErrorCount();
    sendTo(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)), clientAddress);
    m.client.update();
    EXPECT_TRUE(m.client.QueueIsEmpty());
    EXPECT_EQ(clientErrors, m.client.GetErrorCount()) << "a stranger's datagram is no device's fault";

    sendTo(join(id + 1), hostAddress);
    m.host.update();
    EXPECT_EQ(2, m.host.GetDevicesNo()) << "another game's device gets no slot";
    std::vector<std::uint8_t> notJoin = join(id);
    notJoin[13] = MP_MESSAGE_END_GAME;
    sendTo(notJoin, hostAddress);
    m.host.update();
    EXPECT_EQ(2, m.host.GetDevicesNo()) << "this game's identifier behind another message is no join";
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    EXPECT_EQ(0, answers());

    // A whole probe is answered and given a slot; two bytes of the identifier are not a probe,
    // though the rest of it still lies in the receive buffer from the probe before.
    const std::vector<std::uint8_t> probe = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                             std::uint8_t(id >> 24)};
    const int hostErrors = m.host.GetErrorCount();
    sendTo(probe, hostAddress);
    m.host.update();
    ASSERT_EQ(1, answers());
    ASSERT_EQ(3, m.host.GetDevicesNo());
    sendTo(probe, hostAddress);
    m.host.update();
    EXPECT_EQ(1, answers()) << "a known stranger's probe is answered again";
    EXPECT_EQ(hostErrors, m.host.GetErrorCount()) << "a probe is consumed where it is answered, read no further";
    const int other = socket(AF_INET, SOCK_DGRAM, 0);
    const std::vector<std::uint8_t> half = {std::uint8_t(id), std::uint8_t(id >> 8)};
    sendto(other, half.data(), half.size(), 0, reinterpret_cast<const sockaddr*>(&hostAddress), sizeof(hostAddress));
    sendTo(half, hostAddress);
    m.host.update();
    EXPECT_EQ(3, m.host.GetDevicesNo()) << "no slot for a short datagram";
    EXPECT_EQ(0, answers()) << "a known stranger's short datagram is no probe either";
    std::uint8_t buffer[64];
    EXPECT_LT(recv(other, buffer, sizeof(buffer), MSG_DONTWAIT), 0);
    close(other);
    close(stranger);
}

// The join screen lists the known slots in slot order: a host that left from the middle of the
// list leaves no hole in it.
TEST(CommsDevices, TheMenuListsKnownSlotsInOrderPastAFreedOne)
{
    CCapturingComms client;
    for (int i = 0; i < 3; ++i)
        client.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    client.RemoveDevice(1);
    EXPECT_EQ(0, client.GetDeviceIdxFromMenu(0));
    EXPECT_EQ(2, client.GetDeviceIdxFromMenu(1));
    EXPECT_EQ(-1, client.GetDeviceIdxFromMenu(2));
}

// A host whose socket cannot open records why: its local address did not resolve (error 6) or
// its port is taken (error 9).
TEST(CommsSocket, AHostThatCannotOpenItsSocketRecordsWhy)
{
    SLoopbackAddress address;
    {
        Comms comms;
        comms.SetLogPriority(4);
        comms.SetBindAddress("no-such-address");
        comms.StartServer_WiFi(true);
        EXPECT_LT(comms.GetSocket(), 0);
        EXPECT_EQ(Comms::ERR_LOCAL_ADDRESS, comms.GetFirstErr());
    }
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(Comms::LOCAL_PORT);
    if (bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(holder);
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    Comms comms;
    comms.SetLogPriority(4);
    comms.StartServer_WiFi(true);
    EXPECT_LT(comms.GetSocket(), 0);
    EXPECT_EQ(Comms::ERR_BIND, comms.GetFirstErr());
    close(holder);
}

// Reliable datagrams that arrive out of order: the received list stays in ascending order, so
// the acknowledgement's mask is counted back from the highest number and names exactly the
// numbers that came. Counted from the last arrival instead, 5, 8, 7 would acknowledge 6, which
// never came, and its sender would drop it unsent for good.
TEST(CommsReliability, DatagramsArrivingOutOfOrderAreAcknowledgedByTheirNumbers)
{
    struct SCase
    {
        std::vector<std::uint32_t> received;
        std::uint32_t highest;
        std::uint32_t mask;
    };
    const SCase cases[] = {
        {{5, 8, 7}, 8, 0x0B},        // bits 0, 1 and 3: 8, 7 and 5
        {{8, 5, 7}, 8, 0x0B},
        {{2, 1, 0}, 2, 0x07},
        {{10, 3, 9, 4}, 10, 0xC3},   // 10, 9, 4 and 3
    };
    for (const SCase& c : cases) {
        SClientFixture f;
        for (std::uint32_t s : c.received)
            f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
        f.SendReliable();
        ASSERT_EQ(1u, f.comms.sent.size());
        const std::vector<std::uint8_t>& d = f.comms.sent[0].bytes;
        EXPECT_EQ(c.highest, LE32(d, 5)) << c.received.back();
        EXPECT_EQ(c.mask, LE32(d, 9)) << c.highest << " after " << c.received.back();
    }
}

// A new transport traces its construction and its end at level 1, as information: its log
// priority starts at 1, so its traces are kept.
TEST(CommsLogging, ATransportTracesItsConstructionAndItsEndAtItsFirstLevel)
{
    vantry::test::CCapturingLogger logged;
    vantry::ELOG_LEVEL level = vantry::ELL_NONE;
    {
        Comms comms;
        EXPECT_EQ(1, LinesReading(logged, "Comms: Constructor...", &level)) << logged.text();
        EXPECT_EQ(vantry::ELL_INFORMATION, level);
    }
    level = vantry::ELL_NONE;
    EXPECT_EQ(1, LinesReading(logged, "Comms: Destructor...", &level)) << logged.text();
    EXPECT_EQ(vantry::ELL_INFORMATION, level);
}

// Every datagram the transport refuses leaves its line, at its level, beside the error it
// records: what a player's log shows of a peer that sends junk, a host that floods a full
// queue, or a device that talks out of turn.
TEST(CommsLogging, EachRefusedDatagramLeavesItsLineAtItsLevel)
{
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    std::vector<std::uint8_t> cutDead = Message(MP_MESSAGE_DEAD);
    cutDead.resize(4);
    sockaddr_in stranger = {};
    stranger.sin_family = AF_INET;
    stranger.sin_port = htons(4000);
    stranger.sin_addr.s_addr = htonl(0x7F000009);
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> datagram;
        int device;  // -1: a stranger, without an address unless `fromStranger`
        bool fromStranger;
        bool queueFull;
        int error;  // 0: none recorded
        const char* line;
        vantry::ELOG_LEVEL level;
    };
    const SCase cases[] = {
        {"an unknown type", Datagram(false, 0, 0, 0, {200}), 0, false, false, Comms::ERR_INVALID_TYPE,
         "Comms: OnDataRecv invalid message type 200", vantry::ELL_WARNING},
        {"a message cut short", Datagram(false, 0, 0, 0, cutDead), 0, false, false, Comms::ERR_INCOMPLETE,
         "Comms: OnDataRecv incomplete message, type: 24, size 7, size left 4", vantry::ELL_WARNING},
        {"a full game queue", Datagram(false, 0, 0, 0, end), 0, false, true, 0, "Comms: OnDataRecv game queue full!",
         vantry::ELL_WARNING},
        {"a stranger without an address", Datagram(false, 0, 0, 0, end), -1, false, false, Comms::ERR_NULL_ADDRESS,
         "Comms: OnDataRecv from new client, null adress", vantry::ELL_ERROR},
        {"a client's match message from another device than its host", Datagram(false, 0, 0, 0, end), 1, false,
         false, 0, "Comms: match message type 30 from device 1 ignored", vantry::ELL_WARNING},
        {"a stranger's match message", Datagram(false, 0, 0, 0, end), -1, true, false, 0,
         "Comms: Received unknown message from unknown peer", vantry::ELL_WARNING},
    };
    for (const SCase& c : cases) {
        SClientFixture f;
        f.comms.AddConnected("other", 7000);
        f.comms.SetLogPriority(1);
        if (c.queueFull) {
            for (int i = 0; i < Comms::QUEUE_ENTRIES && f.comms.QueuePut(end.data(), std::uint32_t(end.size()), 0); ++i) {
            }
        }
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(c.error != 0 || c.queueFull ? -1 : 1,
                  f.comms.OnDataRecv(c.datagram.data(), std::uint32_t(c.datagram.size()), c.device,
                                     c.fromStranger ? &stranger : nullptr))
            << c.what;
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, c.line, &level)) << c.what << "\n" << logged.text();
        EXPECT_EQ(c.level, level) << c.what;
        EXPECT_EQ(c.error, f.comms.GetLastErr()) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(1, LinesReading(logged, "ERROR code: " + std::to_string(c.error) + ", m_errorNb: 1"))
                << c.what << "\n" << logged.text();
        }
    }
    // A message put to a device that is not connected is refused with a warning.
    SClientFixture f;
    f.comms.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), end});
    EXPECT_EQ(-1, f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 5, false, true, false));
    vantry::ELOG_LEVEL level = vantry::ELL_NONE;
    EXPECT_EQ(1, LinesReading(logged, "Comms: PutMessageInQueue to not connected device id: 5, broacast: 1", &level))
        << logged.text();
    EXPECT_EQ(vantry::ELL_WARNING, level);
}

// The transport's traces of its own steps (starts, connecting, quits, pings, clean-up), each
// once and at its level: the lines a player's log holds when it asks for everything.
TEST(CommsLogging, EachStepOfTheTransportLeavesItsTraceLine)
{
    typedef std::function<void(CCapturingComms&, CFakeOwner&, SFakeClock&)> Act;
    // Device details of a device named Ann: identifier, seven detail bytes, the name.
    std::vector<std::uint8_t> fields;
    for (int shift = 24; shift >= 0; shift -= 8)
        fields.push_back(std::uint8_t(BuiltInKeys::LanGameIdentifier >> shift));
    fields.resize(11, 0);
    for (const char ch : std::string("Ann"))
        fields.push_back(std::uint8_t(ch));
    const std::vector<std::uint8_t> details = Datagram(false, 0, 0, 0, Message(MP_MESSAGE_DEVICE_DETAILS, fields));
    auto receive = [](Comms& comms, const std::vector<std::uint8_t>& d, int slot) {
        comms.OnDataRecv(d.data(), std::uint32_t(d.size()), slot, nullptr);
    };
    auto addKnown = [](Comms& comms) { return comms.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails())); };
    const vantry::ELOG_LEVEL info = vantry::ELL_INFORMATION;
    struct SCase
    {
        const char* what;
        Act act;
        std::vector<std::pair<std::string, vantry::ELOG_LEVEL>> lines;
    };
    const SCase cases[] = {
        {"a local host starts",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) { c.StartServer_WiFi(true); },
         {{"Comms: StartServer_WiFi local", info}, {"Comms: InitDiscover_WiFi...", info}, {"Comms: InitServerAdress", info}}},
        {"a local client starts",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) { c.StartClient_WiFi(true); },
         {{"Comms: StartClient_WiFi local", info}, {"Comms: InitDiscover_WiFi...", info}}},
        {"an online client starts",
         [](CCapturingComms& c, CFakeOwner& o, SFakeClock&) {
             o.serverAddress = "127.0.0.1";
             o.serverPort = 7891;
             c.StartClient_WiFi(false);
         },
         {{"Comms: StartClient_WiFi online", info}, {"Dedicated server ip 127.0.0.1, port 7891", info}}},
        {"Bluetooth starts",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.StartServer_BT();
             c.StartClient_BT();
             c.StartDiscoveryBT();
         },
         {{"Comms: StartServer_BT...", info}, {"Comms: StartClient_BT...", info}, {"Comms: StartDiscoveryBT...", info}}},
        {"a clean-up and a refresh of the list",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.ClearDevicesList();
             c.ResetDiscover();
             c.CleanUp(true);
         },
         {{"Comms: ClearDevicesList()", info}, {"Comms: ResetDiscover counters", info},
          {"Comms: Cleanup(), number of erors: 0 ", info}}},
        {"a clean-up kept for a reconnect",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.SetState(Comms::STATE_IN_GAME);
             c.SetErrCode(Comms::ERR_PEER_LOST);
             c.CleanUp(false);
         },
         {{"Comms: Cleanup() skiped because we attempt reconnect", info}}},
        {"the local name",
         [](CCapturingComms& c, CFakeOwner& o, SFakeClock&) {
             o.profileName = "Bob";
             c.GetLocalDeviceName();
             c.SetLocalDeviceName("Ann");
         },
         {{"Comms: GetLocalDeviceName is Bob", info}, {"Comms: SetLocalDeviceName Ann", info}}},
        {"a transport never started asked whether it is local",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) { c.IsLocal(); },
         {{"Comms: Connection type invalid", vantry::ELL_ERROR}}},
        {"connecting outside discovery",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.SetState(Comms::STATE_IN_GAME);
             c.ConnectToServer_LocalWiFi(c.AddConnected("h", 7891));
         },
         {{"Comms: Connect to server Bad STATE", vantry::ELL_WARNING}}},
        {"connecting",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock& clock) {
             c.SetState(Comms::STATE_DISCOVERING);
             c.ConnectToServer_LocalWiFi(c.AddConnected("h", 7891));
             clock.Advance(1);
             c.update();
         },
         {{"Comms: Connect to server(index = 0) @ Wifi", info}, {"Comms: Sending connect packet to server", info},
          {"Comms: UpdateConnectToServer sent connect packet", info}}},
        {"a listed host quits",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.SetState(Comms::STATE_DISCOVERING);
             receive(c, Datagram(false, 0, 0, 0, Message(MP_MESSAGE_QUIT)), addKnown(c));
         },
         {{"Comms: Received BYE from 0", info}, {"Comms: ResetDiscover counters", info}}},
        {"the clock sync sets the estimate",
         [](CCapturingComms& c, CFakeOwner&, SFakeClock&) { c.InitRtt(0, 200); },
         {{"Comms: InitRtt for client 0, value 200", info}}},
        {"a device falls silent in a match",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock& clock) {
             c.SetState(Comms::STATE_IN_GAME);
             receive(c, Datagram(false, 0, 0, 0, Message(MP_MESSAGE_ACK)), c.AddConnected("h", 7891));
             clock.Advance(30001);
             c.update();
         },
         {{"Removed idle deviceId 0", info}}},
        {"a client hears its host's details",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock&) { receive(c, details, c.AddConnected("h", 7891)); },
         {{"Comms: Received MP_MESSAGE_DEVICE_DETAILS from added server 0", info}}},
        {"a device joins a host",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.StartServer_BT();  // slot 1 connected, the player limit 0
             receive(c, details, addKnown(c));
         },
         {{"Comms:OnNewConnection: client(2) - Ann has joined", info}}},
        {"a device meets a full host",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.StartServer_BT();
             c.RemoveDevice(1);  // no device connected: the player limit 0 is reached
             receive(c, details, addKnown(c));
         },
         {{"Comms: OnNewConnection: Server full for client 1", info}, {"Comms: send server full to client: 1", info}}},
        {"a ping answer of another cycle",
         [&](CCapturingComms& c, CFakeOwner&, SFakeClock&) {
             c.StartServer_BT();
             receive(c, Datagram(false, 0, 0, 0, Message(MP_MESSAGE_PING, {0, 0, 0, 5})), 1);
         },
         {{"Comms: incorrect ping ID from client 1 recvId: 5, wantedId: -1", info}}},
    };
    for (const SCase& c : cases) {
        SFakeClock clock;
        SLoopbackAddress address;
        CFakeOwner owner;
        CCapturingComms comms(&owner);
        owner.comms = &comms;
        comms.SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        c.act(comms, owner, clock);
        for (const auto& line : c.lines) {
            vantry::ELOG_LEVEL level = vantry::ELL_NONE;
            EXPECT_EQ(1, LinesReading(logged, line.first, &level)) << c.what << ": " << line.first << "\n"
                                                                    << logged.text();
            EXPECT_EQ(line.second, level) << c.what << ": " << line.first;
        }
        comms.SetLogPriority(4);
        comms.CleanUp(true);
    }
}

// A probe that cannot go out records error 5 with its line, and the search step fails. An online
// client's socket has no broadcast permission (only a local client's probes may reach a network's
// broadcast address), so a match server named by a broadcast address cannot be probed.
TEST(CommsSocket, AProbeThatCannotGoOutRecordsError5)
{
    SFakeClock clock;
    CFakeOwner owner;
    owner.serverAddress = "127.255.255.255";
    owner.serverPort = 7891;
    Comms client(&owner);
    client.SetLogPriority(4);
    client.StartClient_WiFi(false);
    ASSERT_GE(client.GetSocket(), 0);
    client.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    EXPECT_FALSE(client.update());
    EXPECT_EQ(Comms::ERR_PROBE_SEND, client.GetLastErr());
    vantry::ELOG_LEVEL level = vantry::ELL_NONE;
    EXPECT_EQ(1, LinesReading(logged, "Comms: Broadcast sendto failed err " + std::to_string(EACCES), &level))
        << logged.text();
    EXPECT_EQ(vantry::ELL_ERROR, level);
    client.SetLogPriority(4);
}

// A local client sends its bursts at most one a millisecond, however often it is updated.
TEST(CommsSocket, DiscoveryBurstsAreAMillisecondApart)
{
    SFakeClock clock;
    SLoopbackAddress address;
    Comms client;
    client.SetLogPriority(4);
    client.StartClient_WiFi(true);
    ASSERT_GE(client.GetSocket(), 0);
    const struct
    {
        std::uint32_t step;
        int burstsLeft;
    } steps[] = {{0, 14}, {0, 14}, {1, 13}, {0, 13}, {5, 12}};
    for (const auto& s : steps) {
        clock.Advance(s.step);
        client.update();
        EXPECT_EQ(s.burstsLeft, client.GetDiscoveryBurstsLeft()) << "after +" << s.step;
    }
}

namespace {
// A local host bound to 127.0.0.1 only, and a client that found it and chose it. Beside them a
// socket at 127.0.0.2 on the host port, which the client's first burst probed without an
// answer, and one at a port of 127.0.0.1 nobody probed: two strangers on the network.
struct SChosenHost
{
    SFakeClock clock;
    SLoopbackAddress address;
    CFakeOwner hostOwner;
    Comms host{&hostOwner};
    Comms client;
    int probed = -1;
    int unprobed = -1;
    bool ready = false;

    SChosenHost()
    {
        SMatch::RecordPlayerMode();
        hostOwner.comms = &host;
        host.SetLogPriority(4);
        client.SetLogPriority(4);
        host.SetLocalDeviceName("the-host");
        client.SetLocalDeviceName("the-client");
        host.SetBindAddress("127.0.0.1");
        if (!host.StartServer_WiFi(true))
            return;
        host.SetState(Comms::STATE_IN_GAME);
        probed = Bound(0x7F000002, Comms::LOCAL_PORT);
        unprobed = Bound(0x7F000001, 0);
        if (probed < 0 || unprobed < 0)
            return;
        Comms::s_nextProbeHost = 1;
        client.StartClient_WiFi(true);
        if (!Pump(clock, {&host, &client},
                  [&] { return client.GetDevicesNo() > 0 && client.WasProbed(Address(probed)); }))
            return;
        if (!client.ConnectToServer_LocalWiFi(client.GetDeviceIdxFromMenu(0)))
            return;
        ready = Pump(clock, {&host, &client}, [&] { return host.GetConnectedDevicesNo() > 0; });
        client.update();
        Drain(client);
    }
    ~SChosenHost()
    {
        if (probed >= 0)
            close(probed);
        if (unprobed >= 0)
            close(unprobed);
    }
    static int Bound(std::uint32_t host, std::uint16_t port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(host);
        if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0)
            return s;
        if (s >= 0)
            close(s);
        return -1;
    }
    static sockaddr_in Address(int s)
    {
        sockaddr_in at = {};
        socklen_t size = sizeof(at);
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
        return at;
    }
    // Sends from the stranger's socket to the client's port on the loopback.
    void SendToClient(int from, const std::vector<std::uint8_t>& d)
    {
        sockaddr_in to = Address(client.GetSocket());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(from, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
};

// Device details as a host of this game sends them, under the given name.
std::vector<std::uint8_t> HostDetails(const std::string& name)
{
    std::vector<std::uint8_t> fields;
    for (int shift = 24; shift >= 0; shift -= 8)
        fields.push_back(std::uint8_t(BuiltInKeys::LanGameIdentifier >> shift));
    fields.resize(11, 0);
    for (const char ch : name)
        fields.push_back(std::uint8_t(ch));
    return Datagram(false, 0, 0, 0, Message(MP_MESSAGE_DEVICE_DETAILS, fields));
}
}  // namespace

// A client that chose its host, while it connects and once in the match, takes nothing from
// another sender: a stranger's start of loading or quit is not taken for the host's, and a
// device the client probed cannot list itself as a second host by answering late. Each is
// dropped with its warning; the chosen host stays the client's only device.
TEST(CommsSocket, AClientThatChoseItsHostTakesNothingFromAnotherSender)
{
    const std::vector<std::uint8_t> startLoading = Datagram(true, 0, 0, 0, Message(MP_MESSAGE_STARTLOADING));
    const std::vector<std::uint8_t> quit = Datagram(false, 0, 0, 0, Message(MP_MESSAGE_QUIT));
    const std::vector<std::uint8_t> details = HostDetails("late-host");
    const char* const connecting = "Comms: Receive data from unknown peer...";
    const char* const inGame = "Comms: Client received message from unknown peer INGAME ->ignored";
    struct SCase
    {
        const char* what;
        int state;
        bool fromProbed;  // else from the port nobody probed
        const std::vector<std::uint8_t>& datagram;
        const char* line;
    };
    const SCase cases[] = {
        {"connecting: a stranger's start of loading", Comms::STATE_CONNECTING, false, startLoading, connecting},
        {"connecting: a stranger's quit", Comms::STATE_CONNECTING, false, quit, connecting},
        {"connecting: a probed device's details", Comms::STATE_CONNECTING, true, details, connecting},
        {"in the match: a stranger's start of loading", Comms::STATE_IN_GAME, false, startLoading, inGame},
        {"in the match: a probed device's details", Comms::STATE_IN_GAME, true, details, inGame},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SChosenHost f;
        if (f.probed < 0 && f.host.GetSocket() < 0)
            GTEST_SKIP() << "port 7891 is taken on the shared loopback";
        ASSERT_TRUE(f.ready);
        ASSERT_EQ(Comms::STATE_CONNECTING, f.client.GetState());
        f.client.SetState(c.state);
        f.client.SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        f.SendToClient(c.fromProbed ? f.probed : f.unprobed, c.datagram);
        f.client.update();
        EXPECT_EQ(std::vector<int>(), Drain(f.client)) << "nothing reaches the manager";
        EXPECT_EQ(c.state, f.client.GetState());
        EXPECT_EQ(1, f.client.GetDevicesNo()) << "the chosen host only";
        EXPECT_TRUE(f.client.IsDeviceConnected(0));
        EXPECT_STREQ("the-host", f.client.GetDevice(0)->name);
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(1, LinesReading(logged, c.line, &level)) << logged.text();
        EXPECT_EQ(vantry::ELL_WARNING, level);
        f.client.SetLogPriority(4);
    }
}

// A connecting client sends its device details at most once a millisecond, however often it is
// updated.
TEST(CommsSocket, ConnectTriesAreAMillisecondApart)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    // From here the host reads nothing: the client's tries wait in its socket.
    auto tries = [&] {
        int n = 0;
        std::uint8_t buffer[2048];
        ssize_t got;
        while ((got = recv(m.host.GetSocket(), buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            n += got > 13 && buffer[13] == MP_MESSAGE_DEVICE_DETAILS ? 1 : 0;
        return n;
    };
    tries();
    ASSERT_TRUE(m.client.ConnectToServer_LocalWiFi(m.client.GetDeviceIdxFromMenu(0)));
    EXPECT_EQ(1, tries()) << "the host is asked when it is chosen";
    const struct
    {
        std::uint32_t step;
        int sent;
    } steps[] = {{0, 1}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {5, 1}};
    for (const auto& s : steps) {
        m.clock.Advance(s.step);
        m.client.update();
        EXPECT_EQ(s.sent, tries()) << "after +" << s.step;
    }
}

// A device connected to the host speaks through its slot: a probe from its address is ordinary
// traffic, too short to be a datagram, and is refused there instead of being answered with the
// host's details as a stranger's probe is.
TEST(CommsSocket, AProbeFromAConnectedDeviceIsRefusedNotAnswered)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));
    m.client.SetState(Comms::STATE_IN_GAME);
    m.client.update();
    m.host.update();
    Drain(m.host);
    Drain(m.client);
    m.host.ResetErrorCode();
    auto detailsAtClient = [&] {
        int n = 0;
        std::uint8_t buffer[2048];
        ssize_t got;
        while ((got = recv(m.client.GetSocket(), buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            n += got > 13 && buffer[13] == MP_MESSAGE_DEVICE_DETAILS ? 1 : 0;
        return n;
    };
    detailsAtClient();

    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    const std::uint8_t probe[] = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                  std::uint8_t(id >> 24)};
    sockaddr_in hostAddress = {};
    hostAddress.sin_family = AF_INET;
    hostAddress.sin_port = htons(Comms::LOCAL_PORT);
    hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ssize_t(sizeof(probe)), sendto(m.client.GetSocket(), probe, sizeof(probe), 0,
                                             reinterpret_cast<const sockaddr*>(&hostAddress), sizeof(hostAddress)));
    m.host.update();
    EXPECT_EQ(0, detailsAtClient()) << "no answer to a connected device's probe";
    EXPECT_EQ(Comms::ERR_INCOMPLETE, m.host.GetLastErr());
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    EXPECT_EQ(2, m.host.GetDevicesNo());
    EXPECT_TRUE(m.host.QueueIsEmpty());
}

// A stranger's datagram that comes without its address records error 20 first: the error's
// line comes before the refusal's, and while the sender's refusals are held back neither shows.
TEST(CommsLogging, AStrangerWithoutAnAddressLogsItsErrorBeforeItsRefusal)
{
    const std::vector<std::uint8_t> d = Datagram(false, 0, 0, 0, Message(MP_MESSAGE_END_GAME));
    SClientFixture f;
    f.comms.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    EXPECT_EQ(-1, f.comms.OnDataRecv(d.data(), std::uint32_t(d.size()), -1, nullptr));
    const std::vector<vantry::test::SLoggedMessage>& lines = logged.messages();
    ASSERT_EQ(2u, lines.size()) << logged.text();
    EXPECT_EQ("ERROR code: 20, m_errorNb: 1", lines[0].Text);
    EXPECT_EQ("Comms: OnDataRecv from new client, null adress", lines[1].Text);
    EXPECT_EQ(vantry::ELL_ERROR, lines[1].Level);
    logged.clear();
    EXPECT_EQ(-1, f.comms.OnDataRecv(d.data(), std::uint32_t(d.size()), -1, nullptr));
    EXPECT_EQ(2, f.comms.GetErrorCount()) << "recorded while its line is held back";
    EXPECT_EQ(0u, logged.messages().size()) << logged.text();
}

namespace {
// A transport whose every send fails and closes the socket behind it, as a send that could not
// be written closes a transport outside a match.
class CClosingOnSendComms : public CCapturingComms
{
public:
    int SendData(const std::uint8_t*, std::uint32_t, int, bool) override
    {
        CleanUp(true);
        return -2;
    }
};
} // namespace

// A read that fails does not hold up the rest of the frame: the update answers false, yet the
// datagrams held for the devices already known go out again and the update is counted. Searching
// for the match server without its address, a connect datagram that cannot go out, and in game
// a stranger's probe whose answer fails and closes the socket.
TEST(CommsReliability, AFailedReadLeavesTheRestOfTheUpdateToRun)
{
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    for (int state : {int(Comms::STATE_DISCOVERING), int(Comms::STATE_CONNECTING)}) {
        SCOPED_TRACE(state);
        SFakeClock clock;
        CCapturingComms comms;
        if (state == Comms::STATE_DISCOVERING) {
            comms.SetConnectionType(Comms::CONNECTION_ONLINE);  // and no match server address
            comms.SetState(Comms::STATE_DISCOVERING);
            comms.AddConnected("peer", 7000);
        } else {
            comms.SetState(Comms::STATE_DISCOVERING);
            const int listed = comms.AddConnected("host", 7891);
            ASSERT_TRUE(comms.ConnectToServer_LocalWiFi(listed));
            ASSERT_EQ(Comms::STATE_CONNECTING, comms.GetState());
        }
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), end});
        ASSERT_EQ(1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
        clock.Advance(1133);
        comms.sent.clear();
        if (state == Comms::STATE_CONNECTING)
            comms.result = -1;  // the connect datagram, due now, cannot go out
        const std::uint32_t updates = comms.GetUpdateCount();
        EXPECT_FALSE(comms.update());
        const long resent = std::count_if(comms.sent.begin(), comms.sent.end(), [](const CCapturingComms::SSent& s) {
            return s.device == 0 && s.bytes.size() > 13 && s.bytes[13] == MP_MESSAGE_END_GAME;
        });
        EXPECT_EQ(1, resent) << "the held datagram is sent again";
        EXPECT_EQ(updates + 1, comms.GetUpdateCount());
    }

    SLoopbackAddress address;
    CClosingOnSendComms host;
    if (!host.StartServer_WiFi(true) || host.GetSocket() < 0)
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    host.SetState(Comms::STATE_IN_GAME);
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    const std::uint8_t probe[] = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                  std::uint8_t(id >> 24)};
    sockaddr_in hostAddress = {};
    hostAddress.sin_family = AF_INET;
    hostAddress.sin_port = htons(Comms::LOCAL_PORT);
    hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ssize_t(sizeof(probe)), sendto(stranger, probe, sizeof(probe), 0,
                                             reinterpret_cast<const sockaddr*>(&hostAddress), sizeof(hostAddress)));
    close(stranger);
    const std::uint32_t updates = host.GetUpdateCount();
    EXPECT_FALSE(host.update());
    EXPECT_LT(host.GetSocket(), 0) << "the failed answer closed the socket";
    EXPECT_EQ(updates + 1, host.GetUpdateCount());
}

// A send that fails in the walk over a device's queue ends the walk for that device: the entries
// behind it wait for the next frame, whether they were due again or held until the window
// opened. A failing send that leaves the slot in place (here the capture refuses it) shows it.
TEST(CommsReliability, AFailedSendEndsTheWalkOverThatDevicesQueue)
{
    const std::vector<std::uint8_t> end = Message(MP_MESSAGE_END_GAME);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held until the window opened" : "due again");
        SFakeClock clock;
        CCapturingComms comms;
        comms.SetState(Comms::STATE_IN_GAME);
        const int slot = comms.AddConnected("peer", 7000);
        const int count = held ? Comms::SEND_WINDOW + 2 : 2;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), end});
            ASSERT_EQ(1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), slot, true, false, false));
        }
        if (held) {
            // Every datagram in flight acknowledged: the two held ones are next, inside the window.
            const std::vector<std::uint8_t> ack =
                Datagram(false, 0, Comms::SEND_WINDOW - 1, 0x7FFFFFFFu, Message(MP_MESSAGE_ACK));
            ASSERT_EQ(1, comms.OnDataRecv(ack.data(), std::uint32_t(ack.size()), slot, nullptr));
            ASSERT_EQ(2u, comms.GetSendQueue(slot).size());
        } else {
            clock.Advance(1133);
        }
        comms.sent.clear();
        comms.result = -1;
        comms.update();
        EXPECT_EQ(1u, comms.sent.size()) << "no send after the failed one";
        EXPECT_EQ(2u, comms.GetSendQueue(slot).size());
    }
}

// A datagram handed to SendData itself, not through PutMessageInQueue, is refused (-1, with its
// warning) for a free slot, and for a device known but not connected unless it goes to known
// devices; a connected device takes it either way. Over Bluetooth, where nothing reaches a socket.
TEST(CommsReliability, SendDataRefusesADeviceNotConnectedUnlessToKnownDevices)
{
    const std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
    Comms comms;
    comms.SetConnectionType(Comms::CONNECTION_BT);
    comms.SetLogPriority(1);
    const int connected = comms.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    comms.Connected(connected);
    const int known = comms.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    ASSERT_TRUE(comms.IsDeviceKnown(known));
    ASSERT_FALSE(comms.IsDeviceConnected(known));
    const int free = known + 1;
    ASSERT_FALSE(comms.IsDeviceKnown(free));
    const struct
    {
        const char* what;
        int device;
        bool toKnown;
        int result;
    } cases[] = {
        {"free", free, false, -1},          {"free, to known devices", free, true, -1},
        {"known", known, false, -1},        {"known, to known devices", known, true, 1},
        {"connected", connected, false, 1}, {"connected, to known devices", connected, true, 1},
    };
    for (const auto& c : cases) {
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(c.result, comms.SendData(d.data(), std::uint32_t(d.size()), c.device, c.toKnown)) << c.what;
        const std::string line = "Comms: SendData to not connected device id: " + std::to_string(c.device) +
                                 ", broacast: " + std::to_string(int(c.toKnown));
        vantry::ELOG_LEVEL level = vantry::ELL_NONE;
        EXPECT_EQ(c.result < 0 ? 1 : 0, LinesReading(logged, line, &level)) << c.what << "\n" << logged.text();
        if (c.result < 0) {
            EXPECT_EQ(vantry::ELL_WARNING, level) << c.what;
        }
    }
}

// The online search keeps a failed lookup of the match server's name and answers it again on
// every frame: each of those frames still fails with the lookup's error, but the error line is
// written once for the lookup, not once a frame (a client left on the connect screen would
// otherwise fill its log a line a frame).
TEST(CommsMatchServerLookup, AnUnknownNameIsLoggedOncePerLookup)
{
    SFakeClock clock;
    SSlowNameServer names;
    SetGate(true);
    CFakeOwner owner;
    owner.serverAddress = "nowhere.test";
    owner.serverPort = 7000;
    Comms client(&owner);
    client.SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    client.StartClient_WiFi(false);

    std::vector<bool> results;
    ASSERT_TRUE(RunFrames(clock, client, [&] { return !results.empty() && !results.back(); }, &results));
    const int failedFrames = 30;
    for (int frame = 0; frame < failedFrames; ++frame) {
        EXPECT_FALSE(client.update()) << frame;
        EXPECT_EQ(Comms::ERR_HOST_LOOKUP, client.GetLastErr()) << frame;
        clock.Advance(33);
    }
    EXPECT_EQ(1, g_lookups.load());
    const std::string line = "ERROR code: " + std::to_string(int(Comms::ERR_HOST_LOOKUP));
    int lines = 0;
    for (const vantry::test::SLoggedMessage& m : logged.messages())
        lines += m.Text.find(line) != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, lines) << "after " << failedFrames + 1 << " failed frames\n" << logged.text().substr(0, 2000);
}
