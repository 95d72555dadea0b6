/*
 * Builds a number field from an edit box and two buttons, keeping the number only as text. A
 * button click reads the text, adds or subtracts the step, prints the result and clamps it; Enter
 * clamps what was typed. Both paths then send a change event to the listener. Because clamping
 * reads the printed text back, printing has to come first, and the number of decimal places limits
 * the precision that survives. Without an environment the parts stay null, so the methods check
 * for them.
 */
#include "engine/gui/CGUISpinBox.h"

#include "engine/core/SEvent.h"
#include "engine/core/fast_atof.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEditBox.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUISkin.h"
#include "engine/io/IAttributes.h"

#include <cwchar>
#include <string>

namespace vantry {
namespace gui {

namespace {

// A sub-element that follows the spin box's right edge.
void makePart(IGUIElement* part, EGUI_ALIGNMENT top, EGUI_ALIGNMENT bottom)
{
    // The spin box keeps its own reference on each part, which its destructor drops.
    part->grab();
    part->setSubElement(true);
    part->setTabStop(false);
    // Both the left and right edges are tied to the parent's right edge, so the part moves on a
    // resize but keeps its width.
    part->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, top, bottom);
}

} // namespace

CGUISpinBox::CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent,
                         s32 id, const core::rect<int>& rectangle)
    : IGUISpinBox(environment, parent, id, rectangle)
{
    // With no environment nothing can be created. The part pointers keep their null defaults,
    // which the destructor and the text methods allow for.
    if (!Environment)
        return;
    IGUISkin* skin = Environment->getSkin();
    const s32 b = skin ? skin->getSize(EGDS_SCROLLBAR_SIZE) : 16;
    IGUISpriteBank* bank = skin ? skin->getSpriteBank() : nullptr;
    const s32 W = rectangle.getWidth();
    const s32 H = rectangle.getHeight();

    // Coordinates are relative to the spin box. With W = 100, H = 20 and b = 16, this button gets
    // (84, 11, 100, 20), the upper one (84, 0, 100, 10) and the edit box (0, 0, 83, 20), which
    // leaves a one-pixel gap between the parts. Both buttons have the id -1, so onEvent tells them
    // apart by pointer.
    ButtonSpinDown = Environment->addButton(core::rect<int>(W - b, H / 2 + 1, W, H), this, -1,
                                            nullptr, nullptr);
    makePart(ButtonSpinDown, EGUIA_CENTER, EGUIA_LOWERRIGHT);
    ButtonSpinUp =
        Environment->addButton(core::rect<int>(W - b, 0, W, H / 2), this, -1, nullptr, nullptr);
    makePart(ButtonSpinUp, EGUIA_UPPERLEFT, EGUIA_CENTER);
    if (bank) {
        const video::SColor c = skin->getColor(EGDC_WINDOW_SYMBOL);
        const s32 down = s32(skin->getIcon(EGDI_SMALL_CURSOR_DOWN));
        const s32 up = s32(skin->getIcon(EGDI_SMALL_CURSOR_UP));
        ButtonSpinDown->setSpriteBank(bank);
        // The same arrow is set for the raised and the pressed state, so it stays visible while
        // the button is held.
        ButtonSpinDown->setSprite(EGBS_BUTTON_UP, down, c);
        ButtonSpinDown->setSprite(EGBS_BUTTON_DOWN, down, c);
        ButtonSpinUp->setSpriteBank(bank);
        ButtonSpinUp->setSprite(EGBS_BUTTON_UP, up, c);
        ButtonSpinUp->setSprite(EGBS_BUTTON_DOWN, up, c);
    } else {
        ButtonSpinDown->setText(L"-");
        ButtonSpinUp->setText(L"+");
    }

    // The starting text goes in as given. It is neither formatted nor clamped until a setter, a
    // button click or Enter does so.
    EditBox = Environment->addEditBox(text, core::rect<int>(0, 0, W - 1 - b, H), true, this, -1);
    EditBox->grab();
    EditBox->setSubElement(true);
    EditBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
}

CGUISpinBox::~CGUISpinBox()
{
    if (ButtonSpinUp)
        ButtonSpinUp->drop();
    if (ButtonSpinDown)
        ButtonSpinDown->drop();
    if (EditBox)
        EditBox->drop();
}

void CGUISpinBox::showValue(f32 value)
{
    if (!EditBox)
        return;
    wchar_t buffer[99];
    // swprintf returns a negative number when the result and its terminator do not fit in the
    // buffer; the old text then stays.
    const int n = std::swprintf(buffer, 99, FormatString.c_str(), double(value));
    if (n < 0)
        return;
    EditBox->setText(buffer);
}

void CGUISpinBox::setValue(f32 value)
{
    // Print before checking, since the check reads the text. With a range of 0 to 10 and no
    // decimal places, 12 is printed as "12", read back and replaced by "10". No event is sent from
    // here.
    showValue(value);
    verifyValueRange();
}

f32 CGUISpinBox::getValue() const
{
    // The result is the printed number, not the one passed to setValue: with two decimal places,
    // 0.126 is shown as "0.13" and reads back as 0.13.
    const wchar_t* text = EditBox ? EditBox->getText() : nullptr;
    if (!text)
        return 0.f;
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p)
        narrow += char(u32(*p) & 0xFF);
    // The engine's number reader: it also takes an exponent straight after the integer digits,
    // as printf's %g writes one, so "1e3" reads 1000 here, not 1.
    f32 value = 0.f;
    core::fast_atof_move(narrow.c_str(), value);
    return value;
}

// One clamp, no check of the printed bound: a bound that does not read back as itself (0.04
// with one decimal place) leaves the printed value, it does not try again.
void CGUISpinBox::verifyValueRange()
{
    const f32 v = getValue();
    if (v < RangeMin)
        showValue(RangeMin);
    else if (v > RangeMax)
        showValue(RangeMax);
}

void CGUISpinBox::setRange(f32 min, f32 max)
{
    RangeMin = min;
    // Keeps RangeMin no greater than RangeMax: setRange(5, 2) becomes 5 to 5.
    RangeMax = max < min ? min : max;
    verifyValueRange();
}

// Past 40 places the printed value of the largest float no longer fits the 99-character
// buffer.
void CGUISpinBox::setDecimalPlaces(s32 places)
{
    // Anything below -1 counts as -1, which selects plain "%f" with its six places; 2 gives
    // "%.2f".
    DecimalPlaces = places < -1 ? -1 : (places > 40 ? 40 : places);
    if (DecimalPlaces == -1)
        FormatString = L"%f";
    else
        FormatString = L"%." + core::stringw(std::to_wstring(DecimalPlaces).c_str()) + L"f";
    // Reprints the current number in the new format. Digits dropped here are gone: 1.256 at two
    // places becomes "1.26", and going back to -1 shows "1.260000".
    setValue(getValue());
}

void CGUISpinBox::reportChange()
{
    // Sent after the text is final, so a listener that calls getValue sees the clamped number.
    sendGUIEvent(EGUI_EVENT_SPINBOX_CHANGED);
}

bool CGUISpinBox::onEvent(const SEvent& event)
{
    if (IsEnabled && event.EventType == EET_GUI_EVENT) {
        const IGUIElement* caller = event.GUIEvent.Caller;
        const s32 kind = event.GUIEvent.EventType;
        if (kind == EGUI_EVENT_BUTTON_CLICKED && caller &&
            (caller == ButtonSpinUp || caller == ButtonSpinDown)) {
            const f32 step = caller == ButtonSpinUp ? StepSize : -StepSize;
            // With a value of 9.5, a step of 1 and a maximum of 10, this prints 10.5 and then
            // clamps to 10. The event follows even when the value was already at its limit.
            setValue(getValue() + step);
            reportChange();
            return true;
        }
        if (kind == EGUI_EVENT_EDITBOX_ENTER && caller && caller == EditBox) {
            // Text within the range is left as typed: "5" is not rewritten as "5.000000".
            verifyValueRange();
            reportChange();
            return true;
        }
    }
    return IGUIElement::onEvent(event);
}

void CGUISpinBox::setText(const wchar_t* text)
{
    if (EditBox)
        EditBox->setText(text);
    // Reads the new text as a number and prints it in the current format, so "7" becomes
    // "7.000000" by default.
    setValue(getValue());
    verifyValueRange();
}

const wchar_t* CGUISpinBox::getText() const
{
    return EditBox ? EditBox->getText() : L"";
}

void CGUISpinBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addFloat("Min", getMin(), false);
    out->addFloat("Max", getMax(), false);
    out->addFloat("Step", getStepSize(), false);
    out->addInt("DecimalPlaces", DecimalPlaces, false);
}

void CGUISpinBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    // The range is applied with the format still in force; setDecimalPlaces comes last and
    // reprints and clamps the value in the restored format.
    setRange(in->getFloat("Min"), in->getFloat("Max"));
    setStepSize(in->getFloat("Step"));
    setDecimalPlaces(in->getInt("DecimalPlaces"));
}

} // namespace gui
} // namespace vantry
