/*
 * Holds the installed game as a plain pointer and answers each folder or version request through
 * it, or with a fallback while none is installed.
 */
#include "online/IOnlineGame.h"

#include <cstdlib>

namespace {
IOnlineGame* s_game = nullptr;

std::string DefaultKeyFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over: with XDG_CONFIG_HOME set to cfg and HOME to /home/u, the
    // result is /home/u/.config/online-keys.
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/online-keys";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/online-keys";
    return "online-keys";
}
} // namespace

std::string IOnlineGame::GetKeyFolder() const
{
    return DefaultKeyFolder();
}

namespace OnlineGame {
void Install(IOnlineGame* game) { s_game = game; }
IOnlineGame* Get() { return s_game; }
std::string DataFolder() { return s_game ? s_game->GetDataFolder() : std::string("."); }
std::string SaveFolder() { return s_game ? s_game->GetSaveFolder() : std::string("."); }
std::string KeyFolder() { return s_game ? s_game->GetKeyFolder() : DefaultKeyFolder(); }
std::string Version() { return s_game ? s_game->GetVersion() : std::string(); }
} // namespace OnlineGame
