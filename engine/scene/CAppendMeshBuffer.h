// CAppendMeshBuffer: a mesh buffer of fixed capacity that drawn geometry is appended to:
// vertices into one interleaved vertex buffer, 16-bit indices into one index buffer. It is the
// collecting buffer of the batch driver while nodes are compiled into batches (usage Dynamic)
// and of the video driver's dynamic batching (usage client-only). The appending drivers read
// and write the capacity, used, stride and size fields and the two mapped pointers directly:
// they map both buffers for writing, store the addresses, copy at the used offsets and advance
// the used byte counts. A baker lays out the vertices first: reset(), one configureStream per
// attribute with increasing offsets, then adjustStride with the size of one vertex.
// Counted like every mesh buffer (starts at 0; adopt() or the first intrusive pointer takes
// it). Proxy flag 1. Main thread only.
#pragma once

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/EVertexAttributeValueType.h"
#include "engine/video/IBuffer.h"

#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class CAppendMeshBuffer : public CMeshBuffer
{
public:
    // Vertex and index buffers of vertexCapacity and indexCapacity bytes made by the driver
    // with that usage, each given a zeroed client block of its full capacity when it has no
    // hardware object; streams for the attribute mask (Position always), none configured;
    // primitive stream over the index buffer, 16-bit indices, triangles, all counts 0.
    CAppendMeshBuffer(u32 vertexCapacity, u32 indexCapacity, video::IVideoDriver* driver,
                      video::E_BUFFER_USAGE usage, u32 attributeMask);
    // Unmaps when mapped, then releases the buffers.
    ~CAppendMeshBuffer() override;

    // Forgets the appended geometry (both used counts 0); a mapping stays.
    void clear()
    {
        VertexBytesUsed = 0;
        IndexBytesUsed = 0;
    }
    // Unmaps both buffers when mapped, empties the buffer and forgets the layout: the streams
    // of the configured attributes lose their buffer (offset, type, count and stride stay).
    void reset();
    // Unmaps, then gives both buffers the new capacities with new zeroed client blocks (when
    // they have no hardware object) and records the capacities. The content is lost.
    void resize(u32 vertexCapacity, u32 indexCapacity);
    // The stream of attribute points into the vertex buffer at offset with that type and
    // count, stride 0 until adjustStride. Configuring an attribute twice replaces its stream.
    void configureStream(u8 attribute, int offset, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType,
                         u16 componentCount);
    // Every configured stream gets this stride, which becomes the vertex stride.
    void adjustStride(u16 stride);
    // New streams (count 1, owned by the caller) for the configured attributes, reading the
    // same layout from buffer, with the appended vertex count. Null when nothing is configured.
    intrusive_ptr<video::CVertexStreams>
    allocateConfiguredVertexStreams(const intrusive_ptr<video::IBuffer>& buffer) const;

    bool isMapped() const { return MappedVertices != nullptr; }
    u32 getVertexCount() const { return VertexBytesUsed / VertexStride; }
    u32 getIndexCount() const { return IndexBytesUsed / IndexSize; }
    u32 getVertexRoom() const { return (VertexCapacity - VertexBytesUsed) / VertexStride; }
    u32 getIndexRoom() const { return (IndexCapacity - IndexBytesUsed) / IndexSize; }

    u32 VertexCapacity = 0;
    u32 VertexBytesUsed = 0;
    u32 IndexCapacity = 0;
    u32 IndexBytesUsed = 0;
    // 1 until a baker configures the layout, so counts never divide by zero.
    u32 VertexStride = 1;
    u32 IndexSize = 2;
    u8* MappedVertices = nullptr;
    u8* MappedIndices = nullptr;
    intrusive_ptr<video::IBuffer> VertexBuffer;
    intrusive_ptr<video::IBuffer> IndexBuffer;
    // The configured vertex attributes, in the order of configuration.
    std::vector<u8> ConfiguredAttributes;

private:
    void unmapBuffers();
};

} // namespace scene
} // namespace vantry
