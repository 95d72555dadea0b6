// CPrimitiveStream: which primitives one draw makes from a mesh's vertex streams: the primitive
// type, an optional index buffer with its index type and byte offset, the index count (the
// vertex count without indices) and the vertex range the indices refer to.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/IBuffer.h"

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

enum E_INDEX_TYPE
{
    EIT_8BIT = 0,
    EIT_16BIT,
    EIT_32BIT,
    EIT_COUNT,
    EIT_NONE = 0xFF
};

enum E_PRIMITIVE_TYPE
{
    EPT_POINTS = 0,
    EPT_LINE_STRIP,
    EPT_LINE_LOOP,
    EPT_LINES,
    EPT_TRIANGLE_STRIP,
    EPT_TRIANGLE_FAN,
    EPT_TRIANGLES,
    EPT_QUAD_STRIP,
    EPT_QUADS,
    EPT_COUNT
};

const char* const* getStringsInternal(E_INDEX_TYPE*);
const char* const* getStringsInternal(E_PRIMITIVE_TYPE*);

class CPrimitiveStream
{
public:
    CPrimitiveStream() = default;
    CPrimitiveStream(const intrusive_ptr<IBuffer>& indexBuffer, E_PRIMITIVE_TYPE type, u32 offset,
                     u32 indexCount, u32 vertexStart, u32 vertexEnd, E_INDEX_TYPE indexType)
        : IndexBuffer(indexBuffer), Offset(offset), IndexCount(indexCount),
          VertexStart(vertexStart), VertexEnd(vertexEnd), IndexType(u16(indexType)),
          PrimitiveType(u16(type))
    {
    }

    u32 getPrimitiveCount() const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    // Maps the index buffer while it lives: a T pointer at the first index (offset applied).
    template <class T>
    struct SMapBuffer
    {
        explicit SMapBuffer(const CPrimitiveStream& stream);
        ~SMapBuffer()
        {
            if (Pointer)
                Stream->IndexBuffer->unmap();
            Stream = nullptr;
            Pointer = nullptr;
        }
        SMapBuffer(const SMapBuffer&) = delete;
        SMapBuffer& operator=(const SMapBuffer&) = delete;

        const CPrimitiveStream* Stream;
        T* Pointer;
    };

    intrusive_ptr<IBuffer> IndexBuffer;
    u32 Offset = 0;
    u32 IndexCount = 0;
    u32 VertexStart = 0;
    u32 VertexEnd = 0;
    u16 IndexType = EIT_16BIT;
    u16 PrimitiveType = EPT_TRIANGLES;
};

} // namespace video
} // namespace vantry
