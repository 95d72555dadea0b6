// Small helpers for image tests: colours built from and read as their four bytes r, g, b, a.
#pragma once

#include "engine/video/CImage.h"

#include <array>
#include <cstring>

namespace vantry {
namespace test {

inline video::SColor rgba(u8 r, u8 g, u8 b, u8 a)
{
    const u8 bytes[4] = {r, g, b, a};
    video::SColor c;
    std::memcpy(&c, bytes, 4);
    return c;
}

inline std::array<int, 4> bytesOf(const video::SColor& c)
{
    u8 b[4];
    std::memcpy(b, &c, 4);
    return {b[0], b[1], b[2], b[3]};
}

inline intrusive_ptr<video::CImage> makeImage(video::E_PIXEL_FORMAT format, int w, int h,
                                              bool mipMaps = false)
{
    return intrusive_ptr<video::CImage>(
        new video::CImage(format, core::dimension2d<int>(w, h), mipMaps));
}

typedef std::array<int, 4> RGBA;

} // namespace test
} // namespace vantry
