// IGUITabControl: a row of tab buttons over a body; only the active tab's page is visible.
// Raises TAB_CHANGED when another tab becomes active.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class IGUITab;

class IGUITabControl : public IGUIElement
{
public:
    IGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_TAB_CONTROL, environment, parent, id, rectangle)
    {
    }

    // A new page, a child of the control; null without a skin.
    virtual IGUITab* addTab(const wchar_t* caption, s32 id = -1) = 0;
    virtual s32 getTabCount() const = 0;
    virtual IGUITab* getTab(s32 index) const = 0;
    virtual bool setActiveTab(s32 index) = 0;
    virtual bool setActiveTab(IGUIElement* tab) = 0;
    virtual s32 getActiveTab() const = 0;
    virtual void setTabHeight(s32 height) = 0;
    virtual s32 getTabHeight() const = 0;
    // upperLeft: the row along the top edge; any other value: along the bottom.
    virtual void setTabVerticalAlignment(EGUI_ALIGNMENT alignment) = 0;
    virtual EGUI_ALIGNMENT getTabVerticalAlignment() const = 0;
    virtual void setTabExtraWidth(s32 extraWidth) = 0;
    virtual s32 getTabExtraWidth() const = 0;
};

} // namespace gui
} // namespace vantry
