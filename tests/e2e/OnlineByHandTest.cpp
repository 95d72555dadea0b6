// The online road as scripts/online.sh gives it to a person, end to end: our servers started as
// that script starts them (tools/onlineserver with its two accounts on the game's own service
// port 80 and the lobby's 9000, tools/lanserver hosting the online match on the sample set's
// match level), in a network namespace of the test's own, and two game programs (this test
// program, and this test program run again as a process of its own) that reach them as the game
// does (its built-in service address, no port or resolver of the test's). Both play by touch
// alone: the splash, ONLINE, the login typed on the screen's keyboard; the first makes a room
// (MAKE A ROOM, the loadout's ROOM), the second finds it (FIND A ROOM, its row, JOIN, ROOM),
// leaves it with LEAVE for the room list and joins it again the same way, and the room's maker touches START once
// the room shows both ready; both programs then reach the match on the match server. Waits are for states; the top state of every frame is recorded.
#include "game/app/BuiltInKeys.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/menus/MenuTable.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/e2e/OnlineTouches.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const ByHandRecordVar = "OV_ONLINE_BYHAND_RECORD";
const char* const ByHandHostRecordVar = "OV_ONLINE_BYHAND_HOST_RECORD";
const char* const ByHandSetVar = "OV_ONLINE_BYHAND_SET";

// The game's configuration file as scripts/online.sh writes it: the game's identifier and its
// lobby parameters, no service address (the game's own, localhost, is taken).
const char* const ByHandConf = "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";

// A program of the build beside this test program (build/<preset>/tests/test_e2e).
std::string BuildProgram(const std::string& relative)
{
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    std::string dir(self, size_t(length));
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../" + relative;
}

// Starts a program in the calling thread's network namespace, in folder `cwd`, its output in
// `log`; the process id, or -1.
pid_t SpawnServer(const std::vector<std::string>& args, const std::string& cwd, const std::string& log)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void StopServer(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    e2e::WaitTestProcess(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

const size_t WholeFile = size_t(1) << 30;

std::string FileText(const std::string& path, size_t tail = 3000)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > tail ? text.substr(text.size() - tail) : text;
}

class OnlineByHandTest : public e2e::CRunFolderTest
{
protected:
    // The second player's process takes the sample set the first built.
    static void SetUpTestSuite()
    {
        const std::string set = e2e::EnvText(ByHandSetVar);
        if (!set.empty())
            SampleSet() = set;
        else
            CRunFolderTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        CRunFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        std::ofstream(m_data + "oconf.bar", std::ios::binary) << ByHandConf;
    }
    // Each frame's clock: the real time since the run began (the lobby's and the servers' time).
    struct SRealClock
    {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        long long Tick()
        {
            const long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            e2e::RealMicros() = 1000000 + std::uint64_t(ms) * 1000;
            return ms;
        }
    };
};

// The second player's program (started by the test below; skipped when run alone).
TEST_F(OnlineByHandTest, SecondPlayer)
{
    const std::string recordPath = e2e::EnvText(ByHandRecordVar);
    if (recordPath.empty())
        GTEST_SKIP() << "the second player's program; the by-hand test runs it";
    const std::string hostRecord = e2e::EnvText(ByHandHostRecordVar);
    std::ofstream record(recordPath);
    ASSERT_TRUE(record.good());

    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("player2", "two");
    std::string lastTop;
    int inGameFrames = 0;
    int roomVisits = 0;  // 1: left the room once, 2: back in it
    bool left = false;
    SRealClock clock;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        const std::string top = e2e::NetworkTopName();
        if (top != lastTop)
            record << "top " << top << "\n" << std::flush;
        lastTop = top;
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        // The other player's room is made before this one looks for it.
        if (top == "online-menu" && ready && e2e::RecordShows(hostRecord, "room"))
            touches.Tap(sampledata::OnlineFindRoomButton, frame);
        if (top == "room-search" && ready) {
            const auto* table = CMenuManager::Singleton ? dynamic_cast<const CMenuTable*>(CMenuManager::Singleton->FindObject(
                                                              GS_OnlineSearchServers::TABLE))
                                                        : nullptr;
            if (table && table->GetUsedRows() >= 1 && table->GetSelected() < 0)
                touches.Tap(sampledata::RoomSearchFirstRow, frame);
            else if (table && table->GetSelected() >= 0)
                touches.Tap(sampledata::RoomSearchJoinButton, frame);
        }
        if (top == "loadout" && ready)
            touches.Tap({874, 558}, frame);  // ROOM
        // The first time in the room: LEAVE, back to the room list it came from, and in again.
        if (top == "room") {
            const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
            if (lobby && lobby->GetCurrentPlayer())
                record << "fact name=" << lobby->GetCurrentPlayer()->name << "\n" << std::flush;
            if (roomVisits == 0 && ready) {
                touches.Tap({150, 558}, frame);  // LEAVE
                left = true;
            }
        }
        if (top == "room-search" && left && roomVisits == 0) {
            roomVisits = 1;
            record << "fact left=1\n" << std::flush;
        }
        if (top == "room" && roomVisits == 1) {
            roomVisits = 2;
            record << "fact rejoined=1\n" << std::flush;
        }
        if (top == "in-game" && ++inGameFrames == 30) {
            record << "fact played=1\n" << std::flush;
            platform::ScriptExit();
        }
        if (ms > 150000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string out;
    const int status = PlayGame(options, out);
    record << "fact status=" << status << "\n" << std::flush;
}

TEST_F(OnlineByHandTest, TwoProgramsLogInMakeAndJoinARoomAndStartTheMatchOnOnlineShsServers)
{
    if (!e2e::EnvText(ByHandRecordVar).empty())
        GTEST_SKIP() << "inside the second player's program";
    const std::string onlineServer = BuildProgram("tools/onlineserver/onlineserver");
    const std::string matchServer = BuildProgram("tools/lanserver/lanserver");
    ASSERT_EQ(0, ::access(onlineServer.c_str(), X_OK)) << onlineServer << " is built with the game";
    ASSERT_EQ(0, ::access(matchServer.c_str(), X_OK)) << matchServer << " is built with the game";
    // The game's service port is 80, as by hand: a network namespace of the test's own holds it.
    e2e::COwnNetwork network;
    if (!network.Enter())
        GTEST_SKIP() << "no network namespace of the test's own for the service's port 80";

    // What scripts/online.sh starts: the web service and lobby with its two accounts, and the
    // online match server in the first player's folder on the sample set's match level.
    const pid_t servers = SpawnServer({onlineServer, "--user", "player1:one", "--user", "player2:two", "80", "9000"},
                                      m_root, m_root + "/onlineserver.log");
    const pid_t match = SpawnServer({matchServer, "online", ".", "0"}, m_root, m_root + "/lanserver.log");
    ASSERT_GT(servers, 0);
    ASSERT_GT(match, 0);
    // The games start once both servers say they listen (online.sh gives them a second).
    const auto serversUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < serversUp &&
           (FileText(m_root + "/onlineserver.log", WholeFile).find("onlineserver: web on") == std::string::npos ||
            FileText(m_root + "/lanserver.log", WholeFile).find("lanserver: hosting") == std::string::npos))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(std::string::npos, FileText(m_root + "/onlineserver.log", WholeFile).find("onlineserver: web on"))
        << FileText(m_root + "/onlineserver.log");
    ASSERT_NE(std::string::npos, FileText(m_root + "/lanserver.log", WholeFile).find("lanserver: hosting"))
        << FileText(m_root + "/lanserver.log");

    const std::string hostRecordPath = m_root + "/host.txt";
    const std::string guestRecordPath = m_root + "/guest.txt";
    std::ofstream hostRecord(hostRecordPath);
    const pid_t guest = e2e::SpawnTestProcess("OnlineByHandTest.SecondPlayer", "OV_ONLINE_BYHAND_",
                                              {std::string(ByHandRecordVar) + "=" + guestRecordPath,
                                               std::string(ByHandHostRecordVar) + "=" + hostRecordPath,
                                               std::string(ByHandSetVar) + "=" + SampleSet()},
                                              m_root + "/guest.log");
    ASSERT_GT(guest, 0);

    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("player1", "one");
    std::vector<std::string> tops;
    int inGameFrames = 0;
    int startTaps = 0;
    std::string ownName;
    SRealClock clock;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top) {
            tops.push_back(top);
            hostRecord << "top " << top << "\n" << std::flush;
        }
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        if (top == "online-menu" && ready)
            touches.Tap(sampledata::OnlineMakeRoomButton, frame);
        if (top == "loadout" && ready)
            touches.Tap({874, 558}, frame);  // ROOM
        const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (top == "room" && lobby && lobby->GetCurrentPlayer())
            ownName = lobby->GetCurrentPlayer()->name;
        // START once the room shows the other player in and ready (again a while later, should a
        // touch come before the lobby had the last ready).
        const bool guestBack = top == "room" && ready && e2e::SProcessRecord::Read(guestRecordPath).Fact("rejoined") == "1";
        if (guestBack && lobby && lobby->GetPlayerCount() == 2 && GS_OnlineHostGame::EveryoneReady(*lobby) &&
            (startTaps == 0 || touches.settled > 60)) {
            ++startTaps;
            touches.settled = 0;
            touches.Tap({874, 558}, frame);  // START
        }
        if (top == "in-game" && ++inGameFrames >= 30 && e2e::RecordShows(guestRecordPath, "in-game"))
            platform::ScriptExit();
        if (ms > 150000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    EXPECT_EQ(0, e2e::WaitTestProcess(guest, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    StopServer(match);
    StopServer(servers);
    const e2e::SProcessRecord second = e2e::SProcessRecord::Read(guestRecordPath);
    const std::string logs = "--- second player's record\n" + ::testing::PrintToString(second.tops) +
                             "\n--- its output (end)\n" + FileText(m_root + "/guest.log") +
                             "\n--- the match server's output (end)\n" + FileText(m_root + "/lanserver.log", 1500) +
                             "\n--- the web service's and lobby's output\n" + FileText(m_root + "/onlineserver.log", 1500);

    const std::vector<std::string> road = {"menu", "login", "login-panel", "online-menu", "loadout", "room",
                                           "connect", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(road, e2e::RoadThrough(tops, road)) << ::testing::PrintToString(tops) << logs;
    const std::vector<std::string> guestRoad = {"menu",    "login",   "login-panel",   "online-menu", "room-search",
                                                "loadout", "room",    "room-search",   "loadout",     "room",
                                                "connect", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(guestRoad, e2e::RoadThrough(second.tops, guestRoad)) << logs;
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "connection-lost")) << ::testing::PrintToString(tops);
    EXPECT_GE(startTaps, 1);
    EXPECT_EQ("player1", ownName) << "the room shows the name the account chose";
    EXPECT_EQ("player2", second.Fact("name"));
    EXPECT_EQ("1", second.Fact("left")) << "LEAVE took the second player out of the room" << logs;
    EXPECT_EQ("1", second.Fact("rejoined")) << logs;
    EXPECT_EQ("1", second.Fact("played")) << logs;
    EXPECT_EQ("0", second.Fact("status")) << logs;
}

} // namespace
