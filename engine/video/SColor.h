// SColor and SColorf: the engine's colour values, owned by the video driver and shared by
// everything that passes colours to it (attributes, materials, debug drawing, sprites).
// SColor is one 32-bit word whose bytes, from the lowest address, are red, green, blue and alpha
// (GL receives each channel divided by 255); SColorf holds four floats r, g, b, a.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

struct SColor
{
    SColor() = default;
    SColor(u8 red, u8 green, u8 blue, u8 alpha) : r(red), g(green), b(blue), a(alpha) {}

    u8 getRed() const { return r; }
    u8 getGreen() const { return g; }
    u8 getBlue() const { return b; }
    u8 getAlpha() const { return a; }

    bool operator==(const SColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const SColor& o) const { return !(*this == o); }

    // d clamped to [0, 1]; per channel this + (1 - d) * (other - this) in float, truncated and
    // clamped to 0..255: d = 1 gives this colour, d = 0 gives other.
    SColor getInterpolated(const SColor& other, f32 d) const
    {
        d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        const f32 inv = 1.0f - d;
        return SColor(mix(r, other.r, inv), mix(g, other.g, inv), mix(b, other.b, inv),
                      mix(a, other.a, inv));
    }

    u8 r = 0;
    u8 g = 0;
    u8 b = 0;
    u8 a = 0;

private:
    static u8 mix(u8 from, u8 to, f32 inv)
    {
        const f32 v = f32(from) + inv * (f32(to) - f32(from));
        const int i = int(v);
        return u8(i < 0 ? 0 : (i > 255 ? 255 : i));
    }
};

static_assert(sizeof(SColor) == 4, "four bytes r, g, b, a");

struct SColorf
{
    SColorf() = default;
    SColorf(f32 red, f32 green, f32 blue, f32 alpha = 1.0f) : r(red), g(green), b(blue), a(alpha)
    {
    }

    bool operator==(const SColorf& o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }

    f32 r = 0.0f;
    f32 g = 0.0f;
    f32 b = 0.0f;
    f32 a = 1.0f;
};

} // namespace video
} // namespace vantry
