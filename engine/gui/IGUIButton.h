// IGUIButton: a push control: a 3D pane, optional images and state sprites, and its text
// centred. Clicks and the return and space keys raise a button-clicked event at the parent.
// An ordinary button is pressed while held; a push button toggles a lasting pressed state.
#pragma once

#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class ITexture;
} // namespace video

namespace gui {

class IGUIFont;
class IGUISpriteBank;

enum EGUI_BUTTON_STATE : s32
{
    EGBS_BUTTON_UP = 0,
    EGBS_BUTTON_DOWN,
    EGBS_BUTTON_MOUSE_OVER,
    EGBS_BUTTON_MOUSE_OFF,
    EGBS_BUTTON_FOCUSED,
    EGBS_BUTTON_NOT_FOCUSED,
    EGBS_COUNT
};

class IGUIButton : public IGUIElement
{
public:
    IGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
               const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_BUTTON, environment, parent, id, rectangle)
    {
    }

    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    virtual void setImage(const intrusive_ptr<video::ITexture>& image) = 0;
    virtual void setImage(const intrusive_ptr<video::ITexture>& image,
                          const core::rect<int>& pos) = 0;
    virtual void setPressedImage(const intrusive_ptr<video::ITexture>& image) = 0;
    virtual void setPressedImage(const intrusive_ptr<video::ITexture>& image,
                                 const core::rect<int>& pos) = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    // A state outside the table is ignored.
    virtual void setSprite(EGUI_BUTTON_STATE state, s32 index,
                           video::SColor color = video::SColor(255, 255, 255, 255),
                           bool loop = false) = 0;
    virtual void setIsPushButton(bool isPushButton) = 0;
    virtual void setPressed(bool pressed) = 0;
    virtual bool isPressed() const = 0;
    virtual void setUseAlphaChannel(bool useAlphaChannel) = 0;
    virtual bool isAlphaChannelUsed() const = 0;
    virtual bool isPushButton() const = 0;
    virtual void setDrawBorder(bool border) = 0;
    virtual bool isDrawingBorder() const = 0;
};

} // namespace gui
} // namespace vantry
