/*
 * Draws animated sprites by following indexes: a sprite's frame, chosen by elapsed time, names a
 * texture and a source rectangle. The three lists are filled independently, so their indexes are
 * checked at draw time, not when they are stored.
 */
#include "engine/gui/CGUISpriteBank.h"

#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace gui {

CGUISpriteBank::CGUISpriteBank(IGUIEnvironment* environment) : Environment(environment)
{
    if (Environment) {
        // The driver may be null; otherwise the reference taken here is dropped in the destructor.
        Driver = Environment->getVideoDriver();
        if (Driver)
            Driver->grab();
    }
}

CGUISpriteBank::~CGUISpriteBank()
{
    // Releases the textures before the driver reference, so the bank's textures do not outlast its
    // hold on the driver.
    for (intrusive_ptr<video::ITexture>& t : Textures)
        t.reset();
    if (Driver)
        Driver->drop();
}

intrusive_ptr<video::ITexture> CGUISpriteBank::getTexture(u32 index) const
{
    return index < Textures.size() ? Textures[index] : intrusive_ptr<video::ITexture>();
}

void CGUISpriteBank::addTexture(const intrusive_ptr<video::ITexture>& texture)
{
    Textures.push_back(texture);
}

void CGUISpriteBank::setTexture(u32 index, const intrusive_ptr<video::ITexture>& texture)
{
    // Growing fills the gap with null textures: index 5 in a list of two leaves 2 to 4 null, and
    // frames naming them draw nothing.
    if (index >= Textures.size())
        Textures.resize(std::size_t(index) + 1);
    Textures[index] = texture;
}

void CGUISpriteBank::draw2DSprite(u32 index, const core::position2d<int>& pos,
                                  const core::rect<int>* clip, const video::SColor& color,
                                  u32 starttime, u32 currenttime, bool loop, bool center)
{
    if (index >= Sprites.size() || Sprites[index].Frames.empty())
        return;
    const SGUISprite& sprite = Sprites[index];
    const u32 count = u32(sprite.Frames.size());
    u32 frame = 0;
    // A frameTime of zero means a still sprite and avoids dividing by zero. With four frames of
    // 100 and 550 elapsed, f is 5: looping shows frame 1, otherwise the last frame, 3, stays.
    if (sprite.frameTime) {
        const u32 f = (currenttime - starttime) / sprite.frameTime;
        frame = loop ? f % count : (f < count ? f : count - 1);
    }
    const SGUISpriteFrame& fr = sprite.Frames[frame];
    // A frame naming a texture or rectangle the bank does not have draws nothing.
    if (fr.textureNumber >= Textures.size())
        return;
    const intrusive_ptr<video::ITexture> texture = Textures[fr.textureNumber];
    if (!texture || fr.rectNumber >= Rectangles.size())
        return;
    const core::rect<int>& source = Rectangles[fr.rectNumber];
    core::position2d<int> p = pos;
    if (center) {
        p.X -= source.getWidth() / 2;
        p.Y -= source.getHeight() / 2;
    }
    guiImage(Driver, texture, p, source, clip, color, true);
}

} // namespace gui
} // namespace vantry
