// Builders of the batching tests: interleaved client-memory mesh buffers from plain vertex and
// index arrays, and a memory file over written bytes.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace test {

// Attribute is used both as a bit number in the set's mask and as the stream's index, so it has to
// stay below 32. Offset counts bytes in the shared interleaved buffer.
struct SBatchStreamDesc
{
    u16 Attribute;
    u16 ValueType;
    u16 Count;
    u32 Offset;
};

// A vertex buffer of `data` (stride bytes per vertex) described by the streams, with a
// primitive stream over the indices (16-bit unless indexType says otherwise).
inline intrusive_ptr<scene::CMeshBuffer>
makeBatchBuffer(video::IVideoDriver* driver, const std::vector<SBatchStreamDesc>& streams,
                u16 stride, const std::vector<u8>& data, const std::vector<u8>& indexBytes,
                video::E_INDEX_TYPE indexType = video::EIT_16BIT,
                video::E_PRIMITIVE_TYPE type = video::EPT_TRIANGLES)
{
    // The set is allocated from the complete mask, so all attributes are collected before any
    // stream is filled in. Attributes 0 and 3 give 1 | 8 = 9.
    u32 mask = 0;
    for (const SBatchStreamDesc& d : streams)
        mask |= 1u << d.Attribute;
    intrusive_ptr<video::CVertexStreams> set = video::CVertexStreams::allocate(mask);
    // The bytes go into a new heap array, so the buffer does not depend on the caller's vector.
    // Empty data still gets a one-byte array, although the size passed on stays 0.
    u8* vertices = new u8[data.size() ? data.size() : 1];
    if (!data.empty())
        std::memcpy(vertices, data.data(), data.size());
    intrusive_ptr<video::IBuffer> vb = driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, u32(data.size()), vertices, true);
    for (const SBatchStreamDesc& d : streams) {
        video::SVertexStream* s = set->getStream(video::E_VERTEX_ATTRIBUTE(d.Attribute));
        s->Buffer = vb;
        s->Offset = d.Offset;
        s->ValueType = d.ValueType;
        s->Count = d.Count;
        s->Stride = stride;
        set->updateHomogeneityInternal(false);
    }
    // A stride of 0 gives no vertices instead of a division by zero. A partial vertex at the end
    // is dropped: 30 bytes at stride 12 make 2.
    const u32 vertexCount = stride ? u32(data.size() / stride) : 0;
    set->setVertexCount(vertexCount);
    video::CPrimitiveStream p;
    if (indexType != video::EIT_NONE) {
        u8* indices = new u8[indexBytes.size() ? indexBytes.size() : 1];
        if (!indexBytes.empty())
            std::memcpy(indices, indexBytes.data(), indexBytes.size());
        const u32 size = indexType == video::EIT_8BIT ? 1 : (indexType == video::EIT_16BIT ? 2 : 4);
        intrusive_ptr<video::IBuffer> ib = driver->createBuffer(
            video::EBT_INDEX, video::EBU_CLIENT_ONLY, u32(indexBytes.size()), indices, true);
        // The count is in indices, not triangles: 12 bytes of 16-bit indices give 12 / 2 = 6.
        p = video::CPrimitiveStream(ib, type, 0, u32(indexBytes.size()) / size, 0, vertexCount,
                                    indexType);
    } else {
        // Without indices the vertex count takes the place of the index count, and indexBytes is
        // ignored.
        p = video::CPrimitiveStream(nullptr, type, 0, vertexCount, 0, vertexCount, video::EIT_NONE);
    }
    return intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(set, p, 0));
}

// Appends the value's memory as it stands, in the machine's byte order, so T must be trivially
// copyable.
template <class T>
void appendValue(std::vector<u8>& out, T value)
{
    u8 b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

inline std::vector<u8> u16Bytes(const std::vector<u16>& values)
{
    std::vector<u8> out;
    for (u16 v : values)
        appendValue(out, v);
    return out;
}

// Position-only vertices (12 bytes each).
inline std::vector<u8> positionBytes(const std::vector<float>& xyz)
{
    // The number of floats is not checked. Nine floats give 36 bytes, which is three vertices at
    // stride 12.
    std::vector<u8> out;
    for (float f : xyz)
        appendValue(out, f);
    return out;
}

// A read file over a copy of the bytes (count 1).
inline io::IReadFile* readFileOver(std::vector<u8>& bytes, const char* name = "test.bin")
{
    return io::createMemoryReadFile(bytes.data(), long(bytes.size()), name, false);
}

inline std::vector<u8> bytesOf(const io::CMemoryWriteFile& f)
{
    const u8* b = f.getBuffer();
    // A null buffer becomes an empty vector, so no range is formed from a null pointer.
    return b ? std::vector<u8>(b, b + f.getBufferSize()) : std::vector<u8>();
}

} // namespace test
} // namespace vantry
