// The GL driver's frame brackets, 2D mode, screen-area and projection fix-ups for GL and the
// screen orientation, clears, screenshots and the default framebuffer's bind.
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/video/CImage.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace video {

bool detail::GLES2Common::beginScene()
{
    IVideoDriver::beginScene();
    return true;
}

bool detail::GLES2Common::endScene(bool finish)
{
    flush();
    if (finish)
        GL->Flush();
    IVideoDriver::endScene(finish);
    return true;
}

bool CCommonGLDriverBase::fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                                          bool allowEmpty, bool forceDevice) const
{
    w = r.getWidth();
    h = r.getHeight();
    if (!allowEmpty && (w < 1 || h < 1))
        return false;
    if (RenderTargets.size() != 1 && !forceDevice) {
        // Off-screen targets: no orientation and no flip here; their projection is mirrored.
        x = r.UpperLeftCorner.X;
        y = r.UpperLeftCorner.Y;
        return true;
    }
    core::rect<int> device = r;
    screen2Device(device);
    const IFramebuffer* fb = getScreenFramebuffer();
    if (RenderTargets.size() <= 1 && (Orientation & 1)) {
        std::swap(w, h);
        x = device.UpperLeftCorner.X;
        y = (fb->getSize().Width + fb->RemainingWidth) - device.UpperLeftCorner.Y - h;
    } else {
        x = device.UpperLeftCorner.X;
        y = (fb->getSize().Height + fb->RemainingHeight) - device.UpperLeftCorner.Y - h;
    }
    return true;
}

void detail::GLES2Common::setViewportImpl(const core::rect<int>& r)
{
    flush();
    const u32 orientation = getEffectiveOrientation();
    SGLShadowState& shadow = State.getShadowForUpdate();
    if (orientation == shadow.ViewportOrientation && r == shadow.Viewport)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    if (!fixUpScreenArea(r, x, y, w, h, false, false))
        return; // an empty viewport is ignored
    GL->Viewport(x, y, w, h);
    if (RenderMode == 1) {
        // Rotated, the converted sizes are exchanged: compare across the exchange.
        int cw = w, ch = h;
        if (RenderTargets.size() <= 1 && (orientation & 1))
            std::swap(cw, ch);
        if (cw != shadow.Viewport.getWidth() || ch != shadow.Viewport.getHeight()) {
            shadow.Viewport = r; // set2DProjection reads the target's viewport, not this
            set2DProjection();
        }
    }
    shadow.Viewport = r;
    shadow.ViewportOrientation = orientation;
}

void detail::GLES2Common::set2DProjection()
{
    const core::rect<int>& vp = getCurrentRenderTarget()->getViewport();
    const float W = float(vp.getWidth());
    const float H = float(vp.getHeight());
    core::CMatrix4<float> m(core::CMatrix4<float>::EM4CONST_NOTHING);
    for (float& e : m.M)
        e = 0.0f;
    m.M[0] = 2.0f / W;
    m.M[5] = -2.0f / H;
    m.M[10] = 0.5f;
    m.M[12] = -1.0f + 0.375f * 2.0f / W;
    m.M[13] = 1.0f - 0.375f * 2.0f / H;
    m.M[14] = 0.5f;
    m.M[15] = 1.0f;
    m.setIdentityFlag(false);
    setTransform(ETS_PROJECTION, m);
}

void CCommonGLDriverBase::fixUpProjectionMatrix(core::CMatrix4<float>& m) const
{
    m.setIdentityFlag(false);
    float* e = m.M;
    if (e[11] == 0.0f) {
        e[14] = 2.0f * e[14] - 1.0f;
        e[10] = 2.0f * e[10];
    } else {
        e[10] = 2.0f * e[10] - 1.0f;
        e[14] = 2.0f * e[14];
    }
    if (RenderTargetFlip) {
        e[1] = -e[1];
        e[5] = -e[5];
        e[9] = -e[9];
        e[13] = -e[13];
    }
    fixUpProjectionMatrixOrientation(m);
}

void detail::GLES2Common::beginScene2D()
{
    flush();
    SavedBatchingOption = getOption(EDO_DYNAMIC_BATCHING) ? 1 : 0;
    if (!SavedBatchingOption)
        setOption(EDO_DYNAMIC_BATCHING, true);
    Transforms[3] = Transforms[ETS_PROJECTION];
    Transforms[4] = Transforms[ETS_WORLD];
    Transforms[5] = Transforms[ETS_VIEW];
    const core::CMatrix4<float> identity;
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_WORLD, identity);
    RenderMode = 1;
    set2DProjection();
}

void detail::GLES2Common::endScene2D()
{
    flush();
    if (!SavedBatchingOption)
        setOption(EDO_DYNAMIC_BATCHING, false);
    RenderMode = 2;
    const core::CMatrix4<float> world = Transforms[4], view = Transforms[5],
                                projection = Transforms[3];
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

void detail::GLES2Common::clearBuffers(int mask)
{
    flush();
    const SGLShadowState& s = State.getShadow();
    GLbitfield glMask = 0;
    bool depthRaised = false, stencilRaised = false, scissorChanged = false;
    if (mask & 1)
        glMask |= GL_COLOR_BUFFER_BIT;
    if (mask & 2) {
        glMask |= GL_DEPTH_BUFFER_BIT;
        if (!s.DepthMask) {
            GL->DepthMask(GL_TRUE);
            depthRaised = true;
        }
    }
    if (mask & 4) {
        glMask |= GL_STENCIL_BUFFER_BIT;
        if (s.StencilWriteMask < 255) {
            GL->StencilMask(255);
            stencilRaised = true;
        }
    }
    bool scissorOn = s.ScissorEnable != 0;
    if (StateFlags & ESTF_SCREEN_AREA_CHANGED) {
        // The whole window once: the part outside the drawn area is cleared to black.
        if (scissorOn) {
            GL->Disable(GL_SCISSOR_TEST);
            scissorOn = false;
            scissorChanged = true;
        }
        const SColor c = s.ClearColor;
        if (c.r || c.g || c.b) {
            GL->ClearColor(0, 0, 0, 0);
            GL->Clear(GL_COLOR_BUFFER_BIT);
            GL->ClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        } else {
            GL->Clear(GL_COLOR_BUFFER_BIT);
        }
        StateFlags &= ~u32(ESTF_SCREEN_AREA_CHANGED);
    }
    if (glMask) {
        const IFramebuffer* fb = getScreenFramebuffer();
        if (RenderTargets.size() == 1 && (fb->RemainingWidth || fb->RemainingHeight)) {
            // Only the framebuffer's own area is cleared.
            if (!scissorOn) {
                GL->Enable(GL_SCISSOR_TEST);
                scissorOn = true;
                scissorChanged = true;
            }
            State.setScissor(fb->getViewport());
        }
        GL->Clear(glMask);
    }
    if (scissorChanged && scissorOn != (s.ScissorEnable != 0))
        State.enableCap(GL_SCISSOR_TEST, s.ScissorEnable != 0);
    if (depthRaised)
        GL->DepthMask(GL_FALSE);
    if (stencilRaised)
        GL->StencilMask(s.StencilWriteMask);
}

intrusive_ptr<CImage> detail::GLES2Common::createScreenShot()
{
    flush();
    const bool screen = RenderTargets.size() == 1;
    const E_ORIENTATION orientation = Orientation;
    if (screen)
        setOrientation(EOO_0);
    const core::dimension2d<int> size = getCurrentRenderTarget()->getSize();
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8, size));
    if (!image->getData() || size.Width < 1 || size.Height < 1) {
        if (screen)
            setOrientation(orientation);
        return nullptr;
    }
    // Only the screen is placed on the device: an off-screen target is read as it is, since
    // its rows turned would not fit the image made for its size. The screen's drawn area is
    // read where GL holds it, counted from the window's bottom edge, so that a window with a
    // margin below that area gives the area's rows, not the margin's.
    int x = 0, y = 0, w = size.Width, h = size.Height;
    if (screen)
        fixUpScreenArea(core::rect<int>(0, 0, size.Width, size.Height), x, y, w, h, false, true);
    w = std::min(w, size.Width);
    h = std::min(h, size.Height);
    // GL ES guarantees only RGBA bytes for reads, and rows of a width whose RGB bytes are not
    // a multiple of 4 would be padded past the image: read RGBA rows, keep RGB.
    u8* rgba = static_cast<u8*>(core::allocProcessBuffer(w * h * 4));
    if (rgba) {
        GL->PixelStorei(GL_PACK_ALIGNMENT, 1);
        GL->ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        GL->PixelStorei(GL_PACK_ALIGNMENT, 4);
        u8* data = image->getData();
        const u32 pitch = image->getPitch();
        // GL returns the bottom row first: row i of GL is row h - 1 - i of the image.
        for (int row = 0; row < h; ++row) {
            const u8* from = rgba + std::size_t(row) * w * 4;
            u8* to = data + std::size_t(h - 1 - row) * pitch;
            for (int x = 0; x < w; ++x) {
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
        }
        core::releaseProcessBuffer(rgba);
    }
    if (screen)
        setOrientation(orientation);
    return rgba ? image : nullptr;
}

void detail::GLES2Common::CFramebuffer::bind()
{
    detail::GLES2Common* driver = static_cast<detail::GLES2Common*>(Driver);
    if (driver->queryFeature(E_VIDEO_DRIVER_FEATURE(11)))
        driver->gl().BindFramebuffer(GL_FRAMEBUFFER, GLName);
    else
        driver->clearBuffers(-1);
    driver->setViewportImpl(Viewport);
    if (driver->RenderTargetFlip) {
        driver->RenderTargetFlip = 0;
        driver->gl().FrontFace(FaceWindingMap[driver->State.getFrontFace()]);
        driver->setTransform(ETS_PROJECTION, driver->getTransform(ETS_PROJECTION));
    }
}

} // namespace video
} // namespace vantry
