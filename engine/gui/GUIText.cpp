/*
 * Compares and widens text, and builds the attribute names of list entries. indexedNameToRead
 * relies on indexedName for both the distinct and the old form, so a change to either form affects
 * which stored entries are found.
 */
#include "engine/gui/GUIText.h"

#include "engine/io/IAttributes.h"

#include <cwchar>

namespace vantry {
namespace core {

namespace {

// Lower case lies 32 above upper case in both ranges: 65 becomes 97, and 0xC0 becomes 0xE0.
u32 fold(wchar_t c)
{
    const u32 u = u32(c);
    if (u >= 'A' && u <= 'Z')
        return u + 32;
    // Latin-1 capitals, except the multiplication sign.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return u + 32;
    return u;
}

} // namespace

// Null compares as empty text. With equal lengths the result is never negative ("ab" against "AC"
// gives 1), so it tests equality and cannot serve for sorting.
s32 wcsicmp(const wchar_t* a, const wchar_t* b)
{
    const std::size_t la = a ? std::wcslen(a) : 0;
    const std::size_t lb = b ? std::wcslen(b) : 0;
    if (la != lb)
        return s32(la) - s32(lb);
    s32 differing = 0;
    for (std::size_t i = 0; i < la; ++i)
        differing += fold(a[i]) != fold(b[i]) ? 1 : 0;
    return differing;
}

} // namespace core

namespace gui {

core::stringc indexedName(const char* word, u32 i, bool zeroIsDistinct)
{
    core::stringc name(word);
    if (i >= 256 || (i == 0 && zeroIsDistinct)) {
        name += '#';
        char digits[16];
        int n = 0;
        // Digits come out lowest first and are appended in reverse. The loop runs at least once,
        // so index 0 gives "#0".
        do {
            digits[n++] = char('0' + i % 10);
            i /= 10;
        } while (i);
        while (n)
            name += digits[--n];
    } else if (i != 0) {
        name += char(i);
    }
    return name;
}

core::stringc indexedNameToRead(io::IAttributes* in, const char* word, u32 i, bool zeroIsDistinct)
{
    const core::stringc distinct = indexedName(word, i, zeroIsDistinct);
    if (in->existsAttribute(distinct.c_str()))
        return distinct;
    // The old form holds one byte, so indices wrap: 257 reads the name of entry 1.
    return indexedName(word, i % 256, false);
}

u32 boundedCount(io::IAttributes* in, s32 count)
{
    if (count < 1)
        return 0;
    const u32 limit = in->getAttributeCount();
    return u32(count) < limit ? u32(count) : limit;
}

core::stringw latin1ToWide(const char* text)
{
    core::stringw out;
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed: 0xE9 becomes 0x00E9.
    for (const char* p = text; p && *p; ++p)
        out += wchar_t(static_cast<unsigned char>(*p));
    return out;
}

} // namespace gui
} // namespace vantry
