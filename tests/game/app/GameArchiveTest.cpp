// The game's ".ova" archives: the data scrambler, the archive reader over archives from our
// writer and written by hand, corrupted archives, disk references and the ovapack command.
#include "engine/io/CReadFile.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CCustomPakReader.h"
#include "game/app/DataScrambler.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/OvaPackCommand.h"
#include "tools/ova/lib/OvaWriter.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantry;
using ov::test::Bytes;
using ov::test::readAll;
using ov::test::writeDiskFile;
using ov::tools::OvaWriter;

namespace {

// Works on its own by-value copy, so the caller's string stays unchanged and can be compared with
// the result. With an empty string, &bytes[0] is the string's terminator, which a call of length 0
// must leave alone.
std::string scrambleCopy(std::string bytes, unsigned seed, bool decode)
{
    if (decode)
        DECODE_XOR32(&bytes[0], unsigned(bytes.size()), &bytes[0], seed);
    else
        ENCODE_XOR32(&bytes[0], unsigned(bytes.size()), &bytes[0], seed);
    return bytes;
}

// Fixed test data that needs no random source: byte i is i * 37 + 11 cut to eight bits, so it
// starts 11, 48, 85, and i = 7 gives 270 - 256 = 14. As 37 is odd, the values repeat only after
// 256 bytes, and a shifted or swapped block shows up in a comparison.
std::string patterned(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

// A reader over archive bytes held in memory.
CCustomPakReader* readerOver(const Bytes& archive, bool ignoreCase = true, bool ignorePaths = true)
{
    // The reader is used after this function drops its own reference to the file, so it must hold
    // one itself. Some tests pass a temporary archive that is gone once the reader is built, so
    // the memory file must keep its own copy of the bytes. The caller owns the returned reader and
    // drops it.
    io::IReadFile* file = ov::test::memoryFile(archive, "test.ova");
    CCustomPakReader* reader = new CCustomPakReader(file, ignoreCase, ignorePaths);
    file->drop();
    return reader;
}

std::string entryText(CCustomPakReader* reader, const char* name)
{
    return ov::test::entryText(reader, name);
}

// Overwrites four existing bytes, highest first, and never grows the buffer, so at + 3 must lie
// inside it. For example 1006 (0x3EE) is stored as 00 00 03 EE.
void putBE32(Bytes& bytes, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = u8(v >> (24 - 8 * i));
}

// Each byte is widened to u32 before the shift: shifted as an int, a first byte of 0x80 or more
// would reach the sign bit.
u32 getBE32(const Bytes& bytes, std::size_t at)
{
    return (u32(bytes[at]) << 24) | (u32(bytes[at + 1]) << 16) | (u32(bytes[at + 2]) << 8) |
           u32(bytes[at + 3]);
}

} // namespace

// ---- The scrambler ---------------------------------------------------------------------------

TEST(GameArchiveScrambler, EncodeThenDecodeRestoresEveryLength)
{
    const unsigned seeds[] = {0u, 1u, BuiltInKeys::GameArchiveSeed, 0xFFFFFFFFu};
    // 0 to 5 cover the empty buffer and the sizes just below, at and above four bytes; 1000 is a
    // long run.
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 1000};
    for (unsigned seed : seeds) {
        for (std::size_t length : lengths) {
            const std::string plain = patterned(length);
            const std::string hidden = scrambleCopy(plain, seed, false);
            EXPECT_EQ(plain, scrambleCopy(hidden, seed, true)) << "seed " << seed << " length " << length;
            // Into a separate buffer gives the same bytes as in place.
            std::string source(hidden), target(length, 'z');
            DECODE_XOR32(&source[0], unsigned(length), &target[0], seed);
            EXPECT_EQ(plain, target) << "seed " << seed << " length " << length;
            // Two empty buffers are equal whatever the seed, so the checks for a difference need
            // at least one byte.
            if (length > 0) {
                EXPECT_NE(plain, hidden) << "seed " << seed << " length " << length;
                // For the last seed, seed + 1 wraps to 0, which is well defined for unsigned
                // values and still a different seed.
                EXPECT_NE(plain, scrambleCopy(hidden, seed + 1, true))
                    << "another seed, seed " << seed << " length " << length;
            }
        }
    }
}

TEST(GameArchiveScrambler, EveryCallStartsFromItsSeed)
{
    // The input need not be scrambled data: decoding the same bytes twice must give the same
    // result, even though a number was drawn from the shared generator in between.
    const std::string bytes = patterned(13);
    const std::string first = scrambleCopy(bytes, 77, true);
    scrambler::getRand(0); // disturb the state between the calls
    EXPECT_EQ(first, scrambleCopy(bytes, 77, true));
}

// Values checked once with an independent implementation of the scrambler: they must not drift,
// or archives already built stop opening.
TEST(GameArchiveScrambler, KnownOutputsOfTheChosenConstants)
{
    // Seven bytes are one group of four and a rest of three, so the fixed result covers both.
    char bytes[7] = {0, 1, 2, 3, 4, 5, 6};
    DECODE_XOR32(bytes, 7, bytes, 1);
    const unsigned char expected[7] = {0x6D, 0xD6, 0x85, 0x80, 0xB7, 0x83, 0x46};
    EXPECT_EQ(0, std::memcmp(expected, bytes, 7));

    // The draws below depend on this seed and on their order, since each one moves the generator
    // on. An extra draw between them would change the numbers expected.
    scrambler::setSeed(0);
    EXPECT_EQ(44118, scrambler::getRand(0));
    EXPECT_EQ(18194, scrambler::getRand(0));
    // The third raw number is 8669; a limit of 100 reduces it by remainder to 69.
    EXPECT_EQ(8669 % 100, scrambler::getRand(100));
    for (int i = 0; i < 100; ++i) {
        // A limit of 1 leaves only 0, while a limit of 0 means no reduction: the raw number, from
        // 0 to 0xFFFF.
        EXPECT_EQ(0, scrambler::getRand(1));
        const int r = scrambler::getRand(0);
        EXPECT_TRUE(r >= 0 && r <= 0xFFFF) << r;
    }
}

// ---- Reading archives --------------------------------------------------------------------------

TEST(GameArchive, EntriesAreSortedAndFoundByName)
{
    OvaWriter writer;
    writer.addPlain("b", "B");
    writer.addPlain("c", "C");
    writer.addPlain("a", "A");
    writer.addPlain("\xC3" "x", "high byte"); // sorts after the letters (unsigned bytes)
    CCustomPakReader* reader = readerOver(writer.finish());
    // An index is the place in sorted order, not the order of adding: "a" was added third and has
    // index 0.
    ASSERT_EQ(4, reader->getFileCount());
    EXPECT_EQ(0, reader->findFile("a"));
    EXPECT_EQ(1, reader->findFile("b"));
    EXPECT_EQ(2, reader->findFile("c"));
    EXPECT_EQ(3, reader->findFile("\xC3" "x"));
    EXPECT_EQ(-1, reader->findFile("d"));
    EXPECT_EQ(-1, reader->findFile(nullptr));
    EXPECT_EQ(nullptr, reader->openFile("d"));
    EXPECT_EQ(nullptr, reader->openFile(4));
    // -1 is also what findFile gives for an unknown name, so its result can go straight to
    // openFile and a miss comes out as null.
    EXPECT_EQ(nullptr, reader->openFile(-1));
    EXPECT_EQ("A", entryText(reader, "a"));
    EXPECT_EQ("high byte", entryText(reader, "\xC3" "x"));
    reader->drop();
}

struct SNameCase
{
    const char* stored;
    const char* asked;
    bool ignoreCase;
    // Removes the folder part of the name asked for, with either kind of slash, before the lookup.
    bool ignorePaths;
    bool found;
};

TEST(GameArchive, NameOptions)
{
    static const SNameCase Cases[] = {
        {"menu.bsprite", "menu.bsprite", false, false, true},
        {"menu.bsprite", "Menu.BSPRITE", true, false, true},
        {"menu.bsprite", "Menu.BSPRITE", false, false, false},
        {"Menu.BSPRITE", "menu.bsprite", true, false, true}, // stored names are lowered too
        {"Menu.BSPRITE", "Menu.BSPRITE", false, false, true},
        {"menu.bsprite", "data/ui/menu.bsprite", false, true, true},
        {"menu.bsprite", "data\\ui\\menu.bsprite", false, true, true},
        {"menu.bsprite", "data/ui/menu.bsprite", false, false, false},
        {"menu.bsprite", "/menu.bsprite", false, true, false}, // looked up unchanged
        {"/menu.bsprite", "/menu.bsprite", false, true, true},
        {"menu.bsprite", "DATA/UI/MENU.BSPRITE", true, true, true},
    };
    for (const SNameCase& c : Cases) {
        OvaWriter writer;
        // A second entry with other text, so that a lookup answering with the wrong entry fails
        // the text check below even when its index is not negative.
        writer.addPlain("aaa", "first");
        writer.addPlain(c.stored, "wanted");
        CCustomPakReader* reader = readerOver(writer.finish(), c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(c.found, reader->findFile(c.asked) >= 0)
            << c.stored << " asked as " << c.asked << " case " << c.ignoreCase << " paths "
            << c.ignorePaths;
        EXPECT_EQ(c.found ? "wanted" : "<none>", entryText(reader, c.asked)) << c.asked;
        reader->drop();
    }
}

TEST(GameArchive, PlainEntriesAreWindowsAndScrambledOnesMemoryFiles)
{
    const std::string data = patterned(100);
    OvaWriter writer;
    writer.addPlain("plain.bin", data);
    writer.addScrambled("hidden.bin", data);
    writer.addPlain("empty.bin", "");
    writer.addScrambled("empty2.bin", "");
    const Bytes archive = writer.finish();
    CCustomPakReader* reader = readerOver(archive);
    ASSERT_EQ(4, reader->getFileCount());

    const int plainIndex = reader->findFile("plain.bin");
    // The entry information is read only while the reader is alive; the later checks after the
    // drop use the opened files alone.
    const SCustomPakEntry* plainInfo = reader->getFileInfo(plainIndex);
    EXPECT_EQ(0u, plainInfo->flags);
    EXPECT_EQ(100u, plainInfo->dataSize);
    // Must stop the test on failure, because the next check builds iterators up to dataOffset +
    // 100.
    ASSERT_LE(plainInfo->dataOffset + 100u, archive.size());
    EXPECT_EQ(data, std::string(archive.begin() + plainInfo->dataOffset,
                                archive.begin() + plainInfo->dataOffset + 100));
    io::IReadFile* plain = reader->openFile(plainIndex);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(100, plain->getSize());
    // A plain entry reads through the archive's file instead of holding its data, so it reports
    // false even though this archive is itself in memory.
    EXPECT_FALSE(plain->isAllInMemory());
    EXPECT_STREQ("plain.bin", plain->getFileName());
    EXPECT_EQ(data, readAll(plain));

    const SCustomPakEntry* hiddenInfo = reader->getFileInfo(reader->findFile("hidden.bin"));
    EXPECT_EQ(1u, hiddenInfo->flags);
    // The stored bytes must differ from the data; otherwise a writer and a reader that both
    // skipped the scrambling would pass.
    EXPECT_NE(data, std::string(archive.begin() + hiddenInfo->dataOffset,
                                archive.begin() + hiddenInfo->dataOffset + 100));
    io::IReadFile* hidden = reader->openFile("hidden.bin");
    ASSERT_NE(nullptr, hidden);
    EXPECT_EQ(100, hidden->getSize());
    EXPECT_TRUE(hidden->isAllInMemory());
    EXPECT_STREQ("hidden.bin", hidden->getFileName());
    reader->drop(); // entries outlive their reader
    EXPECT_EQ(data, readAll(hidden));
    // The first readAll left the position at the end, so the file is moved back before reading the
    // remaining 90 bytes. The reader is gone by now, so the window must keep the archive's file
    // alive itself.
    EXPECT_TRUE(plain->seek(10));
    EXPECT_EQ(data.substr(10), readAll(plain));
    plain->drop();
    hidden->drop();

    reader = readerOver(archive);
    EXPECT_EQ("", entryText(reader, "empty.bin"));
    EXPECT_EQ("", entryText(reader, "empty2.bin"));
    reader->drop();
}

// Written from the format's tables, not by the writer, so a field order that the reader and the
// writer share by mistake cannot round-trip unnoticed.
TEST(GameArchive, ReadsAnArchiveWrittenByHand)
{
    // The zero bytes are added as single characters, since a literal would end at them. The block
    // is six bytes: "zz" at 0, "ab" at 3, with terminators at 2 and 5.
    std::string names = std::string("zz") + '\0' + "ab" + '\0';
    // Each name is scrambled on its own, starting again from the seed, and its terminator stays a
    // plain zero. Scrambling the block in one run would give "ab" different bytes.
    ENCODE_XOR32(&names[0], 2, &names[0], BuiltInKeys::GameArchiveSeed);
    ENCODE_XOR32(&names[3], 2, &names[3], BuiltInKeys::GameArchiveSeed);
    // A header of four words and two table entries of four words each. The names then fill bytes
    // 48 to 53 and the data bytes 54 to 61.
    Bytes archive(16 + 32, 0);
    putBE32(archive, 0, 0xDEADBEEF); // word 0: kept, not interpreted
    putBE32(archive, 4, 1000 + 6);   // word 1 - word 2 = 6, the name block's length
    // Lies far beyond this 62-byte file, so the reader cannot be using word 2 as a position: it
    // must find the names right behind the table.
    putBE32(archive, 8, 1000);
    putBE32(archive, 12, 2);
    // "zz": 3 bytes at 59, name at 0, plain. "ab": 4 bytes at 54, name at 3, plain.
    putBE32(archive, 16, 59);
    // The words of a table entry are data offset, data size, name offset and flags.
    putBE32(archive, 20, 3);
    putBE32(archive, 24, 0);
    putBE32(archive, 28, 0);
    putBE32(archive, 32, 54);
    putBE32(archive, 36, 4);
    putBE32(archive, 40, 3);
    putBE32(archive, 44, 0);
    archive.insert(archive.end(), names.begin(), names.end());
    // "ABCD" starts at 54 and "yz!" at 59. The 'x' at 58 belongs to no entry, so a data offset
    // that is one too low shows in the text.
    const std::string data = "ABCDxyz!";
    archive.insert(archive.end(), data.begin(), data.end());
    ASSERT_EQ(62u, archive.size());

    CCustomPakReader* reader = readerOver(archive, false, false);
    ASSERT_EQ(2, reader->getFileCount());
    // "zz" comes first in the table, yet "ab" has index 0: the reader sorts after unscrambling the
    // names.
    EXPECT_STREQ("ab", reader->getFileInfo(0)->name);
    EXPECT_EQ(54u, reader->getFileInfo(0)->dataOffset);
    EXPECT_EQ("ABCD", entryText(reader, "ab"));
    EXPECT_EQ("yz!", entryText(reader, "zz"));
    reader->drop();
}

// ---- Corrupted archives ------------------------------------------------------------------------

struct SCorruption
{
    const char* what;
    // Changes a copy of the intact archive in place; it may also shorten it.
    std::function<void(Bytes&)> apply;
};

TEST(GameArchive, CorruptedHeadersAndTablesGiveNoEntries)
{
    OvaWriter writer;
    writer.addPlain("one.txt", "first entry");
    writer.addScrambled("two.txt", "second entry");
    writer.addPlain("three.txt", "third entry");
    const Bytes good = writer.finish();

    // The three table entries start at 16, 32 and 48, with the name offset 8 bytes in, so 48 + 8
    // is the third entry's name offset. Cutting to 40 bytes ends inside the second entry. Two rows
    // need care with 32-bit sums: 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a valid end,
    // and 0x7FFFFFFF - 0x80000001 wraps to -2 as a signed length.
    static const SCorruption Cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"header cut short", [](Bytes& b) { b.resize(10); }},
        {"table cut short", [](Bytes& b) { b.resize(40); }},
        {"count 0", [](Bytes& b) { putBE32(b, 12, 0); }},
        {"negative count", [](Bytes& b) { putBE32(b, 12, 0xFFFFFFFF); }},
        {"count past the file", [](Bytes& b) { putBE32(b, 12, 1000); }},
        {"largest count", [](Bytes& b) { putBE32(b, 12, 0x7FFFFFFF); }},
        {"empty name block", [](Bytes& b) { putBE32(b, 4, getBE32(b, 8)); }},
        {"negative name block", [](Bytes& b) { putBE32(b, 4, getBE32(b, 8) - 50); }},
        {"name block past the file", [](Bytes& b) { putBE32(b, 4, getBE32(b, 4) + 100000); }},
        {"block length overflows", [](Bytes& b) { putBE32(b, 4, 0x7FFFFFFF); putBE32(b, 8, 0x80000001); }},
        {"name offsets out of order", [](Bytes& b) { putBE32(b, 16 + 8, 20); putBE32(b, 32 + 8, 5); }},
        {"equal name offsets", [](Bytes& b) { putBE32(b, 32 + 8, getBE32(b, 16 + 8)); }},
        {"name offset outside the block", [](Bytes& b) { putBE32(b, 48 + 8, 0x7FFFFFF0); }},
        {"negative name offset", [](Bytes& b) { putBE32(b, 48 + 8, 0xFFFFFFF0); }},
        {"data offset past the file", [](Bytes& b) { putBE32(b, 16, u32(b.size()) + 1); }},
        {"data size past the file", [](Bytes& b) { putBE32(b, 20, u32(b.size())); }},
        {"data range wraps 32 bits", [](Bytes& b) { putBE32(b, 32, 0xFFFFFFF0); putBE32(b, 36, 0x20); }},
        {"file cut inside the data", [](Bytes& b) { b.resize(b.size() - 1); }},
    };
    for (const SCorruption& c : Cases) {
        Bytes bytes(good);
        c.apply(bytes);
        CCustomPakReader* reader = readerOver(bytes);
        // One bad field empties the whole archive, including entries whose own fields are intact.
        EXPECT_EQ(0, reader->getFileCount()) << c.what;
        EXPECT_EQ(-1, reader->findFile("one.txt")) << c.what;
        EXPECT_EQ(nullptr, reader->openFile("two.txt")) << c.what;
        EXPECT_EQ(nullptr, reader->openFile(0)) << c.what;
        reader->drop();
    }
}

TEST(GameArchive, NamesStayInsideTheirStretchWithoutStoredTerminators)
{
    OvaWriter writer;
    writer.addPlain("a", "A");
    writer.addPlain("b", "B");
    Bytes bytes = writer.finish();
    // The zero bytes after the names ("a" at 0, "b" at 2) overwritten.
    const std::size_t block = getBE32(bytes, 8);
    // In the writer's archives word 2 is the position of the name block. Each name's stretch runs
    // up to the next name's offset, or to the block's end, and its last byte must count as the
    // terminator whatever it holds. Otherwise "a" would run on into "x" and the following name.
    bytes[block + 1] = 'x';
    bytes[block + 3] = 'y';
    CCustomPakReader* reader = readerOver(bytes);
    ASSERT_EQ(2, reader->getFileCount());
    EXPECT_EQ("A", entryText(reader, "a"));
    EXPECT_EQ("B", entryText(reader, "b"));
    reader->drop();

    // A reader without a file is valid and simply has no entries.
    CCustomPakReader* withoutFile = new CCustomPakReader(nullptr, true, true);
    EXPECT_EQ(0, withoutFile->getFileCount());
    EXPECT_EQ(nullptr, withoutFile->openFile("a"));
    withoutFile->drop();
}

// ---- Disk references ---------------------------------------------------------------------------

class GameArchiveDiskReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier run left behind, so "missing.txt" is really missing.
        ASSERT_EQ(0, std::system("rm -rf refs && mkdir -p refs/sub"));
        ASSERT_TRUE(writeDiskFile("refs/sub/inner.txt", "inner bytes"));
        ASSERT_TRUE(writeDiskFile("refs/outside.txt", "outside"));
        // Must be read before the chdir below, since TearDown returns to it and the absolute path
        // in the first test is built from it.
        root = ov::test::currentDirectory();
        ASSERT_EQ(0, chdir("refs/sub"));
    }
    // Later tests use paths relative to the starting folder, such as "pack/in", and would miss
    // their files without this.
    void TearDown() override { ASSERT_EQ(0, chdir(root.c_str())); }

    std::string root;
};

struct SReferenceCase
{
    // The path stored as the entry's data, taken relative to the working directory, here refs/sub.
    const char* path;
    const char* expected; // null: the entry opens as null
};

TEST_F(GameArchiveDiskReference, OpensOnlyExistingFilesInsideTheDataFolder)
{
    // Names a file that exists, so a null result comes from refusing the absolute path and not
    // from a missing file. The same holds for "../outside.txt".
    const std::string absolute = root + "/refs/sub/inner.txt";
    const SReferenceCase Cases[] = {
        {"inner.txt", "inner bytes"},
        {"./inner.txt", "inner bytes"},
        {"missing.txt", nullptr},
        {"../outside.txt", nullptr},
        {"..\\outside.txt", nullptr},
        {"x/../../outside.txt", nullptr},
        {absolute.c_str(), nullptr},
        {"\\inner.txt", nullptr},
        {"c:inner.txt", nullptr},
    };
    for (const SReferenceCase& c : Cases) {
        OvaWriter writer;
        // The writer accepts paths that lead outside, so refusing them is the reader's task when
        // the entry is opened.
        ASSERT_TRUE(writer.addDiskReference("ref.txt", c.path)) << c.path;
        CCustomPakReader* reader = readerOver(writer.finish());
        EXPECT_EQ(2u, reader->getFileInfo(0)->flags);
        io::IReadFile* file = reader->openFile("ref.txt");
        if (c.expected) {
            ASSERT_NE(nullptr, file) << c.path;
            // The opened file carries the entry's name, not the path on disk.
            EXPECT_STREQ("ref.txt", file->getFileName());
            EXPECT_EQ(s32(std::strlen(c.expected)), file->getSize());
            EXPECT_EQ(c.expected, readAll(file)) << c.path;
            file->drop();
        } else {
            EXPECT_EQ(nullptr, file) << c.path;
            // EXPECT_EQ lets the test go on, so a file that opened against expectation still has
            // to be released.
            if (file)
                file->drop();
        }
        reader->drop();
    }
}

TEST_F(GameArchiveDiskReference, IsNeverUnscrambledAndItsLengthIsChecked)
{
    OvaWriter writer;
    writer.addDiskReference("ref.txt", "inner.txt");
    const Bytes good = writer.finish();
    // Word 4 of the archive is the first entry's data offset, where the reference's own data
    // begins: a two-byte length, then the path.
    const std::size_t dataOffset = getBE32(good, 16);

    Bytes both(good);
    // Byte 28 is the flags word of the first entry (16 + 12), and 3 combines 1 for scrambled with
    // 2 for a disk reference. The path is stored plain, so unscrambling it would give a name that
    // is not on disk.
    putBE32(both, 28, 3); // scrambled and a disk reference: the reference wins
    CCustomPakReader* reader = readerOver(both);
    EXPECT_EQ("inner bytes", entryText(reader, "ref.txt"));
    reader->drop();

    // 0 leaves no path at all, 0xFFFF and 0x8000 turn negative if read as signed 16 bits, and 2000
    // and 200 claim far more than the short path stored.
    const u16 badLengths[] = {0, 0xFFFF, 0x8000, 2000, 200};
    for (u16 length : badLengths) {
        Bytes bytes(good);
        // This length has its low byte first, unlike the words of the header and table: 2000
        // (0x07D0) is stored as D0 07.
        bytes[dataOffset] = u8(length & 0xFF);
        bytes[dataOffset + 1] = u8(length >> 8);
        reader = readerOver(bytes);
        EXPECT_EQ("<none>", entryText(reader, "ref.txt")) << length;
        reader->drop();
    }
    // A path whose stated length leaves out its terminator is still terminated.
    Bytes cut(good);
    // "inner.txt" has 9 characters. Only the low byte is set, as the high byte is already 0 for so
    // short a path.
    cut[dataOffset] = 9;
    // Replaces the stored zero behind the path; a reader that relied on it would look for
    // "inner.txtx".
    cut[dataOffset + 2 + 9] = 'x';
    reader = readerOver(cut);
    EXPECT_EQ("inner bytes", entryText(reader, "ref.txt"));
    reader->drop();
}

// ---- The ovapack command -----------------------------------------------------------------------

TEST(GameArchiveTool, PacksFilesScrambledPlainAndByReference)
{
    ASSERT_EQ(0, std::system("rm -rf pack && mkdir -p pack/in"));
    ASSERT_TRUE(writeDiskFile("pack/in/Menu.bsprite", "menu data"));
    ASSERT_TRUE(writeDiskFile("pack/in/level.bin", std::string(3000, 'L') + "end"));
    std::string message;
    // Files are packed plain until "-s", which scrambles the file after it, and "-r" takes an
    // entry name and a disk path joined by "=". Nothing creates videos/intro.mp4 here, so packing
    // a reference must not need its target.
    ASSERT_EQ(0, ov::tools::runOvaPack({"pack", "pack/out.ova", "pack/in/Menu.bsprite", "-s",
                                        "pack/in/level.bin", "-r", "video.mp4=videos/intro.mp4"},
                                       message))
        << message;
    io::IReadFile* file = io::createReadFile("pack/out.ova");
    ASSERT_NE(nullptr, file);
    CCustomPakReader* reader = new CCustomPakReader(file, true, true);
    file->drop();
    ASSERT_EQ(3, reader->getFileCount());
    // Found despite the folder and the different case because the reader was opened with both
    // options on.
    EXPECT_EQ("menu data", entryText(reader, "ui/menu.bsprite"));
    EXPECT_EQ(0u, reader->getFileInfo(reader->findFile("menu.bsprite"))->flags);
    EXPECT_EQ(1u, reader->getFileInfo(reader->findFile("level.bin"))->flags);
    // 3003 bytes are 750 groups of four and a rest of three, so "end" checks that the tail is
    // unscrambled too.
    EXPECT_EQ(std::string(3000, 'L') + "end", entryText(reader, "level.bin"));
    // Only the flags are checked, as the file it refers to does not exist and could not be opened.
    EXPECT_EQ(2u, reader->getFileInfo(reader->findFile("video.mp4"))->flags);
    reader->drop();

    // 1 reports a well-formed command that could not be carried out, here for a missing input
    // file; 2, further down, reports an unknown or absent command.
    EXPECT_EQ(1, ov::tools::runOvaPack({"pack", "pack/x.ova", "pack/in/none"}, message));
    EXPECT_EQ(1, ov::tools::runOvaPack({"pack", "pack/x.ova", "-r", "noequals"}, message));
    EXPECT_EQ(2, ov::tools::runOvaPack({"unpack"}, message));
    EXPECT_EQ(2, ov::tools::runOvaPack({}, message));
}

TEST(GameArchiveTool, WriterRefusesWhatTheReaderCannotHold)
{
    OvaWriter writer;
    EXPECT_FALSE(writer.addPlain("", "x"));
    // The explicit length of 3 keeps the inner zero byte; without it the string would end after
    // "a" and be a valid name.
    EXPECT_FALSE(writer.addPlain(std::string("a\0b", 3), "x"));
    EXPECT_FALSE(writer.addDiskReference("r", ""));
    // The limit is 1022 characters, or 1023 bytes with the terminator, so this pair tests both
    // sides of it.
    EXPECT_FALSE(writer.addDiskReference("r", std::string(1023, 'p')));
    EXPECT_TRUE(writer.addDiskReference("r", std::string(1022, 'p')));
    // Refused calls leave nothing behind: only the one accepted reference counts.
    EXPECT_EQ(1u, writer.size());

    // An empty archive: a count of 0 and no entries.
    const Bytes empty = OvaWriter().finish();
    ASSERT_EQ(16u, empty.size());
    EXPECT_EQ(0u, getBE32(empty, 12));
    CCustomPakReader* reader = readerOver(empty);
    // A damaged archive also reports 0 entries, so this count alone does not tell an empty archive
    // from a refused one.
    EXPECT_EQ(0, reader->getFileCount());
    reader->drop();
}
