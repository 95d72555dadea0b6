// The online road end to end: the real program, headless, goes from the main menu through the
// login screen and its panel, the online menu and quick play into a room it creates, against our
// web and lobby test servers on 127.0.0.1. A second player (a lobby client of the test's own)
// lists the rooms, joins that one and says it is ready; the program's player launches from the
// room; the lobby names our LAN match server; both players' transports reach it, and the
// program's player goes on through the connect and wait screens to the level loading state. The
// top state of every frame is recorded.
#include "game/app/BuiltInKeys.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "online/CLobbySkin.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/QorvexManager.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/lanserver/lib/LanTestServer.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class OnlineMatchTest : public e2e::COnlineRunTest
{
};

TEST_F(OnlineMatchTest, TwoPlayersMeetInARoomAndTheLaunchReachesTheMatchServer)
{
    // The LAN match server in online mode; its manager is made before the program's, whose
    // manager is then the one the screens use.
    lantest::LanTestServer match;
    lantest::LanTestServer::SOptions matchOptions;
    matchOptions.online = true;
    matchOptions.name = "match";
    matchOptions.level = 0;  // the sample set's one match level
    if (!match.Start(matchOptions))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";

    e2e::CLobbyGuest guest;
    int guestSocket = -1;  // the second player's transport
    bool guestReached = false;  // the match server answered the second player's transport

    std::vector<std::string> tops;
    int frames = 0;
    bool launchAsked = false;
    int loadingFrames = 0;
    bool gameReachedMatch = false;
    std::string guestServer;
    int guestServerPort = 0;

    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        match.Step();

        StepToRoom(top);

        // The second player, once the program's player has made the room; the launch names
        // the match server.
        CLobbySkin* host = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        guest.Frame(top, host, lobbyPort);
        if (guest.Step() == e2e::CLobbyGuest::LAUNCHED && guestServerPort == 0) {
            guestServer = guest.Lobby()->GetGameServerAddress();
            guestServerPort = guest.Lobby()->GetGameServerPort();
        } else if (guest.Step() == e2e::CLobbyGuest::LAUNCHED && !guestReached) {
            // The transport's first word to the match server: its probe, sent each frame from
            // the second player's own socket to the address the lobby named, until the server
            // answers it.
            if (guestSocket < 0) {
                guestSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
                sockaddr_in any{};
                any.sin_family = AF_INET;
                any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::bind(guestSocket, reinterpret_cast<sockaddr*>(&any), sizeof(any));
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(std::uint16_t(guestServerPort));
            inet_pton(AF_INET, guestServer.c_str(), &to.sin_addr);
            std::uint8_t probe[4];
            for (int i = 0; i < 4; ++i)
                probe[i] = std::uint8_t(BuiltInKeys::LanGameIdentifier >> (8 * i));
            ::sendto(guestSocket, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            std::uint8_t answer[1500];
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            if (::recvfrom(guestSocket, answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength) > 0 &&
                from.sin_port == to.sin_port)
                guestReached = true;
        }

        // The creator launches once the room shows everyone ready (what the start button does).
        if (top == "room" && !launchAsked && host && host->GetPlayerCount() == 2 &&
            GS_OnlineHostGame::EveryoneReady(*host) && guest.Step() == e2e::CLobbyGuest::WAIT_LAUNCH) {
            launchAsked = true;
            e2e::SendToTop("ButLobby: Start");
        }
        if (top == "loading" && ++loadingFrames == 1) {
            for (int slot = 0; match.Transport() && slot < Comms::MAX_DEVICES; ++slot)
                gameReachedMatch = gameReachedMatch || match.Transport()->IsDeviceConnected(slot);
            platform::ScriptExit();
        }
        if (frame > 4000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    EXPECT_LT(frames, 4000) << "the road did not end in the loading state";

    // The road through the screens, one entry per change of the top state.
    const std::vector<std::string> road = {"login",        "login-panel", "online-menu", "quick-play",
                                           "room",         "connect",     "waiting-start", "loading"};
    const std::vector<std::string> seen = e2e::RoadThrough(tops, road);
    EXPECT_EQ(road, seen) << ::testing::PrintToString(tops);

    // The second player met the room, heard the launch and the match server, and reached it.
    EXPECT_EQ(2, lobby.ConnectionCount()) << "one lobby stream per player";
    EXPECT_EQ(1, guest.rooms);
    EXPECT_EQ("127.0.0.1", guestServer);
    EXPECT_EQ(Comms::LOCAL_PORT, guestServerPort);
    EXPECT_TRUE(guestReached) << "the second player's transport reached the match server";
    EXPECT_TRUE(gameReachedMatch) << "the program's player is a device of the match server while loading";
    // The password never reaches the output.
    EXPECT_EQ(std::string::npos, out.find("s3cret"));

    if (guestSocket >= 0)
        ::close(guestSocket);
    guest.Reset();
    match.Stop();
}

} // namespace
