// Lobby packets and the lobby connection over a scripted socket: frames typed byte by byte from the
// protocol's description, the readers' bounds, frame assembly from any split of the stream, the
// 4096-byte limit, partial sends, and the game parameter block.
#include "LobbyTestSupport.h"

#include "online/CLobbyParameterAndQuery.h"
#include "online/ConnectionLobby.h"

#include <gtest/gtest.h>

using namespace lobbytestsupport;

namespace {

// Checks the lobby protocol byte by byte without a network: packets are written and read on their
// own, and a ConnectionLobby runs over a scripted socket that shares an SLobbyWire with the test.
// A test fills wire->incoming and calls receiveDataLen, or calls a send method and compares
// wire->sent. A frame is a two-byte length that does not count itself, the bytes 1 and 2, a
// four-byte type and the fields. Connected() gives the current wire to a new connection, so a test
// that needs a fresh wire replaces it first.
class LobbyWire : public ::testing::Test
{
protected:
    LobbyWire()
    {
        QX_API_SetTimeSourceForTests(onlinetestsupport::Now);
        onlinetestsupport::g_now = 500000;
    }
    // The time source is global; left in place, it would keep later tests on this stopped clock.
    ~LobbyWire() override { QX_API_SetTimeSourceForTests(nullptr); }

    // A connection that has connected and sent its establish frame (which is then forgotten).
    std::unique_ptr<ConnectionLobby> Connected()
    {
        std::unique_ptr<ConnectionLobby> c(new ConnectionLobby("script.test", 9000, new LobbyScriptSocket(wire)));
        // Connecting takes two calls: the first returns false while the connect is under way, the
        // second finds it done and sends the establish frame.
        EXPECT_FALSE(c->connect());
        EXPECT_TRUE(c->connect());
        EXPECT_EQ(12u, wire->sent.size());
        EXPECT_EQ(Bytes({0, 10, 1, 2, 0, 0, 0, 1}), wire->sent.substr(0, 8)) << Hex(wire->sent);
        wire->sent.clear();
        return c;
    }
    // The message type of a received packet, after its two header bytes.
    static int32_t TypeOf(DataPacket* p)
    {
        // Reading moves a cursor through the packet. The type follows the two header bytes, so
        // they have to be taken off first, and a second call on the same packet would read the
        // wrong bytes.
        unsigned char b = 0;
        p->getByte(b);
        p->getByte(b);
        return p->GetMessageType();
    }

    std::shared_ptr<SLobbyWire> wire = std::make_shared<SLobbyWire>();
};

TEST_F(LobbyWire, FieldEncodingsMatchTheTypedBytes)
{
    DataPacketLobby p;
    EXPECT_TRUE(p.addFloat(1.0f));
    EXPECT_TRUE(p.addBlob(nullptr, 5));
    EXPECT_FALSE(p.addShortLenString("", 0));
    EXPECT_FALSE(p.addShortLenString(nullptr, 3));
    EXPECT_FALSE(p.addQueryString("x", 0));
    EXPECT_TRUE(p.addShort(-2));
    EXPECT_TRUE(p.addInt(0x01020304));
    p.packMessage();
    const std::string frame(reinterpret_cast<const char*>(p.getMessageBody()), size_t(p.getMessageLen()));
    // The length 12 is 4 + 2 + 2 + 4: the float, the null blob as a bare zero length, the short
    // and the int. The float goes low byte first (1.0f is 0x3F800000), the short and the int high
    // byte first. The three refused writes leave no bytes behind.
    EXPECT_EQ(Bytes({0, 12, 0, 0, 0x80, 0x3F, 0, 0, 0xFF, 0xFE, 1, 2, 3, 4}), frame) << Hex(frame);
}

TEST_F(LobbyWire, WritersGrowTheBufferAndStopAtOneFrame)
{
    DataPacketLobby p;
    const std::string big(5000, 'x');
    EXPECT_TRUE(p.addQueryString(big.data(), int16_t(big.size())));
    EXPECT_EQ(8192, p.getCapacity());
    // The text is written without a length of its own: 5000 bytes behind the 2 reserved for the
    // frame's length.
    EXPECT_EQ(5002, p.getPosition());
    while (p.addQueryString(big.data(), int16_t(big.size()))) {
    }
    // Together the two bounds show that a write is refused just when it would not fit: the
    // position never passes MaxCapacity, and less than one more text of 5000 was left.
    EXPECT_LE(p.getPosition(), DataPacketLobby::MaxCapacity);
    EXPECT_GT(p.getPosition(), DataPacketLobby::MaxCapacity - 5000);
}

TEST_F(LobbyWire, ReadersStopAtTheMessageNotAtTheBuffer)
{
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
        const bool ok = std::string(c.what) == "blob" ? p.getBlob(text, n) : p.getShortLenString(text, n);
        EXPECT_EQ(c.ok, ok) << c.what << " " << Hex(c.body);
        EXPECT_EQ(c.ok, text != nullptr) << Hex(c.body);
        if (text) {
            EXPECT_EQ(c.value, std::string(text));
        }
        // The readers allocate the text and the caller frees it with delete[]. After a failed read
        // text is null, which delete[] accepts.
        delete[] text;
    }
    DataPacketLobby p;
    const std::string three = Bytes({1, 2, 3});
    p.setMessageBody(reinterpret_cast<const unsigned char*>(three.data()), 3);
    int32_t i = 7;
    // Three bytes are too few for an int. The failed read sets i to 0 but does not move the
    // cursor, so getShort below still starts at the first byte and gets 0x0102.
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
    // The result is the number of bytes used, 2 for the length and 3 for the body; the trailing
    // 'z' is left for whatever follows.
    EXPECT_EQ(5, p.String2Packet(text.data(), int32_t(text.size())));
    EXPECT_EQ(3, p.getMessageLen());
    EXPECT_EQ(-1, p.String2Packet(text.data(), 4));  // the body does not fit in what was given
    char out[8] = {};
    // n goes in as the size of the buffer and comes back as the bytes written. The packet still
    // holds "abc", so the refused String2Packet above did not disturb it.
    int32_t n = 4;
    EXPECT_FALSE(p.Packet2String(out, n)) << "the buffer is too small";
    n = 8;
    ASSERT_TRUE(p.Packet2String(out, n));
    EXPECT_EQ(5, n);
    EXPECT_EQ(text.substr(0, 5), std::string(out, 5));
}

TEST_F(LobbyWire, LoginAndKeepAliveFrames)
{
    auto c = Connected();
    c->sendLobbyLoginPackage(7, "ab", 2, 1);
    EXPECT_EQ(Bytes({0x00, 0x0F, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x61,
                     0x62, 0x01}),
              wire->sent)
        << Hex(wire->sent);
    wire->sent.clear();
    onlinetestsupport::g_now += 10000;
    EXPECT_FALSE(c->keepConnectionAlive()) << "10000 ms are not more than 10000";
    onlinetestsupport::g_now += 1;
    EXPECT_TRUE(c->keepConnectionAlive());
    EXPECT_EQ(Bytes({0x00, 0x06, 0x01, 0x02, 0x00, 0x00, 0x00, 0x09}), wire->sent) << Hex(wire->sent);
    onlinetestsupport::g_now += 5000;
    EXPECT_FALSE(c->keepConnectionAlive());
}

TEST_F(LobbyWire, RequestsCarryTheirFieldsInOrder)
{
    auto c = Connected();
    CLobbyParameterAndQuery empty("GAME_PARAM_COUNT: 3\n");
    struct SRequestCase { const char* what; std::function<void()> send; std::string fields; };
    // The fields are those after the eight bytes of length, header and type. For a create,
    // conditions without entries add nothing after the password's empty length, while null
    // conditions add one zero byte; setting game parameters with null conditions adds none.
    // Accounts are written as a count followed by each text with its own two-byte length.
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
        // This has to stop the test, because substr(8) throws on a string shorter than 8. A
        // request without fields is exactly 8 bytes long and gives an empty text.
        ASSERT_GE(wire->sent.size(), 8u) << rc.what;
        EXPECT_EQ(rc.fields, wire->sent.substr(8)) << rc.what << ": " << Hex(wire->sent);
        const size_t length = (uint8_t(wire->sent[0]) << 8) | uint8_t(wire->sent[1]);
        EXPECT_EQ(wire->sent.size() - 2, length) << rc.what;
    }
}

TEST_F(LobbyWire, FramesAssembleFromAnySplitOfTheStream)
{
    const std::string message = Bytes({1, 2, 0, 0, 0, 6, 0, 0, 0, 0, 0, 2, 'n', '1', 0, 2, 's', '1'});
    // A chunk of 1 cuts even the two length bytes apart, 3 puts the first message byte together
    // with them, and 1000 delivers the whole frame at once.
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(1000)}) {
        wire = std::make_shared<SLobbyWire>();
        auto c = Connected();
        wire->incoming = Bytes({0, int(message.size())}) + message;
        wire->recvChunk = chunk;
        for (int i = 0; i < 64 && wire->incoming.size(); ++i)
            c->receiveDataLen();
        // The loop ends when the wire is empty; one more call lets the connection finish a frame
        // whose last byte has just been read.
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
    // The limit applies to the announced length, without the two length bytes: 4096 is sent as 16,
    // 0 and kept, 4097 as 16, 1 and refused. A length of 0 also disconnects, since such a frame
    // has no room for header and type.
    const SFrameCase cases[] = {{4096, true}, {4097, false}, {0, false}, {65535, false}};
    for (const SFrameCase& fc : cases) {
        wire = std::make_shared<SLobbyWire>();
        auto c = Connected();
        std::string body(size_t(fc.length), '\0');
        if (fc.length >= 6)
            body.replace(0, 6, Bytes({1, 2, 0, 0, 0, 10}));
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
    // The end of the stream is final, unlike the failed read above: the connection closes its
    // socket and stays closed.
    wire->peerClosed = true;
    c->receiveDataLen();
    EXPECT_FALSE(c->isConnected());
    EXPECT_TRUE(wire->closed);
    // The connection takes ownership of the packet even when it can no longer send it, so the
    // caller must not delete it.
    c->addOutgoingPacket(new DataPacketLobby());  // deleted unsent
    EXPECT_TRUE(wire->sent.empty());
    EXPECT_FALSE(c->connect()) << "a closed connection never connects again";
}

TEST_F(LobbyWire, APartialSendKeepsItsTail)
{
    auto c = Connected();
    wire->sendLimit = 3;
    c->sendLobbyLoginPackage(7, "ab", 2, 1);
    c->sendLunchLobbyGamePackage();
    // The login got 3 of its 17 bytes out. The launch request queued behind it triggers no further
    // send, otherwise 6 bytes would be here; the head frame has to be finished first, or the two
    // frames would mix in the stream.
    EXPECT_EQ(3u, wire->sent.size());
    EXPECT_EQ(3, c->getHeadBytesSent());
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
    wire->sendFails = true;
    // Disconnecting also empties the queue, so the waiting leave request is dropped.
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
    c->sendRetryData();
    EXPECT_EQ(first, wire->sent);
    wire->sent.clear();
    // 20000 ms idle is past the keep-alive limit, so the next call really sends one. The retry
    // after it must still repeat the lobby info request.
    onlinetestsupport::g_now += 20000;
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
    // Types alone make no block: without a single value the result is null, and length is set to 0
    // from its earlier -1.
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0, length);
    q.SetParameterValue(1, "ab");
    block = q.PackParameter(length);
    ASSERT_NE(nullptr, block);
    // The block starts with the number of values, here 1. Each value follows as its index (1), its
    // configured type (2), a two-byte length (2) and the text "ab".
    EXPECT_EQ(Bytes({0x01, 0x01, 0x02, 0x00, 0x02, 0x61, 0x62}), std::string(block, size_t(length)));
    EXPECT_EQ(0, block[length]) << "one zero byte past the block";
    delete[] block;

    q.AddQueryCondition(1, CLobbyParameterAndQuery::CompareEqual, "c");  // replaces the value
    q.SetParameterValue(0, "z");
    q.SetParameterValue(3, "out of range");
    q.SetParameterValue(-1, "out of range");
    q.SetParameterValue(2, nullptr);
    block = q.PackParameter(length);
    // Entries come in index order although index 1 was set before 0. The indexes 3 and -1 lie
    // outside the count of 3 and are ignored, and the null value leaves index 2 unset, so the
    // count byte is 2.
    EXPECT_EQ(Bytes({2, 0, 1, 0, 1, 'z', 1, 2, 0, 1, 'c'}), std::string(block, size_t(length)));
    delete[] block;
}

TEST(LobbyParameters, ReadsCountAndTypesFromTheConfiguration)
{
    struct SConfigCase { const char* text; int count; std::vector<int> types; };
    // A count above 10 is cut to 10 and a negative one becomes 0. Types beyond the count are
    // ignored, and an index without a type, or past the count, reads as 0: "4|5|6|7" with a count
    // of 2 gives 4, 5 and 0. The overlong field also gives 0 without spoiling the 3 after it. An
    // empty types list means that the types are not checked.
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
