// OvaWriter: writes the game's ".ova" archives: the 16-byte big-endian header (word 0 unused
// and written as 0, word 1 the offset where the entries' data starts, word 2 the offset of the
// name block, so that word 1 - word 2 is the block's length; the entry count), one 16-byte
// big-endian record per entry (data offset, data size, name offset, flags), the name block
// (each name scrambled by itself with the archive seed and followed by a zero byte), then the
// entries' data in the order they were added. Scrambled entries are stored scrambled with the
// archive seed; a disk reference is stored as a 16-bit little-endian length and the
// zero-terminated path (at most 1023 bytes with the terminator).
//
// The game reads its archives with the ignore-paths option, so entry names are bare file names
// (the ovapack tool stores each file under its base name). Used by the ovapack tool, the tests
// and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace tools {

enum class EOvaEntryKind
{
    Plain,
    Scrambled,
    DiskReference // `data` is the disk path, relative to the data folder
};

struct SOvaEntry
{
    std::string name;
    std::string data;
    EOvaEntryKind kind = EOvaEntryKind::Plain;
};

class OvaWriter
{
public:
    // False (nothing added) for an empty name, a name holding a zero byte, or a disk path that
    // is empty, holds a zero byte or needs more than 1023 bytes with its terminator.
    bool add(const SOvaEntry& entry);
    bool addPlain(const std::string& name, const std::string& data);
    bool addScrambled(const std::string& name, const std::string& data);
    bool addDiskReference(const std::string& name, const std::string& diskPath);

    std::size_t size() const { return m_entries.size(); }
    // The whole archive.
    std::vector<unsigned char> finish() const;
    // Writes finish() to a disk file; false when it cannot be written whole.
    bool writeFile(const std::string& path) const;

    // Header and record layout, for tools and tests that look inside an archive.
    static const std::size_t HeaderSize = 16;
    static const std::size_t RecordSize = 16;

private:
    std::vector<SOvaEntry> m_entries;
};

// The bytes as a file would hold them.
bool writeBytesToFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace tools
} // namespace ov
