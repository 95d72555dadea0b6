// SRenderPass: one draw of a technique of a material renderer: its shader, a 32-byte block of
// fixed-function render states, the bindings of the shader's parameters to material and global
// parameters, and a dirty flag. The block is copied, compared and hashed as plain bytes, so
// equal states are equal blocks. Passes live inside their renderer's allocation and own no
// memory of their own. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/IShader.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {
namespace detail {
namespace renderpass {

// Eight 32-bit words. Words 0 and 1 are bit fields numbered from the least significant bit; on
// this little-endian host byte 0 of the block holds the source (low nibble) and destination
// (high nibble) blend factors, which the material's hash reads.
struct SRenderState
{
    SRenderState();

    u32 Word0;
    u32 Word1;
    SColor BlendColor;
    f32 LineWidth;
    f32 PointSize;
    f32 PolygonOffsetFactor;
    f32 PolygonOffsetUnits;
    f32 SampleCoverageValue;

#define VANTRY_RENDER_STATE_FIELD(Name, Word, Shift, Bits)                                      \
    u32 get##Name() const { return (Word >> Shift) & ((1u << Bits) - 1u); }                    \
    void set##Name(u32 value)                                                                   \
    {                                                                                           \
        const u32 mask = ((1u << Bits) - 1u) << Shift;                                          \
        Word = (Word & ~mask) | ((value << Shift) & mask);                                      \
    }
    VANTRY_RENDER_STATE_FIELD(BlendFactorSrc, Word0, 0, 4)
    VANTRY_RENDER_STATE_FIELD(BlendFactorDest, Word0, 4, 4)
    VANTRY_RENDER_STATE_FIELD(StencilFuncRef, Word0, 8, 8)
    VANTRY_RENDER_STATE_FIELD(StencilFuncMask, Word0, 16, 8)
    VANTRY_RENDER_STATE_FIELD(BlendEquation, Word0, 24, 3)
    VANTRY_RENDER_STATE_FIELD(DepthFunc, Word0, 27, 3)
    VANTRY_RENDER_STATE_FIELD(CullFace, Word0, 30, 2)
    VANTRY_RENDER_STATE_FIELD(StencilFunc, Word1, 0, 3)
    VANTRY_RENDER_STATE_FIELD(StencilOpFail, Word1, 3, 3)
    VANTRY_RENDER_STATE_FIELD(StencilOpZFail, Word1, 6, 3)
    VANTRY_RENDER_STATE_FIELD(StencilOpZPass, Word1, 9, 3)
    VANTRY_RENDER_STATE_FIELD(PolygonModeFront, Word1, 12, 2)
    VANTRY_RENDER_STATE_FIELD(PolygonModeBack, Word1, 14, 2)
    VANTRY_RENDER_STATE_FIELD(BlendEnable, Word1, 16, 1)
    VANTRY_RENDER_STATE_FIELD(CullFaceEnable, Word1, 17, 1)
    VANTRY_RENDER_STATE_FIELD(FrontFace, Word1, 18, 1)
    VANTRY_RENDER_STATE_FIELD(DepthTestEnable, Word1, 19, 1)
    VANTRY_RENDER_STATE_FIELD(DepthMask, Word1, 20, 1)
    VANTRY_RENDER_STATE_FIELD(PolygonOffsetFillEnable, Word1, 21, 1)
    VANTRY_RENDER_STATE_FIELD(PolygonOffsetLineEnable, Word1, 22, 1)
    VANTRY_RENDER_STATE_FIELD(PolygonOffsetPointEnable, Word1, 23, 1)
    VANTRY_RENDER_STATE_FIELD(SampleAlphaToCoverageEnable, Word1, 24, 1)
    VANTRY_RENDER_STATE_FIELD(SampleCoverageEnable, Word1, 25, 1)
    VANTRY_RENDER_STATE_FIELD(SampleCoverageInvert, Word1, 26, 1)
    VANTRY_RENDER_STATE_FIELD(StencilTestEnable, Word1, 27, 1)
#undef VANTRY_RENDER_STATE_FIELD

    // Byte comparison of the 32 bytes (0.0 and -0.0 differ).
    bool operator==(const SRenderState& other) const;
    bool operator!=(const SRenderState& other) const { return !(*this == other); }

    // The 31 attributes into the current group. An enumerated attribute that is missing or
    // names nothing that fits its field leaves the field as it was.
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);
};

static_assert(sizeof(SRenderState) == 32, "the render-state block is 32 bytes");

} // namespace renderpass

namespace material {

// The per-material render-state block: it has no fields, takes no room and is ignored.
struct SRenderState
{
};

} // namespace material
} // namespace detail

// One binding: the shader parameter index with the stage in bit 15, and the material
// parameter's index or the global parameter's id (without its 0x8000 bit).
struct SShaderParameterBinding
{
    u16 ShaderParameter;
    u16 ParameterId;
};

struct SRenderPass
{
    SRenderPass() = default;

    detail::renderpass::SRenderState RenderState;
    intrusive_ptr<IShader> Shader;
    // One id per bindable shader parameter (stage 0's, then stage 1's): below 0x8000 a
    // renderer parameter index, with 0x8000 set a global parameter id; 0xFFFF when the shader
    // parameter was left unbound. Null when the pass binds nothing.
    u16* ParameterIds = nullptr;
    // Direct material parameters, then indirect ones (textures, texture biases, lights), then
    // globals; unbound shader parameters have no binding.
    SShaderParameterBinding* Bindings = nullptr;
    u16 DirectCount = 0;
    u16 IndirectCount = 0;
    u16 BindingCount = 0;
    u8 Dirty = 1;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Reads the render state only (from a default block), and marks the pass dirty.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);
};

// The number of shader parameters a pass with this shader binds: per stage, count less the
// automatic ones.
inline u16 getBindableParameterCount(const IShader* shader)
{
    if (!shader)
        return 0;
    u32 n = 0;
    for (int s = 0; s < ESS_COUNT; ++s) {
        const IShader::SStage& stage = shader->getStage(E_SHADER_STAGE(s));
        n += stage.Count - stage.AutoCount;
    }
    return u16(n);
}

} // namespace video
} // namespace vantry
