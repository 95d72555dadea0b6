// The XML model and the RSS feed read from it: raw values, lax closing tags, comments and CDATA,
// attributes, refused texts, the nesting limit, writing, and the HTML trimming of feed texts.
#include "online/RssFeed.h"
#include "online/SlimXml.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool Load(slim::XmlDocument& doc, const std::string& text)
{
    // The length is passed along, so the parser is told where the text ends.
    return doc.loadFromMemory(text.c_str(), unsigned(text.size()));
}

TEST(SlimXml, ReadsElementsAsTheyStand)
{
    slim::XmlDocument doc;
    ASSERT_TRUE(Load(doc, "<?xml version=\"1.0\"?><a x=\"1\"y=\"2\" z='3'><b> raw &amp; text\n</c><e/>"
                          "<d>one<f/>two</d><g><![CDATA[x]]></g></a>"));
    // The checks below rest on lax reading: attributes need no space between them, entities stay
    // undecoded, and text beside child elements is dropped.
    const slim::XmlNode* a = doc.findChild("a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("1", a->findAttribute("x")->getValue());
    EXPECT_EQ("2", a->findAttribute("y")->getValue());
    EXPECT_EQ(nullptr, a->findAttribute("z"));  // single quotes are not delimiters
    EXPECT_EQ(" raw &amp; text\n", a->findChild("b")->getValue());  // closed by </c>
    EXPECT_FALSE(a->findChild("e")->hasChild());
    EXPECT_EQ("", a->findChild("d")->getValue());  // children: no value
    const slim::XmlNode* g = a->findChild("g");
    ASSERT_TRUE(g->hasChild());
    // CDATA is kept as a comment child and not as text, so the element's own value stays empty.
    EXPECT_EQ(slim::COMMENT, g->getChildren().front()->getType());
    EXPECT_EQ("", g->getValue());
}

TEST(SlimXml, RefusesBrokenTexts)
{
    struct SCase { std::string text; bool ok; };
    // Closing names may differ but their number must match: in <a><b></a> the one closing tag ends
    // b and leaves a open.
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
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
        close += "</a>";
    }
    slim::XmlDocument doc;
    // The same document is used again below, so a refused load must leave it fit for another one.
    EXPECT_FALSE(Load(doc, deep + close));  // and destroying what was built does not overflow
    std::string fine, fineClose;
    // Exactly MaxDepth levels are still accepted.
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
    // The refused child must leave no trace in the output below.
    EXPECT_EQ(nullptr, root->addChild("d", slim::DOCUMENT));
    std::string out;
    // The document has no line of its own, so starting at -1 puts its child r at indentation 0 and
    // r's children at one tab.
    doc.writeNode(out, -1);
    EXPECT_EQ("<r k=\"v\">\r\n\t<empty/>\r\n\t<!--note-->\r\n\t<t>x</t>\r\n</r>\r\n", out);
}

TEST(SlimXml, ConvertsUtf8)
{
    wchar_t wide[4];
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9, one unit.
    EXPECT_EQ(1u, slim::utf8toutf16("\xC3\xA9", 2, wide, 4));
    EXPECT_EQ(wchar_t(0xE9), wide[0]);
    char narrow[4];
    EXPECT_EQ(2u, slim::utf16toutf8(wide, 1, narrow, 4));
    // The character needs two bytes, so a buffer of one gets 0 and not half a character.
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
    feed.read(doc.findChild("rss"));
    // Reading again adds a second channel and does not replace the first.
    feed.read(doc.findChild("rss"));
    ASSERT_EQ(2u, feed.channels.size());
    const channel& c = feed.channels[0];
    EXPECT_EQ("", c.title);
    EXPECT_EQ("l", c.link);
    ASSERT_EQ(2u, c.items.size());
    EXPECT_EQ("T", c.items[0].title);
    // The description is CDATA, which the XML model keeps as a comment, so it reads as empty.
    EXPECT_EQ("", c.items[0].description);
    EXPECT_EQ("ok", c.items[1].button_left);
}

TEST(RssFeed, TrimsHtml)
{
    struct SCase { const char* in; const char* out; };
    // &amp; is replaced until none is left, but a &lt; uncovered that way stays. Tags spelled with
    // entities are removed too, and an unclosed tag takes the rest of the text with it.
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
