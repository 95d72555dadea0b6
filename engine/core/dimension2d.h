// dimension2d: a 2D size (Width, Height), used for screen, texture and particle sizes.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

template <class T>
class dimension2d
{
public:
    dimension2d() : Width(0), Height(0) {}
    dimension2d(T width, T height) : Width(width), Height(height) {}

    // Exact comparison without a tolerance: float sizes that reach nearly the same value by
    // different arithmetic count as different.
    bool operator==(const dimension2d& other) const
    {
        return Width == other.Width && Height == other.Height;
    }
    bool operator!=(const dimension2d& other) const { return !(*this == other); }

    dimension2d& set(T width, T height)
    {
        Width = width;
        Height = height;
        return *this;
    }

    dimension2d operator*(T scale) const { return dimension2d(Width * scale, Height * scale); }
    // With an integer T each quotient is truncated, so (5, 3) / 2 gives (2, 1); scale must not be
    // 0 then.
    dimension2d operator/(T scale) const { return dimension2d(Width / scale, Height / scale); }
    dimension2d& operator*=(T scale)
    {
        Width *= scale;
        Height *= scale;
        return *this;
    }
    // scale is a copy, so dividing (4, 8) by its own Width gives (1, 2): Height still sees the old
    // 4.
    dimension2d& operator/=(T scale)
    {
        Width /= scale;
        Height /= scale;
        return *this;
    }
    dimension2d operator+(const dimension2d& other) const
    {
        return dimension2d(Width + other.Width, Height + other.Height);
    }

    // The product is formed in T, so an s32 area must stay within 2147483647; 46341 by 46341
    // already exceeds it.
    T getArea() const { return Width * Height; }

    T Width;
    T Height;
};

typedef dimension2d<f32> dimension2df;
typedef dimension2d<s32> dimension2di;

} // namespace core
} // namespace vantry
