#include "engine/core/IDevice.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineAvatar.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchLoop.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_Filters.h"
#include "game/states/GS_OnlineFriendsList.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlinePlayerEvolve.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_Rankings.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/DataPacket.h"
#include "online/OVQorvexMPLobby.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/OnlineLoginFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace onlinetestsupport;

// The online login screen and its panel against our web and lobby test servers on 127.0.0.1:
// the panel's steps from the login to the online menu, its error screens, the remember-me choice
// kept as stored (and a password stored only with it), typed texts never printed, the fields'
// texts, and avatar texts refused unless they hold a small picture.
using onlinelogintest::OnlineLogin;

namespace {

std::string LoginBase64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned(uint8_t(bytes[i])) << 16) | (unsigned(uint8_t(bytes[i + 1])) << 8) |
                           unsigned(uint8_t(bytes[i + 2]));
        for (int k = 3; k >= 0; --k)
            out += alphabet[(v >> (6 * k)) & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = unsigned(uint8_t(bytes[i])) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned(uint8_t(bytes[i])) << 16) | (unsigned(uint8_t(bytes[i + 1])) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

const std::string PngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST_F(OnlineLogin, RunsEveryStepToTheOnlineMenuAndKeepsTheSession)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    // The avatar entry is asked for by the player's name: the service's reply names that user.
    service.server.SetReply(70, "f|70|r|s|n|neo|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s|x" + LoginBase64(PngStart) + "|");
    StartManager();
    EXPECT_TRUE(login->isKindOf(GSK_ONLINE_LOGIN));
    EXPECT_FALSE(login->isKindOf(50));
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(OnlineMenuOnTop());
    EXPECT_EQ(2, app->GetStateCount()) << "the login screen and the online menu";
    EXPECT_TRUE(app->GetState(0)->isKindOf(GSK_ONLINE_LOGIN));

    QorvexManager& manager = *QorvexManager::Singleton;
    ASSERT_NE(nullptr, manager.GetOnline());
    ASSERT_NE(nullptr, manager.GetLobbySkin());
    EXPECT_EQ(ONLINE_SUB_DONE, manager.GetLobbySkin()->GetSubState()) << "the lobby login is done";
    EXPECT_EQ(3, service.server.UserState(12));
    EXPECT_FALSE(MpManager::Singleton->m_firstGameReward) << "the game list does not name the game";
    EXPECT_TRUE(MpManager::Singleton->IsLobbyConnected()) << "the lobby session the matches watch";
    // The order of the requests: login, state, lobby, friends, top ranking, game list, avatar.
    std::vector<std::string> asked;
    for (const auto& r : service.server.Requests())
        if (r.fields.size() > 1 && r.fields[1] != "16")  // not the keep-alive
            asked.push_back(r.fields[0] + r.fields[1]);
    const std::vector<std::string> expected = {"f15", "f97", "f107", "f61", "g112", "f63", "f70", "f101"};
    std::vector<std::string> tail(asked.end() - long(std::min(asked.size(), expected.size())), asked.end());
    EXPECT_EQ(expected, tail);
    // The download asks for the key of the entry that came.
    std::string downloaded = "(none)";
    for (const auto& r : service.server.Requests())
        if (r.fields.size() > 1 && r.fields[0] == "f" && r.fields[1] == "101")
            for (size_t i = 2; i + 1 < r.fields.size(); ++i)
                if (r.fields[i] == "d")
                    downloaded = r.fields[i + 1];
    EXPECT_EQ("mine", downloaded);
    // No device: the checked picture finds no texture manager, and no avatar is set.
    EXPECT_EQ(nullptr, manager.GetOnline()->GetLeaderBoard()->getCurrentPlayerLeaderboardAvatar());
}

// The name a device's player carries into a match (what its transport sends the match server,
// which the scoreboard, the kill line and the results then show). Before a login it is the
// stored profile's; once logged in, the account's, even when the profile remembers another
// account or, the player not asking to be remembered, none (the login screen then empties its
// texts as the online menu comes).
TEST_F(OnlineLogin, AMatchCarriesTheLoggedInAccountsNameNotTheStoredProfilesOrTheMachines)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    service.server.AddUser("trinity", "w4ke", 13);
    struct SCase
    {
        const char* what;
        const char* stored;  // the profile's user name before the run, "" for no profile
    };
    const SCase cases[] = {
        {"no profile (not remembered)", ""},
        {"another account remembered", "trinity"},
    };
    for (const SCase& c : cases) {
        std::filesystem::remove(service.env.Folder() / "profile.sav");
        if (c.stored[0] != 0) {
            // The profile as a save writes it: the user name, then no password (not remembered).
            std::vector<char> bytes(64, 0);
            std::memcpy(bytes.data(), c.stored, std::strlen(c.stored));
            std::ofstream(service.env.Folder() / "profile.sav", std::ios::binary).write(bytes.data(), 64);
        }
        StartManager();
        MpManager& mp = *MpManager::Singleton;
        mp.MP_BeginCommunication();
        ASSERT_NE(nullptr, mp.GetComms());
        if (c.stored[0] != 0) {
            EXPECT_STREQ(c.stored, mp.GetComms()->GetLocalDeviceName()) << c.what << ": before the login";
        }
        Type("neo", "s3cret");
        ASSERT_TRUE(RunLogin()) << c.what;
        ASSERT_TRUE(OnlineMenuOnTop()) << c.what;
        mp.MP_StartClient(false);  // as the online screens start the match's transport
        ASSERT_NE(nullptr, mp.GetComms());
        EXPECT_STREQ("neo", mp.GetComms()->GetLocalDeviceName()) << c.what;
        EXPECT_EQ("neo", mp.GetProfileUserName()) << c.what << ": the loading screen's name";
        EXPECT_EQ("neo", QorvexManager::Singleton->GetPlayerName()) << c.what << ": the online screens' name";
        app->ClearStateStack();
        login = nullptr;
        delete QorvexManager::Singleton;
    }
}

// The login is the online matches' business only. A player who logged in and then goes to
// LOCAL GAME carries into the local match the stored profile's name, else the name it gave the
// device, as before any login (and the login keeps its texts); back online, the account's.
// Logged in without REMEMBER ME, the profile keeps no name (the login empties it), so the local
// match goes by the chosen name, whatever account the profile held before; with it, the profile
// holds the account's name, and the local match goes by that stored name, not the chosen one.
TEST_F(OnlineLogin, ALocalMatchAfterALoginCarriesTheProfilesOrTheChosenNameNotTheAccounts)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    const char* saved = std::getenv("OV_PLAYER_NAME");
    const std::string previous = saved ? saved : "";
    struct SCase
    {
        const char* what;
        const char* stored;  // the profile's user name before the run, "" for no profile
        const char* chosen;  // OV_PLAYER_NAME
        bool remember;       // REMEMBER ME at the login: the profile then keeps its name
        const char* local;   // the local match's name
    };
    const SCase cases[] = {
        {"no profile (not remembered)", "", "Ann", false, "Ann"},
        {"another account remembered", "trinity", "Bea", false, "Bea"},
        {"remembered at this login", "", "Cid", true, "neo"},
    };
    for (const SCase& c : cases) {
        setenv("OV_PLAYER_NAME", c.chosen, 1);
        std::filesystem::remove(service.env.Folder() / "profile.sav");
        if (c.stored[0] != 0) {
            std::vector<char> bytes(64, 0);
            std::memcpy(bytes.data(), c.stored, std::strlen(c.stored));
            std::ofstream(service.env.Folder() / "profile.sav", std::ios::binary).write(bytes.data(), 64);
        }
        StartManager();
        MpManager& mp = *MpManager::Singleton;
        QorvexManager::Singleton->SetRememberMe(c.remember);
        Type("neo", "s3cret");
        ASSERT_TRUE(RunLogin()) << c.what;
        ASSERT_TRUE(OnlineMenuOnTop()) << c.what;
        QorvexManager& online = *QorvexManager::Singleton;
        const std::string sessionUser = online.GetUserName();
        const std::string sessionPassword = online.GetPassword();
        // LOCAL GAME, JOIN A MATCH: the host list's screen starts the local client.
        ASSERT_TRUE(app->PushState(new GS_ClientWaitingRoom()));
        ASSERT_NE(nullptr, mp.GetComms());
        EXPECT_EQ(Comms::CONNECTION_LOCAL, mp.GetComms()->GetConnectionType()) << c.what;
        EXPECT_STREQ(c.local, mp.GetComms()->GetLocalDeviceName()) << c.what << ": the name the host is told";
        EXPECT_EQ(c.remember ? "neo" : "", mp.GetProfileUserName()) << c.what << ": the profile's since the login";
        EXPECT_TRUE(online.GetCurrentUserState() == 1) << c.what << ": the login still holds";
        EXPECT_EQ(sessionUser, online.GetUserName()) << c.what << ": the login's texts are kept";
        EXPECT_EQ(sessionPassword, online.GetPassword()) << c.what;
        mp.MP_EndCommunication();
        app->PopState();
        // LOCAL GAME, HOST A MATCH: the host's own player, when the local port is free here.
        MpMatchLoop::SHostChoices choices;
        if (MpMatchLoop::StartLocalHost(mp, choices)) {
            const MpManager::SPlayerDetails* own = mp.MP_GetPlayerDetailsForPlayerId(0);
            ASSERT_NE(nullptr, own) << c.what;
            EXPECT_STREQ(c.local, own->name) << c.what << ": the host's player";
            mp.MP_EndCommunication();
        }
        // Back online, the match carries the account's name again.
        mp.MP_StartClient(false);
        ASSERT_NE(nullptr, mp.GetComms());
        EXPECT_STREQ("neo", mp.GetComms()->GetLocalDeviceName()) << c.what << ": online";
        mp.MP_EndCommunication();
        app->ClearStateStack();
        login = nullptr;
        delete QorvexManager::Singleton;
    }
    if (saved)
        setenv("OV_PLAYER_NAME", previous.c_str(), 1);
    else
        unsetenv("OV_PLAYER_NAME");
}

TEST_F(OnlineLogin, AHeldAchievementGoesStraightToTheAvatar)
{
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    StartManager();
    // The record's last field counts the first-game achievement.
    service.server.SetReply(612, "g|112|r|s|y|1|0|0|0|0|0|0|0|0|0|0|0|1|1|neo|0|0|0|0|0|0|");
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(OnlineMenuOnTop());
    EXPECT_FALSE(MpManager::Singleton->m_firstGameReward) << "the menus no longer offer the reward";
    for (const auto& r : service.server.Requests())
        EXPECT_FALSE(r.fields.size() > 1 && r.fields[0] == "f" && r.fields[1] == "63") << "no game list";
}

struct SLoginErrorCase
{
    const char* name;
    const char* password;
    int replyFid;         // the fid whose reply is replaced, 0 for none
    const char* reply;
    bool stall;           // the server keeps the request: a time-out
    bool stopServer;      // nobody answers: a network error
    int screen;
    const char* userLeft; // the manager's user name afterwards
    bool passwordLeft;
};

TEST_F(OnlineLogin, FailuresShowTheirErrorScreens)
{
    static const SLoginErrorCase cases[] = {
        {"error 49", "s3cret", 15, "f|15|r|e|49|", false, false, 33003, "neo", false},
        {"error 67", "s3cret", 15, "f|15|r|e|67|", false, false, 33001, "", false},
        {"error 102", "s3cret", 15, "f|15|r|e|102|", false, false, 1093, "neo", true},
        // The service's own refusals: a wrong password, a name it does not know.
        {"wrong password", "wrong", 0, nullptr, false, false, 33003, "neo", false},
        {"time-out 41", "s3cret", 0, nullptr, true, false, 1093, "neo", true},
        {"network -2", "s3cret", 0, nullptr, false, true, 1093, "neo", true},
        {"lobby address refused", "s3cret", 107, "f|107|r|e|103|", false, false, 1093, "neo", true},
        {"ranking refused", "s3cret", 612, "g|112|r|e|103|", false, false, 1093, "neo", true},
    };
    StartManager();
    // Remembered: the login screen keeps the texts when the panel leaves (otherwise its Resume
    // empties them whatever the refusal left).
    QorvexManager::Singleton->SetRememberMe(true);
    for (const SLoginErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.server.ClearReplies();
        service.server.SetBehaviour(onlinetest::EReplyBehaviour::Answer);
        if (c.replyFid)
            service.server.SetReply(c.replyFid, c.reply);
        if (c.stall)
            service.server.SetBehaviour(onlinetest::EReplyBehaviour::Stall);
        if (c.stopServer)
            service.server.Stop();
        Type("neo", c.password);
        Send("ChangeState: LoginPanel");
        app->CurrentState()->Update();
        ASSERT_NE(nullptr, Panel());
        if (c.stall) {
            Frames([&] { return service.server.RequestCount() > 0 && Panel()->GetStep() == 2; }, 200);
            g_now += 18001;
        }
        ASSERT_TRUE(Frames([&] { return Panel() && Panel()->GetStep() == 10; }))
            << (Panel() ? Panel()->GetStep() : -1) << " error " << QorvexManager::Singleton->GetLive()->GetErrorID();
        EXPECT_EQ(c.screen, Panel()->GetErrorScreen());
        EXPECT_EQ(c.userLeft, QorvexManager::Singleton->GetUserName());
        EXPECT_EQ(c.passwordLeft, !QorvexManager::Singleton->GetPassword().empty());
        // The error screen waits for "PopState", which leaves the panel and the session.
        for (int i = 0; i < 3; ++i)
            app->CurrentState()->Update();
        EXPECT_NE(nullptr, Panel());
        Send("PopState");
        app->CurrentState()->Update();
        EXPECT_EQ(login, app->CurrentState());
        EXPECT_EQ(nullptr, QorvexManager::Singleton->GetLobbySkin());
        EXPECT_EQ(nullptr, QorvexManager::Singleton->GetOnline());
        // The login screen shows what the refusal left of the texts.
        login->Update();
        EXPECT_STREQ(c.userLeft, login->m_shownUser);
        EXPECT_EQ(c.passwordLeft, login->m_shownPassword[0] != 0);
        EXPECT_EQ(c.userLeft, QorvexManager::Singleton->GetUserName()) << "not typed back";
        if (c.stopServer) {
            ASSERT_EQ(service.port, service.server.Start(service.port));
        }
    }
}

TEST_F(OnlineLogin, AConfigurationRefusedWith101ShowsItsOwnScreen)
{
    service.server.SetReply(1, "f|1|r|e|101|");
    StartManager(false);
    Pump([] { QorvexManager::Singleton->Update(); },
         [] { return QorvexManager::Singleton->GetServerConfig()->GetError() == 101; });
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    ASSERT_NE(nullptr, Panel());
    EXPECT_EQ(33021, Panel()->GetErrorScreen());
}

TEST_F(OnlineLogin, RememberMeKeepsTheStoredChoiceAndThePasswordStaysOutOfTheProfileWithoutIt)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    StartManager();
    EXPECT_FALSE(GS_OnlineLogin::IsRememberMeOn()) << "no profile: off, even on the first screen of the run";
    Type("neo", "s3cret");
    vantry::test::CCapturingLogger logged;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loggedIn = RunLogin();
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr() + logged.text();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(std::string::npos, printed.find("s3cret")) << "typed texts are never printed";
    ASSERT_TRUE(OnlineMenuOnTop());
    std::vector<uint8_t> bytes = Profile();
    for (size_t i = 32; i < bytes.size(); ++i)
        EXPECT_EQ(0, bytes[i]) << i;

    // Leaving the online menu: the login screen's Resume empties the texts (switch off).
    app->PopState();
    EXPECT_EQ(login, app->CurrentState());
    EXPECT_EQ("", QorvexManager::Singleton->GetUserName());
    EXPECT_EQ(0, login->m_shownPassword[0]);

    // A player who chose to be remembered keeps the texts and the stored choice.
    QorvexManager::Singleton->SetRememberMe(true);
    Type("neo", "s3cret");
    app->CurrentState()->Update();
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(OnlineMenuOnTop());
    app->PopState();
    EXPECT_EQ("neo", QorvexManager::Singleton->GetUserName());
    EXPECT_EQ("s3cret", QorvexManager::Singleton->GetPassword());
    bytes = Profile();
    ASSERT_EQ(64u, bytes.size());
    EXPECT_NE(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(bytes.begin() + 32, bytes.end()));
    QorvexManager::Singleton->LoadProfile();
    EXPECT_TRUE(QorvexManager::Singleton->GetRememberMe());
}

TEST_F(OnlineLogin, WebPagesSetTheReturnFlagAndTextFieldEventsLetTheWalkGoOn)
{
    StartManager();
    Type("neo", "s3cret");
    for (const char* event : {"OVLive: CreateAccount", "OVLive: ForgetPassword"}) {
        // The mark the front end's rebuild reads to reopen the login screen.
        bool& returnToLogin = MpManager::Singleton->m_returnMarks[MpManager::RETURN_LOGIN];
        returnToLogin = false;
        login->m_lastWebAddress.clear();
        Send(event);
        login->Update();
        EXPECT_TRUE(returnToLogin) << event;
        EXPECT_EQ(GS_Menu::WebAddress("StartOVLive"), login->m_lastWebAddress) << event;
    }
    // "HideTextFields" changes nothing and the next event is still handled.
    Send("HideTextFields");
    Send("ChangeState: LoginPanel");
    login->Update();
    EXPECT_NE(nullptr, Panel());
    EXPECT_EQ("neo", QorvexManager::Singleton->GetUserName());
}

TEST(OnlineLoginFields, CursorAndMaskedPassword)
{
    struct SFieldCase { const char* text; bool editing; const char* user; const char* password; };
    static const SFieldCase cases[] = {
        {"abcdefghijklmno", true, "abcdefghijklmno", "---------------"},  // 15: no cursor
        {"abcdefghijklmn", true, "abcdefghijklmn_", "--------------_"},   // 14: cursor
        {"abc", false, "abc", "---"},
        {"", false, "", ""},
        {"", true, "_", "_"},
    };
    for (const SFieldCase& c : cases) {
        EXPECT_EQ(c.user, GS_OnlineLogin::UserFieldText(c.text, c.editing)) << c.text;
        EXPECT_EQ(c.password, GS_OnlineLogin::PasswordFieldText(c.text, c.editing)) << c.text;
    }
}

TEST(OnlineAvatarText, OnlySmallPicturesInProperBase64AreDecoded)
{
    const std::string jpeg("\xFF\xD8\xFF\xE0rest", 8);
    struct SAvatarCase { const char* name; std::string text; bool accepted; };
    const SAvatarCase cases[] = {
        {"png", "x" + LoginBase64(PngStart), true},
        {"jpeg", "x" + LoginBase64(jpeg), true},
        {"not an image", "x" + LoginBase64("GIF89a-not-allowed"), false},
        {"bad base64", "x" + LoginBase64(PngStart).substr(0, 8) + "*!*!", false},
        {"length not a multiple of 4", "x" + LoginBase64(PngStart) + "A", false},
        {"marker only", "x", false},
        {"empty", "", false},
        {"50 MB", "x" + LoginBase64(PngStart + std::string(50u << 20, 'a')), false},
        {"just above the cap", "x" + LoginBase64(PngStart + std::string(OnlineAvatar::MaxBytes, 'a')), false},
    };
    for (const SAvatarCase& c : cases) {
        std::vector<char> bytes;
        EXPECT_EQ(c.accepted, OnlineAvatar::DecodeAvatarText(c.text.c_str(), bytes)) << c.name;
        EXPECT_EQ(c.accepted, !bytes.empty()) << c.name;
    }
    std::vector<char> bytes;
    EXPECT_FALSE(OnlineAvatar::DecodeAvatarText(nullptr, bytes));
    EXPECT_EQ(nullptr, OnlineAvatar::MakeAvatar("xnot-base64", "avatar0")) << "refused before any texture";
}

} // namespace

namespace {

TEST_F(OnlineLogin, TheOnlineMenuLeadsToTheRankingsAndLeavingItEndsTheSession)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    GS_OnlineLoginPanel::RegisterOnlineMenu(nullptr);  // the real online menu
    StartManager();
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLoginToMenu());
    GS_OnlineMenu* menu = dynamic_cast<GS_OnlineMenu*>(app->CurrentState());
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(menu->isKindOf(50));

    Send("ChangeState: Leaderboard");
    menu->Update();
    ASSERT_NE(nullptr, dynamic_cast<GS_Rankings*>(app->CurrentState()));
    ASSERT_TRUE(Frames([&] {
        return QorvexManager::Singleton->GetOnline()->GetLeaderBoard()->getLeaderboardState() ==
               QorvexLeaderBoard::STATE_AROUND;
    }));
    Send("PopState");
    app->CurrentState()->Update();
    EXPECT_EQ(menu, app->CurrentState());

    Send("PopState");
    menu->Update();
    EXPECT_EQ(login, app->CurrentState());
    EXPECT_EQ(nullptr, QorvexManager::Singleton->GetOnline());
    EXPECT_EQ(nullptr, QorvexManager::Singleton->GetLobbySkin());
    EXPECT_TRUE(Pump([] {}, [&] { return lobby.OpenConnections() == 0; })) << "the lobby was left";
}

} // namespace

namespace {

TEST_F(OnlineLogin, TheRankingsLoadEveryEntrysAvatarOneAfterAnother)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    StartManager();
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(OnlineMenuOnTop());
    // Three entries around the player; the second one's avatar is not a picture.
    service.server.SetReply(613, "g|113|r|s|1|ann|0|0|0|0|0|0|2|neo|0|0|0|0|0|0|3|bob|0|0|0|0|0|0|");
    service.server.SetReply(101, "f|101|r|s|x" + LoginBase64("GIF89a-not-allowed") + "|");
    // Each entry's avatar is asked for by its player's name: the reply names that player.
    service.server.SetReply(70, "f|70|r|s|n|ann|d|annkey|t|1|");
    const size_t before = service.server.Requests().size();
    GS_Rankings* rankings = new GS_Rankings();
    ASSERT_TRUE(app->PushState(rankings));
    ASSERT_TRUE(Frames([&] { return rankings->m_avatarsDone; }));
    EXPECT_EQ(3, rankings->m_nextAvatar);
    std::vector<std::string> asked;
    const auto all = service.server.Requests();
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].fields.size() > 1 && all[i].fields[1] != "16")
            asked.push_back(all[i].fields[0] + all[i].fields[1]);
    const std::vector<std::string> expected = {"g113", "f70", "f101", "f70", "f101", "f70", "f101"};
    EXPECT_EQ(expected, asked);
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].fields.size() > 1 && all[i].fields[0] == "f" && all[i].fields[1] == "101") {
            const auto d = std::find(all[i].fields.begin(), all[i].fields.end(), "d");
            EXPECT_TRUE(d != all[i].fields.end() && d + 1 != all[i].fields.end() && *(d + 1) == "annkey")
                << "the download asks for the named player's key";
        }
    const QorvexLeaderBoard& board = *QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, board.getLeaderboardEntryAvatar(i)) << "no picture, no texture: " << i;

    // "TopPlayers" restarts the loader from the first entry.
    Send("TopPlayers");
    rankings->Update();
    EXPECT_FALSE(rankings->m_avatarsDone);
    EXPECT_EQ(0, rankings->m_nextAvatar);
    EXPECT_FALSE(rankings->m_aroundMode);
}

} // namespace

// Lobby texts from other players parsed bounded (room parameters, levels and modes out of range,
// long names), and quick play's seeded choice: an empty list creates a room, one open room is
// joined whatever its mode, a list without any listed mode ends in a new room after bounded draws.
namespace {

using OnlineLobbyTexts::SRoomParameters;

TEST(OnlineLobbyTexts, RoomParametersParseOnlyWhole)
{
    struct SParseCase { const char* text; bool ok; int level; int mode; bool rage; };
    static const SParseCase cases[] = {
        {"3|1|15|30|10|1|0|1|0", true, 3, 1, false},
        {"3|1|15|30|10|1|0|1|1|", true, 3, 1, true},  // a trailing "|"
        {"999|7|15|30|10|0|0|0|0", true, 999, 7, false},
        {"1|2|3", false, -1, -1, false},
        {"1|2|3|4|5|6|7|8|x", false, -1, -1, false},
        {"1|2|3|4|5|6|7|8|9|10", false, -1, -1, false},
        {"99999999999|2|3|4|5|6|7|8|9", false, -1, -1, false},
        {"1||3|4|5|6|7|8|9", false, -1, -1, false},
        {"", false, -1, -1, false},
    };
    for (const SParseCase& c : cases) {
        SRoomParameters p;
        EXPECT_EQ(c.ok, OnlineLobbyTexts::ParseRoomParameters(c.text, p)) << c.text;
        EXPECT_EQ(c.level, p.level) << c.text;
        EXPECT_EQ(c.mode, p.gameMode) << c.text;
        EXPECT_EQ(c.rage, p.rageMode) << c.text;
    }
    SRoomParameters p;
    EXPECT_FALSE(OnlineLobbyTexts::ParseRoomParameters(nullptr, p));

    SRoomParameters made;
    made.level = 6, made.gameMode = 3, made.timeLimit = 15, made.fragLimit = 30, made.maxPlayers = 10;
    made.friendlyFire = true;
    EXPECT_EQ("6|3|15|30|10|0|0|1|0", OnlineLobbyTexts::FormatRoomParameters(made));
    ASSERT_TRUE(OnlineLobbyTexts::ParseRoomParameters(OnlineLobbyTexts::FormatRoomParameters(made).c_str(), p));
    EXPECT_TRUE(p.friendlyFire);
    EXPECT_EQ("2|1|4500", OnlineLobbyTexts::FormatPlayerParameters(2, 1, 4500));
}

TEST(OnlineLobbyTexts, LevelsAndModesOutOfRangeShowNothing)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(2);
    levels.m_mpLevels[0].titleId = -1;
    for (int level : {-1, 0, 2, 999})
        EXPECT_EQ("", OnlineLobbyTexts::LevelTitle(level)) << level;
    struct SModeCase { int mode; bool rage; int stringId; int icon; };
    static const SModeCase modes[] = {
        {0, false, 278, 235}, {1, false, 279, 234}, {2, true, 280, 241}, {3, false, 281, 238},
        {4, true, 282, 237},  {5, false, -1, -1},   {7, false, -1, -1},  {-1, true, -1, -1},
    };
    for (const SModeCase& m : modes) {
        EXPECT_EQ(m.stringId, OnlineLobbyTexts::GameModeStringId(m.mode)) << m.mode;
        EXPECT_EQ(m.icon, OnlineLobbyTexts::GameModeIcon(m.mode, m.rage)) << m.mode;
    }
}

TEST(OnlineLobbyTexts, NamesAreCutToTheCellAndBeforeTheirLastBar)
{
    const std::string longName(300, 'n');
    struct SNameCase { std::string name; std::string shown; };
    const SNameCase cases[] = {
        {longName, std::string(49, 'n')},
        {"ann|x|12", "ann|x"},
        {"bob", "bob"},
        {"|", ""},
        {std::string(60, 'a') + "|tail", std::string(49, 'a')},  // the bar lies past the cut
    };
    for (const SNameCase& c : cases)
        EXPECT_EQ(c.shown, OnlineLobbyTexts::NameBeforeLastBar(c.name.c_str())) << c.name;
    EXPECT_EQ("", OnlineLobbyTexts::NameBeforeLastBar(nullptr));
}

using SRoom = GS_OnlineQuickPlay::SRoom;

TEST(OnlineQuickPlay, NewRoomsDrawAModeAndACaptureTheFlagLevelForMode2)
{
    std::set<int> modes;
    const std::set<int> ctfLevels = {1, 6, 7, 8, 9};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        g_nRandomSeed = seed;
        int level = -1, mode = -1;
        GS_OnlineQuickPlay::ChooseNewRoom(level, mode);
        modes.insert(mode);
        ASSERT_TRUE(level >= 0 && level < 10) << seed;
        if (mode == 2) {
            EXPECT_EQ(1u, ctfLevels.count(level)) << "seed " << seed << " level " << level;
        }
        g_nRandomSeed = seed;
        int again = -1, againMode = -1;
        GS_OnlineQuickPlay::ChooseNewRoom(again, againMode);
        EXPECT_EQ(level, again) << "seeded: the same choice";
        EXPECT_EQ(mode, againMode);
    }
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4}), modes);
}

TEST(OnlineQuickPlay, ChoosesFromTheListOrCreatesARoom)
{
    g_nRandomSeed = 7;
    EXPECT_EQ(-1, GS_OnlineQuickPlay::ChooseRoom({})) << "empty list: create";

    // One open room is joined whatever its parameters say.
    const std::vector<SRoom> oneOpen = {{true, "1|0|15|30|10|0|0|0|0"}, {false, "999|7|15|30|10|0|0|0|0"}};
    EXPECT_EQ(1, GS_OnlineQuickPlay::ChooseRoom(oneOpen));

    // No listed room carries a mode 0 to 4: the draws end and a room is created.
    const std::vector<SRoom> noMode = {{false, "999|7|1|1|1|0|0|0|0"}, {false, "garbage"}, {true, ""}};
    const uint32_t before = g_nRandomSeed;
    EXPECT_EQ(-1, GS_OnlineQuickPlay::ChooseRoom(noMode));
    EXPECT_NE(before, g_nRandomSeed);

    // Several open rooms: an open room of a drawn mode, never a closed one.
    const std::vector<SRoom> several = {
        {true, "1|0|15|30|10|0|0|0|0"}, {false, "1|0|15|30|10|0|0|0|0"}, {false, "6|4|15|30|10|0|0|0|0"}};
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        g_nRandomSeed = seed;
        const int room = GS_OnlineQuickPlay::ChooseRoom(several);
        EXPECT_TRUE(room == 1 || room == 2) << seed;
    }
    // Every room closed: any room of a drawn mode.
    const std::vector<SRoom> closed = {{true, "1|3|15|30|10|0|0|0|0"}, {true, "1|0|15|30|10|0|0|0|0"}};
    std::set<int> chosen;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        g_nRandomSeed = seed;
        chosen.insert(GS_OnlineQuickPlay::ChooseRoom(closed));
    }
    EXPECT_EQ((std::set<int>{0, 1}), chosen);
}

} // namespace

namespace {

TEST(OnlineSearchServers, RoomRowsShowHostileParametersAsEmptyTexts)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(3);
    _ROOM_INFO fair, hostile, shortText;
    fair.hostName = "host|7";
    fair.maxPlayers = 10;
    fair.valueA = 3;
    fair.gameParameters = "2|3|15|30|10|0|0|0|1";
    hostile.hostName = std::string(300, 'h');
    hostile.gameParameters = "999|7|15|30|10|0|0|0|0";
    shortText.hostName = "x";
    shortText.gameParameters = "1|2";
    auto* record = new CTemplateMenuTable();
    record->columns.resize(4);
    CMenuTable table;
    table.Load(record);
    GS_OnlineSearchServers::FillRoomTable(table, {&fair, &hostile, &shortText});
    ASSERT_EQ(3, table.GetUsedRows());
    EXPECT_STREQ("host", table.GetCellText(0, 0));
    EXPECT_STREQ("3/10", table.GetCellText(0, 2));
    EXPECT_EQ(242, table.GetCellIconFrame(0, 3)) << "capture the flag with rage mode";
    EXPECT_EQ(49u, std::strlen(table.GetCellText(1, 0)));
    EXPECT_STREQ("", table.GetCellText(1, 1)) << "level 999 has no title";
    EXPECT_EQ(-1, table.GetCellIconFrame(1, 3)) << "mode 7 has no icon";
    EXPECT_STREQ("", table.GetCellText(2, 1));
    EXPECT_EQ(-1, table.GetCellIconFrame(2, 3));
}

} // namespace

namespace {

// "Searching for rooms..." blinks at 1 Hz for as long as Refresh is refused, as on the local
// host list, also once the lobby's list has come (it used to go with the list, seconds before
// Refresh could be pressed); with Refresh allowed it stays hidden.
TEST(OnlineSearchServers, TheSearchingMarkBlinksWhileRefreshIsRefused)
{
    onlinetestsupport::ConfiguredService service;
    OVQorvexSereverConfig::ResetForTests();
    QorvexManager manager;
    manager.SetLobbySkin(
        std::unique_ptr<CLobbySkin>(new CLobbySkin(_FRIEND_LIST(), "socket://127.0.0.1:1", "me", 4711, 1)));
    uint32_t now = 1000;
    GS_OnlineSearchServers screen([&] { return now; });
    IMenuObject refresh{GS_OnlineSearchServers::REFRESH_BUTTON};
    IMenuObject mark{GS_OnlineSearchServers::SEARCHING_MARK};
    screen.m_refresh = &refresh;
    screen.m_searching = &mark;
    screen.Create();
    struct SFrame
    {
        int lobbyState;  // the lobby's state in that frame
        uint32_t sinceSearch;
        bool refreshEnabled;
        bool markShown;
    };
    static const SFrame frames[] = {
        {LOBBY_SEARCH_LIST, 0, false, true},   {LOBBY_SEARCH_LIST, 400, false, true},
        {LOBBY_ROOM_LIST, 700, false, false},  {LOBBY_ROOM_LIST, 1100, false, true},
        {LOBBY_ROOM_LIST, 3200, false, true},  {LOBBY_ROOM_LIST, 5600, false, false},
        {LOBBY_ROOM_LIST, 5999, false, false}, {LOBBY_ROOM_LIST, 6000, true, false},
        {LOBBY_ROOM_LIST, 6100, true, false},
    };
    for (const SFrame& f : frames) {
        SCOPED_TRACE(f.sinceSearch);
        manager.GetLobbySkin()->SetOnlineState(LobbyState(f.lobbyState), LOBBY_MAIN);
        now = 1000 + f.sinceSearch;
        screen.Update();
        EXPECT_EQ(f.refreshEnabled, refresh.m_enabled);
        EXPECT_EQ(f.markShown, mark.m_visible);
    }
}

TEST(OnlineFilters, CaptureTheFlagLevelsAndTheLevelWalk)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(10);
    for (int i = 0; i < 10; ++i)
        levels.m_mpLevels[size_t(i)].titleId = 500 + i;
    GS_Filters filters;
    struct SCtfCase { int in, out; };
    static const SCtfCase ctf[] = {{-1, -1}, {0, 1}, {1, 1}, {2, 6}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, -1}};
    for (const SCtfCase& c : ctf)
        EXPECT_EQ(c.out, filters.GetCTFLevel(c.in)) << c.in;
    EXPECT_EQ(3, filters.GetLevelIdxByStringId(503));
    EXPECT_EQ(-1, filters.GetLevelIdxByStringId(-5));
    EXPECT_EQ(-1, filters.GetLevelIdxByStringId(283));
    EXPECT_EQ(283, GS_Filters::LevelStringId(-1));
    EXPECT_EQ(283, GS_Filters::LevelStringId(10));

    // Another mode steps through every level, then to any level, then starts again.
    std::vector<int> walk;
    int level = -1;
    for (int i = 0; i < 12; ++i)
        walk.push_back(level = filters.NextLevel(level, 0, 10));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0}), walk);
    walk.clear();
    level = -1;
    for (int i = 0; i < 7; ++i)
        walk.push_back(level = filters.NextLevel(level, GS_Filters::CTF_MODE, 10));
    EXPECT_EQ((std::vector<int>{1, 6, 7, 8, 9, -1, 1}), walk);
}

} // namespace

// The rankings window and table (the ranks around the player with the player's row selected,
// the top players, avatars loaded or still loading, the ratio and evolution columns) over
// leaderboards filled from the service's replies, and the evolution screen's one result.
namespace {

// A leaderboard as the service's replies leave it: the top reply (fid 612) sets the player's
// position, the around reply (613) the rows.
void RankingsReply(QorvexLeaderBoard& board, int fid, const std::string& body)
{
    board.StartResponseParser(body.c_str(), int(body.size()));
    board.OnUpdateSuccess(fid);
}

// Rows "position|name|value2|value3|value4|xp|value1|evolutions" for positions first..first+n-1.
std::string RankingsRows(int first, int n, int evolutions = 0)
{
    std::string rows;
    for (int p = first; p < first + n; ++p)
        rows += std::to_string(p) + "|p" + std::to_string(p) + "|7|9|0|1200|0|" + std::to_string(evolutions) + "|";
    return rows;
}

std::unique_ptr<CMenuTable> RankingsTable()
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(8);
    record->id = GS_Rankings::TABLE;
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

TEST(OnlineRankings, WindowAroundThePlayerAndOfTheTop)
{
    struct SWindowCase { int state, size, player, first, count; };
    static const SWindowCase cases[] = {
        {3, 19, 9, 4, 10},  // rows 4 to 13, the player's at row 5
        {3, 7, 3, 0, 7},
        {3, 12, 11, 6, 6},
        {3, 30, 0, 0, 10},
        {3, 0, 0, 0, 0},
        {1, 10, 4, 0, 10},  // top: every entry received
        {9, 10, 4, 0, 0},   // failed: empty
        {3, -1, 0, 0, 0},   // no list
    };
    for (const SWindowCase& c : cases) {
        const GS_Rankings::SWindow w = GS_Rankings::Window(c.state, c.size, c.player);
        EXPECT_EQ(c.first, w.first) << c.state << " " << c.size << " " << c.player;
        EXPECT_EQ(c.count, w.count) << c.state << " " << c.size << " " << c.player;
    }
}

TEST(OnlineRankings, TheTableShowsTheWindowAndSelectsThePlayerAroundIt)
{
    QorvexLeaderBoard board;
    RankingsReply(board, 612, "y|10|0|0|0|0|0|0|0|0|0|0|0|0|");
    ASSERT_EQ(10, board.getCurrentPlayerLeaderboardPosition());
    RankingsReply(board, 613, RankingsRows(1, 19));
    ASSERT_EQ(QorvexLeaderBoard::STATE_AROUND, board.getLeaderboardState());
    ASSERT_EQ(19, board.getLeaderboardSize());

    std::unique_ptr<CMenuTable> table = RankingsTable();
    GS_Rankings::FillTable(*table, board, true, 6, "someone");
    ASSERT_EQ(10, table->GetUsedRows());
    EXPECT_STREQ("5", table->GetCellText(0, 0)) << "entry 4 first";
    EXPECT_STREQ("p14", table->GetCellText(9, 1)) << "entry 13 last";
    EXPECT_EQ(5, table->GetSelected());
    EXPECT_STREQ("p10", table->GetCellText(5, 1));
    // Value4 is 0: the ratio column shows value3 with two decimals.
    EXPECT_STREQ("9.00", table->GetCellText(0, 5));
    EXPECT_STREQ("7", table->GetCellText(0, 6));
    // Entries before the loader's next one have no avatar (frame 305); later ones still load.
    EXPECT_EQ(305, table->GetCellIconFrame(1, 1)) << "entry 5 was handled";
    EXPECT_EQ(-1, table->GetCellIconFrame(2, 1));
    EXPECT_EQ(177, table->GetCellIconAnim(2, 1)) << "entry 6 is still loading";

    // The top players: every entry shown, nothing selected.
    RankingsReply(board, 612, "y|10|0|0|0|0|0|0|0|0|0|0|0|0|" + RankingsRows(1, 10));
    GS_Rankings::FillTable(*table, board, false, 0, "someone");
    EXPECT_EQ(10, table->GetUsedRows());
    EXPECT_EQ(-1, table->GetSelected());
}

// A device that draws nothing, whose texture manager makes the avatars' textures (the screens
// find it through the global device). The textures made with it must be released before it goes.
class CAvatarDevice
{
public:
    CAvatarDevice() : m_saved(g_device)
    {
        g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
    }
    ~CAvatarDevice()
    {
        if (g_device)
            g_device->drop();
        g_device = m_saved;
    }
    CAvatarDevice(const CAvatarDevice&) = delete;
    CAvatarDevice& operator=(const CAvatarDevice&) = delete;
    bool Made() const { return g_device != nullptr; }

private:
    vantry::IDevice* m_saved;
};

// An avatar text as the web service hands it: a marker character, then Base64 of a small PNG.
std::string AvatarPictureText()
{
    const std::vector<unsigned char> rgb(8 * 8 * 3, 200);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 8;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string png(size, '\0');
    png_image_write_to_memory(&image, &png[0], &size, 0, rgb.data(), 0, nullptr);
    png.resize(size);
    return "x" + LoginBase64(png);
}

// The keys the avatar downloads (fid 101) asked for, from the request at index first on.
std::vector<std::string> DownloadedKeys(const onlinetest::WebTestServer& server, size_t first = 0)
{
    std::vector<std::string> keys;
    const auto all = server.Requests();
    for (size_t i = first; i < all.size(); ++i) {
        const std::vector<std::string>& f = all[i].fields;
        if (f.size() > 1 && f[0] == "f" && f[1] == "101") {
            const auto d = std::find(f.begin() + 2, f.end(), "d");
            keys.push_back(d != f.end() && d + 1 != f.end() ? *(d + 1) : "(none)");
        }
    }
    return keys;
}

// Each row's avatar entry is asked for by its player's name, and the service answers a player
// without an avatar with no key. That row is handled without a download and shows no picture:
// never the picture of the row before it.
TEST_F(OnlineLogin, ARankingsRowWithoutAnAvatarShowsNoneRatherThanThePreviousRowsPicture)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|n|neo|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    StartManager();
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(OnlineMenuOnTop());
    CAvatarDevice device;
    ASSERT_TRUE(device.Made());
    // Three players around the player; bob has no avatar. Every download gets a picture.
    service.server.SetReply(613, "g|113|r|s|1|ann|0|0|0|0|0|0|2|bob|0|0|0|0|0|0|3|neo|0|0|0|0|0|0|");
    service.server.SetReply(101, "f|101|r|s|" + AvatarPictureText() + "|");
    const char* const entries[] = {"f|70|r|s|n|ann|d|annkey|t|1|", "f|70|r|s|n|bob|t|2|",
                                   "f|70|r|s|n|neo|d|mine|t|100|"};
    const size_t before = service.server.Requests().size();
    GS_Rankings* rankings = new GS_Rankings();
    ASSERT_TRUE(app->PushState(rankings));
    // Each entry's reply is set before the loader asks for it: it asks for the next one only
    // frames after it has counted the one before.
    for (int i = 0; i < 3; ++i) {
        service.server.SetReply(70, entries[i]);
        ASSERT_TRUE(Frames([&] { return rankings->m_nextAvatar > i; })) << i;
    }
    ASSERT_TRUE(Frames([&] { return rankings->m_avatarsDone; }));
    EXPECT_EQ((std::vector<std::string>{"annkey", "mine"}), DownloadedKeys(service.server, before))
        << "bob's entry downloads nothing";

    QorvexLeaderBoard& board = *QorvexManager::Singleton->GetOnline()->GetLeaderBoard();
    EXPECT_NE(nullptr, board.getLeaderboardEntryAvatar(0)) << "ann's picture";
    EXPECT_EQ(nullptr, board.getLeaderboardEntryAvatar(1)) << "bob has none";
    EXPECT_NE(nullptr, board.getLeaderboardEntryAvatar(2)) << "neo's picture";
    {
        std::unique_ptr<CMenuTable> table = RankingsTable();
        GS_Rankings::FillTable(*table, board, true, rankings->m_nextAvatar, "neo");
        ASSERT_EQ(3, table->GetUsedRows());
        EXPECT_TRUE(table->GetCellIconAvatar(0, 1));
        EXPECT_FALSE(table->GetCellIconAvatar(1, 1)) << "bob's row shows no picture";
        EXPECT_EQ(305, table->GetCellIconFrame(1, 1)) << "bob's row: handled, no avatar";
        EXPECT_TRUE(table->GetCellIconAvatar(2, 1));
    }
    // Leaving the screen releases the pictures while the device is there.
    Send("PopState");
    app->CurrentState()->Update();
    EXPECT_EQ(nullptr, board.getLeaderboardEntryAvatar(0));
}

// The login panel asks for the player's avatar entry by name, and the service answers a player
// without an avatar with no key. The panel then downloads nothing and the online menu shows its
// default picture: never the picture of the player who logged in before in the same run.
TEST_F(OnlineLogin, ALoginWithoutAnAvatarShowsNoneRatherThanTheEarlierPlayersPicture)
{
    service.server.AddUser("trin", "0ther", 13);
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|n|neo|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s|" + AvatarPictureText() + "|");
    GS_OnlineLoginPanel::RegisterOnlineMenu(nullptr);  // the real online menu, left by "PopState"
    CAvatarDevice device;
    ASSERT_TRUE(device.Made());
    StartManager();
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLoginToMenu());
    ASSERT_NE(nullptr, dynamic_cast<GS_OnlineMenu*>(app->CurrentState()));
    EXPECT_NE(nullptr, QorvexManager::Singleton->GetOnline()->GetLeaderBoard()->getCurrentPlayerLeaderboardAvatar())
        << "neo's picture";
    Send("PopState");
    app->CurrentState()->Update();
    ASSERT_EQ(login, app->CurrentState());

    service.server.SetReply(70, "f|70|r|s|n|trin|t|5|");
    const size_t before = service.server.Requests().size();
    Type("trin", "0ther");
    ASSERT_TRUE(RunLoginToMenu());
    ASSERT_NE(nullptr, dynamic_cast<GS_OnlineMenu*>(app->CurrentState()));
    EXPECT_EQ(std::vector<std::string>(), DownloadedKeys(service.server, before)) << "nothing to download";
    EXPECT_EQ(nullptr, QorvexManager::Singleton->GetOnline()->GetLeaderBoard()->getCurrentPlayerLeaderboardAvatar())
        << "trin has no picture";
    // Leaving the online menu ends the session; its pictures go while the device is there.
    Send("PopState");
    app->CurrentState()->Update();
    EXPECT_EQ(login, app->CurrentState());
}

TEST(OnlineRankings, FiveEvolutionsShowTheLastRankIconAndTheMaximumXp)
{
    GS_Rankings::SProgression progression;
    progression.level = [](int xp, int) { return xp / 100; };
    progression.rankAnimOffset = [](int, int evolutions) { return evolutions; };
    progression.maxXp = [] { return 99999; };
    GS_Rankings::SetProgression(progression);
    QorvexLeaderBoard board;
    RankingsReply(board, 612, "y|2|0|0|0|0|0|0|0|0|0|0|0|0|" + RankingsRows(1, 3, 5));
    std::unique_ptr<CMenuTable> table = RankingsTable();
    GS_Rankings::FillTable(*table, board, true, 0, "P3");
    EXPECT_EQ(266, table->GetCellIconFrame(0, 2));
    EXPECT_EQ(164, table->GetCellIconAnim(0, 2));
    EXPECT_STREQ("12", table->GetCellText(0, 2));
    EXPECT_STREQ("99999", table->GetCellText(0, 7));
    EXPECT_EQ(2, table->GetSelected()) << "the user's name matched without case, last";
    GS_Rankings::SetProgression(GS_Rankings::SProgression());
}

} // namespace

namespace {

TEST(OnlineEvolve, ShowsDoneOrFailedOnceAndAtOnceWhenAlreadyEvolved)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "pw", 12);
    QorvexManager manager;
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    // The player's progression before: XP towards rank 7, no evolution.
    MpManager mp;
    mp.m_totalXp = 5000;
    mp.m_evolveCount = 0;
    mp.m_rankLevel = 7;

    GS_OnlinePlayerEvolve screen;
    screen.Update();
    EXPECT_EQ(-1, screen.m_result);
    screen.OnEvent(vqGameState::EngineString("StartEvolving"));
    screen.Update();
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    screen.Update();
    EXPECT_EQ(6, screen.m_result);
    EXPECT_EQ(0, mp.m_totalXp) << "the evolution starts the XP again";
    EXPECT_EQ(1, mp.m_evolveCount);
    EXPECT_EQ(0, mp.m_rankLevel) << "the level of no XP";
    mp.m_evolveCount = -1;
    screen.Update();
    EXPECT_EQ(-1, mp.m_evolveCount) << "the result is taken once";

    GS_OnlinePlayerEvolve again;
    again.Update();
    EXPECT_EQ(6, again.m_result) << "an evolution done before the screen opened shows at once";

    service.server.SetReply(601, "g|101|r|e|5|");
    GS_OnlinePlayerEvolve failing;
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    failing.OnEvent(vqGameState::EngineString("StartEvolving"));
    failing.Update();
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(board));
    failing.Update();
    EXPECT_EQ(9, failing.m_result);
}

} // namespace

// The online room's actions on the lobby: a second "ButLobby: Start" while the launch is asked
// for sends nothing, a launch the lobby refuses says who is not ready and lets START and LEAVE
// act again, kick acts only on a row of the room, player parameters parse bounded.
namespace {

class CRecordingLobby : public CLobbySkin
{
public:
    void IshandleEventLaunch() override { ++launches; }
    void IsHandleEventKickOut(const char*) override { ++kicks; }
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int launches = 0;
    int kicks = 0;
    int leaves = 0;
};

TEST(OnlineRoom, StartIsAskedOnceAndKickNeedsARowOfTheRoom)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the manager stays offline
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    lobby->SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);

    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->Update();
    EXPECT_EQ(1, lobby->launches) << "a double press asks once";
    EXPECT_EQ(LOBBY_LAUNCH, lobby->GetLobbyState());
    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->Update();
    EXPECT_EQ(1, lobby->launches);

    room->OnEvent(vqGameState::EngineString("ButLobby: Kick"));
    room->Update();
    EXPECT_EQ(0, lobby->kicks) << "no row selected, no player in the room";

    room->OnEvent(vqGameState::EngineString("PopState"));
    room->Update();
    EXPECT_EQ(1, lobby->leaves);
    EXPECT_EQ(0, app->GetStateCount());
    Application::SelfDestroy();
}

// A lobby reply body of the room's players (name, status), positioned where the lobby reads.
std::unique_ptr<DataPacketLobby> OnlineRoomPlayers(const std::vector<std::pair<std::string, int>>& players)
{
    using Wire = onlinetest::LobbyTestServer;
    std::string fields = Wire::I32(int32_t(players.size()));
    for (const auto& p : players)
        fields += Wire::Str(p.first) + Wire::Str("s" + p.first) + Wire::U8(p.second) + Wire::Str("1|0|0");
    std::unique_ptr<DataPacketLobby> packet(new DataPacketLobby());
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return packet;
}

// START pressed while a player is not ready: the lobby refuses the launch (or names no match
// server in time). The room used to stay in its launch for good, silent, with a second START
// sending nothing; now its message line says who is not ready or why, and START and LEAVE act.
TEST(OnlineRoom, ARefusedStartSaysWhoIsNotReadyAndTheRoomActsAgain)
{
    onlinetestsupport::OnlineEnvironment env(1);
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    lobby->SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby->ClearAllRoomAndPlayer(true);
    lobby->OnMPJoinSessionSuccess(OnlineRoomPlayers({{"player1", 3}, {"player2", 2}, {"player3", 1}}).get());
    ASSERT_EQ(3, lobby->GetPlayerCount());
    EXPECT_EQ("player2, player3", GS_OnlineHostGame::NotReadyNames(*lobby));

    struct SRefusal
    {
        int code;
        const char* says;
    };
    const SRefusal refusals[] = {
        {16416, "Not ready yet: player2, player3"},
        {CLobbySkin::ERROR_LAUNCH_FAILED, "no match server"},
        {16409, "provide for master"},
    };
    int launches = 0;
    for (const SRefusal& r : refusals) {
        SCOPED_TRACE(r.code);
        lobby->SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
        room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
        room->Update();
        ASSERT_EQ(++launches, lobby->launches) << "START asks again after a refusal";
        EXPECT_TRUE(GS_OnlineHostGame::Notice().empty()) << "a new launch clears the last notice";
        lobby->OnMPFunctionError("launch", r.code);
        room->Update();
        EXPECT_NE(std::string::npos, GS_OnlineHostGame::Notice().find(r.says)) << GS_OnlineHostGame::Notice();
        EXPECT_EQ(LOBBY_IN_ROOM, lobby->GetLobbyState());
        EXPECT_EQ(CLobbySkin::ERROR_NONE, lobby->m_errorCode);
        EXPECT_EQ(1, app->GetStateCount()) << "the room stays";
    }

    room->OnEvent(vqGameState::EngineString("PopState"));
    room->Update();
    EXPECT_EQ(1, lobby->leaves);
    EXPECT_EQ(0, app->GetStateCount());
    EXPECT_TRUE(GS_OnlineHostGame::Notice().empty());
    Application::SelfDestroy();
}

// The room's delay after a match runs by the frames' own time steps: on frames slower than the
// menus' target it is over after its 3 s of real time, not after 3 s worth of target frames.
TEST(OnlineRoom, TheDelayAfterAMatchFollowsTheFramesTime)
{
    onlinetestsupport::OnlineEnvironment env(1);
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    lobby->SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby->ClearAllRoomAndPlayer(true);
    lobby->OnMPJoinSessionSuccess(OnlineRoomPlayers({{"player1", 3}, {"player2", 3}}).get());
    ASSERT_NE(nullptr, lobby->GetCurrentRoom());
    lobby->SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    room->m_startDelay = GS_OnlineHostGame::BACK_FROM_MATCH_DELAY_MS;  // as after a match
    app->m_targetFrameTime = 33;
    app->m_frameStep = 1000;
    room->Update();
    EXPECT_EQ(GS_OnlineHostGame::BACK_FROM_MATCH_DELAY_MS - 1000, room->m_startDelay);
    room->Update();
    room->Update();
    EXPECT_LE(room->m_startDelay, 0) << "three frames of a second each";
    app->ClearStateStack();
    Application::SelfDestroy();
}

// The room entered back from a match (the return mark set, as the rebuilt front end leaves it):
// a frame that starts with the delay still running keeps START hidden to its end, also the
// frame whose step uses the delay up. Frames of a second: the delay of 3 s runs through the
// first three frames and START shows in the fourth, not in the third.
TEST(OnlineRoom, StartShowsInTheFirstFrameAfterTheDelayAfterAMatch)
{
    onlinetestsupport::OnlineEnvironment env(1);
    Application* app = Application::GetInstance();
    MpManager& mp = *new MpManager();               // the application's quit deletes both
    QorvexManager* manager = new QorvexManager();
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    lobby->SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
    lobby->OnMPCreateSessionSuccess(nullptr);  // the maker, alone in its room
    ASSERT_EQ(1, lobby->GetRoomKind());
    ASSERT_NE(nullptr, lobby->GetCurrentRoom());
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    ASSERT_EQ(GS_OnlineHostGame::BACK_FROM_MATCH_DELAY_MS, room->m_startDelay);
    app->m_targetFrameTime = 33;
    app->m_frameStep = 1000;

    std::string shown;  // per frame: S the start button, - the waiting mark
    for (int frame = 1; frame <= 5; ++frame) {
        room->Update();
        if (frame == 1) {
            ASSERT_EQ(LOBBY_SET_READY, lobby->GetLobbyState()) << "the room said the maker is ready";
            lobby->OnMPSetParamSuccess(40);  // and the lobby answers at once
        }
        shown += room->m_startOffered ? 'S' : '-';
    }
    EXPECT_EQ("---SS", shown);
    app->ClearStateStack();
    Application::SelfDestroy();
}

TEST(OnlineRoom, PlayerParametersParseOnlyWhole)
{
    struct SPlayerCase { const char* text; bool ok; int team, evolutions, xp; };
    static const SPlayerCase cases[] = {
        {"2|1|4500", true, 2, 1, 4500},
        {"1|0|0|", true, 1, 0, 0},
        {"1|0", false, 0, 0, 0},
        {"1|0|0|9", false, 0, 0, 0},
        {"a|b|c", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const SPlayerCase& c : cases) {
        int team = -1, evolutions = -1, xp = -1;
        EXPECT_EQ(c.ok, OnlineLobbyTexts::ParsePlayerParameters(c.text, team, evolutions, xp)) << c.text;
        EXPECT_EQ(c.team, team) << c.text;
        EXPECT_EQ(c.evolutions, evolutions) << c.text;
        EXPECT_EQ(c.xp, xp) << c.text;
    }
}

} // namespace

// The friends list from the service's friend reply (names cut to the cell, a 300-byte name
// included) and the invitation, sent only for a row of the list, through our web test server.
namespace {

std::string FriendRecord(const std::string& number, const std::string& name, int state)
{
    return number + "^" + name + "^FR^4.5,1,9^120^" + std::to_string(state) + "^game^3^en^key^20260101|";
}

TEST(OnlineFriends, RowsFromTheFriendListAndInvitationsOnlyForARowOfIt)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "s3cret", 12);
    service.server.AddUser("ann", "x", 13);
    OVQorvexSereverConfig::ResetForTests();
    QorvexManager manager;
    ASSERT_TRUE(onlinetestsupport::Pump([&] { manager.Update(); }, [&] { return manager.GetLive() != nullptr; }));
    manager.SetUserName("neo");
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    OVQorvexUserFriend& friends = *manager.GetLive()->GetFriends();
    const std::string body = "0|3|0|" + FriendRecord("13", "ann", 3) + FriendRecord("14", std::string(300, 'z'), 2) +
                             FriendRecord("", "nobody", 0);
    friends.StartResponseParser(body.c_str(), int(body.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    ASSERT_EQ(3, friends.GetFriendsCount());

    auto* record = new CTemplateMenuTable();
    record->columns.resize(2);
    CMenuTable table;
    table.Load(record);
    GS_OnlineFriendsList::FillTable(table, friends);
    ASSERT_EQ(3, table.GetUsedRows());
    EXPECT_STREQ("ann", table.GetCellText(0, 0));
    EXPECT_GE(49u, std::strlen(table.GetCellText(1, 0))) << "a long name is cut to the cell";

    GS_OnlineFriendsList screen;
    for (int row : {-1, 3, 1000, 2})  // outside the list, and a friend without a number
        EXPECT_FALSE(screen.InviteFriend(row)) << row;
    EXPECT_EQ(-1, manager.GetInvitedFriend().index);
    ASSERT_TRUE(screen.InviteFriend(0));
    EXPECT_EQ(0, manager.GetInvitedFriend().index);
    EXPECT_STREQ("ann", manager.GetInvitedFriend().name);
    EXPECT_STREQ("13", manager.GetInvitedFriend().userNumber);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(*manager.GetOnline()->GetMessage()));
    const std::string sent = service.LastRequest();
    EXPECT_NE(std::string::npos, sent.find("f|77|")) << sent;
    EXPECT_NE(std::string::npos, sent.find("|t|8|")) << sent;  // an invitation, to the friend's number
    EXPECT_NE(std::string::npos, sent.find("|un|13|")) << sent;
    EXPECT_EQ("neo invite you to play game.", GS_OnlineFriendsList::InvitationText("neo"));

    // The message is formatted within its 256 bytes whatever the user name.
    EXPECT_EQ(255u, GS_OnlineFriendsList::InvitationText(std::string(400, 'u')).size());
}

} // namespace
