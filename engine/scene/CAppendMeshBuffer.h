// CAppendMeshBuffer: a mesh buffer that geometry is appended to: a vertex buffer and an index
// buffer of fixed capacities, its own vertex streams and primitive stream (16-bit indices,
// triangles), the bytes used of each, the vertex layout a batch baker configured, and the
// mapped pointers while it is being filled. The video driver keeps two of them for dynamic
// batching. Counted (starts at 1); main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class CAppendMeshBuffer : public IReferenceCounted
{
public:
    // Buffers of vertexBytes and indexBytes made by the driver with that usage; the vertex
    // layout is empty (stride 0) until a baker configures it.
    CAppendMeshBuffer(u32 vertexBytes, u32 indexBytes, video::IVideoDriver* driver,
                      video::E_BUFFER_USAGE usage, u32 attributeMask);

    // Forgets the appended geometry (both used counts 0).
    void clear()
    {
        VertexBytesUsed = 0;
        IndexBytesUsed = 0;
    }
    bool isMapped() const { return MappedVertices != nullptr; }

    intrusive_ptr<video::CVertexStreams> VertexStreams;
    video::CPrimitiveStream Primitives;
    u32 VertexCapacity = 0;
    u32 VertexBytesUsed = 0;
    u32 IndexCapacity = 0;
    u32 IndexBytesUsed = 0;
    u32 VertexStride = 0;
    u32 IndexSize = 2;
    u8* MappedVertices = nullptr;
    u8* MappedIndices = nullptr;
    intrusive_ptr<video::IBuffer> VertexBuffer;
    intrusive_ptr<video::IBuffer> IndexBuffer;
    // The vertex attributes of the configured layout, in stream order.
    std::vector<u8> ConfiguredAttributes;
};

} // namespace scene
} // namespace vantry
