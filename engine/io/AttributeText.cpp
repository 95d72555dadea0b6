/*
 * Turns integers and floats into text, converts floats to integers without overflow and copies
 * text into fixed buffers; the functions share no state, and the integer texts come back empty
 * when their buffer cannot be allocated.
 */
#include "engine/io/AttributeText.h"

#include "engine/core/ProcessBuffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace vantry {
namespace io {
namespace attributeText {

core::stringc intText(s32 value)
{
    core::SScopedProcessArray<char> buffer(static_cast<char*>(core::allocProcessBuffer(17)));
    if (!buffer.get())
        return core::stringc();
    std::snprintf(buffer.get(), 16, "%d", value);
    return core::stringc(buffer.get());
}

core::stringw intTextW(s32 value)
{
    // At four bytes each, 68 bytes hold 17 wide characters.
    core::SScopedProcessArray<wchar_t> buffer(
        static_cast<wchar_t*>(core::allocProcessBuffer(68)));
    if (!buffer.get())
        return core::stringw();
    std::swprintf(buffer.get(), 16, L"%d", value);
    return core::stringw(buffer.get());
}

core::stringc floatText(f32 value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return core::stringc(buffer);
}

s32 asInt(f32 value)
{
    if (std::isnan(value))
        return 0;
    // As a float this limit rounds up to 2147483648, so the largest value that reaches the cast is
    // 2147483520, which fits.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return s32(value);
}

void copyBounded(const core::stringc& text, char* target, u32 targetSize)
{
    if (!target || targetSize == 0)
        return;
    // With targetSize 4, "hello" leaves "hel" and the terminator.
    const std::size_t n = text.size() < targetSize - 1 ? text.size() : targetSize - 1;
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

} // namespace attributeText
} // namespace io
} // namespace vantry
