// CGUIWindow: the window widget; the message box derives from it.
#pragma once

#include "engine/gui/IGUIWindow.h"

namespace vantry {
namespace gui {

// The drag state and the buttons are protected, so derived windows can work with them directly.
class CGUIWindow : public IGUIWindow
{
public:
    CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
               const core::rect<int>& rectangle, EGUI_ELEMENT_TYPE type = EGUIET_WINDOW);
    ~CGUIWindow() override;

    bool onEvent(const SEvent& event) override;
    void draw() override;
    IGUIButton* getCloseButton() const override { return CloseButton; }
    IGUIButton* getMinimizeButton() const override { return MinButton; }
    // There is no separate maximize button; this hands out the restore button.
    IGUIButton* getMaximizeButton() const override { return RestoreButton; }

protected:
    // Last accepted pointer position, meaningful only while Dragging is true.
    core::position2d<int> DragStart = core::position2d<int>(0, 0);
    bool Dragging = false;
    // Each non-null button pointer carries one reference that the destructor drops.
    IGUIButton* CloseButton = nullptr;
    IGUIButton* MinButton = nullptr;
    IGUIButton* RestoreButton = nullptr;
};

} // namespace gui
} // namespace vantry
