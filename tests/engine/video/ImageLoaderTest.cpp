// The BMP, TGA and PNG loaders: files written by our writers (tools/imagefiles), including
// malformed headers, and files written by an independent tool, compared pixel by pixel.
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "tests/support/CapturingLogger.h"
#include "tests/engine/video/ImageTestSupport.h"
#include "tools/imagefiles/ImageFileWriters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace vantry;
using namespace vantry::video;
using ov::tools::ImageBytes;
using vantry::test::bytesOf;
using vantry::test::RGBA;

namespace {

// What one load gave. Image is null when the loader refused the file, while Loadable holds the
// separate verdict of the content check. The two can differ: a TGA without a footer loads although
// Loadable is false.
struct SLoaded
{
    intrusive_ptr<CImage> Image;
    bool Loadable = false;
};

// Runs one loader over bytes held in memory: content check, rewind, then decode. loadImage is
// called even when the check said no, so a test can look at both answers. The loader and the file
// are dropped before returning, and only the image outlives the call.
SLoaded load(IImageLoader* (*factory)(), const ImageBytes& bytes, const char* name = "test.img")
{
    IImageLoader* loader = factory();
    // The bytes come in as const, so a local copy supplies the writable buffer the file is built
    // on. It stays alive until after file->drop().
    ImageBytes copy = bytes;
    io::CMemoryReadFile* file = new io::CMemoryReadFile(copy.data(), long(copy.size()), name, false);
    SLoaded out;
    out.Loadable = loader->isALoadableFileFormat(file);
    // The content check may have moved the read position, and decoding has to start at byte 0.
    file->seek(0);
    out.Image = loader->loadImage(file);
    file->drop();
    loader->drop();
    return out;
}

// The whole pixel buffer as 16-bit words in the machine's byte order, top row first. The image
// must not be null, so callers assert on it beforehand.
std::vector<u16> words16(const intrusive_ptr<CImage>& image)
{
    // Rows are taken as packed: a 3 x 2 image gives exactly 6 words, with no padding between the
    // rows.
    std::vector<u16> out(image->getDataSize() / 2);
    std::memcpy(out.data(), image->getData(), out.size() * 2);
    return out;
}

std::vector<u8> bytes(const intrusive_ptr<CImage>& image)
{
    return std::vector<u8>(image->getData(), image->getData() + image->getDataSize());
}

// Palette entries whose blue is 8 * i: in R5G5B5A1 index i reads (i << 1) | 1.
std::vector<u32> bluePalette(u32 n)
{
    std::vector<u32> p;
    // Index 5 gives blue 40, which is 5 again after the cut to 5 bits, so it reads (5 << 1) | 1 =
    // 11. Up to 32 entries stay inside the blue byte; entry 32 would be 256 and spill into green.
    for (u32 i = 0; i < n; ++i)
        p.push_back(8 * i);
    return p;
}

} // namespace

// --- BMP ----------------------------------------------------------------------------------

TEST(ImageLoaderBMP, TrueColourRowsAreFlippedIntoPlace)
{
    ov::tools::SBMPFile f;
    f.Width = 2;
    f.Height = 2;
    // Rows are listed here as they should appear, top row first, though a BMP stores the bottom
    // row first. Each pixel is blue, green, red in the file and red, green, blue in the image, so
    // 1, 2, 3 becomes 3, 2, 1.
    f.PixelData = ov::tools::bmpRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    const SLoaded r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    EXPECT_TRUE(r.Loadable);
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}), bytes(r.Image));
}

// Paletted files all expand to R5G5B5A1, whose lowest bit is alpha. Opaque black is therefore
// 0x0001, not 0.
TEST(ImageLoaderBMP, PalettedDepths)
{
    // 1 bit: black and white whatever the palette holds.
    ov::tools::SBMPFile one;
    one.Width = 3;
    one.BitsPerPixel = 1;
    one.PaletteArea = {0x123456, 0x654321};
    // 0xA0 is 1010 0000 and the highest bit is the leftmost pixel, so the three pixels are 1, 0,
    // 1: white, black, white.
    one.PixelData = ov::tools::bmpRows({{0xA0}});
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(one));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G5B5A1, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0xFFFF, 0x0001, 0xFFFF}), words16(r.Image));

    // 8 bits, 3 wide: file rows are 4 bytes apart; colours cut to 5 bits, opaque. Index 200
    // lies beyond the 2-entry palette and reads black.
    ov::tools::SBMPFile eight;
    eight.Width = 3;
    eight.Height = 2;
    eight.BitsPerPixel = 8;
    eight.PaletteArea = {0x00FF0000, 0x0000FF00}; // red, green (blue, green, red, x bytes)
    // Rows of 3 bytes are padded to 4. A reader stepping by 3 would start the second row on the
    // padding byte and shift it by one pixel. Full red is 31 << 11 | 1 = 0xF801, full green 31 <<
    // 6 | 1 = 0x07C1.
    eight.PixelData = ov::tools::bmpRows({{0, 1, 200}, {1, 1, 0}});
    r = load(createImageLoaderBMP, ov::tools::writeBMP(eight));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{0xF801, 0x07C1, 0x0001, 0x07C1, 0x07C1, 0xF801}), words16(r.Image));

    // 4 bits.
    ov::tools::SBMPFile four;
    four.Width = 3;
    four.BitsPerPixel = 4;
    four.PaletteArea = bluePalette(16);
    // The high half of a byte is the left pixel: 0x3F holds indices 3 and 15, 0x20 holds 2 and an
    // unused half. They read 7, 31 and 5.
    four.PixelData = ov::tools::bmpRows({{0x3F, 0x20}});
    r = load(createImageLoaderBMP, ov::tools::writeBMP(four));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{7, 31, 5}), words16(r.Image));

    ov::tools::SBMPFile two = four;
    two.BitsPerPixel = 2;
    // Covers both refusals below. An unsupported depth gives no image and no message, unlike the
    // malformed headers further down, which log one.
    test::CCapturingLogger logger;
    EXPECT_FALSE(load(createImageLoaderBMP, ov::tools::writeBMP(two)).Image);
    // A depth of 65506 is refused before it sizes a row (768 x 512 of it would be 3 GB).
    ov::tools::SBMPFile deep = four;
    deep.Width = 768;
    deep.Height = 512;
    deep.BitsPerPixel = 65506;
    EXPECT_FALSE(load(createImageLoaderBMP, ov::tools::writeBMP(deep)).Image);
    EXPECT_TRUE(logger.messages().empty());
}

// The same pixel bytes are read with and without colour masks, to show that the masks alone choose
// the format and decide what happens to alpha.
TEST(ImageLoaderBMP, SixteenAndThirtyTwoBitsWithAndWithoutMasks)
{
    ov::tools::SBMPFile f;
    f.Width = 2;
    f.BitsPerPixel = 16;
    // Low byte first, the words are 0x7C00 and 0x801F. Without masks they are five bits per colour
    // with the top bit ignored: red 31 becomes 0xF801, blue 31 becomes 31 << 1 | 1 = 0x003F.
    f.PixelData = ov::tools::bmpRows({{0x00, 0x7C, 0x1F, 0x80}}); // red without alpha bit, blue
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G5B5A1, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0xF801, 0x003F}), words16(r.Image)); // opaque either way

    // Compression 3 means that colour masks follow the header, where the palette would otherwise
    // be. These three describe 5-6-5, so the words pass through unchanged.
    f.Compression = 3;
    f.PaletteArea = {0xF800, 0x07E0, 0x001F};
    r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G6B5, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0x7C00, 0x801F}), words16(r.Image));

    ov::tools::SBMPFile w;
    w.Width = 1;
    w.BitsPerPixel = 32;
    // Without masks the fourth byte is taken as alpha as it stands, so a stored 0 stays 0 and is
    // not turned opaque.
    w.PixelData = {10, 20, 30, 0}; // b, g, r, alpha 0
    r = load(createImageLoaderBMP, ov::tools::writeBMP(w));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
    EXPECT_EQ((RGBA{30, 20, 10, 0}), bytesOf(r.Image->getPixel(0, 0)));

    struct SMaskCase { std::vector<u32> Masks; int Alpha; };
    const SMaskCase Cases[] = {
        {{0xFF0000, 0xFF00, 0xFF}, 0},              // the file's alpha
        {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},  // a fourth mask that agrees
        {{0xFF0000, 0xFF00, 0xFF, 0}, 255},         // a fourth mask that differs: opaque
    };
    // Only the masks change from case to case; the pixel stays 10, 20, 30, 0. The format is the
    // same each time, so the alpha value is what tells the cases apart.
    for (const SMaskCase& c : Cases) {
        w.Compression = 3;
        w.PaletteArea = c.Masks;
        r = load(createImageLoaderBMP, ov::tools::writeBMP(w));
        ASSERT_TRUE(r.Image);
        EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
        EXPECT_EQ((RGBA{30, 20, 10, c.Alpha}), bytesOf(r.Image->getPixel(0, 0))) << c.Masks.size();
    }
}

// Run-length data is a series of byte pairs: a count and an index, or 0 followed by a code (0 end
// of line, 1 end of bitmap, 2 move, 3 and up a literal of that length). Decoding starts in the
// bottom row.
TEST(ImageLoaderBMP, RunLengthEight)
{
    ov::tools::SBMPFile f;
    f.Width = 8;
    f.Height = 4;
    f.BitsPerPixel = 8;
    f.Compression = 1;
    f.PaletteArea = bluePalette(8);
    // (3, 7); end of line; move 4 on and 1 row up; (2, 5); data ends without end of bitmap.
    f.PixelData = {3, 7, 0, 0, 0, 2, 4, 1, 2, 5};
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    // Words for indices 0, 7 and 5. The 7s fill x 0 to 2 of the bottom row; the line end goes to x
    // 0 one row up; the move by (4, 1) leads to x 4, two rows above the bottom, where the 5s go.
    // Pixels no run reaches read as index 0, which is 1 here and not 0.
    const u16 o = 1, s = 15, f5 = 11;
    EXPECT_EQ((std::vector<u16>{o, o, o, o, o, o, o, o,
                                o, o, o, o, f5, f5, o, o,
                                o, o, o, o, o, o, o, o,
                                s, s, s, o, o, o, o, o}),
              words16(r.Image));

    // A literal of 3 takes three bytes and one padding byte; then a run.
    f.Height = 1;
    // If the padding byte 0xEE were not skipped, it would be taken as a run of 238 pixels of index
    // 2.
    f.PixelData = {0, 3, 1, 2, 3, 0xEE, 2, 4, 0, 1};
    r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{3, 5, 7, 9, 9, 1, 1, 1}), words16(r.Image));
}

TEST(ImageLoaderBMP, RunLengthFour)
{
    ov::tools::SBMPFile f;
    f.Width = 16;
    f.BitsPerPixel = 4;
    f.Compression = 2;
    f.PaletteArea = bluePalette(16);
    // (5, 0x12): 1 2 1 2 1; literal of 3 in two bytes, no padding; literal of 5 in three
    // bytes and one padding byte; end of bitmap.
    f.PixelData = {5, 0x12, 0, 3, 0x34, 0x50, 0, 5, 0x67, 0x89, 0xA0, 0xEE, 0, 1};
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    // Literals are padded by bytes, not by pixels: 3 pixels fill 2 bytes and need none, 5 pixels
    // fill 3 bytes and need one. The data codes 13 of the 16 pixels, so the last three keep index
    // 0.
    std::vector<u16> expected;
    for (int i : {1, 2, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0})
        expected.push_back(u16((i << 1) | 1));
    EXPECT_EQ(expected, words16(r.Image));
}

// Each case damages a small valid file in one respect. A case with a message text must give no
// image and log exactly that one message; a case with an empty text must still give an image.
TEST(ImageLoaderBMP, MalformedFilesAreRefusedOrReadSafely)
{
    struct SCase
    {
        const char* Name;
        ov::tools::SBMPFile File;
        const char* Text; // null: no image, no message; "" loads
    };
    ov::tools::SBMPFile base;
    base.Width = 4;
    base.Height = 2;
    // Four pixels of 24 bits take 12 bytes, already a multiple of 4, so these rows need no
    // padding.
    base.PixelData = ov::tools::bmpRows({ImageBytes(12, 9), ImageBytes(12, 9)});
    // Changes a copy, so base stays valid and no case inherits the damage of another.
    auto with = [&](auto change) {
        ov::tools::SBMPFile f = base;
        change(f);
        return f;
    };
    // A compression that does not fit the depth has its own message; bad offsets, sizes and masks
    // share the other. Masks are judged together with the depth: the last set would suit 24 bits
    // but not 16. Missing pixel data or an exaggerated data size is no reason to refuse.
    const SCase Cases[] = {
        {"compression 4", with([](auto& f) { f.Compression = 4; }), "Compression mode not supported."},
        {"run length 8 at 4 bits",
         with([](auto& f) { f.Compression = 1; f.BitsPerPixel = 4; }), "Compression mode not supported."},
        {"run length 4 at 8 bits",
         with([](auto& f) { f.Compression = 2; f.BitsPerPixel = 8; }), "Compression mode not supported."},
        {"offset inside the header",
         with([](auto& f) { f.OverrideOffset = true; f.DataOffset = 10; }), "BMP format not supported"},
        {"offset past the end",
         with([](auto& f) { f.OverrideOffset = true; f.DataOffset = 0x7FFFFFF0; }), "BMP format not supported"},
        {"top-down height", with([](auto& f) { f.Height = -2; }), "BMP format not supported"},
        {"zero width", with([](auto& f) { f.Width = 0; }), "BMP format not supported"},
        {"huge width", with([](auto& f) { f.Width = 65535 * 16; }), "BMP format not supported"},
        {"masks without palette area",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {0xF800}; }),
         "BMP format not supported"},
        {"masks of no format",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {1, 2, 4}; }),
         "BMP format not supported"},
        {"masks of a 24-bit format in 16 bits",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {0xFF, 0xFF00, 0xFF0000}; }),
         "BMP format not supported"},
        {"pixel data cut short", with([](auto& f) { f.PixelData.resize(5); }), ""},
        {"data size far beyond the file",
         with([](auto& f) { f.DataSizeFromPixels = false; f.DataSize = 0xFFFFFFF0; }), ""},
    };
    for (const SCase& c : Cases) {
        // A new logger for each case, so that the count of one below covers this load only.
        test::CCapturingLogger logger;
        const auto r = load(createImageLoaderBMP, ov::tools::writeBMP(c.File), "bad.bmp");
        // For files that still load, only the presence of an image is checked, not its pixels or
        // any messages.
        if (c.Text && !*c.Text) {
            EXPECT_TRUE(r.Image) << c.Name;
            continue;
        }
        EXPECT_FALSE(r.Image) << c.Name;
        ASSERT_EQ(1u, logger.messages().size()) << c.Name;
        EXPECT_EQ(c.Text, logger.messages()[0].Text) << c.Name;
    }
    // A file shorter than the header.
    const ImageBytes shortFile = {'B', 'M', 0, 0};
    EXPECT_FALSE(load(createImageLoaderBMP, shortFile).Image);
}

// The BMP loader accepts its extension anywhere in the name and in capitals, so "photo.bmp.old"
// passes. The PNG loader is stricter and wants it at the end. A null file is answered with false.
TEST(ImageLoaderBMP, NamesAndContent)
{
    IImageLoader* loader = createImageLoaderBMP();
    EXPECT_TRUE(loader->isALoadableFileExtension("photo.bmp.old"));
    EXPECT_TRUE(loader->isALoadableFileExtension("A.BMP"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.png"));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    loader->drop();
    // The two signature letters are swapped, so the content check must depend on their order.
    EXPECT_FALSE(load(createImageLoaderBMP, {'M', 'B', 0}).Loadable);
}

// --- TGA ----------------------------------------------------------------------------------

TEST(ImageLoaderTGA, DepthsAndRowOrder)
{
    ov::tools::STGAFile f;
    f.Width = 2;
    f.Height = 2;
    // Without the top-down flag the second group of six bytes ends up as the upper row, so the
    // expected bytes begin with 9, 8, 7.
    f.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // B, G, R; first row is the bottom
    auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_FALSE(r.Loadable); // no footer: found by name only
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}), bytes(r.Image));

    // The data is the same as before. The row order now follows the file because of this flag, and
    // Loadable turns true because of the footer.
    f.Descriptor = 0x20; // rows from the top
    f.Footer = true;
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_TRUE(r.Loadable);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}), bytes(r.Image));

    ov::tools::STGAFile w;
    w.BitsPerPixel = 32;
    w.Data = {10, 20, 30, 40};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(w));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
    EXPECT_EQ((RGBA{30, 20, 10, 40}), bytesOf(r.Image->getPixel(0, 0)));

    ov::tools::STGAFile s;
    s.BitsPerPixel = 16;
    // Low byte first this is 0x801F, and it is kept as it is in A1R5G5B5. The BMP loader moves
    // such words into R5G5B5A1 instead.
    s.Data = {0x1F, 0x80};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(s));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_A1R5G5B5, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0x801F}), words16(r.Image));
}

// In a packet byte the high bit marks a run and the low seven bits hold the count less one. 0x82
// is thus a run of 3 and 0x01 two literal pixels, together the 5 pixels of the row.
TEST(ImageLoaderTGA, RunLengthPackets)
{
    ov::tools::STGAFile f;
    // Image type 10 is run-length coded true colour.
    f.ImageType = 10;
    f.Width = 5;
    f.Descriptor = 0x20;
    // 0x82: one pixel three times; 0x01: two literal pixels.
    f.Data = {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}), bytes(r.Image));

    // A packet running past the end is cut there; a file ending early leaves zeros.
    f.Data = {0xFF, 1, 2, 3};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    // 0xFF asks for 128 pixels where 5 fit. Byte 12 is the red of the fifth and last pixel, so the
    // run filled the row up to its end.
    EXPECT_EQ(3, bytes(r.Image)[12]);
    // One literal pixel and then the end of the file: the first pixel is decoded and the second
    // must read as zeros.
    f.Data = {0x00, 1, 2, 3};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    const std::vector<u8> shortData = bytes(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 0, 0, 0}), std::vector<u8>(shortData.begin(), shortData.begin() + 6));
}

TEST(ImageLoaderTGA, ColourMapsAndIdsAreSkipped)
{
    // Two 15-bit colour-map entries take 2 bytes each.
    ov::tools::STGAFile f;
    // Three id bytes and four colour-map bytes lie before the pixel. An entry of 15 bits has to be
    // rounded up to 2 bytes; at 1 byte each the pixel would be read from the 0xBB bytes.
    f.Id = "xyz";
    f.ColourMapType = 1;
    f.ColourMapLength = 2;
    f.ColourMapEntrySize = 15;
    f.ColourMap = {0xAA, 0xAA, 0xBB, 0xBB};
    f.Data = {1, 2, 3};
    const auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1}), bytes(r.Image));
}

// Every refusal logs one message, with the file name as its hint. The cases set header fields
// only, so type, depth and size are what the loader decides on.
TEST(ImageLoaderTGA, Refusals)
{
    struct SCase { const char* Name; u8 Type; u8 Bits; u16 Width; const char* Text; };
    const SCase Cases[] = {
        {"colour-mapped 8 bits", 1, 8, 1, "Unsupported TGA format"},
        {"grey 16 bits", 3, 16, 1, "Unsupported TGA file type"},
        {"zero width", 2, 24, 0, "Unsupported TGA image size"},
        {"too wide", 2, 24, 4097, "Unsupported TGA image size"},
    };
    for (const SCase& c : Cases) {
        test::CCapturingLogger logger;
        ov::tools::STGAFile f;
        f.ImageType = c.Type;
        f.BitsPerPixel = c.Bits;
        f.Width = c.Width;
        EXPECT_FALSE(load(createImageLoaderTGA, ov::tools::writeTGA(f), "x.tga").Image) << c.Name;
        ASSERT_EQ(1u, logger.messages().size()) << c.Name;
        EXPECT_EQ(c.Text, logger.messages()[0].Text) << c.Name;
        EXPECT_EQ("x.tga", logger.messages()[0].Hint) << c.Name;
    }
    // A TGA footer is 26 bytes long, so a file of 25 bytes cannot hold one and the content check
    // must say no.
    EXPECT_FALSE(load(createImageLoaderTGA, ImageBytes(25, 0)).Loadable);
    IImageLoader* loader = createImageLoaderTGA();
    EXPECT_TRUE(loader->isALoadableFileExtension("a.TGA"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.bmp"));
    loader->drop();
}

// --- PNG ----------------------------------------------------------------------------------

TEST(ImageLoaderPNG, ColourTypesExpandToEightBitRGBOrRGBA)
{
    ov::tools::SPNGFile rgb;
    rgb.Width = 2;
    rgb.Height = 2;
    // PNG rows run from the top and its pixels are red, green, blue, so here the bytes arrive
    // unchanged, with neither a flip nor a swap.
    rgb.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    auto r = load(createImageLoaderPNG, ov::tools::writePNG(rgb));
    EXPECT_TRUE(r.Loadable);
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), bytes(r.Image));

    ov::tools::SPNGFile rgba;
    rgba.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.Rows = {{1, 2, 3, 4}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(rgba));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8A8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{1, 2, 3, 4}), bytes(r.Image));

    ov::tools::SPNGFile grey;
    grey.ColourType = PNG_COLOR_TYPE_GRAY;
    grey.BitDepth = 4;
    grey.Width = 2;
    // One byte holds two grey pixels, 10 and 3. Scaling 4 bits to 8 multiplies by 17, giving 170
    // (0xAA) and 51 (0x33), repeated for the three colours.
    grey.Rows = {{0xA3}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(grey));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{0xAA, 0xAA, 0xAA, 0x33, 0x33, 0x33}), bytes(r.Image));

    ov::tools::SPNGFile palette;
    palette.ColourType = PNG_COLOR_TYPE_PALETTE;
    palette.Width = 2;
    palette.Palette = {255, 0, 0, 0, 0, 255};
    // One alpha value for two palette entries: index 0 gets 128 and index 1, having none, is
    // opaque. The transparency is also what makes the result RGBA and not RGB.
    palette.Transparency = {128};
    palette.Rows = {{0, 1}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(palette));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8A8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{255, 0, 0, 128, 0, 0, 255, 255}), bytes(r.Image));

    ov::tools::SPNGFile deep;
    deep.BitDepth = 16;
    // Samples of 16 bits are stored high byte first, and only that byte is kept: 0x1234 becomes
    // 0x12.
    deep.Rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(deep));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{0x12, 0x56, 0x9A}), bytes(r.Image));

    // An interlaced file (seven passes over the rows) gives the same pixels as a plain one.
    ov::tools::SPNGFile interlaced;
    interlaced.Interlace = PNG_INTERLACE_ADAM7;
    // Interlacing works on blocks of 8 x 8, so 9 x 9 leaves partial blocks at the right and bottom
    // edges.
    interlaced.Width = 9;
    interlaced.Height = 9;
    std::vector<u8> expected;
    for (u32 y = 0; y < 9; ++y) {
        ImageBytes row;
        // x counts bytes, not pixels: 27 for each row. The values wrap at 256, the same way in the
        // file and in the expected data.
        for (u32 x = 0; x < 9 * 3; ++x)
            row.push_back(u8(y * 31 + x * 7));
        interlaced.Rows.push_back(row);
        expected.insert(expected.end(), row.begin(), row.end());
    }
    r = load(createImageLoaderPNG, ov::tools::writePNG(interlaced));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(expected, bytes(r.Image));
}

// Three failures at different depths: damage met while decoding, a file too short for the
// signature, and a wrong signature. Each block has its own logger, so messages do not carry over.
TEST(ImageLoaderPNG, BrokenFiles)
{
    ov::tools::SPNGFile big;
    big.Width = 64;
    big.Height = 64;
    big.Rows.assign(64, ImageBytes(64 * 3));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            big.Rows[y][x] = u8(x * 7 + y * 13);
    ImageBytes file = ov::tools::writePNG(big);
    // The signature and the header are at the front, so the first half still passes as a PNG and
    // the failure comes while reading on.
    file.resize(file.size() / 2);
    {
        test::CCapturingLogger logger;
        EXPECT_FALSE(load(createImageLoaderPNG, file, "cut.png").Image);
        // Other messages may come before the fatal one, so only the last is compared and the
        // number is left open.
        ASSERT_FALSE(logger.messages().empty());
        EXPECT_EQ("PNG FATAL ERROR", logger.messages().back().Text);
        EXPECT_EQ("Read Error", logger.messages().back().Hint);
    }
    {
        test::CCapturingLogger logger;
        // Three bytes are fewer than the 8 of a PNG signature, which counts as unreadable. The 20
        // bytes in the next block are enough to compare, and fail as not being a PNG.
        EXPECT_FALSE(load(createImageLoaderPNG, {1, 2, 3}, "short.png").Image);
        ASSERT_EQ(1u, logger.messages().size());
        EXPECT_EQ("LOAD PNG: can't read file\n", logger.messages()[0].Text);
        EXPECT_EQ("short.png", logger.messages()[0].Hint);
    }
    {
        test::CCapturingLogger logger;
        EXPECT_FALSE(load(createImageLoaderPNG, ImageBytes(20, 'x'), "x.png").Image);
        ASSERT_EQ(1u, logger.messages().size());
        EXPECT_EQ("LOAD PNG: not really a png\n", logger.messages()[0].Text);
    }
    IImageLoader* loader = createImageLoaderPNG();
    EXPECT_TRUE(loader->isALoadableFileExtension("image.PNG"));
    EXPECT_TRUE(loader->isALoadableFileExtension("image.png"));
    // The extension must be ".png" or ".PNG", with its dot and at the very end of the name. Mixed
    // case is not accepted.
    EXPECT_FALSE(loader->isALoadableFileExtension("image.Png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("image.png.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
    loader->drop();
}

// --- files written by an independent tool ---------------------------------------------------

namespace {

// The shell returns a non-zero status when the command is not found, so 0 means that it exists and
// ran.
bool haveConvert()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty result and no error; the caller notices when the
// load returns no image.
ImageBytes readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A 5 x 3 picture of distinct colours, written as a binary PPM by us and turned into BMP, TGA
// (plain and run-length) and PNG by ImageMagick; each loads back pixel for pixel.
TEST(ImageLoaderFiles, FilesFromAnIndependentToolLoadPixelExact)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const int w = 5, h = 3;
    std::vector<u8> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red depends on the column only and green on the row only, so a flipped, shifted or
            // channel-swapped picture shows up. The largest values are 167, 183 and 202, so
            // nothing wraps.
            rgb.push_back(u8(40 * x + 7));
            rgb.push_back(u8(90 * y + 3));
            rgb.push_back(u8(17 * (x + y) + 100));
        }
    {
        // The inner block closes the stream, and so writes the file out in full, before the first
        // convert command reads it.
        std::ofstream ppm("picture.ppm", std::ios::binary);
        ppm << "P6\n" << w << " " << h << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    struct SCase { const char* Command; const char* File; IImageLoader* (*Factory)(); };
    const SCase Cases[] = {
        {"convert picture.ppm -type TrueColor BMP3:picture.bmp", "picture.bmp", createImageLoaderBMP},
        // This ImageMagick writes TGA rows top first and says so only when asked to.
        {"convert picture.ppm -orient TopLeft picture.tga", "picture.tga", createImageLoaderTGA},
        {"convert picture.ppm -orient TopLeft -compress RLE rle.tga", "rle.tga", createImageLoaderTGA},
        {"convert picture.ppm -define png:color-type=2 picture.png", "picture.png", createImageLoaderPNG},
    };
    for (const SCase& c : Cases) {
        // Stops the test if the conversion failed, so that a file left in the directory by an
        // earlier run is not compared instead.
        ASSERT_EQ(0, std::system(c.Command)) << c.Command;
        const auto r = load(c.Factory, readFile(c.File), c.File);
        ASSERT_TRUE(r.Image) << c.File;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // getPixel hides the differing pixel formats, so one comparison serves all the
                // files. Pixel (2, 1) starts at byte (1 * 5 + 2) * 3 = 21 and must read 87, 93,
                // 151, with alpha 255 as the picture has none of its own.
                const RGBA got = bytesOf(r.Image->getPixel(u32(x), u32(y)));
                const u8* want = &rgb[(y * w + x) * 3];
                EXPECT_EQ((RGBA{want[0], want[1], want[2], 255}), got)
                    << c.File << " at " << x << "," << y;
            }
    }
}
