// onlineserver: runs our web and configuration service and our lobby server on 127.0.0.1 for
// trying the game's online screens by hand (scripts/online.sh runs it with the game).
// Usage: onlineserver [--user name:password]... [web port [lobby port [match server port]]];
// each --user adds an account the login accepts. "oconf.bar" then names "QorvexURL:
// http://127.0.0.1/..." (the client's test port seam points at the web port, or the web port is
// the client's own, 80), the web service answers the lobby's address, and the lobby names the
// match server (by default on the game's LAN port, where `lanserver online` hosts). Runs until
// interrupted.
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t OnlineServerStop = 0;

void OnlineServerOnSignal(int)
{
    OnlineServerStop = 1;
}

// The port the game's LAN transport hosts on (the game's own constant; the servers share no
// code with it).
const int MatchServerPort = 7891;

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> users;
    std::vector<int> ports;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
            const std::string account = argv[++i];
            const size_t colon = account.find(':');
            if (colon == std::string::npos || colon == 0) {
                std::fprintf(stderr, "onlineserver: --user takes name:password\n");
                return 2;
            }
            users.emplace_back(account.substr(0, colon), account.substr(colon + 1));
        } else {
            ports.push_back(std::atoi(argv[i]));
        }
    }
    onlinetest::WebTestServer server;
    server.SetConfig({{"QorvexURL", "http://127.0.0.1/qorvex/service.php"}, {"type", "1"}, {"QXPHPVerNo", "2"}});
    int uid = 100;
    for (const auto& user : users)
        server.AddUser(user.first, user.second, uid++);
    // The login's later requests: the first game's reward already given, no stored avatar, an
    // empty ranking.
    server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    server.SetReply(101, "f|101|r|s||");
    const int port = server.Start(ports.size() > 0 ? ports[0] : 0);
    if (port < 0) {
        std::fprintf(stderr, "onlineserver: cannot listen\n");
        return 1;
    }
    onlinetest::LobbyTestServer lobby;
    const int lobbyPort = lobby.Start(ports.size() > 1 ? ports[1] : 0);
    if (lobbyPort < 0) {
        std::fprintf(stderr, "onlineserver: cannot listen for the lobby\n");
        return 1;
    }
    lobby.SetMatchServer("127.0.0.1", 1, ports.size() > 2 ? ports[2] : MatchServerPort);
    // The lobby knows each player by the name chosen for the account, not by its number.
    uid = 100;
    for (const auto& user : users)
        lobby.SetAccountName(std::to_string(uid++), user.first);
    server.SetLobbyAddress("127.0.0.1:" + std::to_string(lobbyPort));
    std::signal(SIGINT, OnlineServerOnSignal);
    std::signal(SIGTERM, OnlineServerOnSignal);
    std::printf("onlineserver: web on 127.0.0.1:%d, lobby on 127.0.0.1:%d, %zu accounts; Ctrl-C stops\n", port,
                lobbyPort, users.size());
    std::fflush(stdout);
    while (!OnlineServerStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lobby.Stop();
    server.Stop();
    return 0;
}
