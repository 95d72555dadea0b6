/*
 * Turns a set of room parameters into the pieces a lobby request needs and issues the create and
 * join requests. One SRoomParameters value feeds both sides: SetGameDetails copies it into the
 * local match, while FillRoomQuery and CreateRoom put it into the room's query and text.
 * CreateRoom touches neither the local team nor the lobby's room record, so PrepareOwnRoom has to
 * run before it; JoinRoom sets the team itself.
 */
#include "game/states/OnlineRoomRequests.h"

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstdio>

namespace OnlineRoomRequests {

CLobbySkin* Lobby()
{
    return QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
}

std::string PlayerParameters(int team)
{
    QorvexManager* manager = QorvexManager::Singleton;
    const QorvexLeaderBoard* board =
        manager && manager->GetOnline() ? manager->GetOnline()->GetLeaderBoard() : nullptr;
    // Both leaderboard numbers fall back to 0 together, so a creator without a board sends
    // "2|0|0".
    return OnlineLobbyTexts::FormatPlayerParameters(team, board ? board->getCurrentPlayerLeaderboardReset() : 0,
                                                    board ? board->getCurrentPlayerLeaderboardXP() : 0);
}

OnlineLobbyTexts::SRoomParameters MenuChoices()
{
    // Without a menu manager the caller gets the default values of SRoomParameters.
    OnlineLobbyTexts::SRoomParameters room;
    if (const CMenuManager* menus = CMenuManager::Singleton) {
        room.level = menus->m_mpLevel;
        room.gameMode = menus->m_mpGameMode;
        room.timeLimit = menus->m_mpTimeLimit;
        room.fragLimit = menus->m_mpScoreLimit;
        room.maxPlayers = menus->m_mpMaxPlayers;
        room.aimAssist = menus->m_mpAimAssist;
        room.weaponsStay = menus->m_mpWeaponsStay;
        room.friendlyFire = menus->m_mpFriendlyFire;
        room.rageMode = menus->m_mpRageMode;
    }
    return room;
}

void SetGameDetails(const OnlineLobbyTexts::SRoomParameters& room)
{
    // Stored before the manager check, so the setting changes even when there is no multiplayer
    // manager.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_mpAimAssist = room.aimAssist;
    MpManager* mp = MpManager::Singleton;
    if (!mp)
        return;
    // The reset must precede the assignments, which it would otherwise undo; the update comes last
    // because it derives the team and flag bytes from the mode set here.
    mp->MP_ResetGameDetails();
    MpManager::SGameDetails& d = mp->m_gameDetails;
    d.level = room.level;
    d.gameMode = room.gameMode;
    d.timeLimit = room.timeLimit;
    d.fragLimit = room.fragLimit;
    d.maxPlayers = room.maxPlayers;
    d.aimAssist = room.aimAssist;
    d.weaponsStay = room.weaponsStay;
    d.friendlyFire = room.friendlyFire;
    // The room's rage mode stays with the room's parameters: the match's details have no field
    // for it and nothing in the match reads it.
    mp->MP_UpdateGameDetails();
}

void FillRoomQuery(CLobbyParameterAndQuery& query, const OnlineLobbyTexts::SRoomParameters& room)
{
    // Sixteen bytes hold any 32-bit int: the longest text, -2147483648, takes 12 with its
    // terminator.
    char number[16];
    std::snprintf(number, sizeof(number), "%d", room.level);
    query.SetParameterValue(0, number);
    std::snprintf(number, sizeof(number), "%d", room.gameMode);
    query.SetParameterValue(1, number);
}

void PrepareOwnRoom(CLobbySkin& lobby, int maxPlayers)
{
    if (MpManager::Singleton)
        MpManager::Singleton->m_teamChoice = CREATOR_TEAM;
    // Without a current room record the limit is dropped silently. The clamp keeps the cast from
    // wrapping: 300 is stored as 255 and -1 as 0.
    if (_ROOM_INFO* own = lobby.GetCurrentRoom()) {
        own->optionA = 1;
        // The lobby's player limit is one byte; the menus offer far fewer players.
        own->maxPlayers = uint8_t(maxPlayers < 0 ? 0 : maxPlayers > 255 ? 255 : maxPlayers);
    }
    lobby.m_loadoutPending = false;
}

void CreateRoom(CLobbySkin& lobby, const OnlineLobbyTexts::SRoomParameters& room)
{
    CLobbyParameterAndQuery query;
    FillRoomQuery(query, room);
    const std::string text = OnlineLobbyTexts::FormatRoomParameters(room);
    const std::string player = PlayerParameters(CREATOR_TEAM);
    // The creating state is set before the request goes out, so the lobby is already in it while
    // the call runs.
    lobby.SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
    lobby.IsHandleEventCreatRoom(&query, text.c_str(), player.c_str());
}

void JoinRoom(CLobbySkin& lobby, int room)
{
    const std::string player = PlayerParameters(JOINER_TEAM);
    if (MpManager::Singleton)
        MpManager::Singleton->m_teamChoice = JOINER_TEAM;
    lobby.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby.IsHandleEventJoinRoom(room, 3, player.c_str());
}

void EnterRoomOrLoadout(bool ownWeapons)
{
    if (ownWeapons && MpManager::Singleton)
        MpManager::Singleton->ResetLoadout();
    // The menu screen is chosen before the state is pushed, because PushState runs the new state's
    // Create at once.
    if (CMenuManager* menus = CMenuManager::Singleton)
        menus->GoToMenuScreen(ownWeapons ? GS_Loadout::SCREEN_ROOM : GS_Loadout::SCREEN_LOADOUT);
    vqGameState* next = ownWeapons ? static_cast<vqGameState*>(new GS_OnlineHostGame()) : new GS_Loadout();
    // The stack owns the state from the push on, even if it refuses it; only without an
    // application must it be deleted here.
    if (Application::HasInstance())
        Application::GetInstance()->PushState(next);
    else
        delete next;
}

} // namespace OnlineRoomRequests
