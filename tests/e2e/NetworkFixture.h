// What the end-to-end tests of the LAN and online roads share: the top state named by what it
// is (for the record of a run's road), a text event handed to the top state, a network namespace
// of the test's own, and the online tests' web and lobby servers on 127.0.0.1.
#pragma once

#include "game/multiplayer/Comms.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSereverConfig.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

// The top state by what it is.
inline std::string NetworkTopName()
{
    if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
        return "none";
    vqGameState* top = Application::GetInstance()->CurrentState();
    if (dynamic_cast<GS_OnlineLoginPanel*>(top))
        return "login-panel";
    if (dynamic_cast<GS_OnlineLogin*>(top))
        return "login";
    if (dynamic_cast<GS_OnlineMenu*>(top))
        return "online-menu";
    if (dynamic_cast<GS_OnlineQuickPlay*>(top))
        return "quick-play";
    if (dynamic_cast<GS_OnlineHostGame*>(top))
        return "room";
    if (dynamic_cast<GS_OnlineClientConnectToServer*>(top))
        return "connect";
    if (dynamic_cast<GS_OnlineClientWaitingStart*>(top) || dynamic_cast<GS_ClientWaitingStart*>(top))
        return "waiting-start";
    if (dynamic_cast<GS_ClientWaitingRoom*>(top))
        return "host-list";
    if (dynamic_cast<GS_ConnectionLost*>(top))
        return "connection-lost";
    if (top->isKindOf(GS_EndMultiplayer::KIND))
        return "results";
    if (top->isKindOf(GSK_INGAME))
        return "in-game";
    if (top->isKindOf(GSK_LOADING))
        return "loading";
    if (top->isKindOf(GSK_MENU))
        return "menu";
    if (top->isKindOf(GSK_SPLASH))
        return "splash";
    return "kind " + std::to_string(TopKind());
}

// A text event (a button's, a screen change) to the top state, as the menus send it.
inline void SendToTop(const char* event)
{
    Application::GetInstance()->CurrentState()->OnEvent(vqGameState::EngineString(event));
}

// A network namespace of the calling thread's own (and of the threads and processes it starts
// after), with loopback up: the match server and the transport use fixed ports, and other test
// programs on the machine never meet them there. Enter() is false when none can be had; Leave()
// goes back to the namespace the thread had.
class COwnNetwork
{
public:
    ~COwnNetwork() { Leave(); }
    bool Enter()
    {
        m_shared = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_shared < 0 || ::unshare(CLONE_NEWNET) != 0)
            return false;
        m_own = true;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        if (fd >= 0)
            ::close(fd);
        if (!up)
            Leave();
        return up;
    }
    void Leave()
    {
        if (m_own) {
            EXPECT_EQ(0, ::setns(m_shared, CLONE_NEWNET));
        }
        m_own = false;
        if (m_shared >= 0)
            ::close(m_shared);
        m_shared = -1;
    }

private:
    int m_shared = -1;
    bool m_own = false;
};

// The online road's servers: our web and lobby test servers on 127.0.0.1, a user "neo", the
// lobby naming our LAN match server, the game's online configuration file, and every host name
// the game looks up answered with them; in a network namespace of the test's own when one can
// be had (else on the shared loopback).
class COnlineRunTest : public CRunFolderTest
{
protected:
    void SetUp() override
    {
        CRunFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_network.Enter();
        webPort = web.Start();
        lobbyPort = lobby.Start();
        ASSERT_GT(webPort, 0);
        ASSERT_GT(lobbyPort, 0);
        web.SetConfig({{"QorvexURL", "http://svc.test/qx/service.php"},
                       {"type", "2"},
                       {"QXPHPVerNo", "7"},
                       {"QorvexMPURL", "http://lobby.test:9000/"}});
        web.AddUser("neo", "s3cret", 12);
        web.SetLobbyAddress("lobby.test:" + std::to_string(lobbyPort));
        // The first game's reward is already given; no avatar is stored.
        web.SetReply(63, "f|63|r|s|p1^Another game^3|");
        web.SetReply(70, "f|70|r|s|d|mine|t|100|");
        web.SetReply(101, "f|101|r|s||");
        lobby.SetMatchServer("127.0.0.1", 3, Comms::LOCAL_PORT);
        std::ofstream(m_data + "oconf.bar", std::ios::binary)
            << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";
        OVQorvexSereverConfig::ResetForTests();
        OVQorvexHttp::SetPortForTests(webPort);
        HostLookup::SetResolverForTests(onlinetestsupport::Resolve);
        HostLookup::ClearCache();
        OVQorvexMPLobby::SetPingEnabledForTests(false);
    }
    void TearDown() override
    {
        OVQorvexMPLobby::SetPingEnabledForTests(true);
        HostLookup::SetResolverForTests(nullptr);
        OVQorvexHttp::SetPortForTests(0);
        OVQorvexSereverConfig::ResetForTests();
        CRunFolderTest::TearDown();
        m_network.Leave();
    }

    onlinetest::WebTestServer web;
    onlinetest::LobbyTestServer lobby;
    int webPort = 0;
    int lobbyPort = 0;

private:
    COwnNetwork m_network;
};

} // namespace e2e
