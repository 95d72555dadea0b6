// CZipReader: the entries of a ZIP archive by name. The reader walks the local file headers once,
// keeps the entries sorted by simple name (bytes compared unsigned) and opens entries on demand:
// stored entries as windows onto the archive, deflated ones (raw deflate) inflated whole into a
// memory file. With a handle pool, stored entries read through reused copies of the archive
// file instead of a new copy each.
// Archives are outside input: entries whose data run past the file end the scan, names of any
// length are read whole, entries that keep their sizes in a data descriptor (flag bit 3) take
// them from the central directory, and an entry whose data do not inflate to exactly its size,
// whose inflated size passes MaxEntrySize or whose memory cannot be had opens as null with a
// logged error.
//
// CUnZipReader serves a disk folder as an archive: a name is opened as folder + name. Names that
// would leave the folder (absolute, or with a ".." component) are not opened.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CReadFile.h"
#include "engine/io/IReadFile.h"

#include <vector>

namespace vantry {
namespace io {

class IFileSystem;
class CArchiveBytes;
class CScanWindow;

// The 30-byte local file header as read (little-endian in the file).
struct SZIPLocalFileHeader
{
    u32 Sig = 0;
    u16 VersionToExtract = 0;
    u16 GeneralBitFlag = 0;
    u16 CompressionMethod = 0;
    u16 LastModFileTime = 0;
    u16 LastModFileDate = 0;
    u32 DataDescriptorCRC32 = 0;
    u32 DataDescriptorCompressedSize = 0;
    u32 DataDescriptorUncompressedSize = 0;
    u16 FilenameLength = 0;
    u16 ExtraFieldLength = 0;
};

struct SZipFileEntry
{
    core::stringc zipFileName; // stored name after case folding
    core::stringc simpleFileName; // the name it is found under
    core::stringc path; // folder part including its final "/", or empty
    u32 fileDataPosition = 0;
    SZIPLocalFileHeader header;

    // By simple name, bytes compared as unsigned.
    bool operator<(const SZipFileEntry& other) const;
};

class CZipReader : public IReferenceCounted
{
public:
    enum E_FLAGS
    {
        EF_REGISTERED = 1, // registered by the file system: entries report their simple name
        EF_IGNORE_CASE = 2,
        EF_IGNORE_PATHS = 4,
        EF_POOL = 8,
    };

    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, u32 poolSize);
    CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, u32 poolSize);
    ~CZipReader() override;

    // Null when not found or when the entry cannot be read (logged); the caller owns the file.
    virtual IReadFile* openFile(const char* filename);

    IReadFile* openFile(s32 index);
    s32 findFile(const char* filename) const;
    u32 getFileCount() const { return u32(FileList.size()); }
    // No bounds check: index below getFileCount().
    const SZipFileEntry* getFileInfo(s32 index) const { return &FileList[index]; }
    IReadFile* getArchiveFile() const { return File; }

    // Open to the owner: the file system adds EF_REGISTERED.
    u32 Flags = 0;

    // The largest inflated size a deflated entry may have: what the archive's reader can use
    // (a reader of a kind of file sets its own, well above its largest real file). A larger
    // entry opens as null with a logged error, before anything is allocated.
    static const u32 DEFAULT_MAX_ENTRY_SIZE = 128u << 20;
    u32 MaxEntrySize = DEFAULT_MAX_ENTRY_SIZE;

    // Drops the pool handles no open entry uses; their number. Nothing while fewer than two
    // pooled entries are open.
    u32 releaseUnusedPoolHandles();
    u32 getPoolHandleCount() const { return u32(Pool.size()); }
    u32 getOpenCount() const { return OpenCount; }

    // Whether the file starts with a local file header; its position is kept.
    static bool isValid(IReadFile* file);
    // The same for a disk file; false when it does not open.
    static bool isValid(const char* fileName);

protected:
    // A reader without archive (the folder archive).
    CZipReader(bool ignoreCase, bool ignorePaths);

private:
    friend class CZipPoolReadFile;

    void init(bool ignoreCase, bool ignorePaths, u32 poolSize);
    void scanLocalHeaders();
    // Reads the entry whose header is at `at` and moves `at` to the next record; false when
    // the scan has ended.
    bool scanLocalHeader(const CArchiveBytes& bytes, CScanWindow& window, s64& at);
    void sortEntries();
    void extractFilename(SZipFileEntry* entry) const;
    void loadCentralDirectorySizes(const CArchiveBytes& bytes);
    bool skipDataDescriptor(const CArchiveBytes& bytes, s64& at);
    IReadFile* openDeflated(const SZipFileEntry& entry);
    IReadFile* openStored(const SZipFileEntry& entry);
    void releasePoolHandle(IReadFile* handle);

    // Sizes from the central directory, sorted by local header offset, for flag-bit-3 entries.
    struct SCentralSizes
    {
        u32 LocalHeaderOffset = 0;
        u32 CRC32 = 0;
        u32 CompressedSize = 0;
        u32 UncompressedSize = 0;
    };

    IReadFile* File = nullptr;
    std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry>> FileList;
    // Copies of the archive file for pooled entries; slot 0 is File itself, slot k is Pool[k-1].
    std::vector<IReadFile*, core::SAllocator<IReadFile*>> Pool;
    std::vector<bool> SlotBusy;
    u32 OpenCount = 0;
    std::vector<SCentralSizes> CentralSizes;
    bool CentralDirectoryRead = false;
};

// A stored entry read through a pool handle; gives the handle back when destroyed.
class CZipPoolReadFile : public CLimitReadFile
{
public:
    CZipPoolReadFile(CZipReader* reader, IReadFile* handle, long size, const char* name,
                     const char* fullPath);
    ~CZipPoolReadFile() override;

private:
    CZipReader* Reader = nullptr;
    IReadFile* Handle = nullptr;
};

// A disk file of a folder archive: getFileName answers the name asked for.
class CUnzipReadFile : public CReadFile
{
public:
    CUnzipReadFile(const char* diskPath, const char* name);
    const char* getFileName() const override { return Name.c_str(); }

private:
    core::stringc Name;
};

class CUnZipReader : public CZipReader
{
public:
    CUnZipReader(IFileSystem* fileSystem, const char* folder, bool ignoreCase, bool ignorePaths);

    IReadFile* openFile(const char* filename) override;
    // An existence test: 1 when the file opens, else -1.
    s32 findFile(const char* filename) const;
    void buildDirectory() {}
    const core::stringc& getFolder() const { return Folder; }
    IFileSystem* getFileSystem() const { return FileSystem; }

private:
    IFileSystem* FileSystem = nullptr;
    core::stringc Folder;
};

} // namespace io
} // namespace vantry
