// The ZIP writer and the ZIP reader: archives from the engine's writer, from our builder (deflated
// entries, data descriptors) and from Info-ZIP's zip program.
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/ZipBuilder.h"

#include "engine/core/heapsort.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace vantry;
using namespace vantry::io;
using ov::test::Bytes;
using ov::test::memoryFile;
using ov::test::entryText;
using ov::test::readAll;
using ov::test::zipWithEngineWriter;
using ov::tools::SZipBuildEntry;
using ov::tools::ZipBuilder;

namespace {

// Builds ZIP archives in memory and on disk, opens them with the reader and compares names, sizes,
// order and contents with what went in. The archives come from the engine's writer, whose raw
// bytes are checked too, from a builder that can deflate entries and put their sizes after the
// data, and from the external zip program. Readers, writers and files are reference counted, and
// some tests drop the reader while its entries are still open to show that those keep working.
// Archives written to disk land in the working directory.
CZipReader* zipReaderOver(const Bytes& archive, bool ignoreCase = true, bool ignorePaths = true,
                       u32 pool = 0)
{
    IReadFile* file = memoryFile(archive, "data/a.zip");
    CZipReader* reader = new CZipReader(file, ignoreCase, ignorePaths, pool);
    // The reader keeps its own reference to the file, so the caller has only the reader to drop.
    file->drop();
    return reader;
}

// Repeats an 18-character phrase and shifts its letters by 0, 1 or 2, changing every 1000
// characters. At i = 1000 the phrase index is 10, an 'm', and the shift is 1, which gives 'n'. The
// text compresses well, yet a block read from the wrong place tends to show. A shorter result is a
// prefix of a longer one, so tests can compare against substr().
std::string patterned(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += char("lorem ipsum dolor "[i % 18] + (i / 1000) % 3);
    return s;
}

// Reads a little-endian field: the bytes C2 41 24 35 give 0x352441C2. Each byte is widened to u32
// before the shift, so the top one never lands in the sign bit of an int. The caller must make
// sure that four bytes exist at the offset.
u32 le32(const Bytes& b, std::size_t at)
{
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

} // namespace

TEST(ZipWriter, OneEntryArchiveByteForByte)
{
    const Bytes zip = zipWithEngineWriter({{"a", "abc"}});
    // 30 bytes of local header, 1 of name, 3 of data, 46 of directory record, 1 of name again and
    // 22 of end record make 103.
    ASSERT_EQ(103u, zip.size());
    // After the signature and the version, the flags, the method (stored), the time and the date
    // are zero. The CRC of "abc" follows, then both sizes as 3, a name length of 1 and no extra
    // field. With the time fixed at zero, the same input gives the same bytes.
    const Bytes local = {0x50, 0x4B, 0x03, 0x04, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0xC2, 0x41, 0x24, 0x35, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(local, Bytes(zip.begin(), zip.begin() + 30));
    EXPECT_EQ("aabc", std::string(zip.begin() + 30, zip.begin() + 34));
    // The directory begins at 34, after header, name and data. In its record the CRC sits at 16,
    // the local header offset at 42 and the name at 46.
    EXPECT_EQ(0x02014B50u, le32(zip, 34));
    EXPECT_EQ(0x352441C2u, le32(zip, 34 + 16));
    EXPECT_EQ(0u, le32(zip, 34 + 42)); // local header offset
    EXPECT_EQ('a', zip[34 + 46]);
    // The end record counts one entry on this disk and one in total, then gives the directory's
    // size, 46 + 1 = 47, and its start, 34. It begins at 34 + 47 = 81.
    const Bytes end = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 34, 0, 0, 0, 0, 0};
    EXPECT_EQ(end, Bytes(zip.begin() + 81, zip.end()));

    // With no entries the archive is the end record alone, with zero counts, size and offset.
    const Bytes none = zipWithEngineWriter({});
    const Bytes emptyEnd = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(emptyEnd, none);

    const Bytes two = zipWithEngineWriter({{"first", "12345"}, {"", ""}});
    // The second record's local header offset: 30 + name 5 + data 5; an empty entry has CRC 0.
    const std::size_t secondRecord = 40 + 30 + 46 + 5;
    // The first entry takes 40 bytes and the empty one 30, so the directory starts at 70; the
    // first record is 51 bytes long, which puts the second at 121.
    EXPECT_EQ(40u, le32(two, secondRecord + 42));
    EXPECT_EQ(0u, le32(two, secondRecord + 16));
}

TEST(ZipWriter, FromReadFileTakesWhatRemainsAndClosesOnce)
{
    CMemoryWriteFile* out = new CMemoryWriteFile(0);
    CZipWriter* writer = new CZipWriter(out);
    IReadFile* source = memoryFile(patterned(50));
    // The file is added from its current position, so skipping 10 of the 50 bytes leaves an entry
    // of 40.
    source->seek(10, false);
    EXPECT_TRUE(writer->addNewFile("tail", source));
    source->drop();
    EXPECT_TRUE(writer->close());
    const u32 size = out->getBufferSize();
    writer->drop(); // the directory is not written a second time
    EXPECT_EQ(size, out->getBufferSize());
    // The bytes are copied out while the memory file is still alive, because its buffer goes with
    // it.
    const Bytes zip(out->getBuffer(), out->getBuffer() + size);
    out->drop();
    CZipReader* reader = zipReaderOver(zip);
    EXPECT_EQ(patterned(50).substr(10), entryText(reader, "tail"));
    reader->drop();
}

// An entry the 16-bit fields cannot describe is refused whole: the archive keeps reading back
// with every entry before it, and close() reports it incomplete.
TEST(ZipWriter, RefusesEntriesTheRecordsCannotHold)
{
    struct SCase
    {
        const char* what;
        std::size_t nameLength; // of the last entry
        u32 entries;            // including the last one
        bool accepted;
    };
    // Name length and entry count are 16-bit fields, so each pair of cases stands on both sides of
    // 0xFFFF = 65535.
    static const SCase Cases[] = {
        {"longest name", 0xFFFF, 2, true},
        {"name one byte too long", 0x10000, 2, false},
        {"65535 entries", 1, 0xFFFF, true},
        {"65536th entry", 1, 0x10000, false},
    };
    for (const SCase& c : Cases) {
        CMemoryWriteFile* out = new CMemoryWriteFile(0);
        CZipWriter* writer = new CZipWriter(out);
        // Adds one entry fewer than the case names, all called "k"; the entry under test then
        // comes last. Repeated names are accepted.
        for (u32 i = 0; i + 1 < c.entries; ++i)
            ASSERT_TRUE(writer->addNewFile("k", "kept", 4)) << c.what;
        const std::string last(c.nameLength, 'n');
        EXPECT_EQ(c.accepted, writer->addNewFile(last.c_str(), "last", 4)) << c.what;
        EXPECT_EQ(c.accepted, writer->close()) << c.what;
        const Bytes zip(out->getBuffer(), out->getBuffer() + out->getBufferSize());
        writer->drop();
        out->drop();
        const u32 written = c.accepted ? c.entries : c.entries - 1;
        // The count below is read at an offset from the end, so an archive shorter than an end
        // record must stop the test here.
        ASSERT_GE(zip.size(), 22u) << c.what;
        // The total entry count is at offset 10 of the 22-byte end record, which is 12 bytes
        // before the end as long as no archive comment follows.
        EXPECT_EQ(written, u32(zip[zip.size() - 12]) | u32(zip[zip.size() - 11]) << 8) << c.what;
        // Case and paths are kept as written, so the lookups below match the stored names exactly.
        CZipReader* reader = zipReaderOver(zip, false, false);
        EXPECT_EQ(written, reader->getFileCount()) << c.what;
        EXPECT_EQ("kept", entryText(reader, "k")) << c.what;
        EXPECT_EQ(c.accepted ? "last" : "<none>", entryText(reader, last.c_str())) << c.what;
        reader->drop();
    }
}

TEST(ZipReader, ReadsBackTheEngineWriter)
{
    const Bytes zip = zipWithEngineWriter(
        {{"Textures/Wall.PNG", "wall"}, {"b.txt", patterned(500)}, {"c", "c"}, {"", "nameless"}});
    CZipReader* reader = zipReaderOver(zip);
    ASSERT_EQ(4u, reader->getFileCount());
    // An empty name is a legal entry name and can be looked up like another.
    EXPECT_EQ("nameless", entryText(reader, ""));
    // When case and paths are ignored, the stored names are lowercased too, and the folder is
    // split off with its slash kept.
    const SZipFileEntry* wall = reader->getFileInfo(reader->findFile("wall.png"));
    EXPECT_EQ("textures/wall.png", wall->zipFileName);
    EXPECT_EQ("wall.png", wall->simpleFileName);
    EXPECT_EQ("textures/", wall->path);
    // The name asked for is reduced the same way: its case is folded and its folder dropped,
    // whichever of the two slashes separates it.
    for (const char* name : {"wall.png", "WALL.png", "any/dir\\Wall.png"})
        EXPECT_EQ("wall", entryText(reader, name)) << name;
    IReadFile* b = reader->openFile("b.txt");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(500, b->getSize());
    EXPECT_STREQ("b.txt", b->getFileName());
    EXPECT_STREQ("data/a.zip/b.txt", b->getFullPath());
    b->drop();
    // The flag changes the full path of files opened from now on: it is the entry's name alone,
    // without the archive's path in front.
    reader->Flags |= CZipReader::EF_REGISTERED;
    b = reader->openFile("b.txt");
    EXPECT_STREQ("b.txt", b->getFullPath());
    b->drop();
    EXPECT_EQ(-1, reader->findFile("missing"));
    EXPECT_EQ(nullptr, reader->openFile("missing"));
    reader->drop();

    // With paths kept, the bare file name no longer matches; the whole path does, still without
    // regard to case.
    CZipReader* keepPaths = zipReaderOver(zip, true, false);
    EXPECT_EQ("<none>", entryText(keepPaths, "wall.png"));
    EXPECT_EQ("wall", entryText(keepPaths, "TEXTURES/wall.png"));
    keepPaths->drop();
}

TEST(ZipReader, DeflatedEntriesAndDataDescriptors)
{
    ZipBuilder builder;
    // The two flags ask for deflate and for a data descriptor after the data; the last string is
    // the extra field.
    builder.add({"Dir/Packed.txt", patterned(20000), true, false, ""});
    builder.add({"late.bin", patterned(3000), true, true, ""});
    // A stored entry has no end mark in its data, so with a descriptor its length has to come from
    // a record. The extra field also moves the data 4 bytes further on.
    builder.add({"stored-late", "plain", false, true, std::string("\x01\x02\x03\x04", 4)});
    builder.add({std::string(2000, 'q'), "long name", false, false, ""});
    builder.add({"empty.txt", "", true, false, ""});
    CZipReader* reader = zipReaderOver(builder.finish(), true, true);
    ASSERT_EQ(5u, reader->getFileCount());
    IReadFile* packed = reader->openFile("packed.txt");
    ASSERT_NE(nullptr, packed);
    EXPECT_TRUE(packed->isAllInMemory());
    EXPECT_STREQ("dir/packed.txt", packed->getFileName()); // deflated: the stored name
    EXPECT_EQ(patterned(20000), readAll(packed));
    packed->drop();
    EXPECT_EQ(patterned(3000), entryText(reader, "late.bin"));
    EXPECT_EQ("plain", entryText(reader, "stored-late"));
    EXPECT_EQ("long name", entryText(reader, std::string(2000, 'q').c_str()));
    EXPECT_EQ("", entryText(reader, "empty.txt"));
    reader->drop();
}

TEST(ZipReader, CorruptEntriesOpenAsNullWithAnError)
{
    ZipBuilder builder;
    builder.add({"good.txt", patterned(4000), true, false, ""});
    builder.add({"bad.txt", patterned(4000), true, false, ""});
    builder.add({"odd.bin", "method", false, false, ""});
    Bytes zip = builder.finish();
    // Damage the second entry's deflate stream and give the third an unknown method.
    const std::size_t second = std::string(zip.begin(), zip.end()).find("bad.txt") + 7;
    // The first match of the name is in the local header, so adding its 7 characters reaches the
    // data. Ten bytes are left alone and the next thirty changed; XOR with a non-zero value alters
    // each of them.
    for (std::size_t i = second + 10; i < second + 40; ++i)
        zip[i] ^= 0x5A;
    // The name follows the 30-byte local header, and the method field is at offset 8 in it. The
    // directory's copy of the method keeps its old value, so the refusal expected below rests on
    // the local header.
    const std::size_t third = std::string(zip.begin(), zip.end()).find("odd.bin") - 30;
    zip[third + 8] = 12;
    // Set up before the reader so that messages from opening entries are collected. Each is stored
    // as text, a bar and the entry's name.
    ov::test::CapturingLogger log;
    CZipReader* reader = zipReaderOver(zip);
    // Damage to one entry must not reach its neighbours: the first still reads back whole.
    EXPECT_EQ(patterned(4000), entryText(reader, "good.txt"));
    EXPECT_EQ("<none>", entryText(reader, "bad.txt"));
    EXPECT_EQ("<none>", entryText(reader, "odd.bin"));
    ASSERT_EQ(2u, log.errors.size());
    EXPECT_EQ("Error decompressing|bad.txt", log.errors[0]);
    EXPECT_EQ("file has unsupported compression method.|odd.bin", log.errors[1]);
    reader->drop();
}

TEST(ZipReader, TruncatedArchivesListOnlyWholeEntries)
{
    ZipBuilder builder;
    builder.add({"one", patterned(300), true, false, ""});
    builder.add({"two", patterned(200), false, false, ""});
    builder.add({"three", patterned(100), true, true, ""});
    const Bytes zip = builder.finish();
    // Cut archives may log errors while being read; they are collected here and not checked.
    ov::test::CapturingLogger quiet;
    // Tries every prefix of the archive, from no bytes at all up to the whole file, so that a cut
    // falls inside each header, name, data block and record once.
    for (std::size_t n = 0; n <= zip.size(); ++n) {
        CZipReader* reader = zipReaderOver(Bytes(zip.begin(), zip.begin() + long(n)));
        for (u32 i = 0; i < reader->getFileCount(); ++i) {
            IReadFile* f = reader->openFile(s32(i));
            // A listed entry may still refuse to open. If it does open, it must deliver exactly
            // the size its header declares and not a shortened file.
            if (f) {
                EXPECT_EQ(reader->getFileInfo(s32(i))->header.DataDescriptorUncompressedSize,
                          readAll(f).size());
                f->drop();
            }
        }
        EXPECT_LE(reader->getFileCount(), 3u);
        if (n == zip.size()) {
            EXPECT_EQ(3u, reader->getFileCount());
        }
        reader->drop();
    }
}

TEST(ZipReader, ValidityOfAFile)
{
    Bytes zip = zipWithEngineWriter({{"a", std::string(200, 'a')}});
    IReadFile* f = memoryFile(zip);
    // The check must put the position back where it was, and must not depend on it: 100 lies in
    // the middle of the entry's data.
    f->seek(100, false);
    EXPECT_TRUE(CZipReader::isValid(f));
    EXPECT_EQ(100, f->getPos());
    f->drop();
    // Three bytes are too few to hold the four-byte signature.
    IReadFile* shortFile = memoryFile(std::string("PK\x03"));
    EXPECT_FALSE(CZipReader::isValid(shortFile));
    shortFile->drop();
    EXPECT_FALSE(CZipReader::isValid("no-such-archive.zip"));
    // The cast picks the overload that takes a file over the one that takes a name.
    EXPECT_FALSE(CZipReader::isValid(static_cast<IReadFile*>(nullptr)));
}

TEST(ZipReader, HandlePoolReusesCopies)
{
    const Bytes zip = zipWithEngineWriter({{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCC"}});
    CZipReader* reader = zipReaderOver(zip, true, true, 4);
    IReadFile* a = reader->openFile("a");
    IReadFile* b = reader->openFile("b");
    IReadFile* c = reader->openFile("c");
    // Three files are open on two pooled copies, because the first uses the archive file itself
    // and only the others need a handle of their own.
    EXPECT_EQ(3u, reader->getOpenCount());
    EXPECT_EQ(2u, reader->getPoolHandleCount());
    char x;
    // Reading from "a" first shows that the handles keep separate positions: "c" still starts at
    // its own first byte.
    EXPECT_EQ(1, a->read(&x, 1));
    EXPECT_EQ(1, c->read(&x, 1));
    EXPECT_EQ('C', x);
    c->drop();
    // Closing "c" leaves its copy idle, and the call returns how many idle copies it gave up.
    EXPECT_EQ(1u, reader->releaseUnusedPoolHandles());
    EXPECT_EQ(1u, reader->getPoolHandleCount());
    b->drop();
    a->drop();
    EXPECT_EQ(0u, reader->getOpenCount());
    EXPECT_EQ(0u, reader->releaseUnusedPoolHandles());

    a = reader->openFile("a");
    b = reader->openFile("b");
    c = reader->openFile("c");
    EXPECT_EQ(2u, reader->getPoolHandleCount());
    // Closed out of order, then released: the open files keep their own handles.
    a->drop();
    EXPECT_EQ(0u, reader->releaseUnusedPoolHandles()); // the archive file itself stays
    b->drop();
    EXPECT_EQ(0u, reader->releaseUnusedPoolHandles()); // one file open: nothing released
    IReadFile* again = reader->openFile("b");
    EXPECT_EQ(2u, reader->getOpenCount());
    // Two of the three handles are in use again. This time the idle one is a copy and not the
    // archive file, so it can go, and both open files must still read correctly.
    EXPECT_EQ(1u, reader->releaseUnusedPoolHandles());
    EXPECT_EQ("BBBB", readAll(again));
    EXPECT_EQ("CCCC", readAll(c));
    reader->drop(); // the open files keep the reader alive
    c->drop();
    again->drop();
}

TEST(ZipReader, OpensArchivesOfTheZipProgram)
{
    ASSERT_EQ(0, std::system("mkdir -p infozip/folder/sub"));
    // The name has 180 letters besides its folder and extension, so the header and the name take
    // over 200 bytes together.
    const std::string longName = "infozip/folder/" + std::string(180, 'L') + ".txt";
    ASSERT_TRUE(ov::test::writeDiskFile("infozip/folder/text.txt", patterned(30000)));
    ASSERT_TRUE(ov::test::writeDiskFile("infozip/folder/sub/tiny.txt", "tiny"));
    ASSERT_TRUE(ov::test::writeDiskFile(longName, "long"));
    // The zip program is part of the test set-up: a missing program fails the test.
    ASSERT_EQ(0, std::system("cd infozip && rm -f *.zip && zip -q -r deflated.zip folder && "
                             "zip -q -r -0 stored.zip folder && "
                             "zip -q -r - folder | cat > piped.zip"));
    // The third archive was written to a pipe, where zip cannot go back to fill in sizes and puts
    // them in data descriptors after the data.
    for (const char* name : {"infozip/deflated.zip", "infozip/stored.zip", "infozip/piped.zip"}) {
        CZipReader* reader = new CZipReader(name, false, false, 0);
        EXPECT_EQ(5u, reader->getFileCount()) << name; // two folders, three files
        EXPECT_EQ(patterned(30000), entryText(reader, "folder/text.txt")) << name;
        EXPECT_EQ("tiny", entryText(reader, "folder/sub/tiny.txt")) << name;
        // zip ran inside the infozip folder, so the 8 characters of "infozip/" are not part of the
        // stored name.
        EXPECT_EQ("long", entryText(reader, longName.substr(8).c_str())) << name;
        reader->drop();
    }
}

// Reading an archive back with the engine's own reader would miss a mistake that writer and reader
// share, so an independent program tests the structure and the checksums.
TEST(ZipWriter, ArchivesPassTheUnzipProgramsCheck)
{
    ASSERT_TRUE(ov::test::writeDiskFile(
        "engine-written.zip",
        zipWithEngineWriter({{"dir/a.txt", patterned(5000)}, {"b", ""}, {"c.bin", "xyz"}})));
    // unzip is part of the test set-up like zip: a missing program fails the test.
    EXPECT_EQ(0, std::system("unzip -tq engine-written.zip > /dev/null"));
}

namespace {

// A read file over a memory file that hides both fast paths (not in memory, not a disk file):
// the reader must take its plain seek-and-read path.
class CPlainSourceFile : public IReadFile
{
public:
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit CPlainSourceFile(IReadFile* inner) : Inner(inner) {}
    ~CPlainSourceFile() override { Inner->drop(); }
    s32 read(void* buffer, u32 size) override { return Inner->read(buffer, size); }
    bool readAsync(void*, u32, ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, u32, long, ReadAsyncCallback, void*) override { return false; }
    bool seek(long pos, bool relative) override { return Inner->seek(pos, relative); }
    IReadFile* clone(bool keepPosition) const override
    {
        // The copy is wrapped as well, otherwise a cloned handle would bring back the fast paths
        // this class hides.
        return new CPlainSourceFile(Inner->clone(keepPosition));
    }
    s32 getSize() const override { return Inner->getSize(); }
    s32 getPos() const override { return Inner->getPos(); }
    const char* getFileName() const override { return Inner->getFileName(); }
    const char* getFullPath() const override { return Inner->getFullPath(); }

private:
    IReadFile* Inner = nullptr;
};

// An archive that crosses every boundary of the scan: hundreds of small entries (many headers
// per read), entries larger than any read of the scan, a name longer than the first read,
// same simple names in several folders, data descriptors, extra fields, a zero byte in a name.
std::vector<SZipBuildEntry> mixedEntries()
{
    std::vector<SZipBuildEntry> entries;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "Dir" + std::to_string(i % 7) + "/";
        // The full names stay unique. Within a block of 35 the multiples of 5 each fall in a
        // different folder, so "Same.txt_0" exists in seven folders, and 37 shares no factor with
        // 1000, so the other numbers do not repeat.
        const std::string name = (i % 5 == 0 ? "Same.txt" : "f" + std::to_string(i * 37 % 1000));
        // The cycles of 3, 11 and 4 are coprime, so each mix of deflate, descriptor and extra
        // field turns up within 132 entries. The first entry has all three and no data, as its
        // size is 0.
        entries.push_back({folder + name + "_" + std::to_string(i / 35), patterned(i * 13 % 900),
                           i % 3 == 0, i % 11 == 0, i % 4 == 0 ? "xtra" : ""});
    }
    entries.push_back({"big/stored.bin", patterned(150000), false, false, ""});
    entries.push_back({"big/packed.bin", patterned(200000), true, false, ""});
    entries.push_back({"big/" + std::string(5000, 'N'), patterned(70000), false, true, ""});
    // The explicit length of 9 keeps the zero byte and the tail; built from the literal alone, the
    // string would end at "zero".
    entries.push_back({std::string("zero\0tail", 9), "cut at the zero", false, false, ""});
    entries.push_back({"last.txt", "the end", true, false, ""});
    // Names that agree in their first 16 bytes or more, one a prefix of another, and bytes
    // above 0x7F, which order after ASCII letters.
    for (const char* name : {"Sixteen_bytes_ab", "Sixteen_bytes_abc", "Sixteen_bytes_ab_z",
                             "Sixteen_bytes_a", "Sixteen_bytes_abd", "\xC3\xA9t\xC3\xA9.txt",
                             "\xC3\xA9t.txt", "zeta.txt"})
        entries.push_back({std::string("P/") + name, name, false, false, ""});
    return entries;
}

// A plain copy of what a reader reports for an entry, so that lists from different readers can be
// compared as values, independent of the readers' lifetime.
struct SListedEntry
{
    std::string zipName, simpleName, path;
    u32 dataPosition;
    u16 method;
    u32 compressed, uncompressed;
    bool operator==(const SListedEntry& o) const
    {
        return zipName == o.zipName && simpleName == o.simpleName && path == o.path &&
               dataPosition == o.dataPosition && method == o.method &&
               compressed == o.compressed && uncompressed == o.uncompressed;
    }
};

// Keeps the reader's own order, so comparing two lists also compares how the readers sorted their
// entries.
std::vector<SListedEntry> listing(const CZipReader* reader)
{
    std::vector<SListedEntry> list;
    for (u32 i = 0; i < reader->getFileCount(); ++i) {
        const SZipFileEntry* e = reader->getFileInfo(s32(i));
        list.push_back({e->zipFileName.c_str(), e->simpleFileName.c_str(), e->path.c_str(),
                        e->fileDataPosition, e->header.CompressionMethod,
                        e->header.DataDescriptorCompressedSize,
                        e->header.DataDescriptorUncompressedSize});
    }
    return list;
}

// The order of whole entries under the engine's heap sort, as the reader first sorted them:
// entries of equal simple names must keep that order, since a lookup finds the first.
std::vector<u32> wholeEntryHeapOrder(const CZipReader* reader)
{
    std::vector<SZipFileEntry> entries;
    for (u32 i = 0; i < reader->getFileCount(); ++i)
        entries.push_back(*reader->getFileInfo(s32(i)));
    // Heap sort is not stable: where entries of equal names end up depends on the order they start
    // in. Sorting by data position first restores the order in the file. Positions are distinct,
    // since a header lies in front of each entry's data, even when it is empty.
    std::sort(entries.begin(), entries.end(), [](const SZipFileEntry& a, const SZipFileEntry& b) {
        return a.fileDataPosition < b.fileDataPosition;
    });
    core::heapsort(entries.data(), s32(entries.size()));
    std::vector<u32> order;
    for (const SZipFileEntry& e : entries)
        order.push_back(e.fileDataPosition);
    return order;
}

} // namespace

TEST(ZipReader, EverySourceListsAndReadsTheSameEntries)
{
    ZipBuilder builder;
    std::map<u32, std::string> dataByPosition; // filled from the disk reader's listing below
    const std::vector<SZipBuildEntry> entries = mixedEntries();
    for (const SZipBuildEntry& e : entries)
        builder.add(e);
    const Bytes zip = builder.finish();
    ASSERT_TRUE(ov::test::writeDiskFile("mixed.zip", zip));

    struct SOptions
    {
        bool ignoreCase, ignorePaths;
    };
    for (const SOptions o : {SOptions{true, true}, SOptions{false, true}, SOptions{true, false}}) {
        const std::string row = "case " + std::to_string(o.ignoreCase) + " paths " +
                                std::to_string(o.ignorePaths);
        CZipReader* disk = new CZipReader("mixed.zip", o.ignoreCase, o.ignorePaths, 0);
        CZipReader* memory = zipReaderOver(zip, o.ignoreCase, o.ignorePaths);
        CZipReader* plain =
            new CZipReader(new CPlainSourceFile(memoryFile(zip)), o.ignoreCase, o.ignorePaths, 0);
        plain->getArchiveFile()->drop(); // the reader holds its own reference
        // Must stop the test on a mismatch, because the entries are indexed by position number
        // further down.
        ASSERT_EQ(entries.size(), disk->getFileCount()) << row;
        EXPECT_TRUE(listing(disk) == listing(memory)) << row;
        EXPECT_TRUE(listing(disk) == listing(plain)) << row;

        std::vector<u32> order;
        for (const SListedEntry& e : listing(disk))
            order.push_back(e.dataPosition);
        EXPECT_EQ(wholeEntryHeapOrder(disk), order) << row;

        // Every entry, through every source, byte for byte as written. Entries are matched to
        // what was written by file order: data positions ascend with it.
        std::vector<u32> positions = order;
        std::sort(positions.begin(), positions.end());
        // The k-th lowest position belongs to the k-th entry added. The options change only names
        // and sorting, so a later row fills in the same values again.
        for (std::size_t k = 0; k < positions.size(); ++k)
            dataByPosition[positions[k]] = entries[k].data;
        for (u32 i = 0; i < disk->getFileCount(); ++i) {
            const std::string& expected = dataByPosition[disk->getFileInfo(s32(i))->fileDataPosition];
            // One index serves all three readers, which relies on the listings compared above
            // being equal in order.
            for (CZipReader* reader : {disk, memory, plain}) {
                IReadFile* f = reader->openFile(s32(i));
                ASSERT_NE(nullptr, f) << row << " entry " << i;
                EXPECT_EQ(expected, readAll(f)) << row << " entry " << i;
                f->drop();
            }
        }
        disk->drop();
        memory->drop();
        plain->drop();
    }
}

TEST(ZipReader, StoredEntriesOfADiskArchiveShareItsFile)
{
    ASSERT_TRUE(ov::test::writeDiskFile(
        "shared.zip", zipWithEngineWriter({{"a", patterned(5000)}, {"b", "BBBBBBBB"}})));
    CZipReader* reader = new CZipReader("shared.zip", true, true, 0);
    IReadFile* a = reader->openFile("a");
    IReadFile* b = reader->openFile("b");
    reader->drop(); // the entries outlive the reader
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Reads and seeks of one window do not disturb the other.
    std::string first(100, '\0'), second(4, '\0'), rest;
    // The reads alternate on purpose: "a" stops at 100, then "b" reads and seeks in the same disk
    // file, and "a" must still go on from 100.
    EXPECT_EQ(100, a->read(&first[0], 100));
    EXPECT_EQ(4, b->read(&second[0], 4));
    // Positions count from the start of the entry: 6 of its 8 bytes leaves "BB" to read.
    EXPECT_TRUE(b->seek(6, false));
    EXPECT_EQ(patterned(5000).substr(0, 100), first);
    EXPECT_EQ("BBBB", second);
    EXPECT_EQ(patterned(5000).substr(100), readAll(a));
    EXPECT_EQ("BB", readAll(b));
    // Position 9 lies past the 8 bytes of the entry and is refused, although the archive file
    // itself goes on.
    EXPECT_FALSE(b->seek(9, false));
    // Reading "a" to its end left it at 5000, so 10 back is 4990.
    EXPECT_TRUE(a->seek(-10, true));
    EXPECT_EQ(patterned(5000).substr(4990), readAll(a));
    // Without keeping the position, the copy starts at the beginning of the entry although "a"
    // stands at its end.
    IReadFile* copy = a->clone(false);
    EXPECT_EQ(patterned(5000), readAll(copy));
    copy->drop();
    a->drop();
    b->drop();
}

TEST(ZipReader, FolderArchivesKeepNoEntryList)
{
    // A folder archive looks names up on disk when asked: building its directory lists nothing.
    // An empty folder is the working directory, and a given folder keeps its own separator.
    CUnZipReader folder(nullptr, "", true, true);
    EXPECT_EQ(core::stringc("./"), folder.getFolder());
    folder.buildDirectory();
    EXPECT_EQ(0u, folder.getFileCount());
    // This name ends in a separator already, so it is kept as given and no slash is added.
    CUnZipReader named(nullptr, "data\\", false, false);
    EXPECT_EQ(core::stringc("data\\"), named.getFolder());
}
