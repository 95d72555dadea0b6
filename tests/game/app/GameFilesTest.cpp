// The game's ".ova" archives: the data scrambler, the archive reader over archives from our
// writer and written by hand, corrupted archives, disk references and the ovapack command.
#include "engine/io/CReadFile.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomPakReader.h"
#include "game/app/CStrings.h"
#include "game/app/DataScrambler.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/PakWriter.h"
#include "tools/ova/lib/OvaPackCommand.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vantry;
using ov::test::Bytes;
using ov::test::memoryFile;
using ov::test::readAll;
using ov::test::writeDiskFile;
using ov::tools::OvaWriter;

namespace {

// Takes the bytes by value, so the caller's string stays as it was while the copy is changed in
// place, with source and target the same buffer. An empty string works too: &bytes[0] then refers
// to the terminator, and the length passed with it is 0.
std::string scrambleCopy(std::string bytes, unsigned seed, bool decode)
{
    if (decode)
        DECODE_XOR32(&bytes[0], unsigned(bytes.size()), &bytes[0], seed);
    else
        ENCODE_XOR32(&bytes[0], unsigned(bytes.size()), &bytes[0], seed);
    return bytes;
}

// Repeatable test data that covers the whole byte range. Because 37 is odd, 256 steps visit 256
// different values before the sequence repeats: it starts 11, 48, 85, and index 7 gives 270, which
// the mask turns into 14.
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
    io::IReadFile* file = ov::test::memoryFile(archive, "test.ova");
    CCustomPakReader* reader = new CCustomPakReader(file, ignoreCase, ignorePaths);
    // Gives up this function's reference once the reader has the file. The tests go on reading
    // through the reader afterwards, so the reader's own reference is what keeps the file open.
    // The caller owns the returned reader and has to drop it.
    file->drop();
    return reader;
}

std::string entryText(CCustomPakReader* reader, const char* name)
{
    return ov::test::entryText(reader, name);
}

// Overwrites four bytes already in the buffer, highest byte first: the shifts run 24, 16, 8, 0, so
// 1006 (0x3EE) becomes 00 00 03 EE. The buffer is not grown, so at + 3 has to lie inside it.
void putBE32(Bytes& bytes, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = u8(v >> (24 - 8 * i));
}

// The inverse of putBE32. The casts to u32 come before the shifts, so a top byte of 0x80 or more
// is not shifted into the sign bit of an int.
u32 getBE32(const Bytes& bytes, std::size_t at)
{
    return (u32(bytes[at]) << 24) | (u32(bytes[at + 1]) << 16) | (u32(bytes[at + 2]) << 8) |
           u32(bytes[at + 3]);
}

} // namespace

// ---- The scrambler ---------------------------------------------------------------------------

TEST(GameArchiveScrambler, EncodeThenDecodeRestoresEveryLength)
{
    // The smallest and largest seeds stand beside the one the archives use. The lengths 0 to 5
    // cover the empty buffer, less than one 32-bit word, exactly one word and a word with a byte
    // left over.
    const unsigned seeds[] = {0u, 1u, BuiltInKeys::GameArchiveSeed, 0xFFFFFFFFu};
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
            // Two empty strings are equal whatever the seed, so the checks that something changed
            // make sense from length 1 on.
            if (length > 0) {
                EXPECT_NE(plain, hidden) << "seed " << seed << " length " << length;
                // Decoding with the neighbouring seed must not bring the plain bytes back, which
                // shows that the seed really takes part. For 0xFFFFFFFF the neighbour wraps round
                // to 0.
                EXPECT_NE(plain, scrambleCopy(hidden, seed + 1, true))
                    << "another seed, seed " << seed << " length " << length;
            }
        }
    }
}

// The generator's state is shared between calls, so a decode that carried on from the current
// state would depend on whatever ran before it. Two decodes of the same 13 bytes with seed 77 have
// to agree although a number is drawn in between.
TEST(GameArchiveScrambler, EveryCallStartsFromItsSeed)
{
    const std::string bytes = patterned(13);
    const std::string first = scrambleCopy(bytes, 77, true);
    scrambler::getRand(0); // disturb the state between the calls
    EXPECT_EQ(first, scrambleCopy(bytes, 77, true));
}

// Values checked once with an independent implementation of the scrambler: they must not drift,
// or archives already built stop opening.
TEST(GameArchiveScrambler, KnownOutputsOfTheChosenConstants)
{
    // Seven bytes make one full 32-bit word and three left over, so the expected values pin down
    // the handling of the tail as well as that of whole words.
    char bytes[7] = {0, 1, 2, 3, 4, 5, 6};
    DECODE_XOR32(bytes, 7, bytes, 1);
    const unsigned char expected[7] = {0x6D, 0xD6, 0x85, 0x80, 0xB7, 0x83, 0x46};
    EXPECT_EQ(0, std::memcmp(expected, bytes, 7));

    // Fixes the start of the sequence for the three draws below. An argument of 0 returns the raw
    // number, while a positive one returns the remainder: the third raw number is 8669, so
    // getRand(100) has to give 69.
    scrambler::setSeed(0);
    EXPECT_EQ(44118, scrambler::getRand(0));
    EXPECT_EQ(18194, scrambler::getRand(0));
    EXPECT_EQ(8669 % 100, scrambler::getRand(100));
    for (int i = 0; i < 100; ++i) {
        // A remainder modulo 1 can only be 0. The call still draws a number, so the two kinds of
        // call alternate along one sequence.
        EXPECT_EQ(0, scrambler::getRand(1));
        const int r = scrambler::getRand(0);
        EXPECT_TRUE(r >= 0 && r <= 0xFFFF) << r;
    }
}

// ---- Reading archives --------------------------------------------------------------------------

TEST(GameArchive, EntriesAreSortedAndFoundByName)
{
    // The entries go in as b, c, a, but the indexes checked below follow the sorted order, so "a",
    // added third, is index 0. An index therefore says nothing about the order of adding.
    OvaWriter writer;
    writer.addPlain("b", "B");
    writer.addPlain("c", "C");
    writer.addPlain("a", "A");
    writer.addPlain("\xC3" "x", "high byte"); // sorts after the letters (unsigned bytes)
    CCustomPakReader* reader = readerOver(writer.finish());
    ASSERT_EQ(4, reader->getFileCount());
    EXPECT_EQ(0, reader->findFile("a"));
    EXPECT_EQ(1, reader->findFile("b"));
    EXPECT_EQ(2, reader->findFile("c"));
    EXPECT_EQ(3, reader->findFile("\xC3" "x"));
    EXPECT_EQ(-1, reader->findFile("d"));
    // A null name, an unknown name, the index just past the end (4 of 4) and a negative index are
    // ordinary requests: findFile answers -1 and openFile answers null.
    EXPECT_EQ(-1, reader->findFile(nullptr));
    EXPECT_EQ(nullptr, reader->openFile("d"));
    EXPECT_EQ(nullptr, reader->openFile(4));
    EXPECT_EQ(nullptr, reader->openFile(-1));
    EXPECT_EQ("A", entryText(reader, "a"));
    EXPECT_EQ("high byte", entryText(reader, "\xC3" "x"));
    reader->drop();
}

// One lookup: the name in the archive, the name asked for, the reader's two options and whether
// the pair has to match.
struct SNameCase
{
    const char* stored;
    const char* asked;
    bool ignoreCase;
    bool ignorePaths;
    bool found;
};

TEST(GameArchive, NameOptions)
{
    // With ignorePaths the folder part of the asked name is cut off, at either kind of slash:
    // "data/ui/menu.bsprite" is looked up as "menu.bsprite". A slash at the very start is no cut
    // point, so "/menu.bsprite" keeps it and matches just an entry stored with that slash.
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
        // A second entry makes the lookup choose by name. With one entry, a reader that answered
        // index 0 for everything would pass the rows that expect a match.
        writer.addPlain("aaa", "first");
        writer.addPlain(c.stored, "wanted");
        CCustomPakReader* reader = readerOver(writer.finish(), c.ignoreCase, c.ignorePaths);
        // Compared with 0 and not with a fixed index, because the position depends on the stored
        // name: "/menu.bsprite" sorts before "aaa" and gets index 0, "menu.bsprite" sorts after it
        // and gets index 1.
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
    // The entry's record shows how it is stored: flags 0 means the bytes lie in the archive as
    // they are, and dataOffset counts from the start of the archive file. That is why the raw
    // archive bytes can be compared with the data directly.
    const SCustomPakEntry* plainInfo = reader->getFileInfo(plainIndex);
    EXPECT_EQ(0u, plainInfo->flags);
    EXPECT_EQ(100u, plainInfo->dataSize);
    ASSERT_LE(plainInfo->dataOffset + 100u, archive.size());
    EXPECT_EQ(data, std::string(archive.begin() + plainInfo->dataOffset,
                                archive.begin() + plainInfo->dataOffset + 100));
    io::IReadFile* plain = reader->openFile(plainIndex);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(100, plain->getSize());
    // A plain entry does not report itself as a memory file even though the archive under it is
    // one here: it reads its range through the archive's file.
    EXPECT_FALSE(plain->isAllInMemory());
    EXPECT_STREQ("plain.bin", plain->getFileName());
    EXPECT_EQ(data, readAll(plain));

    const SCustomPakEntry* hiddenInfo = reader->getFileInfo(reader->findFile("hidden.bin"));
    // Flag 1 marks a scrambled entry. The stored range has the same 100 bytes in length but must
    // differ from the data, and openFile hands back a decoded copy in memory.
    EXPECT_EQ(1u, hiddenInfo->flags);
    EXPECT_NE(data, std::string(archive.begin() + hiddenInfo->dataOffset,
                                archive.begin() + hiddenInfo->dataOffset + 100));
    io::IReadFile* hidden = reader->openFile("hidden.bin");
    ASSERT_NE(nullptr, hidden);
    EXPECT_EQ(100, hidden->getSize());
    EXPECT_TRUE(hidden->isAllInMemory());
    EXPECT_STREQ("hidden.bin", hidden->getFileName());
    reader->drop(); // entries outlive their reader
    EXPECT_EQ(data, readAll(hidden));
    // The plain entry was read to its end above, so it is moved back first. That the seek and the
    // read work after the reader was dropped shows that the entry itself keeps the archive's file
    // alive. Positions count from the entry's start, so seek(10) leaves the last 90 of its 100
    // bytes.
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
    // Two names with their terminators, "zz" at 0 and "ab" at 3, make a block of 6 bytes. Each
    // name is scrambled on its own from the same seed and without its zero byte, so one name can
    // be decoded without the other.
    std::string names = std::string("zz") + '\0' + "ab" + '\0';
    ENCODE_XOR32(&names[0], 2, &names[0], BuiltInKeys::GameArchiveSeed);
    ENCODE_XOR32(&names[3], 2, &names[3], BuiltInKeys::GameArchiveSeed);
    // A header of four 32-bit words, then one record of four words for each of the two entries: 16
    // + 32 = 48 bytes. A record holds data offset, data size, name offset and flags, in that
    // order.
    Bytes archive(16 + 32, 0);
    putBE32(archive, 0, 0xDEADBEEF); // word 0: kept, not interpreted
    putBE32(archive, 4, 1000 + 6);   // word 1 - word 2 = 6, the name block's length
    // Just the difference of words 1 and 2 counts for the length, so 1000 is as good as any base
    // here. The name block itself follows the records, at 48, and not at 1000.
    putBE32(archive, 8, 1000);
    putBE32(archive, 12, 2);
    // "zz": 3 bytes at 59, name at 0, plain. "ab": 4 bytes at 54, name at 3, plain.
    putBE32(archive, 16, 59);
    putBE32(archive, 20, 3);
    putBE32(archive, 24, 0);
    putBE32(archive, 28, 0);
    putBE32(archive, 32, 54);
    putBE32(archive, 36, 4);
    putBE32(archive, 40, 3);
    putBE32(archive, 44, 0);
    archive.insert(archive.end(), names.begin(), names.end());
    // The names end at 54, so "ABCDxyz!" fills 54 to 61. The entry "ab" takes the 4 bytes at 54,
    // "ABCD", and "zz" the 3 bytes at 59, "yz!". The "x" at 58 belongs to neither, which shows
    // that the entries need not touch.
    const std::string data = "ABCDxyz!";
    archive.insert(archive.end(), data.begin(), data.end());
    ASSERT_EQ(62u, archive.size());

    CCustomPakReader* reader = readerOver(archive, false, false);
    ASSERT_EQ(2, reader->getFileCount());
    // The record of "zz" comes first in the table, so finding "ab" at index 0 shows that the
    // reader sorts records and moves their data ranges along with the names.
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
    std::function<void(Bytes&)> apply;
};

TEST(GameArchive, CorruptedHeadersAndTablesGiveNoEntries)
{
    OvaWriter writer;
    writer.addPlain("one.txt", "first entry");
    writer.addScrambled("two.txt", "second entry");
    writer.addPlain("three.txt", "third entry");
    const Bytes good = writer.finish();

    // With three entries the records start at 16, 32 and 48. In a record, +0 is the data offset,
    // +4 the size and +8 the name offset. A cut to 40 bytes leaves one and a half records. Sums
    // and differences can also leave the 32-bit range: 0xFFFFFFF0 + 0x20 wraps to 0x10, which
    // looks like a range inside the file, and 0x7FFFFFFF - 0x80000001 is 0xFFFFFFFE, which is -2
    // as a signed number.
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
        // A fresh copy for each case, so that one corruption is tested at a time.
        Bytes bytes(good);
        c.apply(bytes);
        CCustomPakReader* reader = readerOver(bytes);
        // One bad record costs the whole archive: the count is 0 and neither a name nor an index
        // opens anything, even where the damage is confined to another entry's record.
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
    // The writer puts the name block's own position in word 2, so block + 1 and block + 3 are the
    // two zero bytes. A name's length has to come from where the next one starts or the block
    // ends: "a" runs from 0 to the offset 2 of "b", less one byte for the terminator, and "b" from
    // 2 to the end at 4.
    bytes[block + 1] = 'x';
    bytes[block + 3] = 'y';
    CCustomPakReader* reader = readerOver(bytes);
    ASSERT_EQ(2, reader->getFileCount());
    EXPECT_EQ("A", entryText(reader, "a"));
    EXPECT_EQ("B", entryText(reader, "b"));
    reader->drop();

    // A reader built on a null file is usable and empty: it counts no entries, opens none and can
    // be dropped as usual.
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
        ASSERT_EQ(0, std::system("rm -rf refs && mkdir -p refs/sub"));
        ASSERT_TRUE(writeDiskFile("refs/sub/inner.txt", "inner bytes"));
        ASSERT_TRUE(writeDiskFile("refs/outside.txt", "outside"));
        // Kept before the change of directory, because TearDown needs an absolute path back.
        // Without the way back, the next test would build its relative folders inside refs/sub.
        root = ov::test::currentDirectory();
        ASSERT_EQ(0, chdir("refs/sub"));
    }
    void TearDown() override { ASSERT_EQ(0, chdir(root.c_str())); }

    std::string root;
};

struct SReferenceCase
{
    const char* path;
    const char* expected; // null: the entry opens as null
};

TEST_F(GameArchiveDiskReference, OpensOnlyExistingFilesInsideTheDataFolder)
{
    // The table below holds a pointer into this string, so the string has to stay alive and
    // unchanged for as long as the table is used.
    const std::string absolute = root + "/refs/sub/inner.txt";
    // The refused paths other than "missing.txt" are turned down for their form. "../outside.txt"
    // and the absolute path name files that exist, so a null there cannot come from a missing
    // file. "x/../../outside.txt" enters one folder and leaves two, which ends one level above the
    // data folder.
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
        // The writer accepts all of these paths; whether a reference may be followed is decided
        // when the entry is opened.
        ASSERT_TRUE(writer.addDiskReference("ref.txt", c.path)) << c.path;
        CCustomPakReader* reader = readerOver(writer.finish());
        EXPECT_EQ(2u, reader->getFileInfo(0)->flags);
        io::IReadFile* file = reader->openFile("ref.txt");
        if (c.expected) {
            ASSERT_NE(nullptr, file) << c.path;
            // The opened file carries the entry's name, not the path it was read from, so a caller
            // sees no difference between a reference and stored data.
            EXPECT_STREQ("ref.txt", file->getFileName());
            EXPECT_EQ(s32(std::strlen(c.expected)), file->getSize());
            EXPECT_EQ(c.expected, readAll(file)) << c.path;
            file->drop();
        } else {
            EXPECT_EQ(nullptr, file) << c.path;
            // Reached with a file just when the expectation above has failed. EXPECT does not stop
            // the test, so the reference is released here.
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
    // Word 0 of the first record. The data of a reference starts with a 16-bit length, low byte
    // first, unlike the table's words, and the path follows it.
    const std::size_t dataOffset = getBE32(good, 16);

    Bytes both(good);
    // Byte 28 is the flags word of the first record, 16 + 12, and 3 combines the flags 1 and 2.
    // The path was stored unscrambled, so decoding it would produce a name that is not on the
    // disk.
    putBE32(both, 28, 3); // scrambled and a disk reference: the reference wins
    CCustomPakReader* reader = readerOver(both);
    EXPECT_EQ("inner bytes", entryText(reader, "ref.txt"));
    reader->drop();

    // Lengths that must not be believed: none at all, two with the top bit set, 2000, which is
    // above the longest path the writer takes (1022), and 200, which is below that limit but runs
    // past the end of this small entry.
    const u16 badLengths[] = {0, 0xFFFF, 0x8000, 2000, 200};
    for (u16 length : badLengths) {
        Bytes bytes(good);
        bytes[dataOffset] = u8(length & 0xFF);
        bytes[dataOffset + 1] = u8(length >> 8);
        reader = readerOver(bytes);
        EXPECT_EQ("<none>", entryText(reader, "ref.txt")) << length;
        reader->drop();
    }
    // A path whose stated length leaves out its terminator is still terminated.
    Bytes cut(good);
    // "inner.txt" has 9 characters, so a length of 9 leaves out the stored zero byte at 2 + 9.
    // That byte is overwritten with 'x': a reader that ran on to the next zero byte would ask for
    // "inner.txtx".
    cut[dataOffset] = 9;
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
    // A distinct tail after 3000 equal bytes makes a cut or shifted entry visible in the
    // comparison below.
    ASSERT_TRUE(writeDiskFile("pack/in/level.bin", std::string(3000, 'L') + "end"));
    std::string message;
    // The three ways in: a bare path packs the file as it is, "-s" scrambles the file after it,
    // and "-r" takes "name=path" and stores the path alone. videos/intro.mp4 does not exist here,
    // so packing a reference does not need its target.
    ASSERT_EQ(0, ov::tools::runOvaPack({"pack", "pack/out.ova", "pack/in/Menu.bsprite", "-s",
                                        "pack/in/level.bin", "-r", "video.mp4=videos/intro.mp4"},
                                       message))
        << message;
    io::IReadFile* file = io::createReadFile("pack/out.ova");
    ASSERT_NE(nullptr, file);
    CCustomPakReader* reader = new CCustomPakReader(file, true, true);
    file->drop();
    ASSERT_EQ(3, reader->getFileCount());
    EXPECT_EQ("menu data", entryText(reader, "ui/menu.bsprite"));
    EXPECT_EQ(0u, reader->getFileInfo(reader->findFile("menu.bsprite"))->flags);
    EXPECT_EQ(1u, reader->getFileInfo(reader->findFile("level.bin"))->flags);
    EXPECT_EQ(std::string(3000, 'L') + "end", entryText(reader, "level.bin"));
    EXPECT_EQ(2u, reader->getFileInfo(reader->findFile("video.mp4"))->flags);
    reader->drop();

    // The command returns 1 when a known command fails on its input, here a missing file or a
    // reference without "=". It returns 2 when the command itself is unknown or absent.
    EXPECT_EQ(1, ov::tools::runOvaPack({"pack", "pack/x.ova", "pack/in/none"}, message));
    EXPECT_EQ(1, ov::tools::runOvaPack({"pack", "pack/x.ova", "-r", "noequals"}, message));
    EXPECT_EQ(2, ov::tools::runOvaPack({"unpack"}, message));
    EXPECT_EQ(2, ov::tools::runOvaPack({}, message));
}

TEST(GameArchiveTool, WriterRefusesWhatTheReaderCannotHold)
{
    OvaWriter writer;
    EXPECT_FALSE(writer.addPlain("", "x"));
    // The length is given because a string built from the bare literal would stop at the zero
    // byte. Stored names end at a zero byte, so one in the middle would cut the name short.
    EXPECT_FALSE(writer.addPlain(std::string("a\0b", 3), "x"));
    EXPECT_FALSE(writer.addDiskReference("r", ""));
    // The limit from both sides: 1023 characters are refused and 1022 accepted. The size of 1
    // afterwards shows that the refused calls left nothing behind in the writer.
    EXPECT_FALSE(writer.addDiskReference("r", std::string(1023, 'p')));
    EXPECT_TRUE(writer.addDiskReference("r", std::string(1022, 'p')));
    EXPECT_EQ(1u, writer.size());

    // An empty archive: a count of 0 and no entries.
    const Bytes empty = OvaWriter().finish();
    ASSERT_EQ(16u, empty.size());
    EXPECT_EQ(0u, getBE32(empty, 12));
    CCustomPakReader* reader = readerOver(empty);
    EXPECT_EQ(0, reader->getFileCount());
    reader->drop();
}

// The game's file system: per-GPU variants of texture, model, batch, segment and shader names
// for each maker group and OpenGL ES version, existence, lookup order over the game archives,
// the engine's archives and the disk, and adding and removing game archives.
namespace {

// Says yes to one maker flag and no to the others, so a test can put the file system into a chosen
// maker group. A value that matches no flag stands for an unknown maker.
class FakeDevice : public IGraphicsDeviceInfo
{
public:
    FakeDevice(int makerFlag, bool gles2) : m_maker(makerFlag), m_gles2(gles2) {}
    bool isDeviceMaker(E_DEVICE_MAKER_FLAG flag) const override { return int(flag) == m_maker; }
    bool isOpenGLES2() const override { return m_gles2; }

private:
    int m_maker = -1;
    bool m_gles2 = false;
};

// The low-detail shader switch has no setter in the game; a test subclass reaches it.
class TestFileSystem : public CCustomFileSystem
{
public:
    void setLowDetailShaders(bool on) { LowDetailShaders = on ? 1 : 0; }
};

const int NoMaker = -1;

// Each test runs in a fresh folder of its own, which is the working directory of the process
// (the file system's own working directory stays empty).
class GameFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start = ov::test::currentDirectory();
        ASSERT_EQ(0, std::system("rm -rf gfs && mkdir gfs"));
        ASSERT_EQ(0, chdir("gfs"));
        fs.reset(new TestFileSystem());
    }
    // The file system is released before the directory changes back, so the archives it holds are
    // closed while their folder is still the working directory.
    void TearDown() override
    {
        fs.reset();
        ASSERT_EQ(0, chdir(start.c_str()));
    }

    // An archive whose entries hold their own names as data.
    static void writeArchive(const std::string& path, const std::vector<std::string>& names)
    {
        OvaWriter writer;
        for (const std::string& n : names)
            ASSERT_TRUE(writer.addPlain(n, n));
        ASSERT_TRUE(writer.writeFile(path));
    }

    // The name of the entry that opened (entries hold their names), or "<null>".
    std::string opened(const char* name)
    {
        io::IReadFile* file = fs->createAndOpenFile(name);
        if (!file)
            return "<null>";
        const std::string text = readAll(file);
        file->drop();
        return text;
    }

    std::string start;
    boost::intrusive_ptr<TestFileSystem> fs;
};

// One request: the device and shader switch, the name asked, the entries the archive offers, the
// entry that has to open and the text that has to appear on standard output. An empty printed text
// means that no "File " line may appear.
struct SVariantCase
{
    int maker; // an E_DEVICE_MAKER_FLAG, or NoMaker
    bool gles2;
    bool lowShaders;
    const char* asked;
    std::vector<std::string> archive;
    const char* expected; // the entry opened, or "<null>"
    const char* printed;
};

TEST_F(GameFileSystem, OpensTheVariantOfEachMakerGroupAndGLVersion)
{
    // The archive often holds several candidates, so the one that opens shows the order of the
    // search. For LG on ES 1, "b.dds" is tried as "b_gl1.dxt" and then "b.dxt", and an offered
    // "b.dds" is passed over. The new extension replaces everything from the old one on:
    // "x.tga.bak" becomes "x.atc". For "q.tga.psd" the cut is at ".psd" although ".tga" stands
    // earlier, because the order of the extension list decides and not the position in the name.
    const SVariantCase Cases[] = {
        // PVR group: SAMSUNG / PLAYBOOK and MOTOROLA.
        {EDMF_SAMSUNG_PLAYBOOK, true, false, "tex/wall.tga", {"wall.pvr", "wall_gl1.pvr"}, "wall.pvr", ""},
        {EDMF_SAMSUNG_PLAYBOOK, false, false, "tex/wall.tga", {"wall.pvr", "wall_gl1.pvr"}, "wall_gl1.pvr", ""},
        {EDMF_SAMSUNG_PLAYBOOK, false, false, "tex/wall.tga", {"wall.pvr"}, "wall.pvr", ""},
        {EDMF_MOTOROLA, true, false, "w.psd", {"w.pvr", "w.atc"}, "w.pvr", ""},
        {EDMF_MOTOROLA, true, false, "w.psd", {"w.atc"}, "<null>", ""},
        // ATC group: HTC and SHARP, also any other maker and none.
        {EDMF_HTC, true, false, "a.png.tga", {"a.png.atc", "a.png.pvr"}, "a.png.atc", ""},
        {EDMF_HTC, true, false, "a.png.tga", {"a.png.pvr"}, "a.png.pvr", ""},
        {EDMF_HTC, true, false, "x.tga.bak", {"x.atc"}, "x.atc", ""},
        {EDMF_SHARP, false, false, "b.TGA", {"b_gl1.atc", "b.atc"}, "b_gl1.atc", ""},
        {EDMF_SHARP, true, false, "b.TGA", {"b_gl1.atc", "b.atc"}, "b.atc", ""},
        {NoMaker, true, false, "c.dds", {"c.atc", "c.pvr"}, "c.atc", ""},
        {NoMaker, false, false, "c.dds", {"c.pvr"}, "c.pvr", ""},
        {EDMF_UNUSED, true, false, "c.dds", {"c.atc"}, "c.atc", ""},
        // DXT group: LG / LGE.
        {EDMF_LG, false, false, "b.dds", {"b_gl1.dxt", "b.dxt"}, "b_gl1.dxt", "File b_gl1.dxt\n"},
        {EDMF_LG, false, false, "b.dds", {"b.dxt", "b.dds"}, "b.dxt", "File b_gl1.dxt\n"},
        {EDMF_LG, false, false, "b.dds", {"b.dds"}, "<null>", "File b_gl1.dxt\n"},
        {EDMF_LG, true, false, "b.dds", {"b_gl1.dxt", "b.dxt"}, "b.dxt", ""},
        {EDMF_LG, true, false, "b.dds", {"b.pvr", "b.atc"}, "<null>", ""},
        // The first extension of the list found, at its first occurrence.
        {EDMF_HTC, true, false, "q.tga.psd", {"q.tga.atc", "q.atc"}, "q.tga.atc", ""},
        // Models, batches and segments: the GL variant first, then the name asked.
        {NoMaker, true, false, "ship.bdae", {"ship_gl2.bdae", "ship.bdae"}, "ship_gl2.bdae", ""},
        {NoMaker, true, false, "ship.bdae", {"ship.bdae", "ship_gl1.bdae"}, "ship.bdae", ""},
        {NoMaker, false, false, "ship.bdae", {"ship_gl1.bdae", "ship_gl2.bdae"}, "ship_gl1.bdae", ""},
        {NoMaker, true, false, "level.batch", {"level_gl2.batch", "level.batch"}, "level_gl2.batch", ""},
        {NoMaker, false, false, "level.batch", {"level.batch", "level_gl2.batch"}, "level.batch", ""},
        {NoMaker, false, false, "zone1.btsegs", {"zone1_gl1.btsegs", "zone1.btsegs"}, "zone1_gl1.btsegs", ""},
        {NoMaker, true, false, "zone1.btsegs", {"zone1.btsegs"}, "zone1.btsegs", ""},
        {NoMaker, true, false, "m.bdae", {}, "<null>", ""},
        // Shaders: as named, unless the low-detail switch is on.
        {NoMaker, true, false, "fx.glsl", {"fx.glsl", "fx_LOW.glsl"}, "fx.glsl", ""},
        {NoMaker, true, true, "fx.glsl", {"fx.glsl", "fx_LOW.glsl"}, "fx_LOW.glsl", ""},
        {NoMaker, true, true, "fx.glsl", {"fx.glsl"}, "fx.glsl", ""},
        // Anything else as asked.
        {EDMF_LG, false, false, "menu.bsprite", {"menu.bsprite"}, "menu.bsprite", ""},
        {EDMF_LG, false, false, "menu.png", {"menu.pvr"}, "<null>", ""},
    };
    // The "File" line of the DXT group's first candidate is information: shown with OV_LOG=info.
    setenv("OV_LOG", "info", 1);
    for (const SVariantCase& c : Cases) {
        const std::string row = std::string(c.asked) + " maker " + std::to_string(c.maker) +
                                (c.gles2 ? " ES2" : " ES1") + (c.lowShaders ? " low" : "");
        // Starts over for each row. Archives stay in the file system until removed and the first
        // added is searched first, so an earlier row's archive would answer in place of this
        // one's.
        fs.reset(new TestFileSystem());
        FakeDevice device(c.maker, c.gles2);
        fs->setGraphicsDeviceInfo(&device);
        fs->setLowDetailShaders(c.lowShaders);
        writeArchive("case.ova", c.archive);
        ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true)) << row;
        // Captures just the opening. Messages from adding the archive above stay outside and
        // cannot be mistaken for the search's own output.
        testing::internal::CaptureStdout();
        const std::string got = opened(c.asked);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expected, got) << row;
        EXPECT_NE(std::string::npos, printed.find(c.printed)) << row << ": " << printed;
        // Searching for an empty text succeeds at position 0, so the check above proves nothing
        // for these rows. This one makes sure that they did not print a candidate.
        if (!*c.printed) {
            EXPECT_EQ(std::string::npos, printed.find("File ")) << row << ": " << printed;
        }
        // Releases the file system while the device it was given is still alive; the device ends
        // with this pass of the loop.
        fs.reset();
    }
    // By default a run prints its warnings and errors only.
    unsetenv("OV_LOG");
    fs.reset(new TestFileSystem());
    FakeDevice device(EDMF_LG, false);
    fs->setGraphicsDeviceInfo(&device);
    // The same search as in the DXT rows: the first candidate "b_gl1.dxt" is missing and "b.dxt"
    // opens. With OV_LOG unset, the line about the first candidate must not show up.
    writeArchive("case.ova", {"b.dxt"});
    ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true));
    testing::internal::CaptureStdout();
    EXPECT_EQ("b.dxt", opened("b.dds"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    fs.reset();
}

TEST_F(GameFileSystem, TexturesAreNeverOpenedUnderTheNameAsked)
{
    ASSERT_TRUE(writeDiskFile("b.dds", "b.dds"));
    ASSERT_TRUE(writeDiskFile("a.tga", "a.tga"));
    // On ES 2 the DXT group looks for "b.dxt" and "a.dxt". The files that exist under exactly the
    // names asked are therefore not opened, and both requests give null.
    FakeDevice lg(EDMF_LG, true);
    fs->setGraphicsDeviceInfo(&lg);
    EXPECT_EQ("<null>", opened("b.dds"));
    EXPECT_EQ("<null>", opened("a.tga"));
    // A variant on disk is found behind the game archives.
    ASSERT_TRUE(writeDiskFile("b.dxt", "b.dxt on disk"));
    EXPECT_EQ("b.dxt on disk", opened("b.dds"));
}

// One existence check, with the names placed in the game archive and on the disk kept apart,
// because for some extensions the place changes the answer.
struct SExistCase
{
    int maker;
    const char* asked;
    std::vector<std::string> archive;
    std::vector<std::string> disk;
    bool exists;
};

TEST_F(GameFileSystem, ExistenceFollowsTheMakerGroupWithoutGLVariants)
{
    // The answer can differ from what opening does. With "ship_gl2.bdae" alone in the archive,
    // existFile says no for "ship.bdae", while an ES 2 device would open that variant. In the same
    // way "a_gl1.pvr" does not count for "a.tga". A caller that skips the opening after a false
    // answer can miss such a file.
    const SExistCase Cases[] = {
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.pvr"}, {}, true},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {}, {"a.pvr"}, true},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.tga", "a_gl1.pvr"}, {"a.tga"}, false},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.atc"}, {}, false},
        {EDMF_HTC, "a.tga", {"a.atc"}, {}, true},
        {EDMF_HTC, "a.tga", {"a.pvr"}, {}, true},
        {EDMF_HTC, "a.tga", {}, {"a.pvr"}, true},
        // Kept as the game does it: an ".atc" outside the game archives is not asked for.
        {EDMF_HTC, "a.tga", {}, {"a.atc"}, false},
        {NoMaker, "a.psd", {"a.atc"}, {}, true},
        {EDMF_LG, "a.dds", {"a.dxt"}, {}, true},
        {EDMF_LG, "a.dds", {}, {"a.dxt"}, true},
        {EDMF_LG, "a.dds", {"a.pvr", "a.dds"}, {"a.dds"}, false},
        {NoMaker, "ship.bdae", {"ship_gl2.bdae"}, {}, false},
        {NoMaker, "ship.bdae", {"ship.bdae"}, {}, true},
        {NoMaker, "ship.bdae", {}, {"ship.bdae"}, true},
        {NoMaker, "menu.bsprite", {}, {}, false},
    };
    for (const SExistCase& c : Cases) {
        const std::string row = std::string(c.asked) + " maker " + std::to_string(c.maker);
        // Clears what the row before left on the disk, where an old "a.pvr" would turn a false
        // answer into true. The command works on the current directory, so it depends on SetUp
        // having moved into gfs; a fatal failure there keeps the test body from running.
        ASSERT_EQ(0, std::system("rm -f ./*"));
        fs.reset(new TestFileSystem());
        FakeDevice device(c.maker, true);
        fs->setGraphicsDeviceInfo(&device);
        writeArchive("case.ova", c.archive);
        for (const std::string& d : c.disk)
            ASSERT_TRUE(writeDiskFile(d, "disk"));
        ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true)) << row;
        EXPECT_EQ(c.exists, fs->existFile(c.asked)) << row;
        // The overload for core::stringc has to agree with the one for a C string.
        EXPECT_EQ(c.exists, fs->existFile(core::stringc(c.asked))) << row;
        fs.reset();
    }
}

TEST_F(GameFileSystem, WithoutDeviceInfoNoMakerAndOpenGLES1)
{
    // Nothing was set, so the defaults apply: the ATC group and ES 1. The "_gl1" entries below
    // therefore win over "t.atc" and "m_gl2.bdae".
    EXPECT_EQ(CCustomFileSystem::ETG_ATC, fs->getTextureGroup());
    EXPECT_FALSE(fs->isOpenGLES2());
    writeArchive("case.ova", {"t_gl1.atc", "t.atc", "m_gl1.bdae", "m_gl2.bdae"});
    ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true));
    EXPECT_EQ("t_gl1.atc", opened("t.tga"));
    EXPECT_EQ("m_gl1.bdae", opened("m.bdae"));
}

// ---- Lookup order and the archive list --------------------------------------------------------

TEST_F(GameFileSystem, GameArchivesComeFirstFirstAddedFirst)
{
    OvaWriter first, second;
    first.addPlain("same.txt", "first ova");
    second.addPlain("same.txt", "second ova");
    second.addPlain("only2.txt", "only in the second");
    ASSERT_TRUE(first.writeFile("first.ova"));
    ASSERT_TRUE(second.writeFile("second.ova"));
    ASSERT_TRUE(writeDiskFile("same.txt", "disk"));
    ASSERT_TRUE(writeDiskFile("a.pak", ov::tools::writePak({{"same.txt", "pak"}})));
    // The pak goes in before both game archives and still comes after them: the kind of archive
    // decides first, and the order of adding counts among archives of one kind.
    ASSERT_TRUE(fs->addPakFileArchive("a.pak", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("first.ova", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("second.ova", true, true));

    EXPECT_EQ("first ova", opened("data/SAME.TXT"));
    EXPECT_EQ("only in the second", opened("only2.txt"));
    EXPECT_TRUE(fs->existFile("only2.txt"));
    // Removing the archives one by one uncovers the next place in the order, from the first game
    // archive to the second, the pak and the disk.
    EXPECT_TRUE(fs->removeFileArchive("first.ova"));
    EXPECT_EQ("second ova", opened("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("second.ova"));
    EXPECT_EQ("pak", opened("same.txt"));
    EXPECT_FALSE(fs->existFile("only2.txt"));
    // No game archive of that name left: the engine's archives answer.
    EXPECT_TRUE(fs->removeFileArchive("a.pak"));
    EXPECT_EQ("disk", opened("same.txt"));
    // The archive is already gone, so a second removal finds nothing and says so.
    EXPECT_FALSE(fs->removeFileArchive("second.ova"));
}

TEST_F(GameFileSystem, RemovingAnArchiveAddedTwiceRemovesTheLastAdded)
{
    // Two different archives under one name: the first "dup.ova" comes from inside an outer
    // game archive, the second, once the outer one is gone, from the disk.
    OvaWriter older;
    older.addPlain("x.txt", "older");
    const std::vector<unsigned char> olderBytes = older.finish();
    OvaWriter outer;
    outer.addPlain("dup.ova", std::string(olderBytes.begin(), olderBytes.end()));
    ASSERT_TRUE(outer.writeFile("outer.ova"));
    OvaWriter newer;
    newer.addPlain("x.txt", "newer");
    newer.addPlain("y.txt", "only newer");
    ASSERT_TRUE(newer.writeFile("dup.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("outer.ova", true, true));
    // "dup.ova" exists inside outer.ova and on the disk, and the game archives are searched first,
    // so this adds the older one.
    ASSERT_TRUE(fs->addCustomPakArchive("dup.ova", true, true));
    // The older archive stays usable after its container is removed, since an opened entry
    // outlives its reader. With outer.ova gone, the next request for "dup.ova" reaches the newer
    // file on the disk.
    ASSERT_TRUE(fs->removeFileArchive("outer.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("dup.ova", true, true));

    EXPECT_EQ("older", opened("x.txt"));
    EXPECT_EQ("only newer", opened("y.txt"));
    // Lookup and removal work from opposite ends of the list. The older archive answers for
    // "x.txt" because it was added first, while removal takes the newer one, so "y.txt" disappears
    // and "x.txt" keeps its text.
    EXPECT_TRUE(fs->removeFileArchive("dup.ova"));
    EXPECT_EQ("older", opened("x.txt"));
    EXPECT_EQ("<null>", opened("y.txt"));
    EXPECT_TRUE(fs->removeFileArchive("dup.ova"));
    EXPECT_EQ("<null>", opened("x.txt"));
}

TEST_F(GameFileSystem, AddingArchives)
{
    vantry::test::CCapturingLogger logged;
    // A missing archive is an ordinary failure: the call returns false and the log names the file.
    EXPECT_FALSE(fs->addCustomPakArchive("missing.ova", true, true));
    const std::string printed = logged.text();
    EXPECT_NE(std::string::npos,
              printed.find("Could not open file. CustomPakArchive not added missing.ova"))
        << printed;

    // An archive inside a game archive already added opens from there, plain or scrambled.
    OvaWriter inner;
    inner.addScrambled("deep.txt", "inside the inner archive");
    const std::vector<unsigned char> innerBytes = inner.finish();
    const std::string innerText(innerBytes.begin(), innerBytes.end());
    OvaWriter outer;
    outer.addPlain("inner.ova", innerText);
    outer.addScrambled("hidden.ova", innerText);
    ASSERT_TRUE(outer.writeFile("outer.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("outer.ova", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("inner.ova", true, true));
    EXPECT_EQ("inside the inner archive", opened("deep.txt"));
    EXPECT_TRUE(fs->removeFileArchive("inner.ova"));
    // The bytes of inner.ova are still in outer.ova, but an archive inside another is just data
    // until it is added itself, so "deep.txt" is out of reach again.
    EXPECT_EQ("<null>", opened("deep.txt"));
    ASSERT_TRUE(fs->addCustomPakArchive("hidden.ova", true, true));
    EXPECT_EQ("inside the inner archive", opened("deep.txt"));

    // An archive whose table does not fit the file is refused with a message; an empty one
    // is added.
    const std::vector<unsigned char> whole = inner.finish();
    OvaWriter cut;
    // The entry "cut.ova" is intact as an entry of holder.ova; what it contains is the first half
    // of an archive. It opens normally and the refusal comes from reading it as an archive.
    cut.addPlain("cut.ova", std::string(whole.begin(), whole.begin() + long(whole.size() / 2)));
    ASSERT_TRUE(cut.writeFile("holder.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("holder.ova", true, true));
    vantry::test::CCapturingLogger logged2;
    EXPECT_FALSE(fs->addCustomPakArchive("cut.ova", true, true));
    const std::string refused = logged2.text();
    EXPECT_NE(std::string::npos, refused.find("The archive cut.ova is damaged")) << refused;
    writeArchive("empty.ova", {});
    // A reader counts 0 entries both for an empty archive and for a damaged one, so the count
    // alone cannot decide between adding and refusing.
    EXPECT_TRUE(fs->addCustomPakArchive("empty.ova", true, true));

    fs->Init();
    // The qualified name calls the engine's version directly, without virtual dispatch. After Init
    // the game's file system has to resolve a path just as its base class does.
    EXPECT_EQ(fs->CFileSystem::getAbsolutePath("x/y.txt"), fs->getAbsolutePath("x/y.txt"));
}

TEST_F(GameFileSystem, DiskReferencesOpenThroughTheFileSystem)
{
    ASSERT_TRUE(writeDiskFile("intro.mp4", "video bytes"));
    OvaWriter writer;
    writer.addDiskReference("intro.mp4", "intro.mp4");
    writer.addDiskReference("gone.mp4", "gone.mp4");
    ASSERT_TRUE(writer.writeFile("videos.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("videos.ova", true, true));
    EXPECT_EQ("video bytes", opened("intro.mp4"));
    // A reference whose file is missing opens as null, not as an empty file.
    EXPECT_EQ("<null>", opened("gone.mp4"));
    // The failed request leaves no trace: as soon as the file is on the disk, the same name opens.
    ASSERT_TRUE(writeDiskFile("gone.mp4", "x"));
    EXPECT_EQ("x", opened("gone.mp4"));
}

} // namespace

// String tables: files written by hand and by the writer, lookups by id and by name, and files
// with bad counts, lengths and offsets.
namespace {

// Appends the low 16 bits, low byte first. Negative numbers come out in two's complement, so -5 is
// stored as FB FF, and 65535 has the same bytes as -1.
void put16(Bytes& b, int v)
{
    b.push_back(u8(v & 0xFF));
    b.push_back(u8((v >> 8) & 0xFF));
}

// The count is written as given and is not taken from the list, so a test can state a count that
// does not match. An offset is the place where a text ends and the next begins; the first text
// starts at 0 and has no offset of its own.
Bytes offsetsFile(int count, const std::vector<int>& offsets)
{
    Bytes b;
    put16(b, count);
    for (int o : offsets)
        put16(b, o);
    return b;
}

// Each name follows its 16-bit length and has no terminator. As in offsetsFile, the count comes
// from the caller and may differ from the number of names written.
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

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Creates the three files, loads them and drops its references before it returns. The callers read
// the table after that, so what they see cannot depend on these references.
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
    // The texts lie in one block just as in the file, terminators included, so the third one
    // starts 10 bytes after the first.
    EXPECT_EQ(10, table.GetString(2) - table.GetString(0));

    // A name can be given with or without its "STR_" prefix. Otherwise it has to match exactly, in
    // case and in spaces.
    EXPECT_EQ(0, table.GetStringIdFromName("HELLO"));
    EXPECT_EQ(0, table.GetStringIdFromName("STR_HELLO"));
    EXPECT_EQ(2, table.GetStringIdFromName("DONE"));
    EXPECT_EQ(-1, table.GetStringIdFromName("done"));
    EXPECT_EQ(-1, table.GetStringIdFromName("BYE")); // the stored space still counts
    EXPECT_EQ(1, table.GetStringIdFromName("BYE "));
    EXPECT_EQ(-1, table.GetStringIdFromName(nullptr));

    char out[32];
    // The name's 8 stored characters are copied with the trailing space, the end is taken there,
    // and then the space is removed. The returned pointer is therefore one past the visible end of
    // "STR_BYE", so end - out is not the string's length for such a name.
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
    vantry::test::CCapturingLogger logged;
    // Three texts and two names are a mismatch that gets reported but not refused: the text
    // without a name can still be reached by its id.
    const int result = load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}),
                            namesFile(2, {"STR_A", "STR_B"}));
    const std::string printed = logged.text();
    EXPECT_EQ(0, result);
    EXPECT_EQ(" No of strings 3 , Maped 2 \n", printed);  // a whole line
    EXPECT_STREQ("Done", table.GetString(2));
    EXPECT_EQ(1, table.GetStringIdFromName("B"));
    char out[16] = "unchanged";
    // Text 2 exists but has no name. The buffer is emptied and its start returned, so the old
    // content cannot be taken for a name.
    EXPECT_EQ(out, table.GetStringNameFromId(2, out, sizeof(out)));
    EXPECT_STREQ("", out);

    // No names at all, or a negative name count: the texts still load.
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}), namesFile(0, {})));
    // The two names of the load before are gone, so a load without names does not leave the old
    // ones in place.
    EXPECT_EQ(0, table.GetNameCount());
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}), namesFile(-4, {})));
    EXPECT_STREQ("Bye", table.GetString(1));
}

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
    // Its count of 1 is below the three texts, which alone would be accepted, as the test above
    // shows. The refusal therefore comes from the length of -5.
    Bytes negativeLength;
    put16(negativeLength, 1);
    put16(negativeLength, -5);
    // The stored length says 8 characters, but 5 are left once the last 3 bytes are cut off.
    Bytes nameCutShort = namesFile(1, {"STR_LONG"});
    nameCutShort.resize(nameCutShort.size() - 3);
    // An offset may equal the size of the texts, 15, because the last one marks the end; 16 is one
    // too far. In {6, 65535, 15} the last offset is good, so checking the last one alone would not
    // catch the bad one in the middle.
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
        table.Unload();
        EXPECT_STREQ("", table.GetString(0)) << c.what;
    }
    CStrings table;
    io::IReadFile* t = memoryFile(texts);
    // Missing offset and name files are reported as a failed load. The caller keeps its reference
    // to the texts file and drops it itself.
    EXPECT_EQ(-1, table.Load(t, nullptr, nullptr));
    t->drop();
}

TEST(StringTable, IdsOutsideTheTableAndSmallBuffers)
{
    CStrings table;
    // The texts file does not end with a zero byte: the last text is terminated anyway.
    ASSERT_EQ(0, load(table, bytesOf("abc"), offsetsFile(1, {3}), namesFile(1, {"STR_LONGNAME"})));
    EXPECT_STREQ("abc", table.GetString(0));
    // An id outside the table gives an empty string and not null, whether it is one too high,
    // negative or above the signed 16-bit range.
    EXPECT_STREQ("", table.GetString(1));
    EXPECT_STREQ("", table.GetString(-1));
    EXPECT_STREQ("", table.GetString(40000));

    char out[5] = "xxxx";
    // Five bytes hold four characters and the terminator, so "STR_LONGNAME" is cut to "STR_" and
    // the returned pointer is the terminator at out + 4.
    EXPECT_EQ(out + 4, table.GetStringNameFromId(0, out, sizeof(out)));
    EXPECT_STREQ("STR_", out);
    char small[8] = "xxxxxxx";
    EXPECT_EQ(small, table.GetStringNameFromId(-1, small, sizeof(small)));
    EXPECT_STREQ("", small);
    EXPECT_EQ(small, table.GetStringNameFromId(1, small, sizeof(small)));
    // Without a buffer nothing can be written, and null comes back whatever size is passed along.
    EXPECT_EQ(nullptr, table.GetStringNameFromId(0, nullptr, 10));
}

TEST(StringTable, WriterRoundTripAndReload)
{
    std::vector<ov::tools::SStringTableEntry> entries;
    // The lengths run from 0 to 16 and repeat, so empty texts occur throughout. More than 255
    // entries make both bytes of the 16-bit count matter: 301 is 0x012D.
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
        // Many names begin with another one, as "STR_TEXT_10" does with "STR_TEXT_1", so the
        // lookup has to compare whole names to return the right id.
        EXPECT_EQ(int(i), table.GetStringIdFromName(entries[i].name.c_str())) << i;
    }
    // Loading again replaces everything.
    ASSERT_EQ(0, load(table, bytesOf(HandTexts), offsetsFile(3, {6, 10, 15}),
                      namesFile(3, {"STR_X", "STR_Y", "STR_Z"})));
    EXPECT_EQ(3, table.GetStringCount());
    EXPECT_EQ(-1, table.GetStringIdFromName("TEXT_1"));

    // What 16-bit offsets and counts cannot hold is refused.
    EXPECT_FALSE(ov::tools::writeStringTable({}, files));
    EXPECT_FALSE(ov::tools::writeStringTable({{"STR_BIG", std::string(70000, 'b')}}, files));
    EXPECT_FALSE(ov::tools::writeStringTable({{"STR_Z", std::string("a\0b", 3)}}, files));
    // The output was filled by the successful call earlier, so finding it empty shows that a
    // refused call clears it instead of leaving old tables to be written.
    EXPECT_TRUE(files.texts.empty());
}

TEST(StringTable, ToolWritesThePackFiles)
{
    ASSERT_EQ(0, std::system("rm -rf st && mkdir st"));
    std::FILE* f = std::fopen("st/main.txt", "wb");
    ASSERT_NE(nullptr, f);
    // Covers the input's special cases: a comment line, an empty line, a backslash followed by "n"
    // that has to become a line break, and a line ending in "\r\n" whose "\r" must not end up in
    // the text.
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
    // Goes from name to id to text. If the name were missing, the id of -1 would give an empty
    // string and the comparison would fail cleanly.
    EXPECT_STREQ("Play", table.GetString(table.GetStringIdFromName("PLAY")));
    EXPECT_STREQ("one\ntwo", table.GetString(table.GetStringIdFromName("TWO_LINES")));

    f = std::fopen("st/bad.txt", "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("STR_OK=fine\nno equals sign\n", f);
    std::fclose(f);
    // A line without "=" stops the whole command with 1, although the line before it is good, and
    // the message names the line so that the author of the text file can find it.
    EXPECT_EQ(1, ov::tools::runOvaPack({"strings", "MAIN", "EN", "st/bad.txt", "st"}, message));
    EXPECT_NE(std::string::npos, message.find("line 2")) << message;
}
