/*
 * Sends the GUI's fills and images to the device's 2D driver, or to the video driver when driver2D
 * finds none. The choice is made afresh on every call and nothing is stored. Callers give corner
 * colours as upper-left, upper-right, lower-left, lower-right, and the functions here reorder them
 * for the target, so a change of order on either side has to be matched here.
 */
#include "engine/gui/GUIDraw2D.h"

#include "engine/core/IDevice.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace gui {

namespace {

// Dereferences the driver, so callers test it for null first.
video::C2DDriver* driver2D(video::IVideoDriver* driver)
{
    return driver->getDevice() ? driver->getDevice()->get2DDriver() : nullptr;
}

} // namespace

void guiFill(video::IVideoDriver* driver, video::SColor color, const core::rect<int>& r,
             const core::rect<int>* clip)
{
    if (!driver)
        return;
    if (video::C2DDriver* d = driver2D(driver)) {
        d->draw2DRectangle(color, r, clip);
        return;
    }
    // Four equal corners make the gradient call a flat fill.
    const video::SColor colors[4] = {color, color, color, color};
    driver->draw2DRectangle(r, core::rect<int>(0, 0, 0, 0), colors, clip);
}

void guiGradient(video::IVideoDriver* driver, const core::rect<int>& r, video::SColor ul,
                 video::SColor ur, video::SColor ll, video::SColor lr,
                 const core::rect<int>* clip)
{
    if (!driver)
        return;
    if (video::C2DDriver* d = driver2D(driver)) {
        // The 2D driver takes (x0, y0), (x0, y1), (x1, y0), (x1, y1).
        d->draw2DRectangle(r, ul, ll, ur, lr, clip);
        return;
    }
    // The video driver takes (x0, y0), (x0, y1), (x1, y1), (x1, y0).
    const video::SColor colors[4] = {ul, ll, lr, ur};
    driver->draw2DRectangle(r, core::rect<int>(0, 0, 0, 0), colors, clip);
}

void guiImage(video::IVideoDriver* driver, const intrusive_ptr<video::ITexture>& texture,
              const core::position2d<int>& position, const core::rect<int>& source,
              const core::rect<int>* clip, video::SColor color, bool useAlpha)
{
    // The destination takes the size of the source, so nothing is scaled: a 16 by 16 source at
    // (10, 20) covers 10, 20 to 26, 36.
    const core::rect<int> destination(position.X, position.Y, position.X + source.getWidth(),
                                      position.Y + source.getHeight());
    const video::SColor colors[4] = {color, color, color, color};
    guiImage(driver, texture, destination, source, clip, colors, useAlpha);
}

void guiImage(video::IVideoDriver* driver, const intrusive_ptr<video::ITexture>& texture,
              const core::rect<int>& destination, const core::rect<int>& source,
              const core::rect<int>* clip, const video::SColor* colors, bool useAlpha)
{
    if (!driver || !texture)
        return;
    // Both driver levels take (x0, y0), (x0, y1), (x1, y1), (x1, y0).
    const video::SColor white(255, 255, 255, 255);
    // The input has upper-right at 1, lower-left at 2 and lower-right at 3, so going round the
    // corners reads entries 0, 2, 3, 1. A non-null colors must therefore point to four entries.
    const video::SColor c[4] = {colors ? colors[0] : white, colors ? colors[2] : white,
                                colors ? colors[3] : white, colors ? colors[1] : white};
    if (video::C2DDriver* d = driver2D(driver)) {
        d->draw2DImage(texture, destination, source, clip, c, useAlpha);
        return;
    }
    driver->draw2DRectangle(destination, source, c, clip);
}

} // namespace gui
} // namespace vantry
