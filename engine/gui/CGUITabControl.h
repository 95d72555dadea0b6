// CGUITab and CGUITabControl: the pages and the control that shows one of them. The control
// holds one reference on each listed tab; the list never holds empty entries (a tab entered
// with a number past the end goes to the end, renumbered). Two scroll buttons appear when
// the tab buttons do not fit. Main thread only.
#pragma once

#include "engine/gui/IGUITab.h"
#include "engine/gui/IGUITabControl.h"

#include <vector>

namespace vantry {
namespace gui {

// Declared by name alone, which is enough for the pointers in this header; code that calls into
// them needs the full definitions.
class IGUIButton;
class IGUIFont;

// The page only. Its button in the tab row is drawn by the control, which asks the tab for its
// caption and text colour.
class CGUITab : public IGUITab
{
public:
    CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent,
            const core::rect<int>& rectangle, s32 id);

    s32 getNumber() const override { return Number; }
    // Stores the number without moving the tab in the control's list. The control calls it to keep
    // number and list place equal.
    void setNumber(s32 number) { Number = number; }
    void setDrawBackground(bool draw = true) override { DrawBackground = draw; }
    void setBackgroundColor(video::SColor color) override { BackColor = color; }
    bool isDrawingBackground() const override { return DrawBackground; }
    video::SColor getBackgroundColor() const override { return BackColor; }
    void setTextColor(video::SColor color) override { TextColor = color; }
    video::SColor getTextColor() const override { return TextColor; }

    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

private:
    // A negative number asks addTab to put the tab at the end of the list.
    s32 Number = -1;
    // While this is off, BackColor is kept but not painted.
    bool DrawBackground = false;
    video::SColor BackColor = video::SColor(0, 0, 0, 0);
    video::SColor TextColor = video::SColor(0, 0, 0, 255);
};

// Owns the list of tabs and the state of the button row. ActiveTab and CurrentScrollTabIndex are
// places in Tabs and move independently: scrolling does not change the page on show.
class CGUITabControl : public IGUITabControl
{
public:
    CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent,
                   const core::rect<int>& rectangle, bool fillBackground, bool border, s32 id);
    ~CGUITabControl() override;

    // Gives null without an environment or skin. The caller gets no reference of its own, so it
    // must grab the tab to keep it beyond the control's use.
    IGUITab* addTab(const wchar_t* caption, s32 id = -1) override;
    // Enters an existing tab; one already listed, or null, changes nothing.
    void addTab(CGUITab* tab);
    s32 getTabCount() const override { return s32(Tabs.size()); }
    IGUITab* getTab(s32 index) const override;
    bool setActiveTab(s32 index) override;
    bool setActiveTab(IGUIElement* tab) override;
    s32 getActiveTab() const override { return ActiveTab; }
    void setTabHeight(s32 height) override;
    s32 getTabHeight() const override { return TabHeight; }
    void setTabVerticalAlignment(EGUI_ALIGNMENT alignment) override;
    EGUI_ALIGNMENT getTabVerticalAlignment() const override { return VerticalAlignment; }
    void setTabExtraWidth(s32 extraWidth) override;
    s32 getTabExtraWidth() const override { return TabExtraWidth; }

    bool onEvent(const SEvent& event) override;
    void updateAbsolutePosition() override;
    void removeChild(IGUIElement* child) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    IGUIButton* getScrollLeftButton() const { return ScrollLeftButton; }
    IGUIButton* getScrollRightButton() const { return ScrollRightButton; }
    s32 getFirstShownTab() const { return CurrentScrollTabIndex; }
    bool isScrollControlShown() const { return ScrollControl; }

private:
    IGUIFont* font() const;
    s32 buttonWidth(const CGUITab* tab, IGUIFont* font) const;
    bool needScrollControl(s32 startIndex = 0, bool withScrollControl = false);
    void recalculateScrollBar();
    void scrollLeft();
    void scrollRight();
    bool selectTab(core::position2d<int> p);
    void drawTabButton(CGUITab* tab, bool active, const core::rect<int>& frame, IGUIFont* font);

    // Its order is the order of the buttons in the row.
    std::vector<CGUITab*> Tabs;
    // Place in Tabs, or -1 while no tab has been made active.
    s32 ActiveTab = -1;
    bool Border = false;
    bool FillBackground = false;
    // Result of the last recalculateScrollBar, which selectTab reads instead of measuring again.
    bool ScrollControl = false;
    s32 TabHeight = 0;
    EGUI_ALIGNMENT VerticalAlignment = EGUIA_UPPERLEFT;
    IGUIButton* ScrollLeftButton = nullptr;
    IGUIButton* ScrollRightButton = nullptr;
    // Width kept free for the scroll buttons at the right end; needScrollControl takes it off the
    // limit when asked to.
    s32 ScrollButtonSpace = 0;
    // First button drawn and tested for clicks. A value above 0 keeps the scroll buttons on show.
    s32 CurrentScrollTabIndex = 0;
    // Added to the caption's width, so it is also the width of a button with an empty caption.
    s32 TabExtraWidth = 20;
};

} // namespace gui
} // namespace vantry
