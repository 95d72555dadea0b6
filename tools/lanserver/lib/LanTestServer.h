// LanTestServer: the game's own host code (MpManager and its transport) run headless on
// 127.0.0.1 with no level, for the tests of the menus, the online client and the LAN match
// (LanMatchTest), which step it in their own process (the lanserver tool runs LevelMatchServer,
// which loads the match level). It answers probes and device details, gives joining devices a
// player id and the start-loading message, pings them, runs the clock sync and start of each
// client that reports it finished loading, relays and applies match messages, and in online
// mode answers patch requests with the patch stored in its save folder. One Step is one host
// frame. Main thread only.
#pragma once

#include "game/multiplayer/MpManager.h"

#include <string>

namespace lantest {

// What both match servers start their host with.
struct SHostStart
{
    std::string bindAddress;
    std::string name;
    int level = 0;
    int gameType = 0;
    int playerLimit = 4;
    int scoreLimit = 10;
    int timeLimit = 0;
    bool online = false;
    int logPriority = 3;
};

// Gives the manager the match's details and starts its transport as the host bound on the
// address, in the game state (online: patch requests answered with the save folder's patch).
// False when the socket could not be bound; the transport is ended again then. The players'
// slots are the caller's.
bool StartHostTransport(MpManager& mp, const SHostStart& start);

class LanTestServer
{
public:
    struct SOptions
    {
        std::string bindAddress = "127.0.0.1";
        std::string name = "lan-test-server";
        int level = 1;
        int gameType = 0;
        int playerLimit = 4;
        int scoreLimit = 10;
        int timeLimit = 0;
        // Online: every device is a client of this match server, which answers patch requests
        // with the patch read from the save folder's "data.dat" at start.
        bool online = false;
    };

    // Starts the host; false when its socket could not be bound.
    bool Start(const SOptions& options);
    // One host frame: the transport's update, the messages, the clock sync, the packets.
    void Step();
    void Stop();

    MpManager& Manager() { return m_manager; }
    Comms* Transport() { return m_manager.GetComms(); }

private:
    // The headless host has no screens of its own: whatever states the process shows (a game
    // run beside it in a test) never hold up its transport.
    class CHeadlessHostManager : public MpManager
    {
    public:
        bool IsTopStateKind(int) const override { return false; }
    };
    CHeadlessHostManager m_manager;
};

} // namespace lantest
