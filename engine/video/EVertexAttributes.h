// The vertex attribute vocabulary shared by meshes, shaders and the draw path, with the value
// types of attribute streams and their default layouts.
#pragma once

#include "engine/core/vantryTypes.h"
#include "engine/video/EVertexAttributeValueType.h"

namespace vantry {
namespace video {

enum E_VERTEX_ATTRIBUTE
{
    EVA_POSITION = 0,
    EVA_TEXCOORD0 = 1,
    EVA_TEXCOORD15 = 16,
    EVA_NORMAL = 17,
    EVA_COLOR0 = 18,
    EVA_COLOR1 = 19,
    EVA_TANGENT0 = 20,
    EVA_TANGENT3 = 23,
    EVA_BINORMAL0 = 24,
    EVA_BINORMAL3 = 27,
    EVA_SKIN_WEIGHTS = 28,
    EVA_SKIN_INDICES = 29,
    EVA_COUNT = 30,
    EVA_NONE = 255
};

enum E_VERTEX_ATTRIBUTE_MASK : u32
{
    EVAM_POSITION = 1u << EVA_POSITION,
    EVAM_TEXCOORD0 = 1u << EVA_TEXCOORD0,
    EVAM_NORMAL = 1u << EVA_NORMAL,
    EVAM_COLOR0 = 1u << EVA_COLOR0,
    EVAM_COLOR1 = 1u << EVA_COLOR1,
    EVAM_SKIN_WEIGHTS = 1u << EVA_SKIN_WEIGHTS,
    EVAM_SKIN_INDICES = 1u << EVA_SKIN_INDICES
};

// The value type of an empty stream.
enum : u16
{
    EVAVT_NONE = 255
};

// Null-terminated name tables ("Position", "TexCoord0" ... ; "Byte" ... "Float").
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*);
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE_VALUE_TYPE*);

// The attribute a shader variable name stands for ("position", "texcoord3", "Vertex.Normal"
// ...), or 255.
u8 guessShaderVertexAttribute(const char* name);

namespace detail {

struct SVertexAttributeTypeInspection
{
    struct SDefault
    {
        u8 ValueType;
        u8 Count;
    };
    // Value type and component count per attribute.
    static const SDefault Defaults[EVA_COUNT];
    // Bytes of one component per value type.
    static const u8 ValueTypeSize[EVAVT_COUNT];
};

} // namespace detail

} // namespace video
} // namespace vantry
