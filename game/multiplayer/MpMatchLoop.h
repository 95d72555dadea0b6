// The match as the game's states run it: the host's start from the menus' choices, and the
// named per-frame steps of the loading and in-game states mapped to the manager's calls. The
// level hooks hand their match steps here, so the in-game state, the headless test server
// and the tests drive one manager in the same order. Main thread only.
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

// One named step of the match around the level's update (the names the in-game and loading
// states use). `frameMs` is the frame's length. Returns the answer of the checks
// ("MP_CheckEndGame", "MP_ClientSync", "EndOfMatchFlag", "OwnIdUnassigned",
// "ConnectionTypeIs2": a Bluetooth transport); false for the others and for names it does
// not know.
bool RunStep(MpManager& mp, const char* name, int frameMs);

} // namespace MpMatchLoop
