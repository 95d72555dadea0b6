/*
 * Keeps a shadow copy of the GL render state, so that a setter reaches GL only when its value
 * differs. A single setter compares, has the host draw its pending batch, then calls GL and
 * records the value; the batch is thus drawn with the state it was collected under. setRenderState
 * applies a whole driver block with the same comparisons but no flush, and getRenderState builds
 * such a block from the shadow. restoreRenderState pushes the shadow to GL without comparing. The
 * comparisons hold only while GL and the shadow agree, so this state must not be changed behind
 * the cache. Host may be null.
 */
#include "engine/video/CGLStateCache.h"

namespace vantry {
namespace video {

namespace {

// Maps a colour byte to GL's 0 to 1 range: 0 gives 0.0, 51 gives 0.2 and 255 gives exactly 1.0.
GLfloat channel(u8 value)
{
    return GLfloat(value) / 255.0f;
}

} // namespace

// Getters -------------------------------------------------------------------------------------

void CGLStateCache::getBlendFunc(E_BLEND_FACTOR& src, E_BLEND_FACTOR& dst) const
{
    // The getters answer from the shadow, which avoids a glGet query and the wait on the GL it can
    // cause.
    src = E_BLEND_FACTOR(Shadow.BlendSource);
    dst = E_BLEND_FACTOR(Shadow.BlendDestination);
}

void CGLStateCache::getColorMask(bool& r, bool& g, bool& b, bool& a) const
{
    r = Shadow.ColorMask[0] != 0;
    g = Shadow.ColorMask[1] != 0;
    b = Shadow.ColorMask[2] != 0;
    a = Shadow.ColorMask[3] != 0;
}

void CGLStateCache::getDepthRange(f32& zNear, f32& zFar) const
{
    zNear = Shadow.DepthRangeNear;
    zFar = Shadow.DepthRangeFar;
}

void CGLStateCache::getPolygonOffset(f32& factor, f32& units) const
{
    factor = Shadow.PolygonOffsetFactor;
    units = Shadow.PolygonOffsetUnits;
}

// Packs the shadow into the block that setRenderState accepts, so a caller can save the state and
// apply it again later.
void CGLStateCache::getRenderState(detail::driver::SRenderState& s) const
{
    // Bits 0 to 7 hold the stencil write mask and bits 8 to 15 the clear value: a mask of 0xFF
    // with a clear value of 1 gives 0x1FF. This plain assignment also zeroes the higher bits, so
    // it has to come before the setBit calls, which put the colour mask in bits 16 to 19,
    // dithering in 20 and the scissor switch in 21.
    s.Word0 = u32(Shadow.StencilWriteMask) | u32(Shadow.ClearStencil) << 8;
    for (int c = 0; c < 4; ++c)
        s.setBit(16 + c, Shadow.ColorMask[c] != 0);
    s.setBit(20, Shadow.DitherEnable != 0);
    s.setBit(21, Shadow.ScissorEnable != 0);
    s.ClearColor = Shadow.ClearColor;
    s.ClearDepth = Shadow.ClearDepth;
    s.DepthRangeNear = Shadow.DepthRangeNear;
    s.DepthRangeFar = Shadow.DepthRangeFar;
    // The rectangle travels as two corners, not as origin and size; applyRenderStateScissor
    // rebuilds it in the same order.
    s.Scissor[0] = Shadow.Scissor.UpperLeftCorner.X;
    s.Scissor[1] = Shadow.Scissor.UpperLeftCorner.Y;
    s.Scissor[2] = Shadow.Scissor.LowerRightCorner.X;
    s.Scissor[3] = Shadow.Scissor.LowerRightCorner.Y;
}

// GL calls made from shadow fields -------------------------------------------------------------

void CGLStateCache::setEnable(u8& field, bool on, GLenum cap)
{
    // No comparison and no flush here: callers have already found the value changed, and the
    // single setters have flushed.
    enableCap(cap, on);
    field = on ? 1 : 0;
}

// Swaps the winding while the host draws to a flipped render target, because mirroring the image
// turns counter-clockwise triangles into clockwise ones. EFW_CCW is then sent as EFW_CW, and the
// reverse. The swap is worked out at each call and is not stored.
void CGLStateCache::callFrontFace(E_FACE_WINDING w) const
{
    const E_FACE_WINDING onGL =
        Host && Host->isRenderTargetFlipped() ? (w == EFW_CCW ? EFW_CW : EFW_CCW) : w;
    GL->FrontFace(FaceWindingMap[onGL]);
}

// The GL function is a parameter because glBlendColor and glClearColor both take four floats in
// the same order.
void CGLStateCache::callColor(void(GL_APIENTRY* f)(GLfloat, GLfloat, GLfloat, GLfloat),
                              SColor c) const
{
    f(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// glStencilFunc sets comparison, reference and read mask in one call, so a change to one of them
// resends the other two from the shadow. The mask with 7 keeps the table index between 0 and 7.
void CGLStateCache::callStencilFunc() const
{
    GL->StencilFunc(CompareFuncMap[Shadow.StencilFunc & 7], Shadow.StencilRef,
                    Shadow.StencilReadMask);
}

// The three operations also share one GL call, so the two that did not change are sent again from
// the shadow.
void CGLStateCache::callStencilOp() const
{
    GL->StencilOp(StencilOpMap[Shadow.StencilOpFail & 7], StencilOpMap[Shadow.StencilOpZFail & 7],
                  StencilOpMap[Shadow.StencilOpZPass & 7]);
}

void CGLStateCache::callScissor(const core::rect<int>& r) const
{
    int x = 0, y = 0, w = 0, h = 0;
    // The host converts the rectangle to GL's window coordinates. Without one the upper-left
    // corner is used directly as GL's origin, with no turning of the y axis.
    if (Host) {
        Host->fixUpScreenArea(r, x, y, w, h, true, false);
    } else {
        x = r.UpperLeftCorner.X;
        y = r.UpperLeftCorner.Y;
        w = r.getWidth();
        h = r.getHeight();
    }
    // GL refuses negative sizes; an empty or inverted rectangle scissors everything away.
    GL->Scissor(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
}

// Setters -------------------------------------------------------------------------------------

#define VANTRY_GL_ENABLE_SETTER(Name, Field, Cap)                                                \
    void CGLStateCache::Name(bool on)                                                           \
    {                                                                                           \
        if ((Shadow.Field != 0) == on)                                                          \
            return;                                                                             \
        if (Host)                                                                               \
            Host->flush();                                                                      \
        setEnable(Shadow.Field, on, Cap);                                                       \
    }
// Each generated setter compares as booleans, so any non-zero shadow byte counts as on. The flush
// has to precede setEnable, or triangles already batched would be drawn with the new switch.
VANTRY_GL_ENABLE_SETTER(setBlendEnable, BlendEnable, GL_BLEND)
VANTRY_GL_ENABLE_SETTER(setCullFaceEnable, CullFaceEnable, GL_CULL_FACE)
VANTRY_GL_ENABLE_SETTER(setDepthTestEnable, DepthTestEnable, GL_DEPTH_TEST)
VANTRY_GL_ENABLE_SETTER(setDitherEnable, DitherEnable, GL_DITHER)
VANTRY_GL_ENABLE_SETTER(setPolygonOffsetFillEnable, PolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL)
VANTRY_GL_ENABLE_SETTER(setSampleAlphaToCoverageEnable, SampleAlphaToCoverageEnable,
                        GL_SAMPLE_ALPHA_TO_COVERAGE)
VANTRY_GL_ENABLE_SETTER(setSampleCoverageEnable, SampleCoverageEnable, GL_SAMPLE_COVERAGE)
VANTRY_GL_ENABLE_SETTER(setScissorEnable, ScissorEnable, GL_SCISSOR_TEST)
VANTRY_GL_ENABLE_SETTER(setStencilTestEnable, StencilTestEnable, GL_STENCIL_TEST)
#undef VANTRY_GL_ENABLE_SETTER

// A changed value: draw the pending batch with the old state first.
#define VANTRY_GL_CHANGE()                                                                       \
    if (Host)                                                                                   \
        Host->flush();

void CGLStateCache::setBlendColor(SColor colour)
{
    if (colour == Shadow.BlendColor)
        return;
    VANTRY_GL_CHANGE()
    callColor(GL->BlendColor, colour);
    Shadow.BlendColor = colour;
}

void CGLStateCache::setBlendEquation(E_BLEND_EQUATION equation)
{
    // Values from EBE_SEPARATE upward are ignored before they can index BlendEquationMap; GL and
    // the shadow both keep the old equation.
    if (equation == Shadow.BlendEquation || equation >= EBE_SEPARATE)
        return;
    VANTRY_GL_CHANGE()
    GL->BlendEquation(BlendEquationMap[equation]);
    Shadow.BlendEquation = equation;
}

void CGLStateCache::setBlendFunc(E_BLEND_FACTOR src, E_BLEND_FACTOR dst)
{
    // The factors are one GL call and change as a pair: if either is EBF_SEPARATE or above,
    // neither is applied, even when the other is a usable new value.
    if ((src == Shadow.BlendSource && dst == Shadow.BlendDestination) || src >= EBF_SEPARATE ||
        dst >= EBF_SEPARATE)
        return;
    VANTRY_GL_CHANGE()
    GL->BlendFunc(BlendFactorMap[src], BlendFactorMap[dst]);
    Shadow.BlendSource = u8(src);
    Shadow.BlendDestination = u8(dst);
}

void CGLStateCache::setColorMask(bool r, bool g, bool b, bool a)
{
    // A bool converts to exactly 0 or 1, the form the shadow stores, so the bytes can be compared
    // directly.
    const u8 mask[4] = {u8(r), u8(g), u8(b), u8(a)};
    if (mask[0] == Shadow.ColorMask[0] && mask[1] == Shadow.ColorMask[1] &&
        mask[2] == Shadow.ColorMask[2] && mask[3] == Shadow.ColorMask[3])
        return;
    VANTRY_GL_CHANGE()
    GL->ColorMask(r, g, b, a);
    for (int c = 0; c < 4; ++c)
        Shadow.ColorMask[c] = mask[c];
}

void CGLStateCache::setClearColor(SColor colour)
{
    if (colour == Shadow.ClearColor)
        return;
    VANTRY_GL_CHANGE()
    callColor(GL->ClearColor, colour);
    Shadow.ClearColor = colour;
}

void CGLStateCache::setCullFace(E_FACE_SIDE side)
{
    if (side == Shadow.CullFace || side > EFS_FRONT_AND_BACK)
        return;
    VANTRY_GL_CHANGE()
    GL->CullFace(FaceCullingMap[side]);
    Shadow.CullFace = side;
}

void CGLStateCache::setFrontFace(E_FACE_WINDING winding)
{
    if (winding == Shadow.FrontFace || winding > EFW_CW)
        return;
    VANTRY_GL_CHANGE()
    callFrontFace(winding);
    // The shadow keeps the winding that was asked for, not the one sent to GL. Storing the swapped
    // value would make restoreRenderState swap it a second time.
    Shadow.FrontFace = winding;
}

void CGLStateCache::setDepthFunc(E_COMPARE_FUNC func)
{
    if (func == Shadow.DepthFunc || func >= ECF_SEPARATE)
        return;
    VANTRY_GL_CHANGE()
    GL->DepthFunc(CompareFuncMap[func]);
    Shadow.DepthFunc = func;
}

void CGLStateCache::setDepthMask(bool on)
{
    if ((Shadow.DepthMask != 0) == on)
        return;
    VANTRY_GL_CHANGE()
    GL->DepthMask(on ? GL_TRUE : GL_FALSE);
    Shadow.DepthMask = on ? 1 : 0;
}

void CGLStateCache::setClearDepth(f32 depth)
{
    if (depth == Shadow.ClearDepth)
        return;
    VANTRY_GL_CHANGE()
    GL->ClearDepthf(depth);
    Shadow.ClearDepth = depth;
}

void CGLStateCache::setDepthRange(f32 zNear, f32 zFar)
{
    // Either end differing resends both, as GL takes the range in one call.
    if (zNear == Shadow.DepthRangeNear && zFar == Shadow.DepthRangeFar)
        return;
    VANTRY_GL_CHANGE()
    GL->DepthRangef(zNear, zFar);
    Shadow.DepthRangeNear = zNear;
    Shadow.DepthRangeFar = zFar;
}

void CGLStateCache::setLineWidth(f32 width)
{
    if (width == Shadow.LineWidth)
        return;
    VANTRY_GL_CHANGE()
    GL->LineWidth(width);
    Shadow.LineWidth = width;
}

// OpenGL ES 2.0 has no glPointSize; a vertex shader writes gl_PointSize instead. The value is
// therefore only recorded, but the pending batch is still drawn first so that it does not pick up
// the new size.
void CGLStateCache::setPointSize(f32 size)
{
    if (size == Shadow.PointSize)
        return;
    VANTRY_GL_CHANGE()
    Shadow.PointSize = size;
}

// OpenGL ES 2.0 has no polygon mode either, so this setter and the one for back faces change the
// shadow alone, after the flush.
void CGLStateCache::setPolygonModeFront(E_POLYGON_MODE mode)
{
    if (mode == Shadow.PolygonModeFront)
        return;
    VANTRY_GL_CHANGE()
    Shadow.PolygonModeFront = mode;
}

void CGLStateCache::setPolygonModeBack(E_POLYGON_MODE mode)
{
    if (mode == Shadow.PolygonModeBack)
        return;
    VANTRY_GL_CHANGE()
    Shadow.PolygonModeBack = mode;
}

void CGLStateCache::setPolygonOffset(f32 factor, f32 units)
{
    if (factor == Shadow.PolygonOffsetFactor && units == Shadow.PolygonOffsetUnits)
        return;
    VANTRY_GL_CHANGE()
    GL->PolygonOffset(factor, units);
    Shadow.PolygonOffsetFactor = factor;
    Shadow.PolygonOffsetUnits = units;
}

void CGLStateCache::setSampleCoverageInvert(bool on)
{
    if ((Shadow.SampleCoverageInvert != 0) == on)
        return;
    // glSampleCoverage takes the value and the invert flag together. This setter supplies the
    // stored value, and setSampleCoverageValue supplies the stored flag, so neither undoes the
    // other.
    VANTRY_GL_CHANGE()
    GL->SampleCoverage(Shadow.SampleCoverageValue, on ? GL_TRUE : GL_FALSE);
    Shadow.SampleCoverageInvert = on ? 1 : 0;
}

void CGLStateCache::setSampleCoverageValue(f32 value)
{
    if (value == Shadow.SampleCoverageValue)
        return;
    VANTRY_GL_CHANGE()
    GL->SampleCoverage(value, Shadow.SampleCoverageInvert ? GL_TRUE : GL_FALSE);
    Shadow.SampleCoverageValue = value;
}

void CGLStateCache::setScissor(const core::rect<int>& r)
{
    // The orientation is part of the comparison because the host may map the same rectangle to
    // another GL box once the screen is turned. An unchanged rectangle is thus sent again after a
    // rotation. Without a host the orientation counts as 0.
    const u32 orientation = Host ? Host->getEffectiveOrientation() : 0;
    if (orientation == Shadow.ScissorOrientation && r == Shadow.Scissor)
        return;
    VANTRY_GL_CHANGE()
    callScissor(r);
    Shadow.Scissor = r;
    Shadow.ScissorOrientation = orientation;
}

void CGLStateCache::setStencilFunc(E_COMPARE_FUNC func)
{
    if (u8(func) == Shadow.StencilFunc || func >= ECF_SEPARATE)
        return;
    // Unlike in most setters, the shadow is written before the GL call: callStencilFunc reads its
    // arguments from there and would otherwise send the old comparison. The reference and mask
    // setters keep the same order.
    VANTRY_GL_CHANGE()
    Shadow.StencilFunc = u8(func);
    callStencilFunc();
}

void CGLStateCache::setStencilFuncRef(u8 ref)
{
    if (ref == Shadow.StencilRef)
        return;
    VANTRY_GL_CHANGE()
    Shadow.StencilRef = ref;
    callStencilFunc();
}

void CGLStateCache::setStencilFuncMask(u8 mask)
{
    if (mask == Shadow.StencilReadMask)
        return;
    VANTRY_GL_CHANGE()
    Shadow.StencilReadMask = mask;
    callStencilFunc();
}

// The generated setters also store before calling, since callStencilOp reads the shadow.
// Operations from ESO_SEPARATE upward are ignored, which keeps them out of the table lookup.
#define VANTRY_GL_STENCIL_OP_SETTER(Name, Field)                                                 \
    void CGLStateCache::Name(E_STENCIL_OP op)                                                   \
    {                                                                                           \
        if (u8(op) == Shadow.Field || op >= ESO_SEPARATE)                                       \
            return;                                                                             \
        VANTRY_GL_CHANGE()                                                                      \
        Shadow.Field = u8(op);                                                                  \
        callStencilOp();                                                                        \
    }
VANTRY_GL_STENCIL_OP_SETTER(setStencilOpFail, StencilOpFail)
VANTRY_GL_STENCIL_OP_SETTER(setStencilOpZFail, StencilOpZFail)
VANTRY_GL_STENCIL_OP_SETTER(setStencilOpZPass, StencilOpZPass)
#undef VANTRY_GL_STENCIL_OP_SETTER

void CGLStateCache::setStencilMask(u8 mask)
{
    // This mask limits which stencil bits are written; the one in setStencilFuncMask limits which
    // bits are compared. They are separate shadow fields and separate GL calls.
    if (mask == Shadow.StencilWriteMask)
        return;
    VANTRY_GL_CHANGE()
    GL->StencilMask(mask);
    Shadow.StencilWriteMask = mask;
}

void CGLStateCache::setClearStencil(u8 value)
{
    if (value == Shadow.ClearStencil)
        return;
    VANTRY_GL_CHANGE()
    GL->ClearStencil(value);
    Shadow.ClearStencil = value;
}

#undef VANTRY_GL_CHANGE

// Driver block -------------------------------------------------------------------------------

void CGLStateCache::setRenderState(const detail::driver::SRenderState& s)
{
    // Neither step flushes the host's batch, so geometry still pending when this is called would
    // be drawn with the new state.
    applyRenderStateScissor(s);
    applyRenderStateNonGrouped(s);
}

void CGLStateCache::applyRenderStateScissor(const detail::driver::SRenderState& s)
{
    // The switch is handled before the rectangle, because the test for an unchanged rectangle
    // below leaves the method.
    if (s.getScissorEnable() != (Shadow.ScissorEnable != 0))
        setEnable(Shadow.ScissorEnable, s.getScissorEnable(), GL_SCISSOR_TEST);
    const u32 orientation = Host ? Host->getEffectiveOrientation() : 0;
    const core::rect<int> r(s.Scissor[0], s.Scissor[1], s.Scissor[2], s.Scissor[3]);
    if (orientation == Shadow.ScissorOrientation && r == Shadow.Scissor)
        return;
    callScissor(r);
    Shadow.Scissor = r;
    Shadow.ScissorOrientation = orientation;
}

void CGLStateCache::applyRenderStateNonGrouped(const detail::driver::SRenderState& s)
{
    // Brings the block's bits to the 0 or 1 bytes of the shadow. Each group below is compared by
    // itself, so a block that differs only in its clear colour costs one GL call.
    const u8 mask[4] = {u8(s.getColorMask(0)), u8(s.getColorMask(1)), u8(s.getColorMask(2)),
                        u8(s.getColorMask(3))};
    if (mask[0] != Shadow.ColorMask[0] || mask[1] != Shadow.ColorMask[1] ||
        mask[2] != Shadow.ColorMask[2] || mask[3] != Shadow.ColorMask[3]) {
        GL->ColorMask(mask[0], mask[1], mask[2], mask[3]);
        for (int c = 0; c < 4; ++c)
            Shadow.ColorMask[c] = mask[c];
    }
    if (s.ClearColor != Shadow.ClearColor) {
        callColor(GL->ClearColor, s.ClearColor);
        Shadow.ClearColor = s.ClearColor;
    }
    if (s.ClearDepth != Shadow.ClearDepth) {
        GL->ClearDepthf(s.ClearDepth);
        Shadow.ClearDepth = s.ClearDepth;
    }
    // Near and far go to GL together, so both are stored even when one of them did not change.
    if (s.DepthRangeNear != Shadow.DepthRangeNear || s.DepthRangeFar != Shadow.DepthRangeFar) {
        GL->DepthRangef(s.DepthRangeNear, s.DepthRangeFar);
        Shadow.DepthRangeNear = s.DepthRangeNear;
        Shadow.DepthRangeFar = s.DepthRangeFar;
    }
    if (s.getDitherEnable() != (Shadow.DitherEnable != 0))
        setEnable(Shadow.DitherEnable, s.getDitherEnable(), GL_DITHER);
    if (s.getStencilMask() != Shadow.StencilWriteMask) {
        GL->StencilMask(s.getStencilMask());
        Shadow.StencilWriteMask = s.getStencilMask();
    }
    if (s.getClearStencil() != Shadow.ClearStencil) {
        GL->ClearStencil(s.getClearStencil());
        Shadow.ClearStencil = s.getClearStencil();
    }
}

// Restore ------------------------------------------------------------------------------------

void CGLStateCache::restoreRenderState()
{
    // Only reads the shadow. Point size and polygon modes are left out because they have no GL
    // call here.
    const SGLShadowState& s = Shadow;
    enableCap(GL_BLEND, s.BlendEnable != 0);
    // Skipped when the host reports that blend equations are not available; with no host the call
    // is made.
    if (!Host || Host->hasBlendEquation())
        GL->BlendEquation(BlendEquationMap[s.BlendEquation]);
    GL->BlendFunc(BlendFactorMap[s.BlendSource], BlendFactorMap[s.BlendDestination]);
    // The blend colour and the stencil state are pushed too: after a context re-creation GL
    // holds its defaults, and a setter that finds the shadow unchanged would never fix them.
    callColor(GL->BlendColor, s.BlendColor);
    GL->ColorMask(s.ColorMask[0], s.ColorMask[1], s.ColorMask[2], s.ColorMask[3]);
    callColor(GL->ClearColor, s.ClearColor);
    enableCap(GL_CULL_FACE, s.CullFaceEnable != 0);
    GL->CullFace(FaceCullingMap[s.CullFace]);
    // Goes through the helper so that a flipped render target gets the swapped winding, as it does
    // in setFrontFace.
    callFrontFace(s.FrontFace);
    enableCap(GL_DEPTH_TEST, s.DepthTestEnable != 0);
    GL->DepthFunc(CompareFuncMap[s.DepthFunc]);
    GL->DepthMask(s.DepthMask ? GL_TRUE : GL_FALSE);
    GL->ClearDepthf(s.ClearDepth);
    GL->DepthRangef(s.DepthRangeNear, s.DepthRangeFar);
    enableCap(GL_DITHER, s.DitherEnable != 0);
    GL->LineWidth(s.LineWidth);
    enableCap(GL_POLYGON_OFFSET_FILL, s.PolygonOffsetFillEnable != 0);
    GL->PolygonOffset(s.PolygonOffsetFactor, s.PolygonOffsetUnits);
    enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, s.SampleAlphaToCoverageEnable != 0);
    enableCap(GL_SAMPLE_COVERAGE, s.SampleCoverageEnable != 0);
    GL->SampleCoverage(s.SampleCoverageValue, s.SampleCoverageInvert ? GL_TRUE : GL_FALSE);
    enableCap(GL_SCISSOR_TEST, s.ScissorEnable != 0);
    // The box is computed anew from the stored rectangle, using the host's conversion as it stands
    // now.
    callScissor(s.Scissor);
    enableCap(GL_STENCIL_TEST, s.StencilTestEnable != 0);
    callStencilFunc();
    callStencilOp();
    GL->StencilMask(s.StencilWriteMask);
    GL->ClearStencil(s.ClearStencil);
    // Buffer bindings are restored from the names recorded in the shadow's common part; a name of
    // 0 leaves that target unbound.
    GL->BindBuffer(GL_ARRAY_BUFFER, s.Common.BoundBuffers[EBT_VERTEX]);
    GL->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.Common.BoundBuffers[EBT_INDEX]);
}

} // namespace video
} // namespace vantry
