// CFont: UTF-8 text drawn with a sprite whose frame 0 holds one frame module per glyph, in the
// order of the current language's character table (CharacterMaps.h). Glyph 0 is the space: its
// x offset is the font's base letter spacing, and module 0's height its base line height. Text
// may hold line breaks (0x0A), break hints ("|": a place where wrapping may break, not drawn)
// and palette escapes (0x01 p; p = 0xFF restores the palette in effect before the text).
// Reading never passes a text's terminating zero. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/menus/Sprite.h"

namespace vantry {
namespace scene {
class ISceneNode;
}
} // namespace vantry

class CFont : public CSprite
{
public:
    // Lines whose widths the drawing operations keep for anchoring; later lines draw
    // unanchored.
    static const int MAX_LINES = 256;
    // Byte range of the range-less forms.
    static const int WHOLE_TEXT = 0x10000;

    enum
    {
        ANCHOR_HCENTER = 0x01,
        ANCHOR_RIGHT = 0x02,
        ANCHOR_VCENTER = 0x10,
        ANCHOR_BOTTOM = 0x20
    };

    CFont();

    // The language the fonts draw in: the application's, or the one a test set (>= 0).
    static int GetLanguage();
    static void SetLanguageOverride(int language) { s_languageOverride = language; }

    // Decodes the UTF-8 sequence at *pos and moves *pos past it (always by at least one byte,
    // never past a zero byte). A sequence cut by the terminator or a byte that begins none
    // gives U+FFFD.
    static int NextChar(const char* text, int* pos);
    int16_t GetCharacterFModule(int codePoint) const;
    wchar_t RemoveCapsAccents(wchar_t c) const;
    static bool IsCharacterSupported(int c);
    int GetLineHeight() const;

    // The number of lines of the byte range; widths of up to `capacity` lines go to
    // lineWidths when given (the forms without a capacity take MAX_LINES).
    int GetStringSize(const char* text, int* width, int* height, int start, int end,
                      int* lineWidths, int capacity) const;
    int GetStringSize(const char* text, int* width, int* height, int start, int end,
                      int* lineWidths) const
    {
        return GetStringSize(text, width, height, start, end, lineWidths, MAX_LINES);
    }
    int GetStringSize(const char* text, int* width, int* height, int* lineWidths) const
    {
        return GetStringSize(text, width, height, 0, WHOLE_TEXT, lineWidths, MAX_LINES);
    }

    // Word-wraps text into out (capacity bytes, terminator included; a text that does not fit
    // is cut) for lines narrower than maxWidth.
    void SplitText(const char* text, char* out, int outCapacity, int maxWidth,
                   char separator) const;

    // The final pen position packed as (y << 16) | (x & 0xFFFF); -1 for a null text.
    int DrawString(const char* text, int x, int y, int anchor, unsigned char alpha, int start,
                   int end, const char* trailing);
    int DrawString(const char* text, int x, int y, int anchor)
    {
        return DrawString(text, x, y, anchor, 255, 0, WHOLE_TEXT, nullptr);
    }
    // The same layout as DrawString (without accent folding) as quads of a textured-quads
    // node, one per glyph; a null node gets nothing.
    int AddTextToQuadsBuffer(CQuadsBufferSceneNode* node, const char* text, int x, int y,
                             int anchor, unsigned char alpha, int start, int end,
                             const char* trailing);
    // The same layout, pen from (0, 0), as one glyph scene node per character under parent
    // (which holds them), placed at origin + (x, 0, -y) times the sprite's scale; a null parent
    // gets nothing.
    int AddTextToSceneNode(vantry::scene::ISceneNode* parent, const char* text,
                           const vantry::core::vector3df& origin, int anchor, unsigned char alpha,
                           int start, int end, const char* trailing);
    int DrawStringLimitWidth(const char* text, int x, int y, int anchor, int maxWidth,
                             unsigned char alpha, int start, int end, const char* trailing);

    int16_t m_lineSpacing = 0;
    int16_t m_charSpacing = 0;
    int16_t m_savedPalette = -1;

private:
    template <class TPaint>
    int WalkText(const char* text, int x, int y, int anchor, int start, int end,
                 const char* trailing, bool foldAccents, TPaint paint);
    float Divisor() const;
    int BaseSpacing() const;
    int Advance(int pen, int glyph) const;
    int ByteUnit(unsigned char c) const;
    int RangeWidth(const char* text, int start, int end) const;
    bool IsSmallMenuFont() const;

    static int s_languageOverride;
};
