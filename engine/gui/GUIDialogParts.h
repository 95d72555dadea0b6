// What the file open and colour select dialogs share: their title-bar close button and their
// OK and Cancel buttons (sub-elements anchored to the right edge, each held with one extra
// reference by the dialog), the window frame with the title, and dragging by the pointer
// within the parent.
#pragma once

#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/gui/IGUISkin.h"

namespace vantry {

struct SEvent;

namespace gui {

class IGUIButton;
class IGUIElement;

// The close button at the right of the title bar, with the skin's close icon; the tool tip is
// the skin's text or "Close". Null without an environment.
IGUIButton* addDialogCloseButton(IGUIElement* dialog);
// A text button (the skin's text, or the fallback) at the rectangle, relative to the dialog.
IGUIButton* addDialogButton(IGUIElement* dialog, const core::rect<int>& rectangle,
                            EGUI_DEFAULT_TEXT text, const wchar_t* fallback);
// A dialog of the size, centred in the parent (relative to it; at the origin without one).
core::rect<int> dialogRectangleCentredIn(const IGUIElement* parent, s32 width, s32 height);
// The window background, and the title left-aligned in the title bar clear of the close
// button. Nothing without a skin.
void drawDialogFrame(IGUIElement* dialog, const wchar_t* title);

// Dragging a dialog: a left press starts it, the release ends it, each move inside the parent
// moves the dialog by the distance since the last accepted position.
struct SDialogDrag
{
    core::position2d<int> Start = core::position2d<int>(0, 0);
    bool Dragging = false;

    // True when the mouse event was the drag's (taken); the dialog is not focused here.
    bool onMouse(IGUIElement* dialog, const SEvent& event);
};

} // namespace gui
} // namespace vantry
