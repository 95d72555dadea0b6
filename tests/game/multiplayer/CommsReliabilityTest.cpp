// The transport's datagram header, acknowledgement mask, send window, resends, game queue and
// receive checks, with captured datagrams and the injected clock.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include <gtest/gtest.h>

using namespace lantest;

namespace {

// A client in game with its host connected in slot 0 (no socket: reads find nothing).
struct SClientFixture
{
    // Declared before the transport, so the injected time is in place when the transport is built.
    SFakeClock clock;
    CCapturingComms comms;
    SClientFixture()
    {
        comms.AddConnected("host", 7891);
        comms.SetState(Comms::STATE_IN_GAME);
    }
    // Queues one message for slot 0 as reliable. The 13 zero bytes in front are room for the
    // header, which the transport fills in when it sends; the length passed includes them.
    void SendReliable(int type = MP_MESSAGE_FINISHEDLOADING)
    {
        std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(type)});
        ASSERT_EQ(1, comms.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 0, true, false, false));
    }
    int Receive(const std::vector<std::uint8_t>& d, int device = 0)
    {
        // The sender is named by its slot, so no address is needed.
        return comms.OnDataRecv(d.data(), std::uint32_t(d.size()), device, nullptr);
    }
    // Empties the game queue while listing it, so a second call returns nothing. Messages come out
    // without the datagram header, which is why the type is at byte 0.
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
    // Bit n of the mask stands for the sequence number n below the highest. With 5, 7 and 8
    // received, 8 sets bit 0, 7 sets bit 1 and 5 sets bit 3: 1 + 2 + 8 = 0x0B. The first and third
    // cases both have highest 0, and only the mask tells "nothing received" from "sequence 0
    // received".
    const SCase cases[] = {
        {{}, 0, 0},
        {{5, 7, 8}, 8, 0x0B},              // bits 0, 1 and 3
        {{0}, 0, 1},
        {{1, 40}, 40, 1},                  // 39 behind the newest: outside the mask
        {{0, 64, 128, 192, 256, 0x0102}, 0x0102, 0x5},  // byte order; 256 is 2 behind
    };
    for (const SCase& c : cases) {
        SClientFixture f;
        for (std::uint32_t s : c.received)
            f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
        f.SendReliable();
        // A second send is needed because the first has sequence 0, which would look the same as a
        // header field never written.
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
    // Up to 0x0203 in steps a sender may take (within the window of the highest received).
    for (std::uint32_t s : {0u, 60u, 120u, 180u, 240u, 300u, 360u, 420u, 480u, 0x0203u})
        f.Receive(Datagram(true, s, 0, 0, Message(MP_MESSAGE_ACK)));
    f.SendReliable();
    // The last step, from 480 to 515, is 35 numbers, so everything older has left the 32-bit mask
    // and only bit 0 remains. 0x0203 goes out as 3, 2, 0, 0.
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 0, 3, 2, 0, 0, 1, 0, 0, 0, MP_MESSAGE_FINISHEDLOADING};
    EXPECT_EQ(expected, f.comms.sent[0].bytes);
}

TEST(CommsReliability, WindowOf31HoldsThe32ndUntilTheOldestIsAcknowledged)
{
    SClientFixture f;
    // The clock stands still throughout this test, so no resend is due and each growth of the
    // captured list is a first send.
    for (int i = 0; i < 32; ++i)
        f.SendReliable();
    EXPECT_EQ(31u, f.comms.sent.size()) << "sequence numbers 0 to 30 go out";
    ASSERT_EQ(32u, f.comms.GetSendQueue(0).size());
    // The 32nd message is accepted and queued, not refused; it only waits unsent.
    EXPECT_FALSE(f.comms.GetSendQueue(0).back().sent);

    f.comms.update();
    EXPECT_EQ(31u, f.comms.sent.size()) << "still held while sequence 0 is unacknowledged";

    // An acknowledgement of a sequence number that is not queued changes nothing.
    f.Receive(Datagram(false, 0, 900, 1, Message(MP_MESSAGE_ACK)));
    EXPECT_EQ(32u, f.comms.GetSendQueue(0).size());

    // Highest 0 with bit 0 set acknowledges sequence 0 alone. The window then covers 1 to 31, and
    // the next frame sends the held message.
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

// The wait is the round-trip estimate plus 132 ms and has to be exceeded: 1000 + 132 = 1132 sends
// nothing, 1133 does. Each resend starts the wait again. Nothing is received here, so no idle
// acknowledgement adds to the counts.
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

    // A new estimate applies to a datagram already waiting: 100 + 132 = 232 ms since the last
    // resend is not enough, 233 is.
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
    // Reliable sequence 3, which also acknowledges this side's sequence 0 through highest 0 and
    // mask 1.
    const std::vector<std::uint8_t> d = Datagram(true, 3, 0, 1, Message(MP_MESSAGE_END_GAME));
    EXPECT_EQ(1, f.Receive(d));
    EXPECT_TRUE(f.comms.AllMessagesAcked());
    f.SendReliable();  // sequence 1, unacknowledged
    // The same datagram again, now carrying an acknowledgement of sequence 1: nothing of it counts.
    std::vector<std::uint8_t> again = Datagram(true, 3, 1, 1, Message(MP_MESSAGE_END_GAME));
    // A duplicate is no error, so the result is still 1. Its acknowledgement would have emptied
    // the send queue if it had been read, but sequence 1 stays queued.
    EXPECT_EQ(1, f.Receive(again));
    EXPECT_EQ(1u, f.comms.GetSendQueue(0).size());
    EXPECT_EQ(std::vector<int>{MP_MESSAGE_END_GAME}, f.QueuedTypes());
}

TEST(CommsReliability, IdleAcknowledgementOnlyWhenSomethingWasReceived)
{
    SClientFixture f;
    // 500 ms is more than the 132 ms interval, so time alone would have allowed an
    // acknowledgement; what holds it back is the empty receive record.
    f.clock.Advance(500);
    f.comms.update();
    EXPECT_TRUE(f.comms.sent.empty()) << "nothing received: nothing to acknowledge";
    f.Receive(Datagram(true, 0, 0, 0, Message(MP_MESSAGE_END_GAME)));
    f.clock.Advance(133);
    f.comms.update();
    ASSERT_EQ(1u, f.comms.sent.size());
    const std::vector<std::uint8_t>& ack = f.comms.sent[0].bytes;
    EXPECT_EQ(14u, ack.size());
    // The acknowledgement goes out as unreliable, so it is not itself waiting for one. Since the
    // received sequence is 0, the highest field says nothing new and only mask bit 0 reports the
    // arrival.
    EXPECT_EQ(0, ack[0]);
    EXPECT_EQ(1u, LE32(ack, 9));
    EXPECT_EQ(MP_MESSAGE_ACK, ack[13]);
    f.clock.Advance(132);
    f.comms.update();
    EXPECT_EQ(1u, f.comms.sent.size()) << "not again within 132 ms in game";
}

// A full queue and a malformed datagram both return -1, but a full queue records no error. The
// refused message is lost and reading stops there, while the 255 messages already queued stay in
// order.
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

TEST(CommsReliability, LongestMessageIsQueuedWhole)
{
    SClientFixture f;
    std::vector<std::uint8_t> snapshot = Message(MP_MESSAGE_PLAYERS_SNAPSHOT);
    // Marks the last byte, at index 1550, so that a copy cut short by even one byte is noticed.
    // The length of 1551 includes the type byte.
    snapshot.back() = 0x5A;
    ASSERT_EQ(1551u, snapshot.size());
    EXPECT_EQ(1, f.Receive(Datagram(false, 0, 0, 0, snapshot)));
    std::uint32_t length = 0;
    // Starts at a value no slot has, so the 0 checked below must have been written by the read.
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
    // Leaves the message shorter than its type requires. The complete message before it in the
    // datagram is still delivered.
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
        // Gives each case a state that could be damaged: one unacknowledged message and a next
        // sequence of 1. The datagrams carry highest 0 and mask 0, which acknowledges nothing, so
        // the queue must still hold one entry afterwards.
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

// With slot -1 and no address there is nothing to match the sender to. The datagram is reliable
// with sequence 7, so if it were credited to slot 0 the highest received there would become 7.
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
    // Sent as unreliable, as is the next one, so duplicate detection plays no part and the slot
    // alone decides.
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
    // An address without a connection: this record is reached only by a broadcast that includes
    // known devices.
    known->hasAddress = true;
    const int knownSlot = host.AddDevice(std::move(known));
    std::vector<std::uint8_t> d = Join({std::vector<std::uint8_t>(13, 0), Message(MP_MESSAGE_SERVER_FULL)});
    // Device 255 addresses all slots. Slot 0 is the host itself and is skipped, which leaves the
    // connected slots 1 and 2 and the known one.
    EXPECT_EQ(1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 255, false, true, false));
    std::vector<int> devices;
    for (const auto& s : host.sent)
        devices.push_back(s.device);
    EXPECT_EQ((std::vector<int>{1, 2, knownSlot}), devices);
    host.sent.clear();
    EXPECT_EQ(1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 255, false, false, false));
    EXPECT_EQ(2u, host.sent.size()) << "without the to-known flag only connected devices";
    // 32 is neither a valid slot nor the broadcast value, so the message is refused.
    EXPECT_EQ(-1, host.PutMessageInQueue(d.data(), std::uint32_t(d.size()), 32, false, false, false));
}
