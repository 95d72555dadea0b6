// CGUIScrollBar: the scroll bar widget. Its arrow buttons are sub-elements; timed steps of a
// held tray press run from draw on the real clock.
#pragma once

#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIScrollBar.h"

namespace vantry {
namespace gui {

class IGUIButton;

class CGUIScrollBar : public IGUIScrollBar
{
public:
    CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                  const core::rect<int>& rectangle, bool noclip = false);
    ~CGUIScrollBar() override;

    bool onEvent(const SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;
    s32 getMax() const override { return Max; }
    void setMax(s32 max) override;
    s32 getSmallStep() const override { return SmallStep; }
    void setSmallStep(s32 step) override
    {
        // Zero or less falls back to the default 10, so a step is at least 1.
        SmallStep = step > 0 ? (step < MAX_GUI_TOTAL ? step : MAX_GUI_TOTAL) : 10;
    }
    s32 getLargeStep() const override { return LargeStep; }
    void setLargeStep(s32 step) override
    {
        // Same rule with its own default: -5 gives 50.
        LargeStep = step > 0 ? (step < MAX_GUI_TOTAL ? step : MAX_GUI_TOTAL) : 50;
    }
    s32 getPos() const override { return Pos; }
    void setPos(s32 pos) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // The position under a screen point (not clamped); 0 when the tray leaves no room.
    s32 getPosFromMousePos(s32 x, s32 y) const;
    void refreshControls();
    IGUIButton* getUpButton() const { return UpButton; }
    IGUIButton* getDownButton() const { return DownButton; }
    const core::rect<int>& getSliderRect() const { return SliderRect; }

private:
    s32 thickness() const;
    s32 length() const;
    void updateSlider();
    void sendChanged();

    IGUIButton* UpButton = nullptr;
    IGUIButton* DownButton = nullptr;
    // Screen rectangle of the slider as last drawn; empty until the first draw.
    core::rect<int> SliderRect = core::rect<int>(0, 0, 0, 0);
    // Set by a press on the bar, cleared by release or loss of focus.
    bool Dragging = false;
    bool Horizontal = false;
    // While Dragging, this flag means Pos follows the pointer, and TrayClick means draw pages
    // towards DesiredPos. Both are false while a tray press is held outside the bar.
    bool DraggedBySlider = false;
    bool TrayClick = false;
    s32 Pos = 0;
    // Pixels from the end of the first button to the slider's centre, derived from Pos.
    s32 DrawPos = 0;
    s32 DrawHeight = 0;
    // setMax keeps this from going negative, and Pos stays within 0..Max.
    s32 Max = 100;
    s32 SmallStep = 10;
    s32 LargeStep = 50;
    // Target of a tray press, unclamped until setPos receives it.
    s32 DesiredPos = 0;
    // Real-clock time of the last paging step, in milliseconds.
    u32 LastChange = 0;
};

} // namespace gui
} // namespace vantry
