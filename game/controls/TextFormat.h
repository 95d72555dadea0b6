// Texts of the string table that carry a number: a translator's text such as "Slot %d" is
// formatted with one integer. The text comes from data, so it is used as a format only when it
// holds at most one integer conversion (d, i, u, x, X or o, with flags, a width and a precision
// of at most three digits each, and an optional h) and no other conversion; any other
// text is shown as it stands.
#pragma once

#include <string>

std::string FormatWithOneInteger(const char* text, int number);
