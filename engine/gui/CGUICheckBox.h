// CGUICheckBox: the check box widget.
#pragma once

#include "engine/gui/IGUICheckBox.h"

namespace vantry {
namespace gui {

// Keeps the checked state apart from the short-lived pressed state of a click in progress. Code
// that calls setChecked changes the value silently, while user input goes through toggle() and
// sends an event. CheckTime is handed to the skin as the start time of the check icon.
class CGUICheckBox : public IGUICheckBox
{
public:
    CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                 const core::rect<int>& rectangle);

    void setChecked(bool checked) override { Checked = checked; }
    bool isChecked() const override { return Checked; }
    bool onEvent(const SEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

private:
    // Inverts the state and tells the parent.
    void toggle();

    bool Pressed = false;
    bool Checked = false;
    u32 CheckTime = 0;
};

} // namespace gui
} // namespace vantry
