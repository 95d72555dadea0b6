// The sample data's pictures, drawn by code: an RGBA canvas with gradients, soft-edged rounded
// boxes, discs and text in a rasterised font, written as uncompressed PVR textures (the texture
// variant the game's file system opens on this device). Shared by the sampledata tool and the
// tests.
#pragma once

#include "tools/fontfile/lib/FontFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sampledata {

struct SColour
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline SColour Rgb(int r, int g, int b, int a = 255)
{
    SColour c;
    c.r = uint8_t(r);
    c.g = uint8_t(g);
    c.b = uint8_t(b);
    c.a = uint8_t(a);
    return c;
}

// A font rasterised for drawing into pictures: the glyphs of a character table.
struct SArtFont
{
    fontfile::Font Font;
    const uint32_t* Table = nullptr;
    int TableSize = 0;
};

class CCanvas
{
public:
    CCanvas(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Row 0 is the top; four bytes (R, G, B, A) per pixel.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    SColour At(int x, int y) const;

    void Fill(SColour c);
    // Rows y0 .. y1 - 1 (clipped) from `top` to `bottom`, replacing what was there.
    void VerticalGradient(int y0, int y1, SColour top, SColour bottom);
    // Blends c over the pixel by c.a x coverage (0 .. 1).
    void Blend(int x, int y, SColour c, float coverage = 1.0f);
    // A box with rounded corners (radius r), its edge anti-aliased, filled with a vertical
    // gradient; with an outline of `border` pixels in `edge` when border > 0.
    void RoundBox(int x, int y, int w, int h, int r, SColour top, SColour bottom, int border = 0,
                  SColour edge = SColour());
    // A disc with an anti-aliased rim, blended.
    void Disc(float cx, float cy, float radius, SColour c);
    // A ring of the given width, blended.
    void Ring(float cx, float cy, float radius, float width, SColour c);
    // Text (ASCII and the table's code points) whose top-left corner is (x, y); returns the
    // width. Code points outside the table are skipped.
    int Text(const SArtFont& font, const std::string& text, int x, int y, SColour c);
    // The width a text would take.
    static int TextWidth(const SArtFont& font, const std::string& text);
    // Text centred on (cx, cy).
    void CentredText(const SArtFont& font, const std::string& text, int cx, int cy, SColour c);

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
};

// An uncompressed 32-bit PVR texture (pixel type 0x12: bytes R, G, B, A) of the canvas.
std::vector<uint8_t> PvrBytes(const CCanvas& canvas);
// The PVR of a font's image: white, alpha = coverage.
std::vector<uint8_t> FontPvrBytes(const fontfile::Font& font);

} // namespace sampledata
