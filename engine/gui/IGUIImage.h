// IGUIImage: one texture shown at its own size or stretched over the element, tinted and
// clipped; without a texture a plain dark rectangle. Takes no input.
#pragma once

#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class ITexture;
} // namespace video

namespace gui {

class IGUIImage : public IGUIElement
{
public:
    IGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_IMAGE, environment, parent, id, rectangle)
    {
    }

    virtual void setImage(const intrusive_ptr<video::ITexture>& image) = 0;
    virtual void setColor(video::SColor color) = 0;
    virtual void setScaleImage(bool scale) = 0;
    virtual void setUseAlphaChannel(bool use) = 0;
    virtual bool isImageScaled() const = 0;
    virtual bool isAlphaChannelUsed() const = 0;
};

} // namespace gui
} // namespace vantry
