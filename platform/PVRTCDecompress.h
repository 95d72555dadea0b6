// PVRTCDecompress: our decoder of PVRTC (version 1) texture data, 2 and 4 bits per pixel, into
// 8-bit RGBA. The texture layer converts PVRTC levels through it when a texture needs
// uncompressed pixels. Pure function: safe from any thread.
//
// The format, as this decoder reads it:
// - Blocks of 4 x 4 pixels (4 bpp) or 8 x 4 pixels (2 bpp), each one 64-bit little-endian word:
//   bits 0..31 modulation data, bits 32..63 colour data. Blocks are stored in Morton order
//   (the block row's bits in the even positions, the block column's in the odd ones, the
//   larger dimension's extra bits on top). The block grid is a power of two, at least 2 x 2.
// - Colour data: bit 0 the mode bit; bits 1..15 colour A (bit 15 opaque flag: RGB 5-5-4 when
//   set, else ARGB 3-4-4-3); bits 16..31 colour B (bit 31 opaque flag: RGB 5-5-5 when set,
//   else ARGB 3-4-4-4). Channels are widened to 5 bits (alpha to 4) by repeating their top
//   bits; a 3-bit alpha becomes a << 1; opaque colours have alpha 15.
// - Each pixel's A and B are bilinear blends of the four blocks around it, a block's colour
//   sitting on its pixel (2, 2) (4 bpp) or (4, 2) (2 bpp); the image wraps at its edges. The
//   blend is widened to 8 bits with the same bit repetition (5 -> 8: c * 8 + c / 4, alpha
//   4 -> 8: a * 17) taken on the blended value, rounding down.
// - Modulation m in eighths: out = (A * (8 - m) + B * m) / 8 per channel.
//   4 bpp: 2 bits per pixel, row by row from bit 0; codes 0..3 give m = 0, 3, 5, 8; with the
//   mode bit set they give 0, 4, 4, 8 and code 2 makes the pixel transparent (alpha 0).
//   2 bpp, mode bit clear: 1 bit per pixel, m = 0 or 8.
//   2 bpp, mode bit set: 2-bit codes (as 4 bpp) for the pixels whose x + y is even, row by row;
//   the others are the rounded average of their stored neighbours: left, right, up and down
//   when bit 0 of the modulation word is 0; else left and right when bit 20 is 0, up and down
//   when it is 1. A code whose low bit serves as such a flag takes its high bit twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Decodes width x height pixels into rgba: 4 bytes per pixel (red, green, blue, alpha), rows
// one after another without gaps, in the row order of the data. data holds dataSize bytes;
// blocks the decoder needs beyond them read as zero (small and non-square levels cover a
// padded block grid). False, writing nothing, when width or height is 0 or a pointer is null.
bool PVRTCDecompress(const void* data, std::size_t dataSize, bool is2bpp, unsigned width,
                     unsigned height, std::uint8_t* rgba);

// Index of block (x, y) in the stored order of a grid of blocksX x blocksY blocks (powers of
// two).
std::uint32_t PVRTCBlockIndex(std::uint32_t x, std::uint32_t y, std::uint32_t blocksX,
                              std::uint32_t blocksY);

} // namespace platform
