// CGUISpinBox: an edit box and two small buttons at its right edge. The value lives only in
// the edit box's text: read with the engine's number reader, written with a "%f" format that
// follows the decimal places. Setting a value clamps it once to the range (no re-check of
// the formatted bound, so a bound that does not read back as itself cannot loop). Main
// thread only.
#pragma once

#include "engine/gui/IGUISpinBox.h"

#include <cfloat>

namespace vantry {
namespace gui {

class IGUIButton;

class CGUISpinBox : public IGUISpinBox
{
public:
    CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<int>& rectangle);
    ~CGUISpinBox() override;

    IGUIEditBox* getEditBox() const override { return EditBox; }
    void setValue(f32 value) override;
    f32 getValue() const override;
    void setRange(f32 min, f32 max) override;
    f32 getMin() const override { return RangeMin; }
    f32 getMax() const override { return RangeMax; }
    void setStepSize(f32 step = 1.f) override { StepSize = step; }
    void setDecimalPlaces(s32 places) override;
    f32 getStepSize() const override { return StepSize; }
    void verifyValueRange();

    bool onEvent(const SEvent& event) override;
    void setText(const wchar_t* text) override;
    const wchar_t* getText() const override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    IGUIButton* getUpButton() const { return ButtonSpinUp; }
    IGUIButton* getDownButton() const { return ButtonSpinDown; }
    const core::stringw& getFormatText() const { return FormatString; }

private:
    // Writes the value with the format; leaves the text as it is when it cannot be printed.
    void showValue(f32 value);
    void reportChange();

    IGUIEditBox* EditBox = nullptr;
    IGUIButton* ButtonSpinUp = nullptr;
    IGUIButton* ButtonSpinDown = nullptr;
    f32 StepSize = 1.f;
    f32 RangeMin = -FLT_MAX;
    f32 RangeMax = FLT_MAX;
    core::stringw FormatString = L"%f";
    s32 DecimalPlaces = -1;
};

} // namespace gui
} // namespace vantry
