// IOnlineGame: what the online client needs of the game, behind one interface that the game
// installs at start-up (the online library includes no game header). Until one is installed the
// client works in the current folder with an empty version. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IOnlineGame
{
public:
    // The data folder holding "oconf.bar", and the save folder for "serverConfig.sav" and
    // "profile.sav"; each without a trailing "/".
    virtual std::string GetDataFolder() const = 0;
    virtual std::string GetSaveFolder() const = 0;
    // A private folder of this user's outside the save folder, for the secrets that hide what
    // the saves keep (a copy of the save folder alone then tells them nothing); without a
    // trailing "/", made by whoever writes there. By default the user's configuration folder
    // ($XDG_CONFIG_HOME, else $HOME/.config) holds it as "online-keys"; without either, the
    // current folder's "online-keys".
    virtual std::string GetKeyFolder() const;
    // The game's version text, as the configuration service knows it.
    virtual std::string GetVersion() const = 0;

    // The multiplayer progression the leaderboard keeps in step with the service. Until the game
    // overrides them there is no progression to keep: the XP cap is 0 (no cap).
    // The XP of the last level: uploads never claim more.
    virtual int32_t GetMaxLevelXp() const { return 0; }
    // The total XP and evolve count the service holds; the level follows from them.
    virtual void SetProgression(int32_t /*totalXp*/, int32_t /*evolveCount*/) {}
    virtual void SetTotalXp(int32_t /*totalXp*/) {}
    // The first-achievement bonus was granted: the manager's flag and local achievement id,
    // marked available and done, then saved.
    virtual void GrantAchievementBonus(int /*achievementId*/) {}

protected:
    ~IOnlineGame() = default;
};

// A row's avatar picture: the game's texture behind a handle that the online client only keeps
// and releases; the game's side removes the texture from its manager when the last handle goes.
class IOnlineAvatar
{
public:
    virtual ~IOnlineAvatar() = default;
};
using AvatarHandle = std::shared_ptr<IOnlineAvatar>;

namespace OnlineGame {
// Installs the game's side (null removes it); the game outlives every online object.
void Install(IOnlineGame* game);
IOnlineGame* Get();
std::string DataFolder();
std::string SaveFolder();
std::string KeyFolder();
std::string Version();
} // namespace OnlineGame
