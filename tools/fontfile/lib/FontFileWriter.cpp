/*
 * Turns a character table and a TrueType face into a font sprite and the image it refers to.
 * Rasterise measures and draws each glyph into its own bitmap, packs the cells into rows, copies
 * the bitmaps into one coverage image and then describes the cells as sprite modules. SpriteBytes
 * and TgaBytes serialise that result, so they need a font that Rasterise has filled. FixedFont
 * builds the same kind of sprite from given widths, with no face or image.
 */
#include "tools/fontfile/lib/FontFileWriter.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace fontfile {

namespace {

// Frame 0 starts at frame module 0; its 8-bit count holds at most 255 of the glyphs, which the
// font reads past (a glyph index is a frame-module index).
void AddGlyphFrame(spritefile::Sprite& s, int count)
{
    spritefile::Frame frame;
    frame.count = uint8_t(std::min(count, 255));
    frame.first = 0;
    s.frames.push_back(frame);
}

} // namespace

bool Rasterise(const std::vector<uint8_t>& ttf, const uint32_t* codePoints, int count,
               const Options& options, Font& out, std::string& error)
{
    out = Font();
    // The offset is negative when the data holds no face with this index, so a bad face index ends
    // in the same message as bad data.
    const int offset = stbtt_GetFontOffsetForIndex(ttf.data(), options.FontIndex);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, ttf.data(), offset)) {
        error = "not a TrueType font";
        return false;
    }
    const float scale = stbtt_ScaleForPixelHeight(&info, options.PixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // The baseline's distance from the top of a cell. Descent is normally negative, so ascent -
    // descent is the full height; rounding it up keeps a partly covered last row.
    const int base = int(std::lround(float(ascent) * scale));
    const int lineHeight = int(std::ceil(float(ascent - descent) * scale));
    const int b = options.Spacing;

    struct SCell
    {
        int width = 0;
        int x = 0, y = 0;
        std::vector<uint8_t> bitmap;
        int bw = 0, bh = 0, bx = 0, by = 0;
    };
    std::vector<SCell> cells(size_t(std::max(count, 0)));
    for (int g = 0; g < count; ++g) {
        const int glyph = stbtt_FindGlyphIndex(&info, int(codePoints[g]));
        if (glyph == 0 && codePoints[g] != 0x20)
            ++out.MissingGlyphs;
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &lsb);
        SCell& c = cells[size_t(g)];
        // Glyph 0 (the space) also carries the spacing in its frame module's offset.
        const int spacingInCell = g == 0 ? 2 * b : b;
        // With an advance of 9 pixels and a spacing of 1, glyph 0 gets a cell 7 wide and the
        // others 8. The minimum of 1 keeps a cell from vanishing.
        c.width = std::max(1, int(std::lround(float(advance) * scale)) - spacingInCell);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        c.bw = std::max(0, x1 - x0);
        c.bh = std::max(0, y1 - y0);
        c.bx = x0;
        // y0 is measured from the baseline and is negative above it: base 12 and y0 -10 put the
        // bitmap's first row at row 2 of the cell.
        c.by = base + y0;
        c.bitmap.assign(size_t(c.bw * c.bh), 0);
        if (c.bw > 0 && c.bh > 0)
            stbtt_MakeGlyphBitmap(&info, c.bitmap.data(), c.bw, c.bh, c.bw, scale, scale, glyph);
    }
    // Shelf packing, one cell high rows with a pixel between cells.
    int penX = 0, penY = 0;
    for (SCell& c : cells) {
        // The pixel between cells need not fit at the right edge: 57 cells of width 8 fit in 512,
        // the last one starting at 504.
        if (penX + c.width > options.AtlasWidth) {
            penX = 0;
            penY += lineHeight + 1;
        }
        c.x = penX;
        c.y = penY;
        penX += c.width + 1;
    }
    out.Width = options.AtlasWidth;
    // The smallest power of two that holds the last row: 34 + 16 = 50 gives 64.
    int height = 1;
    while (height < penY + lineHeight)
        height *= 2;
    out.Height = height;
    out.Alpha.assign(size_t(out.Width * out.Height), 0);
    for (const SCell& c : cells) {
        for (int y = 0; y < c.bh; ++y) {
            const int ty = c.by + y;
            // Ink outside the cell is cut off here and in the column test below, so a glyph that
            // overhangs its advance does not draw into its neighbours.
            if (ty < 0 || ty >= lineHeight)
                continue;
            for (int x = 0; x < c.bw; ++x) {
                const int tx = c.bx + x;
                if (tx < 0 || tx >= c.width)
                    continue;
                out.Alpha[size_t((c.y + ty) * out.Width + c.x + tx)] =
                    c.bitmap[size_t(y * c.bw + x)];
            }
        }
    }
    spritefile::Sprite& s = out.Sprite;
    for (int g = 0; g < count; ++g) {
        const SCell& c = cells[size_t(g)];
        spritefile::Module m;
        m.x = int16_t(c.x);
        m.y = int16_t(c.y);
        m.width = int16_t(c.width);
        m.height = int16_t(lineHeight);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        // Frame module g must point to module g, so both lists grow together in table order.
        fm.target = uint16_t(g);
        fm.x = int16_t(g == 0 ? b : 0);
        s.fmodules.push_back(fm);
    }
    AddGlyphFrame(s, count);
    return true;
}

std::vector<uint8_t> SpriteBytes(const Font& font)
{
    return spritefile::Write(font.Sprite);
}

std::vector<uint8_t> TgaBytes(const Font& font)
{
    // An 18-byte header with low-byte-first sizes, then four bytes per pixel. Type 2 is
    // uncompressed true colour.
    std::vector<uint8_t> out;
    auto u16 = [&](int v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    out.push_back(0);
    out.push_back(0);
    out.push_back(2);
    u16(0);
    u16(0);
    out.push_back(0);
    u16(0);
    u16(0);
    u16(font.Width);
    u16(font.Height);
    out.push_back(32);
    out.push_back(0x28); // top-left origin, 8 alpha bits
    // Pixels are stored as blue, green, red, alpha. Alpha already runs from the top row down, as
    // the origin bit in the header says.
    for (uint8_t a : font.Alpha) {
        out.push_back(255);
        out.push_back(255);
        out.push_back(255);
        out.push_back(a);
    }
    return out;
}

spritefile::Sprite FixedFont(const std::vector<int>& widths, int lineHeight, int spacing)
{
    spritefile::Sprite s;
    int x = 0;
    for (size_t g = 0; g < widths.size(); ++g) {
        spritefile::Module m;
        // The wrap keeps the position within the 16-bit field however many widths there are; cells
        // may share positions, as no image is drawn from them.
        m.x = int16_t(x % 1024);
        m.y = 0;
        m.width = int16_t(widths[g]);
        m.height = int16_t(lineHeight);
        x += widths[g];
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(g);
        fm.x = int16_t(g == 0 ? spacing : 0);
        s.fmodules.push_back(fm);
    }
    AddGlyphFrame(s, int(widths.size()));
    return s;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    // When the file cannot be opened, out keeps its old contents.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Also false when the open failed, since the write then does nothing and the stream stays in
    // its failed state.
    return bool(o);
}

} // namespace fontfile
