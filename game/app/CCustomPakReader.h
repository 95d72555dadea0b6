// CCustomPakReader: the entries of one of the game's ".ova" archives by name. An archive is a
// 16-byte big-endian header (a word kept as read, two words whose difference is the length of
// the name block, the entry count), a table of 16-byte big-endian entry records (data offset,
// data size, name offset, flags), the name block (each name scrambled by itself and followed
// by a zero byte) and the entries' data. Flags 1: the data is scrambled; flags 2: the data is a
// 16-bit little-endian length and a disk path, a reference to a file in the data folder.
//
// The game file system searches these readers before the engine's archives. Names are
// unscrambled once, sorted (bytes compared unsigned) and searched by bisection. Plain entries
// are handed out as windows onto the archive file, scrambled ones as memory files holding the
// unscrambled bytes; either way the caller owns the file (count 1) and it outlives the reader.
//
// Archives are outside input: a header, table or name block that does not fit the file, name
// offsets out of order or data outside the file leave the reader without entries; a disk
// reference is opened only as a relative path inside the data folder (the working directory),
// and one whose file does not open gives null. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IReadFile.h"

#include <vector>

// One entry in memory; `name` points into the reader's name block.
struct SCustomPakEntry
{
    vantry::u32 dataOffset = 0;
    vantry::u32 dataSize = 0;
    const char* name = nullptr;
    vantry::u32 flags = 0;

    // By name, bytes compared unsigned: the order the reader sorts and searches in.
    bool operator<(const SCustomPakEntry& other) const;
};

class CCustomPakReader : public vantry::IReferenceCounted
{
public:
    enum E_ENTRY_FLAG
    {
        ECPE_SCRAMBLED = 1,
        ECPE_DISK_REFERENCE = 2
    };

    // Grabs `file` (when not null) and reads the archive; an archive that fails to read has no
    // entries.
    CCustomPakReader(vantry::io::IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CCustomPakReader() override;

    // Null when no entry has the name; otherwise openFile(index).
    virtual vantry::io::IReadFile* openFile(const char* filename);

    // A new read file for the entry (count 1, owned by the caller), or null.
    vantry::io::IReadFile* openFile(int index);
    // The index of the entry found under `filename`, or -1.
    int findFile(const char* filename) const;
    int getFileCount() const { return int(Entries.size()); }
    // True when the archive's table or names did not fit the file (it then has no entries).
    bool isRefused() const { return Refused; }
    // No bounds check: index below getFileCount().
    const SCustomPakEntry* getFileInfo(int index) const { return &Entries[std::size_t(index)]; }
    vantry::io::IReadFile* getArchiveFile() const { return File; }

    // The disk paths a reference may name: relative, non-empty, without ":" and without ".."
    // components (either separator), so that the file stays inside the data folder.
    static bool isConfinedDiskPath(const char* path);

private:
    bool readArchive();
    bool readHeaderAndTable(std::vector<vantry::u8>& table);
    bool checkTable(const std::vector<vantry::u8>& table, vantry::s64 fileSize) const;
    void unscrambleNames();
    vantry::io::IReadFile* openDiskReference(const SCustomPakEntry& entry);
    vantry::io::IReadFile* openScrambled(const SCustomPakEntry& entry);
    void clearEntries();

    vantry::io::IReadFile* File = nullptr;
    vantry::s32 HeaderWord0 = 0;
    vantry::s32 HeaderWord1 = 0;
    vantry::s32 HeaderWord2 = 0;
    vantry::s32 EntryCount = 0;
    // The name block plus one zero byte, so that the last name is terminated whatever the file
    // holds.
    std::vector<char> NameBlock;
    std::vector<SCustomPakEntry> Entries;
    bool IgnoreCase = false;
    bool IgnorePaths = false;
    bool Refused = false;
};
