/*
 * Manages the lifetime of one drawable buffer: what it holds, when its driver binding goes, and
 * how it is copied.
 */
#include "engine/scene/CMeshBuffer.h"

namespace vantry {
namespace scene {

CMeshBuffer::CMeshBuffer() : IReferenceCounted(0) {}

CMeshBuffer::CMeshBuffer(const intrusive_ptr<video::CVertexStreams>& streams,
                         const video::CPrimitiveStream& primitives, u8 proxy)
    : IReferenceCounted(0), VertexStreams(streams), Primitives(primitives), Binding(nullptr),
      Proxy(proxy)
{
}

CMeshBuffer::~CMeshBuffer()
{
    delete Binding;
    Binding = nullptr;
    Primitives.IndexBuffer.reset();
    VertexStreams.reset();
}

void CMeshBuffer::onDelete()
{
    if (Binding)
        Binding->onDelete();
}

intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    // A buffer without streams clones to one that is also not valid; the copied primitive stream
    // refers to the same index buffer.
    intrusive_ptr<video::CVertexStreams> streams = VertexStreams ? VertexStreams->clone() : nullptr;
    return adopt(new CMeshBuffer(streams, Primitives, Proxy));
}

} // namespace scene
} // namespace vantry
