// LevelMatchServer: the match server the lanserver tool runs, online or as a local-network host
// (SOptions::online, true by default; the tool sets it from its "online" argument): the whole game run
// headless (no window, the null sound output) that hosts one match level as a LAN host does,
// but with no player of its own. It loads the level through the game's own loading and in-game
// states, so the host's code keeps the players' places, flies and judges their shots, melee and
// explosions, counts kills and deaths and ends the match on its score or time limit, sending
// the results, on the level its clients play.
//
// No player of its own: the server's local player id is -1, and all ten player ids are reserved
// for the devices that join (the first to join is player 0). The level still makes its own
// player object, as every level does; the server keeps it disabled, out of every shot's way.
// When a match has ended (its results are up), the server starts the next match on the same
// level once the results went away (online: after their 15 s countdown) or its players are gone
// (in local-network mode the server reads its devices' datagrams under the results itself, their
// quits among them: see AfterFrame). Main thread only; one per process.
#pragma once

#include <functional>
#include <string>

namespace lantest {

class LevelMatchServer
{
public:
    struct SOptions
    {
        std::string bindAddress = "127.0.0.1";
        std::string name = "match-server";
        int level = 0;       // the multiplayer level's index in the data's level list
        int gameType = 0;
        int playerLimit = 4;
        int scoreLimit = 10;  // kills, 0 = none
        int timeLimit = 0;    // minutes, 0 = none
        // Online: the patch requests of the clients are answered with the save folder's
        // "data.dat"; the game's own save folder (data/ in the working folder) otherwise.
        bool online = true;
        std::string saveFolder;
    };

    // The states of a server's run, as Run reports them.
    enum EPhase
    {
        STARTING,  // the game starts
        LOADING,   // the host is up, its level loads (the transport reads nothing yet)
        HOSTING,   // the level is up: devices join and play
        RESULTS,   // the match ended; its results are up until they leave or its players are gone
        FAILED
    };

    // Runs the server until `stop` answers true (asked after every frame); the exit status
    // (0, or 1 when the game or the host did not start or the level is not in the data).
    // `onPhase` is told each change of phase.
    int Run(const SOptions& options, const std::function<bool()>& stop,
            const std::function<void(EPhase)>& onPhase = nullptr);

    // One step of the server after a game frame (Run's frame hook): starts the host and the
    // level once the game is up, keeps its own body out of the match, and starts the next
    // match once the last one's results left or its players are gone.
    void AfterFrame();
    EPhase Phase() const { return m_phase; }
    // Why the server failed, once FAILED.
    const std::string& Error() const { return m_error; }

private:
    bool StartMatch();
    void SetPhase(EPhase phase);

    SOptions m_options;
    EPhase m_phase = STARTING;
    std::string m_error;
    std::function<void(EPhase)> m_onPhase;
};

} // namespace lantest
