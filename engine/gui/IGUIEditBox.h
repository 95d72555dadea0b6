// IGUIEditBox: an editable text on one line or several, with a cursor, a mark, clipboard
// access, password masking and word wrap. Return in a single-line box raises EDITBOX_ENTER.
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace gui {

class IGUIFont;

class IGUIEditBox : public IGUIElement
{
public:
    IGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_EDIT_BOX, environment, parent, id, rectangle)
    {
    }

    // Null goes back to the skin's default font.
    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    // Also turns the override colour on.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    virtual void setDrawBorder(bool border) = 0;
    virtual void setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical) = 0;
    virtual void setWordWrap(bool enable) = 0;
    virtual bool isWordWrapEnabled() const = 0;
    virtual void setMultiLine(bool enable) = 0;
    virtual bool isMultiLineEnabled() const = 0;
    virtual void setAutoScroll(bool enable) = 0;
    virtual bool isAutoScrollEnabled() const = 0;
    // A password box is single-line and never copies its text anywhere (clipboard, files).
    virtual void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') = 0;
    virtual bool isPasswordBox() const = 0;
    virtual core::dimension2d<int> getTextDimension() = 0;
    // 0: no limit. A longer text is cut at once.
    virtual void setMax(u32 max) = 0;
    virtual u32 getMax() const = 0;
};

} // namespace gui
} // namespace vantry
