// Lobby packets and the lobby connection over a scripted socket: frames typed byte by byte from the
// protocol's description, the readers' bounds, frame assembly from any split of the stream, the
// 4096-byte limit, partial sends, and the game parameter block.
#include "LobbyTestSupport.h"

#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/ConnectionLobby.h"
#include "online/LobbyAddress.h"
#include "online/QorvexManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace lobbytestsupport;
using onlinetest::LobbyTestServer;
using onlinetestsupport::Frames;
using onlinetestsupport::Pump;
using onlinetestsupport::g_now;

namespace {

// Tests script one end of the stream through wire while the connection's socket works on the same
// object. Since wire is a shared_ptr, its sent bytes and closed flag can still be read after the
// connection has disconnected. All time comes from g_now, so the keep-alive tests move the clock
// instead of sleeping.
class LobbyWire : public ::testing::Test
{
protected:
    LobbyWire()
    {
        // The time source is global to the process, so the destructor puts it back; otherwise the
        // next test would run on this fixture's clock. g_now is set again as well, because tests
        // advance it and never wind it back.
        QX_API_SetTimeSourceForTests(onlinetestsupport::Now);
        onlinetestsupport::g_now = 500000;
    }
    ~LobbyWire() override { QX_API_SetTimeSourceForTests(nullptr); }

    // A connection that has connected and sent its establish frame (which is then forgotten).
    std::unique_ptr<ConnectionLobby> Connected()
    {
        std::unique_ptr<ConnectionLobby> c(new ConnectionLobby("script.test", 9000, new LobbyScriptSocket(wire)));
        // connect is polled: the first call only begins and returns false, the second finds the
        // socket connected, returns true and sends the establish frame. Callers must keep calling
        // it until it succeeds.
        EXPECT_FALSE(c->connect());
        EXPECT_TRUE(c->connect());
        // Twelve bytes are the two length bytes plus a message of 10: the bytes 01 02, the
        // four-byte type 1 and four more. Only the first eight are compared, so the last field may
        // hold whatever the connection puts there.
        EXPECT_EQ(12u, wire->sent.size());
        EXPECT_EQ(Bytes({0, 10, 1, 2, 0, 0, 0, 1}), wire->sent.substr(0, 8)) << Hex(wire->sent);
        wire->sent.clear();
        return c;
    }
    // The message type of a received packet, after its two header bytes.
    static int32_t TypeOf(DataPacket* p)
    {
        // Reading moves the packet's position, so this works once per packet and only on one
        // nobody has read from yet. The two bytes skipped are the 01 02 that open each message.
        unsigned char b = 0;
        p->getByte(b);
        p->getByte(b);
        return p->GetMessageType();
    }

    // Tests with several cases put a fresh wire here before each call of Connected(), because the
    // socket takes the wire that is current when it is made. Without that, a closed flag or
    // leftover bytes from one case would reach the next.
    std::shared_ptr<SLobbyWire> wire = std::make_shared<SLobbyWire>();
};

TEST_F(LobbyWire, FieldEncodingsMatchTheTypedBytes)
{
    // Byte order differs by field: the float 1.0f (0x3F800000) goes out low byte first as 00 00 80
    // 3F, while shorts and ints go out high byte first, so -2 is FF FE. The null blob writes a
    // zero length in two bytes, and the three refused strings write nothing: 4 + 2 + 2 + 4 = 12,
    // the value in the length prefix.
    DataPacketLobby p;
    EXPECT_TRUE(p.addFloat(1.0f));
    EXPECT_TRUE(p.addBlob(nullptr, 5));
    EXPECT_FALSE(p.addShortLenString("", 0));
    EXPECT_FALSE(p.addShortLenString(nullptr, 3));
    EXPECT_FALSE(p.addQueryString("x", 0));
    EXPECT_TRUE(p.addShort(-2));
    EXPECT_TRUE(p.addInt(0x01020304));
    p.packMessage();
    // After packMessage the body and its length cover the two length bytes too, 14 here for a
    // message of 12. A packet filled by String2Packet counts only the message, as
    // PacketTextRoundTripAndRefusals shows with 3.
    const std::string frame(reinterpret_cast<const char*>(p.getMessageBody()), size_t(p.getMessageLen()));
    EXPECT_EQ(Bytes({0, 12, 0, 0, 0x80, 0x3F, 0, 0, 0xFF, 0xFE, 1, 2, 3, 4}), frame) << Hex(frame);
}

TEST_F(LobbyWire, WritersGrowTheBufferAndStopAtOneFrame)
{
    DataPacketLobby p;
    const std::string big(5000, 'x');
    EXPECT_TRUE(p.addQueryString(big.data(), int16_t(big.size())));
    EXPECT_EQ(8192, p.getCapacity());
    // 5002 is the 5000 characters plus two bytes, more than 4096 and less than 8192, hence the
    // capacity expected above.
    EXPECT_EQ(5002, p.getPosition());
    // The loop ends only because the writer refuses a string that no longer fits; a writer that
    // kept growing its buffer would never leave it.
    while (p.addQueryString(big.data(), int16_t(big.size()))) {
    }
    EXPECT_LE(p.getPosition(), DataPacketLobby::MaxCapacity);
    // Fewer than 5000 bytes may be left at the end. So the refusal came because one more string
    // would have passed MaxCapacity and not earlier, and the refused call did not move the
    // position.
    EXPECT_GT(p.getPosition(), DataPacketLobby::MaxCapacity - 5000);
}

TEST_F(LobbyWire, ReadersStopAtTheMessageNotAtTheBuffer)
{
    // ok is the expected return value, and the text pointer must agree with it: null after a
    // refusal, an allocated string after a success. That is how a caller tells an empty blob,
    // which gives a non-null "", from one that could not be read.
    struct SReadCase { std::string body; const char* what; bool ok; std::string value; };
    const SReadCase cases[] = {
        {Bytes({0, 2, 'a', 'b'}), "string", true, "ab"},
        {Bytes({0, 0}), "string", false, ""},                 // an empty string is no string
        {Bytes({0, 0}), "blob", true, ""},                    // an empty blob is an empty text
        {Bytes({0, 3, 'a'}), "blob", false, ""},              // runs past the message
        {Bytes({0, 3, 'a'}), "string", false, ""},
        {Bytes({0x80, 0, 'a'}), "blob", false, ""},           // a negative length
        {Bytes({0}), "blob", false, ""},
    };
    for (const SReadCase& c : cases) {
        DataPacketLobby p;
        p.setMessageBody(reinterpret_cast<const unsigned char*>(c.body.data()), int32_t(c.body.size()));
        char* text = nullptr;
        int16_t n = -1;
        // Both readers take a two-byte length and then the characters; they differ only on length
        // 0. For 80 00 the length is -32768 when read as a signed short, and it has to be refused
        // before it is used as a size.
        const bool ok = std::string(c.what) == "blob" ? p.getBlob(text, n) : p.getShortLenString(text, n);
        EXPECT_EQ(c.ok, ok) << c.what << " " << Hex(c.body);
        EXPECT_EQ(c.ok, text != nullptr) << Hex(c.body);
        if (text) {
            EXPECT_EQ(c.value, std::string(text));
        }
        // The reader hands over an array the caller must free with delete[]. After a refusal the
        // pointer is still null, for which delete[] does nothing.
        delete[] text;
    }
    DataPacketLobby p;
    const std::string three = Bytes({1, 2, 3});
    p.setMessageBody(reinterpret_cast<const unsigned char*>(three.data()), 3);
    int32_t i = 7;
    // An int needs four bytes and three are there. The failed read sets the output to 0,
    // overwriting the 7, but consumes nothing: the short read next still starts at the first byte
    // and gives 0x0102, which leaves one byte for getByte.
    EXPECT_FALSE(p.getInt(i));
    EXPECT_EQ(0, i);
    int16_t s = 0;
    EXPECT_TRUE(p.getShort(s));
    EXPECT_EQ(0x0102, s);
    unsigned char b = 0;
    EXPECT_TRUE(p.getByte(b));
    EXPECT_FALSE(p.getByte(b));
}

TEST_F(LobbyWire, PacketTextRoundTripAndRefusals)
{
    DataPacketLobby p;
    const std::string text = Bytes({0, 3, 'a', 'b', 'c', 'z'});
    // The return value is the number of bytes used, the two length bytes and the three of the
    // body, so a caller can go on behind it. The trailing 'z' belongs to whatever comes next and
    // is not touched.
    EXPECT_EQ(5, p.String2Packet(text.data(), int32_t(text.size())));
    EXPECT_EQ(3, p.getMessageLen());
    // Four bytes hold the prefix and only two of the three body bytes it promises. The refusal
    // leaves the packet as it was: Packet2String below still writes the earlier "abc".
    EXPECT_EQ(-1, p.String2Packet(text.data(), 4));  // the body does not fit in what was given
    char out[8] = {};
    int32_t n = 4;
    EXPECT_FALSE(p.Packet2String(out, n)) << "the buffer is too small";
    // n goes in as the size of the buffer and comes back as the number of bytes written, so it has
    // to be set again before each call. The frame needs 2 + 3 = 5 bytes, which 4 cannot hold and 8
    // can.
    n = 8;
    ASSERT_TRUE(p.Packet2String(out, n));
    EXPECT_EQ(5, n);
    EXPECT_EQ(text.substr(0, 5), std::string(out, 5));
}

TEST_F(LobbyWire, LoginAndKeepAliveFrames)
{
    auto c = Connected();
    // The length 0x0F is 15: two bytes 01 02, four of type 5, four for the 7, two of string
    // length, two for "ab" and one for the last argument. With the prefix the frame has 17 bytes.
    c->sendLobbyLoginPackage(7, "ab", 2, 1);
    EXPECT_EQ(Bytes({0x00, 0x0F, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x61,
                     0x62, 0x01}),
              wire->sent)
        << Hex(wire->sent);
    wire->sent.clear();
    // The clock has stood still since Connected(), so the idle time is now exactly 10000 ms. The
    // limit is exclusive: the keep-alive goes out one millisecond later.
    onlinetestsupport::g_now += 10000;
    EXPECT_FALSE(c->keepConnectionAlive()) << "10000 ms are not more than 10000";
    onlinetestsupport::g_now += 1;
    EXPECT_TRUE(c->keepConnectionAlive());
    EXPECT_EQ(Bytes({0x00, 0x06, 0x01, 0x02, 0x00, 0x00, 0x00, 0x09}), wire->sent) << Hex(wire->sent);
    // Sending the keep-alive starts the idle time again, so 5000 ms later none is due.
    onlinetestsupport::g_now += 5000;
    EXPECT_FALSE(c->keepConnectionAlive());
}

TEST_F(LobbyWire, RequestsCarryTheirFieldsInOrder)
{
    auto c = Connected();
    // An object with a count but no values is not the same as a null pointer on the wire: the
    // create request ends in two zero bytes with this object and in three with nullptr. The server
    // reads by position, so neither form may be replaced by the other.
    CLobbyParameterAndQuery empty("GAME_PARAM_COUNT: 3\n");
    struct SRequestCase { const char* what; std::function<void()> send; std::string fields; };
    // Each row lists only what follows the first eight bytes, that is the length prefix, 01 02 and
    // the type. Numbers are high byte first, so lobby 258 in the join row appears as 0, 0, 1, 2,
    // and a null string with length 0 still writes its two length bytes. Requests without fields,
    // such as the launch, send just those eight bytes.
    const SRequestCase cases[] = {
        {"list, no conditions", [&] { c->sendGetLobbyListPackage(13, 5, 50, 0, nullptr, 0); },
         Bytes({0, 0, 0, 5, 50, 0, 0, 0, 0, 0, 0})},
        {"game parameters, no conditions", [&] { c->sendSetGameParameter("m1", 2, nullptr); }, Bytes({0, 2, 'm', '1'})},
        {"create, conditions without entries",
         [&] { c->sendCreateLobbyPackage("ab", 1, 0, 4, "g", 1, nullptr, 0, &empty); },
         Bytes({0, 2, 'a', 'b', 1, 0, 0, 4, 0, 1, 'g', 0, 0})},
        {"create, no conditions", [&] { c->sendCreateLobbyPackage("ab", 1, 0, 4, "g", 1, nullptr, 0, nullptr); },
         Bytes({0, 2, 'a', 'b', 1, 0, 0, 4, 0, 1, 'g', 0, 0, 0})},
        {"create with accounts",
         [&] { c->sendCreateLobbyPackageWithGameCenter("ab", 1, 0, 4, "g", 1, nullptr, 0, &empty, {"x", "yz"}); },
         Bytes({0, 2, 'a', 'b', 1, 0, 0, 4, 0, 1, 'g', 0, 0, 2, 0, 1, 'x', 0, 2, 'y', 'z'})},
        {"login with an account", [&] { c->sendLobbyLoginPackageWithGameCenter(7, "ab", 2, 0, 1, "acc", nullptr); },
         Bytes({0, 0, 0, 7, 0, 2, 'a', 'b', 0, 1, 0, 3, 'a', 'c', 'c'})},
        {"join", [&] { c->sendJoinLobbyPackage(258, 1, nullptr, 0); }, Bytes({0, 0, 1, 2, 1, 0, 0})},
        {"status", [&] { c->sendSetPlayerStatusPackage(3); }, Bytes({3})},
        {"launch", [&] { c->sendLunchLobbyGamePackage(); }, std::string()},
        {"for name", [&] { c->sendGetLobbyForName(97, "ab"); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'})},
        {"for friend", [&] { c->sendGetLobbyForFriend(54, 9, 1, 1, "\0\1x", 3, nullptr); },
         Bytes({0, 0, 0, 9, 1, 0, 0, 0, 0, 1, 1, 0, 1, 'x'})},
        {"kick out, empty name writes nothing", [&] { c->sendKickOutPackage(""); }, std::string()},
    };
    for (const SRequestCase& rc : cases) {
        wire->sent.clear();
        rc.send();
        // This has to stop the test, because substr(8) throws on a string shorter than 8. At
        // exactly 8 it gives an empty string, which is right for requests without fields.
        ASSERT_GE(wire->sent.size(), 8u) << rc.what;
        EXPECT_EQ(rc.fields, wire->sent.substr(8)) << rc.what << ": " << Hex(wire->sent);
        // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would turn
        // negative and spoil the sum. The prefix does not count its own two bytes, hence the size
        // minus 2.
        const size_t length = (uint8_t(wire->sent[0]) << 8) | uint8_t(wire->sent[1]);
        EXPECT_EQ(wire->sent.size() - 2, length) << rc.what;
    }
}

TEST_F(LobbyWire, FramesAssembleFromAnySplitOfTheStream)
{
    // The 18 bytes are 01 02, type 6, a zero int and the strings "n1" and "s1", with two bytes of
    // length before each string.
    const std::string message = Bytes({1, 2, 0, 0, 0, 6, 0, 0, 0, 0, 0, 2, 'n', '1', 0, 2, 's', '1'});
    // A chunk of 1 splits even the two-byte length prefix, 2 separates it from the message, 3 cuts
    // across both, and 1000 delivers the whole frame at once.
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(1000)}) {
        wire = std::make_shared<SLobbyWire>();
        auto c = Connected();
        wire->incoming = Bytes({0, int(message.size())}) + message;
        wire->recvChunk = chunk;
        // At one byte per call the 20 bytes of the frame need about 20 calls. The bound of 64
        // keeps the test from hanging when the connection stops reading.
        for (int i = 0; i < 64 && wire->incoming.size(); ++i)
            c->receiveDataLen();
        // This call finds nothing left to read. It must neither disturb the finished message nor
        // disconnect.
        c->receiveDataLen();
        std::unique_ptr<DataPacket> p(c->getNextIncomingPacket());
        ASSERT_TRUE(p) << "chunk " << chunk;
        EXPECT_EQ(int32_t(message.size()), p->getMessageLen()) << "the length bytes are not part of it";
        EXPECT_EQ(6, TypeOf(p.get()));
        EXPECT_TRUE(c->isConnected());
    }
}

TEST_F(LobbyWire, FramesOf4096AreTakenAndLargerOnesDisconnect)
{
    struct SFrameCase { int length; bool kept; };
    // 4096 is the largest length accepted. A length of 0 is treated like one that is too large,
    // since a message without a header and type is not valid, and after either the connection is
    // dropped because the start of the next frame can no longer be known.
    const SFrameCase cases[] = {{4096, true}, {4097, false}, {0, false}, {65535, false}};
    for (const SFrameCase& fc : cases) {
        wire = std::make_shared<SLobbyWire>();
        auto c = Connected();
        std::string body(size_t(fc.length), '\0');
        // The header and type are written only where they fit. For length 0, replace would
        // otherwise insert six bytes and the body would no longer match its prefix.
        if (fc.length >= 6)
            body.replace(0, 6, Bytes({1, 2, 0, 0, 0, 10}));
        // The prefix is high byte first: 4096 is sent as 10 00 and 4097 as 10 01, so the two cases
        // differ by a single bit on the wire.
        wire->incoming = Bytes({fc.length >> 8, fc.length & 255}) + body;
        for (int i = 0; i < 8 && c->isConnected(); ++i)
            c->receiveDataLen();
        std::unique_ptr<DataPacket> p(c->getNextIncomingPacket());
        EXPECT_EQ(fc.kept, p != nullptr) << fc.length;
        EXPECT_EQ(fc.kept, c->isConnected()) << fc.length;
        if (p) {
            EXPECT_EQ(fc.length, p->getMessageLen());
        }
    }
}

TEST_F(LobbyWire, AClosedStreamDisconnectsAndAReadErrorWaits)
{
    auto c = Connected();
    c->receiveDataLen();  // nothing yet: Recv fails, the connection stays
    EXPECT_TRUE(c->isConnected());
    // A socket with nothing to read and a stream ended by the peer must not be confused: the first
    // is normal between frames, the second is final and closes our socket too.
    wire->peerClosed = true;
    c->receiveDataLen();
    EXPECT_FALSE(c->isConnected());
    EXPECT_TRUE(wire->closed);
    c->addOutgoingPacket(new DataPacketLobby());  // deleted unsent
    EXPECT_TRUE(wire->sent.empty());
    EXPECT_FALSE(c->connect()) << "a closed connection never connects again";
}

TEST_F(LobbyWire, APartialSendKeepsItsTail)
{
    auto c = Connected();
    wire->sendLimit = 3;
    // The login frame has 17 bytes and the launch frame 8. Only three bytes of the login get out,
    // and queueing the second frame must not send any of it: its bytes would land in the middle of
    // the login and the server could not find the frame borders again.
    c->sendLobbyLoginPackage(7, "ab", 2, 1);
    c->sendLunchLobbyGamePackage();
    EXPECT_EQ(3u, wire->sent.size());
    EXPECT_EQ(3, c->getHeadBytesSent());
    // The head frame has 14 bytes left and the other one 8. At three bytes per call that takes 5 +
    // 3 = 8 calls, well inside the bound.
    for (int i = 0; i < 20 && c->hasOutgoing(); ++i)
        c->sendData();
    EXPECT_FALSE(c->hasOutgoing());
    EXPECT_EQ(Bytes({0x00, 0x0F, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x61,
                     0x62, 0x01, 0x00, 0x06, 0x01, 0x02, 0x00, 0x00, 0x00, 0x2A}),
              wire->sent)
        << Hex(wire->sent);

    wire->sendLimit = 0;  // the socket takes nothing: the frame waits
    c->sendLeaveLobbyPackage();
    c->sendData();
    EXPECT_TRUE(c->hasOutgoing());
    // Taking zero bytes and failing are different answers from the socket. Zero leaves the frame
    // queued for a later call; an error disconnects, which also empties the queue, so the waiting
    // leave request is lost.
    wire->sendFails = true;
    c->sendData();
    EXPECT_FALSE(c->isConnected()) << "a send error disconnects";
    EXPECT_FALSE(c->hasOutgoing());
}

TEST_F(LobbyWire, RetryCopyHoldsTheLastRequest)
{
    auto c = Connected();
    c->sendGetLobbyInfo(5);
    const std::string first = wire->sent;
    wire->sent.clear();
    // A retry repeats the last request byte for byte from a kept copy, although its frame has long
    // left the send queue.
    c->sendRetryData();
    EXPECT_EQ(first, wire->sent);
    wire->sent.clear();
    onlinetestsupport::g_now += 20000;
    // 20000 ms idle is more than 10000, so a keep-alive goes out first. Were it stored as the last
    // request, the retry would send a second keep-alive and the real request would be lost.
    c->keepConnectionAlive();
    c->sendRetryData();
    EXPECT_EQ(Bytes({0, 6, 1, 2, 0, 0, 0, 9}) + first, wire->sent) << "a keep-alive is no request";
}

// ---- Game parameters --------------------------------------------------------------------------

TEST(LobbyParameters, PacksTheTypedBlock)
{
    CLobbyParameterAndQuery q("GAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n");
    ASSERT_EQ(3, q.GetCount());
    int length = -1;
    char* block = q.PackParameter(length);
    // Without any value there is no block at all: null and length 0, not a block with a count of
    // 0. Callers have to test the pointer before they read from it.
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0, length);
    q.SetParameterValue(1, "ab");
    block = q.PackParameter(length);
    ASSERT_NE(nullptr, block);
    // The block is a count of entries, then for each entry its index, its type from the
    // configuration and the text behind the bytes 0, 2. So 01 | 01 02 | 00 02 61 62 is one entry,
    // index 1, type 2, "ab".
    EXPECT_EQ(Bytes({0x01, 0x01, 0x02, 0x00, 0x02, 0x61, 0x62}), std::string(block, size_t(length)));
    EXPECT_EQ(0, block[length]) << "one zero byte past the block";
    // PackParameter allocates a new block on each call, and the caller frees it with delete[].
    delete[] block;

    q.AddQueryCondition(1, CLobbyParameterAndQuery::CompareEqual, "c");  // replaces the value
    // Index 0 is set after index 1 and still comes first in the block, as entries are written by
    // index and not in the order they were set. Indices 3 and -1 lie outside the count of 3 and
    // are ignored, and a null value leaves index 2 without an entry, so the count is 2.
    q.SetParameterValue(0, "z");
    q.SetParameterValue(3, "out of range");
    q.SetParameterValue(-1, "out of range");
    q.SetParameterValue(2, nullptr);
    block = q.PackParameter(length);
    EXPECT_EQ(Bytes({2, 0, 1, 0, 1, 'z', 1, 2, 0, 1, 'c'}), std::string(block, size_t(length)));
    delete[] block;
}

TEST(LobbyParameters, ReadsCountAndTypesFromTheConfiguration)
{
    struct SConfigCase { const char* text; int count; std::vector<int> types; };
    const SConfigCase cases[] = {
        {"GAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n", 3, {1, 2, 0}},
        {"GAME_PARAM_COUNT: 25\n", 10, {}},
        {"GAME_PARAM_COUNT: 2\nGAME_PARAM_TYPE: 4|5|6|7\n", 2, {4, 5, 0}},
        {"OGI: 1\n\nGAME_PARAM_COUNT: 3\n", 0, {}},            // a blank line ends the scan
        {"GAME_PARAM_COUNT : 3\n", 0, {}},                    // the space keeps the key from matching
        {"\r\nGAME_PARAM_COUNT: 2\r\n", 2, {}},               // a lone carriage return is no blank line
        {"GAME_PARAM_TYPE: 1|2\nGAME_PARAM_COUNT: 2\n", 2, {0, 0}},  // the count must come first
        {"GAME_PARAM_COUNT: -4\n", 0, {}},
        {"GAME_PARAM_COUNT: 2\nGAME_PARAM_TYPE: 1234567890|3\n", 2, {0, 3}},  // a field over 9 characters
    };
    for (const SConfigCase& c : cases) {
        CLobbyParameterAndQuery q(c.text);
        EXPECT_EQ(c.count, q.GetCount()) << c.text;
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(c.types[i], q.GetType(int(i))) << c.text << " index " << i;
    }
}

} // namespace

// The lobby client against our lobby test server on 127.0.0.1: connecting, logging in, rooms,
// replies matched to the requests that wait for them (several at once), the reply time-out on the
// test clock, the server's bytes arriving one at a time, and the addresses the client accepts.
namespace {

// The lobby states seen in these tests are 0 without a connection, 1 connected, 2 logged in, 3 in
// a room and 5 in game. Requests are made directly on the client, and their outcome is read from
// the recorder, whose entries name the callback and its number.
class LobbyClient : public ::testing::Test
{
protected:
    // A client logged in as name, its callbacks in rec.
    std::unique_ptr<OVQorvexMPLobby> LoggedIn(LobbyRecorder& rec, const char* name)
    {
        // The client keeps a pointer to rec, so rec has to outlive it. The tests declare the
        // recorder before the client for that reason: locals are destroyed in reverse order.
        std::unique_ptr<OVQorvexMPLobby> client(new OVQorvexMPLobby(&rec, nullptr));
        client->mpSendEstablishConnection();
        EXPECT_TRUE(Run(*client, [&] { return rec.Has("connected"); }));
        EXPECT_EQ(1, client->GetLobbyState());
        client->mpSendLobbyLogin(client->GetGameID(), name, int(std::strlen(name)), 0);
        EXPECT_TRUE(Run(*client, [&] { return rec.Has("login"); }));
        EXPECT_EQ(2, client->GetLobbyState());
        return client;
    }
    static bool Run(OVQorvexMPLobby& client, const std::function<bool()>& done)
    {
        // Only this one client is updated while it waits. What the server sends to a second client
        // in the meantime stays unread until that client is run, which is why the tests below wait
        // for host and guest in turn.
        return Pump([&] { client.Update(); }, done, 4000);
    }

    // The service belongs to the fixture: it is up before a test makes its first client, which
    // takes its address from the configuration when given none, and it goes down after the
    // clients, which are locals of the test body.
    LobbyService service;
};

TEST_F(LobbyClient, LogsInCreatesListsAndJoins)
{
    LobbyRecorder hostRec, guestRec;
    auto host = LoggedIn(hostRec, "ann");
    EXPECT_EQ(4711, host->GetGameID()) << "from OGI";
    host->mpSendCreateLobby("ann", 1, 0, 4, "map=1", 5, "p", 1, nullptr);
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("create 101"); }));
    EXPECT_EQ(3, host->GetLobbyState());
    EXPECT_TRUE(host->mpIsMaster());

    auto guest = LoggedIn(guestRec, "bob");
    // A page size below 1 is raised, not passed on: the -3 leaves as the single byte 1 behind the
    // four zero bytes of the first index, which the frame check below confirms.
    guest->mpSendGetLobbyList(0, -3, 0, nullptr, 0);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("list 1"); })) << "one room";
    const auto list = service.server.Requests().back();
    EXPECT_EQ(13, list.type);
    EXPECT_EQ(Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}), list.frame.substr(8)) << "first 0, page size 1";

    guest->mpSendJoinLobby(101, 0, nullptr, 0);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("join 2"); })) << "two players";
    EXPECT_EQ(3, guest->GetLobbyState());
    EXPECT_FALSE(guest->mpIsMaster());
    // The notification was sent when the guest joined, but the host has not been updated since.
    // This run is where it gets read.
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("push 17"); })) << "the host hears of the guest";

    guest->mpSendSetPlayerStatus(3);
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("param 40"); }));
    // The guest is ready and the host is not. The server's refusal 16416 is a function error, so
    // the host keeps its connection and its room, and the same launch succeeds once it has said
    // ready.
    host->mpSendLaunchLobbyGame();
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("function 16416"); })) << "the host is not ready";
    host->mpSendSetPlayerStatus(3);
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("param 40"); }));
    host->mpSendLaunchLobbyGame();
    // 50 is the last of the three things a launch brings. Waiting for it lets the checks below
    // look for the launch reply and notification 44 without waiting again.
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("push 50"); }));
    EXPECT_TRUE(hostRec.Has("launch"));
    EXPECT_TRUE(hostRec.Has("push 44"));
    EXPECT_EQ(5, host->GetLobbyState());
    ASSERT_TRUE(Run(*guest, [&] { return guestRec.Has("push 50"); }));
    EXPECT_EQ(5, guest->GetLobbyState()) << "notification 44 puts the lobby in game";

    host->mpSendDisconnect();
    ASSERT_TRUE(Run(*host, [&] { return hostRec.Has("disconnected"); }));
    EXPECT_EQ(0, host->GetLobbyState());
}

TEST_F(LobbyClient, RequestsBeforeLoginAndRepeatedConnects)
{
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    ASSERT_TRUE(Run(client, [&] { return rec.Has("connected"); }));
    const size_t before = service.server.Requests().size();
    client.mpSendGetLobbyList(0, 0, 50, nullptr, 0);
    // The refusal comes from the client itself, inside the call: there is no Update between the
    // request and this check.
    EXPECT_EQ("network 50", rec.events.back());
    EXPECT_EQ(50, client.GetLastError());
    rec.events.clear();
    client.mpSendEstablishConnection();
    EXPECT_EQ(std::vector<std::string>{"connected"}, rec.events) << "answered at once";
    // These turns would carry out anything wrongly left in the send queue, so an unchanged request
    // count means that nothing was queued.
    for (int i = 0; i < 20; ++i)
        client.Update();
    EXPECT_EQ(before, service.server.Requests().size()) << "nothing was sent";
    EXPECT_EQ(1, service.server.ConnectionCount());
}

// A login asked of a client that never connected is the network error of a failed connect,
// for both forms of the login; nothing reaches the server and the client can still connect.
TEST_F(LobbyClient, ALoginBeforeAnyConnectionIsANetworkError)
{
    struct SCase
    {
        const char* what;
        std::function<void(OVQorvexMPLobby&)> login;
    };
    const SCase cases[] = {
        {"the lobby login", [](OVQorvexMPLobby& c) { c.mpSendLobbyLogin(c.GetGameID(), "ann", 3, 0); }},
        {"the login with an account", [](OVQorvexMPLobby& c) {
             c.mpSendLobbyLoginWithGameCenter(c.GetGameID(), "ann", 3, 0, 1, "account", "alias");
         }},
    };
    for (const SCase& c : cases) {
        LobbyRecorder rec;
        OVQorvexMPLobby client(&rec, nullptr);
        // The server is shared by both cases and the first one ends with a connection, so the
        // count is taken anew for each case.
        const int connections = service.server.ConnectionCount();
        c.login(client);
        EXPECT_EQ(std::vector<std::string>{"network -2"}, rec.events) << c.what;
        EXPECT_EQ(-2, client.GetLastError()) << c.what;
        EXPECT_EQ(0, client.GetLobbyState()) << c.what;
        // The failed login must not start a connection in the background that a later Update would
        // bring up.
        for (int i = 0; i < 20; ++i)
            client.Update();
        EXPECT_EQ(connections, service.server.ConnectionCount()) << c.what;
        client.mpSendEstablishConnection();
        EXPECT_TRUE(Run(client, [&] { return rec.Has("connected"); })) << c.what;
        EXPECT_EQ(1, client.GetLobbyState()) << c.what;
    }
}

TEST_F(LobbyClient, RepliesTimeOutAfter18000MsNotBefore)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.SetSilent(true);
    client->mpSendGetLobbyInfo(5);
    // Exactly 18000 ms is still in time; the reply is late only from 18001. On the time-out the
    // client drops to state 0 and forgets the request, so nothing is pending afterwards.
    g_now += 18000;
    client->Update();
    EXPECT_FALSE(rec.Has("network 16434"));
    EXPECT_EQ(2, client->GetLobbyState());
    g_now += 1;
    client->Update();
    EXPECT_EQ("network 16434", rec.events.back());
    EXPECT_EQ(0, client->GetLobbyState());
    EXPECT_EQ(OVQorvexMPLobby::PENDING_NONE, client->GetPending());

    // Before login the same silence is error 41.
    LobbyRecorder early;
    OVQorvexMPLobby fresh(&early, nullptr);
    fresh.mpSendEstablishConnection();
    // Phase 2 is reached even though the silent server answers nothing. The client is then waiting
    // for the reply to its establish frame, and the time-out has to catch it there.
    ASSERT_TRUE(Run(fresh, [&] { return fresh.GetConnectionPhase() == 2; }));
    g_now += 18001;
    fresh.Update();
    EXPECT_EQ("network 41", early.events.back());

    // An auto-match request waits without limit.
    service.server.SetSilent(false);
    // The server has to answer again for this login and is silenced only afterwards, so that just
    // the auto-match request stays without a reply.
    LobbyRecorder matcher;
    auto patient = LoggedIn(matcher, "cid");
    service.server.SetSilent(true);
    patient->mpSendAutoMatchRequest("g", 1, "p", 1, 1, 2, 0xFFFF);
    // 60000 ms is more than three times the limit for other requests. Applying that limit here
    // would end a search that is merely still looking for players.
    g_now += 60000;
    patient->Update();
    EXPECT_FALSE(matcher.Has("network 16434"));
}

TEST_F(LobbyClient, OnlyThePendingRequestsReplyCounts)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.SetSilent(true);
    client->mpSendGetLobbyInfo(5);  // pending 13, waits for 23
    // The wrong reply is sent before the right one. Once error 40 has arrived the client must have
    // passed the 14 already, so the missing "list 0" proves that it was dropped and not just late.
    service.server.SendRaw(0, LobbyTestServer::Frame(14, LobbyTestServer::I32(0) + LobbyTestServer::I32(0)));
    service.server.SendRaw(0, LobbyTestServer::Frame(23, std::string()));  // no result: error 40
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("network 40"); }));
    EXPECT_FALSE(rec.Has("list 0")) << "14 does not answer 13";
    EXPECT_EQ(2, client->GetLobbyState()) << "the connection stays";

    // 57 only while an auto-match runs; 16433 is an accepted outcome, 5 an error.
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(0)));
    // It reaches the client's socket once the server has written it; the client's next frames
    // read it and drop it.
    ASSERT_TRUE(Run(*client, [&] { return service.server.Unsent(0) == 0; }));
    Frames([&] { client->Update(); }, 10);
    client->mpSendAutoMatchRequest("g", 1, "p", 1, 1, 2, 0xFFFF);
    // 16433 does not end the auto-match: the next 57, with result 5, is still taken as its answer
    // and reported as an error.
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(16433)));
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("automatch 16433"); }));
    EXPECT_FALSE(rec.Has("automatch 0")) << "the first 57 came before the request";
    service.server.SendRaw(0, LobbyTestServer::Frame(57, LobbyTestServer::I32(5)));
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("function 5"); }));
}

// The room says its ready and, before the ready's reply came, the room's maker asks for something
// else in the same frame. Each reply answers its own request, in the order they were made: the
// ready's reply is not dropped for the later request (it used to be, as the later request took
// the client's one pending place, and the player was never counted ready).
TEST_F(LobbyClient, ARequestMadeBeforeTheReadysReplyLosesNoReply)
{
    struct SCase
    {
        const char* what;
        std::function<void(OVQorvexMPLobby&)> second;
        const char* answer;
    };
    const SCase cases[] = {
        {"a kick", [](OVQorvexMPLobby& c) { c.mpSendKickOut("nobody"); }, "function 16422"},
        {"the player's parameters", [](OVQorvexMPLobby& c) { c.mpSendSetUserParameter("2|0|0", 5); }, "param 37"},
        {"the room's parameters", [](OVQorvexMPLobby& c) { c.mpSendSetGameParameter("map=3", 5, nullptr); },
         "param 34"},
        {"a second ready", [](OVQorvexMPLobby& c) { c.mpSendSetPlayerStatus(3); }, "param 40"},
        {"the launch", [](OVQorvexMPLobby& c) { c.mpSendLaunchLobbyGame(); }, "launch"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyRecorder rec;
        // Each case logs in under a new name, since a second login of one account ends the session
        // of the first.
        const std::string name = "maker" + std::to_string(++n);
        auto client = LoggedIn(rec, name.c_str());
        client->mpSendCreateLobby(name.c_str(), 1, 0, 4, "map=1", 5, "p", 1, nullptr);
        ASSERT_TRUE(Run(*client, [&] { return client->GetLobbyState() == 3; }));
        // Events from connecting and creating the room are dropped, so that the list below holds
        // the answers to the two requests and nothing else.
        rec.events.clear();

        client->mpSendSetPlayerStatus(3);
        c.second(*client);
        // No Update has run between the two requests, so neither reply can have been read. This is
        // what makes both of them wait at once.
        EXPECT_EQ(2, client->GetAwaitedCount());
        EXPECT_EQ(OVQorvexMPLobby::PENDING_STATUS, client->GetPending()) << "the oldest waits first";
        ASSERT_TRUE(Run(*client, [&] { return client->GetAwaitedCount() == 0; }));
        std::vector<std::string> answers;
        // Notifications are sent by the server on its own account and may fall between the
        // replies. They answer no request and are left out before the order is compared.
        for (const std::string& e : rec.events)
            if (e.compare(0, 5, "push ") != 0)
                answers.push_back(e);
        // A refusal is an answer as well: the kick of an unknown player and its function error
        // take that request off the queue just as a success would.
        EXPECT_EQ((std::vector<std::string>{"param 40", c.answer}), answers);
        EXPECT_EQ(OVQorvexMPLobby::PENDING_NONE, client->GetPending());
        EXPECT_FALSE(client->IsWaiting());
    }
}

// With two requests waiting, the reply time-out runs from the oldest: a later request does not put
// it off, and once the oldest is answered the next one's own time counts.
TEST_F(LobbyClient, TheReplyTimeOutRunsFromTheOldestWaitingRequest)
{
    for (const bool firstAnswered : {false, true}) {
        SCOPED_TRACE(firstAnswered ? "the first answered" : "neither answered");
        LobbyRecorder rec;
        auto client = LoggedIn(rec, firstAnswered ? "ann" : "bob");
        service.server.SetSilent(true);
        // All later times are set from this start, not added up. The first request is made at
        // start and the second at start + 10000, so their limits are passed at start + 18001 and
        // start + 28001.
        const uint32_t start = g_now;
        client->mpSendGetLobbyInfo(5);
        g_now += 10000;
        client->mpSendGetPlayerCounter();
        if (firstAnswered) {
            // Connections are numbered in the order the server took them, and the loop has one
            // client per round, so the last number is the current client's. The result 16399 is an
            // error but still answers the first request.
            service.server.SendRaw(service.server.ConnectionCount() - 1,
                                   LobbyTestServer::Frame(23, LobbyTestServer::I32(16399)));
            ASSERT_TRUE(Run(*client, [&] { return rec.Has("function 16399"); }));
            EXPECT_EQ(OVQorvexMPLobby::PENDING_PLAYER_COUNTER, client->GetPending());
        }
        g_now = start + 18000;
        client->Update();
        EXPECT_FALSE(rec.Has("network 16434"));
        g_now = start + 18001;
        client->Update();
        EXPECT_EQ(!firstAnswered, rec.Has("network 16434")) << "18001 ms after the first request";
        if (firstAnswered) {
            // The second request now heads the queue, and its own 18000 ms count from the moment
            // it was made, not from the moment it became the oldest.
            g_now = start + 10000 + 18001;
            client->Update();
            EXPECT_TRUE(rec.Has("network 16434")) << "18001 ms after the second request";
        }
        EXPECT_EQ(0, client->GetLobbyState());
        EXPECT_EQ(OVQorvexMPLobby::PENDING_NONE, client->GetPending());
        // The next round has to log in again, which needs a server that answers.
        service.server.SetSilent(false);
    }
}

TEST_F(LobbyClient, AFailedLoginStillCountsAsLoggedIn)
{
    // The reply to the login carries a nonzero result. The client reports it as a function error
    // and moves to state 2 all the same, so whoever needs to know whether a login succeeded must
    // go by the callback and not by the state.
    service.server.SetResult(6, 16464);
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    ASSERT_TRUE(Run(client, [&] { return rec.Has("connected"); }));
    client.mpSendLobbyLogin(1, "ann", 3, 0);
    ASSERT_TRUE(Run(client, [&] { return rec.Has("function 16464"); }));
    EXPECT_EQ(2, client.GetLobbyState());
    EXPECT_FALSE(rec.Has("login"));
}

TEST_F(LobbyClient, TheServersBytesOneAtATime)
{
    service.server.SetSplit(1);
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    // The parameter text has 33 characters, so the reply frames cover a create with a longer body,
    // each byte of them arriving on its own.
    client->mpSendCreateLobby("ann", 1, 0, 4, "a much longer game parameter text", 33, "p", 1, nullptr);
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("create 101"); }));
}

TEST_F(LobbyClient, KeepAliveAfterMoreThanTenSecondsIdle)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    g_now += 10000;
    client->Update();
    // Now 10001 ms have passed. The second Update at the same time checks that the keep-alive
    // restarted the idle time: it must not send another one.
    g_now += 1;
    client->Update();
    client->Update();
    ASSERT_TRUE(Pump([&] { client->Update(); }, [&] { return service.server.RequestCount(9) == 1; }));
    // The idle time is counted from the keep-alive, so after 5000 ms the count at the server has
    // to stay at one.
    g_now += 5000;
    for (int i = 0; i < 20; ++i)
        client->Update();
    EXPECT_EQ(1u, service.server.RequestCount(9));
}

TEST_F(LobbyClient, ALostServerIsANetworkError)
{
    LobbyRecorder rec;
    auto client = LoggedIn(rec, "ann");
    service.server.Stop();
    ASSERT_TRUE(Run(*client, [&] { return rec.Has("network -2"); }));
    EXPECT_EQ(0, client->GetLobbyState());

    // Nothing listens on a port we held and closed: the connect fails.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, which makes the system pick a free one; getsockname then tells which.
    // The socket is bound but never listens, so after the close a connection to that port is
    // refused.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    ASSERT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(s);
    LobbyRecorder refused;
    OVQorvexMPLobby nowhere(&refused, ("socket://127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str());
    nowhere.mpSendEstablishConnection();
    ASSERT_TRUE(Run(nowhere, [&] { return refused.Has("network -2"); }));
    // Phase 3 is where a failed connect ends, and the caller learns of it through the same error
    // -2 as for a connection lost later.
    EXPECT_EQ(3, nowhere.GetConnectionPhase());
}

TEST_F(LobbyClient, AGivenAddressWinsAndBadAddressesAreRefused)
{
    LobbyRecorder rec;
    OVQorvexMPLobby given(&rec, "socket://lobby.test:9123");
    EXPECT_EQ("lobby.test", given.GetHost());
    EXPECT_EQ(9123, given.GetPort());
    OVQorvexMPLobby configured(&rec, nullptr);
    EXPECT_EQ("127.0.0.1", configured.GetHost());
    EXPECT_EQ(service.port, configured.GetPort());

    struct SAddressCase { const char* text; bool ok; const char* host; int port; };
    const SAddressCase cases[] = {
        {"socket://10.0.0.2:9000", true, "10.0.0.2", 9000},
        {"socket://lobby.example-1.test:1", true, "lobby.example-1.test", 1},
        {"socket://lobby.test", true, "lobby.test", 9000},   // no port: the default
        {"socket://lobby.test:0", false, "", 0},
        {"socket://lobby.test:65536", false, "", 0},
        {"socket://lobby.test:12ab", false, "", 0},
        {"socket://:9000", false, "", 0},
        {"socket://300.1.1.1:9000", false, "", 0},
        {"socket://1.2.3:9000", false, "", 0},
        {"socket://-bad.test:9000", false, "", 0},
        {"socket://a b:9000", false, "", 0},
        {"socket://a/../b:9000", false, "", 0},
        {"http://lobby.test:9000", false, "", 0},
    };
    for (const SAddressCase& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(c.ok, LobbyAddress::Parse(c.text, host, port)) << c.text;
        EXPECT_EQ(c.host, host) << c.text;
        EXPECT_EQ(c.port, port) << c.text;
    }
    // 128 letters without a dot are refused, while 60 + 1 + 60 = 121 characters in two labels are
    // accepted.
    EXPECT_FALSE(LobbyAddress::IsValidHost(std::string(128, 'a')));
    EXPECT_TRUE(LobbyAddress::IsValidHost(std::string(60, 'a') + "." + std::string(60, 'b')));
}

// The socket maker is given only a host and a port, so the scripted wire has to reach it through a
// global. It must be set before the client begins to connect.
std::shared_ptr<SLobbyWire> g_clientWire;
OVQorvexSocket* MakeScriptedLobbySocket(const char*, int) { return new LobbyScriptSocket(g_clientWire); }

TEST_F(LobbyClient, ASocketThatTakesOneByteAtATimeStillGetsEveryFrameWhole)
{
    g_clientWire = std::make_shared<SLobbyWire>();
    g_clientWire->sendLimit = 1;
    // Both replies lie ready from the start, the one to the establish frame and the one to the
    // login with result 0 and two names. Only the sending side is slow, at one byte per call.
    g_clientWire->incoming = LobbyTestServer::Frame(2, "") +
                             LobbyTestServer::Frame(6, LobbyTestServer::I32(0) + LobbyTestServer::Str("ann") +
                                                           LobbyTestServer::Str("sann"));
    OVQorvexMPLobby::SetSocketMakerForTests(MakeScriptedLobbySocket);
    LobbyRecorder rec;
    OVQorvexMPLobby client(&rec, nullptr);
    client.mpSendEstablishConnection();
    // The 12 bytes of the establish frame are still leaving one at a time when the reply is read,
    // so the login is queued behind its tail and must wait for it.
    for (int i = 0; i < 8 && !rec.Has("connected"); ++i)
        client.Update();
    ASSERT_TRUE(rec.Has("connected"));
    client.mpSendLobbyLogin(7, "ab", 2, 1);
    client.mpSendGetPlayerCounter();  // refused: not logged in yet
    for (int i = 0; i < 64; ++i)
        client.Update();
    // The maker applies to every client made afterwards, so the next tests would get this wire
    // instead of the server if it stayed set.
    OVQorvexMPLobby::SetSocketMakerForTests(nullptr);
    EXPECT_TRUE(rec.Has("login"));
    // 12 bytes of establish frame and 17 of login, and nothing else: the player counter request
    // left no trace. The 64 turns above are enough for these 29 bytes.
    ASSERT_EQ(12u + 17u, g_clientWire->sent.size()) << Hex(g_clientWire->sent);
    EXPECT_EQ(Bytes({0, 10, 1, 2, 0, 0, 0, 1}), g_clientWire->sent.substr(0, 8));
    EXPECT_EQ(Bytes({0x00, 0x0F, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x61,
                     0x62, 0x01}),
              g_clientWire->sent.substr(12));
}

} // namespace

// The game-side lobby: error classes and texts, the back rules, each reply and notification with
// crafted bodies (limits of rooms and players, the match server only for the current room while
// launching), and two skins that meet in a room on our lobby server, launch, and reach the match
// server it names.
namespace {

using S = LobbyTestServer;

// A received body positioned where the skin starts reading.
std::unique_ptr<DataPacketLobby> Body(const std::string& fields)
{
    std::unique_ptr<DataPacketLobby> p(new DataPacketLobby());
    // The body starts at the first field. The header, the type and the result, which the client
    // has read by the time it calls the skin, are not in it, so a crafted login body begins with
    // the name.
    p->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return p;
}

std::string PlayerRecord(const std::string& name, int status)
{
    // The status byte is 2 for a player who is not ready, 3 for one who is and 4 for a spectator.
    // The second string is made to differ from the name, so that mixing the two up would show.
    return S::Str(name) + S::Str("s" + name) + S::U8(status) + S::Str("par");
}

std::string RoomRecord(int32_t id, int maxPlayers)
{
    // The game parameters close the record. A reader that takes a wrong size for one of the fields
    // before them would therefore lose "game" as well as the id of the next room.
    return S::I32(id) + S::Str("h") + S::Str("h2") + S::U8(maxPlayers) + S::U8(0) + S::U8(1) + S::U8(0) + S::I32(1) +
           S::I32(2) + S::Str("game");
}

class LobbySkinFixture : public ::testing::Test
{
protected:
    LobbySkinFixture()
    {
        QX_API_SetTimeSourceForTests(onlinetestsupport::Now);
        g_now = 700000;
    }
    ~LobbySkinFixture() override { QX_API_SetTimeSourceForTests(nullptr); }

    // A skin logged in as "me" in a room of its own (id 101) with one guest, "you".
    void InRoom(CLobbySkin& skin, int ownStatus)
    {
        // The replies count only in the state that waits for them, so each is preceded by its
        // state. The login comes first because it supplies the name "me", by which the skin finds
        // its own record among the players.
        skin.SetOnlineState(LOBBY_LOGIN, LOBBY_NONE);
        skin.OnMPLoginSuccess(Body(S::Str("me") + S::Str("me2")).get());
        skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
        skin.ClearAllRoomAndPlayer(true);
        // "you" stands before "me" on purpose: when the first player leaves later, the local
        // player's record has to move up.
        skin.OnMPJoinSessionSuccess(
            Body(S::I32(2) + PlayerRecord("you", 2) + PlayerRecord("me", ownStatus)).get());
        skin.OnMPCreateSessionSuccess(nullptr);  // not in LOBBY_CREATE_ROOM: ignored
        // The ASSERT macros return from the function they stand in, so this helper has to stay
        // void.
        ASSERT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
        ASSERT_NE(nullptr, skin.GetCurrentPlayer());
    }
};

TEST_F(LobbySkinFixture, ErrorClassesAndTexts)
{
    struct SErrorCase { int code; int errorClass; const char* text; };
    // The class decides what going back does, as BackRules shows: 1 ends the session and drops the
    // client, 2 leaves the room, 3 returns to the previous screen. 0 is no error, and that
    // includes 16433, the outcome an auto-match accepts. Class and text are separate: 41 ends the
    // session without having a text.
    const SErrorCase cases[] = {
        {0, 0, nullptr},
        {16433, 0, nullptr},
        {-2, 1, "Lost the connect, please login again"},
        {16434, 1, "Lost the connect, please login again"},
        {16464, 1, "The same account is logined, occupied by other"},
        {41, 1, nullptr},
        {16385, 1, "Undefined parameter value in respone"},
        {16399, 2, "This room has been destroyed"},
        {16417, 2, "Failed when launch game"},
        {16425, 2, "Failed when create room "},
        {16512, 2, "Failed when launch game"},
        {16398, 3, "This room is full or locked"},
        {16416, 3, "Wait a moment, not all player ready"},
        {16430, 3, "This room is full or locked"},
        {16409, 1, "This function is provide for master"},
        {16421, 1, "First you must join into a room"},
        {16422, 1, "This function is provide for player"},
    };
    for (const SErrorCase& c : cases) {
        CLobbySkin skin;
        skin.m_errorCode = c.code;
        EXPECT_EQ(c.errorClass, skin.IsLobbyError()) << c.code;
        const char* text = skin.ShowErrorMSG();
        EXPECT_EQ(std::string(c.text ? c.text : "(none)"), std::string(text ? text : "(none)")) << c.code;
    }
}

TEST_F(LobbySkinFixture, BackRules)
{
    LobbyService service;  // the client reads "oconf.bar"
    struct SBackCase { int error; bool disconnect; LobbyState state; LobbyState back; LobbyState after; bool keepsClient; };
    // A failure of class 2 goes to LOBBY_LEAVE_ROOM first, even when a disconnect was asked for,
    // and the client is kept because leaving needs a request. Otherwise the skin takes its return
    // state, and the client goes if the disconnect was asked for or the state reached is
    // LOBBY_NONE.
    const SBackCase cases[] = {
        {16417, false, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_LEAVE_ROOM, true},
        {16512, true, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_LEAVE_ROOM, true},
        {16399, false, LOBBY_JOIN_ROOM, LOBBY_MAIN, LOBBY_LEAVE_ROOM, true},
        {16434, false, LOBBY_IN_ROOM, LOBBY_MAIN, LOBBY_NONE, false},
        {0, false, LOBBY_ROOM_LIST, LOBBY_MAIN, LOBBY_MAIN, true},
        {0, true, LOBBY_ROOM_LIST, LOBBY_MAIN, LOBBY_MAIN, false},
        {0, false, LOBBY_MAIN, LOBBY_NONE, LOBBY_NONE, false},
        {16416, false, LOBBY_LAUNCH, LOBBY_IN_ROOM, LOBBY_IN_ROOM, true},
    };
    for (const SBackCase& c : cases) {
        CLobbySkin skin(_FRIEND_LIST(), service.Address().c_str(), "me", 1, 2);
        // There has to be a client before going back, or keeping it and dropping it could not be
        // told apart.
        skin.IsHandleEventConnect();
        skin.SetOnlineState(c.state, c.back);
        skin.m_errorCode = c.error;
        skin.IsHandleEventBack(c.disconnect);
        EXPECT_EQ(c.after, skin.GetLobbyState()) << c.error;
        EXPECT_EQ(c.keepsClient, skin.GetClient() != nullptr) << c.error;
        if (c.after == LOBBY_LEAVE_ROOM) {
            // The skin waits for the leave and then goes on to the main screen. In the other rows
            // nothing is left to wait for, so the return state, the sub-state and the error are
            // all reset.
            EXPECT_EQ(LOBBY_MAIN, skin.GetReturnState());
        } else {
            EXPECT_EQ(LOBBY_NONE, skin.GetReturnState()) << c.error;
            EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState()) << c.error;
            EXPECT_EQ(0, skin.m_errorCode) << c.error;
        }
    }
}

TEST_F(LobbySkinFixture, LoginNamesMustBeOneToFifteenBytes)
{
    struct SNameCase { std::string body; OnlineSubState sub; };
    // 15 bytes pass and 16 do not. The last row has no second string at all: a reply that ends
    // early is an error too, although its name would do.
    const SNameCase cases[] = {
        {S::Str("me") + S::Str("me2"), ONLINE_SUB_DONE},
        {S::Str(std::string(15, 'a')) + S::Str("x"), ONLINE_SUB_DONE},
        {S::Str(std::string(16, 'a')) + S::Str("x"), ONLINE_SUB_ERROR},
        {S::Str("") + S::Str("x"), ONLINE_SUB_ERROR},
        {S::Str("me"), ONLINE_SUB_ERROR},
    };
    for (const SNameCase& c : cases) {
        CLobbySkin skin;
        skin.SetOnlineState(LOBBY_LOGIN, LOBBY_NONE);
        skin.OnMPLoginSuccess(Body(c.body).get());
        EXPECT_EQ(c.sub, skin.GetSubState()) << Hex(c.body);
    }
}

TEST_F(LobbySkinFixture, ListsAndPlayersStayWithinTheirLimits)
{
    CLobbySkin skin;
    std::string rooms = S::I32(60);
    for (int i = 0; i < 60; ++i)
        rooms += RoomRecord(i + 1, 4);
    // In this state no list was asked for, so the reply is ignored as a whole, with neither rooms
    // nor state changed. The same body is taken below once the skin is searching.
    skin.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    skin.OnMPListSessionSuccess(Body(rooms).get());
    EXPECT_EQ(0, skin.GetRoomCount()) << "a list reply in a room changes nothing";
    skin.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    skin.OnMPListSessionSuccess(Body(rooms).get());
    EXPECT_EQ(CLobbySkin::MaxRooms, skin.GetRoomCount());
    EXPECT_EQ(LOBBY_ROOM_LIST, skin.GetLobbyState());
    // The 60 records have ids 1 to 60 and the first 50 are kept, so the last index, 49, holds id
    // 50.
    EXPECT_EQ(50, skin.GetRoom(49)->roomId);
    EXPECT_EQ("game", skin.GetRoom(0)->gameParameters);

    skin.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    // The count from the server is only an upper limit. Reading stops where the records end, so a
    // claimed million with two records gives two rooms.
    skin.OnMPListSessionSuccess(Body(S::I32(1000000) + RoomRecord(7, 4) + RoomRecord(8, 4)).get());
    EXPECT_EQ(2, skin.GetRoomCount()) << "the count is capped by the records present";

    // The list has two rooms, so index 5 and index -1 both lie outside it. A request that is not
    // made must not leave the skin waiting for a reply either.
    skin.IsHandleEventJoinRoom(5, 0, nullptr);
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState()) << "no room 5: nothing happens";
    skin.IsHandleEventRoomInfo(-1);
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState());

    // The 14 records are 12 players, one spectator with status 4 and one without a name. The
    // players fill the list up to MaxPlayers, and the spectator behind them is still read and
    // counted separately.
    std::string players = S::I32(14);
    for (int i = 0; i < 12; ++i)
        players += PlayerRecord("p" + std::to_string(i), 2);
    players += PlayerRecord("watcher", 4) + S::Str("") + S::Str("x") + S::U8(2) + S::Str("");  // no name: dropped
    skin.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    skin.OnMPJoinSessionSuccess(Body(players).get());
    EXPECT_EQ(CLobbySkin::MaxPlayers, skin.GetPlayerCount());
    EXPECT_EQ(1, skin.GetSpectatorCount());
    EXPECT_EQ(2, skin.GetRoomKind());
}

// A record without a name is dropped and the records after it are read on: a join reply whose
// second record has no name (and status 0) still gives the room its other players and this
// player its own record. (The reading used to stop at such a record, as if the records had run
// out, and lost every player behind it.)
TEST_F(LobbySkinFixture, ANamelessPlayerRecordLosesNoPlayerBehindIt)
{
    const std::string nameless = S::Str("") + S::Str("x") + S::U8(0) + S::Str("");
    struct SCase { const char* what; LobbyState state; };
    const SCase cases[] = {{"join", LOBBY_JOIN_ROOM}, {"rejoin", LOBBY_REJOIN}};
    for (const SCase& c : cases) {
        CLobbySkin skin;
        skin.SetOnlineState(LOBBY_LOGIN, LOBBY_NONE);
        skin.OnMPLoginSuccess(Body(S::Str("me") + S::Str("me2")).get());
        skin.SetOnlineState(c.state, LOBBY_MAIN);
        // The count of 3 includes the nameless record, while only the two with names may end up in
        // the room. "me" stands last, so it is found only if reading goes on past the record that
        // was dropped.
        const std::string players = S::I32(3) + PlayerRecord("you", 2) + nameless + PlayerRecord("me", 2);
        if (c.state == LOBBY_JOIN_ROOM) {
            skin.OnMPJoinSessionSuccess(Body(players).get());
        } else {
            skin.ClearAllRoomAndPlayer(true);
            // A rejoin reply describes the room before its players: host name, two bytes, the
            // player limit, the game parameters, whether a match runs, and the match server's
            // address, value and port. The player records follow in the same form as in a join.
            skin.OnMPRejoinLobbySuccess(Body(S::Str("you") + S::U8(1) + S::U8(0) + S::U8(4) + S::Str("g") +
                                             S::U8(0) + S::Str("") + S::I16(0) + S::I16(0) + players)
                                            .get(),
                                        false);
        }
        EXPECT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState()) << c.what;
        EXPECT_EQ(2, skin.GetPlayerCount()) << c.what;
        ASSERT_NE(nullptr, skin.GetCurrentPlayer()) << c.what;
        EXPECT_EQ("me", skin.GetCurrentPlayer()->name) << c.what;
    }
}

TEST_F(LobbySkinFixture, NotificationsChangeTheRoom)
{
    CLobbySkin skin;
    InRoom(skin, 2);
    ASSERT_EQ("me", skin.GetCurrentPlayer()->name);
    // "eve" is appended behind "you" and "me" and so has index 2, which the next checks use.
    // Notifications find a player by name; the index is only the test's view.
    skin.OnMPProcessPushMessages(Body(PlayerRecord("eve", 2)).get(), 17);
    EXPECT_EQ(3, skin.GetPlayerCount());
    skin.OnMPProcessPushMessages(Body(S::Str("eve") + S::Str("x") + S::Str("new")).get(), 38);
    EXPECT_EQ("new", skin.GetPlayer(2)->parameters);
    skin.OnMPProcessPushMessages(Body(S::Str("eve") + S::Str("x") + S::U8(3)).get(), 41);
    EXPECT_EQ(3, skin.GetPlayer(2)->status);
    skin.OnMPProcessPushMessages(Body(S::Str("room game")).get(), 35);
    EXPECT_EQ("room game", skin.GetCurrentRoom()->gameParameters);

    // The first player, the host, leaves: the local player's record moves up and stays current.
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->hostName = "you";
    skin.OnMPProcessPushMessages(Body(S::Str("me") + S::Str("you")).get(), 21);
    EXPECT_EQ(2, skin.GetPlayerCount());
    EXPECT_EQ("me", skin.GetCurrentPlayer()->name);
    EXPECT_EQ(1, skin.GetRoomKind()) << "the local player became the host";

    // 47: a new player is dropped once the room is full.
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->maxPlayers = 2;
    skin.OnMPProcessPushMessages(Body(PlayerRecord("late", 2)).get(), 47);
    EXPECT_EQ(2, skin.GetPlayerCount());
    EXPECT_TRUE(skin.m_playerUpdate);
    skin.OnMPProcessPushMessages(Body(PlayerRecord("eve", 3)).get(), 47);
    EXPECT_EQ(2, skin.GetPlayerCount()) << "an update replaces";

    // Unknown types are stored and ignored; records that end early change nothing.
    skin.OnMPProcessPushMessages(Body(std::string()).get(), 99);
    EXPECT_EQ(99, skin.GetLastPushType());
    // A single zero byte is not even a whole string length. The record cannot be read, so no
    // half-filled player may be added.
    skin.OnMPProcessPushMessages(Body(S::U8(0)).get(), 17);
    EXPECT_EQ(2, skin.GetPlayerCount());

    // Notification 32 names the local player, so it is about this skin: rooms and players are
    // cleared and the state returns to the main screen.
    skin.OnMPProcessPushMessages(Body(S::Str("me") + S::Str("me")).get(), 32);
    EXPECT_EQ(LOBBY_MAIN, skin.GetLobbyState()) << "kicked out";
    EXPECT_EQ(0, skin.GetRoomCount());
    EXPECT_EQ(0, skin.GetPlayerCount());
}

TEST_F(LobbySkinFixture, TheMatchServerCountsOnlyForTheCurrentRoomWhileLaunching)
{
    // The order is address, value and port, and the room id comes last. Each row spoils one thing,
    // so a refusal can be traced to a single condition.
    const std::string good = S::Str("127.0.0.1") + S::I16(1) + S::I16(7891);
    struct SServerCase { const char* what; LobbyState state; std::string body; bool taken; };
    const SServerCase cases[] = {
        {"launching, our room", LOBBY_LAUNCH, good + S::I32(101), true},
        {"in the room, no launch", LOBBY_IN_ROOM, good + S::I32(101), false},
        {"another room", LOBBY_LAUNCH, good + S::I32(102), false},
        {"port 0", LOBBY_LAUNCH, S::Str("127.0.0.1") + S::I16(1) + S::I16(0) + S::I32(101), false},
        {"not an address", LOBBY_LAUNCH, S::Str("1.2.3.4; rm") + S::I16(1) + S::I16(7891) + S::I32(101), false},
        {"host name", LOBBY_LAUNCH, S::Str("match.test") + S::I16(1) + S::I16(7891) + S::I32(101), true},
        {"no room id", LOBBY_LAUNCH, good, false},
    };
    for (const SServerCase& c : cases) {
        CLobbySkin skin;
        InRoom(skin, 3);
        // The join body carries no room id, so the test writes 101 into the record. The getter
        // returns a const pointer, hence the cast.
        const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->roomId = 101;
        skin.OnMPProcessPushMessages(Body(std::string()).get(), 44);
        EXPECT_EQ(LOBBY_LAUNCH, skin.GetLobbyState()) << c.what;
        EXPECT_NE(0u, skin.GetLaunchTime());
        // Notification 44 has already started the launch and its clock. The state is then set by
        // hand, so that only the state and the body differ between the rows.
        skin.SetOnlineState(c.state, LOBBY_IN_ROOM);
        skin.SetOnlineSubState(ONLINE_SUB_DONE);
        skin.OnMPProcessPushMessages(Body(c.body).get(), 50);
        EXPECT_EQ(c.taken, skin.GetGameServerPort() == 7891) << c.what;
        EXPECT_EQ(c.taken ? LOBBY_IN_GAME : c.state, skin.GetLobbyState()) << c.what;
        // A notification that is refused leaves the launch time running, so a launch that never
        // gets a usable server can still fail by its time-out. One that is accepted stops it.
        EXPECT_EQ(c.taken, skin.GetLaunchTime() == 0) << c.what;
    }

    // A player who is not ready cannot enter the named match: the launch fails at once, as a
    // timed-out one does, with the address kept (it used to stay launching for ever).
    CLobbySkin waiting;
    // Status 2 is the only difference from the first row of the table, where the same notification
    // leads into the game.
    InRoom(waiting, 2);
    const_cast<_ROOM_INFO*>(waiting.GetCurrentRoom())->roomId = 101;
    waiting.OnMPProcessPushMessages(Body(std::string()).get(), 44);
    waiting.OnMPProcessPushMessages(Body(good + S::I32(101)).get(), 50);
    EXPECT_EQ(LOBBY_LAUNCH, waiting.GetLobbyState());
    EXPECT_EQ(ONLINE_SUB_ERROR, waiting.GetSubState());
    EXPECT_EQ(CLobbySkin::ERROR_LAUNCH_FAILED, waiting.m_errorCode);
    EXPECT_STREQ("Failed when launch game", waiting.ShowErrorMSG());
    EXPECT_EQ(0u, waiting.GetLaunchTime());
    EXPECT_EQ("127.0.0.1", waiting.GetGameServerAddress());
}

// The room said its ready, and the screens asked for something else before the reply came (a
// kick, the loadout's parameters, the launch). The ready's reply still makes the player ready;
// the step the screens wait for is done only by its own reply. (The ready's reply used to count
// only while the screens still waited for it, and in the loadout's step it was taken for the
// loadout's.)
TEST_F(LobbySkinFixture, EachParameterReplyCountsForItsOwnRequest)
{
    struct SCase
    {
        LobbyState waitingFor;
        int reply;
        int status;
        OnlineSubState sub;
    };
    // Reply 40 makes the player ready in whatever state the skin waits, so status goes from 2 to 3
    // in each of its rows. The step ends only when reply and state belong together: 40 with
    // LOBBY_SET_READY, 37 with LOBBY_SET_PLAYER_PARAM and 34 with LOBBY_SET_GAME_PARAM.
    const SCase cases[] = {
        {LOBBY_KICK_OUT, 40, 3, ONLINE_SUB_WAITING},
        {LOBBY_SET_PLAYER_PARAM, 40, 3, ONLINE_SUB_WAITING},
        {LOBBY_SET_GAME_PARAM, 40, 3, ONLINE_SUB_WAITING},
        {LOBBY_LAUNCH, 40, 3, ONLINE_SUB_WAITING},
        {LOBBY_SET_READY, 40, 3, ONLINE_SUB_DONE},
        {LOBBY_SET_READY, 37, 2, ONLINE_SUB_WAITING},
        {LOBBY_SET_READY, 34, 2, ONLINE_SUB_WAITING},
        {LOBBY_SET_PLAYER_PARAM, 37, 2, ONLINE_SUB_DONE},
        {LOBBY_SET_GAME_PARAM, 34, 2, ONLINE_SUB_DONE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("waiting in state " + std::to_string(c.waitingFor) + " for reply " + std::to_string(c.reply));
        CLobbySkin skin;
        InRoom(skin, 2);
        skin.SetOnlineState(c.waitingFor, LOBBY_IN_ROOM);
        // The waiting sub-state is set last, so that it is what the reply finds, and any change
        // seen afterwards is the reply's doing.
        skin.SetOnlineSubState(ONLINE_SUB_WAITING);
        skin.OnMPSetParamSuccess(c.reply);
        EXPECT_EQ(c.status, skin.GetCurrentPlayer()->status);
        EXPECT_EQ(c.sub, skin.GetSubState());
        EXPECT_EQ(c.waitingFor, skin.GetLobbyState());
    }
}

TEST_F(LobbySkinFixture, ARejoinDuringARunningMatchGoesBackToIt)
{
    struct SRejoinCase { const char* what; int running; std::string address; int port; LobbyState after; };
    // The skin goes straight back into the game only when a match runs and both address and port
    // are usable. If it runs without them, the skin waits in LOBBY_LAUNCH, the state in which
    // notification 50 can still name the server.
    const SRejoinCase cases[] = {
        {"room waits", 0, "", 0, LOBBY_IN_ROOM},
        {"match runs, server named", 1, "127.0.0.1", 7891, LOBBY_IN_GAME},
        {"match runs, no server yet", 1, "", 0, LOBBY_LAUNCH},
        {"match runs, port 0", 1, "127.0.0.1", 0, LOBBY_LAUNCH},
        {"match runs, address with a path", 1, "../x", 7891, LOBBY_LAUNCH},
    };
    for (const SRejoinCase& c : cases) {
        CLobbySkin skin;
        InRoom(skin, 3);
        skin.OnMPGameOver();  // no client: the rejoin request fails, the state is set
        ASSERT_EQ(LOBBY_REJOIN, skin.GetLobbyState()) << c.what;
        const std::string body = S::Str("you") + S::U8(1) + S::U8(0) + S::U8(4) + S::Str("g") + S::U8(c.running) +
                                 S::Str(c.address) + S::I16(2) + S::I16(c.port) + S::I32(2) +
                                 PlayerRecord("you", 2) + PlayerRecord("me", 2);
        skin.OnMPRejoinLobbySuccess(Body(body).get(), false);
        EXPECT_EQ(c.after, skin.GetLobbyState()) << c.what;
        // An unusable server must not be half taken: with an address containing a path, the valid
        // port 7891 beside it is not stored either.
        EXPECT_EQ(c.after == LOBBY_IN_GAME, skin.GetGameServerPort() == 7891) << c.what;
        EXPECT_EQ(2, skin.GetPlayerCount()) << c.what;
        EXPECT_EQ("me", skin.GetCurrentPlayer()->name) << c.what;
        EXPECT_FALSE(skin.IsGameOver());
    }
}

TEST_F(LobbySkinFixture, WhileHeldTheLaunchNotificationsDoNotMoveTheState)
{
    CLobbySkin skin;
    InRoom(skin, 3);
    const_cast<_ROOM_INFO*>(skin.GetCurrentRoom())->roomId = 101;
    // The flag holds back only the change of state. Notification 44 still starts the launch clock,
    // and 50 still stores the server and stops that clock.
    skin.m_holdFlag = true;
    skin.OnMPProcessPushMessages(Body(std::string()).get(), 44);
    EXPECT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
    EXPECT_NE(0u, skin.GetLaunchTime());
    skin.OnMPProcessPushMessages(Body(S::Str("127.0.0.1") + S::I16(1) + S::I16(7891) + S::I32(101)).get(), 50);
    EXPECT_EQ(LOBBY_IN_ROOM, skin.GetLobbyState());
    EXPECT_EQ(7891, skin.GetGameServerPort()) << "the screens read it when they let go";
    EXPECT_EQ(0u, skin.GetLaunchTime());
}

TEST_F(LobbySkinFixture, ALaunchWithoutServerFailsAfter30000Ms)
{
    LobbyService service;
    CLobbySkin skin(_FRIEND_LIST(), service.Address().c_str(), "me", 1, 2);
    // InRoom feeds the replies straight to the skin, so the skin is in a room while its client has
    // not finished connecting.
    skin.IsHandleEventConnect();
    InRoom(skin, 3);
    skin.SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM);
    // The launch reply ends the request but not the launch: the clock starts here, at 700000. At
    // 730000 nothing happens yet, and at 730001 the launch fails with 16512, a code the skin sets
    // itself.
    skin.OnMPStartGameSuccess(nullptr);
    EXPECT_EQ(ONLINE_SUB_DONE, skin.GetSubState());
    g_now += 30000;
    skin.Update();
    EXPECT_EQ(0, skin.m_errorCode);
    g_now += 1;
    skin.Update();
    EXPECT_EQ(16512, skin.m_errorCode);
    EXPECT_EQ(ONLINE_SUB_ERROR, skin.GetSubState());
    EXPECT_STREQ("Failed when launch game", skin.ShowErrorMSG());

    // Said once: the room takes the failure and goes on, and its next request is not failed by
    // the launch that is over.
    skin.m_errorCode = 0;
    skin.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    EXPECT_EQ(0u, skin.GetLaunchTime());
    // Had the launch time survived the failure, this Update would find it far past the limit and
    // put the room into error 16512 again.
    g_now += 1000;
    skin.Update();
    EXPECT_EQ(0, skin.m_errorCode);
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState());
}

TEST_F(LobbySkinFixture, NetworkErrorsSpareARunningMatchAndKeepTheSameAccountCode)
{
    CLobbySkin skin;
    skin.SetOnlineState(LOBBY_IN_GAME, LOBBY_IN_ROOM);
    // A running match talks to the match server and not to the lobby, so losing the lobby
    // connection must not throw the player out of it. The error is not even stored.
    skin.OnMPNetworkError(-2);
    EXPECT_EQ(LOBBY_IN_GAME, skin.GetLobbyState());
    EXPECT_EQ(ONLINE_SUB_IDLE, skin.GetSubState());
    EXPECT_EQ(0, skin.m_errorCode);

    skin.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    skin.OnMPProcessPushMessages(Body(S::Str("elsewhere")).get(), 80);
    EXPECT_EQ(16464, skin.m_errorCode);
    // A lost connection follows when the server ends the older session. If -2 replaced 16464, the
    // player would read about a lost connect and not that the account is in use elsewhere.
    skin.OnMPNetworkError(-2);
    EXPECT_EQ(16464, skin.m_errorCode);
    EXPECT_EQ(ONLINE_SUB_ERROR, skin.GetSubState());
}

// ---- End to end -------------------------------------------------------------------------------

class LobbyMeeting : public LobbySkinFixture
{
protected:
    bool Frames(const std::function<bool()>& done)
    {
        // Both skins are updated in each turn, because a step of one often needs the other: the
        // host learns of the guest, and a launch has to reach both.
        return Pump(
            [&] {
                host.Update();
                guest.Update();
            },
            done, 4000);
    }
    bool Login(CLobbySkin& skin)
    {
        // Only the connect is asked for. The skin goes on to the login by itself, so LOBBY_LOGIN
        // with ONLINE_SUB_DONE is the end of both steps.
        skin.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
        skin.IsHandleEventConnect();
        return Frames([&] { return skin.GetLobbyState() == LOBBY_LOGIN && skin.GetSubState() == ONLINE_SUB_DONE; });
    }
    bool Step(CLobbySkin& skin, LobbyState state, const std::function<void()>& action, LobbyState until,
              OnlineSubState sub)
    {
        // The state has to be set before the action, since the skin accepts a reply by the state
        // it is in. The state waited for may be another one, such as LOBBY_IN_ROOM after a create,
        // or the same one with its sub-state done.
        skin.SetOnlineState(state, LOBBY_MAIN);
        action();
        return Frames([&] { return skin.GetLobbyState() == until && skin.GetSubState() == sub; });
    }

    // The service is declared before the skins because they take its address while they are
    // constructed. Members are destroyed in reverse order, so the skins go while the server is
    // still up.
    LobbyService service;
    CLobbySkin host{_FRIEND_LIST(), service.Address().c_str(), "hostuser", 4711, 1};
    CLobbySkin guest{_FRIEND_LIST(), service.Address().c_str(), "guestuser", 4711, 2};
};

TEST_F(LobbyMeeting, TwoSkinsMeetInARoomLaunchAndReachTheMatchServer)
{
    // The match server: a datagram socket of ours that the lobby names.
    const int match = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 again lets the system choose, and the chosen port is what the lobby is told to name.
    // This has to happen before the launch, when the server sends it out.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    ASSERT_EQ(0, ::bind(match, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    getsockname(match, reinterpret_cast<sockaddr*>(&at), &length);
    service.server.SetMatchServer("127.0.0.1", 3, ntohs(at.sin_port));

    ASSERT_TRUE(Login(host));
    ASSERT_TRUE(Login(guest));
    EXPECT_EQ("hostuser", host.GetOwnName());

    ASSERT_TRUE(Step(host, LOBBY_CREATE_ROOM, [&] {
        host.ClearAllRoomAndPlayer(true);
        host.IsHandleEventCreatRoom(nullptr, "map=2", "red");
    }, LOBBY_IN_ROOM, ONLINE_SUB_IDLE));
    EXPECT_EQ(1, host.GetRoomKind());

    ASSERT_TRUE(Step(guest, LOBBY_SEARCH_LIST, [&] { guest.IsHandleEventFilterRoom_Condition(); }, LOBBY_ROOM_LIST,
                     ONLINE_SUB_IDLE));
    ASSERT_EQ(1, guest.GetRoomCount());
    EXPECT_EQ("map=2", guest.GetRoom(0)->gameParameters);
    ASSERT_TRUE(Step(guest, LOBBY_JOIN_ROOM, [&] { guest.IsHandleEventJoinRoom(0, 0, "blue"); }, LOBBY_IN_ROOM,
                     ONLINE_SUB_IDLE));
    EXPECT_EQ(2, guest.GetPlayerCount());
    // Only one skin's state was waited for in the join. The host's own list grows when it has read
    // the notification, which may be some turns later.
    ASSERT_TRUE(Frames([&] { return host.GetPlayerCount() == 2; })) << "the host hears of the guest";

    ASSERT_TRUE(Step(guest, LOBBY_SET_READY, [&] { guest.IsHandleEventSetReady(); }, LOBBY_SET_READY, ONLINE_SUB_DONE));
    ASSERT_TRUE(Step(host, LOBBY_SET_READY, [&] { host.IsHandleEventSetReady(); }, LOBBY_SET_READY, ONLINE_SUB_DONE));
    // After its ready step the guest is still in LOBBY_SET_READY, so it is put back in the room as
    // its screens would do. It asks for no launch itself: notifications 44 and 50 alone must take
    // it into the game.
    guest.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    host.SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM);
    host.IshandleEventLaunch();
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_IN_GAME && guest.GetLobbyState() == LOBBY_IN_GAME; }));

    for (CLobbySkin* skin : {&host, &guest}) {
        EXPECT_EQ("127.0.0.1", skin->GetGameServerAddress());
        EXPECT_EQ(3, skin->GetGameServerValue());
        EXPECT_EQ(ntohs(at.sin_port), skin->GetGameServerPort());
        // What the multiplayer transport does with them: a datagram to the match server.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(skin->GetGameServerPort());
        inet_pton(AF_INET, skin->GetGameServerAddress().c_str(), &to.sin_addr);
        const std::string hello = skin->GetOwnName();
        EXPECT_EQ(ssize_t(hello.size()),
                  ::sendto(s, hello.data(), hello.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
        ::close(s);
        // The datagram carries no terminating zero. The zeroed buffer, much longer than either
        // name, supplies it for the comparison.
        char got[64] = {};
        EXPECT_EQ(ssize_t(hello.size()), ::recv(match, got, sizeof(got), 0));
        EXPECT_EQ(hello, std::string(got));
    }
    ::close(match);

    // After the match both go back to the room.
    host.OnMPGameOver();
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_IN_ROOM; }));
    EXPECT_FALSE(host.IsGameOver());
    EXPECT_TRUE(host.GetGameServerAddress().empty());

    // Leaving the lobby ends with no client.
    host.SetOnlineState(LOBBY_DISCONNECT, LOBBY_NONE);
    host.IsHandleDisconnect();
    ASSERT_TRUE(Frames([&] { return host.GetLobbyState() == LOBBY_NONE; }));
    // The client is expected to be gone only after one further Update, not at the moment the state
    // becomes LOBBY_NONE.
    host.Update();
    EXPECT_EQ(nullptr, host.GetClient());
}

TEST_F(LobbyMeeting, TheSameAccountElsewhereEndsTheFirstSession)
{
    // The twin logs in with the same name while the host is still connected. The server keeps the
    // newer session and tells the older one with notification 80.
    CLobbySkin twin{_FRIEND_LIST(), service.Address().c_str(), "hostuser", 4711, 1};
    ASSERT_TRUE(Login(host));
    twin.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    twin.IsHandleEventConnect();
    ASSERT_TRUE(Pump(
        [&] {
            host.Update();
            twin.Update();
        },
        [&] { return host.GetSubState() == ONLINE_SUB_ERROR; }, 4000));
    EXPECT_EQ(80, host.GetLastPushType());
    EXPECT_EQ(16464, host.m_errorCode);
    EXPECT_EQ(1, host.IsLobbyError());
    EXPECT_STREQ("The same account is logined, occupied by other", host.ShowErrorMSG());
    EXPECT_EQ(0, host.GetClient()->GetLobbyState());
    // 16464 is of class 1, so going back ends the whole session whatever the return state was:
    // LOBBY_NONE and no client.
    host.IsHandleEventBack(false);
    EXPECT_EQ(LOBBY_NONE, host.GetLobbyState());
    EXPECT_EQ(nullptr, host.GetClient());
}

// The friend list counts all its friends but packs only the first 20 names: the search for
// friends' rooms (the filter screen's "join the first room found") counts the names it carries,
// so the server reads each of them and then the conditions.
TEST_F(LobbyMeeting, AFriendSearchCountsTheNamesItCarries)
{
    _FRIEND_LIST friends;
    // All 25 names go into names, but only the first PackedNames of them into packed, each behind
    // a two-byte length. Names of seven or eight letters leave the high length byte at 0.
    friends.Reset(25);
    for (int i = 0; i < 25; ++i) {
        const std::string name = "friend" + std::to_string(i);
        friends.names.push_back(name);
        if (i < _FRIEND_LIST::PackedNames) {
            friends.packed.push_back(0);
            friends.packed.push_back(uint8_t(name.size()));
            friends.packed.insert(friends.packed.end(), name.begin(), name.end());
        }
    }
    friends.stored = 25;
    CLobbySkin seeker{friends, service.Address().c_str(), "seeker", 4711, 5};
    seeker.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    seeker.IsHandleEventConnect();
    ASSERT_TRUE(Pump([&] { seeker.Update(); },
                     [&] { return seeker.GetLobbyState() == LOBBY_LOGIN && seeker.GetSubState() == ONLINE_SUB_DONE; }));
    seeker.SetOnlineState(LOBBY_SEARCH_FRIENDS, LOBBY_MAIN);
    seeker.IsHandleEventFilterRoom_Friend(1, nullptr);
    ASSERT_TRUE(Pump([&] { seeker.Update(); }, [&] { return seeker.GetLobbyState() == LOBBY_ROOM_LIST; }));

    std::string frame;
    // The last request of type 99 wins, which is the friend search; the requests of the login come
    // before it and have other types.
    for (const onlinetest::SLobbyRequest& r : service.server.Requests())
        if (r.type == 99)
            frame = r.frame;
    // Length (2), 01 02, type (4), user (4), count, 0 (4), flag, count, names, no conditions (0).
    ASSERT_GT(frame.size(), size_t(17));
    const auto byte = [&](size_t at) { return int(uint8_t(frame[at])); };
    // Both count bytes must give the 20 names carried, not the 25 friends. With 25 the server
    // would go on reading names into the conditions and past the end of the frame.
    EXPECT_EQ(20, byte(12));
    EXPECT_EQ(20, byte(18));
    size_t at = 19;
    int names = 0;
    // The walk stops before the last byte, which belongs to the conditions. The names friend0 to
    // friend9 take 9 bytes each with their length and friend10 to friend19 take 10, 190 in all, so
    // from 19 it ends at 209 in a frame of 210.
    while (at + 2 <= frame.size() - 1) {
        at += 2 + size_t((byte(at) << 8) | byte(at + 1));
        ++names;
    }
    EXPECT_EQ(20, names);
    EXPECT_EQ(frame.size() - 1, at);  // the conditions byte follows the last name
    EXPECT_EQ(0, byte(frame.size() - 1));
}

TEST_F(LobbyMeeting, TheOnlineManagerUpdatesTheLobbyItOwns)
{
    QorvexManager manager;
    CLobbySkin* skin = new CLobbySkin(_FRIEND_LIST(), service.Address().c_str(), "owned", 4711, 3);
    // The manager owns the skin from here on. The raw pointer is kept just for the checks and must
    // not be used once SetLobbySkin(nullptr) has destroyed the skin.
    manager.SetLobbySkin(std::unique_ptr<CLobbySkin>(skin));
    skin->SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
    skin->IsHandleEventConnect();
    ASSERT_TRUE(Pump([&] { manager.Update(); },
                     [&] { return skin->GetLobbyState() == LOBBY_LOGIN && skin->GetSubState() == ONLINE_SUB_DONE; }));
    EXPECT_EQ("owned", skin->GetOwnName());
    manager.SetLobbySkin(nullptr);  // its client disconnects with it
    // Nothing on the client's side is updated here, so the connection has to be closed by the
    // destruction itself and not by a later turn.
    EXPECT_TRUE(Pump([] {}, [&] { return service.server.OpenConnections() == 0; }));
}

// The lobby of online.sh knows each account by the name its player chose: the login's account
// number ("100", as the web service numbers accounts) comes back as that name, which the room
// and the room list then show; an account without a name keeps its id.
TEST_F(LobbyMeeting, PlayersCarryTheNamesTheirAccountsChose)
{
    // The name must be known to the server before the login, because it comes back in the login
    // reply. From then on the skin goes by "player1", and it has to find its own record in the
    // room under that name.
    service.server.SetAccountName("hostuser", "player1");
    ASSERT_TRUE(Login(host));
    ASSERT_TRUE(Login(guest));
    EXPECT_EQ("player1", host.GetOwnName());
    EXPECT_EQ("guestuser", guest.GetOwnName());
    ASSERT_TRUE(Step(host, LOBBY_CREATE_ROOM, [&] {
        host.ClearAllRoomAndPlayer(true);
        host.IsHandleEventCreatRoom(nullptr, "map=2", "red");
    }, LOBBY_IN_ROOM, ONLINE_SUB_IDLE));
    ASSERT_TRUE(Step(guest, LOBBY_SEARCH_LIST, [&] { guest.IsHandleEventFilterRoom_Condition(); }, LOBBY_ROOM_LIST,
                     ONLINE_SUB_IDLE));
    ASSERT_EQ(1, guest.GetRoomCount());
    EXPECT_EQ("player1", guest.GetRoom(0)->hostName);
}

} // namespace
