// Mesh-buffer records of batch files: one record typed byte by byte from the record layout,
// round trips in both byte orders over the value and index types, the header-only reader, and
// a table of damaged records that must be refused.
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/scene/BatchTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantry;
using namespace vantry::test;

namespace {

// Keeps the hex digits and skips the rest, so the golden text can be spaced by field: "0a14 0000"
// gives 0a 14 00 00. A digit left over at the end is dropped. The cast to unsigned char is needed
// because isxdigit is undefined for negative character values.
std::vector<u8> hexBytes(const char* hex)
{
    std::vector<u8> out;
    std::string digits;
    for (const char* p = hex; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(u8(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Position (3 floats) and TexCoord0 (2 unsigned bytes): offsets 0 and 12, stride 16, two
// padding bytes per vertex; one triangle 0, 1, 1 with 16-bit indices.
const char* GoldenRecord =
    "00"                                  // dynamic flag
    "02000000"                            // two attribute entries
    "00000000 0000 0600 0300 1000"        // Position, Float x 3 at 0, stride 16
    "0c000000 0100 0100 0200 1000"        // TexCoord0, Unsigned Byte x 2 at 12
    "000000000000000000000000000000000000000000000000"  // Position scale, offset
    "000000000000000000000000000000000000000000000000"  // TexCoord0 scale, offset
    "02000000"                            // two vertices
    "0000803f 00000040 00004040 0a14 0000"  // (1, 2, 3) (10, 20) padding
    "00008040 0000a040 0000c040 1e28 0000"  // (4, 5, 6) (30, 40) padding
    "06000000 01000000 03000000 01000000 00000000 02000000"  // triangles, u16, 3, 1, 0..2
    "0000 0100 0100";

// The same two vertices that GoldenRecord spells out: 12 bytes of position, 2 of texture
// coordinates and 2 of padding make the stride of 16. The padding is zero because the writer test
// compares whole records.
intrusive_ptr<scene::CMeshBuffer> goldenBuffer(video::IVideoDriver* d)
{
    std::vector<u8> v = positionBytes({1, 2, 3});
    v.insert(v.end(), {10, 20, 0, 0});
    std::vector<u8> w = positionBytes({4, 5, 6});
    w.insert(w.end(), {30, 40, 0, 0});
    v.insert(v.end(), w.begin(), w.end());
    return makeBatchBuffer(d, {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0},
                               {video::EVA_TEXCOORD0, video::EVAVT_UBYTE, 2, 12}},
                           16, v, u16Bytes({0, 1, 1}));
}

class BatchStream : public ::testing::Test
{
protected:
    intrusive_ptr<video::CNullDriver> Driver{
        new video::CNullDriver(static_cast<IDevice*>(nullptr)), false};

    // Writes one record to memory and returns its bytes. On the way it checks that save returns
    // the size of the primitive header, 24 bytes for six 32-bit fields, and stores the same number
    // through the last pointer.
    std::vector<u8> write(const intrusive_ptr<scene::CMeshBuffer>& mb, bool reversed,
                          u32* vertexHeader = nullptr)
    {
        io::CMemoryWriteFile f(64);
        u32 primitiveHeader = 0;
        EXPECT_EQ(24u, io::save(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), &f, reversed,
                                vertexHeader, &primitiveHeader));
        EXPECT_EQ(24u, primitiveHeader);
        return bytesOf(f);
    }

    // A refused record comes back as a null pointer, which is what the damage tests look for.
    intrusive_ptr<scene::CMeshBuffer> read(std::vector<u8>& bytes, bool reversed)
    {
        io::IReadFile* f = readFileOver(bytes);
        intrusive_ptr<scene::CMeshBuffer> mb = io::loadMB(f, reversed, Driver.get());
        f->drop();
        return mb;
    }
};

TEST_F(BatchStream, WritesTheRecordLayoutByteForByte)
{
    u32 vertexHeader = 0;
    const std::vector<u8> bytes = write(goldenBuffer(Driver.get()), false, &vertexHeader);
    EXPECT_EQ(hexBytes(GoldenRecord), bytes);
    // 81 bytes stand before the first vertex: the flag, the entry count, two entries of 12, two
    // scale and offset sets of 24, and the vertex count. The byte offsets used in the later tests
    // build on this number.
    EXPECT_EQ(1u + 4 + 24 + 48 + 4, vertexHeader);
    EXPECT_EQ(16u, io::getVertexStreamsStride(*goldenBuffer(Driver.get())->VertexStreams));
}

TEST_F(BatchStream, ReadsTheTypedRecord)
{
    std::vector<u8> bytes = hexBytes(GoldenRecord);
    intrusive_ptr<scene::CMeshBuffer> mb = read(bytes, false);
    ASSERT_TRUE(mb);
    const video::CVertexStreams& s = *mb->VertexStreams;
    ASSERT_EQ(2u, s.getVertexCount());
    const video::SVertexStream& uv = *s.getStream(video::EVA_TEXCOORD0);
    EXPECT_EQ(12u, uv.Offset);
    EXPECT_EQ(16u, uv.Stride);
    const u8* data = static_cast<const u8*>(uv.Buffer->getData());
    // Vertex 1 starts at byte 16 and its texture coordinates 12 bytes further on; the y read below
    // lies 4 bytes into the same vertex.
    EXPECT_EQ(30, data[16 + 12]);
    float y = 0;
    std::memcpy(&y, data + 16 + 4, 4);
    EXPECT_EQ(5.0f, y);
    EXPECT_EQ(3u, mb->Primitives.IndexCount);
    EXPECT_EQ(u16(video::EIT_16BIT), mb->Primitives.IndexType);
    // Unsigned-byte texture coordinates count as quantized.
    EXPECT_NE(0, s.getFlags() & 0x8);
    EXPECT_EQ(0, s.getFlags() & 0x4);
}

struct SRoundTripCase
{
    const char* what;
    std::vector<SBatchStreamDesc> streams;
    u16 stride;
    video::E_INDEX_TYPE indexType;
};

TEST_F(BatchStream, RoundTripsInBothByteOrders)
{
    const SRoundTripCase cases[] = {
        {"float position, u16 indices", {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
         video::EIT_16BIT},
        {"short position, byte normal, colour",
         {{video::EVA_POSITION, video::EVAVT_SHORT, 3, 0},
          {video::EVA_NORMAL, video::EVAVT_BYTE, 3, 6},
          {video::EVA_COLOR0, video::EVAVT_UBYTE, 4, 9}},
         14, video::EIT_8BIT},
        {"int and unsigned short streams, u32 indices",
         {{video::EVA_POSITION, video::EVAVT_INT, 3, 0},
          {video::EVA_TEXCOORD0, video::EVAVT_USHORT, 2, 12}},
         16, video::EIT_32BIT},
        {"no index buffer", {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}}, 12,
         video::EIT_NONE},
    };
    for (const SRoundTripCase& c : cases)
        for (bool reversed : {false, true}) {
            std::vector<u8> data(3u * c.stride);
            // Neighbouring bytes differ (1, 8, 15 and so on), so a value swapped on one side only
            // does not come back equal.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = u8(i * 7 + 1);
            std::vector<u8> indices;
            const u32 size = c.indexType == video::EIT_8BIT ? 1 : (c.indexType == video::EIT_32BIT ? 4 : 2);
            if (c.indexType != video::EIT_NONE) {
                // The indices 2, 0, 1 are laid down low byte first, so a 32-bit 2 is 02 00 00 00.
                // They stay below the vertex count of 3, since the reader refuses indices past it.
                for (u32 i : {2u, 0u, 1u})
                    for (u32 b = 0; b < size; ++b)
                        indices.push_back(b == 0 ? u8(i) : u8(0));
            }
            intrusive_ptr<scene::CMeshBuffer> mb =
                makeBatchBuffer(Driver.get(), c.streams, c.stride, data, indices, c.indexType);
            mb->Proxy = 1;
            std::vector<u8> bytes = write(mb, reversed);
            intrusive_ptr<scene::CMeshBuffer> back = read(bytes, reversed);
            ASSERT_TRUE(back) << c.what << " reversed " << reversed;
            EXPECT_EQ(1, back->Proxy) << c.what;
            EXPECT_EQ(mb->Primitives.IndexCount, back->Primitives.IndexCount) << c.what;
            EXPECT_EQ(3u, back->Primitives.VertexEnd) << c.what;
            // Writing what was read gives the same bytes again.
            EXPECT_EQ(bytes, write(back, reversed)) << c.what << " reversed " << reversed;
            if (c.indexType == video::EIT_NONE) {
                EXPECT_FALSE(back->Primitives.IndexBuffer) << c.what;
            }
        }
}

TEST_F(BatchStream, ReversedRecordsSwapEveryWideField)
{
    const std::vector<u8> native = write(goldenBuffer(Driver.get()), false);
    const std::vector<u8> reversed = write(goldenBuffer(Driver.get()), true);
    ASSERT_EQ(native.size(), reversed.size());
    // The count 2 fills bytes 1 to 4, so reversing moves its low byte to 4. Vertex data starts at
    // 81, and 1.0f, natively 00 00 80 3f, now begins with 3f. The primitive header starts at 81 +
    // 32 = 113; its fourth field, the primitive count, ends at 128.
    EXPECT_EQ(0x02, reversed[4]);                  // entry count, big end last
    EXPECT_EQ(0x3f, reversed[81]);                 // 1.0f reversed
    EXPECT_EQ(10, reversed[93]);                   // single bytes stay
    EXPECT_EQ(0x01, reversed[128]);                // primitive count reversed
}

TEST_F(BatchStream, HeaderReaderSkipsToTheNextRecord)
{
    std::vector<u8> bytes = write(goldenBuffer(Driver.get()), false);
    const std::vector<u8> second = write(goldenBuffer(Driver.get()), false);
    bytes.insert(bytes.end(), second.begin(), second.end());
    io::IReadFile* f = readFileOver(bytes);
    io::SPrimitiveStreamDesc d;
    // Fills d and returns the stream layout without vertices, leaving the file at the start of the
    // second record. The bytes that remain must equal that record's length, and loadMB then reads
    // it from there.
    intrusive_ptr<video::CVertexStreams> s = io::loadHeadersAndSkipData(f, d, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(0u, s->getVertexCount());
    EXPECT_EQ(3u, d.IndexCount);
    EXPECT_EQ(long(second.size()), long(f->getSize() - f->getPos()));
    EXPECT_TRUE(io::loadMB(f, false, Driver.get()));
    f->drop();
}

struct SDamageCase
{
    const char* what;
    u32 offset;
    std::vector<u8> bytes;
};

TEST_F(BatchStream, RefusesDamagedRecords)
{
    // Entries start at 5 and 17 and hold the offset in 4 bytes, then attribute, type, component
    // count and stride in 2 each. The vertex count is at 77, the primitive header at 113 and the
    // indices at 137. Two bytes placed at 15 would end at 17, past the stride of 16.
    const SDamageCase cases[] = {
        {"no entries", 1, {0, 0, 0, 0}},
        {"31 entries", 1, {31, 0, 0, 0}},
        {"attribute 30", 21, {30, 0}},
        {"value type 7", 11, {7, 0}},
        {"no components", 13, {0, 0}},
        {"five components", 25, {5, 0}},
        {"attribute past the stride", 17, {15, 0, 0, 0}},
        {"strides differ", 27, {20, 0}},
        {"zero stride", 15, {0, 0}},
        {"first entry not the position", 9, {1, 0}},
        {"entries out of order", 21, {0, 0}},
        {"vertex count past the file", 77, {0xff, 0xff, 0xff, 0x0f}},
        {"primitive type 9", 113, {9, 0, 0, 0}},
        {"index type 3", 117, {3, 0, 0, 0}},
        {"vertex range reversed", 129, {3, 0, 0, 0}},
        {"vertex range past the vertices", 133, {3, 0, 0, 0}},
        {"index count past the file", 121, {0, 0, 1, 0}},
        {"index past the vertices", 139, {2, 0}},
    };
    for (const SDamageCase& c : cases) {
        std::vector<u8> bytes = hexBytes(GoldenRecord);
        std::memcpy(&bytes[c.offset], c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(read(bytes, false)) << c.what;
    }
    std::vector<u8> bytes = hexBytes(GoldenRecord);
    // Tries lengths 0 to 142 of the 143-byte record, so a cut in a header, in the vertices or in
    // the indices is refused alike.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<u8> shorter(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(read(shorter, false)) << "cut at " << cut;
    }
}

TEST_F(BatchStream, RefusesSetsThatWouldNotReadBack)
{
    // A texture-coordinate stream without data would change the number of decode pairs.
    intrusive_ptr<scene::CMeshBuffer> mb = goldenBuffer(Driver.get());
    mb->VertexStreams->getStream(video::EVA_TEXCOORD0)->Buffer.reset();
    io::CMemoryWriteFile f(16);
    // The result 0 and the empty file belong together: the set is turned down before a first byte
    // is written.
    EXPECT_EQ(0u, io::save(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), &f, false, nullptr,
                           nullptr));
    EXPECT_EQ(0u, f.getBufferSize());
}

} // namespace
