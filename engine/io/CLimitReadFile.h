// CLimitReadFile: a window onto another read file: `size` bytes from the source's position when
// the window is made. PAK entries, stored ZIP entries and the game's archive entries are handed
// out as windows. Each window keeps its own position, so several windows can share one source:
// a read first puts the source back at the window's position, or, for a disk file, reads at the
// window's position without moving the source at all.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IReadFile.h"

namespace vantry {
namespace io {

class CReadFile;

class CLimitReadFile : public IReadFile
{
public:
    // Over a copy of the source (its clone(true)); full path: the source's, "/" and name.
    CLimitReadFile(IReadFile* source, long size, const char* name);
    // fullPath null composes it as above; copySource false shares the source (one reference).
    CLimitReadFile(IReadFile* source, long size, const char* name, const char* fullPath,
                   bool copySource);
    // Shares a disk file (one reference) as the window [start, start + size) without moving
    // the file: archives hand out entries of one descriptor this way.
    CLimitReadFile(CReadFile* source, s32 start, long size, const char* name, const char* fullPath);
    ~CLimitReadFile() override;

    s32 read(void* buffer, u32 sizeToRead) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                   void* userData) override;
    bool readAsync(void* buffer, u32 sizeToRead, long offset, ReadAsyncCallback callback,
                   void* userData) override;
    // Positions from the window start to its end are taken (a relative move past the end stops
    // at the end); targets before the start are refused.
    bool seek(long finalPos, bool relative = false) override;
    IReadFile* clone(bool keepPosition) const override;
    s32 getSize() const override { return AreaEnd - AreaStart; }
    s32 getPos() const override { return Pos - AreaStart; }
    const char* getFileName() const override { return Filename.c_str(); }
    const char* getFullPath() const override { return FullPath.c_str(); }

protected:
    IReadFile* getSource() const { return File; }

private:
    void init(IReadFile* source, long size, const char* fullPath, bool copySource);

    core::stringc Filename;
    core::stringc FullPath;
    s32 AreaStart = 0;
    s32 AreaEnd = 0;
    IReadFile* File = nullptr;
    const CReadFile* Disk = nullptr; // File when it is a disk file
    s32 Pos = 0;
};

// Note the order: name first.
IReadFile* createLimitReadFile(const char* name, IReadFile* source, long size);

} // namespace io
} // namespace vantry
