// Lobby texts as the online room, search and quick-play screens meet them, and avatar texts as
// the login panel and the rankings screen do. The input is lines: each line is a listed room
// (first byte: closed flag, the rest its parameters) and also a friend or room name; the whole
// input is an avatar text. Traps: a parse that accepts a text whose formatted form parses to
// other values, a mode icon or name string for a mode outside 0..4, a shown name above 49
// characters, quick play choosing a room outside the list, or an accepted avatar that is not a
// PNG or JPEG picture within the cap.
#include "fuzz/FuzzTarget.h"
#include "game/app/GameUtils.h"
#include "game/menus/OnlineAvatar.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_OnlineQuickPlay.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void FuzzOnlineRoomText(const std::string& text)
{
    OnlineLobbyTexts::SRoomParameters p;
    if (OnlineLobbyTexts::ParseRoomParameters(text.c_str(), p)) {
        OnlineLobbyTexts::SRoomParameters again;
        const std::string formatted = OnlineLobbyTexts::FormatRoomParameters(p);
        if (!OnlineLobbyTexts::ParseRoomParameters(formatted.c_str(), again) || again.level != p.level ||
            again.gameMode != p.gameMode || again.maxPlayers != p.maxPlayers || again.rageMode != p.rageMode)
            std::abort();
    }
    const bool listedMode = p.gameMode >= 0 && p.gameMode < OnlineLobbyTexts::GameModes;
    if (listedMode != (OnlineLobbyTexts::GameModeIcon(p.gameMode, p.rageMode) >= 0) ||
        listedMode != (OnlineLobbyTexts::GameModeStringId(p.gameMode) >= 0))
        std::abort();
    if (OnlineLobbyTexts::NameBeforeLastBar(text.c_str()).size() > OnlineLobbyTexts::NameChars)
        std::abort();
}

} // namespace

OV_FUZZ_TARGET(fuzz_online_screens_lobby)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<GS_OnlineQuickPlay::SRoom> rooms;
    size_t start = 0;
    while (start <= input.size() && rooms.size() < 60) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        GS_OnlineQuickPlay::SRoom room;
        room.closed = !line.empty() && (line[0] & 1);
        room.parameters = line.size() > 1 ? std::string(line.c_str() + 1) : std::string();
        FuzzOnlineRoomText(room.parameters);
        rooms.push_back(room);
        start = end + 1;
    }
    g_nRandomSeed = size > 0 ? data[0] : 1;
    const int chosen = GS_OnlineQuickPlay::ChooseRoom(rooms);
    if (chosen < -1 || chosen >= int(rooms.size()))
        std::abort();

    std::vector<char> bytes;
    if (OnlineAvatar::DecodeAvatarText(std::string(input.c_str()).c_str(), bytes)) {
        const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
        const bool jpeg = bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0;
        if ((!png && !jpeg) || bytes.size() > size_t(OnlineAvatar::MaxBytes))
            std::abort();
    }
    return 0;
}
