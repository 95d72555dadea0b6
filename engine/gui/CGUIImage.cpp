/*
 * Draws one texture in the element's rectangle, either at its own size or stretched to fit, and a
 * plain filled rectangle when there is no texture. The setters only store state, which draw reads
 * afresh on each call. Serialization writes the same four values that deserialization puts back
 * through the setters.
 */
#include "engine/gui/CGUIImage.h"

#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/IAttributes.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace gui {

CGUIImage::CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                     const core::rect<int>& rectangle)
    : IGUIImage(environment, parent, id, rectangle)
{
}

CGUIImage::~CGUIImage() {}

void CGUIImage::setImage(const intrusive_ptr<video::ITexture>& image)
{
    Texture = image;
}

void CGUIImage::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    video::IVideoDriver* driver = Environment ? Environment->getVideoDriver() : nullptr;
    if (Texture) {
        const core::rect<int> source(0, 0, Texture->getWidth(), Texture->getHeight());
        // Unscaled, the picture starts at the upper left corner in its own size; a 200 pixel
        // texture in a 100 pixel element is cut by the clipping rectangle, not shrunk.
        if (!ScaleImage) {
            guiImage(driver, Texture, AbsoluteRect.UpperLeftCorner, source, &AbsoluteClippingRect,
                     Color, UseAlphaChannel);
        } else {
            // The stretched form takes one colour per corner, so repeating Color gives an even
            // tint.
            const video::SColor colors[4] = {Color, Color, Color, Color};
            guiImage(driver, Texture, AbsoluteRect, source, &AbsoluteClippingRect, colors,
                     UseAlphaChannel);
        }
    } else if (skin) {
        // Marks the place of an element whose texture is not set.
        skin->draw2DRectangle(this, skin->getColor(EGDC_3D_DARK_SHADOW), AbsoluteRect,
                              &AbsoluteClippingRect);
    }
    IGUIElement::draw();
}

// The names must match those read in deserializeAttributes.
void CGUIImage::serializeAttributes(io::IAttributes* out,
                                    io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addTexture("Texture", Texture, false);
    out->addBool("UseAlphaChannel", UseAlphaChannel, false);
    out->addColor("Color", Color, false);
    out->addBool("ScaleImage", ScaleImage, false);
}

void CGUIImage::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    setImage(in->getTexture("Texture"));
    setUseAlphaChannel(in->getBool("UseAlphaChannel"));
    setColor(in->getColor("Color"));
    setScaleImage(in->getBool("ScaleImage"));
}

} // namespace gui
} // namespace vantry
