// CGUISpriteBank: the sprite bank of the GUI. Holds one reference on each texture and on the
// environment's video driver.
#pragma once

#include "engine/gui/IGUISpriteBank.h"

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace gui {

class IGUIEnvironment;

// Keeps the environment as a plain pointer without a reference, so the bank does not extend its
// lifetime.
class CGUISpriteBank : public IGUISpriteBank
{
public:
    explicit CGUISpriteBank(IGUIEnvironment* environment);
    ~CGUISpriteBank() override;

    // Gives direct access to the list. Adding entries can move its storage, so do not keep
    // references to single rectangles across a change.
    std::vector<core::rect<int>>& getPositions() override { return Rectangles; }
    // Frames refer to textures and rectangles by position, so removing or reordering entries in
    // those lists changes what existing sprites show.
    std::vector<SGUISprite>& getSprites() override { return Sprites; }
    u32 getTextureCount() const override { return u32(Textures.size()); }
    intrusive_ptr<video::ITexture> getTexture(u32 index) const override;
    void addTexture(const intrusive_ptr<video::ITexture>& texture) override;
    void setTexture(u32 index, const intrusive_ptr<video::ITexture>& texture) override;
    void draw2DSprite(u32 index, const core::position2d<int>& pos, const core::rect<int>* clip,
                      const video::SColor& color, u32 starttime = 0, u32 currenttime = 0,
                      bool loop = true, bool center = false) override;

private:
    std::vector<SGUISprite> Sprites;
    std::vector<core::rect<int>> Rectangles;
    std::vector<intrusive_ptr<video::ITexture>> Textures;
    IGUIEnvironment* Environment = nullptr;
    // Null if there was no environment or it had no driver.
    video::IVideoDriver* Driver = nullptr;
};

} // namespace gui
} // namespace vantry
