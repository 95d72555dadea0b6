#include "engine/scene/CAppendMeshBuffer.h"

#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace scene {

CAppendMeshBuffer::CAppendMeshBuffer(u32 vertexBytes, u32 indexBytes, video::IVideoDriver* driver,
                                     video::E_BUFFER_USAGE usage, u32 attributeMask)
    : VertexCapacity(vertexBytes), IndexCapacity(indexBytes)
{
    (void)attributeMask;
    VertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, vertexBytes,
                                        new u8[vertexBytes](), true);
    IndexBuffer = driver->createBuffer(video::EBT_INDEX, usage, indexBytes,
                                       new u8[indexBytes](), true);
    VertexStreams = video::CVertexStreams::allocate(0u);
    Primitives.IndexBuffer = IndexBuffer;
    Primitives.IndexType = video::EIT_16BIT;
    Primitives.PrimitiveType = video::EPT_TRIANGLES;
}

} // namespace scene
} // namespace vantry
