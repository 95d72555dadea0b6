// CGUIEditBox: the GUI's text-entry field. The text is the element's text; positions are
// character indices (the cursor at p stands before character p). Lines are rebuilt by
// breakText in word-wrap or multi-line mode; a lookup into an empty line list treats the
// whole text as one line, and every cursor or mark position past the end counts as the end.
// Used by the spin box and the colour dialog. Main thread only.
#pragma once

#include "engine/gui/IGUIEditBox.h"

#include <vector>

namespace vantry {

class IOSOperator;

namespace gui {

class CGUIEditBox : public IGUIEditBox
{
public:
    CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment,
                IGUIElement* parent, s32 id, const core::rect<int>& rectangle);
    ~CGUIEditBox() override;

    void setOverrideFont(IGUIFont* font = nullptr) override;
    void setOverrideColor(video::SColor color) override;
    void enableOverrideColor(bool enable) override { OverrideColorEnabled = enable; }
    void setDrawBorder(bool border) override { Border = border; }
    void setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical) override;
    void setWordWrap(bool enable) override;
    bool isWordWrapEnabled() const override { return WordWrap; }
    void setMultiLine(bool enable) override;
    bool isMultiLineEnabled() const override { return MultiLine; }
    void setAutoScroll(bool enable) override { AutoScroll = enable; }
    bool isAutoScrollEnabled() const override { return AutoScroll; }
    void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') override;
    bool isPasswordBox() const override { return PasswordBox; }
    core::dimension2d<int> getTextDimension() override;
    void setMax(u32 max) override;
    u32 getMax() const override { return Max; }

    bool onEvent(const SEvent& event) override;
    void updateAbsolutePosition() override;
    void draw() override;
    void setText(const wchar_t* text) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // For tests and the widgets built on the box.
    s32 getCursorPosition() const { return CursorPos; }
    s32 getMarkBegin() const { return MarkBegin; }
    s32 getMarkEnd() const { return MarkEnd; }
    s32 getHScrollPos() const { return HScrollPos; }
    s32 getVScrollPos() const { return VScrollPos; }
    u32 getBlinkStartTime() const { return BlinkStartTime; }
    const std::vector<core::stringw>& getBrokenText() const { return BrokenText; }
    const std::vector<s32>& getBrokenTextPositions() const { return BrokenTextPositions; }

private:
    IGUIFont* font() const;
    s32 textLength() const { return s32(Text.size()); }
    s32 clampPos(s32 pos) const;
    bool marked() const { return MarkBegin != MarkEnd; }
    s32 markLow() const;
    s32 markHigh() const;
    void clearMark() { MarkBegin = MarkEnd = 0; }
    s32 widthOf(const core::stringw& text, s32 count) const;
    bool multi() const { return WordWrap || MultiLine; }
    s32 lineCount() const;
    core::stringw lineText(s32 line) const;
    s32 lineStart(s32 line) const;
    void removeMarked();

    void breakText();
    void setTextRect(s32 line);
    s32 getLineFromPos(s32 pos) const;
    s32 getCursorPos(s32 x, s32 y);
    void calculateScrollPos();
    void inputChar(wchar_t c);
    bool processKey(const SEvent& event);
    bool processControlKey(const SEvent& event);
    bool processLineKey(const SEvent& event, bool up);
    bool processMouse(const SEvent& event);
    void drawText(IGUIFont* f, const wchar_t* text, video::SColor colour,
                  const core::rect<int>& clip);

    bool MouseMarking = false;
    bool Border = false;
    bool OverrideColorEnabled = false;
    s32 MarkBegin = 0;
    s32 MarkEnd = 0;
    video::SColor OverrideColor = video::SColor(255, 255, 255, 101);
    IGUIFont* OverrideFont = nullptr;
    IGUIFont* LastBreakFont = nullptr;
    IOSOperator* Operator = nullptr;
    u32 BlinkStartTime = 0;
    s32 CursorPos = 0;
    s32 HScrollPos = 0;
    s32 VScrollPos = 0;
    u32 Max = 0;
    bool WordWrap = false;
    bool MultiLine = false;
    bool AutoScroll = true;
    bool PasswordBox = false;
    wchar_t PasswordChar = L'*';
    EGUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
    EGUI_ALIGNMENT VAlign = EGUIA_CENTER;
    std::vector<core::stringw> BrokenText;
    std::vector<s32> BrokenTextPositions;
    core::rect<int> CurrentTextRect = core::rect<int>(0, 0, 1, 1);
    core::rect<int> FrameRect = core::rect<int>(0, 0, 0, 0);
};

} // namespace gui
} // namespace vantry
