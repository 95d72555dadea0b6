// The host-decided rules of a match: its end, team balance, deaths, melee hits, freeze
// rescues and rounds, the XP they award, the kill-series times, and the connectivity watch
// that ends in the lost-connection screen. Positions, facing and health are the players'
// objects' where they have them (a record alone stands in for them); a death also reaches a
// remote player's component (its animation) and, on the host, a carried flag.
#include "game/multiplayer/MpManager.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/IntRange.h"
#include "game/app/Platform.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Menu.h"
#include "game/weapons/CombatEvents.h"

#include <algorithm>

namespace {

const std::uint32_t MpMinuteMs = 60000;
const float MpMeleeReach = 250.0f;
const int MpFreezeRoundMinPlayers = 6;
// A teammate frees a frozen player by staying within 400 units for more than 3000 ms.
const float MpRescueRadiusSq = 160000.0f;
const std::uint32_t MpRescueTime = 3000;
// The XP messages of a freeze round won, and of winning it without having been frozen.
const int MpRoundWonString = 723;
const int MpUnstoppableString = 722;
// The perk whose player leaves a live grenade (pool element 38003) where it dies, and the
// camera animation of a death in a match.
const int MpLastGrenadePerk = 14;
const int MpLastGrenadeTemplate = 38003;
const int MpDeathCameraAnimation = 6;

} // namespace

int MpManager::XpValue(int n) const
{
    return (m_xpData && n >= 1 && n <= 27) ? m_xpData->m_xp[n - 1] : 0;
}

// The XP line goes on this device's HUD for its own player only: the level's XP line names no
// player (it is drawn as the local player's own, CLevelMatchPresenter::ShowXpMessageMp), so
// another player's award would read there as this player's. The other players' match XP is
// still counted, by the same award, on every device.
int MpManager::AwardXpShown(int id, int value, int stringId)
{
    const int amount = AwardXp(id, value);
    if (id == m_nPlayerIdx)
        Presenter().ShowXpMessageMp(stringId, amount);
    return amount;
}

int MpManager::AwardXp(int id, int value)
{
    MpPlayer* p = GetPlayer(id);
    if (!p)
        return 0;
    const float m = ComputeIncreasedFactorXP(id);
    p->m_xp = int(float(p->m_xp) + float(value) * m);
    return int(float(value) * m);
}

void MpManager::UpdatePlayerXpKills(int id)
{
    MpPlayer* p = GetPlayer(id);
    if (!p || p->m_killStreak <= 0)
        return;
    static const int StreakValue[] = {0, 0, 3, 4, 5, 6};
    static const int StreakString[] = {0, 699, 701, 702, 703, 704};
    const int s = p->m_killStreak > 5 ? 5 : p->m_killStreak;
    AwardXpShown(id, XpValue(1) + (s >= 2 ? XpValue(StreakValue[s]) : 0), StreakString[s]);
    // The streak is called out once the match's first blood was.
    static const char* const StreakVoice[] = {nullptr, nullptr, "vfx_mp_double_kill.wav", "vfx_mp_triple_kill.wav",
                                              "vfx_mp_multi_kill.wav", "vfx_mp_godlike.wav"};
    if (m_firstBlood && p->m_killStreak <= 5)
        PlayLocalVoice(id, StreakVoice[s]);
}

void MpManager::PlayLocalVoice(int id, const char* name)
{
    if (id == m_nPlayerIdx && name != nullptr)
        Presenter().PlayVoice(name);
}

bool MpManager::MP_CheckEndGame()
{
    bool over = false;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (m_gameDetails.timeLimit > 0 &&
        now - m_matchStartTime > std::uint32_t(m_gameDetails.timeLimit) * MpMinuteMs)
        over = true;
    const int limit = m_gameDetails.fragLimit;
    if (!over && limit > 0 && !m_players.empty()) {
        if (m_teamGame) {
            over = m_teamScores[0] >= limit || m_teamScores[1] >= limit;
        } else {
            for (const auto& p : m_players)
                over = over || p->m_kills >= limit;
        }
    }
    if (!over)
        return false;
    if (m_teamGame && m_teamScores[0] == m_teamScores[1]) {
        MP_AddCommand(MpIncreaseTime());
        m_gameDetails.timeLimit += 3;
        return false;
    }
    if (++m_endCounter == 0)
        MP_AddCommand(MpEndGame());
    return true;
}

void MpManager::ApplyDeath(int victim, int killer, bool headshot)
{
    MpPlayer* v = GetPlayer(victim);
    MpPlayer* k = GetPlayer(killer);
    if (!v || !k)
        return;
    v->m_dead = true;
    v->m_deathTime = vantry::os::Timer::getRealTime();
    v->ResetMPPowerups();
    v->m_meleeDamageOwed = 0.0f;
    if (victim != m_nPlayerIdx) {
        if (RemotePlayerComponent* remote = v->GetRemoteComponent())
            remote->PlayAnimDeath();
    }
    if (IsServer()) {
        // A flag the victim still carries goes home. A carrier killed by damage (a shot, a blow,
        // a change of team) let it fall where it died in its body's death, and a carrier killed
        // by a level script, the host's own or a client's, in the handling of that death before
        // this: either carries none by now. A flag still carried here had no body's death to
        // let it fall (a record without a body, say), and goes home, where either side can
        // reach it.
        MP_ServerDropFlag(victim);
        // The dead player's weapon is dropped here, once per death whichever way the death came,
        // rather than in its body's death (CHealthComponent::MP_SpawnPowerUp is empty): a client's
        // player killed by a level script dies on its own device, not in its body on the host,
        // and would otherwise leave no weapon where the host's own player, killed the same way,
        // leaves one. A freeze game drops none: no player's body dies there, one out of health
        // is frozen and keeps its weapon, as one frozen by a shot or a blow keeps it.
        if (!m_freezeGame)
            MP_ServerDropWeapon(victim);
    }
    // The killer's counters come before the victim's: neither reads the other's, so the order
    // of the two shows nowhere.
    if (killer != victim) {
        ++k->m_kills;
        ++k->m_xpAwardsDue;
        if (m_teamGame && !m_flagGame && !m_freezeGame && (k->m_team == 1 || k->m_team == 2))
            ++m_teamScores[k->m_team - 1];
        ++k->m_killStreak;
        // Counted for the end of the match: its upload and the match achievements read the local
        // player's headshots of this match, which nothing else counts.
        if (headshot)
            ++k->m_headshots;
        UpdatePlayerXpKills(killer);
        if (killer == m_nPlayerIdx)
            UpdateKillsTimes(vantry::os::Timer::getRealTime());
    }
    ++v->m_deaths;
    v->m_killStreak = 0;
}

void MpManager::ApplyLocalDeath()
{
    MpPlayer* record = GetPlayer(m_nPlayerIdx);
    CGameObject* body = record != nullptr ? record->GetObject() : nullptr;
    PlayerComponent* player = record != nullptr ? record->GetPlayerComponent() : nullptr;
    if (body == nullptr || player == nullptr)
        return;
    CLevel* level = CLevel::GetLevel();
    // Perk 14 leaves a live grenade where the player fell; thrown by this device's own player,
    // the host replays it and judges its blast.
    const auto* perks = dynamic_cast<const MPPerksComponent*>(body->GetComponent(MPPerksComponent::TYPE));
    if (level != nullptr && perks != nullptr && perks->IsPerkActive(MpLastGrenadePerk)) {
        CGameObject* grenadeObject = level->GetElementById(MpLastGrenadeTemplate);
        auto* grenade = grenadeObject != nullptr
                            ? dynamic_cast<CGrenadeComponent*>(grenadeObject->GetComponent(CGrenadeComponent::TYPE))
                            : nullptr;
        if (grenade == nullptr) {
            // An object of that id that is no grenade goes back to its pool, not thrown.
            if (grenadeObject != nullptr)
                grenadeObject->ReqInvalidate();
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Could Not get grenade %d !!!", MpLastGrenadeTemplate);
        } else {
            grenadeObject->SetPosition(body->GetPosition());
            grenade->StartRealThrow(vantry::core::vector3df(), vantry::core::vector3df(), body, MpLastGrenadeTemplate, -1);
        }
    }
    if (level != nullptr)
        level->WeaponUnAim();
    if (CWeaponManager* weapons = player->GetWeaponManager()) {
        weapons->ForceUnAim();
        weapons->FireButtonRelease(0);
        weapons->Hide();
    }
    player->EnablePlayerControl(false);
    if (CPlayerBaseComponent* base = player->GetBaseComponent()) {
        base->StopLowShieldSound();
        base->PlayDeathSound();
    }
    if (player->m_camera != nullptr)
        player->m_camera->PlayCameraAnimation(MpDeathCameraAnimation, false);
}

void MpManager::MP_ServerAddDeadMessage(int victim, int killer, int weapon, bool headshot, int cause)
{
    if (!GetPlayer(victim) || !GetPlayer(killer))
        return;
    MpDead m;
    m.victim = std::uint8_t(victim);
    m.killer = std::uint8_t(killer);
    m.weapon = std::uint16_t(weapon);
    m.headshot = headshot ? 1 : 0;
    m.cause = std::uint8_t(cause);
    MP_AddCommand(m);
    // A client writes this only for its own player killed by a level script: the host announces
    // that death again, and the kill line comes with the announcement, once, as on every device.
    if (IsServer())
        ShowKillFeedback(victim, killer, weapon, headshot, cause);
    MP_ServerRemoveMines(victim);
    if (MpPlayer* v = GetPlayer(victim))
        v->ResetMPPowerups();
}

// Only the host writes the removal of mines (a host drops it from a client as a peer fault): a
// client takes its own player's mines away on this device only, and the host's announcement of
// that player's death sends the removal to every device.
void MpManager::MP_ServerRemoveMines(int player)
{
    if (IsServer()) {
        MpOnePlayer<MP_MESSAGE_REMOVE_MINES> mines;
        mines.player = std::uint8_t(player);
        MP_AddCommand(mines);
    }
    // The player's mines on this device go as well.
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->raiseAsync(EvRemoveMinesMp(player));
}

// The attacker's strength factor: its strength perk (3) and its perk 15, the latter with the
// perks record's value 19, the damage percentage by which perk 15 strengthens explosions too
// (CTargetableComponent_Hits; by value 16 the same perk also lengthens the flashes of the
// holder's explosions and strengthens its health packs).
static float MeleePerkMultiplier(const MpPlayer& attacker)
{
    float m = 1.0f;
    if (const MPPerksComponent* perks = attacker.GetPerks()) {
        if (perks->IsPerkActive(3))
            m *= 1.0f + perks->GetPerkValue(3) / 100.0f;
        if (perks->IsPerkActive(15))
            m *= 1.0f + perks->GetPerkValue(19) / 100.0f;
    }
    return m;
}

// The damage goes to the player's object (its health component's rules apply); a record without
// one loses it from its own health.
static void DamagePlayer(MpPlayer& t, float amount, int type, CGameObject* attacker)
{
    CGameObject* object = t.GetObject();
    if (object == nullptr || object->GetComponent(CHealthComponent::TYPE) == nullptr) {
        t.SetHealth(t.GetHealth() - amount);
        return;
    }
    CDamage damage;
    damage.m_amount = amount;
    damage.m_type = type;
    damage.m_attacker = attacker;
    object->ReceiveDamage(damage, false);
}

// The horizontal part of a vector of the Z-up world, of unit length (zero when it has none).
static vantry::core::vector3df MeleeHorizontal(const vantry::core::vector3df& v)
{
    vantry::core::vector3df h(v.X, v.Y, 0.0f);
    return h.getLengthSQ() > 0.0f ? h.normalize() : h;
}

void MpManager::ShowKillFeedback(int victim, int killer, int weapon, bool headshot, int cause)
{
    Presenter().ShowKillMessageMp(killer, victim, 2000, weapon, headshot, cause);
    // The match's first kill of another is announced once; later the local player hears its
    // own headshots.
    if (!m_firstBlood && killer != victim) {
        m_firstBlood = true;
        Presenter().PlayVoice("vfx_mp_first_blood.wav");
    } else if (headshot && killer == m_nPlayerIdx && m_firstBlood) {
        Presenter().PlayVoice("vfx_mp_headshot.wav");
    }
}

bool MpManager::MeleeDamageMp(int factor, int strength, int attacker, const vantry::core::vector3df& position,
                              std::int32_t time)
{
    MpPlayer* a = GetPlayer(attacker);
    // A frozen player cannot strike (its controls are off from the freeze on): a blow that
    // reaches the host for a player frozen there was struck before its device heard of the
    // freeze, or was never struck, and is judged as the frozen player's, which lands nothing.
    if (!a || a->m_frozen)
        return false;
    // The blow goes where the attacker's body faces: its object's forward axis.
    CGameObject* attackerObject = a->GetObject();
    const vantry::core::vector3df facing = MeleeHorizontal(attackerObject != nullptr ? attackerObject->m_axisY : a->m_facing);
    const float multiplier = MeleePerkMultiplier(*a);
    bool hitSomeone = false;
    for (int id = 0; id < int(m_players.size()); ++id) {
        MpPlayer& t = *m_players[std::size_t(id)];
        if (id == attacker || !MP_IsPlayerAssigned(id))
            continue;
        const bool friendlyHit = m_gameDetails.friendlyFire && !m_freezeGame;
        if (m_teamGame && t.m_team == a->m_team && !friendlyHit)
            continue;
        const vantry::core::vector3df at = t.GetPositionInTime(IntFromWide(MpTimeSpan(time, t.m_renderDelay)), t.GetPosition());
        const vantry::core::vector3df toward = MeleeHorizontal(t.GetPosition() - a->GetPosition());
        if (facing.dotProduct(toward) <= 0.0f || t.IsDead() || position.getDistanceFrom(at) > MpMeleeReach)
            continue;
        hitSomeone = true;
        float amount = float(strength) * float(factor) * 0.001f;
        // The double-damage power-up doubles a blow while its time runs, as it doubles shots.
        if (a->m_doubleDamageTime > 0)
            amount *= 2.0f;
        MpDamage damage;
        damage.victim = std::uint8_t(id);
        // The message carries whole points: what a blow's fraction leaves over goes with the
        // next blow, so the victim's own device takes what the host took whatever the frame
        // length (a blow of a frame under 20 ms is less than one point).
        const float owed = t.m_meleeDamageOwed + amount;
        damage.damage = owed >= 255.0f ? 255 : std::uint8_t(owed);
        t.m_meleeDamageOwed = owed >= 255.0f ? 0.0f : owed - float(damage.damage);
        damage.strength = std::uint8_t(std::max(0, std::min(255, IntFromFloat(multiplier * 5.0f))));
        // A blow has no direction: each component is written as the code of 0 (not the code 0,
        // which reads back as -1), so the victim's device shows a hit from nowhere.
        damage.dirX = damage.dirY = MpDirectionToShort(0.0f);
        DamagePlayer(t, amount, damage.strength, attackerObject);
        MP_AddCommand(damage);
        if (t.GetHealth() > 0.0f)
            continue;
        if (m_freezeGame) {
            // A blow that freezes a player ends there: the players after it in id order are
            // neither hurt nor frozen by it.
            if (!t.m_frozen) {
                MP_ServerAddFreezeMessage(id, attacker, true);
                return true;
            }
            continue;
        }
        // Announced and counted as every death the host decides (a shot's too): the host shows
        // the kill line, as each client does on hearing the death, removes the victim's mines
        // everywhere, and drops its weapon; a flag it carried fell in its body's death above, or
        // goes home (ApplyDeath).
        MP_ServerAddDeadMessage(id, attacker, 0, false, 7);
        ApplyDeath(id, attacker);
    }
    return hitSomeone;
}

int MpManager::MP_ServerUpdateFreezeRound()
{
    int players[3] = {0, 0, 0};
    int frozen[3] = {0, 0, 0};
    for (int id = 0; id < int(m_players.size()); ++id) {
        if (!MP_IsPlayerAssigned(id))
            continue;
        const MpPlayer& p = *m_players[std::size_t(id)];
        if (p.m_team != 1 && p.m_team != 2)
            continue;
        ++players[p.m_team];
        frozen[p.m_team] += p.m_frozen ? 1 : 0;
    }
    int winner = 0;
    if (players[1] > 0 && frozen[1] == players[1])
        winner = 2;
    else if (players[2] > 0 && frozen[2] == players[2])
        winner = 1;
    if (winner == 0)
        return 0;
    // The round's end is applied here before its message is written: the respawn of the host's
    // own player goes into the commands packet ahead of it, as when the message is written
    // last, and the winners' score and the round's line, which ApplyRoundWon gives before the
    // message rather than after, are seen by nothing that writes it.
    ApplyRoundWon(winner);
    MpUnfreezeAll all;
    all.team = std::uint8_t(winner);
    MP_AddCommand(all);
    return winner;
}

void MpManager::ApplyRoundWon(int winner)
{
    const bool roundXp = MP_GetPlayersNb() >= MpFreezeRoundMinPlayers;
    for (int id = 0; id < int(m_players.size()); ++id) {
        if (!MP_IsPlayerAssigned(id))
            continue;
        MpPlayer& p = *m_players[std::size_t(id)];
        if (p.m_team == winner && roundXp) {
            AwardXpShown(id, XpValue(24), MpRoundWonString);
            if (!p.m_wasFrozen) {
                AwardXpShown(id, XpValue(27), MpUnstoppableString);
                if (id == m_nPlayerIdx)
                    Presenter().PlayVoice("vfx_mp_unstoppable.wav");
            }
        }
        // The losers and the winners still frozen start the next round from a spawn point.
        const bool respawn = p.m_team != winner || p.m_frozen;
        p.m_frozen = false;
        if (respawn && IsServer())
            p.m_freedUnplaced = true;
        // The host clears the mark of having been frozen as every client does on hearing the
        // round's end: its next round's bonus for never being frozen counts that round only, on
        // the host as on the clients.
        p.m_wasFrozen = false;
        FreezeHealth(p, false);
        if (id == m_nPlayerIdx && respawn)
            ApplyLocalFreeze(false);
        p.ClearUnfreezeTimers();
    }
    // The score before the round's line (the line names the side only, and reads no score).
    ++m_teamScores[winner - 1];
    Presenter().ShowMessageMp(10, 10, winner, 2000, 1.0f);
}

// --- Connectivity ---

void MpManager::UpdateConnectivity(int framesPerSecond)
{
    ComputeConnectivityState(framesPerSecond);
    HandleConnectivityState();
}

void MpManager::ComputeConnectivityState(int framesPerSecond)
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    for (int id = 0; id < int(m_players.size()); ++id) {
        MpPlayer& p = *m_players[std::size_t(id)];
        if (id == m_nPlayerIdx || !MP_IsPlayerAssigned(id) || now - p.m_connectivityCheckTime <= 2000)
            continue;
        p.m_connectivityState = 0;
        if (framesPerSecond < p.m_extrapolations)
            p.m_connectivityState = 1;
        if (framesPerSecond < p.m_disconnectEvents) {
            p.m_connectivityState = 2;
            if (p.m_badSince == 0)
                p.m_badSince = now;
        } else {
            p.m_badSince = 0;
        }
        p.m_connectivityCheckTime = now;
        p.m_extrapolations = p.m_disconnectEvents = 0;
    }
}

bool MpManager::IsHostsOwnPlayer(int id) const
{
    for (const SPlayerDetails& s : m_details)
        if (s.used != 0 && s.playerId == std::uint8_t(id))
            return s.device == 0;
    return false;
}

void MpManager::HandleConnectivityState()
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    // A client whose transport is gone gets no lost-connection screen from here: every road that
    // ends a transport during a match shows its own screen as it does (the lost-connection
    // screens, the results, the lobby's loss) or leaves the match, and a second screen over it
    // would only say the same again.
    if (!m_comms)
        return;
    const int connection = m_comms->GetConnectionType();
    // MP_IsWLanEnabled answers true on this platform (its network switches are always on,
    // game/app/Platform.cpp), so this branch is not reached here; it serves a platform whose
    // wireless can be switched off.
    if ((connection == Comms::CONNECTION_LOCAL || connection == Comms::CONNECTION_ONLINE) && !MP_IsWLanEnabled()) {
        MP_PushConnectionLost(3);
        return;
    }
    if (connection == Comms::CONNECTION_BT && !m_comms->IsConnected()) {
        MP_PushConnectionLost(6);
        return;
    }
    if (!m_comms->IsHost()) {
        for (int id = 0; id < int(m_players.size()); ++id) {
            if (id == m_nPlayerIdx || !MP_IsPlayerAssigned(id))
                continue;
            // The host's own player, on the host's device (slot 0 there). A match server with
            // no player of its own has none: the first other player is then another client,
            // whose samples reach this device through the host and whose rating the host
            // relays; its lag says nothing of this device's link, and must not make this
            // player leave. The transport's own check below still ends a match whose host is
            // gone, and the host drops a client that lags itself.
            if (!IsHostsOwnPlayer(id))
                continue;
            const int state = m_players[std::size_t(id)]->m_connectivityState;
            if (state == 1) {
                m_comms->CommsLog(1, "Low connectivity detected!! with: %d\n", id);
                m_lowConnectivity = true;
            } else if (state == 2) {
                m_badConnectivity = true;
                if (m_quitCountdown < 0) {
                    m_comms->CommsLog(1, "Bad connectivity detected!! with: %d\n", id);
                    m_quitCountdown = 10;
                    m_quitCountdownStart = now;
                }
            } else {
                m_lowConnectivity = m_badConnectivity = false;
                m_quitCountdown = -1;
            }
            break;  // only the host's own player is rated; any later player is not looked at
        }
        if (m_quitCountdown == 0) {
            m_badConnectivity = false;
            m_quitCountdown = -1;
            m_comms->CommsLog(1, "Client: quit game because of bad connectivity\n");
            MP_EndCommunication();
            MP_PushConnectionLost(2);
            return;
        }
        if (!m_comms->IsConnected()) {
            m_comms->CommsLog(1, "Client: quit game because i am not longer connected!\n");
            MP_PushConnectionLost(6);
        }
        return;
    }
    for (int id = 0; id < int(m_players.size()); ++id) {
        MpPlayer& p = *m_players[std::size_t(id)];
        if (id == m_nPlayerIdx || !MP_IsPlayerAssigned(id) || p.m_badSince == 0 || now - p.m_badSince <= 10000)
            continue;
        // The player's name and device both come from the slot that holds its id. The host
        // fills its slots in id order, so that is the slot at the player's position too; taken
        // by id, the message names the player that leaves whatever order the slots are in.
        const SPlayerDetails* slot = MP_GetPlayerDetailsForPlayerId(id);
        const int device = MP_GetDeviceIndexForPlayer(id);
        AddNewConnectionMsg(slot != nullptr ? slot->name : "", 2, -1);
        MP_RemovePlayer(device);
        m_comms->CommsLog(1, "Server KICK player: %d\n", id);
    }
}

// --- Teams ---

void MpManager::MoveToTeam(int id, int team)
{
    MpChangeTeam m;
    m.player = std::uint8_t(id);
    m.reset = 1;
    m.team = std::uint8_t(team);
    MP_AddCommand(m);
    MpPlayer& p = *m_players[std::size_t(id)];
    p.m_team = team;
    // A new side starts its counters again; the XP earned so far in the match stays, and so
    // do the frozen marks: a frozen player moved over is still frozen in body, so it stays
    // frozen in the record too, where its new team mates can free it and the round counts it.
    p.ResetStatistics();
    m_details[id].team = std::uint8_t(team);
    m_details[id].skin = std::uint8_t(team == 2 ? 10 : 2);
    p.m_skin = m_details[id].skin;
    ShowTeamSkin(id, p, p.m_skin);  // the host shows the moved player in its new side's skin too
    AddNewConnectionMsg(m_details[id].name, 1, id);
}

void MpManager::ShowTeamSkin(int id, MpPlayer& p, int skin)
{
    if (id == m_nPlayerIdx) {
        // Also the choice for the next match.
        m_skinChoice = skin;
        if (PlayerComponent* own = p.GetPlayerComponent())
            own->SetSkin(skin);
    } else if (RemotePlayerComponent* remote = p.GetRemoteComponent()) {
        remote->SetSkin(skin);
    }
}

void MpManager::UpdateAutoBallanceTeams()
{
    if (!m_teamGame)
        return;
    int counts[3] = {0, 0, 0};
    for (int id = 0; id < int(m_players.size()); ++id)
        if (MP_IsPlayerAssigned(id))
            ++counts[m_players[std::size_t(id)]->m_team == 1 ? 1 : 2];
    if (counts[1] + counts[2] < 2 || (counts[1] > 0 && counts[2] > 0))
        return;
    const int empty = counts[2] == 0 ? 2 : 1;
    for (int id = 0; id < int(m_players.size()); ++id) {
        if (!MP_IsPlayerAssigned(id))
            continue;
        const int team = m_players[std::size_t(id)]->m_team;
        if ((empty == 2 && team == 1) || (empty == 1 && team == 2)) {
            MoveToTeam(id, empty);
            return;
        }
    }
}

void MpManager::MP_ServerHandleTeamChangeRequest(int id)
{
    MpPlayer* p = GetPlayer(id);
    if (!p)
        return;
    int mates = 0;
    for (int other = 0; other < int(m_players.size()); ++other)
        if (MP_IsPlayerAssigned(other) && m_players[std::size_t(other)]->m_team == p->m_team)
            ++mates;
    if (mates <= 1) {
        MpChangeTeam refused;
        refused.player = std::uint8_t(id);
        refused.reset = 0;
        refused.team = std::uint8_t(p->m_team);
        MP_AddCommand(refused);
        return;
    }
    DamagePlayer(*p, 1000.0f, DAMAGE_GENERIC, nullptr);
    // Marked dead as any death marks it: the death and the lost streak it also counts are
    // cleared by the move's reset just below (here and on every device), and a flag it carried
    // does not change sides with it: the body's death above dropped it where the player stood
    // (a record without a body has no such death: the death counted here sends its flag home).
    // Outside a freeze game the death counted here also leaves its weapon on the ground, as
    // every death does on the host.
    ApplyDeath(id, id);
    MP_ServerAddDeadMessage(id, id, 0, false, 0);
    MoveToTeam(id, p->m_team == 1 ? 2 : 1);
}

void MpManager::FreezeHealth(MpPlayer& p, bool frozen)
{
    // A frozen player counts as dead to its health (shots and blows pass it by) and shows the
    // frozen look; a freed one is whole again.
    if (!frozen)
        p.SetHealth(p.GetMaxHealth());
    CGameObject* object = p.GetObject();
    auto* health = object != nullptr ? dynamic_cast<CHealthComponent*>(object->GetComponent(CHealthComponent::TYPE)) : nullptr;
    if (health == nullptr)
        return;
    health->SetMatchDead(frozen);
    health->MP_FreezePlayer(frozen);
}

void MpManager::ApplyFreeze(int player, int by, bool frozen)
{
    MpPlayer* p = GetPlayer(player);
    MpPlayer* b = GetPlayer(by);
    if (!p || !b)
        return;
    p->m_frozen = frozen;
    FreezeHealth(*p, frozen);
    if (frozen) {
        if (by != player) {
            ++b->m_xpAwardsDue;
            ++b->m_freezeStreak;
            UpdatePlayerXpFreeze(by);
            ++b->m_freezes;
        }
        p->m_freezeStreak = p->m_unfreezeStreak = 0;
        p->m_wasFrozen = true;
    } else {
        if (IsServer())
            p->m_freedUnplaced = true;
        ++b->m_unfreezeStreak;
        UpdatePlayerXpUnfreeze(by);
        ++b->m_unfreezes;
        p->ClearUnfreezeTimers();
    }
    Presenter().ShowMessageMp(by, player, frozen ? 1 : 0, 2000, 1.0f);
}

int MpManager::MP_ServerUpdateFreezedPlayers()
{
    if (!IsServer() || !m_freezeGame)
        return 0;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    for (int id = 0; id < int(m_players.size()); ++id) {
        MpPlayer& p = *m_players[std::size_t(id)];
        if (!MP_IsPlayerAssigned(id) || !p.m_frozen)
            continue;
        for (int r = 0; r < int(m_players.size()) && p.m_frozen; ++r) {
            if (r == id)
                continue;
            const MpPlayer& rescuer = *m_players[std::size_t(r)];
            // Only an assigned, unfrozen team mate rescues. One that is frozen itself, gone or on
            // the other side breaks its rescue off as one that walks away does: a frozen rescuer
            // cannot walk away, and its timer would free the player the moment it is freed.
            const bool able = MP_IsPlayerAssigned(r) && !rescuer.m_frozen && rescuer.m_team == p.m_team;
            std::uint32_t& timer = p.m_unfreezeTimers[r];
            MpTimerUnfreeze m;
            m.frozen = std::uint8_t(id);
            m.rescuer = std::uint8_t(r);
            if (able && p.GetPosition().getDistanceFromSQ(rescuer.GetPosition()) < MpRescueRadiusSq) {
                if (timer == 0) {
                    // A timer of 0 means none, so a rescue that begins at real time 0 starts at 1.
                    timer = now != 0 ? now : 1;
                    m.time = std::int32_t(timer - m_matchStartTime);
                    m.started = 1;
                    MP_AddCommand(m);
                }
            } else if (timer != 0) {
                // The break carries the match time the rescue began, as its start did.
                m.time = std::int32_t(timer - m_matchStartTime);
                timer = 0;
                m.started = 0;
                MP_AddCommand(m);
            }
            if (timer != 0 && now - timer > MpRescueTime)
                MP_ServerAddFreezeMessage(id, r, false);
        }
    }
    return MP_ServerUpdateFreezeRound();
}

// The list serves the two kill-series achievements, whose texts (the sample data's
// achievements, tools/sampledata) ask for 5 and for 10 kills within 10 seconds:
// CGameTrophy::CheckInstagibKillTimes judges the newest ten times by that window (a longest
// gap, not a shortest one, and a series the ten kept times can reach).
void MpManager::UpdateKillsTimes(std::uint32_t now)
{
    if (!IsOnline() || !m_fourthGame)
        return;
    // Kept in the trophy check's int32 form: the cast keeps all 32 bits of the real time, and
    // the check measures its spans across the clock's wraps.
    m_killTimes.push_back(std::int32_t(now));
    if (m_killTimes.size() > 10)
        m_killTimes.erase(m_killTimes.begin());
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->CheckInstagibKillTimes(m_killTimes.data(), int(m_killTimes.size()));
}

bool MpManager::MP_PushConnectionLost(int reason)
{
    m_connectionLostReason = reason;
    if (!Application::HasInstance())
        return false;
    vqGameState* lost = GS_NewBaseMenu::CreateConnectionLostState(reason);
    if (lost == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "MpManager: no lost-connection screen for reason %d", reason);
        return false;
    }
    return Application::GetInstance()->PushState(lost);
}
