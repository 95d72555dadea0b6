// The XML writer: UTF-32 little-endian output, indentation and escaping, and a document written
// through the file system read back by the reader.
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLWriter.h"
#include "tests/support/IoFixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;

namespace {


// Drives the XML writer one call at a time and compares the whole text it produced with an
// expected string, so a missing tab or an extra line break fails the test. The in-memory cases
// share a fixture that owns the writer and its target file and gives both back when the test ends.
// The last case goes through the file system instead and reads the document back with a wide and a
// UTF-8 reader.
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
    // The header brings its own byte order mark and line break; after the tags, line breaks come
    // from writeLineBreak().
    f.writer->writeXMLHeader();
    f.writer->writeElement(L"a");
    f.writer->writeLineBreak();
    // The true closes the element in its own tag, so it gets no closing tag and the depth stays
    // that of <a>.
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
    f.writer->writeClosingTag(L"t");
    f.writer->writeLineBreak();
    // The comment is expected without a tab although <a> is still open, and its text is escaped
    // like element text.
    f.writer->writeComment(L"a&b");
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"a");
    EXPECT_EQ(L"<a>\n\t<b>\n\t\t<c />\n\t</b>\n\t<t>x &lt; y</t>\n<!--a&amp;b-->\n</a>",
              ov::test::utf32Text(f.file));
}

TEST(XMLWriter, AttributePairsAndEscapes)
{
    SWriterFixture f;
    // A pair lacking its name or its value is left out, and the apostrophe stays as it is inside
    // double quotes.
    f.writer->writeElement(L"e", true, L"q", L"say \"it's\" <&>", L"skip", nullptr, nullptr,
                           L"v");
    // Three names meet two values: n3 has no partner and must not appear.
    stringw_array names = {L"n1", L"n2", L"n3"};
    stringw_array values = {L"v1", L"v2"};
    f.writer->writeElement(L"f", true, names, values);
    f.writer->writeElement(nullptr, true);
    f.writer->writeText(nullptr);
    EXPECT_EQ(L"<e q=\"say &quot;it's&quot; &lt;&amp;&gt;\" /><f n1=\"v1\" n2=\"v2\" />",
              ov::test::utf32Text(f.file));
}

TEST(XMLWriter, WithoutFileWritesNothing)
{
    // Having no file is not a failed write: the calls do nothing and the failure flag stays clear.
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
    writer->drop();
    EXPECT_EQ(nullptr, fs->createXMLWriter("no-such-folder/doc.xml"));
    EXPECT_EQ(nullptr, fs->createXMLReader("missing.xml"));

    IXMLReader* reader = fs->createXMLReader("doc.xml");
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(EXTF_UTF32_LE, reader->getSourceFormat());
    ASSERT_TRUE(reader->readToNextElement());
    // The file holds A &amp; B, so equality here shows that the reader undoes the writer's
    // escaping.
    EXPECT_STREQ(L"A & B", reader->getAttributeValue(L"name"));
    ASSERT_TRUE(reader->readToNextElement());
    EXPECT_STREQ(L"node", reader->getNodeName());
    EXPECT_STREQ(L"1, 2, 3", reader->getAttributeValue(L"pos"));
    reader->drop();

    IXMLReaderUTF8* narrow = fs->createXMLReaderUTF8("doc.xml");
    ASSERT_TRUE(narrow->readToNextElement());
    EXPECT_STREQ("A & B", narrow->getAttributeValue("name"));
    narrow->drop();
    fs->drop();
}
