// Host and clients over real UDP sockets. The test program first moves itself into a network
// namespace of its own (loopback only) when the system allows it, so the fixed host port 7891
// is ours alone; otherwise it runs on the shared loopback. Either way the address stand-in
// answers 127.0.0.1 as this device's address, so discovery probes 127.0.0.h, all loopback:
// no real network is ever probed. The clock is injected; loopback delivers at once.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/app/BuiltInKeys.h"
#include "game/multiplayer/MpManager.h"
#include "platform/DeviceServices.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace lantest;

namespace {

// Runs before main, while the process has one thread.
struct SPrivateNetwork
{
    // Turns true only when both steps below succeed: the process got its own namespace and its
    // loopback came up.
    bool isolated = false;
    SPrivateNetwork()
    {
        // Needs a privilege many accounts lack; on failure the process simply stays in the network
        // it started in.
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
// Constructed during static initialisation, so the move is over before any test opens a socket.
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
        // Tested before the updates, so a condition that already holds costs no round and no clock
        // time. The callable may have side effects, as the draining ones below do, and runs up to
        // rounds + 1 times.
        if (done())
            return true;
        // Ends are updated in list order: with the host first, what a client sends in one round is
        // read by the host in the next.
        for (Comms* c : ends)
            c->update();
        clock.Advance(1);
    }
    // One last look, so that what the final round delivered still counts.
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
        // The next host number to probe is static, shared by all transports and left wherever the
        // last search stopped. Back at 1, the first burst covers 127.0.0.1.
        Comms::s_nextProbeHost = 1;
        host.StartServer_WiFi(true);
        // A started host is idle and leaves probes unanswered; in this state it answers them.
        host.SetState(Comms::STATE_IN_GAME);
        client.StartClient_WiFi(true);
    }
    static void RecordPlayerMode()
    {
        ::testing::Test::RecordProperty("network", PrivateNetwork.isolated ? "own namespace" : "shared loopback");
    }
    // Each test using the match asks this first and skips when another process holds the port.
    bool HostUp() const { return host.GetSocket() >= 0 && host.GetLastErr() != Comms::ERR_BIND; }
    bool Discover(Comms& c)
    {
        return Pump(clock, {&host, &c}, [&] { return c.GetDevicesNo() > 0; });
    }
    bool Connect(Comms& c)
    {
        // Takes the first listed host, so a successful Discover must come before.
        if (!c.ConnectToServer_LocalWiFi(c.GetDeviceIdxFromMenu(0)))
            return false;
        // Waits for both views of the connection. The host's half counts any connected device, so
        // once one has joined only the client's half still tells.
        return Pump(clock, {&host, &c}, [&] { return host.GetConnectedDevicesNo() > 0 && c.IsDeviceConnected(0); });
    }
};

std::vector<int> Drain(Comms& c, std::vector<int>* devices = nullptr)
{
    std::vector<int> types;
    std::uint32_t length = 0;
    int device = 0;
    // Each call takes one message off the queue until a null says it is empty. The message comes
    // without its datagram header, so byte 0 is the type.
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
    // Slot 0 holds the host's own record, so the first client gets slot 1.
    EXPECT_EQ(1, m.hostOwner.joined[0].device);
    EXPECT_EQ(std::vector<int>{1}, m.hostOwner.startLoading);
    EXPECT_EQ(2, m.host.GetGameDetails()[1]) << "players: one client plus the host";
    // Being connected does not move the client out of the connecting state; the caller does that.
    m.client.SetState(Comms::STATE_IN_GAME);

    // Several reliable messages each way; both queues drain once the acknowledgements flow.
    for (int i = 0; i < 3; ++i) {
        // Encoded anew for each send: the buffer starts with 13 bytes of header room, which the
        // transport fills in.
        std::vector<std::uint8_t> d = MpEncodeAlone(MpStartGame{});
        ASSERT_EQ(1, m.host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false));
        std::vector<std::uint8_t> r = MpEncodeAlone(MpFinishedLoading{});
        ASSERT_EQ(1, m.client.PutMessageInQueue(r.data(), std::uint32_t(r.size()), 0, true, false, false));
    }
    std::vector<int> atClient, atHost, hostDevices;
    // In game an acknowledgement sent alone may wait just over 132 ms on the injected clock, which
    // fits into the 200 rounds of 1 ms. The sizes are compared for equality, so a message
    // delivered twice fails the wait as a missing one does.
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
    // The host is itself one of the players, so a limit of 2 leaves room for 1 device.
    ASSERT_EQ(1, m.host.GetPlayerLimit());
    ASSERT_TRUE(m.Discover(m.client));
    ASSERT_TRUE(m.Connect(m.client));

    Comms second;
    second.SetLogPriority(4);
    second.SetLocalDeviceName("second");
    // The first client's bursts moved the shared number on, so it is set back for this search.
    Comms::s_nextProbeHost = 1;
    second.StartClient_WiFi(true);
    ASSERT_TRUE(m.Discover(second));
    // True says only that the request went out; the refusal arrives later as a message.
    ASSERT_TRUE(second.ConnectToServer_LocalWiFi(second.GetDeviceIdxFromMenu(0)));
    std::vector<int> types;
    Pump(m.clock, {&m.host, &second}, [&] {
        for (int t : Drain(second))
            types.push_back(t);
        return !types.empty();
    });
    // The wait's own result is not looked at, so this guards the access to the first element
    // below.
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(MP_MESSAGE_SERVER_FULL, types[0]);
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    EXPECT_EQ(3, m.host.GetDevicesNo()) << "own record, the client, the refused one (known)";
    EXPECT_EQ(1u, m.hostOwner.joined.size());
}

TEST(CommsSocket, BurstFrom241Probes241To254ThenWrapsTo1)
{
    SFakeClock clock;
    SLoopbackAddress address;
    SMatch::RecordPlayerMode();
    // A plain socket on the host port counts the probes and the addresses they were sent to.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // Makes each read also report the address the datagram was sent to. The sender's address could
    // not tell the probes apart.
    setsockopt(listener, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(Comms::LOCAL_PORT);
    // The address is left zero, meaning any, so this one socket receives what is sent to every
    // 127.0.0.h.
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(listener);
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    Comms client;
    client.SetLogPriority(4);
    // A burst covers at most 15 numbers and ends at 254: from 241 that leaves 14, and the next
    // burst starts at 1.
    Comms::s_nextProbeHost = 241;
    client.StartClient_WiFi(true);
    // The burst's log at the most detailed level: one line for the burst, not one an address.
    client.SetLogPriority(1);
    // Captures the update alone; the lines of the start are already out.
    testing::internal::CaptureStdout();
    client.update();
    const std::string log = testing::internal::GetCapturedStdout();
    client.SetLogPriority(4);
    EXPECT_EQ(std::string::npos, log.find("Broadcasting to")) << log;
    EXPECT_NE(std::string::npos, log.find("Broadcast discover packet to 127.0.0.241 to .254")) << log;

    std::vector<int> hosts;
    for (;;) {
        pollfd p = {listener, POLLIN, 0};
        // Zero wait: the probes are already delivered, so an empty socket means all have been
        // read.
        if (poll(&p, 1, 0) <= 0)
            break;
        std::uint8_t data[64];
        char control[256];
        iovec io = {data, sizeof(data)};
        msghdr h = {};
        h.msg_iov = &io;
        h.msg_iovlen = 1;
        h.msg_control = control;
        // The read overwrites this length with what it used, so the header is set up afresh for
        // each datagram.
        h.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(listener, &h, 0);
        ASSERT_EQ(4, n);
        const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
        EXPECT_EQ(std::vector<std::uint8_t>({std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                             std::uint8_t(id >> 24)}),
                  std::vector<std::uint8_t>(data, data + 4))
            << "a probe is the identifier, low byte first";
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                // Copied out because the control data need not be aligned for the structure.
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                hosts.push_back(int(ntohl(info.ipi_addr.s_addr) & 0xFF));
            }
    }
    close(listener);
    std::vector<int> expected;
    for (int h = 241; h <= 254; ++h)
        expected.push_back(h);
    // Compares order as well as content: the probes go out in ascending order, one for each
    // address.
    EXPECT_EQ(expected, hosts);
    EXPECT_EQ(1, Comms::s_nextProbeHost);
    EXPECT_EQ(Comms::DISCOVERY_BURSTS - 1, client.GetDiscoveryBurstsLeft());
}

TEST(CommsSocket, ClientWithItsBurstsUsedUpListsNoFurtherHost)
{
    SMatch m;
    if (!m.HostUp())
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    m.host.SetState(Comms::STATE_IDLE);  // not accepting yet: probes go unanswered
    // Only the client runs, so its probes pile up unread in the host's socket. The clock must step
    // each round, as bursts are at least 1 ms apart.
    Pump(m.clock, {&m.client}, [&] { return m.client.GetDiscoveryBurstsLeft() == 0; });
    ASSERT_EQ(0, m.client.GetDiscoveryBurstsLeft());
    m.host.SetState(Comms::STATE_IN_GAME);
    m.host.update();  // answers the waiting probes
    // The condition never holds, so all 20 rounds run and the late answers have time to be read
    // and ignored.
    Pump(m.clock, {&m.host, &m.client}, [] { return false; }, 20);
    EXPECT_EQ(0, m.client.GetDevicesNo());
    // Refills the bursts, and with them the client lists hosts again.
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
    // The socket name supplies the client's port; the address is set to loopback so that the
    // stranger has a definite destination.
    clientAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto sendTo = [&](const std::vector<std::uint8_t>& d, const sockaddr_in& to) {
        sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    auto answers = [&] {
        std::vector<std::vector<std::uint8_t>> got;
        std::uint8_t buffer[2048];
        ssize_t n;
        // Never blocks: an empty socket ends the loop with an error result.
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
    // The host's own record and the client: a match message earns its sender no slot.
    EXPECT_EQ(2, m.host.GetDevicesNo());
    EXPECT_TRUE(answers().empty());

    // The first probe comes from an unknown address, the second from one that already has a slot;
    // both must get the same answer.
    for (int i = 0; i < 2; ++i) {
        sendTo(probe, hostAddress);
        m.host.update();
        const auto got = answers();
        ASSERT_EQ(1u, got.size()) << "probe " << i;
        // A 13-byte header and a 32-byte message. In the message come the type at 0, the
        // identifier at 1 to 4, seven detail bytes at 5 to 11 and the name at 12, hence the
        // offsets below.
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
    // The stranger is known but has not joined, so only the client counts.
    EXPECT_EQ(1, m.host.GetConnectedDevicesNo());
    close(stranger);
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
    // The manager owns this object, so the reference must not be used once the communication has
    // ended.
    Comms& client = *manager.GetComms();
    client.SetLogPriority(4);
    client.SetLocalDeviceName("managed");
    Comms::s_nextProbeHost = 1;
    client.StartClient_WiFi(true);
    ASSERT_TRUE(m.Discover(client));
    ASSERT_TRUE(m.Connect(client));
    // Empties the host's queue, so that what arrives next can only come from the ending.
    Drain(m.host);

    manager.MP_EndCommunication();
    EXPECT_EQ(nullptr, manager.GetComms());
    std::vector<int> devices;
    std::vector<int> types;
    // Only the host is left to update; the quit already waits in its socket.
    Pump(m.clock, {&m.host}, [&] {
        for (int t : Drain(m.host, &devices))
            types.push_back(t);
        return !types.empty();
    });
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_QUIT}, types) << "from a connected device, quit is for the manager";
    EXPECT_EQ(std::vector<int>{1}, devices);
}
