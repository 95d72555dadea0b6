/*
 * Collects appended geometry in one vertex and one index buffer and describes the vertex layout.
 * The constructor and resize make room through prepareBuffer, configureStream and adjustStride
 * point the streams into the vertex buffer, and allocateConfiguredVertexStreams repeats that
 * layout over another buffer. ConfiguredAttributes ties these together, listing the streams that
 * adjustStride, reset and the copy go through. reset, resize and the destructor unmap first, so
 * that no mapped pointer outlives its mapping.
 */
#include "engine/scene/CAppendMeshBuffer.h"

#include "engine/video/EVertexAttributes.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace scene {

namespace {

// Attributes above the last one the engine knows have no stream.
const u32 KnownAttributes = (1u << video::EVA_COUNT) - 1u;

bool needsUpload(const video::IBuffer& b)
{
    return (!b.isInVRAM() || b.isDirty()) && b.getUsage() != video::EBU_CLIENT_ONLY;
}

// Uploads a buffer that lives in video memory, and gives one that has no hardware object a
// zeroed client block of its full capacity, owned by the buffer.
void prepareBuffer(video::IBuffer& b, u32 capacity)
{
    if (needsUpload(b))
        b.bindImpl(false);
    // A client-only buffer is not uploaded above, so it can arrive here without a hardware object.
    // The empty parentheses zero the new block, and the last argument hands it to the buffer.
    if (!b.isInVRAM()) {
        b.reset(capacity, new u8[capacity](), true);
        if (needsUpload(b))
            b.bindImpl(false);
    }
}

} // namespace

CAppendMeshBuffer::CAppendMeshBuffer(u32 vertexCapacity, u32 indexCapacity,
                                     video::IVideoDriver* driver, video::E_BUFFER_USAGE usage,
                                     u32 attributeMask)
    : VertexCapacity(vertexCapacity), IndexCapacity(indexCapacity)
{
    VertexStreams = video::CVertexStreams::allocate(attributeMask & KnownAttributes);
    Proxy = 1;
    VertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, vertexCapacity, nullptr, true);
    IndexBuffer = driver->createBuffer(video::EBT_INDEX, usage, indexCapacity, nullptr, true);
    prepareBuffer(*VertexBuffer, vertexCapacity);
    prepareBuffer(*IndexBuffer, indexCapacity);
    Primitives = video::CPrimitiveStream(IndexBuffer, video::EPT_TRIANGLES, 0, 0, 0, 0,
                                         video::EIT_16BIT);
}

CAppendMeshBuffer::~CAppendMeshBuffer()
{
    // The buffers have to be unmapped while this object still holds them.
    unmapBuffers();
    ConfiguredAttributes.clear();
    IndexBuffer.reset();
    VertexBuffer.reset();
}

void CAppendMeshBuffer::unmapBuffers()
{
    // MappedVertices stands for both mappings, so the two buffers must be mapped and unmapped as a
    // pair.
    if (!MappedVertices)
        return;
    VertexBuffer->unmap();
    IndexBuffer->unmap();
    MappedVertices = nullptr;
    MappedIndices = nullptr;
}

void CAppendMeshBuffer::reset()
{
    unmapBuffers();
    clear();
    // The list is cleared only after this loop, which needs it to find the streams. VertexStride
    // keeps its last value until the next adjustStride.
    for (u8 attribute : ConfiguredAttributes) {
        video::SVertexStream* s = VertexStreams->getStream(video::E_VERTEX_ATTRIBUTE(attribute));
        if (s != VertexStreams->getStreamsEnd())
            s->Buffer.reset();
        VertexStreams->updateHomogeneityInternal(false);
    }
    ConfiguredAttributes.clear();
    ConfiguredAttributes.shrink_to_fit();
}

void CAppendMeshBuffer::resize(u32 vertexCapacity, u32 indexCapacity)
{
    // Unlike reset, this keeps the layout: the configured streams still refer to the same
    // VertexBuffer object, and only its storage is replaced.
    unmapBuffers();
    clear();
    VertexBuffer->reset(0, nullptr, true);
    IndexBuffer->reset(0, nullptr, true);
    // Appending drivers check their room against the recorded capacities and write through
    // the client blocks: both must follow the new sizes.
    VertexCapacity = vertexCapacity;
    IndexCapacity = indexCapacity;
    prepareBuffer(*VertexBuffer, vertexCapacity);
    prepareBuffer(*IndexBuffer, indexCapacity);
}

void CAppendMeshBuffer::configureStream(u8 attribute, int offset,
                                        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType,
                                        u16 componentCount)
{
    video::SVertexStream* s = VertexStreams->getStream(video::E_VERTEX_ATTRIBUTE(attribute));
    if (s == VertexStreams->getStreamsEnd())
        return; // not an attribute of this buffer's mask
    s->Buffer = VertexBuffer;
    s->Offset = offset;
    s->ValueType = u16(valueType);
    s->Count = componentCount;
    // The vertex size is known only after the last attribute, so adjustStride has to follow the
    // configureStream calls; a stream configured later stays at 0.
    s->Stride = 0;
    VertexStreams->updateHomogeneityInternal(false);
    ConfiguredAttributes.push_back(attribute);
}

void CAppendMeshBuffer::adjustStride(u16 stride)
{
    // Streams at offsets 0 and 12 of a 20-byte vertex both get 20, the distance from one vertex to
    // the next.
    for (u8 attribute : ConfiguredAttributes) {
        video::SVertexStream* s = VertexStreams->getStream(video::E_VERTEX_ATTRIBUTE(attribute));
        if (s != VertexStreams->getStreamsEnd())
            s->Stride = stride;
    }
    VertexStride = stride;
}

intrusive_ptr<video::CVertexStreams>
CAppendMeshBuffer::allocateConfiguredVertexStreams(const intrusive_ptr<video::IBuffer>& buffer) const
{
    if (ConfiguredAttributes.empty())
        return nullptr;
    u32 mask = 0;
    // Attributes 1 and 3 give the mask 10 (binary 1010). The bound keeps the shift defined, since
    // shifting a 32-bit value by 32 or more is not.
    for (u8 attribute : ConfiguredAttributes)
        if (attribute < 32)
            mask |= 1u << attribute;
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    for (u8 attribute : ConfiguredAttributes) {
        const video::E_VERTEX_ATTRIBUTE a = video::E_VERTEX_ATTRIBUTE(attribute);
        const video::SVertexStream* from = VertexStreams->getStream(a);
        video::SVertexStream* to = streams->getStream(a);
        if (from == VertexStreams->getStreamsEnd() || to == streams->getStreamsEnd())
            continue;
        to->Buffer = buffer;
        to->Offset = from->Offset;
        to->ValueType = from->ValueType;
        to->Count = from->Count;
        to->Stride = from->Stride;
        streams->updateHomogeneityInternal(false);
    }
    // 480 bytes used at stride 24 make 20 vertices; a stride of 0 gives 0 instead of dividing by
    // zero.
    streams->setVertexCount(VertexStride ? VertexBytesUsed / VertexStride : 0);
    return streams;
}

} // namespace scene
} // namespace vantry
