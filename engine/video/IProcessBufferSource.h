// IProcessBufferSource: a mesh whose segments take the vertices of the buffers that own them in
// place (the batch mesh's dynamic segments). A driver binding whose source mesh is set holds
// such a mesh (stored as `const IProcessBufferSource*` converted to `const void*`) and the
// segment's id: vertices the processor computes for the binding's buffer are then written
// straight into the segment. The mesh sets and clears the link; it clears it before it lets the
// segment go. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class CVertexStreams;

class IProcessBufferSource
{
public:
    // The vertex streams of segment `segment` and its vertex range [first, end); false when
    // the mesh has no such segment.
    virtual bool getSegmentVertices(u32 segment, intrusive_ptr<CVertexStreams>& streams,
                                    u32& firstVertex, u32& endVertex) const = 0;

    // What a binding's source-mesh field holds for this source, and back.
    const void* asBindingSource() const { return this; }
    static const IProcessBufferSource* fromBindingSource(const void* source)
    {
        return static_cast<const IProcessBufferSource*>(source);
    }

protected:
    virtual ~IProcessBufferSource() {}
};

} // namespace video
} // namespace vantry
