// IGUIToolBar: a full-width strip at the top of its parent, below other full-width bars, with a
// row of image buttons.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace video {
class ITexture;
} // namespace video

namespace gui {

class IGUIButton;

class IGUIToolBar : public IGUIElement
{
public:
    IGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_TOOL_BAR, environment, parent, id, rectangle)
    {
    }

    virtual IGUIButton* addButton(s32 id = -1, const wchar_t* text = nullptr,
                                  const wchar_t* tooltiptext = nullptr,
                                  const intrusive_ptr<video::ITexture>& img = nullptr,
                                  const intrusive_ptr<video::ITexture>& pressedimg = nullptr,
                                  bool isPushButton = false, bool useAlphaChannel = false) = 0;
};

} // namespace gui
} // namespace vantry
