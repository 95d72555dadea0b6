/*
 * Moves a pass's fixed-function render states between their packed 32-byte block and named
 * attributes. Writing unpacks each bit field through its getter and stores enumerated values
 * together with a name table; reading looks up the same names and packs the results back through
 * the setters. The pass-level methods wrap this in a "Render States" group, and writing can put a
 * "Shader" group before it. Reading starts from a freshly constructed block and replaces the
 * pass's block only once all attributes are in.
 */
#include "engine/video/SRenderPass.h"

#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"

#include <cstring>

namespace vantry {
namespace video {
namespace detail {
namespace renderpass {

namespace {

// The null pointer only carries the enum type, so that overload resolution picks the matching
// getStringsInternal.
template <class E>
const char* const* namesOf()
{
    return getStringsInternal(static_cast<E*>(nullptr));
}

// The index getEnum read, or the field's old value when it found nothing that fits.
template <class E>
u32 readEnum(io::IAttributes* in, const char* name, u32 old, u32 bits)
{
    // The result is signed so that a negative index can be told apart before the conversion to
    // u32.
    const s32 value = in->getEnum(name, namesOf<E>());
    // The limit is the field's width, so bits must match the width given to that field in the
    // header. With 3 bits, 7 is accepted and 8 keeps the old value; without this test the setter
    // would mask 8 down to 0.
    if (value < 0 || u32(value) >= (1u << bits))
        return old;
    return u32(value);
}

} // namespace

// Word0 0x18FF0001 unpacks to source factor 1, destination factor 0, stencil reference 0, stencil
// read mask 0xFF, blend equation 0, depth function 3 (less or equal) and cull face 0. Word1
// 0x00180007 holds stencil function 7 (always) and sets bits 19 and 20, depth test and depth
// write; the other enables, the stencil operations and the polygon modes are 0.
SRenderState::SRenderState()
    : Word0(0x18FF0001u), Word1(0x00180007u), BlendColor(0, 0, 0, 0), LineWidth(1.0f),
      PointSize(1.0f), PolygonOffsetFactor(0.0f), PolygonOffsetUnits(1.0f),
      SampleCoverageValue(1.0f)
{
}

bool SRenderState::operator==(const SRenderState& other) const
{
    // The eight four-byte members fill the 32 bytes without padding, so no indeterminate bytes
    // take part. A field added later must keep it that way.
    return std::memcmp(this, &other, sizeof(SRenderState)) == 0;
}

// The attribute names are the contract with deserializeAttributes: a name changed here must change
// there too, or the value is no longer read back.
void SRenderState::serializeAttributes(io::IAttributes* out) const
{
    out->addBool("BlendEnable", getBlendEnable() != 0, false);
    out->addColor("BlendColor", BlendColor, false);
    out->addEnum("BlendEquation", s32(getBlendEquation()), namesOf<E_BLEND_EQUATION>(), false);
    out->addEnum("BlendFactorSrc", s32(getBlendFactorSrc()), namesOf<E_BLEND_FACTOR>(), false);
    out->addEnum("BlendFactorDest", s32(getBlendFactorDest()), namesOf<E_BLEND_FACTOR>(), false);
    out->addBool("CullFaceEnable", getCullFaceEnable() != 0, false);
    out->addEnum("CullFace", s32(getCullFace()), namesOf<E_FACE_SIDE>(), false);
    out->addEnum("FrontFace", s32(getFrontFace()), namesOf<E_FACE_WINDING>(), false);
    out->addBool("DepthTestEnable", getDepthTestEnable() != 0, false);
    out->addEnum("DepthFunc", s32(getDepthFunc()), namesOf<E_COMPARE_FUNC>(), false);
    out->addBool("DepthMask", getDepthMask() != 0, false);
    out->addFloat("LineWidth", LineWidth, false);
    out->addFloat("PointSize", PointSize, false);
    out->addEnum("PolygonModeFront", s32(getPolygonModeFront()), namesOf<E_POLYGON_MODE>(), false);
    out->addEnum("PolygonModeBack", s32(getPolygonModeBack()), namesOf<E_POLYGON_MODE>(), false);
    out->addBool("PolygonOffsetFillEnable", getPolygonOffsetFillEnable() != 0, false);
    out->addBool("PolygonOffsetLineEnable", getPolygonOffsetLineEnable() != 0, false);
    out->addBool("PolygonOffsetPointEnable", getPolygonOffsetPointEnable() != 0, false);
    out->addFloat("PolygonOffsetFactor", PolygonOffsetFactor, false);
    out->addFloat("PolygonOffsetUnits", PolygonOffsetUnits, false);
    out->addBool("SampleAlphaToCoverageEnable", getSampleAlphaToCoverageEnable() != 0, false);
    out->addBool("SampleCoverageEnable", getSampleCoverageEnable() != 0, false);
    out->addBool("SampleCoverageInvert", getSampleCoverageInvert() != 0, false);
    out->addFloat("SampleCoverageValue", SampleCoverageValue, false);
    out->addBool("StencilTestEnable", getStencilTestEnable() != 0, false);
    out->addEnum("StencilFunc", s32(getStencilFunc()), namesOf<E_COMPARE_FUNC>(), false);
    out->addInt("StencilFuncRef", s32(getStencilFuncRef()), false);
    out->addInt("StencilFuncMask", s32(getStencilFuncMask()), false);
    out->addEnum("StencilOpFail", s32(getStencilOpFail()), namesOf<E_STENCIL_OP>(), false);
    out->addEnum("StencilOpZFail", s32(getStencilOpZFail()), namesOf<E_STENCIL_OP>(), false);
    out->addEnum("StencilOpZPass", s32(getStencilOpZPass()), namesOf<E_STENCIL_OP>(), false);
}

// Only the enumerated fields fall back to their current value. Booleans, numbers and the colour
// take whatever the getter returns, so the block's previous content does not survive in them.
void SRenderState::deserializeAttributes(io::IAttributes* in)
{
    setBlendEnable(in->getBool("BlendEnable"));
    BlendColor = in->getColor("BlendColor");
    setBlendEquation(readEnum<E_BLEND_EQUATION>(in, "BlendEquation", getBlendEquation(), 3));
    setBlendFactorSrc(readEnum<E_BLEND_FACTOR>(in, "BlendFactorSrc", getBlendFactorSrc(), 4));
    setBlendFactorDest(readEnum<E_BLEND_FACTOR>(in, "BlendFactorDest", getBlendFactorDest(), 4));
    setCullFaceEnable(in->getBool("CullFaceEnable"));
    setCullFace(readEnum<E_FACE_SIDE>(in, "CullFace", getCullFace(), 2));
    setFrontFace(readEnum<E_FACE_WINDING>(in, "FrontFace", getFrontFace(), 1));
    setDepthTestEnable(in->getBool("DepthTestEnable"));
    setDepthFunc(readEnum<E_COMPARE_FUNC>(in, "DepthFunc", getDepthFunc(), 3));
    setDepthMask(in->getBool("DepthMask"));
    LineWidth = in->getFloat("LineWidth");
    PointSize = in->getFloat("PointSize");
    setPolygonModeFront(readEnum<E_POLYGON_MODE>(in, "PolygonModeFront", getPolygonModeFront(), 2));
    setPolygonModeBack(readEnum<E_POLYGON_MODE>(in, "PolygonModeBack", getPolygonModeBack(), 2));
    setPolygonOffsetFillEnable(in->getBool("PolygonOffsetFillEnable"));
    setPolygonOffsetLineEnable(in->getBool("PolygonOffsetLineEnable"));
    setPolygonOffsetPointEnable(in->getBool("PolygonOffsetPointEnable"));
    PolygonOffsetFactor = in->getFloat("PolygonOffsetFactor");
    PolygonOffsetUnits = in->getFloat("PolygonOffsetUnits");
    setSampleAlphaToCoverageEnable(in->getBool("SampleAlphaToCoverageEnable"));
    setSampleCoverageEnable(in->getBool("SampleCoverageEnable"));
    setSampleCoverageInvert(in->getBool("SampleCoverageInvert"));
    SampleCoverageValue = in->getFloat("SampleCoverageValue");
    setStencilTestEnable(in->getBool("StencilTestEnable"));
    setStencilFunc(readEnum<E_COMPARE_FUNC>(in, "StencilFunc", getStencilFunc(), 3));
    // Keeps the low eight bits, the width of the field: 256 becomes 0 and -1 becomes 255.
    setStencilFuncRef(u32(in->getInt("StencilFuncRef")) & 0xFF);
    setStencilFuncMask(u32(in->getInt("StencilFuncMask")) & 0xFF);
    setStencilOpFail(readEnum<E_STENCIL_OP>(in, "StencilOpFail", getStencilOpFail(), 3));
    setStencilOpZFail(readEnum<E_STENCIL_OP>(in, "StencilOpZFail", getStencilOpZFail(), 3));
    setStencilOpZPass(readEnum<E_STENCIL_OP>(in, "StencilOpZPass", getStencilOpZPass(), 3));
}

} // namespace renderpass
} // namespace detail

void SRenderPass::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const
{
    // The shader is written only when options are given, bit 1 of Flags (value 2) is set and the
    // pass has a shader; null options therefore mean render states alone.
    if (options && (options->Flags & 2) && Shader) {
        out->push("Shader");
        Shader->serializeAttributes(out);
        out->pop();
    }
    out->push("Render States");
    RenderState.serializeAttributes(out);
    out->pop();
}

void SRenderPass::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    in->push("Render States");
    // Because the block starts from the constructor's defaults, an enumerated attribute that can't
    // be read ends up at its default, not at the value the pass had before.
    detail::renderpass::SRenderState state;
    state.deserializeAttributes(in);
    RenderState = state;
    // Set even when the block read equals the old one, as no comparison is made.
    Dirty = 1;
    in->pop();
}

} // namespace video
} // namespace vantry
