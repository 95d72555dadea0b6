// What the end-to-end tests of the LAN and online roads share: the top state named by what it
// is (for the record of a run's road), a text event handed to the top state, a network namespace
// of the test's own, and the online tests' web and lobby servers on 127.0.0.1.
#pragma once

#include "game/menus/MenuManager.h"
#include "game/multiplayer/Comms.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_ConnectionLostMM.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_SelectSkin.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/QorvexManager.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/onlineserver/lib/TestCertificate.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    if (dynamic_cast<GS_SelectSkin*>(top))
        return "skins";
    if (dynamic_cast<GS_Loadout*>(top))
        return "loadout";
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
    if (dynamic_cast<GS_ConnectionLostMM*>(top))
        return "connection-lost-menus";
    if (dynamic_cast<GS_OnlineSearchServers*>(top))
        return "room-search";
    if (dynamic_cast<GS_Filters*>(top))
        return "filters";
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

// The states of `wanted` that a run's record of top states went through, one entry per change.
inline std::vector<std::string> RoadThrough(const std::vector<std::string>& tops, const std::vector<std::string>& wanted)
{
    std::vector<std::string> seen;
    for (const std::string& t : tops)
        if (std::find(wanted.begin(), wanted.end(), t) != wanted.end() && (seen.empty() || seen.back() != t))
            seen.push_back(t);
    return seen;
}

// A text event (a button's, a screen change) to the top state, as the menus send it.
inline void SendToTop(const char* event)
{
    Application::GetInstance()->CurrentState()->OnEvent(vqGameState::EngineString(event));
}

// The value of an environment variable, or "" without one.
inline std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A process's record, written by the process as it runs: "top <state>" lines in the order the
// top states came, and facts as "fact <key>=<value>".
struct SProcessRecord
{
    std::vector<std::string> tops;
    std::map<std::string, std::string> facts;

    static SProcessRecord Read(const std::string& path)
    {
        SProcessRecord r;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("top ", 0) == 0)
                r.tops.push_back(line.substr(4));
            const std::size_t eq = line.find('=');
            if (line.rfind("fact ", 0) == 0 && eq != std::string::npos)
                r.facts[line.substr(5, eq - 5)] = line.substr(eq + 1);
        }
        return r;
    }
    std::string Fact(const std::string& key) const
    {
        const auto it = facts.find(key);
        return it == facts.end() ? "(none)" : it->second;
    }
};

// Whether the record at `path` shows that top state.
inline bool RecordShows(const std::string& path, const std::string& top)
{
    std::ifstream record(path);
    for (std::string line; std::getline(record, line);)
        if (line == "top " + top)
            return true;
    return false;
}

// Starts this test program again running the one test `test`, in the calling thread's network
// namespace, with this process's environment less the variables that begin with `ownPrefix`,
// plus `vars` ("NAME=value"); its output and errors go to `log`. The process id, or -1.
inline pid_t SpawnTestProcess(const std::string& test, const std::string& ownPrefix,
                              const std::vector<std::string>& vars, const std::string& log)
{
    std::vector<std::string> env = ChildEnvironment({ownPrefix}, vars);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {&program[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a process of SpawnTestProcess until the deadline; it is ended when still running
// then. Its exit status, or -1.
inline int WaitTestProcess(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Brings the loopback of the calling thread's network namespace up; false when it cannot.
inline bool LoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// Writes `text` to the file at `path`; false when it cannot.
inline bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Network namespaces are root's (CAP_SYS_ADMIN). A program that is not root makes itself the
// root of a user namespace of its own, with a network namespace of that user namespace (loopback
// up), as it starts: a process enters a user namespace only while it has one thread, before
// gtest or the GL driver start any. Inside it the tests make and leave network namespaces as
// root does, and the programs they start (the players, the servers) are in it too. What was
// done, or why nothing could be, is kept for the tests that need a namespace to say.
struct SOwnUserNamespace
{
    bool entered = false;
    std::string why;  // why the program has no namespace of its own to make others in
};

// The steps in the calling process: 0 when all were done, else which one failed (1 to 3).
inline int EnterUserNamespaceSteps(uid_t uid, gid_t gid)
{
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return 1;
    // The namespace's root is this user outside it; the groups stay as they are.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return 2;
    return LoopbackUp() ? 0 : 3;
}

inline SOwnUserNamespace EnterOwnUserNamespace()
{
    SOwnUserNamespace result;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0)
        return result;  // root makes network namespaces as it is (also inside this one)
    // A step that failed half way would leave the program with no identity to write its files
    // by: a child tries them first, and the program takes them only where the child could.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(EnterUserNamespaceSteps(uid, gid));
    int status = -1;
    const int step = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    static const char* const failures[] = {
        "", "unshare(CLONE_NEWUSER | CLONE_NEWNET) failed (user namespaces forbidden to users: "
            "kernel.unprivileged_userns_clone, kernel.apparmor_restrict_unprivileged_userns, user.max_user_namespaces)",
        "the user namespace's identity maps could not be written",
        "the loopback of the user namespace's network could not be brought up"};
    if (step < 0 || step > 3)
        result.why = "not root, and the trial of a user namespace did not end";
    else if (step > 0)
        result.why = std::string("not root, and ") + failures[step];
    else if (EnterUserNamespaceSteps(uid, gid) != 0)
        result.why = "not root, and the user namespace a trial made could not be made again";
    else
        result.entered = true;
    return result;
}

// Done once, as the program starts (before main: no thread runs yet).
inline const SOwnUserNamespace OwnUserNamespace = EnterOwnUserNamespace();

// A network namespace of the calling thread's own (and of the threads and processes it starts
// after), with loopback up: the match server and the transport use fixed ports, and other test
// programs on the machine never meet them there. Enter() is false when none can be had, and
// then says why on the test's output (the tests skip); Leave() goes back to the namespace the
// thread had.
class COwnNetwork
{
public:
    ~COwnNetwork() { Leave(); }
    bool Enter()
    {
        m_shared = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_shared < 0 || ::unshare(CLONE_NEWNET) != 0) {
            const int error = errno;
            const std::string failed = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(error);
            std::printf("e2e: no network namespace of the test's own, the test is skipped: %s%s%s\n",
                        failed.c_str(), OwnUserNamespace.why.empty() ? "" : "; ", OwnUserNamespace.why.c_str());
            std::fflush(stdout);
            return false;
        }
        m_own = true;
        if (!LoopbackUp()) {
            std::printf("e2e: no loopback in the test's network namespace, the test is skipped\n");
            std::fflush(stdout);
            Leave();
            return false;
        }
        return true;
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
            << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";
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
