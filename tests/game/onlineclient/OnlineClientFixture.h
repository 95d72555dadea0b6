// What the integration runs of the online client share: the whole game program, headless, driven
// through its screens by text events to the top state and by values set in the online client
// (the login's name and password, the menus' match choices), against our web and lobby test
// servers in this process, reached through the online client's test ports and resolver. These
// runs check what the client does on the online screens; they are not a player's road (the
// end-to-end runs in tests/e2e/ play that road by touch alone).
#pragma once

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/states/vqGameState.h"
#include "game/multiplayer/Comms.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/OVQorvexHttp.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/QorvexManager.h"
#include "online/HostLookup.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// A text event (a button's, a screen change) to the top state, as the menus send it.
inline void SendToTop(const char* event)
{
    Application::GetInstance()->CurrentState()->OnEvent(vqGameState::EngineString(event));
}
// The second player's lobby side, a lobby client of the test's own: once the program's player
// has made its room, it logs in, lists the rooms (through its filters, when it has some), joins
// the first and says it is ready, then waits for the launch, which names the match server.
class CLobbyGuest
{
public:
    enum EStep { LOGIN, LIST, JOIN, READY, WAIT_LAUNCH, LAUNCHED };

    // One frame; `host` is the program's lobby (null before it has one).
    void Frame(const std::string& top, CLobbySkin* host, int lobbyPort)
    {
        if (!m_lobby && top == "room" && host && host->GetRoomKind() == 1)
            m_lobby.reset(new CLobbySkin(_FRIEND_LIST(), ("socket://127.0.0.1:" + std::to_string(lobbyPort)).c_str(),
                                         "guestuser", 4711, 2));
        if (!m_lobby)
            return;
        CLobbySkin& g = *m_lobby;
        g.Update();
        const bool done = g.GetSubState() == ONLINE_SUB_DONE || g.GetSubState() == ONLINE_SUB_IDLE;
        switch (m_step) {
        case LOGIN:
            if (!m_sent) {
                g.SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
                g.IsHandleEventConnect();
                m_sent = true;
            } else if (g.GetLobbyState() == LOBBY_LOGIN && g.GetSubState() == ONLINE_SUB_DONE) {
                Next(LIST);
            }
            break;
        case LIST:
            if (!m_sent) {
                g.m_filterConditions.reset();
                if (m_filter < filters.size()) {
                    g.m_filterConditions.reset(new CLobbyParameterAndQuery());
                    for (const auto& c : filters[m_filter])
                        g.m_filterConditions->AddQueryCondition(c.first, CLobbyParameterAndQuery::CompareEqual,
                                                                c.second.c_str());
                }
                g.SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
                g.IsHandleEventFilterRoom_Condition();
                m_sent = true;
            } else if (g.GetLobbyState() == LOBBY_ROOM_LIST && done) {
                rooms = g.GetRoomCount();
                listed.push_back(rooms);
                if (++m_filter < filters.size())
                    m_sent = false;  // the next filter
                else
                    Next(JOIN);
            }
            break;
        case JOIN:
            if (!m_sent && rooms >= 1) {
                g.SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
                g.IsHandleEventJoinRoom(0, 3, "1|0|0");
                m_sent = true;
            } else if (m_sent && g.GetLobbyState() == LOBBY_IN_ROOM && done) {
                Next(READY);
            }
            break;
        case READY:
            if (!m_sent) {
                g.SetOnlineState(LOBBY_SET_READY, LOBBY_MAIN);
                g.IsHandleEventSetReady();
                m_sent = true;
            } else if (g.GetLobbyState() == LOBBY_SET_READY && g.GetSubState() == ONLINE_SUB_DONE) {
                g.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
                Next(WAIT_LAUNCH);
            }
            break;
        case WAIT_LAUNCH:
            if (g.GetLobbyState() == LOBBY_IN_GAME)
                Next(LAUNCHED);
            break;
        case LAUNCHED:
            break;
        }
    }
    EStep Step() const { return m_step; }
    CLobbySkin* Lobby() const { return m_lobby.get(); }
    void Reset() { m_lobby.reset(); }

    int rooms = -1;  // the rooms its last list showed
    // The searches before the join, each a list of conditions (parameter index, value) the
    // rooms must meet; none: one search for every room. The rooms each search found.
    std::vector<std::vector<std::pair<int, std::string>>> filters;
    std::vector<int> listed;

private:
    void Next(EStep step)
    {
        m_step = step;
        m_sent = false;
    }
    std::unique_ptr<CLobbySkin> m_lobby;
    EStep m_step = LOGIN;
    bool m_sent = false;
    size_t m_filter = 0;
};

// The online road's servers: our web and lobby test servers on 127.0.0.1, the users "neo" and
// "trinity", the lobby naming our LAN match server, the game's online configuration file, and
// every host name the game looks up answered with them; in a network namespace of the test's own
// when one can be had (else on the shared loopback). The configuration is plain HTTP; the web
// service, which carries the passwords, is "https://svc.test/..." on the web server's TLS port,
// with a certificate of a test authority made now, which the game trusts through its setting
// OV_TRUSTED_AUTHORITIES (as scripts/online.sh tells the game). A second player's process
// (started by a test with the servers' ports in OnlineGuestPortsVar, "web:lobby:tls", and the
// setting in its environment) uses that test's servers and network instead of starting its own.
const char* const OnlineGuestPortsVar = "OV_ONLINE_GUEST_PORTS";
// The game's setting that names the authorities it trusts instead of the system's.
const char* const TrustedAuthoritiesVar = "OV_TRUSTED_AUTHORITIES";

class COnlineRunTest : public CRunFolderTest
{
protected:
    void SetUp() override
    {
        CRunFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        const char* guestPorts = std::getenv(OnlineGuestPortsVar);
        if (guestPorts != nullptr) {
            ASSERT_EQ(3, std::sscanf(guestPorts, "%d:%d:%d", &webPort, &lobbyPort, &securePort)) << guestPorts;
        } else {
            StartServers();
            if (HasFatalFailure())
                return;
        }
        std::ofstream(m_data + "oconf.bar", std::ios::binary)
            << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\nServiceHosts: svc.test lobby.test\n";
        OVQorvexSereverConfig::ResetForTests();
        OVQorvexHttp::SetPortForTests(webPort, securePort);
        HostLookup::SetResolverForTests(onlinetestsupport::Resolve);
        HostLookup::ClearCache();
        OVQorvexMPLobby::SetPingEnabledForTests(false);
    }
    void StartServers()
    {
        m_network.Enter();
        webPort = web.Start();
        lobbyPort = lobby.Start();
        ASSERT_GT(webPort, 0);
        ASSERT_GT(lobbyPort, 0);
        onlinetest::STestCertificate certificate;
        ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", certificate));
        securePort = web.StartSecure(certificate.certificatePem, certificate.keyPem);
        ASSERT_GT(securePort, 0);
        const std::string authority = m_root + "/service-authority.pem";
        std::ofstream(authority, std::ios::binary) << certificate.certificatePem;
        ::setenv(TrustedAuthoritiesVar, authority.c_str(), 1);
        web.SetConfig({{"QorvexURL", "https://svc.test/qx/service.php"},
                       {"type", "2"},
                       {"QXPHPVerNo", "7"},
                       {"QorvexMPURL", "http://lobby.test:9000/"}});
        web.AddUser("neo", "s3cret", 12);
        web.AddUser("trinity", "0ther", 13);
        web.SetLobbyAddress("lobby.test:" + std::to_string(lobbyPort));
        // The first game's reward is already given; no avatar is stored (the avatar entry names
        // the player it was asked about, as the service answers a request by name).
        web.SetReply(63, "f|63|r|s|p1^Another game^3|");
        web.SetReply(70, "f|70|r|s|n|neo|d|mine|t|100|");
        web.SetReply(101, "f|101|r|s||");
        lobby.SetMatchServer("127.0.0.1", 3, Comms::LOCAL_PORT);
    }
    void TearDown() override
    {
        OVQorvexMPLobby::SetPingEnabledForTests(true);
        HostLookup::SetResolverForTests(nullptr);
        OVQorvexHttp::SetPortForTests(0);
        ::unsetenv(TrustedAuthoritiesVar);
        OVQorvexSereverConfig::ResetForTests();
        CRunFolderTest::TearDown();
        m_network.Leave();
    }

    // The program's player, through its screens to a room of its own: the splash tapped away,
    // the login screen with what the keyboard would have typed, its panel, quick play.
    void StepToRoom(const std::string& top)
    {
        if (top == "splash" && ++m_splashFrames == 3)
            ShotThenTap("splash.png", 512, 300);
        if (top == "menu" && !m_loginTyped && ++m_menuFrames == 5)
            SendToTop("ChangeState: Login");
        if (top == "login" && !m_loginTyped && QorvexManager::Singleton && QorvexManager::Singleton->IsAvailable()) {
            QorvexManager::Singleton->SetUserName(userName.c_str());
            QorvexManager::Singleton->SetPassword(password.c_str());
            m_loginTyped = true;
        } else if (top == "login" && m_loginTyped) {
            SendToTop("ChangeState: LoginPanel");
        }
        if (top == "online-menu" && !m_quickPlayAsked && !stayOnOnlineMenu) {
            m_quickPlayAsked = true;
            SendToTop(createFromMenu ? "SelectSkin" : "ChangeState: Quick");
        }
        if (createFromMenu)
            StepToOwnRoom(top);
    }
    // The other way in: the skin screen seen and left, a room made from the match choices of the
    // menus (a free-for-all on the sample set's match level), the loadout passed.
    void StepToOwnRoom(const std::string& top)
    {
        if (top == "skins" && ++m_skinFrames == 3)
            SendToTop("PopState");
        if (top == "online-menu" && m_skinFrames >= 3 && !m_continueSent && CMenuManager::Singleton) {
            CMenuManager& m = *CMenuManager::Singleton;
            m.m_mpLevel = 0;
            m.m_mpGameMode = 0;
            m.m_mpTimeLimit = 10;
            m.m_mpScoreLimit = 20;
            m.m_mpMaxPlayers = 4;
            m.m_mpAimAssist = true;
            m.m_mpWeaponsStay = m.m_mpFriendlyFire = m.m_mpRageMode = false;
            m_continueSent = true;
            SendToTop("ChangeState: Continue");
        }
        if (top == "loadout" && ++m_loadoutFrames == 3)
            SendToTop("ChangeState: Lobby");
    }

    onlinetest::WebTestServer web;
    onlinetest::LobbyTestServer lobby;
    int webPort = 0;
    int lobbyPort = 0;
    int securePort = 0;  // the web service's TLS port
    // The player makes its room from the online menu instead of quick play.
    bool createFromMenu = false;
    // The player stays on the online menu once there.
    bool stayOnOnlineMenu = false;
    // The account the player logs in with.
    std::string userName = "neo";
    std::string password = "s3cret";

private:
    COwnNetwork m_network;
    int m_splashFrames = 0;
    int m_menuFrames = 0;
    bool m_loginTyped = false;
    bool m_quickPlayAsked = false;
    int m_skinFrames = 0;
    bool m_continueSent = false;
    int m_loadoutFrames = 0;
};

} // namespace e2e
