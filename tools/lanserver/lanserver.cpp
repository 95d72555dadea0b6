// lanserver: the match server: the game run headless (no window, no sound card) as the host of
// one match level on 127.0.0.1, with no player of its own (see LevelMatchServer.h); with
// "online" it is the online match server, without it a local-network host.
// Usage: lanserver [online [save folder [level]]] [--score-limit N] [--time-limit MINUTES]
// With "online", patch requests are answered with the "data.dat" of the save folder (default:
// the game's own, data/ in the working folder, which must also hold the game's data in
// app/native/data as a run folder does). The match is played on the multiplayer level given
// (default 0, the sample data set's one match level), to N kills (default 10; 0: none) or for
// MINUTES (default 0: no limit); once a match ended, the next starts when its results leave
// (online, after their 15 s countdown) or its players' quits were read (see LevelMatchServer).
// Runs until interrupted (SIGINT or SIGTERM), or until the game or the host fails to start
// (exit status 1, the reason on standard error).
#include "game/multiplayer/Comms.h"
#include "tools/lanserver/lib/LevelMatchServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t LanServerStop = 0;

void LanServerOnSignal(int)
{
    LanServerStop = 1;
}

// A whole number from `low` to `high`; false otherwise.
bool LanServerNumber(const char* text, long low, long high, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    lantest::LevelMatchServer::SOptions options;
    options.online = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const bool score = std::strcmp(argv[i], "--score-limit") == 0;
        const bool time = std::strcmp(argv[i], "--time-limit") == 0;
        if (score || time) {
            if (i + 1 >= argc || !LanServerNumber(argv[i + 1], 0, 999, score ? options.scoreLimit : options.timeLimit)) {
                std::fprintf(stderr, "lanserver: %s takes a number from 0 to 999\n", argv[i]);
                return 2;
            }
            ++i;
            continue;
        }
        switch (positional++) {
        case 0:
            options.online = std::strcmp(argv[i], "online") == 0;
            break;
        case 1:
            options.saveFolder = argv[i];
            break;
        case 2:
            if (!LanServerNumber(argv[i], 0, 99, options.level)) {
                std::fprintf(stderr, "lanserver: the level is a number from 0 to 99\n");
                return 2;
            }
            break;
        default:
            std::fprintf(stderr, "lanserver: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::signal(SIGINT, LanServerOnSignal);
    std::signal(SIGTERM, LanServerOnSignal);
    lantest::LevelMatchServer server;
    bool announced = false;
    const int status = server.Run(
        options, [] { return LanServerStop != 0; },
        [&](lantest::LevelMatchServer::EPhase phase) {
            if (phase == lantest::LevelMatchServer::HOSTING && !announced) {
                // A script or test reading the output waits for this line.
                announced = true;
                std::printf("lanserver: hosting on %s:%d%s, level %d, score limit %d, time limit %d; Ctrl-C stops\n",
                            options.bindAddress.c_str(), Comms::LOCAL_PORT,
                            options.online ? " (online match server)" : "", options.level, options.scoreLimit,
                            options.timeLimit);
            } else if (phase == lantest::LevelMatchServer::HOSTING) {
                std::printf("lanserver: the next match is up\n");
            } else if (phase == lantest::LevelMatchServer::RESULTS) {
                std::printf("lanserver: the match ended; the next starts once its players are gone\n");
            }
            std::fflush(stdout);
        });
    if (server.Phase() == lantest::LevelMatchServer::FAILED)
        std::fprintf(stderr, "lanserver: %s\n", server.Error().c_str());
    else if (server.Phase() == lantest::LevelMatchServer::STARTING && status != 0)
        std::fprintf(stderr, "lanserver: the game did not start (its output above says why; the working folder "
                             "must hold the game's data in app/native/data)\n");
    return status;
}
