// IGUIFont: what draws and measures text for the GUI and the scene graph's text nodes. Text is
// a zero-terminated string of 32-bit wide characters; the narrow forms exist for callers that
// hold 8-bit text and do nothing in the bitmap font. Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class ITexture;
} // namespace video

namespace gui {

// The kind of a font: only a bitmap font (0) carries a sprite bank.
enum EGUI_FONT_TYPE : s32
{
    EGFT_BITMAP = 0,
    EGFT_VECTOR = 1,
    EGFT_OS = 2,
    EGFT_CUSTOM = 3,
};

class IGUIFont : public IReferenceCounted
{
public:
    // Draws the text on one line from the rectangle's upper-left corner, optionally centred in
    // it, tinted by the colour and clipped by clip (null: no clipping).
    virtual void draw(const wchar_t* text, const core::rect<int>& position, video::SColor color,
                      bool hcenter = false, bool vcenter = false,
                      const core::rect<int>* clip = nullptr) = 0;
    virtual void draw(const char* text, const core::rect<int>& position, video::SColor color,
                      bool hcenter = false, bool vcenter = false,
                      const core::rect<int>* clip = nullptr) = 0;
    virtual void drawInTexture(const wchar_t* text, const intrusive_ptr<video::ITexture>& texture,
                               const core::rect<int>& position, video::SColor color,
                               bool hcenter = false, bool vcenter = false) = 0;
    virtual void drawInTexture(const char* text, const intrusive_ptr<video::ITexture>& texture,
                               const core::rect<int>& position, video::SColor color,
                               bool hcenter = false, bool vcenter = false) = 0;
    // Width of the widest line and the height of all lines (CR, LF and CR LF end a line).
    virtual core::dimension2d<int> getDimension(const wchar_t* text) const = 0;
    virtual core::dimension2d<int> getDimension(const char* text) const = 0;
    // Index of the character under the pixel offset from the text's start, or -1.
    virtual s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const = 0;
    virtual EGUI_FONT_TYPE getType() const { return EGFT_CUSTOM; }
    virtual void setKerningWidth(s32 kerning) = 0;
    virtual void setKerningHeight(s32 kerning) = 0;
    virtual void setBorder(u32 size, video::SColor color) = 0;
    // The kerning width, plus the trailing space of thisLetter and the leading space of
    // previousLetter when they are given.
    virtual s32 getKerningWidth(const wchar_t* thisLetter = nullptr,
                                const wchar_t* previousLetter = nullptr) const = 0;
    virtual s32 getKerningHeight() const = 0;
    virtual void setTracking(s32 tracking) = 0;
    virtual s32 getTracking() const = 0;
};

} // namespace gui
} // namespace vantry
