// CGUIButton: the button widget; also the part of scroll bars, windows, message boxes and the
// other compound widgets.
#pragma once

#include "engine/gui/IGUIButton.h"

namespace vantry {
namespace gui {

// Holds the state of a button that can act as a plain or a push button, with optional images,
// sprites and font. Setters mostly store values that drawing reads later, while setPressed also
// records the time of the change. SpriteBank and OverrideFont are raw pointers that own a
// reference, so they may be replaced only through their setters. Sprites depend on the bank, which
// has to be set first.
class CGUIButton : public IGUIButton
{
public:
    CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
               const core::rect<int>& rectangle, bool noclip = false);
    ~CGUIButton() override;

    bool onEvent(const SEvent& event) override;
    void draw() override;
    void setOverrideFont(IGUIFont* font = nullptr) override;
    void setImage(const intrusive_ptr<video::ITexture>& image) override;
    void setImage(const intrusive_ptr<video::ITexture>& image, const core::rect<int>& pos) override;
    void setPressedImage(const intrusive_ptr<video::ITexture>& image) override;
    void setPressedImage(const intrusive_ptr<video::ITexture>& image,
                         const core::rect<int>& pos) override;
    void setSpriteBank(IGUISpriteBank* bank) override;
    void setSprite(EGUI_BUTTON_STATE state, s32 index,
                   video::SColor color = video::SColor(255, 255, 255, 255),
                   bool loop = false) override;
    // Changes the mode only; a button that is down at that moment stays down.
    void setIsPushButton(bool isPushButton) override { IsPushButton = isPushButton; }
    void setPressed(bool pressed) override;
    bool isPressed() const override { return Pressed; }
    void setUseAlphaChannel(bool useAlphaChannel) override { UseAlphaChannel = useAlphaChannel; }
    bool isAlphaChannelUsed() const override { return UseAlphaChannel; }
    bool isPushButton() const override { return IsPushButton; }
    void setDrawBorder(bool border) override { DrawBorder = border; }
    bool isDrawingBorder() const override { return DrawBorder; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    u32 getClickTime() const { return ClickTime; }
    // Gives -1 both for a state out of range and for a state without a sprite.
    s32 getSpriteIndex(EGUI_BUTTON_STATE state) const
    {
        return u32(state) < EGBS_COUNT ? ButtonSprites[state].Index : -1;
    }

private:
    // What to draw for one button state; an Index of -1 means no sprite.
    struct SButtonSprite
    {
        s32 Index = -1;
        video::SColor Color = video::SColor(0, 0, 0, 0);
        bool Loop = false;
    };

    // Sends the click to the parent, if any.
    void sendClick();

    bool Pressed = false;
    bool IsPushButton = false;
    bool UseAlphaChannel = false;
    bool DrawBorder = true;
    // Time of the last change of Pressed, from os::Timer; draw() hands it to the sprite bank as
    // the start time.
    u32 ClickTime = 0;
    IGUISpriteBank* SpriteBank = nullptr;
    IGUIFont* OverrideFont = nullptr;
    // Indexed by EGUI_BUTTON_STATE; draw() reads the up or the down entry.
    SButtonSprite ButtonSprites[EGBS_COUNT];
    intrusive_ptr<video::ITexture> Image;
    intrusive_ptr<video::ITexture> PressedImage;
    // Part of the texture to draw, in texture pixels; its size also decides where the centred
    // image starts.
    core::rect<int> ImageRect = core::rect<int>(0, 0, 0, 0);
    core::rect<int> PressedImageRect = core::rect<int>(0, 0, 0, 0);
};

} // namespace gui
} // namespace vantry
