// CMeshBuffer: the engine's unit of drawing: one set of vertex streams and one primitive stream
// (index buffer, index range, vertex range, primitive type) that a node hands unchanged to the
// video driver's draw, with the address of the buffer's driver-binding slot and the buffer
// itself. It holds no material and no bounding box: meshes keep a material beside each buffer
// and compute boxes from the streams over the vertex range. Streams and index buffer are
// counted and may be shared (clones share them). Users read the fields directly.
// Counted, starting at 0: the first intrusive pointer takes the first reference (adopt() works
// too). The binding slot is owned by the buffer alone and deleted with it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CDriverBinding.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video
namespace collada {
class CResFile;
struct SBufferConfig;
struct SMesh;
} // namespace collada
namespace scene {

class CMeshBuffer : public IReferenceCounted
{
public:
    // Takes a reference on the streams and copies the primitive stream (one more reference on
    // its index buffer); no binding. Used by the geometry creator, clone and the batch files.
    CMeshBuffer(const intrusive_ptr<video::CVertexStreams>& streams,
                const video::CPrimitiveStream& primitives, u8 proxy);
    // Deletes the binding, then releases the index buffer and the streams, in that order.
    // The buffer of mesh-buffer record `index` of a model file's mesh record (engine/scene/
    // CMeshBuffer_Model.cpp): index and vertex buffers are made over the file's data once and
    // kept in the file's side tables for every later buffer of the same records (made anew over
    // the larger range when a later buffer draws more vertices than the kept one holds); the
    // configurations give their usage and upload. A record that does not fit the file (data
    // outside it, an index past its vertices, an unknown primitive or value type) leaves the
    // buffer without streams (isValid() false) and logs why.
    CMeshBuffer(video::IVideoDriver* driver, collada::CResFile& file, const collada::SMesh& mesh,
                u32 index, const collada::SBufferConfig& vertexConfig,
                const collada::SBufferConfig& indexConfig);
    ~CMeshBuffer() override;
    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    // A new buffer (count 0) over a clone of the stream set (same buffers, records and flags)
    // and a copy of the primitive stream; same proxy flag, no binding. Writing through the
    // clone's buffers changes this buffer's data.
    intrusive_ptr<CMeshBuffer> clone() const;

    video::CDriverBinding** getBindingSlot() { return &Binding; }
    const intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
    const video::CPrimitiveStream& getPrimitiveStream() const { return Primitives; }
    u8 getProxy() const { return Proxy; }
    bool isValid() const { return VertexStreams != nullptr; }
    void setProxy(u8 proxy) { Proxy = proxy; }

    intrusive_ptr<video::CVertexStreams> VertexStreams;
    video::CPrimitiveStream Primitives;
    // Null until the driver stores a binding in it (draw receives its address).
    video::CDriverBinding* Binding = nullptr;
    // 1 on the per-instance buffers of skinning and on append buffers; saved with batches.
    u8 Proxy = 0;

protected:
    // The empty part an append buffer builds on: no streams, default primitive stream.
    CMeshBuffer();
    // Lets an attached binding know before the buffer goes.
    void onDelete() override;
};

} // namespace scene
} // namespace vantry
