#include "engine/core/NumberText.h"

#include "engine/core/ProcessBuffer.h"

#include <cstdio>
#include <cwchar>

namespace vantry {
namespace core {

// The scratch text comes from the process-buffer heap, not the general heap. 16 characters
// hold any 32-bit integer with its sign and terminator. A float printed with "%f" needs up to
// 39 integer digits, a sign, a point and 6 decimals (47 with the terminator), so the wide
// buffer holds 64 characters; a formatting failure gives an empty text rather than whatever the
// buffer held. With the excess switch off and no room in the area, the result is empty too.

stringc int2stringc(int value)
{
    SScopedProcessArray<char> buffer(static_cast<char*>(allocProcessBuffer(17)));
    if (!buffer.get())
        return stringc();
    const int written = std::snprintf(buffer.get(), 16, "%d", value);
    if (written < 0 || written >= 16)
        return stringc();
    return stringc(buffer.get());
}

stringw int2stringw(int value)
{
    SScopedProcessArray<wchar_t> buffer(
        static_cast<wchar_t*>(allocProcessBuffer(17 * sizeof(wchar_t))));
    if (!buffer.get())
        return stringw();
    if (std::swprintf(buffer.get(), 16, L"%d", value) < 0)
        return stringw();
    return stringw(buffer.get());
}

stringw float2stringw(float value)
{
    const int characters = 64;
    SScopedProcessArray<wchar_t> buffer(
        static_cast<wchar_t*>(allocProcessBuffer(characters * sizeof(wchar_t))));
    if (!buffer.get())
        return stringw();
    if (std::swprintf(buffer.get(), characters, L"%f", static_cast<double>(value)) < 0)
        return stringw();
    return stringw(buffer.get());
}

} // namespace core
} // namespace vantry
