// Writer of the upgrades save "upgrades.dat", shared by the upgradesfile tool, the tests and
// the fuzz seeds. It encodes the bytes itself (it shares no code with the game's reader), so a
// file written here checks the reader's field order as well as its bounds.
//
// Layout: u16 version and u32 length L, little-endian; then L bytes, big-endian: i32 total
// points, i32 level points, i32 third counter; i32 n, n x (u8 type, u8 owned level); i32 m level
// records, each u16 name length and the name bytes, i32 k, k x (i32 instance id, u8 flags).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upgradesfile {

struct SOwned
{
    uint8_t type = 0;
    uint8_t level = 0;
};

struct SObject
{
    int32_t id = 0;
    uint8_t flags = 0;
};

struct SLevel
{
    std::string name;
    std::vector<SObject> objects;
};

struct SUpgradesSave
{
    int32_t total = 0;
    int32_t levelPoints = 0;
    int32_t third = 0;
    std::vector<SOwned> owned;
    std::vector<SLevel> levels;
};

constexpr uint16_t kVersion = 4;

// The checkpoint stream alone (what follows the 6-byte header).
std::vector<unsigned char> WriteCheckPoint(const SUpgradesSave& save);
// The whole file; `version` and a `lengthOverride` (>= 0: the header claims that length)
// make damaged files for tests.
std::vector<unsigned char> WriteUpgradesFile(const SUpgradesSave& save, uint16_t version = kVersion,
                                             int64_t lengthOverride = -1);
// A save with every kind of entry, for the tool, seeds and tests.
SUpgradesSave SampleSave();
// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace upgradesfile
