// The component types of vertex attribute streams, with the names the engine prints for them.
#pragma once

namespace vantry {
namespace video {

enum E_VERTEX_ATTRIBUTE_VALUE_TYPE
{
    EVAVT_BYTE = 0,
    EVAVT_UBYTE,
    EVAVT_SHORT,
    EVAVT_USHORT,
    EVAVT_INT,
    EVAVT_UINT,
    EVAVT_FLOAT,
    EVAVT_COUNT
};

// Indexed by E_VERTEX_ATTRIBUTE_VALUE_TYPE, null-terminated.
static const char* const VertexAttributeValueTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr};
static_assert(sizeof(VertexAttributeValueTypeNames) / sizeof(VertexAttributeValueTypeNames[0]) ==
                  EVAVT_COUNT + 1,
              "one name per value type");

} // namespace video
} // namespace vantry
