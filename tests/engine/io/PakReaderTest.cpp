// The PAK reader over archives written by our PAK writer and by hand.
#include "engine/io/CPakReader.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/PakWriter.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;
using ov::test::Bytes;
using ov::test::memoryFile;
using ov::test::entryText;
using ov::test::readAll;
using ov::tools::SPakEntry;
using ov::tools::writePak;

namespace {

// Builds small PAK archives in memory, opens them through a reader and checks which entries are
// listed, how lookups match and which bytes come back. Each archive goes through this helper,
// which wraps the bytes in a memory file, hands it to a new reader and drops its own reference, so
// the reader must hold one of its own. The caller drops the returned reader. Several tests then
// overwrite single bytes of a valid archive to see how the reader treats odd or broken sizes.
CPakReader* readerOver(const Bytes& archive, bool ignoreCase, bool ignorePaths)
{
    IReadFile* file = memoryFile(archive, "data/a.pak");
    CPakReader* reader = new CPakReader(file, ignoreCase, ignorePaths);
    file->drop();
    return reader;
}

} // namespace

TEST(PakReader, HandWrittenArchiveMatchesTheRecordLayout)
{
    // Header, 20 bytes of data at offset 12, then one record; written byte by byte.
    Bytes archive = {'P', 'A', 'C', 'K', 32, 0, 0, 0, 64, 0, 0, 0};
    const std::string data = "0123456789abcdefghij";
    // The 12 header bytes plus these 20 put the record at offset 32, the directory offset stored
    // in the header; its 64 is the length of one record.
    archive.insert(archive.end(), data.begin(), data.end());
    Bytes record(64, 0);
    const std::string name = "dir/e.txt";
    std::copy(name.begin(), name.end(), record.begin());
    // Data starts at 12, so offset 17 is the sixth data byte and the entry reads "56789". Both
    // fields are little-endian, so setting the low byte is enough.
    record[56] = 17; // offset 17, length 5
    record[60] = 5;
    archive.insert(archive.end(), record.begin(), record.end());
    // Paths are ignored here, so "e.txt" finds the entry without its folder, while the listing
    // still reports "dir/".
    CPakReader* reader = readerOver(archive, false, true);
    ASSERT_EQ(1u, reader->getFileCount());
    EXPECT_EQ("dir/", reader->getFileInfo(0)->path);
    IReadFile* f = reader->openFile("e.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(5, f->getSize());
    EXPECT_EQ(0, f->getPos());
    char buf[25];
    // Ten more data bytes and the record follow the entry in the archive, so only the entry's own
    // length can stop this read at 5.
    EXPECT_EQ(5, f->read(buf, 25));
    EXPECT_EQ("56789", std::string(buf, 5));
    EXPECT_STREQ("e.txt", f->getFileName());
    EXPECT_STREQ("data/a.pak/e.txt", f->getFullPath());
    f->drop();
    reader->drop();
}

TEST(PakReader, NameOptionsDecideLookups)
{
    const Bytes archive = writePak({{"Data/Tex.PNG", "tex"}, {"/a.txt", "a"}, {"dir/", ""}});
    struct SCase
    {
        bool ignoreCase, ignorePaths;
        const char* lookup;
        const char* expected;
    };
    static const SCase Cases[] = {
        {true, true, "tex.png", "tex"},
        {true, true, "TEX.PNG", "tex"},
        {true, true, "other/tex.png", "tex"},
        {true, true, "x\\y\\Tex.png", "tex"},
        {true, false, "Data/TEX.png", "tex"},
        {true, false, "tex.png", "<none>"},
        {false, true, "tex.png", "<none>"},
        {false, true, "Tex.PNG", "tex"},
        {true, true, "/a.txt", "a"}, // a leading slash is no folder part
        {true, true, "a.txt", "<none>"},
        {true, true, "", ""}, // "dir/" has an empty simple name
    };
    for (const SCase& c : Cases) {
        CPakReader* reader = readerOver(archive, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(c.expected, entryText(reader, c.lookup))
            << c.lookup << " case " << c.ignoreCase << " paths " << c.ignorePaths;
        reader->drop();
    }
}

TEST(PakReader, DirectoryLengthsAndLongNames)
{
    // Exactly fills the 56-byte name field, leaving no room for a terminating zero; the name must
    // end where the offset field begins.
    const std::string longName(56, 'n');
    Bytes archive = writePak({{longName, "L"}, {"b", "B"}, {"c", "C"}});
    CPakReader* all = readerOver(archive, false, false);
    ASSERT_EQ(3u, all->getFileCount());
    EXPECT_EQ(longName, all->getFileInfo(2)->simpleFileName.c_str());
    EXPECT_EQ("L", entryText(all, longName.c_str()));
    all->drop();
    struct SLength
    {
        u8 length;
        u32 entries;
    };
    for (const SLength& c : {SLength{63, 0}, SLength{64, 1}, SLength{130, 2}}) {
        // Overwrites the low byte of the directory length, 192 for three records. Only whole
        // 64-byte records count: 63 gives none, and 130 gives two with 2 bytes left over.
        archive[8] = c.length;
        CPakReader* reader = readerOver(archive, false, false);
        EXPECT_EQ(c.entries, reader->getFileCount()) << int(c.length);
        reader->drop();
    }
}

TEST(PakReader, SortsBytesAsSigned)
{
    // As a signed byte 0xE9 is -23, which sorts before 'a' at 97; unsigned it would come last.
    const Bytes archive = writePak({{"b", "1"}, {"\xE9t\xE9", "2"}, {"a", "3"}, {"ab", "4"}});
    CPakReader* reader = readerOver(archive, false, false);
    ASSERT_EQ(4u, reader->getFileCount());
    EXPECT_EQ("\xE9t\xE9", reader->getFileInfo(0)->simpleFileName);
    EXPECT_EQ("a", reader->getFileInfo(1)->simpleFileName);
    EXPECT_EQ("ab", reader->getFileInfo(2)->simpleFileName);
    EXPECT_EQ("2", entryText(reader, "\xE9t\xE9"));
    EXPECT_EQ("4", entryText(reader, "ab"));
    reader->drop();
}

TEST(PakReader, RefusesWhatDoesNotFitTheFile)
{
    const Bytes good = writePak({{"one", "111"}, {"two", "22"}});
    // Not a PAK (a ZIP), a directory past the end, a negative length, an entry past the end.
    Bytes zip = good;
    zip[1] = 'K';
    Bytes farDirectory = good;
    farDirectory[5] = 0x10;
    Bytes negative = good;
    negative[11] = 0x80;
    Bytes entryOutside = good;
    // The directory ends the archive, so the last 64 bytes are the second record and the 4 before
    // them the first one's length. Only that entry is refused; "two" stays listed.
    entryOutside[good.size() - 64 - 4 + 1] = 0x10; // first record's length: 4096 + 3
    struct SCase
    {
        const char* what;
        Bytes archive;
        u32 entries;
    };
    const SCase Cases[] = {
        {"zip", zip, 0}, {"far directory", farDirectory, 0}, {"negative", negative, 0},
        {"entry outside", entryOutside, 1}};
    // Must exist before the readers are made, as the errors checked below are logged while they
    // run.
    ov::test::CapturingLogger log;
    for (const SCase& c : Cases) {
        CPakReader* reader = readerOver(c.archive, false, false);
        EXPECT_EQ(c.entries, reader->getFileCount()) << c.what;
        reader->drop();
    }
    // The far and negative directories and the entry outside; a ZIP is simply no PAK.
    ASSERT_EQ(3u, log.errors.size());
    EXPECT_EQ("PAK entry lies outside the archive|one", log.errors[2]);
    // Every prefix of a valid archive opens without harm and lists only whole entries.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        CPakReader* reader = readerOver(Bytes(good.begin(), good.begin() + long(n)), false, false);
        EXPECT_EQ(n == good.size() ? 2u : 0u, reader->getFileCount()) << n;
        reader->drop();
    }
}

TEST(PakReader, EntriesOutliveTheReader)
{
    CPakReader* reader = readerOver(writePak({{"k", "kept"}}), false, false);
    IReadFile* f = reader->openFile("k");
    // The archive bytes were a temporary and the reader goes here, so the open entry alone must
    // keep its data reachable.
    reader->drop();
    EXPECT_EQ("kept", readAll(f));
    f->drop();
}

TEST(PakReader, DeletingThePathKeepsWhatFollowsTheLastSeparator)
{
    struct SCase
    {
        const char* name;
        const char* kept;
    };
    static const SCase Cases[] = {
        {"levels/l01/map.lvc", "map.lvc"}, {"sounds\\shot.ogg", "shot.ogg"},
        {"a/b\\c", "c"},                   {"plain.txt", "plain.txt"},
        {"/root.txt", "/root.txt"},        // a separator first only: unchanged
        {"dir/", ""},                      {"", ""},
    };
    for (const SCase& c : Cases) {
        core::stringc name(c.name);
        CPakReader::deletePathFromFilename(name);
        EXPECT_EQ(core::stringc(c.kept), name) << c.name;
    }
}
