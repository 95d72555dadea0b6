#include "game/multiplayer/MpMatchLoop.h"

#include "game/app/CGameSettings.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"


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
    // The host plays with the aim assist it offers its clients.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_mpAimAssist = choices.aimAssist;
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
    // In a team match the host starts on team 1 in that team's skin (2); otherwise in the skin
    // the player chose. The choice itself is kept for the next match.
    const int team = mp.MP_GetPlayerDefaultTeam(0);
    const int skin = mp.m_teamGame ? 2 : mp.m_skinChoice;
    // The slots are filled here, as the host starts, not when the level creates the players:
    // a client joins in the waiting room, before any level exists, and the transport's join
    // handling (Comms::HandleLowLevelMsg) gives it the first reserved id then and sends it the
    // start of loading at once. The host's own slot is player 0 on device 0, the others are
    // reserved in id order, so slot i holds player i.
    mp.MP_AddPlayerDetails(name.c_str(), 0, 0, team, skin, mp.m_perkChoice);
    for (int id = 1; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    if (MpPlayer* host = mp.GetPlayer(0)) {
        host->m_team = team;
        host->m_skin = skin;
        host->m_enabled = true;
    }
    mp.MP_CreateGameDetails();
    return true;
}

// A client takes the match's traffic from the end of its clock sync on, not only from its
// request for the joining snapshot: the host sends the start message then, and the client
// keeps what follows and applies it in order. A death or a respawn before the request arrives
// (a round trip and a few frames later) would otherwise never reach it: the snapshot carries
// the scores, the flags and the freezes, not who lies dead. The request's own mark
// changes nothing here: a client asks for the snapshot only after its start message, which the
// host sends once the ready flag is set.
void MarkStartedClients(MpManager& mp)
{
    Comms* comms = mp.GetComms();
    if (!comms)
        return;
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot)
        mp.m_inGame[slot] = mp.m_readyToStart[slot] && comms->IsDeviceConnected(slot);
}

} // namespace MpMatchLoop
