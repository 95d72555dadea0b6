// computeBoundingBox: the box around the first three components of a run of vertices of any
// component type, read in place through the stride. The vertex stream object calls it for its
// position stream.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/EVertexAttributeValueType.h"

namespace vantry {
namespace core {

// Reads vertexCount vertices starting at data, stride bytes apart, each holding
// min(componentCount, 3) components of the given type (further components are ignored; the
// missing ones are 0). Minimum and maximum are compared in the component type itself and then
// converted to float without normalisation (an unsigned byte 255 gives 255.0). No vertices give
// the point (0, 0, 0); a type above EVAVT_FLOAT leaves box unchanged. The caller guarantees
// that data holds (vertexCount - 1) * stride bytes plus one vertex.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        u32 componentCount, u32 stride, u32 vertexCount, aabbox3d<f32>& box);

} // namespace core
} // namespace vantry
