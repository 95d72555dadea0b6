// The PVRTC decoder on blocks whose colours are worked out by hand: colour unpacking (opaque
// and translucent), modulation codes and punch-through, the 2 bpp modes, the blend between
// neighbouring blocks, block order, and data shorter than the padded block grid.
#include "platform/PVRTCDecompress.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

typedef std::array<int, 4> RGBA;

// One 64-bit block: modulation word, then the colour word (mode bit, colour A in bits 1..15,
// colour B in bits 16..31), little-endian.
void putBlock(std::vector<std::uint8_t>& data, std::size_t index, std::uint32_t modulation,
              std::uint16_t colourA, std::uint16_t colourB, bool mode)
{
    const std::uint32_t colour = (std::uint32_t(colourB) << 16) | (colourA & 0xFFFE) | (mode ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + i] = std::uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + i] = std::uint8_t(colour >> (8 * i));
    }
}

std::vector<std::uint8_t> uniform(std::size_t blocks, std::uint32_t modulation, std::uint16_t a,
                                  std::uint16_t b, bool mode)
{
    std::vector<std::uint8_t> data(blocks * 8);
    for (std::size_t i = 0; i < blocks; ++i)
        putBlock(data, i, modulation, a, b, mode);
    return data;
}

RGBA pixelAt(const std::vector<std::uint8_t>& rgba, unsigned width, unsigned x, unsigned y)
{
    const std::uint8_t* p = &rgba[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& data, bool is2bpp, unsigned w,
                                 unsigned h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 0xCD);
    EXPECT_TRUE(platform::PVRTCDecompress(data.data(), data.size(), is2bpp, w, h, out.data()));
    return out;
}

const std::uint16_t OpaqueRedA = 0x8000 | (31 << 10);  // RGB 5-5-4
const std::uint16_t OpaqueBlueB = 0x8000 | 31;         // RGB 5-5-5
const std::uint16_t OpaqueBlackA = 0x8000;

} // namespace

TEST(PVRTC, FourBppModulationCodesBlendAAndBInEighths)
{
    // Row 0 of every block uses the codes 0, 1, 2, 3.
    const auto data = uniform(4, 0xE4, OpaqueRedA, OpaqueBlueB, false);
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 0, 0));
    EXPECT_EQ((RGBA{159, 0, 95, 255}), pixelAt(out, 8, 1, 0)); // 255 * 5/8, 255 * 3/8
    EXPECT_EQ((RGBA{95, 0, 159, 255}), pixelAt(out, 8, 2, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 8, 3, 0));
    EXPECT_EQ((RGBA{159, 0, 95, 255}), pixelAt(out, 8, 5, 4));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 7, 7));
}

TEST(PVRTC, FourBppPunchThroughHalvesAndCode2IsTransparent)
{
    const auto data = uniform(4, 0xE4, OpaqueRedA, OpaqueBlueB, true);
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 0, 0));
    EXPECT_EQ((RGBA{127, 0, 127, 255}), pixelAt(out, 8, 1, 0));
    EXPECT_EQ((RGBA{127, 0, 127, 0}), pixelAt(out, 8, 2, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 8, 3, 0));
}

TEST(PVRTC, TranslucentColoursWidenTheirChannels)
{
    // A: alpha 7 (-> 14 -> 238), red 15 (-> 31 -> 255), green 8 (-> 17 -> 140),
    //    blue 5 of 3 bits (-> 22 -> 181).
    // B: alpha 3 (-> 6 -> 102), red 0, green 15 (-> 255), blue 1 (-> 2 -> 16).
    const std::uint16_t a = (7 << 12) | (15 << 8) | (8 << 4) | (5 << 1);
    const std::uint16_t b = (3 << 12) | (0 << 8) | (15 << 4) | 1;
    const auto allA = decode(uniform(4, 0x00000000, a, b, false), false, 8, 8);
    const auto allB = decode(uniform(4, 0xFFFFFFFF, a, b, false), false, 8, 8);
    EXPECT_EQ((RGBA{255, 140, 181, 238}), pixelAt(allA, 8, 3, 5));
    EXPECT_EQ((RGBA{0, 255, 16, 102}), pixelAt(allB, 8, 6, 1));
}

TEST(PVRTC, TwoBppDirectModeUsesOneBitPerPixel)
{
    // Bit y * 8 + x: pixel (1, 0) and pixel (7, 3) take colour B.
    const auto out = decode(uniform(4, (1u << 1) | (1u << 31), OpaqueRedA, OpaqueBlueB, false),
                            true, 16, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 16, 0, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 1, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 7, 3));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 9, 4));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 16, 8, 4));
}

// Stored codes (pixels with x + y even): rows 0 and 2 code 3 (m = 8), rows 1 and 3 code 0.
// The other pixels average their neighbours by the block's flags.
TEST(PVRTC, TwoBppInterpolatedModeFillsTheOtherPixelsFromNeighbours)
{
    struct SCase { const char* Name; std::uint32_t Modulation; RGBA Row0Odd; RGBA Row1Even; };
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255}, half{127, 0, 127, 255};
    const SCase Cases[] = {
        // bit 0 clear: all four neighbours; slot 0 holds 2 and reads as 3.
        {"four neighbours", 0x00FF00FE, half, half},
        // bit 0 set, bit 20 clear: left and right; slot 10 holds 2 and reads as 3.
        {"horizontal", 0x00EF00FF, blue, red},
        // bits 0 and 20 set: up and down.
        {"vertical", 0x00FF00FF, red, blue},
    };
    for (const SCase& c : Cases) {
        const auto out = decode(uniform(4, c.Modulation, OpaqueRedA, OpaqueBlueB, true), true, 16, 8);
        EXPECT_EQ(blue, pixelAt(out, 16, 0, 0)) << c.Name;   // stored, code 3
        EXPECT_EQ(red, pixelAt(out, 16, 1, 1)) << c.Name;    // stored, code 0
        EXPECT_EQ(blue, pixelAt(out, 16, 4, 2)) << c.Name;   // stored, slot 10
        EXPECT_EQ(c.Row0Odd, pixelAt(out, 16, 1, 0)) << c.Name;
        EXPECT_EQ(c.Row1Even, pixelAt(out, 16, 0, 1)) << c.Name;
        EXPECT_EQ(c.Row0Odd, pixelAt(out, 16, 9, 4)) << c.Name; // next block, same place
    }
}

TEST(PVRTC, ColoursBlendBetweenNeighbouringBlocksAndWrap)
{
    // 2 x 2 blocks; only block (1, 0) is red. In Morton order it is the third block.
    std::vector<std::uint8_t> data = uniform(4, 0, OpaqueBlackA, OpaqueBlackA | 0x7FFF, false);
    putBlock(data, platform::PVRTCBlockIndex(1, 0, 2, 2), 0, OpaqueRedA, OpaqueBlackA, false);
    ASSERT_EQ(2u, platform::PVRTCBlockIndex(1, 0, 2, 2));
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 6, 2)); // the block's own sample point
    EXPECT_EQ((RGBA{0, 0, 0, 255}), pixelAt(out, 8, 2, 2));
    // Half way between the blocks (x = 4) and across the wrapped edge (x = 0): 31 * 8 / 16
    // = 15.5 of 31, widened: 15.5 * 33 / 4 = 127.875.
    EXPECT_EQ((RGBA{127, 0, 0, 255}), pixelAt(out, 8, 4, 2));
    EXPECT_EQ((RGBA{127, 0, 0, 255}), pixelAt(out, 8, 0, 2));
    // A quarter of the weight: 31 * 4 / 16 -> 63.9.
    EXPECT_EQ((RGBA{63, 0, 0, 255}), pixelAt(out, 8, 4, 4));
}

TEST(PVRTC, BlockOrderInterleavesRowAndColumnBits)
{
    // 4 x 2 blocks: the row's bit lowest, then the column's; the column's extra bit on top.
    const std::uint32_t expected[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x], platform::PVRTCBlockIndex(x, y, 4, 2)) << x << "," << y;
    EXPECT_EQ(0x0Bu, platform::PVRTCBlockIndex(3, 1, 4, 4)); // x 11 y 01 -> 1011
    EXPECT_EQ(7u, platform::PVRTCBlockIndex(1, 3, 2, 8)); // y 1, x 1, then y >> 1 = 1 on top
}

TEST(PVRTC, SmallLevelsReadOnlyTheBytesTheyHave)
{
    // A 4 x 4 level decodes over a 2 x 2 block grid; given one block only (8 bytes), the
    // others read as zero and nothing past the data is touched.
    const std::vector<std::uint8_t> data = uniform(1, 0, OpaqueRedA, OpaqueBlueB, false);
    std::vector<std::uint8_t> out(4 * 4 * 4, 0xCD);
    ASSERT_TRUE(platform::PVRTCDecompress(data.data(), data.size(), false, 4, 4, out.data()));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 4, 2, 2));
    // Zero blocks are translucent black with alpha 0: pixel (0, 0) blends four blocks equally.
    EXPECT_EQ((RGBA{63, 0, 0, 63}), pixelAt(out, 4, 0, 0));
}

TEST(PVRTC, RefusesEmptySizes)
{
    const std::vector<std::uint8_t> data(32);
    std::uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(platform::PVRTCDecompress(data.data(), data.size(), false, 0, 4, out));
    EXPECT_FALSE(platform::PVRTCDecompress(data.data(), data.size(), true, 4, 0, out));
    EXPECT_FALSE(platform::PVRTCDecompress(nullptr, 0, true, 4, 4, out));
    EXPECT_EQ(1, out[0]);
}
