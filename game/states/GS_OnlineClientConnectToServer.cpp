#include "game/states/GS_OnlineClientConnectToServer.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/MpMenuScreens.h"

GS_OnlineClientConnectToServer::GS_OnlineClientConnectToServer()
{
    if (MpManager* mp = MpManager::Singleton) {
        mp->MP_ResetSkin();
        mp->MP_StartClient(false);
    }
}

int GS_OnlineClientConnectToServer::Create()
{
    if (MpManager::Singleton)
        MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
    return 1;
}

void GS_OnlineClientConnectToServer::Update()
{
    GS_NewBaseMenu::Update();
    Comms* comms = MpManager::Singleton ? MpManager::Singleton->GetComms() : nullptr;
    if (comms && comms->GetDevicesNo() > 0) {
        const int device = comms->GetDeviceIdxFromMenu(0);
        if (device < 0 || !comms->ConnectToServer_LocalWiFi(device)) {
            MpMenuScreens::ReplaceByConnectionLost(0);  // deletes this state
            return;
        }
        if (CMenuManager::Singleton)
            CMenuManager::Singleton->SendGoToMenuEvent(SCREEN_WAITING);
        if (Application::HasInstance())
            Application::GetInstance()->PushState(new GS_OnlineClientWaitingStart());
        return;
    }
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events)
        // The room's LEAVE ("PopState") reaches this screen while the room's screen still
        // shows (a menu set without a screen of its own for the launch): it leaves as its
        // own button does.
        if (e == "ReturnToMainMenu" || e == "PopState") {
            MpMenuScreens::ReturnToOnlineMenu();  // deletes this state
            return;
        }
}
