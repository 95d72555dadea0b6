#include "engine/core/NumberText.h"

#include <cstdio>
#include <cwchar>

namespace vantry {
namespace core {

// Scratch sizes: 16 characters hold any 32-bit integer with its sign and terminator. A float
// printed with "%f" needs up to 39 integer digits, a sign, a point and 6 decimals (47 with the
// terminator), so the wide buffer is 64 characters; a formatting failure gives an empty text
// rather than whatever the buffer held.

stringc int2stringc(int value)
{
    char buffer[17] = {};
    const int written = std::snprintf(buffer, 16, "%d", value);
    if (written < 0 || written >= 16)
        return stringc();
    return stringc(buffer);
}

stringw int2stringw(int value)
{
    wchar_t buffer[17] = {};
    if (std::swprintf(buffer, 16, L"%d", value) < 0)
        return stringw();
    return stringw(buffer);
}

stringw float2stringw(float value)
{
    wchar_t buffer[64] = {};
    if (std::swprintf(buffer, 64, L"%f", static_cast<double>(value)) < 0)
        return stringw();
    return stringw(buffer);
}

} // namespace core
} // namespace vantry
