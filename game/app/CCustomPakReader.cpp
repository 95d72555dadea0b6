/*
 * Loads an archive's entry table and names into memory once, then answers lookups and opens
 * entries from that index. The constructor runs readArchive, whose steps depend on their order:
 * header, table, checks, name block, unscrambling, sort. A failure on the way empties the index
 * and marks the reader as refused. findFile bisects the sorted entries, and openFile places the
 * shared File at the entry's data before choosing among a plain window, a disk reference and an
 * unscrambled copy. That position is shared state, so seeking and reading an entry belong
 * together.
 */
#include "game/app/CCustomPakReader.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CReadFile.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/DataScrambler.h"

#include <cstring>

using namespace vantry;

namespace {

// Kept as 64-bit values so that size sums do not wrap: an entry count of 300,000,000 needs
// 4,800,000,000 table bytes, more than 32 bits hold.
const s64 HeaderSize = 16;
const s64 RecordSize = 16;
// A disk reference holds its path with the terminator in 1 to 1023 bytes.
const s32 MaxDiskPathBytes = 1023;

u32 readBE32(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

void logCorrupt(io::IReadFile* file, const char* why)
{
    os::Printer::log(why, file->getFileName(), ELL_ERROR);
}

} // namespace

bool SCustomPakEntry::operator<(const SCustomPakEntry& other) const
{
    // strcmp compares the bytes as unsigned char.
    return std::strcmp(name, other.name) < 0;
}

CCustomPakReader::CCustomPakReader(io::IReadFile* file, bool ignoreCase, bool ignorePaths)
    : File(file), IgnoreCase(ignoreCase), IgnorePaths(ignorePaths)
{
    if (!File)
        return;
    File->grab();
    if (!readArchive()) {
        clearEntries();
        Refused = true;
    }
}

CCustomPakReader::~CCustomPakReader()
{
    if (File)
        File->drop();
}

void CCustomPakReader::clearEntries()
{
    Entries.clear();
    NameBlock.clear();
}

// ---- Reading the archive -------------------------------------------------------------------

bool CCustomPakReader::readHeaderAndTable(std::vector<u8>& table)
{
    u8 header[HeaderSize] = {};
    if (!File->seek(0, false) || File->read(header, u32(HeaderSize)) != s32(HeaderSize)) {
        logCorrupt(File, "Game archive: no header");
        return false;
    }
    HeaderWord0 = s32(readBE32(header));
    HeaderWord1 = s32(readBE32(header + 4));
    HeaderWord2 = s32(readBE32(header + 8));
    EntryCount = s32(readBE32(header + 12));
    // A count of zero or less leaves the table empty and is no error; readArchive then stops too,
    // and the reader has no entries but is not refused.
    if (EntryCount < 1)
        return true;

    const s64 fileSize = File->getSize();
    const s64 tableBytes = RecordSize * EntryCount;
    if (HeaderSize + tableBytes > fileSize) {
        logCorrupt(File, "Game archive: entry table larger than the file");
        return false;
    }
    table.assign(std::size_t(tableBytes), 0);
    // A full read leaves the file position at the start of the name block, where readArchive goes
    // on reading without a seek.
    return File->read(table.data(), u32(tableBytes)) == s32(tableBytes);
}

// Every name needs at least its zero byte inside the block, so the name offsets rise strictly
// and the last lies inside the block; every entry's data lies inside the file.
bool CCustomPakReader::checkTable(const std::vector<u8>& table, s64 fileSize) const
{
    const s64 blockLength = s64(HeaderWord1) - s64(HeaderWord2);
    // With a block of 10 bytes and name offsets 0 and 4, the tests are 0 < 4 and 4 < 10, which
    // give the names stretches of 4 and 6 bytes. Data that ends exactly at the file's end passes.
    for (s32 i = 0; i < EntryCount; ++i) {
        const u8* record = &table[std::size_t(i) * RecordSize];
        const s64 nameOffset = readBE32(record + 8);
        const s64 nextOffset = i + 1 < EntryCount ? s64(readBE32(record + 8 + RecordSize))
                                                  : blockLength;
        if (nameOffset >= nextOffset)
            return false;
        if (s64(readBE32(record)) + s64(readBE32(record + 4)) > fileSize)
            return false;
    }
    return true;
}

bool CCustomPakReader::readArchive()
{
    std::vector<u8> table;
    if (!readHeaderAndTable(table))
        return false;
    if (EntryCount < 1)
        return true;

    const s64 fileSize = File->getSize();
    const s64 blockLength = s64(HeaderWord1) - s64(HeaderWord2);
    const s64 blockStart = HeaderSize + RecordSize * EntryCount;
    // At least one byte per entry is required; as the count is 1 or more here, this also rejects a
    // zero or negative length before it becomes a buffer size.
    if (blockLength < EntryCount || blockStart + blockLength > fileSize) {
        logCorrupt(File, "Game archive: name block does not fit the entries or the file");
        return false;
    }
    if (!checkTable(table, fileSize)) {
        logCorrupt(File, "Game archive: name offsets out of order or data outside the file");
        return false;
    }
    NameBlock.assign(std::size_t(blockLength) + 1, 0);
    if (File->read(NameBlock.data(), u32(blockLength)) != s32(blockLength)) {
        logCorrupt(File, "Game archive: name block cut short");
        return false;
    }

    Entries.resize(std::size_t(EntryCount));
    for (s32 i = 0; i < EntryCount; ++i) {
        const u8* record = &table[std::size_t(i) * RecordSize];
        SCustomPakEntry& entry = Entries[std::size_t(i)];
        entry.dataOffset = readBE32(record);
        entry.dataSize = readBE32(record + 4);
        entry.name = NameBlock.data() + readBE32(record + 8);
        entry.flags = readBE32(record + 12);
    }
    // Must come before the sort: each name's end is taken from the next entry, which is its
    // neighbour in the block only while the entries stand in file order.
    unscrambleNames();
    core::heapsort(Entries.data(), s32(Entries.size()));
    return true;
}

void CCustomPakReader::unscrambleNames()
{
    const char* blockEnd = NameBlock.data() + (NameBlock.size() - 1);
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        char* name = const_cast<char*>(Entries[i].name);
        const char* end = i + 1 < Entries.size() ? Entries[i + 1].name : blockEnd;
        // One byte is kept for the terminator: offsets 0 and 4 give a length of 3 and a zero at
        // index 3. The strictly rising offsets required by checkTable keep this from going below
        // zero.
        const unsigned length = unsigned(end - name - 1);
        DECODE_XOR32(name, length, name, BuiltInKeys::GameArchiveSeed);
        // A well-formed archive stores a zero byte after each name; writing it here keeps every name
        // inside its own stretch of the block whatever the file holds.
        name[length] = 0;
    }
    // Folding can change how names compare, so it happens before the sort, and after unscrambling
    // because only then do the bytes hold the names' letters.
    if (IgnoreCase)
        for (char& c : NameBlock)
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
}

// ---- Lookup --------------------------------------------------------------------------------

int CCustomPakReader::findFile(const char* filename) const
{
    if (!filename)
        return -1;
    const core::stringc key = io::archive::lookupKey(filename, IgnoreCase, IgnorePaths);
    // Finds the first entry not less than the key, in the same strcmp order as the sort. For "a",
    // "b", "d" and key "b", hi drops from 3 to 1, lo rises to 1, and index 1 matches. With no
    // entries lo stays 0 and the size test leads to -1.
    std::size_t lo = 0, hi = Entries.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (std::strcmp(Entries[mid].name, key.c_str()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < Entries.size() && key == Entries[lo].name)
        return int(lo);
    return -1;
}

io::IReadFile* CCustomPakReader::openFile(const char* filename)
{
    const int index = findFile(filename);
    return index < 0 ? nullptr : openFile(index);
}

// ---- Opening entries -----------------------------------------------------------------------

io::IReadFile* CCustomPakReader::openFile(int index)
{
    if (index < 0 || index >= getFileCount())
        return nullptr;
    const SCustomPakEntry& entry = Entries[std::size_t(index)];
    // The branches below rely on this seek: they read, or open a window, from the current position
    // and do not use dataOffset themselves.
    if (!File->seek(long(entry.dataOffset), false))
        return nullptr;
    // A disk reference is never unscrambled, whatever its other flag says.
    if (entry.flags & ECPE_DISK_REFERENCE)
        return openDiskReference(entry);
    if (entry.flags & ECPE_SCRAMBLED)
        return openScrambled(entry);
    return io::createLimitReadFile(entry.name, File, long(entry.dataSize));
}

io::IReadFile* CCustomPakReader::openDiskReference(const SCustomPakEntry& entry)
{
    u8 lengthBytes[2] = {};
    if (File->read(lengthBytes, 2) != 2)
        return nullptr;
    // The low byte comes first: 05 00 gives 5. The s16 step turns 0x8000 and above negative, so
    // the range test below refuses them.
    const s32 length = s32(s16(u16(lengthBytes[0] | (lengthBytes[1] << 8))));
    if (length < 1 || length > MaxDiskPathBytes) {
        logCorrupt(File, "Game archive: bad disk reference length");
        return nullptr;
    }
    char path[MaxDiskPathBytes + 1] = {};
    if (File->read(path, u32(length)) != length)
        return nullptr;
    path[length] = 0;
    if (!isConfinedDiskPath(path)) {
        os::Printer::log("Game archive: disk reference leaves the data folder", path, ELL_ERROR);
        return nullptr;
    }
    io::CReadFile* disk = new io::CReadFile(path, false);
    if (!disk->isOpen()) {
        // Reported as missing, so that the file system's later sources are not hidden behind
        // an empty file.
        disk->drop();
        return nullptr;
    }
    io::IReadFile* window = io::createLimitReadFile(entry.name, disk, long(disk->getSize()));
    disk->drop();
    return window;
}

io::IReadFile* CCustomPakReader::openScrambled(const SCustomPakEntry& entry)
{
    io::IReadFile* window = io::createLimitReadFile(entry.name, File, long(entry.dataSize));
    if (!window)
        return nullptr;
    const s32 size = window->getSize();
    u8* buffer = new u8[std::size_t(size) + 1];
    const s32 got = size > 0 ? window->read(buffer, u32(size)) : 0;
    window->drop();
    if (got != size) {
        delete[] buffer;
        logCorrupt(File, "Game archive: scrambled entry cut short");
        return nullptr;
    }
    DECODE_XOR32(reinterpret_cast<char*>(buffer), unsigned(size), reinterpret_cast<char*>(buffer),
                 BuiltInKeys::GameArchiveSeed);
    // The last argument hands the buffer over to the memory file, so it is not deleted here as it
    // is on the failure path.
    return io::createMemoryReadFile(buffer, long(size), entry.name, true);
}

bool CCustomPakReader::isConfinedDiskPath(const char* path)
{
    // A ':' could name a drive or a device on some systems: refused as well.
    return path && !std::strchr(path, ':') && io::archive::isConfinedRelativePath(path);
}
