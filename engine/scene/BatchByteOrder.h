// Byte-order helpers of the batch files and their mesh-buffer records: numbers are stored in
// the machine's (little-endian) order or, when the file says so, byte-reversed. Reads go
// through SBatchFileReader, which never reads past the file: a short read zero-fills, marks the
// reader failed and every later read fails too, so a parser checks one flag at the end of a
// record. Used by the mesh-buffer streams and the batch mesh's load and save.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vantryTypes.h"
#include "engine/core/vector3d.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"

#include <cstring>
#include <type_traits>

namespace vantry {
namespace os {

// The value with its bytes in reverse order (floats bit for bit).
template <class T>
T byteswap(T value)
{
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    u8 b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
        const u8 t = b[i];
        b[i] = b[sizeof(T) - 1 - i];
        b[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&value, b, sizeof(T));
    return value;
}

// Each float of the vector reversed on its own.
inline core::vector3d<float> byteswap(const core::vector3d<float>& v)
{
    return core::vector3d<float>(byteswap(v.X), byteswap(v.Y), byteswap(v.Z));
}

inline core::aabbox3d<float> byteswap(const core::aabbox3d<float>& b)
{
    return core::aabbox3d<float>(byteswap(b.MinEdge), byteswap(b.MaxEdge));
}

// Reverses one component of size 2 or 4 in place; other sizes are left alone.
inline void byteswapInPlace(u8* p, u32 size)
{
    for (u32 i = 0; i < size / 2; ++i) {
        const u8 t = p[i];
        p[i] = p[size - 1 - i];
        p[size - 1 - i] = t;
    }
}

} // namespace os

namespace io {

class SBatchFileReader
{
public:
    SBatchFileReader(IReadFile* file, bool reversed) : File(file), Reversed(reversed) {}

    // Copies size bytes; false (and zeros) when the file has fewer.
    bool bytes(void* out, u32 size)
    {
        if (Failed || !File || remaining() < size) {
            Failed = true;
            std::memset(out, 0, size);
            return false;
        }
        if (size && File->read(out, size) != s32(size)) {
            Failed = true;
            std::memset(out, 0, size);
            return false;
        }
        return true;
    }

    template <class T>
    T get()
    {
        T value;
        bytes(&value, sizeof(T));
        return Reversed ? os::byteswap(value) : value;
    }

    bool skip(u32 size)
    {
        if (Failed || !File || remaining() < size) {
            Failed = true;
            return false;
        }
        if (size && !File->seek(long(size), true))
            Failed = true;
        return !Failed;
    }

    // Bytes between the position and the end of the file.
    u32 remaining() const
    {
        const s32 size = File->getSize();
        const s32 pos = File->getPos();
        return size > pos && pos >= 0 ? u32(size - pos) : 0;
    }

    bool failed() const { return Failed; }
    bool reversed() const { return Reversed; }
    IReadFile* file() const { return File; }

private:
    IReadFile* File;
    bool Reversed;
    bool Failed = false;
};

template <class T>
void putNumber(IWriteFile* file, T value, bool reversed)
{
    if (reversed)
        value = os::byteswap(value);
    file->write(&value, sizeof(T));
}

} // namespace io
} // namespace vantry
