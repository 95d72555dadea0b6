// String tables: files written by hand and by the writer, lookups by id and by name, and files
// with bad counts, lengths and offsets.
#include "engine/io/CReadFile.h"
#include "game/app/CStrings.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/OvaPackCommand.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using ov::test::Bytes;
using ov::test::memoryFile;

namespace {

// Appends the low 16 bits of v, low byte first. A negative value goes in as two's complement, so
// -5 becomes FB FF, and -1 gives the same two bytes as 65535.
void put16(Bytes& b, int v)
{
    b.push_back(u8(v & 0xFF));
    b.push_back(u8((v >> 8) & 0xFF));
}

// The count is written as given and not taken from the vector, so a case can claim three offsets
// and supply two. Each offset is where a text ends and the next one starts; the first text's
// start, 0, is not stored.
Bytes offsetsFile(int count, const std::vector<int>& offsets)
{
    Bytes b;
    put16(b, count);
    for (int o : offsets)
        put16(b, o);
    return b;
}

// Each name is a 16-bit length followed by its bytes, with no terminator. As with the offsets, the
// count is free to disagree with the names that follow.
Bytes namesFile(int count, const std::vector<std::string>& names)
{
    Bytes b;
    put16(b, count);
    for (const std::string& n : names) {
        put16(b, int(n.size()));
        b.insert(b.end(), n.begin(), n.end());
    }
    return b;
}

// Copies by the string's size, so the zero bytes inside HandTexts are kept.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Passes on Load's result: 0 for success, -1 for a refused table. The references to the three
// files are given up before returning, so the lookups in the tests run after that.
int load(CStrings& table, const Bytes& texts, const Bytes& offsets, const Bytes& names)
{
    io::IReadFile* t = memoryFile(texts, "MAIN_EN.bin");
    io::IReadFile* o = memoryFile(offsets, "MAIN_EN.off");
    io::IReadFile* n = memoryFile(names, "MAIN_map.bin");
    const int result = table.Load(t, o, n);
    t->drop();
    o->drop();
    n->drop();
    return result;
}

// Three texts at 0, 6 and 10, ending at 15; the second name stored with a trailing space.
const std::string HandTexts = std::string("Hello") + '\0' + "Bye" + '\0' + "Done" + '\0';

} // namespace

TEST(StringTable, ReadsFilesWrittenByHand)
{
    CStrings table;
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}),
                      namesFile(3, {"STR_HELLO", "STR_BYE ", "STR_DONE"})));
    EXPECT_EQ(3, table.GetStringCount());
    EXPECT_STREQ("Hello", table.GetString(0));
    EXPECT_STREQ("Bye", table.GetString(1));
    EXPECT_STREQ("Done", table.GetString(2));
    // The texts lie in one block with their terminators: 6 bytes for "Hello" and 4 for "Bye" put
    // "Done" at 10.
    EXPECT_EQ(10, table.GetString(2) - table.GetString(0));

    // A name is found with or without its STR_ prefix, but letter case must match.
    EXPECT_EQ(0, table.GetStringIdFromName("HELLO"));
    EXPECT_EQ(0, table.GetStringIdFromName("STR_HELLO"));
    EXPECT_EQ(2, table.GetStringIdFromName("DONE"));
    EXPECT_EQ(-1, table.GetStringIdFromName("done"));
    EXPECT_EQ(-1, table.GetStringIdFromName("BYE")); // the stored space still counts
    EXPECT_EQ(1, table.GetStringIdFromName("BYE "));
    EXPECT_EQ(-1, table.GetStringIdFromName(nullptr));

    char out[32];
    char* end = table.GetStringNameFromId(1, out, sizeof(out));
    EXPECT_STREQ("STR_BYE", out);
    EXPECT_EQ(out + 8, end); // where the copy's terminator was before the space went
    end = table.GetStringNameFromId(0, out, sizeof(out));
    EXPECT_STREQ("STR_HELLO", out);
    EXPECT_EQ(out + 9, end);
}

TEST(StringTable, FewerNamesThanTextsIsReportedAndLoads)
{
    CStrings table;
    // The mismatch is printed while loading, so the capture has to be running before the call.
    testing::internal::CaptureStdout();
    const int result = load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}),
                            namesFile(2, {"STR_A", "STR_B"}));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, result);
    EXPECT_EQ(" No of strings 3 , Maped 2 \n", printed);  // a whole line
    EXPECT_STREQ("Done", table.GetString(2));
    // Names pair with ids by position, so of three texts only the last is left without one.
    EXPECT_EQ(1, table.GetStringIdFromName("B"));
    char out[16] = "unchanged";
    // An id without a name still writes an empty string and returns the buffer's start; the old
    // contents show that the write happened.
    EXPECT_EQ(out, table.GetStringNameFromId(2, out, sizeof(out)));
    EXPECT_STREQ("", out);

    // No names at all, or a negative name count: the texts still load.
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}), namesFile(0, {})));
    EXPECT_EQ(0, table.GetNameCount());
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}), namesFile(-4, {})));
    EXPECT_STREQ("Bye", table.GetString(1));
}

// One set of three files. Each case spoils a single file and keeps the other two good, so the
// refusal can be put down to that file.
struct SBadTable
{
    const char* what;
    Bytes texts;
    Bytes offsets;
    Bytes names;
};

TEST(StringTable, BadCountsLengthsAndOffsetsAreRefused)
{
    const Bytes texts = bytesOf(HandTexts);
    const Bytes goodOffsets = offsetsFile(3, {6, 10, 15});
    const Bytes goodNames = namesFile(3, {"STR_A", "STR_B", "STR_C"});
    // Gives 01 00 FB FF: one name, whose length reads as -5.
    Bytes negativeLength;
    put16(negativeLength, 1);
    put16(negativeLength, -5);
    Bytes nameCutShort = namesFile(1, {"STR_LONG"});
    // The stored length stays 8 while only five bytes of the name remain.
    nameCutShort.resize(nameCutShort.size() - 3);
    // The texts are 15 bytes long, so an offset of 15 is accepted and 16 is one too many. An
    // offset in the middle is checked as well: 65535 is refused although the last one is right.
    const SBadTable Cases[] = {
        {"text count 0", texts, offsetsFile(0, {}), goodNames},
        {"negative text count", texts, offsetsFile(-1, {6}), goodNames},
        {"largest negative count", texts, offsetsFile(-32768, {}), goodNames},
        {"offsets cut short", texts, offsetsFile(3, {6, 10}), goodNames},
        {"offsets file of one byte", texts, Bytes{3}, goodNames},
        {"offset past the texts", texts, offsetsFile(3, {6, 10, 16}), goodNames},
        {"offset far past the texts", texts, offsetsFile(3, {6, 65535, 15}), goodNames},
        {"no texts", Bytes(), goodOffsets, goodNames},
        {"negative name length", texts, goodOffsets, negativeLength},
        {"name cut short", texts, goodOffsets, nameCutShort},
        {"names file without count", texts, goodOffsets, Bytes()},
    };
    for (const SBadTable& c : Cases) {
        CStrings table;
        EXPECT_EQ(-1, load(table, c.texts, c.offsets, c.names)) << c.what;
        // A refused table answers every id without reading outside what it holds.
        for (int id = -1; id <= 4; ++id)
            EXPECT_NE(nullptr, table.GetString(id)) << c.what;
        // Unloading must also work after a failed load, and leaves id 0 answering with an empty
        // string.
        table.Unload();
        EXPECT_STREQ("", table.GetString(0)) << c.what;
    }
    CStrings table;
    io::IReadFile* t = memoryFile(texts);
    EXPECT_EQ(-1, table.Load(t, nullptr, nullptr));
    t->drop();
}

TEST(StringTable, IdsOutsideTheTableAndSmallBuffers)
{
    CStrings table;
    // The texts file does not end with a zero byte: the last text is terminated anyway.
    ASSERT_EQ(0, load(table, bytesOf("abc"), offsetsFile(1, {3}), namesFile(1, {"STR_LONGNAME"})));
    EXPECT_STREQ("abc", table.GetString(0));
    EXPECT_STREQ("", table.GetString(1));
    EXPECT_STREQ("", table.GetString(-1));
    // 40000 does not fit a signed 16-bit number, so the range check must hold for ids wider than
    // the file's own fields.
    EXPECT_STREQ("", table.GetString(40000));

    char out[5] = "xxxx";
    // Five bytes hold four characters and the terminator, so the name is cut to "STR_" and the
    // result points at that terminator.
    EXPECT_EQ(out + 4, table.GetStringNameFromId(0, out, sizeof(out)));
    EXPECT_STREQ("STR_", out);
    char small[8] = "xxxxxxx";
    EXPECT_EQ(small, table.GetStringNameFromId(-1, small, sizeof(small)));
    EXPECT_STREQ("", small);
    EXPECT_EQ(small, table.GetStringNameFromId(1, small, sizeof(small)));
    EXPECT_EQ(nullptr, table.GetStringNameFromId(0, nullptr, 10));
}

TEST(StringTable, WriterRoundTripAndReload)
{
    std::vector<ov::tools::SStringTableEntry> entries;
    // Lengths run from 0 to 16 and repeat, so some texts are empty: i = 17 gives "", i = 20 gives
    // "uuu". The names are all different, which lets each lookup lead back to one id. With more
    // than 255 entries, the count needs both of its bytes.
    for (int i = 0; i < 300; ++i)
        entries.push_back({"STR_TEXT_" + std::to_string(i), std::string(std::size_t(i % 17), char('a' + i % 26))});
    entries.push_back({"STR_EMPTY", ""});
    ov::tools::SStringTableFiles files;
    ASSERT_TRUE(ov::tools::writeStringTable(entries, files));
    CStrings table;
    ASSERT_EQ(0, load(table, files.texts, files.offsets, files.names));
    ASSERT_EQ(int(entries.size()), table.GetStringCount());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].text, table.GetString(int(i))) << i;
        EXPECT_EQ(int(i), table.GetStringIdFromName(entries[i].name.c_str())) << i;
    }
    // Loading again replaces everything.
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}),
                      namesFile(3, {"STR_X", "STR_Y", "STR_Z"})));
    EXPECT_EQ(3, table.GetStringCount());
    // This name had id 1 in the first load, so not finding it shows that the old names are gone.
    EXPECT_EQ(-1, table.GetStringIdFromName("TEXT_1"));

    // What 16-bit offsets and counts cannot hold is refused.
    EXPECT_FALSE(ov::tools::writeStringTable({}, files));
    EXPECT_FALSE(ov::tools::writeStringTable({{"STR_BIG", std::string(70000, 'b')}}, files));
    // The explicit length 3 keeps the zero byte in the string. Read back as a C string, such a
    // text would end after "a".
    EXPECT_FALSE(ov::tools::writeStringTable({{"STR_Z", std::string("a\0b", 3)}}, files));
    // The earlier successful call filled these files; a refusal must not leave that output behind.
    EXPECT_TRUE(files.texts.empty());
}

TEST(StringTable, ToolWritesThePackFiles)
{
    // Starts from an empty directory, so files left by an earlier run cannot make the test pass.
    ASSERT_EQ(0, std::system("rm -rf st && mkdir st"));
    std::FILE* f = std::fopen("st/main.txt", "wb");
    ASSERT_NE(nullptr, f);
    // The doubled backslash puts a backslash and an n into the file, which the tool must turn into
    // a line feed. The comment line, the blank line and the carriage return must not end up in any
    // text.
    std::fputs("# menu texts\nSTR_PLAY=Play\n\nSTR_TWO_LINES=one\\ntwo\r\n", f);
    std::fclose(f);
    std::string message;
    ASSERT_EQ(0, ov::tools::runOvaPack({"strings", "MAIN", "EN", "st/main.txt", "st"}, message))
        << message;
    io::IReadFile* t = io::createReadFile("st/MAIN_EN.bin");
    io::IReadFile* o = io::createReadFile("st/MAIN_EN.off");
    io::IReadFile* n = io::createReadFile("st/MAIN_map.bin");
    ASSERT_TRUE(t && o && n);
    CStrings table;
    EXPECT_EQ(0, table.Load(t, o, n));
    t->drop();
    o->drop();
    n->drop();
    // Looking up by name keeps this independent of the order of ids. A missing name would give -1,
    // hence an empty text and a plain failure.
    EXPECT_STREQ("Play", table.GetString(table.GetStringIdFromName("PLAY")));
    EXPECT_STREQ("one\ntwo", table.GetString(table.GetStringIdFromName("TWO_LINES")));

    f = std::fopen("st/bad.txt", "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("STR_OK=fine\nno equals sign\n", f);
    std::fclose(f);
    // The first line is valid, so the message has to name the line at fault, counted from 1.
    EXPECT_EQ(1, ov::tools::runOvaPack({"strings", "MAIN", "EN", "st/bad.txt", "st"}, message));
    EXPECT_NE(std::string::npos, message.find("line 2")) << message;
}
