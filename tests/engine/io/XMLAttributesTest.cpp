// Attribute sets written as XML and read back.
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "tests/support/IoFixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;

namespace {


// The set written by the XML attribute writer into memory, as text and as bytes.
std::wstring writeSet(IAttributes* set, ov::test::Bytes* bytes = nullptr, bool header = false)
{
    // The test keeps its own reference to the file past the writer's drop, since the text and
    // bytes are taken from the file's buffer afterwards.
    CMemoryWriteFile* file = new CMemoryWriteFile(0);
    IXMLWriter* xml = createXMLWriter(file);
    {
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

// With startsAtElement the XML reader is moved onto the first element beforehand, and the
// attribute reader is told that its outer element is already current. A null elementName leaves it
// to expect its default name.
bool readSet(const ov::test::Bytes& bytes, IAttributes* set, bool startsAtElement = false,
             const wchar_t* elementName = nullptr)
{
    IReadFile* file = ov::test::memoryFile(bytes, "set.xml");
    IXMLReader* xml = createIXMLReader(file);
    // Parsing goes on after this drop, so the XML reader has to hold the file or its text itself.
    file->drop();
    if (startsAtElement)
        xml->readToNextElement();
    CXMLAttributesReader reader(xml, startsAtElement, elementName);
    // read() runs after this drop and so depends on the reference held by the attribute reader.
    xml->drop();
    return reader.read(set);
}

ov::test::Bytes ascii(const char* text)
{
    return ov::test::Bytes(text, text + std::strlen(text));
}

} // namespace

// Compares the whole text, so a change in tabs, line breaks or attribute order fails here. Each
// level adds one tab: x lies inside sub, two levels deep, and gets two.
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
    // The set is reused; anything surviving clear() would appear in the second text.
    set->clear();
    // An array becomes one element with its length in count and the entries numbered from value0.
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
    // The text holds an ampersand, a less-than sign and both kinds of quote, so escaping when
    // writing must be undone when reading.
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
    set->push("group");
    set->push("inner");
    set->addInt("deep", 9, false);
    set->pop();
    set->pop();
    ov::test::Bytes bytes;
    const std::wstring first = writeSet(set, &bytes, true);

    CAttributes* back = new CAttributes();
    // Reading replaces the contents of the target, so this attribute must be gone afterwards.
    back->addInt("stale", 1, false);
    ASSERT_TRUE(readSet(bytes, back));
    EXPECT_FALSE(back->existsAttribute("stale"));
    EXPECT_EQ(set->getAttributeCount(), back->getAttributeCount());
    // Going by index checks the order as well. Values are compared as text, which suits every type
    // here, and groups are not covered, so deep is looked up separately below.
    for (s32 i = 0; u32(i) < set->getAttributeCount(); ++i) {
        EXPECT_STREQ(set->getAttributeName(i), back->getAttributeName(i));
        EXPECT_EQ(set->getAttributeType(i), back->getAttributeType(i)) << set->getAttributeName(i);
        EXPECT_EQ(set->getStringW(i), back->getStringW(i)) << set->getAttributeName(i);
    }
    EXPECT_EQ(L"a & b < c \"quoted\" 'single'", back->getStringW("string"));
    EXPECT_EQ(set->getArray("array"), back->getArray("array"));
    back->push("group");
    back->push("inner");
    EXPECT_EQ(9, back->getInt("deep"));
    // Written again, the document is the same.
    back->clear();
    // back still stands in group/inner when it is cleared and filled again; equal text shows that
    // the whole tree is rebuilt from its root.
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
        // A string without value, an element without name, unknown and binary elements.
        {"<attributes><string name=\"t\"/><int value=\"5\"/><binary name=\"b\" value=\"00\"/>"
         "<vector2d name=\"v\" value=\"1, 2\"/></attributes>",
         "t", "", 2},
        // Unbalanced groups and a document cut short.
        {"<attributes><group name=\"g\"><int name=\"in\" value=\"3\"/>", "in", "", 0},
        {"<attributes><group name=\"e\"/><group name=\"e\"/><int name=\"z\" value=\"2\"/>"
         "</attributes>",
         "z", "2", 1},
    };
    for (const SCase& c : Cases) {
        CAttributes* set = new CAttributes();
        EXPECT_TRUE(readSet(ascii(c.doc), set)) << c.doc;
        // A document cut inside a group leaves that group current, but count and check are meant
        // for the root. With g left open, in is stored one level down, and the root holds 0
        // attributes.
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
    EXPECT_EQ((stringw_array{L"x", L"", L"z"}), set->getArray("s"));
    // Two groups of the same name in one parent are merged into one.
    readSet(ascii("<attributes><group name=\"e\"/><group name=\"e\"/></attributes>"), set);
    EXPECT_EQ(1u, set->getGroupsCount());
    set->drop();
}

TEST(XMLAttributes, StartingAtTheOuterElement)
{
    CAttributes* set = new CAttributes();
    set->addInt("x", 1, false);
    // The outer element has the wrong name, so reading fails, yet the old contents are already
    // gone.
    EXPECT_FALSE(readSet(ascii("<other><int name=\"a\" value=\"1\"/></other>"), set, true));
    EXPECT_EQ(0u, set->getAttributeCount());
    // Reading ends at the end tag of node, so the element after it is not added.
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
    // One opening tag is 16 characters, so 200000 of them make 3.2 million.
    const int Depth = 200000;
    std::string doc = "<attributes>";
    for (int i = 0; i < Depth; ++i)
        doc += "<group name=\"g\">";
    // None of the groups is closed; the end of the document takes the place of their end tags.
    doc += "<int name=\"deep\" value=\"9\"/>";
    CAttributes* set = new CAttributes();
    EXPECT_TRUE(readSet(ascii(doc.c_str()), set));
    // The lookup works without a push, because the reader leaves the innermost open group current.
    EXPECT_EQ(9, set->getInt("deep"));
    set->clear();
    EXPECT_EQ(0u, set->getGroupsCount());
    // Filled a second time so that drop() also has to free the full depth.
    EXPECT_TRUE(readSet(ascii(doc.c_str()), set));
    set->drop();
}
