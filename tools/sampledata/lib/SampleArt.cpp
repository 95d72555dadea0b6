/*
 * Draws pictures in memory, one RGBA byte quadruple per pixel, and packs them as PVR textures.
 * Fill and VerticalGradient overwrite pixels, while the shapes and text work out a coverage per
 * pixel and pass it to Blend, which clips to the canvas and mixes the colour in. Drawing order
 * therefore matters: a background fill comes first and later shapes lie over earlier ones. Text
 * takes its glyph shapes from the alpha image of a rasterised font, whose modules are in the order
 * of its character table.
 */
#include "tools/sampledata/lib/SampleArt.h"

#include "tools/imagefiles/TextureFileWriters.h"

#include <algorithm>
#include <cmath>

namespace sampledata {

namespace {

uint8_t Mix(uint8_t a, uint8_t b, float t)
{
    // Rounding makes both ends exact: t 0 gives a and t 1 gives b, while 0 to 255 at 0.5 gives
    // 128. t must stay within 0 to 1, or the result may not fit a byte.
    return uint8_t(std::lround(float(a) + (float(b) - float(a)) * t));
}

SColour Lerp(SColour a, SColour b, float t)
{
    return Rgb(Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t));
}

// The glyph index of a code point in a font's table, -1 when the table lacks it.
int GlyphOf(const SArtFont& font, uint32_t codePoint)
{
    // The index found is also the glyph's module number in the font's sprite, which TextWidth and
    // Text depend on. The first match wins.
    for (int g = 0; g < font.TableSize; ++g)
        if (font.Table[g] == codePoint)
            return g;
    return -1;
}

} // namespace

// Sizes below 1 become 1, so there is at least one pixel. The buffer is sized from the clamped
// members, which works because they are declared before it. Pixels start as transparent black.
CCanvas::CCanvas(int width, int height)
    : m_width(std::max(1, width)), m_height(std::max(1, height)),
      m_pixels(size_t(m_width) * size_t(m_height) * 4, 0)
{
}

SColour CCanvas::At(int x, int y) const
{
    // Outside the canvas the answer is the default colour, which is opaque black, not transparent.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return SColour();
    const uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    return Rgb(p[0], p[1], p[2], p[3]);
}

void CCanvas::Fill(SColour c)
{
    VerticalGradient(0, m_height, c, c);
}

void CCanvas::VerticalGradient(int y0, int y1, SColour top, SColour bottom)
{
    const int from = std::max(0, y0);
    const int to = std::min(m_height, y1);
    for (int y = from; y < to; ++y) {
        // Measured from the unclipped y0 and y1, so clipping cuts the gradient without squeezing
        // it: from -10 to 11, row 0 gets t 10/20 = 0.5. A single row takes the top colour and
        // avoids dividing by zero.
        const float t = y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f;
        const SColour c = Lerp(top, bottom, t);
        for (int x = 0; x < m_width; ++x) {
            uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

void CCanvas::Blend(int x, int y, SColour c, float coverage)
{
    // The drawing methods rely on this test for clipping, so they may pass coordinates off the
    // canvas.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0.0f)
        return;
    uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    const float a = std::min(1.0f, coverage) * float(c.a) / 255.0f;
    // The old colour is mixed in whatever its alpha, so white at half coverage over transparent
    // black leaves 128 in all four bytes.
    p[0] = Mix(p[0], c.r, a);
    p[1] = Mix(p[1], c.g, a);
    p[2] = Mix(p[2], c.b, a);
    // Alpha moves towards 255 and never falls: two half-covering opaque layers take it from 0 to
    // 128, then to 192.
    p[3] = uint8_t(std::lround(float(p[3]) + (255.0f - float(p[3])) * a));
}

void CCanvas::RoundBox(int x, int y, int w, int h, int r, SColour top, SColour bottom, int border,
                       SColour edge)
{
    if (w <= 0 || h <= 0)
        return;
    // Limited to half the shorter side, so that the inner rectangle used below cannot turn inside
    // out.
    r = std::max(0, std::min(r, std::min(w, h) / 2));
    // Signed distance from the box's outline (negative inside), per pixel centre.
    auto distance = [&](float px, float py) {
        // The nearest point of the box shrunk by r on each side. A pixel outside that inner
        // rectangle is measured from this point, which rounds the corners; one inside it is
        // measured to the closest side.
        const float cx = std::min(std::max(px, float(x + r)), float(x + w - r));
        const float cy = std::min(std::max(py, float(y + r)), float(y + h - r));
        const float dx = px - cx;
        const float dy = py - cy;
        const float inner = std::max(std::min(px - float(x), float(x + w) - px),
                                     0.0f);
        const float innerY = std::max(std::min(py - float(y), float(y + h) - py), 0.0f);
        if (dx == 0.0f && dy == 0.0f)
            return -std::min(inner, innerY);
        return std::sqrt(dx * dx + dy * dy) - float(r);
    };
    for (int j = y; j < y + h; ++j) {
        const float t = h > 1 ? float(j - y) / float(h - 1) : 0.0f;
        const SColour fill = Lerp(top, bottom, t);
        for (int i = x; i < x + w; ++i) {
            const float d = distance(float(i) + 0.5f, float(j) + 0.5f);
            // Coverage falls from 1 to 0 across one pixel centred on the outline. Along a straight
            // side the first pixel centre lies at -0.5 and is fully covered, so the softening
            // shows at the corners.
            const float cover = std::min(1.0f, std::max(0.0f, 0.5f - d));
            if (cover <= 0.0f)
                continue;
            // With border 3, the centres at -0.5, -1.5 and -2.5 take the edge colour and -3.5
            // takes the fill. A fill with alpha 0 leaves the inside untouched, giving a bare
            // outline.
            const bool onEdge = border > 0 && d > -float(border);
            Blend(i, j, onEdge ? edge : fill, cover);
        }
    }
}

void CCanvas::Disc(float cx, float cy, float radius, SColour c)
{
    // One pixel of margin keeps the soft rim inside the scanned square.
    const int x0 = int(std::floor(cx - radius - 1));
    const int x1 = int(std::ceil(cx + radius + 1));
    const int y0 = int(std::floor(cy - radius - 1));
    const int y1 = int(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            const float dy = float(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) - radius;
            Blend(x, y, c, std::min(1.0f, std::max(0.0f, 0.5f - d)));
        }
}

void CCanvas::Ring(float cx, float cy, float radius, float width, SColour c)
{
    const float outer = radius + width / 2;
    const int x0 = int(std::floor(cx - outer - 1));
    const int x1 = int(std::ceil(cx + outer + 1));
    const int y0 = int(std::floor(cy - outer - 1));
    const int y1 = int(std::ceil(cy + outer + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            const float dy = float(y) + 0.5f - cy;
            // Distance from the band's edge, negative within it. For radius 22 and width 2, a
            // pixel centre 22 from the middle is fully covered, one at 23 half, and one at 23.5
            // not at all.
            const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - width / 2;
            Blend(x, y, c, std::min(1.0f, std::max(0.0f, 0.5f - d)));
        }
}

int CCanvas::TextWidth(const SArtFont& font, const std::string& text)
{
    int width = 0;
    const auto& s = font.Font.Sprite;
    // Goes byte by byte, unsigned so that values above 127 stay positive in the table lookup. The
    // skipping and the advance must match Text, or centred text would drift.
    for (unsigned char ch : text) {
        const int g = GlyphOf(font, ch);
        if (g < 0 || size_t(g) >= s.modules.size())
            continue;
        // Each glyph adds a one-pixel gap, the last included: widths 10 and 12 give 24.
        width += s.modules[size_t(g)].width + 1;
    }
    return width;
}

int CCanvas::Text(const SArtFont& font, const std::string& text, int x, int y, SColour c)
{
    const auto& s = font.Font.Sprite;
    int pen = x;
    for (unsigned char ch : text) {
        const int g = GlyphOf(font, ch);
        if (g < 0 || size_t(g) >= s.modules.size())
            continue;
        const spritefile::Module& m = s.modules[size_t(g)];
        for (int j = 0; j < m.height; ++j)
            for (int i = 0; i < m.width; ++i) {
                // The glyph's pixel in the font image; parts of a module that reach outside that
                // image are not drawn.
                const int ax = m.x + i;
                const int ay = m.y + j;
                if (ax < 0 || ay < 0 || ax >= font.Font.Width || ay >= font.Font.Height)
                    continue;
                const uint8_t cover =
                    font.Font.Alpha[size_t(ay) * size_t(font.Font.Width) + size_t(ax)];
                if (cover)
                    Blend(pen + i, y + j, c, float(cover) / 255.0f);
            }
        pen += m.width + 1;
    }
    return pen - x;
}

void CCanvas::CentredText(const SArtFont& font, const std::string& text, int cx, int cy, SColour c)
{
    // The first module's height stands for the whole line, so the centring does not vary with the
    // letters used.
    const int height = font.Font.Sprite.modules.empty() ? 0 : font.Font.Sprite.modules[0].height;
    Text(font, text, cx - TextWidth(font, text) / 2, cy - height / 2, c);
}

std::vector<uint8_t> PvrBytes(const CCanvas& canvas)
{
    ov::tools::SPVRFile f;
    f.Width = uint32_t(canvas.Width());
    f.Height = uint32_t(canvas.Height());
    f.Flags = 0x12;
    f.Data.assign(canvas.Pixels().begin(), canvas.Pixels().end());
    const ov::tools::ImageBytes bytes = ov::tools::writePVR(f);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> FontPvrBytes(const fontfile::Font& font)
{
    ov::tools::SPVRFile f;
    f.Width = uint32_t(font.Width);
    f.Height = uint32_t(font.Height);
    f.Flags = 0x12;
    f.Data.reserve(font.Alpha.size() * 4);
    // One coverage byte becomes four, in the order R, G, B, A, with the glyph's shape held in
    // alpha alone.
    for (uint8_t a : font.Alpha) {
        f.Data.push_back(255);
        f.Data.push_back(255);
        f.Data.push_back(255);
        f.Data.push_back(a);
    }
    const ov::tools::ImageBytes bytes = ov::tools::writePVR(f);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace sampledata
