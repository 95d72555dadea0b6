// Streams and cursors: bounds of reads and seeks on memory and file cursors, and their
// different ends of stream.
#include <cstring>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_stream_cfile.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"

using namespace auvo;
using auvotest::SoundFileSystemTest;
using ov::test::Bytes;

namespace {

Bytes Counting(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

struct SSeekCase
{
    int start;
    int offset;
    int origin;
    int result;    // memory cursor
    int position;  // memory cursor afterwards
};

// A 10-byte stream: origin 2 counts from the last byte (size - 1 - offset).
const SSeekCase SeekCases[] = {
    {0, 4, AUVO_SEEK_SET, 0, 4},
    {0, 10, AUVO_SEEK_SET, 0, 10},   // the end itself may be reached
    {3, 11, AUVO_SEEK_SET, -1, 3},   // past the end: refused, position kept
    {3, -1, AUVO_SEEK_SET, -1, 3},
    {4, 3, AUVO_SEEK_CUR, 0, 7},
    {4, -5, AUVO_SEEK_CUR, -1, 4},
    {0, 0, AUVO_SEEK_END, 0, 9},     // the last byte, not past it
    {0, -1, AUVO_SEEK_END, 0, 10},
    {0, 9, AUVO_SEEK_END, 0, 0},
    {0, 10, AUVO_SEEK_END, -1, 0},
    {5, 2, 7, 0, 5},                 // unknown origin keeps the position
};

} // namespace

TEST(SoundMemoryStream, SeeksWithinZeroToSize)
{
    const Bytes data = Counting(10);
    auvotest::MemoryStream m(data);
    for (const SSeekCase& c : SeekCases) {
        StreamCursorInterface* cursor = m.stream->CreateNewCursor();
        ASSERT_NE(nullptr, cursor);
        ASSERT_EQ(0, cursor->Seek(c.start, AUVO_SEEK_SET));
        EXPECT_EQ(c.result, cursor->Seek(c.offset, c.origin))
            << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, cursor->Tell()) << c.start << " " << c.offset << " " << c.origin;
        m.stream->DestroyCursor(cursor);
    }
}

TEST(SoundMemoryStream, ReadsAndLendsOnlyWhatIsLeft)
{
    const Bytes data = Counting(10);
    auvotest::MemoryStream m(data);
    StreamCursorInterface* cursor = m.stream->CreateNewCursor();
    ASSERT_NE(nullptr, cursor);
    EXPECT_TRUE(cursor->AllowBufferReference());

    std::uint8_t out[16] = {0};
    EXPECT_EQ(0, cursor->Read(out, 0));
    EXPECT_EQ(0, cursor->Read(out, -3));
    EXPECT_EQ(0, cursor->Read(nullptr, 4));
    EXPECT_EQ(6, cursor->Read(out, 6));
    EXPECT_EQ(5, out[5]);

    std::uint8_t* lent = nullptr;
    EXPECT_EQ(4, cursor->ReadRef(lent, 100));
    ASSERT_NE(nullptr, lent);
    EXPECT_EQ(m.stream->GetBuffer() + 6, lent);  // no copy: a pointer into the stream
    EXPECT_TRUE(cursor->EndOfStream());
    EXPECT_EQ(0, cursor->Read(out, 1));
    lent = nullptr;
    EXPECT_EQ(0, cursor->ReadRef(lent, 1));
    EXPECT_EQ(nullptr, lent);
    m.stream->DestroyCursor(cursor);
}

TEST(SoundMemoryStream, OwnershipAndCopies)
{
    Bytes data = Counting(8);
    // A copy outlives the caller's buffer.
    StreamMemoryBufferParams copy;
    copy.buffer = data.data();
    copy.size = 8;
    copy.copy = 1;
    StreamInterface* copied = StreamMemoryBufferFactory(&copy);
    ASSERT_NE(nullptr, copied);
    std::memset(data.data(), 0xEE, data.size());
    StreamCursorInterface* cursor = copied->CreateNewCursor();
    std::uint8_t out[8] = {0};
    EXPECT_EQ(8, cursor->Read(out, 8));
    EXPECT_EQ(7, out[7]);
    copied->DestroyCursor(cursor);
    EXPECT_EQ(0, copied->GetType());
    AuvoDelete(copied);

    // A buffer handed over is freed with the stream (the leak checker watches this one).
    StreamMemoryBufferParams owned;
    owned.buffer = AuvoAlloc(32);
    owned.size = 32;
    owned.takeOwnership = 1;
    StreamInterface* taking = StreamMemoryBufferFactory(&owned);
    ASSERT_NE(nullptr, taking);
    AuvoDelete(taking);

    // No parameters, or no buffer: an empty stream without cursors.
    StreamInterface* empty = StreamMemoryBufferFactory(nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, empty->CreateNewCursor());
    AuvoDelete(empty);
}

TEST_F(SoundFileSystemTest, FileStreamMeasuresAndCursorsReadTheirOwnFile)
{
    auvotest::WriteFile("ten.bin", Counting(10));
    StreamInterface* stream = StreamCFileFactory(const_cast<char*>("ten.bin"));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(1, stream->GetType());
    EXPECT_EQ(10, stream->Size());

    StreamCursorInterface* a = stream->CreateNewCursor();
    StreamCursorInterface* b = stream->CreateNewCursor();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(a->AllowBufferReference());
    std::uint8_t out[16] = {0};
    EXPECT_EQ(0, a->Read(out, 0));
    EXPECT_EQ(4, a->Read(out, 4));
    EXPECT_EQ(4, a->Tell());
    EXPECT_EQ(0, b->Tell());  // independent positions

    EXPECT_EQ(0, a->Seek(0, AUVO_SEEK_END));
    EXPECT_EQ(9, a->Tell());
    EXPECT_TRUE(a->EndOfStream());  // one byte before the memory cursor's end
    EXPECT_EQ(1, a->Read(out, 4));
    EXPECT_EQ(9, out[0]);

    EXPECT_EQ(-1, a->Seek(11, AUVO_SEEK_SET));
    EXPECT_EQ(0, a->Seek(2, AUVO_SEEK_SET));
    EXPECT_EQ(2, a->Tell());
    EXPECT_EQ(0, a->Seek(3, AUVO_SEEK_CUR));
    EXPECT_EQ(2, a->Read(out, 2));
    EXPECT_EQ(5, out[0]);
    stream->DestroyCursor(a);
    stream->DestroyCursor(b);
    AuvoDelete(stream);
}

TEST_F(SoundFileSystemTest, EmptyOrMissingFilesGiveNoCursor)
{
    auvotest::WriteFile("empty.bin", Bytes());
    for (const char* name : {"empty.bin", "missing.bin"}) {
        StreamInterface* stream = StreamCFileFactory(const_cast<char*>(name));
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(0, stream->Size()) << name;
        EXPECT_EQ(nullptr, stream->CreateNewCursor()) << name;
        AuvoDelete(stream);
    }
    StreamInterface* unnamed = StreamCFileFactory(nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(nullptr, unnamed->CreateNewCursor());
    AuvoDelete(unnamed);
}
