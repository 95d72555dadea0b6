/*
 * Converts a string table between two forms: one function parses "NAME=text" lines into entries,
 * another packs entries into three byte blocks, and small helpers name the files that hold them.
 * Entry order is kept throughout, so the same index finds a string's name and its text.
 */
#include "tools/ova/lib/StringTableWriter.h"

#include <cstdint>

namespace ov {
namespace tools {

namespace {

const std::size_t MaxCount = 32767;
const std::size_t MaxTextBytes = 65535;

// Keeps only the low 16 bits, so callers check the limits above before passing a value.
void putLE16(std::vector<unsigned char>& out, std::size_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// The second character of a pair is skipped, so an escaped backslash followed by n stays a
// backslash and an n. A backslash before another character, or at the end, is kept.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool writeStringTable(const std::vector<SStringTableEntry>& entries, SStringTableFiles& files)
{
    // Emptied first and filled only after the last check, so a failure never hands out a partial
    // table.
    files = SStringTableFiles();
    if (entries.empty() || entries.size() > MaxCount)
        return false;
    SStringTableFiles out;
    putLE16(out.offsets, entries.size());
    putLE16(out.names, entries.size());
    for (const SStringTableEntry& e : entries) {
        if (e.text.find('\0') != std::string::npos || e.name.size() > MaxCount)
            return false;
        out.texts.insert(out.texts.end(), e.text.begin(), e.text.end());
        out.texts.push_back(0);
        if (out.texts.size() > MaxTextBytes)
            return false;
        // Stores where this text ends, which is where the next begins; the first start, 0, is
        // implied. "Hi" and "Bye" give the count 2, then 3 and 7.
        putLE16(out.offsets, out.texts.size());
        putLE16(out.names, e.name.size());
        out.names.insert(out.names.end(), e.name.begin(), e.name.end());
    }
    files = std::move(out);
    return true;
}

std::string stringTextsFileName(const std::string& pack, const std::string& language)
{
    return pack + "_" + language + ".bin";
}

std::string stringOffsetsFileName(const std::string& pack, const std::string& language)
{
    return pack + "_" + language + ".off";
}

std::string stringNamesFileName(const std::string& pack)
{
    return pack + "_map.bin";
}

bool parseStringTableText(const std::string& source, std::vector<SStringTableEntry>& entries,
                          std::string& error)
{
    entries.clear();
    std::size_t at = 0;
    for (int line = 1; at < source.size(); ++line) {
        std::size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        std::string text = source.substr(at, end - at);
        // After a last line without a line feed this passes the end of the source, which ends the
        // loop.
        at = end + 1;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty() || text[0] == '#')
            continue;
        // Splits at the first '=', so "A=b=c" gives the name "A" and the text "b=c". Spaces are
        // kept on both sides.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(line) + ": no '='";
            return false;
        }
        entries.push_back({text.substr(0, equals), unescape(text.substr(equals + 1))});
    }
    return true;
}

} // namespace tools
} // namespace ov
