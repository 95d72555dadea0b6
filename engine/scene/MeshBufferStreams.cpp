/*
 * Packs the active streams of a vertex set into one interleaved block, writes it with its index
 * data as a binary record, and rebuilds client-memory buffers from such records. Saving goes
 * through layoutEntries for the packed layout and canWrite for the refusals, and only then emits
 * bytes. Loading runs the other way: readStreamHeaders checks the entries and creates the set,
 * loadVS and loadPS fill one buffer each, and loadMB joins them after testing the indices. The
 * parts of a record follow each other without markers, so writers and readers must keep the same
 * field order and sizes.
 */
#include "engine/scene/MeshBufferStreams.h"

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/BatchByteOrder.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace io {

namespace {

using video::CPrimitiveStream;
using video::CVertexStreams;
using video::SVertexStream;

// Indexed by the value type itself, so the order must follow the video enumeration; the assertion
// below catches a changed count but not a changed order.
const u32 ValueTypeSizes[] = {1, 1, 2, 2, 4, 4, 4};
static_assert(sizeof(ValueTypeSizes) / sizeof(ValueTypeSizes[0]) == video::EVAVT_COUNT,
              "one size per value type");

// Rounds up to the next multiple: 6 with multiple 4 gives (6 + 3) / 4 * 4 = 8. A multiple of 0,
// the size of an unknown type, returns the value unchanged instead of dividing by zero.
u32 roundUp(u32 value, u32 multiple) { return multiple ? (value + multiple - 1) / multiple * multiple : value; }

bool isTexCoord(u32 attribute)
{
    return attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD15;
}

// One attribute entry of a vertex-stream block.
struct SEntry
{
    u32 Offset = 0;
    u16 Attribute = 0;
    u16 ValueType = 0;
    u16 Count = 0;
    u16 Stride = 0;
};

// The entries of the active streams with their offsets inside one interleaved vertex.
std::vector<SEntry> layoutEntries(const CVertexStreams& streams, u32& stride)
{
    std::vector<SEntry> entries;
    u32 offset = 0;
    u32 firstSize = 0;
    for (const SVertexStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!s->Buffer)
            continue;
        const u32 size = getValueTypeSize(s->ValueType);
        SEntry e;
        e.Offset = roundUp(offset, size);
        e.Attribute = s->Attribute;
        e.ValueType = s->ValueType;
        e.Count = s->Count;
        entries.push_back(e);
        offset = e.Offset + u32(s->Count) * size;
        if (!firstSize)
            firstSize = size;
    }
    stride = roundUp(offset, firstSize);
    for (SEntry& e : entries)
        e.Stride = u16(stride);
    return entries;
}

// Whether a set can be written so that it reads back the same: an active Position first, no
// inactive texture-coordinate stream, known types, client data covering every vertex.
bool canWrite(const CVertexStreams& streams, u32 stride)
{
    const SVertexStream* s = streams.getStreams();
    if (streams.getStreamCount() == 0 || !s[0].Buffer || s[0].Attribute != video::EVA_POSITION)
        return false;
    if (stride == 0 || stride > 0xFFFF)
        return false;
    const u32 n = streams.getVertexCount();
    for (; s != streams.getStreamsEnd(); ++s) {
        if (!s->Buffer) {
            // Other inactive streams are just left out. A texture-coordinate one refuses the set,
            // because the writer takes the number of decode records from this set while the reader
            // takes it from a set allocated for the written attributes alone.
            if (isTexCoord(s->Attribute))
                return false;
            continue;
        }
        const u32 size = getValueTypeSize(s->ValueType);
        if (!size || s->Count == 0 || s->Count > 4 || !s->Buffer->getData())
            return false;
        // The last vertex needs only its own components, not a whole stride: offset 12, stride 20,
        // 3 vertices and two 4-byte components end at 12 + 40 + 8 = 60. Without vertices the test
        // is skipped, as n - 1 would wrap.
        if (n) {
            const u64 end = u64(s->Offset) + u64(s->Stride) * (n - 1) + u64(s->Count) * size;
            if (end > s->Buffer->getSize())
                return false;
        }
    }
    return true;
}

bool canWrite(const CPrimitiveStream& p)
{
    if (!p.IndexBuffer)
        return true;
    const u32 size = getIndexTypeSize(p.IndexType);
    if (!size || !p.IndexBuffer->getData())
        return false;
    return u64(p.Offset) + u64(p.IndexCount) * size <= p.IndexBuffer->getSize();
}

// Reverses each component on its own and leaves padding alone. It works in both directions: save
// calls it on the packed copy before writing, loadVS on the bytes just read. The data must already
// have the layout that entries describe.
void swapComponents(u8* vertexData, u32 vertexCount, u32 stride, const std::vector<SEntry>& entries)
{
    for (u32 v = 0; v < vertexCount; ++v)
        for (const SEntry& e : entries) {
            const u32 size = getValueTypeSize(e.ValueType);
            if (size < 2)
                continue;
            u8* p = vertexData + u64(v) * stride + e.Offset;
            for (u32 c = 0; c < e.Count; ++c)
                os::byteswapInPlace(p + c * size, size);
        }
}

void writeVector(IWriteFile* file, const core::vector3d<float>& v, bool reversed)
{
    putNumber(file, v.X, reversed);
    putNumber(file, v.Y, reversed);
    putNumber(file, v.Z, reversed);
}

// Reads and checks the entries of a vertex-stream block: 1 to 30 entries of distinct
// attributes in ascending order starting with Position, known value types, 1 to 4 components,
// one non-zero stride that holds every attribute. The mask of their attributes, 0 on failure.
u32 readEntries(SBatchFileReader& r, std::vector<SEntry>& entries)
{
    const u32 n = r.get<u32>();
    // The count is bounded before the resize, so a damaged number cannot cause a huge allocation;
    // it also keeps the attribute bits within the 32-bit mask.
    if (r.failed() || n == 0 || n > video::EVA_COUNT)
        return 0;
    u32 mask = 0;
    entries.resize(n);
    for (u32 i = 0; i < n; ++i) {
        SEntry& e = entries[i];
        e.Offset = r.get<u32>();
        e.Attribute = r.get<u16>();
        e.ValueType = r.get<u16>();
        e.Count = r.get<u16>();
        e.Stride = r.get<u16>();
        const u32 size = getValueTypeSize(e.ValueType);
        if (r.failed() || e.Attribute >= video::EVA_COUNT || !size || e.Count == 0 ||
            e.Count > 4 || e.Stride == 0 || e.Stride != entries[0].Stride ||
            u64(e.Offset) + u64(e.Count) * size > e.Stride)
            return 0;
        // Strictly ascending order rules out duplicates and lets readStreamHeaders pair entry i
        // with stream i of the set. The first entry has no predecessor and must be Position, so a
        // successful mask is never 0 and 0 can mean failure.
        if (i == 0 ? e.Attribute != video::EVA_POSITION : e.Attribute <= entries[i - 1].Attribute)
            return 0;
        mask |= 1u << e.Attribute;
    }
    return mask;
}

// The stream set of a block's entries (no buffers) with its decode records read and its
// quantization flags set; null on failure.
intrusive_ptr<CVertexStreams> readStreamHeaders(SBatchFileReader& r, std::vector<SEntry>& entries)
{
    const u32 mask = readEntries(r, entries);
    if (!mask)
        return nullptr;
    intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(mask);
    if (!set || set->getStreamCount() != entries.size())
        return nullptr;
    core::vector3d<float>* records = set->getRecords();
    // One pair of vectors comes first, then one for each texture-coordinate record; a pair takes 2
    // * 3 floats, 24 bytes. The number is not stored in the file but follows from the set
    // allocated for the mask, so save must arrive at the same one.
    const u32 pairs = 1u + set->getTexCoordRecordCount();
    for (u32 i = 0; i < 2 * pairs; ++i) {
        core::vector3d<float> v;
        v.X = r.get<float>();
        v.Y = r.get<float>();
        v.Z = r.get<float>();
        records[i] = v;
    }
    if (r.failed())
        return nullptr;
    SVertexStream* s = set->getStreams();
    u32 quantized = 0;
    for (u32 i = 0; i < entries.size(); ++i) {
        s[i].Offset = entries[i].Offset;
        s[i].ValueType = entries[i].ValueType;
        s[i].Count = entries[i].Count;
        s[i].Stride = entries[i].Stride;
        // Only positions and texture coordinates get a quantization flag, when they are not stored
        // as floats; another attribute of an integer type, such as a colour, leaves the flags as
        // they are.
        if (entries[i].ValueType != video::EVAVT_FLOAT &&
            (s[i].Attribute == video::EVA_POSITION || isTexCoord(s[i].Attribute)))
            quantized |= u32(CVertexStreams::EF_QUANTIZED_BASE) << s[i].Attribute;
    }
    // Clears the quantization bits that the allocated set came with, so that they follow from the
    // file's value types, and keeps its other flags.
    const u32 quantMask = 0x1FFFFu * u32(CVertexStreams::EF_QUANTIZED_BASE);
    set->setFlags(u16((set->getFlags() & ~quantMask) | (quantized & 0xFFFF)));
    return set;
}

} // namespace

// The 0 for an unknown type doubles as the validity test of the readers and of canWrite.
u32 getValueTypeSize(u32 valueType)
{
    return valueType < video::EVAVT_COUNT ? ValueTypeSizes[valueType] : 0;
}

u32 getIndexTypeSize(u32 indexType)
{
    switch (indexType) {
    case video::EIT_8BIT: return 1;
    case video::EIT_16BIT: return 2;
    case video::EIT_32BIT: return 4;
    default: return 0;
    }
}

u32 getVertexStreamsStride(const video::CVertexStreams& streams)
{
    u32 stride = 0;
    layoutEntries(streams, stride);
    return stride;
}

// Everything is checked before the first byte goes out, so a refused set leaves the file
// untouched. The result counts the header only, not the vertex data that follows it.
u32 save(const intrusive_ptr<const video::CVertexStreams>& streams, IWriteFile* file,
         bool reversed)
{
    if (!streams || !file)
        return 0;
    u32 stride = 0;
    const std::vector<SEntry> entries = layoutEntries(*streams, stride);
    if (!canWrite(*streams, stride))
        return 0;
    putNumber(file, u32(entries.size()), reversed);
    for (const SEntry& e : entries) {
        putNumber(file, e.Offset, reversed);
        putNumber(file, e.Attribute, reversed);
        putNumber(file, e.ValueType, reversed);
        putNumber(file, e.Count, reversed);
        putNumber(file, e.Stride, reversed);
    }
    const u32 pairs = 1u + streams->getTexCoordRecordCount();
    for (u32 i = 0; i < 2 * pairs; ++i)
        writeVector(file, streams->getRecords()[i], reversed);
    const u32 n = streams->getVertexCount();
    putNumber(file, n, reversed);

    // Zero-filled so that alignment gaps between attributes are written as zeros rather than
    // leftover memory.
    std::vector<u8> data(size_t(n) * stride, 0);
    u32 k = 0;
    for (const SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
        if (!s->Buffer)
            continue;
        // entries holds active streams only, so k advances just for those, under the same test
        // that layoutEntries uses; a different test here would pair streams with the wrong
        // entries.
        const SEntry& e = entries[k++];
        const u32 bytes = e.Count * getValueTypeSize(e.ValueType);
        // The source keeps its own offset and stride, so streams in separate buffers and streams
        // already interleaved are packed alike.
        const u8* source = static_cast<const u8*>(s->Buffer->getData()) + s->Offset;
        for (u32 v = 0; v < n; ++v)
            std::memcpy(&data[size_t(v) * stride + e.Offset], source + size_t(v) * s->Stride, bytes);
    }
    if (reversed)
        swapComponents(data.data(), n, stride, entries);
    if (!data.empty())
        file->write(data.data(), u32(data.size()));
    // Entry count, 12 bytes an entry, the decode pairs and the vertex count: 3 entries and 2 pairs
    // give 4 + 36 + 48 + 4 = 92.
    return 4 + 12 * u32(entries.size()) + 24 * pairs + 4;
}

u32 save(const video::CPrimitiveStream& p, IWriteFile* file, bool reversed)
{
    if (!file || !canWrite(p))
        return 0;
    // 0xFF marks a stream without indices; no index data follows its header, and loadPS tests for
    // the same value.
    const u32 indexType = p.IndexBuffer ? u32(p.IndexType) : 0xFFu;
    putNumber(file, u32(p.PrimitiveType), reversed);
    putNumber(file, indexType, reversed);
    putNumber(file, p.IndexCount, reversed);
    putNumber(file, p.getPrimitiveCount(), reversed);
    putNumber(file, p.VertexStart, reversed);
    putNumber(file, p.VertexEnd, reversed);
    if (p.IndexBuffer) {
        const u32 size = getIndexTypeSize(indexType);
        std::vector<u8> indices(size_t(p.IndexCount) * size);
        if (!indices.empty())
            std::memcpy(indices.data(), static_cast<const u8*>(p.IndexBuffer->getData()) + p.Offset,
                        indices.size());
        if (reversed)
            for (size_t i = 0; i < indices.size(); i += size)
                os::byteswapInPlace(&indices[i], size);
        if (!indices.empty())
            file->write(indices.data(), u32(indices.size()));
    }
    return 24;
}

u32 save(const intrusive_ptr<const scene::CMeshBuffer>& buffer, IWriteFile* file, bool reversed,
         u32* vertexHeader, u32* primitiveHeader)
{
    if (!buffer || !file || !buffer->VertexStreams)
        return 0;
    u32 stride = 0;
    layoutEntries(*buffer->VertexStreams, stride);
    // Both halves are tested before the flag byte is written; otherwise a refused primitive stream
    // would leave half a record behind.
    if (!canWrite(*buffer->VertexStreams, stride) || !canWrite(buffer->Primitives))
        return 0;
    const u8 flag = buffer->Proxy;
    file->write(&flag, 1);
    const u32 header =
        save(intrusive_ptr<const video::CVertexStreams>(buffer->VertexStreams.get()), file, reversed);
    save(buffer->Primitives, file, reversed);
    // The flag byte precedes the vertex header, so a header of 92 bytes puts the vertex data 93
    // bytes after the start of the record.
    if (vertexHeader)
        *vertexHeader = 1 + header;
    if (primitiveHeader)
        *primitiveHeader = 24;
    return 24;
}

intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool reversed,
                                            video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    SBatchFileReader r(file, reversed);
    std::vector<SEntry> entries;
    intrusive_ptr<CVertexStreams> set = readStreamHeaders(r, entries);
    if (!set)
        return nullptr;
    const u32 n = r.get<u32>();
    const u32 stride = entries[0].Stride;
    // Computed in 64 bits so that a damaged count cannot wrap past the test below: 0x10000000
    // vertices of stride 32 would come to 0 in 32 bits.
    const u64 bytes = u64(n) * stride;
    if (r.failed() || bytes > r.remaining())
        return nullptr;
    // At least one byte is allocated, even for a set without vertices. The array is released here
    // only when createBuffer fails; after a success it belongs to the buffer.
    u8* data = new u8[bytes ? size_t(bytes) : 1];
    intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, u32(bytes), data, true);
    if (!buffer) {
        delete[] data;
        return nullptr;
    }
    u8* target = static_cast<u8*>(buffer->map(video::EBMA_WRITE));
    const bool read = target && r.bytes(target, u32(bytes));
    if (read && reversed)
        swapComponents(target, n, stride, entries);
    // Unmapping comes before the test of read, so a short read does not leave the buffer mapped.
    if (target)
        buffer->unmap();
    if (!read)
        return nullptr;
    SVertexStream* s = set->getStreams();
    for (u32 i = 0; i < entries.size(); ++i) {
        // All streams share the one interleaved buffer and differ only in offset, type and count.
        s[i].Buffer = buffer;
        set->updateHomogeneityInternal(false);
    }
    set->setVertexCount(n);
    return set;
}

// out is assigned only on success; a failed load leaves the caller's stream as it was.
bool loadPS(IReadFile* file, bool reversed, video::IVideoDriver* driver,
            video::CPrimitiveStream& out)
{
    if (!file || !driver)
        return false;
    SBatchFileReader r(file, reversed);
    SPrimitiveStreamDesc d;
    d.PrimitiveType = r.get<u32>();
    d.IndexType = r.get<u32>();
    d.IndexCount = r.get<u32>();
    d.PrimitiveCount = r.get<u32>();
    d.VertexStart = r.get<u32>();
    d.VertexEnd = r.get<u32>();
    if (r.failed() || d.PrimitiveType >= video::EPT_COUNT || d.VertexStart > d.VertexEnd)
        return false;
    if (d.IndexType == 0xFF) {
        // Without indices the vertex range supplies the count: start 4 and end 10 give 6. The
        // earlier refusal of a start above the end keeps this subtraction from wrapping.
        out = CPrimitiveStream(nullptr, video::E_PRIMITIVE_TYPE(d.PrimitiveType), 0,
                               d.VertexEnd - d.VertexStart, d.VertexStart, d.VertexEnd,
                               video::EIT_NONE);
        return true;
    }
    const u32 size = getIndexTypeSize(d.IndexType);
    const u64 bytes = u64(d.IndexCount) * size;
    // An unknown index type has size 0 and must stop here, since the swap loop below steps by size
    // and would not advance.
    if (!size || bytes > r.remaining())
        return false;
    u8* data = new u8[bytes ? size_t(bytes) : 1];
    intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, u32(bytes), data, true);
    if (!buffer) {
        delete[] data;
        return false;
    }
    u8* target = static_cast<u8*>(buffer->map(video::EBMA_WRITE));
    const bool read = target && r.bytes(target, u32(bytes));
    if (read && reversed)
        for (u64 i = 0; i < bytes; i += size)
            os::byteswapInPlace(target + i, size);
    if (target)
        buffer->unmap();
    if (!read)
        return false;
    out = CPrimitiveStream(buffer, video::E_PRIMITIVE_TYPE(d.PrimitiveType), 0, d.IndexCount,
                           d.VertexStart, d.VertexEnd, video::E_INDEX_TYPE(d.IndexType));
    return true;
}

namespace {

// Whether every index and the vertex range stay inside the vertex count.
bool indicesInRange(const CPrimitiveStream& p, u32 vertexCount)
{
    if (p.VertexEnd > vertexCount)
        return false;
    if (!p.IndexBuffer)
        return true;
    const u8* data = static_cast<const u8*>(p.IndexBuffer->getData()) + p.Offset;
    for (u32 i = 0; i < p.IndexCount; ++i) {
        u32 index = 0;
        switch (p.IndexType) {
        case video::EIT_8BIT: index = data[i]; break;
        case video::EIT_16BIT: {
            u16 x;
            std::memcpy(&x, data + 2 * i, 2);
            index = x;
            break;
        }
        default: std::memcpy(&index, data + 4 * i, 4); break;
        }
        if (index >= vertexCount)
            return false;
    }
    return true;
}

} // namespace

intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool reversed,
                                         video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    u8 flag = 0;
    SBatchFileReader r(file, reversed);
    if (!r.bytes(&flag, 1))
        return nullptr;
    // loadVS and loadPS each put their own reader on the file, so each part relies on the file
    // standing exactly where the previous one stopped.
    intrusive_ptr<CVertexStreams> streams = loadVS(file, reversed, driver);
    if (!streams)
        return nullptr;
    CPrimitiveStream primitives;
    // Only here are both halves known, so the indices are checked against the vertex count here
    // and not in loadPS.
    if (!loadPS(file, reversed, driver, primitives) ||
        !indicesInRange(primitives, streams->getVertexCount()))
        return nullptr;
    return intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(streams, primitives, flag));
}

// Walks the record in the order loadMB does but creates no buffers, so it needs no driver. desc is
// filled before the last checks and is meaningful only when the result is not null.
intrusive_ptr<video::CVertexStreams> loadHeadersAndSkipData(IReadFile* file,
                                                            SPrimitiveStreamDesc& desc,
                                                            bool reversed)
{
    if (!file)
        return nullptr;
    SBatchFileReader r(file, reversed);
    r.skip(1);
    std::vector<SEntry> entries;
    intrusive_ptr<CVertexStreams> set = r.failed() ? nullptr : readStreamHeaders(r, entries);
    if (!set)
        return nullptr;
    const u32 n = r.get<u32>();
    const u64 bytes = u64(n) * entries[0].Stride;
    if (r.failed() || bytes > r.remaining())
        return nullptr;
    r.skip(u32(bytes));
    desc.PrimitiveType = r.get<u32>();
    desc.IndexType = r.get<u32>();
    desc.IndexCount = r.get<u32>();
    desc.PrimitiveCount = r.get<u32>();
    desc.VertexStart = r.get<u32>();
    desc.VertexEnd = r.get<u32>();
    if (r.failed())
        return nullptr;
    if (desc.IndexType != 0xFF) {
        const u32 size = getIndexTypeSize(desc.IndexType);
        const u64 indexBytes = u64(desc.IndexCount) * size;
        if (!size || indexBytes > r.remaining() || !r.skip(u32(indexBytes)))
            return nullptr;
    }
    return set;
}

} // namespace io
} // namespace vantry
