/*
 * Waits on a joined host by polling the transport once a frame. Each update samples the link,
 * drains the received messages while it is up, and then handles the menu events. Two flags keep a
 * full server or a lost link from changing the menu screen again every frame. Several paths delete
 * this state, so a true result from the message walk, like a pop, must be followed by an immediate
 * return.
 */
#include "game/states/GS_ClientWaitingStart.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/MpMenuScreens.h"

#include <cstdio>

namespace {

Comms* WaitingStartComms()
{
    return MpManager::Singleton ? MpManager::Singleton->GetComms() : nullptr;
}

void WaitingStartScreen(int id)
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->ChangeMenuScreen(id);
}

} // namespace

GS_ClientWaitingStart::GS_ClientWaitingStart(bool bluetooth) : m_bluetooth(bluetooth) {}

int GS_ClientWaitingStart::Create()
{
    m_serverFullShown = false;
    m_connectionLostShown = false;
    if (m_bluetooth)
        if (Comms* comms = WaitingStartComms())
            comms->SendDeviceDetails(0);
    return 1;
}

bool GS_ClientWaitingStart::IsLinkUp() const
{
    const Comms* comms = WaitingStartComms();
    if (!comms || comms->GetState() == Comms::STATE_IDLE || !comms->IsConnected())
        return false;
    // The disconnect flag counts for Bluetooth alone; over another connection type the earlier
    // tests decide.
    return comms->GetConnectionType() != Comms::CONNECTION_BT || !comms->IsBluetoothDisconnected();
}

bool GS_ClientWaitingStart::HandleIncomingMessages()
{
    MpManager* mp = MpManager::Singleton;
    Comms* comms = WaitingStartComms();
    std::uint32_t length = 0;
    int device = -1;
    // Takes everything queued this frame and stops when the transport has no more data.
    while (comms) {
        const std::uint8_t* data = comms->RecvData(length, device);
        if (!data)
            break;
        vantry::os::Printer::logf("GS_ClientWaitingStart::HandleIncomingMessages() rec=%d", int(data[0]));
        // Only the host this client joined speaks for the match.
        if (device != 0)
            continue;
        switch (data[0]) {
        case MP_MESSAGE_SERVER_FULL:
            if (!m_serverFullShown) {
                m_serverFullShown = true;
                WaitingStartScreen(m_bluetooth ? SCREEN_FULL_BT : SCREEN_FULL_WIFI);
            }
            break;
        case MP_MESSAGE_QUIT:
            vantry::os::Printer::logf("GS_ClientWaitingStart: Received QUIT from %d", device);
            comms->RemoveDevice(device);
            // Set before communication ends: the link is then down, and the next Update would
            // otherwise show the same screen again.
            m_connectionLostShown = true;
            WaitingStartScreen(SCREEN_LINK_LOST);
            mp->MP_EndCommunication();
            return true;
        case MP_MESSAGE_STARTLOADING:
            if (!MpMenuScreens::ApplyStartLoading(data, length, device))
                break;  // dropped: nothing changed
            if (MpMenuScreens::LoadMatchLevel())
                return true;  // this state is deleted
            // No loading state can be made here: the start is kept and the wait goes on.
            break;
        default:
            break;
        }
    }
    return false;
}

void GS_ClientWaitingStart::Update()
{
    GS_NewBaseMenu::Update();
    const bool up = IsLinkUp();
    // With the link down nothing is read, so a start still queued is not acted on.
    if (up && HandleIncomingMessages())
        return;
    if (!up && !m_connectionLostShown) {
        m_connectionLostShown = true;
        WaitingStartScreen(SCREEN_LINK_LOST);
    }
    std::vector<std::string> events;
    // Swapped into a local so that the walk does not run over a member of a state that a pop
    // deletes.
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e != "PopState")
            continue;
        MpManager* mp = MpManager::Singleton;
        if (mp)
            mp->MP_EndCommunication();
        // Held in a local because the first of the two Bluetooth pops deletes this state.
        Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
        if (m_bluetooth) {
            if (app) {
                app->PopState();  // deletes this state
                app->PopState();  // and the Bluetooth screen below it
            }
        } else {
            // The host list below starts discovery only in its constructor, so returning to it
            // must start the client again here.
            if (mp)
                mp->MP_StartClient(true);
            if (app)
                app->PopState();  // deletes this state
        }
        return;
    }
}
