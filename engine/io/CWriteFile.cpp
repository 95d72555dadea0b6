#include "engine/io/CWriteFile.h"

#include "engine/io/CFileSystem.h"

#include <climits>

namespace vantry {
namespace io {

CWriteFile::CWriteFile(const char* fileName, bool append) : Filename(fileName ? fileName : "")
{
    if (!Filename.empty())
        File = CFileSystem::open(Filename.c_str(), append ? "ab" : "wb");
    // A new write file starts at position 0, appending or not: the C library places an append
    // stream at the end when it opens, but every write still goes to the end of the file.
    if (File)
        File->seek(0, false);
}

s32 CWriteFile::write(const void* buffer, u32 sizeToWrite)
{
    if (!File || !buffer)
        return 0;
    return s32(std::fwrite(buffer, 1, sizeToWrite, File->getStream()));
}

void CWriteFile::flush()
{
    if (File)
        std::fflush(File->getStream());
}

bool CWriteFile::seek(long finalPos, bool relative)
{
    return File && File->seek(finalPos, relative);
}

s32 CWriteFile::getPos() const
{
    return File ? File->tell() : 0;
}

const char* CWriteFile::getFullPath() const
{
    return File ? File->getName() : Filename.c_str();
}

IWriteFile* createWriteFile(const char* fileName, bool append)
{
    CWriteFile* file = new CWriteFile(fileName, append);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

} // namespace io
} // namespace vantry
