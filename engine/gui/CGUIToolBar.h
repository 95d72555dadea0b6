// CGUIToolBar: the tool bar widget.
#pragma once

#include "engine/gui/IGUIToolBar.h"

namespace vantry {
namespace gui {

// Keeps no list of its buttons: they are ordinary child elements, and the only state added here is
// where the next one goes.
class CGUIToolBar : public IGUIToolBar
{
public:
    CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<int>& rectangle);

    IGUIButton* addButton(s32 id = -1, const wchar_t* text = nullptr,
                          const wchar_t* tooltiptext = nullptr,
                          const intrusive_ptr<video::ITexture>& img = nullptr,
                          const intrusive_ptr<video::ITexture>& pressedimg = nullptr,
                          bool isPushButton = false, bool useAlphaChannel = false) override;
    bool onEvent(const SEvent& event) override;
    void updateAbsolutePosition() override;
    void draw() override;

private:
    // Right edge of the last button, relative to the bar. Removing a button does not move it back,
    // so the freed room stays empty.
    s32 ButtonX = 5;
};

} // namespace gui
} // namespace vantry
