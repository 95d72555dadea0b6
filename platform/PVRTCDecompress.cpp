/*
 * Decodes PVRTC data in two stages. Constructing a CDecoder loads each block of a padded
 * power-of-two grid, unpacks its two colours and works out a modulation value for each pixel of
 * that grid. Its decode then blends the colours of four neighbouring blocks for each requested
 * pixel and mixes the two results by the stored modulation. Modulation has to be complete before
 * the first pixel is decoded, and in 2 bpp the stored values before the interpolated ones. The
 * decoder lives only for the duration of one PVRTCDecompress call, so calls share no state.
 */
#include "platform/PVRTCDecompress.h"

#include <vector>

namespace platform {

namespace {

// Red, green and blue are held in 5 bits (0..31) and alpha in 4 (0..15), whichever packing they
// came from, so the blend can treat all blocks alike.
struct SColour5554
{
    int R = 0;
    int G = 0;
    int B = 0;
    int A = 0;
};

// The zero defaults matter: a block that lies beyond the end of the data keeps them and decodes as
// transparent black.
struct SBlock
{
    std::uint32_t Modulation = 0;
    std::uint32_t Colour = 0;
};

// Repeating the top bits makes full scale stay full scale: 15 gives 30 | 1 = 31, and 8 gives 16 |
// 1 = 17. A plain shift would stop at 30.
int widen4To5(int v) { return (v << 1) | (v >> 3); }
// For example 7 gives 28 | 3 = 31, and 5 gives 20 | 2 = 22.
int widen3To5(int v) { return (v << 2) | (v >> 1); }

// Takes the low half of the colour word. Bit 0 is the block's mode bit, not colour, so blue starts
// at bit 1 and has one bit less than in colour B.
SColour5554 unpackColourA(std::uint32_t word)
{
    SColour5554 c;
    if (word & 0x8000) {
        c.R = (word >> 10) & 0x1F;
        c.G = (word >> 5) & 0x1F;
        c.B = widen4To5((word >> 1) & 0xF);
        c.A = 0xF;
    } else {
        // The three alpha bits become even values from 0 to 14, so a colour without the opaque
        // flag never reaches the full 15.
        c.A = ((word >> 12) & 0x7) << 1;
        c.R = widen4To5((word >> 8) & 0xF);
        c.G = widen4To5((word >> 4) & 0xF);
        c.B = widen3To5((word >> 1) & 0x7);
    }
    return c;
}

SColour5554 unpackColourB(std::uint32_t word)
{
    SColour5554 c;
    if (word & 0x8000) {
        c.R = (word >> 10) & 0x1F;
        c.G = (word >> 5) & 0x1F;
        c.B = word & 0x1F;
        c.A = 0xF;
    } else {
        c.A = ((word >> 12) & 0x7) << 1;
        c.R = widen4To5((word >> 8) & 0xF);
        c.G = widen4To5((word >> 4) & 0xF);
        c.B = widen4To5(word & 0xF);
    }
    return c;
}

// Returns the smallest power of two not below v: 3 gives 4, 4 stays 4, and 0 gives 1.
std::uint32_t nextPowerOfTwo(std::uint32_t v)
{
    std::uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Assembles the word byte by byte, so the result depends neither on the machine's byte order nor
// on the alignment of the data.
std::uint32_t readLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Rounds towards minus infinity for a positive b, where C++ division rounds towards zero:
// floorDiv(-2, 4) is -1, not 0. blendColours needs this for pixels left of or above the first
// block's centre.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

const int ModulationValues[4] = {0, 3, 5, 8};
const int PunchThroughValues[4] = {0, 4, 4, 8};

// The decoder's working state over the padded block grid.
class CDecoder
{
public:
    CDecoder(const std::uint8_t* data, std::size_t dataSize, bool is2bpp, unsigned width,
             unsigned height)
        : m_is2bpp(is2bpp), m_blockWidth(is2bpp ? 8 : 4)
    {
        // Rounds up to whole blocks first, then to a power of two: a 4 bpp image 12 pixels wide
        // has 3 blocks and gets a grid of 4.
        m_blocksX = nextPowerOfTwo((width + m_blockWidth - 1) / m_blockWidth);
        m_blocksY = nextPowerOfTwo((height + 3) / 4);
        if (m_blocksX < 2)
            m_blocksX = 2;
        if (m_blocksY < 2)
            m_blocksY = 2;
        // These are the padded dimensions. Wrapping and the modulation array use them, not the
        // size of the requested image.
        m_width = int(m_blocksX * m_blockWidth);
        m_height = int(m_blocksY * 4);
        // The order is fixed: computeModulation reads the blocks that loadBlocks fills.
        loadBlocks(data, dataSize);
        computeModulation();
    }

    // Writes only the requested top left part of the padded grid. The width and height must not
    // exceed those given to the constructor, as the pixel lookups are not range checked.
    void decode(unsigned width, unsigned height, std::uint8_t* rgba) const
    {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                decodePixel(int(x), int(y), rgba + (std::size_t(y) * width + x) * 4);
    }

private:
    void loadBlocks(const std::uint8_t* data, std::size_t dataSize)
    {
        m_blocks.resize(std::size_t(m_blocksX) * m_blocksY);
        m_colourA.resize(m_blocks.size());
        m_colourB.resize(m_blocks.size());
        for (std::uint32_t by = 0; by < m_blocksY; ++by) {
            for (std::uint32_t bx = 0; bx < m_blocksX; ++bx) {
                // The data is in Morton order while m_blocks is filled row by row, so later
                // lookups need only by * m_blocksX + bx.
                const std::size_t offset =
                    std::size_t(PVRTCBlockIndex(bx, by, m_blocksX, m_blocksY)) * 8;
                SBlock& b = m_blocks[by * m_blocksX + bx];
                if (offset + 8 <= dataSize) {
                    b.Modulation = readLE32(data + offset);
                    b.Colour = readLE32(data + offset + 4);
                }
                m_colourA[by * m_blocksX + bx] = unpackColourA(b.Colour & 0xFFFF);
                m_colourB[by * m_blocksX + bx] = unpackColourB(b.Colour >> 16);
            }
        }
    }

    // Expects a pixel inside the padded image; callers wrap coordinates beforehand where they can
    // leave it.
    const SBlock& blockAt(int x, int y) const
    {
        return m_blocks[std::size_t(y / 4) * m_blocksX + std::size_t(x / m_blockWidth)];
    }

    // The remainder of a negative number is negative in C++, hence the added width: with a width
    // of 8, -1 gives (-1 + 8) % 8 = 7.
    int wrapX(int x) const { return (x % m_width + m_width) % m_width; }
    int wrapY(int y) const { return (y % m_height + m_height) % m_height; }
    int& modulationAt(int x, int y) { return m_modulation[std::size_t(y) * m_width + x]; }
    int modulationAt(int x, int y) const { return m_modulation[std::size_t(y) * m_width + x]; }

    void computeModulation()
    {
        m_modulation.assign(std::size_t(m_width) * m_height, 0);
        m_punchThrough.assign(m_modulation.size(), 0);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                storedModulation(x, y);
        if (!m_is2bpp)
            return;
        // Pixels a 2 bpp block does not store take their neighbours' values, which are all
        // stored ones (they have the other parity), so one pass settles every pixel.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                interpolatedModulation(x, y);
    }

    void storedModulation(int x, int y)
    {
        const SBlock& b = blockAt(x, y);
        const int lx = x % m_blockWidth, ly = y % 4;
        const bool mode = (b.Colour & 1) != 0;
        if (!m_is2bpp) {
            // Two bits per pixel: pixel (1, 2) of a block has index 2 * 4 + 1 = 9 and so uses bits
            // 18 and 19.
            const int code = (b.Modulation >> (2 * (ly * 4 + lx))) & 3;
            modulationAt(x, y) = mode ? PunchThroughValues[code] : ModulationValues[code];
            m_punchThrough[std::size_t(y) * m_width + x] = mode && code == 2;
            return;
        }
        if (!mode) {
            modulationAt(x, y) = ((b.Modulation >> (ly * 8 + lx)) & 1) ? 8 : 0;
            return;
        }
        if ((lx + ly) & 1)
            return; // not stored: interpolatedModulation fills it
        // Each row stores four of its eight pixels, so halving lx numbers them 0..3 in even and
        // odd rows alike. Pixel (4, 2) gets slot 2 * 4 + 2 = 10.
        const int slot = ly * 4 + lx / 2;
        int code = (b.Modulation >> (2 * slot)) & 3;
        // Slot 0 holds bit 0, which is a flag in each block of this mode. Slot 10 holds bit 20,
        // which is a flag only when bit 0 is set; otherwise its code is used in full.
        const bool flagSlot = slot == 0 || (slot == 10 && (b.Modulation & 1));
        if (flagSlot)
            code = (code & 2) | (code >> 1);
        modulationAt(x, y) = ModulationValues[code];
    }

    void interpolatedModulation(int x, int y)
    {
        // The pixel's own block chooses the directions, even when a neighbour lies in another
        // block or across the image edge.
        const SBlock& b = blockAt(x, y);
        const int lx = x % m_blockWidth, ly = y % 4;
        if (!(b.Colour & 1) || !((lx + ly) & 1))
            return;
        const int left = modulationAt(wrapX(x - 1), y);
        const int right = modulationAt(wrapX(x + 1), y);
        const int up = modulationAt(x, wrapY(y - 1));
        const int down = modulationAt(x, wrapY(y + 1));
        int value;
        if (!(b.Modulation & 1))
            value = (left + right + up + down + 2) / 4;
        else if (!(b.Modulation & (1u << 20)))
            value = (left + right + 1) / 2;
        else
            value = (up + down + 1) / 2;
        modulationAt(x, y) = value;
    }

    // Blends A (which = 0) or B of the four blocks around pixel (x, y).
    void blendColours(int x, int y, int which, std::uint8_t* out) const
    {
        // Measures from the block's colour centre. For x = 0 in 4 bpp, px is -2, bx0 is -1 and fx
        // is 2, so the last block column (by wrapping) and the first weigh 2 each.
        const int px = x - m_blockWidth / 2, py = y - 2;
        const int bx0 = floorDiv(px, m_blockWidth), by0 = floorDiv(py, 4);
        const int fx = px - bx0 * m_blockWidth, fy = py - by0 * 4;
        // bx0 can be -1 and needs the full wrap; bx0 + 1 is at least 0, so a plain remainder will
        // do.
        const int bx[2] = {(bx0 % int(m_blocksX) + int(m_blocksX)) % int(m_blocksX),
                           (bx0 + 1) % int(m_blocksX)};
        const int by[2] = {(by0 % int(m_blocksY) + int(m_blocksY)) % int(m_blocksY),
                           (by0 + 1) % int(m_blocksY)};
        const int wx[2] = {m_blockWidth - fx, fx};
        const int wy[2] = {4 - fy, fy};
        int sum[4] = {0, 0, 0, 0};
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const std::size_t k = std::size_t(by[j]) * m_blocksX + bx[i];
                const SColour5554& c = which == 0 ? m_colourA[k] : m_colourB[k];
                const int w = wx[i] * wy[j];
                sum[0] += c.R * w;
                sum[1] += c.G * w;
                sum[2] += c.B * w;
                sum[3] += c.A * w;
            }
        }
        // The four weights add up to this: 16 in 4 bpp, 32 in 2 bpp.
        const int total = m_blockWidth * 4;
        // c * 8 + c / 4 equals c * 33 / 4, and dividing once at the end keeps the blend's
        // fraction. A full 31 gives 31 * 33 / 4 = 255 after rounding down, so the byte cannot
        // overflow.
        for (int c = 0; c < 3; ++c)
            out[c] = std::uint8_t((sum[c] * 33) / (4 * total));
        out[3] = std::uint8_t((sum[3] * 17) / total);
    }

    void decodePixel(int x, int y, std::uint8_t* out) const
    {
        std::uint8_t a[4], b[4];
        blendColours(x, y, 0, a);
        blendColours(x, y, 1, b);
        const int m = modulationAt(x, y);
        for (int c = 0; c < 4; ++c)
            out[c] = std::uint8_t((a[c] * (8 - m) + b[c] * m) / 8);
        if (m_punchThrough[std::size_t(y) * m_width + x])
            out[3] = 0;
    }

    bool m_is2bpp = false;
    int m_blockWidth = 4;
    std::uint32_t m_blocksX = 0;
    std::uint32_t m_blocksY = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<SBlock> m_blocks;
    std::vector<SColour5554> m_colourA;
    std::vector<SColour5554> m_colourB;
    std::vector<int> m_modulation;
    // Set only for 4 bpp pixels; in 2 bpp it stays all zero, so decodePixel can test it in both
    // formats.
    std::vector<std::uint8_t> m_punchThrough;
};

} // namespace

std::uint32_t PVRTCBlockIndex(std::uint32_t x, std::uint32_t y, std::uint32_t blocksX,
                              std::uint32_t blocksY)
{
    // Bits are interleaved only as far as the smaller dimension has them. In a 4 x 2 grid, block
    // (3, 1) interleaves to 3, and the remaining x bit, 3 >> 1 = 1, is placed above it: 3 + 4 = 7.
    const std::uint32_t minDim = blocksX < blocksY ? blocksX : blocksY;
    std::uint32_t index = 0, shift = 0, bits = 0;
    for (std::uint32_t bit = 1; bit < minDim; bit <<= 1, ++shift, ++bits) {
        index |= (y & bit) << shift;
        index |= (x & bit) << (shift + 1);
    }
    const std::uint32_t rest = (blocksX > blocksY ? x : y) >> bits;
    return index | (rest << (2 * bits));
}

bool PVRTCDecompress(const void* data, std::size_t dataSize, bool is2bpp, unsigned width,
                     unsigned height, std::uint8_t* rgba)
{
    if (!data || !rgba || width == 0 || height == 0)
        return false;
    const CDecoder decoder(static_cast<const std::uint8_t*>(data), dataSize, is2bpp, width,
                           height);
    decoder.decode(width, height, rgba);
    return true;
}

} // namespace platform
