// The packet buffer: byte order, bounds and the error flag.
#include "game/multiplayer/GenericDataPacket.h"

#include <gtest/gtest.h>

#include <vector>

// The round trip pins the mixed byte order: 1.0f is 0x3F800000 and is stored as 00 00 80 3F, while
// -2 is stored as FF FF FF FE.
TEST(PacketBuffer, WritesIntegersHighByteFirstAndFloatsLowByteFirst)
{
    // The room is exact: 13 header bytes plus 1 + 2 + 4 + 4 + 4 = 15 bytes of values. The 0xEE
    // fill makes a stray write into the header visible.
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

    // GamePacket has no header room, so it is given the address after the 13 bytes and reads from
    // there.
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
        // Besides labelling failures, the text picks the four-byte getter: its fourth letter is
        // 'F' for getFloat and 'I' for getInt.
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
        {"getFloat with 3 left", 3, false, 4, false},
    };
    for (const SCase& c : cases) {
        std::vector<std::uint8_t> buffer(8, 0xAB);
        GamePacket p(buffer.data(), 8);
        // Reading moves the position without changing the buffer, so the later comparison with the
        // 0xAB fill stays valid. With 3 left, five reads come first.
        for (int i = 0; i < 8 - c.left; ++i)
            p.getByte();
        const int before = p.getPosition();
        // Write cases leave this at zero, so the zero check below tests only the getters.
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

TEST(PacketBuffer, BoundsAtConstructionAndOtherFailures)
{
    // A UDPPacket may hold 2048 bytes in all; a GamePacket stops at 2035, which is 2048 less the
    // 13 header bytes.
    EXPECT_TRUE(UDPPacket(2049).isPacketError());
    EXPECT_FALSE(UDPPacket(2048).isPacketError());
    // The storage is larger than both sizes tried, so only the size limit can cause the error.
    std::vector<std::uint8_t> buffer(2100, 0);
    EXPECT_TRUE(GamePacket(buffer.data(), 2036).isPacketError());
    EXPECT_FALSE(GamePacket(buffer.data(), 2035).isPacketError());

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

    UDPPacket index(20);
    // Index 19 is the last of 20 bytes. Writing by index leaves the position at 13, where a new
    // UDPPacket starts.
    EXPECT_TRUE(index.setByteAtIndex(19, 7));
    EXPECT_EQ(13, index.getPosition());
    EXPECT_FALSE(index.setByteAtIndex(20, 7));
    EXPECT_TRUE(index.isPacketError());

    GamePacket body(2048);
    std::vector<std::uint8_t> big(2049, 1);
    EXPECT_FALSE(body.setMessageBody(big.data(), 2049));
}

// The type goes to byte 13 and the size to bytes 14 and 15, high byte first. The int and short
// make 4 + 2 = 6, so the body is 3 + 6 = 9 bytes. setMessageSize has to follow the last add, or it
// would miss bytes.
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
}
