// CCommonGLDriverBase: the lowest layer of the GL driver, everything that makes no GL call of
// its own: the shadow of the GL state (CGLStateCache) and its getters, the pixel-format support
// table, the extension bit set, the transforms last given, the bound-texture table, the
// conversion of screen rectangles and projections for GL and the screen orientation, the 2D
// quads, and the bases of the driver's GL resource objects (textures, buffers, the screen's
// framebuffer, off-screen render targets and render buffers).
//
// The layers above add the GL calls (CCommonGLDriver), the GLSL programs and the material
// commit (CProgrammableGLDriver) and the OpenGL ES 2.0 identity (COpenGLES2Driver). Main
// thread only, with the driver's GL context current.
#pragma once

#include "engine/video/CGLStateCache.h"
#include "engine/video/GLExtensions.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace video {

class CCommonGLDriverBase : public IVideoDriver, public IGLStateHost
{
public:
    // The screen's framebuffer: its placement on the physical framebuffer is IFramebuffer's;
    // its GL name is 0, or the framebuffer bound when the driver was initialised. Unbinding it
    // does nothing.
    class CFramebufferBase : public IFramebuffer
    {
    public:
        CFramebufferBase(CCommonGLDriverBase* driver, const core::dimension2d<int>& size)
            : IFramebuffer(driver, size)
        {
        }
        void unbind() override {}
        GLuint GLName = 0;
    };

    // A buffer with a GL buffer object. GL memory is never mapped: the mapped pointer stays
    // null and every mapping is one of the client copy.
    class CBufferBase : public IBuffer
    {
    public:
        CBufferBase(CCommonGLDriverBase* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                    u32 size, void* data, bool ownData)
            : IBuffer(type, usage, size, data, ownData ? u8(EF_OWNS_DATA) : u8(0)),
              Driver(driver)
        {
        }
        void* getMappedPtr() const override { return MappedPtr; }
        void UnBindImplWithForce() override {}
        // GL access per E_BUFFER_MAP_ACCESS for a mapping of GL memory (write-only for 2,
        // read-write for 3). This back end never maps GL memory: its mappings hand out the
        // client copy.
        static constexpr GLenum BufferAccessMap[4] = {0, 0, 0x88B9, 0x88BA};
        void BindImplWithForce() override {}
        GLuint getGLName() const { return GLName; }

    protected:
        CCommonGLDriverBase* Driver = nullptr;
        GLuint GLName = 0;
        void* MappedPtr = nullptr;
    };

    // A texture with a GL texture object. Mapping hands out the client copy (made when the
    // texture has none): the texture is never mapped in driver memory.
    class CTextureBase : public ITexture
    {
    public:
        CTextureBase(const char* name, CCommonGLDriverBase* driver, const STextureDesc& desc)
            : ITexture(name, driver, desc)
        {
        }
        void* mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) override;
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        GLuint getGLName() const { return GLName; }

    protected:
        GLuint GLName = 0;
    };

    // A GL renderbuffer object of a pixel format and size; the GL object is made when the
    // buffer is first attached.
    class CRenderBufferBase : public IRenderBuffer
    {
    public:
        CRenderBufferBase(CCommonGLDriverBase* driver, const core::dimension2d<int>& size,
                          E_PIXEL_FORMAT format)
            : Format(format), Size(size), Driver(driver)
        {
        }
        E_PIXEL_FORMAT getPixelFormat() const { return Format; }
        const core::dimension2d<int>& getSize() const { return Size; }
        // False until first attached, and again after unbind deleted the GL object.
        bool hasGLName() const { return GLName != 0; }

    protected:
        E_PIXEL_FORMAT Format = EPF_UNKNOWN;
        core::dimension2d<int> Size;
        CCommonGLDriverBase* Driver = nullptr;
        GLuint GLName = 0;
    };

    // An off-screen target's attachments: up to four colour attachments, a depth and a
    // stencil attachment (one packed depth-stencil object may fill both). The attachment
    // rules live here; the GL framebuffer object is built by the layer of GL calls. Made with
    // size (-1, -1): the first attachment gives the size.
    class CRenderTargetBase : public IMultipleRenderTarget
    {
    public:
        struct SAttachment
        {
            enum E_KIND
            {
                EK_NONE = 255,
                EK_TEXTURE = 0,
                EK_RENDER_BUFFER = 1
            };
            u8 Kind = EK_NONE;
            u8 Face = 0;
            u8 Level = 0;
            intrusive_ptr<ITexture> Texture;
            intrusive_ptr<IRenderBuffer> Buffer;
            void release();
            bool empty() const { return Kind == EK_NONE; }
            const void* object() const;
            // The attached object's pixel format (EPF_UNKNOWN when empty).
            E_PIXEL_FORMAT format() const;
        };

        explicit CRenderTargetBase(CCommonGLDriverBase* driver);
        // The stencil, depth and colour attachments are released.
        ~CRenderTargetBase() override;

        E_PIXEL_FORMAT getColorFormat() const override { return ColorFormat; }
        bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer) override;
        bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                       E_TEXTURE_CUBE_MAP_FACE face, unsigned int level) override;
        bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                       unsigned int index) override;
        bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                       E_TEXTURE_CUBE_MAP_FACE face, unsigned int level,
                       unsigned int index) override;
        unsigned int getTargetCount(E_ATTACHMENT_TYPE type) const override;
        bool removeTarget(E_ATTACHMENT_TYPE type, unsigned int index) override;

        GLuint getGLName() const { return GLName; }
        // to releases its object, then shares from's object, kind, face and level.
        static void copyAttachment(SAttachment& to, const SAttachment& from);

    protected:
        // The slot an object of format and size goes to (index 0xFFFFFFFF appends), its old
        // object released and the target marked dirty; null when the rules refuse it.
        SAttachment* setTarget(E_ATTACHMENT_TYPE type, E_PIXEL_FORMAT format,
                               const core::dimension2d<int>& size, const void* object,
                               unsigned int index);
        bool attachBuffer(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                          unsigned int index);
        bool attachTexture(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                           E_TEXTURE_CUBE_MAP_FACE face, unsigned int level, unsigned int index);
        CCommonGLDriverBase* gldriver() const
        {
            return static_cast<CCommonGLDriverBase*>(Driver);
        }

        GLuint GLName = 0;
        SAttachment Colors[4];
        SAttachment Depth;
        SAttachment Stencil;
        E_PIXEL_FORMAT ColorFormat = EPF_UNKNOWN;
        u8 ColorCount = 0;
        u8 Dirty = 1;
    };

    // The shadow is given the layer above's GL function table by that layer.
    CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager);

    // The shadow and its getters -------------------------------------------------------------
    CGLStateCache& getStateCache() { return State; }
    const CGLStateCache& getStateCache() const { return State; }
#define VANTRY_GL_STATE_GET(Type, Name)                                                          \
    Type Name() const override { return State.Name(); }
    VANTRY_GL_STATE_GET(bool, getBlendEnable)
    VANTRY_GL_STATE_GET(SColor, getBlendColor)
    VANTRY_GL_STATE_GET(E_BLEND_EQUATION, getBlendEquation)
    VANTRY_GL_STATE_GET(SColor, getClearColor)
    VANTRY_GL_STATE_GET(bool, getCullFaceEnable)
    VANTRY_GL_STATE_GET(E_FACE_SIDE, getCullFace)
    VANTRY_GL_STATE_GET(E_FACE_WINDING, getFrontFace)
    VANTRY_GL_STATE_GET(bool, getDepthTestEnable)
    VANTRY_GL_STATE_GET(E_COMPARE_FUNC, getDepthFunc)
    VANTRY_GL_STATE_GET(bool, getDepthMask)
    VANTRY_GL_STATE_GET(float, getClearDepth)
    VANTRY_GL_STATE_GET(bool, getDitherEnable)
    VANTRY_GL_STATE_GET(float, getLineWidth)
    VANTRY_GL_STATE_GET(float, getPointSize)
    VANTRY_GL_STATE_GET(E_POLYGON_MODE, getPolygonModeFront)
    VANTRY_GL_STATE_GET(E_POLYGON_MODE, getPolygonModeBack)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetFillEnable)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetLineEnable)
    VANTRY_GL_STATE_GET(bool, getPolygonOffsetPointEnable)
    VANTRY_GL_STATE_GET(bool, getSampleAlphaToCoverageEnable)
    VANTRY_GL_STATE_GET(bool, getSampleCoverageEnable)
    VANTRY_GL_STATE_GET(bool, getSampleCoverageInvert)
    VANTRY_GL_STATE_GET(float, getSampleCoverageValue)
    VANTRY_GL_STATE_GET(bool, getScissorEnable)
    VANTRY_GL_STATE_GET(bool, getStencilTestEnable)
    VANTRY_GL_STATE_GET(E_COMPARE_FUNC, getStencilFunc)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpFail)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpZFail)
    VANTRY_GL_STATE_GET(E_STENCIL_OP, getStencilOpZPass)
    VANTRY_GL_STATE_GET(u8, getClearStencil)
#undef VANTRY_GL_STATE_GET
    void getBlendFunc(E_BLEND_FACTOR& s, E_BLEND_FACTOR& d) const override
    {
        State.getBlendFunc(s, d);
    }
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override
    {
        State.getColorMask(r, g, b, a);
    }
    void getDepthRange(float& n, float& f) const override { State.getDepthRange(n, f); }
    void getPolygonOffset(float& f, float& u) const override { State.getPolygonOffset(f, u); }
    const core::rect<int>& getScissor() const override { return State.getScissor(); }
    u8 getStencilFuncRef(bool* s) const override { return State.getStencilFuncRef(s); }
    u8 getStencilFuncMask(bool* s) const override { return State.getStencilFuncMask(s); }
    u8 getStencilMask(bool* s) const override { return State.getStencilMask(s); }
    void getRenderState(detail::driver::SRenderState& s) const override
    {
        State.getRenderState(s);
    }
    E_PIXEL_FORMAT getColorFormat() const override { return State.getShadow().ColorFormat; }

    // Support tables ------------------------------------------------------------------------
    u32 getGLVersion() const { return GLVersion; }
    bool queryExtension(E_GL_EXTENSION e) const { return Extensions.queryExtension(e); }
    const SGLPixelFormatDesc& getPixelFormatDesc(E_PIXEL_FORMAT f) const;
    f32 getMaxAnisotropy() const { return MaxAnisotropy; }
    u8 getMaxColorAttachments() const { return MaxColorAttachments; }
    u16 queryMaxLightCount() const { return 8; }

    // Transforms and bound textures ---------------------------------------------------------
    // The matrix last given to setTransform.
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    ITexture* getBoundTexture(u32 unit, E_TEXTURE_TYPE type) const
    {
        return unit < 8 && u32(type) < 4 ? BoundTextures[type][unit] : nullptr;
    }

    // Screen area and projection fix-ups ----------------------------------------------------
    bool getRenderTargetFlip() const { return RenderTargetFlip != 0; }
    void setRenderTargetFlip(bool on) { RenderTargetFlip = on ? 1 : 0; }
    void fixUpProjectionMatrix(core::CMatrix4<float>& m) const;
    bool fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                         bool allowEmpty, bool forceDevice) const override;

    // Draws the 2D quad dest with texture coordinates uv; colours per corner (x0, y0), (x0, y1),
    // (x1, y1), (x1, y0).
    void drawQuads(const core::rect<int>& destination, const core::rect<float>& uv,
                   const SColor* colours);

    // IGLStateHost ------------------------------------------------------------------------
    void flush() override { IVideoDriver::flush(); }
    bool isRenderTargetFlipped() const override { return RenderTargetFlip != 0; }
    u32 getEffectiveOrientation() const override;
    bool hasBlendEquation() const override { return queryFeature(E_VIDEO_DRIVER_FEATURE(18)); }

protected:
    struct SQuadVertex
    {
        f32 U = 0.0f, V = 0.0f;
        SColor Colour = SColor(0, 0, 0, 0);
        f32 X = 0.0f, Y = 0.0f, Z = 0.0f;
    };
    static_assert(sizeof(SQuadVertex) == 24, "the 2D vertex is 24 bytes");

    u8 SavedBatchingOption = 0;
    SQuadVertex Quad[4];
    CGLStateCache State;
    core::CMatrix4<float> Transforms[6];
    ITexture* BoundTextures[4][8] = {};
    u8 RenderTargetFlip = 0;
    u8 MaxColorAttachments = 0;
    u32 GLVersion = 0;
    f32 MaxAnisotropy = 0.0f;
    SGLPixelFormatDesc PixelFormats[EPF_COUNT];
    CGLExtensionSet Extensions;
};

} // namespace video
} // namespace vantry
