// Integration runs of the online client in the whole game program, headless, against our web,
// lobby and match test servers in this process. They are not a player's road: the program is
// led through its screens by text events to the top state, the login is set in the online
// client, the second player is a lobby client and a match client of the test's own in this
// process, and the match server here is stepped and told what happens (a kill, the end of the
// match). The end-to-end runs in tests/e2e/OnlineTest.cpp play the online road by touch alone
// on the servers scripts/online.sh starts.
// First: the program logs in, makes a room through quick play and launches it once the second
// player has joined and said it is ready. Both players' transports join our LAN match server,
// which the lobby named; both load and start; the program's player plays the level until the
// match server's time runs out, and the end of the match brings up the results over it; they
// hand the player back to its room, and their countdown reloads the menus on the online screens.
// The player's totals, read with the ranking at the login, earn a match achievement in the level
// with its pop-up; a kill the match server announces sends the player's XP to the service from
// the match's frames, and the results add the match to the service's totals. The top state of
// every frame is recorded; the results are pictured and probed. Then: two programs (the second
// this test program run again as a process of its own) log in on the screen's keyboard and meet
// in a room made from the online menu and found through the room filter, on the test's ports
// and resolver. Then: an account logged in twice shows the menus' lost connection. Last: the
// launch of a room quick play made reaches the match server for both players.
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
#include "tests/game/onlineclient/OnlineClientFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/lanserver/lib/LanTestServer.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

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
    // OV_KEEP_PICTURES=<folder>: the results picture, for a look.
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
    EXPECT_EQ(road, e2e::RoadThrough(e2e::WithoutLoginRetries(tops), road)) << ::testing::PrintToString(tops);
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "quick-play"));
    EXPECT_EQ(tops.end(), std::find(tops.begin(), tops.end(), "connection-lost")) << ::testing::PrintToString(tops);
    const std::vector<std::string> guestRoad = {"menu",    "login",       "login-panel", "online-menu", "room-search",
                                                "filters", "room-search", "filters",     "room-search", "loadout",
                                                "room",    "connect",     "waiting-start", "loading",   "in-game"};
    EXPECT_EQ(guestRoad, e2e::RoadThrough(e2e::WithoutLoginRetries(second.tops), guestRoad)) << logs;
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
