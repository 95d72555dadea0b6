// CReadFile: a read-only disk file, opened through the file system's disk-open step (working
// directory and file-name map applied). A file the map named has its first four bytes stored
// masked and is unmasked as it is read. No buffering of its own: reads go to the stdio stream.
// The folder archive's entry file derives from it.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/CFile.h"
#include "engine/io/IReadFile.h"

namespace vantry {
namespace io {

class CReadFile : public IReadFile
{
public:
    // Opens fileName at once; without a stream (the file does not open) every read gives 0.
    CReadFile(const char* fileName, bool obfuscated);

    s32 read(void* buffer, u32 sizeToRead) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                   void* userData) override;
    // Reads at once at the offset and calls back before returning true.
    bool readAsync(void* buffer, u32 sizeToRead, long offset, ReadAsyncCallback callback,
                   void* userData) override;
    bool seek(long finalPos, bool relative = false) override;
    // Reopens the path this file really came from (never re-applying the working directory
    // or the map); the clone is returned whether or not it opened.
    IReadFile* clone(bool keepPosition) const override;
    s32 getSize() const override { return FileSize; }
    s32 getPos() const override;
    const char* getFileName() const override { return Filename.c_str(); }
    // The path after the working directory and the map were applied; the asked name while
    // the file has no stream.
    const char* getFullPath() const override;

    bool isOpen() const { return File != nullptr; }
    // Reads up to sizeToRead bytes at an absolute offset without moving the file's position
    // (one positional system read, unmasked like read); the count read, 0 at the end or on
    // failure. Archives use it to serve many entries through one descriptor.
    s32 readAt(void* buffer, u32 sizeToRead, s64 offset) const;

protected:
    struct SExactPath
    {
    };
    CReadFile(const char* fullPath, bool obfuscated, SExactPath);

private:
    void takeStream(boost::intrusive_ptr<CFile> stream);

    boost::intrusive_ptr<CFile> File;
    s32 FileSize = 0;
    core::stringc Filename;
    bool Obfuscated = false;
};

// The file when it opens (count 1), else null.
IReadFile* createReadFile(const char* fileName);

} // namespace io
} // namespace vantry
