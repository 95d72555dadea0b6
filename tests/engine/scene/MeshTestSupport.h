// Helpers of the mesh tests: a null driver, mesh buffers built from position and index lists,
// and readers of what a mesh buffer holds (positions, any float attribute, colours, indices).
#pragma once

#include "engine/core/InitSteps.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/EVertexAttributes.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace test {

typedef core::vector3d<f32> v3;

// init() runs before the driver is constructed, and the driver gets a null device pointer, so a
// test that needs a device cannot use this helper.
inline intrusive_ptr<video::CNullDriver> makeNullDriver()
{
    vantry::init();
    return adopt(new video::CNullDriver(static_cast<IDevice*>(nullptr)));
}

// A triangle-list buffer over client-only copies of the positions and 16-bit indices.
inline intrusive_ptr<scene::CMeshBuffer> makeTriangleBuffer(video::IVideoDriver* driver,
                                                            const std::vector<v3>& positions,
                                                            const std::vector<u16>& indices)
{
    const u32 vertexBytes = u32(12 * positions.size());
    // An empty list still gets one zeroed byte, so the buffer is created over a real pointer with
    // a size of 0.
    u8* vertices = new u8[vertexBytes ? vertexBytes : 1]();
    // Copies 12 bytes starting at X, which relies on X, Y and Z lying one after another as three
    // 4-byte floats.
    for (size_t k = 0; k < positions.size(); ++k)
        std::memcpy(vertices + 12 * k, &positions[k].X, 12);
    intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(u32(video::EVAM_POSITION));
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY,
                                               vertexBytes, vertices, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(u32(positions.size()));
    const u32 indexBytes = u32(2 * indices.size());
    u8* indexData = new u8[indexBytes ? indexBytes : 1]();
    if (indexBytes)
        std::memcpy(indexData, indices.data(), indexBytes);
    const video::CPrimitiveStream primitives(
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, indexBytes, indexData, true),
        video::EPT_TRIANGLES, 0, u32(indices.size()), 0, u32(positions.size()), video::EIT_16BIT);
    return adopt(new scene::CMeshBuffer(streams, primitives, 0));
}

// Components of vertex k's attribute, read as floats; empty when the buffer lacks it.
inline std::vector<f32> readFloats(const scene::CMeshBuffer& mb, video::E_VERTEX_ATTRIBUTE a,
                                   u32 k)
{
    // An absent attribute is reported as the end pointer, not as null, so the result has to be
    // compared with getStreamsEnd() before its fields are read.
    const video::SVertexStream* s = mb.VertexStreams->getStream(a);
    if (s == mb.VertexStreams->getStreamsEnd() || !s->Buffer)
        return {};
    std::vector<f32> out(s->Count);
    const u8* data = static_cast<const u8*>(s->Buffer->getData());
    // Vertex k starts at Offset + k * Stride: with offset 8 and stride 20, vertex 2 starts at byte
    // 48. Four bytes are taken per component, so the stream must hold f32 values, and k is not
    // range-checked.
    std::memcpy(out.data(), data + s->Offset + k * s->Stride, 4 * out.size());
    return out;
}

// Needs a position stream of at least three components, because the result of readFloats is
// indexed without a size check.
inline v3 readPosition(const scene::CMeshBuffer& mb, u32 k)
{
    const std::vector<f32> p = readFloats(mb, video::EVA_POSITION, k);
    return v3(p[0], p[1], p[2]);
}

// Unlike readPosition this accepts a buffer without the attribute: a missing normal, or one
// without exactly three components, reads as the zero vector.
inline v3 readNormal(const scene::CMeshBuffer& mb, u32 k)
{
    const std::vector<f32> p = readFloats(mb, video::EVA_NORMAL, k);
    return p.size() == 3 ? v3(p[0], p[1], p[2]) : v3(0.f, 0.f, 0.f);
}

// Takes the four bytes in stored order as the arguments of SColor. The colour stream and its
// buffer must exist.
inline video::SColor readColor(const scene::CMeshBuffer& mb, u32 k)
{
    const video::SVertexStream* s = mb.VertexStreams->getStream(video::EVA_COLOR0);
    const u8* p = static_cast<const u8*>(s->Buffer->getData()) + s->Offset + k * s->Stride;
    return video::SColor(p[0], p[1], p[2], p[3]);
}

inline std::vector<u16> readIndices(const scene::CMeshBuffer& mb)
{
    const video::CPrimitiveStream& ps = mb.Primitives;
    std::vector<u16> out(ps.IndexCount);
    // Offset is added to a byte pointer, so it counts bytes: an offset of 6 skips three indices.
    // The copy takes two bytes per index and therefore suits 16-bit index buffers.
    std::memcpy(out.data(), static_cast<const u8*>(ps.IndexBuffer->getData()) + ps.Offset,
                2 * out.size());
    return out;
}

} // namespace test
} // namespace vantry
