/*
 * Holds the look of the user interface and paints the standard panes with it. The constructor
 * fills colours, sizes, icons and texts from presets chosen by Type; setters or
 * deserializeAttributes may overwrite entries later, and the draw methods read them afresh each
 * time. Panes are stacks of plain or four-corner gradient rectangles, with Type and UseGradient
 * choosing the variant. Painting ends in fill and gradient, which hand Driver to shared helpers,
 * so the draw3D methods return early without a driver. Fonts and the sprite bank are reference
 * counted.
 */
#include "engine/gui/CGUISkin.h"

#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

const char* const GUISkinTypeNames[] = {"windowsClassic", "windowsMetallic", "ember", "unknown",
                                        nullptr};

// These names are the attribute keys used for saving and loading, matched to colours by index.
// Reordering them would swap colours, and renaming one would lose its value in stored skins. The
// loops below run to the enum count, not to the closing null, so the table needs a name for each
// enum value.
const char* const GUISkinColorNames[] = {
    "3DDarkShadow", "3DShadow",       "3DFace",          "3DHighlight", "3DLight",
    "ActiveBorder", "ActiveCaption",  "AppWorkspace",    "ButtonText",  "GrayText",
    "Highlight",    "HighlightText",  "InactiveBorder",  "InactiveCaption", "ToolTip",
    "ToolTipBackground", "ScrollBar", "Window",          "WindowSymbol", "Icon",
    "IconHighlight", nullptr};

const char* const GUISkinSizeNames[] = {
    "ScrollBarSize", "MenuHeight",  "WindowButtonWidth", "CheckBoxWidth", "MessageBoxWidth",
    "MessageBoxHeight", "ButtonWidth", "ButtonHeight", "TextDistanceX", "TextDistanceY", nullptr};

const char* const GUISkinTextNames[] = {
    "MessageBoxOkay",    "MessageBoxCancel",     "MessageBoxYes",        "MessageBoxNo",
    "WindowButtonClose", "WindowButtonMaximize", "WindowButtonMinimize", "WindowButtonRestore",
    nullptr};

// Keys for the icon indexes, under the same rule: one name for each icon, in enum order.
const char* const GUISkinIconNames[] = {
    "windowMaximize", "windowRestore", "windowClose",   "windowMinimize",  "windowResize",
    "cursorUp",       "cursorDown",    "cursorLeft",    "cursorRight",     "menuMore",
    "checkBoxChecked", "dropDown",     "smallCursorUp", "smallCursorDown", "radioButtonChecked",
    "moreLeft",       "moreRight",     "moreUp",        "moreDown",        "expand",
    "collapse",       "file",          "directory",     nullptr};

namespace {

// Alpha comes first here, whereas the SColor constructor takes it last; the skin constructor
// reorders the channels.
struct ARGB
{
    u8 a, r, g, b;
};

// Indexed by the colour enum, one row for each value. The first row, {101, 50, 50, 50}, is a dark
// grey with alpha 101.
const ARGB ClassicColors[EGDC_COUNT] = {
    {101, 50, 50, 50},    {101, 130, 130, 130}, {101, 210, 210, 210}, {101, 255, 255, 255},
    {101, 210, 210, 210}, {101, 16, 14, 115},   {200, 255, 255, 255}, {101, 100, 100, 100},
    {240, 10, 10, 10},    {240, 130, 130, 130}, {101, 8, 36, 107},    {240, 255, 255, 255},
    {101, 165, 165, 165}, {101, 210, 210, 210}, {200, 0, 0, 0},       {200, 255, 255, 225},
    {101, 230, 230, 230}, {101, 255, 255, 255}, {200, 10, 10, 10},    {200, 255, 255, 255},
    {200, 8, 36, 107}};

const ARGB EmberColors[EGDC_COUNT] = {
    {96, 118, 121, 130},  {80, 228, 232, 241},  {192, 203, 210, 217}, {64, 199, 204, 220},
    {128, 46, 49, 58},    {128, 64, 64, 64},    {240, 208, 208, 208}, {192, 100, 100, 100},
    {208, 22, 22, 22},    {60, 20, 20, 20},     {108, 96, 96, 96},    {208, 224, 224, 224},
    {240, 165, 165, 165}, {240, 210, 210, 210}, {240, 15, 32, 51},    {192, 203, 210, 217},
    {240, 224, 224, 224}, {240, 240, 240, 240}, {208, 22, 22, 22},    {208, 22, 22, 22},
    {208, 96, 96, 96}};

// Indexed by the size enum, in the same order as GUISkinSizeNames: the seventh entry, 80, is saved
// as ButtonWidth.
const s32 ClassicSizes[EGDS_COUNT] = {14, 30, 15, 18, 500, 200, 80, 30, 2, 0};
const s32 EmberSizes[EGDS_COUNT] = {14, 48, 15, 18, 500, 200, 80, 30, 3, 2};

const wchar_t* const DefaultTexts[EGDT_COUNT] = {L"OK",    L"Cancel",   L"Yes",      L"No",
                                                 L"Close", L"Maximize", L"Minimize", L"Restore"};

// Sprite numbers within the skin's sprite bank, indexed by the icon enum. They mean something only
// together with a bank that has its sprites in this order.
const u32 DefaultIcons[EGDI_COUNT] = {225, 226, 227, 228, 242, 229, 230, 231,
                                      232, 232, 233, 234, 235, 236, 237, 238,
                                      239, 240, 241, 243, 244, 245, 246};

// The single-precision factors of the mixed colours.
const f32 Mix06 = 0.6f;
const f32 Mix08 = 0.8f;
// The subtraction in single precision gives a slightly different float from the literal 0.2f, and
// the same holds for 0.1f below. mixChannel truncates, so using the literals could shift a channel
// by one.
const f32 Mix02 = 1.f - 0.8f;
const f32 Mix01 = 1.f - 0.9f;

u8 mixChannel(u8 a, u8 b, f32 t)
{
    // Linear blend, cut down rather than rounded: from 0 to 255 with t 0.5 gives 127.5, stored as
    // 127. The range checks come before the cast because converting an out-of-range float to u8 is
    // undefined.
    const f32 v = f32(a) + (f32(b) - f32(a)) * t;
    if (v < 0.f)
        return 0;
    if (v >= 255.f)
        return 255;
    return u8(v);
}

const video::SColor White(255, 255, 255, 255);
const video::SColor OpaqueBlack(0, 0, 0, 255);

} // namespace

video::SColor mixColor(video::SColor a, video::SColor b, f32 t)
{
    // t 0 gives a and t 1 gives b. Alpha is blended like the other channels, so mixing a
    // translucent colour with an opaque one also makes it more opaque.
    return video::SColor(mixChannel(a.r, b.r, t), mixChannel(a.g, b.g, t),
                         mixChannel(a.b, b.b, t), mixChannel(a.a, b.a, t));
}

CGUISkin::CGUISkin(EGUI_SKIN_TYPE type, video::IVideoDriver* driver)
    : Driver(driver), Type(type >= 0 && type < EGST_COUNT ? type : EGST_UNKNOWN)
{
    // Both windows types share the classic tables. Any other type, EGST_UNKNOWN included, gets the
    // Ember tables.
    const bool classic = Type == EGST_WINDOWS_CLASSIC || Type == EGST_WINDOWS_METALLIC;
    for (u32 i = 0; i < EGDC_COUNT; ++i) {
        const ARGB& c = classic ? ClassicColors[i] : EmberColors[i];
        Colors[i] = video::SColor(c.r, c.g, c.b, c.a);
    }
    for (u32 i = 0; i < EGDS_COUNT; ++i)
        Sizes[i] = classic ? ClassicSizes[i] : EmberSizes[i];
    for (u32 i = 0; i < EGDI_COUNT; ++i)
        Icons[i] = DefaultIcons[i];
    for (u32 i = 0; i < EGDT_COUNT; ++i)
        Texts[i] = DefaultTexts[i];
    // An unknown type therefore has Ember colours but flat faces, and it also misses the drawing
    // branches that test for EGST_EMBER.
    UseGradient = Type == EGST_WINDOWS_METALLIC || Type == EGST_EMBER;
}

CGUISkin::~CGUISkin()
{
    // Slots may be null, since setFont accepts null to clear one.
    for (IGUIFont* f : Fonts)
        if (f)
            f->drop();
    if (SpriteBank)
        SpriteBank->drop();
}

video::SColor CGUISkin::getColor(EGUI_DEFAULT_COLOR color) const
{
    // The cast to u32 turns a negative value into a huge one, so a single comparison rejects both
    // ends of the range. A bad index gives fully transparent black. The other accessors use the
    // same test.
    return u32(color) < EGDC_COUNT ? Colors[color] : video::SColor(0, 0, 0, 0);
}

void CGUISkin::setColor(EGUI_DEFAULT_COLOR which, video::SColor newColor)
{
    if (u32(which) < EGDC_COUNT)
        Colors[which] = newColor;
}

s32 CGUISkin::getSize(EGUI_DEFAULT_SIZE size) const
{
    return u32(size) < EGDS_COUNT ? Sizes[size] : 0;
}

void CGUISkin::setSize(EGUI_DEFAULT_SIZE which, s32 size)
{
    if (u32(which) < EGDS_COUNT)
        Sizes[which] = size;
}

const wchar_t* CGUISkin::getDefaultText(EGUI_DEFAULT_TEXT text) const
{
    // An index out of range falls back to the first text, so callers get a string in every case.
    // The pointer refers to the skin's own storage and should not be kept across setDefaultText.
    return u32(text) < EGDT_COUNT ? Texts[text].c_str() : Texts[0].c_str();
}

void CGUISkin::setDefaultText(EGUI_DEFAULT_TEXT which, const wchar_t* newText)
{
    // A null text is replaced before it reaches the string assignment.
    if (u32(which) < EGDT_COUNT)
        Texts[which] = newText ? newText : L"";
}

IGUIFont* CGUISkin::getFont(EGUI_DEFAULT_FONT which) const
{
    if (u32(which) < EGDF_COUNT && Fonts[which])
        return Fonts[which];
    // An empty slot or a bad index falls back to the default font, which may itself be null if
    // none was set.
    return Fonts[EGDF_DEFAULT];
}

void CGUISkin::setFont(IGUIFont* font, EGUI_DEFAULT_FONT which)
{
    if (u32(which) >= EGDF_COUNT)
        return;
    // Grab the new font before dropping the old one: if both are the same object and the skin
    // holds the last reference, the opposite order would destroy it.
    if (font)
        font->grab();
    if (Fonts[which])
        Fonts[which]->drop();
    Fonts[which] = font;
}

void CGUISkin::setSpriteBank(IGUISpriteBank* bank)
{
    // Same order as in setFont, so setting the current bank again does not free it.
    if (bank)
        bank->grab();
    if (SpriteBank)
        SpriteBank->drop();
    SpriteBank = bank;
}

u32 CGUISkin::getIcon(EGUI_DEFAULT_ICON icon) const
{
    return u32(icon) < EGDI_COUNT ? Icons[icon] : 0;
}

void CGUISkin::setIcon(EGUI_DEFAULT_ICON icon, u32 index)
{
    if (u32(icon) < EGDI_COUNT)
        Icons[icon] = index;
}

void CGUISkin::fill(video::SColor c, const core::rect<int>& r, const core::rect<int>* clip)
{
    guiFill(Driver, c, r, clip);
}

void CGUISkin::gradient(const core::rect<int>& r, video::SColor ul, video::SColor ur,
                        video::SColor ll, video::SColor lr, const core::rect<int>* clip)
{
    // Corner order is upper left, upper right, lower left, lower right. Passing a, a, b, b shades
    // from top to bottom, and a, b, a, b from left to right.
    guiGradient(Driver, r, ul, ur, ll, lr, clip);
}

void CGUISkin::draw3DButtonPaneStandard(IGUIElement* element, const core::rect<int>& r,
                                        const core::rect<int>* clip)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    if (Type == EGST_EMBER) {
        // The Ember button is a sunken pane grown by one pixel on each side. That pane insets its
        // background by two, so the face ends up one pixel inside r.
        draw3DSunkenPane(element, mixColor(getColor(EGDC_WINDOW), White, Mix01), false, true,
                         core::rect<int>(L - 1, T - 1, R + 1, B + 1), clip);
        return;
    }
    // Painted from back to front, each smaller rectangle leaving a strip of the one before. What
    // remains is a highlight on the left and top, a dark line on the right and bottom, and a
    // shadow line just inside it. Changing the order would bury the bevel.
    fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(L, T, R, B), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, R - 1, B - 1), clip);
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L + 1, T + 1, R - 1, B - 1), clip);
    const core::rect<int> face(L + 1, T + 1, R - 2, B - 2);
    const video::SColor f = getColor(EGDC_3D_FACE);
    if (!UseGradient) {
        fill(f, face, clip);
    } else {
        // The lower edge is 60 percent of the way from the face colour to the dark shadow.
        const video::SColor m = mixColor(f, getColor(EGDC_3D_DARK_SHADOW), Mix06);
        gradient(face, f, f, m, m, clip);
    }
}

void CGUISkin::draw3DButtonPanePressed(IGUIElement*, const core::rect<int>& r,
                                       const core::rect<int>* clip)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    // The bevel of the raised button turned round: dark on the left and top, light on the right
    // and bottom. The face starts at L + 2 instead of L + 1, so it shifts by a pixel and looks
    // pushed in.
    fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, R, B), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(L, T, R - 1, B - 1), clip);
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L + 1, T + 1, R - 1, B - 1), clip);
    const core::rect<int> face(L + 2, T + 2, R - 1, B - 1);
    const video::SColor f = getColor(EGDC_3D_FACE);
    if (!UseGradient) {
        fill(f, face, clip);
    } else {
        const video::SColor m = mixColor(f, getColor(EGDC_3D_DARK_SHADOW), Mix06);
        gradient(face, f, f, m, m, clip);
    }
}

void CGUISkin::draw3DSunkenPane(IGUIElement*, video::SColor bgcolor, bool flat,
                                bool fillBackGround, const core::rect<int>& r,
                                const core::rect<int>* clip)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    if (flat) {
        if (fillBackGround)
            fill(bgcolor, r, clip);
        // The flat variant has a single one-pixel border: shadow on the left and top, highlight on
        // the right and bottom.
        fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L, T, R, T + 1), clip);
        fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L, T, L + 1, B), clip);
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(R - 1, T, R, B), clip);
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, B - 1, R, B), clip);
        return;
    }
    if (fillBackGround)
        fill(getColor(EGDC_3D_HIGH_LIGHT), r, clip);
    // Nested fills leave a two-pixel bevel: shadow then dark shadow on the left and top, highlight
    // then light on the right and bottom. bgcolor takes what is left, from L + 2 to R - 2.
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L, T, R - 1, B - 1), clip);
    fill(getColor(EGDC_3D_LIGHT), core::rect<int>(L + 1, T + 1, R - 1, B - 1), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(L + 1, T + 1, R - 2, B - 2), clip);
    fill(bgcolor, core::rect<int>(L + 2, T + 2, R - 2, B - 2), clip);
}

// Shared by windows and menus. It has no driver check of its own, so callers must test Driver
// first, as both do. The edges are one pixel thick on the left and top and two on the right and
// bottom, which is why the callers fill from L + 1 to R - 2.
void CGUISkin::drawWindowFrame(const core::rect<int>& r, const core::rect<int>* clip)
{
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, R, T + 1), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, L + 1, B), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(R - 1, T, R, B), clip);
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(R - 2, T + 1, R - 1, B - 1), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(L, B - 1, R, B), clip);
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L + 1, B - 2, R - 1, B - 1), clip);
}

core::rect<int> CGUISkin::draw3DWindowBackground(IGUIElement*, bool drawTitleBar,
                                                 video::SColor titleBarColor,
                                                 const core::rect<int>& r,
                                                 const core::rect<int>* clip)
{
    // Without a driver nothing is painted and the whole rectangle comes back instead of the title
    // area.
    if (!Driver)
        return r;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    drawWindowFrame(r, clip);
    const core::rect<int> client(L + 1, T + 1, R - 2, B - 2);
    if (!UseGradient) {
        fill(getColor(EGDC_3D_FACE), client, clip);
    } else if (Type == EGST_EMBER) {
        const video::SColor w1 = mixColor(getColor(EGDC_WINDOW), White, Mix01);
        const video::SColor w2 = mixColor(getColor(EGDC_WINDOW), White, Mix02);
        gradient(client, w1, w1, w2, w2, clip);
    } else {
        const video::SColor f = getColor(EGDC_3D_FACE);
        // Three corners share the face colour, so the shade deepens only towards the lower right.
        gradient(client, f, f, f, getColor(EGDC_3D_SHADOW), clip);
    }
    const s32 h = getSize(EGDS_WINDOW_BUTTON_WIDTH);
    // The title bar is as high as a window button plus two pixels: with a size of 15 it spans T +
    // 2 to T + 19. It is returned even when it is not drawn, so callers can place things in it
    // either way.
    const core::rect<int> title(L + 2, T + 2, R - 2, T + 2 + h + 2);
    if (drawTitleBar) {
        const video::SColor c = titleBarColor;
        if (Type == EGST_EMBER) {
            const video::SColor d = mixColor(c, White, Mix02);
            gradient(title, c, c, d, d, clip);
        } else {
            // The title is shaded whatever UseGradient says. Outside Ember it runs from the given
            // colour on the left to one 80 percent of the way to opaque black on the right.
            const video::SColor e = mixColor(c, OpaqueBlack, Mix08);
            gradient(title, c, e, c, e, clip);
        }
    }
    return title;
}

void CGUISkin::draw3DMenuPane(IGUIElement* element, const core::rect<int>& r,
                              const core::rect<int>* clip)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    if (Type == EGST_EMBER) {
        // Ember menus reuse the button pane, with the top edge raised by three pixels.
        draw3DButtonPaneStandard(element, core::rect<int>(L, T - 3, R, B), clip);
        return;
    }
    drawWindowFrame(r, clip);
    const core::rect<int> face(L + 1, T + 1, R - 2, B - 2);
    const video::SColor f = getColor(EGDC_3D_FACE);
    if (!UseGradient) {
        fill(f, face, clip);
    } else {
        const video::SColor s = getColor(EGDC_3D_SHADOW);
        gradient(face, f, f, s, s, clip);
    }
}

void CGUISkin::draw3DToolBar(IGUIElement*, const core::rect<int>& r, const core::rect<int>* clip)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    // A one-pixel line closes the bar at the bottom. The flat and metallic faces below stop at B -
    // 1 to leave it visible.
    fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L, B - 1, R, B), clip);
    const video::SColor f = getColor(EGDC_3D_FACE);
    const video::SColor s = getColor(EGDC_3D_SHADOW);
    if (!UseGradient) {
        fill(f, core::rect<int>(L, T, R, B - 1), clip);
    } else if (Type == EGST_EMBER) {
        video::SColor c1 = f, c2 = s;
        // Setting the top four bits lifts alpha to at least 240 and leaves the colour alone. With
        // the preset Ember values, the face goes from 192 to 240 and the shadow from 80 to 240.
        c1.a = u8(c1.a | 0xF0);
        c2.a = u8(c2.a | 0xF0);
        gradient(core::rect<int>(L, T, R, B), c1, c2, c1, c2, clip);
    } else {
        gradient(core::rect<int>(L, T, R, B - 1), f, f, s, s, clip);
    }
}

void CGUISkin::draw3DTabButton(IGUIElement*, bool, const core::rect<int>& r,
                               const core::rect<int>* clip, EGUI_ALIGNMENT alignment)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    // Upper-left alignment means tabs above the body: the highlight runs along the top and the
    // sides reach down to B with no bottom line, so the tab joins the body.
    if (alignment == EGUIA_UPPERLEFT) {
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L + 1, T, R - 2, T + 1), clip);
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T + 1, L + 1, B), clip);
        fill(getColor(EGDC_3D_FACE), core::rect<int>(L + 1, T + 1, R - 2, B), clip);
        fill(getColor(EGDC_3D_SHADOW), core::rect<int>(R - 2, T + 1, R - 1, B), clip);
        fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(R - 1, T + 2, R, B), clip);
    } else {
        // Mirrored for tabs below the body: the highlight runs along the bottom, and the face and
        // right edge start at T - 1, one pixel above the rectangle, to meet the body.
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L + 1, B - 1, R - 2, B), clip);
        fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, L + 1, B - 1), clip);
        fill(getColor(EGDC_3D_FACE), core::rect<int>(L + 1, T - 1, R - 2, B - 1), clip);
        fill(getColor(EGDC_3D_SHADOW), core::rect<int>(R - 2, T - 1, R - 1, B - 1), clip);
        fill(getColor(EGDC_3D_DARK_SHADOW), core::rect<int>(R - 1, T - 1, R, B - 2), clip);
    }
}

void CGUISkin::draw3DTabBody(IGUIElement*, bool border, bool background,
                             const core::rect<int>& r, const core::rect<int>* clip,
                             s32 tabHeight, EGUI_ALIGNMENT alignment)
{
    if (!Driver)
        return;
    const s32 L = r.UpperLeftCorner.X, T = r.UpperLeftCorner.Y;
    const s32 R = r.LowerRightCorner.X, B = r.LowerRightCorner.Y;
    // A height of -1 stands for the skin's button height. With the preset 30 and tabs on top, the
    // body starts at T + 32, leaving two pixels beyond the tab row.
    const s32 h = tabHeight == -1 ? getSize(EGDS_BUTTON_HEIGHT) : tabHeight;
    const bool top = alignment == EGUIA_UPPERLEFT;
    if (border) {
        // The side next to the tabs gets no border line; only the two sides and the far edge are
        // drawn.
        if (top) {
            fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T + h + 2, L + 1, B), clip);
            fill(getColor(EGDC_3D_SHADOW), core::rect<int>(R - 1, T + h + 2, R, B), clip);
            fill(getColor(EGDC_3D_SHADOW), core::rect<int>(L, B - 1, R, B), clip);
        } else {
            fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, L + 1, B - h - 2), clip);
            fill(getColor(EGDC_3D_SHADOW), core::rect<int>(R - 1, T, R, B - h - 2), clip);
            fill(getColor(EGDC_3D_HIGH_LIGHT), core::rect<int>(L, T, R, T + 1), clip);
        }
    }
    if (background) {
        // Inset by one pixel at the sides and the far edge, so the background leaves the border
        // lines uncovered.
        const core::rect<int> area = top ? core::rect<int>(L + 1, T + h + 2, R - 1, B - 1)
                                         : core::rect<int>(L + 1, T - 1, R - 1, B - h - 2);
        const video::SColor f = getColor(EGDC_3D_FACE);
        if (!UseGradient) {
            fill(f, area, clip);
        } else {
            const video::SColor s = getColor(EGDC_3D_SHADOW);
            gradient(area, f, f, s, s, clip);
        }
    }
}

void CGUISkin::drawIcon(IGUIElement*, EGUI_DEFAULT_ICON icon, const core::position2d<int> position,
                        u32 starttime, u32 currenttime, bool loop, const core::rect<int>* clip)
{
    // Icons come from the sprite bank rather than from Driver, so the bank is what must exist
    // here. The index check guards the read of Icons.
    if (!SpriteBank || u32(icon) >= EGDI_COUNT)
        return;
    SpriteBank->draw2DSprite(Icons[icon], position, clip, OpaqueBlack, starttime, currenttime,
                             loop, true);
}

void CGUISkin::draw2DRectangle(IGUIElement*, const video::SColor& color,
                               const core::rect<int>& pos, const core::rect<int>* clip)
{
    if (!Driver)
        return;
    fill(color, pos, clip);
}

void CGUISkin::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    // Colours, sizes, texts and icons are written; the type, fonts and sprite bank are not, so
    // they have to be set up separately when a skin is loaded.
    for (u32 i = 0; i < EGDC_COUNT; ++i)
        out->addColor(GUISkinColorNames[i], Colors[i], false);
    for (u32 i = 0; i < EGDS_COUNT; ++i)
        out->addInt(GUISkinSizeNames[i], Sizes[i], false);
    for (u32 i = 0; i < EGDT_COUNT; ++i)
        out->addString(GUISkinTextNames[i], Texts[i].c_str(), false);
    for (u32 i = 0; i < EGDI_COUNT; ++i)
        out->addInt(GUISkinIconNames[i], s32(Icons[i]), false);
}

void CGUISkin::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    // Every entry is overwritten with what the attributes return, not merged with the presets.
    for (u32 i = 0; i < EGDC_COUNT; ++i)
        Colors[i] = in->getColor(GUISkinColorNames[i]);
    for (u32 i = 0; i < EGDS_COUNT; ++i)
        Sizes[i] = boundedExtent(in->getInt(GUISkinSizeNames[i])); // widgets add them up
    for (u32 i = 0; i < EGDT_COUNT; ++i)
        Texts[i] = in->getStringW(GUISkinTextNames[i]);
    // Undoes the cast to s32 made when saving, so an index keeps its value through a save and a
    // load.
    for (u32 i = 0; i < EGDI_COUNT; ++i)
        Icons[i] = u32(in->getInt(GUISkinIconNames[i]));
}

} // namespace gui
} // namespace vantry
