// Memory read files, windows onto other files and the memory write file.
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "tests/support/IoFixtures.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;
using ov::test::memoryFile;
using ov::test::readAll;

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
