#include "game/states/GS_OnlineSearchServers.h"

#include "engine/core/IDevice.h"
#include "engine/core/ITimer.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_Filters.h"
#include "game/states/OnlineRoomRequests.h"
#include "online/CLobbySkin.h"

#include <cstdio>

namespace {

void SearchServersPush(vqGameState* state)
{
    if (Application::HasInstance())
        Application::GetInstance()->PushState(state);
    else
        delete state;
}

} // namespace

GS_OnlineSearchServers::GS_OnlineSearchServers(Clock clock) : m_clock(std::move(clock))
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_table = dynamic_cast<CMenuTable*>(menus->FindObject(TABLE));
        m_refresh = menus->FindObject(REFRESH_BUTTON);
        m_join = menus->FindObject(JOIN_BUTTON);
        m_searching = menus->FindObject(SEARCHING_MARK);
    }
    EnableButtons(false, false);
    m_searchStart = m_lastFrame = Now();
}

uint32_t GS_OnlineSearchServers::Now() const
{
    if (m_clock)
        return m_clock();
    return g_device && g_device->getTimer() ? g_device->getTimer()->getRealTime() : 0;
}

void GS_OnlineSearchServers::EnableButtons(bool refresh, bool join)
{
    if (m_refresh)
        m_refresh->SetEnabled(refresh);
    if (m_join)
        m_join->SetEnabled(join);
}

int GS_OnlineSearchServers::Create()
{
    m_blinkClock = 0;
    EnableButtons(false, false);
    return 1;
}

void GS_OnlineSearchServers::AskForRooms()
{
    if (m_table)
        m_table->SetSelected(-1);
    if (CLobbySkin* lobby = OnlineRoomRequests::Lobby()) {
        lobby->SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
        lobby->IsHandleEventFilterRoom_Condition();
    }
    EnableButtons(false, false);
    m_searchStart = Now();
}

void GS_OnlineSearchServers::Resume()
{
    AskForRooms();
}

void GS_OnlineSearchServers::FillRoomTable(CMenuTable& table, const std::vector<const _ROOM_INFO*>& rooms)
{
    table.SetUsedRows(int(rooms.size()));
    for (int r = 0; r < table.GetUsedRows() && r < int(rooms.size()); ++r) {
        const _ROOM_INFO* room = rooms[size_t(r)];
        if (!room)
            continue;
        OnlineLobbyTexts::SRoomParameters p;
        OnlineLobbyTexts::ParseRoomParameters(room->gameParameters.c_str(), p);
        table.SetCellText(r, 0, OnlineLobbyTexts::NameBeforeLastBar(room->hostName.c_str()).c_str());
        table.SetCellText(r, 1, OnlineLobbyTexts::LevelTitle(p.level).c_str());
        char players[32];
        std::snprintf(players, sizeof(players), "%d/%d", int(room->valueA), int(room->maxPlayers));
        table.SetCellText(r, 2, players);
        // The mode by name, its icon beside it where the menus' sprite has one: the icon alone
        // tells nothing where the menus' sprite gives plain squares or no rage-mode frames.
        const int modeName = OnlineLobbyTexts::GameModeStringId(p.gameMode);
        const char* mode = modeName >= 0 && Application::HasInstance() ? Application::GetInstance()->GetString(modeName)
                                                                         : nullptr;
        table.SetCellText(r, 3, mode ? mode : "");
        table.SetCellIconFrame(r, 3, OnlineLobbyTexts::GameModeIcon(p.gameMode, p.rageMode), true);
    }
}

void GS_OnlineSearchServers::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    const uint32_t now = Now();
    // The blink counts the time between this screen's frames on the clock its refresh wait
    // counts, so the mark and the refused Refresh end together (in play it is the frame's step).
    m_blinkClock += now - m_lastFrame;
    m_lastFrame = now;
    const bool refresh = RefreshAllowed(now - m_searchStart);
    if (m_refresh)
        m_refresh->SetEnabled(refresh);
    // The mark blinks for as long as Refresh is refused, as on the local host list, whether or
    // not the lobby's list has come meanwhile.
    if (m_searching)
        m_searching->SetVisible(!refresh && SearchingMarkShown(m_blinkClock));
    const CLobbySkin* lobby = OnlineRoomRequests::Lobby();

    std::vector<const _ROOM_INFO*> rooms;
    for (int i = 0; lobby && i < lobby->GetRoomCount(); ++i)
        rooms.push_back(lobby->GetRoom(i));
    if (m_table)
        FillRoomTable(*m_table, rooms);
    const int selected = m_table ? m_table->GetSelected() : -1;
    const bool rowSelected = selected >= 0 && selected < int(rooms.size());
    if (m_join)
        m_join->SetEnabled(rowSelected);

    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return;
        }
        if (e == "Refresh") {
            AskForRooms();
            return;
        }
        if (e == "ChangeState: Continue") {
            // Join is enabled only with a row selected; without one there is nothing to join.
            if (rowSelected)
                JoinSelected(selected);
            return;
        }
        if (e == "Filters") {
            SearchServersPush(new GS_Filters());
            return;
        }
    }
}

void GS_OnlineSearchServers::JoinSelected(int row)
{
    CLobbySkin* lobby = OnlineRoomRequests::Lobby();
    if (!lobby)
        return;
    OnlineRoomRequests::JoinRoom(*lobby, row);
    OnlineLobbyTexts::SRoomParameters room;
    const _ROOM_INFO* joined = lobby->GetCurrentRoom();
    OnlineLobbyTexts::ParseRoomParameters(joined ? joined->gameParameters.c_str() : "", room);
    // Rage mode and the fourth mode bring their own weapons: no loadout to choose.
    const bool ownWeapons = room.rageMode || room.gameMode == 4;
    lobby->m_loadoutPending = !ownWeapons;
    OnlineRoomRequests::EnterRoomOrLoadout(ownWeapons);
}
