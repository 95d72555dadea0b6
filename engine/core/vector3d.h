// vector3d: a 3D vector or point (X, Y, Z) over a component type. The value type of every
// position, direction, scale and Euler-angle triple in the engine and the game. Comparison with
// == is exact; equals() takes a tolerance.
#pragma once

#include "engine/core/vantryMath.h"

#include <cmath>
#include <type_traits>

namespace vantry {
namespace core {

template <class T>
class vector3d
{
public:
    vector3d() : X(0), Y(0), Z(0) {}
    vector3d(T x, T y, T z) : X(x), Y(y), Z(z) {}
    explicit vector3d(T n) : X(n), Y(n), Z(n) {}

    vector3d operator-() const { return vector3d(-X, -Y, -Z); }

    vector3d operator+(const vector3d& o) const { return vector3d(X + o.X, Y + o.Y, Z + o.Z); }
    vector3d& operator+=(const vector3d& o)
    {
        X += o.X;
        Y += o.Y;
        Z += o.Z;
        return *this;
    }
    vector3d operator+(const T v) const { return vector3d(X + v, Y + v, Z + v); }
    vector3d operator-(const vector3d& o) const { return vector3d(X - o.X, Y - o.Y, Z - o.Z); }
    vector3d& operator-=(const vector3d& o)
    {
        X -= o.X;
        Y -= o.Y;
        Z -= o.Z;
        return *this;
    }
    vector3d operator-(const T v) const { return vector3d(X - v, Y - v, Z - v); }
    vector3d operator*(const vector3d& o) const { return vector3d(X * o.X, Y * o.Y, Z * o.Z); }
    vector3d& operator*=(const vector3d& o)
    {
        X *= o.X;
        Y *= o.Y;
        Z *= o.Z;
        return *this;
    }
    vector3d operator*(const T v) const { return vector3d(X * v, Y * v, Z * v); }
    vector3d& operator*=(const T v)
    {
        X *= v;
        Y *= v;
        Z *= v;
        return *this;
    }
    vector3d operator/(const vector3d& o) const { return vector3d(X / o.X, Y / o.Y, Z / o.Z); }
    vector3d& operator/=(const vector3d& o)
    {
        X /= o.X;
        Y /= o.Y;
        Z /= o.Z;
        return *this;
    }
    vector3d operator/(const T v) const { return vector3d(X / v, Y / v, Z / v); }
    vector3d& operator/=(const T v)
    {
        X /= v;
        Y /= v;
        Z /= v;
        return *this;
    }

    bool operator==(const vector3d& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
    bool operator!=(const vector3d& o) const { return !(*this == o); }

    // Each component within tolerance of the other's (ends included).
    bool equals(const vector3d& o, const T tolerance) const
    {
        return X + tolerance >= o.X && X - tolerance <= o.X && Y + tolerance >= o.Y &&
               Y - tolerance <= o.Y && Z + tolerance >= o.Z && Z - tolerance <= o.Z;
    }

    vector3d& set(const T x, const T y, const T z)
    {
        X = x;
        Y = y;
        Z = z;
        return *this;
    }
    vector3d& set(const vector3d& p) { return set(p.X, p.Y, p.Z); }

    // The square root is taken in double precision.
    T getLength() const { return T(std::sqrt(f64(X * X + Y * Y + Z * Z))); }
    T getLengthSQ() const { return X * X + Y * Y + Z * Z; }
    T dotProduct(const vector3d& o) const { return X * o.X + Y * o.Y + Z * o.Z; }

    // Distance to other, the square root taken in double precision.
    T getDistanceFrom(const vector3d& other) const
    {
        return vector3d(X - other.X, Y - other.Y, Z - other.Z).getLength();
    }
    T getDistanceFromSQ(const vector3d& other) const
    {
        return vector3d(X - other.X, Y - other.Y, Z - other.Z).getLengthSQ();
    }

    vector3d crossProduct(const vector3d& p) const
    {
        return vector3d(Y * p.Z - Z * p.Y, Z * p.X - X * p.Z, X * p.Y - Y * p.X);
    }

    // Scales to length 1 with the single-precision reciprocal of the length. A vector whose
    // squared length is exactly 0 is left unchanged (no division by zero).
    vector3d& normalize()
    {
        const T lengthSQ = X * X + Y * Y + Z * Z;
        if (lengthSQ == 0)
            return *this;
        const f32 inverse = 1.0f / std::sqrt(f32(lengthSQ));
        X = T(X * inverse);
        Y = T(Y * inverse);
        Z = T(Z * inverse);
        return *this;
    }

    // Normalises, then scales to newLength; a zero vector stays zero.
    vector3d& setLength(T newLength)
    {
        normalize();
        return (*this *= newLength);
    }

    vector3d& invert()
    {
        X *= -1;
        Y *= -1;
        Z *= -1;
        return *this;
    }

    // Turns the vector about center in one plane by an angle in degrees (converted with the
    // double-precision constant); the third component is unchanged.
    void rotateXYBy(f64 degrees, const vector3d& center = vector3d())
    {
        degrees *= DEGTORAD64;
        const f64 cs = std::cos(degrees);
        const f64 sn = std::sin(degrees);
        X -= center.X;
        Y -= center.Y;
        set(T(X * cs - Y * sn), T(X * sn + Y * cs), Z);
        X += center.X;
        Y += center.Y;
    }

    void rotateYZBy(f64 degrees, const vector3d& center = vector3d())
    {
        degrees *= DEGTORAD64;
        const f64 cs = std::cos(degrees);
        const f64 sn = std::sin(degrees);
        Y -= center.Y;
        Z -= center.Z;
        set(X, T(Y * cs - Z * sn), T(Y * sn + Z * cs));
        Y += center.Y;
        Z += center.Z;
    }

    void rotateXZBy(f64 degrees, const vector3d& center = vector3d())
    {
        degrees *= DEGTORAD64;
        const f64 cs = std::cos(degrees);
        const f64 sn = std::sin(degrees);
        X -= center.X;
        Z -= center.Z;
        set(T(X * cs - Z * sn), Y, T(X * sn + Z * cs));
        X += center.X;
        Z += center.Z;
    }

    T X;
    T Y;
    T Z;
};

template <class S, class T, class = typename std::enable_if<std::is_arithmetic<S>::value>::type>
inline vector3d<T> operator*(const S scalar, const vector3d<T>& vector)
{
    return vector * T(scalar);
}

typedef vector3d<f32> vector3df;
typedef vector3d<s32> vector3di;

} // namespace core
} // namespace vantry
