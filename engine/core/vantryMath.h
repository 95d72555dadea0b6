// Constants and small helpers shared by the math value types (vectors, matrices, quaternions,
// boxes). Several results are exact single-precision values, so the constants are written out
// with the precision each use needs.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

const f32 ROUNDING_ERROR_f32 = 0.000001f;
const f64 ROUNDING_ERROR_f64 = 0.00000001;

const f32 PI = 3.14159265359f;
const f64 PI64 = 3.1415926535897932384626433832795028841971693993751;
const f32 HALF_PI = PI / 2.0f;

// Degrees to radians in single precision is the 8-digit constant (not PI / 180 rounded), so
// rotations built from degrees match the stored data bit for bit.
const f32 DEGTORAD = 0.017453292f;
const f64 DEGTORAD64 = 0.017453292519943295;
const f32 RADTODEG = 57.295779513f;
const f64 RADTODEG64 = 57.29577951308232;

template <class T>
inline const T& min_(const T& a, const T& b)
{
    return a < b ? a : b;
}

template <class T>
inline const T& max_(const T& a, const T& b)
{
    return a < b ? b : a;
}

// A float or double as a 32-bit integer, rounded toward zero like a cast, but values beyond the
// range saturate and NaN gives the lowest value: times and counts read from files may be any
// float, and a plain cast of those is undefined.
inline s32 saturatingS32(double value)
{
    if (!(value > -2147483648.0))
        return s32(-2147483647 - 1);
    return value >= 2147483648.0 ? s32(2147483647) : s32(value);
}

// Truncated toward zero and held inside the s32 range; not a number gives 0.
inline s32 truncateToS32(double value)
{
    return value != value ? 0 : saturatingS32(value);
}

template <class T>
inline T clamp(const T& value, const T& low, const T& high)
{
    return min_(max_(value, low), high);
}

template <class T>
inline T abs_(const T& value)
{
    return value < T(0) ? -value : value;
}

template <class T>
inline void swap(T& a, T& b)
{
    const T c = a;
    a = b;
    b = c;
}

// True when a and b differ by at most tolerance (both ends included).
inline bool equals(f32 a, f32 b, f32 tolerance = ROUNDING_ERROR_f32)
{
    return (a + tolerance >= b) && (a - tolerance <= b);
}

inline bool equals(f64 a, f64 b, f64 tolerance = ROUNDING_ERROR_f64)
{
    return (a + tolerance >= b) && (a - tolerance <= b);
}

inline bool iszero(f32 a, f32 tolerance = ROUNDING_ERROR_f32)
{
    return abs_(a) <= tolerance;
}

} // namespace core
} // namespace vantry
