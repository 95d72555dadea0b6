#include "game/states/GS_OnlineClientWaitingStart.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/MpMenuScreens.h"

#include <cstdio>
#include <memory>
#include <string>

int GS_OnlineClientWaitingStart::Create()
{
    m_startReceived = false;
    m_patchReceived = false;
    m_serverFullShown = false;
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    if (app && app->m_referenceChecksum == -1) {
        std::unique_ptr<CMemoryStream> library(app->GetGolMemStream());
        if (library) {
            app->m_referenceChecksum = int(CMemoryStream::ComputeCRC(library->m_buffer, library->m_size));
            vantry::os::Printer::logf("Got MemStream CRC %d ", app->m_referenceChecksum);
        } else {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Failed to get MemStream");
        }
    }
    if (MpManager::Singleton)
        MpManager::Singleton->MP_SendPatchRequest(app ? app->m_referenceChecksum : -1);
    return 1;
}

bool GS_OnlineClientWaitingStart::TakePatch(const std::uint8_t* data, std::uint32_t length, int device)
{
    MpManager* mp = MpManager::Singleton;
    MpOnlinePatch m;
    if (!mp || device != 0 || !MpDecode(data, length, m))
        return false;
    vantry::os::Printer::logf("Received patch valid:%d", int(m.present));
    // The library is changed only by a patch the server marked valid whose own checksum holds
    // (the game-objects loader checks it again when it reads the file). A patch whose checksum
    // fails is refused as the loader would refuse it. Flag 0 is the server's word that it holds
    // no whole patch: its buffer was never filled (1024 zero bytes: its save folder held no
    // data.dat it could read), or holds the start of a data.dat shorter than 1024 bytes padded
    // with zeros (MP_ReadOnlinePatch); neither is a patch any device wrote (MP_WritePatchToFile
    // always writes all 1024 bytes), so it is not written even when its checksum happens to hold.
    if (m.present && MpMenuScreens::PatchChecksumMatches(m.patch, sizeof(m.patch))) {
        if (mp->MP_ReceiveOnlinePatch(data, length, device))
            ++m_patchesTaken;
    } else {
        // The match runs without a patch, and so does every level after it: a patch an earlier
        // server sent is removed rather than kept under this one's match (the loader would
        // otherwise read the old one).
        mp->MP_ForgetOnlinePatch();
        mp->m_waitingForPatch = false;
    }
    return true;
}

bool GS_OnlineClientWaitingStart::HandleIncomingMessages()
{
    MpManager* mp = MpManager::Singleton;
    Comms* comms = mp ? mp->GetComms() : nullptr;
    std::uint32_t length = 0;
    int device = -1;
    while (comms) {
        const std::uint8_t* data = comms->RecvData(length, device);
        if (!data)
            break;
        vantry::os::Printer::logf("GS_LocalClientGameRoom::HandleIncomingMessages() rec=%d", int(data[0]));
        if (device != 0)
            continue;  // only the match server speaks for the match
        switch (data[0]) {
        case MP_MESSAGE_QUIT:
            vantry::os::Printer::logf("GS_LocalClientGameRoom: Received QUIT from %d", device);
            comms->RemoveDevice(device);
            mp->MP_EndCommunication();
            mp->MP_StartClient(false);
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return true;
        case MP_MESSAGE_STARTLOADING:
            if (!MpMenuScreens::ApplyStartLoading(data, length, device)) {
                // A whole start this game cannot play (its level is not in this game's data)
                // is said in the room's message line, where LEAVE is; anything else is dropped.
                MpStartLoading start;
                if (MpDecode(data, length, start) && MpMenuScreens::MPLevelFile(start.level).empty()) {
                    m_unknownLevel = int(start.level);
                    GS_OnlineHostGame::ShowNotice("The match server's map " + std::to_string(m_unknownLevel) +
                                                  " is not in this game: LEAVE");
                }
                break;
            }
            m_startReceived = true;
            return true;
        case MP_MESSAGE_ONLINE_PATCH:
            if (TakePatch(data, length, device))
                m_patchReceived = true;
            break;
        case MP_MESSAGE_SERVER_FULL:
            if (!m_serverFullShown) {
                m_serverFullShown = true;
                if (CMenuManager::Singleton)
                    CMenuManager::Singleton->GoToMenuScreen(SCREEN_FULL);
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void GS_OnlineClientWaitingStart::Update()
{
    GS_NewBaseMenu::Update();
    const Comms* comms = MpManager::Singleton ? MpManager::Singleton->GetComms() : nullptr;
    if (!comms || comms->GetState() == Comms::STATE_IDLE || !comms->IsConnected()) {
        if (MpMenuScreens::ReplaceByConnectionLost(0))
            return;  // this state is deleted
    }
    if (HandleIncomingMessages())
        return;
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events)
        // The room's LEAVE ("PopState") as well: the room's screen may still show.
        if (e == "ReturnToMainMenu" || e == "PopState") {
            MpMenuScreens::ReturnToOnlineMenu();  // deletes this state
            return;
        }
    if (m_startReceived && m_patchReceived)
        MpMenuScreens::LoadMatchLevel();  // deletes this state
}
