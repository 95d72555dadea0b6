/*
 * Reads a disk file through a shared stream and unmasks the first four bytes of files stored
 * masked. Both constructors end in takeStream, which settles size and mask flag before the first
 * read. read, seek and readAsync move the stream's position, while readAt leaves it alone. Without
 * an open stream, reads return 0 and seeks fail.
 */
#include "engine/io/CReadFile.h"

#include "engine/io/CFileSystem.h"
#include "engine/io/FileMapScrambler.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace vantry {
namespace io {

CReadFile::CReadFile(const char* fileName, bool obfuscated)
    : Filename(fileName ? fileName : ""), Obfuscated(obfuscated)
{
    if (!Filename.empty())
        takeStream(CFileSystem::open(Filename.c_str(), "rb"));
}

CReadFile::CReadFile(const char* fullPath, bool obfuscated, SExactPath)
    : Filename(fullPath ? fullPath : ""), Obfuscated(obfuscated)
{
    if (!Filename.empty())
        takeStream(CFileSystem::openExact(Filename.c_str(), "rb", obfuscated));
}

void CReadFile::takeStream(boost::intrusive_ptr<CFile> stream)
{
    File = std::move(stream);
    if (!File) {
        Obfuscated = false;
        return;
    }
    std::FILE* f = File->getStream();
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    // Sizes are signed 32-bit: a larger file is measured as the largest size we can address.
    FileSize = end < 0 ? 0 : (end > INT_MAX ? INT_MAX : s32(end));
    std::fseek(f, 0, SEEK_SET);
    // The opened stream decides whether the file is masked, not the flag given to the constructor.
    Obfuscated = File->isObfuscated();
    // A file shorter than the mask is stored as it is.
    if (Obfuscated && FileSize <= 3)
        Obfuscated = false;
}

s32 CReadFile::read(void* buffer, u32 sizeToRead)
{
    if (!File || !buffer)
        return 0;
    // Taken before fread moves the stream; 4 means past the masked bytes.
    const long position = Obfuscated ? long(getPos()) : 4;
    const std::size_t got = std::fread(buffer, 1, sizeToRead, File->getStream());
    if (Obfuscated && position < 4)
        unmaskFirstBytes(static_cast<u8*>(buffer), got, position);
    return s32(got);
}

s32 CReadFile::readAt(void* buffer, u32 sizeToRead, s64 offset) const
{
    if (!File || !buffer || offset < 0 || offset >= FileSize)
        return 0;
    u32 want = sizeToRead;
    // Asking for 20 bytes at offset 90 of 100 gives 10.
    if (s64(want) > s64(FileSize) - offset)
        want = u32(s64(FileSize) - offset);
    const int fd = fileno(File->getStream());
    u8* out = static_cast<u8*>(buffer);
    u32 got = 0;
    while (got < want) {
        // pread takes its own offset and may return less than asked, hence the loop; after an
        // error the bytes already read still count.
        const ssize_t n = ::pread(fd, out + got, want - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += u32(n);
    }
    if (Obfuscated && offset < 4)
        unmaskFirstBytes(out, got, long(offset));
    return s32(got);
}

bool CReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                          void* userData)
{
    return readAsync(buffer, sizeToRead, getPos(), callback, userData);
}

bool CReadFile::readAsync(void* buffer, u32 sizeToRead, long offset, ReadAsyncCallback callback,
                          void* userData)
{
    // The work is done in the calling thread, so the callback runs before the return. It receives
    // 1 as its second argument when nothing was read, whether through a failed seek or at the end.
    const s32 count = seek(offset, false) ? read(buffer, sizeToRead) : 0;
    if (callback)
        callback(count, count == 0 ? 1 : 0, this, userData);
    return true;
}

bool CReadFile::seek(long finalPos, bool relative)
{
    return File && File->seek(finalPos, relative);
}

IReadFile* CReadFile::clone(bool keepPosition) const
{
    // The copy opens its own stream, so seeking in one does not move the other.
    CReadFile* copy = new CReadFile(getFullPath(), Obfuscated, SExactPath());
    if (keepPosition)
        copy->seek(getPos(), false);
    return copy;
}

s32 CReadFile::getPos() const
{
    return File ? File->tell() : 0;
}

const char* CReadFile::getFullPath() const
{
    return File ? File->getName() : Filename.c_str();
}

IReadFile* createReadFile(const char* fileName)
{
    CReadFile* file = new CReadFile(fileName, false);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

} // namespace io
} // namespace vantry
