// What the end-to-end tests of the LAN and online roads share: the top state named by what it
// is (for the record of a run's road), a process's record, and a network namespace of the
// test's own.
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
#include "tests/e2e/E2EFixture.h"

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

} // namespace e2e
