// CMemoryReadFile: a read file over a block already in memory: data handed to the file system,
// inflated ZIP entries, built-in data. The block belongs to the caller, or is handed over
// (owns = true): the file and all its clones then share it and the last of them frees it with
// delete[] as an array of u8, so a handed-over block must come from new u8[].
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IReadFile.h"

#include <boost/shared_ptr.hpp>

namespace vantry {
namespace io {

class CMemoryReadFile : public IReadFile
{
public:
    CMemoryReadFile(void* memory, long length, const char* name, bool owns);

    // Points the file at another block, position 0; the owning handle is left as it was.
    void set(void* memory, long length, const char* name);
    bool isValid() const { return Buffer != nullptr && Length >= 0; }

    s32 read(void* buffer, u32 sizeToRead) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                   void* userData) override;
    bool readAsync(void* buffer, u32 sizeToRead, long offset, ReadAsyncCallback callback,
                   void* userData) override;
    // Positions from 0 to the length are taken; others are refused.
    bool seek(long finalPos, bool relative = false) override;
    IReadFile* clone(bool keepPosition) const override;
    s32 getSize() const override { return Length; }
    s32 getPos() const override { return Pos; }
    const char* getFileName() const override { return Filename.c_str(); }
    const char* getFullPath() const override { return Filename.c_str(); }
    // The block itself; pos receives the current position.
    void* getBuffer(long* pos) override;
    bool isAllInMemory() const override { return true; }

private:
    u8* Buffer = nullptr;
    boost::shared_ptr<u8> Owner;
    s32 Length = 0;
    s32 Pos = 0;
    core::stringc Filename;
};

// A new memory file (count 1).
IReadFile* createMemoryReadFile(void* memory, long length, const char* name, bool owns);

} // namespace io
} // namespace vantry
