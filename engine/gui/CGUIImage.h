// CGUIImage: the image widget.
#pragma once

#include "engine/gui/IGUIImage.h"

namespace vantry {
namespace gui {

// Holds a texture and the three settings that control how it is drawn. The small setters take
// effect at the next draw, with no recalculation in between, so they may be called in any order.
class CGUIImage : public IGUIImage
{
public:
    CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<int>& rectangle);
    ~CGUIImage() override;

    void setImage(const intrusive_ptr<video::ITexture>& image) override;
    void setColor(video::SColor color) override { Color = color; }
    void setScaleImage(bool scale) override { ScaleImage = scale; }
    void setUseAlphaChannel(bool use) override { UseAlphaChannel = use; }
    bool isImageScaled() const override { return ScaleImage; }
    bool isAlphaChannelUsed() const override { return UseAlphaChannel; }
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    const intrusive_ptr<video::ITexture>& getImage() const { return Texture; }
    video::SColor getColor() const { return Color; }

private:
    // Opaque white until setColor or deserialization replaces it.
    video::SColor Color = video::SColor(255, 255, 255, 255);
    // The element shares ownership of the texture through this pointer. Null is a valid state, in
    // which draw fills the rectangle with a skin colour.
    intrusive_ptr<video::ITexture> Texture;
    bool UseAlphaChannel = false;
    bool ScaleImage = false;
};

} // namespace gui
} // namespace vantry
