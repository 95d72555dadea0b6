#include "tools/lanserver/lib/LevelMatchServer.h"

#include "tools/lanserver/lib/LanTestServer.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/OVGame.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Menu.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "platform/PcmOutput.h"
#include "platform/ScriptRunner.h"

#include <climits>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace lantest {

namespace {

bool TopIs(const vqGameState* top, int kind)
{
    return top != nullptr && top->isKindOf(kind);
}

// Reads the datagrams waiting on the host's socket, bounded as a frame's read is, and hands those
// of connected devices to the transport (strangers' are dropped: nobody joins a match that has
// ended).
void ReadUnderResults(Comms& comms)
{
    if (comms.GetSocket() < 0)
        return;
    std::uint8_t buffer[Comms::MAX_DATAGRAM];
    for (int read = 0; read < Comms::MAX_READS_PER_UPDATE; ++read) {
        sockaddr_in from = {};
        socklen_t size = sizeof(from);
        const ssize_t got = recvfrom(comms.GetSocket(), buffer, sizeof(buffer), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0)
            return;
        const int device = comms.GetPeerIndexFromAddress(from);
        if (device >= 0 && comms.IsDeviceConnected(device))
            comms.OnDataRecv(buffer, std::uint32_t(got), device, nullptr);
    }
}

} // namespace

void LevelMatchServer::SetPhase(EPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    if (m_onPhase)
        m_onPhase(phase);
}

bool LevelMatchServer::StartMatch()
{
    MpManager* manager = MpManager::Singleton;
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (manager == nullptr || levels == nullptr || !Application::HasInstance()) {
        m_error = "the game has no multiplayer manager or level list";
        return false;
    }
    if (m_options.level < 0 || m_options.level >= levels->GetMPLevelsCount()) {
        m_error = "the data holds no multiplayer level " + std::to_string(m_options.level) + " (it holds " +
                  std::to_string(levels->GetMPLevelsCount()) + ")";
        return false;
    }
    const std::string file = levels->m_mpLevels[std::size_t(m_options.level)].fileName;
    MpManager& mp = *manager;
    if (!StartHostTransport(mp, {m_options.bindAddress, m_options.name, m_options.level, m_options.gameType,
                                 m_options.playerLimit, m_options.scoreLimit, m_options.timeLimit,
                                 m_options.online, 2})) {
        m_error = "cannot bind " + m_options.bindAddress + ":" + std::to_string(Comms::LOCAL_PORT);
        return false;
    }
    // No player of its own: no local id, and every id reserved for a joining device.
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = -1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_CreateGameDetails();
    vqGameState* loading = GS_Menu::MakeLoadingState(file, 1);
    if (loading == nullptr) {
        mp.MP_EndCommunication();
        m_error = "the game has no loading state for " + file;
        return false;
    }
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Unload();
    Application* app = Application::GetInstance();
    app->ClearStateStack();
    app->PushState(loading);
    SetPhase(LOADING);
    return true;
}

void LevelMatchServer::AfterFrame()
{
    if (m_phase == FAILED || !Application::HasInstance())
        return;
    Application* app = Application::GetInstance();
    const vqGameState* top = app->CurrentState();
    MpManager* mp = MpManager::Singleton;
    bool next = false;
    switch (m_phase) {
    case STARTING:
        // The game is up (its data and level list read) once it shows its title screen.
        if (!TopIs(top, GSK_SPLASH) && !TopIs(top, GSK_MENU))
            return;
        if (!m_options.saveFolder.empty())
            strSavePath = m_options.saveFolder + "/";
        if (!StartMatch())
            SetPhase(FAILED);
        return;
    case LOADING:
        if (!TopIs(top, GSK_INGAME))
            return;
        SetPhase(HOSTING);
        break;
    case HOSTING:
        if (TopIs(top, GS_EndMultiplayer::KIND)) {
            SetPhase(RESULTS);
            return;
        }
        // Anything but the match or its results (the menus) ends this match.
        next = !TopIs(top, GSK_INGAME) && !TopIs(top, GSK_INGAME_MENU) && !TopIs(top, GSK_CONFIRM);
        break;
    case RESULTS:
        // Under the results the host's transport reads no new datagram (Comms::update returns at
        // once while the results screen is on top). A player's host would leave them by CONTINUE
        // (or, online, by their 15 s countdown); nobody presses anything on this headless server,
        // and a local-network match's results have no countdown, so there the server reads its
        // connected devices' datagrams itself: the quits sent after the results came up are
        // taken with the rest (online, only the messages already queued are taken, and the
        // countdown ends the results). The next match starts once no device is connected, or
        // once the results went away.
        if (TopIs(top, GS_EndMultiplayer::KIND) && mp != nullptr && mp->GetComms() != nullptr) {
            if (!m_options.online)
                ReadUnderResults(*mp->GetComms());
            mp->MP_HandleIncomingMessages();
            next = mp->GetComms() == nullptr || mp->GetComms()->GetConnectedDevicesNo() == 0;
        } else {
            next = true;
        }
        break;
    default:
        return;
    }
    if (next) {
        if (mp != nullptr)
            mp->MP_EndCommunication();
        if (!StartMatch())
            SetPhase(FAILED);
        return;
    }
    // The level's own player object is nobody's: kept out of the match (no body to hit or to
    // stand in a shot's way).
    CLevel* level = CLevel::GetLevel();
    CGameObject* own = level != nullptr ? level->GetPlayer() : nullptr;
    if (own != nullptr && own->IsEnabled())
        own->Enable(false);
}

int LevelMatchServer::Run(const SOptions& options, const std::function<bool()>& stop,
                          const std::function<void(EPhase)>& onPhase)
{
    m_options = options;
    // The game moves into its data folder as it starts: a save folder named from the working
    // folder is taken as an absolute path now, or the saves (trophy.dat) and the patch
    // (data.dat) would be looked for under the data folder.
    if (!m_options.saveFolder.empty() && m_options.saveFolder[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)) != nullptr)
            m_options.saveFolder = std::string(cwd) + "/" + m_options.saveFolder;
    }
    m_onPhase = onPhase;
    m_phase = STARTING;
    m_error.clear();
    // No sound card: the server's sounds go to the null output.
    platform::PcmSelectDevice("");
    vantry::os::Timer::setMicroSecondClock(&platform::ScriptClockMicros);
    SOVGameOptions game;
    game.Surface.AllowWindow = false;
    game.ClockMs = [] { return std::int64_t(platform::ScriptClockMicros() / 1000); };
    game.SleepMs = [](int ms) { usleep(useconds_t(ms) * 1000); };
    game.AfterFrame = [this, &stop](int) {
        AfterFrame();
        const bool failed = m_phase == FAILED;
        if ((failed || stop()) && Application::HasInstance()) {
            if (MpManager::Singleton != nullptr && MpManager::Singleton->GetComms() != nullptr)
                MpManager::Singleton->MP_EndCommunication();
            Application::GetInstance()->RequestExit(failed ? 1 : 0);
        }
    };
    const int status = OVGame::GetInstance().start(game);
    return m_phase == FAILED ? 1 : status;
}

} // namespace lantest
