// Helpers of static batching: moving parameter values between materials whose passes bind the
// same shader parameters, comparing one parameter, rewriting one draw's triangles into a batch's
// 16-bit index list, and a smaller copy of a mesh buffer with integer positions, normals and
// texture coordinates. Used by the bakers, the batch mesh and the scene manager's compiling.
// Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"
#include "engine/core/SAllocator.h"

namespace vantry {
namespace scene {
class CMeshBuffer;
} // namespace scene
namespace video {
class CMaterial;
class CPrimitiveStream;
class IVideoDriver;
} // namespace video

namespace core {

// Copies min(array sizes) elements of source parameter sourceId into target parameter
// targetId by the source's value type (ubyte, float2x2 and float3x3 are not copied; a missing
// definition copies nothing). Always true.
bool copyParameter(const intrusive_ptr<video::CMaterial>& target, u16 targetId,
                   const intrusive_ptr<const video::CMaterial>& source, u16 sourceId);
// Copies every parameter bound by pass 0 of the target's current technique from the one bound
// at the same place by pass 0 of the source's current technique.
void copyMaterialParameters(const intrusive_ptr<video::CMaterial>& target,
                            const intrusive_ptr<const video::CMaterial>& source);
// Whether two parameters hold the same values (colorf within 1e-6; ubyte, float2x2 and
// float3x3 always equal; different array sizes or value types never).
bool compareParameter(const intrusive_ptr<const video::CMaterial>& a, u16 idA,
                      const intrusive_ptr<const video::CMaterial>& b, u16 idB);

// Writes triangles first..end-1 of the source (lists, strips and fans; other types write
// nothing) as 16-bit indices moved by bias, at triangle targetFirstTriangle of the target's
// index buffer. A source without indices generates the triangles of its vertex range numbered
// from bias + VertexStart, none for fewer than 3 vertices. Indices are read as the source's
// index type; a triangle with an index outside the source's vertex range is written degenerate
// on its first vertex. Answers the number of triangles written.
u32 overridePrimitiveStream(const video::CPrimitiveStream& source, u32 first, u32 end,
                            video::CPrimitiveStream& target, u32 targetFirstTriangle, s32 bias);

// A new mesh buffer (count 0) over new interleaved client buffers whose texture coordinates,
// normals (bytes, or shorts when normalsAsShort) and, when quantizePositions, positions are
// stored as integers with the decoding pairs set; other streams are copied as they are,
// together with their decoding pair. Shares the source's primitive stream.
intrusive_ptr<scene::CMeshBuffer>
createQuantizedBuffer(const intrusive_ptr<const scene::CMeshBuffer>& source, bool normalsAsShort,
                      bool quantizePositions, video::IVideoDriver* driver);

} // namespace core
} // namespace vantry

namespace vantry {
namespace core {
// length characters, each picked by platform::Rand() modulo 62 from digits, upper- and
// lower-case letters; empty for 0 or less.
core::stringc randomString(int length);
} // namespace core
} // namespace vantry
