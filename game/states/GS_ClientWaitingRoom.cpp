#include "game/states/GS_ClientWaitingRoom.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/MpMenuScreens.h"

#include <cstdio>

namespace {

void WaitingRoomEnable(IMenuObject* object, bool enabled)
{
    if (object)
        object->SetEnabled(enabled);
}

} // namespace

GS_ClientWaitingRoom::GS_ClientWaitingRoom()
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_table = dynamic_cast<CMenuTable*>(menus->FindObject(TABLE));
        m_refreshButton = menus->FindObject(REFRESH_BUTTON);
        m_joinButton = menus->FindObject(JOIN_BUTTON);
        m_searchingMark = menus->FindObject(SEARCHING_MARK);
    }
    if (MpManager::Singleton)
        MpManager::Singleton->MP_StartClient(true);
    DisableButtons();
    m_discoveryStart = vantry::os::Timer::getRealTime();
}

void GS_ClientWaitingRoom::DisableButtons()
{
    WaitingRoomEnable(m_joinButton, false);
    WaitingRoomEnable(m_refreshButton, false);
}

int GS_ClientWaitingRoom::Create()
{
    m_blinkClock = 0;
    DisableButtons();
    return 1;
}

void GS_ClientWaitingRoom::Resume()
{
    if (m_table)
        m_table->SetSelected(-1);
}

int GS_ClientWaitingRoom::ModeIconFrame(int modeStringId)
{
    static const int frames[] = {235, 234, 236, 238, 237};  // strings 278 to 282
    return modeStringId >= 278 && modeStringId <= 282 ? frames[modeStringId - 278] : -1;
}

void GS_ClientWaitingRoom::UpdateHostList(CMenuTable& table, const Comms& comms)
{
    table.SetUsedRows(comms.GetDevicesNo());
    int row = 0;
    for (int slot = 0; slot < Comms::MAX_DEVICES && row < table.GetUsedRows(); ++slot) {
        const DeviceDetails* device = comms.GetDevice(slot);
        if (!device)
            continue;
        // The details come from the host's announcement: level and mode are checked against
        // the lists before they name a text or an icon.
        const std::uint8_t* details = device->gameDetails;
        table.SetCellText(row, 0, OnlineLobbyTexts::NameBeforeLastBar(device->name).c_str());
        table.SetCellText(row, 1, OnlineLobbyTexts::LevelTitle(details[0]).c_str());
        char players[16];
        std::snprintf(players, sizeof(players), "%d/%d", int(details[1]), int(details[2]));
        table.SetCellText(row, 2, players);
        // The mode by name, its icon beside it where the menus' sprite has one: the icon alone
        // tells nothing where the sprite gives plain squares (the sample set's five are rounded
        // squares that differ only in colour, with no sign and no key on the screen).
        const int modeName = OnlineLobbyTexts::GameModeStringId(details[6]);
        const char* mode = modeName >= 0 && Application::HasInstance() ? Application::GetInstance()->GetString(modeName)
                                                                         : nullptr;
        table.SetCellText(row, 3, mode ? mode : "");
        const int frame = ModeIconFrame(modeName);
        if (frame >= 0)
            table.SetCellIconFrame(row, 3, frame, true);
        ++row;
    }
}

void GS_ClientWaitingRoom::Update()
{
    GS_NewBaseMenu::Update();
    if (Application::HasInstance())
        m_blinkClock += Application::GetInstance()->m_frameStep;  // the frame's own time step
    const bool refreshDisabled = m_refreshButton && !m_refreshButton->m_enabled;
    if (refreshDisabled) {
        if (m_searchingMark)
            m_searchingMark->SetVisible(m_blinkClock % 1000 < 500);
        if (vantry::os::Timer::getRealTime() - m_discoveryStart > SEARCH_MS)
            m_refreshButton->SetEnabled(true);
    } else if (m_searchingMark) {
        m_searchingMark->SetVisible(false);
    }
    MpManager* mp = MpManager::Singleton;
    Comms* comms = mp ? mp->GetComms() : nullptr;
    if (m_table && comms)
        UpdateHostList(*m_table, *comms);
    // A selection past the used rows names a host that has left the list (the table keeps its
    // selection when its rows shrink): it counts as none, for the button and for Join.
    const bool selected = m_table && m_table->GetSelected() >= 0 && m_table->GetSelected() < m_table->GetUsedRows();
    if (m_joinButton && m_joinButton->m_enabled != selected)
        m_joinButton->SetEnabled(selected);

    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events)
        if (HandleEvent(e))
            return;
}

void GS_ClientWaitingRoom::Join()
{
    MpManager* mp = MpManager::Singleton;
    Comms* comms = mp ? mp->GetComms() : nullptr;
    const int row = m_table ? m_table->GetSelected() : -1;
    if (!comms || row < 0 || row >= (m_table ? m_table->GetUsedRows() : 0))
        return;
    const int device = comms->GetDeviceIdxFromMenu(row);
    if (device < 0 || !comms->ConnectToServer_LocalWiFi(device)) {
        MpMenuScreens::ReplaceByConnectionLost(0);  // deletes this state
        return;
    }
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->SendGoToMenuEvent(SCREEN_WAITING_START);
    if (Application::HasInstance())
        Application::GetInstance()->PushState(new GS_ClientWaitingStart(false));
}

bool GS_ClientWaitingRoom::HandleEvent(const std::string& e)
{
    MpManager* mp = MpManager::Singleton;
    if (e == "PopState") {
        if (mp)
            mp->MP_EndCommunication();
        if (Application::HasInstance())
            Application::GetInstance()->PopState();  // deletes this state
        return true;
    }
    if (e == "Refresh") {
        if (m_table)
            m_table->SetSelected(-1);
        if (Comms* comms = mp ? mp->GetComms() : nullptr) {
            comms->ClearDevicesList();
            comms->ResetDiscover();
        }
        DisableButtons();
        m_discoveryStart = vantry::os::Timer::getRealTime();
        return true;
    }
    if (e == "Join") {
        Join();
        return true;
    }
    return false;
}
