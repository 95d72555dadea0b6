// The online client's text layer: field extraction, small text helpers, the request text code,
// the debug printer and the masking of secrets in what it prints.
#include "OnlineTestSupport.h"

#include "online/COVLive.h"
#include "online/OVQorvexLogin.h"
#include "online/OVQorvexMessage.h"
#include "online/OVQorvexUser.h"
#include "online/OVQorvexUserFriend.h"
#include "online/OnlineKeys.h"
#include "online/QXApi.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "online/ReplyFields.h"
#include "online/RssFeed.h"
#include "online/SlimXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

using namespace onlinetestsupport;

namespace {

struct SFieldCase { const char* text; int n; int start; const char* field; };
// Fields count from 0 and the start is a character offset: in "f|15|i|7|" the separators sit at 1,
// 4, 6 and 8, so field 3 begins at 7. Absent and empty fields cannot be told apart by the result,
// since both give -1 and an empty text.
const SFieldCase FieldCases[] = {
    {"f|15|i|7|", 1, 2, "15"},
    {"f|15|i|7|", 0, 0, "f"},
    {"f|15|i|7|", 3, 7, "7"},
    {"f|15|i|7|", 5, -1, ""},    // absent
    {"a||c", 1, -1, ""},         // empty between two separators
    {"a||c", 2, 3, "c"},
    {"", 0, -1, ""},
    {"|x", 1, 1, "x"},
};

TEST(QXApiFields, ExtractsFieldNumberNAndItsStart)
{
    for (const SFieldCase& c : FieldCases) {
        // Starts with content, so a row that expects an empty field fails if the parser leaves the
        // buffer untouched.
        char out[16] = "junk";
        EXPECT_EQ(c.start, QX_API_PARSE_DATA(c.text, out, sizeof(out), c.n, '|')) << c.text << " " << c.n;
        EXPECT_STREQ(c.field, out) << c.text << " " << c.n;
        std::string whole;
        EXPECT_EQ(c.start, QX_API_PARSE_DATA_NEW(c.text, whole, c.n, '|'));
        EXPECT_EQ(c.field, whole);
    }
}

TEST(QXApiFields, CutsAFieldToTheCallersBuffer)
{
    char out[4];
    EXPECT_EQ(2, QX_API_PARSE_DATA("f|123456789|", out, sizeof(out), 1, '|'));
    EXPECT_STREQ("123", out);
}

TEST(QXApiTexts, SmallHelpers)
{
    char text[] = "  two words ";
    EXPECT_STREQ("two words ", QX_API_STRTRIM(text));

    const char* name = "eth:0";
    // Occurrences count from 1: the colon of "eth:0" is at 3 and the text after it at 4.
    // Occurrence 0 means the start of the text for STRCHRFIND, while a missing or a negative
    // occurrence gives null.
    EXPECT_EQ(name + 3, QX_API_STRCHR(name, ':', 1));
    EXPECT_EQ(name + 4, QX_API_STRCHRFIND(name, ':', 1));
    EXPECT_EQ(name, QX_API_STRCHRFIND(name, ':', 0));
    EXPECT_EQ(nullptr, QX_API_STRCHR(name, ':', 2));
    EXPECT_EQ(nullptr, QX_API_STRCHRFIND(name, ':', -1));

    char digits[34];
    EXPECT_STREQ("-FF", QX_API_ITOA(-255, digits, 16));
    EXPECT_STREQ("0", QX_API_ITOA(0, digits, 10));
    EXPECT_STREQ("-2147483648", QX_API_ITOA(INT32_MIN, digits, 10));

    EXPECT_EQ(0, QX_API_STRCASECMP("Content-Length", "content-LENGTH"));
    EXPECT_LT(QX_API_STRCASECMP("a", "B"), 0);

    char ip[16];
    EXPECT_STREQ("10.0.0.2", QX_API_IP_INT2STR(QX_API_IP_STR2INT("10.0.0.2"), ip));
    EXPECT_EQ(0x0100007Fu, QX_API_IP_STR2INT("127.0.0.1"));
}

TEST(QXApiTextCode, LengthsAndRoundTrips)
{
    struct SCase { std::string bytes; size_t symbols; };
    // A symbol carries six bits, and a non-empty input gives one symbol more than its full groups:
    // 6 bytes are 48 bits, 8 full groups, 9 symbols; 2 bytes are 16 bits, 2 full groups and 4 bits
    // left, 3 symbols. The row with a zero byte is built with its length, because a plain literal
    // would stop there.
    const SCase cases[] = {{"", 0}, {"a", 2}, {"ab", 3}, {"abc", 5}, {"abcd", 6}, {"abcdef", 9},
                           {std::string("\0\xff\x80", 3), 5}};
    for (const SCase& c : cases) {
        const std::string code =
            SSEncDec_ByteArray2Blob(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(c.symbols, code.size()) << c.bytes;
        std::vector<uint8_t> back;
        EXPECT_EQ(int(c.bytes.size()), SSEncDec_Blob2ByteArray(back, code.c_str()));
        EXPECT_EQ(c.bytes, std::string(back.begin(), back.end()));
        for (char s : code)
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(s)) || s == '-' || s == '_') << code;
    }
}

TEST(QXApiTextCode, BitsGoLeastSignificantFirst)
{
    // 'f' is 0x66 = 01100110: the first group is its bits 0-5 (100110 = 38, 'm'), the second its
    // bits 6-7 (01 = 1, 'B').
    EXPECT_EQ("mB", SSEncDec_String2Blob("f"));
    // Three bytes give four groups and the appended symbol of value 0.
    EXPECT_EQ("AAAAA", SSEncDec_ByteArray2Blob(reinterpret_cast<const uint8_t*>("\0\0\0"), 3));
    EXPECT_EQ("f|1|", SSEncDec_Blob2String(SSEncDec_String2Blob("f|1|").c_str()));
}

TEST(QXApiDebug, PrintsIntsAndTextsAndDropsOtherPercents)
{
    PrintCatcher catcher;
    // The %x loses its percent sign and uses no argument, so -7 is still there for %d. A null text
    // prints as nothing.
    QX_DEBUG_OUT("%x %d [%s][%s]", int32_t(-7), "t", static_cast<const char*>(nullptr));
    EXPECT_EQ("x -7 [t][]", catcher.Text());
}

TEST(QXApiDebug, MasksSecretValuesOfARequest)
{
    EXPECT_EQ("f|50|i|7|u|12|p|***|np|***|vp|***|", QX_MaskSecrets("f|50|i|7|u|12|p|old|np|new|vp|new|"));
    // Keys and values alternate, and the empty value of "u" counts as one. So the first "p" is a
    // key and the second is its value; a reader that skipped empty fields would mask the wrong
    // one. The last value is masked although no separator follows it.
    EXPECT_EQ("f|15|i|7|u||p|***|t|***", QX_MaskSecrets("f|15|i|7|u||p|p|t|9"));
    EXPECT_EQ("f|16|i|7|u|12|", QX_MaskSecrets("f|16|i|7|u|12|"));
}

TEST(QXApiValues, RefusesSeparatorsAndControlCharacters)
{
    struct SCase { const char* value; bool safe; };
    const SCase cases[] = {{"player one", true}, {"a|un|5", false}, {"line\nbreak", false},
                           {"tab\t", false}, {"\x7f", false}, {"caf\xc3\xa9", true}, {"", true}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.safe, QX_IsSafeValue(c.value)) << c.value;
}

TEST(QXApiUtf, ConvertsBothWaysWithinTheBuffer)
{
    const uint16_t units[] = {'A', 0xE9, 0x20AC, 0};
    char utf8[16];
    // One, two and three bytes for the three characters make 6; the terminator is written but not
    // counted. The _Old form below returns 7, as it counts the terminator, and with a null
    // destination it only measures.
    EXPECT_EQ(6, ConvertUnicodeToUTF8(utf8, sizeof(utf8), units, 3));
    EXPECT_STREQ("A\xc3\xa9\xe2\x82\xac", utf8);
    EXPECT_EQ(7, ConvertUnicodeToUTF8_Old(nullptr, 0, units));
    uint16_t back[8];
    EXPECT_EQ(3, ConvertUTF8ToUnicode(back, 8, utf8, 6));
    EXPECT_EQ(0x20AC, back[2]);
    EXPECT_EQ(3, UTF8ToUnicode_Old(back, 8, utf8));
    // A destination of 4 bytes keeps "A" and the 2-byte character, not half of the third.
    EXPECT_EQ(3, ConvertUnicodeToUTF8(utf8, 4, units, 3));
    // A sequence cut by the end of the input ends the text.
    EXPECT_EQ(1, ConvertUTF8ToUnicode(back, 8, "A\xe2\x82", 3));
}

} // namespace

// The XML model and the RSS feed read from it: raw values, lax closing tags, comments and CDATA,
// attributes, refused texts, the nesting limit, writing, and the HTML trimming of feed texts.
namespace {

bool Load(slim::XmlDocument& doc, const std::string& text)
{
    return doc.loadFromMemory(text.c_str(), unsigned(text.size()));
}

TEST(SlimXml, ReadsElementsAsTheyStand)
{
    slim::XmlDocument doc;
    ASSERT_TRUE(Load(doc, "<?xml version=\"1.0\"?><a x=\"1\"y=\"2\" z='3'><b> raw &amp; text\n</c><e/>"
                          "<d>one<f/>two</d><g><![CDATA[x]]></g></a>"));
    const slim::XmlNode* a = doc.findChild("a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("1", a->findAttribute("x")->getValue());
    EXPECT_EQ("2", a->findAttribute("y")->getValue());
    EXPECT_EQ(nullptr, a->findAttribute("z"));  // single quotes are not delimiters
    // The value is the raw text: the leading space, the line break and the entity all stay, so
    // decoding is left to whoever reads the value.
    EXPECT_EQ(" raw &amp; text\n", a->findChild("b")->getValue());  // closed by </c>
    EXPECT_FALSE(a->findChild("e")->hasChild());
    EXPECT_EQ("", a->findChild("d")->getValue());  // children: no value
    const slim::XmlNode* g = a->findChild("g");
    ASSERT_TRUE(g->hasChild());
    // CDATA is stored as a child of type COMMENT, so its text does not become the value of g. The
    // feed test further down depends on this: a description held in CDATA reads as empty.
    EXPECT_EQ(slim::COMMENT, g->getChildren().front()->getType());
    EXPECT_EQ("", g->getValue());
}

TEST(SlimXml, RefusesBrokenTexts)
{
    struct SCase { std::string text; bool ok; };
    // A byte order mark in front is refused. Closing names are not compared, so in the row with
    // two openings and one closing the single closing tag ends b and leaves a open. Plain text
    // without a tag is refused at 2 bytes and accepted at 200, so the lack of an element is not by
    // itself a reason to refuse.
    const SCase cases[] = {
        {"<a></a>", true},
        {"\xEF\xBB\xBF<a></a>", false},
        {"ab", false},
        {"</a>", false},
        {"<a><b></a>", false},
        {"<a><!x></a>", false},
        {std::string(200, 'x'), true},
    };
    for (const SCase& c : cases) {
        slim::XmlDocument doc;
        EXPECT_EQ(c.ok, Load(doc, c.text)) << c.text;
    }
}

TEST(SlimXml, NestingPastTheLimitIsRefused)
{
    std::string deep, close;
    // Far past the limit, so a parser or destructor that recursed once per level without a bound
    // would risk running out of stack.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
        close += "</a>";
    }
    slim::XmlDocument doc;
    EXPECT_FALSE(Load(doc, deep + close));  // and destroying what was built does not overflow
    std::string fine, fineClose;
    // Exactly MaxDepth levels load, so the limit itself is still allowed.
    for (int i = 0; i < slim::XmlNode::MaxDepth; ++i) {
        fine += "<a>";
        fineClose += "</a>";
    }
    EXPECT_TRUE(Load(doc, fine + fineClose));
}

TEST(SlimXml, WritesIndentedText)
{
    slim::XmlDocument doc;
    slim::XmlNode* root = doc.addChild("r", slim::ELEMENT);
    root->addAttribute("k", "v");
    root->addChild("empty", slim::ELEMENT);
    root->addChild("note", slim::COMMENT);
    root->addChild("t", slim::ELEMENT)->setValue("x");
    EXPECT_EQ(nullptr, root->addChild("d", slim::DOCUMENT));
    std::string out;
    // The document node writes no line of its own. Starting it at -1 puts its child r at level 0,
    // with no tab, and r's children at level 1, with one. The refused document node "d" leaves no
    // trace in the text.
    doc.writeNode(out, -1);
    EXPECT_EQ("<r k=\"v\">\r\n\t<empty/>\r\n\t<!--note-->\r\n\t<t>x</t>\r\n</r>\r\n", out);
}

TEST(SlimXml, ConvertsUtf8)
{
    wchar_t wide[4];
    // The converters return the number of units they produce. Two UTF-8 bytes make one wide
    // character, and that one needs two bytes on the way back; with room for a single byte the
    // result is 0, not half a character.
    EXPECT_EQ(1u, slim::utf8toutf16("\xC3\xA9", 2, wide, 4));
    EXPECT_EQ(wchar_t(0xE9), wide[0]);
    char narrow[4];
    EXPECT_EQ(2u, slim::utf16toutf8(wide, 1, narrow, 4));
    EXPECT_EQ(0u, slim::utf16toutf8(wide, 1, narrow, 1));
    EXPECT_TRUE(slim::detectUtf8("a\xC3\xA9", 3));
    EXPECT_FALSE(slim::detectUtf8("a\xC3", 2));
    EXPECT_TRUE(slim::detectUtf8("", 0));
}

TEST(RssFeed, ReadsChannelsAndItemsAndAppends)
{
    const std::string text =
        "<rss><channel><link>l</link><item><id>1</id><title>T</title><description><![CDATA[x]]></description>"
        "</item><item><id>2</id><button_left>ok</button_left></item></channel></rss>";
    slim::XmlDocument doc;
    ASSERT_TRUE(Load(doc, text));
    rss feed;
    // Read twice on purpose: reading appends to the feed, so the second pass adds a second channel
    // instead of replacing the first.
    feed.read(doc.findChild("rss"));
    feed.read(doc.findChild("rss"));
    ASSERT_EQ(2u, feed.channels.size());
    const channel& c = feed.channels[0];
    EXPECT_EQ("", c.title);
    EXPECT_EQ("l", c.link);
    ASSERT_EQ(2u, c.items.size());
    EXPECT_EQ("T", c.items[0].title);
    EXPECT_EQ("", c.items[0].description);
    EXPECT_EQ("ok", c.items[1].button_left);

    // A field is read from its element: a comment that happens to hold the field's name, ahead
    // of the element, is no field.
    slim::XmlDocument masked;
    ASSERT_TRUE(Load(masked, "<rss><channel><!--title--><title>News</title><item><!--link-->"
                             "<link>http://x</link><!--id--><id>7</id></item></channel></rss>"));
    rss other;
    other.read(masked.findChild("rss"));
    ASSERT_EQ(1u, other.channels.size());
    EXPECT_EQ("News", other.channels[0].title);
    ASSERT_EQ(1u, other.channels[0].items.size());
    EXPECT_EQ("http://x", other.channels[0].items[0].link);
    EXPECT_EQ("7", other.channels[0].items[0].id);
}

TEST(RssFeed, TrimsHtml)
{
    struct SCase { const char* in; const char* out; };
    // The expected texts fix the order of the steps. &lt; and &gt; are decoded before tags are
    // cut, so "x &lt;i&gt;y" loses its tag. &amp; is decoded after them, so "&amp;lt;" stops at
    // "&lt;". It is decoded repeatedly: "&amp;amp;amp;" becomes "&amp;amp;", then "&amp;", then
    // "&". A tag that does not close takes the rest of the text with it.
    const SCase cases[] = {
        {"a <b>bold</b> word", "a bold word"},
        {"&amp;lt;", "&lt;"},
        {"&amp;amp;amp;", "&"},
        {"x &lt;i&gt;y", "x y"},
        {"cut <at the end", "cut "},
        {"&quot;q&quot; &apos;", "\"q\" '"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.out, trimHTMLstr(c.in)) << c.in;
}

} // namespace

// The login client against our web service: the request texts, the session and its keep-alive,
// refusals, replies read field by field, and the lists cut to what the reply holds.
namespace {

// Gives each test a service with one account, a login client and an observer that records the
// client's events. The service is declared first, so it is built before the client and destroyed
// after it.
class Login : public ::testing::Test
{
protected:
    Login()
    {
        service.server.AddUser("neo", "s3cret", 12);
        login.RegisterObserver(&observer);
    }

    ConfiguredService service;
    OVQorvexLogin login;
    RecordingObserver observer;
};

TEST_F(Login, LogsInKeepsTheSessionAndSendsItBack)
{
    ASSERT_TRUE(service.configured);
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    // Arguments given as null leave their keys out: this request has no "udid" and no "d". The
    // second one below has both but no "l", because its language is null.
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
    // The "t" key holds the session value 7 from the first reply; the first request had none
    // because no session existed yet.
    EXPECT_EQ("f|15|i|4711|u|neo|p|s3cret|d|x|un|1|n|1|t|7|udid|dev1|ovlive|0|ver|1.0.2|", service.LastRequest());

    // The client counts as logged out as soon as the request is made, before any answer. The
    // request still carries user number 12, so that number must not be lost before the text is
    // built.
    ASSERT_EQ(1, login.SendLogout());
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
    const size_t before = service.server.RequestCount();
    EXPECT_EQ(0, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    EXPECT_EQ(0, login.sendRegister("neo", "s3cret", "neo@test", "de", false, nullptr, false, nullptr, false));
    EXPECT_EQ(0, user.sendChangeUserName("neo", "s3cret", "one", false));
    EXPECT_EQ(0, user.sendChangePassword("neo", "s3cret", "n3w", "n3w"));
    EXPECT_EQ(0, user.sendChangeEmail("neo", "s3cret", "neo@other"));
    EXPECT_EQ(0, user.sendChangeCountry("neo", "s3cret", "fr"));
    ASSERT_EQ(6u, observer.events.size());
    for (const SEvent& e : observer.events) {
        EXPECT_EQ("failure", e.kind) << e.fid;
        EXPECT_EQ(QX_ERROR_UNSAFE_VALUE, e.value) << e.fid;
    }
    // This request carries no password, so it goes out. The count then grows by exactly one, which
    // shows that none of the six refused requests reached the server.
    ASSERT_EQ(1, user.sendRetrievalPassword("neo"));
    ASSERT_TRUE(ConfiguredService::Run(user));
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
    // Three requests are expected in all: the configuration over plain HTTP, then the login and
    // the password change over TLS, the two that carry the password.
    size_t plain = 0, carried = 0;
    for (const onlinetest::SWebRequest& r : service.server.Requests()) {
        const bool hasPassword = r.text.find("s3cret") != std::string::npos;
        plain += r.secure ? 0 : 1;
        carried += hasPassword ? 1 : 0;
        EXPECT_TRUE(r.secure || !hasPassword) << r.text;
    }
    EXPECT_EQ(1u, plain) << "the configuration, asked in plain HTTP";
    EXPECT_EQ(2u, carried);
    EXPECT_EQ(0, service.server.TlsRefusals());
}

TEST_F(Login, KeepAliveGoesOutAfterMoreThan90000Ms)
{
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1, login.SendGetLobbyServer());
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ("f|107|i|4711|u|12|", service.LastRequest());
    EXPECT_EQ("127.0.0.1:9000", observer.events.back().body);
    const size_t sent = service.server.RequestCount();
    // g_now is the clock the clients go by in these tests. The limit is strict: at exactly 90000
    // ms Update sends nothing, and one millisecond later it does.
    g_now += 90000;
    login.Update();
    EXPECT_FALSE(login.IsBusy());
    g_now += 1;
    login.Update();
    EXPECT_TRUE(login.IsBusy());
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ(sent + 1, service.server.RequestCount());
    EXPECT_EQ("f|16|i|4711|u|12|", service.LastRequest());
    // The keep-alive's reply brings a new session value, 8 after the login's 7, and the client has
    // to take it over.
    EXPECT_EQ(8, login.GetSessionValue());
}

TEST_F(Login, RefusesMissingAndInjectedValuesAtOnce)
{
    struct SCase { const char* user; const char* password; const char* language; };
    // One row per way to be refused: a missing password, a missing user, separators in the name
    // that would add a key of their own, a line break in the password, a separator in the
    // language.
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
    EXPECT_EQ(0, login.sendRegister("a", "b", nullptr, "FR", true, nullptr, true, nullptr, true));
    EXPECT_EQ(11, observer.events.at(0).fid);
    EXPECT_FALSE(login.IsBusy());
}

TEST_F(Login, AReplyCutBeforeItsContentLengthIsANetworkError)
{
    const std::string body = "f|15|r|s|u|12|t|7|un|12|n|neo|gct|g|";
    ASSERT_EQ(36u, body.size());
    // The server announces 36 bytes, sends 24 (up to and with the session) and closes.
    service.server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n" + body.substr(0, 24));
    // The 24 bytes end after "un|12|". They hold "s", a user and a session, which the table of
    // login replies further down shows to be enough for a login, so only the check against the
    // announced length keeps the client from accepting them.
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("network", observer.events[0].kind);
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_EQ(0, login.GetSessionValue());

    // The whole reply logs in.
    observer.events.clear();
    service.server.SetRawReply("HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n" + body);
    ASSERT_EQ(1, login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ("success", observer.events[0].kind);
    EXPECT_TRUE(login.IsLoggedIn());
}

TEST_F(Login, PasswordsNeverReachThePrints)
{
    std::string printed;
    onlinetestsupport::PrintCatcher catcher;
    // The whole traffic is printed, as in debug builds.
    const bool traffic = QX_TrafficPrints();
    // A switch for the whole process: the previous setting was saved just above and is put back
    // after the traffic, so other tests print as before.
    QX_SetTrafficPrintsForTests(true);
    // Twice: the second login sends the session back, and each reply carries it.
    login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true);
    ConfiguredService::Run(login);
    login.SendLogin("neo", "s3cret", nullptr, 1, nullptr, "EN", true);
    ConfiguredService::Run(login);
    login.sendRegister("trinity", "hunter2", "t@x.test", "FR", true, nullptr, true, nullptr, true);
    ConfiguredService::Run(login);
    printed = catcher.Text();
    QX_SetTrafficPrintsForTests(traffic);
    // The value 8 proves that the second login got a session of its own, so both 7 and 8 were in
    // the traffic and the search for them below means something.
    ASSERT_EQ(8, login.GetSessionValue());
    // Shows that the socket's traffic really was printed; without it, finding no secret would
    // prove nothing.
    EXPECT_NE(std::string::npos, printed.find("CAndroid::Recv()"));
    // Every layer's trace: the requests as built, the encoded parameter, the socket's traffic.
    // The encoded parameters are read back as the server reads them.
    std::string decoded = printed;
    // Each "b=" is taken as the start of an encoded parameter. The inner loop runs to the first
    // character outside the code's alphabet of letters, digits, "-" and "_", and the decoded text
    // is appended, so one search covers plain and encoded prints alike.
    for (size_t at = printed.find("b="); at != std::string::npos; at = printed.find("b=", at + 2)) {
        size_t end = at + 2;
        while (end < printed.size() && (std::isalnum(static_cast<unsigned char>(printed[end])) ||
                                        printed[end] == '-' || printed[end] == '_'))
            ++end;
        decoded += "\n" + onlinetest::WebTestServer::Decode(printed.substr(at + 2, end - at - 2));
    }
    for (const char* secret : {"s3cret", "hunter2", "|t|7|", "|t|8|"})
        EXPECT_EQ(std::string::npos, decoded.find(secret)) << secret;
    EXPECT_NE(std::string::npos, decoded.find("p|***|"));
    EXPECT_NE(std::string::npos, decoded.find("t|***|"));
}

TEST_F(Login, RegistrationSuggestsANameWhenTaken)
{
    // The name "neo" is already taken by the fixture's account, so the service answers with error
    // 48 and proposes "neo1".
    ASSERT_EQ(1, login.sendRegister("neo", "pw", "n@x.test", "FR", true, nullptr, true, nullptr, true));
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_EQ("f|11|i|4711|u|neo|p|pw|e|n@x.test|c|FR|ef|1|o|1|ver|1.0.2|ovlive|1|", service.LastRequest());
    ASSERT_EQ(1u, observer.events.size());
    EXPECT_EQ(48, observer.events[0].value);
    EXPECT_EQ("neo1", login.GetSuggestedName());
}

struct SLoginReply { const char* reply; const char* kind; int value; const char* name; const char* number; };
// The reader takes one field for each key it tests, whether it matches or not. In the second row
// the test for "un" takes "n", the next test meets "ann", and both name and number stay empty
// though the login succeeds. Without "t", or with another key in place of "u", the login fails
// with 40.
const SLoginReply LoginReplies[] = {
    {"f|15|r|s|u|5|t|3|un|5|n|ann|gct|1|", "success", 0, "ann", "5"},
    {"f|15|r|s|u|5|t|3|n|ann|", "success", 0, "", ""},  // "n" is used up by the "un" test
    {"f|15|r|s|u|5|", "failure", 40, "", ""},
    {"f|15|r|s|x|5|t|3|", "failure", 40, "", ""},
};

TEST_F(Login, ReadsTheLoginReplyFieldByField)
{
    for (const SLoginReply& c : LoginReplies) {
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

TEST_F(Login, ProductAndPushListsHoldWhatTheReplyHolds)
{
    // Records are split by "|" and their parts by "^". The text ends in "|", so a third, empty
    // record follows the two real ones and the count is 3. The second name is 400 characters long
    // and is cut to 255.
    service.server.SetReply(95, "f|95|r|s|4711^3^First|4712^9^" + std::string(400, 'n') + "|");
    login.SendGetProductInfo("EN");
    ASSERT_TRUE(ConfiguredService::Run(login));
    ASSERT_EQ(3, login.getProductListCount());
    EXPECT_EQ(4711, login.getProductOGI(0));
    EXPECT_EQ(9, login.getProductID(1));
    EXPECT_EQ(255u, std::strlen(login.getProductName(1)));
    EXPECT_STREQ("", login.getProductName(2));
    // Index 2 is the empty record and gives an empty text; index 3 is past the list and gives
    // null. The number getter below answers a bad index with -1.
    EXPECT_EQ(nullptr, login.getProductName(3));
    EXPECT_EQ(-1, login.getProductOGI(-1));

    // These fields have no keys and are told apart by position: an address and port, the feedback
    // address and port, two paths, and the key's password.
    service.server.SetReply(83, "f|83|r|s|10.0.0.1|2195|10.0.0.2|2196|/a.pem|/b.pem|phrase|");
    login.SendGetAPNSInfo(1);
    ASSERT_TRUE(ConfiguredService::Run(login));
    EXPECT_STREQ("10.0.0.1", login.getAPNSIP());
    EXPECT_EQ(2196, login.getAPNSFeedBackPort());
    EXPECT_STREQ("phrase", login.getAPNSPrivateKeyPassword());
}

} // namespace

// The user and friends clients: every request text they write, refusals, and replies read
// field by field, with counts believed only as far as the records that came.
namespace {

// Two clients share one service and one observer. SetUID takes the place of a login, so requests
// carry user number 12 without a session. Tests either send through the service with Sent or feed
// a parser directly with Reply.
class UserService : public ::testing::Test
{
protected:
    UserService()
    {
        user.RegisterObserver(&observer);
        friends.RegisterObserver(&observer);
        user.SetUID("12");
        friends.SetUID("12");
    }

    // Sends through one client and returns the text the server decoded.
    std::string Sent(OVQorvexWebComponent& client, const std::function<int()>& send)
    {
        // LastRequest would give an older text if nothing new arrived, so the count before and
        // after tells a request that was sent from one that was not.
        const size_t before = service.server.RequestCount();
        if (send() != 1)
            return "<refused>";
        ConfiguredService::Run(client);
        return service.server.RequestCount() > before ? service.LastRequest() : "<nothing>";
    }

    // Hands a reply body to a client's parser as the service would.
    static void Reply(OVQorvexWebComponent& client, int fid, const std::string& body)
    {
        // The body starts after the leading "f|..|r|s|" fields, which this path skips. The parser
        // has to be set first, because OnUpdateSuccess reads the fields from it; the number given
        // picks which reply is read.
        client.StartResponseParser(body.c_str(), int(body.size()));
        client.OnUpdateSuccess(fid);
    }

    ConfiguredService service;
    OVQorvexUser user;
    OVQorvexUserFriend friends;
    RecordingObserver observer;
};

TEST_F(UserService, WritesEveryRequestAsTheServiceReadsIt)
{
    struct SCase { const char* expected; std::function<int(OVQorvexUser&)> send; };
    // In the requests about another user the last flag says how that user is named: true writes
    // the "un" key for a number, as with "77", and false the "n" key for a name, as with "ann". A
    // null user leaves the key out. Requests 63 and 64 end without a separator when no user is
    // given, and the expected texts keep that.
    const SCase cases[] = {
        {"f|14|i|4711|u|neo|p|pw|nu|neo2|o|1|", [](OVQorvexUser& u) { return u.sendChangeUserName("neo", "pw", "neo2", true); }},
        {"f|50|i|4711|u|neo|p|a|np|b|vp|b|", [](OVQorvexUser& u) { return u.sendChangePassword("neo", "a", "b", "b"); }},
        {"f|53|i|4711|u|neo|nf|2|", [](OVQorvexUser& u) { return u.sendGetCountry("neo", nullptr, 2); }},
        {"f|57|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetUsedApp(nullptr); }},
        {"f|58|i|4711|u|12|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserUID("ann", false); }},
        {"f|63|i|4711|u|12|d|0|l|0", [](OVQorvexUser& u) { return u.sendGetUserGameList(nullptr, 0, 0, false); }},
        {"f|63|i|4711|u|12|d|1|l|5|un|77|", [](OVQorvexUser& u) { return u.sendGetUserGameList("77", 1, 5, true); }},
        {"f|64|i|4711|u|12", [](OVQorvexUser& u) { return u.sendGetUserState(nullptr, false); }},
        {"f|65|i|4711|u|12|k|slot|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserStoreData("slot", "ann", false); }},
        {"f|66|i|4711|u|12|k|slot|d|data|", [](OVQorvexUser& u) { return u.sendSetUserStoreData("slot", "data"); }},
        {"f|68|i|4711|u|12|un|77|r|5|", [](OVQorvexUser& u) { return u.sendPointUserReputation("77", 5, true); }},
        {"f|70|i|4711|u|12|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserAvatar("ann", false); }},
        {"f|82|i|4711|u|12|email|a@b.test|sex|1|birthday|1999|", [](OVQorvexUser& u) {
             return u.sendUpdateUserInfo("a@b.test", -1, nullptr, nullptr, nullptr, 1, "1999"); }},
        {"f|97|i|4711|u|12|a|3|", [](OVQorvexUser& u) { return u.sendSetUserState(3); }},
        {"f|101|i|4711|u|12|d|k1|", [](OVQorvexUser& u) { return u.sendDownloadUserAvatar("k1"); }},
        {"f|103|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetUserAvatarList(); }},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, Sent(user, [&] { return c.send(user); })) << c.expected;
}

TEST_F(UserService, RefusesWithTheRequestsOwnFid)
{
    struct SCase { int fid; std::function<int(OVQorvexUser&)> send; };
    // Besides missing and unsafe values, some rows break a rule of their own request: 50 has a new
    // password and a repetition that differ, 82 has nothing to change, and 97 has state 1 where 3
    // is accepted above.
    const SCase cases[] = {
        {50, [](OVQorvexUser& u) { return u.sendChangePassword("neo", "a", "b", "c"); }},
        {53, [](OVQorvexUser& u) { return u.sendGetCountry(nullptr, nullptr, 0); }},
        {65, [](OVQorvexUser& u) { return u.sendGetUserStoreData(nullptr, nullptr, false); }},
        {68, [](OVQorvexUser& u) { return u.sendPointUserReputation("ann", 3, false); }},
        {97, [](OVQorvexUser& u) { return u.sendSetUserState(1); }},
        {101, [](OVQorvexUser& u) { return u.sendDownloadUserAvatar(nullptr); }},
        {82, [](OVQorvexUser& u) { return u.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, nullptr); }},
        {58, [](OVQorvexUser& u) { return u.sendGetUserUID("ann|un|1", false); }},
        {66, [](OVQorvexUser& u) { return u.sendSetUserStoreData("k", "line\r\nbreak"); }},
    };
    for (const SCase& c : cases) {
        observer.events.clear();
        EXPECT_EQ(0, c.send(user)) << c.fid;
        ASSERT_EQ(1u, observer.events.size()) << c.fid;
        EXPECT_EQ(c.fid, observer.events[0].fid);
        EXPECT_EQ(-100, observer.events[0].value);
    }
    EXPECT_FALSE(user.IsBusy());
}

TEST_F(UserService, ReadsStateAvatarGameListAndProfileReplies)
{
    Reply(user, 64, "t|2|x|away|a|7|");
    EXPECT_EQ(2, user.getCurrentUserState());
    EXPECT_EQ(7, user.getStateValue());
    EXPECT_EQ("away", user.getStateText());

    // A reply without "n" is about the player, one with "n" about the user it names. The two are
    // stored apart, so the second reply leaves "mine" in place.
    Reply(user, 70, "d|mine|t|100|");
    Reply(user, 70, "n|ann|d|hers|t|200|");
    EXPECT_EQ("mine", user.getUserAvatarKey());
    EXPECT_EQ("hers", user.getOtherUserAvatarKey());
    EXPECT_EQ("ann", user.getOtherUserName());

    Reply(user, 63, "p1^First^3|p2^Second^12345678|");
    ASSERT_EQ(3, user.getNumberUserGameList());
    EXPECT_EQ(1234567, user.getUserGameTrophy(1));  // seven digits kept
    EXPECT_STREQ("", user.getUserGameName(2));
    EXPECT_EQ(-1, user.getUserGameTrophy(-1));

    // The profile comes as single-letter keys in alphabetical order. The checks take samples from
    // the start, the middle and the end, so a key read out of step would show up in those after
    // it.
    Reply(user, 81, "a|v1|b|neo|c|n@x.test|d|1|e|FR|f|key|g|stamp|h|4|i|Neo|j|Anderson|k|1|l|1999|m|60|o|9|");
    EXPECT_EQ("neo", user.getUserName());
    EXPECT_TRUE(user.getEmailFlag());
    EXPECT_EQ("Anderson", user.getLastName());
    EXPECT_EQ(9, user.getTotalTrophy());

    // Without a closing "|" there are just two records. The key of 200 characters is cut to 31,
    // and a status past the end reads as 0, not as -1.
    Reply(user, 103, "k1^s1^1|" + std::string(200, 'k') + "^s2^2");
    ASSERT_EQ(2, user.getAvatarListCount());
    EXPECT_EQ(31u, std::strlen(user.getAvatarKey(1)));
    EXPECT_EQ(0, user.getAvatarStatus(2));

    Reply(user, 67, "n|ann|4.5,2,8|");
    EXPECT_DOUBLE_EQ(4.5, user.getUserReputation());
    EXPECT_EQ(8, user.getUserGoodReputationCount());
}

// The rankings screen downloads one row's avatar after another and reads the avatar data after
// each: a reply that names another user leaves no earlier row's picture there.
TEST_F(UserService, AnAvatarDownloadAboutAnotherUserLeavesNoEarlierPicture)
{
    service.server.SetReply(101, "f|101|r|s|MINE|");
    ASSERT_EQ("f|101|i|4711|u|12|d|k1|", Sent(user, [&] { return user.sendDownloadUserAvatar("k1"); }));
    EXPECT_EQ("MINE", user.getUserAvatarData());

    // This reply names ann, so its picture goes to the other user's data. The player's own data is
    // emptied as well; if it were kept, "MINE" could be shown for a row that belongs to ann.
    service.server.SetReply(101, "f|101|r|s|n|ann|HERS|");
    Sent(user, [&] { return user.sendDownloadUserAvatar("k2"); });
    EXPECT_EQ("", user.getUserAvatarData());
    EXPECT_EQ("HERS", user.getOtherUserAvatarData());
    EXPECT_EQ("ann", user.getOtherUserName());
}

// The rankings screen and the login panel ask for one player's avatar entry after another and
// download the key it leaves: an entry without an avatar leaves no key, never the one before it.
TEST_F(UserService, AnAvatarEntryWithoutAnAvatarLeavesNoEarlierKey)
{
    struct SCase { const char* reply; const char* ownKey; const char* ownStamp; const char* other;
                   const char* otherKey; const char* otherStamp; };
    // The rows run on one client in this order, so each shows what the previous reply left. A
    // reply naming someone leaves the player's "mine" and "100" alone; one without "n" empties the
    // other user's fields. For eve the test for "d" takes "t", the next test meets "4", and
    // neither key nor stamp is read. The last row goes the same way for the player: "t" is used up
    // and "102" matches nothing.
    const SCase cases[] = {
        {"f|70|r|s|d|mine|t|100|", "mine", "100", "", "", ""},
        {"f|70|r|s|n|ann|d|annkey|t|1|", "mine", "100", "ann", "annkey", "1"},
        {"f|70|r|s|n|bob|d||t|2|", "mine", "100", "bob", "", "2"},       // bob has no avatar
        {"f|70|r|s|n|cat|d|catkey|t|3|", "mine", "100", "cat", "catkey", "3"},
        {"f|70|r|s|n|dan|", "mine", "100", "dan", "", ""},               // nor has dan
        {"f|70|r|s|n|eve|t|4|", "mine", "100", "eve", "", ""},           // the "d" test used up "t"
        {"f|70|r|s|d||t|101|", "", "101", "", "", ""},                   // the player's was removed
        {"f|70|r|s|t|102|", "", "", "", "", ""},                         // so here too
    };
    for (const SCase& c : cases) {
        service.server.SetReply(70, c.reply);
        ASSERT_NE("<refused>", Sent(user, [&] { return user.sendGetUserAvatar("someone", false); })) << c.reply;
        EXPECT_EQ(c.ownKey, user.getUserAvatarKey()) << c.reply;
        EXPECT_EQ(c.ownStamp, user.getUserAvatarLastUpdate()) << c.reply;
        EXPECT_EQ(c.other, user.getOtherUserName()) << c.reply;
        EXPECT_EQ(c.otherKey, user.getOtherUserAvatarKey()) << c.reply;
        EXPECT_EQ(c.otherStamp, user.getOtherUserAvatarLastUpdate()) << c.reply;
    }
}

// A reply of "s" and nothing more leaves the lists empty and the reputation as it was read.
TEST_F(UserService, AnEmptyReplyChangesNothingBeyondItsClearStep)
{
    service.server.SetReply(63, "f|63|r|s|p1^First^3|p2^Second^4|");
    service.server.SetReply(103, "f|103|r|s|k1^s1^1|k2^s2^2|");
    service.server.SetReply(67, "f|67|r|s|4.5,2,8|");
    Sent(user, [&] { return user.sendGetUserGameList(nullptr, 0, 0, false); });
    Sent(user, [&] { return user.sendGetUserAvatarList(); });
    Sent(user, [&] { return user.sendGetReputation(nullptr, false); });
    ASSERT_EQ(3, user.getNumberUserGameList());
    ASSERT_EQ(3, user.getAvatarListCount());
    ASSERT_DOUBLE_EQ(4.5, user.getUserReputation());

    for (int fid : {63, 103, 67})
        service.server.SetReply(fid, "f|" + std::to_string(fid) + "|r|s|");
    Sent(user, [&] { return user.sendGetUserGameList(nullptr, 0, 0, false); });
    Sent(user, [&] { return user.sendGetUserAvatarList(); });
    Sent(user, [&] { return user.sendGetReputation(nullptr, false); });
    // The two lists are cleared before the reply is read, so an empty reply empties them. The
    // three reputation numbers are only overwritten when new ones are read, so they keep their
    // values.
    EXPECT_EQ(0, user.getNumberUserGameList());
    EXPECT_EQ(nullptr, user.getUserGameName(0));
    EXPECT_EQ(0, user.getAvatarListCount());
    EXPECT_EQ(nullptr, user.getAvatarKey(0));
    EXPECT_DOUBLE_EQ(4.5, user.getUserReputation());
    EXPECT_EQ(2, user.getUserBadReputationCount());
    EXPECT_EQ(8, user.getUserGoodReputationCount());
}

TEST_F(UserService, TrophiesIconsAndFeeds)
{
    struct SCase { const char* expected; std::function<int(OVQorvexUser&)> send; };
    const int ids[] = {3, 17};
    const SCase cases[] = {
        {"f|84|i|4711|u|12|t|5|rt|2|", [](OVQorvexUser& u) { return u.sendGetTrophyIcon(5, 2); }},
        {"f|85|i|4711|u|12|t|3,17|", [&](OVQorvexUser& u) { return u.sendAwardTrophy(ids, 2); }},
        {"f|87|i|4711|u|12|p|2|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserGameTrophyList(2, "ann", false); }},
        {"f|88|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetAdvRSS(-1); }},
        {"f|90|i|4711|u|12|p|1|pn|x|", [](OVQorvexUser& u) { return u.sendGetGameIcon(1, "x"); }},
        {"f|204|i|4711|y|1|nid|2|l|EN|", [](OVQorvexUser& u) { return u.sendGetPromoRss(nullptr, 1, 2, "EN"); }},
        {"f|205|i|4711|a|9|u|12|", [](OVQorvexUser& u) { return u.sendGetPromoAttachment("12", 9); }},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, Sent(user, [&] { return c.send(user); })) << c.expected;
    EXPECT_EQ(0, user.sendGetTrophyIcon(1, 3));
    EXPECT_EQ("<refused>", Sent(user, [&] { return user.sendAwardTrophy(nullptr, 0); }));

    // The keys cross over: "a" fills m_trophyIcon2 and "b" fills m_trophyIcon1.
    Reply(user, 84, "a|second|b|first|");
    EXPECT_EQ("first", user.m_trophyIcon1);
    EXPECT_EQ("second", user.m_trophyIcon2);
    const std::string feed = "<rss><channel><title>P</title><item><id>4</id></item></channel></rss>";
    // The body of this reply is XML. Handling it twice gives two channels, because the client's
    // feed grows and is not replaced.
    Reply(user, 204, feed);
    Reply(user, 204, feed);
    ASSERT_EQ(2u, user.m_promoFeed.channels.size());
    EXPECT_EQ("4", user.m_promoFeed.channels[1].items.at(0).id);
    // An advert feed that is cut off before its end (the rss element never closes) adds nothing.
    service.server.SetReply(88, "f|88|r|s|<rss><channel><title>A</title><item><id>5</id></item></channel>|");
    Sent(user, [&] { return user.sendGetAdvRSS(-1); });
    EXPECT_TRUE(user.m_advFeed.channels.empty());
    Reply(user, 90, "x|icon|y|12345678901|z|42|");
    EXPECT_EQ("icon", user.m_gameIcon);
    EXPECT_EQ("1234567", user.m_gameIconValue3);
    EXPECT_EQ(42, user.m_gameIconValue5);
    Reply(user, 98, "x|t|terms|");
    EXPECT_EQ("", user.m_conditionsD);
    EXPECT_EQ("terms", user.m_conditionsT);  // the "d" test used up only "x"
    Reply(user, 98, "d|rules|t|terms|");
    EXPECT_EQ("rules", user.m_conditionsD);
    EXPECT_EQ("terms", user.m_conditionsT);
}

TEST_F(UserService, FriendListFromTheServiceReachesTheAccessors)
{
    service.server.AddUser("neo", "pw", 12);
    service.server.AddUser("ann", "pw", 13);
    service.server.AddUser("bob", "pw", 14);
    service.server.AddFriend(12, 13);
    EXPECT_EQ("f|59|i|4711|u|12|n|bob|", Sent(friends, [&] { return friends.sendAddUserFriend("bob", nullptr, false); }));
    EXPECT_EQ("f|61|i|4711|u|12|a|0|c|0|", Sent(friends, [&] { return friends.sendGetUserFriends(0, 0); }));
    ASSERT_EQ(2, friends.GetFriendsCount());
    EXPECT_STREQ("ann", friends.GetName(0));
    EXPECT_STREQ("14", friends.GetUserNumber(1));
    EXPECT_DOUBLE_EQ(4.5, friends.GetReputation(0));
    EXPECT_EQ(9, friends.GetGoodReputationCount(1));
    EXPECT_STREQ("en", friends.GetLanguage(0));
    EXPECT_EQ(nullptr, friends.GetName(2));
    EXPECT_EQ(-1, friends.GetState(2));
    EXPECT_EQ("f|60|i|4711|u|12|un|13|", Sent(friends, [&] { return friends.sendDelUserFriend("13", true); }));
    EXPECT_EQ("<refused>", Sent(friends, [&] { return friends.sendAddUserFriend("x|un|1", nullptr, false); }));
}

TEST_F(UserService, FriendCountsAreBelievedOnlyAsFarAsTheRecords)
{
    struct SCase { const char* body; int count; const char* lastName; };
    // The second field announces a count, and the list holds no more than that and no more than
    // the records present. "1^ann|2^bob|" splits into ann, bob and an empty record, so the
    // announced two thousand million gives 3. A negative count gives an empty list.
    const SCase cases[] = {
        {"0|2|0|1^ann|", 2, ""},                 // the empty record after the last "|"
        {"0|2|0|1^ann", 1, "ann"},
        {"0|2000000000|0|1^ann|2^bob|", 3, ""},  // a huge count allocates nothing
        {"0|-5|0|1^ann|", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const SCase& c : cases) {
        Reply(friends, 61, c.body);
        EXPECT_EQ(c.count, friends.GetFriendsCount()) << c.body;
        const char* last = friends.GetName(c.count - 1);
        EXPECT_EQ(c.lastName == nullptr, last == nullptr) << c.body;
        if (c.lastName && last) {
            EXPECT_STREQ(c.lastName, last) << c.body;
        }
    }
    // Reply 73 sets the count alone. The count can then exceed the records held, so code that
    // walks the list must be ready for a null name.
    Reply(friends, 73, "5|");
    EXPECT_EQ(5, friends.GetFriendsCount());
    EXPECT_EQ(nullptr, friends.GetName(0));
}

// Replies near the size the exchange accepts, from our server, read in the frame that ends
// them: the lists and feeds they fill stay within a bound, so that frame's work is bounded too.
TEST_F(UserService, RepliesOfAMegabyteFillBoundedListsAndFeeds)
{
    std::string games;
    // 100,000 records of 6 bytes are 600,000 bytes, and the 104,000 items of 7 bytes below are
    // 728,000.
    for (int i = 0; i < 100000; ++i)
        games += "p^g^1|";
    std::string feed = "<rss><channel>";
    for (int i = 0; i < 104000; ++i)
        feed += "<item/>";
    feed += "</channel></rss>";
    struct SCase { const char* name; int fid; std::string body; std::function<int()> send; std::function<size_t()> kept; };
    const SCase cases[] = {
        {"game list of 100,000 records", 63, "f|63|r|s|" + games,
         [&] { return user.sendGetUserGameList(nullptr, 0, 0, false); }, [&] { return size_t(user.getNumberUserGameList()); }},
        {"feed of 104,000 items", 204, "f|204|r|s|" + feed,
         [&] { return user.sendGetPromoRss(nullptr, 1, 2, "EN"); },
         [&] { return user.m_promoFeed.channels.empty() ? 0 : user.m_promoFeed.channels[0].items.size(); }},
    };
    for (const SCase& c : cases) {
        // Stays under the exchange's own size limit with room for the HTTP header, so the bound
        // under test is the parser's and not the socket's.
        ASSERT_LT(c.body.size(), OVQorvexSocket::MaxReplyBytes - 100) << c.name;
        service.server.SetReply(c.fid, c.body);
        observer.events.clear();
        ASSERT_EQ(1, c.send()) << c.name;
        ASSERT_TRUE(Pump([&] { user.Update(); }, [&] { return !user.IsBusy(); }, 20000)) << c.name;
        ASSERT_EQ(1u, observer.events.size()) << c.name;
        EXPECT_EQ("success", observer.events[0].kind) << c.name;
        // The lower check rules out a list that was dropped whole. Both upper bounds apply to both
        // lists, so each is held to the smaller of the two.
        EXPECT_GT(c.kept(), 100u) << c.name;
        EXPECT_LE(c.kept(), size_t(slim::XmlDocument::MaxNodes)) << c.name;
        EXPECT_LE(c.kept(), ReplyFields::MaxFields) << c.name;
    }
}

} // namespace

// The leaderboard and mail clients against our web service: uploads with their packed "extra",
// rankings with and without the player's record, the evolve and the achievement bonus reaching
// the game's progression; invitations and the inbox.
namespace {

// Two clients for user 12 share one observer; a second account, ann, fills the second ranking row
// and receives the mail. The constructor's loop handles both clients through their common base,
// which needs the casts because the two pointer types differ.
class Rankings : public ::testing::Test
{
protected:
    Rankings()
    {
        service.server.AddUser("neo", "pw", 12);
        service.server.AddUser("ann", "pw", 13);
        for (OVQorvexWebComponent* c : {static_cast<OVQorvexWebComponent*>(&board), static_cast<OVQorvexWebComponent*>(&mail)}) {
            c->SetUID("12");
            c->RegisterObserver(&observer);
        }
    }

    ConfiguredService service;
    QorvexLeaderBoard board;
    OVQorvexMessage mail;
    RecordingObserver observer;
};

TEST_F(Rankings, UploadsPackPlayedMatchesAndFlagsIntoExtra)
{
    // The arguments start with matches, kills, deaths, points, XP and wins, then headshots, flags
    // and unfreezes; the eleventh picks one of the played-match counters.
    board.UploadScore(1, 3, 2, 40, 900, 1, 0, 0, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 0, 0, 0, 900, 7, 0, 0, 0, false, 4, false, true, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 0, 0, 0, 900, 7, 0, 0, 0, false, 4, false, false, false);  // capped at 10
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(10, board.getCurrentPlayerLeaderboardPlayedMatches(4));
    // Counter 0 got 1 from the first upload, and counter 4 got 7 + 7 = 14, held at 10. Packed they
    // are 0x10000 + 0xA = 0x1000A, or 65546; times 8 leaves the three low bits for flags, 524368,
    // and the flag worth 2 makes 524370. Only the second upload passed true for a flag, so it
    // stays set when a later one passes false.
    EXPECT_EQ(524370, service.server.Score(12, "extra"));  // (0x1000A * 8) + 2
    EXPECT_EQ(QorvexLeaderBoard::STATE_UPLOADED, board.getLeaderboardState());
    EXPECT_EQ(0, service.LastRequest().find("g|101|i|4711|u|12|mp|1|kill|0|death|0|point|0|xp|900|wins|7|"));

    service.env.maxXp = 500;  // the last level's XP caps what an upload claims
    board.UploadScore(0, 0, 0, 0, 900, 0, 0, 0, 0, false, 9, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(500, service.server.Score(12, "xp"));
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardPlayedMatches(9));
}

TEST_F(Rankings, TopRankingCarriesThePlayersRecordIntoTheGame)
{
    board.UploadScore(4, 10, 3, 70, 1500, 0, 0, 0, 0, false, 1, true, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.SendGetRankingTop(10, 0);
    EXPECT_EQ(QorvexLeaderBoard::STATE_TOP_ASKED, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_TOP, board.getLeaderboardState());
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardPosition());
    EXPECT_EQ(4, board.getCurrentPlayerLeaderboardMatches());
    EXPECT_EQ(1500, board.getCurrentPlayerLeaderboardXP());
    EXPECT_TRUE(board.getCurrentPlayerLeaderboardAchievement5KillsDone());
    // Reading the ranking has an effect outside the board: the player's XP from the reply is
    // handed to the game.
    EXPECT_EQ(1500, service.env.totalXp);
    EXPECT_EQ(0, service.env.evolveCount);
    ASSERT_EQ(2, board.getLeaderboardSize());
    EXPECT_STREQ("neo", board.getLeaderboardEntryPlayerName(0));
    EXPECT_EQ(1500, board.getLeaderboardEntryPlayerScore(0));
    EXPECT_EQ(2, board.getLeaderboardEntryPlayerPosition(1));
    EXPECT_EQ(QorvexLeaderBoard::Unset, board.getLeaderboardEntryPlayerScore(2));

    board.SendGetRankingAround(9);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_AROUND, board.getLeaderboardState());
    EXPECT_EQ(2, board.getLeaderboardSize());
    board.clearLeaderboard();
    // Clearing gives -1 and not 0, the same size as after a reply that could not be read.
    EXPECT_EQ(-1, board.getLeaderboardSize());
}

// The service adds up the matches uploaded to it; the top ranking gives the totals back in the
// order of the upload's keys, a reset counted and the XP as last sent.
TEST_F(Rankings, TheRecordHoldsTheTotalsOfTheUploadedMatches)
{
    board.UploadScore(1, 4, 2, 30, 800, 1, 3, 2, 5, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.UploadScore(1, 6, 1, 20, 900, 0, 7, 1, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(ConfiguredService::Run(board));
    // The call below fills these nine by reference, in the order listed above the expected values.
    // Kills are 4 + 6 = 10, points 30 + 20 = 50 and headshots 3 + 7 = 10, while XP is 900 and not
    // 1700, because the later value replaces the earlier one.
    int values[9] = {};
    board.getCurrentPlayerLeaderboardInfo(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                          values[7], values[8]);
    // matches, kills, deaths, points, XP, wins, headshots, flags, unfreezes
    const int expected[9] = {2, 10, 3, 50, 900, 1, 10, 3, 5};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], values[i]) << "value " << i;
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardReset());

    board.Evolve();
    ASSERT_TRUE(ConfiguredService::Run(board));
    // The ranking is asked for again, so the values checked come from the service and are not just
    // those the client set itself after Evolve.
    board.SendGetRankingTop(1, 0);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardReset());
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(10, board.getCurrentPlayerLeaderboardKills()) << "an evolve keeps the totals";
}

struct STopCase { const char* body; int rows; int position; int xp; };
// A row has eight fields: "1|ann|0|0|0|0|30|0" is one. The third case gives "y", then "n" and
// sixteen fields, so two rows. A first field other than "y" or "n", or fewer than eight fields for
// a row, leaves the size at -1. None of the cases holds a player record, so the position stays
// Unset and the XP 0.
const STopCase TopCases[] = {
    {"y|-1|", -1, QorvexLeaderBoard::Unset, 0},
    {"n|1|ann|0|0|0|0|30|0|", 1, QorvexLeaderBoard::Unset, 0},
    {"y|n|1|ann|0|0|0|0|30|0|2|bob|0|0|0|0|20|0|", 2, QorvexLeaderBoard::Unset, 0},
    {"x|1|ann|", -1, QorvexLeaderBoard::Unset, 0},
    {"n|1|ann|0|", -1, QorvexLeaderBoard::Unset, 0},  // fewer than 8 row fields
};

TEST_F(Rankings, ReadsEveryShapeOfTopReply)
{
    for (const STopCase& c : TopCases) {
        QorvexLeaderBoard fresh;
        const std::string body = c.body;
        fresh.StartResponseParser(body.c_str(), int(body.size()));
        fresh.OnUpdateSuccess(612);
        EXPECT_EQ(c.rows, fresh.getLeaderboardSize()) << c.body;
        EXPECT_EQ(c.position, fresh.getCurrentPlayerLeaderboardPosition()) << c.body;
        EXPECT_EQ(c.xp, fresh.getCurrentPlayerLeaderboardXP()) << c.body;
    }
}

TEST_F(Rankings, EvolveAndAchievementBonusFollowTheirReplies)
{
    board.Evolve();
    EXPECT_EQ(QorvexLeaderBoard::STATE_EVOLVE_SENT, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_EVOLVED, board.getLeaderboardState());
    // The evolve sets the XP back to 0, so the 400 checked after the bonus below come from the
    // bonus alone.
    EXPECT_EQ(0, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardReset());
    EXPECT_EQ(1, service.server.Score(12, "reset"));

    board.GiveAchievement();
    EXPECT_EQ(QorvexLeaderBoard::STATE_BONUS_SENT, board.getLeaderboardState());
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_UPLOADED, board.getLeaderboardState());
    EXPECT_EQ(400, board.getCurrentPlayerLeaderboardXP());
    EXPECT_EQ(400, service.env.totalXp);
    EXPECT_EQ(22, service.env.grantedAchievement);
    EXPECT_TRUE(board.getCurrentPlayerLeaderboardAchievementVesk1Done());

    service.server.SetReply(601, "g|101|r|e|5|");
    board.UploadScore(0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, false, false, false);
    ASSERT_TRUE(ConfiguredService::Run(board));
    EXPECT_EQ(QorvexLeaderBoard::STATE_FAILED, board.getLeaderboardState());
    EXPECT_TRUE(observer.events.empty());  // the leaderboard is polled, never reported
}

TEST_F(Rankings, InvitationsReachTheInbox)
{
    // The mask is split into its set bits: 5 is 1 + 4. The bit 32 gives nothing.
    EXPECT_EQ("1,4", OVQorvexMessage::TypeList(5, true));
    EXPECT_EQ("", OVQorvexMessage::TypeList(32, false));
    ASSERT_EQ(1, mail.SendOnlineMessage("13", OVQorvexMessage::TYPE_INVITATION, nullptr, nullptr, true));
    ASSERT_TRUE(ConfiguredService::Run(mail));
    // The null title and text are sent as empty values with their keys kept, unlike the login,
    // where a null leaves the key out.
    EXPECT_EQ("f|77|i|4711|u|12|t|8|l||o||un|13|", service.LastRequest());

    for (const char* refused : {"type 1", "no body", "injected"}) {
        observer.events.clear();
        const std::string what = refused;
        // Type 1 is refused even with a title and a text, type 2 when its text is empty, and the
        // last one for the separators in the name.
        const int sent = what == "type 1" ? mail.SendOnlineMessage("ann", 1, "t", "b", false)
                       : what == "no body" ? mail.SendOnlineMessage("ann", 2, "t", "", false)
                                           : mail.SendOnlineMessage("ann|un|1", 8, nullptr, nullptr, false);
        EXPECT_EQ(0, sent) << refused;
        ASSERT_EQ(1u, observer.events.size()) << refused;
        EXPECT_EQ(77, observer.events[0].fid);
        EXPECT_EQ(-100, observer.events[0].value);
    }

    OVQorvexMessage inbox;
    inbox.SetUID("13");
    inbox.SendGetMessageHeader(-1, 0, 0, 10);
    ASSERT_TRUE(ConfiguredService::Run(inbox));
    ASSERT_EQ(1, inbox.getMsgListCount());
    EXPECT_EQ(8, inbox.getMsgType(0));
    EXPECT_STREQ("neo", inbox.getMsgSender(0));
    EXPECT_EQ(nullptr, inbox.getMsgDesUserNameList(0));
    inbox.SendReadMessage(inbox.getMsgID(0));
    ASSERT_TRUE(ConfiguredService::Run(inbox));
    EXPECT_EQ(0, inbox.getCurrentMsgPosition());

    // A record of the sent list holds an id, a title, the receivers' numbers, their names and one
    // more part. It has no sender and no type, so those getters give null and -1, whereas the
    // inbox record above gave both but no receiver list.
    const std::string sent = "0|1|0|7^hello^13,14^ann,bob^2026|";
    inbox.StartResponseParser(sent.c_str(), int(sent.size()));
    inbox.OnUpdateSuccess(OVQorvexMessage::FID_SENT_HEADERS);
    EXPECT_EQ(nullptr, inbox.getMsgSender(0));
    EXPECT_EQ(-1, inbox.getMsgType(0));
    std::string name;
    ASSERT_TRUE(inbox.getMsgDesUserName(0, 1, name));
    EXPECT_EQ("bob", name);
    // Only two names are there, but an index past them still returns true with an empty text, so
    // callers must test the text and not just the result.
    ASSERT_TRUE(inbox.getMsgDesUserName(0, 5, name));
    EXPECT_EQ("", name);
    EXPECT_EQ(-1, inbox.getMsgCount(3, 0));
    EXPECT_EQ(-1, inbox.getMsgCount(1, 3));
}

} // namespace

// The manager and the live glue against our web service: configuration, then login (with the
// user state), the lobby address with the friend list, failures turned into messages, and the
// saved profile.
namespace {

// Each test gets a service with one account and a lobby address of its own, and builds its manager
// itself. Frames plays the game loop: it calls Update on the manager until the condition holds,
// and its result says whether it did.
class ManagerGlue : public ::testing::Test
{
protected:
    ManagerGlue()
    {
        service.server.AddUser("neo", "s3cret", 12);
        service.server.SetLobbyAddress("lobby.test:9100");
        // The configuration is shared by the whole program and the service fixture has already
        // loaded it; without the reset the manager's own first step would go untested.
        OVQorvexSereverConfig::ResetForTests();  // the manager asks for itself
    }

    bool Frames(QorvexManager& manager, const std::function<bool()>& done)
    {
        return Pump([&] { manager.Update(); }, done);
    }

    ConfiguredService service;
};

TEST_F(ManagerGlue, ConfiguresThenLogsInAndSetsTheUserState)
{
    QorvexManager manager;
    // Until the configuration has arrived there is no live object, so callers must wait for
    // GetLive to be non-null. Once it exists the manager holds no configuration object, and
    // GetServerConfig gives null.
    EXPECT_FALSE(manager.IsAvailable());
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    EXPECT_TRUE(manager.IsAvailable());
    EXPECT_EQ(nullptr, manager.GetServerConfig());

    COVLive& live = *manager.GetLive();
    EXPECT_EQ(1, live.GetLiveState());
    live.SetUserName("neo");
    live.SetPassword("s3cret");
    // Despite its name this call starts the login with the name and password just set; the state
    // then leaves WAITING in a later Update.
    live.IsHandleEventLogin();
    EXPECT_EQ(ONLINE_SUB_WAITING, live.GetSubState());
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    EXPECT_EQ(ONLINE_SUB_DONE, live.GetSubState());
    EXPECT_EQ("12", live.GetUserID());
    EXPECT_EQ(12, live.GetUserNumber()) << "the lobby skin is made with it";
    EXPECT_EQ(3, service.server.UserState(12));
    EXPECT_EQ(1, manager.GetCurrentUserState());
}

TEST_F(ManagerGlue, LobbyConnectFetchesTheAddressAndPacksTwentyFriends)
{
    for (int i = 0; i < 25; ++i) {
        service.server.AddUser("friend" + std::to_string(i), "x", 100 + i);
        service.server.AddFriend(12, 100 + i);
    }
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    live.SetUserName("neo");
    live.SetPassword("s3cret");
    live.IsHandleEventLogin();
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    live.StartLobbyConnect();
    EXPECT_EQ(2, live.GetLiveState());
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() == ONLINE_SUB_DONE; }));
    EXPECT_EQ("socket://lobby.test:9100", live.GetLobbyAddress());
    const _FRIEND_LIST& list = live.GetFriendList();
    EXPECT_EQ(25, list.count);
    EXPECT_EQ(25, list.stored);
    // 20 names: 10 of "friendN" (7 bytes) and 10 of "friendNN" (8 bytes), each after 2 bytes.
    EXPECT_EQ(size_t(20 * 2 + 10 * 7 + 10 * 8), list.packed.size());
    // The size above is 40 + 70 + 80 = 190 bytes. The two bytes before each name are its length
    // with the high byte first, so 0 and 7 stand before the first name. All 25 friends are stored,
    // but only 20 are packed.
    EXPECT_EQ(0, list.packed[0]);
    EXPECT_EQ(7, list.packed[1]);
    EXPECT_EQ('f', list.packed[2]);
}

TEST_F(ManagerGlue, FailuresBecomeMessages)
{
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    live.SetUserName("neo");
    live.SetPassword("wrong");
    live.IsHandleEventLogin();
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    EXPECT_EQ(ONLINE_SUB_ERROR, live.GetSubState());
    EXPECT_STREQ("Login Live Failed", live.ShowErrorMSG());

    // The service now takes the request and gives no answer, so only the clock can end it: g_now
    // jumps by 18001 ms and a single Update turns the wait into an error.
    service.server.SetBehaviour(onlinetest::EReplyBehaviour::Stall);
    live.IsHandleEventLogin();
    Pump([&] { manager.Update(); }, [&] { return service.server.RequestCount() >= 3; });
    g_now += 18001;
    manager.Update();
    EXPECT_EQ(ONLINE_SUB_ERROR, live.GetSubState());
    EXPECT_STREQ("Request Time Out", live.ShowErrorMSG());
}

TEST_F(ManagerGlue, NamesAreKeptToFifteenCharacters)
{
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    // Twenty letters and the password's sixteen characters are each cut to fifteen, so the name
    // sent ends in "o" and the password in "e".
    live.SetUserName("abcdefghijklmnopqrst");
    live.SetPassword("0123456789abcdef");
    live.IsHandleEventLogin();
    ConfiguredService::Run(*live.GetLogin());
    EXPECT_NE(std::string::npos, service.LastRequest().find("|u|abcdefghijklmno|p|0123456789abcde|"));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty result, so the size checks of the callers also
    // cover a missing file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ManagerGlue, TheProfileKeepsThePasswordOnlyWhenRemembered)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    {
        QorvexManager manager;
        manager.SetUserName("a-rather-long-user-name-of-40-characters");
        manager.SetPassword("s3cret");
        ASSERT_EQ(1, manager.SaveProfile());
        // The file is 64 bytes: 32 for the name and 32 for the password. The name has 40
        // characters and fills its half with no room for a terminator, so a reader has to stop at
        // 32; it comes back below as its first 32 characters.
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_EQ(64u, bytes.size());
        EXPECT_EQ('a', bytes[0]);
        for (size_t i = 32; i < 64; ++i)
            EXPECT_EQ(0, bytes[i]) << i;  // not remembered: no password
        struct stat st {};
        ASSERT_EQ(0, ::stat(file.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777u);

        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
        const std::vector<uint8_t> hidden = ReadBytes(file);
        ASSERT_EQ(64u, hidden.size());
        const std::string text(hidden.begin(), hidden.end());
        EXPECT_EQ(std::string::npos, text.find("s3cret"));  // not in the clear
    }
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("a-rather-long-user-name-of-40-ch", again.GetUserName());
    EXPECT_EQ("s3cret", again.GetPassword());
    // The two halves leave no room for a flag of its own, so a filled password half is what tells
    // the loader that the password was remembered.
    EXPECT_TRUE(again.GetRememberMe());

    // The temporary stream is closed at the end of this statement, so the load sees the short
    // file. LoadProfile still returns 1, but the name and the flag of the earlier load are
    // cleared.
    std::ofstream(file, std::ios::binary) << "short";
    EXPECT_EQ(1, again.LoadProfile());
    EXPECT_EQ("", again.GetUserName());
    EXPECT_FALSE(again.GetRememberMe());
}

// The password field as profiles hid it before each install had a secret: XOR with the bytes
// of a 32-bit LCG seeded with the built-in seed.
void HideWithBuiltInSeed(uint8_t* field)
{
    // XOR with the same stream twice gives the bytes back, so this one function both hides and
    // reveals. The state is advanced before each byte and only its top 8 bits are used; the
    // product wraps at 32 bits, which unsigned arithmetic defines. The field must have 32 bytes,
    // and the padding is changed too.
    uint32_t state = OnlineKeys::ProfilePasswordSeed;
    for (size_t i = 0; i < 32; ++i) {
        state = state * 1664525u + 1013904223u;
        field[i] ^= uint8_t(state >> 24);
    }
}

// The one key file of the key folder (empty when there is none).
std::filesystem::path KeyFile(const OnlineEnvironment& env)
{
    // With the error code a missing folder gives an empty walk and not an exception, so the empty
    // path is returned in that case too.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(env.KeyFolder(), error))
        return entry.path();
    return {};
}

TEST_F(ManagerGlue, TheSaveFolderAloneTellsNothingOfTheRememberedPassword)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    {
        QorvexManager manager;
        manager.SetUserName("neo");
        manager.SetPassword("s3cret");
        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
    }
    // The install's secret: 16 bytes in the key folder, outside the save folder, the owner's
    // only; the save folder holds the profile and no key.
    const std::filesystem::path key = KeyFile(service.env);
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(16u, ReadBytes(key).size());
    struct stat st {};
    ASSERT_EQ(0, ::stat(key.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    ASSERT_EQ(0, ::stat(service.env.KeyFolder().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_FALSE(std::filesystem::exists(service.env.Folder() / "profile.key"));
    // Each regular file of the save folder is searched for the 16 bytes of the secret as a run, so
    // a copy under another name would be found as well.
    const std::vector<uint8_t> secret = ReadBytes(key);
    for (const auto& entry : std::filesystem::directory_iterator(service.env.Folder())) {
        if (!entry.is_regular_file())
            continue;
        const std::vector<uint8_t> bytes = ReadBytes(entry.path());
        EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end())) << entry.path();
    }
    // The keystream of the program's built-in seed no longer reads the password.
    std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(64u, bytes.size());
    // Applied to the stored half, this would bring back the password if the built-in seed were
    // still in use. Seven bytes are compared, the six characters and the zero after them.
    HideWithBuiltInSeed(bytes.data() + 32);
    EXPECT_NE(0, std::memcmp(bytes.data() + 32, "s3cret", 7));
    {
        QorvexManager manager;
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("s3cret", manager.GetPassword());
    }
    // Another install's secret (the save folder copied elsewhere) reads no password.
    const std::vector<uint8_t> otherKey(16, 0x5A);
    // Replaces the secret in place by 16 other bytes. The name still loads, since it does not
    // depend on the secret, while the password half is decoded with the wrong one and gives
    // something else.
    std::ofstream(key, std::ios::binary).write(reinterpret_cast<const char*>(otherKey.data()), 16);
    {
        QorvexManager manager;
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("neo", manager.GetUserName());
        EXPECT_NE("s3cret", manager.GetPassword());
    }
}

TEST_F(ManagerGlue, AProfileFromBeforeTheSecretKeepsItsPasswordAndIsWrittenWithTheSecret)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    // Built by hand in the form without a secret: the name at 0, the password at 32, zeros after
    // each, and only the second half hidden. No key file exists yet, and in that state the loader
    // has to fall back to the built-in seed.
    std::vector<uint8_t> old(64, 0);
    std::memcpy(old.data(), "trinity", 7);
    std::memcpy(old.data() + 32, "hunter2", 7);
    HideWithBuiltInSeed(old.data() + 32);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 64);
    ASSERT_TRUE(KeyFile(service.env).empty());

    QorvexManager manager;
    ASSERT_EQ(1, manager.LoadProfile());
    EXPECT_EQ("trinity", manager.GetUserName());
    EXPECT_EQ("hunter2", manager.GetPassword());
    EXPECT_TRUE(manager.GetRememberMe());
    ASSERT_EQ(1, manager.SaveProfile());
    EXPECT_FALSE(KeyFile(service.env).empty());
    EXPECT_NE(old, ReadBytes(file));
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("hunter2", again.GetPassword());
}

// A secret an install before kept beside the profile still reads its password, and moves to the
// key folder at the next save.
TEST_F(ManagerGlue, ASecretBesideTheProfileMovesToTheKeyFolder)
{
    const std::filesystem::path beside = service.env.Folder() / "profile.key";
    {
        QorvexManager manager;
        manager.SetUserName("morpheus");
        manager.SetPassword("red pill");
        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
    }
    // As an install before left it: the secret beside the profile, none in the key folder.
    std::filesystem::rename(KeyFile(service.env), beside);
    // Read now, because the save below removes this file.
    const std::vector<uint8_t> secret = ReadBytes(beside);
    {
        QorvexManager manager;
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("red pill", manager.GetPassword());
        ASSERT_EQ(1, manager.SaveProfile());
    }
    EXPECT_FALSE(std::filesystem::exists(beside));
    // The same bytes, so the secret was moved and no new one was made.
    EXPECT_EQ(secret, ReadBytes(KeyFile(service.env)));
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("red pill", again.GetPassword());
}

} // namespace
