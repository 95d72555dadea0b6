#include "game/states/GS_OnlineQuickPlay.h"

#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/OnlineRoomRequests.h"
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
    // The match quick play makes is an online one: the mark of a local match started earlier
    // in the run goes.
    if (MpManager::Singleton)
        MpManager::Singleton->m_localMatch = false;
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
    lobby.m_loadoutPending = false;
    OnlineRoomRequests::JoinRoom(lobby, room);
}

void GS_OnlineQuickPlay::CreateRoom()
{
    CLobbySkin& lobby = *QorvexManager::Singleton->GetLobbySkin();
    m_joinedRoom = -1;
    OnlineLobbyTexts::SRoomParameters& p = m_created;
    p = OnlineLobbyTexts::SRoomParameters();
    ChooseNewRoom(p.level, p.gameMode);
    // The draw counts on ten match levels; a level the data does not hold would make a room with
    // no map, whose match the server plays elsewhere: the draw then names one the data holds.
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (levels != nullptr && levels->GetMPLevelsCount() > 0 && !levels->IsMPLevelValid(p.level))
        p.level = p.level % levels->GetMPLevelsCount();
    p.timeLimit = 15;
    p.fragLimit = 30;
    p.maxPlayers = 10;
    OnlineRoomRequests::SetGameDetails(p);
    lobby.ClearAllRoomAndPlayer(true);
    OnlineRoomRequests::PrepareOwnRoom(lobby, p.maxPlayers);
    OnlineRoomRequests::CreateRoom(lobby, p);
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
