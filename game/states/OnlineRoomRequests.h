// OnlineRoomRequests: the lobby requests that the online menu, quick play and the room search
// share when they make, change or join a room: the match's game details taken from the room's
// choices, the room query (level, game mode), the player's parameters with its team (2 for the
// room's creator, 1 for a joining player) and the lobby calls themselves. The local team is the
// multiplayer manager's team choice. Each function does nothing where the manager or lobby it
// needs is missing. Main thread only.
#pragma once

#include "game/menus/OnlineLobbyTexts.h"

#include <string>

class CLobbyParameterAndQuery;
class CLobbySkin;

namespace OnlineRoomRequests {

constexpr int CREATOR_TEAM = 2;
constexpr int JOINER_TEAM = 1;

// The lobby of the online manager, or null.
CLobbySkin* Lobby();
// "%d|%d|%d" of the team and the player's leaderboard evolutions and XP (0 without a board).
std::string PlayerParameters(int team);
// The match choices of the menus (level, mode, limits and switches) as room parameters.
OnlineLobbyTexts::SRoomParameters MenuChoices();
// The multiplayer manager's game details from the room's choices (reset first, the team and
// flag bytes derived from the mode) and the settings' multiplayer aim-assist flag.
void SetGameDetails(const OnlineLobbyTexts::SRoomParameters& room);
// The room's query: parameter 0 the level, parameter 1 the game mode, as decimal texts.
void FillRoomQuery(CLobbyParameterAndQuery& query, const OnlineLobbyTexts::SRoomParameters& room);
// The creator's side of a room about to be made or changed: the local team is the creator's,
// the lobby's current room record carries the creation byte and the room's player limit (both
// travel in the create request), and no loadout is pending.
void PrepareOwnRoom(CLobbySkin& lobby, int maxPlayers);
// Asks the lobby to make the room (creating state) with the creator's player parameters.
void CreateRoom(CLobbySkin& lobby, const OnlineLobbyTexts::SRoomParameters& room);
// Asks the lobby to join the room of the list (joining state) with the joiner's player
// parameters; the local team is the joiner's.
void JoinRoom(CLobbySkin& lobby, int room);
// The screen that follows a room made or joined: the room itself when the room's mode brings
// its own weapons (rage mode, the fourth mode: the loadout is reset), else the loadout screen.
void EnterRoomOrLoadout(bool ownWeapons);

} // namespace OnlineRoomRequests
