// IReadFile: the engine's readable file. Disk files, memory files, windows onto other files and
// archive entries implement it; every loader of the engine and the game reads through it.
// Counted: a creator hands a file out with a count of 1 and the last drop() destroys it.
// Positions and sizes are signed 32-bit byte counts. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace io {

class IReadFile;

// Completion of readAsync: bytes read, a failure flag (non-zero when nothing was read), the file
// that read them and the caller's user data.
typedef void (*ReadAsyncCallback)(int bytesRead, int failed, IReadFile* file, void* userData);

class IReadFile : public IReferenceCounted
{
public:
    // Copies up to sizeToRead bytes from the current position; the count copied, 0 at the end
    // or on failure.
    virtual s32 read(void* buffer, u32 sizeToRead) = 0;
    // Reads at the current position and reports through the callback; true when accepted.
    virtual bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                           void* userData) = 0;
    // The same at an absolute offset.
    virtual bool readAsync(void* buffer, u32 sizeToRead, long offset, ReadAsyncCallback callback,
                           void* userData) = 0;
    // relative false: go to finalPos; true: move by finalPos. False when refused (the position
    // is then unchanged).
    virtual bool seek(long finalPos, bool relative = false) = 0;
    // A new, independent file over the same bytes (count 1, owned by the caller), at this
    // file's position when keepPosition is true, else at 0.
    virtual IReadFile* clone(bool keepPosition) const = 0;
    virtual s32 getSize() const = 0;
    virtual s32 getPos() const = 0;
    // The name the file was asked for; owned by the file.
    virtual const char* getFileName() const = 0;
    // The path the bytes really come from; owned by the file.
    virtual const char* getFullPath() const = 0;
    // The whole file when it is in memory (the position through pos), else null.
    virtual void* getBuffer(long* pos)
    {
        (void)pos;
        return nullptr;
    }
    virtual void* getExternalBuffer(const char* name, long* pos)
    {
        (void)name;
        (void)pos;
        return nullptr;
    }
    virtual bool isAllInMemory() const { return false; }
};

} // namespace io
} // namespace vantry
