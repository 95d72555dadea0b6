#include "game/states/MatchFrameSteps.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchLoop.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/MpMenuScreens.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"

#include <cstring>

namespace {

bool MatchStepsLostScreenShown()
{
    if (!Application::HasInstance())
        return false;
    Application* app = Application::GetInstance();
    for (int i = 0; i < app->GetStateCount(); ++i)
        if (dynamic_cast<GS_ConnectionLost*>(app->GetState(i)))
            return true;
    return false;
}

int MatchStepsFramesPerSecond()
{
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    vantry::video::IVideoDriver* driver = app != nullptr ? app->GetVideoDriver() : nullptr;
    return driver != nullptr ? driver->getFPS() : 0;
}

// A host of a Bluetooth match registers the connected devices as players and starts their
// loading from its own loading state's match step. A local-network host's transport does so for
// each joiner as its details arrive (Comms::HandleLowLevelMsg), which a Bluetooth transport
// never reads.
void MatchStepsAddMultiPlayers(MpManager& mp)
{
    Comms* comms = mp.GetComms();
    if (comms == nullptr)
        return;
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot) {
        const DeviceDetails* device = comms->IsDeviceConnected(slot) ? comms->GetDevice(slot) : nullptr;
        if (device == nullptr)
            continue;
        // Team 0 where "none" (-1) would do as well: the start of loading just below gives the
        // slot its team before anything reads it.
        mp.MP_ModifyPlayerDetailsWithDevice(device->name, slot, mp.MP_GetFreeSlotForPlayer(), 0, 0, 0);
        mp.MP_ServerSendStartLoading(slot);
    }
}

// The match ended: the sounds pause under the results screen, and the flag is spent. The flag
// is cleared before the screen is pushed rather than after: nothing the push runs reads it (only
// this frame's "EndOfMatchFlag" step does), so the order shows nowhere.
bool MatchStepsShowResults(MpManager& mp)
{
    if (AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->PauseAllSounds();
    mp.m_endGameReceived = false;
    return MpMenuScreens::ShowMatchResults();
}

// The connectivity check, then the in-game lost-connection screen for what it found (or for
// the lobby's end of the session). No new check while that screen is up: the match under it
// still runs, and the loss is already told.
bool MatchStepsConnectivity(MpManager& mp)
{
    const bool shown = MatchStepsLostScreenShown();
    if (!shown)
        mp.UpdateConnectivity(MatchStepsFramesPerSecond());
    // The manager raises the screens of the losses it finds itself (MP_PushConnectionLost);
    // this raises one it found but could not make a screen for, and asks the manager for the
    // lobby's end of the session, which it raises the same way.
    const bool raised = MpMenuScreens::RaiseConnectionLostScreen();
    return raised || (!shown && MatchStepsLostScreenShown());
}

// A player quitting an online match leaves the room in the lobby: the leave is sent, as every
// other way out of a room sends it. The lobby's state alone would say "leaving" while the lobby
// still counts the player in the room: the next QUICK PLAY or room list would find it there
// again, with this player in it twice. The menus then open on the online menu, not on the room
// left (the online-room mark goes).
bool MatchStepsLeaveRoom(MpManager& mp)
{
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
    if (CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr) {
        lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
        lobby->IsHandleEventLeaveRoom();
    }
    return false;
}

// ... and its statistics so far reach the leaderboard (a quit is not a win).
bool MatchStepsForceUpload(MpManager& mp)
{
    QorvexManager* online = QorvexManager::Singleton;
    QorvexLeaderBoard* board = online && online->GetOnline() ? online->GetOnline()->GetLeaderBoard() : nullptr;
    if (board == nullptr)
        return false;
    const GS_EndMultiplayer::SUpload u = GS_EndMultiplayer::MakeUpload(mp, false);
    board->ForceUpload(u.kills, u.deaths, u.points, u.xp, u.headshots, u.flags, u.unfreezes, mp.IsLocal(), u.gameMode);
    return true;
}

} // namespace

namespace MatchFrameSteps {

bool IsHost()
{
    return MpManager::Singleton != nullptr && MpManager::Singleton->IsServer();
}

bool Run(const char* name)
{
    MpManager* manager = MpManager::Singleton;
    if (manager == nullptr || name == nullptr)
        return false;
    MpManager& mp = *manager;
    struct SStep
    {
        const char* name;
        bool (*run)(MpManager&);
    };
    static const SStep Steps[] = {
        // The in-game frame, in its order: where a host and a client run different steps, both
        // are listed, and each side's steps keep their order.
        {"MP_InitPositionsMessage", [](MpManager& m) { m.MP_InitPositionsMessage(); return false; }},
        {"MP_HandleIncomingMessages", [](MpManager& m) { m.MP_HandleIncomingMessages(); return false; }},
        {"UpdateLobbyConnectionStatus",
         [](MpManager&) { return MpMenuScreens::RaiseConnectionLostScreen(); }},
        {"UploadXp", [](MpManager& m) { m.UploadXp(); return false; }},
        {"MP_ServerSyncPlayers",
         [](MpManager& m) {
             m.MP_ServerSyncPlayers();
             MpMatchLoop::MarkStartedClients(m);
             return false;
         }},
        {"UpdateEnablePlayerControl", [](MpManager& m) { m.UpdateEnablePlayerControl(); return false; }},
        {"UpdateClientEnablePlayers", [](MpManager& m) { return m.UpdateClientEnablePlayers() > 0; }},
        {"UpdatePlayerXpMultiKill", [](MpManager& m) { m.MP_UpdateFrameXp(true); return false; }},
        {"UpdatePlayerXpMultiFreeze", [](MpManager& m) { m.MP_UpdateFrameXp(false); return false; }},
        {"MP_CheckEndGame", [](MpManager& m) { return m.IsServer() && m.MP_CheckEndGame(); }},
        {"SetEndOfMatch", [](MpManager& m) { m.m_endGameReceived = true; return false; }},
        {"UpdateAutoBallanceTeams", [](MpManager& m) { m.UpdateAutoBallanceTeams(); return false; }},
        // The host's rescues and round of a freeze match, after the level frame moved everyone.
        {"MP_ServerUpdateFreezedPlayers", [](MpManager& m) { m.MP_ServerUpdateFreezedPlayers(); return false; }},
        {"MP_ServerSendPositionsMessage", [](MpManager& m) { m.MP_ServerSendPositionsMessage(); return false; }},
        {"MP_ClientSendPositionsMessage", [](MpManager& m) { m.MP_ClientSendPositionsMessage(); return false; }},
        {"MP_SendCommandsMessage", [](MpManager& m) { m.MP_SendCommandsMessage(); return false; }},
        {"MP_InitCommandsMessage", [](MpManager& m) { m.MP_InitCommandsMessage(); return false; }},
        {"MP_ServerSendForwardedMessages", [](MpManager& m) { m.MP_ServerSendForwardedMessages(); return false; }},
        {"MP_InitForwardedMessages",
         [](MpManager& m) {
             m.MP_InitForwardedMessages();
             m.MP_RememberFrameCounts();
             return false;
         }},
        {"EndOfMatchFlag", [](MpManager& m) { return m.m_endGameReceived; }},
        {"UpdateConnectivity", MatchStepsConnectivity},
        {"ShowMatchResults", MatchStepsShowResults},
        // The in-game menu's options page.
        {"MP_ClientAddRequestChangeTeam", [](MpManager& m) { return m.MP_ClientAddRequestChangeTeam(); }},
        // The loading state's match step.
        {"MP_ClientSync", [](MpManager& m) { return m.IsServer() || m.MP_ClientSync(); }},
        {"OwnIdUnassigned", [](MpManager& m) { return m.m_nPlayerIdx < 0; }},
        {"ConnectionTypeIs2",
         [](MpManager& m) { return m.GetComms() != nullptr && m.GetComms()->GetConnectionType() == Comms::CONNECTION_BT; }},
        {"AddMultiPlayers", [](MpManager& m) { MatchStepsAddMultiPlayers(m); return false; }},
        // The confirm box's quit.
        {"IsOnlineMatch", [](MpManager& m) { return m.IsOnline(); }},
        {"SetOnlineState18", MatchStepsLeaveRoom},
        {"ForceUpload", MatchStepsForceUpload},
        {"MP_EndCommunication", [](MpManager& m) { m.MP_EndCommunication(); return false; }},
        {"ForgetLocalReturn",
         [](MpManager& m) {
             m.m_returnMarks[MpManager::RETURN_LOCAL_GAME] = false;
             m.m_returnMarks[MpManager::RETURN_BT_GAME] = false;
             return false;
         }},
    };
    for (const SStep& step : Steps)
        if (std::strcmp(step.name, name) == 0)
            return step.run(mp);
    return false;
}

} // namespace MatchFrameSteps
