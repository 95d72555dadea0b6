// The level's match overlays: the event feed and XP messages, the connection colours, the
// flag markers kept on the screen.
#include "game/level/CLevel.h"

#include "game/level/CLevelMatchPresenter.h"
#include "game/level/CSpawnTable.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/app/GameUtils.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <string>
#include <vector>

// Ties the level to one MpManager for the length of a match and works out what the screen shows of
// it. StartMatch stores the manager and builds the remote players, and the match methods after it
// test m_matchManager before using it, until EndMatch undoes the link. The level owns the remote
// objects and the presenter, while the manager holds plain pointers to them, so EndMatch detaches
// them before they are destroyed. Feed and XP messages are stored as raw numbers in single slots,
// and GetMpFeedLine later turns the feed slot into string ids and icon frames. The geometry and
// colour helpers work from their arguments alone.
void CLevel::StartMatch(MpManager* manager)
{
    // A second call during a match changes nothing: only EndMatch clears m_matchManager and lets
    // another start through.
    if (manager == nullptr || m_matchManager != nullptr)
        return;
    m_matchManager = manager;
    m_matchPresenter = std::make_unique<CLevelMatchPresenter>(*this);
    manager->SetPresenter(m_matchPresenter.get());
    // Players the manager already has are kept; they are created here only when it has none. The
    // presenter is already in place by then.
    if (manager->GetPlayersCount() == 0)
        manager->MP_CreatePlayers();
    for (int id = 0; id < manager->GetPlayersCount(); ++id) {
        if (id == manager->m_nPlayerIdx) {
            manager->SetPlayerObject(id, m_player);
            // The local player's perk, chosen before the match.
            if (MpPlayer* local = manager->GetPlayer(id))
                if (MPPerksComponent* perks = local->GetPerks())
                    perks->SetPerk(manager->m_perkChoice, true);
            continue;
        }
        // A client learns the other players' teams from its host's slots (its own came with
        // the start of the match); a team outside 0 to 2 is not taken.
        if (!manager->IsServer()) {
            MpPlayer* p = manager->GetPlayer(id);
            const MpManager::SPlayerDetails* slot = manager->MP_GetPlayerDetailsForPlayerId(id);
            if (p != nullptr && slot != nullptr && slot->used != 0 && slot->team <= 2)
                p->m_team = slot->team;
        }
        CGameObject* remote = m_objectManager ? m_objectManager->CreateObjectFromLibrary(REMOTE_PLAYER_TEMPLATE, nullptr)
                                              : nullptr;
        // Without an objects library, or when the template gives no object, this player goes
        // without a body in the level and the loop carries on with the next one.
        if (remote == nullptr)
            continue;
        // m_matchPlayers takes ownership; the manager gets only the raw pointer. ApplyMatchSkin is
        // handed just the id and reaches the new object through the manager's player, so it has to
        // come after SetPlayerObject.
        m_matchPlayers.emplace_back(remote);
        manager->SetPlayerObject(id, remote);
        ApplyMatchSkin(id);
    }
    // The perk's changes to the weapons and, from the first life on, to the jump.
    if (PlayerComponent* local = GetPlayerComponent()) {
        local->CheckPerksAfterInit();
        local->ResetInitialJumpVelocityZ();
    }
}

// Acts only on a player that has a remote component, so calling it with the local player's id, an
// unknown id or outside a match does nothing.
void CLevel::ApplyMatchSkin(int id)
{
    MpPlayer* p = m_matchManager != nullptr ? m_matchManager->GetPlayer(id) : nullptr;
    RemotePlayerComponent* remote = p != nullptr ? p->GetRemoteComponent() : nullptr;
    if (remote == nullptr)
        return;
    // The player's own skin is the fallback. A used slot carrying this player's id overrides it;
    // slots are matched by playerId, not by their index, and if several match, the last one
    // counts.
    int detailsSkin = p->m_skin;
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& slot = m_matchManager->GetSlot(i);
        if (slot.used != 0 && slot.playerId == id)
            detailsSkin = slot.skin;
    }
    // The team's skin in a team match, else the player's own; a skin from a peer outside the
    // level's list is not applied.
    const int skin = m_matchManager->MP_SkinForTeam(p->m_team, detailsSkin);
    if (skin < 0)
        return;
    // The resolved skin is written back to the player, so the next call falls back to it when no
    // slot names the player.
    p->m_skin = skin;
    remote->SetSkin(skin);
}

// Gives every existing player a starting spawn id. Remote players draw from the table, while the
// local player's choice also becomes the level's current spawn point.
void CLevel::AssignMatchSpawnPoints()
{
    if (m_matchManager == nullptr || m_zonesManager == nullptr)
        return;
    MpManager& manager = *m_matchManager;
    // One table serves the whole loop, so its state carries over from one NextRemoteSpawn call to
    // the next. Building it inside the loop would start afresh for each player.
    CSpawnTable table;
    table.Build(m_zonesManager->GetZones(), manager.UsesTeamSpawnPoints());
    for (int id = 0; id < manager.GetPlayersCount(); ++id) {
        MpPlayer* p = manager.GetPlayer(id);
        if (p == nullptr)
            continue;
        if (id != manager.m_nPlayerIdx) {
            p->m_spawnPoint = table.NextRemoteSpawn(p->m_team);
            continue;
        }
        // A client starts where its host placed it, when that is a spawn point of this level;
        // the host, or a client told of no such point, picks one of its side's at random.
        int spawn = manager.IsServer() ? -1 : p->m_spawnPoint;
        // The host enters with -1 and so always picks here. A client gets here with a negative id
        // or one that FindSpawnPointInRooms does not know.
        if (spawn < 0 || FindSpawnPointInRooms(spawn) == nullptr)
            spawn = table.PickHostSpawn(p->m_team);
        p->m_spawnPoint = spawn;
        // When the pick finds nothing the player keeps the negative id, but the level's current
        // spawn point stays as it was.
        if (spawn >= 0)
            SetCurrentSpawnPointId(spawn);
    }
}

// Gathers a snapshot of all players and leaves the choice to CSpawnTable::PickRespawn. Returns -1
// outside a match, without zones or for an unknown player; it stores nothing, so the caller has to
// apply the result.
int CLevel::GetRandomSpawnPoint(int playerIndex)
{
    if (m_matchManager == nullptr || m_zonesManager == nullptr)
        return -1;
    MpManager& manager = *m_matchManager;
    if (manager.GetPlayer(playerIndex) == nullptr)
        return -1;
    std::vector<CSpawnTable::SPlayer> players;
    for (int id = 0; id < manager.GetPlayersCount(); ++id) {
        CSpawnTable::SPlayer s;
        if (const MpPlayer* p = manager.GetPlayer(id)) {
            s.position = p->GetPosition();
            s.team = p->m_team;
            s.assigned = manager.MP_IsPlayerAssigned(id);
            s.remote = p->GetRemoteComponent() != nullptr;
            s.lastSpawnId = p->m_spawnPoint;
        }
        // An entry is added even for an id without a player, because playerIndex is used as an
        // index into this list. With players 0 and 2 present and 1 missing, player 2 must still be
        // at index 2.
        players.push_back(s);
    }
    return CSpawnTable::PickRespawn(m_zonesManager->GetZones(), players, playerIndex, manager.UsesTeamSpawnPoints(),
                                    manager.m_teamGame);
}

// Runs on a client with a comms object only, and after StartMatch, which sets m_matchManager; on a
// host it returns at once.
void CLevel::StartClientMatch()
{
    MpManager* manager = m_matchManager;
    if (manager == nullptr || manager->IsServer() || manager->GetComms() == nullptr)
        return;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        // The loop covers every possible slot, so the assignment is tested before the player is
        // fetched.
        MpPlayer* p = manager->MP_IsPlayerAssigned(id) ? manager->GetPlayer(id) : nullptr;
        if (p == nullptr)
            continue;
        p->m_renderDelay = manager->m_clientRenderDelay;
        manager->GetComms()->CommsLog(1, "Render delay for player %d is %d\n", id, p->m_renderDelay);
    }
    manager->MP_ClientAddRequestSnapshotMessage();
    manager->MP_ClientResetLagLossStats();
}

// Can be called without a match: the manager is then null and the list of remote players empty, so
// nothing is detached.
void CLevel::EndMatch()
{
    MpManager* manager = m_matchManager;
    m_matchManager = nullptr;
    // A manager that went before the level has nothing left to give back.
    if (manager != nullptr && manager == MpManager::Singleton) {
        for (int id = 0; id < manager->GetPlayersCount(); ++id) {
            MpPlayer* p = manager->GetPlayer(id);
            if (p == nullptr || p->GetObject() == nullptr)
                continue;
            // Only objects this level handed over are taken back: the local player and the remotes
            // in m_matchPlayers. This needs the list intact, so it is cleared further down.
            const bool ours = p->GetObject() == m_player ||
                              std::any_of(m_matchPlayers.begin(), m_matchPlayers.end(),
                                          [p](const std::unique_ptr<CGameObject>& o) { return o.get() == p->GetObject(); });
            if (ours)
                manager->SetPlayerObject(id, nullptr);
        }
        // A presenter that someone else has set since is left in place. Ours must be unhooked
        // before the reset at the end destroys it.
        if (&manager->Presenter() == m_matchPresenter.get())
            manager->SetPresenter(nullptr);
    }
    // A remote player lives in the zone that holds it and keeps that zone awake: it leaves
    // the zone before it goes, so that the zone keeps no pointer to it.
    for (const std::unique_ptr<CGameObject>& remote : m_matchPlayers) {
        remote->KeepCrtZoneActive(false);
        remote->SetZone(nullptr);
    }
    m_matchPlayers.clear();
    m_matchPresenter.reset();
}

void CLevel::UpdateMatchPowerUps()
{
    if (m_matchManager != nullptr && m_matchManager->IsMultiplayerGame())
        m_matchManager->MP_UpdateMpPowerUps();
}

// There is one slot and no queue: a new message overwrites the one still showing and restarts it
// from alpha 0. The ids are stored unchecked; GetMpFeedLine validates them when it builds the
// line.
void CLevel::ShowMessageMp(int a, int b, int durationMs, int param, bool headshot, int icon, int type,
                           int fadeOutAt, float fadeMs)
{
    m_mpMsgPlayerA = a;
    m_mpMsgPlayerB = b;
    m_mpMsgParam = param;
    m_mpMsgHeadshot = headshot;
    m_mpMsgIcon = icon;
    m_mpMsgType = type;
    m_mpMessage.time = durationMs;
    m_mpMessage.fadeOutAt = fadeOutAt;
    m_mpMessage.fadeMs = fadeMs;
    m_mpMessage.alpha = 0.0f;
}

void CLevel::ShowMessageHudXpMp(int stringId, int value, int playerId, int localPlayerId, int fadeOutAt, float fadeMs)
{
    // XP messages for other players are dropped, so they cannot replace the local player's own.
    if (playerId != localPlayerId)
        return;
    m_xpMsgStringId = stringId;
    m_xpMsgValue = value;
    m_mpXPMessage.time = 2000;
    m_mpXPMessage.fadeOutAt = fadeOutAt;
    m_mpXPMessage.fadeMs = fadeMs;
    m_mpXPMessage.alpha = 0.0f;
}

// Translates the stored message into a line for the given mode and viewer. A message that has run
// out, belongs to another mode or names an unaccepted player comes back as a default SMpFeedLine.
CLevel::SMpFeedLine CLevel::GetMpFeedLine(int gameMode, int localPlayer, const bool assigned[10], const int teams[10]) const
{
    SMpFeedLine line;
    if (m_mpMessage.time < 1)
        return line;
    const int a = m_mpMsgPlayerA;
    const int b = m_mpMsgPlayerB;
    // The value 10 lies just past the ten player entries, so it can stand for a whole side without
    // clashing with a player id.
    const bool wholeSide = a == 10 && b == 10;
    switch (m_mpMsgType) {
    case 1:  // team event, freeze mode only
        if (gameMode != 3)
            break;
        if (wholeSide) {
            line.stringId = 568;
            line.team = m_mpMsgParam;
        } else if (a != -1 && a != b && IsFeedPlayer(a, assigned) && IsFeedPlayer(b, assigned)) {
            // The wording depends on the viewer. With local player 2, a = 2, b = 4 and a nonzero
            // param, the line is 570 naming 4; with param 0 it is 571 naming 4. If b is the local
            // player and param is 0, it is 572 naming a. Everything else is 567 with both names.
            if (m_mpMsgParam != 0 && b != localPlayer && a == localPlayer) {
                line.stringId = 570;
                line.nameA = b;
            } else if (m_mpMsgParam == 0 && b == localPlayer) {
                line.stringId = 572;
                line.nameA = a;
            } else if (m_mpMsgParam == 0 && a == localPlayer) {
                line.stringId = 571;
                line.nameA = b;
            } else {
                line.stringId = 567;
                line.nameA = a;
                line.nameB = b;
            }
        }
        break;
    case 2:  // flag event, capture the flag only
        if (gameMode != 2)
            break;
        if (wholeSide) {
            line.stringId = 579;
            line.team = m_mpMsgParam;
        } else if (IsFeedPlayer(a, assigned)) {
            // teams is indexed only once IsFeedPlayer has accepted a.
            const int t = teams[a];
            line.nameA = a;
            // 575 names the other side (string 565 for team 1), 574 the player's own.
            line.stringId = m_mpMsgParam != 0 ? 575 : 574;
            // For a player of team 1, a nonzero param gives team 2 and a zero param gives team 1.
            // Any team other than 1 has team 1 as its other side.
            line.team = m_mpMsgParam != 0 ? (t == 1 ? 2 : 1) : t;
        }
        break;
    case 3:  // kill
        if (!IsFeedPlayer(b, assigned))
            break;
        line.kill = true;
        // No killer (-1) or a player who killed himself: only the victim is named.
        if (a == -1 || a == b) {
            line.victimOnly = true;
            line.nameB = b;
            line.iconFrame = 140;
        } else if (IsFeedPlayer(a, assigned)) {
            line.nameA = a;
            line.nameB = b;
            // A headshot takes precedence over the weapon icon. An icon value not listed here
            // leaves iconFrame at its default.
            if (m_mpMsgHeadshot)
                line.iconFrame = 136;
            else if (m_mpMsgIcon == 1)
                line.iconFrame = 137;
            else if (m_mpMsgIcon == 2)
                line.iconFrame = 138;
            else if (m_mpMsgIcon == 7)
                line.iconFrame = 139;
        } else {
            line.kill = false;  // a killer id no slot holds names nobody
        }
        break;
    default:
        break;
    }
    return line;
}

// Solves the two lines by determinants. Returns (-9999, -9999) when they are parallel or when the
// crossing's X lies outside either segment; otherwise both coordinates are cut to whole numbers.
vantry::core::vector2df CLevel::GetLinesIntersectionPoint(const vantry::core::vector2df& a1, const vantry::core::vector2df& a2,
                                                          const vantry::core::vector2df& b1, const vantry::core::vector2df& b2)
{
    const vantry::core::vector2df none(-9999.0f, -9999.0f);
    const float d = (a1.X - a2.X) * (b1.Y - b2.Y) - (a1.Y - a2.Y) * (b1.X - b2.X);
    if (d == 0.0f)
        return none;
    const float p = a1.X * a2.Y - a1.Y * a2.X;
    const float q = b1.X * b2.Y - b1.Y * b2.X;
    const float x = ((b1.X - b2.X) * p - (a1.X - a2.X) * q) / d;
    // Only X is tested. On a vertical segment that says nothing about how far along it the
    // crossing lies, so KeepMarkerOnScreen checks Y itself.
    if (x < std::min(a1.X, a2.X) || x > std::max(a1.X, a2.X) || x < std::min(b1.X, b2.X) || x > std::max(b1.X, b2.X))
        return none;
    const float y = ((b1.Y - b2.Y) * p - (a1.Y - a2.Y) * q) / d;
    return vantry::core::vector2df(float(int(x)), float(int(y)));
}

// Red fades into green as the percentage rises: 25 gives (191, 63, 0, 255), as the fractions are
// cut off. Values outside 0 to 100 take the end colours, which keeps the casts to u8 in range.
vantry::video::SColor CLevel::QualityColor(int percent)
{
    if (percent <= 0)
        return vantry::video::SColor(255, 0, 0, 255);
    if (percent >= 100)
        return vantry::video::SColor(0, 255, 0, 255);
    const float p = float(percent) / 100.0f;
    return vantry::video::SColor(vantry::u8(255.0f * (1.0f - p)), vantry::u8(255.0f * p), 0, 255);
}

// Pulls a point outside a 10-pixel margin back along its line to the screen centre, so the marker
// still shows the direction. On an 800 by 600 screen, (1200, 700) meets the right edge X = 790 at
// Y = 495 and becomes (790, 495).
vantry::core::vector2df CLevel::KeepMarkerOnScreen(vantry::core::vector2df point, int screenW, int screenH)
{
    const float left = 10.0f, top = 10.0f;
    const float right = float(screenW - 10), bottom = float(screenH - 10);
    const vantry::core::vector2df centre(float(screenW / 2), float(screenH / 2));
    if (point.X < left || point.X > right || point.Y < top || point.Y > bottom) {
        struct SEdge { bool beyond; vantry::core::vector2df from, to; bool vertical; };
        // The beyond flags are fixed from the original point, while the loop below may move it. In
        // the example above the bottom edge is still tried, but from (790, 495) the crossing falls
        // outside the segment, and the -9999 result fails the range check.
        const SEdge edges[] = {
            {point.X < left, {left, 0.0f}, {left, float(screenH)}, true},
            {point.X > right, {right, 0.0f}, {right, float(screenH)}, true},
            {point.Y < top, {0.0f, top}, {float(screenW), top}, false},
            {point.Y > bottom, {0.0f, bottom}, {float(screenW), bottom}, false},
        };
        for (const SEdge& e : edges) {
            if (!e.beyond)
                continue;
            const vantry::core::vector2df c = GetLinesIntersectionPoint(point, centre, e.from, e.to);
            const bool within = e.vertical ? (c.Y >= top && c.Y <= bottom) : (c.X >= left && c.X <= right);
            if (within)
                point = c;
        }
    }
    // Catches a point that no edge replaced. std::clamp needs the lower bound not to exceed the
    // upper, so the screen must be at least 20 pixels each way.
    point.X = std::clamp(point.X, left, right);
    point.Y = std::clamp(point.Y, top, bottom);
    return point;
}

int CLevel::MatchMusicIndex(int count)
{
    // Every track of the list, the last one too.
    return count > 0 ? random(0, count) : -1;
}

int CLevel::StartMatchMusic()
{
    if (!m_objectManager)
        return -1;
    const auto* list = dynamic_cast<const CComponentMPMusics*>(
        m_objectManager->GetComponentTemplateFromObject(MATCH_MUSIC_TEMPLATE, MATCH_MUSIC_RECORD));
    // A missing record, one of another type and an empty list all end as -1, so list is not null
    // past the check below.
    const int index = list != nullptr ? MatchMusicIndex(int(list->m_musics.size())) : -1;
    if (index < 0)
        return -1;
    const std::string& name = list->m_musics[std::size_t(index)].m_name;
    if (AuvoSoundManager::Singleton != nullptr) {
        AuvoSoundManager::Singleton->Play(name.c_str(), true, 0, 0, false);
        AuvoSoundManager::Singleton->SetInteractiveMusicState(name.c_str(), "ACTION");
    }
    // The chosen index is returned even when there is no sound manager and nothing was played.
    return index;
}
