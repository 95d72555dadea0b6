// Picture tests of the multiplayer and online screens, each opened directly in the whole game
// program, headless: not a player's road (the screens are opened through the menu manager and
// text events to the top state, the login is set in the online client, the network's addresses
// are set in the platform), against our web and lobby test servers in this process.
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
        EXPECT_GT(OnlineScreensCount(p, 860, 200, 960, 232, white, 40), 100) << "its mode's name beside the icon";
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
        EXPECT_GT(OnlineScreensCount(p, 76, 196, 200, 228, white, 40), 200) << "the PLAYER column's title";
        EXPECT_GT(OnlineScreensCount(p, 632, 196, 720, 228, white, 40), 200) << "the RANK column's title";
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
