#include "engine/io/CLimitReadFile.h"

#include "engine/io/CReadFile.h"

#include <climits>

namespace vantry {
namespace io {

CLimitReadFile::CLimitReadFile(IReadFile* source, long size, const char* name)
    : Filename(name ? name : "")
{
    init(source, size, nullptr, true);
}

CLimitReadFile::CLimitReadFile(IReadFile* source, long size, const char* name,
                               const char* fullPath, bool copySource)
    : Filename(name ? name : "")
{
    init(source, size, fullPath, copySource);
}

CLimitReadFile::CLimitReadFile(CReadFile* source, s32 start, long size, const char* name,
                               const char* fullPath)
    : Filename(name ? name : ""), FullPath(fullPath ? fullPath : "")
{
    if (!source)
        return;
    AreaStart = start < 0 ? 0 : start;
    Pos = AreaStart;
    const s64 end = s64(AreaStart) + (size < 0 ? 0 : size);
    AreaEnd = end > INT_MAX ? INT_MAX : s32(end);
    File = source;
    File->grab();
    Disk = source;
}

void CLimitReadFile::init(IReadFile* source, long size, const char* fullPath, bool copySource)
{
    if (!source)
        return;
    AreaStart = source->getPos();
    Pos = AreaStart;
    const s64 end = s64(AreaStart) + (size < 0 ? 0 : size);
    AreaEnd = end > INT_MAX ? INT_MAX : s32(end);
    if (fullPath) {
        FullPath = fullPath;
    } else {
        FullPath = source->getFullPath();
        FullPath += "/";
        FullPath += Filename;
    }
    if (copySource) {
        File = source->clone(true);
    } else {
        File = source;
        File->grab();
    }
    Disk = dynamic_cast<const CReadFile*>(File);
}

CLimitReadFile::~CLimitReadFile()
{
    if (File)
        File->drop();
}

s32 CLimitReadFile::read(void* buffer, u32 sizeToRead)
{
    if (!File)
        return 0;
    // A source that cannot stand at the window's position (a window reaching past the end of
    // its source) has nothing there: reading from wherever it stands instead would hand out
    // other bytes as the window's.
    if (!Disk && File->getPos() != Pos && !File->seek(Pos, false))
        return 0;
    if (Pos >= AreaEnd)
        return 0;
    s64 count = sizeToRead;
    if (s64(Pos) + count >= AreaEnd)
        count = s64(AreaEnd) - Pos;
    // A disk source is read at the window's position without moving it: windows that share
    // the source then cost no seeks.
    const s32 got = Disk ? Disk->readAt(buffer, u32(count), Pos) : File->read(buffer, u32(count));
    if (got > 0)
        Pos += got;
    return got;
}

bool CLimitReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                               void* userData)
{
    return readAsync(buffer, sizeToRead, getPos(), callback, userData);
}

bool CLimitReadFile::readAsync(void* buffer, u32 sizeToRead, long offset,
                               ReadAsyncCallback callback, void* userData)
{
    if (!File || offset < 0)
        return false;
    const s64 position = s64(AreaStart) + offset;
    // A refused read leaves the position where it was, as a refused seek does: the window never
    // stands beyond its end.
    if (position >= AreaEnd)
        return false;
    Pos = s32(position);
    s64 count = sizeToRead;
    if (s64(Pos) + count >= AreaEnd)
        count = s64(AreaEnd) - Pos;
    const bool accepted = File->readAsync(buffer, u32(count), Pos, callback, userData);
    Pos += s32(count);
    return accepted;
}

bool CLimitReadFile::seek(long finalPos, bool relative)
{
    if (!File)
        return false;
    s64 target = relative ? s64(Pos) + finalPos : s64(AreaStart) + finalPos;
    if (relative && target > AreaEnd)
        target = AreaEnd;
    if (target > AreaEnd || target < AreaStart)
        return false;
    Pos = s32(target);
    return Disk ? true : File->seek(Pos, false);
}

IReadFile* CLimitReadFile::clone(bool keepPosition) const
{
    if (!File)
        return new CLimitReadFile(nullptr, 0, Filename.c_str(), FullPath.c_str(), true);
    // The copy starts where this window starts, over its own copy of the source.
    const s32 sourcePos = File->getPos();
    File->seek(AreaStart, false);
    CLimitReadFile* copy =
        new CLimitReadFile(File, AreaEnd - AreaStart, Filename.c_str(), FullPath.c_str(), true);
    File->seek(sourcePos, false);
    if (keepPosition)
        copy->seek(getPos(), false);
    return copy;
}

IReadFile* createLimitReadFile(const char* name, IReadFile* source, long size)
{
    return new CLimitReadFile(source, size, name);
}

} // namespace io
} // namespace vantry
