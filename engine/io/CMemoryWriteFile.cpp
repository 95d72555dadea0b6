/*
 * Collects bytes in one array: write and seek work out the new position in 64 bits, grow the array
 * through growTo when it is too short, and only then move Pos, so Pos never exceeds the array's
 * size.
 */
#include "engine/io/CMemoryWriteFile.h"

#include <climits>
#include <cstring>

namespace vantry {
namespace io {

CMemoryWriteFile::CMemoryWriteFile(u32 initialCapacity)
{
    if (initialCapacity)
        Data.reserve(initialCapacity);
}

void CMemoryWriteFile::growTo(std::size_t size, std::size_t capacity)
{
    if (capacity > Data.capacity())
        Data.reserve(capacity);
    Data.resize(size, 0);
}

s32 CMemoryWriteFile::write(const void* buffer, u32 sizeToWrite)
{
    const s64 end = s64(Pos) + sizeToWrite;
    if (end > INT_MAX || !buffer)
        return 0;
    // Writing 10 bytes at position 100 of a full 100-byte array reserves 220 and sets the size to
    // 110.
    if (std::size_t(end) > Data.size())
        growTo(std::size_t(end), std::size_t(end) > Data.capacity() ? std::size_t(2 * end) : 0);
    if (sizeToWrite)
        std::memcpy(Data.data() + Pos, buffer, sizeToWrite);
    Pos = s32(end);
    return s32(sizeToWrite);
}

bool CMemoryWriteFile::seek(long finalPos, bool relative)
{
    s64 target = relative ? s64(Pos) + finalPos : s64(finalPos);
    if (target < 0)
        target = 0;
    if (target >= INT_MAX)
        return false;
    Pos = s32(target);
    // Seeking exactly to the end adds nothing.
    if (std::size_t(Pos) > Data.size())
        growTo(std::size_t(Pos) + 1,
               std::size_t(Pos) > Data.capacity() ? 2 * (std::size_t(Pos) + 1) : 0);
    return true;
}

} // namespace io
} // namespace vantry
