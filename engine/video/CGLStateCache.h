// CGLStateCache: the GL driver's shadow of the GL state. A setter compares the new value with
// the shadow and returns at once when they are equal; otherwise it has the host draw its pending
// batch (recorded with the old state), makes the GL call and stores the value. So a change
// costs a GL call only when the value really changes, and the batch is never cut for nothing.
// The whole shadow can be pushed to GL again after the context was re-created.
//
// The GL driver owns one cache and is its host: the host draws the pending batch, tells whether
// an off-screen target is bound (front-face winding is then inverted), converts screen
// rectangles to GL window coordinates for the scissor and tells whether blend equations exist.
// Main thread only, like every GL call.
#pragma once

#include "engine/video/GLFunctions.h"
#include "engine/video/SGLShadowState.h"

namespace vantry {
namespace video {

class IGLStateHost
{
public:
    virtual ~IGLStateHost() = default;
    // Draws the pending dynamic batch, if any.
    virtual void flush() = 0;
    // True while an off-screen render target is bound.
    virtual bool isRenderTargetFlipped() const = 0;
    // The orientation rectangles are converted with: the screen's while only the screen
    // framebuffer is bound, else 0.
    virtual u32 getEffectiveOrientation() const = 0;
    // Engine rectangle to GL window coordinates; false (x, y unset) for an empty rectangle
    // when allowEmpty is false.
    virtual bool fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                                 bool allowEmpty, bool forceDevice) const = 0;
    // Whether glBlendEquation may be called (driver feature 18).
    virtual bool hasBlendEquation() const = 0;
};

class CGLStateCache
{
public:
    CGLStateCache(IGLStateHost* host, const detail::SGLFunctionTable* gl) : Host(host), GL(gl) {}

    const SGLShadowState& getShadow() const { return Shadow; }
    SGLShadowState& getShadowForUpdate() { return Shadow; }
    const detail::SGLFunctionTable& gl() const { return *GL; }
    // The table the setters call GL through; given before the first setter runs.
    void setGLFunctions(const detail::SGLFunctionTable* gl) { GL = gl; }

    // Getters (no GL call) ------------------------------------------------------------------
    bool getBlendEnable() const { return Shadow.BlendEnable != 0; }
    SColor getBlendColor() const { return Shadow.BlendColor; }
    E_BLEND_EQUATION getBlendEquation() const { return Shadow.BlendEquation; }
    void getBlendFunc(E_BLEND_FACTOR& src, E_BLEND_FACTOR& dst) const;
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const;
    SColor getClearColor() const { return Shadow.ClearColor; }
    bool getCullFaceEnable() const { return Shadow.CullFaceEnable != 0; }
    E_FACE_SIDE getCullFace() const { return Shadow.CullFace; }
    E_FACE_WINDING getFrontFace() const { return Shadow.FrontFace; }
    bool getDepthTestEnable() const { return Shadow.DepthTestEnable != 0; }
    E_COMPARE_FUNC getDepthFunc() const { return Shadow.DepthFunc; }
    bool getDepthMask() const { return Shadow.DepthMask != 0; }
    f32 getClearDepth() const { return Shadow.ClearDepth; }
    void getDepthRange(f32& zNear, f32& zFar) const;
    bool getDitherEnable() const { return Shadow.DitherEnable != 0; }
    f32 getLineWidth() const { return Shadow.LineWidth; }
    f32 getPointSize() const { return Shadow.PointSize; }
    E_POLYGON_MODE getPolygonModeFront() const { return Shadow.PolygonModeFront; }
    E_POLYGON_MODE getPolygonModeBack() const { return Shadow.PolygonModeBack; }
    bool getPolygonOffsetFillEnable() const { return Shadow.PolygonOffsetFillEnable != 0; }
    bool getPolygonOffsetLineEnable() const { return Shadow.PolygonOffsetLineEnable != 0; }
    bool getPolygonOffsetPointEnable() const { return Shadow.PolygonOffsetPointEnable != 0; }
    void getPolygonOffset(f32& factor, f32& units) const;
    bool getSampleAlphaToCoverageEnable() const { return Shadow.SampleAlphaToCoverageEnable != 0; }
    bool getSampleCoverageEnable() const { return Shadow.SampleCoverageEnable != 0; }
    bool getSampleCoverageInvert() const { return Shadow.SampleCoverageInvert != 0; }
    f32 getSampleCoverageValue() const { return Shadow.SampleCoverageValue; }
    bool getScissorEnable() const { return Shadow.ScissorEnable != 0; }
    const core::rect<int>& getScissor() const { return Shadow.Scissor; }
    bool getStencilTestEnable() const { return Shadow.StencilTestEnable != 0; }
    E_COMPARE_FUNC getStencilFunc() const { return E_COMPARE_FUNC(Shadow.StencilFunc); }
    u8 getStencilFuncRef(bool*) const { return Shadow.StencilRef; }
    u8 getStencilFuncMask(bool*) const { return Shadow.StencilReadMask; }
    E_STENCIL_OP getStencilOpFail() const { return E_STENCIL_OP(Shadow.StencilOpFail); }
    E_STENCIL_OP getStencilOpZFail() const { return E_STENCIL_OP(Shadow.StencilOpZFail); }
    E_STENCIL_OP getStencilOpZPass() const { return E_STENCIL_OP(Shadow.StencilOpZPass); }
    u8 getStencilMask(bool*) const { return Shadow.StencilWriteMask; }
    u8 getClearStencil() const { return Shadow.ClearStencil; }
    void getRenderState(detail::driver::SRenderState& s) const;

    // Setters: compare, flush, GL call, store ------------------------------------------------
    // A value with no GL counterpart (the "Separate" end marks, anything past the enum) is
    // ignored, here and in the pass-block appliers: the GL maps have no entry to read for it.
    void setBlendEnable(bool on);
    void setBlendColor(SColor colour);
    void setBlendEquation(E_BLEND_EQUATION equation);
    void setBlendFunc(E_BLEND_FACTOR src, E_BLEND_FACTOR dst);
    void setColorMask(bool r, bool g, bool b, bool a);
    void setClearColor(SColor colour);
    void setCullFaceEnable(bool on);
    void setCullFace(E_FACE_SIDE side);
    void setFrontFace(E_FACE_WINDING winding);
    void setDepthTestEnable(bool on);
    void setDepthFunc(E_COMPARE_FUNC func);
    void setDepthMask(bool on);
    void setClearDepth(f32 depth);
    void setDepthRange(f32 zNear, f32 zFar);
    void setDitherEnable(bool on);
    void setLineWidth(f32 width);
    void setPointSize(f32 size);
    void setPolygonModeFront(E_POLYGON_MODE mode);
    void setPolygonModeBack(E_POLYGON_MODE mode);
    void setPolygonOffsetFillEnable(bool on);
    // GL ES has no line or point polygon offset: these change nothing at all.
    void setPolygonOffsetLineEnable(bool) {}
    void setPolygonOffsetPointEnable(bool) {}
    void setPolygonOffset(f32 factor, f32 units);
    void setSampleAlphaToCoverageEnable(bool on);
    void setSampleCoverageEnable(bool on);
    void setSampleCoverageInvert(bool on);
    void setSampleCoverageValue(f32 value);
    void setScissorEnable(bool on);
    void setScissor(const core::rect<int>& r);
    void setStencilTestEnable(bool on);
    void setStencilFunc(E_COMPARE_FUNC func);
    void setStencilFuncRef(u8 ref);
    void setStencilFuncMask(u8 mask);
    void setStencilOpFail(E_STENCIL_OP op);
    void setStencilOpZFail(E_STENCIL_OP op);
    void setStencilOpZPass(E_STENCIL_OP op);
    void setStencilMask(u8 mask);
    void setClearStencil(u8 value);
    // Applies the driver block without a flush: scissor first, then the other fields.
    void setRenderState(const detail::driver::SRenderState& s);

    // Brings GL to a material pass's render-state block (GL call and store only for what
    // differs; no flush: a material change flushes before it commits). Block is the pass
    // block type, with getters per field.
    template <class Block>
    void apply(const Block& block);

    // Pushes every shadowed field to GL unconditionally (after a context re-creation GL holds
    // its defaults; the shadow's values must become GL's).
    void restoreRenderState();

    // Enables or disables the capability and records it; no compare, no flush (for callers
    // that changed it themselves and put it back).
    void enableCap(GLenum cap, bool on) const { on ? GL->Enable(cap) : GL->Disable(cap); }

private:
    template <class Block>
    void applyRenderStateBlend(const Block& block);
    void applyRenderStateScissor(const detail::driver::SRenderState& s);
    void applyRenderStateNonGrouped(const detail::driver::SRenderState& s);
    void setEnable(u8& field, bool on, GLenum cap);
    void callFrontFace(E_FACE_WINDING w) const;
    void callColor(void(GL_APIENTRY* f)(GLfloat, GLfloat, GLfloat, GLfloat), SColor c) const;
    void callStencilFunc() const;
    void callStencilOp() const;
    void callScissor(const core::rect<int>& r) const;

    IGLStateHost* Host = nullptr;
    const detail::SGLFunctionTable* GL = nullptr;
    SGLShadowState Shadow;
};

template <class Block>
void CGLStateCache::applyRenderStateBlend(const Block& b)
{
    if (!Shadow.BlendEnable) {
        GL->Enable(GL_BLEND);
        Shadow.BlendEnable = 1;
    }
    const E_BLEND_EQUATION eq = E_BLEND_EQUATION(b.getBlendEquation());
    if (eq != Shadow.BlendEquation && eq < EBE_SEPARATE) {
        GL->BlendEquation(BlendEquationMap[eq]);
        Shadow.BlendEquation = eq;
    }
    const u8 src = u8(b.getBlendFactorSrc());
    const u8 dst = u8(b.getBlendFactorDest());
    if ((src != Shadow.BlendSource || dst != Shadow.BlendDestination) && src < EBF_SEPARATE &&
        dst < EBF_SEPARATE) {
        GL->BlendFunc(BlendFactorMap[src], BlendFactorMap[dst]);
        Shadow.BlendSource = src;
        Shadow.BlendDestination = dst;
    }
    if (b.BlendColor != Shadow.BlendColor) {
        callColor(GL->BlendColor, b.BlendColor);
        Shadow.BlendColor = b.BlendColor;
    }
}

template <class Block>
void CGLStateCache::apply(const Block& b)
{
    // 1. Blend.
    if (b.getBlendEnable())
        applyRenderStateBlend(b);
    else if (Shadow.BlendEnable)
        setEnable(Shadow.BlendEnable, false, GL_BLEND);

    // 2. Cull.
    if (b.getCullFaceEnable()) {
        if (!Shadow.CullFaceEnable)
            setEnable(Shadow.CullFaceEnable, true, GL_CULL_FACE);
        const u32 side = b.getCullFace();
        if (side <= EFS_FRONT_AND_BACK && E_FACE_SIDE(side) != Shadow.CullFace) {
            GL->CullFace(FaceCullingMap[side]);
            Shadow.CullFace = E_FACE_SIDE(side);
        }
    } else if (Shadow.CullFaceEnable) {
        setEnable(Shadow.CullFaceEnable, false, GL_CULL_FACE);
    }

    // 3. Depth test.
    if (b.getDepthTestEnable()) {
        if (!Shadow.DepthTestEnable)
            setEnable(Shadow.DepthTestEnable, true, GL_DEPTH_TEST);
        const u32 func = b.getDepthFunc();
        if (E_COMPARE_FUNC(func) != Shadow.DepthFunc) {
            GL->DepthFunc(CompareFuncMap[func]);
            Shadow.DepthFunc = E_COMPARE_FUNC(func);
        }
    } else if (Shadow.DepthTestEnable) {
        setEnable(Shadow.DepthTestEnable, false, GL_DEPTH_TEST);
    }

    // 4. Polygon offset. Only the fill bit reaches GL ES; a block with only the line or point
    // bit leaves the fill enable as it is and updates the offset.
    const bool anyOffset = b.getPolygonOffsetFillEnable() || b.getPolygonOffsetLineEnable() ||
                           b.getPolygonOffsetPointEnable();
    if (!anyOffset) {
        if (Shadow.PolygonOffsetFillEnable)
            setEnable(Shadow.PolygonOffsetFillEnable, false, GL_POLYGON_OFFSET_FILL);
    } else {
        if (b.getPolygonOffsetFillEnable() && !Shadow.PolygonOffsetFillEnable)
            setEnable(Shadow.PolygonOffsetFillEnable, true, GL_POLYGON_OFFSET_FILL);
        if (b.PolygonOffsetFactor != Shadow.PolygonOffsetFactor ||
            b.PolygonOffsetUnits != Shadow.PolygonOffsetUnits) {
            GL->PolygonOffset(b.PolygonOffsetFactor, b.PolygonOffsetUnits);
            Shadow.PolygonOffsetFactor = b.PolygonOffsetFactor;
            Shadow.PolygonOffsetUnits = b.PolygonOffsetUnits;
        }
    }

    // 5. Sample coverage.
    if (b.getSampleCoverageEnable()) {
        if (!Shadow.SampleCoverageEnable)
            setEnable(Shadow.SampleCoverageEnable, true, GL_SAMPLE_COVERAGE);
        const u8 invert = u8(b.getSampleCoverageInvert());
        if (b.SampleCoverageValue != Shadow.SampleCoverageValue ||
            invert != Shadow.SampleCoverageInvert) {
            GL->SampleCoverage(b.SampleCoverageValue, invert ? GL_TRUE : GL_FALSE);
            Shadow.SampleCoverageValue = b.SampleCoverageValue;
            Shadow.SampleCoverageInvert = invert;
        }
    } else if (Shadow.SampleCoverageEnable) {
        setEnable(Shadow.SampleCoverageEnable, false, GL_SAMPLE_COVERAGE);
    }

    // 6. Stencil: function and operations are compared and recorded apart.
    if (b.getStencilTestEnable()) {
        if (!Shadow.StencilTestEnable)
            setEnable(Shadow.StencilTestEnable, true, GL_STENCIL_TEST);
        const u8 func = u8(b.getStencilFunc()), ref = u8(b.getStencilFuncRef()),
                 mask = u8(b.getStencilFuncMask());
        if (func != Shadow.StencilFunc || ref != Shadow.StencilRef ||
            mask != Shadow.StencilReadMask) {
            Shadow.StencilFunc = func;
            Shadow.StencilRef = ref;
            Shadow.StencilReadMask = mask;
            callStencilFunc();
        }
        const u8 fail = u8(b.getStencilOpFail()), zfail = u8(b.getStencilOpZFail()),
                 zpass = u8(b.getStencilOpZPass());
        if (fail != Shadow.StencilOpFail || zfail != Shadow.StencilOpZFail ||
            zpass != Shadow.StencilOpZPass) {
            Shadow.StencilOpFail = fail;
            Shadow.StencilOpZFail = zfail;
            Shadow.StencilOpZPass = zpass;
            callStencilOp();
        }
    } else if (Shadow.StencilTestEnable) {
        setEnable(Shadow.StencilTestEnable, false, GL_STENCIL_TEST);
    }

    // 7. Front face, inverted on GL while an off-screen target is bound.
    const E_FACE_WINDING winding = b.getFrontFace() ? EFW_CW : EFW_CCW;
    if (winding != Shadow.FrontFace) {
        callFrontFace(winding);
        Shadow.FrontFace = winding;
    }

    // 8. Depth write mask.
    const u8 depthMask = u8(b.getDepthMask());
    if (depthMask != Shadow.DepthMask) {
        GL->DepthMask(depthMask ? GL_TRUE : GL_FALSE);
        Shadow.DepthMask = depthMask;
    }

    // 9. Line width; the point size reaches shaders as a parameter only.
    if (b.LineWidth != Shadow.LineWidth) {
        GL->LineWidth(b.LineWidth);
        Shadow.LineWidth = b.LineWidth;
    }
    Shadow.PointSize = b.PointSize;

    // 10. Polygon modes are drawn in software: shadow only.
    Shadow.PolygonModeFront = E_POLYGON_MODE(b.getPolygonModeFront());
    Shadow.PolygonModeBack = E_POLYGON_MODE(b.getPolygonModeBack());

    // 11. Alpha to coverage.
    const bool alphaToCoverage = b.getSampleAlphaToCoverageEnable() != 0;
    if (alphaToCoverage != (Shadow.SampleAlphaToCoverageEnable != 0))
        setEnable(Shadow.SampleAlphaToCoverageEnable, alphaToCoverage,
                  GL_SAMPLE_ALPHA_TO_COVERAGE);
}

} // namespace video
} // namespace vantry
