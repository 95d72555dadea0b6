/*
 * Turns UTF-8 text into positioned glyphs for sprite painting, a quads buffer or scene nodes.
 * NextChar decodes a code point, GetCharacterFModule finds its glyph in the current language's
 * table, and Advance moves the pen, both when measuring and when drawing. WalkText measures first,
 * because anchoring needs the line widths, then calls the paint callback that the output method
 * gave it. Palette escapes change the sprite's own palette during the walk, with m_savedPalette
 * holding the one to put back. SplitText and DrawStringLimitWidth fit a text to a width
 * beforehand.
 */
#include "game/menus/Font.h"

#include "game/app/AppLanguage.h"

#include "engine/video/ITexture.h"
#include "game/app/Application.h"
#include "game/menus/CharacterMaps.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cstring>
#include <string>

// Negative means no override; 0 is a language of its own, so it cannot serve as the empty value.
int CFont::s_languageOverride = -1;

namespace {

// This code point is in none of the character tables, so text that cannot be decoded ends up as
// glyph 0, the space.
const int kReplacement = 0xFFFD;

bool IsPunctuationAfterSeparator(char c)
{
    return c == '?' || c == '!' || c == ':' || c == ';' || c == '.' || c == ',';
}

} // namespace

CFont::CFont()
{
    m_highRes = 0;
}

// The override wins, then the application's index if it lies in 0 to 8. With no application yet,
// or an index outside that range, the answer is 0, which selects the Latin table.
int CFont::GetLanguage()
{
    if (s_languageOverride >= 0)
        return s_languageOverride;
    if (Application::HasInstance()) {
        const int language = Application::GetInstance()->m_languageIndex;
        if (language >= 0 && language <= 8)
            return language;
    }
    return 0;
}

// The lead byte gives the length and the top bits, and each further byte adds six bits. For E2 80
// 99 the value goes 0x02, 0x80, 0x2019. On the terminator itself it returns 0 and still moves one
// byte on, so a caller must stop at 0 and not read again.
int CFont::NextChar(const char* text, int* pos)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text) + *pos;
    const unsigned char lead = s[0];
    int length = 1;
    int value = 0;
    if (lead < 0x80) {
        *pos += 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        *pos += 1;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        // Checked before the byte is used, so a cut sequence leaves *pos on the terminator and the
        // next call returns 0.
        if (s[i] == 0) {
            // The text ends inside the sequence: stop at its terminator.
            *pos += i;
            return kReplacement;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *pos += length;
    return value;
}

// Binary search, which needs the table in ascending order. A code point that is not in the table
// gives 0, the space glyph, so callers need no error path. The largest table has 2439 entries,
// which fits the 16-bit result.
int16_t CFont::GetCharacterFModule(int codePoint) const
{
    int size = 0;
    const uint32_t* table = CharacterMapForLanguage(GetLanguage(), size);
    const uint32_t* end = table + size;
    const uint32_t* it = std::lower_bound(table, end, uint32_t(codePoint));
    // The search returns the first entry not below the code point, so equality still has to be
    // tested, and the end has to be ruled out before it is read.
    if (codePoint < 0 || it == end || *it != uint32_t(codePoint))
        return 0;
    return int16_t(it - table);
}

// Recognises the font by identity: this object must be the very one the sprite manager returns for
// that name. Without a manager the answer is false.
bool CFont::IsSmallMenuFont() const
{
    return CSpriteManager::Singleton &&
           CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite") == this;
}

// Accented capitals become plain ones in each font, but accented small letters are folded only
// outside the small menu font. So 0xC9 gives 'E' everywhere, while 0xE9 gives 'e' or stays as it
// is. Characters not listed, control codes among them, pass through unchanged.
wchar_t CFont::RemoveCapsAccents(wchar_t c) const
{
    switch (c) {
    case 0xC0: case 0xC1: case 0xC3: case 0xC4:
        return L'A';
    case 0xC7:
        return L'C';
    case 0xC8: case 0xC9: case 0xCA:
        return L'E';
    case 0xCC: case 0xCD:
        return L'I';
    case 0xD3: case 0xD4: case 0xD5: case 0xD6:
        return L'O';
    case 0xDA: case 0xDB: case 0xDC:
        return L'U';
    default:
        break;
    }
    if (IsSmallMenuFont())
        return c;
    if (c >= 0xE0 && c <= 0xE4)
        return L'a';
    if (c == 0xE7 || c == 0x107)
        return L'c';
    if (c >= 0xE8 && c <= 0xEB)
        return L'e';
    if (c >= 0xEC && c <= 0xEE)
        return L'i';
    if (c == 0xF1)
        return L'n';
    if (c >= 0xF2 && c <= 0xF6)
        return L'o';
    if (c >= 0xF9 && c <= 0xFC)
        return L'u';
    return c;
}

bool CFont::IsCharacterSupported(int c)
{
    if (c < 0 || c > 255)
        return false;
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c == '@' || c == '.' || c == '_' || c == '-' || c == '\'';
}

// Brings high-resolution font metrics back to layout units. It is 1 while m_highRes is 0, as the
// constructor leaves it.
float CFont::Divisor() const
{
    return m_highRes ? GetScaleFactor() : 1.0f;
}

int CFont::BaseSpacing() const
{
    return int(float(GetFModuleOffsetX(0)) / Divisor());
}

int CFont::GetLineHeight() const
{
    return int(float(GetModuleHeight(0) + m_lineSpacing) / Divisor());
}

// Adds the glyph's scaled width and offset, the base spacing and the extra character spacing to
// the pen, then drops the fraction. With width 10, offset 1, divisor 2, base spacing 2, character
// spacing 1 and pen 100, 108.5 becomes 108. The cut happens at each glyph, so a width must be
// built up glyph by glyph, not computed from a sum.
int CFont::Advance(int pen, int glyph) const
{
    const int g = glyph; // frame 0 starts at frame module 0
    const int module = GetFModuleTarget(g);
    float t = float(GetModuleWidth(module) + GetFModuleOffsetX(g)) / Divisor();
    t = t + float(BaseSpacing());
    t = t + float(m_charSpacing);
    t = t + float(pen);
    return int(t);
}

// A start position inside the text: negative starts at 0, one past the text at its terminator.
static int StartWithin(const char* text, int start)
{
    if (start <= 0)
        return 0;
    // Looks at no more than start bytes and stops at the first zero, so "abc" with start 10 gives
    // 3, the terminator's position.
    const void* stop = std::memchr(text, 0, std::size_t(start));
    return stop ? int(static_cast<const char*>(stop) - text) : start;
}

// Walks the bytes from start to end and stores a width at each line break and at the terminator. A
// null text has no lines and width 0.
int CFont::GetStringSize(const char* text, int* width, int* height, int start, int end,
                         int* lineWidths, int capacity) const
{
    int maxWidth = 0;
    int lines = 0;
    int w = 0;
    bool openLine = true;
    bool sawEnd = false;
    if (text) {
        const int b = BaseSpacing();
        int pos = StartWithin(text, start);
        // Lines beyond the capacity are not stored, but they still count towards the line total
        // and the maximum width.
        auto storeLine = [&](int value) {
            if (lineWidths && lines < capacity)
                lineWidths[lines] = value;
            ++lines;
            maxWidth = std::max(maxWidth, value);
        };
        while (pos < end) {
            int c = NextChar(text, &pos);
            if (c == 0x01) {
                // Palette escape: the palette byte, then the next byte as a character.
                if (pos >= end || text[pos] == 0)
                    break;
                ++pos;
                if (pos >= end)
                    break;
                c = static_cast<unsigned char>(text[pos]);
                if (c != 0)
                    ++pos;
            }
            if (c == 0x0A || c == 0) {
                // Advance leaves spacing after the last glyph, which is taken off here so that
                // right and centre anchoring use the visible width. An empty line would go below
                // zero, hence the clamp.
                storeLine(std::max(0, w - b - m_charSpacing));
                if (c == 0) {
                    sawEnd = true;
                    break;
                }
                w = 0;
                openLine = false;
                continue;
            }
            w = Advance(w, GetCharacterFModule(c));
        }
        // A range that stops on its first line before the terminator keeps its trailing spacing.
        // SplitText depends on this, since it adds up the widths of neighbouring pieces.
        if (!sawEnd && openLine)
            storeLine(w);
    }
    if (width)
        *width = maxWidth;
    // Spacing belongs between lines, so the last line's share is removed. With divisor 1, module
    // height 20 and spacing 4, three lines give 3 * 24 - 4 = 68.
    if (height)
        *height = lines * GetLineHeight() - m_lineSpacing;
    return lines;
}

int CFont::RangeWidth(const char* text, int start, int end) const
{
    int w = 0;
    GetStringSize(text, &w, nullptr, start, end, nullptr, 0);
    return w;
}

// Greedy wrapping: it takes one word at a time, measures it, and either appends it to the current
// line or writes a line break first. Break hints are copied to the output, where WalkText skips
// them.
void CFont::SplitText(const char* text, char* out, int outCapacity, int maxWidth,
                      char separator) const
{
    if (!out || outCapacity <= 0)
        return;
    out[0] = 0;
    if (!text)
        return;
    const int language = GetLanguage();
    const bool perCharacter = language == APP_LANG_KOREAN || language == APP_LANG_CHINESE;
    // Piece widths include the spacing after their last glyph, so the limit grows by the same
    // amount. With maxWidth 100, base spacing 2 and character spacing 1, the limit is 103: a line
    // summing to 102 (99 visible) fits, one summing to 103 wraps.
    const int limit =
        int(float(maxWidth) + (float(GetFModuleOffsetX(0)) / Divisor() + float(m_charSpacing)));
    int n = 0;
    bool full = false;
    // One byte stays reserved for the terminator. The first byte that finds no room sets full,
    // which ends the main loop.
    auto emit = [&](char c) {
        if (n < outCapacity - 1)
            out[n++] = c;
        else
            full = true;
    };
    auto isSeparator = [&](char c) { return c == separator || c == '|'; };
    // A separator in front of punctuation does not count as a break, so "Ready ?" stays together
    // and the mark cannot start a line.
    auto isBreakPlace = [&](int i) {
        return isSeparator(text[i]) && !IsPunctuationAfterSeparator(text[i + 1]);
    };
    auto trimSeparators = [&]() {
        while (n > 0 && isSeparator(out[n - 1]))
            --n;
    };
    int pos = 0;
    int lineWidth = 0;
    bool lineEmpty = true;
    while (text[pos] != 0 && !full) {
        if (text[pos] == '\n') {
            emit('\n');
            ++pos;
            lineWidth = 0;
            lineEmpty = true;
            continue;
        }
        if (isBreakPlace(pos)) {
            emit(text[pos]);
            lineWidth += RangeWidth(text, pos, pos + 1);
            ++pos;
            continue;
        }
        int length = 0;
        // Korean and Chinese treat each character as a word, so a line can break between any two.
        // The length comes from the lead byte but stops at the terminator. Other languages,
        // Japanese included, take bytes up to the next break place or line break.
        if (perCharacter) {
            const unsigned char lead = static_cast<unsigned char>(text[pos]);
            const int want = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2
                                           : (lead & 0xF0) == 0xE0 ? 3
                                           : (lead & 0xF8) == 0xF0 ? 4 : 1;
            while (length < want && text[pos + length] != 0)
                ++length;
        } else {
            while (text[pos + length] != 0 && text[pos + length] != '\n' &&
                   !isBreakPlace(pos + length))
                ++length;
        }
        const int wordWidth = RangeWidth(text, pos, pos + length);
        // A word that starts a line is accepted whatever its width. Without this, a word wider
        // than the limit would be moved to a new line for ever.
        if (lineWidth + wordWidth < limit || lineEmpty) {
            for (int i = 0; i < length; ++i)
                emit(text[pos + i]);
            pos += length;
            lineWidth += wordWidth;
            lineEmpty = false;
            while (text[pos] != 0 && isBreakPlace(pos)) {
                emit(text[pos]);
                lineWidth += RangeWidth(text, pos, pos + 1);
                ++pos;
            }
        } else {
            // Separators already written before the wrap are removed so that the line does not end
            // in blanks. The word itself is not consumed; the next round places it on the now
            // empty line.
            trimSeparators();
            emit('\n');
            lineWidth = 0;
            lineEmpty = true;
            if (text[pos] == '\n')
                ++pos;
        }
    }
    trimSeparators();
    out[n] = 0;
}

// Lays out a text as DrawString does and hands each glyph to paint(glyph, x, y, image slot):
// anchoring by the measured widths, line breaks, break hints skipped, palette escapes, the
// trailing character at the final pen position. Returns the packed pen position.
template <class TPaint>
int CFont::WalkText(const char* text, int x, int y, int anchor, int start, int end,
                    const char* trailing, bool foldAccents, TPaint paint)
{
    int widths[MAX_LINES];
    int width = 0, height = 0;
    // Measures the whole text whatever start and end are, so a caller that raises end step by step
    // does not shift the glyphs already shown.
    const int lines = GetStringSize(text, &width, &height, 0, WHOLE_TEXT, widths, MAX_LINES);
    if (anchor & ANCHOR_BOTTOM)
        y -= height;
    if (anchor & ANCHOR_VCENTER)
        y -= height / 2;
    // With x 200 and a line width of 60, right anchoring starts the line at 140 and centring at
    // 170. Lines without a stored width count as 0 wide and start at x.
    auto lineX = [&](int line) {
        const int w = line < lines && line < MAX_LINES ? widths[line] : 0;
        int px = x;
        if (anchor & ANCHOR_RIGHT)
            px -= w;
        if (anchor & ANCHOR_HCENTER)
            px -= w / 2;
        return px;
    };
    int line = 0;
    int px = lineX(0);
    int py = y;
    // The low byte is read as signed, so palette 200 reaches the paint callback as -56.
    auto paletteByte = [&]() { return int(int8_t(uint8_t(GetPalette() & 0xFF))); };
    int pos = StartWithin(text, start);
    while (pos < end) {
        int c = NextChar(text, &pos);
        if (foldAccents)
            c = int(RemoveCapsAccents(wchar_t(c)));
        if (c == 0)
            break;
        if (c == 0x0A) {
            ++line;
            px = lineX(line);
            py += GetLineHeight();
            continue;
        }
        if (c == '|')
            continue;
        if (c == 0x01) {
            const unsigned char p = static_cast<unsigned char>(text[pos]);
            if (p == 0)
                break;
            ++pos;
            if (p == 0xFF) {
                // Restores the palette before the first escape; without one nothing changes.
                if (m_savedPalette >= 0)
                    SetPalette(m_savedPalette);
                m_savedPalette = -1;
            } else {
                // Only the first escape saves the palette, so after several changes the one from
                // before the text can still be restored.
                if (m_savedPalette < 0)
                    m_savedPalette = int16_t(GetPalette());
                SetPalette(p);
            }
            continue;
        }
        const int g = GetCharacterFModule(c);
        paint(g, px, py, paletteByte());
        px = Advance(px, g);
    }
    // Puts the palette back when the text ends without a 0xFF escape, so the change does not leak
    // into later drawing with this sprite. It comes before the trailing character, which is
    // therefore painted in the original palette.
    if (m_savedPalette >= 0) {
        SetPalette(m_savedPalette);
        m_savedPalette = -1;
    }
    if (trailing && trailing[0]) {
        // Just the first byte of trailing is drawn, and the pen does not move past it, so the
        // returned position is where that glyph stands.
        const int g = GetCharacterFModule(static_cast<unsigned char>(trailing[0]));
        paint(g, px, py, paletteByte());
    }
    // Shifting as unsigned keeps negative y values well defined. Pen (-2, 3) packs to 0x0003FFFE.
    return int((uint32_t(px) & 0xFFFFu) | (uint32_t(py) << 16));
}

int CFont::DrawString(const char* text, int x, int y, int anchor, unsigned char alpha, int start,
                      int end, const char* trailing)
{
    if (!text)
        return -1;
    return WalkText(text, x, y, anchor, start, end, trailing, GetLanguage() == APP_LANG_FRENCH,
                    [&](int g, int px, int py, int image) {
                        PaintFModuleAt(g, 0, px, py, 0, 0, 0, alpha, image);
                    });
}

int CFont::AddTextToQuadsBuffer(CQuadsBufferSceneNode* node, const char* text, int x, int y,
                                int anchor, unsigned char alpha, int start, int end,
                                const char* trailing)
{
    if (!text)
        return -1;
    return WalkText(text, x, y, anchor, start, end, trailing, false,
                    [&](int g, int px, int py, int image) {
                        PaintFModuleQuadsAt(node, g, 0, px, py, 0, 0, 0, alpha, image);
                    });
}

int CFont::AddTextToSceneNode(vantry::scene::ISceneNode* parent, const char* text,
                              const vantry::core::vector3df& origin, int anchor,
                              unsigned char, int start, int end, const char* trailing)
{
    if (!text)
        return -1;
    // The pen starts at 0, 0 and is scaled in the callback. With a null parent, or a glyph without
    // module data, no node is made, but the pen still advances and its position is returned.
    return WalkText(text, 0, 0, anchor, start, end, trailing, false,
                    [&](int g, int px, int py, int) {
                        RectF position, uv;
                        if (!parent || !GetFModuleData(g, position, uv, 0))
                            return;
                        // The raw pointer stays valid after construction because the parent holds
                        // the node by then.
                        CGlyphSceneNode* node = new CGlyphSceneNode(parent);
                        node->initNode(GetTextureOfModule(GetFModuleTarget(g)), position, uv,
                                       vantry::core::vector3df(origin.X + float(px) * m_scale,
                                                               origin.Y,
                                                               origin.Z - float(py) * m_scale));
                    });
}

// Pen step of one byte in the font's own units, without the division that Advance makes.
int CFont::ByteUnit(unsigned char c) const
{
    const int g = GetCharacterFModule(c);
    return GetFModuleOffsetX(0) + m_charSpacing + GetModuleWidth(GetFModuleTarget(g)) +
           GetFModuleOffsetX(g);
}

// One pass finds both whether the first line fits and where to cut it if it does not. With bytes
// 10 wide, dots 5 wide and maxWidth 60, the dots need 15. The fifth byte gives 50 + 15 > 60, so
// cut becomes 4. Six bytes (60) are still drawn whole, while a seventh (70) leads to four bytes
// plus "...".
int CFont::DrawStringLimitWidth(const char* text, int x, int y, int anchor, int maxWidth,
                                unsigned char alpha, int start, int end, const char* trailing)
{
    if (!text)
        return -1;
    const int ellipsis = 3 * ByteUnit('.');
    int W = 0;
    int cut = -1;
    int i = 0;
    while (i < end) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x0A || c == 0)
            return DrawString(text, x, y, anchor, alpha, start, i + 1, trailing);
        // An escape and its palette byte take no width. The terminator is tested first because
        // skipping two bytes would jump over it.
        if (c == 0x01) {
            if (text[i + 1] == 0)
                return DrawString(text, x, y, anchor, alpha, start, i + 1, trailing);
            i += 2;
            continue;
        }
        W += ByteUnit(c);
        if (cut < 0 && W + ellipsis > maxWidth)
            cut = i;
        if (W > maxWidth) {
            if (cut < 0) // glyph widths from the file can make the ellipsis width negative
                cut = i;
            std::string shortened(text, size_t(cut));
            shortened += "...";
            return DrawString(shortened.c_str(), x, y, anchor, alpha, start, end, trailing);
        }
        ++i;
    }
    return DrawString(text, x, y, anchor, alpha, start, end, trailing);
}
