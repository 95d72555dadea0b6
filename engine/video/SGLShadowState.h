// The GL driver's shadow of the GL state, the driver render-state block (the state that is not
// part of a material pass) and the engine-enum-to-GL maps. Read and written by CGLStateCache;
// the GL back end's other parts read the common state (bound buffers, texture unit, unpack
// alignment, enabled vertex-attribute arrays).
#pragma once

#include "engine/core/rect.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/SColor.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <iterator>

namespace vantry {
namespace video {

static const GLenum BlendFactorMap[] = {
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
    GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA,
    GL_ONE_MINUS_CONSTANT_ALPHA, GL_SRC_ALPHA_SATURATE};
static_assert(std::size(BlendFactorMap) == EBF_SEPARATE, "one GL value per E_BLEND_FACTOR");

static const GLenum BlendEquationMap[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                          0x8007 /* GL_MIN_EXT */, 0x8008 /* GL_MAX_EXT */};
static_assert(std::size(BlendEquationMap) == EBE_SEPARATE, "one GL value per E_BLEND_EQUATION");

static const GLenum FaceCullingMap[] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};
static_assert(std::size(FaceCullingMap) == EFS_FRONT_AND_BACK + 1, "one GL value per E_FACE_SIDE");

static const GLenum FaceWindingMap[] = {GL_CCW, GL_CW};
static_assert(std::size(FaceWindingMap) == EFW_CW + 1, "one GL value per E_FACE_WINDING");

static const GLenum CompareFuncMap[] = {GL_NEVER,    GL_LESS,   GL_EQUAL,  GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
static_assert(std::size(CompareFuncMap) == ECF_SEPARATE, "one GL value per E_COMPARE_FUNC");

static const GLenum StencilOpMap[] = {GL_KEEP, GL_ZERO,      GL_REPLACE, GL_INCR,
                                      GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
static_assert(std::size(StencilOpMap) == ESO_SEPARATE, "one GL value per E_STENCIL_OP");

// What glVertexAttribPointer and glVertexAttrib4f last gave one attribute location, so a draw
// sends only what changed. Valid false: unknown (a new context, a deleted buffer, the constant
// left undefined by a draw from an array).
struct SVertexAttribShadow
{
    bool PointerValid = false;
    GLuint Buffer = 0; // the array buffer bound when the pointer was given; 0 for client memory
    const void* Pointer = nullptr; // offset into Buffer, or the client address
    GLint Count = 0;
    GLenum Type = 0;
    GLboolean Normalized = GL_FALSE;
    GLsizei Stride = 0;
    bool ConstantValid = false;
    float Constant[4] = {0, 0, 0, 0};
};

struct SCommonShadowState
{
    // GL buffer name bound per buffer type; only the vertex and index targets exist on GL ES.
    u32 BoundBuffers[EBT_COUNT] = {0, 0, 0, 0, 0};
    u32 ActiveTextureUnit = 0;
    u32 UnpackAlignment = 4;
    u32 EnabledVertexAttribArrays = 0; // bit n: array n enabled
    SVertexAttribShadow VertexAttribs[32];

    // Forgets every location's pointer and constant: GL's values are unknown.
    void forgetVertexAttribs()
    {
        for (SVertexAttribShadow& a : VertexAttribs) {
            a.PointerValid = false;
            a.ConstantValid = false;
        }
    }
    // A deleted buffer leaves the pointers that used it reading from address 0 onwards in GL;
    // a new buffer may reuse its name, so those pointers must be sent again.
    void forgetVertexAttribBuffer(GLuint name)
    {
        for (SVertexAttribShadow& a : VertexAttribs)
            if (a.Buffer == name)
                a.PointerValid = false;
    }
};

struct SGLShadowState
{
    u8 BlendEnable = 0;
    u8 CullFaceEnable = 0;
    u8 DepthTestEnable = 1;
    u8 DepthMask = 1;
    u8 DitherEnable = 0;
    u8 PolygonOffsetFillEnable = 0;
    u8 PolygonOffsetLineEnable = 0;
    u8 PolygonOffsetPointEnable = 0;
    u8 SampleAlphaToCoverageEnable = 0;
    u8 SampleCoverageEnable = 0;
    u8 SampleCoverageInvert = 0;
    u8 ScissorEnable = 0;
    u8 StencilTestEnable = 0;
    E_FACE_SIDE CullFace = EFS_BACK;
    E_FACE_WINDING FrontFace = EFW_CCW;
    E_COMPARE_FUNC DepthFunc = ECF_LEQUAL;
    E_POLYGON_MODE PolygonModeFront = EPM_FILL;
    E_POLYGON_MODE PolygonModeBack = EPM_FILL;
    u8 ColorMask[4] = {1, 1, 1, 1};
    // Stencil function word: function, reference, read mask.
    u8 StencilFunc = ECF_ALWAYS;
    u8 StencilRef = 0;
    u8 StencilReadMask = 0xFF;
    // Stencil operations word: on stencil fail, on depth fail, on depth pass.
    u8 StencilOpFail = ESO_KEEP;
    u8 StencilOpZFail = ESO_KEEP;
    u8 StencilOpZPass = ESO_KEEP;
    u8 StencilWriteMask = 0xFF;
    u8 ClearStencil = 0;
    E_BLEND_EQUATION BlendEquation = EBE_ADD;
    u8 BlendSource = EBF_ONE;
    u8 BlendDestination = EBF_ZERO;
    SColor BlendColor = SColor(0, 0, 0, 0);
    SColor ClearColor = SColor(0, 0, 0, 255);
    f32 ClearDepth = 1.0f;
    f32 DepthRangeNear = 0.0f;
    f32 DepthRangeFar = 1.0f;
    f32 LineWidth = 1.0f;
    f32 PointSize = 1.0f;
    f32 PolygonOffsetFactor = 0.0f;
    f32 PolygonOffsetUnits = 1.0f;
    f32 SampleCoverageValue = 1.0f;
    core::rect<int> Scissor = core::rect<int>(0, 0, 0, 0);
    u32 ScissorOrientation = 0;
    core::rect<int> Viewport = core::rect<int>(0, 0, 0, 0);
    u32 ViewportOrientation = 0;
    SCommonShadowState Common;
    E_PIXEL_FORMAT ColorFormat = EPF_R8G8B8;
};

namespace detail {
namespace driver {

// The state that is not part of a material pass, nine words.
struct SRenderState
{
    // Word 0: stencil write mask (bits 0-7), clear stencil (8-15), colour write mask red,
    // green, blue, alpha (16-19), dither enable (20), scissor enable (21).
    u32 Word0 = 0;
    SColor ClearColor = SColor(0, 0, 0, 0);
    f32 ClearDepth = 0.0f;
    f32 DepthRangeNear = 0.0f;
    f32 DepthRangeFar = 0.0f;
    s32 Scissor[4] = {0, 0, 0, 0}; // x0, y0, x1, y1

    u8 getStencilMask() const { return u8(Word0 & 0xFF); }
    u8 getClearStencil() const { return u8((Word0 >> 8) & 0xFF); }
    bool getColorMask(int channel) const { return (Word0 >> (16 + channel)) & 1u; }
    bool getDitherEnable() const { return (Word0 >> 20) & 1u; }
    bool getScissorEnable() const { return (Word0 >> 21) & 1u; }
    void setBit(int bit, bool on) { Word0 = on ? (Word0 | (1u << bit)) : (Word0 & ~(1u << bit)); }
};

static_assert(sizeof(SRenderState) == 9 * 4, "the driver render-state block is nine words");

} // namespace driver
} // namespace detail
} // namespace video
} // namespace vantry
