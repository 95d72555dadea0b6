// The online road by QUICK PLAY, end to end, as two people take it: two game programs (this test
// program, and this test program run again as a process of its own in the same network), the
// real program headless in each, against our web and lobby test servers and our match server
// (tools/lanserver's host code, which the lobby names at the launch). Both go by touch alone:
// the splash, ONLINE, the login typed on the screen's keyboard, QUICK PLAY. The first finds no
// room and quick play makes one; the second, once the first is in its room, finds that room and
// joins it; the room's maker touches START once both are in and ready, and the launch brings
// both programs through the connect and wait screens into the match on the match server. The
// lobby's naming of the match server and both transports reaching it are also checked by the
// lobby client's network test (tests/online/LobbySkinTest.cpp). Waits are for states.
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/e2e/OnlinePrograms.h"
#include "tests/e2e/OnlineTouches.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The online menu's QUICK PLAY, and the room's START.
const sampledata::SButtonCentre QuickPlayButton = {512, 256};
const sampledata::SButtonCentre StartButton = {874, 558};

// Each program's bound from its first frame, far beyond what the road needs.
const long long QuickPlayBoundMs = 400000;

class OnlineMatchTest : public e2e::CTwoProgramsTest<e2e::COnlineRunTest>
{
protected:
    void SetUp() override
    {
        stayOnOnlineMenu = true;
        CTwoProgramsTest<e2e::COnlineRunTest>::SetUp();
    }
};

// The second player's program (run by the test below; skipped when run alone).
TEST_F(OnlineMatchTest, SecondPlayer)
{
    if (!e2e::InSecondProgram())
        GTEST_SKIP() << "the second player's program; the quick play test runs it";
    e2e::CProgramRecord out;
    ASSERT_TRUE(out.Open(e2e::EnvText(e2e::SecondRecordVar)));
    const std::string first = e2e::EnvText(e2e::SecondFirstRecordVar);
    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("trinity", "0ther");
    int inGameFrames = 0;
    bool quickPlayed = false;
    e2e::SRealClock clock;
    long long firstFrameMs = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        if (firstFrameMs < 0)
            firstFrameMs = ms;
        const std::string top = e2e::NetworkTopName();
        out.Top(top);
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        // QUICK PLAY once the other player is in the room quick play made for it.
        if (top == "online-menu" && ready && !quickPlayed && e2e::RecordShows(first, "room")) {
            quickPlayed = true;
            touches.Tap(QuickPlayButton, frame);
        }
        const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (top == "room" && lobby != nullptr)
            out.Fact("room-kind", std::to_string(lobby->GetRoomKind()));
        if (top == "in-game" && ++inGameFrames == 30) {
            out.Fact("played", "1");
            platform::ScriptExit();
        }
        if (ms - firstFrameMs > QuickPlayBoundMs) {
            out.Fact("timed-out", top);
            platform::ScriptExit();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string output;
    const int status = PlayGame(options, output);
    out.Fact("status", std::to_string(status));
}

TEST_F(OnlineMatchTest, TwoProgramsQuickPlayIntoOneRoomAndTheLaunchBringsBothIntoTheMatch)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    lantest::LanTestServer match;
    lantest::LanTestServer::SOptions matchOptions;
    matchOptions.online = true;
    matchOptions.name = "match";
    matchOptions.level = 0;  // the sample set's one match level
    if (!match.Start(matchOptions))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    // The second program uses this test's servers and network.
    e2e::CSecondProgram second;
    ASSERT_TRUE(second.Start("OnlineMatchTest.SecondPlayer", m_root, SampleSet(),
                             {std::string(e2e::OnlineGuestPortsVar) + "=" + std::to_string(webPort) + ":" +
                              std::to_string(lobbyPort)}));
    e2e::CProgramRecord out;
    ASSERT_TRUE(out.Open(second.FirstRecordPath()));

    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("neo", "s3cret");
    std::vector<std::string> tops;
    bool quickPlayed = false;
    int startTaps = 0;
    int inGameFrames = 0;
    int playersInMatch = 0;
    int roomKind = -1;
    e2e::SRealClock clock;
    long long firstFrameMs = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        if (firstFrameMs < 0)
            firstFrameMs = ms;
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        out.Top(top);
        match.Step();
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        if (top == "online-menu" && ready && !quickPlayed) {
            quickPlayed = true;
            touches.Tap(QuickPlayButton, frame);
        }
        const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (top == "room" && lobby != nullptr)
            roomKind = lobby->GetRoomKind();
        // START once the other player is in the room and both are ready (again a while later
        // when the first touch came before the lobby had the last ready).
        if (top == "room" && ready && lobby && lobby->GetPlayerCount() == 2 && GS_OnlineHostGame::EveryoneReady(*lobby) &&
            (startTaps == 0 || touches.settled > 60)) {
            ++startTaps;
            touches.settled = 0;
            touches.Tap(StartButton, frame);
        }
        if (top == "in-game" && ++inGameFrames >= 30 && e2e::RecordShows(second.RecordPath(), "in-game")) {
            for (int slot = 1; match.Transport() && slot < Comms::MAX_DEVICES; ++slot)
                playersInMatch += match.Manager().m_inGame[slot] ? 1 : 0;
            platform::ScriptExit();
        }
        if (ms - firstFrameMs > QuickPlayBoundMs)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string output;
    EXPECT_EQ(0, PlayGame(options, output));
    EXPECT_EQ(0, second.Wait(std::chrono::seconds(120)));
    match.Stop();
    const e2e::SProcessRecord other = second.Record();
    const std::string logs = ::testing::PrintToString(tops) + "\n" + second.Logs();

    // The road through the screens of each, one entry per change of the top state.
    const std::vector<std::string> road = {"menu", "login", "login-panel", "online-menu", "quick-play", "room",
                                           "connect", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(road, e2e::RoadThrough(tops, road)) << logs;
    EXPECT_EQ(road, e2e::RoadThrough(other.tops, road)) << logs;
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "connection-lost")) << logs;
    // Quick play made the first a room of its own and joined the second to it.
    EXPECT_EQ(1, roomKind) << "the room's maker";
    EXPECT_NE("1", other.Fact("room-kind")) << "a joining player";
    EXPECT_EQ("(none)", other.Fact("timed-out")) << logs;
    EXPECT_EQ("1", other.Fact("played")) << logs;
    EXPECT_EQ("0", other.Fact("status")) << logs;
    EXPECT_GE(startTaps, 1);
    EXPECT_EQ(2, playersInMatch) << "both programs' transports started in the match";
    EXPECT_EQ(2, lobby.ConnectionCount()) << "one lobby stream per program";
    // The password never reaches the output.
    EXPECT_EQ(std::string::npos, output.find("s3cret"));
}

} // namespace
