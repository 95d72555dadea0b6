// IGUISpriteBank: small images for the GUI. Textures, source rectangles in them and sprites,
// each a run of frames (texture number, rectangle number) shown for a fixed frame time. Glyphs
// of bitmap fonts and the skin's icons are sprites. Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {
namespace video {
class ITexture;
} // namespace video

namespace gui {

struct SGUISpriteFrame
{
    u32 textureNumber = 0;
    u32 rectNumber = 0;
};

struct SGUISprite
{
    std::vector<SGUISpriteFrame> Frames;
    // Milliseconds each frame is shown; 0 shows the first frame only.
    u32 frameTime = 0;
};

class IGUISpriteBank : public IReferenceCounted
{
public:
    // The lists, for whoever fills the bank.
    virtual std::vector<core::rect<int>>& getPositions() = 0;
    virtual std::vector<SGUISprite>& getSprites() = 0;
    virtual u32 getTextureCount() const = 0;
    // Null for a number at or past the count.
    virtual intrusive_ptr<video::ITexture> getTexture(u32 index) const = 0;
    virtual void addTexture(const intrusive_ptr<video::ITexture>& texture) = 0;
    // Pads the list with empty entries up to index.
    virtual void setTexture(u32 index, const intrusive_ptr<video::ITexture>& texture) = 0;
    // Draws the frame of the sprite that the two times select, tinted by the colour; centred
    // on the position with center. Anything missing draws nothing.
    virtual void draw2DSprite(u32 index, const core::position2d<int>& pos,
                              const core::rect<int>* clip, const video::SColor& color,
                              u32 starttime = 0, u32 currenttime = 0, bool loop = true,
                              bool center = false) = 0;
};

} // namespace gui
} // namespace vantry
