#include "engine/core/heapsort.h"
#include "engine/io/CFileList.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CPakReader.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "engine/io/FileMapScrambler.h"
#include "engine/io/ObscuringKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/PakWriter.h"
#include "tools/archive/ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

// The ZIP writer and the ZIP reader: archives from the engine's writer, from our builder (deflated
// entries, data descriptors) and from Info-ZIP's zip program.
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

CZipReader* zipReaderOver(const Bytes& archive, bool ignoreCase = true, bool ignorePaths = true,
                       u32 pool = 0)
{
    IReadFile* file = memoryFile(archive, "data/a.zip");
    CZipReader* reader = new CZipReader(file, ignoreCase, ignorePaths, pool);
    file->drop();
    return reader;
}

std::string patterned(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += char("lorem ipsum dolor "[i % 18] + (i / 1000) % 3);
    return s;
}

u32 le32(const Bytes& b, std::size_t at)
{
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

} // namespace

TEST(ZipWriter, OneEntryArchiveByteForByte)
{
    const Bytes zip = zipWithEngineWriter({{"a", "abc"}});
    ASSERT_EQ(103u, zip.size());
    const Bytes local = {0x50, 0x4B, 0x03, 0x04, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0xC2, 0x41, 0x24, 0x35, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(local, Bytes(zip.begin(), zip.begin() + 30));
    EXPECT_EQ("aabc", std::string(zip.begin() + 30, zip.begin() + 34));
    EXPECT_EQ(0x02014B50u, le32(zip, 34));
    EXPECT_EQ(0x352441C2u, le32(zip, 34 + 16));
    EXPECT_EQ(0u, le32(zip, 34 + 42)); // local header offset
    EXPECT_EQ('a', zip[34 + 46]);
    const Bytes end = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 34, 0, 0, 0, 0, 0};
    EXPECT_EQ(end, Bytes(zip.begin() + 81, zip.end()));

    const Bytes none = zipWithEngineWriter({});
    const Bytes emptyEnd = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(emptyEnd, none);

    const Bytes two = zipWithEngineWriter({{"first", "12345"}, {"", ""}});
    // The second record's local header offset: 30 + name 5 + data 5; an empty entry has CRC 0.
    const std::size_t secondRecord = 40 + 30 + 46 + 5;
    EXPECT_EQ(40u, le32(two, secondRecord + 42));
    EXPECT_EQ(0u, le32(two, secondRecord + 16));
}

TEST(ZipWriter, FromReadFileTakesWhatRemainsAndClosesOnce)
{
    CMemoryWriteFile* out = new CMemoryWriteFile(0);
    CZipWriter* writer = new CZipWriter(out);
    IReadFile* source = memoryFile(patterned(50));
    source->seek(10, false);
    EXPECT_TRUE(writer->addNewFile("tail", source));
    source->drop();
    EXPECT_TRUE(writer->close());
    const u32 size = out->getBufferSize();
    writer->drop(); // the directory is not written a second time
    EXPECT_EQ(size, out->getBufferSize());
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
    static const SCase Cases[] = {
        {"longest name", 0xFFFF, 2, true},
        {"name one byte too long", 0x10000, 2, false},
        {"65535 entries", 1, 0xFFFF, true},
        {"65536th entry", 1, 0x10000, false},
    };
    for (const SCase& c : Cases) {
        CMemoryWriteFile* out = new CMemoryWriteFile(0);
        CZipWriter* writer = new CZipWriter(out);
        for (u32 i = 0; i + 1 < c.entries; ++i)
            ASSERT_TRUE(writer->addNewFile("k", "kept", 4)) << c.what;
        const std::string last(c.nameLength, 'n');
        EXPECT_EQ(c.accepted, writer->addNewFile(last.c_str(), "last", 4)) << c.what;
        EXPECT_EQ(c.accepted, writer->close()) << c.what;
        const Bytes zip(out->getBuffer(), out->getBuffer() + out->getBufferSize());
        writer->drop();
        out->drop();
        const u32 written = c.accepted ? c.entries : c.entries - 1;
        ASSERT_GE(zip.size(), 22u) << c.what;
        EXPECT_EQ(written, u32(zip[zip.size() - 12]) | u32(zip[zip.size() - 11]) << 8) << c.what;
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
    EXPECT_EQ("nameless", entryText(reader, ""));
    const SZipFileEntry* wall = reader->getFileInfo(reader->findFile("wall.png"));
    EXPECT_EQ("textures/wall.png", wall->zipFileName);
    EXPECT_EQ("wall.png", wall->simpleFileName);
    EXPECT_EQ("textures/", wall->path);
    for (const char* name : {"wall.png", "WALL.png", "any/dir\\Wall.png"})
        EXPECT_EQ("wall", entryText(reader, name)) << name;
    IReadFile* b = reader->openFile("b.txt");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(500, b->getSize());
    EXPECT_STREQ("b.txt", b->getFileName());
    EXPECT_STREQ("data/a.zip/b.txt", b->getFullPath());
    b->drop();
    reader->Flags |= CZipReader::EF_REGISTERED;
    b = reader->openFile("b.txt");
    EXPECT_STREQ("b.txt", b->getFullPath());
    b->drop();
    EXPECT_EQ(-1, reader->findFile("missing"));
    EXPECT_EQ(nullptr, reader->openFile("missing"));
    reader->drop();

    CZipReader* keepPaths = zipReaderOver(zip, true, false);
    EXPECT_EQ("<none>", entryText(keepPaths, "wall.png"));
    EXPECT_EQ("wall", entryText(keepPaths, "TEXTURES/wall.png"));
    keepPaths->drop();
}

TEST(ZipReader, DeflatedEntriesAndDataDescriptors)
{
    ZipBuilder builder;
    builder.add({"Dir/Packed.txt", patterned(20000), true, false, ""});
    builder.add({"late.bin", patterned(3000), true, true, ""});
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
    for (std::size_t i = second + 10; i < second + 40; ++i)
        zip[i] ^= 0x5A;
    const std::size_t third = std::string(zip.begin(), zip.end()).find("odd.bin") - 30;
    zip[third + 8] = 12;
    ov::test::CapturingLogger log;
    CZipReader* reader = zipReaderOver(zip);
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
    ov::test::CapturingLogger quiet;
    for (std::size_t n = 0; n <= zip.size(); ++n) {
        CZipReader* reader = zipReaderOver(Bytes(zip.begin(), zip.begin() + long(n)));
        for (u32 i = 0; i < reader->getFileCount(); ++i) {
            IReadFile* f = reader->openFile(s32(i));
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
    f->seek(100, false);
    EXPECT_TRUE(CZipReader::isValid(f));
    EXPECT_EQ(100, f->getPos());
    f->drop();
    IReadFile* shortFile = memoryFile(std::string("PK\x03"));
    EXPECT_FALSE(CZipReader::isValid(shortFile));
    shortFile->drop();
    EXPECT_FALSE(CZipReader::isValid("no-such-archive.zip"));
    EXPECT_FALSE(CZipReader::isValid(static_cast<IReadFile*>(nullptr)));
}

TEST(ZipReader, HandlePoolReusesCopies)
{
    const Bytes zip = zipWithEngineWriter({{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCC"}});
    CZipReader* reader = zipReaderOver(zip, true, true, 4);
    IReadFile* a = reader->openFile("a");
    IReadFile* b = reader->openFile("b");
    IReadFile* c = reader->openFile("c");
    EXPECT_EQ(3u, reader->getOpenCount());
    EXPECT_EQ(2u, reader->getPoolHandleCount());
    char x;
    EXPECT_EQ(1, a->read(&x, 1));
    EXPECT_EQ(1, c->read(&x, 1));
    EXPECT_EQ('C', x);
    c->drop();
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
    const std::string longName = "infozip/folder/" + std::string(180, 'L') + ".txt";
    ASSERT_TRUE(ov::test::writeDiskFile("infozip/folder/text.txt", patterned(30000)));
    ASSERT_TRUE(ov::test::writeDiskFile("infozip/folder/sub/tiny.txt", "tiny"));
    ASSERT_TRUE(ov::test::writeDiskFile(longName, "long"));
    // The zip program is part of the test set-up: a missing program fails the test.
    ASSERT_EQ(0, std::system("cd infozip && rm -f *.zip && zip -q -r deflated.zip folder && "
                             "zip -q -r -0 stored.zip folder && "
                             "zip -q -r - folder | cat > piped.zip"));
    for (const char* name : {"infozip/deflated.zip", "infozip/stored.zip", "infozip/piped.zip"}) {
        CZipReader* reader = new CZipReader(name, false, false, 0);
        EXPECT_EQ(5u, reader->getFileCount()) << name; // two folders, three files
        EXPECT_EQ(patterned(30000), entryText(reader, "folder/text.txt")) << name;
        EXPECT_EQ("tiny", entryText(reader, "folder/sub/tiny.txt")) << name;
        EXPECT_EQ("long", entryText(reader, longName.substr(8).c_str())) << name;
        reader->drop();
    }
}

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
    explicit CPlainSourceFile(IReadFile* inner) : Inner(inner) {}
    ~CPlainSourceFile() override { Inner->drop(); }
    s32 read(void* buffer, u32 size) override { return Inner->read(buffer, size); }
    bool readAsync(void*, u32, ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, u32, long, ReadAsyncCallback, void*) override { return false; }
    bool seek(long pos, bool relative) override { return Inner->seek(pos, relative); }
    IReadFile* clone(bool keepPosition) const override
    {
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
        const std::string name = (i % 5 == 0 ? "Same.txt" : "f" + std::to_string(i * 37 % 1000));
        entries.push_back({folder + name + "_" + std::to_string(i / 35), patterned(i * 13 % 900),
                           i % 3 == 0, i % 11 == 0, i % 4 == 0 ? "xtra" : ""});
    }
    entries.push_back({"big/stored.bin", patterned(150000), false, false, ""});
    entries.push_back({"big/packed.bin", patterned(200000), true, false, ""});
    entries.push_back({"big/" + std::string(5000, 'N'), patterned(70000), false, true, ""});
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
        for (std::size_t k = 0; k < positions.size(); ++k)
            dataByPosition[positions[k]] = entries[k].data;
        for (u32 i = 0; i < disk->getFileCount(); ++i) {
            const std::string& expected = dataByPosition[disk->getFileInfo(s32(i))->fileDataPosition];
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
    EXPECT_EQ(100, a->read(&first[0], 100));
    EXPECT_EQ(4, b->read(&second[0], 4));
    EXPECT_TRUE(b->seek(6, false));
    EXPECT_EQ(patterned(5000).substr(0, 100), first);
    EXPECT_EQ("BBBB", second);
    EXPECT_EQ(patterned(5000).substr(100), readAll(a));
    EXPECT_EQ("BB", readAll(b));
    EXPECT_FALSE(b->seek(9, false));
    EXPECT_TRUE(a->seek(-10, true));
    EXPECT_EQ(patterned(5000).substr(4990), readAll(a));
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
    CUnZipReader named(nullptr, "data\\", false, false);
    EXPECT_EQ(core::stringc("data\\"), named.getFolder());
}

// The engine file system: lookup order over archives and disk, nested ZIP paths, names, the
// working directory and the file-name map.
using ov::test::writeDiskFile;

namespace {

// The same name on disk, in a folder archive, a PAK and two ZIPs, in a folder of its own; the
// working directory is put back after each test.
class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start = ov::test::currentDirectory();
        ASSERT_EQ(0, std::system("rm -rf fs && mkdir -p fs/folder/sub fs/dir"));
        ASSERT_TRUE(writeDiskFile("fs/same.txt", "disk"));
        ASSERT_TRUE(writeDiskFile("fs/folder/same.txt", "folder"));
        ASSERT_TRUE(writeDiskFile("fs/folder/sub/x.txt", "x"));
        ASSERT_TRUE(writeDiskFile("fs/secret.txt", "outside"));
        ASSERT_TRUE(writeDiskFile("fs/a.pak", ov::tools::writePak({{"same.txt", "pak"}})));
        ASSERT_TRUE(writeDiskFile("fs/a.zip", zipWithEngineWriter({{"same.txt", "zip1"}})));
        ASSERT_TRUE(writeDiskFile("fs/b.zip", zipWithEngineWriter({{"same.txt", "zip2"}})));
        ov::tools::ZipBuilder inner;
        inner.add({"c.txt", "nested", true, false, ""});
        const ov::test::Bytes innerZip = inner.finish();
        ASSERT_TRUE(writeDiskFile(
            "fs/dir/a.zip",
            zipWithEngineWriter({{"b.zip", std::string(innerZip.begin(), innerZip.end())}})));
        ASSERT_TRUE(writeDiskFile("fs/dir/plain.bin", "not an archive/c.txt"));
        fs = new CFileSystem();
        fs->grab();
    }
    void TearDown() override
    {
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        CFileSystem::WorkingDirectory[0] = 0;
    }

    std::string text(const char* name)
    {
        IReadFile* f = fs->createAndOpenFile(name);
        if (!f)
            return "<none>";
        const std::string t = readAll(f);
        f->drop();
        return t;
    }

    std::string start;
    CFileSystem* fs = nullptr;
};

} // namespace

TEST_F(FileSystemFixture, LookupOrderZipPakFolderDisk)
{
    EXPECT_EQ("disk", text("fs/same.txt"));
    ASSERT_TRUE(fs->addFolderFileArchive("fs/folder", true, true));
    EXPECT_EQ("folder", text("same.txt"));
    ASSERT_TRUE(fs->addPakFileArchive("fs/a.pak", true, true));
    EXPECT_EQ("pak", text("same.txt"));
    ASSERT_TRUE(fs->addZipFileArchive("fs/b.zip", true, true, 0));
    ASSERT_TRUE(fs->addZipFileArchive("fs/a.zip", true, true, 0));
    EXPECT_EQ("zip2", text("same.txt"));
    EXPECT_TRUE(fs->existFile("same.txt"));
    EXPECT_FALSE(fs->existFile("nothing.txt"));

    EXPECT_TRUE(fs->removeFileArchive("fs/b.zip"));
    EXPECT_EQ("zip1", text("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("fs/a.zip"));
    EXPECT_EQ("pak", text("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("fs/a.pak"));
    EXPECT_EQ("folder", text("same.txt"));
    EXPECT_FALSE(fs->removeFileArchive("fs/unknown"));
    EXPECT_TRUE(fs->removeFileArchive("fs/folder/"));
    EXPECT_EQ("<none>", text("same.txt"));

    EXPECT_FALSE(fs->addZipFileArchive("fs/missing.zip", true, true, 0));
    EXPECT_FALSE(fs->addPakFileArchive("fs/missing.pak", true, true));
}

// The file system hands the release on to its ZIP archives: by archive file name to that
// archive alone, without a name to all of them, summing what they gave back.
TEST_F(FileSystemFixture, PoolHandlesAreReleasedPerArchiveOrForAll)
{
    ASSERT_TRUE(writeDiskFile("fs/pool.zip",
                              zipWithEngineWriter({{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCC"}})));
    ASSERT_TRUE(writeDiskFile("fs/more.zip", zipWithEngineWriter({{"d", "DDDD"}, {"e", "EEEE"}, {"f", "FFFF"}})));
    ASSERT_TRUE(fs->addZipFileArchive("fs/pool.zip", true, true, 4));
    ASSERT_TRUE(fs->addZipFileArchive("fs/more.zip", true, true, 4));
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles());

    // Each archive's first open file reads through the archive file itself; later ones take
    // pooled copies, which stay in the pool when their file closes. An archive gives back the
    // copies no file uses while at least two of its files are open.
    IReadFile* a = fs->createAndOpenFile("a");
    IReadFile* b = fs->createAndOpenFile("b");
    IReadFile* c = fs->createAndOpenFile("c");
    IReadFile* d = fs->createAndOpenFile("d");
    IReadFile* e = fs->createAndOpenFile("e");
    IReadFile* f = fs->createAndOpenFile("f");
    ASSERT_TRUE(a && b && c && d && e && f);
    c->drop();
    f->drop();
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles("fs/unknown.zip"));
    EXPECT_EQ(1u, fs->releaseUnusedPoolHandles("fs/pool.zip"));
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles("fs/pool.zip"));
    EXPECT_EQ("AAAA", readAll(a));
    EXPECT_EQ("BBBB", readAll(b));

    IReadFile* c2 = fs->createAndOpenFile("c");
    ASSERT_NE(nullptr, c2);
    c2->drop();
    EXPECT_EQ(2u, fs->releaseUnusedPoolHandles()); // one from each archive
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles());
    EXPECT_EQ("DDDD", readAll(d));
    EXPECT_EQ("EEEE", readAll(e));
    a->drop();
    b->drop();
    d->drop();
    e->drop();
}

TEST_F(FileSystemFixture, FolderArchives)
{
    ASSERT_TRUE(fs->addFolderFileArchive("fs/folder/", false, false));
    EXPECT_FALSE(fs->addFolderFileArchive("fs/folder/", false, false));
    IReadFile* f = fs->createAndOpenFile("sub/x.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("sub/x.txt", f->getFileName());
    EXPECT_STREQ("fs/folder/sub/x.txt", f->getFullPath());
    f->drop();
    EXPECT_TRUE(fs->existFile("sub/x.txt"));
    // A name that would leave the folder is not opened through it.
    EXPECT_FALSE(fs->existFile("../secret.txt"));
    EXPECT_EQ("outside", text("fs/secret.txt")); // the disk step still opens disk names
}

// Names from data and scripts are opened only inside the data folder: a ".." component is
// refused whatever the separator, while absolute names (the application's own save paths) and
// names that merely contain dots still open.
TEST_F(FileSystemFixture, NamesThatClimbOutOfTheFolderAreRefused)
{
    ASSERT_TRUE(writeDiskFile("fs/dir/..name", "dots"));
    const std::string absolute = start + "/fs/secret.txt";
    struct SCase
    {
        std::string name;
        const char* expected;
    };
    const SCase Cases[] = {
        {"fs/secret.txt", "outside"},
        {absolute, "outside"},
        {"fs/dir/..name", "dots"},
        {"fs/dir/../secret.txt", "<none>"},
        {"fs/dir\\..\\secret.txt", "<none>"},
        {"../" + start.substr(start.rfind('/') + 1) + "/fs/secret.txt", "<none>"},
        {"fs/dir/a.zip/../../secret.txt", "<none>"},
    };
    for (const SCase& c : Cases) {
        EXPECT_EQ(c.expected, text(c.name.c_str())) << c.name;
        EXPECT_EQ(std::string(c.expected) != "<none>", fs->existFile(c.name.c_str())) << c.name;
    }
}

TEST_F(FileSystemFixture, NestedZipPaths)
{
    EXPECT_EQ("nested", text("fs/dir/a.zip/b.zip/c.txt"));
    EXPECT_EQ("<none>", text("fs/dir/a.zip/b.zip/missing.txt"));
    EXPECT_EQ("<none>", text("fs/dir/plain.bin/c.txt"));
    EXPECT_EQ("<none>", text("fs/nothing/here.txt"));
    // Through a registered archive too.
    ASSERT_TRUE(fs->addFolderFileArchive("fs/dir", true, true));
    EXPECT_EQ("nested", text("a.zip/b.zip/c.txt"));
}

TEST_F(FileSystemFixture, NamesAndDirectories)
{
    EXPECT_EQ("a/b", fs->getFileDir("a/b\\c.txt"));
    EXPECT_EQ(".", fs->getFileDir("c.txt"));
    EXPECT_EQ("b.c", fs->getFileBasename("a/b.c.d", false));
    EXPECT_EQ("b.c.d", fs->getFileBasename("a/b.c.d", true));
    EXPECT_EQ("c", fs->getFileBasename("a.b/c", false));

    const std::string work = start + "/fs";
    EXPECT_FALSE(fs->changeWorkingDirectoryTo("fs/does-not-exist"));
    EXPECT_STREQ("", fs->getWorkingDirectory());
    EXPECT_FALSE(fs->changeWorkingDirectoryTo(std::string(1100, 'd').c_str()));
    // A relative directory is found from the current one and kept as the directory reached,
    // so disk names are put under it once, not twice.
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("fs"));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    EXPECT_EQ("disk", text("same.txt"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("folder/sub"));
    EXPECT_EQ("x", text("x.txt"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("../.."));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(work.c_str()));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    EXPECT_EQ((work + "/x/y").c_str(), fs->getAbsolutePath("x/y"));
    EXPECT_EQ("/x", fs->getAbsolutePath("/x"));
    IReadFile* f = fs->createAndOpenFile("same.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("same.txt", f->getFileName());
    EXPECT_STREQ((work + "/same.txt").c_str(), f->getFullPath());
    f->drop();
    // A name with a colon or a leading "/" is opened as given, without the working directory
    // in front; a relative one still finds its file, the process being in that directory.
    ASSERT_TRUE(writeDiskFile(work + "/c:x", "colon"));
    EXPECT_EQ("colon", text("c:x"));
    for (const std::string& asGiven : {std::string("c:x"), work + "/same.txt"}) {
        IReadFile* g = fs->createAndOpenFile(asGiven.c_str());
        ASSERT_NE(nullptr, g) << asGiven;
        EXPECT_EQ(asGiven, g->getFullPath());
        g->drop();
    }

    IFileList* list = fs->createFileList();
    EXPECT_EQ(0u, list->getFileCount());
    EXPECT_EQ(nullptr, list->getFileName(0));
    EXPECT_EQ(nullptr, list->getFullFileName(0));
    EXPECT_FALSE(list->isDirectory(0));
    list->drop();
}

TEST_F(FileSystemFixture, MemoryAndWriteFiles)
{
    EXPECT_EQ(nullptr, fs->createMemoryReadFile(nullptr, 4, "m", false));
    char block[] = "memory";
    IReadFile* m = fs->createMemoryReadFile(block, 6, "m", false);
    EXPECT_EQ("memory", readAll(m));
    m->drop();
    IWriteFile* w = fs->createAndWriteFile("fs/written.txt", false);
    ASSERT_NE(nullptr, w);
    w->write("abc", 3);
    w->drop();
    EXPECT_EQ("abc", text("fs/written.txt"));
}

TEST_F(FileSystemFixture, FileNameMapSendsNamesToMaskedFiles)
{
    std::string masked = "REAL-CONTENT";
    maskFirstBytes(reinterpret_cast<u8*>(&masked[0]), masked.size(), 0);
    ASSERT_TRUE(writeDiskFile("fs/hidden.bin", masked));
    std::string plain = "hidden.bin:levels/l01.lvc\n../secret.txt:escape.txt\n";
    plain += obscuring::FileMapMarker;
    std::string stored = plain;
    scrambleFileMap(reinterpret_cast<u8*>(&stored[0]), stored.size(), 0x33);
    ASSERT_TRUE(writeDiskFile("fs/names.map", stored));
    ASSERT_TRUE(writeDiskFile("fs/bad.map", "no marker here"));

    EXPECT_FALSE(fs->addObfuscationFileMap("fs/missing.map", 0x33, "fs/"));
    EXPECT_FALSE(fs->addObfuscationFileMap("fs/bad.map", 0x33, "fs/"));
    ASSERT_TRUE(fs->addObfuscationFileMap("fs/names.map", 0x33, "fs/"));
    EXPECT_EQ("REAL-CONTENT", text("levels/l01.lvc"));
    EXPECT_EQ("REAL-CONTENT", text(".\\levels\\l01.lvc"));
    // A target that climbs out of the prefix folder is not taken into the map.
    EXPECT_EQ(0u, CFileSystem::ObfuscationMap.count("escape.txt"));
    CFileSystem::ObfuscationMap.clear();
}

namespace {

std::vector<std::string> listNames(IFileList* list)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < list->getFileCount(); ++i)
        names.push_back(std::string(list->isDirectory(i) ? "d:" : "f:") + list->getFileName(i));
    return names;
}

TEST_F(FileSystemFixture, FolderListingsStayUnderTheWorkingDirectory)
{
    ASSERT_TRUE(fs->changeWorkingDirectoryTo((start + "/fs").c_str()));
    IFileList* top = fs->createFileList("");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ((std::vector<std::string>{"d:dir", "d:folder", "f:a.pak", "f:a.zip", "f:b.zip",
                                        "f:same.txt", "f:secret.txt"}),
              listNames(top));
    EXPECT_STREQ("same.txt", top->getFullFileName(5));
    top->drop();

    // A link leading out of the data folder is not listed.
    const std::string link = start + "/fs/folder/outside";
    ASSERT_EQ(0, symlink("/", link.c_str()));
    IFileList* folder = fs->createFileList("folder");
    unlink(link.c_str());
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ((std::vector<std::string>{"d:..", "d:sub", "f:same.txt"}), listNames(folder));
    EXPECT_EQ("folder", text(folder->getFullFileName(2))); // the full name opens
    folder->drop();

    for (const char* refused : {"/etc", "../fs", "folder/../..", "..", "missing"})
        EXPECT_EQ(nullptr, fs->createFileList(refused)) << refused;
    EXPECT_EQ(start + "/fs", ov::test::currentDirectory()); // listing changes no directory
}

} // namespace

// Memory read files, windows onto other files and the memory write file.
namespace {

struct SCallbackRecord
{
    int calls = 0, count = -1, failed = -1;
    IReadFile* file = nullptr;
};

void recordCallback(int count, int failed, IReadFile* file, void* user)
{
    SCallbackRecord* r = static_cast<SCallbackRecord*>(user);
    ++r->calls;
    r->count = count;
    r->failed = failed;
    r->file = file;
}

std::string digits(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + i % 10);
    return s;
}


} // namespace

TEST(MemoryReadFile, ReadsSeeksAndCallsBackAtTheEnd)
{
    IReadFile* f = memoryFile(digits(10));
    char buf[16] = {};
    EXPECT_EQ(4, f->read(buf, 4));
    EXPECT_EQ(4, f->getPos());
    EXPECT_EQ(0, f->read(buf, 0));
    EXPECT_TRUE(f->seek(10, false));
    EXPECT_EQ(0, f->read(buf, 4));
    SCallbackRecord rec;
    EXPECT_TRUE(f->readAsync(buf, 4, recordCallback, &rec));
    EXPECT_EQ(1, rec.calls);
    EXPECT_EQ(0, rec.count);
    EXPECT_EQ(1, rec.failed);
    EXPECT_EQ(f, rec.file);
    EXPECT_FALSE(f->seek(11, false));
    EXPECT_EQ(10, f->getPos());
    // A negative position would read from before the block: refused.
    EXPECT_FALSE(f->seek(-1, false));
    EXPECT_FALSE(f->seek(-11, true));
    EXPECT_EQ(10, f->getPos());
    EXPECT_TRUE(f->readAsync(buf, 3, 2, recordCallback, &rec));
    EXPECT_EQ(3, rec.count);
    EXPECT_EQ(0, rec.failed);
    EXPECT_EQ("234", std::string(buf, 3));
    long pos = -1;
    EXPECT_TRUE(f->seek(6, false));
    EXPECT_NE(nullptr, f->getBuffer(&pos));
    EXPECT_EQ(6, pos);
    EXPECT_TRUE(f->isAllInMemory());
    f->drop();
}

// The offset form reads at the offset or not at all: a refused offset never hands out the bytes
// of the old position as if they were the ones asked for.
TEST(MemoryReadFile, AsyncReadAtAnOffsetOutsideTheBlockReadsNothing)
{
    struct SCase
    {
        long offset;
        int count;
        const char* bytes;
        int position; // after the call, from position 4
    };
    static const SCase Cases[] = {
        {2, 3, "234", 5}, {8, 2, "89", 10}, {10, 0, "", 10}, {11, 0, "", 4}, {-1, 0, "", 4},
    };
    for (const SCase& c : Cases) {
        IReadFile* f = memoryFile(digits(10));
        ASSERT_TRUE(f->seek(4, false));
        char buf[8] = {};
        SCallbackRecord rec;
        EXPECT_TRUE(f->readAsync(buf, 3, c.offset, recordCallback, &rec)) << c.offset;
        EXPECT_EQ(1, rec.calls) << c.offset;
        EXPECT_EQ(c.count, rec.count) << c.offset;
        EXPECT_EQ(c.count == 0 ? 1 : 0, rec.failed) << c.offset;
        EXPECT_EQ(std::string(c.bytes), std::string(buf, std::size_t(c.count))) << c.offset;
        EXPECT_EQ(c.position, f->getPos()) << c.offset;
        f->drop();
    }
}

TEST(MemoryReadFile, OwnedBlockLivesUntilTheLastCopyIsDropped)
{
    // ASan reports a use after free if a clone outlives the block, and a leak if none frees it.
    IReadFile* f = memoryFile(digits(10), "owned");
    IReadFile* a = f->clone(true);
    f->seek(3, false);
    IReadFile* b = f->clone(true);
    IReadFile* c = f->clone(false);
    EXPECT_EQ(0, a->getPos());
    EXPECT_EQ(3, b->getPos());
    EXPECT_EQ(0, c->getPos());
    f->drop();
    c->drop();
    EXPECT_EQ("3456789", readAll(b));
    b->drop();
    EXPECT_EQ("0123456789", readAll(a));
    EXPECT_STREQ("owned", a->getFileName());
    a->drop();

    // set() points the file elsewhere but keeps the owned block alive.
    IReadFile* g = memoryFile(digits(4));
    char other[] = "xyz";
    static_cast<CMemoryReadFile*>(g)->set(other, 3, "other");
    EXPECT_EQ("xyz", readAll(g));
    g->drop();
}

// A window that reaches past the end of its source reads nothing where the source has nothing,
// never the bytes at wherever the source last stood.
TEST(LimitReadFile, PastTheEndOfItsSourceAWindowReadsNothing)
{
    struct SCase
    {
        long target; // window position sought after standing at 1
        bool sought;
        const char* bytes; // a read of 3 from there
    };
    static const SCase Cases[] = {
        {2, true, "789"}, {4, true, "9"}, {5, true, ""}, {10, false, ""}, {19, false, ""},
    };
    for (const SCase& c : Cases) {
        IReadFile* src = memoryFile(digits(10));
        src->seek(5, false);
        IReadFile* w = createLimitReadFile("w", src, 20); // bytes 5 to 24 of a 10-byte source
        ASSERT_TRUE(w->seek(1, false));
        EXPECT_EQ(c.sought, w->seek(c.target, false)) << c.target;
        char buf[4] = {};
        const s32 got = w->read(buf, 3);
        EXPECT_EQ(std::string(c.bytes), std::string(buf, std::size_t(got > 0 ? got : 0)))
            << c.target;
        w->drop();
        src->drop();
    }
}

// A memory file lends its block to loaders that take it in place; a window reads through its
// source and lends nothing. A memory file is valid with a block and a length of 0 or more.
TEST(MemoryReadFile, LendsItsBlockWhereAWindowLendsNothing)
{
    char block[] = "0123456789";
    CMemoryReadFile mem(block, 10, "mem", false); // the window reads through its own copy
    EXPECT_TRUE(mem.isValid());
    long position = -1;
    EXPECT_EQ(nullptr, mem.getExternalBuffer("mem", &position));
    IReadFile* w = createLimitReadFile("w", &mem, 4);
    EXPECT_FALSE(w->isAllInMemory());
    EXPECT_EQ(nullptr, w->getBuffer(&position));
    EXPECT_EQ(nullptr, w->getExternalBuffer("w", &position));
    w->drop();

    struct SCase
    {
        void* memory;
        long length;
        bool valid;
    };
    const SCase Cases[] = {{block, 0, true}, {block, 10, true}, {nullptr, 10, false},
                           {block, -1, false}};
    for (const SCase& c : Cases) {
        mem.set(c.memory, c.length, "other");
        EXPECT_EQ(c.valid, mem.isValid()) << c.length;
    }
}

TEST(LimitReadFile, WindowBoundsAndSeeks)
{
    IReadFile* src = memoryFile(digits(1000), "data/a.pak");
    src->seek(400, false);
    IReadFile* w = createLimitReadFile("x.txt", src, 100);
    EXPECT_EQ(100, w->getSize());
    EXPECT_EQ(0, w->getPos());
    EXPECT_STREQ("data/a.pak/x.txt", w->getFullPath());
    std::string buf(150, '\0');
    EXPECT_EQ(100, w->read(&buf[0], 150));
    EXPECT_EQ(digits(1000).substr(400, 100), buf.substr(0, 100));
    EXPECT_EQ(100, w->getPos());
    EXPECT_EQ(0, w->read(&buf[0], 10));
    EXPECT_EQ(0, w->read(&buf[0], 0));

    EXPECT_TRUE(w->seek(-10, true));
    EXPECT_EQ(90, w->getPos());
    EXPECT_TRUE(w->seek(50, true));
    EXPECT_EQ(100, w->getPos());
    EXPECT_FALSE(w->seek(101, false));
    EXPECT_TRUE(w->seek(100, false));
    // Before the window's start: refused, position kept.
    EXPECT_FALSE(w->seek(-1, false));
    EXPECT_FALSE(w->seek(-101, true));
    EXPECT_EQ(100, w->getPos());

    w->seek(30, false);
    IReadFile* keep = w->clone(true);
    IReadFile* fresh = w->clone(false);
    EXPECT_EQ(digits(1000).substr(430, 70), readAll(keep));
    EXPECT_EQ(digits(1000).substr(400, 100), readAll(fresh));
    EXPECT_STREQ("data/a.pak/x.txt", keep->getFullPath());
    keep->drop();
    fresh->drop();
    w->drop();
    src->drop();
}

TEST(LimitReadFile, WindowsSharingOneSourceReadTheirOwnBytes)
{
    IReadFile* src = memoryFile(digits(100) + std::string(100, 'z'));
    IReadFile* a = new CLimitReadFile(src, 100, "a", "full/a", false);
    src->seek(100, false);
    IReadFile* b = new CLimitReadFile(src, 100, "b", nullptr, false);
    EXPECT_STREQ("full/a", a->getFullPath());
    std::string fromA, fromB;
    char c;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(1, a->read(&c, 1));
        fromA += c;
        ASSERT_EQ(1, b->read(&c, 1));
        fromB += c;
    }
    EXPECT_EQ(digits(100), fromA);
    EXPECT_EQ(std::string(100, 'z'), fromB);
    a->drop();
    b->drop();
    src->drop();
}

TEST(LimitReadFile, AsyncReadGoesThroughTheSource)
{
    IReadFile* src = memoryFile(digits(50));
    src->seek(10, false);
    IReadFile* w = createLimitReadFile("w", src, 20);
    char buf[32] = {};
    SCallbackRecord rec;
    EXPECT_TRUE(w->readAsync(buf, 30, 15, recordCallback, &rec));
    EXPECT_EQ(5, rec.count);
    EXPECT_EQ("56789", std::string(buf, 5));
    EXPECT_EQ(20, w->getPos());
    EXPECT_FALSE(w->readAsync(buf, 1, 20, recordCallback, &rec));
    EXPECT_EQ(1, rec.calls);
    // A refused read leaves the window where it stood, never beyond its end.
    ASSERT_TRUE(w->seek(5, false));
    EXPECT_FALSE(w->readAsync(buf, 1, 30, recordCallback, &rec));
    EXPECT_EQ(1, rec.calls);
    EXPECT_EQ(5, w->getPos());
    w->drop();
    src->drop();
}

TEST(MemoryWriteFile, GrowsAndSeeks)
{
    CMemoryWriteFile* f = new CMemoryWriteFile(0);
    EXPECT_EQ(nullptr, f->getBuffer());
    EXPECT_EQ(0u, f->getBufferSize());
    EXPECT_STREQ("<memory>", f->getFileName());
    EXPECT_EQ(4, f->write("abcd", 4));
    EXPECT_EQ(4u, f->getBufferSize());
    EXPECT_TRUE(f->seek(4, true));
    EXPECT_EQ(8, f->getPos());
    EXPECT_EQ(9u, f->getBufferSize());
    EXPECT_EQ(2, f->write("xy", 2));
    EXPECT_EQ(10u, f->getBufferSize());
    EXPECT_TRUE(f->seek(-20, true));
    EXPECT_EQ(0, f->getPos());
    EXPECT_EQ(1, f->write("A", 1));
    EXPECT_EQ(10u, f->getBufferSize());
    EXPECT_EQ(std::string("Abcd\0\0\0\0xy", 10),
              std::string(reinterpret_cast<const char*>(f->getBuffer()), 10));
    // An absolute seek moves too, with the same growth rule.
    EXPECT_TRUE(f->seek(2, false));
    EXPECT_EQ(2, f->getPos());
    EXPECT_TRUE(f->seek(12, false));
    EXPECT_EQ(13u, f->getBufferSize());
    f->drop();
}

// Disk read and write files, the disk-open step and the first-bytes mask.
namespace {

const std::string Stored = "\x10\x20\x30\x40" "abcdefghijklmnop";

// A disk file whose first bytes are masked and that the map names, and a file system that
// knows the map. The map is process-wide, so each test empties it again.
class MaskedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string masked = Stored;
        maskFirstBytes(reinterpret_cast<u8*>(&masked[0]), masked.size(), 0);
        ASSERT_TRUE(writeDiskFile("masked.bin", masked));
        ASSERT_TRUE(writeDiskFile("short.bin", "\x01\x02\x03"));
        CFileSystem::ObfuscationMap["plain.bin"] = "masked.bin";
        CFileSystem::ObfuscationMap["tiny.bin"] = "short.bin";
    }
    void TearDown() override { CFileSystem::ObfuscationMap.clear(); }
};

} // namespace

TEST(DiskFiles, OpenSizeAndNames)
{
    EXPECT_EQ(nullptr, createReadFile("does-not-exist.bin"));
    EXPECT_EQ(nullptr, createReadFile(""));
    ASSERT_TRUE(writeDiskFile("empty.bin", ""));
    IReadFile* empty = createReadFile("empty.bin");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty->getSize());
    EXPECT_EQ(nullptr, empty->getBuffer(nullptr));
    long position = -1;
    EXPECT_EQ(nullptr, empty->getExternalBuffer("empty.bin", &position));
    EXPECT_FALSE(empty->isAllInMemory());
    empty->drop();

    ASSERT_TRUE(writeDiskFile("twenty.bin", Stored));
    IReadFile* f = createReadFile("twenty.bin");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(20, f->getSize());
    EXPECT_STREQ("twenty.bin", f->getFileName());
    EXPECT_STREQ("twenty.bin", f->getFullPath());
    EXPECT_EQ(Stored, readAll(f));
    f->drop();
}

// A folder is not a file: opening one for reading would hand out a file that reads nothing and
// whose size is whatever the system answers for a folder (the largest size on ext4), which
// readers would then allocate. Folders do not open and do not exist as files.
TEST(DiskFiles, FoldersDoNotOpenAsFiles)
{
    ASSERT_EQ(0, std::system("rm -rf folder.d && mkdir -p folder.d"));
    EXPECT_EQ(nullptr, createReadFile("folder.d"));
    EXPECT_EQ(nullptr, createReadFile("folder.d/"));
    EXPECT_EQ(nullptr, createWriteFile("folder.d", false));
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    EXPECT_EQ(nullptr, fs->createAndOpenFile("folder.d"));
    EXPECT_EQ(nullptr, fs->createXMLReader("folder.d"));
    EXPECT_FALSE(fs->existFile("folder.d"));
    fs->drop();
}

// Neither a FIFO nor a device in a data file's place opens: a FIFO would block the open until
// someone writes to it, a device reads without end. The open is refused at once.
TEST(DiskFiles, FifosAndDevicesDoNotOpenAsFiles)
{
    ASSERT_EQ(0, std::system("rm -rf special.d && mkdir -p special.d && mkfifo special.d/pipe.bin && "
                             "ln -s /dev/zero special.d/zero.bin"));
    for (const char* name : {"special.d/pipe.bin", "special.d/zero.bin"}) {
        const int opened = ov::test::RunInChild(
            [name] {
                IReadFile* f = createReadFile(name);
                if (f)
                    f->drop();
                return f ? 1 : 0;
            },
            20);
        EXPECT_EQ(0, opened) << name;  // 1: opened, -1: blocked
    }
}

TEST(DiskFiles, CloneKeepsOrResetsThePosition)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += char('A' + i % 26);
    ASSERT_TRUE(writeDiskFile("clone.bin", text));
    IReadFile* f = createReadFile("clone.bin");
    ASSERT_TRUE(f->seek(17, false));
    IReadFile* keep = f->clone(true);
    IReadFile* fresh = f->clone(false);
    EXPECT_EQ(17, keep->getPos());
    EXPECT_EQ(0, fresh->getPos());
    EXPECT_EQ(text.substr(17), readAll(keep));
    EXPECT_EQ(40, fresh->getSize());
    keep->drop();
    fresh->drop();
    f->drop();
}

TEST(DiskFiles, AsyncReadWithOffsetReadsAndCallsBack)
{
    ASSERT_TRUE(writeDiskFile("async.bin", "0123456789"));
    IReadFile* f = createReadFile("async.bin");
    struct SRecord
    {
        int count = -1, failed = -1, calls = 0;
    } rec;
    char buf[8] = {};
    auto cb = [](int count, int failed, IReadFile*, void* user) {
        SRecord* r = static_cast<SRecord*>(user);
        r->count = count;
        r->failed = failed;
        ++r->calls;
    };
    EXPECT_TRUE(f->readAsync(buf, 4, 6, cb, &rec));
    EXPECT_EQ(1, rec.calls);
    EXPECT_EQ(4, rec.count);
    EXPECT_EQ(0, rec.failed);
    EXPECT_EQ("6789", std::string(buf, 4));
    EXPECT_TRUE(f->readAsync(buf, 4, cb, &rec));
    EXPECT_EQ(0, rec.count);
    EXPECT_EQ(1, rec.failed);
    f->drop();
}

TEST(DiskFiles, WriteTruncatesOrAppends)
{
    IWriteFile* w = createWriteFile("log.txt", false);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(5, w->write("hello", 5));
    EXPECT_EQ(5, w->getPos());
    EXPECT_STREQ("log.txt", w->getFileName());
    w->drop();
    // Appending: the file starts at position 0 and writes still land at the end.
    w = createWriteFile("log.txt", true);
    EXPECT_EQ(0, w->getPos());
    EXPECT_EQ(6, w->write(" world", 6));
    EXPECT_EQ(11, w->getPos());
    w->drop();
    IReadFile* r = createReadFile("log.txt");
    EXPECT_EQ("hello world", readAll(r));
    r->drop();
    w = createWriteFile("log.txt", false);
    EXPECT_EQ(1, w->write("x", 1));
    w->drop();
    r = createReadFile("log.txt");
    EXPECT_EQ("x", readAll(r));
    r->drop();
    EXPECT_EQ(nullptr, createWriteFile("no-such-folder/x.txt", false));
}

TEST_F(MaskedFile, UnmasksExactlyTheFirstFourBytes)
{
    struct SReadCase
    {
        long seekTo;
        unsigned length;
    };
    // Whole reads, reads that start inside the mask, reads that start after it.
    static const SReadCase Cases[] = {{0, 10}, {0, 2}, {2, 8}, {3, 1}, {4, 6}, {1, 19}};
    for (const SReadCase& c : Cases) {
        CReadFile* f = new CReadFile("plain.bin", false);
        ASSERT_TRUE(f->seek(c.seekTo, false)) << c.seekTo;
        std::string buf(c.length, '\0');
        ASSERT_EQ(s32(c.length), f->read(&buf[0], c.length));
        EXPECT_EQ(Stored.substr(std::size_t(c.seekTo), c.length), buf)
            << "seek " << c.seekTo << " length " << c.length;
        // A positional read gives the same bytes and leaves the position where it was.
        std::string at(c.length, '\0');
        f->seek(7, false);
        ASSERT_EQ(s32(c.length), f->readAt(&at[0], c.length, c.seekTo));
        EXPECT_EQ(buf, at) << "readAt " << c.seekTo << " length " << c.length;
        EXPECT_EQ(7, f->getPos());
        f->drop();
    }
    // Positional reads stop at the end and refuse offsets outside the file.
    CReadFile* edge = new CReadFile("plain.bin", false);
    char tail[64] = {};
    EXPECT_EQ(s32(Stored.size()) - 18, edge->readAt(tail, 64, 18));
    EXPECT_EQ(Stored.substr(18), std::string(tail, Stored.size() - 18));
    EXPECT_EQ(0, edge->readAt(tail, 4, s64(Stored.size())));
    EXPECT_EQ(0, edge->readAt(tail, 4, -1));
    edge->drop();
    // One byte at a time: each of the first four with its own mask byte.
    IReadFile* f = new CReadFile("plain.bin", false);
    EXPECT_STREQ("plain.bin", f->getFileName());
    EXPECT_STREQ("masked.bin", f->getFullPath());
    std::string stepwise;
    char c;
    while (f->read(&c, 1) == 1)
        stepwise += c;
    EXPECT_EQ(Stored, stepwise);
    f->seek(5, false);
    IReadFile* copy = f->clone(true);
    copy->seek(0, false);
    EXPECT_EQ(Stored, readAll(copy));
    copy->drop();
    f->drop();

    // Shorter than the mask: read as stored.
    IReadFile* tiny = createReadFile("tiny.bin");
    ASSERT_NE(nullptr, tiny);
    EXPECT_EQ("\x01\x02\x03", readAll(tiny));
    tiny->drop();
}

TEST_F(MaskedFile, MaskAndUnmaskAreInverse)
{
    u8 bytes[6] = {0, 1, 2, 0xFF, 4, 5};
    maskFirstBytes(bytes + 1, 5, 1);
    EXPECT_EQ(u8(1 - obscuring::FirstBytesMask[1]), bytes[1]);
    EXPECT_EQ(4, bytes[4]);
    unmaskFirstBytes(bytes + 1, 5, 1);
    const u8 expected[6] = {0, 1, 2, 0xFF, 4, 5};
    EXPECT_EQ(0, std::memcmp(expected, bytes, 6));
}

// The PAK reader over archives written by our PAK writer and by hand.
using ov::tools::SPakEntry;
using ov::tools::writePak;

namespace {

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
    archive.insert(archive.end(), data.begin(), data.end());
    Bytes record(64, 0);
    const std::string name = "dir/e.txt";
    std::copy(name.begin(), name.end(), record.begin());
    record[56] = 17; // offset 17, length 5
    record[60] = 5;
    archive.insert(archive.end(), record.begin(), record.end());
    CPakReader* reader = readerOver(archive, false, true);
    ASSERT_EQ(1u, reader->getFileCount());
    EXPECT_EQ("dir/", reader->getFileInfo(0)->path);
    IReadFile* f = reader->openFile("e.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(5, f->getSize());
    EXPECT_EQ(0, f->getPos());
    char buf[25];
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
        archive[8] = c.length;
        CPakReader* reader = readerOver(archive, false, false);
        EXPECT_EQ(c.entries, reader->getFileCount()) << int(c.length);
        reader->drop();
    }
}

TEST(PakReader, SortsBytesAsSigned)
{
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

// File lists: full names and the entry order.
namespace {

CFileList::FileEntry entry(const char* name, bool directory)
{
    CFileList::FileEntry e;
    e.Name = name;
    e.isDirectory = directory;
    return e;
}

} // namespace

TEST(FileList, FullNamesAddOneSeparator)
{
    struct SCase
    {
        const char* path;
        const char* full;
    };
    for (const SCase& c : {SCase{"/data", "/data/a.txt"}, SCase{"D:/", "D:/a.txt"},
                           SCase{"/abc", "/abc/a.txt"}, SCase{"ui", "ui/a.txt"},
                           SCase{"", "a.txt"}}) {
        CFileList* list = new CFileList(c.path, {entry("a.txt", false)});
        const char* first = list->getFullFileName(0);
        EXPECT_STREQ(c.full, first) << c.path;
        EXPECT_EQ(first, list->getFullFileName(0)) << "built once";
        EXPECT_EQ(nullptr, list->getFullFileName(1));
        list->drop();
    }
}

TEST(FileList, DirectoriesFirstThenNamesWithoutCase)
{
    std::vector<CFileList::FileEntry> entries = {entry("b", false), entry("A", false),
                                                 entry("z", true)};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ("z", entries[0].Name);
    EXPECT_EQ("A", entries[1].Name);
    EXPECT_EQ("b", entries[2].Name);
}
