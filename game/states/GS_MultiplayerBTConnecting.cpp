/*
 * Polls the Bluetooth transport once a frame and turns its first decisive answer into a change of
 * the state stack. Update tests for a cancelled discovery, then a mismatch, then a connection, so
 * an earlier answer hides the later ones. A failure or a connected server pops this state, while a
 * connected client pushes its waiting state on top.
 */
#include "game/states/GS_MultiplayerBTConnecting.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_ClientWaitingStart.h"

GS_MultiplayerBTConnecting::GS_MultiplayerBTConnecting(bool server) : m_server(server) {}

int GS_MultiplayerBTConnecting::Create()
{
    // Only the discovery starts here, on a transport of its own: the server is started by the
    // main menu once a paired device is found, the client by Update.
    if (MpManager* mp = MpManager::Singleton)
        mp->MP_StartDiscoveryBT(m_server);
    return 1;
}

void GS_MultiplayerBTConnecting::Update()
{
    GS_NewBaseMenu::Update();
    MpManager* mp = MpManager::Singleton;
    Comms* comms = mp ? mp->GetComms() : nullptr;
    CMenuManager* menus = CMenuManager::Singleton;
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    auto leave = [&](int screen) {
        if (comms)
            comms->CleanBT();
        if (menus) {
            if (screen > 0)
                menus->ChangeMenuScreen(screen);
            else
                menus->GoToPrevMenuScreen();
        }
        if (mp)
            mp->MP_EndCommunication();
        if (app)
            app->PopState();  // deletes this state
    };
    // A client set this flag before pushing its waiting state, so when this state is updated again
    // it leaves instead of connecting a second time.
    if (m_finished) {
        leave(0);
        return;
    }
    if (!comms)
        return;
    if (comms->IsDiscoveryCanceled()) {
        leave(0);
        return;
    }
    if (comms->IsBTDeviceMismatch()) {
        leave(m_server ? SCREEN_MISMATCH_SERVER : SCREEN_MISMATCH_CLIENT);
        return;
    }
    if (!comms->IsBTDeviceConnected())
        return;
    m_finished = true;
    if (m_server) {
        if (app) {
            app->PopState();  // deletes this state
            // app is a local, so it outlives this state; the current state is now the one that lay
            // below.
            if (vqGameState* top = app->CurrentState())
                top->OnEvent(vqGameState::EngineString("StartMPLevelServer"));
        }
        return;
    }
    // mp cannot be null here: comms was fetched from it and tested above.
    mp->MP_StartClientBT();
    if (app)
        app->PushState(new GS_ClientWaitingStart(true));
}
