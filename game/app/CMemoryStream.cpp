/*
 * Encodes and decodes the game's binary data over one byte buffer and one position that reads and
 * writes share. Writes get their space from Put, which grows an owned buffer and advances position
 * and size; reads get their bytes from Take or TakeString, which check the remaining length and
 * call Fail when it is too short. Since a failed read yields zeros or empty text and leaves the
 * error flag set, a caller can decode a whole record and test the flag once. Open blocks are kept
 * on a stack of start positions, so they nest.
 */
#include "game/app/CMemoryStream.h"

#include "engine/core/os.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

using vantry::u32;
using vantry::u64;

namespace {

const unsigned char BlockEndByte = 0x55;
// Zero-terminated strings carry their byte count (length + 1) as a signed 16-bit value,
// text strings and block contents a 16-bit length.
const std::size_t MaxTerminatedLength = 32766;
const std::size_t MaxTextLength = 32767;
const u32 MaxBlockContent = 65535;

// Entry i is the effect of eight single-bit CRC steps on byte i, so ComputeCRC can take a byte at
// a time. For i = 128 seven shifts bring it down to 1 and the eighth step gives 0xEDB88320.
std::array<u32, 256> MakeCrcTable()
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

} // namespace

CMemoryStream::CMemoryStream(int capacity)
{
    if (capacity > 0) {
        m_buffer = new unsigned char[capacity]();
        m_capacity = capacity;
    }
}

// The const is cast away because m_buffer serves both views and owned buffers; a view keeps
// capacity 0, so Put never hands out an address in it.
CMemoryStream::CMemoryStream(const void* data, unsigned int size, bool owns)
    : m_buffer(static_cast<unsigned char*>(const_cast<void*>(data)))
{
    if (size > static_cast<unsigned int>(INT_MAX)) {
        // Cannot be described by a 32-bit size: keep an empty view that fails every read.
        if (owns)
            delete[] m_buffer;
        m_buffer = nullptr;
        m_error = true;
        return;
    }
    m_size = static_cast<vantry::s32>(size);
    if (owns && size > 0) {
        m_capacity = m_size;
    } else if (owns) {
        // An owned buffer of 0 bytes would be a fixed stream that never frees it.
        delete[] m_buffer;
        m_buffer = nullptr;
    }
}

CMemoryStream::~CMemoryStream()
{
    if (m_capacity != 0)
        delete[] m_buffer;
}

void CMemoryStream::Allocate(int n)
{
    if (m_capacity != 0)
        delete[] m_buffer;
    // Cleared before the new allocation, so that if it throws the destructor does not free the old
    // buffer again.
    m_buffer = nullptr;
    m_capacity = 0;
    if (n > 0) {
        m_buffer = new unsigned char[n]();
        m_capacity = n;
    }
    m_position = 0;
    m_error = false;
}

bool CMemoryStream::AssureAddSize(int n)
{
    if (m_capacity == 0 || n < 0)
        return false;
    // Summed in 64 bits so that a large position cannot wrap. With position 10, n 4 and capacity
    // 12, 14 bytes are needed and the buffer grows to 28.
    const u64 needed = u64(m_position) + u64(n);
    if (needed <= u64(m_capacity))
        return true;
    if (needed > u64(INT_MAX)) {
        m_error = true;
        return false;
    }
    const u64 grown = needed * 2 > u64(INT_MAX) ? u64(INT_MAX) : needed * 2;
    unsigned char* buffer = new unsigned char[grown]();
    // The whole old capacity is copied, not just m_size bytes, because callers may have set the
    // size back.
    std::memcpy(buffer, m_buffer, std::size_t(m_capacity));
    // Pointers obtained earlier from ReadData or ReadString into this buffer end here.
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = static_cast<vantry::s32>(grown);
    return true;
}

// --- Writes ---

unsigned char* CMemoryStream::Put(u32 n)
{
    if (n > u32(INT_MAX) || !AssureAddSize(static_cast<int>(n)))
        return nullptr;
    unsigned char* at = m_buffer + m_position;
    m_position += n;
    // The size only grows here; overwriting earlier bytes, as WriteBlockEnd does, leaves it alone.
    if (m_position > u32(m_size))
        m_size = static_cast<vantry::s32>(m_position);
    return at;
}

void CMemoryStream::Refuse(const char* what, std::size_t length)
{
    m_error = true;
    vantry::os::Printer::logf(vantry::ELL_WARNING, "CMemoryStream: %s of %zu bytes is too long to write", what, length);
}

bool CMemoryStream::Write(bool value)
{
    // The cast picks the one-byte overload; a plain 1 or 0 is an int and would write four bytes.
    return Write(static_cast<unsigned char>(value ? 1 : 0));
}

bool CMemoryStream::Write(char value)
{
    return Write(static_cast<unsigned char>(value));
}

bool CMemoryStream::Write(unsigned char value)
{
    unsigned char* at = Put(1);
    if (at)
        at[0] = value;
    return at != nullptr;
}

bool CMemoryStream::WriteChar(char value)
{
    return Write(value);
}

void CMemoryStream::Write(unsigned short value)
{
    if (unsigned char* at = Put(2)) {
        at[0] = static_cast<unsigned char>(value >> 8);
        at[1] = static_cast<unsigned char>(value);
    }
}

void CMemoryStream::Write(short value)
{
    Write(static_cast<unsigned short>(value));
}

void CMemoryStream::WriteShort(short value)
{
    Write(static_cast<unsigned short>(value));
}

void CMemoryStream::Write(int value)
{
    if (unsigned char* at = Put(4)) {
        const u32 v = static_cast<u32>(value);
        at[0] = static_cast<unsigned char>(v >> 24);
        at[1] = static_cast<unsigned char>(v >> 16);
        at[2] = static_cast<unsigned char>(v >> 8);
        at[3] = static_cast<unsigned char>(v);
    }
}

void CMemoryStream::WriteInt(int value)
{
    Write(value);
}

void CMemoryStream::Write(float value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Write(static_cast<int>(bits));
}

void CMemoryStream::WriteFloat(float value)
{
    Write(value);
}

bool CMemoryStream::Write(const char* text)
{
    if (!text) {
        m_error = true;
        return false;
    }
    const std::size_t length = std::strlen(text);
    if (length > MaxTerminatedLength) {
        Refuse("zero-terminated string", length);
        return false;
    }
    unsigned char* at = Put(static_cast<u32>(length + 1));
    if (at)
        std::memcpy(at, text, length + 1);
    return at != nullptr;
}

bool CMemoryStream::WriteString(const char* text)
{
    return Write(text);
}

bool CMemoryStream::Write(const std::string& text)
{
    const std::size_t length = text.size();
    if (length > MaxTextLength) {
        Refuse("text string", length);
        return false;
    }
    // Room for length and text is secured in one step, so a refusal leaves no stray length field
    // and the Put below cannot return null. The string abc takes five bytes: 00 03 61 62 63.
    if (!AssureAddSize(static_cast<int>(length + 2)))
        return false;
    Write(static_cast<unsigned short>(length));
    if (length > 0)
        std::memcpy(Put(static_cast<u32>(length)), text.data(), length);
    return true;
}

bool CMemoryStream::WriteString(const std::string& text)
{
    return Write(text);
}

bool CMemoryStream::WriteData(const void* data, int n)
{
    if (n < 0 || (n > 0 && !data)) {
        m_error = true;
        return false;
    }
    if (n == 0)
        return true;
    unsigned char* at = Put(u32(n));
    if (at)
        std::memcpy(at, data, std::size_t(n));
    return at != nullptr;
}

void CMemoryStream::WriteBlockStart()
{
    // On a fixed stream the placeholder is dropped and the position stays here, which makes the
    // matching WriteBlockEnd refuse.
    m_blockStarts.push_back(m_position);
    WriteShort(-1);
}

bool CMemoryStream::WriteBlockEnd()
{
    if (m_blockStarts.empty()) {
        m_error = true;
        return false;
    }
    const u32 start = m_blockStarts.back();
    // Popped before the checks, so a refused block is closed too and the next call deals with the
    // one around it.
    m_blockStarts.pop_back();
    if (u64(m_position) < u64(start) + 2) {
        m_error = true;
        return false;
    }
    // With start 10 and position 17 the content is 5 bytes: 00 05 is written at 10, the position
    // returns to 17 and the end byte goes there.
    const u32 content = m_position - start - 2;
    if (content > MaxBlockContent) {
        Refuse("block", content);
        return false;
    }
    const u32 end = m_position;
    m_position = start;
    Write(static_cast<unsigned short>(content));
    m_position = end;
    return Write(BlockEndByte);
}

// --- Reads ---

u32 CMemoryStream::ReadLimit() const
{
    if (!m_buffer || m_size <= 0)
        return 0;
    if (m_capacity > 0 && m_size > m_capacity)
        return u32(m_capacity);
    return u32(m_size);
}

void CMemoryStream::Fail()
{
    m_error = true;
    const u32 limit = ReadLimit();
    if (m_position < limit)
        m_position = limit;
}

const unsigned char* CMemoryStream::Take(u32 n)
{
    const u32 limit = ReadLimit();
    // Testing the position first keeps the subtraction from wrapping, and comparing with the bytes
    // left avoids an overflowing position + n. With limit 10 and position 8, a 4-byte read fails
    // and the position becomes 10.
    if (m_position > limit || n > limit - m_position) {
        Fail();
        return nullptr;
    }
    const unsigned char* at = m_buffer + m_position;
    m_position += n;
    return at;
}

void CMemoryStream::Read(bool& value)
{
    const unsigned char* at = Take(1);
    value = at && at[0] != 0;
}

char CMemoryStream::ReadChar()
{
    const unsigned char* at = Take(1);
    return at ? static_cast<char>(at[0]) : 0;
}

void CMemoryStream::Read(char& value)
{
    value = ReadChar();
}

void CMemoryStream::Read(unsigned char& value)
{
    value = static_cast<unsigned char>(ReadChar());
}

short CMemoryStream::ReadShort()
{
    const unsigned char* at = Take(2);
    if (!at)
        return 0;
    // The step through unsigned short restores the sign: FF FE becomes -2.
    return static_cast<short>(static_cast<unsigned short>((at[0] << 8) | at[1]));
}

void CMemoryStream::Read(short& value)
{
    value = ReadShort();
}

void CMemoryStream::Read(unsigned short& value)
{
    value = static_cast<unsigned short>(ReadShort());
}

int CMemoryStream::ReadInt()
{
    const unsigned char* at = Take(4);
    if (!at)
        return 0;
    const u32 v = (u32(at[0]) << 24) | (u32(at[1]) << 16) | (u32(at[2]) << 8) | u32(at[3]);
    return static_cast<int>(v);
}

void CMemoryStream::Read(int& value)
{
    value = ReadInt();
}

float CMemoryStream::ReadFloat()
{
    const u32 bits = static_cast<u32>(ReadInt());
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CMemoryStream::Read(float& value)
{
    value = ReadFloat();
}

const char* CMemoryStream::TakeString()
{
    const u32 limit = ReadLimit();
    if (m_position < limit) {
        const unsigned char* from = m_buffer + m_position;
        // The search covers just the bytes left, so text without a terminator cannot lead it out
        // of the buffer.
        const void* end = std::memchr(from, 0, limit - m_position);
        if (end) {
            m_position += u32(static_cast<const unsigned char*>(end) - from) + 1;
            return reinterpret_cast<const char*>(from);
        }
    }
    Fail();
    return nullptr;
}

const char* CMemoryStream::ReadString()
{
    const char* text = TakeString();
    return text ? text : "";
}

bool CMemoryStream::ReadString(char* destination, int capacity)
{
    if (!destination || capacity <= 0) {
        m_error = true;
        return false;
    }
    const char* text = TakeString();
    if (!text) {
        destination[0] = '\0';
        return false;
    }
    const std::size_t length = std::strlen(text);
    // One byte is kept for the terminator: with capacity 4, abcdef becomes abc and the call
    // reports failure.
    const std::size_t copied = length < std::size_t(capacity) ? length : std::size_t(capacity) - 1;
    std::memcpy(destination, text, copied);
    destination[copied] = '\0';
    if (copied < length) {
        m_error = true;
        return false;
    }
    return true;
}

bool CMemoryStream::Read(char* destination, int capacity)
{
    return ReadString(destination, capacity);
}

void CMemoryStream::Read(std::string& text)
{
    text.clear();
    const short length = ReadShort();
    if (length <= 0)
        return;
    if (const unsigned char* at = Take(u32(length)))
        text.assign(reinterpret_cast<const char*>(at), std::size_t(length));
}

void CMemoryStream::ReadString(std::string& text)
{
    Read(text);
}

const unsigned char* CMemoryStream::ReadData(int n)
{
    if (n < 0) {
        Fail();
        return nullptr;
    }
    return Take(u32(n));
}

void CMemoryStream::ReadData(void* destination, int n)
{
    // Called before the destination is tested, so a null destination still moves the position past
    // n bytes.
    const unsigned char* at = ReadData(n);
    if (n <= 0 || !destination)
        return;
    if (at)
        std::memcpy(destination, at, std::size_t(n));
    else
        std::memset(destination, 0, std::size_t(n));
}

unsigned short CMemoryStream::ReadBlockStart()
{
    return static_cast<unsigned short>(ReadShort());
}

void CMemoryStream::ReadBlockEnd()
{
    Take(1);
}

void CMemoryStream::SkipBlock()
{
    // After a failed length read the position is at the end, so the step fails there too.
    const u32 length = ReadBlockStart();
    // Computed in 32 bits, so 65535 + 1 does not wrap to 0. A block with 5 content bytes moves the
    // position by 2 + 5 + 1 = 8.
    Take(length + 1);
}

unsigned int CMemoryStream::ComputeCRC(const unsigned char* data, int length)
{
    static const std::array<u32, 256> Table = MakeCrcTable();
    if (!data || length <= 0)
        return 0;
    u32 crc = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the data byte, picks the table entry and the
    // rest shifts down. The nine ASCII digits 123456789 give the standard check value 0xCBF43926.
    for (int i = 0; i < length; ++i)
        crc = Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
