// IGUIWindow: a movable frame with a title bar, the caption as its text, and close, restore
// and minimise buttons (the last two hidden). Closing raises an element-closed event at the
// parent and removes the window unless the parent takes the event.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUIButton;

class IGUIWindow : public IGUIElement
{
public:
    IGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
               const core::rect<int>& rectangle, EGUI_ELEMENT_TYPE type = EGUIET_WINDOW)
        : IGUIElement(type, environment, parent, id, rectangle)
    {
    }

    virtual IGUIButton* getCloseButton() const = 0;
    virtual IGUIButton* getMinimizeButton() const = 0;
    virtual IGUIButton* getMaximizeButton() const = 0;
};

} // namespace gui
} // namespace vantry
