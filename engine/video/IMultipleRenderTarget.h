// IMultipleRenderTarget: an off-screen render target made of attachments: colour attachments
// (textures or render buffers) and a depth and a stencil attachment, possibly one packed
// depth-stencil object in both. The back end turns it into a framebuffer object when it is
// first bound. Made by IVideoDriver::createRenderTarget / createMultipleRenderTarget; main
// thread only.
#pragma once

#include "engine/video/EPixelFormat.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace video {

enum E_ATTACHMENT_TYPE
{
    EAT_COLOR = 0,
    EAT_DEPTH,
    EAT_STENCIL,
    EAT_DEPTH_STENCIL
};

class IMultipleRenderTarget : public IRenderTarget
{
public:
    IMultipleRenderTarget(IVideoDriver* driver, const core::dimension2d<int>& size)
        : IRenderTarget(driver, size)
    {
    }

    virtual E_PIXEL_FORMAT getColorFormat() const = 0;
    // Appends an attachment; false (logged where the reason is worth a message) when refused.
    virtual bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer) = 0;
    virtual bool addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                           E_TEXTURE_CUBE_MAP_FACE face, unsigned int level) = 0;
    // Replaces the attachment at index (colour) or the slot of type.
    virtual bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                           unsigned int index) = 0;
    virtual bool setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                           E_TEXTURE_CUBE_MAP_FACE face, unsigned int level,
                           unsigned int index) = 0;
    virtual unsigned int getTargetCount(E_ATTACHMENT_TYPE type) const = 0;
    virtual bool removeTarget(E_ATTACHMENT_TYPE type, unsigned int index) = 0;
};

} // namespace video
} // namespace vantry
