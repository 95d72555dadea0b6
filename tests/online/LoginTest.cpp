// The login client against our web service: the request texts, the session and its keep-alive,
// refusals, replies read field by field, and the lists cut to what the reply holds.
#include "OnlineTestSupport.h"

#include "online/OVQorvexLogin.h"
#include "online/OVQorvexUser.h"
#include "online/QXApi.h"

#include <gtest/gtest.h>

using namespace onlinetestsupport;

namespace {

// Drives the login client, and in two tests the user client too, against a web server run by the
// tests, and checks both the request text the server received and the events the client reported.
// A send call returns 1 when its request has started and 0 when it is refused, and by then the
// refusal has already been recorded. After a 1, ConfiguredService::Run calls Update until the
// client is idle, and the effect of the reply can be read. The client's clock stands still unless
// a test adds to g_now, so timing does not depend on the speed of the machine.
class Login : public ::testing::Test
{
protected:
    Login()
    {
        service.server.AddUser("neo", "s3cret", 12);
        login.RegisterObserver(&observer);
    }

    // Declared before the client, so the clock, the resolver and the fetched configuration are in
    // place when the client is built and are torn down after it.
    ConfiguredService service;
    OVQorvexLogin login;
    RecordingObserver observer;
};

TEST_F(Login, LogsInKeepsTheSessionAndSendsItBack)
{
    ASSERT_TRUE(service.configured);
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    // No session exists yet, so the text has no "t" field. The null device and the null fifth
    // argument leave out "udid" and "d" in the same way.
    EXPECT_EQ("f|15|i|4711|u|neo|p|s3cret|o|1|un|1|n|1|l|EN|ovlive|1|ver|1.0.2|", service.LastRequest());
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_TRUE(login.IsLoggedIn());
    EXPECT_STREQ("12", login.GetUID());
    EXPECT_EQ(7, login.GetSessionValue());
    EXPECT_EQ("12", login.GetUserNumber());
    EXPECT_EQ("neo", login.GetName());

    // The next login carries the session value.
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", "dev1", 0, "x", nullptr, false));
    ASSERT_TRUE(ConfiguredService::Run(login));
    // Against the first request, "o" and "l" are gone because their arguments were 0 and null,
    // while "d", "udid" and "t" have appeared. The 7 is the session value the first reply gave.
    EXPECT_EQ("f|15|i|4711|u|neo|p|s3cret|d|x|un|1|n|1|t|7|udid|dev1|ovlive|0|ver|1.0.2|", service.LastRequest());

    ASSERT_EQ(1, login.SendLogout());
    // Checked before any frame runs: the logged-in state ends when the logout is sent, not when
    // its reply arrives. The request below still names user 12.
    EXPECT_FALSE(login.IsLoggedIn());
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ("f|17|i|4711|u|12|", service.LastRequest());
}

// A password goes to an "https" address only: to a plain one every request that would carry it
// is refused at once and nothing of it reaches the wire; the requests without one still go.
TEST(LoginInTheClear, APasswordNeverGoesToAPlainAddress)
{
    ConfiguredService service(false);
    ASSERT_TRUE(service.configured);
    service.server.AddUser("neo", "s3cret", 12);
    OVQorvexLogin login;
    OVQorvexUser user;
    RecordingObserver observer;
    login.RegisterObserver(&observer);
    user.RegisterObserver(&observer);
    // Taken after the constructor has fetched the configuration, so that request is not counted as
    // one of the test's own.
    const size_t before = service.server.RequestCount();
    EXPECT_EQ(0, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    EXPECT_EQ(0, login.sendRegister("neo", "s3cret", "neo@test", "de", false, nullptr, false, nullptr, false));
    EXPECT_EQ(0, user.sendChangeUserName("neo", "s3cret", "one", false));
    EXPECT_EQ(0, user.sendChangePassword("neo", "s3cret", "n3w", "n3w"));
    EXPECT_EQ(0, user.sendChangeEmail("neo", "s3cret", "neo@other"));
    EXPECT_EQ(0, user.sendChangeCountry("neo", "s3cret", "fr"));
    // No frame has run yet, so all six failures were reported from inside the send calls.
    ASSERT_EQ(6u, observer.events.size());
    for (const SEvent& e : observer.events) {
        EXPECT_EQ("failure", e.kind) << e.fid;
        EXPECT_EQ(QX_ERROR_UNSAFE_VALUE, e.value) << e.fid;
    }
    ASSERT_EQ(1, user.sendRetrievalPassword("neo"));
    ASSERT_TRUE(ConfiguredService::Run(user));
    // One more request than before is the retrieval alone, which shows that none of the six
    // refused calls left something queued for a later Update.
    EXPECT_EQ(before + 1, service.server.RequestCount());
    for (const onlinetest::SWebRequest& r : service.server.Requests())
        EXPECT_EQ(std::string::npos, r.text.find("s3cret")) << r.text;
}

// With an "https" service the password crosses only inside TLS: the same service's plain port,
// where the configuration came from, never receives it, and every request that carries it came
// through the TLS port after the handshake.
TEST(LoginInTheClear, APasswordTravelsOnlyInsideTls)
{
    ConfiguredService service;
    ASSERT_TRUE(service.configured);
    service.server.AddUser("neo", "s3cret", 12);
    OVQorvexLogin login;
    OVQorvexUser user;
    RecordingObserver observer;
    login.RegisterObserver(&observer);
    user.RegisterObserver(&observer);
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1, user.sendChangePassword("neo", "s3cret", "n3w", "n3w"));
    ASSERT_TRUE(ConfiguredService::Run(user));
    ASSERT_EQ(2u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_EQ(15, observer.events[0].fid);
    size_t plain = 0, carried = 0;
    for (const onlinetest::SWebRequest& r : service.server.Requests()) {
        // Both the login and the password change carry the old password, so two requests should
        // match. The new one, "n3w", is not searched for.
        const bool hasPassword = r.text.find("s3cret") != std::string::npos;
        plain += r.secure ? 0 : 1;
        carried += hasPassword ? 1 : 0;
        EXPECT_TRUE(r.secure || !hasPassword) << r.text;
    }
    EXPECT_EQ(1u, plain) << "the configuration, asked in plain HTTP";
    EXPECT_EQ(2u, carried);
    EXPECT_EQ(0, service.server.TlsRefusals());
}

// The limit is exclusive. If the last request went out at 1000000, an Update at 1090000 sends
// nothing and one at 1090001 sends the keep-alive. Pumping frames does not move the clock, so the
// login and the lobby request count as sent at the same moment.
TEST_F(Login, KeepAliveGoesOutAfterMoreThan90000Ms)
{
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1, login.SendGetLobbyServer());
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ("f|107|i|4711|u|12|", service.LastRequest());
    EXPECT_EQ("127.0.0.1:9000", observer.events.back().body);
    const size_t sent = service.server.RequestCount();
    g_now += 90000;
    login.Update();
    EXPECT_FALSE(login.IsBusy());
    g_now += 1;
    login.Update();
    EXPECT_TRUE(login.IsBusy());
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ(sent + 1, service.server.RequestCount());
    EXPECT_EQ("f|16|i|4711|u|12|", service.LastRequest());
    // The reply to the keep-alive brings a new session value, 8 after the login's 7, and the
    // client has to take it over.
    EXPECT_EQ(8, login.GetSessionValue());
}

TEST_F(Login, RefusesMissingAndInjectedValuesAtOnce)
{
    struct SCase { const char* user; const char* password; const char* language; };
    // The "|" separates fields in the request text, so the user "neo|un|1" would add a "un" field
    // of its own if it were let through. The other rows try a null password, a null user, a line
    // break in the password and a "|" in the language.
    const SCase cases[] = {{"neo", nullptr, "EN"}, {nullptr, "x", "EN"}, {"neo|un|1", "x", "EN"},
                           {"neo", "pa\nss", "EN"}, {"neo", "x", "E|N"}};
    for (const SCase& c : cases) {
        observer.events.clear();
        EXPECT_EQ(0, login.SendLogin(c.user, c.password, nullptr, 1, nullptr, c.language, true));
        ASSERT_EQ(1u, observer.events.size());
        EXPECT_EQ("failure", observer.events[0].kind);
        EXPECT_EQ(15, observer.events[0].fid);
        EXPECT_EQ(-100, observer.events[0].value);
    }
    observer.events.clear();
    // The missing value here is the e-mail address. The failure carries function 11, the
    // registration, instead of 15.
    EXPECT_EQ(0, login.sendRegister("a", "b", nullptr, "FR", true, nullptr, true, nullptr, true));
    EXPECT_EQ(11, observer.events.at(0).fid);
    EXPECT_FALSE(login.IsBusy());
}

// The first 24 bytes end after "un|12|", so the cut text still holds whole "u" and "t" fields,
// which the reply table further down shows to be enough for a login. The announced length is what
// gives the cut away, and nothing of the partial reply may be kept.
TEST_F(Login, AReplyCutBeforeItsContentLengthIsANetworkError)
{
    const std::string body = "f|15|r|s|u|12|t|7|un|12|n|neo|gct|g|";
    ASSERT_EQ(36u, body.size());
    // The server announces 36 bytes, sends 24 (up to and with the session) and closes.
    service.server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n" + body.substr(0, 24));
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("network", observer.events[0].kind);
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_EQ(0, login.GetSessionValue());

    // The whole reply logs in.
    observer.events.clear();
    service.server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n" + body);
    // Sent with the same client, which shows that a network error leaves it able to start a new
    // request.
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_TRUE(login.IsLoggedIn());
}

TEST_F(Login, PasswordsNeverReachThePrints)
{
    // Static because the sink is a plain function pointer: the lambda can capture nothing, yet may
    // use a static local. It is cleared since it would keep its text if the test ran again in one
    // process.
    static std::string printed;
    printed.clear();
    QX_DEBUG_SetSinkForTests([](const char* text) { printed += text; });
    // The whole traffic is printed, as in debug builds.
    const bool traffic = QX_TrafficPrints();
    QX_SetTrafficPrintsForTests(true);
    // Twice: the second login sends the session back, and each reply carries it.
    login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true);
    ConfiguredService::Run(login);
    login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true);
    ConfiguredService::Run(login);
    login.sendRegister("trinity", "hunter2", "t@x.test", "FR", true, nullptr, true, nullptr, true);
    ConfiguredService::Run(login);
    // The sink and the traffic setting are put back before the first assertion, because a failing
    // ASSERT leaves the test at once and would pass both on to later tests.
    QX_DEBUG_SetSinkForTests(nullptr);
    QX_SetTrafficPrintsForTests(traffic);
    // Shows that the second login went through, so 8 is a session value really in use and the
    // search for it below means something.
    ASSERT_EQ(8, login.GetSessionValue());
    // Without this check the searches for secrets would also pass if no traffic had been printed.
    EXPECT_NE(std::string::npos, printed.find("CAndroid::Recv()"));
    // Every layer's trace: the requests as built, the encoded parameter, the socket's traffic.
    // The encoded parameters are read back as the server reads them.
    std::string decoded = printed;
    // Takes the run of letters, digits, "-" and "_" after each "b=" and appends its decoded text,
    // so a secret is found whether it was printed plainly or encoded.
    for (size_t at = printed.find("b="); at != std::string::npos; at = printed.find("b=", at + 2)) {
        size_t end = at + 2;
        while (end < printed.size() && (std::isalnum(static_cast<unsigned char>(printed[end])) ||
                                        printed[end] == '-' || printed[end] == '_'))
            ++end;
        decoded += "\n" + onlinetest::WebTestServer::Decode(printed.substr(at + 2, end - at - 2));
    }
    for (const char* secret : {"s3cret", "hunter2", "|t|7|", "|t|8|"})
        EXPECT_EQ(std::string::npos, decoded.find(secret)) << secret;
    // The masked fields must be there, which shows that the requests were printed with stars in
    // place of the values and not left out.
    EXPECT_NE(std::string::npos, decoded.find("p|***|"));
    EXPECT_NE(std::string::npos, decoded.find("t|***|"));
}

// The fixture has already added "neo", so the name is taken. The reply is reported with value 48,
// and the suggestion is read from the client, not from the event.
TEST_F(Login, RegistrationSuggestsANameWhenTaken)
{
    ASSERT_EQ(1, login.sendRegister("neo", "pw", "n@x.test", "FR", true, nullptr, true, nullptr, true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ("f|11|i|4711|u|neo|p|pw|e|n@x.test|c|FR|ef|1|o|1|ver|1.0.2|ovlive|1|", service.LastRequest());
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ(48, observer.events[0].value);
    EXPECT_EQ("neo1", login.GetSuggestedName());
}

// One scripted reply and what the client should make of it: the event's kind and value, then the
// name and number it holds afterwards. The value is 0 on success because a login passes no body
// on.
struct SLoginReply { const char* reply; const char* kind; int value; const char* name; const char* number; };
const SLoginReply LoginReplies[] = {
    {"f|15|r|s|u|5|t|3|un|5|n|ann|gct|1|", "success", 0, "ann", "5"},
    {"f|15|r|s|u|5|t|3|n|ann|", "success", 0, "", ""},  // "n" is used up by the "un" test
    {"f|15|r|s|u|5|", "failure", 40, "", ""},
    {"f|15|r|s|x|5|t|3|", "failure", 40, "", ""},
};

TEST_F(Login, ReadsTheLoginReplyFieldByField)
{
    for (const SLoginReply& c : LoginReplies) {
        // A new client for each row, so a name or session from an earlier reply cannot make a
        // later row pass.
        OVQorvexLogin fresh;
        RecordingObserver seen;
        fresh.RegisterObserver(&seen);
        service.server.SetReply(15, c.reply);
        fresh.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true);
        ASSERT_TRUE(ConfiguredService::Run(fresh)) << c.reply;
        ASSERT_EQ(1u, seen.events.size()) << c.reply;
        EXPECT_EQ(c.kind, seen.events[0].kind) << c.reply;
        EXPECT_EQ(c.value, seen.events[0].value) << c.reply;
        EXPECT_EQ(c.name, fresh.GetName()) << c.reply;
        EXPECT_EQ(c.number, fresh.GetUserNumber()) << c.reply;
        EXPECT_EQ(std::string(c.kind) == "success", fresh.IsLoggedIn()) << c.reply;
    }
}

// Products are separated by "|" and their fields by "^". The "|" that ends the reply opens one
// more, empty entry, so two products give a count of 3 and the third name is "". The 400-letter
// name is cut to 255, and an index outside the list gives a null name or -1.
TEST_F(Login, ProductAndPushListsHoldWhatTheReplyHolds)
{
    service.server.SetReply(95, "f|95|r|s|4711^3^First|4712^9^" + std::string(400, 'n') + "|");
    login.SendGetProductInfo("EN");
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(3, login.getProductListCount());
    EXPECT_EQ(4711, login.getProductOGI(0));
    EXPECT_EQ(9, login.getProductID(1));
    EXPECT_EQ(255u, std::strlen(login.getProductName(1)));
    EXPECT_STREQ("", login.getProductName(2));
    EXPECT_EQ(nullptr, login.getProductName(3));
    EXPECT_EQ(-1, login.getProductOGI(-1));

    service.server.SetReply(83, "f|83|r|s|10.0.0.1|2195|10.0.0.2|2196|/a.pem|/b.pem|phrase|");
    login.SendGetAPNSInfo(1);
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_STREQ("10.0.0.1", login.getAPNSIP());
    // The fields are read by position: address, port, feedback address, feedback port, two file
    // paths and the pass phrase, so 2196 is the fourth.
    EXPECT_EQ(2196, login.getAPNSFeedBackPort());
    EXPECT_STREQ("phrase", login.getAPNSPrivateKeyPassword());
}

} // namespace
