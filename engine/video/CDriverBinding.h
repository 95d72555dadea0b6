// CDriverBinding: a mesh buffer's record of the process buffer that the driver lent to vertex
// data computed on the processor (software skinning), so that the same buffer is reused from
// frame to frame while the vertex range and the attribute set stay the same. Not counted: the
// mesh buffer whose binding slot holds it deletes it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/IBuffer.h"

namespace vantry {
namespace video {

class CVertexStreams;
class IVideoDriver;

class CDriverBinding
{
public:
    explicit CDriverBinding(IVideoDriver* driver) : Driver(driver) {}
    // Gives a held buffer's memory back through the driver, then releases the buffer.
    virtual ~CDriverBinding();
    CDriverBinding(const CDriverBinding&) = delete;
    CDriverBinding& operator=(const CDriverBinding&) = delete;

    virtual void onDelete() {}

    // Points the masked streams at this binding's buffer, reallocating it only when the range
    // or the mask changed (and allocate is true).
    template <class TDriver>
    E_DRIVER_ALLOCATION_RESULT getProcessBuffer(TDriver* driver, u32 vertexStart, u32 vertexEnd,
                                                u32 attributeMask,
                                                const intrusive_ptr<CVertexStreams>& streams,
                                                bool allocate);
    // A new empty client-only vertex buffer of the driver.
    template <class TDriver>
    intrusive_ptr<IBuffer> getNewAllocator(TDriver* driver);

    intrusive_ptr<IBuffer> Buffer;
    u32 VertexStart = 0;
    u32 VertexEnd = 0;
    u32 AttributeMask = 0;
    u16 Stride = 0;
    const void* SourceMesh = nullptr;
    u32 SourceSegment = 0;
    IVideoDriver* Driver;
};

namespace detail {

// Lays the masked streams out interleaved (offsets from 0) and returns the vertex size.
u16 getStrides(u32 mask, const intrusive_ptr<CVertexStreams>& streams);
// Points the masked streams at buffer with the stride, moving their offsets by offsetDelta.
void assignBuffer(const intrusive_ptr<IBuffer>& buffer, u32 stride, int offsetDelta, u32 mask,
                  const intrusive_ptr<CVertexStreams>& streams);
// Detaches the masked streams from their buffer and returns it (the first masked stream's).
intrusive_ptr<IBuffer> clearBuffer(u32 vertexStart, u32 mask,
                                   const intrusive_ptr<CVertexStreams>& streams);

} // namespace detail

} // namespace video
} // namespace vantry
