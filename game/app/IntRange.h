// Numbers held to the int range. Values from records, messages and scripts can be any int or
// any float, so a difference of two of them, or a float made an int, can leave the range: these
// bring such a value to the nearest int the range holds.
#pragma once

#include <cstdint>

// A 64-bit value held to the int range (a difference of two ints taken in 64 bits, say).
inline int IntFromWide(std::int64_t value)
{
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// A float truncated toward zero and held to the int range; not a number gives 0.
inline int IntFromFloat(float value)
{
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return value == value ? static_cast<int>(value) : 0;
}
