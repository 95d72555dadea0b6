// The requests a device makes of the match outside the per-frame exchange: a client asking the
// host for the joining snapshot, a respawn or the other team, the host's respawn
// announcements, and the host's freeze announcements with what they do to
// its own player. The in-game frame's per-player XP of the kills and freezes gained in a frame
// is here as well, since it keeps the counts of the frame before, and so are the frame's
// switches of the local player's controls and of the remote players' objects.
#include "game/multiplayer/MpManager.h"

#include "game/controls/CBaseControlScheme.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"

namespace {

PlayerComponent* MpRequestsPlayerComponent(MpPlayer* record)
{
    return record != nullptr ? record->GetPlayerComponent() : nullptr;
}

} // namespace

bool MpManager::MP_ClientAddRequestSnapshotMessage()
{
    if (!m_comms || m_comms->IsHost())
        return false;
    if (!MP_AddCommand(MpRequestSnapshot())) {
        m_comms->CommsLog(3, "MP_ClientAddRequestSnapshotMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

int MpManager::MP_PickRespawnPoint(int id)
{
    MpPlayer* record = GetPlayer(id);
    CLevel* level = CLevel::GetLevel();
    const int spawn = record != nullptr && level != nullptr ? level->GetRandomSpawnPoint(id) : -1;
    if (spawn < 0)
        return record != nullptr ? record->m_spawnPoint : -1;  // no spawn point: the one it had
    record->m_spawnPoint = spawn;
    if (id == m_nPlayerIdx)
        level->SetCurrentSpawnPointId(spawn);  // where the local player's Respawn places it
    return spawn;
}

bool MpManager::MP_ClientAddRequestChangeTeam()
{
    // The host moves players itself; a request only makes sense in a team game from a client
    // whose own player the host assigned.
    if (!m_comms || m_comms->IsHost() || !m_teamGame || GetPlayer(m_nPlayerIdx) == nullptr)
        return false;
    MpRequestChangeTeam request;
    request.player = std::uint8_t(m_nPlayerIdx);
    if (!MP_AddCommand(request)) {
        m_comms->CommsLog(3, "MP_ClientAddRequestChangeTeam: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

bool MpManager::MP_ServerAddRespawnMessage(CGameObject* object, int spawn)
{
    const MpPlayer* p = GetMpPlayer(object);
    return p != nullptr && MP_ServerAddRespawnMessageFor(p->m_id, spawn);
}

bool MpManager::MP_ServerAddRespawnMessageFor(int id, int spawn)
{
    // Only the host places players (a client asks with MP_MESSAGE_REQUEST_RESPAWN); a client's
    // call writes nothing.
    MpPlayer* p = IsServer() ? GetPlayer(id) : nullptr;
    if (p == nullptr)
        return false;
    p->ResetMPPowerups();
    // Two of the host's checks of what a client's messages claim start again with the new life:
    // the player now stands on its spawn point, far from its last sample, so its next far sample
    // is taken (MP_IsRespawnJumpOpen); and the weapons it picked up belong to the life before,
    // so a shot of one its loadout could not hold (a weapon of neither the loadout tables nor
    // the match's weapon table, or in the fourth mode any but the one-shot weapon; a host that
    // knows no table refuses none) is refused until the host sees it picked up again
    // (MP_CanHoldWeapon).
    p->m_placedTime = GetMatchTime();
    p->m_pickedUpWeapons.clear();
    p->m_loadoutWeapons.clear();
    p->m_freedUnplaced = false;
    MpRespawn respawn;
    respawn.time = GetMatchTime();
    respawn.player = std::uint8_t(id);
    respawn.spawnPoint = spawn;
    if (!MP_AddCommand(respawn)) {
        m_comms->CommsLog(3, "MP_ServerAddRespawnMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

bool MpManager::MP_ClientAddRequestRespawnMessage()
{
    if (!m_comms || m_comms->IsHost() || GetPlayer(m_nPlayerIdx) == nullptr)
        return false;
    MpRequestRespawn request;
    request.player = std::uint8_t(m_nPlayerIdx);
    request.perk = std::uint8_t(m_perkChoice);
    if (!MP_AddCommand(request)) {
        m_comms->CommsLog(3, "MP_ClientAddRequestRespawnMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

bool MpManager::MP_ServerAddFreezeMessage(int victimId, int freezerId, bool frozen)
{
    // Only the host decides freezes; a client's message of this type would be dropped by the
    // host anyway.
    if (!IsServer() || GetPlayer(victimId) == nullptr || GetPlayer(freezerId) == nullptr)
        return false;
    MpFreeze message;
    message.player = std::uint8_t(victimId);
    message.other = std::uint8_t(freezerId);
    message.frozen = frozen ? 1 : 0;
    if (!MP_AddCommand(message))
        m_comms->CommsLog(3, "MP_ServerAddFreezeMessage: m_playerCommands memory overflow\n");
    // The host hears none of its own commands: it applies the freeze here (counters, XP and
    // the message on the level).
    ApplyFreeze(victimId, freezerId, frozen);
    if (victimId == m_nPlayerIdx)
        ApplyLocalFreeze(frozen);
    return true;
}

void MpManager::ApplyLocalFreeze(bool frozen)
{
    MpPlayer* record = GetPlayer(m_nPlayerIdx);
    PlayerComponent* player = MpRequestsPlayerComponent(record);
    if (frozen) {
        // A frozen player keeps looking round but neither moves nor shoots.
        if (player != nullptr) {
            player->ResetControl();
            if (CWeaponManager* weapons = player->GetWeaponManager())
                weapons->ForceUnAim();
            player->EnablePlayerControl(false);
            player->MP_EnableRotatePlayerControl(true);
        }
        // Its HUD follows: weapon, gauges and sticks off, the look control alone on.
        if (CLevel* level = CLevel::GetLevel()) {
            level->MP_EnableControls(false);
            if (CBaseControlScheme* scheme = level->GetCurrentControlScheme())
                scheme->EnableRotateControl(true);
        }
        return;
    }
    // Freed on a client: the host places it and tells everyone. It keeps only its look until
    // then: moving and shooting come back with that respawn, so the player cannot walk or shoot
    // from where it stood frozen for the round trip before it is moved to its spawn point.
    if (!IsServer()) {
        MP_ClientAddRequestRespawnMessage();
        return;
    }
    if (CLevel* level = CLevel::GetLevel())
        level->MP_EnableControls(true);
    // Freed on the host: back at a spawn point the level picks, which every device hears.
    if (record != nullptr)
        MP_PickRespawnPoint(m_nPlayerIdx);
    if (player != nullptr) {
        player->EnablePlayerControl(true);
        player->Respawn();
    }
    if (record != nullptr) {
        record->m_dead = false;
        MP_ServerAddRespawnMessageFor(m_nPlayerIdx, record->m_spawnPoint);
    }
}

// The frame runs this twice, every player's multi-kills first, then every player's
// multi-freezes, not both for one player before the next: kills count only outside freeze
// games and freezes only in them, so the awards and their messages come in the same order.
void MpManager::MP_UpdateFrameXp(bool kills)
{
    if (!IsServer())
        return;
    for (int id = 0; id < int(m_players.size()) && id < MAX_PLAYERS; ++id) {
        if (!MP_IsPlayerAssigned(id))
            continue;
        const MpPlayer& p = *m_players[std::size_t(id)];
        if (kills)
            UpdatePlayerXpMultiKill(p.m_kills - m_frameKills[id], id);
        else
            UpdatePlayerXpMultiFreeze(p.m_freezes - m_frameFreezes[id], id);
    }
}

void MpManager::MP_RememberFrameCounts()
{
    for (int id = 0; id < MAX_PLAYERS; ++id) {
        const MpPlayer* p = id < int(m_players.size()) && MP_IsPlayerAssigned(id) ? m_players[std::size_t(id)].get() : nullptr;
        m_frameKills[id] = p != nullptr ? p->m_kills : 0;
        m_frameFreezes[id] = p != nullptr ? p->m_freezes : 0;
    }
}

void MpManager::UpdateEnablePlayerControl()
{
    if (!IsOnline())
        return;
    PlayerComponent* player = MpRequestsPlayerComponent(GetPlayer(m_nPlayerIdx));
    // The level's HUD follows the player: its match controls open and close with it.
    CLevel* level = CLevel::GetLevel();
    CBaseControlScheme* scheme = level != nullptr ? level->GetCurrentControlScheme() : nullptr;
    if (MP_GetPlayersNb() >= 2) {
        // Only from the level itself: a menu over it keeps the controls off.
        if (!IsTopStateKind(2) || (m_controlState != 0 && m_controlState != 2))
            return;
        // The player's own control is turned on too, not only reset: the lone state below turns
        // it off, and it comes back here with the level's match controls.
        if (player != nullptr) {
            player->ResetControl();
            player->EnablePlayerControl(true);
        }
        if (scheme != nullptr)
            level->MP_EnableControls(true);
        // Set also without a control scheme (a level always has one): the switch is made once,
        // not tried again every frame.
        m_controlState = 1;
    } else if (m_controlState < 2) {
        // A lone online player looks round, but neither moves nor shoots until someone comes.
        if (player != nullptr) {
            player->ResetControl();
            player->EnablePlayerControl(false);
            player->MP_EnableRotatePlayerControl(true);
        }
        if (scheme != nullptr) {
            level->MP_EnableControls(false);
            scheme->EnableRotateControl(true);
        }
        m_controlState = 2;
    }
}

int MpManager::UpdateClientEnablePlayers()
{
    if (!m_comms || m_comms->IsHost())
        return 0;
    int shown = 0;
    const std::int32_t now = GetMatchTime();
    for (int id = 0; id < int(m_players.size()); ++id) {
        MpPlayer& p = *m_players[std::size_t(id)];
        CGameObject* object = p.GetObject();
        if (!MP_IsPlayerAssigned(id) || object == nullptr || object->IsEnabled())
            continue;
        // Drawn only once its samples reach past the time it is drawn at. The local player is
        // judged like the others; on a client its own echoes are dropped, so its record holds
        // no samples from the road and its object stays as the level keeps it.
        if (p.m_received.size() < 6 || now - p.m_renderDelay >= p.m_received.back().time)
            continue;
        object->Enable(true);
        ++shown;
        if (p.m_frozen)
            if (auto* health = dynamic_cast<CHealthComponent*>(object->GetComponent(CHealthComponent::TYPE)))
                health->MP_FreezePlayer(true);
    }
    return shown;
}
