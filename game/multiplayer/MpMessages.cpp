#include "game/multiplayer/MpMessages.h"

#include "engine/core/vantryMath.h"

const std::uint32_t MP_MESSAGES_LENGTHS[MP_MESSAGE_COUNT] = {
    0, 32, 1, 1026, 3, 1026, 9, 2, 6, 2,  // 0-9
    1, 1, 2, 9, 22, 1, 286, 1, 9, 31,  // 10-19
    15, 11, 22, 32, 7, 10, 3, 6, 6, 6,  // 20-29
    1, 1551, 17, 6, 11, 3, 4, 2, 1, 2,  // 30-39
    4, 8, 3, 7, 2, 2, 6, 2, 2, 471,  // 40-49
    3, 1, 1, 2, 13, 3, 1026, 9, 257,  // 50-58
};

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

std::uint16_t MpScaleFloatToShort(float v, float lo, float hi, float min, float max)
{
    const float scaled = (v - min) * (hi - lo) / (max - min);
    return std::uint16_t(vantry::core::truncateToS32(scaled) + vantry::core::truncateToS32(lo));
}

float MpScaleShortToFloat(std::uint16_t u, float lo, float hi, float min, float max)
{
    return min + (float(u) - lo) * (max - min) / (hi - lo);
}

std::uint16_t MpDirectionToShort(float c)
{
    return std::uint16_t(vantry::core::truncateToS32((c + 1.0f) * 32767.5f));
}

float MpShortToDirection(std::uint16_t u)
{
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
