// IWriteFile: the engine's writable file (disk files and the memory write file). Counted like
// IReadFile. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace io {

class IWriteFile : public IReferenceCounted
{
public:
    // The number of bytes written.
    virtual s32 write(const void* buffer, u32 sizeToWrite) = 0;
    virtual void flush() = 0;
    virtual bool seek(long finalPos, bool relative = false) = 0;
    virtual s32 getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
};

} // namespace io
} // namespace vantry
