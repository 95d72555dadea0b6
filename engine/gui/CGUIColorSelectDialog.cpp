/*
 * Builds a dialog with a colour ring, seven rows of edit box and scroll bar, and OK, Cancel and
 * close buttons. The constructor lays out the rows from a table and keeps them in Battery in the
 * same order, so one index serves both. Scroll bar events write the new value into the edit box of
 * their row, and the buttons report to the parent and remove the dialog. The ring image is
 * computed pixel by pixel and shared between dialogs as a named texture.
 */
#include "engine/gui/CGUIColorSelectDialog.h"

#include "engine/core/SEvent.h"
#include "engine/gui/IGUIButton.h"
#include "engine/gui/IGUIEditBox.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIImage.h"
#include "engine/gui/IGUIScrollBar.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/gui/ScopedOptionOff.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cwchar>

namespace vantry {
namespace gui {

namespace {

const s32 DialogWidth = 350;
const s32 DialogHeight = 300;
const char* const RingTextureName = "#colorring";

// One row of the dialog: its texts, its position inside the dialog and the range of its value. A
// null Label or Unit creates no text element.
struct SRowTemplate
{
    const wchar_t* Label;
    const wchar_t* InitialText;
    const wchar_t* Unit;
    s32 X, Y;
    s32 Lower, Upper;
};

// The order fixes the row numbers taken by getEditBox and getScrollBar: 0 is A, 1 to 3 are R, G
// and B, and 4 to 6 are H, S and L.
const SRowTemplate Template[] = {
    {L"A:", L"0", nullptr, 20, 165, 0, 255},   {L"R:", L"0", nullptr, 20, 205, 0, 255},
    {L"G:", L"0", nullptr, 20, 230, 0, 255},   {L"B:", L"0", nullptr, 20, 255, 0, 255},
    {L"H:", L"0", L"\u00B0", 180, 205, 0, 360}, {L"S:", L"0", L"%", 180, 230, 0, 100},
    {L"L:", L"0", L"%", 180, 255, 0, 100},
};
const u32 RowCount = sizeof(Template) / sizeof(Template[0]);

// One colour channel of hue h: rising over the first sixth of the circle, full for the next
// two, falling over the fourth, off for the rest.
u8 hueChannel(f32 h)
{
    const f32 twoPi = 2.f * core::PI;
    const f32 third = core::PI / 3.f;
    const f32 pi = core::PI;
    const f32 fourThirds = 4.f * core::PI / 3.f;
    // Brings the angle into the range from 0 up to a full circle, since callers shift it by a
    // third of a circle either way.
    while (h < 0.f)
        h += twoPi;
    while (h >= twoPi)
        h -= twoPi;
    // The rising edge: at 30 degrees, half of this sixth, the value is 127.
    if (h < third)
        return u8(s32(255.f * h / third));
    if (h < pi)
        return 255;
    // The falling edge mirrors the rising one: 210 degrees gives 127 again.
    if (h < fourThirds)
        return u8(s32(255.f * (fourThirds - h) / third));
    return 0;
}

} // namespace

// Draws a ring with soft edges on a transparent ground, at supersample times the size, and scales
// it down if that factor is above 1. Returns null for arguments out of range.
intrusive_ptr<video::CImage> CGUIColorSelectDialog::makeColorRingImage(s32 size, s32 supersample)
{
    // At the upper limits the drawn width is 65536 and R is 32764, so x * x + y * y reaches at
    // most 2146959392, which still fits in s32.
    if (size < 1 || supersample < 1 || size > 4096 || supersample > 16)
        return nullptr;
    const s32 W = size * supersample;
    intrusive_ptr<video::CImage> image(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(W, W)));
    image->fill(video::SColor(128, 128, 128, 0));
    // Leaves a border of 4 drawn pixels. A size of 128 gives R = 60 around the centre 64; a drawn
    // width of 8 or less leaves the image empty.
    const s32 R = W / 2 - 4;
    const s32 c = W / 2;
    const f32 twoPi = 2.f * core::PI;
    const f32 halfPi = core::HALF_PI;
    const f32 twoThirdsPi = 2.f * core::PI / 3.f;
    for (s32 y = -R; y <= R; ++y) {
        for (s32 x = -R; x <= R; ++x) {
            if (x * x + y * y >= R * R)
                continue;
            const f32 r = std::sqrt(f32(x * x + y * y));
            const f32 t = r / f32(R);
            // The hole takes up half the radius. Skipping it also keeps r = 0 away from the
            // division below.
            if (t < 0.5f)
                continue;
            // acos covers only half a circle, so points below the centre are mirrored to the other
            // half. The angle starts at the left and grows clockwise over the top.
            f32 a = std::acos(f32(-x) / r);
            if (y > 0)
                a = twoPi - a;
            // Puts hue 0 at the top: there a is a quarter circle, h is 0, and the channels come
            // out as full red without green or blue.
            const f32 h = a - halfPi;
            u8 alpha = 255;
            // Fades the inner edge in over a twentieth of the radius: t = 0.525 gives an alpha of
            // 127, and 0.55 gives 255.
            if (t <= 0.55f)
                alpha = u8(s32((t - 0.5f) * 5100.f));
            // The outer edge fades out the same way, from 255 at t = 0.95 towards 0 at the rim.
            if (t >= 0.95f)
                alpha = u8(255 - s32((t - 0.95f) * 5100.f));
            // Red and blue use the same curve as green, shifted by a third of a circle in opposite
            // directions.
            image->setPixel(u32(c + x), u32(c + y),
                            video::SColor(hueChannel(h + twoThirdsPi), hueChannel(h),
                                          hueChannel(h - twoThirdsPi), alpha));
        }
    }
    if (supersample > 1) {
        intrusive_ptr<video::CImage> scaled(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(size, size)));
        image->copyToScalingBoxFilter(scaled);
        image = scaled;
    }
    return image;
}

// Leaves RingTexture unset if there is no driver, no texture manager or no image.
void CGUIColorSelectDialog::buildColorRing(s32 size, s32 supersample)
{
    video::IVideoDriver* driver = Environment ? Environment->getVideoDriver() : nullptr;
    intrusive_ptr<video::CImage> image = makeColorRingImage(size, supersample);
    if (!driver || !driver->getTextureManager() || !image)
        return;
    // Mipmaps are off only while this object lives, so it has to be declared before the texture is
    // added.
    ScopedOptionOff mip(driver, video::EDO_TEXTURE_MIPMAPS);
    RingTexture = driver->getTextureManager()->addTexture(RingTextureName, image, true,
                                                          video::ETL_LINEAR);
}

CGUIColorSelectDialog::CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment,
                                             IGUIElement* parent, s32 id)
    : IGUIColorSelectDialog(environment, parent, id,
                            dialogRectangleCentredIn(parent, DialogWidth, DialogHeight))
{
    setText(title);
    const s32 w = RelativeRect.getWidth();
    CloseButton = addDialogCloseButton(this);
    OKButton = addDialogButton(this, core::rect<int>(w - 80, 30, w - 10, 50), EGDT_MSG_BOX_OK,
                               L"OK");
    CancelButton = addDialogButton(this, core::rect<int>(w - 80, 55, w - 10, 75),
                                   EGDT_MSG_BOX_CANCEL, L"Cancel");
    // Without an environment the dialog has no rows: Battery stays empty and the row getters
    // return null.
    if (!Environment)
        return;

    // The ring is computed once; later dialogs (and a file of that name) are found by name.
    video::IVideoDriver* driver = Environment->getVideoDriver();
    if (driver && driver->getTextureManager()) {
        RingTexture = driver->getTextureManager()->getTexture(RingTextureName, nullptr);
        if (!RingTexture)
            buildColorRing(128, 1);
    }
    RingImage =
        Environment->addImage(RingTexture, core::position2d<int>(20, 20), true, this, -1, nullptr);
    if (RingImage) {
        RingImage->setSubElement(true);
        // This reference is dropped in the destructor, so RingImage stays valid even if the child
        // is removed earlier.
        RingImage->grab();
    }

    // Each row runs from left to right: label, edit box, unit and scroll bar. For x = 180 they
    // start at 180, 195, 232 and 250, and the bar ends at 310, inside the width of 350.
    for (const SRowTemplate& row : Template) {
        const s32 x = row.X;
        const s32 y = row.Y;
        if (row.Label)
            if (IGUIStaticText* t = Environment->addStaticText(
                    row.Label, core::rect<int>(x, y, x + 15, y + 20), false, false, this, -1,
                    false))
                t->setSubElement(true);
        if (row.Unit)
            if (IGUIStaticText* t = Environment->addStaticText(
                    row.Unit, core::rect<int>(x + 52, y, x + 67, y + 20), false, false, this, -1,
                    false))
                t->setSubElement(true);
        SBatteryItem item;
        item.Edit = Environment->addEditBox(row.InitialText,
                                            core::rect<int>(x + 15, y, x + 50, y + 20), true,
                                            this, -1);
        if (item.Edit) {
            item.Edit->setSubElement(true);
            item.Edit->grab();
        }
        item.Scrollbar = Environment->addScrollBar(
            true, core::rect<int>(x + 70, y + 4, x + 130, y + 16), this, -1);
        if (item.Scrollbar) {
            item.Scrollbar->grab();
            item.Scrollbar->setSubElement(true);
            // The bar counts from 0, so it gets the length of the range; Lower is added back when
            // its position is shown.
            item.Scrollbar->setMax(row.Upper - row.Lower);
            item.Scrollbar->setSmallStep(1);
        }
        // Added even if an element is null, so that the index in Battery keeps matching the one in
        // Template.
        Battery.push_back(item);
    }
    if (CancelButton)
        bringToFront(CancelButton);
    if (OKButton)
        bringToFront(OKButton);
}

// Drops the references held on the parts; null entries are skipped because creation may have
// failed or stopped early.
CGUIColorSelectDialog::~CGUIColorSelectDialog()
{
    for (IGUIElement* part :
         std::initializer_list<IGUIElement*>{CloseButton, OKButton, CancelButton})
        if (part)
            part->drop();
    for (const SBatteryItem& item : Battery) {
        if (item.Edit)
            item.Edit->drop();
        if (item.Scrollbar)
            item.Scrollbar->drop();
    }
    if (RingImage)
        RingImage->drop();
}

// Returns null for a row past the end, as does getScrollBar. The element stays owned by the
// dialog, so a caller who keeps it must grab it.
IGUIEditBox* CGUIColorSelectDialog::getEditBox(u32 row) const
{
    return row < Battery.size() ? Battery[row].Edit : nullptr;
}

IGUIScrollBar* CGUIColorSelectDialog::getScrollBar(u32 row) const
{
    return row < Battery.size() ? Battery[row].Scrollbar : nullptr;
}

bool CGUIColorSelectDialog::reportAndRemove(EGUI_EVENT_TYPE kind)
{
    // The extra reference keeps the dialog alive while the parent handles the event and remove()
    // takes it out of the tree. After drop() the object may be gone, so no member may be used from
    // there on.
    grab();
    sendGUIEvent(kind);
    remove();
    drop();
    return true;
}

bool CGUIColorSelectDialog::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    if (event.EventType == EET_GUI_EVENT) {
        const IGUIElement* caller = event.GUIEvent.Caller;
        switch (event.GUIEvent.EventType) {
        case EGUI_EVENT_BUTTON_CLICKED:
            // The null test matters because a button that was not created is null too and would
            // match an event without a caller.
            if (caller && (caller == CloseButton || caller == CancelButton))
                return reportAndRemove(EGUI_EVENT_FILE_DIALOG_CANCELLED);
            if (caller && caller == OKButton)
                return reportAndRemove(EGUI_EVENT_FILE_SELECTED);
            break;
        case EGUI_EVENT_SCROLL_BAR_CHANGED:
            // Finds the row by comparing pointers and shows the bar's position plus Lower in its
            // edit box. The event counts as handled even if no row matches.
            for (u32 i = 0; i < Battery.size() && i < RowCount; ++i) {
                if (!caller || Battery[i].Scrollbar != caller || !Battery[i].Edit)
                    continue;
                wchar_t text[16];
                std::swprintf(text, 16, L"%d", Battery[i].Scrollbar->getPos() + Template[i].Lower);
                Battery[i].Edit->setText(text);
            }
            return true;
        case EGUI_EVENT_FOCUS_LOST:
            // Ends a drag in progress when the focus goes, as the mouse release may then never
            // arrive here.
            Drag.Dragging = false;
            break;
        default:
            break;
        }
        return IGUIElement::onEvent(event);
    }
    // The drag helper sees the mouse event first. If it takes it, the focus is held from press to
    // release, so the dialog keeps getting the moves in between.
    if (event.EventType == EET_MOUSE_INPUT_EVENT && Drag.onMouse(this, event)) {
        if (Environment && event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
            Environment->setFocus(this);
        else if (Environment && event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP)
            Environment->removeFocus(this);
        return true;
    }
    return IGUIElement::onEvent(event);
}

void CGUIColorSelectDialog::draw()
{
    // Without a skin the dialog shows nothing, as the other dialogs.
    if (!IsVisible || !Environment || !Environment->getSkin())
        return;
    // The frame and title are drawn before the base class draws, so they lie behind the parts of
    // the dialog.
    drawDialogFrame(this, Text.c_str());
    IGUIElement::draw();
}

} // namespace gui
} // namespace vantry
