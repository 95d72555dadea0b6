/*
 * Formats a data-supplied text with one integer, after checking it character by character against
 * the few conversions that match an int argument. A text that fails the check, or that snprintf
 * reports an error for, is returned unchanged, and a null text gives an empty string.
 */
#include "game/controls/TextFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Skips up to three digits; false when there are more.
bool SkipDigits(const char*& p)
{
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
        // Three digits pass; the fourth ends the check with false.
        if (++n > 3)
            return false;
    }
    return true;
}

// True when the text is safe to hand to snprintf with one int argument.
bool IsOneIntegerFormat(const char* text)
{
    int conversions = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The test for the terminator comes first because strchr also finds the closing zero of
        // its own string.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        if (!SkipDigits(p))
            return false;
        if (*p == '.') {
            ++p;
            if (!SkipDigits(p))
                return false;
        }
        if (*p == 'h')
            ++p;
        if (!*p || !std::strchr("diuxXo", *p))
            return false;
        // A second conversion would read an argument that is not passed.
        if (++conversions > 1)
            return false;
    }
    return true;
}

} // namespace

std::string FormatWithOneInteger(const char* text, int number)
{
    if (!text)
        return std::string();
    if (!IsOneIntegerFormat(text))
        return text;
    // The first call just measures: "Slot %d" with 12 gives 7, so the buffer takes 8 characters
    // and the terminator is cut off afterwards.
    const int length = std::snprintf(nullptr, 0, text, number);
    if (length < 0)
        return text;
    std::string out(std::size_t(length) + 1, '\0');
    std::snprintf(&out[0], out.size(), text, number);
    out.resize(std::size_t(length));
    return out;
}
