// IOnlineGame: what the online client needs of the game, behind one interface that the game
// installs at start-up (the online library includes no game header). Until one is installed the
// client works in the current folder with an empty version. Main thread only.
#pragma once

#include <string>

class IOnlineGame
{
public:
    // The data folder holding "oconf.bar", and the save folder for "serverConfig.sav" and
    // "profile.sav"; each without a trailing "/".
    virtual std::string GetDataFolder() const = 0;
    virtual std::string GetSaveFolder() const = 0;
    // The game's version text, as the configuration service knows it.
    virtual std::string GetVersion() const = 0;

protected:
    ~IOnlineGame() = default;
};

namespace OnlineGame {
// Installs the game's side (null removes it); the game outlives every online object.
void Install(IOnlineGame* game);
IOnlineGame* Get();
std::string DataFolder();
std::string SaveFolder();
std::string Version();
} // namespace OnlineGame
