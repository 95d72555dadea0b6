// CMemoryStream: the big-endian byte stream through which the game reads and writes its own
// binary data (level and menu records, the game-objects library, saves, network messages).
// One contiguous buffer with a size and a position; typed values, strings, nested blocks
// (16-bit length, content, end byte 0x55) and a CRC-32.
//
// Reads never leave the buffer: a read that would pass the size reads zeros (a pointer read
// gives an empty string or null), moves the position no further than the size, and sets a
// sticky error flag. Writes that cannot be encoded (a string or block too long for its
// 16-bit length) write nothing and set the flag. The flag is cleared by construction,
// Allocate and ClearError. Callers reading data from outside (saves, records, peers) check
// HasError() when they are done and treat a failed stream as a bad file or a dropped message.
//
// A capacity of 0 marks a fixed buffer that the stream neither owns nor grows: every write to
// it is dropped (the one-byte writes return false). Main thread only; no virtual functions.
#pragma once

#include "engine/core/vantryTypes.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace vantry {
namespace core {
template <class T>
class vector3d;
} // namespace core
} // namespace vantry

class CMemoryStream
{
public:
    // A new owned, zero-filled buffer of `capacity` bytes (0 or less: a fixed, empty stream).
    explicit CMemoryStream(int capacity);
    // Wraps `size` bytes at `data`. With `owns` true the stream takes the buffer (allocated
    // with new unsigned char[]), may replace it when writes grow it and frees it; with `owns`
    // false it is a read-only view.
    CMemoryStream(const void* data, unsigned int size, bool owns);
    ~CMemoryStream();

    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // Frees the buffer when owned and takes a new owned, zero-filled one of n bytes; the
    // position becomes 0, the size is kept (reads stay bounded by the new capacity).
    void Allocate(int n);
    // False for a fixed stream (capacity 0), for negative n, or when position + n cannot be
    // held in a 32-bit capacity (the last also sets the error flag). Otherwise makes room for
    // n bytes at the position, growing the buffer to 2 x (position + n), and returns true.
    bool AssureAddSize(int n);

    bool HasError() const { return m_error; }
    void ClearError() { m_error = false; }
    // Marks the stream failed: for readers that find the data inconsistent (a count larger
    // than the bytes left), so that callers see one flag for every kind of bad data.
    void SetError() { m_error = true; }
    int GetCapacity() const { return m_capacity; }

    // --- Writes (big-endian). Dropped on a fixed stream. ---
    bool Write(bool value);
    bool Write(char value);
    bool Write(unsigned char value);
    bool WriteChar(char value);
    void Write(short value);
    void Write(unsigned short value);
    void WriteShort(short value);
    void Write(int value);
    void WriteInt(int value);
    void Write(float value);
    void WriteFloat(float value);
    template <class T>
    void Write(const vantry::core::vector3d<T>& v);

    // The characters and the terminator. Refused (false, error flag, nothing written) for a
    // null pointer or a string of 32767 characters or more: its byte count must fit a signed
    // 16-bit value.
    bool Write(const char* text);
    bool WriteString(const char* text);
    // A 16-bit length and the bytes. Refused (false, error flag, nothing written) for strings
    // over 32767 bytes, which a reader would take as a negative length.
    bool Write(const std::string& text);
    bool WriteString(const std::string& text);
    // n raw bytes; negative n or null data with n > 0 are refused with the error flag.
    bool WriteData(const void* data, int n);

    // Opens a block: a 16-bit placeholder 0xFFFF that WriteBlockEnd fills with the length.
    void WriteBlockStart();
    // Closes the latest open block: its length (the content bytes after the length field),
    // then the end byte 0x55. Refused (false, error flag, nothing written) when no block is
    // open, the position was moved before the block, or the content passes 65535 bytes.
    bool WriteBlockEnd();

    // --- Reads (big-endian), bounded by the size. ---
    void Read(bool& value);
    char ReadChar();
    void Read(char& value);
    void Read(unsigned char& value);
    short ReadShort();
    void Read(short& value);
    void Read(unsigned short& value);
    int ReadInt();
    void Read(int& value);
    float ReadFloat();
    void Read(float& value);
    template <class T>
    void Read(vantry::core::vector3d<T>& v);

    // The zero-terminated string at the position, inside the buffer; the position moves past
    // its terminator. Without a terminator before the size: "" and the error flag.
    const char* ReadString();
    // Copies the zero-terminated string at the position, terminator included, into
    // `destination` of `capacity` bytes. False with the error flag when the stream holds no
    // terminated string there or when it does not fit (the destination then holds what fits,
    // terminated; the position still moves past the whole string).
    bool ReadString(char* destination, int capacity);
    bool Read(char* destination, int capacity);
    template <std::size_t N>
    bool Read(char (&destination)[N])
    {
        return ReadString(destination, static_cast<int>(N));
    }
    // A 16-bit length L taken as signed, then L bytes; L <= 0 gives an empty string after the
    // two length bytes. A length that passes the size gives an empty string and the flag.
    void Read(std::string& text);
    void ReadString(std::string& text);

    // A pointer to the next n bytes inside the buffer, the position moved past them; null
    // with the error flag when they pass the size.
    const unsigned char* ReadData(int n);
    // Copies n bytes into `destination`; zeros and the error flag when they pass the size.
    void ReadData(void* destination, int n);

    // The block's 16-bit length, 0 to 65535.
    unsigned short ReadBlockStart();
    // Steps over the end byte without checking its value.
    void ReadBlockEnd();
    // Steps over a whole block: its length field, content and end byte.
    void SkipBlock();

    // CRC-32 (reflected polynomial 0xEDB88320, initial value and final inversion 0xFFFFFFFF);
    // 0 for a length of 0 or less.
    static unsigned int ComputeCRC(const unsigned char* data, int length);

    // Public state: callers rewind a stream by setting size and position to 0, seek by setting
    // the position, and hand buffer and size to a file when saving.
    unsigned char* m_buffer = nullptr;

private:
    vantry::s32 m_capacity = 0;

public:
    vantry::s32 m_size = 0;
    vantry::u32 m_position = 0;

private:
    // The number of bytes reads may reach: the size, held inside an owned buffer's capacity.
    vantry::u32 ReadLimit() const;
    // The next n bytes for reading, or null after Fail().
    const unsigned char* Take(vantry::u32 n);
    // The zero-terminated string at the position, or null after Fail() when no terminator
    // comes before the read limit.
    const char* TakeString();
    // Sets the error flag and moves the position to the read limit (never backwards).
    void Fail();
    // Room for n bytes at the position for writing (position and size advanced), or null.
    unsigned char* Put(vantry::u32 n);
    void Refuse(const char* what, std::size_t length);

    std::vector<vantry::u32> m_blockStarts;
    bool m_error = false;
};

template <class T>
void CMemoryStream::Write(const vantry::core::vector3d<T>& v)
{
    static_assert(std::is_same<T, float>::value, "vectors are streamed as three floats");
    WriteFloat(v.X);
    WriteFloat(v.Y);
    WriteFloat(v.Z);
}

template <class T>
void CMemoryStream::Read(vantry::core::vector3d<T>& v)
{
    static_assert(std::is_same<T, float>::value, "vectors are streamed as three floats");
    v.X = ReadFloat();
    v.Y = ReadFloat();
    v.Z = ReadFloat();
}
