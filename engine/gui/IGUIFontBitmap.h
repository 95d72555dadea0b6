// IGUIFontBitmap: a font whose glyphs are sprites of a sprite bank.
#pragma once

#include "engine/gui/IGUIFont.h"

namespace vantry {
namespace gui {

class IGUISpriteBank;

class IGUIFontBitmap : public IGUIFont
{
public:
    EGUI_FONT_TYPE getType() const override { return EGFT_BITMAP; }
    // The bank holding the glyphs (no reference for the caller).
    virtual IGUISpriteBank* getSpriteBank() const = 0;
    // The sprite number that draws the character pointed to.
    virtual u32 getSpriteNoFromChar(const wchar_t* c) const = 0;
};

} // namespace gui
} // namespace vantry
