// Writer of font sprites: rasterises the glyphs of a character table from a TrueType font (or a
// collection) into one white image whose alpha is the coverage, and lays out a ".bsprite" whose
// frame 0 holds one frame module per glyph in table order: module g is the cell of glyph g
// (its advance less the base letter spacing wide, one line high), glyph 0's frame module carries
// the base letter spacing. Shared by the fontfile tool, the tests, the fuzz seeds and the sample
// data.
#pragma once

#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fontfile {

struct Options
{
    float PixelHeight = 16.0f; // the font's ascent-to-descent height in pixels
    int Spacing = 1;           // base letter spacing
    int AtlasWidth = 512;
    int FontIndex = 0; // face inside a collection
};

struct Font
{
    spritefile::Sprite Sprite;
    int Width = 0;
    int Height = 0;
    // Width x Height pixels, 8-bit coverage, top row first.
    std::vector<uint8_t> Alpha;
    int MissingGlyphs = 0; // code points the face has no glyph for (drawn as its empty glyph)
};

// False with a message when the font data cannot be read.
bool Rasterise(const std::vector<uint8_t>& ttf, const uint32_t* codePoints, int count,
               const Options& options, Font& out, std::string& error);

// The ".bsprite" bytes and a 32-bit true-colour TGA (white, alpha = coverage, top-left origin).
std::vector<uint8_t> SpriteBytes(const Font& font);
std::vector<uint8_t> TgaBytes(const Font& font);

// A font sprite without a face: glyph g's cell is widths[g] wide and lineHeight high, for tests
// whose expected widths are easy to compute.
spritefile::Sprite FixedFont(const std::vector<int>& widths, int lineHeight, int spacing);

bool ReadFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);

} // namespace fontfile
