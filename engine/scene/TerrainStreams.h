// Direct element access to vertex streams that live in client memory (usage client-only), as
// the terrain and the shadow volumes keep them: the buffer's data is the drawn data, so no
// mapping is needed. Callers check that the stream has a buffer and the index is in range.
#pragma once

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace scene {

template <class T>
inline T& streamElement(const video::SVertexStream& stream, u32 k)
{
    u8* base = static_cast<u8*>(stream.Buffer->getData()) + stream.Offset;
    return *reinterpret_cast<T*>(base + std::size_t(k) * stream.Stride);
}

// The vertices a terrain buffer holds: 0 until its position stream has client data.
inline u32 terrainVertexCount(const CMeshBuffer& buffer)
{
    const video::SVertexStream* p = buffer.VertexStreams->getStream(video::EVA_POSITION);
    if (!p || p == buffer.VertexStreams->getStreamsEnd() || !p->Buffer || !p->Buffer->getData())
        return 0;
    return buffer.VertexStreams->getVertexCount();
}

} // namespace scene
} // namespace vantry
