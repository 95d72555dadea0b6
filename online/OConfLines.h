// OConfLines: the line reading of "oconf.bar" that the lobby's readers share: the file from the
// data folder (at most 64 KiB), split at newlines with one trailing carriage return removed, the
// scan ending at the first empty line. A line's key is the text before its first ":", its value
// the text after it, both with leading spaces removed; a line without ":" has no key.
#pragma once

#include <functional>
#include <string>

namespace OConfLines {

static const char* const FileName = "oconf.bar";

// The whole file of the data folder; false when it cannot be read.
bool Read(std::string& text);
void ForEach(const std::string& text, const std::function<void(const std::string&, const std::string&)>& apply);

} // namespace OConfLines
