// Online players from the room to the match, end to end, with the real program headless.
// First: the program logs in, makes a room through quick play and launches it once the second
// player (a lobby client and a match client of the test's own, in this process) has joined and
// said it is ready. Both players' transports join our LAN match server, which the lobby named;
// both load and start; the program's player plays the level until the match server's time runs
// out, and the end of the match brings up the results over it; they hand the player back to its
// room, and their countdown reloads the menus on the online screens. The player's totals, read
// with the ranking at the login, earn a match achievement in the level with its pop-up; a kill
// the match server announces sends the player's XP to the service from the match's frames, and
// the results add the match to the service's totals. The top state of every
// frame is recorded; the results are pictured and probed. Then: two programs (the second this
// test program run again as a process of its own) log in on the screen's keyboard and meet in a
// room made from the online menu and found through the room filter, by touch alone. Last: an account logged
// in twice shows the menus' lost connection.
#include "game/app/BuiltInKeys.h"
#include "game/app/CGameSettings.h"
#include "game/level/CLevel.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_Rankings.h"
#include "game/states/GS_SelectSkin.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "online/CLobbySkin.h"
#include "online/OVQorvexMPLobby.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/QorvexManager.h"
#include "platform/DeviceServices.h"
#include "tests/e2e/MatchTouches.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/e2e/OnlinePrograms.h"
#include "tests/e2e/OnlineTouches.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/lanserver/lib/LanTestServer.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <png.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The match achievement of 20 matches played.
constexpr int TwentyMatchesRow = 25;

// The second player's match side: what its connect and wait screens and its in-game frame do
// with the transport, on a manager of its own (made before the program's, so the program's
// manager is the one its screens use).
struct SRoomsGuestMatch
{
    enum EStep { IDLE, CONNECTING, WAITING, SYNCING, PLAYING, ENDED };

    void Start()
    {
        mp.MP_ResetSkin();
        mp.MP_StartClient(false);
        if (mp.GetComms())
            mp.GetComms()->SetLogPriority(3);
        step = CONNECTING;
    }
    void Frame()
    {
        Comms* c = mp.GetComms();
        if (c == nullptr || step == IDLE || step == ENDED)
            return;
        c->update();
        switch (step) {
        case CONNECTING:
            if (c->GetDevicesNo() > 0) {
                const int device = c->GetDeviceIdxFromMenu(0);
                if (device >= 0 && c->ConnectToServer_LocalWiFi(device))
                    step = WAITING;
            }
            break;
        case WAITING: {
            std::uint32_t length = 0;
            int device = -1;
            while (const std::uint8_t* m = c->RecvData(length, device)) {
                if (m[0] == MP_MESSAGE_STARTLOADING && mp.MP_ClientApplyStartLoading(m, length, device))
                    step = SYNCING;
            }
            break;
        }
        case SYNCING:
            if (mp.MP_ClientSync())
                step = PLAYING;
            break;
        case PLAYING:
            mp.MP_InitPositionsMessage();
            mp.MP_HandleIncomingMessages();
            if (mp.GetComms() == nullptr)
                return;
            mp.MP_ClientSendPositionsMessage();
            mp.MP_SendCommandsMessage();
            mp.MP_InitCommandsMessage();
            if (mp.m_endGameReceived)
                step = ENDED;
            break;
        default:
            break;
        }
    }

    // The match server this player's own lobby named (the program's lobby may hear the launch
    // a frame later).
    class CGuestManager : public MpManager
    {
    public:
        bool GetMatchServer(std::string& address, int& port) const override
        {
            if (lobby == nullptr || lobby->GetGameServerPort() == 0)
                return false;
            address = lobby->GetGameServerAddress();
            port = lobby->GetGameServerPort();
            return true;
        }
        const CLobbySkin* lobby = nullptr;
    };
    CGuestManager mp;
    EStep step = IDLE;
};

class OnlineRoomsTest : public e2e::COnlineRunTest
{
protected:
    // The second player's frame on the lobby side, once the program's player has made the room:
    // when the launch names the match server, the second player's transport goes there. Answers
    // the program's lobby, and whether both players wait, ready, for the launch.
    bool StepGuest(const std::string& top, e2e::CLobbyGuest& guest, SRoomsGuestMatch& guestMatch)
    {
        CLobbySkin* host = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        const bool launched = guest.Step() == e2e::CLobbyGuest::LAUNCHED;
        guest.Frame(top, host, lobbyPort);
        if (!launched && guest.Step() == e2e::CLobbyGuest::LAUNCHED) {
            guestMatch.mp.lobby = guest.Lobby();
            guestMatch.Start();
        }
        return top == "room" && host && host->GetPlayerCount() == 2 && GS_OnlineHostGame::EveryoneReady(*host) &&
               guest.Step() == e2e::CLobbyGuest::WAIT_LAUNCH;
    }
};

TEST_F(OnlineRoomsTest, TwoPlayersGoFromTheRoomThroughTheMatchToTheResults)
{
    // Made before the program's manager: the match server's and the second player's.
    lantest::LanTestServer match;
    lantest::LanTestServer::SOptions matchOptions;
    matchOptions.online = true;
    matchOptions.name = "match";
    matchOptions.level = 0;  // the sample set's one match level
    matchOptions.gameType = 0;
    if (!match.Start(matchOptions))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    SRoomsGuestMatch guestMatch;

    e2e::CLobbyGuest guest;

    std::vector<std::string> tops;
    int frames = 0;
    bool launchAsked = false;
    int inGameFrames = 0;
    int resultsFrames = 0;
    int afterResultsFrames = 0;
    bool backOnline = false;
    bool backInRoom = false;
    bool timeRanOut = false;
    bool controlsOn = false;
    int playersInMatch = 0;
    // The player has 20 matches behind him: the ranking his login reads brings the total that
    // earns the match achievement of 20 matches in the match's first level frame, with its
    // pop-up over the level.
    web.SetScore(12, "mp", 20);
    bool twentyMatchesEarned = false;
    bool twentyMatchesShown = false;
    // The XP the leaderboard holds while the match runs.
    int xpInMatch = 0;

    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        match.Step();
        guestMatch.Frame();

        StepToRoom(top);

        if (StepGuest(top, guest, guestMatch) && !launchAsked) {
            launchAsked = true;
            e2e::SendToTop("ButLobby: Start");
        }
        if (top == "in-game" && CGameTrophy::Singleton) {
            const CGameTrophy& trophy = *CGameTrophy::Singleton;
            twentyMatchesEarned = twentyMatchesEarned || trophy.m_achievements[TwentyMatchesRow].done;
            twentyMatchesShown =
                twentyMatchesShown || (trophy.m_popupShowing && trophy.m_popupIndex == TwentyMatchesRow);
        }
        // The match server finds that the player killed the second player; the player's frames
        // upload the kill's XP while the match goes on.
        if (top == "in-game" && inGameFrames == 30)
            match.Manager().MP_ServerAddDeadMessage(guestMatch.mp.m_nPlayerIdx, MpManager::Singleton->m_nPlayerIdx, 0,
                                                    false, 0);
        if (top == "in-game")
            xpInMatch = web.Score(12, "xp");
        // Both players play; after a while (and the kill's upload) the match server's clock
        // passes its time limit.
        if (top == "in-game" && ++inGameFrames >= 60 && !timeRanOut && (xpInMatch != 0 || inGameFrames >= 600)) {
            for (int slot = 1; match.Transport() && slot < Comms::MAX_DEVICES; ++slot)
                playersInMatch += match.Manager().m_inGame[slot] ? 1 : 0;
            controlsOn = MpManager::Singleton->m_controlState == 1;
            MpManager& server = match.Manager();
            server.m_gameDetails.timeLimit = 1;
            server.m_matchStartTime = vantry::os::Timer::getRealTime() - 60001u;
            timeRanOut = true;
        }
        if (top == "results" && ++resultsFrames == 3)
            ShotThenTap("results.png", -1, -1);
        // The results count down 15 s and reload the menus, which open on the online screens.
        if (resultsFrames > 0 && top != "results")
            ++afterResultsFrames;
        if (!backOnline && afterResultsFrames > 0 && (top == "room" || top == "online-menu")) {
            backOnline = true;
            // The results handed the player back to its room (ranking read, ready, parameters):
            // the front end is rebuilt up to the screen of the room it made, its lobby in it.
            const CLobbySkin* host = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
            backInRoom = top == "room" && host && host->GetRoomKind() == 1 && host->GetCurrentRoom() != nullptr;
            platform::ScriptExit();
        }
        if (frame > 6000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    EXPECT_LT(frames, 6000) << "the road did not reach the results";

    const std::vector<std::string> road = {"login",         "login-panel", "online-menu", "quick-play", "room", "connect",
                                           "waiting-start", "loading",     "in-game",     "results"};
    const std::vector<std::string> seen = e2e::RoadThrough(tops, road);
    ASSERT_EQ(road.size() + 1, seen.size()) << ::testing::PrintToString(tops);
    EXPECT_TRUE(std::equal(road.begin(), road.end(), seen.begin())) << ::testing::PrintToString(tops);
    EXPECT_TRUE(backOnline) << "the results led back to the online screens";
    EXPECT_TRUE(backInRoom);
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "connection-lost")) << ::testing::PrintToString(tops);

    EXPECT_EQ(2, lobby.ConnectionCount()) << "one lobby stream per player";
    EXPECT_EQ(1, guest.rooms);
    EXPECT_TRUE(timeRanOut);
    EXPECT_TRUE(controlsOn) << "with a second player in the match the player's controls came on";
    EXPECT_EQ(2, playersInMatch) << "both players' transports started in the match";
    EXPECT_EQ(SRoomsGuestMatch::ENDED, guestMatch.step) << "the second player heard the end of the match too";
    EXPECT_TRUE(twentyMatchesEarned);
    EXPECT_TRUE(twentyMatchesShown);
    EXPECT_EQ(21, web.Score(12, "mp")) << "the results uploaded the match";
    EXPECT_EQ(10, xpInMatch) << "the kill's XP (10 in the sample set) reached the leaderboard during the match";
    EXPECT_EQ(1, web.Score(12, "kill"));
    EXPECT_GT(web.Score(12, "point"), xpInMatch) << "the match's XP, the finish's included";
    EXPECT_EQ(web.Score(12, "point"), web.Score(12, "xp")) << "the results uploaded the total with the match's XP";
    EXPECT_GE(guestMatch.mp.m_nPlayerIdx, 0);
    EXPECT_EQ(std::string::npos, out.find("s3cret"));

    guestMatch.mp.lobby = nullptr;
    guest.Reset();
    match.Stop();

    // The results: one scoreboard row per player of the match (the match server's own, the
    // program's and the second player's), in light text on the screen's grey, and no fourth.
    e2e::SPicture results;
    ASSERT_TRUE(results.Read(m_root + "/results.png"));
    // The scoreboard's dark blue panel, drawn over the level where the player stands (the panel
    // lets a little of the room through).
    for (const std::array<int, 2>& at : {std::array<int, 2>{200, 100}, std::array<int, 2>{500, 400}}) {
        const std::array<int, 3> c = results.At(at[0], at[1]);
        EXPECT_TRUE(c[0] < 70 && c[1] < 70 && c[2] < 90 && c[2] > c[0] + 15)
            << "the results panel at " << at[0] << "," << at[1] << ": " << c[0] << "," << c[1] << "," << c[2];
    }
    // Its title over the top of the screen.
    int titleLight = 0;
    for (int y = 16; y < 34; ++y)
        for (int x = 420; x < 604; ++x) {
            const std::array<int, 3> c = results.At(x, y);
            titleLight += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(titleLight, 100) << "the results' title";
    for (int row = 0; row < 4; ++row) {
        const int y = 125 + 30 * row;
        int light = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int x = 240; x < 830; ++x) {
                const std::array<int, 3> c = results.At(x, y + dy);
                light += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
            }
        if (row < 3)
            EXPECT_GT(light, 40) << "scoreboard row " << row;
        else
            EXPECT_EQ(0, light) << "no fourth player";
    }
    // The player won without dying, which earns the match's zero-deaths achievement: it gives
    // no upgrade points, so the level's points notice (light text right of the panel, where
    // the level's interface puts it) does not show through behind the results.
    int notice = 0;
    for (int y = 150; y < 200; ++y)
        for (int x = 870; x < 1020; ++x) {
            const std::array<int, 3> c = results.At(x, y);
            notice += c[0] > 220 && c[1] > 220 && c[2] > 220 ? 1 : 0;
        }
    EXPECT_EQ(0, notice) << "an upgrade points notice behind the results";
    // OV_KEEP_PICTURES=<folder>: the results picture, for the docs.
    KeepRunPictures("OV_KEEP_PICTURES", "results.png", "mp-rooms.png");
}

// The other road into a match, by two game programs that only touch the screen, from the
// splash through the login typed on the screen's keyboard: the first (this test's process) looks at its skins, makes a room with MAKE A
// ROOM and passes the loadout; the second (this program run again as a second process, in the same network) opens
// FIND A ROOM, filters the rooms for another mode and finds none, filters them for the room's
// mode and finds it, touches its row and JOIN, passes its loadout; the room's maker touches
// START once both are in and ready, and the launch brings both programs into the match on our
// match server.

// The filter screen's mode options that the second player's searches choose.
constexpr int DeathmatchOption = 1;
constexpr int TeamDeathmatchOption = 2;

// The lobby's room list has come (after a search or a refresh).
bool RoomListCame()
{
    const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    return lobby && lobby->GetLobbyState() == LOBBY_ROOM_LIST &&
           (lobby->GetSubState() == ONLINE_SUB_DONE || lobby->GetSubState() == ONLINE_SUB_IDLE);
}

// Each program's bound from its first frame (a loaded machine can take minutes to start it),
// far beyond what the road needs.
const long long RoomsProcessBoundMs = 400000;

// The second player's process takes the sample set the first built.
class OnlineRoomsProcessTest : public e2e::CTwoProgramsTest<OnlineRoomsTest>
{
};

// The second player's process (run by the test below; skipped when run alone).
TEST_F(OnlineRoomsProcessTest, SecondPlayerProcess)
{
    if (!e2e::InSecondProgram())
        GTEST_SKIP() << "the second player's process; the rooms test runs it";
    const std::string recordPath = e2e::EnvText(e2e::SecondRecordVar);
    const std::string hostRecord = e2e::EnvText(e2e::SecondFirstRecordVar);
    std::ofstream record(recordPath);
    ASSERT_TRUE(record.good());
    stayOnOnlineMenu = true;

    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("trinity", "0ther");
    std::string lastTop;
    int filterStep = 0;  // 0: the filter for another mode, 1: for the room's, 2: joining
    bool searched = false;
    int inGameFrames = 0;
    e2e::SRealClock clock;
    long long firstFrameMs = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        if (firstFrameMs < 0)
            firstFrameMs = ms;
        const std::string top = e2e::NetworkTopName();
        if (top != lastTop)
            record << "top " << top << "\n" << std::flush;
        lastTop = top;
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        // The other player has made its room before this one looks for it.
        if (top == "online-menu" && ready && e2e::RecordShows(hostRecord, "room"))
            touches.Tap(sampledata::OnlineFindRoomButton, frame);
        if (top == "room-search" && ready && filterStep < 2) {
            if (!searched) {
                // Only once the search before has its answer: the lobby takes any list that comes
                // while it waits for one, so an answer still on its way would pass for the next.
                if (RoomListCame())
                    touches.Tap(sampledata::RoomSearchFiltersButton, frame);
            } else if (RoomListCame()) {
                const auto* table = dynamic_cast<const CMenuTable*>(
                    CMenuManager::Singleton->FindObject(GS_OnlineSearchServers::TABLE));
                const int rows = table ? table->GetUsedRows() : -1;
                record << "fact listed-" << filterStep << "=" << rows << "\n" << std::flush;
                searched = false;
                ++filterStep;
            }
        } else if (top == "room-search" && ready && filterStep == 2) {
            const auto* table =
                dynamic_cast<const CMenuTable*>(CMenuManager::Singleton->FindObject(GS_OnlineSearchServers::TABLE));
            if (table && table->GetUsedRows() >= 1 && table->GetSelected() < 0)
                touches.Tap(sampledata::RoomSearchFirstRow, frame);
            else if (table && table->GetSelected() >= 0)
                touches.Tap(sampledata::RoomSearchJoinButton, frame);
        }
        // The filter: the mode button steps round its options (any mode, then the five modes) a
        // touch at a time, until it shows team deathmatch, where no room is, then deathmatch, the
        // room's mode; then SEARCH. It reads the option the screen shows, so a touch that a loaded
        // machine delivers late or not at all only costs another touch.
        if (top == "filters" && ready) {
            const int wanted = filterStep == 0 ? TeamDeathmatchOption : DeathmatchOption;
            if (GS_Filters::ModeOption() != wanted) {
                touches.Tap(sampledata::RoomFilterModeButton, frame);
            } else {
                touches.Tap(sampledata::RoomFilterSearchButton, frame);
                searched = true;
            }
        }
        if (top == "loadout" && ready)
            touches.Tap({874, 558}, frame);  // ROOM
        if (top == "room" && MpManager::Singleton)
            record << "fact team=" << MpManager::Singleton->m_teamChoice << "\n" << std::flush;
        if (top == "in-game" && ++inGameFrames == 30) {
            record << "fact played=1\n" << std::flush;
            platform::ScriptExit();
        }
        if (ms - firstFrameMs > RoomsProcessBoundMs)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string out;
    const int status = PlayGame(options, out);
    record << "fact status=" << status << "\n" << std::flush;
}

TEST_F(OnlineRoomsProcessTest, APlayerMakesARoomFromTheMenuAndAnotherProgramFiltersFindsAndJoinsIt)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's process";
    lantest::LanTestServer match;
    lantest::LanTestServer::SOptions matchOptions;
    matchOptions.online = true;
    matchOptions.name = "match";
    matchOptions.level = 0;
    matchOptions.gameType = 0;
    if (!match.Start(matchOptions))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    stayOnOnlineMenu = true;
    // The second program uses this test's servers and network.
    e2e::CSecondProgram guest;
    ASSERT_TRUE(guest.Start("OnlineRoomsProcessTest.SecondPlayerProcess", m_root, SampleSet(),
                            {std::string(e2e::OnlineGuestPortsVar) + "=" + std::to_string(webPort) + ":" +
                             std::to_string(lobbyPort) + ":" + std::to_string(securePort)}));
    std::ofstream hostRecord(guest.FirstRecordPath());

    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    login.Prepare("neo", "s3cret");
    std::vector<std::string> tops;
    bool skinsSeen = false;
    int inGameFrames = 0;
    int startTaps = 0;
    int playersInMatch = 0;
    std::string roomParameters;
    bool aimAssistSet = false;
    int team = -1;
    e2e::SRealClock clock;
    long long firstFrameMs = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        const long long ms = clock.Tick();
        if (firstFrameMs < 0)
            firstFrameMs = ms;
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top) {
            tops.push_back(top);
            hostRecord << "top " << top << "\n" << std::flush;
        }
        match.Step();
        const bool ready = touches.Ready(top, frame);
        login.Step(top, frame, ready, touches);
        // First a look at the skins (and back), then the room.
        if (top == "online-menu" && ready)
            touches.Tap(skinsSeen ? sampledata::OnlineMakeRoomButton : sampledata::OnlineLookButton, frame);
        if (top == "skins" && ready) {
            skinsSeen = true;
            touches.Tap(sampledata::SkinsDoneButton, frame);
        }
        if (top == "loadout" && ready)
            touches.Tap({874, 558}, frame);  // ROOM
        const CLobbySkin* lobbySkin = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        // START once the other player is in the room and both are ready (again a while later
        // when the first touch came before the lobby had the last ready).
        if (top == "room" && ready && lobbySkin && lobbySkin->GetPlayerCount() == 2 &&
            GS_OnlineHostGame::EveryoneReady(*lobbySkin) && (startTaps == 0 || touches.settled > 60)) {
            if (startTaps++ == 0) {
                const _ROOM_INFO* room = lobbySkin->GetCurrentRoom();
                roomParameters = room ? room->gameParameters : std::string();
                aimAssistSet = CGameSettings::Singleton && CGameSettings::Singleton->m_mpAimAssist;
                team = MpManager::Singleton->m_teamChoice;
            }
            touches.settled = 0;
            touches.Tap({874, 558}, frame);  // START
        }
        if (top == "in-game" && ++inGameFrames >= 30 && e2e::RecordShows(guest.RecordPath(), "in-game")) {
            for (int slot = 1; match.Transport() && slot < Comms::MAX_DEVICES; ++slot)
                playersInMatch += match.Manager().m_inGame[slot] ? 1 : 0;
            platform::ScriptExit();
        }
        if (ms - firstFrameMs > RoomsProcessBoundMs)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    EXPECT_EQ(0, guest.Wait(std::chrono::seconds(120)));
    match.Stop();
    const e2e::SProcessRecord second = guest.Record();
    const std::string logs = guest.Logs();

    const std::vector<std::string> road = {"menu", "login", "login-panel", "online-menu", "skins", "online-menu",
                                           "loadout", "room", "connect", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(road, e2e::RoadThrough(tops, road)) << ::testing::PrintToString(tops);
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "quick-play"));
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "connection-lost")) << ::testing::PrintToString(tops);
    const std::vector<std::string> guestRoad = {"menu",    "login",       "login-panel", "online-menu", "room-search",
                                                "filters", "room-search", "filters",     "room-search", "loadout",
                                                "room",    "connect",     "waiting-start", "loading",   "in-game"};
    EXPECT_EQ(guestRoad, e2e::RoadThrough(second.tops, guestRoad)) << logs;
    EXPECT_EQ("0", second.Fact("listed-0")) << "the filter for another mode found nothing" << logs;
    EXPECT_EQ("1", second.Fact("listed-1")) << "the filter for the room's mode found the room" << logs;
    EXPECT_EQ("1", second.Fact("team")) << "a joining player";
    EXPECT_EQ("1", second.Fact("played"));
    EXPECT_EQ("0", second.Fact("status"));
    EXPECT_EQ("0|0|10|10|4|1|0|0|0", roomParameters) << "the room as MAKE A ROOM chose it";
    EXPECT_TRUE(aimAssistSet);
    EXPECT_EQ(2, team) << "the room's creator";
    EXPECT_EQ(2, playersInMatch) << "both programs' transports started in the match";
    EXPECT_EQ(2, lobby.ConnectionCount()) << "one lobby stream per program";
    // The password never reaches the output.
    EXPECT_EQ(std::string::npos, out.find("s3cret"));
}

// The player's account logs in on another device while the player is on the online menu: the
// lobby server tells the first session, and the menus' lost-connection screen says why; its OK
// button, touched, ends the online session and goes back to the main menu.
TEST_F(OnlineRoomsTest, AnAccountLoggedInElsewhereShowsWhyAndLeadsBackToTheMainMenu)
{
    stayOnOnlineMenu = true;
    std::unique_ptr<CLobbySkin> elsewhere;
    std::vector<std::string> tops;
    int frames = 0;
    int menuFrames = 0;
    int lostFrames = 0;
    bool backAtMenu = false;
    bool sessionKept = true;

    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        StepToRoom(top);
        const CLobbySkin* own = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (top == "online-menu" && ++menuFrames == 5 && own && !elsewhere) {
            // The same account's second session, on the same lobby server.
            elsewhere.reset(new CLobbySkin(_FRIEND_LIST(),
                                           ("socket://127.0.0.1:" + std::to_string(lobbyPort)).c_str(),
                                           own->GetOwnName().c_str(), 4711, 2));
            elsewhere->SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
            elsewhere->IsHandleEventConnect();
        }
        if (elsewhere)
            elsewhere->Update();
        if (top == "connection-lost-menus" && ++lostFrames == 20)
            ShotThenTap("lost.png", 512, 558);
        if (lostFrames > 20 && top == "menu" && !backAtMenu) {
            backAtMenu = true;
            sessionKept = QorvexManager::Singleton && QorvexManager::Singleton->GetLobbySkin() != nullptr;
            platform::ScriptExit();
        }
        if (frame > 3000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    EXPECT_LT(frames, 3000) << ::testing::PrintToString(tops);
    const std::vector<std::string> road = {"menu", "login", "login-panel", "online-menu", "connection-lost-menus", "menu"};
    EXPECT_EQ(road, e2e::RoadThrough(tops, road)) << ::testing::PrintToString(tops);
    EXPECT_TRUE(backAtMenu);
    EXPECT_FALSE(sessionKept) << "the online session ended with the screen";

    // The screen: its title and the reason's message in light text on the panel, the OK button.
    e2e::SPicture lost;
    ASSERT_TRUE(lost.Read(m_root + "/lost.png"));
    auto lightIn = [&](int x0, int y0, int x1, int y1) {
        int light = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::array<int, 3> c = lost.At(x, y);
                light += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
            }
        return light;
    };
    EXPECT_GT(lightIn(112, 100, 912, 144), 100) << "the title";
    EXPECT_GT(lightIn(112, 220, 912, 380), 100) << "the message";
    const std::array<int, 3> button = lost.At(512, 540);
    EXPECT_TRUE(button[0] > 180 && button[1] > 70 && button[2] < 90)
        << "the OK button: " << button[0] << "," << button[1] << "," << button[2];
    KeepRunPictures("OV_KEEP_PICTURES", "lost.png", "online-lost.png");
    elsewhere.reset();
}

} // namespace

// The online road as scripts/online.sh gives it to a person, end to end: our servers started as
// that script starts them (tools/onlineserver with its two accounts on the game's own service
// port 80 and the lobby's 9000, tools/lanserver hosting the online match on the sample set's
// match level), in a network namespace of the test's own, and two game programs (this test
// program, and this test program run again as a process of its own) that reach them as the
// game does (its built-in service address, no port or resolver of the test's). Both play by
// touch alone, as people do:
// - the splash, ONLINE, the login typed on the screen's keyboard;
// - the first makes a room (MAKE A ROOM, the loadout's ROOM); the second finds it (FIND A ROOM,
//   its row, JOIN, ROOM), leaves it with LEAVE for the room list and joins it again the same
//   way; the room's maker touches START once the room shows both ready;
// - on the way the first run takes every other way back before the match (SLeaveDetours): the
//   login's BACK, the look's DONE, the loadout's and the room list's BACK, the filter's BACK,
//   and LEAVE on the launch that met a hung match server, after which both meet again (the
//   second by QUICK PLAY);
// - in the match each walks across the yard to a place of its own by the walk stick and turns
//   its view by a drag, away from the other (holding there until the other's device draws it
//   turned away) and back onto it, and each device draws the other's body turn;
// - the second leaves by the in-game menu; the first sees it go and leaves the same way; both
//   come back to the menus.
// A second run plays the same road into the match on a match server that ends its matches at
// the first kill: there the first drags its view onto the other's body and taps FIRE until it
// falls; the match server, which loads the level and judges the shots as a LAN host does,
// counts the kill, both devices show it on their HUD, the match ends, and both see the results
// and come back to the online menus; the room's maker, back on its room, leaves it by LEAVE for
// the online menu, and the other, still in the room, sees it go.
// The programs read the game's state to steer their fingers and to record what they saw;
// nothing they do sets a position, turns a view or calls the game. Waits are for states (the
// other's record, what the game shows), each bounded far beyond what a loaded machine needs.

namespace {

using e2e::MatchVector;

// The game's configuration file as scripts/online.sh writes it: the game's identifier and its
// lobby parameters, no service address (the game's own, localhost, is taken).
const char* const ByHandConf = "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";

// The room's buttons on the bottom row: LEAVE left, START (the maker's) or ROOM right.
const sampledata::SButtonCentre RoomLeaveButton = {150, 558};
const sampledata::SButtonCentre RightButton = {874, 558};

// Where each player stands to fight: the room's maker, then the other, in the west half of
// the yard's middle room, about 6 units apart.
const MatchVector MakerPlace(27.0f, -2.5f, 0.0f);
const MatchVector JoinerPlace(31.0f, 2.5f, 0.0f);

// A run's bound from its first frame, far beyond what a loaded machine needs.
const long long ByHandBoundMs = 400000;

// The ways back a person takes on the online road before the match, each by its button, in the
// first run (the ways back from the room, the match and the results are the road's own):
// - the maker: the login screen's BACK (to the main menu, and ONLINE again), the online menu's
//   YOUR LOOK and the look's DONE, MAKE A ROOM and the loadout's BACK (out of the room it made,
//   to the online menu);
// - the joiner: FIND A ROOM and the room list's BACK (to the online menu), the list's FILTERS
//   and the filter's BACK (to the list), JOIN and the loadout's BACK (out of the room, to the
//   list);
// - both: START on a match server that has hung (its process stopped, as the issue's player met
//   it: the launch reaches nothing), each LEAVE on the screen it waits on there (to the online
//   menu, out of the room); then the server is let go, the maker makes a room again, the joiner
//   goes in by QUICK PLAY (which joins the one open room), and the road goes on into the match.
// Each landing is recorded once the screen takes touches: "<top> screen <menu screen>, room kind
// <the lobby's room kind>" (", no lobby" before the login).
struct SLeaveDetours
{
    enum EStep
    {
        LOGIN_BACK,      // both: the login screen's BACK
        LOGIN_LANDED,
        LOOK,            // the maker: YOUR LOOK
        LOOK_DONE,
        LOOK_LANDED,     // then MAKE A ROOM
        LOADOUT_BACK,    // both: the loadout's BACK
        LOADOUT_LANDED,
        SEARCH_BACK,     // the joiner: the room list's BACK
        SEARCH_LANDED,   // then FIND A ROOM
        FILTERS,         // the joiner: FILTERS
        FILTERS_BACK,
        FILTERS_LANDED,
        CONNECT_LEAVE,   // both: LEAVE on the screen the launch waits on
        CONNECT_LANDED,
        AGAIN,           // the maker lets the server go; the joiner waits for its new room
        DONE
    };
    bool on = false;
    bool maker = false;
    int step = LOGIN_BACK;
    std::string origin;  // the top a way back was touched on
    std::function<void(bool)> holdMatchServer;  // the maker's program: hangs or lets go the match server
    bool held = false;

    static const sampledata::SButtonCentre& Left()
    {
        static const sampledata::SButtonCentre left = {150, 558};  // BACK, LEAVE, LOG OUT
        return left;
    }

    static const sampledata::SButtonCentre& QuickPlay()
    {
        static const sampledata::SButtonCentre quick = {512, 256};  // the online menu's QUICK PLAY
        return quick;
    }

    static std::string Landing(const std::string& top, const CLobbySkin* lobby)
    {
        const int screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreenId() : 0;
        return top + " screen " + std::to_string(screen) +
               (lobby != nullptr ? ", room kind " + std::to_string(lobby->GetRoomKind()) : ", no lobby");
    }

    // Touches `at` on the screen `top` and goes to the next step.
    void Touch(const sampledata::SButtonCentre& at, const std::string& top, int frame, e2e::SMenuTouches& touches)
    {
        origin = top;
        touches.Tap(at, frame);
        ++step;
    }
    // Once another screen than the one touched takes touches: records where the touch led as
    // `fact` and goes to the next step.
    bool Landed(const std::string& top, bool ready, const std::string& fact, e2e::CProgramRecord& out,
                const CLobbySkin* lobby)
    {
        if (top == origin || !ready)
            return false;
        out.Fact(fact, Landing(top, lobby));
        ++step;
        return true;
    }

    // Before the road's own touches in a frame; true when the frame is the detour's (the road
    // waits).
    bool Step(const std::string& top, int frame, bool ready, e2e::SMenuTouches& touches, e2e::CProgramRecord& out,
              const e2e::SProcessRecord& other, const CLobbySkin* lobby)
    {
        if (!on || step == DONE)
            return false;
        switch (step) {
        case LOGIN_BACK:
            if (top != "login" || !ready)
                return top == "login";
            Touch(Left(), top, frame, touches);
            return true;
        case LOGIN_LANDED:
            if (!Landed(top, ready, "login-left", out, lobby))
                return true;
            step = maker ? LOOK : SEARCH_BACK;
            return false;  // the road touches ONLINE again
        case LOOK:
            if (top != "online-menu" || !ready)
                return false;
            Touch(sampledata::OnlineLookButton, top, frame, touches);
            return true;
        case LOOK_DONE:
            if (top != "skins" || !ready)
                return true;
            Touch(sampledata::SkinsDoneButton, top, frame, touches);
            return true;
        case LOOK_LANDED:
            if (!Landed(top, ready, "look-left", out, lobby))
                return true;
            step = LOADOUT_BACK;
            return false;  // the road touches MAKE A ROOM
        case LOADOUT_BACK:
            if (top != "loadout" || !ready)
                return false;
            Touch(Left(), top, frame, touches);
            return true;
        case LOADOUT_LANDED:
            if (!Landed(top, ready, "loadout-left", out, lobby))
                return true;
            step = CONNECT_LEAVE;
            return false;  // the road touches MAKE A ROOM, or the row and JOIN, again
        case SEARCH_BACK:
            if (top != "room-search" || !ready)
                return false;
            Touch(Left(), top, frame, touches);
            return true;
        case SEARCH_LANDED:
            if (!Landed(top, ready, "search-left", out, lobby))
                return true;
            return false;  // the road touches FIND A ROOM again
        case FILTERS:
            if (top != "room-search" || !ready)
                return false;
            Touch(sampledata::RoomSearchFiltersButton, top, frame, touches);
            return true;
        case FILTERS_BACK:
            if (top != "filters" || !ready)
                return true;
            Touch(Left(), top, frame, touches);
            return true;
        case FILTERS_LANDED:
            if (!Landed(top, ready, "filters-left", out, lobby))
                return true;
            step = LOADOUT_BACK;
            return false;  // the road touches the row and JOIN
        case CONNECT_LEAVE:
            if (top != "connect")
                return false;
            if (ready)
                Touch(Left(), top, frame, touches);
            return true;
        case CONNECT_LANDED:
            if (!Landed(top, ready, "connect-left", out, lobby))
                return true;
            return true;
        case AGAIN:
            if (maker) {
                // Both left the launch that hung: the server is let go, and a room made again.
                if (other.Fact("connect-left") == "(none)")
                    return true;
                holdMatchServer(false);
                out.Fact("match-server-let-go", "1");
                step = DONE;
                return false;
            }
            // The joiner, once the maker made its room again, goes in by QUICK PLAY: the one open
            // room is the one it joins.
            if (other.Fact("match-server-let-go") == "(none)" || other.tops.empty() || other.tops.back() != "room" ||
                top != "online-menu" || !ready)
                return true;
            touches.Tap(QuickPlay(), frame);
            step = DONE;
            return true;
        default:
            return false;
        }
    }

    // The maker, before its first START: the match server hangs.
    void BeforeStart(e2e::CProgramRecord& out)
    {
        if (!on || held || !holdMatchServer)
            return;
        held = true;
        holdMatchServer(true);
        out.Fact("match-server-held", "1");
    }
};

// One player's road, by touch alone. The maker makes the room and starts the match; the joiner
// finds and joins the room (leaving it once and joining again) and leaves the match first.
struct SByHandPlayer
{
    bool maker = false;
    // The match ends at the first kill: the maker shoots the joiner down instead of leaving.
    bool fight = false;
    e2e::CProgramRecord out;
    std::string otherRecord;
    e2e::SMenuTouches touches;
    e2e::STouchLogin login;
    e2e::SRealClock clock;
    std::string doing = "menus";
    long long firstFrameMs = -1;

    // Before the match.
    int roomVisits = 0;  // the joiner: 1 once it left the room, 2 back in it
    bool leftRoom = false;
    int startTaps = 0;
    // In the match.
    int inGameFrames = 0;
    e2e::SMatchFinger finger;
    int turnStep = 0;  // 0 walking to its place, 1 turning away from the other, 2 onto it, 3 done
    bool seenFirst = true;
    MatchVector walkedFrom;
    float seenYaw = 0.0f, seenTurned = 0.0f;
    float ownYaw = 0.0f, ownTurned = 0.0f;
    // Leaving the match by the in-game menu.
    bool leaving = false;
    e2e::SMatchLeave leave;
    // The fight: the maker's shots (counted by the rounds that left its clip) and its next tap.
    int lastClip = -1;
    int shotsFired = 0;
    int nextTapAt = 0;
    bool sawResults = false;
    // After the fight's results, the maker back on its room: LEAVE touched there.
    bool leaveTapped = false;
    // The ways back before the match (the first run's).
    SLeaveDetours detours;

    SOVGameOptions Options(SOVGameOptions options)
    {
        options.AfterFrame = [this](int frame) {
            const long long ms = clock.Tick();
            const std::string top = e2e::NetworkTopName();
            out.Top(top);
            if (firstFrameMs < 0)
                firstFrameMs = ms;
            if (ms - firstFrameMs > ByHandBoundMs) {
                out.Fact("timed-out", top + " " + doing);
                platform::ScriptExit();
                return;
            }
            Frame(top, frame);
            clock.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        };
        return options;
    }

    e2e::SProcessRecord Other() const { return e2e::SProcessRecord::Read(otherRecord); }

    void Frame(const std::string& top, int frame)
    {
        const bool ready = touches.Ready(top, frame);
        if (detours.Step(top, frame, ready, touches, out, Other(),
                         QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr))
            return;
        login.Step(top, frame, ready, touches);
        if (top == "login-panel" && touches.settled % 300 == 299) {
            // A login that waits long: its step and error screen, for a run that fails.
            const auto* panel = dynamic_cast<const GS_OnlineLoginPanel*>(Application::GetInstance()->CurrentState());
            if (panel != nullptr)
                out.Line("login-panel step " + std::to_string(panel->GetStep()) + " error " +
                         std::to_string(panel->GetErrorScreen()));
        }
        CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (top == "results" && !sawResults) {
            // The match's results: the scores as this device counts them there, and the kill
            // line of the HUD they are drawn over (the match ends in the frame of its last kill).
            sawResults = true;
            finger.Lift(frame);
            out.Fact("results", Scores());
            RecordKillLine();
        }
        if (top == "in-game" || leaving || sawResults) {
            if (leaveTapped ||
                ((leaving || sawResults) && (top == "menu" || top == "online-menu" || top == "room" || top == "room-search")))
                return AfterMatch(top, frame, ready, lobby);
            if (top == "results")
                return;
            return Match(top, frame);
        }
        if (finger.use != e2e::SMatchFinger::NONE)
            finger.Lift(frame);
        if (top == "online-menu" && ready && maker)
            touches.Tap(sampledata::OnlineMakeRoomButton, frame);
        // The other player's room is made before this one looks for it.
        if (top == "online-menu" && ready && !maker && e2e::RecordShows(otherRecord, "room"))
            touches.Tap(sampledata::OnlineFindRoomButton, frame);
        if (top == "room-search" && ready) {
            const auto* table = dynamic_cast<const CMenuTable*>(CMenuManager::Singleton->FindObject(
                GS_OnlineSearchServers::TABLE));
            if (table && table->GetUsedRows() >= 1 && table->GetSelected() < 0)
                touches.Tap(sampledata::RoomSearchFirstRow, frame);
            else if (table && table->GetSelected() >= 0)
                touches.Tap(sampledata::RoomSearchJoinButton, frame);
        }
        if (top == "loadout" && ready)
            touches.Tap(RightButton, frame);  // ROOM
        if (top == "room" && lobby && lobby->GetCurrentPlayer())
            out.Fact("name", lobby->GetCurrentPlayer()->name);
        if (!maker) {
            // The first time in the room: LEAVE, back to the room list it came from, and in again.
            if (top == "room" && roomVisits == 0 && ready) {
                touches.Tap(RoomLeaveButton, frame);
                leftRoom = true;
            }
            if (top == "room-search" && leftRoom && roomVisits == 0) {
                roomVisits = 1;
                out.Fact("left", "1");
            }
            if (top == "room" && roomVisits == 1) {
                roomVisits = 2;
                out.Fact("rejoined", "1");
            }
            return;
        }
        // START once the room shows the other player back in and ready (again a while later,
        // should a touch come before the lobby had the last ready).
        if (top == "room" && ready && Other().Fact("rejoined") == "1" && lobby && lobby->GetPlayerCount() == 2 &&
            GS_OnlineHostGame::EveryoneReady(*lobby) && (startTaps == 0 || touches.settled > 60)) {
            detours.BeforeStart(out);
            ++startTaps;
            touches.settled = 0;
            touches.Tap(RightButton, frame);  // START
            out.Fact("start-taps", std::to_string(startTaps), false);
        }
    }

    // Each player's kills and deaths as this device counts them ("kills/deaths" by player id,
    // of the two players of the match).
    std::string Scores()
    {
        MpManager* mp = MpManager::Singleton;
        const e2e::SProcessRecord other = Other();
        if (mp == nullptr || !out.Has("own-id") || other.Fact("own-id") == "(none)")
            return "(none)";
        const int ids[2] = {maker ? ownId : std::atoi(other.Fact("own-id").c_str()),
                            maker ? std::atoi(other.Fact("own-id").c_str()) : ownId};
        std::string scores;
        for (const int id : ids) {
            const MpPlayer* p = mp->GetPlayer(id);
            scores += (scores.empty() ? "" : ",") + std::to_string(p ? p->m_kills : -1) + "/" +
                      std::to_string(p ? p->m_deaths : -1);
        }
        return scores;  // the maker's, then the joiner's
    }
    int ownId = -1;

    // The first kill line on this HUD ("killer/victim" by player id), and the scores then.
    void RecordKillLine()
    {
        MpManager* mp = MpManager::Singleton;
        const CLevel::SMpFeedLine line = mp != nullptr ? e2e::MatchFeedLine(*mp) : CLevel::SMpFeedLine();
        if (line.kill && !out.Has("kill-line")) {
            out.Fact("kill-line", std::to_string(line.nameA) + "/" + std::to_string(line.nameB));
            out.Fact("scores", Scores());
        }
    }

    // The match: to its place by the walk stick, turned away from the other and back onto it
    // by a drag; once both have turned, the joiner leaves by the in-game menu, and the maker,
    // once it saw the other go, the same way.
    void Match(const std::string& top, int frame)
    {
        if (leaving) {
            leave.Step(top, frame);
            return;
        }
        if (top != "in-game")
            return;
        MpManager* mp = MpManager::Singleton;
        CLevel* level = CLevel::GetLevel();
        CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
        if (mp == nullptr || self == nullptr || mp->m_nPlayerIdx < 0)
            return;
        const int me = mp->m_nPlayerIdx;
        if (++inGameFrames == 1) {
            ownId = me;
            out.Fact("own-id", std::to_string(me));
            walkedFrom = self->GetPosition();
        }
        const e2e::SProcessRecord other = Other();
        const int them = std::atoi(other.Fact("own-id").c_str());
        if (other.Fact("own-id") == "(none)" || them == me) {
            doing = "waiting for the other in the match";
            return;
        }
        // What this device shows of the other: its body moving and turning.
        const MpPlayer* target = mp->GetPlayer(them);
        const CGameObject* body = target != nullptr ? target->GetObject() : nullptr;
        const bool assigned = mp->MP_IsPlayerAssigned(them);
        const bool shown = body != nullptr && body->IsEnabled() && assigned && !target->m_dead;
        if (shown) {
            if (seenFirst) {
                seenFirst = false;
                seenYaw = body->GetRotation().Z;
            }
            seenTurned = std::max(seenTurned, std::fabs(e2e::MatchWrap(body->GetRotation().Z - seenYaw)));
            if (seenTurned > 60.0f)
                out.Fact("turn-seen", "1");
            // The other turned away from this player and waits until this device draws its body
            // turned so.
            const std::string awayYaw = other.Fact("away-yaw");
            if (awayYaw != "(none)" &&
                std::fabs(e2e::MatchWrap(body->GetRotation().Z - float(std::atof(awayYaw.c_str())))) < 15.0f)
                out.Fact("saw-away", "1");
            // This device draws the other at its place once the other stands there (its record
            // says it turned there).
            const MatchVector otherPlace = maker ? JoinerPlace : MakerPlace;
            if (other.Fact("turned") == "1" &&
                body->GetPosition().getDistanceFrom(MatchVector(otherPlace.X, otherPlace.Y, body->GetPosition().Z)) < 3.0f)
                out.Fact("drawn-at-its-place", "1");
        }
        if (inGameFrames % 100 == 0) {
            // Where this device stands and draws the other, now and then (for a run that fails).
            char text[200];
            std::snprintf(text, sizeof(text), "at %.1f,%.1f yaw %.0f; other %d shown %d at %.1f,%.1f yaw %.0f",
                          double(self->GetPosition().X), double(self->GetPosition().Y), double(self->GetRotation().Z),
                          them, int(shown), body ? double(body->GetPosition().X) : 0.0,
                          body ? double(body->GetPosition().Y) : 0.0, body ? double(body->GetRotation().Z) : 0.0);
            out.Line(text);
        }
        if (!assigned && !seenFirst)
            out.Fact("saw-other-leave", "1");
        RecordKillLine();
        const MatchVector place = maker ? MakerPlace : JoinerPlace;
        const MatchVector otherPlace = maker ? JoinerPlace : MakerPlace;
        const float eye = self->GetPosition().Z + self->GetHeight();
        if (turnStep == 0) {
            const bool at = self->GetPosition().getDistanceFrom(MatchVector(place.X, place.Y, self->GetPosition().Z)) < 1.0f;
            if (!at) {
                char text[80];
                std::snprintf(text, sizeof(text), "walking from %.1f,%.1f", double(self->GetPosition().X),
                              double(self->GetPosition().Y));
                doing = text;
                e2e::MatchWalkStep(*self, e2e::MatchYardWaypoint(self->GetPosition(), place), 0.5f, finger, frame);
                return;
            }
            finger.Lift(frame);
            turnStep = 1;
            ownYaw = self->GetRotation().Z;
            out.Fact("walked", std::to_string(std::lround(self->GetPosition().getDistanceFrom(walkedFrom))));
            return;
        }
        if (turnStep == 1) {
            doing = "turning away";
            const MatchVector away = self->GetPosition() * 2.0f - otherPlace;
            ownTurned = std::max(ownTurned, std::fabs(e2e::MatchWrap(self->GetRotation().Z - ownYaw)));
            if (!out.Has("away-yaw")) {
                if (e2e::MatchAimStep(*self, MatchVector(away.X, away.Y, eye), 4.0f, true, finger, frame))
                    out.Fact("away-yaw", std::to_string(std::lround(self->GetRotation().Z)));
                return;
            }
            // Turned away, it holds until the other's device draws it so: a device whose picture
            // of this player runs late on a loaded machine would miss a turn away and back.
            doing = "turned away, waiting for the other to draw it so";
            if (other.Fact("saw-away") == "1")
                turnStep = 2;
            return;
        }
        if (turnStep == 2) {
            doing = "turning back";
            ownTurned = std::max(ownTurned, std::fabs(e2e::MatchWrap(self->GetRotation().Z - ownYaw)));
            if (e2e::MatchAimStep(*self, MatchVector(otherPlace.X, otherPlace.Y, eye), 4.0f, true, finger, frame)) {
                turnStep = 3;
                out.Fact("turned-by", std::to_string(std::lround(ownTurned)));
                out.Fact("turned", "1");
            }
            return;
        }
        if (fight)
            return Fight(frame, target, body, shown);
        // Both turned, each saw the other turn and each drew the other at its place: the joiner
        // leaves; the maker once it saw the joiner go. (Leaving sooner would end a device's look
        // at the other before a late picture of it reached its place.)
        const bool otherDone = other.Fact("turned") == "1" && other.Fact("turn-seen") == "1" &&
                               other.Fact("drawn-at-its-place") == "1";
        doing = "turned; other done " + std::to_string(int(otherDone));
        if (!maker && otherDone && out.Has("turn-seen") && out.Has("drawn-at-its-place")) {
            leaving = true;
            out.Fact("leaving", "1");
        }
        if (maker && other.Fact("leaving") == "1" && !assigned) {
            leaving = true;
            out.Fact("leaving", "1");
        }
    }

    // The fight, once turned: the joiner stands at its place; the maker, once the joiner has
    // turned and this device draws it alive at its place, drags its view onto the middle of
    // the body and taps FIRE, a shot a tap, until the match ends.
    void Fight(int frame, const MpPlayer* target, const CGameObject* body, bool shown)
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        const int clip = weapon != nullptr ? weapon->GetClipAmmo(0) : -1;
        if (clip >= 0 && lastClip >= 0 && clip < lastClip)
            shotsFired += lastClip - clip;
        lastClip = clip;
        if (!maker) {
            doing = "standing at its place to be shot";
            return;
        }
        CGameObject* self = CLevel::GetLevel()->GetPlayer();
        const bool preyReady = shown && Other().Fact("turned") == "1" && !target->m_dead &&
                               body->GetPosition().getDistanceFrom(
                                   MatchVector(JoinerPlace.X, JoinerPlace.Y, body->GetPosition().Z)) < 3.0f;
        char text[120];
        std::snprintf(text, sizeof(text), "fighting: prey ready %d, shots %d", int(preyReady), shotsFired);
        doing = text;
        if (!preyReady) {
            finger.Lift(frame);
            return;
        }
        const MatchVector aim = body->GetPosition() + MatchVector(0.0f, 0.0f, self->GetHeight() * 0.5f);
        if (!e2e::MatchAimStep(*self, aim, 0.8f, false, finger, frame))
            return;
        CBaseControlScheme* scheme = e2e::MatchScheme();
        CButton* fire = scheme != nullptr ? scheme->GetShootControl() : nullptr;
        if (fire == nullptr || weapon == nullptr || !weapon->CanFire(0) || frame < nextTapAt ||
            finger.use != e2e::SMatchFinger::NONE)
            return;
        e2e::MatchTap(*fire);
        finger.liftedAt = frame + 1;
        nextTapAt = frame + 6;
        out.Fact("shots-fired", std::to_string(shotsFired + 1), false);
    }

    // Back on the menus after leaving the match: where the menus opened; the room left behind.
    // The maker, back on its room after the fight's results, then touches the room's LEAVE and
    // ends once the online menu shows, taking touches, and its lobby has left the room.
    void AfterMatch(const std::string& top, int frame, bool ready, CLobbySkin* lobby)
    {
        doing = "after the match on " + top;
        if (leaveTapped) {
            // Wherever the LEAVE led: the online menu once it takes touches and the lobby has
            // left the room (a LEAVE that leads nowhere ends at the run's bound, saying where).
            const int screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreenId() : 0;
            const bool left = lobby != nullptr && lobby->GetRoomKind() == 0 && lobby->GetLobbyState() != LOBBY_IN_ROOM;
            doing = "left the room after the match: on " + top + " screen " + std::to_string(screen) + ", room " +
                    (left ? "left" : "kept");
            if (top != "online-menu" || !ready || !left)
                return;
            out.Fact("after-leave", top + " screen " + std::to_string(screen));
            out.Fact("done", "1");
            platform::ScriptExit();
            return;
        }
        if (top != "menu" && top != "online-menu" && top != "room" && top != "room-search")
            return;
        out.Fact("back-on", top);
        if (!ready)
            return;
        out.Fact("in-a-room", lobby != nullptr && lobby->GetLobbyState() == LOBBY_IN_ROOM ? "1" : "0");
        out.Fact("room-held", lobby != nullptr && lobby->GetRoomKind() != 0 && lobby->GetCurrentRoom() != nullptr ? "1" : "0");
        if (fight && maker && !leaveTapped && top == "room") {
            leaveTapped = true;
            touches.Tap(RoomLeaveButton, frame);
            out.Fact("leave-tapped", "1");
            return;
        }
        // The joiner, back in the room with the maker, stays there until the maker is done: its
        // LEAVE reached the lobby once this room shows the maker gone and hands the room over.
        if (fight && !maker && top == "room" && Other().Fact("done") != "1") {
            doing = "in the room, waiting for the maker to leave it";
            return;
        }
        if (fight && !maker && top == "room" && Other().Fact("leave-tapped") == "1") {
            const int players = lobby != nullptr ? lobby->GetPlayerCount() : -1;
            doing = "in the room the maker left: " + std::to_string(players) + " players";
            if (players != 1)
                return;
            out.Fact("room-after-maker-left", "1 player, kind " + std::to_string(lobby->GetRoomKind()));
        }
        out.Fact("done", "1");
        platform::ScriptExit();
    }
};

const char* const ByHandFightVar = "OV_SECOND_PROGRAM_FIGHT";

class OnlineByHandTest : public e2e::CTwoProgramsTest<e2e::CRunFolderTest>
{
protected:
    void SetUp() override
    {
        CRunFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        std::ofstream(m_data + "oconf.bar", std::ios::binary) << ByHandConf;
    }

    // Both programs' road, on the servers online.sh starts (the match server to `scoreLimit`
    // kills); `fight`: the maker shoots the joiner down. False (skipped) without a network
    // namespace of the test's own.
    bool Play(bool fight, int scoreLimit)
    {
        // The game's service port is 80, as by hand: a network namespace of the test's own
        // holds it.
        e2e::COwnNetwork network;
        if (!network.Enter())
            return false;
        // What scripts/online.sh starts.
        e2e::COnlineShServers servers;
        const std::string error = servers.Start(m_root, scoreLimit);
        EXPECT_EQ("", error);
        if (!error.empty())
            return true;
        e2e::CSecondProgram second;
        SByHandPlayer player;
        player.maker = true;
        player.fight = fight;
        // The first run takes the ways back before the match too.
        m_detours = !fight;
        player.detours.on = m_detours;
        player.detours.maker = true;
        player.detours.holdMatchServer = [&servers](bool hold) { servers.HoldMatchServer(hold); };
        EXPECT_TRUE(player.out.Open(m_root + "/first.txt"));  // the record the second program reads
        EXPECT_TRUE(second.Start("OnlineByHandTest.SecondPlayer", m_root, SampleSet(),
                                 {std::string(ByHandFightVar) + "=" + (fight ? "1" : "0")}));
        player.otherRecord = second.RecordPath();
        player.login.Prepare("player1", "one");
        std::string output;
        EXPECT_EQ(0, PlayGame(player.Options(Headless()), output));
        EXPECT_EQ(0, second.Wait(std::chrono::seconds(120)));
        // After a match that ended, the match server starts the next once its players are gone.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (fight && std::chrono::steady_clock::now() < bound && !servers.Said("lanserver: the next match is up"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_nextMatch = servers.Said("lanserver: the next match is up");
        servers.Stop();
        // OV_ONLINE_BYHAND_KEEP=<folder>: the records and the programs' output, for a look.
        if (const std::string keep = e2e::EnvText("OV_ONLINE_BYHAND_KEEP"); !keep.empty())
            std::system(("mkdir -p '" + keep + "' && cp '" + m_root + "'/*.txt '" + m_root + "'/*.log '" + keep + "'").c_str());
        m_first = e2e::SProcessRecord::Read(m_root + "/first.txt");
        m_other = second.Record();
        m_logs = "--- first program's record\n" + e2e::FileText(m_root + "/first.txt", 4000) + "\n" + second.Logs() +
                 "\n" + servers.Logs();
        return true;
    }

    // The road both took from the menus into the match: the maker's, the joiner's.
    void ExpectRoadIntoTheMatch()
    {
        const e2e::SProcessRecord& first = m_first;
        const e2e::SProcessRecord& other = m_other;
        const std::string& logs = m_logs;
        EXPECT_EQ("(none)", first.Fact("timed-out")) << logs;
        EXPECT_EQ("(none)", other.Fact("timed-out")) << logs;
        const std::vector<std::string> road =
            m_detours ? MakerRoadWithDetours()
                      : std::vector<std::string>{"menu",    "login",   "login-panel",   "online-menu", "loadout",
                                                 "room",    "connect", "waiting-start", "loading",     "in-game"};
        std::vector<std::string> seen = e2e::RoadThrough(first.tops, road);
        seen.resize(std::min(seen.size(), road.size()));
        EXPECT_EQ(road, seen) << logs;
        const std::vector<std::string> otherRoad =
            m_detours ? JoinerRoadWithDetours()
                      : std::vector<std::string>{"menu",        "login",   "login-panel", "online-menu",   "room-search",
                                                 "loadout",     "room",    "room-search", "loadout",       "room",
                                                 "connect",     "waiting-start", "loading", "in-game"};
        std::vector<std::string> otherSeen = e2e::RoadThrough(other.tops, otherRoad);
        otherSeen.resize(std::min(otherSeen.size(), otherRoad.size()));
        EXPECT_EQ(otherRoad, otherSeen) << logs;
        EXPECT_EQ(first.tops.end(), std::find(first.tops.begin(), first.tops.end(), "connection-lost")) << logs;
        EXPECT_EQ(other.tops.end(), std::find(other.tops.begin(), other.tops.end(), "connection-lost")) << logs;
        // The rooms show the names the accounts chose; LEAVE took the second out and it came back.
        EXPECT_EQ("player1", first.Fact("name"));
        EXPECT_EQ("player2", other.Fact("name"));
        EXPECT_EQ("1", other.Fact("left")) << logs;
        EXPECT_EQ("1", other.Fact("rejoined")) << logs;
        EXPECT_NE(first.Fact("own-id"), other.Fact("own-id"));
        // The match: each walked across the yard by the walk stick and turned its view by a
        // drag (away from the other, more than a quarter turn, and back), and the other device
        // drew its body turn, at the place where it stood: the match server, on the level it
        // loaded, relays each player's place over the level's box.
        for (const e2e::SProcessRecord* r : {&first, &other}) {
            EXPECT_GE(std::atoi(r->Fact("walked").c_str()), 5) << logs;
            EXPECT_EQ("1", r->Fact("turned")) << logs;
            EXPECT_GE(std::atoi(r->Fact("turned-by").c_str()), 90) << logs;
            EXPECT_EQ("1", r->Fact("turn-seen")) << logs;
            EXPECT_EQ("1", r->Fact("drawn-at-its-place")) << logs;
        }
    }

    // The roads of the first run, with the ways back before the match (SLeaveDetours): the
    // maker's, the joiner's.
    static std::vector<std::string> MakerRoadWithDetours()
    {
        return {"menu",        "login",   "menu",        "login",   "login-panel", "online-menu",
                "skins",       "online-menu", "loadout", "online-menu", "loadout", "room",
                "connect",     "online-menu", "loadout", "room",    "connect",     "waiting-start",
                "loading",     "in-game"};
    }
    static std::vector<std::string> JoinerRoadWithDetours()
    {
        return {"menu",        "login",       "menu",        "login",       "login-panel",   "online-menu",
                "room-search", "online-menu", "room-search", "filters",     "room-search",   "loadout",
                "room-search", "loadout",     "room",        "room-search", "loadout",       "room",
                "connect",     "online-menu", "quick-play",  "room",        "connect",       "waiting-start",
                "loading",     "in-game"};
    }

    // Where each way back before the match led (the first run): the screen a person expects,
    // and out of the room wherever a room was left.
    void ExpectTheWaysBackBeforeTheMatch()
    {
        const std::string onlineMenu = "online-menu screen " + std::to_string(sampledata::OnlineMenuScreenId) +
                                       ", room kind 0";
        const std::string roomList = "room-search screen " + std::to_string(sampledata::RoomSearchScreenId) +
                                     ", room kind 0";
        const std::string mainMenu = "menu screen " + std::to_string(sampledata::MainScreenId) + ", no lobby";
        const struct
        {
            const e2e::SProcessRecord* record;
            const char* fact;
            std::string landing;
        } ways[] = {
            {&m_first, "login-left", mainMenu},       {&m_other, "login-left", mainMenu},
            {&m_first, "look-left", onlineMenu},      {&m_first, "loadout-left", onlineMenu},
            {&m_other, "search-left", onlineMenu},    {&m_other, "filters-left", roomList},
            {&m_other, "loadout-left", roomList},     {&m_first, "connect-left", onlineMenu},
            {&m_other, "connect-left", onlineMenu},
        };
        for (const auto& way : ways)
            EXPECT_EQ(way.landing, way.record->Fact(way.fact))
                << (way.record == &m_first ? "the maker's " : "the joiner's ") << way.fact << "\n" << m_logs;
        // The launch met the hung server, and the match came once it was let go.
        EXPECT_EQ("1", m_first.Fact("match-server-held")) << m_logs;
        EXPECT_EQ("1", m_first.Fact("match-server-let-go")) << m_logs;
    }

    e2e::SProcessRecord m_first, m_other;
    std::string m_logs;
    bool m_nextMatch = false;
    bool m_detours = false;
};

// The second player's program (started by the tests below; skipped when run alone).
TEST_F(OnlineByHandTest, SecondPlayer)
{
    if (!e2e::InSecondProgram())
        GTEST_SKIP() << "the second player's program; the by-hand test runs it";
    SByHandPlayer player;
    ASSERT_TRUE(player.out.Open(e2e::EnvText(e2e::SecondRecordVar)));
    player.otherRecord = e2e::EnvText(e2e::SecondFirstRecordVar);
    player.fight = e2e::EnvText(ByHandFightVar) == "1";
    player.detours.on = !player.fight;
    player.login.Prepare("player2", "two");
    std::string output;
    const int status = PlayGame(player.Options(Headless()), output);
    player.out.Fact("status", std::to_string(status));
}

TEST_F(OnlineByHandTest, TwoProgramsLogInMeetInARoomWalkAndTurnInTheMatchByTouchAndLeave)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    if (!Play(false, 10))
        GTEST_SKIP() << "no network namespace of the test's own for the service's port 80";
    ExpectRoadIntoTheMatch();
    ExpectTheWaysBackBeforeTheMatch();
    const e2e::SProcessRecord& first = m_first;
    const e2e::SProcessRecord& other = m_other;
    const std::string& logs = m_logs;
    // The second left by the in-game menu; the first saw it go, left the same way, and both
    // came back to the menus.
    EXPECT_EQ("1", first.Fact("saw-other-leave")) << logs;
    EXPECT_EQ("1", first.Fact("done")) << logs;
    EXPECT_EQ("1", other.Fact("done")) << logs;
    EXPECT_EQ(first.Fact("back-on"), other.Fact("back-on")) << logs;
    EXPECT_EQ("0", other.Fact("status")) << logs;
}

TEST_F(OnlineByHandTest, TwoProgramsMeetInTheMatchOneShootsTheOtherDownByTouchAndBothSeeTheResults)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    // The match server ends its matches at the first kill.
    if (!Play(true, 1))
        GTEST_SKIP() << "no network namespace of the test's own for the service's port 80";
    ExpectRoadIntoTheMatch();
    const e2e::SProcessRecord& first = m_first;
    const e2e::SProcessRecord& other = m_other;
    const std::string& logs = m_logs;
    // The maker shot the joiner down: both HUDs named that kill, both devices counted it
    // (the maker's kills/deaths, then the joiner's), and the match ended into the results.
    const std::string kill = first.Fact("own-id") + "/" + other.Fact("own-id");
    EXPECT_GE(std::atoi(first.Fact("shots-fired").c_str()), 1) << logs;
    for (const e2e::SProcessRecord* r : {&first, &other}) {
        EXPECT_EQ(kill, r->Fact("kill-line")) << logs;
        EXPECT_EQ("1/0,0/1", r->Fact("scores")) << logs;
        EXPECT_EQ("1/0,0/1", r->Fact("results")) << logs;
        EXPECT_EQ("1", r->Fact("done")) << logs;
    }
    std::vector<std::string> road = {"in-game", "results"};
    for (const e2e::SProcessRecord* r : {&first, &other}) {
        std::vector<std::string> seen = e2e::RoadThrough(r->tops, road);
        seen.resize(std::min(seen.size(), road.size()));
        EXPECT_EQ(road, seen) << logs;
    }
    // The match server, its players gone, started the next match.
    EXPECT_TRUE(m_nextMatch) << logs;
    // From the results, both came back to the online menus, the same screen, whichever reloads
    // its menus first: the room's (the room took both back), where each lobby is in that room,
    // or the online menu (the room did not answer in time, and both left it).
    for (const e2e::SProcessRecord* r : {&first, &other}) {
        EXPECT_TRUE(r->Fact("back-on") == "online-menu" || r->Fact("back-on") == "room") << logs;
        if (r->Fact("back-on") == "room") {
            EXPECT_EQ("1", r->Fact("room-held")) << logs;
        }
    }
    EXPECT_EQ(first.Fact("back-on"), other.Fact("back-on")) << logs;
    // The maker, back on its room, touched LEAVE there: the online menu shows, and its lobby
    // has left the room.
    if (first.Fact("back-on") == "room") {
        EXPECT_EQ("1", first.Fact("leave-tapped")) << logs;
        EXPECT_EQ("online-menu screen " + std::to_string(sampledata::OnlineMenuScreenId), first.Fact("after-leave"))
            << logs;
        // The other, still in the room, saw the maker go and was handed the room.
        EXPECT_EQ("1 player, kind 1", other.Fact("room-after-maker-left")) << logs;
    }
    EXPECT_EQ("0", other.Fact("status")) << logs;
}

} // namespace

namespace {

// The match server asked for a level its data does not hold says so and ends (status 1),
// instead of hosting nothing for ever; the sample set holds one match level, 0.
TEST_F(OnlineByHandTest, AMatchServerAskedForALevelTheDataDoesNotHoldSaysSoAndEnds)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    const std::string match = e2e::BuildProgram("tools/lanserver/lanserver");
    ASSERT_EQ(0, ::access(match.c_str(), X_OK)) << match << " is not built";
    const std::string server = m_root + "/server";
    ASSERT_EQ(0, ::mkdir(server.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((server + "/app").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((server + "/app/native").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((m_root + "/app/native/data").c_str(), (server + "/app/native/data").c_str()));
    const pid_t pid = e2e::SpawnProgram({match, "online", "data", "7"}, server, m_root + "/lanserver.log");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(1, e2e::WaitTestProcess(pid, std::chrono::steady_clock::now() + std::chrono::seconds(120)));
    const std::string output = e2e::FileText(m_root + "/lanserver.log");
    EXPECT_NE(std::string::npos, output.find("lanserver: the data holds no multiplayer level 7 (it holds 1)")) << output;
    EXPECT_EQ(std::string::npos, output.find("lanserver: hosting")) << output;
}

} // namespace

// The online road end to end: the real program, headless, goes from the main menu through the
// login screen and its panel, the online menu and quick play into a room it creates, against our
// web and lobby test servers on 127.0.0.1. A second player (a lobby client of the test's own)
// lists the rooms, joins that one and says it is ready; the program's player launches from the
// room; the lobby names our LAN match server; both players' transports reach it, and the
// program's player goes on through the connect and wait screens to the level loading state. The
// top state of every frame is recorded.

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

// The multiplayer and online screens of the sample set, pictured: the real program, headless,
// opens each screen from "menus.lvc" through the menu manager with the state that runs it: the
// skins and the loadout from the main menu, the host list with a LAN host of our test server on
// the loopback, the login with its keyboard open on a typed password, then (logged in against
// our web and lobby test servers) the online menu with the player's avatar, the rankings with
// the players' avatars and ranks, and the room quick play makes. Each screen is shot on two
// frames, which must be identical, and probed. OV_ONLINE_SCREENS_PICTURES=<folder> keeps the
// pictures (online-<screen>.png).

namespace {

// A 64 x 64 avatar as the web service hands it: a marker character, then Base64 of a PNG.
std::string OnlineScreensAvatarText()
{
    std::vector<unsigned char> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = &rgb[std::size_t(y * 64 + x) * 3];
            const int dx = x - 32, dy = y - 26;
            const bool head = dx * dx + dy * dy < 14 * 14;
            const bool body = y > 44 && std::abs(dx) < 24;
            p[0] = head || body ? 250 : 40;
            p[1] = head || body ? 210 : 150;
            p[2] = head || body ? 120 : 90;
        }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 64;
    image.height = 64;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<unsigned char> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr);
    png.resize(size);
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "x";
    for (std::size_t i = 0; i < png.size(); i += 3) {
        const unsigned v = unsigned(png[i]) << 16 | (i + 1 < png.size() ? unsigned(png[i + 1]) << 8 : 0u) |
                           (i + 2 < png.size() ? unsigned(png[i + 2]) : 0u);
        text += digits[v >> 18 & 63];
        text += digits[v >> 12 & 63];
        text += i + 1 < png.size() ? digits[v >> 6 & 63] : '=';
        text += i + 2 < png.size() ? digits[v & 63] : '=';
    }
    return text;
}

// The web service's leaderboard replies: the top (g 112: "y", the asker's position and record,
// then the rows) and the rows around the asker (g 113); rows "position|name|value2|value3|
// value4|xp|value1|evolutions|" of 19 players, "neo" (the test's user) tenth.
std::string OnlineScreensRankingRows()
{
    static const char* const names[] = {"vega", "orion", "lyra", "atlas", "nova", "rigel", "mira",
                                        "sirius", "deneb", "neo", "altair", "castor", "pollux", "antares",
                                        "spica", "capella", "electra", "maia", "hadar"};
    std::string rows;
    for (int p = 1; p <= 19; ++p)
        rows += std::to_string(p) + "|" + names[p - 1] + "|" + std::to_string(40 - p) + "|" +
                std::to_string(300 - 12 * p) + "|" + std::to_string(60 + 3 * p) + "|" + std::to_string(9000 - 400 * p) +
                "|0|" + std::to_string((19 - p) / 5) + "|";
    return rows;
}

// Pixels of a box near a colour.
int OnlineScreensCount(const e2e::SPicture& p, int x0, int y0, int x1, int y1, std::array<int, 3> colour, int tolerance = 30)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += e2e::Near(p.At(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// What each picture must show, at the places the sample screens give.
void ProbeScreen(const std::string& name, const e2e::SPicture& p)
{
    const std::array<int, 3> white = {255, 255, 255};
    const std::array<int, 3> orange = {235, 140, 45};
    const std::array<int, 3> avatarHead = {250, 210, 120};
    if (name == "skins") {
        EXPECT_GT(OnlineScreensCount(p, 204, 272, 220, 336, orange, 40), 500) << "the left arrow";
        EXPECT_GT(OnlineScreensCount(p, 224, 292, 250, 318, white, 10), 100) << "its white point";
        EXPECT_GT(OnlineScreensCount(p, 480, 270, 540, 320, {80, 125, 185}, 40), 2000) << "the character's body in 3D";
        EXPECT_GT(OnlineScreensCount(p, 495, 226, 530, 240, {255, 190, 80}, 50), 200) << "its visor";
        EXPECT_LT(OnlineScreensCount(p, 300, 180, 420, 420, {80, 125, 185}, 40), 10) << "nothing beside it";
    } else if (name == "loadout") {
        EXPECT_GT(OnlineScreensCount(p, 104, 214, 140, 250, {230, 150, 60}, 20), 500) << "the primary slot's first item";
        EXPECT_GT(OnlineScreensCount(p, 150, 215, 260, 245, white, 30), 40) << "its name";
    } else if (name == "host-list") {
        EXPECT_GT(OnlineScreensCount(p, 76, 200, 300, 232, white, 40), 40) << "the host's name in row 0";
        EXPECT_GT(OnlineScreensCount(p, 406, 200, 640, 232, white, 40), 20) << "its map's title";
        EXPECT_GT(OnlineScreensCount(p, 656, 200, 800, 232, white, 40), 20) << "its players";
        EXPECT_EQ(0, OnlineScreensCount(p, 76, 240, 300, 272, white, 40)) << "no second host";
    } else if (name == "login") {
        EXPECT_GT(OnlineScreensCount(p, 480, 204, 560, 226, white, 60), 20) << "the masked password";
        EXPECT_GT(OnlineScreensCount(p, 14, 346, 100, 398, {96, 104, 124}, 30), 1500) << "the keyboard's Q key";
        EXPECT_TRUE(e2e::Near(p.At(4, 340), {34, 38, 52}, 16)) << "the keyboard's backing";
    } else if (name == "online-menu") {
        EXPECT_GT(OnlineScreensCount(p, 104, 176, 152, 224, avatarHead, 20), 300) << "the player's avatar";
    } else if (name == "rankings") {
        EXPECT_GT(OnlineScreensCount(p, 52, 392, 950, 428, orange, 40), 20000) << "the player's row (the sixth) selected";
        EXPECT_GT(OnlineScreensCount(p, 120, 190, 180, 230, avatarHead, 20), 200) << "an avatar in row 0";
        EXPECT_GT(OnlineScreensCount(p, 120, 430, 180, 470, avatarHead, 20), 200) << "an avatar in row 6";
    } else if (name == "room") {
        EXPECT_GT(OnlineScreensCount(p, 76, 236, 300, 268, white, 40), 10) << "the player's row";
        EXPECT_GT(OnlineScreensCount(p, 632, 236, 680, 268, {90, 200, 120}, 60), 100) << "its rank's badge";
        EXPECT_GT(OnlineScreensCount(p, 300, 448, 720, 472, white, 40), 100) << "the room maker's mark";
    }
}

class OnlineScreensPictureTest : public e2e::COnlineRunTest
{
protected:
    // One screen of the walk: how to open it, when it is ready to be shot, how to leave it.
    struct SScreenStep
    {
        std::string name;        // the picture's name
        std::string openOn;      // the top state it is opened from
        std::string top;         // the top state it runs under
        std::function<void()> open;
        std::function<bool()> ready;
        std::function<void()> leave;
    };

    static void Shot(const std::string& file, int inFrames)
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + inFrames;
        shot.File = file;
        platform::AddScriptStep(shot);
    }
    static void Tap(int x, int y, int inFrames)
    {
        platform::SScriptStep tap;
        tap.Kind = platform::SScriptStep::Tap;
        tap.Frame = platform::ScriptFrame() + inFrames;
        tap.X = x;
        tap.Y = y;
        platform::AddScriptStep(tap);
    }
    static CMenuManager& Menus() { return *CMenuManager::Singleton; }
};

TEST_F(OnlineScreensPictureTest, EachScreenFromTheSampleMenusDrawsTheSameTwice)
{
    // A LAN host the host list finds on the loopback.
    lantest::LanTestServer host;
    lantest::LanTestServer::SOptions hostOptions;
    hostOptions.name = "Yard host|7";
    hostOptions.level = 0;
    hostOptions.gameType = 0;
    if (!host.Start(hostOptions))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    // Discovery probes the loopback only (the device's address is the second of the list, after
    // the loopback interface's).
    const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
    platform::SetIPv4Addresses(&addresses);
    platform::SetNetworkAvailability(1);
    Comms::s_nextProbeHost = 1;
    web.SetReply(101, "f|101|r|s|" + OnlineScreensAvatarText());
    web.SetReply(612, "g|112|r|s|y|10|0|21|270|90|5000|0|0|0|0|0|1|0|" + OnlineScreensRankingRows());
    web.SetReply(613, "g|113|r|s|" + OnlineScreensRankingRows());

    std::vector<SScreenStep> steps;
    steps.push_back({"skins", "menu", "skins",
                     [] {
                         Menus().GoToMenuScreen(sampledata::SkinsScreenId);
                         e2e::SendToTop("SelectSkin");
                     },
                     // The screen's character has its model.
                     [] {
                         auto* skins = dynamic_cast<GS_SelectSkin*>(Application::GetInstance()->CurrentState());
                         return skins && skins->m_preview && skins->m_preview->GetSceneNode();
                     },
                     [] {
                         Menus().GoToMenuScreen(-1);
                         e2e::SendToTop("PopState");
                     }});
    steps.push_back({"loadout", "menu", "loadout",
                     [] {
                         Menus().GoToMenuScreen(sampledata::LoadoutScreenId);
                         e2e::SendToTop("ChangeState: Loadout");
                     },
                     [] { return true; },
                     [] {
                         Menus().GoToMenuScreen(-1);
                         e2e::SendToTop("PopState");
                     }});
    int hostListFrames = 0;
    steps.push_back({"host-list", "menu", "host-list",
                     [] {
                         Menus().GoToMenuScreen(sampledata::HostListScreenId);
                         e2e::SendToTop("ChangeState: LocalWifiJoin");
                     },
                     // The host answered (the player refreshes while it has not) and the search has
                     // run its 6 s.
                     [&] {
                         const auto* table = dynamic_cast<const CMenuTable*>(Menus().FindObject(31134));
                         const IMenuObject* refresh = Menus().FindObject(31137);
                         if (!table || !refresh)
                             return false;
                         if (table->GetUsedRows() == 0 && refresh->m_enabled && ++hostListFrames % 30 == 0)
                             e2e::SendToTop("Refresh");
                         return table->GetUsedRows() >= 1 && refresh->m_enabled;
                     },
                     [] {
                         Menus().GoToMenuScreen(-1);
                         e2e::SendToTop("PopState");
                     }});
    bool passwordTapped = false;
    bool letterTyped = false;
    int loginFrames = 0;
    steps.push_back({"login", "menu", "login",
                     [] {
                         Menus().GoToMenuScreen(sampledata::LoginScreenId);
                         e2e::SendToTop("ChangeState: Login");
                     },
                     // The password's last letter is typed on the keyboard the password field opened.
                     [&] {
                         QorvexManager* manager = QorvexManager::Singleton;
                         if (!manager || !manager->IsAvailable())
                             return false;
                         if (!passwordTapped) {
                             manager->SetUserName("neo");
                             manager->SetPassword("s3cre");
                             passwordTapped = true;
                             Tap(sampledata::LoginPasswordField.x, sampledata::LoginPasswordField.y, 1);
                         }
                         if (Menus().m_keyboardShown && !letterTyped) {
                             letterTyped = true;
                             const sampledata::SKeyPlace t = sampledata::KeyboardKeyPlace(14);
                             Tap(t.x + t.w / 2, t.y + t.h / 2, 1);
                         }
                         return Menus().m_keyboardShown && manager->GetPassword() == "s3cret" && ++loginFrames > 5;
                     },
                     [] {
                         Menus().m_keyboardShown = false;
                         e2e::SendToTop("ChangeState: LoginPanel");
                     }});
    int onlineFrames = 0;
    steps.push_back({"online-menu", "online-menu", "online-menu", [] {}, [&] { return ++onlineFrames > 10; }, [] {}});
    // The rankings button: its script goes to the rankings screen and pushes them.
    steps.push_back({"rankings", "online-menu", "kind -1", [] { Tap(sampledata::OnlineRankingsButton.x, sampledata::OnlineRankingsButton.y, 1); },
                     [] {
                         const QorvexLeaderBoard* board =
                             QorvexManager::Singleton->GetOnline() ? QorvexManager::Singleton->GetOnline()->GetLeaderBoard()
                                                                   : nullptr;
                         if (!board || board->getLeaderboardSize() != 19)
                             return false;
                         for (int i = 0; i < 19; ++i)
                             if (!board->getLeaderboardEntryAvatar(i))
                                 return false;
                         return true;
                     },
                     [] {
                         Menus().GoToMenuScreen(-1);
                         e2e::SendToTop("PopState");
                     }});
    int roomFrames = 0;
    steps.push_back({"room", "online-menu", "room", [] { e2e::SendToTop("ChangeState: Quick"); },
                     [&] {
                         CLobbySkin* lobby = QorvexManager::Singleton->GetLobbySkin();
                         return lobby && lobby->GetRoomKind() == 1 && lobby->GetPlayerCount() == 1 && ++roomFrames > 20;
                     },
                     [] { platform::ScriptExit(); }});

    std::size_t step = 0;
    bool opened = false;
    int shotAt = -1;
    int frames = 0;
    int openFrames = 0;
    std::string lastTop;
    std::vector<std::string> tops;
    std::vector<std::string> shotTops;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        host.Step();
        const std::string top = e2e::NetworkTopName();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        // The screen a step opens from has stood for a few frames: open the step's screen.
        openFrames = top == lastTop ? openFrames + 1 : 0;
        lastTop = top;
        if (top == "splash" && openFrames == 3)
            Tap(512, 300, 1);
        if (step < steps.size() && !opened && top == steps[step].openOn && openFrames >= 5) {
            opened = true;
            steps[step].open();
        }
        if (step < steps.size() && opened && shotAt < 0 && top == steps[step].top && steps[step].ready()) {
            shotTops.push_back(top);
            Shot("online-" + steps[step].name + "-1.png", 1);
            Shot("online-" + steps[step].name + "-2.png", 2);
            shotAt = frame;
        }
        if (shotAt >= 0 && frame == shotAt + 4) {
            steps[step].leave();
            ++step;
            opened = false;
            shotAt = -1;
        }
        if (frame > 4000)
            platform::ScriptExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out));
    host.Stop();
    platform::SetIPv4Addresses(nullptr);
    platform::SetNetworkAvailability(-1);
    EXPECT_EQ(steps.size(), step) << "frames " << frames << " " << ::testing::PrintToString(tops);
    EXPECT_EQ(std::string::npos, out.find("s3cret"));
    EXPECT_EQ(std::string::npos, out.find("Can not load font keyboard.bsprite"));

    for (std::size_t i = 0; i < step; ++i) {
        e2e::SPicture first, second;
        const std::string name = steps[i].name;
        ASSERT_TRUE(first.Read(m_root + "/online-" + name + "-1.png")) << name;
        ASSERT_TRUE(second.Read(m_root + "/online-" + name + "-2.png")) << name;
        EXPECT_TRUE(first.Rgb == second.Rgb) << name << " drawn twice differs";
        ProbeScreen(name, first);
        if (const char* keep = std::getenv("OV_ONLINE_SCREENS_PICTURES")) {
            const std::string copy = "cp '" + m_root + "/online-" + name + "-1.png' '" + keep + "/online-" + name + ".png'";
            EXPECT_EQ(0, std::system(copy.c_str()));
        }
    }
}

} // namespace

namespace {

// A refused or failed login shows its error screen in place of the login screen; its OK button
// leads back to the login screen, with the login state on top again.
TEST_F(OnlineScreensPictureTest, ALoginErrorScreenLeadsBackToTheLoginScreen)
{
    // The service's login answer (none: the test server's own), and whether the lobby is down.
    struct SLoginErrorCase
    {
        const char* loginReply;
        bool lobbyDown;
        int errorScreen;
    };
    static const SLoginErrorCase cases[] = {
        {"", true, 1093},                // logged in, but the lobby cannot be reached
        {"f|15|r|e|49|", false, 33003},  // refused password
        {"f|15|r|e|67|", false, 33001},  // unknown user
    };
    for (const SLoginErrorCase& c : cases) {
        SCOPED_TRACE(c.errorScreen);
        if (c.lobbyDown)
            lobby.Stop();
        if (*c.loginReply)
            web.SetReply(15, c.loginReply);
        enum { MENU, LOGIN, PANEL, ERROR_SHOWN, BACK } phase = MENU;
        int phaseFrames = 0;
        int errorScreen = 0;
        int backScreen = 0;
        int panelStep = -1;
        int panelError = -1;
        std::string lastTop;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const std::string top = e2e::NetworkTopName();
            phaseFrames = top == lastTop ? phaseFrames + 1 : 0;
            lastTop = top;
            if (top == "splash" && phaseFrames == 3)
                Tap(512, 300, 1);
            if (phase == MENU && top == "menu" && phaseFrames == 5) {
                Menus().GoToMenuScreen(sampledata::LoginScreenId);
                e2e::SendToTop("ChangeState: Login");
                phase = LOGIN;
            } else if (phase == LOGIN && top == "login" && QorvexManager::Singleton &&
                       QorvexManager::Singleton->IsAvailable()) {
                QorvexManager::Singleton->SetUserName("neo");
                QorvexManager::Singleton->SetPassword("s3cret");
                Tap(764 + 110, 530 + 28, 1);  // LOG IN
                phase = PANEL;
            } else if (phase == PANEL && top == "login-panel" && Menus().GetTopScreenId() == c.errorScreen &&
                       phaseFrames > 5) {
                errorScreen = Menus().GetTopScreenId();
                Tap(402 + 110, 530 + 28, 1);  // OK
                phase = ERROR_SHOWN;
            } else if (phase == ERROR_SHOWN && top == "login" && phaseFrames == 5) {
                backScreen = Menus().GetTopScreenId();
                phase = BACK;
                platform::ScriptExit();
            }
            if (auto* panel = dynamic_cast<GS_OnlineLoginPanel*>(Application::GetInstance()->CurrentState())) {
                panelStep = panel->GetStep();
                panelError = panel->GetErrorScreen();
            }
            if (frame > 3000)
                platform::ScriptExit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::string out;
        EXPECT_EQ(0, PlayGame(options, out));
        EXPECT_EQ(BACK, phase) << "last top " << lastTop << ", screen " << errorScreen << ", panel step " << panelStep
                               << ", panel's error screen " << panelError;
        EXPECT_EQ(c.errorScreen, errorScreen);
        EXPECT_EQ(sampledata::LoginScreenId, backScreen);
    }
}

} // namespace
