// IGUISkin: where every element takes its look: 21 colours, 10 sizes, 8 default texts, 23
// icons (sprite numbers in the skin's sprite bank), 5 fonts, and the drawing of the standard 3D
// shapes as plain rectangle fills. Counted; the attribute exchange writes the tables.
#pragma once

#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/gui/EGUIElementTypes.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace gui {

// Forward declarations are enough because this header names these classes only through pointers.
// Code that calls into an element, font or sprite bank has to include that class's own header.
class IGUIElement;
class IGUIFont;
class IGUISpriteBank;

// The fixed s32 base makes a cast from any stored s32 well defined, but the result may still match
// no enumerator, so check it against the count before using it as an index.
enum EGUI_SKIN_TYPE : s32
{
    EGST_WINDOWS_CLASSIC = 0,
    EGST_WINDOWS_METALLIC,
    EGST_EMBER,
    // Sits before the count, so EGST_COUNT is 4 and a loop up to it visits this value too.
    EGST_UNKNOWN,
    EGST_COUNT
};
// Declared without a length, so sizeof cannot give the number of entries here; the bound has to
// come from elsewhere.
extern const char* const GUISkinTypeNames[];

// The values run without gaps from 0, so EGDC_ICON_HIGH_LIGHT is 20 and EGDC_COUNT is 21. An entry
// inserted in the middle renumbers all later ones, and anything ordered by these values must shift
// with it.
enum EGUI_DEFAULT_COLOR : s32
{
    EGDC_3D_DARK_SHADOW = 0,
    EGDC_3D_SHADOW,
    EGDC_3D_FACE,
    EGDC_3D_HIGH_LIGHT,
    EGDC_3D_LIGHT,
    EGDC_ACTIVE_BORDER,
    EGDC_ACTIVE_CAPTION,
    EGDC_APP_WORKSPACE,
    EGDC_BUTTON_TEXT,
    EGDC_GRAY_TEXT,
    EGDC_HIGH_LIGHT,
    EGDC_HIGH_LIGHT_TEXT,
    EGDC_INACTIVE_BORDER,
    EGDC_INACTIVE_CAPTION,
    EGDC_TOOLTIP,
    EGDC_TOOLTIP_BACKGROUND,
    EGDC_SCROLLBAR,
    EGDC_WINDOW,
    EGDC_WINDOW_SYMBOL,
    EGDC_ICON,
    EGDC_ICON_HIGH_LIGHT,
    // The number of colours, not a colour; the type lets it be passed to getColor, so callers have
    // to keep it out.
    EGDC_COUNT
};
extern const char* const GUISkinColorNames[];

enum EGUI_DEFAULT_SIZE : s32
{
    EGDS_SCROLLBAR_SIZE = 0,
    EGDS_MENU_HEIGHT,
    EGDS_WINDOW_BUTTON_WIDTH,
    EGDS_CHECK_BOX_WIDTH,
    EGDS_MESSAGE_BOX_WIDTH,
    EGDS_MESSAGE_BOX_HEIGHT,
    EGDS_BUTTON_WIDTH,
    // draw3DTabBody falls back to this size when its tabHeight is -1.
    EGDS_BUTTON_HEIGHT,
    EGDS_TEXT_DISTANCE_X,
    EGDS_TEXT_DISTANCE_Y,
    EGDS_COUNT
};
extern const char* const GUISkinSizeNames[];

enum EGUI_DEFAULT_TEXT : s32
{
    EGDT_MSG_BOX_OK = 0,
    EGDT_MSG_BOX_CANCEL,
    EGDT_MSG_BOX_YES,
    EGDT_MSG_BOX_NO,
    EGDT_WINDOW_CLOSE,
    EGDT_WINDOW_MAXIMIZE,
    EGDT_WINDOW_MINIMIZE,
    EGDT_WINDOW_RESTORE,
    EGDT_COUNT
};
extern const char* const GUISkinTextNames[];

// These values name a role, not a sprite: EGDI_WINDOW_CLOSE is 2, while the sprite number set for
// it can be any u32.
enum EGUI_DEFAULT_ICON : s32
{
    EGDI_WINDOW_MAXIMIZE = 0,
    EGDI_WINDOW_RESTORE,
    EGDI_WINDOW_CLOSE,
    EGDI_WINDOW_MINIMIZE,
    EGDI_WINDOW_RESIZE,
    EGDI_CURSOR_UP,
    EGDI_CURSOR_DOWN,
    EGDI_CURSOR_LEFT,
    EGDI_CURSOR_RIGHT,
    EGDI_MENU_MORE,
    EGDI_CHECK_BOX_CHECKED,
    EGDI_DROP_DOWN,
    EGDI_SMALL_CURSOR_UP,
    EGDI_SMALL_CURSOR_DOWN,
    EGDI_RADIO_BUTTON_CHECKED,
    EGDI_MORE_LEFT,
    EGDI_MORE_RIGHT,
    EGDI_MORE_UP,
    EGDI_MORE_DOWN,
    EGDI_EXPAND,
    EGDI_COLLAPSE,
    EGDI_FILE,
    EGDI_DIRECTORY,
    EGDI_COUNT
};
extern const char* const GUISkinIconNames[];

enum EGUI_DEFAULT_FONT : s32
{
    // Has to stay 0, since getFont answers font 0 for a kind that has no font of its own.
    EGDF_DEFAULT = 0,
    EGDF_BUTTON,
    EGDF_WINDOW,
    EGDF_MENU,
    EGDF_TOOLTIP,
    EGDF_COUNT
};

// With the virtual base, a skin that also reaches IAttributeExchangingObject by another path holds
// it once, and the most derived class constructs it.
class IGUISkin : public virtual io::IAttributeExchangingObject
{
public:
    // Returned by value, so altering the result leaves the skin as it was until setColor is
    // called.
    virtual video::SColor getColor(EGUI_DEFAULT_COLOR color) const = 0;
    virtual void setColor(EGUI_DEFAULT_COLOR which, video::SColor newColor) = 0;
    virtual s32 getSize(EGUI_DEFAULT_SIZE size) const = 0;
    virtual const wchar_t* getDefaultText(EGUI_DEFAULT_TEXT text) const = 0;
    virtual void setDefaultText(EGUI_DEFAULT_TEXT which, const wchar_t* newText) = 0;
    virtual void setSize(EGUI_DEFAULT_SIZE which, s32 size) = 0;
    // A kind without a font of its own answers font 0 (which may be null).
    virtual IGUIFont* getFont(EGUI_DEFAULT_FONT which = EGDF_DEFAULT) const = 0;
    // The font comes first so that the kind can be omitted. setFont(font) then sets font 0, which
    // also changes the look of each kind still relying on the fallback.
    virtual void setFont(IGUIFont* font, EGUI_DEFAULT_FONT which = EGDF_DEFAULT) = 0;
    virtual IGUISpriteBank* getSpriteBank() const = 0;
    // Icon numbers refer to sprites in this bank, so after a change of bank the same numbers pick
    // sprites from the new one.
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual u32 getIcon(EGUI_DEFAULT_ICON icon) const = 0;
    virtual void setIcon(EGUI_DEFAULT_ICON icon, u32 index) = 0;
    virtual void draw3DButtonPaneStandard(IGUIElement* element, const core::rect<int>& rect,
                                          const core::rect<int>* clip = nullptr) = 0;
    virtual void draw3DButtonPanePressed(IGUIElement* element, const core::rect<int>& rect,
                                         const core::rect<int>* clip = nullptr) = 0;
    virtual void draw3DSunkenPane(IGUIElement* element, video::SColor bgcolor, bool flat,
                                  bool fillBackGround, const core::rect<int>& rect,
                                  const core::rect<int>* clip = nullptr) = 0;
    // Returns the title bar's rectangle, drawn or not.
    virtual core::rect<int> draw3DWindowBackground(IGUIElement* element, bool drawTitleBar,
                                                   video::SColor titleBarColor,
                                                   const core::rect<int>& rect,
                                                   const core::rect<int>* clip = nullptr) = 0;
    virtual void draw3DMenuPane(IGUIElement* element, const core::rect<int>& rect,
                                const core::rect<int>* clip = nullptr) = 0;
    virtual void draw3DToolBar(IGUIElement* element, const core::rect<int>& rect,
                               const core::rect<int>* clip = nullptr) = 0;
    // Default arguments of virtual methods follow the static type of the call, so an override that
    // declares other defaults would act differently when called through IGUISkin.
    virtual void draw3DTabButton(IGUIElement* element, bool active, const core::rect<int>& rect,
                                 const core::rect<int>* clip = nullptr,
                                 EGUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) = 0;
    // tabHeight -1 stands for the skin size ButtonHeight.
    virtual void draw3DTabBody(IGUIElement* element, bool border, bool background,
                               const core::rect<int>& rect, const core::rect<int>* clip = nullptr,
                               s32 tabHeight = -1, EGUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) = 0;
    // loop defaults to false here but to true in IGUISpriteBank::draw2DSprite, so pass it
    // explicitly when moving a call between the two.
    virtual void drawIcon(IGUIElement* element, EGUI_DEFAULT_ICON icon,
                          const core::position2d<int> position, u32 starttime = 0,
                          u32 currenttime = 0, bool loop = false,
                          const core::rect<int>* clip = nullptr) = 0;
    virtual void draw2DRectangle(IGUIElement* element, const video::SColor& color,
                                 const core::rect<int>& pos,
                                 const core::rect<int>* clip = nullptr) = 0;
    // The one method with a body: a skin that does not override it reports EGST_UNKNOWN.
    virtual EGUI_SKIN_TYPE getType() const { return EGST_UNKNOWN; }
};

} // namespace gui
} // namespace vantry
