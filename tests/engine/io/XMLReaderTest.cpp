// The XML readers (wide and 8-bit): node sequences, text forms, attributes and malformed text.
#include "engine/core/stringConversion.h"
#include "engine/io/IXMLReader.h"
#include "tests/support/IoFixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;
using ov::test::Bytes;
using ov::test::memoryFile;

namespace {

// Encodes 32-bit characters in one of the reader's text forms, with its byte-order mark.
Bytes encode(const std::u32string& text, E_XML_TEXT_FORMAT format)
{
    Bytes out;
    // Appends v as width bytes, the highest first when big is set: 0xFEFF in two bytes gives FE
    // FF, otherwise FF FE.
    auto unit = [&out](u32 v, int width, bool big) {
        for (int i = 0; i < width; ++i)
            out.push_back(u8(v >> (8 * (big ? width - 1 - i : i))));
    };
    // The comparisons need the format values to be ordered with ASCII below the UTF-16 forms and
    // those below the UTF-32 forms.
    const int width = format >= EXTF_UTF32_BE ? 4 : (format >= EXTF_UTF16_BE ? 2 : 1);
    const bool big = format == EXTF_UTF16_BE || format == EXTF_UTF32_BE;
    if (width > 1)
        unit(0xFEFF, width, big);
    // Each character becomes one unit cut to its width, without surrogate pairs, so text for the
    // 16-bit forms has to stay within U+FFFF.
    for (char32_t c : text)
        unit(u32(c), width, big);
    return out;
}

std::u32string widen(const std::string& s)
{
    return std::u32string(s.begin(), s.end());
}

// The character type is derived from what getNodeName() returns, so one body serves both readers.
// It cannot be deduced from the argument, so callers name Reader themselves. A null pointer gives
// an empty string, and each character is cut to char, which suits ASCII expectations.
template <class Reader>
std::string show(const typename std::remove_pointer<decltype(std::declval<Reader*>()->getNodeName())>::type* t)
{
    std::string s;
    for (; t && *t; ++t)
        s += char(*t);
    return s;
}

// One line per node: kind, then name or data; element starts list their attributes.
template <class Reader>
std::vector<std::string> nodes(Reader* reader, std::size_t limit = 1000)
{
    // Indexed by node type, so the order must match the enumeration: element start is 1, element
    // end 2.
    static const char* const Kinds[] = {"none", "E", "/", "T", "C", "D", "I"};
    std::vector<std::string> out;
    // The limit is tested before read(), so no node is consumed and lost once it is reached, and a
    // reader that did not end would still stop.
    while (out.size() < limit && reader->read()) {
        std::string line = std::string(Kinds[reader->getNodeType()]) + ":" +
                           show<Reader>(reader->getNodeName());
        // Attributes are printed for element starts alone, because text and comment nodes still
        // report those of the element before them.
        if (reader->getNodeType() == EXNT_ELEMENT) {
            for (int i = 0; i < reader->getAttributeCount(); ++i)
                line += " " + show<Reader>(reader->getAttributeName(i)) + "=" +
                        show<Reader>(reader->getAttributeValue(i));
            if (reader->isEmptyElement())
                line += " (empty)";
        }
        out.push_back(line);
    }
    return out;
}

// Returns a reader the caller has to drop. The file's reference is released here already, so the
// reader must hold what it needs for later reads.
IXMLReader* wideReader(const Bytes& bytes)
{
    IReadFile* f = memoryFile(bytes, "doc.xml");
    IXMLReader* r = createIXMLReader(f);
    f->drop();
    return r;
}

IXMLReaderUTF8* narrowReader(const Bytes& bytes)
{
    IReadFile* f = memoryFile(bytes, "doc.xml");
    IXMLReaderUTF8* r = createIXMLReaderUTF8(f);
    f->drop();
    return r;
}

struct SDocCase
{
    const char* doc;
    std::vector<std::string> expected;
};

// Rules the table pins down: an empty element gives a start and an end node; a lone line break
// between tags is skipped, while a longer run of blanks is text; a character reference or an
// entity without its semicolon stays as written; text after the last tag is not reported; and an
// end tag keeps the blank after its name.
const SDocCase DocCases[] = {
    {"<a/>", {"E:a (empty)", "/:a"}},
    {"<a>\n\t\t<b/></a>", {"E:a", "T:\n\t\t", "E:b (empty)", "/:b", "/:a"}},
    {"<a>\n<b/></a>", {"E:a", "E:b (empty)", "/:b", "/:a"}},
    {"<a x='1' y = \"2\"></a>", {"E:a x=1 y=2", "/:a"}},
    {"<a v=\"&amp;&lt;&gt;&quot;&apos;|&amp|&#65;\"/>", {"E:a v=&<>\"'|&amp|&#65; (empty)", "/:a"}},
    {"<a q=\"it's\" r='say \"hi\"' />", {"E:a q=it's r=say \"hi\" (empty)", "/:a"}},
    {"<?xml version=\"1.0\"?><r>x &lt; y</r>trailing", {"I:", "E:r", "T:x < y", "/:r"}},
    {"<r><!-- note --><![CDATA[<&raw>]]></r>", {"E:r", "C: note ", "D:<&raw>", "/:r"}},
    {"<!DOCTYPE r><r/>", {"C:CTYPE", "E:r (empty)", "/:r"}},
    {"<r></r >", {"E:r", "/:r "}},
    // An unquoted value takes the next quote it meets.
    {"<r x=1 y='2'/>", {"E:r x=2 (empty)", "/:r"}},
};

} // namespace

TEST(XMLReader, NodeSequencesOfBothReaders)
{
    for (const SDocCase& c : DocCases) {
        const Bytes bytes(c.doc, c.doc + std::strlen(c.doc));
        IXMLReader* wide = wideReader(bytes);
        EXPECT_EQ(c.expected, nodes(wide)) << c.doc;
        EXPECT_FALSE(wide->read()) << c.doc; // and it stays at the end
        wide->drop();
        IXMLReaderUTF8* narrow = narrowReader(bytes);
        EXPECT_EQ(c.expected, nodes(narrow)) << c.doc;
        narrow->drop();
    }
}

TEST(XMLReader, EveryByteOrderMarkGivesTheSameNodes)
{
    // The document has one line break that is dropped, one run of blanks that is kept and one
    // entity, so the text rules are checked in each form.
    const std::string doc = "<?xml version=\"1.0\"?>\n<r a=\"1\">\n\t\t<c>t&amp;t</c></r>";
    const std::vector<std::string> expected = {"I:", "E:r a=1", "T:\n\t\t", "E:c", "T:t&t",
                                               "/:c", "/:r"};
    for (E_XML_TEXT_FORMAT format :
         {EXTF_ASCII, EXTF_UTF16_BE, EXTF_UTF16_LE, EXTF_UTF32_BE, EXTF_UTF32_LE}) {
        const Bytes bytes = encode(widen(doc), format);
        IXMLReader* wide = wideReader(bytes);
        // The source format comes from the mark, while the parser format depends on the reader
        // type, whatever the file holds.
        EXPECT_EQ(format, wide->getSourceFormat());
        EXPECT_EQ(EXTF_UTF32_LE, wide->getParserFormat());
        EXPECT_EQ(expected, nodes(wide)) << format;
        wide->drop();
        IXMLReaderUTF8* narrow = narrowReader(bytes);
        EXPECT_EQ(format, narrow->getSourceFormat());
        EXPECT_EQ(EXTF_UTF8, narrow->getParserFormat());
        EXPECT_EQ(expected, nodes(narrow)) << format;
        narrow->drop();
    }
}

TEST(XMLReader, CharactersAreNotDecoded)
{
    // A UTF-8 mark is text: three sign-extended characters in the wide reader.
    IXMLReader* wide = wideReader({0xEF, 0xBB, 0xBF, '<', 'r', '/', '>'});
    EXPECT_EQ(EXTF_ASCII, wide->getSourceFormat());
    ASSERT_TRUE(wide->read());
    EXPECT_EQ(EXNT_TEXT, wide->getNodeType());
    EXPECT_EQ(std::wstring({wchar_t(0xFFFFFFEF), wchar_t(0xFFFFFFBB), wchar_t(0xFFFFFFBF)}),
              std::wstring(wide->getNodeData()));
    wide->drop();

    // The bytes C3 A9 stay two characters. As a signed char 0xC3 is negative, and widening fills
    // the upper bits, giving 0xFFFFFFC3.
    wide = wideReader({'<', 'r', ' ', 'v', '=', '"', 0xC3, 0xA9, '"', '/', '>'});
    ASSERT_TRUE(wide->read());
    EXPECT_EQ(std::wstring({wchar_t(0xFFFFFFC3), wchar_t(0xFFFFFFA9)}),
              std::wstring(wide->getAttributeValue(0)));
    wide->drop();

    // UTF-16 U+00E9 and a 32-bit character: the 8-bit reader keeps the low 8 bits, the wide
    // reader the whole unit.
    const Bytes utf16 = encode(U"<r v=\"\u00E9\"/>", EXTF_UTF16_LE);
    // U+00E9 becomes the single byte E9 rather than a two-byte UTF-8 sequence.
    IXMLReaderUTF8* narrow = narrowReader(utf16);
    ASSERT_TRUE(narrow->read());
    EXPECT_EQ(std::string("\xE9"), narrow->getAttributeValue(0));
    narrow->drop();
    const Bytes utf32 = encode(U"<r v=\"\U0001F600\"/>", EXTF_UTF32_BE);
    wide = wideReader(utf32);
    ASSERT_TRUE(wide->read());
    EXPECT_EQ(std::wstring(1, wchar_t(0x1F600)), std::wstring(wide->getAttributeValue(0)));
    wide->drop();
}

TEST(XMLReader, AttributeLookupsAndNumbers)
{
    // The name a occurs twice, which makes nine attributes with indices 0 to 8.
    const char* doc = "<r a=\"1e5\" b=\"1.5e2\" c=\"-2.25\" d=\"+1\" e=\" 1\" f=\"2.9\" g=\"-2.9\" "
                      "h=\"3e10\" a=\"dup\"/><s/>";
    IXMLReaderUTF8* r = narrowReader(Bytes(doc, doc + std::strlen(doc)));
    ASSERT_TRUE(r->read());
    EXPECT_EQ(9, r->getAttributeCount());
    struct SNumber
    {
        int index;
        float byIndex;
        int asInt;
    };
    // The fourth and fifth entries show that a leading plus or blank stops the number at 0.
    // Integers are cut toward zero, 2.9 to 2 and -2.9 to -2.
    static const SNumber Numbers[] = {{0, 100000.0f, 100000}, {1, 150.0f, 150}, {2, -2.25f, -2},
                                      {3, 0.0f, 0},     {4, 0.0f, 0},     {5, 2.9f, 2},
                                      {6, -2.9f, -2}};
    for (const SNumber& n : Numbers) {
        EXPECT_FLOAT_EQ(n.byIndex, r->getAttributeValueAsFloat(n.index)) << n.index;
        EXPECT_EQ(n.asInt, r->getAttributeValueAsInt(n.index)) << n.index;
    }
    EXPECT_FLOAT_EQ(100000.0f, r->getAttributeValueAsFloat("a")); // by name: atof, first "a"
    // 3e10 exceeds the int range and is held at the largest int.
    EXPECT_EQ(2147483647, r->getAttributeValueAsInt("h"));
    EXPECT_EQ(0, r->getAttributeValueAsInt("missing"));
    // A missing name gives null, the Safe form a string that can be used at once, and an index
    // outside 0 to 8 null or 0.
    EXPECT_EQ(nullptr, r->getAttributeValue("missing"));
    EXPECT_EQ(nullptr, r->getAttributeValue(static_cast<const char*>(nullptr)));
    EXPECT_STREQ("", r->getAttributeValueSafe("missing"));
    EXPECT_EQ(nullptr, r->getAttributeName(9));
    EXPECT_EQ(nullptr, r->getAttributeValue(-1));
    EXPECT_FLOAT_EQ(0.0f, r->getAttributeValueAsFloat(9));
    r->drop();

    IXMLReader* w = wideReader(Bytes(doc, doc + std::strlen(doc)));
    ASSERT_TRUE(w->read());
    EXPECT_FLOAT_EQ(150.0f, w->getAttributeValueAsFloat(1));
    EXPECT_FLOAT_EQ(-2.25f, w->getAttributeValueAsFloat(L"c"));
    EXPECT_STREQ(L"1e5", w->getAttributeValue(L"a"));
    // Moving on skips the end node of r and stops at s; the next call runs out of elements.
    EXPECT_TRUE(w->readToNextElement());
    EXPECT_STREQ(L"s", w->getNodeName());
    EXPECT_FALSE(w->readToNextElement());
    w->drop();
}

TEST(XMLReader, TextAndCommentsKeepThePreviousAttributes)
{
    const char* doc = "<r a=\"1\">text<!--c--></r>";
    IXMLReaderUTF8* r = narrowReader(Bytes(doc, doc + std::strlen(doc)));
    ASSERT_TRUE(r->read());
    ASSERT_TRUE(r->read());
    EXPECT_EQ(EXNT_TEXT, r->getNodeType());
    EXPECT_EQ(1, r->getAttributeCount());
    ASSERT_TRUE(r->read());
    EXPECT_EQ(EXNT_COMMENT, r->getNodeType());
    EXPECT_EQ(1, r->getAttributeCount());
    // The end tag is what clears the attribute list.
    ASSERT_TRUE(r->read());
    EXPECT_EQ(0, r->getAttributeCount());
    r->drop();
}

TEST(XMLReader, EmptyAndUnreadableFiles)
{
    EXPECT_EQ(nullptr, createIXMLReader(nullptr));
    EXPECT_EQ(nullptr, createIXMLReaderUTF8(nullptr));
    // No complete character follows in these three: an empty file, a bare UTF-16 mark, and a
    // UTF-32 mark with one byte of the four a character needs. A reader is still created and has
    // no nodes.
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFE}, Bytes{0, 0, 0xFE, 0xFF, 0x3C}}) {
        IXMLReader* r = wideReader(bytes);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(EXNT_NONE, r->getNodeType());
        EXPECT_FALSE(r->read());
        r->drop();
    }
}

TEST(XMLReader, EveryPrefixOfADocumentEndsCleanly)
{
    // Cut anywhere (inside names, quotes, comments, CDATA, entities, units), a document is read
    // to its end without reading past the text, and never yields more nodes than characters.
    const std::string doc =
        "<?xml version=\"1.0\"?><r a='1' b=\"x&amp;y\"><!-- c <x> --><![CDATA[d]]>"
        "<e/>text &lt; more</r >";
    for (E_XML_TEXT_FORMAT format : {EXTF_ASCII, EXTF_UTF16_BE, EXTF_UTF32_LE}) {
        const Bytes full = encode(widen(doc), format);
        // n includes the full size, so the range goes from an empty file to the whole document; in
        // the wider forms cuts also fall inside the mark and inside a unit.
        for (std::size_t n = 0; n <= full.size(); ++n) {
            const Bytes prefix(full.begin(), full.begin() + long(n));
            IXMLReader* wide = wideReader(prefix);
            // The limit lies one above the allowed count, so a reader that does not end fails the
            // check instead of looping.
            EXPECT_LE(nodes(wide, doc.size() + 2).size(), doc.size() + 1) << n;
            EXPECT_FALSE(wide->read());
            wide->drop();
            IXMLReaderUTF8* narrow = narrowReader(prefix);
            EXPECT_LE(nodes(narrow, doc.size() + 2).size(), doc.size() + 1) << n;
            narrow->drop();
        }
    }
}

TEST(XMLReader, ConstructsCutByTheEnd)
{
    struct SCut
    {
        const char* doc;
        std::vector<std::string> expected;
    };
    // In the first two cases the value of b has no closing quote, so b is left out while a is
    // reported.
    const SCut Cases[] = {
        // The element as far as it went; the name of the node before it stays.
        {"<r a='1' b='2", {"E: a=1"}},
        {"<p/><r a='1' b='2", {"E:p (empty)", "/:p", "E:p a=1"}},
        {"<r><![CDA", {"E:r", "D:r"}},     // CDATA cut in its opening: name unchanged
        {"<r><![CDATA[abc", {"E:r", "D:"}}, // no close: empty content
        {"<r><!-", {"E:r", "C:"}},
        {"<r></r", {"E:r", "/:r"}},
        {"<r><?pi", {"E:r", "I:r"}},
    };
    for (const SCut& c : Cases) {
        IXMLReaderUTF8* r = narrowReader(Bytes(c.doc, c.doc + std::strlen(c.doc)));
        EXPECT_EQ(c.expected, nodes(r)) << c.doc;
        r->drop();
    }
}

TEST(XMLReader, WideNumbersReadTheLowBytesOfEachCharacter)
{
    // The number readers see each wide character cut to its low 8 bits: U+0135 reads as '5' and
    // U+012E as '.', so "1\u0135\u012E5" is 15.5 by index and by name, in both byte orders.
    for (E_XML_TEXT_FORMAT format : {EXTF_UTF16_LE, EXTF_UTF32_BE}) {
        SCOPED_TRACE(int(format));
        IXMLReader* w = wideReader(encode(U"<r v=\"1\u0135\u012E5\" n=\"\u0134\"/>", format));
        ASSERT_TRUE(w->read());
        EXPECT_EQ(EXNT_ELEMENT, w->getNodeType());
        EXPECT_TRUE(w->isEmptyElement());
        // The attribute text itself keeps all four characters whole; the cut happens when a number
        // is read.
        EXPECT_EQ(std::u32string(U"1\u0135\u012E5"),
                  std::u32string(w->getAttributeValue(0), w->getAttributeValue(0) + 4));
        EXPECT_FLOAT_EQ(15.5f, w->getAttributeValueAsFloat(0));
        EXPECT_FLOAT_EQ(15.5f, w->getAttributeValueAsFloat(L"v"));
        EXPECT_EQ(4, w->getAttributeValueAsInt(L"n"));
        EXPECT_EQ(15, w->getAttributeValueAsInt(0));
        w->drop();
    }
}

TEST(XMLReader, TextForTheNumberReaders)
{
    struct SCase
    {
        const wchar_t* wide;
        const char* narrow;
    };
    // U+0131 and U+0132 end in 0x31 and 0x32 and give 12; U+FF41 ends in 0x41 and gives A.
    static const SCase Cases[] = {
        {nullptr, ""}, {L"", ""}, {L"12.5", "12.5"}, {L"\x0131\x0132", "12"}, {L"\xFF41", "A"}};
    for (const SCase& c : Cases) {
        EXPECT_EQ(core::stringc(c.narrow), core::string2stringc(c.wide)) << c.narrow;
        EXPECT_EQ(core::stringc(c.narrow), core::string2stringc(c.narrow)) << c.narrow;
    }
    EXPECT_EQ(core::stringc(""), core::string2stringc(static_cast<const char*>(nullptr)));
}
