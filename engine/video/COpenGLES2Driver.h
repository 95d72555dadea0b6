// COpenGLES2Driver: the OpenGL ES 2.0 implementation of IVideoDriver, the engine's only
// hardware back end. It keeps a shadow of the GL state (CGLStateCache) so that a state change
// costs a GL call only when the value changes, converts screen rectangles and projections for
// GL and the screen orientation, clears and captures the screen, draws vertex streams through
// GLSL programs, and rebuilds its GL objects after the context was lost (reinitDriver).
//
// Made by createOpenGLES2Driver once a GL context is current; every call needs that context
// current on the calling (main) thread. All GL calls go through one function table, the system
// one unless a test hands another (to count calls). Presenting the frame is the platform
// shell's job: swapBuffers does nothing.
#pragma once

#include "engine/video/CGLStateCache.h"
#include "engine/video/EShaderParameterTypes.h"
#include "engine/video/GLExtensions.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace io {
class IReadFile;
} // namespace io
namespace video {

class CGLSLShader;
class CGLSLShaderManager;
class CImage;
class CLight;
struct SShaderParameterBinding;

class COpenGLES2Driver : public IVideoDriver, public IGLStateHost
{
public:
    // The screen: the default framebuffer, at the bottom of the render-target stack for the
    // driver's life.
    class CFramebuffer : public IFramebuffer
    {
    public:
        CFramebuffer(COpenGLES2Driver* driver, const core::dimension2d<int>& size)
            : IFramebuffer(driver, size)
        {
        }
        void bind() override;
        void unbind() override {}
        GLuint GLName = 0;
    };

    // A GL buffer object with a client copy; uploaded at its next bind after a change.
    class CBuffer : public IBuffer
    {
    public:
        CBuffer(COpenGLES2Driver* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                void* data, bool ownData);
        ~CBuffer() override;
        void bindImpl(bool dropClientCopy) override;
        void unbindImpl() override;
        void* mapImpl(u32) const override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        intrusive_ptr<IBuffer> cloneImpl() const override;
        // Context loss: the old name is dead (forget it); a new one is made and filled.
        void UnBindImplWithForce() override { GLName = 0; }
        void BindImplWithForce() override;
        GLuint getGLName() const { return GLName; }

    private:
        COpenGLES2Driver* Driver = nullptr;
        GLuint GLName = 0;
    };

    // A GL texture object: made at its first bind, filled with its dirty levels and sampling
    // parameters at each bind, deleted (everything marked dirty) by unbindImpl.
    class CTexture : public ITexture
    {
    public:
        CTexture(const char* name, COpenGLES2Driver* driver, const STextureDesc& desc)
            : ITexture(name, driver, desc)
        {
        }
        ~CTexture() override;
        bool bindImpl(bool dropClientData) override;
        void unbindImpl() override;
        void unloadImpl() override;
        void loadImpl() override;
        void* mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) override;
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        void generateMipmapsImpl() override;

        GLuint getGLName() const { return GLName; }
        void update(bool create);
        void updateParameters();
        bool updateData(bool create);

    private:
        COpenGLES2Driver* gldriver() const { return static_cast<COpenGLES2Driver*>(Driver); }
        void forgetGLObject();
        bool loadFromFile(io::IReadFile* file);
        bool loadFromImage(const intrusive_ptr<CImage>& image);
        GLuint GLName = 0;
    };

    explicit COpenGLES2Driver(IDevice* device, const detail::SGLFunctionTable* gl = nullptr);
    ~COpenGLES2Driver() override;

    // One-time initialisation with the context current; false when GLSL cannot be used.
    bool genericDriverInit(const core::dimension2d<int>& screenSize, bool unused);
    // After the context was lost and re-created: programs rebuilt, the shadow pushed again.
    bool reinitDriver();
    // Presenting is the shell's eglSwapBuffers: nothing here.
    bool swapBuffersImpl(int) { return false; }

    const detail::SGLFunctionTable& gl() const { return *GL; }
    CGLStateCache& getStateCache() { return State; }
    const CGLStateCache& getStateCache() const { return State; }
    u32 getGLVersion() const { return GLVersion; }
    u32 getShaderLanguageVersion() const { return ShaderLanguageVersion; }
    bool queryExtension(E_GL_EXTENSION e) const { return Extensions.queryExtension(e); }
    const SGLPixelFormatDesc& getPixelFormatDesc(E_PIXEL_FORMAT f) const;
    f32 getMaxAnisotropy() const { return MaxAnisotropy; }
    u32 getMaxVertexAttributes() const { return MaxVertexAttributes; }
    bool getRenderTargetFlip() const { return RenderTargetFlip != 0; }
    u8 getMaxColorAttachments() const { return MaxColorAttachments; }
    // Counts context re-creations: GL names made in an older generation are dead.
    u32 getResumeGeneration() const { return ResumeGeneration; }
    void setRenderTargetFlip(bool on) { RenderTargetFlip = on ? 1 : 0; }
    CGLSLShaderManager* getGLSLShaderManager() const;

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
    E_PIXEL_FORMAT getColorFormat() const override { return State.getShadow().ColorFormat; }
    void set2DProjection();
    // Leaving 2D drawing needs nothing of the GL driver: the 3D projection comes back with the
    // next setTransform.
    void onSet3DMode() {}
    void fixUpProjectionMatrix(core::CMatrix4<float>& m) const;
    bool fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                         bool allowEmpty, bool forceDevice) const override;

    // Transforms --------------------------------------------------------------------------
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& m) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    // Cache entry 0 (view), 1 (world) or 2 (projection as GL gets it).
    const core::CMatrix4<float>& getTransformForShader(E_TRANSFORMATION_STATE state) const;

    // Driver identity and limits -----------------------------------------------------------
    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES2; }
    u32 getMaxUserClipPlanes() const override { return 6; }
    u32 getMaximalPrimitiveCount() const override { return 65535; }
    u16 queryMaxLightCount() const { return 8; }

    // Objects ------------------------------------------------------------------------------
    intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                        void* data, bool ownData) override;
    intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<int>& size,
                                                    E_PIXEL_FORMAT format) override;
    intrusive_ptr<IRenderTarget> createRenderTarget(const intrusive_ptr<ITexture>& texture,
                                                    u32 level) override;
    intrusive_ptr<IRenderTarget> createMultipleRenderTarget() override;
    intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override;

    // Drawing and materials ----------------------------------------------------------------
    void drawImpl(const intrusive_ptr<const CVertexStreams>& streams,
                  const CPrimitiveStream& primitives, CDriverBinding** binding) override;
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const SColor* colours, const core::rect<int>* clip) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(CMaterialRenderer* renderer) override;
    void onShaderDestroyed(IShader* shader) override;
    void reloadShaders() override;
    void restoreShadowState() override;
    // glUseProgram of the shader's program; it becomes the current shader.
    void commitShader(const IShader* shader);
    // Makes texture current on unit through the bound-texture table (false for a unit past
    // the driver's count); a texture without a GL object is created and filled.
    bool setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type);
    // The unit GL is told is active, through the shadow.
    void setActiveTextureUnit(u32 unit);
    ITexture* getBoundTexture(u32 unit, E_TEXTURE_TYPE type) const
    {
        return unit < 8 && u32(type) < 4 ? BoundTextures[type][unit] : nullptr;
    }
    // Binds a buffer's GL name on its target when it differs from the shadow.
    void bindBufferName(E_BUFFER_TYPE type, GLuint name);

    // IGLStateHost ------------------------------------------------------------------------
    void flush() override { IVideoDriver::flush(); }
    bool isRenderTargetFlipped() const override { return RenderTargetFlip != 0; }
    u32 getEffectiveOrientation() const override;
    bool hasBlendEquation() const override { return queryFeature(E_VIDEO_DRIVER_FEATURE(18)); }

    // State getters and setters: the shadow's -----------------------------------------------
#define VANTRY_GL_STATE_GET(Type, Name)                                                          \
    Type Name() const override { return State.Name(); }
#define VANTRY_GL_STATE_SET(Name, Type)                                                          \
    void Name(Type v) override { State.Name(v); }
    VANTRY_GL_STATE_GET(bool, getBlendEnable)
    VANTRY_GL_STATE_SET(setBlendEnable, bool)
    VANTRY_GL_STATE_GET(SColor, getBlendColor)
    VANTRY_GL_STATE_SET(setBlendColor, SColor)
    VANTRY_GL_STATE_GET(E_BLEND_EQUATION, getBlendEquation)
    VANTRY_GL_STATE_SET(setBlendEquation, E_BLEND_EQUATION)
    VANTRY_GL_STATE_GET(SColor, getClearColor)
    VANTRY_GL_STATE_SET(setClearColor, SColor)
    VANTRY_GL_STATE_GET(bool, getCullFaceEnable)
    VANTRY_GL_STATE_SET(setCullFaceEnable, bool)
    VANTRY_GL_STATE_GET(E_FACE_SIDE, getCullFace)
    VANTRY_GL_STATE_SET(setCullFace, E_FACE_SIDE)
    VANTRY_GL_STATE_GET(E_FACE_WINDING, getFrontFace)
    VANTRY_GL_STATE_SET(setFrontFace, E_FACE_WINDING)
    VANTRY_GL_STATE_GET(bool, getDepthTestEnable)
    VANTRY_GL_STATE_SET(setDepthTestEnable, bool)
    VANTRY_GL_STATE_GET(E_COMPARE_FUNC, getDepthFunc)
    VANTRY_GL_STATE_SET(setDepthFunc, E_COMPARE_FUNC)
    VANTRY_GL_STATE_GET(bool, getDepthMask)
    VANTRY_GL_STATE_SET(setDepthMask, bool)
    VANTRY_GL_STATE_GET(float, getClearDepth)
    VANTRY_GL_STATE_SET(setClearDepth, float)
    VANTRY_GL_STATE_GET(bool, getDitherEnable)
    VANTRY_GL_STATE_SET(setDitherEnable, bool)
    VANTRY_GL_STATE_GET(float, getLineWidth)
    VANTRY_GL_STATE_SET(setLineWidth, float)
    VANTRY_GL_STATE_GET(float, getPointSize)
    VANTRY_GL_STATE_SET(setPointSize, float)
    VANTRY_GL_STATE_GET(E_POLYGON_MODE, getPolygonModeFront)
    VANTRY_GL_STATE_SET(setPolygonModeFront, E_POLYGON_MODE)
    VANTRY_GL_STATE_GET(E_POLYGON_MODE, getPolygonModeBack)
    VANTRY_GL_STATE_SET(setPolygonModeBack, E_POLYGON_MODE)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetFillEnable)
    VANTRY_GL_STATE_SET(setPolygonOffsetFillEnable, bool)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetLineEnable)
    VANTRY_GL_STATE_SET(setPolygonOffsetLineEnable, bool)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetPointEnable)
    VANTRY_GL_STATE_SET(setPolygonOffsetPointEnable, bool)
    VANTRY_GL_STATE_GET(bool, getSampleAlphaToCoverageEnable)
    VANTRY_GL_STATE_SET(setSampleAlphaToCoverageEnable, bool)
    VANTRY_GL_STATE_GET(bool, getSampleCoverageEnable)
    VANTRY_GL_STATE_SET(setSampleCoverageEnable, bool)
    VANTRY_GL_STATE_GET(bool, getSampleCoverageInvert)
    VANTRY_GL_STATE_SET(setSampleCoverageInvert, bool)
    VANTRY_GL_STATE_GET(float, getSampleCoverageValue)
    VANTRY_GL_STATE_SET(setSampleCoverageValue, float)
    VANTRY_GL_STATE_GET(bool, getScissorEnable)
    VANTRY_GL_STATE_SET(setScissorEnable, bool)
    VANTRY_GL_STATE_GET(bool, getStencilTestEnable)
    VANTRY_GL_STATE_SET(setStencilTestEnable, bool)
    VANTRY_GL_STATE_GET(E_COMPARE_FUNC, getStencilFunc)
    VANTRY_GL_STATE_SET(setStencilFunc, E_COMPARE_FUNC)
    VANTRY_GL_STATE_SET(setStencilFuncRef, u8)
    VANTRY_GL_STATE_SET(setStencilFuncMask, u8)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpFail)
    VANTRY_GL_STATE_SET(setStencilOpFail, E_STENCIL_OP)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpZFail)
    VANTRY_GL_STATE_SET(setStencilOpZFail, E_STENCIL_OP)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpZPass)
    VANTRY_GL_STATE_SET(setStencilOpZPass, E_STENCIL_OP)
    VANTRY_GL_STATE_SET(setStencilMask, u8)
    VANTRY_GL_STATE_GET(u8, getClearStencil)
    VANTRY_GL_STATE_SET(setClearStencil, u8)
#undef VANTRY_GL_STATE_GET
#undef VANTRY_GL_STATE_SET
    void getBlendFunc(E_BLEND_FACTOR& s, E_BLEND_FACTOR& d) const override { State.getBlendFunc(s, d); }
    void setBlendFunc(E_BLEND_FACTOR s, E_BLEND_FACTOR d) override { State.setBlendFunc(s, d); }
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override
    {
        State.getColorMask(r, g, b, a);
    }
    void setColorMask(bool r, bool g, bool b, bool a) override { State.setColorMask(r, g, b, a); }
    void getDepthRange(float& n, float& f) const override { State.getDepthRange(n, f); }
    void setDepthRange(float n, float f) override { State.setDepthRange(n, f); }
    void getPolygonOffset(float& f, float& u) const override { State.getPolygonOffset(f, u); }
    void setPolygonOffset(float f, float u) override { State.setPolygonOffset(f, u); }
    const core::rect<int>& getScissor() const override { return State.getScissor(); }
    void setScissor(const core::rect<int>& r) override { State.setScissor(r); }
    u8 getStencilFuncRef(bool* s) const override { return State.getStencilFuncRef(s); }
    u8 getStencilFuncMask(bool* s) const override { return State.getStencilFuncMask(s); }
    u8 getStencilMask(bool* s) const override { return State.getStencilMask(s); }
    void getRenderState(detail::driver::SRenderState& s) const override { State.getRenderState(s); }
    void setRenderState(const detail::driver::SRenderState& s) override { State.setRenderState(s); }

    // Draws the 2D quad dest with texture coordinates uv; colours per corner (x0, y0), (x0, y1),
    // (x1, y1), (x1, y0).
    void drawQuads(const core::rect<int>& destination, const core::rect<float>& uv,
                   const SColor* colours);

private:
    struct SQuadVertex
    {
        f32 U = 0.0f, V = 0.0f;
        SColor Colour = SColor(0, 0, 0, 0);
        f32 X = 0.0f, Y = 0.0f, Z = 0.0f;
    };
    static_assert(sizeof(SQuadVertex) == 24, "the 2D vertex is 24 bytes");

    void drawPrimitives(const CPrimitiveStream& p, IBuffer* indexBuffer, const u8* indexBase);
    void drawIndexedSoftPolygonMode(const CPrimitiveStream& p, E_POLYGON_MODE mode,
                                    const u8* indices);
    void drawUnindexedSoftQuads(const CPrimitiveStream& p);
    void setupArrays(const CGLSLShader* shader, const CVertexStreams* streams, const u8* map);
    // Material commit: pass render state and program, then the three parameter groups and
    // the automatic parameters.
    void setupPass(u8 pass);
    void commitCurrentMaterialDirectParameters(u8 pass);
    void commitCurrentMaterialIndirectParameters(u8 pass, const CVertexStreams* streams,
                                                 const u8* map);
    template <class Source>
    void commitCurrentMaterialParametersAux(const CGLSLShader* shader, const Source& source,
                          const SShaderParameterBinding* bindings, u16 first, u16 last);
    void uploadParameter(const SShaderParameterDef& target, u8 valueType, const void* value,
                         u32& unit);
    void commitLightParameter(const CLight* light, const SShaderParameterDef& parameter);
    void commitCurrentMaterialAutomaticParameters(const CGLSLShader* shader, const CVertexStreams* streams,
                                   const u8* map);
    void uploadAutomatic(const SShaderParameterDef& parameter);
    // Cache entry 3..21, computed first when its dirty bit is set.
    const core::CMatrix4<float>& derivedTransform(u32 entry);
    bool driverInit(const core::dimension2d<int>& screenSize);
    void initFeatures(GLint textureUnits);
    void logDriverInformation();
    void markTransformDirty(u32 mask) { TransformDirty |= mask; }

    const detail::SGLFunctionTable* GL = nullptr;
    CGLStateCache State;
    u8 SavedBatchingOption = 0;
    SQuadVertex Quad[4];
    core::CMatrix4<float> Transforms[6];
    // Shader transform cache: view, world, GL projection, then the derived matrices.
    core::CMatrix4<float> ShaderTransforms[22];
    u32 TransformDirty = 0xFFFFFFFF;
    ITexture* BoundTextures[4][8] = {};
    u8 RenderTargetFlip = 0;
    u8 MaxColorAttachments = 0;
    u32 GLVersion = 0;
    f32 MaxAnisotropy = 0.0f;
    SGLPixelFormatDesc PixelFormats[EPF_COUNT];
    CGLExtensionSet Extensions;
    u32 ShaderLanguageVersion = 0;
    u32 MaxVertexAttributes = 0;
    u32 ReloadShaderPosition = 0;
    u32 ResumeGeneration = 0;
    core::dimension2d<int> ScreenSize = core::dimension2d<int>(0, 0);
    GLint StencilBitCount = 0;
};

} // namespace video
} // namespace vantry
