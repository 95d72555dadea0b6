// Seeds for the online client's fuzz targets, written by our own web test server: replies of
// its services, the same replies framed as HTTP by length and by chunks, and the files the
// client reads.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <string>
#include <vector>

namespace {

using onlinetest::EReplyFraming;
using onlinetest::WebTestServer;

// The server with a user and a friend, as the tests set it up.
WebTestServer& Service()
{
    // One server lives for the whole run and serves both the HTTP and the reply seeds, so whatever
    // a request changes in it is there for later ones. The flag keeps the setup from running again
    // on each call.
    static WebTestServer server;
    static bool ready = false;
    if (!ready) {
        server.SetConfig({{"QorvexURL", "http://svc.test/qx/service.php"}, {"type", "2"}, {"QXPHPVerNo", "7"}});
        server.AddUser("neo", "s3cret", 12);
        server.AddUser("ann", "pw", 13);
        // These are the ids given to the two users just above.
        server.AddFriend(12, 13);
        // The replies to these two requests are dropped; they are sent only for what they do to
        // the server before the seeds are made.
        server.Answer(WebTestServer::RequestOf("g|101|i|4711|u|12|mp|1|kill|4|death|2|point|9|xp|300|extra|2|"));
        server.Answer(WebTestServer::RequestOf("f|77|i|4711|u|12|t|8|l||o||un|13|"));
        ready = true;
    }
    return server;
}

// The text seeds use these requests as they stand, and the HTTP seeds use the server's replies to
// them.
const char* const Requests[] = {"f|1|i|4711|v|1.0.2|", "f|15|i|4711|u|neo|p|s3cret|", "f|16|i|4711|u|12|",
                                "f|61|i|4711|u|12|a|0|c|0|", "f|107|i|4711|u|12|", "f|11|i|4711|u|neo|p|x|"};

// The reply body after "f|fid|r|s|" (or "e|"), as the parsers see it.
std::string BodyOf(const std::string& reply)
{
    // Each round moves past the next bar. In "f|15|r|s|x|1|" the position goes 2, 5, 7, 9, and the
    // rest from there is "x|1|".
    size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; ++i)
        at = reply.find('|', at) + 1;
    return at == std::string::npos || at == 0 ? std::string() : reply.substr(at);
}

const ov::fuzz::SSeedWriter TextSeeds("fuzz_online_text", [](ov::fuzz::SeedSink& sink) {
    int i = 0;
    for (const char* r : Requests)
        sink.add("request_" + std::to_string(i++), std::string(r));
    sink.add("code", WebTestServer::Encode("f|15|i|4711|u|neo|p|s3cret|"));
});

// Each request is answered once and the reply framed in two ways, so six requests give reply_0 to
// reply_11, with even numbers framed by length and odd ones by chunks.
const ov::fuzz::SSeedWriter HttpSeeds("fuzz_online_http", [](ov::fuzz::SeedSink& sink) {
    int i = 0;
    for (const char* r : Requests) {
        const std::string reply = Service().Answer(WebTestServer::RequestOf(r));
        for (EReplyFraming framing : {EReplyFraming::ContentLength, EReplyFraming::Chunked}) {
            const std::string http = WebTestServer::FrameReply(reply, framing, 3);
            // Received in chunks of up to 40 bytes, each after its length byte.
            std::string script;
            for (size_t at = 0; at < http.size(); at += 40) {
                const std::string chunk = http.substr(at, 40);
                // The length byte holds the size less one: 95 bytes go out as 40, 40 and 15 behind
                // the bytes 39, 39 and 14. The loop stops at the end of the text, so a chunk has
                // at least one byte and the subtraction cannot go below zero.
                script += char(chunk.size() - 1);
                script += chunk;
            }
            sink.add("reply_" + std::to_string(i++), script);
        }
    }
});

const ov::fuzz::SSeedWriter ReplySeeds("fuzz_online_replies", [](ov::fuzz::SeedSink& sink) {
    // client 0 login (fid index 1 = 15, 6 = 107), 2 friends (index 2 = 61), 3 configuration.
    const struct { uint8_t client, fid; const char* request; } cases[] = {
        {0, 1, "f|15|i|4711|u|neo|p|s3cret|"}, {0, 6, "f|107|i|4711|u|12|"},
        {2, 2, "f|61|i|4711|u|12|a|0|c|0|"}, {3, 0, "f|1|i|4711|v|1.0.2|"}, {0, 0, "f|11|i|4711|u|neo|p|x|"},
        {5, 1, "g|112|i|4711|u|12|p|10|x|0|"}, {5, 2, "g|113|i|4711|u|12|p|9|"}, {4, 1, "f|75|i|4711|u|13|r|0|a|0|c|9|"}};
    int i = 0;
    for (const auto& c : cases) {
        const std::string reply = Service().Answer(WebTestServer::RequestOf(c.request));
        // The failure mark is looked for in the whole reply, before BodyOf cuts off the head that
        // carries it. It becomes the seed's third byte, after client and fid index.
        const bool failure = reply.find("|r|e|") != std::string::npos;
        std::string seed;
        seed += char(c.client);
        seed += char(c.fid);
        seed += char(failure ? 1 : 0);
        sink.add("reply_" + std::to_string(i++), seed + BodyOf(reply));
    }
});

const ov::fuzz::SSeedWriter FileSeeds("fuzz_online_files", [](ov::fuzz::SeedSink& sink) {
    // The text starts with a zero byte, so its length has to be given. The 45 counts that byte and
    // all line ends, and must change along with the text.
    sink.add("oconf", std::string("\0OGI: 4711\r\nQorvexURL: http://svc.test/qx\r\n\r\n", 45));
    sink.add("cache", std::string("\1GameVer: 1.0.2\r\nOGI: 4711\r\nDate: 126-40\r\nQXPHPVerNo: 7\r\n"
                                  "QorvexURL: http://svc.test/qx\r\ntype: 2\r\n"));
    // The profile is a fixed 65 bytes: the leading 2, then 64 bytes for the name. Replacing three
    // characters with three keeps the size, so 61 zero bytes follow the name.
    std::string profile(65, '\0');
    profile[0] = 2;
    profile.replace(1, 3, "neo");
    sink.add("profile", profile);
});

} // namespace

namespace {

// The feed mixes an entity, a CDATA section with markup inside and nested elements; the second
// seed has a comment and an empty element with an attribute.
const ov::fuzz::SSeedWriter XmlSeeds("fuzz_online_xml", [](ov::fuzz::SeedSink& sink) {
    sink.add("feed", std::string("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>"
                                 "<item><id>1</id><title>A &amp; B</title><description><![CDATA[<b>x</b>]]>"
                                 "</description><width>64</width></item></channel></rss>"));
    sink.add("comment", std::string("<a><!-- note --><b x=\"1\"/></a>"));
});

} // namespace
