/*
 * Turns the bytes of a sound table into a map from lower-case name to info. One cursor moves
 * forward through the entries, and each length is checked against the bytes left before it is
 * used. Entries collect in a local map that is swapped out after the last one passes, so a refusal
 * midway leaves the caller's map empty.
 */
#include "game/sound/SoundTable.h"

#include <cctype>
#include <cstring>

namespace {

std::string Describe(const char* what, unsigned entry)
{
    return std::string(what) + " in entry " + std::to_string(entry);
}

} // namespace

bool ParseSoundTable(const std::uint8_t* data, std::size_t size, SoundTableMap& out,
                     std::string& error)
{
    out.clear();
    error.clear();
    if (!data || size < 2) {
        error = "too short for its entry count";
        return false;
    }
    const unsigned count = (unsigned(data[0]) << 8) | data[1];
    std::size_t at = 2;
    SoundTableMap table;
    for (unsigned i = 0; i < count; ++i) {
        if (at >= size) {
            error = Describe("the file ends before the name length", i);
            return false;
        }
        const std::size_t length = data[at++];
        if (length == 0) {
            error = Describe("an empty name", i);
            return false;
        }
        // The cursor is never past the end here, so the subtraction cannot wrap. A name of 3 bytes
        // needs 8 more bytes.
        if (size - at < length + 5) {
            error = Describe("the file ends inside the name or its five info bytes", i);
            return false;
        }
        const char* name = reinterpret_cast<const char*>(data + at);
        if (std::memchr(name, 0, length)) {
            error = Describe("a zero byte inside the name", i);
            return false;
        }
        std::string key(name, length);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at += length;

        // "Shot" and "shot" share one key: the second finds the first's entry and overwrites every
        // field.
        SoundInfo& info = table[key];
        info.group = data[at];
        info.loadMode = data[at + 1];
        info.decoderType = data[at + 2];
        info.flag = data[at + 3] != 0;
        info.effectPriority = data[at + 4];
        info.data.reset();
        at += 5;
    }
    out.swap(table);
    return true;
}
