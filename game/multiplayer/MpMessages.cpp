#include "game/multiplayer/MpMessages.h"

#include "engine/core/os.h"
#include "engine/core/vantryMath.h"

const std::uint32_t MP_MESSAGES_LENGTHS[MP_MESSAGE_COUNT] = {
    0, 32, 1, 1026, 3, 1026, 9, 2, 6, 2,  // 0-9
    1, 1, 2, 9, 22, 1, 286, 1, 9, 31,  // 10-19
    15, 11, 22, 32, 7, 10, 3, 6, 6, 6,  // 20-29
    1, 1551, 17, 6, 11, 3, 4, 2, 1, 2,  // 30-39
    4, 8, 3, 7, 2, 2, 6, 2, 2, 471,  // 40-49
    3, 1, 1, 2, 13, 3, 1026, 9, 257,  // 50-58
};

void MpLogEncodeOverflow(int type)
{
    // The transport's own overflow lines go to the same logger at the same level.
    vantry::os::Printer::logf(vantry::ELL_ERROR, "MpEncodeAlone: message %d memory overflow", type);
}

void MpFieldWriter::text(const char* v, int width)
{
    // The holder is width + 1 bytes; what follows its terminator goes out as zeros.
    int n = 0;
    while (n < width && v[n] != 0)
        ++n;
    for (int i = 0; i < width; ++i)
        m_packet.addByte(i < n ? std::uint8_t(v[i]) : 0);
}

void MpFieldWriter::pos(const MpShortPos& p)
{
    u16(p.x);
    u16(p.y);
    u16(p.z);
}

void MpFieldWriter::slot(const MpDetailsSlot& s)
{
    u8(s.used);
    u8(s.device);
    u8(s.playerId);
    u8(s.team);
    u8(s.skin);
    u8(s.perk);
    text(s.name, 20);
}

void MpFieldReader::text(char* v, int width)
{
    m_packet.getBytes(v, width);
    v[width] = 0;
}

void MpFieldReader::pos(MpShortPos& p)
{
    u16(p.x);
    u16(p.y);
    u16(p.z);
}

void MpFieldReader::slot(MpDetailsSlot& s)
{
    u8(s.used);
    u8(s.device);
    check(s.device < 32 || s.device == 255);
    playerOrNone(s.playerId);
    u8(s.team);
    u8(s.skin);
    u8(s.perk);
    text(s.name, 20);
}

std::uint16_t MP_ScaleFloatToShort(float v, float lo, float hi, float min, float max)
{
    const float scaled = (v - min) * (hi - lo) / (max - min);
    // Adding the integer part of lo is the same as adding lo for any whole lo: the game's one
    // call (the level box) passes 0, the codec's tests other whole values. A fractional lo
    // would lose its fraction here; nobody passes one.
    return std::uint16_t(vantry::core::truncateToS32(scaled) + vantry::core::truncateToS32(lo));
}

float MP_ScaleShortToFloat(std::uint16_t u, float lo, float hi, float min, float max)
{
    return min + (float(u) - lo) * (max - min) / (hi - lo);
}

void MpLevelBox::Set(const vantry::core::vector3df& minimum, const vantry::core::vector3df& maximum)
{
    const float lo[3] = {minimum.X, minimum.Y, minimum.Z};
    const float hi[3] = {maximum.X, maximum.Y, maximum.Z};
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = lo[axis];
        max[axis] = hi[axis];
    }
}

void MpLevelBox::MP_GetShortFromLevelPos(const vantry::core::vector3df& position, std::uint16_t& x,
                                         std::uint16_t& y, std::uint16_t& z) const
{
    const float v[3] = {position.X, position.Y, position.Z};
    std::uint16_t* out[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = max[axis] - min[axis];
        // A position past the box (a jump over its highest surface) is held at its edge: cut to
        // 16 bits it would wrap round and be drawn at the far side of the level.
        const float held = v[axis] < min[axis] ? min[axis] : v[axis] > max[axis] ? max[axis] : v[axis];
        // A box with no extent on an axis (a flat level) has nothing to divide by: that axis
        // travels as 0, which reads back as the box's minimum, the one value it holds.
        *out[axis] = extent > 0.0f ? MP_ScaleFloatToShort(held, 0.0f, 65535.0f, min[axis], max[axis]) : 0;
    }
}

vantry::core::vector3df MpLevelBox::MP_GetLevelFromShortPos(std::uint16_t x, std::uint16_t y, std::uint16_t z) const
{
    const std::uint16_t u[3] = {x, y, z};
    float v[3];
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = min[axis] + float(u[axis]) * (max[axis] - min[axis]) / 65535.0f;
    return vantry::core::vector3df(v[0], v[1], v[2]);
}

MpShortPos MpLevelBox::ToShort(const vantry::core::vector3df& position) const
{
    MpShortPos p;
    MP_GetShortFromLevelPos(position, p.x, p.y, p.z);
    return p;
}

std::uint16_t MpDirectionToShort(float c)
{
    return std::uint16_t(vantry::core::truncateToS32((c + 1.0f) * 32767.5f));
}

float MpShortToDirection(std::uint16_t u)
{
    // 0 is written as 32767, which the formula reads back half a step below 0; the two codes
    // half a step either side of 0 read as 0 itself, so a receiver sees "no direction" (the hit
    // indicator's hit from nowhere) where the sender had none.
    constexpr std::uint16_t zero = 32767;
    if (u == zero || u == zero + 1)
        return 0.0f;
    return float(u) * (1.0f / 32767.5f) - 1.0f;
}

std::uint8_t MpYawToByte(float degrees)
{
    int whole = vantry::core::truncateToS32(degrees) % 360;
    if (whole < 0)
        whole += 360;
    return std::uint8_t(vantry::core::truncateToS32(float(whole) * 0.7083333f));
}

float MpByteToYaw(std::uint8_t b)
{
    return float(b) * 1.411764705882353f;
}

namespace {

template <class M>
bool Check(const std::uint8_t* data, std::uint32_t length)
{
    M message;
    return MpDecode(data, length, message);
}

} // namespace

bool MpCheckMessage(const std::uint8_t* data, std::uint32_t length)
{
    if (!data || length == 0)
        return false;
    typedef bool (*Checker)(const std::uint8_t*, std::uint32_t);
    // Indexed by type; null where the codec has no layout.
    static const Checker Checkers[MP_MESSAGE_COUNT] = {
        nullptr,
        Check<MpDeviceDetails>,
        Check<MpServerFull>,
        Check<MpLobbyDetails>,
        Check<MpClientLobbyDetails>,
        Check<MpPlayersDetails>,
        Check<MpTimeSync>,
        Check<MpReqClock>,
        Check<MpClock>,
        nullptr,
        nullptr,
        Check<MpQuit>,
        Check<MpPlayerQuit>,
        Check<MpPing>,
        Check<MpPings>,
        Check<MpAck>,
        Check<MpStartLoading>,
        Check<MpFinishedLoading>,
        Check<MpStartGame>,
        Check<MpNewPlayer>,
        Check<MpPositions>,
        Check<MpDamage>,
        Check<MpLaunchBullet>,
        Check<MpThrowGrenade>,
        Check<MpDead>,
        Check<MpRespawn>,
        Check<MpRequestRespawn>,
        Check<MpChangeWeapon>,
        Check<MpReloadWeapon>,
        Check<MpConsumePowerup>,
        Check<MpEndGame>,
        Check<MpPlayersSnapshot>,
        Check<MpPowerup>,
        Check<MpMpPowerup>,
        Check<MpFlag>,
        Check<MpTeamWin>,
        Check<MpFreeze>,
        Check<MpUnfreezeAll>,
        Check<MpRequestSnapshot>,
        Check<MpRequestChangeTeam>,
        Check<MpChangeTeam>,
        Check<MpTimerUnfreeze>,
        Check<MpUsePowerAnim>,
        Check<MpPlayerXP>,
        Check<MpDetonateMine>,
        Check<MpHealthPack>,
        Check<MpFlashGrenade>,
        Check<MpFireSound>,
        Check<MpFireStopSound>,
        Check<MpPlayersSnapshotLow>,
        Check<MpLaserTarget>,
        Check<MpIncreaseTime>,
        Check<MpRequestMpPowerupSnapshot>,
        Check<MpRemoveMines>,
        Check<MpMelee>,
        Check<MpActivateTrigger>,
        Check<MpOnlinePatch>,
        Check<MpPatchRequest>,
        Check<MpCustom>,
    };
    static_assert(sizeof(Checkers) / sizeof(Checkers[0]) == MP_MESSAGE_COUNT, "one entry per type");
    const std::uint8_t type = data[0];
    return type < MP_MESSAGE_COUNT && Checkers[type] && Checkers[type](data, length);
}
