// CGUIMessageBox: a window with a word-wrapped message and up to four answer buttons (OK,
// Cancel, Yes, No). It sizes itself to the text, answers its parent with one message-box
// event and removes itself.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/CGUIWindow.h"

namespace vantry {
namespace gui {

class IGUIStaticText;

enum EGUI_MESSAGEBOX_FLAG : s32
{
    EGUI_MESSAGEBOX_FLAG_OK = 1,
    EGUI_MESSAGEBOX_FLAG_CANCEL = 2,
    EGUI_MESSAGEBOX_FLAG_YES = 4,
    EGUI_MESSAGEBOX_FLAG_NO = 8,
};

class CGUIMessageBox : public CGUIWindow
{
public:
    CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* text,
                   s32 flags, IGUIElement* parent, s32 id, const core::rect<int>& rectangle);
    ~CGUIMessageBox() override;

    bool onEvent(const SEvent& event) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void refreshControls();
    IGUIButton* getAnswerButton(EGUI_MESSAGEBOX_FLAG flag) const;
    IGUIStaticText* getStaticText() const { return StaticText; }

private:
    bool answer(EGUI_EVENT_TYPE kind);

    IGUIButton* OkButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    IGUIButton* YesButton = nullptr;
    IGUIButton* NoButton = nullptr;
    IGUIStaticText* StaticText = nullptr;
    s32 Flags = 0;
    core::stringw MessageText;
    bool Pressed = false;
};

} // namespace gui
} // namespace vantry
