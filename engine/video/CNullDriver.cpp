/*
 * Sets up a driver that renders nothing and keeps its state in client memory. Both constructors
 * run initDriver, which pushes the window framebuffer, so the target stack has an entry before
 * getScissor reads its top. Only the constructor that takes a device also sets the names and calls
 * init. During a frame setTransform stores matrices for getTransform, and endScene hands the
 * frame's counters to the statistics.
 */
#include "engine/video/CNullDriver.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CImage.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullShaderManager.h"

namespace vantry {
namespace video {

intrusive_ptr<IBuffer> CNullDriver::CBuffer::cloneImpl() const
{
    // Buffers start with no reference, so the returned pointer makes the first. The false says
    // that the clone does not own Data.
    return new CBuffer(getType(), getUsage(), Size, Data, false);
}

bool CNullDriver::CTexture::bindImpl(bool)
{
    // Clears the two lowest dirty bits and keeps the rest: 0x0007 becomes 0x0004.
    DirtyFlags &= u16(~0x0003);
    return false;
}

CNullDriver::CNullDriver(IDevice* device)
    : IVideoDriver(device, new CNullShaderManager(), nullptr, nullptr, nullptr, nullptr)
{
    Name = "NullDriver";
    Vendor = "Not available on this driver.";
    initDriver();
    init(1, 1, 0);
}

CNullDriver::CNullDriver(IVideoDriver* other)
    : IVideoDriver(other->getDevice(), new CNullShaderManager(),
                   other->getMaterialRendererManager(), other->getTextureManager(),
                   other->getGlobalMaterialParameterManager(), other->getDefaultDynamicLight())
{
    initDriver();
}

CNullDriver::~CNullDriver() {}

void CNullDriver::initDriver()
{
    for (u32& w : Reserved)
        w = 0;
    core::dimension2d<int> size(0, 0);
    if (Device)
        size = Device->getCreationParameters().WindowSize;
    // The false adopts the reference the new framebuffer starts with; counting it again would leak
    // the object. Without a device the size stays 0 by 0.
    pushRenderTarget(intrusive_ptr<IRenderTarget>(new CFramebuffer(this, size), false));
}

void CNullDriver::printVersion() const
{
    core::stringw text = L"Using renderer: ";
    // Widening through unsigned char keeps 0xE9 as 0x00E9, where a signed char would extend its
    // sign bit.
    for (char c : Name)
        text += wchar_t(static_cast<unsigned char>(c));
    os::Printer::log(text.c_str(), ELL_INFORMATION);
}

bool CNullDriver::endScene(bool)
{
    FPSCounter.registerFrame(os::Timer::getRealTime(), PrimitivesDrawn, DrawCalls, DrawCalls2D,
                             TextureBindings);
    return true;
}

void CNullDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat)
{
    // The state is the array index itself, so it must be below ETS_COUNT.
    Transforms[state] = mat;
}

const core::CMatrix4<float>& CNullDriver::getTransform(E_TRANSFORMATION_STATE state) const
{
    return Transforms[state];
}

intrusive_ptr<IBuffer> CNullDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                 u32 size, void* data, bool ownData)
{
    return new CBuffer(type, usage, size, data, ownData);
}

intrusive_ptr<CImage> CNullDriver::createScreenShot() { return nullptr; }

const core::rect<int>& CNullDriver::getScissor() const
{
    return getCurrentRenderTarget()->getViewport();
}

intrusive_ptr<ITexture> CNullDriver::createTextureImpl(const char* name, const STextureDesc& desc)
{
    return intrusive_ptr<ITexture>(new CTexture(name, this, desc), false);
}

IVideoDriver* createNullDriver(IDevice* device) { return new CNullDriver(device); }

} // namespace video
} // namespace vantry
