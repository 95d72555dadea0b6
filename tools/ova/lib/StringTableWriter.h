// StringTableWriter: writes the three files of a string table: the texts (each text followed by
// a zero byte), the offsets (16-bit count N, then for i = 1 to N the offset at which text i
// begins, entry N being the end of the last text) and the names (16-bit count, then per name a
// 16-bit length and its bytes without terminator). All 16-bit values little-endian. Used by the
// ovapack tool, the tests and the fuzz seeds.
#pragma once

#include <string>
#include <vector>

namespace ov {
namespace tools {

struct SStringTableEntry
{
    std::string name; // "STR_..."
    std::string text;
};

struct SStringTableFiles
{
    std::vector<unsigned char> texts;
    std::vector<unsigned char> offsets;
    std::vector<unsigned char> names;
};

// False (files left empty) when there are no entries, more than 32767, a name longer than
// 32767 bytes, a text holding a zero byte, or texts beyond the 65535 bytes that 16-bit offsets
// can address.
bool writeStringTable(const std::vector<SStringTableEntry>& entries, SStringTableFiles& files);

// The file names of a pack in a language: "<pack>_<lang>.bin", "<pack>_<lang>.off" and
// "<pack>_map.bin".
std::string stringTextsFileName(const std::string& pack, const std::string& language);
std::string stringOffsetsFileName(const std::string& pack, const std::string& language);
std::string stringNamesFileName(const std::string& pack);

// Reads a table from text: one "NAME=text" per line ("\n" and "\\" in the text stand for a
// line feed and a backslash; empty lines and lines starting with "#" are skipped). False, with
// the line number in `error`, for a line without "=".
bool parseStringTableText(const std::string& source, std::vector<SStringTableEntry>& entries,
                          std::string& error);

} // namespace tools
} // namespace ov
