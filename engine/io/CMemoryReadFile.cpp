/*
 * Serves a block of memory as a read file: reads copy bytes out and move a position forward. The
 * block is either borrowed, and must then outlive the file, or kept by a shared owner that clones
 * hold too, so it is freed with the last of them. Asynchronous reads finish inside the call, and
 * the callback runs before it returns.
 */
#include "engine/io/CMemoryReadFile.h"

#include <climits>
#include <cstring>

namespace vantry {
namespace io {

namespace {

s32 clampLength(long length)
{
    // Where long has 64 bits, a length of 3000000000 becomes 2147483647 instead of turning
    // negative in the cast.
    return length > INT_MAX ? INT_MAX : (length < INT_MIN ? INT_MIN : s32(length));
}

struct SArrayDelete
{
    void operator()(u8* p) const { delete[] p; }
};

} // namespace

CMemoryReadFile::CMemoryReadFile(void* memory, long length, const char* name, bool owns)
    : Buffer(static_cast<u8*>(memory)), Length(clampLength(length)), Filename(name ? name : "")
{
    // Without an owner the block is left to the caller.
    if (owns && memory)
        Owner.reset(Buffer, SArrayDelete());
}

void CMemoryReadFile::set(void* memory, long length, const char* name)
{
    Buffer = static_cast<u8*>(memory);
    Length = clampLength(length);
    Filename = name ? name : "";
    Pos = 0;
}

s32 CMemoryReadFile::read(void* buffer, u32 sizeToRead)
{
    s64 count = sizeToRead;
    // Computed in 64 bits, since position plus request can exceed s32. With length 10 and position
    // 8, a request for 5 yields 2.
    if (s64(Pos) + count > Length)
        count = s64(Length) - Pos;
    if (count < 1 || !Buffer || !buffer)
        return 0;
    std::memcpy(buffer, Buffer + Pos, std::size_t(count));
    Pos += s32(count);
    return s32(count);
}

bool CMemoryReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback,
                                void* userData)
{
    const s32 count = read(buffer, sizeToRead);
    // The second argument is 1 when nothing was read, 0 otherwise.
    if (callback)
        callback(count, count == 0 ? 1 : 0, this, userData);
    return true;
}

bool CMemoryReadFile::readAsync(void* buffer, u32 sizeToRead, long offset,
                                ReadAsyncCallback callback, void* userData)
{
    // An offset outside the block reads nothing: the bytes at the old position are not the
    // ones asked for, and must not be reported as read.
    if (!seek(offset, false)) {
        if (callback)
            callback(0, 1, this, userData);
        return true;
    }
    return readAsync(buffer, sizeToRead, callback, userData);
}

bool CMemoryReadFile::seek(long finalPos, bool relative)
{
    const s64 target = relative ? s64(Pos) + finalPos : s64(finalPos);
    // A negative position would read from before the block.
    if (target > Length || target < 0)
        return false;
    Pos = s32(target);
    return true;
}

IReadFile* CMemoryReadFile::clone(bool keepPosition) const
{
    // Made as a borrower, then given the same owner: a second owner would free the block twice.
    CMemoryReadFile* copy = new CMemoryReadFile(Buffer, Length, Filename.c_str(), false);
    copy->Owner = Owner;
    if (keepPosition)
        copy->Pos = Pos;
    return copy;
}

void* CMemoryReadFile::getBuffer(long* pos)
{
    // The pointer returned is the start of the block, not the current position.
    if (pos)
        *pos = Pos;
    return Buffer;
}

IReadFile* createMemoryReadFile(void* memory, long length, const char* name, bool owns)
{
    return new CMemoryReadFile(memory, length, name, owns);
}

} // namespace io
} // namespace vantry
