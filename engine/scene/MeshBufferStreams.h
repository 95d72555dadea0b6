// The binary records of vertex streams, primitive streams and mesh buffers inside batch files
// ("batch_data.bin" holds one mesh-buffer record per batch). Writers pack the active streams
// into one interleaved vertex; readers build client-memory buffers (usage 4) that own what was
// read. Every multi-byte number is stored byte-reversed when `reversed` is true.
//
// The records come from files: readers check every count, type, offset and size against the
// record and the bytes left in the file before anything is allocated or written, and answer
// null (or an empty stream) for a record they cannot trust. Writers refuse (write nothing,
// answer 0) a set they could not read back: no Position stream, an inactive stream between
// active ones, or a buffer without client data. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace io {

class IReadFile;
class IWriteFile;
class SBatchFileReader;

// The six 32-bit fields of a primitive-stream header, in file order.
struct SPrimitiveStreamDesc
{
    u32 PrimitiveType = 0;
    u32 IndexType = 0xFF;
    u32 IndexCount = 0;
    u32 PrimitiveCount = 0;
    u32 VertexStart = 0;
    u32 VertexEnd = 0;
};

// Bytes of one component of a value type (0 for an unknown type).
u32 getValueTypeSize(u32 valueType);
// Bytes of one index of an index type (0 for none or an unknown type).
u32 getIndexTypeSize(u32 indexType);

// The interleaved vertex stride of the set's active streams (0 when none is active).
u32 getVertexStreamsStride(const video::CVertexStreams& streams);

// Each writes its block and answers the size of its header, or 0 (nothing written) for a set
// that cannot be written.
u32 save(const intrusive_ptr<const video::CVertexStreams>& streams, IWriteFile* file,
         bool reversed);
u32 save(const video::CPrimitiveStream& primitives, IWriteFile* file, bool reversed);
// The record of a mesh buffer; vertexHeader receives the bytes before its vertex data,
// primitiveHeader 24. Answers 24, or 0 when nothing was written.
u32 save(const intrusive_ptr<const scene::CMeshBuffer>& buffer, IWriteFile* file, bool reversed,
         u32* vertexHeader, u32* primitiveHeader);

// Readers: null (or false) for a damaged record; the file is then at an unspecified place.
intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool reversed,
                                            video::IVideoDriver* driver);
bool loadPS(IReadFile* file, bool reversed, video::IVideoDriver* driver,
            video::CPrimitiveStream& out);
intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool reversed,
                                         video::IVideoDriver* driver);
// The headers of a mesh-buffer record without its data: a set without buffers (vertex count
// 0) and the primitive header; the file ends up after the record. Null for a damaged record.
intrusive_ptr<video::CVertexStreams> loadHeadersAndSkipData(IReadFile* file,
                                                            SPrimitiveStreamDesc& desc,
                                                            bool reversed);

} // namespace io
} // namespace vantry
