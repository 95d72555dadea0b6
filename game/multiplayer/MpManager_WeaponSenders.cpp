// The messages this device's weapons, grenades and traps send in a match: reloads, weapon
// changes, the end of a continuous fire, detonations, shots and throws of the local player, and
// the host's damage, flash-bangs and trap activations. Callers decide whose action it is (the
// local player's, or the host's for damage, flashes and traps) and these write the message,
// with one exception: a throw on a local network always names this device's own player,
// whoever the caller names (see MP_AddThrowGrenadeMessage).
#include "game/multiplayer/MpManager.h"

#include "engine/core/vantryMath.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"

namespace {

using vantry::core::vector3df;

// The newest sample of a player's own history, the time the others place its actions at; the
// match time now when it has none yet (its first positions message is still to come).
std::int32_t WeaponSendersSampleTime(const MpPlayer& player, std::int32_t now)
{
    return player.m_ownHistory.empty() ? now : player.m_ownHistory.back().time;
}

void WeaponSendersDirection(const vector3df& from, const vector3df& to, std::uint16_t out[3])
{
    vector3df d = to - from;
    if (d.getLengthSQ() > 0.0f)
        d.normalize();
    out[0] = MpDirectionToShort(d.X);
    out[1] = MpDirectionToShort(d.Y);
    out[2] = MpDirectionToShort(d.Z);
}

// The hit offset travels as whole units in a byte each: x and y read back signed, z unsigned.
std::uint8_t WeaponSendersOffsetByte(float v)
{
    return std::uint8_t(vantry::core::truncateToS32(v));
}

// The record of a player's object: the player whose record holds that object (as the weapons
// find their shooter), else the manager's answer through the object's player components.
const MpPlayer* WeaponSendersRecordOf(MpManager& mp, const CGameObject* object)
{
    if (object == nullptr)
        return nullptr;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        const MpPlayer* p = mp.GetPlayer(id);
        if (p != nullptr && p->GetObject() == object && mp.MP_IsPlayerAssigned(id))
            return p;
    }
    return mp.GetMpPlayer(object);
}

template <class M>
bool WeaponSendersQueue(MpManager& mp, const M& message, int device, const char* what)
{
    if (mp.MP_AddCommand(message, device))
        return true;
    if (Comms* comms = mp.GetComms())
        comms->CommsLog(3, "%s: m_playerCommands memory overflow\n", what);
    return false;
}

} // namespace

bool MpManager::MP_AddReloadWeaponMessage(int player, int weapon, int device)
{
    if (!IsMultiplayerGame() || GetPlayer(player) == nullptr)
        return false;
    MpReloadWeapon m;
    m.player = std::uint8_t(player);
    m.value = weapon;
    return WeaponSendersQueue(*this, m, device, "MP_AddReloadWeaponMessage");
}

bool MpManager::MP_AddChangeWeaponMessage(int player, int weapon, int device)
{
    if (!IsMultiplayerGame() || GetPlayer(player) == nullptr)
        return false;
    MpChangeWeapon m;
    m.player = std::uint8_t(player);
    m.value = weapon;
    return WeaponSendersQueue(*this, m, device, "MP_AddChangeWeaponMessage");
}

bool MpManager::MP_AddPlayFireStopSoundMessage(int player, int device)
{
    if (!IsMultiplayerGame() || GetPlayer(player) == nullptr)
        return false;
    MpFireStopSound m;
    m.player = std::uint8_t(player);
    return WeaponSendersQueue(*this, m, device, "MP_AddPlayFireStopSoundMessage");
}

bool MpManager::MP_AddDetonateMineMessage(int player, int device)
{
    if (!IsMultiplayerGame() || GetPlayer(player) == nullptr)
        return false;
    MpDetonateMine m;
    m.player = std::uint8_t(player);
    return WeaponSendersQueue(*this, m, device, "MP_AddDetonateMineMessage");
}

bool MpManager::MP_AddLaunchBulletMessage(const vector3df& start, const vector3df& target, int weapon,
                                          int shotParameter, const CGameObject* shooter, int /*pool*/,
                                          int targetPlayer, const vector3df& /*hit*/, std::int32_t time, int device)
{
    const MpPlayer* p = IsMultiplayerGame() ? WeaponSendersRecordOf(*this, shooter) : nullptr;
    if (p == nullptr)
        return false;
    MpLaunchBullet m;
    m.time = device < 0 ? WeaponSendersSampleTime(*p, GetMatchTime()) : time;
    m.shooter = std::uint8_t(p->m_id);
    m.start = m_levelBox.ToShort(start);
    WeaponSendersDirection(start, target, m.dir);
    m.weapon = std::uint16_t(weapon);
    m.parameter = std::uint8_t(shotParameter);
    // Only a player id or "none" may travel: a receiver drops the whole message otherwise.
    m.target = targetPlayer >= 0 && targetPlayer < MAX_PLAYERS ? std::uint8_t(targetPlayer) : MP_PLAYER_NONE;
    return WeaponSendersQueue(*this, m, device, "MP_AddLaunchBulletMessage");
}

bool MpManager::MP_AddThrowGrenadeMessage(const vector3df& position, const vector3df& direction,
                                          const vector3df& extraVelocity, int pool, int device, std::int32_t time,
                                          int player)
{
    if (!IsMultiplayerGame())
        return false;
    // On a local network a throw this device sends names its own player, the host's trap throw
    // for another device's player too: a device takes a throw naming its own player for the echo
    // of its own and replays it not, so the trap's shooter sees the grenades fly as the others do.
    // The host judges the blast by the grenade's own player, not by this message.
    const int thrower = IsLocal() ? m_nPlayerIdx : player;
    const MpPlayer* p = GetPlayer(thrower);
    if (p == nullptr)
        return false;
    MpThrowGrenade m;
    m.thrower = std::uint8_t(thrower);
    m.time = IsLocal() ? WeaponSendersSampleTime(*p, GetMatchTime()) : time;
    m.position = m_levelBox.ToShort(position);
    WeaponSendersDirection(vector3df(0.0f, 0.0f, 0.0f), direction, m.dir);
    m.throwVector[0] = extraVelocity.X;
    m.throwVector[1] = extraVelocity.Y;
    m.throwVector[2] = extraVelocity.Z;
    m.pool = std::uint16_t(pool);
    return WeaponSendersQueue(*this, m, device, "MP_AddThrowGrenadeMessage");
}

bool MpManager::MP_ServerAddDamageMessage(const CGameObject* victim, const CDamage& damage, const vector3df& offset)
{
    const MpPlayer* p = IsServer() ? WeaponSendersRecordOf(*this, victim) : nullptr;
    if (p == nullptr)
        return false;
    MpDamage m;
    m.victim = std::uint8_t(p->m_id);
    const float amount = damage.m_amount;
    // The whole points of the damage, 255 for 255 or more. A damage of no points (0, less, or
    // not a number) travels as 0: a negative amount has no value in the byte (converted to it, it
    // is undefined and could arrive as a heavy hit).
    m.damage = !(amount > 0.0f) ? 0 : amount >= 255.0f ? 255 : std::uint8_t(amount);
    // The receivers rebuild the record with this as its damage type (a shot's hit effect
    // plays only for type 2).
    m.strength = std::uint8_t(damage.m_type);
    vector3df direction = damage.m_direction;
    if (direction.getLengthSQ() > 0.0f)
        direction.normalize();
    m.dirX = MpDirectionToShort(direction.X);
    m.dirY = MpDirectionToShort(direction.Y);
    m.offX = WeaponSendersOffsetByte(offset.X);
    m.offY = WeaponSendersOffsetByte(offset.Y);
    m.offZ = WeaponSendersOffsetByte(offset.Z);
    return WeaponSendersQueue(*this, m, -1, "MP_ServerAddDamageMessage");
}

bool MpManager::MP_ServerAddLaserTargetMessage(int shooter, int target)
{
    if (!IsServer() || GetPlayer(shooter) == nullptr || GetPlayer(target) == nullptr)
        return false;
    MpLaserTarget m;
    m.shooter = std::uint8_t(shooter);
    m.target = std::uint8_t(target);
    return WeaponSendersQueue(*this, m, -1, "MP_ServerAddLaserTargetMessage");
}

bool MpManager::MP_ServerAddFlashGrenadeMessage(int player, int ms)
{
    // A flash of no time (a body barely reached, or one that takes no damage) is not written:
    // on the flashed player's device the screen flash would start with 0 ms and so end a flash
    // already running there, where this one blinds nobody (its receiver ignores such a message).
    if (!IsServer() || GetPlayer(player) == nullptr || ms <= 0)
        return false;
    MpFlashGrenade m;
    m.player = std::uint8_t(player);
    m.duration = ms;
    return WeaponSendersQueue(*this, m, -1, "MP_ServerAddFlashGrenadeMessage");
}

bool MpManager::MP_ServerAddActivatTrigger(int object)
{
    if (!IsServer())
        return false;
    MpActivateTrigger m;
    m.object = std::uint16_t(object);
    return WeaponSendersQueue(*this, m, -1, "MP_ServerAddActivatTrigger");
}
