// The web-service component and the server configuration against our test server: reply
// dispatch by fid, failures, the 18000-ms time-out of a GET, and the configuration with its
// local pin, its cache file and the fallback to it.
#include "OnlineTestSupport.h"

#include "online/OVQorvexSereverConfig.h"
#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace onlinetestsupport;
using onlinetest::EReplyBehaviour;
using onlinetest::WebTestServer;

namespace {

// The https test configures with the first three keys alone, and leaving QXPHPVerNo out of those
// ends in failure 40. The last two entries are extras.
const std::vector<std::pair<std::string, std::string>> GoodConfig = {
    {"QorvexURL", "http://svc.test/qx/service.php"}, {"type", "2"}, {"QXPHPVerNo", "7"},
    {"QorvexMPURL", "http://lobby.test:9000/"}, {"GAME_PARAM_COUNT", "2"}};

// A web client with nothing of its own, for the shared behaviour.
class PlainClient : public OVQorvexWebComponent
{
public:
    // The configuration is loaded during construction, so a test that wants to reach the service
    // runs Configure first and builds its client afterwards.
    PlainClient() { LoadConfig(); CreateHttp(); }
    using OVQorvexWebComponent::RequestHead;
};

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // when the function returns. An existing file is replaced, and binary mode keeps \r\n and \n
    // as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing cache shows up as a
    // failed comparison in the test.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebService : public ::testing::Test
{
protected:
    WebService() : port(server.Start()), env(port)
    {
        // The configuration sits in static state that outlives any one object. It is cleared
        // before and after each test, so that no test starts out configured by another.
        OVQorvexSereverConfig::ResetForTests();
        server.SetConfig(GoodConfig);
        // The OGI value is the game id that turns up as i|4711 in the requests.
        WriteFile(env.Folder() / "oconf.bar", "OGI: 4711\r\nGAME_PARAM_COUNT: 2\r\n");
    }
    ~WebService() override { OVQorvexSereverConfig::ResetForTests(); }

    // Configures through the service; true when the observer saw the success.
    bool Configure(OVQorvexSereverConfig& config, RecordingObserver& observer)
    {
        // The return value and status of the request are not looked at here. The verdict is the
        // last event once the component is idle, so an observer that heard nothing counts as no
        // success.
        config.RegisterObserver(&observer);
        int status = -2;
        config.SendGetServerConfig(status);
        Pump([&] { config.Update(); }, [&] { return !config.IsBusy(); });
        return !observer.events.empty() && observer.events.back().kind == "success";
    }

    bool Run(OVQorvexWebComponent& client)
    {
        // True says only that the client went idle, not that the request succeeded. The outcome
        // has to be read from the observer.
        return Pump([&] { client.Update(); }, [&] { return !client.IsBusy(); });
    }

    // The order of these three matters, as members are initialised in declaration order: the
    // server must exist before Start() gives the port, and the environment needs that port. On
    // destruction the environment goes first and the server last.
    WebTestServer server;
    int port;
    OnlineEnvironment env;
};

TEST_F(WebService, ConfigurationComesFromTheServiceAndIsCached)
{
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    ASSERT_TRUE(Configure(config, observer));
    const onlinetest::SWebRequest request = server.Requests().at(0);
    // The request holds fid 1, the OGI from oconf.bar and the version handed to the constructor.
    EXPECT_EQ("f|1|i|4711|v|1.0.2|", request.text);
    // The version that later requests carry is itself part of the configuration (QXPHPVerNo), so
    // this first request has none to send.
    EXPECT_FALSE(request.hasVersion);
    EXPECT_EQ("localhost", request.host);
    EXPECT_EQ("http://svc.test/qx/service.php", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ("7", OVQorvexSereverConfig::GetPhpVer());
    EXPECT_EQ(1, observer.events.back().fid);

    const std::string saved = ReadFile(env.Folder() / "serverConfig.sav");
    // Position 0 makes this a check of the beginning of the file. It stops at the date, whose
    // value changes from run to run.
    EXPECT_EQ(0u, saved.find("GameVer: 1.0.2\r\nOGI: 4711\r\nDate: ")) << saved;
    EXPECT_NE(std::string::npos, saved.find("\r\nQorvexURL: http://svc.test/qx/service.php\r\n"));

    // Complete: a second request answers at once.
    int status = -2;
    // The return value and status are both 1, and the request count stays at 1, so the answer came
    // without the network. Starting status at -2 shows that the call really wrote it.
    EXPECT_EQ(1, config.SendGetServerConfig(status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(WebService, RepliesAreReadAsTheServiceMeantThem)
{
    // A URL with colons stays whole; the first of two values wins; a URL that could write
    // headers of its own, or that holds a space, is not kept.
    server.SetConfig({{"QorvexURL", "http://first.test:8080/a"}, {"QorvexURL", "http://second.test/"},
                      {"type", "1"}, {"QXPHPVerNo", "3"}, {"QorvexDWURL", "http://x.test/\r\nEvil: 1"},
                      {"QorvexMPURL", "http://x.test/a b"}, {"ChatServer", "chat.test"}});
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    // Two refused URLs and the absent GAME_PARAM_COUNT do not make the configuration incomplete.
    // The refused ones just read as empty.
    ASSERT_TRUE(Configure(config, observer));
    EXPECT_EQ("http://first.test:8080/a", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ("", OVQorvexSereverConfig::GetQorvexDWURL());
    EXPECT_EQ("", OVQorvexSereverConfig::GetQorvexMPURL());
    EXPECT_EQ("chat.test", OVQorvexSereverConfig::GetChatServer());
}

TEST_F(WebService, AnHttpsServiceIsSpokenToOverTlsOrNotAtAll)
{
    server.SetConfig({{"QorvexURL", "https://svc.test/qx/service.php"}, {"type", "2"}, {"QXPHPVerNo", "7"}});
    {
        // The configuration is fetched while the server still speaks plain HTTP. The object may go
        // out of scope, because the values stay in the static state that PlainClient loads later.
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    // From now on the service speaks TLS with a certificate for its name, made now.
    onlinetest::STestCertificate served, stranger;
    // Both certificates carry the same name, so when the stranger is the trusted one, the refusal
    // comes from the certificate itself and not from a wrong host name.
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", served));
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", stranger));
    ASSERT_TRUE(server.EnableTls(served.certificatePem, served.keyPem));
    WriteFile(env.Folder() / "served.pem", served.certificatePem);
    WriteFile(env.Folder() / "stranger.pem", stranger.certificatePem);
    server.SetReply(15, "f|15|r|s|u|12|t|7|");
    server.SetReply(71, "f|71|r|s|");

    // This count is also the index of the first request after the configuration, which the last
    // check uses to find the GET of the first case.
    const size_t configRequests = server.RequestCount();
    struct SCase { const char* trusted; bool post; const char* kind; };
    const SCase cases[] = {{"served.pem", false, "success"}, {"served.pem", true, "success"},
                           {"stranger.pem", false, "network"}, {"stranger.pem", true, "network"}};
    for (const SCase& c : cases) {
        // The trust setting is static and is made before the client exists, so each case connects
        // under its own certificate.
        CAndroidSocket::SetTrustedCertificatesForTests((env.Folder() / c.trusted).c_str());
        const size_t before = server.RequestCount();
        PlainClient client;
        RecordingObserver observer;
        client.RegisterObserver(&observer);
        if (c.post)
            client.SendByPost("f|71|i|4711|u|12|d|x|");
        else
            client.SendByGet("f|15|i|4711|u|neo|p|s3cret|");
        ASSERT_TRUE(Run(client)) << c.trusted;
        ASSERT_EQ(1u, observer.events.size()) << c.trusted;
        EXPECT_EQ(c.kind, observer.events[0].kind) << c.trusted;
        // With the wrong certificate the count must not move: the request, which holds a password
        // field, never arrives. With the right one it grows by exactly one.
        EXPECT_EQ(before + (observer.events[0].kind == "success" ? 1 : 0), server.RequestCount()) << c.trusted;
    }
    // The setting would otherwise carry over into the tests that follow.
    CAndroidSocket::SetTrustedCertificatesForTests(nullptr);
    EXPECT_EQ("f|15|i|4711|u|neo|p|s3cret|", server.Requests().at(configRequests).text);
}

TEST_F(WebService, TheLocalUrlPinWinsOverTheService)
{
    // This file uses bare \n where the fixture writes \r\n, and has several blanks after the
    // colon. The value must still come out without them.
    WriteFile(env.Folder() / "oconf.bar", "OGI: 4711\nQorvexURL:   http://pinned.test/svc\n\nOGI: 1\n");
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    // The service goes on offering the svc.test URL from GoodConfig, so the pinned one has to beat
    // a real rival.
    ASSERT_TRUE(Configure(config, observer));
    EXPECT_EQ("http://pinned.test/svc", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_EQ(4711u, OVQorvexSereverConfig::GetOgi());  // the line after the empty one is hidden
}

TEST_F(WebService, AnIncompleteConfigurationFailsWithCode40)
{
    // QXPHPVerNo is left out.
    server.SetConfig({{"QorvexURL", "http://svc.test/"}, {"type", "1"}});
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    EXPECT_FALSE(Configure(config, observer));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("failure", observer.events[0].kind);
    EXPECT_EQ(40, observer.events[0].value);
    // An incomplete answer must not be saved, or a later fallback would load it.
    EXPECT_FALSE(std::filesystem::exists(env.Folder() / "serverConfig.sav"));
}

TEST_F(WebService, WithoutGameIdOrVersionNothingIsAsked)
{
    std::filesystem::remove(env.Folder() / "oconf.bar");
    OVQorvexSereverConfig config("1.0.2");
    int status = 0;
    EXPECT_EQ(0, config.SendGetServerConfig(status));
    EXPECT_EQ(-1, status);
    // The game id is back, so from here on only the version can be the reason for a refusal.
    WriteFile(env.Folder() / "oconf.bar", "OGI: 4711\n");
    OVQorvexSereverConfig unversioned("");
    EXPECT_EQ(0, unversioned.SendGetServerConfig(status));
    // The request separates its fields with |, so this version would slip an extra u field with
    // the value 5 into it.
    OVQorvexSereverConfig injected("1|u|5");
    EXPECT_EQ(0, injected.SendGetServerConfig(status));
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(WebService, AStalledServiceFallsBackToTheCacheAfter18000Ms)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    // The first pass left serverConfig.sav behind. Clearing the static state makes that file the
    // only place the values can come from.
    OVQorvexSereverConfig::ResetForTests();
    server.SetBehaviour(EReplyBehaviour::Stall);
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    config.RegisterObserver(&observer);
    int status = 0;
    config.SendGetServerConfig(status);
    // The first request belonged to the setup. Waiting for the second makes sure that the server
    // has it before the clock is moved by hand.
    Pump([&] { config.Update(); }, [&] { return server.RequestCount() == 2; });
    // Exactly 18000 ms is still within the limit, and one more millisecond ends it. The observer
    // then hears a single success from the cache and no time-out.
    g_now += 18000;
    config.Update();
    EXPECT_TRUE(observer.events.empty());
    g_now += 1;
    config.Update();
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_EQ(0, observer.events[0].value);
    EXPECT_TRUE(OVQorvexSereverConfig::IsLoaded());
    EXPECT_EQ("http://svc.test/qx/service.php", OVQorvexSereverConfig::GetQorvexURL());
    EXPECT_FALSE(config.IsBusy());
}

TEST_F(WebService, ADroppedConnectionWithoutCacheIsANetworkError)
{
    // No earlier success has written a cache in this test, so the network error is passed on to
    // the observer.
    server.SetBehaviour(EReplyBehaviour::Drop);
    OVQorvexSereverConfig config("1.0.2");
    RecordingObserver observer;
    EXPECT_FALSE(Configure(config, observer));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("network", observer.events[0].kind);
}

// A null kind means that no event is expected. The value is the error code of a failure, or the
// length of the body on success: "3|away|" gives 7 and "1|" gives 2.
struct SReplyCase { const char* reply; const char* kind; int fid; int value; const char* body; };
const SReplyCase ReplyCases[] = {
    {"f|16|r|s|", "success", 16, 0, ""},
    {"f|64|r|s|3|away|", "success", 64, 7, "3|away|"},
    {"g|113|r|s|1|", "success", 613, 2, "1|"},
    {"f|15|r|e|102|", "failure", 15, 102, ""},
    {"f|15|r|e|", "failure", 15, 0, ""},
    {"F|15|r|s|", "network", 0, 0, ""},
    {"f|15|x|s|", "network", 0, 0, ""},
    {"f|15|r|x|", nullptr, 0, 0, ""},
    {"<html>", "network", 0, 0, ""},
};

TEST_F(WebService, RepliesReachTheObserverByTheirOwnFid)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    client.SetUID("12");
    EXPECT_EQ("f|16|i|4711|u|12|", client.RequestHead(16));
    // Each round sends fid 16, so a different fid in the event can only come from the reply. A
    // reply with g counts 500 higher: g|113 is reported as 613.
    for (const SReplyCase& c : ReplyCases) {
        observer.events.clear();
        // The reply is set raw so that malformed texts pass unchanged, with a length that matches
        // each one.
        server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(c.reply)) +
                           "\r\n\r\n" + c.reply);
        ASSERT_EQ(1, client.SendByGet(client.RequestHead(16).c_str())) << c.reply;
        ASSERT_TRUE(Run(client)) << c.reply;
        // An unknown result letter ends the request without telling the observer, yet the client
        // must still become idle, as Run has just checked.
        if (!c.kind) {
            EXPECT_TRUE(observer.events.empty()) << c.reply;
            continue;
        }
        ASSERT_EQ(1u, observer.events.size()) << c.reply;
        EXPECT_EQ(c.kind, observer.events[0].kind) << c.reply;
        EXPECT_EQ(c.fid, observer.events[0].fid) << c.reply;
        EXPECT_EQ(c.value, observer.events[0].value) << c.reply;
        EXPECT_EQ(c.body, observer.events[0].body) << c.reply;
    }
    // The request went to the configured service with its version.
    const onlinetest::SWebRequest r = server.Requests().back();
    EXPECT_EQ("svc.test", r.host);
    EXPECT_EQ("7", r.version);
}

TEST_F(WebService, AGetTimesOutOnceWithItsOwnFidAndASilentPostEnds)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    server.SetBehaviour(EReplyBehaviour::Stall);
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    client.SendByGet("g|113|i|4711|u|12|p|1|");
    Pump([&] { client.Update(); }, [&] { return server.RequestCount() == 2; });
    g_now += 18000;
    client.Update();
    EXPECT_TRUE(observer.events.empty());
    g_now += 1;
    client.Update();
    // The second update would expose a time-out that is reported twice.
    client.Update();
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("timeout", observer.events[0].kind);
    // A time-out carries the number as it was sent, 113, and not the 613 that a g reply would be
    // reported under.
    EXPECT_EQ(113, observer.events[0].fid);
    EXPECT_FALSE(client.IsBusy());
    EXPECT_EQ(-1, client.GetCurrentFid());

    // A POST whose server says nothing (or answers without a length and keeps the connection,
    // as a keep-alive server does) ends once its socket has moved no byte for 30000 ms.
    struct SCase { const char* name; EReplyBehaviour behaviour; const char* raw; };
    const SCase cases[] = {
        {"silent", EReplyBehaviour::Stall, ""},
        {"kept open", EReplyBehaviour::Hold, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nf|112|r|s|"},
    };
    for (const SCase& c : cases) {
        observer.events.clear();
        server.SetBehaviour(c.behaviour);
        server.SetRawReply(c.raw);
        // Both counts are taken afresh for each case, since the server keeps adding up over the
        // whole test.
        const size_t before = server.RequestCount();
        const size_t held = server.HeldCount();
        client.SendByPost("g|112|i|4711|u|12|p|1|x|10|");
        // Once the server holds the connection, what it wrote is in the client's socket; the
        // next frames read it (it moves the socket's last traffic to now).
        ASSERT_TRUE(Pump([&] { client.Update(); },
                         [&] { return server.RequestCount() == before + 1 && server.HeldCount() == held + 1; }))
            << c.name;
        Frames([&] { client.Update(); }, 40);
        // At exactly 30000 ms of silence the POST is still running, and at 30001 it ends. It is
        // reported as a network error, unlike the GET above.
        g_now += 30000;
        client.Update();
        EXPECT_TRUE(observer.events.empty()) << c.name;
        EXPECT_TRUE(client.IsBusy()) << c.name;
        g_now += 1;
        client.Update();
        ASSERT_EQ(1u, observer.events.size()) << c.name;
        EXPECT_EQ("network", observer.events[0].kind) << c.name;
        EXPECT_FALSE(client.IsBusy()) << c.name;
    }
}

// A server that trickles its reply, a byte every half second, keeps the socket busy but not the
// request: a POST ends as timed out once it has run for its whole limit.
TEST_F(WebService, ATrickledPostTimesOutAfterItsWholeLimit)
{
    {
        OVQorvexSereverConfig config("1.0.2");
        RecordingObserver observer;
        ASSERT_TRUE(Configure(config, observer));
    }
    // At 500 ms a byte, the 400 bytes of the body alone stand for 200000 ms. The reply has to last
    // longer than PostTimeoutMs for the limit to strike first.
    server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x'));
    server.SetSplit(1, 2);
    PlainClient client;
    RecordingObserver observer;
    client.RegisterObserver(&observer);
    const uint32_t start = g_now;
    ASSERT_EQ(1, client.SendByPost("g|112|i|4711|u|12|p|1|x|10|"));
    size_t seen = 0;
    Pump(
        [&] {
            // The clock follows the bytes and not real time: three new bytes in one frame move it
            // by 1500 ms. The test therefore runs quickly and does not depend on how the bytes are
            // bunched.
            client.Update();
            OVQorvexSocket* socket = client.GetHttp()->GetSocket();
            const bool receiving = socket != nullptr && socket->GetState() == OVQorvexSocket::STATE_RECEIVING;
            // Outside the receiving state, or without a socket, the old count stands and the clock
            // does not move.
            const size_t now = receiving ? socket->ReceivedText().size() : seen;
            if (now > seen)
                g_now += uint32_t(500 * (now - seen));
            seen = std::max(seen, now);
        },
        [&] { return !client.IsBusy(); }, 20000);
    ::testing::Test::RecordProperty("trickled bytes taken", int(seen));
    ASSERT_FALSE(client.IsBusy()) << seen << " bytes in " << (g_now - start) << " ms";
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("timeout", observer.events[0].kind);
    EXPECT_EQ(112, observer.events[0].fid);
    EXPECT_GT(g_now - start, OVQorvexWebComponent::PostTimeoutMs);
    // The clock moves in steps of 500 ms or more, so the end may be noticed a little after the
    // limit. The margin allows for two bytes.
    EXPECT_LE(g_now - start, OVQorvexWebComponent::PostTimeoutMs + 1000);
}

TEST_F(WebService, TheTokeniserStopsAtTheEndAndCutsToTheBuffer)
{
    PlainClient client;
    // The buffer holds three characters and the terminator. The rest of the token, "def", is
    // dropped and not handed out as the next token, which is why 7 follows.
    const std::string reply = "abcdef|7|";
    client.StartResponseParser(reply.c_str(), int(reply.size()));
    char small[4];
    EXPECT_STREQ("abc", client.GetNextResponseToken(small, sizeof(small)));
    EXPECT_TRUE(client.IsNextResponseIntToken(7));
    // The comparison with 7 used up that token. Past the end, text tokens are empty and numbers
    // are 0, however often they are asked for.
    EXPECT_EQ("", client.GetNextResponseToken());
    EXPECT_EQ(0, client.GetNextResponseIntToken());
    EXPECT_EQ("", client.GetNextResponseToken());
    EXPECT_EQ(613, OVQorvexWebComponent::GetFunctionID('g', 113));
    EXPECT_EQ(-1, OVQorvexWebComponent::GetFunctionID('x', 1));
}

TEST_F(WebService, ARequestTooLongToSendIsRefused)
{
    PlainClient client;
    // 4000 characters lie beyond what a request may hold; the test does not fix the exact limit. A
    // refusal returns 0 and leaves the client idle.
    EXPECT_EQ(0, client.SendByGet(std::string(4000, 'a').c_str()));
    EXPECT_FALSE(client.IsBusy());
}

} // namespace
