// PakWriter: writes PAK archives (the engine's plain archive format) for tests, fuzz seeds and
// tools: a 12-byte header ("PACK", directory offset, directory length), the entries' data, then
// one 64-byte record per entry (56-byte zero-padded name, offset, length), little-endian.
// Header-only so that every program that needs archives can use it without a link step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ov {
namespace tools {

struct SPakEntry
{
    std::string name; // at most 56 bytes are kept
    std::string data;
};

inline void putLE32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::vector<unsigned char> writePak(const std::vector<SPakEntry>& entries)
{
    std::vector<unsigned char> out(12, 0);
    std::memcpy(out.data(), "PACK", 4);
    std::vector<std::uint32_t> offsets;
    for (const SPakEntry& e : entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const std::size_t dir = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = out.size();
        out.resize(at + 64, 0);
        std::memcpy(&out[at], entries[i].name.data(), std::min<std::size_t>(56, entries[i].name.size()));
        putLE32(out, at + 56, offsets[i]);
        putLE32(out, at + 60, static_cast<std::uint32_t>(entries[i].data.size()));
    }
    putLE32(out, 4, static_cast<std::uint32_t>(dir));
    putLE32(out, 8, static_cast<std::uint32_t>(64 * entries.size()));
    return out;
}

} // namespace tools
} // namespace ov
