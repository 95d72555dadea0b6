// CGUIColorSelectDialog: the colour select dialog: a title bar with a close button, OK and
// Cancel, the colour ring (the texture "#colorring", made once and then found by name) and
// seven rows A, R, G, B, H, S, L of an edit box and a scroll bar; moving a row's bar writes
// its value into the row's box. OK and Cancel report to the parent (with the file dialog's
// event kinds) before the dialog removes itself; it keeps no colour. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/GUIDialogParts.h"
#include "engine/gui/IGUIColorSelectDialog.h"

#include <vector>

namespace vantry {
namespace video {
class CImage;
class ITexture;
} // namespace video

namespace gui {

class IGUIButton;
class IGUIEditBox;
class IGUIImage;
class IGUIScrollBar;

class CGUIColorSelectDialog : public IGUIColorSelectDialog
{
public:
    // A null title counts as empty; the dialog centres itself in its parent.
    CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment,
                          IGUIElement* parent, s32 id);
    ~CGUIColorSelectDialog() override;

    bool onEvent(const SEvent& event) override;
    void draw() override;

    // The ring's pixels (A8R8G8B8) at size x size, computed at size x supersample and scaled
    // down with a box filter.
    static intrusive_ptr<video::CImage> makeColorRingImage(s32 size, s32 supersample);

    IGUIButton* getOKButton() const { return OKButton; }
    IGUIButton* getCancelButton() const { return CancelButton; }
    IGUIButton* getCloseButton() const { return CloseButton; }
    IGUIEditBox* getEditBox(u32 row) const;
    IGUIScrollBar* getScrollBar(u32 row) const;
    IGUIImage* getRingImage() const { return RingImage; }
    const intrusive_ptr<video::ITexture>& getRingTexture() const { return RingTexture; }

private:
    struct SBatteryItem
    {
        IGUIEditBox* Edit = nullptr;
        IGUIScrollBar* Scrollbar = nullptr;
    };

    void buildColorRing(s32 size, s32 supersample);
    bool reportAndRemove(EGUI_EVENT_TYPE kind);

    SDialogDrag Drag;
    IGUIButton* CloseButton = nullptr;
    IGUIButton* OKButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    std::vector<SBatteryItem> Battery;
    IGUIImage* RingImage = nullptr;
    intrusive_ptr<video::ITexture> RingTexture;
};

} // namespace gui
} // namespace vantry
