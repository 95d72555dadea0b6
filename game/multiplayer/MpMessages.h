// MpMessages: the codec of the match messages. Each message type is a struct that lists its
// fields once, in wire order (Fields); the one writer and the one reader below walk that list,
// so the encoder and the decoder of a type cannot disagree on order or width. A message takes
// exactly MP_MESSAGES_LENGTHS[type] bytes: fields shorter than that are followed by zeros.
//
// The reader refuses what a peer cannot have meant: a message shorter than its type's length,
// another type byte, a player id above 9 (255 only where a field allows "none"; the flag
// message's player field also takes 10 to 19, a flag's returner), a clock sample index of 50
// or more, a device above 31 (a details slot's device may also be 255, none), a pings count
// above 10. Names and the custom
// text travel at their wire width and are held here with a terminator.
//
// Wire encodings: integers big-endian, floats low byte first (GenericDataPacket). Positions are
// three 16-bit values over the level box; directions 16-bit per component; see the helpers at
// the end.
#pragma once

#include "engine/core/vector3d.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "game/multiplayer/MpMessageTypes.h"

#include <cstdint>
#include <cstring>
#include <vector>

const std::uint8_t MP_PLAYER_NONE = 255;
const int MP_MAX_PLAYERS = 10;
const int MP_CLOCK_SAMPLES = 50;

// A position quantised over the level box.
struct MpShortPos
{
    std::uint16_t x = 0, y = 0, z = 0;
};

// One player-details slot as it travels (26 bytes; the ping is not sent).
struct MpDetailsSlot
{
    std::uint8_t used = 0;
    std::uint8_t device = 255;
    std::uint8_t playerId = 255;
    std::uint8_t team = 0;
    std::uint8_t skin = 0;
    std::uint8_t perk = 255;
    char name[21] = {};
};

// --- The field walkers ---

// Writes fields into a packet; a field that does not fit sets the packet's error flag.
class MpFieldWriter
{
public:
    explicit MpFieldWriter(GenericDataPacket& packet) : m_packet(packet) {}
    void u8(const std::uint8_t& v) { m_packet.addByte(v); }
    void u16(const std::uint16_t& v) { m_packet.addShort(v); }
    void i32(const std::int32_t& v) { m_packet.addInt(v); }
    void f32(const float& v) { m_packet.addFloat(v); }
    void player(const std::uint8_t& v) { u8(v); }
    void playerOrNone(const std::uint8_t& v) { u8(v); }
    void flagPlayer(const std::uint8_t& v) { u8(v); }
    void device(const std::uint8_t& v) { u8(v); }
    void clockIndex(const std::uint8_t& v) { u8(v); }
    void bytes(const std::uint8_t* v, int n) { m_packet.addBytes(v, n); }
    // A text of width bytes on the wire, NUL-padded; the holder has width + 1 bytes.
    void text(const char* v, int width);
    void pos(const MpShortPos& p);
    void slot(const MpDetailsSlot& s);
    void check(bool) {}

private:
    GenericDataPacket& m_packet;
};

// Reads fields from a packet and notes a value out of its range.
class MpFieldReader
{
public:
    explicit MpFieldReader(GenericDataPacket& packet) : m_packet(packet) {}
    void u8(std::uint8_t& v) { v = m_packet.getByte(); }
    void u16(std::uint16_t& v) { v = m_packet.getShort(); }
    void i32(std::int32_t& v) { v = m_packet.getInt(); }
    void f32(float& v) { v = m_packet.getFloat(); }
    void player(std::uint8_t& v) { check((v = m_packet.getByte()) < MP_MAX_PLAYERS); }
    void playerOrNone(std::uint8_t& v)
    {
        v = m_packet.getByte();
        check(v < MP_MAX_PLAYERS || v == MP_PLAYER_NONE);
    }
    // The flag message names the returner of a flag as 10 + its id.
    void flagPlayer(std::uint8_t& v)
    {
        v = m_packet.getByte();
        check(v < 2 * MP_MAX_PLAYERS || v == MP_PLAYER_NONE);
    }
    void device(std::uint8_t& v) { check((v = m_packet.getByte()) < 32); }
    void clockIndex(std::uint8_t& v) { check((v = m_packet.getByte()) < MP_CLOCK_SAMPLES); }
    void bytes(std::uint8_t* v, int n) { m_packet.getBytes(v, n); }
    void text(char* v, int width);
    void pos(MpShortPos& p);
    void slot(MpDetailsSlot& s);
    void check(bool ok) { m_outOfRange = m_outOfRange || !ok; }
    bool outOfRange() const { return m_outOfRange; }

private:
    GenericDataPacket& m_packet;
    bool m_outOfRange = false;
};

// --- The messages, by type ---
// Each struct: Type, then its fields; Fields(v) lists them in wire order.

#define MP_FIELDS template <class V> void Fields([[maybe_unused]] V& v)

struct MpDeviceDetails
{
    static const int Type = MP_MESSAGE_DEVICE_DETAILS;
    std::int32_t gameId = 0;
    std::uint8_t gameDetails[7] = {};
    char name[21] = {};
    MP_FIELDS { v.i32(gameId); v.bytes(gameDetails, 7); v.text(name, 20); }
};
struct MpServerFull
{
    static const int Type = MP_MESSAGE_SERVER_FULL;
    MP_FIELDS {}
};
struct MpLobbyDetails
{
    static const int Type = MP_MESSAGE_LOBBY_DETAILS;
    std::uint8_t data[1025] = {};
    MP_FIELDS { v.bytes(data, 1025); }
};
struct MpClientLobbyDetails
{
    static const int Type = MP_MESSAGE_CLIENT_LOBBY_DETAILS;
    std::uint8_t data[2] = {};
    MP_FIELDS { v.bytes(data, 2); }
};
struct MpPlayersDetails
{
    static const int Type = MP_MESSAGE_PLAYERS_DETAILS;
    std::uint8_t addressee = MP_PLAYER_NONE;
    MpDetailsSlot slots[10];
    MP_FIELDS
    {
        v.playerOrNone(addressee);
        for (MpDetailsSlot& s : slots)
            v.slot(s);
    }
};
struct MpTimeSync
{
    static const int Type = MP_MESSAGE_TIMESYNC;
    std::int32_t rtt = 0;
    std::int32_t offset = 0;
    MP_FIELDS { v.i32(rtt); v.i32(offset); }
};
struct MpReqClock
{
    static const int Type = MP_MESSAGE_REQ_CLOCK;
    std::uint8_t index = 0;
    MP_FIELDS { v.clockIndex(index); }
};
struct MpClock
{
    static const int Type = MP_MESSAGE_CLOCK;
    std::uint8_t index = 0;
    std::int32_t time = 0;
    MP_FIELDS { v.clockIndex(index); v.i32(time); }
};
struct MpQuit
{
    static const int Type = MP_MESSAGE_QUIT;
    MP_FIELDS {}
};
struct MpPlayerQuit
{
    static const int Type = MP_MESSAGE_PLAYER_QUIT;
    std::uint8_t player = MP_PLAYER_NONE;
    MP_FIELDS { v.playerOrNone(player); }
};
struct MpPing
{
    static const int Type = MP_MESSAGE_PING;
    std::int32_t id = 0;
    std::int32_t value = 0;
    MP_FIELDS { v.i32(id); v.i32(value); }
};
struct MpPings
{
    static const int Type = MP_MESSAGE_PINGS;
    std::uint8_t count = 0;
    std::uint8_t devices[10] = {};
    std::uint8_t pings[10] = {};
    MP_FIELDS
    {
        v.u8(count);
        v.check(count <= 10);
        for (int i = 0; i < count && i < 10; ++i) {
            v.device(devices[i]);
            v.u8(pings[i]);
        }
    }
};
struct MpAck
{
    static const int Type = MP_MESSAGE_ACK;
    MP_FIELDS {}
};
struct MpStartLoading
{
    static const int Type = MP_MESSAGE_STARTLOADING;
    std::uint8_t addressee = 0, level = 0;
    std::int32_t timeLimit = 0, scoreLimit = 0;
    std::uint8_t gameType = 0, playerLimit = 0, optionA = 0, optionB = 0, friendlyFire = 0;
    std::uint8_t teamGame = 0, flagGame = 0, freezeGame = 0, fourthGame = 0, localMatch = 0, team = 0;
    std::int32_t spawnPoint = 0;
    MpDetailsSlot slots[10];
    MP_FIELDS
    {
        v.playerOrNone(addressee); v.u8(level); v.i32(timeLimit); v.i32(scoreLimit);
        v.u8(gameType); v.u8(playerLimit); v.u8(optionA); v.u8(optionB); v.u8(friendlyFire);
        v.u8(teamGame); v.u8(flagGame); v.u8(freezeGame); v.u8(fourthGame); v.u8(localMatch); v.u8(team);
        v.i32(spawnPoint);
        for (MpDetailsSlot& s : slots)
            v.slot(s);
    }
};
struct MpFinishedLoading
{
    static const int Type = MP_MESSAGE_FINISHEDLOADING;
    MP_FIELDS {}
};
struct MpStartGame
{
    static const int Type = MP_MESSAGE_STARTGAME;
    std::int32_t seed = 0;
    std::int32_t renderDelay = 0;
    MP_FIELDS { v.i32(seed); v.i32(renderDelay); }
};
struct MpNewPlayer
{
    static const int Type = MP_MESSAGE_NEW_PLAYER;
    std::uint8_t player = 0, used = 0, device = 0, team = 0, skin = 0, perk = 0;
    char name[21] = {};
    std::int32_t spawnPoint = 0;
    MP_FIELDS
    {
        v.player(player); v.u8(used); v.u8(device); v.u8(team); v.u8(skin); v.u8(perk);
        v.text(name, 20); v.i32(spawnPoint);
    }
};
struct MpPositions
{
    static const int Type = MP_MESSAGE_POSITIONS;
    std::int32_t time = 0;
    std::uint8_t player = 0;
    MpShortPos position;
    std::uint8_t yaw = 0, pitch = 0, connectivity = 0;
    MP_FIELDS { v.i32(time); v.player(player); v.pos(position); v.u8(yaw); v.u8(pitch); v.u8(connectivity); }
};
struct MpDamage
{
    static const int Type = MP_MESSAGE_DAMAGE;
    std::uint8_t victim = 0, damage = 0, strength = 0;
    std::uint16_t dirX = 0, dirY = 0;
    std::uint8_t offX = 0, offY = 0, offZ = 0;
    MP_FIELDS
    {
        v.player(victim); v.u8(damage); v.u8(strength); v.u16(dirX); v.u16(dirY);
        v.u8(offX); v.u8(offY); v.u8(offZ);
    }
};
struct MpLaunchBullet
{
    static const int Type = MP_MESSAGE_LAUNCH_BULLET;
    std::int32_t time = 0;
    std::uint8_t shooter = 0;
    MpShortPos start;
    std::uint16_t dir[3] = {};
    std::uint16_t weapon = 0;
    std::uint8_t parameter = 0;
    std::uint8_t target = MP_PLAYER_NONE;
    MP_FIELDS
    {
        v.i32(time); v.player(shooter); v.pos(start); v.u16(dir[0]); v.u16(dir[1]); v.u16(dir[2]);
        v.u16(weapon); v.u8(parameter); v.playerOrNone(target);
    }
};
struct MpThrowGrenade
{
    static const int Type = MP_MESSAGE_THROW_GRENADE;
    std::uint8_t thrower = 0;
    std::int32_t time = 0;
    MpShortPos position;
    std::uint16_t dir[3] = {};
    float throwVector[3] = {};
    std::uint16_t pool = 0;
    MP_FIELDS
    {
        v.player(thrower); v.i32(time); v.pos(position); v.u16(dir[0]); v.u16(dir[1]); v.u16(dir[2]);
        v.f32(throwVector[0]); v.f32(throwVector[1]); v.f32(throwVector[2]); v.u16(pool);
    }
};
struct MpDead
{
    static const int Type = MP_MESSAGE_DEAD;
    std::uint8_t victim = 0, killer = 0;
    std::uint16_t weapon = 0;
    std::uint8_t headshot = 0, cause = 0;
    MP_FIELDS { v.player(victim); v.player(killer); v.u16(weapon); v.u8(headshot); v.u8(cause); }
};
struct MpRespawn
{
    static const int Type = MP_MESSAGE_RESPAWN;
    std::int32_t time = 0;
    std::uint8_t player = 0;
    std::int32_t spawnPoint = 0;
    MP_FIELDS { v.i32(time); v.player(player); v.i32(spawnPoint); }
};
struct MpRequestRespawn
{
    static const int Type = MP_MESSAGE_REQUEST_RESPAWN;
    std::uint8_t player = 0, perk = 0;
    MP_FIELDS { v.player(player); v.u8(perk); }
};
// Types 27, 28 and 29: a player and a 32-bit value (weapon or object id).
template <int T>
struct MpPlayerValue
{
    static const int Type = T;
    std::uint8_t player = 0;
    std::int32_t value = 0;
    MP_FIELDS { v.player(player); v.i32(value); }
};
typedef MpPlayerValue<MP_MESSAGE_CHANGE_WEAPON> MpChangeWeapon;
typedef MpPlayerValue<MP_MESSAGE_RELOAD_WEAPON> MpReloadWeapon;
typedef MpPlayerValue<MP_MESSAGE_CONSUME_POWERUP> MpConsumePowerup;
// Types with no field after the type byte.
template <int T>
struct MpEmpty
{
    static const int Type = T;
    MP_FIELDS {}
};
typedef MpEmpty<MP_MESSAGE_END_GAME> MpEndGame;
typedef MpEmpty<MP_MESSAGE_REQUEST_SNAPSHOT> MpRequestSnapshot;
typedef MpEmpty<MP_MESSAGE_INCREASE_TIME> MpIncreaseTime;
typedef MpEmpty<MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT> MpRequestMpPowerupSnapshot;
// Types with one player field.
template <int T>
struct MpOnePlayer
{
    static const int Type = T;
    std::uint8_t player = 0;
    MP_FIELDS { v.player(player); }
};
typedef MpOnePlayer<MP_MESSAGE_REQUEST_CHANGE_TEAM> MpRequestChangeTeam;
typedef MpOnePlayer<MP_MESSAGE_DETONATE_MINE> MpDetonateMine;
typedef MpOnePlayer<MP_MESSAGE_HEALTH_PACK> MpHealthPack;
typedef MpOnePlayer<MP_MESSAGE_FIRE_SOUND> MpFireSound;
typedef MpOnePlayer<MP_MESSAGE_FIRE_STOP_SOUND> MpFireStopSound;
typedef MpOnePlayer<MP_MESSAGE_REMOVE_MINES> MpRemoveMines;

struct MpSnapshotWeapon
{
    std::uint8_t available = 0;
    std::int32_t type = 0, ammo = 0, totalAmmo = 0;
};
struct MpSnapshotPlayer
{
    std::int32_t kills = 0, deaths = 0;
    MpSnapshotWeapon weapons[11];
    std::int32_t currentWeapon = 0;
};
struct MpPlayersSnapshot
{
    static const int Type = MP_MESSAGE_PLAYERS_SNAPSHOT;
    MpSnapshotPlayer players[10];
    MP_FIELDS
    {
        for (MpSnapshotPlayer& p : players) {
            v.i32(p.kills); v.i32(p.deaths);
            for (MpSnapshotWeapon& w : p.weapons) {
                v.u8(w.available); v.i32(w.type); v.i32(w.ammo); v.i32(w.totalAmmo);
            }
            v.i32(p.currentWeapon);
        }
    }
};
struct MpPowerup
{
    static const int Type = MP_MESSAGE_POWERUP;
    std::int32_t object = 0;
    std::uint8_t enabled = 0;
    std::uint16_t weapon = 0;
    std::uint8_t ammo = 0;
    std::uint16_t power = 0;
    MpShortPos position;
    MP_FIELDS { v.i32(object); v.u8(enabled); v.u16(weapon); v.u8(ammo); v.u16(power); v.pos(position); }
};
struct MpMpPowerup
{
    static const int Type = MP_MESSAGE_MP_POWERUP;
    std::int32_t object = 0;
    std::uint8_t enabled = 0;
    MP_FIELDS { v.i32(object); v.u8(enabled); }
};
struct MpFlag
{
    static const int Type = MP_MESSAGE_FLAG;
    std::uint16_t flag = 0;
    std::uint8_t player = 0, taken = 0;
    MpShortPos position;
    MP_FIELDS { v.u16(flag); v.flagPlayer(player); v.u8(taken); v.pos(position); }
};
struct MpTeamWin
{
    static const int Type = MP_MESSAGE_TEAM_WIN;
    std::uint8_t team = 0, player = 0;
    MP_FIELDS { v.u8(team); v.player(player); }
};
struct MpFreeze
{
    static const int Type = MP_MESSAGE_FREEZE;
    std::uint8_t player = 0, other = 0, frozen = 0;
    MP_FIELDS { v.player(player); v.player(other); v.u8(frozen); }
};
struct MpUnfreezeAll
{
    static const int Type = MP_MESSAGE_UNFREEZE_ALL;
    std::uint8_t team = 0;
    MP_FIELDS { v.u8(team); }
};
struct MpChangeTeam
{
    static const int Type = MP_MESSAGE_CHANGE_TEAM;
    std::uint8_t player = 0, reset = 0, team = 0;
    MP_FIELDS { v.player(player); v.u8(reset); v.u8(team); }
};
struct MpTimerUnfreeze
{
    static const int Type = MP_MESSAGE_TIMER_UNFREEZE;
    std::uint8_t frozen = 0, rescuer = 0;
    std::int32_t time = 0;
    std::uint8_t started = 0;
    MP_FIELDS { v.player(frozen); v.player(rescuer); v.i32(time); v.u8(started); }
};
struct MpUsePowerAnim
{
    static const int Type = MP_MESSAGE_USE_POWER_ANIM;
    std::uint8_t player = 0, power = 0;
    MP_FIELDS { v.player(player); v.u8(power); }
};
struct MpPlayerXP
{
    static const int Type = MP_MESSAGE_PLAYER_XP;
    std::uint8_t player = 0;
    std::int32_t xp = 0;
    std::uint8_t kind = 0;
    MP_FIELDS { v.player(player); v.i32(xp); v.u8(kind); }
};
struct MpFlashGrenade
{
    static const int Type = MP_MESSAGE_FLASH_GRENADE;
    std::uint8_t player = 0;
    std::int32_t duration = 0;
    MP_FIELDS { v.player(player); v.i32(duration); }
};
struct MpSnapshotLowPlayer
{
    MpDetailsSlot slot;
    std::uint16_t kills = 0, deaths = 0, carriedFlag = 0;
    std::int32_t xp = 0;
    std::uint16_t killStreak = 0, freezeStreak = 0, unfreezeStreak = 0;
    std::uint8_t state = 0;
    std::uint16_t weapon = 0;
};
struct MpPlayersSnapshotLow
{
    static const int Type = MP_MESSAGE_PLAYERS_SNAPSHOT_LOW;
    MpShortPos flagPositions[2];
    std::uint16_t flagIds[2] = {};
    std::uint16_t teamScores[2] = {};
    MpSnapshotLowPlayer players[10];
    MP_FIELDS
    {
        v.pos(flagPositions[0]); v.pos(flagPositions[1]);
        v.u16(flagIds[0]); v.u16(flagIds[1]); v.u16(teamScores[0]); v.u16(teamScores[1]);
        for (MpSnapshotLowPlayer& p : players) {
            v.slot(p.slot); v.u16(p.kills); v.u16(p.deaths); v.u16(p.carriedFlag); v.i32(p.xp);
            v.u16(p.killStreak); v.u16(p.freezeStreak); v.u16(p.unfreezeStreak); v.u8(p.state); v.u16(p.weapon);
        }
    }
};
struct MpLaserTarget
{
    static const int Type = MP_MESSAGE_LASER_TARGET;
    std::uint8_t shooter = 0, target = 0;
    MP_FIELDS { v.player(shooter); v.player(target); }
};
struct MpMelee
{
    static const int Type = MP_MESSAGE_MELEE;
    std::int32_t time = 0;
    std::uint8_t player = 0;
    MpShortPos position;
    std::uint8_t strength = 0;
    MP_FIELDS { v.i32(time); v.player(player); v.pos(position); v.u8(strength); }
};
struct MpActivateTrigger
{
    static const int Type = MP_MESSAGE_ACTIVATE_TRIGGER;
    std::uint16_t object = 0;
    MP_FIELDS { v.u16(object); }
};
struct MpOnlinePatch
{
    static const int Type = MP_MESSAGE_ONLINE_PATCH;
    std::uint8_t present = 0;
    std::uint8_t patch[1024] = {};
    MP_FIELDS { v.u8(present); v.bytes(patch, 1024); }
};
struct MpPatchRequest
{
    static const int Type = MP_MESSAGE_PATCH_REQUEST;
    std::int32_t time = 0;
    std::int32_t checksum = 0;
    MP_FIELDS { v.i32(time); v.i32(checksum); }
};
struct MpCustom
{
    static const int Type = MP_MESSAGE_CUSTOM;
    char text[257] = {};
    MP_FIELDS { v.text(text, 256); }
};

#undef MP_FIELDS

// --- The encoder and the decoder ---

// Appends the message (type byte, fields, zeros up to its length) to a packet; false when it
// does not fit (the packet's error flag is then set), or when its fields run past its type's
// length (the flag then stays clear).
template <class M>
bool MpEncode(const M& message, GenericDataPacket& packet)
{
    const int start = packet.getPosition();
    const int length = int(MP_MESSAGES_LENGTHS[M::Type]);
    packet.addByte(std::uint8_t(M::Type));
    MpFieldWriter writer(packet);
    const_cast<M&>(message).Fields(writer);
    while (!packet.isPacketError() && packet.getPosition() < start + length)
        packet.addByte(0);
    return !packet.isPacketError() && packet.getPosition() == start + length;
}

// Logs, as an error, that a message of the type did not fit the buffer sized for it.
void MpLogEncodeOverflow(int type);

// The message alone in a zero-filled buffer of 13 bytes of header room plus its length, ready
// for Comms::PutMessageInQueue. The buffer is sized from the type's length, so only fields
// longer than that length overflow it: the overflow is logged and the buffer still holds what
// fitted, for the caller to send as every sender of an overflowing packet does.
template <class M>
std::vector<std::uint8_t> MpEncodeAlone(const M& message)
{
    std::vector<std::uint8_t> buffer(GenericDataPacket::HEADER_SIZE + MP_MESSAGES_LENGTHS[M::Type], 0);
    UDPPacket packet(buffer.data(), int(buffer.size()));
    if (!MpEncode(message, packet))
        MpLogEncodeOverflow(M::Type);
    return buffer;
}

// Reads one message of type M from the bytes of a received message (its type byte first).
// False, with out left partly filled, when the bytes are too short, of another type or hold a
// value out of range.
template <class M>
bool MpDecode(const std::uint8_t* data, std::uint32_t length, M& out)
{
    const std::uint32_t expected = MP_MESSAGES_LENGTHS[M::Type];
    if (!data || length < expected || data[0] != M::Type)
        return false;
    GamePacket packet(data, int(expected));
    packet.getByte();
    MpFieldReader reader(packet);
    out.Fields(reader);
    return !packet.isPacketError() && !reader.outOfRange();
}

// --- Quantisation helpers ---

// v over [min, max] to lo..hi: integer part of ((v - min) * (hi - lo) / (max - min)) plus lo,
// cut to 16 bits; and back: min + (u - lo) * (max - min) / (hi - lo).
std::uint16_t MP_ScaleFloatToShort(float v, float lo, float hi, float min, float max);
float MP_ScaleShortToFloat(std::uint16_t u, float lo, float hi, float min, float max);

// The level box that positions are quantised over (set when a match level starts: the box
// from -1 to 1 on each axis, grown by the collision world's box when it has triangles):
// u = integer part of ((v - min) * 65535 / (max - min)), read back as
// min + u * (max - min) / 65535. An axis of no extent quantises to 0 and reads back as its
// minimum. Only the corners are kept: the two scales are worked out from them at each use, by
// the same formula, rather than stored beside them.
struct MpLevelBox
{
    void Set(const vantry::core::vector3df& minimum, const vantry::core::vector3df& maximum);
    void MP_GetShortFromLevelPos(const vantry::core::vector3df& position, std::uint16_t& x, std::uint16_t& y,
                                 std::uint16_t& z) const;
    vantry::core::vector3df MP_GetLevelFromShortPos(std::uint16_t x, std::uint16_t y, std::uint16_t z) const;
    MpShortPos ToShort(const vantry::core::vector3df& position) const;

    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};
// A unit-vector component to 16 bits and back; the two codes next to 0 read back as 0.
std::uint16_t MpDirectionToShort(float c);
float MpShortToDirection(std::uint16_t u);
// A yaw in degrees to a byte (255/360 per degree) and back.
std::uint8_t MpYawToByte(float degrees);
float MpByteToYaw(std::uint8_t b);

// Decodes the message by its type byte with that type's decoder: true when it is a whole,
// well-formed message whose values are in range. Types the codec has no layout for (0, 9, 10,
// and anything above 58) answer false. The manager's reader runs this before it acts on a
// match message. The waiting screens act on the type byte of a quit or a full server and decode
// a start or a patch with MpDecode; the transport reads its own types (device details, pings,
// acknowledgements) itself.
bool MpCheckMessage(const std::uint8_t* data, std::uint32_t length);
