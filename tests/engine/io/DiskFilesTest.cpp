// Disk read and write files, the disk-open step and the first-bytes mask.
#include "engine/io/CFileSystem.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/FileMapScrambler.h"
#include "engine/io/ObscuringKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IoFixtures.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;
using ov::test::readAll;
using ov::test::writeDiskFile;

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
