// vector4d: a 4-component vector (X, Y, Z, W) over a component type, used by attribute values
// and shader parameters. Comparison with == is exact.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

template <class T>
class vector4d
{
public:
    vector4d() : X(0), Y(0), Z(0), W(0) {}
    vector4d(T x, T y, T z, T w) : X(x), Y(y), Z(z), W(w) {}

    vector4d operator+(const vector4d& o) const
    {
        return vector4d(X + o.X, Y + o.Y, Z + o.Z, W + o.W);
    }
    vector4d operator-(const vector4d& o) const
    {
        return vector4d(X - o.X, Y - o.Y, Z - o.Z, W - o.W);
    }
    vector4d operator*(const T v) const { return vector4d(X * v, Y * v, Z * v, W * v); }

    bool operator==(const vector4d& o) const
    {
        return X == o.X && Y == o.Y && Z == o.Z && W == o.W;
    }
    bool operator!=(const vector4d& o) const { return !(*this == o); }

    vector4d& set(T x, T y, T z, T w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }

    T dotProduct(const vector4d& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

    T X;
    T Y;
    T Z;
    T W;
};

typedef vector4d<f32> vector4df;
typedef vector4d<s32> vector4di;

} // namespace core
} // namespace vantry
