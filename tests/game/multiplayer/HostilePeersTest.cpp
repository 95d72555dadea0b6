// Hostile devices against the real transport and the match manager: the headless test server
// (the game's host code) and client managers over UDP on 127.0.0.1 (network as in
// CommsSocketTest.cpp), with raw sockets standing for the hostile devices. Probes from many
// ports, junk from a probed port, a client that never acknowledges, forged and replayed
// sequence numbers, forged discovery answers and a junk flood's log lines.
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/multiplayer/LanMatchSupport.h"

#include "game/app/BuiltInKeys.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/support/TargetDummy.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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

// A modified client: its transport rewrites the next positions message it sends by `forge`,
// and counts the positions messages it sends.
class CForgingComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        const std::uint32_t header = std::uint32_t(HEADER_SIZE);
        if (length <= header || buffer[header] != MP_MESSAGE_POSITIONS)
            return Comms::SendData(buffer, length, device, toKnown);
        ++positions;
        MpPositions m;
        if (!forge || !MpDecode(buffer + header, length - header, m))
            return Comms::SendData(buffer, length, device, toKnown);
        forge(m);
        forge = nullptr;
        ++forged;
        const std::vector<std::uint8_t> message = MpEncodeAlone(m);
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        std::memcpy(copy.data() + header, message.data() + header, message.size() - header);
        return Comms::SendData(copy.data(), length, device, toKnown);
    }
    std::function<void(MpPositions&)> forge;
    int positions = 0;
    int forged = 0;
};

// The level of the test's match as the host sees it: no walls, one teleport whose destination
// stands at (-6000, 0, 0).
struct STeleportLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int) override { return nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int) override {}
    bool CastRay(const vantry::core::vector3df&, const vantry::core::vector3df&, vantry::core::vector3df&) override
    {
        return false;
    }
    std::vector<vantry::core::vector3df> ArrivalPlaces() override { return {vantry::core::vector3df(-6000, 0, 0)}; }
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

namespace {

// A room with one joined player whose device is `CForgingComms`; both sides know the level's
// box, and the player's body moves as the test says.
struct SMovingPlayer
{
    SLanRoom room;
    SLanMatchClient player{"mover", [](MpManager& mp) -> Comms* { return new CForgingComms(&mp); }};
    CGameObject body{301};
    bool joined = false;

    SMovingPlayer()
    {
        if (!room.up)
            return;
        const vantry::core::vector3df low(-10000, -10000, -10000), high(10000, 10000, 10000);
        room.server.Manager().GetLevelBox().Set(low, high);
        player.mp.GetLevelBox().Set(low, high);
        joined = room.Join(player);
        if (joined)
            player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, &body);
    }
    ~SMovingPlayer()
    {
        if (joined)
            player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, nullptr);
    }
    CForgingComms& Device() { return static_cast<CForgingComms&>(*player.mp.GetComms()); }
    MpManager& Host() { return room.server.Manager(); }
    // The place the host last took from the player.
    vantry::core::vector3df Taken()
    {
        const MpPlayer* p = Host().GetPlayer(player.mp.m_nPlayerIdx);
        return p == nullptr || p->m_received.empty() ? vantry::core::vector3df(1e9f, 0, 0) : p->m_received.back().Position();
    }
    // Frames of frameMs in which the body moves by `speed` units a second along +x, until the
    // device has sent `samples` more positions; then the last of them arrive.
    void Move(int samples, std::uint32_t frameMs, float speed)
    {
        const int until = Device().positions + samples;
        room.Run([&] { return Device().positions >= until; }, samples * 20, frameMs, [&](int) {
            const vantry::core::vector3df& at = body.GetPosition();
            body.SetPosition(vantry::core::vector3df(at.X + speed * float(frameMs) / 1000.0f, at.Y, at.Z));
        });
        room.Run([] { return false; }, 3, 1);
    }
};

bool Near(const vantry::core::vector3df& a, const vantry::core::vector3df& b)
{
    return a.getDistanceFrom(b) < 5.0f;
}

} // namespace

// Honest play loses no sample: running and driving at 20 and 60 frames a second, a respawn on
// a far spawn point the host chose, and a teleport of the level.
TEST(HostilePeers, HonestPositionSamplesAreAllTaken)
{
    STeleportLevel level;
    MpLevelEffects::SetLevel(&level);
    for (const std::uint32_t frameMs : {16u, 50u}) {
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        const int sentBefore = m.Device().positions;
        const int takenBefore = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS);
        m.Move(20, frameMs, 600.0f);   // running
        m.Move(20, frameMs, 4000.0f);  // the fastest vehicle
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs;

        // The player asks for its respawn; the host places it, and it appears 8,000 units away.
        ASSERT_TRUE(m.player.mp.MP_ClientAddRequestRespawnMessage());
        MpPlayer& own = *m.player.mp.GetPlayer(m.player.mp.m_nPlayerIdx);
        own.m_respawnTime = 0;
        ASSERT_TRUE(m.room.Run([&] { return own.m_respawnTime != 0; }, 100, frameMs));
        m.body.SetPosition(m.body.GetPosition() + vantry::core::vector3df(-8000, 2000, 0));
        m.Move(5, frameMs, 600.0f);
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs << " after the respawn";

        // The level's teleport puts it beside its destination.
        m.body.SetPosition(vantry::core::vector3df(-6000 + 300, 0, 0));
        m.Move(5, frameMs, 600.0f);
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs << " after the teleport";

        const int sent = m.Device().positions - sentBefore;
        const int taken = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS) - takenBefore;
        EXPECT_EQ(sent, taken) << frameMs;
        EXPECT_EQ(0, m.Host().GetDroppedMessages()) << frameMs;
    }
    MpLevelEffects::SetLevel(nullptr);
}

// A modified device's forged sample is refused: the host goes on taking the player's honest
// samples from where it really is.
TEST(HostilePeers, ForgedPositionSamplesMoveNobody)
{
    struct SCase
    {
        const char* what;
        std::function<void(MpPositions&, const MpLevelBox&)> forge;
    };
    const SCase cases[] = {
        {"a sample 7,000 units away",
         [](MpPositions& p, const MpLevelBox& box) {
             const vantry::core::vector3df at = box.MP_GetLevelFromShortPos(p.position.x, p.position.y, p.position.z);
             p.position = box.ToShort(at + vantry::core::vector3df(7000, 0, 0));
         }},
        {"a sample stamped far in the future", [](MpPositions& p, const MpLevelBox&) { p.time = 0x7FFFFF00; }},
        {"a sample stamped 2 s before the player's newest", [](MpPositions& p, const MpLevelBox& box) {
             p.time -= 2000;
             p.position = box.ToShort(vantry::core::vector3df(5000, 5000, 0));
         }},
    };
    for (const SCase& c : cases) {
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Move(5, 16, 600.0f);
        const MpLevelBox box = m.player.mp.GetLevelBox();
        m.Device().forge = [&](MpPositions& p) { c.forge(p, box); };
        m.Move(1, 16, 600.0f);
        ASSERT_EQ(1, m.Device().forged) << c.what;
        EXPECT_EQ(1, m.Host().GetDroppedMessages()) << c.what;
        EXPECT_LT(m.Taken().getDistanceFrom(m.body.GetPosition()), 100.0f) << c.what;
        // The player's next samples are taken as before.
        const int takenBefore = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS);
        m.Move(5, 16, 600.0f);
        EXPECT_EQ(5, m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS) - takenBefore) << c.what;
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << c.what;
    }
}

namespace {

// A room with a fighter's device joined; its victim is the host's own player. On the host the
// fighter's body stands at the origin facing +y, the victim's 100 units ahead with 100 points
// of health. The host's manager is the program's match, as in a host's own process.
struct SMeleeRoom
{
    SLanRoom room;
    SLanMatchClient fighter{"fighter"};
    CGameObject fighterBody{401};
    CGameObject victimBody{402};
    CComponentHealth healthRecord;
    CComponentTargetable targetRecord;
    CHealthComponent* health = nullptr;
    MpManager* singleton = MpManager::Singleton;
    bool joined = false;

    SMeleeRoom()
    {
        if (!room.up)
            return;
        joined = room.Join(fighter);
        if (!joined)
            return;
        MpManager::Singleton = &Host();
        victimBody.SetPosition(vantry::core::vector3df(0, 100, 0));
        health = testsupport::MakeTarget(victimBody, healthRecord, targetRecord, 20.0f).health;
        Host().SetPlayerObject(Fighter(), &fighterBody);
        Host().SetPlayerObject(Victim(), &victimBody);
    }
    ~SMeleeRoom()
    {
        if (joined) {
            Host().SetPlayerObject(Fighter(), nullptr);
            Host().SetPlayerObject(Victim(), nullptr);
        }
        MpManager::Singleton = singleton;
    }
    MpManager& Host() { return room.server.Manager(); }
    int Fighter() const { return fighter.mp.m_nPlayerIdx; }
    int Victim() { return Host().m_nPlayerIdx; }
    // Blows of the fighter's device, `perFrame` of frameMs each in every frame, for `frames` frames
    // or until the victim dies on the host.
    void Strike(int frames, std::uint32_t frameMs, int perFrame)
    {
        room.Run([&] { return Host().GetPlayer(Victim())->IsDead(); }, frames, frameMs, [&](int) {
            for (int i = 0; i < perFrame; ++i)
                fighter.mp.MP_ClientAddMeleeMessage(Fighter(), int(frameMs), vantry::core::vector3df());
        });
    }
};

} // namespace

// 25 blows of 100 ms in one datagram are held to what the melee budget has saved up; honest
// blows, one a frame at 20 and 60 frames a second, are all taken, and the one death credits the
// fighter one kill.
TEST(HostilePeers, MeleeBlowsAreHeldToTheTimeThatPassed)
{
    {
        SMeleeRoom m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Strike(1, 100, 25);
        m.room.Run([] { return false; }, 3, 1);
        ::testing::Test::RecordProperty("health after 25 packed blows", int(m.health->GetHealth()));
        EXPECT_GE(m.health->GetHealth(), 100.0f - 0.05f * float(MpManager::MELEE_BURST_MS + 3)) << "packed blows";
        EXPECT_FALSE(m.Host().GetPlayer(m.Victim())->IsDead());
    }
    for (const std::uint32_t frameMs : {16u, 50u}) {
        SMeleeRoom m;
        ASSERT_TRUE(m.joined);
        // A second of blows takes half the victim's health (50 points a second), give or take
        // the frames still on their way.
        m.Strike(int(1000 / frameMs), frameMs, 1);
        const float dealt = 0.05f * float(int(1000 / frameMs) * int(frameMs));
        EXPECT_NEAR(100.0f - dealt, m.health->GetHealth(), 0.05f * float(2 * frameMs)) << frameMs;
        m.Strike(int(2000 / frameMs), frameMs, 1);
        m.room.Run([] { return false; }, 3, 1);
        EXPECT_TRUE(m.Host().GetPlayer(m.Victim())->IsDead()) << frameMs;
        EXPECT_EQ(1, m.Host().GetPlayer(m.Fighter())->m_kills) << frameMs;
        EXPECT_EQ(1, m.Host().GetPlayer(m.Victim())->m_deaths) << frameMs;
    }
}

// A modified device's shot of a weapon it cannot hold is refused: the loadout never travels, so
// the host allows what a loadout can hold (any weapon of the loadout tables), the one weapon of
// a one-shot match, and what it saw the player pick up.
TEST(HostilePeers, AShotOfAWeaponTheShooterCannotHoldIsRefused)
{
    const int LoadoutGun = 2001, PickUpGun = 2002;
    CComponentMPUnlockTableWeapons table;
    table.m_entries.resize(1);
    table.m_entries[0].m_id = LoadoutGun;
    struct SCase
    {
        const char* what;
        bool oneShot;
        bool pickedUp;  // the host saw the shooter take the pick-up of PickUpGun
        int weapon;
        bool taken;
    };
    const SCase cases[] = {
        {"a weapon of the loadout tables", false, false, LoadoutGun, true},
        {"a weapon only a pick-up gives, not picked up", false, false, PickUpGun, false},
        {"a weapon only a pick-up gives, picked up", false, true, PickUpGun, true},
        {"the one weapon of a one-shot match", true, false, CWeaponManager::ONE_SHOT_WEAPON, true},
        {"a loadout weapon in a one-shot match", true, false, LoadoutGun, false},
    };
    for (const SCase& c : cases) {
        SLanRoom room;
        if (!room.up)
            GTEST_SKIP() << PortTaken;
        SLanMatchClient shooter("shooter");
        ASSERT_TRUE(room.Join(shooter)) << c.what;
        MpManager& host = room.server.Manager();
        host.LoadUnlockTableData(&table, 0);
        host.m_fourthGame = c.oneShot;
        const int id = shooter.mp.m_nPlayerIdx;
        CGameObject body(501);
        host.SetPlayerObject(id, &body);
        CComponentPowerUp pickUpRecord;
        pickUpRecord.m_weapon = PickUpGun;
        CGameObject pickUp(502);
        auto* component = new CPowerUpComponent(&pickUp);
        component->SetTemplate(&pickUpRecord);
        component->Load(nullptr);
        pickUp.AddComponent(component);
        if (c.pickedUp)
            host.ApplyPickUpTaken(id, &pickUp);

        MpLaunchBullet shot;
        shot.time = shooter.mp.GetMatchTime();
        shot.shooter = std::uint8_t(id);
        shot.start = host.GetLevelBox().ToShort(vantry::core::vector3df(0, 0, 10));
        shot.dir[0] = MpDirectionToShort(1.0f);
        shot.weapon = std::uint16_t(c.weapon);
        ASSERT_TRUE(shooter.mp.MP_AddCommand(shot));
        const int applied = host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET);
        const int dropped = host.GetDroppedMessages();
        room.Run([&] { return host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) > applied || host.GetDroppedMessages() > dropped; });
        EXPECT_EQ(c.taken ? 1 : 0, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - applied) << c.what;
        EXPECT_EQ(c.taken ? 0 : 1, host.GetDroppedMessages() - dropped) << c.what;
        host.SetPlayerObject(id, nullptr);
    }
}

// A modified host's XP message adds to a client's match XP (which its device uploads to the
// leaderboard) at most what that award gives by the XP table, and never takes any away.
TEST(HostilePeers, AHostsXpAwardIsHeldToWhatTheAwardGives)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient player("player");
    ASSERT_TRUE(room.Join(player));
    CComponentMPXPGain xp;
    for (int n = 0; n < 27; ++n)
        xp.m_xp[n] = 10 * (n + 1);  // value n is 10 n
    player.mp.LoadXPData(&xp);
    const int id = player.mp.m_nPlayerIdx;
    struct SCase
    {
        const char* what;
        std::int32_t xp;
        std::uint8_t kind;
        int gained;
    };
    const SCase cases[] = {
        {"the third multi-kill award, as the table gives it", 90, 2, 90},
        {"a million for the first multi-kill award", 1000000, 0, 70},
        {"the largest amount there is", 0x7FFFFFFF, 1, 80},
        {"a negative amount", -1000000, 0, 0},
        {"the most negative amount", std::int32_t(0x80000000u), 2, 0},
    };
    for (const SCase& c : cases) {
        const int before = player.mp.GetPlayer(id)->m_xp;
        MpPlayerXP award;
        award.player = std::uint8_t(id);
        award.xp = c.xp;
        award.kind = c.kind;
        ASSERT_TRUE(room.server.Manager().MP_AddCommand(award));
        const int applied = player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP);
        ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP) > applied; })) << c.what;
        EXPECT_EQ(c.gained, player.mp.GetPlayer(id)->m_xp - before) << c.what;
    }
}
