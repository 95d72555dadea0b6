// MatchFrameSteps: the multiplayer manager's side of the states' match steps, by the names the
// in-game, loading, confirm and in-game menu states give them (LevelHooks::MatchStep). The
// default level hooks answer through it, so a real match exchanges its messages, ends in the
// results screen and loses its connection into the in-game lost-connection screen; tests that
// script the level install hooks of their own and never reach it.
//
// Steps the level's own frame already runs (the freeze rescues, the power-up respawns) and
// steps this tree has nothing behind yet (the player control switches of a match, the lobby's
// online state) do nothing here. Main thread only.
#pragma once

namespace MatchFrameSteps {

// This device hosts the match.
bool IsHost();
// Runs one named step. Answers the checks ("MP_CheckEndGame", "EndOfMatchFlag",
// "MP_ClientSync", "OwnIdUnassigned", "ConnectionTypeIs2", "IsOnlineMatch") and whether a
// screen was raised ("UpdateConnectivity", "ShowMatchResults"); false for the others, for
// unknown names and without a manager.
bool Run(const char* name);

} // namespace MatchFrameSteps
