// CPakReader: the entries of a PAK archive by name. A PAK archive is a 12-byte header ("PA",
// directory offset, directory length), the entries' data stored plain and a directory of
// 64-byte records (56-byte name, offset, length), all little-endian. The directory is read once,
// sorted by simple name (bytes compared as signed) and searched by bisection. Entries are handed
// out as windows over their own copy of the archive file, so they outlive the reader.
// Archives are outside input: a directory or an entry that does not lie inside the file is
// refused with a logged error (entries outside the file are left out).
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IReadFile.h"

#include <vector>

namespace vantry {
namespace io {

struct SPakFileEntry
{
    core::stringc pakFileName; // the record's name after case folding
    core::stringc simpleFileName; // the name it is found under
    core::stringc path; // folder part including its final "/", or empty
    u32 pos = 0;
    u32 length = 0;

    // By simple name, bytes compared as signed.
    bool operator<(const SPakFileEntry& other) const;
};

class CPakReader : public IReferenceCounted
{
public:
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    // Null when not found; otherwise a new window (count 1, owned by the caller).
    virtual IReadFile* openFile(const char* filename);

    IReadFile* openFile(s32 index);
    // The index of the entry found under `filename`, or -1.
    s32 findFile(const char* filename) const;
    u32 getFileCount() const { return u32(FileList.size()); }
    // No bounds check: index below getFileCount().
    const SPakFileEntry* getFileInfo(s32 index) const { return &FileList[index]; }
    IReadFile* getArchiveFile() const { return File; }

    // Cuts `name` after its last "/" or backslash when that is not its first character.
    static void deletePathFromFilename(core::stringc& name);

private:
    bool scanLocalHeader();
    void extractFilename(SPakFileEntry* entry) const;

    IReadFile* File = nullptr;
    u8 Header[12] = {};
    std::vector<SPakFileEntry, core::SAllocator<SPakFileEntry>> FileList;
    bool IgnoreCase = false;
    bool IgnorePaths = false;
};

} // namespace io
} // namespace vantry
