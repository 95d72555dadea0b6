// The HTTP exchange against our web test server: the request text the client writes, the ways a
// reply's end is shown, chunk decoding, the limits on requests and replies, a connection that a
// new request must not leak, and "https" addresses over TLS with certificates made at test time.
#include "OnlineTestSupport.h"

#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace onlinetestsupport;
using onlinetest::EReplyBehaviour;
using onlinetest::EReplyFraming;
using onlinetest::WebTestServer;

namespace {

const char* const Url = "http://svc.test/qx/service.php";

class HttpExchange : public ::testing::Test
{
protected:
    // "7" is the version that the client appends to its parameter as "&v=7"; the tests that
    // compare whole requests count on it.
    HttpExchange() : server(), port(server.Start()), env(port), http("svc.test", "7", "/qx/service.php") {}

    // Runs one UpdateRequest per frame until the exchange is over or maxFrames is used up, so a
    // hang becomes a failed test. True means only that the exchange ended: one that ended in error
    // also counts, so callers check IsErrorOccurred separately.
    bool Finish(int maxFrames = 5000)
    {
        return Pump([this] { http.UpdateRequest(); }, [this] { return !http.IsInProgress(); }, maxFrames);
    }

    // The order of these members matters, since they are initialised as declared: the server must
    // be started to yield the port that env takes. Destruction runs the other way, so the client
    // goes before the server it talks to.
    WebTestServer server;
    int port;
    OnlineEnvironment env;
    OVQorvexHttp http;
};

TEST_F(HttpExchange, GetRequestCarriesTheWholeUrlTheParameterAndTheVersion)
{
    // The number picks the request this reply answers: 16 matches the second field of
    // "f|16|i|7|u|12|". Replies for several numbers can stand side by side.
    server.SetReply(16, "f|16|r|s|");
    const std::string parameter = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    ASSERT_TRUE(http.sendByGet(Url, parameter.c_str()));
    ASSERT_TRUE(Finish());
    ASSERT_EQ(1u, server.RequestCount());
    const onlinetest::SWebRequest r = server.Requests()[0];
    // The whole text is compared, so an added header or a changed order fails here. The request
    // line holds the absolute address, not just the path.
    EXPECT_EQ("GET " + std::string(Url) + "?" + parameter + "&v=7 HTTP/1.1\r\nHost: svc.test\r\n\r\n", r.raw);
    EXPECT_EQ("f|16|i|7|u|12|", r.text);
    EXPECT_STREQ("f|16|r|s|", http.GetResponse());

    ASSERT_TRUE(http.sendByGetWithNoVer(Url, "b=AA"));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(server.Requests()[1].hasVersion);
}

TEST_F(HttpExchange, PostCarriesItsBodyAndLeavesTheCallersTextAlone)
{
    server.SetReply(64, "f|64|r|s|1|");
    const std::string parameter = "b=" + WebTestServer::Encode("f|64|i|7|u|12|");
    ASSERT_TRUE(http.sendByPost(Url, parameter.c_str()));
    EXPECT_TRUE(http.IsSendByPost());
    ASSERT_TRUE(Finish());
    const onlinetest::SWebRequest r = server.Requests()[0];
    // Content-length must count the 4 characters of "&v=7" as well as the caller's parameter, or
    // the server would cut the version off.
    const std::string body = parameter + "&v=7";
    EXPECT_EQ("POST " + std::string(Url) + " HTTP/1.1\r\nHost: svc.test\r\nContent-type: "
              "application/x-www-form-urlencoded\r\nContent-length: " + std::to_string(body.size()) +
              "\r\n\r\n" + body, r.raw);
    EXPECT_STREQ("f|64|r|s|1|", http.GetResponse());
}

// A chunk of 0 puts the whole body in one chunk, and a split of 0 leaves the writes uncut;
// otherwise they give the bytes per chunk and per write.
struct SFramingCase { const char* name; EReplyFraming framing; int chunk; int split; };
const SFramingCase FramingCases[] = {
    {"by length", EReplyFraming::ContentLength, 0, 0},
    {"by length, one byte per write", EReplyFraming::ContentLength, 0, 1},
    {"chunks of 3", EReplyFraming::Chunked, 3, 0},
    {"chunks of 1, split writes", EReplyFraming::Chunked, 1, 7},
    {"one chunk", EReplyFraming::Chunked, 0, 0},
};

TEST_F(HttpExchange, DeliversTheBodyHoweverItsEndIsShown)
{
    // The body is 3022 bytes: 21 before the run of x, 3000 of them and the closing bar. In chunks
    // of 1, each chunk takes 6 bytes on the wire ("1", CRLF, the byte, CRLF), so writes of 7 keep
    // cutting at a different place within a chunk.
    const std::string body = "f|15|r|s|12|nickname|" + std::string(3000, 'x') + "|";
    server.SetReply(15, body);
    const std::string parameter = "b=" + WebTestServer::Encode("f|15|i|7|u||");
    for (const SFramingCase& c : FramingCases) {
        server.SetFraming(c.framing, c.chunk);
        server.SetSplit(c.split);
        ASSERT_TRUE(http.sendByGet(Url, parameter.c_str())) << c.name;
        // With one byte per write the reply needs over 3000 writes, hence a frame limit above the
        // default.
        ASSERT_TRUE(Finish(20000)) << c.name;
        EXPECT_FALSE(http.IsErrorOccurred()) << c.name;
        ASSERT_NE(nullptr, http.GetResponse()) << c.name;
        // Building the string from the reported length checks that length too. Comparing inside
        // EXPECT_TRUE keeps both 3022-byte texts out of a failure's message.
        EXPECT_TRUE(body == std::string(http.GetResponse(), size_t(http.GetResponseLen()))) << c.name;
    }
}

struct SRawCase { const char* name; const char* raw; const char* body; };
// These rows fix how lenient the client is. Content-Length does not cut the body: 2 declared and 4
// received gives all 4. Without a length the body is read as chunks even if no header says so, so
// "plain", which starts with no hex digit, gives an empty body. A size stops at the first
// character that is not a digit ("3 ext" is 3), one that is too large takes what came, and a
// negative one takes nothing. A 404 is not an error here; its page is delivered like any other
// body.
const SRawCase RawCases[] = {
    {"empty body by length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
    {"the other spelling", "HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nabcde", "abcde"},
    {"longer than its length, ends at close", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd", "abcd"},
    {"no length and no chunk line: empty", "HTTP/1.1 200 OK\r\n\r\nplain", ""},
    {"chunk size with an extension", "HTTP/1.1 200 OK\r\n\r\n3 ext\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
    {"a chunk larger than what came", "HTTP/1.1 200 OK\r\n\r\n7fffffff\r\nabc", "abc"},
    {"a negative chunk size", "HTTP/1.1 200 OK\r\n\r\n-5\r\nabc", ""},
    {"error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", "no!"},
};

TEST_F(HttpExchange, ReadsRepliesOfEveryShape)
{
    for (const SRawCase& c : RawCases) {
        server.SetRawReply(c.raw);
        ASSERT_TRUE(http.sendByGet(Url, "b=AA")) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_FALSE(http.IsErrorOccurred()) << c.name;
        EXPECT_EQ(c.body, std::string(http.GetResponse() ? http.GetResponse() : "<none>")) << c.name;
    }
}

TEST_F(HttpExchange, AReplyPastTheCapEndsInError)
{
    // The sender stops at 1,100,000 bytes, short of the declared 2,000,000, so the declared end is
    // never reached. If the client's cap is raised beyond these figures, they must grow with it.
    server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(1100000, 'z'));
    ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
    ASSERT_TRUE(Finish(50000));
    EXPECT_TRUE(http.IsErrorOccurred());
    // Nothing partial is handed out: after the error there is no response, not the part that had
    // arrived.
    EXPECT_EQ(nullptr, http.GetResponse());
}

TEST_F(HttpExchange, RefusesRequestsPastTheirLimits)
{
    // This is 1102 characters. The limit is that of a GET: the POST test below sends a parameter
    // of 4802.
    const std::string longParameter = "b=" + std::string(1100, 'A');
    // A refusal is known at once, without a frame being run: the call returns false, the error
    // flag is set and no exchange is under way.
    EXPECT_FALSE(http.sendByGet(Url, longParameter.c_str()));
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_FALSE(http.IsInProgress());
    const std::string longUrl = "http://svc.test/" + std::string(300, 'p');
    EXPECT_FALSE(http.sendByPost(longUrl.c_str(), "b=AA"));
    EXPECT_FALSE(http.sendByGet(nullptr, "b=AA"));
    // A refused request is followed by a good one.
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(Url, "b=" "AA"));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(http.IsErrorOccurred());
    // Only the good request arrived; the three refused ones sent nothing.
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(HttpExchange, PostIsSentInSlicesWithItsPercentage)
{
    server.SetReply(71, "f|71|r|s|");
    // The body is 4802 characters plus "&v=7", 4806 in all, and the header lines add 135, which
    // makes 4941 bytes. They leave as slices of 2048, 2048 and 845, so the percentages are 41, 82
    // and 100.
    const std::string parameter = "b=" + std::string(5000 - 200, 'A');
    ASSERT_TRUE(http.sendByPost(Url, parameter.c_str()));
    std::vector<int> percentages;
    Pump([&] {
        // The state is read before the update because the frame that sends the last slice also
        // leaves STATE_SENDING; read afterwards, the final 100 would be missed.
        const bool sending = http.GetSocket()->GetState() == OVQorvexSocket::STATE_SENDING;
        http.UpdateRequest();
        if (sending)
            percentages.push_back(http.GetSendPercentage());
    }, [&] { return http.GetSocket()->GetState() >= OVQorvexSocket::STATE_RECEIVING; });
    ASSERT_EQ(3u, percentages.size());
    const int total = http.GetRequestLength();
    EXPECT_EQ(100 * 2048 / total, percentages[0]);
    EXPECT_EQ(100 * 4096 / total, percentages[1]);
    EXPECT_EQ(100, percentages[2]);
    ASSERT_TRUE(Finish());
}

// Counts this process's open descriptors through Linux's /proc. The one that the listing itself
// opens is included each time, so it cancels out when two counts are compared. The test server
// runs in the same process, so its ends of the connections count too.
size_t OpenDescriptors()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(HttpExchange, ANewRequestClosesTheConnectionStillOpen)
{
    server.SetBehaviour(EReplyBehaviour::Stall);
    const size_t before = OpenDescriptors();
    // Each round starts a request over one that is still waiting for its reply. A client that kept
    // its old sockets would end with 40 more descriptors instead of at most 21.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
        // Waiting for STATE_RECEIVING makes sure that the connection is really open before the
        // next round replaces it.
        Pump([this] { http.UpdateRequest(); },
             [this] { return http.GetSocket()->GetState() == OVQorvexSocket::STATE_RECEIVING; });
    }
    // The stalled server holds its ends (20); the client holds at most its current one.
    EXPECT_LE(OpenDescriptors(), before + 20 + 1);
    http.Cancel();
    EXPECT_EQ(OVQorvexSocket::STATE_CANCELLED, http.GetSocket()->GetState());
    EXPECT_EQ(-1, http.GetSocket()->GetDescriptor());
}

TEST_F(HttpExchange, CancelLeavesAFinishedExchangeAlone)
{
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(Url, "b=AA"));
    ASSERT_TRUE(Finish());
    // Cancel goes straight to the socket here. A finished exchange must stay STATE_DONE, or a
    // reply already received would turn into a cancelled one.
    http.GetSocket()->Cancel();
    EXPECT_EQ(OVQorvexSocket::STATE_DONE, http.GetSocket()->GetState());
}

// Our server speaks TLS with a certificate made now for svc.test; the client trusts exactly the
// certificate of the case (written to the test's folder).
class SecureExchange : public HttpExchange
{
protected:
    // The base class has already started the server, so TLS is switched on while it runs. The
    // checks are EXPECT because googletest's ASSERT macros return from the function, which a
    // constructor does not allow.
    SecureExchange()
    {
        EXPECT_TRUE(onlinetest::MakeTestCertificate("svc.test", served));
        EXPECT_TRUE(server.EnableTls(served.certificatePem, served.keyPem));
        Trust(served);
    }
    // The trusted file is static and outlives the fixture, so it is reset here to keep it from
    // reaching later tests.
    ~SecureExchange() override { CAndroidSocket::SetTrustedCertificatesForTests(nullptr); }

    void Trust(const onlinetest::STestCertificate& certificate)
    {
        // Every call writes a new file, trusted1.pem, then trusted2.pem, so a change of trust is
        // also a change of path.
        const std::filesystem::path file = env.Folder() / ("trusted" + std::to_string(++m_files) + ".pem");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed over.
        std::ofstream(file, std::ios::binary) << certificate.certificatePem;
        CAndroidSocket::SetTrustedCertificatesForTests(file.c_str());
    }

    onlinetest::STestCertificate served;
    int m_files = 0;
};

const char* const SecureUrl = "https://svc.test/qx/service.php";

TEST_F(SecureExchange, AnHttpsAddressSpeaksTlsToAVerifiedServer)
{
    server.SetReply(16, "f|16|r|s|");
    server.SetReply(64, "f|64|r|s|1|");
    const std::string get = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    const std::string post = "b=" + WebTestServer::Encode("f|64|i|7|u|12|");
    // The second address checks that the scheme is recognised whatever its case; taken for a plain
    // one, it would go out unencrypted.
    for (const char* url : {SecureUrl, "HTTPS://svc.test/qx/service.php"}) {
        ASSERT_TRUE(http.sendByGet(url, get.c_str())) << url;
        EXPECT_TRUE(http.GetSocket()->IsSecure());
        ASSERT_TRUE(Finish()) << url;
        EXPECT_FALSE(http.IsErrorOccurred()) << url;
        EXPECT_STREQ("f|16|r|s|", http.GetResponse()) << url;
    }
    ASSERT_TRUE(http.sendByPost(SecureUrl, post.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|64|r|s|1|", http.GetResponse());
    ASSERT_EQ(3u, server.RequestCount());
    EXPECT_EQ("f|16|i|7|u|12|", server.Requests()[0].text);
    EXPECT_EQ(0, server.TlsRefusals());
    // A plain address of the same client stays plain.
    ASSERT_TRUE(http.sendByGet(Url, get.c_str()));
    EXPECT_FALSE(http.GetSocket()->IsSecure());
}

// Tests may serve the plain addresses (the configuration) and the secure ones (the service) from
// two servers: each exchange goes to the port of its scheme.
TEST_F(SecureExchange, PlainAndSecureAddressesMayGoToTwoServers)
{
    WebTestServer plain;
    const int plainPort = plain.Start();
    ASSERT_GT(plainPort, 0);
    // The first port serves plain addresses, the second secure ones. The replies differ in their
    // last field, which shows the server that answered.
    OVQorvexHttp::SetPortForTests(plainPort, port);
    plain.SetReply(16, "f|16|r|s|plain|");
    server.SetReply(16, "f|16|r|s|secure|");
    const std::string get = "b=" + WebTestServer::Encode("f|16|i|7|u|12|");
    ASSERT_TRUE(http.sendByGet(Url, get.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|16|r|s|plain|", http.GetResponse());
    ASSERT_TRUE(http.sendByGet(SecureUrl, get.c_str()));
    ASSERT_TRUE(Finish());
    EXPECT_STREQ("f|16|r|s|secure|", http.GetResponse());
    EXPECT_EQ(1u, plain.RequestCount());
    EXPECT_EQ(1u, server.RequestCount());
    // The ports are static as well, so both schemes are put back on the fixture's server.
    OVQorvexHttp::SetPortForTests(port);
}

TEST_F(SecureExchange, NoRequestGoesToAServerItCannotVerify)
{
    onlinetest::STestCertificate stranger, otherHost;
    ASSERT_TRUE(onlinetest::MakeTestCertificate("svc.test", stranger));
    ASSERT_TRUE(onlinetest::MakeTestCertificate("other.test", otherHost));
    struct SCase { const char* name; const onlinetest::STestCertificate* trusted; const onlinetest::STestCertificate* served; };
    // Each case leaves just one check to refuse the server. The stranger's certificate bears the
    // right host name, so only the missing trust can fail; the other host's certificate is itself
    // trusted, so only its name can.
    const SCase cases[] = {
        {"a certificate no trusted authority signed", &stranger, &served},
        {"a trusted certificate of another host", &otherHost, &otherHost},
    };
    int refusals = 0;
    for (const SCase& c : cases) {
        Trust(*c.trusted);
        ASSERT_TRUE(server.EnableTls(c.served->certificatePem, c.served->keyPem)) << c.name;
        ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA")) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_TRUE(http.IsErrorOccurred()) << c.name;
        EXPECT_EQ(nullptr, http.GetResponse()) << c.name;
        ++refusals;
        // The client may give up before the server has counted the failed handshake, so empty
        // frames run until the count catches up. It accumulates over the cases: 1, then 2.
        Pump([] {}, [&] { return server.TlsRefusals() == refusals; });
        EXPECT_EQ(refusals, server.TlsRefusals()) << c.name;
    }
    // The handshake has to fail before any request text is sent, so the server has seen none in
    // either case.
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(HttpExchange, AnHttpsAddressIsNeverSpokenToInTheClear)
{
    // The server speaks plain HTTP: it hears a TLS greeting, never a request, and the client,
    // answered by nothing it can read, ends once nothing has moved for 30 s.
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA"));
    Frames([this] { http.UpdateRequest(); }, 200);
    EXPECT_TRUE(http.IsInProgress());
    // Moving the test clock stands in for the real wait. This jump passes the silence limit and
    // the shorter handshake limit alike; the next test passes only the shorter one.
    g_now += OVQorvexSocket::SilenceTimeoutMs + 1;
    http.UpdateRequest();
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_EQ(0u, server.RequestCount());
}

// A server that takes the connection and never finishes the handshake (here a plain one, which
// waits for a request in the TLS greeting) ends the exchange once the handshake's limit passed,
// long before the connection's silence would.
TEST_F(HttpExchange, AHandshakeThatNeverEndsEndsTheExchange)
{
    ASSERT_TRUE(http.sendByGet(SecureUrl, "b=AA"));
    Frames([this] { http.UpdateRequest(); }, 200);
    ASSERT_TRUE(http.IsInProgress());
    g_now += OVQorvexSocket::HandshakeTimeoutMs + 1;
    http.UpdateRequest();
    EXPECT_TRUE(http.IsErrorOccurred());
    // If the handshake limit were not the smaller one, the jump above would pass both limits, and
    // the test could not tell which ended the exchange.
    EXPECT_LT(OVQorvexSocket::HandshakeTimeoutMs, OVQorvexSocket::SilenceTimeoutMs);
}

// The trusted authorities are read off the game's thread: while their file cannot be read yet
// (a pipe nobody writes), the exchange's frames go on and wait, and once it is written the
// request goes through the verified connection.
TEST_F(SecureExchange, TheAuthoritiesAreReadOffTheGameThread)
{
    const std::filesystem::path pipe = env.Folder() / "authorities.pem";
    // Opening a pipe for reading blocks until someone opens it for writing, which gives a file
    // that stays unreadable for as long as the test wants.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    CAndroidSocket::SetTrustedCertificatesForTests(pipe.c_str());
    server.SetReply(16, "f|16|r|s|");
    ASSERT_TRUE(http.sendByGet(SecureUrl, ("b=" + WebTestServer::Encode("f|16|i|7|u|12|")).c_str()));
    // The frames run on a thread of their own so that a frame stuck on the pipe shows as a timeout
    // below instead of hanging the test. Until frames.get() returns, only that thread may touch
    // the client.
    std::future<void> frames = std::async(std::launch::async, [this] {
        for (int frame = 0; frame < 100; ++frame) {
            http.UpdateRequest();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool framesRan = frames.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // This must not be an ASSERT: leaving here would skip the write to the pipe, and the future's
    // destructor would then wait for a stuck frame forever.
    EXPECT_TRUE(framesRan) << "a frame waited for the authorities' file";
    {
        // Closing the stream at once gives the reader its end of file; without it the reader would
        // go on waiting for more.
        std::ofstream(pipe, std::ios::binary) << served.certificatePem;
    }
    frames.get();
    EXPECT_TRUE(http.IsInProgress());
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(http.IsErrorOccurred());
    EXPECT_STREQ("f|16|r|s|", http.GetResponse());
}

// Outside the tests' seam, the game trusts a test authority only when the setting
// OV_TRUSTED_AUTHORITIES names its file: without it the system's store alone is asked, which
// knows nothing of our authority; a setting that names no readable file trusts nothing. Each
// change of the setting is taken by the next connection.
TEST_F(SecureExchange, AnAuthorityIsTrustedOnlyThroughTheSetting)
{
    // The fixture's constructor has set a trusted file through the seam; it has to go, or the
    // setting would not be what decides.
    CAndroidSocket::SetTrustedCertificatesForTests(nullptr);
    const std::filesystem::path authority = env.Folder() / "service-authority.pem";
    std::ofstream(authority, std::ios::binary) << served.certificatePem;
    server.SetReply(16, "f|16|r|s|");
    struct SCase { const char* name; const char* setting; bool taken; };
    // These strings own the text that the table's pointers refer to, so they must live as long as
    // the table.
    const std::string named = authority.string();
    const std::string missing = (env.Folder() / "nowhere.pem").string();
    // The order matters: the refusals after the accepted case show that trust once given does not
    // linger. The expected request counts are 0, 1, 1 and 1.
    const SCase cases[] = {
        {"no setting: the system's store", nullptr, false},
        {"the setting names the test authority", named.c_str(), true},
        {"the setting names no file", missing.c_str(), false},
        {"the setting is gone again", nullptr, false},
    };
    size_t requests = 0;
    for (const SCase& c : cases) {
        if (c.setting)
            ::setenv("OV_TRUSTED_AUTHORITIES", c.setting, 1);
        else
            ::unsetenv("OV_TRUSTED_AUTHORITIES");
        ASSERT_TRUE(http.sendByGet(SecureUrl, ("b=" + WebTestServer::Encode("f|16|i|7|u|12|")).c_str())) << c.name;
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_EQ(!c.taken, http.IsErrorOccurred()) << c.name;
        requests += c.taken ? 1 : 0;
        EXPECT_EQ(requests, server.RequestCount()) << c.name;
    }
    ::unsetenv("OV_TRUSTED_AUTHORITIES");
}

TEST(HttpChunks, DecodesChunkedBodiesWithinWhatArrived)
{
    struct SCase { const char* in; const char* out; };
    // Decoding stops at the first size it cannot use and keeps what it has so far. "3" followed by
    // only "ab" gives "ab", and a last size without its line end adds nothing. Sixteen f's are the
    // largest 64-bit value, so adding that size to a position would wrap around; it has to be
    // limited to the bytes present.
    const SCase cases[] = {
        {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
        {"\r\nabc", ""},
        {"3\r\nab", "ab"},
        {"ffffffffffffffff\r\nab", "ab"},
        {"2\r\nab\r\n", "ab"},
        {"2\r\nab\r\n1", "ab"},
        {"zz\r\nab\r\n", ""},
    };
    // No connection is needed, as the decoder rewrites the received text in place. One socket
    // serves all cases, so nothing may carry over from one body to the next.
    CAndroidSocket socket("svc.test", 80, nullptr);
    for (const SCase& c : cases) {
        socket.ReceivedText() = c.in;
        socket.ParseChunkedContent();
        EXPECT_EQ(c.out, socket.ReceivedText()) << c.in;
    }
}

} // namespace
