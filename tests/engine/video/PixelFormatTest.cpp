// The description table and what is derived from it: names, pitches, sizes, mip sizes, word
// types, swizzle tables, lookup by masks, byte swapping and palette expansion.
#include "engine/core/ProcessBuffer.h"
#include "engine/video/EPixelFormat.h"
#include "platform/Rand.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using namespace vantry::video::pixel_format;

TEST(PixelFormat, NamesRunInValueOrderAndUnknownHasNone)
{
    const char* const* names = getStringsInternal(static_cast<E_PIXEL_FORMAT*>(nullptr));
    EXPECT_STREQ("L8", names[EPF_L8]);
    EXPECT_STREQ("R5G6B5", names[EPF_R5G6B5]);
    EXPECT_STREQ("A2B10G10R10", names[EPF_A2B10G10R10]);
    EXPECT_STREQ("COMPRESSED_RGBA_PVRTC_4BPP", names[EPF_COMPRESSED_RGBA_PVRTC_4BPP]);
    EXPECT_STREQ("STENCIL8", names[EPF_STENCIL8]);
    EXPECT_EQ(nullptr, names[EPF_UNKNOWN]);
    EXPECT_EQ(39, EPF_UNKNOWN);
    EXPECT_STREQ("unknown", getName(EPF_UNKNOWN));
}

// Every row's masks, shifts and widths describe the same bit fields, and component indices
// agree with the shifts for byte-component formats: a typo in the table breaks one of these.
TEST(PixelFormat, TableRowsAreSelfConsistent)
{
    for (int f = 0; f < EPF_UNKNOWN; ++f) {
        const pixel_format::detail::SPixelFormatDesc& d = desc(E_PIXEL_FORMAT(f));
        const bool stencilOnly = (d.Flags & EPFF_STENCIL) && !(d.Flags & EPFF_DEPTH);
        if ((d.Flags & (EPFF_COMPRESSED | EPFF_FLOAT)) || stencilOnly)
            continue; // no addressable fields, or masks stored as given
        for (int c = 0; c < 4; ++c) {
            const u64 expected = ((u64(1) << d.Widths[c]) - 1) << d.Shifts[c];
            if (d.Masks[c] == 0)
                continue;
            EXPECT_EQ(expected, d.Masks[c]) << getName(E_PIXEL_FORMAT(f)) << " channel " << c;
            if (d.ComponentType == ECT_UNSIGNED_BYTE && d.Indices[c] != 255) {
                EXPECT_EQ(d.Indices[c] * 8u, d.Shifts[c]) << getName(E_PIXEL_FORMAT(f));
            }
        }
        EXPECT_EQ(d.Bytes * 8u, d.Bits) << getName(E_PIXEL_FORMAT(f));
    }
}

struct SSizeCase
{
    E_PIXEL_FORMAT Format;
    u32 Width, Height;
    u32 Pitch, Size;
};

TEST(PixelFormat, PitchAndSizeCountWholeBlocksAndTheMinimum)
{
    static const SSizeCase Cases[] = {
        {EPF_R8G8B8, 5, 1, 15, 15},
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 5, 5, 16, 32},         // 2 x 2 blocks of 8 bytes
        {EPF_COMPRESSED_RGBA_PVRTC_2BPP, 9, 4, 16, 32},       // two blocks 8 wide
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 4, 4, 8, 32},         // one block raised to 32 bytes
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 16, 16, 32, 128},
        {EPF_R8G8B8A8, 3, 1, 12, 12},
        {EPF_R5G6B5, 3, 3, 6, 18},
        {EPF_RGBA32F, 2, 2, 32, 64},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 8, 6, 32, 64},
    };
    for (const SSizeCase& c : Cases) {
        EXPECT_EQ(c.Pitch, computePitch(c.Format, c.Width)) << getName(c.Format);
        EXPECT_EQ(c.Size, computeSizeInBytes(c.Format, c.Width, c.Height)) << getName(c.Format);
    }
    EXPECT_EQ(6 * 12u, computeSizeInBytes(EPF_R8G8B8A8, 3, 1, 6u));
}

TEST(PixelFormat, MipSizesShiftAndClampEachDimension)
{
    EXPECT_EQ(8u, computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, u8(7), false));   // 2 x 1
    EXPECT_EQ(4u, computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, u8(40), false));  // 1 x 1
    EXPECT_EQ(4u, computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, u8(32), false));
    EXPECT_EQ(1024u, computeMipmapSizeInBytes(EPF_R8G8B8A8, 256, 64, u8(7), true)); // 256 x 1
    EXPECT_EQ(2u * 2 * 4 * 4, computeMipmapSizeInBytes(EPF_R8G8B8A8, 4, 4, 8, u8(1), false));
    EXPECT_EQ(84u, computeSizeInBytes(EPF_R8G8B8A8, 4, 4, u8(3), false));
    EXPECT_EQ(0u, computeSizeInBytes(EPF_R8G8B8A8, 4, 4, u8(0), false));
    // Compressed levels keep whole blocks and the minimum: 8x8 PVRTC 4bpp is 32, 32, 32, 32.
    EXPECT_EQ(128u, computeSizeInBytes(EPF_COMPRESSED_RGB_PVRTC_4BPP, 8, 8, u8(4), false));
}

TEST(PixelFormat, PackedWordTypes)
{
    static const struct { E_PIXEL_FORMAT Format; u32 Type; } Cases[] = {
        {EPF_L8, 0}, {EPF_A8, 0}, {EPF_STENCIL8, 0}, {EPF_L16, 1}, {EPF_A8L8, 1},
        {EPF_L8A8, 1}, {EPF_R5G6B5, 1}, {EPF_R5G5B5A1, 1}, {EPF_DEPTH16, 1}, {EPF_R8G8B8, 2},
        {EPF_B8G8R8, 2}, {EPF_A8B8G8R8, 2}, {EPF_A2B10G10R10, 2}, {EPF_DEPTH24, 2},
        {EPF_DEPTH24_STENCIL8, 2}, {EPF_COMPRESSED_RGB_S3TC_DXT1, 2}, {EPF_RGBA16F, 255},
        {EPF_RGB32F, 255}, {EPF_STENCIL1, 255}, {EPF_STENCIL4, 255},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(c.Type, getPackedType(c.Format)) << getName(c.Format);
}

TEST(PixelFormat, RelativeSwizzleTables)
{
    u8 t[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_R8G8B8A8, EPF_B8G8R8A8, t);
    EXPECT_EQ((std::vector<u8>{2, 1, 0, 3}), std::vector<u8>(t, t + 4));

    u8 l[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_L8, EPF_R8G8B8, l);
    EXPECT_EQ((std::vector<u8>{0, 0, 0, 9}), std::vector<u8>(l, l + 4));

    u8 a[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_L8A8, EPF_A8L8, a);
    EXPECT_EQ((std::vector<u8>{1, 0, 9, 9}), std::vector<u8>(a, a + 4));

    // A destination without a green or blue component (index 255) leaves the table alone
    // instead of writing past its four entries.
    u8 d[4] = {9, 9, 9, 9};
    computeRelativeSwizzleTable(EPF_L16, EPF_DEPTH16, d);
    EXPECT_EQ((std::vector<u8>{0, 9, 9, 9}), std::vector<u8>(d, d + 4));
}

TEST(PixelFormat, LookupByMasksTakesTheFirstMatchingRow)
{
    EXPECT_EQ(EPF_R8G8B8A8, getFormat(0xFF, 0xFF00, 0xFF0000, 0xFF000000));
    EXPECT_EQ(EPF_R5G6B5, getFormat(0xF800, 0x7E0, 0x1F, 0));
    EXPECT_EQ(EPF_A1R5G5B5, getFormat(0x7C00, 0x3E0, 0x1F, 0x8000));
    EXPECT_EQ(EPF_L8, getFormat(0xFF, 0xFF, 0xFF, 0));
    EXPECT_EQ(EPF_COMPRESSED_RGB_S3TC_DXT1, getFormat(0, 0, 0, 0));
    EXPECT_EQ(EPF_UNKNOWN, getFormat(0x1, 0, 0, 0));
}

TEST(PixelFormat, SwapBytesTurnsBigEndianComponentsAround)
{
    const u8 shorts[6] = {1, 2, 3, 4, 5, 6};
    u8 out[16] = {};
    EXPECT_TRUE(swapBytes(EPF_R5G6B5, shorts, 6, false, out));
    EXPECT_EQ((std::vector<u8>{2, 1, 4, 3, 6, 5}), std::vector<u8>(out, out + 6));

    u8 floats[16];
    for (int i = 0; i < 16; ++i)
        floats[i] = u8(i);
    EXPECT_TRUE(swapBytes(EPF_RGBA32F, floats, 16, false, floats)); // in place
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12}),
              std::vector<u8>(floats, floats + 16));

    u8 untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<u8> before(untouched, untouched + 8);
    EXPECT_FALSE(swapBytes(EPF_R8G8B8A8, untouched, 8, false, untouched));
    EXPECT_FALSE(swapBytes(EPF_COMPRESSED_RGB_PVRTC_4BPP, untouched, 8, false, untouched));
    EXPECT_FALSE(swapBytes(EPF_R5G6B5, untouched, 8, true, untouched));
    EXPECT_EQ(before, std::vector<u8>(untouched, untouched + 8));
}

TEST(PixelFormat, UnpackPalettizedReadsIndicesFromTheTopBits)
{
    test::CCapturingLogger logger;
    const u8 palette[16] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

    const u8 oneBit[1] = {0xB0};
    u8 out[8] = {};
    ASSERT_TRUE(unpackPalettized(oneBit, 1, 1, EPF_L8, palette, out, 4, 4, 1, false));
    EXPECT_EQ((std::vector<u8>{11, 10, 11, 11}), std::vector<u8>(out, out + 4));

    // Width 3 with 4-bit indices: the second row starts on a fresh byte.
    const u8 fourBit[4] = {0x12, 0x30, 0x45, 0x60};
    u8 rows[6] = {};
    ASSERT_TRUE(unpackPalettized(fourBit, 2, 4, EPF_L8, palette, rows, 3, 3, 2, false));
    EXPECT_EQ((std::vector<u8>{11, 12, 13, 14, 15, 16}), std::vector<u8>(rows, rows + 6));

    // Flipped: the first source row becomes the last destination row.
    ASSERT_TRUE(unpackPalettized(fourBit, 2, 4, EPF_L8, palette, rows, 3, 3, 2, true));
    EXPECT_EQ((std::vector<u8>{14, 15, 16, 11, 12, 13}), std::vector<u8>(rows, rows + 6));

    // Two-byte entries.
    const u8 eightBit[2] = {1, 0};
    u8 wide[4] = {};
    ASSERT_TRUE(unpackPalettized(eightBit, 2, 8, EPF_R5G6B5, palette, wide, 4, 2, 1, false));
    EXPECT_EQ((std::vector<u8>{12, 13, 10, 11}), std::vector<u8>(wide, wide + 4));
    EXPECT_TRUE(logger.messages().empty());
}

TEST(PixelFormat, UnpackPalettizedRefusals)
{
    const u8 palette[1024] = {};
    u8 source[8] = {};
    u8 destination[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    static const struct { u8 Bits; E_PIXEL_FORMAT Palette; bool InPlace; const char* Text;
                          const char* Hint; } Cases[] = {
        {8, EPF_L8, true, "in-place unpacking of palettized image not supported", ""},
        {3, EPF_L8, false, "invalid bpp value", "should be 1, 2, 4 or 8"},
        {0, EPF_L8, false, "invalid bpp value", "should be 1, 2, 4 or 8"},
        {16, EPF_L8, false, "invalid bpp value", "should be 1, 2, 4 or 8"},
        {8, EPF_R8G8B8, false, "palette format not supported", "R8G8B8"},
        {8, EPF_UNKNOWN, false, "palette format not supported", "unknown"},
    };
    for (const auto& c : Cases) {
        test::CCapturingLogger logger;
        void* out = c.InPlace ? static_cast<void*>(source) : destination;
        EXPECT_FALSE(unpackPalettized(source, 4, c.Bits, c.Palette, palette, out, 4, 4, 2, false));
        ASSERT_EQ(1u, logger.messages().size()) << c.Text;
        EXPECT_EQ(c.Text, logger.messages()[0].Text);
        EXPECT_EQ(c.Hint, logger.messages()[0].Hint);
        EXPECT_EQ(ELL_ERROR, logger.messages()[0].Level);
        EXPECT_EQ(7, destination[0]);
    }
}

// Pixel conversion: routing and refusals with their messages, same-format copies and flips,
// known pixels of every conversion path (values worked out by hand), the packed converters
// against the plain reference path, and PVRTC sources.
namespace {

typedef std::vector<u8> Bytes;

// Converts one row of pixels with natural pitches; the destination starts filled with 0xEE
// and holds one spare pixel so that writes past the row show.
Bytes convertRow(E_PIXEL_FORMAT from, const Bytes& source, E_PIXEL_FORMAT to, u32 width,
                 bool* ok = nullptr)
{
    Bytes out(computePitch(to, width) + 4, 0xEE);
    const bool result = convert(from, source.data(), 0, to, out.data(), 0, width, 1, false);
    if (ok)
        *ok = result;
    return out;
}

Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

struct SPixelCase
{
    const char* Name;
    E_PIXEL_FORMAT From;
    Bytes Source;
    E_PIXEL_FORMAT To;
    Bytes Expected; // one pixel
};

} // namespace

// Each row converts one pixel; the expected bytes were worked out by hand from the channel
// rules (narrow: keep the top bits; widen: repeat the bit pattern) and the luminance weights.
TEST(PixelConvert, KnownPixelsOfEveryPath)
{
    const SPixelCase Cases[] = {
        // packed 16 -> 32: red 16 -> 132, green 32 -> 130, alpha filled
        {"565 mid to RGBA8", EPF_R5G6B5, {0x00, 0x84}, EPF_R8G8B8A8, {132, 130, 0, 255}},
        {"565 white to RGBA8", EPF_R5G6B5, {0xFF, 0xFF}, EPF_R8G8B8A8, {255, 255, 255, 255}},
        {"565 to RGB8, three bytes", EPF_R5G6B5, {0x1F, 0x00}, EPF_R8G8B8, {0, 0, 255}},
        // packed 32 -> 16: red 255 -> 31, green 3 -> 0 / red 7 -> 0
        {"RGBA8 to 565 red", EPF_R8G8B8A8, {255, 3, 0, 9}, EPF_R5G6B5, {0x00, 0xF8}},
        {"RGBA8 to 565 low red", EPF_R8G8B8A8, {7, 255, 255, 9}, EPF_R5G6B5, {0xFF, 0x07}},
        {"1555 alpha set to ARGB8", EPF_A1R5G5B5, {0x00, 0x80}, EPF_A8R8G8B8, {255, 0, 0, 0}},
        {"1555 alpha clear to ARGB8", EPF_A1R5G5B5, {0xFF, 0x7F}, EPF_A8R8G8B8, {0, 255, 255, 255}},
        // 4 bits into 10 through the table: 0xF -> 0x3FF, 0x8 -> 0x222; alpha 0xF -> 3
        {"4444 full red to 2-10", EPF_A4R4G4B4, {0x00, 0xFF}, EPF_A2B10G10R10, {0xFF, 0x03, 0x00, 0xC0}},
        {"4444 red 8 to 2-10", EPF_A4R4G4B4, {0x00, 0x08}, EPF_A2B10G10R10, {0x22, 0x02, 0x00, 0x00}},
        // 2-bit alpha into 8: 2 -> 170, 1 -> 85
        {"2-10 red, alpha 2", EPF_A2B10G10R10, {0xFF, 0x03, 0x00, 0x80}, EPF_R8G8B8A8, {255, 0, 0, 170}},
        {"2-10 alpha 1", EPF_A2B10G10R10, {0x00, 0x00, 0x00, 0x40}, EPF_R8G8B8A8, {0, 0, 0, 85}},
        // 24-bit sources
        {"RGB8 to ARGB8", EPF_R8G8B8, {0x12, 0x34, 0x56}, EPF_A8R8G8B8, {0xFF, 0x12, 0x34, 0x56}},
        {"RGB8 red to 2-10", EPF_R8G8B8, {0xFF, 0, 0}, EPF_A2B10G10R10, {0xFF, 0x03, 0x00, 0xC0}},
        {"RGB8 to RGBA8 fills alpha", EPF_R8G8B8, {1, 2, 3}, EPF_R8G8B8A8, {1, 2, 3, 255}},
        {"BGR8 to RGBA8", EPF_B8G8R8, {1, 2, 3}, EPF_R8G8B8A8, {3, 2, 1, 255}},
        // luminance formats through the packed path
        {"L8 to L16", EPF_L8, {0xAB}, EPF_L16, {0xAB, 0xAB}},
        {"L16 to A8L8", EPF_L16, {0xCD, 0xAB}, EPF_A8L8, {0xFF, 0xAB}},
        // component reordering
        {"RGBA8 to BGRA8", EPF_R8G8B8A8, {1, 2, 3, 4}, EPF_B8G8R8A8, {3, 2, 1, 4}},
        {"RGBA8 to RGB8", EPF_R8G8B8A8, {1, 2, 3, 4}, EPF_R8G8B8, {1, 2, 3}},
        {"L8 to RGB8", EPF_L8, {77}, EPF_R8G8B8, {77, 77, 77}},
        {"L8A8 to A8L8", EPF_L8A8, {10, 20}, EPF_A8L8, {20, 10}},
        {"A8L8 to RGBA8", EPF_A8L8, {20, 10}, EPF_R8G8B8A8, {10, 10, 10, 20}},
        {"ARGB8 to ABGR8", EPF_A8R8G8B8, {4, 1, 2, 3}, EPF_A8B8G8R8, {4, 3, 2, 1}},
        {"RGBA16F to RGB16F", EPF_RGBA16F, {1, 2, 3, 4, 5, 6, 7, 8}, EPF_RGB16F, {1, 2, 3, 4, 5, 6}},
        // luminance destinations: ((g*kg + r*kr) + b*kb) * 255, truncated
        {"red to L8", EPF_R8G8B8A8, {255, 0, 0, 255}, EPF_L8, {76}},
        {"green to L8", EPF_R8G8B8A8, {0, 255, 0, 255}, EPF_L8, {150}},
        {"blue to L8", EPF_R8G8B8A8, {0, 0, 255, 255}, EPF_L8, {28}},
        {"white to L8", EPF_R8G8B8A8, {255, 255, 255, 255}, EPF_L8, {255}},
        {"grey to L8", EPF_R8G8B8A8, {128, 128, 128, 255}, EPF_L8, {127}},
        {"565 white to L8", EPF_R5G6B5, {0xFF, 0xFF}, EPF_L8, {255}},
        {"RGB8 red to L8", EPF_R8G8B8, {255, 0, 0}, EPF_L8, {76}},
        {"4444 red to A8L8", EPF_A4R4G4B4, {0x00, 0xFF}, EPF_A8L8, {255, 76}},
        {"4444 alpha 5 to A8L8", EPF_A4R4G4B4, {0x00, 0x50}, EPF_A8L8, {85, 0}},
        {"565 green to L8A8", EPF_R5G6B5, {0xE0, 0x07}, EPF_L8A8, {150, 255}},
        {"RGBA8 white to L16", EPF_R8G8B8A8, {255, 255, 255, 0}, EPF_L16, {0xFF, 0xFF}},
        {"depth 16 to L8", EPF_DEPTH16, {0xFF, 0xFF}, EPF_L8, {76}}, // red weight only
        // more packed pairs
        {"ARGB8 to A8", EPF_A8R8G8B8, {0x40, 1, 2, 3}, EPF_A8, {0x40}},
        {"L8 to A8 fills alpha", EPF_L8, {0x12}, EPF_A8, {0xFF}},
        {"RGBA8 to 2-10", EPF_R8G8B8A8, {0x80, 0xFF, 0, 0x40}, EPF_A2B10G10R10, {0x02, 0xFE, 0x0F, 0x40}},
        {"5551 to RGBA8", EPF_R5G5B5A1, {0x01, 0xF8}, EPF_R8G8B8A8, {255, 0, 0, 255}},
        {"4444 orders", EPF_R4G4B4A4, {0x34, 0x12}, EPF_A4R4G4B4, {0x23, 0x41}},
        {"L16 to RGBA8", EPF_L16, {0xCD, 0xAB}, EPF_R8G8B8A8, {0xAB, 0xAB, 0xAB, 0xFF}},
        // depth: 24 bits into 32 repeat their top byte; 24+8 into 16 keep the top 16 bits
        {"depth 24 to 32", EPF_DEPTH24, {0x00, 0xEF, 0xCD, 0xAB}, EPF_DEPTH32, {0xAB, 0xEF, 0xCD, 0xAB}},
        {"depth-stencil to 16", EPF_DEPTH24_STENCIL8, {0x12, 0xEF, 0xCD, 0xAB}, EPF_DEPTH16, {0xCD, 0xAB}},
        // stencil has no green or blue to reorder from: the packed rule gives them 0
        {"stencil 8 to RGB8", EPF_STENCIL8, {0x7F}, EPF_R8G8B8, {0x7F, 0, 0}},
        {"RGBA32F to RGB32F", EPF_RGBA32F, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         EPF_RGB32F, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const SPixelCase& c : Cases) {
        test::CCapturingLogger logger;
        bool ok = false;
        const Bytes out = convertRow(c.From, c.Source, c.To, 1, &ok);
        EXPECT_TRUE(ok) << c.Name;
        EXPECT_EQ(c.Expected, prefix(out, c.Expected.size())) << c.Name;
        EXPECT_EQ(0xEE, out[c.Expected.size()]) << c.Name << ": wrote past the pixel";
        EXPECT_TRUE(logger.messages().empty()) << c.Name << ": " << logger.only();
    }
}

struct SRefusalCase
{
    const char* Name;
    E_PIXEL_FORMAT From, To;
    bool InPlace;
    u32 SourcePitch;
    const char* Text; // null: refused without a message
    const char* Hint;
};

TEST(PixelConvert, RefusalsLeaveTheDestinationAndSayWhy)
{
    const char* floatText = "handling floating point conversion (except swizzle from RGBA to RGB "
                            "with same component type) not implemented yet";
    const char* lumText = "conversion to luminance from float format not implemented yet";
    const SRefusalCase Cases[] = {
        {"compressed flip", EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_COMPRESSED_RGBA_S3TC_DXT5, false, 0,
         "flipping compressed pixel format not supported", ""},
        {"in place, pitches differ", EPF_R8G8B8A8, EPF_R5G6B5, true, 0,
         "in place conversion with different format pitches not supported", ""},
        {"compressed destination", EPF_R8G8B8A8, EPF_COMPRESSED_RGB_PVRTC_4BPP, false, 0,
         "Compressed destination format not supported", "COMPRESSED_RGB_PVRTC_4BPP"},
        {"compressed to other compressed", EPF_COMPRESSED_RGB_S3TC_DXT1,
         EPF_COMPRESSED_ATC_RGB, false, 0, "Compressed destination format not supported",
         "COMPRESSED_ATC_RGB"},
        {"DXT source", EPF_COMPRESSED_RGBA_S3TC_DXT3, EPF_R8G8B8A8, false, 999,
         "decompression of DXT formats not implemented", ""},
        {"ATC source", EPF_COMPRESSED_ATC_RGBA, EPF_R8G8B8A8, false, 999,
         "decompressing ATC formats not supported", ""},
        {"PVRTC pitch", EPF_COMPRESSED_RGB_PVRTC_4BPP, EPF_R8G8B8A8, false, 64,
         "decompressing PVRTC formats with non \"natural\" pitch size not supported", ""},
        {"A8 to L8", EPF_A8, EPF_L8, false, 0, lumText, ""},
        {"float to L8", EPF_RGBA32F, EPF_L8, false, 0, lumText, ""},
        {"RGB16F to RGBA16F", EPF_RGB16F, EPF_RGBA16F, false, 0, floatText, ""},
        {"RGBA16F to RGBA32F", EPF_RGBA16F, EPF_RGBA32F, false, 0, floatText, ""},
        {"float to integer", EPF_RGBA32F, EPF_R8G8B8A8, false, 0, floatText, ""},
        {"integer to float", EPF_R8G8B8A8, EPF_RGBA16F, false, 0, floatText, ""},
        {"A8L8 to L8", EPF_A8L8, EPF_L8, false, 0, nullptr, ""},
        {"L8A8 to L8", EPF_L8A8, EPF_L8, false, 0, nullptr, ""},
        {"stencil words", EPF_STENCIL1, EPF_STENCIL4, false, 0, nullptr, ""},
    };
    for (const SRefusalCase& c : Cases) {
        test::CCapturingLogger logger;
        Bytes buffer(256, 0x5A);
        Bytes target(256, 0xEE);
        void* destination = c.InPlace ? buffer.data() : target.data();
        EXPECT_FALSE(convert(c.From, buffer.data(), c.SourcePitch, c.To, destination, 0, 8, 4,
                             c.From == c.To)) // flips only the same-format case
            << c.Name;
        EXPECT_EQ(Bytes(256, 0xEE), target) << c.Name;
        EXPECT_EQ(Bytes(256, 0x5A), buffer) << c.Name;
        if (!c.Text) {
            EXPECT_TRUE(logger.messages().empty()) << c.Name << ": " << logger.only();
            continue;
        }
        ASSERT_EQ(1u, logger.messages().size()) << c.Name;
        EXPECT_EQ(c.Text, logger.messages()[0].Text) << c.Name;
        EXPECT_EQ(c.Hint, logger.messages()[0].Hint) << c.Name;
        EXPECT_EQ(ELL_ERROR, logger.messages()[0].Level) << c.Name;
    }
}

TEST(PixelConvert, EmptyRectanglesSucceedWithoutWriting)
{
    u8 out[4] = {1, 2, 3, 4};
    const u8 in[4] = {};
    EXPECT_TRUE(convert(EPF_R8G8B8A8, in, 0, EPF_R5G6B5, out, 0, 0, 5, false));
    EXPECT_TRUE(convert(EPF_R8G8B8A8, in, 0, EPF_R5G6B5, out, 0, 5, 0, true));
    EXPECT_EQ(1, out[0]);
}

TEST(PixelConvert, SameFormatCopiesWholeBlockRowsAndNaturalRowLengths)
{
    // 8 x 6 DXT5: two block rows of 32 bytes.
    Bytes source(96);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = u8(i);
    Bytes out(96, 0xEE);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, source.data(), 0,
                        EPF_COMPRESSED_RGBA_S3TC_DXT5, out.data(), 0, 8, 6, false));
    EXPECT_EQ(prefix(source, 64), prefix(out, 64));
    EXPECT_EQ(0xEE, out[64]);

    // Wider pitches: only each row's natural bytes move; the padding keeps its bytes.
    const u8 rows[2][6] = {{1, 2, 3, 4, 99, 99}, {5, 6, 7, 8, 99, 99}};
    u8 wide[2][5];
    std::memset(wide, 0xEE, sizeof(wide));
    ASSERT_TRUE(convert(EPF_R5G6B5, rows, 6, EPF_R5G6B5, wide, 5, 2, 2, true));
    EXPECT_EQ((Bytes{5, 6, 7, 8, 0xEE, 1, 2, 3, 4, 0xEE}), Bytes(&wide[0][0], &wide[0][0] + 10));
}

// A small PVRTC level's data is its 32-byte minimum (2 x 2 blocks): a copy keeps all of it.
TEST(PixelConvert, SameFormatCopyOfASmallPVRTCLevelKeepsItsFourBlocks)
{
    Bytes source(32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = u8(i + 1);
    Bytes out(32, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, source.data(), 0,
                        EPF_COMPRESSED_RGBA_PVRTC_4BPP, out.data(), 0, 4, 4, false));
    EXPECT_EQ(source, out);
}

TEST(PixelConvert, SameFormatInPlace)
{
    test::CCapturingLogger logger;
    u8 rows[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    EXPECT_TRUE(convert(EPF_L8, rows, 4, EPF_L8, rows, 4, 4, 3, false));
    EXPECT_EQ(1, rows[0][0]);
    // The row buffer comes from the process buffers with their excess allowed for the call.
    core::setProcessBufferHeapExcessEnabled(false);
    EXPECT_TRUE(convert(EPF_L8, rows, 4, EPF_L8, rows, 4, 4, 3, true));
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled());
    core::setProcessBufferHeapExcessEnabled(true);
    EXPECT_EQ((Bytes{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}), Bytes(&rows[0][0], &rows[0][0] + 12));
    EXPECT_TRUE(logger.messages().empty());

    EXPECT_FALSE(convert(EPF_L8, rows, 4, EPF_L8, rows, 5, 4, 2, false));
    ASSERT_EQ(1u, logger.messages().size());
    EXPECT_EQ("Bad conversion parameters", logger.messages()[0].Text);
    EXPECT_EQ("in-place conversion with different pitch", logger.messages()[0].Hint);
}

TEST(PixelConvert, InPlaceConversionsConvertEveryPixelOnce)
{
    // RGBA8 <-> BGRA8 in place, without and with a flip over an odd row count.
    u8 px[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_TRUE(convert(EPF_R8G8B8A8, px, 0, EPF_B8G8R8A8, px, 0, 1, 3, false));
    EXPECT_EQ((Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}), Bytes(&px[0][0], &px[0][0] + 12));
    ASSERT_TRUE(convert(EPF_B8G8R8A8, px, 0, EPF_R8G8B8A8, px, 0, 1, 3, true));
    EXPECT_EQ((Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}), Bytes(&px[0][0], &px[0][0] + 12));

    // R5G6B5 into A1R5G5B5 in one buffer, flipped: 2 x 2 pixels.
    u16 words[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF}; // red, green; blue, white
    ASSERT_TRUE(convert(EPF_R5G6B5, words, 0, EPF_A1R5G5B5, words, 0, 2, 2, true));
    EXPECT_EQ(0x801F, words[0]); // blue, alpha set
    EXPECT_EQ(0xFFFF, words[1]);
    EXPECT_EQ(0xFC00, words[2]); // red
    EXPECT_EQ(0x83E0, words[3]); // green: 6 bits narrowed to 5

    // A 16-bit source into a luminance format of the same size, in place and flipped.
    u16 lum[2] = {0xFFFF, 0x0000}; // R5G6B5 white, black
    ASSERT_TRUE(convert(EPF_R5G6B5, lum, 0, EPF_L8A8, lum, 0, 1, 2, true));
    EXPECT_EQ(0xFF00, lum[0]);
    EXPECT_EQ(0xFFFF, lum[1]);
}

TEST(PixelConvert, FlipWritesTheFirstSourceRowLast)
{
    const u8 source[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    u8 out[3][4];
    ASSERT_TRUE(convert(EPF_A8L8, source, 0, EPF_R8G8B8A8, out, 0, 1, 3, true));
    EXPECT_EQ((Bytes{6, 6, 6, 5, 4, 4, 4, 3, 2, 2, 2, 1}), Bytes(&out[0][0], &out[0][0] + 12));
}

// The packed converters are the fast path; the reference states the channel rule plainly.
// Both must agree on every pair of integer formats, flipped or not.
TEST(PixelConvert, PackedConvertersAgreeWithTheReferencePath)
{
    platform::SRand(7);
    const u32 width = 7, height = 3;
    Bytes source(16 * width * height);
    for (u8& b : source)
        b = u8(platform::Rand() >> 3);
    int pairs = 0;
    for (int s = 0; s < EPF_UNKNOWN; ++s) {
        for (int d = 0; d < EPF_UNKNOWN; ++d) {
            const E_PIXEL_FORMAT from = E_PIXEL_FORMAT(s), to = E_PIXEL_FORMAT(d);
            if (isCompressed(from) || isCompressed(to) || getPackedType(from) == EPT_NONE ||
                getPackedType(to) == EPT_NONE || isFloat(from) || isFloat(to))
                continue;
            for (int flip = 0; flip < 2; ++flip) {
                const u32 sp = computePitch(from, width) + 3, dp = computePitch(to, width) + 1;
                Bytes fast(dp * height, 0xEE), reference(dp * height, 0xEE);
                ASSERT_TRUE(pixel_format::detail::convertPacked(from, source.data(), sp, to, fast.data(), dp,
                                                  width, height, flip != 0));
                ASSERT_TRUE(pixel_format::detail::convertPackedReference(from, source.data(), sp, to,
                                                           reference.data(), dp, width, height,
                                                           flip != 0));
                EXPECT_EQ(reference, fast) << getName(from) << " -> " << getName(to);
            }
            ++pairs;
        }
    }
    EXPECT_EQ(22 * 22, pairs); // 17 colour and luminance formats, 4 depth, STENCIL8
}

// The whole router against the reference: wherever convert takes an integer pair by another
// path than the packed converters (component reordering, 24-bit sources), the pixels must
// still be what the channel rule gives. Luminance from colour is weighted, so not compared.
TEST(PixelConvert, EveryIntegerRouteAgreesWithTheReferencePath)
{
    platform::SRand(11);
    const u32 width = 5, height = 4;
    Bytes source(16 * width * height);
    for (u8& b : source)
        b = u8(platform::Rand() >> 2);
    int compared = 0;
    for (int s = 0; s < EPF_UNKNOWN; ++s) {
        for (int d = 0; d < EPF_UNKNOWN; ++d) {
            const E_PIXEL_FORMAT from = E_PIXEL_FORMAT(s), to = E_PIXEL_FORMAT(d);
            if (from == to || isCompressed(from) || isCompressed(to) || isFloat(from) ||
                isFloat(to) || getPackedType(from) == EPT_NONE || getPackedType(to) == EPT_NONE ||
                (isLuminance(to) && !isLuminance(from)))
                continue;
            for (int flip = 0; flip < 2; ++flip) {
                const u32 dp = computePitch(to, width);
                Bytes routed(dp * height, 0xEE), reference(dp * height, 0xEE);
                if (!convert(from, source.data(), 0, to, routed.data(), 0, width, height, flip != 0))
                    continue; // a refusal of the router (one-channel reordering)
                pixel_format::detail::convertPackedReference(from, source.data(), computePitch(from, width), to,
                                               reference.data(), dp, width, height, flip != 0);
                EXPECT_EQ(reference, routed) << getName(from) << " -> " << getName(to);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 700);
}

TEST(PixelConvert, PVRTCSourcesDecodeThroughThePlatformDecoder)
{
    // 8 x 8, 4 bpp, four identical blocks: A opaque red, B opaque blue; row 0 codes 0..3.
    Bytes data(32);
    for (int b = 0; b < 4; ++b) {
        const u32 modulation = 0xE4, colour = (0x801Fu << 16) | 0xFC00u;
        std::memcpy(&data[b * 8], &modulation, 4);
        std::memcpy(&data[b * 8 + 4], &colour, 4);
    }
    {
        test::CCapturingLogger logger;
        Bytes rgba(8 * 8 * 4);
        ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8,
                            rgba.data(), 0, 8, 8, false));
        EXPECT_EQ((Bytes{255, 0, 0, 255, 159, 0, 95, 255}), prefix(rgba, 8));
        EXPECT_TRUE(logger.messages().empty());

        ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8,
                            rgba.data(), 0, 8, 8, true));
        EXPECT_EQ((Bytes{255, 0, 0, 255, 159, 0, 95, 255}), Bytes(&rgba[7 * 32], &rgba[7 * 32] + 8));
        EXPECT_EQ((Bytes{255, 0, 0, 255}), prefix(rgba, 4)); // source row 7: all code 0
        EXPECT_TRUE(logger.messages().empty());
    }
    test::CCapturingLogger logger;
    Bytes rgb565(8 * 8 * 2);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGB_PVRTC_4BPP, data.data(), 0, EPF_R5G6B5, rgb565.data(),
                        0, 8, 8, false));
    EXPECT_EQ((Bytes{0x00, 0xF8, 0x0B, 0x98}), prefix(rgb565, 4)); // red; 159,0,95 -> 19,0,11
    ASSERT_EQ(1u, logger.messages().size());
    EXPECT_EQ("slow path decompression", logger.messages()[0].Text);
    EXPECT_EQ("destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format",
              logger.messages()[0].Hint);
    EXPECT_EQ(ELL_WARNING, logger.messages()[0].Level);
}

// The direct converters against the routing every pair took before them: for every pair of
// uncompressed formats, rows of one pixel, a block less one, one block, a block and a tail,
// padded pitches and unaligned rows, flipped or not, and in place. Results, pixels and
// messages must all be the same.
TEST(PixelConvert, DirectConvertersGiveTheGenericPathsPixels)
{
    platform::SRand(23);
    struct SShape
    {
        u32 Width, Height, SourcePad, DestinationPad, Offset;
    };
    static const SShape Shapes[] = {{1, 1, 0, 0, 0}, {15, 2, 3, 1, 1}, {16, 3, 0, 0, 0},
                                    {17, 2, 5, 2, 3}, {37, 4, 0, 0, 2}};
    int direct = 0;
    for (int s = 0; s < EPF_UNKNOWN; ++s) {
        for (int d = 0; d < EPF_UNKNOWN; ++d) {
            const E_PIXEL_FORMAT from = E_PIXEL_FORMAT(s), to = E_PIXEL_FORMAT(d);
            // Compressed formats are refused or decoded before any converter is chosen;
            // sub-byte stencil pixels have no byte pitch to pad.
            if (isCompressed(from) || isCompressed(to) || desc(from).Bits < 8 ||
                desc(to).Bits < 8)
                continue;
            direct += pixel_format::detail::hasDirectConverter(from, to) ? 1 : 0;
            for (const SShape& shape : Shapes) {
                for (int flip = 0; flip < 2; ++flip) {
                    const u32 sp = computePitch(from, shape.Width) + shape.SourcePad;
                    const u32 dp = computePitch(to, shape.Width) + shape.DestinationPad;
                    Bytes source(sp * shape.Height + shape.Offset);
                    for (u8& b : source)
                        b = u8(platform::Rand() >> 3);
                    Bytes fast(dp * shape.Height + 4, 0xEE), generic(fast);
                    test::CCapturingLogger log;
                    const bool fastOk = convert(from, source.data() + shape.Offset, sp, to,
                                                fast.data(), dp, shape.Width, shape.Height,
                                                flip != 0);
                    const std::size_t fastMessages = log.messages().size();
                    log.clear();
                    const bool genericOk = pixel_format::detail::convertGeneric(
                        from, source.data() + shape.Offset, sp, to, generic.data(), dp,
                        shape.Width, shape.Height, flip != 0);
                    const std::string row = std::string(getName(from)) + " -> " + getName(to) +
                                            " width " + std::to_string(shape.Width) + " flip " +
                                            std::to_string(flip);
                    ASSERT_EQ(genericOk, fastOk) << row;
                    EXPECT_EQ(generic, fast) << row;
                    EXPECT_EQ(log.messages().size(), fastMessages) << row;

                    // In place: the same buffer converted both ways.
                    if (computePitch(from, shape.Width) != computePitch(to, shape.Width))
                        continue;
                    Bytes a(source), b(source);
                    EXPECT_EQ(pixel_format::detail::convertGeneric(from, b.data(), sp, to, b.data(), sp,
                                                     shape.Width, shape.Height, flip != 0),
                              convert(from, a.data(), sp, to, a.data(), sp, shape.Width,
                                      shape.Height, flip != 0))
                        << row << " in place";
                    EXPECT_EQ(b, a) << row << " in place";
                }
            }
        }
    }
    EXPECT_EQ(41, direct);
    for (E_PIXEL_FORMAT f : {EPF_R5G6B5, EPF_A4R4G4B4, EPF_R4G4B4A4, EPF_A1R5G5B5, EPF_R5G5B5A1,
                             EPF_R8G8B8, EPF_B8G8R8, EPF_A8R8G8B8, EPF_B8G8R8A8, EPF_R8G8B8A8,
                             EPF_A8B8G8R8})
        EXPECT_TRUE(pixel_format::detail::directLayoutMatchesTable(f)) << getName(f);
}
