// Device slots, pings and the round-trip estimate, idle devices, quit and server full, with
// captured datagrams and the injected clock.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include <gtest/gtest.h>

using namespace lantest;

namespace {

// Builds a whole ping datagram of 22 bytes: 13 header bytes left at zero, then the type byte and
// two 4-byte integers, 1 + 4 + 4 = 9. The packet object writes into the vector's own storage, so
// the size must be right before the first add. Callers pass the literal 22 as length, which has to
// change together with this layout.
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
    // Member order matters: the clock and the owner are built before the transport that takes the
    // owner's pointer, and the transport is destroyed first. The owner's pointer back to the
    // transport can only be set in the constructor body.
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
    // The expected values follow (9 * estimate + ping) / 10 with the fraction cut: (1800 + 300) /
    // 10 = 210, (8991 + 5000) / 10 = 1399 and 63 / 10 = 6. An estimate of exactly 1000 is not
    // averaged, since that would give 930, but stays as it is.
    const SCase cases[] = {{200, 300, 210}, {1000, 300, 1000}, {100, 0, 90}, {999, 5000, 1399}, {7, 0, 6}};
    for (const SCase& c : cases) {
        SFakeClock clock;
        CCapturingComms comms;
        comms.AddConnected("h", 7891);
        // The 1000 case leaves the estimate alone, so it also checks that a new device starts at
        // 1000.
        if (c.estimate != 1000)
            comms.InitRtt(0, c.estimate);
        // On a client the ping value is the one the datagram carries; no time is measured here.
        comms.OnDataRecv(Ping(5, c.ping).data(), 22, 0, nullptr);
        EXPECT_EQ(c.ping, comms.GetPingValue(0)) << c.estimate << " " << c.ping;
        EXPECT_EQ(c.expected, comms.GetRtt(0)) << c.estimate << " " << c.ping;
        // The client answers with the same id and the value 0.
        ASSERT_EQ(1u, comms.sent.size());
        const std::vector<std::uint8_t> answer = {MP_MESSAGE_PING, 0, 0, 0, 5, 0, 0, 0, 0};
        EXPECT_EQ(answer, std::vector<std::uint8_t>(comms.sent[0].bytes.begin() + 13, comms.sent[0].bytes.end()));
    }
}

// The host measures the ping with its own clock, from sending to the matching answer. The value in
// the answer is 0, yet the result is 40.
TEST(CommsDevices, HostPingsEvery3000msAndIgnoresAnswersOfOlderCycles)
{
    SHostFixture f;
    f.comms.InitRtt(1, 200);
    f.clock.Advance(3001);
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    EXPECT_EQ(MP_MESSAGE_PING, f.comms.sent[0].bytes[13]);
    EXPECT_EQ(std::vector<int>{1}, f.owner.pings);
    // The ping just sent had id 0, and the counter already holds the id of the next one. An answer
    // therefore has to carry 0 to count.
    EXPECT_EQ(1, f.comms.GetPingId());

    f.clock.Advance(40);
    f.comms.OnDataRecv(Ping(-1, 0).data(), 22, 1, nullptr);  // an older cycle
    EXPECT_EQ(0, f.comms.GetPingValue(1));
    EXPECT_EQ(200, f.comms.GetRtt(1));
    f.comms.OnDataRecv(Ping(0, 0).data(), 22, 1, nullptr);
    EXPECT_EQ(40, f.comms.GetPingValue(1));
    // (9 * 200 + 40) / 10 = 184.
    EXPECT_EQ(184, f.comms.GetRtt(1));

    // 40 + 2960 puts the clock exactly 3000 ms after the last ping, and the interval has to be
    // exceeded.
    f.clock.Advance(2960);
    f.comms.update();
    EXPECT_EQ(1u, f.owner.pings.size()) << "3000 ms are not more than 3000";
}

TEST(CommsDevices, HostIsDeafWhileItsLoadingOrEndScreenIsUp)
{
    for (int kind : {8, 13}) {
        SHostFixture f;
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_END_GAME)});
        // Leaves one reliable message unacknowledged, and the next line receives a reliable
        // datagram, so both a resend and an acknowledgement are due once time passes.
        f.comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 1, true, false, false);
        f.comms.OnDataRecv(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_FINISHEDLOADING)).data(), 14, 1, nullptr);
        std::uint32_t length = 0;
        int device = 0;
        f.comms.RecvData(length, device);
        f.owner.topKind = kind;
        const std::uint32_t updates = f.comms.GetUpdateCount();
        // 200 steps of 50 ms make 10000 ms, well past the resend wait, the 132 ms acknowledgement
        // interval and the 3000 ms ping interval. A frame that did any of this work would add to
        // the one datagram already captured.
        for (int i = 0; i < 200; ++i) {
            f.clock.Advance(50);
            EXPECT_FALSE(f.comms.update());
        }
        EXPECT_EQ(1u, f.comms.sent.size()) << "no resend, acknowledgement or ping while kind " << kind << " is up";
        EXPECT_EQ(updates, f.comms.GetUpdateCount());
        EXPECT_TRUE(f.owner.removed.empty()) << "silence during loading removes nobody";
        f.owner.topKind = 0;
        EXPECT_TRUE(f.comms.update());
        EXPECT_GT(f.comms.sent.size(), 1u);
    }
}

TEST(CommsDevices, SilentDeviceIsRemovedAfter30000msOnlyInGame)
{
    for (int state : {Comms::STATE_IN_GAME, Comms::STATE_IDLE}) {
        SHostFixture f;
        f.comms.SetState(state);
        // Any datagram from the device restarts its silence, so the 30000 ms count from here.
        f.comms.OnDataRecv(Datagram(false, 0, 0, 0, Message(MP_MESSAGE_ACK)).data(), 14, 1, nullptr);
        f.clock.Advance(30000);
        f.comms.update();
        EXPECT_TRUE(f.comms.IsDeviceConnected(1)) << state;
        // At 30001 ms the limit is passed. In game the record itself goes, not just the
        // connection, and the owner is told the slot; in the idle state the same silence changes
        // nothing.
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

TEST(CommsDevices, QuitFromAKnownHostRestartsDiscovery)
{
    SFakeClock clock;
    CCapturingComms client;
    std::unique_ptr<DeviceDetails> host(new DeviceDetails());
    // The host has an address but is not connected, as after discovery and before joining. In that
    // state a quit is handled inside the transport: the record goes, the bursts are refilled and
    // nothing reaches the game queue.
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

TEST(CommsDevices, PeerIndexComparesFamilyAddressAndPortOnly)
{
    CCapturingComms comms;
    const int slot = comms.AddConnected("a", 4000);
    sockaddr_in probe = comms.GetDevice(slot)->address;
    // A comparison of the whole structure's bytes would fail on this padding and take a known peer
    // for a stranger.
    std::memset(probe.sin_zero, 0xAB, sizeof(probe.sin_zero));  // padding differs
    EXPECT_EQ(slot, comms.GetPeerIndexFromAddress(probe));
    probe.sin_port = htons(4001);
    EXPECT_EQ(-1, comms.GetPeerIndexFromAddress(probe));
    probe.sin_port = htons(4000);
    probe.sin_addr.s_addr = htonl(0x7F000002);
    EXPECT_EQ(-1, comms.GetPeerIndexFromAddress(probe));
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
    // The query itself records an error when there is no connection type, replacing 24 as the last
    // one, so the checks of 24 and of the count have to come before it.
    EXPECT_FALSE(comms.IsLocal()) << "a transport never started has no connection type";
    EXPECT_EQ(Comms::ERR_CONNECTION_TYPE, comms.GetLastErr());
    comms.ResetErrorCode();
    EXPECT_EQ(0, comms.GetFirstErr() + comms.GetLastErr() + comms.GetErrorCount());
}

TEST(CommsDevices, LocalNameComesFromTheProfileCutTo19Characters)
{
    CFakeOwner owner;
    owner.profileName = "a-very-long-profile-name-indeed";
    Comms comms(&owner);
    comms.SetLogPriority(4);
    EXPECT_STREQ("a-very-long-profile", comms.GetLocalDeviceName());
    // The setter keeps 20 characters, one more than the name taken from the profile, so the two
    // limits must not be merged.
    comms.SetLocalDeviceName("exactly-twenty-chars-and-more");
    EXPECT_STREQ("exactly-twenty-chars", comms.GetLocalDeviceName()) << "held terminated";
}
