/*
 * Tests the XML classes in three groups: the wide and 8-bit readers, attribute sets written as XML
 * and read back, and the XML writer alone. Documents for the readers are built in memory, passed
 * on through a memory file and flattened into one line of text per node, so that whole sequences
 * are compared at once. The attribute tests send a set through writer, bytes and reader and
 * compare both ends. Objects are reference counted: helpers release the references they took, and
 * a test drops what it was handed. The file system comes in where creating objects through it is
 * the point.
 */
#include "engine/core/stringConversion.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IXMLReader.h"
#include "tests/support/IoFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

// The XML readers (wide and 8-bit): node sequences, text forms, attributes and malformed text.
using namespace vantry;
using namespace vantry::io;
using ov::test::Bytes;
using ov::test::memoryFile;

namespace {

// Encodes 32-bit characters in one of the reader's text forms, with its byte-order mark.
Bytes encode(const std::u32string& text, E_XML_TEXT_FORMAT format)
{
    Bytes out;
    auto unit = [&out](u32 v, int width, bool big) {
        for (int i = 0; i < width; ++i)
            out.push_back(u8(v >> (8 * (big ? width - 1 - i : i))));
    };
    // Width and byte order are both taken from the format. The >= tests rely on the enumeration
    // listing ASCII before UTF-16 and UTF-16 before UTF-32; a new order there would spoil the
    // encoded documents.
    const int width = format >= EXTF_UTF32_BE ? 4 : (format >= EXTF_UTF16_BE ? 2 : 1);
    const bool big = format == EXTF_UTF16_BE || format == EXTF_UTF32_BE;
    // The mark is U+FEFF in each wider form, and its byte pattern tells the reader both width and
    // order.
    if (width > 1)
        unit(0xFEFF, width, big);
    for (char32_t c : text)
        unit(u32(c), width, big);
    return out;
}

std::u32string widen(const std::string& s)
{
    return std::u32string(s.begin(), s.end());
}

// Narrows reader text to std::string so that both readers can share one list of expectations. The
// parameter type hangs on Reader and cannot be deduced, hence the explicit show<Reader> in
// nodes(). Null is accepted and gives no characters.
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
    static const char* const Kinds[] = {"none", "E", "/", "T", "C", "D", "I"};
    std::vector<std::string> out;
    while (out.size() < limit && reader->read()) {
        std::string line = std::string(Kinds[reader->getNodeType()]) + ":" +
                           show<Reader>(reader->getNodeName());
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

// The file is dropped as soon as the reader has been made, and the caller owns the reader it gets
// and has to drop it.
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

// A comment loses two characters at each end of what stands between "<!" and ">": "-- note --"
// gives " note ", and by the same rule "DOCTYPE r" gives "CTYPE". In the last case x has no
// quotes, so its value is looked for at the next quote; that is the one before 2, and y is lost.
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
    const std::string doc = "<?xml version=\"1.0\"?>\n<r a=\"1\">\n\t\t<c>t&amp;t</c></r>";
    const std::vector<std::string> expected = {"I:", "E:r a=1", "T:\n\t\t", "E:c", "T:t&t",
                                               "/:c", "/:r"};
    for (E_XML_TEXT_FORMAT format :
         {EXTF_ASCII, EXTF_UTF16_BE, EXTF_UTF16_LE, EXTF_UTF32_BE, EXTF_UTF32_LE}) {
        // The encoding is what changes from pass to pass, so the node list must not depend on the
        // width or order of the units.
        const Bytes bytes = encode(widen(doc), format);
        IXMLReader* wide = wideReader(bytes);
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

    wide = wideReader({'<', 'r', ' ', 'v', '=', '"', 0xC3, 0xA9, '"', '/', '>'});
    // A two-byte UTF-8 character stays two units. 0xC3 is -61 as a signed char, and -61 in 32 bits
    // is 0xFFFFFFC3; 0xA9 likewise becomes 0xFFFFFFA9.
    ASSERT_TRUE(wide->read());
    EXPECT_EQ(std::wstring({wchar_t(0xFFFFFFC3), wchar_t(0xFFFFFFA9)}),
              std::wstring(wide->getAttributeValue(0)));
    wide->drop();

    // UTF-16 U+00E9 and a 32-bit character: the 8-bit reader keeps the low 8 bits, the wide
    // reader the whole unit.
    const Bytes utf16 = encode(U"<r v=\"\u00E9\"/>", EXTF_UTF16_LE);
    IXMLReaderUTF8* narrow = narrowReader(utf16);
    ASSERT_TRUE(narrow->read());
    // The low 8 bits of 0x00E9 are E9. The result is one byte, even though the parser format is
    // reported as UTF-8.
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
    // Each row gives the index, the float and the int. "1e5" works without a point, while "+1" and
    // " 1" give 0, since reading by index accepts neither a plus sign nor a leading blank. The int
    // drops the fraction, so -2.9 becomes -2.
    static const SNumber Numbers[] = {{0, 100000.0f, 100000}, {1, 150.0f, 150}, {2, -2.25f, -2},
                                      {3, 0.0f, 0},     {4, 0.0f, 0},     {5, 2.9f, 2},
                                      {6, -2.9f, -2}};
    for (const SNumber& n : Numbers) {
        EXPECT_FLOAT_EQ(n.byIndex, r->getAttributeValueAsFloat(n.index)) << n.index;
        EXPECT_EQ(n.asInt, r->getAttributeValueAsInt(n.index)) << n.index;
    }
    EXPECT_FLOAT_EQ(100000.0f, r->getAttributeValueAsFloat("a")); // by name: atof, first "a"
    // 3e10 is about 14 times the largest int, so the result is held at that limit instead of
    // wrapping round.
    EXPECT_EQ(2147483647, r->getAttributeValueAsInt("h"));
    EXPECT_EQ(0, r->getAttributeValueAsInt("missing"));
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
    // This read reaches the end tag, and the list of attributes is emptied there.
    ASSERT_TRUE(r->read());
    EXPECT_EQ(0, r->getAttributeCount());
    r->drop();
}

TEST(XMLReader, EmptyAndUnreadableFiles)
{
    EXPECT_EQ(nullptr, createIXMLReader(nullptr));
    EXPECT_EQ(nullptr, createIXMLReaderUTF8(nullptr));
    // A mark takes two or four bytes, and what follows must fill a whole unit before there is a
    // character. The lone 0x3C is a quarter of one, so the document counts as empty.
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
        for (std::size_t n = 0; n <= full.size(); ++n) {
            const Bytes prefix(full.begin(), full.begin() + long(n));
            IXMLReader* wide = wideReader(prefix);
            // nodes() stops at doc.size() + 2 lines, one more than the check allows. A reader that
            // went round in circles would therefore fail here rather than hang the test.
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
    // Each document stops inside its last construct, which still gives a node. b has no closing
    // quote and is left out, while a before it is kept; an end tag without its bracket still
    // yields its name.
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
        // The length of 4 stands for the four units 1, U+0135, U+012E and 5. They are intact here,
        // so the cut to 8 bits belongs to reading numbers.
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
    // 0x0131 and 0x0132 cut to 0x31 and 0x32 are "12", and 0xFF41 cut to 0x41 is "A". A null
    // pointer is turned into an empty string.
    static const SCase Cases[] = {
        {nullptr, ""}, {L"", ""}, {L"12.5", "12.5"}, {L"\x0131\x0132", "12"}, {L"\xFF41", "A"}};
    for (const SCase& c : Cases) {
        EXPECT_EQ(core::stringc(c.narrow), core::string2stringc(c.wide)) << c.narrow;
        EXPECT_EQ(core::stringc(c.narrow), core::string2stringc(c.narrow)) << c.narrow;
    }
    EXPECT_EQ(core::stringc(""), core::string2stringc(static_cast<const char*>(nullptr)));
}

// Attribute sets written as XML and read back.
namespace {


// The set written by the XML attribute writer into memory, as text and as bytes.
std::wstring writeSet(IAttributes* set, ov::test::Bytes* bytes = nullptr, bool header = false)
{
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    IXMLWriter* xml = createXMLWriter(file);
    {
        // The attribute writer lives in its own block and is destroyed before the XML writer it
        // works on is dropped.
        CXMLAttributesWriter writer(xml, header, nullptr);
        EXPECT_TRUE(writer.write(set));
    }
    xml->drop();
    const std::wstring text = ov::test::utf32Text(file);
    if (bytes)
        *bytes = ov::test::Bytes(file->getBuffer(), file->getBuffer() + file->getBufferSize());
    file->drop();
    return text;
}

// Returns what the attribute reader reports and replaces the contents of set. For startsAtElement
// the XML reader must already stand on the outer element, which is why it is moved there first.
bool readSet(const ov::test::Bytes& bytes, IAttributes* set, bool startsAtElement = false,
             const wchar_t* elementName = nullptr)
{
    IReadFile* file = ov::test::memoryFile(bytes, "set.xml");
    IXMLReader* xml = createIXMLReader(file);
    file->drop();
    if (startsAtElement)
        xml->readToNextElement();
    CXMLAttributesReader reader(xml, startsAtElement, elementName);
    xml->drop();
    return reader.read(set);
}

ov::test::Bytes ascii(const char* text)
{
    return ov::test::Bytes(text, text + std::strlen(text));
}

} // namespace

TEST(XMLAttributes, WriterLayout)
{
    CAttributes* set = new CAttributes();
    set->addInt("Id", 7, false);
    set->push("sub");
    set->addFloat("x", 0.5f, false);
    set->pop();
    EXPECT_EQ(L"<attributes>\n"
              L"\t<int name=\"Id\" value=\"7\" />\n"
              L"\t<group name=\"sub\">\n"
              L"\t\t<float name=\"x\" value=\"0.5\" />\n"
              L"\t</group>\n"
              L"</attributes>\n",
              writeSet(set));
    set->clear();
    set->addArray("L", {L"p", L"q"}, false);
    EXPECT_EQ(L"<attributes>\n"
              L"\t<stringwarray name=\"L\" count=\"2\" value0=\"p\" value1=\"q\" />\n"
              L"</attributes>\n",
              writeSet(set));
    set->drop();
}

TEST(XMLAttributes, RoundTripOfEveryKindTheReaderReads)
{
    static const char* const Literals[] = {"low", "high", nullptr};
    CAttributes* set = new CAttributes();
    set->addInt("int", -12, false);
    set->addFloat("float", 2.25f, false);
    set->addBool("bool", true, false);
    set->addString("string", L"a & b < c \"quoted\" 'single'", false);
    set->addEnum("enum", "high", Literals, false);
    set->addColor("color", video::SColor(1, 2, 3, 4), false);
    set->addColorf("colorf", video::SColorf(0.5f, 0.25f, 1, 0), false);
    set->addVector3d("vector3d", core::vector3df(1, -2, 3.5f), false);
    set->addVector4d("vector4d", core::vector4df(1, 2, 3, 4), false);
    set->addPosition2d("position", core::position2di(-3, 4), false);
    set->addRect("rect", core::recti(1, 2, 3, 4), false);
    core::matrix4 m;
    m[12] = 5;
    set->addMatrix("matrix", m, false);
    set->addQuaternion("quaternion", core::quaternion(0, 0, 0.5f, 0.75f), false);
    set->addBox3d("box", core::aabbox3df(-1, -2, -3, 1, 2, 3), false);
    set->addPlane3d("plane", core::plane3df(0, 0, 1, -4), false);
    set->addTriangle3d("triangle", core::triangle3df({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), false);
    set->addLine2d("line2d", core::line2df(1, 2, 3, 4), false);
    set->addLine3d("line3d", core::line3df(1, 2, 3, 4, 5, 6), false);
    set->addArray("array", {L"x", L"", L"z"}, false);
    // The kinds a material's parameter block writes for two-component floats and for integer
    // vectors, and raw bytes: a file saved with them loads them again.
    set->addVector2d("vector2d", core::vector2df(-1.5f, 8), false);
    set->addVector2di("vector2di", core::vector2di(-7, 3), false);
    set->addVector3di("vector3di", core::vector3di(1, -2, 300), false);
    set->addVector4di("vector4di", core::vector4di(4, 3, -2, 1), false);
    // The bytes include 0x00, which would end a C string, and values from 0x80 up, which are
    // negative in a signed char, so mistakes in either are noticed.
    const u8 raw[] = {0x00, 0x7f, 0x80, 0xff, 0x3c};
    set->addBinary("binary", raw, s32(sizeof(raw)), false);
    set->push("group");
    set->push("inner");
    set->addInt("deep", 9, false);
    set->pop();
    set->pop();
    ov::test::Bytes bytes;
    const std::wstring first = writeSet(set, &bytes, true);

    CAttributes* back = new CAttributes();
    back->addInt("stale", 1, false);
    ASSERT_TRUE(readSet(bytes, back));
    EXPECT_FALSE(back->existsAttribute("stale"));
    EXPECT_EQ(set->getAttributeCount(), back->getAttributeCount());
    for (s32 i = 0; u32(i) < set->getAttributeCount(); ++i) {
        EXPECT_STREQ(set->getAttributeName(i), back->getAttributeName(i));
        EXPECT_EQ(set->getAttributeType(i), back->getAttributeType(i)) << set->getAttributeName(i);
        EXPECT_EQ(set->getStringW(i), back->getStringW(i)) << set->getAttributeName(i);
    }
    EXPECT_EQ(L"a & b < c \"quoted\" 'single'", back->getStringW("string"));
    EXPECT_EQ(set->getArray("array"), back->getArray("array"));
    EXPECT_EQ(core::vector2df(-1.5f, 8), back->getVector2d("vector2d"));
    EXPECT_EQ(core::vector3di(1, -2, 300), back->getVector3di("vector3di"));
    // Zeroed first, so bytes left unfilled cannot match raw by chance, except the first, which is
    // 0 itself.
    u8 rawBack[sizeof(raw)] = {};
    back->getBinaryData("binary", rawBack, s32(sizeof(rawBack)));
    EXPECT_EQ(0, std::memcmp(raw, rawBack, sizeof(raw)));
    back->push("group");
    back->push("inner");
    EXPECT_EQ(9, back->getInt("deep"));
    // Written again, the document is the same.
    back->clear();
    // back is cleared while inner is current. Matching text shows that clearing and reading start
    // over at the root and leave nothing behind.
    readSet(bytes, back);
    EXPECT_EQ(first, writeSet(back, nullptr, true));
    back->drop();
    set->drop();
}

TEST(XMLAttributes, ReaderOnMalformedAndPartialDocuments)
{
    struct SCase
    {
        const char* doc;
        const char* check;   // attribute to look at, at the root after reading
        const char* value;   // its text
        u32 count;           // attributes at the root
    };
    static const SCase Cases[] = {
        // An extra end tag of a group leaves the root current.
        {"<attributes></group></group><int name=\"a\" value=\"1\"/></attributes>", "a", "1", 1},
        // A count from the file larger than the values present.
        {"<attributes><stringwarray name=\"s\" count=\"1000\" value0=\"x\"/></attributes>", "s",
         "", 1},
        // A string without value, an element without name, binary and two-component elements,
        // an element of no known kind.
        {"<attributes><string name=\"t\"/><int value=\"5\"/><binary name=\"b\" value=\"00\"/>"
         "<vector2d name=\"v\" value=\"1, 2\"/><userPointer name=\"p\" value=\"1\"/>"
         "<nosuchkind name=\"k\" value=\"1\"/></attributes>",
         "t", "", 4},
        // Unbalanced groups and a document cut short.
        {"<attributes><group name=\"g\"><int name=\"in\" value=\"3\"/>", "in", "", 0},
        {"<attributes><group name=\"e\"/><group name=\"e\"/><int name=\"z\" value=\"2\"/>"
         "</attributes>",
         "z", "2", 1},
    };
    // Each document must be reported as read despite its damage. In the third, four of the six
    // elements become attributes and the others are passed over without ending the read.
    for (const SCase& c : Cases) {
        CAttributes* set = new CAttributes();
        EXPECT_TRUE(readSet(ascii(c.doc), set)) << c.doc;
        // The reader leaves a group that was not closed current. In the fourth case that is g, and
        // after popping to the root, in is not found there and the count is 0.
        while (set->getGroupName() != "")
            set->pop();
        EXPECT_EQ(c.count, set->getAttributeCount()) << c.doc;
        EXPECT_EQ(c.value, set->getString(c.check)) << c.doc;
        set->drop();
    }
    CAttributes* set = new CAttributes();
    readSet(ascii("<attributes><stringwarray name=\"s\" count=\"3\" value0=\"x\" value2=\"z\"/>"
                  "</attributes>"),
            set);
    // The entry without a value keeps its slot, so z remains at index 2.
    EXPECT_EQ((stringw_array{L"x", L"", L"z"}), set->getArray("s"));
    // A second group e opens the first again instead of adding a sibling, so one remains.
    readSet(ascii("<attributes><group name=\"e\"/><group name=\"e\"/></attributes>"), set);
    EXPECT_EQ(1u, set->getGroupsCount());
    set->drop();
}

TEST(XMLAttributes, StartingAtTheOuterElement)
{
    CAttributes* set = new CAttributes();
    set->addInt("x", 1, false);
    // The default name does not match other, so reading is refused; x is gone all the same,
    // because the set is emptied either way.
    EXPECT_FALSE(readSet(ascii("<other><int name=\"a\" value=\"1\"/></other>"), set, true));
    EXPECT_EQ(0u, set->getAttributeCount());
    // The outer element ends at its end tag. The element named after lies behind it and must not
    // be counted.
    EXPECT_TRUE(readSet(ascii("<node><int name=\"a\" value=\"4\"/></node><int name=\"after\"/>"),
                        set, true, L"node"));
    EXPECT_EQ(1u, set->getAttributeCount());
    EXPECT_EQ(4, set->getInt("a"));
    set->drop();

    CFileSystem* fs = new CFileSystem();
    fs->grab();
    IAttributes* empty = fs->createEmptyAttributes();
    EXPECT_EQ(1, empty->getReferenceCount());
    EXPECT_EQ(0u, empty->getAttributeCount());
    empty->drop();
    fs->drop();
}

// Groups nested as deep as a file makes them are freed without one stack frame per level: a
// few megabytes of "<group>" tags must not overflow the stack when the set is cleared or dropped.
TEST(XMLAttributes, DeeplyNestedGroupsAreFreed)
{
    // At 16 characters for each opening tag this makes a document of 3.2 million characters, and
    // freeing it by recursion would take 200000 nested calls.
    const int Depth = 200000;
    std::string doc = "<attributes>";
    for (int i = 0; i < Depth; ++i)
        doc += "<group name=\"g\">";
    doc += "<int name=\"deep\" value=\"9\"/>";
    CAttributes* set = new CAttributes();
    EXPECT_TRUE(readSet(ascii(doc.c_str()), set));
    // deep is found without a push, as the innermost of the unclosed groups is still current after
    // reading.
    EXPECT_EQ(9, set->getInt("deep"));
    set->clear();
    EXPECT_EQ(0u, set->getGroupsCount());
    // clear() and the final drop() are two ways of freeing, so the tree is built again for the
    // second.
    EXPECT_TRUE(readSet(ascii(doc.c_str()), set));
    set->drop();
}

// The XML writer: UTF-32 little-endian output, indentation and escaping, and a document written
// through the file system read back by the reader.
namespace {


// Holds a writer on a memory file and releases both at the end of the test. The file must be
// declared before the writer, because members are initialised in that order and the writer's
// initialiser uses file.
struct SWriterFixture
{
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    CXMLWriter* writer = new CXMLWriter(file);
    ~SWriterFixture()
    {
        writer->drop();
        file->drop();
    }
};

} // namespace

TEST(XMLWriter, HeaderAndEmptyElement)
{
    SWriterFixture f;
    // The header writes the mark, the declaration and a line break of its own; the other breaks
    // come from writeLineBreak().
    f.writer->writeXMLHeader();
    f.writer->writeElement(L"a");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"b", true, L"x", L"1");
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"a");
    f.writer->writeLineBreak();
    const u8 mark[4] = {0xFF, 0xFE, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(mark, f.file->getBuffer(), 4));
    EXPECT_EQ(std::wstring(1, wchar_t(0xFEFF)) +
                  L"<?xml version=\"1.0\"?>\n<a>\n\t<b x=\"1\" />\n</a>\n",
              ov::test::utf32Text(f.file));
}

// The writer does not break lines after a tag by itself; it indents a tag by its depth. c is two
// levels down and gets two tabs, and the closing tag of b goes back to one.
TEST(XMLWriter, IndentationFollowsDepthAndText)
{
    SWriterFixture f;
    f.writer->writeElement(L"a");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"b");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"c", true);
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"b");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"t");
    f.writer->writeText(L"x < y");
    // After text the closing tag follows directly, since an indent would become part of the
    // element's content.
    f.writer->writeClosingTag(L"t");
    f.writer->writeLineBreak();
    // The comment is written inside a but without an indent, and its text is escaped like element
    // text.
    f.writer->writeComment(L"a&b");
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"a");
    EXPECT_EQ(L"<a>\n\t<b>\n\t\t<c />\n\t</b>\n\t<t>x &lt; y</t>\n<!--a&amp;b-->\n</a>",
              ov::test::utf32Text(f.file));
}

TEST(XMLWriter, AttributePairsAndEscapes)
{
    SWriterFixture f;
    // Attributes come as name and value pairs, and a pair with a null on either side is left out:
    // skip has no value, v no name. The apostrophe stays as it is, since values are put in double
    // quotes.
    f.writer->writeElement(L"e", true, L"q", L"say \"it's\" <&>", L"skip", nullptr, nullptr,
                           L"v");
    stringw_array names = {L"n1", L"n2", L"n3"};
    stringw_array values = {L"v1", L"v2"};
    // With three names and two values, the shorter list decides and n3 is dropped.
    f.writer->writeElement(L"f", true, names, values);
    // A null element name or text writes nothing, so the output ends after f.
    f.writer->writeElement(nullptr, true);
    f.writer->writeText(nullptr);
    EXPECT_EQ(L"<e q=\"say &quot;it's&quot; &lt;&amp;&gt;\" /><f n1=\"v1\" n2=\"v2\" />",
              ov::test::utf32Text(f.file));
}

TEST(XMLWriter, WithoutFileWritesNothing)
{
    // Having no file is not counted as a failed write; the calls simply have no effect.
    CXMLWriter* writer = new CXMLWriter(nullptr);
    writer->writeXMLHeader();
    writer->writeElement(L"a");
    writer->writeText(L"t");
    writer->writeClosingTag(L"a");
    writer->writeLineBreak();
    EXPECT_FALSE(writer->hasWriteFailed());
    writer->drop();
}

TEST(XMLWriter, RoundTripThroughTheFileSystem)
{
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    IXMLWriter* writer = fs->createXMLWriter("doc.xml");
    ASSERT_NE(nullptr, writer);
    writer->writeXMLHeader();
    writer->writeElement(L"scene", false, L"name", L"A & B");
    writer->writeLineBreak();
    writer->writeElement(L"node", true, L"pos", L"1, 2, 3");
    writer->writeLineBreak();
    writer->writeClosingTag(L"scene");
    // The writer is released first, so that the document is finished before it is opened for
    // reading.
    writer->drop();
    EXPECT_EQ(nullptr, fs->createXMLWriter("no-such-folder/doc.xml"));
    EXPECT_EQ(nullptr, fs->createXMLReader("missing.xml"));

    IXMLReader* reader = fs->createXMLReader("doc.xml");
    ASSERT_NE(nullptr, reader);
    // Found from the mark that writeXMLHeader() put at the start; a document written without the
    // header has none.
    EXPECT_EQ(EXTF_UTF32_LE, reader->getSourceFormat());
    // This passes over the declaration, which is a node of its own.
    ASSERT_TRUE(reader->readToNextElement());
    EXPECT_STREQ(L"A & B", reader->getAttributeValue(L"name"));
    ASSERT_TRUE(reader->readToNextElement());
    EXPECT_STREQ(L"node", reader->getNodeName());
    EXPECT_STREQ(L"1, 2, 3", reader->getAttributeValue(L"pos"));
    reader->drop();

    // The 8-bit reader takes the same 32-bit file and cuts its units down, which loses nothing for
    // ASCII.
    IXMLReaderUTF8* narrow = fs->createXMLReaderUTF8("doc.xml");
    ASSERT_TRUE(narrow->readToNextElement());
    EXPECT_STREQ("A & B", narrow->getAttributeValue("name"));
    narrow->drop();
    fs->drop();
}
