#include "game/multiplayer/MpMatchLoop.h"

#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"

#include <cstring>

namespace MpMatchLoop {

bool StartLocalHost(MpManager& mp, const SHostChoices& choices)
{
    mp.MP_ResetGameDetails();
    mp.m_gameDetails.level = choices.level;
    mp.m_gameDetails.gameMode = choices.gameMode;
    mp.m_gameDetails.timeLimit = choices.timeLimit;
    mp.m_gameDetails.fragLimit = choices.scoreLimit;
    mp.m_gameDetails.maxPlayers = choices.maxPlayers;
    mp.m_gameDetails.aimAssist = choices.aimAssist;
    mp.m_gameDetails.weaponsStay = choices.weaponsStay;
    mp.m_gameDetails.friendlyFire = choices.friendlyFire;
    mp.MP_UpdateGameDetails();
    if (!mp.MP_StartServer(true)) {
        mp.MP_EndCommunication();
        return false;
    }
    Comms& comms = *mp.GetComms();
    comms.SetState(Comms::STATE_IN_GAME);
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    const std::string name = choices.name.empty() ? std::string(comms.GetLocalDeviceName()) : choices.name;
    mp.MP_AddPlayerDetails(name.c_str(), 0, 0, mp.MP_GetPlayerDefaultTeam(0), mp.m_skinChoice, mp.m_perkChoice);
    for (int id = 1; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    if (MpPlayer* host = mp.GetPlayer(0)) {
        host->m_team = mp.MP_GetPlayerDefaultTeam(0);
        host->m_enabled = true;
    }
    mp.MP_CreateGameDetails();
    return true;
}

namespace {

// Host: a client that finished its clock sync and is still connected takes the commands and
// the relayed messages.
void MatchLoopMarkStartedClients(MpManager& mp)
{
    Comms* comms = mp.GetComms();
    if (!comms)
        return;
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot)
        mp.m_inGame[slot] = mp.m_readyToStart[slot] && comms->IsDeviceConnected(slot);
}

} // namespace

bool RunStep(MpManager& mp, const char* name, int frameMs)
{
    if (name == nullptr)
        return false;
    const bool host = mp.IsServer();
    auto is = [name](const char* s) { return std::strcmp(name, s) == 0; };
    // Checks first: they are asked also where no transport is left.
    if (is("OwnIdUnassigned"))
        return mp.m_nPlayerIdx < 0;
    if (is("ConnectionTypeIs2"))
        return mp.GetComms() && mp.GetComms()->GetConnectionType() == Comms::CONNECTION_BT;
    if (is("EndOfMatchFlag"))
        return mp.m_endGameReceived;
    if (is("SetEndOfMatch")) {
        mp.m_endGameReceived = true;
        return false;
    }
    if (is("ShowMatchResults")) {
        mp.m_endGameReceived = false;
        return false;
    }
    if (!mp.GetComms())
        return false;
    if (is("MP_InitPositionsMessage")) {
        mp.MP_InitPositionsMessage();
    } else if (is("MP_HandleIncomingMessages")) {
        mp.MP_HandleIncomingMessages();
    } else if (is("MP_ServerSyncPlayers")) {
        if (host) {
            mp.MP_ServerSyncPlayers();
            MatchLoopMarkStartedClients(mp);
        }
    } else if (is("MP_ClientSync")) {
        return host || mp.MP_ClientSync();
    } else if (is("UploadXp")) {
        mp.UploadXp();
    } else if (is("MP_CheckEndGame")) {
        return host && mp.MP_CheckEndGame();
    } else if (is("UpdateAutoBallanceTeams")) {
        if (host && mp.m_teamGame)
            mp.UpdateAutoBallanceTeams();
    } else if (is("MP_ServerSendPositionsMessage")) {
        if (host)
            mp.MP_ServerSendPositionsMessage();
    } else if (is("MP_ClientSendPositionsMessage")) {
        if (!host)
            mp.MP_ClientSendPositionsMessage();
    } else if (is("MP_SendCommandsMessage")) {
        mp.MP_SendCommandsMessage();
    } else if (is("MP_InitCommandsMessage")) {
        mp.MP_InitCommandsMessage();
    } else if (is("MP_ServerSendForwardedMessages")) {
        if (host)
            mp.MP_ServerSendForwardedMessages();
    } else if (is("MP_InitForwardedMessages")) {
        if (host)
            mp.MP_InitForwardedMessages();
    } else if (is("UpdateConnectivity")) {
        mp.UpdateConnectivity(frameMs > 0 ? 1000 / frameMs : 30);
    }
    return false;
}

} // namespace MpMatchLoop
