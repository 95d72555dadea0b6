// CGUISkin: the one skin class of all four skin types. The types differ in the colour table,
// three sizes, the gradient flag and a few drawing branches (the ember type). Every shape is a
// run of filled rectangles through the 2D drawing; only drawIcon uses a texture.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUISkin.h"

namespace vantry {
namespace video {
// A declaration is enough here because the header only passes and stores a driver pointer; code
// that calls the driver needs the full type.
class IVideoDriver;
} // namespace video

namespace gui {

// Mixes a towards b by t per channel in float, clamped, truncated.
video::SColor mixColor(video::SColor a, video::SColor b, f32 t);

// The colour, size and icon arrays have no initialisers in the class, while the pointers, the flag
// and the type do. Sizes and Icons are plain integers, so they hold indeterminate values until the
// constructor writes them, and no getter may read them before that.
class CGUISkin : public IGUISkin
{
public:
    CGUISkin(EGUI_SKIN_TYPE type, video::IVideoDriver* driver);
    ~CGUISkin() override;

    video::SColor getColor(EGUI_DEFAULT_COLOR color) const override;
    // A control may keep its own copy of a colour. CGUIStaticText copies EGDC_3D_FACE in its
    // constructor, so a later change does not reach its background, while its text colour is read
    // again at each draw.
    void setColor(EGUI_DEFAULT_COLOR which, video::SColor newColor) override;
    s32 getSize(EGUI_DEFAULT_SIZE size) const override;
    const wchar_t* getDefaultText(EGUI_DEFAULT_TEXT text) const override;
    void setDefaultText(EGUI_DEFAULT_TEXT which, const wchar_t* newText) override;
    void setSize(EGUI_DEFAULT_SIZE which, s32 size) override;
    IGUIFont* getFont(EGUI_DEFAULT_FONT which = EGDF_DEFAULT) const override;
    // CGUIStaticText compares the font it last wrapped with against the one in use when it draws,
    // so a wrapped label without an override font picks up a change made here at its next draw.
    void setFont(IGUIFont* font, EGUI_DEFAULT_FONT which = EGDF_DEFAULT) override;
    // Hands out the stored pointer without taking a reference. It is null until a bank is set, and
    // CGUISpinBox then falls back to text on its buttons.
    IGUISpriteBank* getSpriteBank() const override { return SpriteBank; }
    void setSpriteBank(IGUISpriteBank* bank) override;
    u32 getIcon(EGUI_DEFAULT_ICON icon) const override;
    // CGUISpinBox reads its two arrow indexes once, in its constructor, so a change made here
    // later does not reach spin boxes that already exist.
    void setIcon(EGUI_DEFAULT_ICON icon, u32 index) override;
    void draw3DButtonPaneStandard(IGUIElement* element, const core::rect<int>& rect,
                                  const core::rect<int>* clip = nullptr) override;
    void draw3DButtonPanePressed(IGUIElement* element, const core::rect<int>& rect,
                                 const core::rect<int>* clip = nullptr) override;
    // CGUIStaticText passes fillBackGround as false with a fully transparent colour, because it
    // has already painted its own background and wants the border alone.
    void draw3DSunkenPane(IGUIElement* element, video::SColor bgcolor, bool flat,
                          bool fillBackGround, const core::rect<int>& rect,
                          const core::rect<int>* clip = nullptr) override;
    core::rect<int> draw3DWindowBackground(IGUIElement* element, bool drawTitleBar,
                                           video::SColor titleBarColor,
                                           const core::rect<int>& rect,
                                           const core::rect<int>* clip = nullptr) override;
    void draw3DMenuPane(IGUIElement* element, const core::rect<int>& rect,
                        const core::rect<int>* clip = nullptr) override;
    void draw3DToolBar(IGUIElement* element, const core::rect<int>& rect,
                       const core::rect<int>* clip = nullptr) override;
    void draw3DTabButton(IGUIElement* element, bool active, const core::rect<int>& rect,
                         const core::rect<int>* clip = nullptr,
                         EGUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) override;
    void draw3DTabBody(IGUIElement* element, bool border, bool background,
                       const core::rect<int>& rect, const core::rect<int>* clip = nullptr,
                       s32 tabHeight = -1, EGUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) override;
    // Here loop defaults to false, while CGUISpriteBank::draw2DSprite defaults it to true, so pass
    // it explicitly where the difference matters.
    void drawIcon(IGUIElement* element, EGUI_DEFAULT_ICON icon,
                  const core::position2d<int> position, u32 starttime = 0, u32 currenttime = 0,
                  bool loop = false, const core::rect<int>* clip = nullptr) override;
    void draw2DRectangle(IGUIElement* element, const video::SColor& color,
                         const core::rect<int>& pos,
                         const core::rect<int>* clip = nullptr) override;
    EGUI_SKIN_TYPE getType() const override { return Type; }

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

private:
    void fill(video::SColor c, const core::rect<int>& r, const core::rect<int>* clip);
    void gradient(const core::rect<int>& r, video::SColor ul, video::SColor ur, video::SColor ll,
                  video::SColor lr, const core::rect<int>* clip);
    // Lines 1 to 6 of the window background, shared with the menu pane.
    void drawWindowFrame(const core::rect<int>& r, const core::rect<int>* clip);

    video::SColor Colors[EGDC_COUNT];
    // Valid indexes run from 0 to EGDS_COUNT - 1.
    s32 Sizes[EGDS_COUNT];
    u32 Icons[EGDI_COUNT];
    // The list names five slots. If EGDF_COUNT grows, the extra slots still start as null; if it
    // falls below five, this line no longer compiles.
    IGUIFont* Fonts[EGDF_COUNT] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    IGUISpriteBank* SpriteBank = nullptr;
    core::stringw Texts[EGDT_COUNT];
    video::IVideoDriver* Driver = nullptr;
    bool UseGradient = false;
    EGUI_SKIN_TYPE Type = EGST_UNKNOWN;
};

} // namespace gui
} // namespace vantry
