/*
 * Builds a string table in memory from three open files and answers lookups by id or by name. Load
 * reads the offsets first, then the texts as one block, then the names one by one; GetString
 * merely adds an offset to that block. The returned text pointers therefore last until the next
 * Load or Unload, which frees the block.
 */
#include "game/app/CStrings.h"

#include "engine/core/os.h"

#include <cstdio>
#include <cstring>

using namespace vantry;

namespace {

bool readS16(io::IReadFile* file, s32& value)
{
    u8 bytes[2] = {};
    if (file->read(bytes, 2) != 2)
        return false;
    // The cast through s16 keeps the sign: bytes FF FF give -1, which the callers' range checks
    // then reject.
    value = s32(s16(u16(bytes[0] | (bytes[1] << 8))));
    return true;
}

} // namespace

CStrings::~CStrings()
{
    Unload();
}

void CStrings::Unload()
{
    delete[] m_texts;
    m_texts = nullptr;
    delete[] m_starts;
    m_starts = nullptr;
    m_count = 0;
    for (char* name : m_names)
        delete[] name;
    m_names.clear();
}

int CStrings::Load(io::IReadFile* texts, io::IReadFile* offsets, io::IReadFile* map)
{
    Unload();
    if (!texts || !offsets || !map)
        return -1;
    s32 count = 0;
    if (!readS16(offsets, count) || count < 1)
        return -1;
    const s32 size = texts->getSize();
    if (size <= 0)
        return -1;
    // One byte more than the file: the last text is terminated even when the file is not.
    m_texts = new char[std::size_t(size) + 1]();
    // The extra slot is for the first text's start, 0, which the file does not store. Stored
    // offsets 5, 9, 12 give starts 0, 5, 9, 12, so text 1 begins at 5.
    m_starts = new u16[std::size_t(count) + 1]();
    const u32 offsetBytes = 2u * u32(count);
    if (offsets->read(m_starts + 1, offsetBytes) != s32(offsetBytes))
        return -1;
    m_starts[0] = 0;
    for (s32 i = 1; i <= count; ++i) {
        const u8* p = reinterpret_cast<const u8*>(m_starts + i);
        m_starts[i] = u16(p[0] | (p[1] << 8));
        // An offset equal to the size is allowed: it points at the added zero byte and reads as an
        // empty text.
        if (m_starts[i] > size)
            return -1;
    }
    m_count = count;
    if (!texts->seek(0, false) || texts->read(m_texts, u32(size)) != size)
        return -1;

    s32 nameCount = 0;
    if (!readS16(map, nameCount))
        return -1;
    if (nameCount != count)
        vantry::os::Printer::logf(" No of strings %d , Maped %d ", count, nameCount);
    for (s32 i = 0; i < nameCount; ++i) {
        s32 length = 0;
        if (!readS16(map, length) || length < 0)
            return -1;
        char* name = new char[std::size_t(length) + 1]();
        // Listed before it is filled, so that Unload frees it even when the read below falls
        // short.
        m_names.push_back(name);
        if (map->read(name, u32(length)) != length)
            return -1;
    }
    return 0;
}

const char* CStrings::GetString(int id) const
{
    if (id < 0 || id >= m_count || !m_texts)
        return "";
    return m_texts + m_starts[id];
}

char* CStrings::GetStringNameFromId(int id, char* out, std::size_t outSize) const
{
    if (!out || outSize == 0)
        return out;
    if (id < 0 || std::size_t(id) >= m_names.size()) {
        out[0] = 0;
        return out;
    }
    const char* name = m_names[std::size_t(id)];
    std::size_t length = std::strlen(name);
    if (length >= outSize)
        length = outSize - 1;
    // The copy is cut first and its last character tested afterwards. A stored "STR_A " in a large
    // buffer becomes "STR_A", yet the result is out + 6, one past the new terminator.
    std::memcpy(out, name, length);
    out[length] = 0;
    if (length > 0 && out[length - 1] == ' ')
        out[length - 1] = 0;
    return out + length;
}

int CStrings::GetStringIdFromName(const char* name) const
{
    if (!name)
        return -1;
    static const char Prefix[] = "STR_";
    const std::size_t prefixLength = sizeof(Prefix) - 1;
    // The key is the full name with its terminator: "OK" becomes "STR_OK", while "STR_OK" is taken
    // as it is.
    std::vector<char> key;
    if (std::strncmp(name, Prefix, prefixLength) != 0)
        key.assign(Prefix, Prefix + prefixLength);
    key.insert(key.end(), name, name + std::strlen(name));
    key.push_back(0);
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (std::strcmp(m_names[i], key.data()) == 0)
            return int(i);
    return -1;
}
