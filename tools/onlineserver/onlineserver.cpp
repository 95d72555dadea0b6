// onlineserver: runs our web and configuration service and our lobby server on 127.0.0.1 for
// trying the game's online screens by hand (scripts/online.sh runs it with the game).
// Usage: onlineserver [--user name:password]... [--tls-port port] [--authority file]
//                     [web port [lobby port [match server port]]]
// Each --user adds an account the login accepts. The configuration service answers in plain
// HTTP on the web port (the game's built-in configuration address, port 80); the web service,
// which carries the passwords, speaks TLS on the TLS port (by default 443 beside a web port of
// 80, else one of the system's choosing), and the configuration names it "https://localhost/...".
// Its certificate for "localhost" is made as the server starts, with a key the TLS library makes
// then (nothing is read from the repository), and signed by that key: it is its own test
// authority. It is written to the authority file (default "service-authority.pem" in the working
// folder); a game trusts it only when its setting OV_TRUSTED_AUTHORITIES names that file. The web service answers the lobby's address, and the
// lobby names the match server (by default on the game's LAN port, where `lanserver online`
// hosts). Runs until interrupted.
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// The host the web service's address and certificate name (the game looks it up as it does the
// configuration host).
const char* const ServiceHost = "localhost";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> users;
    std::vector<int> ports;
    int tlsPort = -1;
    std::string authorityFile = "service-authority.pem";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
            const std::string account = argv[++i];
            const size_t colon = account.find(':');
            if (colon == std::string::npos || colon == 0) {
                std::fprintf(stderr, "onlineserver: --user takes name:password\n");
                return 2;
            }
            users.emplace_back(account.substr(0, colon), account.substr(colon + 1));
        } else if (std::strcmp(argv[i], "--tls-port") == 0 && i + 1 < argc) {
            tlsPort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--authority") == 0 && i + 1 < argc) {
            authorityFile = argv[++i];
        } else {
            ports.push_back(std::atoi(argv[i]));
        }
    }
    onlinetest::WebTestServer server;
    server.SetConfig({{"QorvexURL", std::string("https://") + ServiceHost + "/qorvex/service.php"},
                      {"type", "1"},
                      {"QXPHPVerNo", "2"}});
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
    onlinetest::STestCertificate certificate;
    if (!onlinetest::MakeTestCertificate(ServiceHost, certificate)) {
        std::fprintf(stderr, "onlineserver: cannot make the web service's certificate\n");
        return 1;
    }
    if (tlsPort < 0)
        tlsPort = port == 80 ? 443 : 0;
    const int securePort = server.StartSecure(certificate.certificatePem, certificate.keyPem, tlsPort);
    if (securePort < 0) {
        std::fprintf(stderr, "onlineserver: cannot listen for TLS on port %d\n", tlsPort);
        return 1;
    }
    // Written whole under another name, then renamed: a game never reads half of it.
    const std::string written = authorityFile + ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << certificate.certificatePem;
        if (!out.flush() || std::rename(written.c_str(), authorityFile.c_str()) != 0) {
            std::fprintf(stderr, "onlineserver: cannot write the test authority to %s\n", authorityFile.c_str());
            return 1;
        }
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
    std::printf("onlineserver: authority in %s (OV_TRUSTED_AUTHORITIES)\n", authorityFile.c_str());
    std::printf("onlineserver: web on 127.0.0.1:%d (configuration, plain HTTP) and %d (service, TLS), lobby on "
                "127.0.0.1:%d, %zu accounts; Ctrl-C stops\n",
                port, securePort, lobbyPort, users.size());
    std::fflush(stdout);
    while (!OnlineServerStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lobby.Stop();
    server.Stop();
    return 0;
}
