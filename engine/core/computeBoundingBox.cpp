/*
 * Finds the smallest and largest value of each component across a strided run of vertices and
 * stores them as the two corners of a float box. The entry point settles unknown types and empty
 * runs itself, limits the component count to three and picks the scan for the component type. The
 * scan relies on that order: it needs at least one vertex and at most three components, and checks
 * neither.
 */
#include "engine/core/computeBoundingBox.h"

#include <cstring>

namespace vantry {
namespace core {
namespace {

// One pass over the vertices in the component type C; components are copied out with memcpy
// because vertex data need not be aligned for C.
template <class C>
void boundsOf(const u8* data, u32 n, u32 stride, u32 vertexCount, aabbox3d<f32>& box)
{
    // Components from n upward keep these zeros in both corners, so two-component data gives a box
    // that is flat at Z 0.
    C low[3] = {0, 0, 0};
    C high[3] = {0, 0, 0};
    for (u32 c = 0; c < n; ++c) {
        // Seeding from the first vertex rather than 0 makes the values 5, 9, 7 give 5 to 9, not 0
        // to 9.
        std::memcpy(&low[c], data + c * sizeof(C), sizeof(C));
        high[c] = low[c];
    }
    const u8* vertex = data;
    for (u32 v = 1; v < vertexCount; ++v) {
        vertex += stride;
        for (u32 c = 0; c < n; ++c) {
            C value;
            std::memcpy(&value, vertex + c * sizeof(C), sizeof(C));
            if (value < low[c])
                low[c] = value;
            if (value > high[c])
                high[c] = value;
        }
    }
    // f32 holds integers exactly only up to 16777216, so larger 32-bit components may be rounded
    // here.
    box.MinEdge.set(f32(low[0]), f32(low[1]), f32(low[2]));
    box.MaxEdge.set(f32(high[0]), f32(high[1]), f32(high[2]));
}

} // namespace

void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        u32 componentCount, u32 stride, u32 vertexCount, aabbox3d<f32>& box)
{
    // Tested before the empty run, so an unsupported type leaves box alone even when vertexCount
    // is 0.
    if (u32(type) > u32(video::EVAVT_FLOAT))
        return;
    if (vertexCount == 0) {
        box.reset(0.0f, 0.0f, 0.0f);
        return;
    }
    const u32 n = componentCount < 3 ? componentCount : 3;
    const u8* bytes = static_cast<const u8*>(data);
    switch (type) {
    case video::EVAVT_BYTE:
        boundsOf<s8>(bytes, n, stride, vertexCount, box);
        break;
    case video::EVAVT_UBYTE:
        boundsOf<u8>(bytes, n, stride, vertexCount, box);
        break;
    case video::EVAVT_SHORT:
        boundsOf<s16>(bytes, n, stride, vertexCount, box);
        break;
    case video::EVAVT_USHORT:
        boundsOf<u16>(bytes, n, stride, vertexCount, box);
        break;
    case video::EVAVT_INT:
        boundsOf<s32>(bytes, n, stride, vertexCount, box);
        break;
    case video::EVAVT_UINT:
        boundsOf<u32>(bytes, n, stride, vertexCount, box);
        break;
    default:
        boundsOf<f32>(bytes, n, stride, vertexCount, box);
        break;
    }
}

} // namespace core
} // namespace vantry
