// Writers of the achievements' files, written from the formats alone (not from the game's
// reader, so that a wrong field order cannot round-trip unnoticed):
// - "trophy.dat": little-endian; the version (i32), then per record enabled, done, shown, a
//   reserved byte and the index (i32); 48 records make 388 bytes;
// - the statistics block of the checkpoint stream: big-endian i32s; 23 counters, the number of
//   kills-by-weapon pairs, the pairs {weapon id, kills}, shots fired, shots missed.
// Every field can be set to any value, so tests and fuzz seeds can write damaged files too.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace ov {
namespace tools {

struct STrophyRecord
{
    std::uint8_t enabled = 0;
    std::uint8_t done = 0;
    std::uint8_t shown = 0;
    std::uint8_t reserved = 0;
    std::int32_t index = 0;
};

struct STrophyFile
{
    static const int RECORDS = 48;
    std::int32_t version = 9;
    std::vector<STrophyRecord> records;

    // 48 records with index = row, rows 20 to 47 enabled (a new game's state).
    STrophyFile() : records(RECORDS)
    {
        for (int i = 0; i < RECORDS; ++i) {
            records[i].index = i;
            records[i].enabled = i >= 20 ? 1 : 0;
        }
    }
};

struct STrophyStats
{
    static const int COUNTERS = 23;
    std::int32_t counters[COUNTERS] = {};
    std::vector<std::pair<std::int32_t, std::int32_t>> killsByWeapon;
    // The pair count as written; -1 writes the number of pairs (other negatives as given).
    std::int32_t declaredPairs = -1;
    std::int32_t shotsFired = 0;
    std::int32_t shotsMissed = 0;
};

inline void putTrophyLE(std::vector<std::uint8_t>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(u >> shift));
}

inline void putTrophyBE(std::vector<std::uint8_t>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(u >> shift));
}

inline std::vector<std::uint8_t> writeTrophyFile(const STrophyFile& file)
{
    std::vector<std::uint8_t> out;
    putTrophyLE(out, file.version);
    for (const STrophyRecord& r : file.records) {
        out.push_back(r.enabled);
        out.push_back(r.done);
        out.push_back(r.shown);
        out.push_back(r.reserved);
        putTrophyLE(out, r.index);
    }
    return out;
}

inline std::vector<std::uint8_t> writeTrophyStats(const STrophyStats& stats)
{
    std::vector<std::uint8_t> out;
    for (std::int32_t c : stats.counters)
        putTrophyBE(out, c);
    putTrophyBE(out, stats.declaredPairs != -1 ? stats.declaredPairs : std::int32_t(stats.killsByWeapon.size()));
    for (const auto& pair : stats.killsByWeapon) {
        putTrophyBE(out, pair.first);
        putTrophyBE(out, pair.second);
    }
    putTrophyBE(out, stats.shotsFired);
    putTrophyBE(out, stats.shotsMissed);
    return out;
}

} // namespace tools
} // namespace ov
