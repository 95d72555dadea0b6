// The match message codec against fixtures typed by hand from the message layouts: for every type the bytes
// of its fields in order, its total length and the zeros after the fields; then each fixture
// decoded and encoded again gives the same bytes, and a table of hostile messages is refused.
#include "game/multiplayer/MpMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Spaces are dropped wherever they stand, then each pair of digits gives one byte, so "02 0A0B"
// and "020A0B" both give 2, 10, 11. The text must hold only hex digits and spaces.
std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    // The bound i + 1 leaves out an unpaired last digit, and with an empty text the loop does not
    // run.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Gives hex text rather than bytes, two digits for each zero byte, so that it can be joined into a
// fixture's fields.
std::string Zeros(int n)
{
    return std::string(std::size_t(n) * 2, '0');
}

// The expected bytes of one message type. The two std::function members hide the message's struct,
// so that fixtures of different types fit in one vector.
struct SFixture
{
    int type;
    std::function<std::vector<std::uint8_t>()> encode;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> decodeAndEncode;
    std::string fields;  // after the type byte
    std::string last;    // the message's last bytes, when its fields do not end before the zeros
};

// Builds the fixture of message type M. The type number comes from M itself, so a fixture cannot
// be filed under another type. `fill` is captured by copy because the lambda runs after this
// function has returned.
template <class M>
SFixture Fixture(std::function<void(M&)> fill, std::string fields, std::string last = "")
{
    SFixture f;
    f.type = M::Type;
    f.encode = [fill] {
        M m;
        // Fields that `fill` leaves alone keep the values M starts with, and the fixtures expect
        // those to be encoded as zeros.
        fill(m);
        std::vector<std::uint8_t> all = MpEncodeAlone(m);
        // MpEncodeAlone puts 13 bytes in front of the message. They are cut off here, so that
        // index 0 is the type byte.
        return std::vector<std::uint8_t>(all.begin() + 13, all.end());
    };
    f.decodeAndEncode = [](const std::vector<std::uint8_t>& bytes) {
        M m;
        // A refused message gives an empty vector, which never equals the encoded bytes, so the
        // comparison in the test fails.
        if (!MpDecode(bytes.data(), std::uint32_t(bytes.size()), m))
            return std::vector<std::uint8_t>();
        std::vector<std::uint8_t> all = MpEncodeAlone(m);
        return std::vector<std::uint8_t>(all.begin() + 13, all.end());
    };
    f.fields = std::move(fields);
    f.last = std::move(last);
    return f;
}

// Writes all ten slots, so the pointer must lead to at least ten. With it the zeros expected after
// a filled slot do not depend on what a slot holds by default.
void ZeroSlots(MpDetailsSlot* slots)
{
    for (int i = 0; i < 10; ++i)
        slots[i] = MpDetailsSlot{0, 0, 0, 0, 0, 0, {}};
}

// Sets the quantised numbers directly, without a level box, so that the expected bytes can be read
// off the call.
void Pos(MpShortPos& p, std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    p.x = x;
    p.y = y;
    p.z = z;
}

// One slot is 26 bytes on the wire: six single bytes, then a name field of 20, here 68 for "h" and
// 19 zeros. It must match MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"} in the fixtures that use it.
const char* const HostSlot = "01 00 00 01 02 03 68 00000000000000000000000000000000000000";

// Integers of more than one byte are written with the highest byte first. A fixture may stop after
// its last field that is not zero, since the test itself checks that the remaining bytes are
// zeros.
std::vector<SFixture> Fixtures()
{
    std::vector<SFixture> f;
    f.push_back(Fixture<MpDeviceDetails>([](MpDeviceDetails& m) {
        m.gameId = 0x4F564C4E;
        for (int i = 0; i < 7; ++i)
            m.gameDetails[i] = std::uint8_t(i + 1);
        // The name takes its full 20 bytes whatever its length: two letters and 18 zeros. With the
        // type, 4 and 7 bytes before it that makes 32.
        std::snprintf(m.name, sizeof(m.name), "ab");
    }, "4F564C4E 01020304050607 6162" + Zeros(18)));
    f.push_back(Fixture<MpServerFull>([](MpServerFull&) {}, ""));
    // Marks the first and last bytes of the 1025 after the type, so that a copy one byte short or
    // shifted would show.
    f.push_back(Fixture<MpLobbyDetails>([](MpLobbyDetails& m) { m.data[0] = 0xAA; m.data[1024] = 0xBB; },
                                        "AA", "BB"));
    f.push_back(Fixture<MpClientLobbyDetails>([](MpClientLobbyDetails& m) { m.data[0] = 1; m.data[1] = 2; }, "0102"));
    f.push_back(Fixture<MpPlayersDetails>([](MpPlayersDetails& m) {
        ZeroSlots(m.slots);
        m.addressee = 3;
        m.slots[0] = MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"};
    }, std::string("03 ") + HostSlot));
    // The offset is signed: -1 travels as FFFFFFFF.
    f.push_back(Fixture<MpTimeSync>([](MpTimeSync& m) { m.rtt = 0x01020304; m.offset = -1; }, "01020304 FFFFFFFF"));
    f.push_back(Fixture<MpReqClock>([](MpReqClock& m) { m.index = 49; }, "31"));
    f.push_back(Fixture<MpClock>([](MpClock& m) { m.index = 2; m.time = 0x00010203; }, "02 00010203"));
    f.push_back(Fixture<MpQuit>([](MpQuit&) {}, ""));
    f.push_back(Fixture<MpPlayerQuit>([](MpPlayerQuit& m) { m.player = 255; }, "FF"));
    f.push_back(Fixture<MpPing>([](MpPing& m) { m.id = 7; m.value = 300; }, "00000007 0000012C"));
    // The struct holds two arrays, but the wire interleaves them: the count, then device and ping
    // in pairs. There is room for ten pairs, 1 + 1 + 20 = 22 bytes, whatever the count.
    f.push_back(Fixture<MpPings>([](MpPings& m) {
        m.count = 2;
        m.devices[0] = 1; m.pings[0] = 40; m.devices[1] = 3; m.pings[1] = 255;
    }, "02 01 28 03 FF"));
    f.push_back(Fixture<MpAck>([](MpAck&) {}, ""));
    // The fields mix widths: the two limits and the spawn point take four bytes each, the others
    // one. That is 25 bytes, then ten slots of 26, and with the type 286.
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
    // The name stands in the middle, so its padding is part of the fields: 3 letters and 17 zeros,
    // then the spawn point.
    f.push_back(Fixture<MpNewPlayer>([](MpNewPlayer& m) {
        m.player = 4; m.used = 1; m.device = 2; m.team = 1; m.skin = 3; m.perk = 0; m.spawnPoint = 9;
        std::snprintf(m.name, sizeof(m.name), "Zed");
    }, "04 01 02 01 03 00 5A6564" + Zeros(17) + "00000009"));
    f.push_back(Fixture<MpPositions>([](MpPositions& m) {
        m.time = 1000; m.player = 1; Pos(m.position, 1, 2, 3); m.yaw = 200; m.pitch = 0xF6; m.connectivity = 2;
    }, "000003E8 01 0001 0002 0003 C8 F6 02"));
    // The direction values sit on both sides of the 16-bit sign boundary, so that a signed
    // conversion on the way would show when the message is read back.
    f.push_back(Fixture<MpDamage>([](MpDamage& m) {
        m.victim = 2; m.damage = 255; m.strength = 4; m.dirX = 0x8000; m.dirY = 0x7FFF;
        m.offX = 1; m.offY = 0xFE; m.offZ = 3;
    }, "02 FF 04 8000 7FFF 01 FE 03"));
    f.push_back(Fixture<MpLaunchBullet>([](MpLaunchBullet& m) {
        m.time = 5; m.shooter = 0; Pos(m.start, 10, 20, 30); m.dir[0] = 1; m.dir[1] = 2; m.dir[2] = 3;
        m.weapon = 2503; m.parameter = 6; m.target = 255;
    }, "00000005 00 000A 0014 001E 0001 0002 0003 09C7 06 FF"));
    // The three floats of the throw vector are the exception to the byte order: they go lowest
    // byte first. 1.0f is 3F800000 and appears as 0000803F, while the time and the pool around
    // them keep the highest byte first.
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
    // A player's record is 155 bytes: two counts of 4, eleven weapons of 13 and the current weapon
    // of 4. After the first weapon the other ten give the 10 * 13 zeros. Ten records and the type
    // make 1551, and the last player's current weapon ends the message.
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
    // The smaller snapshot: 20 bytes of flags and scores, then 45 for each player, 26 of slot and
    // 19 of counts. 1 + 20 + 450 = 471. Kills and deaths take two bytes here, against four in
    // MpPlayersSnapshot, but the XP still takes four.
    f.push_back(Fixture<MpPlayersSnapshotLow>([](MpPlayersSnapshotLow& m) {
        Pos(m.flagPositions[0], 1, 2, 3); Pos(m.flagPositions[1], 4, 5, 6);
        m.flagIds[0] = 7; m.flagIds[1] = 8; m.teamScores[0] = 9; m.teamScores[1] = 10;
        for (MpSnapshotLowPlayer& p : m.players)
            p.slot = MpDetailsSlot{0, 0, 0, 0, 0, 0, {}};
        MpSnapshotLowPlayer& p = m.players[0];
        p.slot = MpDetailsSlot{1, 0, 0, 1, 2, 3, "h"};
        p.kills = 11; p.deaths = 12; p.carriedFlag = 13; p.xp = 14;
        p.killStreak = 15; p.freezeStreak = 16; p.unfreezeStreak = 17; p.state = 3; p.weapon = 0x09C4;
        // The last three bytes are this player's state, left at 0, and its weapon.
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
    // The patch is 1024 bytes after the `present` byte, so index 1023 is the message's last byte.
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
    // Indexed by type and counting the type byte, so a message without fields has length 1. A type
    // added without an entry here is compared with 0, as missing array entries are zeros.
    const std::uint32_t expected[MP_MESSAGE_COUNT] = {
        0,  32, 1,  1026, 3, 1026, 9, 2, 6, 2, 1, 1,    2,  9, 22, 1, 286, 1, 9, 31,   15, 11, 22, 32, 7, 10, 3, 6, 6, 6,
        1,  1551, 17, 6, 11, 3,   4, 2, 1, 2, 4, 8,    3,  7, 2,  2, 6,   2, 2, 471, 3,  1,  1,  2,  13, 3, 1026, 9, 257};
    for (int t = 0; t < MP_MESSAGE_COUNT; ++t)
        EXPECT_EQ(expected[t], MP_MESSAGES_LENGTHS[t]) << "type " << t;
    // The longest entry is the players' snapshot with 1551.
    EXPECT_EQ(MP_MESSAGE_MAX_LENGTH, MP_MESSAGES_LENGTHS[MP_MESSAGE_PLAYERS_SNAPSHOT]);
}

// Checks the encoder against the typed bytes first and only then reads them back, since an encoder
// and decoder with the same mistake would still agree with each other.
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
        // Stops before the iterators below could run outside the message when a fixture is typed
        // too long. The 1 is the type byte.
        ASSERT_LE(1 + fields.size() + last.size(), bytes.size()) << "type " << f.type;
        EXPECT_EQ(fields, std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 1 + long(fields.size())))
            << "type " << f.type;
        // With an empty `last` both sides are empty ranges and the check passes.
        EXPECT_EQ(last, std::vector<std::uint8_t>(bytes.end() - long(last.size()), bytes.end())) << "type " << f.type;
        // Covers exactly the gap between the fields and the last bytes. For the smaller snapshot
        // that is 471 - 1 - 65 - 3 = 402 zeros.
        for (std::size_t i = 1 + fields.size(); i < bytes.size() - last.size(); ++i)
            ASSERT_EQ(0, bytes[i]) << "type " << f.type << " byte " << i << " after the fields";
        // The encoder's bytes have already matched the typed ones, so a difference here points to
        // the decoder.
        EXPECT_EQ(bytes, f.decodeAndEncode(bytes)) << "type " << f.type << " read back";
        EXPECT_TRUE(MpCheckMessage(bytes.data(), std::uint32_t(bytes.size()))) << "type " << f.type;
    }
    // Every type that is sent or handled has its fixture: all but 0 and the never-sent 9, 10.
    for (int t = 1; t < MP_MESSAGE_COUNT; ++t)
        EXPECT_EQ(t != 9 && t != 10, covered[t]) << "type " << t;
}

// Pairs each limit with its neighbour, the last value accepted and the first refused, and asks
// both MpDecode, which is told the type, and MpCheckMessage, which takes it from the first byte.
TEST(MessageCatalogue, DecoderRefusesWhatAPeerCannotHaveMeant)
{
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::function<bool(const std::vector<std::uint8_t>&)> decode;
    };
    // Each lambda fixes the struct to decode into whatever the type byte says, which is what lets
    // the "another type" row offer a damage message to the positions decoder.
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
    // All zeros after the type, so the ten slots all carry player id 0: repeated ids are no reason
    // to refuse.
    std::vector<std::uint8_t> slots(1026, 0);
    slots[0] = MP_MESSAGE_PLAYERS_DETAILS;
    std::vector<std::uint8_t> badSlot = slots;
    // The first slot begins after the type and the addressee, at index 2, and the id is its third
    // byte. Ids run from 0 to 9, so 10 is the first one outside.
    badSlot[2 + 2] = 10;  // the first slot's player id
    // The order of the rows must match `accepted` below, which is read by the same index.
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
    };
    // Kept apart from the rows, so a row added above needs its answer added at the same place
    // here.
    const bool accepted[] = {true, false, false, false, true, false, false, false, false,
                             true, false, true, false, false, true, false};
    int i = 0;
    // A copy of the row, because the bytes may be lengthened below and the table is const.
    for (SCase c : cases) {
        // The rows type only the start of a pings message. Filled up to its 22 bytes, a refusal
        // comes from the count or the device and not from the length.
        if (c.bytes[0] == MP_MESSAGE_PINGS)
            c.bytes.resize(22, 0);
        EXPECT_EQ(accepted[i], c.decode(c.bytes)) << c.what;
        if (std::string(c.what) != "another type") {  // the check reads it as the type it names
            EXPECT_EQ(accepted[i], MpCheckMessage(c.bytes.data(), std::uint32_t(c.bytes.size()))) << c.what;
        }
        ++i;
    }
    // 0, 9 and 10 lie inside the length table but are not accepted from a peer. 59 is the first
    // number past its end. 32 bytes are more than 9 and 10 need, so those two are not refused for
    // being short.
    for (int type : {0, 9, 10, 59, 200}) {
        const std::vector<std::uint8_t> bytes(32, std::uint8_t(type));
        EXPECT_FALSE(MpCheckMessage(bytes.data(), 32)) << "type " << type;
    }
}

// Fills the text fields to their last byte without a zero, as a peer may send them. The structs
// must have one more char than the wire field, or reading the text would run past it.
TEST(MessageCatalogue, NamesAndTheCustomTextAreHeldTerminated)
{
    std::vector<std::uint8_t> custom(257, 'x');
    custom[0] = MP_MESSAGE_CUSTOM;
    MpCustom text;
    ASSERT_TRUE(MpDecode(custom.data(), 257, text));
    EXPECT_EQ(256u, std::string(text.text).size());
    std::vector<std::uint8_t> player(31, 'y');
    player[0] = MP_MESSAGE_NEW_PLAYER;
    // The filler 'y' is 121, which is no player id and would get the message refused before the
    // name mattered.
    player[1] = 1;
    MpNewPlayer p;
    ASSERT_TRUE(MpDecode(player.data(), 31, p));
    EXPECT_EQ(20u, std::string(p.name).size());
}

// Scaling cuts off the fraction instead of rounding, and the expected numbers depend on that.
TEST(MessageCatalogue, QuantisationOfYawDirectionAndPosition)
{
    const struct
    {
        float degrees;
        // The angle is first brought into 0 to 360, then scaled by 255 / 360: -90 becomes 270,
        // then 191.25, so 191. 359.9 gives 254.9 and stays at 254.
        int byte;
    } yaws[] = {{0, 0}, {90, 63}, {-90, 191}, {359.9f, 254}, {720, 0}, {-1, 254}};
    for (const auto& y : yaws)
        EXPECT_EQ(y.byte, MpYawToByte(y.degrees)) << y.degrees;
    // 63 * 360 / 255 = 88.94, so 90 degrees comes back more than one degree lower: a step is about
    // 1.4 degrees.
    EXPECT_NEAR(88.94f, MpByteToYaw(63), 0.01f);

    EXPECT_EQ(0, MpDirectionToShort(-1.0f));
    // Zero falls between two steps, at 32767.5, and is cut to 32767. Read back it is about
    // -0.000015, hence the tolerance.
    EXPECT_EQ(32767, MpDirectionToShort(0.0f));
    EXPECT_EQ(65535, MpDirectionToShort(1.0f));
    EXPECT_NEAR(0.0f, MpShortToDirection(32767), 1e-4f);

    // The same scaling with the ranges given: both ends are reached exactly, and the middle loses
    // half a step.
    EXPECT_EQ(0, MP_ScaleFloatToShort(-50.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_EQ(65535, MP_ScaleFloatToShort(50.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_EQ(32767, MP_ScaleFloatToShort(0.0f, 0, 65535, -50.0f, 50.0f));
    EXPECT_NEAR(0.0f, MP_ScaleShortToFloat(32767, 0, 65535, -50.0f, 50.0f), 0.001f);

    MpLevelBox box;
    // Each axis has its own range. Z has the same minimum and maximum, which would divide by zero
    // if it were scaled like the others.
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
    // Exact, without a tolerance: on an axis of no extent the 0 is read back as the box's minimum.
    EXPECT_EQ(10.0f, back.Z);
}
