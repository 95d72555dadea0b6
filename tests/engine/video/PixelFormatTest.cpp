// The description table and what is derived from it: names, pitches, sizes, mip sizes, word
// types, swizzle tables, lookup by masks, byte swapping and palette expansion.
#include "engine/video/EPixelFormat.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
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
