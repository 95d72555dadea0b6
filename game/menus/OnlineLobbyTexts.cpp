/*
 * Converts room and player parameters to and from number texts separated by bars, and finds the
 * strings and icons that a lobby row shows. Both parsers move a cursor through the text with
 * LobbyTextsReadInt and hand values out only after every number was read and nothing is left, so a
 * failed parse leaves the defaults. The formatters write the fields in the order the parsers read
 * them.
 */
#include "game/menus/OnlineLobbyTexts.h"

#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace OnlineLobbyTexts {

namespace {

// One decimal number at text, then "|" or the end; false for anything else.
bool LobbyTextsReadInt(const char*& text, int& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    if (*end != '|' && *end != '\0')
        return false;
    value = int(v);
    // For "3|1" the first call gives 3 and leaves text at "1"; the second gives 1 and leaves it at
    // the end, where a further call fails.
    text = *end == '|' ? end + 1 : end;
    return true;
}

} // namespace

bool ParseRoomParameters(const char* text, SRoomParameters& out)
{
    out = SRoomParameters();
    int v[9] = {};
    const char* at = text;
    for (int i = 0; i < 9; ++i)
        if (!LobbyTextsReadInt(at, v[i]))
            return false;
    // The ninth read already stepped over a trailing bar, so only further content fails here.
    if (*at != '\0')
        return false;
    out.level = v[0];
    out.gameMode = v[1];
    out.timeLimit = v[2];
    out.fragLimit = v[3];
    out.maxPlayers = v[4];
    out.aimAssist = v[5] != 0;
    out.weaponsStay = v[6] != 0;
    out.friendlyFire = v[7] != 0;
    out.rageMode = v[8] != 0;
    return true;
}

bool ParsePlayerParameters(const char* text, int& team, int& evolutions, int& xp)
{
    team = evolutions = xp = 0;
    int v[3] = {};
    const char* at = text;
    for (int i = 0; i < 3; ++i)
        if (!LobbyTextsReadInt(at, v[i]))
            return false;
    if (*at != '\0')
        return false;
    team = v[0];
    evolutions = v[1];
    xp = v[2];
    return true;
}

std::string FormatRoomParameters(const SRoomParameters& p)
{
    // Five ints of up to 11 characters, four flags, eight bars and the terminator take at most 68
    // bytes, so nothing is cut.
    char text[160];
    std::snprintf(text, sizeof(text), "%d|%d|%d|%d|%d|%d|%d|%d|%d", p.level, p.gameMode, p.timeLimit, p.fragLimit,
                  p.maxPlayers, p.aimAssist ? 1 : 0, p.weaponsStay ? 1 : 0, p.friendlyFire ? 1 : 0,
                  p.rageMode ? 1 : 0);
    return text;
}

std::string FormatPlayerParameters(int team, int evolutions, int xp)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%d|%d|%d", team, evolutions, xp);
    return text;
}

int GameModeStringId(int gameMode)
{
    return gameMode >= 0 && gameMode < CLevelsManager::GAME_MODES ? CLevelsManager::gameMods[gameMode] : -1;
}

int GameModeIcon(int gameMode, bool rageMode)
{
    // Both tables are indexed by game mode; mode 4 has the same icon with and without rage mode.
    static const int icons[GameModes] = {235, 234, 236, 238, 237};
    static const int rageIcons[GameModes] = {240, 239, 241, 242, 237};
    if (gameMode < 0 || gameMode >= GameModes)
        return -1;
    return rageMode ? rageIcons[gameMode] : icons[gameMode];
}

std::string LevelTitle(int level)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const int id = levels ? levels->GetMPLevelTitleStr(level) : -1;
    const char* title = id >= 0 && Application::HasInstance() ? Application::GetInstance()->GetString(id) : nullptr;
    return title ? std::string(title) : std::string();
}

std::string NameBeforeLastBar(const char* name)
{
    if (!name)
        return std::string();
    // The length is cut before the search, so a bar after the 49th character is not seen.
    // "Bob|12|7" becomes "Bob|12", and a name without a bar stays whole.
    std::string text(name, strnlen(name, NameChars));
    const size_t bar = text.rfind('|');
    return bar == std::string::npos ? text : text.substr(0, bar);
}

} // namespace OnlineLobbyTexts
