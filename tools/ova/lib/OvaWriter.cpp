/*
 * Collects entries in memory and lays them out as one archive. The add methods check each entry
 * and keep it as given; scrambling and the wrapping of disk paths wait until finish(), which
 * leaves the entries unchanged, so it can be called again after adding more. Saving to disk builds
 * the same bytes and passes them to a helper that the string-table command shares.
 */
#include "tools/ova/lib/OvaWriter.h"

#include "game/app/BuiltInKeys.h"
#include "game/app/DataScrambler.h"

#include <algorithm>
#include <cstdio>

namespace ov {
namespace tools {

namespace {

const std::size_t MaxDiskPathBytes = 1023;

// Overwrites four bytes that `out` must already hold, highest byte first: 0x00000126 becomes 00 00
// 01 26.
void putBE32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

std::string scrambled(const std::string& plain)
{
    std::string bytes(plain);
    if (!bytes.empty())
        ENCODE_XOR32(&bytes[0], unsigned(bytes.size()), &bytes[0],
                     BuiltInKeys::GameArchiveSeed);
    return bytes;
}

std::string storedData(const SOvaEntry& entry)
{
    switch (entry.kind) {
    case EOvaEntryKind::Plain:
        break;
    case EOvaEntryKind::Scrambled:
        return scrambled(entry.data);
    case EOvaEntryKind::DiskReference: {
        // The length counts the terminator: the 7-character path "a/b.txt" is stored as 08 00, the
        // path and a zero byte. The record's data size covers all 10 bytes.
        const std::size_t length = entry.data.size() + 1;
        std::string bytes;
        bytes += char(length & 0xFF);
        bytes += char((length >> 8) & 0xFF);
        bytes += entry.data;
        bytes += '\0';
        return bytes;
    }
    }
    return entry.data;
}

std::uint32_t flagsOf(EOvaEntryKind kind)
{
    switch (kind) {
    case EOvaEntryKind::Plain:
        break;
    case EOvaEntryKind::Scrambled:
        return 1;
    case EOvaEntryKind::DiskReference:
        return 2;
    }
    return 0;
}

} // namespace

// Duplicate names are accepted, as nothing compares the new entry with earlier ones.
bool OvaWriter::add(const SOvaEntry& entry)
{
    if (entry.name.empty() || entry.name.find('\0') != std::string::npos)
        return false;
    // The terminator takes one of the 1023 bytes, so the longest path has 1022 characters.
    if (entry.kind == EOvaEntryKind::DiskReference &&
        (entry.data.empty() || entry.data.find('\0') != std::string::npos ||
         entry.data.size() + 1 > MaxDiskPathBytes))
        return false;
    m_entries.push_back(entry);
    return true;
}

bool OvaWriter::addPlain(const std::string& name, const std::string& data)
{
    return add({name, data, EOvaEntryKind::Plain});
}

bool OvaWriter::addScrambled(const std::string& name, const std::string& data)
{
    return add({name, data, EOvaEntryKind::Scrambled});
}

bool OvaWriter::addDiskReference(const std::string& name, const std::string& diskPath)
{
    return add({name, diskPath, EOvaEntryKind::DiskReference});
}

std::vector<unsigned char> OvaWriter::finish() const
{
    const std::size_t count = m_entries.size();
    // The name block is built first because its length decides where the data starts. Name offsets
    // count from the start of this block, not of the archive.
    std::string names;
    std::vector<std::uint32_t> nameOffsets;
    for (const SOvaEntry& e : m_entries) {
        nameOffsets.push_back(std::uint32_t(names.size()));
        names += scrambled(e.name);
        names += '\0';
    }
    // One plain entry "a.txt" of 3 bytes puts the block at 16 + 16 = 32 and the data at 32 + 6 =
    // 38, and the archive ends at 41.
    const std::size_t blockStart = HeaderSize + RecordSize * count;
    const std::size_t dataStart = blockStart + names.size();

    std::vector<unsigned char> out(dataStart, 0);
    putBE32(out, 0, 0);
    putBE32(out, 4, std::uint32_t(dataStart));
    putBE32(out, 8, std::uint32_t(blockStart));
    putBE32(out, 12, std::uint32_t(count));
    std::copy(names.begin(), names.end(), out.begin() + long(blockStart));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string data = storedData(m_entries[i]);
        const std::size_t record = HeaderSize + RecordSize * i;
        // The current end of `out` is where this entry's data will land, so the offset must be
        // taken before the insert below.
        putBE32(out, record, std::uint32_t(out.size()));
        putBE32(out, record + 4, std::uint32_t(data.size()));
        putBE32(out, record + 8, nameOffsets[i]);
        putBE32(out, record + 12, flagsOf(m_entries[i].kind));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

bool OvaWriter::writeFile(const std::string& path) const
{
    return writeBytesToFile(path, finish());
}

bool writeBytesToFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && written;
}

} // namespace tools
} // namespace ov
