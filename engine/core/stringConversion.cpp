/*
 * Each conversion ends in one of two character loops, narrow or widen, or in a plain string copy.
 * The pointer overloads test for null before anything measures the text, since finding its length
 * reads through the pointer.
 */
#include "engine/core/stringConversion.h"

#include <cwchar>

namespace vantry {
namespace core {

namespace {

stringc narrow(const wchar_t* text, std::size_t length)
{
    stringc out(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(static_cast<u32>(text[i]) & 0xFFu);
    return out;
}

stringw widen(const char* text, std::size_t length)
{
    stringw out(length, L'\0');
    // Going through signed char fixes the sign whatever plain char is: byte 0xE9 becomes -23,
    // whose low 8 bits narrow turns back into 0xE9.
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<wchar_t>(static_cast<s32>(static_cast<signed char>(text[i])));
    return out;
}

} // namespace

stringc stringw2stringc(const stringw& text)
{
    return narrow(text.data(), text.size());
}

stringc stringw2stringc(const wchar_t* text)
{
    return text ? narrow(text, std::wcslen(text)) : stringc();
}

stringc string2stringc(const wchar_t* text)
{
    return stringw2stringc(text);
}

stringc string2stringc(const char* text)
{
    return text ? stringc(text) : stringc();
}

stringw stringc2stringw(const stringc& text)
{
    return widen(text.data(), text.size());
}

stringw stringc2stringw(const char* text)
{
    return text ? widen(text, std::char_traits<char>::length(text)) : stringw();
}

} // namespace core
} // namespace vantry
