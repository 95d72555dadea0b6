// lanserver: the game's host code run headless on 127.0.0.1 (see LanTestServer.h).
// Usage: lanserver [online [save folder [level]]]: with "online", patch requests are answered
// with the "data.dat" of the save folder (default: the working folder), and the match is played
// on the multiplayer level given (default 1; the sample data set has level 0 only). Runs until
// interrupted.
#include "game/app/AppGlobals.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t LanServerStop = 0;

void LanServerOnSignal(int)
{
    LanServerStop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    lantest::LanTestServer::SOptions options;
    options.online = argc > 1 && std::strcmp(argv[1], "online") == 0;
    if (argc > 2)
        strSavePath = std::string(argv[2]) + "/";
    if (argc > 3) {
        char* end = nullptr;
        const long level = std::strtol(argv[3], &end, 10);
        if (end == argv[3] || *end != 0 || level < 0 || level > 99) {
            std::fprintf(stderr, "lanserver: the level is a number from 0 to 99\n");
            return 2;
        }
        options.level = int(level);
    }
    lantest::LanTestServer server;
    if (!server.Start(options)) {
        std::fprintf(stderr, "lanserver: cannot bind 127.0.0.1:%d\n", Comms::LOCAL_PORT);
        return 1;
    }
    std::signal(SIGINT, LanServerOnSignal);
    std::signal(SIGTERM, LanServerOnSignal);
    std::printf("lanserver: hosting on 127.0.0.1:%d%s; Ctrl-C stops\n", Comms::LOCAL_PORT,
                options.online ? " (online match server)" : "");
    std::fflush(stdout);  // a script or test reading the output waits for this line
    const timespec frame = {0, 33 * 1000 * 1000};
    while (!LanServerStop) {
        server.Step();
        nanosleep(&frame, nullptr);
    }
    server.Stop();
    return 0;
}
