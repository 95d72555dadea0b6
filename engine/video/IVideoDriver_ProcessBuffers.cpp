// Process buffers: client-memory buffers lent to vertex data computed on the processor
// (software skinning), pooled or kept in a CDriverBinding for reuse from frame to frame.
#include "engine/video/CDriverBinding.h"
#include "engine/video/IProcessBufferSource.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

#include "engine/core/ProcessBuffer.h"

namespace vantry {
namespace video {

namespace detail {

// Lends client-memory vertex buffers to a set of CVertexStreams for a vertex range and attribute
// mask, and takes them back. IVideoDriver::getProcessBuffer serves a request from a pooled buffer
// on the process heap, from memory kept in a CDriverBinding, or from the vertices of the binding's
// source segment. getStrides first lays the masked attributes out interleaved and sets their
// offsets; assignBuffer then adds the start shift, so the two run in that order.
// releaseProcessBuffer needs the type and mask of the request, because it finds the buffer through
// the streams.
u16 getStrides(u32 mask, const intrusive_ptr<CVertexStreams>& streams)
{
    u16 stride = 0;
    for (SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd() && mask; ++s) {
        const u32 bit = 1u << s->Attribute;
        if (!(mask & bit))
            continue;
        mask &= ~bit;
        s->Offset = stride;
        stride = u16(stride + s->getElementSize());
    }
    return stride;
}

// Shifts the offsets so that vertex vertexStart falls on byte 0 of the buffer and absolute vertex
// numbers keep working. With vertexStart 100 and stride 32 the delta is -3200; an attribute at
// offset 12 becomes -3188, and vertex 100 is found at -3188 + 3200 = 12. The delta is added, so
// offsets must come fresh from getStrides or the shifts would pile up.
void assignBuffer(const intrusive_ptr<IBuffer>& buffer, u32 stride, int offsetDelta, u32 mask,
                  const intrusive_ptr<CVertexStreams>& streams)
{
    for (SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
        if (!(mask & (1u << s->Attribute)))
            continue;
        s->Buffer = buffer;
        s->Stride = u16(stride);
        s->Offset += offsetDelta;
    }
    streams->updateHomogeneityInternal(true);
}

// Detaches the masked streams and hands back the buffer of the first one, since assignBuffer puts
// the same buffer in all of them. The result is null if no stream matches or the first match had
// no buffer. Offsets stay stale until the next lending writes them.
intrusive_ptr<IBuffer> clearBuffer(u32 /*vertexStart*/, u32 mask,
                                   const intrusive_ptr<CVertexStreams>& streams)
{
    intrusive_ptr<IBuffer> result;
    bool first = true;
    for (SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
        if (!(mask & (1u << s->Attribute)))
            continue;
        if (first) {
            result = s->Buffer;
            first = false;
        }
        s->Buffer.reset();
        s->Stride = 0;
    }
    return result;
}

} // namespace detail

namespace {

// A released binding keeps its buffer object with no memory behind it, so the pointer alone does
// not show whether there is data.
bool holdsData(const intrusive_ptr<IBuffer>& b) { return b && b->getData() != nullptr; }

// Points the masked streams into the vertices of the binding's source segment, so that vertex
// vertexStart lands on the segment's first vertex. Every masked attribute must be in the
// segment's streams with the same type and size, and the range must fit the segment: the
// caller writes the whole range.
E_DRIVER_ALLOCATION_RESULT pointIntoSource(CDriverBinding& b, u32 vertexStart, u32 vertexEnd,
                                           u32 attributeMask,
                                           const intrusive_ptr<CVertexStreams>& streams)
{
    if (b.Buffer)
        b.Buffer->reset(0, nullptr, true);
    intrusive_ptr<CVertexStreams> target;
    u32 first = 0, end = 0;
    if (!streams || vertexEnd < vertexStart || attributeMask == 0 ||
        !IProcessBufferSource::fromBindingSource(b.SourceMesh)
             ->getSegmentVertices(b.SourceSegment, target, first, end) ||
        !target ||
        end < first || vertexEnd - vertexStart > end - first)
        return EDAR_FAILED;
    // All matches are checked before any stream is written, so a failure leaves the streams as
    // they were. It also lets the second loop search without an end test.
    for (SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        const SVertexStream* t = target->getStreams();
        while (t != target->getStreamsEnd() && t->Attribute != s->Attribute)
            ++t;
        if (t == target->getStreamsEnd() || !t->Buffer || t->ValueType != s->ValueType ||
            t->Count != s->Count)
            return EDAR_FAILED;
    }
    for (SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        const SVertexStream* t = target->getStreams();
        while (t->Attribute != s->Attribute)
            ++t;
        s->Buffer = t->Buffer;
        s->Stride = t->Stride;
        // The difference is taken signed because vertexStart may exceed first. With first 10,
        // vertexStart 100 and stride 32 the shift is -2880, so vertex 100 lands at 3200 - 2880 =
        // 320, where vertex 10 of the segment starts.
        s->Offset = t->Offset + (std::intptr_t(first) - std::intptr_t(vertexStart)) * t->Stride;
    }
    streams->updateHomogeneityInternal(true);
    return EDAR_SOURCE;
}

} // namespace

// With null streams releaseProcessBuffer just empties this binding's buffer. Driver must still be
// alive here if a buffer is held.
CDriverBinding::~CDriverBinding()
{
    if (Buffer) {
        Driver->releaseProcessBuffer(EPBT_BOUND, nullptr, 0, 0, this);
        Buffer.reset();
    }
}

template <class TDriver>
intrusive_ptr<IBuffer> CDriverBinding::getNewAllocator(TDriver* driver)
{
    return driver->createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 0, nullptr, true);
}

template <class TDriver>
E_DRIVER_ALLOCATION_RESULT
CDriverBinding::getProcessBuffer(TDriver* driver, u32 vertexStart, u32 vertexEnd,
                                 u32 attributeMask, const intrusive_ptr<CVertexStreams>& streams,
                                 bool allocate)
{
    const bool same =
        vertexStart == VertexStart && vertexEnd == VertexEnd && attributeMask == AttributeMask;
    // For the same range and mask the memory and its contents are kept, but the streams are
    // pointed again, since they may have been cleared or be another set.
    if (holdsData(Buffer) && same) {
        if (vertexStart != vertexEnd && attributeMask != 0) {
            Stride = detail::getStrides(attributeMask, streams);
            detail::assignBuffer(Buffer, Stride, -int(vertexStart * Stride), attributeMask,
                                 streams);
        }
        return EDAR_SUCCESS;
    }
    // EDAR_MISMATCH tells the caller that data exists, but for another range or mask.
    if (!allocate)
        return holdsData(Buffer) ? EDAR_MISMATCH : EDAR_FAILED;

    intrusive_ptr<IBuffer> buffer = Buffer ? Buffer : getNewAllocator(driver);
    // An empty request drops the buffer, records the new range and ends as EDAR_FAILED, unlike the
    // pooled path, which answers EDAR_EMPTY.
    if (vertexStart == vertexEnd || attributeMask == 0) {
        Buffer.reset();
    } else {
        Stride = detail::getStrides(attributeMask, streams);
        const u32 size = (vertexEnd - vertexStart) * Stride;
        // The bytes start zeroed. The buffer is passed true and nothing here deletes the array,
        // while the pooled path passes false and frees its memory itself.
        buffer->reset(size, new u8[size](), true);
        detail::assignBuffer(buffer, Stride, -int(vertexStart * Stride), attributeMask, streams);
        Buffer = buffer;
    }
    VertexStart = vertexStart;
    VertexEnd = vertexEnd;
    AttributeMask = attributeMask;
    return holdsData(Buffer) ? EDAR_SUCCESS : EDAR_FAILED;
}

template E_DRIVER_ALLOCATION_RESULT CDriverBinding::getProcessBuffer<IVideoDriver>(
    IVideoDriver*, u32, u32, u32, const intrusive_ptr<CVertexStreams>&, bool);
template intrusive_ptr<IBuffer> CDriverBinding::getNewAllocator<IVideoDriver>(IVideoDriver*);

CDriverBinding* IVideoDriver::createBinding() { return new CDriverBinding(this); }

CDriverBinding* IVideoDriver::ensureBinding(CDriverBinding** binding)
{
    if (!*binding)
        *binding = createBinding();
    return *binding;
}

E_DRIVER_ALLOCATION_RESULT
IVideoDriver::getProcessBuffer(E_PROCESS_BUFFER_TYPE type, u32 vertexStart, u32 vertexEnd,
                               u32 attributeMask, const intrusive_ptr<CVertexStreams>& streams,
                               CDriverBinding** binding, bool allocate)
{
    if (type == EPBT_POOLED) {
        if (binding && *binding && (holdsData((*binding)->Buffer) || (*binding)->SourceMesh))
            return EDAR_FAILED;
        if (ProcessBuffers.empty())
            ProcessBuffers.push_back(createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 0, nullptr, true));
        // The buffer leaves the pool only at the pop_back after success, so the early returns
        // below have nothing to put back.
        intrusive_ptr<IBuffer> buffer = ProcessBuffers.back();
        if (vertexStart == vertexEnd || attributeMask == 0)
            return EDAR_EMPTY;
        const u16 stride = detail::getStrides(attributeMask, streams);
        const u32 size = (vertexEnd - vertexStart) * stride;
        void* memory = core::allocProcessBuffer(int(size));
        // A heap without room for the range lends nothing: the streams would be pointed at a
        // buffer without memory that the caller then writes through.
        if (!memory)
            return EDAR_FAILED;
        buffer->reset(size, memory, false);
        detail::assignBuffer(buffer, stride, -int(vertexStart * stride), attributeMask, streams);
        ProcessBuffers.pop_back();
        return EDAR_SUCCESS;
    }
    if (type == EPBT_BOUND) {
        CDriverBinding* b = ensureBinding(binding);
        if (!b->SourceMesh)
            return b->getProcessBuffer(this, vertexStart, vertexEnd, attributeMask, streams,
                                       allocate);
        // allocate has no effect here, as the vertices already exist in the segment.
        return pointIntoSource(*b, vertexStart, vertexEnd, attributeMask, streams);
    }
    return EDAR_SUCCESS;
}

void IVideoDriver::releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                        const intrusive_ptr<CVertexStreams>& streams,
                                        u32 vertexStart, u32 attributeMask,
                                        CDriverBinding* binding)
{
    if (type == EPBT_POOLED) {
        if (attributeMask == 0)
            return;
        intrusive_ptr<IBuffer> buffer = detail::clearBuffer(vertexStart, attributeMask, streams);
        if (!buffer)
            return;
        // The heap block is released through the mapped pointer before reset drops that pointer;
        // the buffer then returns to the pool without memory.
        void* memory = buffer->map(EBMA_WRITE);
        core::releaseProcessBuffer(memory);
        buffer->unmap();
        buffer->reset(0, nullptr, true);
        ProcessBuffers.push_back(buffer);
        return;
    }
    if (type == EPBT_BOUND) {
        if (!streams) {
            if (binding && binding->Buffer)
                binding->Buffer->reset(0, nullptr, true);
            return;
        }
        if (attributeMask == 0)
            return;
        intrusive_ptr<IBuffer> buffer = detail::clearBuffer(vertexStart, attributeMask, streams);
        // Streams pointed into a source segment only let go: the vertices are the segment's.
        if (buffer && !(binding && binding->SourceMesh))
            buffer->reset(0, nullptr, true);
    }
}

} // namespace video
} // namespace vantry
