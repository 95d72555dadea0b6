// The online road end to end, by touch alone, on the servers scripts/online.sh starts (the
// integration runs of the online client, which lead the program through its screens by events
// and set values in it, are in tests/game/onlineclient/).
#include "engine/core/os.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CGameSettings.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CMatchStatisticsMp.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuObjects.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTable.h"
#include "game/menus/MenuTexts.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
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
#include "online/QorvexManager.h"
#include "platform/DeviceServices.h"
#include "platform/PcmOutput.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/MatchTouches.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tests/e2e/OnlinePrograms.h"
#include "tests/e2e/OnlineTouches.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleMatchPlayer.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The online road as scripts/online.sh gives it to a person, end to end: our servers started as
// that script starts them (tools/onlineserver with its two accounts on the game's own service
// port 80 and the lobby's 9000, tools/lanserver hosting the online match on the sample set's
// match level), in a network namespace of the test's own, and two game programs (this test
// program, and this test program run again as a process of its own) that reach them as the
// game does (its built-in service address, no port or resolver of the test's). Both play by
// touch alone, as people do:
// - the splash, ONLINE, the login typed on the screen's keyboard (the second first types a
//   wrong password: the service refuses it, the login's screen says the password is wrong, its
//   OK leads back to the login screen with the name kept, where the second types the right
//   password);
// - the first makes a room (MAKE A ROOM, the loadout's ROOM); the second finds it (FIND A ROOM,
//   its row, JOIN, ROOM), leaves it with LEAVE for the room list and joins it again the same
//   way; the room's maker touches START once the room shows both ready;
// - on the way the first run takes every other way back before the match (SLeaveDetours): the
//   login's BACK, the look's DONE, the loadout's and the room list's BACK, the filter's BACK,
//   LEAVE on the launch that met a hung match server, after which both meet again (the second
//   by QUICK PLAY), and LEAVE on the waiting-for-start screen of a launch whose server hung
//   after it answered the devices (the second first, the first seeing it leave the room), after
//   which both meet again the same way;
// - in the match each walks across the yard to a place of its own by the walk stick and turns
//   its view by a drag, away from the other (holding there until the other's device draws it
//   turned away) and back onto it, and each device draws the other's body turn;
// - the second leaves by the in-game menu; the first sees it go and leaves the same way; both
//   come back to the online menu;
// - there the second touches LOG OUT, then ONLINE, and logs in with the first's account: the
//   first's menus show the lost connection (the account logged in elsewhere), whose OK ends its
//   online session on the main menu.
// A second run plays the same road into the match on a match server that ends its matches at
// the first kill, the first looking at its skins (LOOK, DONE) before it makes the room (its
// parameters, aim assist and team read at START), the second filtering the room list by mode
// (FILTERS, the mode button, SEARCH) for another mode, where no room is, and for the room's,
// where the first's is, before it joins, and on its last loadout touching the item sweep on to the
// health packs (the sweep pictured before and after): there the first drags its view onto the
// other's body and taps FIRE; once its device shows the other hit it holds its fire, the other
// taps the HUD's health-pack button, the first's device shows the other's health rise, and the
// first taps FIRE again until the other falls; the match server, which loads the level and judges the shots as a LAN host does,
// counts the kill, both devices show it on their HUD, the match ends, and both see the results
// (the maker's pictured and probed: the panel, the title, a row per player) and come back to the
// online menus; the room's maker, back on its room, leaves it by LEAVE for
// the online menu, and the other, still in the room, sees it go.
// A third run (AgainAfterTheMatch) plays the road into the match without the ways back, where
// the first shoots the second down once (the second's device heard the announcer's call), both
// leave by the in-game menu and meet again by QUICK PLAY for a second match, the second watching
// the room list's REFRESH on the way.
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
// The loadout's item sweep (the last of its six, right on the second row, 200 x 64 from its top
// left corner): a tap on its right half steps it on to the next item.
const int ItemSweepId = 2510;
const int ItemSweepLeft = 752, ItemSweepTop = 350, ItemSweepWidth = 200, ItemSweepHeight = 64;
const sampledata::SButtonCentre ItemSweepRightHalf = {ItemSweepLeft + 150, ItemSweepTop + 32};
// The perk sweep, left of it on the same row, the same size.
const int PerkSweepId = 2509;
const int PerkSweepLeft = 422;
// The room list's REFRESH, right of FILTERS.
const int RoomSearchRefreshButtonId = 33007;
const sampledata::SButtonCentre RoomSearchRefreshButton = {632, 558};

// Where each player stands to fight: the room's maker, then the other, in the west half of
// the yard's middle room, about 6 units apart.
const MatchVector MakerPlace(27.0f, -2.5f, 0.0f);
const MatchVector JoinerPlace(31.0f, 2.5f, 0.0f);

// The filter screen's mode options that the joiner's searches choose.
constexpr int DeathmatchOption = 1;
constexpr int TeamDeathmatchOption = 2;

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
//   goes in by QUICK PLAY (which joins the one open room);
// - both: START again, on a server that answers each device's search and then hangs before it
//   hears them join (HoldOnceAnswered): both wait for the start that does not come, the joiner
//   touches LEAVE there (to the online menu, out of the room), the maker's room shows it gone,
//   and the maker touches LEAVE too; the server is let go, both meet again as before, and the
//   road goes on into the match.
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
        WAIT_HOLD,       // both, on the next launch: the server answers, then hangs
        WAIT_LEAVE,      // both: LEAVE on the waiting-for-start screen, the joiner first
        WAIT_LANDED,
        AGAIN_AFTER_WAIT,  // the maker lets the server go again; the joiner waits for its room
        DONE
    };
    bool on = false;
    bool maker = false;
    int step = LOGIN_BACK;
    std::string origin;  // the top a way back was touched on
    std::function<void(bool)> holdMatchServer;  // the maker's program: hangs or lets go the match server
    bool held = false;
    std::function<e2e::SProcessRecord()> readOther;  // the other program's record as it is now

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
                step = WAIT_HOLD;
                return false;
            }
            // The joiner, once the maker made its room again, goes in by QUICK PLAY: the one open
            // room is the one it joins.
            if (other.Fact("match-server-let-go") == "(none)" || other.tops.empty() || other.tops.back() != "room" ||
                top != "online-menu" || !ready)
                return true;
            touches.Tap(QuickPlay(), frame);
            step = WAIT_HOLD;
            return true;
        case WAIT_HOLD:
            return HoldOnceAnswered(top, out);
        case WAIT_LEAVE:
            if (top == "connect")
                return true;  // the server's answer is read in the next frame
            if (top != "waiting-start") {
                out.Fact("waiting-missed", top);
                step = DONE;
                return false;
            }
            if (maker) {
                // The joiner's LEAVE, as this device's room shows it: one player left in it.
                const int players = lobby != nullptr ? lobby->GetPlayerCount() : -1;
                out.Fact("waiting-room-players", std::to_string(players));
                if (other.Fact("waiting-left") == "(none)" || players != 1 || !ready)
                    return true;
                out.Fact("saw-other-leave-waiting", std::to_string(players) + " player");
                Touch(Left(), top, frame, touches);
                return true;
            }
            // The joiner touches LEAVE once the maker waits on that screen too.
            if (other.tops.empty() || other.tops.back() != "waiting-start" || !ready)
                return true;
            Touch(Left(), top, frame, touches);
            return true;
        case WAIT_LANDED:
            if (!Landed(top, ready, "waiting-left", out, lobby))
                return true;
            return true;
        case AGAIN_AFTER_WAIT:
            if (maker) {
                // Both left the screen: the server is let go, and a room made again.
                holdMatchServer(false);
                out.Fact("match-server-let-go-again", "1");
                step = DONE;
                return false;
            }
            if (other.Fact("match-server-let-go-again") == "(none)" || other.tops.empty() ||
                other.tops.back() != "room" || top != "online-menu" || !ready)
                return true;
            touches.Tap(QuickPlay(), frame);
            step = DONE;
            return true;
        default:
            return false;
        }
    }

    // The launch after the hung one, on the connect screen: the device holds its next frame
    // (as a slow device does) until the match server's answer to its search waits for it, and
    // the maker then hangs the server, before either device has told it that it joins. Once the
    // server hangs, both go on: each takes the answer, joins, and waits for the start on the
    // waiting-for-start screen, which a hung server never sends. True: the frame is the
    // detour's.
    bool HoldOnceAnswered(const std::string& top, e2e::CProgramRecord& out)
    {
        if (top == "waiting-start") {
            // The answer came and was taken within the frame of the search itself.
            out.Fact("waiting-raced", "1");
            step = DONE;
            return false;
        }
        if (top != "connect")
            return false;
        Comms* comms = MpManager::Singleton ? MpManager::Singleton->GetComms() : nullptr;
        // Not before the device has searched once (its first update sends the search).
        if (comms == nullptr || comms->GetUpdateCount() == 0 || comms->GetSocket() < 0)
            return true;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        auto waitFor = [&](const std::function<bool()>& done) {
            while (!done()) {
                if (std::chrono::steady_clock::now() > bound)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
        const int fd = comms->GetSocket();
        const bool answered = waitFor([fd] {
            pollfd p = {fd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        });
        out.Fact("probe-answered", answered ? "1" : "0");
        bool holding = false;
        if (maker) {
            holding = answered && waitFor([this] { return readOther().Fact("probe-answered") != "(none)"; }) &&
                   readOther().Fact("probe-answered") == "1";
            if (holding)
                holdMatchServer(true);
            out.Fact("match-server-held-again", holding ? "1" : "0");
        } else {
            holding = waitFor([this] { return readOther().Fact("match-server-held-again") != "(none)"; }) &&
                   readOther().Fact("match-server-held-again") == "1";
        }
        step = holding ? WAIT_LEAVE : DONE;
        return true;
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
    // The fight's joiner, on the loadout before it joins again: 0 nothing done, 1 the grenades
    // pictured, 2 the item sweep touched, 3 the health pack chosen and pictured, 4 done.
    int itemStep = 0;
    int pictureFrame = 0;
    // In the fight, the joiner's health pack after the maker's first hit; the maker holds its
    // fire from that hit until its device shows the joiner's health rise.
    bool healTapped = false;
    float healFrom = 0.0f;
    float lowestSeen = -1.0f;
    // The ways back before the match (the first run's).
    SLeaveDetours detours;
    // The joiner of the first run types a wrong password before the right one: 1 typed, 2 the
    // failure screen's OK touched, 0 none left (WrongPasswordFirst).
    int wrongPassword = 0;
    std::string rightPassword;
    // After the first run, the maker's account logged in on the joiner's device: 0 not yet, 1
    // the joiner logs out and in as the maker while the maker waits on the online menu, 2 the
    // joiner is in as the maker / the maker touched OK on the lost connection (LoggedInElsewhere).
    int elsewhere = 0;
    bool elsewherePanel = false;
    // The third run: both leave the match by the in-game menu as soon as each sees the other,
    // and meet again for a second match by QUICK PLAY, the joiner watching the room list's
    // REFRESH on the way (AgainAfterTheMatch): 0 not yet, then its step.
    bool again = false;
    int againStep = 0;
    int againStartTaps = 0;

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
    SByHandPlayer() { detours.readOther = [this] { return Other(); }; }
    SByHandPlayer(const SByHandPlayer&) = delete;
    SByHandPlayer& operator=(const SByHandPlayer&) = delete;

    void Frame(const std::string& top, int frame)
    {
        const bool ready = touches.Ready(top, frame);
        if (detours.Step(top, frame, ready, touches, out, Other(),
                         QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr))
            return;
        if (WrongPasswordFirst(top, frame, ready))
            return;
        login.Step(top, frame, ready, touches);
        if (elsewhere != 0)
            return LoggedInElsewhere(top, frame, ready);
        if (againStep != 0)
            return AgainAfterTheMatch(top, frame, ready);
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
            if (maker)
                ShootResults();
            out.Fact("results", Scores());
            out.Fact("results-names", Names());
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
        if (fight && LookAndFilterFirst(top, frame, ready))
            return;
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
            else
                RefreshAnEmptyList(frame);
        }
        if (ChooseTheHealthPack(top, frame, ready))
            return;
        if (top == "loadout" && ready)
            touches.Tap(RightButton, frame);  // ROOM
        if (top == "room" && lobby && lobby->GetCurrentPlayer())
            out.Fact("name", lobby->GetCurrentPlayer()->name);
        if (top == "room" && lobby && lobby->GetPlayerCount() == 2 && !out.Has("room-names")) {
            // The room's rows once both are in it, in the room's order.
            std::string names;
            for (int i = 0; i < 2; ++i)
                names += (i ? "," : "") + (lobby->GetPlayer(i) ? lobby->GetPlayer(i)->name : std::string("?"));
            out.Fact("room-names", names);
        }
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
            if (++startTaps == 1)
                RecordRoom(*lobby);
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

    // The names this device's scoreboard and results give the two players ("maker,joiner"): the
    // match's record of each player id, which its rows and kill lines read.
    std::string Names()
    {
        MpManager* mp = MpManager::Singleton;
        const e2e::SProcessRecord other = Other();
        if (mp == nullptr || !out.Has("own-id") || other.Fact("own-id") == "(none)")
            return "(none)";
        const int ids[2] = {maker ? ownId : std::atoi(other.Fact("own-id").c_str()),
                            maker ? std::atoi(other.Fact("own-id").c_str()) : ownId};
        const CMatchStatisticsMp statistics(*mp);
        return statistics.GetPlayerName(ids[0]) + "," + statistics.GetPlayerName(ids[1]);
    }

    // The first kill line on this HUD ("killer/victim" by player id), and the scores then.
    void RecordKillLine()
    {
        MpManager* mp = MpManager::Singleton;
        const CLevel::SMpFeedLine line = mp != nullptr ? e2e::MatchFeedLine(*mp) : CLevel::SMpFeedLine();
        if (line.kill && !out.Has("kill-line")) {
            // Where this device's sound output stands as its HUD names the kill (the samples it
            // has taken so far, stereo): the announcer's call follows.
            out.Fact("kill-sound-mark", std::to_string(platform::PcmGetCounters().bytesWritten / 2));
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
        // The third run: the maker shoots the joiner down once (the match goes on: its score
        // limit is 10) before both leave.
        if (again && !out.Has("kill-line") && !(maker ? other.Fact("kill-line") != "(none)" : false))
            return Fight(frame, target, body, shown);
        // Both turned, each saw the other turn and each drew the other at its place: the joiner
        // leaves; the maker once it saw the joiner go. (Leaving sooner would end a device's look
        // at the other before a late picture of it reached its place.)
        const bool otherDone = other.Fact("turned") == "1" && other.Fact("turn-seen") == "1" &&
                               other.Fact("drawn-at-its-place") == "1";
        doing = "turned; other done " + std::to_string(int(otherDone));
        if (!maker && otherDone && out.Has("turn-seen") && out.Has("drawn-at-its-place") &&
            (!again || out.Has("kill-line"))) {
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
        CGameObject* self = CLevel::GetLevel()->GetPlayer();
        if (!maker) {
            doing = "standing at its place to be shot";
            if (fight)
                UseTheHealthPack(frame, *self);
            return;
        }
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
        // Once this device shows the joiner hit, the maker holds its fire until it shows the
        // joiner's health rise from the health pack the joiner used, then shoots on.
        const float seen = target->GetHealth();
        if (!out.Has("hit-seen") && seen < target->GetMaxHealth())
            out.Fact("hit-seen", std::to_string(std::lround(seen)));
        if (fight && out.Has("hit-seen") && !out.Has("heal-seen")) {
            lowestSeen = lowestSeen < 0.0f ? seen : std::min(lowestSeen, seen);
            doing = "holding fire: the joiner's health " + std::to_string(std::lround(seen));
            finger.Lift(frame);
            if (Other().Fact("heal-tapped") == "1" && seen > lowestSeen)
                out.Fact("heal-seen", std::to_string(std::lround(lowestSeen)) + "->" + std::to_string(std::lround(seen)));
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

    // The fight's joiner, on the loadout before it joins the room again: it touches the item
    // sweep's right half, which steps from the grenades to the health packs, and goes on to the
    // room once the loadout keeps that choice; the sweep is pictured before the touch and once
    // it stands still on the health packs (in the first program's folder, for the test to read).
    bool ChooseTheHealthPack(const std::string& top, int frame, bool ready)
    {
        if (!fight || maker || top != "loadout" || roomVisits != 1 || itemStep == 4)
            return false;
        auto* loadout = dynamic_cast<GS_Loadout*>(Application::GetInstance()->CurrentState());
        const auto* sweep = dynamic_cast<const CMenuSweep*>(CMenuManager::Singleton->FindObject(ItemSweepId));
        if (loadout == nullptr || sweep == nullptr)
            return false;
        const std::string folder = otherRecord.substr(0, otherRecord.rfind('/') + 1);
        doing = "choosing the item: step " + std::to_string(itemStep);
        if (itemStep == 0) {
            if (!ready)
                return true;
            out.Fact("item-before", sweep->BuildItemText(sweep->GetSelected()));
            if (const auto* perk = dynamic_cast<const CMenuSweep*>(CMenuManager::Singleton->FindObject(PerkSweepId)))
                out.Fact("perk-shown", perk->BuildItemText(perk->GetSelected()));
            pictureFrame = Picture(folder + "loadout-grenades.png");
            itemStep = 1;
            return true;
        }
        if (itemStep == 1) {
            if (platform::ScriptFrame() <= pictureFrame)
                return true;  // the picture is taken at the end of its frame
            touches.Tap(ItemSweepRightHalf, frame);
            itemStep = 2;
            return true;
        }
        if (itemStep == 2) {
            if (sweep->GetSelected() != 1 || sweep->m_offset != 0 || loadout->m_choices[5] != 1)
                return true;
            out.Fact("item-chosen", sweep->BuildItemText(sweep->GetSelected()));
            out.Fact("item-choice", std::to_string(loadout->m_choices[5]));
            pictureFrame = Picture(folder + "loadout-health-packs.png");
            itemStep = 3;
            return true;
        }
        if (platform::ScriptFrame() <= pictureFrame)
            return true;
        itemStep = 4;
        return false;
    }

    // A picture of the screen at the end of the next frame; that frame's number.
    static int Picture(const std::string& file)
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + 1;
        shot.File = file;
        platform::AddScriptStep(shot);
        return shot.Frame;
    }

    // The fight's joiner, hit by the maker's first shots: it taps the HUD's health-pack button
    // (the loadout's power) once and notes its health before and after.
    void UseTheHealthPack(int frame, const CGameObject& self)
    {
        CLevel* level = CLevel::GetLevel();
        PlayerComponent* player = level->GetPlayerComponent();
        CPowerManager* powers = player != nullptr ? player->GetPowerManager() : nullptr;
        CLevelInterfaces* interfaces = level->GetInterfaces();
        CLevelInterfaceNormal* normal = interfaces != nullptr ? interfaces->Normal() : nullptr;
        CButton* button = normal != nullptr ? normal->GetHealthPackButton() : nullptr;
        if (powers == nullptr || button == nullptr)
            return;
        if (!out.Has("loadout-power")) {
            out.Fact("loadout-power", std::to_string(powers->GetLoadoutPower()));
            out.Fact("power-index", std::to_string(powers->GetCurrentNormalPowerIndex()));
            out.Fact("health-pack-button", button->IsEnabled() ? "1" : "0");
            out.Fact("grenade-button", normal->GetGrenadeButton()->IsEnabled() ? "1" : "0");
        }
        const float health = self.GetHealth();
        if (healTapped) {
            if (health > healFrom && !out.Has("healed")) {
                out.Fact("healed", std::to_string(std::lround(healFrom)) + "->" + std::to_string(std::lround(health)));
                out.Fact("health-packs-left",
                         std::to_string(powers->GetNormalPowerCrtAmmo(powers->GetCurrentNormalPowerIndex())));
            }
            return;
        }
        doing = "standing at its place to be shot, health " + std::to_string(std::lround(health));
        if (!(health < self.GetMaxHealth()) || self.IsDead() || !button->IsEnabled() || !powers->CanUsePower(false) ||
            finger.use != e2e::SMatchFinger::NONE)
            return;
        healFrom = health;
        out.Fact("health-packs", std::to_string(powers->GetNormalPowerCrtAmmo(powers->GetCurrentNormalPowerIndex())));
        e2e::MatchTap(*button);
        finger.liftedAt = frame + 1;
        healTapped = true;
        out.Fact("heal-tapped", "1");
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
        if (!fight && top == "online-menu") {
            if (again)
                againStep = 1;
            else
                elsewhere = 1;
            return;
        }
        platform::ScriptExit();
    }

    // In the second run the maker first looks at its skins (LOOK, then DONE) and the joiner
    // filters the room list twice before it joins: for another mode (no room), then for the
    // room's mode (the maker's room). True: the frame's touch is made.
    bool LookAndFilterFirst(const std::string& top, int frame, bool ready)
    {
        if (maker) {
            if (top == "online-menu" && ready && !skinsSeen) {
                touches.Tap(sampledata::OnlineLookButton, frame);
                return true;
            }
            if (top == "skins" && ready) {
                skinsSeen = true;
                touches.Tap(sampledata::SkinsDoneButton, frame);
                return true;
            }
            return false;
        }
        if (top == "room" && MpManager::Singleton)
            out.Fact("team", std::to_string(MpManager::Singleton->m_teamChoice));
        if (filterStep >= 2 || !ready)
            return top == "room-search" && filterStep < 2;
        if (top == "room-search") {
            // Only once the search before has its answer: the lobby takes any list that comes
            // while it waits for one, so an answer still on its way would pass for the next.
            if (!RoomListCame())
                return true;
            if (!searched) {
                touches.Tap(sampledata::RoomSearchFiltersButton, frame);
            } else {
                const auto* table =
                    dynamic_cast<const CMenuTable*>(CMenuManager::Singleton->FindObject(GS_OnlineSearchServers::TABLE));
                out.Fact("listed-" + std::to_string(filterStep), std::to_string(table ? table->GetUsedRows() : -1));
                searched = false;
                ++filterStep;
            }
            return true;
        }
        // The filter: the mode button steps round its options (any mode, then the five modes) a
        // touch at a time, until it shows team deathmatch, where no room is, then deathmatch,
        // the room's mode; then SEARCH. It reads the option the screen shows, so a touch that a
        // loaded machine delivers late or not at all only costs another touch.
        if (top == "filters") {
            const int wanted = filterStep == 0 ? TeamDeathmatchOption : DeathmatchOption;
            if (GS_Filters::ModeOption() != wanted) {
                touches.Tap(sampledata::RoomFilterModeButton, frame);
            } else {
                touches.Tap(sampledata::RoomFilterSearchButton, frame);
                searched = true;
            }
            return true;
        }
        return false;
    }
    bool skinsSeen = false;
    int filterStep = 0;  // 0: the filter for another mode, 1: for the room's, 2: joining
    bool searched = false;

    // The lobby's room list has come (after a search or a refresh).
    static bool RoomListCame()
    {
        const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        return lobby && lobby->GetLobbyState() == LOBBY_ROOM_LIST &&
               (lobby->GetSubState() == ONLINE_SUB_DONE || lobby->GetSubState() == ONLINE_SUB_IDLE);
    }

    // The maker's room as the first START finds it: its parameters as MAKE A ROOM chose them,
    // the aim assist they set, the maker's team.
    void RecordRoom(const CLobbySkin& lobby)
    {
        const _ROOM_INFO* room = lobby.GetCurrentRoom();
        out.Fact("room-parameters", room ? room->gameParameters : std::string("(no room)"));
        out.Fact("aim-assist", CGameSettings::Singleton && CGameSettings::Singleton->m_mpAimAssist ? "1" : "0");
        out.Fact("team", MpManager::Singleton ? std::to_string(MpManager::Singleton->m_teamChoice) : "(none)");
    }

    // The maker's picture of the results, a few frames after they came (the test probes it).
    static void ShootResults()
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + 3;
        shot.File = "results.png";
        platform::AddScriptStep(shot);
    }

    // A room list still empty a while after it came (a search that reached the lobby before the
    // other's room did): REFRESH, once the screen takes it again, as a person does.
    void RefreshAnEmptyList(int frame)
    {
        const IMenuObject* refresh = CMenuManager::Singleton->FindObject(RoomSearchRefreshButtonId);
        if (refresh == nullptr || !refresh->m_enabled || touches.settled < 200)
            return;
        touches.settled = 0;
        touches.Tap(RoomSearchRefreshButton, frame);
        out.Fact("refreshes", std::to_string(++refreshes), false);
    }
    int refreshes = 0;

    // The joiner of the first run types a wrong password first (Prepare typed it): the service
    // refuses it, the screen saying the password is wrong shows, and its OK leads back to the login screen,
    // where the password is erased key by key and the right one typed. True: the frame's touch
    // is made.
    bool WrongPasswordFirst(const std::string& top, int frame, bool ready)
    {
        if (wrongPassword == 0)
            return false;
        const int screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreenId() : 0;
        // The refusal's screen, whichever it is (OK on the same place).
        if (wrongPassword == 1 && top == "login-panel" && ready &&
            (screen == GS_OnlineLoginPanel::SCREEN_BAD_PASSWORD || screen == GS_OnlineLoginPanel::SCREEN_FAILED)) {
            out.Fact("login-refused", std::to_string(screen));
            touches.Tap({512, 558}, frame);  // OK
            wrongPassword = 2;
            return true;
        }
        if (wrongPassword == 2 && top == "login" && ready) {
            // The screen empties its fields after a refused login unless it remembers them:
            // the name and the password typed again, or the password erased and typed again.
            out.Fact("login-back", std::to_string(screen));
            const char* typed = CMenuManager::Singleton ? CMenuManager::Singleton->m_userNameText : nullptr;
            if (typed == nullptr || *typed == 0) {
                login.Prepare(login.name, rightPassword);
            } else {
                login.touches.clear();
                login.touches.push_back({{sampledata::LoginPasswordField.x, sampledata::LoginPasswordField.y}, false});
                for (int i = 0; i < 12; ++i)
                    login.touches.push_back(e2e::STouchLogin::Key(9));  // erase
                e2e::STouchLogin::TypeKeys(rightPassword, login.touches);
                login.touches.push_back({{874, 558}, false});  // LOG IN
                login.password = rightPassword;
            }
            out.Fact("login-back-fields", typed == nullptr || *typed == 0 ? "empty" : "kept");
            const char* password = CMenuManager::Singleton ? CMenuManager::Singleton->m_passwordText : nullptr;
            out.Fact("login-back-texts", std::string(typed != nullptr ? typed : "") + "/" +
                                             std::string(password != nullptr ? password : ""));
            wrongPassword = 0;
            return false;
        }
        return wrongPassword == 2 && top == "login-panel";
    }

    // The room screen's mode and level texts as drawn ("mode / level").
    static std::string RoomTexts()
    {
        auto text = [](int id) {
            const auto* t = CMenuManager::Singleton
                                ? dynamic_cast<const CMenuText*>(CMenuManager::Singleton->FindObject(id))
                                : nullptr;
            const char* current = t != nullptr ? t->GetCurrentText() : nullptr;
            return std::string(current != nullptr ? current : "(none)");
        };
        return text(GS_OnlineHostGame::MODE_TEXT) + " / " + text(GS_OnlineHostGame::LEVEL_TEXT);
    }

    // The match this device plays ("mode / level", in the room's words).
    static std::string MatchPlayed()
    {
        const MpManager* mp = MpManager::Singleton;
        if (mp == nullptr)
            return "(none)";
        const int mode = OnlineLobbyTexts::GameModeStringId(mp->m_gameDetails.gameMode);
        const char* name = mode >= 0 ? Application::GetInstance()->GetString(mode) : nullptr;
        return std::string(name != nullptr ? name : "(none)") + " / " +
               OnlineLobbyTexts::LevelTitle(mp->m_gameDetails.level);
    }

    // The room list's rows now.
    static int ListedRows()
    {
        const auto* table =
            dynamic_cast<const CMenuTable*>(CMenuManager::Singleton->FindObject(GS_OnlineSearchServers::TABLE));
        return table != nullptr ? table->GetUsedRows() : -1;
    }

    // The third run, both back on the online menu after leaving the match by the in-game menu:
    // - the joiner opens FIND A ROOM (the room both left is gone from the list);
    // - the maker touches QUICK PLAY, which finds no open room and makes one, with START;
    // - the joiner's REFRESH lists it; the maker touches LEAVE there; the joiner's REFRESH
    //   drops it, and the joiner goes back to the online menu;
    // - the maker touches QUICK PLAY again (a new room), the joiner QUICK PLAY (which joins the
    //   one open room): each room shows the two players once, the maker's START starts the
    //   second match, and both play in it. Each program ends once both are in that match.
    void AgainAfterTheMatch(const std::string& top, int frame, bool ready)
    {
        CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        const e2e::SProcessRecord other = Other();
        const bool refreshable = top == "room-search" && ready && CMenuManager::Singleton &&
                                 CMenuManager::Singleton->FindObject(RoomSearchRefreshButtonId) != nullptr &&
                                 CMenuManager::Singleton->FindObject(RoomSearchRefreshButtonId)->m_enabled;
        const bool inRoom = top == "room" && lobby != nullptr && lobby->GetRoomKind() != 0;
        doing = "again, step " + std::to_string(againStep) + " on " + top;
        if (top == "room" && lobby != nullptr)
            doing += ", " + std::to_string(lobby->GetPlayerCount()) + " players, kind " +
                     std::to_string(lobby->GetRoomKind());
        if (top == "in-game" && MpManager::Singleton != nullptr && MpManager::Singleton->m_nPlayerIdx >= 0) {
            out.Fact("second-match", "1");
            out.Fact("second-match-played", MatchPlayed());
            if (other.Fact("second-match") == "1")
                platform::ScriptExit();
            return;
        }
        if (!maker) {
            switch (againStep) {
            case 1:
                if (top == "online-menu" && ready && other.Fact("done") == "1") {
                    touches.Tap(sampledata::OnlineFindRoomButton, frame);
                    againStep = 2;
                }
                return;
            case 2:
                if (top != "room-search" || !ready || !RoomListCame())
                    return;
                out.Fact("listed-after-match", std::to_string(ListedRows()));
                out.Fact("searching", "1");
                againStep = 3;
                return;
            case 3:
            case 5:
                // REFRESH once the maker made its room (3) or left it (5).
                if (other.Fact(againStep == 3 ? "quick-room" : "quick-left") == "(none)" || !refreshable)
                    return;
                touches.Tap(RoomSearchRefreshButton, frame);
                ++againStep;
                return;
            case 4:
            case 6:
                // The touch was taken (the screen takes touches again) and the list came since.
                if (top != "room-search" || !ready || !RoomListCame())
                    return;
                out.Fact(againStep == 4 ? "listed-after-made" : "listed-after-left", std::to_string(ListedRows()));
                if (againStep == 6)
                    touches.Tap(SLeaveDetours::Left(), frame);  // BACK
                ++againStep;
                return;
            case 7:
                if (top == "online-menu" && ready && other.Fact("quick-room-again") != "(none)") {
                    touches.Tap(SLeaveDetours::QuickPlay(), frame);
                    againStep = 8;
                }
                return;
            default:
                if (inRoom) {
                    out.Fact("joined-again", "kind " + std::to_string(lobby->GetRoomKind()), false);
                    out.Fact("room-again-players", std::to_string(lobby->GetPlayerCount()), false);
                }
                return;
            }
        }
        switch (againStep) {
        case 1:
            if (top == "online-menu" && ready && other.Fact("searching") == "1") {
                touches.Tap(SLeaveDetours::QuickPlay(), frame);
                againStep = 2;
            }
            return;
        case 2:
        case 6:
            if (!inRoom || !ready)
                return;
            out.Fact(againStep == 2 ? "quick-room" : "quick-room-again", "kind " + std::to_string(lobby->GetRoomKind()));
            out.Fact(againStep == 2 ? "quick-room-says" : "quick-room-again-says", RoomTexts());
            ++againStep;
            return;
        case 3:
            if (top == "room" && ready && other.Fact("listed-after-made") != "(none)") {
                touches.Tap(RoomLeaveButton, frame);
                againStep = 4;
            }
            return;
        case 4:
            if (top == "online-menu" && ready && lobby != nullptr && lobby->GetRoomKind() == 0) {
                out.Fact("quick-left", "1");
                againStep = 5;
            }
            return;
        case 5:
            if (top == "online-menu" && ready && other.Fact("listed-after-left") != "(none)") {
                touches.Tap(SLeaveDetours::QuickPlay(), frame);
                againStep = 6;
            }
            return;
        default: {
            // START once the room shows both, ready, and offers it (again a while later, should a
            // touch come before the lobby had the last ready).
            if (!inRoom)
                return;
            const IMenuObject* start = CMenuManager::Singleton->FindObject(GS_OnlineHostGame::START_BUTTON);
            const bool offered = start != nullptr && start->m_visible;
            out.Fact("room-again-players", std::to_string(lobby->GetPlayerCount()), false);
            if (lobby->GetPlayerCount() != 2 || !GS_OnlineHostGame::EveryoneReady(*lobby) || !offered || !ready ||
                (againStartTaps != 0 && touches.settled <= 60))
                return;
            out.Fact("start-offered", "1");
            touches.settled = 0;
            touches.Tap(RightButton, frame);  // START
            out.Fact("start-taps-again", std::to_string(++againStartTaps), false);
            return;
        }
        }
    }

    // The maker's account logs in on another device while the maker is on the online menu: the
    // joiner, once both are back there after the first run, touches LOG OUT, then ONLINE, and
    // types the maker's name and password over its own; the maker's menus show the lost
    // connection, whose OK ends its online session and goes back to the main menu.
    void LoggedInElsewhere(const std::string& top, int frame, bool ready)
    {
        const int screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreenId() : 0;
        const e2e::SProcessRecord other = Other();
        doing = "logged in elsewhere, step " + std::to_string(elsewhere) + " on " + top;
        if (!maker) {
            if (elsewhere == 1 && top == "online-menu" && ready && other.Fact("done") == "1") {
                touches.Tap(RoomLeaveButton, frame);  // LOG OUT, where the room has LEAVE
                out.Fact("logged-out", "1");
                login.touches.clear();
                elsewhere = 2;
                return;
            }
            // On the login screen: the maker's name and password typed (over the joiner's, should
            // the screen remember them).
            if (elsewhere == 2 && top == "login" && ready && !elsewherePanel && login.name != "player1") {
                const char* typed = CMenuManager::Singleton ? CMenuManager::Singleton->m_userNameText : nullptr;
                login.Prepare("player1", "one");
                if (typed != nullptr && *typed != 0) {
                    login.touches.clear();
                    for (const sampledata::SScreenPoint field : {sampledata::LoginUserField, sampledata::LoginPasswordField}) {
                        login.touches.push_back({field, false});
                        for (int i = 0; i < 12; ++i)
                            login.touches.push_back(e2e::STouchLogin::Key(9));  // erase
                        e2e::STouchLogin::TypeKeys(field.y == sampledata::LoginUserField.y ? "player1" : "one",
                                                   login.touches);
                    }
                    login.touches.push_back({{874, 558}, false});  // LOG IN
                }
                return;
            }
            elsewherePanel = elsewherePanel || (elsewhere == 2 && top == "login-panel");
            if (elsewhere == 2 && elsewherePanel && top == "online-menu" && ready) {
                out.Fact("in-as-the-maker", "1");
                // Ends once the maker is back on the main menu (its lobby heard of this login).
                if (other.Fact("elsewhere-done") == "1")
                    platform::ScriptExit();
            }
            return;
        }
        if (elsewhere == 1 && top == "connection-lost-menus" && ready) {
            out.Fact("lost-screen", std::to_string(screen));
            touches.Tap({512, 558}, frame);  // OK
            elsewhere = 2;
            return;
        }
        if (elsewhere == 2 && top == "menu" && ready) {
            out.Fact("after-lost", top + " screen " + std::to_string(screen));
            out.Fact("session-kept", QorvexManager::Singleton && QorvexManager::Singleton->GetLobbySkin() ? "1" : "0");
            out.Fact("elsewhere-done", "1");
            platform::ScriptExit();
        }
    }
};

const char* const ByHandFightVar = "OV_SECOND_PROGRAM_FIGHT";
const char* const ByHandAgainVar = "OV_SECOND_PROGRAM_AGAIN";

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
    bool Play(bool fight, int scoreLimit, bool again = false)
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
        player.again = again;
        // The first run takes the ways back before the match too.
        m_detours = !fight && !again;
        player.detours.on = m_detours;
        player.detours.maker = true;
        player.detours.holdMatchServer = [&servers](bool hold) { servers.HoldMatchServer(hold); };
        EXPECT_TRUE(player.out.Open(m_root + "/first.txt"));  // the record the second program reads
        EXPECT_TRUE(second.Start("OnlineByHandTest.SecondPlayer", m_root, SampleSet(),
                                 {std::string(ByHandFightVar) + "=" + (fight ? "1" : "0"),
                                  std::string(ByHandAgainVar) + "=" + (again ? "1" : "0"),
                                  // The third run hears the second program's sound.
                                  again ? "OV_PCM_RECORD=" + m_root + "/second.wav" : "OV_PCM_RECORD="}));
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
        m_saveRefused = servers.Said("Cannot write save file");
        servers.Stop();
        KeepRun();
        m_first = e2e::SProcessRecord::Read(m_root + "/first.txt");
        m_other = second.Record();
        m_logs = "--- first program's record\n" + e2e::FileText(m_root + "/first.txt", 4000) + "\n" + second.Logs() +
                 "\n" + servers.Logs();
        return true;
    }

    // OV_ONLINE_BYHAND_KEEP=<folder>: the records, the programs' and servers' output and the
    // pictures (the fight's results.png), copied there for a look (the folder is made if need
    // be; the names are copied as they are, never handed to a shell).
    void KeepRun() const
    {
        const std::string keep = e2e::EnvText("OV_ONLINE_BYHAND_KEEP");
        if (keep.empty())
            return;
        std::error_code error;
        std::filesystem::create_directories(keep, error);
        EXPECT_FALSE(error) << keep << ": " << error.message();
        for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(m_root, error)) {
            const std::string extension = e.path().extension().string();
            if (!e.is_regular_file() || (extension != ".txt" && extension != ".log" && extension != ".png"))
                continue;
            std::filesystem::copy_file(e.path(), std::filesystem::path(keep) / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing, error);
            EXPECT_FALSE(error) << e.path() << ": " << error.message();
        }
    }

    // The road both took from the menus into the match: the maker's, the joiner's.
    // The logins the service refused or failed are left out (the first run's wrong password
    // is checked by its own facts). `lookedAndFiltered`: the maker looked at its skins, the
    // joiner filtered the rooms twice.
    void ExpectRoadIntoTheMatch(bool lookedAndFiltered)
    {
        const e2e::SProcessRecord& first = m_first;
        const e2e::SProcessRecord& other = m_other;
        const std::string& logs = m_logs;
        EXPECT_EQ("(none)", first.Fact("timed-out")) << logs;
        EXPECT_EQ("(none)", other.Fact("timed-out")) << logs;
        std::vector<std::string> road =
            m_detours ? MakerRoadWithDetours()
                      : std::vector<std::string>{"menu",    "login",   "login-panel",   "online-menu", "loadout",
                                                 "room",    "connect", "waiting-start", "loading",     "in-game"};
        if (lookedAndFiltered)
            road.insert(road.begin() + 4, {"skins", "online-menu"});
        std::vector<std::string> seen = e2e::RoadThrough(e2e::WithoutLoginRetries(first.tops), road);
        seen.resize(std::min(seen.size(), road.size()));
        EXPECT_EQ(road, seen) << logs;
        std::vector<std::string> otherRoad =
            m_detours ? JoinerRoadWithDetours()
                      : std::vector<std::string>{"menu",        "login",   "login-panel", "online-menu",   "room-search",
                                                 "loadout",     "room",    "room-search", "loadout",       "room",
                                                 "connect",     "waiting-start", "loading", "in-game"};
        if (lookedAndFiltered)
            otherRoad.insert(otherRoad.begin() + 5, {"filters", "room-search", "filters", "room-search"});
        std::vector<std::string> otherSeen = e2e::RoadThrough(e2e::WithoutLoginRetries(other.tops), otherRoad);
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
        return {"menu",          "login",       "menu",        "login",   "login-panel", "online-menu",
                "skins",         "online-menu", "loadout",     "online-menu", "loadout", "room",
                "connect",       "online-menu", "loadout",     "room",    "connect",     "waiting-start",
                "online-menu",   "loadout",     "room",        "connect", "waiting-start", "loading",
                "in-game"};
    }
    static std::vector<std::string> JoinerRoadWithDetours()
    {
        return {"menu",        "login",       "menu",        "login",       "login-panel",   "online-menu",
                "room-search", "online-menu", "room-search", "filters",     "room-search",   "loadout",
                "room-search", "loadout",     "room",        "room-search", "loadout",       "room",
                "connect",     "online-menu", "quick-play",  "room",        "connect",       "waiting-start",
                "online-menu", "quick-play",  "room",        "connect",     "waiting-start", "loading",
                "in-game"};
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
            {&m_other, "connect-left", onlineMenu},   {&m_other, "waiting-left", onlineMenu},
            {&m_first, "waiting-left", onlineMenu},
        };
        for (const auto& way : ways)
            EXPECT_EQ(way.landing, way.record->Fact(way.fact))
                << (way.record == &m_first ? "the maker's " : "the joiner's ") << way.fact << "\n" << m_logs;
        // The launch met the hung server, and the match came once it was let go.
        EXPECT_EQ("1", m_first.Fact("match-server-held")) << m_logs;
        EXPECT_EQ("1", m_first.Fact("match-server-let-go")) << m_logs;
        // The next launch: the server answered both devices' searches and hung before it heard
        // them join, both waited for the start, the joiner left by LEAVE there, and the maker's
        // room showed it gone (both were in it, then the maker alone) before it left too.
        EXPECT_EQ("(none)", m_first.Fact("waiting-raced")) << m_logs;
        EXPECT_EQ("(none)", m_other.Fact("waiting-raced")) << m_logs;
        EXPECT_EQ("1", m_first.Fact("probe-answered")) << m_logs;
        EXPECT_EQ("1", m_other.Fact("probe-answered")) << m_logs;
        EXPECT_EQ("1", m_first.Fact("match-server-held-again")) << m_logs;
        EXPECT_EQ("2", m_first.Fact("waiting-room-players")) << m_logs;
        EXPECT_EQ("1 player", m_first.Fact("saw-other-leave-waiting")) << m_logs;
        EXPECT_EQ("1", m_first.Fact("match-server-let-go-again")) << m_logs;
    }

    e2e::SProcessRecord m_first, m_other;
    std::string m_logs;
    bool m_nextMatch = false;
    bool m_saveRefused = false;  // the match server could not write a save (its trophies)
    bool m_detours = false;

    // "a->b" as the pair {a, b} ({-1, -1} for anything else).
    static std::array<int, 2> Change(const std::string& text)
    {
        int from = -1, to = -1;
        return std::sscanf(text.c_str(), "%d->%d", &from, &to) == 2 ? std::array<int, 2>{from, to}
                                                                   : std::array<int, 2>{-1, -1};
    }

    // The fight's joiner chose the health pack on its loadout by a touch on the item sweep, and
    // the sweep showed it; in the match, hit by the maker, it used it by the HUD's health-pack
    // button, and the maker's device showed the joiner's health rise.
    void ExpectTheHealthPackChosenAndUsed()
    {
        const e2e::SProcessRecord& first = m_first;
        const e2e::SProcessRecord& other = m_other;
        const std::string& logs = m_logs;
        EXPECT_EQ("Grenades x3", other.Fact("item-before")) << logs;
        EXPECT_EQ("Health packs x3", other.Fact("item-chosen")) << logs;
        EXPECT_EQ("1", other.Fact("item-choice")) << logs;
        // The sweep's text as drawn: light letters within the sweep before and after the touch,
        // and not the same letters.
        e2e::SPicture before, after;
        ASSERT_TRUE(before.Read(m_root + "/loadout-grenades.png")) << logs;
        ASSERT_TRUE(after.Read(m_root + "/loadout-health-packs.png")) << logs;
        auto light = [](const e2e::SPicture& p, int x, int y) {
            const std::array<int, 3> c = p.At(x, y);
            return c[0] > 200 && c[1] > 200 && c[2] > 200;
        };
        int lightBefore = 0, lightAfter = 0, changed = 0;
        for (int y = ItemSweepTop; y < ItemSweepTop + ItemSweepHeight; ++y)
            for (int x = ItemSweepLeft; x < ItemSweepLeft + ItemSweepWidth; ++x) {
                lightBefore += light(before, x, y) ? 1 : 0;
                lightAfter += light(after, x, y) ? 1 : 0;
                changed += light(before, x, y) != light(after, x, y) ? 1 : 0;
            }
        EXPECT_GT(lightBefore, 80) << "the grenades' text";
        EXPECT_GT(lightAfter, 80) << "the health packs' text";
        EXPECT_GT(changed, 80) << "the sweep's text did not change";
        // The perk sweep beside it names its perk, the first of the perk table (damage), with
        // the perks record's value, in letters as many as the grenades' text has.
        EXPECT_EQ("Damage +10%", other.Fact("perk-shown")) << logs;
        int lightPerk = 0;
        for (int y = ItemSweepTop; y < ItemSweepTop + ItemSweepHeight; ++y)
            for (int x = PerkSweepLeft; x < PerkSweepLeft + ItemSweepWidth; ++x)
                lightPerk += light(before, x, y) ? 1 : 0;
        EXPECT_GT(lightPerk, lightBefore / 2) << "the perk's text";
        // In the match the health pack was the joiner's normal power: its own type and place, its
        // HUD button up where the grenade's stands otherwise, three uses, one used.
        EXPECT_EQ("6", other.Fact("loadout-power")) << logs;
        EXPECT_EQ("3", other.Fact("power-index")) << logs;
        EXPECT_EQ("1", other.Fact("health-pack-button")) << logs;
        EXPECT_EQ("0", other.Fact("grenade-button")) << logs;
        EXPECT_EQ("3", other.Fact("health-packs")) << logs;
        EXPECT_EQ("2", other.Fact("health-packs-left")) << logs;
        // The joiner's health rose by the pack's 25 points (a shot landing meanwhile takes some
        // back) on its own device, and on the maker's, which held its fire from its first hit.
        const std::array<int, 2> healed = Change(other.Fact("healed"));
        EXPECT_GT(healed[1], healed[0]) << logs;
        EXPECT_LE(healed[1], healed[0] + 25) << logs;
        EXPECT_NE("(none)", first.Fact("hit-seen")) << logs;
        const std::array<int, 2> seen = Change(first.Fact("heal-seen"));
        EXPECT_GT(seen[0], 0) << logs;
        EXPECT_TRUE(seen[1] == seen[0] + 25 || seen[1] == 100) << first.Fact("heal-seen") << logs;
    }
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
    player.again = e2e::EnvText(ByHandAgainVar) == "1";
    player.detours.on = !player.fight && !player.again;
    player.login.Prepare("player2", "two");
    if (player.detours.on) {
        player.login.Prepare("player2", "zero");
        player.rightPassword = "two";
        player.wrongPassword = 1;
    }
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
    ExpectRoadIntoTheMatch(false);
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
    // The joiner's first login, with a wrong password, showed the screen that says so ("The
    // password is wrong", not a failed connection), whose OK led back to the login screen with
    // the name kept and the password emptied; the right password typed there let it in.
    EXPECT_EQ(std::to_string(GS_OnlineLoginPanel::SCREEN_BAD_PASSWORD), other.Fact("login-refused")) << logs;
    EXPECT_EQ(std::to_string(sampledata::LoginScreenId), other.Fact("login-back")) << logs;
    EXPECT_EQ("player2/", other.Fact("login-back-texts")) << logs;
    // Last, the maker's account logged in on the joiner's device (LOG OUT, ONLINE, the maker's
    // name and password typed): the maker's menus showed the lost connection, and its OK ended
    // the maker's online session on the main menu.
    EXPECT_EQ("1", other.Fact("logged-out")) << logs;
    EXPECT_EQ("1", other.Fact("in-as-the-maker")) << logs;
    EXPECT_EQ(std::to_string(sampledata::ConnectionLostScreenId), first.Fact("lost-screen")) << logs;
    EXPECT_EQ("menu screen " + std::to_string(sampledata::MainScreenId), first.Fact("after-lost")) << logs;
    EXPECT_EQ("0", first.Fact("session-kept")) << logs;
}

TEST_F(OnlineByHandTest, TwoProgramsMeetInTheMatchOneShootsTheOtherDownByTouchAndBothSeeTheResults)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    // The match server ends its matches at the first kill.
    if (!Play(true, 1))
        GTEST_SKIP() << "no network namespace of the test's own for the service's port 80";
    ExpectRoadIntoTheMatch(true);
    // The joiner's filters: none of the rooms for another mode, the maker's for its mode. The
    // maker's room as MAKE A ROOM chose it (a free-for-all on the yard, 10 minutes, 10 kills, 4
    // players, aim assist), the maker on the room maker's team, the joiner on the joiner's.
    EXPECT_EQ("0", m_other.Fact("listed-0")) << m_logs;
    EXPECT_EQ("1", m_other.Fact("listed-1")) << m_logs;
    EXPECT_EQ("0|0|10|10|4|1|0|0|0", m_first.Fact("room-parameters")) << m_logs;
    EXPECT_EQ("1", m_first.Fact("aim-assist")) << m_logs;
    EXPECT_EQ("2", m_first.Fact("team")) << m_logs;
    EXPECT_EQ("1", m_other.Fact("team")) << m_logs;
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
        // Every device's rows (and kill lines) name the players by the accounts they logged in
        // with, as the room's rows do, not by the machine's name.
        EXPECT_EQ("player1,player2", r->Fact("results-names")) << logs;
        std::string room = r->Fact("room-names");
        EXPECT_TRUE(room == "player1,player2" || room == "player2,player1") << room << logs;
        EXPECT_EQ("1", r->Fact("done")) << logs;
    }
    ExpectTheHealthPackChosenAndUsed();
    std::vector<std::string> road = {"in-game", "results"};
    for (const e2e::SProcessRecord* r : {&first, &other}) {
        std::vector<std::string> seen = e2e::RoadThrough(r->tops, road);
        seen.resize(std::min(seen.size(), road.size()));
        EXPECT_EQ(road, seen) << logs;
    }
    // The maker's results: the scoreboard's dark blue panel over the level, its title, one row
    // for each of the two players (the match server has no player of its own), and no third;
    // the maker won without dying, which earns the match's zero-deaths achievement: it gives no
    // upgrade points, so the level's points notice (light text right of the panel) does not
    // show through behind the results.
    e2e::SPicture results;
    ASSERT_TRUE(results.Read(m_root + "/results.png")) << logs;
    auto lightIn = [&](int x0, int y0, int x1, int y1, int above) {
        int light = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::array<int, 3> c = results.At(x, y);
                light += c[0] > above && c[1] > above && c[2] > above ? 1 : 0;
            }
        return light;
    };
    for (const std::array<int, 2>& at : {std::array<int, 2>{200, 100}, std::array<int, 2>{500, 400}}) {
        const std::array<int, 3> c = results.At(at[0], at[1]);
        EXPECT_TRUE(c[0] < 70 && c[1] < 70 && c[2] < 90 && c[2] > c[0] + 15)
            << "the results panel at " << at[0] << "," << at[1] << ": " << c[0] << "," << c[1] << "," << c[2];
    }
    EXPECT_GT(lightIn(420, 16, 604, 34, 200), 100) << "the results' title";
    for (int row = 0; row < 3; ++row) {
        const int y = 125 + 30 * row;
        if (row < 2)
            EXPECT_GT(lightIn(240, y - 8, 830, y + 9, 200), 40) << "scoreboard row " << row;
        else
            EXPECT_EQ(0, lightIn(240, y - 8, 830, y + 9, 200)) << "no third player";
    }
    EXPECT_EQ(0, lightIn(870, 150, 1020, 200, 220)) << "an upgrade points notice behind the results";
    // The match server, its players gone, started the next match; at the match's end it saved
    // its achievements into its save folder.
    EXPECT_TRUE(m_nextMatch) << logs;
    EXPECT_FALSE(m_saveRefused) << logs;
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

// The stereo samples of a WAV file the sound output recorded (OV_PCM_RECORD: a 44-byte header,
// then interleaved 16-bit samples at 48000 Hz).
std::vector<std::int16_t> RecordedSamples(const std::string& path)
{
    std::vector<std::int16_t> samples;
    std::ifstream wav(path, std::ios::binary);
    char header[44];
    if (!wav.read(header, sizeof(header)))
        return samples;
    for (std::int16_t s = 0; wav.read(reinterpret_cast<char*>(&s), sizeof(s));)
        samples.push_back(s);
    return samples;
}

// Leaving a match by the in-game menu leaves its room too: back on the online menu, the room
// both left is gone from the room list, QUICK PLAY makes a new room that its maker can START
// and the other's QUICK PLAY joins it, each room showing the two players once, and the second
// match is played. On the way the room list's REFRESH shows the room made since it was opened,
// and drops it once its maker left it; the quick-play rooms name the level the match plays.
TEST_F(OnlineByHandTest, TwoProgramsLeaveTheMatchByTheMenuAndQuickPlayMeetsThemAgainForASecondMatch)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    if (!Play(false, 10, true))
        GTEST_SKIP() << "no network namespace of the test's own for the service's port 80";
    const e2e::SProcessRecord& first = m_first;
    const e2e::SProcessRecord& other = m_other;
    const std::string& logs = m_logs;
    EXPECT_EQ("(none)", first.Fact("timed-out")) << logs;
    EXPECT_EQ("(none)", other.Fact("timed-out")) << logs;
    // Both left the first match by the in-game menu and came back to the online menu.
    EXPECT_EQ("1", first.Fact("saw-other-leave")) << logs;
    EXPECT_EQ("online-menu", first.Fact("back-on")) << logs;
    EXPECT_EQ("online-menu", other.Fact("back-on")) << logs;
    EXPECT_EQ("0", first.Fact("in-a-room")) << logs;
    EXPECT_EQ("0", other.Fact("in-a-room")) << logs;
    // The room both left is no more listed; REFRESH lists the room made since, and drops it
    // once its maker left.
    EXPECT_EQ("0", other.Fact("listed-after-match")) << logs;
    EXPECT_EQ("kind 1", first.Fact("quick-room")) << logs;
    EXPECT_EQ("1", other.Fact("listed-after-made")) << logs;
    EXPECT_EQ("1", first.Fact("quick-left")) << logs;
    EXPECT_EQ("0", other.Fact("listed-after-left")) << logs;
    // QUICK PLAY again: the maker in a room of its own, with START once the other joined it,
    // the other in it as a joiner, two rows on each device; the second match came on both.
    EXPECT_EQ("kind 1", first.Fact("quick-room-again")) << logs;
    EXPECT_EQ("kind 2", other.Fact("joined-again")) << logs;
    EXPECT_EQ("2", first.Fact("room-again-players")) << logs;
    EXPECT_EQ("2", other.Fact("room-again-players")) << logs;
    EXPECT_EQ("1", first.Fact("start-offered")) << logs;
    EXPECT_EQ("1", first.Fact("second-match")) << logs;
    EXPECT_EQ("1", other.Fact("second-match")) << logs;
    // The quick-play rooms named the level that the match plays (the sample set holds one,
    // the yard), not a level the data lacks; the match server plays its own mode whatever the
    // room says.
    const auto level = [](const std::string& said) { return said.substr(std::min(said.size(), said.find(" / "))); };
    EXPECT_EQ(" / Yard", level(first.Fact("second-match-played"))) << logs;
    EXPECT_EQ(level(first.Fact("second-match-played")), level(first.Fact("quick-room-again-says"))) << logs;
    EXPECT_EQ(level(first.Fact("second-match-played")), level(first.Fact("quick-room-says"))) << logs;
    EXPECT_EQ(first.Fact("second-match-played"), other.Fact("second-match-played")) << logs;
    EXPECT_EQ("0", other.Fact("status")) << logs;
    // In the first match the maker shot the joiner down, the match's first kill, after which
    // the match went on (10 kills end it): the joiner's device, whose sound was recorded, said
    // it by the announcer's call, whose pitch nothing else of the match sounds: it stands out of
    // the seconds after the kill as it does not out of the second before.
    const std::string kill = first.Fact("own-id") + "/" + other.Fact("own-id");
    EXPECT_EQ(kill, first.Fact("kill-line")) << logs;
    EXPECT_EQ(kill, other.Fact("kill-line")) << logs;
    const std::vector<std::int16_t> heard = RecordedSamples(m_root + "/second.wav");
    const std::size_t mark = std::size_t(std::atoll(other.Fact("kill-sound-mark").c_str()));
    const std::size_t second = 2 * std::size_t(platform::PcmRate);
    ASSERT_GT(mark, second) << logs;
    // The sound output runs on while a loaded machine holds the game's frames back, so the call
    // is looked for in each second of the three seconds of sound after the mark, not in the
    // first one only.
    const std::size_t window = 3 * second;
    ASSERT_GT(heard.size(), mark + window) << "the joiner's sound ends before the kill's three seconds";
    // The frame that saw the kill may have mixed the call's start already.
    const double before = e2e::PitchPower(heard, mark - second, mark - second / 10, sampledata::MatchAnnouncerToneHz);
    double after = 0.0;
    for (std::size_t from = mark - second / 10; from + second <= mark + window; from += second / 4)
        after = std::max(after, e2e::PitchPower(heard, from, from + second, sampledata::MatchAnnouncerToneHz));
    EXPECT_GT(after, 20.0 * (before + 1.0)) << "no announcer's call after the kill: " << before << " before, "
                                            << after << " after";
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


// The lanserver tool started without "online" is a local-network host. A match there ends with
// its results up on the headless server, which nobody leaves by CONTINUE and which have no
// countdown offline: a quit its one player sends after the results came up must still be read,
// so that the server starts its next match. The player is a bare client manager of this
// program (the tool's own road, not a person's); the server's progress is read from its output.
// Skipped without a network namespace of the test's own (port 7891 on 127.0.0.1).
std::uint64_t LanServerTestMicros()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

class LanServerToolTest : public e2e::CRunFolderTest
{
};

TEST_F(LanServerToolTest, LocalNetworkServerTakesAQuitSentUnderItsResultsAndStartsTheNextMatch)
{
    if (e2e::InSecondProgram())
        GTEST_SKIP() << "inside the second player's program";
    const std::string match = e2e::BuildProgram("tools/lanserver/lanserver");
    ASSERT_EQ(0, ::access(match.c_str(), X_OK)) << match << " is not built";
    e2e::COwnNetwork network;
    if (!network.Enter())
        GTEST_SKIP() << "no network namespace of the test's own";
    const std::string server = m_root + "/server";
    ASSERT_EQ(0, ::mkdir(server.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((server + "/app").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((server + "/app/native").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((m_root + "/app/native/data").c_str(), (server + "/app/native/data").c_str()));
    const std::string log = m_root + "/lanserver.log";
    // The shortest match the tool offers: one minute, no score limit.
    const pid_t pid = e2e::SpawnProgram({match, "--score-limit", "0", "--time-limit", "1"}, server, log);
    ASSERT_GT(pid, 0);
    struct SStop
    {
        pid_t pid;
        ~SStop()
        {
            ::kill(pid, SIGTERM);
            e2e::WaitTestProcess(pid, std::chrono::steady_clock::now() + std::chrono::seconds(30));
        }
    } stop{pid};
    const auto said = [&](const char* text) { return e2e::FileText(log, e2e::WholeFile).find(text) != std::string::npos; };
    // Each wait is for a state; the bound only ends a run that has hung.
    const auto waitFor = [&](const std::function<bool()>& done, int seconds, const std::function<void()>& step) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound)
                return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return said("lanserver: hosting"); }, 240, [] {})) << e2e::FileText(log, 1500);

    vantry::os::Timer::setMicroSecondClock(&LanServerTestMicros);
    const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
    platform::SetIPv4Addresses(&addresses);
    {
        MpManager client;
        client.MP_BeginCommunication();
        Comms& c = *client.GetComms();
        c.SetLocalDeviceName("lan-client");
        Comms::s_nextProbeHost = 1;
        ASSERT_TRUE(c.StartClient_WiFi(true));
        const auto frame = [&] {
            if (client.GetComms())
                client.GetComms()->update();
        };
        ASSERT_TRUE(waitFor([&] { return c.GetDevicesNo() > 0; }, 60, frame)) << "discovery";
        ASSERT_TRUE(c.ConnectToServer_LocalWiFi(c.GetDeviceIdxFromMenu(0)));
        // The waiting screen's part: the start of loading is taken from the queue.
        bool loading = false;
        const auto takeStart = [&] {
            std::uint32_t length = 0;
            int device = -1;
            while (const std::uint8_t* m = c.RecvData(length, device))
                if (m[0] == MP_MESSAGE_STARTLOADING)
                    loading = client.MP_ClientApplyStartLoading(m, length, device) || loading;
        };
        ASSERT_TRUE(waitFor([&] { return loading; }, 60, [&] { frame(); takeStart(); })) << "join";
        c.SetState(Comms::STATE_IN_GAME);
        ASSERT_TRUE(waitFor([&] { return client.MP_ClientSync(); }, 60, frame)) << "clock sync and start";
        // The match runs to its time limit; the client stays connected, reading what comes.
        ASSERT_TRUE(waitFor([&] { return said("lanserver: the match ended"); }, 180, [&] {
            frame();
            c.ResetQueue();
        })) << e2e::FileText(log, 1500);
        ASSERT_TRUE(c.IsDeviceConnected(0)) << "the client was still in the match when it ended";
        EXPECT_FALSE(said("lanserver: the next match is up"));
        // The player leaves after the results came up.
        client.MP_QuitMultiplayerGame();
        for (int i = 0; i < 20; ++i)
            frame();
        client.MP_EndCommunication();
    }
    platform::SetIPv4Addresses(nullptr);
    EXPECT_TRUE(waitFor([&] { return said("lanserver: the next match is up"); }, 120, [] {}))
        << "the server read the quit and started its next match\n" << e2e::FileText(log, 1500);
}

} // namespace
