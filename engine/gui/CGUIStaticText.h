// CGUIStaticText: the static text widget.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUIStaticText.h"

#include <vector>

namespace vantry {
namespace gui {

// Keeps the widget's look in fields of its own. The setters with a body here store a value and do
// nothing more, while those declared without one are defined apart from the class.
class CGUIStaticText : public IGUIStaticText
{
public:
    CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment,
                   IGUIElement* parent, s32 id, const core::rect<int>& rectangle,
                   bool background = false);
    ~CGUIStaticText() override;

    void draw() override;
    void setOverrideFont(IGUIFont* font = nullptr) override;
    // Hands back the stored pointer as it is, null while no override has been set, so test it
    // before use.
    IGUIFont* getOverrideFont() const override { return OverrideFont; }
    void setOverrideColor(video::SColor color) override;
    const video::SColor& getOverrideColor() const override { return OverrideColor; }
    // Leaves OverrideColor as it is, so a colour can be switched off and on again without being
    // given anew.
    void enableOverrideColor(bool enable) override { OverrideColorEnabled = enable; }
    bool isOverrideColorEnabled() const override { return OverrideColorEnabled; }
    void setBackgroundColor(video::SColor color) override;
    void setDrawBackground(bool draw) override { Background = draw; }
    void setDrawBorder(bool draw) override { Border = draw; }
    void setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical) override;
    void setWordWrap(bool enable) override;
    bool isWordWrapEnabled() const override { return WordWrap; }
    s32 getTextHeight() const override;
    s32 getTextWidth() const override;
    void setText(const wchar_t* text) override;
    void updateAbsolutePosition() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // A reference to the widget's own vector, not a copy: it must not outlive the widget, and
    // elements held from it may go stale when the vector is filled again.
    const std::vector<core::stringw>& getBrokenText() const { return BrokenText; }
    video::SColor getBackgroundColor() const { return BGColor; }

private:
    void breakText();
    IGUIFont* fontInUse() const;
    s32 lineHeight(IGUIFont* font) const;

    std::vector<core::stringw> BrokenText;
    bool Border = false;
    EGUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT VAlign = EGUIA_UPPERLEFT;
    // Kept apart from OverrideColor, which therefore has a value to return even while the override
    // is off.
    bool OverrideColorEnabled = false;
    bool WordWrap = false;
    bool Background = false;
    video::SColor OverrideColor = video::SColor(255, 255, 255, 101);
    video::SColor BGColor = video::SColor(210, 210, 210, 101);
    IGUIFont* OverrideFont = nullptr;
    IGUIFont* LastBreakFont = nullptr;
};

} // namespace gui
} // namespace vantry
