#include "game/states/GS_OnlineQuickPlay.h"

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GameUtils.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <memory>

namespace {

GS_OnlineQuickPlay::RoomFactory& QuickPlayRoomFactory()
{
    static GS_OnlineQuickPlay::RoomFactory factory;
    return factory;
}

int QuickPlayRoomMode(const GS_OnlineQuickPlay::SRoom& room)
{
    OnlineLobbyTexts::SRoomParameters p;
    return OnlineLobbyTexts::ParseRoomParameters(room.parameters.c_str(), p) ? p.gameMode : -1;
}

std::string QuickPlayPlayerParameters(int team)
{
    QorvexManager* manager = QorvexManager::Singleton;
    const QorvexLeaderBoard* board =
        manager && manager->GetOnline() ? manager->GetOnline()->GetLeaderBoard() : nullptr;
    return OnlineLobbyTexts::FormatPlayerParameters(team, board ? board->getCurrentPlayerLeaderboardReset() : 0,
                                                    board ? board->getCurrentPlayerLeaderboardXP() : 0);
}

} // namespace

void GS_OnlineQuickPlay::RegisterHostGame(RoomFactory factory)
{
    QuickPlayRoomFactory() = std::move(factory);
}

int GS_OnlineQuickPlay::GetRandomGameMode()
{
    return GameModeOfDraw(getRand() % 100);
}

int GS_OnlineQuickPlay::GameModeOfDraw(int r)
{
    return r < 30 ? 0 : r < 50 ? 1 : r < 70 ? 2 : r < 85 ? 3 : 4;
}

void GS_OnlineQuickPlay::ChooseNewRoom(int& level, int& gameMode)
{
    gameMode = GetRandomGameMode();
    level = getRand() % 10;
    // Capture the flag is played on levels 1 and 6 to 9 only; the draw is bounded like the
    // room search (level 1 after it).
    for (int draw = 0; gameMode == 2 && !(level == 1 || level > 5); ++draw)
        level = draw < MAX_DRAWS ? getRand() % 10 : 1;
}

int GS_OnlineQuickPlay::ChooseRoom(const std::vector<SRoom>& rooms)
{
    if (rooms.empty())
        return -1;
    int open = 0, onlyOpen = -1;
    for (size_t i = 0; i < rooms.size(); ++i)
        if (!rooms[i].closed) {
            ++open;
            onlyOpen = int(i);
        }
    if (open == 1)
        return onlyOpen;
    for (int draw = 0; draw < MAX_DRAWS; ++draw) {
        if (open == 0)
            getRand();  // no open room: a number is drawn before each mode
        const int mode = GetRandomGameMode();
        for (size_t i = 0; i < rooms.size(); ++i)
            if ((open == 0 || !rooms[i].closed) && QuickPlayRoomMode(rooms[i]) == mode)
                return int(i);
    }
    return -1;
}

void GS_OnlineQuickPlay::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    m_events.clear();
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    // The lobby leaves the list's arrival as the room-list state with its sub-state idle: the
    // state alone tells that the list is here.
    if (!lobby || lobby->GetLobbyState() != LOBBY_ROOM_LIST)
        return;
    std::vector<SRoom> rooms;
    for (int i = 0; i < lobby->GetRoomCount(); ++i) {
        const _ROOM_INFO* info = lobby->GetRoom(i);
        rooms.push_back({info && info->gameRunning != 0, info ? info->gameParameters : std::string()});
    }
    const int room = ChooseRoom(rooms);
    if (room >= 0)
        Join(room);
    else
        CreateRoom();
    ReplaceByRoom();
}

void GS_OnlineQuickPlay::Join(int room)
{
    CLobbySkin& lobby = *QorvexManager::Singleton->GetLobbySkin();
    m_joinedRoom = room;
    const std::string player = QuickPlayPlayerParameters(1);
    lobby.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby.IsHandleEventJoinRoom(room, 3, player.c_str());
}

void GS_OnlineQuickPlay::CreateRoom()
{
    CLobbySkin& lobby = *QorvexManager::Singleton->GetLobbySkin();
    m_joinedRoom = -1;
    OnlineLobbyTexts::SRoomParameters& p = m_created;
    p = OnlineLobbyTexts::SRoomParameters();
    ChooseNewRoom(p.level, p.gameMode);
    p.timeLimit = 15;
    p.fragLimit = 30;
    p.maxPlayers = 10;
    if (MpManager* mp = MpManager::Singleton) {
        mp->MP_ResetGameDetails();
        mp->m_gameDetails.level = p.level;
        mp->m_gameDetails.gameMode = p.gameMode;
        mp->m_gameDetails.timeLimit = p.timeLimit;
        mp->m_gameDetails.fragLimit = p.fragLimit;
        mp->m_gameDetails.maxPlayers = p.maxPlayers;
        mp->MP_UpdateGameDetails();
    }
    lobby.ClearAllRoomAndPlayer(true);
    char number[16];
    CLobbyParameterAndQuery query;
    std::snprintf(number, sizeof(number), "%d", p.level);
    query.SetParameterValue(0, number);
    std::snprintf(number, sizeof(number), "%d", p.gameMode);
    query.SetParameterValue(1, number);
    const std::string room = OnlineLobbyTexts::FormatRoomParameters(p);
    const std::string player = QuickPlayPlayerParameters(2);
    lobby.SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
    lobby.IsHandleEventCreatRoom(&query, room.c_str(), player.c_str());
}

void GS_OnlineQuickPlay::ReplaceByRoom()
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->GoToMenuScreen(SCREEN_ROOM);
    vqGameState* room = QuickPlayRoomFactory() ? QuickPlayRoomFactory()() : new GS_OnlineHostGame();
    if (!Application::HasInstance()) {
        delete room;
        return;
    }
    // Deletes this state: nothing of it is touched afterwards.
    if (room)
        Application::GetInstance()->ChangeState(room, true);
    else
        Application::GetInstance()->PopState();
}
