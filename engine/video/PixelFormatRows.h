// Row walking shared by the pixel converters: rows by their pitches, the destination from the
// last row up when flipping, and conversion in place (one buffer) with or without a flip.
// Internal to the conversion sources.
#pragma once

#include "engine/video/EPixelFormat.h"

#include <cstddef>
#include <cstring>

namespace vantry {
namespace video {
namespace pixel_format {
namespace detail {

// Calls pixel(sourcePixel, destinationPixel) for every pixel. pixel must read its whole
// source pixel before it writes the destination one, which makes in-place use without a flip
// safe. In place with a flip, rows are exchanged pairwise from the outside in: the bottom
// pixel converted goes to a temporary, the top one converted to the bottom row, the temporary
// to the top row (an odd middle row is converted once, in place).
template <class PixelFn>
void forEachPixel(const u8* source, u32 sourcePitch, u32 sourceBytes, u8* destination,
                  u32 destinationPitch, u32 destinationBytes, u32 width, u32 height, bool flip,
                  PixelFn&& pixel)
{
    if (height == 0 || width == 0)
        return;
    if (flip && source == destination) {
        u8 temporary[16];
        std::size_t top = 0, bottom = height - 1;
        while (top <= bottom) {
            u8* topRow = destination + top * sourcePitch;
            u8* bottomRow = destination + bottom * sourcePitch;
            for (u32 x = 0; x < width; ++x) {
                pixel(bottomRow + std::size_t(x) * sourceBytes, temporary);
                pixel(topRow + std::size_t(x) * sourceBytes,
                      bottomRow + std::size_t(x) * destinationBytes);
                std::memcpy(topRow + std::size_t(x) * destinationBytes, temporary,
                            destinationBytes);
            }
            if (bottom == 0)
                break;
            ++top;
            --bottom;
        }
        return;
    }
    for (u32 y = 0; y < height; ++y) {
        const u8* in = source + std::size_t(y) * sourcePitch;
        const u32 row = flip ? height - 1 - y : y;
        u8* out = destination + std::size_t(row) * destinationPitch;
        for (u32 x = 0; x < width; ++x)
            pixel(in + std::size_t(x) * sourceBytes, out + std::size_t(x) * destinationBytes);
    }
}

} // namespace detail
} // namespace pixel_format
} // namespace video
} // namespace vantry
