// vector2d: a 2D vector (X, Y) over a component type (attribute values, texture coordinates,
// 2D lines). Comparison with == is exact.
#pragma once

#include "engine/core/vantryMath.h"

#include <cmath>

namespace vantry {
namespace core {

template <class T>
class vector2d
{
public:
    vector2d() : X(0), Y(0) {}
    vector2d(T x, T y) : X(x), Y(y) {}
    // Explicit, so a bare number does not silently convert to a vector with two equal components.
    explicit vector2d(T n) : X(n), Y(n) {}

    vector2d operator-() const { return vector2d(-X, -Y); }
    vector2d operator+(const vector2d& o) const { return vector2d(X + o.X, Y + o.Y); }
    vector2d& operator+=(const vector2d& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    vector2d operator-(const vector2d& o) const { return vector2d(X - o.X, Y - o.Y); }
    vector2d& operator-=(const vector2d& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    // Works component by component and is not a dot product: (2, 3) * (4, 5) is (8, 15).
    vector2d operator*(const vector2d& o) const { return vector2d(X * o.X, Y * o.Y); }
    vector2d operator*(const T v) const { return vector2d(X * v, Y * v); }
    vector2d& operator*=(const T v)
    {
        X *= v;
        Y *= v;
        return *this;
    }
    // Integer components truncate toward zero, and an integer divisor of 0 is undefined, so the
    // caller must rule it out.
    vector2d operator/(const vector2d& o) const { return vector2d(X / o.X, Y / o.Y); }
    vector2d operator/(const T v) const { return vector2d(X / v, Y / v); }
    vector2d& operator/=(const T v)
    {
        X /= v;
        Y /= v;
        return *this;
    }

    bool operator==(const vector2d& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const vector2d& o) const { return !(*this == o); }

    // Both ends of the tolerance count: 5 against 7 passes with tolerance 2. A NaN component gives
    // false.
    bool equals(const vector2d& o, const T tolerance) const
    {
        return X + tolerance >= o.X && X - tolerance <= o.X && Y + tolerance >= o.Y &&
               Y - tolerance <= o.Y;
    }

    vector2d& set(T x, T y)
    {
        X = x;
        Y = y;
        return *this;
    }

    // The square root is taken in double precision.
    T getLength() const { return T(std::sqrt(f64(X * X + Y * Y))); }
    // The sum is formed in T, so s32 components must stay small enough: 46341 squared is already
    // above 2147483647.
    T getLengthSQ() const { return X * X + Y * Y; }
    T dotProduct(const vector2d& o) const { return X * o.X + Y * o.Y; }
    T getDistanceFrom(const vector2d& o) const { return vector2d(X - o.X, Y - o.Y).getLength(); }
    // Skips the square root, so compare the result with a squared distance: (0, 0) to (3, 4) gives
    // 25.
    T getDistanceFromSQ(const vector2d& o) const
    {
        return vector2d(X - o.X, Y - o.Y).getLengthSQ();
    }

    // A zero vector is left unchanged.
    vector2d& normalize()
    {
        const T lengthSQ = X * X + Y * Y;
        if (lengthSQ == 0)
            return *this;
        // For f32, (3, 4) has lengthSQ 25 and inverse 0.2, giving about (0.6, 0.8). For integer
        // types the casts below truncate the fractions.
        const f32 inverse = 1.0f / std::sqrt(f32(lengthSQ));
        X = T(X * inverse);
        Y = T(Y * inverse);
        return *this;
    }

    // Turns the vector about center by an angle in degrees.
    vector2d& rotateBy(f64 degrees, const vector2d& center = vector2d())
    {
        degrees *= DEGTORAD64;
        const f64 cs = std::cos(degrees);
        const f64 sn = std::sin(degrees);
        // The rotation formula turns about the origin, so center is subtracted first and added
        // back afterwards. Both new components are computed as arguments of set before it assigns
        // either, so Y is still worked out from the old X. Turning (1, 0) by 90 about the default
        // center gives about (0, 1).
        X -= center.X;
        Y -= center.Y;
        set(T(X * cs - Y * sn), T(X * sn + Y * cs));
        X += center.X;
        Y += center.Y;
        return *this;
    }

    T X;
    T Y;
};

typedef vector2d<f32> vector2df;
typedef vector2d<s32> vector2di;

} // namespace core
} // namespace vantry
