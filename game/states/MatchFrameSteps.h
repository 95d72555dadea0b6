// MatchFrameSteps: the multiplayer manager's side of the states' match steps, by the names the
// in-game, loading, confirm and in-game menu states give them (LevelHooks::MatchStep). The
// default level hooks answer through it, so a real match exchanges its messages, ends in the
// results screen and loses its connection into the in-game lost-connection screen. Tests that
// script the level install hooks of their own, which either record the steps instead
// (LevelFlowFixture) or play no match (InMatch answers false), and so never reach these steps;
// tests of the steps keep the default hooks (MatchTest) or call Run themselves (LanMatchTest).
//
// Every step the states name runs here, the host's freeze rescues and rounds and the match's
// player control switches among them. The host's power-up respawns and pick-up takes are no
// step: the level's own frame runs them (MpManager::MP_UpdateMpPowerUps, from CLevel_Match).
// Main thread only.
#pragma once

namespace MatchFrameSteps {

// This device hosts the match.
bool IsHost();
// Runs one named step. Answers the checks ("MP_CheckEndGame", "EndOfMatchFlag",
// "MP_ClientSync", "OwnIdUnassigned", "ConnectionTypeIs2", "IsOnlineMatch"), whether a
// screen was raised ("UpdateConnectivity", "UpdateLobbyConnectionStatus", "ShowMatchResults"),
// whether a remote player was shown ("UpdateClientEnablePlayers"), the change-team request was
// added ("MP_ClientAddRequestChangeTeam") or the statistics were uploaded ("ForceUpload");
// false for the others, for unknown names and without a manager.
bool Run(const char* name);

} // namespace MatchFrameSteps
