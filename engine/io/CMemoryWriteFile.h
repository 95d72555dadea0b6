// CMemoryWriteFile: a write file that collects its bytes in a growing array, named "<memory>".
// The batch writer fills several and hands their bytes to the ZIP writer; tests use it to look
// at what a writer wrote. The bytes stay owned by the file.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IWriteFile.h"

#include <vector>

namespace vantry {
namespace io {

class CMemoryWriteFile : public IWriteFile
{
public:
    explicit CMemoryWriteFile(u32 initialCapacity = 0);

    // Always writes everything; the capacity grows to twice the needed end.
    s32 write(const void* buffer, u32 sizeToWrite) override;
    void flush() override {}
    // A position past the end grows the data (zeros) to one byte past it.
    bool seek(long finalPos, bool relative = false) override;
    s32 getPos() const override { return Pos; }
    const char* getFileName() const override { return "<memory>"; }
    const char* getFullPath() const override { return "<memory>"; }

    // Null while nothing was ever allocated.
    const u8* getBuffer() const { return Data.capacity() ? Data.data() : nullptr; }
    u32 getBufferSize() const { return u32(Data.size()); }

private:
    void growTo(std::size_t size, std::size_t capacity);

    s32 Pos = 0;
    std::vector<u8, core::SAllocator<u8>> Data;
};

} // namespace io
} // namespace vantry
