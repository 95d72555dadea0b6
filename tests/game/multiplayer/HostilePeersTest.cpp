// Hostile devices against the real transport and the match manager: the headless test server
// (the game's host code) and client managers over UDP on 127.0.0.1 (network as in
// CommsSocketTest.cpp), with raw sockets standing for the hostile devices. Probes from many
// ports, junk from a probed port, a client that never acknowledges, forged and replayed
// sequence numbers, forged discovery answers and a junk flood's log lines.
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/multiplayer/LanMatchSupport.h"

#include "game/app/BuiltInKeys.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace lantest;

namespace {

sockaddr_in Address(const char* ip, std::uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

const sockaddr_in HostAddress = Address("127.0.0.1", Comms::LOCAL_PORT);

// The UDP socket of a hostile device.
class CRawPeer
{
public:
    explicit CRawPeer(const char* ip = "127.0.0.1", std::uint16_t port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in a = Address(ip, port);
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~CRawPeer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CRawPeer(const CRawPeer&) = delete;
    CRawPeer& operator=(const CRawPeer&) = delete;
    bool Bound() const { return m_bound; }
    void Send(const std::vector<std::uint8_t>& d, const sockaddr_in& to) const
    {
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // The datagrams that reached it since the last call.
    int Drain() const
    {
        int count = 0;
        std::uint8_t buffer[2048];
        while (recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            ++count;
        return count;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

std::vector<std::uint8_t> Probe()
{
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    return {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16), std::uint8_t(id >> 24)};
}

// A host's answer to a probe, as a forger writes it.
std::vector<std::uint8_t> DeviceDetailsDatagram(const char* name)
{
    std::vector<std::uint8_t> d(13 + 32, 0);
    UDPPacket p(d.data(), int(d.size()));
    p.addByte(MP_MESSAGE_DEVICE_DETAILS);
    p.addInt(std::int32_t(BuiltInKeys::LanGameIdentifier));
    const std::uint8_t details[7] = {1, 1, 4, 0, 0, 0, 0};
    p.addBytes(details, 7);
    char padded[20] = {};
    std::snprintf(padded, sizeof(padded), "%s", name);
    p.addBytes(padded, 20);
    return d;
}

// The headless host and the client managers joined to it, stepped one frame per round.
struct SLanRoom
{
    SFakeClock clock;
    SLanMatchLoopback address;
    LanTestServer server;
    std::vector<SLanMatchClient*> clients;
    bool up = false;

    SLanRoom() { up = server.Start(LanTestServer::SOptions()); }
    ~SLanRoom() { server.Stop(); }
    Comms& Host() { return *server.Transport(); }

    // Rounds of: eachFrame(round), the host's frame, the clients' frames, frameMs on the clock.
    template <class F, class G>
    bool Run(F done, int rounds, std::uint32_t frameMs, G eachFrame)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            eachFrame(i);
            server.Step();
            for (SLanMatchClient* c : clients)
                c->Frame();
            clock.Advance(frameMs);
        }
        return done();
    }
    template <class F>
    bool Run(F done, int rounds = 600, std::uint32_t frameMs = 1)
    {
        return Run(done, rounds, frameMs, [](int) {});
    }
    // Discovery, join, clock sync and start of a client, as the menus drive them.
    bool Join(SLanMatchClient& c)
    {
        clients.push_back(&c);
        Comms& t = *c.mp.GetComms();
        if (!Run([&] { return t.GetDevicesNo() > 0; }))
            return false;
        if (!t.ConnectToServer_LocalWiFi(t.GetDeviceIdxFromMenu(0)))
            return false;
        if (!Run([&] { return c.mp.m_nPlayerIdx >= 0; }))
            return false;
        t.SetState(Comms::STATE_IN_GAME);
        return Run([&] { return c.started; });
    }
};

// A client transport that counts the positions messages it sends.
class CCountingComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        if (length > std::uint32_t(HEADER_SIZE) && buffer[HEADER_SIZE] == MP_MESSAGE_POSITIONS)
            ++positions;
        return Comms::SendData(buffer, length, device, toKnown);
    }
    int positions = 0;
};

// A client whose acknowledgements never arrive: every header it sends says it received nothing.
class CDeafComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        if (length >= std::uint32_t(HEADER_SIZE))
            std::fill(copy.begin() + 5, copy.begin() + HEADER_SIZE, 0);
        return Comms::SendData(copy.data(), length, device, toKnown);
    }
};

const char* const PortTaken = "port 7891 is taken on the shared loopback";

} // namespace

TEST(HostilePeers, ProbesFrom31PortsLeaveRoomForAPlayerAndTheirSlotsAreFreed)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    std::vector<std::unique_ptr<CRawPeer>> probers;
    for (int i = 0; i < 31; ++i) {
        probers.emplace_back(new CRawPeer());
        probers.back()->Send(Probe(), HostAddress);
    }
    room.Run([] { return false; }, 3);
    int answered = 0;
    for (const auto& p : probers)
        answered += p->Drain() > 0 ? 1 : 0;
    const int heldByProbes = room.Host().GetDevicesNo() - 1;
    ::testing::Test::RecordProperty("slots held by 31 probes", heldByProbes);
    EXPECT_EQ(31, answered) << "every prober learns of the host";
    EXPECT_LE(heldByProbes, Comms::PROBE_SLOTS);

    SLanMatchClient player("player");
    ASSERT_TRUE(room.Join(player)) << "a real player joins at once";
    EXPECT_EQ(1, room.Host().GetConnectedDevicesNo());
    EXPECT_EQ(1, player.mp.m_nPlayerIdx);

    // Strangers that did not join within a few seconds have their slots freed.
    room.Run([&] { return room.Host().GetDevicesNo() == 2; }, int(Comms::STRANGER_TIMEOUT / 16) + 10, 16);
    EXPECT_EQ(2, room.Host().GetDevicesNo()) << "the host's own record and the player";
    EXPECT_EQ(1, room.Host().GetConnectedDevicesNo());
}

TEST(HostilePeers, JunkFromAProbedPortLeavesAPlayerItsPositions)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient player("player", [](MpManager& mp) -> Comms* { return new CCountingComms(&mp); });
    ASSERT_TRUE(room.Join(player));
    CCountingComms& counting = static_cast<CCountingComms&>(*player.mp.GetComms());
    CGameObject body(301);
    player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, &body);
    MpManager& host = room.server.Manager();

    // 1,000 one-byte datagrams a second from a port that probes the host once a second, so it
    // stays known, in frames of 16 ms; the player moves every frame.
    CRawPeer junk;
    const std::vector<std::uint8_t> oneByte = {0x5A};
    const int sentBefore = counting.positions;
    const int appliedBefore = host.GetAppliedMessages(MP_MESSAGE_POSITIONS);
    room.Run([&] { return counting.positions - sentBefore >= 300; }, 3000, 16, [&](int frame) {
        if (frame % 63 == 0)
            junk.Send(Probe(), HostAddress);
        for (int i = 0; i < 16; ++i)
            junk.Send(oneByte, HostAddress);
        body.SetPosition(vantry::core::vector3df(float(frame), 0.0f, 0.0f));
    });
    room.Run([] { return false; }, 3, 16);
    const int sent = counting.positions - sentBefore;
    const int applied = host.GetAppliedMessages(MP_MESSAGE_POSITIONS) - appliedBefore;
    ::testing::Test::RecordProperty("positions sent", sent);
    ::testing::Test::RecordProperty("positions applied", applied);
    ASSERT_GE(sent, 300);
    EXPECT_GT(applied * 10, sent * 9) << applied << " of " << sent << " positions applied";
    EXPECT_TRUE(room.Host().IsDeviceConnected(1));
    player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, nullptr);
}

TEST(HostilePeers, PeerThatNeverAcknowledgesIsDroppedAndItsQueueStaysBounded)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient deaf("deaf", [](MpManager& mp) -> Comms* { return new CDeafComms(&mp); });
    ASSERT_TRUE(room.Join(deaf));
    const int slot = 1;
    const int id = deaf.mp.m_nPlayerIdx;
    ASSERT_TRUE(room.Host().IsDeviceConnected(slot));

    // The host's player changes weapons every frame: a reliable message to each client.
    MpChangeWeapon change;
    change.player = 0;
    change.value = 2001;
    std::size_t most = 0;
    int frames = 0;
    const bool dropped = room.Run([&] { return !room.Host().IsDeviceKnown(slot); }, 125000 / 16, 16, [&](int) {
        room.server.Manager().MP_AddCommand(change);
        most = std::max(most, room.Host().GetSendQueue(slot).size());
        ++frames;
    });
    ::testing::Test::RecordProperty("most datagrams queued", int(most));
    ::testing::Test::RecordProperty("ms until dropped", dropped ? frames * 16 : -1);
    EXPECT_LE(most, Comms::MAX_SEND_QUEUE);
    ASSERT_TRUE(dropped) << "after 125 s: " << room.Host().GetSendQueue(slot).size() << " datagrams queued";
    EXPECT_LE(frames * 16, int(Comms::SEND_TIMEOUT) + 1000);
    EXPECT_FALSE(room.server.Manager().MP_IsPlayerAssigned(id)) << "dropped as a player who left";
}

TEST(HostilePeers, ReplayedReliableDatagramIsNotAppliedTwice)
{
    SFakeClock clock;
    MpManager host;
    CCapturingComms* comms = StartCapturingHost(host);  // device 1 connected
    host.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    auto receive = [&](std::uint32_t sequence, const std::vector<std::uint8_t>& message) {
        const std::vector<std::uint8_t> d = Datagram(true, sequence, 0, 0, message);
        comms->OnDataRecv(d.data(), std::uint32_t(d.size()), 1, nullptr);
        host.MP_HandleIncomingMessages();
    };
    const std::vector<std::uint8_t> change = Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7});
    receive(0, change);
    ASSERT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON));
    for (std::uint32_t s = 1; s <= 300; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    // The first datagram again, now older than the 256 sequences remembered (45 to 300), the
    // newest one no longer remembered, and the oldest one still remembered.
    for (std::uint32_t replayed : {0u, 44u, 45u})
        receive(replayed, change);
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON)) << "the replayed weapon change";
    receive(301, change);
    EXPECT_EQ(2, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON)) << "the next one applies";
}

TEST(HostilePeers, ForgedFarSequenceLeavesThePlayersAcknowledgementsWorking)
{
    SFakeClock clock;
    MpManager host;
    CCapturingComms* comms = StartCapturingHost(host);
    host.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    auto receive = [&](std::uint32_t sequence, const std::vector<std::uint8_t>& message) {
        const std::vector<std::uint8_t> d = Datagram(true, sequence, 0, 0, message);
        return comms->OnDataRecv(d.data(), std::uint32_t(d.size()), 1, nullptr);
    };
    for (std::uint32_t s = 0; s < 5; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    // From the player's address: a far sequence (and one just past the window) with a message.
    EXPECT_EQ(-1, receive(0xFFFFFFFFu, Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7})));
    EXPECT_EQ(-1, receive(4 + Comms::RECEIVE_AHEAD + 1, Message(MP_MESSAGE_ACK)));
    host.MP_HandleIncomingMessages();
    EXPECT_EQ(0, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON));
    // The player's next datagrams are acknowledged as before.
    for (std::uint32_t s = 5; s < 40; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    comms->sent.clear();
    clock.Advance(Comms::RESEND_MARGIN + 1);
    comms->update();  // the idle acknowledgement
    ASSERT_FALSE(comms->sent.empty());
    const std::vector<std::uint8_t>& ack = comms->sent.back().bytes;
    EXPECT_EQ(39u, LE32(ack, 5)) << "highest received";
    EXPECT_EQ(0xFFFFFFFFu, LE32(ack, 9)) << "8 to 39 acknowledged";
}

TEST(HostilePeers, SearchingClientListsTheRealHostAmong40ForgedAnswers)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient searcher("searcher");
    Comms& client = *searcher.mp.GetComms();
    client.update();  // the first burst: the client's socket has its port now
    sockaddr_in to = {};
    socklen_t size = sizeof(to);
    getsockname(client.GetSocket(), reinterpret_cast<sockaddr*>(&to), &size);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // 32 answers from ports of no host, 8 from the host port of addresses not probed yet.
    std::vector<std::unique_ptr<CRawPeer>> forgers;
    for (int i = 0; i < 40; ++i) {
        char ip[32];
        std::snprintf(ip, sizeof(ip), "127.0.0.%d", 200 + i % 8);
        forgers.emplace_back(i < 32 ? new CRawPeer() : new CRawPeer(ip, Comms::LOCAL_PORT));
        ASSERT_TRUE(forgers.back()->Bound()) << ip;
        char name[20];
        std::snprintf(name, sizeof(name), "FREE GAME %02d", i);
        forgers.back()->Send(DeviceDetailsDatagram(name), to);
    }
    room.clients.push_back(&searcher);
    auto listed = [&](const char* name) {
        int count = 0;
        for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot)
            count += client.GetDevice(slot) && std::strncmp(client.GetDevice(slot)->name, name, 9) == 0 ? 1 : 0;
        return count;
    };
    room.Run([&] { return listed("lan-test-server") > 0; }, 30);
    ::testing::Test::RecordProperty("forged answers listed", listed("FREE GAME"));
    EXPECT_EQ(1, listed("lan-test-server"));
    EXPECT_EQ(0, listed("FREE GAME"));
    EXPECT_EQ(1, client.GetDevicesNo());
}

TEST(HostilePeers, RefusedDatagramsAreLoggedOncePerSenderAndInterval)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    room.Host().SetLogPriority(1);  // the game's own priority: every line prints
    // Two senders known by their probes, two strangers; each sends its own kind of junk.
    std::vector<std::unique_ptr<CRawPeer>> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back(new CRawPeer());
        if (i < 2)
            senders.back()->Send(Probe(), HostAddress);
    }
    room.Run([] { return false; }, 2);
    const std::vector<std::uint8_t> junk[4] = {
        {0x5A},
        Datagram(false, 0, 0, 0, {0}),
        Datagram(false, 0, 0, 0, {200}),
        Datagram(false, 0, 0, 0, {MP_MESSAGE_POSITIONS, 1}),
    };
    auto flood = [&](int frames) {
        ::testing::internal::CaptureStdout();
        room.Run([] { return false; }, frames, 16, [&](int) {
            for (int k = 0; k < 12; ++k)
                for (int i = 0; i < 4; ++i)
                    senders[std::size_t(i)]->Send(junk[i], HostAddress);
        });
        const std::string out = ::testing::internal::GetCapturedStdout();
        return std::count(out.begin(), out.end(), '\n');
    };
    const long lines = flood(40);  // 1,920 refused datagrams
    ::testing::Test::RecordProperty("log lines for 1920 refused datagrams", int(lines));
    EXPECT_LE(lines, 8) << "a line and its error code per sender";
    EXPECT_GT(room.Host().GetRefusalsHeldBack(), 1800u);

    room.clock.Advance(Comms::REFUSAL_LOG_INTERVAL);
    const long later = flood(1);
    EXPECT_GE(later, 4) << "each sender again after the interval, with the count held back";
    EXPECT_LE(later, 16);
}
