// CCommonGLDriver: the layer of the GL driver that makes the GL calls: the state setters
// through the shadow, the frame brackets, viewport, clears and screenshots, the draw path, the
// GL objects (buffers, textures, the screen's framebuffer, render targets and render buffers)
// and the one-time initialisation, genericDriverInit. It is a template over the driver that
// derives from it (for the shader-side operations it calls: version check, driverInit, the
// per-draw material commit and the vertex-attribute set-up) and over the GL function set; the
// engine has one instance, for the programmable OpenGL ES 2.0 driver.
//
// detail::CProgrammableGLFunctionPointerSet is the GL function set: every GL call of the driver
// and of its objects goes through the table it holds, the system one unless a test hands
// another (to count calls).
#pragma once

#include "engine/video/CCommonGLDriverBase.h"
#include "engine/video/GLFunctions.h"

namespace vantry {
namespace io {
class IReadFile;
} // namespace io
namespace video {

class CGLSLShaderHandler;
class CGLSLShaderManager;
class CImage;
template <class TShaderHandler>
class CProgrammableGLDriver;

namespace detail {

class CProgrammableGLFunctionPointerSet
{
public:
    explicit CProgrammableGLFunctionPointerSet(const SGLFunctionTable* gl)
        : GL(gl ? gl : &getSystemGLFunctions())
    {
    }
    const SGLFunctionTable& gl() const { return *GL; }

protected:
    const SGLFunctionTable* GL = nullptr;
};

} // namespace detail

// Set by every load of a GL texture after an interruption; the next bind of an off-screen
// target consumes it and rebuilds that target.
extern bool bResumingFromInterrupt;

template <class TDriver, class TFunctionPointerSet>
class CCommonGLDriver;

template <>
class CCommonGLDriver<CProgrammableGLDriver<CGLSLShaderHandler>,
                      detail::CProgrammableGLFunctionPointerSet>
    : public CCommonGLDriverBase, public detail::CProgrammableGLFunctionPointerSet
{
public:
    typedef CProgrammableGLDriver<CGLSLShaderHandler> TDriver;

    // The screen: the default framebuffer, at the bottom of the render-target stack for the
    // driver's life.
    class CFramebuffer : public CFramebufferBase
    {
    public:
        CFramebuffer(CCommonGLDriver* driver, const core::dimension2d<int>& size)
            : CFramebufferBase(driver, size)
        {
        }
        void bind() override;
    };

    // A GL buffer object with a client copy; uploaded at its next bind after a change.
    class CBuffer : public CBufferBase
    {
    public:
        CBuffer(CCommonGLDriver* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                void* data, bool ownData)
            : CBufferBase(driver, type, usage, size, data, ownData)
        {
        }
        ~CBuffer() override;
        void bindImpl(bool dropClientCopy) override;
        void unbindImpl() override;
        // Hands out the client copy (GL memory is never mapped); a write mapping marks the
        // buffer dirty so that the next bind uploads what was written. Null without a copy.
        void* mapImpl(u32 access) const override;
        void unmapImpl() const override {}
        intrusive_ptr<IBuffer> cloneImpl() const override;
        // Context loss: the old name is dead (forget it); a new one is made and filled.
        void UnBindImplWithForce() override { GLName = 0; }
        void BindImplWithForce() override;

    private:
        CCommonGLDriver* gldriver() const { return static_cast<CCommonGLDriver*>(Driver); }
    };

    // A GL texture object: made at its first bind, filled with its dirty levels and sampling
    // parameters at each bind, deleted (everything marked dirty) by unbindImpl.
    class CTexture : public CTextureBase
    {
    public:
        CTexture(const char* name, CCommonGLDriver* driver, const STextureDesc& desc)
            : CTextureBase(name, driver, desc)
        {
        }
        ~CTexture() override;
        bool bindImpl(bool dropClientData) override;
        void unbindImpl() override;
        void unloadImpl() override;
        void loadImpl() override;
        void generateMipmapsImpl() override;

        void update(bool create);
        void updateParameters();
        bool updateData(bool create);

    private:
        CCommonGLDriver* gldriver() const { return static_cast<CCommonGLDriver*>(Driver); }
        void forgetGLObject();
        bool loadFromFile(io::IReadFile* file);
        bool loadFromImage(const intrusive_ptr<CImage>& image);
    };

    // A render buffer whose GL object is made (with its storage) on first use or after a
    // context loss. It is in the driver's list of render buffers while it exists.
    class CRenderBuffer : public CRenderBufferBase
    {
    public:
        CRenderBuffer(CCommonGLDriver* driver, const core::dimension2d<int>& size,
                      E_PIXEL_FORMAT format);
        // Deletes the GL object and leaves the driver's list.
        ~CRenderBuffer() override;
        void unbind() override;
        // The GL name, made on first use or after a context loss.
        GLuint getGLName();

    private:
        CCommonGLDriver* gldriver() const { return static_cast<CCommonGLDriver*>(Driver); }
        u32 Generation = 0;
    };

    // An off-screen target: its GL framebuffer object is built at a bind when the target is
    // dirty, an attachment has lost its GL object, the context was re-created since it was
    // built, or a texture was loaded again after an interruption. Without framebuffer objects
    // the screen is drawn into and copied to the colour texture at unbind.
    class CRenderTarget : public CRenderTargetBase
    {
    public:
        explicit CRenderTarget(CCommonGLDriver* driver) : CRenderTargetBase(driver) {}
        // Deletes the GL framebuffer object.
        ~CRenderTarget() override;
        void bind() override;
        void unbind() override;
        void compileAttachment(GLenum point, const SAttachment& a) const;
        u32 getBuildCount() const { return BuildCount; }

    private:
        CCommonGLDriver* gldriver() const { return static_cast<CCommonGLDriver*>(Driver); }
        bool needsBuilding() const;
        void build();
        u32 Generation = 0;
        u32 BuildCount = 0;
    };

    CCommonGLDriver(IDevice* device, IShaderManager* shaderManager,
                    const detail::SGLFunctionTable* gl);

    // One-time initialisation with the context current; false when GLSL cannot be used.
    bool genericDriverInit(const core::dimension2d<int>& screenSize, bool unused);
    // After the context was lost and re-created: programs rebuilt, the shadow pushed again.
    virtual bool reinitDriver();
    // Presents the frame; the driver on top decides.
    virtual bool swapBuffersImpl(int flags) = 0;
    // Counts context re-creations: GL names made in an older generation are dead.
    u32 getResumeGeneration() const { return ResumeGeneration; }

    // State setters: the shadow's ----------------------------------------------------------
#define VANTRY_GL_STATE_SET(Name, Type)                                                          \
    void Name(Type v) override { State.Name(v); }
    VANTRY_GL_STATE_SET(setBlendEnable, bool)
    VANTRY_GL_STATE_SET(setBlendColor, SColor)
    VANTRY_GL_STATE_SET(setBlendEquation, E_BLEND_EQUATION)
    VANTRY_GL_STATE_SET(setClearColor, SColor)
    VANTRY_GL_STATE_SET(setCullFaceEnable, bool)
    VANTRY_GL_STATE_SET(setCullFace, E_FACE_SIDE)
    VANTRY_GL_STATE_SET(setFrontFace, E_FACE_WINDING)
    VANTRY_GL_STATE_SET(setDepthTestEnable, bool)
    VANTRY_GL_STATE_SET(setDepthFunc, E_COMPARE_FUNC)
    VANTRY_GL_STATE_SET(setDepthMask, bool)
    VANTRY_GL_STATE_SET(setClearDepth, float)
    VANTRY_GL_STATE_SET(setDitherEnable, bool)
    VANTRY_GL_STATE_SET(setLineWidth, float)
    VANTRY_GL_STATE_SET(setPointSize, float)
    VANTRY_GL_STATE_SET(setPolygonModeFront, E_POLYGON_MODE)
    VANTRY_GL_STATE_SET(setPolygonModeBack, E_POLYGON_MODE)
    VANTRY_GL_STATE_SET(setPolygonOffsetFillEnable, bool)
    VANTRY_GL_STATE_SET(setPolygonOffsetLineEnable, bool)
    VANTRY_GL_STATE_SET(setPolygonOffsetPointEnable, bool)
    VANTRY_GL_STATE_SET(setSampleAlphaToCoverageEnable, bool)
    VANTRY_GL_STATE_SET(setSampleCoverageEnable, bool)
    VANTRY_GL_STATE_SET(setSampleCoverageInvert, bool)
    VANTRY_GL_STATE_SET(setSampleCoverageValue, float)
    VANTRY_GL_STATE_SET(setScissorEnable, bool)
    VANTRY_GL_STATE_SET(setStencilTestEnable, bool)
    VANTRY_GL_STATE_SET(setStencilFunc, E_COMPARE_FUNC)
    VANTRY_GL_STATE_SET(setStencilFuncRef, u8)
    VANTRY_GL_STATE_SET(setStencilFuncMask, u8)
    VANTRY_GL_STATE_SET(setStencilOpFail, E_STENCIL_OP)
    VANTRY_GL_STATE_SET(setStencilOpZFail, E_STENCIL_OP)
    VANTRY_GL_STATE_SET(setStencilOpZPass, E_STENCIL_OP)
    VANTRY_GL_STATE_SET(setStencilMask, u8)
    VANTRY_GL_STATE_SET(setClearStencil, u8)
#undef VANTRY_GL_STATE_SET
    void setBlendFunc(E_BLEND_FACTOR s, E_BLEND_FACTOR d) override { State.setBlendFunc(s, d); }
    void setColorMask(bool r, bool g, bool b, bool a) override { State.setColorMask(r, g, b, a); }
    void setDepthRange(float n, float f) override { State.setDepthRange(n, f); }
    void setPolygonOffset(float f, float u) override { State.setPolygonOffset(f, u); }
    void setScissor(const core::rect<int>& r) override { State.setScissor(r); }
    void setRenderState(const detail::driver::SRenderState& s) override { State.setRenderState(s); }

    // Frame, viewport, clears, screenshots ---------------------------------------------------
    bool beginScene() override;
    bool endScene(bool finish) override;
    void beginScene2D() override;
    void endScene2D() override;
    bool swapBuffers(int flags) override { return swapBuffersImpl(flags); }
    void clearBuffers(int mask) override;
    void setViewportImpl(const core::rect<int>& r) override;
    intrusive_ptr<CImage> createScreenShot() override;
    bool captureFramebufferImpl(const intrusive_ptr<ITexture>&, const core::position2d<int>&,
                                const core::rect<int>&, u8, E_TEXTURE_CUBE_MAP_FACE,
                                bool) override
    {
        return false;
    }
    void set2DProjection();
    // Leaving 2D drawing needs nothing of the GL driver: the 3D projection comes back with the
    // next setTransform.
    void onSet3DMode() {}

    // Limits ---------------------------------------------------------------------------------
    u32 getMaxUserClipPlanes() const override { return 6; }
    u32 getMaximalPrimitiveCount() const override { return 65535; }

    // Objects ------------------------------------------------------------------------------
    intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                        void* data, bool ownData) override;
    intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<int>& size,
                                                    E_PIXEL_FORMAT format) override;
    intrusive_ptr<IRenderTarget> createRenderTarget(const intrusive_ptr<ITexture>& texture,
                                                    u32 level) override;
    intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() override;
    intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;

    // Drawing --------------------------------------------------------------------------------
    void drawImpl(const intrusive_ptr<const CVertexStreams>& streams,
                  const CPrimitiveStream& primitives, CDriverBinding** binding) override;
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const SColor* colours, const core::rect<int>* clip) override;
    // Makes texture current on unit through the bound-texture table (false for a unit past
    // the driver's count); a texture without a GL object is created and filled.
    bool setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type);
    // The unit GL is told is active, through the shadow.
    void setActiveTextureUnit(u32 unit);
    // Binds a buffer's GL name on its target when it differs from the shadow.
    void bindBufferName(E_BUFFER_TYPE type, GLuint name);

protected:
    // The driver built on this layer.
    TDriver* driver();

    void drawPrimitives(const CPrimitiveStream& p, IBuffer* indexBuffer, const u8* indexBase);
    void drawIndexedSoftPolygonMode(const CPrimitiveStream& p, E_POLYGON_MODE mode,
                                    const u8* indices);
    void drawUnindexedSoftQuads(const CPrimitiveStream& p);
    void initFeatures(GLint textureUnits);
    void logDriverInformation();

    // Position of reloadShaders in the shader manager's collection while it walks it.
    u32 ReloadShaderPosition = 0;
    u32 ResumeGeneration = 0;
    core::dimension2d<int> ScreenSize = core::dimension2d<int>(0, 0);
    GLint StencilBitCount = 0;
};

namespace detail {
// The two template layers of the OpenGL ES 2.0 driver, for the definitions of their members and
// for the objects that hold a driver.
typedef CProgrammableGLDriver<CGLSLShaderHandler> GLES2Programmable;
typedef CCommonGLDriver<GLES2Programmable, CProgrammableGLFunctionPointerSet> GLES2Common;
} // namespace detail

} // namespace video
} // namespace vantry
