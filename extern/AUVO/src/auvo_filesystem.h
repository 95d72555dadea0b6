// The sound engine's own file system: a singleton whose files read through a table of six
// input/output functions (installed by the standard-I/O file system), a stack of directory
// prefixes, and at most one archive (a ZIP file of stored entries, served as windows onto the
// archive file). Files are opened by the loading thread and read by the engine's threads, each
// through its own handle; the file system takes no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

class CZipReader;

enum AuvoFileAccessMode
{
    AUVO_FILE_R = 0,
    AUVO_FILE_W = 1,
    AUVO_FILE_A = 2,
    AUVO_FILE_R_PLUS = 3,
    AUVO_FILE_W_PLUS = 4,
    AUVO_FILE_A_PLUS = 5,
    AUVO_FILE_RB = 6,
    AUVO_FILE_WB = 7,
    AUVO_FILE_AB = 8,
    AUVO_FILE_R_PLUS_B = 9,
    AUVO_FILE_W_PLUS_B = 10,
    AUVO_FILE_A_PLUS_B = 11,
};

enum AuvoFileSeekOrigin
{
    AUVO_FILE_SEEK_SET = 0,
    AUVO_FILE_SEEK_CUR = 1,
    AUVO_FILE_SEEK_END = 2,
};

// The input/output functions behind every file: read and write return items, seek 0 on
// success, tell the position (-1 on error), open a handle or null.
struct AuvoIOFunctions
{
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, void* handle);
    std::size_t (*write)(const void* buffer, std::size_t size, std::size_t count, void* handle);
    int (*seek)(void* handle, long offset, int origin);
    long (*tell)(void* handle);
    void* (*open)(const char* name, AuvoFileAccessMode mode);
    void (*close)(void* handle);
};

// A whole open file.
class FileInterface
{
public:
    explicit FileInterface(void* handle) : m_handle(handle) {}
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;
    virtual ~FileInterface() = default;

    // Items read (written); 0 for a null buffer, no handle or no function.
    virtual int Read(void* buffer, int size, int count);
    // 0 on success, -1 on failure. Origins as AuvoFileSeekOrigin.
    virtual int Seek(int offset, int origin);
    virtual int Tell();
    virtual int Write(const void* buffer, int size, int count);
    virtual void* GetFilePtr() { return m_handle; }

    bool IsWindow() const { return m_window != 0; }

protected:
    void* m_handle = nullptr;
    std::uint8_t m_window = 0;
};

// A window of an open file: the bytes [start, start + size) of it, read as a file of its own.
class FileLimited : public FileInterface
{
public:
    FileLimited(void* handle, int start, int size);

    int Read(void* buffer, int size, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }
    int Write(const void*, int, int) override { return 0; }

private:
    std::int32_t m_start = 0;
    std::int32_t m_size = 0;
    std::int32_t m_position = 0;
};

class FileSystemInterface
{
public:
    FileSystemInterface();
    FileSystemInterface(const FileSystemInterface&) = delete;
    FileSystemInterface& operator=(const FileSystemInterface&) = delete;
    virtual ~FileSystemInterface();

    // Opens the name under the top directory prefix, from the archive or the disk in the order
    // the archive-first flag says. A name that is absolute or steps out of its folder ("..")
    // is refused. Returns a file the caller closes with CloseFile, or null.
    virtual FileInterface* OpenFile(const char* name, AuvoFileAccessMode mode);
    // Closes and frees the file; 0, or -1 for null.
    virtual int CloseFile(FileInterface* file);
    // Replaces the archive; 0, or -1 when the archive cannot be opened (no archive then).
    virtual int SetArchive(const char* name, bool ignoreCase, bool ignorePaths, bool archiveFirst);
    // Pushes a prefix put in front of every opened name (no separator added); 0, -1 for null.
    virtual int PushDirectory(const char* name);
    // Removes the last pushed prefix when there is one; returns -1.
    virtual int PopDirectory();

    // The path up to and including its last "/" into out; 0, or -1 (no "/", too long, null).
    static int GetDirectory(char* out, int capacity, const char* path);

    // The one file system, made on first use (standard I/O); null when no memory.
    static FileSystemInterface* GetInstance();
    static void DestroyInstance();

    const CZipReader* GetArchive() const { return m_archive; }

    static AuvoIOFunctions m_IOFunc;

private:
    FileInterface* OpenFromArchive(const char* path);
    FileInterface* OpenFromDisk(const char* path, AuvoFileAccessMode mode);

    std::uint8_t m_archiveFirst = 0;
    CZipReader* m_archive = nullptr;
    std::vector<AuvoString, AuvoStlAllocator<AuvoString>> m_directories;

    static FileSystemInterface* m_instance;
};

// Makes the standard-I/O file system (the one GetInstance creates).
FileSystemInterface* AuvoNewFileSystem();

} // namespace auvo
