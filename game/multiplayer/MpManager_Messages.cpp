// The receiving half of the match protocol and the packets it writes into: which sender may
// send what, what each message does here, and what the host relays to the other clients.
#include "game/multiplayer/MpManager.h"

#include "game/multiplayer/MpLevelEffects.h"

#include "engine/core/os.h"
#include "game/app/CGameSettings.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Types a client may send to the host.
bool MpIsClientSenderType(int type)
{
    switch (type) {
    case MP_MESSAGE_CLOCK: case MP_MESSAGE_QUIT: case MP_MESSAGE_FINISHEDLOADING:
    case MP_MESSAGE_POSITIONS: case MP_MESSAGE_LAUNCH_BULLET: case MP_MESSAGE_THROW_GRENADE:
    case MP_MESSAGE_DEAD: case MP_MESSAGE_REQUEST_RESPAWN: case MP_MESSAGE_CHANGE_WEAPON:
    case MP_MESSAGE_RELOAD_WEAPON: case MP_MESSAGE_REQUEST_SNAPSHOT: case MP_MESSAGE_REQUEST_CHANGE_TEAM:
    case MP_MESSAGE_USE_POWER_ANIM: case MP_MESSAGE_DETONATE_MINE: case MP_MESSAGE_HEALTH_PACK:
    case MP_MESSAGE_FIRE_SOUND: case MP_MESSAGE_FIRE_STOP_SOUND: case MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT:
    case MP_MESSAGE_MELEE: case MP_MESSAGE_PATCH_REQUEST:
        return true;
    default:
        return false;
    }
}

// Where a client message names its player (byte offset from the type byte); -1 when it names
// none.
int MpPlayerFieldOffset(int type)
{
    switch (type) {
    case MP_MESSAGE_POSITIONS: case MP_MESSAGE_LAUNCH_BULLET: case MP_MESSAGE_MELEE:
        return 5;  // after the match time
    case MP_MESSAGE_THROW_GRENADE: case MP_MESSAGE_DEAD: case MP_MESSAGE_REQUEST_RESPAWN:
    case MP_MESSAGE_CHANGE_WEAPON: case MP_MESSAGE_RELOAD_WEAPON: case MP_MESSAGE_REQUEST_CHANGE_TEAM:
    case MP_MESSAGE_USE_POWER_ANIM: case MP_MESSAGE_DETONATE_MINE: case MP_MESSAGE_HEALTH_PACK:
    case MP_MESSAGE_FIRE_SOUND: case MP_MESSAGE_FIRE_STOP_SOUND:
        return 1;
    default:
        return -1;
    }
}

// Types the host relays to the other clients while it applies them. A client's health pack is
// among them: each device keeps every player's health and lowers it by the host's damage
// messages, so a device that never heard of the pack would keep that player short by what the
// pack gave (25 points, more with the perk that strengthens packs).
bool MpIsRelayedType(int type)
{
    switch (type) {
    case MP_MESSAGE_LAUNCH_BULLET: case MP_MESSAGE_THROW_GRENADE: case MP_MESSAGE_CHANGE_WEAPON:
    case MP_MESSAGE_RELOAD_WEAPON: case MP_MESSAGE_USE_POWER_ANIM: case MP_MESSAGE_DETONATE_MINE:
    case MP_MESSAGE_HEALTH_PACK: case MP_MESSAGE_FIRE_SOUND: case MP_MESSAGE_FIRE_STOP_SOUND:
        return true;
    default:
        return false;
    }
}

// Types this layer applies. The transport consumes device details (1), pings (13) and
// acknowledgements (15) itself; the waiting screens read server full (2), the start of loading
// and the patch; 3, 4, 9 and 10 are written by nobody. The time sync (6), which the transport
// writes, and the quit (11) of a connected device, which the transport passes on, are applied
// here.
bool MpIsHandledType(int type)
{
    if (type < MP_MESSAGE_PLAYERS_DETAILS || type >= MP_MESSAGE_COUNT)
        return false;
    return type != MP_MESSAGE_UNUSED_9 && type != MP_MESSAGE_TRANSPORT_10 && type != MP_MESSAGE_PING &&
           type != MP_MESSAGE_ACK && type != MP_MESSAGE_STARTLOADING && type != MP_MESSAGE_ONLINE_PATCH;
}

const std::uint16_t MpRateLimitedWeapon = 2503;
const std::uint32_t MpRateLimitedShotGap = 150;
const int MpShotWeaponOffset = 18;

} // namespace

bool MpManager::MP_IsMessageAccepted(const std::uint8_t* data, std::uint32_t length, int device) const
{
    if (!data || length == 0 || !m_comms || device < 0 || device >= Comms::MAX_DEVICES)
        return false;
    const int type = data[0];
    // A message cut short, or one naming a player id outside 0 to 9 (255 where "none" is
    // allowed), is dropped whole rather than read with zeros past its end: every message of a
    // peer that follows the protocol is whole and in range, ids index the ten player records,
    // and a zero read for a missing field would apply something no peer sent.
    if (!MpIsHandledType(type) || !MpCheckMessage(data, length))
        return false;
    // A client applies match messages from its host (slot 0) alone: the other players'
    // messages reach it relayed by the host, and no other device its transport knows has a say
    // in its match. The host applies from a client only the types a client sends, and only for
    // the player that client's device holds, so no client acts for another.
    if (!m_comms->IsHost())
        return device == 0;
    if (!MpIsClientSenderType(type))
        return false;
    const int offset = MpPlayerFieldOffset(type);
    if (offset < 0)
        return true;
    const int sender = MP_GetPlayerIndexForDevice(device);
    if (sender >= MAX_PLAYERS || data[offset] != sender)
        return false;
    // A dead player shoots, throws, strikes and heals no more: what its device sends after the
    // host counted its death (and before its respawn) is refused.
    if (type == MP_MESSAGE_LAUNCH_BULLET || type == MP_MESSAGE_THROW_GRENADE || type == MP_MESSAGE_MELEE ||
        type == MP_MESSAGE_HEALTH_PACK) {
        const MpPlayer* p = sender < int(m_players.size()) ? m_players[std::size_t(sender)].get() : nullptr;
        if (p == nullptr || p->IsDead())
            return false;
    }
    if (type == MP_MESSAGE_LAUNCH_BULLET)
        return MP_IsRemoteLaunchAccepted(data, length, sender);
    if (type == MP_MESSAGE_THROW_GRENADE)
        return MP_IsRemoteThrowAccepted(data, length, sender);
    if (type == MP_MESSAGE_POSITIONS)
        return MP_IsPositionSampleAccepted(data, length, sender);
    if (type == MP_MESSAGE_CHANGE_WEAPON || type == MP_MESSAGE_RELOAD_WEAPON)
        return MP_IsWeaponClaimAccepted(data, length, sender);
    // A client reports only its own death by a level script: victim and killer are itself.
    return type != MP_MESSAGE_DEAD || data[2] == sender;
}

bool MpManager::MP_CanHoldWeapon(const MpPlayer& p, int weapon) const
{
    if (std::find(p.m_pickedUpWeapons.begin(), p.m_pickedUpWeapons.end(), weapon) != p.m_pickedUpWeapons.end())
        return true;
    if (m_fourthGame)
        return weapon == CWeaponManager::ONE_SHOT_WEAPON;
    bool known = false;
    if (MP_IsMatchTableWeapon(weapon, known))
        return true;
    // A device's loadout does not travel: the host learns it from the player's own messages.
    // Any weapon of the loadout tables may stand in it, but a life holds at most the loadout's
    // places of them: the first ones the player used since it (re)appeared are its loadout, and
    // another one is not in its hands.
    for (const std::unique_ptr<CComponentMPUnlockTableWeapons>& table : m_weaponUnlocks) {
        if (!table)
            continue;
        known = true;
        for (const CContainerWeapon& entry : table->m_entries)
            if (entry.m_id == weapon)
                return std::find(p.m_loadoutWeapons.begin(), p.m_loadoutWeapons.end(), weapon) != p.m_loadoutWeapons.end() ||
                       int(p.m_loadoutWeapons.size()) < SCombatLoadout::WEAPON_PLACES;
    }
    // A host that knows neither table checks the place only: the tests' headless host
    // (LanTestServer of tools/lanserver) without a level. The lanserver's match server runs the
    // game's level, and so reads the match's weapon table from the level's library as a host of
    // the menus does.
    return !known;
}

bool MpManager::MP_IsMatchTableWeapon(int weapon, bool& known) const
{
    CGameObjectManager* library = CombatObjectManager();
    const auto* record = library != nullptr ? dynamic_cast<const CComponentWeaponManager*>(
                                                  library->GetComponentTemplateFromObject(CWeaponManager::RECORD_OBJECT_MP, 57))
                                            : nullptr;
    if (record == nullptr)
        return false;
    known = true;
    for (const CContainerWeaponEntry& entry : record->m_weapons)
        if (entry.m_weaponId == weapon && entry.m_available)
            return true;
    return false;
}

void MpManager::MP_NoteWeaponUsed(MpPlayer& p, int weapon)
{
    if (m_fourthGame || std::find(p.m_pickedUpWeapons.begin(), p.m_pickedUpWeapons.end(), weapon) != p.m_pickedUpWeapons.end() ||
        std::find(p.m_loadoutWeapons.begin(), p.m_loadoutWeapons.end(), weapon) != p.m_loadoutWeapons.end())
        return;
    bool known = false;
    if (MP_IsMatchTableWeapon(weapon, known))
        return;
    for (const std::unique_ptr<CComponentMPUnlockTableWeapons>& table : m_weaponUnlocks)
        if (table)
            for (const CContainerWeapon& entry : table->m_entries)
                if (entry.m_id == weapon) {
                    if (int(p.m_loadoutWeapons.size()) < SCombatLoadout::WEAPON_PLACES)
                        p.m_loadoutWeapons.push_back(weapon);
                    return;
                }
}

bool MpManager::MP_IsWeaponClaimAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const
{
    MpChangeWeapon change;
    MpReloadWeapon reload;
    const bool isChange = data[0] == MP_MESSAGE_CHANGE_WEAPON;
    if (!(isChange ? MpDecode(data, length, change) : MpDecode(data, length, reload)) ||
        !CombatIsPlayerIndex(sender, int(m_players.size())) || m_players[std::size_t(sender)] == nullptr)
        return false;
    const MpPlayer& p = *m_players[std::size_t(sender)];
    const int weapon = isChange ? change.value : reload.value;
    // As for a shot: a weapon the player can hold that its drawn body (when the host draws one)
    // carries.
    const RemotePlayerComponent* remote = p.GetRemoteComponent();
    return MP_CanHoldWeapon(p, weapon) && (remote == nullptr || remote->GetWeaponIndexByType(weapon) >= 0);
}

bool MpManager::MP_IsRemoteLaunchAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const
{
    MpLaunchBullet m;
    if (!MpDecode(data, length, m) || !CombatIsPlayerIndex(sender, int(m_players.size())) ||
        m_players[std::size_t(sender)] == nullptr)
        return false;
    const MpPlayer& p = *m_players[std::size_t(sender)];
    // Beyond who sent it, the host checks what a client's shot claims, so that a modified
    // client cannot cheat with it (the project checks peers' claims, not only their ids): the
    // shot starts within reach of where the host last saw the sender, not anywhere in the
    // level, and the weapon is one the sender can hold by the match's rules and, when the host
    // draws a player for it, one its remote player carries.
    const RemotePlayerComponent* remote = p.GetRemoteComponent();
    const bool holds = MP_CanHoldWeapon(p, m.weapon) && (remote == nullptr || remote->GetWeaponIndexByType(m.weapon) >= 0);
    vantry::core::vector3df where = p.m_objectPosition;
    if (!p.m_received.empty())
        where = p.m_received.back().Position();
    else if (const CGameObject* object = p.GetObject())
        where = object->GetPosition();
    return CombatAcceptRemoteLaunch(where, m_levelBox.MP_GetLevelFromShortPos(m.start.x, m.start.y, m.start.z), holds,
                                    MP_LevelCentimetre(p));
}

float MpManager::MP_LevelCentimetre(const MpPlayer& p) const
{
    // The player's body tells the level's scale, else the level's own player (a host that has
    // not drawn the sender yet); a host without either (no level), or with a body of no height,
    // judges in centimetres.
    const CGameObject* body = p.GetObject();
    if (body == nullptr || body->GetHeight() <= 0.0f)
        if (CLevel* level = CLevel::GetLevel())
            body = level->GetPlayer();
    return body != nullptr && body->GetHeight() > 0.0f ? PlayerComponent::CentimetreOf(body) : 1.0f;
}

bool MpManager::MP_IsRemoteThrowAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const
{
    MpThrowGrenade m;
    const MpPlayer* p = sender >= 0 && sender < int(m_players.size()) ? m_players[std::size_t(sender)].get() : nullptr;
    if (!MpDecode(data, length, m) || p == nullptr)
        return false;
    // A grenade leaves the thrower's hand: it starts within a shot's reach of where the host
    // last knew the thrower to be, as a shot does.
    vantry::core::vector3df where = p->m_objectPosition;
    if (!p->m_received.empty())
        where = p->m_received.back().Position();
    else if (const CGameObject* object = p->GetObject())
        where = object->GetPosition();
    return CombatAcceptRemoteLaunch(where, m_levelBox.MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z), true,
                                    MP_LevelCentimetre(*p));
}

bool MpManager::MP_IsPositionSampleAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const
{
    MpPositions m;
    if (!MpDecode(data, length, m) || !CombatIsPlayerIndex(sender, int(m_players.size())) ||
        m_players[std::size_t(sender)] == nullptr)
        return false;
    const MpPlayer* p = m_players[std::size_t(sender)].get();
    // A stamp past the host's clock would stay the player's newest sample until the match
    // clock reaches it: every later honest sample would sort before it.
    if (MpTimeSpan(m.time, GetMatchTime()) > SAMPLE_AHEAD_MS)
        return false;
    if (p->m_received.empty())
        return true;
    const PlayerPosition& newest = p->m_received.back();
    if (MpTimeSpan(m.time, newest.time) < -std::int64_t(SAMPLE_BEHIND_MS))
        return false;
    const vantry::core::vector3df at = m_levelBox.MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z);
    if (MP_IsRespawnJumpOpen(*p))
        return true;
    if (MP_IsSampleWithinReach(*p, at, m.time))
        return MP_IsSampleWithinHostReach(*p, at);
    if (IMpMatchLevel* level = MpLevelEffects::Level())
        for (const vantry::core::vector3df& arrival : level->ArrivalPlaces())
            if (at.getDistanceFrom(arrival) <= float(TELEPORT_ARRIVAL_REACH) * MP_LevelCentimetre(*p))
                return true;
    return false;
}

bool MpManager::MP_IsSampleWithinReach(const MpPlayer& p, const vantry::core::vector3df& at, std::int32_t time) const
{
    if (p.m_received.empty())
        return true;
    const PlayerPosition& newest = p.m_received.back();
    const std::int64_t span = MpTimeSpan(time, newest.time);
    // In centimetres, as the game's figures are: scaled to the level's unit.
    const double reach = (double(RESPAWN_JUMP) + double(MAX_SAMPLE_SPEED) * double(span < 0 ? -span : span) / 1000.0) *
                         double(MP_LevelCentimetre(p));
    return double(at.getDistanceFrom(newest.Position())) <= reach;
}

bool MpManager::MP_IsSampleWithinHostReach(const MpPlayer& p, const vantry::core::vector3df& at) const
{
    if (p.m_received.empty() || p.m_sampleTakenTime == 0)
        return true;
    const std::uint32_t waited = vantry::os::Timer::getRealTime() - p.m_sampleTakenTime;
    // The reserve and the speed are in centimetres: the distance is measured in them too.
    const double reach = double(p.m_sampleReserve) + double(MAX_SAMPLE_SPEED) * double(waited) / 1000.0;
    return double(at.getDistanceFrom(p.m_received.back().Position())) / double(MP_LevelCentimetre(p)) <= reach;
}

void MpManager::MP_TakeSampleReach(MpPlayer& p, const vantry::core::vector3df& at, bool jump)
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    // The first sample, a respawn's jump and a teleport's arrival start with the whole reserve.
    double reserve = double(SAMPLE_REACH_RESERVE);
    if (!jump && !p.m_received.empty() && p.m_sampleTakenTime != 0) {
        const std::uint32_t waited = now - p.m_sampleTakenTime;
        reserve = double(p.m_sampleReserve) + double(MAX_SAMPLE_SPEED) * double(waited) / 1000.0 -
                  double(at.getDistanceFrom(p.m_received.back().Position())) / double(MP_LevelCentimetre(p));
    }
    p.m_sampleReserve = float(std::max(0.0, std::min(double(SAMPLE_REACH_RESERVE), reserve)));
    p.m_sampleTakenTime = now == 0 ? 1 : now;
}

bool MpManager::MP_IsRespawnJumpOpen(const MpPlayer& p) const
{
    return p.m_placedTime >= 0 && MpTimeSpan(GetMatchTime(), std::int32_t(p.m_placedTime)) <= RESPAWN_JUMP_MS;
}

bool MpManager::MP_TakeRequestAnswer(ERequestAnswer kind, int device)
{
    if (device < 0 || device >= Comms::MAX_DEVICES)
        return false;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    std::uint32_t& last = m_requestAnswerTimes[kind][device];
    bool& answered = m_requestAnswered[kind][device];
    // Refused without a line of its own: a datagram may hold hundreds of such requests.
    if (answered && now - last < std::uint32_t(REQUEST_ANSWER_GAP_MS))
        return false;
    answered = true;
    last = now;
    return true;
}

int MpManager::MP_TakeMeleeBudget(MpPlayer& p, int strength)
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (p.m_meleeBudget < 0)
        p.m_meleeBudget = MELEE_BURST_MS;
    else
        p.m_meleeBudget = std::int32_t(std::min<std::int64_t>(MELEE_BURST_MS, std::int64_t(p.m_meleeBudget) + (now - p.m_meleeBudgetTime)));
    p.m_meleeBudgetTime = now;
    const int taken = std::min(strength, int(p.m_meleeBudget));
    p.m_meleeBudget -= taken;
    return taken;
}

void MpManager::MP_HandleIncomingMessages()
{
    if (!m_comms)
        return;
    std::uint32_t length = 0;
    int device = -1;
    // A laser target announced in this batch aims its shooter's laser shots for the rest of the
    // batch; the next call starts with none.
    for (bool& flag : m_laserFlags)
        flag = false;
    while (const std::uint8_t* data = m_comms->RecvData(length, device)) {
        if (!MP_IsMessageAccepted(data, length, device)) {
            ++m_droppedMessages;
            LogDroppedMessage(data[0], device);
            continue;
        }
        ++m_appliedMessages[data[0]];
        if (m_comms->IsHost())
            NoteClientWeapon(data, length, device);
        ApplyMessage(data, length, device);
        if (!m_comms)
            return;  // the message ended the communication
    }
}

void MpManager::NoteClientWeapon(const std::uint8_t* data, std::uint32_t length, int device)
{
    const int type = data[0];
    int weapon = 0;
    if (type == MP_MESSAGE_LAUNCH_BULLET) {
        MpLaunchBullet m;
        if (!MpDecode(data, length, m))
            return;
        weapon = m.weapon;
    } else if (type == MP_MESSAGE_CHANGE_WEAPON || type == MP_MESSAGE_RELOAD_WEAPON) {
        MpChangeWeapon change;
        MpReloadWeapon reload;
        if (!(type == MP_MESSAGE_CHANGE_WEAPON ? MpDecode(data, length, change) : MpDecode(data, length, reload)))
            return;
        weapon = type == MP_MESSAGE_CHANGE_WEAPON ? change.value : reload.value;
    } else {
        return;
    }
    if (MpPlayer* p = GetPlayer(MP_GetPlayerIndexForDevice(device)))
        MP_NoteWeaponUsed(*p, weapon);
}

void MpManager::LogDroppedMessage(std::uint8_t type, int device)
{
    // A peer can send thousands of bad messages a second: one line per type and interval
    // tells what came and how much, without flooding the log.
    std::uint32_t heldBack = 0;
    if (m_dropLog.Due(type, vantry::os::Timer::getRealTime(), heldBack))
        m_comms->CommsLog(2, "MpManager: dropped message type %d from device %d (%u of this type held back since its last line)",
                          int(type), device, heldBack);
}

// A relayed message that does not fit a slot's forwarded packet is logged here as it fails,
// a line per message left out; the packet keeps what fitted, and its sender logs the overflow
// once more when it leaves (MP_ServerSendForwardedMessages), so the log also tells how many
// relayed messages the slot missed.
void MpManager::ForwardMessage(const std::uint8_t* data, std::uint32_t length, int device)
{
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot) {
        if (slot == device || !m_forwarded[slot] || !m_comms->IsDeviceConnected(slot))
            continue;
        if (!m_forwarded[slot]->addBytes(data, int(length)))
            m_comms->CommsLog(3, "MP_ForwardMessage: m_forwardedMessages %d memory overflow\n", slot);
    }
}

void MpManager::ApplySlots(const MpDetailsSlot* slots)
{
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        SPlayerDetails& s = m_details[i];
        s.used = slots[i].used;
        s.device = slots[i].device;
        s.playerId = slots[i].playerId;
        s.team = slots[i].team;
        s.skin = slots[i].skin;
        s.perk = slots[i].perk;
        std::memcpy(s.name, slots[i].name, sizeof(s.name));
        s.name[20] = 0;
    }
}

void MpManager::ApplyMessage(const std::uint8_t* data, std::uint32_t length, int device)
{
    const bool host = m_comms->IsHost();
    const int type = data[0];
    // The host relays a client's message as the bytes it came in, before it applies it. For a
    // shot this carries the same fields as a shot written again from its start and start +
    // direction x range would, without quantising the direction a second time; and since the
    // forwarded packets leave only at the end of the frame, relaying first or applying first
    // looks the same to every receiver.
    if (host && MpIsRelayedType(type)) {
        bool forward = true;
        if (type == MP_MESSAGE_LAUNCH_BULLET) {
            const std::uint16_t weapon = std::uint16_t((data[MpShotWeaponOffset] << 8) | data[MpShotWeaponOffset + 1]);
            if (weapon == MpRateLimitedWeapon) {
                const std::uint32_t now = vantry::os::Timer::getRealTime();
                forward = m_lastForwardedShot != 0 && now - m_lastForwardedShot > MpRateLimitedShotGap;
                if (forward || m_lastForwardedShot == 0)
                    m_lastForwardedShot = now;
            }
        }
        if (forward)
            ForwardMessage(data, MP_MESSAGES_LENGTHS[type], device);
    }
    switch (type) {
    case MP_MESSAGE_PLAYERS_DETAILS: {
        MpPlayersDetails m;
        MpDecode(data, length, m);
        m_comms->CommsLog(1, "MpManager: HandleincomingMessages I am player %d\n", int(m.addressee));
        if (int(m.addressee) != m_nPlayerIdx) {
            m_comms->CommsLog(3, "MpManager: HandleincomingMessages PLAYER IDX WRONG!! m_nPlayerIdx %d, _playerId %d\n",
                              m_nPlayerIdx, int(m.addressee));
            MP_RemovePlayer(0);
        }
        ApplySlots(m.slots);
        break;
    }
    case MP_MESSAGE_TIMESYNC: {
        // Only the host's transport sends this, so only a client applies it. A copy a client
        // sends to the host claims to come from the host: the peer check above drops it (it is
        // no type a client sends) and counts it among the dropped messages, logged once per type
        // and interval, so the host never reaches this point.
        if (host)
            break;
        MpTimeSync m;
        MpDecode(data, length, m);
        m_comms->InitRtt(0, m.rtt);
        m_matchStartTime = std::uint32_t(-m.offset);
        break;
    }
    case MP_MESSAGE_REQ_CLOCK: {
        MpReqClock m;
        MpDecode(data, length, m);
        MpClock answer;
        answer.index = m.index;
        answer.time = std::int32_t(vantry::os::Timer::getRealTime());
        std::vector<std::uint8_t> datagram = MpEncodeAlone(answer);
        SendAlone(datagram, 0, false);
        break;
    }
    case MP_MESSAGE_CLOCK: {
        MpClock m;
        MpDecode(data, length, m);
        StoreClockAnswer(device, m.index, m.time);
        break;
    }
    case MP_MESSAGE_QUIT: {
        // The name of the device's slot, found as MP_GetPlayerNameForDevice finds it (the first
        // slot with that device), but without its fault line on a miss: a device may quit
        // before it was given a slot, and that is no fault of the slots.
        const char* name = nullptr;
        for (const SPlayerDetails& s : m_details)
            if (s.device == std::uint8_t(device)) {
                name = s.name;
                break;
            }
        if (name)
            AddNewConnectionMsg(name, 2, -1);
        MP_RemovePlayer(device);
        if (m_comms)
            m_comms->CommsLog(1, "MpManager: Received MP_MESSAGE_QUIT\n");
        break;
    }
    case MP_MESSAGE_PLAYER_QUIT: {
        MpPlayerQuit m;
        MpDecode(data, length, m);
        if (m.player < MAX_PLAYERS) {
            AddNewConnectionMsg(m_details[m.player].name, 2, -1);
            MP_RemoveGamePlayer(m.player);
        }
        break;
    }
    case MP_MESSAGE_PINGS: {
        MpPings m;
        MpDecode(data, length, m);
        for (int i = 0; i < m.count; ++i)
            MP_AddPingValueToPlayer(m.devices[i], m.pings[i]);
        MP_AddPingValueToPlayer(0, m_comms->GetPingValue(0) & 0xFF);
        break;
    }
    case MP_MESSAGE_FINISHEDLOADING:
        if (host) {
            m_syncStep[device] = 0;
            m_syncStartTime[device] = vantry::os::Timer::getRealTime();
            m_comms->CommsLog(1, "MP_HandleIncomingMessages client %d finished loading\n", device);
        } else {
            m_comms->CommsLog(2, "MP_HandleIncomingMessages client received MP_MESSAGE_FINISHEDLOADING\n");
        }
        break;
    case MP_MESSAGE_STARTGAME: {
        MpStartGame m;
        MpDecode(data, length, m);
        m_comms->CommsLog(1, "Received MP_MESSAGE_STARTGAME!\n");
        m_clientSyncState = 2;
        g_nRandomSeed = std::uint32_t(m.seed);
        m_clientRenderDelay = m.renderDelay;
        break;
    }
    case MP_MESSAGE_NEW_PLAYER: {
        MpNewPlayer m;
        MpDecode(data, length, m);
        if (int(m.player) == m_nPlayerIdx)
            break;
        SPlayerDetails& s = m_details[m.player];
        s.used = m.used;
        s.device = m.device;
        s.playerId = m.player;
        s.team = m.team;
        s.skin = m.skin;
        s.perk = m.perk;
        std::memcpy(s.name, m.name, sizeof(s.name));
        if (MpPlayer* p = GetPlayer(m.player)) {
            // The skin is set before the body is enabled and respawned: enabling a remote body
            // in an active zone activates it, which puts its stored skin on again, and a
            // respawn leaves the skin alone, so this draws what setting the skin last would.
            // The render delay is logged once the player is set up.
            p->m_enabled = true;
            p->m_team = m.team;
            p->m_spawnPoint = m.spawnPoint;
            // Only clients apply this message, and a client's records take the delay the host
            // sent with the start of the game when its match starts: without a record of its own
            // (no id given yet) the client takes that delay directly.
            MpPlayer* local = GetPlayer(m_nPlayerIdx);
            p->m_renderDelay = local ? local->m_renderDelay : m_clientRenderDelay;
            // A team's players wear the team's skin; without a team the player keeps the skin the
            // slot names. The record keeps it too, so it holds even where no body is drawn for the
            // player yet. A skin outside the level's list is put on nothing: the record and the
            // body keep the skin they had, and the slot keeps the number the host sent, which every
            // reader that puts a slot's skin on a player checks against the list again.
            const int skin = MP_SkinForTeam(m.team, m.skin);
            RemotePlayerComponent* remote = p->GetRemoteComponent();
            if (skin >= 0) {
                p->m_skin = skin;
                s.skin = std::uint8_t(skin);
                if (remote != nullptr)
                    remote->SetSkin(skin);
            }
            if (p->GetObject() != nullptr)
                p->GetObject()->Enable(true);
            if (remote != nullptr)
                remote->Respawn();
            // A slot carries one perk, and the perks component holds the perk of the slot: it is
            // emptied first, as the host does when it sets the perk a respawn request names, so
            // no perk set earlier for this id stays beside it. A player's perks are emptied when
            // it leaves, so in a match that follows the protocol the component is empty here and
            // the result is what setting the one perk gives.
            if (MPPerksComponent* perks = p->GetPerks()) {
                perks->ResetPerks();
                perks->SetPerk(m.perk, true);
            }
            m_comms->CommsLog(1, "Render delay for player %d is %d\n", int(m.player), p->m_renderDelay);
        }
        AddNewConnectionMsg(s.name, 1, m.player);
        break;
    }
    case MP_MESSAGE_POSITIONS:
        MP_HandlePositionMessage(data, length);
        break;
    case MP_MESSAGE_RESPAWN: {
        MpRespawn m;
        MpDecode(data, length, m);
        if (MpPlayer* p = GetPlayer(m.player)) {
            p->m_respawnTime = std::uint32_t(m.time);
            p->m_dead = false;
            p->m_spawnPoint = m.spawnPoint;
            p->ResetMPPowerups();
            if (int(m.player) != m_nPlayerIdx) {
                if (RemotePlayerComponent* remote = p->GetRemoteComponent())
                    remote->Respawn();
            } else if (CLevel* level = CLevel::GetLevel()) {
                // The local player comes back where the host placed it (a spawn point this
                // level has; else where the level's current one is).
                if (level->FindSpawnPointInRooms(m.spawnPoint) != nullptr)
                    level->SetCurrentSpawnPointId(m.spawnPoint);
                if (PlayerComponent* player = level->GetPlayerComponent())
                    player->Respawn();
            }
        }
        break;
    }
    case MP_MESSAGE_REQUEST_RESPAWN:
        if (host)
            MP_ServerHandleRespawnRequest(data[1], data[2]);
        break;
    case MP_MESSAGE_DEAD: {
        MpDead m;
        MpDecode(data, length, m);
        MpPlayer* victim = GetPlayer(m.victim);
        if (victim == nullptr || GetPlayer(m.killer) == nullptr)
            break;
        // A client's own death by a level script: the flag its player carried falls where that
        // player died (onto the ground below it, or home over a pit), as the host's own player's
        // does when a script kills it, before the death is counted (which would send a flag
        // still carried home).
        if (host) {
            CGameObject* body = victim->GetObject();
            if (auto* health = body != nullptr ? dynamic_cast<CHealthComponent*>(body->GetComponent(CHealthComponent::TYPE))
                                               : nullptr)
                health->MP_DropFlag();
        }
        ApplyDeath(m.victim, m.killer, m.headshot != 0);
        if (host) {
            // A client's own death by a level script: everybody hears of it from the host, whose
            // announcement also shows its kill line here (once), and in a freeze game the player
            // is frozen instead of lying dead. The announcement removes the victim's mines (one
            // removal message and the local event): a removal before it as well would only send
            // a second message that finds no mines left.
            MP_ServerAddDeadMessage(m.victim, m.victim, 0, false, 0);
            // A player frozen already is not frozen again: its freeze was announced and applied
            // everywhere, and a second one would put the freeze line on every feed once more
            // (the counters it clears, the first one cleared).
            if (m_freezeGame && !victim->m_frozen)
                MP_ServerAddFreezeMessage(m.victim, m.victim, true);
        } else {
            // This device's own player dies after the counters and the kill XP above rather than
            // before them: its death (the last grenade, the weapon put away, the controls off,
            // the death sound and camera) reads no counter, and the killer's XP line and voices
            // are shown only on the killer's own device, so the order shows nowhere.
            if (int(m.victim) == m_nPlayerIdx)
                ApplyLocalDeath();
            if (!m_freezeGame)
                ShowKillFeedback(m.victim, m.killer, m.weapon, m.headshot != 0, m.cause);
        }
        break;
    }
    case MP_MESSAGE_END_GAME:
        m_endGameReceived = true;
        break;
    case MP_MESSAGE_TEAM_WIN: {
        MpTeamWin m;
        MpDecode(data, length, m);
        ApplyTeamWin(m.team, m.player);
        const MpPlayer* local = GetPlayer(m_nPlayerIdx);
        if (local != nullptr && local->m_team == int(m.team))
            Presenter().PlayVoice("vfx_mp_flag_score.wav");
        break;
    }
    case MP_MESSAGE_FREEZE: {
        MpFreeze m;
        MpDecode(data, length, m);
        ApplyFreeze(m.player, m.other, m.frozen != 0);
        // This device's own player stops, or is freed and asks the host for its respawn.
        if (int(m.player) == m_nPlayerIdx && GetPlayer(m.other) != nullptr)
            ApplyLocalFreeze(m.frozen != 0);
        break;
    }
    case MP_MESSAGE_TIMER_UNFREEZE: {
        MpTimerUnfreeze m;
        MpDecode(data, length, m);
        // Kept for every frozen player, not only this device's own: the level's rescue display
        // shows a frozen local player how long its rescuers still need, and a free one how long
        // it still needs to free a team mate (CLevel_DrawMatch.cpp).
        if (MpPlayer* p = GetPlayer(m.frozen))
            p->m_unfreezeTimers[m.rescuer] = m.started ? m_matchStartTime + std::uint32_t(m.time) : 0;
        break;
    }
    case MP_MESSAGE_UNFREEZE_ALL: {
        MpUnfreezeAll m;
        MpDecode(data, length, m);
        // Only a round won by one of the two teams ends it: the host writes no other winner,
        // and the winner's score is kept at m_teamScores[team - 1], which any other byte would
        // write outside of. Such a message frees nobody and scores nothing.
        if (m.team == 1 || m.team == 2)
            ApplyRoundWon(m.team);
        break;
    }
    case MP_MESSAGE_MELEE: {
        MpMelee m;
        MpDecode(data, length, m);
        // A client's blow is judged by the host, which checks what the blow claims so that a
        // modified client cannot cheat with it (the project checks peers' claims, not only
        // their ids): its frame's length is held to the 1 to 100 ms a client writes and to
        // what the sender's melee budget has left (blows packed together add up to no more
        // than the time that passed plus one burst of MELEE_BURST_MS), and it strikes from
        // where the host last saw the sender, never from where the message says it stood.
        MpPlayer* sender = host ? GetPlayer(m.player) : nullptr;
        const int strength = sender != nullptr ? MP_TakeMeleeBudget(*sender, std::max(1, std::min(100, int(m.strength)))) : 0;
        if (strength > 0)
            MeleeDamageMp(50, strength, m.player, sender->GetPosition(), m.time);
        break;
    }
    case MP_MESSAGE_CHANGE_TEAM: {
        MpChangeTeam m;
        MpDecode(data, length, m);
        if (m.reset == 0)
            break;
        m_details[m.player].team = m.team;
        if (MpPlayer* p = GetPlayer(m.player)) {
            p->m_team = m.team;
            const int skin = MP_SkinForTeam(m.team, m_details[m.player].skin);
            if (skin >= 0) {
                p->m_skin = skin;
                m_details[m.player].skin = std::uint8_t(skin);
                ShowTeamSkin(int(m.player), *p, skin);
            }
            // The counters start again on the new side; a frozen player stays frozen there
            // (its body is still frozen, and its new team mates or the round's end free it) and
            // keeps the mark of having been frozen this round.
            p->ResetStatistics();
        }
        AddNewConnectionMsg(m_details[m.player].name, 1, m.player);
        break;
    }
    case MP_MESSAGE_PLAYER_XP: {
        MpPlayerXP m;
        MpDecode(data, length, m);
        ApplyPlayerXpMessage(m.player, m.xp, m.kind);
        break;
    }
    case MP_MESSAGE_PLAYERS_SNAPSHOT: {
        // Eleven weapon entries per player are always read, whatever a record holds.
        MpPlayersSnapshot m;
        MpDecode(data, length, m);
        for (int id = 0; id < MAX_PLAYERS; ++id) {
            if (MpPlayer* p = GetPlayer(id)) {
                p->m_kills = m.players[id].kills;
                p->m_deaths = m.players[id].deaths;
            }
        }
        ApplySnapshotWeapons(m);
        break;
    }
    case MP_MESSAGE_REQUEST_SNAPSHOT:
        if (host && MP_TakeRequestAnswer(ANSWER_SNAPSHOT, device)) {
            MP_AddToForwarded(MP_MakeSnapshotLow(), device);
            // The level's pick-ups as they are now, dropped weapons among them.
            if (IMpMatchLevel* level = MpLevelEffects::Level())
                for (CGameObject* object : level->PickUps())
                    MP_ServerAddPowerUpMessage(object, device);
            m_inGame[device] = true;
        }
        break;
    case MP_MESSAGE_REQUEST_CHANGE_TEAM:
        if (host)
            MP_ServerHandleTeamChangeRequest(data[1]);
        break;
    case MP_MESSAGE_PLAYERS_SNAPSHOT_LOW: {
        MpPlayersSnapshotLow m;
        MpDecode(data, length, m);
        ApplySnapshotLow(m);
        break;
    }
    case MP_MESSAGE_INCREASE_TIME:
        m_gameDetails.timeLimit += 3;
        break;
    case MP_MESSAGE_PATCH_REQUEST:
        if (host && IsOnline() && MP_TakeRequestAnswer(ANSWER_PATCH, device))
            MP_SendOnlinePatch(device);
        break;
    case MP_MESSAGE_CUSTOM: {
        MpCustom m;
        MpDecode(data, length, m);
        std::memcpy(m_customMessage, m.text, CUSTOM_SIZE);
        m_customMessage[CUSTOM_SIZE] = 0;
        m_customShown = true;
        break;
    }
    default:
        // The other types act on the level's objects and the remote players; the peer checks
        // above have already run for them.
        ApplyObjectMessage(data, length, device);
        break;
    }
}

MpPlayersSnapshotLow MpManager::MP_MakeSnapshotLow() const
{
    MpPlayersSnapshotLow m;
    m.teamScores[0] = std::uint16_t(m_teamScores[0]);
    m.teamScores[1] = std::uint16_t(m_teamScores[1]);
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        const SPlayerDetails& s = m_details[i];
        MpSnapshotLowPlayer& w = m.players[i];
        w.slot.used = s.used;
        w.slot.device = s.device;
        w.slot.playerId = s.playerId;
        w.slot.team = s.team;
        w.slot.skin = s.skin;
        w.slot.perk = s.perk;
        std::memcpy(w.slot.name, s.name, sizeof(w.slot.name));
        if (i >= int(m_players.size()))
            continue;
        const MpPlayer& p = *m_players[std::size_t(i)];
        w.kills = std::uint16_t(p.m_kills);
        w.deaths = std::uint16_t(p.m_deaths);
        w.carriedFlag = std::uint16_t(p.m_carriedFlag);
        w.xp = p.m_xp;
        w.killStreak = std::uint16_t(p.m_killStreak);
        w.freezeStreak = std::uint16_t(p.m_freezeStreak);
        w.unfreezeStreak = std::uint16_t(p.m_unfreezeStreak);
        w.state = std::uint8_t((p.m_frozen ? 1 : 0) | (p.m_wasFrozen ? 2 : 0));
        // The weapon each player holds: the host's own player holds it in its weapon manager
        // (its object has no remote-player component), every other player in the copy this
        // device draws of it.
        // Cut to the field: a player holding none (-1) travels as 0xFFFF, no weapon's type, so
        // a joining device leaves that player's drawn weapon as it is rather than arming it
        // with weapon 0. A player whose object has neither component has no weapon to tell:
        // its field is left 0. A receiver skips the field of an id no device holds; a host
        // without a level (the tests' LanTestServer) draws no player at all and sends 0 for
        // every one, which a receiver passes to its drawn copy, and a copy without a weapon of
        // that type keeps the one it holds.
        const PlayerComponent* own = p.GetPlayerComponent();
        if (const CWeaponManager* weapons = own != nullptr ? own->GetWeaponManager() : nullptr)
            w.weapon = std::uint16_t(weapons->GetCurrentWeaponType());
        else if (const RemotePlayerComponent* remote = p.GetRemoteComponent())
            w.weapon = std::uint16_t(remote->GetCurrentWeaponType());
    }
    // Where the flags are now, so a joining device puts its own there. A flag object the host
    // cannot find travels at its home, where a receiver that has it places it, rather than at
    // the level box's corner; outside a flag match the receivers do not read these.
    for (int t = 0; t < 2; ++t) {
        const CGameObject* flag = m_matchObjects.Find(m_matchObjects.GetFlagId(t + 1));
        m.flagIds[t] = std::uint16_t(m_matchObjects.GetFlagId(t + 1));
        m.flagPositions[t] = m_levelBox.ToShort(flag != nullptr ? flag->GetPosition() : m_matchObjects.GetFlagHome(t + 1));
    }
    return m;
}

void MpManager::ApplySnapshotLow(const MpPlayersSnapshotLow& m)
{
    m_teamScores[0] = m.teamScores[0];
    m_teamScores[1] = m.teamScores[1];
    MpDetailsSlot slots[MAX_PLAYERS];
    for (int i = 0; i < MAX_PLAYERS; ++i)
        slots[i] = m.players[i].slot;
    ApplySlots(slots);
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        if (m.players[i].slot.device >= 128)
            MP_RemoveGamePlayer(i);
    }
    for (int i = 0; i < MAX_PLAYERS && i < int(m_players.size()); ++i) {
        const MpSnapshotLowPlayer& w = m.players[i];
        MpPlayer& p = *m_players[std::size_t(i)];
        p.m_kills = w.kills;
        p.m_deaths = w.deaths;
        p.m_carriedFlag = w.carriedFlag;
        // This device's own player's match XP is what it judged and the host awarded: the one
        // it uploads to the leaderboard is never set from the host's record of it.
        if (i != m_nPlayerIdx)
            p.m_xp = w.xp;
        p.m_killStreak = w.killStreak;
        p.m_freezeStreak = w.freezeStreak;
        p.m_unfreezeStreak = w.unfreezeStreak;
        p.m_frozen = (w.state & 1) != 0;
        p.m_wasFrozen = (w.state & 2) != 0;
        if (w.kills > 0)
            m_firstBlood = true;
    }
    ApplySnapshotObjects(m);
    MP_AddCommand(MpRequestMpPowerupSnapshot());
}

bool MpManager::MP_ReceiveOnlinePatch(const std::uint8_t* data, std::uint32_t length, int device)
{
    if (!m_waitingForPatch || device != 0 || !m_comms || m_comms->IsHost() || !IsOnline())
        return false;
    MpOnlinePatch m;
    if (!MpDecode(data, length, m))
        return false;
    m_waitingForPatch = false;
    std::memcpy(m_onlinePatch, m.patch, PATCH_SIZE);
    // The flag follows the buffer, which now holds a patch the server marked valid (the
    // waiting screen passes no other on), as MP_ReadOnlinePatch sets it for a patch it read.
    m_patchPresent = m.present;
    MP_WritePatchToFile();
    return true;
}

bool MpManager::MP_ClientApplyStartLoading(const std::uint8_t* data, std::uint32_t length, int device)
{
    MpStartLoading m;
    if (device != 0 || !m_comms || m_comms->IsHost() || !MpDecode(data, length, m) || m.addressee >= MAX_PLAYERS)
        return false;
    m_nPlayerIdx = m.addressee;
    m_gameDetails.level = m.level;
    m_gameDetails.timeLimit = m.timeLimit;
    m_gameDetails.fragLimit = m.scoreLimit;
    m_gameDetails.gameMode = m.gameType;
    m_gameDetails.maxPlayers = m.playerLimit;
    m_gameDetails.aimAssist = m.optionA != 0;
    m_gameDetails.weaponsStay = m.optionB != 0;
    m_gameDetails.friendlyFire = m.friendlyFire != 0;
    // A client plays with the aim assist of the host's match, not with its own menu choice.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_mpAimAssist = m_gameDetails.aimAssist;
    m_teamGame = m.teamGame != 0;
    m_flagGame = m.flagGame != 0;
    m_freezeGame = m.freezeGame != 0;
    m_fourthGame = m.fourthGame != 0;
    m_localMatch = m.localMatch != 0;
    ApplySlots(m.slots);
    MP_CreatePlayers();
    m_players[std::size_t(m.addressee)]->m_team = m.team;
    m_players[std::size_t(m.addressee)]->m_spawnPoint = m.spawnPoint;
    return true;
}

// --- Senders ---

// A message encoded alone always fits its datagram (its buffer is sized from its type's fixed
// length), so no sender that uses this has the overflow line of a packet sender to write
// (MpEncodeAlone logs one itself should fields ever outgrow it). Of its senders, the start of
// loading, the patch request and answer and a client's positions log a refused send; the clock
// request and answer, the pings, the start of the game, the new-player announcement and the
// end of loading log none of their own.
int MpManager::SendAlone(std::vector<std::uint8_t>& datagram, int device, bool reliable)
{
    if (!m_comms)
        return -1;
    return m_comms->PutMessageInQueue(datagram.data(), std::uint32_t(datagram.size()), device, reliable, false, false);
}

void MpManager::MP_ServerSendStartLoading(int device)
{
    if (!m_comms)
        return;
    MpStartLoading m;
    const int id = MP_GetPlayerIndexForDevice(device);
    m.addressee = std::uint8_t(id);
    m.level = std::uint8_t(m_gameDetails.level);
    m.timeLimit = m_gameDetails.timeLimit;
    m.scoreLimit = m_gameDetails.fragLimit;
    m.gameType = std::uint8_t(m_gameDetails.gameMode);
    m.playerLimit = std::uint8_t(m_gameDetails.maxPlayers);
    m.optionA = m_gameDetails.aimAssist;
    m.optionB = m_gameDetails.weaponsStay;
    m.friendlyFire = m_gameDetails.friendlyFire;
    m.teamGame = m_teamGame;
    m.flagGame = m_flagGame;
    m.freezeGame = m_freezeGame;
    m.fourthGame = m_fourthGame;
    m.localMatch = m_localMatch;
    if (id < MAX_PLAYERS) {
        const int team = MP_GetPlayerDefaultTeam(id);
        for (SPlayerDetails& s : m_details)
            if (s.playerId == id)
                s.team = std::uint8_t(team);
        if (MpPlayer* p = GetPlayer(id)) {
            p->m_team = team;
            // A reserved player had no team of its own before a device took it (when a level
            // already runs, it gave the player a spawn point and the empty slot's skin): it
            // starts on a point picked for it now, and the host draws it in its team's skin (in
            // a free-for-all the one its slot names), which the slots below and its
            // announcement to the others then carry.
            m.spawnPoint = MP_PickRespawnPoint(id);
            if (id != m_nPlayerIdx) {
                for (SPlayerDetails& s : m_details) {
                    if (s.playerId != id)
                        continue;
                    const int skin = MP_SkinForTeam(team, s.skin);
                    if (skin < 0)
                        continue;
                    s.skin = std::uint8_t(skin);
                    p->m_skin = skin;
                    ShowTeamSkin(id, *p, skin);
                }
            }
        }
        m.team = std::uint8_t(team);
    }
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        const SPlayerDetails& s = m_details[i];
        MpDetailsSlot& w = m.slots[i];
        w.used = s.used;
        w.device = s.device;
        w.playerId = s.playerId;
        w.team = s.team;
        w.skin = s.skin;
        w.perk = s.perk;
        std::memcpy(w.name, s.name, sizeof(w.name));
    }
    std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
    if (SendAlone(datagram, device, true) < 0)
        m_comms->CommsLog(3, "MP_ServerSendStartLoading: startLoading message failed\n");
}

void MpManager::MP_ServerSendPings(int device)
{
    if (!m_comms)
        return;
    MpPings m;
    // The message holds ten entries (its 22 bytes). The host's transport admits one client
    // fewer than the match's player limit, which is at most 10 from the menus and 4 on the
    // match server (tools/lanserver), and the host's own record, slot 0, is never connected,
    // so in the game the bound never drops a device; a larger limit (only a test's host can
    // set one) reports the first ten connected slots.
    for (int slot = 0; slot < Comms::MAX_DEVICES && m.count < 10; ++slot) {
        if (!m_comms->IsDeviceConnected(slot))
            continue;
        const std::uint8_t ping = std::uint8_t(m_comms->GetPingValue(slot) & 0xFF);
        m.devices[m.count] = std::uint8_t(slot);
        m.pings[m.count] = ping;
        ++m.count;
        MP_AddPingValueToPlayer(slot, ping);
    }
    std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
    SendAlone(datagram, device, false);
}

void MpManager::MP_SendPatchRequest(std::int32_t checksum)
{
    MpPatchRequest m;
    m.time = std::int32_t(vantry::os::Timer::getRealTime());
    m.checksum = checksum;
    std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
    m_waitingForPatch = true;
    // The trace says a request went out as far as this device is concerned; a refusal adds its
    // error line before it.
    if (SendAlone(datagram, Comms::ALL_DEVICES, true) < 0 && m_comms)
        m_comms->CommsLog(3, "MP_SendPatchRequest: requestPatch message failed\n");
    if (m_comms)
        m_comms->CommsLog(1, "Client sent patch request!\n");
}

void MpManager::MP_SendOnlinePatch(int device)
{
    MpOnlinePatch m;
    m.present = m_patchPresent;
    std::memcpy(m.patch, m_onlinePatch, PATCH_SIZE);
    std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
    if (SendAlone(datagram, device, true) < 0 && m_comms)
        m_comms->CommsLog(3, "MP_SendOnlinePatch: onlinePatch message failed\n");
    if (m_comms)
        m_comms->CommsLog(1, "Server sent patch!\n");
}

void MpManager::RewindPacket(std::optional<UDPPacket>& packet, int index)
{
    const std::size_t size = std::size_t(GenericDataPacket::BUFFER_SIZE);
    if (m_packetMemory.empty())
        m_packetMemory.resize(size * (2 + Comms::MAX_DEVICES));
    std::uint8_t* buffer = m_packetMemory.data() + size * std::size_t(index);
    // Zeroed, as a newly allocated packet is.
    std::memset(buffer, 0, size);
    packet.emplace(buffer, GenericDataPacket::BUFFER_SIZE);
}

void MpManager::MP_InitCommandsMessage()
{
    RewindPacket(m_commands, 0);
}

void MpManager::MP_InitPositionsMessage()
{
    RewindPacket(m_positions, 1);
}

void MpManager::MP_InitForwardedMessages()
{
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot)
        RewindPacket(m_forwarded[slot], 2 + slot);
}

void MpManager::MP_SendCommandsMessage()
{
    if (!m_comms || !m_commands)
        return;
    m_commands->packMessage();
    if (m_commands->getMessageLen() <= GenericDataPacket::HEADER_SIZE)
        return;
    if (m_commands->isPacketError())
        m_comms->CommsLog(3, "MP_SendCommandsMessage: m_playerCommands memory overflow\n");
    const std::uint32_t length = std::uint32_t(m_commands->getMessageLen());
    if (!m_comms->IsHost()) {
        if (m_comms->PutMessageInQueue(m_commands->getWritableBody(), length, Comms::ALL_DEVICES, true, false, false) < 0)
            m_comms->CommsLog(3, "MP_SendCommandsMessage: m_playerCommands message failed\n");
        return;
    }
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot) {
        if (!m_inGame[slot])
            continue;
        if (m_comms->PutMessageInQueue(m_commands->getWritableBody(), length, slot, true, false, false) < 0)
            m_comms->CommsLog(3, "MP_SendCommandsMessage: m_playerCommands message failed\n");
    }
}

void MpManager::MP_ServerSendForwardedMessages()
{
    if (!m_comms)
        return;
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot) {
        UDPPacket* packet = m_forwarded[slot] ? &*m_forwarded[slot] : nullptr;
        if (!packet || !m_comms->IsDeviceConnected(slot))
            continue;
        packet->packMessage();
        if (packet->isPacketError())
            m_comms->CommsLog(3, "MP_ServerSendForwardedMessages: m_forwardedMessages %d memory overflow\n", slot);
        if (packet->getMessageLen() <= GenericDataPacket::HEADER_SIZE || !m_inGame[slot])
            continue;
        if (m_comms->PutMessageInQueue(packet->getWritableBody(), std::uint32_t(packet->getMessageLen()), slot,
                                       true, false, false) < 0)
            m_comms->CommsLog(3, "MP_ServerSendForwardedMessages: m_forwardedMessages %d message failed\n", slot);
    }
}
