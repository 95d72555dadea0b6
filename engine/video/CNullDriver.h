// CNullDriver: the video driver that draws nothing. Drawing and state operations are accepted
// and ignored, state queries answer fixed defaults, resources are plain client-memory objects.
// It keeps what the rest of the engine reads back: transforms, the render-target stack with a
// window framebuffer, the frame statistics and its name. The device makes it for driver type
// 0; the static-batching driver builds on it over another driver. Main thread only.
#pragma once

#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {

// The setters of render state store nothing, so a value set here cannot be read back: after
// setBlendEnable(true), getBlendEnable() still answers false. Code that must restore a state has
// to remember it itself. Transforms are the exception, since setTransform and getTransform share
// an array.
class CNullDriver : public IVideoDriver
{
public:
    // A buffer that never leaves client memory: every mapping is of the client copy.
    class CBuffer : public IBuffer
    {
    public:
        // ownData reaches the base as the flag EF_OWNS_DATA; with false no flag is passed.
        CBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool ownData)
            : IBuffer(type, usage, size, data, ownData ? u8(EF_OWNS_DATA) : u8(0))
        {
        }
        // Nothing is uploaded and no flag changes, so unlike the GL buffer's bind this one never
        // sets EF_IN_VRAM or clears EF_DIRTY.
        void bindImpl(bool) override {}
        void unbindImpl() override {}
        // The driver has no storage of its own to hand out, so this and getMappedPtr answer null
        // and unmapImpl has nothing to release.
        void* mapImpl(u32) const override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        intrusive_ptr<IBuffer> cloneImpl() const override;
    };

    // Loading, unloading and mipmap generation are empty because there is no GPU object to fill or
    // free. Of these overrides only bindImpl changes state, and that is the texture's dirty bits.
    class CTexture : public ITexture
    {
    public:
        CTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
            : ITexture(name, driver, desc)
        {
        }
        bool bindImpl(bool releaseClientData) override;
        void unbindImpl() override {}
        void unloadImpl() override {}
        void loadImpl() override {}
        // Null for every level and face, so a caller gets no pixels to read or write from here and
        // must check before using the pointer.
        void* mapImpl(u8, E_TEXTURE_CUBE_MAP_FACE, u8) override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        void generateMipmapsImpl() override {}
    };

    // Carries a size for the render-target stack without any GPU object. Binding can therefore be
    // empty, while the viewport that getScissor returns still comes from the target on top.
    class CFramebuffer : public IFramebuffer
    {
    public:
        CFramebuffer(IVideoDriver* driver, const core::dimension2d<int>& size)
            : IFramebuffer(driver, size)
        {
        }
        void bind() override {}
        void unbind() override {}
    };

    // Passes null for the managers and the default light, unlike the constructor below, which
    // takes them from the other driver. Both make a new CNullShaderManager, so shaders are not
    // shared.
    explicit CNullDriver(IDevice* device);
    // Over another driver: shares its device, managers and default light; no name, no init.
    explicit CNullDriver(IVideoDriver* other);
    ~CNullDriver() override;

    // Zeroes the reserved words and pushes a window framebuffer of the device's window size.
    void initDriver();
    // Nothing asks a driver to log its name; kept for tools that want it in their log.
    void printVersion() const;

    // There is nothing to prepare, so success is reported and the caller's frame goes on. The
    // frame's work is in endScene, which registers the statistics whatever its argument is.
    bool beginScene() override { return true; }
    bool endScene(bool present) override;
    void beginScene2D() override {}
    void endScene2D() override {}
    // The 2D calls return without touching the counters, so they add nothing to the DrawCalls2D
    // that endScene reports.
    void draw2DLine(const core::position2d<int>&, const core::position2d<int>&, SColor) override {}
    void draw2DRectangle(const core::rect<int>&, const core::rect<int>&, const SColor*,
                         const core::rect<int>*) override
    {
    }
    void reloadShaders() override {}
    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
    // A fixed answer of 16 bits per pixel without alpha: 5 bits red, 6 green and 5 blue.
    E_PIXEL_FORMAT getColorFormat() const override { return EPF_R5G6B5; }
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    // No GPU context stands behind this driver, so there is no state to send again.
    void restoreShadowState() override {}
    intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                        void* data, bool ownData) override;
    // The creators of render buffers, render targets and multiple render targets answer null for
    // every argument. Callers must test the result before they push or attach it.
    intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<int>&,
                                                    E_PIXEL_FORMAT) override
    {
        return nullptr;
    }
    intrusive_ptr<IRenderTarget> createRenderTarget(const intrusive_ptr<ITexture>&, u32) override
    {
        return nullptr;
    }
    intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override { return nullptr; }
    intrusive_ptr<CImage> createScreenShot() override;
    // False tells the caller that nothing was captured; the texture is left untouched.
    bool captureFramebufferImpl(const intrusive_ptr<ITexture>&, const core::position2d<int>&,
                                const core::rect<int>&, u8, E_TEXTURE_CUBE_MAP_FACE,
                                bool) override
    {
        return false;
    }
    bool swapBuffers(int) override { return true; }
    void clearBuffers(int) override {}

    bool getBlendEnable() const override { return false; }
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0, 0, 0, 0); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return EBE_ADD; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    // With the equation EBE_ADD these factors make the source replace the destination: 0.3 over
    // 0.8 gives 0.3 * 1 + 0.8 * 0 = 0.3. That agrees with blending being reported as disabled.
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = EBF_ONE;
        destination = EBF_ZERO;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override
    {
        r = g = b = a = true;
    }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0, 0, 0, 0); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return EFS_BACK; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return EFW_CCW; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    E_COMPARE_FUNC getDepthFunc() const override { return ECF_LESS; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    float getClearDepth() const override { return 0.0f; }
    void setClearDepth(float) override {}
    // The full range: a normalized depth of -1 maps to 0, 0 maps to 0.5 and 1 maps to 1.
    void getDepthRange(float& zNear, float& zFar) const override
    {
        zNear = 0.0f;
        zFar = 1.0f;
    }
    void setDepthRange(float, float) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    float getLineWidth() const override { return 1.0f; }
    void setLineWidth(float) override {}
    float getPointSize() const override { return 1.0f; }
    void setPointSize(float) override {}
    E_POLYGON_MODE getPolygonModeFront() const override { return EPM_FILL; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return EPM_FILL; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    // The three polygon-offset switches above answer false, so these two values describe an offset
    // that is not in effect.
    void getPolygonOffset(float& factor, float& units) const override
    {
        factor = 0.0f;
        units = 1.0f;
    }
    void setPolygonOffset(float, float) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    float getSampleCoverageValue() const override { return 0.0f; }
    void setSampleCoverageValue(float) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    // The viewport of the render target on top of the stack.
    const core::rect<int>& getScissor() const override;
    // Ignoring the rectangle means that getScissor goes on following the current target's
    // viewport, whatever was set here.
    void setScissor(const core::rect<int>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    // Together with the ESO_KEEP answers below this describes a stencil stage that passes every
    // pixel and changes no stored value.
    E_COMPARE_FUNC getStencilFunc() const override { return ECF_ALWAYS; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    // The bool pointer is not written, here or in getStencilFuncMask and getStencilMask. A caller
    // that passes one must initialise the variable first, or it reads an indeterminate value.
    u8 getStencilFuncRef(bool*) const override { return 0; }
    void setStencilFuncRef(u8) override {}
    u8 getStencilFuncMask(bool*) const override { return 0xFF; }
    void setStencilFuncMask(u8) override {}
    E_STENCIL_OP getStencilOpFail() const override { return ESO_KEEP; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return ESO_KEEP; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return ESO_KEEP; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    u8 getStencilMask(bool*) const override { return 0xFF; }
    void setStencilMask(u8) override {}
    u8 getClearStencil() const override { return 0; }
    void setClearStencil(u8) override {}
    // The structure is left exactly as the caller passed it, so it must be initialised beforehand.
    // setRenderState ignores its argument too, which makes a save and restore through this pair
    // change nothing in the driver.
    void getRenderState(detail::driver::SRenderState&) const override {}
    void setRenderState(const detail::driver::SRenderState&) override {}
    void setViewportImpl(const core::rect<int>&) override {}
    u32 getMaxUserClipPlanes() const override { return 0; }

    // Neither the streams nor the binding array is read or written, so a draw leaves its arguments
    // as they were.
    void drawImpl(const intrusive_ptr<const CVertexStreams>&, const CPrimitiveStream&,
                  CDriverBinding**) override
    {
    }
    // Any description is accepted.
    intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;
    void commitCurrentMaterial() override {}
    void commitMaterialRenderer(CMaterialRenderer*) override {}
    void onMaterialDestroyed(CMaterial*) override {}

    // This and the next three are not marked override; they are virtual so that a driver built on
    // this one can replace them. As they stand, a target is refused with false and a compile
    // bracket does nothing.
    virtual bool setRenderTarget(const intrusive_ptr<ITexture>&, int) { return false; }
    virtual void beginCompile(ICompileData*) {}
    virtual void endCompile() {}
    // An overload separate from commitCurrentMaterial() without arguments. A derived class that
    // declares just one of the two hides the other from calls made through its own type.
    virtual void commitCurrentMaterial(bool) {}

protected:
    // One matrix per transformation state, indexed by the enum value. The constructor over another
    // driver does not copy that driver's matrices, so they have to be set here as well.
    core::CMatrix4<float> Transforms[ETS_COUNT];
};

// A new null driver for the device (count 1).
IVideoDriver* createNullDriver(IDevice* device);

} // namespace video
} // namespace vantry
