// Writer of sound tables ("soundsInfo.dat"): a big-endian 16-bit entry count, then per entry a
// name length byte, the name and five info bytes (group, load mode, decoder type, flag, effect
// priority). Entries are written as given, so tests can also write duplicates, empty names or
// a count that does not match. Header-only so that the fuzz seed program shares it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace test {

struct SoundTableRow
{
    std::string name;
    std::uint8_t group = 1;
    std::uint8_t loadMode = 0;
    std::uint8_t decoderType = 1;
    std::uint8_t flag = 0;
    std::uint8_t effectPriority = 0;
};

// The table of the rows; `count` < 0 writes the number of rows, else that count.
inline std::vector<std::uint8_t> WriteSoundTable(const std::vector<SoundTableRow>& rows,
                                                 int count = -1)
{
    const unsigned n = count < 0 ? unsigned(rows.size()) : unsigned(count);
    std::vector<std::uint8_t> out;
    out.push_back(std::uint8_t((n >> 8) & 0xFF));
    out.push_back(std::uint8_t(n & 0xFF));
    for (const SoundTableRow& r : rows) {
        out.push_back(std::uint8_t(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.push_back(r.group);
        out.push_back(r.loadMode);
        out.push_back(r.decoderType);
        out.push_back(r.flag);
        out.push_back(r.effectPriority);
    }
    return out;
}

} // namespace test
} // namespace ov
