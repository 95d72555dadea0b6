// onlineserver: runs our web and configuration service and our lobby server on 127.0.0.1 for
// trying the game's online screens by hand. Usage: onlineserver [web port [lobby port [match
// server port]]]; "oconf.bar" then names "QorvexURL: http://127.0.0.1/..." (the client's test
// port seam points at the web port), and the web service answers the lobby's address.
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    onlinetest::WebTestServer server;
    server.SetConfig({{"QorvexURL", "http://127.0.0.1/qorvex/service.php"}, {"type", "1"}, {"QXPHPVerNo", "2"}});
    const int port = server.Start(argc > 1 ? std::atoi(argv[1]) : 0);
    if (port < 0) {
        std::fprintf(stderr, "onlineserver: cannot listen\n");
        return 1;
    }
    onlinetest::LobbyTestServer lobby;
    const int lobbyPort = lobby.Start(argc > 2 ? std::atoi(argv[2]) : 0);
    if (lobbyPort < 0) {
        std::fprintf(stderr, "onlineserver: cannot listen for the lobby\n");
        return 1;
    }
    lobby.SetMatchServer("127.0.0.1", 1, argc > 3 ? std::atoi(argv[3]) : 7891);
    server.SetLobbyAddress("127.0.0.1:" + std::to_string(lobbyPort));
    std::printf("onlineserver: web on 127.0.0.1:%d, lobby on 127.0.0.1:%d; press Enter to stop\n", port, lobbyPort);
    std::getchar();
    lobby.Stop();
    server.Stop();
    return 0;
}
