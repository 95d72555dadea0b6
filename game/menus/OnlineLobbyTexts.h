// The texts the online screens exchange through the lobby: room parameters ("%d|" times nine:
// level, game mode, time limit, frag limit, maximum players, aim assist, weapons stay, friendly
// fire, rage mode), player parameters ("%d|%d|%d": team, evolutions, XP), and the names of rooms
// and friends. They come from other players through the lobby server, so they are parsed
// bounded: a missing or malformed number fails the whole text, a level or game mode out of
// range shows an empty text and no icon, and names are cut to the table's 49 characters.
// Used by the room search, quick play and the friends list. Main thread only.
#pragma once

#include <string>

namespace OnlineLobbyTexts {

constexpr int GameModes = 5;
// The longest name a table cell shows.
constexpr size_t NameChars = 49;

struct SRoomParameters
{
    int level = -1;
    int gameMode = -1;
    int timeLimit = 0;
    int fragLimit = 0;
    int maxPlayers = 0;
    bool aimAssist = false;
    bool weaponsStay = false;
    bool friendlyFire = false;
    bool rageMode = false;
};

// False (out reset) unless the text holds nine decimal numbers separated by "|" (a trailing
// "|" allowed), each within 32 bits.
bool ParseRoomParameters(const char* text, SRoomParameters& out);
std::string FormatRoomParameters(const SRoomParameters& p);
std::string FormatPlayerParameters(int team, int evolutions, int xp);

// The name string id of a game mode (278 to 282), or -1 outside 0..4.
int GameModeStringId(int gameMode);
// The icon frame of a game mode, with rage mode's own icons; -1 outside 0..4.
int GameModeIcon(int gameMode, bool rageMode);
// The title of a multiplayer level, or "" when the level is not in the list, has no title or
// the string is missing.
std::string LevelTitle(int level);

// A room or friend name shown in a table: at most 49 characters, cut before its last "|".
std::string NameBeforeLastBar(const char* name);

} // namespace OnlineLobbyTexts

namespace OnlineLobbyTexts {

// Player parameters "%d|%d|%d" (team, evolutions, XP); false (all 0) unless the text holds
// exactly three numbers.
bool ParsePlayerParameters(const char* text, int& team, int& evolutions, int& xp);

} // namespace OnlineLobbyTexts
