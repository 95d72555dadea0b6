// The GUI's 2D drawing: one-colour and four-colour rectangle fills and texture images, through
// the 2D driver of the video driver's device, or straight to the video driver's rectangle
// drawing when it has no device (a bare driver). Nothing is drawn without a driver.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video

namespace gui {

void guiFill(video::IVideoDriver* driver, video::SColor color, const core::rect<int>& r,
             const core::rect<int>* clip);
// Colours at the upper-left, upper-right, lower-left and lower-right corners.
void guiGradient(video::IVideoDriver* driver, const core::rect<int>& r, video::SColor ul,
                 video::SColor ur, video::SColor ll, video::SColor lr,
                 const core::rect<int>* clip);
// The source rectangle at its own size with its upper-left corner at position.
void guiImage(video::IVideoDriver* driver, const intrusive_ptr<video::ITexture>& texture,
              const core::position2d<int>& position, const core::rect<int>& source,
              const core::rect<int>* clip, video::SColor color, bool useAlpha);
// The source rectangle stretched over destination; colours null: opaque white.
void guiImage(video::IVideoDriver* driver, const intrusive_ptr<video::ITexture>& texture,
              const core::rect<int>& destination, const core::rect<int>& source,
              const core::rect<int>* clip, const video::SColor* colors, bool useAlpha);

} // namespace gui
} // namespace vantry
