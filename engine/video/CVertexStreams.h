// Vertex streams: a mesh's vertex data as one SVertexStream per attribute (buffer, byte
// offset, value type, component count, stride). CVertexStreams is one allocation: a header,
// the streams in ascending attribute order, then the decode records of quantized positions
// and texture coordinates. Shared through intrusive pointers; the count starts at 0 and the
// creating allocate makes it 1. CVertexAttributeMap maps each attribute a shader reads to the
// stream that feeds it. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IBuffer.h"

namespace vantry {
namespace video {

// Component k of the element at p in the value type (E_VERTEX_ATTRIBUTE_VALUE_TYPE), as a
// float; the bytes are copied, so p need not be aligned. Unknown types read a float.
float readVertexComponent(const u8* p, u32 valueType, u32 k);

struct SVertexStream
{
    intrusive_ptr<IBuffer> Buffer;
    // Bytes from the buffer's start to the stream's vertex 0: signed and pointer-sized, since
    // a buffer that holds vertices from a first one past 0 is pointed at with a negative offset.
    std::intptr_t Offset = 0;
    u16 Attribute = 0;
    u16 ValueType = EVAVT_NONE;
    u16 Count = 0;
    u16 Stride = 0;

    // Bytes of one element of this stream.
    u32 getElementSize() const;
    // Makes the stream empty (its attribute stays).
    void clear();
    // Copies elements first..last-1 of source to destFirst.. of this stream, bytes as they
    // are (this stream's type and count).
    void copyStream(const SVertexStream& source, u32 first, u32 last, int destFirst);
    void append(const SVertexStream& source, u32 first, u32 last, int destFirst)
    {
        copyStream(source, first, last, destFirst);
    }
    // Ends one mapping of the stream's buffer.
    void unmapBuffer() const;

    // Maps the stream's buffer while it lives: a T pointer at the stream's first element.
    template <class T>
    struct SMapBuffer
    {
        explicit SMapBuffer(const SVertexStream& stream);
        ~SMapBuffer()
        {
            if (Pointer)
                Stream->unmapBuffer();
            Stream = nullptr;
            Pointer = nullptr;
        }
        SMapBuffer(const SMapBuffer&) = delete;
        SMapBuffer& operator=(const SMapBuffer&) = delete;

        const SVertexStream* Stream;
        T* Pointer;
    };
};

// The plain stream description given to setupStreams.
struct SVertexStreamData
{
    IBuffer* Buffer;
    u32 Offset;
    u16 ValueType;
    u16 Unused;
    u16 Count;
    u16 Stride;
};

class CVertexStreams
{
public:
    enum E_FLAG
    {
        EF_ONE_BUFFER = 0x1,
        EF_CLIENT_DATA = 0x2,
        // 0x4 << a: stream a is quantized (a = 0 positions, a = 1..n texture-coordinate set
        // a - 1); decode record a applies.
        EF_QUANTIZED_BASE = 0x4
    };

    // One allocation of header, streamCount streams and texCoordRecords + 1 records (each a
    // scale and an offset). Without streams: one empty stream per mask bit.
    static intrusive_ptr<CVertexStreams> allocate(u32 vertexCount, u32 mask, u8 texCoordRecords,
                                                  u8 streamCount, const SVertexStream* streams,
                                                  const core::vector3d<float>* records);
    // mask | Position, empty streams.
    static intrusive_ptr<CVertexStreams> allocate(u32 mask);
    // mask without bits 30, 31, plus Position and TexCoord0..texCoordCount-1.
    static intrusive_ptr<CVertexStreams> allocate(u8 texCoordCount, u32 mask);

    intrusive_ptr<CVertexStreams> clone() const;

    SVertexStream* getStreams() { return Streams(); }
    const SVertexStream* getStreams() const { return Streams(); }
    SVertexStream* getStreamsEnd() { return Streams() + StreamCount; }
    const SVertexStream* getStreamsEnd() const { return Streams() + StreamCount; }
    // The stream of attribute, searched from `from` while attributes are smaller; `to` (the
    // end) when there is none.
    SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute, SVertexStream* from, SVertexStream* to);
    const SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute, const SVertexStream* from,
                                   const SVertexStream* to) const;
    SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute)
    {
        return getStream(attribute, getStreams(), getStreamsEnd());
    }
    const SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute) const
    {
        return getStream(attribute, getStreams(), getStreamsEnd());
    }
    // Decode records: scale then offset.
    core::vector3d<float>* getRecords() { return Records; }
    const core::vector3d<float>* getRecords() const { return Records; }

    u32 getAttributeMask() const { return AttributeMask; }
    u32 getActiveAttributeMask() const;
    u32 getVertexCount() const { return VertexCount; }
    void setVertexCount(u32 count) { VertexCount = count; }
    u8 getTexCoordRecordCount() const { return TexCoordRecordCount; }
    u8 getStreamCount() const { return StreamCount; }
    u16 getFlags() const { return Flags; }
    void setFlags(u16 flags) { Flags = flags; }
    u32 getReferenceCount() const { return ReferenceCounter; }

    void addOffset(int delta);
    bool isHomogeneous(u32 mask) const;
    void updateHomogeneityInternal(bool forceOff);
    void updateStates(bool forceNotOneBuffer);
    u32 setStreams(const intrusive_ptr<CVertexStreams>& source, u32 mask, int offsetDelta,
                   bool forceOff);
    u32 setupStreams(const SVertexStreamData* data, u32 mask, bool forceOff);
    // Lays the masked streams interleaved in buffer with their default layouts; the stride.
    u16 setupStreams(const intrusive_ptr<IBuffer>& buffer, u32 mask);
    u32 copyStreams(const intrusive_ptr<const CVertexStreams>& source, u32 first, u32 last,
                    int destFirst, u32 mask);
    void computeBoundingBox(u32 first, u32 last, core::aabbox3d<float>& box) const;
    // The position of vertex v (its first three components, decoded when positions are
    // quantized) from the position stream's buffer mapped at bytes, which holds size bytes;
    // false when there is no position stream or the element lies outside those bytes.
    bool readPosition(const u8* bytes, u32 size, u32 v, core::vector3d<float>& out) const;

    friend void intrusive_ptr_add_ref(const CVertexStreams* s) { ++s->ReferenceCounter; }
    friend void intrusive_ptr_release(const CVertexStreams* s);

private:
    CVertexStreams(u32 vertexCount, u32 mask, u8 texCoordRecords, u8 streamCount,
                   const SVertexStream* streams, const core::vector3d<float>* records);
    ~CVertexStreams();
    CVertexStreams(const CVertexStreams&) = delete;
    // Flag 0x1 from the buffers' neighbour rule, flag 0x2 from their client copies.
    void updateStatesInternal(bool forceNotOneBuffer);
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    SVertexStream* Streams() { return reinterpret_cast<SVertexStream*>(this + 1); }
    const SVertexStream* Streams() const
    {
        return reinterpret_cast<const SVertexStream*>(this + 1);
    }

    mutable u32 ReferenceCounter;
    u32 AttributeMask;
    u32 VertexCount;
    u8 TexCoordRecordCount;
    u8 StreamCount;
    u16 Flags;
    core::vector3d<float>* Records;
};

class CVertexAttributeMap
{
public:
    explicit CVertexAttributeMap(const u8* map);
    CVertexAttributeMap(const CVertexAttributeMap& other);
    CVertexAttributeMap& operator=(const CVertexAttributeMap& other);
    // slot[stream attribute] = stream index for every stream; all 255 without streams.
    explicit CVertexAttributeMap(const intrusive_ptr<const CVertexStreams>& streams);
    CVertexAttributeMap(const intrusive_ptr<const CVertexStreams>& streams, u32 pairCount,
                        const u8* pairs, bool sequential);

    // pairs: pairCount (target attribute, source attribute) byte pairs; slot[target] = index of
    // the source attribute's stream.
    void set(const intrusive_ptr<const CVertexStreams>& streams, u32 pairCount, const u8* pairs,
             bool sequential);

    const u8* getMap() const { return Map; }
    u8 operator[](u32 attribute) const { return Map[attribute]; }
    u32 getReferenceCount() const { return ReferenceCounter; }

    friend void intrusive_ptr_add_ref(const CVertexAttributeMap* m) { ++m->ReferenceCounter; }
    friend void intrusive_ptr_release(const CVertexAttributeMap* m)
    {
        if (--m->ReferenceCounter == 0)
            delete m;
    }

private:
    mutable u32 ReferenceCounter = 0;
    u8 Map[EVA_COUNT];
};

} // namespace video
} // namespace vantry
