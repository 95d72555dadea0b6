// Seeds for the LAN targets, written by the message encoder: single messages for the decoders,
// and datagrams (a header then messages) on each receiving side for the transport.
#include "fuzz/seeds/SeedRegistry.h"
#include "fuzz/LanLevelFuzz.h"
#include "game/multiplayer/MpMessages.h"

#include <string>
#include <vector>

namespace {

template <class M>
std::vector<unsigned char> Alone(const M& m)
{
    const std::vector<std::uint8_t> all = MpEncodeAlone(m);
    return std::vector<unsigned char>(all.begin() + 13, all.end());
}

std::vector<std::vector<unsigned char>> Messages()
{
    MpPositions positions;
    positions.time = 1000;
    positions.player = 1;
    MpLaunchBullet shot;
    shot.shooter = 2;
    MpPings pings;
    pings.count = 2;
    pings.devices[1] = 3;
    MpPing ping;
    ping.id = 0;
    MpDeviceDetails details;
    details.gameId = std::int32_t(0x4F564C4E);
    MpStartLoading loading;
    loading.addressee = 1;
    MpCustom custom;
    custom.text[0] = 'x';
    return {Alone(positions), Alone(shot), Alone(pings), Alone(ping), Alone(details), Alone(loading),
            Alone(custom), Alone(MpPlayersSnapshotLow()), Alone(MpDead()), Alone(MpClock()),
            Alone(MpEndGame()), Alone(MpQuit()), Alone(MpAck())};
}

std::vector<unsigned char> Datagram(unsigned char mode, bool reliable, std::uint32_t sequence,
                                    const std::vector<std::vector<unsigned char>>& messages)
{
    std::vector<unsigned char> d = {mode, static_cast<unsigned char>(reliable ? 1 : 0)};
    for (int i = 0; i < 4; ++i)
        d.push_back(static_cast<unsigned char>(sequence >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        d.push_back(i < 4 ? 0 : 0xFF);  // highest 0, mask all
    for (const auto& m : messages)
        d.insert(d.end(), m.begin(), m.end());
    return d;
}

} // namespace

static const ov::fuzz::SSeedWriter MessageSeeds("fuzz_lan_messages", [](ov::fuzz::SeedSink& sink) {
    int i = 0;
    for (const auto& m : Messages())
        sink.add("message_" + std::to_string(i++), m);
});

static const ov::fuzz::SSeedWriter DatagramSeeds("fuzz_lan_datagram", [](ov::fuzz::SeedSink& sink) {
    const std::vector<std::vector<unsigned char>> messages = Messages();
    for (unsigned char mode = 0; mode < 4; ++mode) {
        sink.add("mode" + std::to_string(mode) + "_all", Datagram(mode, true, 5, messages));
        sink.add("mode" + std::to_string(mode) + "_details", Datagram(mode, false, 0, {messages[4]}));
        sink.add("mode" + std::to_string(mode) + "_ping", Datagram(mode, false, 0, {messages[3], messages[12]}));
    }
    // Device details on a client from a sender it never probed.
    sink.add("mode4_details", Datagram(4, false, 0, {messages[4]}));
});

// Records for the manager's handler: a sender slot and a length (see fuzz_lan_handling.cpp),
// then one message, for a host (mode 1) and a client (mode 0).
static const ov::fuzz::SSeedWriter HandlingSeeds("fuzz_lan_handling", [](ov::fuzz::SeedSink& sink) {
    const std::vector<std::vector<unsigned char>> messages = Messages();
    for (unsigned char mode = 0; mode < 4; ++mode) {
        std::vector<unsigned char> all = {mode};
        const unsigned char device = (mode & 1) ? 1 : 0;
        for (const auto& m : messages) {
            all.push_back(static_cast<unsigned char>((device << 3) | (m.size() & 7)));
            all.push_back(static_cast<unsigned char>(m.size() / 8));
            all.insert(all.end(), m.begin(), m.end());
        }
        sink.add("mode" + std::to_string(mode) + "_all", all);
    }
});

namespace {

void LanHandlingRecord(std::vector<unsigned char>& all, unsigned char device, const std::vector<unsigned char>& m)
{
    all.push_back(static_cast<unsigned char>((device << 3) | (m.size() & 7)));
    all.push_back(static_cast<unsigned char>(m.size() / 8));
    all.insert(all.end(), m.begin(), m.end());
}

// What the remote players and match objects of the handler's level react to, as a client of a
// flag game hears it from its host: weapons, shots (the laser too), powers, sounds, flags
// taken and returned, power-ups, deaths and respawns.
std::vector<std::vector<unsigned char>> LanObjectMessages()
{
    MpChangeWeapon change;
    change.player = 1;
    change.value = 2002;
    MpLaunchBullet shot;
    shot.shooter = 1;
    shot.weapon = 2002;
    MpLaserTarget laser;
    laser.shooter = 2;
    laser.target = 0;
    MpLaunchBullet laserShot;
    laserShot.shooter = 2;
    laserShot.weapon = 2550;
    MpFlag taken;
    taken.flag = 501;
    taken.player = 1;
    taken.taken = 1;
    MpFlag returned;
    returned.flag = 502;
    returned.player = 10;
    MpConsumePowerup consume;
    consume.player = 1;
    consume.value = 700;
    MpMpPowerup state;
    state.object = 700;
    state.enabled = 1;
    MpUsePowerAnim power;
    power.player = 1;
    power.power = 7;
    MpFireSound sound;
    sound.player = 1;
    MpFireStopSound stop;
    stop.player = 1;
    MpHealthPack pack;
    pack.player = 1;
    MpRespawn respawn;
    respawn.player = 2;
    respawn.spawnPoint = 1;
    MpDead dead;
    dead.victim = 1;
    dead.killer = 0;
    MpTeamWin win;
    win.team = 2;
    win.player = 1;
    return {Alone(change), Alone(shot),   Alone(laser),   Alone(laserShot), Alone(taken), Alone(returned),
            Alone(consume), Alone(state), Alone(power),   Alone(sound),     Alone(stop),  Alone(pack),
            Alone(respawn), Alone(dead),  Alone(win),     Alone(MpRequestMpPowerupSnapshot())};
}

} // namespace

static const ov::fuzz::SSeedWriter HandlingObjectSeeds("fuzz_lan_handling", [](ov::fuzz::SeedSink& sink) {
    // Game type 2 (flags): a client (mode 8) hears everything from slot 0; a host (mode 9) takes
    // player 1's own messages from slot 1.
    std::vector<unsigned char> client = {8};
    for (const auto& m : LanObjectMessages())
        LanHandlingRecord(client, 0, m);
    sink.add("objects_client", client);
    std::vector<unsigned char> host = {9};
    for (const auto& m : LanObjectMessages())
        LanHandlingRecord(host, 1, m);
    sink.add("objects_host", host);
});

// What reaches the handler's small level (LanLevelFuzz.h): a shot of its weapon homing on
// player 0, a grenade from its pool, a dropped weapon's pick-up shown and taken away, a
// flash-bang on the local player and the placed trap going off; as a client hears them from
// its host (mode 0) and, for the types a client sends, as a host hears them from player 1.
static const ov::fuzz::SSeedWriter HandlingLevelSeeds("fuzz_lan_handling", [](ov::fuzz::SeedSink& sink) {
    MpLaunchBullet shot;
    shot.shooter = 1;
    shot.weapon = lanlevel::WEAPON;
    shot.target = 0;
    shot.dir[0] = MpDirectionToShort(1.0f);
    MpThrowGrenade grenade;
    grenade.thrower = 1;
    grenade.pool = lanlevel::GRENADE;
    MpPowerup drop;
    drop.object = 100000;
    drop.enabled = 1;
    drop.weapon = lanlevel::WEAPON;
    MpPowerup gone = drop;
    gone.enabled = 0;
    MpConsumePowerup taken;
    taken.player = 1;
    taken.value = lanlevel::PLACED_PICK_UP;
    MpFlashGrenade flash;
    flash.player = 1;
    flash.duration = 500;
    MpActivateTrigger trap;
    trap.object = lanlevel::TRAP;
    MpDead dead;
    dead.victim = 1;
    dead.killer = 1;
    // The client is player 1: what it hears comes from the host's player 0.
    MpLaunchBullet hostShot = shot;
    hostShot.shooter = 0;
    MpThrowGrenade hostGrenade = grenade;
    hostGrenade.thrower = 0;
    std::vector<unsigned char> client = {0};
    for (const auto& m : {Alone(hostShot), Alone(hostGrenade), Alone(drop), Alone(gone), Alone(taken), Alone(flash),
                          Alone(trap), Alone(drop)})
        LanHandlingRecord(client, 0, m);
    sink.add("level_client", client);
    std::vector<unsigned char> host = {1};
    for (const auto& m : {Alone(shot), Alone(grenade), Alone(dead)})
        LanHandlingRecord(host, 1, m);
    sink.add("level_host", host);
});
