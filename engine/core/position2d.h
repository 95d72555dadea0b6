// position2d: a 2D point (X, Y), used for screen positions, rectangle corners and GUI moves.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

template <class T>
class position2d
{
public:
    position2d() : X(0), Y(0) {}
    position2d(T x, T y) : X(x), Y(y) {}

    // Exact comparison, so a float position holding a NaN is unequal even to itself.
    bool operator==(const position2d& other) const { return X == other.X && Y == other.Y; }
    bool operator!=(const position2d& other) const { return !(*this == other); }

    position2d operator+(const position2d& other) const
    {
        return position2d(X + other.X, Y + other.Y);
    }
    // Gives the offset that leads from other to this position: (7, 5) - (2, 1) is (5, 4).
    position2d operator-(const position2d& other) const
    {
        return position2d(X - other.X, Y - other.Y);
    }
    // With s32 neither coordinate may be -2147483648, which has no positive counterpart.
    position2d operator-() const { return position2d(-X, -Y); }
    position2d& operator+=(const position2d& other)
    {
        X += other.X;
        Y += other.Y;
        return *this;
    }
    // Each axis reads only its own coordinate of other, so subtracting a position from itself
    // correctly leaves (0, 0) for finite values.
    position2d& operator-=(const position2d& other)
    {
        X -= other.X;
        Y -= other.Y;
        return *this;
    }

    T X;
    T Y;
};

typedef position2d<f32> position2df;
typedef position2d<s32> position2di;

} // namespace core
} // namespace vantry
