// CFile: the counted stdio stream that disk read and write files share. Made only by the file
// system's disk-open step (CFileSystem::open), which applies the working directory and the
// file-name map; it remembers the path really opened and whether that path came from the map
// (its first four bytes are then stored masked). Closed when the last reference goes.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/core/vantryTypes.h"

#include <boost/intrusive_ptr.hpp>
#include <cstdio>

namespace vantry {
namespace io {

class CFile
{
public:
    // Takes the stream over (never null); the count starts at 0.
    CFile(std::FILE* stream, const char* path, bool obfuscated);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    std::FILE* getStream() const { return Stream; }
    const char* getName() const { return Name.c_str(); }
    // The part of the path after its last "/" or backslash.
    const char* getBaseName() const { return Name.c_str() + BaseNameOffset; }
    bool isObfuscated() const { return Obfuscated; }
    // fseek from the start (relative false) or from the current position; true when taken.
    bool seek(long finalPos, bool relative) const;
    // The stream's position, clamped to the signed 32-bit sizes of engine files.
    s32 tell() const;

    friend void intrusive_ptr_add_ref(CFile* f) { ++f->Count; }
    friend void intrusive_ptr_release(CFile* f)
    {
        if (--f->Count == 0)
            delete f;
    }

private:
    u32 Count = 0;
    std::FILE* Stream = nullptr;
    core::stringc Name;
    std::size_t BaseNameOffset = 0;
    bool Obfuscated = false;
};

} // namespace io
} // namespace vantry
