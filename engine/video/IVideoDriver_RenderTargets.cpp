// The render-target stack, the screen framebuffer's drawn area and orientation, the
// screen/device coordinate conversions and the framebuffer capture front.
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <utility>

namespace vantry {
namespace video {

// Keeps a stack of render targets whose bottom entry is the screen framebuffer, and maps between
// that framebuffer's drawn area and the device surface. The area is held as Size and an origin;
// Size plus RemainingWidth and RemainingHeight is the full surface in the current orientation.
// Resizing, turning and setting the area keep that relation and then refit the viewport, and the
// coordinate conversions depend on it. Target 0 must be an IFramebuffer, pushed before the screen
// methods run.
void IRenderTarget::setViewport(const core::rect<int>& r)
{
    Viewport = r;
    core::position2d<int>& ul = Viewport.UpperLeftCorner;
    core::position2d<int>& lr = Viewport.LowerRightCorner;
    lr.X = std::min(lr.X, Size.Width);
    lr.Y = std::min(lr.Y, Size.Height);
    ul.X = std::max(ul.X, 0);
    ul.Y = std::max(ul.Y, 0);
    // The upper left is clamped last against the lower right, so a rectangle outside the target
    // becomes empty instead of negative: X from 700 to 900 on a 640 wide target ends as 640 to
    // 640.
    ul.Y = std::min(ul.Y, lr.Y);
    ul.X = std::min(ul.X, lr.X);
    // A target that is not current just stores the viewport. The count is tested first because
    // getCurrentRenderTarget needs a non-empty stack.
    if (Driver && Driver->getRenderTargetCount() != 0 &&
        Driver->getCurrentRenderTarget().get() == this)
        Driver->setViewportImpl(Viewport);
}

IVideoDriver::IFramebuffer* IVideoDriver::getScreenFramebuffer() const
{
    return RenderTargets.empty() ? nullptr : static_cast<IFramebuffer*>(RenderTargets[0].get());
}

const intrusive_ptr<IRenderTarget>& IVideoDriver::getCurrentRenderTarget() const
{
    return RenderTargets.back();
}

void IVideoDriver::pushRenderTarget(const intrusive_ptr<IRenderTarget>& target)
{
    StateFlags |= ESTF_PUSHING_RENDER_TARGET;
    RenderTargets.push_back(target);
    target->bind();
    StateFlags &= ~u32(ESTF_PUSHING_RENDER_TARGET);
}

intrusive_ptr<IRenderTarget> IVideoDriver::popRenderTarget()
{
    if (RenderTargets.empty())
        return nullptr;
    intrusive_ptr<IRenderTarget> top = RenderTargets.back();
    // The last target is returned but stays on the stack and bound, so the screen remains current.
    if (RenderTargets.size() > 1) {
        top->unbind();
        RenderTargets.pop_back();
        RenderTargets.back()->bind();
    }
    return top;
}

// Clips r to the full surface and returns the previous size, leaving the viewport to the caller.
// For a 1280x720 surface and r from (0, 90) to (1280, 630), Size becomes 1280x540, the remainder 0
// by 180 and the origin (0, 90).
core::dimension2d<int> IVideoDriver::setFramebufferScreenInternal(const core::rect<int>& r)
{
    IFramebuffer* fb = getScreenFramebuffer();
    const core::dimension2d<int> old = fb->Size;
    const int W = fb->Size.Width + fb->RemainingWidth;
    const int H = fb->Size.Height + fb->RemainingHeight;
    int x0 = std::max(r.UpperLeftCorner.X, 0);
    int y0 = std::max(r.UpperLeftCorner.Y, 0);
    const int x1 = std::min(r.LowerRightCorner.X, W);
    const int y1 = std::min(r.LowerRightCorner.Y, H);
    x0 = std::min(x0, x1);
    y0 = std::min(y0, y1);
    fb->Size = core::dimension2d<int>(x1 - x0, y1 - y0);
    fb->RemainingWidth = W - fb->Size.Width;
    fb->RemainingHeight = H - fb->Size.Height;
    fb->OriginX = x0;
    fb->OriginY = y0;
    return old;
}

void IVideoDriver::setFramebufferScreen(const core::rect<int>& r)
{
    IFramebuffer* fb = getScreenFramebuffer();
    const core::dimension2d<int> old = setFramebufferScreenInternal(r);
    const core::rect<int>& vp = fb->Viewport;
    // A viewport as large as the old area follows the new one; one of another size is kept.
    if (vp.getWidth() == old.Width && vp.getHeight() == old.Height)
        fb->setViewport(core::rect<int>(0, 0, fb->Size.Width, fb->Size.Height));
    StateFlags |= ESTF_SCREEN_AREA_CHANGED;
}

void IVideoDriver::onResize(const core::dimension2d<int>& size)
{
    IFramebuffer* fb = getScreenFramebuffer();
    const bool quarter = (Orientation & 1) != 0;
    // size is in device terms, so at a quarter turn its sides are exchanged to match the
    // framebuffer.
    const int W = quarter ? size.Height : size.Width;
    const int H = quarter ? size.Width : size.Height;
    // A partial area keeps its place and is cut to the new surface, while a full one grows or
    // shrinks with it. A 1280x540 area at (0, 90), resized to 1024x768, becomes 1024x540 with 228
    // rows remaining.
    if (fb->RemainingWidth != 0 || fb->RemainingHeight != 0) {
        int x0 = std::max(fb->OriginX, 0);
        int y0 = std::max(fb->OriginY, 0);
        const int x1 = std::min(fb->OriginX + fb->Size.Width, W);
        const int y1 = std::min(fb->OriginY + fb->Size.Height, H);
        x0 = std::min(x0, x1);
        y0 = std::min(y0, y1);
        fb->OriginX = x0;
        fb->OriginY = y0;
        fb->RemainingWidth = W - (x1 - x0);
        fb->RemainingHeight = H - (y1 - y0);
    }
    const core::rect<int> oldViewport = fb->Viewport;
    // This is tested before Size changes, or a full viewport would no longer be recognised.
    const bool whole = oldViewport.getWidth() == fb->Size.Width &&
                       oldViewport.getHeight() == fb->Size.Height;
    fb->Size = core::dimension2d<int>(W - fb->RemainingWidth, H - fb->RemainingHeight);
    if (whole) {
        fb->Viewport = core::rect<int>(0, 0, fb->Size.Width, fb->Size.Height);
        if (getCurrentRenderTarget().get() == fb)
            setViewportImpl(fb->Viewport);
    } else {
        fb->setViewport(oldViewport);
    }
}

// Viewport and area go to device coordinates under the old orientation and return under the new
// one, so both stay put on the device. From EOO_0 to EOO_90 on 1280x720, the area (0, 90)-(1280,
// 630) becomes (90, 0)-(630, 1280) on a 720x1280 surface.
void IVideoDriver::setOrientation(E_ORIENTATION orientation)
{
    if (orientation == Orientation)
        return;
    IFramebuffer* fb = getScreenFramebuffer();
    core::rect<int> vp = fb->Viewport;
    screen2Device(vp);
    core::rect<int> area(fb->OriginX, fb->OriginY, fb->OriginX + fb->Size.Width,
                         fb->OriginY + fb->Size.Height);
    // area already includes the origin, so the framebuffer is opened to its full size first;
    // otherwise the conversion would add the origin again. It also makes Size the full surface,
    // which the swap below relies on.
    setFramebufferScreenInternal(core::rect<int>(0, 0, fb->Size.Width + fb->RemainingWidth,
                                                 fb->Size.Height + fb->RemainingHeight));
    screen2Device(area);
    if (((orientation ^ Orientation) & 1) != 0)
        std::swap(fb->Size.Width, fb->Size.Height);
    Orientation = orientation;
    device2Screen(area);
    // The area is set before vp is converted, because device2Screen subtracts the new origin.
    setFramebufferScreenInternal(area);
    device2Screen(vp);
    fb->setViewport(vp);
}

void IVideoDriver::fixUpProjectionMatrixOrientation(core::CMatrix4<float>& m) const
{
    if (RenderTargets.size() > 1 || Orientation == EOO_0)
        return;
    float* e = m.M;
    // Elements 0, 4, 8, 12 produce x and 1, 5, 9, 13 produce y, so the projected result is turned:
    // for EOO_90, x becomes -y and y becomes the old x.
    if (Orientation == EOO_90 || Orientation == EOO_270) {
        std::swap(e[0], e[1]);
        std::swap(e[4], e[5]);
        std::swap(e[8], e[9]);
        std::swap(e[12], e[13]);
    }
    if (Orientation == EOO_180 || Orientation == EOO_270) {
        e[1] = -e[1];
        e[5] = -e[5];
        e[9] = -e[9];
        e[13] = -e[13];
    }
    if (Orientation == EOO_90 || Orientation == EOO_180) {
        e[0] = -e[0];
        e[4] = -e[4];
        e[8] = -e[8];
        e[12] = -e[12];
    }
    // The matrix may have been marked identity, which no longer holds after the changes.
    m.setIdentityFlag(false);
}

template <class T>
void IVideoDriver::screen2DevicePos(T& x, T& y) const
{
    const IFramebuffer* fb = getScreenFramebuffer();
    if (Orientation == EOO_0 && fb->RemainingWidth == 0 && fb->RemainingHeight == 0)
        return;
    const T W = T(fb->Size.Width + fb->RemainingWidth);
    const T H = T(fb->Size.Height + fb->RemainingHeight);
    // The origin is added before turning, since W and H describe the full surface. With W 720,
    // EOO_90 and origin (90, 0), screen (0, 0) becomes (90, 0) and then device (0, 630).
    x += T(fb->OriginX);
    y += T(fb->OriginY);
    const T ox = x;
    const T oy = y;
    switch (Orientation) {
    case EOO_90: x = oy; y = W - ox; break;
    case EOO_180: x = W - ox; y = H - oy; break;
    case EOO_270: x = H - oy; y = ox; break;
    default: break;
    }
}

template <class T>
void IVideoDriver::device2ScreenPos(T& x, T& y) const
{
    const IFramebuffer* fb = getScreenFramebuffer();
    if (Orientation == EOO_0 && fb->RemainingWidth == 0 && fb->RemainingHeight == 0)
        return;
    const T W = T(fb->Size.Width + fb->RemainingWidth);
    const T H = T(fb->Size.Height + fb->RemainingHeight);
    const T ox = x;
    const T oy = y;
    switch (Orientation) {
    case EOO_90: x = W - oy; y = ox; break;
    case EOO_180: x = W - ox; y = H - oy; break;
    case EOO_270: x = oy; y = H - ox; break;
    default: break;
    }
    // This reverses the order of screen2DevicePos: turn first, then subtract the origin. Device
    // (0, 630) gives (90, 0) and then (0, 0).
    x -= T(fb->OriginX);
    y -= T(fb->OriginY);
}

template <class T>
void IVideoDriver::screen2Device(core::rect<T>& r) const
{
    const IFramebuffer* fb = getScreenFramebuffer();
    if (Orientation == EOO_0 && fb->RemainingWidth == 0 && fb->RemainingHeight == 0)
        return;
    screen2DevicePos(r.UpperLeftCorner.X, r.UpperLeftCorner.Y);
    screen2DevicePos(r.LowerRightCorner.X, r.LowerRightCorner.Y);
    // A turn that mirrors an axis exchanges which corner is smaller on it. For EOO_90 device y is
    // W - x, so the Y values are swapped to keep the upper left the smaller.
    if (Orientation == EOO_90 || Orientation == EOO_180)
        std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
    if (Orientation == EOO_180 || Orientation == EOO_270)
        std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X);
}

template <class T>
void IVideoDriver::device2Screen(core::rect<T>& r) const
{
    const IFramebuffer* fb = getScreenFramebuffer();
    if (Orientation == EOO_0 && fb->RemainingWidth == 0 && fb->RemainingHeight == 0)
        return;
    device2ScreenPos(r.UpperLeftCorner.X, r.UpperLeftCorner.Y);
    device2ScreenPos(r.LowerRightCorner.X, r.LowerRightCorner.Y);
    // At quarter turns the inverse mirrors the other axis: EOO_90 computes x as W - y, so X is
    // swapped here.
    if (Orientation == EOO_90 || Orientation == EOO_180)
        std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X);
    if (Orientation == EOO_180 || Orientation == EOO_270)
        std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
}

template void IVideoDriver::screen2DevicePos<int>(int&, int&) const;
template void IVideoDriver::screen2DevicePos<float>(float&, float&) const;
template void IVideoDriver::device2ScreenPos<int>(int&, int&) const;
template void IVideoDriver::device2ScreenPos<float>(float&, float&) const;
template void IVideoDriver::screen2Device<int>(core::rect<int>&) const;
template void IVideoDriver::screen2Device<float>(core::rect<float>&) const;
template void IVideoDriver::device2Screen<int>(core::rect<int>&) const;
template void IVideoDriver::device2Screen<float>(core::rect<float>&) const;

bool IVideoDriver::captureFramebuffer(const intrusive_ptr<ITexture>& texture,
                                      const core::position2d<int>& destination,
                                      const core::rect<int>& source, u8 mipLevel,
                                      E_TEXTURE_CUBE_MAP_FACE face, bool flag)
{
    if (!texture || mipLevel >= texture->getMipmapLevelCount())
        return false;
    if ((texture->getStateFlags() & ITexture::ESF_HAS_ONLY_CLIENT_LEVEL_0) && mipLevel != 0)
        return false;
    const u32 faces = texture->getType() == ETT_CUBE_MAP ? 6u : 1u;
    if (u32(face) >= faces)
        return false;
    if (destination.X >= texture->getWidth() || destination.Y >= texture->getHeight())
        return false;
    core::position2d<int> dest = destination;
    core::rect<int> src = source;
    // Cutting off the part left of the texture moves the source by the same amount: destination X
    // -10 with source X 0 becomes 0 and 10.
    if (dest.X < 0) {
        src.UpperLeftCorner.X -= dest.X;
        dest.X = 0;
    }
    if (dest.Y < 0) {
        src.UpperLeftCorner.Y -= dest.Y;
        dest.Y = 0;
    }
    const core::rect<int>& vp = getCurrentRenderTarget()->getViewport();
    src.LowerRightCorner.X = std::min(src.LowerRightCorner.X, vp.LowerRightCorner.X);
    src.LowerRightCorner.Y = std::min(src.LowerRightCorner.Y, vp.LowerRightCorner.Y);
    src.UpperLeftCorner.X = std::max(src.UpperLeftCorner.X, vp.UpperLeftCorner.X);
    src.UpperLeftCorner.Y = std::max(src.UpperLeftCorner.Y, vp.UpperLeftCorner.Y);
    // An empty intersection is passed on as an empty rectangle, not reported as a failure.
    src.UpperLeftCorner.Y = std::min(src.UpperLeftCorner.Y, src.LowerRightCorner.Y);
    src.UpperLeftCorner.X = std::min(src.UpperLeftCorner.X, src.LowerRightCorner.X);
    return captureFramebufferImpl(texture, dest, src, mipLevel, face, flag);
}

void IVideoDriver::clearRenderBuffers()
{
    // unbind must not add or remove entries of RenderBuffers, as the loop is walking it.
    for (IRenderBuffer* b : RenderBuffers)
        b->unbind();
}

} // namespace video
} // namespace vantry
