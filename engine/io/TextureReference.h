// The text form of a texture reference, through which texture attributes are saved and loaded:
// the file the texture manager loaded the texture from and the texture's own name, joined by
// ";" ("tex/wall.png;wall"). Reading the text finds the texture by name, or loads it from the
// file. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"

namespace vantry {
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video

namespace io {

// The manager's file name for the texture ("<null>" when it keeps none or an empty one), ";",
// the texture's name. Empty without a texture or a driver. Nothing is escaped.
core::stringc toString(const intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver);

// The driver's texture manager's getTexture(file name, texture name), the text split at its
// first ";" (without one, both are the whole text). Null without a driver, for an empty text,
// for an absolute file name or one with a ".." component, or when the texture can be neither
// found nor loaded.
intrusive_ptr<video::ITexture> fromString(const core::stringc& text, video::IVideoDriver* driver);

} // namespace io
} // namespace vantry
