// The GL driver's off-screen render targets (framebuffer objects built lazily from their
// attachments) and render buffers (renderbuffer objects made when first attached). Made by
// the GL driver's createRenderTarget, createMultipleRenderTarget and createRenderBuffer.
// After a context loss every target and render buffer is rebuilt at its next use: each keeps
// the driver's resume generation it was built in. Main thread only.
#pragma once

#include "engine/video/CCommonGLDriver.h"
#include "engine/video/IMultipleRenderTarget.h"

#include <GLES2/gl2.h>

namespace vantry {
namespace video {


class CGLRenderBuffer : public IRenderBuffer
{
public:
    CGLRenderBuffer(detail::GLES2Common* driver, const core::dimension2d<int>& size,
                    E_PIXEL_FORMAT format);
    // Deletes the GL object and leaves the driver's list.
    ~CGLRenderBuffer() override;
    void unbind() override;

    // The GL name, made (with its storage) on first use or after a context loss.
    GLuint getGLName();
    E_PIXEL_FORMAT getPixelFormat() const { return Format; }
    const core::dimension2d<int>& getSize() const { return Size; }

private:
    detail::GLES2Common* Driver = nullptr;
    E_PIXEL_FORMAT Format = EPF_UNKNOWN;
    core::dimension2d<int> Size;
    GLuint GLName = 0;
    u32 Generation = 0;
};

class CGLRenderTarget : public IMultipleRenderTarget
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
    };

    explicit CGLRenderTarget(detail::GLES2Common* driver);
    ~CGLRenderTarget() override;

    void bind() override;
    void unbind() override;

    E_PIXEL_FORMAT getColorFormat() const override { return ColorFormat; }
    bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer) override;
    bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                   E_TEXTURE_CUBE_MAP_FACE face, unsigned int level) override;
    bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                   unsigned int index) override;
    bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                   E_TEXTURE_CUBE_MAP_FACE face, unsigned int level, unsigned int index) override;
    unsigned int getTargetCount(E_ATTACHMENT_TYPE type) const override;
    bool removeTarget(E_ATTACHMENT_TYPE type, unsigned int index) override;

    GLuint getGLName() const { return GLName; }
    u32 getBuildCount() const { return BuildCount; }

private:
    SAttachment* slotFor(E_ATTACHMENT_TYPE type, E_PIXEL_FORMAT format,
                         const core::dimension2d<int>& size, const void* object,
                         unsigned int index);
    bool attachBuffer(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                      unsigned int index);
    bool attachTexture(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                       E_TEXTURE_CUBE_MAP_FACE face, unsigned int level, unsigned int index);
    bool needsBuilding() const;
    void build();
    void compileAttachment(GLenum point, const SAttachment& a) const;

    detail::GLES2Common* GLDriver = nullptr;
    GLuint GLName = 0;
    SAttachment Colors[4];
    SAttachment Depth;
    SAttachment Stencil;
    E_PIXEL_FORMAT ColorFormat = EPF_UNKNOWN;
    u8 ColorCount = 0;
    u8 Dirty = 1;
    u32 Generation = 0;
    u32 BuildCount = 0;
};

} // namespace video
} // namespace vantry
