// onlineserver: runs our web and configuration service on 127.0.0.1 for trying the game's
// online screens by hand. Usage: onlineserver [port]; "oconf.bar" then names
// "QorvexURL: http://127.0.0.1/..." and the client's test port seam points at the port.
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
    std::printf("onlineserver: listening on 127.0.0.1:%d; press Enter to stop\n", port);
    std::getchar();
    server.Stop();
    return 0;
}
