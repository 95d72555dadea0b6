/*
 * Opens sound files by name, either from disk or as a window into an archive, and reads them
 * through a replaceable table of I/O functions. OpenFile builds the path from the last pushed
 * directory and tries the two sources in the order SetArchive chose; both yield a FileInterface,
 * to be given back to CloseFile. The single FileSystemInterface instance is made on demand and
 * owns the archive reader, while the function table is static and shared by all file objects.
 */
#include "extern/AUVO/src/auvo_filesystem.h"

#include <cstring>

#include "extern/AUVO/src/auvo_filesystem_stdio.h"
#include "extern/AUVO/src/auvo_zip_reader.h"

namespace auvo {

// Every entry starts null, and the functions below test the entry they need, so file calls fail
// rather than crash until the table is filled.
AuvoIOFunctions FileSystemInterface::m_IOFunc = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr};
FileSystemInterface* FileSystemInterface::m_instance = nullptr;

int FileInterface::Read(void* buffer, int size, int count)
{
    if (!buffer || !m_handle || !FileSystemInterface::m_IOFunc.read || size < 1 || count < 1)
        return 0;
    return static_cast<int>(FileSystemInterface::m_IOFunc.read(
        buffer, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_handle));
}

int FileInterface::Write(const void* buffer, int size, int count)
{
    if (!buffer || !m_handle || !FileSystemInterface::m_IOFunc.write || size < 1 || count < 1)
        return 0;
    return static_cast<int>(FileSystemInterface::m_IOFunc.write(
        buffer, static_cast<std::size_t>(size), static_cast<std::size_t>(count), m_handle));
}

int FileInterface::Seek(int offset, int origin)
{
    if (!m_handle || !FileSystemInterface::m_IOFunc.seek)
        return -1;
    return FileSystemInterface::m_IOFunc.seek(m_handle, offset, origin);
}

int FileInterface::Tell()
{
    if (!m_handle || !FileSystemInterface::m_IOFunc.tell)
        return -1;
    return static_cast<int>(FileSystemInterface::m_IOFunc.tell(m_handle));
}

// The handle is open on the whole archive, so the initial Seek moves it to m_start, the first byte
// of the entry.
FileLimited::FileLimited(void* handle, int start, int size)
    : FileInterface(handle), m_start(start), m_size(size)
{
    m_window = 1;
    Seek(0, AUVO_FILE_SEEK_SET);
}

int FileLimited::Read(void* buffer, int size, int count)
{
    if (size < 1 || count < 1)
        return 0;
    // Computed in 64 bits because size times count can exceed an int.
    const long long wanted = static_cast<long long>(size) * count;
    const long long left = static_cast<long long>(m_size) - m_position;
    int items = count;
    // A request past the end is cut to whole items: with 30 bytes left, 10 items of 4 bytes become
    // 7, and the last 2 bytes stay unread.
    if (m_position + wanted > m_size) {
        items = static_cast<int>(left / size);
        if (items < 1)
            return 0;
    }
    const int got = FileInterface::Read(buffer, size, items);
    m_position += size * got;
    return got;
}

// Offsets are relative to the window. With m_start 1000 and m_size 200, seeking -50 from the end
// gives target 150 and moves the handle to 1150.
int FileLimited::Seek(int offset, int origin)
{
    long long target = 0;
    switch (origin) {
    case AUVO_FILE_SEEK_SET: target = offset; break;
    case AUVO_FILE_SEEK_CUR: target = static_cast<long long>(m_position) + offset; break;
    case AUVO_FILE_SEEK_END:
        if (offset > 0) {
            m_position = m_size;
            return -1;
        }
        target = static_cast<long long>(m_size) + offset;
        break;
    default: return -1;
    }
    // The position is parked at the end although the call fails, so a following Read finds nothing
    // left and returns 0.
    if (target > m_size) {
        m_position = m_size;
        return -1;
    }
    if (target < 0) {
        m_position = -1;
        return -1;
    }
    const int result =
        FileInterface::Seek(static_cast<int>(m_start + target), AUVO_FILE_SEEK_SET);
    // A failed move of the handle leaves the recorded position as it was.
    if (result == 0)
        m_position = static_cast<std::int32_t>(target);
    return result;
}

FileSystemInterface::FileSystemInterface() = default;

FileSystemInterface::~FileSystemInterface()
{
    AuvoDelete(m_archive);
    m_archive = nullptr;
}

FileSystemInterface* FileSystemInterface::GetInstance()
{
    // If the allocation fails the pointer stays null, and the next call tries again.
    if (!m_instance)
        m_instance = AuvoNewFileSystem();
    return m_instance;
}

void FileSystemInterface::DestroyInstance()
{
    // The archive closes its file through the instance while the instance is destroyed, so the
    // instance stays reachable until its destructor has run.
    AuvoDelete(m_instance);
    m_instance = nullptr;
}

// The one place that picks the concrete file system class.
FileSystemInterface* AuvoNewFileSystem()
{
    return AuvoNew<FileSystemStdio>();
}

// Names come from sound tables and music data: they stay inside the folders the game pushed.
static bool IsNameInsideFolder(const char* name)
{
    if (name[0] == '/' || name[0] == '\\')
        return false;
    const char* part = name;
    // Checks each part between separators, the last one ending at the terminator. "a/../b" is
    // refused, while "a..b" passes because its part is four characters long.
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*c == 0)
                return true;
            part = c + 1;
        }
    }
}

FileInterface* FileSystemInterface::OpenFromArchive(const char* path)
{
    int offset = 0;
    int size = 0;
    if (!m_archive || !m_archive->getFileInfo(path, offset, size) || !m_IOFunc.open)
        return nullptr;
    // Each opened entry gets its own handle on the archive, so several can be read at once without
    // disturbing each other's position.
    void* handle = m_IOFunc.open(m_archive->getArchiveName(), AUVO_FILE_RB);
    if (!handle)
        return nullptr;
    FileInterface* file = AuvoNew<FileLimited>(handle, offset, size);
    // Without the wrapper nobody would own the handle, so it is closed here.
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFromDisk(const char* path, AuvoFileAccessMode mode)
{
    if (!m_IOFunc.open)
        return nullptr;
    void* handle = m_IOFunc.open(path, mode);
    if (!handle)
        return nullptr;
    FileInterface* file = AuvoNew<FileInterface>(handle);
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFile(const char* name, AuvoFileAccessMode mode)
{
    if (!name || !IsNameInsideFolder(name))
        return nullptr;
    AuvoString path;
    // Only the last pushed directory is searched, and no separator is added: "snd/" and "a.wav"
    // give "snd/a.wav", so the directory must end with its own.
    if (!m_directories.empty())
        path = m_directories.back();
    path += name;

    // With archiveFirst set, a name the archive lacks still falls through to the disk. The mode
    // matters only there, as archive entries are opened with AUVO_FILE_RB.
    if (m_archive && m_archiveFirst) {
        if (FileInterface* file = OpenFromArchive(path.c_str()))
            return file;
    }
    if (FileInterface* file = OpenFromDisk(path.c_str(), mode))
        return file;
    if (m_archive && !m_archiveFirst)
        return OpenFromArchive(path.c_str());
    return nullptr;
}

// Destroys the wrapper as well as closing the handle, so the pointer must not be used afterwards.
int FileSystemInterface::CloseFile(FileInterface* file)
{
    if (!file)
        return -1;
    if (file->GetFilePtr() && m_IOFunc.close)
        m_IOFunc.close(file->GetFilePtr());
    AuvoDelete(file);
    return 0;
}

int FileSystemInterface::SetArchive(const char* name, bool ignoreCase, bool ignorePaths,
                                    bool archiveFirst)
{
    // The old archive goes before the new one is tried, so a null name or a failed open leaves
    // none set.
    AuvoDelete(m_archive);
    m_archive = nullptr;
    m_archiveFirst = 0;
    if (!name)
        return -1;
    CZipReader* reader = AuvoNew<CZipReader>(name, ignoreCase, ignorePaths);
    if (!reader)
        return -1;
    if (!reader->isOpen()) {
        AuvoDelete(reader);
        return -1;
    }
    m_archive = reader;
    m_archiveFirst = archiveFirst ? 1 : 0;
    return 0;
}

int FileSystemInterface::PushDirectory(const char* name)
{
    if (!name)
        return -1;
    m_directories.push_back(AuvoString(name));
    return 0;
}

int FileSystemInterface::PopDirectory()
{
    if (!m_directories.empty())
        m_directories.pop_back();
    return -1;
}

// Copies the path up to and including its last '/'. "sfx/a.wav" gives "sfx/", 4 characters, and
// needs a capacity of at least 5 for the terminator; if it is too small, out is left untouched.
int FileSystemInterface::GetDirectory(char* out, int capacity, const char* path)
{
    if (!out || !path)
        return -1;
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        if (capacity > 0)
            out[0] = 0;
        return -1;
    }
    const long long length = slash - path + 1;
    if (length >= capacity)
        return -1;
    std::memcpy(out, path, static_cast<std::size_t>(length));
    out[length] = 0;
    return 0;
}

} // namespace auvo
