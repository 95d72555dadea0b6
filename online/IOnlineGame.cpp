#include "online/IOnlineGame.h"

namespace {
IOnlineGame* s_game = nullptr;
}

namespace OnlineGame {
void Install(IOnlineGame* game) { s_game = game; }
IOnlineGame* Get() { return s_game; }
std::string DataFolder() { return s_game ? s_game->GetDataFolder() : std::string("."); }
std::string SaveFolder() { return s_game ? s_game->GetSaveFolder() : std::string("."); }
std::string Version() { return s_game ? s_game->GetVersion() : std::string(); }
} // namespace OnlineGame
