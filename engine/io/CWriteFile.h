// CWriteFile: a disk file opened for writing ("wb") or appending ("ab") through the file
// system's disk-open step. Writes go straight to the stdio stream.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/CFile.h"
#include "engine/io/IWriteFile.h"

namespace vantry {
namespace io {

class CWriteFile : public IWriteFile
{
public:
    CWriteFile(const char* fileName, bool append);

    s32 write(const void* buffer, u32 sizeToWrite) override;
    void flush() override;
    bool seek(long finalPos, bool relative = false) override;
    s32 getPos() const override;
    const char* getFileName() const override { return Filename.c_str(); }
    const char* getFullPath() const override;

    bool isOpen() const { return File != nullptr; }

private:
    core::stringc Filename;
    boost::intrusive_ptr<CFile> File;
};

// The file when it could be created (count 1), else null.
IWriteFile* createWriteFile(const char* fileName, bool append);

} // namespace io
} // namespace vantry
