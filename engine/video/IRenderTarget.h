// IRenderTarget: something the driver draws into, with a size and a viewport clipped to it.
// The driver keeps a stack of them whose bottom is the window (IVideoDriver::IFramebuffer);
// the top is where drawing goes. Back ends implement bind and unbind. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"

namespace vantry {
namespace video {

class IVideoDriver;

class IRenderTarget : public IReferenceCounted
{
public:
    IRenderTarget(IVideoDriver* driver, const core::dimension2d<int>& size)
        : Driver(driver), Size(size), Viewport(0, 0, size.Width, size.Height)
    {
    }

    // Stores r clipped to the target; applied at once when this target is current.
    virtual void setViewport(const core::rect<int>& r);
    virtual void bind() = 0;
    virtual void unbind() = 0;

    IVideoDriver* getVideoDriver() const { return Driver; }
    const core::dimension2d<int>& getSize() const { return Size; }
    const core::rect<int>& getViewport() const { return Viewport; }

protected:
    friend class IVideoDriver;

    IVideoDriver* Driver;
    core::dimension2d<int> Size;
    core::rect<int> Viewport;
};

// A render buffer of a back end (depth or stencil storage of a render target).
class IRenderBuffer : public IReferenceCounted
{
public:
    virtual void unbind() = 0;
};

} // namespace video
} // namespace vantry
