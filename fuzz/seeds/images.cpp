// Seeds for the image loader and PVRTC fuzz targets, written by our image file writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/imagefiles/ImageFileWriters.h"

namespace {

using ov::tools::ImageBytes;

// Fills structs that describe an image file, lets the matching writer turn them into bytes and
// adds these to the sink; the PVRTC inputs are put together by hand. Some BMP seeds start as
// copies of earlier structs, so an edit to paletted also reaches rle8 and rle4, and one to masks
// reaches argb.
const ov::fuzz::SSeedWriter BMPSeeds("fuzz_bmp", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SBMPFile rgb;
    rgb.Width = 3;
    rgb.Height = 2;
    rgb.PixelData = ov::tools::bmpRows({ImageBytes(9, 0x40), ImageBytes(9, 0x80)});
    sink.add("rgb24", ov::tools::writeBMP(rgb));

    ov::tools::SBMPFile paletted;
    paletted.Width = 4;
    paletted.Height = 2;
    paletted.BitsPerPixel = 8;
    paletted.PaletteArea = {0xFF0000, 0x00FF00, 0x0000FF};
    // Index 7 lies past the three palette entries.
    paletted.PixelData = ov::tools::bmpRows({{0, 1, 2, 1}, {2, 1, 0, 7}});
    sink.add("pal8", ov::tools::writeBMP(paletted));

    ov::tools::SBMPFile rle8 = paletted;
    rle8.Compression = 1;
    // Three pixels of index 1, end of line, a move of one pixel to the right, three literal pixels
    // 1, 2, 0 with a padding byte to an even length, then end of bitmap.
    rle8.PixelData = {3, 1, 0, 0, 0, 2, 1, 0, 0, 3, 1, 2, 0, 0, 0, 1};
    sink.add("rle8", ov::tools::writeBMP(rle8));

    ov::tools::SBMPFile rle4 = paletted;
    rle4.BitsPerPixel = 4;
    rle4.Compression = 2;
    // The run 4, 0x12 alternates the two nibbles as 1, 2, 1, 2. The literal part takes 1, 2, 3 and
    // leaves its last nibble unused.
    rle4.PixelData = {4, 0x12, 0, 0, 0, 3, 0x12, 0x30, 0, 1};
    sink.add("rle4", ov::tools::writeBMP(rle4));

    ov::tools::SBMPFile masks;
    masks.Width = 2;
    masks.BitsPerPixel = 16;
    masks.Compression = 3;
    masks.PaletteArea = {0xF800, 0x07E0, 0x001F};
    // Low byte first, the pixels are 0xF800 and 0x001F: full red and full blue under the masks
    // above.
    masks.PixelData = {0x00, 0xF8, 0x1F, 0x00};
    sink.add("masks565", ov::tools::writeBMP(masks));

    ov::tools::SBMPFile argb = masks;
    argb.BitsPerPixel = 32;
    argb.PaletteArea = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    argb.PixelData = {1, 2, 3, 4, 5, 6, 7, 8};
    sink.add("masks32", ov::tools::writeBMP(argb));
});

const ov::fuzz::SSeedWriter TGASeeds("fuzz_tga", [](ov::fuzz::SeedSink& sink) {
    ov::tools::STGAFile plain;
    plain.Width = 2;
    plain.Height = 2;
    plain.Data = ImageBytes(12, 0x55);
    plain.Footer = true;
    sink.add("rgb24", ov::tools::writeTGA(plain));

    ov::tools::STGAFile rle;
    rle.ImageType = 10;
    rle.Width = 4;
    rle.BitsPerPixel = 32;
    rle.Descriptor = 0x20;
    // 0x81 repeats one pixel twice and 0x01 announces two literal pixels, four in all to match the
    // width.
    rle.Data = {0x81, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12};
    sink.add("rle32", ov::tools::writeTGA(rle));

    ov::tools::STGAFile mapped;
    mapped.Id = "id";
    mapped.ColourMapType = 1;
    mapped.ColourMapLength = 2;
    mapped.ColourMapEntrySize = 15;
    // Two entries of 15 bits, each stored in two bytes.
    mapped.ColourMap = {1, 2, 3, 4};
    mapped.BitsPerPixel = 16;
    mapped.Data = {0x1F, 0x80};
    sink.add("mapped16", ov::tools::writeTGA(mapped));
});

const ov::fuzz::SSeedWriter PNGSeeds("fuzz_png", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SPNGFile rgb;
    rgb.Width = 2;
    rgb.Height = 2;
    rgb.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    sink.add("rgb8", ov::tools::writePNG(rgb));

    ov::tools::SPNGFile palette;
    palette.ColourType = PNG_COLOR_TYPE_PALETTE;
    palette.Width = 2;
    palette.Palette = {255, 0, 0, 0, 0, 255};
    // Covers palette entry 0 alone; entry 1 has no value and so stays opaque.
    palette.Transparency = {128};
    palette.Rows = {{0, 1}};
    sink.add("palette_trns", ov::tools::writePNG(palette));

    ov::tools::SPNGFile grey;
    grey.ColourType = PNG_COLOR_TYPE_GRAY;
    grey.BitDepth = 4;
    grey.Width = 2;
    // One byte holds both pixels, 10 and then 3.
    grey.Rows = {{0xA3}};
    sink.add("grey4", ov::tools::writePNG(grey));

    ov::tools::SPNGFile deep;
    deep.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    deep.BitDepth = 16;
    deep.Rows = {ImageBytes(8, 0x7F)};
    sink.add("rgba16", ov::tools::writePNG(deep));
});

const ov::fuzz::SSeedWriter PVRTCSeeds("fuzz_pvrtc", [](ov::fuzz::SeedSink& sink) {
    ImageBytes four = {0, 7, 7};
    ImageBytes two = {1, 15, 7};
    // The same 32 bytes suit both: 8 * 8 pixels at 4 bits and 16 * 8 at 2 bits. Values wrap at
    // 256, so 7 * 37 = 259 is stored as 3.
    for (int i = 0; i < 4 * 8; ++i) {
        four.push_back(std::uint8_t(i * 37));
        two.push_back(std::uint8_t(i * 11 + 1));
    }
    sink.add("four_bpp_8x8", four);
    sink.add("two_bpp_16x8", two);
});

} // namespace
