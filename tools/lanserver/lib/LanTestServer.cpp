/*
 * Sets up a match host on an MpManager and carries it forward one frame at a time.
 * StartHostTransport fills in the match details and opens the socket, Start then adds the player
 * slots, and Step takes a frame from reading the network to sending the replies. Step does nothing
 * while the manager has no transport.
 */
#include "tools/lanserver/lib/LanTestServer.h"

namespace lantest {

bool StartHostTransport(MpManager& mp, const SHostStart& o)
{
    mp.MP_ResetGameDetails();
    mp.m_gameDetails.level = o.level;
    mp.m_gameDetails.gameMode = o.gameType;
    mp.m_gameDetails.maxPlayers = o.playerLimit;
    mp.m_gameDetails.fragLimit = o.scoreLimit;
    mp.m_gameDetails.timeLimit = o.timeLimit;
    mp.MP_UpdateGameDetails();
    mp.m_localMatch = !o.online;
    mp.MP_BeginCommunication();
    Comms& comms = *mp.GetComms();
    comms.SetLogPriority(o.logPriority);
    comms.SetLocalDeviceName(o.name.c_str());
    comms.SetBindAddress(o.bindAddress);
    // A negative socket counts as a failure even when the start call answers true. The
    // communication begun above is ended here, so the caller has nothing to undo.
    if (!comms.StartServer_WiFi(true) || comms.GetSocket() < 0) {
        mp.MP_EndCommunication();
        return false;
    }
    comms.SetState(Comms::STATE_IN_GAME);
    if (o.online) {
        comms.SetConnectionType(Comms::CONNECTION_ONLINE);
        mp.MP_ReadOnlinePatch();
    }
    return true;
}

bool LanTestServer::Start(const SOptions& o)
{
    MpManager& mp = m_manager;
    if (!StartHostTransport(mp, {o.bindAddress, o.name, o.level, o.gameType, o.playerLimit, o.scoreLimit,
                                 o.timeLimit, o.online, 3}))
        return false;
    mp.MP_CreateGameDetails();
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    // The host's own slot, then one reserved slot per other player id.
    mp.MP_AddPlayerDetails(o.name.c_str(), 0, 0, mp.MP_GetPlayerDefaultTeam(0), 0, 255);
    for (int id = 1; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    // Step refreshes the slots from 1 up, so the host's own entry keeps this value.
    mp.m_inGame[0] = false;
    return true;
}

void LanTestServer::Step()
{
    MpManager& mp = m_manager;
    Comms* comms = mp.GetComms();
    if (!comms)
        return;
    comms->update();
    mp.MP_InitPositionsMessage();
    mp.MP_HandleIncomingMessages();
    // No level draws the players here: each is shown where its device last said it was, which
    // is what the host relays to the others.
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        MpPlayer* p = mp.GetPlayer(id);
        // The empty() tests guard back(), which is undefined on an empty container. The time test
        // is strict: with 500 as the newest own time, a received 500 is passed over and 540 is
        // shown.
        if (p != nullptr && !p->m_received.empty() && p->GetRemoteComponent() == nullptr &&
            (p->m_ownHistory.empty() || p->m_ownHistory.back().time < p->m_received.back().time))
            p->AddShownPosition(p->m_received.back());
    }
    mp.MP_ServerSyncPlayers();
    // A client that was started takes the commands and relayed messages from now on.
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot)
        mp.m_inGame[slot] = mp.m_readyToStart[slot] && comms->IsDeviceConnected(slot);
    // Set here and not cleared by later steps.
    if (mp.MP_CheckEndGame())
        mp.m_endGameReceived = true;
    mp.UpdateAutoBallanceTeams();
    mp.MP_ServerUpdateFreezedPlayers();
    mp.MP_UpdateMpPowerUps();
    mp.MP_ServerSendPositionsMessage();
    // Sent before the Init call, so that what this frame's handling queued goes out first.
    mp.MP_SendCommandsMessage();
    mp.MP_InitCommandsMessage();
    mp.MP_ServerSendForwardedMessages();
    mp.MP_InitForwardedMessages();
}

void LanTestServer::Stop()
{
    m_manager.MP_EndCommunication();
}

} // namespace lantest
