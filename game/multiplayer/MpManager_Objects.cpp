// The match objects and remote players as the messages move them: flags, captures,
// power-ups, and the remote players' weapons, shots, powers and damage; the host's answer to a
// respawn request and its sending home of a dead or leaving player's flag. Every message read
// here has passed the peer checks of MP_HandleIncomingMessages.
#include "game/multiplayer/MpManager.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/CMpPowerUpComponent.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/app/GlobalEventManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"

namespace {

CFlagComponent* MpFlagOf(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CFlagComponent*>(object->GetComponent(CFlagComponent::TYPE)) : nullptr;
}

CMpPowerUpComponent* MpPowerUpOf(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CMpPowerUpComponent*>(object->GetComponent(CMpPowerUpComponent::TYPE))
                             : nullptr;
}

} // namespace

void MpManager::MP_ServerAddFlagMessage(int flag, int player, bool taken, const vantry::core::vector3df& position)
{
    MpFlag m;
    m.flag = std::uint16_t(flag);
    m.player = std::uint8_t(player);
    m.taken = taken ? 1 : 0;
    m.position = m_levelBox.ToShort(position);
    MP_AddCommand(m);
}

// A capture: the side's score, the capturer's count and XP, the feed's line. None of these steps
// reads what another one writes (the line names the side only, the XP reads no count, and the XP
// line has its own place on the HUD), so their order shows nowhere.
void MpManager::ApplyTeamWin(int team, int player)
{
    if (team == 1 || team == 2)
        ++m_teamScores[team - 1];
    if (MpPlayer* p = GetPlayer(player)) {
        ++p->m_flagCaptures;
        UpdatePlayerXpCTF(3, player);
    }
    // The feed's capture line names the scoring side; the scale makes it a flag-game line.
    Presenter().ShowMessageMp(10, 10, team, 2000, 8.0f);
}

void MpManager::MP_ServerAddTeamWinMessage(int team, int player)
{
    MpTeamWin m;
    m.team = std::uint8_t(team);
    m.player = std::uint8_t(player);
    MP_AddCommand(m);
    ApplyTeamWin(team, player);
}

void MpManager::MP_ServerAddMpPowerUpMessage(const CGameObject* object, int device)
{
    if (object == nullptr)
        return;
    MpMpPowerup m;
    m.object = object->GetID();
    m.enabled = object->IsEnabled() ? 1 : 0;
    if (device < 0)
        MP_AddCommand(m);
    else
        MP_AddToForwarded(m, device);
}

void MpManager::MP_ServerAddConsumePowerUpMessage(int player, int object)
{
    MpConsumePowerup m;
    m.player = std::uint8_t(player);
    m.value = object;
    MP_AddCommand(m);
}

void MpManager::MP_UpdateMpPowerUps()
{
    if (IsServer()) {
        m_matchObjects.UpdateRespawns(vantry::os::Timer::getRealTime(), *this);
        MP_ServerUpdatePickUps(vantry::os::Timer::getRealTime());
    }
}

void MpManager::ApplyFlagMessage(const std::uint8_t* data, std::uint32_t length)
{
    // The records follow the message even on a device whose level lacks the flag object, so
    // every device agrees on who carries what; the object, its carrier and the model follow
    // when the object exists.
    MpFlag m;
    MpDecode(data, length, m);
    CGameObject* object = m_matchObjects.Find(m.flag);
    CFlagComponent* flag = MpFlagOf(object);
    const MpPlayer* local = GetPlayer(m_nPlayerIdx);
    if (m.taken) {
        MpPlayer* carrier = GetPlayer(m.player);
        if (carrier == nullptr)
            return;
        carrier->m_carriedFlag = m.flag;
        if (flag != nullptr) {
            object->Enable(false);
            flag->SetCarrier(m.player);
            if (int(m.player) != m_nPlayerIdx) {
                if (RemotePlayerComponent* remote = carrier->GetRemoteComponent())
                    remote->AddFlag(object);
            }
        }
        const bool friendly = local != nullptr && local->m_team == carrier->m_team;
        Presenter().PlayVoice(friendly ? "vfx_mp_flag_captured.wav" : "vfx_mp_flag_stolen.wav");
        UpdatePlayerXpCTF(1, m.player);
        // 1: the feed's "took the flag" line, as the host showed it.
        Presenter().ShowMessageMp(m.player, m.flag, 1, 2000, 8.0f);
        return;
    }
    if (flag != nullptr) {
        if (MpPlayer* c = GetPlayer(flag->GetCarrier())) {
            if (RemotePlayerComponent* remote = c->GetRemoteComponent())
                remote->DropFlag();
        }
        object->ResetObject();
        MpMatchObjects::PutBackInScene(object);
        object->SetPosition(m_levelBox.MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z));
        object->Enable(true);
        flag->SetCarrier(-1);
    }
    if (m.player >= 10) {
        const int returner = m.player - 10;
        const MpPlayer* r = GetPlayer(returner);
        if (r == nullptr || !MP_IsPlayerAssigned(returner))
            return;
        // 0: the feed's "returned the flag" line.
        Presenter().ShowMessageMp(returner, m.flag, 0, 2000, 8.0f);
        UpdatePlayerXpCTF(2, returner);
        if (local != nullptr && local->m_team == r->m_team)
            Presenter().PlayVoice("vfx_mp_flag_returned.wav");
    } else if (MpPlayer* dropper = GetPlayer(m.player)) {
        if (MP_IsPlayerAssigned(m.player)) {
            dropper->m_carriedFlag = 0;
            if (RemotePlayerComponent* remote = dropper->GetRemoteComponent())
                remote->DropFlag();
        }
    }
}

bool MpManager::ApplyObjectMessage(const std::uint8_t* data, std::uint32_t length, int device)
{
    const bool host = m_comms->IsHost();
    const int type = data[0];
    switch (type) {
    case MP_MESSAGE_LAUNCH_BULLET: {
        MpLaunchBullet m;
        MpDecode(data, length, m);
        // This device's own shots already flew from its own weapon when it fired them. The host
        // relays a shot to every device but its sender, so none should come back; should one
        // name the local player all the same, launching it would fire that shot a second time.
        if (int(m.shooter) == m_nPlayerIdx)
            return true;
        // The shot flies on this device too: a projectile of the weapon's pool.
        const float range = MpLevelEffects::LaunchShot(*this, m);
        MpPlayer* p = GetPlayer(m.shooter);
        RemotePlayerComponent* remote = p != nullptr ? p->GetRemoteComponent() : nullptr;
        if (remote == nullptr)
            return true;
        // The fire sound plays once per shot of the shooter, as on its own device, not once per
        // projectile: a shot of several projectiles arrives as as many messages.
        // Fire takes no fire value of the record: the remote weapon's own fire step shows the
        // shot, so the first argument is unused and 0 stands for it.
        remote->Fire(0, MpLevelEffects::ProjectilesPerShot(m.weapon));
        if (m.weapon == RemotePlayerComponent::LASER_WEAPON) {
            const vantry::core::vector3df start = m_levelBox.MP_GetLevelFromShortPos(m.start.x, m.start.y, m.start.z);
            const vantry::core::vector3df dir(MpShortToDirection(m.dir[0]), MpShortToDirection(m.dir[1]),
                                              MpShortToDirection(m.dir[2]));
            remote->ShowLaserRay(start + dir * range, m_laserFlags[m.shooter]);
        }
        return true;
    }
    case MP_MESSAGE_LASER_TARGET: {
        MpLaserTarget m;
        MpDecode(data, length, m);
        MpPlayer* shooter = GetPlayer(m.shooter);
        const MpPlayer* target = GetPlayer(m.target);
        if (shooter == nullptr || target == nullptr || int(m.shooter) == m_nPlayerIdx)
            return true;
        if (RemotePlayerComponent* remote = shooter->GetRemoteComponent()) {
            // Where the target's object stands; a player this device has no object for is aimed
            // at where its record last placed it rather than at the level's origin.
            remote->SetLaserTarget(target->GetPosition());
            m_laserFlags[m.shooter] = true;
        }
        return true;
    }
    case MP_MESSAGE_CHANGE_WEAPON:
    case MP_MESSAGE_RELOAD_WEAPON: {
        // The two share their layout but not their type byte, which the decoder checks: each is
        // read as its own type (read as a weapon change, a reload would name player 0 and no
        // weapon, and reload nobody).
        MpChangeWeapon change;
        MpReloadWeapon reload;
        const bool read = type == MP_MESSAGE_CHANGE_WEAPON ? MpDecode(data, length, change) : MpDecode(data, length, reload);
        if (!read)
            return true;
        const int id = type == MP_MESSAGE_CHANGE_WEAPON ? change.player : reload.player;
        MpPlayer* p = GetPlayer(id);
        if (RemotePlayerComponent* remote = p != nullptr ? p->GetRemoteComponent() : nullptr) {
            if (type == MP_MESSAGE_CHANGE_WEAPON)
                remote->SetCurrentWeapon(change.value);
            else
                remote->Reload(reload.value);
        }
        return true;
    }
    case MP_MESSAGE_USE_POWER_ANIM:
    case MP_MESSAGE_FIRE_SOUND:
    case MP_MESSAGE_FIRE_STOP_SOUND: {
        const int id = data[1];
        MpPlayer* p = GetPlayer(id);
        RemotePlayerComponent* remote = p != nullptr && id != m_nPlayerIdx ? p->GetRemoteComponent() : nullptr;
        if (remote == nullptr)
            return true;
        if (type == MP_MESSAGE_USE_POWER_ANIM)
            remote->PlayAnimUsePower(data[2]);
        else if (type == MP_MESSAGE_FIRE_SOUND)
            remote->FireSound(0);
        else
            remote->FireStopSound(0);
        return true;
    }
    case MP_MESSAGE_HEALTH_PACK: {
        MpHealthPack m;
        MpDecode(data, length, m);
        MpPlayer* p = GetPlayer(m.player);
        if (p == nullptr)
            return true;
        const MPPerksComponent* perks = p->GetPerks();
        const float factor = perks != nullptr && perks->IsPerkActive(MPPerksComponent::PERK_HEALTH_PACK)
                                 ? 1.0f + perks->GetPerkValue(MPPerksComponent::PERK_HEALTH_PACK_VALUE) / 100.0f
                                 : 1.0f;
        const float health = p->GetHealth() + 25.0f * factor;
        p->SetHealth(health > p->GetMaxHealth() ? p->GetMaxHealth() : health);
        return true;
    }
    case MP_MESSAGE_CONSUME_POWERUP: {
        MpConsumePowerup m;
        MpDecode(data, length, m);
        // A multiplayer power-up registers itself with the match's objects and is looked for
        // there first; only an object that is not one is looked for in the level as a pick-up.
        // One message is one touch: consuming an object both ways would reward its taker twice.
        CGameObject* object = m_matchObjects.Find(m.value);
        if (CMpPowerUpComponent* powerUp = MpPowerUpOf(object)) {
            powerUp->ConsumeMPPowerUp(m.player);
            object->Enable(false);
        } else if (IMpMatchLevel* level = MpLevelEffects::Level()) {
            // A pick-up of the level (placed, or a dropped weapon) the host gave that player.
            ApplyPickUpTaken(m.player, level->FindObject(m.value));
        }
        return true;
    }
    case MP_MESSAGE_MP_POWERUP: {
        MpMpPowerup m;
        MpDecode(data, length, m);
        CGameObject* object = m_matchObjects.Find(m.object);
        if (MpPowerUpOf(object) != nullptr)
            object->Enable(m.enabled != 0);
        return true;
    }
    case MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT:
        if (host && MP_TakeRequestAnswer(ANSWER_MP_POWERUP_SNAPSHOT, device)) {
            for (CGameObject* object : m_matchObjects.GetObjects())
                if (MpPowerUpOf(object) != nullptr)
                    MP_ServerAddMpPowerUpMessage(object, device);
        }
        return true;
    case MP_MESSAGE_FLAG:
        ApplyFlagMessage(data, length);
        return true;
    case MP_MESSAGE_DAMAGE: {
        MpDamage m;
        MpDecode(data, length, m);
        ApplyDamageMessage(m);
        return true;
    }
    case MP_MESSAGE_THROW_GRENADE: {
        MpThrowGrenade m;
        MpDecode(data, length, m);
        // As with shots: the local player's own throw is already flying on this device.
        if (int(m.thrower) != m_nPlayerIdx)
            MpLevelEffects::ThrowGrenade(*this, m);
        return true;
    }
    case MP_MESSAGE_FLASH_GRENADE: {
        MpFlashGrenade m;
        MpDecode(data, length, m);
        MpLevelEffects::Flash(*this, m);
        return true;
    }
    case MP_MESSAGE_POWERUP: {
        MpPowerup m;
        MpDecode(data, length, m);
        MpLevelEffects::ApplyPickUp(*this, m);
        return true;
    }
    case MP_MESSAGE_ACTIVATE_TRIGGER: {
        MpActivateTrigger m;
        MpDecode(data, length, m);
        MpLevelEffects::ActivateTrigger(m);
        return true;
    }
    case MP_MESSAGE_DETONATE_MINE:
    case MP_MESSAGE_REMOVE_MINES:
        // The player's mines hear it on the program's bus at once.
        if (GlobalEventManager::Singleton != nullptr) {
            if (type == MP_MESSAGE_DETONATE_MINE) {
                EvDetonate e;
                e.m_playerId = data[1];
                GlobalEventManager::Singleton->raiseAsync(e);
            } else {
                GlobalEventManager::Singleton->raiseAsync(EvRemoveMinesMp(data[1]));
            }
        }
        return true;
    default:
        return false;
    }
}

void MpManager::ApplyDamageMessage(const MpDamage& m)
{
    MpPlayer* victim = GetPlayer(m.victim);
    CGameObject* object = victim != nullptr ? victim->GetObject() : nullptr;
    if (object == nullptr)
        return;
    const auto* health = dynamic_cast<const CHealthComponent*>(object->GetComponent(13));
    // A player under its spawn protection (perk 1) is not skipped here: its health component
    // ignores the damage itself while the protection runs, and the hit still shows where it
    // struck, as it does on the host that judged the shot.
    if ((health != nullptr && health->IsInvulnerable()) || (int(m.victim) == m_nPlayerIdx && victim->m_frozen))
        return;
    CDamage damage;
    damage.m_amount = float(m.damage);
    damage.m_type = m.strength;
    damage.m_direction = vantry::core::vector3df(MpShortToDirection(m.dirX), MpShortToDirection(m.dirY), 0.0f);
    object->ReceiveDamage(damage, false);
    MpLevelEffects::DamageEffect(*this, m);
}

void MpManager::MP_ServerDropFlag(int victim)
{
    MpPlayer* v = GetPlayer(victim);
    if (v == nullptr || v->m_carriedFlag == 0)
        return;
    CGameObject* object = m_matchObjects.Find(v->m_carriedFlag);
    v->m_carriedFlag = 0;
    if (RemotePlayerComponent* remote = v->GetRemoteComponent())
        remote->DropFlag();
    CFlagComponent* flag = MpFlagOf(object);
    if (flag == nullptr)
        return;
    flag->DropFlagToInitialPosition(victim);
    MP_ServerAddFlagMessage(object->GetID(), victim, false, object->GetPosition());
}

void MpManager::MP_ServerHandleRespawnRequest(int id, int perk)
{
    MpPlayer* p = GetPlayer(id);
    if (p == nullptr)
        return;
    // A living player's request would place it anew wherever the level picks, and open the
    // window in which its first far sample is taken anywhere: only the dead come back, after
    // their wait, and in a freeze game the players freed since they were last placed.
    const bool waited = p->IsDead() && vantry::os::Timer::getRealTime() - p->m_deathTime >= std::uint32_t(RESPAWN_REQUEST_WAIT_MS);
    if (!waited && !p->m_freedUnplaced) {
        m_comms->CommsLog(2, "MP_ServerHandleRespawnRequest: player %d is not waiting to respawn\n", id);
        return;
    }
    if (perk != 0 && perk != int(m_details[id].perk) && m_perkUnlocks) {
        bool listed = false;
        for (const auto& entry : m_perkUnlocks->m_entries)
            listed = listed || entry.m_id == perk;
        if (!listed)
            perk = m_details[id].perk;
    }
    // The requested perk is set before the respawn, which starts the spawn protection from the
    // perks the player holds then. The host does not hear the respawn it announces, so it
    // brings its record back alive here, as a client does when it hears the respawn. The
    // announcer resets the player's power-ups (with its placed time and picked-up weapons)
    // before it writes the message, as for every respawn the host announces; the message
    // carries none of them, so that is the same as resetting them after.
    if (MPPerksComponent* perks = p->GetPerks()) {
        perks->ResetPerks();
        perks->SetPerk(perk, true);
    }
    p->m_dead = false;
    p->m_respawnTime = std::uint32_t(GetMatchTime());
    MP_PickRespawnPoint(id);
    if (RemotePlayerComponent* remote = p->GetRemoteComponent())
        remote->Respawn();
    MP_ServerAddRespawnMessageFor(id, p->m_spawnPoint);
}

void MpManager::SetPlayerObject(int id, CGameObject* object)
{
    MpPlayer* p = GetPlayer(id);
    if (p == nullptr)
        return;
    p->SetObject(object);
    if (RemotePlayerComponent* remote = p->GetRemoteComponent()) {
        remote->SetManager(this);
        remote->SetPlayerId(id);
    }
}

void MpManager::ApplySnapshotObjects(const MpPlayersSnapshotLow& m)
{
    // Called once the slots and records are taken: placing the flags reads neither, and the
    // carriers below are read from the records.
    if (m_flagGame) {
        for (int t = 0; t < 2; ++t) {
            if (CGameObject* flag = m_matchObjects.Find(m.flagIds[t]))
                flag->SetPosition(m_levelBox.MP_GetLevelFromShortPos(m.flagPositions[t].x, m.flagPositions[t].y,
                                                                     m.flagPositions[t].z));
        }
    }
    // Entry i is player i's: the host writes slot i for player i (every host fills its slots
    // in id order as it starts: MpMatchLoop::StartLocalHost, and the match servers of
    // tools/lanserver), so the slot's own player-id field names the same player, and
    // ApplySnapshotLow takes the records by position as well.
    for (int i = 0; i < MAX_PLAYERS && i < int(m_players.size()); ++i) {
        MpPlayer& p = *m_players[std::size_t(i)];
        const MpSnapshotLowPlayer& w = m.players[i];
        // A slot without a device names no player of the match: ApplySnapshotLow has just
        // removed that id from the match, so no body of it is drawn here to dress, arm or hang a
        // flag on, and its weapon field is read with the message and left.
        if (w.slot.device >= 128)
            continue;
        CGameObject* flagObject = p.m_carriedFlag > 0 ? m_matchObjects.Find(p.m_carriedFlag) : nullptr;
        CFlagComponent* flag = MpFlagOf(flagObject);
        // Every carrier is the flag's carrier, as when a device hears a flag taken: a later drop
        // finds the body to take the flag off through it, and the level marks the carried flag
        // at its carrier.
        if (flag != nullptr) {
            flagObject->Enable(false);
            flag->SetCarrier(i);
        }
        // The rest is for the players this device draws: its own player's perk, skin and weapon
        // are its own already (the weapon field of its entry is read with the message and left).
        if (i == m_nPlayerIdx)
            continue;
        // The slot's one perk and skin, as a new player's announcement sets them, whether or not
        // a body is drawn for the player yet (the perks emptied first, so no perk set earlier
        // for this id stays beside it).
        if (MPPerksComponent* perks = p.GetPerks()) {
            perks->ResetPerks();
            perks->SetPerk(w.slot.perk, true);
        }
        RemotePlayerComponent* remote = p.GetRemoteComponent();
        const int skin = MP_SkinForTeam(w.slot.team, w.slot.skin);
        if (skin >= 0) {
            p.m_skin = skin;
            m_details[i].skin = std::uint8_t(skin);
            if (remote != nullptr)
                remote->SetSkin(skin);
        }
        if (remote == nullptr)
            continue;
        remote->SetCurrentWeapon(w.weapon);
        if (flag != nullptr)
            remote->AddFlag(flagObject);
    }
}

void MpManager::ApplySnapshotWeapons(const MpPlayersSnapshot& m)
{
    for (int id = 0; id < MAX_PLAYERS && id < int(m_players.size()); ++id) {
        // The local player's entries are read (the message's length takes them) and left: this
        // device's own weapon manager holds its true ammo, and no host of this system sends
        // this message (the joining snapshot is the low one), so nothing here may overwrite it.
        if (id == m_nPlayerIdx)
            continue;
        RemotePlayerComponent* remote = m_players[std::size_t(id)]->GetRemoteComponent();
        if (remote == nullptr)
            continue;
        const MpSnapshotPlayer& s = m.players[id];
        // The message always carries eleven entries; those past the player's weapons are read
        // and left.
        const int entries = remote->GetWeaponCount() < 11 ? remote->GetWeaponCount() : 11;
        for (int e = 0; e < entries; ++e) {
            const MpSnapshotWeapon& w = s.weapons[e];
            RemoteWeaponComponent* c = remote->GetWeaponComponent(remote->GetWeaponIndexByType(w.type));
            if (!w.available || c == nullptr)
                continue;
            c->SetAmmo(w.ammo);
            c->SetTotalAmmo(w.totalAmmo);
        }
        remote->SetCurrentWeapon(s.currentWeapon);
    }
}
