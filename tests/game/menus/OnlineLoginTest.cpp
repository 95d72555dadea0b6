// The online login screen and its panel against our web and lobby test servers on 127.0.0.1:
// the panel's steps from the login to the online menu, its error screens, the remember-me choice
// kept as stored (and a password stored only with it), typed texts never printed, the fields'
// texts, and avatar texts refused unless they hold a small picture.
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/OnlineAvatar.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_Rankings.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/OVQorvexMPLobby.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/OnlineLoginFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace onlinetestsupport;
using onlinelogintest::OnlineLogin;

namespace {

// Encodes bytes as padded base64 for the avatar replies: three bytes become four characters, and a
// rest of one or two bytes is filled up with "==" or "=".
std::string LoginBase64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, because the size is unsigned and the
    // subtraction would wrap around for texts shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter where char is signed: a byte such as 0x89, the first of the
        // PNG start below, would otherwise be sign-extended and spoil the upper bits.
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

// The length is given because the text contains zero bytes, at which a plain C string would end.
// The 16 bytes are the 8-byte PNG signature, a 4-byte chunk length and the chunk name IHDR.
const std::string PngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// One full login with the replies prepared in advance, checked from both sides: the states and
// session objects of the game, and the requests as the web server recorded them.
TEST_F(OnlineLogin, RunsEveryStepToTheOnlineMenuAndKeepsTheSession)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    // The avatar entry is asked for by the player's name: the service's reply names that user.
    service.server.SetReply(70, "f|70|r|s|n|neo|d|mine|t|100|");
    // The picture text has one marker character in front of the base64 data, here an x.
    service.server.SetReply(101, "f|101|r|s|x" + LoginBase64(PngStart) + "|");
    StartManager();
    EXPECT_TRUE(login->isKindOf(GSK_ONLINE_LOGIN));
    EXPECT_FALSE(login->isKindOf(50));
    Type("neo", "s3cret");
    ASSERT_TRUE(RunLogin());
    // RunLogin also returns true when the panel stops on an error screen, so the menu has to be
    // checked separately.
    ASSERT_TRUE(OnlineMenuOnTop());
    EXPECT_EQ(2, app->GetStateCount()) << "the login screen and the online menu";
    EXPECT_TRUE(app->GetState(0)->isKindOf(GSK_ONLINE_LOGIN));

    QorvexManager& manager = *QorvexManager::Singleton;
    ASSERT_NE(nullptr, manager.GetOnline());
    ASSERT_NE(nullptr, manager.GetLobbySkin());
    EXPECT_EQ(ONLINE_SUB_DONE, manager.GetLobbySkin()->GetSubState()) << "the lobby login is done";
    EXPECT_EQ(3, service.server.UserState(12));
    EXPECT_FALSE(GS_OnlineLoginPanel::s_firstGameReward) << "the game list does not name the game";
    // The order of the requests: login, state, lobby, friends, top ranking, game list, avatar.
    std::vector<std::string> asked;
    for (const auto& r : service.server.Requests())
        if (r.fields.size() > 1 && r.fields[1] != "16")  // not the keep-alive
            asked.push_back(r.fields[0] + r.fields[1]);
    // Only the last eight requests are compared, since starting the manager may already have sent
    // others. The std::min keeps the start of the range inside the vector when fewer were made,
    // and the comparison then fails cleanly.
    const std::vector<std::string> expected = {"f15", "f97", "f107", "f61", "g112", "f63", "f70", "f101"};
    std::vector<std::string> tail(asked.end() - long(std::min(asked.size(), expected.size())), asked.end());
    EXPECT_EQ(expected, tail);
    // The download asks for the key of the entry that came.
    std::string downloaded = "(none)";
    // Looks for the value that follows a "d" field in the download request. The search begins
    // after the two fields that identify the request and ends one early, so that there is a value
    // to read.
    for (const auto& r : service.server.Requests())
        if (r.fields.size() > 1 && r.fields[0] == "f" && r.fields[1] == "101")
            for (size_t i = 2; i + 1 < r.fields.size(); ++i)
                if (r.fields[i] == "d")
                    downloaded = r.fields[i + 1];
    EXPECT_EQ("mine", downloaded);
    // No device: the checked picture finds no texture manager, and no avatar is set.
    EXPECT_EQ(nullptr, manager.GetOnline()->GetLeaderBoard()->getCurrentPlayerLeaderboardAvatar());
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
    EXPECT_FALSE(GS_OnlineLoginPanel::s_firstGameReward);
    // With the achievement already held, the panel has no reason to ask which other games the
    // player owns, so request f63 must be absent.
    for (const auto& r : service.server.Requests())
        EXPECT_FALSE(r.fields.size() > 1 && r.fields[0] == "f" && r.fields[1] == "63") << "no game list";
}

// One way for a login to fail, and what must remain of the typed texts afterwards.
struct SLoginErrorCase
{
    const char* name;
    const char* password;
    // Replies to requests of the g kind are entered 500 higher than their number: 612 replaces the
    // reply to g 112, while 107 replaces the one to f 107.
    int replyFid;         // the fid whose reply is replaced, 0 for none
    const char* reply;
    bool stall;           // the server keeps the request: a time-out
    bool stopServer;      // nobody answers: a network error
    int screen;
    const char* userLeft; // the manager's user name afterwards
    bool passwordLeft;
};

// All cases run one after another on the same manager, so each one must also leave the panel and
// the session in a state from which the next login can start.
TEST_F(OnlineLogin, FailuresShowTheirErrorScreens)
{
    // Errors 49 and 67 have their own screens and both drop the password; 67 drops the user name
    // as well. The other failures share screen 1093 and keep both texts, so that the player can
    // try again.
    static const SLoginErrorCase cases[] = {
        {"error 49", "s3cret", 15, "f|15|r|e|49|", false, false, 33003, "neo", false},
        {"error 67", "s3cret", 15, "f|15|r|e|67|", false, false, 33001, "", false},
        {"error 102", "wrong", 0, nullptr, false, false, 1093, "neo", true},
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
        // Undoes what the previous case set on the server; a replaced reply or a stalled server
        // would otherwise carry over into this one.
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
        // The clock may only jump once the request is on its way and the panel waits in step 2.
        // Moving g_now on by 18001 then brings the time-out without waiting for it in real time.
        if (c.stall) {
            Frames([&] { return service.server.RequestCount() > 0 && Panel()->GetStep() == 2; }, 200);
            g_now += 18001;
        }
        // Panel() is null whenever another state is on top, so the condition checks it before
        // asking for the step.
        ASSERT_TRUE(Frames([&] { return Panel() && Panel()->GetStep() == 10; }))
            << (Panel() ? Panel()->GetStep() : -1) << " error " << QorvexManager::Singleton->GetLive()->GetErrorID();
        EXPECT_EQ(c.screen, Panel()->GetErrorScreen());
        EXPECT_EQ(c.userLeft, QorvexManager::Singleton->GetUserName());
        EXPECT_EQ(c.passwordLeft, !QorvexManager::Singleton->GetPassword().empty());
        // The error screen waits for "PopState", which leaves the panel and the session.
        for (int i = 0; i < 3; ++i)
            app->CurrentState()->Update();
        EXPECT_NE(nullptr, Panel());
        // The event alone does not remove the panel; the state handles it in its next Update. Only
        // after that is the login screen on top again and the session gone.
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
        // The manager goes on using the address it was configured with, so the server must come
        // back on the same port for later cases.
        if (c.stopServer) {
            ASSERT_EQ(service.port, service.server.Start(service.port));
        }
    }
}

// The manager starts without waiting for its live object, and the pump waits for the refusal
// instead. The login must then end on screen 33021, not on the general 1093.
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

// Logs in twice, first with the remember-me switch off and then on, and compares the texts in
// memory and in the profile file each time.
TEST_F(OnlineLogin, RememberMeKeepsTheStoredChoiceAndThePasswordStaysOutOfTheProfileWithoutIt)
{
    service.server.SetReply(63, "f|63|r|s|p1^Another game^3|");
    service.server.SetReply(70, "f|70|r|s|d|mine|t|100|");
    service.server.SetReply(101, "f|101|r|s||");
    StartManager();
    EXPECT_FALSE(GS_OnlineLogin::IsRememberMeOn()) << "no profile: off, even on the first screen of the run";
    Type("neo", "s3cret");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The result is only stored here and asserted after both captures have ended, because a
    // failing ASSERT leaves the test at once and would leave the output captured.
    const bool loggedIn = RunLogin();
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(std::string::npos, printed.find("s3cret")) << "typed texts are never printed";
    ASSERT_TRUE(OnlineMenuOnTop());
    std::vector<uint8_t> bytes = Profile();
    // The password part of the profile starts at byte 32. With the switch off it must hold nothing
    // but zeros; a profile that ends earlier holds no password either.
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
    // The profile is 64 bytes long, and with the switch on its second half must no longer be all
    // zeros.
    ASSERT_EQ(64u, bytes.size());
    EXPECT_NE(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(bytes.begin() + 32, bytes.end()));
    // Reads the profile back, so the choice checked next comes from the stored file and not just
    // from the SetRememberMe call above.
    QorvexManager::Singleton->LoadProfile();
    EXPECT_TRUE(QorvexManager::Singleton->GetRememberMe());
}

TEST_F(OnlineLogin, WebPagesSetTheReturnFlagAndTextFieldEventsLetTheWalkGoOn)
{
    StartManager();
    Type("neo", "s3cret");
    for (const char* event : {"OVLive: CreateAccount", "OVLive: ForgetPassword"}) {
        // Both values are cleared for each event, so that the second event cannot pass on what the
        // first one left behind.
        GS_OnlineLogin::s_returnToLogin = false;
        login->m_lastWebAddress.clear();
        Send(event);
        login->Update();
        EXPECT_TRUE(GS_OnlineLogin::s_returnToLogin) << event;
        EXPECT_EQ(GS_Menu::WebAddress("StartOVLive"), login->m_lastWebAddress) << event;
    }
    // "HideTextFields" changes nothing and the next event is still handled.
    Send("HideTextFields");
    // Two events are sent before a single Update, which must get past the first one and still open
    // the panel for the second.
    Send("ChangeState: LoginPanel");
    login->Update();
    EXPECT_NE(nullptr, Panel());
    EXPECT_EQ("neo", QorvexManager::Singleton->GetUserName());
}

TEST(OnlineLoginFields, CursorAndMaskedPassword)
{
    struct SFieldCase { const char* text; bool editing; const char* user; const char* password; };
    // A field holds at most 15 characters. The cursor takes one place, so it shows only while
    // editing and only up to 14 characters. The password shows one dash for each character, with
    // the cursor itself unmasked.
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
    // Each refused case breaks one rule and keeps the others. The bad base64 text is 8 valid
    // characters plus 4 invalid ones, so its length of 12 is still a multiple of 4; the two
    // oversized texts start like a real PNG, so only their size can refuse them.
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
        // A refused text must leave the output empty as well, so that a caller never finds
        // half-decoded bytes.
        EXPECT_EQ(c.accepted, !bytes.empty()) << c.name;
    }
    std::vector<char> bytes;
    EXPECT_FALSE(OnlineAvatar::DecodeAvatarText(nullptr, bytes));
    EXPECT_EQ(nullptr, OnlineAvatar::MakeAvatar("xnot-base64", "avatar0")) << "refused before any texture";
}

} // namespace

namespace {

// Follows the session through the real menu: login, rankings, back to the menu, then out to the
// login screen. Returning from the rankings keeps the session; leaving the menu ends it.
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
    // The rankings ask the service for the entries around the player, so frames must run until the
    // reply is in before the screen is left.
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
    // The server notices the closed connection in its own time, so the test polls for it with an
    // empty step instead of checking once.
    EXPECT_TRUE(Pump([] {}, [&] { return lobby.OpenConnections() == 0; })) << "the lobby was left";
}

} // namespace

namespace {

// Loads the avatars of three ranking entries strictly in turn: name lookup f70, then download
// f101, then the next entry. A download that is no picture must not stop the row.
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
    // The login has already made f70 and f101 requests of its own; only requests from this
    // position on belong to the rankings.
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
    // The server answers each lookup with the same prepared reply, so all three downloads must
    // carry annkey, the key given in that reply.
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
    // A single Update handles the event, so the counters are seen right after the reset, before
    // any avatar of the new list is finished.
    rankings->Update();
    EXPECT_FALSE(rankings->m_avatarsDone);
    EXPECT_EQ(0, rankings->m_nextAvatar);
    EXPECT_FALSE(rankings->m_aroundMode);
}

} // namespace
