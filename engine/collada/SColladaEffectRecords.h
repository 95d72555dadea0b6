// The effect records of a model file as they lie in its resource image: per shader profile a
// list of techniques made of passes (shader files, render states, bindings of shader uniforms)
// and a list of effect parameters with default values. File layouts: 32-bit slots read through
// the owning res::File, sizes checked below. The first profile block of an effect serves the
// null driver, the second the OpenGL ES 2.0 driver; the other two are never instanced.
#pragma once

#include "engine/collada/SColladaRecords.h"

namespace vantry {
namespace collada {

// The render states of a pass, packed as the file stores them.
struct SRenderStatesGLES
{
    u8 blendFactors;  // bits 0-3 source, 4-7 destination (E_BLEND_FACTOR)
    u8 unused0;
    u8 stencilRef;
    u8 stencilMask;
    u32 unused1;
    u32 stencilWord;  // 12-14 blend equation, 18-20 stencil func, 21-23 fail, 24-26 z-fail,
                      // 27-29 z-pass, 30-31 culled face
    u32 depthWord;    // 12-14 depth func, 15-16 front mode, 17-18 back mode, 19 blend,
                      // 20 cull, 21 front face, 22 depth test, 23 depth writes, 25-27 polygon
                      // offset fill/line/point, 28 alpha to coverage, 29 coverage, 30 invert
    u32 stencilTest;  // bit 0
    u32 blendColor;   // SColor
    u32 unused2[4];
    f32 lineWidth;
    f32 pointSize;
    f32 polygonOffsetFactor;
    f32 polygonOffsetUnits;
    f32 sampleCoverageValue;
    u32 unused3[4];
};
static_assert(sizeof(SRenderStatesGLES) == 76, "render-state block");

// A binding of the null profile: the shader parameter is found by its semantic.
struct SBindingNull
{
    u16 semantic;
    u8 kind;  // 1: a global parameter named by `target`; else effect parameter index `target`
    u8 stage;
    u32 unused;
    u32 target; // kind 1: string slot; else an index
};
static_assert(sizeof(SBindingNull) == 12, "null binding");

// A binding of the GLES2 profile: the shader uniform is found by its name.
struct SBindingGLES2
{
    String uniform;
    u8 kind;
    u8 stage;
    u16 unused;
    u32 target;
};
static_assert(sizeof(SBindingGLES2) == 12, "GLES2 binding");

// A pass of the first profile, over the render-state block it carries.
template <class RenderStates>
struct SPass
{
    u32 unused[35];
    RenderStates states;
    s32 bindingCount;
    res::ptr<SBindingNull> bindings;
};
typedef SPass<SRenderStatesGLES> SPassNull;
static_assert(sizeof(SPassNull) == 224, "null pass");
static_assert(offsetof(SPassNull, states) == 140, "null pass states at 140");

struct SPassGLES2
{
    u32 unused0;
    String vertexFile;
    u32 unused1;
    String vertexDefinitions;
    String fragmentFile;
    u32 unused2;
    String fragmentDefinitions;
    SRenderStatesGLES states;
    u32 unused3;
    s32 bindingCount;
    res::ptr<SBindingGLES2> bindings;
};
static_assert(sizeof(SPassGLES2) == 116, "GLES2 pass");
static_assert(offsetof(SPassGLES2, states) == 28, "GLES2 pass states at 28");

struct STechniqueRecord
{
    String name;
    s32 passCount;
    u32 passes; // slot to SPassNull or SPassGLES2 records, by profile
};
static_assert(sizeof(STechniqueRecord) == 12, "technique record");

// SParam::E_TYPE: the value type of an effect parameter or a material setting.
enum E_EFFECT_PARAMETER_TYPE : u32
{
    EEPT_INT = 0,
    EEPT_INT2,
    EEPT_INT3,
    EEPT_INT4,
    EEPT_FLOAT,
    EEPT_FLOAT2,
    EEPT_FLOAT3,
    EEPT_FLOAT4,
    EEPT_FLOAT2X2,
    EEPT_FLOAT3X3,
    EEPT_FLOAT4X4,
    EEPT_SAMPLER2D,
    EEPT_SAMPLER3D,
    EEPT_SAMPLERCUBE,
    EEPT_SAMPLERRECT,
    EEPT_COLOR,
    EEPT_COLORF,
    EEPT_LIGHT,
    EEPT_SURFACE,
    EEPT_URL,
    EEPT_TECHNIQUE,
    EEPT_COUNT
};

// An effect parameter with its default values.
struct SNewParam
{
    String name;
    u32 type;      // E_EFFECT_PARAMETER_TYPE
    u32 semantic;  // E_SHADER_PARAMETER_TYPE given to the renderer parameter
    s32 dimensions;
    res::ptr<u32> sizes; // the first entry is the element count
    u32 values;          // slot to the value area
};
static_assert(sizeof(SNewParam) == 24, "effect parameter");

// A parameter setting of a material record (the elements of SMaterial::parameters).
struct SMaterialSetting
{
    String name;
    u32 unused0;
    u32 type; // E_EFFECT_PARAMETER_TYPE
    u32 unused1;
    res::ptr<u32> sizes;
    u32 values;
};
static_assert(sizeof(SMaterialSetting) == sizeof(SMaterialParameter), "material setting");

struct SProfileBlock
{
    s32 techniqueCount;
    res::ptr<STechniqueRecord> techniques;
    s32 parameterCount;
    res::ptr<SNewParam> parameters;
};
static_assert(sizeof(SProfileBlock) == 16, "profile block head");

// The profile blocks of an effect: the first at byte 8, the second at byte 32.
inline const SProfileBlock* getProfileBlock(const SEffect* effect, int profile)
{
    static const int offsets[2] = {8, 32};
    if (!effect || profile < 0 || profile > 1)
        return nullptr;
    return reinterpret_cast<const SProfileBlock*>(reinterpret_cast<const u8*>(effect) +
                                                  offsets[profile]);
}

} // namespace collada
} // namespace vantry
