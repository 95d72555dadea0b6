// The local match as the menus start it: the host's start from the menus' choices, and the
// host's view of which clients take part in the match. The per-frame steps of the loading and
// in-game states are named in game/states/MatchFrameSteps. Main thread only.
#pragma once

#include <string>

class MpManager;

namespace MpMatchLoop {

// What the host's menu chose for a local match.
struct SHostChoices
{
    int level = 0;
    int gameMode = 0;
    int timeLimit = 0;   // minutes, 0 = none
    int scoreLimit = 0;  // kills (team points in team games), 0 = none
    int maxPlayers = 4;
    bool aimAssist = false;
    bool weaponsStay = false;
    bool friendlyFire = false;
    std::string name;    // the host player's name; the device's name when empty
};

// Starts this device as the host of a local match: the game details, the transport's server,
// the players' records, and the host as player 0 in details slot 0 with the other slots
// reserved for joining players. False (and no transport left) when the server cannot start.
bool StartLocalHost(MpManager& mp, const SHostChoices& choices);

// Host: a client that finished its clock sync and is still connected takes the commands, the
// positions and the relayed messages from now on (the in-game state's player sync step calls
// this).
void MarkStartedClients(MpManager& mp);

} // namespace MpMatchLoop
